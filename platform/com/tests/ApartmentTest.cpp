// Apartments: calls from other threads run on the object's thread, nested calls back
// into a waiting thread are served, the global interface table hands out proxies.

#include <gtest/gtest.h>

#include <thread>

#include "platform/com/Activation.h"
#include "platform/com/Apartment.h"
#include "platform/com/ApartmentPool.h"
#include "platform/com/ConnectionPoint.h"
#include "platform/com/EnumVariant.h"

using namespace platform::com;

namespace {

// Bounce(peer, n): records its thread, then asks peer to bounce n - 1 times; returns the
// trace of threads in call order.
class Bouncer final : public ComObject<DispatchImpl<Bouncer>> {
public:
    // The name begins each trace entry this object writes: name M at depth 4 gives "M4".
    explicit Bouncer(std::string name) : name_(std::move(name)) {}
    static const DispatchTable<Bouncer>& Table() {
        static const DispatchTable<Bouncer> t{
            {1,
             "Bounce",
             MemberKind::Method,
             {{"Peer", VT_DISPATCH}, {"Depth", VT_I4}},
             [](Bouncer& self, DispArgs& a, Variant& r) {
                 // Recorded before the nested call is made, so the list is in order of entry even
                 // though the calls return in the opposite order.
                 self.threads.push_back(std::this_thread::get_id());
                 std::string trace = self.name_ + std::to_string(a.I4(1));
                 // Depth 0 ends the recursion before Peer is touched, so a caller that passes
                 // depth 0 may pass a null Peer.
                 if (a.I4(1) > 0) {
                     Variant inner;
                     // The object passes itself as the new Peer, so the two sides swap roles at
                     // each level: M at depth 4 calls W with M and 3, and W then calls M with W
                     // and 2. When the peer is on another thread this call blocks, and the thread
                     // has to serve the call that comes back to it.
                     HRESULT hr = DispCall(
                         a.Dispatch(0), 1,
                         {Variant(static_cast<IDispatch*>(&self)), Variant(a.I4(1) - 1)}, &inner);
                     if (FAILED(hr))
                         return hr;
                     // The peer's trace already holds everything below it, so it is appended after
                     // this object's own entry: "M2" followed by "W1 M0" becomes "M2 W1 M0".
                     trace += " " + inner.ToUtf8();
                 }
                 r = Variant(trace);
                 return S_OK;
             }},
        };
        return t;
    }
    // Has no lock. Calls append to it on the object's own thread, and the tests read it once the
    // calls that write it have finished.
    std::vector<std::thread::id> threads;

private:
    std::string name_;
};

} // namespace

TEST(Apartment, NestedCallsBetweenTwoThreadsRunOnTheirOwnThreads) {
    CoInitialize();
    auto mainObject = MakeObject<Bouncer>("M");
    ComPtr<IGlobalInterfaceTable> git;
    ASSERT_EQ(GetGlobalInterfaceTable(git.Put()), S_OK);
    uint32_t cookie = 0;
    // The cookie is a plain number, so it can be handed to the worker where the interface pointer
    // itself should not be.
    ASSERT_EQ(git->RegisterInterfaceInGlobal(mainObject->GetUnknown(), IID_IDispatch, &cookie),
              S_OK);

    std::atomic<bool> finished{false};
    std::string trace;
    // Starts as a failure, so a worker that never reaches its call cannot pass the check after the
    // join. hr, trace and workerId are read only after that join and need no lock. finished is
    // polled while the worker runs and is therefore atomic.
    HRESULT hr = E_FAIL;
    std::thread::id workerId;
    ComPtr<Bouncer> workerObject;
    // Taken before the worker starts, because Apartment::Current() inside the lambda would give
    // the worker's own apartment.
    const std::shared_ptr<Apartment> mainApartment = Apartment::Current();
    std::thread worker([&] {
        CoInitialize();
        workerId = std::this_thread::get_id();
        workerObject = MakeObject<Bouncer>("W");
        ComPtr<IDispatch> proxy;
        hr = git->GetInterfaceFromGlobal(cookie, IID_IDispatch, proxy.PutVoid());
        if (SUCCEEDED(hr)) {
            EXPECT_NE(proxy.Get(), static_cast<IDispatch*>(mainObject.Get()))
                << "another thread gets a proxy";
            Variant r;
            // Depth 4 makes the call cross between the threads several times: M runs at 4, 2 and 0
            // on the main thread, W at 3 and 1 on this one. The worker is waiting for its answer
            // when W is called.
            hr = DispCall(proxy.Get(), 1,
                          {Variant(static_cast<IDispatch*>(workerObject.Get())), Variant(4)}, &r);
            trace = r.ToUtf8();
        }
        proxy.Reset();
        // The reference to our object that the main thread held comes back here.
        Apartment::Current()->WaitServing([&] { return workerObject->RefCount() == 1; }, 5000);
        // Set before the empty call is posted, so that when the main thread wakes and tests its
        // condition the flag is already true. In the other order it could wake, see false and go
        // back to waiting.
        finished = true;
        mainApartment->Post([] {}); // wakes the main thread's wait to see the flag
        CoUninitialize();
    });
    // The main thread serves the worker's calls while it waits.
    EXPECT_TRUE(Apartment::Current()->WaitServing([&] { return finished.load(); }, 20000));
    // Joined only after the serving wait. Joining first would block the main thread while the
    // worker waits for it to run M.
    worker.join();
    ASSERT_EQ(hr, S_OK);
    EXPECT_EQ(trace, "M4 W3 M2 W1 M0") << "nested, last in first out";
    for (auto id : mainObject->threads)
        EXPECT_EQ(id, std::this_thread::get_id());
    // Depths 3 and 1 fell to W, hence two entries.
    ASSERT_EQ(workerObject->threads.size(), 2u);
    for (auto id : workerObject->threads)
        EXPECT_EQ(id, workerId);
    // The worker's wait for this count does not check its own result, so a reference that never
    // came back shows up here.
    EXPECT_EQ(workerObject->RefCount(), 1u);

    ComPtr<IDispatch> same;
    ASSERT_EQ(git->GetInterfaceFromGlobal(cookie, IID_IDispatch, same.PutVoid()), S_OK);
    EXPECT_EQ(same.Get(), static_cast<IDispatch*>(mainObject.Get()))
        << "its own apartment gets the object";
    EXPECT_EQ(git->RevokeInterfaceFromGlobal(cookie), S_OK);
    // The cookie dies with its revocation, even for the apartment that registered it.
    EXPECT_EQ(git->GetInterfaceFromGlobal(cookie, IID_IDispatch, same.PutVoid()), E_INVALIDARG);
    CoUninitialize();
}

TEST(Apartment, CallsToAnEndedApartmentAreDisconnected) {
    std::shared_ptr<Apartment> ended;
    // Asking for the current apartment is enough to give the thread one. The shared pointer keeps
    // the Apartment object itself valid after the thread has gone, so it can still be asked
    // whether it is alive.
    std::thread t([&] { ended = Apartment::Current(); });
    t.join(); // the thread's end ends its apartment
    EXPECT_FALSE(ended->Alive());
    // No thread is left to run the call, so the caller gets an error and not the S_OK of the
    // lambda.
    EXPECT_EQ(CallInApartment(ended, [] { return S_OK; }), RPC_E_DISCONNECTED);
}

// The other thread is kept busy without serving, so the call has to time out. That thread then
// serves whatever is left in its queue, which shows whether the timed-out call was withdrawn.
TEST(Apartment, TimedOutCallIsNotRunLater) {
    auto blocked = std::make_shared<std::atomic<bool>>(false);
    // Written by the other thread before it sets blocked and read here only after blocked is seen
    // as true, so the atomic flag orders the handover.
    std::shared_ptr<Apartment> other;
    std::atomic<bool> release{false};
    std::thread t([&] {
        other = Apartment::Current();
        *blocked = true;
        // Sleeps without serving its apartment, so the call stays queued past its 50 ms limit.
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // This is where a call left in the queue would run. A caller that has timed out may have
        // returned already, and the lambda refers to its local variables, so running it late would
        // write to variables that may no longer exist.
        other->ServePending();
    });
    while (!*blocked)
        std::this_thread::yield();
    bool ran = false;
    EXPECT_EQ(CallInApartment(
                  other,
                  [&] {
                      ran = true;
                      return S_OK;
                  },
                  50),
              RPC_E_TIMEOUT);
    // Set only after the timeout has been reported, so the late serving cannot overlap the call's
    // own waiting time.
    release = true;
    t.join();
    EXPECT_FALSE(ran);
}

TEST(Apartment, ClassObjectOfAnotherThreadCreatesThereAndHandsOutAProxy) {
    constexpr CLSID kClass = MakeGuid("22222222-3333-4444-5555-666666666666");
    CoInitialize();
    // Each call makes a new Bouncer. The pointer from MakeObject is a temporary that drops its
    // reference when the statement ends, so the reference added by QueryInterface is the one the
    // caller keeps.
    auto factory = MakeObject<FunctionClassFactory>(
        [](REFIID iid, void** out) { return MakeObject<Bouncer>("F")->QueryInterface(iid, out); });
    uint32_t cookie = 0;
    ASSERT_EQ(CoRegisterClassObject(kClass, factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                    &cookie),
              S_OK);
    std::atomic<bool> done{false};
    HRESULT hr = E_FAIL;
    std::string trace;
    std::thread worker([&] {
        ComPtr<IDispatch> obj;
        // The class object belongs to the main thread, so the creation runs there and the worker
        // waits for it. It can finish only because the main thread is serving at the same time.
        hr = CoCreateInstance(kClass, CLSCTX_ALL, obj);
        if (SUCCEEDED(hr)) {
            Variant r;
            // A null Peer is fine at depth 0: the Bouncer returns its own entry, "F0", without
            // calling anyone.
            hr =
                DispCall(obj.Get(), 1, {Variant(static_cast<IDispatch*>(nullptr)), Variant(0)}, &r);
            trace = r.ToUtf8();
        }
        // obj is still alive here and is released as the lambda ends, which is why the main thread
        // serves once more after the join.
        done = true;
    });
    EXPECT_TRUE(Apartment::Current()->WaitServing([&] { return done.load(); }, 20000));
    worker.join();
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(trace, "F0");
    Apartment::Current()->ServePending(); // the proxy's release
    CoRevokeClassObject(cookie);
    CoUninitialize();
}

namespace {

// A collection whose _NewEnum hands out an enumerator (IEnumVARIANT alone, no IDispatch)
// over two Bouncers of its own thread.
class BouncerList final : public ComObject<DispatchImpl<BouncerList>> {
public:
    static const DispatchTable<BouncerList>& Table() {
        static const DispatchTable<BouncerList> t{
            {DISPID_NEWENUM,
             "_NewEnum",
             MemberKind::PropertyGet,
             {},
             [](BouncerList& self, DispArgs&, Variant& r) {
                 // A new list is built for each request, so every enumerator walks its own
                 // snapshot of the items.
                 std::vector<Variant> items;
                 for (auto& b : self.items)
                     items.emplace_back(static_cast<IDispatch*>(b.Get()));
                 ComPtr<IEnumVARIANT> e;
                 HRESULT hr = CreateEnumVariant(std::move(items), self.GetUnknown(), e.Put());
                 if (FAILED(hr))
                     return hr;
                 // Filled in by hand because Detach already passes on the one reference that e
                 // holds. Building a Variant from the pointer would add a second one that nobody
                 // releases.
                 r.vt = VT_UNKNOWN;
                 r.punkVal = e.Detach();
                 return S_OK;
             }},
        };
        return t;
    }
    // The Bouncers are made along with the list, so they belong to the thread that creates it.
    std::vector<ComPtr<Bouncer>> items{MakeObject<Bouncer>("A"), MakeObject<Bouncer>("B")};
};

} // namespace

// A script thread walks a collection of the main thread: the enumerator and every item it
// yields are proxies, so each call on an item runs on the main thread.
TEST(Apartment, EnumeratorOfAnotherThreadYieldsItemsThatRunAtHome) {
    CoInitialize();
    auto list = MakeObject<BouncerList>();
    // Taken on the main thread, so that the worker can name the list's apartment and not its own
    // when it wraps the list.
    const auto home = Apartment::Current();
    std::atomic<bool> done{false};
    std::string trace;
    HRESULT hr = E_FAIL;
    std::thread worker([&] {
        CoInitialize();
        ComPtr<IDispatch> proxy;
        // Called on the worker with the list's home apartment, so what comes back is a proxy whose
        // calls run on the main thread.
        hr = WrapForApartment(list->GetUnknown(), home, IID_IDispatch, proxy.PutVoid());
        if (SUCCEEDED(hr)) {
            Variant e;
            hr = DispGet(proxy.Get(), DISPID_NEWENUM, &e);
            ComPtr<IEnumVARIANT> en;
            if (SUCCEEDED(hr))
                hr = e.punkVal->QueryInterface(IEnumVARIANT::kIid, en.PutVoid());
            // fetched starts at 1 only to enter the loop. The end of the collection leaves through
            // the break with hr untouched, so running out of items is not a failure, while a
            // failed call on an item stops the walk and keeps its code.
            for (ULONG fetched = 1; SUCCEEDED(hr) && fetched == 1;) {
                // A new Variant for each pass, so the proxy of the previous item is released
                // before the next one is fetched.
                Variant item;
                if (en->Next(1, &item, &fetched) != S_OK || fetched != 1)
                    break;
                EXPECT_EQ(item.vt, VT_DISPATCH);
                EXPECT_NE(item.pdispVal, static_cast<IDispatch*>(list->items[0].Get()));
                EXPECT_NE(item.pdispVal, static_cast<IDispatch*>(list->items[1].Get()));
                Variant r;
                hr = DispCall(item.pdispVal, 1,
                              {Variant(static_cast<IDispatch*>(nullptr)), Variant(0)}, &r);
                // Each item is called at depth 0 and adds its entry without a separator, so A and
                // B in order give "A0B0".
                trace += r.ToUtf8();
            }
            ComPtr<IEnumVARIANT> copy;
            if (SUCCEEDED(hr))
                hr = en->Clone(copy.Put());
            // The loop has run the enumerator to its end and a clone starts at the position of its
            // source, so it must be reset before Next can yield the first item again.
            if (SUCCEEDED(hr))
                hr = copy->Reset();
            ULONG fetched = 0;
            Variant first;
            if (SUCCEEDED(hr))
                hr = copy->Next(1, &first, &fetched);
            // A call that succeeds but yields no object is turned into an error, so the check of
            // hr on the main thread sees it.
            if (SUCCEEDED(hr) && (fetched != 1 || first.vt != VT_DISPATCH))
                hr = E_UNEXPECTED;
        }
        done = true;
        CoUninitialize();
    });
    EXPECT_TRUE(home->WaitServing([&] { return done.load(); }, 20000));
    worker.join();
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(trace, "A0B0");
    for (auto& b : list->items) {
        // One entry each: the clone fetched the first item again but did not call it.
        ASSERT_EQ(b->threads.size(), 1u);
        EXPECT_EQ(b->threads[0], std::this_thread::get_id());
    }
    home->ServePending(); // the proxies' releases
    // With the enumerators, their items and the proxies gone, the list's own pointer is the single
    // reference left to each Bouncer.
    for (auto& b : list->items)
        EXPECT_EQ(b->RefCount(), 1u);
    CoUninitialize();
}

// A proxy made on the object's own thread (a script engine wraps the objects it is given
// there) holds one reference, and nothing waits for the next serving of the apartment.
TEST(Apartment, AProxyMadeAtHomeHoldsOneReferenceAndGivesItBackAtOnce) {
    CoInitialize();
    auto object = MakeObject<Bouncer>("H");
    ComPtr<IDispatch> proxy;
    ASSERT_EQ(WrapForApartment(object->GetUnknown(), Apartment::Current(), IID_IDispatch,
                               proxy.PutVoid()),
              S_OK);
    EXPECT_EQ(object->RefCount(), 2u);
    // There is no ServePending between this and the next check: the reference has to be back when
    // Reset returns.
    proxy.Reset();
    EXPECT_EQ(object->RefCount(), 1u);
    CoUninitialize();
}

namespace {

// Made on a pool thread: an event source whose Fire (1) fires event 1 to its sinks on
// that thread.
class PoolSource final : public ComObject<DispatchImpl<PoolSource>, IConnectionPointContainer> {
public:
    // Hands out the connection point for kEvents and refuses any other interface. The out pointer
    // is cleared before the interface is checked, so a refused caller is left with null and not
    // with an old pointer.
    HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) override {
        if (!point)
            return E_POINTER;
        *point = nullptr;
        if (!(iid == kEvents))
            return CONNECT_E_NOCONNECTION;
        // Going through QueryInterface gives the caller a reference of its own, which the caller
        // releases.
        return point_.QueryInterface(IConnectionPoint::kIid, reinterpret_cast<void**>(point));
    }
    static const DispatchTable<PoolSource>& Table() {
        static const DispatchTable<PoolSource> t{
            {1,
             "Fire",
             MemberKind::Method,
             {},
             [](PoolSource& self, DispArgs&, Variant&) {
                 // Records the thread the call arrived on. The sinks are called by the next
                 // statement, within the same call, so their calls are over by the time Fire
                 // returns to its caller.
                 self.firedOn = std::this_thread::get_id();
                 self.point_.Fire(1, {});
                 return S_OK;
             }},
        };
        return t;
    }
    static constexpr IID kEvents = MakeGuid("5B0C2E51-3D0B-4C52-9E7B-20F1A5C3B0E1");
    std::thread::id firedOn;

private:
    // A member built with its owner's address, so it lives exactly as long as the PoolSource.
    ConnectionPoint point_{this, kEvents};
};

// Answers dispatch id 1, the id PoolSource fires, and notes the thread of each call. It implements
// no connection point container, so the test also uses it as the plain object.
class ThreadSink final : public ComObject<DispatchImpl<ThreadSink>> {
public:
    static const DispatchTable<ThreadSink>& Table() {
        static const DispatchTable<ThreadSink> t{
            {1,
             "OnEvent",
             MemberKind::Method,
             {},
             [](ThreadSink& self, DispArgs&, Variant&) {
                 self.calls.push_back(std::this_thread::get_id());
                 return S_OK;
             }},
        };
        return t;
    }
    std::vector<std::thread::id> calls;
};

} // namespace

// Objects made on the pool's threads stay there: their calls, and the events they fire,
// run on the thread that made them, and a sink advised from this thread is called on this
// thread while it waits for the call that fired.
TEST(ApartmentPool, ObjectsStayOnTheirThreadAndSinksAreCalledInTheirOwn) {
    CoInitialize();
    // Declared before the pointers and proxies below, so it is destroyed after them and its
    // threads outlast what refers to them.
    ApartmentPool pool(2);
    ASSERT_EQ(pool.Size(), 2u);
    const auto first = pool.Next();
    const auto second = pool.Next();
    EXPECT_NE(first->Thread(), second->Thread());
    // Next goes round the pool: with two threads the third request returns to the first one.
    EXPECT_EQ(pool.Next()->Thread(), first->Thread()) << "in turn";

    // A direct pointer to an object of another thread, kept to read firedOn and to make the proxy.
    // The test's method calls go through proxy.
    ComPtr<PoolSource> source;
    ComPtr<IDispatch> proxy;
    // Runs on the second pool thread, so the source belongs to that thread. The call returns after
    // the lambda has run, so source is set when the next statement uses it.
    ASSERT_EQ(CallInApartment(second,
                              [&] {
                                  source = MakeObject<PoolSource>();
                                  return S_OK;
                              }),
              S_OK);
    ASSERT_EQ(WrapForApartment(source->GetUnknown(), second, IID_IDispatch, proxy.PutVoid()), S_OK);

    ComPtr<IConnectionPointContainer> container;
    // The proxy offers this interface because the object behind it has it. The plain object
    // further down shows the opposite case.
    ASSERT_EQ(proxy->QueryInterface(IConnectionPointContainer::kIid, container.PutVoid()), S_OK);
    ComPtr<IDispatch> same;
    ASSERT_EQ(container->QueryInterface(IID_IDispatch, same.PutVoid()), S_OK);
    EXPECT_EQ(same.Get(), proxy.Get()) << "the container stands for the proxied object";
    ComPtr<IConnectionPoint> point;
    EXPECT_EQ(container->FindConnectionPoint(IID_IDispatch, point.Put()), CONNECT_E_NOCONNECTION);
    ASSERT_EQ(container->FindConnectionPoint(PoolSource::kEvents, point.Put()), S_OK);
    IID events{};
    ASSERT_EQ(point->GetConnectionInterface(&events), S_OK);
    EXPECT_EQ(events, PoolSource::kEvents);

    auto sink = MakeObject<ThreadSink>();
    uint32_t cookie = 0;
    // The sink belongs to this thread and the source to the pool thread, so the reference to the
    // sink crosses apartments here and later events have to come back the same way.
    ASSERT_EQ(point->Advise(sink->GetUnknown(), &cookie), S_OK);
    // The call goes to the pool thread, which fires the event back to the sink here before it
    // answers. This thread must serve that nested call while it waits, or neither side could go
    // on.
    ASSERT_EQ(DispCall(proxy.Get(), 1, {}), S_OK);
    EXPECT_EQ(source->firedOn, second->Thread());
    EXPECT_EQ(sink->calls, std::vector<std::thread::id>{std::this_thread::get_id()});

    ASSERT_EQ(point->Unadvise(cookie), S_OK);
    EXPECT_EQ(point->Unadvise(cookie), CONNECT_E_NOCONNECTION);
    ASSERT_EQ(DispCall(proxy.Get(), 1, {}), S_OK);
    // The second Fire succeeded, but the sink was no longer advised, so its count stays at 1.
    EXPECT_EQ(sink->calls.size(), 1u);

    // A plain object has no container to give.
    auto plain = MakeObject<ThreadSink>();
    ComPtr<IDispatch> plainProxy;
    ASSERT_EQ(WrapForApartment(plain->GetUnknown(), first, IID_IDispatch, plainProxy.PutVoid()),
              S_OK);
    ComPtr<IConnectionPointContainer> none;
    // The query answers for the object behind the proxy: ThreadSink has no container, so the proxy
    // must not claim one.
    EXPECT_EQ(plainProxy->QueryInterface(IConnectionPointContainer::kIid, none.PutVoid()),
              E_NOINTERFACE);

    point.Reset();
    container.Reset();
    same.Reset();
    proxy.Reset();
    plainProxy.Reset();
    // The last references go back at home; the objects are gone once those calls ran.
    ASSERT_EQ(CallInApartment(second,
                              [&] {
                                  // Released inside the source's own apartment, so if this is the
                                  // last reference the object is also destroyed on the thread that
                                  // made it.
                                  source.Reset();
                                  return S_OK;
                              }),
              S_OK);
    // The call does nothing itself. Waiting for it gives the first pool thread the chance to run
    // the release that plainProxy left for it.
    ASSERT_EQ(CallInApartment(first, [] { return S_OK; }), S_OK);
    CoUninitialize();
}
