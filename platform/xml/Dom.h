#pragma once
// The XML DOM the suite's XML wrapper is written against: documents of reference-
// counted nodes, parsed with pugixml and written by our own serialiser.
//
// Texts cross this layer in UTF-8 (the suite's ANSI code page). A file is read in the
// encoding its declaration names (ISO-8859-1 and its aliases, UTF-8, US-ASCII, UTF-16
// with a byte-order mark) and written in it again, so an "ISO8859-1" document is
// stored as Latin-1 bytes, a character outside Latin-1 becoming "?".
//
// Loading answers false for a missing, unreadable or malformed file (the document is
// then empty and LastParseError() says why). Every other failed call raises a
// platform::com::_com_error carrying a description, as the original DOM's wrappers do.
//
// Nodes are shared handles: copying a Node shares the node, and a node stays alive as
// long as a handle or its parent holds it. Nodes created by the Create functions are
// not attached to anything until appended.

#include "platform/com/ComError.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::xml {

enum class NodeType : int32_t {
    Element = 1,
    Attribute = 2,
    Text = 3,
    CData = 4,
    ProcessingInstruction = 7,
    Comment = 8,
    Document = 9,
    DocumentType = 10,
};

namespace detail {
struct NodeData;
}

class Node {
public:
    Node() = default;

    bool IsNull() const { return !d_; }
    explicit operator bool() const { return d_ != nullptr; }
    // Same node, not equal content.
    friend bool operator==(const Node& a, const Node& b) { return a.d_ == b.d_; }

    NodeType Type() const;
    // Tag name, attribute name or target; "#text", "#cdata-section", "#comment",
    // "#document" for the others.
    std::string NodeName() const;
    // Text of a text, CDATA or comment node, an attribute's value, a processing
    // instruction's data; empty for elements and documents.
    std::string NodeValue() const;
    // The concatenated text and CDATA contents of the node and its descendants, in
    // document order, as they stand (no white space is trimmed).
    std::string Text() const;

    Node ParentNode() const;
    std::vector<Node> ChildNodes() const;
    // Appends the child as the last child, first taking it from its old parent.
    // Raises E_INVALIDARG for a null child and E_FAIL for a child that may not go
    // there (an attribute or a document, an ancestor of this node, text at the top of
    // a document, a second top-level element, a declaration that is not first).
    void AppendChild(const Node& child);
    void RemoveChild(const Node& child);

    // Elements and documents: the descendant elements of that tag name ("*": all),
    // in document order; the node itself is not among them.
    std::vector<Node> GetElementsByTagName(std::string_view name) const;
    // The same list's entry at the index (null past its end) and its length, without
    // building the list.
    Node GetElementByTagName(std::string_view name, size_t index) const;
    size_t CountElementsByTagName(std::string_view name) const;

    // Elements only (other nodes raise E_FAIL).
    std::optional<std::string> GetAttribute(std::string_view name) const;
    Node GetAttributeNode(std::string_view name) const;
    std::vector<Node> Attributes() const;
    // Replaces the value of an attribute of that name, or adds one behind the others.
    void SetAttribute(std::string_view name, std::string_view value);
    // Sets an attribute node made by CreateAttribute; E_FAIL when it is already set on
    // an element.
    void SetAttributeNode(const Node& attribute);
    void RemoveAttribute(std::string_view name);

protected:
    explicit Node(std::shared_ptr<detail::NodeData> d) : d_(std::move(d)) {}
    detail::NodeData& Data() const; // raises E_POINTER on a null handle

    std::shared_ptr<detail::NodeData> d_;

    friend class Document;
};

struct ParseError {
    platform::com::HRESULT code = platform::com::S_OK;
    std::string reason; // empty after a successful load
    int32_t line = 0;   // from 1; 0 when the error has no position
    int32_t column = 0; // from 1, in bytes of the UTF-8 text
};

class Document : public Node {
public:
    // A new document without any child.
    Document();

    // Replaces the content by the parse of the file (false, and an empty document,
    // when the file is missing, cannot be read, is in an encoding not supported or is
    // not well-formed).
    bool Load(std::string_view path);
    // The same for a text in UTF-8; a declared encoding is not applied, since the
    // text is already decoded.
    bool LoadXml(std::string_view text);
    const ParseError& LastParseError() const;

    // The document as XML text in UTF-8, the declaration as it stands. Elements holding
    // only elements, comments and processing instructions get their children on lines
    // of their own (CR LF, tab indentation); everything with text is written as it is.
    std::string Xml() const;
    // Writes Xml() in the encoding the declaration names (UTF-8 without one),
    // replacing the file. Raises the Win32 error of the write, or E_FAIL for an
    // encoding that cannot be written.
    void Save(std::string_view path) const;

    Node DocumentElement() const;

    // New nodes, not attached. Names must be XML names, texts valid UTF-8; otherwise
    // E_INVALIDARG. A comment may not hold "--", a processing instruction's data not
    // "?>".
    static Node CreateElement(std::string_view name);
    static Node CreateTextNode(std::string_view text);
    static Node CreateCDATASection(std::string_view text);
    static Node CreateComment(std::string_view text);
    static Node CreateProcessingInstruction(std::string_view target, std::string_view data);
    static Node CreateAttribute(std::string_view name, std::string_view value = {});

private:
    bool Parse(std::string utf8);
    bool Fail(platform::com::HRESULT code, std::string reason, int32_t line = 0,
              int32_t column = 0);
};

// A reading pass over a text that builds no tree: the handler is told of every node in
// document order, as the document's tree would hold it after Document::LoadXml. It
// accepts and refuses the same texts as LoadXml (a leading byte-order mark is passed
// over likewise); since it reads as it goes, the handler may have been told of part of
// a text that then turns out malformed, so it keeps nothing until ReadXml answers true.
// Beyond the text itself it holds only the names of the open elements and the node
// being read, so a large text costs little more than its own size.
struct ReadAttribute {
    std::string_view name;
    std::string_view value; // normalised and decoded as GetAttribute gives it
};

class ReadHandler {
public:
    virtual ~ReadHandler() = default;
    // The views are valid during the call only.
    virtual void OnStartElement(std::string_view name,
                                const std::vector<ReadAttribute>& attributes);
    virtual void OnEndElement(std::string_view name);
    // A text (NodeType::Text, references decoded) or a CDATA section's content.
    virtual void OnText(NodeType type, std::string_view text);
    virtual void OnComment(std::string_view text);
    // The declaration too, as target "xml" with its data as it stands.
    virtual void OnProcessingInstruction(std::string_view target, std::string_view data);
    // The document type declaration after "<!DOCTYPE", as NodeValue gives it.
    virtual void OnDocumentType(std::string_view value);
};

bool ReadXml(std::string_view text, ReadHandler& handler, ParseError* error = nullptr);

// Byte conversions used for the stored forms. Latin-1 to UTF-8 cannot fail; UTF-8 to
// Latin-1 writes "?" for a character outside Latin-1. IsValidUtf8 rejects overlong
// forms, surrogates and code points above U+10FFFF.
std::string Latin1ToUtf8(std::string_view latin1);
std::string Utf8ToLatin1(std::string_view utf8);
bool IsValidUtf8(std::string_view text);

} // namespace platform::xml
