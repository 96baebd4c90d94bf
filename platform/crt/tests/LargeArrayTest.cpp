/*
 * Checks that ResizeOnLargePages gives the same contents as std::vector::resize and leaves no
 * large page request on the memory. The first test resizes twin vectors in both ways and compares
 * them; the second reads the kernel's flags for the mapping behind the array.
 */
#include "platform/crt/LargeArray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using platform::crt::ResizeOnLargePages;

// The values 0.5, 1.5, 2.5 and so on are all non-zero, so an element that was lost or cleared
// shows up in the comparison. A size within capacity causes no further allocation.
std::vector<double> Filled(size_t size, size_t capacity) {
    std::vector<double> v;
    v.reserve(capacity);
    for (size_t i = 0; i < size; ++i)
        v.push_back(0.5 + static_cast<double>(i));
    return v;
}

// The memory flags of the mapping that holds address, from /proc/self/smaps.
std::string FlagsOfMapping(const void* address) {
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        std::uintptr_t from = 0, to = 0;
        char dash = 0;
        std::istringstream head(line);
        // A mapping header starts with a hexadecimal range, and its first blank comes before the
        // colon of the device number. In a field line such as "Rss: 4 kB" the colon comes first.
        if (head >> std::hex >> from >> dash >> to && dash == '-' &&
            line.find(':') > line.find(' ')) {
            inside = from <= at && at < to;
            continue;
        }
        // The added blank lets a search for " hg " also match the last flag.
        if (inside && line.rfind("VmFlags:", 0) == 0)
            return line.substr(8) + " ";
    }
    return {};
}

TEST(LargeArray, ResizesAsTheVectorDoes) {
    struct Case {
        size_t size, capacity, count;
    };
    const Case cases[] = {
        {0, 0, 0},
        {0, 0, 7},
        {3, 3, 2},
        {5, 100, 60},
        {4, 4, 1000},
        {0, 0, 1 << 20},
        {1000, 1000, 1500000},
        {1 << 20, 1 << 20, 1 << 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " of " << c.capacity << " -> " << c.count);
        std::vector<double> expected = Filled(c.size, c.capacity);
        std::vector<double> got = Filled(c.size, c.capacity);
        const double* before = got.data();
        expected.resize(c.count);
        ResizeOnLargePages(got, c.count);
        // Must stop the test on a difference, since memcmp below would read past the shorter
        // array.
        ASSERT_EQ(got.size(), expected.size());
        if (!got.empty()) { // an empty vector may hold no memory at all
            EXPECT_EQ(std::memcmp(got.data(), expected.data(), got.size() * sizeof(double)), 0);
        }
        // Memory that suffices is kept, as resize keeps it.
        if (c.capacity >= c.count) {
            // Five elements with room for 100 grow to 60 in place, so the address must not change.
            EXPECT_EQ(got.data(), before);
        }
    }
}

TEST(LargeArray, LeavesNoLargePageRequestBehind) {
    std::vector<double> values;
    ResizeOnLargePages(values, 3000000);
    ASSERT_EQ(values.size(), 3000000u);
    // A 24 MB array holds whole 2 MiB pages; none of them stays asked for large pages.
    const std::string flags = FlagsOfMapping(values.data() + values.size() / 2);
    // Without this check a mapping that was not found would pass the next test, as an empty text
    // holds no flag.
    ASSERT_FALSE(flags.empty());
    // The kernel shows hg for memory that was advised to use huge pages.
    EXPECT_EQ(flags.find(" hg "), std::string::npos) << flags;
}

} // namespace
