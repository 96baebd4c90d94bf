#pragma once
// Turns formula text (C6H12O6, CH3(CH2)2CH3, "C 4.9384 N 1.3577") into element symbols
// with summed counts, expanding bracket groups with their multipliers. Reports only
// through boolean results.
//
// Formula texts come from method files, so the tools refuse (return false) what they
// cannot represent instead of overflowing: symbol tokens of more than kMaxSymbolLength
// characters, brackets nested deeper than kMaxBracketDepth, multipliers beyond the int
// range and counts that are not finite.

#include <string>
#include <vector>

namespace VEXA::QUOR {

class CParsingTools {
public:
    // Character kinds of the bracket expansion.
    static constexpr int Other = 1;
    static constexpr int ParenthesisOpen = 2;
    static constexpr int ParenthesisClose = 4;
    static constexpr int Number = 8;
    static constexpr char cSpace = ' ';
    static constexpr size_t kMaxSymbolLength = 79;
    static constexpr int kMaxBracketDepth = 32;

    CParsingTools() {}
    ~CParsingTools() {}

    // out = in without blanks (tabs stay).
    void DeleteBlanks(const std::string& in, std::string& out) const;
    // Normalises text into alternating symbol and count tokens: CH4 -> "C 1 H 4".
    void InsertBlanks(const std::string& in, std::string& out) const;
    // Text without brackets into symbols (in order of first appearance) and summed
    // counts. False for a negative count, a count token that is not a number or not
    // finite, and a symbol token that is too long; the vectors then hold what was read.
    bool ParseSimpleFormula(const std::string& text, std::vector<std::string>& symbols,
                            std::vector<double>& counts) const;
    // out = in without blanks and with every bracket group expanded. False for empty or
    // unbalanced text and for groups that cannot be expanded.
    bool ParseBrackets(const std::string& in, std::string& out) const;

    // Diagnostic renderings for traces: one character per kind ("x", "(", ")", "n"), and
    // "0"/"1" per border.
    std::string out(const std::vector<int>& kinds) const;
    std::string out2(const std::vector<int>& borders) const;

private:
    bool expandParenthesis(std::string& text) const;
    void extractSubFormula(const std::string& text, const std::vector<int>& reduced,
                           const std::vector<int>& borders, std::vector<std::string>& parts) const;
    bool processSubFormula(std::vector<std::string>& parts) const;
    bool processSubFormula(std::string& part) const;
    void synthesisFormula(const std::vector<std::string>& parts, std::string& text) const;
    void createKindOf(const std::string& text, std::vector<int>& kinds) const;
    void createReducedKindOf(const std::vector<int>& kinds, std::vector<int>& reduced) const;
    void identifyBorders(const std::vector<int>& reduced, std::vector<int>& borders) const;
    bool wellFormed(const std::vector<int>& kinds) const;
    bool hasBrackets(const std::vector<int>& kinds) const;
};

} // namespace VEXA::QUOR
