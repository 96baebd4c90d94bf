// Lexer and recursive-descent parser. Keywords are case-insensitive; a line ends at a
// newline or ':' (except after a label); " _" continues a line.

#include <cfloat>
#include <cmath>
#include <unordered_set>

#include "platform/basic/Nodes.h"
#include "platform/crt/Format.h"

namespace platform::basic {

using namespace com;

namespace {

// Turns Basic source text into the tree of statements and expressions that the interpreter walks.
// Lex first cuts the whole text into a token vector that ends in Eol and Eof; Parser then moves
// one index, p_, over that vector and fills a ModuleCode. Module-level constants are evaluated as
// they are met, against what has been declared above them, while procedure bodies become statement
// blocks whose variables get slots in the current Proc. Both stages report bad text by throwing
// SyntaxError, and the two entry points at the end, ParseExpression and ParseModule, translate it
// into ScriptError.
enum class Tok { Ident, Number, String, Date, Op, Eol, Eof };

// One lexical unit. Keywords are not told apart here: they are plain Ident tokens, and the parser
// decides from the position whether a word acts as a keyword or a name.
struct Token {
    Tok kind;
    // Also holds the source text of number and date literals and the unescaped content of strings.
    // For Eol it is "\n" or ":", and the parser relies on that difference to recognise labels and
    // one-line Ifs.
    std::u16string text; // identifiers as written; operators
    // The key for case-insensitive matching. Tokens built without push (numbers, strings, dates)
    // leave it empty.
    std::u16string lower;
    Variant value;
    // The line the token stands on, counted from 1. An Eol token belongs to the line it ends.
    int line;
    bool dotPrefix = false; // "." directly after whitespace (With member)
};

// Carries an error from any depth of the recursion to the entry points. It is a type of its own,
// so the handlers for BasicError inside the parser let it pass through unchanged.
struct SyntaxError {
    int line;
    std::string message;
    int32_t number = 1;
};

// Nesting beyond these is refused as too complex, so that neither the parser nor the
// interpreter (both recursive) can run out of stack on any text.
constexpr int kMaxNesting = 200;
// Counted apart from nesting because the parser builds chains such as a & b & c & ... in a loop,
// without recursing. The tree still gets one level deeper with each operator, and whoever
// evaluates it has to descend all of them.
constexpr int kMaxExpressionDepth = 1000;

// Number 6 replaces the default of 1 in SyntaxError, so scripts see a range error and not a
// general syntax error.
[[noreturn]] void Overflow(int line) {
    throw SyntaxError{line, "Overflow", 6};
}

// Everything from 0xC0 up counts as a letter without further classification, so accented and
// non-Latin names work.
bool IsIdentStart(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c >= 0xC0;
}
bool IsIdentChar(char16_t c) {
    return IsIdentStart(c) || (c >= u'0' && c <= u'9');
}

// Each branch consumes at least one character or throws, so the loop ends. The order of the
// branches matters: several characters ('_', '#', '&', '.', ':') start more than one kind of
// token, and the more specific reading is tried first.
std::vector<Token> Lex(const std::u16string& src) {
    std::vector<Token> out;
    int line = 1;
    size_t i = 0;
    // Captures line by reference, so a token gets the line that is current at the time of the
    // push.
    auto push = [&](Tok k, std::u16string text) {
        Token t{k, text, Lower(text), {}, line};
        out.push_back(std::move(t));
    };
    while (i < src.size()) {
        const char16_t c = src[i];
        if (c == u' ' || c == u'\t' || c == u'\r') {
            ++i;
            continue;
        }
        if (c == u'\n') {
            // Pushed before line is advanced, so that an error raised at the end of a statement
            // names the line that was just read.
            push(Tok::Eol, u"\n");
            ++line;
            ++i;
            continue;
        }
        // Must come before the identifier branch, since '_' can also start a name. The underscore
        // has to be the last character of the line, with a blank before it or at the start of the
        // text, so "a_" at a line end remains a name.
        if (c == u'_' && (i + 1 >= src.size() || src[i + 1] == u'\r' || src[i + 1] == u'\n') &&
            (i == 0 || src[i - 1] == u' ' || src[i - 1] == u'\t')) {
            ++i;
            while (i < src.size() && src[i] != u'\n')
                ++i;
            // The newline is swallowed without an Eol token, which is what joins the two lines.
            // The count still advances, so tokens after the join keep their true line.
            if (i < src.size()) {
                ++i;
                ++line;
            }
            continue;
        }
        if (c == u'\'') {
            // Stops in front of the newline, so that the statement before the comment still gets
            // its Eol.
            while (i < src.size() && src[i] != u'\n')
                ++i;
            continue;
        }
        // ":=" is left for the operator branch below, where it becomes the mark of a named
        // argument.
        if (c == u':' && !(i + 1 < src.size() && src[i + 1] == u'=')) {
            push(Tok::Eol, u":");
            ++i;
            continue;
        }
        if (c == u'"') {
            std::u16string s;
            ++i;
            while (true) {
                if (i >= src.size() || src[i] == u'\n')
                    throw SyntaxError{line, "Unterminated string"};
                // A doubled quote stands for one quote inside the string: "a""b" yields a"b. A
                // single one ends the literal.
                if (src[i] == u'"') {
                    if (i + 1 < src.size() && src[i + 1] == u'"') {
                        s += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                s += src[i++];
            }
            Token t{Tok::String, s, {}, Str(s), line};
            out.push_back(std::move(t));
            continue;
        }
        // After a closing parenthesis no operand can start, so '#' is not tried as a date there.
        // In other places it is tried, and when there is no second '#' on the line or ParseDate
        // refuses the text, control falls through and '#' becomes an operator, as in Print #1.
        if (c == u'#' &&
            !(out.empty() ? false : (out.back().kind == Tok::Op && out.back().text == u")"))) {
            // A date literal #...# where an operand is expected.
            const size_t end = src.find(u'#', i + 1);
            const size_t nl = src.find(u'\n', i + 1);
            // When no newline follows, nl is npos, the largest size_t, so the comparison also
            // holds on the last line of the text.
            if (end != std::u16string::npos && end < nl) {
                double d;
                if (ParseDate(src.substr(i + 1, end - i - 1), d)) {
                    Token t{Tok::Date, src.substr(i, end - i + 1), {}, DateValue(d), line};
                    out.push_back(std::move(t));
                    i = end + 1;
                    continue;
                }
            }
        }
        // A dot counts as the start of a number when a digit follows, as in .5. This has to be
        // settled before the operator branch sees the dot as member access.
        if ((c >= u'0' && c <= u'9') ||
            (c == u'.' && i + 1 < src.size() && src[i + 1] >= u'0' && src[i + 1] <= u'9')) {
            size_t j = i;
            while (j < src.size() && ((src[j] >= u'0' && src[j] <= u'9') || src[j] == u'.'))
                ++j;
            // The 'e' is taken as an exponent when a digit or a sign follows it. The jump by two
            // then passes the 'e' and that first character together: in 1.5E-3 it lands on the 3.
            if (j < src.size() && (src[j] == u'e' || src[j] == u'E') && j + 1 < src.size() &&
                ((src[j + 1] >= u'0' && src[j + 1] <= u'9') || src[j + 1] == u'-' ||
                 src[j + 1] == u'+')) {
                j += 2;
                while (j < src.size() && src[j] >= u'0' && src[j] <= u'9')
                    ++j;
            }
            const std::string text = U8(src.substr(i, j - i));
            const double d = crt::StrToD(text.c_str());
            // Decides the type of a literal without suffix: 100 may become an integer, while 100.0
            // and 1E2 stay Double although the value is the same.
            const bool isReal = text.find_first_of(".eE") != std::string::npos;
            Variant v;
            char16_t suffix = j < src.size() ? src[j] : 0;
            if (suffix == u'#' || suffix == u'!' || suffix == u'@' || suffix == u'%' ||
                suffix == u'&')
                ++j;
            // A literal out of its type's range is refused here (error 6), never
            // converted with undefined results.
            if (!std::isfinite(d))
                Overflow(line);
            // Coerce reports a value outside the target type by throwing BasicError. That is
            // turned into a syntax error here so that it carries the line: 40000% ends in error 6.
            auto typed = [&](VARTYPE vt) {
                try {
                    return Coerce(Variant(d), vt);
                } catch (const BasicError&) {
                    Overflow(line);
                }
            };
            // Without a suffix the smallest fitting type is chosen: 32767 is a 16-bit integer,
            // 32768 a 32-bit one and 2147483648 a Double. No sign is involved, because '-' is a
            // token of its own; -32768 is therefore the negation of a 32-bit value.
            if (suffix == u'#')
                v = Variant(d);
            else if (suffix == u'!') {
                // Checked before the cast, because converting a double beyond the range of float
                // is undefined.
                if (std::fabs(d) > FLT_MAX)
                    Overflow(line);
                v = Variant(static_cast<float>(d));
            } else if (suffix == u'@')
                v = typed(VT_CY);
            else if (suffix == u'&')
                v = typed(VT_I4);
            else if (suffix == u'%')
                v = typed(VT_I2);
            else if (!isReal && d <= 32767)
                v = Variant(static_cast<int16_t>(d));
            else if (!isReal && d <= 2147483647.0)
                v = Variant(static_cast<int32_t>(d));
            else
                v = Variant(d);
            // The text keeps the suffix. Code that compares it, such as the test for "0" after On
            // Error GoTo, thus matches the bare digit and not 0&.
            Token t{Tok::Number, src.substr(i, j - i), {}, v, line};
            out.push_back(std::move(t));
            i = j;
            continue;
        }
        // Comes before the operator branch, which would otherwise split &HFF into '&' and a name.
        if (c == u'&' && i + 1 < src.size() &&
            (src[i + 1] == u'H' || src[i + 1] == u'h' || src[i + 1] == u'O' ||
             src[i + 1] == u'o')) {
            const bool hex = src[i + 1] == u'H' || src[i + 1] == u'h';
            size_t j = i + 2;
            uint64_t v = 0;
            bool tooLarge = false;
            while (j < src.size()) {
                const char16_t d = src[j];
                int digit = -1;
                if (d >= u'0' && d <= u'9')
                    digit = d - u'0';
                else if (hex && d >= u'a' && d <= u'f')
                    digit = d - u'a' + 10;
                else if (hex && d >= u'A' && d <= u'F')
                    digit = d - u'A' + 10;
                if (digit < 0 || (!hex && digit > 7))
                    break;
                v = v * (hex ? 16 : 8) + digit;
                // v is set back to 0 so that further digits cannot overflow the 64-bit
                // accumulator, however long the literal is. The flag remembers the failure, and
                // all digits are consumed before it is reported.
                if (v > 0xFFFFFFFFu)
                    tooLarge = true, v = 0;
                ++j;
            }
            if (tooLarge)
                Overflow(line);
            // The width follows from the value, not from the number of digits, and the bit pattern
            // is then read as signed. &HFFFF gives the 16-bit value -1, &HFFFF& gives 65535,
            // &H10000 gives 65536 and &HFFFFFFFF gives the 32-bit value -1.
            bool isLong = v > 0xFFFF;
            if (j < src.size() && src[j] == u'&') {
                isLong = true;
                ++j;
            }
            Variant val = isLong ? Variant(static_cast<int32_t>(static_cast<uint32_t>(v)))
                                 : Variant(static_cast<int16_t>(static_cast<uint16_t>(v)));
            Token t{Tok::Number, src.substr(i, j - i), {}, val, line};
            out.push_back(std::move(t));
            i = j;
            continue;
        }
        if (IsIdentStart(c) || (c == u'[')) {
            size_t j = i;
            std::u16string name;
            // Brackets let a name contain characters that the plain scan would stop at, such as
            // blanks. The token holds the name without them.
            if (c == u'[') {
                j = src.find(u']', i);
                if (j == std::u16string::npos)
                    throw SyntaxError{line, "Expected ]"};
                name = src.substr(i + 1, j - i - 1);
                ++j;
            } else {
                while (j < src.size() && IsIdentChar(src[j]))
                    ++j;
                // The name is cut out before the suffix is passed over, so Left$ and Left produce
                // the same token and the suffix is not kept. Three cases leave the character to
                // the operators: "a& b" is a concatenation, rs!Field and rs![Field] are member
                // lookups, and Print#1 keeps its '#'.
                name = src.substr(i, j - i);
                // type suffixes of names: Left$, count%, ...
                if (j < src.size() &&
                    (src[j] == u'$' || src[j] == u'%' || src[j] == u'&' || src[j] == u'!' ||
                     src[j] == u'#' || src[j] == u'@') &&
                    !(src[j] == u'&' && j + 1 < src.size() && src[j + 1] == u' ') &&
                    !(src[j] == u'!' && j + 1 < src.size() &&
                      (IsIdentStart(src[j + 1]) || src[j + 1] == u'[')) &&
                    !(src[j] == u'#' && j + 1 < src.size() && src[j + 1] >= u'0' &&
                      src[j + 1] <= u'9'))
                    ++j;
            }
            // Rem is a comment word, so the rest of the line is dropped like a ' comment. The test
            // is on the whole identifier, which keeps names such as remainder intact.
            if (Lower(name) == u"rem") {
                while (j < src.size() && src[j] != u'\n')
                    ++j;
                i = j;
                continue;
            }
            push(Tok::Ident, name);
            i = j;
            continue;
        }
        // Two-character operators are tried before single ones, so "<=" does not fall apart into
        // '<' and '='. At the last character compare sees a shorter piece and fails, so no
        // separate bounds check is needed.
        static const char16_t* const two[] = {u"<>", u"<=", u">=", u":="};
        bool done = false;
        for (const char16_t* op : two) {
            if (src.compare(i, 2, op) == 0) {
                push(Tok::Op, op);
                i += 2;
                done = true;
                break;
            }
        }
        if (done)
            continue;
        if (std::u16string_view(u"+-*/\\^&=<>(),.;#!").find(c) != std::u16string_view::npos) {
            push(Tok::Op, std::u16string(1, c));
            // Tells "Foo .Bar" from "Foo.Bar". In the first the dot starts an operand, the member
            // of the enclosing With object; in the second it continues the name before it. Postfix
            // stops at a dot that has this flag.
            out.back().dotPrefix =
                c == u'.' && (i == 0 || src[i - 1] == u' ' || src[i - 1] == u'\t' ||
                              src[i - 1] == u'\n' || src[i - 1] == u'(' || src[i - 1] == u',' ||
                              src[i - 1] == u':' || src[i - 1] == u'=');
            ++i;
            continue;
        }
        throw SyntaxError{line, "Invalid character"};
    }
    // The parser counts on this tail. Loops that skip to the next Eol find one, and looking at the
    // token after an identifier cannot leave the vector, because an identifier is followed by at
    // least these two.
    out.push_back({Tok::Eol, u"\n", u"\n", {}, line});
    out.push_back({Tok::Eof, {}, {}, {}, line});
    return out;
}

// Expects the name in lower case. A name that is not in the table is not an error here: it is
// taken for an object type, and TypeSpec then checks it against the user-defined types.
VARTYPE TypeOf(const std::u16string& lower) {
    static const std::pair<const char16_t*, VARTYPE> types[] = {
        {u"integer", VT_I2},      {u"long", VT_I4},     {u"single", VT_R4},
        {u"double", VT_R8},       {u"currency", VT_CY}, {u"string", VT_BSTR},
        {u"boolean", VT_BOOL},    {u"date", VT_DATE},   {u"variant", VT_VARIANT},
        {u"object", VT_DISPATCH}, {u"byte", VT_UI1},    {u"any", VT_VARIANT}};
    for (const auto& [n, t] : types)
        if (lower == n)
            return t;
    return VT_DISPATCH; // a class or interface name: an object
}

// Whether an expression may stand in a constant: literals, names (which must name
// constants when evaluated) and operators; no calls, members or objects.
bool IsConstantExpr(const Expr* e) {
    // Parentheses leave no node in the tree, so (1 + 2) * 3 passes like any other chain of
    // operators. A null pointer fails all the casts and counts as not constant.
    if (dynamic_cast<const Literal*>(e) || dynamic_cast<const Name*>(e))
        return true;
    if (auto* b = dynamic_cast<const BinaryExpr*>(e))
        return b->op != BinOp::Is && IsConstantExpr(b->left.get()) &&
               IsConstantExpr(b->right.get());
    if (auto* u = dynamic_cast<const UnaryExpr*>(e))
        return IsConstantExpr(u->operand.get());
    return false;
}

// Holds the state of one parse. An error abandons the parser halfway through, with its pointers
// and counters as they were, so an instance is good for one call to Module or
// StandaloneExpression.
class Parser {
public:
    explicit Parser(std::vector<Token> toks) : t_(std::move(toks)) {}

    // Each pass of the main loop starts at the beginning of a declaration and consumes it whole.
    // The parser keeps only a plain pointer to the module; the caller receives ownership on
    // return.
    std::unique_ptr<ModuleCode> Module() {
        auto m = std::make_unique<ModuleCode>();
        module_ = m.get();
        // User-defined types may be used before the Type block that declares them.
        for (size_t k = 0; k + 1 < t_.size(); ++k) {
            // The word counts when it starts a line, or follows a Public or Private that does, and
            // a name comes after it. A member or variable that happens to be called Type therefore
            // adds nothing to the set.
            if (t_[k].kind != Tok::Ident || t_[k].lower != u"type" || t_[k + 1].kind != Tok::Ident)
                continue;
            const bool lineStart = k == 0 || t_[k - 1].kind == Tok::Eol;
            const bool afterScope =
                k >= 1 && t_[k - 1].kind == Tok::Ident &&
                (t_[k - 1].lower == u"public" || t_[k - 1].lower == u"private") &&
                (k == 1 || t_[k - 2].kind == Tok::Eol);
            // Only the name is noted here. The definition itself is built when the main loop
            // reaches the block.
            if (lineStart || afterScope)
                udtNames_.insert(t_[k + 1].lower);
        }
        while (!At(Tok::Eof)) {
            if (Eat(Tok::Eol))
                continue;
            bool isPrivate = false, isPublic = false;
            if (Kw(u"option")) {
                Next();
                if (Kw(u"explicit"))
                    m->explicitVars = true;
                else if (Kw(u"compare")) {
                    Next();
                    // Any word other than Text leaves the comparison binary. The word itself is
                    // consumed by the skip loop below, like the rest of the line.
                    m->textCompare = Kw(u"text");
                } else if (!Kw(u"base") && !Kw(u"private"))
                    Fail("Expected Explicit, Compare or Base");
                while (!At(Tok::Eol))
                    Next();
                continue;
            }
            // Attribute lines are accepted and skipped to the end of the line; nothing from them
            // reaches the module.
            if (Kw(u"attribute")) {
                while (!At(Tok::Eol))
                    Next();
                continue;
            }
            if (Kw(u"private")) {
                isPrivate = true;
                Next();
            } else if (Kw(u"public") || Kw(u"global")) {
                isPublic = true;
                Next();
            }
            if (Kw(u"friend"))
                Next();
            if (Kw(u"static"))
                Next();
            if (Kw(u"sub") || Kw(u"function") || Kw(u"property")) {
                ParseProc(isPrivate);
                continue;
            }
            if (Kw(u"declare"))
                Fail("Declare is not supported");
            if (Kw(u"type") || Kw(u"enum")) {
                ParseEnumOrType(isPrivate);
                continue;
            }
            if (Kw(u"const")) {
                Next();
                ModuleConsts(!isPrivate);
                continue;
            }
            // Reached when no other declaration keyword matched, so after Public or Private
            // whatever follows must be a variable list.
            if (Kw(u"dim") || isPrivate || isPublic) {
                if (Kw(u"dim"))
                    Next();
                auto dim = std::make_unique<DimStmt>();
                dim->line = Line();
                ParseDeclList(dim->vars);
                for (auto& v : dim->vars) {
                    // Names are compared in lower case, so Count and COUNT collide. Constants and
                    // enum members live in the same map and collide with variables too.
                    if (m->varByName.count(Lower(v.name)))
                        Fail("Duplicate declaration in current scope");
                    // The index is taken before the push_back below, so it is the position the new
                    // entry is about to get. The map and the vector have to grow together in this
                    // order.
                    m->varByName[Lower(v.name)] = static_cast<int>(m->vars.size());
                    // An array variable is itself a Variant that holds the array, and the declared
                    // type is kept as the element type. Dim a(5) As Long thus gives type Variant
                    // with element type Long.
                    ModuleVar mv{
                        v.name, !isPrivate, false, v.isArray ? VARTYPE(VT_VARIANT) : v.type, {}};
                    if (v.isArray)
                        mv.elementType = v.type;
                    mv.typeName = v.typeName;
                    m->vars.push_back(std::move(mv));
                }
                // The declaration is also kept as a statement in init, since its bounds are
                // expressions that have not been evaluated yet. It is moved only after the loop
                // above has finished reading its variables.
                m->init.stmts.push_back(std::move(dim));
                EndOfStatement();
                continue;
            }
            Fail("Expected Sub, Function or a declaration");
        }
        return m;
    }

    [[noreturn]] void Fail(const std::string& message) { throw SyntaxError{Line(), message}; }

    // Parses the whole token vector as one expression. The caller's module serves as scratch
    // space, because parsing a call records a call site in module_, which must not be null.
    ExprPtr StandaloneExpression(ModuleCode& scratch) {
        module_ = &scratch;
        ExprPtr e = Expression();
        // The lexer closes every text with an Eol, so at least one is expected before Eof.
        // Anything other than line ends after the expression is refused.
        while (Eat(Tok::Eol)) {
        }
        if (!At(Tok::Eof))
            Fail("Expected the end of the expression");
        return e;
    }

private:
    std::vector<Token> t_;
    // Index of the current token. Next stops at the last token, Eof, so t_[p_] can be read at any
    // time.
    size_t p_ = 0;
    ModuleCode* module_ = nullptr;
    // The procedure being parsed, or null outside of one. Statements are parsed only from within
    // ParseProc, so Statement may use it freely; code that is shared with module level has to
    // check it.
    Proc* proc_ = nullptr;
    // Lower-case names of all Type blocks, filled before parsing starts, so a declaration can
    // refer to a type further down.
    std::unordered_set<std::u16string> udtNames_;
    // One counter for blocks and expressions together, since both use the same stack.
    int nesting_ = 0;
    // The last numeric line label seen in the current procedure. It is copied into each statement
    // that follows, until another number replaces it.
    int32_t lineLabel_ = 0;

    // Counts a level of recursion for as long as the object lives. A procedure body takes one
    // level and each block If two, one in IfStatement and one in ParseBlock. At 99 nested Ifs the
    // count is 1 + 2 * 99 = 199, which leaves room for a plain expression but not for a hundredth
    // If.
    struct Nest {
        Parser& p;
        explicit Nest(Parser& parser) : p(parser) {
            if (++p.nesting_ > kMaxNesting)
                p.Fail("Nesting too deep");
        }
        ~Nest() { --p.nesting_; }
    };
    // The depth of a new node over its children; a tree deeper than the interpreter
    // may walk is refused.
    void Deepen(Expr& e, std::initializer_list<const Expr*> children) {
        int d = 0;
        for (const Expr* c : children)
            if (c)
                d = std::max(d, c->depth);
        e.depth = d + 1;
        if (e.depth > kMaxExpressionDepth)
            Fail("Expression too complex");
    }
    void RequireConstant(const Expr* e) {
        if (!IsConstantExpr(e))
            Fail("Constant expression required");
    }
    // Evaluates an expression during parsing, for values that have to be known at once: enum
    // members, module constants, string lengths and the bounds of Type fields. The shape is
    // checked first, so no call can run from here, and a failure in the arithmetic is reported as
    // a syntax error at the current line.
    Variant ConstantValue(const Expr* e) {
        RequireConstant(e);
        Ctx c{nullptr, module_, nullptr};
        try {
            return const_cast<Expr*>(e)->Eval(c);
        } catch (const BasicError&) {
            Fail("Constant expression required");
        }
    }
    // Records calls made through a plain name, together with the procedure they occur in. Targets
    // of other kinds, such as members, are ignored. The stored Proc pointer stays valid when the
    // procedure moves into the module, because only its owning pointer moves.
    void CallSite(const Expr* target, int line) {
        if (auto* n = dynamic_cast<const Name*>(target))
            module_->callSites.push_back({n->lower, n->name, line, proc_});
    }

    // "As" type: a built-in type, a user-defined type, or a class or interface name
    // (an object), optionally qualified; String * n is a fixed-length string.
    void TypeSpec(VARTYPE& type, std::u16string& typeName) {
        const std::u16string name = Ident();
        const std::u16string lower = Lower(name);
        type = TypeOf(lower);
        // Done here and not in TypeOf, because that function knows no module. A user-defined type
        // is recognised even when its block comes later in the text.
        if (type == VT_DISPATCH && udtNames_.count(lower))
            type = kUserType;
        if (type == VT_DISPATCH || type == kUserType)
            typeName = name;
        while (EatOp(u"."))
            Ident();
        if (type == VT_BSTR && EatOp(u"*")) {
            // Postfix, not Expression: the length is a number, a constant name or something in
            // parentheses, and no operator after it is absorbed.
            auto e = Postfix();
            const Variant n = ConstantValue(e.get());
            double len = 0;
            try {
                len = ToDbl(n);
            } catch (const BasicError&) {
                Fail("Constant expression required");
            }
            // Written as a negated range so that a NaN fails as well. The upper limit of 32767
            // keeps the length within 15 bits, because the next step stores it in the type value
            // beside the kFixedString mark: String * 20 becomes kFixedString | 20.
            if (!(len >= 1 && len <= 32767))
                Fail("Fixed-length string of 1 to 32767 characters expected");
            type = static_cast<VARTYPE>(kFixedString | static_cast<int>(len));
        }
    }

    const Token& Cur() const { return t_[p_]; }
    int Line() const { return t_[p_].line; }
    bool At(Tok k) const { return t_[p_].kind == k; }
    // Expects k in lower case. The test looks at the token alone, so a variable with the same
    // spelling matches too; callers rely on position or on the following token to tell them apart.
    bool Kw(const char16_t* k) const { return t_[p_].kind == Tok::Ident && t_[p_].lower == k; }
    bool KwAt(size_t off, const char16_t* k) const {
        return p_ + off < t_.size() && t_[p_ + off].kind == Tok::Ident && t_[p_ + off].lower == k;
    }
    bool Op(const char16_t* o) const { return t_[p_].kind == Tok::Op && t_[p_].text == o; }
    void Next() {
        if (p_ + 1 < t_.size())
            ++p_;
    }
    bool Eat(Tok k) {
        if (At(k)) {
            Next();
            return true;
        }
        return false;
    }
    bool EatKw(const char16_t* k) {
        if (Kw(k)) {
            Next();
            return true;
        }
        return false;
    }
    bool EatOp(const char16_t* o) {
        if (Op(o)) {
            Next();
            return true;
        }
        return false;
    }
    void ExpectKw(const char16_t* k) {
        if (!EatKw(k))
            Fail("Expected " + U8(k));
    }
    void ExpectOp(const char16_t* o) {
        if (!EatOp(o))
            Fail("Expected '" + U8(o) + "'");
    }
    std::u16string Ident() {
        if (!At(Tok::Ident))
            Fail("Expected identifier");
        std::u16string n = Cur().text;
        Next();
        return n;
    }
    // Plain names arrive from the lexer without their suffix already, so this changes only a
    // bracketed name such as [Total$], which thereby meets the same key as Total.
    static std::u16string Bare(std::u16string n) {
        if (!n.empty() &&
            std::u16string_view(u"$%&!#@").find(n.back()) != std::u16string_view::npos)
            n.pop_back();
        return n;
    }
    // Else counts as an end, because in a one-line If it can directly follow a statement or its
    // argument list.
    bool AtEnd() const { return At(Tok::Eol) || At(Tok::Eof) || Kw(u"else"); }
    // Only checks and does not consume. The Eol stays for the loop that started the statement,
    // which skips line ends itself.
    void EndOfStatement() {
        if (!At(Tok::Eol) && !At(Tok::Eof))
            Fail("Expected end of statement");
    }

    void ModuleConsts(bool isPublic) {
        do {
            // A type after As is read and dropped: the constant takes the type of its value.
            std::u16string name = Bare(Ident());
            if (EatKw(u"as"))
                Ident();
            ExpectOp(u"=");
            auto e = Expression();
            // Evaluated right away, so a constant can build on those above it: after Const A = 2,
            // B = A * 3 the entry for B holds 6.
            Variant v = ConstantValue(e.get());
            module_->varByName[Lower(name)] = static_cast<int>(module_->vars.size());
            module_->vars.push_back({name, isPublic, true, VT_VARIANT, v});
        } while (EatOp(u","));
        EndOfStatement();
    }

    // Both kinds of block are read by one loop, member by member. An enum dissolves into module
    // constants; a Type collects its fields in def, which is handed to the module after End Type.
    // For an enum def is simply discarded.
    void ParseEnumOrType(bool isPrivate) {
        const bool isEnum = Kw(u"enum");
        Next();
        const std::u16string typeName = Ident();
        EndOfStatement();
        auto def = std::make_unique<UdtDef>();
        def->name = typeName;
        def->isPrivate = isPrivate;
        def->module = module_;
        // The value the next enum member gets when it has none of its own. With A, B = 10, C the
        // members become 0, 10 and 11.
        int32_t next = 0;
        bool nextOverflows = false;
        while (true) {
            while (Eat(Tok::Eol)) {
            }
            if (Kw(u"end")) {
                Next();
                ExpectKw(isEnum ? u"enum" : u"type");
                break;
            }
            if (At(Tok::Eof))
                Fail(isEnum ? "Expected End Enum" : "Expected End Type");
            std::u16string name = Ident();
            if (!isEnum) {
                UdtField f;
                f.name = Bare(name);
                if (EatOp(u"(")) {
                    do {
                        auto a = Expression();
                        // Field bounds are fixed numbers at parse time, unlike those of Dim. (1 To
                        // 10) is stored as 1 and 10, and (10) as 0 and 10.
                        int32_t lo = 0, hi;
                        if (EatKw(u"to")) {
                            lo = ConstantBound(a.get());
                            auto b = Expression();
                            hi = ConstantBound(b.get());
                        } else {
                            hi = ConstantBound(a.get());
                        }
                        f.bounds.emplace_back(lo, hi);
                    } while (EatOp(u","));
                    ExpectOp(u")");
                }
                ExpectKw(u"as");
                TypeSpec(f.type, f.typeName);
                for (const auto& other : def->fields)
                    if (IEquals(other.name, f.name))
                        Fail("Duplicate declaration in current scope");
                def->fields.push_back(std::move(f));
                EndOfStatement();
                continue;
            }
            if (EatOp(u"=")) {
                auto e = Expression();
                try {
                    // ConstantValue reports its own errors as SyntaxError. The handler is for
                    // ToLng, which refuses values that do not convert to a 32-bit integer.
                    next = ToLng(ConstantValue(e.get()));
                } catch (const BasicError&) {
                    Fail("Constant expression required");
                }
            } else if (nextOverflows) {
                Overflow(Line());
            }
            module_->varByName[Lower(name)] = static_cast<int>(module_->vars.size());
            module_->vars.push_back({name, true, true, VT_VARIANT, Variant(next)});
            // Adding 1 to INT32_MAX would be undefined. The overflow is only noted here and
            // becomes an error if another member without a value follows; one with "=" is still
            // fine.
            nextOverflows = next == INT32_MAX;
            if (!nextOverflows)
                ++next;
        }
        if (!isEnum) {
            if (def->fields.empty())
                Fail("Type without members");
            const std::u16string lower = Lower(typeName);
            if (module_->typeByName.count(lower))
                Fail("Ambiguous name detected: " + U8(typeName));
            // The map holds a plain pointer and the types vector the ownership. The address is
            // unaffected by the move in the next line.
            module_->typeByName[lower] = def.get();
            module_->types.push_back(std::move(def));
        }
    }

    int32_t ConstantBound(const Expr* e) {
        try {
            const Variant v = ConstantValue(e);
            return ToLng(v);
        } catch (const BasicError&) {
            Fail("Constant expression required");
        }
    }

    // Shared by module-level declarations and by Dim and Static in procedures. It only describes
    // the variables; entering them in the module or giving them slots is left to the caller.
    void ParseDeclList(std::vector<VarDecl>& vars) {
        do {
            VarDecl d;
            // WithEvents is accepted and has no effect on the declaration.
            if (EatKw(u"withevents")) {
            }
            d.name = Bare(Ident());
            if (EatOp(u"(")) {
                d.isArray = true;
                if (EatOp(u")"))
                    d.dynamic = true;
                else {
                    do {
                        ExprPtr a = Expression(), b;
                        if (EatKw(u"to"))
                            b = Expression();
                        if (b)
                            d.bounds.emplace_back(std::move(a), std::move(b));
                        else
                            d.bounds.emplace_back(nullptr, std::move(a));
                    } while (EatOp(u","));
                    ExpectOp(u")");
                }
            }
            if (EatKw(u"as")) {
                if (EatKw(u"new"))
                    d.isNew = true;
                TypeSpec(d.type, d.typeName);
            }
            vars.push_back(std::move(d));
        } while (EatOp(u","));
    }

    // Called with the current token on Sub, Function or Property, and returns behind the matching
    // End line. The procedure is entered in the module only after its body has parsed.
    void ParseProc(bool isPrivate) {
        auto proc = std::make_unique<Proc>();
        proc->line = Line();
        proc->isPrivate = isPrivate;
        proc->module = module_;
        // Remembered now, because it decides which word must follow End: a Function closed by End
        // Sub is refused.
        std::u16string endKw = Cur().lower;
        if (Kw(u"property")) {
            Next();
            if (EatKw(u"get"))
                proc->kind = 1;
            else if (EatKw(u"let"))
                proc->kind = 2;
            else if (EatKw(u"set"))
                proc->kind = 3;
            else
                Fail("Expected Get, Let or Set");
            // Of the property kinds only Get returns a value, so it is treated as a function; Let
            // and Set are not.
            proc->isFunction = proc->kind == 1;
        } else {
            proc->isFunction = Kw(u"function");
            Next();
        }
        proc->name = Bare(Ident());
        proc_ = proc.get();
        // Without the reset, statements of this procedure would carry the last line number of the
        // previous one.
        lineLabel_ = 0;
        if (EatOp(u"(")) {
            if (!EatOp(u")")) {
                do {
                    ParamDecl pd;
                    while (true) {
                        if (EatKw(u"optional"))
                            pd.optional = true;
                        else if (EatKw(u"byval"))
                            pd.byVal = true;
                        else if (EatKw(u"byref"))
                            pd.byVal = false;
                        else if (EatKw(u"paramarray"))
                            pd.paramArray = true;
                        else
                            break;
                    }
                    pd.name = Bare(Ident());
                    if (EatOp(u"(")) {
                        ExpectOp(u")");
                        pd.isArray = true;
                    }
                    if (EatKw(u"as"))
                        TypeSpec(pd.type, pd.typeName);
                    // As for array variables, the slot is a Variant that holds the array, whatever
                    // element type was declared.
                    if (pd.isArray || pd.paramArray)
                        pd.type = VT_VARIANT;
                    // A parameter holds the value passed; its length is the caller's.
                    if (IsFixedString(pd.type))
                        pd.type = VT_BSTR;
                    if (EatOp(u"=")) {
                        pd.defaultValue = Expression();
                        RequireConstant(pd.defaultValue.get());
                    }
                    // Parameters are the first to ask for slots, so with distinct names parameter
                    // i gets slot i.
                    proc->Slot(Lower(pd.name), pd.type, pd.name);
                    proc->params.push_back(std::move(pd));
                } while (EatOp(u","));
                ExpectOp(u")");
            }
        }
        std::u16string returnTypeName;
        if (EatKw(u"as")) {
            TypeSpec(proc->returnType, returnTypeName);
            // "As Long()" declares a returned array, which travels in a Variant.
            if (EatOp(u"(")) {
                ExpectOp(u")");
                proc->returnType = VT_VARIANT;
            }
        }
        if (proc->isFunction) {
            // The result lives in a slot under the function's own name, which is how an assignment
            // to that name in the body sets the return value.
            proc->resultSlot = proc->Slot(Lower(proc->name), proc->returnType, proc->name);
            if (proc->returnType == kUserType)
                proc->slotTypeNames[proc->resultSlot] = returnTypeName;
        }
        EndOfStatement();
        ParseBlock(proc->body, {u"end"});
        ExpectKw(u"end");
        if (!Kw(endKw.c_str()))
            Fail("Expected End " + U8(endKw));
        Next();
        // Let and Set are stored with "=" after the name, so a getter and a setter for Count can
        // coexist as "count" and "count=". Get shares the plain key with Subs and Functions, and a
        // second one of those is ambiguous.
        const std::u16string key = Lower(proc->name) + (proc->kind >= 2 ? u"=" : u"");
        if (module_->procByName.count(key))
            Fail("Ambiguous name detected: " + U8(proc->name));
        module_->procByName[key] = proc.get();
        module_->procs.push_back(std::move(proc));
        proc_ = nullptr;
    }

    // Statements until one of the end keywords starts a statement.
    void ParseBlock(Block& block, std::initializer_list<const char16_t*> enders) {
        Nest nest(*this);
        while (true) {
            while (Eat(Tok::Eol)) {
            }
            if (At(Tok::Eof))
                Fail("Unexpected end of text");
            // Each caller names the words that may close its own block. For "end" any following
            // word is accepted here, so a wrong pair such as End With inside an If is reported by
            // the caller's check.
            for (const char16_t* e : enders) {
                if (Kw(e)) {
                    if (std::u16string_view(e) == u"end") {
                        // "End" alone is a statement; End If / End Sub ... close blocks.
                        if (t_[p_ + 1].kind == Tok::Ident)
                            return;
                    } else if (std::u16string_view(e) == u"loop" ||
                               std::u16string_view(e) == u"next" ||
                               std::u16string_view(e) == u"wend" ||
                               std::u16string_view(e) == u"case" ||
                               std::u16string_view(e) == u"else" ||
                               std::u16string_view(e) == u"elseif") {
                        return;
                    }
                }
            }
            // Labels: "name:" at the start of a line, or a line number.
            if (At(Tok::Number) && (p_ == 0 || t_[p_ - 1].kind == Tok::Eol)) {
                // A label maps to the index of the statement that comes next in this block. At the
                // end of a block that index equals the number of statements.
                block.labels[Lower(Cur().text)] = block.stmts.size();
                const VARIANT& n = Cur().value;
                lineLabel_ = n.vt == VT_I2 ? n.iVal : n.vt == VT_I4 ? n.lVal : 0;
                Next();
                continue;
            }
            // Needs a real newline in front and a ':' behind. A parameterless call written as
            // "Foo:" at the start of a line is therefore read as a label, while in "x = 1: Foo: y
            // = 2" it remains a call.
            if (At(Tok::Ident) && t_[p_ + 1].kind == Tok::Eol && t_[p_ + 1].text == u":" &&
                (p_ == 0 || (t_[p_ - 1].kind == Tok::Eol && t_[p_ - 1].text == u"\n")) &&
                !IsStatementKeyword()) {
                block.labels[Cur().lower] = block.stmts.size();
                Next();
                Next();
                continue;
            }
            ParseStatement(block);
        }
    }

    // Words that may legally stand at the start of a line with a ':' behind them, such as "Do:",
    // and must not be mistaken for labels.
    bool IsStatementKeyword() const {
        static const char16_t* const kws[] = {u"end",  u"else",   u"loop", u"next", u"wend",
                                              u"exit", u"resume", u"stop", u"do",   u"then"};
        for (auto k : kws)
            if (Kw(k))
                return true;
        return false;
    }

    template <class T> std::unique_ptr<T> Make() {
        auto s = std::make_unique<T>();
        // Provisional: ParseStatement later overwrites it with the line on which the statement
        // began.
        s->line = Line();
        return s;
    }

    void ParseStatement(Block& block) {
        // Both are taken before Statement runs, because a nested block moves the current line
        // forward and may set another line label.
        const int line = Line();
        const int32_t label = lineLabel_;
        StmtPtr s = Statement();
        if (s) {
            s->line = line;
            s->lineLabel = label;
            block.stmts.push_back(std::move(s));
        }
        // Else is allowed as a follower, since it can come straight after the statement in a
        // one-line If.
        if (!At(Tok::Eol) && !At(Tok::Eof) && !Kw(u"else"))
            Fail("Expected end of statement");
    }

    // One-line If: statements separated by ':' up to Else or the end of the line.
    void InlineBlock(Block& block) {
        while (true) {
            ParseStatement(block);
            if (At(Tok::Eol) && Cur().text == u":") {
                Next();
                if (At(Tok::Eol) || Kw(u"else"))
                    break;
                continue;
            }
            break;
        }
    }

    // Chooses by the first word, and by a second token where the word is also usable as a name.
    // The keyword forms are tried first; what matches none of them is an assignment or a call.
    StmtPtr Statement() {
        if (Kw(u"dim") || Kw(u"static")) {
            auto s = Make<DimStmt>();
            s->isStatic = Kw(u"static");
            Next();
            ParseDeclList(s->vars);
            for (auto& v : s->vars) {
                // Slots belong to the whole procedure, so a Dim inside a loop or an If is visible
                // beyond it. A name that already has a slot keeps it.
                const int slot =
                    proc_->Slot(Lower(v.name), v.isArray ? VARTYPE(VT_VARIANT) : v.type, v.name);
                if (s->isStatic)
                    proc_->staticSlots.push_back(slot);
                if (v.isArray)
                    proc_->arrayTypes[slot] = {v.type, v.typeName};
                else if (v.type == kUserType)
                    proc_->slotTypeNames[slot] = v.typeName;
            }
            return s;
        }
        if (Kw(u"const")) {
            Next();
            auto s = Make<ConstStmt>();
            do {
                std::u16string name = Bare(Ident());
                if (EatKw(u"as"))
                    Ident();
                ExpectOp(u"=");
                proc_->Slot(Lower(name), VT_VARIANT, name);
                s->items.emplace_back(name, Expression());
                // Checks only the form. Unlike module constants, a local one is not evaluated
                // during parsing; its expression stays in the statement.
                RequireConstant(s->items.back().second.get());
            } while (EatOp(u","));
            return s;
        }
        if (Kw(u"redim")) {
            Next();
            auto s = Make<ReDimStmt>();
            s->preserve = EatKw(u"preserve");
            do {
                std::u16string name = Bare(Ident());
                auto n = std::make_unique<Name>();
                n->line = Line();
                n->name = name;
                n->lower = Lower(name);
                // ReDim may introduce an array that was never declared. Unless a module variable
                // has the name, it gets a local slot, or keeps the one it already has.
                if (proc_ && !module_->varByName.count(n->lower))
                    proc_->Slot(n->lower, VT_VARIANT, n->name);
                ExpectOp(u"(");
                std::vector<std::pair<ExprPtr, ExprPtr>> bounds;
                do {
                    ExprPtr a = Expression(), b;
                    if (EatKw(u"to"))
                        b = Expression();
                    if (b)
                        bounds.emplace_back(std::move(a), std::move(b));
                    else
                        bounds.emplace_back(nullptr, std::move(a));
                } while (EatOp(u","));
                ExpectOp(u")");
                // VT_EMPTY means that no As clause was written. types and items are filled in
                // step, one entry each per array.
                std::pair<VARTYPE, std::u16string> type{VT_EMPTY, {}};
                if (EatKw(u"as"))
                    TypeSpec(type.first, type.second);
                s->types.push_back(std::move(type));
                s->items.emplace_back(std::move(n), std::move(bounds));
            } while (EatOp(u","));
            return s;
        }
        if (Kw(u"if"))
            return IfStatement();
        if (Kw(u"select"))
            return SelectStatement();
        if (Kw(u"for"))
            return ForStatement();
        if (Kw(u"do")) {
            Next();
            auto s = Make<DoStmt>();
            if (Kw(u"while") || Kw(u"until")) {
                s->isUntil = Kw(u"until");
                Next();
                s->cond = Expression();
            }
            EndOfStatement();
            ParseBlock(s->body, {u"loop"});
            ExpectKw(u"loop");
            // A condition after Loop is read only if Do had none. With both absent the loop has no
            // condition of its own and ends through an Exit or a jump.
            if (!s->cond && (Kw(u"while") || Kw(u"until"))) {
                s->isUntil = Kw(u"until");
                Next();
                s->preTest = false;
                s->cond = Expression();
            }
            return s;
        }
        if (Kw(u"while")) {
            Next();
            // While ... Wend is the same as Do While ... Loop, so it has no node type of its own.
            auto s = Make<DoStmt>();
            s->cond = Expression();
            EndOfStatement();
            ParseBlock(s->body, {u"wend"});
            ExpectKw(u"wend");
            return s;
        }
        if (Kw(u"with")) {
            Next();
            auto s = Make<WithStmt>();
            s->object = Expression();
            EndOfStatement();
            ParseBlock(s->body, {u"end"});
            ExpectKw(u"end");
            ExpectKw(u"with");
            return s;
        }
        if (Kw(u"exit")) {
            Next();
            auto s = Make<ExitStmt>();
            if (EatKw(u"for"))
                s->kind = Flow::ExitFor;
            else if (EatKw(u"do"))
                s->kind = Flow::ExitDo;
            else if (EatKw(u"sub") || EatKw(u"function") || EatKw(u"property"))
                s->kind = Flow::ExitProc;
            else
                Fail("Expected Do, For, Sub, Function or Property");
            return s;
        }
        if (Kw(u"end") && (t_[p_ + 1].kind == Tok::Eol || t_[p_ + 1].kind == Tok::Eof)) {
            Next();
            auto s = Make<ExitStmt>();
            s->kind = Flow::ExitProc;
            return s;
        }
        if (Kw(u"goto")) {
            Next();
            auto s = Make<GotoStmt>();
            // Lower-cased token text, which is the form ParseBlock uses for its label keys; it
            // works for names and line numbers alike. Whether the label exists is not checked
            // here.
            s->label = Lower(Cur().text);
            Next();
            return s;
        }
        if (Kw(u"on") && KwAt(1, u"error")) {
            Next();
            Next();
            auto s = Make<OnErrorStmt>();
            if (EatKw(u"resume")) {
                ExpectKw(u"next");
                s->mode = 1;
            } else {
                ExpectKw(u"goto");
                // Mode 0 is the literal GoTo 0, mode 1 is Resume Next, and mode 2 is a jump to the
                // stored label.
                if (At(Tok::Number) && Cur().text == u"0") {
                    s->mode = 0;
                    Next();
                } else {
                    s->mode = 2;
                    s->label = Lower(Cur().text);
                    Next();
                }
            }
            return s;
        }
        if (Kw(u"resume")) {
            Next();
            auto s = Make<ResumeStmt>();
            if (EatKw(u"next"))
                s->mode = 1;
            else if (!AtEnd()) {
                if (At(Tok::Number) && Cur().text == u"0")
                    s->mode = 0;
                else {
                    s->mode = 2;
                    s->label = Lower(Cur().text);
                }
                Next();
            }
            return s;
        }
        // Both following tokens are checked, so an ordinary name debug stays usable. Without a
        // file number the PrintStmt is the Debug.Print form.
        if (Kw(u"debug") && t_[p_ + 1].text == u"." && KwAt(2, u"print")) {
            Next();
            Next();
            Next();
            auto s = Make<PrintStmt>();
            PrintItems(*s);
            return s;
        }
        if (Kw(u"print") && t_[p_ + 1].text == u"#") {
            Next();
            Next();
            auto s = Make<PrintStmt>();
            s->fileNumber = Expression();
            if (EatOp(u","))
                PrintItems(*s);
            return s;
        }
        if (Kw(u"write") && t_[p_ + 1].text == u"#") {
            Next();
            Next();
            auto s = Make<WriteStmt>();
            s->fileNumber = Expression();
            if (EatOp(u",")) {
                while (!AtEnd()) {
                    // A comma where a value should start is an empty field, kept as a null item.
                    // "Write #1, a, , b" gives a, null, b.
                    if (EatOp(u",")) { // an empty field
                        s->items.push_back(nullptr);
                        s->newline = true;
                        continue;
                    }
                    s->items.push_back(Expression());
                    s->newline = true;
                    if (!EatOp(u",") && !EatOp(u";"))
                        break;
                    // Cleared after a separator and set again by the next item, so it stays false
                    // only when the list ends in a separator.
                    s->newline = false;
                }
            }
            return s;
        }
        if (Kw(u"input") && t_[p_ + 1].text == u"#") {
            Next();
            Next();
            auto s = Make<InputStmt>();
            s->fileNumber = Expression();
            ExpectOp(u",");
            do {
                s->vars.push_back(Postfix());
                ImplicitLocal(s->vars.back().get());
            } while (EatOp(u","));
            return s;
        }
        // Get and Put can be procedure names as well, so the file form needs a '#' or a number
        // behind the word.
        if ((Kw(u"get") || Kw(u"put")) &&
            (t_[p_ + 1].text == u"#" || t_[p_ + 1].kind == Tok::Number)) {
            auto s = Make<GetPutStmt>();
            s->isPut = Kw(u"put");
            Next();
            EatOp(u"#");
            s->fileNumber = Expression();
            ExpectOp(u",");
            // In "Get #1, , x" the position is omitted and stays null, but both commas are still
            // required.
            if (!Op(u","))
                s->position = Expression();
            ExpectOp(u",");
            s->var = s->isPut ? Expression() : Postfix();
            if (!s->isPut)
                ImplicitLocal(s->var.get());
            return s;
        }
        if ((Kw(u"seek") || Kw(u"width")) && t_[p_ + 1].text == u"#") {
            const bool seek = Kw(u"seek");
            Next();
            Next();
            ExprPtr number = Expression();
            ExpectOp(u",");
            ExprPtr value = Expression();
            if (seek) {
                auto s = Make<SeekStmt>();
                s->fileNumber = std::move(number);
                s->position = std::move(value);
                return s;
            }
            auto s = Make<WidthStmt>();
            s->fileNumber = std::move(number);
            s->width = std::move(value);
            return s;
        }
        // An operator behind the word means that Name is used as a variable or call, as in Name =
        // "x" or Name(1).
        if (Kw(u"name") && t_[p_ + 1].kind != Tok::Op) {
            Next();
            auto s = Make<NameStmt>();
            s->from = Expression();
            ExpectKw(u"as");
            s->to = Expression();
            return s;
        }
        if (Kw(u"open")) {
            Next();
            auto s = Make<OpenStmt>();
            // Expression ends at For because that word is no operator; the As further down and in
            // the Name statement is found in the same way.
            s->path = Expression();
            ExpectKw(u"for");
            if (EatKw(u"input"))
                s->mode = FileMode::Input;
            else if (EatKw(u"output"))
                s->mode = FileMode::Output;
            else if (EatKw(u"append"))
                s->mode = FileMode::Append;
            else if (EatKw(u"binary"))
                s->mode = FileMode::Binary;
            else if (EatKw(u"random"))
                s->mode = FileMode::Random;
            else
                Fail("Expected Input, Output, Append, Binary or Random");
            // Access and lock clauses are read past and not recorded in the statement.
            if (EatKw(u"access")) {
                while (Kw(u"read") || Kw(u"write"))
                    Next();
            }
            if (Kw(u"lock") || Kw(u"shared")) {
                while (!Kw(u"as") && !AtEnd())
                    Next();
            }
            ExpectKw(u"as");
            EatOp(u"#");
            s->number = Expression();
            if (EatKw(u"len")) {
                ExpectOp(u"=");
                s->recordLength = Expression();
            }
            return s;
        }
        if (Kw(u"close")) {
            Next();
            auto s = Make<CloseStmt>();
            // A bare Close leaves the list empty.
            while (!AtEnd()) {
                EatOp(u"#");
                s->numbers.push_back(Expression());
                if (!EatOp(u","))
                    break;
            }
            return s;
        }
        if (Kw(u"line") && KwAt(1, u"input")) {
            Next();
            Next();
            auto s = Make<LineInputStmt>();
            ExpectOp(u"#");
            s->number = Expression();
            ExpectOp(u",");
            s->var = Postfix();
            return s;
        }
        if (Kw(u"erase")) {
            Next();
            auto s = Make<EraseStmt>();
            do {
                s->arrays.push_back(Postfix());
            } while (EatOp(u","));
            return s;
        }
        if (Kw(u"set") || Kw(u"let")) {
            const bool isSet = Kw(u"set");
            Next();
            auto s = Make<AssignStmt>();
            s->isSet = isSet;
            // Must be Postfix. Expression would read the '=' as a comparison and swallow the
            // value.
            s->target = Postfix();
            ExpectOp(u"=");
            s->value = Expression();
            return s;
        }
        if (Kw(u"call")) {
            Next();
            auto s = Make<ExprStmt>();
            s->expr = Postfix();
            // "Call Foo" without parentheses yields a bare name, which is wrapped into a call
            // without arguments. Postfix has recorded no call site for it, so that is done here.
            if (!dynamic_cast<CallExpr*>(s->expr.get())) {
                auto call = std::make_unique<CallExpr>();
                call->line = s->expr->line;
                call->target = std::move(s->expr);
                CallSite(call->target.get(), call->line);
                call->parens = false;
                s->expr = std::move(call);
            }
            return s;
        }
        // Assignment or call statement.
        ExprPtr target = Postfix();
        if (EatOp(u"=")) {
            auto s = Make<AssignStmt>();
            s->target = std::move(target);
            s->value = Expression();
            return s;
        }
        auto s = Make<ExprStmt>();
        // "Foo(a)" with nothing behind it is already a complete call, and its call site was
        // recorded in Postfix.
        if (auto* call = dynamic_cast<CallExpr*>(target.get()); call && AtEnd()) {
            s->expr = std::move(target);
            return s;
        }
        auto call = std::make_unique<CallExpr>();
        call->line = target->line;
        call->parens = false;
        // Postfix read "Foo (a)" as a call, but more text follows, so the parentheses belonged to
        // the first argument. The arguments move to the new call, and the comma must come next.
        if (auto* inner = dynamic_cast<CallExpr*>(target.get()); inner && !AtEnd()) {
            // "Foo (a), b": the parenthesised first argument
            auto paren = std::move(inner->args);
            call->target = std::move(inner->target);
            for (auto& a : paren)
                call->args.push_back(std::move(a));
            ExpectOp(u",");
        } else {
            call->target = std::move(target);
        }
        CallSite(call->target.get(), call->line);
        if (!AtEnd())
            ArgList(call->args, false);
        s->expr = std::move(call);
        return s;
    }

    // Each item stores the separator written after it: "a; b," gives a with ';' and b with ','. A
    // separator without a value in front, as in "a;;b", becomes an item of its own.
    void PrintItems(PrintStmt& s) {
        while (!AtEnd()) {
            PrintItem item;
            if (Op(u";") || Op(u",")) {
                item.separator = static_cast<char>(Cur().text[0]);
                Next();
                s.items.push_back(std::move(item));
                continue;
            }
            if ((Kw(u"spc") || Kw(u"tab")) && t_[p_ + 1].text == u"(") {
                item.kind = Kw(u"spc") ? PrintItem::Spc : PrintItem::Tab;
                Next();
                Next();
                // Tab() with empty parentheses is allowed and keeps a null value; Spc needs a
                // count.
                if (!(item.kind == PrintItem::Tab && Op(u")")))
                    item.value = Expression();
                ExpectOp(u")");
            } else if (Kw(u"tab") && (t_[p_ + 1].kind == Tok::Eol || t_[p_ + 1].kind == Tok::Eof ||
                                      t_[p_ + 1].text == u";")) {
                item.kind = PrintItem::Tab;
                Next();
            } else {
                item.value = Expression();
            }
            if (Op(u";") || Op(u",")) {
                item.separator = static_cast<char>(Cur().text[0]);
                Next();
            }
            s.items.push_back(std::move(item));
        }
    }

    StmtPtr IfStatement() {
        // One-line Ifs nested as "If a Then If b Then ..." do not pass through ParseBlock, so this
        // is where their depth is counted.
        Nest nest(*this);
        Next();
        auto s = Make<IfStmt>();
        ExprPtr cond = Expression();
        ExpectKw(u"then");
        // A newline after Then starts the block form. Anything else, even a ':', keeps the
        // statement on one line, which needs no End If.
        if (!At(Tok::Eol) || Cur().text == u":") {
            if (At(Tok::Eol))
                Next();
            // one-line If
            Block then;
            InlineBlock(then);
            s->branches.emplace_back(std::move(cond), std::move(then));
            // An Else goes to the nearest If. In "If a Then If b Then x Else y" the inner call
            // sees it first and takes y.
            if (EatKw(u"else"))
                InlineBlock(s->elseBlock);
            return s;
        }
        Block then;
        ParseBlock(then, {u"elseif", u"else", u"end"});
        s->branches.emplace_back(std::move(cond), std::move(then));
        while (true) {
            if (EatKw(u"elseif")) {
                ExprPtr c = Expression();
                ExpectKw(u"then");
                Block b;
                ParseBlock(b, {u"elseif", u"else", u"end"});
                s->branches.emplace_back(std::move(c), std::move(b));
                continue;
            }
            if (EatKw(u"else")) {
                ParseBlock(s->elseBlock, {u"end"});
            }
            ExpectKw(u"end");
            ExpectKw(u"if");
            return s;
        }
    }

    StmtPtr SelectStatement() {
        Next();
        ExpectKw(u"case");
        auto s = Make<SelectStmt>();
        s->subject = Expression();
        EndOfStatement();
        while (Eat(Tok::Eol)) {
        }
        while (EatKw(u"case")) {
            if (EatKw(u"else")) {
                s->hasElse = true;
                ParseBlock(s->elseBlock, {u"end"});
                // Case Else has to be the last one: after it only End Select is accepted.
                break;
            }
            std::vector<CaseTest> tests;
            // One Case line may mix the three forms. In "Case 1, 5 To 9, Is > 20" the first test
            // keeps the default kind, the second gets kind 1 with both limits, and the third kind
            // 2 with an operator.
            do {
                CaseTest t;
                if (EatKw(u"is")) {
                    t.kind = 2;
                    static const std::pair<const char16_t*, BinOp> ops[] = {
                        {u"=", BinOp::Eq}, {u"<>", BinOp::Ne}, {u"<", BinOp::Lt},
                        {u">", BinOp::Gt}, {u"<=", BinOp::Le}, {u">=", BinOp::Ge}};
                    bool found = false;
                    // The order of the table does not matter, because "<=" is one token and does
                    // not match "<".
                    for (const auto& [o, b] : ops)
                        if (EatOp(o)) {
                            t.op = b;
                            found = true;
                            break;
                        }
                    if (!found)
                        Fail("Expected comparison operator");
                    t.a = Expression();
                } else {
                    t.a = Expression();
                    if (EatKw(u"to")) {
                        t.kind = 1;
                        t.b = Expression();
                    }
                }
                tests.push_back(std::move(t));
            } while (EatOp(u","));
            Block b;
            ParseBlock(b, {u"case", u"end"});
            s->cases.emplace_back(std::move(tests), std::move(b));
        }
        ExpectKw(u"end");
        ExpectKw(u"select");
        return s;
    }

    StmtPtr ForStatement() {
        Next();
        if (EatKw(u"each")) {
            auto s = Make<ForEachStmt>();
            s->var = Postfix();
            ImplicitLocal(s->var.get());
            ExpectKw(u"in");
            s->collection = Expression();
            EndOfStatement();
            ParseBlock(s->body, {u"next"});
            ExpectKw(u"next");
            // The name after Next is optional and is not compared with the loop variable.
            if (At(Tok::Ident))
                Next();
            return s;
        }
        auto s = Make<ForStmt>();
        s->var = Postfix();
        ImplicitLocal(s->var.get());
        ExpectOp(u"=");
        s->from = Expression();
        ExpectKw(u"to");
        s->to = Expression();
        // Without Step the pointer stays null.
        if (EatKw(u"step"))
            s->step = Expression();
        EndOfStatement();
        ParseBlock(s->body, {u"next"});
        ExpectKw(u"next");
        // "Next i, j" closes two loops: leave ", j" as a pending Next
        if (At(Tok::Ident)) {
            Next();
            if (Op(u",")) {
                t_[p_] = Token{Tok::Ident, u"Next", u"next", {}, Line()};
            }
        }
        return s;
    }

    // Gives an undeclared variable a local slot when a statement is about to store into it. Module
    // variables are left alone, and an existing local keeps its slot and type.
    void ImplicitLocal(Expr* e) {
        if (auto* n = dynamic_cast<Name*>(e); n && proc_ && !module_->varByName.count(n->lower))
            proc_->Slot(n->lower, VT_VARIANT, n->name);
    }

    // Expressions, lowest precedence first.
    ExprPtr Expression() {
        Nest nest(*this);
        return Imp();
    }

    // The line is that of the operator, noted by the caller before moving past it, so an error in
    // a continued expression can name the right physical line.
    ExprPtr Bin(BinOp op, ExprPtr l, ExprPtr r, int line) {
        auto b = std::make_unique<BinaryExpr>();
        b->line = line;
        b->op = op;
        b->left = std::move(l);
        b->right = std::move(r);
        Deepen(*b, {b->left.get(), b->right.get()});
        return b;
    }

    ExprPtr Imp() {
        auto l = Eqv();
        while (Kw(u"imp")) {
            int ln = Line();
            Next();
            l = Bin(BinOp::Imp, std::move(l), Eqv(), ln);
        }
        return l;
    }
    ExprPtr Eqv() {
        auto l = Xor();
        while (Kw(u"eqv")) {
            int ln = Line();
            Next();
            l = Bin(BinOp::Eqv, std::move(l), Xor(), ln);
        }
        return l;
    }
    ExprPtr Xor() {
        auto l = Or();
        while (Kw(u"xor")) {
            int ln = Line();
            Next();
            l = Bin(BinOp::Xor, std::move(l), Or(), ln);
        }
        return l;
    }
    ExprPtr Or() {
        auto l = And();
        while (Kw(u"or")) {
            int ln = Line();
            Next();
            l = Bin(BinOp::Or, std::move(l), And(), ln);
        }
        return l;
    }
    ExprPtr And() {
        auto l = NotExpr();
        while (Kw(u"and")) {
            int ln = Line();
            Next();
            l = Bin(BinOp::And, std::move(l), NotExpr(), ln);
        }
        return l;
    }
    // Binds more loosely than comparison: Not a = b means Not (a = b). A run of Nots recurses
    // without passing through Expression, so it counts its own nesting.
    ExprPtr NotExpr() {
        if (Kw(u"not")) {
            auto u = std::make_unique<UnaryExpr>();
            u->line = Line();
            Next();
            u->isNot = true;
            Nest nest(*this);
            u->operand = NotExpr();
            Deepen(*u, {u->operand.get()});
            return u;
        }
        return Comparison();
    }
    // Chains are accepted and read from the left: a = b = c compares the result of a = b with c.
    ExprPtr Comparison() {
        auto l = Concat();
        while (true) {
            static const std::pair<const char16_t*, BinOp> ops[] = {
                {u"=", BinOp::Eq},  {u"<>", BinOp::Ne}, {u"<=", BinOp::Le},
                {u">=", BinOp::Ge}, {u"<", BinOp::Lt},  {u">", BinOp::Gt}};
            const int ln = Line();
            bool found = false;
            for (const auto& [o, b] : ops) {
                if (Op(o)) {
                    Next();
                    l = Bin(b, std::move(l), Concat(), ln);
                    found = true;
                    break;
                }
            }
            if (found)
                continue;
            if (Kw(u"like")) {
                Next();
                l = Bin(BinOp::Like, std::move(l), Concat(), ln);
                continue;
            }
            if (Kw(u"is")) {
                Next();
                l = Bin(BinOp::Is, std::move(l), Concat(), ln);
                continue;
            }
            return l;
        }
    }
    // Looser than + and -, so "n" & 1 + 2 joins "n" with 3.
    ExprPtr Concat() {
        auto l = Additive();
        while (Op(u"&")) {
            int ln = Line();
            Next();
            l = Bin(BinOp::Cat, std::move(l), Additive(), ln);
        }
        return l;
    }
    ExprPtr Additive() {
        auto l = ModExpr();
        while (Op(u"+") || Op(u"-")) {
            const BinOp op = Op(u"+") ? BinOp::Add : BinOp::Sub;
            int ln = Line();
            Next();
            l = Bin(op, std::move(l), ModExpr(), ln);
        }
        return l;
    }
    ExprPtr ModExpr() {
        auto l = IntDiv();
        while (Kw(u"mod")) {
            int ln = Line();
            Next();
            l = Bin(BinOp::Mod, std::move(l), IntDiv(), ln);
        }
        return l;
    }
    ExprPtr IntDiv() {
        auto l = Multiplicative();
        while (Op(u"\\")) {
            int ln = Line();
            Next();
            l = Bin(BinOp::IntDiv, std::move(l), Multiplicative(), ln);
        }
        return l;
    }
    ExprPtr Multiplicative() {
        auto l = Unary();
        while (Op(u"*") || Op(u"/")) {
            const BinOp op = Op(u"*") ? BinOp::Mul : BinOp::Div;
            int ln = Line();
            Next();
            l = Bin(op, std::move(l), Unary(), ln);
        }
        return l;
    }
    // Sits above Power, so -2 ^ 2 is -(2 ^ 2) = -4. A leading plus leaves no node in the tree, but
    // it still counts as nesting, since it recurses.
    ExprPtr Unary() {
        if (Op(u"-")) {
            auto u = std::make_unique<UnaryExpr>();
            u->line = Line();
            Next();
            Nest nest(*this);
            u->operand = Unary();
            Deepen(*u, {u->operand.get()});
            return u;
        }
        if (Op(u"+")) {
            Next();
            Nest nest(*this);
            return Unary();
        }
        return Power();
    }
    // Folds to the left: 2 ^ 3 ^ 2 is 8 ^ 2 = 64. A minus in the exponent is handled here, because
    // Postfix accepts no sign; it covers only the next operand, so 2 ^ -1 is 0.5.
    ExprPtr Power() {
        auto l = Postfix();
        while (Op(u"^")) {
            int ln = Line();
            Next();
            ExprPtr r;
            if (Op(u"-")) {
                auto u = std::make_unique<UnaryExpr>();
                u->line = Line();
                Next();
                u->operand = Postfix();
                Deepen(*u, {u->operand.get()});
                r = std::move(u);
            } else {
                r = Postfix();
            }
            l = Bin(BinOp::Pow, std::move(l), std::move(r), ln);
        }
        return l;
    }

    void ArgList(std::vector<Arg>& args, bool inParens) {
        // The two call forms differ only in where the list ends: at ')' or at the end of the
        // statement.
        auto endOfArgs = [&] { return inParens ? Op(u")") : AtEnd(); };
        if (endOfArgs())
            return;
        while (true) {
            Arg a;
            if (Op(u",")) {
                // An omitted argument is kept as an entry with a null value, so later ones keep
                // their positions: f(a, , b) has three entries.
                args.push_back(std::move(a)); // omitted
                Next();
                continue;
            }
            if (At(Tok::Ident) && t_[p_ + 1].kind == Tok::Op && t_[p_ + 1].text == u":=") {
                a.name = Cur().text;
                Next();
                Next();
            }
            EatKw(u"byval");
            a.value = Expression();
            args.push_back(std::move(a));
            if (!EatOp(u","))
                break;
            // A trailing comma stands for one more omitted argument: f(a,) has two entries.
            if (endOfArgs()) {
                args.emplace_back();
                break;
            }
        }
    }

    // Wraps what Primary returned in one node after another, so a.b(1).c is member c of the call
    // (1) on member b of a.
    ExprPtr Postfix() {
        ExprPtr e = Primary();
        while (true) {
            if (Op(u"(")) {
                Next();
                // Calls and array accesses look the same in the text, and both become a CallExpr;
                // which one it is cannot be decided here.
                auto call = std::make_unique<CallExpr>();
                call->line = Line();
                call->target = std::move(e);
                ArgList(call->args, true);
                ExpectOp(u")");
                CallSite(call->target.get(), call->line);
                // Same rule as in Deepen, written out because the number of arguments is known
                // only at run time. Omitted arguments have no node and are skipped.
                int d = call->target->depth;
                for (const auto& a : call->args)
                    if (a.value)
                        d = std::max(d, a.value->depth);
                call->depth = d + 1;
                if (call->depth > kMaxExpressionDepth)
                    Fail("Expression too complex");
                e = std::move(call);
                continue;
            }
            if (Op(u"!")) { // object!name: the default member with the name as its argument
                Next();
                auto call = std::make_unique<CallExpr>();
                call->line = Line();
                auto key = std::make_unique<Literal>();
                key->line = Line();
                key->value = Str(Bare(Cur().kind == Tok::Ident ? Cur().text : Fail2()));
                Next();
                call->target = std::move(e);
                call->bang = true;
                call->args.push_back(Arg{{}, std::move(key)});
                Deepen(*call, {call->target.get()});
                e = std::move(call);
                continue;
            }
            // In "Foo .Bar" the loop ends at the dot. Statement then treats Foo as a call, and
            // .Bar is read as its first argument.
            if (Op(u".") && !Cur().dotPrefix) {
                Next();
                auto m = std::make_unique<Member>();
                m->line = Line();
                m->object = std::move(e);
                m->name = Bare(Cur().kind == Tok::Ident ? Cur().text : Fail2());
                Next();
                Deepen(*m, {m->object.get()});
                e = std::move(m);
                continue;
            }
            return e;
        }
    }
    // Has a return type only so that it can stand in a conditional expression; Fail does not
    // return.
    std::u16string Fail2() { Fail("Expected identifier"); }

    ExprPtr Primary() {
        const int line = Line();
        if (At(Tok::Number) || At(Tok::String) || At(Tok::Date)) {
            auto l = std::make_unique<Literal>();
            l->line = line;
            l->value = Cur().value;
            Next();
            return l;
        }
        if (Op(u"(")) {
            Next();
            auto e = Expression();
            ExpectOp(u")");
            return e;
        }
        if (Op(u".") || Op(u"!")) { // With member
            Next();
            auto m = std::make_unique<Member>();
            m->line = line;
            m->name = Bare(Ident());
            // The object stays null, which marks a member of the enclosing With object.
            return m;
        }
        if (Kw(u"new")) {
            Next();
            auto n = std::make_unique<NewExpr>();
            n->line = line;
            n->className = Ident();
            return n;
        }
        if (Kw(u"true") || Kw(u"false")) {
            auto l = std::make_unique<Literal>();
            l->line = line;
            l->value = Variant(Kw(u"true"));
            Next();
            return l;
        }
        if (Kw(u"nothing")) {
            auto l = std::make_unique<Literal>();
            l->line = line;
            // Nothing is an object reference without an object, which keeps it distinct from Null
            // and Empty.
            l->value.vt = VT_DISPATCH;
            l->value.pdispVal = nullptr;
            Next();
            return l;
        }
        if (Kw(u"null")) {
            auto l = std::make_unique<Literal>();
            l->line = line;
            l->value = Variant::Null();
            Next();
            return l;
        }
        if (Kw(u"empty")) {
            auto l = std::make_unique<Literal>();
            l->line = line;
            // The value is left as a newly created Variant has it.
            Next();
            return l;
        }
        if (At(Tok::Ident)) {
            static const char16_t* const reserved[] = {u"then", u"else", u"end",  u"to",  u"step",
                                                       u"and",  u"or",   u"not",  u"mod", u"xor",
                                                       u"is",   u"like", u"next", u"loop"};
            // These words cannot be names in an expression. Refusing them turns a missing operand,
            // as in "If x = Then", into an error at the right place and not into a variable called
            // then.
            for (auto r : reserved)
                if (Kw(r))
                    Fail("Expected expression");
            auto n = std::make_unique<Name>();
            n->line = line;
            n->name = Bare(Cur().text);
            n->lower = Lower(n->name);
            Next();
            return n;
        }
        Fail("Expected expression");
    }
};

} // namespace

// Returns the slot of a name and creates it on first use. A later request with another type gets
// the existing slot and does not change it. slotTypes and slotNames are indexed by slot and must
// grow together.
int Proc::Slot(const std::u16string& lowerName, VARTYPE type, std::u16string_view shown) {
    auto it = slots.find(lowerName);
    if (it != slots.end())
        return it->second;
    const int s = static_cast<int>(slotTypes.size());
    slots.emplace(lowerName, s);
    slotTypes.push_back(type);
    slotNames.emplace_back(shown.empty() ? std::u16string_view(lowerName) : shown);
    return s;
}

ExprPtr ParseExpression(const std::string& text, ModuleCode& scratch) {
    try {
        // Lex throws SyntaxError as well, so it has to run inside the try.
        Parser parser(Lex(U16(text)));
        return parser.StandaloneExpression(scratch);
    } catch (const SyntaxError& e) {
        ScriptError err;
        err.number = e.number;
        // A single expression belongs to no module text, so no line is reported.
        err.line = 0;
        err.description = e.message;
        throw err;
    }
}

// The text is split into lines before parsing, so that an error can quote the line it occurred on.
std::unique_ptr<ModuleCode> ParseModule(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    // The "<=" lets the piece after the last newline count as a line: "a\n" gives "a" and an empty
    // line, and an empty text gives one empty line. This agrees with the count kept by Lex.
    while (start <= text.size()) {
        size_t nl = text.find('\n', start);
        if (nl == std::string::npos)
            nl = text.size();
        std::string l = text.substr(start, nl - start);
        if (!l.empty() && l.back() == '\r')
            l.pop_back();
        lines.push_back(l);
        start = nl + 1;
    }
    try {
        Parser parser(Lex(U16(text)));
        auto m = parser.Module();
        // Moved only after parsing has succeeded; the handler below still needs the lines when it
        // fails.
        m->lines = std::move(lines);
        return m;
    } catch (const SyntaxError& e) {
        ScriptError err;
        err.number = e.number;
        err.line = e.line;
        err.description = e.message;
        // Line numbers start at 1 and the vector at 0. Outside its range the text stays empty.
        err.lineText = e.line >= 1 && e.line <= static_cast<int>(lines.size()) ? lines[e.line - 1]
                                                                               : std::string();
        throw err;
    }
}

} // namespace platform::basic
