#pragma once
// Shared by the method editor's tests: a private registry and data folder, a method
// read from a method file with CReadMethod, and a sheet that stores its pages on OK as
// the method sheet does (a refused value keeps it open).

#include "analysis/QVMethodParams/ProcessingMethod/MethodFile.h"
#include "analysis/QVMethodParams/ProcessingMethod/ProcessingMethod.h"
#include "app/PKMethodEditor/EditorResources.h"
#include "app/support/PKException.h"
#include "platform/fs/FileSystem.h"
#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/MessageBox.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace editortest {

namespace ui = platform::ui;
using VEXA::PEAKORA::CPELTPtr;
using VEXA::PEAKORA::IMethod;
using VEXA::PEAKORA::IPKTOFMethodParams;

class CTestSheet : public ui::CPropertySheet {
public:
    CTestSheet() : CPropertySheet("Method Parameters") {}
    // Stores the pages; a 0xC8200082 from it keeps the sheet open.
    std::function<void()> m_Save;
    int m_iKeptOpen = 0;

    ui::BOOL OnCommand(ui::WPARAM wParam, ui::LPARAM lParam) override {
        if ((wParam & 0xFFFF) == ui::IDOK && m_Save) {
            try {
                m_Save();
            } catch (const VEXA::PEAKORA::CPKException& e) {
                if (e.GetMessageId() != VEXA::PKMETHODEDITOR::kDataExchangeFailed)
                    throw;
                ++m_iKeptOpen;
                return ui::TRUE;
            }
        }
        return CPropertySheet::OnCommand(wParam, lParam);
    }
};

class EditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::InitUi();
        ui::Headless::Enable(true);
        ui::Headless::Clear();
        platform::fs::CreateDirectories(dir / "a");
        platform::fs::CreateDirectories(dir / "b");
    }
    void TearDown() override {
        if (sheet.m_hWnd)
            sheet.DestroyWindow();
        ui::Headless::Enable(false);
    }

    // A method file of the kind written from the records as the change function leaves
    // them, read back with CReadMethod.
    CPELTPtr<IMethod> ReadMethod(VEXA::PEAKORA::EMethodType type,
                                 const std::function<void(IPKTOFMethodParams&)>& change = {}) {
        const std::string path = dir / "Source.method";
        CPELTPtr<IMethod> made = VEXA::PEAKORA::CPKMethodFactory::Create()->CreateMethod(type);
        if (change)
            change(*made->GetParams());
        made->SetFilePath(path);
        VEXA::PEAKORA::CWriteMethod::ToFileAsXML(made);
        CPELTPtr<IMethod> read;
        EXPECT_TRUE(VEXA::PEAKORA::CReadMethod::FromFile(path, read));
        return read;
    }
    // Bytes of the method written under folder/Edited.method.
    std::string Written(const CPELTPtr<IMethod>& method, const std::string& folder) {
        const std::string path = dir / (folder + "/Edited.method");
        method->SetFilePath(path);
        VEXA::PEAKORA::CWriteMethod::ToFileAsXML(method);
        std::string bytes;
        EXPECT_TRUE(platform::fs::ReadFile(path, bytes));
        return bytes;
    }

    // The sheet over one page, shown; OK stores the page into the method's parameters
    // and marks the method modified when its text changed.
    void Open(ui::CPropertyPage& page, const CPELTPtr<IMethod>& method,
              const std::function<void(IPKTOFMethodParams&)>& save) {
        sheet.AddPage(&page);
        sheet.m_Save = [method, save] {
            const std::string before = method->GetXML();
            save(*method->GetParams());
            if (method->GetXML() != before)
                method->SetMethodParamsModified();
        };
        ASSERT_TRUE(sheet.Create());
        sheet.ShowWindow(ui::SW_SHOW);
    }
    void PressOk() { sheet.SendMessage(ui::WM_COMMAND, ui::IDOK, 0); }
    bool SheetOpen() const { return sheet.m_hWnd != nullptr; }

    // As a person types into an edit, clicks a button or picks a list entry.
    static void Type(ui::CWnd& page, int id, const char* text) {
        page.GetDlgItem(id)->SetWindowText(text);
    }
    static void Click(ui::CWnd& page, int id) {
        auto* button = ui::GetDlgItemAs<ui::CButton>(&page, id);
        ASSERT_TRUE(button);
        button->Click();
    }
    static void Pick(ui::CWnd& page, int id, int index) {
        auto* combo = ui::GetDlgItemAs<ui::CComboBox>(&page, id);
        ASSERT_TRUE(combo);
        combo->SetCurSel(index);
        page.SendMessage(ui::WM_COMMAND, static_cast<ui::WPARAM>(id | (ui::CBN_SELCHANGE << 16)),
                         0);
    }
    static void Spin(ui::CWnd& page, int id, int direction) {
        auto* spin = ui::GetDlgItemAs<ui::CSpinButtonCtrl>(&page, id);
        ASSERT_TRUE(spin);
        spin->Step(direction);
    }
    static bool Shown(ui::CWnd& page, int id) {
        ui::CWnd* c = page.GetDlgItem(id);
        return c && c->IsWindowVisible();
    }

    suite::test::TempDir dir;
    suite::test::ScopedEnv registry{"KORVANE_REGISTRY_DIR", dir.path()};
    suite::test::ScopedEnv data{"XDG_DATA_HOME", dir / "data"};
    CTestSheet sheet;
};

} // namespace editortest
