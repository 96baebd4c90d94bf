// The Method menu's commands on the running frame, answered as a person would: a method
// file opened onto two analyses, files that give no method, Save of a read-only method
// going to Save As with its refusal and its overwrite question, the items' states, and
// the method editor on the selected analysis with its changes reaching the analysis.
#include "app/Quantview/commands/MethodCommands.h"

#include "app/Quantview/scripting/DlgMethodScriptWrapper.h"
#include "app/Quantview/scripting/MethodScriptFrame.h"

#include "app/Quantview/tests/CommandTestSupport.h"
#include "app/Quantview/tests/MenuScreenshot.h"

#include "analysis/AnalysisCore/PKAnalysis.h"
#include "analysis/QVMethodParams/ProcessingMethod/MethodFile.h"
#include "app/PKMethodEditor/EditMassListParams.h"
#include "app/PKMethodEditor/MethodSheet.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Internals.h"

#include <QDeadlineTimer>
#include <QTimer>

namespace {

using namespace VEXA::PEAKORA;
using namespace suite::commands;
using VEXA::PELT::CPELTPtr;

constexpr ui::UINT kOpen = 1100, kSave = 1101, kSaveAs = 1102, kRun = 1103, kParameters = 1104,
                   kScript = 1105, kLayout = 1507;

class MethodCommands : public RunningFrame {
protected:
    CPELTPtr<IPKAnalysis> Analysis(const CDataDescriptor& key) {
        return CPELTPtr<IPKAnalysis>(doc->GetAnalysis(key));
    }
    CPELTPtr<IMethod> MethodOf(const CDataDescriptor& key) { return Analysis(key)->GetMethod(); }
    static bool Modified(const CPELTPtr<IMethod>& method) {
        return CPELTPtr<VEXA::PELT::IModified>(method)->IsModified();
    }
    // A method file written from a copy of the key's method with its own script and
    // smoothing width; its native path.
    std::string WriteMethod(const CDataDescriptor& key, const std::string& name,
                            const std::string& script, double smoothingWidth) {
        platform::fs::CreateDirectories(dir / "methods");
        const CPELTPtr<IMethod> method(MethodOf(key)->Clone());
        method->SetScript(script);
        method->GetParams()->GetProcParams().m_dSmoothingWidth = smoothingWidth;
        const std::string path = dir / ("methods/" + name);
        method->SetFilePath(platform::fs::ToSystem(path));
        CWriteMethod::ToFileAsXML(method);
        return path;
    }
    std::string MethodPane() { return frame->GetStatusBar().GetPaneText(CMainFrame::ePaneMethod); }
    // The item of the Method menu as the toolkit shows it.
    bool Enabled(const QString& text) {
        QAction* item = Item(OpenMenu("&Method"), text);
        EXPECT_TRUE(item) << text.toStdString();
        return item && item->isEnabled();
    }
};

TEST_F(MethodCommands, OpenGivesEverySelectedAnalysisTheParametersAndScriptOfTheFile) {
    Open(WriteSample("a"));
    Open(WriteSample("b"));
    const CDataDescriptorArray both = AllAnalyses();
    const std::string script = "Sub Main\r\n\tDebug.Print 1\r\nEnd Sub";
    const std::string file = WriteMethod(both[0], "Peptides.PKMSMethod", script, 0.77);
    const CPELTPtr<IMethod> first = MethodOf(both[0]), second = MethodOf(both[1]);
    Select(both);
    ui::Headless::Clear();
    ui::Headless::PushDialogAnswer(ui::IDOK, file);
    Command(kOpen);

    ASSERT_EQ(1u, ui::Headless::ShownDialogs().size());
    EXPECT_EQ("open", ui::Headless::ShownDialogs()[0].kind);
    EXPECT_EQ("Open Peakora Method", ui::Headless::ShownDialogs()[0].title);
    for (const CDataDescriptor& key : both) {
        const CPELTPtr<IMethod> method = MethodOf(key);
        EXPECT_EQ("Peptides", method->GetName());
        EXPECT_EQ(platform::fs::ToSystem(file), method->GetFilePath());
        EXPECT_EQ(script, method->GetScript());
        EXPECT_DOUBLE_EQ(0.77, method->GetParams()->GetProcParams().m_dSmoothingWidth);
    }
    // Each keeps its own object.
    EXPECT_EQ(first.Get(), MethodOf(both[0]).Get());
    EXPECT_EQ(second.Get(), MethodOf(both[1]).Get());
    EXPECT_NE(MethodOf(both[0])->GetParams().get(), MethodOf(both[1])->GetParams().get());
    EXPECT_EQ("Peptides", MethodPane());
    EXPECT_EQ(platform::fs::ToSystem(file), CRegistryIO::GetLastOpendPeakoraMethodFullName());
    EXPECT_TRUE(reports.PopUps().empty());

    // The next dialog starts in the folder of that file.
    ui::Headless::Clear();
    ui::Headless::PushDialogAnswer(ui::IDCANCEL);
    Command(kOpen);
    ASSERT_EQ(1u, ui::Headless::ShownDialogs().size());
    EXPECT_EQ(dir / "methods/", ui::Headless::ShownDialogs()[0].initial);
}

TEST_F(MethodCommands, AFileThatGivesNoMethodIsReportedAndChangesNoAnalysis) {
    Open(WriteSample("kept"));
    const CDataDescriptorArray one = AllAnalyses();
    Select(one);
    const std::string scriptBefore = MethodOf(one[0])->GetScript();
    platform::fs::CreateDirectories(dir / "methods");
    const struct {
        const char* name;
        const char* content;
        uint32_t code;
    } cases[] = {
        {"garbage.PKMSMethod", "this is no XML", 0xC8200046u},
        // Well-formed, but no method: the reader's own refusal.
        {"other.PKMSMethod", "<?xml version='1.0'?><peaks/>", 0xC82000ADu},
    };
    for (const auto& c : cases) {
        const std::string path = dir / (std::string("methods/") + c.name);
        ASSERT_TRUE(platform::fs::WriteFile(path, c.content));
        reports.Clear();
        ui::Headless::PushDialogAnswer(ui::IDOK, path);
        Command(kOpen);
        const auto popUps = reports.PopUps();
        ASSERT_EQ(1u, popUps.size()) << c.name;
        EXPECT_EQ(c.code, static_cast<uint32_t>(popUps[0].code)) << c.name;
        if (c.code == 0xC8200046u) {
            EXPECT_EQ(path, popUps[0].inserts[0]);
        }
        EXPECT_EQ(scriptBefore, MethodOf(one[0])->GetScript()) << c.name;
        EXPECT_NE("garbage", MethodOf(one[0])->GetName());
    }
}

// Save of a method whose file is read-only asks for a new file: the same read-only file
// again is refused (4014), another existing method asks before it is overwritten (4015,
// No asks for a file again), and the chosen file gets the method.
TEST_F(MethodCommands, SaveOfAReadOnlyMethodGoesToSaveAs) {
    Open(WriteSample("run"));
    const CDataDescriptorArray one = AllAnalyses();
    Select(one);
    const std::string locked = WriteMethod(one[0], "Locked.PKMSMethod", "Sub Main\r\nEnd Sub", 0.1);
    const std::string other = WriteMethod(one[0], "Other.PKMSMethod", "Sub Main\r\nEnd Sub", 0.2);
    ASSERT_TRUE(platform::fs::SetReadOnly(locked, true));
    const CPELTPtr<IMethod> method = MethodOf(one[0]);
    method->SetFilePath(platform::fs::ToSystem(locked));
    method->SetScript("Sub Main\r\n\tDebug.Print \"mine\"\r\nEnd Sub");
    const std::string name = doc->GetAnalysisText(doc->GetAnalysis(one[0]));
    ui::Headless::Clear();
    ui::Headless::PushDialogAnswer(ui::IDOK, locked);
    ui::Headless::PushAnswer(ui::IDOK);
    ui::Headless::PushDialogAnswer(ui::IDOK, other);
    ui::Headless::PushAnswer(ui::IDNO);
    ui::Headless::PushDialogAnswer(ui::IDOK, other);
    ui::Headless::PushAnswer(ui::IDYES);
    Command(kSave);

    const auto dialogs = ui::Headless::ShownDialogs();
    ASSERT_EQ(3u, dialogs.size());
    for (const auto& d : dialogs) {
        EXPECT_EQ("save", d.kind);
        EXPECT_EQ("Save Peakora Method As", d.title);
        EXPECT_NE(std::string::npos, d.initial.find("Locked")) << d.initial; // proposed
    }
    const auto boxes = ui::Headless::Shown();
    ASSERT_EQ(3u, boxes.size());
    EXPECT_EQ("The the original method '" + locked +
                  "' is read only. Please change the file property of the method file or "
                  "choose a new file name.",
              boxes[0].text);
    const std::string question = "The the original method '" + other +
                                 "' will be changed with the modified method settings of this "
                                 "analysis ('" +
                                 name + "').\n\nDo you want to overwrite the original method?";
    EXPECT_EQ(question, boxes[1].text);
    EXPECT_EQ(question, boxes[2].text);
    EXPECT_NE(0u, boxes[1].type & ui::MB_YESNO);

    EXPECT_EQ(platform::fs::ToSystem(other), method->GetFilePath());
    EXPECT_EQ("Other", MethodPane());
    EXPECT_FALSE(Modified(method));
    CPELTPtr<IMethod> written;
    ASSERT_TRUE(CReadMethod::FromFile(platform::fs::ToSystem(other), written));
    EXPECT_EQ(method->GetScript(), written->GetScript());
    std::string lockedText;
    ASSERT_TRUE(platform::fs::ReadFile(locked, lockedText));
    EXPECT_EQ(std::string::npos, lockedText.find("mine"));
    EXPECT_TRUE(reports.PopUps().empty());

    // Now Save writes to that file without a dialog; Save As of it onto itself asks
    // nothing.
    method->SetScript("Sub Main\r\n\tDebug.Print \"again\"\r\nEnd Sub");
    ui::Headless::Clear();
    Command(kSave);
    EXPECT_TRUE(ui::Headless::ShownDialogs().empty());
    ASSERT_TRUE(CReadMethod::FromFile(platform::fs::ToSystem(other), written));
    EXPECT_EQ(method->GetScript(), written->GetScript());
    ui::Headless::PushDialogAnswer(ui::IDOK, other);
    Command(kSaveAs);
    EXPECT_EQ(1u, ui::Headless::ShownDialogs().size());
    EXPECT_TRUE(ui::Headless::Shown().empty());
}

// The method file of an analysis folder is no name to propose; a method without a file
// is saved as a new one.
TEST_F(MethodCommands, SaveAsProposals) {
    Open(WriteSample("inside"));
    const CDataDescriptorArray one = AllAnalyses();
    Select(one);
    const CPELTPtr<IMethod> method = MethodOf(one[0]);
    ASSERT_NE(std::string::npos, method->GetFilePath().find("Analysis.PKmethod"));
    const std::string folder = CRegistryIO::GetPKDefaultMethodPath();
    const std::string native = platform::fs::ToNative(folder).value_or(folder);
    ui::Headless::Clear();
    ui::Headless::PushDialogAnswer(ui::IDCANCEL);
    Command(kSaveAs);
    ui::Headless::PushDialogAnswer(ui::IDCANCEL);
    method->SetFilePath("");
    Command(kSave);
    const auto dialogs = ui::Headless::ShownDialogs();
    ASSERT_EQ(2u, dialogs.size());
    EXPECT_EQ(native, dialogs[0].initial);
    EXPECT_EQ(native, dialogs[1].initial);
    EXPECT_TRUE(reports.PopUps().empty());
}

TEST_F(MethodCommands, ItemStatesFollowTheSelectionAndTheMethodsChanges) {
    Open(WriteSample("one"));
    Open(WriteSample("two"));
    const CDataDescriptorArray both = AllAnalyses();
    CDataDescriptorArray first;
    first.Add(both[0]);
    Select(first);
    EXPECT_TRUE(Enabled("&Open..."));
    EXPECT_FALSE(Enabled("&Save")) << "an unchanged method";
    EXPECT_TRUE(Enabled("Save &As..."));
    EXPECT_TRUE(Enabled("Edit &Parameters..."));
    MethodOf(both[0])->SetScript("Sub Main\r\nEnd Sub\r\n");
    EXPECT_TRUE(Enabled("&Save"));

    Select(both);
    EXPECT_TRUE(Enabled("&Open..."));
    for (const char* item : {"&Save", "Save &As...", "&Run Script", "Edit &Parameters...",
                             "Edit S&cript...", "Select &Default..."})
        EXPECT_EQ(std::string(item) == "Select &Default...", Enabled(item)) << item;

    Select(CDataDescriptorArray());
    EXPECT_FALSE(Enabled("&Open..."));
}

// Acts on the method sheet once it is shown, as a person would; a sheet still open
// after the action is cancelled, so that a failing test cannot hang.
class SheetScript {
public:
    SheetScript(ui::CWnd& owner, std::function<void(VEXA::PKMETHODEDITOR::CQVMethodEditSheet&)> act)
        : act_(std::move(act)) {
        QObject::connect(&poll_, &QTimer::timeout, [this, &owner] {
            auto* sheet =
                dynamic_cast<VEXA::PKMETHODEDITOR::CQVMethodEditSheet*>(owner.GetLastActivePopup());
            if (!sheet || !sheet->IsWindowVisible())
                return;
            if (seen_) {
                leftOpen_ = true;
                sheet->SendMessage(ui::WM_COMMAND, ui::MAKEWPARAM(ui::IDCANCEL, ui::BN_CLICKED), 0);
                return;
            }
            seen_ = true;
            title_ = sheet->GetWindowText();
            act_(*sheet);
        });
        poll_.start(20);
    }
    bool seen_ = false, leftOpen_ = false;
    std::string title_;

private:
    std::function<void(VEXA::PKMETHODEDITOR::CQVMethodEditSheet&)> act_;
    QTimer poll_;
};

void Press(ui::CWnd& sheet, int id) {
    auto* button = ui::GetDlgItemAs<ui::CButton>(&sheet, id);
    ASSERT_TRUE(button);
    button->Click();
}

TEST_F(MethodCommands, EditParametersChangesReachTheAnalysisAndReportsStillArrive) {
    Open(WriteSample("edited"));
    const CDataDescriptorArray one = AllAnalyses();
    Select(one);
    const CPELTPtr<IMethod> method = MethodOf(one[0]);
    method->SetScript("Sub Main\r\nEnd Sub\r\n"); // modified before the editor opens
    const std::string analysisName = doc->GetAnalysisText(doc->GetAnalysis(one[0]));
    using VEXA::PKMETHODEDITOR::CQVMethodEditMassListParams;
    {
        SheetScript script(*frame, [&](VEXA::PKMETHODEDITOR::CQVMethodEditSheet& sheet) {
            EXPECT_EQ(0, sheet.GetTabControl()->GetCurSel());
            sheet.m_MassListFindPage.GetDlgItem(CQVMethodEditMassListParams::IDC_P1)
                ->SetWindowText("0.45");
            Press(sheet, ui::IDOK);
        });
        Command(kParameters);
        EXPECT_TRUE(script.seen_);
        EXPECT_FALSE(script.leftOpen_);
        EXPECT_EQ(method->GetName() + " * [" + analysisName + "] - Method Parameters",
                  script.title_);
    }
    EXPECT_DOUBLE_EQ(0.45, method->GetParams()->GetMassListFindParams().m_Apex.m_dPeakWidth);
    EXPECT_TRUE(method->AreMethodParamsModified()) << "the document heard the change";

    // The layout page first; Cancel keeps the parameters.
    {
        SheetScript script(*frame, [&](VEXA::PKMETHODEDITOR::CQVMethodEditSheet& sheet) {
            EXPECT_EQ(sheet.PagePosition(VEXA::PKMETHODEDITOR::ePageLayout),
                      sheet.GetTabControl()->GetCurSel());
            Press(sheet, ui::IDCANCEL);
        });
        Command(kLayout);
        EXPECT_TRUE(script.seen_);
        EXPECT_FALSE(script.leftOpen_);
    }
    EXPECT_DOUBLE_EQ(0.45, method->GetParams()->GetMassListFindParams().m_Apex.m_dPeakWidth);

    // After the editor the program still reports through its error manager: its own
    // exception handling outlived both sheets, nobody took it up again.
    EXPECT_TRUE(VEXA::PEAKORA::EXCEPTION::IsExceptionHandlingStarted());
    EXPECT_EQ(VEXA::PEAKORA::EXCEPTION::GetFaultkeeper(), reports.program);
    ui::Headless::PushDialogAnswer(ui::IDOK, dir / "missing.PKMSMethod");
    ASSERT_TRUE(platform::fs::WriteFile(dir / "missing.PKMSMethod", "no XML"));
    reports.Clear();
    Command(kOpen);
    EXPECT_EQ(1u, reports.PopUps().size());
}

// The state a command's UpdateGUI gives its item.
class CRecordingCmdUI : public ui::CCmdUI {
public:
    void Enable(ui::BOOL on) override { enabled = on != ui::FALSE; }
    void SetCheck(int check) override { checked = check; }
    bool enabled = false;
    int checked = -1;
};

CRecordingCmdUI StateOf(ui::UINT id) {
    CRecordingCmdUI state;
    state.m_nID = id;
    CCommandFactory::GetCommandFactory()->GetCommand(id)->UpdateGUI(&state);
    return state;
}

// The shown method-script editor, or null.
CMethodScriptFrame* ShownScriptEditor() {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* editor = dynamic_cast<CMethodScriptFrame*>(ui::detail::WindowOfWidget(top));
            editor && top->isVisible())
            return editor;
    return nullptr;
}

// Closes the method-script editor once it is shown, as a person would, noting the Run
// item's state at that moment. An editor never seen within a minute ends the dialog, so
// that a failing test cannot hang.
class CloseEditorWhenShown {
public:
    explicit CloseEditorWhenShown(ui::CWnd& owner) {
        QObject::connect(&poll_, &QTimer::timeout, [this, &owner] {
            if (seen)
                return;
            if (CMethodScriptFrame* editor = ShownScriptEditor()) {
                seen = true;
                runChecked = StateOf(kRun).checked;
                editor->PostMessage(ui::WM_CLOSE);
            } else if (limit_.hasExpired()) {
                if (ui::CWnd* popup = owner.GetLastActivePopup(); popup && popup != &owner)
                    popup->PostMessage(ui::WM_COMMAND, ui::IDCANCEL, 0);
            }
        });
        poll_.start(20);
    }
    bool seen = false;
    int runChecked = -1;

private:
    QTimer poll_;
    QDeadlineTimer limit_{60000};
};

// Run Script runs the script of the selected analysis in the run dialog; a failing script
// shows the editor, and the Run item is checked while the dialog is open. Edit Script
// opens the editor.
TEST_F(MethodCommands, RunAndEditScriptOpenTheRunDialogOnTheSelectedAnalysis) {
    Open(WriteSample("scripted"));
    const CDataDescriptorArray one = AllAnalyses();
    Select(CDataDescriptorArray());
    EXPECT_FALSE(StateOf(kRun).enabled) << "nothing selected";
    EXPECT_FALSE(StateOf(kScript).enabled);
    Select(one);
    EXPECT_TRUE(StateOf(kRun).enabled);
    EXPECT_TRUE(StateOf(kScript).enabled);
    EXPECT_EQ(0, StateOf(kRun).checked);
    const CPELTPtr<IMethod> method = MethodOf(one[0]);
    std::string title;

    method->SetScript("Sub Main\r\n\tTitle = \"By the command\"\r\nEnd Sub\r\n");
    Command(kRun);
    doc->GetAnalysis(one[0])->GetMetaData()->GetTitle(title);
    EXPECT_EQ("By the command", title);
    EXPECT_EQ(0, StateOf(kRun).checked);
    EXPECT_EQ(nullptr, ShownScriptEditor()) << "the editor closed with the run";

    method->SetScript("Sub Main\r\n\tErr.Raise 1000, , \"stopped\"\r\nEnd Sub\r\n");
    {
        CloseEditorWhenShown person(*frame);
        Command(kRun);
        EXPECT_TRUE(person.seen) << "the failing script is shown in the editor";
        EXPECT_EQ(1, person.runChecked) << "checked while the dialog is open";
    }
    EXPECT_EQ(0, StateOf(kRun).checked);

    {
        CloseEditorWhenShown person(*frame);
        Command(kScript);
        EXPECT_TRUE(person.seen);
        EXPECT_EQ(0, person.runChecked);
    }
    EXPECT_TRUE(reports.PopUps().empty());
}

// The Method menu over the frame with a changed method, as a person sees it.
TEST_F(MethodCommands, ScreenshotOfTheMethodMenu) {
    Open(WriteSample("shown"));
    const CDataDescriptorArray one = AllAnalyses();
    Select(one);
    MethodOf(one[0])->SetScript("Sub Main\r\nEnd Sub\r\n");
    QMenu* method = OpenMenu("&Method");
    for (const char* item : {"&Open...", "&Save", "Save &As...", "&Run Script",
                             "Edit &Parameters...", "Edit S&cript...", "Select &Default..."})
        EXPECT_TRUE(Item(method, item) && Item(method, item)->isEnabled()) << item;
    ScreenshotOfMenu(*frame, "&Method", "", "method-menu.png");
}

} // namespace
