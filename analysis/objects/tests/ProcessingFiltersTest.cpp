// Smoothing and baseline filters, the calibration filters, the fragment-segment paste and
// the ASCII export on small spectra built by code.

#include "analysis/objects/CalibrationFilters.h"
#include "analysis/objects/CalibrationObjects.h"
#include "analysis/objects/ExportFilters.h"
#include "analysis/objects/SpectrumCollection.h"
#include "analysis/objects/SpectrumFilters.h"
#include "analysis/objects/SpectrumKinds.h"
#include "analysis/objects/ZOLTPasteFilter.h"
#include "analysis/objects/tests/TestObjects.h"
#include "dataaccess/SORVHelper/QUORHelper.h"
#include "platform/fs/FileSystem.h"
#include "tests/support/TempDir.h"
#include "toolbox/calibration/CalibrationConstants.h"
#include "toolbox/numerics/BaseLineParameter.h"
#include "toolbox/numerics/FilterBase.h"
#include "toolbox/numerics/FilterParameter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

using namespace VEXA::PELT;
using namespace pelt_test;
namespace Q = VEXA::QUOR;

namespace {

// Gives a bare toolbox calibrator with mass = c0 + c1 * index. Where a spectrum needs a
// calibration object, the caller wraps it with CCalibration::Create.
Q::CCalibrator Linear(double c0, double c1) {
    Q::CLinearCalibrationConstants constants;
    constants.c0 = c0;
    constants.c1 = c1;
    return Q::CCalibrator(constants);
}

// Peaks on a sloping baseline, with a little deterministic ripple.
std::vector<double> Intensities(size_t n) {
    // The result depends on n alone, so tests call this again to get the unfiltered data for
    // comparison instead of keeping a copy.
    std::vector<double> y(n);
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i);
        // The baseline falls from 200 by 0.05 per point. The two bell-shaped peaks stand at point
        // 300 (height 900) and point 700 (height 400), and the sine adds at most 15 either way.
        y[i] = 200.0 - 0.05 * t + 900.0 * std::exp(-0.5 * std::pow((t - 300.0) / 6.0, 2)) +
               400.0 * std::exp(-0.5 * std::pow((t - 700.0) / 9.0, 2)) + 15.0 * std::sin(1.7 * t);
    }
    return y;
}

// An MS spectrum of n points, 10 points per m/z unit from 1000 m/z.
CPELTPtr<ISpectrum> MakeSpectrum(size_t n = 1000) {
    CPELTPtr<ISpectrum> spectrum = CMSSpectrum::Create();
    spectrum->GetData()->GetYData()->Vector() = Intensities(n);
    spectrum->GetData()->SetYData(spectrum->GetData()->GetYData());
    // Calibrate gives the data their X axis: point i lies at 1000 + 0.1 * i, so the peaks are at
    // 1030 and 1070 m/z.
    CPELTPtr<ICalibratable>(spectrum)->Calibrate(CCalibration::Create(Linear(1000.0, 0.1)));
    return spectrum;
}

// Stays empty when the metadata hold no operations, because the getter's answer is ignored.
std::string OperationsOf(const CPELTPtr<ISpectrum>& spectrum) {
    std::string text;
    spectrum->GetMetaData()->GetOperations(text);
    return text;
}

// One row ties an object filter to the same job done by hand: make builds the filter, type and
// parameters describe the matching toolbox call, and record is the text the filter must leave in
// the metadata. The settings in make and parameters have to be kept equal.
struct FilterCase {
    const char* name;
    std::function<CPELTPtr<IFilter>()> make;
    Q::CFilterBase::E_FilterMode type;
    std::function<std::unique_ptr<Q::CBaseFilterParameter>()> parameters;
    const char* record;
};

// The order matters to other tests: the median baseline is fetched by its position, index 4.
std::vector<FilterCase> FilterCases() {
    return {
        {"SavitzkyGolay", [] { return CSmoothSavitzkyGolay::Create(5, 2); },
         Q::CFilterBase::SAVITSKY_GOLAY_SMOOTH,
         [] {
             // The same 5 points and 2 cycles as in the Create call. The record gives the width in
             // m/z: 99.9 m/z over 1000 points, times 5, is 0.4995, written as 0.5.
             auto p = std::make_unique<Q::CSavitskyGolayParameter>();
             p->Set_SmoothingWidth(5);
             p->Set_Cycles(2);
             return std::unique_ptr<Q::CBaseFilterParameter>(std::move(p));
         },
         "Smoothed(0.5,2,SG)"},
        {"Gauss", [] { return CSmoothGauss::Create(3, 1); }, Q::CFilterBase::GAUSS_SMOOTH,
         [] {
             auto p = std::make_unique<Q::CGaussParameter>();
             p->Set_SigmaWidth(3);
             p->Set_Cycles(1);
             return std::unique_ptr<Q::CBaseFilterParameter>(std::move(p));
         },
         "Smoothed(0.3,1,GA)"},
        {"Square", [] { return CSmoothSquare::Create(7, 3); }, Q::CFilterBase::SQUARE_SMOOTH,
         [] {
             auto p = std::make_unique<Q::CSquareParameter>();
             p->Set_SmoothingWidth(7);
             p->Set_Cycles(3);
             return std::unique_ptr<Q::CBaseFilterParameter>(std::move(p));
         },
         "Smoothed(0.7,3,SQ)"},
        {"ChemicalNoise", [] { return CSmoothChemicalNoise::Create(20); },
         Q::CFilterBase::CHEMICAL_NOISE_SMOOTH,
         [] {
             // By the same conversion 20 becomes 1.998 and is recorded as 2. This filter is
             // created without a cycle count, and the record shows 1 for it.
             auto p = std::make_unique<Q::CChemNoiseParameter>();
             p->Set_DaAnalysisWidth(20);
             return std::unique_ptr<Q::CBaseFilterParameter>(std::move(p));
         },
         "Smoothed(2,1,CN)"},
        {"MedianBaseline", [] { return CMedianBaseline::Create(0.8); },
         Q::CFilterBase::MEDIAN_BASELINE,
         [] {
             // The flatness is no width, so the record gives it as it is, without conversion to
             // m/z.
             auto p = std::make_unique<Q::CMedianBaseLineParameter>();
             p->Set_Flatness(0.8);
             return std::unique_ptr<Q::CBaseFilterParameter>(std::move(p));
         },
         "Baseline subtracted(0.8)"},
    };
}

// The toolbox filter run directly over the spectrum's arrays with the same settings.
std::vector<double> DirectFilter(const FilterCase& c, const CPELTPtr<ISpectrum>& spectrum,
                                 bool range = false, double start = 0.0, double end = 0.0) {
    std::unique_ptr<Q::CBaseFilterParameter> parameters = c.parameters();
    // The bounds are set only on request, so that leaving them out and giving them stay two
    // different cases.
    if (range) {
        parameters->Set_StartMass(start);
        parameters->Set_EndMass(end);
    }
    // The calibrator has to be in the parameters before the filter is built from them on the lines
    // below.
    parameters->Set_Calibrator(
        CPELTPtr<ICalibrationObject>(spectrum)->GetCalibration()->GetCalibrator());
    // 1 is the toolbox's success code. It is checked after construction and again after the run,
    // as either step can fail.
    int code = 1;
    Q::CFilterBase filter(c.type, *parameters, code);
    EXPECT_EQ(1, code) << c.name;
    // Works on copies, because Filter changes y in place. The spectrum itself stays unfiltered and
    // can go through the object filter next.
    std::vector<double> x = spectrum->GetData()->GetXData()->Vector();
    std::vector<double> y = spectrum->GetData()->GetYData()->Vector();
    filter.Filter(&x, &y, code);
    EXPECT_EQ(1, code) << c.name;
    return y;
}

} // namespace

TEST(SpectrumFilters, EachGivesTheToolboxResultInPlaceAndRecordsTheStep) {
    for (const FilterCase& c : FilterCases()) {
        CPELTPtr<ISpectrum> spectrum = MakeSpectrum();
        // Must be computed before the object filter runs, since that one overwrites the spectrum's
        // own Y data.
        const std::vector<double> expected = DirectFilter(c, spectrum);
        CPELTPtr<IObject> result = c.make()->Filter(CPELTPtr<IObject>(spectrum));
        EXPECT_EQ(CPELTPtr<IObject>(spectrum), result) << c.name << ": the object itself";
        EXPECT_EQ(expected, spectrum->GetData()->GetYData()->Vector()) << c.name;
        // Chemical noise smoothing is left out of this check, so nothing is claimed about whether
        // it changes this data.
        if (c.type != Q::CFilterBase::CHEMICAL_NOISE_SMOOTH) {
            EXPECT_NE(Intensities(1000), expected) << c.name << " changes the data";
        }
        EXPECT_EQ(c.record, OperationsOf(spectrum)) << c.name;
        // A clone does the same to another spectrum; the record is appended.
        CPELTPtr<IFilter> clone(c.make()->Clone());
        // This runs on the spectrum that is already filtered, so only the record is compared: the
        // second entry follows the first after a comma and a space.
        clone->Filter(result);
        EXPECT_EQ(std::string(c.record) + ", " + c.record, OperationsOf(spectrum)) << c.name;
    }
}

TEST(SpectrumFilters, TheRecordWritesLargeWidthsWithTheRunTimesExponent) {
    // 50 points over 49 steps of 10000 m/z: 5 points are 49000 m/z.
    CPELTPtr<ISpectrum> spectrum = CMSSpectrum::Create();
    spectrum->GetData()->GetYData()->Vector() = Intensities(50);
    spectrum->GetData()->SetYData(spectrum->GetData()->GetYData());
    CPELTPtr<ICalibratable>(spectrum)->Calibrate(CCalibration::Create(Linear(1000.0, 10000.0)));
    CSmoothSavitzkyGolay::Create(5, 1)->Filter(CPELTPtr<IObject>(spectrum));
    // The exponent has three digits, e+004, where the C++ standard library on many platforms would
    // print e+04. The span of 490000 divided by 50 points and multiplied by 5 gives the 49000.
    EXPECT_EQ("Smoothed(4.9e+004,1,SG)", OperationsOf(spectrum));
}

TEST(SpectrumFilters, ARangeIsPassedOnlyWhenGivenWhateverItsBounds) {
    // The baseline works on the range only: 1040 .. 1060 m/z around the first peak.
    const FilterCase median = FilterCases()[4];
    CPELTPtr<ISpectrum> spectrum = MakeSpectrum();
    // On the axis 1000 + 0.1 * i this range covers points 400 to 600. The expected values are
    // taken before the filter changes the spectrum.
    const std::vector<double> expected = DirectFilter(median, spectrum, true, 1040.0, 1060.0);
    CMedianBaseline::Create(0.8, 1040.0, 1060.0)->Filter(CPELTPtr<IObject>(spectrum));
    EXPECT_EQ(expected, spectrum->GetData()->GetYData()->Vector());
    EXPECT_NE(DirectFilter(median, MakeSpectrum()), expected) << "the range limits the work";
    // Point 900 lies at 1090 m/z, well beyond the upper bound, and must keep its original value.
    EXPECT_EQ(Intensities(1000)[900], expected[900]) << "outside the range nothing changes";

    // Start and end equal: both are still passed, and the toolbox answers the empty
    // range as it does when called directly.
    std::unique_ptr<Q::CBaseFilterParameter> direct = median.parameters();
    // Equal bounds could be mistaken for "no range given". Passing them on anyway is what makes
    // the toolbox refuse the run, and the test first confirms this by a direct call.
    direct->Set_StartMass(1050.0);
    direct->Set_EndMass(1050.0);
    CPELTPtr<ISpectrum> same = MakeSpectrum();
    direct->Set_Calibrator(CPELTPtr<ICalibrationObject>(same)->GetCalibration()->GetCalibrator());
    int code = 1;
    Q::CFilterBase filter(median.type, *direct, code);
    // Copies again, so that the spectrum goes unchanged into the object filter below.
    std::vector<double> x = same->GetData()->GetXData()->Vector(),
                        y = same->GetData()->GetYData()->Vector();
    filter.Filter(&x, &y, code);
    ASSERT_NE(1, code) << "an empty range is the toolbox's to refuse";
    CPELTException* e = Caught(
        [&] { CMedianBaseline::Create(0.8, 1050.0, 1050.0)->Filter(CPELTPtr<IObject>(same)); });
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(static_cast<int32_t>(kFilterFailedOnData), e->GetCode());
    // The first insert of the exception carries the toolbox's own code as text, so the cause is
    // not lost behind the general error.
    EXPECT_EQ(std::to_string(code), e->GetInserts()[0]);
    // The caught exception belongs to the test and has to be deleted by hand.
    e->Delete();
}

TEST(SpectrumFilters, RefuseObjectsAndSettingsTheyCannotUse) {
    for (const FilterCase& c : FilterCases())
        EXPECT_EQ(kMissingObject,
                  ThrownCode([&] { c.make()->Filter(CPELTPtr<IObject>(CPeakList::Create())); }))
            << c.name;
    // A spectrum whose data carry no calibration.
    CPELTPtr<ISpectrum> uncalibrated = CSpectrum::Create();
    uncalibrated->GetData()->GetYData()->Vector() = Intensities(100);
    EXPECT_EQ(kMissingObject, ThrownCode([&] {
                  CMedianBaseline::Create(0.5)->Filter(CPELTPtr<IObject>(uncalibrated));
              }));
}

// ---- calibration filters ----

TEST(CalibrateFilter, CalibratesLikeTheSpectrumItselfAndRefusesOtherObjects) {
    CPELTPtr<ICalibration> calibration = CCalibration::Create(Linear(2000.0, 0.2));
    CPELTPtr<ISpectrum> viaFilter = MakeSpectrum(), direct = MakeSpectrum();
    EXPECT_EQ(CPELTPtr<IObject>(viaFilter),
              CCalibrateFilter::Create(calibration)->Filter(CPELTPtr<IObject>(viaFilter)));
    // The second spectrum starts out identical and is calibrated directly, which gives the
    // reference for the filter's X axis.
    CPELTPtr<ICalibratable>(direct)->Calibrate(calibration);
    EXPECT_EQ(direct->GetData()->GetXData()->Vector(), viaFilter->GetData()->GetXData()->Vector());
    // Checks the new law itself and not just that both ways agree: point 10 must lie at 2002.
    EXPECT_DOUBLE_EQ(2000.0 + 0.2 * 10, viaFilter->GetData()->GetXData()->GetItem(10));

    EXPECT_EQ(kMissingObject, ThrownCode([&] {
                  CCalibrateFilter::Create(calibration)
                      ->Filter(CPELTPtr<IObject>(CPeakList::Create()->GetMetaData()));
              }));
    EXPECT_EQ(kMissingObject, ThrownCode([&] {
                  // Creating the filter with a null calibration is allowed; the refusal comes only
                  // when it is used.
                  CCalibrateFilter::Create(nullptr)->Filter(CPELTPtr<IObject>(MakeSpectrum()));
              }));
}

namespace {

// A table that records the calibration file it was told.
class CFileTable : public CVarTab {
public:
    static CPELTPtr<IVarTab> Make() { return new CFileTable(); }
    CPELTPtr<IObject> Clone() const override {
        return CPELTPtr<IObject>(static_cast<IVarTab*>(new CFileTable(*this)));
    }
    bool GetZOLTCalibrationFileName(std::string& value) const override {
        // An empty name means that no file was recorded. The getter then answers false and leaves
        // the caller's string alone.
        if (m_sFile.empty())
            return false;
        value = m_sFile;
        return true;
    }
    void SetZOLTCalibrationFileName(const std::string& value) override { m_sFile = value; }

private:
    CFileTable() = default;
    // Copies the recorded name too, so a cloned table reports the same file as its source.
    CFileTable(const CFileTable&) = default;
    std::string m_sFile;
};

// A segment-like spectrum that keeps the calibration its file calibration is given.
class CFileCalibrated : public CSpectrum, public IPSDFileCalibratable {
public:
    static CPELTPtr<ISpectrum> Create() { return CPELTPtr<ISpectrum>(Hold(new CFileCalibrated())); }
    CPELTPtr<IObject> Clone() const override { return Hold(new CFileCalibrated(*this)); }
    PELT_IMPLEMENT_REFCOUNT
    _ESpectrumType GetSpectrumType() const override { return eZoltSegmentSpectrum; }
    // Only remembers what it was given and applies nothing. A null m_pGiven therefore proves that
    // the filter stopped before handing over a calibration.
    void CalibrateWithPSDFile(CPELTPtr<ICalibration> calibration) override {
        m_pGiven = calibration;
    }
    CPELTPtr<ICalibration> m_pGiven;

protected:
    CFileCalibrated() = default;
    // m_pGiven is not copied, so a clone starts as if it had never been given a calibration.
    CFileCalibrated(const CFileCalibrated& other) : CSpectrum(other), IPSDFileCalibratable(other) {}
};

CPELTPtr<ISpectrum> FileCalibrated(const Q::CCalibrator& calibrator) {
    CPELTPtr<ISpectrum> spectrum = CFileCalibrated::Create();
    // Replaces the spectrum's table with the recording one, so that a test can read back which
    // file name the filter stored.
    spectrum->SetVarTab(CFileTable::Make());
    spectrum->GetData()->GetYData()->Vector() = Intensities(100);
    CPELTPtr<ICalibrationObject>(spectrum)->SetCalibration(CCalibration::Create(calibrator));
    return spectrum;
}

// The fixed values act as a fingerprint: c1 = 1234 is looked for again after the file calibration,
// to show that the spectrum's own law survived.
Q::CTOFCalibrationConstants TOF() {
    Q::CTOFCalibrationConstants tof;
    tof.m_delay = 12.5;
    tof.m_timebase = 2.0;
    tof.c0 = 0.25;
    tof.c1 = 1234.0;
    tof.c2 = 0.5;
    return tof;
}

// Turns forward slashes into backslashes, so "/tmp/a/first.psd" becomes "\\tmp\\a\\first.psd". The
// file functions used here take such paths.
std::string Win(const std::string& native) {
    std::string path = native;
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}

} // namespace

TEST(CalibrateWithPSDFileFilter, RebuildsTheSegmentConstantsFromTheFileAndRecordsIt) {
    suite::test::TempDir dir;
    const std::string first = Win(dir.path() + "/first.psd"),
                      second = Win(dir.path() + "/SECOND.PSD");
    // In the data line the first number counts the coefficients that follow it, here three, and
    // the last one is the voltage by which the segment is found, 18000.
    ASSERT_TRUE(platform::fs::WriteFile(first, "PSDCAL 20000.0\n3 0.1 0.2 0.3 1.5 7 18000.0\n"));
    ASSERT_TRUE(platform::fs::WriteFile(second, "NEW 20000\n2 5 6 0 0 18000\n"));
    // GetZOLTCalib works on a copy of the flight-time constants and fills in the first file's
    // segment. The spectrum thus starts with fragment constants that the second file can replace.
    VEXA::SORV::CQUORHelper::ConstantsPtr constants(TOF().Copy());
    ASSERT_TRUE(
        VEXA::SORV::CQUORHelper::GetZOLTCalib(constants, first, 20000.0, 18000.0, 1500.0, 0, 99));
    CPELTPtr<ISpectrum> spectrum = FileCalibrated(Q::CCalibrator(*constants));

    EXPECT_EQ(CPELTPtr<IObject>(spectrum),
              CCalibrateWithPSDFileFilter::Create(second)->Filter(CPELTPtr<IObject>(spectrum)));
    auto* segment = dynamic_cast<CFileCalibrated*>(spectrum.Get());
    ASSERT_TRUE(segment->m_pGiven);
    EXPECT_NE(segment->m_pGiven, CPELTPtr<ICalibrationObject>(spectrum)->GetCalibration())
        << "a clone is handed over";
    EXPECT_EQ(Q::CCalibrationConstants::PSD, segment->m_pGiven->GetCalibrator().GetStrategyID());
    // The returned constants belong to the caller, so a unique_ptr takes them over, and the cast
    // below only looks at them.
    std::unique_ptr<Q::CCalibrationConstants> given(
        segment->m_pGiven->GetCalibrator().GetCalibConstants());
    auto* psd = dynamic_cast<Q::CPSDCalibrationConstants*>(given.get());
    ASSERT_NE(nullptr, psd);
    Q::CTOFCalibrationConstants tof;
    std::vector<double> coefficients;
    double reference = 0, voltage = 0, parent = 0;
    int from = 0, to = 0;
    // Fills all seven variables at once, but only the flight-time constants and the coefficients
    // are checked.
    psd->Get_Data(tof, coefficients, reference, voltage, parent, from, to);
    EXPECT_EQ((std::vector<double>{5, 6}), coefficients) << "the second file's segment";
    EXPECT_EQ(1234.0, tof.c1) << "the spectrum keeps its own flight-time law";
    std::string recorded;
    EXPECT_TRUE(spectrum->GetVarTab()->GetZOLTCalibrationFileName(recorded));
    // The name is stored just as it was given, with backslashes and capitals unchanged.
    EXPECT_EQ(second, recorded);
}

TEST(CalibrateWithPSDFileFilter, RefusesWhatItCannotCalibrateAndNeverPassesANoOpForSuccess) {
    suite::test::TempDir dir;
    const std::string file = Win(dir.path() + "/c.psd");
    ASSERT_TRUE(platform::fs::WriteFile(file, "NEW 20000\n2 5 6 0 0 18000\n"));
    // TOF constants: nothing a calibration file could change.
    CPELTPtr<ISpectrum> tofSpectrum = FileCalibrated(Q::CCalibrator(TOF()));
    EXPECT_EQ(kPSDCalibrationFailed, ThrownCode([&] {
                  CCalibrateWithPSDFileFilter::Create(file)->Filter(CPELTPtr<IObject>(tofSpectrum));
              }));
    EXPECT_FALSE(dynamic_cast<CFileCalibrated*>(tofSpectrum.Get())->m_pGiven);
    std::string recorded;
    // After a refusal the table must not name the file, or the spectrum would claim a calibration
    // it never got.
    EXPECT_FALSE(tofSpectrum->GetVarTab()->GetZOLTCalibrationFileName(recorded));

    EXPECT_EQ(kMissingObject, ThrownCode([&] {
                  CCalibrateWithPSDFileFilter::Create("")->Filter(CPELTPtr<IObject>(tofSpectrum));
              }));
    EXPECT_EQ(kMissingObject, ThrownCode([&] {
                  CCalibrateWithPSDFileFilter::Create(file)->Filter(
                      CPELTPtr<IObject>(MakeSpectrum()));
              }))
        << "a plain MS spectrum takes no calibration file";

    // PSD constants and a file that was read but has no segment of their voltage: said so,
    // with the file as a person writes it and the two voltages.
    VEXA::SORV::CQUORHelper::ConstantsPtr constants(TOF().Copy());
    const std::string good = Win(dir.path() + "/good.psd");
    ASSERT_TRUE(platform::fs::WriteFile(good, "PSDCAL 20000.0\n3 0.1 0.2 0.3 1.5 7 18000.0\n"));
    ASSERT_TRUE(
        VEXA::SORV::CQUORHelper::GetZOLTCalib(constants, good, 20000.0, 18000.0, 1500.0, 0, 99));
    CPELTPtr<ISpectrum> psdSpectrum = FileCalibrated(Q::CCalibrator(*constants));
    const std::string other = Win(dir.path() + "/other.psd");
    // This file can be read, but its only segment is for 12000, while the spectrum's constants
    // were built for 18000.
    ASSERT_TRUE(platform::fs::WriteFile(other, "X 20000\n2 5 6 0 0 12000\n"));
    CPELTException* e = Caught([&] {
        CCalibrateWithPSDFileFilter::Create(other)->Filter(CPELTPtr<IObject>(psdSpectrum));
    });
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(static_cast<int32_t>(kPSDFileHasNoSegment), e->GetCode());
    // The message shows the path with forward slashes again, although the filter was given
    // backslashes. The segment voltage and then the 20000 follow as inserts.
    EXPECT_EQ(e->GetInserts()[0], dir.path() + "/other.psd");
    EXPECT_EQ(e->GetInserts()[1], "18000");
    EXPECT_EQ(e->GetInserts()[2], "20000");
    e->Delete();
    EXPECT_FALSE(dynamic_cast<CFileCalibrated*>(psdSpectrum.Get())->m_pGiven);
}

// ---- fragment-segment paste ----

namespace {

class CZoltFactory : public CPELT, public ISpectrumFactory {
public:
    static CPELTPtr<ISpectrumFactory> Make() { return new CZoltFactory(); }
    CPELTPtr<IObject> Clone() const override {
        return CPELTPtr<IObject>(static_cast<ISpectrumFactory*>(new CZoltFactory()));
    }
    PELT_IMPLEMENT_REFCOUNT
    CPELTPtr<ISpectrum> CreateSpectrum(_ESpectrumType type) override {
        // The paste filter gets its result object from this factory, and it must ask for exactly
        // this type.
        EXPECT_EQ(eZoltSpectrum, type);
        return CZOLTSpectrum::Create();
    }
};

// start and end are indices into x and y, and both belong to the window; an end before the start
// makes the window empty. Out-of-range values are passed through on purpose, for the refusal
// tests.
CPELTPtr<ISpectrum> Segment(std::vector<double> x, std::vector<double> y, int start, int end,
                            const std::string& name = "segment") {
    CPELTPtr<ISpectrum> s = CSpectrum::Create();
    s->GetData()->GetXData()->Vector() = std::move(x);
    s->GetData()->GetYData()->Vector() = std::move(y);
    s->GetData()->SetYData(s->GetData()->GetYData());
    s->GetData()->SetStartIndex(start);
    s->GetData()->SetEndIndex(end);
    s->GetMetaData()->SetName(name);
    // The operations and the path are there to show that a pasted spectrum does not inherit them
    // from its segments.
    s->GetMetaData()->SetOperations("Smoothed");
    s->GetMetaData()->SetFilePath("C:\\data\\seg");
    return s;
}

CPELTPtr<ISpectrum> Paste(const std::vector<CPELTPtr<ISpectrum>>& segments) {
    // The order of the vector becomes the order in the collection, which decides between segments
    // that start at the same mass.
    CPELTPtr<ISpectrumCollection> collection = CSpectrumCollection::Create();
    for (const auto& s : segments)
        collection->Add(s);
    return CPELTPtr<ISpectrum>(
        CZOLTPasteFilter::Create(CZoltFactory::Make())->Filter(CPELTPtr<IObject>(collection)));
}

} // namespace

TEST(ZOLTPasteFilter, ResamplesOneSegmentOntoTheMeanSpacing) {
    // Four points over three units: 4/3 points per unit, a step of 0.75, n = 4.
    CPELTPtr<ISpectrum> pasted =
        Paste({Segment({100, 101, 102, 103}, {0, 10, 30, 60}, 0, 3, "first")});
    ASSERT_TRUE(pasted);
    EXPECT_EQ(eZoltSpectrum, pasted->GetSpectrumType());
    const std::vector<double>& x = pasted->GetData()->GetXData()->Vector();
    const std::vector<double>& y = pasted->GetData()->GetYData()->Vector();
    ASSERT_EQ(5u, x.size());
    for (size_t k = 0; k < 5; ++k)
        EXPECT_NEAR(100.0 + 0.75 * static_cast<double>(k), x[k], 1e-12) << k;
    // Interpolated between the pasted neighbours; the last value is the last pasted one.
    const std::vector<double> expected{0.0, 7.5, 20.0, 37.5, 60.0};
    ASSERT_EQ(5u, y.size());
    for (size_t k = 0; k < 5; ++k)
        EXPECT_NEAR(expected[k], y[k], 1e-9) << k;
    EXPECT_EQ(0, pasted->GetData()->GetStartIndex());
    // Four steps make five points, and the window of the result covers all of them.
    EXPECT_EQ(4, pasted->GetData()->GetEndIndex());
    const CPELTPtr<ICalibration>& calibration =
        CPELTPtr<ICalibrationObject>(pasted)->GetCalibration();
    ASSERT_TRUE(calibration);
    // Exact equality is wanted here: the calibration of the result must reproduce its X values
    // without any rounding difference.
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(calibration->IndexToMass(k), x[static_cast<size_t>(k)]) << k;
    // The "x" values show that the path and operations were really written as empty. A getter that
    // left them alone would fail the checks below.
    std::string name, path = "x", operations = "x";
    EXPECT_TRUE(pasted->GetMetaData()->GetName(name));
    EXPECT_EQ("zolt", name);
    pasted->GetMetaData()->GetFilePath(path);
    pasted->GetMetaData()->GetOperations(operations);
    EXPECT_EQ("", path);
    EXPECT_EQ("", operations);
}

TEST(ZOLTPasteFilter, PastesInMassOrderAndTheEarlierOfTwoEqualStartsWins) {
    CPELTPtr<ISpectrum> high = Segment({200, 201, 202}, {5, 5, 5}, 0, 2);
    CPELTPtr<ISpectrum> low = Segment({100, 101, 102}, {1, 1, 1}, 0, 2);
    CPELTPtr<ISpectrum> lowAgain = Segment({100, 101, 102}, {9, 9, 9}, 0, 2);
    // The heavy segment is given first, so the right result needs sorting. The two light ones
    // start at the same mass, and the one earlier in the collection supplies the values.
    CPELTPtr<ISpectrum> pasted = Paste({high, low, lowAgain});
    const std::vector<double>& x = pasted->GetData()->GetXData()->Vector();
    const std::vector<double>& y = pasted->GetData()->GetYData()->Vector();
    ASSERT_FALSE(x.empty());
    EXPECT_DOUBLE_EQ(100.0, x.front());
    // The axis is a whole number of equal steps, so its end may miss 202 slightly; one step is 3 /
    // (1.5 + 1.5 + 1.5), about 0.67.
    EXPECT_NEAR(202.0, x.back(), 0.75);
    EXPECT_EQ(5.0, y.back());
    // Every point of the low segment's span comes from the first low segment, never 9.
    for (size_t k = 0; k < x.size() && x[k] <= 102.0; ++k)
        EXPECT_NEAR(1.0, y[k], 1e-12) << k;
    // The segments stay as they were.
    EXPECT_EQ((std::vector<double>{200, 201, 202}), high->GetData()->GetXData()->Vector());
    EXPECT_TRUE(CZOLTPasteFilter::SortSpectraByMass(low, high));
    // Equal starting masses compare as false, as a sort needs from its comparison: neither of the
    // two comes before the other.
    EXPECT_FALSE(CZOLTPasteFilter::SortSpectraByMass(low, lowAgain));
}

TEST(ZOLTPasteFilter, EmptyWindowsCountInTheSpacingAndANegativeStartBeginsAtZero) {
    // The second segment contributes no point but its spacing counts: a step of
    // 2 / (4/3 + 3/4) = 0.96, so the three units take round(3.125) = 3 steps.
    CPELTPtr<ISpectrum> pasted = Paste({Segment({100, 101, 102, 103}, {0, 1, 2, 3}, 0, 3),
                                        Segment({300, 302, 304}, {7, 7, 7}, 2, 1)});
    const std::vector<double>& x = pasted->GetData()->GetXData()->Vector();
    ASSERT_EQ(4u, x.size());
    // Three steps of 0.96 end at 102.88, short of the last mass of 103. The final Y is still the
    // last pasted value, 3, and not an interpolated 2.88.
    EXPECT_NEAR(100.96, x[1], 1e-12);
    EXPECT_EQ(3.0, pasted->GetData()->GetYData()->GetItem(3))
        << "the last pasted value, not the empty segment's";

    // The masses begin at -2, but the resulting axis may not start below 0.
    CPELTPtr<ISpectrum> negative = Paste({Segment({-2, -1, 0, 1}, {1, 2, 3, 4}, 0, 3)});
    EXPECT_DOUBLE_EQ(0.0, negative->GetData()->GetXData()->GetItem(0));
}

TEST(ZOLTPasteFilter, RefusesWhatHasNoMassScaleOrNoPoint) {
    // An empty collection is no error: the filter answers null without throwing, unlike the cases
    // below.
    EXPECT_FALSE(Paste({})) << "an empty collection gives no spectrum";
    // Every X without span: no step for the axis (would be a slope of 1/0).
    EXPECT_EQ(kNoMassSpanToPaste, ThrownCode([&] { Paste({Segment({100, 100}, {1, 2}, 0, 1)}); }));
    // No window gives a point.
    EXPECT_EQ(kMissingObject, ThrownCode([&] {
                  Paste({Segment({100, 101, 102}, {1, 2, 3}, 2, 1)});
              }));
    // A window beyond the arrays is refused rather than read.
    EXPECT_EQ(kIndexOutOfRange, ThrownCode([&] {
                  // The window ends at index 7 in arrays of three points.
                  Paste({Segment({100, 101, 102}, {1, 2, 3}, 0, 7)});
              }));
    EXPECT_EQ(kMissingObject, ThrownCode([&] {
                  CZOLTPasteFilter::Create(CZoltFactory::Make())
                      ->Filter(CPELTPtr<IObject>(MakeSpectrum()));
              }));
    EXPECT_EQ(kMissingObject, ThrownCode([&] {
                  // The collection is empty as well, yet the result is an exception and not null,
                  // so the missing factory is noticed first.
                  CZOLTPasteFilter::Create(nullptr)->Filter(
                      CPELTPtr<IObject>(CSpectrumCollection::Create()));
              }));
}

// ---- ASCII export ----

namespace {

// The lengths of x and y may differ, which one of the export cases makes use of.
CPELTPtr<IData2D> Data(std::vector<double> x, std::vector<double> y) {
    CPELTPtr<IData2D> data = CData2D::Create();
    data->GetXData()->Vector() = std::move(x);
    data->GetYData()->Vector() = std::move(y);
    return data;
}

std::string Exported(const CPELTPtr<IData2D>& data, int massDigits, int intensityDigits) {
    suite::test::TempDir dir;
    const std::string path = Win(dir.path() + "/export.txt");
    // The filter must answer the very object it was given. The file is read back before the
    // function ends, while the temporary folder is still in place.
    EXPECT_EQ(CPELTPtr<IObject>(data),
              CExportData2DAsASCIIFilter::Create(path, massDigits, intensityDigits)
                  ->Filter(CPELTPtr<IObject>(data)));
    std::string bytes;
    EXPECT_TRUE(platform::fs::ReadFile(path, bytes));
    return bytes;
}

} // namespace

TEST(ASCIIExport, WritesEveryPointAsFixedPointLinesByteForByte) {
    // The expected text is written out in full, line ends included, because the format is checked
    // byte for byte.
    struct Case {
        std::vector<double> x, y;
        int massDigits, intensityDigits;
        const char* bytes;
    };
    // A negative value that rounds to zero keeps its sign, "-0". Three X values with two Y values
    // give two lines, and no points give an empty file. Large and tiny numbers are written out
    // without an exponent.
    const Case cases[] = {
        {{7.26, 9.5}, {-3.5, 2}, 1, 2, "7.3 -3.50\r\n9.5 2.00\r\n"},
        {{7.26}, {12.75}, 0, 1, "7 12.8\r\n"},
        {{1234.56789}, {-0.25}, 3, 0, "1234.568 -0\r\n"},
        {{1.5, 2.5, 3.5}, {10, 20}, 2, 0, "1.50 10\r\n2.50 20\r\n"},
        {{}, {}, 3, 0, ""},
        {{1e9}, {1e-9}, 1, 12, "1000000000.0 0.000000001000\r\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.bytes, Exported(Data(c.x, c.y), c.massDigits, c.intensityDigits));
}

TEST(ASCIIExport, TheSpectrumFilterWritesAllPointsWhateverTheWindow) {
    CPELTPtr<ISpectrum> spectrum = MakeSpectrum(30);
    // The window covers 11 of the 30 points. All 30 lines must still be written, so the export
    // does not look at it.
    spectrum->GetData()->SetStartIndex(10);
    spectrum->GetData()->SetEndIndex(20);
    suite::test::TempDir dir;
    const std::string path = Win(dir.path() + "/spectrum.txt");
    // Old contents are put in place to show that the export replaces the file instead of appending
    // to it.
    ASSERT_TRUE(platform::fs::WriteFile(path, "old contents that are longer than nothing"));
    CPELTPtr<IObject> result =
        CExportSpectrumAsASCIIFilter::Create(path, 3, 0)->Filter(CPELTPtr<IObject>(spectrum));
    EXPECT_EQ(CPELTPtr<IObject>(spectrum->GetData()), result) << "the data object is answered";
    std::string bytes;
    ASSERT_TRUE(platform::fs::ReadFile(path, bytes));
    // Comparing with FormatPoints shows that the file holds exactly the formatted text; the two
    // checks after it pin down the first line and the number of lines by hand.
    EXPECT_EQ(CExportData2DAsASCIIFilter::FormatPoints(spectrum->GetData()->GetXData()->Vector(),
                                                       spectrum->GetData()->GetYData()->Vector(), 3,
                                                       0),
              bytes);
    // Point 0 has the full baseline of 200, no ripple because sin(0) is 0, and a peak contribution
    // far too small to see.
    EXPECT_EQ(0u, bytes.find("1000.000 200\r\n1000.100 "));
    EXPECT_EQ(30, std::count(bytes.begin(), bytes.end(), '\n'));
}

TEST(ASCIIExport, AFileThatCannotBeWrittenIsReportedAndObjectsOfTheWrongKindRefused) {
    suite::test::TempDir dir;
    // The folder does not exist, and the export must fail instead of creating it.
    const std::string path = Win(dir.path() + "/missing/folder/export.txt");
    CPELTException* e = Caught([&] {
        CExportSpectrumAsASCIIFilter::Create(path, 3, 0)
            ->Filter(CPELTPtr<IObject>(MakeSpectrum(10)));
    });
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(static_cast<int32_t>(kWriteFailed), e->GetCode());
    // The second insert names the file, with the path just as it was given.
    EXPECT_EQ(path, e->GetInserts()[1]);
    e->Delete();
    EXPECT_FALSE(platform::fs::Exists(path));

    // The path is still the unwritable one, but the code is kMissingObject, so the kind of object
    // is checked before any writing.
    EXPECT_EQ(kMissingObject, ThrownCode([&] {
                  CExportSpectrumAsASCIIFilter::Create(path, 3, 0)
                      ->Filter(CPELTPtr<IObject>(CPeakList::Create()));
              }));
    // The data filter takes only a data object and does not look for one inside a spectrum; that
    // is the job of the spectrum filter.
    EXPECT_EQ(kMissingObject, ThrownCode([&] {
                  CExportData2DAsASCIIFilter::Create(path, 3, 0)
                      ->Filter(CPELTPtr<IObject>(MakeSpectrum(10)));
              }));
    CPELTPtr<IData2D> noY = Data({1}, {1});
    // Without a Y array there is nothing to pair with the X values, and the filter refuses instead
    // of treating it as empty.
    noY->SetYData(nullptr);
    EXPECT_EQ(kMissingObject, ThrownCode([&] {
                  CExportData2DAsASCIIFilter::Create(path, 3, 0)->Filter(CPELTPtr<IObject>(noY));
              }));
}
