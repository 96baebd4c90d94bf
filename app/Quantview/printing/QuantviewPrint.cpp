#include "app/Quantview/printing/QuantviewPrint.h"

#include "app/support/PKException.h"
#include "platform/com/Activation.h"
#include "platform/com/ComError.h"
#include "platform/combus/Bus.h"
#include "platform/gdi/PrinterSetup.h"

namespace VEXA::PEAKORA {

namespace com = platform::com;

namespace {

constexpr size_t kFieldsOffset = 40, kOrientationOffset = 44;

[[noreturn]] void Throw(uint32_t code, std::string insert1 = {}) {
    throw CPKException(PKMessageCode(code), 3, std::move(insert1), "", "", "", "");
}

// The SCODE an engine method answered: its value (VT_ERROR, or a plain number); a call
// that did not reach the method is the COM error of the call.
com::HRESULT Answer(com::HRESULT call, const com::Variant& result) {
    if (com::Failed(call))
        com::IssueError(call);
    if (result.vt == com::VT_ERROR || result.vt == com::VT_I4)
        return result.scode;
    return com::S_OK;
}

} // namespace

void CReportEngine::CreateEngine() {
    if (!m_pApplication &&
        com::Failed(com::CoCreateInstance(CLSID_RenderwellApplication, nullptr, com::CLSCTX_ALL,
                                          com::IID_IDispatch, m_pApplication.PutVoid()))) {
        m_pApplication.Reset();
        Throw(kEngineNotAvailable, kEngineName);
    }
    // Loading and printing may wait for a person (the engine's boxes, its preview
    // window): the engine's calls have no time limit.
    platform::combus::SetCallTimeout(m_pApplication.Get(), platform::combus::kNoTimeLimit);
}

com::HRESULT CReportEngine::LoadLayout(const std::string& layout,
                                       com::ComPtr<com::IDispatch>& report, com::Variant& result) {
    com::IDispatch* loaded = nullptr;
    com::Variant out;
    out.vt = com::VT_BYREF | com::VT_DISPATCH;
    out.ppdispVal = &loaded;
    const com::Variant args[] = {com::Variant(layout), com::Variant(kApplicationName), out};
    result = com::Variant();
    const com::HRESULT call =
        com::DispInvoke(m_pApplication.Get(), kLoadLayout, com::DISPATCH_METHOD, args, &result);
    report = com::ComPtr<com::IDispatch>::Attach(loaded);
    return call;
}

bool WithOrientation(const std::vector<uint8_t>& devMode, int orientation,
                     std::vector<uint8_t>& out) {
    platform::gdi::DEVMODE mode;
    if (devMode.empty() || !platform::gdi::ParseDevMode(devMode.data(), devMode.size(), mode))
        return false;
    // Only the orientation changes, marked as set in the field mask (the engine takes an
    // orientation only then): the driver's part and fields this program does not know
    // travel as they came.
    out = devMode;
    const auto value = static_cast<uint16_t>(static_cast<int16_t>(orientation));
    out[kOrientationOffset] = static_cast<uint8_t>(value & 0xFF);
    out[kOrientationOffset + 1] = static_cast<uint8_t>(value >> 8);
    out[kFieldsOffset] |= static_cast<uint8_t>(platform::gdi::DM_ORIENTATION);
    return true;
}

void CReportEngine::PrintOut(bool print, const std::string& layout,
                             const std::vector<uint8_t>& devMode,
                             const std::vector<uint8_t>& devNames, int from, int to,
                             int orientation) {
    const bool kept = static_cast<bool>(m_pApplication);
    CreateEngine();
    com::ComPtr<com::IDispatch> report;
    com::Variant loadResult;
    com::HRESULT loadCall = LoadLayout(layout, report, loadResult);
    // An engine kept from an earlier print may have ended since (closed, or crashed):
    // a new one is started once instead of failing every later print.
    if (loadCall == com::RPC_E_DISCONNECTED && kept) {
        m_pApplication.Reset();
        CreateEngine();
        loadCall = LoadLayout(layout, report, loadResult);
    }
    if (com::Failed(Answer(loadCall, loadResult)))
        Throw(kLayoutNotLoaded, layout);

    // The report's dispatch interface: an object of this process answers IRenderwell; a
    // report served by the engine's program is reached through its dispatch proxy, which
    // is the same dispatch interface.
    com::ComPtr<com::IDispatch> renderwell;
    if (report) {
        com::HRESULT hr = report->QueryInterface(IID_IRenderwell, renderwell.PutVoid());
        if (hr == com::E_NOINTERFACE)
            hr = report->QueryInterface(com::IID_IDispatch, renderwell.PutVoid());
        if (com::Failed(hr) && hr != com::E_NOINTERFACE)
            com::IssueError(hr);
    }

    // Printer blocks that cannot be read would print on whatever the engine takes for a
    // default: the print is refused instead of reported as done.
    const uint32_t failed = print ? kPrintFailed : kPreviewFailed;
    std::vector<uint8_t> mode;
    platform::gdi::DEVNAMES names;
    if (!WithOrientation(devMode, orientation, mode) || devNames.empty() ||
        !platform::gdi::ParseDevNames(devNames.data(), devNames.size(), names))
        Throw(failed);

    if (!renderwell)
        com::IssueError(com::E_POINTER);
    platform::combus::SetCallTimeout(renderwell.Get(), platform::combus::kNoTimeLimit);
    const com::Variant modeBytes = com::Variant::Bytes(mode.data(), mode.size());
    const com::Variant namesBytes = com::Variant::Bytes(devNames.data(), devNames.size());
    com::Variant result;
    com::HRESULT call;
    if (print) {
        const com::Variant args[] = {com::Variant(), modeBytes, namesBytes,
                                     com::Variant(static_cast<int16_t>(from)),
                                     com::Variant(static_cast<int16_t>(to))};
        call = com::DispInvoke(renderwell.Get(), kPrint, com::DISPATCH_METHOD, args, &result);
    } else {
        const com::Variant args[] = {com::Variant(), modeBytes, namesBytes};
        call = com::DispInvoke(renderwell.Get(), kPreview, com::DISPATCH_METHOD, args, &result);
    }
    if (com::Failed(Answer(call, result)))
        Throw(failed);
}

} // namespace VEXA::PEAKORA
