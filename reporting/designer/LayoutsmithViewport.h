#pragma once
// The designer's canvas: the kit's diagram viewport with rulers and buffered drawing,
// whose controller is the designer's. Its initial update fixes the layout's measuring
// system: MM_LOMETRIC (one logical unit is 0.1 mm), the model's page as the virtual area,
// and rulers in centimetres or inches after the regional measuring system of the user's
// profile ("intl" "iMeasure": 0 metric; 1, or no setting, the U.S. system).

#include "platform/diagram/canvas/ODController.h"
#include "platform/diagram/canvas/ODViewport.h"

using platform::diagram::CODRulerWrapper_T;
using platform::diagram::CODViewport;
using platform::diagram::MvcBufferedWrapper_T;
using platform::diagram::MvcScrollWrapper_T;

// The designer's controller. The report commands of the designer build on it; here it
// keeps the kit's drawing tools that reports do not use switched off.
class CLayoutsmithController : public platform::diagram::CODController {
public:
    explicit CLayoutsmithController(CODViewport* viewport);
    // The disabled tools are answered here, before the kit's own map.
    platform::ui::BOOL OnCmdMsg(platform::ui::UINT nID, int nCode, void* pExtra,
                                platform::ui::AFX_CMDHANDLERINFO* pHandlerInfo) override;
    // Closed curve, ellipse, polycurve, polygon, polyline, port, page bounds.
    static const uint32_t kDisabledTools[7];

    // "Propertie&s...": the component property sheet for the selection, modal; the canvas
    // is redrawn afterwards.
    void OnComponentProperties();

protected:
    void OnUpdateDisabledTool(platform::ui::CCmdUI* ui);
};

class CLayoutsmithViewport : public MvcBufferedWrapper_T<CODRulerWrapper_T<CODViewport>> {
public:
    CLayoutsmithViewport();
    void CreateController() override;
    void OnInitialUpdate() override;
    platform::diagram::ODMeasure GetLogicalUnitMeasure() const override;
};
