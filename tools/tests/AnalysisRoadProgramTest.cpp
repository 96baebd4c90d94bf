// The road program on a small sample analysis: it lets the folder's former result and its
// own analysis go before the save and the second read, so these check that the saved
// folder still holds the new result in the one processed part and reopens equal.
#include "platform/fs/FileSystem.h"
#include "tests/support/TempDir.h"
#include "tools/SampleAnalysis.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace fs = platform::fs;

namespace {

struct Finished {
    int status = -1;
    std::string output;
};

Finished RunRoad(const std::string& folder, const std::string& registry) {
    const std::string command = "KORVANE_THREADS=1 KORVANE_FFTW_WISDOM= KORVANE_REGISTRY_DIR='" +
                                registry + "' '" + ANALYSIS_DEMO_PROGRAM + "' '" + folder +
                                "' 2>&1";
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

TEST(AnalysisRoadProgram, SavesTheNewResultInPlaceOfTheFormerAndReopensEqual) {
    suite::test::TempDir dir;
    suite::test::PeptideSpectrumOptions options;
    options.points = 20000;
    const std::string folder = dir.path() + "/sample";
    std::string error;
    ASSERT_TRUE(
        suite::tools::WriteSampleAnalysis(folder, suite::test::MakePeptideSpectrum(options), error))
        << error;

    const Finished run = RunRoad(folder, dir.path() + "/registry");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("reference peaks, deviation"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("monoisotopic peaks, isotope-pattern annotation"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("spectrum equal"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("saved and reopened: equal"), std::string::npos) << run.output;
    // The peak list is printed after the second read, from what the road kept of it.
    EXPECT_NE(run.output.find("Peak list ("), std::string::npos) << run.output;
    // Paths are printed as the person typed the folder, not in the system's drive form.
    EXPECT_NE(run.output.find("method file " + folder + "-processed/1/Analysis.PKmethod"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find(":\\"), std::string::npos) << run.output;

    const std::string saved = folder + "-processed/1/pdata";
    EXPECT_TRUE(fs::IsFile(saved + "/1/1r"));
    EXPECT_TRUE(fs::IsFile(saved + "/1/peaklist.xml"));
    EXPECT_FALSE(fs::Exists(saved + "/2"));
    // The sample itself is left as it was made: its processed part is the former result.
    EXPECT_TRUE(fs::IsFile(folder + "/1/pdata/1/1r"));
}

} // namespace
