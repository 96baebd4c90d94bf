// The framework's file reads a regular file whole, and refuses any other kind of path (a
// device, a pipe, a socket, a folder) and a file over its read limit at once, with the
// framework's file text naming the path.
#include "platform/framework/File.h"
#include "tests/support/PathKinds.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace {

using platform::framework::CFile;
using platform::framework::CFileException;

TEST(CFilePathKinds, OpenReadsRegularFilesAndRefusesEveryOtherKindAtOnce) {
    suite::test::TempDir dir;
    constexpr uint64_t kLimit = 4096;
    for (const suite::test::PathKind& kind :
         suite::test::MakePathKinds(dir.path(), "layout", kLimit + 1)) {
        SCOPED_TRACE(kind.name);
        const suite::test::BoundedRun run = suite::test::RunBounded([&] {
            CFile file;
            file.SetReadLimit(kLimit);
            CFileException error;
            if (!file.Open(kind.path, CFile::modeRead | CFile::typeBinary, &error)) {
                char text[512];
                error.GetErrorMessage(text, sizeof text);
                return std::string(text);
            }
            char bytes[16] = {};
            return "read:" + std::string(bytes, file.Read(bytes, sizeof bytes));
        });
        ASSERT_TRUE(run.ended) << "the open did not end";
        EXPECT_LT(run.seconds, 1.0);
        EXPECT_LT(run.peakGrowthBytes, 64u << 20);
        if (kind.readable)
            EXPECT_EQ(run.answer, "read:layout");
        else if (kind.name.find("over the limit") != std::string::npos)
            EXPECT_EQ(run.answer,
                      "An unexpected error occurred while accessing " + kind.path + ".");
        else
            EXPECT_EQ(run.answer, "Access to " + kind.path + " was denied.");
    }
}

} // namespace
