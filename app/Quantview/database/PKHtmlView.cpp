/*
 * Passes addresses on to the browser control, which never gets an empty one.
 */
#include "app/Quantview/database/PKHtmlView.h"

namespace VEXA::PEAKORA {

IMPLEMENT_DYNCREATE(CPKHtmlView, CHtmlView)

void CPKHtmlView::NavigateToURL(const std::string& url) {
    Navigate(url.empty() ? std::string("about:blank") : url);
}

} // namespace VEXA::PEAKORA
