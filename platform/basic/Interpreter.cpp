// The tree-walking interpreter: names, calls, assignments, control flow and error
// handling. A handler of On Error GoTo runs while the failing statement's blocks are
// still active, so Resume and Resume Next return into them.

#include <algorithm>
#include <cmath>
#include <cstring>

#include <pthread.h>

#include "platform/basic/Nodes.h"
#include "platform/com/ErrorInfo.h"

namespace platform::basic {

using namespace com;

namespace {

// Declared ahead of their definitions: ElementLocks::Hold walks up through members with
// MemberBase, and CallExpr::Eval reads an array field of a record with the other two.
Variant* MemberBase(Ctx& c, Member& m);
int FieldIndex(const UdtDef& def, const std::u16string& name);
Variant* FieldOf(const VARIANT& record, int k);

// The VARTYPE numbers below VT_BSTR (8) are Empty, Null, Integer, Long, Single, Double, Currency
// and Date. None of the accepted types owns memory, so a caller may copy the bytes or overwrite
// the tag. A type with VT_ARRAY or VT_BYREF set is a larger number and fails the test, as strings
// and objects do.
bool IsScalar(VARTYPE vt) {
    return vt < VT_BSTR || vt == VT_BOOL || vt == VT_ERROR || vt == VT_UI1 || vt == VT_I8;
}

// A copy that skips the library call for plain numbers.
inline Variant Copy(const VARIANT& src) {
    // One level of reference is followed, so a With record held as VT_BYREF | VT_VARIANT is read
    // from the variable behind it.
    const VARIANT& v = src.vt == (VT_BYREF | VT_VARIANT) ? *src.pvarVal : src;
    if (IsScalar(v.vt)) {
        Variant r;
        std::memcpy(static_cast<VARIANT*>(&r), &v, sizeof(VARIANT));
        return r;
    }
    return Variant(v);
}

// Moves a value into a variable; plain numbers are moved bit for bit, so that the hot
// paths make no library calls.
inline void MoveInto(Variant& dest, Variant& value) {
    // Both sides must be plain. A string, object or array in dest has to be released by the
    // assignment below, and overwriting its bytes would leak it. The source is tagged VT_EMPTY so
    // that the value has one holder afterwards.
    if (IsScalar(dest.vt) && IsScalar(value.vt)) {
        std::memcpy(static_cast<VARIANT*>(&dest), static_cast<VARIANT*>(&value), sizeof(VARIANT));
        value.vt = VT_EMPTY;
    } else {
        dest = std::move(value);
    }
}

// An array or record that is locked (an element of it is passed by reference) cannot
// be replaced or freed.
inline void CheckUnlocked(const Variant& v) {
    if ((v.vt & VT_ARRAY) && !(v.vt & VT_BYREF) && v.parray && v.parray->cLocks > 0)
        Raise(10);
}

// Writes a value into a variable of declared type. A Variant variable, or a value that already has
// the declared type, is moved as it is. Otherwise the conversion goes into a temporary first, so
// an error from Coerce leaves the old value in place: an Integer 5 stored in a Long variable
// arrives as VT_I4.
inline void Store(Variant& dest, Variant&& value, VARTYPE type) {
    if (dest.vt & VT_ARRAY)
        CheckUnlocked(dest);
    if (type == VT_VARIANT || value.vt == type)
        MoveInto(dest, value);
    else {
        Variant v = Coerce(value, type);
        MoveInto(dest, v);
    }
}

// Drops a plain number without a library call.
inline void Discard(Variant& v) {
    // Strings, objects and arrays are left alone here, since changing their tag would lose the
    // memory they own.
    if (IsScalar(v.vt))
        v.vt = VT_EMPTY;
}

// Gives the value a variable has before its first assignment. A fixed-length string is filled to
// its length with NUL characters, so String * 4 starts as four of them, and the remaining types
// come from converting Empty.
Variant DefaultOf(VARTYPE type) {
    if (type == VT_VARIANT || type == kUserType)
        return {}; // a user type's value is made by Dim
    if (IsFixedString(type))
        return Str(std::u16string(static_cast<size_t>(FixedLength(type)), u'\0'));
    // Nothing is a VT_DISPATCH with a null pointer. The tag keeps the variable's object type, and
    // ObjectOf turns a use of it into error 91.
    if (type == VT_DISPATCH) {
        Variant v;
        v.vt = VT_DISPATCH;
        v.pdispVal = nullptr;
        return v;
    }
    return Coerce(Variant(), type);
}

// Returns a borrowed pointer: the caller does not release it and must keep the value v0 alive
// while using it. Nothing and Empty raise error 91, and a value that holds no object raises 424.
IDispatch* ObjectOf(const VARIANT& v0) {
    const VARIANT& v = Deref(v0);
    if (v.vt == VT_DISPATCH) {
        if (!v.pdispVal)
            Raise(91);
        return v.pdispVal;
    }
    if (v.vt == VT_UNKNOWN && v.punkVal) {
        IDispatch* d = nullptr;
        if (SUCCEEDED(v.punkVal->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&d)))) {
            d->Release(); // the value keeps it alive
            return d;
        }
    }
    if (v.vt == VT_EMPTY)
        Raise(91);
    Raise(424);
}

// Grows the frame until the slot exists. A procedure can gain slots while it runs, because
// Name::Eval and Name::Assign add undeclared variables, so a frame made earlier may be shorter
// than the slot number asked for. The slots point into storage, so storage has to keep its
// elements in place as it grows.
Variant& EnsureSlot(Frame& f, int slot) {
    while (static_cast<int>(f.slots.size()) <= slot) {
        f.storage.emplace_back();
        f.slots.push_back(&f.storage.back());
        f.types.push_back(VT_VARIANT);
    }
    return *f.slots[slot];
}

// Caches the lookup in the syntax node: -2 means not looked up yet, -1 means no local of this
// procedure, and 0 or more is the slot. Recursive calls can share the cached number because it
// indexes the current frame, not a fixed address.
int LocalSlot(Ctx& c, Name& n) {
    if (n.slot != -2)
        return n.slot;
    if (!c.frame || !c.frame->proc)
        return -1; // module level: not cached
    auto it = c.frame->proc->slots.find(n.lower);
    n.slot = it == c.frame->proc->slots.end() ? -1 : it->second;
    return n.slot;
}

// The module's own variables come first, private ones included. The other modules are then
// searched in the order of engine->modules, so the first public match wins when two modules
// declare the same name.
ModuleVar* FindModuleVar(Ctx& c, const std::u16string& lower) {
    auto it = c.module->varByName.find(lower);
    if (it != c.module->varByName.end())
        return &c.module->vars[it->second];
    // public variables of the other loaded modules
    if (c.engine)
        for (auto& m : c.engine->modules) {
            if (m.get() == c.module)
                continue;
            auto jt = m->varByName.find(lower);
            if (jt != m->varByName.end() && m->vars[jt->second].isPublic)
                return &m->vars[jt->second];
        }
    return nullptr;
}

// The same search order as for variables: a procedure of the current module hides one of the same
// name elsewhere, and private procedures of other modules are passed over. A Property Let or Set
// is found under its name followed by "=".
Proc* FindProc(Ctx& c, const std::u16string& lower) {
    auto it = c.module->procByName.find(lower);
    if (it != c.module->procByName.end())
        return it->second;
    if (c.engine)
        for (auto& m : c.engine->modules) {
            if (m.get() == c.module)
                continue;
            auto jt = m->procByName.find(lower);
            if (jt != m->procByName.end() && !jt->second->isPrivate)
                return jt->second;
        }
    return nullptr;
}

// The engine keeps the reference to the object, so the pointer returned here is borrowed.
IDispatch* FindNamed(Ctx& c, const std::u16string& lower) {
    if (!c.engine)
        return nullptr;
    if (lower == u"err")
        return c.engine->errObject.Get();
    for (auto& [n, obj] : c.engine->named)
        if (n == lower)
            return obj.Get();
    return nullptr;
}

// Evaluates arguments from left to right for calls on objects. An omitted one keeps its place as a
// Missing value. Names are collected apart from the values, and because positional arguments may
// not follow named ones, the names belong to the last names.size() values: f(1, b:=2) gives two
// values and the one name b.
std::vector<Variant> EvalArgs(Ctx& c, std::vector<Arg>& args, std::vector<std::u16string>& names) {
    std::vector<Variant> values;
    values.reserve(args.size());
    for (auto& a : args) {
        if (!a.value)
            values.push_back(Variant::Missing());
        else
            values.push_back(a.value->Eval(c));
        if (!a.name.empty())
            names.push_back(a.name);
        else if (!names.empty())
            Raise(5, "Named arguments must follow positional ones");
    }
    return values;
}

// An element or field passed by reference keeps its array or record locked for the
// call, so that the callee cannot free what the reference points into (error 10 then).
struct ElementLocks {
    std::vector<SAFEARRAY*> held;
    // Every array and record on the way to the element is held.
    void Hold(Ctx& c, Expr* e) {
        Variant* base = nullptr;
        Expr* outer = nullptr;
        if (auto* call = dynamic_cast<CallExpr*>(e)) {
            base = call->ArrayBase(c);
            outer = call->target.get();
        } else if (auto* m = dynamic_cast<Member*>(e)) {
            base = MemberBase(c, *m);
            outer = m->object.get();
        }
        // Records are stored as arrays too, so one test covers both. For recs(2).cells(5) the walk
        // locks the cells array, then the record recs(2), then the array recs, and ends at the
        // plain name, which is neither a call nor a member.
        if (base && (Deref(*base).vt & VT_ARRAY) && Deref(*base).parray) {
            SAFEARRAY* sa = Deref(*base).parray;
            SafeArrayLock(sa);
            held.push_back(sa);
            // The lock is recorded before going outward, so a failure further out still finds it
            // in held for the destructor to undo.
            if (outer && held.size() < 64)
                Hold(c, outer);
        }
    }
    // Runs when the call or With body ends by an error as well, so that a handled error does not
    // leave the array locked and later refuse a ReDim with error 10.
    ~ElementLocks() {
        for (SAFEARRAY* sa : held)
            SafeArrayUnlock(sa);
    }
};

// Calls a procedure of a module with the argument expressions of the call.
Variant CallWithArgs(Ctx& c, Proc* proc, std::vector<Arg>* args) {
    // For each parameter either refs holds the address of the caller's variable or values holds a
    // value of its own. CallProc takes a reference first and uses the value where the reference is
    // null.
    const size_t np = proc->params.size();
    std::vector<Variant*> refs(np, nullptr);
    std::vector<Variant> values(np);
    std::vector<bool> given(np, false);
    size_t count = np;
    std::vector<Variant> extra; // ParamArray
    // A deque, because refs keeps pointers to these temporaries while more are appended, and
    // appending to a deque leaves existing elements where they are.
    std::deque<std::pair<CallExpr*, Variant>> writeBack;
    ElementLocks locks;
    if (args) {
        size_t pos = 0;
        for (auto& a : *args) {
            size_t index;
            if (!a.name.empty()) {
                // np serves as "not found" here, since valid parameter numbers end at np - 1.
                index = np;
                for (size_t k = 0; k < np; ++k)
                    if (IEquals(proc->params[k].name, a.name))
                        index = k;
                if (index == np)
                    Raise(448, "Named argument not found");
            } else {
                // Named arguments do not advance pos, so it counts positional ones.
                index = pos++;
            }
            // The ParamArray parameter takes this argument and everything after it, evaluated by
            // value, which is why the loop over the arguments stops here. With Sub S(a, ParamArray
            // p()) the call S 1, 2, 3 puts 2 and 3 into extra.
            if (index < np && proc->params[index].paramArray) {
                for (size_t k = &a - args->data(); k < args->size(); ++k)
                    extra.push_back((*args)[k].value ? (*args)[k].value->Eval(c)
                                                     : Variant::Missing());
                break;
            }
            if (index >= np)
                Raise(450);
            // An omitted argument stays ungiven, so the loop below supplies its default or raises
            // error 449.
            if (!a.value)
                continue;
            given[index] = true;
            const ParamDecl& p = proc->params[index];
            if (!p.byVal) {
                // By reference needs a variable whose stored type suits the parameter: a Variant
                // parameter accepts whatever the variable holds, and others need the same type or
                // a record. With a different type the callee gets a converted copy, and its
                // changes do not reach the caller.
                Variant* r = a.value->Ref(c);
                if (r && (p.type == VT_VARIANT || r->vt == p.type ||
                          (p.type == kUserType && UdtOf(c.engine, *r)))) {
                    refs[index] = r;
                    locks.Hold(c, a.value.get());
                    continue;
                }
                // An element of a typed array: passed in a temporary and stored back after
                // the call, as if it were passed by reference.
                if (auto* el = dynamic_cast<CallExpr*>(a.value.get());
                    el && !r && el->IsTypedElement(c)) {
                    Variant& t = writeBack.emplace_back(el, el->Eval(c)).second;
                    if (p.type == VT_VARIANT || t.vt == p.type) {
                        refs[index] = &t;
                        continue;
                    }
                    writeBack.pop_back();
                }
            }
            values[index] = a.value->Eval(c);
        }
    }
    for (size_t k = 0; k < np; ++k) {
        const ParamDecl& p = proc->params[k];
        if (p.paramArray) {
            // Without extra arguments the bounds are 0 to -1, an empty array, so that UBound-style
            // loops in the callee run zero times.
            Variant arr = MakeArray({{0, static_cast<int32_t>(extra.size()) - 1}});
            for (size_t j = 0; j < extra.size(); ++j)
                *ArrayElement(arr, {static_cast<int32_t>(j)}) = std::move(extra[j]);
            values[k] = std::move(arr);
            given[k] = true;
            continue;
        }
        if (given[k])
            continue;
        if (!p.optional)
            Raise(449);
        if (p.defaultValue) {
            // A default is evaluated in the module that declares the procedure and without a
            // frame, so the caller's local variables cannot be seen by it.
            Ctx dc{c.engine, proc->module, nullptr};
            values[k] = p.defaultValue->Eval(dc);
        } else {
            // An omitted Variant can be recognised as missing by the callee, while a typed
            // parameter just holds its type's default.
            values[k] = p.type == VT_VARIANT ? Variant::Missing() : DefaultOf(p.type);
        }
    }
    if (writeBack.empty())
        return c.engine->CallProc(proc, refs, values, count);
    Variant r = c.engine->CallProc(proc, refs, values, count);
    // Reached when the call returned normally. If the callee raises an error, the elements keep
    // their old values.
    for (auto& [el, v] : writeBack)
        el->Assign(c, std::move(v), false);
    return r;
}

// Built-ins receive their values by position. An omitted argument is passed as Missing, so that
// the arguments after it keep their positions.
Variant CallBuiltin(Ctx& c, Builtin b, std::vector<Arg>* args) {
    std::vector<Variant> values;
    if (args)
        for (auto& a : *args)
            values.push_back(a.value ? a.value->Eval(c) : Variant::Missing());
    return b(c, values);
}

// Applies an argument list to a value that is already known: an array gives an element, an object
// its default member called with the arguments, and a string with empty parentheses gives itself.
// A record is stored as an array but may not be indexed by number, hence error 13.
Variant IndexValue(Ctx& c, const VARIANT& v0, std::vector<Arg>& args) {
    const VARIANT& v = Deref(v0);
    if (v.vt & VT_ARRAY) {
        if (UdtOf(c.engine, v))
            Raise(13);
        Indices idx;
        for (auto& a : args) {
            // An index cannot be left out, as in a(1, ), so this is error 9.
            if (!a.value)
                Raise(9);
            idx.Push(ToLng(a.value->Eval(c)));
        }
        if (IsVariantArray(v))
            return Copy(*ArrayElement(v, idx));
        return GetElement(v, idx);
    }
    if (v.vt == VT_DISPATCH || v.vt == VT_UNKNOWN) {
        std::vector<std::u16string> names;
        std::vector<Variant> values = EvalArgs(c, args, names);
        return InvokeId(ObjectOf(v), DISPID_VALUE, DISPATCH_METHOD | DISPATCH_PROPERTYGET, values,
                        names);
    }
    if (v.vt == VT_BSTR && args.empty())
        return Variant(v);
    Raise(13);
}

// A start other than 0 lets HandleError enter the procedure's body at the label of the handler.
Flow ExecBlock(Ctx& c, Block& b, size_t start = 0);

// Runs the On Error GoTo handler for an error raised in statement i of block b.
// Returns the flow and sets retry when the statement is to run again.
Flow HandleError(Ctx& c, BasicError& e, size_t& i) {
    Frame& f = *c.frame;
    // A line already set comes from a procedure called further down, and keeping it lets Erl-style
    // reporting name the statement that failed first.
    if (e.line == 0)
        e.line = f.line;
    // Such an error goes on to the caller. While a handler runs, inHandler makes its own errors
    // leave the procedure, through the enclosing blocks as well. The bare throw is valid because
    // this function is called from inside a catch block, and it passes on the same exception
    // object with the line filled in.
    if (e.number == kErrorCancelled || f.onError == Frame::OnError::None || f.inHandler || !f.proc)
        throw;
    EngineState& en = *c.engine;
    en.err = e;
    en.erl = f.lineLabel;
    en.errLine = e.line;
    // The step to the next statement happens in the innermost block. If the second statement of a
    // loop body fails, the third one runs next, in the same pass of the loop.
    if (f.onError == Frame::OnError::ResumeNext) {
        ++i;
        return Flow::Normal;
    }
    auto it = f.proc->body.labels.find(f.handlerLabel);
    if (it == f.proc->body.labels.end())
        throw;
    // The handler is run as a nested ExecBlock over the procedure's body, on top of the blocks of
    // the failing statement. Their With objects and loop counters therefore stay as they were
    // while it runs.
    f.inHandler = true;
    // The handler's statements overwrite f.line, so the failing statement's line is put back
    // afterwards.
    const int line = f.line;
    Flow r = ExecBlock(c, f.proc->body, it->second);
    f.line = line;
    switch (r) {
    // With i unchanged and Normal returned, ExecBlock runs the failing statement again.
    case Flow::Resume:
        f.inHandler = false;
        return Flow::Normal;
    case Flow::ResumeNext:
        f.inHandler = false;
        ++i;
        return Flow::Normal;
    // Resume to a label becomes a plain Goto once the handler is done. ExecBlock looks for the
    // label in the failing statement's block and then in the blocks around it.
    case Flow::ResumeLabel:
        f.inHandler = false;
        return Flow::Goto;
    // A GoTo out of the handler is not a Resume, so inHandler stays set and a further error goes
    // to the caller.
    case Flow::Goto:
        return Flow::Goto;
    case Flow::Jump:
        f.inHandler = false;
        return Flow::Jump; // Set Next Statement out of the handler
    // The handler reached End Sub or left by Exit. The rest of the interrupted blocks must not
    // run, so the whole procedure ends.
    default:
        return Flow::ExitProc;
    }
}

// While a debugger is attached: the block on the frame's stack of blocks being run, with
// the line of its current statement.
struct BlockEntry {
    Frame* frame;
    // With a null frame both constructor and destructor do nothing, so runs without a debugger
    // skip this bookkeeping.
    explicit BlockEntry(Frame* f, Block& b) : frame(f) {
        if (frame)
            frame->blocks.emplace_back(&b, 0);
    }
    ~BlockEntry() {
        if (frame)
            frame->blocks.pop_back();
    }
};

Flow ExecBlock(Ctx& c, Block& b, size_t start) {
    size_t i = start;
    const size_t n = b.stmts.size();
    EngineState& en = *c.engine;
    // Module-level code has no procedure and is not shown to the debugger.
    const bool debugged = en.debugger && c.frame->proc;
    // The line of the statement that runs this block (a loop's, a branch's): 0 for a
    // procedure's body.
    const int ownerLine = debugged && !c.frame->blocks.empty() ? c.frame->blocks.back().second : 0;
    BlockEntry entry(debugged ? c.frame : nullptr, b);
    while (i < n) {
        Stmt* s = b.stmts[i].get();
        c.frame->line = s->line;
        c.frame->lineLabel = s->lineLabel;
        // Checked before each statement, so a script that is to be stopped ends here. HandleError
        // passes a cancellation on whatever On Error says.
        en.CheckCancel();
        if (debugged) {
            // The hook may change i, which is why the statement and its line are read again below.
            // A result other than Normal leaves this block, on the way to a statement in another
            // one.
            if (const Flow jump = en.DebugHook(c, b, i, ownerLine); jump != Flow::Normal)
                return jump;
            s = b.stmts[i].get(); // a Set Next Statement within this block
            c.frame->line = s->line;
            c.frame->lineLabel = s->lineLabel;
            c.frame->blocks.back().second = s->line;
        }
        if (en.reportLines)
            en.host->LineReached(s->line);
        Flow f;
        try {
            f = s->Exec(c);
        } catch (BasicError& e) {
            // Compared afterwards with the index HandleError may have moved forward.
            const size_t before = i;
            f = HandleError(c, e, i);
            if (f == Flow::Normal) {
                if (i == before)
                    continue; // Resume: the statement again
                continue;
            }
        }
        if (f == Flow::Normal) {
            ++i;
            continue;
        }
        // A jump names its target block. Blocks that are not the target return the flow to the
        // block around them, and the target clears the request and continues at jumpIndex.
        if (f == Flow::Jump && c.frame->jumpBlock == &b) {
            c.frame->jumpBlock = nullptr;
            i = c.frame->jumpIndex;
            continue;
        }
        // Labels are looked up from the inside out: a block that lacks the label ends and hands
        // the Goto to the block around it. A GoTo can therefore leave loops and branches, but it
        // does not find a label inside a nested block.
        if (f == Flow::Goto) {
            auto it = b.labels.find(c.frame->gotoLabel);
            if (it != b.labels.end()) {
                i = it->second;
                continue;
            }
        }
        return f;
    }
    return Flow::Normal;
}

// Loop bodies: Exit For / Exit Do end the loop.
inline bool LoopEnds(Flow f, Flow exitKind, Flow& out) {
    // Reports whether the loop must stop and, in out, what it returns. Exit For inside a For loop
    // becomes Normal, so execution goes on after the loop. Exit Do inside that same For loop is
    // passed on unchanged and ends the Do loop around it.
    if (f == Flow::Normal)
        return false;
    out = f == exitKind ? Flow::Normal : f;
    return true;
}

} // namespace

// The base behaviour for expressions that cannot stand on the left of an assignment. Names, calls
// and members override it.
void Expr::Assign(Ctx&, Variant, bool) {
    Raise(424);
}

// Names -------------------------------------------------------------------------------

Variant Name::Eval(Ctx& c) {
    // A name is resolved in a fixed order: local variable, module variable, procedure, named
    // object, built-in constant, the engine's constants, built-in function, member of the default
    // object. An earlier kind hides a later one, so a script's own function replaces a built-in of
    // the same name.
    const int s = LocalSlot(c, *this);
    if (s >= 0)
        return Copy(EnsureSlot(*c.frame, s));
    if (ModuleVar* mv = FindModuleVar(c, lower)) {
        // Without an engine a constant's value is being worked out during parsing, when variables
        // have no value yet, so other constants are the sole names allowed.
        if (!c.engine && !mv->isConst)
            Raise(35, "Constant expression required");
        return Copy(mv->value);
    }
    if (!c.engine) { // a constant's value while the module is parsed
        Variant k;
        if (FindBuiltinConstant(lower, k))
            return k;
        Raise(35, "Constant expression required");
    }
    if (Proc* p = FindProc(c, lower))
        return CallWithArgs(c, p, nullptr);
    if (IDispatch* d = FindNamed(c, lower))
        return Variant(d);
    Variant k;
    if (FindBuiltinConstant(lower, k))
        return k;
    auto ct = c.engine->constants.find(lower);
    if (ct != c.engine->constants.end())
        return Variant(ct->second);
    if (Builtin b = FindBuiltin(lower))
        return CallBuiltin(c, b, nullptr);
    if (c.engine->defaultObject && HasMember(c.engine->defaultObject.Get(), name)) {
        std::vector<Variant> none;
        return Invoke(c.engine->defaultObject.Get(), name, DISPATCH_PROPERTYGET | DISPATCH_METHOD,
                      none, {});
    }
    // Without Option Explicit an unknown name becomes a new Variant variable. That needs a
    // procedure to hold it, and it is refused while engine->evaluating is set, so that evaluating
    // an expression adds no variables.
    if (c.module->explicitVars || !c.frame || !c.frame->proc || c.engine->evaluating)
        Raise(35, "Variable not defined: " + U8(name));
    // The new slot is added to the procedure itself, so later calls have it from the start, and it
    // is cached in this node.
    slot = c.frame->proc->Slot(lower, VT_VARIANT, name);
    return Copy(EnsureSlot(*c.frame, slot));
}

// Gives the variable's own address, for passing by reference and for loops. Null means that there
// is no variable to write to, and callers then fall back on the value.
Variant* Name::Ref(Ctx& c) {
    const int s = LocalSlot(c, *this);
    if (s >= 0)
        return &EnsureSlot(*c.frame, s);
    // A constant yields null, so a procedure that takes it by reference works on a copy and cannot
    // change it.
    if (ModuleVar* mv = FindModuleVar(c, lower))
        return mv->isConst ? nullptr : &mv->value;
    return nullptr;
}

void Name::Assign(Ctx& c, Variant value, bool isSet) {
    if (isSet) {
        // Set needs an object value. Nothing passes too, since it has the type VT_DISPATCH.
        if (value.vt != VT_DISPATCH && value.vt != VT_UNKNOWN)
            Raise(424);
    } else if (value.vt == VT_DISPATCH) {
        // An assignment without Set stores the object's default property, not the object.
        std::vector<Variant> none;
        value = InvokeId(ObjectOf(value), DISPID_VALUE, DISPATCH_PROPERTYGET, none, {});
    }
    const int s = LocalSlot(c, *this);
    if (s >= 0) {
        Variant& dest = EnsureSlot(*c.frame, s);
        if (!isSet && c.frame->types[s] == VT_DISPATCH) {
            // Let to an object variable assigns its default member.
            std::vector<Variant> args{std::move(value)};
            InvokeId(ObjectOf(dest), DISPID_VALUE, DISPATCH_PROPERTYPUT, args, {});
            return;
        }
        Store(dest, std::move(value), c.frame->types[s]);
        return;
    }
    if (ModuleVar* mv = FindModuleVar(c, lower)) {
        if (mv->isConst)
            Raise(5, "Assignment to constant not permitted");
        Store(mv->value, std::move(value), mv->type);
        return;
    }
    // The new value is the last parameter of a Property Let, so it goes into the last place. One
    // without parameters could not take it, hence error 450.
    if (Proc* let = c.engine ? FindProc(c, lower + u"=") : nullptr) { // Property Let / Set
        std::vector<Arg> none;
        std::vector<Variant*> refs(let->params.size(), nullptr);
        std::vector<Variant> values(let->params.size());
        if (values.empty())
            Raise(450);
        values.back() = std::move(value);
        c.engine->CallProc(let, refs, values, values.size());
        return;
    }
    if (c.engine && c.engine->defaultObject && HasMember(c.engine->defaultObject.Get(), name)) {
        std::vector<Variant> args{std::move(value)};
        Invoke(c.engine->defaultObject.Get(), name,
               isSet ? DISPATCH_PROPERTYPUTREF : DISPATCH_PROPERTYPUT, args, {});
        return;
    }
    // The same rule for undeclared names as in Name::Eval: with Option Explicit, or outside a
    // procedure, the assignment is an error.
    if (!c.frame || !c.frame->proc || c.module->explicitVars)
        Raise(35, "Variable not defined: " + U8(name));
    slot = c.frame->proc->Slot(lower, VT_VARIANT, name);
    EnsureSlot(*c.frame, slot) = std::move(value);
}

// Calls and elements ------------------------------------------------------------------

Variant CallExpr::Eval(Ctx& c) {
    // The bang form takes the value of its target first and then applies the key to it through
    // IndexValue.
    if (bang) {
        Variant v = target->Eval(c);
        return IndexValue(c, v, args);
    }
    // Skips the name lookups below. The cached function counts while the engine's generation is
    // the one it was stored under, and a change of generation sends the call through the full
    // search again.
    if (builtin && c.engine && builtinGeneration == c.engine->generation)
        return CallBuiltin(c, builtin, &args);
    if (auto* n = dynamic_cast<Name*>(target.get())) {
        // Inside a function its name is the result; with arguments it is a recursive call.
        if (c.frame && c.frame->proc && c.frame->proc->resultSlot >= 0 && !args.empty() &&
            LocalSlot(c, *n) == c.frame->proc->resultSlot &&
            !(Deref(*c.frame->slots[n->slot]).vt & VT_ARRAY))
            return CallWithArgs(c, c.frame->proc, &args);
        if (Variant* r = n->Ref(c))
            return IndexValue(c, *r, args);
        // Name::Ref returned null for a constant, so an array or object held by one is picked up
        // here.
        if (ModuleVar* mv = FindModuleVar(c, n->lower))
            return IndexValue(c, mv->value, args);
        if (Proc* p = FindProc(c, n->lower))
            return CallWithArgs(c, p, &args);
        if (IDispatch* d = FindNamed(c, n->lower))
            return IndexValue(c, Variant(d), args);
        if (Builtin b = FindBuiltin(n->lower)) {
            // Nothing of the script shadows it: remember it until the extensions change.
            if (c.engine && (!c.frame || !c.frame->proc || !c.frame->proc->slots.count(n->lower))) {
                builtin = b;
                builtinGeneration = c.engine->generation;
            }
            return CallBuiltin(c, b, &args);
        }
        if (c.engine->defaultObject && HasMember(c.engine->defaultObject.Get(), n->name)) {
            std::vector<std::u16string> names;
            std::vector<Variant> values = EvalArgs(c, args, names);
            return Invoke(c.engine->defaultObject.Get(), n->name,
                          DISPATCH_METHOD | DISPATCH_PROPERTYGET, values, names);
        }
        Raise(35, "Sub or Function not defined: " + U8(n->name));
    }
    if (auto* m = dynamic_cast<Member*>(target.get())) {
        // Inside With, a member without an object uses the innermost With object. Raise throws, so
        // the empty Variant after the comma serves to give the expression a type.
        Variant obj = m->object ? m->object->Eval(c)
                                : (c.frame->withStack.empty() ? (Raise(91), Variant())
                                                              : c.frame->withStack.back());
        if (const UdtDef* def = UdtOf(c.engine, obj)) { // an array field of a record
            Variant field = Copy(*FieldOf(Deref(obj), FieldIndex(*def, m->name)));
            return IndexValue(c, field, args);
        }
        if (Deref(obj).vt & VT_ARRAY)
            Raise(424);
        IDispatch* d = ObjectOf(obj);
        // Err.Raise is handled here because it has to throw a BasicError, which ExecBlock then
        // gives to HandleError like an error of the interpreter itself.
        if (d == c.engine->errObject.Get() && IEquals(m->name, u"Raise")) {
            std::vector<std::u16string> names;
            std::vector<Variant> v = EvalArgs(c, args, names);
            // The arguments are number, source, description, help file and help context, and
            // omitted ones keep their place. Err.Raise 1000, , "Bad" leaves the source empty and
            // sets the description. Without a description the standard text for the number is
            // used, and without arguments the number is 5.
            BasicError e{v.size() > 0 ? ToLng(v[0]) : 5, {}, {}, {}, 0, 0};
            if (v.size() > 1 && !v[1].IsMissing())
                e.source = U8(ToStr(v[1]));
            e.description =
                v.size() > 2 && !v[2].IsMissing() ? U8(ToStr(v[2])) : ErrorText(e.number);
            if (v.size() > 3 && !v[3].IsMissing())
                e.helpFile = U8(ToStr(v[3]));
            if (v.size() > 4 && !v[4].IsMissing())
                e.helpContext = ToLng(v[4]);
            throw e;
        }
        std::vector<std::u16string> names;
        std::vector<Variant> values = EvalArgs(c, args, names);
        return Invoke(d, m->name, DISPATCH_METHOD | DISPATCH_PROPERTYGET, values, names);
    }
    Variant v = target->Eval(c);
    return IndexValue(c, v, args);
}

// Finds the array variable behind an expression such as a(1) or rec.items(1), or null if the
// target is something else: a procedure, an object or a record. Evaluation, assignment and locking
// use it to tell an element from a call.
Variant* CallExpr::ArrayBase(Ctx& c) {
    if (!dynamic_cast<Name*>(target.get()) && !dynamic_cast<Member*>(target.get()))
        return nullptr;
    Variant* r = target->Ref(c);
    if (!r || !(Deref(*r).vt & VT_ARRAY) || UdtOf(c.engine, *r))
        return nullptr;
    return r;
}

// Elements of a typed array are raw numbers, strings or pointers, not Variants, so no Variant* can
// point at them. CallWithArgs passes them through a temporary instead.
bool CallExpr::IsTypedElement(Ctx& c) {
    Variant* r = ArrayBase(c);
    return r && !IsVariantArray(*r);
}

Indices CallExpr::IndexList(Ctx& c) {
    Indices idx;
    for (auto& a : args) {
        if (!a.value)
            Raise(9);
        idx.Push(ToLng(a.value->Eval(c)));
    }
    return idx;
}

// Yields an address when the array stores Variants. For typed arrays and calls it is null.
Variant* CallExpr::Ref(Ctx& c) {
    Variant* r = ArrayBase(c);
    if (r && IsVariantArray(*r))
        return ArrayElement(*r, IndexList(c));
    return nullptr;
}

void CallExpr::Assign(Ctx& c, Variant value, bool isSet) {
    if (Variant* base = ArrayBase(c)) {
        if (isSet && value.vt != VT_DISPATCH && value.vt != VT_UNKNOWN)
            Raise(424);
        // An object assigned without Set to an element of a numeric or text array is replaced by
        // its default property. Arrays of Variants and of objects keep the object itself.
        if (!isSet && value.vt == VT_DISPATCH && !IsVariantArray(*base) &&
            (Deref(*base).vt & VT_TYPEMASK) != VT_DISPATCH) {
            std::vector<Variant> none;
            value = InvokeId(ObjectOf(value), DISPID_VALUE, DISPATCH_PROPERTYGET, none, {});
        }
        const Indices idx = IndexList(c);
        // A typed array takes the value through SetElement, which writes into the raw storage.
        if (!IsVariantArray(*base)) {
            SetElement(*base, idx, std::move(value));
            return;
        }
        Variant* r = ArrayElement(*base, idx);
        // An element of an array of a user-defined type takes only a value of that type.
        if (const UdtDef* def = UdtOf(c.engine, *r); def && UdtOf(c.engine, value) != def)
            Raise(13);
        CheckUnlocked(*r);
        *r = std::move(value);
        return;
    }
    std::vector<std::u16string> names;
    std::vector<Variant> values = EvalArgs(c, args, names);
    // A property assignment passes the indices first and the new value last: obj.Item(3) = x sends
    // the values 3 and x.
    values.push_back(std::move(value));
    const uint16_t flags = isSet ? DISPATCH_PROPERTYPUTREF : DISPATCH_PROPERTYPUT;
    if (auto* m = dynamic_cast<Member*>(target.get())) {
        Variant obj = m->object ? m->object->Eval(c)
                                : (c.frame->withStack.empty() ? (Raise(91), Variant())
                                                              : c.frame->withStack.back());
        Invoke(ObjectOf(obj), m->name, flags, values, names);
        return;
    }
    if (auto* n = dynamic_cast<Name*>(target.get())) {
        if (c.engine->defaultObject && HasMember(c.engine->defaultObject.Get(), n->name)) {
            Invoke(c.engine->defaultObject.Get(), n->name, flags, values, names);
            return;
        }
        // For a variable that holds an object, obj(3) = x assigns to the object's default member.
        if (Variant* r = n->Ref(c); r && (r->vt == VT_DISPATCH)) {
            InvokeId(ObjectOf(*r), DISPID_VALUE, flags, values, names);
            return;
        }
    }
    Raise(450);
}

namespace {
// The field of a user-defined type value, or -1 (error 438 for a name it lacks).
int FieldIndex(const UdtDef& def, const std::u16string& name) {
    for (size_t k = 0; k < def.fields.size(); ++k)
        if (IEquals(def.fields[k].name, name))
            return static_cast<int>(k);
    Raise(438, "Method or data member not found: " + U8(name));
}
Variant* FieldOf(const VARIANT& record, int k) {
    // Fields sit in the record's array starting at kUdtLowerBound + 1, so field k has the index
    // kUdtLowerBound + 1 + k. The element at the lower bound itself is not a field.
    return ArrayElement(record, {kUdtLowerBound + 1 + k});
}
Variant WithObject(Ctx& c) {
    if (!c.frame || c.frame->withStack.empty())
        Raise(91);
    return c.frame->withStack.back();
}
} // namespace

namespace {
// The variable that holds the object or record of a member (a With record is held by
// reference), or null.
Variant* MemberBase(Ctx& c, Member& m) {
    if (m.object)
        return m.object->Ref(c);
    // Only the by-reference form stands for a variable. An object in the With stack is a value of
    // its own and gives null here.
    if (c.frame && !c.frame->withStack.empty() &&
        c.frame->withStack.back().vt == (VT_BYREF | VT_VARIANT))
        return static_cast<Variant*>(c.frame->withStack.back().pvarVal);
    return nullptr;
}
} // namespace

Variant* Member::Ref(Ctx& c) {
    Variant* base = MemberBase(c, *this);
    const UdtDef* def = base ? UdtOf(c.engine, *base) : nullptr;
    // Object properties have no address, so null makes the caller read and write them through Eval
    // and Assign.
    if (!def)
        return nullptr;
    return FieldOf(Deref(*base), FieldIndex(*def, name));
}

Variant Member::Eval(Ctx& c) {
    Variant obj = object ? object->Eval(c) : WithObject(c);
    // The record's fields are read directly, and other values have to be objects, whose member is
    // called by name.
    if (const UdtDef* def = UdtOf(c.engine, obj))
        return Copy(*FieldOf(Deref(obj), FieldIndex(*def, name)));
    std::vector<Variant> none;
    return Invoke(ObjectOf(obj), name, DISPATCH_PROPERTYGET | DISPATCH_METHOD, none, {});
}

void Member::Assign(Ctx& c, Variant value, bool isSet) {
    Variant* base = MemberBase(c, *this);
    if (const UdtDef* def = base ? UdtOf(c.engine, *base) : nullptr) {
        const int k = FieldIndex(*def, name);
        Variant* field = FieldOf(Deref(*base), k);
        const UdtField& f = def->fields[k];
        if (isSet && value.vt != VT_DISPATCH && value.vt != VT_UNKNOWN)
            Raise(424);
        // The checks run before anything is changed, so a refused assignment leaves the field as
        // it was.
        if (!f.bounds.empty())
            Raise(13); // a fixed array field is assigned element by element
        // Two records match when they have the same definition. A record of another type with
        // equal fields is refused.
        if (f.type == kUserType && UdtOf(c.engine, *field) != UdtOf(c.engine, value))
            Raise(13);
        Variant v = Coerce(value, f.type);
        CheckUnlocked(*field);
        *field = std::move(v);
        return;
    }
    Variant obj = object ? object->Eval(c) : WithObject(c);
    if (UdtOf(c.engine, obj))
        Raise(424); // a field of a value that is no variable
    std::vector<Variant> args{std::move(value)};
    Invoke(ObjectOf(obj), name, isSet ? DISPATCH_PROPERTYPUTREF : DISPATCH_PROPERTYPUT, args, {});
}

Variant BinaryExpr::Eval(Ctx& c) {
    // Both operands are evaluated, left before right, whatever the operator. And and Or do not
    // skip the right side.
    Variant a = left->Eval(c);
    Variant b = right->Eval(c);
    // Integer and Long operands: no conversions, no library calls.
    if ((a.vt == VT_I4 || a.vt == VT_I2) && (b.vt == VT_I4 || b.vt == VT_I2)) {
        // 64-bit arithmetic cannot overflow here: the largest product of two Longs is 2 to the
        // power 62.
        const int64_t x = a.vt == VT_I4 ? a.lVal : a.iVal, y = b.vt == VT_I4 ? b.lVal : b.iVal;
        const bool small = a.vt == VT_I2 && b.vt == VT_I2;
        // The numbers now live in x and y, and emptying the tags leaves nothing to release.
        a.vt = VT_EMPTY;
        b.vt = VT_EMPTY;
        int64_t r;
        switch (op) {
        case BinOp::Add:
            r = x + y;
            break;
        case BinOp::Sub:
            r = x - y;
            break;
        case BinOp::Mul:
            r = x * y;
            break;
        case BinOp::Lt:
            return Variant(x < y);
        case BinOp::Le:
            return Variant(x <= y);
        case BinOp::Gt:
            return Variant(x > y);
        case BinOp::Ge:
            return Variant(x >= y);
        case BinOp::Eq:
            return Variant(x == y);
        case BinOp::Ne:
            return Variant(x != y);
        // The remaining operators go to the general routine. It gets fresh operands of the
        // original kind, because a and b were emptied above: two Integers stay Integers, and a
        // mixed pair becomes two Longs.
        default: {
            Variant va, vb;
            va.vt = vb.vt = small ? VARTYPE(VT_I2) : VARTYPE(VT_I4);
            if (small) {
                va.iVal = static_cast<int16_t>(x);
                vb.iVal = static_cast<int16_t>(y);
            } else {
                va.lVal = static_cast<int32_t>(x);
                vb.lVal = static_cast<int32_t>(y);
            }
            Variant r2 = Binary(op, va, vb, c.module->textCompare);
            va.vt = vb.vt = VT_EMPTY;
            return r2;
        }
        }
        // The result takes the smallest type that holds it, so these operations widen instead of
        // raising an overflow. Integers 200 * 200 give 40000 as a Long, and Longs 100000 * 100000
        // give 10000000000 as a Double. If one operand was a Long, a small result stays a Long.
        if (small && r >= -32768 && r <= 32767)
            return Variant(static_cast<int16_t>(r));
        if (r >= INT32_MIN && r <= INT32_MAX)
            return Variant(static_cast<int32_t>(r));
        return Variant(static_cast<double>(r));
    }
    Variant r = Binary(op, a, b, c.module->textCompare);
    Discard(a);
    Discard(b);
    return r;
}

Variant UnaryExpr::Eval(Ctx& c) {
    Variant v = operand->Eval(c);
    return isNot ? Not(v) : Negate(v);
}

Variant NewExpr::Eval(Ctx&) {
    // Collection is the one class that New can make here. Other names raise error 429.
    if (IEquals(className, u"Collection"))
        return Variant(CreateCollection().Get());
    Raise(429, "ActiveX component can't create object: " + U8(className));
}

// Statements --------------------------------------------------------------------------

Flow ExprStmt::Exec(Ctx& c) {
    if (auto* call = static_cast<CallExpr*>(expr.get()); call && !call->parens) {
        // A call statement: a procedure, a built-in, or a method without a result.
        if (auto* m = dynamic_cast<Member*>(call->target.get())) {
            Variant obj = m->object ? m->object->Eval(c)
                                    : (c.frame->withStack.empty() ? (Raise(91), Variant())
                                                                  : c.frame->withStack.back());
            IDispatch* d = ObjectOf(obj);
            // Err.Raise goes on to expr->Eval below, where CallExpr::Eval builds and throws the
            // error.
            if (!(d == c.engine->errObject.Get() && IEquals(m->name, u"Raise"))) {
                std::vector<std::u16string> names;
                std::vector<Variant> values = EvalArgs(c, call->args, names);
                // Called as a method alone. The property flag that CallExpr::Eval adds is for
                // calls whose result is used.
                Invoke(d, m->name, DISPATCH_METHOD, values, names);
                return Flow::Normal;
            }
        }
    }
    expr->Eval(c);
    return Flow::Normal;
}

Flow AssignStmt::Exec(Ctx& c) {
    if (!isSet) {
        // The cast is done once per statement node and its result is kept, including null for a
        // target that is not a name. castDone tells that null from "not tried yet".
        if (!castDone) {
            targetName = dynamic_cast<Name*>(target.get());
            castDone = true;
        }
        if (Name* n = targetName; n && n->slot >= 0) {
            // Fast path for a known local.
            Variant v = value->Eval(c);
            // An object needs the default-property step of Name::Assign, so it does not take the
            // fast path.
            if (v.vt != VT_DISPATCH) {
                Variant& dest = EnsureSlot(*c.frame, n->slot);
                Store(dest, std::move(v), c.frame->types[n->slot]);
                return Flow::Normal;
            }
            target->Assign(c, std::move(v), false);
            return Flow::Normal;
        }
    }
    target->Assign(c, value->Eval(c), isSet);
    return Flow::Normal;
}

namespace {
// Evaluates declared bounds to pairs of lower and upper index. A missing lower bound is 0, so a(5)
// gives 0 to 5, which is six elements.
std::vector<std::pair<int32_t, int32_t>> Bounds(Ctx& c,
                                                std::vector<std::pair<ExprPtr, ExprPtr>>& b) {
    std::vector<std::pair<int32_t, int32_t>> r;
    for (auto& [lo, hi] : b)
        r.emplace_back(lo ? ToLng(lo->Eval(c)) : 0, ToLng(hi->Eval(c)));
    return r;
}

// Finds the variable a declaration refers to, a local before one of this module. Unlike
// FindModuleVar it does not look into other modules, so a Dim cannot touch their variables.
Variant* DeclTarget(Ctx& c, const std::u16string& name) {
    const std::u16string lower = Lower(name);
    if (c.frame && c.frame->proc) {
        auto it = c.frame->proc->slots.find(lower);
        if (it != c.frame->proc->slots.end())
            return &EnsureSlot(*c.frame, it->second);
    }
    auto it = c.module->varByName.find(lower);
    if (it != c.module->varByName.end())
        return &c.module->vars[it->second].value;
    return nullptr;
}
} // namespace

// A new array of a declared element type; the elements of a user-defined type or a
// fixed-length string get their initial values.
Variant NewArray(Ctx& c, const std::vector<std::pair<int32_t, int32_t>>& bounds, VARTYPE type,
                 const std::u16string& typeName) {
    if (type == kUserType || IsFixedString(type)) {
        // Refused before anything is made when the elements would not fit (error 7).
        uint64_t count = 1;
        for (const auto& [lo, hi] : bounds)
            count *= static_cast<uint64_t>(std::max<int64_t>(int64_t{hi} - lo + 1, 0));
        // Limits the elements to 2 to the power 30 bytes together. With 1000 elements each may
        // take at most 1073741 bytes. An empty array has a count of 0, which is tested first to
        // avoid dividing by it.
        if (count && ValueBytes(c.engine, c.module, type, typeName) > (uint64_t{1} << 30) / count)
            Raise(7);
    }
    Variant arr = MakeArray(bounds, type);
    if (type == kUserType || IsFixedString(type)) {
        const UdtDef* def =
            type == kUserType ? FindUdt(c.engine, c.module, Lower(typeName)) : nullptr;
        if (type == kUserType && !def)
            Raise(13, "User-defined type not defined: " + U8(typeName));
        SAFEARRAY* sa = arr.parray;
        const uint32_t count = SafeArrayCount(sa);
        for (uint32_t k = 0; k < count; ++k) {
            Variant v = def ? MakeUdt(*c.engine, *def) : DefaultOf(type);
            if (sa->vt == VT_VARIANT)
                *static_cast<Variant*>(static_cast<VARIANT*>(sa->pvData) + k) = std::move(v);
            else {
                // The string's ownership passes to the array. Emptying the tag keeps v from
                // freeing the string that the array now holds.
                static_cast<BSTR*>(sa->pvData)[k] = v.bstrVal;
                v.vt = VT_EMPTY;
            }
        }
    }
    return arr;
}

Variant NewRecord(Ctx& c, const std::u16string& typeName) {
    const UdtDef* def = FindUdt(c.engine, c.module, Lower(typeName));
    if (!def)
        Raise(13, "User-defined type not defined: " + U8(typeName));
    return MakeUdt(*c.engine, *def);
}

Flow DimStmt::Exec(Ctx& c) {
    for (auto& v : vars) {
        // A plain local variable matches none of the branches below, because CallProc gave it its
        // default. A Dim inside a loop therefore does not reset it.
        Variant* t = DeclTarget(c, v.name);
        if (!t)
            continue;
        CheckUnlocked(*t);
        if (v.isArray) {
            // A static array is made the first time and keeps its contents when the Dim runs
            // again.
            if (isStatic && (t->vt & VT_ARRAY))
                continue;
            // A dynamic array starts with bounds 0 to -1, so it has its element type but no
            // elements until a ReDim.
            if (v.dynamic) {
                t->Clear();
                *t = MakeArray({{0, -1}}, v.type);
                continue;
            }
            *t = NewArray(c, Bounds(c, v.bounds), v.type, v.typeName);
        } else if (v.type == kUserType) {
            // Made when the procedure starts; a Dim that runs again keeps the value.
            if (!UdtOf(c.engine, *t))
                *t = NewRecord(c, v.typeName);
        } else if (v.isNew && IEquals(v.typeName, u"Collection")) {
            // The collection is made when the variable holds no object yet, so running the Dim
            // again keeps the one in use.
            if (t->vt != VT_DISPATCH || !t->pdispVal)
                *t = Variant(CreateCollection().Get());
        } else if (!isStatic && c.frame && c.frame->proc == nullptr) {
            *t = DefaultOf(v.type);
        }
    }
    return Flow::Normal;
}

Flow ConstStmt::Exec(Ctx& c) {
    for (auto& [name, e] : items)
        *DeclTarget(c, name) = e->Eval(c);
    return Flow::Normal;
}

namespace {
// The element type a ReDim gives: its own "As", else the declaration's, else the type of
// the array the variable holds.
std::pair<VARTYPE, std::u16string> ReDimType(Ctx& c, Name& n, const Variant& current,
                                             const std::pair<VARTYPE, std::u16string>& given) {
    if (given.first != VT_EMPTY)
        return given;
    // The slot may still be unresolved if this name node has not been used before, so it is looked
    // up here when it is not a known local.
    const int s = n.slot >= 0 ? n.slot : LocalSlot(c, n);
    if (s >= 0) {
        auto it = c.frame->proc->arrayTypes.find(s);
        if (it != c.frame->proc->arrayTypes.end())
            return it->second;
    } else if (ModuleVar* mv = FindModuleVar(c, n.lower)) {
        // A module variable declared without an element type does not decide, and the array it
        // holds is asked below.
        if (mv->elementType != VT_VARIANT)
            return {mv->elementType, mv->typeName};
    }
    if ((current.vt & VT_ARRAY) && current.parray)
        return {current.parray->vt, {}};
    return {VT_VARIANT, {}};
}
} // namespace

Flow ReDimStmt::Exec(Ctx& c) {
    for (size_t item = 0; item < items.size(); ++item) {
        auto& [target, bounds] = items[item];
        Variant* t = target->Ref(c);
        if (!t)
            Raise(13);
        CheckUnlocked(*t);
        auto b = Bounds(c, bounds);
        const auto type = ReDimType(c, static_cast<Name&>(*target), *t, types[item]);
        // The new array is complete before the variable is touched, so an error about its size or
        // type leaves the old array in place.
        Variant arr = NewArray(c, b, type.first, type.second);
        // An empty array has nothing to keep, and skipping it also keeps the division by a
        // dimension's size below from meeting a zero.
        if (preserve && (t->vt & VT_ARRAY) && t->parray && SafeArrayCount(t->parray) > 0) {
            SAFEARRAY* old = t->parray;
            if (old->cDims != b.size())
                Raise(9);
            if (old->vt != arr.parray->vt)
                Raise(13);
            // Only the last dimension may change; copy what both share.
            const uint32_t count = SafeArrayCount(old);
            for (uint32_t k = 0; k < count; ++k) {
                std::vector<int32_t> idx(old->cDims);
                uint32_t rest = k;
                bool inside = true;
                for (uint32_t d = 0; d < old->cDims; ++d) {
                    const uint32_t n = old->rgsabound[d].cElements;
                    // Turns the running number k into indices, with the first dimension changing
                    // fastest. For an old array (0 To 1, 0 To 2), k = 3 gives 3 % 2 = 1 for the
                    // first index and leaves 1, which gives 1 % 3 = 1 for the second. Elements
                    // outside the new bounds are dropped.
                    idx[d] = static_cast<int32_t>(rest % n) + old->rgsabound[d].lLbound;
                    rest /= n;
                    if (idx[d] < b[d].first || idx[d] > b[d].second)
                        inside = false;
                }
                if (!inside)
                    continue;
                if (old->vt == VT_VARIANT)
                    *ArrayElement(arr, idx) = std::move(*ArrayElement(*t, idx));
                else
                    SetElement(arr, idx, GetElement(*t, idx));
            }
        }
        *t = std::move(arr);
    }
    return Flow::Normal;
}

Flow IfStmt::Exec(Ctx& c) {
    for (auto& [cond, block] : branches) {
        Variant v = cond->Eval(c);
        // A Null condition counts as False, so the next branch is tried. Booleans skip the general
        // conversion.
        if (v.vt == VT_BOOL ? v.boolVal != 0 : (v.vt == VT_NULL ? false : ToBool(v)))
            return ExecBlock(c, block);
    }
    return ExecBlock(c, elseBlock);
}

Flow SelectStmt::Exec(Ctx& c) {
    // The subject is evaluated once. Tests run in written order until one hits, so tests after the
    // hit are not evaluated.
    Variant v = subject->Eval(c);
    const bool text = c.module->textCompare;
    for (auto& [tests, block] : cases) {
        for (auto& t : tests) {
            bool hit = false;
            if (t.kind == 0)
                hit = Compare(v, t.a->Eval(c), text) == 0;
            else if (t.kind == 1) {
                // A Compare result of 2 is no order at all and must not match. Without the test a
                // lo of 2 would pass as "at least the lower bound". Case 3 To 7 hits for 3, for 7
                // and for what lies between.
                const int lo = Compare(v, t.a->Eval(c), text), hi = Compare(v, t.b->Eval(c), text);
                hit = lo != 2 && hi != 2 && lo >= 0 && hi <= 0;
            } else {
                Variant r = Binary(t.op, v, t.a->Eval(c), text);
                // A comparison that yields Null is not a Boolean and counts as no match.
                hit = r.vt == VT_BOOL && r.boolVal;
            }
            if (hit)
                return ExecBlock(c, block);
        }
    }
    return hasElse ? ExecBlock(c, elseBlock) : Flow::Normal;
}

Flow ForStmt::Exec(Ctx& c) {
    // Start, end and step are evaluated once, before the counter is set. Changing the variables
    // they came from inside the loop does not alter its course.
    Variant start = from->Eval(c), end = to->Eval(c),
            stepv = step ? step->Eval(c) : Variant(int16_t(1));
    Variant* v = var->Ref(c);
    if (!v)
        Raise(92);
    const bool integral = (start.vt == VT_I2 || start.vt == VT_I4) &&
                          (end.vt == VT_I2 || end.vt == VT_I4) &&
                          (stepv.vt == VT_I2 || stepv.vt == VT_I4) &&
                          (v->vt == VT_EMPTY || v->vt == VT_I4 || v->vt == VT_I2 || v->vt == VT_R8);
    auto* n = dynamic_cast<Name*>(var.get());
    // The Ref call above resolved the slot. A counter that is not a local variable of a procedure
    // is treated as a Variant here.
    const VARTYPE declared = n && n->slot >= 0 ? c.frame->types[n->slot] : VARTYPE(VT_VARIANT);
    Flow out = Flow::Normal;
    if (integral && (declared == VT_VARIANT || declared == VT_I4 || declared == VT_I2)) {
        // The whole-number path works in 64 bits, so adding the step cannot wrap around before put
        // checks the range.
        const int64_t last = ToLng(end), s = ToLng(stepv);
        int64_t i = ToLng(start);
        const VARTYPE vt = declared == VT_I2 ? VARTYPE(VT_I2) : VARTYPE(VT_I4);
        // Writes the counter in its type and raises error 6 when it does not fit. The last step
        // past the end is stored as well, so For i = 1 To 3 leaves i at 4, and an Integer counter
        // that runs to 32767 fails on 32768.
        auto put = [&](int64_t x) {
            if (vt == VT_I2) {
                if (x < -32768 || x > 32767)
                    Raise(6);
                if (v->vt != VT_I2)
                    *v = Variant(int16_t(x));
                else
                    v->iVal = static_cast<int16_t>(x);
            } else {
                if (x < INT32_MIN || x > INT32_MAX)
                    Raise(6);
                if (v->vt != VT_I4)
                    *v = Variant(int32_t(x));
                else
                    v->lVal = static_cast<int32_t>(x);
            }
        };
        put(i);
        // The direction comes from the sign of the step. Step 0 counts as upward, and such a loop
        // ends when its body changes the counter or leaves.
        while (s >= 0 ? i <= last : i >= last) {
            c.engine->CheckCancel(); // also when the body is empty
            if (LoopEnds(ExecBlock(c, body), Flow::ExitFor, out))
                return out;
            // The counter is read back from the variable, so an assignment to it in the body
            // changes how the loop goes on.
            i = ToLng(*v) + s;
            put(i);
        }
        return Flow::Normal;
    }
    const double last = ToDbl(end), s = ToDbl(stepv);
    double i = ToDbl(start);
    // A Variant counter takes the widest type of start, end and step.
    auto isInt = [](VARTYPE t) {
        return t == VT_I2 || t == VT_I4 || t == VT_UI1 || t == VT_BOOL || t == VT_EMPTY;
    };
    // For v = 0 To 1 Step 0.5 has a Double step, so a Variant counter is a Double. A start of type
    // Currency or Date keeps that type, and a declared type goes before these rules.
    const VARTYPE counterType = declared != VT_VARIANT ? declared
                                : (isInt(start.vt) && isInt(end.vt) && isInt(stepv.vt))
                                    ? VARTYPE(VT_I4)
                                : (start.vt == VT_CY || start.vt == VT_DATE) ? start.vt
                                                                             : VARTYPE(VT_R8);
    Store(*v, Coerce(start, counterType), declared);
    while (s >= 0 ? i <= last : i >= last) {
        c.engine->CheckCancel(); // also when the body is empty
        if (LoopEnds(ExecBlock(c, body), Flow::ExitFor, out))
            return out;
        i = ToDbl(*v) + s;
        // The step is added as a Double and then turned back into the counter's type, so a Date
        // counter stays a Date.
        Variant next(i);
        if (declared == VT_VARIANT && counterType != VT_R8)
            next = Coerce(next, counterType);
        Store(*v, std::move(next), declared);
    }
    return Flow::Normal;
}

Flow ForEachStmt::Exec(Ctx& c) {
    Variant coll = collection->Eval(c);
    const VARIANT& cv = Deref(coll);
    Flow out = Flow::Normal;
    if (cv.vt & VT_ARRAY) {
        SAFEARRAY* sa = cv.parray;
        // The count is fixed before the first pass, and an array without storage gives zero
        // passes.
        const uint32_t count = sa ? SafeArrayCount(sa) : 0;
        if (UdtOf(c.engine, cv))
            Raise(13);
        for (uint32_t k = 0; k < count; ++k) {
            Variant item = GetElementAt(sa, k);
            // Objects are assigned as if by Set. Without that Name::Assign would store the
            // object's default property.
            const bool isObject = item.vt == VT_DISPATCH;
            var->Assign(c, std::move(item), isObject);
            c.engine->CheckCancel(); // also when the body is empty
            if (LoopEnds(ExecBlock(c, body), Flow::ExitFor, out))
                return out;
        }
        return Flow::Normal;
    }
    IDispatch* d = ObjectOf(cv);
    std::vector<Variant> none;
    // An object is walked through the enumerator that its DISPID_NEWENUM member returns. One that
    // offers none raises error 438.
    Variant e = InvokeId(d, DISPID_NEWENUM, DISPATCH_PROPERTYGET | DISPATCH_METHOD, none, {});
    IUnknown* unk = e.vt == VT_UNKNOWN    ? e.punkVal
                    : e.vt == VT_DISPATCH ? static_cast<IUnknown*>(e.pdispVal)
                                          : nullptr;
    if (!unk)
        Raise(438);
    ComPtr<IEnumVARIANT> en;
    if (FAILED(unk->QueryInterface(IEnumVARIANT::kIid, en.PutVoid())))
        Raise(438);
    while (true) {
        Variant item;
        ULONG fetched = 0;
        // Anything but one fetched item ends the loop, so an enumerator that fails midway ends it
        // quietly.
        if (en->Next(1, &item, &fetched) != S_OK || fetched != 1)
            break;
        const bool isObj = item.vt == VT_DISPATCH || item.vt == VT_UNKNOWN;
        var->Assign(c, std::move(item), isObj);
        c.engine->CheckCancel(); // also when the body is empty
        if (LoopEnds(ExecBlock(c, body), Flow::ExitFor, out))
            return out;
    }
    return Flow::Normal;
}

Flow DoStmt::Exec(Ctx& c) {
    Flow out = Flow::Normal;
    // Tells whether the loop goes on. A Do without a condition goes on until its body leaves it.
    // Null counts as False, which ends a While loop and keeps an Until loop going.
    auto test = [&] {
        if (!cond)
            return true;
        Variant v = cond->Eval(c);
        const bool b = v.vt == VT_NULL ? false : ToBool(v);
        return isUntil ? !b : b;
    };
    while (true) {
        // A condition at the top can skip the body altogether. One at the bottom is tested after
        // the first pass.
        if (preTest && !test())
            break;
        c.engine->CheckCancel(); // also when the body is empty
        if (LoopEnds(ExecBlock(c, body), Flow::ExitDo, out))
            return out;
        if (!preTest && !test())
            break;
    }
    return Flow::Normal;
}

Flow WithStmt::Exec(Ctx& c) {
    // A record is held by reference, so that ".field = x" changes the variable.
    Variant* r = dynamic_cast<Name*>(object.get()) || dynamic_cast<CallExpr*>(object.get()) ||
                         dynamic_cast<Member*>(object.get())
                     ? object->Ref(c)
                     : nullptr;
    ElementLocks locks;
    if (r && UdtOf(c.engine, *r)) {
        // The locks keep the arrays around the record from being replaced while the With stack
        // points into them.
        locks.Hold(c, object.get());
        Variant byRef;
        byRef.vt = VT_BYREF | VT_VARIANT;
        byRef.pvarVal = r;
        c.frame->withStack.push_back(std::move(byRef));
    } else {
        // Other values are evaluated once and held, so members in the body do not run the
        // expression again.
        c.frame->withStack.push_back(object->Eval(c));
    }
    // Removes the entry however the body is left: at its end, by Exit or GoTo, or by an error. It
    // is destroyed before locks, so the reference is gone when the arrays are unlocked.
    struct Pop {
        Frame* f;
        ~Pop() { f->withStack.pop_back(); }
    } pop{c.frame};
    return ExecBlock(c, body);
}

Flow GotoStmt::Exec(Ctx& c) {
    // The label travels in the frame, and the flow value makes ExecBlock look for it from the
    // innermost block outward.
    c.frame->gotoLabel = label;
    return Flow::Goto;
}

Flow OnErrorStmt::Exec(Ctx& c) {
    Frame& f = *c.frame;
    f.onError = mode == 0   ? Frame::OnError::None
                : mode == 1 ? Frame::OnError::ResumeNext
                            : Frame::OnError::Goto;
    // HandleError looks the label up in the procedure's body when an error occurs, so the handler
    // has to stand at the top level of the procedure.
    f.handlerLabel = label;
    // On Error clears the Err object in each of its modes.
    c.engine->err = BasicError{0, {}, {}, {}, 0, 0};
    if (mode == 2 && (!f.proc || !f.proc->body.labels.count(label)))
        Raise(35, "Label not defined");
    return Flow::Normal;
}

Flow ResumeStmt::Exec(Ctx& c) {
    // inHandler is set while HandleError runs a handler. Outside one there is no failing statement
    // to return to, hence error 20.
    if (!c.frame->inHandler)
        Raise(20);
    c.engine->err = BasicError{0, {}, {}, {}, 0, 0};
    if (mode == 2) {
        // The result unwinds the handler's blocks up to HandleError, which clears inHandler and
        // turns it into a rerun, a step forward or a Goto.
        c.frame->gotoLabel = label;
        return Flow::ResumeLabel;
    }
    return mode == 1 ? Flow::ResumeNext : Flow::Resume;
}

Flow PrintStmt::Exec(Ctx& c) {
    EngineState& en = *c.engine;
    const int number = fileNumber ? ToLng(fileNumber->Eval(c)) : 0;
    if (fileNumber) {
        const FileMode mode = OpenFile(en, number).mode;
        if (mode != FileMode::Output && mode != FileMode::Append)
            Raise(54);
    }
    auto column = [&]() -> size_t {
        // Text for Debug.Print waits in pendingPrint as UTF-8. It is converted to count UTF-16
        // units, since its bytes would put columns too far right after accented letters.
        return fileNumber ? OpenFile(en, number).column : U16(en.pendingPrint).size();
    };
    auto emit = [&](std::u16string_view t) {
        if (fileNumber)
            FileWrite(en, number, t);
        else
            en.pendingPrint += U8(t);
    };
    auto spaces = [&](size_t n) { emit(std::u16string(n, u' ')); };
    // Debug.Print shows a line only when every item could be printed.
    struct Undo {
        EngineState& en;
        size_t size;
        bool active;
        ~Undo() {
            if (active && std::uncaught_exceptions() > 0)
                en.pendingPrint.resize(size);
        }
    } undo{en, en.pendingPrint.size(), !fileNumber};
    auto nextZone = [&] { // print zones are 14 columns wide
        const size_t at = column();
        // Moves to the start of the next zone even when already at the start of one: from column 5
        // it writes 9 spaces to reach 14, and from column 14 it writes 14 to reach 28.
        spaces((at / 14 + 1) * 14 - at);
    };
    bool newline = true;
    for (auto& item : items) {
        switch (item.kind) {
        case PrintItem::Value:
            if (item.value)
                emit(PrintText(item.value->Eval(c)));
            break;
        case PrintItem::Spc:
            // Spc with a negative number writes nothing, and 32767 is the upper limit.
            spaces(static_cast<size_t>(std::clamp(ToLng(item.value->Eval(c)), 0, 32767)));
            break;
        case PrintItem::Tab: {
            if (!item.value) {
                nextZone();
                break;
            }
            // Tab counts from 1 and column() from 0, so Tab(10) aims at column 9. If the line is
            // already past that, a new line is begun first, which also keeps the subtraction below
            // from going under zero.
            const size_t target =
                static_cast<size_t>(std::clamp(ToLng(item.value->Eval(c)), 1, 32767)) - 1;
            if (column() > target) {
                if (fileNumber)
                    emit(u"\r\n");
                else {
                    en.Print(en.pendingPrint);
                    en.pendingPrint.clear();
                }
            }
            spaces(target - column());
            break;
        }
        }
        // The separator after the last item decides: a semicolon or comma keeps the line open for
        // the next Print. A Print without items leaves newline true and ends the line.
        newline = item.separator == 0;
        if (item.separator == ',')
            nextZone();
    }
    if (!newline)
        return Flow::Normal;
    if (fileNumber) {
        FileWrite(en, number, u"\r\n");
    } else {
        en.Print(en.pendingPrint);
        en.pendingPrint.clear();
    }
    return Flow::Normal;
}

Flow WriteStmt::Exec(Ctx& c) {
    EngineState& en = *c.engine;
    const int number = ToLng(fileNumber->Eval(c));
    const FileMode mode = OpenFile(en, number).mode;
    if (mode != FileMode::Output && mode != FileMode::Append)
        Raise(54);
    std::u16string line;
    for (size_t k = 0; k < items.size(); ++k) {
        // The comma is written before every item but the first, and an omitted item adds no text,
        // so Write #1, 1, , 2 gives 1,,2.
        if (k)
            line += u',';
        if (items[k])
            line += WriteText(items[k]->Eval(c));
    }
    // A line that is kept open ends in a comma, so the next Write continues the same list.
    line += newline ? u"\r\n" : u",";
    FileWrite(en, number, line);
    return Flow::Normal;
}

namespace {
// The declared type of the variable an expression names: VT_EMPTY when it is no
// variable (its value's own type counts then).
VARTYPE DeclaredType(Ctx& c, Expr* e) {
    if (auto* n = dynamic_cast<Name*>(e)) {
        const int s = LocalSlot(c, *n);
        if (s >= 0) {
            // An undeclared variable may have a slot this frame does not reach yet, and types must
            // cover it before it is read.
            EnsureSlot(*c.frame, s);
            return c.frame->types[s];
        }
        if (ModuleVar* mv = FindModuleVar(c, n->lower))
            return mv->type;
        return VT_EMPTY;
    }
    if (auto* m = dynamic_cast<Member*>(e)) {
        Variant* base = MemberBase(c, *m);
        if (const UdtDef* def = base ? UdtOf(c.engine, *base) : nullptr) {
            const UdtField& f = def->fields[FieldIndex(*def, m->name)];
            // An array field is handled as a Variant, since f.type describes its elements.
            return f.bounds.empty() ? f.type : VARTYPE(VT_VARIANT);
        }
        return VT_EMPTY;
    }
    if (auto* call = dynamic_cast<CallExpr*>(e)) {
        if (Variant* base = call->ArrayBase(c))
            return Deref(*base).parray->vt;
    }
    return VT_EMPTY;
}

FileHandle& RecordFile(Ctx& c, Expr* number, Expr* position) {
    FileHandle& f = OpenFile(*c.engine, ToLng(number->Eval(c)));
    if (f.mode != FileMode::Binary && f.mode != FileMode::Random)
        Raise(54);
    if (position) {
        const int32_t p = ToLng(position->Eval(c));
        if (p < 1)
            Raise(63);
        // Positions count from 1. In Random mode they are record numbers, so record 3 with a
        // length of 128 starts at byte 256, and in Binary mode they are bytes. Without a position
        // the file goes on from where it stood.
        f.pos = f.mode == FileMode::Random
                    ? static_cast<size_t>(p - 1) * static_cast<size_t>(f.recordLength)
                    : static_cast<size_t>(p - 1);
    }
    return f;
}
} // namespace

Flow InputStmt::Exec(Ctx& c) {
    const int number = ToLng(fileNumber->Eval(c));
    for (auto& v : vars) {
        // The type is looked up for each variable in turn, just before its field is read, so an
        // index read earlier in the same statement can select the element: Input #1, i, a(i).
        const VARTYPE declared = DeclaredType(c, v.get());
        Variant value;
        if (!FileInputField(*c.engine, number, value))
            Raise(62);
        // A text variable takes the field as written (leading zeros kept).
        if ((declared == VT_BSTR || IsFixedString(declared)) && value.vt != VT_BSTR &&
            value.vt != VT_EMPTY)
            value = Str(ToStr(value));
        v->Assign(c, std::move(value), false);
    }
    return Flow::Normal;
}

Flow GetPutStmt::Exec(Ctx& c) {
    EngineState& en = *c.engine;
    FileHandle& f = RecordFile(c, fileNumber.get(), position.get());
    const bool random = f.mode == FileMode::Random;
    const size_t start = f.pos;
    const VARTYPE declared = DeclaredType(c, var.get());
    if (isPut) {
        std::string bytes;
        PutValue(en, bytes, var->Eval(c), declared, random);
        // A record that is too long is refused before the file's data is touched.
        if (random && bytes.size() > static_cast<size_t>(f.recordLength))
            Raise(59);
        // Writing past the end fills the gap with zero bytes. The change is made in f.data and
        // marked by dirty.
        if (f.data.size() < start + bytes.size())
            f.data.resize(start + bytes.size(), '\0');
        f.data.replace(start, bytes.size(), bytes);
        f.dirty = true;
        // In Random mode the position moves by a whole record even if fewer bytes were written, so
        // the next Put starts on a record boundary.
        f.pos = random ? start + static_cast<size_t>(f.recordLength) : start + bytes.size();
        return Flow::Normal;
    }
    size_t pos = start;
    // The variable's current value goes along with its declared type, so that GetValue has both to
    // judge what to read.
    Variant value = GetValue(en, f.data, pos, var->Eval(c), declared, random);
    if (random && pos - start > static_cast<size_t>(f.recordLength))
        Raise(59);
    f.pos = random ? start + static_cast<size_t>(f.recordLength) : pos;
    var->Assign(c, std::move(value), false);
    return Flow::Normal;
}

Flow SeekStmt::Exec(Ctx& c) {
    FileHandle& f = OpenFile(*c.engine, ToLng(fileNumber->Eval(c)));
    const int32_t p = ToLng(position->Eval(c));
    if (p < 1)
        Raise(63);
    // The same rule as for Get and Put: a record number in Random mode, a byte number otherwise,
    // both from 1.
    f.pos = f.mode == FileMode::Random
                ? static_cast<size_t>(p - 1) * static_cast<size_t>(f.recordLength)
                : static_cast<size_t>(p - 1);
    return Flow::Normal;
}

Flow WidthStmt::Exec(Ctx& c) {
    FileHandle& f = OpenFile(*c.engine, ToLng(fileNumber->Eval(c)));
    const int32_t w = ToLng(width->Eval(c));
    if (w < 0 || w > 255)
        Raise(5);
    f.width = w;
    return Flow::Normal;
}

Flow NameStmt::Exec(Ctx& c) {
    RenameFile(ToStr(from->Eval(c)), ToStr(to->Eval(c)));
    return Flow::Normal;
}

Flow OpenStmt::Exec(Ctx& c) {
    const std::u16string p = ToStr(path->Eval(c));
    // The record length is 128 when Open gives none, and a given one must lie between 1 and 32767.
    int32_t length = 128;
    if (recordLength) {
        length = ToLng(recordLength->Eval(c));
        if (length < 1 || length > 32767)
            Raise(5);
    }
    FileOpen(*c.engine, p, mode, ToLng(number->Eval(c)), length);
    return Flow::Normal;
}

Flow CloseStmt::Exec(Ctx& c) {
    if (numbers.empty()) {
        // The numbers are gathered first, so the loop over the files is finished before FileClose
        // can change the list. Close without numbers closes every open file.
        std::vector<int> all;
        for (auto& [n, f] : c.engine->files)
            all.push_back(n);
        for (int n : all)
            FileClose(*c.engine, n);
    }
    for (auto& n : numbers)
        FileClose(*c.engine, ToLng(n->Eval(c)));
    return Flow::Normal;
}

Flow LineInputStmt::Exec(Ctx& c) {
    std::string line;
    if (!FileLineInput(*c.engine, ToLng(number->Eval(c)), line))
        Raise(62);
    var->Assign(c, Variant(line), false);
    return Flow::Normal;
}

Flow EraseStmt::Exec(Ctx& c) {
    for (auto& a : arrays) {
        Variant* t = a->Ref(c);
        // Erase works on array variables. A constant or an expression has no address and raises
        // error 13.
        if (!t || !(t->vt & VT_ARRAY))
            Raise(13);
        CheckUnlocked(*t);
        SAFEARRAY* sa = t->parray;
        const uint32_t count = SafeArrayCount(sa);
        if (sa->vt != VT_VARIANT) { // a typed array: every element back to 0, "" or Nothing
            for (uint32_t k = 0; k < count; ++k) {
                // Steps through the raw storage by element size. Strings and objects are released
                // before their bytes are set to zero, since the zeros would lose the pointers.
                char* p = static_cast<char*>(sa->pvData) + size_t{k} * sa->cbElements;
                if (sa->vt == VT_BSTR)
                    SysFreeString(*reinterpret_cast<BSTR*>(p));
                else if (sa->vt == VT_DISPATCH && *reinterpret_cast<IDispatch**>(p))
                    (*reinterpret_cast<IDispatch**>(p))->Release();
                std::memset(p, 0, sa->cbElements);
            }
            continue;
        }
        auto* data = static_cast<Variant*>(static_cast<VARIANT*>(sa->pvData));
        // Fixed arrays keep their element types: numbers become 0, texts empty.
        for (uint32_t k = 0; k < count; ++k) {
            if (const UdtDef* def = UdtOf(c.engine, data[k])) {
                // A record is replaced by a fresh one of the same definition, which resets its
                // fields together.
                data[k] = MakeUdt(*c.engine, *def);
                continue;
            }
            // The type is read before Clear, which resets it, because it decides what the element
            // goes back to.
            const VARTYPE vt = data[k].vt;
            data[k].Clear();
            if (vt == VT_BSTR)
                data[k] = Str(u"");
            else if (vt == VT_DISPATCH) {
                data[k].vt = VT_DISPATCH;
                data[k].pdispVal = nullptr;
            } else if (vt != VT_EMPTY && IsNumericType(vt))
                data[k] = Coerce(Variant(int16_t(0)), vt);
        }
    }
    return Flow::Normal;
}

// Procedure calls ---------------------------------------------------------------------

Variant EngineState::CallProc(Proc* proc, std::vector<Variant*>& byRef,
                              std::vector<Variant>& values, size_t) {
    // Deep recursion ends with error 28 before the thread's stack runs out.
    static thread_local const char* stackLimit = [] {
        pthread_attr_t attr;
        void* base = nullptr;
        size_t size = 0;
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            pthread_attr_getstack(&attr, &base, &size);
            pthread_attr_destroy(&attr);
        }
        // The lowest eighth of the stack, and at least 64 KB, is kept free for the calls made
        // between two checks and for raising the error. With a stack of 8 MB the limit lies 1 MB
        // above its base.
        const size_t margin = std::max<size_t>(size / 8, 64 * 1024);
        return base && size > margin ? static_cast<const char*>(base) + margin : nullptr;
    }();
    const char here = 0;
    // The stack grows downward, so the address of a local below the limit means too little room.
    // The depth limit also holds when the stack's size could not be found. The check comes before
    // the count is raised, so a refused call leaves depth as it was.
    if ((stackLimit && &here < stackLimit) || depth >= 100000)
        Raise(28, "Out of stack space");
    ++depth;
    struct Depth {
        int& d;
        ~Depth() { --d; }
    } guard{depth};
    Frame f;
    f.proc = proc;
    const size_t n = proc->slotTypes.size();
    f.slots.resize(n);
    f.types = proc->slotTypes;
    for (size_t k = 0; k < n; ++k) {
        // The parameters occupy the first slots, in order. One passed by reference points straight
        // at the caller's variable, so an assignment in the callee changes it at once.
        if (k < proc->params.size() && byRef[k]) {
            f.slots[k] = byRef[k];
            continue;
        }
        f.storage.emplace_back();
        f.slots[k] = &f.storage.back();
        // A value is converted to the parameter's declared type, and one that cannot be converted
        // raises its error before the body starts.
        if (k < proc->params.size())
            Store(*f.slots[k], std::move(values[k]), proc->params[k].type);
        else if (proc->slotTypes[k] == kUserType) {
            auto it = proc->slotTypeNames.find(static_cast<int>(k));
            const UdtDef* def = it == proc->slotTypeNames.end()
                                    ? nullptr
                                    : FindUdt(this, proc->module, Lower(it->second));
            if (!def)
                Raise(13, "User-defined type not defined");
            *f.slots[k] = MakeUdt(*this, *def);
        } else
            *f.slots[k] = DefaultOf(proc->slotTypes[k]);
    }
    for (int s : proc->staticSlots) {
        auto& store = statics[proc];
        if (store.size() <= static_cast<size_t>(s))
            store.resize(s + 1);
        // Empty marks a static that has had no value yet, so its default is set on the first call
        // and later calls find what the previous one left.
        if (store[s].vt == VT_EMPTY && proc->slotTypes[s] != VT_VARIANT)
            store[s] = DefaultOf(proc->slotTypes[s]);
        f.slots[s] = &store[s];
    }
    Ctx c{this, proc->module, &f};
    // The guard takes the frame off the debugger's list when the call ends by an error too, since
    // f is destroyed with this function.
    struct OnStack {
        std::vector<Frame*>* frames;
        ~OnStack() {
            if (frames)
                frames->pop_back();
        }
    } onStack{debugger ? &frames : nullptr};
    if (debugger)
        frames.push_back(&f);
    const Flow r = ExecBlock(c, proc->body);
    // A Goto that gets this far found its label in no block on the way out. The error is raised
    // outside the body, so the caller's On Error handles it and not this procedure's.
    if (r == Flow::Goto)
        Raise(35, "Label not defined");
    // The result variable has an ordinary slot that the body assigns to. It is moved out because
    // the frame ends here. A Sub gives Empty.
    if (proc->resultSlot >= 0)
        return std::move(*f.slots[proc->resultSlot]);
    return {};
}

void RunModuleInit(EngineState& e, ModuleCode& m) {
    Frame f;
    Ctx c{&e, &m, &f};
    // Variables get their defaults before the module's own statements run, so that those find
    // typed values. Constants are skipped because they already hold theirs. Without a procedure,
    // names resolve to module variables and errors go straight to the caller.
    for (auto& v : m.vars)
        if (!v.isConst)
            v.value = DefaultOf(v.type);
    ExecBlock(c, m.init);
}

} // namespace platform::basic
