// The engine answers its boxes without a window, except while component servers load.
#include "reporting/Renderwell/MessagePolicy.h"

#include <gtest/gtest.h>

#include <vector>

using namespace VEXA::RENDERWELL;

// One policy goes through both modes with recording callbacks: seven boxes with the component flag
// off must reach the log callback, then one with it on must reach the person's callback.
TEST(MessagePolicy, BoxesAreLoggedKeptAndAnsweredByTheirTypeOutsideTheComponentLoad) {
    struct Entry {
        uint32_t code;
        int32_t severity;
        std::string text;
    };
    std::vector<Entry> log;
    std::vector<std::string> shown;
    CMessagePolicy policy(
        [&](uint32_t c, int32_t s, const std::string& t) {
            log.push_back({c, s, t});
        },
        [&](const std::string& t, uint32_t) {
            shown.push_back(t);
            return 7; // IDNO: what the person chose
        });
    // The low bits choose the answer: 0x3 gives 6, and adding 0x30 and 0x10000 still gives 6.
    // Types 0x2 and 0x5 offer a retry and get 4.
    struct {
        uint32_t type;
        int answer;
    } cases[] = {
        {0x0, 1}, {0x1, 1}, {0x2, 4}, {0x3, 6}, {0x4, 6}, {0x5, 4}, {0x3 | 0x30 | 0x10000, 6}};
    for (const auto& c : cases)
        EXPECT_EQ(policy.DoMessageBox("Disk full", c.type), c.answer) << c.type;
    EXPECT_TRUE(shown.empty());
    ASSERT_EQ(log.size(), 7u);
    EXPECT_EQ(log[3].code, 0xCE10000Du);
    EXPECT_EQ(log[3].severity, 0);
    EXPECT_EQ(log[3].text, "Disk full");
    EXPECT_EQ(policy.m_lastError, "Disk full");

    policy.m_componentLoad = true;
    EXPECT_EQ(policy.DoMessageBox("Error creating component Dll object", 0x10), 7)
        << "shown and answered by a person";
    EXPECT_EQ(shown.size(), 1u);
    // The shown box adds no log entry and leaves the last error alone, so both still hold what the
    // seven boxes left.
    EXPECT_EQ(log.size(), 7u);
    EXPECT_EQ(policy.m_lastError, "Disk full");
    policy.LogText("dropped", 2);
    EXPECT_EQ(log.back().code, 0u);
    EXPECT_EQ(log.back().severity, 2);
}
