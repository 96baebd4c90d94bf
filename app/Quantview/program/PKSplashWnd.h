#pragma once
// The start-up splash window of the main program: the program's picture with its
// version ("Version 5.1") over it, and the release description as the base's tag.

#include "foundation/gui/Splash.h"
#include "platform/gdi/DC.h"

#include <string>

namespace VEXA::PEAKORA {

class CPKSplashWnd : public VEXA::KIV::GUI::CSplashWnd {
public:
    CPKSplashWnd(platform::ui::UINT bitmapId, const std::string& version,
                 const std::string& otherText, platform::ui::UINT displayMs,
                 platform::ui::BOOL waiting, platform::ui::BOOL alwaysOnTop);

    // "Version " and the first two numbers of a version with at least two dots' worth
    // ("5.1.2.300" gives "Version 5.1"); anything without a '.' before its end as it is.
    static std::string VersionText(const std::string& version);
    const std::string& GetVersionText() const { return m_sVersion; }

    void PostSplashDraw(platform::ui::CPaintDC& dc, const platform::ui::CRect& client) override;

    // The program's splash picture (480 x 300: the product name and a spectrum over an
    // axis on a pale ground; the version is drawn over it), made under the image number
    // when that has none. False when it cannot be made.
    static bool ProvidePicture(platform::ui::UINT bitmapId);

private:
    std::string m_sVersion;
    platform::gdi::LOGFONT m_Font;
};

} // namespace VEXA::PEAKORA
