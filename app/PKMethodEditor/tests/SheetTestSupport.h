#pragma once
// Shared by the tests of the method sheets: the test program plays the host. It has an
// application object with a main window, hands QVMethodEditShowSheet an error manager
// that records what it is told, and acts on the modal sheet from a timer of its main
// window, as a person would, once the sheet is on screen.

#include "app/PKMethodEditor/MethodEditorEntry.h"
#include "app/PKMethodEditor/MethodSheet.h"
#include "platform/ui/Application.h"

#include "EditorTestSupport.h"

#include <functional>
#include <string>
#include <vector>

namespace editortest {

using VEXA::PKMETHODEDITOR::CQVMethodEditSheet;
using VEXA::PKMETHODEDITOR::MethodParamsPtr;

// An error manager that records the pop-ups and log lines it is asked for.
class CRecordingFaultkeeper final : public Faultkeeper::IFaultkeeper {
public:
    struct Call {
        std::string kind; // "popup" or "log"
        int32_t code;
        std::vector<std::string> inserts;
    };
    std::vector<Call> calls;

    // The codes popped up, in order.
    std::vector<int32_t> PoppedUp() const {
        std::vector<int32_t> codes;
        for (const Call& c : calls)
            if (c.kind == "popup")
                codes.push_back(c.code);
        return codes;
    }
    // The function names logged before the reports.
    std::vector<std::string> Contexts() const {
        std::vector<std::string> names;
        for (const Call& c : calls)
            if (c.kind == "log" && c.code == static_cast<int32_t>(0xC8200043))
                names.push_back(c.inserts[0]);
        return names;
    }

    std::string GetMessageText(int32_t) override { return "text"; }
    int32_t RegisterClient(int32_t, int32_t, const std::string&) override {
        return Faultkeeper::kRegistered;
    }
    std::string WriteKELMLogFile(int32_t, int32_t) override { return "text"; }
    std::string WriteEventLog(int32_t, int32_t) override { return "text"; }
    std::string PopUpASync(int32_t, int32_t, bool) override { return "text"; }
    int16_t PopUpSync(int32_t, int32_t, int16_t, bool) override { return 1; }
    std::string GetMessageTextP(int32_t, const std::string&, const std::string&, const std::string&,
                                const std::string&, const std::string&) override {
        return "text";
    }
    int16_t PopUpSyncP(int32_t code, int32_t, int16_t, bool, const std::string& i1,
                       const std::string& i2, const std::string& i3, const std::string& i4,
                       const std::string& i5) override {
        calls.push_back({"popup", code, {i1, i2, i3, i4, i5}});
        return 1;
    }
    std::string WriteKELMLogFileP(int32_t code, int32_t, const std::string& i1,
                                  const std::string& i2, const std::string& i3,
                                  const std::string& i4, const std::string& i5) override {
        calls.push_back({"log", code, {i1, i2, i3, i4, i5}});
        return "text";
    }
    std::string WriteEventLogP(int32_t, int32_t, const std::string&, const std::string&,
                               const std::string&, const std::string&,
                               const std::string&) override {
        return "text";
    }
    std::string PopUpASyncP(int32_t, int32_t, bool, const std::string&, const std::string&,
                            const std::string&, const std::string&, const std::string&) override {
        return "text";
    }
    void QuitWatchDog(int32_t) override {}
    void DeRegisterClient() override {}
};

// The host's main window: its timer finds the modal sheet it owns and runs the script on
// it. A sheet the script leaves open is cancelled, so a failing test cannot hang.
class CHostWindow : public ui::CWnd {
public:
    std::function<void(CQVMethodEditSheet&)> m_Script;
    int m_iSheetsSeen = 0;
    bool m_bLeftOpen = false;

    void OnTimer(uintptr_t nIDEvent) override {
        auto* sheet = dynamic_cast<CQVMethodEditSheet*>(GetLastActivePopup());
        if (!sheet || !sheet->IsWindowVisible())
            return;
        KillTimer(nIDEvent);
        if (nIDEvent == kWatch) {
            // Still running its loop after the script: the script did not close it.
            m_bLeftOpen = true;
            sheet->SendMessage(ui::WM_COMMAND, ui::MAKEWPARAM(ui::IDCANCEL, ui::BN_CLICKED), 0);
            return;
        }
        ++m_iSheetsSeen;
        if (m_Script)
            m_Script(*sheet);
        SetTimer(kWatch, 500);
    }
    void Stop() {
        KillTimer(kStart);
        KillTimer(kWatch);
    }
    static constexpr uintptr_t kStart = 1, kWatch = 2;
};

class SheetTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        ASSERT_TRUE(host.CreateEx(0, nullptr, "Peakora", ui::WS_OVERLAPPEDWINDOW,
                                  ui::CRect{0, 0, 640, 480}, nullptr, 0));
        host.ShowWindow(ui::SW_SHOW);
        app.m_pMainWnd = &host;
    }
    void TearDown() override {
        app.m_pMainWnd = nullptr;
        host.DestroyWindow();
        EditorTest::TearDown();
    }

    // Calls the export as the main program does and runs the script on the sheet.
    void Show(const MethodParamsPtr& params, int startPage,
              const std::function<void(CQVMethodEditSheet&)>& script,
              const std::string& methodName = "Peptides*", const std::string& analysis = "Run1") {
        host.m_Script = script;
        host.SetTimer(CHostWindow::kStart, 10);
        Faultkeeper::IFaultkeeperPtr connection = faultkeeper;
        QVMethodEditShowSheet(params, analysis, methodName, startPage, nullptr, connection);
        host.Stop();
    }

    // The captions of the sheet's tabs, in order.
    static std::vector<std::string> Tabs(CQVMethodEditSheet& sheet) {
        std::vector<std::string> captions;
        ui::CTabCtrl* tab = sheet.GetTabControl();
        for (int i = 0; tab && i < tab->GetItemCount(); ++i)
            captions.push_back(tab->GetItemText(i));
        return captions;
    }
    // As a click on a tab: the page being left must agree.
    static void SelectTab(CQVMethodEditSheet& sheet, int index) {
        ui::CTabCtrl* tab = sheet.GetTabControl();
        ASSERT_TRUE(tab);
        ui::NMHDR h{};
        h.hwndFrom = tab->m_hWnd;
        h.idFrom = ui::AFX_IDC_TAB_CONTROL;
        h.code = ui::TCN_SELCHANGING;
        ui::LRESULT refused =
            sheet.SendMessage(ui::WM_NOTIFY, h.idFrom, reinterpret_cast<ui::LPARAM>(&h));
        if (refused)
            return;
        tab->SetCurSel(index);
        h.code = ui::TCN_SELCHANGE;
        sheet.SendMessage(ui::WM_NOTIFY, h.idFrom, reinterpret_cast<ui::LPARAM>(&h));
    }
    static void Press(CQVMethodEditSheet& sheet, int id) {
        auto* button = ui::GetDlgItemAs<ui::CButton>(&sheet, id);
        ASSERT_TRUE(button);
        button->Click();
    }

    ui::CWinApp app{"Peakora"};
    CHostWindow host;
    std::shared_ptr<CRecordingFaultkeeper> faultkeeper = std::make_shared<CRecordingFaultkeeper>();
};

} // namespace editortest
