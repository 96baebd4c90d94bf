// The data-access layer's XML reader CTagDocument: every element is walked; a child
// added to the root element, and to its first child, must be there when the written
// text is read again (a text such as "<a//>" that reads as an empty element but keeps
// a stray '/' lost such a child).
#include "dataaccess/SORVXML/TagDocument.h"
#include "fuzz/FuzzSupport.h"

#include <utility>

namespace {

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

// Children of the current element named "fz", and how many of them hold "added".
std::pair<int, int> Added(CTagDocument& document) {
    int all = 0, added = 0;
    while (document.FindChildElem("fz")) {
        ++all;
        added += document.GetChildData() == "added";
    }
    return {all, added};
}

// Goes from the root down the chain of first children (level 0: the root).
bool Descend(CTagDocument& document, int level) {
    document.ResetPos();
    if (!document.FindElem()) return false;
    for (int i = 0; i < level; ++i)
        if (!document.FindChildElem() || !document.IntoElem()) return false;
    return true;
}

// Adds a child at the element and checks that the written text, read again, has it:
// one more "fz" child holding "added" than before.
void AddAndReread(const std::string& text, int level) {
    CTagDocument document;
    if (!document.SetDoc(text.c_str()) || !Descend(document, level)) return;
    const std::pair<int, int> before = Added(document);
    if (!Descend(document, level) || !document.AddChildElem("fz", "added")) return;
    CTagDocument again;
    suite::fuzz::Require(again.SetDoc(document.GetDoc().c_str()), "a document with an added child reads again");
    suite::fuzz::Require(Descend(again, level), "the path to the parent is still there");
    const std::pair<int, int> after = Added(again);
    suite::fuzz::Require(after.first == before.first + 1 && after.second == before.second + 1,
                         "the added child is kept");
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
