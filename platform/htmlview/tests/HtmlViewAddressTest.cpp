// Which local pages the HTML view hands to the browser: a page file or a missing one
// (the browser reports it), never a device, a pipe, a socket, a folder or a file far too
// large for a page, whose reading might never end; those are reported as a page that
// could not be loaded.
#include "platform/htmlview/HtmlView.h"
#include "tests/support/PathKinds.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace {

using platform::ui::CHtmlView;

TEST(HtmlViewAddress, OnlyPageFilesAndMissingOnesGoToTheBrowser) {
    suite::test::TempDir dir;
    for (const suite::test::PathKind& kind : suite::test::MakePathKinds(
             dir.path(), "<html><body>page</body></html>", CHtmlView::kPageLimit + 1)) {
        SCOPED_TRACE(kind.name);
        EXPECT_EQ(CHtmlView::MayLoad(kind.path), kind.readable);
        EXPECT_EQ(CHtmlView::MayLoad(CHtmlView::ToAddress(kind.path)), kind.readable)
            << "as a file address";
    }
    EXPECT_TRUE(CHtmlView::MayLoad(dir / "missing.html")) << "the browser reports a missing page";
    EXPECT_TRUE(CHtmlView::MayLoad("http://localhost/page.html"));
    EXPECT_TRUE(CHtmlView::MayLoad("about:blank"));
}

} // namespace
