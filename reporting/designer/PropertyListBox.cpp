/*
 * Shows properties as rows of name and value and lets the value be edited in place. Each row
 * carries a pointer to its item, whose kind decides how the value is drawn and which editor
 * OpenEditor lays over the cell. The editors are children of the box, so their notifications
 * arrive in OnCommand, and the handlers write the new value straight into the item of row
 * m_curSel. That field must therefore name the edited row before an editor opens. Drawing, editor
 * placement and the mouse handlers share m_divider, the x position between the two columns, where
 * 0 means not yet placed.
 */
#include "reporting/designer/PropertyListBox.h"

#include "platform/crt/Format.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/PaintDC.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <strings.h>

namespace VEXA::LAYOUTSMITH {

namespace ui = platform::ui;
namespace gdi = platform::gdi;

namespace {

// The image lists treat this colour as transparent, so the pictures drawn below must not use pure
// red themselves.
constexpr ui::COLORREF kMaskRed = ui::RGB(255, 0, 0);
constexpr int kDividerReach = 5;  // pixels either side of the divider that grab it
constexpr int kDividerInset = 10; // the divider stays this far inside the box
constexpr int kButtonWidth = 25;
constexpr ui::DWORD kComboStyle = ui::WS_CHILD | ui::WS_VISIBLE | ui::WS_BORDER |
                                  ui::CBS_DROPDOWNLIST | 0x0400 /* CBS_NOINTEGRALHEIGHT */;
constexpr ui::DWORD kEditStyle = ui::WS_CHILD | ui::WS_VISIBLE | ui::WS_BORDER | ui::ES_AUTOHSCROLL;
constexpr ui::DWORD kButtonStyle = ui::WS_CHILD | ui::WS_VISIBLE;
constexpr ui::DWORD kCheckStyle =
    ui::WS_CHILD | ui::WS_VISIBLE | ui::WS_BORDER | ui::BS_AUTOCHECKBOX;

// Case is ignored, so "TRUE" counts as true; other text, the empty string included, counts as
// false.
bool IsTrue(const std::string& value) {
    return strcasecmp(value.c_str(), "true") == 0;
}

// Editors that tell the box when they lose the focus.
class CInPlaceCombo final : public ui::CComboBox {
public:
    explicit CInPlaceCombo(CPropertyListBox* box) : m_box(box) {}

protected:
    void OnKillFocus(ui::CWnd* next) override {
        ui::CComboBox::OnKillFocus(next);
        m_box->OnComboKillFocus();
    }

private:
    // Not owned. The box owns the editor, so the pointer stays valid for the editor's life.
    CPropertyListBox* m_box;
};

class CInPlaceEdit final : public ui::CEdit {
public:
    explicit CInPlaceEdit(CPropertyListBox* box) : m_box(box) {}

protected:
    void OnKillFocus(ui::CWnd* next) override {
        ui::CEdit::OnKillFocus(next);
        m_box->OnEditKillFocus();
    }

private:
    CPropertyListBox* m_box;
};

// Prepares a row of 16 by 16 cells filled with the mask colour, so whatever is not painted over
// stays transparent. The bitmap is left selected in dc; the caller must select the returned one
// back before handing the strip to an image list.
gdi::CBitmap* Strip(gdi::CBitmap& bitmap, gdi::CDC& dc, int images) {
    bitmap.CreateBitmap(16 * images, 16);
    dc.CreateCompatibleDC(nullptr);
    gdi::CBitmap* old = dc.SelectObject(&bitmap);
    dc.FillSolidRect(0, 0, 16 * images, 16, kMaskRed);
    return old;
}

// Here x is the left edge of a 16 pixel cell. The white square lies one pixel inside the grey one,
// which leaves a one pixel border.
void DrawBox(gdi::CDC& dc, int x, bool ticked) {
    dc.FillSolidRect(x + 2, 2, 12, 12, ui::RGB(128, 128, 128));
    dc.FillSolidRect(x + 3, 3, 10, 10, ui::RGB(255, 255, 255));
    if (ticked) {
        // One top edge per column, each three pixels high: the tick falls for three columns and
        // then rises for four.
        const int ys[] = {7, 8, 9, 8, 7, 6, 5};
        for (int i = 0; i < 7; ++i)
            dc.FillSolidRect(x + 5 + i, ys[i], 1, 3, ui::RGB(0, 0, 0));
    }
}

} // namespace

// The bar ends a choice rather than separating two: "a|b|" gives "a" and "b", while "a|b" gives
// only "a". An empty string gives no choices.
std::vector<std::string> SplitChoices(const std::string& extra) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t bar = extra.find('|'); bar != std::string::npos; bar = extra.find('|', start)) {
        out.push_back(extra.substr(start, bar - start));
        start = bar + 1;
    }
    return out;
}

// "RGB(10,300,5)" has its first comma at index 6, so red is read from 4 to 6 as 10, green is cut
// from 300 to 255 and blue is 5. Text without "RGB" gives 0, which is black.
uint32_t ParseRgbValue(const std::string& value) {
    if (value.find("RGB") == std::string::npos)
        return 0;
    // Red from the fifth character to the first comma at or after the fourth, green to the
    // next comma, blue to the following ")".
    const size_t c1 = value.find(',', 3);
    // A missing separator is carried on as npos, so the parts after it are missing too and
    // number() turns them into 0.
    const size_t c2 = c1 == std::string::npos ? c1 : value.find(',', c1 + 1);
    const size_t close = c2 == std::string::npos ? c2 : value.find(')', c2 + 1);
    auto number = [&](size_t from, size_t to) {
        if (from >= value.size() || to == std::string::npos || to < from)
            return 0;
        // atoi gives 0 for text that does not start with a number, and the clamp keeps each part
        // within one byte.
        return std::clamp(std::atoi(value.substr(from, to - from).c_str()), 0, 255);
    };
    const int r = number(4, c1);
    const int g = c1 == std::string::npos ? 0 : number(c1 + 1, c2);
    const int b = c2 == std::string::npos ? 0 : number(c2 + 1, close);
    return ui::RGB(r, g, b);
}

// For "C:\pics\a.gif" this is "C:\pics", without the final backslash. A value without a backslash
// gives an empty string.
std::string FolderOfValue(const std::string& value) {
    const size_t slash = value.rfind('\\');
    return slash == std::string::npos ? std::string() : value.substr(0, slash);
}

// The resulting order is what users of the list index by: 0 closed folder, 1 open folder, 2
// window, 3 picture, 4 tick.
void MakeSelectionImages(gdi::CImageList& list) {
    list.Create(16, 16, gdi::ILC_COLOR24 | gdi::ILC_MASK, 5, 0);
    gdi::CBitmap bitmap;
    gdi::CDC dc;
    gdi::CBitmap* old = Strip(bitmap, dc, 4);
    const ui::COLORREF folder = ui::RGB(255, 204, 0), edge = ui::RGB(128, 96, 0);
    for (int i = 0; i < 2; ++i) {
        const int x = 16 * i;
        dc.FillSolidRect(x + 1, 3, 6, 2, edge);
        dc.FillSolidRect(x + 1, 5, 14, 9, edge);
        dc.FillSolidRect(x + 2, 6, 12, 7, folder);
        if (i == 1) // open: the lid tilted
            dc.FillSolidRect(x + 3, 8, 12, 5, ui::RGB(255, 230, 120));
    }
    // A window: frame, blue caption.
    dc.FillSolidRect(32 + 1, 2, 14, 12, ui::RGB(0, 0, 0));
    dc.FillSolidRect(32 + 2, 3, 12, 10, ui::RGB(255, 255, 255));
    dc.FillSolidRect(32 + 2, 3, 12, 3, ui::RGB(0, 0, 128));
    // A picture: frame, green hill, yellow sun.
    dc.FillSolidRect(48 + 1, 2, 14, 12, ui::RGB(0, 0, 0));
    dc.FillSolidRect(48 + 2, 3, 12, 10, ui::RGB(192, 224, 255));
    dc.FillSolidRect(48 + 2, 9, 12, 4, ui::RGB(0, 160, 0));
    dc.FillSolidRect(48 + 10, 4, 3, 3, ui::RGB(255, 255, 0));
    // The strip has to leave the device context before it is added to the list.
    dc.SelectObject(old);
    list.Add(&bitmap, kMaskRed);
    AddTickImage(list);
    // The tick was appended last, so count - 1 is its index, 4 for a list filled here. It becomes
    // overlay number 1, to be drawn on top of another image.
    list.SetOverlayImage(list.GetImageCount() - 1, 1);
}

// Image 0 stays blank, 1 is the empty box and 2 the ticked one. DrawItem relies on these numbers.
void MakeCheckImages(gdi::CImageList& list) {
    list.Create(16, 16, gdi::ILC_COLOR24 | gdi::ILC_MASK, 3, 0);
    gdi::CBitmap bitmap;
    gdi::CDC dc;
    gdi::CBitmap* old = Strip(bitmap, dc, 3);
    DrawBox(dc, 16, false);
    DrawBox(dc, 32, true);
    dc.SelectObject(old);
    list.Add(&bitmap, kMaskRed);
}

// Appends one image at the end of the list, so its index depends on what the list already holds.
void AddTickImage(gdi::CImageList& list) {
    gdi::CBitmap bitmap;
    gdi::CDC dc;
    gdi::CBitmap* old = Strip(bitmap, dc, 1);
    // A green tick in the lower right corner, so the folder under it stays visible.
    const int ys[] = {11, 12, 13, 12, 11, 10, 9};
    for (int i = 0; i < 7; ++i)
        dc.FillSolidRect(8 + i, ys[i], 1, 3, ui::RGB(0, 128, 0));
    dc.SelectObject(old);
    list.Add(&bitmap, kMaskRed);
}

CPropertyListBox::CPropertyListBox() = default;
CPropertyListBox::~CPropertyListBox() = default;

// Puts the divider back to "not placed", so the next drawing or editor centres it again. The check
// images are made only if the list is empty; a second call adds no duplicates.
void CPropertyListBox::Reset() {
    m_divider = 0;
    m_tracking = false;
    m_trackTop = m_trackBottom = m_lastX = 0;
    m_curSel = 1;
    m_fontPixels = 11;
    if (m_checkImages.GetImageCount() == 0)
        MakeCheckImages(m_checkImages);
}

BOOL CPropertyListBox::Attach(UINT id, ui::CWnd* dialog) {
    if (!SubclassDlgItem(id, dialog))
        return ui::FALSE;
    // Reached only when the control was subclassed; a failed attach leaves the state as it was.
    Reset();
    return ui::TRUE;
}

// The row's own string stays empty because DrawItem takes name and value from the item. Only the
// pointer is stored, so the item must outlive its row. A negative result means that no row was
// added.
int CPropertyListBox::AddItem(CPropertyItem* item) {
    const int row = AddString("");
    if (row >= 0)
        SetItemData(row, reinterpret_cast<uintptr_t>(item));
    return row;
}

// Null for a row outside the list, which the callers use as their test for "nothing to edit or
// draw".
CPropertyItem* CPropertyListBox::GetItem(int row) const {
    if (row < 0 || row >= GetCount())
        return nullptr;
    return reinterpret_cast<CPropertyItem*>(GetItemData(row));
}

void CPropertyListBox::MeasureItem(ui::MEASUREITEMSTRUCT* mis) {
    mis->itemHeight = kRowHeight;
}

void CPropertyListBox::DrawItem(ui::DRAWITEMSTRUCT* dis) {
    // Windows may ask for item -1 when a list box is empty; GetItem turns that into null and
    // nothing is drawn.
    const int row = static_cast<int>(dis->itemID);
    CPropertyItem* item = GetItem(row);
    if (!item)
        return;
    gdi::CDC* dc = dis->pDC;
    const CRect r = dis->rcItem;
    // The divider is kept in the box's client coordinates; the row may be drawn in the
    // item area's own.
    CRect placed;
    // If the placed row starts at 2 and the drawing rectangle at 0, the shift is 2, and a divider
    // at 100 is drawn at 98.
    const int shift = GetItemRect(row, &placed) == ui::LB_ERR ? 0 : placed.left - r.left;
    // The first row drawn sets the divider for all rows, in the middle of the row's width.
    if (m_divider == 0)
        m_divider = placed.left + r.Width() / 2;
    const int divider = m_divider - shift;
    CRect name{r.left, r.top, divider - 1, r.bottom};
    CRect value{divider, r.top, r.right, r.bottom};
    dc->FillSolidRect(name, ui::RGB(192, 192, 192));
    dc->DrawEdge(&name, gdi::EDGE_SUNKEN, gdi::BF_BOTTOM | gdi::BF_RIGHT);
    dc->DrawEdge(&value, gdi::EDGE_SUNKEN, gdi::BF_BOTTOM);
    dc->SetBkMode(gdi::TRANSPARENT);
    dc->SetTextColor(ui::RGB(0, 0, 0));
    dc->DrawText(item->name, CRect{name.left + 3, name.top + 3, name.right - 3, name.bottom},
                 gdi::DT_LEFT | gdi::DT_SINGLELINE | gdi::DT_NOPREFIX);
    // Kind 5 is a yes/no value and shows a box instead of its text.
    if (item->kind == 5) {
        m_checkImages.Draw(dc, IsTrue(item->value) ? 2 : 1, CPoint{value.left + 1, value.top + 1},
                           gdi::ILD_TRANSPARENT);
    } else {
        dc->DrawText(item->value, CRect{value.left + 3, value.top + 3, value.right, value.bottom},
                     gdi::DT_LEFT | gdi::DT_SINGLELINE | gdi::DT_NOPREFIX);
    }
    // While dragging, only this line follows the mouse. The columns keep using m_divider until the
    // button is released.
    if (m_tracking) // the dragged divider
        dc->FillSolidRect(m_lastX - shift, r.top, 1, r.Height(), ui::RGB(0, 0, 0));
}

// Editors are created on first use, so each may still be missing. With button false the "..."
// button is left as it is.
void CPropertyListBox::HideEditors(bool button) {
    if (m_combo && m_combo->m_hWnd)
        m_combo->ShowWindow(ui::SW_HIDE);
    if (m_edit && m_edit->m_hWnd)
        m_edit->ShowWindow(ui::SW_HIDE);
    if (m_check && m_check->m_hWnd)
        m_check->ShowWindow(ui::SW_HIDE);
    if (button && m_button && m_button->m_hWnd)
        m_button->ShowWindow(ui::SW_HIDE);
}

// Opens the editor for row m_curSel. One editor of each type serves all rows: it is created the
// first time and afterwards only moved and refilled.
void CPropertyListBox::OpenEditor() {
    CPropertyItem* item = GetItem(m_curSel);
    CRect row;
    if (!item || GetItemRect(m_curSel, &row) == ui::LB_ERR)
        return;
    if (m_divider == 0)
        m_divider = row.left + row.Width() / 2;
    const int left = m_divider;
    // Only the button and the check box are hidden by hand. The combo and the edit box hide
    // themselves when the focus moves on.
    if (m_button && m_button->m_hWnd)
        m_button->ShowWindow(ui::SW_HIDE);
    if (m_check && m_check->m_hWnd)
        m_check->ShowWindow(ui::SW_HIDE);
    const CRect cell = ToChild(CRect{left, row.top, row.right, row.bottom});
    // Kind 0 is a choice list, 1 free text and 5 a check box. The remaining kinds get a button,
    // which opens a dialog for kinds 2, 3 and 4.
    switch (item->kind) {
    case 0: {
        // The window reaches 100 pixels below the row for the drop-down list.
        const CRect drop{cell.left, cell.top, cell.right, cell.bottom + 100};
        if (!m_combo) {
            m_combo = std::make_unique<CInPlaceCombo>(this);
            m_combo->Create(kComboStyle, drop, this, kComboEditor);
            ui::SetItemFont(this, kComboEditor, "MS Sans Serif", m_fontPixels, false);
        } else {
            m_combo->MoveWindow(drop);
        }
        // The list still holds the choices of the row edited before, so it is rebuilt each time.
        m_combo->ResetContent();
        for (const std::string& choice : SplitChoices(item->extra))
            m_combo->AddString(choice.c_str());
        m_combo->ShowWindow(ui::SW_SHOW);
        m_combo->SetFocus();
        // A value that is not among the choices shows the first one; the item itself is not
        // changed here.
        int index = 0;
        for (int i = 0; i < m_combo->GetCount(); ++i)
            if (m_combo->GetLBText(i) == item->value) {
                index = i;
                break;
            }
        m_combo->SetCurSel(index);
        break;
    }
    case 1: {
        const CRect box{cell.left, cell.top, cell.right, cell.bottom - 3};
        if (!m_edit) {
            m_edit = std::make_unique<CInPlaceEdit>(this);
            m_edit->Create(kEditStyle, box, this, kTextEditor);
            ui::SetItemFont(this, kTextEditor, "MS Sans Serif", m_fontPixels, false);
        } else {
            m_edit->MoveWindow(box);
        }
        m_edit->ShowWindow(ui::SW_SHOW);
        m_edit->SetFocus();
        // Setting the text can raise EN_CHANGE. As m_curSel already names this row, OnEditChange
        // then just stores the same text again.
        m_edit->SetWindowText(item->value.c_str());
        break;
    }
    case 5: {
        // Placed over the box that DrawItem paints at the left of the value cell.
        const CRect box = ToChild(CRect{left + 2, row.top + 1, left + 2 + 15, row.top + 1 + 15});
        if (!m_check) {
            m_check = std::make_unique<ui::CButton>();
            m_check->Create("", kCheckStyle, box, this, kCheckEditor);
        } else {
            m_check->MoveWindow(box);
        }
        m_check->ShowWindow(ui::SW_SHOW);
        m_check->SetFocus();
        m_check->SetCheck(IsTrue(item->value) ? ui::BST_CHECKED : ui::BST_UNCHECKED);
        break;
    }
    default: {
        // The button sits at the right end and leaves the value readable beside it. A cell from
        // 100 to 200 gets a button from 175 to 200; a cell narrower than 25 is filled completely.
        const int width = std::min(kButtonWidth, cell.Width());
        const CRect box{cell.right - width, cell.top, cell.right, cell.bottom - 3};
        if (!m_button) {
            m_button = std::make_unique<ui::CButton>();
            m_button->Create("...", kButtonStyle, box, this, kButtonEditor);
            ui::SetItemFont(this, kButtonEditor, "MS Sans Serif", m_fontPixels, false);
        } else {
            m_button->MoveWindow(box);
        }
        m_button->ShowWindow(ui::SW_SHOW);
        m_button->SetFocus();
        break;
    }
    }
}

// Handles the list box's own selection notification, which is normally meant for the parent
// window. It is answered here, so the base class does not see it.
BOOL CPropertyListBox::OnChildNotify(UINT message, ui::WPARAM wParam, ui::LPARAM lParam,
                                     ui::LRESULT* pResult) {
    if (message == ui::WM_COMMAND && ui::HIWORD(wParam) == ui::LBN_SELCHANGE) {
        OpenEditor();
        *pResult = 0;
        return ui::TRUE;
    }
    return ui::CListBox::OnChildNotify(message, wParam, lParam, pResult);
}

// Tells the editors apart by child id and notification code. What matches no pair goes to the base
// class.
BOOL CPropertyListBox::OnCommand(ui::WPARAM wParam, ui::LPARAM lParam) {
    const UINT id = ui::LOWORD(wParam), code = ui::HIWORD(wParam);
    if (id == kComboEditor && code == ui::CBN_SELCHANGE)
        OnComboChange();
    else if (id == kTextEditor && code == ui::EN_CHANGE)
        OnEditChange();
    else if (id == kCheckEditor && code == ui::BN_CLICKED)
        OnCheckClicked();
    else if (id == kButtonEditor && code == ui::BN_CLICKED)
        OnButtonClicked();
    else
        return ui::CListBox::OnCommand(wParam, lParam);
    return ui::TRUE;
}

// The item changes as soon as a choice is picked, not when the combo closes. With no current
// choice the old value stays.
void CPropertyListBox::OnComboChange() {
    if (CPropertyItem* item = GetItem(m_curSel); item && m_combo && m_combo->GetCurSel() >= 0)
        item->value = m_combo->GetLBText(m_combo->GetCurSel());
}

void CPropertyListBox::OnComboKillFocus() {
    if (m_combo && m_combo->m_hWnd)
        m_combo->ShowWindow(ui::SW_HIDE);
    // The hidden combo covered the cell, so the rows are redrawn to show the value now stored.
    Invalidate();
}

// Runs for each change of the text, so the item is up to date at all times and losing the focus
// has nothing left to save.
void CPropertyListBox::OnEditChange() {
    if (CPropertyItem* item = GetItem(m_curSel); item && m_edit)
        item->value = m_edit->GetWindowText();
}

void CPropertyListBox::OnEditKillFocus() {
    if (m_edit && m_edit->m_hWnd)
        m_edit->ShowWindow(ui::SW_HIDE);
    Invalidate();
}

void CPropertyListBox::OnCheckClicked() {
    // Writes lower case whatever spelling the value had before.
    if (CPropertyItem* item = GetItem(m_curSel); item && m_check)
        item->value = m_check->GetCheck() == ui::BST_CHECKED ? "true" : "false";
}

// Runs the modal dialog that fits the item's kind. Cancelling returns early, leaving both the
// value and the display untouched.
void CPropertyListBox::OnButtonClicked() {
    CPropertyItem* item = GetItem(m_curSel);
    if (!item)
        return;
    switch (item->kind) {
    case 2: {
        ui::CColorDialog dlg(ParseRgbValue(item->value), 0, this);
        if (dlg.DoModal() != ui::IDOK)
            return;
        const ui::COLORREF c = dlg.GetColor();
        // A COLORREF holds red in its lowest byte: 0x05FF0A becomes "RGB(10,255,5)", the form
        // ParseRgbValue reads back.
        item->value = platform::crt::Format("RGB(%d,%d,%d)", static_cast<int>(c & 0xFF),
                                            static_cast<int>((c >> 8) & 0xFF),
                                            static_cast<int>((c >> 16) & 0xFF));
        break;
    }
    case 3: {
        constexpr ui::DWORD kScreenFontsEffects = 0x1 | 0x100; // CF_SCREENFONTS | CF_EFFECTS
        ui::CFontDialog dlg(nullptr, kScreenFontsEffects, this);
        if (dlg.DoModal() != ui::IDOK)
            return;
        // Only the face name is kept; a size or effect chosen in the dialog is not stored.
        item->value = dlg.GetFaceName();
        break;
    }
    case 4: {
        ui::CFileDialog dlg(ui::TRUE, nullptr, nullptr,
                            ui::OFN_HIDEREADONLY | ui::OFN_OVERWRITEPROMPT,
                            "Gif Files (*.gif)|*.gif||", this);
        dlg.m_ofn.lpstrTitle = "Select file";
        // Starts in the folder of the current file, if the value contains one.
        dlg.m_ofn.lpstrInitialDir = FolderOfValue(item->value);
        if (dlg.DoModal() != ui::IDOK)
            return;
        item->value = dlg.GetPathName();
        break;
    }
    default:
        return;
    }
    Invalidate();
}

CRect CPropertyListBox::ToChild(const CRect& r) const {
    // Rows are in the item area's coordinates, the editors are placed in the box's own:
    // the item area lies inside the box's frame.
    CRect client, area;
    GetClientRect(&client);
    GetItemAreaRect(&area);
    // A client height of 104 around an item area of 100 gives a frame of 2, and the rectangle
    // moves by 2 both ways. The lower limit of 0 prevents a shift in the wrong direction.
    const int frame = std::max(0, (client.Height() - area.Height()) / 2);
    return CRect{r.left + frame, r.top + frame, r.right + frame, r.bottom + frame};
}

// An item area from 0 to 200 allows 10 to 190. In one only 15 wide the upper limit would be 5,
// below the lower; std::max raises it to 10, because std::clamp needs its limits in order.
int CPropertyListBox::ClampDivider(int x) const {
    CRect client;
    GetItemAreaRect(&client);
    return std::clamp(x, client.left + kDividerInset,
                      std::max(client.left + kDividerInset, client.right - kDividerInset));
}

void CPropertyListBox::OnLButtonDown(UINT nFlags, CPoint point) {
    // With the divider at 100, a press from 95 to 105 starts a drag. An unplaced divider cannot be
    // grabbed.
    if (m_divider != 0 && std::abs(point.x - m_divider) <= kDividerReach) {
        SetCursor(ui::Cursor::SizeWE);
        ui::ClipCursor(this);
        // The open editor was positioned by the old divider and would no longer fit its cell.
        HideEditors(false);
        CRect client;
        GetItemAreaRect(&client);
        m_trackTop = client.top;
        m_trackBottom = client.bottom;
        m_tracking = true;
        m_lastX = ClampDivider(point.x);
        // Capture keeps the mouse messages coming to the box during the drag. OnLButtonUp must
        // undo both this and the cursor clipping.
        SetCapture();
        Invalidate();
        return;
    }
    // The press selects nothing yet: the release makes the row current and selects it.
    (void)nFlags;
}

// A drag only moves m_lastX and repaints; otherwise the cursor shows whether the divider is within
// reach.
void CPropertyListBox::OnMouseMove(UINT nFlags, CPoint point) {
    if (m_tracking) {
        m_lastX = ClampDivider(point.x);
        Invalidate();
        return;
    }
    if (m_divider != 0 && std::abs(point.x - m_divider) <= kDividerReach) {
        SetCursor(ui::Cursor::SizeWE);
        return;
    }
    SetCursor(ui::Cursor::Arrow);
    ui::CListBox::OnMouseMove(nFlags, point);
}

void CPropertyListBox::OnLButtonUp(UINT nFlags, CPoint point) {
    if (m_tracking) {
        // Cleared before the repaint, so the drag line disappears and the columns are drawn at the
        // new divider.
        m_tracking = false;
        ui::CWnd::ReleaseCapture();
        ui::ClipCursor(nullptr);
        m_divider = ClampDivider(point.x);
        m_lastX = m_divider;
        SetCursor(ui::Cursor::Arrow);
        Invalidate();
        return;
    }
    BOOL outside = ui::FALSE;
    const int row = ItemFromPoint(point, outside);
    if (row < 0)
        return;
    // Set before OpenEditor, which reads the row from this field, as do the handlers that store
    // the edited value.
    m_curSel = row;
    // The list box's own handling: the row is selected and the selection change opens
    // its editor.
    SetCurSel(m_curSel);
    OpenEditor();
    (void)nFlags;
}

void CPropertyListBox::OnVScroll(UINT nSBCode, UINT nPos, ui::CWnd* pScrollBar) {
    // The editors stay at fixed places in the box while the rows move beneath them, so they are
    // hidden before the scroll.
    HideEditors(false);
    ui::CListBox::OnVScroll(nSBCode, nPos, pScrollBar);
}

} // namespace VEXA::LAYOUTSMITH
