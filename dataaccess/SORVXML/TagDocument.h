#pragma once
// The data-access layer's own small XML reader and writer. The whole document is kept as
// one byte string; one pass over it records, for every element, the offsets of its tags
// and its links to parent, first child and next sibling. Reading navigates by a current
// element and a current child and decodes attribute values and texts on demand; editing
// rewrites one stretch of the string in place and shifts the recorded offsets behind it,
// so the element table always matches the text. No object tree, no namespaces, no
// document types, no encodings, no validation.
//
// Malformed input never reads outside the text: every scan is bounded by the text
// length, and the parser keeps its own stack, so deep nesting cannot exhaust the
// program's stack.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace VEXA::SORV {

class CTagDocument {
public:
    CTagDocument();
    CTagDocument(const CTagDocument&) = default;
    // Copies the document, its element table and positions; the saved positions and the
    // last parse error stay as they were.
    CTagDocument& operator=(const CTagDocument& other);
    virtual ~CTagDocument();

    // Replaces the document by the text (nullptr: empty) and indexes it. True when a root
    // element was parsed; otherwise no element is indexed (the text is kept).
    bool SetDoc(const char* text);
    // Reads the file as raw bytes up to its first NUL byte and calls SetDoc. On any
    // failure (cannot be opened or read, empty, does not parse) the document is emptied.
    bool Load(const std::string& path);
    // Writes the text byte for byte; false when the file cannot be created or written.
    bool Save(const std::string& path) const;

    const std::string& GetDoc() const { return m_sDoc; }
    // The first error of the last failed parse; a successful parse leaves it alone.
    const std::string& GetError() const { return m_sError; }

    void ResetPos();
    // Absent or empty names match any element.
    bool FindElem(const char* name = nullptr);
    bool FindChildElem(const char* name = nullptr);
    bool IntoElem();
    bool OutOfElem();

    // Values and texts decoded; empty when absent.
    std::string GetAttrib(const char* name) const;
    std::string GetChildData() const;
    std::string GetChildTagName() const;
    std::string GetTagName() const;

    // Inserts a child of the current element after the current child (or after the last
    // child when there is none) and makes it the current child. False without a current
    // element, and for a name that could not be read back as the same tag (empty, or
    // holding a blank, a double quote or one of "<>=\/?!"); the document is then unchanged.
    bool AddChildElem(const char* name, const char* text = nullptr);
    // Removes the current child; the previous sibling becomes the current child.
    bool RemoveChildElem();
    // Removes every child of the current element that has this name. The document and
    // the positions end as they would after finding and removing them one by one, but
    // the work grows with the document once instead of once per removed child.
    bool RemoveChildElems(const char* name);
    // Sets or appends an attribute of the current element. False without a current
    // element and for a name that is not a plain token (as for AddChildElem).
    bool SetAttrib(const char* name, const char* value);

    // Whether a text could be used as an element or attribute name by the editors.
    static bool IsValidName(std::string_view name);

    // Editing (TagDocumentEdit.cpp). Every member answers false (or an empty text) and
    // leaves the document unchanged when it cannot do its work, except that AddElem at
    // the document level first clears a document that holds no root element.
    bool IsWellFormed() const;
    // The current element's start-tag start and element end.
    bool GetOffsets(int32_t& start, int32_t& end) const;
    // The name of the n-th attribute (from 0) of the current element; empty past the last.
    std::string GetAttribName(int32_t n) const;
    // Saved positions are not updated by later edits.
    bool SavePos(const char* name);
    bool RestorePos(const char* name);
    // Adds an element after the current one, at its level, and makes it current; at the
    // document level only while there is no root element.
    bool AddElem(const char* name, const char* data = nullptr);
    // Inserts a child before the current child (first without one) and makes it current.
    bool InsertChildElem(const char* name, const char* data = nullptr);
    // Append an attribute to the start tag, also when one of the name exists.
    bool AddAttrib(const char* name, const char* value);
    bool AddAttrib(const char* name, int32_t value);
    bool AddChildAttrib(const char* name, const char* value);
    bool AddChildAttrib(const char* name, int32_t value);
    bool SetAttrib(const char* name, int32_t value);
    bool SetChildAttrib(const char* name, const char* value);
    bool SetChildAttrib(const char* name, int32_t value);
    // Insert one element given as XML text (a leading declaration is dropped) after,
    // respectively before, the current child, and make it the current child. False when
    // the text is not exactly one well-formed element.
    bool AddChildSubDoc(const char* text);
    bool InsertChildSubDoc(const char* text);
    // The current child's text with the line end and blanks after it.
    std::string GetChildSubDoc() const;
    // Removes the current element; the preceding sibling becomes current (none when it
    // was the first).
    bool RemoveElem();

protected:
    struct ElemPos {
        int32_t nStartL = 0; // '<' of the start tag
        int32_t nStartR = 0; // '>' of the start tag
        int32_t nEndL = 0;   // '<' of the end tag ('/' of an empty element); scan cursor
        int32_t nEndR = 0;   // '>' of the end tag (= nStartR for an empty element)
        int32_t nNext = 0;   // first '<' after the element, or the text length
        int32_t iElemParent = 0;
        int32_t iElemChild = 0;
        int32_t iElemNext = 0;
    };

    struct TokenPos {
        int32_t nL = 0;  // first byte
        int32_t nR = -1; // last byte, inclusive; nR < nL: no token
        bool bIsString = false;
        int32_t nNext = 0; // where the next token search starts
    };

    struct SavedPos {
        int32_t iPos = 0;
        int32_t iPosChild = 0;
        int32_t nDepth = 0;
    };

    // Parses one element, with its content, below the parent: its index, 0 when an end
    // tag comes first, -1 after an error.
    int32_t x_ParseElem(int32_t iPosParent);
    int32_t x_ParseError(const char* text, const std::string& name = std::string());
    int32_t x_GetFreePos();
    void x_ReleasePos();

    // Moves pos to the next occurrence of c (false and pos = length when there is none).
    bool x_FindChar(int32_t& pos, char c) const;
    // Reads the next token. found (when given) tells whether a token was read at all;
    // the result is true only when the text goes on after it.
    bool x_FindToken(TokenPos& token, bool* found = nullptr) const;
    std::string x_GetToken(const TokenPos& token) const;
    bool x_Match(const TokenPos& token, const char* name) const;

    int32_t x_FindElem(int32_t iPosParent, int32_t iPos, const char* name) const;
    std::string x_GetTagName(int32_t iPos) const;
    bool x_FindAttrib(TokenPos& token, int32_t iPos, const char* name) const;
    std::string x_GetAttrib(int32_t iPos, const char* name) const;
    std::string x_GetData(int32_t iPos) const;
    std::string x_TextFromDoc(int32_t nLeft, int32_t nRight) const;
    static std::string x_TextToDoc(const char* text, bool attribute);
    // The same in two steps: the size of the escaped text, and the escaped text written
    // at out (that many bytes; the result is their end).
    static size_t x_EncodedSize(std::string_view text, bool attribute);
    static char* x_PutEncoded(char* out, std::string_view text, bool attribute);

    bool x_SetAttrib(int32_t iPos, const char* name, const char* value);
    int32_t x_Add(int32_t iPosParent, int32_t iPosBefore, std::string_view name, const char* text);
    int32_t x_Remove(int32_t iPos);
    void x_DocChange(int32_t nLeft, int32_t nReplace, std::string_view text);
    // Makes room for nSize bytes at nLeft (the text behind moves up) for the caller to
    // write in; answers where they start. The offsets are the caller's to shift.
    char* x_OpenGap(int32_t nLeft, size_t nSize);
    // Shifts the offsets of every element after iPos in document order (its children
    // too when withChildren) by nShift, and the end offsets of its ancestors.
    void x_Adjust(int32_t iPos, int32_t nShift, bool withChildren);
    int32_t x_LastChild(int32_t iPos) const;
    int32_t x_PrevSibling(int32_t iPos) const;
    bool x_AddAttrib(int32_t iPos, const char* name, const char* value);
    bool x_AddSubDoc(const char* text, bool after);
    // Replaces the content of an element without children by the text, escaped or as a
    // character-data section; false for an element with children.
    bool x_SetData(int32_t iPos, const char* text, bool asCData);

private:
    // Parsing steps of x_ParseElem.
    int32_t x_ParseStartTag(int32_t iPosParent, std::string& name);
    bool x_ParseEndTag(int32_t iPos, const std::string& name);
    void x_SetNext(int32_t iPos);
    int32_t Length() const { return static_cast<int32_t>(m_sDoc.size()); }

protected:
    std::string m_sDoc;
    int32_t m_nDepth = 0;
    std::string m_sError;
    std::vector<ElemPos> m_aPos;
    int32_t m_iPos = 0;
    int32_t m_iPosChild = 0;
    int32_t m_iPosFree = 1;
    std::map<std::string, SavedPos> m_mapSavedPos;
};

} // namespace VEXA::SORV
