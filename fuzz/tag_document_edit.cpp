// Editing a CTagDocument: the input's first byte is the number n of steps, the next n
// bytes are the steps (navigation and every editor), the rest is the document. After
// each step:
// - the element table matches the text (every start tag opens with '<', closes with '>');
// - a refused edit leaves the text unchanged (AddElem at the document level may first
//   clear a document without root, as it says);
// - when every tag of the input was closed by '>', the text reads again with the same
//   elements as the edited document.
#include "fuzz/FuzzSupport.h"
#include "fuzz/TagDocumentProbe.h"

#include <string>

namespace {

using suite::fuzz::Probe;
using suite::fuzz::Require;

// One step; answers whether it was an edit that succeeded (navigation answers false).
bool Step(Probe& document, uint8_t step, bool& refusedEdit) {
    refusedEdit = false;
    bool edited = false;
    auto edit = [&](bool done) {
        edited = done;
        refusedEdit = !done;
    };
    switch (step % 20) {
    case 0:
        (void)document.FindChildElem();
        break;
    case 1:
        (void)document.IntoElem();
        break;
    case 2:
        (void)document.OutOfElem();
        break;
    case 3:
        document.ResetPos();
        (void)document.FindElem();
        break;
    case 4:
        edit(document.AddChildElem("e", "t<&>"));
        break;
    case 5:
        edit(document.AddChildElem("e"));
        break;
    case 6:
        edit(document.RemoveChildElem());
        break;
    case 7:
        edit(document.SetAttrib("k", "v<&'\""));
        break;
    case 8:
        edit(document.AddElem("n", "d"));
        break;
    case 9:
        edit(document.InsertChildElem("i"));
        break;
    case 10:
        edit(document.AddAttrib("a", 7));
        break;
    case 11:
        edit(document.AddChildAttrib("c", "x"));
        break;
    case 12:
        edit(document.SetChildAttrib("k", 3));
        break;
    case 13:
        edit(document.AddChildSubDoc("<?xml version=\"1.0\"?>\r\n<s a=\"1\"><t/>x</s>"));
        break;
    case 14:
        edit(document.InsertChildSubDoc("<u/>"));
        break;
    case 15:
        edit(document.AddChildSubDoc("<v><w></v>"));
        break; // does not parse: refused
    case 16:
        edit(document.RemoveElem());
        break;
    case 17:
        edit(document.RemoveChildElems("e"));
        break;
    case 18:
        edit(document.SetAttrib("bad name", "v"));
        break; // refused
    default:
        (void)document.FindChildElem("e");
        break;
    }
    return edited;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const size_t steps = std::min<size_t>(data[0], size - 1);
    const std::string text = suite::fuzz::Text(data + 1 + steps, size - 1 - steps);
    if (text.find('\0') != std::string::npos)
        return 0; // the reader stops at a NUL byte
    Probe document;
    const bool parsed = document.SetDoc(text.c_str());
    const bool closed = parsed && document.TagsMatchText(true);
    for (size_t i = 0; i < steps; ++i) {
        const std::string before = document.GetDoc();
        const bool hadRoot = document.IsWellFormed();
        bool refused = false;
        const bool edited = Step(document, data[1 + i], refused);
        if (refused && (hadRoot || data[1 + i] % 20 != 8))
            Require(document.GetDoc() == before, "a refused edit leaves the text as it was");
        Require(document.TagsMatchText(false), "the element table matches the text");
        if (edited && closed && document.IsWellFormed()) {
            Probe again;
            Require(again.SetDoc(document.GetDoc().c_str()), "an edited document reads again");
            Require(again.Tree() == document.Tree(), "it reads with the same elements");
        }
    }
    return 0;
}
