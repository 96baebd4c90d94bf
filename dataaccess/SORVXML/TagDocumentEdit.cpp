// The editing members of CTagDocument: each change rewrites one stretch of the text and
// shifts the offsets of the elements behind it (x_Adjust), so the element table keeps
// matching the text without a new parse.

#include "dataaccess/SORVXML/TagDocument.h"

#include <charconv>
#include <cstring>
#include <string>

namespace VEXA::SORV {

namespace {

// The same four bytes that XML counts as white space. x_AddSubDoc uses it to accept a sub-document
// that ends in blanks or a line end.
bool IsBlankByte(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The decimal text of an integer, NUL-terminated, on the stack.
struct Decimal {
    // to_chars gets one byte less than the array, which leaves room for the NUL. The longest
    // value, -2147483648, takes 11 characters, so 12 bytes are exactly enough and the conversion
    // cannot run out of space.
    explicit Decimal(int32_t value) { *std::to_chars(text, text + sizeof text - 1, value).ptr = 0; }
    const char* c_str() const { return text; }
    char text[12];
};

} // namespace

// Text, element table and current position go over together: the offsets in m_aPos hold only for
// the text they were made from, and the position members are indexes into that table.
CTagDocument& CTagDocument::operator=(const CTagDocument& other) {
    if (this == &other)
        return *this;
    m_sDoc = other.m_sDoc;
    m_aPos = other.m_aPos;
    m_nDepth = other.m_nDepth;
    m_iPos = other.m_iPos;
    m_iPosChild = other.m_iPosChild;
    m_iPosFree = other.m_iPosFree;
    return *this;
}

// Entry 0 of the table stands for the document itself and its first child is the root. The test is
// only whether a root is indexed; the text is not parsed again.
bool CTagDocument::IsWellFormed() const {
    return !m_aPos.empty() && m_aPos[0].iElemChild > 0;
}

// Both offsets are inclusive: start is the "<" of the start tag and end the last ">" of the
// element, so its length is end - start + 1.
bool CTagDocument::GetOffsets(int32_t& start, int32_t& end) const {
    if (!m_iPos)
        return false;
    start = m_aPos[m_iPos].nStartL;
    end = m_aPos[m_iPos].nEndR;
    return true;
}

// Walks the tokens of the start tag and counts names only. For <a x="1" y="2"> and n = 1, x takes
// number 0, "=" and the quoted value are passed over, and y is returned. An n past the last
// attribute gives an empty string.
std::string CTagDocument::GetAttribName(int32_t n) const {
    if (!m_iPos || n < 0)
        return std::string();
    TokenPos token;
    token.nNext = m_aPos[m_iPos].nStartL + 1;
    bool found = false;
    x_FindToken(token, &found); // the tag name
    int32_t nAttrib = 0;
    // The start tag's tokens after the name: attribute names, "=" and quoted values, up
    // to the closing ">" or "/".
    while (found && token.nNext < m_aPos[m_iPos].nStartR + 1) {
        x_FindToken(token, &found);
        if (!found || token.nL >= m_aPos[m_iPos].nStartR)
            break;
        // This test has to precede the look at the first byte, or a quoted value that begins with
        // ">", "/" or "=" could be taken for markup.
        if (token.bIsString)
            continue;
        const char first = m_sDoc[token.nL];
        if (first == '>' || first == '/')
            break;
        if (first == '=')
            continue;
        if (nAttrib++ == n)
            return x_GetToken(token);
    }
    return std::string();
}

// Keeps table indexes, not text offsets, so the shifts that later edits make do not disturb a
// saved position. Saving under a name again replaces the earlier entry.
bool CTagDocument::SavePos(const char* name) {
    if (!m_iPos || !name || !*name)
        return false;
    m_mapSavedPos[name] = SavedPos{m_iPos, m_iPosChild, m_nDepth};
    return true;
}

bool CTagDocument::RestorePos(const char* name) {
    if (!name)
        return false;
    const auto it = m_mapSavedPos.find(name);
    if (it == m_mapSavedPos.end())
        return false;
    m_iPos = it->second.iPos;
    m_iPosChild = it->second.iPosChild;
    m_nDepth = it->second.nDepth;
    return true;
}

// Adds a sibling after the current element and makes it current. The root has parent 0, so there,
// or with no current element, the call can only create a root, and it fails once the document has
// one.
bool CTagDocument::AddElem(const char* name, const char* data) {
    if (!name || !IsValidName(name))
        return false;
    const int32_t iParent = m_iPos ? m_aPos[m_iPos].iElemParent : 0;
    if (iParent) {
        const int32_t iNew = x_Add(iParent, m_iPos, name, data);
        if (iNew <= 0)
            return false;
        m_iPos = iNew;
        m_iPosChild = 0;
        return true;
    }
    if (IsWellFormed())
        return false;
    // The root: a fresh document holding the element alone, indexed by the parser.
    const std::string sName = name;
    const std::string sText =
        data && *data ? "<" + sName + ">" + x_TextToDoc(data, false) + "</" + sName + ">\r\n"
                      : "<" + sName + "/>\r\n";
    m_sDoc = sText;
    m_iPosFree = 1;
    if (m_aPos.empty())
        m_aPos.resize(8);
    // The parser takes its starting point from the parent entry, so entry 0 is reset before the
    // parse to read from the beginning, and again afterwards to drop what the scan left in it. The
    // root is linked in by hand below.
    m_aPos[0] = ElemPos();
    const int32_t iRoot = x_ParseElem(0);
    m_aPos[0] = ElemPos();
    if (iRoot <= 0) { // cannot happen for a valid name; keep the table consistent anyway
        m_sDoc.clear();
        m_iPosFree = 1;
        ResetPos();
        return false;
    }
    m_aPos[0].iElemChild = iRoot;
    m_iPos = iRoot;
    m_iPosChild = 0;
    m_nDepth = 0;
    return true;
}

// Places the new element ahead of the selected child, as the sibling after that child's
// predecessor; 0 stands for no predecessor. The new element becomes the selected child, so
// inserting a and then b leaves b in front of a.
bool CTagDocument::InsertChildElem(const char* name, const char* data) {
    if (!m_iPos || !name || !IsValidName(name))
        return false;
    const int32_t iBefore = m_iPosChild ? x_PrevSibling(m_iPosChild) : 0;
    const int32_t iNew = x_Add(m_iPos, iBefore, name, data);
    if (iNew <= 0)
        return false;
    m_iPosChild = iNew;
    return true;
}

// Writes the attribute at the end of the start tag without looking for one of the same name, so
// the name must be new to the element. A null value is written as an empty one.
bool CTagDocument::x_AddAttrib(int32_t iPos, const char* name, const char* value) {
    if (!iPos || !name)
        return false;
    const std::string_view sName = name;
    if (!IsValidName(sName))
        return false;
    // ' name="value"', written straight into the gap it takes.
    const std::string_view sValue = value ? value : "";
    // The 4 counts the space, the "=" and the two quotes. The size must match the bytes written
    // below exactly, because the gap is opened first and then filled through a raw pointer.
    const size_t nSize = sName.size() + 4 + x_EncodedSize(sValue, true);
    if (m_sDoc.size() + nSize > static_cast<size_t>(INT32_MAX))
        return false;
    ElemPos& e = m_aPos[iPos];
    // Before the ">" of the start tag, or before the "/>" of an empty element.
    const int32_t nInsert = e.nEndR == e.nStartR ? e.nEndL : e.nStartR;
    char* p = x_OpenGap(nInsert, nSize);
    *p++ = ' ';
    std::memcpy(p, sName.data(), sName.size());
    p += sName.size();
    *p++ = '=';
    *p++ = '"';
    *x_PutEncoded(p, sValue, true) = '"';
    const int32_t nShift = static_cast<int32_t>(nSize);
    // Only nStartL lies ahead of the gap, so the other offsets all move. With <a/> at offset 0 and
    // x="1", nSize is 6: the "/" goes from 2 to 8 and the ">" from 3 to 9. Children lie behind the
    // gap too, hence the true passed to x_Adjust.
    e.nStartR += nShift;
    e.nEndL += nShift;
    e.nEndR += nShift;
    e.nNext += nShift;
    x_Adjust(iPos, nShift, true);
    return true;
}

bool CTagDocument::AddAttrib(const char* name, const char* value) {
    return x_AddAttrib(m_iPos, name, value);
}

bool CTagDocument::AddAttrib(const char* name, int32_t value) {
    // The temporary Decimal lives until the end of the full expression, so its text stays valid
    // for the whole call.
    return x_AddAttrib(m_iPos, name, Decimal(value).c_str());
}

bool CTagDocument::AddChildAttrib(const char* name, const char* value) {
    return x_AddAttrib(m_iPosChild, name, value);
}

bool CTagDocument::AddChildAttrib(const char* name, int32_t value) {
    return x_AddAttrib(m_iPosChild, name, Decimal(value).c_str());
}

bool CTagDocument::SetAttrib(const char* name, int32_t value) {
    return SetAttrib(name, Decimal(value).c_str());
}

bool CTagDocument::SetChildAttrib(const char* name, const char* value) {
    if (!m_iPosChild || !name || !IsValidName(name))
        return false;
    return x_SetAttrib(m_iPosChild, name, value);
}

bool CTagDocument::SetChildAttrib(const char* name, int32_t value) {
    return SetChildAttrib(name, Decimal(value).c_str());
}

// Replaces the whole content of an element that has no child elements; one with children is
// refused, since their table entries would point into text that is gone. Null text counts as
// empty.
bool CTagDocument::x_SetData(int32_t iPos, const char* text, bool asCData) {
    if (!iPos || m_aPos[iPos].iElemChild)
        return false;
    const std::string sText = text ? text : "";
    std::string sContent;
    // A "]]>" inside the text would end the CDATA section early, so such text is written escaped
    // instead.
    if (asCData && sText.find("]]>") == std::string::npos)
        sContent = "<![CDATA[" + sText + "]]>";
    else
        sContent = x_TextToDoc(sText.c_str(), false);
    if (m_sDoc.size() + sContent.size() + 64 > static_cast<size_t>(INT32_MAX))
        return false;
    ElemPos& e = m_aPos[iPos];
    int32_t nShift = 0;
    if (e.nEndR == e.nStartR) {
        // "<a/>" becomes "<a>", the content and "</a>".
        const std::string sName = x_GetTagName(iPos);
        const std::string sReplace = ">" + sContent + "</" + sName + ">";
        const int32_t nSlash = e.nEndL;
        x_DocChange(nSlash, 2, sReplace);
        nShift = static_cast<int32_t>(sReplace.size()) - 2;
        // For <a/> at offset 0 and the content "hi", nSlash is 2 and the text becomes <a>hi</a>:
        // nStartR is 2, nEndL is 2 + 1 + 2 = 5 and nEndR is 5 + 2 + 1 = 8. nStartR and nEndR now
        // differ, which marks the element as no longer empty.
        e.nStartR = nSlash;
        e.nEndL = nSlash + 1 + static_cast<int32_t>(sContent.size());
        e.nEndR = e.nEndL + 2 + static_cast<int32_t>(sName.size());
    } else {
        // The old content lies strictly between the two tags. Turning <a>old</a> into <a>hello</a>
        // gives nOld 3 and nShift 2; the start tag keeps its offsets.
        const int32_t nOld = e.nEndL - e.nStartR - 1;
        x_DocChange(e.nStartR + 1, nOld, sContent);
        nShift = static_cast<int32_t>(sContent.size()) - nOld;
        e.nEndL += nShift;
        e.nEndR += nShift;
    }
    e.nNext += nShift;
    x_Adjust(iPos, nShift, false);
    return true;
}

bool CTagDocument::AddChildSubDoc(const char* text) {
    return x_AddSubDoc(text, true);
}

bool CTagDocument::InsertChildSubDoc(const char* text) {
    return x_AddSubDoc(text, false);
}

// Puts the text in as markup and has the parser index it in place. With after set it goes behind
// the selected child, or behind the last child if none is selected; otherwise ahead of the
// selected child, or ahead of all children.
bool CTagDocument::x_AddSubDoc(const char* text, bool after) {
    if (!m_iPos || !text)
        return false;
    std::string sSub = text;
    const size_t nOpen = sSub.find('<');
    if (nOpen == std::string::npos)
        return false;
    if (nOpen + 1 < sSub.size() && sSub[nOpen + 1] == '?') {
        const size_t nClose = sSub.find('>', nOpen);
        if (nClose == std::string::npos)
            return false;
        if (sSub[nClose - 1] == '?') {
            // A declaration: the element starts at the next markup after it.
            const size_t nNext = sSub.find('<', nClose);
            if (nNext == std::string::npos)
                return false;
            sSub.erase(0, nNext);
        }
    } else {
        sSub.erase(0, nOpen);
    }
    if (m_sDoc.size() + sSub.size() + 64 > static_cast<size_t>(INT32_MAX))
        return false;

    // A failed parse puts everything back as it was.
    const std::string sDocBefore = m_sDoc;
    const std::vector<ElemPos> aPosBefore = m_aPos;
    const int32_t iPosFreeBefore = m_iPosFree;
    const std::string sErrorBefore = m_sError;
    // The position members need no restoring, because m_iPosChild is changed only once the
    // insertion has succeeded.
    auto undo = [&] {
        m_sDoc = sDocBefore;
        m_aPos = aPosBefore;
        m_iPosFree = iPosFreeBefore;
        return false;
    };

    const int32_t iParent = m_iPos;
    int32_t iBefore = 0;
    if (after)
        iBefore = m_iPosChild ? m_iPosChild : x_LastChild(iParent);
    else
        iBefore = m_iPosChild ? x_PrevSibling(m_iPosChild) : 0;
    const int32_t nSub = static_cast<int32_t>(sSub.size());

    int32_t nInsert = 0;
    ElemPos& p = m_aPos[iParent];
    if (!p.iElemChild && p.nEndR == p.nStartR) {
        // "<p/>" becomes "<p>", a line end, the sub-document and "</p>".
        const std::string sName = x_GetTagName(iParent);
        const int32_t nSlash = p.nEndL;
        const std::string sReplace = ">\r\n" + sSub + "</" + sName;
        // Only the "/" is replaced; the old ">" stays and closes the new end tag. With <p/> at
        // offset 0 and <b/> as the sub-document, sReplace has 10 bytes, the insertion starts at 5,
        // nEndL is 9 and nEndR is 12.
        x_DocChange(nSlash, 1, sReplace);
        const int32_t nShift = static_cast<int32_t>(sReplace.size()) - 1;
        p.nStartR = nSlash;
        p.nEndL = nSlash + 3 + nSub;
        p.nEndR = nSlash + static_cast<int32_t>(sReplace.size());
        p.nNext += nShift;
        x_Adjust(iParent, nShift, false);
        nInsert = nSlash + 3;
    } else {
        if (iBefore)
            nInsert = m_aPos[iBefore].nNext;
        else if (p.iElemChild)
            nInsert = m_aPos[p.iElemChild].nStartL;
        else
            nInsert = p.nEndL;
        x_DocChange(nInsert, 0, sSub);
        // Behind a sibling, x_Adjust has to move the parent's end as well, as nothing here does.
        // Ahead of all children the parent's own end offsets are moved by hand, and true makes its
        // children follow.
        if (iBefore) {
            x_Adjust(iBefore, nSub, false);
        } else {
            ElemPos& q = m_aPos[iParent];
            q.nEndL += nSub;
            q.nEndR += nSub;
            q.nNext += nSub;
            x_Adjust(iParent, nSub, true);
        }
    }

    // The parser reads from its parent's scan cursor: point it at the inserted text.
    const int32_t nCursor = m_aPos[iParent].nEndL;
    // nEndL is borrowed as the cursor and must get its real value back after the parse. Entries
    // are reached by index from here on, because a reference such as p would dangle if the table
    // grew.
    m_aPos[iParent].nEndL = nInsert;
    const int32_t iNew = x_ParseElem(iParent);
    m_aPos[iParent].nEndL = nCursor;
    if (iNew <= 0)
        return undo();
    // Exactly one element, ending inside the inserted text: anything else would leave
    // unindexed markup in the document or take in markup that was there before.
    const ElemPos& e = m_aPos[iNew];
    if (e.nStartL < nInsert || e.nEndR >= nInsert + nSub)
        return undo();
    // Rejects a second element or stray text: for "<b/><c/>" the parse ends at the first ">", and
    // the "<" after it is not blank.
    for (int32_t i = e.nEndR + 1; i < nInsert + nSub; ++i)
        if (!IsBlankByte(m_sDoc[i]))
            return undo();
    m_sError = sErrorBefore;

    // Siblings form a singly linked list, so the new entry must take over the successor before its
    // predecessor, or the parent, is pointed at it.
    if (iBefore) {
        m_aPos[iNew].iElemNext = m_aPos[iBefore].iElemNext;
        m_aPos[iBefore].iElemNext = iNew;
    } else {
        m_aPos[iNew].iElemNext = m_aPos[iParent].iElemChild;
        m_aPos[iParent].iElemChild = iNew;
    }
    m_iPosChild = iNew;
    return true;
}

// The copy runs up to nNext and not just to the end tag, so whatever lies between the two, such as
// a line end, comes along.
std::string CTagDocument::GetChildSubDoc() const {
    if (!m_iPosChild)
        return std::string();
    const ElemPos& e = m_aPos[m_iPosChild];
    return m_sDoc.substr(static_cast<size_t>(e.nStartL), static_cast<size_t>(e.nNext - e.nStartL));
}

bool CTagDocument::RemoveElem() {
    if (!m_iPos)
        return false;
    m_iPos = x_Remove(m_iPos);
    // The selected child belonged to the element just removed, so the selection must not outlive
    // it.
    m_iPosChild = 0;
    return true;
}

} // namespace VEXA::SORV
