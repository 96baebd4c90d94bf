/*
 * Hosts COM controls in windows. CreateControl makes the object and its window, gives the object a
 * ControlSite to call back on and advises an EventSink. Window messages then reach the control
 * through ToControl, its requests for windows, capture or repainting come in at the site, and its
 * events go through the sink to the parent's CControlEventMap. Child windows the control asks for
 * sit in children_ and use the same ToControl under their own numbers, 0 being the main window.
 * Release cuts these ties and may run more than once. The rest builds property sheets from a
 * control's pages and creates the controls named in dialog templates.
 */
#include "platform/ui/OleControl.h"

#include "platform/com/Activation.h"
#include "platform/com/ConnectionPoint.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Frame.h"
#include "platform/ui/Internals.h"
#include "platform/ui/PaintDC.h"

#include <QCursor>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <cstdio>
#include <string>

namespace platform::ui {

using namespace platform::com;

// One handler per control and event: a second registration replaces the first, and an empty
// handler makes FireControlEvent return false as if there were none.
void CControlEventMap::OnControlEvent(UINT controlId, DISPID event, Handler handler) {
    handlers_[{controlId, event}] = std::move(handler);
}

bool CControlEventMap::FireControlEvent(UINT controlId, DISPID event,
                                        const std::vector<Variant>& args) {
    auto it = handlers_.find({controlId, event});
    if (it == handlers_.end() || !it->second)
        return false;
    // A copy: the handler may replace itself or destroy the container's map entry.
    Handler handler = it->second;
    handler(args);
    return true;
}

// The container's sink of the control's events: hands each to the parent's event map.
class CControlWnd::EventSink final : public ComObject<IDispatch> {
public:
    explicit EventSink(CControlWnd* owner) : owner_(owner) {}
    void Forget() { owner_ = nullptr; }
    // No type information is offered, and GetIDsOfNames is not implemented either, so events must
    // arrive by their DISPID.
    HRESULT GetTypeInfoCount(uint32_t* count) override {
        if (count)
            *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(uint32_t, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, OLECHAR**, uint32_t, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID id, REFIID, LCID, uint16_t, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                   uint32_t*) override {
        if (!owner_)
            return S_OK;
        std::vector<Variant> args;
        // COM stores arguments last to first, so counting down restores their order: rgvarg
        // holding c, b, a becomes a, b, c. The test before the decrement keeps the unsigned index
        // right and runs no round for zero arguments.
        if (params)
            for (uint32_t i = params->cArgs; i-- > 0;)
                args.emplace_back(params->rgvarg[i]);
        // A parent that is no event map simply misses the event. The control gets S_OK in any case
        // and never learns whether a handler ran.
        if (auto* map = dynamic_cast<CControlEventMap*>(owner_->GetParent()))
            map->FireControlEvent(static_cast<UINT>(owner_->GetDlgCtrlID()), id, args);
        return S_OK;
    }

private:
    CControlWnd* owner_;
};

// What the window layer does for the control.
class ControlSite final : public ComObject<IControlSite> {
public:
    explicit ControlSite(CControlWnd* owner) : owner_(owner) {}
    // Release calls this because the control may hold its reference to the site longer than the
    // window lives. From then on Window finds nothing and the calls that need a window fail or do
    // nothing.
    void Forget() { owner_ = nullptr; }

    HRESULT CreateChildWindow(uint32_t id, const ControlRect& rect, bool visible,
                              const ControlCursor* cursor) override {
        // 0 stands for the control's main window and cannot be created here; a number already in
        // use is refused, not replaced.
        if (!owner_ || id == 0 || owner_->children_.count(id))
            return E_INVALIDARG;
        auto child = std::make_unique<CControlChildWnd>(owner_, id);
        const DWORD style = WS_CHILD | (visible ? WS_VISIBLE : 0);
        if (!child->CreateEx(WS_EX_TRANSPARENT, "", "", style, ToRect(rect), owner_, id))
            return E_FAIL;
        // Transparent: the control's painting shows through. Moves arrive without a
        // button held, as the window system sends them.
        child->GetQWidget()->setAutoFillBackground(false);
        child->GetQWidget()->setMouseTracking(true);
        // The pixel count must match exactly, as QImage reads the raw memory: a 32 by 32 cursor
        // needs 1024 values. The cast makes the product in size_t, not in int.
        if (cursor && cursor->width > 0 && cursor->height > 0 &&
            cursor->pixels.size() == static_cast<size_t>(cursor->width) * cursor->height) {
            // This image only refers to the control's pixels; the copy below owns its data and
            // does not depend on them.
            QImage image(reinterpret_cast<const uchar*>(cursor->pixels.data()), cursor->width,
                         cursor->height, QImage::Format_ARGB32);
            child->GetQWidget()->setCursor(
                QCursor(QPixmap::fromImage(image.copy()), cursor->hotX, cursor->hotY));
        }
        // Entered only when complete: a failed creation leaves nothing in the map, and HasWindow
        // is false for this number until here.
        owner_->children_[id] = std::move(child);
        return S_OK;
    }
    HRESULT DestroyChildWindow(uint32_t id) override {
        if (!owner_)
            return E_FAIL;
        auto it = owner_->children_.find(id);
        if (it == owner_->children_.end())
            return E_INVALIDARG;
        // Taken out of the map first, so that calls the control makes during the destruction no
        // longer find this window. The local pointer keeps the object alive until the return.
        auto child = std::move(it->second);
        owner_->children_.erase(it);
        if (CWnd::GetCapture() == child.get())
            CWnd::ReleaseCapture();
        child->DestroyWindow();
        return S_OK;
    }
    bool HasWindow(uint32_t id) override { return Window(id) != nullptr; }
    HRESULT MoveWindow(uint32_t id, const ControlRect& rect) override {
        CWnd* w = Window(id);
        if (!w)
            return E_INVALIDARG;
        w->MoveWindow(ToRect(rect));
        return S_OK;
    }
    HRESULT ShowWindow(uint32_t id, bool show) override {
        CWnd* w = Window(id);
        if (!w)
            return E_INVALIDARG;
        // Shown without activation, so that a control showing its window does not take the focus
        // from where the user works.
        w->ShowWindow(show ? SW_SHOWNOACTIVATE : SW_HIDE);
        return S_OK;
    }
    bool IsWindowVisible(uint32_t id) override {
        CWnd* w = Window(id);
        return w && w->IsWindowVisible();
    }
    ControlRect GetClientRect(uint32_t id) override {
        CWnd* w = Window(id);
        if (!w)
            return {};
        CRect r;
        w->GetClientRect(&r);
        return {r.left, r.top, r.right, r.bottom};
    }
    void Invalidate(uint32_t id) override {
        if (CWnd* w = Window(id))
            w->Invalidate(FALSE);
    }
    void SetCapture(uint32_t id) override {
        if (CWnd* w = Window(id))
            w->SetCapture();
    }
    void ReleaseCapture() override { CWnd::ReleaseCapture(); }
    void TrackMouseLeave(uint32_t id) override {
        if (CWnd* w = Window(id))
            w->TrackMouseLeave();
    }
    // Without a window the coordinates stay as they were passed.
    void ClientToScreen(uint32_t id, int32_t* x, int32_t* y) override {
        CWnd* w = Window(id);
        if (!w || !x || !y)
            return;
        CPoint p{*x, *y};
        w->ClientToScreen(&p);
        *x = p.x;
        *y = p.y;
    }
    intptr_t SendMessage(uint32_t id, uint32_t message, uintptr_t wParam,
                         intptr_t lParam) override {
        CWnd* w = Window(id);
        return w ? w->SendMessage(message, wParam, lParam) : 0;
    }
    uint32_t RegisterMessage(const char* name) override { return RegisterWindowMessage(name); }
    void Beep(uint32_t type) override { MessageBeep(type); }
    // A null text brings back the idle message. Without a main window of the frame kind the call
    // does nothing.
    void SetStatusText(const char* text) override {
        auto* frame = dynamic_cast<CFrameWnd*>(AfxGetMainWnd());
        if (!frame)
            return;
        if (text)
            frame->SetMessageText(text);
        else
            frame->SetMessageText(AFX_IDS_IDLEMESSAGE);
    }

private:
    static CRect ToRect(const ControlRect& r) { return CRect{r.left, r.top, r.right, r.bottom}; }
    // Turns the control's window number into a window. Null after Forget, for an unknown number,
    // and for a window whose handle is gone; the methods above rely on this one check.
    CWnd* Window(uint32_t id) const {
        if (!owner_ || !owner_->m_hWnd)
            return nullptr;
        if (id == 0)
            return owner_;
        auto it = owner_->children_.find(id);
        return it == owner_->children_.end() || !it->second->m_hWnd ? nullptr : it->second.get();
    }
    CControlWnd* owner_;
};

CControlWnd::CControlWnd() = default;

// Virtual calls made from here stop at this class, so a derived PostNcDestroy does not run. The
// Release after it also serves an object that holds a control but no window.
CControlWnd::~CControlWnd() {
    if (m_hWnd)
        DestroyWindow();
    Release();
}

BOOL CControlWnd::CreateControl(const char* progId, DWORD dwStyle, const CRect& rect, CWnd* pParent,
                                UINT nID) {
    CLSID clsid{};
    if (!progId || FAILED(CLSIDFromProgID(progId, &clsid)))
        return FALSE;
    return CreateControl(clsid, dwStyle, rect, pParent, nID);
}

BOOL CControlWnd::CreateControl(const CLSID& clsid, DWORD dwStyle, const CRect& rect, CWnd* pParent,
                                UINT nID) {
    // One object hosts one control at a time; a second call fails until the first control has been
    // released.
    if (m_hWnd || control_)
        return FALSE;
    ComPtr<IUnknown> control;
    if (FAILED(CoCreateInstance(clsid, CLSCTX_INPROC_SERVER, control)))
        return FALSE;
    ComPtr<IControlWindow> window;
    ComPtr<IDispatch> dispatch;
    // Both interfaces are asked for before the window is made, so a control lacking either leaves
    // no window behind.
    if (FAILED(control->QueryInterface(IControlWindow::kIid, window.PutVoid())) ||
        FAILED(control->QueryInterface(IDispatch::kIid, dispatch.PutVoid())))
        return FALSE;
    // window_ is still null while the window is being created, so ToControl passes on any message
    // that arrives meanwhile and CWnd handles it.
    if (!CreateEx(0, "", "", dwStyle | WS_CHILD, rect, pParent, nID))
        return FALSE;
    // The control paints its own background or none (the container shows through).
    GetQWidget()->setAutoFillBackground(false);
    GetQWidget()->setMouseTracking(true);
    control_ = control;
    window_ = window;
    dispatch_ = dispatch;
    site_ = MakeObject<ControlSite>(this).Get();
    // Comes after the members are set, because the control may call back through the site at once.
    window_->SetSite(site_.Get());
    // The events go to the container's event map.
    IID events{};
    ComPtr<IConnectionPointContainer> points;
    // Events are optional: a control without an event interface or connection point is still
    // hosted, only silent.
    if (SUCCEEDED(window_->GetEventInterface(&events)) &&
        SUCCEEDED(control_->QueryInterface(IConnectionPointContainer::kIid, points.PutVoid())) &&
        SUCCEEDED(points->FindConnectionPoint(events, point_.Put()))) {
        auto sink = MakeObject<EventSink>(this);
        // Dropping the point after a failed Advise keeps Release from undoing a connection that
        // was never made.
        if (FAILED(point_->Advise(sink.Get(), &cookie_)))
            point_ = nullptr;
    }
    CRect client;
    GetClientRect(&client);
    // Tells the control its size, as it was not yet attached when the window got it. Width is in
    // the low word, height in the high: 200 by 100 gives 6553800.
    SendMessage(WM_SIZE, 0, MAKELPARAM(client.Width(), client.Height()));
    return TRUE;
}

// Events are cut first, then the control loses its site, then the site its owner; the interfaces
// go last because the earlier steps use them. Each member is empty afterwards, so a second call
// does nothing.
void CControlWnd::Release() {
    if (point_ && cookie_)
        point_->Unadvise(cookie_);
    point_ = nullptr;
    cookie_ = 0;
    if (window_)
        window_->SetSite(nullptr);
    if (site_)
        static_cast<ControlSite*>(site_.Get())->Forget();
    site_ = nullptr;
    window_ = nullptr;
    dispatch_ = nullptr;
    control_ = nullptr;
}

BOOL CControlWnd::DestroyWindow() {
    // The control lets go of its windows before they go.
    if (window_)
        window_->SetSite(nullptr);
    for (auto& [id, child] : children_)
        if (child->m_hWnd)
            child->DestroyWindow();
    // Emptied before the main window goes, so no lookup can reach a destroyed child.
    children_.clear();
    return CWnd::DestroyWindow();
}

// Lets go of the control once the window is gone; after this, property and method calls return
// E_UNEXPECTED.
void CControlWnd::PostNcDestroy() {
    Release();
}

CWnd* CControlWnd::GetControlChild(uint32_t id) const {
    auto it = children_.find(id);
    return it == children_.end() ? nullptr : it->second.get();
}

HRESULT CControlWnd::GetProperty(DISPID id, Variant* value) const {
    return dispatch_ ? DispGet(dispatch_.Get(), id, value) : E_UNEXPECTED;
}

HRESULT CControlWnd::SetProperty(DISPID id, const Variant& value) {
    return dispatch_ ? DispPut(dispatch_.Get(), id, value) : E_UNEXPECTED;
}

HRESULT CControlWnd::InvokeHelper(DISPID id, std::initializer_list<Variant> args, Variant* result) {
    return dispatch_ ? DispCall(dispatch_.Get(), id, args, result) : E_UNEXPECTED;
}

// Returns true when the message is dealt with and *result is to be returned; false sends it on to
// CWnd. The window number tells the control which of its windows is meant.
bool CControlWnd::ToControl(uint32_t window, CWnd* wnd, UINT message, WPARAM wParam, LPARAM lParam,
                            LRESULT* result) {
    if (!window_)
        return false;
    // The toolkit asks for the context menu when the right button goes down (or, on
    // some platforms, up); the control expects it after the button is up, once (a drag
    // may have come between). The mouse's requests are dropped and made anew after the
    // release; the keyboard's (at -1, -1) pass.
    if (message == WM_RBUTTONDOWN)
        rightDown_[window] = true;
    // sendingMenu_ marks the request made further down, which must get through to the control
    // while the toolkit's own is swallowed here.
    if (message == WM_CONTEXTMENU && !sendingMenu_ && lParam != MAKELPARAM(-1, -1)) {
        *result = 0;
        return true;
    }
    // The control may destroy its window while handling the message, which clears window_; this
    // reference keeps the object alive until the call is over.
    ComPtr<IControlWindow> keep = window_;
    intptr_t r = 0;
    // Only S_OK counts as handled; S_FALSE, though a success code, leaves the message to the
    // default handling.
    const bool handled = keep->OnMessage(window, message, wParam, lParam, &r) == S_OK;
    *result = r;
    // Kept per window: a release whose press was not seen by the same window makes no menu
    // request.
    if (message == WM_RBUTTONUP && rightDown_[window]) {
        rightDown_[window] = false;
        CPoint p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // The control may have destroyed this window while handling the release.
        if (wnd->m_hWnd) {
            // The mouse message carries client coordinates, WM_CONTEXTMENU screen coordinates.
            // SendMessage comes back through WindowProc into this method.
            wnd->ClientToScreen(&p);
            sendingMenu_ = true;
            wnd->SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(wnd->m_hWnd),
                             MAKELPARAM(p.x, p.y));
            sendingMenu_ = false;
        }
    }
    return handled;
}

LRESULT CControlWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    // WM_PAINT is kept from the control's message handler, because painting goes through OnPaint
    // and the control's Draw with a prepared device context.
    if (message != WM_PAINT && ToControl(0, this, message, wParam, lParam, &result))
        return result;
    return CWnd::WindowProc(message, wParam, lParam);
}

void CControlWnd::OnPaint() {
    CPaintDC dc(this);
    if (!window_)
        return;
    CRect client;
    GetClientRect(&client);
    window_->Draw(0, reinterpret_cast<uintptr_t>(dc.GetSafeHdc()),
                  ControlRect{client.left, client.top, client.right, client.bottom});
}

namespace {

// A page of a control's property sheet: its fields bound to the control's properties.
class BoundPage final : public CPropertyPage {
public:
    // The page holds its own reference to the control's dispatch interface, so the properties stay
    // reachable while the page exists.
    BoundPage(UINT templateId, IDispatch* control, std::vector<PropertyBinding> bindings)
        : CPropertyPage(templateId), control_(control), bindings_(std::move(bindings)) {}

protected:
    // Runs in both directions: to fill the fields and, with m_bSaveAndValidate, to read them back.
    // The property is fetched each time, since its present type decides how the field is
    // converted.
    void DoDataExchange(CDataExchange* pDX) override {
        const DialogTemplate* t = FindDialogTemplate(TemplateId());
        for (const PropertyBinding& b : bindings_) {
            const int id = static_cast<int>(b.controlId);
            // Whether the field is a check box comes from the template's item class, not from the
            // property. Without a template no field counts as one.
            bool check = false;
            if (t)
                for (const DialogItemTemplate& item : t->items)
                    if (item.id == b.controlId)
                        check = item.className == "BUTTON";
            Variant current;
            if (FAILED(DispGet(control_.Get(), b.dispid, &current)))
                continue;
            Variant value;
            if (check) {
                // Only a VT_BOOL that is not VARIANT_FALSE ticks the box; a property of another
                // type shows it unticked and is written back as a boolean.
                int on = current.vt == VT_BOOL && current.boolVal != VARIANT_FALSE;
                DDX_Check(pDX, id, on);
                value = Variant(on != 0);
            } else if (current.vt == VT_R8) {
                double v = current.dblVal;
                DDX_Text(pDX, id, v);
                value = Variant(v);
            } else if (current.vt == VT_I2) {
                int16_t v = current.iVal;
                DDX_Text(pDX, id, v);
                value = Variant(v);
            } else if (current.vt == VT_BSTR) {
                std::string v = BstrToUtf8(current.bstrVal);
                DDX_Text(pDX, id, v);
                value = Variant(v);
            } else {
                // Other types, among them VT_I4, are not exchanged: the field keeps its content
                // and the property its value.
                continue;
            }
            if (pDX->m_bSaveAndValidate)
                DispPut(control_.Get(), b.dispid, value);
        }
    }

private:
    ComPtr<IDispatch> control_;
    std::vector<PropertyBinding> bindings_;
};

// The page's dialog under a number of this layer's own, so that pages of different
// libraries never replace each other's or the program's templates.
UINT RegisterPageTemplate(const CLSID& page, const std::string& script) {
    // Kept for the whole run, so a page opened again gets its earlier number instead of using up a
    // new one.
    static std::map<std::string, UINT> ids;
    static UINT next = 0x7E00;
    const std::string key = GuidToString(page);
    // emplace adds an entry only for a new page: the first gets 0x7E00, the second 0x7E01, and the
    // first asked again still 0x7E00.
    auto [it, fresh] = ids.emplace(key, next);
    if (fresh)
        ++next;
    const size_t at = script.find("DIALOG ");
    if (at == std::string::npos)
        return 0;
    // 7 is the length of "DIALOG ". The number runs to the next blank or line end, so "DIALOG 101
    // 0, 0" becomes "DIALOG 32256 0, 0" for the first page.
    size_t end = at + 7;
    while (end < script.size() && script[end] != ' ' && script[end] != '\n')
        ++end;
    std::string own = script;
    own.replace(at + 7, end - (at + 7), std::to_string(it->second));
    try {
        LoadResourceScript(own);
    } catch (const std::exception&) {
        // 0 stands for failure; the sheet then leaves this page out and goes on with the others.
        return 0;
    }
    return it->second;
}

} // namespace

// Failures leave the sheet with fewer pages or none instead of raising an error, so callers check
// GetPageCount before showing it.
CControlPropertySheet::CControlPropertySheet(CControlWnd* control, const char* caption,
                                             CWnd* pParentWnd)
    : CPropertySheet(caption ? caption : "Properties", pParentWnd) {
    std::vector<CLSID> pages;
    if (!control || !control->GetControlWindow() || !control->GetControlDispatch() ||
        FAILED(control->GetControlWindow()->GetPropertyPages(&pages)))
        return;
    for (const CLSID& clsid : pages) {
        ComPtr<IPropertyPageDescription> description;
        std::string pageCaption, script;
        std::vector<PropertyBinding> bindings;
        if (FAILED(CoCreateInstance(clsid, CLSCTX_INPROC_SERVER, description)) ||
            FAILED(description->GetPage(&pageCaption, &script, &bindings)))
            continue;
        const UINT id = RegisterPageTemplate(clsid, script);
        if (!id)
            continue;
        // made_ owns the pages while the sheet gets plain pointers, so a page must stay in made_
        // as long as the sheet knows it.
        made_.push_back(
            std::make_unique<BoundPage>(id, control->GetControlDispatch(), std::move(bindings)));
        AddPage(made_.back().get());
    }
}

// Members are destroyed before the base class, so the pages are taken out of the sheet while they
// still exist.
CControlPropertySheet::~CControlPropertySheet() {
    for (auto& page : made_)
        RemovePage(page.get());
}

// Returns -1 when there is no page to show, otherwise the result of the modal sheet. Without
// pParent the control's own parent is used.
intptr_t CControlWnd::ShowPropertyPages(CWnd* pParent, const char* caption) {
    CControlPropertySheet sheet(this, caption, pParent ? pParent : GetParent());
    if (sheet.GetPageCount() == 0)
        return -1;
    return sheet.DoModal();
}

namespace detail {

namespace {
// A control of a dialog template: it goes with its window.
class TemplateControl final : public CControlWnd {
protected:
    void PostNcDestroy() override {
        // The base must release the control first; nothing may touch the object after the delete.
        CControlWnd::PostNcDestroy();
        delete this;
    }
};
} // namespace

// Returns false when the item's class name is no CLSID or the control cannot be made. On success
// the object belongs to its window and deletes itself in PostNcDestroy.
bool CreateTemplateControl(const DialogItemTemplate& item, const CRect& rect, CWnd* dialog) {
    CLSID clsid{};
    if (FAILED(CLSIDFromString(item.className, &clsid)))
        return false;
    auto* control = new TemplateControl;
    control->MarkLayerOwned();
    // Created hidden even if the template wants it visible, and shown below once the control is
    // attached and knows its size.
    if (!control->CreateControl(clsid, item.style & ~WS_VISIBLE, rect, dialog, item.id)) {
        // Deleted by hand, since without a created window no PostNcDestroy would do it.
        delete control;
        return false;
    }
    if (item.style & WS_VISIBLE)
        control->ShowWindow(SW_SHOWNOACTIVATE);
    return true;
}

} // namespace detail

LRESULT CControlChildWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    // Messages go to the owner's control under this window's number. owner_ is used unchecked, so
    // a child must not outlive the CControlWnd that made it.
    if (message != WM_PAINT && owner_->ToControl(id_, this, message, wParam, lParam, &result))
        return result;
    return CWnd::WindowProc(message, wParam, lParam);
}

void CControlChildWnd::OnPaint() {
    CPaintDC dc(this);
    // The owner may have released its control while this window still gets a paint request;
    // nothing is drawn then.
    if (!owner_->window_)
        return;
    CRect client;
    GetClientRect(&client);
    owner_->window_->Draw(id_, reinterpret_cast<uintptr_t>(dc.GetSafeHdc()),
                          ControlRect{client.left, client.top, client.right, client.bottom});
}

} // namespace platform::ui
