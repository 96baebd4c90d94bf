// What a spectrum object offers, driven by another program over the bus: this test
// program is the client of the main program, which the bus starts for it. Processing with
// ranges and its refusals, the export text, the mass list's edits and background filter,
// the peak values, the acquisition parameters and the recalibrator created by its ProgID.
// Refusals arrive as the server's texts and codes, S_FALSE as S_FALSE, flags as -1 or 0.
#include "app/Quantview/tests/automation/ProgramOverBusTest.h"

#include "interfaces/PeakoraAnalysis.h"
#include "interfaces/PeakoraApplication.h"
#include "interfaces/PeakoraCalibration.h"
#include "interfaces/PeakoraMassList.h"
#include "interfaces/PeakoraMassPeakInfo.h"
#include "interfaces/PeakoraParameters.h"
#include "interfaces/PeakoraSpectra.h"
#include "interfaces/PeakoraSpectrum.h"

#include "foundation/KivWinGeneric/Registry.h"
#include "platform/com/Activation.h"
#include "platform/com/Apartment.h"
#include "platform/combus/Bus.h"
#include "platform/crt/Format.h"
#include "platform/fs/FileSystem.h"
#include "tests/support/PeptideSpectrum.h"
#include "tests/support/TempDir.h"
#include "tools/SampleAnalysis.h"
#include "tools/SampleDefinition.h"

#include "analysis/AnalysisCore/AnalysisFile.h"
#include "analysis/AnalysisCore/PKAnalysis.h"
#include "analysis/AnalysisCore/WriteAnalysis.h"
#include "app/support/RegistryIO.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <sstream>

namespace {

using namespace suite::automation;
using namespace platform::com;
using namespace Peakora;
using VEXA::KIV::WINGENERIC::CRegistryHelper;

// Takes the code as an argument because the refusals differ: bad arguments come with E_INVALIDARG,
// while a bad index, a missing file or a deleted object comes with E_FAIL.
void ExpectRefused(const Call& call, const std::string& text, HRESULT code,
                   const std::string& what) {
    EXPECT_EQ(call.hr, DISP_E_EXCEPTION) << what;
    EXPECT_EQ(call.error, text) << what;
    EXPECT_EQ(call.scode, code) << what;
}
// Builds the server's text, which puts "th" after whatever number it has: Nth(2) is "The 2th
// parameter is invalid." The comparison is exact, so the ending must stay as it is.
std::string Nth(int k) {
    return "The " + std::to_string(k) + "th parameter is invalid.";
}
// Makes the range argument of Process: a low and a high mass, optionally followed by a low and a
// high intensity.
Variant Doubles(std::initializer_list<double> values) {
    return Variant::Doubles(std::vector<double>(values));
}
Variant Text(const std::string& text) {
    return Variant(text);
}

// The points of an export file.
std::vector<std::pair<double, double>> Points(const std::string& bytes) {
    // Each line holds x and y. The first strtod leaves end just behind x, and the second starts
    // there, skips the blank and stops at the carriage return that getline leaves: "1000.5 20"
    // gives 1000.5 and 20.
    std::vector<std::pair<double, double>> points;
    std::istringstream in(bytes);
    std::string line;
    while (std::getline(in, line)) {
        char* end = nullptr;
        const double x = std::strtod(line.c_str(), &end);
        points.emplace_back(x, std::strtod(end, nullptr));
    }
    return points;
}

// Opens two analyses side by side. The sample comes with peaks found by its method and serves the
// tests of peaks, parameters and calibration; the other has lines at chosen masses, for tests that
// process a spectrum themselves.
class SpectrumObjectsServerTest : public ProgramOverBusTest {
protected:
    // Prepares everything on disk first: the sample, the reference list, the changed method and
    // the second analysis. The program is asked for after that, because it reads these files when
    // it opens the analyses.
    void SetUp() override {
        ProgramOverBusTest::SetUp();
        // A fatal failure in the base SetUp ends that function but not this one, so it has to be
        // asked for here.
        if (HasFatalFailure())
            return;

        // The sample: three peptides, its raw spectrum and one processed with peaks.
        suite::test::PeptideSpectrumOptions options;
        options.points = 4000;
        options.peptides = 3;
        const suite::test::PeptideSpectrum peptides = suite::test::MakePeptideSpectrum(options);
        std::string error;
        ASSERT_TRUE(suite::tools::WriteSampleAnalysis(dir / "sample", peptides, error)) << error;
        // Its method recalibrates against the true peptide masses.
        platform::fs::CreateDirectories(dir / "references");
        // The registry value holds the folder alone. The method below names the list "peptides",
        // without the folder or the ending of the file peptides.ref, so the three have to stay in
        // step.
        CRegistryHelper::SetStringValue(CRegistryHelper::eLocalMachine,
                                        VEXA::QVSUPPORT::SUBKEY_PUBLICTOFLOCATION,
                                        VEXA::QVSUPPORT::ENTRY_REFERENCEMASSLISTLOCATION,
                                        platform::fs::ToSystem(dir / "references"));
        std::string list = "# true peptide masses\n";
        for (size_t i = 0; i < peptides.peaks.size(); ++i)
            list += platform::crt::Format("P%02d %.6f\n", static_cast<int>(i + 1),
                                          peptides.peaks[i].monoisotopicMass);
        ASSERT_TRUE(platform::fs::WriteFile(dir / "references/peptides.ref", list));
        {
            using namespace VEXA::PEAKORA;
            using VEXA::PELT::CPELTPtr;
            // Reads the sample back in this process to change its method. The block ends before
            // the program is asked for, so the pointer is released by then.
            CPELTPtr<IPKAnalysis> written(
                CReadAnalysis::FromFile(platform::fs::ToSystem(dir / "sample/1/fid")));
            ASSERT_TRUE(written && written->GetMethod());
            IPKMSMethodParams* ms = nullptr;
            // The interface comes back through an untyped pointer, so the requested kind eMS and
            // the type of ms must match; the compiler cannot check it.
            ASSERT_TRUE(written->GetMethod()->GetParams()->QueryMethodParamsInterface(
                reinterpret_cast<void**>(&ms), IPKTOFMethodParams::eMS));
            // A reference is needed: the setters must change the parameters inside the analysis
            // that is written back, not a copy of them.
            auto& params = ms->GetMSRecalibrationParams();
            params.SetListName("peptides");
            params.SetCalibrationStrategy(VEXA::PKMETHODPARAMS::eCalibrantListCalibration);
            params.SetPreCalibrationStrategy(VEXA::PKMETHODPARAMS::eNearNeighbourCalibrant);
            // Up to here the new settings exist in memory only. The program reads the file, so
            // without this line it would open the method unchanged.
            CWriteAnalysis::ToFile(written);
            ASSERT_TRUE(suite::tools::AddForeignAcquisitionRecords(dir / "sample", error)) << error;
        }
        // Lines at known places, wide enough for the peak finder.
        suite::test::PeptideSpectrumOptions lineOptions;
        lineOptions.points = 16000;
        lineOptions.width = 0.6;
        // The first number of an entry is the mass near which the line stands. A range of 1000 to
        // 2000 thus leaves out the lines at 900 and 2600, one on either side, and takes in those
        // at 1250 and 1750.
        lineOptions.placements = {{900.0, 1, 4000.0},
                                  {1000.0, 1, 4500.0},
                                  {1250.0, 1, 5000.0},
                                  {1750.0, 1, 6000.0},
                                  {2600.0, 1, 5000.0}};
        ASSERT_TRUE(suite::tools::WriteSampleAnalysis(
            dir / "lines", suite::test::MakePeptideSpectrum(lineOptions), error))
            << error;

        // Asked for once both analyses and the registry value are in place. Nothing on disk is
        // changed by the fixture after this.
        ASSERT_EQ(CoCreateInstance(CLSID_Application, CLSCTX_LOCAL_SERVER, application), S_OK);
        analyses = Object(Get(application.Get(), DISPID_Application_Analyses));
        ASSERT_TRUE(analyses);
        sample = Object(Method(analyses.Get(), DISPID_Analyses_Open,
                               {Text(platform::fs::ToSystem(dir / "sample/1/fid"))}));
        lines = Object(Method(analyses.Get(), DISPID_Analyses_Open,
                              {Text(platform::fs::ToSystem(dir / "lines/1/fid"))}));
        ASSERT_TRUE(sample && lines);
        sampleSpectra = Object(Get(sample.Get(), DISPID_Analysis_Spectra));
        lineSpectra = Object(Get(lines.Get(), DISPID_Analysis_Spectra));
        ASSERT_TRUE(sampleSpectra && lineSpectra);
        // The first spectrum is the raw one. Several tests process it, and the results get it as
        // their parent.
        rawLines = Item(lineSpectra.Get(), 1);
        ASSERT_TRUE(rawLines);
    }
    // Drops the remote objects before the base takes down what it set up. Clearing runs from
    // application back to rawLines.
    void TearDown() override {
        rawLines = lineSpectra = sampleSpectra = lines = sample = analyses = application = nullptr;
        ProgramOverBusTest::TearDown();
    }
    static int32_t Count(IDispatch* c) { return Get(c, DISPID_Collection_Count).value.lVal; }
    static ComPtr<IDispatch> Item(IDispatch* c, int32_t i) {
        return Object(Get(c, DISPID_Collection_Item, {Variant(i)}));
    }
    // Expects S_OK exactly, so it does not suit a property that may answer S_FALSE without a
    // value; those are read with Get directly.
    static double Number(IDispatch* o, DISPID id) {
        const Call call = Get(o, id);
        EXPECT_EQ(call.hr, S_OK) << id << ": " << call.error;
        return call.value.dblVal;
    }
    // Stricter than a plain comparison with true: a flag of 1 would count as a failure of the test
    // and not pass quietly as false.
    static bool Flag(IDispatch* o, DISPID id) {
        const Call call = Get(o, id);
        EXPECT_EQ(call.hr, S_OK) << call.error;
        EXPECT_EQ(call.value.vt, VT_BOOL);
        EXPECT_TRUE(call.value.boolVal == VARIANT_TRUE || call.value.boolVal == VARIANT_FALSE)
            << "a flag is -1 or 0, not " << call.value.boolVal;
        return call.value.boolVal == VARIANT_TRUE;
    }
    static ComPtr<IDispatch> MassList(IDispatch* spectrum) {
        return Object(Get(spectrum, DISPID_Spectrum_MassList));
    }
    // Fetches the peak objects in list order. The count is read once at the start, so the list
    // must not change meanwhile. Removing a peak later makes the objects returned here invalid.
    static std::vector<ComPtr<IDispatch>> Peaks(IDispatch* list) {
        std::vector<ComPtr<IDispatch>> peaks;
        for (int32_t i = 1, n = Count(list); i <= n; ++i)
            peaks.push_back(Item(list, i));
        return peaks;
    }
    // Copies the numbers out of the peak objects, so the result can still be compared after the
    // list has changed.
    static std::vector<double> Masses(IDispatch* list) {
        std::vector<double> masses;
        for (const auto& peak : Peaks(list))
            masses.push_back(Number(peak.Get(), DISPID_MassPeakInfo_MassToChargeValue));
        return masses;
    }
    // Runs in the same order as Masses, so entry i of both belongs to the same peak as long as the
    // list is unchanged.
    static std::vector<bool> Background(IDispatch* list) {
        std::vector<bool> flags;
        for (const auto& peak : Peaks(list))
            flags.push_back(Flag(peak.Get(), DISPID_MassPeakInfo_Background));
        return flags;
    }
    Call Process(IDispatch* spectrum, int32_t algorithm, const Variant& range) {
        return Method(spectrum, DISPID_Spectrum_Process, {Variant(algorithm), range});
    }
    // x and y are the decimals for the two columns. They are the second and third parameter, which
    // is how the refusals number them.
    Call Export(IDispatch* spectrum, const std::string& file, int32_t x, int32_t y) {
        return Method(spectrum, DISPID_Spectrum_Export, {Text(file), Variant(x), Variant(y)});
    }
    // The program writes the file and this process reads it back, so the bytes compared are those
    // on disk, line ends included.
    std::string Exported(IDispatch* spectrum, const std::string& name, int32_t x, int32_t y) {
        const std::string file = platform::fs::ToSystem(dir / name);
        const Call call = Export(spectrum, file, x, y);
        EXPECT_EQ(call.hr, S_OK) << call.error;
        std::string bytes;
        EXPECT_TRUE(platform::fs::ReadFile(file, bytes)) << name;
        return bytes;
    }
    // The spectrum of the sample that carries its peak list (the processed one).
    ComPtr<IDispatch> SamplePeakSpectrum() {
        // Takes the first spectrum whose mass list is not empty. If there is none, ADD_FAILURE
        // records it without stopping the test, so callers must check for null before they go on.
        for (int32_t i = 1; i <= Count(sampleSpectra.Get()); ++i) {
            ComPtr<IDispatch> spectrum = Item(sampleSpectra.Get(), i);
            if (Count(MassList(spectrum.Get()).Get()) > 0)
                return spectrum;
        }
        ADD_FAILURE() << "the sample has no spectrum with peaks";
        return nullptr;
    }
    // Writes a list with a single background peak. The tolerance is relative, in ppm: 100 at mass
    // 1000 reaches 0.1 to either side. The returned path is ready to be handed to the program.
    std::string WriteMassControlList(const std::string& name, double mass, double ppm) {
        const std::string file = dir / name;
        EXPECT_TRUE(platform::fs::WriteFile(
            file, "<peak_list><peak m_z=\"" + platform::crt::Format("%.6f", mass) +
                      "\" tolerance=\"" + platform::crt::Format("%.6f", ppm) +
                      "\" background=\"true\" calibrant=\"false\" lock=\"false\" "
                      "label=\"x\"/></peak_list>"));
        return platform::fs::ToSystem(file);
    }

    // In force from the construction of the fixture, so SetUp already runs with it, both for its
    // own registry write and for the program it asks for.
    suite::test::ScopedEnv registry{"KORVANE_REGISTRY_DIR", dir / "registry"};
    ComPtr<IDispatch> application, analyses, sample, lines, sampleSpectra, lineSpectra, rawLines;
};

// Goes from a plain range to the same range in another form, then to refusals. The refusals come
// last and are checked against a count taken just before them.
TEST_F(SpectrumObjectsServerTest,
       ProcessFindsPeaksInItsRangeSelectsTheResultAndRefusesBadArguments) {
    Call found = Process(rawLines.Get(), pkFindPeaks, Doubles({1000, 2000}));
    ASSERT_EQ(found.hr, S_OK) << found.error;
    ComPtr<IDispatch> result = Object(found);
    ASSERT_TRUE(result);
    const std::vector<double> masses = Masses(MassList(result.Get()).Get());
    ASSERT_FALSE(masses.empty());
    for (double mass : masses) {
        EXPECT_GE(mass, 1000.0);
        EXPECT_LE(mass, 2000.0);
    }
    // A distance of 1.0 is allowed because a peptide's line stands a fraction above the whole
    // number it was placed at.
    auto near = [&](double where) {
        return std::any_of(masses.begin(), masses.end(),
                           [&](double m) { return std::abs(m - where) < 1.0; });
    };
    EXPECT_TRUE(near(1250.0) && near(1750.0));
    // The result is the one selected spectrum of both analyses.
    EXPECT_TRUE(Flag(result.Get(), DISPID_Spectrum_Selected));
    for (IDispatch* spectra : {lineSpectra.Get(), sampleSpectra.Get()})
        for (int32_t i = 1; i <= Count(spectra); ++i) {
            // The test by pointer works because a collection hands out the same object for a
            // spectrum each time it is asked.
            ComPtr<IDispatch> other = Item(spectra, i);
            if (other.Get() != result.Get()) {
                EXPECT_FALSE(Flag(other.Get(), DISPID_Spectrum_Selected)) << i;
            }
        }

    // The same range as a variant array of an integer and a numeric text, by reference.
    SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, 2);
    // The two bounds have different types on purpose: the server has to turn both the integer and
    // the text into numbers.
    Variant low(int32_t{1000}), high("2000");
    int32_t at = 0;
    // SafeArrayPutElement stores a copy of the variant, so low and high keep their own values.
    SafeArrayPutElement(array, &at, static_cast<const VARIANT*>(&low));
    at = 1;
    SafeArrayPutElement(array, &at, static_cast<const VARIANT*>(&high));
    Variant integers = Variant::FromArray(array);
    Variant byReference;
    // With VT_BYREF the variant holds the address of the array pointer inside integers, which must
    // therefore stay alive until the call is over.
    byReference.vt = VT_ARRAY | VT_VARIANT | VT_BYREF;
    byReference.pparray = &integers.parray;
    Call again = Process(rawLines.Get(), pkFindPeaks, byReference);
    byReference.vt = VT_EMPTY; // it only points at `integers`
    ASSERT_EQ(again.hr, S_OK) << again.error;
    // The other form of the range must find as many peaks as the plain doubles did.
    EXPECT_EQ(Masses(MassList(Object(again).Get()).Get()).size(), masses.size());

    struct Case {
        const char* what;
        int32_t algorithm;
        Variant range;
        std::string text;
    };
    // Each case has one thing wrong. A bad mass pair or a wrong number of values is reported as
    // parameter 2, but a reversed intensity pair as parameter 4, although Process takes just two
    // arguments.
    const Case cases[] = {
        {"reversed masses", pkFindPeaks, Doubles({2000, 1000}), Nth(2)},
        {"three values", pkFindPeaks, Doubles({1000, 1500, 2000}), Nth(2)},
        {"reversed intensities", pkFindPeaks, Doubles({1000, 2000, 50, 10}), Nth(4)},
        {"algorithm 3", 3, Doubles({1000, 2000}), "This type is not supported."},
    };
    // Taken after the two successful runs, so it already includes what they added.
    const int32_t before = Count(lineSpectra.Get());
    for (const Case& c : cases)
        ExpectRefused(Process(rawLines.Get(), c.algorithm, c.range), c.text, E_INVALIDARG, c.what);
    EXPECT_EQ(Count(lineSpectra.Get()), before) << "nothing processed";
}

// Process takes a range here too, but smoothing does not limit itself to it. The test compares the
// exported points of the raw spectrum and its smoothed child on both sides of the range as well as
// within it.
TEST_F(SpectrumObjectsServerTest, SmoothingWithARangeSmoothsTheWholeSpectrum) {
    Call smoothed = Process(rawLines.Get(), pkSmooth, Doubles({1000, 2000}));
    ASSERT_EQ(smoothed.hr, S_OK) << smoothed.error;
    ComPtr<IDispatch> result = Object(smoothed);
    ASSERT_TRUE(result);
    ASSERT_NE(result.Get(), rawLines.Get()) << "a new spectrum from the raw one";
    EXPECT_EQ(Object(Get(result.Get(), DISPID_Spectrum_ParentSpectrum)).Get(), rawLines.Get());
    // Six decimals for y let small changes of intensity show up in the text.
    const auto before = Points(Exported(rawLines.Get(), "raw.txt", 4, 6));
    const auto after = Points(Exported(result.Get(), "smoothed.txt", 4, 6));
    // The loop below reads both lists with one index, so they must be equally long; smoothing
    // changes values but not the number of points.
    ASSERT_EQ(before.size(), after.size());
    ASSERT_FALSE(before.empty());
    // Changed below, inside and above the range.
    for (auto [from, to] : {std::pair{0.0, 1000.0}, {1000.0, 2000.0}, {2000.0, 1e9}}) {
        // The bands include their lower bound and exclude their upper one, so a point at 1000
        // counts for the middle band alone. One changed point is enough for a band, and 1e9 stands
        // for no upper limit.
        bool changed = false;
        for (size_t i = 0; i < before.size(); ++i)
            if (before[i].first >= from && before[i].first < to)
                changed = changed || before[i].second != after[i].second;
        EXPECT_TRUE(changed) << "points from m/z " << from;
    }
}

// Checks the text of an export against what this process formats from the same points, then the
// two kinds of refusal: a bad number of decimals, and a file that cannot be opened.
TEST_F(SpectrumObjectsServerTest, ExportWritesFixedPointLinesAndRefusesBadPrecisions) {
    // Every digit asked for, then the same points at 1 and 0 decimals.
    const std::string full = Exported(rawLines.Get(), "full.txt", 16, 16);
    const auto points = Points(full);
    // Keeps the comparison from passing on an empty or nearly empty export.
    ASSERT_GT(points.size(), 100u);
    const std::string coarse = Exported(rawLines.Get(), "coarse.txt", 1, 0);
    // Formats the full points again with 1 and 0 decimals and CRLF line ends: 1000.26 and 41.7
    // become "1000.3 42". The export must be equal byte for byte.
    std::string expected;
    for (const auto& [x, y] : points)
        expected += platform::crt::Format("%.1f %.0f\r\n", x, y);
    EXPECT_EQ(coarse, expected);

    // One path serves both refusals, and the file must not exist afterwards: the decimals are
    // checked before a file is created.
    const std::string other = platform::fs::ToSystem(dir / "other.txt");
    ExpectRefused(Export(rawLines.Get(), other, 17, 2), Nth(2), E_INVALIDARG, "precisionX 17");
    ExpectRefused(Export(rawLines.Get(), other, 2, -1), Nth(3), E_INVALIDARG, "precisionY -1");
    EXPECT_FALSE(platform::fs::Exists(other));
    // The decimals are valid here, so the refusal comes from opening the file and carries E_FAIL
    // instead of E_INVALIDARG.
    const std::string nowhere = platform::fs::ToSystem(dir / "missing/folder/export.txt");
    ExpectRefused(Export(rawLines.Get(), nowhere, 2, 2), "Open file failed.", E_FAIL,
                  "missing folder");
}

// The relative intensity is a share of the strongest peak in the list, from the base peak's 1
// downwards, not a percentage: 500 beside a base of 2000 reads 0.25.
TEST_F(SpectrumObjectsServerTest, PeakValuesAndTheValuesAPeakDoesNotHold) {
    ComPtr<IDispatch> spectrum = SamplePeakSpectrum();
    ASSERT_TRUE(spectrum);
    const std::vector<ComPtr<IDispatch>> peaks = Peaks(MassList(spectrum.Get()).Get());
    ASSERT_GE(peaks.size(), 2u);
    double base = 0;
    for (const auto& peak : peaks)
        base = std::max(base, Number(peak.Get(), DISPID_MassPeakInfo_Intensity));
    // The base is the divisor below, so it has to be above zero.
    ASSERT_GT(base, 0);
    int bases = 0;
    for (const auto& peak : peaks) {
        const double intensity = Number(peak.Get(), DISPID_MassPeakInfo_Intensity);
        const double relative = Number(peak.Get(), DISPID_MassPeakInfo_RelativIntensity);
        EXPECT_DOUBLE_EQ(relative, intensity / base);
        // Adds 1 when the comparison holds. Comparing exactly is fine, because a number divided by
        // itself gives exactly 1.0; two peaks of the same greatest height would make the count 2.
        bases += relative == 1.0;
    }
    EXPECT_EQ(bases, 1) << "the base peak reads 1";
    // The sample's finder stores no chi square and no resolution: success without a value.
    for (DISPID id : {DISPID_MassPeakInfo_ChiSquare, DISPID_MassPeakInfo_PeakWidth}) {
        // Read with Get, since Number would report S_FALSE as a failure.
        const Call call = Get(peaks[0].Get(), id);
        EXPECT_EQ(call.hr, S_FALSE) << id;
        EXPECT_EQ(call.value.vt, VT_EMPTY) << id;
    }
}

// The steps build on each other: filter, filter again, a refused filter, then the removal of the
// flagged peaks and of single ones. The masses noted at the start are what each step is compared
// with.
TEST_F(SpectrumObjectsServerTest, MassListRemovesPeaksAndFiltersBackgroundPeaks) {
    Call found = Process(rawLines.Get(), pkFindPeaks, Doubles({950, 2000}));
    ASSERT_EQ(found.hr, S_OK) << found.error;
    ComPtr<IDispatch> list = MassList(Object(found).Get());
    ASSERT_TRUE(list);
    const std::vector<double> masses = Masses(list.Get());
    // At least four peaks are needed. One is removed as background further down, and three must be
    // left for the last part.
    ASSERT_GT(masses.size(), 3u);

    // The first line of the pattern near 1000 at 100 ppm (a peptide's line stands about
    // 0.6 above the whole number there, so none is found at 1000 itself): exactly the
    // peaks of that window.
    const auto first = std::find_if(masses.begin(), masses.end(), [](double m) { return m > 990; });
    // Must come before the line below, which reads through the iterator.
    ASSERT_NE(first, masses.end());
    // The reach follows from the ppm: a center of 1000.6 gives about 0.1, so the window runs from
    // about 1000.5 to 1000.7.
    const double center = *first, reach = center * 100.0 * 1e-6;
    const std::string around = WriteMassControlList("around.mcl", center, 100.0);
    ASSERT_EQ(Method(list.Get(), DISPID_MassList_FilterBackgroundPeaks, {Text(around)}).hr, S_OK);
    // Works out on this side which peaks the filter should flag, so that the program's flags are
    // compared with an independent answer.
    std::vector<bool> window;
    for (double m : masses)
        window.push_back(m >= center - reach && m <= center + reach);
    // The window must hold one peak exactly. The test would prove little if it held none, or if
    // neighbouring peaks fell into it too.
    ASSERT_EQ(std::count(window.begin(), window.end(), true), 1)
        << ::testing::PrintToString(masses);
    EXPECT_EQ(Background(list.Get()), window);
    EXPECT_EQ(Masses(list.Get()), masses) << "filtering removes nothing";
    // A second filter first clears the flags of the first.
    const double last = masses.back();
    ASSERT_EQ(Method(list.Get(), DISPID_MassList_FilterBackgroundPeaks,
                     {Text(WriteMassControlList("last.mcl", last, 1.0))})
                  .hr,
              S_OK);
    std::vector<bool> onlyLast(masses.size(), false);
    onlyLast.back() = true;
    EXPECT_EQ(Background(list.Get()), onlyLast);
    // The server repeats the name in its text just as it was passed, so the expected text is built
    // from the same string.
    const std::string missing = "no such list.mcl";
    ExpectRefused(Method(list.Get(), DISPID_MassList_FilterBackgroundPeaks, {Text(missing)}),
                  "Invalid Mass Control file " + missing + ".", E_FAIL, "missing list");
    EXPECT_EQ(Background(list.Get()), onlyLast) << "nothing changed";

    // Applies the first filter again, because the flags now mark the last peak.
    // RemoveBackgroundPeaks goes by the flags that are set when it is called.
    ASSERT_EQ(Method(list.Get(), DISPID_MassList_FilterBackgroundPeaks, {Text(around)}).hr, S_OK);
    ASSERT_EQ(Method(list.Get(), DISPID_MassList_RemoveBackgroundPeaks).hr, S_OK);
    std::vector<double> kept;
    for (size_t i = 0; i < masses.size(); ++i)
        if (!window[i])
            kept.push_back(masses[i]);
    EXPECT_EQ(Masses(list.Get()), kept);

    // Down to three peaks; Remove(1) then leaves two, and every old object is deleted.
    while (Count(list.Get()) > 3)
        ASSERT_EQ(Method(list.Get(), DISPID_MassList_Remove, {Variant(Count(list.Get()))}).hr,
                  S_OK);
    // Taken before the removal, so that afterwards the objects of the two surviving peaks can be
    // tried along with that of the removed one.
    const std::vector<ComPtr<IDispatch>> three = Peaks(list.Get());
    ASSERT_EQ(three.size(), 3u);
    // With three peaks, 0 and 4 are the nearest indexes outside the list.
    for (int32_t bad : {0, 4})
        ExpectRefused(Method(list.Get(), DISPID_MassList_Remove, {Variant(bad)}), "Invalid index.",
                      E_FAIL, "Remove " + std::to_string(bad));
    // Removing one peak ends the objects of the others as well, so a client has to fetch its peaks
    // again after a removal.
    ASSERT_EQ(Method(list.Get(), DISPID_MassList_Remove, {Variant(int32_t{1})}).hr, S_OK);
    EXPECT_EQ(Count(list.Get()), 2);
    for (const auto& old : three)
        ExpectRefused(Get(old.Get(), DISPID_MassPeakInfo_MassToChargeValue),
                      "The object was deleted.", E_FAIL, "an old peak object");
}

// Covers the search itself with its refusals first, then the types in which the values arrive, and
// last two values known from the sample.
TEST_F(SpectrumObjectsServerTest, ParametersFindByNameIgnoringCaseAndByType) {
    ComPtr<IDispatch> spectrum = Item(sampleSpectra.Get(), 1);
    ComPtr<IDispatch> parameters = Object(Get(spectrum.Get(), DISPID_Spectrum_Parameters));
    ASSERT_TRUE(parameters);
    auto find = [&](const std::string& name, const std::string& group, int32_t type) {
        return Method(parameters.Get(), DISPID_SpectrumParameters_Find,
                      {Text(name), Text(group), Variant(type)});
    };
    // Gives the error text in brackets when nothing was found, so a failed comparison shows the
    // reason and no null object is used.
    auto nameOf = [](const Call& c) {
        const ComPtr<IDispatch> found = Object(c);
        return found ? Get(found.Get(), DISPID_SpectrumParameter_Name).value.ToUtf8()
                     : "(" + c.error + ")";
    };
    // Passes the name alone, which shows that the group and the type may be left out.
    const Call sp = Method(parameters.Get(), DISPID_SpectrumParameters_Find, {Text("sp")});
    ASSERT_EQ(sp.hr, S_OK) << sp.error;
    EXPECT_EQ(nameOf(sp), "SP");
    EXPECT_EQ(nameOf(find("sp", "", 3)), "SP") << "Type 3 also finds a double";
    // Two different refusals: a type that is accepted but does not fit SP ends as "not found" with
    // E_FAIL, while type 4 is itself refused as the third parameter.
    ExpectRefused(find("SP", "", 8), "Specified item not found.", E_FAIL, "a double as text");
    ExpectRefused(find("SP", "", 4), Nth(3), E_INVALIDARG, "Type 4");
    ExpectRefused(find("", "", 0), Nth(1), E_INVALIDARG, "an empty name");

    // Values by type: a double, an integer, a text and a flag.
    struct Case {
        const char* name;
        VARTYPE vt;
    };
    // The type tells how the value is stored, so a client gets a number as a number and a flag as
    // a flag, not as text. The names are searched with type 0, which finds all four.
    for (const Case& c : {Case{"SP", VT_R8}, Case{"NoSHOTS", VT_I4}, Case{"CMT1", VT_BSTR},
                          Case{"BASLSUB", VT_BOOL}}) {
        const Call found = find(c.name, "", 0);
        ASSERT_EQ(found.hr, S_OK) << c.name << ": " << found.error;
        const Call value = Get(Object(found).Get(), DISPID_SpectrumParameter_Value);
        ASSERT_EQ(value.hr, S_OK) << c.name << ": " << value.error;
        EXPECT_EQ(value.value.vt, c.vt) << c.name;
    }
    // Comparing a double for equality works here because a whole number such as 2300 is held
    // exactly.
    EXPECT_EQ(Get(Object(find("SP", "", 0)).Get(), DISPID_SpectrumParameter_Value).value.dblVal,
              2300.0);
    EXPECT_EQ(Get(Object(find("NoSHOTS", "", 0)).Get(), DISPID_SpectrumParameter_Value).value.lVal,
              500);
}

// Follows one recalibrator from its creation, when it has no results, through a calculation to the
// closing of the analysis. The calibration it made must still answer after that.
TEST_F(SpectrumObjectsServerTest,
       ReCalibratorByItsProgIdCalculatesACalibrationThatOutlivesTheAnalysis) {
    CLSID clsid{};
    // The class is looked up by its text name, as a script would do it, and must be the one the
    // interface header declares.
    ASSERT_EQ(CLSIDFromProgID("Vexa.Peakora.ReCalibrator", &clsid), S_OK);
    EXPECT_TRUE(clsid == CLSID_ReCalibrator);
    ComPtr<IDispatch> recalibrator;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch,
                               recalibrator.PutVoid()),
              S_OK);
    // Before a calculation there is nothing to report, and the server says so with the text for a
    // deleted object. After CalculateCalibration the first of the two values can be read.
    for (DISPID id :
         {DISPID_ReCalibrator_StdDeviationBefore, DISPID_ReCalibrator_StdDeviationAfter})
        ExpectRefused(Get(recalibrator.Get(), id), "The object was deleted.", E_FAIL, "fresh");

    // The calculation gets the spectrum with peaks, not the first one of the analysis.
    ComPtr<IDispatch> spectrum = SamplePeakSpectrum();
    ASSERT_TRUE(spectrum);
    const Call made = Method(recalibrator.Get(), DISPID_ReCalibrator_CalculateCalibration,
                             {Variant(spectrum.Get())});
    ASSERT_EQ(made.hr, S_OK) << made.error;
    ComPtr<IDispatch> calibration = Object(made);
    ASSERT_TRUE(calibration);
    const Call text = Get(calibration.Get(), DISPID_Calibration_Calibrator);
    ASSERT_EQ(text.hr, S_OK) << text.error;
    // Kept as a string of this process, so it can be compared with what the calibration returns
    // once the analysis is gone.
    const std::string xml = text.value.ToUtf8();
    EXPECT_NE(xml.find("<PKCalibrator"), std::string::npos) << xml;
    EXPECT_GT(Number(recalibrator.Get(), DISPID_ReCalibrator_StdDeviationBefore), 0.0);

    // Close names no analysis, and the count of 0 below shows that it closed both. Meanwhile
    // calibration and spectrum are still held here.
    ASSERT_EQ(
        Method(analyses.Get(), DISPID_Analyses_Close, {Variant(int32_t{pkDoNotSaveChanges})}).hr,
        S_OK);
    EXPECT_EQ(Count(analyses.Get()), 0);
    EXPECT_EQ(Get(calibration.Get(), DISPID_Calibration_Calibrator).value.ToUtf8(), xml)
        << "after the analysis closed";
}

} // namespace
