#pragma once
// Window subclassing: objects that see a window's messages before the window does. The
// hooks of one window form a chain, newest first; each passes what it does not handle
// to the next, and the last to the window's own procedure. The window's procedure is
// replaced while it has hooks and given back when the last one goes or the window is
// destroyed.

#include "platform/framework/Object.h"
#include "platform/ui/Window.h"

#include <map>

namespace VEXA::PEAKORA {

class CSubclassWnd : public platform::framework::CObject {
public:
    CSubclassWnd() = default;
    CSubclassWnd(const CSubclassWnd&) = delete;
    CSubclassWnd& operator=(const CSubclassWnd&) = delete;
    ~CSubclassWnd() override;

    // With a window: hooks this object onto it; with null: unhooks it. Always TRUE.
    platform::ui::BOOL HookWindow(platform::ui::HWND hwnd);
    bool IsHooked() const { return m_hWnd != nullptr; }
    platform::ui::HWND GetHookedWindow() const { return m_hWnd; }

    // Passes the message on: to the next hook, or to the window's own procedure.
    virtual platform::ui::LRESULT WindowProc(platform::ui::UINT message,
                                             platform::ui::WPARAM wParam,
                                             platform::ui::LPARAM lParam);

private:
    friend class CSubclassWndMap;
    platform::ui::HWND m_hWnd = nullptr;
    platform::ui::WNDPROC m_pOldWndProc = nullptr;
    CSubclassWnd* m_pNext = nullptr;
};

// The newest hook of every hooked window of the process.
class CSubclassWndMap {
public:
    static CSubclassWndMap& GetHookMap();

    void Add(platform::ui::HWND hwnd, CSubclassWnd* hook);
    void Remove(CSubclassWnd* hook);
    void RemoveAll(platform::ui::HWND hwnd);
    CSubclassWnd* Lookup(platform::ui::HWND hwnd) const;

private:
    // The procedure of every hooked window.
    static platform::ui::LRESULT HookWndProc(platform::ui::HWND hwnd, platform::ui::UINT message,
                                             platform::ui::WPARAM wParam,
                                             platform::ui::LPARAM lParam);
    std::map<platform::ui::HWND, CSubclassWnd*> m_Hooks;
};

} // namespace VEXA::PEAKORA
