/*
 * Checks how typed values pass through the XML element and attribute wrappers: numbers, flags and
 * texts go in through the create and add calls and come back as text or through typed getters.
 * Each test builds its own CXMLDocument, so no state passes between them. Two kinds of failure are
 * kept apart: a getter that finds nothing fitting returns false and leaves its output alone, while
 * work on an empty wrapper throws _com_error, which ErrorOf turns into a comparable HRESULT.
 */
#include "app/support/XMLDocument.h"

#include <gtest/gtest.h>

#include <functional>

using platform::com::_com_error;
using platform::com::HRESULT;
namespace com = platform::com;

namespace {

// Gives the HRESULT carried by a thrown _com_error, or S_OK when the call returns normally. Other
// exception types pass through to the test.
HRESULT ErrorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const _com_error& e) {
        return e.Error();
    }
    return com::S_OK;
}

TEST(XMLTypedMembersTest, TypedTextElementsAndAttributes) {
    CXMLDocument doc;
    // Each row makes an element and an attribute from one value, since both must format it alike.
    // Doubles are expected with 16 significant digits: 13 decimals for 100.0, 15 for 1.5.
    struct Case {
        CXMLElement element;
        CXMLAttribute attribute;
        std::string text;
    } cases[] = {
        {doc.CreateTextElement("d", 100.0), doc.CreateAttribute("d", 100.0), "100.0000000000000"},
        {doc.CreateTextElement("d", 1.5), doc.CreateAttribute("d", 1.5), "1.500000000000000"},
        {doc.CreateTextElement("i", int32_t{-7}), doc.CreateAttribute("i", int32_t{-7}), "-7"},
        {doc.CreateTextElement("u", uint32_t{4294967295u}),
         doc.CreateAttribute("u", uint32_t{4294967295u}), "4294967295"},
        {doc.CreateTextElement("b", true), doc.CreateAttribute("b", true), "true"},
        {doc.CreateTextElement("b", false), doc.CreateAttribute("b", false), "false"},
        // A literal text stays a text (not a flag).
        {doc.CreateTextElement("s", "word"), doc.CreateAttribute("s", "word"), "word"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.element.GetText(), c.text);
        EXPECT_EQ(c.attribute.GetText(), c.text);
        EXPECT_TRUE(c.element.GetNode().ParentNode().IsNull()); // not yet attached
    }
}

TEST(XMLTypedMembersTest, TypedReadersOfAttributesAndElements) {
    CXMLDocument doc;
    ASSERT_TRUE(doc.SetXMLString("<r d='2.25' u='17' neg='-1' b='true' one='1' big='4294967296'>"
                                 "<n>  42</n><m>x</m></r>"));
    CXMLElement r;
    ASSERT_TRUE(doc.GetElement("r", r, 0));
    double d = 0;
    uint32_t u = 0;
    bool b = false;
    EXPECT_TRUE(r.GetAttributeValue("d", d));
    EXPECT_EQ(d, 2.25);
    EXPECT_TRUE(r.GetAttributeValue("u", u));
    EXPECT_EQ(u, 17u);
    EXPECT_TRUE(r.GetAttributeValue("b", b));
    EXPECT_TRUE(b);
    // The element holds two blanks before 42; they are skipped before the number is read.
    EXPECT_TRUE(r.GetElementValue("n", u));
    EXPECT_EQ(u, 42u);
    // Missing, or present but not of the type: false and the value kept.
    u = 5;
    // None of the refused inputs holds 5, so the single check after the five calls would show a
    // stray write by one of them.
    b = false;
    EXPECT_FALSE(r.GetAttributeValue("neg", u));
    // 4294967296 is one above the largest uint32_t; wrapping round would give 0 instead of a
    // refusal.
    EXPECT_FALSE(r.GetAttributeValue("big", u));
    EXPECT_FALSE(r.GetAttributeValue("missing", u));
    EXPECT_FALSE(r.GetElementValue("m", u));
    EXPECT_FALSE(r.GetElementValue("missing", u));
    EXPECT_EQ(u, 5u);
    // Only b = false beforehand makes this telling: a reader that took "1" for true would change
    // it.
    EXPECT_FALSE(r.GetAttributeValue("one", b));
    EXPECT_FALSE(b);
    d = 3;
    EXPECT_FALSE(r.GetAttributeValue("b", d));
    EXPECT_EQ(d, 3);
}

TEST(XMLTypedMembersTest, ChildListsTextAndAttributeNodes) {
    CXMLDocument doc;
    ASSERT_TRUE(doc.SetXMLString("<r a='1'>text<c1/><!--note--><?pi x?><c2><g/></c2></r>"));
    CXMLElement r;
    ASSERT_TRUE(doc.GetElement("r", r, 0));
    std::vector<CXMLElement> children(1); // kept: the list is not emptied
    // Only direct element children are appended. The text, the comment, the processing instruction
    // and the grandchild g are left out, so the count is 1 + 2 = 3.
    r.GetElements(children);
    ASSERT_EQ(children.size(), 3u);
    EXPECT_EQ(children[1].GetName(), "c1");
    EXPECT_EQ(children[2].GetName(), "c2");

    CXMLElement target = doc.CreateElement("t");
    target.AddElements({});
    EXPECT_EQ(target.GetNode().ChildNodes().size(), 0u);
    target.AddElements({doc.CreateTextElement("x", 1.0), doc.CreateElement("y")});
    std::vector<CXMLElement> moved;
    target.GetElements(moved);
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_EQ(moved[0].GetName(), "x");
    EXPECT_EQ(moved[1].GetName(), "y");

    // Replaces the whole content but keeps attribute a. Escaping belongs to the serialised form
    // only, so GetText gives the bare "<" back.
    r.SetText("a<b");
    EXPECT_EQ(r.GetText(), "a<b");
    EXPECT_EQ(doc.GetXMLString().find("<c1"), std::string::npos);
    EXPECT_NE(doc.GetXMLString().find("<r a=\"1\">a&lt;b</r>"), std::string::npos)
        << doc.GetXMLString();

    CXMLAttribute found;
    CXMLAttribute untouched = doc.CreateAttribute("keep", "k");
    EXPECT_TRUE(r.GetAttribute("a", found));
    EXPECT_EQ(found.GetText(), "1");
    // The wrapper starts on a real attribute, so that a failed lookup which reset it would be
    // noticed.
    EXPECT_FALSE(r.GetAttribute("zz", untouched));
    EXPECT_EQ(untouched.GetName(), "keep");

    r.AddAttribute(doc.CreateAttribute("a", 2.5)); // replaces the old one
    r.AddAttribute("f", false);
    r.AddAttribute("v", 0.1);
    std::string text;
    ASSERT_TRUE(r.GetAttributeValue("a", text));
    EXPECT_EQ(text, "2.500000000000000");
    ASSERT_TRUE(r.GetAttributeValue("f", text));
    EXPECT_EQ(text, "false");
    ASSERT_TRUE(r.GetAttributeValue("v", text));
    EXPECT_EQ(text, "0.1000000000000000");
    // The second a took the place of the first, leaving a, f and v.
    EXPECT_EQ(r.GetNode().Attributes().size(), 3u);

    CXMLElement empty;
    std::vector<CXMLElement> none;
    // A default-constructed wrapper has no node, which is an error both as the target of a call
    // and as its argument.
    EXPECT_EQ(ErrorOf([&] { empty.GetElements(none); }), com::E_POINTER);
    EXPECT_EQ(ErrorOf([&] { empty.SetText("x"); }), com::E_POINTER);
    EXPECT_EQ(ErrorOf([&] { r.AddAttribute(CXMLAttribute()); }), com::E_POINTER);

    // Assignment shares the node.
    CXMLElement alias;
    alias = r;
    // Added through one wrapper and looked up through the other; a copied node would leave r
    // without it.
    alias.AddAttribute("shared", true);
    EXPECT_TRUE(r.GetAttribute("shared", found));
}

} // namespace
