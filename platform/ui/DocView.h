#pragma once
// Documents and views: a document holds the data and knows its views, a view shows a
// document and draws through the drawing layer, document templates bind a document
// class to its frame and view classes (created by their run-time classes), and the
// recent-file list keeps the last opened files in the profile.
//
// Documents, views and frames are created on the heap by the templates and delete
// themselves: a view and a frame when their window is gone, a document when its last
// view closes (m_bAutoDelete).

#include "platform/framework/Archive.h"
#include "platform/framework/Object.h"
#include "platform/gdi/DC.h"
#include "platform/ui/Window.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform::ui {

class CDocTemplate;
class CDocument;
class CFrameWnd;
class CMenu;
class CView;

using platform::framework::CObject;
using platform::framework::CRuntimeClass;

// Standard command identifiers of the document commands.
inline constexpr UINT ID_FILE_NEW = 0xE100, ID_FILE_OPEN = 0xE101, ID_FILE_CLOSE = 0xE102,
                      ID_FILE_SAVE = 0xE103, ID_FILE_SAVE_AS = 0xE104, ID_FILE_PRINT = 0xE107,
                      ID_FILE_MRU_FILE1 = 0xE110, ID_FILE_MRU_FILE16 = 0xE11F, ID_APP_EXIT = 0xE141,
                      ID_WINDOW_NEW = 0xE130, ID_NEXT_PANE = 0xE150;
// The identifier of a frame's main pane (its view or its MDI client).
inline constexpr UINT AFX_IDW_PANE_FIRST = 0xE900;
// Sent to every descendant of a frame when its document is first shown.
inline constexpr UINT WM_INITIALUPDATE = 0x0364;

// What a frame needs to make its view: the view class and the document it shows.
struct CCreateContext {
    const CRuntimeClass* m_pNewViewClass = nullptr;
    CDocument* m_pCurrentDoc = nullptr;
    CDocTemplate* m_pNewDocTemplate = nullptr;
    CView* m_pLastView = nullptr;
    CFrameWnd* m_pCurrentFrame = nullptr;
};

// The state of a print run as the views' printing hooks see it.
struct CPrintInfo {
    BOOL m_bPreview = FALSE;
    BOOL m_bContinuePrinting = TRUE;
    UINT m_nCurPage = 1;
    UINT m_nNumPreviewPages = 1;
    CRect m_rectDraw;
    void SetMinPage(UINT page) { minPage_ = page; }
    void SetMaxPage(UINT page) { maxPage_ = page; }
    UINT GetMinPage() const { return minPage_; }
    UINT GetMaxPage() const { return maxPage_; }

private:
    UINT minPage_ = 1, maxPage_ = 0xFFFF;
};

class CDocument : public CCmdTarget, public CObject {
public:
    CDocument();
    ~CDocument() override;
    static const CRuntimeClass classCDocument;
    static const CRuntimeClass* GetThisClass() { return &classCDocument; }
    const CRuntimeClass* GetRuntimeClass() const override { return &classCDocument; }

    const std::string& GetTitle() const { return title_; }
    // Sets the title and the captions of the document's frames.
    virtual void SetTitle(const std::string& title);
    const std::string& GetPathName() const { return path_; }
    // The file of the document: the title becomes the file name; with bAddToMRU the
    // path joins the application's recent-file list.
    virtual void SetPathName(const std::string& path, BOOL bAddToMRU = TRUE);
    CDocTemplate* GetDocTemplate() const { return template_; }

    virtual BOOL IsModified() { return modified_; }
    virtual void SetModifiedFlag(BOOL bModified = TRUE) { modified_ = bModified != 0; }

    void AddView(CView* view);
    void RemoveView(CView* view);
    const std::vector<CView*>& GetViews() const { return views_; }
    // Tells every view but the sender (OnUpdate with the hint).
    void UpdateAllViews(CView* pSender, LPARAM lHint = 0, CObject* pHint = nullptr);

    // A new, empty document: DeleteContents, then unmodified.
    virtual BOOL OnNewDocument();
    // Reads the file through Serialize; a failure is reported to the user and answered
    // FALSE (the document is then empty).
    virtual BOOL OnOpenDocument(const char* path);
    // The largest file OnOpenDocument reads (it reads the file whole); a kind of document
    // gives the limit that fits its files.
    virtual uint64_t GetFileReadLimit() const { return uint64_t{256} << 20; }
    // Writes the file through Serialize; a failure is reported and answered FALSE, and
    // the document stays modified.
    virtual BOOL OnSaveDocument(const char* path);
    // Closes every frame of the document, empties it and, with m_bAutoDelete, deletes it.
    virtual void OnCloseDocument();
    virtual void DeleteContents() {}
    // When modified: asks "Save changes to <name>?" (Yes, No, Cancel). Yes saves (FALSE
    // when that fails), No goes on without saving, Cancel answers FALSE.
    virtual BOOL SaveModified();
    // A frame may close when another frame still shows the document, or after
    // SaveModified.
    virtual BOOL CanCloseFrame(CFrameWnd* frame);
    // Saves to the path; no path (or an untitled document) asks for one first. With
    // bReplace the document takes the new path.
    virtual BOOL DoSave(const char* path, BOOL bReplace = TRUE);
    virtual BOOL DoFileSave();
    // A view came or went: the last view's going closes the document.
    virtual void OnChangedViewList();
    virtual void PreCloseFrame(CFrameWnd*) {}

    BOOL m_bAutoDelete = TRUE;

protected:
    void OnFileClose();
    void OnFileSave() { DoFileSave(); }
    void OnFileSaveAs() { DoSave(nullptr); }

private:
    friend class CDocTemplate;
    std::string title_;
    std::string path_;
    bool modified_ = false;
    bool closing_ = false;
    CDocTemplate* template_ = nullptr;
    std::vector<CView*> views_;
};

class CView : public CWnd, public CObject {
public:
    CView();
    ~CView() override;
    static const CRuntimeClass classCView;
    static const CRuntimeClass* GetThisClass() { return &classCView; }
    const CRuntimeClass* GetRuntimeClass() const override { return &classCView; }

    CDocument* GetDocument() const { return document_; }

    virtual void OnDraw(gdi::CDC*) {}
    // After the document was opened or made: the base calls OnUpdate(nullptr, 0, nullptr).
    virtual void OnInitialUpdate();
    // The document changed: the base repaints the whole view.
    virtual void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint);
    // The frame's active view changes: the base gives the view the focus when it becomes
    // active.
    virtual void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView);
    virtual void OnActivateFrame(UINT, CFrameWnd*) {}

    // Printing hooks, in the order PrintTo calls them.
    virtual BOOL OnPreparePrinting(CPrintInfo*) { return TRUE; }
    virtual void OnBeginPrinting(gdi::CDC*, CPrintInfo*) {}
    virtual void OnPrepareDC(gdi::CDC*, CPrintInfo* = nullptr) {}
    // The base draws the page with OnDraw.
    virtual void OnPrint(gdi::CDC* dc, CPrintInfo*) { OnDraw(dc); }
    virtual void OnEndPrinting(gdi::CDC*, CPrintInfo*) {}
    // Prints the view on a context (a printer, PDF or metafile context of the drawing
    // layer): prepare, begin, every page from the first to the last page (or until a
    // hook clears m_bContinuePrinting), end. FALSE when OnPreparePrinting refused.
    BOOL PrintTo(gdi::CDC* dc, CPrintInfo* info);

    // Own map first, then the document's.
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    // The frame that holds the view.
    CFrameWnd* GetParentFrame() const;

protected:
    int OnCreate(CREATESTRUCT* cs) override;
    void OnDestroy() override;
    void OnPaint() override;
    void PostNcDestroy() override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    friend class CDocument;
    friend class CFrameWnd;
    friend class CTabWnd; // makes views of its tabs from their classes, as frames do
    CDocument* document_ = nullptr;
    bool heap_ = false; // made by a frame from its run-time class: deletes itself
};

// Binds a document class to its frame and view classes. The document string holds
// seven fields separated by "\n": window title, document name, name for File New,
// filter name, filter extension, registry type id, registry type name.
class CDocTemplate : public CCmdTarget {
public:
    enum DocStringIndex {
        windowTitle,
        docName,
        fileNewName,
        filterName,
        filterExt,
        regFileTypeId,
        regFileTypeName
    };

    CDocTemplate(UINT nIDResource, const CRuntimeClass* pDocClass, const CRuntimeClass* pFrameClass,
                 const CRuntimeClass* pViewClass);
    ~CDocTemplate() override;

    // Opens the file (null: a new document) and shows it; null when that failed.
    virtual CDocument* OpenDocumentFile(const char* path, BOOL bMakeVisible = TRUE) = 0;
    virtual CDocument* CreateNewDocument();
    virtual CFrameWnd* CreateNewFrame(CDocument* doc, CFrameWnd* pOther);
    virtual void InitialUpdateFrame(CFrameWnd* frame, CDocument* doc, BOOL bMakeVisible = TRUE);
    virtual void AddDocument(CDocument* doc);
    virtual void RemoveDocument(CDocument* doc);
    const std::vector<CDocument*>& GetDocuments() const { return documents_; }
    virtual void SetDefaultTitle(CDocument* doc) = 0;
    virtual BOOL SaveAllModified();
    virtual void CloseAllDocuments(BOOL bEndSession);

    void SetDocString(const std::string& docString);
    BOOL GetDocString(std::string& out, DocStringIndex index) const;
    // The menu of the template's frames (MDI): loaded from the resource of the template's
    // id when there is one, or given.
    CMenu* GetSharedMenu() const { return menu_; }
    void SetSharedMenu(CMenu* menu) { menu_ = menu; }

    UINT m_nIDResource;

protected:
    const CRuntimeClass* m_pDocClass;
    const CRuntimeClass* m_pFrameClass;
    const CRuntimeClass* m_pViewClass;
    std::vector<CDocument*> documents_;
    std::vector<std::string> docStrings_;
    CMenu* menu_ = nullptr;
    CMenu* ownMenu_ = nullptr;
};

// One document at a time, in the main frame: a new or opened file replaces it (after
// SaveModified).
class CSingleDocTemplate : public CDocTemplate {
public:
    using CDocTemplate::CDocTemplate;
    CDocument* OpenDocumentFile(const char* path, BOOL bMakeVisible = TRUE) override;
    void SetDefaultTitle(CDocument* doc) override;
};

// A document and a child frame per file, untitled documents numbered from 1.
class CMultiDocTemplate : public CDocTemplate {
public:
    using CDocTemplate::CDocTemplate;
    CDocument* OpenDocumentFile(const char* path, BOOL bMakeVisible = TRUE) override;
    void SetDefaultTitle(CDocument* doc) override;

private:
    UINT untitledCount_ = 0;
};

// The last opened files, newest first, kept in the profile under section and entries
// made from the format ("Recent File List", "File%d", numbered from 1).
class CRecentFileList {
public:
    CRecentFileList(UINT nStart, const char* section, const char* entryFormat, int nSize,
                    int nMaxDispLen = 40);
    virtual ~CRecentFileList() = default;

    int GetSize() const { return static_cast<int>(names_.size()); }
    const std::string& operator[](int index) const { return names_[static_cast<size_t>(index)]; }
    // Puts the path first (removing an earlier entry of the same path, compared without
    // regard to case, as file names are); the oldest falls off a full list.
    virtual void Add(const std::string& path);
    virtual void Remove(int index);
    // The name for the menu: the file name alone when it lies in curDir, else the path,
    // shortened to the display length with "..." standing for middle folders. FALSE for
    // an empty entry.
    virtual BOOL GetDisplayName(std::string& name, int index, const std::string& curDir,
                                BOOL bAtLeastName = TRUE) const;
    // Replaces the list's items in the menu of the CCmdUI ("&1 name" ...), or shows the
    // item disabled when the list is empty.
    virtual void UpdateMenu(CCmdUI* pCmdUI);
    virtual void ReadList();
    virtual void WriteList();

    UINT m_nStart;
    std::string m_strSectionName;
    std::string m_strEntryFormat;
    int m_nMaxDisplayLength;

private:
    std::string EntryName(int index) const;
    std::vector<std::string> names_;
    std::string emptyText_;
};

} // namespace platform::ui
