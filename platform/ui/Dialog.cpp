/*
 * Runs dialogs and tabbed property sheets from templates on top of Qt widgets, and moves data
 * between their controls and a class's members. A window is built hidden from its template, told
 * to initialise, then shown and, when modal, kept in a message loop until EndDialog stores a
 * result. UpdateData runs DoDataExchange in one of two directions; a failed check prompts, puts
 * the focus on the control and throws, and UpdateData turns that into FALSE. A sheet holds pages
 * it does not own, makes their windows when first needed, and asks the active page before leaving,
 * applying or cancelling.
 */
#include "platform/ui/Dialog.h"

#include "platform/crt/Format.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Internals.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QFont>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <cerrno>
#include <climits>
#include <cstring>
#include <strings.h>

namespace platform::ui {

namespace {

// The hook lives in a function-local static, so it is constructed on first use and can be set from
// another file's static initialisation.
std::function<void(const ShownDialogWindow&)>& DialogShownHook() {
    static std::function<void(const ShownDialogWindow&)> hook;
    return hook;
}

// A modal window is told from inside its loop, once the loop runs; a window gone by then
// is not told.
void TellDialogShown(CWnd* window, UINT templateId, bool modal) {
    // Tested here to save the work when nobody listens, and again inside the lambda, because the
    // hook may be cleared before a queued call runs.
    if (!DialogShownHook())
        return;
    // The handle is copied now, because the window object may be gone when a queued call runs.
    // IsWindow is asked about the copy before the pointer is touched.
    const HWND handle = window->m_hWnd;
    auto tell = [window, templateId, modal, handle] {
        if (DialogShownHook() && IsWindow(handle))
            DialogShownHook()({templateId, window->GetWindowText(), window, modal});
    };
    // A zero timer fires once events are being processed, which for a modal window is inside its
    // loop. With the widget as context object, Qt drops the call if the widget is destroyed first.
    if (modal)
        QTimer::singleShot(0, window->GetQWidget(), tell);
    else
        tell();
}

} // namespace

// Replaces the hook set before; an empty function turns the telling off.
void SetDialogShownHook(std::function<void(const ShownDialogWindow&)> hook) {
    DialogShownHook() = std::move(hook);
}

using detail::Q;
using detail::S;

// ---------------------------------------------------------------- fonts

// ---------------------------------------------------------------- data exchange

namespace {

// The framework's prompts.
constexpr const char* kParseInt = "Please enter an integer.";
constexpr const char* kParseUInt = "Please enter a positive integer.";
constexpr const char* kParseByte = "Please enter an integer between 0 and 255.";
constexpr const char* kParseReal = "Please enter a number.";
constexpr const char* kParseIntRange = "Please enter an integer between %1 and %2.";
constexpr const char* kParseRealRange = "Please enter a number between %1 and %2.";
constexpr const char* kParseStringSize = "Please enter no more than %1 characters.";

// Replaces the first %1 and then the first %2. With 1 and 10, kParseIntRange becomes "Please enter
// an integer between 1 and 10." A text without one of the marks is left as it is there, so a
// prompt with one mark passes "" for b.
std::string Insert2(std::string text, const std::string& a, const std::string& b) {
    size_t p = text.find("%1");
    if (p != std::string::npos)
        text.replace(p, 2, a);
    p = text.find("%2");
    if (p != std::string::npos)
        text.replace(p, 2, b);
    return text;
}

void Prompt(const std::string& text) {
    AfxMessageBox(text, MB_ICONEXCLAMATION);
}

// Blanks are spaces and tabs, nothing else; an empty string counts as blank.
bool OnlyBlanks(const char* p) {
    while (*p == ' ' || *p == '\t')
        ++p;
    return *p == '\0';
}

// A whole number with optional blanks around it; false for anything else or overflow.
bool ParseLong(const std::string& text, long long& value, bool allowSign) {
    const char* p = text.c_str();
    while (*p == ' ' || *p == '\t')
        ++p;
    // Refuses the minus here, because strtoll would accept it. A leading plus still passes.
    if (!allowSign && *p == '-')
        return false;
    // An empty or blank text is an error, not zero.
    if (*p == '\0')
        return false;
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would make
    // a good number fail.
    errno = 0;
    char* end = nullptr;
    value = std::strtoll(p, &end, 10);
    if (end == p || errno == ERANGE)
        return false;
    // Whatever follows the digits must be blank: "12 " passes, "12a" and "1 2" do not.
    return OnlyBlanks(end);
}

// Follows ParseLong, but has no range check of its own. Like there, value may already be written
// when the result is false, so the callers parse into a local and copy it on success.
bool ParseDouble(const std::string& text, double& value) {
    const char* p = text.c_str();
    while (*p == ' ' || *p == '\t')
        ++p;
    if (*p == '\0')
        return false;
    char* end = nullptr;
    value = platform::crt::StrToD(p, &end);
    if (end == p)
        return false;
    return OnlyBlanks(end);
}

// Both ways record the control for CDataExchange::Fail; the edit way also lets Fail select the
// text that was typed.
CWnd* Control(CDataExchange* pDX, int nIDC, bool edit) {
    return edit ? pDX->PrepareEditCtrl(nIDC) : pDX->PrepareCtrl(nIDC);
}

// The shared body of the integer DDX_Text overloads. The text is parsed as long long, which holds
// both INT32_MIN and UINT32_MAX, so the range is checked before the cast narrows it. For an
// int16_t, "70000" parses but exceeds 32767, so the user is prompted instead of getting a wrapped
// value.
template <class T>
void TextInteger(CDataExchange* pDX, int nIDC, T& value, long long lo, long long hi,
                 const char* prompt, bool allowSign) {
    CWnd* c = Control(pDX, nIDC, true);
    if (pDX->m_bSaveAndValidate) {
        long long v = 0;
        if (!ParseLong(c->GetWindowText(), v, allowSign) || v < lo || v > hi) {
            Prompt(prompt);
            // Fail throws, so the assignment below is not reached and the member keeps its old
            // value.
            pDX->Fail();
        }
        value = static_cast<T>(v);
    } else {
        c->SetWindowText(platform::crt::Format(allowSign ? "%ld" : "%lu", value).c_str());
    }
}

} // namespace

// Remembers the control so that a later Fail, also one from a DDV_ check, knows where to put the
// focus. A missing control is a programming error: it throws std::logic_error, which UpdateData
// does not catch.
CWnd* CDataExchange::PrepareCtrl(int nIDC) {
    CWnd* c = m_pDlgWnd->GetDlgItem(nIDC);
    if (!c)
        throw std::logic_error("dialog has no control " + std::to_string(nIDC));
    m_idLastControl = static_cast<UINT>(nIDC);
    m_bEditLastControl = FALSE;
    return c;
}

CWnd* CDataExchange::PrepareEditCtrl(int nIDC) {
    CWnd* c = PrepareCtrl(nIDC);
    // Set after PrepareCtrl, which resets the flag to FALSE.
    m_bEditLastControl = TRUE;
    return c;
}

// Does not return. When saving, the last prepared control gets the focus, and a line edit has its
// text selected so that typing replaces it; then the exception unwinds DoDataExchange up to
// UpdateData. Callers show their prompt first.
void CDataExchange::Fail() {
    if (m_bSaveAndValidate && m_idLastControl != 0) {
        if (CWnd* c = m_pDlgWnd->GetDlgItem(static_cast<int>(m_idLastControl))) {
            c->SetFocus();
            if (m_bEditLastControl)
                if (auto* e = qobject_cast<QLineEdit*>(c->GetQWidget()))
                    e->selectAll();
        }
    }
    throw CUserException{};
}

void DDX_Text(CDataExchange* pDX, int nIDC, int& value) {
    TextInteger(pDX, nIDC, value, INT32_MIN, INT32_MAX, kParseInt, true);
}
// The sign is not allowed, so "-1" already fails in ParseLong, before the range check.
void DDX_Text(CDataExchange* pDX, int nIDC, UINT& value) {
    TextInteger(pDX, nIDC, value, 0, UINT32_MAX, kParseUInt, false);
}
void DDX_Text(CDataExchange* pDX, int nIDC, int16_t& value) {
    TextInteger(pDX, nIDC, value, INT16_MIN, INT16_MAX, kParseInt, true);
}
// The limits match the type, so 256 is prompted for instead of wrapping to 0.
void DDX_Text(CDataExchange* pDX, int nIDC, uint8_t& value) {
    TextInteger(pDX, nIDC, value, 0, 255, kParseByte, false);
}

// Fifteen significant digits show a decimal such as 0.1 as it was typed, without the rounding
// noise that more digits would bring out in a double.
void DDX_Text(CDataExchange* pDX, int nIDC, double& value) {
    CWnd* c = Control(pDX, nIDC, true);
    if (pDX->m_bSaveAndValidate) {
        double v = 0;
        if (!ParseDouble(c->GetWindowText(), v)) {
            Prompt(kParseReal);
            pDX->Fail();
        }
        value = v;
    } else {
        c->SetWindowText(platform::crt::Format("%.15g", value).c_str());
    }
}

// Parsed as a double and then narrowed. Six digits are shown because a float holds little more:
// 0.1f would read 0.100000001490116 with the fifteen digits used for double.
void DDX_Text(CDataExchange* pDX, int nIDC, float& value) {
    CWnd* c = Control(pDX, nIDC, true);
    if (pDX->m_bSaveAndValidate) {
        double v = 0;
        if (!ParseDouble(c->GetWindowText(), v)) {
            Prompt(kParseReal);
            pDX->Fail();
        }
        value = static_cast<float>(v);
    } else {
        c->SetWindowText(platform::crt::Format("%.6g", static_cast<double>(value)).c_str());
    }
}

void DDX_Text(CDataExchange* pDX, int nIDC, std::string& value) {
    CWnd* c = Control(pDX, nIDC, true);
    if (pDX->m_bSaveAndValidate)
        value = c->GetWindowText();
    else
        c->SetWindowText(value.c_str());
}

// The button's check state passes through as a number, without being reduced to 0 or 1.
void DDX_Check(CDataExchange* pDX, int nIDC, int& value) {
    CWnd* c = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate)
        value = static_cast<int>(c->SendMessage(BM_GETCHECK));
    else
        c->SendMessage(BM_SETCHECK, static_cast<WPARAM>(value));
}

// nIDC names the first button of the group, and value is the position of the checked one among the
// group's radio buttons. Other controls between them are skipped without being counted: for radio,
// label, radio, radio with the last one checked, value is 2. A value of -1 stands for none
// checked, and loading it clears the group.
void DDX_Radio(CDataExchange* pDX, int nIDC, int& value) {
    CWnd* first = pDX->PrepareCtrl(nIDC);
    CWnd* parent = first->GetParent();
    // Set before the scan, so a group without a checked button gives -1 instead of leaving the old
    // value.
    if (pDX->m_bSaveAndValidate)
        value = -1;
    std::vector<CWnd*> kids = parent ? parent->GetChildren() : std::vector<CWnd*>{};
    auto it = std::find(kids.begin(), kids.end(), first);
    int index = 0;
    for (; it != kids.end(); ++it) {
        // The next control with WS_GROUP starts another group and ends the scan. The first button
        // is exempt, because it normally carries the style itself and the loop would stop before
        // counting anything.
        if (it != std::find(kids.begin(), kids.end(), first) && ((*it)->GetStyle() & WS_GROUP))
            break;
        DWORD type = (*it)->GetStyle() & BS_TYPEMASK;
        if (type != BS_RADIOBUTTON && type != BS_AUTORADIOBUTTON)
            continue;
        if (pDX->m_bSaveAndValidate) {
            if ((*it)->SendMessage(BM_GETCHECK) != 0)
                value = index;
        } else {
            (*it)->SendMessage(BM_SETCHECK, index == value ? 1 : 0);
        }
        ++index;
    }
}

// PrepareCtrl is called for its side effects, the record for Fail and the throw on a missing
// control; the typed combo box is fetched separately.
void DDX_CBIndex(CDataExchange* pDX, int nIDC, int& index) {
    pDX->PrepareCtrl(nIDC);
    auto* c = GetDlgItemAs<CComboBox>(pDX->m_pDlgWnd, nIDC);
    if (pDX->m_bSaveAndValidate)
        index = c->GetCurSel();
    else
        c->SetCurSel(index);
}

void DDX_CBString(CDataExchange* pDX, int nIDC, std::string& value) {
    pDX->PrepareCtrl(nIDC);
    auto* c = GetDlgItemAs<CComboBox>(pDX->m_pDlgWnd, nIDC);
    // The low two bits of the style hold the combo box kind. Only the drop-down list has no edit
    // field, so its text must come from the selected entry, and no selection gives an empty
    // string.
    bool editable = (c->GetStyle() & 0x3) != CBS_DROPDOWNLIST;
    if (pDX->m_bSaveAndValidate) {
        if (editable)
            value = c->GetWindowText();
        else
            value = c->GetCurSel() >= 0 ? c->GetLBText(c->GetCurSel()) : std::string();
    } else {
        // A list entry that begins with the text is selected; an editable box otherwise
        // shows the text itself.
        if (c->SelectString(-1, value.c_str()) == CB_ERR && editable)
            c->SetWindowText(value.c_str());
    }
}

// Differs from DDX_CBString in loading only: an entry must match as a whole, not just begin with
// the text. With no match, an editable box shows the text and a drop-down list keeps the selection
// it had.
void DDX_CBStringExact(CDataExchange* pDX, int nIDC, std::string& value) {
    pDX->PrepareCtrl(nIDC);
    auto* c = GetDlgItemAs<CComboBox>(pDX->m_pDlgWnd, nIDC);
    bool editable = (c->GetStyle() & 0x3) != CBS_DROPDOWNLIST;
    if (pDX->m_bSaveAndValidate) {
        if (editable)
            value = c->GetWindowText();
        else
            value = c->GetCurSel() >= 0 ? c->GetLBText(c->GetCurSel()) : std::string();
    } else {
        int i = c->FindStringExact(-1, value.c_str());
        if (i != CB_ERR)
            c->SetCurSel(i);
        else if (editable)
            c->SetWindowText(value.c_str());
    }
}

void DDX_LBIndex(CDataExchange* pDX, int nIDC, int& index) {
    pDX->PrepareCtrl(nIDC);
    auto* l = GetDlgItemAs<CListBox>(pDX->m_pDlgWnd, nIDC);
    if (pDX->m_bSaveAndValidate)
        index = l->GetCurSel();
    else
        l->SetCurSel(index);
}

void DDX_LBString(CDataExchange* pDX, int nIDC, std::string& value) {
    pDX->PrepareCtrl(nIDC);
    auto* l = GetDlgItemAs<CListBox>(pDX->m_pDlgWnd, nIDC);
    if (pDX->m_bSaveAndValidate) {
        int i = l->GetCurSel();
        // Cleared first, so no selection yields an empty string instead of the old value.
        value.clear();
        if (i >= 0)
            l->GetText(i, value);
    } else {
        // With no match the search returns -1, which clears the selection.
        l->SetCurSel(l->FindStringExact(-1, value.c_str()));
    }
}

// DoDataExchange runs on every UpdateData, but a control is bound once: after the first run it has
// a window and the call returns at once. A refused binding throws std::logic_error, which passes
// through UpdateData.
void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& control) {
    if (control.m_hWnd)
        return;
    CWnd* item = pDX->PrepareCtrl(nIDC);
    if (!control.SubclassWindow(item->m_hWnd))
        throw std::logic_error("control " + std::to_string(nIDC) + " is already bound");
}

// Both limits are allowed values, and nothing is checked while loading. Call it right after the
// DDX_ call for the same control, because Fail puts the focus on the control prepared last.
void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal) {
    if (!pDX->m_bSaveAndValidate || (value >= minVal && value <= maxVal))
        return;
    Prompt(Insert2(kParseIntRange, platform::crt::Format("%ld", minVal),
                   platform::crt::Format("%ld", maxVal)));
    pDX->Fail();
}

// Kept apart from the signed check, so that values above INT32_MAX compare and print as unsigned.
void DDV_MinMaxUInt(CDataExchange* pDX, UINT value, UINT minVal, UINT maxVal) {
    if (!pDX->m_bSaveAndValidate || (value >= minVal && value <= maxVal))
        return;
    Prompt(Insert2(kParseIntRange, platform::crt::Format("%lu", minVal),
                   platform::crt::Format("%lu", maxVal)));
    pDX->Fail();
}

// int16_t widens to int without loss, so the int check serves.
void DDV_MinMaxShort(CDataExchange* pDX, int16_t value, int16_t minVal, int16_t maxVal) {
    DDV_MinMaxInt(pDX, value, minVal, maxVal);
}

void DDV_MinMaxByte(CDataExchange* pDX, uint8_t value, uint8_t minVal, uint8_t maxVal) {
    DDV_MinMaxUInt(pDX, value, minVal, maxVal);
}

// Written as "inside the limits" and not as "outside", so a value that is not a number fails both
// comparisons and is refused too.
void DDV_MinMaxDouble(CDataExchange* pDX, const double& value, double minVal, double maxVal) {
    if (!pDX->m_bSaveAndValidate || (value >= minVal && value <= maxVal))
        return;
    Prompt(Insert2(kParseRealRange, platform::crt::Format("%.15g", minVal),
                   platform::crt::Format("%.15g", maxVal)));
    pDX->Fail();
}

// The limits are printed with six digits, as DDX_Text shows a float, so the prompt reads like the
// field.
void DDV_MinMaxFloat(CDataExchange* pDX, const float& value, float minVal, float maxVal) {
    if (!pDX->m_bSaveAndValidate || (value >= minVal && value <= maxVal))
        return;
    Prompt(Insert2(kParseRealRange, platform::crt::Format("%.6g", static_cast<double>(minVal)),
                   platform::crt::Format("%.6g", static_cast<double>(maxVal))));
    pDX->Fail();
}

// Has work in both directions: saving checks the length, loading notes the limit on the line edit
// as a Qt property. It acts on the control prepared last, so it belongs right after that control's
// DDX_Text.
void DDV_MaxChars(CDataExchange* pDX, const std::string& value, int nChars) {
    if (pDX->m_bSaveAndValidate) {
        // Counts the UTF-16 units of the decoded text, not its bytes: an "é" takes two bytes in
        // UTF-8 but counts as one.
        if (static_cast<int>(QString::fromUtf8(value.c_str()).size()) <= nChars)
            return;
        Prompt(Insert2(kParseStringSize, platform::crt::Format("%ld", nChars), ""));
        pDX->Fail();
    }
    if (CWnd* c = pDX->m_pDlgWnd->GetDlgItem(static_cast<int>(pDX->m_idLastControl)))
        if (auto* e = qobject_cast<QLineEdit*>(c->GetQWidget()))
            e->setProperty("korvane_limit", nChars);
}

namespace detail {

// Makes the controls in template order. On false the controls made so far stay with the parent,
// and CreateFromTemplate destroys the whole window.
bool CreateTemplateItems(const DialogTemplate& t, CWnd* parent) {
    for (const DialogItemTemplate& it : t.items) {
        // The right and bottom edges are converted as positions instead of adding a converted
        // size. A control with x 7 and cx 50 ends at DluX(57), the very pixel where a neighbour at
        // x 57 starts, so rounding opens no gap.
        CRect cr{DluX(it.x), DluY(it.y), DluX(it.x + it.cx), DluY(it.y + it.cy)};
        // A control of an in-process server, named by its class identifier.
        if (!it.className.empty() && it.className.front() == '{') {
            if (!CreateTemplateControl(it, cr, parent))
                return false;
            continue;
        }
        auto* c = new LayerWnd;
        // Created without WS_VISIBLE and shown afterwards, if the template asks for it, without
        // activating it.
        if (!c->CreateEx(it.exStyle, it.className.c_str(), it.text.c_str(),
                         (it.style | WS_CHILD) & ~WS_VISIBLE, cr, parent, it.id)) {
            delete c;
            return false;
        }
        if (it.style & WS_VISIBLE)
            c->ShowWindow(SW_SHOWNOACTIVATE);
        // The tab order follows the template, only over WS_TABSTOP controls.
        c->GetQWidget()->setFocusPolicy((it.style & WS_TABSTOP) ? Qt::StrongFocus : Qt::NoFocus);
        // Qt can make an auto-default button the default one when it takes the focus. Switched off
        // so that isDefault, which GetDefID reads, changes only when set.
        if (auto* b = qobject_cast<QPushButton*>(c->GetQWidget()))
            b->setAutoDefault(false);
    }
    return true;
}

} // namespace detail

// ---------------------------------------------------------------- CDialog

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : m_pParentWnd(pParentWnd), templateId_(nIDTemplate) {}

CDialog::~CDialog() {
    if (m_hWnd)
        DestroyWindow();
}

// Converts the four edges from dialog units to pixels, across and down by their own scales.
CRect CDialog::MapDialogRect(const CRect& r) const {
    return CRect{detail::DluX(r.left), detail::DluY(r.top), detail::DluX(r.right),
                 detail::DluY(r.bottom)};
}

// The common part of Create, DoModal and a sheet's CreatePage, which passes child as true. It
// leaves the window hidden and not yet initialised: the caller sends WM_INITDIALOG and shows it.
// On FALSE no window is left behind.
BOOL CDialog::CreateFromTemplate(CWnd* parent, bool child) {
    const DialogTemplate* t = FindDialogTemplate(templateId_);
    if (!t)
        return FALSE;
    // Taken out so that the window does not appear before its controls are made and filled. Create
    // looks at the template's flag again afterwards.
    DWORD style = t->style & ~WS_VISIBLE;
    // A page sits inside its sheet, so it loses the frame, caption and popup styles a template may
    // carry.
    if (child)
        style = (style & ~(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME)) | WS_CHILD;
    else
        style = (style & ~WS_CHILD) | WS_POPUP; // a page template shown as a dialog of its own
    CRect r = MapDialogRect(CRect{t->x, t->y, t->x + t->cx, t->y + t->cy});
    if (!CreateEx(t->exStyle, "#32770", t->caption.c_str(), style, r, parent, 0))
        return FALSE;
    QWidget* w = GetQWidget();
    // Set before the controls are made; Qt child widgets take their parent's font.
    QFont font(Q(MapFontFace(t->fontFace)));
    // Qt refuses a point size of zero or less, so a template without a size gets 1.
    font.setPointSize(std::max(t->fontPoints, 1));
    w->setFont(font);
    if (!child)
        w->setWindowTitle(Q(t->caption));
    if (!detail::CreateTemplateItems(*t, this)) {
        DestroyWindow();
        return FALSE;
    }
    if (t->menu) {
        auto* menu = new CMenu;
        if (menu->LoadMenu(t->menu)) {
            SetMenu(menu);
            // The window's menu lives as long as the window.
            QObject::connect(w, &QObject::destroyed, [menu] { delete menu; });
        } else {
            delete menu;
        }
    }
    return TRUE;
}

// Shows the dialog without a loop and returns at once. A zero template or null parent keeps the
// one given to the constructor.
BOOL CDialog::Create(UINT nIDTemplate, CWnd* pParentWnd) {
    if (nIDTemplate)
        templateId_ = nIDTemplate;
    if (pParentWnd)
        m_pParentWnd = pParentWnd;
    if (!CreateFromTemplate(m_pParentWnd ? m_pParentWnd : AfxGetMainWnd(), false))
        return FALSE;
    initialised_ = true;
    // TRUE from OnInitDialog asks for the focus to be placed. FALSE means the handler has placed
    // it itself, and it is left alone.
    if (SendMessage(WM_INITDIALOG, 0, 0))
        NextDlgCtrl();
    const DialogTemplate* t = FindDialogTemplate(templateId_);
    if (t && (t->style & WS_VISIBLE))
        ShowWindow(SW_SHOW);
    // OnInitDialog or the showing may have destroyed the window again.
    if (IsWindow(m_hWnd))
        TellDialogShown(this, templateId_, false);
    return TRUE;
}

// Returns the value given to EndDialog, or -1 when the window could not be made or the application
// is quitting. The window exists only during the call, but the members stay, so the caller can
// read the data afterwards.
intptr_t CDialog::DoModal() {
    CWnd* owner = m_pParentWnd ? m_pParentWnd : AfxGetMainWnd();
    if (owner && !IsWindow(owner->m_hWnd))
        owner = nullptr;
    // The top-level window is the one to disable; disabling a child would leave the rest of its
    // window usable.
    if (owner)
        owner = owner->GetTopLevelParent();
    if (!CreateFromTemplate(owner, false))
        return -1;
    HWND self = m_hWnd;
    // The result and the loop are set before WM_INITDIALOG, because OnInitDialog may already call
    // EndDialog, which needs loop_ to tell a modal dialog from a modeless one.
    result_ = -1;
    CMessageLoop loop;
    loop_ = &loop;
    // Remembered so that an owner which an outer modal dialog had already disabled is not enabled
    // when this one ends.
    bool ownerWasEnabled = owner && owner->IsWindowEnabled();
    if (ownerWasEnabled)
        owner->EnableWindow(FALSE);
    GetQWidget()->setWindowModality(Qt::ApplicationModal);
    initialised_ = true;
    if (SendMessage(WM_INITDIALOG, 0, 0))
        NextDlgCtrl();
    // Runs the loop only if initialisation has neither destroyed the window nor ended the dialog;
    // in the latter case EndDialog has cleared loop_.
    if (IsWindow(self) && loop.running() == false && result_ == -1 && loop_) {
        CenterWindow(owner);
        ShowWindow(SW_SHOW);
        TellDialogShown(this, templateId_, true);
        loop.Run([this, self](long count) {
            if (IsWindow(self))
                SendMessage(WM_KICKIDLE, 0, count);
            return FALSE;
        });
    }
    loop_ = nullptr;
    // Enabled before the dialog is hidden, so that the owner can take the foreground in its place.
    if (ownerWasEnabled && IsWindow(owner->m_hWnd))
        owner->EnableWindow(TRUE);
    int result = loop.quitRequested() ? -1 : result_;
    if (IsWindow(self)) {
        ShowWindow(SW_HIDE);
        if (owner && IsWindow(owner->m_hWnd))
            owner->SetForegroundWindow();
        DestroyWindow();
    }
    return result;
}

// A modal dialog only has its loop ended here; DoModal then hides and destroys the window. A
// modeless one is hidden but not destroyed, so its owner must do that.
void CDialog::EndDialog(int nResult) {
    result_ = nResult;
    if (loop_) {
        loop_->EndLoop(nResult);
        // EndDialog inside OnInitDialog: the loop never starts.
        if (!loop_->running())
            loop_ = nullptr;
    } else if (m_hWnd) {
        ShowWindow(SW_HIDE);
    }
}

// TRUE reads the controls into the members, FALSE fills the controls from them. The exchange stops
// at the first failure, so members exchanged before it already hold their new values when FALSE
// comes back.
BOOL CDialog::UpdateData(BOOL bSaveAndValidate) {
    CDataExchange dx(this, bSaveAndValidate);
    try {
        DoDataExchange(&dx);
    } catch (const CUserException&) {
        return FALSE;
    }
    return TRUE;
}

void CDialog::DoDataExchange(CDataExchange*) {}

// Fills the controls from the members, so a derived class sets its data before calling this. The
// TRUE lets NextDlgCtrl place the focus.
BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

// Data that fails its check keeps the dialog open; the prompt has been shown and the focus placed
// by then.
void CDialog::OnOK() {
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

// The handler's answer becomes the message result, which Create and DoModal test to decide about
// the focus.
BOOL CDialog::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    if (message == WM_INITDIALOG) {
        *pResult = OnInitDialog();
        return TRUE;
    }
    return CWnd::OnWndMsg(message, wParam, lParam, pResult);
}

// Sent as a command instead of calling OnCancel, so a derived class that handles IDCANCEL sees the
// close too.
void CDialog::OnClose() {
    SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
}

// Falls back to IDOK when no push button is marked, even if the dialog has no such button; Enter
// then still sends the OK command.
UINT CDialog::GetDefID() const {
    for (CWnd* c : GetChildren())
        if (auto* b = qobject_cast<QPushButton*>(c->GetQWidget()); b && b->isDefault())
            return static_cast<UINT>(c->GetDlgCtrlID());
    return IDOK;
}

// Visits all the push buttons, so the old default loses its mark as the new one gets it.
void CDialog::SetDefID(UINT id) {
    for (CWnd* c : GetChildren())
        if (auto* b = qobject_cast<QPushButton*>(c->GetQWidget()))
            b->setDefault(static_cast<UINT>(c->GetDlgCtrlID()) == id);
}

void CDialog::GotoDlgCtrl(CWnd* ctrl) {
    if (!ctrl)
        return;
    ctrl->SetFocus();
    if (auto* e = qobject_cast<QLineEdit*>(ctrl->GetQWidget()))
        e->selectAll();
}

void CDialog::NextDlgCtrl() {
    // The control after the one with the focus that takes the focus, in template order,
    // wrapping at the end; the first one when the focus is outside the dialog.
    const std::vector<CWnd*> children = GetChildren();
    CWnd* focus = CWnd::GetFocus();
    // With the focus on the last of five children, start is 5 and the search begins at 5 % 5 = 0.
    // Without children the loop does not run, so nothing is divided by zero.
    size_t start = 0;
    for (size_t i = 0; i < children.size(); ++i)
        if (children[i] == focus)
            start = i + 1;
    for (size_t n = 0; n < children.size(); ++n) {
        CWnd* c = children[(start + n) % children.size()];
        QWidget* w = c->GetQWidget();
        // Asks isHidden and not isVisible: during WM_INITDIALOG the dialog is not on screen yet,
        // so isVisible would be false for every child.
        if (w->isEnabled() && !w->isHidden() && w->focusPolicy() != Qt::NoFocus) {
            GotoDlgCtrl(c);
            return;
        }
    }
}

BOOL CDialog::PreTranslateMessage(MSG* pMsg) {
    // The dialog keys: Enter presses the default button, Escape cancels. A page inside
    // a sheet leaves them to the sheet.
    if (pMsg->message != WM_KEYDOWN || (GetStyle() & WS_CHILD))
        return FALSE;
    if (pMsg->wParam == VK_ESCAPE) {
        CWnd* cancel = GetDlgItem(IDCANCEL);
        // A disabled Cancel button makes Escape do nothing, while a dialog without that button can
        // still be cancelled. Either way the key is used up.
        if (!cancel || cancel->IsWindowEnabled())
            SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                        cancel ? reinterpret_cast<LPARAM>(cancel->m_hWnd) : 0);
        return TRUE;
    }
    if (pMsg->wParam == VK_RETURN) {
        CWnd* from = CWnd::FromHandle(pMsg->hwnd);
        // A multi-line edit that wants Enter keeps it for a new line.
        if (from && (qobject_cast<QPlainTextEdit*>(from->GetQWidget()) &&
                     (from->GetStyle() & ES_WANTRETURN)))
            return FALSE;
        UINT id = GetDefID();
        CWnd* button = GetDlgItem(static_cast<int>(id));
        // A disabled default button uses up the key without sending a command.
        if (button && !button->IsWindowEnabled())
            return TRUE;
        SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                    button ? reinterpret_cast<LPARAM>(button->m_hWnd) : 0);
        return TRUE;
    }
    return FALSE;
}

// Handlers of the derived class come first, then the built-in OK and Cancel, then the application.
// A derived handler for IDOK therefore replaces the call to OnOK.
BOOL CDialog::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    if (nCode == CN_COMMAND && !pHandlerInfo && (nID == IDOK || nID == IDCANCEL)) {
        if (nID == IDOK)
            OnOK();
        else
            OnCancel();
        return TRUE;
    }
    // With pHandlerInfo the caller asks only whether a handler exists, so the answer is TRUE and
    // nothing is run.
    if (nCode == CN_COMMAND && pHandlerInfo && (nID == IDOK || nID == IDCANCEL))
        return TRUE;
    // Commands that the dialog does not handle go to the application.
    if ((nCode == CN_COMMAND || nCode == CN_UPDATE_COMMAND_UI) && AfxGetApp())
        return AfxGetApp()->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
    return FALSE;
}

// ---------------------------------------------------------------- property pages

CPropertyPage::CPropertyPage(UINT nIDTemplate, UINT nIDCaption)
    : CDialog(nIDTemplate), captionId_(nIDCaption) {}

// The sheet keeps plain pointers to its pages, so a page that goes first must take itself off the
// list.
CPropertyPage::~CPropertyPage() {
    if (sheet_)
        sheet_->Forget(this);
}

// The string resource wins over the template's caption; with neither, the tab has an empty text.
std::string CPropertyPage::GetCaption() const {
    if (captionId_) {
        std::string s;
        if (LoadString(captionId_, s))
            return s;
    }
    const DialogTemplate* t = FindDialogTemplate(templateId_);
    return t ? t->caption : std::string();
}

// The sheet looks at all its pages again and enables Apply while at least one is modified.
void CPropertyPage::SetModified(BOOL bChanged) {
    modified_ = bChanged != 0;
    if (sheet_)
        sheet_->PageChanged();
}

void CPropertyPage::CancelToClose() {
    if (sheet_)
        sheet_->CancelToClose();
}

BOOL CPropertyPage::OnInitDialog() {
    return CDialog::OnInitDialog();
}

// The first activation follows OnInitDialog, which has just filled the controls. Later ones fill
// them again, so changes another page made to the members show up.
BOOL CPropertyPage::OnSetActive() {
    if (firstSetActive_)
        firstSetActive_ = false;
    else
        UpdateData(FALSE);
    return TRUE;
}

// Leaving a page saves its data, so a failed check returns FALSE and keeps the user on the page.
BOOL CPropertyPage::OnKillActive() {
    return UpdateData(TRUE);
}

BOOL CPropertyPage::OnApply() {
    OnOK();
    return TRUE;
}

void CPropertyPage::OnReset() {
    OnCancel();
}

// ---------------------------------------------------------------- property sheets

CPropertySheet::CPropertySheet(const char* caption, CWnd* pParentWnd, UINT iSelectPage)
    : caption_(caption ? caption : ""), parentWnd_(pParentWnd), startPage_(iSelectPage) {}

CPropertySheet::CPropertySheet(UINT nIDCaption, CWnd* pParentWnd, UINT iSelectPage)
    : caption_(LoadString(nIDCaption)), parentWnd_(pParentWnd), startPage_(iSelectPage) {}

// The sheet does not delete its pages. It clears their back pointers, so that a page destroyed
// later does not call Forget on a sheet that is gone.
CPropertySheet::~CPropertySheet() {
    if (m_hWnd)
        DestroyWindow();
    for (CPropertyPage* p : pages_)
        p->sheet_ = nullptr;
}

CTabCtrl* CPropertySheet::GetTabControl() const {
    // Looked up each time: a derived sheet may take the control over with a class of its
    // own, which replaces the object the layer made for it.
    return m_hWnd ? GetDlgItemAs<CTabCtrl>(const_cast<CPropertySheet*>(this),
                                           static_cast<int>(AFX_IDC_TAB_CONTROL))
                  : nullptr;
}

// The caller keeps ownership of the page. On an open sheet the tab appears at once, but the page's
// window is not made until CreatePage needs it.
void CPropertySheet::AddPage(CPropertyPage* page) {
    page->sheet_ = this;
    pages_.push_back(page);
    if (m_hWnd && GetTabControl()) {
        GetTabControl()->InsertItem(GetTabControl()->GetItemCount(), page->GetCaption().c_str());
        Layout();
    }
}

void CPropertySheet::RemovePage(CPropertyPage* page) {
    RemovePage(GetPageIndex(page));
}

void CPropertySheet::RemovePage(int index) {
    if (index < 0 || index >= GetPageCount())
        return;
    CPropertyPage* p = pages_[static_cast<size_t>(index)];
    if (p->m_hWnd)
        p->DestroyWindow();
    p->sheet_ = nullptr;
    pages_.erase(pages_.begin() + index);
    if (m_hWnd && GetTabControl()) {
        GetTabControl()->DeleteItem(index);
        // The list is shorter by one now. Removing the last remaining page brings active_ to -1,
        // and no page is activated.
        if (active_ >= GetPageCount())
            active_ = GetPageCount() - 1;
        if (active_ >= 0) {
            // Cleared so that SetActivePage does not return early for an equal index and finds no
            // old page to ask. The page that moved into the removed place becomes active: taking
            // index 2 out of three pages activates index 1.
            active_ = -1;
            SetActivePage(std::max(0, std::min(index, GetPageCount() - 1)));
        }
    }
}

// Called while the page is being destroyed, so it leaves the page's window alone and activates no
// other page.
void CPropertySheet::Forget(CPropertyPage* page) {
    const int index = GetPageIndex(page);
    if (index < 0)
        return;
    pages_.erase(pages_.begin() + index);
    page->sheet_ = nullptr;
    // Keeps active_ on the same page after the shift: with page 2 active, losing page 0 makes it
    // 1. Losing the active page leaves none active.
    if (index == active_)
        active_ = -1;
    else if (index < active_)
        --active_;
    if (m_hWnd && GetTabControl() && index < GetTabControl()->GetItemCount())
        GetTabControl()->DeleteItem(index);
}

// Null for an index out of range, so GetActivePage gives null while active_ is -1.
CPropertyPage* CPropertySheet::GetPage(int index) const {
    return index >= 0 && index < GetPageCount() ? pages_[static_cast<size_t>(index)] : nullptr;
}

CPropertyPage* CPropertySheet::GetActivePage() const {
    return GetPage(active_);
}

int CPropertySheet::GetPageIndex(CPropertyPage* page) const {
    for (size_t i = 0; i < pages_.size(); ++i)
        if (pages_[i] == page)
            return static_cast<int>(i);
    return -1;
}

void CPropertySheet::SetTitle(const char* title) {
    caption_ = title ? title : "";
    if (m_hWnd)
        SetWindowText(caption_.c_str());
}

// Makes a page's window on first use and returns true at once if it exists. The result of
// WM_INITDIALOG is ignored, so the focus does not move, and Layout gives the new page its place.
bool CPropertySheet::CreatePage(int index) {
    CPropertyPage* p = GetPage(index);
    if (!p)
        return false;
    if (p->m_hWnd)
        return true;
    if (!p->CreateFromTemplate(this, true))
        return false;
    p->initialised_ = true;
    p->SendMessage(WM_INITDIALOG, 0, 0);
    Layout();
    return true;
}

// The old page must agree to go and the new one to come before anything changes on screen, so a
// refusal leaves the old page active. Before the sheet has a window, the index is only kept as the
// start page.
BOOL CPropertySheet::SetActivePage(int index) {
    if (index < 0 || index >= GetPageCount())
        return FALSE;
    if (!m_hWnd) {
        startPage_ = static_cast<UINT>(index);
        return TRUE;
    }
    if (index == active_)
        return TRUE;
    // switching_ is set when the old page has already been asked, in TCN_SELCHANGING, or when the
    // start page comes up. Asking again would repeat its checks and prompts.
    if (CPropertyPage* cur = GetActivePage(); cur && cur->m_hWnd && !switching_) {
        if (!cur->OnKillActive())
            return FALSE;
    }
    if (!CreatePage(index))
        return FALSE;
    CPropertyPage* cur = GetActivePage();
    CPropertyPage* next = GetPage(index);
    if (!next->OnSetActive())
        return FALSE;
    if (cur && cur->m_hWnd && cur != next)
        cur->ShowWindow(SW_HIDE);
    active_ = index;
    next->ShowWindow(SW_SHOW);
    // Brings the tabs in line when the change came from code; after a click on a tab they already
    // agree.
    if (GetTabControl() && GetTabControl()->GetCurSel() != index)
        GetTabControl()->SetCurSel(index);
    return TRUE;
}

void CPropertySheet::Layout() {
    if (!m_hWnd)
        return;
    // The sheet fits its largest page, with the tabs above and the buttons below.
    int w = 0, h = 0;
    // Measured from the templates and not the windows, so pages that have not been made yet count
    // too.
    for (CPropertyPage* p : pages_) {
        const DialogTemplate* t = FindDialogTemplate(p->TemplateId());
        if (!t)
            continue;
        w = std::max(w, detail::DluX(t->cx));
        h = std::max(h, detail::DluY(t->cy));
    }
    const int margin = 7, buttonHeight = detail::DluY(14), buttonWidth = detail::DluX(50),
              gap = detail::DluX(4);
    CTabCtrl* tab = GetTabControl();
    const int tabHeight =
        tab && tab->GetQWidget() ? std::max(tab->GetQWidget()->sizeHint().height(), 20) : 24;
    // Every tab shows its whole caption: a sheet with more tabs than its pages are wide
    // grows to fit them.
    if (tab && tab->GetQWidget())
        w = std::max(w, tab->GetQWidget()->sizeHint().width());
    // The buttons the sheet shows, right to left: Help, Apply, Cancel, OK. Their window
    // style says whether they show (the sheet may not be on screen yet).
    std::vector<CWnd*> buttons;
    for (UINT id : {static_cast<UINT>(IDHELP), ID_APPLY_NOW, static_cast<UINT>(IDCANCEL),
                    static_cast<UINT>(IDOK)})
        if (CWnd* b = GetDlgItem(static_cast<int>(id)); b && (b->GetStyle() & WS_VISIBLE))
            buttons.push_back(b);
    // Each button brings one gap, less the last: three take 3 * (buttonWidth + gap) - gap. With no
    // buttons this is negative, and the page width decides in the maximum below.
    const int rowWidth = static_cast<int>(buttons.size()) * (buttonWidth + gap) - gap;
    int sheetW = std::max(w + 2 * margin, rowWidth + 2 * margin);
    int sheetH = margin + tabHeight + h + margin + (child_ ? 0 : buttonHeight + margin);
    GetQWidget()->resize(sheetW, sheetH);
    if (GetTabControl())
        GetTabControl()->MoveWindow(margin, margin, sheetW - 2 * margin, tabHeight);
    for (CPropertyPage* p : pages_)
        if (p->m_hWnd)
            p->MoveWindow(margin, margin + tabHeight, w, h);
    // Places the buttons from the right edge leftwards. With Help and Apply hidden, Cancel stands
    // rightmost and OK to its left, with no holes.
    int x = sheetW - margin;
    for (CWnd* b : buttons) {
        x -= buttonWidth;
        b->MoveWindow(x, sheetH - margin - buttonHeight, buttonWidth, buttonHeight);
        x -= gap;
    }
}

// Makes the sheet window, its tabs and its buttons, then activates the start page; DoModal and
// Create show the result. It fails if the sheet already has a window. The sheet is a child only if
// the style says so and there is a parent.
BOOL CPropertySheet::Build(CWnd* parent, bool modal, DWORD childStyle, DWORD childExStyle) {
    if (m_hWnd)
        return FALSE;
    CRect r{0, 0, 400, 300};
    child_ = (childStyle & WS_CHILD) && parent;
    if (child_) {
        if (!CreateEx(childExStyle, "#32770", "", childStyle & ~WS_VISIBLE, r, parent, 0))
            return FALSE;
    } else if (!CreateEx(WS_EX_DLGMODALFRAME, "#32770", caption_.c_str(),
                         WS_POPUP | WS_CAPTION | WS_SYSMENU, r, parent, 0)) {
        return FALSE;
    }
    QFont font(Q(MapFontFace("MS Sans Serif")));
    font.setPointSize(8);
    GetQWidget()->setFont(font);
    auto* tab = new detail::LayerWnd;
    tab->CreateEx(0, "SysTabControl32", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP,
                  CRect{0, 0, 100, 24}, this, AFX_IDC_TAB_CONTROL);
    for (CPropertyPage* p : pages_)
        GetTabControl()->InsertItem(GetTabControl()->GetItemCount(), p->GetCaption().c_str());
    struct Button {
        UINT id;
        const char* text;
        bool show;
    };
    // Apply and Help are made even when unwanted, just without WS_VISIBLE, and Layout leaves out
    // buttons without that style.
    const Button buttons[] = {
        {static_cast<UINT>(IDOK), "OK", true},
        {static_cast<UINT>(IDCANCEL), "Cancel", true},
        {ID_APPLY_NOW, "&Apply", !(m_psh.dwFlags & PSH_NOAPPLYNOW)},
        {static_cast<UINT>(IDHELP), "Help", (m_psh.dwFlags & PSH_HASHELP) != 0}};
    for (const Button& b : buttons) {
        if (child_)
            break; // a sheet inside a page has no buttons of its own
        auto* c = new detail::LayerWnd;
        DWORD style = WS_CHILD | WS_TABSTOP |
                      (b.id == static_cast<UINT>(IDOK) ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) |
                      (b.show ? WS_VISIBLE : 0);
        c->CreateEx(0, "BUTTON", b.text, style, CRect{0, 0, 75, 23}, this, b.id);
        // Nothing is modified yet; PageChanged enables it later.
        if (b.id == ID_APPLY_NOW)
            c->EnableWindow(FALSE);
    }
    (void)modal;
    // No page is active yet, which is what ActivateStartPage checks before it does anything.
    active_ = -1;
    Layout();
    // As in the window system, the sheet's own initialisation makes the first page, so a
    // derived sheet can load its pages' data before their windows exist.
    OnInitDialog();
    // For a derived OnInitDialog that did not call the base one.
    if (active_ < 0)
        ActivateStartPage();
    Layout();
    return TRUE;
}

void CPropertySheet::ActivateStartPage() {
    if (pages_.empty() || active_ >= 0)
        return;
    // A start index beyond the last page falls back to the first.
    const int start = static_cast<int>(startPage_ < pages_.size() ? startPage_ : 0);
    switching_ = true;
    SetActivePage(start);
    switching_ = false;
    // Pages with this flag get their window now instead of on their first visit, and so also take
    // part in Apply and Cancel.
    for (int i = 0; i < GetPageCount(); ++i)
        if (pages_[static_cast<size_t>(i)]->m_psp.dwFlags & PSP_PREMATURE)
            CreatePage(i);
}

BOOL CPropertySheet::OnInitDialog() {
    ActivateStartPage();
    return TRUE;
}

// Works like CDialog::DoModal, except that Build has already initialised the sheet and its start
// page before the loop is set up.
intptr_t CPropertySheet::DoModal() {
    CWnd* owner = parentWnd_ ? parentWnd_ : AfxGetMainWnd();
    if (owner && !IsWindow(owner->m_hWnd))
        owner = nullptr;
    if (owner)
        owner = owner->GetTopLevelParent();
    if (!Build(owner, true))
        return -1;
    HWND self = m_hWnd;
    CMessageLoop loop;
    loop_ = &loop;
    result_ = -1;
    bool ownerWasEnabled = owner && owner->IsWindowEnabled();
    if (ownerWasEnabled)
        owner->EnableWindow(FALSE);
    GetQWidget()->setWindowModality(Qt::ApplicationModal);
    CenterWindow(owner);
    ShowWindow(SW_SHOW);
    // Laid out again on screen, where the toolkit knows the tabs' real height.
    Layout();
    TellDialogShown(this, 0, true);
    loop.Run([this, self](long count) {
        if (IsWindow(self))
            SendMessage(WM_KICKIDLE, 0, count);
        return FALSE;
    });
    loop_ = nullptr;
    if (ownerWasEnabled && IsWindow(owner->m_hWnd))
        owner->EnableWindow(TRUE);
    int result = loop.quitRequested() ? -1 : result_;
    if (IsWindow(self))
        DestroyWindow();
    return result;
}

BOOL CPropertySheet::Create(CWnd* pParentWnd, DWORD dwStyle, DWORD dwExStyle) {
    // 0xFFFFFFFF has all bits set, WS_CHILD among them, so it is ruled out first; it stands for no
    // given style and makes a popup sheet.
    const DWORD child = dwStyle != 0xFFFFFFFF && (dwStyle & WS_CHILD) ? dwStyle : 0;
    if (!Build(pParentWnd ? pParentWnd : parentWnd_, false, child, dwExStyle))
        return FALSE;
    ShowWindow(SW_SHOW);
    Layout();
    if (!child)
        TellDialogShown(this, 0, false);
    return TRUE;
}

// A modal sheet's window stays until DoModal destroys it after the loop. A modeless one is
// destroyed right here, unlike a modeless CDialog, which is only hidden.
void CPropertySheet::EndDialog(int nResult) {
    result_ = nResult;
    if (loop_)
        loop_->EndLoop(nResult);
    else if (m_hWnd)
        DestroyWindow();
}

void CPropertySheet::PageChanged() {
    if (!m_hWnd)
        return;
    bool any = false;
    for (CPropertyPage* p : pages_)
        any = any || p->IsModified();
    if (CWnd* apply = GetDlgItem(static_cast<int>(ID_APPLY_NOW)))
        apply->EnableWindow(any);
}

// For changes that can no longer be undone. With Cancel disabled, Escape does nothing either, as
// PreTranslateMessage checks the button.
void CPropertySheet::CancelToClose() {
    if (!m_hWnd)
        return;
    if (CWnd* cancel = GetDlgItem(IDCANCEL))
        cancel->EnableWindow(FALSE);
    if (CWnd* ok = GetDlgItem(IDOK))
        ok->SetWindowText("Close");
}

// The active page is checked first, then each page that has a window applies in order; a page
// never opened has nothing to apply. Returns false at the first refusal, when the pages before it
// have already applied.
bool CPropertySheet::Apply(bool close) {
    CPropertyPage* cur = GetActivePage();
    if (cur && cur->m_hWnd && !cur->OnKillActive())
        return false;
    // Every page that was made takes the changes, in page order.
    for (int i = 0; i < GetPageCount(); ++i) {
        CPropertyPage* p = pages_[static_cast<size_t>(i)];
        if (!p->m_hWnd)
            continue;
        if (!p->OnApply()) {
            // Brings up the page that refused, so the user sees what to correct. The modified
            // flags stay set, so Apply remains available.
            SetActivePage(i);
            return false;
        }
    }
    for (CPropertyPage* p : pages_)
        p->modified_ = false;
    PageChanged();
    if (close)
        EndDialog(IDOK);
    else if (cur && cur->m_hWnd)
        cur->OnSetActive();
    return true;
}

// The active page may refuse through OnQueryCancel. Otherwise each page with a window is reset,
// and only then does the sheet end with IDCANCEL.
void CPropertySheet::Cancel() {
    CPropertyPage* cur = GetActivePage();
    if (cur && cur->m_hWnd && !cur->OnQueryCancel())
        return;
    for (CPropertyPage* p : pages_)
        if (p->m_hWnd)
            p->OnReset();
    EndDialog(IDCANCEL);
}

// Acts as a click by sending the button's command, so a derived sheet's OnCommand sees it like a
// real one. A missing or disabled Apply button sends nothing but still returns TRUE; an unknown
// button gives FALSE.
BOOL CPropertySheet::PressButton(int nButton) {
    UINT id = 0;
    switch (nButton) {
    case PSBTN_OK:
        id = static_cast<UINT>(IDOK);
        break;
    case PSBTN_APPLYNOW: {
        CWnd* apply = GetDlgItem(static_cast<int>(ID_APPLY_NOW));
        if (!apply || !apply->IsWindowEnabled())
            return TRUE;
        id = ID_APPLY_NOW;
        break;
    }
    case PSBTN_CANCEL:
        id = static_cast<UINT>(IDCANCEL);
        break;
    default:
        return FALSE;
    }
    CWnd* button = GetDlgItem(static_cast<int>(id));
    SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                button ? reinterpret_cast<LPARAM>(button->m_hWnd) : 0);
    return TRUE;
}

// The three buttons are handled here and go no further; other commands take the usual way through
// CWnd.
BOOL CPropertySheet::OnCommand(WPARAM wParam, LPARAM lParam) {
    UINT id = LOWORD(wParam);
    UINT code = HIWORD(wParam);
    if (code == BN_CLICKED) {
        if (id == static_cast<UINT>(IDOK)) {
            Apply(true);
            return TRUE;
        }
        if (id == static_cast<UINT>(IDCANCEL)) {
            Cancel();
            return TRUE;
        }
        if (id == ID_APPLY_NOW) {
            Apply(false);
            return TRUE;
        }
    }
    return CWnd::OnCommand(wParam, lParam);
}

BOOL CPropertySheet::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    auto* h = reinterpret_cast<NMHDR*>(lParam);
    if (h && h->idFrom == AFX_IDC_TAB_CONTROL && GetTabControl()) {
        // The tab control handles its own notifications first (reflection): one that
        // refuses some tabs answers the change itself.
        if (static_cast<CWnd*>(GetTabControl())->OnChildNotify(WM_NOTIFY, wParam, lParam, pResult))
            return TRUE;
        // This comes before the change, and TRUE in the result makes the tab control stay where it
        // is.
        if (h->code == TCN_SELCHANGING) {
            // The page being left must agree (OnKillActive).
            CPropertyPage* cur = GetActivePage();
            *pResult = (cur && cur->m_hWnd && !cur->OnKillActive()) ? TRUE : FALSE;
            return TRUE;
        }
        if (h->code == TCN_SELCHANGE) {
            // The old page agreed in TCN_SELCHANGING, so SetActivePage must not ask it a second
            // time.
            switching_ = true;
            // The tab has already moved, so if the new page refuses, the selection goes back to
            // the page still shown.
            if (!SetActivePage(GetTabControl()->GetCurSel()))
                GetTabControl()->SetCurSel(active_);
            switching_ = false;
            *pResult = 0;
            return TRUE;
        }
    }
    return CWnd::OnNotify(wParam, lParam, pResult);
}

BOOL CPropertySheet::PreTranslateMessage(MSG* pMsg) {
    // A sheet inside a page leaves Enter and Escape to the window around it.
    if (pMsg->message != WM_KEYDOWN || child_)
        return FALSE;
    if (pMsg->wParam == VK_ESCAPE) {
        CWnd* cancel = GetDlgItem(IDCANCEL);
        if (!cancel || cancel->IsWindowEnabled())
            PressButton(PSBTN_CANCEL);
        return TRUE;
    }
    if (pMsg->wParam == VK_RETURN) {
        CWnd* from = CWnd::FromHandle(pMsg->hwnd);
        if (from && qobject_cast<QPlainTextEdit*>(from->GetQWidget()) &&
            (from->GetStyle() & ES_WANTRETURN))
            return FALSE;
        // Enter is OK whatever button has the focus; unlike CDialog, the sheet does not look for a
        // default button.
        PressButton(PSBTN_OK);
        return TRUE;
    }
    return FALSE;
}

// Closing the window is the Cancel button, through the same command a derived sheet sees.
void CPropertySheet::OnClose() {
    PressButton(PSBTN_CANCEL);
}

} // namespace platform::ui
