#pragma once
// The view that shows the protein-database pages inside the main frame in place of the
// profile tab window. The browser paints the whole area, so the background is never
// erased; a finished page needs nothing further.

#include "platform/htmlview/HtmlView.h"

#include <string>

namespace VEXA::PEAKORA {

class CPKHtmlView : public platform::ui::CHtmlView {
public:
    DECLARE_DYNCREATE(CPKHtmlView)

    // Navigates to the address; an empty text shows a blank page ("about:blank").
    void NavigateToURL(const std::string& url);

protected:
    platform::ui::BOOL OnEraseBkgnd() override { return platform::ui::FALSE; }
};

} // namespace VEXA::PEAKORA
