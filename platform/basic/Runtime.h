#pragma once
// The engine's inner parts: values and their operators, the syntax tree, the
// interpreter's frames. Not for use outside platform/basic.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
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
// The longest text a script may build (error 14 beyond), so that no loop of joins
// exhausts the memory before the script can be stopped.
inline constexpr size_t kMaxStringLength = size_t{1} << 28;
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

enum class BinOp {
    Add,
    Sub,
    Mul,
    Div,
    IntDiv,
    Mod,
    Pow,
    Cat,
    Eq,
    Ne,
    Lt,
    Gt,
    Le,
    Ge,
    Like,
    Is,
    And,
    Or,
    Xor,
    Eqv,
    Imp
};
Variant Binary(BinOp op, const VARIANT& a, const VARIANT& b, bool textCompare);
Variant Negate(const VARIANT& a);
Variant Not(const VARIANT& a);
bool Like(std::u16string_view text, std::u16string_view pattern, bool textCompare);
// -1, 0, 1; Null operands give 2.
int Compare(const VARIANT& a, const VARIANT& b, bool textCompare);

// The indices of an element (at most 60 dimensions), kept without allocating.
struct Indices {
    int32_t values[60];
    size_t count = 0;
    Indices() = default;
    Indices(std::initializer_list<int32_t> list) {
        for (int32_t v : list)
            values[count++] = v;
    }
    Indices(const std::vector<int32_t>& list);
    void Push(int32_t v);
    const int32_t* data() const { return values; }
    size_t size() const { return count; }
};

// Declared types beyond the VARTYPEs: a fixed-length string (String * n) is
// kFixedString | n, a user-defined type kUserType with the type's name beside it.
inline constexpr VARTYPE kFixedString = 0x8000;
inline constexpr VARTYPE kUserType = 36; // the number of VT_RECORD
inline bool IsFixedString(VARTYPE t) {
    return (t & kFixedString) != 0;
}
inline int FixedLength(VARTYPE t) {
    return t & 0x7FFF;
}

// Arrays: elements of a declared type are stored as that type (Dim a() As Double is
// VT_ARRAY|VT_R8), so that objects receive them as such and new elements start at 0;
// Variant arrays and arrays of user-defined types hold VARIANTs.
Variant MakeArray(const std::vector<std::pair<int32_t, int32_t>>& bounds,
                  VARTYPE elementType = com::VT_VARIANT);
// The storage of an element (VT_VARIANT arrays only; error 9 for the others).
Variant* ArrayElement(const VARIANT& array, Indices indices);
bool IsVariantArray(const VARIANT& array);
Variant GetElement(const VARIANT& array, Indices indices);
// Stores a value, converted to the element type (error 13 or 6 as Let does).
void SetElement(const VARIANT& array, Indices indices, Variant value);
// Element k of the array in storage order.
Variant GetElementAt(const com::SAFEARRAY* sa, uint32_t k);

// User-defined types. A value is a one-dimensional VT_VARIANT array with the lower
// bound kUdtLowerBound: element 0 holds the type's number in the engine, the others
// the fields in declaration order. So copies of it are deep copies, as the language
// wants of Let, and no script array can look like one (MakeArray refuses that bound).
inline constexpr int32_t kUdtLowerBound = -2147418112; // 0x80010000
struct UdtField {
    std::u16string name;
    VARTYPE type = com::VT_VARIANT;
    std::u16string typeName;                         // kUserType fields: the type's name
    std::vector<std::pair<int32_t, int32_t>> bounds; // a fixed array field
};
struct UdtDef {
    std::u16string name;
    std::vector<UdtField> fields;
    bool isPrivate = false;
    struct ModuleCode* module = nullptr;
    int id = -1; // number in the engine, set when its module loads
};

// Syntax tree ------------------------------------------------------------------------
struct Ctx;
struct Proc;
struct ModuleCode;

// Jump: the debugger's Set Next Statement, unwinding to the block that holds the target.
enum class Flow { Normal, ExitFor, ExitDo, ExitProc, Goto, Resume, ResumeNext, ResumeLabel, Jump };

struct Expr {
    int line = 0;
    int depth = 1; // of the tree below it (bounded by the parser)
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
    int32_t lineLabel = 0; // the number label of this line or the last one before it (Erl)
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
    std::u16string typeName; // kUserType and As New: the type or class name
    bool isArray = false;
    std::vector<std::pair<ExprPtr, ExprPtr>> bounds; // lower (may be null), upper
    bool dynamic = false;                            // "()" without bounds
    bool isNew = false;
};

struct ParamDecl {
    std::u16string name;
    VARTYPE type = com::VT_VARIANT;
    std::u16string typeName;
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
    std::vector<std::u16string> slotNames; // as first written (the debugger shows them)
    std::vector<int> staticSlots;
    // Slots of user-defined types, and arrays declared with an element type, by slot.
    std::unordered_map<int, std::u16string> slotTypeNames;
    std::unordered_map<int, std::pair<VARTYPE, std::u16string>> arrayTypes;
    int resultSlot = -1;
    int Slot(const std::u16string& lowerName, VARTYPE type, std::u16string_view shown = {});
};

struct ModuleVar {
    std::u16string name;
    bool isPublic = true;
    bool isConst = false;
    VARTYPE type = com::VT_VARIANT;
    Variant value;
    VARTYPE elementType = com::VT_VARIANT; // arrays: the declared element type
    std::u16string typeName = {};          // user-defined types: the type's name
};

struct ModuleCode {
    std::vector<std::string> lines;
    std::vector<std::unique_ptr<Proc>> procs;
    std::unordered_map<std::u16string, Proc*> procByName; // lower-case
    std::vector<ModuleVar> vars;
    std::unordered_map<std::u16string, int> varByName;
    Block init; // module-level Dim/Const with initialisers, run at load
    std::vector<std::unique_ptr<UdtDef>> types;
    std::unordered_map<std::u16string, UdtDef*> typeByName; // lower-case
    // Names called as procedures or functions (lower-case, line, procedure): checked
    // against everything a name can reach when the module loads.
    struct CallSite {
        std::u16string lower, name;
        int line;
        Proc* proc;
    };
    std::vector<CallSite> callSites;
    bool textCompare = false;
    bool explicitVars = false;
    EngineState* engine = nullptr;
};

// Parses a module; throws ScriptError on a syntax error (number 1, or 6 for a
// literal out of range).
std::unique_ptr<ModuleCode> ParseModule(const std::string& text);
// Parses one expression (a watch); throws ScriptError on a syntax error. Calls in it are
// noted in the scratch module, which must outlive nothing but the parse.
ExprPtr ParseExpression(const std::string& text, ModuleCode& scratch);

// Frames ------------------------------------------------------------------------------
struct Frame {
    Proc* proc = nullptr;
    std::deque<Variant> storage;
    std::vector<Variant*> slots;
    std::vector<VARTYPE> types;
    int line = 0;
    int32_t lineLabel = 0;
    // Error handling.
    enum class OnError { None, ResumeNext, Goto } onError = OnError::None;
    std::u16string handlerLabel;
    bool inHandler = false;
    std::u16string gotoLabel;
    std::vector<Variant> withStack;
    // While a debugger is attached: the blocks being run (innermost last) with the line
    // of the statement that runs each, and the target of a Set Next Statement.
    std::vector<std::pair<Block*, int>> blocks;
    Block* jumpBlock = nullptr;
    size_t jumpIndex = 0;
};

struct Ctx {
    EngineState* engine;
    ModuleCode* module;
    Frame* frame;
};

// The engine's shared state -----------------------------------------------------------
struct FileHandle;
struct EngineState;
void CloseAllFiles(EngineState& e);
struct DirSearch {
    std::vector<std::string> names;
    size_t next = 0;
    bool active = false;
};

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
    std::atomic<int> hostRuns{0}; // open Engine::RunScope objects
    ScriptError lastError;
    std::string caption;
    std::vector<std::unique_ptr<ModuleCode>> modules;
    com::ComPtr<com::IDispatch> errObject;
    BasicError err{0, {}, {}, {}, 0, 0}; // the Err object's contents
    int erl = 0;                         // Erl: the number label of the failing line
    int errLine = 0;                     // Err.Line: its line in the text
    std::map<int, std::unique_ptr<FileHandle>> files;
    int depth = 0;
    uint32_t rndSeed = 0x50000;
    double lastRnd = 0;
    std::unordered_map<Proc*, std::deque<Variant>> statics;
    std::vector<UdtDef*> udts; // by number
    DirSearch dir;             // what Dir() without arguments continues

    EngineState();
    ~EngineState();
    void Print(const std::string& line);
    Variant CallProc(Proc* proc, std::vector<Variant*>& byRef, std::vector<Variant>& values,
                     size_t count);
    // Runs a call from outside the scripts: counts the run, starts it fresh when it is
    // the outermost one, records a failure as the last error.
    template <class F> Variant TopLevel(F&& call, bool notify = true) {
        // The flags of an outer run are cleared before the run is counted: a Cancel from
        // another thread that saw the engine running must never be wiped out.
        const bool outer = running.load() == 0;
        if (outer) {
            // Inside a host's run scope the scope's start was the fresh one.
            if (hostRuns.load() == 0)
                ClearRequests();
            err = BasicError{0, {}, {}, {}, 0, 0};
        }
        running.fetch_add(1);
        if (outer && notify)
            host->RunBegins();
        struct End {
            EngineState* e;
            bool notify;
            ~End() {
                e->running--;
                if (notify)
                    e->host->RunEnds();
            }
        } end{this, outer && notify};
        try {
            return call();
        } catch (BasicError& e) {
            if (outer) {
                // A run that stops with an error closes the files it opened, so none
                // is left half-written.
                CloseAllFiles(*this);
                RecordError(e);
            }
            throw;
        }
    }
    void RecordError(const BasicError& e);
    // A fresh start forgets a Cancel or Pause left from an earlier run.
    void ClearRequests() {
        cancel = false;
        pauseRequested = false;
        step = startAction;
        stepLine = startLine;
        stepDepth = 0;
        startAction = DebugAction::Continue;
        skipStop = false;
    }
    void CheckCancel() {
        if (cancel.load(std::memory_order_relaxed) ||
            pauseRequested.load(std::memory_order_relaxed))
            Interrupted();
    }
    // Stops with 10202 when cancelled; waits while paused.
    void Interrupted();
    std::atomic<bool> pauseRequested{false};
    std::atomic<bool> paused{false};
    bool reportLines = false; // the host wants LineReached
    std::mutex pauseMutex;
    std::condition_variable pauseChanged;

    // Debugging (the run thread's, but the breakpoints).
    Debugger* debugger = nullptr;
    std::vector<Frame*> frames; // the procedures being run, while a debugger is attached
    DebugAction step = DebugAction::Continue, startAction = DebugAction::Continue;
    int stepLine = 0, startLine = 0;
    size_t stepDepth = 0;
    bool skipStop = false;   // the statement a Set Next Statement chose runs without a stop
    bool pauseStop = false;  // a Pause becomes a stop at the next statement
    bool evaluating = false; // a watch is evaluated: no implicit variables, no stops
    mutable std::mutex breakLock;
    std::vector<int> breakpoints;             // sorted
    std::atomic<uint64_t> breakGeneration{0}; // counts changes of the breakpoints
    // The run thread's copy, taken again when the generation moved: no lock per statement.
    std::vector<int> breakCache;
    uint64_t breakCacheGeneration = ~uint64_t{0};
    bool HasBreakpoint(int line) const;
    // Before statement i of block b runs (frame with a procedure): may stop; Normal, or
    // Jump when a Set Next Statement leaves the block.
    Flow DebugHook(Ctx& c, Block& b, size_t& i, int ownerLine);
};

void RunModuleInit(EngineState& e, ModuleCode& m);

// Built-in functions: null when the name is not one.
using Builtin = Variant (*)(Ctx& c, std::vector<Variant>& args);
Builtin FindBuiltin(const std::u16string& lowerName);
// The names of the built-in functions and constants (lower case).
std::vector<std::u16string> BuiltinNames();
// Built-in constants (vbCrLf, vbYes, ...): false when unknown.
bool FindBuiltinConstant(const std::u16string& lowerName, Variant& out);

// Late-bound calls.
Variant Invoke(com::IDispatch* object, const std::u16string& name, uint16_t flags,
               std::vector<Variant>& args, const std::vector<std::u16string>& names,
               std::vector<Variant*>* refs = nullptr);
Variant InvokeId(com::IDispatch* object, com::DISPID id, uint16_t flags, std::vector<Variant>& args,
                 const std::vector<std::u16string>& names, std::vector<Variant*>* refs = nullptr);
bool HasMember(com::IDispatch* object, const std::u16string& name);
com::ComPtr<com::IDispatch> CreateErrObject(EngineState* engine);
com::ComPtr<com::IDispatch> CreateModuleObject(EngineState* engine, ModuleCode* module);
ModuleCode* ModuleOf(com::IDispatch* object);

// File numbers. A file's bytes are held in memory while it is open; Close writes them
// to a temporary file beside it and renames that over the file, so a file is never
// left half-written, and a run that ends closes the files it opened.
enum class FileMode { Input = 1, Output = 2, Append = 3, Binary = 4, Random = 5 };
struct FileHandle {
    FileMode mode = FileMode::Input;
    std::string path;
    std::string data; // the file's bytes (all modes; sequential output appends)
    size_t pos = 0;   // the next byte read or written
    int32_t recordLength = 128;
    int32_t width = 0; // Width #: 0 for no limit
    size_t column = 0; // the output column (0-based) of Print #
    bool dirty = false;
    bool ownedByRun = true;
};
void FileOpen(EngineState& e, const std::u16string& path, FileMode mode, int number,
              int32_t recordLength);
void FileClose(EngineState& e, int number);
void CloseAllFiles(EngineState& e);
FileHandle& OpenFile(EngineState& e, int number);
// Sequential output with the column kept (Print #, Write #); wraps at Width #.
void FileWrite(EngineState& e, int number, std::u16string_view text);
bool FileLineInput(EngineState& e, int number, std::string& line);
// One comma-delimited field of Input #: the value as the file writes it (quoted
// strings, #TRUE#, #yyyy-mm-dd#, numbers); false past the end.
bool FileInputField(EngineState& e, int number, Variant& value);
bool FileAtEnd(EngineState& e, int number);

// The dialect's print conventions: a number with its sign space and a trailing
// space, other values as text; Write # quoting.
std::u16string PrintText(const VARIANT& v);
std::u16string WriteText(const VARIANT& v);

// Records of Put/Get: the bytes of a value of a declared type.
void PutValue(EngineState& e, std::string& out, const VARIANT& v, VARTYPE declared, bool random);
// Reads a value of a declared type (VT_VARIANT: as Put wrote it, with its type word).
Variant GetValue(EngineState& e, const std::string& in, size_t& pos, const VARIANT& current,
                 VARTYPE declared, bool random);

// User-defined types.
UdtDef* FindUdt(EngineState* e, ModuleCode* m, const std::u16string& lowerName);
Variant MakeUdt(EngineState& e, const UdtDef& def);
// About the memory one value of a declared type takes (records and fixed strings).
uint64_t ValueBytes(EngineState* e, ModuleCode* m, VARTYPE type, const std::u16string& typeName,
                    int depth = 0);
const UdtDef* UdtOf(const EngineState* e, const VARIANT& v);

// The Collection object (New Collection).
com::ComPtr<com::IDispatch> CreateCollection();

// Name old As new: errors 53, 58, 75 as the dialect numbers them.
void RenameFile(const std::u16string& from, const std::u16string& to);
// The file-system and file-number functions (Dir, Kill, LOF, ...): null when the name
// is not one.
Builtin FindFileBuiltin(const std::u16string& lowerName);

} // namespace platform::basic
