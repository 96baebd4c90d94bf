/*
 * Keeps ordered lists of spectra whose parent links form trees, answers queries along those links,
 * and records which spectrum counts as the result of each root. CSpectrumVector carries the shared
 * part: it attaches itself as modified handler to an element before storing it, detaches it on
 * removal, and turns the vector hooks into collection events. CAnalysis adds metadata and a result
 * list looked up by root spectrum; taking one spectrum out with RemoveAt also relinks its
 * children. CAnalysisCollection repeats the wiring one level up, for analyses. Create and Clone
 * follow a fixed order: construct, hold, clone and wire the elements, and only then switch
 * notification on.
 */
#include "analysis/objects/SpectrumCollection.h"

#include "analysis/objects/PELTException.h"

namespace VEXA::PELT {

namespace {

// Walks up from the parent, so a spectrum is not its own ancestor. A null element or a null
// ancestor answers false. The walk ends at a spectrum without a parent, so the parent links must
// not form a circle.
bool HasAncestor(const CPELTPtr<ISpectrum>& element, const CPELTPtr<ISpectrum>& ancestor) {
    for (CPELTPtr<ISpectrum> p = element ? element->GetParentSpectrum() : nullptr; p;
         p = p->GetParentSpectrum())
        if (p == ancestor)
            return true;
    return false;
}

// Dereferences without a test: callers pass a spectrum already checked for null or one taken from
// GetRootSpectra, which skips null elements.
bool IsZolt(const CPELTPtr<ISpectrum>& spectrum) {
    return spectrum->GetSpectrumType() == eZoltSpectrum;
}

} // namespace

// ---- CAnalysisMetaData ----

CAnalysisMetaData::CAnalysisMetaData() : m_pDateTime(CDateTime::CreateNowUTC()) {}
// The date is cloned, not shared, so that a later change to the copy's date object leaves the
// source alone.
CAnalysisMetaData::CAnalysisMetaData(const CAnalysisMetaData& other)
    : CValueMap(other), IAnalysisMetaData(other), m_pDateTime(other.m_pDateTime.Clone()) {}

CPELTPtr<IAnalysisMetaData> CAnalysisMetaData::Create() {
    auto* made = new CAnalysisMetaData();
    // Held before notification goes on: a notification wraps the object in a counted pointer, and
    // on an object nobody else holds, releasing that pointer would be the last release.
    CPELTPtr<IAnalysisMetaData> held(static_cast<IAnalysisMetaData*>(made));
    made->SwitchNotificationOn();
    return held;
}

CPELTPtr<IObject> CAnalysisMetaData::Clone() const {
    auto* made = new CAnalysisMetaData(*this);
    // The cast to IObject goes through IAnalysisMetaData, the same route GetModifiedObject takes.
    CPELTPtr<IObject> held(static_cast<IObject*>(static_cast<IAnalysisMetaData*>(made)));
    made->SwitchNotificationOn();
    return held;
}

void CAnalysisMetaData::ResetModified() {
    CPELTPtr<IModified> date(m_pDateTime);
    if (date)
        date->ResetModified();
    CModifiedFlagHandler::ResetModified();
}

// ---- CSpectrumVector ----

template <class I>
CSpectrumVector<I>::CSpectrumVector(const CSpectrumVector& other)
    : CPELT(other), Base(other), CModifiedFlagHandler(other), IModified(other), IEvent(other),
      IModifiedEventHandler(other) {
    // The copy needs a callback that leads to itself, not to the source. Elements are not wired
    // here; Clone does that after CloneItems.
    CreateModifiedCallback(static_cast<IModifiedEventHandler*>(this));
}

// Spectra are reference counted and can outlive the collection; one still wired would report its
// next change to a destroyed handler.
template <class I> CSpectrumVector<I>::~CSpectrumVector() {
    UnwireAll();
}

template <class I> void CSpectrumVector<I>::WireAll() {
    for (const Item& item : this->m_Vector)
        SetModifiedHandlerToObject(item);
}

template <class I> void CSpectrumVector<I>::UnwireAll() {
    for (const Item& item : this->m_Vector)
        RemoveModifiedHandlerFromObject(item);
}

template <class I> void CSpectrumVector<I>::CheckIndex(uint32_t index) const {
    if (index >= this->GetSize())
        PELTError<kIndexOutOfRange>::Args<0>::Error();
}

// The old element is unwired while the storage still refers to it. Unwiring before wiring also
// matters when the same spectrum is set again at its own index: the other order would leave it
// unwired.
template <class I> void CSpectrumVector<I>::SetItem(uint32_t index, const Item& item) {
    CheckIndex(index);
    RemoveModifiedHandlerFromObject(this->m_Vector[index]);
    SetModifiedHandlerToObject(item);
    Base::SetItem(index, item);
}

template <class I> void CSpectrumVector<I>::RemoveAt(uint32_t index) {
    CheckIndex(index);
    RemoveModifiedHandlerFromObject(this->m_Vector[index]);
    Base::RemoveAt(index);
}

// Unwires first, because after the base call there is no list left to walk.
template <class I> void CSpectrumVector<I>::RemoveAll() {
    UnwireAll();
    Base::RemoveAll();
}

template <class I> void CSpectrumVector<I>::ResetModified() {
    for (const Item& item : this->m_Vector) {
        CPELTPtr<IModified> modified(item);
        if (modified)
            modified->ResetModified();
    }
    // The own flag goes last, so that whatever reaches the collection while its elements are being
    // reset is cleared with it.
    CModifiedFlagHandler::ResetModified();
}

template <class I>
void CSpectrumVector<I>::GetRootSpectra(CPELTPtr<ISpectrumCollection>& out) const {
    if (!out)
        out = CSpectrumCollection::Create();
    // A copy of the references: appending to out may reach this collection.
    const std::vector<Item> items = this->m_Vector;
    // Matches are added to what out already holds; nothing is cleared first.
    for (const Item& item : items)
        if (item && !item->GetParentSpectrum())
            out->Add(item);
}

template <class I>
void CSpectrumVector<I>::GetChildSpectra(const Item& spectrum, bool recursive,
                                         CPELTPtr<ISpectrumCollection>& out) const {
    if (!out)
        out = CSpectrumCollection::Create();
    // Without this exit a null spectrum would compare equal to the missing parent of each root,
    // and the direct query would return the roots as children.
    if (!spectrum)
        return;
    const std::vector<Item> items = this->m_Vector;
    for (const Item& item : items) {
        if (!item)
            continue;
        // With A the parent of B and B the parent of C, asking for A gives B alone, or B and C
        // when recursive.
        if (recursive ? HasAncestor(item, spectrum) : item->GetParentSpectrum() == spectrum)
            out->Add(item);
    }
}

// For R, A (parent R) and B (parent A), erasing below R leaves R and B when shallow, and R alone
// when deep. B is still recognised after A has left the storage, because B itself refers to A.
// Since the storage is edited directly, the removal hooks of this class are not called.
template <class I> void CSpectrumVector<I>::EraseChildren(const Item& spectrum, bool deep) {
    std::vector<Item> removed;
    auto& v = this->m_Vector;
    for (auto at = v.begin(); at != v.end();) {
        const bool match =
            spectrum && *at &&
            (deep ? HasAncestor(*at, spectrum) : (*at)->GetParentSpectrum() == spectrum);
        if (match) {
            // Unwired here although the plain erase of the original kept the wiring: a
            // spectrum that left must not mark the collection any more.
            RemoveModifiedHandlerFromObject(*at);
            // The reference moves to a side list, so no spectrum is released in the middle of the
            // walk. Unwiring has to come before this move, which takes the reference out of the
            // slot.
            removed.push_back(std::move(*at));
            at = v.erase(at);
        } else {
            ++at;
        }
    }
    if (!removed.empty())
        SetModifiedFlag(true);
}

template <class I> void CSpectrumVector<I>::RemoveChildSpectra(const Item& spectrum) {
    EraseChildren(spectrum, false);
}

template <class I> void CSpectrumVector<I>::RemoveAllChildSpectra(const Item& spectrum) {
    EraseChildren(spectrum, true);
}

// Takes out the first match only; a second entry of the same spectrum stays. Children keep their
// parent link. The return is needed because the erase invalidates the iterator the loop would
// advance.
template <class I> void CSpectrumVector<I>::RemoveSpectrum(const Item& spectrum) {
    auto& v = this->m_Vector;
    for (auto at = v.begin(); at != v.end(); ++at)
        if (*at == spectrum) {
            RemoveModifiedHandlerFromObject(*at);
            Item removed = std::move(*at);
            v.erase(at);
            SetModifiedFlag(true);
            return;
        }
}

// Sends a collection event through the same event object that serves the modified notification.
// The counted pointer names this collection as the sender, as an ISpectrumCollection even for an
// analysis, and holds it while the listeners run.
template <class I> template <class Call> void CSpectrumVector<I>::FireCollection(Call&& call) {
    CPELTPtr<ISpectrumCollection> self(static_cast<ISpectrumCollection*>(static_cast<I*>(this)));
    GetModifiedEvent().template Fire<ISpectrumCollectionEventHandler>(
        [&](ISpectrumCollectionEventHandler* handler) { call(handler, self); });
}

template <class I> void CSpectrumVector<I>::OnVectorItemChanged(uint32_t index) {
    FireCollection(
        [&](auto* h, const auto& c) { h->OnSpectrumCollectionSpectrumChanged(c, index); });
}
template <class I> void CSpectrumVector<I>::OnVectorItemAdded(uint32_t index) {
    FireCollection([&](auto* h, const auto& c) { h->OnSpectrumCollectionSpectrumAdded(c, index); });
}
template <class I> void CSpectrumVector<I>::OnVectorItemRemoved(const Item& removed) {
    FireCollection(
        [&](auto* h, const auto& c) { h->OnSpectrumCollectionSpectrumRemoved(c, removed); });
}
template <class I> void CSpectrumVector<I>::OnVectorCleared() {
    FireCollection([&](auto* h, const auto& c) { h->OnSpectrumCollectionCleared(c); });
}

template class CSpectrumVector<ISpectrumCollection>;
template class CSpectrumVector<IAnalysis>;

// ---- CSpectrumCollection ----

CPELTPtr<ISpectrumCollection> CSpectrumCollection::Create() {
    auto* made = new CSpectrumCollection();
    CPELTPtr<ISpectrumCollection> held(static_cast<ISpectrumCollection*>(made));
    made->SwitchNotificationOn();
    return held;
}

CPELTPtr<IObject> CSpectrumCollection::Clone() const {
    auto* made = new CSpectrumCollection(*this);
    CPELTPtr<IObject> held(static_cast<IObject*>(static_cast<ISpectrumCollection*>(made)));
    // CloneItems comes before WireAll, so that the spectra wired are those the copy ends up
    // holding. Notification follows last, so building the copy is not announced.
    made->CloneItems();
    made->WireAll();
    made->SwitchNotificationOn();
    return held;
}

// ---- CAnalysis ----

CAnalysis::CAnalysis()
    : m_pMetaData(CAnalysisMetaData::Create()), m_pResultSpectra(CSpectrumCollection::Create()) {
    // Only the metadata is wired. The result list is not, so methods that change it set the
    // modified flag themselves where it is needed.
    SetModifiedHandlerToObject(m_pMetaData);
}

// m_CreationID is not in the initializer list: the copy constructs its own instead of taking over
// the source's.
CAnalysis::CAnalysis(const CAnalysis& other)
    : CSpectrumVector(other), ICreationCounter(other), m_pMetaData(other.m_pMetaData.Clone()),
      m_bEnabled(other.m_bEnabled), m_pResultSpectra(other.m_pResultSpectra.Clone()) {
    SetModifiedHandlerToObject(m_pMetaData);
}

// Detaches only the metadata; the spectra are detached by the base destructor that runs
// afterwards.
CAnalysis::~CAnalysis() {
    RemoveModifiedHandlerFromObject(m_pMetaData);
}

CPELTPtr<IAnalysis> CAnalysis::Create() {
    auto* made = new CAnalysis();
    CPELTPtr<IAnalysis> held(static_cast<IAnalysis*>(made));
    made->SwitchNotificationOn();
    return held;
}

CPELTPtr<IObject> CAnalysis::Clone() const {
    auto* made = new CAnalysis(*this);
    CPELTPtr<IObject> held(static_cast<IObject*>(static_cast<IAnalysis*>(made)));
    made->CloneItems();
    made->WireAll();
    made->SwitchNotificationOn();
    return held;
}

void CAnalysis::ResetModified() {
    CPELTPtr<IModified> meta(m_pMetaData);
    if (meta)
        meta->ResetModified();
    CSpectrumVector::ResetModified();
}

// Compares by identity and does nothing when the spectrum is not a result. The analysis' own flag
// is not set here.
void CAnalysis::RemoveFromResults(const Item& spectrum) {
    for (uint32_t i = 0; i < m_pResultSpectra->GetSize(); ++i)
        if (m_pResultSpectra->GetItem(i) == spectrum) {
            m_pResultSpectra->RemoveAt(i);
            return;
        }
}

// A replacement for a result is appended through SetResultSpectrum, which first drops another
// result of the same root. With results A1 and B1 of different roots, replacing A1 by A2 of the
// same root gives B1, A2. A null replacement removes the old result without a successor.
void CAnalysis::SetItem(uint32_t index, const Item& item) {
    CheckIndex(index);
    Item old = m_Vector[index];
    bool wasResult = false;
    if (old) {
        RemoveModifiedHandlerFromObject(old);
        for (uint32_t i = 0; i < m_pResultSpectra->GetSize() && !wasResult; ++i)
            wasResult = m_pResultSpectra->GetItem(i) == old;
        if (wasResult)
            RemoveFromResults(old);
    }
    if (item) {
        SetModifiedHandlerToObject(item);
        if (wasResult)
            SetResultSpectrum(item);
    }
    // Calls the object vector directly, past CSpectrumVector::SetItem, because the unwiring and
    // wiring are already done above.
    Base::SetItem(index, item);
}

void CAnalysis::RemoveAt(uint32_t index) {
    CheckIndex(index);
    // A counted copy, since the slot is gone after the removal but the spectrum is still needed
    // for the result list and its parent link.
    Item removed = m_Vector[index];
    RemoveModifiedHandlerFromObject(removed);
    CVector<IAnalysis>::RemoveAt(index);
    if (removed) {
        RemoveFromResults(removed);
        // With R the parent of A and A the parent of B, removing A makes R the parent of B;
        // removing R instead turns A into a root. The loop runs on a copy of the references, so a
        // change to the storage set off by SetParentSpectrum could not disturb it.
        const std::vector<Item> items = m_Vector;
        for (const Item& item : items)
            if (item && item->GetParentSpectrum() == removed)
                item->SetParentSpectrum(removed->GetParentSpectrum());
    }
    SetModifiedFlag(true);
}

void CAnalysis::RemoveAll() {
    UnwireAll();
    CVector<IAnalysis>::RemoveAll();
}

// Goes through RemoveAt, which gives the children of a removed spectrum to this one, so they match
// too when the loop reaches them. From R, A (parent R), B (parent A), removing the children of R
// takes A at index 1, then B, which has moved to index 1 with R as its parent. This is why the
// index stays put after a removal. A grandchild stored before its parent has already been passed
// and stays, now as a direct child.
void CAnalysis::RemoveChildSpectra(const Item& spectrum) {
    bool removedAny = false;
    for (uint32_t i = 0; i < GetSize();) {
        const Item& item = m_Vector[i];
        if (spectrum && item && item->GetParentSpectrum() == spectrum) {
            RemoveAt(i);
            removedAny = true;
        } else {
            ++i;
        }
    }
    if (removedAny)
        SetModifiedFlag(true);
}

void CAnalysis::SetMetaData(CPELTPtr<IAnalysisMetaData> metaData) {
    if (metaData == m_pMetaData)
        return;
    RemoveModifiedHandlerFromObject(m_pMetaData);
    m_pMetaData = std::move(metaData);
    SetModifiedHandlerToObject(m_pMetaData);
    // Each spectrum's variable table is refreshed from the new metadata, so the member must be
    // replaced before this loop. Setting the same metadata object again returns early and
    // refreshes nothing.
    const std::vector<Item> items = m_Vector;
    for (const Item& item : items)
        if (item && item->GetVarTab())
            item->GetVarTab()->UpdateVarTab(CPELTPtr<IObject>(m_pMetaData));
    SetModifiedFlag(true);
}

void CAnalysis::SetResultSpectrum(const Item& spectrum) {
    if (!spectrum)
        PELTError<kMissingObject>::Args<0>::Error();
    // Clearing first makes the new result replace the one with the same root: with S1 and S2 both
    // derived from R, setting S2 while S1 is listed leaves S2 alone. For a Zolt spectrum the whole
    // list is emptied, leaving a single result.
    ResetResultSpectrum(spectrum);
    m_pResultSpectra->Add(spectrum);
    SetModifiedFlag(true);
}

void CAnalysis::ResetResultSpectrum(const Item& spectrum) {
    if (!spectrum)
        PELTError<kMissingObject>::Args<0>::Error();
    if (IsZolt(spectrum)) {
        if (m_pResultSpectra->GetSize() > 0)
            m_pResultSpectra->RemoveAll();
        return;
    }
    // The match is by root, so passing any spectrum of a family drops that family's result, even
    // when a different member is listed.
    Item root = spectrum->GetRootSpectrum();
    for (uint32_t i = 0; i < m_pResultSpectra->GetSize(); ++i) {
        const Item& result = m_pResultSpectra->GetItem(i);
        if (result && result->GetRootSpectrum() == root) {
            m_pResultSpectra->RemoveAt(i);
            SetModifiedFlag(true);
            // Leaves at once: the reference into the result list is no longer valid after the
            // removal.
            return;
        }
    }
}

CAnalysis::Item CAnalysis::ZoltResult() const {
    if (m_pResultSpectra->GetSize() > 0)
        return m_pResultSpectra->GetItem(0);
    // An empty analysis has no last spectrum: null, never a read outside the storage.
    return m_Vector.empty() ? Item() : m_Vector.back();
}

CPELTPtr<ISpectrum> CAnalysis::GetResultSpectrum(const Item& spectrum) const {
    if (!spectrum)
        PELTError<kMissingObject>::Args<0>::Error();
    // Checked before the Zolt branch, so a missing root throws for both kinds.
    Item root = spectrum->GetRootSpectrum();
    if (!root)
        PELTError<kMissingObject>::Args<0>::Error();
    if (IsZolt(spectrum))
        return ZoltResult();
    for (uint32_t i = 0; i < m_pResultSpectra->GetSize(); ++i) {
        const Item& result = m_pResultSpectra->GetItem(i);
        if (result && result->GetRootSpectrum() == root)
            return result;
    }
    // With no result recorded, the latest descendant in index order stands in, not the deepest
    // one. For R, A (parent R), B (parent A), C (parent R) the answer is C; with no descendants it
    // is the root itself.
    Item last = root;
    for (const Item& item : m_Vector)
        if (HasAncestor(item, root))
            last = item;
    return last;
}

void CAnalysis::GetResultSpectra(CPELTPtr<ISpectrumCollection>& out) const {
    CPELTPtr<ISpectrumCollection> raw;
    GetRawSpectra(raw);
    if (!out)
        out = CSpectrumCollection::Create();
    // The first raw spectrum decides for the whole analysis: a Zolt one yields a single entry
    // however many raw spectra there are, otherwise each raw spectrum adds one, so three give
    // three. Raw spectra are gathered in a separate collection, so appending to out does not
    // affect the loop.
    if (raw->GetSize() > 0 && IsZolt(raw->GetItem(0))) {
        // The last spectrum exists: there is a raw one.
        out->Add(ZoltResult());
        return;
    }
    for (uint32_t i = 0; i < raw->GetSize(); ++i)
        out->Add(GetResultSpectrum(raw->GetItem(i)));
}

// ---- CAnalysisCollection ----

CAnalysisCollection::CAnalysisCollection() {
    // Has to exist before the first analysis is added, since Add wires the new element to this
    // handler.
    CreateModifiedCallback(static_cast<IModifiedEventHandler*>(this));
}

CAnalysisCollection::CAnalysisCollection(const CAnalysisCollection& other)
    : CPELT(other), Base(other), CModifiedFlagHandler(other), IModified(other), IEvent(other),
      IModifiedEventHandler(other) {
    CreateModifiedCallback(static_cast<IModifiedEventHandler*>(this));
}

// Analyses may be held elsewhere and live on, so they must let go of this handler first.
CAnalysisCollection::~CAnalysisCollection() {
    for (const Item& item : m_Vector)
        RemoveModifiedHandlerFromObject(item);
}

CPELTPtr<IAnalysisCollection> CAnalysisCollection::Create() {
    auto* made = new CAnalysisCollection();
    CPELTPtr<IAnalysisCollection> held(static_cast<IAnalysisCollection*>(made));
    made->SwitchNotificationOn();
    return held;
}

CPELTPtr<IObject> CAnalysisCollection::Clone() const {
    auto* made = new CAnalysisCollection(*this);
    CPELTPtr<IObject> held(static_cast<IObject*>(static_cast<IAnalysisCollection*>(made)));
    // As with spectra, the analyses are cloned before wiring, so the handler is attached to the
    // copy's own elements.
    made->CloneItems();
    for (const Item& item : made->m_Vector)
        made->SetModifiedHandlerToObject(item);
    made->SwitchNotificationOn();
    return held;
}

void CAnalysisCollection::ResetModified() {
    for (const Item& item : m_Vector) {
        CPELTPtr<IModified> modified(item);
        if (modified)
            modified->ResetModified();
    }
    // Cleared after the analyses, so that a change they pass up during the reset does not leave
    // the collection marked.
    CModifiedFlagHandler::ResetModified();
}

void CAnalysisCollection::SetItem(uint32_t index, const Item& item) {
    if (index >= GetSize())
        PELTError<kIndexOutOfRange>::Args<0>::Error();
    // The index is checked first because this line reads the slot directly; the old analysis must
    // be detached before its reference is overwritten.
    RemoveModifiedHandlerFromObject(m_Vector[index]);
    SetModifiedHandlerToObject(item);
    Base::SetItem(index, item);
}

void CAnalysisCollection::Add(const Item& item) {
    SetModifiedHandlerToObject(item);
    Base::Add(item);
}

void CAnalysisCollection::InsertAt(uint32_t index, const Item& item) {
    SetModifiedHandlerToObject(item);
    Base::InsertAt(index, item);
}

void CAnalysisCollection::RemoveAt(uint32_t index) {
    if (index >= GetSize())
        PELTError<kIndexOutOfRange>::Args<0>::Error();
    RemoveModifiedHandlerFromObject(m_Vector[index]);
    CVector<IAnalysisCollection>::RemoveAt(index);
}

void CAnalysisCollection::RemoveAll() {
    for (const Item& item : m_Vector)
        RemoveModifiedHandlerFromObject(item);
    CVector<IAnalysisCollection>::RemoveAll();
}

} // namespace VEXA::PELT
