#pragma once
// Small window helpers of the main program: a font description, a saved window
// placement, a command-line parser that keeps every switch, a decimal spin button, a
// path label that shortens itself, common dialog and sheet bases, a numeric range, two
// string operations, a few free functions and the keys of the file-information values.

#include "app/support/PathHelpers.h"
#include "platform/framework/Object.h"
#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"

#include <map>
#include <string>
#include <string_view>

namespace PKSupport {
std::string_view AppSupportUiResources();
void LoadAppSupportUiResources();
} // namespace PKSupport

using platform::ui::BOOL;
using platform::ui::COLORREF;
using platform::ui::DWORD;
using platform::ui::FALSE;
using platform::ui::TRUE;
using platform::ui::UINT;

class CFontInfo {
public:
    CFontInfo() = default;
    CFontInfo(const CFontInfo&) = default;
    CFontInfo& operator=(const CFontInfo& other);
    virtual ~CFontInfo() = default;

    // The font as the program makes it: a point font (height in tenths of a point, face
    // or "Arial"), escapement and orientation the angle, normal weight, TrueType
    // preferred (output precision 4), rotated-text clipping (clip precision 16).
    platform::ui::LOGFONT Create() const;
    // The same font made for a device context: the height in tenths of a point becomes
    // logical units of the context's attribute device (a printer's font is its size on
    // paper). False when the font cannot be made.
    BOOL Create(platform::gdi::CDC* dc, platform::gdi::CFont* font) const;
    // (0, 0) without a drawing target; the extent of the text in the font otherwise.
    platform::ui::CSize GetTextExtent(const std::string& text, bool haveTarget = true) const;

    COLORREF m_Color = 0;
    DWORD m_Style = 1024;
    int m_Size = 80;
    int m_Angle = 0;
    std::string m_FaceName;
};

class CWindowPlacement : public platform::ui::WINDOWPLACEMENT {
public:
    CWindowPlacement() = default;
    void Save(const char* section, platform::ui::CWnd* wnd);
    // False, and the window unchanged, when the saved rectangle misses the screen.
    BOOL Restore(const char* section, platform::ui::CWnd* wnd);
    void GetProfileWP(const char* section);
    void WriteProfileWP(const char* section) const;
};

class CCommandLineInfoEx : public platform::ui::CCommandLineInfo {
public:
    void ParseParam(const char* pszParam, BOOL bFlag, BOOL bLast) override;
    BOOL GetOption(const char* name, std::string& value) const;
    BOOL GetOption(const char* name) const {
        std::string v;
        return GetOption(name, v);
    }

private:
    std::map<std::string, std::string> m_Options;
    std::string m_LastSwitch;
};

class CPKSpinButtonCtrl : public platform::ui::CSpinButtonCtrl {
public:
    BOOL Init(double min, double max, double step, const char* format, BOOL useMin = TRUE,
              BOOL useMax = TRUE);

protected:
    BOOL OnChildNotify(UINT message, platform::ui::WPARAM wParam, platform::ui::LPARAM lParam,
                       platform::ui::LRESULT* pResult) override;

private:
    double m_Min = 0.0;
    BOOL m_UseMin = TRUE;
    double m_Max = 10.0;
    BOOL m_UseMax = TRUE;
    double m_Step = 0.1;
    std::string m_Format = "%.1lf";
};

class CStaticFilespec : public platform::ui::CWnd {
public:
    explicit CStaticFilespec(DWORD formatFlags = 0, BOOL pathEllipsis = FALSE)
        : m_bPathEllipsis(pathEllipsis), m_dwFormat(formatFlags) {}
    // The text as it is painted in the client width.
    std::string ShownText() const;
    void SetWindowText(const char* text) override;

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd() override;

private:
    BOOL m_bPathEllipsis;
    DWORD m_dwFormat;
};

class CGeneralDialog : public platform::ui::CDialog {
public:
    explicit CGeneralDialog(UINT nIDTemplate, platform::ui::CWnd* parent = nullptr)
        : CDialog(nIDTemplate, parent) {}
    BOOL OnInitDialog() override;
};

class CGeneralPropertySheet : public platform::ui::CPropertySheet {
public:
    explicit CGeneralPropertySheet(UINT nIDCaption, platform::ui::CWnd* parent = nullptr,
                                   UINT iSelectPage = 0)
        : CPropertySheet(nIDCaption, parent, iSelectPage) {}
    explicit CGeneralPropertySheet(const char* caption, platform::ui::CWnd* parent = nullptr,
                                   UINT iSelectPage = 0)
        : CPropertySheet(caption, parent, iSelectPage) {}
    BOOL OnInitDialog() override;
};

class CDisplayOptionsSheet : public CGeneralPropertySheet {
public:
    using CGeneralPropertySheet::CGeneralPropertySheet;
};

// The object of the views' update hint 8 (zoom the x range); receivers tell it apart by
// its run-time class.
class CRange : public platform::framework::CObject {
    DECLARE_DYNAMIC(CRange)

public:
    CRange(double low = 0.0, double high = 0.0) : m_Low(low), m_High(high) {}
    double m_Low;
    double m_High;
};

// The main program's own string operations.
class CStringHelper {
public:
    static void ExtractFileOrDirName(std::string& name, std::string& folder,
                                     const std::string& path);
    static std::string ConvertLFToCRLF(const std::string& text);
};

BOOL ActivateApplication(platform::ui::CWnd* wnd);
// IsSubPathName: app/support/PathHelpers.h.
BOOL Check3DPointer();

class CFileInfoConstants {
public:
    static const char* const s_sName;
    static const char* const s_sComment1;
    static const char* const s_sComment2;
    static const char* const s_sComment3;
    static const char* const s_sPathName;
    static const char* const s_sInstrumentName;
    static const char* const s_sMethodName;
    static const char* const s_sUserName;
    static const char* const s_sSampleName;
    static const char* const s_sTitle;
    static const char* const s_sDate;
    static const char* const s_sCountOfSpectra;
};
