#pragma once
// The two-column property grid of the "Properties" page: an owner-drawn list box whose
// rows refer to property items of the page's settings list (name left, value right). The
// value of the current row is edited in place with an editor chosen by the item's kind,
// each made on first need and then kept:
//   0 drop-down list (712) of the choices in the item's extra string, each ended by "|"
//   1 edit (713)
//   5 check box (715), "true" or "false"
//   2 colour, 3 font face, 4 GIF file: a "..." button (714) that opens the dialog; any
//     other kind shows the button, which does nothing.
// Every edit is written into the item at once. The divider between the columns can be
// dragged; it stays 10 pixels inside the box on either side. The row released on with the
// mouse becomes the current row, and a selection change opens its editor.

#include "reporting/ReportSupport/ComponentProperties.h"

#include "platform/gdi/ImageList.h"
#include "platform/ui/Controls.h"

#include <memory>
#include <string>
#include <vector>

namespace VEXA::LAYOUTSMITH {

using platform::ui::BOOL;
using platform::ui::CPoint;
using platform::ui::CRect;
using platform::ui::UINT;
using VEXA::REPORT::CPropertyItem;

inline constexpr UINT kComboEditor = 712, kTextEditor = 713, kButtonEditor = 714,
                      kCheckEditor = 715;

// The extra string's choices: each text ended by "|" (text after the last "|" is no
// choice; an empty text is an empty choice).
std::vector<std::string> SplitChoices(const std::string& extra);
// The colour a value "RGB(r,g,b)" names; black when the value has no "RGB".
uint32_t ParseRgbValue(const std::string& value);
// The folder a file value names (the text before its last "\"), empty without one.
std::string FolderOfValue(const std::string& value);

class CPropertyListBox : public platform::ui::CListBox {
public:
    static constexpr int kRowHeight = 20;

    CPropertyListBox();
    ~CPropertyListBox() override;

    // Binds the box to a dialog's list box and resets its state.
    BOOL Attach(UINT id, platform::ui::CWnd* dialog);
    // A row for the item (kept by the caller); the row's index.
    int AddItem(CPropertyItem* item);
    CPropertyItem* GetItem(int row) const;

    int GetDivider() const { return m_divider; }
    int GetCurrentRow() const { return m_curSel; }
    bool IsDragging() const { return m_tracking; }
    // The editor windows (null until first made), placed in the box's coordinates; rows,
    // the divider and mouse messages are in those of its item area.
    platform::ui::CComboBox* GetCombo() const { return m_combo.get(); }
    platform::ui::CEdit* GetEdit() const { return m_edit.get(); }
    platform::ui::CButton* GetButton() const { return m_button.get(); }
    platform::ui::CButton* GetCheck() const { return m_check.get(); }

    // The editor of the current row (the selection change reflected to the box).
    void OpenEditor();

    void DrawItem(platform::ui::DRAWITEMSTRUCT* dis) override;
    void MeasureItem(platform::ui::MEASUREITEMSTRUCT* mis) override;

    // For the editors.
    void OnComboKillFocus();
    void OnEditKillFocus();

protected:
    BOOL OnChildNotify(UINT message, platform::ui::WPARAM wParam, platform::ui::LPARAM lParam,
                       platform::ui::LRESULT* pResult) override;
    BOOL OnCommand(platform::ui::WPARAM wParam, platform::ui::LPARAM lParam) override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    void OnVScroll(UINT nSBCode, UINT nPos, platform::ui::CWnd* pScrollBar) override;

private:
    void Reset();
    void HideEditors(bool button);
    void OnComboChange();
    void OnEditChange();
    void OnCheckClicked();
    void OnButtonClicked();
    int ClampDivider(int x) const;
    CRect ToChild(const CRect& r) const;

    int m_divider = 0;
    int m_curSel = 1;
    bool m_tracking = false;
    int m_trackTop = 0, m_trackBottom = 0;
    int m_lastX = 0;
    int m_fontPixels = 11; // 8 points on the screen
    platform::gdi::CImageList m_checkImages;
    std::unique_ptr<platform::ui::CComboBox> m_combo;
    std::unique_ptr<platform::ui::CEdit> m_edit;
    std::unique_ptr<platform::ui::CButton> m_button;
    std::unique_ptr<platform::ui::CButton> m_check;
};

// The designer's images, drawn here: bitmap 140 (closed folder, open folder, window,
// picture), bitmap 141 (blank, empty check box, ticked check box), icon 139 (a tick), all
// 16 x 16 with red as the transparent colour.
void MakeSelectionImages(platform::gdi::CImageList& list);
void MakeCheckImages(platform::gdi::CImageList& list);
void AddTickImage(platform::gdi::CImageList& list);

} // namespace VEXA::LAYOUTSMITH
