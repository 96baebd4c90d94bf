/*
 * Exercises a spectrum as one unit made of data points, a peak list, a variable table and
 * metadata. The tests check that changes to a part reach the modified flag or the registered
 * listeners, that calibration moves points and peaks together or not at all, and that a clone
 * copies its parts but keeps its parent. Several tests start from one calibrated spectrum whose
 * numbers can be recomputed by hand.
 */
#include "analysis/objects/Spectrum.h"
#include "analysis/objects/CalibrationObjects.h"
#include "analysis/objects/PELTException.h"
#include "toolbox/numerics/BaseLineParameter.h"
#include "toolbox/numerics/FilterBase.h"
#include "toolbox/numerics/FilterParameter.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace VEXA::PELT;

namespace {

uint32_t ThrownCode(const std::function<void()>& f) {
    try {
        f();
    } catch (CPELTException* e) {
        const auto code = static_cast<uint32_t>(e->GetCode());
        e->Delete();
        return code;
    }
    return 0;
}

// In these tests the law maps a point index to c0 + c1 * index, so Linear(100.0, 10.0) puts index
// 5 at mass 150.
CPELTPtr<ICalibration> Linear(double c0, double c1) {
    VEXA::QUOR::CLinearCalibrationConstants constants;
    constants.c0 = c0;
    constants.c1 = c1;
    return CCalibration::Create(constants);
}

CPELTPtr<IData1D> Array(const std::vector<double>& values) {
    CPELTPtr<IData1D> data = CData1D::Create();
    data->Vector() = values;
    // Writing through Vector() bypasses the bookkeeping of the extremes, so they are recomputed
    // before the array is used.
    data->RecalculateMinMax();
    return data;
}

CPELTPtr<IPeak> PeakAt(double mass, double intensity,
                       const CPELTPtr<ICalibration>& calibration = nullptr) {
    CPELTPtr<IPeak> peak = CPeak::Create(0, calibration);
    peak->SetMass(mass);
    peak->SetIntensity(intensity);
    return peak;
}

bool Modified(const CPELTPtr<ISpectrum>& s) {
    return CPELTPtr<IModified>(s)->IsModified();
}
void Reset(const CPELTPtr<ISpectrum>& s) {
    CPELTPtr<IModified>(s)->ResetModified();
}

class CRecorder : public CPELT, public CEventHandler, public ISpectrumEventHandler {
public:
    static CPELTPtr<CRecorder> Create() { return CPELTPtr<CRecorder>(new CRecorder()); }
    CPELTPtr<IObject> Clone() const override { return nullptr; }
    PELT_IMPLEMENT_REFCOUNT
    int64_t GetEventHandlerID() const override { return CEventHandler::GetEventHandlerID(); }
    void OnSpectrumCalibrated(const CPELTPtr<ISpectrum>&) override {
        lines.push_back("calibrated");
    }
    void OnSpectrumDataChanged(const CPELTPtr<ISpectrum>&) override { lines.push_back("data"); }
    void OnSpectrumVarTabChanged(const CPELTPtr<ISpectrum>&) override { lines.push_back("vartab"); }
    void OnSpectrumPeakListChanged(const CPELTPtr<ISpectrum>&) override {
        lines.push_back("peaklist");
    }
    void OnSpectrumMetaDataChanged(const CPELTPtr<ISpectrum>&) override {
        lines.push_back("metadata");
    }
    void OnSpectrumEnabledChanged(const CPELTPtr<ISpectrum>&) override {
        lines.push_back("enabled");
    }
    std::vector<std::string> lines;

private:
    CRecorder() = default;
};

CPELTPtr<CRecorder> Listen(const CPELTPtr<ISpectrum>& s) {
    CPELTPtr<CRecorder> recorder = CRecorder::Create();
    CPELTPtr<IEvent>(s)->AddEventHandler(CPELTPtr<IEventHandler>(recorder));
    return recorder;
}

using Lines = std::vector<std::string>;

CPELTPtr<ICalibration> Cal(const CPELTPtr<ISpectrum>& s) {
    return CPELTPtr<ICalibrationObject>(s)->GetCalibration();
}

// A spectrum of 11 points at masses 100 + 10 i under a held linear calibration, peaks at
// 120 and 150 under the same law.
CPELTPtr<ISpectrum> Calibrated() {
    CPELTPtr<ISpectrum> s = CSpectrum::Create();
    const CPELTPtr<IData2D>& data = s->GetData();
    std::vector<double> y(11, 1.0);
    y[5] = 9.0;
    // Only the intensities are given; the mass axis from 100 to 200 comes from calibrating the 11
    // points.
    data->SetYData(Array(y));
    CPELTPtr<ICalibratable>(data)->Calibrate(Linear(100.0, 10.0));
    // The calibration is read back from the data instead of reusing the one passed in, so that
    // points and peaks refer to the same held object.
    CPELTPtr<ICalibration> calibration = CPELTPtr<ICalibrationObject>(data)->GetCalibration();
    s->GetPeakList()->Add(PeakAt(120.0, 3.0, calibration));
    s->GetPeakList()->Add(PeakAt(150.0, 9.0, calibration));
    CPELTPtr<ICalibrationObject>(s->GetPeakList())->SetCalibration(calibration);
    return s;
}

} // namespace

TEST(Spectrum, ANewSpectrumHoldsEmptyPartsWithTheAxisUnits) {
    CPELTPtr<ISpectrum> s = CSpectrum::Create();
    CPELTPtr<ISpectrum> t = CSpectrum::Create();
    ASSERT_TRUE(s->GetData() && s->GetPeakList() && s->GetVarTab() && s->GetMetaData());
    EXPECT_EQ(eSpectrum, s->GetSpectrumType());
    EXPECT_FALSE(s->IsEnabled());
    EXPECT_FALSE(s->GetParentSpectrum());
    EXPECT_EQ("m/z", s->GetData()->GetXData()->GetPhysicalUnit()->GetQuantity());
    EXPECT_EQ("", s->GetData()->GetXData()->GetPhysicalUnit()->GetUnit());
    EXPECT_EQ("Intens.", s->GetData()->GetYData()->GetPhysicalUnit()->GetQuantity());
    EXPECT_EQ("a.u.", s->GetData()->GetYData()->GetPhysicalUnit()->GetUnit());
    // The second spectrum must be created directly after the first: a difference of exactly one
    // leaves no room for another object that draws from the same counter, including the parts of a
    // spectrum.
    EXPECT_EQ(CPELTPtr<ICreationCounter>(s)->GetCreationID() + 1,
              CPELTPtr<ICreationCounter>(t)->GetCreationID());
    EXPECT_FALSE(Cal(s));
}

TEST(Spectrum, ReplacingPartsMarksRewiresAndFires) {
    CPELTPtr<ISpectrum> s = CSpectrum::Create();
    Reset(s);
    EXPECT_FALSE(Modified(s));
    CPELTPtr<CRecorder> recorder = Listen(s);

    s->SetData(s->GetData()); // the same object: the event only
    EXPECT_FALSE(Modified(s));
    EXPECT_EQ(Lines{"data"}, recorder->lines);

    CPELTPtr<IData2D> old = s->GetData();
    CPELTPtr<IData2D> fresh = CData2D::Create();
    s->SetData(fresh);
    EXPECT_TRUE(Modified(s));
    // Without this reset the flag left by SetData would hide whether the old object is still
    // heard.
    Reset(s);
    old->SetStartIndex(3); // no longer heard
    EXPECT_FALSE(Modified(s));
    fresh->SetStartIndex(3); // heard through the new wiring
    EXPECT_TRUE(Modified(s));

    recorder->lines.clear();
    s->SetPeakList(CPeakList::Create());
    // A null table is accepted, and the repeated calls show that these setters fire even when the
    // value stays the same.
    s->SetVarTab(nullptr);
    s->SetVarTab(nullptr);
    s->SetMetaData(CSpectrumMetaData::Create());
    s->SetEnabled(true);
    s->SetEnabled(true);
    EXPECT_EQ((Lines{"peaklist", "vartab", "vartab", "metadata", "enabled", "enabled"}),
              recorder->lines);
    EXPECT_TRUE(s->IsEnabled());

    Reset(s);
    s->SetEnabled(false); // the flag is not touched
    EXPECT_FALSE(Modified(s));
    s->GetMetaData()->SetName("A1"); // a part's change reaches the spectrum
    EXPECT_TRUE(Modified(s));
}

TEST(Spectrum, MinMaxCombineTheDataWindowAndThePeaks) {
    CPELTPtr<ISpectrum> empty = CSpectrum::Create();
    const double big = std::numeric_limits<double>::max();
    // With neither points nor peaks the range is inverted, the largest double as minimum and its
    // negative as maximum, so the first real value merged into it replaces both ends.
    EXPECT_EQ(std::make_pair(big, -big), empty->GetMinMaxX());
    EXPECT_EQ(std::make_pair(big, -big), empty->GetMinMaxY());

    CPELTPtr<ISpectrum> s = Calibrated();
    EXPECT_EQ(std::make_pair(100.0, 200.0), s->GetMinMaxX());
    EXPECT_EQ(std::make_pair(1.0, 9.0), s->GetMinMaxY());
    // One peak outside the data widens both ranges: mass 250 passes the last point at 200, and
    // intensity 20 passes the highest point at 9.
    s->GetPeakList()->Add(PeakAt(250.0, 20.0));
    EXPECT_EQ(std::make_pair(100.0, 250.0), s->GetMinMaxX());
    EXPECT_EQ(std::make_pair(1.0, 20.0), s->GetMinMaxY());
    s->GetPeakList()->RemoveAll();
    s->GetData()->SetStartIndex(2);
    s->GetData()->SetEndIndex(4);
    // Both window ends count: indexes 2 to 4 are masses 120 to 140. The point of height 9 sits at
    // index 5, just outside, so both Y limits are 1.
    EXPECT_EQ(std::make_pair(120.0, 140.0), s->GetMinMaxX());
    EXPECT_EQ(std::make_pair(1.0, 1.0), s->GetMinMaxY());
}

TEST(Spectrum, CloneIsDeepAndKeepsTheParentChain) {
    CPELTPtr<ISpectrum> raw = Calibrated();
    CPELTPtr<ISpectrum> child = raw.Clone();
    child->SetParentSpectrum(raw);
    CPELTPtr<ISpectrum> grandchild = child.Clone();
    grandchild->SetParentSpectrum(child);
    raw->SetEnabled(true);
    CPELTPtr<ISpectrum> copy = grandchild.Clone();

    // The parent is the very same object and not a copy, so cloning does not duplicate the chain
    // above a spectrum.
    EXPECT_TRUE(copy->GetParentSpectrum() == child);
    EXPECT_NE(CPELTPtr<ICreationCounter>(copy)->GetCreationID(),
              CPELTPtr<ICreationCounter>(grandchild)->GetCreationID());
    EXPECT_TRUE(grandchild->GetRootSpectrum() == raw);
    EXPECT_TRUE(raw->GetRootSpectrum() == raw);
    EXPECT_TRUE(raw.Clone()->IsEnabled());

    copy->GetData()->GetYData()->SetItem(0, 77.0);
    EXPECT_EQ(1.0, grandchild->GetData()->GetYData()->GetItem(0));
    EXPECT_EQ(2u, copy->GetPeakList()->GetSize());
    EXPECT_FALSE(copy->GetPeakList()->GetItem(0) == grandchild->GetPeakList()->GetItem(0));
}

TEST(Spectrum, CalibrationMovesDataAndPeaksTogetherAndCarriesTheCalibrationNotes) {
    CPELTPtr<ISpectrum> s = Calibrated();
    CPELTPtr<CRecorder> recorder = Listen(s);
    CPELTPtr<ICalibration> given = Linear(100.0, 20.0);
    given->SetCountOfCalibrationPeaks(4);
    given->SetReferenceListName("Standards");
    given->SetSourceName("Spot 3");
    CPELTPtr<ICalibratable>(s)->Calibrate(given);

    // Index 10 moves to 100 + 20 * 10 = 300. The first peak stood at 120, which is index 2 under
    // the old law, and so moves to 100 + 20 * 2 = 140.
    EXPECT_EQ(300.0, s->GetData()->GetXData()->GetItem(10));
    double mass = 0;
    ASSERT_TRUE(s->GetPeakList()->GetItem(0)->GetMass(mass));
    EXPECT_EQ(140.0, mass);
    const CPELTPtr<ICalibration>& held = Cal(s);
    EXPECT_EQ(4, held->GetCountOfCalibrationPeaks());
    EXPECT_EQ("Standards", held->GetReferenceListName());
    EXPECT_EQ("Spot 3", held->GetSourceName());
    EXPECT_TRUE(CPELTPtr<ICalibrationObject>(s->GetPeakList())->GetCalibration() == held);
    // Data and peaks both changed, yet listeners hear one calibrated event and no separate data or
    // peak list event.
    EXPECT_EQ(Lines{"calibrated"}, recorder->lines);
}

TEST(Spectrum, AFailedCalibrationLeavesTheWholeSpectrumAsItWas) {
    CPELTPtr<ISpectrum> s = Calibrated();
    CPELTPtr<ICalibration> before = Cal(s);
    // A mass axis with one point out of order stays out of order under any new law.
    s->GetData()->GetXData()->Vector()[3] = 115.0;
    // Index 3 drops from 130 to 115, below the 120 before it, while the ends stay at 100 and 200.
    // The direct write makes the recalculation necessary.
    s->GetData()->RecalculateMinMax();
    const std::vector<double> masses = s->GetData()->GetXData()->Vector();
    CPELTPtr<CRecorder> recorder = Listen(s);

    // The checks after the throw cover points, peaks and both held calibrations, since a
    // half-applied change would leave points and peaks under different laws.
    EXPECT_EQ(kMassAxisNotMonotonic,
              ThrownCode([&] { CPELTPtr<ICalibratable>(s)->Calibrate(Linear(100.0, 20.0)); }));
    EXPECT_EQ(masses, s->GetData()->GetXData()->Vector());
    EXPECT_TRUE(Cal(s) == before);
    EXPECT_EQ(std::make_pair(100.0, 200.0), s->GetMinMaxX());
    double mass = 0;
    s->GetPeakList()->GetItem(0)->GetMass(mass);
    EXPECT_EQ(120.0, mass);
    EXPECT_TRUE(CPELTPtr<ICalibrationObject>(s->GetPeakList())->GetCalibration() == before);
    EXPECT_TRUE(recorder->lines.empty());

    // Once the axis is mended the spectrum calibrates.
    s->GetData()->GetXData()->Vector()[3] = 130.0;
    // The restored 130 is what the law still held gives for index 3, 100 + 10 * 3, so axis and
    // calibration agree again.
    CPELTPtr<ICalibratable>(s)->Calibrate(Linear(100.0, 20.0));
    EXPECT_EQ(300.0, s->GetData()->GetXData()->GetItem(10));
    EXPECT_EQ(Lines{"calibrated"}, recorder->lines);
}

TEST(Spectrum, FiltersRecordTheirStepInTheOperationsText) {
    CPELTPtr<ISpectrum> s = Calibrated();
    VEXA::QUOR::CSquareParameter square;
    // The width is given in points but recorded in mass units: 2 / (11 / 100) is about 18.18,
    // which the text shows as 18.
    square.Set_SmoothingWidth(2);
    square.Set_Cycles(1);
    int error = 0;
    VEXA::QUOR::CFilterBase smooth(VEXA::QUOR::CFilterBase::SQUARE_SMOOTH, square, error);
    ASSERT_EQ(1, error);
    CPELTPtr<IDateTime> date = s->GetMetaData()->GetDateTime();
    CPELTPtr<IFilterable>(s)->ApplyFilter(smooth, square);
    // The second run shows that a step is appended after a comma and does not replace the one
    // before.
    CPELTPtr<IFilterable>(s)->ApplyFilter(smooth, square);
    std::string operations;
    ASSERT_TRUE(s->GetMetaData()->GetOperations(operations));
    // Two points at 11 points per 100 m/z.
    EXPECT_EQ("Smoothed(18,1,SQ), Smoothed(18,1,SQ)", operations);
    EXPECT_FALSE(s->GetMetaData()->GetDateTime() == date);
    EXPECT_LT(s->GetData()->GetYData()->GetItem(5), 9.0);
}

TEST(Spectrum, OperationTextsOfTheParameterKinds) {
    CPELTPtr<IData2D> data = CData2D::Create();
    // The steps of 0.125 are exact in binary. Five points over a span of 0.5 give 10 per m/z, so
    // widths of 2, 15 and 40 points read 0.2, 1.5 and 4.
    data->SetXData(Array({100.0, 100.125, 100.25, 100.375, 100.5})); // 10 points per m/z
    VEXA::QUOR::CSavitskyGolayParameter sg;
    sg.Set_SmoothingWidth(2);
    sg.Set_Cycles(3);
    EXPECT_EQ("Smoothed(0.2,3,SG)", CSpectrum::OperationText(sg, data));
    VEXA::QUOR::CGaussParameter gauss;
    gauss.Set_SigmaWidth(15);
    EXPECT_EQ("Smoothed", CSpectrum::OperationText(gauss, data)); // cycles not set
    gauss.Set_Cycles(2);
    EXPECT_EQ("Smoothed(1.5,2,GA)", CSpectrum::OperationText(gauss, data));
    VEXA::QUOR::CChemNoiseParameter noise;
    noise.Set_DaAnalysisWidth(40);
    // No cycle count is set on this parameter, yet the text reports 1, unlike the Gauss case,
    // which falls back to the bare word.
    EXPECT_EQ("Smoothed(4,1,CN)", CSpectrum::OperationText(noise, data));
    VEXA::QUOR::CSlidingBaseLineParameter baseline;
    EXPECT_EQ("Baseline subtracted", CSpectrum::OperationText(baseline, data));
    baseline.Set_Flatness(0.8);
    EXPECT_EQ("Baseline subtracted(0.8)", CSpectrum::OperationText(baseline, data));
}
