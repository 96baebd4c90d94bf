// The designer's failure table: each kind of exception a command handler can meet gives
// the text its warning box shows.
#include "reporting/designer/LayoutsmithViewport.h"

#include "platform/com/ErrorInfo.h"
#include "platform/framework/Exception.h"
#include "reporting/ReportSupport/ReportException.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

std::string TextOf(const std::function<void()>& fail) {
    try {
        fail();
    } catch (...) {
        return CLayoutsmithController::CurrentFailureText();
    }
    return "(nothing thrown)";
}

} // namespace

TEST(DesignerFailureText, EachKindOfFailureGivesItsOwnText) {
    EXPECT_EQ(TextOf([] { REPORT_THROW("The layout cannot be printed."); }),
              "The layout cannot be printed.");
    EXPECT_EQ(TextOf([] { throw std::runtime_error("no room"); }), "no room");
    EXPECT_EQ(TextOf([] { throw 42; }), "Unsupported Exception occured.");
    const std::string com =
        TextOf([] { throw platform::com::ComError(platform::com::E_OUTOFMEMORY); });
    EXPECT_EQ(com.rfind("COM exception '", 0), 0u) << com;
    EXPECT_NE(com.find("' occured."), std::string::npos) << com;
}
