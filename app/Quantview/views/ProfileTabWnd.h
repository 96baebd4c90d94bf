#pragma once
// The profile tab window, the main frame's client: the tabs "Overlaid", "Stacked" and
// "List" (in this order, which the report data's view kinds 0, 1, 2 follow) over the
// profile views. The document redraws the display through it, the commands reach the
// views through it, and all three views follow the document, not only the visible one.

#include "app/Quantview/document/DataDescriptor.h"
#include "app/Quantview/views/TabWnd.h"
#include "platform/ui/DocView.h"

#include <array>
#include <memory>

namespace VEXA::PEAKORA {

class CBaseView;

// The program's tab control window: the focus goes on to the active tab's window.
class CFocusTabWnd : public CTabWnd {
protected:
    void OnSetFocus(platform::ui::CWnd* old) override;
    void OnKillFocus(platform::ui::CWnd*) override {}
};

// A framed window holding the tab control window.
class CQVTabWnd : public platform::ui::CWnd {
public:
    // The keys the window's views work on (base: none).
    virtual bool GetSelectedItems(CDataDescriptorArray&) { return false; }
    // The active tab's view becomes the frame's active view and hears of the change.
    virtual void DrawObjParamsChanged(int kind);

    // Every tab's view brought up to date.
    void UpdateDisplay();
    bool GetRangeSelection(const CDataDescriptor& key, double& x1, double& x2, double& y1,
                           double& y2);
    CFocusTabWnd& GetTabWnd() { return m_wndTab; }
    // The view of a tab (null outside or for a tab without view).
    CBaseView* GetView(int tab) const;
    CBaseView* GetActiveView() const;

protected:
    void OnSize(platform::ui::UINT type, int cx, int cy) override;
    platform::ui::BOOL OnEraseBkgnd() override { return platform::ui::TRUE; }
    void OnPaint() override;

    CFocusTabWnd m_wndTab;
};

class CProfileTabWnd : public CQVTabWnd {
public:
    enum ETab { eOverlaid = 0, eStacked = 1, eList = 2 };
    static constexpr platform::ui::UINT kTabControlId = 0xE900;

    ~CProfileTabWnd() override;

    // Creates the window as a child of the frame with the views of the context's
    // document.
    platform::ui::BOOL Create(platform::ui::CWnd* parent, const platform::gdi::CRect& rect,
                              platform::ui::UINT id, platform::ui::CCreateContext* context);
    // The spectra selected in the analysis list.
    bool GetSelectedItems(CDataDescriptorArray& keys) override;

protected:
    int OnCreate(platform::ui::CREATESTRUCT* cs) override;

private:
    platform::ui::CCreateContext* m_pContext = nullptr;
    std::array<std::unique_ptr<CBaseView>, 3> m_views;
};

} // namespace VEXA::PEAKORA
