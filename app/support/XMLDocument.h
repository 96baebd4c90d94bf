#pragma once
// The program's XML wrapper: every XML document of the main program (methods, mass
// control lists, database queries and answers, interpretation hand-overs) is built and
// read through these classes. They fix the declaration of new documents
// ("version='1.0' encoding='ISO8859-1'") and the text forms of numbers ("%#.16g") and
// flags ("true"/"false") in all of the program's XML files.
//
// Failed DOM calls raise platform::com::_com_error (E_POINTER for a call on an element
// wrapper that holds no element); nothing is caught here. Only loading reports a
// missing or malformed input by its answer.
//
// Reading numbers and flags works like stream extraction: leading white space is
// skipped and the longest prefix that forms a number is taken ("12abc" reads 12, "1.5"
// read as an integer reads 1); a flag is the word "true" or "false". When nothing can be
// read the variable keeps its value and the answer is false, so that a caller never
// takes a value it did not get for one it read.

#include "platform/xml/Dom.h"

#include <cstdint>
#include <string>
#include <vector>

class CXMLAttribute {
public:
    // Holds no attribute.
    CXMLAttribute();
    explicit CXMLAttribute(const platform::xml::Node& attribute);
    CXMLAttribute(const CXMLAttribute&) = default;
    CXMLAttribute& operator=(const CXMLAttribute&) = default;
    CXMLAttribute& operator=(const platform::xml::Node& attribute);
    virtual ~CXMLAttribute();

    bool HoldsAttribute() const { return !m_Attribute.IsNull(); }

    std::string GetName() const;
    std::string GetText() const;
    const platform::xml::Node& GetNode() const { return m_Attribute; }

private:
    platform::xml::Node m_Attribute;
};

class CXMLElement {
public:
    // Holds no element.
    CXMLElement();
    // Holds the node when it is an element, no element otherwise.
    CXMLElement(const platform::xml::Node& element);
    CXMLElement& operator=(const platform::xml::Node& element);
    // Copies share the element.
    CXMLElement(const CXMLElement&) = default;
    CXMLElement& operator=(const CXMLElement&) = default;
    virtual ~CXMLElement();

    bool HoldsElement() const { return !m_Element.IsNull(); }
    const platform::xml::Node& GetNode() const { return m_Element; }

    std::string GetName() const;
    // The concatenated text of all descendants.
    std::string GetText() const;

    // Descendant elements of the tag name at any depth, this element excluded.
    int32_t GetCountOfElements(const std::string& tagName) const;
    // The element at the index (from 0) among the descendants of the tag name, in
    // document order; false and the out element unchanged when there is none.
    bool GetElement(const std::string& tagName, CXMLElement& element, int32_t index) const;

    // The text of the first descendant of the tag name; false when there is none.
    bool GetElementValue(const std::string& tagName, std::string& value) const;
    // That text read as a number or flag; false when there is no such element or its
    // text does not read (the value is then unchanged).
    bool GetElementValue(const std::string& tagName, int32_t& value) const;
    bool GetElementValue(const std::string& tagName, double& value) const;
    bool GetElementValue(const std::string& tagName, bool& value) const;
    // Appends the texts of all descendants of the tag name, in document order (the list
    // is not emptied first); false when there is none.
    bool GetElementValue(const std::string& tagName, std::vector<std::string>& values) const;

    // The first descendant of the tag name whose attribute equals the value, ASCII case
    // ignored; elements without the attribute are passed over.
    bool GetElementWithAttribute(const std::string& tagName, const std::string& attributeName,
                                 const std::string& attributeValue, CXMLElement& element) const;

    // False when the element has no such attribute; the integer form also when the text
    // does not read (the value is then unchanged).
    bool GetAttributeValue(const std::string& name, std::string& value) const;
    bool GetAttributeValue(const std::string& name, int32_t& value) const;
    bool GetAttributeValue(const std::string& name, uint32_t& value) const;
    bool GetAttributeValue(const std::string& name, double& value) const;
    bool GetAttributeValue(const std::string& name, bool& value) const;
    bool GetElementValue(const std::string& tagName, uint32_t& value) const;
    // The attribute node; false and the out wrapper unchanged when there is none.
    bool GetAttribute(const std::string& name, CXMLAttribute& attribute) const;

    // Appends a wrapper of every direct child element, in document order (text,
    // comments and processing instructions are passed over; the list is not emptied).
    void GetElements(std::vector<CXMLElement>& elements) const;
    // Appends each element as the last child, in list order.
    void AddElements(const std::vector<CXMLElement>& elements);
    // Replaces all content by one text node.
    void SetText(const std::string& text);

    // Appends the element as the last child.
    void AddElement(CXMLElement element);
    // Appends a child element of the tag name holding one text node.
    void AddElement(const std::string& tagName, const std::string& text);
    void AddElement(const std::string& tagName, const char* text);
    void AddElement(const std::string& tagName, double value);
    void AddElement(const std::string& tagName, int32_t value);
    void AddElement(const std::string& tagName, uint32_t value);
    void AddElement(const std::string& tagName, bool value);
    // One child element of the tag name per text, in list order.
    void AddElement(const std::string& tagName, const std::vector<std::string>& texts);

    // Sets the attribute, replacing an earlier value.
    void AddAttribute(const std::string& name, const std::string& text);
    void AddAttribute(const std::string& name, const char* text);
    void AddAttribute(const std::string& name, int32_t value);
    void AddAttribute(const std::string& name, uint32_t value);
    void AddAttribute(const std::string& name, double value);
    void AddAttribute(const std::string& name, bool value);
    // Sets the attribute node, replacing one of the same name.
    void AddAttribute(CXMLAttribute attribute);

private:
    const platform::xml::Node& Element() const; // raises E_POINTER when none is held
    bool FirstText(const std::string& tagName, std::string& text) const;

    platform::xml::Node m_Element;
};

class CXMLDocument {
public:
    // A new document holding only the declaration.
    CXMLDocument();
    // Copies share the document.
    CXMLDocument(const CXMLDocument&) = default;
    CXMLDocument& operator=(const CXMLDocument&) = default;
    virtual ~CXMLDocument();

    // Replaces the document by the parse of the file; false (and an empty document)
    // when the file is missing or does not parse.
    bool Load(const std::string& path);
    // Writes the document in its declared encoding, replacing the file.
    void Save(const std::string& path) const;

    std::string GetXMLString() const;
    // Replaces the document by the parse of the text; false (and an empty document)
    // when the text does not parse.
    [[nodiscard]] bool SetXMLString(const std::string& text);

    // The element at the index among all elements of the tag name, in document order.
    bool GetElement(const std::string& tagName, CXMLElement& element, int32_t index) const;

    // New nodes, not yet attached.
    CXMLElement CreateElement(const std::string& tagName) const;
    CXMLElement CreateTextElement(const std::string& tagName, const std::string& text) const;
    CXMLElement CreateTextElement(const std::string& tagName, const char* text) const;
    CXMLElement CreateTextElement(const std::string& tagName, double value) const;
    CXMLElement CreateTextElement(const std::string& tagName, int32_t value) const;
    CXMLElement CreateTextElement(const std::string& tagName, uint32_t value) const;
    CXMLElement CreateTextElement(const std::string& tagName, bool value) const;
    CXMLAttribute CreateAttribute(const std::string& name, const std::string& text) const;
    CXMLAttribute CreateAttribute(const std::string& name, const char* text) const;
    CXMLAttribute CreateAttribute(const std::string& name, double value) const;
    CXMLAttribute CreateAttribute(const std::string& name, int32_t value) const;
    CXMLAttribute CreateAttribute(const std::string& name, uint32_t value) const;
    CXMLAttribute CreateAttribute(const std::string& name, bool value) const;

    // Appends the element as the last child of the document: the first becomes the root.
    void AddElement(CXMLElement element);

    // Why the last load failed.
    const platform::xml::ParseError& GetParseError() const { return m_Document.LastParseError(); }
    const platform::xml::Document& GetDocument() const { return m_Document; }

private:
    platform::xml::Document m_Document;
};

// The fixed text forms, also for callers that write such values elsewhere.
namespace XMLText {
std::string FromDouble(double value); // "%#.16g", three-digit exponents
std::string FromInt(int32_t value);
std::string FromUInt(uint32_t value);
std::string FromBool(bool value); // "true" / "false"
// Stream-extraction reading; false (value unchanged) when nothing reads.
bool ToInt(const std::string& text, int32_t& value);
bool ToUInt(const std::string& text, uint32_t& value); // no sign but "+"
bool ToDouble(const std::string& text, double& value);
bool ToBool(const std::string& text, bool& value);
} // namespace XMLText
