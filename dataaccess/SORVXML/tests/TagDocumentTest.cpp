/*
 * Tests CTagDocument as a reader and as an editor: moving among elements, matching names, decoding
 * text and attributes, refusing broken documents, and keeping its offset table right while the
 * text is edited. A document is filled with SetDoc or Load, and a search then sets a current
 * element and a current child, on which the reads and edits work. Several tests therefore call
 * ResetPos and FindElem before they go on. The checks on edits compare the document with a fresh
 * parse of its own text. Damaged, random and very deep input is covered as well, and the last test
 * replays texts found by a fuzzer.
 */
#include "dataaccess/SORVXML/TagDocument.h"
#include "platform/fs/FileSystem.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace VEXA::SORV;
namespace fs = platform::fs;

namespace {

// Opens the element table so that an edited document can be compared with a fresh parse
// of its own text: both must record the same offsets and the same tree.
class Inspected : public CTagDocument {
public:
    using CTagDocument::CTagDocument;

    // "" when the table matches a new parse of the text, else where it differs.
    std::string Mismatch() const {
        // Parses the current text into a second document and compares both trees from the child of
        // record 0 on, which is the root.
        Inspected fresh;
        if (!fresh.SetDoc(m_sDoc.c_str()))
            return "text no longer parses: " + fresh.GetError();
        return Compare(m_aPos[0].iElemChild, fresh, fresh.m_aPos[0].iElemChild);
    }

    int32_t Root() const { return m_aPos[0].iElemChild; }
    // Counts the records the table has room for, not those in use, which is what the test of its
    // growth needs.
    size_t TableSize() const { return m_aPos.size(); }
    int32_t Depth() const { return m_nDepth; }

private:
    // Steps through two sibling lists together and recurses into the children, so it uses one
    // stack frame per level of nesting. Only offsets and structure are compared; the record
    // numbers may differ after edits.
    std::string Compare(int32_t a, const Inspected& other, int32_t b) const {
        while (a && b) {
            const ElemPos& x = m_aPos[a];
            const ElemPos& y = other.m_aPos[b];
            if (x.nStartL != y.nStartL || x.nStartR != y.nStartR || x.nEndL != y.nEndL ||
                x.nEndR != y.nEndR || x.nNext != y.nNext)
                return "offsets of element at " + std::to_string(y.nStartL) + " (" +
                       other.x_GetTagName(b) + ")";
            std::string inner = Compare(x.iElemChild, other, y.iElemChild);
            if (!inner.empty())
                return inner;
            a = x.iElemNext;
            b = y.iElemNext;
        }
        // If one list still has an element when the other has ended, the trees differ.
        return a || b ? "different number of siblings" : "";
    }
};

TEST(TagDocumentTest, FindChildElemWalksSiblingsAndReadsTheirText) {
    CTagDocument doc;
    // The declaration and the comment ahead of the root must not be taken for elements.
    ASSERT_TRUE(doc.SetDoc("<?xml version=\"1.0\"?>\r\n<!-- c --><a><b>1</b><c/><b>2</b></a>"));
    EXPECT_TRUE(doc.FindElem("a"));
    EXPECT_TRUE(doc.FindChildElem("b"));
    EXPECT_EQ("1", doc.GetChildData());
    // The search starts behind the current child, so it passes c and finds the second b.
    EXPECT_TRUE(doc.FindChildElem("b"));
    EXPECT_EQ("2", doc.GetChildData());
    EXPECT_EQ("b", doc.GetChildTagName());
    EXPECT_FALSE(doc.FindChildElem("b"));
    EXPECT_EQ("2", doc.GetChildData()) << "a failed search keeps the current child";

    // At the top level only the root can be found, and only once.
    doc.ResetPos();
    // FindElem looks on one level only: b lies inside the root and is not found from the top.
    EXPECT_FALSE(doc.FindElem("b"));
    EXPECT_TRUE(doc.FindElem());
    EXPECT_FALSE(doc.FindElem());
}

TEST(TagDocumentTest, IntoAndOutOfElemMoveOneLevel) {
    Inspected doc;
    ASSERT_TRUE(doc.SetDoc("<r><x><y>deep</y></x><z/></r>"));
    EXPECT_FALSE(doc.OutOfElem()) << "no current element";
    // With no current element the call first finds the root and then enters it, which is why the
    // depth is 1 after a single call.
    EXPECT_TRUE(doc.IntoElem()) << "finds the root, then its first child";
    EXPECT_EQ("x", doc.GetTagName());
    EXPECT_EQ(1, doc.Depth());
    EXPECT_TRUE(doc.FindChildElem("y"));
    EXPECT_EQ("deep", doc.GetChildData());
    EXPECT_TRUE(doc.FindElem("z")) << "FindElem looks among the siblings of the current element";
    EXPECT_TRUE(doc.OutOfElem());
    EXPECT_EQ("r", doc.GetTagName());
    // Leaving a level makes the element just left the current child of its parent, so the position
    // is not lost.
    EXPECT_EQ("z", doc.GetChildTagName());
    EXPECT_EQ(0, doc.Depth());
    EXPECT_FALSE(doc.OutOfElem()) << "the root has no parent";
    EXPECT_TRUE(doc.IntoElem());
    // A failed move keeps the current element, as the next line shows.
    EXPECT_FALSE(doc.IntoElem()) << "z has no child";
    EXPECT_EQ("z", doc.GetTagName());
}

TEST(TagDocumentTest, NamesMatchUpToABlankEqualsSlashOrBracket) {
    CTagDocument doc;
    ASSERT_TRUE(doc.SetDoc("<r><pkx/><pk/></r>"));
    ASSERT_TRUE(doc.FindElem("r"));
    // The first child, pkx, begins with the same letters but must not match.
    EXPECT_TRUE(doc.FindChildElem("pk"));
    EXPECT_FALSE(doc.FindChildElem("pk")) << "pkx is not pk and pk was the last";
    doc.ResetPos();
    // The searched name also ends at a blank or bracket, so "r extra" finds r and "pkx[1]" finds
    // pkx; what follows the name is ignored and does not select by number.
    ASSERT_TRUE(doc.FindElem("r extra"));
    EXPECT_TRUE(doc.FindChildElem("pkx[1]"));
    EXPECT_EQ("pkx", doc.GetChildTagName());
}

TEST(TagDocumentTest, DocumentsWithoutARootGiveFalseAndNoElement) {
    CTagDocument doc;
    // One object takes the texts in turn, so a position left over from an earlier one would show
    // up here.
    for (const char* text :
         {static_cast<const char*>(nullptr), "", "   ", "</a>", "<?xml?>", "no tags at all"}) {
        EXPECT_FALSE(doc.SetDoc(text)) << (text ? text : "(null)");
        EXPECT_FALSE(doc.FindElem());
        EXPECT_FALSE(doc.IntoElem());
        EXPECT_EQ("", doc.GetAttrib("x"));
    }
    suite::test::TempDir dir;
    EXPECT_FALSE(doc.Load(dir / "missing.xml"));
    EXPECT_FALSE(doc.Load(dir.path())) << "a folder is not a document";
    // After the failed loads the document holds no text.
    EXPECT_EQ("", doc.GetDoc());
}

TEST(TagDocumentTest, MalformedDocumentsFailWithTheFirstError) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"<a>", "Element tag not found"},
        {"<a><b>text", "Element tag not found"},
        {"<", "Abrupt end within tag"},
        {"<a>x<", "Abrupt end within tag"},
        {"<a><   ", "Abrupt end within tag"},
        {"<\"a\"/>", "Tag starts with quote"},
        {"<a", "End of tag not found"},
        {"<a b=\"1\"", "End of tag not found"},
        {"<a><!-- open", "End of tag not found"},
        {"<?xml version=\"1.0\"", "End of tag not found"},
        {"<a><![CDATA[ x ]]", "End of tag not found"},
        {"<a><b></a>", "End tag does not correspond to b"},
        {"<a></b>", "End tag does not correspond to a"},
        {"<a></", "End tag not completed for element a"},
        {"<a><b></", "End tag not completed for element b"},
        {"<a></\"\"", "End tag not completed for element a"},
    };
    // A new object for each text is needed because the error message outlives a later success, and
    // an old one could hide a missing one.
    for (const auto& c : cases) {
        CTagDocument doc;
        EXPECT_FALSE(doc.SetDoc(c.text)) << c.text;
        // With nested elements the message names the innermost one still open: for a b that is
        // closed by the end tag of a, it is b.
        EXPECT_EQ(c.error, doc.GetError()) << c.text;
        EXPECT_FALSE(doc.FindElem()) << c.text;
        // SetDoc keeps a text that it could not parse, whereas a failed Load empties the document.
        EXPECT_EQ(c.text, doc.GetDoc()) << "the text stays";
    }
}

TEST(TagDocumentTest, AnEndTagCutOffAfterItsNameIsAccepted) {
    CTagDocument doc;
    // The name in the end tag is complete and only its bracket is missing, which is enough; a cut
    // before the name is an error, as the cases above show.
    EXPECT_TRUE(doc.SetDoc("<a>x</a"));
    EXPECT_TRUE(doc.SetDoc("<a>x</a  "));
    // Reading stops at the end of the root, so an unclosed element behind it does no harm and
    // cannot be found.
    EXPECT_TRUE(doc.SetDoc("<a>x</a>trailing <b> ignored"));
    EXPECT_TRUE(doc.SetDoc("<a/><b>second root is not indexed"));
    EXPECT_TRUE(doc.FindElem("a"));
    EXPECT_FALSE(doc.FindElem("b"));
}

TEST(TagDocumentTest, ParseErrorTextSurvivesASuccessfulParse) {
    CTagDocument doc;
    EXPECT_FALSE(doc.SetDoc("<a><b></a>"));
    EXPECT_TRUE(doc.SetDoc("<a/>"));
    // The message of the first text is still there after the second has parsed. Callers must go by
    // the returned value and read the message only after a failure.
    EXPECT_EQ("End tag does not correspond to b", doc.GetError());
}

TEST(TagDocumentTest, EveryPrefixAndByteFlipOfADocumentIsHandledSafely) {
    // Cut-off and damaged documents must either parse into a consistent index or fail;
    // reading what was indexed must stay inside the text.
    const std::string valid =
        "<?xml version=\"1.0\"?>\r\n<!DOCTYPE x><r a=\"1\" b = \"&lt;2&gt;\">\r\n"
        "<!-- note --><p q=\"v\">t&amp;x</p><e/><![CDATA[ <raw> ]]><s><t>1</t><t/></s>\r\n</r>\r\n";
    // Walks the root and its children and reads their names and data. The results are not
    // compared, because for damaged text only the agreement of table and text is certain.
    auto visit = [](Inspected& doc) {
        ASSERT_EQ("", doc.Mismatch());
        doc.ResetPos();
        doc.FindElem();
        doc.GetAttrib("a");
        doc.GetAttrib("b");
        while (doc.FindChildElem()) {
            doc.GetChildData();
            doc.GetChildTagName();
        }
    };
    // Runs from the empty text to the full one, so a cut falls behind each byte once.
    for (size_t n = 0; n <= valid.size(); ++n) {
        Inspected doc;
        if (doc.SetDoc(valid.substr(0, n).c_str()))
            visit(doc);
    }
    std::mt19937 rng(7);
    // Mostly characters with a meaning in markup, so that the damage hits the structure and not
    // just the words.
    const std::string alphabet = "<>/=\"'!?-[]& \r\nabc";
    for (int round = 0; round < 3000; ++round) {
        std::string text = valid;
        // Up to three bytes change per round: two draws may hit the same place, or put back the
        // character that was there.
        for (int k = 0; k < 3; ++k)
            text[rng() % text.size()] = alphabet[rng() % alphabet.size()];
        Inspected doc;
        if (doc.SetDoc(text.c_str()))
            visit(doc);
    }
}

TEST(TagDocumentTest, DeepNestingParsesWithoutExhaustingTheStack) {
    // Deep enough that a parser with one call per level would run out of stack. For the same
    // reason Mismatch is not used here, since Compare recurses once per level.
    const int depth = 200000;
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<a>";
    CTagDocument unclosed;
    // Without the end tags the text has to be refused, and this path also must cope with the full
    // depth.
    EXPECT_FALSE(unclosed.SetDoc(text.c_str()));
    EXPECT_EQ("Element tag not found", unclosed.GetError());

    for (int i = 0; i < depth; ++i)
        text += "</a>";
    Inspected closed;
    ASSERT_TRUE(closed.SetDoc(text.c_str()));
    int levels = 0;
    while (closed.IntoElem())
        ++levels;
    // The first IntoElem goes past the root to its child, so 200000 nested elements allow 199999
    // moves.
    EXPECT_EQ(depth - 1, levels);
}

TEST(TagDocumentTest, TableIsSizedFromTheTextAndGrowsByHalf) {
    Inspected doc;
    // Room for eight records exists before a text is set.
    EXPECT_EQ(8u, doc.TableSize());
    std::string text = "<r>";
    for (int i = 0; i < 20; ++i)
        text += "<e/>";
    text += "</r>";
    // 87 bytes: 9 records to start with; 22 are taken, and one more while the root's end
    // tag is recognised.
    ASSERT_TRUE(doc.SetDoc(text.c_str()));
    // Halves are rounded down: 9 + 4, 13 + 6, 19 + 9. The 22 records in use are record 0, the root
    // and its 20 children, so 19 are too few and 28 suffice.
    EXPECT_EQ(28u, doc.TableSize()) << "9 -> 13 -> 19 -> 28: grows by half each time";
}

TEST(TagDocumentTest, AttributesNeedDoubleQuotes) {
    CTagDocument doc;
    ASSERT_TRUE(doc.SetDoc("<a one=\"1\" two = \"2\" three='3' four=4 five=\"5\"/>"));
    ASSERT_TRUE(doc.FindElem());
    EXPECT_EQ("1", doc.GetAttrib("one"));
    EXPECT_EQ("2", doc.GetAttrib("two")) << "blanks around = do not matter";
    EXPECT_EQ("", doc.GetAttrib("three"));
    EXPECT_EQ("", doc.GetAttrib("four"));
    EXPECT_EQ("", doc.GetAttrib("missing"));
    // An empty name matches no attribute.
    EXPECT_EQ("", doc.GetAttrib(""));
    // Single quotes and bare values are tokens of their own, so "five" is still found.
    EXPECT_EQ("5", doc.GetAttrib("five"));
}

TEST(TagDocumentTest, AGreaterThanInsideAQuotedValueClosesTheStartTag) {
    CTagDocument doc;
    ASSERT_TRUE(doc.SetDoc("<r><a v=\"x>y\">text</a></r>"));
    ASSERT_TRUE(doc.FindElem());
    ASSERT_TRUE(doc.FindChildElem("a"));
    // The start tag ends at the bracket inside the quotes, so the rest of the value is counted as
    // text of the element.
    EXPECT_EQ("y\">text", doc.GetChildData());
    ASSERT_TRUE(doc.IntoElem());
    // Reading the attribute follows the quotes and not the recorded end of the tag, so it still
    // gets the whole value.
    EXPECT_EQ("x>y", doc.GetAttrib("v"));
    // Its value runs past the tag's end: replacing it would tear the element apart.
    EXPECT_FALSE(doc.SetAttrib("v", "z"));
    EXPECT_EQ("<r><a v=\"x>y\">text</a></r>", doc.GetDoc());
}

TEST(TagDocumentTest, NamedEntitiesAreDecodedOthersStay) {
    CTagDocument doc;
    ASSERT_TRUE(doc.SetDoc(
        "<r v=\"&quot;q&apos;&amp;amp;\"><t>&lt;a&gt; &amp; &apos;&quot; &#65; & &am</t></r>"));
    ASSERT_TRUE(doc.FindElem());
    // Decoding goes over the text once: the entity for the ampersand followed by "amp;" gives
    // "&amp;", which is not decoded again.
    EXPECT_EQ("\"q'&amp;", doc.GetAttrib("v"));
    ASSERT_TRUE(doc.FindChildElem());
    // Numeric references and incomplete entities come back unchanged; only the named ones are
    // replaced.
    EXPECT_EQ("<a> & '\" &#65; & &am", doc.GetChildData());

    // Entities cut off by the end of a value or text are copied as they stand: decoding
    // never looks past the range it was given.
    ASSERT_TRUE(doc.SetDoc("<r a=\"&\" b=\"&quot\" c=\"x&lt\"><t>&amp</t><u>&</u></r>"));
    ASSERT_TRUE(doc.FindElem());
    EXPECT_EQ("&", doc.GetAttrib("a"));
    EXPECT_EQ("&quot", doc.GetAttrib("b"));
    EXPECT_EQ("x&lt", doc.GetAttrib("c"));
    ASSERT_TRUE(doc.FindChildElem());
    EXPECT_EQ("&amp", doc.GetChildData());
    ASSERT_TRUE(doc.FindChildElem());
    EXPECT_EQ("&", doc.GetChildData());
}

TEST(TagDocumentTest, ElementTextKeepsBlanksCDataIsRaw) {
    CTagDocument doc;
    ASSERT_TRUE(doc.SetDoc("<r><t>  two words  </t><c> \r\n<![CDATA[ a &lt; <b> ]]>  </c>"
                           "<h><x/>text</h><e/><o></o><short><![CDATA[]]></short></r>"));
    ASSERT_TRUE(doc.FindElem());
    // In the order of the children t, c, h, e, o and short. Blanks around a CDATA section are
    // dropped but those inside it are kept, and h gives nothing because an element comes before
    // its text.
    const std::vector<std::string> expected = {"  two words  ", " a &lt; <b> ", "", "", "", ""};
    for (const std::string& text : expected) {
        ASSERT_TRUE(doc.FindChildElem());
        EXPECT_EQ(text, doc.GetChildData()) << doc.GetChildTagName();
    }
}

TEST(TagDocumentTest, AddChildBelowAnEmptyElementOpensIt) {
    Inspected doc;
    ASSERT_TRUE(doc.SetDoc("<r><e a=\"1\"/></r>"));
    ASSERT_TRUE(doc.FindElem());
    ASSERT_TRUE(doc.IntoElem());
    ASSERT_TRUE(doc.AddChildElem("n", "a<b&c>d"));
    // The empty element is split into a start and an end tag, with a line break behind the start
    // tag and one behind the new child.
    EXPECT_EQ("<r><e a=\"1\">\r\n<n>a&lt;b&amp;c&gt;d</n>\r\n</e></r>", doc.GetDoc());
    EXPECT_EQ("a<b&c>d", doc.GetChildData());
    EXPECT_EQ("", doc.Mismatch());
    ASSERT_TRUE(doc.AddChildElem("m"));
    // The second child goes behind the first and its line break, so no blank line appears between
    // them.
    EXPECT_EQ("<r><e a=\"1\">\r\n<n>a&lt;b&amp;c&gt;d</n>\r\n<m/>\r\n</e></r>", doc.GetDoc());
    EXPECT_EQ("", doc.Mismatch());
}

TEST(TagDocumentTest, AddChildGoesAfterTheCurrentOrLastChild) {
    Inspected doc;
    ASSERT_TRUE(doc.SetDoc("<r>text<a/>\r\n<b/>\r\n</r>"));
    ASSERT_TRUE(doc.FindElem());
    // FindElem has left no current child, so the new element goes behind the last one, b.
    ASSERT_TRUE(doc.AddChildElem("c", ""));
    EXPECT_EQ("<r>text<a/>\r\n<b/>\r\n<c/>\r\n</r>", doc.GetDoc());
    EXPECT_FALSE(doc.FindElem()) << "the root has no sibling";
    doc.ResetPos();
    ASSERT_TRUE(doc.FindElem());
    ASSERT_TRUE(doc.FindChildElem("a"));
    // Now a is current, so d goes directly behind it and b and c move along.
    ASSERT_TRUE(doc.AddChildElem("d", "4"));
    EXPECT_EQ("<r>text<a/>\r\n<d>4</d>\r\n<b/>\r\n<c/>\r\n</r>", doc.GetDoc());
    EXPECT_EQ("", doc.Mismatch());

    Inspected content;
    ASSERT_TRUE(content.SetDoc("<r>only text</r>"));
    ASSERT_TRUE(content.FindElem());
    ASSERT_TRUE(content.AddChildElem("x"));
    // Existing text stays in front of the new element, and no line break is put between them.
    EXPECT_EQ("<r>only text<x/>\r\n</r>", content.GetDoc());
    EXPECT_EQ("", content.Mismatch());
}

TEST(TagDocumentTest, EditsRefuseWhatCannotBeReadBack) {
    CTagDocument doc;
    // Nothing has been set or found yet, so there is no element these three edits could work on.
    EXPECT_FALSE(doc.AddChildElem("x")) << "no current element";
    EXPECT_FALSE(doc.SetAttrib("x", "1"));
    EXPECT_FALSE(doc.RemoveChildElem());
    ASSERT_TRUE(doc.SetDoc("<r/>"));
    ASSERT_TRUE(doc.FindElem());
    // Names that could not be read back as one name: empty, or holding a blank, a tab or a
    // character that ends or alters a tag.
    for (const char* name : {"", "a b", "a>b", "a/b", "a=b", "\"a", "a?", "!a", "a\tb"}) {
        EXPECT_FALSE(doc.AddChildElem(name, "1")) << name;
        EXPECT_FALSE(doc.SetAttrib(name, "1")) << name;
    }
    EXPECT_FALSE(doc.AddChildElem(nullptr));
    // After all the refusals the root is still in its short form, so it was not even opened.
    EXPECT_EQ("<r/>", doc.GetDoc());
}

TEST(TagDocumentTest, SetAttribEncodesAndReplacesOnlyTheValue) {
    Inspected doc;
    ASSERT_TRUE(doc.SetDoc("<r><e/><f x=\"old\" y=\"2\">t</f><g/></r>"));
    ASSERT_TRUE(doc.FindElem());
    // Five characters are encoded, and the value comes back in its original form when it is read.
    ASSERT_TRUE(doc.SetAttrib("q", "say \"hi\" & 'bye' <now>"));
    EXPECT_EQ("<r q=\"say &quot;hi&quot; &amp; &apos;bye&apos; &lt;now&gt;\"><e/>"
              "<f x=\"old\" y=\"2\">t</f><g/></r>",
              doc.GetDoc());
    EXPECT_EQ("say \"hi\" & 'bye' <now>", doc.GetAttrib("q"));
    EXPECT_EQ("", doc.Mismatch());
    ASSERT_TRUE(doc.SetAttrib("q", "1"));
    EXPECT_EQ("<r q=\"1\"><e/><f x=\"old\" y=\"2\">t</f><g/></r>", doc.GetDoc());

    ASSERT_TRUE(doc.IntoElem()); // e, an empty element: new attributes go before "/>"
    ASSERT_TRUE(doc.SetAttrib("k", "v"));
    ASSERT_TRUE(doc.FindElem("f"));
    // An empty value keeps the attribute with empty quotes; it is not a way to remove it.
    ASSERT_TRUE(doc.SetAttrib("x", ""));
    ASSERT_TRUE(doc.SetAttrib("z", "3"));
    EXPECT_EQ("<r q=\"1\"><e k=\"v\"/><f x=\"\" y=\"2\" z=\"3\">t</f><g/></r>", doc.GetDoc());
    // Three elements were edited with values of different length, so the offsets behind each of
    // them had to follow.
    EXPECT_EQ("", doc.Mismatch());
}

TEST(TagDocumentTest, RemoveChildLeavesThePreviousSiblingCurrent) {
    Inspected doc;
    ASSERT_TRUE(doc.SetDoc("<r>\r\n<a>1</a>\r\n<b>2</b>\r\n</r>"));
    ASSERT_TRUE(doc.FindElem());
    ASSERT_TRUE(doc.FindChildElem("a"));
    ASSERT_TRUE(doc.RemoveChildElem());
    EXPECT_EQ("", doc.GetChildTagName()) << "the first child had no predecessor";
    // The line break behind the removed child goes with it, while the one in front of it stays.
    EXPECT_EQ("<r>\r\n<b>2</b>\r\n</r>", doc.GetDoc());
    EXPECT_EQ("", doc.Mismatch());
    ASSERT_TRUE(doc.FindChildElem());
    EXPECT_EQ("2", doc.GetChildData());
    ASSERT_TRUE(doc.RemoveChildElem());
    // The child removed before was the first, so there is no current child left to remove.
    EXPECT_FALSE(doc.RemoveChildElem());
    EXPECT_EQ("<r>\r\n</r>", doc.GetDoc());
    EXPECT_EQ("", doc.Mismatch());
}

TEST(TagDocumentTest, RemoveChildElemsEndsLikeRemovingOneByOne) {
    // Places pk first, last and next to others, with and without line breaks. The pk inside y is
    // not a child of the root and must stay.
    const char* text = "<r><pk/><x/>\r\n<pk>1</pk><y><pk/></y>\r\n<pk>2</pk>\r\n<z/><pk/></r>";
    for (const char* name : {"pk", "x", "none", ""}) {
        Inspected bulk, single;
        ASSERT_TRUE(bulk.SetDoc(text));
        ASSERT_TRUE(single.SetDoc(text));
        ASSERT_TRUE(bulk.FindElem());
        ASSERT_TRUE(single.FindElem());
        ASSERT_TRUE(bulk.RemoveChildElems(name));
        // After a removal the previous sibling is current, so the search goes on from the gap and
        // misses no child.
        while (single.FindChildElem(name))
            single.RemoveChildElem();
        EXPECT_EQ(single.GetDoc(), bulk.GetDoc()) << name;
        EXPECT_EQ(single.GetChildTagName(), bulk.GetChildTagName()) << name;
        EXPECT_EQ("", bulk.Mismatch()) << name;
        // Adding a child makes the internal position visible: both documents must put the new
        // element in the same place.
        ASSERT_TRUE(bulk.AddChildElem("n"));
        ASSERT_TRUE(single.AddChildElem("n"));
        EXPECT_EQ(single.GetDoc(), bulk.GetDoc()) << name;
    }
}

TEST(TagDocumentTest, RandomEditsKeepTheIndexConsistent) {
    std::mt19937 rng(11);
    Inspected doc;
    ASSERT_TRUE(
        doc.SetDoc("<root>\r\n<a x=\"1\"><b/></a>\r\n<!-- c -->\r\n<c>t</c>\r\n</root>\r\n"));
    const char* names[] = {"a", "b", "c", "d"};
    // The document is carried from step to step, so an error in the table would be met by the
    // later edits too.
    for (int step = 0; step < 2000; ++step) {
        // A random position: down a few levels, along a few siblings.
        doc.ResetPos();
        doc.FindElem();
        // Goes down up to three levels and stops early at an element without children.
        const int down = static_cast<int>(rng() % 4);
        for (int i = 0; i < down && doc.IntoElem(); ++i) {
        }
        // Moves over at most two children; if none is found there is no current child, and a
        // removal is then refused.
        const int along = static_cast<int>(rng() % 3);
        for (int i = 0; i < along; ++i)
            doc.FindChildElem();
        const char* name = names[rng() % 4];
        // The results are ignored, since a refused edit must also leave table and text in
        // agreement. Only children are removed, so the root is still there for the next step.
        switch (rng() % 5) {
        case 0:
            doc.AddChildElem(name);
            break;
        case 1:
            doc.AddChildElem(name, "v<&>");
            break;
        case 2:
            doc.SetAttrib(name, std::to_string(rng() % 1000).c_str());
            break;
        case 3:
            doc.RemoveChildElem();
            break;
        case 4:
            doc.RemoveChildElems(name);
            break;
        }
        ASSERT_EQ("", doc.Mismatch()) << "step " << step << ":\n" << doc.GetDoc();
    }
}

TEST(TagDocumentTest, LoadStopsAtTheFirstNulAndSaveWritesBytes) {
    suite::test::TempDir dir;
    const std::string path = dir / "doc.xml";
    // The length is given because the text holds a NUL: ten bytes stand before it and three of the
    // 14 behind it.
    ASSERT_TRUE(fs::WriteFile(path, std::string("<a>x</a>\r\n\0<b/>", 14)));
    CTagDocument doc;
    ASSERT_TRUE(doc.Load(path));
    EXPECT_EQ("<a>x</a>\r\n", doc.GetDoc());

    ASSERT_TRUE(fs::WriteFile(path, "<a>"));
    EXPECT_FALSE(doc.Load(path));
    EXPECT_EQ("", doc.GetDoc()) << "a failed load empties the document";
    EXPECT_EQ("Element tag not found", doc.GetError());
    ASSERT_TRUE(fs::WriteFile(path, ""));
    // An empty file has no root, so loading it fails too.
    EXPECT_FALSE(doc.Load(path));

    ASSERT_TRUE(doc.SetDoc("<a>\r\n<b/>\n</a>"));
    ASSERT_TRUE(doc.Save(path));
    std::string bytes;
    ASSERT_TRUE(fs::ReadFile(path, bytes));
    // The carriage return and the single line feed both come out as they were set.
    EXPECT_EQ("<a>\r\n<b/>\n</a>", bytes) << "line ends are not translated";
    // A null text empties the document. Saving it still succeeds and replaces the file with an
    // empty one.
    doc.SetDoc(nullptr);
    ASSERT_TRUE(doc.Save(path));
    ASSERT_TRUE(fs::ReadFile(path, bytes));
    EXPECT_EQ("", bytes);
    EXPECT_FALSE(doc.Save(dir / "no\\such\\folder\\x.xml"));
}

} // namespace

// Texts of the fuzz target tag_document that broke its property with the earlier reader
// (a child added to an element was lost when the written text was read again), and
// their plain forms: each is refused, or keeps the child. Forms that are well-formed
// must still read.
TEST(TagDocumentTest, FuzzFoundTextsRefuseOrKeepAnAddedChild) {
    // kEither is for the raw fuzzer texts: whether they are read is left open, and only the
    // property below must hold if they are.
    enum Reads { kRefused, kReads, kEither };
    struct Case {
        std::string text;
        Reads reads;
    } cases[] = {
        // As the fuzzer found them.
        {std::string("\xff"
                     "O>0\xff"
                     "O/>\x01"
                     "\x02"
                     "><\xff"
                     "\xff"
                     "OO//>\xff"
                     "O/>",
                     23),
         kEither},
        {"4\x3f"
         "xms0800\xff"
         "s<   `l\x1d"
         "s<         j\x09"
         "\x09"
         "\x09"
         "ass<\xff"
         "\xff"
         "\xff"
         "\xff"
         "//>\xfe"
         "mreth",
         kEither},
        {"<d><d></\"<</d", kRefused}, // a quoted text in place of the end tag's name
        {"<a//>", kRefused},
        {"<a x=\"1\"//>", kRefused},
        {"<a //>", kRefused},
        {"<r><a//></r>", kRefused},
        {"<a x=\"1\" y='+-ot<u(]//></d></a>", kRefused},
        {"<?xml version=\"1.0\"?>\r\n<a x=\"1\" y='+- note(]-~><d><1.\xef\xef\xef//></d></a>",
         kRefused},
        {"<a/>", kReads},
        {"<a x=\"1/2\"/>", kReads},
        {"<a/ />", kReads},
        {"<a x='/'>t</a>", kReads},
        {"<r><a/><b x=\"//\"/></r>", kReads},
    };
    for (const Case& c : cases) {
        CTagDocument doc;
        const bool read = doc.SetDoc(c.text.c_str());
        if (c.reads != kEither) {
            EXPECT_EQ(read, c.reads == kReads) << c.text << ": " << doc.GetError();
        }
        // A refused text has no element to add to, so there is nothing more to check.
        if (!read)
            continue;
        // The root, then its first child when it has one.
        for (int level = 0; level < 2; ++level) {
            // Each level starts from the unchanged text, so the child added to the root does not
            // affect the second pass.
            CTagDocument edit;
            ASSERT_TRUE(edit.SetDoc(c.text.c_str()));
            ASSERT_TRUE(edit.FindElem());
            // The first child is entered only on the second pass; a root without children has
            // nothing to test there.
            if (level == 1 && !(edit.FindChildElem() && edit.IntoElem()))
                continue;
            ASSERT_TRUE(edit.AddChildElem("fz", "added")) << c.text;
            CTagDocument again;
            // The written text has to parse again. A slash misread in a start tag, for example,
            // would let the new child end up outside its parent.
            ASSERT_TRUE(again.SetDoc(edit.GetDoc().c_str())) << edit.GetDoc();
            ASSERT_TRUE(again.FindElem());
            if (level == 1) {
                // Follows the same path in the reread document, so the child is looked for in the
                // element it was added to.
                ASSERT_TRUE(again.FindChildElem() && again.IntoElem()) << edit.GetDoc();
            }
            // Searched by name, because the element may have had other children before. Its data
            // must have survived as well.
            EXPECT_TRUE(again.FindChildElem("fz") && again.GetChildData() == "added")
                << c.text << " -> " << edit.GetDoc();
        }
    }
}
