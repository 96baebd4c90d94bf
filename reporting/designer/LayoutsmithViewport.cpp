#include "reporting/designer/LayoutsmithViewport.h"

#include "reporting/designer/CompPropSheet.h"
#include "reporting/designer/LayoutsmithStrings.h"

#include "platform/registry/WinIni.h"
#include "platform/ui/Resource.h"

#include <algorithm>
#include <iterator>

using namespace platform::diagram;

const uint32_t CLayoutsmithController::kDisabledTools[7] = {
    ODCmd::ClosedCurve, ODCmd::Ellipse, ODCmd::Polycurve, ODCmd::Polygon,
    ODCmd::Polyline,    ODCmd::Port,    ODCmd::PageBounds};

CLayoutsmithController::CLayoutsmithController(CODViewport* viewport) : CODController(viewport) {}

platform::ui::BOOL CLayoutsmithController::OnCmdMsg(platform::ui::UINT id, int code, void* extra,
                                                    platform::ui::AFX_CMDHANDLERINFO* info) {
    if (std::find(std::begin(kDisabledTools), std::end(kDisabledTools), id) !=
        std::end(kDisabledTools)) {
        if (code == platform::ui::CN_UPDATE_COMMAND_UI && extra && !info)
            OnUpdateDisabledTool(static_cast<platform::ui::CCmdUI*>(extra));
        return code == platform::ui::CN_UPDATE_COMMAND_UI; // the command itself does nothing
    }
    if (id == ODCmd::Properties) {
        if (code == platform::ui::CN_COMMAND && !info)
            OnComponentProperties();
        else if (code == platform::ui::CN_UPDATE_COMMAND_UI && extra && !info)
            static_cast<platform::ui::CCmdUI*>(extra)->Enable(!GetSelection().empty());
        return code == platform::ui::CN_COMMAND || code == platform::ui::CN_UPDATE_COMMAND_UI;
    }
    return CODController::OnCmdMsg(id, code, extra, info);
}

void CLayoutsmithController::OnComponentProperties() {
    CODModel* model = GetModel();
    if (!model || GetSelection().empty())
        return;
    bool canEdit = true;
    if (auto* edit = model->GetPropertyAs<CODEditProperties>(ODProp::Edit))
        canEdit = edit->flags[CODEditProperties::CanEditProps] != 0;
    const std::string caption =
        VEXA::LAYOUTSMITH::LayoutsmithStrings().Load(canEdit ? 22105 : 22104);
    VEXA::LAYOUTSMITH::CLYCompPropSheet sheet(Selected(), model, GetViewport(), caption.c_str(),
                                              GetViewport());
    sheet.DoModal();
    if (GetViewport())
        GetViewport()->Invalidate();
}

void CLayoutsmithController::OnUpdateDisabledTool(platform::ui::CCmdUI* ui) {
    ui->Enable(0);
}

CLayoutsmithViewport::CLayoutsmithViewport() {
    // The canvas background is painted with the fill colour.
    BackgroundFill().transparent = 0;
}

void CLayoutsmithViewport::CreateController() {
    SetController(new CLayoutsmithController(this), true);
}

void CLayoutsmithViewport::OnInitialUpdate() {
    SetMapMode(platform::gdi::MM_LOMETRIC);
    SetRulerUnit(ODUnit::Centimetres);
    if (CODModel* model = GetModel()) {
        const ODPoint extent = model->GetExtent();
        SetVirtualOrigin(model->GetOrigin());
        SetVirtualSize({extent.x, extent.y});
        SetScrollPosition(model->GetOrigin());
    }
    UpdateDeviceMapping();
    if (platform::registry::GetWinIniProfileInt("intl", "iMeasure", -1) == 0) {
        SetScaleMeasures({1.0f, ODUnit::Centimetres}, {1.0f, ODUnit::Centimetres});
        SetRulerUnit(ODUnit::Centimetres);
    } else {
        SetScaleMeasures({1.0f, ODUnit::Inches}, {1.0f, ODUnit::Inches});
        SetRulerUnit(ODUnit::Inches);
    }
    Redraw();
}

ODMeasure CLayoutsmithViewport::GetLogicalUnitMeasure() const {
    double mm = 0.1;
    if (HasRulers())
        mm *= GetScaleFactor();
    return {static_cast<float>(mm), ODUnit::Millimetres};
}
