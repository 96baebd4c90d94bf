/*
 * Hands the analysis of the one selected spectrum to outside programs as files, or its points to a
 * loaded library in memory. Both exports take the same route: check the selection, save pending
 * changes, find the folder and build one path per root spectrum. Saving must come before the
 * hand-over, because the programs receive only paths. The test commands copy the points instead
 * and add the result to the analysis as a child spectrum. Their ten parameters are static, so
 * values set by the parameter command reach the other two.
 */
#include "app/Quantview/commands/ToolsCommands.h"

#include "app/Quantview/dialogs/MethodDialogs.h"
#include "app/Quantview/document/QuantviewDoc.h"
#include "app/Quantview/program/QuantviewApp.h"
#include "app/Quantview/tools/QuantviewTools.h"
#include "app/Quantview/views/AnalysisListBar.h"

#include "analysis/AnalysisCore/ColorManager.h"
#include "analysis/AnalysisCore/ColorObject.h"
#include "analysis/AnalysisCore/MolbenchConnection.h"
#include "analysis/objects/Data1D.h"
#include "analysis/objects/Data2D.h"
#include "app/support/PKException.h"
#include "app/support/RegistryIO.h"
#include "platform/com/Activation.h"
#include "platform/com/ComError.h"
#include "platform/com/Dispatch.h"
#include "platform/crt/Format.h"
#include "platform/fs/FileSystem.h"
#include "platform/resource/Resource.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBox.h"

#include <dlfcn.h>

#include <algorithm>
#include <vector>

namespace VEXA::PEAKORA::CDerivedDocCommands {

namespace ui = platform::ui;
namespace com = platform::com;
using VEXA::PELT::CData1D;
using VEXA::PELT::CPELTPtr;
using VEXA::PELT::IAnalysis;
using VEXA::PELT::IData1D;
using VEXA::PELT::IData2D;
using VEXA::PELT::IModified;
using VEXA::PELT::ISpectrum;
using VEXA::PELT::ISpectrumCollection;

namespace {

constexpr const char* kSourceFile = "ToolsCommands.cpp";
constexpr int32_t kNoAnalysis = PKMessageCode(0xC82000A7);
constexpr int32_t kNoMolbench = PKMessageCode(0xC8200045);
constexpr int32_t kInternalError = PKMessageCode(0xC8200004);
constexpr const char* kLibraryFile = "QVExTest.so";
constexpr const char* kLibraryMissing =
    "External Test Library 'QVExTest.dll' could not be found.\nThis module has to be in the "
    "Quantview application folder.";
constexpr const char* kFunctionMissing =
    "Function '%s' could not be found in the external Test Library 'QVExTest.dll'.";
constexpr const char* kChainworksMissing = "Chainworks not found";

// The test library's functions.
using TestFunction = int (*)(const double* x, const double* y, int count, double** outX,
                             double** outY, int* outCount, double* parameters);
using FreeFunction = void (*)(double* x, double* y);

// The one selected spectrum item when the selection is exactly one spectrum of one
// analysis.
bool OneSelectedSpectrum(CAnalysisListBar* tree, CDataDescriptor& key) {
    // The key is written only when the answer is true; on false the caller's key keeps its old
    // value.
    CDataDescriptorArray keys;
    bool severalAnalyses = false;
    if (!tree ||
        !tree->GetAllSelectedItems(keys, CAnalysisListBar::kSpectra, &severalAnalyses, false))
        return false;
    // Both conditions are needed: the flag rejects a selection across analyses, the count rejects
    // none or several spectra.
    if (severalAnalyses || keys.GetSize() != 1)
        return false;
    key = keys[0];
    return true;
}

bool OnlyOneSpectrumSelected(CAnalysisListBar* tree) {
    return tree && tree->IsOnlyOneSpectrumSelected(false);
}

// A tool command's run: the export on the analysis of the one selected spectrum, under the
// wait cursor; nothing without exactly one.
template <class Export>
ui::BOOL ExportTheSelectedAnalysis(CQuantviewDoc* doc, CAnalysisListBar* tree, Export exportTo) {
    // FALSE is kept for a missing document. An unsuitable selection answers TRUE: the command
    // counts as handled although nothing is exported.
    if (!doc)
        return ui::FALSE;
    CDataDescriptor key;
    if (!OneSelectedSpectrum(tree, key))
        return ui::TRUE;
    ui::CWaitCursor wait;
    // The lookup is not checked here; SaveWhenModified, the first step of both exports, throws for
    // a null analysis.
    exportTo(doc->GetAnalysis(key));
    return ui::TRUE;
}

// The analysis folder (system form); 0xC8200004 without metadata or folder.
std::string AnalysisFolder(const CPELTPtr<IAnalysis>& analysis) {
    std::string folder;
    // The checks run left to right, so the path is asked for only when there is metadata. An empty
    // folder is refused too, because the joined file paths would otherwise begin with a bare
    // backslash.
    if (!analysis->GetMetaData() || !analysis->GetMetaData()->GetPathName(folder) || folder.empty())
        throw CPKException(kInternalError, 3, "", "", "", "", "");
    return folder;
}

// Saves the analysis when it has changes, so that the outside program reads its current
// files. 0xC82000A7 for no analysis.
void SaveWhenModified(CQuantviewDoc& doc, const CPELTPtr<IAnalysis>& analysis) {
    // Both exports call this first, so the null check also covers their later uses of the
    // analysis.
    if (!analysis)
        throw CPKException(kNoAnalysis, 3, kSourceFile, "", "", "", __LINE__);
    // An analysis that does not offer IModified is not saved, as its changes cannot be asked for.
    if (const CPELTPtr<IModified> modified(analysis); modified && modified->IsModified())
        doc.SaveAnalysis(analysis);
}

// The file under "pdata\1" of each root spectrum that names its folder, in collection
// order.
std::vector<std::string> RootFiles(const CPELTPtr<IAnalysis>& analysis, const std::string& folder,
                                   const std::string& file) {
    // The result can be shorter than the root collection, since unnamed roots leave no
    // placeholder, and it is empty when there are no roots.
    std::vector<std::string> paths;
    CPELTPtr<ISpectrumCollection> roots;
    analysis->GetRootSpectra(roots);
    if (!roots)
        return paths;
    for (uint32_t i = 0; i < roots->GetSize(); ++i) {
        const CPELTPtr<ISpectrum> root = roots->GetItem(i);
        std::string name;
        if (!root || !root->GetMetaData() || !root->GetMetaData()->GetName(name) || name.empty())
            continue;
        // With folder "C:\data\s1", spectrum "0_A1" and file "1r" this gives
        // "C:\data\s1\0_A1\pdata\1\1r".
        paths.push_back(folder + "\\" + name + "\\" + _1R_SUBPATH + "\\" + file);
    }
    return paths;
}

// A call whose answer is not used; a failing one is thrown with the server's error.
void Call(com::IDispatch* server, com::DISPID member, std::initializer_list<com::Variant> args) {
    com::Variant answer;
    com::EXCEPINFO failure{};
    const com::HRESULT hr = com::DispCall(server, member, args, &answer, &failure);
    if (com::Failed(hr)) {
        // Both texts are copied before ClearExcepInfo releases the strings they come from.
        const std::string description = com::BstrToUtf8(failure.bstrDescription);
        const std::string source = com::BstrToUtf8(failure.bstrSource);
        // The server's own code is used only when the call reports an exception and that code is
        // set. DISP_E_EXCEPTION with scode E_FAIL gives E_FAIL; DISP_E_MEMBERNOTFOUND is passed on
        // as it is.
        const com::HRESULT code =
            hr == com::DISP_E_EXCEPTION && failure.scode != 0 ? failure.scode : hr;
        com::ClearExcepInfo(&failure);
        com::IssueError(code, description, source);
    }
}

// The loaded test library, released however the run ends.
struct Library {
    void* handle = nullptr;
    ~Library() {
        if (handle)
            dlclose(handle);
    }
};

} // namespace

// ---------------------------------------------------------------- Molbench

ui::BOOL CDocCommandToolsMolbench::ExecuteCommand() {
    return ExportTheSelectedAnalysis(
        GetDocument(), GetAnalysisListBar(),
        [this](CPELTPtr<IAnalysis> analysis) { ExportSpectrumToMolbench(analysis); });
}

// The cast gives null when the application object is of another type, which disables the item just
// as a missing installation does.
ui::BOOL CDocCommandToolsMolbench::UpdateGUI(ui::CCmdUI* pCmdUI) {
    const auto* app = dynamic_cast<CQuantviewApp*>(ui::AfxGetApp());
    pCmdUI->Enable(OnlyOneSpectrumSelected(GetAnalysisListBar()) && app &&
                   app->IsMolbenchInstalled());
    return ui::TRUE;
}

void CDocCommandToolsMolbench::ExportSpectrumToMolbench(CPELTPtr<IAnalysis> analysis) {
    // Saving precedes any contact with the program, which is told only where the files lie.
    SaveWhenModified(*GetDocument(), analysis);
    com::ComPtr<com::IDispatch> server;
    if (com::Failed(com::GetActiveObject(CLSID_Molgauge, server)) || !server) {
        // Clears whatever the failed lookup left before the pointer is filled again. Success with
        // a null pointer counts as failure in both attempts.
        server.Reset();
        if (com::Failed(com::CoCreateInstance(CLSID_Molgauge, com::CLSCTX_ALL, server)) || !server)
            throw CPKException(kNoMolbench, 3, "", "", "", "", "");
    }
    // Found before the first call, so an analysis without a folder throws before the program has
    // been told that a load begins.
    const std::string folder = AnalysisFolder(analysis);
    // The loads must stay between these two calls, one call per file. A failing call throws and
    // ends the sequence.
    Call(server.Get(), DISPID_Molgauge_BeforeLoad, {});
    for (const std::string& path : RootFiles(analysis, folder, _1R_FILENAME))
        Call(server.Get(), DISPID_Molgauge_Load1r, {com::Variant(path)});
    Call(server.Get(), DISPID_Molgauge_AfterLoad, {});
}

// ---------------------------------------------------------------- Chainworks

ui::BOOL CDocCommandToolsChainworks::ExecuteCommand() {
    return ExportTheSelectedAnalysis(
        GetDocument(), GetAnalysisListBar(),
        [this](CPELTPtr<IAnalysis> analysis) { ExportPeakListToChainworks(analysis); });
}

// Enabling depends on the selected analysis's result spectra, not on how many spectra are
// selected.
ui::BOOL CDocCommandToolsChainworks::UpdateGUI(ui::CCmdUI* pCmdUI) {
    CQuantviewDoc* doc = GetDocument();
    if (!doc)
        return ui::FALSE;
    bool enable = false;
    if (const CPELTPtr<IAnalysis> analysis = doc->GetSelectedAnalysis()) {
        CPELTPtr<ISpectrumCollection> results;
        analysis->GetResultSpectra(results);
        // Exactly one result spectrum is required; none or two leave the item disabled.
        if (results && results->GetSize() == 1) {
            const CPELTPtr<ISpectrum> result = results->GetItem(0);
            // The registered program path is read last, only once a filled peak list has been
            // found.
            enable = result && result->GetPeakList() && result->GetPeakList()->GetSize() > 0 &&
                     !CRegistryIO::GetChainworksAppPath().empty();
        }
    }
    pCmdUI->Enable(enable);
    return ui::TRUE;
}

void CDocCommandToolsChainworks::ExportPeakListToChainworks(CPELTPtr<IAnalysis> analysis) {
    SaveWhenModified(*GetDocument(), analysis);
    const std::string folder = AnalysisFolder(analysis);
    // The program is started as registered (a Linux program has no ".EXE" to add and a
    // case of its own); the path goes as the one argument, in the form a program here
    // opens.
    for (const std::string& path : RootFiles(analysis, folder, PEAKLIST_FILENAME)) {
        // If the conversion gives no native form, the path is passed on unchanged.
        const std::string peakList = platform::fs::ToNative(path).value_or(path);
        // A failed start does not end the loop, so two root spectra with no program to start bring
        // up two messages.
        if (!StartRegisteredProgram(CRegistryIO::GetChainworksAppPath(), {peakList}))
            ui::AfxMessageBox(kChainworksMissing, ui::MB_OK | ui::MB_ICONINFORMATION);
    }
}

// ---------------------------------------------------------------- test library

std::string CDocCommandTestBase::GetTestLibraryPath() {
    std::string folder = s_LibraryFolder;
    if (folder.empty()) {
        const std::string program = platform::resource::ModuleFileName(nullptr);
        // Cuts the program's name off: "/opt/qv/Quantview" gives "/opt/qv". Without a slash the
        // whole name stays and the path becomes relative, which ToolsTest does not load.
        folder = program.substr(0, program.find_last_of('/'));
    }
    return folder + "/" + kLibraryFile;
}

// Runs one library function on copies of the selected spectrum's points and builds a child
// spectrum from its output. Each early return comes before the child is added, so the analysis
// then stays as it was.
void CDocCommandTestBase::ToolsTest(const char* functionName) {
    CQuantviewDoc* doc = GetDocument();
    CDataDescriptor key;
    if (!doc || !OneSelectedSpectrum(GetAnalysisListBar(), key))
        return;
    ui::CWaitCursor wait;
    const CPELTPtr<IAnalysis> analysis = doc->GetAnalysis(key);
    const CPELTPtr<ISpectrum> spectrum = doc->GetSpectrum(key);
    if (!analysis || !spectrum)
        return;

    // A path with a folder: the loader searches nothing, so no other file of that name
    // is taken.
    const std::string path = GetTestLibraryPath();
    // Declared before the function pointers are fetched and destroyed when the method returns, so
    // the library stays loaded while its functions are in use.
    Library library;
    // The path holds at least the slash and the file name, so front() is valid. A relative path
    // leaves the handle null and ends in the same message as a missing file. RTLD_NOW makes
    // unresolved symbols fail here instead of during the call.
    if (path.front() == '/')
        library.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library.handle) {
        ui::AfxMessageBox(kLibraryMissing, ui::MB_OK);
        return;
    }
    // dlsym knows nothing of types: the exported function must match TestFunction exactly, as the
    // cast checks nothing.
    const auto function = reinterpret_cast<TestFunction>(dlsym(library.handle, functionName));
    if (!function) {
        ui::AfxMessageBox(platform::crt::Format(kFunctionMissing, functionName), ui::MB_OK);
        return;
    }
    const CPELTPtr<IData2D>& data = spectrum->GetData();
    if (!data || !data->GetXData() || !data->GetYData())
        return;

    const std::vector<double>& xValues = data->GetXData()->Vector();
    const std::vector<double>& yValues = data->GetYData()->Vector();
    std::vector<double> x(xValues);
    // The function gets a single count for both arrays, so y is fitted to the length of x. With 5
    // x and 3 y values the last two y are 0.0; with 5 x and 7 y values the last two y are dropped.
    std::vector<double> y(x.size(), 0.0);
    std::copy_n(yValues.begin(), std::min(yValues.size(), y.size()), y.begin());
    double* outX = nullptr;
    double* outY = nullptr;
    int outCount = 0;
    // Zero or a negative answer means no result and ends the run. The parameters are passed as a
    // writable pointer to the shared array, so a function that changes them changes them for later
    // runs too.
    if (function(x.data(), y.data(), static_cast<int>(x.size()), &outX, &outY, &outCount,
                 m_TestParameter.data()) <= 0)
        return;

    // A null output array or a count of zero or less becomes 0. Nothing is then copied, and the
    // child is added with empty data.
    const uint32_t count = outX && outY && outCount > 0 ? static_cast<uint32_t>(outCount) : 0;
    const CPELTPtr<IData1D> newX = CData1D::Create();
    const CPELTPtr<IData1D> newY = CData1D::Create();
    // The target arrays need their size first, because copy_n writes into existing elements and
    // does not grow them.
    newX->SetSize(count);
    newY->SetSize(count);
    std::copy_n(outX, count, newX->Begin());
    std::copy_n(outY, count, newY->Begin());
    // The release must follow the copies, since it gives the output arrays back to the library.
    // The function is optional: without it the call is skipped.
    if (const auto release =
            reinterpret_cast<FreeFunction>(dlsym(library.handle, "FreeOutVectors")))
        release(outX, outY);

    // Starting from a clone means that only the parent link, points, operations and colour have to
    // be set below.
    const CPELTPtr<ISpectrum> child(spectrum->Clone());
    child->SetParentSpectrum(spectrum);
    child->GetData()->SetXData(newX);
    child->GetData()->SetYData(newY);
    // Needs both new arrays in place, as the extremes taken over from the parent would not fit the
    // new points.
    child->GetData()->RecalculateMinMax();
    if (spectrum->GetMetaData() && child->GetMetaData()) {
        std::string operations;
        spectrum->GetMetaData()->GetOperations(operations);
        // Appends the function's name to the parent's list: "Smooth" becomes "Smooth,
        // fnQVExTestAny".
        child->GetMetaData()->SetOperations(operations + ", " + functionName);
    }
    if (const CPELTPtr<IColorObject> colour{child})
        colour->SetColorItem(CColorManager::Create()->GetLineColorItem());
    analysis->Add(child);
    doc->UpdateDisplay(analysis);
    // The key still names the spectrum the run started from, so the selection goes there and not
    // to the new child.
    doc->SelectData(0, key);
}

// TRUE says that the command was handled, not that a spectrum was added: a missing library or
// function also ends in TRUE.
ui::BOOL CDocCommandTestBase::RunTest(const char* functionName) {
    if (!GetDocument())
        return ui::FALSE;
    ToolsTest(functionName);
    return ui::TRUE;
}

ui::BOOL CDocCommandTestBase::UpdateTest(ui::CCmdUI* pCmdUI) {
    pCmdUI->Enable(OnlyOneSpectrumSelected(GetAnalysisListBar()));
    return ui::TRUE;
}

// The name is looked up in the library character for character, so it must be exported unmangled.
// It also appears in the child's operations.
ui::BOOL CDocCommandToolsTestAny::ExecuteCommand() {
    return RunTest("fnQVExTestAny");
}
ui::BOOL CDocCommandToolsTestAny::UpdateGUI(ui::CCmdUI* pCmdUI) {
    return UpdateTest(pCmdUI);
}

ui::BOOL CDocCommandToolsTestMakeSpec::ExecuteCommand() {
    return RunTest("fnQVExTestMakeProfileSpec");
}
ui::BOOL CDocCommandToolsTestMakeSpec::UpdateGUI(ui::CCmdUI* pCmdUI) {
    return UpdateTest(pCmdUI);
}

// The dialog works on a copy, so cancelling keeps the old values. OK replaces all ten at once for
// later test runs; no spectrum needs to be selected.
ui::BOOL CDocCommandToolsTestParam::ExecuteCommand() {
    if (!GetDocument())
        return ui::FALSE;
    CDlgTestParameter dialog(nullptr);
    dialog.m_dParameter = m_TestParameter;
    if (dialog.DoModal() == ui::IDOK)
        m_TestParameter = dialog.m_dParameter;
    return ui::TRUE;
}

} // namespace VEXA::PEAKORA::CDerivedDocCommands
