/*
 * Shows the peaks of one selected spectrum as a sortable table with a count line below it, and
 * keeps the rows, the peaks' selected marks and the displayed mass range in step. SelectionChanged
 * picks the analysis, spectrum and peak list, moves the event handlers over and rebuilds through
 * UpdateTable, UpdateTableSorted and DumpTable. Rows and peaks are matched by creation identifier,
 * since row order and list order differ. User selection flows to the peaks through
 * ProcessSelection, and peak events flow back to the rows. m_bSettingSelection marks row changes
 * made by the code, so that they are not taken for the user's.
 */
#include "app/Quantview/views/MassListWnd.h"

#include "app/Quantview/automation/AutoLinks.h"

#include "app/Quantview/document/QuantviewDoc.h"
#include "app/Quantview/frame/QuantviewFrame.h"

#include "analysis/AnalysisCore/PeakListTable.h"
#include "analysis/objects/Capabilities.h"
#include "analysis/objects/Peak.h"
#include "analysis/objects/ValueMap.h"
#include "app/support/PKException.h"
#include "app/support/exception/ExceptionHandling.h"
#include "app/support/ui/UiHelpers.h"

#include <algorithm>

namespace ui = platform::ui;

namespace VEXA::PEAKORA {

using VEXA::PELT::CPELTPtr;
using VEXA::PELT::ICalibration;
using VEXA::PELT::ICalibrationObject;
using VEXA::PELT::ICreationCounter;
using VEXA::PELT::IEvent;
using VEXA::PELT::IEventHandler;
using VEXA::PELT::IObject;
using VEXA::PELT::IPeak;
using VEXA::PELT::IPeakList;
using VEXA::PELT::ISpectrum;
using VEXA::PELT::IValueMap;

namespace {

// The handler bases this window registers under. Face treats a value other than the first two as
// kModifiedEvents.
enum HandlerKind { kSpectrumEvents, kPeakListEvents, kModifiedEvents };

// Adds or removes one handler. A source that is null or does not offer IEvent is passed over, so
// callers need not test their pointers first.
void Subscription(const CPELTPtr<IObject>& source, const CPELTPtr<IEventHandler>& handler,
                  bool add) {
    auto* events = dynamic_cast<IEvent*>(source.Get());
    if (!events)
        return;
    if (add)
        events->AddEventHandler(handler);
    else
        events->RemoveEventHandler(handler);
}

} // namespace

// Commands are paired with the test that enables them: copy and select all need rows; select none,
// show and delete need a selection; the zoom switch stays available.
CMassListWnd::CMassListWnd() {
    MapCommand(ID_EDIT_COPY, &CMassListWnd::EditCopy);
    MapCommand(ID_EDIT_SELECT_ALL, &CMassListWnd::SelectAll);
    MapCommand(ID_EDIT_SELECT_NONE, &CMassListWnd::SelectNone);
    MapCommand(ID_MASSLIST_SHOW, &CMassListWnd::OnShowSignal);
    MapCommand(ID_MASSLIST_ZOOM, &CMassListWnd::OnZoom);
    MapCommand(ID_EDIT_DELETE, &CMassListWnd::OnDelete);
    MapUpdateUI(ID_EDIT_COPY, &CMassListWnd::OnUpdateHasRows);
    MapUpdateUI(ID_EDIT_SELECT_ALL, &CMassListWnd::OnUpdateHasRows);
    MapUpdateUI(ID_EDIT_SELECT_NONE, &CMassListWnd::OnUpdateAnySelected);
    MapUpdateUI(ID_MASSLIST_SHOW, &CMassListWnd::OnUpdateAnySelected);
    MapUpdateUI(ID_EDIT_DELETE, &CMassListWnd::OnUpdateAnySelected);
    MapUpdateUI(ID_MASSLIST_ZOOM, &CMassListWnd::OnUpdateZoom);
}

// The handlers must go while the window still exists, or a later event would call into a destroyed
// object.
CMassListWnd::~CMassListWnd() {
    Unsubscribe();
}

// The rectangle is only a starting size; OnSize divides whatever size the parent gives between
// table and count line.
ui::BOOL CMassListWnd::Create(ui::CWnd* parent, ui::UINT id) {
    return CreateEx(0, nullptr, "Mass List", ui::WS_CHILD | ui::WS_VISIBLE,
                    ui::CRect{0, 0, 300, 200}, parent, id);
}

// ---------------------------------------------------------------- identity and marks

int64_t CMassListWnd::PeakIdentifier(const PeakPtr& peak) {
    // The creation ID stays with a peak when sorting moves its row or a removal shifts its index,
    // so it serves as the key between table and list.
    if (const auto* counter = dynamic_cast<const ICreationCounter*>(peak.Get()))
        return counter->GetCreationID();
    return kNoIdentifier;
}

// A peak counts as selected only when it has a value map, the mark can be read from it and the
// mark is true; otherwise the answer is false.
bool CMassListWnd::IsPeakSelected(const PeakPtr& peak) {
    const auto* values = dynamic_cast<const IValueMap*>(peak.Get());
    bool selected = false;
    return values && values->GetBoolValue(CPKPeakConstants::s_sSelected, selected) && selected;
}

// Searches the row data written by DumpTable. The result is a position in the sorted table and
// must not be used as an index into the peak list.
int CMassListWnd::FindRow(int64_t identifier) const {
    if (identifier == kNoIdentifier)
        return -1;
    for (int row = 0; row < m_ListCtrl.GetItemCount(); ++row)
        if (static_cast<int64_t>(m_ListCtrl.GetItemData(row)) == identifier)
            return row;
    return -1;
}

// The counterpart of FindRow for the peak list: the index is in list order, as RemoveAt expects,
// and holds only until the list changes.
int CMassListWnd::FindPeak(int64_t identifier) const {
    if (!m_pPeakList || identifier == kNoIdentifier)
        return -1;
    const auto& peaks = m_pPeakList->Vector();
    for (size_t i = 0; i < peaks.size(); ++i)
        if (PeakIdentifier(peaks[i]) == identifier)
            return static_cast<int>(i);
    return -1;
}

// Returns a copy of the identifiers, so a caller can remove peaks, and with them rows, while going
// through the result.
std::vector<int64_t> CMassListWnd::SelectedIdentifiers() const {
    std::vector<int64_t> ids;
    for (int row : m_ListCtrl.GetSelectionOrder())
        ids.push_back(static_cast<int64_t>(m_ListCtrl.GetItemData(row)));
    return ids;
}

// ---------------------------------------------------------------- subscriptions

CPELTPtr<IEventHandler> CMassListWnd::Face(int kind) {
    // Adding and removing both obtain the handler here, so for one kind of event they name the
    // same base of this window.
    switch (kind) {
    case kSpectrumEvents:
        return CPELTPtr<IEventHandler>(static_cast<VEXA::PELT::ISpectrumEventHandler*>(this));
    case kPeakListEvents:
        return CPELTPtr<IEventHandler>(static_cast<VEXA::PELT::IPeakListEventHandler*>(this));
    default:
        return CPELTPtr<IEventHandler>(static_cast<VEXA::PELT::IModifiedEventHandler*>(this));
    }
}

// Adding assumes that no peaks are being heard. m_HeardPeaks remembers the peaks that got a
// handler, so removal reaches them even after the list has dropped or replaced some.
void CMassListWnd::SubscribePeaks(bool add) {
    const CPELTPtr<IEventHandler> face = Face(kModifiedEvents);
    if (!add) {
        for (const PeakPtr& peak : m_HeardPeaks)
            Subscription(CPELTPtr<IObject>(peak), face, false);
        m_HeardPeaks.clear();
        return;
    }
    if (!m_pPeakList)
        return;
    m_HeardPeaks = m_pPeakList->Vector();
    for (const PeakPtr& peak : m_HeardPeaks)
        Subscription(CPELTPtr<IObject>(peak), face, true);
}

// Works on the current members, so they must be set first and any earlier handlers removed;
// otherwise a source could hold the handler twice.
void CMassListWnd::Subscribe() {
    Subscription(CPELTPtr<IObject>(m_pSpectrum), Face(kSpectrumEvents), true);
    Subscription(CPELTPtr<IObject>(m_pPeakList), Face(kPeakListEvents), true);
    SubscribePeaks(true);
}

// Must run before m_pSpectrum or m_pPeakList is changed, because the sources to leave are taken
// from them. The peaks come from m_HeardPeaks.
void CMassListWnd::Unsubscribe() {
    SubscribePeaks(false);
    Subscription(CPELTPtr<IObject>(m_pPeakList), Face(kPeakListEvents), false);
    Subscription(CPELTPtr<IObject>(m_pSpectrum), Face(kSpectrumEvents), false);
}

// ---------------------------------------------------------------- following the selection

void CMassListWnd::SelectionChanged() {
    // Column widths are saved while the old analysis is still in place, since the members are
    // replaced further down.
    if (m_pSpectrum)
        SaveColumnWidth();
    // The new selection is gathered in locals, so the members keep naming the old sources until
    // Unsubscribe has used them. The locals stay null unless exactly one analysis and one spectrum
    // are selected; two selected spectra therefore empty the window.
    CPELTPtr<IPKAnalysis> analysis;
    CPELTPtr<ISpectrum> spectrum;
    CPELTPtr<IPeakList> peaks;
    IQuantviewFrame* frame = GetQuantviewFrame();
    IAnalysisListBar* bar = frame ? frame->GetAnalysisListBar() : nullptr;
    CDataDescriptorArray analyses, spectra;
    if (m_pDoc && bar && bar->GetAllSelectedAnalyses(analyses) &&
        bar->GetAllSelectedSpectra(spectra, 1) && spectra.GetSize() == 1 &&
        analyses.GetSize() == 1) {
        analysis = CPELTPtr<IPKAnalysis>(m_pDoc->GetAnalysis(spectra[0]));
        spectrum = m_pDoc->GetSpectrum(spectra[0]);
        if (spectrum)
            peaks = spectrum->GetPeakList();
    }
    // The order matters: leave the old sources, switch the members, then hear the new ones.
    Unsubscribe();
    m_pAnalysis = analysis;
    m_pSpectrum = spectrum;
    m_pPeakList = peaks;
    Subscribe();
    // A spectrum without a peak list still counts as shown: its table is empty. Without an
    // analysis or spectrum, Clear also takes the columns away.
    if (m_pAnalysis && m_pSpectrum) {
        UpdateTable();
        if (m_bShowAlways)
            ZoomIn();
    } else {
        Clear();
    }
}

// Unsubscribe comes first, since it needs the pointers that are set to null next. Deleting column
// 0 repeatedly works because the remaining columns move down.
void CMassListWnd::Clear() {
    Unsubscribe();
    m_pAnalysis = nullptr;
    m_pSpectrum = nullptr;
    m_pPeakList = nullptr;
    m_ListCtrl.DeleteAllItems();
    while (m_ListCtrl.GetColumnCount() > 0)
        m_ListCtrl.DeleteColumn(0);
    ShowPeakCount();
}

// ---------------------------------------------------------------- the count line

namespace {
constexpr int kCountLineHeight = 18;
}

// The base creates its part before the count line is added. A result of -1 from either step makes
// the creation of the window fail.
int CMassListWnd::OnCreate(ui::CREATESTRUCT* cs) {
    if (CTableWnd::OnCreate(cs) == -1)
        return -1;
    if (!m_wndCount.Create("", ui::WS_CHILD | ui::WS_VISIBLE, ui::CRect{0, 0, 10, kCountLineHeight},
                           this))
        return -1;
    return 0;
}

void CMassListWnd::OnSize(ui::UINT nType, int cx, int cy) {
    CTableWnd::OnSize(nType, cx, cy);
    const int table = std::max(cy - kCountLineHeight, 0);
    // Sizes can arrive before the child windows exist, hence the handle tests.
    if (m_ListCtrl.m_hWnd)
        m_ListCtrl.MoveWindow(0, 0, cx, table);
    if (m_wndCount.m_hWnd)
        m_wndCount.MoveWindow(4, table, std::max(cx - 8, 0), cy - table);
}

// Counts table rows, not peaks in the list, so a disabled spectrum with a peak list reads "0
// peaks". Without a list the text is empty.
std::string CMassListWnd::GetPeakCountText() const {
    if (!m_pPeakList)
        return {};
    const int rows = m_ListCtrl.GetItemCount();
    return std::to_string(rows) + (rows == 1 ? " peak" : " peaks");
}

void CMassListWnd::ShowPeakCount() {
    if (m_wndCount.m_hWnd)
        m_wndCount.SetWindowText(GetPeakCountText().c_str());
}

// The result points into the parameters of the analysis's method, so it must not be kept beyond
// them. It is null when the analysis, method or parameters are missing.
VEXA::PKMETHODPARAMS::CQVMethodLayoutParams* CMassListWnd::GetLayoutParams() const {
    if (!m_pAnalysis)
        return nullptr;
    const auto& method = m_pAnalysis->GetMethod();
    if (!method || !method->GetParams())
        return nullptr;
    return &method->GetParams()->GetMassListLayoutParams();
}

// m_iSortColumn is a position in the layout, while the table filler wants the column's ID. With
// IDs {7, 3} and position 1 the result is 3; a position outside the layout gives 0.
int CMassListWnd::GetSortType() const {
    const auto* layout = GetLayoutParams();
    if (!layout || m_iSortColumn < 0 ||
        static_cast<size_t>(m_iSortColumn) >= layout->m_aColumnIDs.size())
        return 0;
    return layout->m_aColumnIDs[static_cast<size_t>(m_iSortColumn)];
}

// ---------------------------------------------------------------- rebuilding

void CMassListWnd::UpdateTable() {
    // Rows go first, so a disabled spectrum or a missing peak list leaves an empty table with its
    // columns kept.
    m_ListCtrl.DeleteAllItems();
    if (m_pAnalysis && m_pSpectrum && m_pPeakList && m_pSpectrum->IsEnabled())
        UpdateTableSorted();
    if (m_ListCtrl.m_hWnd && !m_ListCtrl.IsWindowVisible())
        m_ListCtrl.ShowWindow(ui::SW_SHOW);
    ShowPeakCount();
}

void CMassListWnd::UpdateTableSorted() {
    if (!m_pAnalysis || !m_pSpectrum) {
        m_ListCtrl.DeleteAllItems();
        while (m_ListCtrl.GetColumnCount() > 0)
            m_ListCtrl.DeleteColumn(0);
        return;
    }
    // Without layout parameters the present rows stay as they are.
    const auto* layout = GetLayoutParams();
    if (!layout)
        return;
    // The chain needs no further tests: a non-null layout means that GetLayoutParams found the
    // analysis, its method and the parameters.
    const int decimals = m_pAnalysis->GetMethod()->GetParams()->GetDisplayParams().m_iMassPrecision;
    CTableEx table;
    std::vector<PeakPtr> peaks;
    // The filler also hands back the peaks in row order, which DumpTable needs to attach
    // identifiers to rows.
    CCntrlFillMSPeakListTable(m_pPeakList)
        .FillTableSorted(table, *layout, decimals, GetSortType(), m_iSortOrder >= 1, &peaks);
    DumpTable(table, peaks);
    ShowPeakCount();
}

// Replaces the rows and restores the selection from the marks on the peaks, so it survives a
// rebuild or a new sort order.
void CMassListWnd::DumpTable(const CTableEx& table, const std::vector<PeakPtr>& peaks) {
    m_bSettingSelection = true;
    // The destructor clears the flag on each way out, including the early return and the
    // exception. A flag left set would make ProcessSelection ignore the user from then on.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{m_bSettingSelection};

    m_ListCtrl.DeleteAllItems();
    const int columns = table.m_Header.GetSize();
    // Columns are rebuilt only when their number differs from the table's. If InsertColumns does
    // not bring the two into agreement, the texts would not fit the columns, so this raises an
    // exception.
    if (m_ListCtrl.GetColumnCount() != columns) {
        InsertColumns();
        if (m_ListCtrl.GetColumnCount() != columns)
            throw CPKException(PKMessageCode(0xC8200087u), 3, "", "", "", "", "");
    }
    // The header shows which column sorts the rows and which way.
    m_ListCtrl.SetSortIndicator(m_iSortColumn < columns ? m_iSortColumn : -1,
                                m_iSortOrder >= 1 ? 1 : -1);
    for (int c = 0; c < columns; ++c) {
        ui::LVCOLUMN column;
        column.mask = ui::LVCF_TEXT | ui::LVCF_FMT;
        column.text = table.m_Header[static_cast<size_t>(c)];
        column.fmt = ui::LVCFMT_RIGHT;
        m_ListCtrl.SetColumn(c, &column);
    }
    for (const CTableEntry& entry : table) {
        if (entry.empty())
            continue;
        // Inserting at the current count appends the row. The insertion carries the first cell's
        // text; the other cells are set afterwards.
        const int row = m_ListCtrl.InsertItem(m_ListCtrl.GetItemCount(), entry[0].c_str());
        for (size_t c = 1; c < entry.size(); ++c)
            m_ListCtrl.SetItemText(row, static_cast<int>(c), entry[c].c_str());
    }
    if (m_ListCtrl.GetItemCount() == 0)
        return;
    int lastSelected = -1;
    // Row and peak are paired by position, so peaks must be in the same order as the table's
    // entries.
    for (size_t row = 0; row < peaks.size() && static_cast<int>(row) < m_ListCtrl.GetItemCount();
         ++row) {
        const int64_t id = PeakIdentifier(peaks[row]);
        if (id == kNoIdentifier)
            continue;
        const int r = static_cast<int>(row);
        m_ListCtrl.SetItemData(r, static_cast<uintptr_t>(id));
        if (IsPeakSelected(peaks[row])) {
            m_ListCtrl.SetItemState(r, ui::LVIS_SELECTED, ui::LVIS_SELECTED | ui::LVIS_FOCUSED);
            lastSelected = r;
        } else {
            m_ListCtrl.SetItemState(r, 0, ui::LVIS_SELECTED);
        }
    }
    // Focus goes to the last selected row, which is scrolled into view. With no selected peaks the
    // scroll position is not touched here.
    if (lastSelected >= 0) {
        m_ListCtrl.SetItemState(lastSelected, ui::LVIS_FOCUSED, ui::LVIS_FOCUSED);
        m_ListCtrl.EnsureVisible(lastSelected, ui::FALSE);
    }
}

// ---------------------------------------------------------------- selection

void CMassListWnd::ProcessSelection(ui::tagBALVSELCHANGED*) {
    // Row changes made by DumpTable and the event handlers arrive with the flag set and stop here;
    // otherwise a half-filled table would overwrite the marks on the peaks.
    if (m_bSettingSelection || !m_pSpectrum || !m_pPeakList)
        return;
    SelectPeaks();
    // With the permanent zoom on, ZoomIn takes over, and it refreshes the profile tab itself when
    // nothing is selected.
    if (m_bShowAlways) {
        ZoomIn();
    } else if (IQuantviewFrame* frame = GetQuantviewFrame()) {
        frame->UpdateProfileTabWnd();
    }
}

// Copies the row selection to the peaks. The caller must have checked m_pPeakList.
void CMassListWnd::SelectPeaks() {
    std::vector<int64_t> ids = SelectedIdentifiers();
    // binary_search below needs the identifiers in ascending order, whatever order the rows were
    // selected in.
    std::sort(ids.begin(), ids.end());
    // Copy: writing a mark fires events whose handlers may touch the list.
    const std::vector<PeakPtr> peaks = m_pPeakList->Vector();
    for (const PeakPtr& peak : peaks) {
        auto* values = dynamic_cast<IValueMap*>(peak.Get());
        if (!values)
            continue;
        const bool now = std::binary_search(ids.begin(), ids.end(), PeakIdentifier(peak));
        // Only a mark that differs is written, so unchanged peaks cause no modified events.
        if (now != IsPeakSelected(peak))
            values->SetBoolValue(CPKPeakConstants::s_sSelected, now);
    }
}

// Sends the views a mass range reaching from the lowest selected peak to the highest. It gives up
// without a hint when no selected peak has a mass, or when the calibration or an outer index is
// missing.
void CMassListWnd::ZoomIn() {
    if (!m_pAnalysis || !m_pSpectrum || !m_pDoc)
        return;
    IQuantviewFrame* frame = GetQuantviewFrame();
    if (m_ListCtrl.GetSelectedCount() == 0) {
        if (frame)
            frame->UpdateProfileTabWnd();
        return;
    }
    PeakPtr lowest, highest;
    double low = 0.0, high = 0.0;
    for (int64_t id : SelectedIdentifiers()) {
        const int at = FindPeak(id);
        if (at < 0)
            continue;
        const PeakPtr& peak = m_pPeakList->Vector()[static_cast<size_t>(at)];
        double mass = 0.0;
        if (!peak || !peak->GetMass(mass))
            continue;
        // The two tests are independent, because a single selected peak is both the lowest and the
        // highest.
        if (!lowest || mass < low) {
            lowest = peak;
            low = mass;
        }
        if (!highest || mass > high) {
            highest = peak;
            high = mass;
        }
    }
    if (!lowest)
        return;
    const auto* calibrated = dynamic_cast<const ICalibrationObject*>(m_pPeakList.Get());
    if (!calibrated || !calibrated->GetCalibration())
        return;
    const CPELTPtr<ICalibration>& calibration = calibrated->GetCalibration();
    double startIndex = 0.0, endIndex = 0.0;
    if (!lowest->GetStartIndex(startIndex) || !highest->GetEndIndex(endIndex))
        return;
    // From here low and high are no longer the peak masses but the masses where the lowest peak
    // starts and the highest one ends.
    low = calibration->DIndexToMass(startIndex);
    high = calibration->DIndexToMass(endIndex);
    double lowWidth = 0.0, highWidth = 0.0;
    ::CRange range;
    // The margin is 16 peak widths a side: limits 1000 and 1010 with widths 0.5 and 0.25 give 992
    // to 1014. If either width is missing it is 2 percent of each limit, here 980 to 1030.2.
    if (lowest->GetWidth(lowWidth) && highest->GetWidth(highWidth))
        range = ::CRange(low - 16.0 * lowWidth, high + 16.0 * highWidth);
    else
        range = ::CRange(low - 0.02 * low, 1.02 * high);
    m_pDoc->UpdateAllViews(nullptr, kZoomRangeHint, &range);
}

// A click on the sorting column reverses the order; another column starts with order 1. The rows
// are then rebuilt, with the selection taken from the peaks' marks.
void CMassListWnd::ToggleSortOrder(int column) {
    if (column == m_iSortColumn) {
        m_iSortOrder = -m_iSortOrder;
    } else {
        m_iSortColumn = column;
        m_iSortOrder = 1;
    }
    UpdateTableSorted();
}

void CMassListWnd::DeleteSelectedItems() {
    if (!m_pPeakList || m_ListCtrl.GetSelectedCount() == 0)
        return;
    // Remembered before the removal, because the selected rows may be gone afterwards.
    const int first = m_ListCtrl.GetNextItem(-1, ui::LVNI_SELECTED);
    // Each index is looked up afresh, since a removal shifts the peaks behind it. Removing indices
    // 2 and 4 as first found would take the wrong peak the second time.
    for (int64_t id : SelectedIdentifiers()) {
        const int at = FindPeak(id);
        if (at >= 0)
            m_pPeakList->RemoveAt(static_cast<uint32_t>(at));
    }
    ProcessSelection(nullptr);
    ShowPeakCount();
    const int rows = m_ListCtrl.GetItemCount();
    if (rows > 0) {
        // The selection moves to the row that took the first deleted one's place. If rows 3 and 4
        // of five are deleted, three remain and 3 is clamped to 2.
        const int row = std::clamp(first, 0, rows - 1);
        m_ListCtrl.SetItemState(row, ui::LVIS_SELECTED | ui::LVIS_FOCUSED,
                                ui::LVIS_SELECTED | ui::LVIS_FOCUSED);
    }
}

// ---------------------------------------------------------------- commands

void CMassListWnd::OnShowSignal() {
    // Zooms once to the selection and leaves the permanent zoom switch alone; exceptions go
    // through the guarded call.
    EXCEPTION::CallGuarded("CMassListWnd::OnShowSignal", [this] { ZoomIn(); });
}

// Switching on zooms at once; switching off leaves the displayed range as it is.
void CMassListWnd::OnZoom() {
    m_bShowAlways = !m_bShowAlways;
    if (m_bShowAlways)
        ZoomIn();
}

void CMassListWnd::OnDelete() {
    DeleteSelectedItems();
    // Clients see the peaks gone (their mass-list collections hold an object per peak).
    RunAutomationUpdatePass();
}

void CMassListWnd::OnUpdateHasRows(ui::CCmdUI* cmd) {
    cmd->Enable(m_ListCtrl.GetItemCount() > 0);
}

void CMassListWnd::OnUpdateAnySelected(ui::CCmdUI* cmd) {
    cmd->Enable(AnySelected());
}

// The check mark shows whether the permanent zoom is on.
void CMassListWnd::OnUpdateZoom(ui::CCmdUI* cmd) {
    cmd->Enable(true);
    cmd->SetCheck(m_bShowAlways ? 1 : 0);
}

// A header click sorts and a double click zooms, and both end here. Other notifications, and those
// from other controls, go on to the base class.
ui::BOOL CMassListWnd::OnNotify(ui::WPARAM wParam, ui::LPARAM lParam, ui::LRESULT* pResult) {
    auto* header = reinterpret_cast<ui::NMHDR*>(lParam);
    if (header && header->idFrom == GetTableWindowID()) {
        if (header->code == ui::LVN_COLUMNCLICK) {
            ToggleSortOrder(reinterpret_cast<ui::NMLISTVIEW*>(lParam)->iSubItem);
            return ui::TRUE;
        }
        if (header->code == ui::NM_DBLCLK) {
            ZoomIn();
            return ui::TRUE;
        }
    }
    return CTableWnd::OnNotify(wParam, lParam, pResult);
}

// ---------------------------------------------------------------- events

void CMassListWnd::OnPeakListCleared(const CPELTPtr<IPeakList>&) {
    // Drops the handlers of the peaks heard so far, then hears whatever the list holds now.
    SubscribePeaks(false);
    SubscribePeaks(true);
    UpdateTable();
}

void CMassListWnd::OnPeakListCalibrated(const CPELTPtr<IPeakList>&) {
    UpdateTable();
}

// Keeps m_HeardPeaks parallel to the list after one insertion or replacement, without touching the
// other peaks' handlers.
void CMassListWnd::HearPeakAt(uint32_t index, bool inserted) {
    const auto& peaks = m_pPeakList ? m_pPeakList->Vector() : std::vector<PeakPtr>();
    // An insertion must leave the list one longer than the heard peaks. With 3 heard and 5 in the
    // list, 4 is expected, so an event was missed and all handlers are renewed.
    const size_t expected = m_HeardPeaks.size() + (inserted ? 1 : 0);
    if (index >= peaks.size() || peaks.size() != expected) {
        // Out of step with the list: hear it as it is now.
        SubscribePeaks(false);
        SubscribePeaks(true);
        return;
    }
    const CPELTPtr<IEventHandler> face = Face(kModifiedEvents);
    if (inserted) {
        m_HeardPeaks.insert(m_HeardPeaks.begin() + index, peaks[index]);
    } else if (m_HeardPeaks[index] != peaks[index]) {
        Subscription(CPELTPtr<IObject>(m_HeardPeaks[index]), face, false);
        m_HeardPeaks[index] = peaks[index];
    } else {
        // The same object is still at this index and already has the handler; adding it again
        // would register it twice.
        return;
    }
    Subscription(CPELTPtr<IObject>(peaks[index]), face, true);
}

// The handlers are put right before the rebuild. The whole table is rebuilt because a changed
// value can move the peak to another row.
void CMassListWnd::OnPeakListPeakChanged(const CPELTPtr<IPeakList>&, uint32_t index) {
    HearPeakAt(index, false);
    UpdateTable();
}

void CMassListWnd::OnPeakListPeakAdded(const CPELTPtr<IPeakList>&, uint32_t index) {
    HearPeakAt(index, true);
    UpdateTable();
}

// Only the one row is taken out, since a removal does not alter the order of the others. The peak
// is no longer in the list, so its handler is removed through the pointer the event brings.
void CMassListWnd::OnPeakListPeakRemoved(const CPELTPtr<IPeakList>&, const PeakPtr& removed) {
    Subscription(CPELTPtr<IObject>(removed), Face(kModifiedEvents), false);
    m_HeardPeaks.erase(std::remove(m_HeardPeaks.begin(), m_HeardPeaks.end(), removed),
                       m_HeardPeaks.end());
    const int row = FindRow(PeakIdentifier(removed));
    if (row >= 0) {
        // Deleting a selected row can report a selection change, which must not be taken for the
        // user's.
        m_bSettingSelection = true;
        m_ListCtrl.DeleteItem(row);
        m_bSettingSelection = false;
        ShowPeakCount();
    }
}

// Follows only the selected mark; other changed values do not redraw the row here. Objects that
// are not peaks, and peaks without a row, are ignored.
void CMassListWnd::OnModified(const CPELTPtr<IObject>& object) {
    const PeakPtr peak(object);
    if (!peak)
        return;
    const int row = FindRow(PeakIdentifier(peak));
    if (row < 0)
        return;
    const bool selected = IsPeakSelected(peak);
    // When SelectPeaks writes a mark the row already agrees, so the event ends here and does not
    // go round in a circle.
    if (selected == (m_ListCtrl.GetItemState(row, ui::LVIS_SELECTED) != 0))
        return;
    m_bSettingSelection = true;
    m_ListCtrl.SetItemState(row, selected ? ui::LVIS_SELECTED : 0, ui::LVIS_SELECTED);
    m_bSettingSelection = false;
}

// The old list and its peaks are left before m_pPeakList is replaced, since afterwards this window
// could no longer reach that list. The spectrum's own handler stays. A null spectrum leaves no
// list and an empty table.
void CMassListWnd::OnSpectrumPeakListChanged(const CPELTPtr<ISpectrum>& spectrum) {
    SubscribePeaks(false);
    Subscription(CPELTPtr<IObject>(m_pPeakList), Face(kPeakListEvents), false);
    m_pPeakList = spectrum ? spectrum->GetPeakList() : CPELTPtr<IPeakList>();
    Subscription(CPELTPtr<IObject>(m_pPeakList), Face(kPeakListEvents), true);
    SubscribePeaks(true);
    UpdateTable();
}

} // namespace VEXA::PEAKORA
