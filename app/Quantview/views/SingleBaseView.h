#pragma once
// The overlay view: every displayed spectrum in one data window, drawn over each other or,
// stacked, shifted diagonally one behind the other (the data window draws the shift). One
// horizontal scale, one vertical scale and a horizontal scroll bar; the display ranges are
// one x range and one y range for all spectra, kept in a scale token and recorded in the
// zoom history as the list view does.

#include "app/Quantview/dialogs/RangeDialogs.h"
#include "app/Quantview/views/BaseView.h"
#include "app/Quantview/views/ScaleToken.h"
#include "app/Quantview/views/ScaleTokenView.h"
#include "platform/ui/OleControl.h"
#include "platform/ui/ScrollBar.h"

#include <functional>

namespace VEXA::PEAKORA {

// One x range and one y range (linear and logarithmic) for every spectrum; the id
// arguments are ignored.
class CSingleViewScaleToken : public IScaleToken {
public:
    CSingleViewScaleToken() { Clear(); }

    bool GetXScale(double* minimum, double* maximum, const int64_t& id = -1) const override;
    void SetXScale(double minimum, double maximum, const int64_t& id = -1) override;
    bool GetYScale(double* minimum, double* maximum, double* logMinimum, double* logMaximum,
                   const int64_t& id = -1) const override;
    void SetYScale(double minimum, double maximum, double logMinimum, double logMaximum,
                   const int64_t& id = -1) override;
    bool GetAutoScaleStateX() const override { return m_bAutoScaleX; }
    void SetAutoScaleStateX(bool on) override { m_bAutoScaleX = on; }
    bool GetAutoScaleStateY() const override { return m_bAutoScaleY; }
    void SetAutoScaleStateY(bool on) override { m_bAutoScaleY = on; }

    void Clear();
    // The same object, or the four flags equal and the six bounds relatively equal.
    bool operator==(const CSingleViewScaleToken& other) const;
    bool operator!=(const CSingleViewScaleToken& other) const { return !(*this == other); }

private:
    double m_dXMin = 0.0;
    double m_dXMax = 0.0;
    double m_dYMin = 0.0;
    double m_dYMax = 0.0;
    double m_dLogYMin = 0.1;
    double m_dLogYMax = 1.0;
    bool m_bAutoScaleX = false;
    bool m_bAutoScaleY = false;
    bool m_bXRangeSet = false;
    bool m_bYRangeSet = false;
};

class CSingleBaseView : public CScaleTokenView<CSingleViewScaleToken> {
public:
    enum : UINT {
        IDC_XSCALE = 203,
        IDC_YSCALE = 213,
        IDC_DATAWINDOW = 223,
        IDC_HSCROLLBAR = 17185,
    };

    CSingleBaseView();
    ~CSingleBaseView() override;

    // ---- the view contract
    int GetCountOfVisibleDataWindows() const override { return 1; }
    CZKPHorizontalScale* GetXScale() override { return &m_xScale; }
    CZKPVerticalScale* GetYScale(int) override { return &m_yScale; }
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
    void UpdateDisplay() override { SetScaling(); }
    void OnAnalysisRemoved(const CDataDescriptor* key) override;

    // ---- added by the overlay view
    virtual void SetScaling();
    virtual void RecalcLayout(int cx, int cy);

    void SetStacked(bool stacked);
    bool IsStacked() const;
    void ValidateScaleToken(bool scaleX, bool scaleY, CSingleViewScaleToken& token) override;
    void SetScaleToken(const CSingleViewScaleToken& token) override;
    void UpdateXScrollBar();

    // For the tests and the profile views.
    CDataWindow* GetSingleDataWindow() const { return m_pDataWindow; }
    platform::ui::CScrollBar& GetHScrollBar() { return m_wndHScrollBar; }
    const platform::gdi::CRect& GetDataRect() const { return m_rcData; }
    const platform::gdi::CRect& GetXScaleRect() const { return m_rcXScale; }
    const platform::gdi::CRect& GetYScaleRect() const { return m_rcYScale; }

protected:
    int OnCreate(platform::ui::CREATESTRUCT* cs) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnDraw(platform::gdi::CDC* dc) override;
    void OnHScroll(UINT code, UINT pos, platform::ui::CWnd* bar) override;
    void OnSysColorChange() override;
    void OnUpdate(platform::ui::CView* sender, LPARAM hint,
                  platform::framework::CObject* object) override;
    LRESULT OnSingleColorChanged(WPARAM, LPARAM);

    // Set Display Range (1124) and Set Selection Range (1026): the dialogs run modally
    // (tests answer them instead); true after OK.
    void OnSetDisplayRange();
    virtual bool RunRangeDialog(CDlgSetRange& dialog) {
        return dialog.DoModal() == platform::ui::IDOK;
    }
    void OnSetSelectionRange();
    virtual bool RunSelectionDialog(CDlgSetSelection& dialog) {
        return dialog.DoModal() == platform::ui::IDOK;
    }
    void OnSelectAll();
    void OnClearSelection();
    void OnUpdateIfDisplayed(platform::ui::CCmdUI* ui);
    void OnUpdateClearSelection(platform::ui::CCmdUI* ui);
    void MapScaleEvents();
    void ClearScales();

    platform::gdi::CRect m_rcYScale, m_rcXScale, m_rcData;
    // The data window's class: set by the concrete view's constructor.
    std::function<CDataWindow*()> m_pDataWindowClass;
    CDataWindow* m_pDataWindow = nullptr;
    platform::ui::CScrollBar m_wndHScrollBar;
    CZKPVerticalScale m_yScale;
    CZKPHorizontalScale m_xScale;
};

} // namespace VEXA::PEAKORA
