/*
 * Carries calls on IPKReportInterface from one process to another. A proxy method encodes its
 * record, and Call reverses the arguments, invokes the remote object and unpacks the answer; at
 * the far end the stub's Invoke decodes the record, calls the real object and packs the result,
 * the out values and the error text into one array. Writer and Reader define the byte form, so
 * each Encode and its Decode must name the same fields in the same order. ReportInterfaceOf
 * decides whether a caller gets the direct interface or a proxy.
 */
#pragma once
// The report-data interface between processes: the serialised form of its records, a
// proxy that offers IPKReportInterface over the object bus's dispatch calls, and the
// stub that answers those calls for a server object. Both sides include this one
// header, so the two ends always agree.
//
// Records travel as byte arrays (VT_ARRAY|VT_UI1) in little-endian order: every
// enumeration as a 16-bit value, 32-bit integers and booleans as 4 bytes, doubles as
// 8, a union as its discriminant followed by only the arm it names, a text as a 32-bit
// count of UTF-16 units (0xFFFFFFFF for a null text) and the units. An enumeration
// outside 0..32767 or a discriminant without an arm is refused by the proxy before any
// call; a record that does not decode exactly is refused by the stub.
//
// One call is a dispatch call whose member id is the method's slot (3 GetGraphic to 7
// Initialize) with the arguments in declaration order (the last one first in rgvarg, as
// dispatch arguments go). Its result is an array of VARIANTs: the method's HRESULT, the
// out values in declaration order (a metafile as its EMF bytes, VT_EMPTY for none) and,
// last, the description of the error information the method left (empty when none).

#include "interfaces/ReportInterface.h"

#include "platform/com/Activation.h"
#include "platform/com/Dispatch.h"
#include "platform/com/ErrorInfo.h"
#include "platform/gdi/EnhMetaFile.h"

#include <cstring>
#include <string>
#include <vector>

namespace PKReportIFaceLib {

namespace wire {

using platform::com::E_FAIL;
using platform::com::E_INVALIDARG;
using platform::com::E_POINTER;
using platform::com::FAILED;
using platform::com::HResultFromWin32;
using platform::com::RPC_X_BAD_STUB_DATA;
using platform::com::S_OK;

// A value that does not fit the 16-bit enumeration range, and a union discriminant
// without an arm, as the system's marshalling reports them.
inline constexpr HRESULT kEnumOutOfRange = HResultFromWin32(1781);
// Both codes are failure HRESULTs, so the FAILED check after Encode ends the proxy's method before
// anything is sent.
inline constexpr HRESULT kInvalidTag = HResultFromWin32(1733);

// Slots 0 to 2 belong to IUnknown, so the interface's own methods start at 3. The order follows
// the declaration in IPKReportInterface; a renumbered slot would make programs built at different
// times call the wrong method.
enum Slot : int32_t {
    eGetGraphic = 3,
    eGetTable = 4,
    eGetSingle = 5,
    eIterate = 6,
    eInitialize = 7
};

// Fields are appended one after another without names, padding or alignment, so the order of the
// calls is the whole format.
class Writer {
public:
    // False (and nothing written) for a value the 16-bit wire range cannot hold.
    bool Enum(int32_t value) {
        // Checked before the cast to 16 bits: 65537 would otherwise be cut to 1 and arrive as a
        // different, valid value.
        if (value < 0 || value > 32767)
            return false;
        Put(static_cast<uint16_t>(value), 2);
        return true;
    }
    void Int(int32_t value) { Put(static_cast<uint32_t>(value), 4); }
    // The bit pattern is copied, not converted, so the value arrives exactly; 1.0 becomes six zero
    // bytes followed by F0 3F.
    void Double(double value) {
        uint64_t bits = 0;
        std::memcpy(&bits, &value, 8);
        Put(bits, 8);
    }
    // Null and empty stay distinct: an empty text has count 0 and no units. The length comes from
    // the BSTR itself, so embedded zero characters survive. "ab" is written as 02 00 00 00 61 00
    // 62 00.
    void Text(BSTR text) {
        if (!text) {
            Put(0xFFFFFFFFu, 4);
            return;
        }
        const uint32_t n = platform::com::SysStringLen(text);
        Put(n, 4);
        for (uint32_t i = 0; i < n; ++i)
            Put(static_cast<uint16_t>(text[i]), 2);
    }
    std::vector<uint8_t> bytes;

private:
    // Shifting picks the lowest byte first whatever the byte order of the machine; 0x0102 in two
    // bytes becomes 02 01.
    void Put(uint64_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
};

// Walks once through bytes it does not own, so the buffer must outlive the reader. A read that
// returns false means the record is unusable, and the Decode functions then give up on it.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    // Applies the same upper limit as Writer::Enum, and leaves the target unchanged when it fails.
    bool Enum(int32_t& value) {
        uint64_t v = 0;
        if (!Get(v, 2) || v > 32767)
            return false;
        value = static_cast<int32_t>(v);
        return true;
    }
    bool Int(int32_t& value) {
        uint64_t v = 0;
        if (!Get(v, 4))
            return false;
        // Going through uint32_t restores the sign: the bytes FE FF FF FF give 0xFFFFFFFE and then
        // -2.
        value = static_cast<int32_t>(static_cast<uint32_t>(v));
        return true;
    }
    bool Double(double& value) {
        uint64_t v = 0;
        if (!Get(v, 8))
            return false;
        std::memcpy(&value, &v, 8);
        return true;
    }
    // A new text the caller frees (null for a null text).
    bool Text(BSTR& text) {
        // Set before the first read, so the caller can free the text after any failure.
        text = nullptr;
        uint64_t n = 0;
        if (!Get(n, 4))
            return false;
        if (n == 0xFFFFFFFFu)
            return true;
        // The count comes from the other process and is tested before memory is reserved for it.
        // With 10 bytes left at most 5 units fit, so a count of 6 is refused; dividing the rest
        // avoids the overflow that doubling the count could cause.
        if (n > (m_size - m_pos) / 2)
            return false;
        std::u16string units(static_cast<size_t>(n), u'\0');
        for (auto& u : units) {
            uint64_t c = 0;
            // The result needs no test, because the check above has already shown that all n units
            // are there.
            Get(c, 2);
            u = static_cast<char16_t>(c);
        }
        text = platform::com::SysAllocStringLen(units.data(), static_cast<uint32_t>(n));
        // A failed allocation counts as a failed decode, so a null text here cannot be mistaken
        // for one that was sent as null.
        return text != nullptr;
    }
    // Lets Decode refuse surplus bytes as well as missing ones.
    bool AtEnd() const { return m_pos == m_size; }

private:
    bool Get(uint64_t& value, int size) {
        // m_pos never passes m_size, so this subtraction cannot wrap, whereas adding size to the
        // position could.
        if (m_size - m_pos < static_cast<size_t>(size))
            return false;
        value = 0;
        // The byte is widened before the shift; as a plain int it could not be shifted by 32 bits
        // or more for a double.
        for (int i = 0; i < size; ++i)
            value |= static_cast<uint64_t>(m_data[m_pos++]) << (8 * i);
        return true;
    }
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// The discriminant decides which union arm is read, as the others hold no valid value. A display
// or legend record takes 2 + 4 = 6 bytes, a spectra record 48. out changes only on success, so a
// refused record leaves no half-written bytes.
inline HRESULT Encode(const GetGraphicParameter& p, std::vector<uint8_t>& out) {
    Writer w;
    if (!w.Enum(p.eGraphic))
        return kEnumOutOfRange;
    switch (p.eGraphic) {
    case eGraphicDisplay:
        w.Int(p.param.display.bFitViewToFrame);
        break;
    case eGraphicLegend:
        w.Int(p.param.legend.bFitViewToFrame);
        break;
    case eGraphicSpectra: {
        const auto& s = p.param.spectrum;
        if (!w.Enum(s.eView))
            return kEnumOutOfRange;
        w.Int(s.bDrawLabels);
        w.Int(s.bDrawPeaks);
        if (!w.Enum(s.eRangeX))
            return kEnumOutOfRange;
        w.Double(s.dLowMass);
        w.Double(s.dHighMass);
        if (!w.Enum(s.eRangeY))
            return kEnumOutOfRange;
        w.Double(s.dLowIntensity);
        w.Double(s.dHighIntensity);
        break;
    }
    // Reached by a number that fits the wire range but names no arm: 3 gives kInvalidTag, while -1
    // was refused earlier with kEnumOutOfRange.
    default:
        return kInvalidTag;
    }
    out = std::move(w.bytes);
    return S_OK;
}

// Clears the whole record first, so fields that were not read are zero and not leftovers from the
// stack. The contents count only when the result is true.
inline bool Decode(const std::vector<uint8_t>& in, GetGraphicParameter& p) {
    std::memset(&p, 0, sizeof p);
    Reader r(in.data(), in.size());
    int32_t tag = 0;
    if (!r.Enum(tag))
        return false;
    p.eGraphic = static_cast<EGraphic>(tag);
    bool ok = true;
    switch (tag) {
    case eGraphicDisplay:
        ok = r.Int(p.param.display.bFitViewToFrame);
        break;
    case eGraphicLegend:
        ok = r.Int(p.param.legend.bFitViewToFrame);
        break;
    case eGraphicSpectra: {
        auto& s = p.param.spectrum;
        // Reader::Enum fills an int32_t, so the enumerations are read into locals and cast
        // afterwards.
        int32_t view = 0, rx = 0, ry = 0;
        // The chain reads in the order Encode wrote and stops at the first failure; moving a term
        // would shift every later field.
        ok = r.Enum(view) && r.Int(s.bDrawLabels) && r.Int(s.bDrawPeaks) && r.Enum(rx) &&
             r.Double(s.dLowMass) && r.Double(s.dHighMass) && r.Enum(ry) &&
             r.Double(s.dLowIntensity) && r.Double(s.dHighIntensity);
        s.eView = static_cast<ESpectrumView>(view);
        s.eRangeX = static_cast<ERange>(rx);
        s.eRangeY = static_cast<ERange>(ry);
        break;
    }
    default:
        return false;
    }
    return ok && r.AtEnd();
}

// The record has a fixed length of 24 bytes: the discriminant, four 32-bit values, ePrintPeaks in
// two bytes and the peak count.
inline HRESULT Encode(const GetTableParameter& p, std::vector<uint8_t>& out) {
    Writer w;
    if (!w.Enum(p.eTable))
        return kEnumOutOfRange;
    if (p.eTable != eTablePeakList)
        return kInvalidTag;
    const auto& t = p.param.msPeakList;
    w.Int(t.bLayoutFromProgram);
    w.Int(t.bSortingFromProgram);
    w.Int(t.nSortColumnId);
    w.Int(t.bAscending);
    if (!w.Enum(t.ePrintPeaks))
        return kEnumOutOfRange;
    w.Int(t.nNumPeaks);
    out = std::move(w.bytes);
    return S_OK;
}

// The one known table is checked at once, since the fields after the discriminant make sense only
// for that arm.
inline bool Decode(const std::vector<uint8_t>& in, GetTableParameter& p) {
    std::memset(&p, 0, sizeof p);
    Reader r(in.data(), in.size());
    int32_t tag = 0, print = 0;
    if (!r.Enum(tag) || tag != eTablePeakList)
        return false;
    auto& t = p.param.msPeakList;
    const bool ok = r.Int(t.bLayoutFromProgram) && r.Int(t.bSortingFromProgram) &&
                    r.Int(t.nSortColumnId) && r.Int(t.bAscending) && r.Enum(print) &&
                    r.Int(t.nNumPeaks);
    p.eTable = eTablePeakList;
    t.ePrintPeaks = static_cast<EPrintPeaks>(print);
    return ok && r.AtEnd();
}

// nFlag goes before the discriminant, which therefore starts at byte 4 here and not at byte 0 as
// in the graphic and table records. Texts make the length vary: key "AB" with null name and group
// takes 4 + 2 + 8 + 4 + 4 = 22 bytes.
inline HRESULT Encode(const GetSingleParameter& p, std::vector<uint8_t>& out) {
    Writer w;
    w.Int(p.nFlag);
    if (!w.Enum(p.eSingle))
        return kEnumOutOfRange;
    if (p.eSingle == eSingleParameter) {
        w.Text(p.param.parameter.bstrKey);
        w.Text(p.param.parameter.bstrName);
        w.Text(p.param.parameter.bstrGroup);
    } else if (p.eSingle == eSingleAnalysisInfo) {
        w.Text(p.param.info.bstrKey);
    } else {
        return kInvalidTag;
    }
    out = std::move(w.bytes);
    return S_OK;
}

// The texts of a decoded record: free them with Free.
inline void Free(GetSingleParameter& p) {
    // bstrKey is the first field of both arms, so this one line frees the key of either kind. Use
    // Free only on records that Decode filled, as the texts of a caller's own record belong to
    // that caller.
    platform::com::SysFreeString(p.param.parameter.bstrKey);
    if (p.eSingle == eSingleParameter) {
        platform::com::SysFreeString(p.param.parameter.bstrName);
        platform::com::SysFreeString(p.param.parameter.bstrGroup);
    }
    // With the pointers cleared, a second Free does nothing.
    std::memset(&p.param, 0, sizeof p.param);
}

// On true the caller owns the texts and must call Free; on false nothing is left to free.
inline bool Decode(const std::vector<uint8_t>& in, GetSingleParameter& p) {
    std::memset(&p, 0, sizeof p);
    Reader r(in.data(), in.size());
    int32_t tag = 0;
    if (!r.Int(p.nFlag) || !r.Enum(tag))
        return false;
    p.eSingle = static_cast<ESingle>(tag);
    bool ok = false;
    if (tag == eSingleParameter) {
        auto& a = p.param.parameter;
        ok = r.Text(a.bstrKey) && r.Text(a.bstrName) && r.Text(a.bstrGroup);
    } else if (tag == eSingleAnalysisInfo) {
        ok = r.Text(p.param.info.bstrKey);
    } else {
        return false;
    }
    // A later text may fail after earlier ones were allocated. The record was zeroed at the start,
    // so texts not reached are null and Free handles the partly filled record.
    if (!ok || !r.AtEnd()) {
        Free(p);
        return false;
    }
    return true;
}

// Two enumerations in 4 bytes: eIteratorAnalyses with eStepNext is sent as 02 00 01 00.
inline HRESULT Encode(const IteratorParameter& p, std::vector<uint8_t>& out) {
    Writer w;
    if (!w.Enum(p.eIterator) || !w.Enum(p.eStep))
        return kEnumOutOfRange;
    out = std::move(w.bytes);
    return S_OK;
}

// Reads into locals, so p is written only when the complete record has been accepted.
inline bool Decode(const std::vector<uint8_t>& in, IteratorParameter& p) {
    Reader r(in.data(), in.size());
    int32_t it = 0, step = 0;
    if (!r.Enum(it) || !r.Enum(step) || !r.AtEnd())
        return false;
    p.eIterator = static_cast<EIterator>(it);
    p.eStep = static_cast<EStep>(step);
    return true;
}

// The bytes of a VT_ARRAY|VT_UI1 value (whatever its lower bound); false for anything else.
inline bool BytesOf(const VARIANT& v, std::vector<uint8_t>& out) {
    using namespace platform::com;
    // The element type and the single dimension are settled before the data is treated as a flat
    // run of bytes.
    if (v.vt != (VT_ARRAY | VT_UI1) || !v.parray || SafeArrayGetDim(v.parray) != 1)
        return false;
    const uint8_t* data = static_cast<const uint8_t*>(v.parray->pvData);
    out.assign(data, data + SafeArrayCount(v.parray));
    return true;
}

// The description of the calling thread's error information (taken), or empty.
inline std::string TakeErrorDescription() {
    using namespace platform::com;
    ComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, info.Put()) != S_OK || !info)
        return {};
    Bstr text;
    info->GetDescription(text.Put());
    return text.Utf8();
}

} // namespace wire

// IPKReportInterface over the dispatch face of an object in another program.
class CPKReportInterfaceProxy final : public platform::com::ComObject<IPKReportInterface> {
public:
    // The proxy keeps a reference to the remote object for as long as it lives.
    explicit CPKReportInterfaceProxy(platform::com::ComPtr<platform::com::IDispatch> remote)
        : m_remote(std::move(remote)) {}

    HRESULT GetGraphic(GetGraphicParameter para, int32_t iWidth, int32_t iHeight,
                       STGMEDIUM* pSTG) override {
        using namespace platform::com;
        if (!pSTG)
            return E_POINTER;
        *pSTG = STGMEDIUM{};
        std::vector<uint8_t> record;
        if (const HRESULT hr = wire::Encode(para, record); FAILED(hr))
            return hr;
        std::vector<Variant> out;
        HRESULT hr =
            Call(wire::eGetGraphic,
                 {Variant::Bytes(record.data(), record.size()), Variant(iWidth), Variant(iHeight)},
                 1, out);
        // An empty list means the call itself failed or its answer was malformed. When the remote
        // method fails, its out value still comes back and is handled below.
        if (out.empty())
            return hr;
        pSTG->tymed = TYMED_ENHMF;
        std::vector<uint8_t> emf;
        // VT_EMPTY is not a byte array, so a picture that could not be drawn leaves the handle
        // null and returns the method's own result.
        if (wire::BytesOf(out[0], emf)) {
            pSTG->hEnhMetaFile =
                platform::gdi::SetEnhMetaFileBits(static_cast<uint32_t>(emf.size()), emf.data());
            if (!pSTG->hEnhMetaFile)
                return RPC_X_BAD_STUB_DATA;
        }
        return hr;
    }

    HRESULT GetTable(GetTableParameter para, VARIANT vTabHeaderIn, VARIANT* pvTabHeaderOut,
                     VARIANT* pvAlignment, VARIANT* pvTableOut) override {
        using namespace platform::com;
        if (!pvTabHeaderOut || !pvAlignment || !pvTableOut)
            return E_POINTER;
        std::vector<uint8_t> record;
        if (const HRESULT hr = wire::Encode(para, record); FAILED(hr))
            return hr;
        std::vector<Variant> out;
        const HRESULT hr =
            Call(wire::eGetTable,
                 {Variant::Bytes(record.data(), record.size()), Variant(vTabHeaderIn)}, 3, out);
        // Call delivers all three values or none. Detach hands them to the caller, who then clears
        // them.
        if (out.size() == 3) {
            out[0].Detach(pvTabHeaderOut);
            out[1].Detach(pvAlignment);
            out[2].Detach(pvTableOut);
        }
        return hr;
    }

    HRESULT GetSingle(GetSingleParameter Para, BSTR* pbstrText) override {
        using namespace platform::com;
        if (!pbstrText)
            return E_POINTER;
        *pbstrText = nullptr;
        std::vector<uint8_t> record;
        if (const HRESULT hr = wire::Encode(Para, record); FAILED(hr))
            return hr;
        std::vector<Variant> out;
        const HRESULT hr =
            Call(wire::eGetSingle, {Variant::Bytes(record.data(), record.size())}, 1, out);
        // The exchange takes the text out of the Variant, whose destructor would otherwise free
        // what the caller now owns. Any other type leaves the text null.
        if (!out.empty() && out[0].vt == VT_BSTR)
            *pbstrText = std::exchange(out[0].bstrVal, nullptr);
        return hr;
    }

    HRESULT Iterate(IteratorParameter para, int32_t* pbSuccess) override {
        using namespace platform::com;
        if (!pbSuccess)
            return E_POINTER;
        std::vector<uint8_t> record;
        if (const HRESULT hr = wire::Encode(para, record); FAILED(hr))
            return hr;
        std::vector<Variant> out;
        const HRESULT hr =
            Call(wire::eIterate, {Variant::Bytes(record.data(), record.size())}, 1, out);
        if (!out.empty() && out[0].vt == VT_I4)
            *pbSuccess = out[0].lVal;
        return hr;
    }

    // There is no record to encode: the three VARIANTs travel as ordinary arguments, and the
    // answer holds just the result and the error text.
    HRESULT Initialize(VARIANT varAppData, VARIANT varDevNames, VARIANT varDevMode) override {
        using namespace platform::com;
        std::vector<Variant> out;
        return Call(wire::eInitialize,
                    {Variant(varAppData), Variant(varDevNames), Variant(varDevMode)}, 0, out);
    }

private:
    // The call and its answer: the method's HRESULT (or the transport's failure, with no
    // out values); outs gets exactly the expected count of out values or none.
    HRESULT Call(int32_t slot, std::vector<platform::com::Variant> args, size_t outs,
                 std::vector<platform::com::Variant>& out) {
        using namespace platform::com;
        out.clear();
        // These are plain copies of the structures, so args still owns the strings and arrays and
        // must live until Invoke returns. For GetGraphic the order record, width, height becomes
        // height, width, record.
        std::vector<VARIANT> reversed(args.rbegin(), args.rend());
        DISPPARAMS params{reversed.data(), nullptr, static_cast<uint32_t>(reversed.size()), 0};
        Variant result;
        EXCEPINFO info{};
        uint32_t argErr = 0;
        HRESULT hr =
            m_remote->Invoke(slot, IID_NULL, 0, DISPATCH_METHOD, &params, &result, &info, &argErr);
        // A failure here concerns the transport or a refused call. The stub answers S_OK even when
        // the object's method failed and puts that method's HRESULT in the array.
        if (FAILED(hr)) {
            // The strings are used before ClearExcepInfo frees them.
            if (!BstrView(info.bstrDescription).empty())
                ReportErrorWithSource(BstrToUtf8(info.bstrSource), BstrToUtf8(info.bstrDescription),
                                      IID_IPKReportInterface, hr);
            ClearExcepInfo(&info);
            return hr;
        }
        ClearExcepInfo(&info);
        // The answer has two items beyond the out values: GetTable with 3 needs exactly 5.
        if (result.vt != (VT_ARRAY | VT_VARIANT) || !result.parray ||
            SafeArrayCount(result.parray) != outs + 2)
            return RPC_X_BAD_STUB_DATA;
        VARIANT* items = static_cast<VARIANT*>(result.parray->pvData);
        if (items[0].vt != VT_I4)
            return RPC_X_BAD_STUB_DATA;
        hr = items[0].lVal;
        for (size_t i = 0; i < outs; ++i)
            out.push_back(Variant::Take(items[1 + i]));
        const VARIANT& description = items[outs + 1];
        // Error information belongs to a thread, so what the object left in the server is not
        // visible here. Setting it again lets the caller read it as after a direct call.
        if (FAILED(hr) && description.vt == VT_BSTR && SysStringLen(description.bstrVal) > 0)
            ReportErrorWithSource("", BstrToUtf8(description.bstrVal), IID_IPKReportInterface, hr);
        return hr;
    }

    platform::com::ComPtr<platform::com::IDispatch> m_remote;
};

// Answers the proxy's dispatch calls for a server object; in its own process it offers
// the object's IPKReportInterface as well, so one creation serves both kinds of caller.
class CPKReportInterfaceStub final
    : public platform::com::ComObject<platform::com::IDispatch, IPKReportInterface,
                                      platform::com::ISupportErrorInfo> {
public:
    explicit CPKReportInterfaceStub(platform::com::ComPtr<IPKReportInterface> object)
        : m_object(std::move(object)) {}

    // The object's methods leave error information, whichever face was called.
    HRESULT InterfaceSupportsErrorInfo(platform::com::REFIID iid) override {
        return iid == IID_IPKReportInterface ? platform::com::S_OK : platform::com::S_FALSE;
    }

    // The interface methods from here to Initialize serve callers in the same process: arguments
    // pass straight through without encoding, and error information stays on the calling thread.
    HRESULT GetGraphic(GetGraphicParameter para, int32_t w, int32_t h, STGMEDIUM* stg) override {
        return m_object->GetGraphic(para, w, h, stg);
    }
    HRESULT GetTable(GetTableParameter para, VARIANT in, VARIANT* header, VARIANT* alignment,
                     VARIANT* rows) override {
        return m_object->GetTable(para, in, header, alignment, rows);
    }
    HRESULT GetSingle(GetSingleParameter para, BSTR* text) override {
        return m_object->GetSingle(para, text);
    }
    HRESULT Iterate(IteratorParameter para, int32_t* success) override {
        return m_object->Iterate(para, success);
    }
    HRESULT Initialize(VARIANT appData, VARIANT devNames, VARIANT devMode) override {
        return m_object->Initialize(appData, devNames, devMode);
    }

    // With no type information and no name lookup below, a caller has to know the numbers in
    // wire::Slot.
    HRESULT GetTypeInfoCount(uint32_t* count) override {
        if (!count)
            return platform::com::E_POINTER;
        *count = 0;
        return platform::com::S_OK;
    }
    HRESULT GetTypeInfo(uint32_t, platform::com::LCID, platform::com::ITypeInfo**) override {
        return platform::com::E_NOTIMPL;
    }
    HRESULT GetIDsOfNames(platform::com::REFIID, platform::com::OLECHAR**, uint32_t,
                          platform::com::LCID, platform::com::DISPID*) override {
        return platform::com::DISP_E_UNKNOWNNAME;
    }

    // Returns a failure only for a call it cannot carry out: bad pointers, bad data, an unknown
    // member or no memory for the answer. The interface id, locale, flags and exception arguments
    // are not used.
    HRESULT Invoke(platform::com::DISPID member, platform::com::REFIID, platform::com::LCID,
                   uint16_t, platform::com::DISPPARAMS* params, VARIANT* result,
                   platform::com::EXCEPINFO*, uint32_t*) override {
        using namespace platform::com;
        if (!params || !result)
            return E_POINTER;
        // Declaration order: the last argument comes first.
        auto arg = [&](uint32_t i) -> const VARIANT& {
            // With three arguments arg(0) is rgvarg[2]. The index is valid only after count has
            // confirmed the number of arguments, so count stands first in each test below.
            return params->rgvarg[params->cArgs - 1 - i];
        };
        auto count = [&](uint32_t n) { return params->cArgs == n && params->cNamedArgs == 0; };
        std::vector<Variant> out;
        HRESULT hr = S_OK;
        std::vector<uint8_t> record;
        switch (member) {
        case wire::eGetGraphic: {
            GetGraphicParameter p;
            if (!count(3) || !wire::BytesOf(arg(0), record) || !wire::Decode(record, p) ||
                arg(1).vt != VT_I4 || arg(2).vt != VT_I4)
                return RPC_X_BAD_STUB_DATA;
            STGMEDIUM stg;
            hr = m_object->GetGraphic(p, arg(1).lVal, arg(2).lVal, &stg);
            Variant emf;
            if (stg.hEnhMetaFile) {
                // The bytes are copied out before the metafile is deleted; the handle has no
                // meaning in the other process and belongs to this caller.
                const std::vector<uint8_t> bytes =
                    platform::gdi::GetEnhMetaFileBytes(stg.hEnhMetaFile);
                platform::gdi::DeleteEnhMetaFile(stg.hEnhMetaFile);
                emf = Variant::Bytes(bytes.data(), bytes.size());
            }
            out.push_back(std::move(emf));
            break;
        }
        case wire::eGetTable: {
            GetTableParameter p;
            if (!count(2) || !wire::BytesOf(arg(0), record) || !wire::Decode(record, p))
                return RPC_X_BAD_STUB_DATA;
            Variant header, alignment, rows;
            hr = m_object->GetTable(p, arg(1), &header, &alignment, &rows);
            // The order header, alignment, rows is the one in which the proxy hands the values on.
            out.push_back(std::move(header));
            out.push_back(std::move(alignment));
            out.push_back(std::move(rows));
            break;
        }
        case wire::eGetSingle: {
            GetSingleParameter p;
            // No Free is needed on this path, because a failed Decode has already released its
            // texts.
            if (!count(1) || !wire::BytesOf(arg(0), record) || !wire::Decode(record, p))
                return RPC_X_BAD_STUB_DATA;
            BSTR text = nullptr;
            hr = m_object->GetSingle(p, &text);
            // The decoded texts were only lent to the object, so they are freed whether or not the
            // method succeeded.
            wire::Free(p);
            Variant v;
            if (text) {
                // v takes over the text without copying it. A null text leaves v empty, which the
                // proxy turns back into null.
                v.vt = VT_BSTR;
                v.bstrVal = text;
            }
            out.push_back(std::move(v));
            break;
        }
        case wire::eIterate: {
            IteratorParameter p;
            if (!count(1) || !wire::BytesOf(arg(0), record) || !wire::Decode(record, p))
                return RPC_X_BAD_STUB_DATA;
            int32_t success = 0;
            hr = m_object->Iterate(p, &success);
            out.push_back(Variant(success));
            break;
        }
        case wire::eInitialize:
            if (!count(3))
                return RPC_X_BAD_STUB_DATA;
            hr = m_object->Initialize(arg(0), arg(1), arg(2));
            break;
        default:
            return DISP_E_MEMBERNOTFOUND;
        }
        // Taken only after a failure, so older error information is not reported with a successful
        // call, and right after the method, before other calls can replace it.
        const std::string description = FAILED(hr) ? wire::TakeErrorDescription() : std::string();
        SAFEARRAY* array =
            SafeArrayCreateVector(VT_VARIANT, 0, static_cast<uint32_t>(out.size() + 2));
        if (!array)
            return E_OUTOFMEMORY;
        VARIANT* items = static_cast<VARIANT*>(array->pvData);
        items[0].vt = VT_I4;
        items[0].lVal = hr;
        // The values move into the array, which owns them from here on; item 0 is the HRESULT, so
        // out value i lands in item i + 1.
        for (size_t i = 0; i < out.size(); ++i)
            out[i].Detach(&items[1 + i]);
        // The last item is filled on success too, since the proxy expects a fixed number of items.
        Variant(description).Detach(&items[out.size() + 1]);
        // Whatever the caller's VARIANT held is released before its fields are overwritten.
        VariantClear(result);
        result->vt = VT_ARRAY | VT_VARIANT;
        result->parray = array;
        return S_OK;
    }

private:
    platform::com::ComPtr<IPKReportInterface> m_object;
};

// The interface of an object made by the class PeakoraLS, wherever it lives: its own
// face in this process, the proxy over its dispatch face in another.
inline HRESULT ReportInterfaceOf(IUnknown* object, platform::com::ComPtr<IPKReportInterface>& out) {
    using namespace platform::com;
    out = nullptr;
    if (!object)
        return E_POINTER;
    // Tried first, so that an object in this process is called directly and not through its own
    // dispatch face.
    if (SUCCEEDED(object->QueryInterface(IID_IPKReportInterface, out.PutVoid())))
        return S_OK;
    ComPtr<IDispatch> remote;
    const HRESULT hr = object->QueryInterface(IID_IDispatch, remote.PutVoid());
    if (FAILED(hr))
        return hr;
    // The proxy takes over the dispatch reference, and out becomes the owner of the new proxy.
    out = ComPtr<IPKReportInterface>(new CPKReportInterfaceProxy(std::move(remote)));
    return S_OK;
}

// A new PeakoraLS object (the running main program is started when none runs).
inline HRESULT CreateReportInterface(uint32_t context,
                                     platform::com::ComPtr<IPKReportInterface>& out) {
    using namespace platform::com;
    ComPtr<IUnknown> made;
    // Asks for IUnknown because an object in another process may not offer IPKReportInterface
    // itself; ReportInterfaceOf then picks the way to reach it.
    const HRESULT hr =
        CoCreateInstance(CLSID_PeakoraLS, nullptr, context, IID_IUnknown, made.PutVoid());
    if (FAILED(hr))
        return hr;
    // made gives up its reference on return, so the object lives on through the one held by out.
    return ReportInterfaceOf(made.Get(), out);
}

} // namespace PKReportIFaceLib
