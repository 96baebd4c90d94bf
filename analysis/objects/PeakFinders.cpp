/*
 * Runs the toolbox's three peak finders over an input object and turns their result rows into
 * fresh peak lists. Each Filter follows the same path: obtain the input's finder interface,
 * translate the parameter object into toolbox parameters, hand them to a finder, detect, then
 * build the peaks. The shared helpers hold the steps that do not differ, while each Filter adds
 * the settings, row type and peak type of its own finder. Failures leave as exceptions, so a
 * returned list comes from a run in which the toolbox accepted both the parameters and the
 * detection. The filters keep only their shared parameter object between runs.
 */
#include "analysis/objects/PeakFinders.h"

#include "analysis/objects/PELTException.h"
#include "analysis/objects/Spectrum.h"
#include "platform/crt/Format.h"
#include "toolbox/annotation/QuilParameter.h"
#include "toolbox/annotation/QuilResult.h"
#include "toolbox/numerics/BaseLineParameter.h"
#include "toolbox/peaks/FinderBase.h"
#include "toolbox/peaks/PeakFinderResult.h"
#include "toolbox/peaks/StandardFinderParameter.h"
#include "toolbox/peaks/StandardFinderResult.h"
#include "toolbox/peaks/SumPeakFinderParameter.h"

namespace VEXA::PELT {

using VEXA::QUOR::CBaseFinderParameter;
using VEXA::QUOR::CFinderBase;

namespace {

// Marked noreturn so that callers can use a pointer right after their check, with no further
// branch for null.
[[noreturn]] void MissingObject() {
    PELTError<kMissingObject>::Args<0>::Error();
}

// Asks the input for the interface that can run a finder. An input without it ends in an exception
// instead of a null result, so the Filter methods use the returned pointer unchecked. They call
// this first, before any toolbox object is built.
CPELTPtr<IApplyPeakFinder> Applier(const CPELTPtr<IObject>& input) {
    CPELTPtr<IApplyPeakFinder> applier(input);
    if (!applier)
        MissingObject();
    return applier;
}

// The object's calibration: null for an object without a calibration facet; a facet
// without a calibration throws 0xC8300005.
CPELTPtr<ICalibration> CalibrationOf(const CPELTPtr<IObject>& input) {
    // Two cases are kept apart here. An input that does not know calibrations gives null, and its
    // peaks are made without one; an input that knows them but holds none is an error.
    CPELTPtr<ICalibrationObject> calibrated(input);
    if (!calibrated)
        return nullptr;
    CPELTPtr<ICalibration> calibration = calibrated->GetCalibration();
    if (!calibration)
        MissingObject();
    return calibration;
}

void SetToolboxParameter(CFinderBase& finder, VEXA::QUOR::CParameter& parameters) {
    // The code goes in as 1 and is read back after the call. Any other value counts as a refusal,
    // and the number travels in the exception as text.
    int code = 1;
    finder.SetParameter(parameters, code);
    if (code != 1)
        PELTError<kFilterParametersRejected>::Args<1>::Error(platform::crt::Format("%d", code));
}

// Runs the spectrum's detection and collects the result: a point detection when the
// parameters name a point-detect mass, all peaks otherwise.
void Detect(CFinderBase& finder, const CPELTPtr<IApplyPeakFinder>& applier,
            const CPELTPtr<IPeakFinderParameter>& parameters, VEXA::QUOR::CResult& result) {
    // The spectrum has to run the finder over its data before either result call below, as both
    // only collect what this step produced.
    applier->ApplyPeakFinder(finder, parameters);
    // The code is set to 1 in advance and tested once for both branches, so a failed point
    // detection and a failed full result raise the same error.
    int code = 1;
    double pointMass = 0.0;
    if (parameters->GetPointDetectMass(pointMass))
        finder.PointDetect(pointMass, result, code);
    else
        finder.GetResult(result, code);
    if (code != 1)
        PELTError<kFinderDetectionFailed>::Args<1>::Error(platform::crt::Format("%d", code));
}

// Steps after the detection, common to the three finders: one peak per row that has a
// valid m/z and intensity, added in the toolbox's order (the list sorts itself), the
// calibration handed to every peak, and the metadata of this run.
// The rows are handed to makePeak as the caller gave them: a caller done with its rows
// gives them non-const, and makePeak may take each row over.
template <class Rows, class MakePeak, class Usable>
CPELTPtr<IObject>
MakePeakList(Rows& rows, const CPELTPtr<ICalibration>& calibration, const CPELTPtr<IObject>& input,
             const CPELTPtr<IPeakFinderParameter>& parameters, MakePeak&& makePeak, Usable&& usable,
             void (*setMetaData)(const CPELTPtr<IPeakListMetaData>&, const CPELTPtr<IObject>&,
                                 const CPELTPtr<IPeakFinderParameter>&)) {
    // A new list is made for each run, so nothing from an earlier run can mix with these peaks.
    CPELTPtr<IPeakList> list = CPeakList::Create();
    // The test comes before makePeak for each row, and this order matters: the annotation's
    // makePeak moves the row away, after which its validity could no longer be read. Rows that
    // fail the test are skipped without an error, so a run with no usable row still gives a list,
    // only an empty one.
    for (auto& row : rows)
        if (usable(row))
            list->Add(makePeak(row));
    // Set after the peaks are in, because CPeakList::Add does not hand the list's calibration to a
    // peak, and CPeakList::SetCalibration returns at once when given the calibration it already
    // holds. Setting it before the loop would leave it out of the list's later peaks.
    CPELTPtr<ICalibrationObject>(list)->SetCalibration(calibration);
    if (!list->GetMetaData())
        list->SetMetaData(CPeakListMetaData::Create());
    setMetaData(list->GetMetaData(), input, parameters);
    return CPELTPtr<IObject>(list);
}

} // namespace

// ---- CPeakFinderBase ----

void CPeakFinderBase::SetPeakFinderParameter(CBaseFinderParameter& toolbox,
                                             const CPELTPtr<IObject>& object,
                                             const CPELTPtr<IPeakFinderParameter>& parameters) {
    // This check also covers the code after the call: the Filter methods use m_pParameter without
    // testing it, so the common parameters must be passed before the finder's own ones are read.
    if (!parameters)
        MissingObject();
    // One variable per type serves all the getters. That works because a value is used only when
    // its getter returned true; a parameter that is not set leaves the toolbox's own default in
    // place instead of passing a leftover from the line before.
    double d = 0.0;
    bool b = false;
    int i = 0;
    if (parameters->GetStartMass(d))
        toolbox.Set_StartMass(d);
    if (parameters->GetEndMass(d))
        toolbox.Set_EndMass(d);
    if (parameters->GetMinIntensity(d))
        toolbox.Set_MinimumIntensity(d);
    if (parameters->GetMaxIntensity(d))
        toolbox.Set_MaximumIntensity(d);
    if (parameters->GetPeakWidth(d))
        toolbox.Set_PeakWidth(d);
    if (parameters->GetNoise(d))
        toolbox.Set_Noise(d);
    if (parameters->GetSignalToNoiseThreshold(d))
        toolbox.Set_ThreshSN(d);
    if (parameters->GetRelativeThresholdBasePeak(d))
        toolbox.Set_RelativeThresholdBasePeak(d);
    if (parameters->GetCentroidMultiplePeaks(b))
        toolbox.Set_CentroidMultiplePeaks(b);
    if (parameters->GetCentroidMultiplePeaksConsiderValleys(b))
        toolbox.Set_CentroidMultiplePeaksConsiderValleys(b);
    if (parameters->GetCentroidPercent(d))
        toolbox.Set_CentroidPercent(d);
    if (parameters->GetMaxPeakCount(i))
        toolbox.Set_MaxNumberOfPeaks(static_cast<unsigned>(i));
    if (parameters->GetMaxPeakCountCriteria(i))
        toolbox.Set_MaxNumberOfPeaksCriteria(
            static_cast<CBaseFinderParameter::ENUM_SORTCRITERIA>(i));
    // A missing calibration is tolerated at this point and simply leaves the calibrator unset. The
    // refusal of a calibration facet without a calibration comes from CalibrationOf, which each
    // Filter calls separately.
    if (CPELTPtr<ICalibrationObject> calibrated(object); calibrated && calibrated->GetCalibration())
        toolbox.Set_Calibrator(calibrated->GetCalibration()->GetCalibrator());
}

void CPeakFinderBase::SetPeakListMetaData(const CPELTPtr<IPeakListMetaData>& metaData,
                                          const CPELTPtr<IObject>& object,
                                          const CPELTPtr<IPeakFinderParameter>& parameters) {
    if (!metaData || !parameters)
        MissingObject();
    // The getter's answer is not tested: without an application name the string stays as it is and
    // is still written.
    std::string creator;
    parameters->GetApplicationName(creator);
    metaData->SetCreatorName(creator);
    CPELTPtr<ISpectrum> spectrum(object);
    // Inputs that are no spectrum, or that have no variable table, get no count at all, which
    // differs from the count of 1 written for a table without the entry.
    if (spectrum && spectrum->GetVarTab()) {
        unsigned long averaged = 1;
        // Set back to 1 after a failed read, so the result does not depend on what the getter left
        // in the variable.
        if (!spectrum->GetVarTab()->GetCountOfAveragedSpectra(averaged))
            averaged = 1;
        metaData->SetCountOfAveragedSpectra(static_cast<uint32_t>(averaged));
    }
}

// ---- CStandardPeakFinder ----

CPELTPtr<IFilter>
CStandardPeakFinder::Create(const CPELTPtr<IStandardPeakFinderParameter>& parameters) {
    // The cast picks the IFilter base of a class with several bases, and the counted pointer takes
    // the new object over from there.
    return CPELTPtr<IFilter>(static_cast<IFilter*>(new CStandardPeakFinder(parameters)));
}

CPELTPtr<IObject> CStandardPeakFinder::Clone() const {
    // The clone shares the parameter object instead of copying it, so a later change to the
    // parameters affects both filters.
    return CPELTPtr<IObject>(static_cast<IFilter*>(new CStandardPeakFinder(m_pParameter)));
}

CPELTPtr<IObject> CStandardPeakFinder::Filter(const CPELTPtr<IObject>& input) {
    CPELTPtr<IApplyPeakFinder> applier = Applier(input);
    VEXA::QUOR::CStandardFinderParameter toolbox;
    SetPeakFinderParameter(toolbox, input, CPELTPtr<IPeakFinderParameter>(m_pParameter));

    // The method's detection mode: 1 and 2 choose the toolbox's algorithms 0 and 1; no
    // choice, and any other number, the toolbox's algorithm 3. The number itself goes
    // into the peaks.
    int algorithm = kStandardFinderDefault;
    // The return value is not needed: when nothing is set, the variable keeps the default assigned
    // above, which the mapping below sends to the toolbox's algorithm 3.
    m_pParameter->GetPeakFinderAlgorithm(algorithm);
    toolbox.Set_PeakDetectionAlgorithm(algorithm == kStandardFinderFirstMode    ? 0u
                                       : algorithm == kStandardFinderSecondMode ? 1u
                                                                                : 3u);
    int areaLevel = 0;
    if (m_pParameter->GetAreaLevelBaseline(areaLevel))
        toolbox.Set_AreaBaseline(static_cast<VEXA::QUOR::CArea::ENUM_LEVELBASELINE>(areaLevel));

    CFinderBase finder(CFinderBase::STANDARD_FINDER);
    SetToolboxParameter(finder, toolbox);
    VEXA::QUOR::CStandardFinderResult result;
    Detect(finder, applier, CPELTPtr<IPeakFinderParameter>(m_pParameter), result);
    // Taken after the detection here, so an input with a calibration facet but no calibration is
    // refused only once the finder has run. CSumPeakFinder::Filter does this check earlier.
    CPELTPtr<ICalibration> calibration = CalibrationOf(input);

    using Row = VEXA::QUOR::tagStandardFinderResult;
    return MakePeakList(
        result.GetResultRef(), calibration, input, CPELTPtr<IPeakFinderParameter>(m_pParameter),
        [&](const Row& row) { return CStandardPeak::Create(algorithm, row, calibration); },
        [](const Row& row) { return row.MassValid && row.IntensityValid; }, &SetPeakListMetaData);
}

// ---- CSumPeakFinder ----

CPELTPtr<IFilter> CSumPeakFinder::Create(const CPELTPtr<ISumPeakFinderParameter>& parameters) {
    return CPELTPtr<IFilter>(static_cast<IFilter*>(new CSumPeakFinder(parameters)));
}

CPELTPtr<IObject> CSumPeakFinder::Clone() const {
    return CPELTPtr<IObject>(static_cast<IFilter*>(new CSumPeakFinder(m_pParameter)));
}

CPELTPtr<IObject> CSumPeakFinder::Filter(const CPELTPtr<IObject>& input) {
    CPELTPtr<IApplyPeakFinder> applier = Applier(input);
    VEXA::QUOR::CSumPeakFinderParameter toolbox;
    SetPeakFinderParameter(toolbox, input, CPELTPtr<IPeakFinderParameter>(m_pParameter));
    // The sum finder's baseline needs the calibrator, so the calibration is checked
    // before the toolbox runs.
    CPELTPtr<ICalibration> calibration = CalibrationOf(input);

    double flatness = 0.0, level = 0.0;
    // The flatness decides whether a median baseline is used at all. A baseline level set without
    // a flatness is not read and has no effect.
    if (m_pParameter->GetBaselineFlatness(flatness)) {
        VEXA::QUOR::CMedianBaseLineParameter baseline;
        baseline.Set_Flatness(flatness);
        if (m_pParameter->GetMedianBaselineLevel(level))
            baseline.Set_MedianLevel(level);
        if (calibration)
            baseline.Set_Calibrator(calibration->GetCalibrator());
        toolbox.Set_BaseLineParameter(&baseline);
    }
    // The variable is shared by the next two settings, each of which uses it only after its own
    // getter succeeded.
    int value = 0;
    if (m_pParameter->GetSummationWidth(value))
        toolbox.Set_SummationWidth(value);
    if (m_pParameter->GetAreaStrategy(value))
        toolbox.Set_AreaStrategy(static_cast<VEXA::QUOR::CArea::ENUM_STRATEGY>(value));
    double start = 0.0, end = 0.0;
    int segments = 0;
    // The three values go to the toolbox in one call, so all of them must be set. If one is
    // missing, the varying width is left out as a whole and only the plain peak width from the
    // common parameters counts.
    if (m_pParameter->GetVaryingPeakWidthStart(start) &&
        m_pParameter->GetVaryingPeakWidthEnd(end) &&
        m_pParameter->GetVaryingPeakWidthSegments(segments))
        toolbox.Set_VaryingPeakWidth(start, end, segments);

    CFinderBase finder(CFinderBase::SUM_FINDER);
    SetToolboxParameter(finder, toolbox);
    VEXA::QUOR::CPeakFinderResult result;
    Detect(finder, applier, CPELTPtr<IPeakFinderParameter>(m_pParameter), result);

    using Row = VEXA::QUOR::tagPeakFinderResult;
    return MakePeakList(
        result.GetResultRef(), calibration, input, CPELTPtr<IPeakFinderParameter>(m_pParameter),
        [&](const Row& row) { return CGeneralPeak::Create(kSumFinder, row, calibration); },
        [](const Row& row) { return row.MassValid && row.IntensityValid; }, &SetPeakListMetaData);
}

// ---- CQuilPeakFinder ----

CPELTPtr<IFilter> CQuilPeakFinder::Create(const CPELTPtr<IQuilPeakFinderParameter>& parameters) {
    return CPELTPtr<IFilter>(static_cast<IFilter*>(new CQuilPeakFinder(parameters)));
}

CPELTPtr<IObject> CQuilPeakFinder::Clone() const {
    // Uses the copy constructor, which takes over the shared parameter object. Handlers have to be
    // added to the clone again.
    return CPELTPtr<IObject>(static_cast<IFilter*>(new CQuilPeakFinder(*this)));
}

bool CQuilPeakFinder::RequestIsOK() {
    // Starts as true, so a run without handlers is not stopped. The same variable is passed to
    // each handler in turn, which lets a later one overturn an earlier answer.
    bool answer = true;
    // The handlers receive the filter as a counted pointer, which also holds it while they run.
    // The filter must therefore already be owned by a counted pointer, as it is when it comes from
    // Create.
    CPELTPtr<IObject> self(static_cast<IFilter*>(this));
    Fire<IRequestEventHandler>(
        [&](IRequestEventHandler* handler) { handler->OnRequestIsOK(self, answer); });
    return answer;
}

CPELTPtr<IObject> CQuilPeakFinder::Filter(const CPELTPtr<IObject>& input) {
    using VEXA::QUOR::CQuilParameter;
    CPELTPtr<IApplyPeakFinder> applier = Applier(input);
    CQuilParameter toolbox;
    SetPeakFinderParameter(toolbox, input, CPELTPtr<IPeakFinderParameter>(m_pParameter));
    // The peak list is made from the rows alone: the baseline, noise and model series
    // (three series of the spectrum's length, copied once more into the result handed
    // back, 48 MB on a million points) are not asked for.
    toolbox.Set_AdditionalVectorsIntoResults(false);

    double d = 0.0;
    int i = 0;
    bool b = false;
    std::vector<std::string> texts;
    std::vector<double> ranges;
    if (m_pParameter->GetBaselineFlatness(d))
        toolbox.Set_FlatnessBaseline(d);
    if (m_pParameter->GetMedianBaselineLevel(d))
        toolbox.Set_MedianLevel(d);
    if (m_pParameter->GetChargeLimit(i))
        toolbox.Set_ChargeLimit(i);
    if (m_pParameter->GetChargeThreshold(i))
        toolbox.Set_ChargeThreshold(i);
    if (m_pParameter->GetGoodnessThreshold(d))
        toolbox.Set_GoodnessThreshold(d);
    if (m_pParameter->GetBuildingBlockStrings(texts))
        toolbox.Set_BuildingBlockStrings(texts);
    if (m_pParameter->GetExclusionMassRanges(ranges))
        toolbox.Set_ExclusionMassRanges(ranges);
    if (m_pParameter->GetIsoDistLevel(d))
        toolbox.Set_IsoDistLevel(d);
    if (m_pParameter->GetChargeCarrierMass(d))
        toolbox.Set_ChargeCarrierMass(d);
    if (m_pParameter->GetWidthFragments(d))
        toolbox.Set_WidthFragments(d);
    if (m_pParameter->GetRemoveFragments(b))
        toolbox.Set_RemoveFragments(b);

    // Always set, so that the annotation does not guess a kind from the calibrator.
    CBaseFinderParameter::ENUM_SPECTRUMTYPE kind = CBaseFinderParameter::SPECTRUM_UNKNOWN;
    // An input that is no spectrum, and a spectrum type outside the cases below, keep the unknown
    // kind. A new spectrum type needs a case here if the annotation is to treat it as one of the
    // known kinds.
    if (CPELTPtr<ISpectrum> spectrum(input); spectrum) {
        switch (spectrum->GetSpectrumType()) {
        case eMSSpectrum:
            kind = CBaseFinderParameter::SPECTRUM_TOF;
            break;
        case eZoltSegmentSpectrum:
        case eZoltSpectrum:
            kind = CBaseFinderParameter::SPECTRUM_PSD;
            break;
        case eVrekSpectrum:
            kind = CBaseFinderParameter::SPECTRUM_VREK;
            break;
        default:
            break;
        }
    }
    toolbox.Set_KindOfSpectrum(kind);
    // Gives the annotation its way back into this object: RequestIsOK is called from inside the
    // detection below, so handlers run in the middle of Filter.
    toolbox.Set_IRequest(this);

    // Declared outside the inner block because the rows must outlive the finder; the peaks are
    // made from this object.
    VEXA::QUOR::CQuilResult result;
    {
        // The finder goes before the peaks are made: it holds working series of the
        // spectrum's size and its own copy of the result rows.
        CFinderBase finder(CFinderBase::QUIL_FINDER);
        SetToolboxParameter(finder, toolbox);
        Detect(finder, applier, CPELTPtr<IPeakFinderParameter>(m_pParameter), result);
    }
    CPELTPtr<ICalibration> calibration = CalibrationOf(input);

    using Row = VEXA::QUOR::tagQuilFinderResult;
    // The rows are not read again: each peak takes its row over.
    return MakePeakList(
        result.GetResultRef(), calibration, input, CPELTPtr<IPeakFinderParameter>(m_pParameter),
        [&](Row& row) { return CQuilPeak::Create(kQuilAnnotation, std::move(row), calibration); },
        [](const Row& row) {
            // Both values must be flagged valid. The row keeps its flags behind IsValid, where the
            // rows of the other two finders carry them as plain members.
            return row.IsValid(Row::V_MassMIso) && row.IsValid(Row::V_IntensityMIso);
        },
        &SetPeakListMetaData);
}

} // namespace VEXA::PELT
