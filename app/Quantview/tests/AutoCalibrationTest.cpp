// The recalibrator and the calibration objects it returns, called through their dispatch
// interfaces inside the program as a script would, on the spectra of an open sample
// analysis: the calibration text and its life after the analysis closed, the standard
// deviations, and the refusals (fragment spectra, failed calibrations, stale spectra).
#include "app/Quantview/automation/AutoCalibration.h"
#include "app/Quantview/tests/AutomationCalls.h"
#include "app/Quantview/tests/AutomationFixture.h"
#include "app/Quantview/tests/FrameTestSupport.h"

#include "app/Quantview/automation/AutoApplication.h"
#include "app/Quantview/document/QuantviewDoc.h"
#include "app/Quantview/frame/MainFrm.h"
#include "app/Quantview/program/QuantviewStartup.h"
#include "interfaces/PeakoraAnalysis.h"
#include "interfaces/PeakoraApplication.h"
#include "interfaces/PeakoraSpectra.h"

#include "analysis/AnalysisCore/AnalysisFile.h"
#include "analysis/AnalysisCore/PKAnalysis.h"
#include "analysis/AnalysisCore/WriteAnalysis.h"
#include "analysis/PELTSORV/SORVFactory.h"
#include "analysis/PELTSORV/YombaVarTab.h"
#include "analysis/objects/SpectrumKinds.h"
#include "app/support/RegistryIO.h"
#include "foundation/KivWinGeneric/Registry.h"
#include "platform/com/Activation.h"
#include "platform/crt/Format.h"
#include "platform/fs/FileSystem.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBox.h"
#include "tests/support/PeptideSpectrum.h"
#include "tests/support/TempDir.h"
#include "tools/SampleAnalysis.h"
#include "tools/SampleDefinition.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

using namespace suite::automation;
using namespace VEXA::PEAKORA;
using namespace platform::com;
using namespace Peakora;
using VEXA::KIV::WINGENERIC::CRegistryHelper;
using VEXA::PELT::CPELTPtr;
using VEXA::PELT::ISpectrum;
namespace ui = platform::ui;

constexpr DISPID kBefore = DISPID_ReCalibrator_StdDeviationBefore,
                 kAfter = DISPID_ReCalibrator_StdDeviationAfter,
                 kCalculate = DISPID_ReCalibrator_CalculateCalibration,
                 kCalibrator = DISPID_Calibration_Calibrator;

// A refusal by the class reaches a dispatch caller as DISP_E_EXCEPTION, with the message and the
// method's own code in the exception information. All three are compared, so a wrong code under
// the right text fails too. The what text names the case in the failure output.
void ExpectRefused(const Call& call, const std::string& text, const char* what) {
    EXPECT_EQ(call.hr, DISP_E_EXCEPTION) << what;
    EXPECT_EQ(call.error, text) << what;
    EXPECT_EQ(call.scode, E_FAIL) << what;
}

// E_POINTER without error information of the class.
void ExpectPointer(const Call& call, const char* what) {
    // Both ways of carrying the code are accepted: wrapped as the scode of a dispatch exception,
    // or returned directly as the result of the call.
    if (call.hr == DISP_E_EXCEPTION)
        EXPECT_EQ(call.scode, E_POINTER) << what << ": " << call.error;
    else
        EXPECT_EQ(call.hr, E_POINTER) << what;
    // An error must not come together with an object that the caller would have to handle.
    EXPECT_NE(call.value.vt, VT_DISPATCH) << what;
}

// Runs each test on a sample analysis whose method is set to recalibrate against the sample's own
// masses. The recalibrator is new for each test, so its state comes only from the calculations
// that the test itself makes.
class AutoCalibrationTest : public SampleAnalysisObjects {
protected:
    void SetUp() override {
        // MakeSample writes peptides.ref into this directory, and the registry value makes it the
        // place for reference lists. Both steps come before the base set-up so that they are in
        // place for whatever it opens.
        platform::fs::CreateDirectories(dir / "references");
        CRegistryHelper::SetStringValue(CRegistryHelper::eLocalMachine,
                                        VEXA::QVSUPPORT::SUBKEY_PUBLICTOFLOCATION,
                                        VEXA::QVSUPPORT::ENTRY_REFERENCEMASSLISTLOCATION,
                                        platform::fs::ToSystem(dir / "references"));
        SampleAnalysisObjects::SetUp();
        // A fatal assertion in the base set-up leaves only that function. Without this test the
        // code below would go on and use an analysis that may not be there.
        if (HasFatalFailure())
            return;
        // The method calibrates against the sample's true peptide masses.
        IPKMSMethodParams* ms = nullptr;
        // The interface comes back through an untyped pointer, so the compiler cannot check that
        // the eMS selector and the type of ms belong together. Change one only with the other.
        ASSERT_TRUE(analysis->GetMethod()->GetParams()->QueryMethodParamsInterface(
            reinterpret_cast<void**>(&ms), IPKTOFMethodParams::eMS));
        auto& params = ms->GetMSRecalibrationParams();
        // The name has to match the file peptides.ref that MakeSample writes, without its
        // extension.
        params.SetListName("peptides");
        params.SetCalibrationStrategy(static_cast<VEXA::PKMETHODPARAMS::_ECalibrationStategy>(1));
        params.SetPreCalibrationStrategy(
            static_cast<VEXA::PKMETHODPARAMS::_EPreCalibrationStrategy>(0));
        // The tolerance is relative to the mass: 500 ppm at mass 1000 is 0.5, and at mass 2000 it
        // is 1.0.
        params.SetTolerancePPM(500.0);
        ASSERT_EQ(CSIReCalibrator::CreateInstance(recalibrator), S_OK);
    }
    void TearDown() override {
        // The recalibrator is let go first, while the objects of the base fixture still exist.
        recalibrator = nullptr;
        SampleAnalysisObjects::TearDown();
    }

    // The sample with the list of its true peptide masses among the reference lists.
    std::string MakeSample(const std::string& name) override {
        suite::test::PeptideSpectrumOptions options;
        options.points = 4000;
        options.peptides = 3;
        const auto sample = suite::test::MakePeptideSpectrum(options);
        std::string error;
        // The checks here are EXPECT and not ASSERT, because a fatal assertion can only stand in a
        // function that returns void.
        EXPECT_TRUE(suite::tools::WriteSampleAnalysis(dir / name, sample, error)) << error;
        std::string list = "# true peptide masses\n";
        // Each peak gives one line with a running name from P01 and its monoisotopic mass with six
        // decimals. A first peak of mass 1000.5 becomes "P01 1000.500000".
        for (size_t i = 0; i < sample.peaks.size(); ++i)
            list += platform::crt::Format("P%02d %.6f\n", static_cast<int>(i + 1),
                                          sample.peaks[i].monoisotopicMass);
        EXPECT_TRUE(platform::fs::WriteFile(dir / "references/peptides.ref", list));
        const std::string path = platform::fs::ToSystem(dir / (name + "/1/fid"));
        // The raw data is read as an analysis and goes through the analysis writer once before the
        // path is handed out.
        CWriteAnalysis::ToFile(CReadAnalysis::FromFile(path));
        return path;
    }
    // The position counts from 1, as for a script. A result that is not an object gives null, so
    // callers that go on to use the spectrum have to test it.
    ComPtr<IDispatch> Spectrum(int32_t i) {
        Call call = Get(all.Get(), DISPID_Collection_Item, {Variant(i)});
        EXPECT_EQ(call.hr, S_OK) << call.error;
        return call.value.vt == VT_DISPATCH ? ComPtr<IDispatch>(call.value.pdispVal) : nullptr;
    }
    // The sample's spectrum that carries the peak list (its processed one).
    ComPtr<IDispatch> PeakSpectrum() {
        // The first spectrum with a non-empty peak list is taken; a missing list and an empty one
        // both count as no peaks. The analysis counts from 0 and the automation collection from 1,
        // so index 0 is asked for as item 1.
        for (uint32_t i = 0; i < analysis->GetSize(); ++i) {
            const auto& peaks = analysis->GetItem(i)->GetPeakList();
            if (peaks && peaks->GetSize() > 0)
                return Spectrum(static_cast<int32_t>(i + 1));
        }
        ADD_FAILURE() << "the sample has no spectrum with peaks";
        return nullptr;
    }
    Call Calculate(IDispatch* spectrum) {
        return Method(recalibrator->GetDispatch(), kCalculate, {Variant(spectrum)});
    }
    // Returns an empty string when the property is not a string. A failed call is recorded as a
    // test failure but does not end the test.
    static std::string Text(IDispatch* calibration) {
        Call call = Get(calibration, kCalibrator);
        EXPECT_EQ(call.hr, S_OK) << call.error;
        return call.value.vt == VT_BSTR ? BstrToUtf8(call.value.bstrVal) : std::string();
    }
    // A fragment spectrum of the raw spectrum's data.
    void AddFragmentSpectrum() {
        // The variable table for the new spectrum is built from the definition.xml in the test
        // directory. The spectrum gets the data of the first one, so it differs in kind and not in
        // its points.
        auto factory = VEXA::PELT::CVarTabFactory::Create(dir / "definition.xml");
        auto table = factory->CreateVarTab(VEXA::PELT::eZoltSpectrum);
        auto spectrum = VEXA::PELT::CZOLTSpectrum::Create();
        spectrum->SetVarTab(table);
        spectrum->SetData(analysis->GetItem(0)->GetData());
        analysis->Add(spectrum);
        // The analysis was changed behind the document's back, so the display update is what
        // brings the automation collection into line before the test asks for the new item.
        doc->UpdateDisplay(CQuantviewDoc::AnalysisPtr(analysis));
    }

    // Keeps the outcome of the latest calculation between calls; the two deviation properties
    // answer from it.
    ComPtr<CSIReCalibrator> recalibrator;
};

// Compares the automation result with a calibrator run directly on the same spectrum, then checks
// that the calibration object depends neither on later calculations nor on the open analysis.
TEST_F(AutoCalibrationTest, TheCalibrationOfTheSampleSpectrumOutlivesItsAnalysis) {
    ComPtr<IDispatch> spectrum = PeakSpectrum();
    ASSERT_TRUE(spectrum);
    Call made = Calculate(spectrum.Get());
    ASSERT_EQ(made.hr, S_OK) << made.error;
    ASSERT_EQ(made.value.vt, VT_DISPATCH);
    ComPtr<IDispatch> calibration(made.value.pdispVal);
    ASSERT_TRUE(calibration);
    ComPtr<IDispatch> asCalibration;
    EXPECT_EQ(calibration->QueryInterface(IID_ISICalibration, asCalibration.PutVoid()), S_OK);

    // The text is the calibrator's XML: a calibrator read from it has the constants the
    // domain calibrator computes for the same spectrum.
    const std::string text = Text(calibration.Get());
    EXPECT_NE(text.find("<PKCalibrator"), std::string::npos) << text;
    // Both calibrators are created with the same two arguments, so a difference in the constants
    // can only come from the calculation or from the way through the text.
    CPELTPtr<IPKCalibrator> direct = IPKCalibrator::Create(50.0, 300.0);
    CPELTPtr<ISpectrum> data;
    // Picks the same spectrum as PeakSpectrum: the loop stops at the first one with a non-empty
    // peak list.
    for (uint32_t i = 0; i < analysis->GetSize() && !data; ++i)
        if (analysis->GetItem(i)->GetPeakList() && analysis->GetItem(i)->GetPeakList()->GetSize())
            data = analysis->GetItem(i);
    direct->Calibrate(analysis, data);
    CPELTPtr<IPKCalibrator> read = IPKCalibrator::Create(50.0, 300.0);
    read->SetCalibratorAsXML(text);
    double expected[3]{}, got[3]{};
    direct->GetMainCalibConstants(expected[0], expected[1], expected[2]);
    read->GetMainCalibConstants(got[0], got[1], got[2]);
    // EXPECT_DOUBLE_EQ allows only a difference of four units in the last place, so the XML has to
    // carry the constants with practically full double precision. Text rounded to six digits would
    // generally fail here.
    for (int i = 0; i < 3; ++i)
        EXPECT_DOUBLE_EQ(got[i], expected[i]) << "constant " << i;

    // The deviations of the calculation, both positive.
    Call before = Get(recalibrator->GetDispatch(), kBefore);
    Call after = Get(recalibrator->GetDispatch(), kAfter);
    ASSERT_EQ(before.hr, S_OK) << before.error;
    ASSERT_EQ(after.hr, S_OK) << after.error;
    double directBefore = 0, directAfter = 0;
    ASSERT_TRUE(direct->GetStandardDeviation(directBefore, directAfter));
    EXPECT_DOUBLE_EQ(before.value.dblVal, directBefore);
    EXPECT_DOUBLE_EQ(after.value.dblVal, directAfter);

    // A second calculation leaves the first object with its own calibrator.
    Call second = Calculate(spectrum.Get());
    ASSERT_EQ(second.hr, S_OK) << second.error;
    // The first object is still held at this point, so its address cannot have been reused for the
    // second one.
    EXPECT_FALSE(SameObject(second.value.pdispVal, calibration.Get()));
    EXPECT_EQ(Text(calibration.Get()), text);

    doc->CloseAnalysis(position, CQuantviewDoc::ANSWER_NO, false);
    // Makes sure the document has really dropped the analysis; otherwise reading the text again
    // would prove nothing about the object's life.
    ASSERT_FALSE(doc->GetAnalysis(position));
    EXPECT_EQ(Text(calibration.Get()), text) << "after the analysis closed";
    // The spectrum object of the closed analysis is owned by no open analysis.
    ExpectPointer(Calculate(spectrum.Get()), "closed analysis");
}

// The order of the steps matters: first no calculation, then a good one, then a refused spectrum
// that leaves its values alone, and last a failed calibration that takes them away.
TEST_F(AutoCalibrationTest, RefusalsKeepThePreviousCalibratorAndReturnNoObject) {
    // A fresh object has no calculation to answer for.
    for (DISPID id : {kBefore, kAfter})
        ExpectRefused(Get(recalibrator->GetDispatch(), id), "The object was deleted.", "fresh");
    IDispatch* out = nullptr;
    // These calls go to the method itself, because a dispatch caller has no way to pass a null
    // result pointer. Each call leaves out just one argument, so each null test is reached
    // separately.
    EXPECT_EQ(recalibrator->E_CalculateCalibration(nullptr, &out), E_POINTER);
    EXPECT_EQ(recalibrator->E_CalculateCalibration(all.Get(), nullptr), E_POINTER);
    // The collection is a valid dispatch object but no spectrum, which must be answered like a
    // missing one.
    ExpectPointer(Calculate(all.Get()), "not a spectrum object");

    ComPtr<IDispatch> spectrum = PeakSpectrum();
    ASSERT_EQ(Calculate(spectrum.Get()).hr, S_OK);
    const double before = Get(recalibrator->GetDispatch(), kBefore).value.dblVal;

    AddFragmentSpectrum();
    // The fragment spectrum was added last, so its 1-based position equals the size of the
    // analysis: with three spectra it is item 3.
    ComPtr<IDispatch> fragment = Spectrum(static_cast<int32_t>(analysis->GetSize()));
    ASSERT_TRUE(fragment);
    // Without this check a spectrum of the wrong kind in the set-up would make the refusal below
    // say nothing about fragment spectra.
    ASSERT_NE(Get(fragment.Get(), DISPID_Spectrum_SpectrumType).value.lVal, pkMSSpectrum);
    Call refused = Calculate(fragment.Get());
    ExpectRefused(refused, "Invalid Spectrum type for this operation.", "fragment");
    EXPECT_NE(refused.value.vt, VT_DISPATCH);
    // The spectrum type has to be tested before the stored calibrator is replaced; otherwise the
    // earlier deviation would be lost here.
    Call kept = Get(recalibrator->GetDispatch(), kBefore);
    ASSERT_EQ(kept.hr, S_OK) << "the previous calibrator stays: " << kept.error;
    EXPECT_DOUBLE_EQ(kept.value.dblVal, before);

    // A calibration that fails (a spectrum without peaks) is the calibrator's error, not
    // a calibration object, and it leaves no deviations.
    analysis->UndoAllProcessing();
    doc->UpdateDisplay(CQuantviewDoc::AnalysisPtr(analysis));
    ComPtr<IDispatch> bare = Spectrum(1);
    ASSERT_TRUE(bare);
    // Confirms the starting point of this step: the first spectrum has no peak list or an empty
    // one.
    ASSERT_FALSE(analysis->GetItem(0)->GetPeakList() &&
                 analysis->GetItem(0)->GetPeakList()->GetSize());
    Call failed = Calculate(bare.Get());
    EXPECT_EQ(failed.hr, DISP_E_EXCEPTION);
    EXPECT_FALSE(failed.error.empty());
    EXPECT_NE(failed.value.vt, VT_DISPATCH);
    // The text differs from that of a fresh object. Here a calibrator is present but has no
    // deviations, so a failed calculation, unlike a refused spectrum, does replace the previous
    // one.
    for (DISPID id : {kBefore, kAfter})
        ExpectRefused(Get(recalibrator->GetDispatch(), id), "Standard deviation not available.",
                      "after a failed calculation");
}

TEST_F(AutoCalibrationTest, TheClassObjectMakesANewRecalibratorEachTime) {
    // The class has to be registered before CoCreateInstance can find it by its identifier.
    CSIReCalibrator::RegisterClassObject();
    ASSERT_EQ(CAutomationModule::Instance().RegisterClassObjects(), S_OK);
    ComPtr<IDispatch> first, second;
    EXPECT_EQ(
        CoCreateInstance(CLSID_ReCalibrator, nullptr, CLSCTX_ALL, IID_IDispatch, first.PutVoid()),
        S_OK);
    EXPECT_EQ(
        CoCreateInstance(CLSID_ReCalibrator, nullptr, CLSCTX_ALL, IID_IDispatch, second.PutVoid()),
        S_OK);
    // Revoked before the fatal assertion below, so that a failed creation does not leave the
    // registration behind for later tests. The creations above use EXPECT for the same reason. The
    // objects already made go on working.
    CAutomationModule::Instance().RevokeClassObjects();
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(SameObject(first.Get(), second.Get()));
    ExpectRefused(Get(first.Get(), kAfter), "The object was deleted.", "created by class");
}

} // namespace
