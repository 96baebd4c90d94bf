/*
 * Feeds XML texts to two readers, LoadXml, which fills a Document, and ReadXml, which calls a
 * handler as it goes, and checks that they agree. The first test runs a table of cases through
 * both and compares the recorded nodes with those taken from the document. The second looks at
 * ReadXml alone: the decoded values that reach a handler, and the position reported for a
 * malformed text.
 */
#include "platform/xml/Dom.h"

#include "fuzz/XmlReadProbe.h"

#include <gtest/gtest.h>

#include <string>

using namespace platform::xml;

namespace {

// Each text is read by the document and by the reading pass: both accept it or both
// refuse it, and an accepted text gives the same nodes either way.
TEST(ReadXml, AcceptsWhatTheDocumentAcceptsAndTellsItsNodes) {
    // One row of the table: what names the case in a failure message, and accepted is the verdict
    // expected of both readers.
    struct Case {
        const char* what;
        std::string text;
        bool accepted;
    };
    // 100000 elements inside one another around a single x, 700001 bytes in all. A reader that
    // called itself once per element could run out of stack here.
    const std::string deep = [] {
        std::string t;
        for (int i = 0; i < 100000; ++i)
            t += "<d>";
        t += "x";
        for (int i = 0; i < 100000; ++i)
            t += "</d>";
        return t;
    }();
    // The two texts with a NUL inside are built with an explicit length, since a string made from
    // the bare literal would stop at the NUL. In the first, 7 counts the four characters of the
    // element, the NUL and the two '<' after it, so the reader really is handed the bytes it must
    // leave unread.
    const Case cases[] = {
        {"declaration, rows, references",
         "<?xml version=\"1.0\" encoding=\"ISO8859-1\"?>\r\n<result><dbe tblname=\"MSData\" "
         "id=\"12\"/><dbe name=\"s&amp;1 &#x41;&#66;\" gelname='g\tx\r\ny'/></result>",
         true},
        {"byte-order mark", "\xEF\xBB\xBF<a/>", true},
        {"text, CDATA, comment and instruction inside",
         "<a>t&lt;<![CDATA[<c>\r\n]]><!-- n --><?pi  data ?>u</a>", true},
        {"white space alone: kept only as an element's only content",
         "<a> <b> </b> <c/> <d>\r\n</d><e><!--x--> </e></a> ", true},
        {"document type with internal subset before the element",
         "<!DOCTYPE r [<!ENTITY a \"b>\"> <!-- c> --> <?p q>?> <![ x ]]>]><r/>", true},
        {"end tag with white space", "<a></a \r\n>", true},
        {"deep nesting", deep, true},
        {"text after a NUL byte is not read", std::string("<a/>\0<<", 7), true},
        {"a NUL inside a tag ends the text there", std::string("<a/\0>", 5), false},
        {"instruction named like the declaration", "<a><?xml-stylesheet href='x'?></a>", true},
        {"the declaration's '?>' inside a later value",
         "<?xml version=\"1\"></xml><a b=\"?>\">?></a>", true},
        {"the declaration's '?>' in a later text", "<?xml version=\"1\">!</xml><a>?></a>", true},
        {"empty", "", false},
        {"no element", "<!--c-->", false},
        {"two elements", "<a/><b/>", false},
        {"text at the top", "<a/>t", false},
        {"CDATA at the top", "<![CDATA[x]]><a/>", false},
        {"unclosed element", "<a><b></b>", false},
        {"mismatched end tag", "<a></b>", false},
        {"end tag longer than its start", "<a></ab>", false},
        {"duplicate attribute", "<a b='1' c='2' b='3'/>", false},
        {"'<' in an attribute", "<a b='<'/>", false},
        {"unquoted attribute", "<a b=1/>", false},
        {"attributes not apart", "<a b='1'c='2'/>", false},
        {"undefined entity", "<a>&nbsp;</a>", false},
        {"bare ampersand", "<a b='x & y'/>", false},
        {"']]>' in text", "<a>x]]>y</a>", false},
        {"'--' in a comment", "<a><!-- x -- y --></a>", false},
        {"comment ending in '-'", "<a><!-- x ---></a>", false},
        {"declaration not first", " <?xml version='1.0'?><a/>", false},
        {"declaration without version", "<?xml encoding='UTF-8'?><a/>", false},
        {"declaration in capitals", "<?XML version='1.0'?><a/>", false},
        {"declaration inside an element", "<a><?xml version='1.0'?></a>", false},
        {"document type after the element", "<a/><!DOCTYPE a>", false},
        {"document type twice", "<!DOCTYPE a><!DOCTYPE a><a/>", false},
        {"invalid UTF-8", "<a>\xC0\xAF</a>", false},
        {"ends inside a tag", "<a/><", false},
        {"ends inside a start tag", "<a", false},
    };
    // Document, handler and error are made anew for each row, so neither nodes nor an error text
    // can carry over from the row before. The checks are EXPECT, so one failing row does not keep
    // the later ones from running.
    for (const Case& c : cases) {
        Document document;
        const bool loaded = document.LoadXml(c.text);
        suite::fuzz::RecordingHandler handler;
        ParseError error;
        const bool read = ReadXml(c.text, handler, &error);
        EXPECT_EQ(loaded, c.accepted) << c.what;
        EXPECT_EQ(read, c.accepted) << c.what;
        // Nodes are compared only for an accepted text. For a refused one the handler may already
        // have been given the nodes before the error, so its record says nothing.
        if (read) {
            EXPECT_EQ(handler.nodes, suite::fuzz::TreeNodes(document)) << c.what;
            EXPECT_TRUE(error.reason.empty()) << c.what;
        } else {
            EXPECT_NE(error.code, platform::com::S_OK) << c.what;
            EXPECT_FALSE(error.reason.empty()) << c.what;
        }
    }
}

TEST(ReadXml, GivesDecodedValuesAndWhereAnErrorStands) {
    // Writes what it is told into one string, attributes as name=value; and text in brackets, so a
    // single comparison checks values and order together. The views are copied into strings at
    // once, and the element's name and the node type are left out.
    struct Values : ReadHandler {
        void OnStartElement(std::string_view,
                            const std::vector<ReadAttribute>& attributes) override {
            for (const auto& a : attributes)
                seen += std::string(a.name) + "=" + std::string(a.value) + ";";
        }
        void OnText(NodeType, std::string_view text) override {
            seen += "[" + std::string(text) + "]";
        }
        std::string seen;
    } values;
    // In x the reference becomes '&'. In y the tab gives one space and the CR LF pair one more,
    // hence two spaces before z. The empty z still appears as "z=;". In the text, 233 becomes the
    // UTF-8 bytes C3 A9 and CR LF a single line feed.
    ASSERT_TRUE(ReadXml("<a x='1&amp;2' y=\"\t\r\nz\" z=''>p&#233;\r\nq</a>", values));
    EXPECT_EQ(values.seen, "x=1&2;y=  z;z=;[p\xC3\xA9\nq]");

    ParseError error;
    EXPECT_FALSE(ReadXml("<a>\n  <b></c>\n</a>", values, &error));
    EXPECT_EQ(error.line, 2);
    EXPECT_GT(error.column, 1);
}

} // namespace
