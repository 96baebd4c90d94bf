/*
 * Ties documents, their views and frames, and the templates that create all three to the
 * application's file commands and recent file list. An open request goes from CWinApp to a
 * template, which makes the document first, then a frame whose views attach to it, then loads the
 * contents and sends the first update. Commands travel from the view to its document. Lifetime
 * runs the other way: when the last view leaves, an auto-deleting document closes and deletes
 * itself, so m_bAutoDelete is switched off wherever views may go while the document is still
 * needed.
 */
#include "platform/ui/DocView.h"

#include "platform/ui/Internals.h"

#include "platform/crt/Format.h"
#include "platform/fs/FileSystem.h"
#include "platform/ui/Application.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Frame.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/PaintDC.h"
#include "platform/ui/Resource.h"

#include <algorithm>
#include <cctype>

namespace platform::ui {

using platform::framework::CArchive;
using platform::framework::CArchiveException;
using platform::framework::CException;
using platform::framework::CFile;
using platform::framework::CFileException;

const CRuntimeClass CDocument::classCDocument{"CDocument", static_cast<int32_t>(sizeof(CDocument)),
                                              platform::framework::kNotSerializable, nullptr,
                                              RUNTIME_CLASS(platform::framework::CObject)};
const CRuntimeClass CView::classCView{"CView", static_cast<int32_t>(sizeof(CView)),
                                      platform::framework::kNotSerializable, nullptr,
                                      RUNTIME_CLASS(platform::framework::CObject)};
static const platform::framework::CRuntimeClassRegistration
    s_registerCDocument(&CDocument::classCDocument);
static const platform::framework::CRuntimeClassRegistration s_registerCView(&CView::classCView);

namespace {

// Compares without regard to case or kind of slash: "C:/Docs/A.txt" equals "c:\docs\a.TXT". It
// looks at characters only, so a relative and a full path to the same file differ.
bool SamePath(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i] == '/' ? '\\' : a[i];
        char y = b[i] == '/' ? '\\' : b[i];
        // The cast matters for bytes above 127: tolower is undefined for negative values other
        // than EOF, and char may be signed.
        if (std::tolower(static_cast<unsigned char>(x)) !=
            std::tolower(static_cast<unsigned char>(y)))
            return false;
    }
    return true;
}

// A path without a separator comes back whole; one that ends in a separator gives an empty name.
std::string FileNameOf(const std::string& path) {
    const size_t at = path.find_last_of("\\/");
    return at == std::string::npos ? path : path.substr(at + 1);
}

// Reports a framework exception the way the document commands do, then ends it.
void ReportAndDelete(CException* e, const char* fallback) {
    char text[512];
    // The text is copied into a string first because the exception is gone before the message box
    // opens.
    const std::string shown =
        e->GetErrorMessage(text, sizeof text) ? std::string(text) : std::string(fallback);
    e->Delete();
    AfxMessageBox(shown, MB_OK | MB_ICONEXCLAMATION);
}

} // namespace

// ============================================================ CDocument

CDocument::CDocument() {
    // These handlers are reached through CView::OnCmdMsg, which passes on to the document what the
    // view does not handle.
    MapCommand(ID_FILE_CLOSE, &CDocument::OnFileClose);
    MapCommand(ID_FILE_SAVE, &CDocument::OnFileSave);
    MapCommand(ID_FILE_SAVE_AS, &CDocument::OnFileSaveAs);
}

CDocument::~CDocument() {
    // Views outliving their document must not point at it.
    for (CView* v : views_)
        v->document_ = nullptr;
    // RemoveDocument takes this document out of the template's list, so the template keeps no
    // pointer to it.
    if (template_)
        template_->RemoveDocument(this);
}

void CDocument::SetTitle(const std::string& title) {
    title_ = title;
    for (CView* v : views_)
        if (CFrameWnd* f = v->GetParentFrame())
            f->OnUpdateFrameTitle(TRUE);
}

// The title becomes the bare file name, replacing a default title such as "Untitled1". Setting it
// also refreshes the caption of each frame that shows the document.
void CDocument::SetPathName(const std::string& path, BOOL bAddToMRU) {
    path_ = path;
    SetTitle(FileNameOf(path));
    if (bAddToMRU && AfxGetApp())
        AfxGetApp()->AddToRecentFileList(path);
}

// A null view or one already in the list is ignored, so a view is listed once and gets each update
// once.
void CDocument::AddView(CView* view) {
    if (!view || std::find(views_.begin(), views_.end(), view) != views_.end())
        return;
    views_.push_back(view);
    view->document_ = this;
    OnChangedViewList();
}

// Taking out the last view can end in OnCloseDocument and so delete this document. A caller must
// not use the document afterwards unless it has switched m_bAutoDelete off.
void CDocument::RemoveView(CView* view) {
    auto it = std::find(views_.begin(), views_.end(), view);
    if (it == views_.end())
        return;
    views_.erase(it);
    view->document_ = nullptr;
    OnChangedViewList();
}

// The sender is skipped because it is taken to show its own change already. With a null sender all
// the views are updated.
void CDocument::UpdateAllViews(CView* pSender, LPARAM lHint, CObject* pHint) {
    const std::vector<CView*> views = views_; // a view may close on update
    for (CView* v : views)
        if (v != pSender)
            v->OnUpdate(pSender, lHint, pHint);
}

// The cleared path marks the document as unnamed, which makes a later DoFileSave ask for a file
// name.
BOOL CDocument::OnNewDocument() {
    DeleteContents();
    path_.clear();
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CDocument::OnOpenDocument(const char* path) {
    CFile file;
    CFileException error;
    file.SetReadLimit(GetFileReadLimit());
    // A null path is tested first, so Open never sees it; both failures end in the same message.
    if (!path || !file.Open(path, CFile::modeRead | CFile::typeBinary, &error)) {
        char text[512];
        error.GetErrorMessage(text, sizeof text);
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    // The old contents are dropped only once the file is open, so a missing file leaves the
    // document as it was.
    DeleteContents();
    SetModifiedFlag(TRUE); // dirty while half read
    try {
        // With bNoFlushOnDelete the archive's destructor does not flush, so Close is called
        // explicitly, inside the try block where its failure can be caught.
        CArchive loadArchive(&file, CArchive::load | CArchive::bNoFlushOnDelete);
        Serialize(loadArchive);
        loadArchive.Close();
        file.Close();
    } catch (CException* e) {
        file.Abort();
        DeleteContents();
        ReportAndDelete(e, "Failed to open document.");
        return FALSE;
    }
    SetModifiedFlag(FALSE);
    return TRUE;
}

// Returns TRUE only when the file is in place under its final name. It does not touch path_;
// DoSave adopts the new name afterwards.
BOOL CDocument::OnSaveDocument(const char* path) {
    // Written beside the file and put in its place only when complete: a save that fails
    // midway keeps the old file.
    const std::string temporary = path ? std::string(path) + ".saving" : std::string();
    CFile file;
    CFileException error;
    if (!path || !file.Open(temporary.c_str(),
                            CFile::modeCreate | CFile::modeReadWrite | CFile::typeBinary, &error)) {
        char text[512];
        error.GetErrorMessage(text, sizeof text);
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    try {
        CArchive saveArchive(&file, CArchive::store | CArchive::bNoFlushOnDelete);
        Serialize(saveArchive);
        saveArchive.Close();
        file.Close();
    } catch (CException* e) {
        // The file is let go before it is removed, since an open file may not be deletable on
        // Windows.
        file.Abort();
        platform::fs::RemoveFile(temporary);
        ReportAndDelete(e, "Failed to save document.");
        return FALSE;
    }
    // The last argument lets the move replace an existing file. For "a.txt" the data was written
    // to "a.txt.saving" and only here takes the name "a.txt".
    if (!platform::fs::MoveFile(temporary, path, true)) {
        platform::fs::RemoveFile(temporary);
        AfxMessageBox(
            platform::crt::Format("Failed to save document.\n%s could not be replaced.", path)
                .c_str(),
            MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    // The flag is cleared only after the replacement, so a failed save leaves the document marked
    // as modified and closing asks again.
    SetModifiedFlag(FALSE);
    return TRUE;
}

// Destroys the frames of the document, empties it and, with m_bAutoDelete set, deletes it. It does
// not ask about unsaved changes: callers such as OnFileClose call SaveModified first.
void CDocument::OnCloseDocument() {
    // Destroying a frame brings control back here through RemoveView and OnChangedViewList; the
    // flag stops that second pass.
    if (closing_)
        return;
    closing_ = true;
    // Destroying the frames destroys the views, which leave the list.
    const bool autoDelete = m_bAutoDelete != 0;
    m_bAutoDelete = FALSE; // not while the views go
    // Works on a copy because each destroyed view erases itself from views_ during the loop.
    const std::vector<CView*> views = views_;
    for (CView* v : views) {
        // One frame can hold several views, so a view later in the copy may already be gone. Its
        // pointer is only compared with the live list, not followed, until it is known to be
        // there.
        if (std::find(views_.begin(), views_.end(), v) == views_.end())
            continue;
        CFrameWnd* frame = v->GetParentFrame();
        if (frame && IsWindow(frame->m_hWnd)) {
            PreCloseFrame(frame);
            frame->DestroyWindow();
        }
    }
    m_bAutoDelete = autoDelete;
    DeleteContents();
    // Reset for a document that is not deleted, so that it can be reused and closed again.
    closing_ = false;
    if (m_bAutoDelete)
        delete this;
}

// TRUE means the caller may go on. Answering No also gives TRUE, leaving the modified flag set and
// the changes unsaved.
BOOL CDocument::SaveModified() {
    if (!IsModified())
        return TRUE;
    const std::string name = path_.empty() ? title_ : path_;
    switch (AfxMessageBox("Save changes to " + name + "?", MB_YESNOCANCEL | MB_ICONEXCLAMATION)) {
    case IDCANCEL:
        return FALSE;
    case IDYES:
        // A cancelled file dialog or a failed save gives FALSE here, which stops the closing just
        // as Cancel does.
        return DoFileSave();
    default:
        return TRUE;
    }
}

BOOL CDocument::CanCloseFrame(CFrameWnd* frame) {
    for (CView* v : views_)
        if (v->GetParentFrame() != frame)
            return TRUE; // another frame still shows it
    return SaveModified();
}

// A null or empty path brings up the file dialog. With bReplace FALSE the data goes to the target,
// but the document keeps its own path and title.
BOOL CDocument::DoSave(const char* path, BOOL bReplace) {
    std::string target = path ? path : "";
    if (target.empty()) {
        std::string filter, ext;
        if (template_) {
            template_->GetDocString(filter, CDocTemplate::filterName);
            template_->GetDocString(ext, CDocTemplate::filterExt);
        }
        // With the strings "Text (*.txt)" and ".txt" this gives "Text (*.txt)|*.txt|All Files
        // (*.*)|*.*||": pairs of label and pattern, closed by a double bar.
        std::string spec = filter.empty() ? std::string("All Files (*.*)|*.*||")
                                          : filter + "|*" + ext + "|All Files (*.*)|*.*||";
        // The dialog takes the default extension without its dot: ".txt" becomes "txt".
        std::string defExt = ext.size() > 1 && ext[0] == '.' ? ext.substr(1) : ext;
        CFileDialog dialog(FALSE, defExt.empty() ? nullptr : defExt.c_str(), title_.c_str(),
                           OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, spec.c_str(), AfxGetMainWnd());
        if (dialog.DoModal() != IDOK)
            return FALSE;
        target = dialog.GetPathName();
    }
    if (!OnSaveDocument(target.c_str()))
        return FALSE;
    if (bReplace)
        SetPathName(target);
    return TRUE;
}

BOOL CDocument::DoFileSave() {
    return DoSave(path_.empty() ? nullptr : path_.c_str());
}

// Closes the document when its last view has gone. AddView calls this too, but then the list is
// not empty and nothing happens.
void CDocument::OnChangedViewList() {
    if (views_.empty() && m_bAutoDelete && !closing_)
        OnCloseDocument();
}

void CDocument::OnFileClose() {
    if (!SaveModified())
        return;
    // This must stay the last statement, since the document may have deleted itself when the call
    // returns.
    OnCloseDocument();
}

// ============================================================ CView

CView::CView() = default;

// Covers a view deleted without passing through PostNcDestroy. After a normal destruction
// document_ is already null and nothing is left to do.
CView::~CView() {
    if (document_)
        document_->RemoveView(this);
}

int CView::OnCreate(CREATESTRUCT* cs) {
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    return 0;
}

void CView::OnDestroy() {
    // The frame must drop its pointer to the active view while the parent chain can still be
    // walked; otherwise it would keep a pointer to a destroyed view.
    if (CFrameWnd* frame = GetParentFrame()) {
        if (frame->GetActiveView() == this)
            frame->SetActiveView(nullptr, FALSE);
    }
    CWnd::OnDestroy();
}

void CView::PostNcDestroy() {
    // The document may close (and delete itself) when its last view goes.
    if (document_)
        document_->RemoveView(this);
    if (heap_)
        delete this;
}

void CView::OnPaint() {
    CPaintDC dc(this);
    OnPrepareDC(&dc);
    OnDraw(&dc);
}

// Goes through OnUpdate, so a view that overrides only OnUpdate handles its first showing and
// later changes in one place.
void CView::OnInitialUpdate() {
    OnUpdate(nullptr, 0, nullptr);
}

void CView::OnUpdate(CView*, LPARAM, CObject*) {
    Invalidate();
}

void CView::OnActivateView(BOOL bActivate, CView* pActivateView, CView*) {
    if (bActivate && pActivateView == this)
        SetFocus();
}

// WM_INITIALUPDATE is taken here, ahead of the base class, and turned into the virtual
// OnInitialUpdate call.
BOOL CView::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    if (message == WM_INITIALUPDATE) {
        OnInitialUpdate();
        if (pResult)
            *pResult = 0;
        return TRUE;
    }
    return CWnd::OnWndMsg(message, wParam, lParam, pResult);
}

// Runs a whole print job on the given context. A refusal by OnPreparePrinting ends it before
// OnBeginPrinting; once begun, it reaches OnEndPrinting even when it stops early.
BOOL CView::PrintTo(gdi::CDC* dc, CPrintInfo* info) {
    if (!dc || !info)
        return FALSE;
    if (!OnPreparePrinting(info))
        return FALSE;
    OnBeginPrinting(dc, info);
    for (info->m_nCurPage = info->GetMinPage(); info->m_nCurPage <= info->GetMaxPage();
         ++info->m_nCurPage) {
        // OnPrepareDC comes before the test because it may clear m_bContinuePrinting to end the
        // job. With pages 1 to 3, clearing it on page 3 prints pages 1 and 2.
        OnPrepareDC(dc, info);
        if (!info->m_bContinuePrinting)
            break;
        OnPrint(dc, info);
    }
    OnEndPrinting(dc, info);
    return TRUE;
}

// The view's own handlers come first, so a view can take over a command that its document also
// handles.
BOOL CView::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    return document_ && document_->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// Finds the nearest frame above the view: in an MDI program the child frame, not the main one.
CFrameWnd* CView::GetParentFrame() const {
    for (CWnd* w = GetParent(); w; w = w->GetParent())
        if (auto* f = dynamic_cast<CFrameWnd*>(w))
            return f;
    return nullptr;
}

// ============================================================ templates

CDocTemplate::CDocTemplate(UINT nIDResource, const CRuntimeClass* pDocClass,
                           const CRuntimeClass* pFrameClass, const CRuntimeClass* pViewClass)
    : m_nIDResource(nIDResource), m_pDocClass(pDocClass), m_pFrameClass(pFrameClass),
      m_pViewClass(pViewClass) {
    std::string docString;
    if (LoadString(nIDResource, docString))
        SetDocString(docString);
    // ownMenu_ is the pointer the destructor deletes, while menu_ is the one lent to MDI child
    // frames. Both are set only when the resource has a menu.
    auto* menu = new CMenu;
    if (menu->LoadMenu(nIDResource)) {
        ownMenu_ = menu;
        menu_ = menu;
    } else {
        delete menu;
    }
}

// The template does not delete its documents; it only clears their back pointers, so that their
// destructors do not call a template that is gone.
CDocTemplate::~CDocTemplate() {
    for (CDocument* d : std::vector<CDocument*>(documents_))
        d->template_ = nullptr;
    delete ownMenu_;
}

// Splits at line breaks and keeps empty fields, because DocStringIndex addresses them by position:
// "A\n\nB" gives "A", "" and "B".
void CDocTemplate::SetDocString(const std::string& docString) {
    docStrings_.clear();
    size_t from = 0;
    for (;;) {
        const size_t at = docString.find('\n', from);
        docStrings_.push_back(
            docString.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos)
            break;
        from = at + 1;
    }
}

// FALSE covers both a missing and an empty field, so callers need one test before they use a
// fallback.
BOOL CDocTemplate::GetDocString(std::string& out, DocStringIndex index) const {
    out.clear();
    if (static_cast<size_t>(index) >= docStrings_.size())
        return FALSE;
    out = docStrings_[static_cast<size_t>(index)];
    return !out.empty();
}

// The class must be creatable at run time and derive from CDocument. The new document is entered
// in the template's list at once.
CDocument* CDocTemplate::CreateNewDocument() {
    if (!m_pDocClass)
        return nullptr;
    auto* doc = dynamic_cast<CDocument*>(m_pDocClass->CreateObject());
    if (!doc)
        return nullptr;
    AddDocument(doc);
    return doc;
}

// Gives the frame a context holding the document and the view class, from which its view can be
// made while the window is created. Returns null when that fails.
CFrameWnd* CDocTemplate::CreateNewFrame(CDocument* doc, CFrameWnd* pOther) {
    if (!m_pFrameClass)
        return nullptr;
    auto* frame = dynamic_cast<CFrameWnd*>(m_pFrameClass->CreateObject());
    if (!frame)
        return nullptr;
    CCreateContext context;
    context.m_pCurrentFrame = pOther;
    context.m_pCurrentDoc = doc;
    context.m_pNewViewClass = m_pViewClass;
    context.m_pNewDocTemplate = this;
    if (auto* child = dynamic_cast<CMDIChildWnd*>(frame))
        child->m_hMenuShared = menu_;
    // Clears the record of the last frame that deleted itself. Without this, an old entry could
    // match a new frame allocated at the same address, and the cleanup below would misjudge it.
    detail::ForgetSelfDeletedFrame();
    if (!frame->LoadFrame(m_nIDResource,
                          (dynamic_cast<CMDIChildWnd*>(frame) ? WS_CHILD : WS_OVERLAPPEDWINDOW) |
                              FWS_ADDTOTITLE,
                          nullptr, &context)) {
        // A frame whose window was made and destroyed again has deleted itself already.
        if (detail::LastSelfDeletedFrame() != frame && !frame->m_hWnd)
            delete frame;
        return nullptr;
    }
    return frame;
}

void CDocTemplate::InitialUpdateFrame(CFrameWnd* frame, CDocument* doc, BOOL bMakeVisible) {
    frame->InitialUpdateFrame(doc, bMakeVisible);
}

void CDocTemplate::AddDocument(CDocument* doc) {
    if (std::find(documents_.begin(), documents_.end(), doc) != documents_.end())
        return;
    documents_.push_back(doc);
    doc->template_ = this;
}

void CDocTemplate::RemoveDocument(CDocument* doc) {
    auto it = std::find(documents_.begin(), documents_.end(), doc);
    if (it == documents_.end())
        return;
    documents_.erase(it);
    doc->template_ = nullptr;
}

// Stops at the first document whose user cancels or whose save fails; documents handled before it
// stay saved.
BOOL CDocTemplate::SaveAllModified() {
    for (CDocument* d : std::vector<CDocument*>(documents_))
        if (!d->SaveModified())
            return FALSE;
    return TRUE;
}

void CDocTemplate::CloseAllDocuments(BOOL) {
    // Walks a copy because closing a document can delete it and take it off the list. The lookup
    // keeps the loop from calling one that has gone meanwhile.
    for (CDocument* d : std::vector<CDocument*>(documents_))
        if (std::find(documents_.begin(), documents_.end(), d) != documents_.end())
            d->OnCloseDocument();
}

// Keeps to one document: an existing one is reused with its frame, after the user has been asked
// about its changes. Null means that the user refused or a step failed.
CDocument* CSingleDocTemplate::OpenDocumentFile(const char* path, BOOL bMakeVisible) {
    CDocument* doc = documents_.empty() ? nullptr : documents_.front();
    CFrameWnd* frame = nullptr;
    bool created = false;
    if (doc) {
        if (!doc->SaveModified())
            return nullptr;
        if (!doc->GetViews().empty())
            frame = doc->GetViews().front()->GetParentFrame();
    } else {
        doc = CreateNewDocument();
        if (!doc)
            return nullptr;
        created = true;
    }
    if (!frame) {
        const BOOL autoDelete = doc->m_bAutoDelete;
        // If the frame fails after its view was attached, the leaving view would otherwise close
        // and delete the document, and the delete below would hit it a second time.
        doc->m_bAutoDelete = FALSE; // a failed frame must not take the document with it
        frame = CreateNewFrame(doc, nullptr);
        doc->m_bAutoDelete = autoDelete;
        if (!frame) {
            if (created)
                delete doc;
            return nullptr;
        }
    }
    if (!path) {
        // Set before OnNewDocument, so a title that an override chooses there stands.
        SetDefaultTitle(doc);
        if (!doc->OnNewDocument()) {
            if (created)
                frame->DestroyWindow();
            return nullptr;
        }
    } else {
        // On failure a newly made frame is destroyed; its last view then closes the document,
        // which deletes itself if m_bAutoDelete is set, so there is no delete here. A reused frame
        // stays open.
        if (!doc->OnOpenDocument(path)) {
            if (created)
                frame->DestroyWindow();
            return nullptr;
        }
        doc->SetPathName(path);
    }
    if (AfxGetApp() && !AfxGetApp()->m_pMainWnd)
        AfxGetApp()->m_pMainWnd = frame;
    InitialUpdateFrame(frame, doc, bMakeVisible);
    return doc;
}

void CSingleDocTemplate::SetDefaultTitle(CDocument* doc) {
    std::string name;
    if (!GetDocString(name, docName))
        name = "Untitled";
    doc->SetTitle(name);
}

// Makes a new document and frame on each call. Files already open are caught earlier, in
// CWinApp::OpenDocumentFile.
CDocument* CMultiDocTemplate::OpenDocumentFile(const char* path, BOOL bMakeVisible) {
    CDocument* doc = CreateNewDocument();
    if (!doc)
        return nullptr;
    const BOOL autoDelete = doc->m_bAutoDelete;
    doc->m_bAutoDelete = FALSE;
    CFrameWnd* frame = CreateNewFrame(doc, nullptr);
    doc->m_bAutoDelete = autoDelete;
    if (!frame) {
        delete doc;
        return nullptr;
    }
    if (!path) {
        SetDefaultTitle(doc);
        if (!doc->OnNewDocument()) {
            frame->DestroyWindow();
            return nullptr;
        }
    } else {
        if (!doc->OnOpenDocument(path)) {
            frame->DestroyWindow();
            return nullptr;
        }
        doc->SetPathName(path);
    }
    InitialUpdateFrame(frame, doc, bMakeVisible);
    return doc;
}

void CMultiDocTemplate::SetDefaultTitle(CDocument* doc) {
    std::string name;
    if (!GetDocString(name, docName))
        name = "Untitled";
    // The number rises with each new document and is not given back: closing "Untitled1" does not
    // make the next one "Untitled1" again.
    doc->SetTitle(name + std::to_string(++untitledCount_));
}

// ============================================================ application

void CWinApp::AddDocTemplate(CDocTemplate* pTemplate) {
    if (pTemplate && std::find(templates_.begin(), templates_.end(), pTemplate) == templates_.end())
        templates_.push_back(pTemplate);
}

// A file already open in one of the templates is brought to the front instead of being loaded
// twice. Otherwise the first template opens it.
CDocument* CWinApp::OpenDocumentFile(const char* path) {
    if (!path || templates_.empty())
        return nullptr;
    for (CDocTemplate* t : templates_)
        for (CDocument* d : t->GetDocuments())
            if (SamePath(d->GetPathName(), path)) {
                if (!d->GetViews().empty())
                    if (CFrameWnd* f = d->GetViews().front()->GetParentFrame())
                        f->ActivateFrame();
                return d;
            }
    return templates_.front()->OpenDocumentFile(path);
}

void CWinApp::OnFileNew() {
    if (!templates_.empty())
        templates_.front()->OpenDocumentFile(nullptr);
}

void CWinApp::OnFileOpen() {
    std::string filter;
    if (!templates_.empty()) {
        std::string name, ext;
        // The template's own filter is used only when both its label and its extension exist;
        // otherwise the dialog offers all files alone.
        if (templates_.front()->GetDocString(name, CDocTemplate::filterName) &&
            templates_.front()->GetDocString(ext, CDocTemplate::filterExt))
            filter = name + "|*" + ext + "|";
    }
    filter += "All Files (*.*)|*.*||";
    CFileDialog dialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, filter.c_str(),
                       m_pMainWnd);
    if (dialog.DoModal() != IDOK)
        return;
    OpenDocumentFile(dialog.GetPathName().c_str());
}

BOOL CWinApp::SaveAllModified() {
    for (CDocTemplate* t : templates_)
        if (!t->SaveAllModified())
            return FALSE;
    return TRUE;
}

void CWinApp::CloseAllDocuments(BOOL bEndSession) {
    for (CDocTemplate* t : templates_)
        t->CloseAllDocuments(bEndSession);
}

// May be called again: the old list is dropped first. A maximum of 0 leaves no list, a state the
// other recent file methods check for.
void CWinApp::LoadStdProfileSettings(UINT nMaxMRU) {
    delete m_pRecentFileList;
    m_pRecentFileList = nullptr;
    if (nMaxMRU == 0)
        return;
    // Each entry needs a command identifier of its own, so the list cannot be longer than the
    // range from ID_FILE_MRU_FILE1 to ID_FILE_MRU_FILE16, which is 16 entries.
    nMaxMRU = std::min<UINT>(nMaxMRU, ID_FILE_MRU_FILE16 - ID_FILE_MRU_FILE1 + 1);
    m_pRecentFileList =
        new CRecentFileList(0, "Recent File List", "File%d", static_cast<int>(nMaxMRU));
    m_pRecentFileList->ReadList();
}

void CWinApp::SaveStdProfileSettings() {
    if (m_pRecentFileList)
        m_pRecentFileList->WriteList();
}

void CWinApp::AddToRecentFileList(const std::string& path) {
    if (m_pRecentFileList)
        m_pRecentFileList->Add(path);
}

BOOL CWinApp::OnOpenRecentFile(UINT nID) {
    if (!m_pRecentFileList)
        return FALSE;
    const int index = static_cast<int>(nID) - static_cast<int>(ID_FILE_MRU_FILE1);
    // An identifier outside the list or on an empty slot is reported as not handled.
    if (index < 0 || index >= m_pRecentFileList->GetSize() || (*m_pRecentFileList)[index].empty())
        return FALSE;
    // A copy, because opening the file can reorder the list through SetPathName, which would
    // change a referenced entry during the call.
    const std::string path = (*m_pRecentFileList)[index];
    if (!OpenDocumentFile(path.c_str()))
        m_pRecentFileList->Remove(index);
    return TRUE;
}

void CWinApp::OnUpdateRecentFileMenu(CCmdUI* pCmdUI) {
    if (!m_pRecentFileList) {
        pCmdUI->Enable(FALSE);
        return;
    }
    m_pRecentFileList->UpdateMenu(pCmdUI);
}

// ============================================================ recent files

CRecentFileList::CRecentFileList(UINT nStart, const char* section, const char* entryFormat,
                                 int nSize, int nMaxDispLen)
    : m_nStart(nStart), m_strSectionName(section ? section : ""),
      m_strEntryFormat(entryFormat ? entryFormat : ""), m_nMaxDisplayLength(nMaxDispLen),
      names_(static_cast<size_t>(std::max(nSize, 1))) {}

// Stored entries count from 1: with the format "File%d", index 0 is "File1".
std::string CRecentFileList::EntryName(int index) const {
    return platform::crt::Format(m_strEntryFormat.c_str(), index + 1);
}

// Puts the path in front and keeps the size fixed. From a, b, c, adding c gives c, a, b; adding d
// gives d, a, b. A known path takes the new spelling.
void CRecentFileList::Add(const std::string& path) {
    if (path.empty())
        return;
    auto it = std::find_if(names_.begin(), names_.end(),
                           [&](const std::string& n) { return SamePath(n, path); });
    if (it == names_.end())
        it = names_.end() - 1; // the oldest falls off
    std::rotate(names_.begin(), it, it + 1);
    names_.front() = path;
}

void CRecentFileList::Remove(int index) {
    if (index < 0 || index >= GetSize())
        return;
    // The later entries move up and an empty slot fills the end, so the size stays the same and
    // empty slots stay last.
    names_.erase(names_.begin() + index);
    names_.emplace_back();
}

// Gives the text for a menu item: the bare name for a file in curDir, the full path if it fits,
// else a shortened one. FALSE means there is nothing to show.
BOOL CRecentFileList::GetDisplayName(std::string& name, int index, const std::string& curDir,
                                     BOOL bAtLeastName) const {
    name.clear();
    if (index < 0 || index >= GetSize() || names_[static_cast<size_t>(index)].empty())
        return FALSE;
    const std::string& path = names_[static_cast<size_t>(index)];
    const std::string file = FileNameOf(path);
    const std::string folder = path.substr(0, path.size() - file.size());
    std::string dir = curDir;
    // The folder part of the path keeps its final separator, so curDir needs one too before the
    // two can match.
    if (!dir.empty() && dir.back() != '\\' && dir.back() != '/')
        dir += '\\';
    if (!dir.empty() && SamePath(folder, dir)) {
        name = file;
        return TRUE;
    }
    const size_t limit = static_cast<size_t>(std::max(m_nMaxDisplayLength, 0));
    if (limit == 0 || path.size() <= limit) {
        name = path;
        return TRUE;
    }
    // Keep the root and as many trailing folders as fit, "..." for the rest.
    const char sep = path.find('\\') != std::string::npos ? '\\' : '/';
    size_t rootEnd = path.find(sep);
    rootEnd = rootEnd == std::string::npos ? 0 : rootEnd + 1;
    const std::string root = path.substr(0, rootEnd);
    std::string tail = file;
    size_t end = folder.empty() ? 0 : folder.size() - 1; // the separator before the file
    while (end > rootEnd) {
        const size_t start = path.rfind(sep, end - 1);
        // Reaching the separator that closes the root ends the walk, so a shortened path always
        // leaves out at least the first folder.
        if (start == std::string::npos || start < rootEnd)
            break;
        const std::string part = path.substr(start + 1, end - start - 1);
        // The 4 stands for "..." and a separator. For "C:\Work\Reports\2020\a.txt" and a limit of
        // 20, "2020" needs 3+4+4+1+5=17 and is kept; "Reports" would need 25, so the result is
        // "C:\...\2020\a.txt".
        if (root.size() + 4 + part.size() + 1 + tail.size() > limit)
            break;
        tail = part + sep + tail;
        end = start;
    }
    // Not even root, dots and file name fit. With bAtLeastName the name is shown although it may
    // exceed the limit.
    if (root.size() + 4 + tail.size() > limit) {
        name = bAtLeastName ? file : std::string();
        return !name.empty();
    }
    name = root + "..." + sep + tail;
    return TRUE;
}

// Rebuilds the block of recent file items in the menu, starting where the item with the first
// identifier stands.
void CRecentFileList::UpdateMenu(CCmdUI* pCmdUI) {
    CMenu* menu = pCmdUI->m_pMenu;
    const UINT first = ID_FILE_MRU_FILE1 + m_nStart;
    if (!menu) {
        // Without a menu there are no items to rebuild, so the control is just enabled when the
        // list has an entry.
        pCmdUI->Enable(!names_.front().empty());
        return;
    }
    // The placeholder's text is read before the first rebuild, as its item then gives way to file
    // names. It is needed again if the list becomes empty.
    if (emptyText_.empty())
        emptyText_ = menu->GetMenuString(first, MF_BYCOMMAND);
    // Where the list's items stand: the first of them.
    int position = -1;
    for (UINT i = 0; i < menu->GetMenuItemCount(); ++i)
        if (menu->GetMenuItemID(static_cast<int>(i)) == first) {
            position = static_cast<int>(i);
            break;
        }
    if (position < 0)
        return;
    for (int i = 0; i < GetSize(); ++i)
        menu->DeleteMenu(first + static_cast<UINT>(i), MF_BYCOMMAND);
    // Add, Remove and ReadList keep empty slots at the end, so an empty first slot means an empty
    // list. The placeholder returns under the first identifier, where the next update can find it.
    if (names_.front().empty()) {
        menu->InsertMenu(static_cast<UINT>(position), MF_BYPOSITION | MF_STRING | MF_GRAYED, first,
                         emptyText_.empty() ? "Recent File" : emptyText_.c_str());
        return;
    }
    const std::string curDir = platform::fs::CurrentDirectory();
    int shown = 0;
    for (int i = 0; i < GetSize(); ++i) {
        std::string display;
        if (!GetDisplayName(display, i, curDir))
            break;
        std::string escaped;
        for (char c : display) {
            // A single ampersand in menu text underlines the next letter, so it is doubled:
            // "R&D.txt" is passed as "R&&D.txt" and shows correctly.
            if (c == '&')
                escaped += '&';
            escaped += c;
        }
        const std::string text = "&" + std::to_string(i + 1) + " " + escaped;
        menu->InsertMenu(static_cast<UINT>(position + shown), MF_BYPOSITION | MF_STRING,
                         first + static_cast<UINT>(i), text.c_str());
        ++shown;
    }
    pCmdUI->m_bEnableChanged = TRUE; // the items are new; nothing left to enable
}

void CRecentFileList::ReadList() {
    CWinApp* app = AfxGetApp();
    if (!app)
        return;
    for (int i = 0; i < GetSize(); ++i)
        names_[static_cast<size_t>(i)] =
            app->GetProfileString(m_strSectionName.c_str(), EntryName(i).c_str(), "");
    // Empty entries in the middle close up.
    std::stable_partition(names_.begin(), names_.end(),
                          [](const std::string& n) { return !n.empty(); });
}

void CRecentFileList::WriteList() {
    CWinApp* app = AfxGetApp();
    if (!app)
        return;
    // Writes the empty slots too, with a null value, which in the Win32 profile calls deletes the
    // entry, so that removed files do not return at the next start.
    for (int i = 0; i < GetSize(); ++i) {
        const std::string& n = names_[static_cast<size_t>(i)];
        app->WriteProfileString(m_strSectionName.c_str(), EntryName(i).c_str(),
                                n.empty() ? nullptr : n.c_str());
    }
}

} // namespace platform::ui
