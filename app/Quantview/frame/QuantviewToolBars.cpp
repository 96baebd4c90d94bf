/*
 * Describes the main window's toolbars as constant tables and builds them from those tables.
 * DefineQuantviewToolBars first has the images registered, then loads the toolbar resource, and
 * then goes through the rows, defining a docked bar and its customisation group for each.
 * ToolBarConfiguration hands out the same table, so both views of the toolbars agree.
 */
#include "app/Quantview/frame/QuantviewToolBars.h"

#include <mutex>

namespace VEXA::PEAKORA {

namespace ui = platform::ui;

// Made by the build step from ToolBarImages.list.
void RegisterQuantviewToolBarStrips();

namespace {

// Every command in a defaults list also appears in the full set of the same bar; keep it so when
// adding a button.
constexpr ui::UINT kFileDefaults[] = {57601, 57603, 0, 57607, 57609, 0, 1004};
constexpr ui::UINT kFileSet[] = {57601, 57602, 57603, 1001, 0,     57607,
                                 57609, 0,     1004,  0,    57667, 57664};
constexpr ui::UINT kEditDefaults[] = {57634, 57637, 1020};
constexpr ui::UINT kEditSet[] = {57634, 57637, 1020, 1028};
constexpr ui::UINT kProcessDefaults[] = {1040, 1041, 0, 1060, 1061, 0, 1080};
constexpr ui::UINT kProcessSet[] = {1040, 1041, 1042, 0, 1060, 1061, 0, 1080};
constexpr ui::UINT kMethodDefaults[] = {1103, 1104, 1105};
constexpr ui::UINT kMethodSet[] = {1103, 1100, 1101, 1104, 1105};
constexpr ui::UINT kViewDefaults[] = {1128, 1127, 1125, 1126, 0, 1120};
constexpr ui::UINT kViewSet[] = {1128, 1127, 1125, 1126, 0, 1120, 1122, 1123};
constexpr ui::UINT kToolsDefaults[] = {1142, 1140};
constexpr ui::UINT kToolsSet[] = {1142, 1140, 1141, 0, 1144};
constexpr ui::UINT kWindowDefaults[] = {1200, 1201, 1202};
constexpr ui::UINT kWindowSet[] = {1200, 1201, 1202};

// The rows hold spans over the arrays above, not copies. Those arrays have static storage, so the
// table can be handed out by ToolBarConfiguration without lifetime concerns.
constexpr tagToolBarSet kConfiguration[] = {
    {"File", 0xE800, kFileDefaults, kFileSet},
    {"Edit", 0xE804, kEditDefaults, kEditSet},
    {"Process", 0xE805, kProcessDefaults, kProcessSet},
    {"Method", 0xE806, kMethodDefaults, kMethodSet},
    {"View", 0xE807, kViewDefaults, kViewSet},
    {"Tools", 0xE808, kToolsDefaults, kToolsSet},
    {"Window", 0xE809, kWindowDefaults, kWindowSet},
};

} // namespace

std::span<const tagToolBarSet> ToolBarConfiguration() {
    return kConfiguration;
}

void LoadQuantviewToolBarImages() {
    static std::once_flag once;
    std::call_once(once, [] { RegisterQuantviewToolBarStrips(); });
}

ui::BOOL DefineQuantviewToolBars(ui::CToolBarManager& manager) {
    LoadQuantviewToolBarImages();
    manager.LoadToolBarResource(kToolBarResource);
    // The first bar that cannot be defined ends the loop; the bars before it are not taken back
    // here. The counts passed on include the separators, so the File defaults count as 7 entries
    // for 5 commands.
    for (const tagToolBarSet& set : kConfiguration) {
        if (!manager.DefineDefaultToolBar(set.barId, set.title, set.defaults.data(),
                                          static_cast<int>(set.defaults.size()), ui::CBRS_ALIGN_ANY,
                                          ui::AFX_IDW_DOCKBAR_TOP, ui::TRUE))
            return ui::FALSE;
        manager.DefineButtonGroup(set.title, set.fullSet.data(),
                                  static_cast<int>(set.fullSet.size()));
    }
    return ui::TRUE;
}

} // namespace VEXA::PEAKORA
