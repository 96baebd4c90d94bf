#pragma once
// The suite's about box and its hyperlink static: the program's name and version from
// its own version record, the legal notice, and the support contacts of the installed
// package from the registry, with e-mail and web address as links.

#include "platform/ui/Dialog.h"

#include <string>
#include <string_view>

namespace VEXA::KIV::GUI {

using platform::ui::BOOL;
using platform::ui::CPoint;
using platform::ui::FALSE;
using platform::ui::TRUE;
using platform::ui::UINT;

// The foundation's resource scripts (dialog 28750 and its strings); loaded by
// LoadKivGuiResources, which the about box calls itself.
std::string_view KivGuiResources();
void LoadKivGuiResources();

// A static text that opens its target when clicked. Only web (http, https) and mail
// (mailto) targets are opened; an address is a mail target and a target without a
// scheme ("www.korvane.example") a web page. Any other target only beeps, because the
// target comes from the registry, which other programs may write.
class CStaticLink : public platform::ui::CWnd {
public:
    CStaticLink() = default;
    // Empty: the control's own text.
    void SetLink(const std::string& target) { m_link = target; }
    const std::string& GetLink() const { return m_link; }
    bool IsVisited() const { return m_visited; }
    platform::ui::COLORREF CurrentColor() const {
        return m_visited ? m_colorVisited : m_colorUnvisited;
    }
    // Subclasses the static and sets its look.
    BOOL SubclassDlgItem(UINT nID, platform::ui::CWnd* parent);
    // What a click does (step list B): the target opened, or a beep.
    void Open();
    // The target actually handed to the shell ("mailto:" put before an address), or
    // empty when the target may not be opened.
    static std::string ResolveTarget(const std::string& target);

protected:
    void OnLButtonDown(UINT nFlags, CPoint point) override;

private:
    void UpdateLook();
    std::string m_link;
    platform::ui::COLORREF m_colorUnvisited = platform::ui::RGB(0, 0, 255);
    platform::ui::COLORREF m_colorVisited = platform::ui::RGB(128, 0, 128);
    bool m_visited = false;
};

class CAboutDlg : public platform::ui::CDialog {
public:
    enum { IDD = 28750 };
    CAboutDlg(UINT iconId, const std::string& displayName, platform::ui::CWnd* parent = nullptr);

    void SetAdditionalText(const std::string& text) { m_additional = text; }
    BOOL OnInitDialog() override;

    // The texts the box shows (after OnInitDialog).
    const std::string& VersionLine() const { return m_versionLine; }
    const std::string& BuildLevel() const { return m_buildLevel; }
    const std::string& Title() const { return m_title; }

    // The version line of step 3 for a name and a dotted file version.
    static std::string FormatVersionLine(const std::string& name, const std::string& fileVersion);

private:
    UINT m_iconId;
    std::string m_displayName;
    std::string m_additional;
    std::string m_packageName, m_phone, m_fax, m_email, m_www;
    std::string m_versionLine, m_buildLevel, m_title, m_copyright;
    CStaticLink m_emailLink, m_wwwLink;
};

} // namespace VEXA::KIV::GUI
