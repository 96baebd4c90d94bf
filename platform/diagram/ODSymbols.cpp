// The symbol resources: read from the symbol text compiled into this library (Symbols.txt
// beside this file) the first time one is asked for.
#include "platform/diagram/ODSymbols.h"

#include <cctype>
#include <map>
#include <sstream>
#include <stdexcept>

namespace platform::diagram {

extern const char* const kSymbolText; // generated from Symbols.txt

namespace {

// Splits a line at white space. A token that starts with a quote runs to the next quote and loses
// both, so it may hold spaces or be empty: rect 1 "a b" gives rect, 1 and a b. There is no escape
// for a quote inside a text, and a missing closing quote throws.
std::vector<std::string> Tokens(const std::string& line) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        if (std::isspace(static_cast<unsigned char>(line[i]))) {
            ++i;
        } else if (line[i] == '"') {
            const size_t end = line.find('"', i + 1);
            if (end == std::string::npos)
                throw std::runtime_error("unterminated text");
            out.push_back(line.substr(i + 1, end - i - 1));
            i = end + 1;
        } else {
            size_t end = i;
            while (end < line.size() && !std::isspace(static_cast<unsigned char>(line[end])))
                ++end;
            out.push_back(line.substr(i, end - i));
            i = end;
        }
    }
    return out;
}

// Token i as a decimal number. The whole token has to be used up: for 12x std::stol stops after
// two of three characters, which throws here. Text with no digits in front, or a value too large
// for long, already throws inside std::stol; Parse catches these too.
int32_t Int(const std::vector<std::string>& t, size_t i) {
    if (i >= t.size())
        throw std::runtime_error("missing number");
    size_t used = 0;
    const long v = std::stol(t[i], &used, 10);
    if (used != t[i].size())
        throw std::runtime_error("bad number " + t[i]);
    return static_cast<int32_t>(v);
}

// Gives a shape its four corners, clockwise from the top left, and the matching bounds. It works
// on the object passed in and hands the same one back.
CODRef<CODPointComponent> Box(CODRef<CODPointComponent> shape, int32_t l, int32_t t, int32_t r,
                              int32_t b) {
    shape->points = {{l, t}, {r, t}, {r, b}, {l, b}};
    shape->SetBounds({l, t, r, b});
    return shape;
}

// The map is ordered, so SymbolResourceIds lists the identifiers in ascending order.
struct Parsed {
    std::map<uint32_t, CODRef<CODSymbolComponent>> symbols;
};

// One symbol per "symbol ... end"; its shapes become its children.
Parsed Parse(const char* text) {
    Parsed parsed;
    std::istringstream in(text);
    std::string line;
    CODRef<CODSymbolComponent> symbol;
    // The back of this list takes the next shape. The pointers own nothing: the symbol is held by
    // the reference above, and each group is appended to its parent before it is pushed.
    std::vector<CODComponent*> open; // the symbol, then nested groups
    // The component that prop lines apply to; null means the symbol itself.
    CODComponent* last = nullptr;
    int lineNo = 0;
    try {
        while (std::getline(in, line)) {
            ++lineNo;
            const auto t = Tokens(line);
            if (t.empty() || t[0][0] == '#')
                continue;
            const std::string& w = t[0];
            if (w == "symbol") {
                if (symbol)
                    throw std::runtime_error("symbol inside a symbol");
                symbol = MakeOD<CODSymbolComponent>();
                // Entered in the map before its contents are read; the later lines fill the same
                // object. A second symbol with the same identifier replaces the first.
                parsed.symbols[static_cast<uint32_t>(Int(t, 1))] = symbol;
                open = {symbol.get()};
                last = nullptr;
            } else if (!symbol) {
                throw std::runtime_error("outside a symbol");
            } else if (w == "end") {
                // A group, and then the symbol, covers what it holds.
                open.back()->SetBounds(ChildrenBounds(*open.back()));
                // A closed group becomes the target of the prop lines that follow it, so a group's
                // own properties stand after its end. Inner groups close first, so their bounds
                // are ready when the outer ones are computed.
                if (open.size() > 1) {
                    last = open.back();
                    open.pop_back();
                } else {
                    symbol = nullptr;
                    open.clear();
                }
            } else if (w == "group") {
                auto group = MakeOD<CODComponent>();
                group->SetType(kGroupTypeName);
                open.back()->AppendChild(group);
                open.push_back(group.get());
            } else if (w == "rect") {
                auto shape =
                    Box(MakeOD<CODRectComponent>(), Int(t, 1), Int(t, 2), Int(t, 3), Int(t, 4));
                last = shape.get();
                open.back()->AppendChild(shape);
            } else if (w == "line") {
                auto shape = MakeOD<CODLineComponent>();
                shape->points = {{Int(t, 1), Int(t, 2)}, {Int(t, 3), Int(t, 4)}};
                shape->BoundsFromPoints();
                last = shape.get();
                open.back()->AppendChild(shape);
            } else if (w == "text") {
                // The word itself, four numbers for the box, the text, the face and the size make
                // eight tokens.
                if (t.size() != 8)
                    throw std::runtime_error("text needs a box, a text, a face and a size");
                auto shape = MakeOD<CODTextComponent>();
                Box(shape, Int(t, 1), Int(t, 2), Int(t, 3), Int(t, 4));
                shape->text = t[5];
                auto font = MakeOD<CODFontProperties>();
                font->faceName = t[6];
                font->SetPointSize(Int(t, 7));
                shape->SetProperty(font);
                last = shape.get();
                open.back()->AppendChild(shape);
            } else if (w == "prop") {
                if (t.size() != 4)
                    throw std::runtime_error("prop needs a kind, an id and a value");
                CODComponent* target = last ? last : symbol.get();
                const int32_t id = Int(t, 2);
                if (t[1] == "int") {
                    target->SetInt(id, Int(t, 3));
                } else if (t[1] == "bool") {
                    target->SetBool(id, Int(t, 3) != 0);
                } else if (t[1] == "string") {
                    target->SetString(id, t[3]);
                } else {
                    throw std::runtime_error("unknown property kind " + t[1]);
                }
            } else if (w == "port") {
                // Ports belong to the symbol even while a group is open. The bounds are the square
                // round the circle: centre 50, 50 and radius 5 give 45, 45, 55, 55. With several
                // ports, the last one read is the centre port.
                auto port = MakeOD<CODCirclePort>();
                const int32_t x = Int(t, 1), y = Int(t, 2), r = Int(t, 3);
                port->radius = r;
                port->points = {{x, y}};
                port->SetBounds({x - r, y - r, x + r, y + r});
                symbol->ports.push_back(port);
                symbol->centerPort = port;
            } else if (w == "fill") {
                auto fill = MakeOD<CODFillProperties>();
                // The colour is written in hexadecimal as red, green, blue. ODRgb keeps the low
                // eight bits of each argument, so the shifts need no masks: FF8000 gives red FF,
                // green 80 (from FF80) and blue 00.
                const unsigned long rgb = std::stoul(t.at(1), nullptr, 16);
                fill->color = ODRgb(static_cast<int>(rgb >> 16), static_cast<int>(rgb >> 8),
                                    static_cast<int>(rgb));
                symbol->SetProperty(fill);
            } else if (w == "edit") {
                symbol->SetProperty(MakeOD<CODEditProperties>());
            } else {
                throw std::runtime_error("unknown word " + w);
            }
        }
        // Reached with a symbol still open when the text stops before its end line; the error then
        // carries the number of the last line.
        if (symbol)
            throw std::runtime_error("symbol without end");
    } catch (const std::exception& e) {
        // The text is part of this library; a mistake in it is a build fault, shown at once.
        throw std::logic_error("Symbols.txt line " + std::to_string(lineNo) + ": " + e.what());
    }
    return parsed;
}

const Parsed& Symbols() {
    // Parsed on the first call and kept until the program ends. If Parse throws, the static stays
    // uninitialised and the next call parses again.
    static const Parsed parsed = Parse(kSymbolText);
    return parsed;
}

// A deep copy of a symbol's contents through the archive, so every created symbol owns
// its shapes.
void CopyInto(const CODSymbolComponent& from, CODSymbolComponent& to) {
    platform::framework::CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        // Serialize handles both directions and is therefore not const; with a storing archive it
        // is used here for writing, hence the cast.
        const_cast<CODSymbolComponent&>(from).Serialize(ar);
        ar.Close();
    }
    // The same memory file is read back, so its position has to return to the start first.
    file.SeekToBegin();
    CODLoadGuard guard;
    CArchive ar(&file, CArchive::load);
    to.Serialize(ar);
    ar.Close();
}

} // namespace

bool HasSymbolResource(uint32_t symbolId) {
    return Symbols().symbols.count(symbolId) != 0;
}

std::vector<uint32_t> SymbolResourceIds() {
    std::vector<uint32_t> ids;
    for (const auto& [id, symbol] : Symbols().symbols)
        ids.push_back(id);
    return ids;
}

bool CODSymbolComponent::Create(uint32_t symbolId) {
    // An unknown identifier is refused before anything is removed, so the component keeps its old
    // contents in that case.
    const auto& symbols = Symbols().symbols;
    auto it = symbols.find(symbolId);
    if (it == symbols.end())
        return false;
    // Start from nothing of the old contents: a symbol made from a resource is the resource.
    while (GetChildCount())
        RemoveChild(GetChildCount() - 1);
    CopyInto(*it->second, *this);
    return true;
}

} // namespace platform::diagram
