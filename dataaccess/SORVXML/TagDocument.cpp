/*
 * Indexes an XML text as a table of byte offsets, answers queries by reading the text again at
 * those offsets, and edits the text in place. SetDoc drives x_ParseElem, which fills m_aPos with
 * one record per element; record 0 stands for the document itself, so index 0 also means "no
 * element" in links and positions. The Find, Into and OutOf calls move m_iPos and m_iPosChild,
 * which the getters and editors then work on, so a position has to be found before reading or
 * editing. Each edit changes m_sDoc first and then corrects the edited records and, through
 * x_Adjust, those behind and above them; leaving out either half breaks later reads.
 */
#include "dataaccess/SORVXML/TagDocument.h"

#include <array>
#include <cstring>
#include <limits>

#include "platform/fs/FileSystem.h"

namespace VEXA::SORV {

namespace {

// x_Add and x_SetAttrib test their growth against the same limit, so Length() and the offsets
// still fit in int32_t after an edit.
constexpr size_t kMaxDocument = static_cast<size_t>(std::numeric_limits<int32_t>::max());
// Files read whole: peak lists, calibrations, parameter definitions. The longest peak
// lists are tens of megabytes.
constexpr uint64_t kMaxFile = platform::fs::kDefaultReadLimit;

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The tokeniser's single-byte tokens.
bool IsSpecial(char c) {
    switch (c) {
    case '<':
    case '>':
    case '=':
    case '\\':
    case '/':
    case '?':
    case '!':
        return true;
    default:
        return false;
    }
}

// The length counts the ';' but not the '&'. It is therefore also what escaping adds to one byte:
// '<' becomes the four bytes "&lt;", a growth of 3.
struct Entity {
    const char* name; // without the leading '&'
    size_t length;
    char value;
};

// These five are the only references decoded; a numeric one such as "&#65;" stays in the text as
// written.
constexpr Entity kEntities[] = {
    {"lt;", 3, '<'}, {"amp;", 4, '&'}, {"gt;", 3, '>'}, {"apos;", 5, '\''}, {"quot;", 5, '"'},
};

// The bytes an escaped byte adds to the text (its entity's length, 0 for a byte that
// stands as it is): in texts, and in attribute values, which escape the apostrophe and
// the double quote as well.
constexpr auto kEscapeGrowth = [] {
    // Row 0 is for element text, row 1 for attribute values. The numbers must agree with what
    // x_PutEncoded writes, because buffers are sized from them to the exact byte.
    std::array<std::array<uint8_t, 256>, 2> table{};
    for (auto& mode : table) {
        mode['<'] = 3;
        mode['&'] = 4;
        mode['>'] = 3;
    }
    table[1]['\''] = 5;
    table[1]['"'] = 5;
    return table;
}();

// Answers the end of what was written, so calls can be chained. The caller provides the room, and
// no terminating NUL is added.
char* Put(char* out, std::string_view text) {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

} // namespace

// Indexing an empty text creates the first records, so navigation can read record 0 before a
// document is loaded.
CTagDocument::CTagDocument() {
    SetDoc(nullptr);
}

CTagDocument::~CTagDocument() = default;

// Saved positions are dropped because they hold indices into the table that is about to be
// rebuilt.
bool CTagDocument::SetDoc(const char* text) {
    m_iPosFree = 1;
    ResetPos();
    m_mapSavedPos.clear();

    // Offsets are 32-bit; a longer text cannot be indexed and is refused as a whole.
    if (text && std::strlen(text) <= kMaxDocument)
        m_sDoc = text;
    else
        m_sDoc.clear();

    // A first guess of one element per 64 bytes plus 8, so 6400 bytes give 108 records;
    // x_GetFreePos enlarges the table when that is too few. The 8 guarantees record 0 even for an
    // empty text.
    const size_t wanted = m_sDoc.size() / 64 + 8;
    if (m_aPos.size() < wanted)
        m_aPos.resize(wanted);

    if (!m_sDoc.empty()) {
        // The cleared end field makes the scan for the root start at offset 0.
        m_aPos[0] = ElemPos();
        // Parsing stops once the root element is complete, so elements behind it are neither
        // indexed nor reported as errors.
        const int32_t iRoot = x_ParseElem(0);
        if (iRoot > 0) {
            // The parse used record 0's end field as its scan cursor.
            m_aPos[0] = ElemPos();
            m_aPos[0].iElemChild = iRoot;
            ResetPos();
            return true;
        }
    }
    // Clearing record 0 cuts off whatever a failed parse had already linked: with no child there,
    // no search can reach the partial records, and they are handed out again from index 1.
    m_aPos[0] = ElemPos();
    m_iPosFree = 1;
    ResetPos();
    return false;
}

bool CTagDocument::Load(const std::string& path) {
    platform::fs::FileInfo info;
    std::string bytes;
    if (platform::fs::Stat(path, &info) != platform::fs::StatOutcome::Exists || !info.isRegular ||
        info.size == 0 || !platform::fs::ReadFile(path, bytes, kMaxFile) || bytes.empty()) {
        SetDoc(nullptr);
        return false;
    }
    // c_str() ends the document at the file's first NUL byte.
    if (!SetDoc(bytes.c_str())) {
        // A failed SetDoc keeps its text, so a second call is needed to empty the document. The
        // parse error survives it, since SetDoc(nullptr) parses nothing.
        SetDoc(nullptr);
        return false;
    }
    return true;
}

bool CTagDocument::Save(const std::string& path) const {
    // Replaced whole: a save that fails or is cut off leaves the file as it was.
    return platform::fs::ReplaceFile(path, m_sDoc);
}

// Only the position is forgotten; the next FindElem starts again at the root.
void CTagDocument::ResetPos() {
    m_iPos = 0;
    m_iPosChild = 0;
    m_nDepth = 0;
}

// Searches the siblings behind the current element and never descends. Without a current element
// the search starts at record 0's child, the root. A miss leaves the position as it was; a hit
// drops the current child, which belonged to the element just left.
bool CTagDocument::FindElem(const char* name) {
    const int32_t iParent = m_iPos ? m_aPos[m_iPos].iElemParent : 0;
    const int32_t iPos = x_FindElem(iParent, m_iPos, name);
    if (!iPos)
        return false;
    m_iPos = iPos;
    m_iPosChild = 0;
    return true;
}

// The search starts behind the current child, so repeated calls with one name step through all
// children of that name. Without a current element the root becomes current first, and stays so
// even when no child matches.
bool CTagDocument::FindChildElem(const char* name) {
    if (!m_iPos)
        FindElem();
    if (!m_iPos)
        return false;
    const int32_t iChild = x_FindElem(m_iPos, m_iPosChild, name);
    if (!iChild)
        return false;
    m_iPosChild = iChild;
    return true;
}

// Without a current child the first child is entered. On a freshly reset position that means the
// root's first child, because FindChildElem steps onto the root on the way.
bool CTagDocument::IntoElem() {
    if (!m_iPosChild)
        FindChildElem();
    if (!m_iPosChild)
        return false;
    m_iPos = m_iPosChild;
    m_iPosChild = 0;
    ++m_nDepth;
    return true;
}

bool CTagDocument::OutOfElem() {
    // The root's parent is record 0, which is no element, so the root cannot be left.
    if (!m_iPos || !m_aPos[m_iPos].iElemParent)
        return false;
    // The element just left becomes the current child, so a following FindChildElem goes on behind
    // it.
    m_iPosChild = m_iPos;
    m_iPos = m_aPos[m_iPos].iElemParent;
    --m_nDepth;
    return true;
}

// The getters test for index 0 because record 0 describes no tag and its offsets would point at
// the start of the text.
std::string CTagDocument::GetAttrib(const char* name) const {
    return m_iPos ? x_GetAttrib(m_iPos, name) : std::string();
}

std::string CTagDocument::GetChildData() const {
    return m_iPosChild ? x_GetData(m_iPosChild) : std::string();
}

std::string CTagDocument::GetChildTagName() const {
    return m_iPosChild ? x_GetTagName(m_iPosChild) : std::string();
}

std::string CTagDocument::GetTagName() const {
    return m_iPos ? x_GetTagName(m_iPos) : std::string();
}

bool CTagDocument::IsValidName(std::string_view name) {
    // The bytes that would end the name's token when it is read back.
    static constexpr auto kEndsToken = [] {
        std::array<bool, 256> table{};
        // The explicit length 13 is needed because the first byte is NUL; taken as a C string the
        // literal would be empty. The unsigned type keeps bytes from 0x80 up from becoming
        // negative indices.
        for (unsigned char c : std::string_view("\0\" \t\n\r<>=\\/?!", 13))
            table[c] = true;
        return table;
    }();
    if (name.empty())
        return false;
    for (char c : name) {
        if (kEndsToken[static_cast<unsigned char>(c)])
            return false;
    }
    return true;
}

bool CTagDocument::AddChildElem(const char* name, const char* text) {
    if (!m_iPos || !name)
        return false;
    const std::string_view sName = name;
    if (!IsValidName(sName))
        return false;
    // 0 remains only when the element has no children; x_Add then chooses the place from the
    // parent's own tags.
    const int32_t iBefore = m_iPosChild ? m_iPosChild : x_LastChild(m_iPos);
    const int32_t iNew = x_Add(m_iPos, iBefore, sName, text);
    if (iNew <= 0)
        return false;
    m_iPosChild = iNew;
    return true;
}

bool CTagDocument::RemoveChildElem() {
    if (!m_iPosChild)
        return false;
    // When the first child is removed this becomes 0, and the next FindChildElem starts at the new
    // first child.
    m_iPosChild = x_Remove(m_iPosChild);
    return true;
}

// An absent or empty name matches every child. When no child matches, the answer is still true and
// the current child is cleared.
bool CTagDocument::RemoveChildElems(const char* name) {
    if (!m_iPos)
        return false;
    std::vector<int32_t> children;
    for (int32_t i = m_aPos[m_iPos].iElemChild; i; i = m_aPos[i].iElemNext)
        children.push_back(i);
    std::vector<bool> matches(children.size());
    // A search started behind the predecessor ends on child j exactly when child j itself matches,
    // so the names are compared by the same rule as in FindChildElem.
    for (size_t j = 0; j < children.size(); ++j)
        matches[j] = x_FindElem(m_iPos, j ? children[j - 1] : 0, name) == children[j];

    // Removing one by one from the first leaves as current child the last survivor
    // before the last removed child.
    int32_t iSurvivor = 0;
    bool seenMatch = false;
    // For children a, b, a, c and the name a, the backward walk passes c, notes the second a and
    // stops at b, which becomes the current child.
    for (size_t j = children.size(); j-- > 0;) {
        if (matches[j])
            seenMatch = true;
        else if (seenMatch) {
            iSurvivor = children[j];
            break;
        }
    }

    // From the last to the first: the text behind each removed child is then short,
    // and its predecessor in the list is still linked.
    for (size_t j = children.size(); j-- > 0;) {
        if (!matches[j])
            continue;
        const int32_t iPos = children[j];
        const ElemPos e = m_aPos[iPos];
        // The predecessor is relinked even if it is removed next; its own removal then passes on a
        // link that already skips this child.
        if (j)
            m_aPos[children[j - 1]].iElemNext = e.iElemNext;
        else
            m_aPos[e.iElemParent].iElemChild = e.iElemNext;
        // The stretch reaches to the next '<', so the line end or blanks behind the element go
        // with it.
        const int32_t nLength = e.nNext - e.nStartL;
        x_DocChange(e.nStartL, nLength, std::string());
        // The unlinked record still holds its links to next sibling and parent, which is where
        // x_Adjust starts from.
        x_Adjust(iPos, -nLength, false);
    }
    m_iPosChild = iSurvivor;
    return true;
}

bool CTagDocument::SetAttrib(const char* name, const char* value) {
    if (!m_iPos || !name || !IsValidName(name))
        return false;
    return x_SetAttrib(m_iPos, name, value);
}

// ---------------------------------------------------------------------------------------
// Parsing

int32_t CTagDocument::x_ParseError(const char* text, const std::string& name) {
    // The name is put in as plain text, not through a format function, so a '%' in it does no
    // harm. The fixed -1 lets callers return this call directly.
    std::string message = text;
    const size_t at = message.find("%s");
    if (at != std::string::npos)
        message.replace(at, 2, name);
    m_sError = message;
    return -1;
}

int32_t CTagDocument::x_GetFreePos() {
    // Growing by half can move the table: an ElemPos reference taken before this call must not be
    // used after it. That is why x_Add works on a copy of the parent's record and takes its
    // references afterwards.
    if (m_iPosFree >= static_cast<int32_t>(m_aPos.size()))
        m_aPos.resize(m_aPos.size() + std::max<size_t>(m_aPos.size() / 2, 1));
    m_aPos[m_iPosFree] = ElemPos();
    return m_iPosFree++;
}

void CTagDocument::x_ReleasePos() {
    // Takes back only the record handed out last, so nothing else may have been allocated in
    // between.
    --m_iPosFree;
}

bool CTagDocument::x_FindChar(int32_t& pos, char c) const {
    const int32_t nLength = Length();
    if (pos < 0)
        pos = 0;
    if (pos >= nLength) {
        pos = nLength;
        return false;
    }
    const void* hit = std::memchr(m_sDoc.data() + pos, c, static_cast<size_t>(nLength - pos));
    if (!hit) {
        pos = nLength;
        return false;
    }
    pos = static_cast<int32_t>(static_cast<const char*>(hit) - m_sDoc.data());
    return true;
}

// A token is a double-quoted text without its quotes, one special byte, or a run up to the next
// blank or special byte. In <a b="c d"> the reads from offset 1 give a, b, =, then the text c d
// with nL 6, nR 8 and nNext 10, then >. An apostrophe has no special meaning here.
bool CTagDocument::x_FindToken(TokenPos& token, bool* found) const {
    const int32_t nLength = Length();
    int32_t n = token.nNext < 0 ? 0 : token.nNext;
    while (n < nLength && IsBlank(m_sDoc[n]))
        ++n;
    token.bIsString = false;
    if (n >= nLength) {
        token.nNext = nLength;
        if (found)
            *found = false;
        return false;
    }
    if (found)
        *found = true;

    if (m_sDoc[n] == '"') {
        token.bIsString = true;
        token.nL = n + 1;
        int32_t q = token.nL;
        if (!x_FindChar(q, '"')) {
            // A quote that is never closed takes the rest of the text, and the result false tells
            // the caller to stop.
            token.nR = nLength - 1;
            token.nNext = nLength;
        } else {
            // For "" this gives nR = nL - 1, the form of an empty token; x_SetAttrib then replaces
            // zero bytes at nL.
            token.nR = q - 1;
            token.nNext = q + 1;
        }
        return token.nNext < nLength;
    }

    token.nL = n;
    while (n < nLength && !IsSpecial(m_sDoc[n]) && !IsBlank(m_sDoc[n]))
        ++n;
    // The scan stopped at once, so a special byte stands here. It must be consumed as a token of
    // its own, or the callers' loops would never advance.
    if (n == token.nL) {
        token.nR = token.nL;
        token.nNext = token.nL + 1;
    } else {
        token.nR = n - 1;
        token.nNext = n;
    }
    return token.nNext < nLength;
}

std::string CTagDocument::x_GetToken(const TokenPos& token) const {
    if (token.nR < token.nL || token.nL < 0 || token.nL >= Length())
        return std::string();
    return m_sDoc.substr(static_cast<size_t>(token.nL),
                         static_cast<size_t>(token.nR - token.nL + 1));
}

bool CTagDocument::x_Match(const TokenPos& token, const char* name) const {
    if (!name || token.nL < 0 || token.nR >= Length())
        return false;
    const std::string_view wanted(name);
    const size_t nToken = token.nR < token.nL ? 0 : static_cast<size_t>(token.nR - token.nL + 1);
    if (wanted.size() < nToken ||
        m_sDoc.compare(static_cast<size_t>(token.nL), nToken, wanted.data(), nToken) != 0)
        return false;
    if (wanted.size() == nToken)
        return true;
    // The wanted name may go on behind the token if a delimiter follows: "peak[2]" matches the
    // token peak, while "peaks" does not. The comparison is case-sensitive.
    const char c = wanted[nToken];
    return IsBlank(c) || c == '=' || c == '/' || c == '[';
}

int32_t CTagDocument::x_ParseStartTag(int32_t iPosParent, std::string& name) {
    const int32_t iPos = x_GetFreePos();
    m_aPos[iPos].iElemParent = iPosParent;
    name.clear();

    // While an element is open, its nEndL is the scan cursor for its content. It is moved to each
    // '<' met, so when an end tag comes first the cursor already stands where x_ParseEndTag has to
    // begin.
    int32_t nScan = m_aPos[iPosParent].nEndL;
    for (;;) {
        int32_t nOpen = nScan;
        if (!x_FindChar(nOpen, '<'))
            return x_ParseError("Element tag not found");
        m_aPos[iPos].nStartL = nOpen;
        m_aPos[iPosParent].nEndL = nOpen;

        TokenPos token;
        token.nNext = nOpen + 1;
        bool found = false;
        x_FindToken(token, &found);
        if (!found)
            return x_ParseError("Abrupt end within tag");
        if (token.bIsString)
            return x_ParseError("Tag starts with quote");

        const char first = m_sDoc[token.nL];
        // Comments, character data and declarations starting with '?' are skipped up to their own
        // terminators, so a '<' or '>' inside them is not taken for a tag.
        const char* terminator = ">";
        bool skipped = true;
        if (first == '?') {
            terminator = "?>";
        } else if (first == '!') {
            if (token.nL + 1 < Length()) {
                if (m_sDoc[token.nL + 1] == '[')
                    terminator = "]]>";
                else if (m_sDoc[token.nL + 1] == '-')
                    terminator = "-->";
            }
        } else if (first == '/') {
            // No element starts here, so the record reserved on entry goes back before the 0 tells
            // x_ParseElem to read the end tag.
            x_ReleasePos();
            return 0;
        } else {
            name = x_GetToken(token);
            skipped = false;
        }

        // Attribute values written by x_SetAttrib hold "&gt;" instead of '>', so for them the
        // first '>' found is the end of the tag.
        const size_t at = m_sDoc.find(terminator, static_cast<size_t>(token.nNext));
        if (at == std::string::npos)
            return x_ParseError("End of tag not found");
        nScan = static_cast<int32_t>(at);
        // "<a//>" reads as an empty element, but a child added to it replaces only the
        // last '/', and the one left makes the element empty again when the text is read
        // once more: the child would be lost. Such a tag is refused.
        if (!skipped && at >= 2 && m_sDoc[at - 1] == '/' && m_sDoc[at - 2] == '/')
            return x_ParseError("Doubled / at the end of the tag of element %s", name);
        if (!skipped) {
            m_aPos[iPos].nStartR = nScan;
            return iPos;
        }
    }
}

// Reads '/', the name and '>' as tokens 1, 2 and 3 from the parent's scan cursor. On success nEndL
// and nEndR hold the two ends of the tag; on failure the error text is already set.
bool CTagDocument::x_ParseEndTag(int32_t iPos, const std::string& name) {
    int32_t nOpen = m_aPos[iPos].nEndL;
    if (!x_FindChar(nOpen, '<')) {
        x_ParseError("End tag of %s element not found", name);
        return false;
    }
    m_aPos[iPos].nEndL = nOpen;

    TokenPos token;
    token.nNext = nOpen + 1;
    int32_t nCount = 0;
    for (;;) {
        bool found = false;
        const bool more = x_FindToken(token, &found);
        if (!found)
            break;
        ++nCount;
        // The '/' and the name come first and are no quoted text: "</\"<" is not an end
        // tag (taken for one, a child added to the parent went into its middle).
        if (token.bIsString && nCount <= 2) {
            x_ParseError(!more         ? "End tag not completed for element %s"
                         : nCount == 1 ? "Expecting end tag of element %s"
                                       : "End tag does not correspond to %s",
                         name);
            return false;
        }
        if (!token.bIsString) {
            const char first = m_sDoc[token.nL];
            if (nCount == 1 && first != '/') {
                x_ParseError("Expecting end tag of element %s", name);
                return false;
            } else if (nCount == 2 && !x_Match(token, name.c_str())) {
                x_ParseError("End tag does not correspond to %s", name);
                return false;
            } else if (first == '>') {
                break;
            }
        }
        if (!more)
            break;
    }
    if (nCount < 2 || token.nR < token.nL || token.nL >= Length()) {
        x_ParseError("End tag not completed for element %s", name);
        return false;
    }
    m_aPos[iPos].nEndR = token.nL;
    return true;
}

void CTagDocument::x_SetNext(int32_t iPos) {
    // Text between this element and the next tag counts as belonging to this element: it is
    // removed together with it, and a new sibling is inserted behind it. Without a further '<' the
    // value is the text length.
    int32_t n = m_aPos[iPos].nEndR;
    x_FindChar(n, '<');
    m_aPos[iPos].nNext = n;
}

int32_t CTagDocument::x_ParseElem(int32_t iPosParent) {
    // Elements still waiting for their end tag, innermost last. An explicit stack keeps
    // deeply nested input from exhausting the program's stack.
    struct Open {
        int32_t iPos;
        // The child linked last, 0 before the first. It lets each new child be appended without
        // walking the sibling list.
        int32_t iPrevChild;
        std::string name;
    };
    std::vector<Open> open;
    std::string name;

    // Records an element whose start tag was just parsed: an empty element is complete,
    // any other one waits for its children and end tag.
    auto start = [&](int32_t iPos) {
        ElemPos& e = m_aPos[iPos];
        // For <a/> at offset 0 the '>' is at 3, which gives nStartR 3, nEndL 2 and nEndR 3. The
        // equality of nStartR and nEndR is how the editors recognise an empty element later.
        if (m_sDoc[e.nStartR - 1] == '/') {
            e.nEndL = e.nStartR - 1;
            e.nEndR = e.nStartR;
            x_SetNext(iPos);
            return false;
        }
        // From here on nEndL is the cursor at the first content byte, until the end tag is found.
        e.nEndL = e.nStartR + 1;
        open.push_back({iPos, 0, std::move(name)});
        return true;
    };

    const int32_t iTop = x_ParseStartTag(iPosParent, name);
    if (iTop <= 0)
        return iTop;
    // The result is not needed: an empty root is not pushed, so the loop below does not run.
    start(iTop);

    while (!open.empty()) {
        const int32_t iPos = open.back().iPos;
        const int32_t iChild = x_ParseStartTag(iPos, name);
        if (iChild < 0)
            return -1;
        if (iChild > 0) {
            Open& parent = open.back();
            if (parent.iPrevChild)
                m_aPos[parent.iPrevChild].iElemNext = iChild;
            else
                m_aPos[iPos].iElemChild = iChild;
            parent.iPrevChild = iChild;
            // An empty child is finished at once, so the parent's cursor moves behind it here. For
            // other children this happens after their end tag. Without the move the same child
            // would be parsed again.
            if (!start(iChild))
                m_aPos[iPos].nEndL = m_aPos[iChild].nEndR + 1;
            continue;
        }
        // The end tag of the innermost open element stands at its scan cursor.
        if (!x_ParseEndTag(iPos, open.back().name))
            return -1;
        x_SetNext(iPos);
        open.pop_back();
        if (!open.empty())
            m_aPos[open.back().iPos].nEndL = m_aPos[iPos].nEndR + 1;
    }
    return iTop;
}

// ---------------------------------------------------------------------------------------
// Reading

int32_t CTagDocument::x_FindElem(int32_t iPosParent, int32_t iPos, const char* name) const {
    // With iPos given, the search goes on behind it and the parent is not used; with 0 it starts
    // at the parent's first child.
    int32_t i = iPos ? m_aPos[iPos].iElemNext : m_aPos[iPosParent].iElemChild;
    if (!name || !*name)
        return i;
    for (; i; i = m_aPos[i].iElemNext) {
        TokenPos token;
        // The table holds no names, so each candidate's name is read from its start tag.
        token.nNext = m_aPos[i].nStartL + 1;
        bool found = false;
        x_FindToken(token, &found);
        if (found && !token.bIsString && x_Match(token, name))
            return i;
    }
    return 0;
}

std::string CTagDocument::x_GetTagName(int32_t iPos) const {
    if (!iPos)
        return std::string();
    TokenPos token;
    token.nNext = m_aPos[iPos].nStartL + 1;
    bool found = false;
    x_FindToken(token, &found);
    if (!found || token.bIsString)
        return std::string();
    return x_GetToken(token);
}

// Counts tokens from the element name, which is 0. In <a b="c"> the name b is token 1 and its
// value must be token 3, that is nMatched + 2. Quoted texts are never compared with the name, so a
// value equal to it is not mistaken for the attribute. The first attribute of the name decides,
// and token is set only on success.
bool CTagDocument::x_FindAttrib(TokenPos& token, int32_t iPos, const char* name) const {
    if (!name || !*name)
        return false;
    TokenPos t;
    t.nNext = m_aPos[iPos].nStartL + 1;
    int32_t nCount = 0;
    int32_t nMatched = -1;
    for (;;) {
        bool found = false;
        const bool more = x_FindToken(t, &found);
        if (!found)
            return false;
        if (nCount > 0) {
            if (!t.bIsString) {
                const char first = m_sDoc[t.nL];
                if (first == '>' || first == '/')
                    return false;
                if (nMatched < 0) {
                    if (first != '=' && x_Match(t, name))
                        nMatched = nCount;
                } else if (nCount == nMatched + 2) {
                    return false; // the value is not in double quotes
                }
            } else if (nMatched >= 0 && nCount == nMatched + 2) {
                token = t;
                return true;
            }
        }
        ++nCount;
        if (!more)
            return false;
    }
}

std::string CTagDocument::x_GetAttrib(int32_t iPos, const char* name) const {
    TokenPos token;
    if (!x_FindAttrib(token, iPos, name))
        return std::string();
    return x_TextFromDoc(token.nL, token.nR);
}

std::string CTagDocument::x_GetData(int32_t iPos) const {
    const ElemPos& e = m_aPos[iPos];
    // The second test recognises <a/>, where '/' stands right before '>'. <a></a> passes it and
    // ends with an empty range in x_TextFromDoc.
    if (e.iElemChild || e.nStartR == e.nEndL + 1)
        return std::string();

    TokenPos token;
    token.nNext = e.nStartR + 1;
    bool found = false;
    x_FindToken(token, &found);
    static constexpr std::string_view kCData = "![CDATA[";
    // The shortest section has 9 opening and 3 closing bytes, so its last byte is at nL + 11 and
    // must lie before the end tag.
    if (found && !token.bIsString && m_sDoc[token.nL] == '<' && token.nL + 11 < e.nEndL &&
        m_sDoc.compare(static_cast<size_t>(token.nL) + 1, kCData.size(), kCData) == 0) {
        const size_t from = static_cast<size_t>(token.nL) + 9;
        const std::string_view inside(m_sDoc.data() + from, static_cast<size_t>(e.nEndL) - from);
        const size_t close = inside.find("]]>");
        // Character data is returned byte for byte, without decoding entities. Blanks before the
        // section and anything behind it are left out.
        if (close != std::string_view::npos)
            return std::string(inside.substr(0, close));
    }
    return x_TextFromDoc(e.nStartR + 1, e.nEndL - 1);
}

// Both ends are inclusive and clamped to the text. Decoding is a single pass: "&amp;lt;" becomes
// "&lt;" and not '<', so a text that was escaped once comes back exactly.
std::string CTagDocument::x_TextFromDoc(int32_t nLeft, int32_t nRight) const {
    std::string out;
    if (nLeft < 0)
        nLeft = 0;
    if (nRight >= Length())
        nRight = Length() - 1;
    if (nRight < nLeft)
        return out;
    out.reserve(static_cast<size_t>(nRight - nLeft + 1));
    for (int32_t i = nLeft; i <= nRight;) {
        if (m_sDoc[i] == '&') {
            bool decoded = false;
            for (const Entity& entity : kEntities) {
                // The whole entity must lie within the range. An '&' that starts none of the known
                // entities is copied as it stands.
                if (i + static_cast<int32_t>(entity.length) <= nRight &&
                    m_sDoc.compare(static_cast<size_t>(i) + 1, entity.length, entity.name) == 0) {
                    out += entity.value;
                    i += static_cast<int32_t>(entity.length) + 1;
                    decoded = true;
                    break;
                }
            }
            if (decoded)
                continue;
        }
        out += m_sDoc[i];
        ++i;
    }
    return out;
}

std::string CTagDocument::x_TextToDoc(const char* text, bool attribute) {
    std::string out;
    if (text) {
        out.resize(x_EncodedSize(text, attribute));
        x_PutEncoded(out.data(), text, attribute);
    }
    return out;
}

// The text a<b needs 3 + 3 = 6 bytes, as in "a&lt;b". A double quote takes 1 byte in element text
// but 6 in an attribute value.
size_t CTagDocument::x_EncodedSize(std::string_view text, bool attribute) {
    const auto& growth = kEscapeGrowth[attribute ? 1 : 0];
    size_t size = text.size();
    for (const char c : text)
        size += growth[static_cast<unsigned char>(c)];
    return size;
}

char* CTagDocument::x_PutEncoded(char* out, std::string_view text, bool attribute) {
    const auto& growth = kEscapeGrowth[attribute ? 1 : 0];
    for (const char c : text) {
        if (!growth[static_cast<unsigned char>(c)]) {
            *out++ = c;
            continue;
        }
        switch (c) {
        case '<':
            std::memcpy(out, "&lt;", 4);
            out += 4;
            break;
        case '&':
            std::memcpy(out, "&amp;", 5);
            out += 5;
            break;
        case '>':
            std::memcpy(out, "&gt;", 4);
            out += 4;
            break;
        case '\'':
            std::memcpy(out, "&apos;", 6);
            out += 6;
            break;
        // Only the double quote is left here, since the other bytes with a growth have their own
        // case.
        default:
            std::memcpy(out, "&quot;", 6);
            out += 6;
            break;
        }
    }
    return out;
}

int32_t CTagDocument::x_LastChild(int32_t iPos) const {
    int32_t i = m_aPos[iPos].iElemChild;
    while (i && m_aPos[i].iElemNext)
        i = m_aPos[i].iElemNext;
    return i;
}

int32_t CTagDocument::x_PrevSibling(int32_t iPos) const {
    // Siblings are linked forward only, so the predecessor is found by walking from the parent's
    // first child; 0 means iPos is the first.
    int32_t i = m_aPos[m_aPos[iPos].iElemParent].iElemChild;
    int32_t prev = 0;
    while (i && i != iPos) {
        prev = i;
        i = m_aPos[i].iElemNext;
    }
    return prev;
}

// ---------------------------------------------------------------------------------------
// Editing

void CTagDocument::x_DocChange(int32_t nLeft, int32_t nReplace, std::string_view text) {
    m_sDoc.replace(static_cast<size_t>(nLeft), static_cast<size_t>(nReplace), text);
}

char* CTagDocument::x_OpenGap(int32_t nLeft, size_t nSize) {
    // One move of the text behind (its room grows geometrically); the blanks put in are
    // the caller's to overwrite.
    m_sDoc.insert(static_cast<size_t>(nLeft), nSize, ' ');
    // The pointer is good only until m_sDoc changes again.
    return m_sDoc.data() + nLeft;
}

// The record iPos itself is not shifted; its offsets are the caller's to set. After 5 bytes are
// inserted behind a in <r><a/><b/></r>, all offsets of b move by 5, but of r only the end fields.
// The links of iPos must be in place when this is called.
void CTagDocument::x_Adjust(int32_t iPos, int32_t nShift, bool withChildren) {
    auto shiftAll = [&](int32_t i) {
        ElemPos& e = m_aPos[i];
        e.nStartL += nShift;
        e.nStartR += nShift;
        e.nEndL += nShift;
        e.nEndR += nShift;
        e.nNext += nShift;
    };
    // Moves an element and everything below it.
    auto shiftTree = [&](int32_t iTop) {
        // Walks the subtree along its links instead of recursing, so deep nesting costs no program
        // stack. The climb ends at iTop, which keeps the siblings of iTop out.
        int32_t i = iTop;
        for (;;) {
            shiftAll(i);
            if (m_aPos[i].iElemChild) {
                i = m_aPos[i].iElemChild;
                continue;
            }
            while (i != iTop && !m_aPos[i].iElemNext)
                i = m_aPos[i].iElemParent;
            if (i == iTop)
                return;
            i = m_aPos[i].iElemNext;
        }
    };

    if (withChildren) {
        for (int32_t c = m_aPos[iPos].iElemChild; c; c = m_aPos[c].iElemNext)
            shiftTree(c);
    }
    for (int32_t i = iPos; i;) {
        for (int32_t s = m_aPos[i].iElemNext; s; s = m_aPos[s].iElemNext)
            shiftTree(s);
        i = m_aPos[i].iElemParent;
        if (i) {
            ElemPos& a = m_aPos[i];
            // An ancestor's start tag lies before the change, so its start fields stay.
            a.nEndL += nShift;
            a.nEndR += nShift;
            a.nNext += nShift;
        }
    }
}

int32_t CTagDocument::x_Add(int32_t iPosParent, int32_t iPosBefore, std::string_view sName,
                            const char* text) {
    const std::string_view sText = text ? text : "";
    const bool bEmpty = sText.empty();
    // "<name/>" or "<name>text</name>", then a line end.
    const size_t nEncoded = bEmpty ? 0 : x_EncodedSize(sText, false);
    // <a/> with its line end takes 1 + 5 = 6 bytes, and <a>x</a> with its line end takes 2 + 1 + 7
    // = 10. putElement must write exactly this many.
    const size_t nElemSize = bEmpty ? sName.size() + 5 : 2 * sName.size() + nEncoded + 7;
    auto putElement = [&](char* p) {
        *p++ = '<';
        p = Put(p, sName);
        if (bEmpty)
            return Put(p, "/>\r\n");
        *p++ = '>';
        p = x_PutEncoded(p, sText, false);
        p = Put(p, "</");
        p = Put(p, sName);
        return Put(p, ">\r\n");
    };

    const ElemPos parent = m_aPos[iPosParent];
    // Only the short form <p/> counts as empty here. A parent written <p></p> already has an end
    // tag to insert in front of.
    const bool bParentEmpty = !iPosBefore && !parent.iElemChild && parent.nEndR == parent.nStartR;
    const std::string sParentName = bParentEmpty ? x_GetTagName(iPosParent) : std::string();
    const size_t nGrowth = nElemSize + (bParentEmpty ? 4 + sParentName.size() : 0);
    // Tested before the text or the table is touched, so a refusal leaves both unchanged.
    if (m_sDoc.size() + nGrowth > kMaxDocument)
        return 0;

    const int32_t iPos = x_GetFreePos();
    const int32_t nElem = static_cast<int32_t>(nElemSize);
    int32_t nInsert = 0;
    if (bParentEmpty) {
        // "<p/>" becomes "<p>", a line end, the new element and "</p>": the '/' is
        // replaced and the old '>' closes the new end tag.
        const int32_t nSlash = parent.nEndL;
        // Adding an empty a to <p/>, whose '/' is at 2, puts in 3 + 6 + 2 + 1 = 12 bytes for one.
        // The parent then has nStartR 2, nEndL 2 + 3 + 6 = 11 and nEndR 2 + 12 = 14, and what
        // follows it moves by 11.
        std::string sReplace(3 + nElemSize + 2 + sParentName.size(), '\0');
        char* p = Put(sReplace.data(), ">\r\n");
        p = Put(putElement(p), "</");
        Put(p, sParentName);
        const int32_t nShift = static_cast<int32_t>(sReplace.size()) - 1;
        x_DocChange(nSlash, 1, sReplace);
        ElemPos& p0 = m_aPos[iPosParent];
        p0.nStartR = nSlash;
        p0.nEndL = nSlash + 3 + nElem;
        p0.nEndR = nSlash + static_cast<int32_t>(sReplace.size());
        p0.nNext += nShift;
        // Called for the parent while the new record is not yet linked. It covers everything
        // behind the parent, so the later x_Adjust is left out for this branch.
        x_Adjust(iPosParent, nShift, false);
        nInsert = nSlash + 3;
    } else {
        // Insertion is behind the given sibling and the text following it, otherwise before the
        // first child, otherwise right before the end tag, behind any text the parent holds.
        if (iPosBefore)
            nInsert = m_aPos[iPosBefore].nNext;
        else if (parent.iElemChild)
            nInsert = m_aPos[parent.iElemChild].nStartL;
        else
            nInsert = parent.nEndL;
        // Written straight into the gap it takes.
        putElement(x_OpenGap(nInsert, nElemSize));
    }

    ElemPos& e = m_aPos[iPos];
    const int32_t nName = static_cast<int32_t>(sName.size());
    e.nStartL = nInsert;
    if (bEmpty) {
        e.nStartR = nInsert + nName + 2;
        e.nEndL = e.nStartR - 1;
        e.nEndR = e.nStartR;
    } else {
        e.nStartR = nInsert + nName + 1;
        e.nEndL = e.nStartR + 1 + static_cast<int32_t>(nEncoded);
        e.nEndR = e.nEndL + nName + 2;
    }
    // The element was put in where the next '<' or the end of the text stood, so nNext is simply
    // the first byte behind its line end.
    e.nNext = nInsert + nElem;
    e.iElemParent = iPosParent;
    e.iElemChild = 0;
    if (iPosBefore) {
        e.iElemNext = m_aPos[iPosBefore].iElemNext;
        m_aPos[iPosBefore].iElemNext = iPos;
    } else {
        e.iElemNext = m_aPos[iPosParent].iElemChild;
        m_aPos[iPosParent].iElemChild = iPos;
    }
    // Must come after the linking above, because x_Adjust finds the following siblings and the
    // ancestors through the new record's links.
    if (!bParentEmpty)
        x_Adjust(iPos, nElem, false);
    return iPos;
}

// Unlinks the element, cuts its text up to the next '<' and answers the previous sibling, or 0. A
// parent that loses its last child keeps its separate start and end tags.
int32_t CTagDocument::x_Remove(int32_t iPos) {
    const ElemPos e = m_aPos[iPos];
    const int32_t iPrev = x_PrevSibling(iPos);
    if (iPrev)
        m_aPos[iPrev].iElemNext = e.iElemNext;
    else
        m_aPos[e.iElemParent].iElemChild = e.iElemNext;
    const int32_t nLength = e.nNext - e.nStartL;
    x_DocChange(e.nStartL, nLength, std::string());
    x_Adjust(iPos, -nLength, false);
    return iPrev;
}

bool CTagDocument::x_SetAttrib(int32_t iPos, const char* name, const char* value) {
    const std::string sValue = x_TextToDoc(value ? value : "", true);
    const ElemPos e = m_aPos[iPos];
    TokenPos token;
    int32_t nInsert = 0;
    int32_t nReplace = 0;
    std::string sText;
    if (x_FindAttrib(token, iPos, name)) {
        // A value whose quotes are not both inside the start tag (a '>' within it closed
        // the tag) cannot be replaced without tearing the element apart.
        if (token.nR + 1 >= e.nStartR)
            return false;
        // Only the bytes between the quotes are replaced; the quotes stay.
        nInsert = token.nL;
        nReplace = token.nR - token.nL + 1;
        sText = sValue;
    } else {
        // A new attribute goes before the '/' of an empty element, otherwise before the '>': <a/>
        // becomes <a b="1"/>.
        nInsert = e.nEndR == e.nStartR ? e.nEndL : e.nStartR;
        sText = " " + std::string(name) + "=\"" + sValue + "\"";
    }
    // The replaced bytes are added to the limit rather than subtracted from the size, so the
    // unsigned sum cannot wrap below zero.
    if (m_sDoc.size() + sText.size() > kMaxDocument + static_cast<size_t>(nReplace))
        return false;
    x_DocChange(nInsert, nReplace, sText);
    const int32_t nShift = static_cast<int32_t>(sText.size()) - nReplace;
    ElemPos& p = m_aPos[iPos];
    // The change lies inside the start tag, so every offset but nStartL moves. The children lie
    // behind it too, hence withChildren in the call below. The shift is negative when the new
    // value is shorter.
    p.nStartR += nShift;
    p.nEndL += nShift;
    p.nEndR += nShift;
    p.nNext += nShift;
    x_Adjust(iPos, nShift, true);
    return true;
}

} // namespace VEXA::SORV
