// The engine with the program's objects: extensions, the default object, named and
// omitted arguments, collections, cancellation, modules from files, files, the host.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/basic/Engine.h"
#include "platform/com/EnumVariant.h"
#include "platform/fs/FileSystem.h"
#include "tests/support/TempDir.h"

using namespace platform::com;
using platform::basic::Engine;
using platform::basic::ScriptError;
using suite::test::TempDir;

namespace {

// A small automation object: a list of names with an optional-argument method and a
// collection enumerated through _NewEnum.
class Peaks final : public ComObject<DispatchImpl<Peaks>> {
public:
    // The ids carry meaning: 0 is the default member, which makes Peaks(2) the same as
    // Peaks.Item(2), and DISPID_NEWENUM is what For Each asks for. Title has two entries with one
    // id, told apart by their kind, get or put.
    static const DispatchTable<Peaks>& Table() {
        static const DispatchTable<Peaks> table{
            {1,
             "Add",
             MemberKind::Method,
             {{"Mass", VT_R8},
              {"Label", VT_BSTR, true, "peak"},
              {"Charge", VT_I4, true, int32_t(1)}},
             [](Peaks& s, DispArgs& a, Variant& r) {
                 // Arguments are read by their place in the table, whatever order the script named
                 // them in, with the defaults filled in for omitted ones. The mass is cut to a
                 // whole number, so Add 100.4 stores "peak@100/1".
                 s.items_.push_back(a.Utf8(1) + "@" + std::to_string(static_cast<int>(a.R8(0))) +
                                    "/" + std::to_string(a.I4(2)));
                 r = Variant(static_cast<int32_t>(s.items_.size()));
                 return S_OK;
             }},
            {2,
             "Count",
             MemberKind::PropertyGet,
             {},
             [](Peaks& s, DispArgs&, Variant& r) {
                 r = Variant(static_cast<int32_t>(s.items_.size()));
                 return S_OK;
             }},
            {0,
             "Item",
             MemberKind::PropertyGet,
             {{"Index", VT_I4}},
             [](Peaks& s, DispArgs& a, Variant& r) {
                 // Script indexes start at 1. Anything below that or above the count is answered
                 // with an error code before the vector is touched; for the script it becomes
                 // error 9.
                 if (a.I4(0) < 1 || a.I4(0) > static_cast<int32_t>(s.items_.size()))
                     return DISP_E_BADINDEX;
                 r = Variant(s.items_[a.I4(0) - 1]);
                 return S_OK;
             }},
            {3,
             "Title",
             MemberKind::PropertyGet,
             {},
             [](Peaks& s, DispArgs&, Variant& r) {
                 r = Variant(s.title_);
                 return S_OK;
             }},
            {3,
             "Title",
             MemberKind::PropertyPut,
             {{"Value", VT_BSTR}},
             [](Peaks& s, DispArgs& a, Variant&) {
                 s.title_ = a.Utf8(0);
                 return S_OK;
             }},
            {DISPID_NEWENUM,
             "_NewEnum",
             MemberKind::PropertyGet,
             {},
             [](Peaks& s, DispArgs&, Variant& r) {
                 // The enumerator gets its own list of values, so names added to items_ during a
                 // For Each do not show up in that loop.
                 std::vector<Variant> items;
                 for (const auto& i : s.items_)
                     items.emplace_back(i);
                 IEnumVARIANT* e = nullptr;
                 const HRESULT hr = CreateEnumVariant(std::move(items), s.GetUnknown(), &e);
                 if (FAILED(hr))
                     return hr;
                 r = Variant(static_cast<IUnknown*>(e));
                 // CreateEnumVariant hands over a reference that belongs to this function. It is
                 // given up here, once r holds the enumerator.
                 e->Release();
                 return S_OK;
             }},
        };
        return table;
    }
    std::vector<std::string> items_;
    std::string title_ = "untitled";
};

// Joins the printed lines, each closed by a line feed including the last, so that a whole run can
// be compared as one string.
std::string Output(const Engine& e) {
    std::string out;
    for (const auto& l : e.DebugOutput())
        out += l + "\n";
    return out;
}

// One object is registered under a name and under the empty name, so qualified and bare calls
// change the same list. That is why Count and Peaks.Count both print 5, and a Title set without a
// qualifier is read back through Peaks.
TEST(BasicEngine, DrivesAnObjectAsNamedExtensionAndAsDefaultObject) {
    auto peaks = MakeObject<Peaks>();
    Engine engine;
    engine.AddExtension("Peaks", peaks.Get());
    engine.AddExtension("", peaks.Get());
    // The constant stands in the script by name: Add 300, Charge:=pkChargeTwo stores "peak@300/2".
    engine.AddConstants({{"pkChargeTwo", 2}});
    const bool ok = engine.Run("Sub Main()\n"
                               "  Peaks.Add 100.4\n" // both optional arguments omitted
                               "  Peaks.Add 200, \"b\"\n"
                               "  Add 300, Charge:=pkChargeTwo\n" // default object, named argument
                               "  Add Label:=\"d\", Mass:=400\n"
                               "  Peaks.Add 500, , 3\n" // an omitted argument in the middle
                               "  Title = \"set by default\"\n"
                               "  Debug.Print Count; Peaks.Count; Title\n"
                               "  Debug.Print Peaks(2); \" \"; Peaks.Item(5)\n"
                               "  Dim p, n\n"
                               "  For Each p In Peaks\n"
                               "    n = n + 1: Debug.Print n; p\n"
                               "  Next\n"
                               "  With Peaks\n"
                               "    .Title = .Title & \"!\"\n"
                               "  End With\n"
                               "  Debug.Print Peaks.Title\n"
                               "End Sub\n");
    ASSERT_TRUE(ok) << engine.LastError().description << " line " << engine.LastError().line;
    // Numbers print with a place for the sign in front and a space behind, texts without either,
    // which explains the two spaces between the counts and the single one before each name.
    EXPECT_EQ(
        " 5  5 set by default\nb@200/1 peak@500/3\n"
        " 1 peak@100/1\n 2 b@200/1\n 3 peak@300/2\n 4 d@400/1\n 5 peak@500/3\nset by default!\n",
        Output(engine));
}

TEST(BasicEngine, ObjectErrorsReachTheScriptWithNumbers) {
    auto peaks = MakeObject<Peaks>();
    Engine engine;
    engine.AddExtension("Peaks", peaks.Get());
    // The list is empty, so any index is out of range. The 9 expected below is the error number
    // for a bad index, not the index passed.
    EXPECT_FALSE(engine.Run("Sub Main()\n  x = Peaks(9)\nEnd Sub\n"));
    EXPECT_EQ(9, engine.LastError().number);
    EXPECT_EQ(2, engine.LastError().line);
    EXPECT_FALSE(engine.Run("Sub Main()\n\n  Peaks.Missing 1\nEnd Sub\n"));
    EXPECT_EQ(438, engine.LastError().number);
    EXPECT_EQ(3, engine.LastError().line);
    EXPECT_FALSE(engine.Run("Sub Main()\n  Peaks.Add\nEnd Sub\n"));
    EXPECT_EQ(450, engine.LastError().number); // the object's table counts the arguments
    // An object variable that was declared but not Set refers to nothing, so the call fails before
    // any member is looked up.
    EXPECT_FALSE(engine.Run("Sub Main()\n  Dim o As Object\n  o.Add 1\nEnd Sub\n"));
    EXPECT_EQ(91, engine.LastError().number);
}

// Links the run's thread, which calls DebugPrint and RunEnds, with a second thread waiting in
// WaitForPrint. The flags are not reset, so one host serves one run; a later run that has to be
// waited for needs a new one.
class SignallingHost : public platform::basic::Host {
public:
    void DebugPrint(const std::string& line) override {
        {
            // The inner block gives the mutex back before Set takes it again; std::mutex is not
            // recursive, and locking it twice on one thread would hang. Storing the line first
            // also means that whoever sees printed_ finds the line in Lines.
            std::lock_guard lock(mutex_);
            lines_.push_back(line);
        }
        Set(printed_);
    }
    // Wakes the waiter when a run ends without printing, so that the thread to be joined does not
    // sit out the full time limit.
    void RunEnds() override { Set(ended_); }
    // True once the script printed; false when the run ended first or after the limit.
    bool WaitForPrint() {
        std::unique_lock lock(mutex_);
        // The condition is checked before the first wait too, so a print that came earlier is not
        // missed, and a wake-up without cause goes back to waiting.
        changed_.wait_for(lock, std::chrono::seconds(60), [this] { return printed_ || ended_; });
        return printed_;
    }
    // Returns a copy made under the lock, so the caller can read it while a run adds lines.
    std::vector<std::string> Lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    void Set(bool& flag) {
        std::lock_guard lock(mutex_);
        flag = true;
        changed_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    bool printed_ = false;
    bool ended_ = false;
    std::vector<std::string> lines_;
};

// Covers both ways into a script: Main invoked through IDispatch on a loaded module, where the
// cancel must arrive in the exception info, and Engine::Run, where it must get past On Error
// Resume Next and out of a Wait.
TEST(BasicEngine, CancelFromAnotherThreadEndsTheRunWith10202) {
    Engine engine;
    SignallingHost host;
    engine.SetHost(&host);
    ScriptError err;
    auto module = engine.LoadModule(
        "Sub Main()\n  Debug.Print \"looping\"\n  Do\n    n = n + 1\n  Loop\nEnd Sub\n", &err);
    ASSERT_TRUE(module);
    // The cancel comes once the script itself has run a line, never before the run began.
    std::thread stopper([&] {
        if (host.WaitForPrint())
            engine.Cancel();
    });
    DISPID id;
    ASSERT_EQ(S_OK, DispIdOf(module.Get(), "Main", &id));
    EXCEPINFO info{};
    const HRESULT hr = DispInvoke(module.Get(), id, DISPATCH_METHOD, {}, nullptr, &info);
    stopper.join();
    EXPECT_EQ(DISP_E_EXCEPTION, hr);
    EXPECT_EQ(10202, info.wCode);
    // The caller of an invoke owns the strings in the exception info, so they are freed here after
    // the code was read.
    ClearExcepInfo(&info);
    EXPECT_EQ(10202, engine.LastError().number);
    EXPECT_FALSE(engine.IsRunning());
    // Cancelling is not an error a handler can catch, and a new run starts afresh.
    SignallingHost second;
    // The first host has its flags set already, so waiting on it would return at once and the
    // cancel could come before the second run began.
    engine.SetHost(&second);
    std::thread stopper2([&] {
        if (second.WaitForPrint())
            engine.Cancel();
    });
    // The script waits for 60 seconds after printing. The cancel has to end that wait, and
    // "survived" would be in the lines if the error handling had swallowed it.
    EXPECT_FALSE(engine.Run("Sub Main()\n  On Error Resume Next\n  Debug.Print \"waiting\"\n  Wait "
                            "60\n  Debug.Print \"survived\"\nEnd Sub\n"));
    stopper2.join();
    EXPECT_EQ(10202, engine.LastError().number);
    EXPECT_EQ(std::vector<std::string>{"waiting"}, second.Lines());
    // The engine outlives both hosts, being declared before them, so the pointer is taken back
    // first. The run after it shows that no cancel is left pending.
    engine.SetHost(nullptr);
    EXPECT_TRUE(engine.Run("Sub Main()\n  Debug.Print \"again\"\nEnd Sub\n"));
}

// A host asks for a cancel from another thread while the module's own variables are set up
// (its line 1 runs as the module loads) and goes on once the cancel was asked.
class CancelDuringLoadHost : public platform::basic::Host {
public:
    explicit CancelDuringLoadHost(Engine& engine) : engine_(engine) {}
    void DebugPrint(const std::string& line) override { lines.push_back(line); }
    void LineReached(int line) override {
        // Acts once in the host's life. The test runs the same script a second time with this
        // host, and that run must go through.
        if (line != 1 || asked_)
            return;
        asked_ = true;
        // The join makes sure that the cancel was asked before the load goes on. The run stands
        // still in this call meanwhile, so a Cancel that waited for the run to end would block
        // both threads.
        std::thread([this] { engine_.Cancel(); }).join();
    }
    std::vector<std::string> lines;

private:
    Engine& engine_;
    bool asked_ = false;
};

// Loading a module and calling its Main are one run for the host: a cancel that lands during
// the load ends the run at Main's first line, and the next run starts afresh.
TEST(BasicEngine, ACancelDuringTheLoadEndsTheRunBeforeMain) {
    Engine engine;
    CancelDuringLoadHost host(engine);
    engine.SetHost(&host);
    EXPECT_FALSE(engine.Run("Dim shared(3)\nSub Main()\n  Debug.Print \"ran\"\nEnd Sub\n"));
    EXPECT_EQ(10202, engine.LastError().number);
    EXPECT_TRUE(host.lines.empty());
    EXPECT_FALSE(engine.IsRunning());
    EXPECT_TRUE(engine.Run("Dim shared(3)\nSub Main()\n  Debug.Print \"ran\"\nEnd Sub\n"));
    EXPECT_EQ(std::vector<std::string>{"ran"}, host.lines);
    engine.SetHost(nullptr);
}

// Treats a module as an object from outside: procedures are called by name, public variables are
// read as properties, and private ones cannot be found.
TEST(BasicEngine, ModuleFromFileCallsMainByNameAndReadsProperties) {
    TempDir dir;
    const std::string path = dir.path() + "/Sample.obm";
    ASSERT_TRUE(platform::fs::WriteTextFile(
        path, "Public Result As String\nPublic Runs As Long\nPrivate hidden\n"
              "Sub Main()\n  Runs = Runs + 1\n  Result = \"ran \" & Runs\nEnd Sub\n"
              "Function Twice(x)\n  Twice = x * 2\nEnd Function\n"));
    Engine engine;
    ScriptError err;
    auto module = engine.LoadModuleFile(path, &err);
    ASSERT_TRUE(module) << err.description;
    ASSERT_TRUE(engine.Call(module.Get(), "Main"));
    // The different spelling shows that names ignore case. The module keeps its variables between
    // calls, so Runs is 2 by now and Result reads "ran 2".
    ASSERT_TRUE(engine.Call(module.Get(), "main"));
    DISPID id;
    ASSERT_EQ(S_OK, DispIdOf(module.Get(), "Result", &id));
    Variant v;
    ASSERT_EQ(S_OK, DispGet(module.Get(), id, &v));
    EXPECT_EQ("ran 2", v.ToUtf8());
    Variant twice;
    ASSERT_TRUE(engine.Call(module.Get(), "Twice", {Variant(int32_t(21))}, &twice));
    EXPECT_EQ(42, twice.ToInt32());
    EXPECT_NE(S_OK, DispIdOf(module.Get(), "hidden", &id));
    EXPECT_FALSE(engine.Call(module.Get(), "Absent"));
    EXPECT_FALSE(engine.LoadModuleFile(dir.path() + "/none.obm", &err));
    EXPECT_EQ(53, err.number);
}

TEST(BasicEngine, SyntaxErrorReportsLineAndText) {
    Engine engine;
    ScriptError err;
    EXPECT_FALSE(engine.LoadModule("Sub Main()\n  If x Then\n  Debug.Print 1\nEnd Sub\n", &err));
    EXPECT_EQ(4, err.line);
    EXPECT_EQ("End Sub", err.lineText);
    EXPECT_FALSE(engine.LoadModule("Sub Main()\n  x = \"open\nEnd Sub\n", &err));
    EXPECT_EQ(2, err.line);
    EXPECT_EQ("Unterminated string", err.description);
}

TEST(BasicEngine, FilesWriteAndReadThroughFileNumbers) {
    TempDir dir;
    const std::string path = dir.path() + "/out.txt";
    Engine engine;
    const bool ok = engine.Run("Sub Main()\n"
                               "  Dim f, line, n\n"
                               "  f = FreeFile\n"
                               "  Open \"" +
                               path +
                               "\" For Output As #f\n"
                               "  Print #f, \"first\"; 1\n"
                               "  Print #f, \"second\"\n"
                               "  Close #f\n"
                               "  Open \"" +
                               path +
                               "\" For Append As #1\n"
                               "  Print #1, \"third\"\n"
                               "  Close\n"
                               "  Open \"" +
                               path +
                               "\" For Input As #2\n"
                               "  Do While Not EOF(2)\n"
                               "    Line Input #2, line\n"
                               "    n = n + 1: Debug.Print n; line\n"
                               "  Loop\n"
                               "  Close #2\n"
                               "  Line Input #2, line\n"
                               "End Sub\n");
    EXPECT_FALSE(ok);
    EXPECT_EQ(52, engine.LastError().number);
    EXPECT_EQ(17, engine.LastError().line);
    // Line Input takes off the line end but keeps the rest, so the space behind the printed number
    // 1 is still there when the line is read back.
    EXPECT_EQ(" 1 first 1 \n 2 second\n 3 third\n", Output(engine));
    std::string bytes;
    ASSERT_TRUE(platform::fs::ReadFile(path, bytes));
    EXPECT_EQ("first 1 \r\nsecond\r\nthird\r\n",
              bytes); // a number with its sign space and a trailing space
    EXPECT_FALSE(engine.Run("Sub Main()\n  Open \"" + dir.path() +
                            "/missing.txt\" For Input As #1\nEnd Sub\n"));
    EXPECT_EQ(53, engine.LastError().number);
}

// Notes what the engine sends to its host and gives fixed answers, so that scripts with dialogs
// run unattended.
class RecordingHost : public platform::basic::Host {
public:
    void DebugPrint(const std::string& line) override { lines.push_back(line); }
    int MessageBox(const std::string& text, const std::string& title, int type) override {
        boxes.push_back(title + "|" + text + "|" + std::to_string(type));
        return 7; // No
    }
    std::optional<std::string> InputBox(const std::string& prompt, const std::string&,
                                        const std::string&) override {
        // No value stands for a dialog that was cancelled, which the script receives as an empty
        // text. Any other prompt gets "typed"; the title and default are ignored.
        return prompt == "cancel" ? std::nullopt : std::optional<std::string>("typed");
    }
    void RunBegins() override { ++begins; }
    void RunEnds() override { ++ends; }
    void ErrorAlert(const platform::basic::ScriptError& e) override { alerts.push_back(e.number); }
    std::vector<std::string> lines, boxes;
    std::vector<int> alerts;
    int begins = 0, ends = 0;
};

// The script gives MsgBox no title, so the caption set on the engine takes its place. The type is
// the sum of the two flags, vbYesNo 4 and vbQuestion 32, which makes 36.
TEST(BasicEngine, MessageAndInputBoxesGoThroughTheHost) {
    RecordingHost host;
    Engine engine;
    engine.SetHost(&host);
    engine.SetCaption("Method Script");
    EXPECT_TRUE(
        engine.Run("Sub Main()\n"
                   "  If MsgBox(\"Go on?\", vbYesNo + vbQuestion) = vbNo Then Debug.Print \"no\"\n"
                   "  Debug.Print InputBox(\"name\", \"T\", \"d\"); \"/\"; InputBox(\"cancel\")\n"
                   "End Sub\n"));
    ASSERT_EQ(1u, host.boxes.size());
    EXPECT_EQ("Method Script|Go on?|36", host.boxes[0]);
    EXPECT_EQ((std::vector<std::string>{"no", "typed/"}), host.lines);
    EXPECT_FALSE(engine.Run("Sub Main()\n  Err.Raise 513\nEnd Sub\n"));
    EXPECT_EQ(std::vector<int>{513}, host.alerts);
    // The second run ended with an error. Equal counts show that the host hears of the end of a
    // failed run too.
    EXPECT_EQ(host.begins, host.ends);
    EXPECT_EQ(2, host.begins);
}

} // namespace

// Texts that must be refused when they load, with the error number and line, and never
// crash: constants that call or reach members, literals out of range, nesting beyond
// what the interpreter may walk.
TEST(BasicEngine, RefusesBadTextsWhenTheyLoad) {
    // Three texts that nest too deep in different ways. These are parentheses inside parentheses,
    // refused on the line that holds them.
    const std::string deepParens = "Sub Main()\n  x = " + std::string(5000, '(') + "1" +
                                   std::string(5000, ')') + "\nEnd Sub\n";
    // No brackets here, but additions group to the left, ((1 + 1) + 1) and so on, so a tree of
    // them is as deep as the chain is long.
    std::string longChain = "Sub Main()\n  x = 1";
    for (int k = 0; k < 5000; ++k)
        longChain += " + 1";
    longChain += "\nEnd Sub\n";
    std::string deepIf = "Sub Main()\n";
    for (int k = 0; k < 500; ++k)
        deepIf += "If 1 Then\n";
    struct Case {
        std::string text;
        int32_t number;
        int line;
    };
    // The numbers sort the rows by kind: 1 for text that is not allowed where it stands, 6 for a
    // value beyond its type, 13 for a type that does not fit. In the second Enum with error 6, B
    // would be 2147483647 + 1, so the line reported is that of B.
    const Case cases[] = {
        {"Function h(a)\nh = a\nEnd Function\nConst A = h(1)\n", 1, 4},
        {"Const A = .k\n", 1, 1},
        {"Const A = New Collection\n", 1, 1},
        {"Sub Main()\n  Const B = Len(\"x\")\nEnd Sub\n", 1, 2},
        {"Sub Main()\n  Const B = .k\nEnd Sub\n", 1, 2},
        {"Sub F(Optional a = .k)\nEnd Sub\n", 1, 1},
        {"Sub F(Optional a = h(1))\nEnd Sub\n", 1, 1},
        {"Enum E\n  A = .k\nEnd Enum\n", 1, 2},
        {"Enum E\n  A = 1 / 0\nEnd Enum\n", 1, 2},
        {"Dim v\nConst A = v\n", 1, 2},
        {"Sub Main()\n  x = 3e80@\nEnd Sub\n", 6, 2},
        {"Sub Main()\n  x = 99999999999&\nEnd Sub\n", 6, 2},
        {"Sub Main()\n  x = 40000%\nEnd Sub\n", 6, 2},
        {"Sub Main()\n  x = 1e39!\nEnd Sub\n", 6, 2},
        {"Sub Main()\n  x = 1e999\nEnd Sub\n", 6, 2},
        {"Sub Main()\n  x = &H1FFFFFFFF\nEnd Sub\n", 6, 2},
        {"Enum E\n  A = 2147483647\n  B\nEnd Enum\n", 6, 3},
        {"Type T\n  a As T\nEnd Type\n", 13, 0},
        {"Type T\nEnd Type\n", 1, 2},
        {"Sub Main()\n  Dim s As String * 0\nEnd Sub\n", 1, 2},
        {deepParens, 1, 2},
        {longChain, 1, 2},
        {deepIf, 1, 101},
    };
    // Each text gets a fresh engine, so an error left by one row cannot pass for that of the next.
    // The messages show only the first 80 characters, because the deep texts run to thousands.
    for (const Case& c : cases) {
        Engine engine;
        ScriptError err;
        EXPECT_FALSE(engine.LoadModule(c.text, &err)) << c.text.substr(0, 80);
        EXPECT_EQ(c.number, err.number) << c.text.substr(0, 80) << ": " << err.description;
        EXPECT_EQ(c.line, err.line) << c.text.substr(0, 80) << ": " << err.description;
        EXPECT_FALSE(err.description.empty());
    }
    // What the refusals must not take away: constants of constants, built-in constants,
    // negative literals at the edge of their type.
    Engine engine;
    ASSERT_TRUE(
        engine.Run("Const A = 2, B = A * 3 & vbTab\nSub Main()\n  Const C = -B\n"
                   "  Debug.Print A; B; C; -32767%; 2147483647&; 922337203685477@\nEnd Sub\n"))
        << engine.LastError().description;
    // B is the text "6" with a tab, since & joins texts, so it prints without the spaces of a
    // number. C negates it, which turns the text back into a number and gives -6.
    EXPECT_EQ(" 2 6\t-6 -32767  2147483647  922337203685477 \n", Output(engine));
}

// A run that stops with an error closes what it opened: the text printed so far is in
// the file, whole, and the file number is free for the next run.
TEST(BasicEngine, ARunThatFailsClosesItsFiles) {
    TempDir dir;
    const std::string path = dir.path() + "/log.txt";
    // The file has contents beforehand, so the comparison below also shows that opening for Output
    // replaces them and does not add to them.
    ASSERT_TRUE(platform::fs::WriteFile(path, "old contents\r\n"));
    Engine engine;
    // The division by zero comes while number 1 is still open and the script has no Close, so
    // closing is left to the engine.
    const std::string script =
        "Sub Main()\n  Open \"" + path +
        "\" For Output As #1\n"
        "  Print #1, \"one\"\n  Print #1, \"two\"\n  Debug.Print 1 / 0\nEnd Sub\n";
    EXPECT_FALSE(engine.Run(script));
    EXPECT_EQ(11, engine.LastError().number);
    std::string bytes;
    ASSERT_TRUE(platform::fs::ReadFile(path, bytes));
    EXPECT_EQ("one\r\ntwo\r\n", bytes);
    EXPECT_FALSE(engine.Run(script)); // number 1 is free again: the same error, not 55
    EXPECT_EQ(11, engine.LastError().number);
    std::vector<platform::fs::DirEntry> entries;
    ASSERT_TRUE(platform::fs::FindFiles(dir.path() + "/*", entries));
    EXPECT_EQ(1u, entries.size()) << "no temporary file is left beside it";
}

// A typed array reaches an object as an array of its type, so the object's own checks
// see doubles, not variants.
TEST(BasicEngine, TypedArraysReachObjectsAsTheirType) {
    Engine engine;
    ASSERT_TRUE(engine.Run(
        "Sub Main()\n  Dim d(1 To 2) As Double, s() As String\n  d(2) = 2.5\n  ReDim s(0)\n"
        "  s(0) = 7\n  Debug.Print VarType(d); VarType(s); TypeName(s(0)); d(1); d(2)\nEnd Sub\n"))
        << engine.LastError().description;
    // An array's VarType is 8192 plus that of its elements: 8197 is 8192 + 5 for Double and 8200
    // is 8192 + 8 for String. The 7 was stored as a text, and d(1), which was not assigned, is 0.
    EXPECT_EQ(" 8197  8200 String 0  2.5 \n", Output(engine));
    platform::com::ComPtr<IDispatch> m =
        engine.LoadModule("Function Values()\n  Dim v(2) As Long\n  v(1) = 4\n"
                          "  Values = v\nEnd Function\n");
    ASSERT_TRUE(m);
    Variant result;
    ASSERT_TRUE(engine.Call(m.Get(), "Values", {}, &result));
    ASSERT_EQ(VT_ARRAY | VT_I4, result.vt);
    int32_t second = 0;
    // Dim v(2) has the elements 0 to 2, so index 1 is the v(1) that the script set to 4.
    const int32_t index = 1;
    ASSERT_EQ(S_OK, SafeArrayGetElement(result.parray, &index, &second));
    EXPECT_EQ(4, second);
}

// Texts and values a script hands to the conversions that once overflowed: no date, no
// crash.
TEST(BasicEngine, OutOfRangeDatesAndNumbersAreRefused) {
    Engine engine;
    ASSERT_TRUE(engine.Run(
        "Sub Main()\n  Debug.Print IsDate(\"1215752191:30\"); IsDate(\"25:00\"); IsDate(\"10:61\");"
        " IsDate(\"99999999999-1-1\"); IsDate(\"12000-1-1\"); IsDate(\"23:59:59\")\n"
        "  On Error Resume Next\n  Debug.Print CDate(\"24:00\")\n  Debug.Print Err.Number\nEnd "
        "Sub\n"))
        << engine.LastError().description;
    // Only the last of the six texts is a date. CDate fails before its line is printed, so no
    // empty line stands before the 13.
    EXPECT_EQ("FalseFalseFalseFalseFalseTrue\n 13 \n", Output(engine));
    // Values beyond what their type holds end in error 6, never in an undefined conversion.
    engine.ClearDebugOutput();
    // Each step is followed by Err.Clear, so that a step which raises nothing would print 0 and
    // not the 6 of the step before. The Single case is 3E+38 times 10, above the largest Single of
    // about 3.4E+38; the DateDiff spans some 9900 years, about 3E+11 seconds, more than a Long
    // holds.
    ASSERT_TRUE(engine.Run(
        "Sub Main()\n  Dim s As Single\n  On Error Resume Next\n  Debug.Print CDate(1E+300)\n"
        "  Debug.Print Err.Number: Err.Clear\n  s = 3E+38: s = s * 10!\n  Debug.Print Err.Number: "
        "Err.Clear\n"
        "  Debug.Print DateAdd(\"m\", 1E+20, #1/1/2000#)\n  Debug.Print Err.Number: Err.Clear\n"
        "  Debug.Print DateDiff(\"s\", #1/1/100#, #12/31/9999#)\n  Debug.Print Err.Number: "
        "Err.Clear\n"
        "  Debug.Print DateSerial(99999, 1, 1)\n  Debug.Print Err.Number: Err.Clear\n"
        "  Debug.Print IsNumeric(\"nan\"); IsNumeric(\"inf\"); Rnd(-1E+300) < 1\nEnd Sub\n"))
        << engine.LastError().description;
    EXPECT_EQ(" 6 \n 6 \n 6 \n 6 \n 6 \nFalseFalseTrue\n", Output(engine));
}

// Tells when the script has printed, so that a Cancel sent after it reaches the run
// itself (a run clears earlier cancels as it begins).

// An enumerator that never runs out, so that a For Each over it ends only by a cancel.
class EndlessEnum final : public ComObject<IEnumVARIANT> {
public:
    // Fills every slot asked for and returns S_OK. The end of an enumeration is told by S_FALSE,
    // which is not returned here, so the caller gets no reason to stop.
    HRESULT Next(ULONG count, VARIANT* items, ULONG* fetched) override {
        // By the rules of the interface the fetched count may be left out only when a single item
        // is asked for.
        if (!items || (count > 1 && !fetched))
            return E_POINTER;
        for (ULONG k = 0; k < count; ++k) {
            // The slots arrive without defined contents, so each is initialised before its type
            // and value are set.
            VariantInit(&items[k]);
            items[k].vt = VT_I4;
            items[k].lVal = 1;
        }
        if (fetched)
            *fetched = count;
        return S_OK;
    }
    // There is no position to move or to set back, because every item is the same 1. Clone can
    // hand out a new object for the same reason.
    HRESULT Skip(ULONG) override { return S_OK; }
    HRESULT Reset() override { return S_OK; }
    HRESULT Clone(IEnumVARIANT** copy) override {
        if (!copy)
            return E_POINTER;
        *copy = new EndlessEnum;
        (*copy)->AddRef();
        return S_OK;
    }
};

class EndlessCollection final : public ComObject<DispatchImpl<EndlessCollection>> {
public:
    static const DispatchTable<EndlessCollection>& Table() {
        static const DispatchTable<EndlessCollection> table{
            {DISPID_NEWENUM,
             "_NewEnum",
             MemberKind::PropertyGet,
             {},
             [](EndlessCollection&, DispArgs&, Variant& r) {
                 // A reference is held on the new enumerator while r takes it over and is given up
                 // afterwards; r then has the one that keeps it alive for the loop.
                 IEnumVARIANT* e = new EndlessEnum;
                 e->AddRef();
                 r = Variant(static_cast<IUnknown*>(e));
                 e->Release();
                 return S_OK;
             }},
        };
        return table;
    }
};

// Every loop form ends when the run is cancelled, also when its body has no statement
// (or never reaches one) where cancels are looked for.
TEST(BasicEngine, CancelEndsALoopWithAnEmptyBody) {
    // A loop form, named for the failure message, and the script lines that go into Main after the
    // print.
    struct Case {
        const char* form;
        const char* loop; // runs after the script printed; ends only by the cancel
    };
    // Some rows need a second look. n - 2 is 7, and any number but 0 counts as true. The two
    // counted loops would end by themselves, but only after a billion turns or more. In the Resume
    // row the handler sends the run back to the line that raised the error, which raises it again.
    const Case cases[] = {
        {"While ... Wend", "  n = 9\n  While n - 2: Wend\n"},
        {"Do ... Loop", "  Do: Loop\n"},
        {"Do While", "  x = True\n  Do While x: Loop\n"},
        {"Do Until", "  x = False\n  Do Until x: Loop\n"},
        {"Loop While", "  x = True\n  Do: Loop While x\n"},
        {"Loop Until", "  x = False\n  Do: Loop Until x\n"},
        {"For ... Next", "  For i = 1 To 1E9: Next\n"},
        {"For with a Long counter", "  Dim k As Long\n  For k = 1 To 2147483647: Next\n"},
        {"For Each over a collection", "  For Each v In Endless: Next\n"},
        {"number label, GoTo itself", "10 GoTo 10\n"},
        {"label, GoTo itself", "a: GoTo a\n"},
        {"GoTo back from a nested block", "b:\n  If True Then\n    GoTo b\n  End If\n"},
        {"Resume of a failing line",
         "  On Error GoTo h\n  Err.Raise 5\n  Exit Sub\nh:\n  Resume\n"},
        {"calls of an empty Sub", "  Do\n    Idle\n  Loop\n"},
    };
    // One collection serves all rows, since it keeps no state and makes a new enumerator for each
    // loop.
    auto endless = MakeObject<EndlessCollection>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        Engine engine;
        SignallingHost host;
        engine.SetHost(&host);
        engine.AddExtension("Endless", endless.Get());
        std::thread stopper([&] {
            if (host.WaitForPrint())
                engine.Cancel();
        });
        // The print comes before the loop and releases the stopper, so the cancel reaches a run
        // that has begun. Idle is defined in every text, though only the last row calls it.
        const std::string script =
            std::string("Sub Idle()\nEnd Sub\n\nSub Main()\n  Debug.Print \"looping\"\n") + c.loop +
            "End Sub\n";
        EXPECT_FALSE(engine.Run(script));
        stopper.join();
        EXPECT_EQ(platform::basic::kErrorCancelled, engine.LastError().number)
            << engine.LastError().description;
    }
}
