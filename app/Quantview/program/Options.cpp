/*
 * Fills the user's options with default values, loads them from the program's profile and writes
 * them back. The constructor must run first because it turns the default palette entries into
 * plain RGB colours, and loading then uses the current field values as fallbacks. Integers, flags
 * and colours go through the application's profile calls, while the two scale factors go straight
 * to the registry as binary. Loading and saving pair up only by section and entry name, so a name
 * changed on one side loses the stored value. The font methods at the end derive text and label
 * settings from the loaded fields.
 */
#include "app/Quantview/program/Options.h"

#include "analysis/AnalysisCore/ColorManager.h"
#include "platform/gdi/DC.h"
#include "platform/registry/Profile.h"
#include "platform/registry/Registry.h"
#include "platform/ui/Application.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace reg = platform::registry;
namespace ui = platform::ui;

namespace VEXA::PEAKORA {

namespace {

// These names are part of the stored format: renaming one makes values saved earlier fall back to
// the defaults. The colours sit in a subkey below the display section.
constexpr const char* kDisplay = "Display";
constexpr const char* kColors = "Display\\Colors";
constexpr const char* kExport = "Export";
constexpr const char* kCalibration = "Calibration";
constexpr const char* kSettings = "Settings";

// The twenty entries of the screen's default palette.
constexpr COLORREF kDefaultPalette[20] = {
    ui::RGB(0, 0, 0),       ui::RGB(128, 0, 0),     ui::RGB(0, 128, 0),     ui::RGB(128, 128, 0),
    ui::RGB(0, 0, 128),     ui::RGB(128, 0, 128),   ui::RGB(0, 128, 128),   ui::RGB(192, 192, 192),
    ui::RGB(192, 220, 192), ui::RGB(166, 202, 240), ui::RGB(255, 251, 240), ui::RGB(160, 160, 164),
    ui::RGB(128, 128, 128), ui::RGB(255, 0, 0),     ui::RGB(0, 255, 0),     ui::RGB(255, 255, 0),
    ui::RGB(0, 0, 255),     ui::RGB(255, 0, 255),   ui::RGB(0, 255, 255),   ui::RGB(255, 255, 255)};

// Values outside the range move to its nearer end: 0.05 becomes 0.1 and 1.5 becomes 1.0.
double Limited(double factor) {
    return std::clamp(factor, 0.1, 1.0);
}

// An eight-byte double stored as binary; false (factor untouched) for any other value.
bool ReadScaleFactor(const char* name, double& factor) {
    reg::HKEY key = nullptr;
    const std::string path = reg::ProfileKeyPath() + "\\" + kDisplay;
    if (reg::OpenKey(reg::HKEY_CURRENT_USER, path.c_str(), reg::KEY_READ, &key) !=
        reg::kErrorSuccess)
        return false;
    // The size goes in as the buffer's capacity and is compared afterwards as the length of the
    // stored value.
    uint8_t bytes[8] = {};
    uint32_t type = 0, size = sizeof bytes;
    const int32_t rc = reg::QueryValue(key, name, &type, bytes, &size);
    // Closed before the result is judged, so that the early return below leaves no key open.
    reg::CloseKey(key);
    if (rc != reg::kErrorSuccess || type != reg::REG_BINARY || size != sizeof bytes)
        return false;
    std::memcpy(&factor, bytes, sizeof bytes);
    factor = Limited(factor);
    return true;
}

// Creates the key when it is missing. A failure is not reported to the caller, and the factor is
// written as it stands, since the limits are applied on reading.
void WriteScaleFactor(const char* name, double factor) {
    reg::HKEY key = nullptr;
    const std::string path = reg::ProfileKeyPath() + "\\" + kDisplay;
    if (reg::CreateKey(reg::HKEY_CURRENT_USER, path.c_str(), nullptr, reg::REG_OPTION_NON_VOLATILE,
                       reg::KEY_WRITE, &key, nullptr) != reg::kErrorSuccess)
        return;
    uint8_t bytes[8];
    std::memcpy(bytes, &factor, sizeof bytes);
    reg::SetValue(key, name, reg::REG_BINARY, bytes, sizeof bytes);
    reg::CloseKey(key);
}

// Passing the field's own value as the default means a missing entry leaves the field unchanged.
int ReadInt(ui::CWinApp* app, const char* section, const char* entry, int current) {
    return static_cast<int>(app->GetProfileInt(section, entry, current));
}

COLORREF ReadColor(ui::CWinApp* app, const char* entry, COLORREF current) {
    return static_cast<COLORREF>(app->GetProfileInt(kColors, entry, static_cast<int>(current)));
}

std::string CustomColorEntry(size_t index) {
    return "Custom Color " + std::to_string(index);
}

} // namespace

// The top byte 0x01 marks a palette index held in the low 16 bits: 0x01000010 is entry 16, pure
// blue. An index of 20 or more gives entry 0, black.
COLORREF NearestScreenColor(COLORREF color) {
    if ((color & 0xFF000000u) == 0x01000000u) {
        const COLORREF index = color & 0xFFFFu;
        return index < 20 ? kDefaultPalette[index] : kDefaultPalette[0];
    }
    return color & 0x00FFFFFFu; // a true-colour screen shows every RGB colour
}

COptions::COptions()
    : m_DataTextColor(NearestScreenColor(PaletteIndex(0))),
      m_DataFrameColor(NearestScreenColor(PaletteIndex(0))),
      m_SelectedDataFrameColor(NearestScreenColor(PaletteIndex(16))),
      m_DataScalesColor(NearestScreenColor(PaletteIndex(0))),
      m_MSDataBackgroundColor(NearestScreenColor(CColorManager::GetDefaultDataBackgroundColor())) {
    // The first four custom colours come from palette entries 8 to 11; the remaining twelve start
    // as white.
    for (int i = 0; i < 4; ++i)
        m_CustomColors[static_cast<size_t>(i)] = NearestScreenColor(PaletteIndex(8 + i));
    std::fill(m_CustomColors.begin() + 4, m_CustomColors.end(),
              NearestScreenColor(ui::RGB(255, 255, 255)));
    // A COLORREF holds blue, green and red from high byte to low, so this grey is red 214, green
    // 211, blue 206. It replaces the white in slot 4, or gives way to the button face colour when
    // the two nearly match.
    if (CColorManager::GetNumDisplayColors() > 256) {
        const COLORREF lightGrey = 0xCED3D6;
        const COLORREF face = platform::gdi::GetSysColor(platform::gdi::COLOR_BTNFACE);
        m_CustomColors[4] = NearestScreenColor(
            CColorManager::AreAlmostIdenticalColors(lightGrey, face) ? face : lightGrey);
    }
}

void COptions::GetProfile(ui::CWinApp* app) {
    m_bToolsTest = ReadInt(app, kSettings, "ToolsTest", m_bToolsTest ? 1 : 0) != 0;
    m_nListWindows = ReadInt(app, kDisplay, "ProfileListNo", m_nListWindows);
    m_nStackedAngle = ReadInt(app, kDisplay, "MS Angle", m_nStackedAngle);
    m_nStackedOffset = ReadInt(app, kDisplay, "MS Offset", m_nStackedOffset);
    m_nLabelDensity = ReadInt(app, kDisplay, "Label Density", m_nLabelDensity);
    m_nLabelOrientation = ReadInt(app, kDisplay, "Label Orientation", m_nLabelOrientation);
    // The result can be ignored, because a failed read leaves the factor at its current value.
    ReadScaleFactor("3DScaleFactorX", m_d3DScaleFactorX);
    ReadScaleFactor("3DScaleFactorY", m_d3DScaleFactorY);
    m_DataTextColor = ReadColor(app, "Data Text", m_DataTextColor);
    m_DataFrameColor = ReadColor(app, "Data Frame", m_DataFrameColor);
    m_SelectedDataFrameColor = ReadColor(app, "Selected Data Frame", m_SelectedDataFrameColor);
    m_DataScalesColor = ReadColor(app, "Data Scales", m_DataScalesColor);
    m_MSDataBackgroundColor = ReadColor(app, "MS Data Background", m_MSDataBackgroundColor);
    for (size_t i = 0; i < m_CustomColors.size(); ++i)
        m_CustomColors[i] = ReadColor(app, CustomColorEntry(i).c_str(), m_CustomColors[i]);
    m_nPrecisionX = ReadInt(app, kExport, "PrecisionX", m_nPrecisionX);
    m_nPrecisionY = ReadInt(app, kExport, "PrecisionY", m_nPrecisionY);
    m_nNearNeighbourTolerancePPM =
        ReadInt(app, kCalibration, "NearNeighbourTolerancePPM", m_nNearNeighbourTolerancePPM);
    m_nDistantCalibrantTolerancePPM =
        ReadInt(app, kCalibration, "DistantCalibrantTolerancePPM", m_nDistantCalibrantTolerancePPM);
    m_bUseWQH = ReadInt(app, kCalibration, "UseWQH", 1) != 0;
}

void COptions::WriteProfile(ui::CWinApp* app) const {
    app->WriteProfileInt(kSettings, "ToolsTest", m_bToolsTest ? 1 : 0);
    app->WriteProfileInt(kDisplay, "ProfileListNo", m_nListWindows);
    app->WriteProfileInt(kDisplay, "MS Angle", m_nStackedAngle);
    app->WriteProfileInt(kDisplay, "MS Offset", m_nStackedOffset);
    app->WriteProfileInt(kDisplay, "Label Density", m_nLabelDensity);
    app->WriteProfileInt(kDisplay, "Label Orientation", m_nLabelOrientation);
    WriteScaleFactor("3DScaleFactorX", m_d3DScaleFactorX);
    WriteScaleFactor("3DScaleFactorY", m_d3DScaleFactorY);
    // Colours are stored as integers, the form ReadColor casts back.
    const auto color = [&](const char* entry, COLORREF value) {
        app->WriteProfileInt(kColors, entry, static_cast<int>(value));
    };
    color("Data Text", m_DataTextColor);
    color("Data Frame", m_DataFrameColor);
    color("Selected Data Frame", m_SelectedDataFrameColor);
    color("Data Scales", m_DataScalesColor);
    color("MS Data Background", m_MSDataBackgroundColor);
    for (size_t i = 0; i < m_CustomColors.size(); ++i)
        color(CustomColorEntry(i).c_str(), m_CustomColors[i]);
    app->WriteProfileInt(kExport, "PrecisionX", m_nPrecisionX);
    app->WriteProfileInt(kExport, "PrecisionY", m_nPrecisionY);
    app->WriteProfileInt(kCalibration, "NearNeighbourTolerancePPM", m_nNearNeighbourTolerancePPM);
    app->WriteProfileInt(kCalibration, "DistantCalibrantTolerancePPM",
                         m_nDistantCalibrantTolerancePPM);
    app->WriteProfileInt(kCalibration, "UseWQH", m_bUseWQH ? 1 : 0);
}

void COptions::GetDataTextFontInfo(CFontInfo& info) const {
    info.m_FaceName = "MS Sans Serif Regular";
    info.m_Size = 90;
    info.m_Color = m_DataTextColor;
    info.m_Angle = 0;
}

// The angle must be set after the shared call, which resets it to 0; face, size and colour stay
// those of the data text. Orientation 1 gives 900, any other value 0.
void COptions::GetLabelFontInfo(CFontInfo& info) const {
    GetDataTextFontInfo(info);
    info.m_Angle = m_nLabelOrientation == 1 ? 900 : 0;
}

} // namespace VEXA::PEAKORA
