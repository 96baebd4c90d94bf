// Peak-finder parameters and filters: a filter run on a synthetic peptide spectrum gives
// the peaks the toolbox finder gives for the same settings, with the spectrum's
// calibrator, detection mode and point request passed through.

#include "analysis/objects/CalibrationObjects.h"
#include "analysis/objects/PeakFinders.h"
#include "analysis/objects/SpectrumKinds.h"
#include "analysis/objects/tests/TestObjects.h"
#include "tests/support/PeptideSpectrum.h"
#include "toolbox/annotation/QuilParameter.h"
#include "toolbox/annotation/QuilResult.h"
#include "toolbox/calibration/CalibrationConstants.h"
#include "toolbox/numerics/BaseLineParameter.h"
#include "toolbox/peaks/FinderBase.h"
#include "toolbox/peaks/PeakFinderResult.h"
#include "toolbox/peaks/StandardFinderParameter.h"
#include "toolbox/peaks/StandardFinderResult.h"
#include "toolbox/peaks/SumPeakFinderParameter.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace VEXA::PELT;
using namespace pelt_test;
namespace Q = VEXA::QUOR;

namespace {

// Built once, on the first call, and shared by the tests that follow. It is handed out as const,
// so code that needs to change the data has to take its own copy.
const suite::test::PeptideSpectrum& Sample() {
    static const suite::test::PeptideSpectrum s = suite::test::MakePeptideSpectrum();
    return s;
}

// An MS spectrum holding the sample's intensities, calibrated with its calibrator.
CPELTPtr<ISpectrum> SampleSpectrum() {
    CPELTPtr<ISpectrum> spectrum = CMSSpectrum::Create();
    spectrum->GetData()->GetYData()->Vector() = Sample().intensities;
    spectrum->GetData()->SetYData(spectrum->GetData()->GetYData());
    // The calibration is reached through a capability cast, so the object behind ISpectrum has to
    // implement ICalibratable too; a failed cast would give a null pointer here.
    CPELTPtr<ICalibratable>(spectrum)->Calibrate(CCalibration::Create(Sample().calibrator));
    return spectrum;
}

// The defaulted comparison is exact on both doubles, with no tolerance. A filter therefore matches
// a direct toolbox run only if both compute from the same input and the same settings.
struct Found {
    double mass, intensity;
    bool operator==(const Found&) const = default;
};

// Keeps the order of the list, so comparing the answer with an expected vector also checks the
// order. A result that is no peak list records a failure and gives an empty vector, because the
// loop condition tests the pointer before it asks for the size.
std::vector<Found> PeaksOf(const CPELTPtr<IObject>& result) {
    CPELTPtr<IPeakList> list(result);
    EXPECT_TRUE(list);
    std::vector<Found> found;
    for (uint32_t i = 0; list && i < list->GetSize(); ++i) {
        // Zeroed so that the pair holds defined values even if a getter fails; EXPECT_TRUE reports
        // the failure but does not stop the loop.
        Found f{};
        EXPECT_TRUE(list->GetItem(i)->GetMass(f.mass));
        EXPECT_TRUE(list->GetItem(i)->GetIntensity(f.intensity));
        found.push_back(f);
    }
    return found;
}

// The rows of a direct toolbox run with the valid m/z and intensity, in m/z order.
template <class Rows, class Usable, class Take>
std::vector<Found> Direct(const Rows& rows, Usable usable, Take take) {
    std::vector<Found> found;
    for (const auto& row : rows)
        if (usable(row))
            found.push_back(take(row));
    // The filters deliver their peaks in m/z order, so the direct rows are put in that order
    // before the comparison. The stable sort keeps rows of equal m/z in the order the toolbox gave
    // them.
    std::stable_sort(found.begin(), found.end(),
                     [](const Found& a, const Found& b) { return a.mass < b.mass; });
    return found;
}

// Runs the toolbox finder of a strategy on the sample's data, as the spectrum would.
template <class Result>
int RunToolbox(Q::CFinderBase::STRATEGY_ID id, Q::CParameter& parameters, Result& result,
               const double* pointMass = nullptr) {
    // Code 1 means success. Each step runs only if the one before left the code at 1, and the
    // first other code goes back to the caller. Callers look at the code before they rely on the
    // result.
    Q::CFinderBase finder(id);
    int code = 1;
    finder.SetParameter(parameters, code);
    if (code != 1)
        return code;
    // The finder takes pointers to vectors it may change, such as when a baseline is subtracted,
    // so it gets copies and the shared sample stays intact for later tests.
    std::vector<double> x = Sample().masses, y = Sample().intensities;
    if (pointMass) {
        // A point request needs its preparation step first, and PointDetect then fills the result
        // itself. The full run below detects on the arrays and fetches the result in a second
        // call.
        finder.PreparePointDetect(&x, &y, code);
        if (code == 1)
            finder.PointDetect(*pointMass, result, code);
    } else {
        finder.Detect(&x, &y, code);
        if (code == 1)
            finder.GetResult(result, code);
    }
    return code;
}

// A row counts only if both its mass and its intensity are flagged valid, since Found has no way
// to express a missing value.
std::vector<Found> StandardRows(const Q::CStandardFinderResult& result) {
    return Direct(
        result.GetResultRef(),
        [](const Q::tagStandardFinderResult& r) { return r.MassValid && r.IntensityValid; },
        [](const Q::tagStandardFinderResult& r) {
            return Found{r.Mass, r.Intensity};
        });
}

} // namespace

TEST(PeakFinderParameter, EveryKeyIsAbsentUntilSetAndReadsBackThroughItsMapKey) {
    CPELTPtr<ISumPeakFinderParameter> sum = CSumPeakFinderParameter::Create();
    // The outputs start with recognisable values, so a getter that answers false but still writes
    // to its output is noticed by the checks further down.
    double d = -7.0;
    int i = -7;
    std::string text = "kept";
    EXPECT_FALSE(sum->GetStartMass(d));
    EXPECT_FALSE(sum->GetBaselineFlatness(d));
    EXPECT_FALSE(sum->GetSummationWidth(i));
    EXPECT_FALSE(sum->GetApplicationName(text));
    EXPECT_EQ(-7.0, d);
    EXPECT_EQ("kept", text);

    sum->SetBaselineFlatness(0.4);
    double viaMap = 0.0;
    // The typed setter and the generic map share one store: the value set as a baseline flatness
    // is found under the key "BaselineFlatness". Code that uses the key directly depends on this
    // spelling.
    EXPECT_TRUE(CPELTPtr<IValueMap>(sum)->GetDoubleValue("BaselineFlatness", viaMap));
    EXPECT_EQ(0.4, viaMap);

    // A key holding another type reads as absent and leaves the output alone.
    CPELTPtr<IValueMap>(sum)->SetStringValue("StartMass", "800");
    d = -7.0;
    EXPECT_FALSE(sum->GetStartMass(d));
    EXPECT_EQ(-7.0, d);

    CPELTPtr<IQuilPeakFinderParameter> quil = CQuilPeakFinderParameter::Create();
    // An empty list is a set value, not an absent one. The getter answers true and replaces the
    // 1.0 already in the output with nothing.
    quil->SetExclusionMassRanges({});
    std::vector<double> ranges{1.0};
    EXPECT_TRUE(quil->GetExclusionMassRanges(ranges));
    EXPECT_TRUE(ranges.empty());
    quil->SetBuildingBlockStrings({"C6H10O5", "H2O"});
    CPELTPtr<IQuilPeakFinderParameter> copy(quil->Clone());
    std::vector<std::string> blocks;
    EXPECT_TRUE(copy->GetBuildingBlockStrings(blocks));
    EXPECT_EQ((std::vector<std::string>{"C6H10O5", "H2O"}), blocks);
    // The copy holds exactly the two keys set above, the exclusion ranges, although empty, and the
    // building blocks. Reading a key does not create an entry.
    EXPECT_EQ(2u, CPELTPtr<IValueMap>(copy)->GetSize());
}

TEST(PeakFinderParameter, SettersMarkTheObjectModified) {
    CPELTPtr<IStandardPeakFinderParameter> p = CStandardPeakFinderParameter::Create();
    // The flag is cleared first, so that the state seen afterwards can come only from the setter
    // and not from the creation.
    CPELTPtr<IModified>(p)->ResetModified();
    p->SetAreaLevelBaseline(2);
    EXPECT_TRUE(CPELTPtr<IModified>(p)->IsModified());
}

// Detection mode of the method -> toolbox algorithm and the value written into the peaks.
struct ModeCase {
    // False leaves the algorithm key out of the parameters altogether, and the mode beside it is
    // then not used.
    bool set;
    int mode;
    uint32_t toolboxAlgorithm;
    int peakValue;
};

class StandardFinderModes : public ::testing::TestWithParam<ModeCase> {};

// Runs the filter and the toolbox finder with the same range, threshold and algorithm and expects
// identical peaks. After that it checks what the filter adds on its own: the calibration, the
// algorithm value in each peak and the metadata.
TEST_P(StandardFinderModes, FindTheToolboxPeaksWithTheMappedDetectionAlgorithm) {
    const ModeCase c = GetParam();
    CPELTPtr<ISpectrum> spectrum = SampleSpectrum();
    CPELTPtr<IStandardPeakFinderParameter> parameters = CStandardPeakFinderParameter::Create();
    parameters->SetStartMass(900.0);
    parameters->SetEndMass(3000.0);
    parameters->SetSignalToNoiseThreshold(6.0);
    parameters->SetApplicationName("Peakora");
    if (c.set)
        parameters->SetPeakFinderAlgorithm(c.mode);
    CPELTPtr<IFilter> filter = CStandardPeakFinder::Create(parameters);
    CPELTPtr<IObject> result = filter->Filter(CPELTPtr<IObject>(spectrum));

    Q::CStandardFinderParameter toolbox;
    toolbox.Set_StartMass(900.0);
    toolbox.Set_EndMass(3000.0);
    toolbox.Set_ThreshSN(6.0);
    // The filter takes the calibrator from the spectrum, while the direct run has no spectrum and
    // must be given it explicitly.
    toolbox.Set_Calibrator(Sample().calibrator);
    toolbox.Set_PeakDetectionAlgorithm(c.toolboxAlgorithm);
    Q::CStandardFinderResult direct;
    ASSERT_EQ(1, RunToolbox(Q::CFinderBase::STANDARD_FINDER, toolbox, direct));
    const std::vector<Found> expected = StandardRows(direct);
    // Guards the comparison below: two empty lists would be equal and prove nothing.
    ASSERT_GT(expected.size(), 10u);
    EXPECT_EQ(expected, PeaksOf(result));

    CPELTPtr<IPeakList> list(result);
    const CPELTPtr<ICalibration>& calibration =
        CPELTPtr<ICalibrationObject>(spectrum)->GetCalibration();
    // List and peaks refer to the spectrum's calibration object itself. The comparison is by
    // identity, so an equal copy would not pass.
    EXPECT_EQ(calibration, CPELTPtr<ICalibrationObject>(list)->GetCalibration());
    for (uint32_t i = 0; i < list->GetSize(); ++i) {
        int meth = -1;
        EXPECT_TRUE(list->GetItem(i)->GetPeakFinderAlgorithm(meth));
        EXPECT_EQ(c.peakValue, meth);
        EXPECT_EQ(calibration, CPELTPtr<ICalibrationObject>(list->GetItem(i))->GetCalibration());
    }
    std::string creator;
    EXPECT_TRUE(list->GetMetaData()->GetCreatorName(creator));
    EXPECT_EQ("Peakora", creator);
    uint32_t averaged = 0;
    EXPECT_TRUE(list->GetMetaData()->GetCountOfAveragedSpectra(averaged));
    EXPECT_EQ(1u, averaged) << "a table without the count counts one spectrum";
    EXPECT_EQ(0u, spectrum->GetPeakList()->GetSize()) << "the spectrum's own list is not touched";
}

// Mode 1 maps to toolbox algorithm 0 and mode 2 to 1, while an unset mode, 0 and the unmapped 7
// all fall to 3. The peaks carry the mode as it was set, so 7 stays 7 although the toolbox ran
// with 3, and an unset mode is written as 0.
INSTANTIATE_TEST_SUITE_P(Modes, StandardFinderModes,
                         ::testing::Values(ModeCase{false, 0, 3u, 0}, ModeCase{true, 0, 3u, 0},
                                           ModeCase{true, 1, 0u, 1}, ModeCase{true, 2, 1u, 2},
                                           ModeCase{true, 7, 3u, 7}),
                         [](const ::testing::TestParamInfo<ModeCase>& info) {
                             // Test names must be unique within the suite. The unset case also has
                             // mode 0, so without its own name it would collide with the case that
                             // sets 0.
                             return info.param.set ? "Mode" + std::to_string(info.param.mode)
                                                   : std::string("NoMode");
                         });

// Setting a point mass switches the filter from a full detection to the point path, which the
// direct run takes when it is given a target. No algorithm is set, so the toolbox side uses 3, as
// in the unset mode case above.
TEST(StandardPeakFinder, PointDetectionGivesTheToolboxPeakAtThatMass) {
    const double target = Sample().peaks[5].monoisotopicMass;
    CPELTPtr<IStandardPeakFinderParameter> parameters = CStandardPeakFinderParameter::Create();
    parameters->SetPointDetectMass(target);
    CPELTPtr<IObject> result =
        CStandardPeakFinder::Create(parameters)->Filter(CPELTPtr<IObject>(SampleSpectrum()));

    Q::CStandardFinderParameter toolbox;
    toolbox.Set_Calibrator(Sample().calibrator);
    toolbox.Set_PeakDetectionAlgorithm(3u);
    Q::CStandardFinderResult direct;
    ASSERT_EQ(1, RunToolbox(Q::CFinderBase::STANDARD_FINDER, toolbox, direct, &target));
    const std::vector<Found> expected = StandardRows(direct);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(expected, PeaksOf(result));
    // Starts non-empty, so the check below passes only if the getter really writes the empty
    // string.
    std::string creator = "x";
    EXPECT_TRUE(CPELTPtr<IPeakList>(result)->GetMetaData()->GetCreatorName(creator));
    EXPECT_EQ("", creator) << "no application name gives the empty creator";
}

// A filter refers to its parameter object instead of copying it, and a clone refers to the same
// one. The clone is made before the change and must still see the new start mass.
TEST(StandardPeakFinder, ALaterChangeOfTheSharedParametersReachesTheNextRun) {
    CPELTPtr<IStandardPeakFinderParameter> parameters = CStandardPeakFinderParameter::Create();
    CPELTPtr<IFilter> first = CStandardPeakFinder::Create(parameters);
    CPELTPtr<IFilter> second(first->Clone());
    CPELTPtr<ISpectrum> spectrum = SampleSpectrum();
    // The count with no start mass set is the reference; raising the start to 2500 must leave
    // fewer peaks, but not none.
    const size_t all = PeaksOf(first->Filter(CPELTPtr<IObject>(spectrum))).size();
    parameters->SetStartMass(2500.0);
    for (const CPELTPtr<IFilter>& filter : {first, second}) {
        const std::vector<Found> found = PeaksOf(filter->Filter(CPELTPtr<IObject>(spectrum)));
        EXPECT_LT(found.size(), all);
        ASSERT_FALSE(found.empty());
        // Allows 10 units below the start mass of 2500, so the check does not depend on how
        // exactly the finder cuts at the border.
        EXPECT_GE(found.front().mass, 2490.0);
    }
}

TEST(SumPeakFinder, FindsTheToolboxPeaksWithBaselineAndVaryingWidth) {
    struct Case {
        bool withEnd;
    };
    // Runs once with the end of the varying width and once without, since the filter passes the
    // varying width on only as a complete set.
    for (Case c : {Case{true}, Case{false}}) {
        CPELTPtr<ISumPeakFinderParameter> parameters = CSumPeakFinderParameter::Create();
        parameters->SetStartMass(850.0);
        parameters->SetSignalToNoiseThreshold(5.0);
        parameters->SetPeakWidth(0.2);
        parameters->SetBaselineFlatness(0.5);
        parameters->SetMedianBaselineLevel(0.4);
        parameters->SetSummationWidth(3);
        parameters->SetVaryingPeakWidthStart(0.1);
        if (c.withEnd)
            parameters->SetVaryingPeakWidthEnd(0.5);
        parameters->SetVaryingPeakWidthSegments(4);
        CPELTPtr<IObject> result =
            CSumPeakFinder::Create(parameters)->Filter(CPELTPtr<IObject>(SampleSpectrum()));

        Q::CSumPeakFinderParameter toolbox;
        toolbox.Set_StartMass(850.0);
        toolbox.Set_ThreshSN(5.0);
        toolbox.Set_PeakWidth(0.2);
        toolbox.Set_Calibrator(Sample().calibrator);
        // The baseline is a parameter object of its own with its own calibrator. It is handed over
        // by address, so it is kept in the same scope as the run that uses it.
        Q::CMedianBaseLineParameter baseline;
        baseline.Set_Flatness(0.5);
        baseline.Set_MedianLevel(0.4);
        baseline.Set_Calibrator(Sample().calibrator);
        toolbox.Set_BaseLineParameter(&baseline);
        toolbox.Set_SummationWidth(3);
        // Without the end value the toolbox gets no varying width at all. The start of 0.1 and the
        // 4 segments set on the filter's parameters then have no effect on the peaks.
        if (c.withEnd)
            toolbox.Set_VaryingPeakWidth(0.1, 0.5, 4);
        Q::CPeakFinderResult direct;
        ASSERT_EQ(1, RunToolbox(Q::CFinderBase::SUM_FINDER, toolbox, direct));
        const std::vector<Found> expected = Direct(
            direct.GetResultRef(),
            [](const Q::tagPeakFinderResult& r) { return r.MassValid && r.IntensityValid; },
            [](const Q::tagPeakFinderResult& r) {
                return Found{r.Mass, r.Intensity};
            });
        ASSERT_GT(expected.size(), 10u) << c.withEnd;
        EXPECT_EQ(expected, PeaksOf(result)) << c.withEnd;
        int meth = -1;
        CPELTPtr<IPeakList>(result)->GetItem(0)->GetPeakFinderAlgorithm(meth);
        EXPECT_EQ(kSumFinder, meth);
    }
}

namespace {

// The calibrator and the spectrum kind are set only on this side. QuilParameters sets neither, so
// equal results require the filter to supply both for the sample. The range and charge limit must
// stay the same in both functions.
Q::CQuilParameter QuilToolboxParameters() {
    Q::CQuilParameter toolbox;
    toolbox.Set_StartMass(900.0);
    toolbox.Set_EndMass(1600.0);
    toolbox.Set_Calibrator(Sample().calibrator);
    toolbox.Set_ChargeLimit(1);
    toolbox.Set_KindOfSpectrum(Q::CBaseFinderParameter::SPECTRUM_TOF);
    return toolbox;
}

CPELTPtr<IQuilPeakFinderParameter> QuilParameters() {
    CPELTPtr<IQuilPeakFinderParameter> parameters = CQuilPeakFinderParameter::Create();
    parameters->SetStartMass(900.0);
    parameters->SetEndMass(1600.0);
    parameters->SetChargeLimit(1);
    return parameters;
}

// Uses the monoisotopic mass and intensity, not the row's plain ones, because those are the values
// the filter's peaks show.
std::vector<Found> QuilRows(const Q::CQuilResult& result) {
    using R = Q::tagQuilFinderResult;
    return Direct(
        result.GetResultRef(),
        [](const R& r) { return r.IsValid(R::V_MassMIso) && r.IsValid(R::V_IntensityMIso); },
        [](const R& r) {
            return Found{r.m_dMassMIso, r.m_dIntensityMIso};
        });
}

} // namespace

TEST(QuilPeakFinder, GivesTheToolboxAnnotationsMonoisotopicPeaks) {
    Q::CQuilParameter toolbox = QuilToolboxParameters();
    Q::CQuilResult direct;
    ASSERT_EQ(1, RunToolbox(Q::CFinderBase::QUIL_FINDER, toolbox, direct));
    const std::vector<Found> expected = QuilRows(direct);
    ASSERT_FALSE(expected.empty());
    // The filter's list is compared with sorted rows, so the annotation may report its findings in
    // another order without breaking the test.
    CPELTPtr<IObject> list =
        CQuilPeakFinder::Create(QuilParameters())->Filter(CPELTPtr<IObject>(SampleSpectrum()));
    EXPECT_EQ(expected, PeaksOf(list)) << "in m/z order whatever the annotation's order";
    int meth = -1;
    CPELTPtr<IPeakList>(list)->GetItem(0)->GetPeakFinderAlgorithm(meth);
    EXPECT_EQ(kQuilAnnotation, meth);
}

namespace {

// Answers the annotation's question and notes the answer it was handed.
class CAnswer : public CPELT, public CEventHandler, public IRequestEventHandler {
public:
    // The vector is borrowed, not owned, and every question writes to it. It has to outlive the
    // handler and any filter that still holds the handler.
    static CPELTPtr<CAnswer> Make(bool answer, std::vector<bool>* seen) {
        return new CAnswer(answer, seen);
    }
    // There is no copy of this handler; a caller that clones it gets null.
    CPELTPtr<IObject> Clone() const override { return nullptr; }
    PELT_IMPLEMENT_REFCOUNT
    int64_t GetEventHandlerID() const override { return CEventHandler::GetEventHandlerID(); }
    void OnRequestIsOK(const CPELTPtr<IObject>&, bool& answer) override {
        // Notes the incoming answer before changing it, so the record shows what earlier handlers
        // decided. The handler can turn a yes into a no but does not turn a no back into a yes.
        m_pSeen->push_back(answer);
        if (!m_bAnswer)
            answer = false;
    }

private:
    CAnswer(bool answer, std::vector<bool>* seen) : m_bAnswer(answer), m_pSeen(seen) {}
    bool m_bAnswer;
    std::vector<bool>* m_pSeen;
};

} // namespace

TEST(QuilPeakFinder, AsksItsHandlersInCreationOrderAndCarriesTheAnswerOn) {
    CPELTPtr<IFilter> filter = CQuilPeakFinder::Create(CQuilPeakFinderParameter::Create());
    // The filter is itself the request object the toolbox asks, so the test can put the question
    // directly without running a detection.
    auto* request = dynamic_cast<Q::IRequest*>(filter.Get());
    ASSERT_NE(nullptr, request);
    EXPECT_TRUE(request->RequestIsOK()) << "no handler: go on";

    std::vector<bool> seen;
    // Declarators are initialised from left to right, so the identifiers rise from yes over no to
    // last. The calls below add them in the opposite order, which separates creation order from
    // the order of adding.
    CPELTPtr<CAnswer> yes = CAnswer::Make(true, &seen), no = CAnswer::Make(false, &seen),
                      last = CAnswer::Make(true, &seen);
    CPELTPtr<IEvent> events(filter);
    events->AddEventHandler(CPELTPtr<IEventHandler>(last.Get()));
    events->AddEventHandler(CPELTPtr<IEventHandler>(no.Get()));
    events->AddEventHandler(CPELTPtr<IEventHandler>(yes.Get()));
    EXPECT_FALSE(request->RequestIsOK());
    // Traced: yes sees true and leaves it, no sees true and makes it false, last sees false.
    // Asking in the order of adding would have given true, true, true from last, no and then yes
    // last seeing false only in its place.
    EXPECT_EQ((std::vector<bool>{true, true, false}), seen)
        << "yes, no, last: the last sees the no";

    CPELTPtr<IFilter> clone(filter->Clone());
    // Cleared so that an entry found afterwards could come only from the clone's question.
    seen.clear();
    EXPECT_TRUE(dynamic_cast<Q::IRequest*>(clone.Get())->RequestIsOK());
    EXPECT_TRUE(seen.empty()) << "a clone starts without handlers";
}

namespace {
// The toolbox-side counterpart of a handler that says no: it refuses at every question, so the
// direct run is stopped just as the filter's run is.
class CStop : public Q::IRequest {
public:
    bool RequestIsOK() override { return false; }
};
} // namespace

TEST(QuilPeakFinder, ACancelledRunEndsAsTheToolboxReportsIt) {
    CStop stop;
    Q::CQuilParameter toolbox = QuilToolboxParameters();
    toolbox.Set_IRequest(&stop);
    Q::CQuilResult direct;
    // The code is kept and not asserted, because the test accepts both ways a stopped run can end.
    // The filter only has to end the same way as the toolbox.
    const int code = RunToolbox(Q::CFinderBase::QUIL_FINDER, toolbox, direct);

    CPELTPtr<IFilter> filter = CQuilPeakFinder::Create(QuilParameters());
    std::vector<bool> seen;
    CPELTPtr<CAnswer> no = CAnswer::Make(false, &seen);
    CPELTPtr<IEvent>(filter)->AddEventHandler(CPELTPtr<IEventHandler>(no.Get()));
    // Declared outside the lambda so that the rows remain available when the run ends without an
    // exception; if Filter throws, the pointer stays null.
    CPELTPtr<IObject> list;
    CPELTException* e = Caught([&] { list = filter->Filter(CPELTPtr<IObject>(SampleSpectrum())); });
    EXPECT_FALSE(seen.empty()) << "the annotation asked";
    // With code 1 the stop is no error, and the filter must return the same partial rows. With any
    // other code it must throw, carrying that code as text in its first insert.
    if (code == 1) {
        EXPECT_EQ(nullptr, e);
        EXPECT_EQ(QuilRows(direct), PeaksOf(list)) << "the rows delivered until the stop";
    } else {
        ASSERT_NE(nullptr, e);
        EXPECT_EQ(std::to_string(code), e->GetInserts()[0]);
    }
    // The exception arrives as a pointer and is released through its own Delete. The ASSERT above
    // returns early only when the pointer is null, so nothing is left behind there.
    if (e)
        e->Delete();
}

TEST(PeakFinderFilters, LeaveTheSpectrumsArraysAsTheyWere) {
    CPELTPtr<IStandardPeakFinderParameter> standard = CStandardPeakFinderParameter::Create();
    standard->SetSignalToNoiseThreshold(6.0);
    CPELTPtr<ISumPeakFinderParameter> sum = CSumPeakFinderParameter::Create();
    sum->SetSignalToNoiseThreshold(5.0);
    sum->SetPeakWidth(0.2);
    sum->SetBaselineFlatness(0.5); // subtracts its baseline from the intensities it is given
    const std::pair<const char*, CPELTPtr<IFilter>> finders[] = {
        {"standard", CStandardPeakFinder::Create(standard)},
        {"sum", CSumPeakFinder::Create(sum)},
        {"annotation", CQuilPeakFinder::Create(QuilParameters())},
    };
    // Each finder gets a fresh spectrum, so a change made by one cannot show up as a failure of
    // the next.
    for (const auto& [name, filter] : finders) {
        CPELTPtr<ISpectrum> spectrum = SampleSpectrum();
        CPELTPtr<ISpectrum> child(spectrum.Clone()); // shares both arrays
        // Read before the filter runs. The m/z values have no counterpart in the test to compare
        // with later, unlike the intensities, which come from the sample.
        const std::vector<double> masses = ReadValues(spectrum->GetData()->GetXData());
        CPELTPtr<IPeakList> found(filter->Filter(CPELTPtr<IObject>(child)));
        ASSERT_TRUE(found) << name;
        EXPECT_GT(found->GetSize(), 0u) << name;
        // The filter runs on the child, but the arrays are shared, so writing into them would
        // change the parent as well. Both are checked.
        for (const CPELTPtr<ISpectrum>& s : {spectrum, child}) {
            EXPECT_EQ(Sample().intensities, ReadValues(s->GetData()->GetYData())) << name;
            EXPECT_EQ(masses, ReadValues(s->GetData()->GetXData())) << name;
        }
    }
}

TEST(PeakFinderFilters, RefuseWhatTheyCannotRun) {
    CPELTPtr<IStandardPeakFinderParameter> standard = CStandardPeakFinderParameter::Create();
    // Not a spectrum.
    EXPECT_EQ(kMissingObject, ThrownCode([&] {
                  CStandardPeakFinder::Create(standard)->Filter(
                      CPELTPtr<IObject>(CPeakList::Create()));
              }));
    // No parameter object.
    EXPECT_EQ(kMissingObject, ThrownCode([&] {
                  CStandardPeakFinder::Create(nullptr)->Filter(CPELTPtr<IObject>(SampleSpectrum()));
              }));
    EXPECT_EQ(kMissingObject, ThrownCode([&] {
                  CSumPeakFinder::Create(nullptr)->Filter(CPELTPtr<IObject>(SampleSpectrum()));
              }));
    // A spectrum with data but without calibration: the sum finder refuses before it
    // runs, the standard finder after the detection.
    CPELTPtr<ISpectrum> uncalibrated = CSpectrum::Create();
    // Filled directly and not calibrated, so the missing calibration is the only thing that
    // distinguishes this from a usable spectrum.
    uncalibrated->GetData()->GetXData()->Vector() = Sample().masses;
    uncalibrated->GetData()->GetYData()->Vector() = Sample().intensities;
    EXPECT_EQ(kMissingObject, ThrownCode([&] {
                  // A real parameter object is passed, although empty, so that the error cannot
                  // stem from a null one as in the cases above.
                  CSumPeakFinder::Create(CSumPeakFinderParameter::Create())
                      ->Filter(CPELTPtr<IObject>(uncalibrated));
              }));
    EXPECT_EQ(kMissingObject, ThrownCode([&] {
                  CStandardPeakFinder::Create(standard)->Filter(CPELTPtr<IObject>(uncalibrated));
              }));
    // The sum finder with nothing set cannot detect: the spectrum reports the toolbox's
    // own code.
    Q::CSumPeakFinderParameter bare;
    // The calibrator is set because the sample spectrum supplies one to the filter too. Both runs
    // then lack the same settings and should fail with the same code.
    bare.Set_Calibrator(Sample().calibrator);
    Q::CPeakFinderResult none;
    const int code = RunToolbox(Q::CFinderBase::SUM_FINDER, bare, none);
    // If the toolbox accepted the bare parameters, there would be no failure code to compare and
    // the rest would be meaningless.
    ASSERT_NE(1, code);
    CPELTException* e = Caught([&] {
        CSumPeakFinder::Create(CSumPeakFinderParameter::Create())
            ->Filter(CPELTPtr<IObject>(SampleSpectrum()));
    });
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(static_cast<int32_t>(kSpectrumDetectionFailed), e->GetCode());
    EXPECT_EQ(std::to_string(code), e->GetInserts()[0]);
    e->Delete();
}

TEST(PeakFinderFilters, ASpectrumWithoutVariableTableGivesNoAveragedCount) {
    CPELTPtr<ISpectrum> spectrum = SampleSpectrum();
    // A missing table differs from a table that lacks the count: the latter gives 1, as the mode
    // test above checks, while here the getter answers false.
    spectrum->SetVarTab(nullptr);
    CPELTPtr<IPeakList> list(CStandardPeakFinder::Create(CStandardPeakFinderParameter::Create())
                                 ->Filter(CPELTPtr<IObject>(spectrum)));
    uint32_t count = 0;
    EXPECT_FALSE(list->GetMetaData()->GetCountOfAveragedSpectra(count));
}

// The row holds a plain pair, 1000.9 and 80, and a monoisotopic pair, 1000.5 and 50. The distinct
// numbers show which pair the peak presents.
TEST(QuilPeak, ShowsTheFittedMonoisotopicValuesAndReadsThemBack) {
    Q::tagQuilFinderResult row;
    row.Set_Mass(1000.9);
    row.Set_Intensity(80.0);
    row.Set_MassMIso(1000.5);
    row.Set_IntensityMIso(50.0);
    row.Set_Width(0.25);
    row.Set_Resolution(3999.0);
    row.Set_ChiSq(0.7);
    row.Set_Charge(2);
    CPELTPtr<IPeak> peak = CQuilPeak::Create(kQuilAnnotation, row, nullptr);
    double mass = 0, intensity = 0, resolution = 0, chi = 0;
    int meth = 0, type = -1;
    EXPECT_TRUE(peak->GetMass(mass));
    EXPECT_EQ(1000.5, mass);
    EXPECT_TRUE(peak->GetIntensity(intensity));
    EXPECT_EQ(50.0, intensity);
    EXPECT_TRUE(peak->GetResolution(resolution));
    // The width alone would give about 1000.5 / 0.25 = 4002, so reading 3999 shows that the row's
    // stored resolution wins.
    EXPECT_EQ(3999.0, resolution) << "the row's own resolution comes last";
    EXPECT_TRUE(peak->GetChiSquare(chi));
    EXPECT_TRUE(peak->GetPeakFinderAlgorithm(meth));
    EXPECT_EQ(kQuilAnnotation, meth);
    EXPECT_TRUE(peak->GetType(type));
    EXPECT_EQ(0, type);

    peak->SetMass(1001.0);
    auto* quil = dynamic_cast<CQuilPeak*>(peak.Get());
    ASSERT_NE(nullptr, quil);
    // ReadRow gives the row with the peak's current values written back: the monoisotopic mass
    // becomes 1001.0, while fields the peak does not show as its mass, like the plain 1000.9, keep
    // their values.
    const Q::tagQuilFinderResult back = quil->ReadRow();
    EXPECT_EQ(1001.0, back.m_dMassMIso);
    EXPECT_EQ(1000.9, back.m_dMass) << "the row's own m/z stays";
    EXPECT_EQ(2, back.m_nCharge);
    CPELTPtr<IPeak> copy(peak->Clone());
    // A clone carries the row's data but gets a creation identifier of its own.
    EXPECT_NE(CPELTPtr<ICreationCounter>(copy)->GetCreationID(),
              CPELTPtr<ICreationCounter>(peak)->GetCreationID());
    EXPECT_EQ(2, dynamic_cast<CQuilPeak*>(copy.Get())->GetRow().m_nCharge);
}

TEST(QuilPeak, ACalibrationMovesTheShownValuesThroughTheAnnotationRow) {
    Q::tagQuilFinderResult row;
    row.Set_Mass(1000.9);
    row.Set_Intensity(80.0);
    row.Set_MassMIso(1000.5);
    row.Set_IntensityMIso(50.0);
    row.Set_Width(0.25);
    row.Set_Area(10.0);
    // With the offset at zero only the slope matters, so changing from one of these laws to
    // another scales the m/z by the ratio of the slopes.
    auto linear = [](double slope) {
        Q::CLinearCalibrationConstants constants;
        constants.c0 = 0.0;
        constants.c1 = slope;
        return CCalibration::Create(constants);
    };
    CPELTPtr<IPeak> peak = CQuilPeak::Create(kQuilAnnotation, row, linear(1.0));
    // Going from slope 1 to slope 2 doubles the m/z from 1000.5 to 2001 and the width from 0.25 to
    // 0.5. The area follows the width from 10 to 20, while the intensity stays at 50.
    CPELTPtr<ICalibratable>(peak)->Calibrate(linear(2.0));
    double mass = 0, intensity = 0, area = 0;
    EXPECT_TRUE(peak->GetMass(mass));
    // The m/z is recomputed through the calibration, so it is compared with a small tolerance,
    // whereas the untouched intensity is compared exactly.
    EXPECT_NEAR(2001.0, mass, 1e-9) << "the shown m/z follows the new law";
    EXPECT_TRUE(peak->GetIntensity(intensity));
    EXPECT_EQ(50.0, intensity);
    EXPECT_TRUE(peak->GetArea(area));
    EXPECT_NEAR(20.0, area, 1e-9) << "the area follows the doubled width";
    // GetRow answers the row as it was handed in, not the recalibrated values, so it still holds
    // 1000.5 after the peak itself shows 2001.
    EXPECT_EQ(1000.5, dynamic_cast<CQuilPeak*>(peak.Get())->GetRow().m_dMassMIso)
        << "the kept row stays";
}
