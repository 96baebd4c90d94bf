// make-sample-analysis as a person types it: the usage on --help, a folder of each kind it
// writes, and a clear refusal of what it cannot write, with no folder left behind.
#include "platform/fs/FileSystem.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

struct Finished {
    int status = -1;
    std::string output; // standard output and error together
};

Finished RunProgram(const std::string& arguments) {
    const std::string command = std::string("'") + SAMPLE_PROGRAM + "' " + arguments + " 2>&1";
    Finished f;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return f;
    char buffer[4096];
    for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        f.output.append(buffer, got);
    const int status = pclose(pipe);
    f.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return f;
}

struct Line {
    const char* what;
    const char* arguments; // "<dir>" stands for the folder the sample goes to
    int status;
    const char* says; // a part of what the program prints
    const char* type; // the first spectrum's type file when a folder is written, else ""
};

TEST(MakeSampleAnalysis, WritesEachKindAndRefusesWhatItCannotWrite) {
    suite::test::TempDir dir;
    const Line lines[] = {
        {"help", "--help", 0, "  icr       an ICR mass spectrum, on a frequency axis\n", ""},
        {"tof", "<dir> 2000", 0, "wrote <dir>: 2000 points", "tof"},
        {"icr", "--kind icr <dir> 2000", 0, "wrote <dir>: 2000 points", "ICR"},
        {"ion trap", "--kind iontrap <dir>", 2,
         "no ion-trap analysis can be written: the analysis folders this system reads hold no "
         "ion-trap spectra",
         ""},
        {"unknown kind", "--kind sideways <dir>", 2, "unknown kind 'sideways'", ""},
        {"an option for a folder", "--help-me", 2, "usage: make-sample-analysis", ""},
    };
    int n = 0;
    for (const Line& line : lines) {
        SCOPED_TRACE(line.what);
        const std::string folder = dir / ("sample" + std::to_string(n++));
        auto expand = [&folder](std::string text) {
            for (size_t at; (at = text.find("<dir>")) != std::string::npos;)
                text.replace(at, 5, folder);
            return text;
        };
        const Finished run = RunProgram(expand(line.arguments));
        EXPECT_EQ(run.status, line.status) << run.output;
        EXPECT_NE(run.output.find(expand(line.says)), std::string::npos) << run.output;
        std::string type;
        EXPECT_EQ(platform::fs::ReadFile(folder + "/1/sptype", type), *line.type != '\0');
        EXPECT_EQ(type, line.type);
        if (!*line.type) {
            EXPECT_FALSE(platform::fs::Exists(folder));
        }
    }
    EXPECT_FALSE(platform::fs::Exists("--help-me"));
}

} // namespace
