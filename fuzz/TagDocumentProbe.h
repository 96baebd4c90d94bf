#pragma once
// The element table of a CTagDocument as its editors left it, for the properties of the
// markup fuzz targets.
#include "dataaccess/SORVXML/TagDocument.h"

#include <cstdint>
#include <string>

namespace suite::fuzz {

// The element table as the editors left it.
class Probe : public VEXA::SORV::CTagDocument {
public:
    // The elements linked from the root, depth first, as "name(children)".
    std::string Tree() const { return Tree(m_aPos.empty() ? 0 : m_aPos[0].iElemChild); }

    // Every linked element's tags open with '<' and close with '>' (the end tag's close
    // only when closedEndTags is asked: the reader accepts end tags without one).
    bool TagsMatchText(bool closedEndTags) const {
        return Visit(m_aPos.empty() ? 0 : m_aPos[0].iElemChild, [&](const ElemPos& e) {
            return At(e.nStartL) == '<' && At(e.nStartR) == '>' &&
                   (!closedEndTags || At(e.nEndR) == '>');
        });
    }

private:
    char At(int32_t offset) const {
        return offset >= 0 && static_cast<size_t>(offset) < m_sDoc.size()
                   ? m_sDoc[static_cast<size_t>(offset)]
                   : '\0';
    }
    template <class Check> bool Visit(int32_t i, Check&& check, int depth = 0) const {
        for (; i > 0 && i < static_cast<int32_t>(m_aPos.size());
             i = m_aPos[static_cast<size_t>(i)].iElemNext) {
            const ElemPos& e = m_aPos[static_cast<size_t>(i)];
            if (!check(e) || (depth < 4096 && !Visit(e.iElemChild, check, depth + 1)))
                return false;
        }
        return true;
    }
    std::string Tree(int32_t i, int depth = 0) const {
        std::string out;
        for (; i > 0 && i < static_cast<int32_t>(m_aPos.size());
             i = m_aPos[static_cast<size_t>(i)].iElemNext) {
            const ElemPos& e = m_aPos[static_cast<size_t>(i)];
            std::string name;
            for (int32_t at = e.nStartL + 1; at < static_cast<int32_t>(m_sDoc.size()); ++at) {
                const char c = m_sDoc[static_cast<size_t>(at)];
                if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '>' || c == '/')
                    break;
                name += c;
            }
            out += name + "(" + (depth < 4096 ? Tree(e.iElemChild, depth + 1) : "") + ")";
        }
        return out;
    }
};

} // namespace suite::fuzz
