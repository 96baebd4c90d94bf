/*
 * Drives two dialogs through their controls without a user: one picks the default methods from a
 * folder, the other edits ten numbers. The fixture fills a temporary methods folder and points
 * registry entries at it, and the tests read the outcome back through CRegistryIO or the dialog's
 * own members. Both dialogs are made with Create instead of a modal loop, so a test can set
 * controls, send a command and check the result in sequence before it destroys the window.
 */
#include "app/Quantview/dialogs/MethodDialogs.h"

#include "app/support/RegistryIO.h"
#include "foundation/KivWinGeneric/Registry.h"
#include "platform/fs/FileSystem.h"
#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace {

using namespace VEXA::PEAKORA;
using VEXA::KIV::WINGENERIC::CRegistryHelper;
namespace ui = platform::ui;

std::string Win(const std::string& path) {
    return platform::fs::ToSystem(path);
}

class MethodDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::InitUi();
        ASSERT_TRUE(platform::fs::CreateDirectories(dir / "methods"));
        // Two MS files, one ZOLT segment file and no plain ZOLT file: this gives the list of 2,
        // the seg default and the empty ZOLT list checked below.
        for (const char* name : {"standard.PKMSMethod", "Fine.PKMSMethod", "seg.PKZOLTSegMethod"})
            ASSERT_TRUE(platform::fs::WriteFile(dir / ("methods/" + std::string(name)), "<x/>"));
        CRegistryHelper::SetStringValue(CRegistryHelper::eLocalMachine, SUBKEY_HKLMPKLOCATIONS,
                                        ENTRY_PKMETHODDEFAULTLOCATION, Win(dir / "methods"));
        CRegistryHelper::SetStringValue(CRegistryHelper::eLocalMachine, SUBKEY_CURRENTSETTINGS,
                                        ENTRY_DEFAULTPKMETHOD_MS, "FINE.PKMSMethod");
        // Names a file that is absent from the folder, so OK has nothing to replace it with.
        CRegistryHelper::SetStringValue(CRegistryHelper::eLocalMachine, SUBKEY_CURRENTSETTINGS,
                                        ENTRY_DEFAULTPKMETHOD_ZOLT, "old.PKZOLTMethod");
    }
    // Must stay declared before registry, whose path is built from it; members are initialised in
    // this order.
    suite::test::TempDir dir;
    suite::test::ScopedEnv registry{"KORVANE_REGISTRY_DIR", dir / "registry"};
};

TEST_F(MethodDialogsTest, DefaultMethodsListTheFolderAndKeepKindsWithoutFiles) {
    // Taken before the dialog exists, as the value that OK must leave alone.
    const std::string oldZolt = CRegistryIO::GetPKDefaultZOLTMethodFullName();
    CDlgSelectDefaultMethod dialog;
    ASSERT_TRUE(dialog.Create(CDlgSelectDefaultMethod::IDD));
    auto* ms = ui::GetDlgItemAs<ui::CComboBox>(&dialog, CDlgSelectDefaultMethod::IDC_MS);
    ASSERT_TRUE(ms);
    EXPECT_EQ(ms->GetCount(), 2);
    EXPECT_EQ(ms->GetLBText(ms->GetCurSel()), "Fine"); // the current default, in any case
    auto* zolt = ui::GetDlgItemAs<ui::CComboBox>(&dialog, CDlgSelectDefaultMethod::IDC_ZOLT);
    EXPECT_EQ(zolt->GetCount(), 0); // reported, left empty

    ms->SetCurSel(ms->FindStringExact(-1, "standard"));
    // Sent, not posted, so OK has been handled when the next line reads the settings.
    dialog.SendMessage(ui::WM_COMMAND, ui::IDOK, 0);
    EXPECT_EQ(CRegistryIO::GetPKDefaultMSMethodFullName(),
              Win(dir / "methods") + "\\standard.PKMSMethod");
    EXPECT_EQ(CRegistryIO::GetPKDefaultZOLTSegMethodFullName(),
              Win(dir / "methods") + "\\seg.PKZOLTSegMethod");
    EXPECT_EQ(CRegistryIO::GetPKDefaultZOLTMethodFullName(),
              oldZolt); // no file: the old setting stays
    dialog.DestroyWindow();
}

TEST_F(MethodDialogsTest, TestParametersTakeTenNumbers) {
    CDlgTestParameter dialog;
    // Field i starts at i / 2: the last, i = 9, shows 4.5, and the untouched field 4 must still
    // give 2.0 after the update.
    for (size_t i = 0; i < 10; ++i)
        dialog.m_dParameter[i] = 0.5 * static_cast<double>(i);
    ASSERT_TRUE(dialog.Create(CDlgTestParameter::IDD));
    EXPECT_EQ(dialog.GetDlgItemText(2084), "4.5");
    // The three-digit exponent has to parse to the same double as -1e-5.
    dialog.SetDlgItemText(2060, "-1e-005");
    dialog.SetDlgItemText(2084, "123456.75");
    ASSERT_TRUE(dialog.UpdateData(ui::TRUE));
    EXPECT_EQ(dialog.m_dParameter[0], -1e-5);
    EXPECT_EQ(dialog.m_dParameter[9], 123456.75);
    EXPECT_EQ(dialog.m_dParameter[4], 2.0);
    dialog.DestroyWindow();
}

} // namespace
