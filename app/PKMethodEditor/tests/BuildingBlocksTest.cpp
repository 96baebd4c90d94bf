/*
 * Tests the building-block folder lookup, the block-file reader, the dialog that picks a block and
 * the mass-list page that loads one. Block writes real files into the test's data folder, and the
 * dialogs are driven through window messages and clicks. The page tests put a method with a known
 * block into a sheet, answer the dialog from a test subclass, and compare what the page holds with
 * what OK stores in the method.
 */
#include "app/PKMethodEditor/BuildingBlocks.h"
#include "app/PKMethodEditor/EditMassListParams.h"

#include "EditorTestSupport.h"
#include "foundation/KivWinGeneric/Registry.h"
#include "platform/framework/File.h"

#include <QTest>
#include <QWidget>

namespace {

using namespace editortest;
using namespace VEXA::PKMETHODEDITOR;
using VEXA::KIV::WINGENERIC::CRegistryHelper;
using VEXA::PKMETHODPARAMS::CBuildingBlockParams;
using Strings = std::vector<std::string>;

class BuildingBlocksTest : public EditorTest {
protected:
    std::string AppData() const { return dir / "data/korvane-lumetrik"; }
    // A block file in the building-block folder (the application-data folder while the
    // registry has no value).
    void Block(const std::string& name, const std::string& bytes) {
        // The folder is created first so the file has somewhere to go. A failed ASSERT leaves only
        // this helper, and the calling test runs on.
        platform::fs::CreateDirectories(AppData());
        ASSERT_TRUE(platform::fs::WriteFile(AppData() + "/" + name, bytes));
    }
    static Strings Lines(ui::CListBox& list) {
        Strings lines;
        for (int i = 0; i < list.GetCount(); ++i) {
            std::string line;
            list.GetText(i, line);
            lines.push_back(line);
        }
        return lines;
    }
};

TEST_F(BuildingBlocksTest, FolderComesFromTheMachineLocations) {
    EXPECT_EQ(SUBKEY_HKLMLOCATIONS, "SOFTWARE\\Korvane Lumetrik\\Locations");
    // Checked before the first GetBuildingBlocksPath, because that call itself creates the value.
    EXPECT_FALSE(CRegistryHelper::HasValue(CRegistryHelper::eLocalMachine, SUBKEY_HKLMLOCATIONS,
                                           "BuildingBlocks"));
    // The empty default counts as a relative path: it is appended after the backslash, so the
    // folder ends in one.
    EXPECT_EQ(CMethodEditorRegistryIO::GetBuildingBlocksPath(), AppData() + "\\");
    EXPECT_TRUE(CRegistryHelper::HasValue(CRegistryHelper::eLocalMachine, SUBKEY_HKLMLOCATIONS,
                                          "BuildingBlocks"))
        << "the empty default is written back";

    // A path with a drive is taken as it stands, while a relative one is put below the
    // application-data folder.
    const std::pair<const char*, std::string> cases[] = {
        {"D:\\Blocks", "D:\\Blocks"}, {"Blocks\\Peptides", AppData() + "\\Blocks\\Peptides"}};
    for (const auto& [value, expected] : cases) {
        CRegistryHelper::SetStringValue(CRegistryHelper::eLocalMachine, SUBKEY_HKLMLOCATIONS,
                                        "BuildingBlocks", value);
        EXPECT_EQ(CMethodEditorRegistryIO::GetBuildingBlocksPath(), expected) << value;
    }
}

TEST_F(BuildingBlocksTest, ReaderSplitsAtLineFeedsAndEndsAtANul) {
    struct Case {
        std::string bytes;
        Strings lines;
    };
    // The NUL case passes its length of 8, since the string constructor would otherwise stop at
    // the NUL itself. B has no line feed after it but still counts as a line.
    const Case cases[] = {
        {"C6H12O6\nH2O\n", {"C6H12O6", "H2O"}},
        {"C6H12O6\r\nH2O\r\n", {"C6H12O6\r", "H2O\r"}}, // CR kept
        {"\n\nA\n\n\nB", {"A", "B"}},                   // blank lines skipped, last line kept
        {std::string("A\nB\0C\nD\n", 8), {"A", "B"}},   // the text ends at the NUL
        {"", {}},
    };
    for (const Case& c : cases) {
        Block("Sugars.bld", c.bytes);
        CBuildingBlockParams block;
        // The old entry shows that reading replaces the list: even the empty file must leave
        // nothing behind.
        block.m_vBuildingBlocks = {"old"};
        block.ReadFromYombaASCII(AppData() + "\\Sugars.bld");
        EXPECT_EQ(block.m_sName, "Sugars");
        EXPECT_EQ(block.m_vBuildingBlocks, c.lines) << c.bytes;
    }
    CBuildingBlockParams missing;
    missing.m_vBuildingBlocks = {"old"};
    try {
        missing.ReadFromYombaASCII(AppData() + "\\Missing.bld");
        ADD_FAILURE() << "a missing file raises the file exception";
    } catch (platform::framework::CFileException* e) {
        EXPECT_EQ(e->m_cause, platform::framework::CFileException::fileNotFound);
        // The exception is caught by pointer, so the catcher has to release it.
        e->Delete();
    }
    // The name is set and the old lines are dropped even though the read fails, so a caller that
    // wants to keep its block must not read straight into it.
    EXPECT_EQ(missing.m_sName, "Missing");
    EXPECT_TRUE(missing.m_vBuildingBlocks.empty());
}

TEST_F(BuildingBlocksTest, DialogListsTitlesSortedAndPreselectsByPrefix) {
    for (const char* name : {"Sugar.bld", "peptideLong.bld", "Peptide.bld", "notes.txt"})
        Block(name, "X\n");
    // A directory whose name fits the pattern must not be listed as a block.
    platform::fs::CreateDirectories(AppData() + "/Folder.bld");
    struct Case {
        const char* preselect;
        int selected; // -1: none
        intptr_t result;
    };
    // The prefix ignores case and the first match wins: "pep" fits both peptide entries and takes
    // index 0, while "PEPTIDEL" fits only index 1.
    const Case cases[] = {{"pep", 0, ui::IDOK},
                          {"PEPTIDEL", 1, ui::IDOK},
                          {"Sugar", 2, ui::IDOK},
                          {"Zinc", -1, ui::IDCANCEL}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preselect);
        CBuildingBlockDialog dialog;
        dialog.m_sBuildingBlockName = c.preselect;
        ASSERT_TRUE(dialog.Create(CBuildingBlockDialog::IDD));
        // The order ignores case too; by character codes, "Sugar" would come before "peptideLong".
        EXPECT_EQ(Lines(dialog.m_lbBuildingBlocks), (Strings{"Peptide", "peptideLong", "Sugar"}));
        EXPECT_EQ(dialog.m_lbBuildingBlocks.GetCurSel(), c.selected);
        EXPECT_EQ(dialog.m_buEdit.IsWindowEnabled() != 0, c.selected >= 0)
            << "Edit only with a selection";
        dialog.DestroyWindow();

        struct AutoOk : CBuildingBlockDialog {
            ui::BOOL OnInitDialog() override {
                CBuildingBlockDialog::OnInitDialog();
                // Posted, not sent, so OK is handled by the modal loop after initialisation has
                // finished and the preselection is in place.
                PostMessage(ui::WM_COMMAND, ui::IDOK, 0);
                return ui::TRUE;
            }
        } modal;
        modal.m_sBuildingBlockName = c.preselect;
        EXPECT_EQ(modal.DoModal(), c.result) << "OK without a selection is Cancel";
    }
}

TEST_F(BuildingBlocksTest, SelectionDrivesTheNameAndTheEditButton) {
    for (const char* name : {"Peptide.bld", "Sugar.bld"})
        Block(name, "X\n");
    CBuildingBlockDialog dialog;
    dialog.m_sBuildingBlockName = "Zinc";
    ASSERT_TRUE(dialog.Create(CBuildingBlockDialog::IDD));
    EXPECT_FALSE(dialog.m_buEdit.IsWindowEnabled());
    // SetCurSel sends no notification to the parent, so the test sends LBN_SELCHANGE itself, with
    // the control id in the low word and the code in the high word.
    dialog.m_lbBuildingBlocks.SetCurSel(1);
    dialog.SendMessage(ui::WM_COMMAND,
                       static_cast<ui::WPARAM>(CBuildingBlockDialog::IDC_BUILDINGBLOCKS_LIST |
                                               (ui::LBN_SELCHANGE << 16)),
                       0);
    EXPECT_EQ(dialog.m_sBuildingBlockName, "Sugar");
    EXPECT_TRUE(dialog.m_buEdit.IsWindowEnabled());
    // The literal stands for two backslashes: the folder ends in one and the join adds another.
    EXPECT_EQ(dialog.GetBuildingBlockFullName(), AppData() + "\\\\Sugar.bld");
    dialog.DestroyWindow();
}

TEST_F(BuildingBlocksTest, EditOpensTheSelectedFileAndListsNewBlocks) {
    Block("Peptide.bld", "X\n");
    struct Recording : CBuildingBlockDialog {
        std::vector<std::string> calls;
        std::string folder;
        // Stands in for the real editor: it records the arguments and leaves a second block file
        // behind, as saving under a new name would.
        void RunEditor(const std::string& title, const std::string& path,
                       const std::string& filter) override {
            calls = {title, path, filter};
            platform::fs::WriteFile(folder + "/Saved as.bld", "Y\n"); // saved under another name
        }
    } dialog;
    dialog.folder = AppData();
    dialog.m_sBuildingBlockName = "Peptide";
    ASSERT_TRUE(dialog.Create(CBuildingBlockDialog::IDD));
    Click(dialog, CBuildingBlockDialog::IDC_BU_BUILDINGBLOCKS_EDIT);
    EXPECT_EQ(dialog.calls, (Strings{"Edit Building Block", AppData() + "\\\\Peptide.bld",
                                     "Building Block Files (*.bld)|*.bld|All Files (*.*)|*.*||"}));
    // The new file shows up only because the dialog reads the folder again once the editor
    // returns.
    EXPECT_EQ(Lines(dialog.m_lbBuildingBlocks), (Strings{"Peptide", "Saved as"}));
    EXPECT_EQ(dialog.m_lbBuildingBlocks.GetCurSel(), 0) << "the block stays selected";
    dialog.DestroyWindow();
}

// The page's ">" button with the dialog answered by the test.
class CPickingPage : public CQVMethodEditMassListParams {
public:
    CPickingPage() : CQVMethodEditMassListParams(eFindMode) {}
    std::string m_sPick;

protected:
    // Opens no window. It notes the name the page preselected, then writes the test's pick where
    // the dialog keeps its selection and answers OK.
    intptr_t RunBuildingBlockDialog(CBuildingBlockDialog& dialog) override {
        m_sPreselected = dialog.m_sBuildingBlockName;
        dialog.m_sBuildingBlockName = m_sPick;
        return ui::IDOK;
    }

public:
    std::string m_sPreselected;
};

class BuildingBlockPageTest : public BuildingBlocksTest {
protected:
    // The order matters: the method gets its algorithm and block first, the page then loads them,
    // and only then does the sheet open. The function given to Open writes the page back into the
    // method's parameters when OK is pressed.
    void OpenWithBlock(const std::string& name, const Strings& lines) {
        method = ReadMethod(VEXA::PEAKORA::eMethodTypeMS, [&](IPKTOFMethodParams& p) {
            p.GetMassListFindParams().m_iPeakFinderAlgorithm =
                VEXA::PKMETHODPARAMS::ePeakFinderQuil;
            p.GetMassListFindParams().m_Quil.m_BuildingBlocks.m_sName = name;
            p.GetMassListFindParams().m_Quil.m_BuildingBlocks.m_vBuildingBlocks = lines;
        });
        page.SetParams(method->GetParams()->GetMassListFindParams(), true);
        Open(page, method, [this](IPKTOFMethodParams& p) {
            bool use = true;
            page.SaveData(p.GetMassListFindParams(), use);
        });
    }
    // Reads the method, not the page, so a picked block appears here only after OK has stored it.
    const CBuildingBlockParams& Stored() {
        return method->GetParams()->GetMassListFindParams().m_Quil.m_BuildingBlocks;
    }
    CPickingPage page;
    CPELTPtr<IMethod> method;
};

TEST_F(BuildingBlockPageTest, PickingAnotherBlockReadsItAndMarksThePage) {
    Block("Peptide.bld", "C2H3NO\nC3H5NO\n");
    OpenWithBlock("Sugar", {"C6H10O5"});
    EXPECT_EQ(page.GetDlgItemText(CQVMethodEditMassListParams::IDC_P2), "Sugar");
    page.m_sPick = "Peptide";
    Click(page, CQVMethodEditMassListParams::IDC_BUILDINGBLOCK_LOAD);
    EXPECT_EQ(page.m_sPreselected, "Sugar");
    EXPECT_EQ(page.GetDlgItemText(CQVMethodEditMassListParams::IDC_P2), "Peptide");
    EXPECT_TRUE(page.IsModified());
    PressOk();
    // Fatal, because a sheet still open means that OK was refused and the method still holds the
    // old block.
    ASSERT_FALSE(SheetOpen());
    EXPECT_EQ(Stored().m_sName, "Peptide");
    EXPECT_EQ(Stored().m_vBuildingBlocks, (Strings{"C2H3NO", "C3H5NO"}));
}

// Names are compared without case, so "peptide" and "Peptide" are the same block. The page takes
// the file's second line, yet stays unmodified.
TEST_F(BuildingBlockPageTest, PickingTheSameBlockRereadsItWithoutMarkingThePage) {
    Block("Peptide.bld", "C2H3NO\nC5H7NO3\n");
    OpenWithBlock("peptide", {"C2H3NO"});
    page.m_sPick = "Peptide";
    Click(page, CQVMethodEditMassListParams::IDC_BUILDINGBLOCK_LOAD);
    EXPECT_FALSE(page.IsModified());
    EXPECT_EQ(page.m_BuildingBlock.m_vBuildingBlocks, (Strings{"C2H3NO", "C5H7NO3"}));
}

TEST_F(BuildingBlockPageTest, UnreadableBlockIsReportedAndThePageKeepsItsBlock) {
    OpenWithBlock("Sugar", {"C6H10O5"});
    page.m_sPick = "Missing";
    // The failure report goes to the error stream, so capturing starts before the click that
    // causes it.
    testing::internal::CaptureStderr();
    Click(page, CQVMethodEditMassListParams::IDC_BUILDINGBLOCK_LOAD);
    const std::string reported = testing::internal::GetCapturedStderr();
    EXPECT_NE(reported.find("OnPeakFinderBuildingblockLoad"), std::string::npos) << reported;
    // The reader renames and empties its target before it throws, so an unchanged block shows that
    // the page does not keep the result of a failed read.
    EXPECT_EQ(page.m_BuildingBlock.m_sName, "Sugar");
    EXPECT_EQ(page.m_BuildingBlock.m_vBuildingBlocks, (Strings{"C6H10O5"}));
    EXPECT_EQ(page.GetDlgItemText(CQVMethodEditMassListParams::IDC_P2), "Sugar");
    EXPECT_FALSE(page.IsModified());
}

TEST_F(BuildingBlockPageTest, TheNameEditPassesTheFocusOn) {
    OpenWithBlock("Sugar", {"C6H10O5"});
    // Focus events reach an active window only.
    QWidget* window = sheet.GetQWidget();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    page.GetDlgItem(CQVMethodEditMassListParams::IDC_P2)->SetFocus();
    ui::CWnd* focus = ui::CWnd::GetFocus();
    // Fatal, since the next line dereferences the pointer. The focus is expected on the load
    // button, although it was set on the name edit.
    ASSERT_TRUE(focus);
    EXPECT_EQ(focus->GetDlgCtrlID(), CQVMethodEditMassListParams::IDC_BUILDINGBLOCK_LOAD);
}

} // namespace
