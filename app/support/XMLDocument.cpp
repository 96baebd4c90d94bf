/*
 * Builds and reads XML trees through thin wrappers over DOM nodes, and turns numbers and flags
 * into text and back. Writing runs from the typed overloads through the XMLText formatters to a
 * std::string overload, which touches the nodes. Reading runs the other way: a node's text is
 * fetched first, then handed to an XMLText reader, and both steps must succeed. CXMLElement's
 * methods here reach their node through Element(), which raises when none is held. New elements
 * and attributes are created detached and enter a tree only when added.
 */
#include "app/support/XMLDocument.h"

#include "platform/crt/Format.h"

#include <cmath>
#include <limits>

using platform::com::E_POINTER;
using platform::com::IssueError;
using platform::xml::Document;
using platform::xml::Node;
using platform::xml::NodeType;

namespace {

constexpr const char* kSource = "CXMLElement";
constexpr const char* kDeclarationData = "version='1.0' encoding='ISO8859-1'";

// White space as the classic locale's isspace sees it.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
// Compares the character directly, so a byte that is negative in a signed char is simply no digit;
// std::isdigit would need a cast to unsigned char first.
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Gives text.size() for an empty or all-blank text, so the readers below test the index before
// they use it.
size_t SkipBlanks(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    return i;
}

} // namespace

// ======================================================================= text forms

namespace XMLText {

// The # flag keeps the decimal point and trailing zeros: 1 is written as 1.000000000000000,
// sixteen significant digits.
std::string FromDouble(double value) {
    return platform::crt::Format("%#.16g", value);
}
std::string FromInt(int32_t value) {
    return platform::crt::Format("%d", value);
}
std::string FromUInt(uint32_t value) {
    return platform::crt::Format("%u", value);
}
std::string FromBool(bool value) {
    return value ? "true" : "false";
}

bool ToInt(const std::string& text, int32_t& value) {
    size_t i = SkipBlanks(text);
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // At least one digit must follow the sign directly: an empty text, "-" and "- 5" do not read.
    if (i >= text.size() || !IsDigit(text[i]))
        return false;
    int64_t magnitude = 0;
    // This is 2147483648, one above the largest int32_t, because the digits are gathered without
    // their sign and -2147483648 has to pass.
    constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        // Cannot overflow 64 bits: the loop ends as soon as the limit is passed, so the value
        // multiplied here is at most 2147483648.
        magnitude = magnitude * 10 + (text[i] - '0');
        // A number that does not fit in 32 bits does not read.
        if (magnitude > kLimit)
            return false;
    }
    const int64_t result = negative ? -magnitude : magnitude;
    // Catches the one magnitude the loop lets through for the negative side only: "2147483648"
    // fails here, while "-2147483648" reads.
    if (result > std::numeric_limits<int32_t>::max())
        return false;
    value = static_cast<int32_t>(result);
    return true;
}

bool ToUInt(const std::string& text, uint32_t& value) {
    size_t i = SkipBlanks(text);
    // A stream would wrap "-1" round to the largest number; a negative text does not read.
    if (i < text.size() && text[i] == '+')
        ++i;
    if (i >= text.size() || !IsDigit(text[i]))
        return false;
    uint64_t magnitude = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        magnitude = magnitude * 10 + static_cast<uint64_t>(text[i] - '0');
        // Tested after each digit, so the 64-bit sum stays small however long the text is:
        // "4294967295" reads, "4294967296" does not.
        if (magnitude > std::numeric_limits<uint32_t>::max())
            return false;
    }
    value = static_cast<uint32_t>(magnitude);
    return true;
}

// Finds the extent of the number by hand and converts only that part. Words such as "inf" and
// "nan" have no leading digits and fail, and "0x10" reads as 0 because the scan stops at the x.
bool ToDouble(const std::string& text, double& value) {
    const size_t start = SkipBlanks(text);
    size_t i = start;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    // Counts digits on both sides of the point together, so ".5" and "5." read but "." alone does
    // not.
    size_t digits = 0;
    while (i < text.size() && IsDigit(text[i]))
        ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && IsDigit(text[i]))
            ++i, ++digits;
    }
    if (digits == 0)
        return false;
    // An exponent is only part of the number when it has digits.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        // Looks ahead with j and moves i only once an exponent digit is found: "2e3" is taken
        // whole, while "2em" leaves i at the e and reads 2.
        size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            ++j;
        if (j < text.size() && IsDigit(text[j])) {
            while (j < text.size() && IsDigit(text[j]))
                ++j;
            i = j;
        }
    }
    const std::string number = text.substr(start, i - start);
    const double result = platform::crt::StrToD(number.c_str());
    // A number beyond the range of a double does not read.
    if (!std::isfinite(result))
        return false;
    value = result;
    return true;
}

// Tests a prefix and respects case: "true1" reads as true, but "True" and "1" do not read.
bool ToBool(const std::string& text, bool& value) {
    const std::string_view rest = std::string_view(text).substr(SkipBlanks(text));
    if (rest.starts_with("true")) {
        value = true;
        return true;
    }
    if (rest.starts_with("false")) {
        value = false;
        return true;
    }
    return false;
}

} // namespace XMLText

// ======================================================================= CXMLAttribute

CXMLAttribute::CXMLAttribute() = default;

// Takes the node as it is, without the type test that CXMLElement makes.
CXMLAttribute::CXMLAttribute(const Node& attribute) : m_Attribute(attribute) {}

CXMLAttribute& CXMLAttribute::operator=(const Node& attribute) {
    m_Attribute = attribute;
    return *this;
}

CXMLAttribute::~CXMLAttribute() = default;

std::string CXMLAttribute::GetName() const {
    return m_Attribute.NodeName();
}

std::string CXMLAttribute::GetText() const {
    return m_Attribute.Text();
}

// ======================================================================= CXMLElement

CXMLElement::CXMLElement() = default;

// Goes through the assignment below so that the type test stands in one place.
CXMLElement::CXMLElement(const Node& element) {
    *this = element;
}

CXMLElement& CXMLElement::operator=(const Node& element) {
    // The null test comes first, so Type() is asked only of a real node. A text or comment node
    // leaves the wrapper empty, and an element held before is dropped.
    m_Element = !element.IsNull() && element.Type() == NodeType::Element ? element : Node();
    return *this;
}

CXMLElement::~CXMLElement() = default;

// The common gate to the held node: callers can use the result without a null test of their own,
// because an empty wrapper raises here.
const Node& CXMLElement::Element() const {
    if (m_Element.IsNull())
        IssueError(E_POINTER, "The element wrapper holds no element.", kSource);
    return m_Element;
}

std::string CXMLElement::GetName() const {
    return Element().NodeName();
}

std::string CXMLElement::GetText() const {
    return Element().Text();
}

int32_t CXMLElement::GetCountOfElements(const std::string& tagName) const {
    return static_cast<int32_t>(Element().CountElementsByTagName(tagName));
}

namespace {

// Shared by the element and document lookups, which differ only in the scope they pass.
bool ElementAt(const Node& scope, const std::string& tagName, CXMLElement& element, int32_t index) {
    // Must come before the cast to size_t, which would turn -1 into a huge index.
    if (index < 0)
        return false;
    const Node found = scope.GetElementByTagName(tagName, static_cast<size_t>(index));
    if (found.IsNull())
        return false;
    element = found;
    return true;
}

} // namespace

bool CXMLElement::GetElement(const std::string& tagName, CXMLElement& element,
                             int32_t index) const {
    return ElementAt(Element(), tagName, element, index);
}

// Base of the single-value GetElementValue overloads. Only the first match counts: if its text
// does not read as a number, later elements of the same name are not tried.
bool CXMLElement::FirstText(const std::string& tagName, std::string& text) const {
    const Node found = Element().GetElementByTagName(tagName, 0);
    if (found.IsNull())
        return false;
    text = found.Text();
    return true;
}

bool CXMLElement::GetElementValue(const std::string& tagName, std::string& value) const {
    return FirstText(tagName, value);
}

bool CXMLElement::GetElementValue(const std::string& tagName, int32_t& value) const {
    std::string text;
    // The text goes to a local first, so value is written only when the element exists and its
    // text reads; the false answer does not tell which of the two failed.
    return FirstText(tagName, text) && XMLText::ToInt(text, value);
}

bool CXMLElement::GetElementValue(const std::string& tagName, double& value) const {
    std::string text;
    return FirstText(tagName, text) && XMLText::ToDouble(text, value);
}

bool CXMLElement::GetElementValue(const std::string& tagName, bool& value) const {
    std::string text;
    return FirstText(tagName, text) && XMLText::ToBool(text, value);
}

bool CXMLElement::GetElementValue(const std::string& tagName,
                                  std::vector<std::string>& values) const {
    const std::vector<Node> found = Element().GetElementsByTagName(tagName);
    for (const Node& node : found)
        values.push_back(node.Text());
    // Judged by found and not by values, which may already hold entries from the caller.
    return !found.empty();
}

bool CXMLElement::GetElementWithAttribute(const std::string& tagName,
                                          const std::string& attributeName,
                                          const std::string& attributeValue,
                                          CXMLElement& element) const {
    // Lowered once before the loop, since it is the same for each node compared.
    const std::string wanted = platform::crt::ToLower(attributeValue);
    for (const Node& node : Element().GetElementsByTagName(tagName)) {
        const auto text = node.GetAttribute(attributeName);
        if (text && platform::crt::ToLower(*text) == wanted) {
            element = node;
            return true;
        }
    }
    return false;
}

bool CXMLElement::GetAttributeValue(const std::string& name, std::string& value) const {
    const auto text = Element().GetAttribute(name);
    if (!text)
        return false;
    value = *text;
    return true;
}

bool CXMLElement::GetAttributeValue(const std::string& name, int32_t& value) const {
    const auto text = Element().GetAttribute(name);
    // The left side guards the dereference: a missing attribute ends the test before *text is
    // evaluated.
    return text && XMLText::ToInt(*text, value);
}

bool CXMLElement::GetAttributeValue(const std::string& name, uint32_t& value) const {
    const auto text = Element().GetAttribute(name);
    return text && XMLText::ToUInt(*text, value);
}

bool CXMLElement::GetAttributeValue(const std::string& name, double& value) const {
    const auto text = Element().GetAttribute(name);
    return text && XMLText::ToDouble(*text, value);
}

bool CXMLElement::GetAttributeValue(const std::string& name, bool& value) const {
    const auto text = Element().GetAttribute(name);
    return text && XMLText::ToBool(*text, value);
}

bool CXMLElement::GetElementValue(const std::string& tagName, uint32_t& value) const {
    std::string text;
    return FirstText(tagName, text) && XMLText::ToUInt(text, value);
}

bool CXMLElement::GetAttribute(const std::string& name, CXMLAttribute& attribute) const {
    const Node found = Element().GetAttributeNode(name);
    if (found.IsNull())
        return false;
    attribute = found;
    return true;
}

void CXMLElement::GetElements(std::vector<CXMLElement>& elements) const {
    // The type test here keeps empty wrappers out of the list, as CXMLElement would hold nothing
    // for a text or comment node.
    for (const Node& child : Element().ChildNodes())
        if (child.Type() == NodeType::Element)
            elements.emplace_back(child);
}

// Not all or nothing: an empty wrapper in the list raises when its turn comes, and the elements
// before it stay attached.
void CXMLElement::AddElements(const std::vector<CXMLElement>& elements) {
    for (const CXMLElement& element : elements)
        AddElement(element);
}

void CXMLElement::SetText(const std::string& text) {
    // Element() gives a const reference, so the changes are made through a copy of the node
    // handle, which refers to the same element. The other writing methods do likewise.
    Node self = Element();
    // Children are removed while the list is walked, so ChildNodes() has to give a list that
    // removal does not alter. Child elements go as well as text.
    for (const Node& child : self.ChildNodes())
        self.RemoveChild(child);
    self.AppendChild(Document::CreateTextNode(text));
}

void CXMLElement::AddElement(CXMLElement element) {
    Node self = Element();
    // element.Element() rather than GetNode(), so that an empty argument raises instead of passing
    // a null node on.
    self.AppendChild(element.Element());
}

void CXMLElement::AddElement(const std::string& tagName, const std::string& text) {
    Node self = Element();
    Node child = Document::CreateElement(tagName);
    // The child gets its text before it is attached, so a failure here leaves no half-built
    // element in the tree.
    child.AppendChild(Document::CreateTextNode(text));
    self.AppendChild(child);
}

// Needed for string literals: without this overload a const char* would convert to bool in
// preference to std::string, and "abc" would be written as "true". A null pointer gives empty
// text.
void CXMLElement::AddElement(const std::string& tagName, const char* text) {
    AddElement(tagName, std::string(text ? text : ""));
}

void CXMLElement::AddElement(const std::string& tagName, double value) {
    AddElement(tagName, XMLText::FromDouble(value));
}

void CXMLElement::AddElement(const std::string& tagName, int32_t value) {
    AddElement(tagName, XMLText::FromInt(value));
}

// Without this overload an unsigned argument would be ambiguous between double, int32_t and bool.
void CXMLElement::AddElement(const std::string& tagName, uint32_t value) {
    AddElement(tagName, XMLText::FromUInt(value));
}

void CXMLElement::AddElement(const std::string& tagName, bool value) {
    AddElement(tagName, XMLText::FromBool(value));
}

// An empty list adds nothing, not even an empty element.
void CXMLElement::AddElement(const std::string& tagName, const std::vector<std::string>& texts) {
    for (const std::string& text : texts)
        AddElement(tagName, text);
}

// The other value overloads end here once their value is text.
void CXMLElement::AddAttribute(const std::string& name, const std::string& text) {
    Node self = Element();
    self.SetAttribute(name, text);
}

// Keeps literals away from the bool overload, as in AddElement; null gives empty text.
void CXMLElement::AddAttribute(const std::string& name, const char* text) {
    AddAttribute(name, std::string(text ? text : ""));
}

void CXMLElement::AddAttribute(const std::string& name, int32_t value) {
    AddAttribute(name, XMLText::FromInt(value));
}

void CXMLElement::AddAttribute(const std::string& name, uint32_t value) {
    AddAttribute(name, XMLText::FromUInt(value));
}

void CXMLElement::AddAttribute(const std::string& name, double value) {
    AddAttribute(name, XMLText::FromDouble(value));
}

void CXMLElement::AddAttribute(const std::string& name, bool value) {
    AddAttribute(name, XMLText::FromBool(value));
}

void CXMLElement::AddAttribute(CXMLAttribute attribute) {
    // Tested here because GetNode() hands out the node unchecked, unlike Element().
    if (!attribute.HoldsAttribute())
        IssueError(E_POINTER, "The attribute wrapper holds no attribute.", kSource);
    Node self = Element();
    self.SetAttributeNode(attribute.GetNode());
}

// ======================================================================= CXMLDocument

CXMLDocument::CXMLDocument() {
    // The declaration has to go in before any element, since XML allows it only at the very start
    // of a document.
    m_Document.AppendChild(Document::CreateProcessingInstruction("xml", kDeclarationData));
}

CXMLDocument::~CXMLDocument() = default;

bool CXMLDocument::Load(const std::string& path) {
    return m_Document.Load(path);
}

void CXMLDocument::Save(const std::string& path) const {
    m_Document.Save(path);
}

std::string CXMLDocument::GetXMLString() const {
    return m_Document.Xml();
}

bool CXMLDocument::SetXMLString(const std::string& text) {
    return m_Document.LoadXml(text);
}

bool CXMLDocument::GetElement(const std::string& tagName, CXMLElement& element,
                              int32_t index) const {
    // The scope is the document itself, so the root element can be found too, whereas a search
    // from an element leaves that element out.
    return ElementAt(m_Document, tagName, element, index);
}

// The Document::Create calls are static and do not involve m_Document, which is why the creating
// methods can be const. The result is in no document until an AddElement call takes it.
CXMLElement CXMLDocument::CreateElement(const std::string& tagName) const {
    return CXMLElement(Document::CreateElement(tagName));
}

CXMLElement CXMLDocument::CreateTextElement(const std::string& tagName,
                                            const std::string& text) const {
    Node element = Document::CreateElement(tagName);
    element.AppendChild(Document::CreateTextNode(text));
    return CXMLElement(element);
}

CXMLAttribute CXMLDocument::CreateAttribute(const std::string& name,
                                            const std::string& text) const {
    return CXMLAttribute(Document::CreateAttribute(name, text));
}

void CXMLDocument::AddElement(CXMLElement element) {
    // Checked before GetNode(), which does not raise by itself. A well-formed document has one
    // root element, so further elements belong below it, through CXMLElement::AddElement.
    if (!element.HoldsElement())
        IssueError(E_POINTER, "The element wrapper holds no element.", "CXMLDocument");
    m_Document.AppendChild(element.GetNode());
}

// Same guard for literals as in CXMLElement::AddElement: without it "abc" would pick the bool
// form.
CXMLElement CXMLDocument::CreateTextElement(const std::string& tagName, const char* text) const {
    return CreateTextElement(tagName, std::string(text ? text : ""));
}

// The value takes its fixed text form here: 2.5 becomes 2.500000000000000.
CXMLElement CXMLDocument::CreateTextElement(const std::string& tagName, double value) const {
    return CreateTextElement(tagName, XMLText::FromDouble(value));
}

CXMLElement CXMLDocument::CreateTextElement(const std::string& tagName, int32_t value) const {
    return CreateTextElement(tagName, XMLText::FromInt(value));
}

CXMLElement CXMLDocument::CreateTextElement(const std::string& tagName, uint32_t value) const {
    return CreateTextElement(tagName, XMLText::FromUInt(value));
}

// A bool matches this overload exactly; without it the argument would be promoted to int and be
// written as 1 or 0, which ToBool does not read.
CXMLElement CXMLDocument::CreateTextElement(const std::string& tagName, bool value) const {
    return CreateTextElement(tagName, XMLText::FromBool(value));
}

// A null text gives an attribute with empty text, not a missing attribute.
CXMLAttribute CXMLDocument::CreateAttribute(const std::string& name, const char* text) const {
    return CreateAttribute(name, std::string(text ? text : ""));
}

CXMLAttribute CXMLDocument::CreateAttribute(const std::string& name, double value) const {
    return CreateAttribute(name, XMLText::FromDouble(value));
}

CXMLAttribute CXMLDocument::CreateAttribute(const std::string& name, int32_t value) const {
    return CreateAttribute(name, XMLText::FromInt(value));
}

CXMLAttribute CXMLDocument::CreateAttribute(const std::string& name, uint32_t value) const {
    return CreateAttribute(name, XMLText::FromUInt(value));
}

// As with the elements, the exact match keeps a flag from being written as a number.
CXMLAttribute CXMLDocument::CreateAttribute(const std::string& name, bool value) const {
    return CreateAttribute(name, XMLText::FromBool(value));
}
