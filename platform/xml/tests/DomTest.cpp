/*
 * Exercises the XML DOM through its public interface: parsing, tree editing, searching, writing
 * and encoding conversion. Trees come from the Create functions or LoadXml, leave through Xml or
 * Save, and in the round-trip tests are read into a second Document, so that writer and reader
 * check each other. Where a round trip could hide a matching mistake on both sides, exact bytes or
 * exact layout are compared instead. The tests share no state; those that touch the disk make
 * their own TempDir.
 */
#include "platform/xml/Dom.h"

#include "platform/fs/FileSystem.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace platform::xml;
using platform::com::_com_error;
using platform::com::HRESULT;
namespace com = platform::com;

namespace {

// Turns a raised _com_error into its code so that it can be compared in one line. A call that
// returns normally gives S_OK, so comparing with a failure code also catches a missing exception.
// Other exception types are not caught here and fail the test.
HRESULT ErrorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const _com_error& e) {
        EXPECT_FALSE(e.Description().empty());
        return e.Error();
    }
    return com::S_OK;
}

// Reduces a node list to its id attributes, so order and membership are compared together. An
// element without an id shows up as "-" and keeps its place, and the lengths still match.
std::vector<std::string> Ids(const std::vector<Node>& nodes) {
    std::vector<std::string> ids;
    for (const Node& n : nodes)
        ids.push_back(n.GetAttribute("id").value_or("-"));
    return ids;
}

// The declaration has to be the document's first child, so it is added here before the caller
// appends a root. Its data is kept as given, which is why the expected texts below have single
// quotes around version and encoding.
Document NewDeclaredDocument(const char* encoding) {
    Document doc;
    doc.AppendChild(Document::CreateProcessingInstruction(
        "xml", std::string("version='1.0' encoding='") + encoding + "'"));
    return doc;
}

} // namespace

TEST(XmlDom, Latin1DocumentIsStoredAsLatin1AndReadsBackAsUtf8) {
    suite::test::TempDir dir;
    Document doc = NewDeclaredDocument("ISO8859-1");
    Node root = Document::CreateElement("Method");
    doc.AppendChild(root);
    Node unit = Document::CreateElement("Unit");
    unit.AppendChild(Document::CreateTextNode("µg Lösung"));
    // The euro sign has no Latin-1 code, so this value is meant to lose it: "Maß €" is stored as
    // "Maß ?" and stays that way after loading.
    unit.SetAttribute("note", "Maß €");
    root.AppendChild(unit);
    const std::string path = dir / "m.xml";
    doc.Save(path);

    std::string bytes;
    ASSERT_TRUE(platform::fs::ReadFile(path, bytes));
    // Looks at the raw file, since a load alone would also succeed if both directions used the
    // same wrong encoding. Each special letter must take one byte, for example B5 for the micro
    // sign, which is C2 B5 in UTF-8.
    EXPECT_NE(bytes.find("<Unit note=\"Ma\xDF ?\">\xB5g L\xF6sung</Unit>"), std::string::npos)
        << bytes;
    // The encoding name must come out exactly as declared, not replaced by a canonical spelling
    // such as ISO-8859-1.
    EXPECT_TRUE(bytes.starts_with("<?xml version='1.0' encoding='ISO8859-1'?>\r\n"));

    Document back;
    ASSERT_TRUE(back.Load(path)) << back.LastParseError().reason;
    ASSERT_EQ(back.GetElementsByTagName("Unit").size(), 1u);
    const Node read = back.GetElementsByTagName("Unit")[0];
    EXPECT_EQ(read.Text(), "µg Lösung");
    EXPECT_EQ(read.GetAttribute("note"), "Maß ?");
}

TEST(XmlDom, FileEncodingFollowsTheDeclaration) {
    suite::test::TempDir dir;
    struct Case {
        const char* name;
        // A std::string and not a char pointer, because the UTF-16 sample contains zero bytes. It
        // is built with its length, 2 bytes of mark plus 8 characters of 2 bytes, 18 in total;
        // without the length it would end at the first zero.
        std::string bytes;
        bool loads;
    };
    const Case cases[] = {
        {"latin1 alias", "<?xml version=\"1.0\" encoding=\"latin1\"?><a>\xE4</a>", true},
        {"iso-8859-1", "<?xml version='1.0' encoding='ISO-8859-1'?><a>\xE4</a>", true},
        {"no declaration is utf-8", "<a>\xC3\xA4</a>", true},
        {"utf-8 byte-order mark", "\xEF\xBB\xBF<a>\xC3\xA4</a>", true},
        {"utf-16le with mark", std::string("\xFF\xFE<\0a\0>\0\xE4\0<\0/\0a\0>\0", 18), true},
        {"latin-1 bytes in utf-8", "<?xml version='1.0' encoding='UTF-8'?><a>\xE4</a>", false},
        {"non-ascii in us-ascii", "<?xml version='1.0' encoding='US-ASCII'?><a>\xC3\xA4</a>",
         false},
        {"unsupported encoding", "<?xml version='1.0' encoding='Shift_JIS'?><a>x</a>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir / "e.xml";
        ASSERT_TRUE(platform::fs::WriteFile(path, c.bytes));
        Document doc;
        const bool loaded = doc.Load(path);
        EXPECT_EQ(loaded, c.loads) << doc.LastParseError().reason;
        if (loaded) {
            // The loadable samples spell the same letter as E4, C3 A4 or E4 00, so one expected
            // UTF-8 text shows that the right decoder was picked.
            EXPECT_EQ(doc.DocumentElement().Text(), "ä");
        }
    }
}

TEST(XmlDom, SaveWritesEveryReadableEncoding) {
    suite::test::TempDir dir;
    const struct {
        const char* encoding;
        const char* prefix; // first bytes of the file
        const char* readBack;
    } cases[] = {
        {"UTF-8", "<?xml", "ä€😀"},
        {"UTF-16", "\xFF\xFE<\0?\0", "ä€😀"},
        {"US-ASCII", "<?xml", "???"},
        {"latin1", "<?xml", "ä??"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.encoding);
        Document doc = NewDeclaredDocument(c.encoding);
        Node root = Document::CreateElement("r");
        root.AppendChild(Document::CreateTextNode("ä€😀"));
        doc.AppendChild(root);
        const std::string path = dir / "s.xml";
        doc.Save(path);
        std::string bytes;
        ASSERT_TRUE(platform::fs::ReadFile(path, bytes));
        // The UTF-16 prefix holds zero bytes, so its length is stated: 2 bytes of mark and two
        // characters of 2 bytes make 6, against 5 for "<?xml". The view stops at the first zero,
        // which is far enough to see the FF.
        const std::string prefix(c.prefix, std::string_view(c.prefix).starts_with("\xFF") ? 6 : 5);
        EXPECT_TRUE(bytes.starts_with(prefix));
        Document back;
        ASSERT_TRUE(back.Load(path)) << back.LastParseError().reason;
        EXPECT_EQ(back.DocumentElement().Text(), c.readBack);
    }
}

TEST(XmlDom, MalformedOrMissingInputLoadsAsFalseAndEmptiesTheDocument) {
    const char* malformed[] = {
        "",
        "   ",
        "<a>",
        "<a></b>",
        "<a/><b/>",
        "text<a/>",
        "<a/>text",
        "<a>&foo;</a>",
        "<a>& b</a>",
        "<a>&#0;</a>",
        "<a x='1' x='2'/>",
        "<a x='<'/>",
        "<a>]]></a>",
        "<a>\xFF</a>",
        "<a/><?xml version='1.0'?>",
        " <?xml version='1.0'?><a/>",
        "<?xml encoding='UTF-8'?><a/>",
        "<a><!-- x -- y --></a>",
        "<a b=c/>",
    };
    for (const char* text : malformed) {
        SCOPED_TRACE(text);
        Document doc;
        // Filling the document first gives the failed load something to clear; on a fresh document
        // the emptiness checks below would pass without proving it.
        ASSERT_TRUE(doc.LoadXml("<ok/>"));
        EXPECT_FALSE(doc.LoadXml(text));
        EXPECT_TRUE(doc.ChildNodes().empty());
        EXPECT_EQ(doc.Xml(), "");
        EXPECT_FALSE(doc.LastParseError().reason.empty());
        EXPECT_TRUE(com::Failed(doc.LastParseError().code));
    }

    suite::test::TempDir dir;
    Document doc;
    EXPECT_FALSE(doc.Load(dir / "missing.xml"));
    // Win32 error 2 is ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(doc.LastParseError().code, com::HResultFromWin32(2));
    ASSERT_TRUE(platform::fs::WriteFile(dir / "bad.xml", "<a>\r\n<b>\r\n</a>"));
    EXPECT_FALSE(doc.Load(dir / "bad.xml"));
    // The mismatch is noticed at the closing tag on the third line. A CR LF pair counts as one
    // line break; counting both characters would give 5.
    EXPECT_EQ(doc.LastParseError().line, 3);
    ASSERT_TRUE(doc.LoadXml("<a/>"));
    // A successful load must also wipe the reason left by the failed one before it.
    EXPECT_TRUE(doc.LastParseError().reason.empty());
}

TEST(XmlDom, TagSearchFollowsDocumentOrder) {
    Document doc;
    ASSERT_TRUE(
        doc.LoadXml("<r id='0'><a id='1'><a id='2'><a id='3'/></a><b id='x'><a id='4'/></b></a>"
                    "<a id='5'/></r>"));
    EXPECT_EQ(Ids(doc.GetElementsByTagName("a")),
              (std::vector<std::string>{"1", "2", "3", "4", "5"}));
    const Node first = doc.GetElementsByTagName("a")[0];
    // Descendants only: the element itself is not among them.
    EXPECT_EQ(Ids(first.GetElementsByTagName("a")), (std::vector<std::string>{"2", "3", "4"}));
    EXPECT_EQ(Ids(doc.DocumentElement().GetElementsByTagName("*")),
              (std::vector<std::string>{"1", "2", "3", "x", "4", "5"}));
    EXPECT_TRUE(doc.GetElementsByTagName("A").empty()); // names are case-sensitive
    // The index is zero-based over the order 1, 2, 3, 4, 5, so entry 3 is id 4 and entry 5 is just
    // past the end.
    EXPECT_EQ(doc.GetElementByTagName("a", 3).GetAttribute("id"), "4");
    EXPECT_TRUE(doc.GetElementByTagName("a", 5).IsNull());
    EXPECT_EQ(first.CountElementsByTagName("a"), 3u);
    // Seven from the document, because the root counts as its descendant; the same search from the
    // root above yields six.
    EXPECT_EQ(doc.CountElementsByTagName("*"), 7u);
    EXPECT_TRUE(doc.GetElementsByTagName("r")[0] == doc.DocumentElement());
}

TEST(XmlDom, TextConcatenatesTextAndCDataOfAllDescendants) {
    Document doc;
    ASSERT_TRUE(
        doc.LoadXml("<a>x<b>y<![CDATA[<z>&amp;]]></b><!--c--><?p d?>&lt;&#228;&#xE4;&apos;</a>"));
    // The CDATA content passes through undecoded, so its "&amp;" stays as five characters, while
    // references in ordinary text are resolved: 228 and hexadecimal E4 are the same letter. The
    // comment and the processing instruction add nothing.
    EXPECT_EQ(doc.DocumentElement().Text(), "xy<z>&amp;<ää'");
    EXPECT_EQ(doc.Text(), "xy<z>&amp;<ää'");
    // White space is kept where it is an element's only content, dropped between
    // elements.
    ASSERT_TRUE(doc.LoadXml("<a>\r\n  <b>  </b>\r\n  <c>\n x \n</c>\r\n</a>"));
    EXPECT_EQ(doc.DocumentElement().ChildNodes().size(), 2u);
    EXPECT_EQ(doc.GetElementsByTagName("b")[0].Text(), "  ");
    EXPECT_EQ(doc.GetElementsByTagName("c")[0].Text(), "\n x \n");
}

TEST(XmlDom, WrittenTextReadsBackUnchanged) {
    // Chosen for what XML does not carry literally. A parser turns CR LF and a lone CR into LF,
    // and turns tabs and line breaks inside attribute values into spaces, so the writer must
    // protect them. "]]>" may stand neither in plain text nor inside a CDATA section.
    const std::string texts[] = {"  lead and trail  ", "a\r\nb\rc\nd", "<&>\"'",
                                 "tab\there",          "x]]>y",        ""};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        Document doc = NewDeclaredDocument("ISO8859-1");
        Node root = Document::CreateElement("r");
        doc.AppendChild(root);
        Node t = Document::CreateElement("t");
        t.AppendChild(Document::CreateTextNode(text));
        Node c = Document::CreateElement("c");
        c.AppendChild(Document::CreateCDATASection(text));
        root.AppendChild(t);
        root.AppendChild(c);
        root.SetAttribute("v", text);
        Document back;
        ASSERT_TRUE(back.LoadXml(doc.Xml())) << doc.Xml();
        EXPECT_EQ(back.GetElementsByTagName("t")[0].Text(), text);
        // Compares the concatenated text and not the node count, since content containing "]]>"
        // cannot be written as a single CDATA section.
        EXPECT_EQ(back.GetElementsByTagName("c")[0].Text(), text);
        EXPECT_EQ(back.DocumentElement().GetAttribute("v"), text);
        if (!text.empty()) { // an empty text node is not read back as a node
            EXPECT_EQ(back.Xml(), doc.Xml());
        }
    }
}

TEST(XmlDom, LayoutOfWrittenDocuments) {
    Document doc = NewDeclaredDocument("ISO8859-1");
    EXPECT_EQ(doc.Xml(), "<?xml version='1.0' encoding='ISO8859-1'?>\r\n");
    Node root = Document::CreateElement("r");
    doc.AppendChild(root);
    Node a = Document::CreateElement("a");
    a.AppendChild(Document::CreateTextNode("1"));
    Node mixed = Document::CreateElement("m");
    mixed.AppendChild(Document::CreateTextNode("x"));
    mixed.AppendChild(Document::CreateElement("e"));
    // This element holds only another element and would be split over lines elsewhere. Inside the
    // mixed element it must stay inline, because line breaks added there would lie within content
    // that has text.
    Node nested = Document::CreateElement("n");
    nested.AppendChild(Document::CreateElement("i"));
    mixed.AppendChild(nested);
    root.AppendChild(a);
    root.AppendChild(Document::CreateElement("b"));
    root.AppendChild(mixed);
    root.AppendChild(Document::CreateComment(" note "));
    root.SetAttribute("k", "1");
    EXPECT_EQ(doc.Xml(), "<?xml version='1.0' encoding='ISO8859-1'?>\r\n"
                         "<r k=\"1\">\r\n"
                         "\t<a>1</a>\r\n"
                         "\t<b/>\r\n"
                         "\t<m>x<e/><n><i/></n></m>\r\n"
                         "\t<!-- note -->\r\n"
                         "</r>\r\n");
}

TEST(XmlDom, AttributesByName) {
    Node e = Document::CreateElement("e");
    EXPECT_EQ(e.GetAttribute("x"), std::nullopt);
    EXPECT_TRUE(e.GetAttributeNode("x").IsNull());
    e.SetAttribute("x", "1");
    e.SetAttribute("y", "2");
    e.SetAttribute("x", "3"); // replaced in place
    ASSERT_EQ(e.Attributes().size(), 2u);
    EXPECT_EQ(e.Attributes()[0].NodeName(), "x");
    EXPECT_EQ(e.Attributes()[0].NodeValue(), "3");
    Node z = Document::CreateAttribute("y", "9");
    e.SetAttributeNode(z);
    EXPECT_EQ(e.GetAttribute("y"), "9");
    Node other = Document::CreateElement("o");
    // The node now belongs to the first element, so a second one must refuse it even though it has
    // no attribute of that name itself.
    EXPECT_EQ(ErrorOf([&] { other.SetAttributeNode(z); }), com::E_FAIL);
    e.RemoveAttribute("x");
    EXPECT_EQ(e.GetAttribute("x"), std::nullopt);
    EXPECT_EQ(ErrorOf([&] { Document().GetAttribute("x"); }), com::E_FAIL);
}

TEST(XmlDom, TreeRulesRaiseComErrors) {
    Document doc;
    Node root = Document::CreateElement("r");
    doc.AppendChild(root);
    Node child = Document::CreateElement("c");
    root.AppendChild(child);
    Node grandchild = Document::CreateElement("g");
    child.AppendChild(grandchild);

    EXPECT_EQ(ErrorOf([&] { doc.AppendChild(Document::CreateElement("second")); }), com::E_FAIL);
    EXPECT_EQ(ErrorOf([&] { doc.AppendChild(Document::CreateTextNode("t")); }), com::E_FAIL);
    // Accepting an ancestor as a child would close a cycle and cut the branch off from the
    // document; the next line is the shortest such cycle.
    EXPECT_EQ(ErrorOf([&] { grandchild.AppendChild(root); }), com::E_FAIL);
    EXPECT_EQ(ErrorOf([&] { child.AppendChild(child); }), com::E_FAIL);
    EXPECT_EQ(ErrorOf([&] { root.AppendChild(Document::CreateAttribute("a")); }), com::E_FAIL);
    EXPECT_EQ(ErrorOf([&] {
                  root.AppendChild(Document::CreateProcessingInstruction("xml", "version='1.0'"));
              }),
              com::E_FAIL);
    EXPECT_EQ(ErrorOf([&] { Document::CreateTextNode("x").AppendChild(child); }), com::E_FAIL);
    EXPECT_EQ(ErrorOf([&] { root.AppendChild(Node()); }), com::E_INVALIDARG);
    EXPECT_EQ(ErrorOf([&] { Node().Text(); }), com::E_POINTER);
    for (const char* name : {"", "1a", "a b", "a<b", "\xFF"})
        EXPECT_EQ(ErrorOf([&] { Document::CreateElement(name); }), com::E_INVALIDARG) << name;
    // A lone lead byte whose continuation byte is absent, hence not valid UTF-8.
    EXPECT_EQ(ErrorOf([&] { Document::CreateTextNode("\xC3"); }), com::E_INVALIDARG);
    EXPECT_EQ(ErrorOf([&] { Document::CreateComment("a--b"); }), com::E_INVALIDARG);
    EXPECT_EQ(ErrorOf([&] { Document::CreateProcessingInstruction("p", "a?>b"); }),
              com::E_INVALIDARG);

    // Appending an attached node moves it.
    root.AppendChild(grandchild);
    EXPECT_TRUE(child.ChildNodes().empty());
    EXPECT_TRUE(grandchild.ParentNode() == root);
    root.RemoveChild(grandchild);
    EXPECT_TRUE(grandchild.ParentNode().IsNull());
    // Once detached, the node is no longer a child of this parent, so removing it twice is an
    // argument error and not a silent success.
    EXPECT_EQ(ErrorOf([&] { root.RemoveChild(grandchild); }), com::E_INVALIDARG);
}

TEST(XmlDom, NodesOutliveTheirDocument) {
    Node kept;
    {
        Document doc;
        ASSERT_TRUE(doc.LoadXml("<r><a>text</a></r>"));
        // After the block this handle is the sole owner of the element. It keeps the element and
        // its text alive but not the ancestors, so ParentNode must answer null instead of reaching
        // a destroyed node.
        kept = doc.GetElementsByTagName("a")[0];
    }
    EXPECT_EQ(kept.Text(), "text");
    EXPECT_TRUE(kept.ParentNode().IsNull());
}

TEST(XmlDom, DeepNestingNeedsNoRecursion) {
    // Deep enough that one stack frame per level would be likely to exhaust a usual stack.
    // Parsing, searching, collecting text, writing and, at the end of the inner block, destroying
    // the tree all meet this depth.
    constexpr int kDepth = 200000;
    std::string text;
    for (int i = 0; i < kDepth; ++i)
        text += "<a>";
    text += "x";
    for (int i = 0; i < kDepth; ++i)
        text += "</a>";
    {
        Document doc;
        ASSERT_TRUE(doc.LoadXml(text));
        EXPECT_EQ(doc.GetElementsByTagName("a").size(), static_cast<size_t>(kDepth));
        EXPECT_EQ(doc.Text(), "x");
        const std::string written = doc.Xml();
        // Indenting by one tab per level would add about 200000 × 200000, or 40 billion, bytes
        // over the opening and closing tags. The input has 1,400,001 bytes, so the bound is some
        // 28 million and holds only if indentation stops growing with depth.
        EXPECT_LT(written.size(), text.size() * 20);
        Document back;
        ASSERT_TRUE(back.LoadXml(written));
        EXPECT_EQ(back.GetElementsByTagName("a").size(), static_cast<size_t>(kDepth));
    }
}

TEST(XmlDom, SaveFailureRaisesTheWin32Error) {
    suite::test::TempDir dir;
    Document doc;
    doc.AppendChild(Document::CreateElement("r"));
    // Win32 error 3 is ERROR_PATH_NOT_FOUND: the missing folders are reported, not created.
    EXPECT_EQ(ErrorOf([&] { doc.Save(dir / "no/such/folder/x.xml"); }), com::HResultFromWin32(3));
    // The unsupported name is accepted while the tree is built; the refusal comes from Save.
    Document odd = NewDeclaredDocument("Shift_JIS");
    EXPECT_EQ(ErrorOf([&] { odd.Save(dir / "x.xml"); }), com::E_FAIL);
}

TEST(XmlDom, EncodingHelpers) {
    EXPECT_EQ(Latin1ToUtf8("\xB5\xE4z"), "µäz");
    EXPECT_EQ(Utf8ToLatin1("µäz€\xF0\x9F\x98\x80"), "\xB5\xE4z??");
    EXPECT_TRUE(IsValidUtf8("µ€\xF0\x9F\x98\x80"));
    // In order: an overlong form of "/", the surrogate U+D800, U+110000 just above the highest
    // code point, a three-byte sequence cut after two, and a continuation byte with no lead.
    for (const char* bad : {"\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82", "\x80"})
        EXPECT_FALSE(IsValidUtf8(bad)) << bad;
}
