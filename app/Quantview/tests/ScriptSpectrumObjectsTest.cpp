// What a spectrum object offers, driven by a Basic script that the macro engine runs on
// the application object inside the program (the application is the script's default
// object, the type library's enumerations its constants): processing with a range and
// its refusals as trappable run-time errors, the export text, the mass list's edits and
// background filter, the peak values, the acquisition parameters, and a recalibrator the
// script creates by its ProgID.
#include "app/Quantview/automation/AutoCalibration.h"
#include "app/Quantview/tests/AutomationFixture.h"
#include "interfaces/PeakoraApplication.h"
#include "interfaces/PeakoraCalibration.h"
#include "interfaces/PeakoraSpectrum.h"

#include "analysis/PELTSORV/SORVFactory.h"
#include "analysis/PELTSORV/YombaVarTab.h"
#include "analysis/objects/Peak.h"
#include "analysis/objects/SpectrumKinds.h"
#include "platform/basic/Engine.h"
#include "platform/crt/Format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace suite::automation;

// The procedures the test calls in turn, with the objects and files of each step.
constexpr const char* kScript = R"(
' Peak finding between 1000 and 2000: only peaks there, the result selected.
Function FindInRange(raw)
    Dim found, peak, inside
    Set found = raw.Process(pkFindPeaks, Array(1000, 2000))
    inside = found.MassList.Count > 0
    For Each peak In found.MassList
        If peak.MassToChargeValue < 1000 Or peak.MassToChargeValue > 2000 Then
            inside = False
        End If
    Next
    FindInRange = "inside " & inside & ", selected " & found.Selected
End Function

Function SmoothedParent(raw)
    Dim smoothed
    Set smoothed = raw.Process(pkSmooth, Array(1000, 2000))
    SmoothedParent = smoothed.ParentSpectrum.Name = raw.Name And Not smoothed.IsRawSpectrum
End Function

Sub Refusals(raw, file)
    Dim found
    On Error Resume Next
    Set found = raw.Process(pkFindPeaks, Array(2000, 1000))
    Debug.Print "reversed: " & Err.Number & " " & Err.Description
    Err.Clear
    Set found = raw.Process(pkFindPeaks, Array(1000, 1500, 2000))
    Debug.Print "three: " & Err.Number & " " & Err.Description
    Err.Clear
    Set found = raw.Process(pkFindPeaks, Array(1000, 2000, 50, 10))
    Debug.Print "intensities: " & Err.Number & " " & Err.Description
    Err.Clear
    Set found = raw.Process(3)
    Debug.Print "algorithm 3: " & Err.Number & " " & Err.Description
    Err.Clear
    raw.Export file, 17, 2
    Debug.Print "precisionX 17: " & Err.Number & " " & Err.Description
    Err.Clear
    raw.Export file, 2, -1
    Debug.Print "precisionY -1: " & Err.Number & " " & Err.Description
    Err.Clear
End Sub

Sub ExportPoints(spectrum, file)
    spectrum.Export file, 1, 0
End Sub

Function Flags(list)
    Dim peak, text
    For Each peak In list
        If peak.Background Then
            text = text & "T"
        Else
            text = text & "F"
        End If
    Next
    Flags = text
End Function

Sub MassListEdits(list, around, base, missing)
    Dim old(3), i, m
    Debug.Print "relative " & list.Item(1).RelativIntensity & " " & list.Item(2).RelativIntensity
    Debug.Print "no value " & IsEmpty(list.Item(1).ChiSquare) & " " & IsEmpty(list.Item(1).PeakWidth)
    list.FilterBackgroundPeaks around
    Debug.Print "first " & Flags(list)
    list.FilterBackgroundPeaks base
    Debug.Print "second " & Flags(list)
    On Error Resume Next
    list.FilterBackgroundPeaks missing
    Debug.Print "missing: " & Err.Number & " " & Err.Description
    Err.Clear
    On Error GoTo 0
    list.FilterBackgroundPeaks around
    list.RemoveBackgroundPeaks
    Debug.Print "kept " & list.Count & " " & Flags(list)
    For i = 1 To 3
        Set old(i) = list.Item(i)
    Next
    list.Remove 1
    Debug.Print "after Remove(1) " & list.Count
    On Error Resume Next
    For i = 1 To 3
        m = old(i).MassToChargeValue
        Debug.Print "old " & i & ": " & Err.Description
        Err.Clear
    Next
End Sub

Sub ParameterChecks(spectrum)
    Dim p, found
    Set p = spectrum.Parameters
    Debug.Print "sp " & p.Find("sp").Name & " " & p.Find("sp", "", 3).Value
    Debug.Print "types " & VarType(p.Find("SP").Value) & " " & VarType(p.Find("NoSHOTS").Value) & _
        " " & VarType(p.Find("CMT1").Value) & " " & VarType(p.Find("BASLSUB").Value)
    On Error Resume Next
    Set found = p.Find("SP", "", 4)
    Debug.Print "type 4: " & Err.Number & " " & Err.Description
    Err.Clear
    Set found = p.Find("")
    Debug.Print "empty: " & Err.Number & " " & Err.Description
    Err.Clear
End Sub

Function Recalibrate(spectrum, fragment)
    Dim recal, cal, x
    Set recal = CreateObject("Vexa.Peakora.ReCalibrator")
    On Error Resume Next
    x = recal.StdDeviationAfter
    Debug.Print "fresh: " & Err.Description
    Err.Clear
    Set cal = recal.CalculateCalibration(fragment)
    Debug.Print "fragment: " & Err.Description
    Err.Clear
    On Error GoTo 0
    Set cal = recal.CalculateCalibration(spectrum)
    Debug.Print "before " & (recal.StdDeviationBefore > 0)
    Set Recalibrate = cal
End Function

Function CloseAndRead(cal)
    Analyses.Close pkDoNotSaveChanges
    CloseAndRead = Analyses.Count & " " & cal.Calibrator
End Function
)";

// One line of a test's peak table: {500.0, 200.0} is a peak at mass 500 with intensity 200.
struct PeakRow {
    double mass, intensity;
};

// Opens three analyses and loads the script over them. The order of opening matters, because the
// script side finds them by place: 1 is the sample of the base fixture, 2 the analysis with the
// known lines, 3 the one whose peaks and points a test overwrites. Tests call one procedure at a
// time through Run and compare what it returns or prints.
class ScriptSpectrumObjectsTest : public SampleAnalysisObjects {
protected:
    void SetUp() override {
        SampleAnalysisObjects::SetUp();
        // A failed ASSERT in the base class leaves only the base's SetUp. Without this check the
        // code below would go on with an analysis that may not be there.
        if (HasFatalFailure())
            return;
        // The method of the sample calibrates against its true peptide masses.
        platform::fs::CreateDirectories(dir / "references");
        // Points the search for reference lists at a folder of this test, so that the name
        // "peptides" set further down leads to the file written here.
        CRegistryHelper::SetStringValue(CRegistryHelper::eLocalMachine,
                                        VEXA::QVSUPPORT::SUBKEY_PUBLICTOFLOCATION,
                                        VEXA::QVSUPPORT::ENTRY_REFERENCEMASSLISTLOCATION,
                                        platform::fs::ToSystem(dir / "references"));
        // These values must stay equal to those the fixture's sample is made with. Otherwise the
        // masses written to the list would belong to other peptides and the recalibration would
        // find no match.
        suite::test::PeptideSpectrumOptions options; // the fixture's sample
        options.points = 4000;
        options.peptides = 3;
        std::string list = "# true peptide masses\n";
        const auto peptides = suite::test::MakePeptideSpectrum(options).peaks;
        // Each line holds a name and a mass with six decimals, the names counting up from P01.
        for (size_t i = 0; i < peptides.size(); ++i)
            list += platform::crt::Format("P%02d %.6f\n", static_cast<int>(i + 1),
                                          peptides[i].monoisotopicMass);
        ASSERT_TRUE(platform::fs::WriteFile(dir / "references/peptides.ref", list));
        IPKMSMethodParams* ms = nullptr;
        ASSERT_TRUE(analysis->GetMethod()->GetParams()->QueryMethodParamsInterface(
            reinterpret_cast<void**>(&ms), IPKTOFMethodParams::eMS));
        auto& params = ms->GetMSRecalibrationParams();
        // The name is given without folder or ending; the file is references/peptides.ref.
        params.SetListName("peptides");
        params.SetCalibrationStrategy(static_cast<VEXA::PKMETHODPARAMS::_ECalibrationStategy>(1));
        params.SetPreCalibrationStrategy(
            static_cast<VEXA::PKMETHODPARAMS::_EPreCalibrationStrategy>(0));
        // Parts per million of the mass: 500 ppm allow a deviation of 0.5 at mass 1000.
        params.SetTolerancePPM(500.0);

        // Analysis 2: lines at known places, raw only.
        suite::test::PeptideSpectrumOptions lineOptions;
        lineOptions.points = 16000;
        lineOptions.width = 0.6;
        // Two lines, 1250 and 1750, lie inside the range 1000 to 2000 that the script asks for,
        // and 900 and 2600 lie outside. A peak search that ignored the range would therefore be
        // caught.
        lineOptions.placements = {
            {900.0, 1, 4000.0}, {1250.0, 1, 5000.0}, {1750.0, 1, 6000.0}, {2600.0, 1, 5000.0}};
        std::string error;
        ASSERT_TRUE(suite::tools::WriteSampleAnalysis(
            dir / "lines", suite::test::MakePeptideSpectrum(lineOptions), error))
            << error;
        lines = Open(platform::fs::ToSystem(dir / "lines/1/fid"));
        ASSERT_TRUE(lines);
        // Takes away the results of processing, so that the first spectrum is the raw one and the
        // script's own processing starts from there.
        lines->UndoAllProcessing();
        doc->UpdateDisplay(CQuantviewDoc::AnalysisPtr(lines));
        // Analysis 3: a sample whose peaks and points the test sets.
        edited = Open(MakeSample("b"));
        // Exactly two spectra are needed: the export test overwrites the first and the mass list
        // test the peaks of the second.
        ASSERT_TRUE(edited && edited->GetSize() == 2u);

        // The script makes its recalibrator with CreateObject and a ProgID, so the class must be
        // entered in the registry and its class object registered before a procedure asks for it.
        // TearDown revokes the class objects again.
        CAutomationModule::UpdateRegistry(true, CAutomationModule::ModulePath());
        CSIReCalibrator::RegisterClassObject();
        ASSERT_EQ(CAutomationModule::Instance().RegisterClassObjects(), S_OK);

        // Makes the application the script's default object, which is why CloseAndRead can write
        // Analyses without naming an object in front.
        engine.AddExtension("", application->GetDispatch());
        std::vector<std::pair<std::string, int32_t>> constants;
        // Hands over each value of each enumeration by its name. The script's pkFindPeaks,
        // pkSmooth and pkDoNotSaveChanges come from here.
        for (const auto& enumeration : Peakora::Enumerations())
            for (const auto& value : enumeration.values)
                constants.emplace_back(value.name, value.value);
        engine.AddConstants(constants);
        platform::basic::ScriptError syntax;
        // Only loads the procedures; each one runs when a test calls it by name. A mistake in the
        // script text stops the test here, with its line and wording.
        module = engine.LoadModule(kScript, &syntax);
        ASSERT_TRUE(module) << syntax.line << ": " << syntax.description << ": " << syntax.lineText;
    }
    // Undoes SetUp from the end: the module and the engine's hold on the application are let go,
    // and the class objects are revoked, before the base class takes down what they refer to.
    void TearDown() override {
        module = nullptr;
        engine.RemoveExtensions();
        CAutomationModule::Instance().RevokeClassObjects();
        SampleAnalysisObjects::TearDown();
    }
    // The analysis is looked up by its path after opening, and the opening itself is not checked
    // here. Callers must test the pointer they get, as SetUp does.
    CPELTPtr<IPKAnalysis> Open(const std::string& path) {
        doc->OpenAnalysis(path, CQuantviewDoc::EOpenRequester::Program);
        return CPELTPtr<IPKAnalysis>(doc->GetAnalysisByFileName(path));
    }
    // The spectrum object at a 1-based place of an analysis's Spectra, as the script sees it.
    ComPtr<IDispatch> SpectrumObject(int32_t analysisIndex, int32_t spectrumIndex) {
        // Walks from the application through Analyses and Spectra as a script would, so a test
        // receives the same kind of object. Both places count from 1, while GetItem of the model
        // counts from 0: SpectrumObject(3, 2) belongs to edited->GetItem(1).
        Call analyses = Get(application->GetDispatch(), DISPID_Application_Analyses);
        ComPtr<IDispatch> item = Item(analyses.value.pdispVal, analysisIndex);
        Call spectra = Get(item.Get(), DISPID_Analysis_Spectra);
        return spectra.value.vt == VT_DISPATCH ? Item(spectra.value.pdispVal, spectrumIndex)
                                               : nullptr;
    }
    // Runs a procedure; its value, and what it printed since the last run.
    Variant Run(const std::string& name, const std::vector<Variant>& args) {
        // Clearing first means that Printed holds the lines of this call only, so it must be read
        // before the next Run.
        engine.ClearDebugOutput();
        Variant result;
        // The call fails on an error that the script does not trap itself. The failure is reported
        // with its line, and the result is returned all the same, so the caller's checks still
        // run.
        const bool ran = engine.Call(module.Get(), name, args, &result);
        EXPECT_TRUE(ran) << name << ": " << engine.LastError().number << " "
                         << engine.LastError().description << " (line " << engine.LastError().line
                         << ")";
        return result;
    }
    const std::vector<std::string>& Printed() const { return engine.DebugOutput(); }
    // Replaces the whole peak list. The rows keep their order, and the tests count on it when they
    // read the flags from left to right. The spectrum must belong to the analysis "edited", since
    // that is the one whose display is updated at the end.
    void SetPeaks(const CPELTPtr<ISpectrum>& spectrum, std::initializer_list<PeakRow> rows) {
        const CPELTPtr<VEXA::PELT::IPeakList> list = spectrum->GetPeakList();
        list->RemoveAll();
        for (const PeakRow& row : rows) {
            CPELTPtr<VEXA::PELT::IPeak> peak =
                VEXA::PELT::CPeak::Create(VEXA::PELT::kStandardFinderDefault, nullptr);
            peak->SetMass(row.mass);
            peak->SetIntensity(row.intensity);
            list->Add(peak);
        }
        doc->UpdateDisplay(CQuantviewDoc::AnalysisPtr(edited));
    }
    // Writes a mass list with a single entry marked as background and returns its path in the form
    // the program expects. The tolerance is in ppm, so mass 1000 with 100 ppm covers 999.9 to
    // 1000.1.
    std::string WriteList(const std::string& name, double mass, double ppm) {
        EXPECT_TRUE(platform::fs::WriteFile(
            dir / name, "<peak_list><peak m_z=\"" + platform::crt::Format("%.6f", mass) +
                            "\" tolerance=\"" + platform::crt::Format("%.6f", ppm) +
                            "\" background=\"true\" calibrant=\"false\" lock=\"false\" "
                            "label=\"x\"/></peak_list>"));
        return platform::fs::ToSystem(dir / name);
    }

    // Declared before the module, so that the engine is destroyed after it, even if TearDown has
    // not already let the module go.
    platform::basic::Engine engine;
    ComPtr<IDispatch> module;
    CPELTPtr<IPKAnalysis> lines, edited;
};

// The script prints the error number, a blank and the description, so the 5 belongs to Err.Number.
// The place in the text counts the arguments from 1: for Process the range is the second, for
// Export the two precisions are the second and third.
const std::string kInvalid2 = "5 The 2th parameter is invalid.";
const std::string kInvalid3 = "5 The 3th parameter is invalid.";

TEST_F(ScriptSpectrumObjectsTest, ProcessWithARangeAndItsRefusalsAsRunTimeErrors) {
    ComPtr<IDispatch> raw = SpectrumObject(2, 1);
    ASSERT_TRUE(raw);
    EXPECT_EQ(Run("FindInRange", {Variant(raw.Get())}).ToUtf8(), "inside True, selected True");
    // Taken after the successful search and before the refusals, so the comparison below measures
    // the refused calls alone.
    const uint32_t before = lines->GetSize();
    Run("Refusals", {Variant(raw.Get()), Variant(platform::fs::ToSystem(dir / "refused.txt"))});
    // The script traps each error, prints it and clears it, so a call wrongly accepted would print
    // number 0 and not the error before it. A reversed range and one of three values are both
    // blamed on the second argument. Four values with 50 before 10 are reported as the fourth
    // parameter.
    EXPECT_EQ(Printed(), (std::vector<std::string>{
                             "reversed: " + kInvalid2,
                             "three: " + kInvalid2,
                             "intensities: 5 The 4th parameter is invalid.",
                             "algorithm 3: 5 This type is not supported.",
                             "precisionX 17: " + kInvalid2,
                             "precisionY -1: " + kInvalid3,
                         }));
    // A refusal must leave nothing behind: the analysis has no new spectrum, and the export has
    // not even created its file.
    EXPECT_EQ(lines->GetSize(), before) << "nothing processed";
    EXPECT_FALSE(platform::fs::Exists(dir / "refused.txt"));
    // In the script's line the first equals sign assigns and the second compares, so the function
    // returns one truth value: the parent has the raw spectrum's name and the result is not raw
    // itself.
    const Variant parent = Run("SmoothedParent", {Variant(raw.Get())});
    // The type is checked first, because boolVal has a meaning only in a variant that holds a
    // boolean.
    EXPECT_EQ(parent.vt, VT_BOOL);
    EXPECT_EQ(parent.boolVal, VARIANT_TRUE);
}

TEST_F(ScriptSpectrumObjectsTest, ExportWritesTheFixedPointText) {
    // The same spectrum that the script gets as SpectrumObject(3, 1). Its points are replaced
    // directly, and both vectors must keep the same length, as each x is written beside its y.
    const CPELTPtr<ISpectrum> spectrum = edited->GetItem(0);
    spectrum->GetData()->GetXData()->Vector() = {2.71, 1234.5678};
    spectrum->GetData()->GetYData()->Vector() = {7.6, -0.25};
    const std::string file = platform::fs::ToSystem(dir / "points.txt");
    Run("ExportPoints", {Variant(SpectrumObject(3, 1).Get()), Variant(file)});
    std::string bytes;
    ASSERT_TRUE(platform::fs::ReadFile(file, bytes));
    // With one decimal for x and none for y, 2.71 becomes 2.7 and 7.6 becomes 8, while 1234.5678
    // becomes 1234.6. The value -0.25 rounds to zero but keeps its sign. Each line ends with a
    // carriage return and a line feed.
    EXPECT_EQ(bytes, "2.7 8\r\n1234.6 -0\r\n");
}

TEST_F(ScriptSpectrumObjectsTest, MassListEditsBackgroundFilterAndPeakValues) {
    // The list at 1000 with 100 ppm reaches from 999.9 to 1000.1. The peaks at 999.8999 and
    // 1000.1001 lie just outside and those at 999.9001 and 1000.0999 just inside, so a wrong width
    // or centre changes the flags. The first peak is the strongest, which makes the relative
    // intensities 200/200 = 1 and 100/200 = 0.5.
    SetPeaks(edited->GetItem(1), {{500.0, 200.0},
                                  {999.8999, 100.0},
                                  {999.9001, 50.0},
                                  {1000.0, 10.0},
                                  {1000.0999, 20.0},
                                  {1000.1001, 30.0}});
    Call list = Get(SpectrumObject(3, 2).Get(), DISPID_Spectrum_MassList);
    ASSERT_EQ(list.value.vt, VT_DISPATCH) << list.error;
    const std::string missing = "no such list.mcl";
    Run("MassListEdits", {list.value, Variant(WriteList("around1000.mcl", 1000.0, 100.0)),
                          Variant(WriteList("base.mcl", 500.0, 10.0)), Variant(missing)});
    // The second filter marks only the peak at 500 and clears the three marks of the first, so a
    // filter replaces the flags and does not add to them. The first list is then applied again and
    // its three peaks are removed, leaving 500, 999.8999 and 1000.1001. Removing one more makes
    // all three objects fetched earlier invalid, also those of the two peaks that remain.
    EXPECT_EQ(Printed(), (std::vector<std::string>{
                             "relative 1 0.5",
                             "no value True True",
                             "first FFTTTF",
                             "second TFFFFF",
                             "missing: -2147467259 Invalid Mass Control file " + missing + ".",
                             "kept 3 FFF",
                             "after Remove(1) 2",
                             "old 1: The object was deleted.",
                             "old 2: The object was deleted.",
                             "old 3: The object was deleted.",
                         }));
}

TEST_F(ScriptSpectrumObjectsTest, ParametersFindIgnoresCaseAndTypesTheValues) {
    Run("ParameterChecks", {Variant(SpectrumObject(1, 1).Get())});
    // The name comes back as SP although "sp" was asked for, so case is ignored in the search but
    // kept in the result. VarType gives 5 for a double, 3 for a long, 8 for a string and 11 for a
    // boolean. Type 3 is accepted and type 4 refused as the third argument, and an empty name as
    // the first.
    EXPECT_EQ(Printed(), (std::vector<std::string>{
                             "sp SP 2300",
                             "types 5 3 8 11",
                             "type 4: " + kInvalid3,
                             "empty: 5 The 1th parameter is invalid.",
                         }));
}

TEST_F(ScriptSpectrumObjectsTest, ReCalibratorCreatedByItsProgIdCalibratesTheSample) {
    // A fragment spectrum of the raw spectrum's data.
    auto factory = VEXA::PELT::CVarTabFactory::Create(dir / "definition.xml");
    // Built by hand and given the data object of the first spectrum, so it differs from an
    // acceptable spectrum in its kind and not in its points. That makes the kind the reason for
    // the refusal.
    auto fragment = VEXA::PELT::CZOLTSpectrum::Create();
    fragment->SetVarTab(factory->CreateVarTab(VEXA::PELT::eZoltSpectrum));
    fragment->SetData(analysis->GetItem(0)->GetData());
    analysis->Add(fragment);
    doc->UpdateDisplay(CQuantviewDoc::AnalysisPtr(analysis));
    // The new spectrum must be the third, because the call below passes place 2 as the one to
    // calibrate and place 3 as the one to be refused.
    ASSERT_EQ(analysis->GetSize(), 3u);

    const Variant made = Run(
        "Recalibrate", {Variant(SpectrumObject(1, 2).Get()), Variant(SpectrumObject(1, 3).Get())});
    // Reading a deviation before a calibration fails, and so does a calibration of the fragment
    // spectrum. The script then stops trapping errors, so a failure of the real calibration would
    // be reported by Run and not pass unseen.
    EXPECT_EQ(Printed(), (std::vector<std::string>{
                             "fresh: The object was deleted.",
                             "fragment: Invalid Spectrum type for this operation.",
                             "before True",
                         }));
    ASSERT_EQ(made.vt, VT_DISPATCH);
    // Read while the analyses are still open, to have the text that the last step compares with.
    const Call text = Get(made.pdispVal, DISPID_Calibration_Calibrator);
    ASSERT_EQ(text.hr, S_OK) << text.error;
    const std::string xml = text.value.ToUtf8();
    EXPECT_NE(xml.find("<PKCalibrator"), std::string::npos) << xml;
    // The script closes all analyses without saving and reads the same object again. A count of 0
    // followed by unchanged text shows that the calibration does not depend on the analysis it
    // came from.
    EXPECT_EQ(Run("CloseAndRead", {made}).ToUtf8(), "0 " + xml) << "after the analyses closed";
}

} // namespace
