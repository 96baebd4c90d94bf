/*
 * Fills four combo boxes with the method files of the default-method folder and stores the chosen
 * ones as full file names through CRegistryIO. One table ties each combo box to a file extension
 * and a getter and setter, and both opening and confirming the dialog walk it. Opening preselects
 * the stored method by its title; OK builds the full name again from folder, title and extension.
 * A second dialog exchanges ten numbers with its edit fields.
 */
#include "app/Quantview/dialogs/MethodDialogs.h"

#include "app/Quantview/dialogs/DlgAskForSave.h"
#include "app/support/PKException.h"
#include "app/support/RegistryIO.h"
#include "app/support/exception/ExceptionHandling.h"
#include "platform/fs/FileSystem.h"
#include "platform/ui/Controls.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace ui = platform::ui;

namespace VEXA::PEAKORA {

namespace {

struct Kind {
    int combo;
    const char* extension;
    std::string (*get)();
    void (*set)(const std::string&);
};

// The row order is also the index order of m_strCurrent, so moving a row changes which element
// holds which kind.
const Kind kKinds[4] = {
    {CDlgSelectDefaultMethod::IDC_MS, "PKMSMethod", &CRegistryIO::GetPKDefaultMSMethodFullName,
     &CRegistryIO::SetPKDefaultMSMethodFullName},
    {CDlgSelectDefaultMethod::IDC_ZOLTSEG, "PKZOLTSegMethod",
     &CRegistryIO::GetPKDefaultZOLTSegMethodFullName,
     &CRegistryIO::SetPKDefaultZOLTSegMethodFullName},
    {CDlgSelectDefaultMethod::IDC_ZOLT, "PKZOLTMethod",
     &CRegistryIO::GetPKDefaultZOLTMethodFullName, &CRegistryIO::SetPKDefaultZOLTMethodFullName},
    {CDlgSelectDefaultMethod::IDC_VREK, "PKVREKMethod",
     &CRegistryIO::GetPKDefaultVrekMethodFullName, &CRegistryIO::SetPKDefaultVrekMethodFullName}};

// The sizes are compared first because std::equal reads b for the whole length of a. The unsigned
// char parameters keep bytes above 127 within the range std::tolower accepts.
bool SameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

// The file name without folder and extension.
std::string TitleOf(const std::string& path) {
    std::string name = path.substr(
        path.find_last_of("\\/") == std::string::npos ? 0 : path.find_last_of("\\/") + 1);
    // Only the last dot ends the title: "C:\M\Fast.v2.PKMSMethod" gives "Fast.v2".
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

ui::CComboBox* Combo(ui::CWnd& dialog, int id) {
    return ui::GetDlgItemAs<ui::CComboBox>(&dialog, id);
}

} // namespace

CDlgSelectDefaultMethod::CDlgSelectDefaultMethod(ui::CWnd* parent) : CDialog(IDD, parent) {
    LoadQuantviewResources();
}

ui::BOOL CDlgSelectDefaultMethod::OnInitDialog() {
    CDialog::OnInitDialog();
    GetDefaultMethods();
    return ui::TRUE;
}

void CDlgSelectDefaultMethod::GetDefaultMethods() {
    const std::string folder = CRegistryIO::GetPKDefaultMethodPath();
    for (size_t k = 0; k < 4; ++k) {
        // Read before the combo box is looked up, so m_strCurrent is filled even for a kind
        // without a control.
        m_strCurrent[k] = kKinds[k].get();
        ui::CComboBox* combo = Combo(*this, kKinds[k].combo);
        if (!combo)
            continue;
        combo->ResetContent();
        const std::string pattern = folder + "\\*." + kKinds[k].extension;
        std::vector<platform::fs::DirEntry> files;
        platform::fs::FindFiles(pattern, files);
        for (const platform::fs::DirEntry& file : files)
            if (!file.isDirectory)
                combo->AddString(TitleOf(file.name).c_str());
        if (combo->GetCount() == 0) {
            // The message carries the search pattern. The combo box stays empty, which makes OnOK
            // leave this kind's setting alone.
            EXCEPTION::CallGuarded("CDlgSelectDefaultMethod::GetDefaultMethods", [&] {
                throw CPKException(PKMessageCode(0xC8200014u), 3, pattern, "", "", "", "");
            });
            continue;
        }
        // The list is not empty here, so entry 0 exists. It stays selected when the stored method
        // is not in the folder, and OK then stores that first entry.
        int selected = 0;
        const std::string current = TitleOf(m_strCurrent[k]);
        for (int i = 0; i < combo->GetCount(); ++i)
            if (SameText(combo->GetLBText(i), current)) {
                selected = i;
                break;
            }
        combo->SetCurSel(selected);
    }
}

void CDlgSelectDefaultMethod::OnOK() {
    // The methods listed are those of the default-method folder: the new default is the
    // listed file there, whatever folder the old default named.
    const std::string folder = CRegistryIO::GetPKDefaultMethodPath();
    for (const Kind& kind : kKinds) {
        ui::CComboBox* combo = Combo(*this, kind.combo);
        if (!combo || combo->GetCount() == 0 || combo->GetCurSel() < 0)
            continue;
        // With the folder "D:\Methods" and "Fast" selected in the MS combo box, this stores
        // "D:\Methods\Fast.PKMSMethod". The extension must come from the table because the list
        // shows titles only.
        kind.set(folder + "\\" + combo->GetLBText(combo->GetCurSel()) + "." + kind.extension);
    }
    EndDialog(ui::IDOK);
}

// ---------------------------------------------------------------- test parameters

CDlgTestParameter::CDlgTestParameter(ui::CWnd* parent) : CDialog(IDD, parent) {
    LoadQuantviewResources();
}

void CDlgTestParameter::DoDataExchange(ui::CDataExchange* pDX) {
    // The position in this table decides the element of m_dParameter: control 2060 goes with
    // element 0, control 2084 with element 9.
    static constexpr int kEdits[10] = {2060, 2065, 2070, 2073, 2074, 2076, 2078, 2080, 2082, 2084};
    for (size_t i = 0; i < 10; ++i)
        ui::DDX_Text(pDX, kEdits[i], m_dParameter[i]);
}

} // namespace VEXA::PEAKORA
