// Every entry point that takes a path takes the Linux form a person types and the system
// form alike, and names the same file with both; paths shown to a person are Linux paths.
#include "app/Quantview/program/RecentFileList.h"
#include "app/Quantview/tests/AutomationFixture.h"
#include "app/support/PathHelpers.h"
#include "interfaces/PeakoraSpectrum.h"

namespace suite::automation {
namespace {

TEST(PathForms, SystemAndNativeFormsOfTheSamePath) {
    struct Case {
        std::string given, system, native;
    };
    const Case cases[] = {
        {"/data/run1/1/fid", "C:\\data\\run1\\1\\fid", "/data/run1/1/fid"},
        {"C:\\data\\run1\\1\\fid", "C:\\data\\run1\\1\\fid", "/data/run1/1/fid"},
        {"Default", "Default", "Default"},                                  // a bare name stays one
        {"sub/x.txt", "sub/x.txt", "sub/x.txt"},                            // relative: as given
        {"\\\\host\\share\\x", "\\\\host\\share\\x", "\\\\host\\share\\x"}, // network path
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SystemFormOf(c.given), c.system) << c.given;
        EXPECT_EQ(NativeFormOf(SystemFormOf(c.given)), c.native) << c.given;
    }
}

TEST(PathForms, LayoutPathTakesBothFormsOfAWholePathAndKeepsNamesInTheFolder) {
    EXPECT_EQ(CSIApplication::LayoutPath("/srv/layouts/Standard.layout"),
              "C:\\srv\\layouts\\Standard.layout");
    EXPECT_EQ(CSIApplication::LayoutPath("C:\\srv\\layouts\\Standard.layout"),
              "C:\\srv\\layouts\\Standard.layout");
    // A relative name with a separator would reach outside the layouts folder.
    EXPECT_EQ(CSIApplication::LayoutPath("../Standard"), "");
    EXPECT_EQ(CSIApplication::LayoutPath("sub/Standard"), "");
}

class PathFormsTest : public SampleAnalysisObjects {};

TEST_F(PathFormsTest, OpenTakesTheLinuxAndTheSystemFormOfTheSameAnalysis) {
    const std::string other = MakeSample("b");
    const auto native = platform::fs::ToNative(other);
    ASSERT_TRUE(native);
    Call analyses = Get(application->GetDispatch(), DISPID_Application_Analyses);
    ASSERT_EQ(analyses.value.vt, VT_DISPATCH);
    IDispatch* collection = analyses.value.pdispVal;
    for (const std::string& form : {*native, other}) {
        Call opened = Method(collection, DISPID_Analyses_Open, {Variant(form)});
        EXPECT_EQ(opened.hr, S_OK) << form << ": " << opened.error;
        EXPECT_EQ(Count(collection), 2) << form << ": both forms name one analysis";
    }
    // A Linux path that names nothing is refused, as its system form is.
    for (const std::string& form :
         {std::string("/no/such/run/1/fid"), std::string("C:\\no\\such\\run\\1\\fid")})
        EXPECT_NE(Method(collection, DISPID_Analyses_Open, {Variant(form)}).hr, S_OK) << form;
    EXPECT_EQ(Count(collection), 2);
}

TEST_F(PathFormsTest, ExportWritesTheFileEitherFormNames) {
    Call first = Get(raw.Get(), kItem, {Variant(int32_t{1})});
    ASSERT_EQ(first.value.vt, VT_DISPATCH) << first.error;
    for (const char* name : {"linux.txt", "system.txt"}) {
        const std::string native = dir / name;
        const std::string given =
            std::string_view(name) == "linux.txt" ? native : platform::fs::ToSystem(native);
        Call written = Method(first.value.pdispVal, DISPID_Spectrum_Export,
                              {Variant(given), Variant(int32_t{2}), Variant(int32_t{2})});
        EXPECT_EQ(written.hr, S_OK) << given << ": " << written.error;
        EXPECT_TRUE(platform::fs::IsFile(native)) << given;
    }
}

TEST(PathForms, RecentFilesShowTheLinuxFormOfTheAnalysisFolder) {
    CMyRecentFileList list(4);
    list.Add("C:\\data\\run1\\1\\fid");
    std::string shown;
    ASSERT_TRUE(list.GetDisplayName(shown, 0, "", TRUE));
    EXPECT_EQ(shown, "/data/run1/1");
    EXPECT_EQ(shown.find("C:\\"), std::string::npos);
}

} // namespace
} // namespace suite::automation
