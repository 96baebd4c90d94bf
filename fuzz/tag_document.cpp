// The data-access layer's XML reader CTagDocument: every element is walked, then a child
// is added to the root element and to its first child. The reader accepts some texts on
// purpose that it cannot edit cleanly (an end tag with a quote and no '>', an end tag
// the text ends inside), so the property is what editing promises:
// - after the edit the element table matches the text: every element's start tag opens
//   with '<' and closes with '>';
// - a refused edit leaves the text unchanged;
// - where every tag of the input is closed by '>', the edited text reads again with the
//   same elements as the edited document, which are those of the input plus the new one.
#include "dataaccess/SORVXML/TagDocument.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/TagDocumentProbe.h"

#include <string>
#include <utility>

namespace {

using suite::fuzz::Probe;
using VEXA::SORV::CTagDocument;

void Walk(CTagDocument& document, int depth, int& budget) {
    while (budget-- > 0 && document.FindChildElem()) {
        (void)document.GetChildTagName();
        (void)document.GetChildData();
        if (depth < 32 && document.IntoElem()) {
            (void)document.GetAttrib("name");
            Walk(document, depth + 1, budget);
            document.OutOfElem();
        }
    }
}

// Goes from the root down the chain of first children (level 0: the root).
bool Descend(CTagDocument& document, int level) {
    document.ResetPos();
    if (!document.FindElem())
        return false;
    for (int i = 0; i < level; ++i)
        if (!document.FindChildElem() || !document.IntoElem())
            return false;
    return true;
}

void AddAndReread(const std::string& text, int level) {
    Probe document;
    if (!document.SetDoc(text.c_str()) || !Descend(document, level))
        return;
    const bool closed = document.TagsMatchText(true);
    const std::string before = document.Tree();
    const std::string textBefore = document.GetDoc();
    if (!document.AddChildElem("fz", "added")) {
        suite::fuzz::Require(document.GetDoc() == textBefore,
                             "a refused edit leaves the text as it was");
        return;
    }
    suite::fuzz::Require(document.TagsMatchText(false),
                         "the element table matches the edited text");
    const std::string after = document.Tree();
    suite::fuzz::Require(after.size() == before.size() + 4,
                         "the edited document has the new element");
    if (!closed)
        return;
    Probe again;
    suite::fuzz::Require(again.SetDoc(document.GetDoc().c_str()), "an edited document reads again");
    suite::fuzz::Require(again.Tree() == after, "it reads with the same elements");
    suite::fuzz::Require(Descend(again, level) && again.FindChildElem("fz"),
                         "the new child is found");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text = suite::fuzz::Text(data, size);
    if (text.find('\0') != std::string::npos)
        return 0; // the reader stops at a NUL byte
    CTagDocument document;
    if (document.SetDoc(text.c_str())) {
        int budget = 4096;
        while (budget > 0 && document.FindElem()) {
            (void)document.GetTagName();
            if (document.IntoElem()) {
                Walk(document, 0, budget);
                document.OutOfElem();
            }
            --budget;
        }
    }
    AddAndReread(text, 0);
    AddAndReread(text, 1);
    return 0;
}
