#pragma once
// The running main frame with the sample analysis open and its automation objects as a
// client reaches them (application, the analysis object, its three spectra collections), for
// the tests of the spectrum, mass list and calibration objects; and the refusals they check.

#include "app/Quantview/automation/AutoApplication.h"
#include "app/Quantview/automation/AutoSpectra.h"
#include "app/Quantview/document/QuantviewDoc.h"
#include "app/Quantview/frame/MainFrm.h"
#include "app/Quantview/program/QuantviewStartup.h"
#include "app/Quantview/tests/AutomationCalls.h"
#include "app/Quantview/tests/FrameTestSupport.h"
#include "app/Quantview/tests/ScaleControls.h"
#include "interfaces/PeakoraAnalysis.h"

#include "analysis/AnalysisCore/AnalysisFile.h"
#include "analysis/AnalysisCore/PKAnalysis.h"
#include "analysis/AnalysisCore/WriteAnalysis.h"
#include "app/support/RegistryIO.h"
#include "foundation/KivWinGeneric/Registry.h"
#include "platform/com/Activation.h"
#include "platform/fs/FileSystem.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBox.h"
#include "tests/support/PendingQuit.h"
#include "tests/support/PeptideSpectrum.h"
#include "tests/support/TempDir.h"
#include "tools/SampleAnalysis.h"
#include "tools/SampleDefinition.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <functional>
#include <string>

namespace suite::automation {

using namespace VEXA::PEAKORA;
using namespace platform::com;
using namespace Peakora;
using VEXA::KIV::WINGENERIC::CRegistryHelper;
using VEXA::PELT::CPELTPtr;
using VEXA::PELT::ISpectrum;
namespace ui = platform::ui;

inline constexpr DISPID kItem = DISPID_Collection_Item, kCount = DISPID_Collection_Count;

inline void ExpectDeleted(const Call& call, const char* what) {
    EXPECT_EQ(call.hr, DISP_E_EXCEPTION) << what;
    EXPECT_EQ(call.error, "The object was deleted.") << what;
    EXPECT_EQ(call.scode, E_FAIL) << what;
}
inline void ExpectInvalidIndex(const Call& call, const char* what) {
    EXPECT_EQ(call.hr, DISP_E_EXCEPTION) << what;
    EXPECT_EQ(call.error, "Invalid index.") << what;
    EXPECT_EQ(call.scode, E_FAIL) << what;
}

// The running main frame (headless) and the application object, as every test of the
// automation objects starts: the sample's parameter definition registered, the scale
// controls' library registered, the document answering its save question with `answer`
// (no, unless a test says otherwise).
class RunningProgram : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(suite::frames::RegisterDefinition(dir.path(), ParameterDefinition()));
        ui::InitUi();
        ui::Headless::Enable(true);
        ui::Headless::Clear();
        ASSERT_TRUE(scales.Register());
        savedAsk = CQuantviewDoc::s_AskForSave;
        CQuantviewDoc::s_AskForSave = [this](const std::string&, bool) { return answer; };
        app.m_pszAppName = "Peakora";
        BeforeFrame();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(suite::frames::MakeTemplateFrame(app, docTemplate, doc, frame, 900, 700));
        if (MakesApplication()) {
            ASSERT_EQ(CSIApplication::CreateInstance(application), S_OK);
        }
    }
    void TearDown() override {
        application = nullptr;
        if (frame && ui::IsWindow(frame->m_hWnd)) {
            answer = CQuantviewDoc::ANSWER_NO;
            frame->SendMessage(ui::WM_CLOSE);
        }
        CQuantviewDoc::s_AskForSave = savedAsk;
        app.m_pMainWnd = nullptr;
        ui::Headless::Enable(false);
        scales.Release();
    }

    // The acquisition-parameter definition the sample is read with.
    virtual std::string ParameterDefinition() const {
        return suite::tools::SampleParameterDefinition();
    }
    // What a test puts in place before the frame is made (locations the frame reads when
    // it is made, class objects).
    virtual void BeforeFrame() {}
    // False: the test makes the application object its own way (or not at all).
    virtual bool MakesApplication() const { return true; }

    suite::test::TempDir dir;
    suite::test::ScopedEnv registry{"KORVANE_REGISTRY_DIR", dir / "registry"};
    suite::frames::ScaleControls scales;
    CPeakoraApp app;
    ui::CSingleDocTemplate* docTemplate = nullptr;
    CQuantviewDoc* doc = nullptr;
    CMainFrame* frame = nullptr;
    ComPtr<CSIApplication> application;
    int answer = CQuantviewDoc::ANSWER_NO;
    std::function<int(const std::string&, bool)> savedAsk;
};

// The running program with the sample analysis open.
class SampleAnalysisObjects : public RunningProgram {
protected:
    void SetUp() override {
        RunningProgram::SetUp();
        if (HasFatalFailure())
            return;
        fid = MakeSample("a");
        doc->OpenAnalysis(fid, CQuantviewDoc::EOpenRequester::Program);
        analysis = CPELTPtr<IPKAnalysis>(doc->GetAnalysisByFileName(fid));
        ASSERT_TRUE(analysis);
        position = doc->GetAnalysisPosition(CQuantviewDoc::AnalysisPtr(analysis));
        // The collections as a client reaches them: through the analysis object.
        Call analyses = Get(application->GetDispatch(), DISPID_Application_Analyses);
        ASSERT_EQ(analyses.value.vt, VT_DISPATCH);
        Call item = Get(analyses.value.pdispVal, kItem, {Variant(int32_t{1})});
        ASSERT_EQ(item.hr, S_OK) << item.error;
        analysisObject = item.value.pdispVal;
        for (auto [id, field] :
             {std::pair{DISPID_Analysis_Spectra, &all}, std::pair{DISPID_Analysis_RawSpectra, &raw},
              std::pair{DISPID_Analysis_ResultSpectra, &result}}) {
            Call made = Get(analysisObject.Get(), id);
            ASSERT_EQ(made.hr, S_OK) << made.error;
            ASSERT_EQ(made.value.vt, VT_DISPATCH);
            *field = made.value.pdispVal;
        }
    }
    void TearDown() override {
        all = raw = result = analysisObject = nullptr;
        RunningProgram::TearDown();
    }

    // The sample analysis in a folder of its own, written once by the program's writer;
    // the fid's path.
    virtual std::string MakeSample(const std::string& name) {
        suite::test::PeptideSpectrumOptions options;
        options.points = 4000;
        options.peptides = 3;
        std::string error;
        EXPECT_TRUE(suite::tools::WriteSampleAnalysis(
            dir / name, suite::test::MakePeptideSpectrum(options), error))
            << error;
        const std::string path = platform::fs::ToSystem(dir / (name + "/1/fid"));
        CWriteAnalysis::ToFile(CReadAnalysis::FromFile(path));
        EXPECT_TRUE(suite::tools::AddForeignAcquisitionRecords(dir / name, error)) << error;
        return path;
    }
    // Smooths a spectrum as the document's processing does: the result is appended and
    // the analysis redrawn, which runs the update pass.
    CPELTPtr<ISpectrum> Smooth(const CPELTPtr<ISpectrum>& spectrum) {
        CPELTPtr<ISpectrum> smoothed = analysis->SmoothSpectrum(spectrum);
        doc->UpdateDisplay(CQuantviewDoc::AnalysisPtr(analysis));
        return smoothed;
    }
    // Back to the raw spectra alone (the sample comes processed).
    void UndoAll() {
        analysis->UndoAllProcessing();
        doc->UpdateDisplay(CQuantviewDoc::AnalysisPtr(analysis));
        ASSERT_EQ(analysis->GetSize(), 1u);
    }
    ComPtr<IDispatch> Item(IDispatch* c, int32_t i) {
        Call call = Get(c, kItem, {Variant(i)});
        EXPECT_EQ(call.hr, S_OK) << call.error;
        return call.value.vt == VT_DISPATCH ? ComPtr<IDispatch>(call.value.pdispVal) : nullptr;
    }
    int32_t Count(IDispatch* c) { return Get(c, kCount).value.lVal; }
    bool Flag(IDispatch* spectrum, DISPID id) {
        Call call = Get(spectrum, id);
        EXPECT_EQ(call.hr, S_OK) << call.error;
        return call.value.vt == VT_BOOL && call.value.boolVal == VARIANT_TRUE;
    }
    CDataDescriptor KeyOf(const CPELTPtr<ISpectrum>& spectrum) {
        return CDataDescriptor(position, doc->GetSpectrumPosition(spectrum));
    }

    std::string fid;
    CPELTPtr<IPKAnalysis> analysis;
    uint32_t position = 0;
    ComPtr<IDispatch> analysisObject, all, raw, result;
};

} // namespace suite::automation
