/*
 * Tests the XML wrapper classes for the exact text they write, the values they read back and the
 * way they report errors. Several tests create a root element from the document, add it, hang
 * values below it and then look at the serialized string, a saved file or the typed getters. A
 * lookup or conversion that fails answers false and leaves its output as it was, while an empty
 * wrapper or an invalid name raises _com_error, which ErrorOf turns into a comparable code.
 * Malformed input does not throw: loading answers false and the document keeps the reason.
 */
#include "app/support/XMLDocument.h"

#include "platform/crt/Format.h"
#include "platform/fs/FileSystem.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

using platform::com::_com_error;
using platform::com::HRESULT;
namespace com = platform::com;

namespace {

// Compared character by character with the output, so the single quotes and the spelling of the
// encoding matter.
constexpr const char* kDeclaration = "<?xml version='1.0' encoding='ISO8859-1'?>";

// Gives S_OK when nothing is thrown, so a missing exception shows up as a wrong code. Exceptions
// of other types pass through to the test framework.
HRESULT ErrorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const _com_error& e) {
        return e.Error();
    }
    return com::S_OK;
}

// A document whose root holds one child element per text, all named "v".
CXMLElement RootWithValues(CXMLDocument& doc, const std::vector<std::string>& texts) {
    CXMLElement root = doc.CreateElement("root");
    // The root may be added before its children: the wrapper shares the element with the document,
    // so later additions still reach it.
    doc.AddElement(root);
    root.AddElement("v", texts);
    return root;
}

// A missing tag is recorded as a failure without stopping the test, and the caller gets an empty
// text to compare.
std::string TextOfChild(const CXMLElement& parent, const char* tag) {
    std::string text;
    EXPECT_TRUE(parent.GetElementValue(tag, text));
    return text;
}

} // namespace

TEST(XMLDocument, NewDocumentHoldsOnlyTheDeclaration) {
    suite::test::TempDir dir;
    CXMLDocument doc;
    // The line break is CR LF, and saving must put the same bytes into the file.
    EXPECT_EQ(doc.GetXMLString(), std::string(kDeclaration) + "\r\n");
    doc.Save(dir / "new.xml");
    std::string bytes;
    ASSERT_TRUE(platform::fs::ReadFile(dir / "new.xml", bytes));
    EXPECT_EQ(bytes, std::string(kDeclaration) + "\r\n");
}

TEST(XMLDocument, FixedTextFormsOfWrittenValues) {
    CXMLDocument doc;
    CXMLElement root = doc.CreateElement("r");
    doc.AddElement(root);
    // Doubles are written with 16 significant digits and keep trailing zeros: 190 has three digits
    // before the point and thirteen after it. Leading zeros do not count, so 0.0001 gets 19
    // decimals, while 1e-7 switches to an exponent, which has at least three digits.
    root.AddElement("d1", 190.0);
    root.AddElement("d2", 1.0);
    root.AddElement("d3", 0.5);
    root.AddElement("d4", 0.0001);
    root.AddElement("d5", 1e-7);
    root.AddElement("d6", -2.5e300);
    root.AddElement("i", int32_t{-3});
    // The largest unsigned value would come out as -1 if it were written as a signed number.
    root.AddElement("u", uint32_t{4294967295u});
    root.AddElement("t", true);
    root.AddElement("f", false);
    root.AddElement("s", "text"); // a literal is a text, not a flag
    // Attributes may be added after the children; they still appear in the start tag, in the order
    // of the calls.
    root.AddAttribute("n", int32_t{-12});
    root.AddAttribute("m", uint32_t{3000000000u});
    root.AddAttribute("a", "x");
    const struct {
        const char* tag;
        const char* text;
    } expected[] = {
        {"d1", "190.0000000000000"},
        {"d2", "1.000000000000000"},
        {"d3", "0.5000000000000000"},
        {"d4", "0.0001000000000000000"},
        {"d5", "1.000000000000000e-007"},
        {"d6", "-2.500000000000000e+300"},
        {"i", "-3"},
        {"u", "4294967295"},
        {"t", "true"},
        {"f", "false"},
        {"s", "text"},
    };
    for (const auto& e : expected)
        EXPECT_EQ(TextOfChild(root, e.tag), e.text) << e.tag;
    EXPECT_NE(doc.GetXMLString().find(
                  "<r n=\"-12\" m=\"3000000000\" a=\"x\">\r\n\t<d1>190.0000000000000</d1>"),
              std::string::npos)
        << doc.GetXMLString();
}

TEST(XMLDocument, NumbersRoundTripWithSixteenDigitsThroughAFile) {
    suite::test::TempDir dir;
    const double values[] = {std::numbers::pi, 0.1,  1.0 / 3.0,  -2.5e-300,
                             6.02214076e23,    1e16, 123456.789, 0.0};
    CXMLDocument doc;
    CXMLElement root = doc.CreateElement("r");
    doc.AddElement(root);
    // Each value gets its own tag, v0 to v7, so the loop after loading can fetch it by name.
    for (size_t i = 0; i < std::size(values); ++i)
        root.AddElement("v" + std::to_string(i), values[i]);
    doc.Save(dir / "n.xml");

    CXMLDocument back;
    ASSERT_TRUE(back.Load(dir / "n.xml"));
    CXMLElement readRoot;
    ASSERT_TRUE(back.GetElement("r", readRoot, 0));
    for (size_t i = 0; i < std::size(values); ++i) {
        double read = -1;
        ASSERT_TRUE(readRoot.GetElementValue("v" + std::to_string(i), read));
        // The value rounded to 16 significant digits.
        EXPECT_EQ(read, platform::crt::StrToD(platform::crt::Format("%.15e", values[i]).c_str()))
            << i;
    }
    double pi = 0;
    ASSERT_TRUE(readRoot.GetElementValue("v0", pi));
    // A double can need 17 digits to come back unchanged. Pi does not: 3.141592653589793 converts
    // to the same double.
    EXPECT_EQ(pi, std::numbers::pi);
}

TEST(XMLDocument, ReadingFollowsStreamExtraction) {
    struct Case {
        const char* text;
        bool reads;
        double value; // expected value; 7 when unchanged
    };
    // Leading white space is skipped and reading stops at the first character that does not fit,
    // so "12abc" gives 12 and "1.5" gives 1. A number out of range fails instead of being clamped:
    // 2147483648 is one above the maximum, while -2147483648 is the minimum and still reads.
    const Case ints[] = {
        {"12abc", true, 12},
        {" 42 ", true, 42},
        {"1.5", true, 1},
        {"-3", true, -3},
        {"+8", true, 8},
        {"\n\t 9", true, 9},
        {"abc", false, 7},
        {"", false, 7},
        {"-", false, 7},
        {"2147483648", false, 7},
        {"-2147483648", true, -2147483648.0},
    };
    // An exponent without digits is ignored, so "1e" gives 1 and "2E+" gives 2. "0x10" stops at
    // the x and gives 0. Overflow, inf and nan are refused.
    const Case doubles[] = {
        {"1.5e3x", true, 1500}, {" -.5", true, -0.5}, {"1e", true, 1},   {"2E+", true, 2},
        {"3.", true, 3},        {"0x10", true, 0},    {"abc", false, 7}, {".", false, 7},
        {"", false, 7},         {"1e999", false, 7},  {"inf", false, 7}, {"nan", false, 7},
    };
    for (const Case& c : ints) {
        CXMLDocument doc;
        CXMLElement root = RootWithValues(doc, {c.text});
        // The same text goes into an attribute, because both getters must convert alike.
        root.AddAttribute("a", c.text);
        int32_t value = 7;
        EXPECT_EQ(root.GetElementValue("v", value), c.reads) << c.text;
        EXPECT_EQ(value, static_cast<int32_t>(c.value)) << c.text;
        // Set back to the marker, since the element read may have changed it.
        value = 7;
        EXPECT_EQ(root.GetAttributeValue("a", value), c.reads) << c.text;
        EXPECT_EQ(value, static_cast<int32_t>(c.value)) << c.text;
    }
    for (const Case& c : doubles) {
        CXMLDocument doc;
        CXMLElement root = RootWithValues(doc, {c.text});
        double value = 7;
        EXPECT_EQ(root.GetElementValue("v", value), c.reads) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
    const struct {
        const char* text;
        bool reads;
        bool value; // expected; true when unchanged
    } flags[] = {{"true", true, true},  {"false", true, false}, {" false", true, false},
                 {"TRUE", false, true}, {"False", false, true}, {"0", false, true}};
    // Just the lower-case words count, with leading blanks allowed; other spellings and digits are
    // refused.
    for (const auto& c : flags) {
        CXMLDocument doc;
        CXMLElement root = RootWithValues(doc, {c.text});
        // Starting with true shows that a false was really read and that a refused text changed
        // nothing.
        bool value = true;
        EXPECT_EQ(root.GetElementValue("v", value), c.reads) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

TEST(XMLDocument, MissingElementsAndAttributesAnswerFalse) {
    CXMLDocument doc;
    CXMLElement root = RootWithValues(doc, {"1"});
    std::string text = "kept";
    int32_t number = 7;
    double real = 7;
    bool flag = true;
    // Filled beforehand, like the other variables, to show that a failed read does not clear its
    // output.
    std::vector<std::string> list{"a"};
    EXPECT_FALSE(root.GetElementValue("none", text));
    EXPECT_FALSE(root.GetElementValue("none", number));
    EXPECT_FALSE(root.GetElementValue("none", real));
    EXPECT_FALSE(root.GetElementValue("none", flag));
    EXPECT_FALSE(root.GetElementValue("none", list));
    EXPECT_FALSE(root.GetAttributeValue("none", text));
    EXPECT_FALSE(root.GetAttributeValue("none", number));
    EXPECT_EQ(text, "kept");
    EXPECT_EQ(number, 7);
    EXPECT_EQ(real, 7);
    EXPECT_TRUE(flag);
    EXPECT_EQ(list, std::vector<std::string>{"a"});
    // The root itself is not one of its descendants.
    EXPECT_FALSE(root.GetElementValue("root", text));
}

TEST(XMLDocument, ElementsByTagNameInDocumentOrder) {
    CXMLDocument doc;
    // The second p sits directly in the first, the third one level deeper inside q, and the fourth
    // beside the first. Document order therefore follows the start tags, whatever the depth.
    ASSERT_TRUE(doc.SetXMLString("<m><p n='1'><p n='2'/><q><p n='3'/></q></p><p n='4'/></m>"));
    std::vector<std::string> order;
    CXMLElement e;
    // The index runs until GetElement answers false, which is the way to visit every match without
    // asking for the count.
    for (int32_t i = 0; doc.GetElement("p", e, i); ++i) {
        std::string n;
        ASSERT_TRUE(e.GetAttributeValue("n", n));
        order.push_back(n);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"1", "2", "3", "4"}));

    CXMLElement first;
    ASSERT_TRUE(doc.GetElement("p", first, 0));
    EXPECT_EQ(first.GetCountOfElements("p"), 2); // nested at any depth, itself excluded
    EXPECT_EQ(first.GetCountOfElements("q"), 1);
    CXMLElement out;
    // The index counts from the element searched: below the first p, index 0 is number 2 and index
    // 1 is number 3.
    ASSERT_TRUE(first.GetElement("p", out, 1));
    int32_t n = 0;
    EXPECT_TRUE(out.GetAttributeValue("n", n));
    EXPECT_EQ(n, 3);
    // Past the end and before the start: false, out unchanged.
    EXPECT_FALSE(first.GetElement("p", out, 2));
    EXPECT_FALSE(first.GetElement("p", out, -1));
    EXPECT_FALSE(doc.GetElement("p", out, 4));
    EXPECT_FALSE(doc.GetElement("absent", out, 0));
    // The failed lookups must have left the wrapper on number 3.
    EXPECT_TRUE(out.GetAttributeValue("n", n));
    EXPECT_EQ(n, 3);
}

TEST(XMLDocument, ElementWithAttributeIgnoresCaseAndSkipsElementsWithoutIt) {
    CXMLDocument doc;
    ASSERT_TRUE(
        doc.SetXMLString("<r><k id='a'/><k/><k mode='ms' id='b'/><k mode='MS' id='c'/></r>"));
    CXMLElement root;
    ASSERT_TRUE(doc.GetElement("r", root, 0));
    CXMLElement found;
    // Both b and c match without regard to case, and b wins because it comes first, although c has
    // the exact spelling. The two elements without the attribute are passed over.
    ASSERT_TRUE(root.GetElementWithAttribute("k", "mode", "MS", found));
    std::string id;
    ASSERT_TRUE(found.GetAttributeValue("id", id));
    EXPECT_EQ(id, "b");
    // The whole value is compared, so "ms" does not match "msms", and the wrapper stays on b.
    EXPECT_FALSE(root.GetElementWithAttribute("k", "mode", "msms", found));
    ASSERT_TRUE(found.GetAttributeValue("id", id));
    EXPECT_EQ(id, "b");
}

TEST(XMLDocument, ListsAppendAndTextsConcatenate) {
    CXMLDocument doc;
    // The empty text still makes an element of its own, so the list gets three new entries and not
    // two.
    CXMLElement root = RootWithValues(doc, {"x", "", "z"});
    std::vector<std::string> list{"a", "b"};
    EXPECT_TRUE(root.GetElementValue("v", list));
    EXPECT_EQ(list, (std::vector<std::string>{"a", "b", "x", "", "z"}));
    EXPECT_EQ(root.GetText(), "xz");
    EXPECT_EQ(root.GetName(), "root");

    // Text is collected through nested elements, and a CDATA section counts with its literal
    // characters: 1, 2 and <3> join to "12<3>".
    ASSERT_TRUE(doc.SetXMLString("<r><a>1<b>2<![CDATA[<3>]]></b></a></r>"));
    CXMLElement r;
    ASSERT_TRUE(doc.GetElement("r", r, 0));
    EXPECT_EQ(TextOfChild(r, "a"), "12<3>");
}

TEST(XMLDocument, CreatedNodesAndSharedElements) {
    CXMLDocument doc;
    CXMLElement root = doc.CreateElement("r");
    CXMLElement alias = root; // shares the element
    doc.AddElement(root);
    // Added through the alias and then found through root, which works because copying a wrapper
    // does not copy the element.
    alias.AddElement(doc.CreateTextElement("t", "hello"));
    EXPECT_EQ(TextOfChild(root, "t"), "hello");
    const CXMLAttribute attribute = doc.CreateAttribute("a", "v");
    EXPECT_EQ(attribute.GetName(), "a");
    EXPECT_EQ(attribute.GetText(), "v");
    // Child elements go on lines of their own with a tab per level, while an element holding just
    // text stays on one line.
    EXPECT_EQ(doc.GetXMLString(),
              std::string(kDeclaration) + "\r\n<r>\r\n\t<t>hello</t>\r\n</r>\r\n");
    // A second root is refused by the DOM.
    EXPECT_EQ(ErrorOf([&] { doc.AddElement(doc.CreateElement("second")); }), com::E_FAIL);
}

TEST(XMLDocument, EmptyWrapperRaisesPointerError) {
    CXMLDocument doc;
    // A default-constructed wrapper holds no element, and each call through it must raise an error
    // instead of reaching into nothing.
    CXMLElement none;
    std::string text;
    EXPECT_FALSE(none.HoldsElement());
    EXPECT_EQ(ErrorOf([&] { (void)none.GetName(); }), com::E_POINTER);
    EXPECT_EQ(ErrorOf([&] { none.GetElementValue("x", text); }), com::E_POINTER);
    EXPECT_EQ(ErrorOf([&] { none.AddElement("x", 1.0); }), com::E_POINTER);
    EXPECT_EQ(ErrorOf([&] { none.AddAttribute("x", "y"); }), com::E_POINTER);
    EXPECT_EQ(ErrorOf([&] { doc.AddElement(none); }), com::E_POINTER);
    CXMLElement root = doc.CreateElement("r");
    // The check covers the argument too: here the receiver is valid and the added element is
    // empty.
    EXPECT_EQ(ErrorOf([&] { root.AddElement(none); }), com::E_POINTER);
    // A node that is not an element gives an empty wrapper.
    EXPECT_FALSE(CXMLElement(platform::xml::Document::CreateTextNode("t")).HoldsElement());
    // A blank is not allowed in an XML name, which is reported as an invalid argument and not as a
    // pointer error.
    EXPECT_EQ(ErrorOf([&] { doc.CreateElement("bad name"); }), com::E_INVALIDARG);
}

TEST(XMLDocument, NonAsciiTextIsStoredAsLatin1AndReadsBackEqual) {
    suite::test::TempDir dir;
    CXMLDocument doc;
    CXMLElement root = doc.CreateElement("Method");
    doc.AddElement(root);
    // In memory the text is UTF-8; the conversion to the encoding of the declaration happens on
    // saving.
    root.AddElement("Solvent", "µg Lösung");
    root.AddAttribute("Owner", "Jürgen");
    const std::string path = dir / "Analysis.PKmethod";
    doc.Save(path);

    std::string bytes;
    ASSERT_TRUE(platform::fs::ReadFile(path, bytes));
    // The micro sign and the o umlaut take one byte each in Latin-1. The hex escapes end where
    // they should because the g and the s after them are not hex digits.
    EXPECT_NE(bytes.find("<Solvent>\xB5g L\xF6sung</Solvent>"), std::string::npos);
    // In UTF-8 both umlauts used here start with this byte.
    EXPECT_EQ(bytes.find("\xC3"), std::string::npos); // no UTF-8 sequence in the file

    CXMLDocument back;
    ASSERT_TRUE(back.Load(path));
    CXMLElement method;
    ASSERT_TRUE(back.GetElement("Method", method, 0));
    EXPECT_EQ(TextOfChild(method, "Solvent"), "µg Lösung");
    std::string owner;
    ASSERT_TRUE(method.GetAttributeValue("Owner", owner));
    EXPECT_EQ(owner, "Jürgen");
    EXPECT_EQ(back.GetXMLString(), doc.GetXMLString());
}

TEST(XMLDocument, MalformedInputIsReportedWithoutThrowing) {
    suite::test::TempDir dir;
    // The inner element is still open when the end tag of Method arrives.
    ASSERT_TRUE(platform::fs::WriteFile(dir / "bad.xml",
                                        std::string(kDeclaration) + "<Method><a></Method>"));
    CXMLDocument doc;
    // Starts as true so that the false can come from nothing but the call.
    bool loaded = true;
    EXPECT_NO_THROW(loaded = doc.Load(dir / "bad.xml"));
    EXPECT_FALSE(loaded);
    EXPECT_FALSE(doc.GetParseError().reason.empty());
    // After a failed load the document is empty, without even the declaration a new one has.
    EXPECT_EQ(doc.GetXMLString(), "");
    EXPECT_FALSE(doc.Load(dir / "missing.xml"));

    bool parsed = true;
    EXPECT_NO_THROW(parsed = doc.SetXMLString("<a><b></a>"));
    EXPECT_FALSE(parsed);
    CXMLElement e;
    EXPECT_FALSE(doc.GetElement("a", e, 0));
    // A failed parse does not spoil the object; the next valid text is taken and can be searched.
    ASSERT_TRUE(doc.SetXMLString(std::string(kDeclaration) + "<a>1</a>"));
    EXPECT_TRUE(doc.GetElement("a", e, 0));
}
