#pragma once
// The view of a layout document: a thin view hosting the canvas (the designer's viewport
// in the kit's scroll-bar wrapper). Input messages go to the canvas first; commands to the
// view's own routing first and then, through the canvas, to its controller.

#include "reporting/designer/LayoutsmithViewport.h"

#include "platform/diagram/ODModel.h"
#include "platform/ui/DocView.h"
#include "platform/ui/PrintDialog.h"

#include <functional>
#include <string>
#include <vector>

using platform::ui::BOOL;

// The layout's model: the kit model with the page of a new layout (2100 by 2794 units, a
// page of 210.0 by 279.4 mm). After every load and paste each server-backed component gets
// a fresh object of its component server; one whose server cannot make it is announced
// (messages 133 and 134) and removed.
class CLayoutsmithModel : public platform::diagram::CODModel {
public:
    CLayoutsmithModel() { SetExtent(2100, 2794); }
    bool BindComponents() { return BindComponentList(*this); }
    // Binds the children of list, descending into groups; always true.
    bool BindComponentList(platform::diagram::CODComponent& list);
};

// The document of one layout: its model, and the layout file (the model, then the grid
// block of the first view's canvas).
class CLayoutsmithDoc : public platform::ui::CDocument {
    DECLARE_DYNCREATE(CLayoutsmithDoc)
public:
    CLayoutsmithModel& GetModel() { return m_model; }
    BOOL OnNewDocument() override { return 1; } // a new document has a fresh model
    void DeleteContents() override;
    void Serialize(platform::framework::CArchive& ar) override;
    BOOL IsModified() override;
    void SetModifiedFlag(BOOL modified = 1) override;
    // The framework's open, then binding; a file that cannot be read opens nothing.
    BOOL OnOpenDocument(const char* path) override;
    uint64_t GetFileReadLimit() const override { return platform::diagram::kLayoutFileLimit; }
    // The controller's overlap and selection checks first; a refused save writes nothing.
    BOOL OnSaveDocument(const char* path) override;
    // The canvas of the first view, or null.
    CODViewport* GetFirstViewport() const;
    // Save As of a layout asks in the suite's layouts folder (s_layoutsFolder, set by the
    // application), so a new layout lands where the main program's print dialog lists it.
    BOOL DoSave(const char* path, BOOL bReplace = 1) override;
    static std::function<std::string()> s_layoutsFolder;

private:
    CLayoutsmithModel m_model;
};

class CLayoutsmithView : public platform::ui::CView {
    DECLARE_DYNCREATE(CLayoutsmithView)
public:
    CLayoutsmithDoc* GetDocument() const;
    CODViewport* GetCanvas() { return &m_canvas; }

    void OnDraw(platform::gdi::CDC* dc) override;
    void OnPrepareDC(platform::gdi::CDC* dc, platform::ui::CPrintInfo* info = nullptr) override;
    void OnInitialUpdate() override;
    BOOL OnPreparePrinting(platform::ui::CPrintInfo* info) override;
    void OnBeginPrinting(platform::gdi::CDC*, platform::ui::CPrintInfo*) override {}
    void OnEndPrinting(platform::gdi::CDC*, platform::ui::CPrintInfo*) override {}
    void OnPrint(platform::gdi::CDC* dc, platform::ui::CPrintInfo* info) override;
    BOOL OnCmdMsg(platform::ui::UINT nID, int nCode, void* pExtra,
                  platform::ui::AFX_CMDHANDLERINFO* pHandlerInfo) override;

    // File Print (57607), Print Preview (57609) and Print Setup (57606): the canvas's page
    // as drawn, on the printer chosen in the print dialog (a PDF file when it is "PDF"),
    // in the print kit's preview, and the printer kept for the next prints of the run.
    void OnFilePrint();
    void OnFilePrintPreview();
    void OnFilePrintSetup();
    // Prints the page on the printer of the blocks; false with the cause.
    bool PrintPage(const std::vector<uint8_t>& devMode, const std::vector<uint8_t>& devNames,
                   std::string& why);
    // The print dialogs (tests answer them).
    static std::function<intptr_t(platform::ui::CPrintDialog&)> s_RunPrintDialog;
    // The preview window open for this view, or null.
    platform::ui::CWnd* GetPreviewWindow() const;

protected:
    int OnCreate(platform::ui::CREATESTRUCT* cs) override;
    void OnSize(platform::ui::UINT nType, int cx, int cy) override;
    BOOL OnEraseBkgnd() override { return 1; } // the canvas paints the whole client area
    BOOL OnWndMsg(platform::ui::UINT message, platform::ui::WPARAM wParam,
                  platform::ui::LPARAM lParam, platform::ui::LRESULT* pResult) override;

    void OnDestroy() override;

private:
    // The kit's messages: the page painted into the preview, the preview's end.
    platform::ui::LRESULT OnKitPaint(platform::ui::LPARAM document);
    void PaintPage(platform::gdi::CDC* dc, const platform::gdi::CRect& device);

    MvcScrollWrapper_T<CLayoutsmithViewport> m_canvas;
    void* m_preview = nullptr; // the print kit's document of the preview window
};
