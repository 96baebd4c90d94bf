#pragma once
// Flat owner-drawn buttons: a push or toggle button that shows a sunken frame while
// pressed or checked, and one that shows a bitmap.

#include "app/support/ui/UiHelpers.h"

class CFlatButton : public platform::ui::CButton {
public:
    BOOL Create(const char* text, DWORD style, const platform::ui::CRect& rect,
                platform::ui::CWnd* parent, UINT id);
    bool IsButtonChecked() const { return m_bChecked; }
    void CheckButton(bool checked);
    void DrawItem(platform::ui::DRAWITEMSTRUCT* dis) override;
    virtual void DrawButton(platform::ui::CPaintDC& dc, const platform::ui::CRect& rect);

protected:
    BOOL OnChildNotify(UINT message, platform::ui::WPARAM wParam, platform::ui::LPARAM lParam,
                       platform::ui::LRESULT* pResult) override;

private:
    bool m_bChecked = false;
};

class CFlatBitmapButton : public CFlatButton {
public:
    // The module handle of the original is not needed: resources are registered by id.
    BOOL Create(UINT bitmapId, const void* module, bool map3DColors, DWORD style,
                const platform::ui::CRect& rect, platform::ui::CWnd* parent, UINT id);
    void DrawButton(platform::ui::CPaintDC& dc, const platform::ui::CRect& rect) override;

private:
    UINT m_nBitmapID = 0;
    const void* m_hInstance = nullptr;
    bool m_bMap3DColors = false;
};
