/*
 * Turns the nodes of an XML text into one string of records, from two sources: RecordingHandler
 * appends them as the reading pass calls it, and TreeNodes walks a loaded document. Both go
 * through AppendNode with the same kind letters, so comparing the two strings compares kind,
 * order, names and values at once. A letter or field changed on one side must change on the other
 * too, or equal inputs compare as different.
 */
#pragma once
// The nodes of an XML text as one line each, told either by the document's tree after
// Document::LoadXml or by the reading pass ReadXml, so that the two can be compared.

#include "platform/xml/Dom.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace suite::fuzz {

// Each string follows its own length, so a value holding ':' or a line break cannot pass for
// another record: kind 'A' with "id" and "7" gives "A2:id1:7".
inline void AppendNode(std::string& out, char kind, std::string_view a, std::string_view b = {}) {
    out += kind;
    out += std::to_string(a.size());
    out += ':';
    out += a;
    out += std::to_string(b.size());
    out += ':';
    out += b;
    out += '\n';
}

// The document type's name, as the tree keeps it.
inline std::string_view DoctypeName(std::string_view value) {
    // Stops at the first blank or '[', so "note [...]" gives "note"; a value that begins with one
    // gives an empty name.
    size_t end = 0;
    while (end < value.size() && value[end] != ' ' && value[end] != '\t' && value[end] != '\n' &&
           value[end] != '\r' && value[end] != '[')
        ++end;
    return value.substr(0, end);
}

class RecordingHandler : public platform::xml::ReadHandler {
public:
    void OnStartElement(std::string_view name,
                        const std::vector<platform::xml::ReadAttribute>& attributes) override {
        AppendNode(nodes, 'S', name);
        for (const auto& attribute : attributes)
            AppendNode(nodes, 'A', attribute.name, attribute.value);
    }
    void OnEndElement(std::string_view name) override { AppendNode(nodes, 'E', name); }
    void OnText(platform::xml::NodeType type, std::string_view text) override {
        AppendNode(nodes, type == platform::xml::NodeType::CData ? 'X' : 'T', text);
    }
    void OnComment(std::string_view text) override { AppendNode(nodes, 'C', text); }
    void OnProcessingInstruction(std::string_view target, std::string_view data) override {
        AppendNode(nodes, 'P', target, data);
    }
    void OnDocumentType(std::string_view value) override {
        AppendNode(nodes, 'D', DoctypeName(value));
    }

    std::string nodes;
};

// The same lines from the tree, walked without recursion.
inline std::string TreeNodes(const platform::xml::Document& document) {
    using platform::xml::Node;
    using platform::xml::NodeType;
    std::string out;
    // Each entry is a list of siblings and the index of the next one to visit; deep nesting grows
    // this vector, not the call stack.
    std::vector<std::pair<std::vector<Node>, size_t>> stack;
    stack.emplace_back(document.ChildNodes(), 0);
    while (!stack.empty()) {
        auto& [nodes, next] = stack.back();
        if (next == nodes.size()) {
            stack.pop_back();
            if (!stack.empty()) {
                const auto& [parents, at] = stack.back();
                // The parent's index was advanced when its children were pushed, so the element
                // that ends here is at - 1.
                AppendNode(out, 'E', parents[at - 1].NodeName());
            }
            continue;
        }
        // Copied, with the index advanced, before the push below can reallocate the stack.
        const Node node = nodes[next++];
        switch (node.Type()) {
        case NodeType::Element:
            AppendNode(out, 'S', node.NodeName());
            for (const Node& attribute : node.Attributes())
                AppendNode(out, 'A', attribute.NodeName(), attribute.NodeValue());
            stack.emplace_back(node.ChildNodes(), 0); // the reference above is not used after
            break;
        case NodeType::Text:
            AppendNode(out, 'T', node.NodeValue());
            break;
        case NodeType::CData:
            AppendNode(out, 'X', node.NodeValue());
            break;
        case NodeType::Comment:
            AppendNode(out, 'C', node.NodeValue());
            break;
        case NodeType::ProcessingInstruction:
            AppendNode(out, 'P', node.NodeName(), node.NodeValue());
            break;
        case NodeType::DocumentType:
            AppendNode(out, 'D', node.NodeName());
            break;
        default:
            break;
        }
    }
    return out;
}

} // namespace suite::fuzz
