/*
 * Puts hook objects in front of a window's procedure. The process-wide map holds the newest hook
 * of each window, and m_pNext links it to the older ones; HookWndProc receives the messages and
 * starts them at the newest. Neither the map nor the chain owns the hooks, so each one takes
 * itself out when it is destroyed.
 */
#include "app/Quantview/program/SubclassWnd.h"

namespace ui = platform::ui;

namespace VEXA::PEAKORA {

CSubclassWnd::~CSubclassWnd() {
    if (m_hWnd)
        HookWindow(nullptr);
}

ui::BOOL CSubclassWnd::HookWindow(ui::HWND hwnd) {
    if (hwnd) {
        // Remove finds the chain through m_hWnd, so it must run before Add overwrites that handle.
        // Hooking the same window again makes this hook the newest.
        if (m_hWnd) // moves from one window to another
            CSubclassWndMap::GetHookMap().Remove(this);
        CSubclassWndMap::GetHookMap().Add(hwnd, this);
    } else if (m_hWnd) {
        CSubclassWndMap::GetHookMap().Remove(this);
        m_pOldWndProc = nullptr;
    }
    m_hWnd = hwnd;
    return ui::TRUE;
}

ui::LRESULT CSubclassWnd::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
    if (m_pNext)
        return m_pNext->WindowProc(message, wParam, lParam);
    return ui::CallWindowProc(m_pOldWndProc, m_hWnd, message, wParam, lParam);
}

CSubclassWndMap& CSubclassWndMap::GetHookMap() {
    static CSubclassWndMap map;
    return map;
}

void CSubclassWndMap::Add(ui::HWND hwnd, CSubclassWnd* hook) {
    hook->m_hWnd = hwnd;
    hook->m_pNext = Lookup(hwnd);
    m_Hooks[hwnd] = hook;
    // Only the first hook replaces the window's procedure. Later ones copy the saved one, so
    // whichever hook is left last can give it back.
    if (hook->m_pNext)
        hook->m_pOldWndProc = hook->m_pNext->m_pOldWndProc;
    else
        hook->m_pOldWndProc = ui::SetWindowProc(hwnd, &CSubclassWndMap::HookWndProc);
}

void CSubclassWndMap::Remove(CSubclassWnd* hook) {
    const ui::HWND hwnd = hook->m_hWnd;
    CSubclassWnd* newest = Lookup(hwnd);
    if (newest == hook) {
        if (hook->m_pNext) {
            m_Hooks[hwnd] = hook->m_pNext;
        } else {
            m_Hooks.erase(hwnd);
            ui::SetWindowProc(hwnd, hook->m_pOldWndProc);
        }
    } else {
        // An older hook is leaving: its newer neighbour is linked past it, and the window's
        // procedure stays replaced.
        for (CSubclassWnd* at = newest; at; at = at->m_pNext)
            if (at->m_pNext == hook) {
                at->m_pNext = hook->m_pNext;
                break;
            }
    }
    hook->m_pNext = nullptr;
}

void CSubclassWndMap::RemoveAll(ui::HWND hwnd) {
    // Each round takes the newest hook out of the map, which ends the loop.
    while (CSubclassWnd* hook = Lookup(hwnd))
        hook->HookWindow(nullptr);
}

CSubclassWnd* CSubclassWndMap::Lookup(ui::HWND hwnd) const {
    const auto it = m_Hooks.find(hwnd);
    return it != m_Hooks.end() ? it->second : nullptr;
}

ui::LRESULT CSubclassWndMap::HookWndProc(ui::HWND hwnd, ui::UINT message, ui::WPARAM wParam,
                                         ui::LPARAM lParam) {
    // The window layer keeps the message being handled as the current one, so framework
    // code called from a hook sees it.
    CSubclassWndMap& map = GetHookMap();
    CSubclassWnd* hook = map.Lookup(hwnd);
    if (!hook)
        return 0;
    // The last message a window gets. The saved procedure is read first because unhooking clears
    // it; the hooks themselves do not see this message.
    if (message == ui::WM_NCDESTROY) {
        const ui::WNDPROC own = hook->m_pOldWndProc;
        map.RemoveAll(hwnd);
        return ui::CallWindowProc(own, hwnd, message, wParam, lParam);
    }
    return hook->WindowProc(message, wParam, lParam);
}

} // namespace VEXA::PEAKORA
