// Layouts loaded for a client: binding after the read, the application check (groups
// included), the open list that hands the same document out again.
#include "reporting/Renderwell/EngineLayouts.h"
#include "reporting/Renderwell/ReportException.h"

#include "foundation/KivWinGeneric/Registry.h"
#include "platform/crt/Format.h"
#include "platform/fs/FileSystem.h"
#include "reporting/ReportSupport/LayoutComponents.h"
#include "reporting/ReportSupport/tests/ReportTestSupport.h"
#include "tests/support/NestedLayout.h"
#include "tests/support/PathKinds.h"

#include <gtest/gtest.h>

using namespace VEXA::RENDERWELL;
using namespace VEXA::REPORT;
using namespace platform::diagram;
using namespace platform::com;
using VEXA::KIV::WINGENERIC::CRegistry;

namespace {

constexpr const char* kForeign =
    "{7E57C0DE-0000-4000-8000-000000000001}"; // only the other server lists it

// Gives each test one component manager filled from the registry. Message box texts and log lines
// are collected in boxes_ and logs_, so that tests can compare them with what a load returned.
class EngineLayoutsTest : public ReportTestRegistry {
protected:
    void SetUp() override {
        ReportTestRegistry::SetUp();
        CRegistry key;
        ASSERT_TRUE(key.Connect(platform::registry::HKEY_LOCAL_MACHINE));
        ASSERT_TRUE(key.Create(kComponentDLLsKey));
        // The value's name is the component and its data the application that serves it. Both
        // values must be written before LoadComponentDLLs reads the key.
        ASSERT_TRUE(key.SetStringValue("ReportTest.Nine", "Peakora"));
        ASSERT_TRUE(key.SetStringValue("{7E57C0DE-0000-4000-8000-000000000011}", "Other"));
        manager_.LoadComponentDLLs();
        ASSERT_EQ(manager_.GetComponentDLLs().size(), 2u);
    }
    // A server-backed component of that ProgID, stored without an object.
    template <class Kind> CODRef<CODComponent> Stored(uint32_t symbol, const std::string& progId) {
        // The null object leaves the component with only its ProgID, so a load has to create the
        // object itself.
        auto c = MakeOD<Kind>();
        EXPECT_TRUE(c->Create(symbol, progId, nullptr));
        return c;
    }
    // Writes the components in the given order, which fixes the child indexes the tests use later.
    // An empty list gives a valid layout without components.
    std::string Save(std::vector<CODRef<CODComponent>> components, const std::string& name) {
        CODModel model;
        for (auto& c : components)
            model.AppendChild(c);
        const std::string path = dir_ / name;
        SaveLayoutFile(path, model, ODGridSpacing{});
        return path;
    }
    // The callbacks hold a pointer to the fixture, so the result must not outlive the test. Each
    // call starts a new open list, but boxes_ and logs_ go on growing across all lists of one
    // test.
    COpenLayouts Layouts() {
        return COpenLayouts(
            manager_, [this](const std::string& t) { boxes_.push_back(t); },
            [this](const std::string& t) { logs_.push_back(t); });
    }
    CComponentManager manager_;
    std::vector<std::string> boxes_, logs_;
};

} // namespace

TEST_F(EngineLayoutsTest, ALayoutForItsApplicationIsBoundAndHandedOutOnce) {
    const std::string file = Save({Stored<CGraphicComponent>(kGraphicSymbol, "ReportTest.Graphic"),
                                   Stored<CTableComponent>(kTableSymbol, "ReportTest.Table")},
                                  "report.layout");
    COpenLayouts layouts = Layouts();
    auto first = layouts.LoadLayout(file, "Peakora");
    ASSERT_EQ(first.hr, S_OK);
    ASSERT_TRUE(first.document);
    // The component was saved without an object, so a set m_main shows that the load bound it. The
    // cast relies on the graphic component having been saved first.
    EXPECT_TRUE(static_cast<CGraphicComponent*>(first.document->m_model.GetChild(0))->m_main)
        << "bound";
    EXPECT_EQ(first.document->m_applicationName, "Peakora");
    EXPECT_TRUE(logs_.empty());
    auto again = layouts.LoadLayout(file, "Peakora");
    EXPECT_EQ(again.document, first.document) << "the same file gives the same document";

    // Open for Peakora, the file is refused to another application and Peakora keeps it.
    auto other = layouts.LoadLayout(file, "Other");
    EXPECT_EQ(other.hr, E_FAIL);
    EXPECT_FALSE(other.document);
    // The refused load must neither rename the open document nor add an entry: after three loads
    // of one file the count is still one.
    EXPECT_EQ(first.document->m_applicationName, "Peakora");
    EXPECT_EQ(layouts.Count(), 1u);
}

TEST_F(EngineLayoutsTest, ALayoutOfAnotherApplicationIsRefusedAndNothingStaysOpen) {
    struct {
        const char* what;
        std::vector<CODRef<CODComponent>> components;
    } cases[] = {
        {"a top-level component of another server",
         {Stored<CGraphicComponent>(kGraphicSymbol, kForeign)}},
        {"one inside a group",
         {MakeGroup({Stored<CTableComponent>(kTableSymbol, "ReportTest.Table"),
                     Stored<CGraphicComponent>(kGraphicSymbol, kForeign)})}},
    };
    int n = 0;
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = Save(c.components, "foreign" + std::to_string(n++) + ".layout");
        // A new open list for each case, so the count of zero below speaks for this load alone.
        COpenLayouts layouts = Layouts();
        auto result = layouts.LoadLayout(file, "Peakora");
        EXPECT_EQ(result.hr, E_FAIL);
        EXPECT_EQ(result.errorText, "This layout is not designed for this application.");
        EXPECT_FALSE(result.document);
        EXPECT_EQ(layouts.Count(), 0u);
    }
    // A layout without server components passes for any application.
    auto page = MakeOD<CPNoComponent>();
    ASSERT_TRUE(page->Create(kPageNumberSymbol));
    COpenLayouts layouts = Layouts();
    EXPECT_EQ(layouts.LoadLayout(Save({page}, "pages.layout"), "Anyone").hr, S_OK);
}

TEST_F(EngineLayoutsTest, ComponentsThatCannotBeBoundAreLoggedAndDropped) {
    // The two failing components stand next to each other on purpose. Removing the first moves the
    // second to its index, so a loop that stepped on after a removal would skip
    // ReportTest.Missing.
    auto group = MakeGroup({Stored<CTableComponent>(kTableSymbol, "ReportTest.Unknown"),
                            Stored<CSingleComponent>(kSingleSymbol, "ReportTest.Missing"),
                            Stored<CSingleComponent>(kSingleSymbol, "ReportTest.Single")});
    const std::string file =
        Save({Stored<CGraphicComponent>(kGraphicSymbol, "ReportTest.Gone"), group}, "lost.layout");
    COpenLayouts layouts = Layouts();
    auto result = layouts.LoadLayout(file, "Peakora");
    // S_FALSE is a success code, so the document is handed out although components were lost; a
    // caller learns of the loss only by comparing with S_OK or reading the text.
    EXPECT_EQ(result.hr, S_FALSE);
    EXPECT_EQ(result.errorText,
              "There was a failure loading the layout. Some components may not be printed.");
    ASSERT_TRUE(result.document);
    const CODModel& model = result.document->m_model;
    ASSERT_EQ(model.GetChildCount(), 1u) << "the top-level component went, the group stayed";
    EXPECT_EQ(model.GetChild(0)->GetChildCount(), 1u)
        << "two failing components in a row both went";
    // The log follows the order of the layout: the top-level component first, then the group's
    // members from front to back.
    EXPECT_EQ(logs_, (std::vector<std::string>{"Could not create the object for the component "
                                               "ReportTest.Gone. The component will be deleted "
                                               "from the layout.",
                                               "Could not create the object for the component "
                                               "ReportTest.Unknown. The component will be "
                                               "deleted from the layout.",
                                               "Could not create the object for the component "
                                               "ReportTest.Missing. The component will be "
                                               "deleted from the layout."}));
    // Dropping components during the load must not leave the document marked as changed.
    EXPECT_FALSE(result.document->m_model.IsModified());
}

TEST_F(EngineLayoutsTest, AnUnreadableFileIsRoutedAsTheFrameworkShowsIt) {
    COpenLayouts layouts = Layouts();
    auto missing = layouts.LoadLayout(dir_ / "none.layout", "Peakora");
    EXPECT_EQ(missing.hr, E_FAIL);
    ASSERT_EQ(boxes_.size(), 1u);
    // The text shown in the box and the text returned to the caller must be the same.
    EXPECT_EQ(missing.errorText, boxes_[0]);
    // The length is given because the literal contains zero bytes; without it the view would end
    // after the first byte.
    ASSERT_TRUE(platform::fs::WriteFile(dir_ / "bad.layout", std::string_view("\x02\x00\x00", 3)));
    auto bad = layouts.LoadLayout(dir_ / "bad.layout", "Peakora");
    EXPECT_EQ(bad.hr, E_FAIL);
    EXPECT_NE(bad.errorText.find("bad.layout"), std::string::npos) << bad.errorText;
}

TEST_F(EngineLayoutsTest, APathThatIsNoRegularLayoutFileFailsAtOnceWithTheFileText) {
    const std::string good = Save({}, "good.layout");
    std::string bytes;
    ASSERT_TRUE(platform::fs::ReadFile(good, bytes));
    ASSERT_TRUE(platform::fs::CreateDirectories(dir_ / "kinds"));
    // The kinds are made from the bytes of a valid layout, so a refusal comes from the kind of
    // path and not from its content. The size passed is one byte over the limit.
    for (const suite::test::PathKind& kind :
         suite::test::MakePathKinds(dir_ / "kinds", bytes, kLayoutFileLimit + 1)) {
        SCOPED_TRACE(kind.name);
        const suite::test::BoundedRun run = suite::test::RunBounded([&] {
            COpenLayouts layouts = Layouts();
            const auto result = layouts.LoadLayout(kind.path, "Peakora");
            // The result code, the returned text and the last box text are joined into one answer.
            // A clean load gives "00000000 |", with both texts empty.
            return platform::crt::Format("%08X %s|%s", static_cast<uint32_t>(result.hr),
                                         result.errorText, boxes_.empty() ? "" : boxes_.back());
        });
        // Checked first, since the time, memory and answer mean something only for a run that
        // ended.
        ASSERT_TRUE(run.ended) << "the load did not end";
        EXPECT_LT(run.seconds, 1.0);
        // 64 shifted left by 20 is 67108864 bytes, that is 64 MiB.
        EXPECT_LT(run.peakGrowthBytes, 64u << 20);
        if (kind.readable) {
            EXPECT_EQ(run.answer, "00000000 |");
        } else {
            // The framework's file text, shown in its box (which the policy routes) and
            // kept as the call's last error.
            const std::string text =
                kind.name.find("over the limit") != std::string::npos
                    ? "An unexpected error occurred while accessing " + kind.path + "."
                    : "Access to " + kind.path + " was denied.";
            // 80004005 is E_FAIL. The same text stands twice, once from the result and once from
            // the box.
            EXPECT_EQ(run.answer, "80004005 " + text + "|" + text);
        }
    }
}

TEST_F(EngineLayoutsTest, LayoutsNestedFarTooDeepAreRefusedAsBadlyFormed) {
    // A reader that called itself for each level without a bound could exhaust the stack at these
    // depths; the load must come back with an ordinary error instead.
    for (const int depth : {100000, 1000000}) {
        SCOPED_TRACE(depth);
        const std::vector<uint8_t> file = suite::test::NestedLayout(depth);
        const std::string path = dir_ / ("nested" + std::to_string(depth) + ".layout");
        // The view is built from pointer and size, so zero bytes in the layout do not cut the file
        // short.
        ASSERT_TRUE(platform::fs::WriteFile(
            path, {reinterpret_cast<const char*>(file.data()), file.size()}));
        COpenLayouts layouts = Layouts();
        const auto result = layouts.LoadLayout(path, "Peakora");
        EXPECT_EQ(result.hr, E_FAIL);
        EXPECT_EQ(result.errorText, path + " has a bad format.");
        EXPECT_FALSE(result.document);
    }
}
