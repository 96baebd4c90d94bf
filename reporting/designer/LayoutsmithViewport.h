#pragma once
// The designer's canvas: the kit's diagram viewport with rulers and buffered drawing,
// whose controller is the designer's. Its initial update fixes the layout's measuring
// system: MM_LOMETRIC (one logical unit is 0.1 mm), the model's page as the virtual area,
// and rulers in centimetres or inches after the regional measuring system of the user's
// profile ("intl" "iMeasure": 0 metric; 1, or no setting, the U.S. system).

#include "platform/diagram/canvas/ODController.h"
#include "platform/diagram/canvas/ODViewport.h"
#include "platform/ui/Dialog.h"

#include <functional>
#include <string>

namespace VEXA::REPORT {
class CComponentManager;
}

// The designer's component manager (owned by the application; null until it is set).
// Inserting, the insert commands' state and binding ask it.
VEXA::REPORT::CComponentManager* GetDesignerComponentManager();
void SetDesignerComponentManager(VEXA::REPORT::CComponentManager* manager);

using platform::diagram::CODRulerWrapper_T;
using platform::diagram::CODViewport;
using platform::diagram::MvcBufferedWrapper_T;
using platform::diagram::MvcScrollWrapper_T;

// The designer's controller: the kit's editing plus inserting the component servers'
// components (2000-3000) and the built-in page components (32771-32776), binding after a
// paste, grouping that takes along an iterator's contents, the property sheet, the kit
// drawing tools that reports do not use switched off, and the two checks run before a
// save. A failure in a command is shown in a warning box; what was done before it stays.
class CLayoutsmithController : public platform::diagram::CODController {
public:
    static constexpr uint32_t kFirstServerCommand = 2000, kLastServerCommand = 3000;
    static constexpr uint32_t kPageNumber = 32771, kPageHeader = 32772, kPageFooter = 32773,
                              kPageBreak = 32774, kPrintDate = 32775, kPrintTime = 32776;

    explicit CLayoutsmithController(CODViewport* viewport);
    // The disabled tools are answered here, before the kit's own map.
    platform::ui::BOOL OnCmdMsg(platform::ui::UINT nID, int nCode, void* pExtra,
                                platform::ui::AFX_CMDHANDLERINFO* pHandlerInfo) override;
    // Closed curve, ellipse, polycurve, polygon, polyline, port, page bounds.
    static const uint32_t kDisabledTools[7];

    // "Propertie&s...": the component property sheet for the selection, modal; the canvas
    // is redrawn afterwards.
    void OnComponentProperties();

    void OnInsertServerComponent(uint32_t id);
    void OnUpdateInsertServerComponent(platform::ui::CCmdUI* ui);
    void OnInsertBuiltIn(uint32_t id);
    void OnUpdateInsertBuiltIn(platform::ui::CCmdUI* ui);
    void OnEditPaste();
    void OnGroup();

    // The checks before a save; true when the save may go on. group is the top-level group
    // whose contents are under test, or null.
    bool CheckIteratorOverlap(
        const std::vector<platform::diagram::CODRef<platform::diagram::CODComponent>>& list,
        platform::diagram::CODComponent* group);
    bool CheckSelections();

    uint32_t GetLastInsertCommand() const { return m_lastInsert; }

    // View: Zoom Custom (a magnification in percent), Grid Properties (the spacing in
    // millimetres, kept with the layout), "Rotate in 15 Degree Steps" (a check of its own:
    // the designer's components do not rotate).
    static constexpr platform::ui::UINT kZoomDialog = 160, kGridDialog = 161;
    void OnZoomCustom();
    void OnGridProperties();
    bool IsAngleCatchOn() const { return m_angleCatch; }
    // The designer's dialogs (tests answer them).
    static std::function<intptr_t(platform::ui::CDialog&)> s_RunDialog;

    // The text of the exception being handled, after the designer's failure table.
    static std::string CurrentFailureText();

protected:
    void OnUpdateDisabledTool(platform::ui::CCmdUI* ui);

private:
    // Runs a command handler; a failure is shown in a warning box.
    template <class F> void Guarded(F&& f);
    void SelectAndShow(platform::diagram::CODComponent* component);

    uint32_t m_lastInsert = 0;
    bool m_angleCatch = false;
};

class CLayoutsmithViewport : public MvcBufferedWrapper_T<CODRulerWrapper_T<CODViewport>> {
public:
    CLayoutsmithViewport();
    void CreateController() override;
    void OnInitialUpdate() override;
    platform::diagram::ODMeasure GetLogicalUnitMeasure() const override;
};
