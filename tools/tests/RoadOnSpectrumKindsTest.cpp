// The road program on analysis folders of every spectrum type ("SPType"): the folders of
// the fragment kinds open and go the road as far as it serves their kind; a folder that
// does not open is named on the program's one line with the reason.
#include "platform/fs/FileSystem.h"
#include "tests/support/TempDir.h"
#include "tools/SampleAnalysis.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

using suite::tools::SampleKind;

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

std::string Sample(const std::string& folder, SampleKind kind, const std::string& spectrumType) {
    suite::test::PeptideSpectrumOptions options;
    options.points = 8000;
    options.peptides = 8;
    options.icr = kind == SampleKind::Icr;
    std::string error;
    if (!suite::tools::WriteSampleAnalysis(folder, suite::test::MakePeptideSpectrum(options), kind,
                                           error))
        return error;
    if (!spectrumType.empty() &&
        !suite::tools::SetAcquisitionRecord(folder, "SPType", spectrumType, error))
        return error;
    return {};
}

struct Road {
    const char* name;
    SampleKind kind;
    const char* spectrumType; // written over the writer's value when not empty
    // The open step's report after its time; "<copy>" stands for the folder the road
    // works on. Empty: the road goes to its end and reopens its result equal.
    const char* refusal;
};

TEST(RoadOnSpectrumKinds, FoldersOpenAndGoTheRoadOrTellWhyNot) {
    suite::test::TempDir dir;
    const Road cases[] = {
        {"fragment", SampleKind::Fragment, "", ""},
        {"toftof", SampleKind::TofTof, "", ""},
        {"segments", SampleKind::Segments, "", ""},
        {"not-a-number", SampleKind::Tof, "abc", ""},
        {"fragment-over-tof", SampleKind::Tof, "1",
         "FAILED: the analysis does not open: error 0xC830000A: The data could not be read. "
         "Error message: 'calibrator strategy is: 1' File: '<copy>/1/fid'"},
        {"toftof-over-tof", SampleKind::Tof, "2",
         "FAILED: the analysis does not open: error 0xC830000A: The data could not be read. "
         "Error message: 'calibrator strategy is: 1' File: '<copy>/1/fid'"},
        // Spectra of no particular kind take no method.
        {"icr", SampleKind::Icr, "",
         "FAILED: the analysis does not open: error 0xC82000AE: Wrong method type."},
        {"segments-missing", SampleKind::Tof, "3",
         "FAILED: the analysis does not open: error 0xC830000E: The spectrum collection of the raw "
         "data in '<copy>/1' contains no spectrum of the kind 'ZOLT Segment'. The spectra are the "
         "folders below it that hold a raw-data file \"fid\"; those of a ZOLT Segment analysis "
         "are the folders beside it whose names are a number followed by \"SRef\"."},
    };
    for (const Road& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = dir.path() + "/" + c.name;
        ASSERT_EQ(Sample(folder, c.kind, c.spectrumType), "");
        const Finished run = RunRoad(folder, dir.path() + "/registry");
        std::string refusal = c.refusal;
        if (refusal.empty()) {
            EXPECT_EQ(run.status, 0) << run.output;
            EXPECT_NE(run.output.find("saved and reopened: equal"), std::string::npos)
                << run.output;
            continue;
        }
        if (const size_t at = refusal.find("<copy>"); at != std::string::npos)
            refusal.replace(at, 6, folder + "-processed");
        EXPECT_EQ(run.status, 1) << run.output;
        const size_t open = run.output.find("  open ");
        ASSERT_NE(open, std::string::npos) << run.output;
        const size_t report = run.output.find("FAILED", open);
        ASSERT_NE(report, std::string::npos) << run.output;
        EXPECT_EQ(run.output.substr(report, run.output.find('\n', report) - report), refusal);
    }
}

// A processed part that does not read leaves the raw spectrum to go the road; the open
// line says which file it was, in the program's own message.
TEST(RoadOnSpectrumKinds, AnOpenWithADamagedPartSaysWhatDidNotRead) {
    suite::test::TempDir dir;
    const std::string folder = dir.path() + "/damaged";
    ASSERT_EQ(Sample(folder, SampleKind::Tof, ""), "");
    ASSERT_TRUE(platform::fs::WriteFile(folder + "/1/pdata/1/1r", "\x01\x02\x03\x04"));
    const Finished run = RunRoad(folder, dir.path() + "/registry");
    EXPECT_EQ(run.status, 0) << run.output;
    const size_t open = run.output.find("  open ");
    ASSERT_NE(open, std::string::npos) << run.output;
    const std::string line = run.output.substr(open, run.output.find('\n', open) - open);
    EXPECT_NE(line.find("; error 0xC820001E: Peakora is unable to read the file '" + folder +
                        "-processed/1/pdata/1/1r'. Please make sure that the file is not corrupt."),
              std::string::npos)
        << line;
    EXPECT_EQ(line.find("method file not read"), std::string::npos) << line;
}

} // namespace
