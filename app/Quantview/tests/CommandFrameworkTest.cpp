// The command caller and the factory: every exception kind a command lets escape gives
// one report and counts as handled; questions, unknown identifiers and other codes pass
// by; the table's objects are single; on the running frame the commands decide their
// menu items, and those that need an analysis are disabled while none is open.
#include "app/Quantview/commands/CommandFramework.h"

#include "app/Quantview/tests/CommandTestSupport.h"

#include "app/Quantview/views/BaseView.h"

#include "analysis/objects/PELTException.h"
#include "app/support/exception/SEHException.h"
#include "foundation/KivGeneric/KivException.h"
#include "platform/com/ErrorInfo.h"
#include "platform/framework/Exception.h"

#include <boost/make_shared.hpp>

#include <csignal>
#include <functional>

namespace {

using namespace VEXA::PEAKORA;
using namespace suite::commands;

// A framework exception that counts its deletions.
struct CountedError : platform::framework::CException {
    static inline int deleted = 0;
    ~CountedError() override { ++deleted; }
};

class CThrowingCommand : public IPKCommand {
public:
    std::function<void()> raise;
    int executed = 0;
    int updated = 0;
    ui::BOOL ExecuteCommand() override {
        ++executed;
        if (raise)
            raise();
        return ui::TRUE;
    }
    ui::BOOL UpdateGUI(ui::CCmdUI*) override {
        ++updated;
        if (raise)
            raise();
        return ui::TRUE;
    }
};

// A caller that serves one test command under identifier 4711.
class CTestCaller : public CCommandCaller {
public:
    boost::shared_ptr<CThrowingCommand> command = boost::make_shared<CThrowingCommand>();

protected:
    IPKCommandPtr FindCommand(ui::UINT nID) const override {
        return nID == 4711 ? IPKCommandPtr(command) : IPKCommandPtr();
    }
};

class CommandCaller : public ::testing::Test {
protected:
    RecordedReports reports;
    CTestCaller caller;
};

TEST_F(CommandCaller, EachExceptionKindGivesOneReportAndCountsAsHandled) {
    static const platform::crash::CrashReport crash{SIGSEGV, "access violation", "RAX=0", {}};
    struct Case {
        const char* name;
        std::function<void()> raise;
    };
    const std::vector<Case> cases = {
        {"CPKException",
         [] { throw CPKException(PKMessageCode(0xC8200036), 3, "a", "", "", "", ""); }},
        {"CKivException",
         [] {
             throw VEXA::KIV::GENERIC::CKivSuppException(
                 VEXA::KIV::GENERIC::CKivSuppException::eFileDoesNotExist, "C:\\x", "f.cpp", 3);
         }},
        {"_com_error",
         [] { platform::com::IssueError(platform::com::E_INVALIDARG, "Bad mass range"); }},
        {"CRecoverableSEHException",
         [] { throw new EXCEPTION::CRecoverableSEHException(0xC0000005u, &crash); }},
        {"CPELTException",
         [] {
             VEXA::PELT::PELTError<VEXA::PELT::kMemberNotSet>::Args<2>::Error(std::string("Clone"),
                                                                              std::string("m_p"));
         }},
        {"framework CException", [] { throw new CountedError; }},
    };
    for (const int code : {ui::CN_COMMAND, ui::CN_UPDATE_COMMAND_UI}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (code == ui::CN_COMMAND ? " run" : " update"));
            reports.Clear();
            CountedError::deleted = 0;
            caller.command->raise = c.raise;
            ui::CCmdUI cmdUI;
            EXPECT_EQ(ui::TRUE, caller.OnCmdMsg(4711, code, &cmdUI, nullptr));
            EXPECT_EQ(1u, reports.PopUps().size());
            // The context names the identifier and the code.
            const std::string context =
                "CCommandCaller::OnCmdMsg\n CommandID: 4711\n CommandCode: " + std::to_string(code);
            bool named = false;
            for (const Report& r : reports.program->reports)
                named = named || r.inserts[0] == context;
            EXPECT_TRUE(named);
            // The heap objects are deleted once, by the caller.
            if (std::string(c.name) == "framework CException") {
                EXPECT_EQ(1, CountedError::deleted);
            }
        }
    }
}

TEST_F(CommandCaller, QuestionsUnknownIdentifiersAndOtherCodesPassBy) {
    ui::AFX_CMDHANDLERINFO info;
    ui::CCmdUI cmdUI;
    EXPECT_EQ(ui::FALSE, caller.OnCmdMsg(4711, ui::CN_COMMAND, nullptr, &info));
    EXPECT_EQ(ui::FALSE, caller.OnCmdMsg(4711, ui::CN_NOTIFY, nullptr, nullptr));
    EXPECT_EQ(ui::FALSE, caller.OnCmdMsg(4712, ui::CN_COMMAND, nullptr, nullptr));
    EXPECT_EQ(0, caller.command->executed);
    EXPECT_EQ(0, caller.command->updated);
    EXPECT_EQ(ui::TRUE, caller.OnCmdMsg(4711, ui::CN_COMMAND, nullptr, nullptr));
    EXPECT_EQ(ui::TRUE, caller.OnCmdMsg(4711, ui::CN_UPDATE_COMMAND_UI, &cmdUI, nullptr));
    EXPECT_EQ(1, caller.command->executed);
    EXPECT_EQ(1, caller.command->updated);
    EXPECT_TRUE(reports.PopUps().empty());
}

TEST(CommandFactory, TableObjectsAreSingleAndOtherIdentifiersHaveNone) {
    const auto factory = CCommandFactory::GetCommandFactory();
    ASSERT_TRUE(factory);
    EXPECT_EQ(factory, CCommandFactory::GetCommandFactory());
    EXPECT_EQ(CCommandCaller::GetCommandCaller(), CCommandCaller::GetCommandCaller());
    std::vector<ui::UINT> table = {1000, 1001, 1004, 57601, 57602, 57603, 57604};
    for (ui::UINT id = 57616; id <= 57631; ++id)
        table.push_back(id);
    std::vector<IPKCommand*> seen;
    for (const ui::UINT id : table) {
        SCOPED_TRACE(id);
        const IPKCommandPtr command = factory->GetCommand(id);
        ASSERT_TRUE(command);
        EXPECT_EQ(command, factory->GetCommand(id));
        if (id <= 57616) {
            for (IPKCommand* other : seen)
                EXPECT_NE(other, command.get());
        }
        seen.push_back(command.get());
    }
    // The sixteen recent-file identifiers share one object.
    EXPECT_EQ(factory->GetCommand(57616), factory->GetCommand(57631));
    // The frame's own (print, window panes) and the standard edit commands have none.
    for (const ui::UINT id : {57607u, 1200u, 1201u, 57634u, 0u, 57632u, 57615u})
        EXPECT_FALSE(factory->GetCommand(id)) << id;
}

// ---------------------------------------------------------------- on the running frame

class CommandStates : public RunningFrame {};

TEST_F(CommandStates, WithoutAnAnalysisTheCommandsThatNeedOneAreDisabled) {
    struct Expect {
        const char* menu;
        const char* item;
        bool enabled;
    };
    const std::vector<Expect> empty = {
        {"&File", "&Open...", true},
        {"&File", "&Close", false},
        {"&File", "Close All", false},
        {"&File", "&Save", false},
        {"&File", "Save &As...", false},
        {"&File", "Save A&ll", false},
        {"&File", "P&roperties...", false},
        // A command whose object is not there yet: the automatic disabling.
        {"&Process", "S&mooth Mass Spectrum", false},
        // The frame's and the application's own, still enabled.
        {"&Window", "Analysis List", true},
        {"&File", "E&xit", true},
    };
    for (const Expect& e : empty) {
        SCOPED_TRACE(std::string(e.menu) + " " + e.item);
        QAction* item = Item(OpenMenu(e.menu), e.item);
        ASSERT_TRUE(item);
        EXPECT_EQ(e.enabled, item->isEnabled());
    }

    Open(WriteSample("one"));
    const std::vector<Expect> open = {
        {"&File", "&Close", true},
        {"&File", "Close All", true},
        {"&File", "Save &As...", true},
        {"&File", "P&roperties...", true},
        // Saved, so nothing to save.
        {"&File", "&Save", false},
        {"&File", "Save A&ll", false},
    };
    for (const Expect& e : open) {
        SCOPED_TRACE(std::string("open: ") + e.menu + " " + e.item);
        QAction* item = Item(OpenMenu(e.menu), e.item);
        ASSERT_TRUE(item);
        EXPECT_EQ(e.enabled, item->isEnabled());
    }
    // A change makes both saves possible.
    doc->GetAnalysis(AllAnalyses()[0])->GetMetaData()->SetTitle("changed");
    EXPECT_TRUE(Item(OpenMenu("&File"), "&Save")->isEnabled());
    EXPECT_TRUE(Item(OpenMenu("&File"), "Save A&ll")->isEnabled());
}

TEST_F(CommandStates, ADisabledCommandDoesNotRunFromItsKey) {
    Open(WriteSample("one"));
    Select(CDataDescriptorArray());
    // Close (Ctrl+F4) with nothing selected: disabled, the analysis stays.
    Command(57602);
    EXPECT_EQ(1, AllAnalyses().GetSize());
}

// A view command finds the frame's active spectrum view, and by default leaves the
// item to the views' own handlers.
TEST_F(CommandStates, AViewCommandSeesTheActiveSpectrumViewAndDecidesNothingByDefault) {
    struct CProbe : CBaseViewCommand {
        ui::BOOL ExecuteCommand() override { return ui::FALSE; }
        using CBaseViewCommand::GetBaseView;
    } probe;
    struct CRecordingCmdUI : ui::CCmdUI {
        int calls = 0;
        void Enable(ui::BOOL) override { ++calls; }
        void SetCheck(int) override { ++calls; }
    } cmdUI;
    ASSERT_TRUE(frame->GetActiveView());
    EXPECT_EQ(dynamic_cast<CBaseView*>(frame->GetActiveView()), probe.GetBaseView());
    EXPECT_TRUE(probe.GetBaseView());
    EXPECT_EQ(ui::FALSE, probe.UpdateGUI(&cmdUI));
    EXPECT_EQ(0, cmdUI.calls);
    app.m_pMainWnd = nullptr;
    EXPECT_FALSE(probe.GetBaseView());
    app.m_pMainWnd = frame;
}

TEST_F(CommandStates, ExitAsksTheSaveQuestionAndClosesTheWindow) {
    Open(WriteSample("one"));
    doc->GetAnalysis(AllAnalyses()[0])->GetMetaData()->SetTitle("changed");
    const ui::HWND handle = frame->m_hWnd;
    Command(57665);
    EXPECT_EQ(1u, asked.size());
    EXPECT_FALSE(ui::IsWindow(handle));
    frame = nullptr;
}

} // namespace
