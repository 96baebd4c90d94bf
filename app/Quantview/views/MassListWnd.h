#pragma once
// The mass list: the table window that shows the peak list of the one enabled spectrum
// selected in the analysis list, a row per peak with the columns of the method's
// mass-list layout. It hears the spectrum, its peak list and every peak, so it always
// shows the live list; its row selection is the peaks' "PK_Selected" marks, which the
// views draw and the mass-list commands act on.

#include "app/Quantview/views/TableWnd.h"

#include "analysis/AnalysisCore/PKAnalysis.h"
#include "analysis/AnalysisCore/PeakListTable.h"
#include "analysis/objects/EventHandlers.h"
#include "analysis/objects/PeakList.h"
#include "analysis/objects/Spectrum.h"

#include <cstdint>
#include <vector>

namespace VEXA::PEAKORA {

class CQuantviewDoc;

class CMassListWnd : public CTableWnd,
                     public VEXA::PELT::CEventHandler,
                     public VEXA::PELT::IPeakListEventHandler,
                     public VEXA::PELT::IModifiedEventHandler,
                     public VEXA::PELT::ISpectrumEventHandler {
public:
    using PeakPtr = VEXA::PELT::CPELTPtr<VEXA::PELT::IPeak>;

    enum : platform::ui::UINT {
        ID_EDIT_COPY = 57634,
        ID_EDIT_SELECT_ALL = 57642,
        ID_EDIT_SELECT_NONE = 1021,
        ID_EDIT_DELETE = 1020,
        ID_MASSLIST_ZOOM = 1508,
        ID_MASSLIST_SHOW = 1509,
    };
    // The views' update hint that zooms them to a CRange of m/z.
    static constexpr platform::ui::LPARAM kZoomRangeHint = 8;
    // A peak without a creation counter: no item data, never found by identifier.
    static constexpr int64_t kNoIdentifier = -1;

    CMassListWnd();
    ~CMassListWnd() override;

    // Creates the bar titled "Mass List" in the frame.
    platform::ui::BOOL Create(platform::ui::CWnd* parent, platform::ui::UINT id = 0xE81D);
    // The document whose spectra the window shows (the frame's); null for none.
    void SetDocument(CQuantviewDoc* doc) { m_pDoc = doc; }

    // CTableWnd.
    void SelectionChanged() override;
    void DeleteSelectedItems() override;
    void UpdateTable() override;
    VEXA::PKMETHODPARAMS::CQVMethodLayoutParams* GetLayoutParams() const override;
    int GetMenuID() const override { return 15; }
    bool ShowMenu() const override { return static_cast<bool>(m_pAnalysis); }
    void Clear() override;
    platform::ui::UINT GetTableWindowID() const override { return 102; }
    void ProcessSelection(platform::ui::tagBALVSELCHANGED* change) override;

    int GetSortOrder() const { return m_iSortOrder; }
    // The column id at the sort column's place in the layout; 0 without analysis or
    // beyond the layout's columns.
    int GetSortType() const;
    // Zooms the views to the peaks of the selected rows.
    void ZoomIn();
    bool IsShowAlways() const { return m_bShowAlways; }
    // Clicking the sort column again reverses the order; another column sorts ascending.
    void ToggleSortOrder(int column);

    const VEXA::PELT::CPELTPtr<VEXA::PELT::ISpectrum>& GetSpectrum() const { return m_pSpectrum; }

    // The window belongs to the frame: the counts are constant and it has no copy.
    VEXA::PELT::CPELTPtr<VEXA::PELT::IObject> Clone() const override { return {}; }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    int64_t GetEventHandlerID() const override { return CEventHandler::GetEventHandlerID(); }

    // Peak-list events.
    void OnPeakListCleared(const VEXA::PELT::CPELTPtr<VEXA::PELT::IPeakList>&) override;
    void OnPeakListCalibrated(const VEXA::PELT::CPELTPtr<VEXA::PELT::IPeakList>&) override;
    void OnPeakListPeakChanged(const VEXA::PELT::CPELTPtr<VEXA::PELT::IPeakList>&,
                               uint32_t) override;
    void OnPeakListPeakAdded(const VEXA::PELT::CPELTPtr<VEXA::PELT::IPeakList>&, uint32_t) override;
    void OnPeakListPeakRemoved(const VEXA::PELT::CPELTPtr<VEXA::PELT::IPeakList>&,
                               const PeakPtr& removed) override;
    // Modified events (from the peaks).
    void OnModified(const VEXA::PELT::CPELTPtr<VEXA::PELT::IObject>& object) override;
    void OnModifiedChanged(const VEXA::PELT::CPELTPtr<VEXA::PELT::IObject>&) override {}
    // Spectrum events: only a new peak list matters.
    void OnSpectrumCalibrated(const VEXA::PELT::CPELTPtr<VEXA::PELT::ISpectrum>&) override {}
    void OnSpectrumDataChanged(const VEXA::PELT::CPELTPtr<VEXA::PELT::ISpectrum>&) override {}
    void OnSpectrumVarTabChanged(const VEXA::PELT::CPELTPtr<VEXA::PELT::ISpectrum>&) override {}
    void
    OnSpectrumPeakListChanged(const VEXA::PELT::CPELTPtr<VEXA::PELT::ISpectrum>& spectrum) override;
    void OnSpectrumMetaDataChanged(const VEXA::PELT::CPELTPtr<VEXA::PELT::ISpectrum>&) override {}
    void OnSpectrumEnabledChanged(const VEXA::PELT::CPELTPtr<VEXA::PELT::ISpectrum>&) override {}

    // A peak's identifier (its creation number), or kNoIdentifier.
    static int64_t PeakIdentifier(const PeakPtr& peak);
    // Whether the peak carries "PK_Selected" true.
    static bool IsPeakSelected(const PeakPtr& peak);

    // The line below the table: "<n> peaks" of the shown list, empty without one.
    std::string GetPeakCountText() const;

protected:
    platform::ui::BOOL OnNotify(platform::ui::WPARAM wParam, platform::ui::LPARAM lParam,
                                platform::ui::LRESULT* pResult) override;
    int OnCreate(platform::ui::CREATESTRUCT* cs) override;
    void OnSize(platform::ui::UINT nType, int cx, int cy) override;

private:
    // Fills the rows in the sort order (nothing without analysis or spectrum).
    void UpdateTableSorted();
    void DumpTable(const CTableEx& table, const std::vector<PeakPtr>& peaks);
    // Writes the row selection into the peaks' marks where it differs.
    void SelectPeaks();
    void OnShowSignal();
    void OnZoom();
    void OnDelete();
    void OnUpdateHasRows(platform::ui::CCmdUI* cmd);
    void OnUpdateAnySelected(platform::ui::CCmdUI* cmd);
    void OnUpdateZoom(platform::ui::CCmdUI* cmd);
    // Writes the number of rows into the count line.
    void ShowPeakCount();

    void Subscribe();
    void Unsubscribe();
    void SubscribePeaks(bool add);
    // Hears the peak at the index of the list (a new or a replaced one).
    void HearPeakAt(uint32_t index, bool inserted);
    VEXA::PELT::CPELTPtr<VEXA::PELT::IEventHandler> Face(int kind);
    int FindRow(int64_t identifier) const;
    int FindPeak(int64_t identifier) const;
    std::vector<int64_t> SelectedIdentifiers() const;

    CQuantviewDoc* m_pDoc = nullptr;
    VEXA::PELT::CPELTPtr<IPKAnalysis> m_pAnalysis;
    VEXA::PELT::CPELTPtr<VEXA::PELT::ISpectrum> m_pSpectrum;
    VEXA::PELT::CPELTPtr<VEXA::PELT::IPeakList> m_pPeakList;
    // The peaks heard, in the list's order, so that unsubscribing reaches the ones a
    // list change took away.
    std::vector<PeakPtr> m_HeardPeaks;
    platform::ui::CStatic m_wndCount;
    bool m_bShowAlways = false;
    int m_iSortColumn = 0;
    int m_iSortOrder = 1;
    // Set while the window changes the row selection itself.
    bool m_bSettingSelection = false;
};

} // namespace VEXA::PEAKORA
