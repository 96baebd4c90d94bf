// Markup editing: a document of 1,000 to 100,000 elements built element by element
// through CTagDocument (each element added after the last one, with one attribute and a
// text), against a plain loop that appends the same text to one string. The items are
// elements per second; equal ratios from 1,000 to 100,000 elements show that an edit at
// the end of a document does not grow with the document. Inserting every element at the
// front instead moves all elements behind it, so that form grows with the square of the
// size (reported for comparison, not a target).
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/ReferenceRatio.h"
#include "dataaccess/SORVXML/TagDocument.h"

using VEXA::SORV::CTagDocument;

namespace {

// "v<i> <&>", made with to_chars on the stack as the reference makes its numbers, so
// that what is measured is the document's work rather than the making of its input.
struct Value {
    explicit Value(int i) {
        text[0] = 'v';
        char* end = std::to_chars(text + 1, text + 12, i).ptr;
        std::memcpy(end, " <&>", 5);
    }
    const char* c_str() const { return text; }
    char text[17];
};

std::string BuildByEdits(int count, bool atFront) {
    CTagDocument doc;
    doc.AddElem("root");
    for (int i = 0; i < count; ++i) {
        const Value value(i);
        if (atFront) {
            doc.ResetPos();
            doc.FindElem();
            doc.FindChildElem();
            doc.InsertChildElem("e", value.c_str());
        } else {
            doc.AddChildElem("e", value.c_str());
        }
        doc.AddChildAttrib("id", i);
    }
    return doc.GetDoc();
}

std::string BuildByAppends(int count, bool atFront) {
    std::string text = "<root>\r\n";
    auto element = [](std::string& out, int i) {
        out += "<e id=\"";
        out += std::to_string(i);
        out += "\">v";
        out += std::to_string(i);
        out += " &lt;&amp;&gt;</e>\r\n";
    };
    if (atFront) {
        for (int i = count; i-- > 0;)
            element(text, i);
    } else {
        for (int i = 0; i < count; ++i)
            element(text, i);
    }
    text += "</root>\r\n";
    return text;
}

void Build(benchmark::State& state, bool atFront) {
    const int count = static_cast<int>(state.range(0));
    // Both sides must make the same bytes, or the ratio compares different work.
    if (BuildByEdits(count, atFront) != BuildByAppends(count, atFront)) {
        state.SkipWithError("the edited document differs from the appended text");
        return;
    }
    size_t sink = 0;
    suite::bench::RunAgainstReference(
        state, count, [&] { sink += BuildByEdits(count, atFront).size(); },
        [&] { sink += BuildByAppends(count, atFront).size(); });
    benchmark::DoNotOptimize(sink);
}

void BM_TagDocumentAppendElements(benchmark::State& state) {
    Build(state, false);
}

void BM_TagDocumentInsertElementsAtFront(benchmark::State& state) {
    Build(state, true);
}

} // namespace

BENCHMARK(BM_TagDocumentAppendElements)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TagDocumentInsertElementsAtFront)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
