// The analysis object's operations on the analysis as a whole: running its method's
// script, loading a method, pasting fragment segments, closing, saving, undoing the
// processing, the calibration members, and handing the analysis to the proteomics
// database and to the interpretation program. Every refusal leaves the analysis as it
// was, except where a step before it has already acted (a paste, a save).

#include "app/Quantview/automation/AutoAnalysis.h"
#include "app/support/PathHelpers.h"

#include "app/Quantview/automation/AutoAnalyses.h"
#include "app/Quantview/automation/AutoApplication.h"
#include "app/Quantview/database/CarrowholdDialogBar.h"
#include "app/Quantview/frame/QuantviewFrame.h"
#include "app/Quantview/program/QuantviewApp.h"
#include "app/Quantview/scripting/MethodScriptProgressDialog.h"
#include "interfaces/PeakoraCalibration.h"

#include "analysis/AnalysisCore/CarrowholdConnection.h"
#include "analysis/AnalysisCore/MolbenchConnection.h"
#include "analysis/AnalysisCore/PKCalibrator.h"
#include "analysis/QVMethodParams/ProcessingMethod/MethodFile.h"
#include "analysis/QVMethodParams/ProcessingMethod/ProcessingMethod.h"
#include "app/support/PKException.h"
#include "app/support/RegistryIO.h"
#include "platform/fs/FileSystem.h"
#include "platform/ui/Application.h"

#include <pthread.h>

namespace VEXA::PEAKORA {

using namespace platform::com;
using VEXA::PELT::CPELTPtr;

namespace {

// "A connection to molbench could not be established. ..."
constexpr uint32_t kNoMolbenchConnection = 0xC8200044u;
// The error manager's severity of an error.
constexpr int32_t kSeverityError = 3;

int32_t KindOf(const CPELTPtr<IPKAnalysis>& analysis) {
    return static_cast<int32_t>(analysis->GetTypeOfSpectra());
}

CQuantviewApp* App() {
    return dynamic_cast<CQuantviewApp*>(platform::ui::AfxGetApp());
}

// Whether this thread's stack has room for one more nested script run: a dialog's loop,
// an engine and its calls (a few kilobytes a level). The engine itself stops a deeper
// run at an eighth of the stack; a nested RunScript stops before that, with its own
// refusal.
bool StackRoomForScriptLevel() {
    struct Bounds {
        const char* low = nullptr;
        size_t size = 0;
    };
    static thread_local const Bounds bounds = [] {
        Bounds b;
        pthread_attr_t attr;
        void* base = nullptr;
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            pthread_attr_getstack(&attr, &base, &b.size);
            pthread_attr_destroy(&attr);
        }
        b.low = static_cast<const char*>(base);
        return b;
    }();
    if (!bounds.low)
        return true;
    const char here = 0;
    const size_t reserve = bounds.size / 4;
    return &here > bounds.low && static_cast<size_t>(&here - bounds.low) > reserve;
}

// The script's failure as the analysis object's error, with the script's help.
HRESULT ReportScriptError(const std::string& text, const std::string& helpFile,
                          uint32_t helpContext) {
    const HRESULT hr =
        platform::com::ReportError(Peakora::CLSID_Analysis, text, Peakora::IID_ISIAnalysis, E_FAIL);
    ComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, info.Put()) == S_OK && info) {
        ComPtr<ICreateErrorInfo> create;
        if (SUCCEEDED(info->QueryInterface(ICreateErrorInfo::kIid, create.PutVoid()))) {
            const Bstr file(helpFile);
            create->SetHelpFile(file.Get());
            create->SetHelpContext(helpContext);
        }
        SetErrorInfo(0, info.Get());
    }
    return hr;
}

} // namespace

CPELTPtr<IPKAnalysis> CSIAnalysis::GetPKAnalysis() const {
    return CPELTPtr<IPKAnalysis>(GetAnalysis());
}

// ---------------------------------------------------------------- methods

CPELTPtr<IMethod> CSIAnalysis::LoadMethodFromFile(VEXA::PELT::_ESpectrumType kind,
                                                  const std::string& name) {
    // A path typed in the native form names a file as much as one with backslashes.
    std::string path = name;
    if (name.find_first_of("\\/") == std::string::npos) {
        path = CReadMethod::GetDefaultMethodPath() + "\\" + name;
        if (name.find('.') == std::string::npos)
            path += "." + CReadMethod::GetDefaultMethodExtension(kind);
    }
    if (!platform::fs::IsFile(path))
        return {};
    CPELTPtr<IMethod> method = CPKMethodFactory::Create()->CreateMethod(kind);
    // A file the reader cannot use gives no method: an empty one would replace the
    // analysis's method and be written by the next save.
    if (!CReadMethod::FromFile(path, method))
        return {};
    return method;
}

HRESULT CSIAnalysis::E_LoadMethod(BSTR bstrMethodName) {
    if (!GetAnalysis())
        return ReportError(IDS_AUTO_OBJECT_DELETED, E_FAIL);
    const CPELTPtr<IPKAnalysis> analysis = GetPKAnalysis();
    if (!analysis)
        return ReportError(IDS_AUTO_INVALID_OBJECT, E_FAIL);
    const std::string name = BstrToUtf8(bstrMethodName);
    const CPELTPtr<IMethod> method =
        LoadMethodFromFile(analysis->GetTypeOfSpectra(), SystemFormOf(name));
    if (!method)
        return ReportErrorFormat(IDS_AUTO_METHOD_NOT_EXIST, E_FAIL, name);
    analysis->SetMethod(method);
    if (m_Link.m_pDoc->GetSelectedAnalysis().Get() == GetAnalysis().Get())
        if (IQuantviewFrame* frame = GetQuantviewFrame())
            frame->SetStatusBarMethodName(method->GetName());
    return S_OK;
}

// ---------------------------------------------------------------- the script

HRESULT CSIAnalysis::E_RunScript() {
    if (!GetAnalysis())
        return ReportError(IDS_AUTO_OBJECT_DELETED, E_FAIL);
    const CPELTPtr<IPKAnalysis> analysis = GetPKAnalysis();
    if (!analysis || !analysis->GetMethod())
        return ReportError(IDS_AUTO_INVALID_OBJECT, E_FAIL);
    // A script that runs the script again nests a dialog and an engine per level on the
    // main thread's stack: the limit holds, and before it a stack too short for another
    // level is refused the same way instead of overflowing.
    if (m_nScriptDepth >= kMaxScriptDepth || !StackRoomForScriptLevel())
        return ReportErrorFormat(IDS_AUTO_NESTED_RUNSCRIPT, E_FAIL, kMaxScriptDepth);
    if (analysis->GetMethod()->GetScript().empty())
        return S_OK;

    // The script may close the analysis and let the collection drop this object.
    const ComPtr<CSIAnalysis> keep(this);
    CMethodScriptProgressDialog dialog(analysis, false, platform::ui::AfxGetMainWnd());
    ++m_nScriptDepth;
    struct Depth {
        uint32_t& depth;
        ~Depth() { --depth; }
    } depth{m_nScriptDepth};
    dialog.DoModal();
    if (!dialog.bError)
        return S_OK;
    return ReportScriptError(dialog.GetErrorText(), dialog.GetErrorHelpFile(),
                             static_cast<uint32_t>(dialog.GetErrorHelpContext()));
}

// ---------------------------------------------------------------- paste

HRESULT CSIAnalysis::E_Paste(BSTR bstrMethodName, IDispatch** ppAnalysis) {
    if (!ppAnalysis)
        return E_POINTER;
    *ppAnalysis = nullptr;
    if (!GetAnalysis())
        return ReportError(IDS_AUTO_OBJECT_DELETED, E_FAIL);
    const CPELTPtr<IPKAnalysis> analysis = GetPKAnalysis();
    if (!analysis || KindOf(analysis) != Peakora::pkZOLTSegmentSpectrum)
        return ReportError(IDS_AUTO_INVALID_OBJECT, E_FAIL);
    const CPELTPtr<IPKAnalysis> pasted =
        m_Link.m_pDoc->ProcessAnalysis(analysis, CQuantviewDoc::ePasteZOLTSegments);
    CSIApplication* application = CSIApplication::ms_pcSIApplication;
    CSIAnalyses* analyses = application ? application->GetAnalyses() : nullptr;
    CSIAnalysis* object =
        analyses ? analyses->GetAnalysisObject(CQuantviewDoc::AnalysisPtr(pasted)) : nullptr;
    // The segments gave no spectrum: the document answers with this analysis itself,
    // which is no pasted analysis.
    if (!object || pasted.Get() == analysis.Get())
        return ReportError(IDS_AUTO_UNKNOWN_ERROR, E_FAIL);
    const HRESULT hr =
        object->QueryInterface(Peakora::IID_ISIAnalysis, reinterpret_cast<void**>(ppAnalysis));
    if (FAILED(hr))
        return ReportError(IDS_AUTO_UNKNOWN_ERROR, hr);

    std::string name = BstrToUtf8(bstrMethodName);
    if (name.empty())
        name = CReadMethod::GetDefaultMethodFullName(VEXA::PELT::eZoltSpectrum);
    // The caller gets the new analysis even when its method cannot be loaded; the load's
    // error stays recorded, and no script runs.
    const Bstr text(name);
    if (FAILED(object->E_LoadMethod(text.Get())))
        return S_OK;
    return object->E_RunScript();
}

// ---------------------------------------------------------------- close and save

HRESULT CSIAnalysis::E_Close(int32_t eSaveOptions) {
    if (!GetAnalysis())
        return ReportError(IDS_AUTO_OBJECT_DELETED, E_FAIL);
    int mode = 0;
    if (!DocumentCloseMode(eSaveOptions, mode))
        return ReportErrorFormat(IDS_AUTO_INVALID_PARAMETER, E_INVALIDARG, 1);
    // Closing unlinks this object: the link's fields are not read after the call.
    CQuantviewDoc* doc = m_Link.m_pDoc;
    const uint32_t position = m_Link.m_nAnalysisPosition;
    if (doc->CloseAnalysis(position, mode, false) == CQuantviewDoc::ANSWER_CANCEL)
        return ReportError(IDS_AUTO_CANCELED_BY_USER, E_FAIL);
    return S_OK;
}

HRESULT CSIAnalysis::E_Save() {
    const CQuantviewDoc::AnalysisPtr analysis = GetAnalysis();
    if (!analysis)
        return ReportError(IDS_AUTO_OBJECT_DELETED, E_FAIL);
    m_Link.m_pDoc->SaveAnalysis(analysis);
    return S_OK;
}

HRESULT CSIAnalysis::E_UndoAllProcessing() {
    if (!GetAnalysis())
        return ReportError(IDS_AUTO_OBJECT_DELETED, E_FAIL);
    const CPELTPtr<IPKAnalysis> analysis = GetPKAnalysis();
    if (!analysis)
        return ReportError(IDS_AUTO_INVALID_OBJECT, E_FAIL);
    m_Link.m_pDoc->ProcessAnalysis(analysis, CQuantviewDoc::eUndoAllProcessing);
    return S_OK;
}

// ---------------------------------------------------------------- calibration

HRESULT CSIAnalysis::E_CopyCalibration() {
    if (!GetAnalysis())
        return ReportError(IDS_AUTO_OBJECT_DELETED, E_FAIL);
    const CPELTPtr<IPKAnalysis> analysis = GetPKAnalysis();
    if (!analysis)
        return ReportError(IDS_AUTO_INVALID_OBJECT, E_FAIL);
    m_Link.m_pDoc->CopyCalibration(analysis);
    return S_OK;
}

HRESULT CSIAnalysis::E_ReplaceCalibration() {
    if (!GetAnalysis())
        return ReportError(IDS_AUTO_OBJECT_DELETED, E_FAIL);
    const CPELTPtr<IPKAnalysis> analysis = GetPKAnalysis();
    if (!analysis || (KindOf(analysis) != Peakora::pkMSSpectrum &&
                      KindOf(analysis) != Peakora::pkZOLTSegmentSpectrum))
        return ReportError(IDS_AUTO_INVALID_OBJECT, E_FAIL);
    if (m_Link.m_pDoc->GetCalibrationBuffer().IsEmpty())
        return ReportError(IDS_AUTO_NO_CALIBRATION_STORED, E_FAIL);
    m_Link.m_pDoc->ProcessAnalysis(analysis, CQuantviewDoc::eCalibrate);
    return S_OK;
}

HRESULT CSIAnalysis::E_ApplyCalibration(IDispatch* pISICalibration) {
    if (!pISICalibration)
        return E_POINTER;
    if (!GetAnalysis())
        return ReportError(IDS_AUTO_OBJECT_DELETED, E_FAIL);
    // Only a calibration object answers with a calibrator text; any other object's
    // member of the same number would hand over something else.
    ComPtr<IDispatch> calibration;
    HRESULT hr =
        pISICalibration->QueryInterface(Peakora::IID_ISICalibration, calibration.PutVoid());
    Variant text;
    if (SUCCEEDED(hr))
        hr = DispGet(calibration.Get(), Peakora::DISPID_Calibration_Calibrator, &text);
    if (SUCCEEDED(hr) && text.vt != VT_BSTR)
        hr = DISP_E_TYPEMISMATCH;
    if (FAILED(hr))
        return ReportError(IDS_AUTO_CALIBRATION_INVALID, hr);
    const CPELTPtr<IPKAnalysis> analysis = GetPKAnalysis();
    if (!analysis || KindOf(analysis) != Peakora::pkMSSpectrum)
        return ReportError(IDS_AUTO_CALIBRATION_WRONG_TYPE, E_FAIL);
    const CPELTPtr<IPKCalibrator> calibrator = IPKCalibrator::Create(IPKCalibrator::eAutomaticTOF);
    calibrator->SetCalibratorAsXML(BstrToUtf8(text.bstrVal));
    const CPELTPtr<ICalibration> computed = calibrator->GetCalibrator();
    if (!computed)
        return ReportError(IDS_AUTO_CALIBRATION_INVALID, E_FAIL);
    analysis->Calibrate(CPELTPtr<ICalibration>(computed.Clone()));
    m_Link.m_pDoc->RedrawProfileData();
    return S_OK;
}

// ---------------------------------------------------------------- database and interpretation

std::string CSIAnalysis::CarrowholdAddress(const std::string& argument) {
    // The same address rule as the protein-database bar's.
    return CCarrowholdDialogBar::NormaliseCarrowholdURL(
        argument.empty() ? CRegistryIO::GetCarrowholdURL() : argument);
}

HRESULT CSIAnalysis::E_SendToCarrowhold(BSTR bstrURL, BSTR* pbstrRespond) {
    if (!pbstrRespond)
        return E_POINTER;
    *pbstrRespond = nullptr;
    const CQuantviewDoc::AnalysisPtr analysis = GetAnalysis();
    if (!analysis)
        return ReportError(IDS_AUTO_OBJECT_DELETED, E_FAIL);
    if (!GetPKAnalysis())
        return ReportError(IDS_AUTO_INVALID_ANALYSIS, E_FAIL);
    // Refused before the save: a refused upload changes nothing on disk.
    CPELTPtr<VEXA::PELT::ISpectrumCollection> results;
    analysis->GetResultSpectra(results);
    if (!results || results->GetSize() != 1)
        return ReportError(IDS_AUTO_INVALID_ANALYSIS, E_FAIL);
    const CPELTPtr<VEXA::PELT::ISpectrum> spectrum = results->GetItem(0);
    // The server gets what is on disk.
    if (const auto* modified = dynamic_cast<const VEXA::PELT::IModified*>(analysis.Get());
        modified && modified->IsModified())
        m_Link.m_pDoc->SaveAnalysis(analysis);

    CQuantviewApp* app = App();
    const CPELTPtr<ICarrowholdConnection> connection = CCarrowholdConnection::Create(
        CarrowholdAddress(BstrToUtf8(bstrURL)), app ? app->GetProductName() : std::string(),
        app ? app->GetProgramVersionString() : std::string());
    if (!connection)
        return ReportError(IDS_AUTO_INVALID_OBJECT, E_FAIL);
    const CPELTPtr<ICarrowholdResult> result = connection->SendSpectrum(analysis, spectrum);
    if (!result)
        return ReportError(IDS_AUTO_UNKNOWN_ERROR, E_FAIL);
    if (result->IsError()) {
        std::string message;
        result->GetErrorMessage(message);
        return platform::com::ReportError(Peakora::CLSID_Analysis, message,
                                          Peakora::IID_ISIAnalysis, E_FAIL);
    }
    // The stored row is in the spectrum's parameters now; the answer stays empty.
    *pbstrRespond = SysAllocStringUtf8("");
    return S_OK;
}

HRESULT CSIAnalysis::E_MascotSearch() {
    const CQuantviewDoc::AnalysisPtr analysis = GetAnalysis();
    if (!analysis)
        return ReportError(IDS_AUTO_OBJECT_DELETED, E_FAIL);
    return MolbenchSearch(analysis);
}

HRESULT CSIAnalysis::MolbenchSearch(const CQuantviewDoc::AnalysisPtr& analysis) {
    if (!CPELTPtr<IPKAnalysis>(analysis))
        return ReportError(IDS_AUTO_INVALID_ANALYSIS, E_FAIL);
    if (analysis->GetSize() == 0)
        return ReportError(IDS_AUTO_UNKNOWN_ERROR, E_FAIL);
    CPELTPtr<VEXA::PELT::ISpectrumCollection> results;
    analysis->GetResultSpectra(results);
    if (results && results->GetSize() > 1)
        return ReportError(IDS_AUTO_INVALID_ANALYSIS, E_FAIL);
    const CPELTPtr<VEXA::PELT::ISpectrum> spectrum =
        results && results->GetSize() == 1 ? results->GetItem(0) : nullptr;
    const auto table = spectrum ? spectrum->GetVarTab() : nullptr;
    if (!table)
        return ReportError(IDS_AUTO_UNKNOWN_ERROR, E_FAIL);
    std::string method;
    if (!table->GetMolbenchMethodName(method) || method.empty() || method == "none")
        return ReportError(IDS_AUTO_NO_MOLBENCH_METHOD, OLE_E_ADVF);
    const CPELTPtr<IMolbenchConnection> connection = CMolbenchConnection::Create();
    if (!connection)
        throw CPKException(static_cast<int32_t>(kNoMolbenchConnection), kSeverityError, "", "", "",
                           "", "");
    // A query the program did not take is a failed search, not a success.
    if (!connection->MascotSearch(analysis))
        return ReportError(IDS_AUTO_UNKNOWN_ERROR, E_FAIL);
    return S_OK;
}

} // namespace VEXA::PEAKORA
