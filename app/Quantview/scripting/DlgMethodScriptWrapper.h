#pragma once
// The run-method dialog (template 115) behind "Run Script" (run mode) and "Edit Script..."
// (edit mode) of the Method menu: it drives a method-script editor for one analysis.
//
// Run mode: the dialog shows its progress while the script runs in the hidden editor;
// when the script ends the editor closes, the script goes back into the method and the
// dialog ends. A script error switches to edit mode and shows the editor with the error.
// Edit mode: the dialog stays hidden and the editor is shown; closing it writes the
// script back and ends the dialog. DoModal answers 1 when the editor has closed.
//
// Cancel stops a running script and closes the editor; while the analysis asks whether
// to go on (its requests), Cancel is noted and the next request answers false.

#include "app/Quantview/document/QuantviewDoc.h"
#include "app/Quantview/scripting/MethodScriptFrame.h"

#include "analysis/AnalysisCore/PKAnalysis.h"
#include "analysis/objects/EventHandlers.h"
#include "analysis/objects/Events.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"

namespace VEXA::PEAKORA {

class CDlgMethodScriptWrapper : public platform::ui::CDialog,
                                public CScriptStateReceiver,
                                public VEXA::PELT::CEventHandler,
                                public VEXA::PELT::IRequestEventHandler {
public:
    enum { IDD = 115 };
    static constexpr platform::ui::UINT IDC_PROGRESS = 2123;
    static constexpr platform::ui::UINT kShowFrameCommand = 1565, kRunCommand = 1103,
                                        kCancelCommand = 1562;
    static constexpr uintptr_t kProgressTimer = 4660;

    // A null analysis throws 0xC82000B4 ("PKAnalysis"). Without a document the main
    // window's active one.
    CDlgMethodScriptWrapper(bool editMode, const VEXA::PELT::CPELTPtr<IPKAnalysis>& analysis,
                            CQuantviewDoc* doc = nullptr, platform::ui::CWnd* parent = nullptr);
    ~CDlgMethodScriptWrapper() override;

    bool IsEditMode() const { return m_bEditMode; }
    // The editor while it exists (tests look at it).
    CMethodScriptFrame* GetScriptFrame() const { return m_pScriptFrame; }

    // CScriptStateReceiver
    void OnScriptFrameErrorAlert(CScriptFrame* frame) override;
    void OnScriptFrameEnd(CScriptFrame* frame) override;
    platform::ui::BOOL OnScriptFrameClose(CScriptFrame* frame) override;
    void OnScriptFrameDestroy(CScriptFrame* frame) override;

    // IRequestEventHandler
    void OnRequestIsOK(const VEXA::PELT::CPELTPtr<VEXA::PELT::IObject>& object, bool& ok) override;
    VEXA::PELT::CPELTPtr<VEXA::PELT::IObject> Clone() const override { return {}; }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 0; }
    int64_t GetEventHandlerID() const override { return CEventHandler::GetEventHandlerID(); }

protected:
    platform::ui::BOOL OnInitDialog() override;
    void OnCancel() override;
    platform::ui::BOOL OnCommand(platform::ui::WPARAM wParam, platform::ui::LPARAM lParam) override;
    void OnTimer(uintptr_t id) override;
    void OnDestroy() override;
    platform::ui::LRESULT OnShown(platform::ui::WPARAM, platform::ui::LPARAM);

private:
    static constexpr platform::ui::UINT kShownMessage = platform::ui::WM_USER + 0x1235;
    VEXA::PELT::CPELTPtr<VEXA::PELT::IEventHandler> HandlerFace();
    bool IsOwnFrame(const CScriptFrame* frame) const { return frame && frame == m_pScriptFrame; }
    void ShowFrame();

    platform::ui::CProgressCtrl m_Progress;
    bool m_bEditMode;
    CQuantviewDoc* m_pDoc;
    platform::ui::CWnd* m_pParent;
    CMethodScriptFrame* m_pScriptFrame = nullptr;
    VEXA::PELT::CPELTPtr<IPKAnalysis> m_pAnalysis;
    bool inRequest = false;
    bool cancelRequested = false;
};

} // namespace VEXA::PEAKORA
