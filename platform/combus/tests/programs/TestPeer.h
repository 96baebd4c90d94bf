/*
 * Supplies two automation objects whose members each exercise one kind of cross-process call:
 * nested calls back and forth, errors, by-reference results, returned objects, enumerators and
 * events. Both describe their members in a static table of number, name, kind, parameters and a
 * handler, and the handler receives the object, the arguments and a result Variant. Callers start
 * from a Peer and obtain everything else through it: child peers, enumerators of peers, and a
 * Source to advise for events. The peers of one process share a single live count, by which a test
 * can see that released objects are really gone.
 */
#pragma once
// The class both test programs and the tests use across processes.

#include <atomic>
#include <string>
#include <thread>

#include "platform/com/Apartment.h"
#include "platform/com/ConnectionPoint.h"
#include "platform/com/Dispatch.h"
#include "platform/com/EnumVariant.h"
#include "platform/com/ErrorInfo.h"

namespace comtest {

using namespace platform::com;

inline constexpr CLSID kPeerClass = MakeGuid("7C3A51E0-2B94-4D6A-8E1F-3A5B7C9D0E11");
inline constexpr IID kSourceEvents = MakeGuid("7C3A51E0-2B94-4D6A-8E1F-3A5B7C9D0E20");
// Inline gives the whole process one counter, whichever source files include the header. It is
// atomic because peers may be created and destroyed on different threads.
inline std::atomic<int> g_livePeers{0};

// An event source: the connection point of kSourceEvents, whose event 1 carries a text.
// 1 Fire(text): fires on the serving thread. 2 FireFromThread(text): fires on a thread of
// its own while the serving thread serves calls. 3 Sinks: how many are advised.
class Source final : public ComObject<DispatchImpl<Source>, IConnectionPointContainer> {
public:
    HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) override {
        // The out pointer is cleared before the interface is compared, so a caller that asks for
        // another event interface gets CONNECT_E_NOCONNECTION and a null point.
        if (!point)
            return E_POINTER;
        *point = nullptr;
        if (!(iid == kSourceEvents))
            return CONNECT_E_NOCONNECTION;
        // QueryInterface, by the rules of COM, hands out a reference that the caller must release.
        return point_.QueryInterface(IConnectionPoint::kIid, reinterpret_cast<void**>(point));
    }
    // Built once, on the first call, and shared by all sources. The handlers are written inside a
    // member function so that they can reach the private point_.
    static const DispatchTable<Source>& Table() {
        static const DispatchTable<Source> t{
            {1,
             "Fire",
             MemberKind::Method,
             {{"Text", VT_BSTR}},
             [](Source& self, DispArgs& a, Variant&) {
                 const Variant text(a.Utf8(0));
                 self.point_.Fire(1, {&text, 1});
                 return S_OK;
             }},
            {2,
             "FireFromThread",
             MemberKind::Method,
             {{"Text", VT_BSTR}},
             [](Source& self, DispArgs& a, Variant&) {
                 const Variant text(a.Utf8(0));
                 // Shared with the firing thread by reference, like text and serving; the join
                 // below keeps all three alive until that thread has finished with them.
                 std::atomic<bool> done{false};
                 std::shared_ptr<Apartment> serving = Apartment::Current();
                 std::thread firing([&] {
                     self.point_.Fire(1, {&text, 1});
                     // Set before the post, so that once the empty task reaches the serving thread
                     // the wait condition already reads true. Posting first could let the wait
                     // test the flag too early, with nothing further to wake it.
                     done = true;
                     serving->Post([] {});
                 });
                 // Waits by serving rather than blocking in join at once: a sink that calls back
                 // into this apartment during the event could otherwise never be answered, and
                 // Fire would not return.
                 serving->WaitServing([&] { return done.load(); });
                 firing.join();
                 return S_OK;
             }},
            {3,
             "Sinks",
             MemberKind::PropertyGet,
             {},
             [](Source& self, DispArgs&, Variant& r) {
                 r = Variant(static_cast<int32_t>(self.point_.SinkCount()));
                 return S_OK;
             }},
        };
        return t;
    }

private:
    ConnectionPoint point_{this, kSourceEvents};
};

// 1 Bounce(peer, depth): the name and depth, then what peer answers for depth - 1.
// 2 Echo(value): the value. 3 LivePeers: objects of this class alive in this process.
// 4 Fail(): DISP_E_EXCEPTION with a description. 5 MakeChild(): a new object.
// 6 Sleep(ms). 7 Head(text, out head): the first character into head, the length back.
// 8 Enumerate(n): an enumerator over n new objects named "e0".."e<n-1>". 9 Name: the name.
// 10 Answer(value, code): the value, with the success code given (S_FALSE: "no value").
// 11 MakeSource(): a new event source.
class Peer final : public ComObject<DispatchImpl<Peer>> {
public:
    // The count goes up here and down in the destructor, so children and enumerated peers are
    // counted as well, while a Source is not.
    explicit Peer(std::string name = "S") : name_(std::move(name)) { ++g_livePeers; }
    ~Peer() override { --g_livePeers; }
    static const DispatchTable<Peer>& Table() {
        static const DispatchTable<Peer> t{
            {1,
             "Bounce",
             MemberKind::Method,
             {{"Peer", VT_DISPATCH}, {"Depth", VT_I4}},
             [](Peer& self, DispArgs& a, Variant& r) {
                 // With S calling C at depth 2, S asks C for depth 1 and C asks S for depth 0. The
                 // replies build up as "S0", "C1 S0" and "S2 C1 S0". At depth 0 or below the peer
                 // argument is not used.
                 std::string trace = self.name_ + std::to_string(a.I4(1));
                 if (a.I4(1) > 0) {
                     Variant inner;
                     // Passes itself as the peer, so the callee calls back into this object while
                     // this call is still waiting. A failure at any depth is returned as it stands
                     // and the partial trace is dropped.
                     const HRESULT hr = DispCall(
                         a.Dispatch(0), 1,
                         {Variant(static_cast<IDispatch*>(&self)), Variant(a.I4(1) - 1)}, &inner);
                     if (FAILED(hr))
                         return hr;
                     trace += " " + inner.ToUtf8();
                 }
                 r = Variant(trace);
                 return S_OK;
             }},
            {2,
             "Echo",
             MemberKind::Method,
             {{"Value", VT_VARIANT}},
             [](Peer&, DispArgs& a, Variant& r) {
                 r = Variant(a[0]);
                 return S_OK;
             }},
            {3,
             "LivePeers",
             MemberKind::PropertyGet,
             {},
             [](Peer&, DispArgs&, Variant& r) {
                 r = Variant(static_cast<int32_t>(g_livePeers.load()));
                 return S_OK;
             }},
            {4,
             "Fail",
             MemberKind::Method,
             {},
             [](Peer&, DispArgs&, Variant&) {
                 return ReportErrorWithSource("comtest.Peer", "The object was deleted.",
                                              IID_IDispatch, E_FAIL);
             }},
            {5,
             "MakeChild",
             MemberKind::Method,
             {},
             [](Peer&, DispArgs&, Variant& r) {
                 r = Variant(static_cast<IDispatch*>(MakeObject<Peer>("child").Get()));
                 return S_OK;
             }},
            {6,
             "Sleep",
             MemberKind::Method,
             {{"Milliseconds", VT_I4}},
             [](Peer&, DispArgs& a, Variant&) {
                 // Blocks the thread that runs the call for the whole time, unlike the serving
                 // wait in FireFromThread.
                 std::this_thread::sleep_for(std::chrono::milliseconds(a.I4(0)));
                 return S_OK;
             }},
            {7,
             "Head",
             MemberKind::Method,
             {{"Text", VT_BSTR}, {"Head", VT_BYREF | VT_BSTR}},
             [](Peer&, DispArgs& a, Variant& r) {
                 // A view of the argument's own characters, not a copy. "abc" gives the head "a"
                 // and the result 3; an empty text gives an empty head and 0.
                 const std::u16string_view t = BstrView(a.Bstr(0));
                 // The by-reference string belongs to the caller and may already hold a value,
                 // which would leak if merely overwritten. SysFreeString accepts null.
                 SysFreeString(*a[1].pbstrVal);
                 *a[1].pbstrVal = SysAllocStringLen(t.data(), t.empty() ? 0 : 1);
                 r = Variant(static_cast<int32_t>(t.size()));
                 return S_OK;
             }},
            {8,
             "Enumerate",
             MemberKind::Method,
             {{"Count", VT_I4}},
             [](Peer& self, DispArgs& a, Variant& r) {
                 std::vector<Variant> items;
                 // A count of zero or less leaves the list empty, and the enumerator is still
                 // created.
                 for (int32_t i = 0; i < a.I4(0); ++i)
                     items.emplace_back(
                         static_cast<IDispatch*>(MakeObject<Peer>("e" + std::to_string(i)).Get()));
                 ComPtr<IEnumVARIANT> e;
                 const HRESULT hr = CreateEnumVariant(std::move(items), self.GetUnknown(), e.Put());
                 if (FAILED(hr))
                     return hr;
                 // Returned as a plain IUnknown, so the caller has to query it for IEnumVARIANT.
                 r = Variant(static_cast<IUnknown*>(e.Get()));
                 return S_OK;
             }},
            {9,
             "Name",
             MemberKind::PropertyGet,
             {},
             [](Peer& self, DispArgs&, Variant& r) {
                 r = Variant(self.name_);
                 return S_OK;
             }},
            {10,
             "Answer",
             MemberKind::Method,
             {{"Value", VT_VARIANT}, {"Code", VT_I4}},
             [](Peer&, DispArgs& a, Variant& r) {
                 r = Variant(a[0]);
                 // The caller's number becomes the HRESULT unchanged, after the result is set:
                 // code 1 returns S_FALSE together with the value.
                 return static_cast<HRESULT>(a.I4(1));
             }},
            {11,
             "MakeSource",
             MemberKind::Method,
             {},
             [](Peer&, DispArgs&, Variant& r) {
                 r = Variant(static_cast<IDispatch*>(MakeObject<Source>().Get()));
                 return S_OK;
             }},
        };
        return t;
    }

private:
    // Set by the constructor and only read afterwards; Bounce puts it before each depth in the
    // trace.
    std::string name_;
};

} // namespace comtest
