#pragma once
// The node kinds of the syntax tree; the parser builds them, Interpreter.cpp runs them.

#include "platform/basic/Runtime.h"

namespace platform::basic {

struct Literal : Expr {
    Variant value;
    Variant Eval(Ctx&) override {
        if (value.vt < com::VT_BSTR || value.vt == com::VT_BOOL) { // a plain number: a bitwise copy
            Variant r;
            static_cast<VARIANT&>(r) = value;
            return r;
        }
        return value;
    }
};

// A bare name: local, module variable or constant, procedure, named object, built-in,
// constant or a member of the default object; resolved on first use.
struct Name : Expr {
    std::u16string name; // as written
    std::u16string lower;
    int slot = -2; // -2 unresolved, -1 not a local
    Variant Eval(Ctx& c) override;
    Variant* Ref(Ctx& c) override;
    void Assign(Ctx& c, Variant value, bool isSet) override;
};

// target(args) or name(args): call, array element or default member.
struct CallExpr : Expr {
    ExprPtr target; // Name or Member
    std::vector<Arg> args;
    bool parens = true;
    bool bang = false;         // object!name: always the default member of the target's value
    Builtin builtin = nullptr; // resolved to a built-in at this generation of extensions
    uint64_t builtinGeneration = 0;
    Variant Eval(Ctx& c) override;
    Variant* Ref(Ctx& c) override;
    void Assign(Ctx& c, Variant value, bool isSet) override;
    // The array variable (or field) the call indexes, or null when it is no array.
    Variant* ArrayBase(Ctx& c);
    bool IsTypedElement(Ctx& c);
    Indices IndexList(Ctx& c);
};

// object.member (object null: the With object).
struct Member : Expr {
    ExprPtr object;
    std::u16string name;
    Variant Eval(Ctx& c) override;
    Variant* Ref(Ctx& c) override; // a field of a user-defined type
    void Assign(Ctx& c, Variant value, bool isSet) override;
};

struct BinaryExpr : Expr {
    BinOp op;
    ExprPtr left, right;
    Variant Eval(Ctx& c) override;
};

struct UnaryExpr : Expr {
    bool isNot = false;
    ExprPtr operand;
    Variant Eval(Ctx& c) override;
};

struct NewExpr : Expr {
    std::u16string className;
    Variant Eval(Ctx& c) override;
};

// Statements ------------------------------------------------------------------------
struct ExprStmt : Stmt { // a call statement
    ExprPtr expr;
    Flow Exec(Ctx& c) override;
};
struct AssignStmt : Stmt {
    ExprPtr target, value;
    bool isSet = false;
    bool castDone = false;
    Name* targetName = nullptr;
    Flow Exec(Ctx& c) override;
};
struct DimStmt : Stmt {
    std::vector<VarDecl> vars;
    bool isStatic = false;
    Flow Exec(Ctx& c) override;
};
struct ConstStmt : Stmt {
    std::vector<std::pair<std::u16string, ExprPtr>> items;
    Flow Exec(Ctx& c) override;
};
struct ReDimStmt : Stmt {
    bool preserve = false;
    std::vector<std::pair<VARTYPE, std::u16string>> types; // per item: "As" type, VT_EMPTY without
    std::vector<std::pair<ExprPtr, std::vector<std::pair<ExprPtr, ExprPtr>>>> items;
    Flow Exec(Ctx& c) override;
};
struct IfStmt : Stmt {
    std::vector<std::pair<ExprPtr, Block>> branches;
    Block elseBlock;
    Flow Exec(Ctx& c) override;
};
struct CaseTest {
    int kind = 0; // 0 value, 1 range, 2 Is <op>
    BinOp op = BinOp::Eq;
    ExprPtr a, b;
};
struct SelectStmt : Stmt {
    ExprPtr subject;
    std::vector<std::pair<std::vector<CaseTest>, Block>> cases;
    Block elseBlock;
    bool hasElse = false;
    Flow Exec(Ctx& c) override;
};
struct ForStmt : Stmt {
    ExprPtr var, from, to, step;
    Block body;
    Flow Exec(Ctx& c) override;
};
struct ForEachStmt : Stmt {
    ExprPtr var, collection;
    Block body;
    Flow Exec(Ctx& c) override;
};
struct DoStmt : Stmt {
    ExprPtr cond;
    bool preTest = true, isUntil = false;
    Block body;
    Flow Exec(Ctx& c) override;
};
struct WithStmt : Stmt {
    ExprPtr object;
    Block body;
    Flow Exec(Ctx& c) override;
};
struct ExitStmt : Stmt {
    Flow kind;
    Flow Exec(Ctx&) override { return kind; }
};
struct GotoStmt : Stmt {
    std::u16string label;
    Flow Exec(Ctx& c) override;
};
struct OnErrorStmt : Stmt {
    int mode = 0; // 0 GoTo 0, 1 Resume Next, 2 GoTo label
    std::u16string label;
    Flow Exec(Ctx& c) override;
};
struct ResumeStmt : Stmt {
    int mode = 0; // 0 Resume, 1 Resume Next, 2 Resume label
    std::u16string label;
    Flow Exec(Ctx& c) override;
};
struct PrintItem {
    enum Kind { Value, Spc, Tab } kind = Value;
    ExprPtr value;      // null: a bare separator, or Tab without a column
    char separator = 0; // after the item: ';' ',' or 0
};
struct PrintStmt : Stmt { // Debug.Print and Print #n
    ExprPtr fileNumber;   // null: Debug.Print
    std::vector<PrintItem> items;
    Flow Exec(Ctx& c) override;
};
struct WriteStmt : Stmt { // Write #n
    ExprPtr fileNumber;
    std::vector<ExprPtr> items;
    bool newline = true;
    Flow Exec(Ctx& c) override;
};
struct InputStmt : Stmt { // Input #n, var, ...
    ExprPtr fileNumber;
    std::vector<ExprPtr> vars;
    Flow Exec(Ctx& c) override;
};
struct GetPutStmt : Stmt { // Get #n, [pos], var / Put #n, [pos], value
    bool isPut = false;
    ExprPtr fileNumber, position, var;
    Flow Exec(Ctx& c) override;
};
struct SeekStmt : Stmt {
    ExprPtr fileNumber, position;
    Flow Exec(Ctx& c) override;
};
struct WidthStmt : Stmt {
    ExprPtr fileNumber, width;
    Flow Exec(Ctx& c) override;
};
struct NameStmt : Stmt { // Name old As new
    ExprPtr from, to;
    Flow Exec(Ctx& c) override;
};
struct OpenStmt : Stmt {
    ExprPtr path, number, recordLength;
    FileMode mode = FileMode::Input;
    Flow Exec(Ctx& c) override;
};
struct CloseStmt : Stmt {
    std::vector<ExprPtr> numbers;
    Flow Exec(Ctx& c) override;
};
struct LineInputStmt : Stmt {
    ExprPtr number, var;
    Flow Exec(Ctx& c) override;
};
struct EraseStmt : Stmt {
    std::vector<ExprPtr> arrays;
    Flow Exec(Ctx& c) override;
};

} // namespace platform::basic
