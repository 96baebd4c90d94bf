#pragma once
// Windowed controls in a container's window, across a library loaded with dlopen. The
// container's window layer makes the windows (the control's own and any child windows it
// asks for) and hands their messages to the control; the control paints through the
// drawing layer's context it is given and asks the site for everything a window does
// (capture, repaint, moving its children, sending a message, beeping). So the control
// library needs no window layer of its own, and one window table serves the process.
//
// Window numbers inside one control: 0 is the control's own window, other numbers are
// the child windows it made (their child identifiers). Messages keep the window
// system's numbers and packing (WM_LBUTTONDOWN with MK_* flags, the point in lParam).

#include <cstdint>
#include <string>
#include <vector>

#include "platform/com/Unknown.h"

namespace platform::com {

struct ControlRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// A cursor of a child window: rows of 0xAARRGGBB pixels, hot spot in pixels.
struct ControlCursor {
    int32_t width = 0, height = 0;
    int32_t hotX = 0, hotY = 0;
    std::vector<uint32_t> pixels;
};

// What the container's window layer does for a control.
struct IControlSite : IUnknown {
    static constexpr IID kIid = MakeGuid("0B6E1A10-7C3F-4D52-9A61-3E2D5C0F7A01");
    using BaseInterface = IUnknown;
    // A child window of the control's window (child identifier id), in the control's
    // client coordinates. E_INVALIDARG for id 0 or an id already in use.
    virtual HRESULT CreateChildWindow(uint32_t id, const ControlRect& rect, bool visible,
                                      const ControlCursor* cursor) = 0;
    virtual HRESULT DestroyChildWindow(uint32_t id) = 0;
    virtual bool HasWindow(uint32_t id) = 0;
    virtual HRESULT MoveWindow(uint32_t id, const ControlRect& rect) = 0;
    virtual HRESULT ShowWindow(uint32_t id, bool show) = 0;
    virtual bool IsWindowVisible(uint32_t id) = 0;
    // The client rectangle (starting at 0, 0); empty for a window that does not exist.
    virtual ControlRect GetClientRect(uint32_t id) = 0;
    // Asks for a repaint of the window (handled with the next paint).
    virtual void Invalidate(uint32_t id) = 0;
    virtual void SetCapture(uint32_t id) = 0;
    virtual void ReleaseCapture() = 0;
    // One WM_MOUSELEAVE when the mouse next leaves the window.
    virtual void TrackMouseLeave(uint32_t id) = 0;
    virtual void ClientToScreen(uint32_t id, int32_t* x, int32_t* y) = 0;
    // A sent message: handled by the window's procedure before this returns.
    virtual intptr_t SendMessage(uint32_t id, uint32_t message, uintptr_t wParam,
                                 intptr_t lParam) = 0;
    // The process's number for a registered message name.
    virtual uint32_t RegisterMessage(const char* name) = 0;
    virtual void Beep(uint32_t type) = 0;
    // The text of the host's main status bar; null puts back its idle prompt.
    virtual void SetStatusText(const char* text) = 0;
};

// What a windowed control answers to its container.
struct IControlWindow : IUnknown {
    static constexpr IID kIid = MakeGuid("0B6E1A10-7C3F-4D52-9A61-3E2D5C0F7A02");
    using BaseInterface = IUnknown;
    // The site while the control has a window; null when the window is gone.
    virtual HRESULT SetSite(IControlSite* site) = 0;
    // Paints window id into the drawing layer's context (a full-width HDC handle).
    virtual HRESULT Draw(uint32_t id, uintptr_t hdc, const ControlRect& bounds) = 0;
    // A message for window id. S_OK when handled (result filled), S_FALSE for the
    // window's default handling.
    virtual HRESULT OnMessage(uint32_t id, uint32_t message, uintptr_t wParam, intptr_t lParam,
                              intptr_t* result) = 0;
    // The event interface that the container's sink is advised on.
    virtual HRESULT GetEventInterface(IID* iid) = 0;
    // The classes of the control's property pages.
    virtual HRESULT GetPropertyPages(std::vector<CLSID>* pages) = 0;
};

// One control of a property page bound to a property: its child identifier in the
// page's dialog and the DISPID; check boxes hold VARIANT_BOOLs, edits the property's
// value as plain text.
struct PropertyBinding {
    uint32_t controlId = 0;
    int32_t dispid = 0;
};

// A property page as data: the dialog in the window layer's resource script form (one
// DIALOG block), its caption and its bindings. The container makes the page from it.
struct IPropertyPageDescription : IUnknown {
    static constexpr IID kIid = MakeGuid("0B6E1A10-7C3F-4D52-9A61-3E2D5C0F7A03");
    using BaseInterface = IUnknown;
    virtual HRESULT GetPage(std::string* caption, std::string* dialogScript,
                            std::vector<PropertyBinding>* bindings) = 0;
};

} // namespace platform::com
