#pragma once
// The Basic macro engine: a VBA-compatible interpreter for the processing methods'
// scripts and the macro modules. Values are VARIANTs; objects are reached late-bound
// through IDispatch. The engine has no user interface: message boxes, input boxes and
// Debug output go through a Host that the program (or the editor window) supplies.
//
// One engine holds one set of extensions (named objects, the unnamed default object
// whose members scripts call without a qualifier, and constant tables standing for a
// type library's enumerations) and any number of loaded modules. A run can be cancelled
// from any thread; it then ends with error 10202.

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/com/Dispatch.h"

namespace platform::basic {

// The error number a run cancelled by the program ends with.
inline constexpr int32_t kErrorCancelled = 10202;

struct ScriptError {
    int32_t number = 0; // 0: no error
    int line = 0;       // 1-based line of the module text, 0 when unknown
    std::string description;
    std::string source;
    std::string helpFile;
    int32_t helpContext = 0;
    std::string lineText; // the text of that line (syntax errors)
};

class Host {
public:
    virtual ~Host() = default;
    virtual void DebugPrint(const std::string& line);
    // MsgBox: the button pressed (1 OK, 2 Cancel, 6 Yes, 7 No...). The default answers
    // the box's default button without showing anything.
    virtual int MessageBox(const std::string& text, const std::string& title, int type);
    // InputBox: nullopt when cancelled.
    virtual std::optional<std::string> InputBox(const std::string& prompt, const std::string& title,
                                                const std::string& defaultText);
    // Called as runs begin and end (the editor marks its state from them).
    virtual void RunBegins() {}
    virtual void RunEnds() {}
    virtual void RunPauses() {}
    virtual void RunResumes() {}
    virtual void ErrorAlert(const ScriptError&) {}
    // The current line of a running script (the editor marks it); called often.
    virtual void LineReached(int) {}
};

class Module;
struct EngineState;

// Debugging ---------------------------------------------------------------------------
// An engine given a Debugger stops its runs at breakpoints, after steps and on Pause,
// and asks the debugger on the run thread how to go on. An engine without one (the
// silent runner's, a macro module's) never stops: breakpoints belong to the editor.

// One procedure of the call stack, as a stop shows it.
struct DebugFrame {
    std::string procedure; // as declared
    int line = 0;          // the line it stands on
    // Its parameters and local variables in declaration order: name, value as shown.
    std::vector<std::pair<std::string, std::string>> locals;
};

enum class DebugAction { Continue, StepInto, StepOver, StepOut, RunToLine };
enum class StopReason { Breakpoint, Step, Pause };

// What a stopped run offers its debugger while it waits.
class DebugStop {
public:
    virtual ~DebugStop() = default;
    virtual int Line() const = 0;
    virtual StopReason Reason() const = 0;
    // Innermost procedure first.
    virtual std::vector<DebugFrame> CallStack() const = 0;
    // The value of an expression in the innermost procedure as shown (texts quoted);
    // false with the error's text. It creates no variable and leaves Err alone.
    virtual bool Evaluate(const std::string& expression, std::string& value) = 0;
    // Makes the first statement of a line the next one to run. It must lie in the
    // innermost procedure, in the block being run or one around it (not inside a loop or
    // branch that is not entered); false otherwise, and nothing changes.
    virtual bool SetNextStatement(int line) = 0;
};

class Debugger {
public:
    virtual ~Debugger() = default;
    // Called on the run thread at each stop; the run goes on as the answer says
    // (runToLine: the line of RunToLine). A Cancel while stopped ends the run.
    virtual DebugAction Stopped(DebugStop& stop, int& runToLine) = 0;
};

// A value as the debugger shows it: texts quoted, Empty, Null, Nothing, objects and
// arrays by kind.
std::string ShowValue(const com::VARIANT& value);

// The enumerations of a type library, registered once by the program that owns it, so
// that an engine given the library's extension text knows them (AddTypeLibraryExtension).
// A later registration of the same library and version replaces the earlier one.
void RegisterTypeLibrary(const std::string& libid, int major, int minor,
                         std::vector<std::pair<std::string, int32_t>> constants);

class Engine {
public:
    // The engine's name and version, as its About box shows them.
    static constexpr const char* kName = "Peakora Basic macro engine";
    static constexpr const char* kVersion = "1.0";

    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    void SetHost(Host* host); // null: the default host (Debug.Print to DebugOutput())

    // An empty name makes the object the unnamed default object.
    void AddExtension(const std::string& name, com::IDispatch* object);
    // A type library's enumerations: constants the scripts see by name.
    void AddConstants(const std::vector<std::pair<std::string, int32_t>>& constants);
    // A type library given by its extension text "{LIBID}#major.minor#lcid" (as the
    // program names its library to the engine): the enumerations registered for that
    // library and version become constants. false for a text that names no registered
    // library (nothing is added).
    bool AddTypeLibraryExtension(const std::string& text);
    void RemoveExtensions();

    // Parses the text as a module; null with the error (line and text) on a syntax
    // error. The module instance is a dispatch object: its procedures are methods, its
    // public variables properties. It must not outlive the engine.
    com::ComPtr<com::IDispatch> LoadModule(const std::string& text, ScriptError* error = nullptr);
    com::ComPtr<com::IDispatch> LoadModuleFile(const std::string& path,
                                               ScriptError* error = nullptr);

    // Loads the text and calls its Main. false with LastError() set on failure.
    bool Run(const std::string& text);
    // Calls a procedure of a loaded module by name (as the dispatch object does).
    bool Call(com::IDispatch* module, const std::string& name,
              const std::vector<com::Variant>& args = {}, com::Variant* result = nullptr);

    // One run as the host sees it. Loading a module and calling its Main are two calls
    // into the engine; inside a scope they are one run: the engine counts as running from
    // the scope's start, and a Cancel or Pause that lands during the load or between the
    // calls holds for the script's first statement instead of being cleared by the call's
    // fresh start. Run opens one itself; scopes nest.
    class RunScope {
    public:
        explicit RunScope(Engine& engine);
        ~RunScope();
        RunScope(const RunScope&) = delete;
        RunScope& operator=(const RunScope&) = delete;

    private:
        EngineState& state_;
    };

    // From any thread: the running script stops at its next statement with 10202.
    void Cancel();
    // From any thread: the running script waits before its next statement until
    // Resume (or Cancel).
    void Pause();
    void Resume();
    bool IsPaused() const;
    bool IsRunning() const;
    const ScriptError& LastError() const;

    // The debugger asked at stops (null: runs never stop). Set it between runs.
    void SetDebugger(Debugger* debugger);
    // How the next run starts: Continue (runs to a breakpoint), StepInto (stops at the
    // first statement) or RunToLine.
    void SetStartAction(DebugAction action, int line = 0);
    // Breakpoints by line of the module text; they may change while a run goes on.
    void SetBreakpoint(int line, bool on);
    bool HasBreakpoint(int line) const;
    std::vector<int> Breakpoints() const;
    void ClearBreakpoints();

    // The names scripts can use besides their own: the built-in functions and constants,
    // the named extensions and the constants of the type libraries added.
    std::vector<std::string> KnownNames() const;

    std::string Caption() const;
    void SetCaption(const std::string& caption);

    // What Debug.Print wrote with the default host, one line each.
    const std::vector<std::string>& DebugOutput() const;
    void ClearDebugOutput();

    EngineState& State() { return *state_; }

private:
    std::unique_ptr<EngineState> state_;
};

} // namespace platform::basic
