// The engine's debugger: breakpoints and the step kinds over small programs, the call
// stack with its locals and the watches at each stop, Set Next Statement, a pause as a
// stop, and runs without a debugger that never stop.

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "platform/basic/Engine.h"
#include "platform/com/Dispatch.h"

using namespace platform::basic;
using namespace platform::com;

namespace {

// Answers each stop with the next scripted action and notes what the stop showed:
// "line [proc:line{locals} < caller...] watch=value, ...".
struct ScriptedDebugger : Debugger {
    // Expressions evaluated at every stop, in this order. Their order fixes the order of the
    // "watch=value" parts in the recorded text, so the expected strings depend on it.
    std::vector<std::string> watches;
    // One answer per stop, taken from the front. The int is handed back as the line that goes with
    // the action; it is 0 where the action needs none, as with the steps.
    std::vector<std::pair<DebugAction, int>> actions;
    // Runs before anything is recorded, so a statement it moves to with SetNextStatement is
    // already the line the text shows.
    std::function<void(DebugStop&)> atStop;
    std::vector<std::string> stops;
    std::vector<StopReason> reasons;
    // Index of the next unused action. It stays at the end of the list once all are used and is
    // not reset between runs.
    size_t next = 0;

    // Builds one line of text from the stop, stores it with the reason, then hands out the next
    // action. All calls into the stop object happen before the return, while the script is still
    // held.
    DebugAction Stopped(DebugStop& stop, int& line) override {
        if (atStop)
            atStop(stop);
        std::string text = std::to_string(stop.Line()) + " [";
        const auto stack = stop.CallStack();
        // Frames come innermost first, so a stop inside a call reads "2 [Twice:2{n=3 Twice=Empty}
        // < Main:9{a=Empty}]": the line reached in the callee, then the line of the call in the
        // caller.
        for (size_t k = 0; k < stack.size(); ++k) {
            text +=
                (k ? " < " : "") + stack[k].procedure + ":" + std::to_string(stack[k].line) + "{";
            for (size_t j = 0; j < stack[k].locals.size(); ++j)
                text += (j ? " " : "") + stack[k].locals[j].first + "=" + stack[k].locals[j].second;
            text += "}";
        }
        text += "]";
        for (size_t k = 0; k < watches.size(); ++k) {
            std::string value;
            // When the evaluation fails, value carries the error's description instead of a
            // result. The "!" keeps the two apart, as in "n=!Variable not defined: n".
            const bool ok = stop.Evaluate(watches[k], value);
            text += (k ? ", " : " ") + watches[k] + "=" + (ok ? value : "!" + value);
        }
        stops.push_back(text);
        reasons.push_back(stop.Reason());
        // With the script used up the run goes on to the next breakpoint, and line is left as it
        // came. A case with an empty action list therefore visits its breakpoints one after the
        // other.
        if (next >= actions.size())
            return DebugAction::Continue;
        line = actions[next].second;
        return actions[next++].first;
    }
};

using A = DebugAction;

// One program with the way it is driven and what must come out. The start action applies before
// any stop exists; the first entry of actions answers the first stop, the second entry the second
// stop.
struct Case {
    const char* name;
    const char* text;
    std::vector<int> breakpoints;
    std::pair<A, int> start;
    std::vector<std::pair<A, int>> actions;
    std::vector<std::string> watches;
    std::vector<std::string> stops;
    std::vector<std::string> output; // Debug.Print of the whole run
};

// Shared by the stepping cases, whose breakpoints and expected stops refer to the numbers at the
// right. Adding or removing a script line shifts all of them. A plain run computes a = 6, shows
// it, and ends with a = 7.
const char* const kCalls = "Function Twice(n)\n" // 1
                           "    Twice = n * 2\n" // 2
                           "End Function\n"      // 3
                           "Sub Show(v)\n"       // 4
                           "    Debug.Print v\n" // 5
                           "End Sub\n"           // 6
                           "Sub Main\n"          // 7
                           "    Dim a\n"         // 8
                           "    a = Twice(3)\n"  // 9
                           "    Show a\n"        // 10
                           "    a = a + 1\n"     // 11
                           "End Sub\n";          // 12

const Case kCases[] = {
    {"BreakpointInALoopStopsEachTime",
     "Sub Main\n"
     "    Dim i, total\n"
     "    total = 0\n"
     "    For i = 1 To 3\n"
     "        total = total + i\n"
     "    Next\n"
     "    Debug.Print total\n"
     "End Sub\n",
     {5},
     {A::Continue, 0},
     {},
     {"i", "total"},
     {"5 [Main:5{i=1 total=0}] i=1, total=0", "5 [Main:5{i=2 total=1}] i=2, total=1",
      "5 [Main:5{i=3 total=3}] i=3, total=3"},
     {" 6 "}},
    {"ABreakpointStopsOncePerLine",
     "Sub Main\n"
     "    For i = 1 To 2\n"
     "        x = x + 1: y = y + 2\n"
     "    Next\n"
     "End Sub\n",
     {3},
     {A::Continue, 0},
     {},
     {"x", "y"},
     // x and y come to be when they are first assigned.
     {"3 [Main:3{i=1}] x=!Variable not defined: x, y=!Variable not defined: y",
      "3 [Main:3{i=2 x=1 y=2}] x=1, y=2"},
     {}},
    {"StepIntoOutAndOverCalls",
     kCalls,
     {},
     {A::StepInto, 0},
     {{A::StepInto, 0}, {A::StepInto, 0}, {A::StepOut, 0}, {A::StepOver, 0}, {A::Continue, 0}},
     {"a", "n"},
     {"8 [Main:8{a=Empty}] a=Empty, n=!Variable not defined: n",
      "9 [Main:9{a=Empty}] a=Empty, n=!Variable not defined: n",
      "2 [Twice:2{n=3 Twice=Empty} < Main:9{a=Empty}] a=!Variable not defined: a, n=3",
      "10 [Main:10{a=6}] a=6, n=!Variable not defined: n",
      "11 [Main:11{a=6}] a=6, n=!Variable not defined: n"},
     {" 6 "}},
    {"StepOverStopsInACalledBreakpoint",
     kCalls,
     {5},
     {A::StepInto, 0},
     {{A::StepOver, 0}, {A::StepOver, 0}, {A::StepOver, 0}, {A::StepOver, 0}},
     {"v"},
     {"8 [Main:8{a=Empty}] v=!Variable not defined: v",
      "9 [Main:9{a=Empty}] v=!Variable not defined: v",
      "10 [Main:10{a=6}] v=!Variable not defined: v", "5 [Show:5{v=6} < Main:10{a=6}] v=6",
      "11 [Main:11{a=6}] v=!Variable not defined: v"},
     {" 6 "}},
    {"RunToLineStopsInTheProcedureThatHoldsIt",
     kCalls,
     {},
     {A::RunToLine, 5},
     {},
     {"v * 10"},
     {"5 [Show:5{v=6} < Main:10{a=6}] v * 10=60"},
     {" 6 "}},
    {"ErrorHandlerShowsErrAndResumes",
     "Sub Main\n"
     "    On Error GoTo Failed\n"
     "    Dim x\n"
     "    x = 1 / 0\n"
     "    Debug.Print \"after\"\n"
     "    Exit Sub\n"
     "Failed:\n"
     "    Debug.Print Err.Number\n"
     "    Resume Next\n"
     "End Sub\n",
     {8},
     {A::Continue, 0},
     {{A::StepInto, 0}, {A::StepInto, 0}, {A::Continue, 0}},
     {"Err.Number", "x"},
     {"8 [Main:8{x=Empty}] Err.Number=11, x=Empty", "9 [Main:9{x=Empty}] Err.Number=11, x=Empty",
      "5 [Main:5{x=Empty}] Err.Number=0, x=Empty"}, // Resume clears Err
     {" 11 ", "after"}},
    {"ForEachOverACollection",
     "Sub Main\n"
     "    Dim c, item, n\n"
     "    Set c = New Collection\n"
     "    c.Add \"a\"\n"
     "    c.Add \"b\"\n"
     "    For Each item In c\n"
     "        n = n & item\n"
     "    Next\n"
     "    Debug.Print n\n"
     "End Sub\n",
     {7},
     {A::Continue, 0},
     {},
     {"item", "n", "c.Count", "c(1) & \"!\""},
     {"7 [Main:7{c=Object item=\"a\" n=Empty}] item=\"a\", n=Empty, c.Count=2, c(1) & \"!\"=\"a!\"",
      "7 [Main:7{c=Object item=\"b\" n=\"a\"}] item=\"b\", n=\"a\", c.Count=2, c(1) & "
      "\"!\"=\"a!\""},
     {"ab"}},
};

class DebuggerCases : public ::testing::TestWithParam<Case> {};

} // namespace

// Runs each program twice on one engine: first with breakpoints, start action and scripted
// answers, comparing stops and output, then bare, to show that no stepping state is left over.
TEST_P(DebuggerCases, StopsShowTheStackAndTheWatches) {
    const Case& c = GetParam();
    Engine engine;
    ScriptedDebugger debugger;
    debugger.watches = c.watches;
    debugger.actions = c.actions;
    engine.SetDebugger(&debugger);
    for (int line : c.breakpoints)
        engine.SetBreakpoint(line, true);
    engine.SetStartAction(c.start.first, c.start.second);
    EXPECT_TRUE(engine.Run(c.text)) << engine.LastError().description;
    EXPECT_EQ(debugger.stops, c.stops);
    EXPECT_EQ(engine.DebugOutput(), c.output);
    // The start action holds for one run only: the next run goes through.
    debugger.stops.clear();
    // Breakpoints outlive a run, unlike the start action. Without this the cases that set some
    // would stop again and the second check would say nothing about the start action.
    engine.ClearBreakpoints();
    EXPECT_TRUE(engine.Run(c.text));
    EXPECT_TRUE(debugger.stops.empty());
}

// The case's name becomes part of the test name, where GoogleTest accepts only letters, digits and
// underscores, so the names in the table have no spaces.
INSTANTIATE_TEST_SUITE_P(Programs, DebuggerCases, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

// Run without a jump, n goes 1, 10, 100, 101 and 101 is printed. Each jump leaves out or repeats
// some of these steps, so the printed number tells which statements ran.
const char* const kJumps = "Sub Main\n"           // 1
                           "    Dim n\n"          // 2
                           "    n = 1\n"          // 3
                           "    For k = 1 To 2\n" // 4
                           "        n = n * 10\n" // 5
                           "    Next\n"           // 6
                           "    n = n + 1\n"      // 7
                           "    Debug.Print n\n"  // 8
                           "End Sub\n"            // 9
                           "Sub Other\n"          // 10
                           "    Debug.Print 0\n"  // 11
                           "End Sub\n";           // 12

struct Jump {
    const char* name;
    int breakpoint;
    std::vector<int> targets; // tried in order at the first stop; the first that is taken holds
    // One answer per target tried. Trying ends at the first success, so at most the last entry is
    // true.
    std::vector<bool> taken;
    std::string printed;
    std::vector<std::string> lines; // the stops' lines
};

const Jump kJumpCases[] = {
    // Forward over a loop, in the same block.
    {"ForwardInTheSameBlock", 3, {7}, {true}, " 1 ", {"3"}},
    // From inside the loop body to the block around it: the loop is left.
    {"OutOfALoop", 5, {7}, {true}, " 2 ", {"5"}},
    // Backwards: the statements run again, and the breakpoint with them.
    {"Backwards", 7, {3}, {true}, " 101 ", {"7", "7"}},
    // A line inside a loop not entered, another procedure, a blank line, the Sub's own
    // line: refused, the run goes on as before.
    {"RefusedTargets", 3, {5, 11, 13, 1, 8}, {false, false, false, false, true}, "", {"3"}},
};

class SetNextStatement : public ::testing::TestWithParam<Jump> {};

} // namespace

// Makes the jumps from inside the stop through the atStop callback. The debugger has no scripted
// actions, so it answers Continue and the run goes on from wherever the jump left it.
TEST_P(SetNextStatement, WithinTheProcedure) {
    const Jump& j = GetParam();
    Engine engine;
    ScriptedDebugger debugger;
    bool first = true;
    std::vector<bool> taken;
    std::vector<std::string> lines;
    debugger.atStop = [&](DebugStop& stop) {
        lines.push_back(std::to_string(stop.Line()));
        if (!std::exchange(first, false))
            return;
        for (int target : j.targets) {
            taken.push_back(stop.SetNextStatement(target));
            if (taken.back()) {
                // A taken jump shows at once, while still stopped: both the stop and the innermost
                // frame report the new line before it has run.
                EXPECT_EQ(stop.Line(), target);
                EXPECT_EQ(stop.CallStack().front().line, target);
                break;
            }
        }
    };
    engine.SetDebugger(&debugger);
    engine.SetBreakpoint(j.breakpoint, true);
    ASSERT_TRUE(engine.Run(kJumps)) << engine.LastError().description;
    EXPECT_EQ(taken, j.taken);
    EXPECT_EQ(lines, j.lines);
    EXPECT_EQ(engine.DebugOutput(), std::vector<std::string>{j.printed});
}

INSTANTIATE_TEST_SUITE_P(Targets, SetNextStatement, ::testing::ValuesIn(kJumpCases),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

// An analysis as a method script sees it: the default object, whose members the script
// calls without a qualifier.
class Analysis final : public ComObject<DispatchImpl<Analysis>> {
public:
    static const DispatchTable<Analysis>& Table() {
        static const DispatchTable<Analysis> table{
            {1,
             "FindPeaks",
             MemberKind::Method,
             {{"Threshold", VT_R8}},
             [](Analysis& s, DispArgs& a, Variant& r) {
                 // The result is kept in the object as well as returned, so that PeakCount can
                 // read it later. A threshold of 10 gives 100 / 10 = 10 peaks; a fraction is cut
                 // off.
                 s.peaks = static_cast<int32_t>(100 / a.R8(0));
                 r = Variant(s.peaks);
                 return S_OK;
             }},
            {2,
             "PeakCount",
             MemberKind::PropertyGet,
             {},
             [](Analysis& s, DispArgs&, Variant& r) {
                 r = Variant(s.peaks);
                 return S_OK;
             }},
        };
        return table;
    }
    int32_t peaks = 0;
};

} // namespace

TEST(BasicDebugger, StepsAMethodScriptThatCallsItsAnalysis) {
    Engine engine;
    ComPtr<IDispatch> analysis(new Analysis);
    engine.AddExtension("", analysis.Get());
    ScriptedDebugger debugger;
    debugger.watches = {"PeakCount", "found"};
    debugger.actions = {{A::StepOver, 0}, {A::StepOver, 0}, {A::StepOver, 0}};
    engine.SetDebugger(&debugger);
    engine.SetStartAction(A::StepInto);
    ASSERT_TRUE(engine.Run("Sub Main\n"
                           "    found = FindPeaks(10)\n"
                           "    If PeakCount > 5 Then Debug.Print \"many\"\n"
                           "End Sub\n"))
        << engine.LastError().description;
    EXPECT_EQ(debugger.stops, (std::vector<std::string>{
                                  "2 [Main:2{}] PeakCount=0, found=!Variable not defined: found",
                                  "3 [Main:3{found=10}] PeakCount=10, found=10",
                                  "3 [Main:3{found=10}] PeakCount=10, found=10"}));
    EXPECT_EQ(engine.DebugOutput(), std::vector<std::string>{"many"});
}

// The script's own output is the proof. Err.Number still prints 5 although the watch 1 / 0 failed
// with another error, and ghost is still Empty although it was looked up at the stop.
TEST(BasicDebugger, WatchesChangeNothingInTheScript) {
    Engine engine;
    ScriptedDebugger debugger;
    // An unknown name, a syntax error and a failing expression: none creates a variable
    // or touches Err, which the script reads afterwards.
    debugger.watches = {"ghost", "1 +", "1 / 0"};
    engine.SetDebugger(&debugger);
    engine.SetBreakpoint(4, true);
    ASSERT_TRUE(engine.Run("Sub Main\n"
                           "    On Error Resume Next\n"
                           "    Err.Raise 5\n"
                           "    Debug.Print Err.Number\n"
                           "    Debug.Print IsEmpty(ghost)\n"
                           "End Sub\n"));
    ASSERT_EQ(debugger.stops.size(), 1u);
    // Compares only the twelve characters of the line and stack part. The watches follow it and
    // are checked one by one below, so the wording of the syntax error stays open.
    EXPECT_EQ(debugger.stops[0].substr(0, 12), "4 [Main:4{}]");
    EXPECT_NE(debugger.stops[0].find("ghost=!Variable not defined: ghost"), std::string::npos)
        << debugger.stops[0];
    EXPECT_NE(debugger.stops[0].find("1 / 0=!Division by zero"), std::string::npos)
        << debugger.stops[0];
    EXPECT_EQ(engine.DebugOutput(), (std::vector<std::string>{" 5 ", "True"}));
}

TEST(BasicDebugger, APauseIsAStopAndEndWhileStoppedCancelsTheRun) {
    Engine engine;
    ScriptedDebugger debugger;
    debugger.atStop = [&](DebugStop&) { engine.Cancel(); };
    engine.SetDebugger(&debugger);
    // Run returns only when the script ends, and this loop has no end of its own, so it needs its
    // own thread while the test thread asks for the pause.
    std::thread run(
        [&] { engine.Run("Sub Main\n    Do\n        n = n + 1\n    Loop\nEnd Sub\n"); });
    // The pause is meant for a run under way, so the test waits until the engine reports one.
    while (!engine.IsRunning())
        std::this_thread::yield();
    engine.Pause();
    // The stop is recorded on the run's thread. Joining first makes the vectors complete and
    // readable from here.
    run.join();
    ASSERT_EQ(debugger.reasons.size(), 1u);
    EXPECT_EQ(debugger.reasons[0], StopReason::Pause);
    // The pause can land on different lines of the loop, so only the procedure is checked.
    EXPECT_NE(debugger.stops[0].find(" [Main:"), std::string::npos) << debugger.stops[0];
    EXPECT_EQ(engine.LastError().number, kErrorCancelled);
    EXPECT_FALSE(engine.IsPaused());
}

TEST(BasicDebugger, WithoutADebuggerBreakpointsNeverStop) {
    // The silent runner's and a macro module's engines have no debugger.
    Engine engine;
    // A breakpoint and a step request are both set, so either one alone would stop the run if it
    // could stop without a debugger. Getting the printed line shows that it went through.
    engine.SetBreakpoint(2, true);
    engine.SetStartAction(A::StepInto);
    ASSERT_TRUE(engine.Run("Sub Main\n    Debug.Print 1\nEnd Sub\n"));
    EXPECT_EQ(engine.DebugOutput(), std::vector<std::string>{" 1 "});
}
