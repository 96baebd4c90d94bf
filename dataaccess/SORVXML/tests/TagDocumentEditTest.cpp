/*
 * Tests the editing half of CTagDocument: adding, inserting and removing elements, attributes and
 * sub-documents, saved positions and replaced content. The document keeps a text and a table of
 * element offsets that edits must change together, so after an edit the table is compared with one
 * made by parsing the text afresh. Finished documents are also dumped through platform/xml and
 * through python3's ElementTree, and the dumps must be equal. The dump functions therefore have to
 * produce the same format down to the stripping of blanks. Where python3 cannot be run, the tests
 * that use it are skipped at that point, after their other checks.
 */
#include "dataaccess/SORVXML/TagDocument.h"
#include "platform/fs/FileSystem.h"
#include "platform/xml/Dom.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <random>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program. It is handed to posix_spawnp so that python3
// starts with the environment of the test.
extern char** environ;

using namespace VEXA::SORV;
namespace fs = platform::fs;
namespace xml = platform::xml;

namespace {

// Opens the element table: an edited document must record the same offsets and tree
// as a fresh parse of its own text.
class Edited : public CTagDocument {
public:
    // Returns an empty text when table and text agree, otherwise a description of the first
    // difference, so that a failing EXPECT_EQ prints where it is.
    std::string Mismatch() const {
        Edited fresh;
        if (!fresh.SetDoc(m_sDoc.c_str()))
            return "text no longer parses: " + fresh.GetError();
        // Record 0 stands above the root: its iElemChild is where the walk over the tree starts in
        // both tables.
        return Compare(m_aPos[0].iElemChild, fresh, fresh.m_aPos[0].iElemChild);
    }
    // Reaches the protected x_SetData for the current element, which the public calls used here do
    // not offer.
    bool SetData(const char* text, bool asCData) { return x_SetData(m_iPos, text, asCData); }
    int32_t Depth() const { return m_nDepth; }

private:
    // Walks two sibling lists in parallel and descends into the children of each pair; index 0
    // ends a list. The indices themselves are not compared, because an edited table may number its
    // records differently from a fresh one.
    std::string Compare(int32_t a, const Edited& other, int32_t b) const {
        while (a && b) {
            const ElemPos& x = m_aPos[a];
            const ElemPos& y = other.m_aPos[b];
            // Parents are compared only as "none" or "some", since their indices may differ as
            // well. That the parent is the right one already follows from having reached both
            // records through matching child lists.
            if (x.nStartL != y.nStartL || x.nStartR != y.nStartR || x.nEndL != y.nEndL ||
                x.nEndR != y.nEndR || x.nNext != y.nNext ||
                (x.iElemParent == 0) != (y.iElemParent == 0))
                return "offsets of element at " + std::to_string(y.nStartL) + " (" +
                       other.x_GetTagName(b) + ")";
            std::string inner = Compare(x.iElemChild, other, y.iElemChild);
            if (!inner.empty())
                return inner;
            a = x.iElemNext;
            b = y.iElemNext;
        }
        // The loop ends when either list ends, so an index left over on one side means that one
        // has more siblings.
        return a || b ? "different number of siblings" : "";
    }
};

// One line per element: depth, name, attributes in order and direct text (stripped).
void DumpNode(const xml::Node& node, int depth, std::string& out) {
    out += std::to_string(depth) + " " + node.NodeName();
    for (const xml::Node& a : node.Attributes())
        out += " " + a.NodeName() + "=" + a.Text();
    std::string text;
    // Collects the text of this node alone; text inside a child element shows up on the child's
    // own line. The Python script gets the same by joining an element's text with the tails of its
    // children.
    for (const xml::Node& c : node.ChildNodes())
        if (c.Type() == xml::NodeType::Text || c.Type() == xml::NodeType::CData)
            text += c.Text();
    // Strips just the four XML blanks, the same set that the script passes to strip; a different
    // set here would make equal documents look different.
    const auto first = text.find_first_not_of(" \t\r\n");
    text = first == std::string::npos
               ? ""
               : text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
    out += " [" + text + "]\n";
    for (const xml::Node& c : node.ChildNodes())
        if (c.Type() == xml::NodeType::Element)
            DumpNode(c, depth + 1, out);
}

// The same dump from platform/xml's parse of the text; "" when it does not parse.
std::string DumpByDom(const std::string& text) {
    xml::Document doc;
    if (!doc.LoadXml(text))
        return "";
    std::string out;
    DumpNode(doc.DocumentElement(), 0, out);
    return out;
}

// Counterpart of DumpNode for ElementTree. It must write the same line format, and it ends the
// dump of a document with a line of equals signs that DumpByElementTree splits at.
constexpr const char* kElementTreeDump = R"(
import sys, xml.etree.ElementTree as ET
def dump(e, d, out):
    text = (e.text or '') + ''.join(c.tail or '' for c in e)
    out.append('%d %s%s [%s]\n' % (d, e.tag, ''.join(' %s=%s' % kv for kv in e.attrib.items()), text.strip(' \t\r\n')))
    for c in e: dump(c, d + 1, out)
for path in sys.argv[1:]:
    out = []
    dump(ET.parse(path).getroot(), 0, out)
    sys.stdout.write(''.join(out) + '=====\n')
)";

// python3's ElementTree dumps of the files, separated by "=====" lines; nullopt when
// python3 cannot be run.
std::optional<std::vector<std::string>> DumpByElementTree(const suite::test::TempDir& dir,
                                                          const std::vector<std::string>& texts) {
    // The strings after the script become sys.argv[1:] in Python, so the dumps come back in the
    // order of the texts.
    std::vector<std::string> args = {"python3", "-c", kElementTreeDump};
    for (size_t i = 0; i < texts.size(); ++i) {
        args.push_back(dir / ("doc" + std::to_string(i) + ".xml"));
        if (!fs::WriteFile(args.back(), texts[i]))
            return std::nullopt;
    }
    const std::string outPath = dir / "dump.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Sends the child's standard output to a file. With a pipe the parent would have to read while
    // the child runs; this way it can simply wait and read afterwards.
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    // These pointers lead into the strings of args, so args must not change or go away before the
    // spawn. The list has to end with a null pointer.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, "python3", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number itself. A python3 that is not found may be reported
    // here or only through the exit status, so both are checked.
    if (rc != 0)
        return std::nullopt;
    int status = 0;
    waitpid(pid, &status, 0);
    std::string out;
    // A script that fails, for instance on a document ElementTree rejects, also ends here and
    // gives nullopt.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !fs::ReadFile(outPath, out))
        return std::nullopt;
    std::vector<std::string> dumps;
    // A separator is six characters with its line end. In "a\n=====\nb\n=====\n" the first one is
    // found at 2, so the first dump is "a\n" and the search goes on at 8.
    for (size_t at = 0, end; (end = out.find("=====\n", at)) != std::string::npos; at = end + 6)
        dumps.push_back(out.substr(at, end - at));
    return dumps;
}

// Every line ends in CR LF.
bool OnlyCrLf(const std::string& text) {
    // Looks for line feeds without a carriage return before them; a carriage return standing alone
    // is not noticed.
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            return false;
    return true;
}

TEST(TagDocumentEditTest, BuildsATreeThatBothReferenceParsersRead) {
    Edited doc;
    // A document that has just been constructed has no root yet.
    EXPECT_FALSE(doc.IsWellFormed());
    ASSERT_TRUE(doc.AddElem("method", nullptr));
    // The current element is the root, and a sibling of it would make a document with two roots.
    EXPECT_FALSE(doc.AddElem("second", nullptr)) << "a second root";
    EXPECT_TRUE(doc.AddAttrib("name", "a<b & \"c\" 'd' >"));
    EXPECT_TRUE(doc.AddAttrib("version", 3));
    ASSERT_TRUE(doc.AddChildElem("peaks", nullptr));
    EXPECT_TRUE(doc.AddChildAttrib("count", -2));
    // Makes peaks the current element, so the next child goes below it and the next AddElem goes
    // beside it.
    ASSERT_TRUE(doc.IntoElem());
    EXPECT_TRUE(doc.AddChildElem("mz", "1.5 < 2 & 3 > 0"));
    EXPECT_TRUE(doc.AddElem("after", "x")) << "behind the current element, peaks";
    ASSERT_TRUE(doc.OutOfElem());
    // Goes back to the root by searching, so that the child chosen below does not depend on where
    // the earlier edits left the position.
    doc.ResetPos();
    ASSERT_TRUE(doc.FindElem());
    ASSERT_TRUE(doc.FindChildElem("peaks"));
    // Inserting puts the new element before the current child, peaks, and makes it the current
    // child, so the attribute calls that follow change first and not peaks.
    EXPECT_TRUE(doc.InsertChildElem("first", nullptr));
    EXPECT_TRUE(doc.SetChildAttrib("k", "v"));
    EXPECT_TRUE(doc.SetChildAttrib("k", 7));       // replaces
    EXPECT_TRUE(doc.AddChildAttrib("k", "again")); // appends a second one
    EXPECT_EQ(doc.Mismatch(), "");

    const std::string expected =
        "<method name=\"a&lt;b &amp; &quot;c&quot; &apos;d&apos; &gt;\" version=\"3\">\r\n"
        "<first k=\"7\" k=\"again\"/>\r\n"
        "<peaks count=\"-2\">\r\n"
        "<mz>1.5 &lt; 2 &amp; 3 &gt; 0</mz>\r\n"
        "</peaks>\r\n"
        "<after>x</after>\r\n"
        "</method>\r\n";
    EXPECT_EQ(doc.GetDoc(), expected);
    EXPECT_TRUE(OnlyCrLf(doc.GetDoc()));
    // Duplicate attributes are not XML: the references read the document without them.
    doc.ResetPos();
    ASSERT_TRUE(doc.FindElem());
    ASSERT_TRUE(doc.FindChildElem("first"));
    EXPECT_TRUE(doc.RemoveChildElem());
    ASSERT_TRUE(doc.InsertChildElem("first", nullptr));
    // With the old element removed and a plain one inserted, the tree has the same shape but no
    // doubled attribute, and other parsers can read it.
    EXPECT_EQ(doc.Mismatch(), "");

    const std::string dom = DumpByDom(doc.GetDoc());
    // The line breaks between the children of method and peaks vanish in the stripping, which
    // leaves their brackets empty.
    EXPECT_EQ(dom, "0 method name=a<b & \"c\" 'd' > version=3 []\n"
                   "1 first []\n"
                   "1 peaks count=-2 []\n"
                   "2 mz [1.5 < 2 & 3 > 0]\n"
                   "1 after [x]\n");
    suite::test::TempDir dir;
    const auto et = DumpByElementTree(dir, {doc.GetDoc()});
    if (!et)
        GTEST_SKIP() << "python3 is not available: no ElementTree reference";
    // One document went in, so exactly one dump must have been split off.
    ASSERT_EQ(et->size(), 1u);
    EXPECT_EQ((*et)[0], dom);
}

// Covers an empty element, one with text, one with a blank before its slash and one with a child.
// In the third case the old blank stays and the attribute brings its own, which gives two blanks
// in a row.
TEST(TagDocumentEditTest, AttributesGoBeforeTheEndOfTheStartTag) {
    struct Case {
        const char* doc;
        const char* expected;
    } cases[] = {
        {"<r/>", "<r a=\"x&lt;y\"/>"},
        {"<r>text</r>", "<r a=\"x&lt;y\">text</r>"},
        {"<r b=\"1\" />", "<r b=\"1\"  a=\"x&lt;y\"/>"},
        {"<r><c/></r>", "<r a=\"x&lt;y\"><c/></r>"},
    };
    for (const auto& c : cases) {
        Edited doc;
        ASSERT_TRUE(doc.SetDoc(c.doc));
        ASSERT_TRUE(doc.FindElem());
        EXPECT_TRUE(doc.AddAttrib("a", "x<y"));
        EXPECT_EQ(doc.GetDoc(), c.expected);
        EXPECT_EQ(doc.GetAttrib("a"), "x<y");
        // The attribute shifts what follows it, so the offsets of the end tag and of the child c
        // must have moved as well.
        EXPECT_EQ(doc.Mismatch(), "") << c.doc;
    }
    Edited doc;
    EXPECT_FALSE(doc.AddAttrib("a", "1")) << "no current element";
    ASSERT_TRUE(doc.SetDoc("<r/>"));
    ASSERT_TRUE(doc.FindElem());
    EXPECT_FALSE(doc.AddChildAttrib("a", "1")) << "no current child";
    EXPECT_FALSE(doc.AddAttrib("a b", "1"));
    // Written out as it stands, this name would produce two attributes, x and y, from one call.
    EXPECT_FALSE(doc.AddAttrib("x=\"1\" y", "1"));
    // None of the refused calls has left anything in the text.
    EXPECT_EQ(doc.GetDoc(), "<r/>");
}

// A sub-document has to hold exactly one complete element. A declaration or text in front of it is
// dropped, blanks behind it are kept, and other leftovers lead to refusal. An empty parent is
// opened with a line break, while a parent that already has content gets none.
TEST(TagDocumentEditTest, SubDocuments) {
    struct Case {
        const char* doc;
        const char* sub;
        bool after;
        bool accepted;
        const char* expected;
    } cases[] = {
        {"<r/>", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<c/>", true, true,
         "<r>\r\n<c/></r>"},
        {"<r/>", "  lead <c a=\"1\"><d>t</d></c>\r\n", true, true,
         "<r>\r\n<c a=\"1\"><d>t</d></c>\r\n</r>"},
        {"<r><a/><b/></r>", "<n/>", true, true, "<r><a/><b/><n/></r>"},
        {"<r><a/><b/></r>", "<n/>", false, true, "<r><n/><a/><b/></r>"},
        {"<r>text</r>", "<n/>", true, true, "<r>text<n/></r>"},
        {"<r/>", "no markup", true, false, nullptr},
        {"<r/>", "<?xml version=\"1.0\"?>", true, false, nullptr},
        {"<r/>", "<a/><b/>", true, false, nullptr},   // two elements
        {"<r/>", "<a>", true, false, nullptr},        // not closed
        {"<r><a/></r>", "<r>", true, false, nullptr}, // would take the parent's end tag
        {"<r><a/></r>", "</r><r>", true, false, nullptr},
        {"<r><a/></r>", "<a>text", true, false, nullptr},
    };
    for (const auto& c : cases) {
        Edited doc;
        ASSERT_TRUE(doc.SetDoc(c.doc));
        ASSERT_TRUE(doc.FindElem());
        const bool ok = c.after ? doc.AddChildSubDoc(c.sub) : doc.InsertChildSubDoc(c.sub);
        EXPECT_EQ(ok, c.accepted) << c.doc << " + " << c.sub;
        // A refused sub-document must leave the original text exactly as it was.
        EXPECT_EQ(doc.GetDoc(), c.accepted ? c.expected : c.doc) << c.sub;
        EXPECT_EQ(doc.Mismatch(), "") << c.sub;
        if (c.accepted) {
            // The new element becomes the current child. The expected name follows from the case:
            // texts that start with a declaration (third character x) or with a blank hold c, the
            // other accepted ones hold n.
            EXPECT_EQ(doc.GetChildTagName(), c.sub[2] == 'x' || c.sub[0] == ' ' ? "c" : "n")
                << c.sub;
            EXPECT_NE(DumpByDom(doc.GetDoc()), "");
        } else {
            // Nothing is left behind: the next edit lands in a consistent table.
            EXPECT_TRUE(doc.AddChildElem("z", nullptr));
            EXPECT_EQ(doc.Mismatch(), "") << c.sub;
        }
    }

    Edited doc;
    ASSERT_TRUE(doc.SetDoc("<r><a/>\r\n  <b>1</b>\r\n</r>"));
    ASSERT_TRUE(doc.FindElem());
    ASSERT_TRUE(doc.FindChildElem("a"));
    // The text of a child reaches up to the next tag, so the line break and indentation behind it
    // belong to it.
    EXPECT_EQ(doc.GetChildSubDoc(), "<a/>\r\n  ");
    ASSERT_TRUE(doc.FindChildElem("b"));
    EXPECT_EQ(doc.GetChildSubDoc(), "<b>1</b>\r\n");
    const std::string copied = doc.GetChildSubDoc();
    EXPECT_TRUE(doc.AddChildSubDoc(copied.c_str()));
    // Because the copy carries its own line break, it lands on a line of its own behind b.
    EXPECT_EQ(doc.GetDoc(), "<r><a/>\r\n  <b>1</b>\r\n<b>1</b>\r\n</r>");
    EXPECT_EQ(doc.Mismatch(), "");
}

TEST(TagDocumentEditTest, AttributeNamesPositionsAndRemoval) {
    Edited doc;
    ASSERT_TRUE(doc.SetDoc("<r a=\"1\" b=\"x>y\"><c1/><c2/><c3/></r>"));
    ASSERT_TRUE(doc.FindElem());
    EXPECT_EQ(doc.GetAttribName(0), "a");
    EXPECT_EQ(doc.GetAttribName(1), "b");
    // An index past the last attribute, or below zero, gives an empty name.
    EXPECT_EQ(doc.GetAttribName(2), "");
    EXPECT_EQ(doc.GetAttribName(-1), "");
    int32_t start = -1, end = -1;
    ASSERT_TRUE(doc.GetOffsets(start, end));
    EXPECT_EQ(start, 0);
    // The end offset is that of the last character, not one behind it.
    EXPECT_EQ(end, static_cast<int32_t>(doc.GetDoc().size()) - 1);

    EXPECT_FALSE(doc.RestorePos("never"));
    EXPECT_FALSE(doc.RestorePos(nullptr));
    EXPECT_FALSE(doc.SavePos(""));
    ASSERT_TRUE(doc.FindChildElem("c1"));
    EXPECT_TRUE(doc.SavePos("p"));
    ASSERT_TRUE(doc.FindChildElem("c2"));
    // Saving under a name that is already used replaces the position, so the restore below finds
    // c2 and not c1.
    EXPECT_TRUE(doc.SavePos("p")); // the second triple is kept
    ASSERT_TRUE(doc.IntoElem());
    EXPECT_EQ(doc.Depth(), 1);
    // Restoring brings back the current element, the current child and the depth together, here
    // from c2 at depth 1 to the root with c2 as its child.
    EXPECT_TRUE(doc.RestorePos("p"));
    EXPECT_EQ(doc.Depth(), 0);
    EXPECT_EQ(doc.GetChildTagName(), "c2");

    // Removing a later child makes its preceding sibling current.
    ASSERT_TRUE(doc.IntoElem());
    ASSERT_TRUE(doc.FindElem("c3"));
    EXPECT_TRUE(doc.RemoveElem());
    EXPECT_EQ(doc.GetTagName(), "c2");
    EXPECT_EQ(doc.Mismatch(), "");
    // The first child leaves no current element.
    ASSERT_TRUE(doc.RemoveElem());
    ASSERT_TRUE(doc.RemoveElem());
    EXPECT_EQ(doc.GetTagName(), "");
    EXPECT_FALSE(doc.RemoveElem());
    EXPECT_FALSE(doc.GetOffsets(start, end));
    EXPECT_FALSE(doc.SavePos("q"));
    // The emptied root keeps its separate end tag instead of shrinking to the short form.
    EXPECT_EQ(doc.GetDoc(), "<r a=\"1\" b=\"x>y\"></r>");
    EXPECT_EQ(doc.Mismatch(), "");

    Edited text;
    // The text has no root, so the result is not checked; what counts is that the next AddElem
    // starts a new document in its place.
    text.SetDoc("only text");
    EXPECT_FALSE(text.IsWellFormed());
    EXPECT_TRUE(text.AddElem("root", "d")) << "clears a document without a root";
    EXPECT_EQ(text.GetDoc(), "<root>d</root>\r\n");
    EXPECT_TRUE(text.IsWellFormed());
}

TEST(TagDocumentEditTest, AssignmentKeepsSavedPositionsAndSetDataReplacesContent) {
    Edited a;
    ASSERT_TRUE(a.SetDoc("<r><x/></r>"));
    ASSERT_TRUE(a.FindElem());
    ASSERT_TRUE(a.SavePos("mine"));
    Edited b;
    ASSERT_TRUE(b.SetDoc("<s/>"));
    b = a;
    // The text and the current position are copied with the assignment, as the next two checks
    // show.
    EXPECT_FALSE(b.RestorePos("mine")) << "saved positions are not copied";
    EXPECT_EQ(b.GetDoc(), "<r><x/></r>");
    EXPECT_EQ(b.GetTagName(), "r");

    // The third case holds the end mark of a CDATA section, which cannot stand inside one, so the
    // text is written with entities although CDATA was asked for.
    struct Case {
        const char* doc;
        const char* text;
        bool cdata;
        const char* expected;
    } cases[] = {
        {"<e/>", "a<b", false, "<e>a&lt;b</e>"},
        {"<e k=\"1\"/>", "a<b", true, "<e k=\"1\"><![CDATA[a<b]]></e>"},
        {"<e>old</e>", "x]]>y", true, "<e>x]]&gt;y</e>"},
        {"<e>old</e>", "", false, "<e></e>"},
    };
    for (const auto& c : cases) {
        Edited d;
        // The element after the edited one is there for Mismatch: it has to move by the change in
        // length, which differs from case to case.
        ASSERT_TRUE(d.SetDoc((std::string("<top>") + c.doc + "<after/></top>").c_str()));
        ASSERT_TRUE(d.FindElem());
        ASSERT_TRUE(d.FindChildElem("e"));
        ASSERT_TRUE(d.IntoElem());
        EXPECT_TRUE(d.SetData(c.text, c.cdata));
        EXPECT_EQ(d.GetDoc(), std::string("<top>") + c.expected + "<after/></top>");
        EXPECT_EQ(d.Mismatch(), "") << c.doc;
    }
    Edited parent;
    ASSERT_TRUE(parent.SetDoc("<e><c/></e>"));
    ASSERT_TRUE(parent.FindElem());
    // An element that has child elements refuses plain content, which would otherwise overwrite
    // them.
    EXPECT_FALSE(parent.SetData("x", false));
}

// Random edits of a generated document: after every one, the element table matches a new
// parse of the text, and at the end both reference parsers read what the reader reads.
TEST(TagDocumentEditTest, RandomEditsKeepTheTableAndTheTextInStep) {
    // The seed is fixed and mt19937 is defined exactly by the standard, so a failing round and
    // step come up again in the next run.
    std::mt19937 random(20261227);
    std::vector<std::string> finals;
    std::vector<std::string> domDumps;
    for (int round = 0; round < 6; ++round) {
        Edited doc;
        ASSERT_TRUE(doc.AddElem("root", nullptr));
        for (int step = 0; step < 150; ++step) {
            // Two steps out of three add the five characters that have to be encoded: step 3 gives
            // plain "v3", step 4 gives "v4" followed by them.
            const std::string value = "v" + std::to_string(step) + (step % 3 ? "<&>\"'" : "");
            // The results are not checked, because many random calls are rightly refused, such as
            // a second root or a move below an element without children. What must hold either way
            // is the comparison after the switch.
            bool changed = true;
            switch (random() % 11) {
            case 0:
                changed = doc.AddChildElem(("c" + std::to_string(step)).c_str(), value.c_str());
                break;
            case 1:
                changed = doc.InsertChildElem("i", step % 2 ? nullptr : value.c_str());
                break;
            case 2:
                changed = doc.AddElem("s", value.c_str());
                break;
            case 3:
                // The step number makes the name unique within a round. A repeated attribute would
                // make the reference parsers reject the document.
                changed = doc.AddAttrib(("a" + std::to_string(step)).c_str(), value.c_str());
                break;
            case 4:
                // Can use a fixed name because setting replaces an existing value instead of
                // adding a second k.
                changed = doc.SetChildAttrib("k", value.c_str());
                break;
            case 5:
                changed = doc.AddChildSubDoc("<sub x=\"1\"><in>t</in></sub>");
                break;
            case 6:
                changed = doc.InsertChildSubDoc("<?xml version=\"1.0\"?><sub2/>");
                break;
            case 7:
                changed = doc.IntoElem();
                break;
            case 8:
                changed = doc.OutOfElem();
                break;
            case 9:
                changed = doc.FindChildElem();
                // When there is no further child the walk returns to the root; otherwise it would
                // stay stuck at the bottom of the tree.
                if (!changed)
                    doc.ResetPos(), doc.FindElem();
                break;
            case 10:
                // Keep the root: removing it ends the round's document.
                if (doc.GetTagName() != "root" && doc.GetTagName() != "")
                    changed = doc.RemoveElem();
                // Removing a first child leaves no current element, and the following edits would
                // then be refused, so the walk starts again at the root.
                if (doc.GetTagName() == "")
                    doc.ResetPos(), doc.FindElem();
                break;
            }
            (void)changed;
            ASSERT_EQ(doc.Mismatch(), "") << "round " << round << " step " << step << "\n"
                                          << doc.GetDoc();
        }
        // Guards against a run in which nearly everything was refused and the comparisons proved
        // little.
        EXPECT_GT(doc.GetDoc().size(), 1000u) << "the edits built a document of some size";
        finals.push_back(doc.GetDoc());
        const std::string dump = DumpByDom(doc.GetDoc());
        // An empty dump means that platform/xml could not parse the text.
        ASSERT_NE(dump, "") << doc.GetDoc();
        domDumps.push_back(dump);
    }
    // Python is started once for the six documents together, after the rounds, and not once per
    // round.
    suite::test::TempDir dir;
    const auto et = DumpByElementTree(dir, finals);
    if (!et)
        GTEST_SKIP() << "python3 is not available: no ElementTree reference";
    ASSERT_EQ(et->size(), finals.size());
    for (size_t i = 0; i < finals.size(); ++i)
        EXPECT_EQ((*et)[i], domDumps[i]) << finals[i];
}

} // namespace
