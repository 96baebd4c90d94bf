#pragma once
// Building blocks of the isotope-pattern peak finder: named lists of text lines kept as
// "<title>.bld" files in one machine-wide folder. The folder is the machine hive's
// "Locations" value "BuildingBlocks", resolved under the application-data folder when
// it has no drive part. CBuildingBlockDialog lists the folder's blocks by title (sorted)
// and opens the plain-text editor on the selected one; the reader
// CBuildingBlockParams::ReadFromYombaASCII lives in this library.

#include "app/PKMethodEditor/EditorResources.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"

#include <string>

namespace VEXA::PKMETHODEDITOR {

extern const std::string SUBKEY_HKLMLOCATIONS;         // machine base key + "\Locations"
extern const std::string ENTRY_BUILDINGBLOCKSLOCATION; // "BuildingBlocks"

class CMethodEditorRegistryIO {
public:
    virtual ~CMethodEditorRegistryIO() = default;
    // The folder of the building-block files; a missing value is written back empty, so
    // the files are then looked for in the application-data folder itself. Registry
    // failures raise the foundation library's exception.
    static std::string GetBuildingBlocksPath();
};

class CBuildingBlockDialog : public platform::ui::CDialog {
public:
    enum { IDD = 28020, IDC_BUILDINGBLOCKS_LIST = 28132, IDC_BU_BUILDINGBLOCKS_EDIT = 28133 };
    explicit CBuildingBlockDialog(platform::ui::CWnd* parent = nullptr);

    // folder + "\" + name + ".bld".
    std::string GetBuildingBlockFullName() const;
    void RefreshListBox();

    platform::ui::BOOL OnInitDialog() override;
    void OnOK() override;
    void OnDblclkBuildingblocksList();
    void OnSelchangeBuildingblocksList();
    void OnBuBuildingblocksEdit();

    platform::ui::CButton m_buEdit;
    platform::ui::CListBox m_lbBuildingBlocks;
    // Set before the dialog runs to preselect a block (the first title that begins with
    // it, ignoring case); after OK the chosen title.
    std::string m_sBuildingBlockName;

protected:
    void DoDataExchange(platform::ui::CDataExchange* pDX) override;
    platform::ui::BOOL OnCommand(platform::ui::WPARAM wParam, platform::ui::LPARAM lParam) override;
    // Runs the text editor on a block file; a seam for tests.
    virtual void RunEditor(const std::string& title, const std::string& path,
                           const std::string& filter);
};

} // namespace VEXA::PKMETHODEDITOR

// The extension of building-block files, without its dot.
#define FILEDLG_EXTENSION_YOMBABUILDINGBLOCKS "bld"
