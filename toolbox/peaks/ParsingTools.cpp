/*
 * Expands bracket groups in formula text and reads flat formula text as symbols with counts.
 * ParseBrackets strips blanks and hands the text to expandParenthesis, which labels the
 * characters, cuts the text at its outermost brackets, multiplies out the parts and joins them
 * again. A nested group sends processSubFormula back into expandParenthesis, so the work descends
 * one bracket level per call. ParseSimpleFormula knows nothing of brackets, so text that may hold
 * them has to pass ParseBrackets first; the expansion itself uses it to read the inside of a
 * group. The methods share no state, and results travel through the arguments.
 */
#include "toolbox/peaks/ParsingTools.h"

#include "platform/crt/Format.h"
#include "toolbox/numerics/QUORError.h"

#include <climits>
#include <cmath>

namespace VEXA::QUOR {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsUpper(char c) {
    return c >= 'A' && c <= 'Z';
}
bool IsLower(char c) {
    return c >= 'a' && c <= 'z';
}
// The decimal point belongs to the number, so 4.9384 stays one token and the 2.5 after a bracket
// stays one multiplier.
bool IsNumeric(char c) {
    return IsDigit(c) || c == '.';
}
bool IsTokenSeparator(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Meaningful for balanced kinds only, so wellFormed has to run first; "((A)2B)3" gives 2. It loops
// instead of recursing, so the depth is known before expandParenthesis starts to recurse.
int MaxDepth(const std::vector<int>& kinds) {
    int depth = 0;
    int deepest = 0;
    for (int k : kinds) {
        if (k == CParsingTools::ParenthesisOpen) {
            if (++depth > deepest)
                deepest = depth;
        } else if (k == CParsingTools::ParenthesisClose) {
            --depth;
        }
    }
    return deepest;
}

// The leading digits of a multiplier ("2.5" reads as 2, ".5" as 0); false when they
// exceed the int range.
bool ReadMultiplier(const std::string& text, int& value) {
    long long v = 0;
    for (size_t i = 0; i < text.size() && IsDigit(text[i]); ++i) {
        v = v * 10 + (text[i] - '0');
        // Testing after each digit keeps v within ten times INT_MAX plus 9, which long long holds
        // however long the digit run is. On refusal value stays unwritten.
        if (v > INT_MAX)
            return false;
    }
    value = static_cast<int>(v);
    return true;
}

} // namespace

void CParsingTools::DeleteBlanks(const std::string& in, std::string& out) const {
    // Built in a local string, so in and out may be the same object.
    std::string result;
    result.reserve(in.size());
    for (char c : in)
        if (c != cSpace)
            result += c;
    out = std::move(result);
}

void CParsingTools::InsertBlanks(const std::string& in, std::string& out) const {
    std::string text;
    DeleteBlanks(in, text);
    // The steps below read text[0] and result.back(), which need at least one character.
    if (text.empty()) {
        out.clear();
        return;
    }

    // A blank wherever a run of digits (with decimal points) begins or ends.
    std::string numbers(1, text[0]);
    bool numeric = IsDigit(text[0]);
    for (size_t i = 1; i < text.size(); ++i) {
        // numeric holds the state of the run being copied, so a blank goes in just where the state
        // flips: CH3OH becomes "CH 3 OH".
        if (IsNumeric(text[i]) != numeric) {
            numbers += ' ';
            numeric = !numeric;
        }
        numbers += text[i];
    }

    // An element written without a count counts once: Na|Cl, then C|H.
    auto countOnes = [](const std::string& s, bool (*before)(char)) {
        std::string r(1, s[0]);
        for (size_t i = 1; i < s.size(); ++i) {
            if (IsUpper(s[i]) && before(s[i - 1]))
                r += " 1 ";
            r += s[i];
        }
        return r;
    };
    // The first pass splits where a capital follows a small letter, the second where it follows a
    // capital. "CH 3 OH" becomes "C 1 H 3 O 1 H", and the check below gives the last H its 1.
    std::string result = countOnes(countOnes(numbers, IsLower), IsUpper);
    if (!IsDigit(result.back()))
        result += " 1";
    out = std::move(result);
}

bool CParsingTools::ParseSimpleFormula(const std::string& text, std::vector<std::string>& symbols,
                                       std::vector<double>& counts) const {
    std::string normal;
    InsertBlanks(text, normal);
    symbols.clear();
    counts.clear();

    std::vector<std::string> tokens;
    size_t pos = 0;
    while (pos < normal.size()) {
        while (pos < normal.size() && IsTokenSeparator(normal[pos]))
            ++pos;
        const size_t start = pos;
        while (pos < normal.size() && !IsTokenSeparator(normal[pos]))
            ++pos;
        if (pos > start)
            tokens.push_back(normal.substr(start, pos - start));
    }

    // A final symbol without a count is ignored.
    for (size_t t = 0; t + 1 < tokens.size(); t += 2) {
        // Even tokens are symbols and odd ones counts, which holds only if the text starts with a
        // symbol. "2H" normalises to "2 H 1", pairs "2" with "H" and is refused because "H" is no
        // number.
        const std::string& symbol = tokens[t];
        if (symbol.size() > kMaxSymbolLength) {
            CQUORError::Log(7, "formula symbol of %d characters refused",
                            static_cast<int>(symbol.size()));
            return false;
        }
        char* end = nullptr;
        const double count = platform::crt::StrToD(tokens[t + 1].c_str(), &end);
        if (end == tokens[t + 1].c_str() || !std::isfinite(count) || count < 0.0) {
            CQUORError::Log(7, "formula count \"%s\" refused", tokens[t + 1].c_str());
            return false;
        }
        size_t i = 0;
        // A linear search keeps the order of first appearance while repeated symbols add up: CH3OH
        // gives C 1, H 4, O 1.
        while (i < symbols.size() && symbols[i] != symbol)
            ++i;
        if (i < symbols.size()) {
            counts[i] += count;
        } else {
            symbols.push_back(symbol);
            counts.push_back(count);
        }
    }
    return true;
}

bool CParsingTools::ParseBrackets(const std::string& in, std::string& out) const {
    if (in.empty())
        return false;
    // If the expansion is refused, out keeps this blank-free text, because expandParenthesis
    // writes its argument only after all parts have succeeded.
    DeleteBlanks(in, out);
    return expandParenthesis(out);
}

// CH3(CH2)2CH3 is cut into "CH3", "(CH2)2" and "CH3"; the middle part becomes C and H with counts
// 2 and 4, and the three are joined again. Equal symbols in different parts are not merged here;
// ParseSimpleFormula sums them later.
bool CParsingTools::expandParenthesis(std::string& text) const {
    std::vector<int> kinds;
    createKindOf(text, kinds);
    if (!wellFormed(kinds))
        return false;
    if (!hasBrackets(kinds))
        return true;
    // Each level of nesting is one level of recursion below.
    if (MaxDepth(kinds) > kMaxBracketDepth) {
        CQUORError::Log(7, "formula brackets nested deeper than %d refused", kMaxBracketDepth);
        return false;
    }

    std::vector<int> reduced, borders;
    createReducedKindOf(kinds, reduced);
    identifyBorders(reduced, borders);
    std::vector<std::string> parts;
    extractSubFormula(text, reduced, borders, parts);
    if (!processSubFormula(parts))
        return false;
    synthesisFormula(parts, text);
    return true;
}

// Digits count as Number only in the run right after a closing bracket, since only those are
// multipliers. CH3(CH2)2CH3 is labelled xxx(xxx)nxxx, in the letters that out() prints.
void CParsingTools::createKindOf(const std::string& text, std::vector<int>& kinds) const {
    kinds.assign(text.size(), Other);
    bool afterClose = false; // inside the digit run that directly follows a ")"
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '(') {
            kinds[i] = ParenthesisOpen;
            afterClose = false;
        } else if (c == ')') {
            kinds[i] = ParenthesisClose;
            afterClose = true;
        } else if (IsNumeric(c)) {
            kinds[i] = afterClose ? Number : Other;
        } else {
            afterClose = false;
        }
    }
}

// Keeps the outermost brackets and their multipliers and turns everything inside them into Other,
// so that one call sees one level: "((A)2B)3" is reduced to (xxxxx)n.
void CParsingTools::createReducedKindOf(const std::vector<int>& kinds,
                                        std::vector<int>& reduced) const {
    reduced.assign(kinds.size(), Other);
    int depth = 0;
    bool afterTopClose = false;
    for (size_t i = 0; i < kinds.size(); ++i) {
        switch (kinds[i]) {
        case ParenthesisOpen:
            if (depth == 0)
                reduced[i] = ParenthesisOpen;
            ++depth;
            afterTopClose = false;
            break;
        case ParenthesisClose:
            // The depth is read before it is lowered: a closing bracket met at depth 1 ends an
            // outermost group.
            afterTopClose = depth == 1;
            if (afterTopClose)
                reduced[i] = ParenthesisClose;
            --depth;
            break;
        case Number:
            if (afterTopClose)
                reduced[i] = Number;
            break;
        default:
            afterTopClose = false;
            break;
        }
    }
}

void CParsingTools::identifyBorders(const std::vector<int>& reduced,
                                    std::vector<int>& borders) const {
    borders.assign(reduced.size(), 0);
    int expected = ParenthesisOpen;
    for (size_t i = 0; i < reduced.size(); ++i) {
        if (reduced[i] == expected) {
            // Stored as index plus one, so that a bracket at index 0 still differs from 0, which
            // means no border.
            borders[i] = static_cast<int>(i) + 1;
            expected = expected == ParenthesisOpen ? ParenthesisClose : ParenthesisOpen;
        }
    }
}

// The running depth catches wrong order as well as wrong numbers: ")(" has one of each but fails
// at its first character.
bool CParsingTools::wellFormed(const std::vector<int>& kinds) const {
    long long depth = 0;
    for (int k : kinds) {
        if (k == ParenthesisOpen)
            ++depth;
        if (k == ParenthesisClose && --depth < 0)
            return false;
    }
    return depth == 0;
}

// Looking for an opening bracket is enough, because the callers have already checked that the
// kinds are balanced.
bool CParsingTools::hasBrackets(const std::vector<int>& kinds) const {
    for (int k : kinds)
        if (k == ParenthesisOpen)
            return true;
    return false;
}

void CParsingTools::extractSubFormula(const std::string& text, const std::vector<int>& reduced,
                                      const std::vector<int>& borders,
                                      std::vector<std::string>& parts) const {
    parts.clear();
    size_t p = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (borders[i] == 0)
            continue;
        if (reduced[i] == ParenthesisOpen) {
            // The text before a group is a part of its own.
            if (i > p)
                parts.push_back(text.substr(p, i - p));
            p = i;
        } else {
            // A group runs to the end of its multiplier.
            size_t end = i + 1;
            while (end < text.size() && reduced[end] == Number)
                ++end;
            parts.push_back(text.substr(p, end - p));
            p = end;
            // The loop's own increment then lands on the first character after the multiplier. The
            // test i > p above keeps adjacent groups such as "(A)(B)" from producing an empty part
            // between them.
            i = end - 1;
        }
    }
    if (p < text.size())
        parts.push_back(text.substr(p));
}

bool CParsingTools::processSubFormula(std::vector<std::string>& parts) const {
    for (std::string& part : parts)
        if (!processSubFormula(part))
            return false;
    return true;
}

// A part is either plain text, which passes unchanged, or one outermost group with its optional
// multiplier, which is replaced by its expansion.
bool CParsingTools::processSubFormula(std::string& part) const {
    std::vector<int> kinds, reduced;
    createKindOf(part, kinds);
    if (!wellFormed(kinds) || !hasBrackets(kinds))
        return true;
    createReducedKindOf(kinds, reduced);

    size_t open = 0;
    while (open < reduced.size() && reduced[open] != ParenthesisOpen)
        ++open;
    size_t close = open + 1;
    while (close < reduced.size() && reduced[close] != ParenthesisClose)
        ++close;
    size_t end = close + 1;
    while (end < reduced.size() && reduced[end] == Number)
        ++end;

    std::string inner = part.substr(open + 1, close - open - 1);
    std::string multiplier = end > close + 1 ? part.substr(close + 1, end - close - 1) : "1";
    // Inner groups go first, because ParseSimpleFormula below cannot read brackets. In "(C(H2)3)2"
    // the inside becomes C with H 6, and the factor 2 then gives C 2 and H 12.
    if (inner.find('(') != std::string::npos && !expandParenthesis(inner))
        return false;
    // Without a factor the inside is spliced in as written, with no parsing, merging or
    // reformatting of its counts.
    if (multiplier == "1") {
        part = inner;
        return true;
    }

    int factor = 0;
    if (!ReadMultiplier(multiplier, factor)) {
        CQUORError::Log(7, "formula multiplier \"%s\" refused", multiplier.c_str());
        return false;
    }
    std::vector<std::string> symbols;
    std::vector<double> counts;
    // An empty group such as "()2" yields no symbols, so the part becomes empty and vanishes from
    // the joined text.
    if (!ParseSimpleFormula(inner, symbols, counts))
        return false;
    std::string expanded;
    for (size_t i = 0; i < symbols.size() && i < counts.size(); ++i) {
        const double n = factor * counts[i];
        // The count was finite, but its product with the factor can still overflow a double.
        if (!std::isfinite(n))
            return false;
        expanded += symbols[i];
        expanded += platform::crt::StreamDouble(n, 6);
    }
    part = expanded;
    return true;
}

void CParsingTools::synthesisFormula(const std::vector<std::string>& parts,
                                     std::string& text) const {
    std::string joined;
    for (const std::string& part : parts)
        joined += part;
    text = std::move(joined);
}

// A value that is none of the four kinds adds no character, so the string can be shorter than the
// vector.
std::string CParsingTools::out(const std::vector<int>& kinds) const {
    std::string s;
    for (int k : kinds) {
        switch (k) {
        case Other:
            s += 'x';
            break;
        case ParenthesisOpen:
            s += '(';
            break;
        case ParenthesisClose:
            s += ')';
            break;
        case Number:
            s += 'n';
            break;
        default:
            break;
        }
    }
    return s;
}

std::string CParsingTools::out2(const std::vector<int>& borders) const {
    std::string s;
    for (int b : borders)
        s += b < 1 ? '0' : '1';
    return s;
}

} // namespace VEXA::QUOR
