#include "analysis/objects/Data2D.h"

#include "analysis/objects/PELTException.h"
#include "platform/crt/Format.h"
#include "platform/crt/LargeArray.h"
#include "toolbox/numerics/FilterBase.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace VEXA::PELT {

using VEXA::QUOR::CCalibrator;

namespace {

constexpr int kCalibratorOK = 1;

[[noreturn]] void ConversionFailed(int state) {
    PELTError<kMassConversionFailed>::Args<1>::Error(platform::crt::Format("%d", state));
}

// Moves masses from one calibration to another through the raw axis. Both calibrators
// must be in their OK state, before and after the conversion; otherwise the first error
// state met (from before to) is answered and the masses are left as they were, so that
// no half-converted axis is ever taken for a converted one.
// inBlocks tells whether the block conversions gave the masses.
int RecalibrateMass(const std::vector<double>& masses, std::vector<double>& converted,
                    const CCalibrator& from, const CCalibrator& to, bool& inBlocks) {
    inBlocks = false;
    for (const CCalibrator* c : {&from, &to})
        if (int state = c->GetCalibrationError(); state != kCalibratorOK)
            return state;
    converted.resize(masses.size());
    // Whole blocks on several cores where both laws allow; mass by mass otherwise, which
    // records what fails.
    inBlocks = from.ConvertMassesTo(to, masses.data(), converted.data(), masses.size());
    if (!inBlocks)
        for (size_t i = 0; i < masses.size(); ++i)
            converted[i] = to.RawToMass(from.MassToRaw(masses[i]));
    for (const CCalibrator* c : {&from, &to})
        if (int state = c->GetCalibrationError(); state != kCalibratorOK)
            return state;
    return kCalibratorOK;
}

// The mass axis computed last here and still held by some array (the spectra of an
// analysis calibrated one after the other, a spectrum read again).
std::weak_ptr<const CData1D::Values>& LastAxis() {
    thread_local std::weak_ptr<const CData1D::Values> last;
    return last;
}

// New values for an array without copying the old ones first. A mass axis equal bit for
// bit to the last one computed here that is still held is shared instead of kept twice.
void ReplaceMasses(const CPELTPtr<IData1D>& data, std::vector<double>&& masses) {
    auto* own = dynamic_cast<CData1D*>(data.Get());
    if (!own) {
        data->Vector().swap(masses);
        return;
    }
    if (std::shared_ptr<const CData1D::Values> held = LastAxis().lock();
        held && held->size() == masses.size() &&
        (masses.empty() ||
         std::memcmp(held->data(), masses.data(), masses.size() * sizeof(double)) == 0)) {
        own->ShareValues(std::move(held));
        return;
    }
    own->TakeValues(std::move(masses));
    LastAxis() = own->SharedValues();
}

// Masses computed and compared a stretch at a time: a stretch fits the caches, and a
// stretch that differs ends the comparison.
constexpr int kStretch = 65536;

// Where the last axis has as many masses as the calibration gives and every one of them
// is the mass the calibration gives its index, bit for bit, that axis is what computing
// the whole axis and comparing it (ReplaceMasses) would share: it is shared without the
// whole axis being made. The masses are computed by a copy of the calibration, so that an
// answer of no leaves the calibration as it was and the usual path runs and records what
// it always recorded. ascending tells whether the shared axis never falls.
bool ShareEqualAxis(const CPELTPtr<IData1D>& data, const CPELTPtr<ICalibration>& calibration,
                    int count, bool& ascending) {
    auto* own = dynamic_cast<CData1D*>(data.Get());
    std::shared_ptr<const CData1D::Values> held = LastAxis().lock();
    if (!own || !held || count <= 0 || held->size() != static_cast<size_t>(count))
        return false;
    const CPELTPtr<ICalibration> probe = calibration.Clone();
    if (!probe)
        return false;
    const CPELTPtr<IData1D> stretch = CData1D::Create();
    const CPELTPtr<IVector<double>> into(stretch);
    const std::vector<double>& masses = ReadValues(stretch);
    ascending = true;
    for (int first = 0; first < count; first += kStretch) {
        const int last = first + std::min(kStretch, count - first) - 1;
        probe->IndexRangeToMass(first, last, into);
        const size_t n = static_cast<size_t>(last - first) + 1;
        if (probe->GetCalibrator().GetCalibrationError() != kCalibratorOK || masses.size() != n ||
            std::memcmp(masses.data(), held->data() + first, n * sizeof(double)) != 0)
            return false;
        // The pair across the stretches' border, then the stretch's own.
        ascending = ascending &&
                    !(first > 0 && (*held)[static_cast<size_t>(first) - 1] > masses[0]) &&
                    IsAscending(masses.data(), n);
    }
    own->ShareValues(std::move(held));
    return true;
}

// The filters that read the masses they are given and never write them: a spectrum
// filtered by one of them keeps sharing its mass axis with the spectrum it was made from.
bool ReadsMassesOnly(VEXA::QUOR::CFilterBase::E_FilterMode mode) {
    using VEXA::QUOR::CFilterBase;
    switch (mode) {
    case CFilterBase::SAVITSKY_GOLAY_SMOOTH:
    case CFilterBase::GAUSS_SMOOTH:
    case CFilterBase::SQUARE_SMOOTH:
    case CFilterBase::MEDIAN_BASELINE:
    case CFilterBase::LAPLACE_SMOOTH:
    case CFilterBase::HAAR_SMOOTH:
    case CFilterBase::LAPLACE_ROUGH:
        return true;
    default:
        return false;
    }
}

// The memo open on this thread, if any.
MassAxesKept*& OpenMemo() {
    thread_local MassAxesKept* open = nullptr;
    return open;
}

// Whether the window's order is the order of the whole array (IsXMonoton looks at the
// whole array then).
bool WindowIsWhole(int32_t start, int32_t end, const CPELTPtr<IData1D>& x) {
    return start < 0 || start > end ||
           static_cast<int64_t>(end) >= static_cast<int64_t>(x->GetSize()) ||
           (start == 0 && static_cast<int64_t>(end) == static_cast<int64_t>(x->GetSize()) - 1);
}

} // namespace

// What a memo keeps: per kind of calibration the last axis computed, with what it came
// from, and whether it ascends (once looked at).
struct MassAxesKept {
    struct Axis {
        std::shared_ptr<const CData1D::Values> masses;
        enum class Order { Unknown, Ascending, Falls } order = Order::Unknown;
    };
    // The masses of Y's indexes under a law: the first calibration of a data object.
    struct OfIndexes : Axis {
        std::unique_ptr<CCalibrator> law;
    } ofIndexes;
    // An axis carried from one law to another.
    struct Carried : Axis {
        std::shared_ptr<const CData1D::Values> input;
        std::unique_ptr<CCalibrator> from, to;
    } carried;
};

CMassAxisMemo::CMassAxisMemo() : m_pKept(std::make_unique<MassAxesKept>()) {}

CMassAxisMemo::~CMassAxisMemo() {
    // A scope outliving its memo would leave the thread pointing at freed memory.
    if (OpenMemo() == m_pKept.get())
        OpenMemo() = nullptr;
}

CMassAxisMemo::Scope::Scope(CMassAxisMemo& memo) : m_pOuter(OpenMemo()) {
    OpenMemo() = memo.m_pKept.get();
}

CMassAxisMemo::Scope::~Scope() {
    OpenMemo() = m_pOuter;
}

CData2D::CData2D() : m_pXData(CData1D::Create()), m_pYData(CData1D::Create()) {
    CreateModifiedCallback(static_cast<IModifiedEventHandler*>(this));
    SetModifiedHandlerToObject(m_pXData);
    SetModifiedHandlerToObject(m_pYData);
}

CData2D::CData2D(const CData2D& other)
    : CPELT(other), CModifiedFlagHandler(other), m_pXData(other.m_pXData.Clone()),
      m_pYData(other.m_pYData.Clone()), m_pCalibration(other.m_pCalibration.Clone()),
      m_lStartIndex(other.m_lStartIndex), m_lEndIndex(other.m_lEndIndex) {
    CreateModifiedCallback(static_cast<IModifiedEventHandler*>(this));
    SetModifiedHandlerToObject(m_pXData);
    SetModifiedHandlerToObject(m_pYData);
    SetModifiedHandlerToObject(m_pCalibration);
}

CData2D::~CData2D() {
    RemoveModifiedHandlerFromObject(m_pXData);
    RemoveModifiedHandlerFromObject(m_pYData);
    RemoveModifiedHandlerFromObject(m_pCalibration);
}

CPELTPtr<IData2D> CData2D::Create() {
    auto* data = new CData2D();
    CPELTPtr<IData2D> held(static_cast<IData2D*>(data));
    data->SwitchNotificationOn();
    return held;
}

CPELTPtr<IObject> CData2D::Clone() const {
    auto* data = new CData2D(*this);
    CPELTPtr<IObject> held(static_cast<IObject*>(static_cast<IData2D*>(data)));
    data->SwitchNotificationOn();
    return held;
}

void CData2D::ResetModified() {
    for (const CPELTPtr<IModified>& child :
         {CPELTPtr<IModified>(m_pXData), CPELTPtr<IModified>(m_pYData),
          CPELTPtr<IModified>(m_pCalibration)})
        if (child)
            child->ResetModified();
    CModifiedFlagHandler::ResetModified();
}

template <class T> void CData2D::ReplaceChild(CPELTPtr<T>& member, const CPELTPtr<T>& child) {
    RemoveModifiedHandlerFromObject(member);
    member = child;
    SetModifiedHandlerToObject(member);
}

void CData2D::SetXData(const CPELTPtr<IData1D>& data) {
    m_lStartIndex = 0;
    m_lEndIndex = data ? static_cast<int32_t>(data->GetSize()) - 1 : -2;
    if (data == m_pXData)
        return;
    ReplaceChild(m_pXData, data);
    SetModifiedFlag(true);
}

void CData2D::SetYData(const CPELTPtr<IData1D>& data) {
    m_lStartIndex = 0;
    m_lEndIndex = data ? static_cast<int32_t>(data->GetSize()) - 1 : -1;
    if (data == m_pYData)
        return;
    ReplaceChild(m_pYData, data);
    SetModifiedFlag(true);
}

void CData2D::SetCalibration(CPELTPtr<ICalibration> calibration) {
    if (calibration == m_pCalibration)
        return;
    ReplaceChild(m_pCalibration, calibration);
    SetModifiedFlag(true);
}

void CData2D::SetStartIndex(int index) {
    m_lStartIndex = index;
    SetModifiedFlag(true);
}

void CData2D::SetEndIndex(int index) {
    m_lEndIndex = index;
    SetModifiedFlag(true);
}

bool CData2D::IsWindowValidFor(const CPELTPtr<IData1D>& data) const {
    return m_lStartIndex >= 0 && m_lStartIndex <= m_lEndIndex &&
           static_cast<int64_t>(m_lEndIndex) < static_cast<int64_t>(data->GetSize());
}

void CData2D::RecalculateMinMax() {
    if (m_pXData) {
        if (IsWindowValidFor(m_pXData)) {
            const std::vector<double>& x = ReadValues(m_pXData);
            m_pXData->SetMinMax(
                {x[static_cast<size_t>(m_lStartIndex)], x[static_cast<size_t>(m_lEndIndex)]});
        } else {
            m_pXData->RecalculateMinMax();
        }
    }
    if (m_pYData) {
        if (IsWindowValidFor(m_pYData))
            m_pYData->SetMinMax(m_pYData->GetMinMaxInRange(m_lStartIndex, m_lEndIndex));
        else
            m_pYData->RecalculateMinMax();
    }
}

std::pair<double, double> CData2D::GetMinMaxYInRange(double fromX, double toX) {
    if (!m_pXData || !m_pYData)
        PELTError<kMissingObject>::Args<0>::Error();
    int from = 0, to = -1;
    m_pXData->DataToIndex(fromX, from);
    m_pXData->DataToIndex(toX, to);
    // The indexes found in X address Y: kept within Y, so that an empty X or a Y
    // shorter than X reads nothing outside Y.
    from = std::max(from, 0);
    to = static_cast<int>(std::min<int64_t>(to, static_cast<int64_t>(m_pYData->GetSize()) - 1));
    return m_pYData->GetMinMaxInRange(from, to);
}

bool CData2D::IsXMonoton() const {
    if (!m_pXData)
        return true;
    if (!IsWindowValidFor(m_pXData))
        return m_pXData->IsMonoton();
    if (m_lStartIndex == m_lEndIndex)
        return true;
    return IsAscending(ReadValues(m_pXData).data() + m_lStartIndex,
                       static_cast<size_t>(m_lEndIndex - m_lStartIndex) + 1);
}

void CData2D::ApplyFilter(const VEXA::QUOR::CFilterBase& filter,
                          const VEXA::QUOR::CBaseFilterParameter&) {
    if (!m_pXData || !m_pYData)
        return;
    int error = 1;
    // The facade records its last status while it filters, hence not const; the filter
    // itself keeps the parameters it was built with.
    // The facade's signature takes writable masses; a filter that only reads them gets the
    // shared array itself (never written), any other a copy of this data's own.
    std::vector<double>* masses = ReadsMassesOnly(filter.GetFilterMode())
                                      ? const_cast<std::vector<double>*>(&ReadValues(m_pXData))
                                      : &m_pXData->Vector();
    auto& facade = const_cast<VEXA::QUOR::CFilterBase&>(filter);
    auto* const own = dynamic_cast<CData1D*>(m_pYData.Get());
    if (own && own->SharesValues()) {
        // Intensities still shared with another array (a derived spectrum's, with its
        // parent's) are read where they lie and the filtered ones taken over: a filter that
        // writes its output directly saves the copy a write would first take (at ten million
        // points, 80 MB copied into memory never touched before). A refusal leaves them.
        CData1D::Values filtered;
        facade.FilterInto(masses, ReadValues(m_pYData), filtered, error);
        if (error != 1)
            PELTError<kFilterFailedOnData>::Args<1>::Error(platform::crt::Format("%d", error));
        own->TakeValues(std::move(filtered));
    } else {
        facade.Filter(masses, &m_pYData->Vector(), error);
        if (error != 1)
            PELTError<kFilterFailedOnData>::Args<1>::Error(platform::crt::Format("%d", error));
    }
    RecalculateMinMax();
    SetModifiedFlag(true);
}

void CData2D::Calibrate(CPELTPtr<ICalibration> calibration) {
    if (!calibration || !m_pXData)
        PELTError<kMissingObject>::Args<0>::Error();
    const CCalibrator& given = calibration->GetCalibrator();
    // A calibrator in an error state converts to fill values; nothing is taken from it.
    if (int state = given.GetCalibrationError(); state != kCalibratorOK)
        ConversionFailed(state);

    // Whether the new masses are known never to fall, so that the order need not be
    // looked at again.
    bool knownAscending = false;
    // The memo open on this thread, and the axis it keeps that X now holds, if any.
    MassAxesKept* const memo = OpenMemo();
    auto* const own = dynamic_cast<CData1D*>(m_pXData.Get());
    MassAxesKept::Axis* kept = nullptr;
    if (!m_pCalibration) {
        if (!m_pYData)
            PELTError<kMissingObject>::Args<0>::Error();
        const int count = static_cast<int>(m_pYData->GetSize());
        MassAxesKept::OfIndexes* const slot = memo && own ? &memo->ofIndexes : nullptr;
        if (slot && slot->law && slot->masses &&
            slot->masses->size() == static_cast<size_t>(std::max(count, 0)) &&
            slot->law->HasSameBlockLaw(given)) {
            own->ShareValues(slot->masses);
            LastAxis() = slot->masses;
            kept = slot;
        } else {
            const bool shared = ShareEqualAxis(m_pXData, calibration, count, knownAscending);
            if (!shared) {
                CPELTPtr<IData1D> masses = CData1D::Create();
                if (count > 0) {
                    // A fresh axis of a million masses: its memory on large pages.
                    platform::crt::ResizeOnLargePages(masses->Vector(), static_cast<size_t>(count));
                    calibration->IndexRangeToMass(0, count - 1, CPELTPtr<IVector<double>>(masses));
                }
                if (int state = given.GetCalibrationError(); state != kCalibratorOK)
                    ConversionFailed(state);
                ReplaceMasses(m_pXData, std::move(masses->Vector()));
            }
            // Kept only where the law's blocks gave every mass: a law that declines them
            // is never the same law as another (HasSameBlockLaw).
            if (slot && given.HasSameBlockLaw(given) &&
                given.GetCalibrationError() == kCalibratorOK) {
                slot->law = std::make_unique<CCalibrator>(given);
                slot->masses = own->SharedValues();
                slot->order = shared && knownAscending ? MassAxesKept::Axis::Order::Ascending
                                                       : MassAxesKept::Axis::Order::Unknown;
                kept = slot;
            }
        }
        // The given object itself, as the spectrum holds it.
        ReplaceChild(m_pCalibration, calibration);
    } else {
        CCalibrator copy(m_pCalibration->GetCalibrator());
        double c0 = 0.0, c1 = 1.0, c2 = 0.0;
        int mode = -1;
        given.GetMainCalibConstants(c0, c1, c2, mode);
        if (mode < 1)
            mode = (c2 == 0.0) ? 1 : 2;
        copy.SetMainCalibConstants(c0, c1, c2, mode);
        if (copy.WQH_IsSet() && given.WQH_IsSet())
            copy.SetWQHUse(given.GetWQHUse());
        // The held calibration's strategy and other settings stay; only its constants change.
        CPELTPtr<ICalibration> recalibrated = m_pCalibration.Clone();
        recalibrated->SetCalibrator(copy);
        const CCalibrator& from = m_pCalibration->GetCalibrator();
        const CCalibrator& to = recalibrated->GetCalibrator();
        MassAxesKept::Carried* const slot = memo && own ? &memo->carried : nullptr;
        // Held while the new masses are taken, so that they never overwrite it.
        const std::shared_ptr<const CData1D::Values> input = slot ? own->SharedValues() : nullptr;
        if (slot && slot->input && slot->input == input && slot->from->HasSameBlockLaw(from) &&
            slot->to->HasSameBlockLaw(to)) {
            // The checks the conversion makes first, with what they answer.
            for (const CCalibrator* c : {&from, &to})
                if (int state = c->GetCalibrationError(); state != kCalibratorOK)
                    ConversionFailed(state);
            own->ShareValues(slot->masses);
            kept = slot;
        } else {
            std::vector<double> masses;
            bool inBlocks = false;
            if (int state = RecalibrateMass(ReadValues(m_pXData), masses, from, to, inBlocks);
                state != kCalibratorOK)
                ConversionFailed(state);
            ReplaceMasses(m_pXData, std::move(masses));
            if (slot && inBlocks && from.HasSameBlockLaw(from) && to.HasSameBlockLaw(to)) {
                slot->input = input;
                slot->from = std::make_unique<CCalibrator>(from);
                slot->to = std::make_unique<CCalibrator>(to);
                slot->masses = own->SharedValues();
                slot->order = MassAxesKept::Axis::Order::Unknown;
                kept = slot;
            }
        }
        ReplaceChild(m_pCalibration, recalibrated);
    }

    RecalculateMinMax();
    // The new masses and calibration are in place either way, so the change is recorded
    // before a non-ascending axis is reported.
    SetModifiedFlag(true);
    // An axis that never falls is in order in every window. The order of a kept axis is
    // looked at once.
    if (!knownAscending) {
        using Order = MassAxesKept::Axis::Order;
        const bool whole = kept && WindowIsWhole(m_lStartIndex, m_lEndIndex, m_pXData);
        if (whole && kept->order == Order::Unknown)
            kept->order = IsXMonoton() ? Order::Ascending : Order::Falls;
        if (whole ? kept->order == Order::Falls : !IsXMonoton())
            PELTError<kMassAxisNotMonotonic>::Args<0>::Error();
    }
}

} // namespace VEXA::PELT
