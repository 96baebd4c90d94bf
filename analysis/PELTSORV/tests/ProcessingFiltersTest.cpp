// The processing filters on the sample analysis (a synthetic MALDI-TOF peptide spectrum
// written by the backend's writer and read back into analysis objects): each gives what
// the toolbox gives for the same data, calibrator and settings, and tells the spectrum's
// listeners.

#include "analysis/PELTSORV/ReadYombaAnalysisFilter.h"
#include "analysis/PELTSORV/SORVFactory.h"
#include "analysis/PELTSORV/YombaVarTab.h"
#include "analysis/PELTSORV/tests/Fixture.h"
#include "analysis/objects/CalibrationControl.h"
#include "analysis/objects/CalibrationFilters.h"
#include "analysis/objects/CalibrationObjects.h"
#include "analysis/objects/ExportFilters.h"
#include "analysis/objects/PeakFinders.h"
#include "analysis/objects/SpectrumCollection.h"
#include "analysis/objects/SpectrumFilters.h"
#include "analysis/objects/SpectrumKinds.h"
#include "platform/crt/Format.h"
#include "platform/fs/FileSystem.h"
#include "toolbox/annotation/QuilParameter.h"
#include "toolbox/annotation/QuilResult.h"
#include "toolbox/calibration/CalibrationConstants.h"
#include "toolbox/calibration/ReCalibrationControl.h"
#include "toolbox/numerics/BaseLineParameter.h"
#include "toolbox/numerics/FilterBase.h"
#include "toolbox/numerics/FilterParameter.h"
#include "toolbox/peaks/FinderBase.h"
#include "toolbox/peaks/PeakFinderResult.h"
#include "toolbox/peaks/StandardFinderParameter.h"
#include "toolbox/peaks/StandardFinderResult.h"
#include "toolbox/peaks/SumPeakFinderParameter.h"
#include "tools/SampleAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace VEXA::PELT;
using namespace peltsorv::test;
namespace Q = VEXA::QUOR;

namespace {

// Counts what a spectrum tells its listeners.
class CListener : public CPELT,
                  public CEventHandler,
                  public ISpectrumEventHandler,
                  public IModifiedEventHandler {
public:
    // The listener is reference counted, so it is created on the heap and held by a CPELTPtr from
    // the start.
    static CPELTPtr<CListener> Make() { return new CListener(); }
    CPELTPtr<IObject> Clone() const override { return nullptr; }
    // The macro supplies the reference counting. The override after it settles the handler id on
    // the one CEventHandler provides.
    PELT_IMPLEMENT_REFCOUNT
    int64_t GetEventHandlerID() const override { return CEventHandler::GetEventHandlerID(); }
    void OnSpectrumCalibrated(const CPELTPtr<ISpectrum>&) override { ++calibrated; }
    // The tests count calibration and modification notices; the other events are accepted and
    // dropped.
    void OnSpectrumDataChanged(const CPELTPtr<ISpectrum>&) override {}
    void OnSpectrumVarTabChanged(const CPELTPtr<ISpectrum>&) override {}
    void OnSpectrumPeakListChanged(const CPELTPtr<ISpectrum>&) override {}
    void OnSpectrumMetaDataChanged(const CPELTPtr<ISpectrum>&) override {}
    void OnSpectrumEnabledChanged(const CPELTPtr<ISpectrum>&) override {}
    void OnModified(const CPELTPtr<IObject>&) override { ++modified; }
    void OnModifiedChanged(const CPELTPtr<IObject>&) override {}
    // Both counts run from the creation of the listener. The tests attach it just before the
    // filter under test, so earlier work on the spectrum is not included.
    int calibrated = 0;
    int modified = 0;
};

// The defaulted comparison is exact on both doubles. Comparing vectors of Found therefore demands
// the same peaks in the same order with identical values, not merely close ones.
struct Found {
    double mass, intensity;
    bool operator==(const Found&) const = default;
};

// The conversion to IPeakList acts as a query: if the result is null or no peak list, the loop
// does not run and the answer is empty. The order of the list is kept, so a comparison covers the
// order too.
std::vector<Found> PeaksOf(const CPELTPtr<IObject>& result) {
    CPELTPtr<IPeakList> list(result);
    std::vector<Found> found;
    for (uint32_t i = 0; list && i < list->GetSize(); ++i) {
        // Starts at zero, so a value that a getter leaves unset compares as 0 and not as leftover
        // memory.
        Found f{};
        list->GetItem(i)->GetMass(f.mass);
        list->GetItem(i)->GetIntensity(f.intensity);
        found.push_back(f);
    }
    return found;
}

// The sample analysis is written once for the suite, while each test reads its own spectrum from
// it. Filters change a spectrum in memory, so one test's smoothing or calibration does not reach
// the next. Files that tests add to the shared folder do stay, so their names must not collide.
class SampleAnalysisProcessing : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The Folder comes first because its constructor registers the backend and writes the
        // definition file that the reads need.
        s_pFolder = new Folder();
        std::string error;
        // The writer gets the native path with a slash, whereas Spectrum reads the same place
        // through Root() in Windows form.
        ASSERT_TRUE(suite::tools::WriteSampleAnalysis(s_pFolder->dir.path() + "/sample",
                                                      suite::test::MakePeptideSpectrum(), error))
            << error;
    }
    static void TearDownTestSuite() {
        delete s_pFolder;
        s_pFolder = nullptr;
    }

    // A fresh read of the sample's spectrum.
    static CPELTPtr<ISpectrum> Spectrum() {
        CPELTPtr<IFilter> read = CReadYombaAnalysisFilter::Create(
            s_pFolder->Root() + "\\sample", s_pFolder->Definition(),
            CYombaSpectrumFactory::Create(s_pFolder->Definition()), "");
        CPELTPtr<IAnalysis> analysis(read->Filter(nullptr));
        // EXPECT rather than ASSERT, since a fatal assertion needs a function that returns void.
        EXPECT_TRUE(analysis && analysis->GetSize() > 0);
        return analysis->GetItem(0);
    }
    // Answers a reference into the spectrum's current calibration. Copy the calibrator if it is
    // needed after a filter has given the spectrum another one.
    static const Q::CCalibrator& CalibratorOf(const CPELTPtr<ISpectrum>& spectrum) {
        return CPELTPtr<ICalibrationObject>(spectrum)->GetCalibration()->GetCalibrator();
    }
    // Runs a toolbox finder directly, as the reference for the filters. The toolbox reports
    // success as 1, so code starts at 1 and any other value is returned at once, leaving result
    // unfilled by GetResult. The order is fixed: parameters, detection, then the result.
    template <class Result>
    static int RunToolbox(Q::CFinderBase::STRATEGY_ID id, Q::CParameter& parameters,
                          const CPELTPtr<ISpectrum>& s, Result& result) {
        Q::CFinderBase finder(id);
        int code = 1;
        finder.SetParameter(parameters, code);
        if (code != 1)
            return code;
        // Detect takes pointers to modifiable vectors. Working on copies keeps the spectrum
        // untouched for the filter that runs on it afterwards.
        std::vector<double> x = s->GetData()->GetXData()->Vector(),
                            y = s->GetData()->GetYData()->Vector();
        finder.Detect(&x, &y, code);
        if (code == 1)
            finder.GetResult(result, code);
        return code;
    }
    // Brings toolbox rows into the form PeaksOf gives. take answers an empty optional for a row to
    // skip, and the rest is sorted by mass: valid rows at 1500 and 900 come out as 900, 1500. The
    // stable sort leaves rows of equal mass in the toolbox's order.
    template <class Rows, class Take>
    static std::vector<Found> Sorted(const Rows& rows, Take take) {
        std::vector<Found> found;
        for (const auto& row : rows)
            if (auto f = take(row))
                found.push_back(*f);
        std::stable_sort(found.begin(), found.end(),
                         [](const Found& a, const Found& b) { return a.mass < b.mass; });
        return found;
    }

    // Owned by the suite: created in SetUpTestSuite, deleted in TearDownTestSuite, and valid for
    // the tests between the two.
    static Folder* s_pFolder;
};

Folder* SampleAnalysisProcessing::s_pFolder = nullptr;

} // namespace

TEST_F(SampleAnalysisProcessing, StandardAndSumFindersGiveTheToolboxPeaks) {
    CPELTPtr<ISpectrum> spectrum = Spectrum();
    // A guard on the sample itself, so that a truncated read fails here and not as a puzzling
    // difference in peaks.
    ASSERT_GT(spectrum->GetData()->GetYData()->GetSize(), 50000u);

    CPELTPtr<IStandardPeakFinderParameter> standard = CStandardPeakFinderParameter::Create();
    standard->SetSignalToNoiseThreshold(8.0);
    // The two layers number the algorithms differently: 2 at the object level corresponds to 1u in
    // the toolbox parameter below.
    standard->SetPeakFinderAlgorithm(2);
    Q::CStandardFinderParameter direct;
    direct.Set_ThreshSN(8.0);
    direct.Set_PeakDetectionAlgorithm(1u);
    // The direct run has to be given the calibrator, whereas the filter finds it on the spectrum
    // it receives.
    direct.Set_Calibrator(CalibratorOf(spectrum));
    Q::CStandardFinderResult standardRows;
    ASSERT_EQ(1, RunToolbox(Q::CFinderBase::STANDARD_FINDER, direct, spectrum, standardRows));
    const auto expected =
        Sorted(standardRows.GetResultRef(), [](const Q::tagStandardFinderResult& r) {
            // A row counts only if mass and intensity are both valid, since Found has no way to
            // mark one of them as absent.
            return r.MassValid && r.IntensityValid
                       ? std::optional<Found>(Found{r.Mass, r.Intensity})
                       : std::nullopt;
        });
    // Keeps the comparison meaningful: two empty lists would also be equal.
    ASSERT_GT(expected.size(), 20u);
    EXPECT_EQ(expected,
              PeaksOf(CStandardPeakFinder::Create(standard)->Filter(CPELTPtr<IObject>(spectrum))));

    CPELTPtr<ISumPeakFinderParameter> sum = CSumPeakFinderParameter::Create();
    sum->SetPeakWidth(0.3);
    sum->SetSignalToNoiseThreshold(6.0);
    // The object layer keeps the flatness with the peak finder's settings; the toolbox expects it
    // in a baseline parameter of its own, built below with its own calibrator.
    sum->SetBaselineFlatness(0.6);
    Q::CSumPeakFinderParameter sumDirect;
    sumDirect.Set_PeakWidth(0.3);
    sumDirect.Set_ThreshSN(6.0);
    sumDirect.Set_Calibrator(CalibratorOf(spectrum));
    Q::CMedianBaseLineParameter baseline;
    baseline.Set_Flatness(0.6);
    baseline.Set_Calibrator(CalibratorOf(spectrum));
    // Passed by address, so baseline is completely set up before this call and lives until the end
    // of the test, past the detection that uses it.
    sumDirect.Set_BaseLineParameter(&baseline);
    Q::CPeakFinderResult sumRows;
    ASSERT_EQ(1, RunToolbox(Q::CFinderBase::SUM_FINDER, sumDirect, spectrum, sumRows));
    const auto sumExpected = Sorted(sumRows.GetResultRef(), [](const Q::tagPeakFinderResult& r) {
        return r.MassValid && r.IntensityValid ? std::optional<Found>(Found{r.Mass, r.Intensity})
                                               : std::nullopt;
    });
    ASSERT_GT(sumExpected.size(), 20u);
    CPELTPtr<IObject> list = CSumPeakFinder::Create(sum)->Filter(CPELTPtr<IObject>(spectrum));
    EXPECT_EQ(sumExpected, PeaksOf(list));
    // The list carries the spectrum's calibration and the acquisition's count of shots.
    EXPECT_EQ(CPELTPtr<ICalibrationObject>(spectrum)->GetCalibration(),
              CPELTPtr<ICalibrationObject>(list)->GetCalibration());
    unsigned long shots = 0;
    uint32_t averaged = 0;
    // The count is compared if the acquisition states one. In that case the peak list's metadata
    // must have it too, with the same value despite the different integer type.
    if (spectrum->GetVarTab()->GetCountOfAveragedSpectra(shots)) {
        EXPECT_TRUE(CPELTPtr<IPeakList>(list)->GetMetaData()->GetCountOfAveragedSpectra(averaged));
        EXPECT_EQ(shots, averaged);
    }
}

TEST_F(SampleAnalysisProcessing, TheAnnotationFinderGivesTheToolboxPatterns) {
    CPELTPtr<ISpectrum> spectrum = Spectrum();
    // Start mass, end mass and charge limit are repeated on both sides; change them in pairs or
    // the comparison loses its basis.
    CPELTPtr<IQuilPeakFinderParameter> parameters = CQuilPeakFinderParameter::Create();
    parameters->SetStartMass(900.0);
    parameters->SetEndMass(1800.0);
    parameters->SetChargeLimit(1);
    Q::CQuilParameter direct;
    direct.Set_StartMass(900.0);
    direct.Set_EndMass(1800.0);
    direct.Set_ChargeLimit(1);
    direct.Set_Calibrator(CalibratorOf(spectrum));
    // Set by hand for the direct run. The object-level parameters are given no kind here, so the
    // filter has to arrive at the TOF setting without help from the test.
    direct.Set_KindOfSpectrum(Q::CBaseFinderParameter::SPECTRUM_TOF);
    Q::CQuilResult rows;
    ASSERT_EQ(1, RunToolbox(Q::CFinderBase::QUIL_FINDER, direct, spectrum, rows));
    using R = Q::tagQuilFinderResult;
    // Validity is asked for each field of a row, and both the mass and the intensity used here
    // must be valid for the row to count.
    const auto expected = Sorted(rows.GetResultRef(), [](const R& r) {
        return r.IsValid(R::V_MassMIso) && r.IsValid(R::V_IntensityMIso)
                   ? std::optional<Found>(Found{r.m_dMassMIso, r.m_dIntensityMIso})
                   : std::nullopt;
    });
    ASSERT_FALSE(expected.empty());
    CPELTPtr<IObject> list =
        CQuilPeakFinder::Create(parameters)->Filter(CPELTPtr<IObject>(spectrum));
    EXPECT_EQ(expected, PeaksOf(list));
    for (uint32_t i = 0; i < CPELTPtr<IPeakList>(list)->GetSize(); ++i) {
        // Starts at -1, so a peak that does not state its algorithm cannot pass for an annotated
        // one.
        int meth = -1;
        CPELTPtr<IPeakList>(list)->GetItem(i)->GetPeakFinderAlgorithm(meth);
        EXPECT_EQ(kQuilAnnotation, meth);
    }
}

TEST_F(SampleAnalysisProcessing,
       SmoothingAndBaselineChangeTheSpectrumAsTheToolboxDoesAndTellItsListeners) {
    // Pairs a filter with the toolbox mode it should match. parameters is a function, so every
    // case gets a newly made object that the loop can complete with the calibrator of its own
    // spectrum.
    struct Case {
        CPELTPtr<IFilter> filter;
        Q::CFilterBase::E_FilterMode type;
        std::function<std::unique_ptr<Q::CBaseFilterParameter>()> parameters;
    };
    // The numbers given to Create are repeated in the toolbox parameters: width 9 with 2 cycles,
    // and flatness 0.4.
    const Case cases[] = {
        {CSmoothSavitzkyGolay::Create(9, 2), Q::CFilterBase::SAVITSKY_GOLAY_SMOOTH,
         [] {
             auto p = std::make_unique<Q::CSavitskyGolayParameter>();
             p->Set_SmoothingWidth(9);
             p->Set_Cycles(2);
             return std::unique_ptr<Q::CBaseFilterParameter>(std::move(p));
         }},
        {CMedianBaseline::Create(0.4), Q::CFilterBase::MEDIAN_BASELINE,
         [] {
             auto p = std::make_unique<Q::CMedianBaseLineParameter>();
             p->Set_Flatness(0.4);
             return std::unique_ptr<Q::CBaseFilterParameter>(std::move(p));
         }},
    };
    for (const Case& c : cases) {
        CPELTPtr<ISpectrum> spectrum = Spectrum();
        std::unique_ptr<Q::CBaseFilterParameter> parameters = c.parameters();
        parameters->Set_Calibrator(CalibratorOf(spectrum));
        int code = 1;
        // The constructor also reports through code, so it is checked before the filter is used.
        Q::CFilterBase direct(c.type, *parameters, code);
        ASSERT_EQ(1, code);
        std::vector<double> x = spectrum->GetData()->GetXData()->Vector(),
                            y = spectrum->GetData()->GetYData()->Vector();
        // Changes y in place. y is a copy, so the spectrum still holds the original intensities
        // when the filter under test gets it.
        direct.Filter(&x, &y, code);
        ASSERT_EQ(1, code);

        CPELTPtr<CListener> listener = CListener::Make();
        // CListener has several interface bases, and the cast picks the one through which it is
        // handed over as an IEventHandler.
        CPELTPtr<IEvent>(spectrum)->AddEventHandler(
            CPELTPtr<IEventHandler>(static_cast<ISpectrumEventHandler*>(listener.Get())));
        c.filter->Filter(CPELTPtr<IObject>(spectrum));
        // Exact equality: the filter must do the same arithmetic as the direct call, with no
        // tolerance for rounding.
        EXPECT_EQ(y, spectrum->GetData()->GetYData()->Vector()) << c.type;
        // At least one notice is required; how many a filter sends is left open.
        EXPECT_GT(listener->modified, 0) << c.type;
        EXPECT_TRUE(CPELTPtr<IModified>(spectrum)->IsModified());
    }
}

TEST_F(SampleAnalysisProcessing, ACalibrationMovesTheAxisLikeTheToolboxAndIsAnnounced) {
    CPELTPtr<ISpectrum> spectrum = Spectrum();
    // A copy, because the spectrum's own calibrator is still needed as the old law when the
    // expected axis is worked out.
    Q::CCalibrator moved(CalibratorOf(spectrum));
    double c0 = 0, c1 = 1, c2 = 0;
    int mode = -1;
    moved.GetMainCalibConstants(c0, c1, c2, mode);
    // A mode below 1 is replaced by one that suits the constants: 1 if c2 is zero, otherwise 2, so
    // that a non-zero c2 goes with the higher mode.
    if (mode < 1)
        mode = c2 == 0.0 ? 1 : 2;
    // Scaling c1 by 1.0002 raises it by 200 parts per million: 1000000 would become 1000200. c0
    // and c2 stay as they were.
    moved.SetMainCalibConstants(c0, c1 * 1.0002, c2, mode);
    ASSERT_EQ(1, moved.GetCalibrationError());
    std::vector<double> expected = spectrum->GetData()->GetXData()->Vector();
    // Each mass goes back to its raw value by the old law and forward again by the new one. This
    // has to happen before the filter runs, because afterwards CalibratorOf would answer the new
    // law.
    for (double& m : expected)
        m = moved.RawToMass(CalibratorOf(spectrum).MassToRaw(m));

    CPELTPtr<CListener> listener = CListener::Make();
    CPELTPtr<IEvent>(spectrum)->AddEventHandler(
        CPELTPtr<IEventHandler>(static_cast<ISpectrumEventHandler*>(listener.Get())));
    // The filter runs inside CodeOf, so a thrown exception is deleted there and appears in the
    // assertion as a hexadecimal code with its first insert.
    std::string insert;
    const uint32_t code = CodeOf(
        [&] {
            CCalibrateFilter::Create(CCalibration::Create(moved))
                ->Filter(CPELTPtr<IObject>(spectrum));
        },
        &insert);
    ASSERT_EQ(0u, code) << std::hex << code << " " << insert;
    const std::vector<double>& masses = spectrum->GetData()->GetXData()->Vector();
    ASSERT_EQ(expected.size(), masses.size());
    // Samples every 997th point. The expected values went through a mass-to-raw round trip, so
    // they are compared with a relative tolerance: 2e-6 at mass 2000.
    for (size_t i = 0; i < masses.size(); i += 997)
        EXPECT_NEAR(expected[i], masses[i], 1e-9 * expected[i]) << i;
    // Unlike the modified notices above, the calibration must be announced exactly once.
    EXPECT_EQ(1, listener->calibrated);
}

TEST_F(SampleAnalysisProcessing, TheASCIIExportWritesEveryPointWithTheDefaultDigits) {
    CPELTPtr<ISpectrum> spectrum = Spectrum();
    const std::string path = s_pFolder->Root() + "\\export.txt";
    CExportSpectrumAsASCIIFilter::Create(path)->Filter(CPELTPtr<IObject>(spectrum));
    std::string bytes;
    ASSERT_TRUE(platform::fs::ReadFile(path, bytes));
    const std::vector<double>& x = spectrum->GetData()->GetXData()->Vector();
    const std::vector<double>& y = spectrum->GetData()->GetYData()->Vector();
    // The whole file is rebuilt and compared byte for byte. A point at 1000.1234 with intensity
    // 99.6 becomes "1000.123 100" followed by a carriage return and a line feed.
    std::string expected;
    for (size_t i = 0; i < x.size(); ++i)
        expected += platform::crt::Format("%.3f %.0f\r\n", x[i], y[i]);
    EXPECT_EQ(expected, bytes);
    // One line feed per point, so there is no heading and no extra line at the end.
    EXPECT_EQ(x.size(), static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\n')));
}

namespace {

// A fragment-segment spectrum of the spectrum factory with its segment parameters, under
// a segment calibration over a TOF law (equal voltages: the segment law is the identity).
CPELTPtr<ISpectrum> SegmentSpectrum(const Folder& folder, bool segmentLaw) {
    // Sets both the number of intensities and, as kPoints - 1, the last point of the segment law.
    constexpr int kPoints = 20000;
    CPELTPtr<ISpectrum> spectrum =
        CYombaSpectrumFactory::Create(folder.Definition())->CreateSpectrum(eZoltSegmentSpectrum);
    // The concrete table type is needed for GetDefinition and for setting entries by name.
    CPELTPtr<CYombaVarTab> table(spectrum->GetVarTab());
    EXPECT_TRUE(table);
    for (const auto& [name, value] :
         std::vector<std::pair<std::string, double>>{{"Parent", 2000.0},
                                                     {"PsdLo", 0.25},
                                                     {"PsdHi", 0.5},
                                                     {"Urefl", 20.0},
                                                     {"RefFull", 20.0}}) {
        // The entry is created from its description in the definition, so the five names above
        // must be in the fixture's definition file. Parent is in the common collection, the others
        // in the MS collection.
        CPELTPtr<IVarTabEntry> entry =
            CSORVFactory::CreateVarTabEntryByName(name, table->GetDefinition());
        EXPECT_TRUE(entry) << name;
        entry->SetValue(CValue::Create(value));
        table->SetItem(name, entry);
    }
    // The intensities go in before Calibrate, so the spectrum has its 20000 points when the
    // calibration arrives.
    spectrum->GetData()->GetYData()->Vector().assign(kPoints, 5.0);
    Q::CTOFCalibrationConstants tof;
    tof.m_delay = 5000.0;
    tof.m_timebase = 0.5;
    tof.c0 = 12.5;
    tof.c1 = 1108033.240997230;
    tof.c2 = 0.0;
    tof.m_calibMode = 2;
    // Both branches start from the same TOF constants, so the two kinds of spectrum differ in the
    // type of law alone.
    if (segmentLaw) {
        Q::CPSDCalibrationConstants psd;
        // The two 20.0 and the 2000.0 repeat Urefl, RefFull and Parent from the table above; keep
        // them in step.
        psd.Init(tof, 20.0, 20.0, 2000.0, 0, kPoints - 1);
        CPELTPtr<ICalibratable>(spectrum)->Calibrate(CCalibration::Create(Q::CCalibrator(psd)));
    } else {
        CPELTPtr<ICalibratable>(spectrum)->Calibrate(CCalibration::Create(Q::CCalibrator(tof)));
    }
    return spectrum;
}

} // namespace

TEST_F(SampleAnalysisProcessing, AFileCalibrationOfASegmentSpectrumThatCannotHappenIsReported) {
    // Never written, so the name stands for a file that does not exist.
    const std::string file = s_pFolder->Root() + "\\missing.psd";
    // A TOF law: a calibration file would change nothing, which is not a calibration.
    CPELTPtr<ISpectrum> tof = SegmentSpectrum(*s_pFolder, false);
    // A copy and not a reference, since a reference would follow the spectrum and the comparison
    // below could not show a change.
    const std::vector<double> masses = tof->GetData()->GetXData()->Vector();
    EXPECT_EQ(kPSDCalibrationFailed, CodeOf([&] {
                  CCalibrateWithPSDFileFilter::Create(file)->Filter(CPELTPtr<IObject>(tof));
              }));
    EXPECT_EQ(masses, tof->GetData()->GetXData()->Vector());
    std::string recorded;
    // Holds if no file name is recorded or if it is a different one: a failed calibration must not
    // leave this file's name on the spectrum.
    EXPECT_FALSE(tof->GetVarTab()->GetZOLTCalibrationFileName(recorded) && recorded == file);

    // A segment law and a file that is not there: the data-access failure with the file,
    // and the spectrum as it was.
    CPELTPtr<ISpectrum> segment = SegmentSpectrum(*s_pFolder, true);
    const std::vector<double> before = segment->GetData()->GetXData()->Vector();
    std::string insert;
    // The law is now a segment law, so the attempt gets as far as reading the file and fails with
    // a different code from the TOF case.
    EXPECT_EQ(
        kPSDFileReadFailed,
        CodeOf(
            [&] { CCalibrateWithPSDFileFilter::Create(file)->Filter(CPELTPtr<IObject>(segment)); },
            &insert));
    EXPECT_FALSE(insert.empty());
    EXPECT_EQ(before, segment->GetData()->GetXData()->Vector());

    // A file that is read but holds no segment of the spectrum's voltages (20 of 20) says
    // so, naming the file as a person writes it and the voltages.
    s_pFolder->Write("other.psd", "PSD 20\n3 0 0 0.05 0 0 7\n");
    uint32_t code = 0;
    std::array<std::string, 5> inserts;
    // Caught by hand because CodeOf passes on just the first insert and three are checked here.
    // The inserts are copied out before Delete, as the exception must not be used after it.
    try {
        CCalibrateWithPSDFileFilter::Create(s_pFolder->Root() + "\\other.psd")
            ->Filter(CPELTPtr<IObject>(segment));
    } catch (CPELTException* e) {
        code = static_cast<uint32_t>(e->GetCode());
        inserts = e->GetInserts();
        e->Delete();
    }
    EXPECT_EQ(code, kPSDFileHasNoSegment);
    // The filter was given the Windows form, but the message must show the native path with
    // slashes.
    EXPECT_EQ(inserts[0], s_pFolder->dir.path() + "/other.psd");
    EXPECT_EQ(inserts[1], "20");
    EXPECT_EQ(inserts[2], "20");
    // The same spectrum has now been through two failed calibrations, and its axis must still
    // equal the copy taken before the first.
    EXPECT_EQ(before, segment->GetData()->GetXData()->Vector());
}

TEST_F(SampleAnalysisProcessing,
       TheStatisticalRecalibrationOfTheFoundPeaksFollowsTheToolboxControl) {
    CPELTPtr<ISpectrum> spectrum = Spectrum();
    CPELTPtr<ISumPeakFinderParameter> sum = CSumPeakFinderParameter::Create();
    sum->SetPeakWidth(0.3);
    sum->SetSignalToNoiseThreshold(6.0);
    sum->SetBaselineFlatness(0.6);
    CPELTPtr<IPeakList> peaks(CSumPeakFinder::Create(sum)->Filter(CPELTPtr<IObject>(spectrum)));
    ASSERT_GT(peaks->GetSize(), 20u);
    std::vector<double> masses;
    // Collects the masses for the direct run from the same peak list that the control gets,
    // skipping peaks that have no mass.
    for (uint32_t i = 0; i < peaks->GetSize(); ++i) {
        double m = 0;
        if (peaks->GetItem(i)->GetMass(m))
            masses.push_back(m);
    }

    // As the domain's statistical calibration sets the control up.
    CPELTPtr<ICalibration> calibration =
        CPELTPtr<ICalibrationObject>(spectrum)->GetCalibration().Clone();
    // The control works on the clone made above and leaves its result there. The spectrum keeps
    // its old calibration, which is the starting point of the direct run further down.
    CPELTPtr<ICalibrationControl> control = CCalibrationControl::Create();
    control->SetCalibrationAlgorithm(kStatisticalReCalibrationAlgorithm);
    control->SetPeakList(peaks);
    control->SetCalibrator(calibration);
    control->SetTolerancePPM(200.0);

    using Control = Q::CReCalibrationControl;
    // The reference run. The 200 ppm repeats SetTolerancePPM above; the other settings are not
    // passed to the control, so they must agree with what it uses by itself.
    Control direct;
    direct.Set_DeltaM(0.0, 0.0);
    direct.Set_InitialMassErrorPPM(200.0);
    direct.Set_MinNumberOfCalibPoints(1, 10);
    direct.Set_ErrorMode(Control::CHECK_ALL);
    direct.Set_NumberOfIterations(10, 30.0, 50.0);
    direct.Set_ProteinProjectionMode(static_cast<Control::ENUM_PROJECTION_MODE>(6));
    Q::CCalibrator expected(CalibratorOf(spectrum));
    // expected goes in as the spectrum's calibrator and comes out recalibrated. A return of 1 or
    // more counts as success, which is asserted before the statistics are read.
    const bool succeeds =
        direct.Recalibrate(Control::RECAL_PROJECTION_AS_SET, masses, expected) >= 1;
    ASSERT_TRUE(succeeds) << "the sample's peptides are recognised";
    unsigned assigned = 0;
    double before = 0, after = 0;
    // Gives the number of peaks assigned and the deviations before and after, so it has to follow
    // Recalibrate on the same object.
    direct.Get_StdDevActive(assigned, before, after);

    EXPECT_TRUE(control->RecalibrateStatistic());
    // Read from the clone handed to the control, which shows that the result is written into that
    // object.
    EXPECT_TRUE(calibration->GetCalibrator() == expected);
    EXPECT_EQ(static_cast<int>(assigned), calibration->GetCountOfCalibrationPeaks());
    double b = 0, a = 0;
    // The control should report a standard deviation exactly when the toolbox has a positive one
    // both before and after. The test compares that answer, not the two values placed in b and a.
    EXPECT_EQ(before > 0 && after > 0, control->GetStandardDeviation(b, a));
}
