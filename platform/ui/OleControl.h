#pragma once
// Controls hosted in a container's window: the window of a control that an in-process
// server makes by class identifier (or ProgID), placed in a dialog or frame like any
// child window, with its properties and methods reached by DISPID, its events sunk by
// the control's child identifier and the event's DISPID, and its property pages shown
// as a sheet of dialogs.
//
// The control library brings no window layer: this window (and any child window the
// control asks for) hands every message to the control object (IControlWindow) and
// paints through the control's drawing code, and the control asks the window back for
// capture, repaint, moving its children and the rest (IControlSite). As the window
// system does, the context menu of a control's window comes after the right button
// is released, whatever the toolkit's habit.

#include "platform/com/ConnectionPoint.h"
#include "platform/com/ControlWindow.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Window.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace platform::ui {

class CControlChildWnd;

// The event sink map of a container window: a dialog or frame that hosts controls
// derives from it and says which events of which control it handles.
class CControlEventMap {
public:
    using Handler = std::function<void(const std::vector<com::Variant>& args)>;
    virtual ~CControlEventMap() = default;
    // Arguments in declared order.
    void OnControlEvent(UINT controlId, com::DISPID event, Handler handler);
    // False when nothing handles the event.
    bool FireControlEvent(UINT controlId, com::DISPID event, const std::vector<com::Variant>& args);

private:
    std::map<std::pair<UINT, com::DISPID>, Handler> handlers_;
};

class CControlWnd : public CWnd {
public:
    CControlWnd();
    ~CControlWnd() override;

    // Makes the control from the registry and its window as a child of pParent. FALSE
    // when the class is not registered, is no windowed control, or the window cannot
    // be made.
    BOOL CreateControl(const com::CLSID& clsid, DWORD dwStyle, const CRect& rect, CWnd* pParent,
                       UINT nID);
    BOOL CreateControl(const char* progId, DWORD dwStyle, const CRect& rect, CWnd* pParent,
                       UINT nID);

    com::IDispatch* GetControlDispatch() const { return dispatch_.Get(); }
    com::IUnknown* GetControlUnknown() const { return control_.Get(); }
    com::HRESULT GetProperty(com::DISPID id, com::Variant* value) const;
    com::HRESULT SetProperty(com::DISPID id, const com::Variant& value);
    com::HRESULT InvokeHelper(com::DISPID id, std::initializer_list<com::Variant> args,
                              com::Variant* result = nullptr);

    // A child window the control made (by its child identifier), or null.
    CWnd* GetControlChild(uint32_t id) const;

    // The control's property pages as a modal sheet owned by pParent (the control's
    // parent when null): IDOK, IDCANCEL, or -1 when the control has no pages that can
    // be shown.
    intptr_t ShowPropertyPages(CWnd* pParent = nullptr, const char* caption = nullptr);
    com::IControlWindow* GetControlWindow() const { return window_.Get(); }

    BOOL DestroyWindow() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd() override { return TRUE; }
    void PostNcDestroy() override;

private:
    friend class ControlSite;
    friend class CControlChildWnd;
    class EventSink;
    // Gives a message of one of the control's windows to the control, and the context
    // menu in the window system's order. True when the control handled it.
    bool ToControl(uint32_t window, CWnd* wnd, UINT message, WPARAM wParam, LPARAM lParam,
                   LRESULT* result);
    void Release();

    com::ComPtr<com::IUnknown> control_;
    com::ComPtr<com::IDispatch> dispatch_;
    com::ComPtr<com::IControlWindow> window_;
    com::ComPtr<com::IControlSite> site_;
    com::ComPtr<com::IConnectionPoint> point_;
    uint32_t cookie_ = 0;
    std::map<uint32_t, std::unique_ptr<CControlChildWnd>> children_;
    std::map<uint32_t, bool> rightDown_;
    bool sendingMenu_ = false;
};

// The property pages of a hosted control, each made from the page class's description
// (its dialog and the DISPIDs its fields are bound to). A page reads the properties when
// it is shown and writes them back when it is left or applied; a field that does not
// parse keeps the page open with the window layer's message.
class CControlPropertySheet : public CPropertySheet {
public:
    CControlPropertySheet(CControlWnd* control, const char* caption, CWnd* pParentWnd = nullptr);
    ~CControlPropertySheet() override;

private:
    std::vector<std::unique_ptr<CPropertyPage>> made_;
};

// A child window of a hosted control (the control's own strip, handle, ...): transparent,
// with the control's cursor, its messages handed to the control.
class CControlChildWnd : public CWnd {
public:
    CControlChildWnd(CControlWnd* owner, uint32_t id) : owner_(owner), id_(id) {}
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd() override { return TRUE; }

private:
    CControlWnd* owner_;
    uint32_t id_;
};

} // namespace platform::ui
