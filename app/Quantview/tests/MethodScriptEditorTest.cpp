// The method-script editor and the run-method dialog on the running main frame with the
// sample analysis open: the text shown and written back (into the method, and through a
// save into the method file), the caption, scripts using the analysis's members without
// qualifier, and the dialog's run and edit modes.

#include "app/Quantview/scripting/DlgMethodScriptWrapper.h"
#include "app/Quantview/scripting/MethodScriptFrame.h"
#include "app/Quantview/tests/AutomationFixture.h"

#include "analysis/AnalysisCore/AnalysisFile.h"
#include "app/support/PKException.h"
#include "tests/support/PendingQuit.h"

#include "interfaces/PeakoraAnalysis.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace suite::automation {
namespace {

// Waits for the event, serving the window thread meanwhile.
bool WaitUntil(const std::function<bool()>& done, int limitMs) {
    // The limit counts the pump time asked for, not a clock, so slow message handlers stretch it.
    // A limit of 60000 allows 6000 rounds of 10 ms.
    for (int waited = 0; waited < limitMs; waited += 10) {
        if (done())
            return true;
        ui::PumpMessagesFor(10);
    }
    // The condition may have come true during the last pump; with a limit of 0 this is the only
    // check.
    return done();
}

// Holds at most one editor at a time. A test that destroys its editor sets the pointer back to
// null, because TearDown reads the window handle through it; tests of the run dialog leave it null
// throughout.
class MethodScriptEditorTest : public SampleAnalysisObjects {
protected:
    void SetUp() override {
        SampleAnalysisObjects::SetUp();
        suite::test::DrainPendingQuit();
    }
    void TearDown() override {
        if (editor && ui::IsWindow(editor->m_hWnd)) {
            // The order matters: a script still running uses both the editor and the analysis, so
            // it is stopped and waited for before the window goes, and the base class takes down
            // its objects last.
            editor->StopScript();
            editor->GetScriptEdit()->WaitForRun();
            editor->DestroyWindow();
        }
        SampleAnalysisObjects::TearDown();
    }
    CPELTPtr<IMethod> Method() { return analysis->GetMethod(); }
    CMethodScriptFrame* MakeEditor() {
        editor = new CMethodScriptFrame(RUNTIME_CLASS(CMethodScriptEdit));
        // EXPECT and not ASSERT, since ASSERT returns without a value and does not compile in a
        // function that returns a pointer.
        EXPECT_TRUE(editor->Create(CScriptFrame::kMethodScriptResource, nullptr));
        return editor;
    }
    CMethodScriptEdit* Edit() { return editor->GetMethodScriptEdit(); }
    std::string Title() {
        std::string title;
        analysis->GetMetaData()->GetTitle(title);
        return title;
    }
    // Waits (serving the window thread) for the editor's run and its notifications.
    void WaitForRun() { Edit()->WaitForRun(); }
    // A key as a person presses it in the editor's text.
    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // The key goes to the Qt widget inside the text control. Pumping afterwards lets whatever
        // the key set off in the message queue be handled before the test goes on.
        QWidget* text = Edit()->TextControl().GetQWidget();
        text->setFocus();
        QTest::keyClick(text, key, modifiers);
        ui::PumpMessages();
    }
    bool StoppedAt(int line) {
        return WaitUntil(
            [&] {
                return Edit()->Editor().IsStopped() &&
                       Edit()->Editor().GetDebugState().line == line;
            },
            60000);
    }

    CMethodScriptFrame* editor = nullptr;
};

TEST_F(MethodScriptEditorTest, AMethodWithoutScriptShowsAnEmptyMainWithTheChangedFlagOfTheMethod) {
    // The skeleton shown differs from the method's empty script, yet that difference must not
    // count as an edit: the editor's flag has to equal the method's in both passes.
    for (bool scriptModified : {false, true}) {
        SCOPED_TRACE(scriptModified);
        Method()->SetScript("");
        // Clears whatever SetScript left in the flag, so each pass starts from false and only the
        // second sets it.
        CPELTPtr<VEXA::PELT::IModified>(Method())->ResetModified();
        if (scriptModified)
            Method()->SetMethodScriptModified();
        ASSERT_EQ(Method()->IsMethodScriptModified(), scriptModified);
        MakeEditor();
        editor->SetAnalysis(analysis);
        EXPECT_EQ(Edit()->GetText(), "Sub Main\r\n\t\r\nEnd Sub");
        EXPECT_EQ(Edit()->TextControl().GetCaretLine(), 2);
        EXPECT_EQ(Edit()->IsModified(), scriptModified);
        editor->DestroyWindow();
        editor = nullptr;
    }
}

TEST_F(MethodScriptEditorTest, TheCaptionIsTheMethodFileAndTheAnalysisTitle) {
    // Only the file name of this path appears in the caption, followed by the title in brackets.
    Method()->SetFilePath("C:\\methods\\Peptides.PKMSMethod");
    CPELTPtr<IAnalysisMetaData> meta = analysis->GetMetaData();
    meta->SetTitle("Run 7");
    MakeEditor();
    EXPECT_EQ(editor->GetWindowText(), "Method Script") << "no analysis bound yet";
    editor->SetAnalysis(analysis);
    EXPECT_EQ(editor->GetWindowText(), "Peptides.PKMSMethod [Run 7]");
    // Binding null releases the analysis and must also empty the text.
    editor->SetAnalysis(nullptr);
    EXPECT_EQ(Edit()->GetText(), "");
}

TEST_F(MethodScriptEditorTest, UnqualifiedMembersOfTheAnalysisRunFromTheEditor) {
    Method()->SetScript("Sub Main\r\n"
                        "\tSpectra.Item(1).Process pkFindPeaks\r\n"
                        "\tDebug.Print Spectra.Count\r\n"
                        "End Sub\r\n");
    const uint32_t before = analysis->GetSize();
    MakeEditor();
    editor->SetAnalysis(analysis);
    editor->RunScript();
    WaitForRun();
    // Debug.Print puts a space on either side of a non-negative number, so a count of 3 comes out
    // as " 3 ". The expected count is read after the run, so spectra added by Process are
    // included.
    const auto& output = Edit()->Editor().Output();
    ASSERT_EQ(output.size(), 1u) << Edit()->StatusText();
    EXPECT_EQ(output[0], " " + std::to_string(analysis->GetSize()) + " ");
    EXPECT_GE(analysis->GetSize(), before);
}

TEST_F(MethodScriptEditorTest, TheEditedTextGoesIntoTheMethodAndThroughASaveIntoItsFile) {
    Method()->SetScript("Sub Main\r\nEnd Sub\r\n");
    CPELTPtr<VEXA::PELT::IModified>(Method())->ResetModified();
    MakeEditor();
    editor->SetAnalysis(analysis);
    // Binding alone loads the text without marking the script as changed.
    EXPECT_FALSE(Method()->IsMethodScriptModified());
    // The user's edit: the editor keeps line feeds, the method CR LF.
    Edit()->Editor().EditText("Sub Main\n\tTitle = \"Edited\"\nEnd Sub\n");
    ui::PumpMessages();
    EXPECT_TRUE(Method()->IsMethodScriptModified()) << "the text now differs from the method's";
    EXPECT_EQ(Method()->GetScript(), "Sub Main\r\nEnd Sub\r\n") << "written back only when asked";
    // This is the step that moves the text into the method, with each line feed turned into CR LF;
    // it has to come before the save below.
    editor->UpdateAnalysis(analysis);
    EXPECT_EQ(Method()->GetScript(), "Sub Main\r\n\tTitle = \"Edited\"\r\nEnd Sub\r\n");
    // Another analysis's write-back does not touch this one.
    EXPECT_FALSE(Edit()->UpdateAnalysis(CPELTPtr<IPKAnalysis>()));

    doc->SaveAnalysis(CQuantviewDoc::AnalysisPtr(analysis));
    // Read anew from the file, not taken from the open analysis, so the check covers what was
    // saved.
    const CPELTPtr<IPKAnalysis> reread(CReadAnalysis::FromFile(fid));
    ASSERT_TRUE(reread && reread->GetMethod());
    EXPECT_EQ(reread->GetMethod()->GetScript(), "Sub Main\r\n\tTitle = \"Edited\"\r\nEnd Sub\r\n");
}

// ---------------------------------------------------------------- the run-method dialog

// The dialog with a hook at the moments a person would act.
class Wrapper : public CDlgMethodScriptWrapper {
public:
    using CDlgMethodScriptWrapper::CDlgMethodScriptWrapper;
    // Each hook is optional and runs after the base class has handled the event, so a test sees
    // the dialog once its own reaction is complete.
    std::function<void(Wrapper&)> onError, onFrameShown, onBegin;
    // Each flag starts at the opposite of what the tests expect, so a handler that was not reached
    // fails the check.
    bool dialogVisibleAtError = true, frameVisibleAtError = false, dialogVisibleWhenShown = true;

    void OnScriptFrameErrorAlert(CScriptFrame* frame) override {
        CDlgMethodScriptWrapper::OnScriptFrameErrorAlert(frame);
        dialogVisibleAtError = IsWindowVisible();
        frameVisibleAtError = GetScriptFrame() && GetScriptFrame()->IsWindowVisible();
        if (onError)
            onError(*this);
    }
    void OnScriptFrameBegin(CScriptFrame* frame) override {
        CDlgMethodScriptWrapper::OnScriptFrameBegin(frame);
        if (onBegin)
            onBegin(*this);
    }

protected:
    ui::BOOL OnCommand(ui::WPARAM wParam, ui::LPARAM lParam) override {
        const ui::BOOL done = CDlgMethodScriptWrapper::OnCommand(wParam, lParam);
        // The low word of wParam is the command, the high word a notification code. The base class
        // has already shown the frame by now, so visibility is read after the switch.
        if ((wParam & 0xFFFF) == kShowFrameCommand && onFrameShown) {
            dialogVisibleWhenShown = IsWindowVisible();
            onFrameShown(*this);
        }
        return done;
    }
};

void CloseFrame(Wrapper& dialog) {
    ASSERT_TRUE(dialog.GetScriptFrame());
    // Posted, not sent, because the hooks call this from inside the dialog's own handlers; the
    // close is handled once they have returned to the message loop.
    dialog.GetScriptFrame()->PostMessage(ui::WM_CLOSE);
}

TEST_F(MethodScriptEditorTest, RunModeRunsTheScriptAndEnds) {
    Method()->SetScript("Sub Main\r\n\tTitle = \"By the dialog\"\r\nEnd Sub\r\n");
    // The first argument chooses the mode: false runs the script, true opens the editor.
    Wrapper dialog(false, analysis, doc, frame);
    // DoModal gives 1 after a normal run, an error and a Cancel alike, so the tests tell these
    // outcomes apart by the title, the mode and the frame.
    EXPECT_EQ(dialog.DoModal(), 1);
    EXPECT_EQ(Title(), "By the dialog");
    EXPECT_FALSE(dialog.IsEditMode());
    EXPECT_EQ(dialog.GetScriptFrame(), nullptr) << "the editor closed with the run";
    EXPECT_TRUE(ui::Headless::Shown().empty());
}

TEST_F(MethodScriptEditorTest, AnErrorSwitchesTheRunToEditModeWithTheEditorShown) {
    // Both kinds of failure have to take the same way into edit mode, although the second script
    // does not get as far as running.
    const char* scripts[] = {
        "Sub Main\r\n\tErr.Raise 1000, , \"stopped\"\r\nEnd Sub\r\n", // at run time
        "Sub Main\r\n\tIf Then\r\nEnd Sub\r\n",                       // before it runs
    };
    for (const char* script : scripts) {
        SCOPED_TRACE(script);
        Method()->SetScript(script);
        Wrapper dialog(false, analysis, doc, frame);
        // After an error the editor stays open for the user, so the test has to close it for
        // DoModal to return.
        dialog.onError = CloseFrame;
        EXPECT_EQ(dialog.DoModal(), 1);
        EXPECT_TRUE(dialog.IsEditMode());
        EXPECT_FALSE(dialog.dialogVisibleAtError);
        EXPECT_TRUE(dialog.frameVisibleAtError);
        EXPECT_EQ(Method()->GetScript(), script) << "an unchanged text is not written back";
    }
}

TEST_F(MethodScriptEditorTest, EditModeShowsTheEditorAndWritesTheScriptBackWhenItCloses) {
    Method()->SetScript("");
    Wrapper dialog(true, analysis, doc, frame);
    bool frameVisible = false;
    // Checks the frame first, then edits and asks for the close. There is no UpdateAnalysis call
    // here: closing the frame is what writes the text back.
    dialog.onFrameShown = [&](Wrapper& d) {
        CMethodScriptFrame* shown = d.GetScriptFrame();
        ASSERT_TRUE(shown);
        frameVisible = shown->IsWindowVisible() && shown->IsWindowEnabled() &&
                       shown->GetMethodScriptEdit()->TextControl().IsWindowEnabled();
        EXPECT_EQ(shown->GetMethodScriptEdit()->GetText(), "Sub Main\r\n\t\r\nEnd Sub");
        shown->GetMethodScriptEdit()->Editor().EditText("Sub Main\n\tDebug.Print 1\nEnd Sub\n");
        CloseFrame(d);
    };
    EXPECT_EQ(dialog.DoModal(), 1);
    EXPECT_TRUE(frameVisible);
    EXPECT_FALSE(dialog.dialogVisibleWhenShown);
    EXPECT_EQ(Method()->GetScript(), "Sub Main\r\n\tDebug.Print 1\r\nEnd Sub\r\n");
}

TEST_F(MethodScriptEditorTest, CancelStopsARunningScriptWithoutAsking) {
    // The loop has no exit condition, so the run depends on Cancel to end.
    Method()->SetScript("Sub Main\r\n\tDo\r\n\t\tn = n + 1\r\n\tLoop\r\nEnd Sub\r\n");
    Wrapper dialog(false, analysis, doc, frame);
    // Posting lets the begin handler finish first; Cancel then arrives while the script is
    // looping.
    dialog.onBegin = [](Wrapper& d) { d.PostMessage(ui::WM_COMMAND, ui::IDCANCEL, 0); };
    EXPECT_EQ(dialog.DoModal(), 1);
    EXPECT_EQ(dialog.GetScriptFrame(), nullptr);
    EXPECT_TRUE(ui::Headless::Shown().empty()) << "closing after Cancel asks nothing";
}

TEST_F(MethodScriptEditorTest, AMissingAnalysisIsAnInvalidObject) {
    try {
        // The constructor itself throws, so the dialog is refused before DoModal could be called.
        CDlgMethodScriptWrapper dialog(false, CPELTPtr<IPKAnalysis>(), doc, frame);
        FAIL() << "no exception";
    } catch (const CPKException& e) {
        // The code has its top bit set; the cast compares it as unsigned whatever the type of the
        // message id.
        EXPECT_EQ(static_cast<uint32_t>(e.GetMessageId()), 0xC82000B4u);
    }
}

// The editor and the run dialog as a person sees them (kept under xvfb-run).
TEST_F(MethodScriptEditorTest, StepsAScriptThatCallsTheAnalysis) {
    Method()->SetScript("Sub Main\r\n"
                        "\tn = Spectra.Count\r\n"
                        "\tTitle = \"Spectra \" & n\r\n"
                        "End Sub\r\n");
    MakeEditor();
    editor->SetAnalysis(analysis);
    editor->ShowWindow(ui::SW_SHOW);
    // Complete Word knows the analysis's members.
    const auto words = Edit()->Completions("spec");
    // The prefix was typed in lower case, so the match must ignore case.
    EXPECT_NE(std::find(words.begin(), words.end(), "Spectra"), words.end());
    // The watch calls the analysis from the stopped run's thread, served here.
    Edit()->Editor().AddWatch("Spectra.Count");
    const std::string count = std::to_string(analysis->GetSize());
    Press(Qt::Key_F8);
    ASSERT_TRUE(StoppedAt(2)) << Edit()->StatusText();
    EXPECT_EQ(Edit()->Editor().GetDebugState().watches.at(0).second, count);
    Press(Qt::Key_F8);
    ASSERT_TRUE(StoppedAt(3));
    const auto stack = Edit()->Editor().GetDebugState().stack;
    ASSERT_EQ(stack.size(), 1u);
    EXPECT_EQ(stack[0].procedure, "Main");
    EXPECT_EQ(stack[0].locals, (std::vector<std::pair<std::string, std::string>>{{"n", count}}));
    Press(Qt::Key_F8);
    ASSERT_TRUE(WaitUntil([&] { return !editor->IsRunning(); }, 60000));
    // The run is over by now, but its notifications may still be waiting to be served.
    WaitForRun();
    EXPECT_EQ(Title(), "Spectra " + count);
}

TEST_F(MethodScriptEditorTest, ABreakInTheEditorNeverStopsTheAnalysisObjectsRunScript) {
    Method()->SetScript("Sub Main\r\n\tTitle = \"started\"\r\n\tTitle = \"ended\"\r\nEnd Sub\r\n");
    MakeEditor();
    editor->SetAnalysis(analysis);
    editor->ShowWindow(ui::SW_SHOW);
    // F9 acts on the caret's line, so the caret goes to the second assignment first.
    Edit()->TextControl().SetCaretPos(3, 0);
    Press(Qt::Key_F9);
    ASSERT_TRUE(Edit()->TextControl().HasBreakMark(3));
    // What a bus client's RunScript calls: the analysis object, which runs the script
    // silently with an engine of its own, to its end.
    Call ran = suite::automation::Method(analysisObject.Get(), Peakora::DISPID_Analysis_RunScript);
    EXPECT_EQ(ran.hr, S_OK) << ran.error;
    EXPECT_EQ(Title(), "ended");
    EXPECT_FALSE(editor->IsRunning());
    EXPECT_FALSE(Edit()->Editor().IsStopped());
    // The editor's own run stops there.
    editor->RunScript();
    ASSERT_TRUE(StoppedAt(3));
    EXPECT_EQ(Title(), "started");
    editor->StopScript();
    WaitForRun();
}

TEST_F(MethodScriptEditorTest, ScreenshotOfTheEditorAndTheRunDialog) {
    const char* folder = std::getenv("KORVANE_SCREENSHOT_DIR");
    if (!folder)
        GTEST_SKIP() << "pictures are kept only when KORVANE_SCREENSHOT_DIR is set";
    platform::fs::CreateDirectories(folder);
    auto grab = [&](ui::CWnd& window, const char* name) {
        // Gives the window time to paint, since the picture is copied from the screen and not
        // drawn by the window. Taking the window's rectangle from the screen brings in the frame
        // and title bar too.
        ui::PumpMessagesFor(200);
        ui::CRect r;
        window.GetWindowRect(&r);
        const QPixmap shot =
            QGuiApplication::primaryScreen()->grabWindow(0, r.left, r.top, r.Width(), r.Height());
        EXPECT_TRUE(shot.save(QString::fromStdString(std::string(folder) + "/" + name)));
    };
    Method()->SetFilePath("C:\\methods\\Peptides.PKMSMethod");
    Method()->SetScript("Sub Main\r\n"
                        "\t' Find the peaks of the first spectrum and report them\r\n"
                        "\tSpectra.Item(1).Process pkFindPeaks\r\n"
                        "\tDebug.Print \"Spectra: \"; Spectra.Count\r\n"
                        "End Sub\r\n");
    MakeEditor();
    editor->SetAnalysis(analysis);
    editor->MoveWindow(40, 40, 760, 480);
    editor->ShowWindow(ui::SW_SHOW);
    grab(*editor, "method-script-editor.png");
    // Stopped at a break, the watch and stack panes opened by their keys.
    Edit()->TextControl().SetCaretPos(4, 0);
    Press(Qt::Key_F9);
    Edit()->Editor().AddWatch("Spectra.Count");
    Press(Qt::Key_W, Qt::ControlModifier);
    Press(Qt::Key_T, Qt::ControlModifier);
    Press(Qt::Key_F5);
    ASSERT_TRUE(StoppedAt(4));
    grab(*editor, "method-script-editor-stopped.png");
    editor->StopScript();
    WaitForRun();
    // The editor is gone before the run dialog makes a frame of its own, and the cleared pointer
    // keeps TearDown from using it.
    editor->DestroyWindow();
    editor = nullptr;

    // The run dialog while its script runs.
    Method()->SetScript("Sub Main\r\n\tDo\r\n\t\tn = n + 1\r\n\tLoop\r\nEnd Sub\r\n");
    Wrapper dialog(false, analysis, doc, frame);
    // The picture is taken first and Cancel posted after it, because the looping script would
    // otherwise keep the dialog open.
    dialog.onBegin = [&](Wrapper& d) {
        grab(d, "method-script-run-dialog.png");
        d.PostMessage(ui::WM_COMMAND, ui::IDCANCEL, 0);
    };
    EXPECT_EQ(dialog.DoModal(), 1);
}

} // namespace
} // namespace suite::automation
