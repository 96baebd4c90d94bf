// Reading a path that is no regular file: a device, a pipe or a socket is a file that
// cannot be read, and a read never takes more than its limit. Every read answers at once
// and with little memory, whatever the path names.
#include "platform/fs/FileSystem.h"
#include "tests/support/PathKinds.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <istream>

namespace fs = platform::fs;

namespace {

constexpr uint64_t kLimit = 1 << 20;
// 64 MiB, far above the 1 MiB a permitted read may take, so it trips on a read that does not stop
// and not on ordinary overhead.
constexpr uint64_t kBoundBytes = 64u << 20;

// Runs every reader on every kind of path. Each answers with one string, so a single comparison
// covers the outcome together with the bytes or the error code.
TEST(FsPathKinds, OnlyRegularFilesReadAndEveryOtherKindIsRefusedAtOnce) {
    suite::test::TempDir dir;
    const std::string contents = "line one\r\nline two\r\n";
    struct Entry {
        const char* name;
        std::function<std::string(const std::string&)> read; // "ok:<bytes>" or "error:<code>"
    };
    // LastError is read inside the bounded call, right after the read that set it, and its code
    // comes out as part of the answer.
    auto answer = [](bool ok, const std::string& bytes) {
        return ok ? "ok:" + bytes : "error:" + std::to_string(fs::LastError());
    };
    const Entry entries[] = {
        {"ReadFile",
         [&](const std::string& p) {
             std::string bytes;
             const bool ok = fs::ReadFile(p, bytes, kLimit);
             return answer(ok, bytes);
         }},
        {"ReadTextFile",
         [&](const std::string& p) {
             std::string text;
             const bool ok = fs::ReadTextFile(p, text, kLimit);
             return answer(ok, text);
         }},
        {"OpenInput",
         [&](const std::string& p) {
             auto in = fs::OpenInput(p, true, kLimit);
             if (!in)
                 return answer(false, "");
             return answer(true, std::string(std::istreambuf_iterator<char>(*in), {}));
         }},
        {"IsFile",
         [&](const std::string& p) {
             // IsFile yields no bytes; the expected contents stand in so that a yes compares equal
             // in the same branch as the reads.
             return fs::IsFile(p) ? std::string("ok:") + contents : std::string("error:no file");
         }},
    };
    // The last number passed is 1048577, one more than the limit the reads are given, to test the
    // boundary itself.
    for (const suite::test::PathKind& kind :
         suite::test::MakePathKinds(dir.path(), contents, kLimit + 1)) {
        for (const Entry& entry : entries) {
            SCOPED_TRACE(std::string(entry.name) + " of a " + kind.name);
            const suite::test::BoundedRun run =
                suite::test::RunBounded([&] { return entry.read(kind.path); });
            // The answer, time and memory below mean something only for a run that ended, so this
            // check stops the test.
            ASSERT_TRUE(run.ended) << "the read did not end";
            EXPECT_LT(run.seconds, 1.0);
            EXPECT_LT(run.peakGrowthBytes, kBoundBytes);
            // The literal is made a string first, since comparing entry.name with it directly
            // would compare pointers.
            const bool isFileCheck = entry.name == std::string("IsFile");
            const bool textRead = entry.name == std::string("ReadTextFile");
            if (kind.readable) {
                // The text read turns each CR LF into LF; the other entries give the bytes
                // unchanged.
                EXPECT_EQ(run.answer,
                          "ok:" + (textRead ? std::string("line one\nline two\n") : contents));
            } else if (isFileCheck) {
                // An oversized file is still a file; only its read is refused.
                EXPECT_EQ(run.answer, kind.name.find("over the limit") != std::string::npos
                                          ? "ok:" + contents
                                          : std::string("error:no file"));
            } else if (kind.name.find("over the limit") != std::string::npos) {
                EXPECT_EQ(run.answer, "error:" + std::to_string(fs::kErrorFileTooLarge));
            } else {
                EXPECT_EQ(run.answer, "error:" + std::to_string(fs::kErrorAccessDenied));
            }
        }
    }
}

// Opening a FIFO for writing normally waits until someone opens it for reading. Nobody does here,
// so a plain open would hang; the bounded run turns that into a failed check.
TEST(FsPathKinds, WritingToAPipeWithoutReaderIsRefusedInsteadOfWaiting) {
    suite::test::TempDir dir;
    const std::vector<suite::test::PathKind> kinds = suite::test::MakePathKinds(dir.path(), "x", 0);
    for (const suite::test::PathKind& kind : kinds) {
        if (kind.name.find("FIFO") == std::string::npos)
            continue;
        SCOPED_TRACE(kind.name);
        const suite::test::BoundedRun run = suite::test::RunBounded([&] {
            return fs::WriteFile(kind.path, "bytes") ? std::string("written")
                                                     : std::to_string(fs::LastError());
        });
        ASSERT_TRUE(run.ended);
        EXPECT_EQ(run.answer, std::to_string(fs::kErrorAccessDenied));
    }
}

} // namespace
