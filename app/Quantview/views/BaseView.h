#pragma once
// The common base of the spectrum views: it owns the data windows that draw the spectra,
// paints the frames around them, hosts the two auto-scale toggle buttons, routes the scale
// and zoom commands (the arrow keys among them), holds the display-range rules both views
// share, answers the document's update hints 0 to 12 and renders its whole content into
// an enhanced metafile for copy, export and printing.
//
// Index arguments of the range operations: -1 means all displayed spectra, n >= 0 the
// n-th key of the document's displayed list (callers pass valid positions only).

#include "app/Quantview/drawing/DrawObjects.h"
#include "app/Quantview/frame/QuantviewFrame.h"
#include "app/Quantview/views/DataWindow.h"
#include "app/Quantview/views/RecalibrationView.h"
#include "app/Quantview/views/ZKPScale.h"
#include "app/support/Observer.h"
#include "app/support/ui/FlatButton.h"
#include "platform/gdi/EnhMetaFile.h"
#include "platform/ui/DocView.h"
#include "platform/ui/OleData.h"
#include "platform/ui/ScrollBar.h"

#include <memory>
#include <string>
#include <vector>

namespace VEXA::PEAKORA {

class CBaseView;
class CQuantviewDoc;

// The main-frame operations the views call: the status-bar panes of the data windows, the
// active view, the profile tab window and the two bars. The main frame implements it; tests
// put a stand-in frame behind it.
class IViewFrame : public IDataWindowFrame {
public:
    virtual CBaseView* GetActiveBaseView() = 0;
    virtual void SetActiveView(CBaseView* view) = 0;
    virtual void ShowProfileTabWnd(bool show) = 0;
    // The analysis list bar and the mass list window shown.
    virtual void ShowAnalysisBars() = 0;
    virtual platform::ui::CWnd* GetProfileTabWnd() = 0;
    virtual IAnalysisListBar* GetAnalysisListBar() = 0;
};

// The application's main window as the views see it (null when it offers no such frame).
IViewFrame* GetViewFrame();

// Rounding of display ranges to n significant digits (0 for |x| <= 2.2e-16).
double FloatFloor(double x, int digits);
double FloatCeil(double x, int digits);

// Commands and controls of the views.
enum : UINT {
    ID_VIEW_AUTOSCALE = 1120,
    ID_VIEW_ENTIRE_SPECTRUM = 1121,
    ID_VIEW_AUTOSCALE_X = 1122,
    ID_VIEW_AUTOSCALE_Y = 1123,
    ID_VIEW_SET_DISPLAY_RANGE = 1124,
    ID_EDIT_DELETE_ITEM = 1020,
    ID_EDIT_SELECT_NONE = 1021,
    ID_SET_COLOR = 1024,
    ID_SET_SELECTION_RANGE = 1026,
    ID_CLEAR_SELECTION = 1027,
    ID_KEY_FIRST = 1575,
    ID_KEY_LAST = 1590,
    ID_LIST_WINDOWS_FIRST = 1510,
    ID_LIST_WINDOWS_LAST = 1519,
    IDC_XAUTOSCALE_BUTTON = 200,
    IDC_YAUTOSCALE_BUTTON = 201,
    IDS_HORIZONTAL_AUTOSCALING = 1520,
    IDS_VERTICAL_AUTOSCALING = 1521,
    IDR_VIEW_MENU = 10,
    IDR_XSCALE_MENU = 11,
    IDR_YSCALE_MENU = 12,
};
inline constexpr UINT ID_EDIT_COPY_VIEW = 57634;
inline constexpr UINT ID_EDIT_SELECT_ALL_VIEW = 57642;

class CBaseView : public platform::ui::CView,
                  public CSubject,
                  public IDataWindowView,
                  public IRecalibrationView {
public:
    // Hints of OnUpdate.
    enum EHint {
        eHintRepaint = 0,
        eHintFrame = 1,
        eHintScaleBoth = 2,
        eHintScaleX = 3,
        eHintScaleY = 4,
        eHintOpened = 5,
        eHintScaleXAuto = 6,
        eHintScaleYAuto = 7,
        eHintZoomX = 8,
        eHintAnalysisRemoved = 9,
        eHintDataRemoved = 10,
        eHintMouseMode = 11,
        eHintClearSelection = 12,
    };

    CBaseView();
    ~CBaseView() override;

    // Shared rules of the displayed ranges (each output may be null).
    static bool CalculateXDisplayRange(double min, double max, double* outMin, double* outMax);
    static bool CalculateYDisplayRange(double min, double max, double* linMin, double* linMax,
                                       double* logMin, double* logMax);

    // ---- the contract of every spectrum view (base behaviour in the comments)
    virtual bool IsDrawToolSet() const { return false; }
    // The view as an enhanced metafile in a new data source (the caller owns it); null
    // when nothing is displayed.
    virtual platform::ui::COleDataSource* PutData();
    virtual void DrawObjParamsChanged(int) {}
    virtual void DeselectDrawObject() {}
    virtual void RemoveDrawObject() {}
    virtual bool RedoZoomingPossible() const { return false; }
    virtual bool UndoZoomingPossible() const { return false; }
    virtual void RedoZooming() {}
    void UndoZooming() override {}
    virtual bool GetRangeSelection(const CDataDescriptor&, double&, double&, double&, double&) {
        return false;
    }
    virtual bool SetRangeSelection(const CDataDescriptor&, double, double, double, double) {
        return false;
    }
    virtual void ClearRangeSelection();
    virtual void SetSelection(const CDataDescriptor&, bool, bool) {}
    virtual void UpdateDisplay() {}
    // Appends the keys shown by each visible data window.
    virtual void GetDisplayedData(CDataDescriptorArray& keys) const;
    // The drawing of the whole view (an empty pointer without document or data).
    virtual IDrawObjectPtr GetDrawObject();
    virtual int GetCountOfVisibleDataWindows() const { return 0; }
    virtual bool IsAutoScaleXOn() const;
    virtual bool IsAutoScaleYOn() const;
    virtual bool IsAutoScaleOn() const { return IsAutoScaleXOn() && IsAutoScaleYOn(); }
    virtual void SetAutoScaleStateX(bool on);
    virtual void SetAutoScaleStateY(bool on);
    virtual void SetAutoScaleState(bool x, bool y) {
        SetAutoScaleStateX(x);
        SetAutoScaleStateY(y);
    }
    virtual void AutoScale(bool, bool, bool, bool, bool) {}
    virtual bool GetTotalDataRangeX(double* min, double* max, int index) const;
    virtual bool GetTotalDataRangeY(double* min, double* max, int index) const;
    virtual bool GetTotalDataRangeYInRangeX(double x1, double x2, double* min, double* max,
                                            int index) const;
    bool GetDisplayDataRangeX(double*, double*, int) const override { return false; }
    void SetDisplayDataRangeX(double, double, bool, int) override {}
    virtual bool GetDisplayDataRangeY(double*, double*, double*, double*, int) const {
        return false;
    }
    virtual void SetDisplayDataRangeY(double, double, double, double, bool, int) {}
    // (The data windows' interface gives it no result: a change that cannot be made
    // changes nothing, which the caller sees in the displayed ranges.)
    void SetDisplayDataRange(double, double, double, double, double, double, bool, int) override {}
    virtual void OnAnalysisRemoved(const CDataDescriptor*) {}
    virtual void OnDataRemoved(const CDataDescriptor*) {}
    virtual CZKPHorizontalScale* GetXScale() { return nullptr; }
    virtual CZKPVerticalScale* GetYScale(int) { return nullptr; }
    virtual void Delete() { RemoveDrawObject(); }
    virtual bool IsDeletePossible() { return IsDrawToolSet(); }

    // ---- what the data windows ask of their view
    platform::ui::CWnd* GetViewWnd() override { return this; }
    bool IsAutoScaleY() const override { return IsAutoScaleYOn(); }
    bool CalculateYDisplayRange(double& minimum, double& maximum, double logMinimum,
                                double logMaximum) override;
    bool CanUndoZooming() const override { return UndoZoomingPossible(); }
    void OnUpdateHint(int hint) override { Update(hint, nullptr); }
    // A calibration pick in a data window: kept, and the observers (the recalibration
    // dialog) are told with code 1.
    void SetCalibrationMass(double mass) override {
        m_dCalibrationMass = mass;
        NotifyAllObservers(1, 0, 0);
    }

    // ---- what the internal-calibration dialog asks
    const CSubject* GetRecalibrationSubject() const override { return this; }
    double GetCalibrationMass() const override { return m_dCalibrationMass; }
    IRecalibrationView* GetViewBeingActivated() const override { return m_pViewBeingActivated; }

    // ---- members used by other windows
    void AddDataWindow(CDataWindow* window);
    CDataWindow* GetDataWindow(int index);
    const CDataWindow* GetDataWindow(int index) const;
    int GetCountOfDataWindows() const { return static_cast<int>(m_dataWindows.size()); }
    // The key at a position of the document's displayed list (throws 0xC8200070 outside).
    CDataDescriptor GetDataDescriptor(int position) const;
    bool HasData() const;
    void InvalidateDataWindows();
    void UpdateDataWindows();
    void Update(long hint, platform::framework::CObject* object);
    void AutoScaleX();
    void AutoScaleY();
    void SetCaption(const std::string& caption) { SetWindowText(caption.c_str()); }
    // The view drawn into an enhanced metafile, in memory for an empty file name; the
    // caller owns the handle. Null when nothing is displayed; throws 0xC8200090 when no
    // metafile can be made.
    platform::gdi::HENHMETAFILE ExportGraphicToEMF(const std::string& fileName,
                                                   platform::gdi::CRect frame,
                                                   platform::gdi::CDC* reference);
    CQuantviewDoc* GetQuantviewDocument() const;

    // Horizontal scrolling and key zooming (record: keep the change in the history).
    void ScrollX(int steps, bool record = false);
    void ShrinkX(double factor, bool record = false);
    void ExpandX(double factor, bool record = false);
    void ShrinkY(double factor, bool record = false);
    void ExpandY(double factor, bool record = false);
    // The step between major ticks of the horizontal scale, two significant digits; 0
    // without scale, data window or ticks.
    double GetXScaleMajorDelta();
    int GetCountOfMajorTics();

    // The x value of the last calibration click in one of the view's data windows.
    double m_dCalibrationMass = 0.0;
    // The view taking over while this one tells its observers it was left (code 0); the
    // notification's 32-bit parameter cannot carry a pointer.
    CBaseView* m_pViewBeingActivated = nullptr;

    // The toggle buttons (for the tests and the commands).
    CFlatBitmapButton& GetXAutoScaleButton() { return m_btnXAutoScale; }
    CFlatBitmapButton& GetYAutoScaleButton() { return m_btnYAutoScale; }
    const platform::ui::CToolTipCtrl& GetToolTips() const { return m_toolTips; }

    // Context menu of the view at a screen point (resource 10 with the colour pop-up);
    // the menu is handed to show, which tracks it (the tests look at it instead).
    void ShowContextMenu(platform::gdi::CPoint screen);
    static std::function<void(platform::ui::CMenu& popup, platform::gdi::CPoint screen)>
        s_TrackPopup;

protected:
    // The horizontal scroll bar of a view that has one: the thumb shows the displayed x
    // range within the data's (positions 0..1000); its moves pan the view, the thumb by
    // whole major ticks, and the end of a move is recorded in the zoom history.
    void ShowXRangeOnScrollBar(platform::ui::CScrollBar& scrollBar);
    void ScrollXByBar(platform::ui::CScrollBar& scrollBar, UINT code, UINT pos);

    platform::ui::BOOL PreCreateWindow(platform::ui::CREATESTRUCT& cs) override;
    int OnCreate(platform::ui::CREATESTRUCT* cs) override;
    void OnSize(UINT type, int cx, int cy) override;
    platform::ui::BOOL OnEraseBkgnd() override;
    void OnContextMenu(platform::ui::CWnd* wnd, platform::gdi::CPoint pos) override;
    void OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnUpdate(platform::ui::CView* sender, LPARAM hint,
                  platform::framework::CObject* object) override;
    void OnActivateView(platform::ui::BOOL activate, platform::ui::CView* activated,
                        platform::ui::CView* deactivated) override;
    LRESULT OnColorChanged(WPARAM, LPARAM);

    void OnXButtonClicked();
    void OnYButtonClicked();
    void OnAutoScale();
    void OnUpdateAutoScale(platform::ui::CCmdUI* ui);
    void OnViewEntireSpectrum();
    void OnAutoScaleX();
    void OnAutoScaleY();
    void OnUpdateAutoScaleX(platform::ui::CCmdUI* ui);
    void OnUpdateAutoScaleY(platform::ui::CCmdUI* ui);
    void OnEditCopy();
    void OnEditDelete();
    void OnUpdateIfData(platform::ui::CCmdUI* ui);
    void OnUpdateDelete(platform::ui::CCmdUI* ui);
    void OnKeyCommand(UINT id);
    void MoveYWindow(double fraction, bool up);

    void ReadColors();
    // The frame lines of a data window's frame rectangle.
    void DrawOuterFrame(platform::gdi::CDC* dc, const platform::gdi::CRect& rect, bool first,
                        bool last);
    void DrawInnerFrame(platform::gdi::CDC* dc, const platform::gdi::CRect& rect, bool first,
                        bool last, bool selected, bool previousSelected);
    // Keys selected in the analysis list (spectra, enabled only).
    bool IsKeySelected(const CDataDescriptor& key) const;

    int m_nXScaleHeight = 0;
    int m_nYScaleWidth = 0;
    COLORREF m_crSelectedDataFrame = 0;
    COLORREF m_crDataScales = 0;
    COLORREF m_crDataFrame = 0;
    CFlatBitmapButton m_btnYAutoScale;
    CFlatBitmapButton m_btnXAutoScale;
    std::vector<CDataWindow*> m_dataWindows;
    // The tips of the toggle buttons (the data windows show their own).
    platform::ui::CToolTipCtrl m_toolTips;
};

} // namespace VEXA::PEAKORA
