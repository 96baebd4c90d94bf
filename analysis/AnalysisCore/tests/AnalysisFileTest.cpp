// Opening and saving: the sample analysis opened, processed by its method's steps,
// saved with its method file and opened again; where method files are looked for; the
// saves that must not leave an analysis pointing at files that were not written.
#include "analysis/AnalysisCore/tests/SampleFixture.h"

#include "analysis/AnalysisCore/DomainSpectra.h"
#include "analysis/QVMethodParams/ProcessingMethod/MethodFile.h"
#include "analysis/QVMethodParams/ProcessingMethod/ProcessingMethod.h"
#include "analysis/objects/CalibrationObjects.h"
#include "analysis/objects/Peak.h"
#include "platform/crt/Format.h"
#include "platform/fs/FileSystem.h"
#include "tests/support/PathKinds.h"
#include "toolbox/calibration/CalibrationConstants.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <memory>

using namespace domain::test;
using namespace VEXA::PELT;
namespace fs = platform::fs;
namespace QUOR = VEXA::QUOR;

namespace {

bool Modified(const CPELTPtr<IPKAnalysis>& a) {
    return CPELTPtr<IModified>(a)->IsModified();
}

std::vector<double> Masses(const CPELTPtr<IPeakList>& list) {
    std::vector<double> out;
    for (uint32_t i = 0; i < list->GetSize(); ++i) {
        double m = 0.0;
        EXPECT_TRUE(list->GetItem(i)->GetMass(m));
        out.push_back(m);
    }
    return out;
}

// A calibration whose main TOF coefficient is moved by the relative amount.
CPELTPtr<ICalibration> Shifted(const CPELTPtr<ICalibration>& calibration, double relative) {
    QUOR::CCalibrator calibrator = calibration->GetCalibrator();
    std::unique_ptr<QUOR::CCalibrationConstants> constants(calibrator.GetCalibConstants());
    auto* tof = dynamic_cast<QUOR::CTOFCalibrationConstants*>(constants.get());
    EXPECT_TRUE(tof);
    if (tof)
        tof->c1 *= 1.0 + relative;
    calibrator.SetCalibConstants(*constants);
    return CCalibration::Create(calibrator);
}

class AnalysisFileTest : public SampleFixture {};

} // namespace

TEST_F(AnalysisFileTest, OnlyTheRawDataFileOpensAnAnalysis) {
    const std::string fid = MakeSample("sample");
    const std::string folder = fid.substr(0, fid.size() - 3);
    EXPECT_FALSE(Open(folder + "pdata\\1\\1r"));
    EXPECT_FALSE(Open(folder + "acqu"));
    CPELTPtr<IPKAnalysis> analysis = Open(folder + "FID");
    ASSERT_TRUE(analysis);
    EXPECT_TRUE(analysis->IsEnabled());
    // The raw spectrum and its processed child; the newest result is what shows.
    ASSERT_EQ(analysis->GetSize(), 2u);
    EXPECT_EQ(analysis->GetTypeOfSpectra(), eMSSpectrum);
    EXPECT_TRUE(analysis->GetItem(1)->IsEnabled());
    // Without any method file it runs with the defaults of its kind and counts as
    // changed, so that saving writes its method file.
    EXPECT_EQ(analysis->GetMethod()->GetMethodType(), eMethodTypeMS);
    EXPECT_TRUE(Modified(analysis));
}

TEST_F(AnalysisFileTest, ProcessedSampleSavesAndReopensEqual) {
    // Sampled as finely as the instrument does, so that isotope lines are resolved.
    const std::string fid = MakeSample("sample", 100000, 12);
    CPELTPtr<IPKAnalysis> analysis = Open(fid);
    ASSERT_TRUE(analysis);
    // The default MS method's steps: smoothing, baseline subtraction, peak finding with
    // the isotope-pattern annotation, then a calibration.
    auto params = analysis->GetMethod()->GetParams();
    params->GetMassListFindParams().m_iPeakFinderAlgorithm = VEXA::PKMETHODPARAMS::ePeakFinderQuil;
    const CPELTPtr<ISpectrum> raw = analysis->GetItem(0);
    CPELTPtr<ISpectrum> work = analysis->SmoothSpectrum(raw);
    ASSERT_TRUE(work);
    work = analysis->SubtractBaselineFromSpectrum(work);
    work = analysis->MassListFind(work, 0.0, 0.0, 0.0, 0.0);
    ASSERT_TRUE(work && work->GetPeakList());
    // Monoisotopic peaks with their charge: most true patterns are reported at their
    // monoisotopic m/z, each with charge 1, and nothing else is.
    const CPELTPtr<IPeakList>& peaks = work->GetPeakList();
    const std::vector<double> found = Masses(peaks);
    size_t matched = 0;
    for (uint32_t i = 0; i < peaks->GetSize(); ++i) {
        const auto* quil = dynamic_cast<const CQuilPeak*>(peaks->GetItem(i).Get());
        ASSERT_TRUE(quil) << i;
        EXPECT_EQ(quil->GetRow().m_nCharge, 1) << found[i];
        const bool near =
            std::any_of(sample.peaks.begin(), sample.peaks.end(), [&](const auto& truth) {
                return std::fabs(found[i] - truth.monoisotopicMass) < 2e-5 * truth.monoisotopicMass;
            });
        matched += near;
    }
    EXPECT_GE(matched, sample.peaks.size() * 2 / 3);
    EXPECT_GE(matched + 2, found.size());
    analysis->Calibrate(Shifted(analysis->GetCalibration(), 2e-5));
    const std::string calibration =
        CPELTPtr<ICalibrationObject>(work)->GetCalibration()->GetCalibratorAsString();
    const std::vector<double> masses = Masses(work->GetPeakList());
    ASSERT_EQ(masses.size(), found.size());
    EXPECT_NE(masses.front(), found.front());
    const std::vector<double> intensities = work->GetData()->GetYData()->Vector();

    {
        // Every file of the save, the peak list too, is written once (into its
        // replacement, which is then renamed over it).
        suite::test::FileWrites writes(
            {dir / "sample", dir / "sample/1", dir / "sample/1/pdata/1"});
        CWriteAnalysis::ToFile(CPELTPtr<IAnalysis>(analysis));
        EXPECT_EQ(1, writes.Count("peaklist.xml" + std::string(fs::kReplacementSuffix)));
        EXPECT_EQ(1, writes.Count("peaklist.xml"));
        for (const auto& [name, count] : writes.All())
            EXPECT_EQ(1, count) << name;
    }
    EXPECT_FALSE(Modified(analysis));
    const std::string methodFile = dir / "sample/1/Analysis.PKmethod";
    EXPECT_TRUE(fs::IsFile(methodFile));
    EXPECT_EQ(analysis->GetMethod()->GetFilePath(), Win(methodFile));

    CPELTPtr<IPKAnalysis> again = Open(fid);
    ASSERT_TRUE(again);
    EXPECT_FALSE(Modified(again)); // its own method file
    EXPECT_EQ(again->GetMethod()->GetMethodType(), eMethodTypeMS);
    EXPECT_TRUE(again->GetMethod()->GetParams()->IsEqual(params));
    ASSERT_EQ(again->GetSize(), 2u);
    const CPELTPtr<ISpectrum> processed = again->GetItem(1);
    EXPECT_EQ(processed->GetParentSpectrum(), again->GetItem(0));
    const std::vector<double>& read = processed->GetData()->GetYData()->Vector();
    ASSERT_EQ(read.size(), intensities.size());
    double largest = 0.0;
    for (double v : intensities)
        largest = std::max(largest, std::fabs(v));
    for (size_t i = 0; i < read.size(); ++i)
        ASSERT_NEAR(read[i], intensities[i], largest * 4e-9) << i;
    EXPECT_EQ(CPELTPtr<ICalibrationObject>(processed)->GetCalibration()->GetCalibratorAsString(),
              calibration);
    const std::vector<double> reread = Masses(processed->GetPeakList());
    ASSERT_EQ(reread.size(), masses.size());
    for (size_t i = 0; i < masses.size(); ++i)
        EXPECT_NEAR(reread[i], masses[i], 1e-9 * masses[i]) << i;
}

TEST_F(AnalysisFileTest, TheMethodFileLiesBesideTheFirstRootSpectrumOrInTheAnalysisFolder) {
    // With several root spectra the file goes beside the first, where the reader looks
    // first (not beside the last); fragment segments keep it in the analysis folder.
    for (_ESpectrumType type : {eMSSpectrum, eZoltSegmentSpectrum}) {
        CPELTPtr<IPKAnalysis> analysis = CPKAnalysis::Create();
        analysis->SetMetaData(CAnalysisMetaData::Create());
        analysis->GetMetaData()->SetPathName("C:\\data\\run");
        for (const char* name : {"1", "2", "3"}) {
            CPELTPtr<ISpectrum> s =
                type == eMSSpectrum ? CPKMSSpectrum::Create() : CPKZOLTSegmentSpectrum::Create();
            s->GetMetaData()->SetName(name);
            analysis->Add(s);
        }
        EXPECT_EQ(CWriteAnalysis::GetMethodFileName(CPELTPtr<IAnalysis>(analysis)),
                  type == eMSSpectrum ? "C:\\data\\run\\1\\Analysis.PKmethod"
                                      : "C:\\data\\run\\Analysis.PKmethod");
        analysis->GetItem(0)->SetMetaData(nullptr);
        EXPECT_EQ(
            PKCodeOf([&] { CWriteAnalysis::GetMethodFileName(CPELTPtr<IAnalysis>(analysis)); }),
            type == eMSSpectrum ? 0xC8200004u : 0u);
    }
}

TEST_F(AnalysisFileTest, MethodsComeFromTheParameterOrTheDefaultElseTheDefaults) {
    const std::string fid = MakeSample("sample");
    ASSERT_TRUE(fs::CreateDirectories(dir / "methods"));
    auto writeMethod = [&](const std::string& file, int algorithm) {
        CPELTPtr<IMethod> method = CProcessingMethod::Create(eMethodTypeMS);
        method->GetParams()->GetMassListFindParams().m_iPeakFinderAlgorithm = algorithm;
        method->SetFilePath(Win(dir / ("methods/" + file)));
        CWriteMethod::ToFileAsXML(method);
    };
    writeMethod("standard.PKMSMethod", VEXA::PKMETHODPARAMS::ePeakFinderCentroid);
    writeMethod("mine.PKMSMethod", VEXA::PKMETHODPARAMS::ePeakFinderSum);
    SetDefaultMSMethod(dir / "methods", "standard.PKMSMethod");

    CPELTPtr<IPKAnalysis> byDefault = Open(fid);
    ASSERT_TRUE(byDefault);
    EXPECT_EQ(byDefault->GetMethod()->GetName(), "standard");
    EXPECT_EQ(byDefault->GetMethod()->GetParams()->GetMassListFindParams().m_iPeakFinderAlgorithm,
              VEXA::PKMETHODPARAMS::ePeakFinderCentroid);
    EXPECT_TRUE(Modified(byDefault));

    // A bare method name in the acquisition parameters wins over the default.
    std::string acqus;
    ASSERT_TRUE(fs::ReadTextFile(dir / "sample/1/acqus", acqus));
    acqus.insert(acqus.find("##END="), "##$PKMeth= <mine>\n");
    ASSERT_TRUE(fs::WriteTextFile(dir / "sample/1/acqus", acqus));
    CPELTPtr<IPKAnalysis> named = Open(fid);
    ASSERT_TRUE(named);
    EXPECT_EQ(named->GetMethod()->GetName(), "mine");
    EXPECT_EQ(named->GetMethod()->GetParams()->GetMassListFindParams().m_iPeakFinderAlgorithm,
              VEXA::PKMETHODPARAMS::ePeakFinderSum);

    // The folder's own method file wins over both, and leaves the analysis unmodified.
    CPELTPtr<IMethod> own = CProcessingMethod::Create(eMethodTypeMS);
    own->GetParams()->GetMassListFindParams().m_iPeakFinderAlgorithm =
        VEXA::PKMETHODPARAMS::ePeakFinderQuil;
    own->SetFilePath(Win(dir / "sample/1/Analysis.PKmethod"));
    CWriteMethod::ToFileAsXML(own);
    CPELTPtr<IPKAnalysis> ofItsOwn = Open(fid);
    ASSERT_TRUE(ofItsOwn);
    EXPECT_EQ(ofItsOwn->GetMethod()->GetParams()->GetMassListFindParams().m_iPeakFinderAlgorithm,
              VEXA::PKMETHODPARAMS::ePeakFinderQuil);
    EXPECT_FALSE(Modified(ofItsOwn));
}

TEST_F(AnalysisFileTest, AParameterMethodThatIsNoRegularFileGivesTheDefaultMethodAtOnce) {
    const std::string fid = MakeSample("sample");
    ASSERT_TRUE(fs::CreateDirectories(dir / "methods"));
    CPELTPtr<IMethod> standard = CProcessingMethod::Create(eMethodTypeMS);
    standard->GetParams()->GetMassListFindParams().m_iPeakFinderAlgorithm =
        VEXA::PKMETHODPARAMS::ePeakFinderCentroid;
    standard->SetFilePath(Win(dir / "methods/standard.PKMSMethod"));
    CWriteMethod::ToFileAsXML(standard);
    SetDefaultMSMethod(dir / "methods", "standard.PKMSMethod");
    std::string method, acqus;
    ASSERT_TRUE(fs::ReadFile(dir / "methods/standard.PKMSMethod", method));
    ASSERT_TRUE(fs::ReadTextFile(dir / "sample/1/acqus", acqus));
    ASSERT_TRUE(fs::CreateDirectories(dir / "kinds"));
    for (const suite::test::PathKind& kind :
         suite::test::MakePathKinds(dir / "kinds", method, (uint64_t{16} << 20) + 1)) {
        SCOPED_TRACE(kind.name);
        std::string named = acqus;
        named.insert(named.find("##END="), "##$PKMeth= <" + Win(kind.path) + ">\n");
        ASSERT_TRUE(fs::WriteTextFile(dir / "sample/1/acqus", named));
        const suite::test::BoundedRun run = suite::test::RunBounded([&] {
            std::vector<CPKException> problems;
            CPELTPtr<IPKAnalysis> analysis = Open(fid, &problems);
            if (!analysis)
                return std::string("not opened");
            std::string answer = analysis->GetMethod()->GetName();
            for (const CPKException& p : problems)
                answer += platform::crt::Format(
                    " problem %08X %s", static_cast<uint32_t>(p.GetMessageId()), p.GetMessage1());
            return answer;
        });
        ASSERT_TRUE(run.ended) << "the open did not end";
        EXPECT_LT(run.seconds, 1.0);
        EXPECT_LT(run.peakGrowthBytes, 64u << 20);
        const std::string leaf = kind.path.substr(kind.path.rfind('/') + 1);
        if (kind.readable)
            EXPECT_EQ(run.answer, leaf); // the method is named after its file
        else if (kind.name.find("over the limit") != std::string::npos ||
                 kind.name.find("folder") != std::string::npos)
            // A folder or a file too large for a method is a method that does not read:
            // the user learns which, and the default stands in.
            EXPECT_EQ(run.answer, "standard problem C8200046 " + Win(kind.path));
        else
            EXPECT_EQ(run.answer, "standard");
    }
}

TEST_F(AnalysisFileTest, AnOwnMethodFileThatCannotBeReadIsReportedAndReplacesNothing) {
    const std::string fid = MakeSample("sample");
    for (const char* text : {"not a method file", "<?xml version=\"1.0\"?><other/>"}) {
        const std::string file = dir / "sample/1/Analysis.PKmethod";
        ASSERT_TRUE(fs::WriteFile(file, text));
        std::vector<CPKException> problems;
        CPELTPtr<IPKAnalysis> analysis = Open(fid, &problems);
        ASSERT_TRUE(analysis) << text;
        ASSERT_EQ(problems.size(), 1u) << text;
        EXPECT_EQ(static_cast<uint32_t>(problems[0].GetMessageId()), 0xC8200046u);
        EXPECT_EQ(problems[0].GetMessage1(), Win(file));
        // The defaults stand in, and nothing counts as changed: a save on the
        // analysis's own account would overwrite the file the user still has.
        EXPECT_EQ(
            analysis->GetMethod()->GetParams()->GetMassListFindParams().m_iPeakFinderAlgorithm,
            VEXA::PKMETHODPARAMS::ePeakFinderApex);
        EXPECT_FALSE(Modified(analysis)) << text;
        std::string still;
        ASSERT_TRUE(fs::ReadFile(file, still));
        EXPECT_EQ(still, text);
    }
}

TEST_F(AnalysisFileTest, SavesThatCannotWriteChangeNoPath) {
    EXPECT_EQ(PKCodeOf([] { CWriteAnalysis::ToFile(nullptr); }), 0xC82000A7u);
    CPELTPtr<IPKAnalysis> unnamed = CPKAnalysis::Create();
    unnamed->SetMetaData(CAnalysisMetaData::Create());
    unnamed->GetMetaData()->SetPathName("");
    EXPECT_EQ(PKCodeOf([&] { CWriteAnalysis::ToFile(CPELTPtr<IAnalysis>(unnamed)); }), 0xC8200004u);

    const std::string fid = MakeSample("sample");
    CPELTPtr<IPKAnalysis> analysis = Open(fid);
    ASSERT_TRUE(analysis);
    std::string path;
    analysis->GetMetaData()->GetPathName(path);
    // A folder below a plain file cannot be made, whoever runs the test.
    ASSERT_TRUE(fs::WriteFile(dir / "blocker", "x"));
    bool failed = false;
    try {
        CWriteAnalysis::SaveAs(CPELTPtr<IAnalysis>(analysis), Win(dir / "blocker/copy"));
    } catch (CPELTException* e) {
        failed = true;
        e->Delete();
    }
    EXPECT_TRUE(failed);
    std::string after;
    analysis->GetMetaData()->GetPathName(after);
    EXPECT_EQ(after, path);
    EXPECT_TRUE(Modified(analysis));

    CWriteAnalysis::SaveAs(CPELTPtr<IAnalysis>(analysis), Win(dir / "copy"));
    analysis->GetMetaData()->GetPathName(after);
    EXPECT_EQ(after, Win(dir / "copy"));
    EXPECT_TRUE(fs::IsFile(dir / "copy/1/fid"));
    EXPECT_TRUE(fs::IsFile(dir / "copy/1/Analysis.PKmethod"));
    EXPECT_TRUE(Open(Win(dir / "copy/1/fid")));
}

TEST_F(AnalysisFileTest, ASaveThatCannotMakeItsFolderNamesTheFolderNotTheProcessingNumber) {
    const std::string fid = MakeSample("sample");
    CPELTPtr<IPKAnalysis> analysis = Open(fid);
    ASSERT_TRUE(analysis);
    ASSERT_TRUE(analysis->SmoothSpectrum(analysis->GetItem(0)));
    // A folder below a plain file cannot be made, whoever runs the test.
    ASSERT_TRUE(fs::RemoveTree(dir / "sample/1/pdata"));
    ASSERT_TRUE(fs::WriteFile(dir / "sample/1/pdata", "x"));
    std::array<std::string, 5> inserts;
    try {
        CWriteAnalysis::ToFile(CPELTPtr<IAnalysis>(analysis));
    } catch (CPELTException* e) {
        inserts = e->GetInserts();
        e->Delete();
    }
    EXPECT_EQ(inserts[0], "the folder could not be created or written");
    EXPECT_EQ(inserts[1].rfind(Win(dir / "sample/1/pdata"), 0), 0u) << inserts[1];
}

TEST_F(AnalysisFileTest, ADamagedProcessedPartOpensTheRawSpectrumAndIsReported) {
    struct Case {
        const char* file; // below the experiment folder
        const char* bytes;
    } cases[] = {
        {"pdata/1/1r", "\x01\x02\x03\x04"},             // four points short of a whole spectrum
        {"pdata/1/peaklist.xml", "<pklist><pk><mass>"}, // cut off
    };
    for (const Case& c : cases) {
        const std::string fid = MakeSample("sample");
        const std::vector<double> raw = Open(fid)->GetItem(0)->GetData()->GetYData()->Vector();
        ASSERT_TRUE(fs::WriteFile(dir / ("sample/1/" + std::string(c.file)), c.bytes));
        std::vector<CPKException> problems;
        CPELTPtr<IPKAnalysis> analysis = Open(fid, &problems);
        ASSERT_TRUE(analysis) << c.file;
        ASSERT_EQ(analysis->GetSize(), 1u) << c.file;
        EXPECT_EQ(analysis->GetItem(0)->GetData()->GetYData()->Vector(), raw) << c.file;
        ASSERT_EQ(problems.size(), 1u) << c.file;
        EXPECT_EQ(static_cast<uint32_t>(problems[0].GetMessageId()), 0xC820001Eu);
        EXPECT_EQ(problems[0].GetMessage2(), "1") << c.file; // the spectrum
        // The data file as it stands on disk.
        EXPECT_EQ(problems[0].GetMessage1(), Win(dir / ("sample/1/" + std::string(c.file))));
        EXPECT_FALSE(problems[0].GetMessage3().empty()) << c.file;
    }
    // An intact analysis reports nothing.
    std::vector<CPKException> problems;
    EXPECT_TRUE(Open(MakeSample("intact"), &problems));
    EXPECT_TRUE(problems.empty());
}
