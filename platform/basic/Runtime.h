#pragma once
// The engine's inner parts: values and their operators, the syntax tree, the
// interpreter's frames. Not for use outside platform/basic.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/basic/Engine.h"
#include "platform/com/EnumVariant.h"

namespace platform::basic {

using com::Variant;
using com::VARIANT;
using com::VARTYPE;

// A run-time error of the script (number as the Err object shows it).
struct BasicError {
    int32_t number;
    std::string description;
    std::string source;
    std::string helpFile;
    int32_t helpContext = 0;
    int line = 0;
};
[[noreturn]] void Raise(int32_t number, std::string description = {});
std::string ErrorText(int32_t number);

// Values ------------------------------------------------------------------------------
std::u16string Lower(std::u16string_view s);
bool IEquals(std::u16string_view a, std::u16string_view b);
std::string U8(std::u16string_view s);
std::u16string U16(std::string_view s);

const VARIANT& Deref(const VARIANT& v);
bool IsNumericType(VARTYPE vt);
std::u16string ToStr(const VARIANT& v);
double ToDbl(const VARIANT& v);
int32_t ToLng(const VARIANT& v);
int16_t ToInt(const VARIANT& v);
bool ToBool(const VARIANT& v);
double ToDate(const VARIANT& v);
Variant Str(std::u16string_view s);
Variant DateValue(double d);
// Converts to a declared type (VT_VARIANT keeps the value); errors 13 and 6.
Variant Coerce(const VARIANT& v, VARTYPE type);
std::string FormatDate(double d, bool withDate, bool withTime);
bool ParseNumber(std::u16string_view text, double& out);
bool ParseDate(std::u16string_view text, double& out);

enum class BinOp { Add, Sub, Mul, Div, IntDiv, Mod, Pow, Cat, Eq, Ne, Lt, Gt, Le, Ge, Like, Is, And, Or, Xor, Eqv, Imp };
Variant Binary(BinOp op, const VARIANT& a, const VARIANT& b, bool textCompare);
Variant Negate(const VARIANT& a);
Variant Not(const VARIANT& a);
bool Like(std::u16string_view text, std::u16string_view pattern, bool textCompare);
// -1, 0, 1; Null operands give 2.
int Compare(const VARIANT& a, const VARIANT& b, bool textCompare);

// Arrays of Variant (VT_ARRAY|VT_VARIANT).
Variant MakeArray(const std::vector<std::pair<int32_t, int32_t>>& bounds);
Variant* ArrayElement(const VARIANT& array, const std::vector<int32_t>& indices);

// Syntax tree ------------------------------------------------------------------------
struct Ctx;
struct Proc;
struct ModuleCode;

enum class Flow { Normal, ExitFor, ExitDo, ExitProc, Goto, Resume, ResumeNext, ResumeLabel };

struct Expr {
    int line = 0;
    virtual ~Expr() = default;
    virtual Variant Eval(Ctx& c) = 0;
    // A storage place, or null when the expression is not a variable or element.
    virtual Variant* Ref(Ctx&) { return nullptr; }
    // Assignment to the expression (Let when isSet is false).
    virtual void Assign(Ctx& c, Variant value, bool isSet);
};
using ExprPtr = std::unique_ptr<Expr>;

struct Arg {
    std::u16string name; // named argument
    ExprPtr value;       // null: omitted
};

struct Stmt {
    int line = 0;
    virtual ~Stmt() = default;
    virtual Flow Exec(Ctx& c) = 0;
};
using StmtPtr = std::unique_ptr<Stmt>;

struct Block {
    std::vector<StmtPtr> stmts;
    std::unordered_map<std::u16string, size_t> labels; // lower-case label → index
};

struct VarDecl {
    std::u16string name;
    VARTYPE type = com::VT_VARIANT;
    bool isArray = false;
    std::vector<std::pair<ExprPtr, ExprPtr>> bounds; // lower (may be null), upper
    bool dynamic = false;                            // "()" without bounds
    bool isNew = false;
};

struct ParamDecl {
    std::u16string name;
    VARTYPE type = com::VT_VARIANT;
    bool byVal = false;
    bool optional = false;
    bool isArray = false;
    bool paramArray = false;
    ExprPtr defaultValue;
};

struct Proc {
    std::u16string name;
    bool isFunction = false;
    int kind = 0; // 0 Sub/Function, 1 Property Get, 2 Property Let, 3 Property Set
    bool isPrivate = false;
    VARTYPE returnType = com::VT_VARIANT;
    std::vector<ParamDecl> params;
    Block body;
    int line = 0;
    ModuleCode* module = nullptr;
    // Local names → slot; params first, then Dim'd and implicit locals.
    std::unordered_map<std::u16string, int> slots;
    std::vector<VARTYPE> slotTypes;
    std::vector<int> staticSlots;
    int resultSlot = -1;
    int Slot(const std::u16string& lowerName, VARTYPE type);
};

struct ModuleVar {
    std::u16string name;
    bool isPublic = true;
    bool isConst = false;
    VARTYPE type = com::VT_VARIANT;
    Variant value;
};

struct ModuleCode {
    std::vector<std::string> lines;
    std::vector<std::unique_ptr<Proc>> procs;
    std::unordered_map<std::u16string, Proc*> procByName; // lower-case
    std::vector<ModuleVar> vars;
    std::unordered_map<std::u16string, int> varByName;
    Block init; // module-level Dim/Const with initialisers, run at load
    bool textCompare = false;
    bool explicitVars = false;
    EngineState* engine = nullptr;
};

// Parses a module; throws ScriptError on a syntax error.
std::unique_ptr<ModuleCode> ParseModule(const std::string& text);

// Frames ------------------------------------------------------------------------------
struct Frame {
    Proc* proc = nullptr;
    std::deque<Variant> storage;
    std::vector<Variant*> slots;
    std::vector<VARTYPE> types;
    int line = 0;
    // Error handling.
    enum class OnError { None, ResumeNext, Goto } onError = OnError::None;
    std::u16string handlerLabel;
    bool inHandler = false;
    std::u16string gotoLabel;
    std::vector<Variant> withStack;
};

struct Ctx {
    EngineState* engine;
    ModuleCode* module;
    Frame* frame;
};

// The engine's shared state -----------------------------------------------------------
struct FileHandle;

struct EngineState {
    Host defaultHost;
    Host* host = &defaultHost;
    std::vector<std::string> debugOutput;
    std::string pendingPrint; // Debug.Print ending in ; or ,
    std::vector<std::pair<std::u16string, com::ComPtr<com::IDispatch>>> named; // lower-case name
    com::ComPtr<com::IDispatch> defaultObject;
    std::unordered_map<std::u16string, int32_t> constants;
    std::atomic<bool> cancel{false};
    uint64_t generation = 1; // counts changes of the extensions and loaded modules
    std::atomic<int> running{0};
    ScriptError lastError;
    std::string caption;
    std::vector<std::unique_ptr<ModuleCode>> modules;
    com::ComPtr<com::IDispatch> errObject;
    BasicError err{0, {}, {}, {}, 0, 0}; // the Err object's contents
    int erl = 0;
    std::map<int, std::unique_ptr<FileHandle>> files;
    int depth = 0;
    uint32_t rndSeed = 0x50000;
    double lastRnd = 0;
    std::unordered_map<Proc*, std::deque<Variant>> statics;

    EngineState();
    ~EngineState();
    void Print(const std::string& line);
    Variant CallProc(Proc* proc, std::vector<Variant*>& byRef, std::vector<Variant>& values, size_t count);
    // Runs a call from outside the scripts: counts the run, starts it fresh when it is
    // the outermost one, records a failure as the last error.
    template <class F>
    Variant TopLevel(F&& call, bool notify = true) {
        const bool outer = running.fetch_add(1) == 0;
        if (outer) {
            cancel = false;
            pauseRequested = false;
            err = BasicError{0, {}, {}, {}, 0, 0};
            if (notify) host->RunBegins();
        }
        struct End {
            EngineState* e;
            bool notify;
            ~End() {
                e->running--;
                if (notify) e->host->RunEnds();
            }
        } end{this, outer && notify};
        try {
            return call();
        } catch (BasicError& e) {
            if (outer) RecordError(e);
            throw;
        }
    }
    void RecordError(const BasicError& e);
    void CheckCancel() {
        if (cancel.load(std::memory_order_relaxed) || pauseRequested.load(std::memory_order_relaxed)) Interrupted();
    }
    // Stops with 10202 when cancelled; waits while paused.
    void Interrupted();
    std::atomic<bool> pauseRequested{false};
    std::atomic<bool> paused{false};
    bool reportLines = false; // the host wants LineReached
    std::mutex pauseMutex;
    std::condition_variable pauseChanged;
};

void RunModuleInit(EngineState& e, ModuleCode& m);

// Built-in functions: null when the name is not one.
using Builtin = Variant (*)(Ctx& c, std::vector<Variant>& args);
Builtin FindBuiltin(const std::u16string& lowerName);
// Built-in constants (vbCrLf, vbYes, ...): false when unknown.
bool FindBuiltinConstant(const std::u16string& lowerName, Variant& out);

// Late-bound calls.
Variant Invoke(com::IDispatch* object, const std::u16string& name, uint16_t flags, std::vector<Variant>& args,
               const std::vector<std::u16string>& names, std::vector<Variant*>* refs = nullptr);
Variant InvokeId(com::IDispatch* object, com::DISPID id, uint16_t flags, std::vector<Variant>& args,
                 const std::vector<std::u16string>& names, std::vector<Variant*>* refs = nullptr);
bool HasMember(com::IDispatch* object, const std::u16string& name);
com::ComPtr<com::IDispatch> CreateErrObject(EngineState* engine);
com::ComPtr<com::IDispatch> CreateModuleObject(EngineState* engine, ModuleCode* module);
ModuleCode* ModuleOf(com::IDispatch* object);

// File numbers.
struct FileHandle {
    int mode = 0; // 1 input, 2 output, 3 append
    std::string path;
    std::vector<std::string> lines;
    size_t next = 0;
    std::string out;
};
void FileOpen(EngineState& e, const std::u16string& path, int mode, int number);
void FileClose(EngineState& e, int number);
void FilePrint(EngineState& e, int number, const std::string& text);
bool FileLineInput(EngineState& e, int number, std::string& line);

} // namespace platform::basic
