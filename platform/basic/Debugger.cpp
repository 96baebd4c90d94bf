// The engine's debugger support: breakpoints, stepping, the call stack with its locals,
// watches and Set Next Statement. Everything but the breakpoints runs on the run thread,
// inside the statement hook of a stopped run.

#include <algorithm>

#include "platform/basic/Nodes.h"

namespace platform::basic {

using namespace com;

// Turns a value into the short text shown for locals and watches. References are followed first.
// The array test comes before the switch because VT_ARRAY is a flag combined with the element
// type, so none of the case labels would match an array.
std::string ShowValue(const VARIANT& value) {
    const VARIANT& v = Deref(value);
    if (v.vt & VT_ARRAY) {
        const SAFEARRAY* sa = (v.vt & VT_BYREF) ? *v.pparray : v.parray;
        if (!sa)
            return "Array()";
        // A user-defined type is held as an array whose first lower bound is the marker
        // kUdtLowerBound, so it must be picked out before the bounds are printed as if they were
        // real.
        if (sa->rgsabound[0].lLbound == kUdtLowerBound)
            return "{Type}";
        std::string text = "Array(";
        for (uint32_t d = 1; d <= SafeArrayGetDim(sa); ++d) {
            int32_t lower = 0, upper = 0;
            SafeArrayGetLBound(sa, d, &lower);
            SafeArrayGetUBound(sa, d, &upper);
            text += (d > 1 ? ", " : "") + std::to_string(lower) + " To " + std::to_string(upper);
        }
        return text + ")";
    }
    switch (v.vt) {
    case VT_EMPTY:
        return "Empty";
    case VT_NULL:
        return "Null";
    case VT_ERROR:
        return "Missing";
    case VT_DISPATCH:
    case VT_UNKNOWN:
        return v.punkVal ? "Object" : "Nothing";
    case VT_BSTR: {
        // Long texts are cut: a watch line shows their start.
        std::string text = U8(ToStr(v));
        std::string quoted = "\"";
        // Quotes inside the text are doubled, as in source code: a"b is shown as "a""b".
        for (char ch : text.substr(0, 200))
            quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
        return quoted + (text.size() > 200 ? "\"..." : "\"");
    }
    default:
        // A value that ToStr refuses becomes a question mark, so one odd local does not cost the
        // caller the whole call stack.
        try {
            return U8(ToStr(v));
        } catch (const BasicError&) {
            return "?";
        }
    }
}

// The binary search relies on SetBreakpoint keeping the list sorted. The lock is needed because
// breakpoints may be changed while a script runs.
bool EngineState::HasBreakpoint(int line) const {
    std::lock_guard lock(breakLock);
    return std::binary_search(breakpoints.begin(), breakpoints.end(), line);
}

namespace {

// What the debugger sees of one stop. The object lives on DebugHook's stack, so it must not be
// kept after Stopped returns. SetNextStatement only notes the target here; DebugHook makes the
// jump.
class StopState final : public DebugStop {
public:
    StopState(EngineState& e, Ctx& c, StopReason reason, int line)
        : e_(e), c_(c), reason_(reason), line_(line) {}

    int Line() const override { return line_; }
    StopReason Reason() const override { return reason_; }

    std::vector<DebugFrame> CallStack() const override {
        std::vector<DebugFrame> stack;
        for (auto it = e_.frames.rbegin(); it != e_.frames.rend(); ++it) {
            const Frame& f = **it;
            // Frames are listed innermost first. The innermost one shows line_, which
            // SetNextStatement may have moved; its callers show the line stored in their frame.
            DebugFrame shown{U8(f.proc->name), it == e_.frames.rbegin() ? line_ : f.line, {}};
            // Only slots that have both a name and a place in the frame are shown, and the null
            // ones among them are skipped.
            const size_t n = std::min(f.proc->slotNames.size(), f.slots.size());
            for (size_t k = 0; k < n; ++k)
                if (f.slots[k])
                    shown.locals.emplace_back(U8(f.proc->slotNames[k]), ShowValue(*f.slots[k]));
            stack.push_back(std::move(shown));
        }
        return stack;
    }

    // Parses and evaluates a watch in the stopped statement's context. On failure it returns false
    // and value holds the error text instead of a result.
    bool Evaluate(const std::string& expression, std::string& value) override {
        ModuleCode scratch;
        ExprPtr expr;
        try {
            expr = ParseExpression(expression, scratch);
        } catch (const ScriptError& err) {
            value = err.description;
            return false;
        }
        // A watch leaves the script as it was: its Err and error line stay.
        const BasicError err = e_.err;
        const int erl = e_.erl, errLine = e_.errLine;
        // While this is set, DebugHook returns at once and Interrupted leaves a pause request
        // pending, so a procedure called by the watch cannot open a second stop inside this one.
        e_.evaluating = true;
        bool ok = true;
        try {
            value = ShowValue(expr->Eval(c_));
        } catch (const BasicError& failure) {
            value = failure.description.empty() ? ErrorText(failure.number) : failure.description;
            ok = false;
        } catch (const std::exception& failure) {
            value = failure.what();
            ok = false;
        }
        e_.evaluating = false;
        e_.err = err;
        e_.erl = erl;
        e_.errLine = errLine;
        return ok;
    }

    // Looks for the line in the blocks now open in the current frame, innermost first, and takes
    // the first statement on it. A line in a block that is not open, or in another procedure,
    // gives false and changes nothing.
    bool SetNextStatement(int line) override {
        auto& blocks = c_.frame->blocks;
        for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
            const auto& stmts = it->first->stmts;
            for (size_t k = 0; k < stmts.size(); ++k)
                if (stmts[k]->line == line) {
                    jumpBlock = it->first;
                    jumpIndex = k;
                    line_ = line;
                    if (e_.reportLines)
                        e_.host->LineReached(line);
                    return true;
                }
        }
        return false;
    }

    Block* jumpBlock = nullptr;
    size_t jumpIndex = 0;

private:
    EngineState& e_;
    Ctx& c_;
    StopReason reason_;
    int line_;
};

} // namespace

Flow EngineState::DebugHook(Ctx& c, Block& b, size_t& i, int ownerLine) {
    if (evaluating)
        return Flow::Normal;
    // Set after a jump out of a block. It is used up by the first statement reached, so the
    // debugger does not stop again where the user has just put it.
    if (skipStop) {
        skipStop = false;
        return Flow::Normal;
    }
    const Stmt* s = b.stmts[i].get();
    const size_t depth = frames.size();
    StopReason reason = StopReason::Step;
    bool stop = false;
    if (pauseStop) {
        pauseStop = false;
        stop = true;
        reason = StopReason::Pause;
    } else {
        // stepDepth is the number of frames at the last stop. Stopped at depth 3, StepOver stops
        // again at depth 3 or less and so runs through a called procedure at depth 4, while
        // StepOut waits for depth 2.
        switch (step) {
        case DebugAction::StepInto:
            stop = true;
            break;
        case DebugAction::StepOver:
            stop = depth <= stepDepth;
            break;
        case DebugAction::StepOut:
            stop = depth < stepDepth;
            break;
        case DebugAction::RunToLine:
            stop = s->line == stepLine;
            break;
        case DebugAction::Continue:
            break;
        }
    }
    // A breakpoint stops once per line: not again at a further statement of the same
    // line (a = 1: b = 2, the body of a one-line If).
    if (!stop) {
        // The run thread searches its own copy of the list and takes the lock only when the
        // generation has changed. If a change slips in between this load and the lock, the copy is
        // already newer than g and is simply fetched once more.
        if (const uint64_t g = breakGeneration.load(std::memory_order_acquire);
            g != breakCacheGeneration) {
            std::lock_guard lock(breakLock);
            breakCache = breakpoints;
            breakCacheGeneration = g;
        }
    }
    if (!stop && !breakCache.empty() &&
        std::binary_search(breakCache.begin(), breakCache.end(), s->line) &&
        (i > 0 ? b.stmts[i - 1]->line : ownerLine) != s->line) {
        stop = true;
        reason = StopReason::Breakpoint;
    }
    if (!stop)
        return Flow::Normal;

    if (reportLines)
        host->LineReached(s->line);
    StopState state(*this, c, reason, s->line);
    paused = true;
    host->RunPauses();
    int line = 0;
    const DebugAction action = debugger->Stopped(state, line);
    paused = false;
    host->RunResumes();
    // A cancel during the stop wins over whatever action the debugger chose.
    if (cancel)
        Raise(kErrorCancelled);
    step = action;
    stepLine = line;
    stepDepth = depth;
    if (!state.jumpBlock)
        return Flow::Normal;
    // Within the same block the jump is just a new index, handed back through the reference i.
    if (state.jumpBlock == &b) {
        i = state.jumpIndex;
        return Flow::Normal;
    }
    // A target in an enclosing block is left in the frame, and Flow::Jump unwinds the inner blocks
    // until that block is reached.
    c.frame->jumpBlock = state.jumpBlock;
    c.frame->jumpIndex = state.jumpIndex;
    skipStop = true; // the chosen statement runs at once when the unwinding reaches it
    return Flow::Jump;
}

// Engine ------------------------------------------------------------------------------

void Engine::SetDebugger(Debugger* debugger) {
    state_->debugger = debugger;
}

void Engine::SetStartAction(DebugAction action, int line) {
    state_->startAction = action;
    state_->startLine = line;
}

// Inserts at the lower bound, which keeps the list sorted and free of duplicates. Setting a line
// twice or clearing an absent one leaves it alone.
void Engine::SetBreakpoint(int line, bool on) {
    std::lock_guard lock(state_->breakLock);
    auto& lines = state_->breakpoints;
    const auto at = std::lower_bound(lines.begin(), lines.end(), line);
    const bool present = at != lines.end() && *at == line;
    if (on && !present)
        lines.insert(at, line);
    else if (!on && present)
        lines.erase(at);
    // Raised while the lock is still held, so a run thread that sees the new number and then takes
    // the lock finds the changed list.
    state_->breakGeneration.fetch_add(1, std::memory_order_release);
}

bool Engine::HasBreakpoint(int line) const {
    return state_->HasBreakpoint(line);
}

// Hands out a copy, so the caller can walk it without holding the lock.
std::vector<int> Engine::Breakpoints() const {
    std::lock_guard lock(state_->breakLock);
    return state_->breakpoints;
}

void Engine::ClearBreakpoints() {
    std::lock_guard lock(state_->breakLock);
    state_->breakpoints.clear();
    state_->breakGeneration.fetch_add(1, std::memory_order_release);
}

} // namespace platform::basic
