/*
 * Base class for drawing tools, with a do-nothing or plain default for every event, so a derived
 * tool overrides just what it needs. An override of the button-down or button-up handler that
 * still wants mouse capture has to call the base version or manage the capture itself, in matching
 * pairs.
 */
#pragma once
// The interactive drawing tool a data window can hold: it takes over the mouse and paints
// itself over the spectra.

#include "platform/gdi/DC.h"
#include "platform/ui/Window.h"

namespace VEXA::PEAKORA {

class CDataWindow;

class CDrawTool {
public:
    // Keeps the bare pointer without owning it; the destructor leaves the window alone.
    explicit CDrawTool(CDataWindow* window) : m_pWindow(window) {}
    CDrawTool(const CDrawTool&) = delete;
    CDrawTool& operator=(const CDrawTool&) = delete;
    virtual ~CDrawTool() = default;

    virtual bool IsActiveRuler() const { return false; }
    virtual void ParamsChanged() {}
    virtual void Delete() {}
    virtual bool MouseOnObject(const platform::gdi::CPoint&, int) { return false; }
    virtual void OnLButtonDown(platform::ui::CWnd* window, unsigned flags,
                               const platform::gdi::CPoint& point);
    virtual void OnLButtonDblClk(platform::ui::CWnd*, unsigned, const platform::gdi::CPoint&) {}
    virtual void OnLButtonUp(platform::ui::CWnd* window, unsigned flags,
                             const platform::gdi::CPoint& point);
    virtual void OnMouseMove(platform::ui::CWnd* window, unsigned flags,
                             const platform::gdi::CPoint& point);
    virtual void Draw(platform::gdi::CDC*) {}

    bool IsKindOf(int kind) const { return m_nKind == kind; }

protected:
    CDataWindow* m_pWindow;
    // Compared by IsKindOf; stays 0 unless a derived class sets it.
    int m_nKind = 0;
};

} // namespace VEXA::PEAKORA
