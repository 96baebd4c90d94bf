/*
 * Keeps peaks in ascending m/z order and answers searches, range queries and filters over them,
 * together with the metadata that describes the list. InsertPosition is the core: Add and SetItem
 * place peaks with it, and the closest-peak search on which the other lookups rest relies on the
 * order it maintains. The list holds one calibration that it passes on to its peaks, and it
 * attaches a handler to that calibration and to the metadata so that their changes reach it.
 * Calibrate can reverse the masses and therefore restores the order before it tells the handlers.
 * Objects are made through Create or Clone, which switch notification on once a counted pointer
 * holds them.
 */
#include "analysis/objects/PeakList.h"

#include "analysis/objects/PELTException.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace VEXA::PELT {

using MK = CPeakListMetaDataConstants;

namespace {

// Starting value for the minimum searches and, negated, for the maximum searches.
constexpr double kLargest = std::numeric_limits<double>::max();

// Treats a null peak like a peak without m/z, so callers need one test for both.
bool MassOf(const CPELTPtr<IPeak>& peak, double& mass) {
    return peak && peak->GetMass(mass);
}

} // namespace

// ---- CPeakListMetaData ----

CPeakListMetaData::CPeakListMetaData() : m_pDateTime(CDateTime::CreateNowUTC()) {}

// The date is cloned, since sharing it would let a change in one metadata object show up in its
// copy.
CPeakListMetaData::CPeakListMetaData(const CPeakListMetaData& other)
    : CValueMap(other), IPeakListMetaData(other), m_pDateTime(other.m_pDateTime.Clone()) {}

CPELTPtr<IPeakListMetaData> CPeakListMetaData::Create() {
    auto* made = new CPeakListMetaData();
    CPELTPtr<IPeakListMetaData> held(static_cast<IPeakListMetaData*>(made));
    // Switched on last, after construction is complete and a counted pointer owns the object.
    made->SwitchNotificationOn();
    return held;
}

CPELTPtr<IObject> CPeakListMetaData::Clone() const {
    auto* made = new CPeakListMetaData(*this);
    CPELTPtr<IObject> held(static_cast<IObject*>(static_cast<IPeakListMetaData*>(made)));
    made->SwitchNotificationOn();
    return held;
}

void CPeakListMetaData::ResetModified() {
    // The date keeps its own modified state, which the value map does not cover, so it is reset
    // separately.
    CPELTPtr<IModified> date(m_pDateTime);
    if (date)
        date->ResetModified();
    CValueMap::ResetModified();
}

bool CPeakListMetaData::GetCreatorName(std::string& name) const {
    return GetStringValue(MK::s_sCreatorName, name);
}
void CPeakListMetaData::SetCreatorName(const std::string& name) {
    SetStringValue(MK::s_sCreatorName, name);
}
bool CPeakListMetaData::GetCountOfAveragedSpectra(uint32_t& count) const {
    return GetDWordValue(MK::s_sCountOfAveragedSpectra, count);
}
void CPeakListMetaData::SetCountOfAveragedSpectra(const uint32_t& count) {
    SetDWordValue(MK::s_sCountOfAveragedSpectra, count);
}
void CPeakListMetaData::SetDateTime(const CPELTPtr<IDateTime>& dateTime) {
    if (dateTime == m_pDateTime)
        return;
    m_pDateTime = dateTime;
}
bool CPeakListMetaData::GetMassControlListName(std::string& name) const {
    return GetStringValue(MK::s_sMassControlList, name);
}
void CPeakListMetaData::SetMassControlListName(const std::string& name) {
    SetStringValue(MK::s_sMassControlList, name);
}

// ---- CPeakList ----

CPeakList::CPeakList() : m_pMetaData(CPeakListMetaData::Create()) {
    // The callback is created before it is attached to the metadata; the copy constructor keeps
    // the same order.
    CreateModifiedCallback(static_cast<IModifiedEventHandler*>(this));
    SetModifiedHandlerToObject(m_pMetaData);
}

CPeakList::CPeakList(const CPeakList& other)
    : CPELT(other), CModifiedFlagHandler(other), Base(other), ICalibrationObject(other),
      ICalibratable(other), IModified(other), IEvent(other), IModifiedEventHandler(other),
      m_pCalibration(other.m_pCalibration.Clone()), m_pMetaData(other.m_pMetaData.Clone()) {
    CloneItems();
    CreateModifiedCallback(static_cast<IModifiedEventHandler*>(this));
    SetModifiedHandlerToObject(m_pCalibration);
    SetModifiedHandlerToObject(m_pMetaData);
    // Points the copied peaks at the copy's own calibration, the one this list listens to. Without
    // this step a change to that calibration would not concern the peaks beside it.
    for (CPELTPtr<IPeak>& peak : m_Vector) {
        CPELTPtr<ICalibrationObject> calibrated(peak);
        if (calibrated)
            calibrated->SetCalibration(m_pCalibration);
    }
}

// The calibration and the metadata are shared objects and can outlive the list, so the handlers
// must be taken off before the list is gone.
CPeakList::~CPeakList() {
    RemoveModifiedHandlerFromObject(m_pCalibration);
    RemoveModifiedHandlerFromObject(m_pMetaData);
}

CPELTPtr<IPeakList> CPeakList::Create() {
    auto* made = new CPeakList();
    CPELTPtr<IPeakList> held(static_cast<IPeakList*>(made));
    made->SwitchNotificationOn();
    return held;
}

CPELTPtr<IObject> CPeakList::Clone() const {
    auto* made = new CPeakList(*this);
    CPELTPtr<IObject> held(static_cast<IObject*>(static_cast<IPeakList*>(made)));
    made->SwitchNotificationOn();
    return held;
}

void CPeakList::ResetModified() {
    // Resets the parts first and the list's own flag last. Peaks, calibration and metadata that do
    // not support the modified interface are passed over.
    for (const CPELTPtr<IPeak>& peak : m_Vector) {
        CPELTPtr<IModified> modified(peak);
        if (modified)
            modified->ResetModified();
    }
    CPELTPtr<IModified> calibration(m_pCalibration);
    if (calibration)
        calibration->ResetModified();
    CPELTPtr<IModified> metaData(m_pMetaData);
    if (metaData)
        metaData->ResetModified();
    CModifiedFlagHandler::ResetModified();
}

template <class Call> void CPeakList::FirePeakList(Call&& call) {
    // A counted pointer to the list is passed to the handlers and holds it during the calls. The
    // list must already have an owner, which is why Create and Clone take hold of the object
    // before they switch notification on.
    CPELTPtr<IPeakList> self(static_cast<IPeakList*>(this));
    GetModifiedEvent().Fire<IPeakListEventHandler>(
        [&](IPeakListEventHandler* handler) { call(handler, self); });
}

void CPeakList::OnVectorItemChanged(uint32_t index) {
    FirePeakList([&](IPeakListEventHandler* h, const CPELTPtr<IPeakList>& self) {
        h->OnPeakListPeakChanged(self, index);
    });
}
void CPeakList::OnVectorItemAdded(uint32_t index) {
    FirePeakList([&](IPeakListEventHandler* h, const CPELTPtr<IPeakList>& self) {
        h->OnPeakListPeakAdded(self, index);
    });
}
// Handlers get the peak itself, not an index, because it has already left the list when this is
// called from RemoveWhere.
void CPeakList::OnVectorItemRemoved(const CPELTPtr<IPeak>& removed) {
    FirePeakList([&](IPeakListEventHandler* h, const CPELTPtr<IPeakList>& self) {
        h->OnPeakListPeakRemoved(self, removed);
    });
}
void CPeakList::OnVectorCleared() {
    FirePeakList([&](IPeakListEventHandler* h, const CPELTPtr<IPeakList>& self) {
        h->OnPeakListCleared(self);
    });
}

// Binary search for the first peak whose m/z is not below the given mass; the list size means that
// all are below. With 100, 200, 300 and mass 250, the middle 200 is smaller, so lo becomes 2, and
// 250 is not above 300: the answer is 2. Mass 400 gives 3. Mass 200 gives 1, so an equal mass
// lands in front of the peak already there.
uint32_t CPeakList::InsertPosition(double mass) const {
    if (m_Vector.empty())
        return 0;
    // A peak without m/z counts with the last m/z read in this search.
    double last = 0.0;
    auto massAt = [&](uint32_t i) {
        double m = 0.0;
        if (MassOf(m_Vector[i], m))
            last = m;
        return last;
    };
    // The upper end is the last valid index, so massAt is not called past the end; the final
    // comparison covers a mass above the last peak. The unsigned subtraction needs the test for an
    // empty list above.
    uint32_t lo = 0, hi = static_cast<uint32_t>(m_Vector.size() - 1);
    while (lo < hi) {
        const uint32_t mid = (lo + hi) / 2;
        if (massAt(mid) < mass)
            lo = mid + 1;
        else
            hi = mid;
    }
    return mass > massAt(lo) ? lo + 1 : lo;
}

void CPeakList::Add(const CPELTPtr<IPeak>& peak) {
    if (!peak)
        PELTError<kMissingObject>::Args<0>::Error();
    double mass = 0.0;
    // A peak without m/z leaves the mass at 0 and is placed as if its m/z were 0, which puts it
    // ahead of peaks with positive m/z.
    peak->GetMass(mass);
    const uint32_t position = InsertPosition(mass);
    m_Vector.insert(m_Vector.begin() + position, peak);
    OnVectorItemAdded(position);
    SetModifiedFlag(true);
}

void CPeakList::SetItem(uint32_t index, const CPELTPtr<IPeak>& peak) {
    if (!peak)
        PELTError<kMissingObject>::Args<0>::Error();
    // Both checks come before any change, so a refused call leaves the list as it was.
    if (index >= m_Vector.size())
        PELTError<kIndexOutOfRange>::Args<0>::Error();
    double mass = 0.0;
    peak->GetMass(mass);
    // Computed while the old peak is still in the list. In 100, 200, 300, replacing index 0 with
    // 250 gives position 2; removing the old peak shifts the rest down by one, so the position is
    // corrected to 1 and the list becomes 200, 250, 300.
    uint32_t position = InsertPosition(mass);
    // Only a new mass that fits exactly at the old index is replaced in place. Otherwise the peak
    // is removed and inserted, even if it ends at the same index: 250 for index 1 of 100, 200, 300
    // gives position 2, then 1.
    if (position == index) {
        Base::SetItem(index, peak);
    } else {
        Base::RemoveAt(index);
        if (position > index)
            --position;
        m_Vector.insert(m_Vector.begin() + position, peak);
        OnVectorItemAdded(position);
    }
    SetModifiedFlag(true);
}

void CPeakList::SetMetaData(CPELTPtr<IPeakListMetaData> metaData) {
    if (metaData == m_pMetaData)
        return;
    // The handler leaves the old metadata before the pointer is replaced; afterwards the old
    // object could no longer be reached from here.
    RemoveModifiedHandlerFromObject(m_pMetaData);
    m_pMetaData = metaData;
    SetModifiedHandlerToObject(m_pMetaData);
    SetModifiedFlag(true);
}

CPELTPtr<IPeak> CPeakList::GetClosestPeak(double mass) {
    if (m_Vector.empty())
        return nullptr;
    // The position splits the list into lower peaks and peaks at or above the mass, so only its
    // two neighbours can be closest. The ends are handled first because one neighbour is missing
    // there.
    const uint32_t p = InsertPosition(mass);
    if (p == 0)
        return m_Vector.front();
    if (p == m_Vector.size())
        return m_Vector.back();
    double below = 0.0, above = 0.0;
    MassOf(m_Vector[p - 1], below);
    MassOf(m_Vector[p], above);
    // A tie goes to the upper peak: between 100 and 200, mass 150 gives 50 > 50, which is false,
    // so 200 is returned. Mass 140 gives 60 > 40 and returns 100.
    return (above - mass) > (mass - below) ? m_Vector[p - 1] : m_Vector[p];
}

CPELTPtr<IPeak> CPeakList::GetPeakInPeakWidth(double mass) {
    CPELTPtr<IPeak> peak = GetClosestPeak(mass);
    double m = 0.0, width = 0.0;
    if (!peak || !peak->GetMass(m) || !peak->GetWidth(width))
        return nullptr;
    // The comparison is strict and uses half the width on each side. A peak at 1000 with width 0.5
    // matches 1000.2 but not 1000.25, and a width of 0 matches nothing. Only the closest peak is
    // tested, so a broader peak farther away is not found even if it covers the mass.
    return std::fabs(mass - m) < width / 2.0 ? peak : nullptr;
}

CPELTPtr<IPeak> CPeakList::GetPeakInRange(double mass, double tolerance) {
    CPELTPtr<IPeak> peak = GetClosestPeak(mass);
    double m = 0.0;
    if (!peak || !peak->GetMass(m))
        return nullptr;
    // The tolerance is absolute, in m/z units, and its limit is included, so a tolerance of 0
    // accepts an exact match.
    return std::fabs(mass - m) <= tolerance ? peak : nullptr;
}

CPELTPtr<IPeak> CPeakList::GetPeakInStartEndRange(double mass) {
    CPELTPtr<IPeak> peak = GetClosestPeak(mass);
    CPELTPtr<ICalibrationObject> calibrated(peak);
    // Covers an empty list as well, since no closest peak means no calibration interface. A
    // calibration is required because the peak stores its limits as indexes.
    if (!calibrated || !calibrated->GetCalibration())
        return nullptr;
    double m = 0.0, start = 0.0, end = 0.0;
    if (!peak->GetMass(m) || !peak->GetStartIndex(start) || !peak->GetEndIndex(end))
        return nullptr;
    const CPELTPtr<ICalibration>& calibration = calibrated->GetCalibration();
    // The limits are converted through the peak's own calibration and compared in m/z, both ends
    // included.
    const double low = calibration->DIndexToMass(start);
    const double high = calibration->DIndexToMass(end);
    return mass >= low && mass <= high ? peak : nullptr;
}

bool CPeakList::GetPeaksInRange(std::vector<double>& found, std::vector<double>& raw,
                                const std::vector<double>& reference, const double& ppm) const {
    // An empty list answers false before the vector sizes are compared, so the size error arises
    // only when there are peaks to search.
    if (m_Vector.empty())
        return false;
    if (found.size() != raw.size() || found.size() != reference.size())
        PELTError<kRangeVectorsDiffer>::Args<0>::Error();
    // The matches are gathered first, so that a list without calibration changes nothing.
    auto* self = const_cast<CPeakList*>(this);
    // Starts from the caller's values, so an entry without a match keeps what it had. Such an
    // entry, if positive, also counts towards the answer and has its raw value computed again.
    std::vector<double> matched = found;
    for (size_t i = 0; i < reference.size(); ++i) {
        // The relative tolerance becomes an absolute one for each reference: 1000 with 50 ppm
        // gives 1000 * 50 * 1e-6 = 0.05 on either side.
        CPELTPtr<IPeak> peak = self->GetPeakInRange(reference[i], reference[i] * ppm * 1e-6);
        if (!peak)
            continue;
        double m = 0.0;
        matched[i] = peak->GetMass(m) ? m : 0.0;
    }
    const bool any = std::any_of(matched.begin(), matched.end(), [](double m) { return m > 0.0; });
    if (any && !m_pCalibration)
        PELTError<kMemberNotSet>::Args<2>::Error("GetPeaksInRange", "Calibration");
    found = matched;
    // Entries that are not positive leave their raw value untouched. The calibration is certain to
    // be present when a positive entry exists, as the check above has thrown otherwise.
    for (size_t i = 0; i < found.size(); ++i)
        if (found[i] > 0.0)
            raw[i] = m_pCalibration->GetCalibrator().MassToRaw(found[i]);
    return any;
}

// Removes matching peaks one by one and keeps the order of the rest. Handlers hear of each
// removal, while the modified flag is set once at the end and only if something was removed.
template <class Remove> void CPeakList::RemoveWhere(Remove&& remove) {
    bool removedAny = false;
    for (uint32_t i = 0; i < m_Vector.size();) {
        if (!remove(m_Vector[i])) {
            ++i;
            continue;
        }
        // Keeps the peak alive past the erase, since the handlers receive it. The index stays
        // where it is because the next peak has moved into this place.
        CPELTPtr<IPeak> removed = m_Vector[i];
        m_Vector.erase(m_Vector.begin() + i);
        removedAny = true;
        OnVectorItemRemoved(removed);
    }
    if (removedAny)
        SetModifiedFlag(true);
}

void CPeakList::RemovePeaksInRange(double low, double high) {
    RemoveWhere([&](const CPELTPtr<IPeak>& peak) {
        double m = 0.0;
        // Both limits belong to the range. Peaks without m/z stay, and so does the whole list when
        // low is above high.
        return MassOf(peak, m) && low <= m && m <= high;
    });
}

// Acts on the flags as they stand, for example after FilterBackgroundPeaks. A peak whose flag was
// not set is kept.
void CPeakList::RemoveBackgroundPeaks() {
    RemoveWhere([](const CPELTPtr<IPeak>& peak) {
        bool background = false;
        return peak && peak->GetBackgroundFlag(background) && background;
    });
}

namespace {

template <class Get>
std::pair<double, double> MinMaxOf(const std::vector<CPELTPtr<IPeak>>& peaks, Get&& get) {
    // The range starts inverted, so the first counted value replaces both ends. If no peak counts,
    // the result stays inverted, with first greater than second; callers must test for that before
    // using the numbers as limits.
    std::pair<double, double> range{kLargest, -kLargest};
    for (const CPELTPtr<IPeak>& peak : peaks) {
        double value = 0.0;
        if (!peak || !get(peak, value))
            continue;
        range.first = std::min(range.first, value);
        range.second = std::max(range.second, value);
    }
    return range;
}

} // namespace

std::pair<double, double> CPeakList::GetMinMaxMass() {
    return MinMaxOf(m_Vector, [](const CPELTPtr<IPeak>& p, double& v) { return p->GetMass(v); });
}

std::pair<double, double> CPeakList::GetMinMaxIntensity() {
    return MinMaxOf(m_Vector,
                    [](const CPELTPtr<IPeak>& p, double& v) { return p->GetIntensity(v); });
}

std::pair<double, double> CPeakList::GetMinMaxIntensityInMassRange(double low, double high) {
    return MinMaxOf(m_Vector, [&](const CPELTPtr<IPeak>& p, double& v) {
        double m = 0.0;
        // Returning false excludes the peak, so one without m/z, outside the inclusive limits or
        // without intensity does not affect the result.
        return p->GetMass(m) && low <= m && m <= high && p->GetIntensity(v);
    });
}

void CPeakList::FilterBackgroundPeaks(CPELTPtr<IMassControlList> list) {
    if (!list)
        PELTError<kMissingObject>::Args<0>::Error();
    // All flags are cleared first, so that marks from an earlier control list do not survive. The
    // entries below only ever set the flag, so overlapping ranges cannot undo each other.
    for (const CPELTPtr<IPeak>& peak : m_Vector)
        if (peak)
            peak->SetBackgroundFlag(false);
    for (uint32_t e = 0; e < list->GetSize(); ++e) {
        const CPELTPtr<IMassControlEntry>& entry = list->GetItem(e);
        bool background = false;
        double mass = 0.0, tolerance = 0.0;
        if (!entry || !entry->GetBackgroundFlag(background) || !background ||
            !entry->GetMass(mass) || !entry->GetTolerance(tolerance))
            continue;
        // The entry's tolerance is taken in ppm of its mass: 1000 with tolerance 100 gives the
        // range 999.9 to 1000.1, ends included.
        const double low = mass - mass * tolerance * 1e-6;
        const double high = mass + mass * tolerance * 1e-6;
        for (const CPELTPtr<IPeak>& peak : m_Vector) {
            double m = 0.0;
            if (MassOf(peak, m) && low <= m && m <= high)
                peak->SetBackgroundFlag(true);
        }
    }
    // The name is recorded even if no peak was marked, so the metadata tells which list was
    // applied, not whether it matched.
    if (m_pMetaData)
        m_pMetaData->SetMassControlListName(list->GetName());
}

void CPeakList::SetCalibration(CPELTPtr<ICalibration> calibration) {
    // Handing over the calibration already held does nothing, not even for peaks added since then.
    // Code that fills a list should add the peaks first, as MakePeakList does.
    if (calibration == m_pCalibration)
        return;
    RemoveModifiedHandlerFromObject(m_pCalibration);
    m_pCalibration = calibration;
    // Peaks are given the new calibration but keep their places; sorting again is left to
    // Calibrate.
    for (const CPELTPtr<IPeak>& peak : m_Vector) {
        CPELTPtr<ICalibrationObject> calibrated(peak);
        if (calibrated)
            calibrated->SetCalibration(m_pCalibration);
    }
    SetModifiedHandlerToObject(m_pCalibration);
    SetModifiedFlag(true);
}

void CPeakList::Calibrate(CPELTPtr<ICalibration> calibration) {
    // The list listens to the calibration it holds, not to the one it held before.
    if (calibration != m_pCalibration) {
        RemoveModifiedHandlerFromObject(m_pCalibration);
        m_pCalibration = calibration;
        SetModifiedHandlerToObject(m_pCalibration);
    }
    // Unlike SetCalibration, this method does its work even when the calibration is the one
    // already held, so the flag is set and the peaks are calibrated in both cases.
    SetModifiedFlag(true);
    for (const CPELTPtr<IPeak>& peak : m_Vector) {
        CPELTPtr<ICalibratable> calibratable(peak);
        if (calibratable)
            calibratable->Calibrate(calibration);
    }
    // A law that is not increasing reverses masses: the searches need ascending m/z.
    // Peaks without m/z keep the m/z of the peak before them, as in the searches.
    std::vector<std::pair<double, CPELTPtr<IPeak>>> keyed;
    keyed.reserve(m_Vector.size());
    double last = 0.0;
    // Builds a sort key for each peak after calibration. New masses 300, none, 100 give the keys
    // 300, 300, 100, and sorting yields 100, 300, none. Peaks without m/z at the very start get
    // the key 0.
    for (const CPELTPtr<IPeak>& peak : m_Vector) {
        double m = 0.0;
        if (MassOf(peak, m))
            last = m;
        keyed.emplace_back(last, peak);
    }
    auto byMass = [](const auto& a, const auto& b) { return a.first < b.first; };
    if (!std::is_sorted(keyed.begin(), keyed.end(), byMass)) {
        // The sort must be stable: a peak without m/z has the same key as the one before it, and
        // only stability keeps it behind that peak.
        std::stable_sort(keyed.begin(), keyed.end(), byMass);
        for (size_t i = 0; i < keyed.size(); ++i)
            m_Vector[i] = keyed[i].second;
    }
    // One event stands for the whole recalibration, sent after the sort so that handlers see the
    // final order. An empty list sends none, although it is marked as modified.
    if (!m_Vector.empty())
        FirePeakList([](IPeakListEventHandler* h, const CPELTPtr<IPeakList>& self) {
            h->OnPeakListCalibrated(self);
        });
}

// Gives one mass per peak in list order, so an index into the result is also an index into the
// list. A peak without m/z contributes 0 instead of being left out, and a null list gives an empty
// vector.
std::vector<double> PeakMasses(const CPELTPtr<IPeakList>& list) {
    std::vector<double> masses;
    if (!list)
        return masses;
    masses.reserve(list->GetSize());
    for (uint32_t i = 0; i < list->GetSize(); ++i) {
        double m = 0.0;
        list->GetItem(i)->GetMass(m);
        masses.push_back(m);
    }
    return masses;
}

} // namespace VEXA::PELT
