/*
 * Reads XML text into a tree of shared nodes, lets callers query and change that tree, and writes
 * it back. Document::Load converts a file's bytes to UTF-8, Parse runs pugixml over them, and
 * BuildTree copies the result into NodeData while refusing what pugixml tolerates; Xml and Save go
 * the other way through WriteTree. Parents own their children and links upward are weak, so a
 * subtree lives as long as its parent or a Node holds it. ReadXml reports the same texts as events
 * through StreamReader, which repeats the rules of pugixml and BuildTree: a rule changed on one
 * side must be changed on the other.
 */
#include "platform/xml/Dom.h"

#include "platform/crt/Utf8.h"

#include "platform/crt/Format.h"
#include "platform/fs/FileSystem.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <set>
#include <type_traits>
#include <utility>

namespace platform::xml {

using platform::com::E_FAIL;
using platform::com::E_INVALIDARG;
using platform::com::E_POINTER;
using platform::com::HRESULT;
using platform::com::IssueError;

namespace {

// Parse-error codes of our own (facility 0xC00 as the original DOM's), so that a
// caller can tell a malformed text from a file that could not be read.
constexpr HRESULT kXmlSyntaxError = platform::com::MakeHResult(0xC00CE500u);
// Stands for bytes that do not fit their encoding, for a UTF-16 declaration without a byte-order
// mark, and for an encoding name that EncodingByName does not know.
constexpr HRESULT kXmlEncodingError = platform::com::MakeHResult(0xC00CE56Fu);
constexpr const char* kSource = "XML DOM";

} // namespace

namespace detail {

// The shared body behind Node handles. A copied Node points at the same NodeData, so a change made
// through one handle is seen through the others. Children and attributes are owned by shared
// pointers while the parent link is weak; a strong link upward would form a cycle and the tree
// would not be released.
struct NodeData {
    explicit NodeData(NodeType t) : type(t) {}
    NodeData(const NodeData&) = delete;
    NodeData& operator=(const NodeData&) = delete;
    ~NodeData();

    NodeType type;
    std::string name;               // tag, attribute name, target, document type name
    std::string value;              // text, attribute value, instruction data, raw document type
    std::weak_ptr<NodeData> parent; // for an attribute: the element it is set on
    // Kept in document order, which is the order that traversal, searching and writing follow.
    // Attributes stand in their own list, so the child functions do not meet them.
    std::vector<std::shared_ptr<NodeData>> children;
    std::vector<std::shared_ptr<NodeData>> attributes;
    std::unique_ptr<ParseError> parseError; // documents only
};

// Releases the subtree without recursion, so that a deeply nested document cannot
// exhaust the stack when it goes away.
NodeData::~NodeData() {
    // The children are taken out first, so that when the members are destroyed after this body the
    // vector is empty and no chain of nested destructors starts.
    std::vector<std::shared_ptr<NodeData>> pending = std::move(children);
    while (!pending.empty()) {
        std::shared_ptr<NodeData> node = std::move(pending.back());
        pending.pop_back();
        // A count of one means the local pointer is the last owner and the node dies at the end of
        // this turn. Its children are then moved to the work list. A node that a caller still
        // holds through a Node keeps its subtree untouched.
        if (node.use_count() == 1) {
            for (auto& child : node->children)
                pending.push_back(std::move(child));
            // The pointers left behind are empty after the moves; clearing them means the
            // destructor of this node finds nothing to do.
            node->children.clear();
        }
    }
}

} // namespace detail

using detail::NodeData;

namespace {

// ---------------------------------------------------------------- characters

bool IsNameStart(unsigned char c) {
    // Bytes from 0x80 up are accepted without decoding them, so a name in non-ASCII letters passes
    // byte by byte. Whether those bytes form proper UTF-8 has to be checked apart, as IsXmlName
    // does.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
}

bool IsNameChar(unsigned char c) {
    return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// The first character has the stricter rule: "a-1" is a name, "1-a" and "-a" are not. The UTF-8
// check comes last because the byte tests let through anything from 0x80 up.
bool IsXmlName(std::string_view name) {
    if (name.empty() || !IsNameStart(static_cast<unsigned char>(name[0])))
        return false;
    for (unsigned char c : name) {
        if (!IsNameChar(c))
            return false;
    }
    return IsValidUtf8(name);
}

bool IsXmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && platform::crt::StrICmp(a, b) == 0;
}

using platform::crt::AppendUtf8;
using platform::crt::FirstInvalidUtf8;

// Decodes valid UTF-8 one code point at a time.
uint32_t NextCodePoint(std::string_view text, size_t& i) {
    // Requires valid UTF-8 and i at the first byte of a character; a stray continuation byte would
    // be taken for the start of a two-byte sequence. Leaves i at the next character.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
        ++i;
        return c;
    }
    // The lead byte gives the length, and the mask strips its length bits. For E2 82 AC the length
    // is 3: 0x2, then 0x2 << 6 | 0x02 = 0x82, then 0x82 << 6 | 0x2C = 0x20AC.
    const size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    uint32_t cp = c & (len == 2 ? 0x1Fu : len == 3 ? 0x0Fu : 0x07u);
    for (size_t k = 1; k < len && i + k < text.size(); ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
    i += len;
    return cp;
}

// ---------------------------------------------------------------- encodings

enum class Encoding { Utf8, Latin1, Ascii, Utf16, Unknown };

// Maps a declared name, in upper or lower case, to one of the encodings that Load and Save can
// deal with. A name outside these lists, such as "windows-1252", gives Unknown, which both callers
// turn into an error instead of guessing.
Encoding EncodingByName(std::string_view name) {
    static constexpr const char* kLatin1[] = {
        "ISO-8859-1", "ISO8859-1",  "ISO_8859-1", "ISO_8859-1:1987", "LATIN1",     "LATIN-1",
        "L1",         "ISO-IR-100", "CP819",      "IBM819",          "CSISOLATIN1"};
    static constexpr const char* kUtf8[] = {"UTF-8", "UTF8"};
    static constexpr const char* kAscii[] = {"US-ASCII", "ASCII", "ANSI_X3.4-1968"};
    static constexpr const char* kUtf16[] = {"UTF-16", "UCS-2", "UNICODE", "ISO-10646-UCS-2"};
    for (const char* n : kLatin1)
        if (EqualsNoCase(name, n))
            return Encoding::Latin1;
    for (const char* n : kUtf8)
        if (EqualsNoCase(name, n))
            return Encoding::Utf8;
    for (const char* n : kAscii)
        if (EqualsNoCase(name, n))
            return Encoding::Ascii;
    for (const char* n : kUtf16)
        if (EqualsNoCase(name, n))
            return Encoding::Utf16;
    return Encoding::Unknown;
}

// The encoding pseudo-attribute of declaration data ("version='1.0' encoding='x'").
std::optional<std::string> EncodingOfDeclaration(std::string_view data) {
    size_t pos = 0;
    // Looks for the word at the start of the data or after white space, so "myencoding='x'" does
    // not match. A hit that is not followed by '=' and a quote is passed over and the search goes
    // on behind it.
    while ((pos = data.find("encoding", pos)) != std::string_view::npos) {
        const bool startsWord = pos == 0 || IsXmlSpace(data[pos - 1]);
        size_t i = pos + 8;
        // Moved past this hit before the first continue; otherwise find would return the same
        // place again and the loop would not end.
        pos = i;
        if (!startsWord)
            continue;
        while (i < data.size() && IsXmlSpace(data[i]))
            ++i;
        if (i >= data.size() || data[i] != '=')
            continue;
        ++i;
        while (i < data.size() && IsXmlSpace(data[i]))
            ++i;
        if (i >= data.size() || (data[i] != '\'' && data[i] != '"'))
            continue;
        // The value ends at the same kind of quote that opened it. When that quote is missing, the
        // data is treated as naming no encoding.
        const char quote = data[i++];
        const size_t end = data.find(quote, i);
        if (end == std::string_view::npos)
            return std::nullopt;
        return std::string(data.substr(i, end - i));
    }
    return std::nullopt;
}

// The data of a declaration at the very start of a text, if there is one.
std::optional<std::string_view> LeadingDeclaration(std::string_view text) {
    // The white space after "<?xml" is required, which keeps "<?xml-stylesheet ...?>" from being
    // taken for a declaration. Nothing may stand before it, not even a blank or a byte-order mark,
    // so callers strip the mark first.
    if (text.size() < 6 || text.substr(0, 5) != "<?xml" || !IsXmlSpace(text[5]))
        return std::nullopt;
    const size_t end = text.find("?>", 5);
    if (end == std::string_view::npos)
        return std::nullopt;
    // The view points into the given text and holds what lies between the target and "?>", trimmed
    // at both ends: "<?xml version='1.0' ?>" gives "version='1.0'".
    std::string_view data = text.substr(5, end - 5);
    while (!data.empty() && IsXmlSpace(data.front()))
        data.remove_prefix(1);
    while (!data.empty() && IsXmlSpace(data.back()))
        data.remove_suffix(1);
    return data;
}

// Expects the bytes after the byte-order mark. Returns false for an odd number of bytes and for a
// surrogate without its partner; out may then hold the part converted so far and must not be used.
bool Utf16ToUtf8(std::string_view bytes, bool bigEndian, std::string& out) {
    if (bytes.size() % 2 != 0)
        return false;
    out.clear();
    out.reserve(bytes.size());
    auto unit = [&](size_t i) -> uint32_t {
        const auto b0 = static_cast<unsigned char>(bytes[i]);
        const auto b1 = static_cast<unsigned char>(bytes[i + 1]);
        return bigEndian ? (b0 << 8u) | b1 : (b1 << 8u) | b0;
    };
    for (size_t i = 0; i < bytes.size(); i += 2) {
        uint32_t cp = unit(i);
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            // The second half of the pair occupies bytes i + 2 and i + 3, so both must exist
            // before unit reads them.
            if (i + 3 >= bytes.size())
                return false;
            const uint32_t low = unit(i + 2);
            if (low < 0xDC00 || low > 0xDFFF)
                return false;
            // Each half carries ten bits above 0x10000. D83D DE00 gives 0x10000 + (0x3D << 10) +
            // 0x200 = 0x1F600. The extra step of two below skips the second half, and the loop's
            // own step skips the first.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return false;
        }
        AppendUtf8(out, cp);
    }
    return true;
}

// Starts with the little-endian byte-order mark, which Load needs to recognise the file as UTF-16
// when it is read back. The input must be valid UTF-8, as NextCodePoint demands.
std::string Utf8ToUtf16Le(std::string_view utf8) {
    std::string out = "\xFF\xFE";
    auto put = [&](uint32_t u) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>(u >> 8);
    };
    for (size_t i = 0; i < utf8.size();) {
        const uint32_t cp = NextCodePoint(utf8, i);
        if (cp >= 0x10000) {
            // The reverse of the pairing in Utf16ToUtf8: for 0x1F600 the rest is 0xF600, whose
            // upper bits 0x3D give D83D and whose lower ten bits 0x200 give DE00.
            put(0xD800 + ((cp - 0x10000) >> 10));
            put(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            put(cp);
        }
    }
    return out;
}

// ---------------------------------------------------------------- checks on creation

void RequireName(std::string_view name, const char* what) {
    // Names are checked when a node is created because the writer puts them out as they are; a
    // blank or '<' in a name would otherwise surface as a broken file much later.
    if (!IsXmlName(name))
        IssueError(E_INVALIDARG,
                   platform::crt::Format("'%s' is not a valid %s name.", std::string(name), what),
                   kSource);
}

// Text put into the tree has to be valid UTF-8, since Save decodes it with NextCodePoint, which
// does not check its input.
void RequireUtf8(std::string_view text) {
    if (!IsValidUtf8(text))
        IssueError(E_INVALIDARG, "The text is not valid UTF-8.", kSource);
}

// Compares without regard to case, so "XML" and "Xml" count as the reserved target too.
bool IsDeclarationTarget(std::string_view target) {
    return EqualsNoCase(target, "xml");
}

// Checks nothing and sets no parent. The Create functions and the converters validate names and
// values beforehand, and whoever puts the node into a list sets its parent.
std::shared_ptr<NodeData> NewNode(NodeType type, std::string name = {}, std::string value = {}) {
    auto node = std::make_shared<NodeData>(type);
    node->name = std::move(name);
    node->value = std::move(value);
    return node;
}

// ---------------------------------------------------------------- traversal

// Calls f for every descendant of root in document order, without recursion, until f
// answers false.
template <class F> void ForEachDescendant(const NodeData& root, F&& f) {
    // Pairs a node with the index of its next child to visit. The explicit stack lets the depth of
    // a document grow without using up the call stack. The root itself is not passed to f.
    std::vector<std::pair<const NodeData*, size_t>> stack;
    stack.emplace_back(&root, 0);
    while (!stack.empty()) {
        auto& top = stack.back();
        if (top.second >= top.first->children.size()) {
            stack.pop_back();
            continue;
        }
        // The index is advanced before f runs and before the stack grows, as emplace_back may move
        // the entries and leave top dangling. The child reference points into the tree, not the
        // stack, so it stays good, provided f does not change the lists being walked.
        const std::shared_ptr<NodeData>& child = top.first->children[top.second++];
        // Lets one function serve both kinds of callback: one that answers bool can stop the walk,
        // one that answers nothing sees it through to the end.
        if constexpr (std::is_same_v<decltype(f(child)), bool>) {
            if (!f(child))
                return;
        } else {
            f(child);
        }
        if (!child->children.empty())
            stack.emplace_back(child.get(), 0);
    }
}

// ---------------------------------------------------------------- writing

void AppendCharRef(std::string& out, unsigned char c) {
    out += platform::crt::Format("&#%d;", c);
}

// Escaping '>' as well as '<' and '&' keeps the sequence "]]>" out of the written text, which the
// reader refuses in character data. Tabs and line feeds stay raw because they survive reading
// unchanged.
void EscapeText(std::string& out, std::string_view text) {
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (ch) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '\t':
        case '\n':
            out += ch;
            break;
        default:
            // CR would be read back as LF, other control characters are not allowed raw.
            if (c < 0x20)
                AppendCharRef(out, c);
            else
                out += ch;
        }
    }
}

// Meant for a value set between double quotes, as WriteStartTag does, hence '"' is escaped and the
// apostrophe is not. Tab and line feed become "&#9;" and "&#10;" here, unlike in EscapeText.
void EscapeAttribute(std::string& out, std::string_view text) {
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (ch) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            // White space other than blanks would be normalised to blanks on reading.
            if (c < 0x20)
                AppendCharRef(out, c);
            else
                out += ch;
        }
    }
}

// Text is escaped, but comments, instructions and document types are written as stored. That
// relies on the checks made when the node was created or read, which keep "--" out of a comment
// and "?>" out of the instruction data.
void WriteLeaf(std::string& out, const NodeData& node) {
    switch (node.type) {
    case NodeType::Text:
        EscapeText(out, node.value);
        break;
    case NodeType::CData: {
        out += "<![CDATA[";
        std::string_view rest = node.value;
        size_t pos;
        // "]]>" cannot stand inside one section: split it over two. A CR would be read
        // back as LF, so it goes between two sections as a character reference.
        while ((pos = rest.find_first_of("]\r")) != std::string_view::npos) {
            // The carriage return leaves the section, is written as a reference and a new section
            // opens: "a\rb" becomes <![CDATA[a]]>&#13;<![CDATA[b]]>. Read back, this is three
            // nodes whose joined text is the same as before.
            if (rest[pos] == '\r') {
                out.append(rest.substr(0, pos));
                out += "]]>&#13;<![CDATA[";
                rest.remove_prefix(pos + 1);
            } else if (rest.substr(pos).starts_with("]]>")) {
                // Both brackets stay in the first section and the '>' opens the next one. For
                // "a]]>b" the output is <![CDATA[a]]]]><![CDATA[>b]]>, which reads back as "a]]"
                // followed by ">b".
                out.append(rest.substr(0, pos + 2));
                out += "]]><![CDATA[";
                rest.remove_prefix(pos + 2);
            } else {
                // A bracket that starts no "]]>" is copied alone and the search resumes right
                // behind it. With "]]]>" the first bracket goes out here and the next turn finds
                // the sequence to split.
                out.append(rest.substr(0, pos + 1));
                rest.remove_prefix(pos + 1);
            }
        }
        out.append(rest);
        out += "]]>";
        break;
    }
    case NodeType::Comment:
        out += "<!--";
        out += node.value;
        out += "-->";
        break;
    case NodeType::ProcessingInstruction:
        out += "<?";
        out += node.name;
        if (!node.value.empty()) {
            out += ' ';
            out += node.value;
        }
        out += "?>";
        break;
    case NodeType::DocumentType:
        out += "<!DOCTYPE ";
        out += node.value;
        out += '>';
        break;
    default:
        break;
    }
}

// Leaves the tag open, without '>' or "/>", because the caller decides between them by looking at
// the children.
void WriteStartTag(std::string& out, const NodeData& element) {
    out += '<';
    out += element.name;
    for (const auto& attribute : element.attributes) {
        out += ' ';
        out += attribute->name;
        out += "=\"";
        EscapeAttribute(out, attribute->value);
        out += '"';
    }
}

// Comments and instructions count as markup. Text made of white space still counts as text, so
// such an element is not given further line breaks.
bool HoldsOnlyMarkup(const NodeData& element) {
    for (const auto& child : element.children) {
        if (child->type == NodeType::Text || child->type == NodeType::CData)
            return false;
    }
    return true;
}

// Indentation stops growing after some levels, so that the text of a deeply nested
// document stays proportional to its size.
constexpr int kMaxIndent = 32;

void NewLine(std::string& out, int depth) {
    out += "\r\n";
    out.append(static_cast<size_t>(std::min(depth, kMaxIndent)), '\t');
}

// Writes one node and its subtree without recursion. Line breaks and indentation are
// only put where they cannot change any text: between the children of an element that
// holds no text of its own and is itself laid out on lines.
void WriteTree(std::string& out, const NodeData& top) {
    if (top.type != NodeType::Element) {
        WriteLeaf(out, top);
        return;
    }
    // An element whose start tag is written and whose end tag is still due. The flag lines tells
    // whether its children go on lines of their own, and depth is the indentation of its own tags.
    struct Frame {
        const NodeData* element;
        size_t next;
        bool lines;
        int depth;
    };
    std::vector<Frame> stack;
    // Writes the start tag and pushes a frame if there are children. An element without children
    // is finished at once as "<b/>" and gets no frame, so no end tag follows for it.
    auto open = [&](const NodeData& element, bool lineContext, int depth) {
        WriteStartTag(out, element);
        if (element.children.empty()) {
            out += "/>";
            return;
        }
        out += '>';
        // An element is laid out on lines only if its parent is too. In <a>t<b><c/></b></a> the
        // text makes a flat, and b stays flat although it holds only markup, since breaks inside
        // it would add to the white space within a's content.
        stack.push_back({&element, 0, lineContext && HoldsOnlyMarkup(element), depth});
    };
    open(top, true, 0);
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next < frame.element->children.size()) {
            const NodeData& child = *frame.element->children[frame.next++];
            // Copied out of the frame because open may push onto the stack and move it.
            const bool lines = frame.lines;
            const int depth = frame.depth + 1;
            if (lines)
                NewLine(out, depth);
            if (child.type == NodeType::Element)
                open(child, lines, depth); // may reallocate the stack: frame is not used after
            else
                WriteLeaf(out, child);
            continue;
        }
        // The end tag gets its own line under the same condition as the children, at the depth of
        // the start tag: <a><b/></a> is written as <a>, a tabbed <b/> and </a> on three lines.
        if (frame.lines)
            NewLine(out, frame.depth);
        out += "</";
        out += frame.element->name;
        out += '>';
        stack.pop_back();
    }
}

// ---------------------------------------------------------------- reading

// Replaces the five predefined entities and character references of a raw text.
bool DecodeReferences(std::string_view raw, std::string& out, std::string& error) {
    // On failure out holds the part decoded so far and error the reason. The caller adds the
    // position, as this function knows nothing of the document around the text.
    out.clear();
    out.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '&') {
            out += raw[i];
            continue;
        }
        const size_t end = raw.find(';', i + 1);
        // A reference needs a ';' somewhere behind it and at least one character between. The
        // second test also makes sure that ref is not empty when ref[0] is looked at below.
        if (end == std::string_view::npos || end == i + 1) {
            error = "A '&' that does not start a reference.";
            return false;
        }
        const std::string_view ref = raw.substr(i + 1, end - i - 1);
        if (ref == "lt") {
            out += '<';
        } else if (ref == "gt") {
            out += '>';
        } else if (ref == "amp") {
            out += '&';
        } else if (ref == "apos") {
            out += '\'';
        } else if (ref == "quot") {
            out += '"';
        } else if (ref[0] == '#') {
            const bool hex = ref.size() > 1 && ref[1] == 'x';
            const std::string_view digits = ref.substr(hex ? 2 : 1);
            uint32_t cp = 0;
            // Up to eight digits fit into 32 bits, in hexadecimal exactly and in decimal with room
            // to spare, so cp cannot wrap round to a valid value.
            bool ok = !digits.empty() && digits.size() <= 8;
            for (char c : digits) {
                if (!ok)
                    break;
                uint32_t d;
                if (c >= '0' && c <= '9')
                    d = static_cast<uint32_t>(c - '0');
                else if (hex && c >= 'a' && c <= 'f')
                    d = static_cast<uint32_t>(c - 'a' + 10);
                else if (hex && c >= 'A' && c <= 'F')
                    d = static_cast<uint32_t>(c - 'A' + 10);
                else
                    ok = false, d = 0;
                // For "&#x41;" the digits are "41": first 4, then 4 * 16 + 1 = 65, the letter A. A
                // character that is no digit of the base clears ok and ends the loop on the next
                // turn.
                cp = cp * (hex ? 16 : 10) + d;
            }
            // Zero, values above 0x10FFFF and the surrogate range are refused: they are not
            // characters, and AppendUtf8 would be handed something that has no valid UTF-8 form.
            if (!ok || cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
                error = "Invalid character reference '&" + std::string(ref) + ";'.";
                return false;
            }
            AppendUtf8(out, cp);
        } else {
            error = "Reference to undefined entity '" + std::string(ref) + "'.";
            return false;
        }
        // Continues behind the ';'. Decoded characters are not looked at again, so "&amp;lt;"
        // gives the text "&lt;" and not "<".
        i = end;
    }
    return true;
}

struct Position {
    int32_t line;
    int32_t column;
};

Position PositionOf(std::string_view text, size_t offset) {
    Position p{1, 1};
    offset = std::min(offset, text.size());
    for (size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++p.line;
            p.column = 1;
        } else {
            ++p.column;
        }
    }
    return p;
}

// Filled in by the converters and BuildTree. The offset counts bytes from the start of the text
// handed to the parser; a negative one means that no position is known, and Parse then reports the
// reason alone.
struct BuildError {
    std::string reason;
    ptrdiff_t offset = -1;
};

// Makes a node for whatever is not an element, or returns null with the reason set. The offset is
// left to BuildTree, which records it before the call.
std::shared_ptr<NodeData> ConvertLeaf(const pugi::xml_node& source, BuildError& error) {
    std::string decoded;
    switch (source.type()) {
    case pugi::node_pcdata: {
        const std::string_view raw = source.value();
        // Looked for in the raw text, before references are decoded: "]]&gt;" is the legal way to
        // write these characters and must pass.
        if (raw.find("]]>") != std::string_view::npos) {
            error.reason = "The text ']]>' is not allowed in character data.";
            return nullptr;
        }
        if (!DecodeReferences(raw, decoded, error.reason))
            return nullptr;
        return NewNode(NodeType::Text, {}, std::move(decoded));
    }
    case pugi::node_cdata:
        return NewNode(NodeType::CData, {}, source.value());
    case pugi::node_comment: {
        const std::string_view text = source.value();
        // The closing "-->" ends at the first match, so a comment written as <!--a---> arrives
        // here as "a-". That is why a last '-' is refused along with an inner "--".
        if (text.find("--") != std::string_view::npos || (!text.empty() && text.back() == '-')) {
            error.reason = "A comment may not contain '--'.";
            return nullptr;
        }
        return NewNode(NodeType::Comment, {}, std::string(text));
    }
    case pugi::node_pi:
        if (IsDeclarationTarget(source.name())) {
            error.reason = "The name 'xml' is reserved for the declaration.";
            return nullptr;
        }
        return NewNode(NodeType::ProcessingInstruction, source.name(), source.value());
    case pugi::node_declaration:
        error.reason = "The XML declaration may only stand at the very start of the document.";
        return nullptr;
    case pugi::node_doctype:
        error.reason = "A document type declaration may only stand before the top-level element.";
        return nullptr;
    default:
        error.reason = "Unexpected node.";
        return nullptr;
    }
}

std::shared_ptr<NodeData> ConvertElement(const pugi::xml_node& source, BuildError& error) {
    auto element = NewNode(NodeType::Element, source.name());
    // The views point into the memory of the pugixml document, which outlives this call. A set
    // finds duplicates without comparing each attribute with all the others.
    std::set<std::string_view> seen;
    std::string normalised;
    for (const pugi::xml_attribute& attribute : source.attributes()) {
        const std::string_view name = attribute.name();
        if (!seen.insert(name).second) {
            error.reason = "Duplicate attribute '" + std::string(name) + "'.";
            return nullptr;
        }
        normalised = attribute.value();
        // Tested before decoding, so that a raw '<' is refused while "&lt;" in a value is
        // accepted.
        if (normalised.find('<') != std::string::npos) {
            error.reason = "A '<' is not allowed in an attribute value.";
            return nullptr;
        }
        // White space is turned into blanks before references are decoded. In the other order a
        // line feed written as "&#10;", which is how EscapeAttribute saves it, would come back as
        // a blank.
        for (char& c : normalised) {
            if (c == '\t' || c == '\n' || c == '\r')
                c = ' ';
        }
        auto node = NewNode(NodeType::Attribute, std::string(name));
        if (!DecodeReferences(normalised, node->value, error.reason))
            return nullptr;
        node->parent = element;
        element->attributes.push_back(std::move(node));
    }
    return element;
}

// Builds our tree from pugixml's, checking what pugixml lets through but a
// well-formed document may not hold. Returns the top-level nodes.
bool BuildTree(const pugi::xml_document& source, std::string_view text,
               std::vector<std::shared_ptr<NodeData>>& topLevel, BuildError& error) {
    // The next pugixml node to convert and the node of our own tree that receives it. An empty
    // source means this list of siblings is done.
    struct Frame {
        pugi::xml_node source;
        std::shared_ptr<NodeData> target;
    };
    std::vector<Frame> stack;
    bool haveElement = false;
    bool first = true;
    for (const pugi::xml_node& node : source.children()) {
        // Recorded before the node is examined, so that a return with false from anywhere below
        // carries the place of the node at fault.
        error.offset = node.offset_debug();
        const bool isFirst = first;
        first = false;
        switch (node.type()) {
        case pugi::node_declaration: {
            // The declaration has to be the first node and also stand at byte 0 of the text, which
            // LeadingDeclaration tests. Blanks in front of it fail the second test even though it
            // is still the first node.
            const auto data = LeadingDeclaration(text);
            if (!isFirst || !data) {
                error.reason =
                    "The XML declaration may only stand at the very start of the document.";
                return false;
            }
            if (!node.attribute("version")) {
                error.reason = "The XML declaration lacks the version.";
                return false;
            }
            // The data is kept as written in the text, not put together from pugixml's attributes,
            // so quotes and spacing survive a save and EncodingOfDeclaration can search it.
            topLevel.push_back(NewNode(NodeType::ProcessingInstruction, "xml", std::string(*data)));
            continue;
        }
        case pugi::node_doctype: {
            bool seenDoctype = false;
            for (const auto& n : topLevel)
                seenDoctype = seenDoctype || n->type == NodeType::DocumentType;
            if (haveElement || seenDoctype) {
                error.reason = "A document type declaration may only stand once, before the "
                               "top-level element.";
                return false;
            }
            std::string value = node.value();
            auto doctype = NewNode(NodeType::DocumentType, {}, value);
            size_t nameEnd = 0;
            // The name ends at white space or at the '[' of an internal subset: "note SYSTEM
            // 'n.dtd'" and "note[...]" both give "note". The whole declaration stays in value for
            // writing.
            while (nameEnd < value.size() && !IsXmlSpace(value[nameEnd]) && value[nameEnd] != '[')
                ++nameEnd;
            doctype->name = value.substr(0, nameEnd);
            topLevel.push_back(std::move(doctype));
            continue;
        }
        case pugi::node_pcdata:
        case pugi::node_cdata:
            error.reason = "Text is not allowed at the top level of a document.";
            return false;
        case pugi::node_element: {
            if (haveElement) {
                error.reason = "Only one top level element is allowed in an XML document.";
                return false;
            }
            haveElement = true;
            auto element = ConvertElement(node, error);
            if (!element)
                return false;
            // Top-level nodes get no parent here; Document::Parse sets it once the whole text has
            // been accepted.
            topLevel.push_back(element);
            stack.push_back({node.first_child(), element});
            while (!stack.empty()) {
                Frame& frame = stack.back();
                if (!frame.source) {
                    stack.pop_back();
                    continue;
                }
                const pugi::xml_node child = frame.source;
                // Moved on to the next sibling before anything is pushed, since pushing may move
                // the frames. When the child's own list is finished, the loop resumes at this
                // sibling.
                frame.source = child.next_sibling();
                error.offset = child.offset_debug();
                std::shared_ptr<NodeData> converted = child.type() == pugi::node_element
                                                          ? ConvertElement(child, error)
                                                          : ConvertLeaf(child, error);
                if (!converted)
                    return false;
                // Set before the child's own children are converted; a failure later simply drops
                // topLevel together with the part built so far.
                converted->parent = frame.target;
                frame.target->children.push_back(converted);
                if (child.type() == pugi::node_element && child.first_child())
                    stack.push_back({child.first_child(), converted}); // frame is not used after
            }
            continue;
        }
        default: {
            auto converted = ConvertLeaf(node, error);
            if (!converted)
                return false;
            topLevel.push_back(std::move(converted));
        }
        }
    }
    if (!haveElement) {
        // Nothing in particular is at fault when the element is missing, so the end of the text is
        // reported.
        error.offset = static_cast<ptrdiff_t>(text.size());
        error.reason = "XML document must have a top level element.";
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- reading without a tree

// Converts CR LF and a lone CR to LF, as the parser of Document does for texts,
// attribute values, comments and CDATA sections.
void NormaliseLineEnds(std::string_view raw, std::string& out) {
    // "a\r\nb\rc" becomes "a\nb\nc". The result is not longer than the input, so the reserved
    // space is enough.
    out.clear();
    out.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\r') {
            out += raw[i];
            continue;
        }
        out += '\n';
        if (i + 1 < raw.size() && raw[i + 1] == '\n')
            ++i;
    }
}

// Reads a text as Document::Parse does, node by node, without building anything. The
// rules are those of the parser behind Document (pugixml with Document's options) and
// then those BuildTree adds, so that both accept the same texts. As that parser does,
// it reads up to the first NUL byte.
class StreamReader {
public:
    // With no NUL in the text, find returns npos and the size is the smaller value. Neither the
    // text nor the handler is copied, so both have to outlive the reader.
    StreamReader(std::string_view text, ReadHandler& handler)
        : text_(text), handler_(handler), n_(std::min(text.find('\0'), text.size())) {}

    bool Read();

    // Valid after Read has returned false. The offset counts from the start of the text the reader
    // was given, the form PositionOf expects.
    std::string reason;
    size_t offset = 0;

private:
    // An element, or the declaration, whose end has not been reached. It stores an offset rather
    // than the name itself; NameEnd finds the length again when it is needed.
    struct Open {
        size_t name;  // where its name starts
        bool checked; // false inside a declaration
        bool declaration;
    };

    // Reads as NUL from the end of the text on, so looking ahead with C(i + 1) or C(i + 2) needs
    // no bounds check, and loops stop by testing for 0. Code that goes to text_ directly has to
    // respect n_ itself.
    char C(size_t i) const { return i == patched_ ? '/' : i < n_ ? text_[i] : '\0'; }
    static bool IsStart(char c) { return IsNameStart(static_cast<unsigned char>(c)); }
    static bool IsSymbol(char c) { return IsNameChar(static_cast<unsigned char>(c)); }
    size_t SkipSpace(size_t i) const {
        while (IsXmlSpace(C(i)))
            ++i;
        return i;
    }
    size_t NameEnd(size_t i) const {
        while (IsSymbol(C(i)))
            ++i;
        return i;
    }
    std::string_view Slice(size_t from, size_t to) const { return text_.substr(from, to - from); }
    bool Fail(const char* why, size_t at) {
        reason = why;
        offset = at;
        return false;
    }
    // Whether a node made now is read: not inside a declaration (which the parser lets
    // hold nodes, but which nobody reads).
    bool Checked() const {
        // The state is inherited: an element opened inside a declaration is pushed as unchecked,
        // so whatever lies below it is unchecked as well.
        return open_.empty() || (open_.back().checked && !open_.back().declaration);
    }
    bool AtTop() const { return open_.empty(); }
    // A node is made under the current element (or at the top).
    void Made() {
        hasChild_ = true;
        if (AtTop())
            ++topNodes_;
    }

    // These functions take i at or just behind the opening character of their construct and leave
    // it behind the construct on success. False means that reason and offset are set and reading
    // has to stop.
    bool Element(size_t& i);
    bool Attributes(size_t& i);
    bool FinishStartTag(bool selfClosing);
    bool EndTag(size_t& i);
    bool Question(size_t& i);
    bool Exclamation(size_t& i);
    bool Doctype(size_t& i);
    bool Text(size_t from, size_t to);
    // The bytes between two positions as the parser reads them: the declaration's
    // patched '?' as '/', and line ends normalised where asked.
    std::string_view Raw(size_t from, size_t to, bool lineEnds, std::string& buffer) const {
        // Returns a view of the text itself when nothing has to change, which is the usual case
        // and costs no copy. Otherwise the view points into buffer and lasts until that buffer is
        // used again.
        const std::string_view raw = Slice(from, to);
        const bool patched = patched_ >= from && patched_ < to;
        if (!patched && (!lineEnds || raw.find('\r') == std::string_view::npos))
            return raw;
        std::string copy(raw);
        if (patched)
            copy[patched_ - from] = '/';
        if (lineEnds)
            NormaliseLineEnds(copy, buffer);
        else
            buffer = std::move(copy);
        return buffer;
    }
    // Closes the current element. The parent becomes current again and has at least this one
    // child, hence hasChild_ is set rather than restored from somewhere. A declaration and
    // unchecked elements end without an event.
    void Pop() {
        const Open top = open_.back();
        open_.pop_back();
        hasChild_ = true;
        if (top.checked && !top.declaration)
            handler_.OnEndElement(Slice(top.name, NameEnd(top.name)));
    }

    std::string_view text_;
    ReadHandler& handler_;
    size_t n_;
    size_t patched_ = std::string_view::npos; // the '?' of a declaration's "?>", read as '/'
    std::vector<Open> open_;
    bool hasChild_ = false; // whether the current element (or the top) has a node yet
    // Counts nodes of whatever kind made at the top, the declaration included. FinishStartTag uses
    // it to tell whether the declaration came first.
    size_t topNodes_ = 0;
    bool haveElement_ = false;
    bool haveDoctype_ = false;
    // The start tag being read.
    std::vector<ReadAttribute> attributes_;
    // Notes where the decoded value of an attribute lies in attributeText_. Offsets are kept
    // because that string may be moved as it grows, which would invalidate a view.
    struct Decoded {
        size_t index;  // in attributes_
        size_t offset; // in attributeText_
        size_t length;
    };
    // These containers are members so that their memory is reused from tag to tag. They are
    // overwritten as reading goes on, so a handler must copy whatever it wants to keep beyond its
    // call.
    std::vector<Decoded> decoded_;
    std::vector<std::string_view> names_;
    std::string attributeText_;
    std::string lineBuffer_;
    std::string decodeBuffer_;
    bool hasVersion_ = false;
};

// The main loop: each turn handles either a tag or a stretch of text together with the tag behind
// it. Events go out as soon as a construct is read, so a handler may have received part of a
// document before false is returned.
bool StreamReader::Read() {
    size_t i = 0;
    if (C(0) == '\xEF' && C(1) == '\xBB' && C(2) == '\xBF')
        i = 3;
    while (C(i) != 0) {
        if (C(i) == '<') {
            ++i;
            if (!Element(i))
                return false;
            continue;
        }
        // Text up to the next tag. White space alone is no node, unless it is all an
        // element holds (it stands right before the element's end tag).
        const size_t mark = i;
        i = SkipSpace(i);
        // Blanks before a tag or the end are dropped, except right before an end tag when the
        // element has no node yet. <a> </a> reports one blank as text, while <a> <b/> </a> reports
        // none, because b has set hasChild_ by the second blank.
        if ((C(i) == '<' || C(i) == 0) && (C(i) != '<' || C(i + 1) != '/' || hasChild_))
            continue;
        // Text that is kept starts at mark, with its leading blanks, not where SkipSpace stopped.
        // The search is limited to n_, so a '<' behind a NUL is not found.
        const void* lt = std::memchr(text_.data() + mark, '<', n_ - mark);
        i = lt ? static_cast<size_t>(static_cast<const char*>(lt) - text_.data()) : n_;
        if (!Text(mark, i))
            return false;
        if (C(i) == 0)
            break;
        ++i;
        if (!Element(i))
            return false;
    }
    // Reaching the end with something still open covers both a missing end tag and a text cut
    // short.
    if (!open_.empty())
        return Fail("An element is not closed.", i);
    if (!haveElement_)
        return Fail("XML document must have a top level element.", text_.size());
    return true;
}

// After a '<'.
bool StreamReader::Element(size_t& i) {
    const char c = C(i);
    if (c == '/')
        return EndTag(i);
    if (c == '?')
        return Question(i);
    if (c == '!')
        return Exclamation(i);
    if (!IsStart(c))
        return Fail("A '<' that starts no tag.", i);
    // The name is remembered as an offset, and Checked is asked before the push, since afterwards
    // it would answer for the new element instead of its parent.
    const size_t name = i;
    const bool checked = Checked();
    if (checked && AtTop()) {
        if (haveElement_)
            return Fail("Only one top level element is allowed in an XML document.", i);
        haveElement_ = true;
    }
    // Made has to run before the push as well: it counts the element as a node of its parent or of
    // the top. Only then does hasChild_ start afresh for the element itself.
    Made();
    open_.push_back({name, checked, false});
    hasChild_ = false;
    attributes_.clear();
    decoded_.clear();
    attributeText_.clear();
    i = NameEnd(i);
    // The character behind the name decides how the tag goes on: '>' ends it, white space leads to
    // attributes, and '/' must be followed at once by '>'.
    const char ch = C(i);
    ++i;
    if (ch == '>')
        return FinishStartTag(false);
    if (IsXmlSpace(ch))
        return Attributes(i);
    if (ch == '/') {
        if (C(i) != '>')
            return Fail("A start tag is not closed.", i);
        ++i;
        return FinishStartTag(true);
    }
    return Fail("A start tag is not closed.", i - 1);
}

// Reads attributes up to the end of the tag. It also serves the declaration, whose
// pseudo-attributes have the same form; patched_ makes its "?>" look like the "/>" of an empty
// element.
bool StreamReader::Attributes(size_t& i) {
    // The reference stays valid through the loop, as nothing is pushed here and the calls to
    // FinishStartTag, which may pop the entry, are returned from directly.
    const Open& element = open_.back();
    while (true) {
        i = SkipSpace(i);
        const char c = C(i);
        if (IsStart(c)) {
            const size_t name = i;
            i = NameEnd(i);
            const size_t nameEnd = i;
            char ch = C(i);
            ++i;
            if (IsXmlSpace(ch)) {
                i = SkipSpace(i);
                ch = C(i);
                ++i;
            }
            if (ch != '=')
                return Fail("An attribute without a value.", i - 1);
            i = SkipSpace(i);
            const char quote = C(i);
            if (quote != '"' && quote != '\'')
                return Fail("An attribute value is not quoted.", i);
            ++i;
            const size_t value = i;
            bool plain = true; // nothing to normalise, decode or refuse
            // One pass finds the closing quote and notes whether the value can be handed out as it
            // stands. A value such as "10" then needs neither a copy nor a look at references.
            for (char k = C(i); k != quote && k != 0; k = C(++i))
                plain = plain && k != '\r' && k != '\t' && k != '\n' && k != '&' && k != '<';
            if (C(i) == 0)
                return Fail("An attribute value is not closed.", value);
            const size_t valueEnd = i;
            ++i;
            if (IsStart(C(i)))
                return Fail("Attributes must be separated by white space.", i);
            const std::string_view attributeName = Slice(name, nameEnd);
            // Of the declaration's pseudo-attributes only the presence of version matters here;
            // the handler later receives the data as a whole.
            if (element.declaration) {
                hasVersion_ = hasVersion_ || attributeName == "version";
                continue;
            }
            if (!element.checked)
                continue;
            if (plain && (patched_ < value || patched_ >= valueEnd)) {
                attributes_.push_back({attributeName, Slice(value, valueEnd)});
                continue;
            }
            // Same order as in ConvertElement: line ends, then the test for '<', then blanks for
            // white space, and references last, so that "&lt;" is accepted and "&#10;" stays a
            // line feed.
            const std::string_view raw = Raw(value, valueEnd, true, lineBuffer_);
            if (raw.find('<') != std::string_view::npos)
                return Fail("A '<' is not allowed in an attribute value.", value);
            std::string normalised(raw);
            for (char& k : normalised) {
                if (k == '\t' || k == '\n' || k == '\r')
                    k = ' ';
            }
            if (!DecodeReferences(normalised, decodeBuffer_, reason)) {
                offset = value;
                return false;
            }
            // Its text goes to attributeText_, which may still move: the view is made
            // when the tag is complete.
            decoded_.push_back({attributes_.size(), attributeText_.size(), decodeBuffer_.size()});
            attributeText_ += decodeBuffer_;
            // The value is left empty for now. FinishStartTag fills it in, using the index noted
            // in decoded_, which is the position this entry is about to take.
            attributes_.push_back({attributeName, {}});
        } else if (c == '/') {
            ++i;
            if (C(i) == '>') {
                ++i;
                return FinishStartTag(true);
            }
            return Fail("A start tag is not closed.", i);
        } else if (c == '>') {
            ++i;
            return FinishStartTag(false);
        } else {
            return Fail("A start tag is not closed.", i);
        }
    }
}

bool StreamReader::FinishStartTag(bool selfClosing) {
    // A copy, because Pop at the end removes the entry from open_.
    const Open element = open_.back();
    if (element.declaration) {
        const std::optional<std::string_view> data = LeadingDeclaration(text_);
        // Made has already counted the declaration, so a count of 1 means that nothing came before
        // it. A comment in front would make it 2. Blanks in front are not counted, but then
        // LeadingDeclaration finds nothing at byte 0.
        if (topNodes_ != 1 || !data)
            return Fail("The XML declaration may only stand at the very start of the document.",
                        element.name);
        if (!hasVersion_)
            return Fail("The XML declaration lacks the version.", element.name);
        handler_.OnProcessingInstruction("xml", *data);
    } else if (element.checked) {
        // With eight attributes comparing pairs takes at most 8 * 7 / 2 = 28 comparisons and no
        // extra memory.
        if (attributes_.size() <= 8) {
            for (size_t a = 1; a < attributes_.size(); ++a) {
                for (size_t b = 0; b < a; ++b) {
                    if (attributes_[a].name == attributes_[b].name)
                        return Fail("Duplicate attribute.", element.name);
                }
            }
        } else {
            // Sorted, so that an element with very many attributes costs no square time.
            names_.clear();
            for (const ReadAttribute& attribute : attributes_)
                names_.push_back(attribute.name);
            // A separate list of names is sorted, so the handler still receives the attributes in
            // the order of the text. After sorting, equal names stand next to each other.
            std::sort(names_.begin(), names_.end());
            if (std::adjacent_find(names_.begin(), names_.end()) != names_.end())
                return Fail("Duplicate attribute.", element.name);
        }
        // attributeText_ no longer grows at this point, so views into it are good until the next
        // start tag clears it.
        for (const Decoded& d : decoded_)
            attributes_[d.index].value =
                std::string_view(attributeText_).substr(d.offset, d.length);
        handler_.OnStartElement(Slice(element.name, NameEnd(element.name)), attributes_);
    }
    // For <a/> the start event above is followed directly by the end event from Pop, so a handler
    // sees the same calls as for <a></a>.
    if (selfClosing)
        Pop();
    return true;
}

// After "</".
bool StreamReader::EndTag(size_t& i) {
    ++i;
    if (open_.empty())
        return Fail("An end tag without a start tag.", i);
    const size_t name = open_.back().name;
    const size_t nameEnd = NameEnd(name);
    size_t k = name;
    // Compares the name with that of the open element byte by byte in the text. Running past
    // nameEnd catches </ab> for <a>, and the test behind the loop catches </a> for <ab>.
    while (IsSymbol(C(i))) {
        if (k >= nameEnd || C(i) != text_[k])
            return Fail("The end tag does not match the start tag.", i);
        ++i;
        ++k;
    }
    if (k < nameEnd)
        return Fail("The end tag does not match the start tag.", i);
    // The end event goes out before the closing '>' has been seen, so a text that breaks off right
    // there still reports the element as ended and then fails.
    Pop();
    i = SkipSpace(i);
    if (C(i) != '>')
        return Fail("An end tag is not closed.", i);
    ++i;
    return true;
}

// After "<": a processing instruction or the declaration.
bool StreamReader::Question(size_t& i) {
    ++i;
    if (!IsStart(C(i)))
        return Fail("A processing instruction without a target.", i);
    const size_t target = i;
    i = NameEnd(i);
    const size_t targetEnd = i;
    if (C(i) == 0)
        return Fail("A processing instruction is not closed.", i);
    // Setting the bit of the blank, 0x20, turns an upper-case ASCII letter into its lower-case
    // form: 'X' is 0x58 and gives 0x78, 'x'. The length test keeps targets such as
    // "xml-stylesheet" out.
    const bool declaration = targetEnd - target == 3 && (text_[target] | ' ') == 'x' &&
                             (text_[target + 1] | ' ') == 'm' && (text_[target + 2] | ' ') == 'l';
    const bool checked = Checked();
    if (declaration && !open_.empty())
        return Fail("The XML declaration may only stand at the very start of the document.",
                    target);
    Made();
    const char ch = C(i);
    ++i;
    if (declaration) {
        // The declaration is treated like an open element, so that Attributes and FinishStartTag
        // can work on it. It counts as checked because it is allowed just at the top.
        open_.push_back({target, true, true});
        hasChild_ = false;
        hasVersion_ = false;
        if (ch == '?') {
            if (C(i) != '>')
                return Fail("A processing instruction is not closed.", i);
            ++i;
            return FinishStartTag(true);
        }
        if (!IsXmlSpace(ch))
            return Fail("A processing instruction is not closed.", i - 1);
        i = SkipSpace(i);
        const size_t value = i;
        // Finds the closing "?>" first, then goes back to value and reads the pseudo-attributes.
        // In <?xml version="1.0"?> the '?' is at offset 19; read as '/', it makes Attributes see
        // "/>" and finish the declaration as self-closing.
        while (C(i) != 0 && !(C(i) == '?' && C(i + 1) == '>'))
            ++i;
        if (C(i) == 0)
            return Fail("A processing instruction is not closed.", i);
        // The parser ends the declaration's pseudo-attributes where "?>" stands.
        patched_ = i;
        i = value;
        attributes_.clear();
        return Attributes(i);
    }
    std::string_view data;
    if (ch == '?') {
        if (C(i) != '>')
            return Fail("A processing instruction is not closed.", i);
        ++i;
    } else if (IsXmlSpace(ch)) {
        i = SkipSpace(i);
        const size_t value = i;
        while (C(i) != 0 && !(C(i) == '?' && C(i + 1) == '>'))
            ++i;
        if (C(i) == 0)
            return Fail("A processing instruction is not closed.", i);
        // The data starts behind the blanks that follow the target and runs up to "?>", trailing
        // blanks included. Line ends are left as they are, unlike those in texts and comments.
        data = Raw(value, i, false, lineBuffer_);
        i += 2;
    } else {
        return Fail("A processing instruction is not closed.", i - 1);
    }
    if (checked)
        handler_.OnProcessingInstruction(Slice(target, targetEnd), data);
    return true;
}

// After "<": a comment, a CDATA section or the document type.
bool StreamReader::Exclamation(size_t& i) {
    // Position of the '<', used for errors about the construct as a whole and as the starting
    // point that Doctype expects.
    const size_t start = i - 1;
    ++i;
    const bool checked = Checked();
    if (C(i) == '-') {
        ++i;
        if (C(i) != '-')
            return Fail("A comment is not opened with '<!--'.", i);
        ++i;
        const size_t value = i;
        // The end is tested before NUL, and a missing end is reported at the start of the comment,
        // since the end of the text would say little about which comment is open.
        while (!(C(i) == '-' && C(i + 1) == '-' && C(i + 2) == '>')) {
            if (C(i) == 0)
                return Fail("A comment is not closed.", value);
            ++i;
        }
        const std::string_view raw = Raw(value, i, true, lineBuffer_);
        i += 3;
        // Counted even where it is not reported, because a comment makes hasChild_ true and so
        // decides whether blanks before the end tag are kept.
        Made();
        if (!checked)
            return true;
        // The same rule as in ConvertLeaf: <!--a---> leaves "a-" here and is refused.
        if (raw.find("--") != std::string_view::npos || (!raw.empty() && raw.back() == '-'))
            return Fail("A comment may not contain '--'.", start);
        handler_.OnComment(raw);
        return true;
    }
    if (C(i) == '[') {
        static constexpr std::string_view kOpen = "CDATA[";
        for (char k : kOpen) {
            ++i;
            if (C(i) != k)
                return Fail("A '<![' that starts no CDATA section.", i);
        }
        ++i;
        const size_t value = i;
        while (!(C(i) == ']' && C(i + 1) == ']' && C(i + 2) == '>')) {
            if (C(i) == 0)
                return Fail("A CDATA section is not closed.", value);
            ++i;
        }
        const std::string_view raw = Raw(value, i, true, lineBuffer_);
        i += 3;
        Made();
        if (!checked)
            return true;
        if (AtTop())
            return Fail("Text is not allowed at the top level of a document.", start);
        // CDATA goes out without decoding references: "&lt;" inside a section means these four
        // characters. The node type lets a handler tell it from ordinary text.
        handler_.OnText(NodeType::CData, raw);
        return true;
    }
    if (C(i) == 'D' && C(i + 1) == 'O' && C(i + 2) == 'C' && C(i + 3) == 'T' && C(i + 4) == 'Y' &&
        C(i + 5) == 'P' && C(i + 6) == 'E') {
        i = start;
        return Doctype(i);
    }
    return Fail("A '<!' that starts no comment, CDATA section or document type.", i);
}

// At "<!DOCTYPE": read to its closing '>' over its internal subset.
bool StreamReader::Doctype(size_t& i) {
    if (!open_.empty())
        return Fail("A document type declaration may only stand before the top-level element.", i);
    // "<!DOCTYPE" has nine characters, so this is where the declaration's own content begins.
    const size_t mark = i + 9;
    // Skips a quoted string, an instruction or a comment in one go, so that a '>' inside it does
    // not count as an end. It returns false if the piece is not closed, or if a '<' starts none of
    // these.
    auto quoted = [&](size_t& g) {
        if (C(g) == '"' || C(g) == '\'') {
            const char q = C(g++);
            while (C(g) != 0 && C(g) != q)
                ++g;
            if (C(g) == 0)
                return false;
            ++g;
        } else if (C(g) == '<' && C(g + 1) == '?') {
            g += 2;
            while (C(g) != 0 && !(C(g) == '?' && C(g + 1) == '>'))
                ++g;
            if (C(g) == 0)
                return false;
            g += 2;
        } else if (C(g) == '<' && C(g + 1) == '!' && C(g + 2) == '-' && C(g + 3) == '-') {
            g += 4;
            while (C(g) != 0 && !(C(g) == '-' && C(g + 1) == '-' && C(g + 2) == '>'))
                ++g;
            if (C(g) == 0)
                return false;
            g += 3;
        } else {
            return false;
        }
        return true;
    };
    // Skips a section "<![ ... ]]>" including sections nested in it. The opening of the outermost
    // is stepped over first, so the depth of 0 belongs to it and its "]]>" ends the search.
    auto ignoreSection = [&](size_t& g) {
        size_t depth = 0;
        g += 3;
        while (C(g) != 0) {
            if (C(g) == '<' && C(g + 1) == '!' && C(g + 2) == '[') {
                g += 3;
                ++depth;
            } else if (C(g) == ']' && C(g + 1) == ']' && C(g + 2) == '>') {
                g += 3;
                if (depth == 0)
                    return true;
                --depth;
            } else {
                ++g;
            }
        }
        return false;
    };
    size_t g = i + 2;
    // Counts declarations open inside the internal subset. In <!DOCTYPE a [<!ELEMENT a ANY>]> the
    // inner "<!" raises it to 1, the first '>' brings it back to 0, and the second '>' closes the
    // whole.
    size_t depth = 0;
    bool closed = false;
    while (C(g) != 0) {
        if (C(g) == '<' && C(g + 1) == '!' && C(g + 2) != '-') {
            if (C(g + 2) == '[') {
                if (!ignoreSection(g))
                    return Fail("A document type declaration is not closed.", g);
            } else {
                g += 2;
                ++depth;
            }
        } else if (C(g) == '<' || C(g) == '"' || C(g) == '\'') {
            if (!quoted(g))
                return Fail("A document type declaration is not closed.", g);
        } else if (C(g) == '>') {
            if (depth == 0) {
                closed = true;
                break;
            }
            --depth;
            ++g;
        } else {
            ++g;
        }
    }
    if (!closed)
        return Fail("A document type declaration is not closed.", g);
    size_t value = mark;
    while (value < g && IsXmlSpace(C(value)))
        ++value;
    // Blanks behind the keyword are dropped, while the rest up to the closing '>' is passed on
    // raw, internal subset included.
    const std::string_view doctype = Raw(std::min(value, g), g, false, lineBuffer_);
    i = g + 1;
    Made();
    if (haveElement_ || haveDoctype_)
        return Fail(
            "A document type declaration may only stand once, before the top-level element.", mark);
    haveDoctype_ = true;
    handler_.OnDocumentType(doctype);
    return true;
}

bool StreamReader::Text(size_t from, size_t to) {
    // Runs before the tests so that hasChild_ is set even for text inside a declaration, which is
    // then skipped without an event.
    Made();
    if (!Checked())
        return true;
    if (AtTop())
        return Fail("Text is not allowed at the top level of a document.", from);
    const std::string_view raw = Raw(from, to, true, lineBuffer_);
    // Tested on the raw text, as in ConvertLeaf, so that "]]&gt;" is accepted.
    if (raw.find("]]>") != std::string_view::npos)
        return Fail("The text ']]>' is not allowed in character data.", from);
    // Without a '&' there is nothing to decode, and the view goes to the handler without another
    // copy.
    if (raw.find('&') == std::string_view::npos) {
        handler_.OnText(NodeType::Text, raw);
        return true;
    }
    if (!DecodeReferences(raw, decodeBuffer_, reason)) {
        offset = from;
        return false;
    }
    handler_.OnText(NodeType::Text, decodeBuffer_);
    return true;
}

} // namespace

// ==================================================================== reading without a tree

void ReadHandler::OnStartElement(std::string_view, const std::vector<ReadAttribute>&) {}
// The default events do nothing, so a handler overrides just those it is interested in.
void ReadHandler::OnEndElement(std::string_view) {}
void ReadHandler::OnText(NodeType, std::string_view) {}
void ReadHandler::OnComment(std::string_view) {}
void ReadHandler::OnProcessingInstruction(std::string_view, std::string_view) {}
void ReadHandler::OnDocumentType(std::string_view) {}

// Returns false on the first error and fills in error if one was given; on success error is reset.
// The byte-order mark is removed before positions are counted, so column 1 is the first character
// behind it.
bool ReadXml(std::string_view text, ReadHandler& handler, ParseError* error) {
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    auto fail = [&](HRESULT code, std::string reason, size_t at) {
        if (error) {
            const Position p = PositionOf(text, at);
            *error = ParseError{code, std::move(reason), p.line, p.column};
        }
        return false;
    };
    // ASCII, eight bytes at a time, needs no closer look.
    size_t ascii = 0;
    // Takes eight bytes at once and stops at the first group in which some byte has its top bit
    // set. memcpy is used because the text need not be aligned for a 64-bit read.
    for (uint64_t word; ascii + 8 <= text.size(); ascii += 8) {
        std::memcpy(&word, text.data() + ascii, 8);
        if (word & 0x8080808080808080u)
            break;
    }
    // The bytes passed over are all ASCII, so the remainder starts at a character boundary and can
    // be checked by itself. The result counts from there, hence the addition. The last bytes,
    // fewer than eight, are covered here too.
    if (const size_t bad = FirstInvalidUtf8(text.substr(ascii)); bad != std::string::npos)
        return fail(kXmlEncodingError, "The text is not valid UTF-8.", ascii + bad);
    StreamReader reader(text, handler);
    if (!reader.Read())
        return fail(kXmlSyntaxError, std::move(reader.reason), reader.offset);
    if (error)
        *error = ParseError{};
    return true;
}

// ==================================================================== conversions

std::string Latin1ToUtf8(std::string_view latin1) {
    // A Latin-1 byte is its own code point, so no table is needed: 0xE9 becomes C3 A9. The cast to
    // unsigned matters, as a negative char would turn into a huge code point.
    std::string out;
    out.reserve(latin1.size());
    for (char c : latin1)
        AppendUtf8(out, static_cast<unsigned char>(c));
    return out;
}

// Loses information: a character above 0xFF, such as U+20AC, becomes a single '?'. The input must
// be valid UTF-8.
std::string Utf8ToLatin1(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        const uint32_t cp = NextCodePoint(utf8, i);
        out += cp <= 0xFF ? static_cast<char>(cp) : '?';
    }
    return out;
}

bool IsValidUtf8(std::string_view text) {
    return platform::crt::IsValidUtf8(text);
}

// ==================================================================== Node

NodeData& Node::Data() const {
    if (!d_)
        IssueError(E_POINTER, "The node is null.", kSource);
    return *d_;
}

NodeType Node::Type() const {
    return Data().type;
}

// Nodes without a name of their own answer with the fixed names of the DOM; elements, attributes,
// instructions and document types give the stored one.
std::string Node::NodeName() const {
    const NodeData& d = Data();
    switch (d.type) {
    case NodeType::Text:
        return "#text";
    case NodeType::CData:
        return "#cdata-section";
    case NodeType::Comment:
        return "#comment";
    case NodeType::Document:
        return "#document";
    default:
        return d.name;
    }
}

std::string Node::NodeValue() const {
    const NodeData& d = Data();
    return d.type == NodeType::Element || d.type == NodeType::Document ||
                   d.type == NodeType::DocumentType
               ? std::string()
               : d.value;
}

// For an element or document this joins the texts and CDATA sections below it in document order:
// <a>x<b>y</b>z</a> gives "xyz". Comments and instructions inside are left out, though asking a
// comment itself returns its content.
std::string Node::Text() const {
    const NodeData& d = Data();
    if (d.type != NodeType::Element && d.type != NodeType::Document)
        return d.type == NodeType::DocumentType ? std::string() : d.value;
    std::string text;
    ForEachDescendant(d, [&](const std::shared_ptr<NodeData>& n) {
        if (n->type == NodeType::Text || n->type == NodeType::CData)
            text += n->value;
    });
    return text;
}

Node Node::ParentNode() const {
    const NodeData& d = Data();
    // An attribute does keep a link to its element, which SetAttributeNode needs, but in the DOM
    // it has no parent node.
    if (d.type == NodeType::Attribute)
        return Node();
    // The link is weak: a Node held on a child does not keep the parent alive. Once the parent is
    // gone this gives a null Node.
    return Node(d.parent.lock());
}

std::vector<Node> Node::ChildNodes() const {
    std::vector<Node> nodes;
    for (const auto& child : Data().children)
        nodes.push_back(Node(child));
    return nodes;
}

// The checks all run before the first change, so a refused call leaves both trees as they were.
// Appending a node that already has a parent moves it.
void Node::AppendChild(const Node& child) {
    NodeData& parent = Data();
    if (!child.d_)
        IssueError(E_INVALIDARG, "The node to append is null.", kSource);
    NodeData& c = *child.d_;
    auto refuse = [](const char* why) { IssueError(E_FAIL, why, kSource); };
    if (parent.type != NodeType::Element && parent.type != NodeType::Document)
        refuse("This node cannot have children.");
    if (c.type == NodeType::Attribute || c.type == NodeType::Document ||
        c.type == NodeType::DocumentType)
        refuse("A node of this type cannot be appended as a child.");
    // Walks up from the new parent. Without this check a node could become its own descendant, and
    // then the ring of shared pointers would not be released and traversal would not end.
    for (const NodeData* up = &parent; up != nullptr;) {
        if (up == &c)
            refuse("The node to append is this node or one of its ancestors.");
        auto next = up->parent.lock();
        up = next.get(); // the ancestors are held by their children's owners
    }
    const bool declaration =
        c.type == NodeType::ProcessingInstruction && IsDeclarationTarget(c.name);
    if (parent.type == NodeType::Document) {
        if (c.type == NodeType::Text || c.type == NodeType::CData)
            refuse("Text is not allowed at the top level of a document.");
        if (c.type == NodeType::Element) {
            for (const auto& existing : parent.children) {
                // The element being appended may already be the top-level one; it is then moved to
                // the end and does not count as a second.
                if (existing->type == NodeType::Element && existing != child.d_)
                    refuse("Only one top level element is allowed in an XML document.");
            }
        }
        if (declaration) {
            const bool alone = parent.children.empty() ||
                               (parent.children.size() == 1 && parent.children.front() == child.d_);
            if (!alone)
                refuse("The XML declaration must be the first node of the document.");
        }
    } else if (declaration) {
        refuse("The XML declaration must be the first node of the document.");
    }
    // Detaches the node from its former parent, which may be this same one; in that case it ends
    // up last instead of standing twice. The caller's handle keeps it alive between the removal
    // and the insertion.
    if (auto old = c.parent.lock()) {
        auto& siblings = old->children;
        std::erase(siblings, child.d_);
    }
    c.parent = d_;
    parent.children.push_back(child.d_);
}

void Node::RemoveChild(const Node& child) {
    NodeData& parent = Data();
    // An attribute is excluded by type because its parent link names this element too, although it
    // is not among the children.
    if (!child.d_ || child.d_->type == NodeType::Attribute || child.d_->parent.lock() != d_)
        IssueError(E_INVALIDARG, "The node to remove is not a child of this node.", kSource);
    std::erase(parent.children, child.d_);
    // The link has to be cleared, as the caller's handle keeps the node alive and it would
    // otherwise still name a parent that no longer lists it.
    child.d_->parent.reset();
}

// Searches the whole subtree in document order, without the node itself. The name "*" matches any
// element, and names compare by exact case. The result is a list made now; later changes to the
// tree do not show in it.
std::vector<Node> Node::GetElementsByTagName(std::string_view name) const {
    const NodeData& d = Data();
    std::vector<Node> found;
    if (d.type != NodeType::Element && d.type != NodeType::Document)
        return found;
    const bool all = name == "*";
    ForEachDescendant(d, [&](const std::shared_ptr<NodeData>& n) {
        if (n->type == NodeType::Element && (all || n->name == name))
            found.push_back(Node(n));
    });
    return found;
}

// The index counts from 0. This stops at the hit, which is cheaper than building the list of
// GetElementsByTagName, but calling it for index after index walks the tree from the start again.
Node Node::GetElementByTagName(std::string_view name, size_t index) const {
    const NodeData& d = Data();
    Node found;
    if (d.type != NodeType::Element && d.type != NodeType::Document)
        return found;
    const bool all = name == "*";
    size_t seen = 0;
    ForEachDescendant(d, [&](const std::shared_ptr<NodeData>& n) {
        // The counter moves only for matching elements because it stands last in the condition.
        // With index 1 in <a><b/><b/></a> the first b compares 0 and raises seen to 1, and the
        // second b matches.
        if (n->type == NodeType::Element && (all || n->name == name) && seen++ == index) {
            found = Node(n);
            return false;
        }
        return true;
    });
    return found;
}

size_t Node::CountElementsByTagName(std::string_view name) const {
    const NodeData& d = Data();
    size_t count = 0;
    if (d.type != NodeType::Element && d.type != NodeType::Document)
        return count;
    const bool all = name == "*";
    ForEachDescendant(d, [&](const std::shared_ptr<NodeData>& n) {
        if (n->type == NodeType::Element && (all || n->name == name))
            ++count;
    });
    return count;
}

namespace {

// Hands the node back so that the attribute functions can check and use it in one expression.
// Calling them on another kind of node is an error, not an empty result.
NodeData& RequireElement(NodeData& d) {
    if (d.type != NodeType::Element)
        IssueError(E_FAIL, "Only elements have attributes.", kSource);
    return d;
}

} // namespace

// An absent attribute gives nullopt, which callers can tell from one that is present with an empty
// value.
std::optional<std::string> Node::GetAttribute(std::string_view name) const {
    for (const auto& attribute : RequireElement(Data()).attributes) {
        if (attribute->name == name)
            return attribute->value;
    }
    return std::nullopt;
}

Node Node::GetAttributeNode(std::string_view name) const {
    for (const auto& attribute : RequireElement(Data()).attributes) {
        if (attribute->name == name)
            return Node(attribute);
    }
    return Node();
}

std::vector<Node> Node::Attributes() const {
    std::vector<Node> nodes;
    for (const auto& attribute : RequireElement(Data()).attributes)
        nodes.push_back(Node(attribute));
    return nodes;
}

// An existing attribute is changed in place, so it keeps its position and Nodes already held on it
// show the new value. The name and the text are checked first, so a refused call changes nothing.
void Node::SetAttribute(std::string_view name, std::string_view value) {
    NodeData& element = RequireElement(Data());
    RequireName(name, "attribute");
    RequireUtf8(value);
    for (const auto& attribute : element.attributes) {
        if (attribute->name == name) {
            attribute->value = std::string(value);
            return;
        }
    }
    auto attribute = NewNode(NodeType::Attribute, std::string(name), std::string(value));
    attribute->parent = d_;
    element.attributes.push_back(std::move(attribute));
}

void Node::SetAttributeNode(const Node& attribute) {
    NodeData& element = RequireElement(Data());
    if (!attribute.d_ || attribute.d_->type != NodeType::Attribute)
        IssueError(E_INVALIDARG, "The node is not an attribute.", kSource);
    auto owner = attribute.d_->parent.lock();
    // Already set on this element, so there is nothing to do. An attribute belongs to one element
    // at a time; to move it, it has to be removed from the other first.
    if (owner == d_)
        return;
    if (owner)
        IssueError(E_FAIL, "The attribute is already set on another element.", kSource);
    attribute.d_->parent = d_;
    for (auto& existing : element.attributes) {
        if (existing->name == attribute.d_->name) {
            // The new attribute takes over the place of the one with the same name. The old one
            // loses its link, so a caller still holding it may set it elsewhere.
            existing->parent.reset();
            existing = attribute.d_;
            return;
        }
    }
    element.attributes.push_back(attribute.d_);
}

// A name that is not set is no error. The link is cleared before the entry is dropped, so an
// attribute still held by a caller can be used with SetAttributeNode again.
void Node::RemoveAttribute(std::string_view name) {
    auto& attributes = RequireElement(Data()).attributes;
    std::erase_if(attributes, [&](const std::shared_ptr<NodeData>& a) {
        if (a->name != name)
            return false;
        a->parent.reset();
        return true;
    });
}

// ==================================================================== Document

Document::Document() : Node(NewNode(NodeType::Document)) {
    // Has to exist from the start, because LastParseError and Fail use it without testing the
    // pointer.
    d_->parseError = std::make_unique<ParseError>();
}

const ParseError& Document::LastParseError() const {
    return *d_->parseError;
}

// The common end of failed loads: records the error and returns false so that callers can return
// its result directly. The old children are unlinked because Nodes held outside would otherwise
// still report this document as their parent.
bool Document::Fail(HRESULT code, std::string reason, int32_t line, int32_t column) {
    // A failed load leaves an empty document, as the original DOM does.
    for (auto& child : d_->children)
        child->parent.reset();
    d_->children.clear();
    *d_->parseError = ParseError{code, std::move(reason), line, column};
    return false;
}

// Finds the encoding in a fixed order: a byte-order mark decides first, then the declaration, and
// UTF-8 is assumed if neither says anything. With a mark present, the encoding named in the
// declaration is not looked at.
bool Document::Load(std::string_view path) {
    std::string bytes;
    if (!platform::fs::ReadFile(path, bytes)) {
        // Fetched before other calls can change it. When no code was set, file not found is
        // reported, so that the failure does not come out as success.
        const int32_t error = platform::fs::LastError();
        return Fail(
            platform::com::HResultFromWin32(error != 0 ? error : platform::fs::kErrorFileNotFound),
            "The file '" + std::string(path) + "' cannot be read.");
    }
    std::string_view view = bytes;
    std::string utf8;
    if (view.starts_with("\xEF\xBB\xBF")) {
        utf8 = std::string(view.substr(3));
    } else if (view.starts_with("\xFF\xFE") || view.starts_with("\xFE\xFF")) {
        if (!Utf16ToUtf8(view.substr(2), view[0] == '\xFE', utf8))
            return Fail(kXmlEncodingError, "The file is not valid UTF-16.");
    } else {
        Encoding encoding = Encoding::Utf8;
        std::string name;
        // The bytes can be searched before they are converted because the encodings still possible
        // here agree on the ASCII characters of a declaration.
        if (const auto data = LeadingDeclaration(view)) {
            if (auto declared = EncodingOfDeclaration(*data)) {
                name = *declared;
                encoding = EncodingByName(name);
            }
        }
        switch (encoding) {
        case Encoding::Utf8:
            utf8 = std::move(bytes);
            break;
        case Encoding::Latin1:
            utf8 = Latin1ToUtf8(bytes);
            break;
        case Encoding::Ascii:
            for (size_t i = 0; i < bytes.size(); ++i) {
                if (static_cast<unsigned char>(bytes[i]) >= 0x80) {
                    const Position p = PositionOf(bytes, i);
                    return Fail(kXmlEncodingError,
                                "A byte outside US-ASCII in a US-ASCII document.", p.line,
                                p.column);
                }
            }
            utf8 = std::move(bytes);
            break;
        case Encoding::Utf16:
            // Reached when the declaration could be read as single bytes, or at least no mark was
            // found, so the text cannot be UTF-16 as it claims.
            return Fail(kXmlEncodingError, "A UTF-16 document must start with a byte-order mark.");
        case Encoding::Unknown:
            return Fail(kXmlEncodingError, "The encoding '" + name + "' is not supported.");
        }
    }
    return Parse(std::move(utf8));
}

// The text is taken as UTF-8 whatever encoding its declaration names, since the caller has already
// decoded it.
bool Document::LoadXml(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    return Parse(std::string(text));
}

// Checks the bytes, parses them with pugixml and converts the result; the new tree replaces the
// old one only when the last step has passed. The UTF-8 check comes first because names and texts
// are copied from here on without another look. The fragment option lets pugixml accept text or a
// missing element at the top, which BuildTree then refuses with its own message.
bool Document::Parse(std::string utf8) {
    if (const size_t bad = FirstInvalidUtf8(utf8); bad != std::string::npos) {
        const Position p = PositionOf(utf8, bad);
        return Fail(kXmlEncodingError, "The text is not valid UTF-8.", p.line, p.column);
    }
    // Entities are decoded by us (pugixml lets undefined ones through), so the parser
    // keeps them raw; white space alone is kept where it is an element's only content.
    constexpr unsigned kFlags = pugi::parse_fragment | pugi::parse_cdata | pugi::parse_eol |
                                pugi::parse_declaration | pugi::parse_pi | pugi::parse_comments |
                                pugi::parse_doctype | pugi::parse_ws_pcdata_single;
    pugi::xml_document parsed;
    const pugi::xml_parse_result result =
        parsed.load_buffer(utf8.data(), utf8.size(), kFlags, pugi::encoding_utf8);
    if (!result) {
        const Position p = PositionOf(utf8, static_cast<size_t>(result.offset));
        return Fail(kXmlSyntaxError, result.description(), p.line, p.column);
    }
    std::vector<std::shared_ptr<NodeData>> topLevel;
    BuildError error;
    if (!BuildTree(parsed, utf8, topLevel, error)) {
        topLevel.clear();
        if (error.offset < 0)
            return Fail(kXmlSyntaxError, error.reason);
        const Position p = PositionOf(utf8, static_cast<size_t>(error.offset));
        return Fail(kXmlSyntaxError, error.reason, p.line, p.column);
    }
    // The former top-level nodes may still be held by callers, so they are unlinked before the
    // list is replaced, as in Fail. The new ones get their parent after the move, and from then on
    // ParentNode reaches the document.
    for (auto& child : d_->children)
        child->parent.reset();
    d_->children = std::move(topLevel);
    for (auto& child : d_->children)
        child->parent = d_;
    *d_->parseError = ParseError{};
    return true;
}

// Returns UTF-8 whatever encoding the declaration names; Save does the conversion. Each top-level
// node is followed by CR LF.
std::string Document::Xml() const {
    std::string out;
    for (const auto& child : Data().children) {
        WriteTree(out, *child);
        out += "\r\n";
    }
    return out;
}

// Writes in the encoding that the document's own declaration names, or in UTF-8 without a
// byte-order mark if there is none. The encoding is settled before the file is touched, so an
// unknown name raises an error and leaves the file alone.
void Document::Save(std::string_view path) const {
    Encoding encoding = Encoding::Utf8;
    std::string name;
    const NodeData& d = Data();
    if (!d.children.empty() && d.children.front()->type == NodeType::ProcessingInstruction &&
        IsDeclarationTarget(d.children.front()->name)) {
        if (auto declared = EncodingOfDeclaration(d.children.front()->value)) {
            name = *declared;
            encoding = EncodingByName(name);
        }
    }
    const std::string text = Xml();
    std::string bytes;
    switch (encoding) {
    case Encoding::Utf8:
        bytes = text;
        break;
    case Encoding::Latin1:
        bytes = Utf8ToLatin1(text);
        break;
    case Encoding::Ascii:
        for (size_t i = 0; i < text.size();) {
            const uint32_t cp = NextCodePoint(text, i);
            // A character outside ASCII becomes one '?', however many bytes it had, because the
            // loop advances by code points and not by bytes.
            bytes += cp < 0x80 ? static_cast<char>(cp) : '?';
        }
        break;
    case Encoding::Utf16:
        bytes = Utf8ToUtf16Le(text);
        break;
    case Encoding::Unknown:
        IssueError(E_FAIL, "The encoding '" + name + "' of the document cannot be written.",
                   kSource);
    }
    // Replaced whole: a save that fails or is cut off leaves the file as it was.
    if (!platform::fs::ReplaceFile(path, bytes)) {
        const int32_t error = platform::fs::LastError();
        IssueError(
            platform::com::HResultFromWin32(error != 0 ? error : platform::fs::kErrorGenFailure),
            "The file '" + std::string(path) + "' cannot be written.", kSource);
    }
}

// Returns a null Node for a document without an element, such as a new one or one whose load
// failed. Comments, instructions and the document type in front are passed over.
Node Document::DocumentElement() const {
    for (const auto& child : Data().children) {
        if (child->type == NodeType::Element)
            return Node(child);
    }
    return Node();
}

// The new element belongs to no tree yet: it has no parent, and it disappears with its last handle
// unless it is appended. The same holds for the other Create functions.
Node Document::CreateElement(std::string_view name) {
    RequireName(name, "element");
    return Node(NewNode(NodeType::Element, std::string(name)));
}

// Takes the plain text, not markup: "a<b" is stored as it is and escaped on writing, so callers
// must not escape it themselves.
Node Document::CreateTextNode(std::string_view text) {
    RequireUtf8(text);
    return Node(NewNode(NodeType::Text, {}, std::string(text)));
}

// The text may contain "]]>"; WriteLeaf splits it over two sections when writing.
Node Document::CreateCDATASection(std::string_view text) {
    RequireUtf8(text);
    return Node(NewNode(NodeType::CData, {}, std::string(text)));
}

Node Document::CreateComment(std::string_view text) {
    RequireUtf8(text);
    // Comments are written without escaping, so what the reader would refuse is refused here. A
    // last '-' would run together with the closing mark into "--->".
    if (text.find("--") != std::string_view::npos || (!text.empty() && text.back() == '-'))
        IssueError(E_INVALIDARG, "A comment may not contain '--' nor end with '-'.", kSource);
    return Node(NewNode(NodeType::Comment, {}, std::string(text)));
}

// The target "xml" is allowed, as this is how a declaration is made; AppendChild then sees to it
// that it is the first node of a document. Its data is not checked for a version here.
Node Document::CreateProcessingInstruction(std::string_view target, std::string_view data) {
    RequireName(target, "processing instruction");
    RequireUtf8(data);
    if (data.find("?>") != std::string_view::npos)
        IssueError(E_INVALIDARG, "The data of a processing instruction may not contain '?>'.",
                   kSource);
    return Node(NewNode(NodeType::ProcessingInstruction, std::string(target), std::string(data)));
}

// Set the result with SetAttributeNode; AppendChild refuses attributes. The value is given
// unescaped, as for a text node.
Node Document::CreateAttribute(std::string_view name, std::string_view value) {
    RequireName(name, "attribute");
    RequireUtf8(value);
    return Node(NewNode(NodeType::Attribute, std::string(name), std::string(value)));
}

} // namespace platform::xml
