#pragma once
// The program's print dialog: the print dialog of the window layer (printer, range,
// copies) with a "Report layout" group: one of the layout files of the layouts folder,
// its page orientation (landscape preselected for a name containing "landscape" in any
// case), and a button that opens the layout in the layout designer. In preview mode it
// reads "Print Preview" with the button "Pre&view". OK remembers the layout name.

#include "platform/ui/PrintDialog.h"

#include <string>
#include <vector>

namespace VEXA::PEAKORA {

using platform::ui::BOOL;
using platform::ui::DWORD;
using platform::ui::FALSE;
using platform::ui::TRUE;

class CDlgPrint : public platform::ui::CPrintDialog {
public:
    enum {
        IDD = 100,
        IDC_LAYOUT = 2056,
        IDC_DESIGNER = 2057,
        IDC_PORTRAIT = 2182,
        IDC_LANDSCAPE = 2183
    };

    CDlgPrint(bool preview, BOOL printSetupOnly, DWORD flags, platform::ui::CWnd* parent = nullptr);

    // layouts folder + "\" + layout name + ".layout"
    std::string GetLayoutFullName() const;
    // Landscape when the name in upper case contains "LANDSCAPE".
    static bool IsLandscapeName(const std::string& name);
    // Starts the registered designer on the layout, its path one argument of its own;
    // false when it could not be started.
    static bool StartDesigner(const std::string& layoutPath);

    int m_bPreview;
    std::string m_strLayoutName;
    int m_nLandscape = 0;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(platform::ui::CDataExchange* pDX) override;
    BOOL OnCommand(platform::ui::WPARAM wParam, platform::ui::LPARAM lParam) override;
    void OnOK() override;

private:
    void OnSelchangeLayout();
    void OnLayoutsmith();
};

} // namespace VEXA::PEAKORA
