#pragma once
// The stacked list view: the document's displayed spectra one per data window, each
// window with a vertical scale of its own on its left, one horizontal scale below them
// all, a vertical scroll bar that pages through the displayed list and a horizontal one
// that pans the mass axis. Up to ten data windows exist (ids 223..232, scales 213..222);
// the first n are visible. All display ranges live in the scale token, and the zoom
// history records its changes.

#include "app/Quantview/dialogs/RangeDialogs.h"
#include "app/Quantview/views/BaseView.h"
#include "app/Quantview/views/ScaleToken.h"
#include "app/Quantview/views/ScaleTokenView.h"
#include "platform/ui/OleControl.h"
#include "platform/ui/ScrollBar.h"

#include <array>
#include <functional>

namespace VEXA::PEAKORA {

// The data window the list views show a spectrum in (one place to change its class).
CDataWindow* CreateListDataWindow();

class CListBaseView : public CScaleTokenView<CListViewScaleToken> {
public:
    static constexpr int kMaxDataWindows = 10;
    enum : UINT {
        IDC_VSCROLLBAR = 202,
        IDC_XSCALE = 203,
        IDC_FIRST_YSCALE = 213,
        IDC_FIRST_DATAWINDOW = 223,
        IDC_HSCROLLBAR = 17185,
    };

    CListBaseView();
    ~CListBaseView() override;

    // ---- the view contract
    int GetCountOfVisibleDataWindows() const override { return m_nNoOfDataWindows; }
    CZKPHorizontalScale* GetXScale() override { return &m_xScale; }
    CZKPVerticalScale* GetYScale(int i) override;
    bool IsDrawToolSet() const override;
    void RemoveDrawObject() override;
    void DrawObjParamsChanged(int kind) override;
    void DeselectDrawObject() override;
    bool GetDisplayDataRangeX(double* min, double* max, int index) const override;
    void SetDisplayDataRangeX(double min, double max, bool record, int index) override;
    bool GetDisplayDataRangeY(double* min, double* max, double* logMin, double* logMax,
                              int index) const override;
    void SetDisplayDataRangeY(double min, double max, double logMin, double logMax, bool record,
                              int index) override;
    void SetDisplayDataRange(double xMin, double xMax, double yMin, double yMax, double logMin,
                             double logMax, bool record, int index) override;
    void AutoScale(bool scaleX, bool scaleY, bool stateX, bool stateY, bool record) override;
    bool GetRangeSelection(const CDataDescriptor& key, double& x1, double& x2, double& y1,
                           double& y2) override;
    bool SetRangeSelection(const CDataDescriptor& key, double x1, double x2, double y1,
                           double y2) override;
    void SetSelection(const CDataDescriptor& key, bool activate, bool show) override;
    void UpdateDisplay() override;
    void OnAnalysisRemoved(const CDataDescriptor* key) override;
    void OnDataRemoved(const CDataDescriptor* key) override;

    // ---- added by the list view
    virtual void DeselectDrawObject(int kind);
    virtual void SetScaling();
    virtual void SetNoOfDataWindows(int n);
    virtual void RecalcLayout(int cx, int cy);

    void SetTopPosition(int pos, bool redraw);
    int GetTopPosition() const { return m_nTopPosition; }
    void SetData(int window, int position);
    void ScrollFrame(bool show);
    void ValidateScaleToken(bool scaleX, bool scaleY, CListViewScaleToken& token) override;
    void SetScaleToken(const CListViewScaleToken& token) override;
    void UpdateXScrollBar();
    int GetCountOfSelectedDataWindows() const;

    // For the tests and the profile views.
    platform::ui::CScrollBar& GetVScrollBar() { return m_wndVScrollBar; }
    platform::ui::CScrollBar& GetHScrollBar() { return m_wndHScrollBar; }
    const platform::gdi::CRect& GetFrameRect(int i) const {
        return m_frames[static_cast<size_t>(i)];
    }

protected:
    int OnCreate(platform::ui::CREATESTRUCT* cs) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnDraw(platform::gdi::CDC* dc) override;
    void OnVScroll(UINT code, UINT pos, platform::ui::CWnd* bar) override;
    void OnHScroll(UINT code, UINT pos, platform::ui::CWnd* bar) override;
    void OnSysColorChange() override;
    void OnUpdate(platform::ui::CView* sender, LPARAM hint,
                  platform::framework::CObject* object) override;
    LRESULT OnListColorChanged(WPARAM, LPARAM);

    // Set Display Range (1124): the dialog over the displayed x range and the common y
    // range of the selected windows; not recorded in the history.
    void OnSetDisplayRange();
    // Runs the dialog modally (tests answer it instead); true after OK.
    virtual bool RunRangeDialog(CDlgSetRange& dialog) {
        return dialog.DoModal() == platform::ui::IDOK;
    }
    // Set Selection Range (1026): the dialog over the common range selection of the
    // selected windows; the answer goes to each of them.
    void OnSetSelectionRange();
    virtual bool RunSelectionDialog(CDlgSetSelection& dialog) {
        return dialog.DoModal() == platform::ui::IDOK;
    }
    void OnListWindows(UINT id);
    void OnUpdateListWindows(platform::ui::CCmdUI* ui);
    void OnSelectAll();
    void OnSelectNone();
    void OnUpdateIfSelectedWindow(platform::ui::CCmdUI* ui);
    void OnUpdateClearSelection(platform::ui::CCmdUI* ui);
    void MapScaleEvents();
    bool IsWindowKeySelected(int i) const;

    // The data windows' class: made by the concrete view's constructor.
    std::function<CDataWindow*()> m_pDataWindowClass;
    int m_nTopPosition = 0;
    platform::gdi::CRect m_rcScaleCorner, m_rcDataWindows, m_rcXScale, m_rcYScales;
    std::array<platform::gdi::CRect, kMaxDataWindows> m_frames{};
    platform::ui::CScrollBar m_wndVScrollBar;
    platform::ui::CScrollBar m_wndHScrollBar;
    int m_nNoOfDataWindows = 3;
    CZKPHorizontalScale m_xScale;
    std::array<CZKPVerticalScale, kMaxDataWindows> m_yScales;
};

// The list view of the profile spectra (the "List" tab): mass-spectrum data windows,
// the caption "Mass Spectrum" and "m/z" under the horizontal scale.
class CProfileListView : public CListBaseView {
public:
    CProfileListView();
    void SetNoOfDataWindows(int n) override;
    // The peaks inside the selected windows' range selections go; without any range
    // selection the selected drawing object does (defined with the profile views).
    void Delete() override;
    bool IsDeletePossible() override;

protected:
    int OnCreate(platform::ui::CREATESTRUCT* cs) override;
    void OnClose() override;
    // The window count, strip sizes and background follow the options.
    void OnUpdate(platform::ui::CView* sender, LPARAM hint,
                  platform::framework::CObject* object) override;
};

} // namespace VEXA::PEAKORA
