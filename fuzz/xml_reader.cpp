// The XML reading pass without a tree (platform::xml::ReadXml) against the document's
// parser: both accept the same texts, and for an accepted text the pass tells the nodes
// the document's tree holds, in the same order and with the same names and values.
#include "fuzz/FuzzSupport.h"
#include "fuzz/XmlReadProbe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text = suite::fuzz::Text(data, size);
    platform::xml::Document document;
    const bool loaded = document.LoadXml(text);
    suite::fuzz::RecordingHandler handler;
    const bool read = platform::xml::ReadXml(text, handler);
    suite::fuzz::Require(loaded == read, "the reading pass and the document accept the same texts");
    if (loaded)
        suite::fuzz::Require(handler.nodes == suite::fuzz::TreeNodes(document),
                             "the reading pass tells the nodes of the document's tree");
    return 0;
}
