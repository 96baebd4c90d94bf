/*
 * Keeps spectra together with a processing method and runs that method on them: filtering, peak
 * finding, pasting, undo and calibration. An inner analysis holds the spectra; this object listens
 * to it and to the method and reports changes under its own identity. Processing reads its
 * settings through Params, so a method with parameters must be held. Filter results go into a new
 * child spectrum unless the method asks for replacement, and a raw root is not overwritten by that
 * path. Found peaks and recalibrated spectra pass through the mass control list named in the
 * spectrum's variable table.
 */
#include "analysis/AnalysisCore/PKAnalysis.h"

#include "analysis/AnalysisCore/DomainSpectra.h"
#include "analysis/AnalysisCore/MassControlListFile.h"
#include "analysis/QVMethodParams/ProcessingMethod/ProcessingMethod.h"
#include "analysis/objects/CalibrationFilters.h"
#include "analysis/objects/CalibrationObjects.h"
#include "analysis/objects/PELTException.h"
#include "analysis/objects/PeakFinderParameter.h"
#include "analysis/objects/PeakFinders.h"
#include "analysis/objects/SpectrumFilters.h"
#include "analysis/objects/ZOLTPasteFilter.h"
#include "app/support/PKException.h"
#include "app/support/RegistryIO.h"
#include "platform/fs/FileSystem.h"
#include "toolbox/calibration/CalibrationConstants.h"

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace VEXA::PEAKORA {

using namespace VEXA::PELT;
using VEXA::PKMETHODPARAMS::CQVMethodMassList;
using VEXA::PKMETHODPARAMS::CQVMethodProcParams;

namespace {

constexpr double kEpsilon = std::numeric_limits<double>::epsilon();
constexpr int32_t kSeverityError = 3;
constexpr const char* kSourceFile = "PKAnalysis.cpp";

constexpr uint32_t kUnspecified = 0xC8200004;
constexpr uint32_t kFinderAlgorithm = 0xC8200034;
constexpr uint32_t kUnknownOperation = 0xC820006B;
constexpr uint32_t kSmoothingAlgorithm = 0xC8200076;
constexpr uint32_t kNoMethodParams = 0xC82000A6;
constexpr uint32_t kNoMethod = 0xC82000A8;
constexpr uint32_t kWrongMethodType = 0xC82000AE;
constexpr uint32_t kInvalidObject = 0xC82000B4;
// The object model's code for "nothing the file could recalibrate".
constexpr int32_t kNothingToRecalibrate = static_cast<int32_t>(0xC8300016);

[[noreturn]] void Throw(uint32_t code) {
    throw CPKException(PKMessageCode(code), kSeverityError, "", "", "", "", "");
}

[[noreturn]] void InvalidObject(const char* what, int line) {
    throw CPKException(PKMessageCode(kInvalidObject), kSeverityError, what, kSourceFile, "", "",
                       line);
}

bool NoBound(double value) {
    // Callers pass 0 for a bound they do not give, so a value this close to 0 counts as absent.
    return std::fabs(value) < kEpsilon;
}

// The masses at the data's start and end index; false without data there.
bool DataRange(const CPELTPtr<ISpectrum>& spectrum, double& low, double& high) {
    const CPELTPtr<IData2D>& data = spectrum->GetData();
    if (!data || !data->GetXData())
        return false;
    const CPELTPtr<IData1D>& x = data->GetXData();
    const int start = data->GetStartIndex(), end = data->GetEndIndex();
    // The end index is inclusive: with 1000 points 999 is accepted and 1000 refused. The first two
    // tests also make sure that end is not negative before it is cast to unsigned. On false, low
    // and high keep what the caller put in them.
    if (start < 0 || end < start || static_cast<uint32_t>(end) >= x->GetSize())
        return false;
    low = x->GetItem(static_cast<uint32_t>(start));
    high = x->GetItem(static_cast<uint32_t>(end));
    return true;
}

// Registers a handler with an event source for the lifetime of the guard.
class CHandlerRegistration {
public:
    CHandlerRegistration(const CPELTPtr<IEvent>& source, const CPELTPtr<IEventHandler>& handler)
        : m_pSource(source), m_pHandler(handler) {
        if (m_pSource)
            m_pSource->AddEventHandler(m_pHandler);
    }
    // Removal in the destructor also covers a filter that throws, so the source does not keep a
    // handler after the search has ended.
    ~CHandlerRegistration() {
        if (m_pSource)
            m_pSource->RemoveEventHandler(m_pHandler);
    }
    CHandlerRegistration(const CHandlerRegistration&) = delete;
    CHandlerRegistration& operator=(const CHandlerRegistration&) = delete;

private:
    CPELTPtr<IEvent> m_pSource;
    CPELTPtr<IEventHandler> m_pHandler;
};

} // namespace

// ---- life cycle ----

CPKAnalysis::CPKAnalysis()
    : m_pAnalysis(CAnalysis::Create()),
      m_pMethod(CProcessingMethod::Create(eMethodTypeUnspecified)) {
    // The callback must exist before it is attached to the two parts; from then on a change in the
    // inner analysis or in the method reaches this object.
    CreateModifiedCallback(static_cast<IModifiedEventHandler*>(this));
    SetModifiedHandlerToObject(CPELTPtr<IObject>(m_pAnalysis));
    SetModifiedHandlerToObject(CPELTPtr<IObject>(m_pMethod));
}

CPKAnalysis::CPKAnalysis(const CPKAnalysis& other)
    : CPELT(other), ICreationCounter(other), CModifiedFlagHandler(other), IModified(other),
      IEvent(other), IModifiedEventHandler(other), IRequestEventHandler(other), IPKAnalysis(other),
      IMethodHolder(other), m_pAnalysis(other.m_pAnalysis.Clone()),
      m_pMethod(other.m_pMethod.Clone()), m_iWritable(other.m_iWritable) {
    // The copy owns clones of the analysis and the method, so it registers its own callback with
    // them. The known writable state is taken over, and the folder is not searched again for the
    // copy.
    CreateModifiedCallback(static_cast<IModifiedEventHandler*>(this));
    SetModifiedHandlerToObject(CPELTPtr<IObject>(m_pAnalysis));
    SetModifiedHandlerToObject(CPELTPtr<IObject>(m_pMethod));
}

CPKAnalysis::~CPKAnalysis() {
    // The method or the inner analysis can outlive this object when somebody else holds it, and it
    // must not call back into a destroyed handler.
    RemoveModifiedHandlerFromObject(CPELTPtr<IObject>(m_pAnalysis));
    RemoveModifiedHandlerFromObject(CPELTPtr<IObject>(m_pMethod));
}

CPELTPtr<IPKAnalysis> CPKAnalysis::Create() {
    auto* made = new CPKAnalysis();
    // The object is held before notification starts: a notification can create smart pointers to
    // this object, and without another holder the release of such a pointer would destroy it.
    CPELTPtr<IPKAnalysis> held(static_cast<IPKAnalysis*>(made));
    made->SwitchNotificationOn();
    return held;
}

CPELTPtr<IObject> CPKAnalysis::Clone() const {
    auto* made = new CPKAnalysis(*this);
    // The cast goes through IPKAnalysis because the class reaches IObject by more than one
    // interface, and a direct cast would be ambiguous.
    CPELTPtr<IObject> held(static_cast<IObject*>(static_cast<IPKAnalysis*>(made)));
    made->SwitchNotificationOn();
    return held;
}

CPELTPtr<IObject> CPKAnalysis::GetModifiedObject() {
    return CPELTPtr<IObject>(static_cast<IPKAnalysis*>(this));
}

// ---- identity and state ----

bool CPKAnalysis::IsModified() const {
    // An analysis in a folder with read-only content reports itself as unmodified even after
    // changes, so code that saves on this answer leaves it alone. The const_cast is needed because
    // IsWritable stores its finding.
    return CModifiedFlagHandler::IsModified() && const_cast<CPKAnalysis*>(this)->IsWritable();
}

void CPKAnalysis::ResetModified() {
    if (CPELTPtr<IModified> inner{m_pAnalysis})
        inner->ResetModified();
    if (CPELTPtr<IModified> method{m_pMethod})
        method->ResetModified();
    // The own flag is cleared last, so whatever the two parts report while they are reset, it ends
    // up false.
    SetModifiedFlag(false);
}

void CPKAnalysis::OnRequestIsOK(const CPELTPtr<IObject>&, bool& ok) {
    // Filters ask through this handler while they run. The question is passed on with this
    // analysis as the sender, and ok goes by reference, so an answer given by a listener gets back
    // to the filter.
    const CPELTPtr<IObject> self(static_cast<IPKAnalysis*>(this));
    GetModifiedEvent().Fire<IRequestEventHandler>(
        [&](IRequestEventHandler* handler) { handler->OnRequestIsOK(self, ok); });
}

uint32_t CPKAnalysis::GetCreationID() const {
    // An identifier of 0 means not fetched yet; the inner analysis supplies it at the first
    // request and the value is kept from then on.
    if (m_nCreationID != 0)
        return m_nCreationID;
    CPELTPtr<ICreationCounter> counter(m_pAnalysis);
    if (!counter)
        Throw(kUnspecified);
    m_nCreationID = counter->GetCreationID();
    return m_nCreationID;
}

bool CPKAnalysis::GetSpectrumIndex(const Item& spectrum, uint32_t& index) const {
    for (uint32_t i = 0; i < m_pAnalysis->GetSize(); ++i)
        if (m_pAnalysis->GetItem(i) == spectrum) {
            index = i;
            return true;
        }
    return false;
}

_ESpectrumType CPKAnalysis::GetTypeOfSpectra() const {
    if (m_pAnalysis->GetSize() == 0)
        return eSpectrum;
    // The first spectrum stands for the whole analysis; the types of the others are not compared
    // here.
    const Item& first = m_pAnalysis->GetItem(0);
    if (!first)
        Throw(kUnspecified);
    return first->GetSpectrumType();
}

bool CPKAnalysis::IsValidMethodType(EMethodType type) const {
    // Method types and spectrum types share their numbers for the four kinds that have a method,
    // which is what makes the cast comparison work; a new kind needs the same number in both
    // enumerations. An empty analysis answers eSpectrum and therefore accepts no method.
    const _ESpectrumType spectra = GetTypeOfSpectra();
    if (spectra < eMSSpectrum || spectra > eVrekSpectrum)
        return false;
    return static_cast<int32_t>(type) == static_cast<int32_t>(spectra);
}

void CPKAnalysis::SetMethod(const CPELTPtr<IMethod>& method) {
    if (!method)
        InvalidObject("Method", __LINE__);
    if (method == m_pMethod)
        return;
    // The type is checked before anything changes, so a refused method leaves the old one in place
    // with its handler. As an empty analysis accepts no type, the spectra have to be added before
    // the method is set.
    if (!IsValidMethodType(method->GetMethodType()))
        Throw(kWrongMethodType);
    // The handler has to leave the old method while m_pMethod still points to it; after the
    // assignment the old method could no longer be reached from here.
    RemoveModifiedHandlerFromObject(CPELTPtr<IObject>(m_pMethod));
    m_pMethod = method;
    SetModifiedHandlerToObject(CPELTPtr<IObject>(m_pMethod));
    SetModifiedFlag(true);
}

const IPKTOFMethodParams& CPKAnalysis::Params() const {
    // The answer is a reference into the held method, so it must not be kept across a SetMethod
    // call.
    if (!m_pMethod || !m_pMethod->GetParams())
        Throw(kNoMethod);
    return *m_pMethod->GetParams();
}

// ---- spectra ----

void CPKAnalysis::RemoveSpectrum(const Item& spectrum) {
    // The colour is given back explicitly, because the spectrum may live on in other hands and
    // would otherwise keep its colour in use. The smart pointer is null for a spectrum without the
    // colour interface.
    if (CPELTPtr<IColorObject> colour{spectrum})
        colour->ResetColorItem();
    m_pAnalysis->RemoveSpectrum(spectrum);
}

void CPKAnalysis::DeleteSpectrum(const Item& spectrum, bool deleteChildren, Item& next) {
    next = nullptr;
    if (!spectrum)
        return;
    const Item parent = spectrum->GetParentSpectrum();
    // A root takes all its descendants with it whatever deleteChildren says, since they would have
    // no parent to move to. Otherwise the direct children are attached to the parent of the
    // deleted spectrum, deeper ones follow with them, and the first child becomes the next
    // selection.
    if (!parent || deleteChildren) {
        m_pAnalysis->RemoveAllChildSpectra(spectrum);
    } else {
        CPELTPtr<ISpectrumCollection> children;
        m_pAnalysis->GetChildSpectra(spectrum, false, children);
        if (children && children->GetSize() > 0) {
            next = children->GetItem(0);
            for (uint32_t i = 0; i < children->GetSize(); ++i)
                children->GetItem(i)->SetParentSpectrum(parent);
        }
    }
    // The neighbour is looked up while the spectrum is still in the analysis. With siblings A, B
    // and C, deleting B selects C and deleting C selects B. An only child selects its parent, and
    // a single root leaves next null.
    if (!next) {
        CPELTPtr<ISpectrumCollection> siblings;
        if (!parent)
            m_pAnalysis->GetRootSpectra(siblings);
        else
            m_pAnalysis->GetChildSpectra(parent, false, siblings);
        const uint32_t count = siblings ? siblings->GetSize() : 0;
        if (parent && count == 1 && siblings->GetItem(0) == spectrum) {
            next = parent;
        } else {
            for (uint32_t i = 0; i < count; ++i) {
                if (siblings->GetItem(i) != spectrum)
                    continue;
                if (i + 1 < count)
                    next = siblings->GetItem(i + 1);
                else if (i > 0)
                    next = siblings->GetItem(i - 1);
                break;
            }
        }
    }
    RemoveSpectrum(spectrum);
}

CPKAnalysis::Item CPKAnalysis::CreateChildSpectrum(const Item& spectrum) const {
    if (!spectrum)
        return nullptr;
    // The child starts as a clone and is not added to the analysis here; the caller does that. It
    // needs an identifier of its own, because the clone would carry that of its parent. The braces
    // are put on here, as NewSpectrumID answers without them.
    Item child = spectrum.Clone();
    child->SetParentSpectrum(spectrum);
    if (child->GetVarTab())
        child->GetVarTab()->SetSpectrumID("{" + CPKSpectrumFactory::NewSpectrumID() + "}");
    return child;
}

CPKAnalysis::Item CPKAnalysis::SmoothSpectrum(const Item& spectrum) {
    return ProcessSpectrum(spectrum, true);
}

CPKAnalysis::Item CPKAnalysis::SubtractBaselineFromSpectrum(const Item& spectrum) {
    return ProcessSpectrum(spectrum, false);
}

CPKAnalysis::Item CPKAnalysis::ProcessSpectrum(const Item& spectrum, bool smooth) {
    if (!spectrum)
        return nullptr;
    // The setting is read first, so a missing method raises its error before the colour or the
    // enabled state of the spectrum has changed.
    bool replace = Params().GetProcParams().m_bReplaceOriginalSpectrum;
    CPELTPtr<IColorItem> colour;
    if (!spectrum->GetParentSpectrum()) {
        // A raw spectrum is never processed in place; its colour goes to the child.
        replace = false;
        if (CPELTPtr<IColorObject> face{spectrum}) {
            colour = face->GetColorItem();
            face->ResetColorItem();
        }
    }
    Item work = spectrum;
    // When replacement is off or the spectrum is raw, the work happens on a child and the source
    // is disabled. A raw source hands over its own colour; a processed one keeps its colour, and
    // the child gets a line colour from the manager.
    if (!replace) {
        work = CreateChildSpectrum(spectrum);
        spectrum->SetEnabled(false);
        if (!colour)
            colour = CColorManager::Create()->GetLineColorItem();
        if (CPELTPtr<IColorObject> face{work})
            face->SetColorItem(colour);
    }
    // Equal bounds of 0 stand for the full range. The result is added only if it is another object
    // than the source, because a spectrum processed in place is already in the analysis.
    Item result = smooth ? FilterSpectrumSmooth(work, 0.0, 0.0)
                         : FilterSpectrumSubtractBaseline(work, 0.0, 0.0);
    if (result && result != spectrum)
        m_pAnalysis->Add(result);
    return result;
}

CPELTPtr<IFilter> CPKAnalysis::CreateSmoothingFilter(int algorithm, int width, int cycles,
                                                     double start, double end) const {
    // Equal bounds mean no range, and the filter is then made without one. The chemical noise
    // filter takes no cycle count, so that setting has no effect on it.
    const bool range = start != end;
    switch (algorithm) {
    case VEXA::PKMETHODPARAMS::eSmoothSavitzkyGolay:
        return range ? CSmoothSavitzkyGolay::Create(width, cycles, start, end)
                     : CSmoothSavitzkyGolay::Create(width, cycles);
    case VEXA::PKMETHODPARAMS::eSmoothGauss:
        return range ? CSmoothGauss::Create(width, cycles, start, end)
                     : CSmoothGauss::Create(width, cycles);
    case VEXA::PKMETHODPARAMS::eSmoothSquare:
        return range ? CSmoothSquare::Create(width, cycles, start, end)
                     : CSmoothSquare::Create(width, cycles);
    case VEXA::PKMETHODPARAMS::eSmoothChemicalNoise:
        return range ? CSmoothChemicalNoise::Create(width, start, end)
                     : CSmoothChemicalNoise::Create(width);
    default:
        Throw(kSmoothingAlgorithm);
    }
}

CPKAnalysis::Item CPKAnalysis::FilterSpectrumSmooth(const Item& spectrum, double start,
                                                    double end) {
    if (!spectrum)
        return nullptr;
    const CQVMethodProcParams& proc = Params().GetProcParams();
    double pointsPerUnit = 0.0;
    if (spectrum->GetData() && spectrum->GetData()->GetXData())
        pointsPerUnit = spectrum->GetData()->GetXData()->GetAveragePointsPerUnit();
    // The method gives the width in mass units and the filter wants points: 12.5 points per unit
    // and a width of 0.3 give 3.75, which rounds to 4. Without x data the width is 0.
    const int width = static_cast<int>(std::floor(pointsPerUnit * proc.m_dSmoothingWidth + 0.5));
    // The filter is made before the peak list is emptied, so an unknown algorithm raises its error
    // while the peaks are still there. The peaks have to go, because they were found on the data
    // before smoothing.
    CPELTPtr<IFilter> filter = CreateSmoothingFilter(proc.m_eSmoothingAlgorithm, width,
                                                     proc.m_iSmoothingCycles, start, end);
    if (!filter)
        return nullptr;
    if (spectrum->GetPeakList())
        spectrum->GetPeakList()->RemoveAll();
    return CPELTPtr<ISpectrum>(filter->Filter(CPELTPtr<IObject>(spectrum)));
}

CPKAnalysis::Item CPKAnalysis::FilterSpectrumSubtractBaseline(const Item& spectrum, double start,
                                                              double end) {
    if (!spectrum)
        return nullptr;
    const double flatness = Params().GetProcParams().m_dBaselineFlatness;
    // Peaks found with the baseline still in the data do not fit the result, so they are dropped
    // before the filter runs.
    if (spectrum->GetPeakList())
        spectrum->GetPeakList()->RemoveAll();
    CPELTPtr<IFilter> filter = start != end ? CMedianBaseline::Create(flatness, start, end)
                                            : CMedianBaseline::Create(flatness);
    return CPELTPtr<ISpectrum>(filter->Filter(CPELTPtr<IObject>(spectrum)));
}

// ---- peak finding ----

CPELTPtr<IPeakFinderParameter>
CPKAnalysis::CreatePeakFinderParameter(const CQVMethodMassList& find,
                                       const CQVMethodProcParams& proc, double start, double end,
                                       double minIntensity, double maxIntensity) const {
    // Each algorithm of the method gets the parameter class its finder expects, and the finder's
    // own number: 1 for apex, 2 for centroid, 4 for Quil and 5 for sum. FinderFilterFor switches
    // over the same four values and converts back to the same classes, so both have to be changed
    // together.
    const int algorithm = find.m_iPeakFinderAlgorithm;
    CPELTPtr<IPeakFinderParameter> common;
    switch (algorithm) {
    case VEXA::PKMETHODPARAMS::ePeakFinderApex:
    case VEXA::PKMETHODPARAMS::ePeakFinderCentroid: {
        CPELTPtr<IStandardPeakFinderParameter> p = CStandardPeakFinderParameter::Create();
        // Apex and centroid share one parameter class and one finder; only centroid turns on the
        // handling of multiple peaks and valleys.
        const bool centroid = algorithm == VEXA::PKMETHODPARAMS::ePeakFinderCentroid;
        p->SetPeakFinderAlgorithm(centroid ? 2 : 1);
        if (centroid) {
            p->SetCentroidMultiplePeaks(true);
            p->SetCentroidMultiplePeaksConsiderValleys(true);
        }
        p->SetPeakWidth(find.GetPeakWidth());
        p->SetSignalToNoiseThreshold(find.GetSignalToNoiseThreshold());
        p->SetRelativeThresholdBasePeak(find.GetRelThreshold());
        p->SetCentroidPercent(find.GetCentroidPercent());
        p->SetMaxPeakCountCriteria(4);
        p->SetAreaLevelBaseline(0);
        common = p;
        break;
    }
    case VEXA::PKMETHODPARAMS::ePeakFinderSum: {
        CPELTPtr<ISumPeakFinderParameter> p = CSumPeakFinderParameter::Create();
        p->SetPeakFinderAlgorithm(5);
        p->SetPeakWidth(find.GetPeakWidth());
        p->SetSignalToNoiseThreshold(find.GetSignalToNoiseThreshold());
        p->SetRelativeThresholdBasePeak(find.GetRelThreshold());
        p->SetMaxPeakCountCriteria(4);
        p->SetBaselineFlatness(proc.m_dBaselineFlatness);
        common = p;
        break;
    }
    case VEXA::PKMETHODPARAMS::ePeakFinderQuil: {
        CPELTPtr<IQuilPeakFinderParameter> p = CQuilPeakFinderParameter::Create();
        p->SetPeakFinderAlgorithm(4);
        p->SetSignalToNoiseThreshold(find.m_Quil.m_dThreshSN);
        p->SetRelativeThresholdBasePeak(find.m_Quil.m_dRelThresholdBasePeak);
        p->SetMaxPeakCountCriteria(8);
        p->SetBaselineFlatness(proc.m_dBaselineFlatness);
        p->SetGoodnessThreshold(find.m_Quil.m_dGoodnessThreshold);
        p->SetIsoDistLevel(0.01);
        p->SetWidthFragments(find.m_Quil.m_dFragmentWidth);
        p->SetRemoveFragments(find.m_Quil.m_bRemoveFragments);
        // Without building blocks in the method, the parameter object keeps the ones it starts
        // with.
        if (!find.m_Quil.m_BuildingBlocks.m_vBuildingBlocks.empty())
            p->SetBuildingBlockStrings(find.m_Quil.m_BuildingBlocks.m_vBuildingBlocks);
        common = p;
        break;
    }
    default:
        Throw(kFinderAlgorithm);
    }
    common->SetApplicationName(PEAKORA_APPNAME);
    // Limits are set only when they form a real interval. Calls with 0 and 0, such as the one for
    // picking a single peak, leave the starting values of the parameter object, and a maximum peak
    // count of 0 does the same.
    if (start < end) {
        common->SetStartMass(start);
        common->SetEndMass(end);
    }
    if (minIntensity < maxIntensity) {
        common->SetMinIntensity(minIntensity);
        common->SetMaxIntensity(maxIntensity);
    }
    if (find.GetMaxNumberOfPeaks() > 0)
        common->SetMaxPeakCount(find.GetMaxNumberOfPeaks());
    return common;
}

CPELTPtr<IFilter> CPKAnalysis::FinderFilterFor(int algorithm,
                                               const CPELTPtr<IPeakFinderParameter>& parameters) {
    switch (algorithm) {
    case VEXA::PKMETHODPARAMS::ePeakFinderApex:
    case VEXA::PKMETHODPARAMS::ePeakFinderCentroid:
        return CStandardPeakFinder::Create(CPELTPtr<IStandardPeakFinderParameter>(parameters));
    case VEXA::PKMETHODPARAMS::ePeakFinderQuil:
        return CQuilPeakFinder::Create(CPELTPtr<IQuilPeakFinderParameter>(parameters));
    case VEXA::PKMETHODPARAMS::ePeakFinderSum:
        return CSumPeakFinder::Create(CPELTPtr<ISumPeakFinderParameter>(parameters));
    default:
        Throw(kFinderAlgorithm);
    }
}

CPELTPtr<IFilter> CPKAnalysis::CreatePeakFinderFilter(const CQVMethodMassList& find,
                                                      const CQVMethodProcParams& proc, double start,
                                                      double end, double minIntensity,
                                                      double maxIntensity) const {
    return FinderFilterFor(
        find.m_iPeakFinderAlgorithm,
        CreatePeakFinderParameter(find, proc, start, end, minIntensity, maxIntensity));
}

CPELTPtr<IFilter> CPKAnalysis::CreatePeakPickingFilter(const CQVMethodMassList& edit,
                                                       const CQVMethodProcParams& proc,
                                                       double mass) const {
    // Picking at one mass uses the same settings as a search but without mass or intensity limits;
    // the detection mass alone tells the finder where to look.
    CPELTPtr<IPeakFinderParameter> parameters =
        CreatePeakFinderParameter(edit, proc, 0.0, 0.0, 0.0, 0.0);
    parameters->SetPointDetectMass(mass);
    return FinderFilterFor(edit.m_iPeakFinderAlgorithm, parameters);
}

void CPKAnalysis::ApplyMassControlList(const Item& spectrum, const CPELTPtr<IPeakList>& list) {
    std::string name;
    // A spectrum without a variable table, or whose table has no control list name, keeps its
    // peaks unfiltered.
    if (!spectrum->GetVarTab() || !spectrum->GetVarTab()->GetMassControlListFileName(name))
        return;
    CPELTPtr<IMassControlList> controls = CReadMassControlList::FromFile(name);
    if (list)
        list->FilterBackgroundPeaks(controls);
}

CPKAnalysis::Item CPKAnalysis::MassListFind(const Item& spectrum, double start, double end,
                                            double minIntensity, double maxIntensity) {
    if (!spectrum)
        return nullptr;
    Item work = spectrum;
    CPELTPtr<IPeakList> old = spectrum->GetPeakList();
    // One given bound is enough to make the search partial. Peaks outside the range are then kept
    // from the old list, whereas a search without bounds replaces the list.
    const bool bounded = !NoBound(start) || !NoBound(end);
    if (!bounded)
        old = nullptr; // the new list replaces the old one completely

    double low = 0.0, high = 0.0;
    // Bounds are cut to the data. With data from 700 to 4000, a search from 500 to 1000 runs from
    // 700 to 1000, and one without bounds runs from 700 to 4000. A range of 5000 to 6000 becomes
    // 5000 to 4000, which fails the start < end test below, so no search takes place.
    if (DataRange(spectrum, low, high)) {
        if (bounded) {
            if (start < low)
                start = low;
            if (end > high)
                end = high;
        } else {
            start = low;
            end = high;
        }
    }
    // Equal bounds ask for the peak at one mass. The tolerance grows with the size of the bounds,
    // about 2.2e-13 at mass 1000, so that rounding in the last digits does not turn a point into a
    // tiny range.
    if (std::fabs(start - end) <= kEpsilon * std::max(std::fabs(start), std::fabs(end))) {
        bool found = false;
        return FindPeakAtMass(spectrum, start, found);
    }
    if (start < end) {
        const CQVMethodMassList& find = Params().GetMassListFindParams();
        const CQVMethodProcParams& proc = Params().GetProcParams();
        const CPELTPtr<IVarTab>& table = spectrum->GetVarTab();
        // The table remembers an earlier subtraction, which keeps the baseline from being removed
        // twice. The subtraction may answer a child spectrum; from here on work, and not the
        // original, receives the peak list and is returned.
        if (find.AssureBaseLineSubtraction() && !(table && table->IsBaseLineSubtracted()))
            work = SubtractBaselineFromSpectrum(spectrum);
        // The old list is changed only once the search succeeded: a failed search
        // leaves it as it was and passes the failure on.
        CPELTPtr<IFilter> filter =
            CreatePeakFinderFilter(find, proc, start, end, minIntensity, maxIntensity);
        CPELTPtr<IPeakList> found;
        {
            // The inner block limits the registration to the run of the filter, during which
            // listeners of this analysis can be asked whether to go on.
            CHandlerRegistration asking(
                CPELTPtr<IEvent>(filter),
                CPELTPtr<IEventHandler>(static_cast<IRequestEventHandler*>(this)));
            found = CPELTPtr<IPeakList>(filter->Filter(CPELTPtr<IObject>(work)));
        }
        if (!found)
            found = CPeakList::Create();
        // Old peaks inside the searched range give way to the new ones, and the remaining ones are
        // added to the new list, so a search from 1000 to 2000 keeps an old peak at 2500.
        if (old) {
            old->RemovePeaksInRange(start, end);
            const std::vector<CPELTPtr<IPeak>> kept = old->Vector();
            for (const CPELTPtr<IPeak>& peak : kept)
                found->Add(peak);
        }
        work->SetPeakList(found);
    }
    // The control list is applied to the merged list, so peaks kept from an earlier search pass
    // through it as well.
    ApplyMassControlList(work, work->GetPeakList());
    return work;
}

CPKAnalysis::Item CPKAnalysis::FindPeakAtMass(const Item& spectrum, double mass, bool& found) {
    found = false;
    if (!spectrum)
        return nullptr;
    // A finder that fails with an exception thrown as a pointer is treated as no peak found: the
    // exception is deleted and the spectrum returned. A missing method is thrown by value by
    // Params and passes through to the caller.
    try {
        const CQVMethodMassList& edit = Params().GetMassListEditParams();
        const CQVMethodProcParams& proc = Params().GetProcParams();
        CPELTPtr<IFilter> filter = CreatePeakPickingFilter(edit, proc, mass);
        CPELTPtr<IPeakList> list(filter->Filter(CPELTPtr<IObject>(spectrum)));
        if (list && list->GetSize() > 0) {
            ApplyMassControlList(spectrum, list);
            const CPELTPtr<IPeak> peak = list->GetItem(0);
            // A peak already listed at exactly this mass is removed first, so picking twice does
            // not list it twice. An existing list takes just the first peak found; a spectrum
            // without a list takes the new list as a whole.
            if (const CPELTPtr<IPeakList>& own = spectrum->GetPeakList()) {
                double at = 0.0;
                if (peak->GetMass(at))
                    own->RemovePeaksInRange(at, at);
                own->Add(peak);
            } else {
                spectrum->SetPeakList(list);
            }
            // Only a peak that reached the list counts as found.
            found = true;
        }
    } catch (platform::framework::CException* e) {
        e->Delete();
    }
    return spectrum;
}

// ---- fragment segments ----

CPKAnalysis::Item CPKAnalysis::PasteZOLTSegmentSpectra() {
    // The checks run from the spectrum kind over the method to its fragment-segment parameters,
    // each with an error code of its own, before any spectrum is copied.
    if (GetTypeOfSpectra() != eZoltSegmentSpectrum)
        Throw(kUnknownOperation);
    if (!m_pMethod || !m_pMethod->GetParams())
        Throw(kNoMethod);
    IPKZOLTSegMethodParams* segment = nullptr;
    if (!m_pMethod->GetParams()->QueryMethodParamsInterface(reinterpret_cast<void**>(&segment),
                                                            IPKTOFMethodParams::eZOLTSegment) ||
        !segment)
        Throw(kNoMethodParams);
    CPELTPtr<ISpectrumCollection> roots;
    m_pAnalysis->GetRootSpectra(roots);
    const bool smooth = segment->GetZOLTPasteParams().m_bSmooth;
    const bool baseline = segment->GetZOLTPasteParams().m_bSubtractBaseline;
    if (smooth || baseline) {
        for (uint32_t i = 0; i < roots->GetSize(); ++i) {
            // Clones are filtered and take the places of the roots in the collection handed to the
            // paste filter, so the preparation does not work on the root objects themselves.
            Item copy = roots->GetItem(i).Clone();
            if (copy->GetPeakList())
                copy->GetPeakList()->RemoveAll();
            double low = 0.0, high = 0.0;
            if (DataRange(copy, low, high)) {
                // The range is widened by a tenth at both sides: data from 100 to 1000 gives 90 to
                // 1100, which takes in the end points. Without data both bounds stay 0, and the
                // filters are made without a range.
                low *= 0.9;
                high *= 1.1;
            }
            if (smooth)
                copy = FilterSpectrumSmooth(copy, low, high);
            if (baseline)
                copy = FilterSpectrumSubtractBaseline(copy, low, high);
            roots->SetItem(i, copy);
        }
    }
    CPELTPtr<ISpectrumFactory> factory =
        CPKSpectrumFactory::Create(CRegistryIO::GetYombaVarTabDefFile());
    // The pasted spectrum is handed back without being added to the analysis; that is left to the
    // caller.
    Item pasted(CZOLTPasteFilter::Create(factory)->Filter(CPELTPtr<IObject>(roots)));
    if (pasted)
        RoundYValues(pasted);
    return pasted;
}

void CPKAnalysis::RoundYValues(const Item& spectrum) {
    if (!spectrum->GetData() || !spectrum->GetData()->GetYData())
        return;
    const CPELTPtr<IData1D>& y = spectrum->GetData()->GetYData();
    // Halves round away from zero, so 2.5 becomes 3 and -2.5 becomes -3. Rounding keeps the order
    // of the values, so the rounded limits are also the limits of the rounded data.
    for (double& v : y->Vector())
        v = std::round(v);
    std::pair<double, double> range = y->GetMinMax();
    y->SetMinMax({std::round(range.first), std::round(range.second)});
}

// ---- undo ----

void CPKAnalysis::UndoAllProcessing() {
    CPELTPtr<ISpectrumCollection> roots;
    m_pAnalysis->GetRootSpectra(roots);
    for (uint32_t i = 0; i < roots->GetSize(); ++i) {
        const Item& root = roots->GetItem(i);
        CPELTPtr<ISpectrumCollection> descendants;
        m_pAnalysis->GetChildSpectra(root, true, descendants);
        // Processing disables its source, so a root whose descendants include an enabled one is
        // enabled again in its place. If all descendants are disabled, the root keeps its state.
        for (uint32_t k = 0; k < descendants->GetSize(); ++k)
            if (descendants->GetItem(k)->IsEnabled()) {
                root->SetEnabled(true);
                break;
            }
        // ProcessSpectrum moved the colour of the root to its child; here the first descendant's
        // colour goes back before the descendants leave the analysis.
        if (descendants->GetSize() > 0) {
            CPELTPtr<IColorObject> rootColour(root), childColour(descendants->GetItem(0));
            if (rootColour && childColour)
                rootColour->SetColorItem(childColour->GetColorItem());
        }
        if (root->GetPeakList())
            root->GetPeakList()->RemoveAll();
        if (root->GetVarTab())
            root->GetVarTab()->UndoAllProcessing();
    }
    // Only the roots remain. This comes after the loop above, which still needs the descendants
    // for the enabled state and the colour.
    m_pAnalysis->Vector() = roots->Vector();
    // The result list must not name spectra that left the analysis.
    for (uint32_t i = 0; i < roots->GetSize(); ++i)
        m_pAnalysis->ResetResultSpectrum(roots->GetItem(i));
    SetModifiedFlag(true);
}

// ---- calibration ----

const CPELTPtr<ICalibration>& CPKAnalysis::GetCalibration() const {
    // The first spectrum that can be calibrated decides, even if its calibration is null; an
    // analysis without such a spectrum raises 0xC8200004.
    for (uint32_t i = 0; i < m_pAnalysis->GetSize(); ++i)
        // The reference lives in the spectrum, which the analysis holds.
        if (CPELTPtr<ICalibrationObject> object{m_pAnalysis->GetItem(i)})
            return object->GetCalibration();
    Throw(kUnspecified);
}

void CPKAnalysis::Calibrate(const CPELTPtr<ICalibration>& calibration) {
    if (!calibration)
        InvalidObject("Calibration", __LINE__);
    // One filter serves all spectra and is run for its effect on the spectrum passed in. The
    // control list follows, because a new calibration can move the peak masses against the
    // reference masses.
    CPELTPtr<IFilter> filter = CCalibrateFilter::Create(calibration);
    for (uint32_t i = 0; i < m_pAnalysis->GetSize(); ++i) {
        const Item spectrum = m_pAnalysis->GetItem(i);
        filter->Filter(CPELTPtr<IObject>(spectrum));
        ApplyMassControlList(spectrum, spectrum->GetPeakList());
    }
}

void CPKAnalysis::CalibrateRaw() {
    Item source;
    CPELTPtr<ICalibration> current;
    // The search stops at the first spectrum that can be calibrated. Without one, or when it holds
    // no calibration, nothing is changed.
    for (uint32_t i = 0; i < m_pAnalysis->GetSize() && !source; ++i)
        if (CPELTPtr<ICalibrationObject> object{m_pAnalysis->GetItem(i)}) {
            source = m_pAnalysis->GetItem(i);
            current = object->GetCalibration();
        }
    if (!source || !current)
        return;
    if (!source->GetVarTab())
        InvalidObject("VarTab", __LINE__);
    // The raw calibration starts from a clone, so filling it from the variable table leaves the
    // current calibration alone. The table supplies the values stored with the spectrum, from
    // which the acquisition calibration is then taken.
    CPELTPtr<IRawCalibration> raw = CRawCalibration::Create(current.Clone());
    if (!raw)
        InvalidObject("RawCalibration", __LINE__);
    source->GetVarTab()->UpdateObject(CPELTPtr<IObject>(raw));
    CPELTPtr<ICalibration> acquisition = raw->GetRawCalibration();
    // Peaks and calibration are cleared on every spectrum before the acquisition calibration is
    // applied, so that it does not build on the current one.
    for (uint32_t i = 0; i < m_pAnalysis->GetSize(); ++i) {
        const Item& spectrum = m_pAnalysis->GetItem(i);
        if (spectrum->GetPeakList())
            spectrum->GetPeakList()->RemoveAll();
        if (CPELTPtr<ICalibrationObject> object{spectrum})
            object->SetCalibration(nullptr);
    }
    Calibrate(acquisition);
}

bool CPKAnalysis::CalibrateWithPSDFile(const std::string& path) {
    CPELTPtr<IFilter> filter = CCalibrateWithPSDFileFilter::Create(path);
    bool changed = false;
    for (uint32_t i = 0; i < m_pAnalysis->GetSize(); ++i) {
        // Only spectra that take a calibration file can change.
        if (!CPELTPtr<IPSDFileCalibratable>(m_pAnalysis->GetItem(i)))
            continue;
        // The answer is true as soon as one spectrum was recalibrated. Any other error is thrown
        // on and ends the loop, with the spectra before it already changed. The caught exception
        // came as a pointer, so it has to be deleted when it is not passed on.
        try {
            filter->Filter(CPELTPtr<IObject>(m_pAnalysis->GetItem(i)));
            changed = true;
        } catch (CPELTException* e) {
            // A spectrum without fragment-segment constants has nothing to take from the
            // file; it stays as it was.
            if (e->GetCode() != kNothingToRecalibrate)
                throw;
            e->Delete();
        }
    }
    return changed;
}

void CPKAnalysis::EnableWQH(bool on) {
    for (uint32_t i = 0; i < m_pAnalysis->GetSize(); ++i) {
        const Item& spectrum = m_pAnalysis->GetItem(i);
        CPELTPtr<ICalibrationObject> object(spectrum);
        if (!object || !object->GetCalibration())
            continue;
        const CPELTPtr<ICalibration>& calibration = object->GetCalibration();
        // The caller owns the data answered here, so the unique_ptr frees it at the end of each
        // round. Spectra without coefficients, or already in the wanted state, are skipped and not
        // recalibrated for nothing.
        std::unique_ptr<VEXA::QUOR::CWQHData> data(calibration->GetCalibrator().GetWQHData());
        if (!data || data->vCoeff.empty() || calibration->GetCalibrator().GetWQHUse() == on)
            continue;
        // The switch is set on a clone and applied through the filter, so the spectrum is
        // recalculated with it; setting it on the held calibration would bypass that step.
        CPELTPtr<ICalibration> copy = calibration.Clone();
        copy->SetWQHUse(on);
        CCalibrateFilter::Create(copy)->Filter(CPELTPtr<IObject>(spectrum));
    }
}

// ---- the folder ----

bool CPKAnalysis::IsWritable() {
    // The state is 0 while unknown, 1 for writable and 2 when something read-only was found. An
    // analysis without a path answers false but stays at 0, so the question is asked again once it
    // has a folder. A finding of 1 or 2 is kept and the disk not searched again.
    if (m_iWritable == 0) {
        std::string path;
        const CPELTPtr<IAnalysisMetaData>& meta = m_pAnalysis->GetMetaData();
        if (!meta || !meta->GetPathName(path) || path.empty())
            return false;
        m_iWritable = IsAnyFileReadOnly(path) ? 2 : 1;
    }
    return m_iWritable == 1;
}

bool CPKAnalysis::IsAnyFileReadOnly(const std::string& folder) {
    std::vector<platform::fs::DirEntry> entries;
    // A folder that cannot be listed counts as having nothing read-only.
    if (!platform::fs::FindFiles(folder + "\\*.*", entries))
        return false;
    // The first read-only entry ends the search, and a read-only folder counts as well as a file.
    // Symbolic links to folders are not followed, which keeps the search inside this tree and out
    // of loops.
    for (const platform::fs::DirEntry& entry : entries) {
        if (entry.readOnly)
            return true;
        if (entry.isDirectory && !entry.isSymlink && IsAnyFileReadOnly(folder + "\\" + entry.name))
            return true;
    }
    return false;
}

} // namespace VEXA::PEAKORA
