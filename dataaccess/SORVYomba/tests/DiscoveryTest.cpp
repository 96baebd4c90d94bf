/*
 * Checks how a directory tree is searched for experiment folders and how the kind of the
 * collection is decided. The first tests cover the pure mappings from parameter values to kinds.
 * The others build small trees of data, type and parameter files, call GetPathOfCollection, and
 * compare the ordered set of paths and the kind. The first folder in numeric order supplies the
 * files that decide the kind, and for ZOLT the set is then replaced by segment folders.
 */
#include "dataaccess/SORVGeneric/ErrorHandler.h"
#include "dataaccess/SORVGeneric/SORVException.h"
#include "dataaccess/SORVYomba/YombaUtil.h"
#include "platform/fs/FileSystem.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace VEXA::SORV;
using namespace VEXA::SORV::YOMBA;
namespace fs = platform::fs;

namespace {

// Gives a native path the drive-letter form used in these tests: "/tmp/a" becomes "C:\tmp\a".
std::string Win(const std::string& native) {
    std::string out = "C:";
    for (char c : native)
        out += c == '/' ? '\\' : c;
    return out;
}

// A parameter file holding the given "##$NAME= value" records.
std::string ParameterFile(const std::vector<std::pair<std::string, std::string>>& records) {
    std::string text = "##TITLE= YOMBA Parameter file\n";
    for (const auto& [name, value] : records)
        text += "##$" + name + "= " + value + "\n";
    return text + "##END=\n";
}

using Records = std::vector<std::pair<std::string, std::string>>;

class DiscoveryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The error handler's settings are static and outlive a test, so they are put into a known
        // state before each one.
        CSORVErrorHandler::SetErrorThrow(false);
        CSORVErrorHandler::ClearReturnCode();
    }
    std::string Root() const { return Win(dir.path()); }
    // Takes a backslash path below the root and creates the folders up to the last backslash
    // first, since a file can't be written into a missing folder.
    void Write(const std::string& relative, const std::string& text) {
        const std::string full = Root() + "\\" + relative;
        ASSERT_TRUE(fs::CreateDirectories(full.substr(0, full.rfind('\\'))));
        ASSERT_TRUE(fs::WriteFile(full, text)) << relative;
    }
    // An experiment folder as the acquisition writes it.
    void Experiment(const std::string& name, const std::string& type, const Records& acqu,
                    const Records& proc = {}, bool withProc = true) {
        // The presence of "fid" marks a folder as an experiment; other tests write different bytes
        // here with the same effect.
        Write(name + "\\fid", std::string(16, '\0'));
        Write(name + "\\sptype", type + "\n");
        Write(name + "\\acqus", ParameterFile(acqu));
        if (withProc)
            Write(name + "\\pdata\\1\\procs", ParameterFile(proc));
    }
    eSPECTRUM_COLLECTION Discover(NumericPathSet& paths) {
        // Starts at a kind that none of the tests expect, so a call that forgets to set the output
        // is noticed.
        eSPECTRUM_COLLECTION kind = eSC_IONTRAP;
        CYombaUtil::GetPathOfCollection(paths, kind, Root(), 0);
        return kind;
    }
    eSPECTRUM_COLLECTION Discover() {
        NumericPathSet paths;
        return Discover(paths);
    }
    suite::test::TempDir dir;
};

TEST(CollectionKinds, MappingsOfTheParameterValues) {
    // Pairs of parameter value and resulting kind. The numbers don't run in parallel: 1 gives kind
    // 3 while 3 gives kind 2, so a cast can't replace the mapping. Values outside 0 to 3 give 0.
    const int spType[][2] = {{0, 1}, {1, 3}, {2, 4}, {3, 2}, {4, 0}, {-1, 0}};
    for (const auto& c : spType)
        EXPECT_EQ(CYombaUtil::GetTOFCollectionType(c[0]), c[1]) << c[0];
    // {data type, PSD flag, kind}
    const int dataTyp[][3] = {{0, 0, 1}, {0, 1, 3}, {0, 2, 0}, {1, 0, 2}, {1, 1, 3},
                              {1, 7, 0}, {2, 0, 4}, {2, 9, 4}, {3, 0, 0}, {-1, 1, 0}};
    // For data types 0 and 1 a flag of 1 gives kind 3, and the other nonzero flags give 0. Data
    // type 2 gives 4 whatever the flag is, as the row with 9 shows.
    for (const auto& c : dataTyp)
        EXPECT_EQ(CYombaUtil::GetCollectionType(c[0], c[1]), c[2]) << c[0] << "," << c[1];
    // The number outranks the bool: with 1 the result is PSD although the bool is true. A number
    // other than 0 or 1 gives no kind.
    EXPECT_EQ(CYombaUtil::GetCollectionType_old(true, 1), eSC_PSD);
    EXPECT_EQ(CYombaUtil::GetCollectionType_old(true, 0), eSC_ZOLT_SEGMENT);
    EXPECT_EQ(CYombaUtil::GetCollectionType_old(false, 0), eSC_TOF);
    EXPECT_EQ(CYombaUtil::GetCollectionType_old(true, 2), eSC_NONE);
}

TEST(CollectionKinds, OlderParametersOfAnAcquisitionFile) {
    struct Case {
        Records acqu;
        int psd;
        eSPECTRUM_COLLECTION kind;
    };
    // The rows show the precedence. DataTyp is used ahead of ZOLTON, and a ZOLTON of yes counts as
    // TOF when RefFull is 0 but stays ZOLT when RefFull is missing or 1.5. The PSD argument
    // decides when ZOLTON is no or absent.
    const std::vector<Case> cases = {
        {{{"DataTyp", "2"}, {"ZOLTON", "no"}}, 0, eSC_VREK},
        {{{"DataTyp", "1"}}, 0, eSC_ZOLT_SEGMENT},
        {{{"ZOLTON", "yes"}}, 0, eSC_ZOLT_SEGMENT},
        {{{"ZOLTON", "Yes"}, {"RefFull", "0"}}, 0, eSC_TOF},
        {{{"ZOLTON", "yes"}, {"RefFull", "1.5"}}, 0, eSC_ZOLT_SEGMENT},
        {{{"ZOLTON", "no"}, {"RefFull", "0"}}, 1, eSC_PSD},
        {{{"ZOLTON", "no"}}, 0, eSC_TOF},
        {{}, 1, eSC_PSD},
        {{}, 0, eSC_NONE},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        // Reading uses up the stream, so each case gets a new one.
        std::istringstream in(ParameterFile(cases[i].acqu));
        EXPECT_EQ(CYombaUtil::GetTOFCollectionType_old(cases[i].psd, in), cases[i].kind) << i;
    }
}

TEST_F(DiscoveryTest, NoExperimentFolderGivesEmptySetAndKindNone) {
    // Neither a name that merely starts with "fid" nor a "ser" file makes a folder an experiment.
    // The kind must still be set, to eSC_NONE.
    Write("bak\\fid.bak", "x");
    Write("raw\\ser", "x");
    NumericPathSet paths;
    EXPECT_EQ(Discover(paths), eSC_NONE);
    EXPECT_TRUE(paths.empty());
}

TEST_F(DiscoveryTest, NumberedFoldersInNumericOrderAndTheFirstDecides) {
    // Created out of order on purpose, and as text "10" would sort before "2". The folders here
    // say VREK, so the PSD result can come only from "0_A1".
    Experiment("10", "tof", {{"SPType", "2"}});
    Experiment("2", "tof", {{"SPType", "2"}});
    Experiment("1", "tof", {{"SPType", "2"}});
    // The folder of value 0 comes first, so its parameters decide.
    Experiment("0_A1", "tof", {{"SPType", "1"}});
    NumericPathSet paths;
    EXPECT_EQ(Discover(paths), eSC_PSD);
    const std::string r = Root();
    const std::vector<std::string> expected = {r + "\\0_A1", r + "\\1", r + "\\2", r + "\\10"};
    EXPECT_EQ(std::vector<std::string>(paths.begin(), paths.end()), expected);
}

TEST_F(DiscoveryTest, KindFromTheParameterFiles) {
    struct Case {
        const char* type;
        Records acqu;
        Records proc;
        eSPECTRUM_COLLECTION kind;
    };
    // SPType is looked at first and settles the kind, even when its text is unusable. Without it
    // the older parameters and the type file decide together: DTATYPE 0 alone gives PSD for "psd"
    // but nothing for "tof". The type name is compared without regard to case.
    const std::vector<Case> cases = {
        {"tof", {{"SPType", "0"}}, {}, eSC_TOF},
        {"tof", {{"SPType", "2"}}, {}, eSC_VREK},
        // Not an integer: kind 0, although DTATYPE would decide.
        {"tof", {{"SPType", "<none>"}, {"DTATYPE", "0"}}, {}, eSC_NONE},
        {"psd", {{"DTATYPE", "0"}}, {}, eSC_PSD},
        {"psd", {{"DTATYPE", "0"}, {"DataTyp", "2"}}, {}, eSC_VREK},
        {"psd", {{"DTATYPE", "0"}, {"ZOLTON", "yes"}, {"RefFull", "0"}}, {}, eSC_TOF},
        {"tof", {{"DTATYPE", "0"}}, {}, eSC_NONE},
        // DTATYPE from the processing file when the acquisition file lacks it.
        {"tof", {{"DataTyp", "0"}}, {{"DTATYPE", "1"}}, eSC_PSD},
        {"TOF", {{"DataTyp", "0"}}, {}, eSC_TOF},
        {"Psd", {}, {}, eSC_PSD},
        {"tof", {}, {}, eSC_NONE},
        {"maldi", {{"DataTyp", "2"}}, {}, eSC_NONE},
        // ICR with the parameter files there but no SPType and no DTATYPE: nothing decides.
        {"icr", {{"DataTyp", "2"}}, {}, eSC_NONE},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        // A new directory for each case, since folders left from an earlier one would be found too
        // and could supply the deciding files.
        suite::test::TempDir fresh;
        const std::string folder = Win(fresh.path()) + "\\1";
        ASSERT_TRUE(fs::CreateDirectories(folder + "\\pdata\\1"));
        ASSERT_TRUE(fs::WriteFile(folder + "\\fid", "xxxx"));
        ASSERT_TRUE(fs::WriteFile(folder + "\\sptype", std::string(cases[i].type) + "\n"));
        ASSERT_TRUE(fs::WriteFile(folder + "\\acqus", ParameterFile(cases[i].acqu)));
        ASSERT_TRUE(fs::WriteFile(folder + "\\pdata\\1\\procs", ParameterFile(cases[i].proc)));
        // Two experiment folders, so that ICR needs its parameter files.
        ASSERT_TRUE(fs::CreateDirectories(Win(fresh.path()) + "\\2"));
        ASSERT_TRUE(fs::WriteFile(Win(fresh.path()) + "\\2\\fid", "xxxx"));
        NumericPathSet paths;
        eSPECTRUM_COLLECTION kind = eSC_IONTRAP;
        CYombaUtil::GetPathOfCollection(paths, kind, Win(fresh.path()), 0);
        EXPECT_EQ(kind, cases[i].kind) << i;
    }
}

TEST_F(DiscoveryTest, LoneIcrFolderNeedsNoParameterFiles) {
    // There is no parameter file at all: for a single folder the type "icr" is enough to decide.
    Write("1\\fid", "xxxx");
    Write("1\\sptype", "icr\n");
    NumericPathSet paths;
    EXPECT_EQ(Discover(paths), eSC_ICR);
    EXPECT_EQ(paths.size(), 1u);

    // With a second experiment folder the parameter files are needed.
    Write("2\\fid", "xxxx");
    // The first folder is still the ICR one, but with two folders its acquisition file is opened
    // and its absence is an error. The exception carries the full path with the file name in
    // capitals, as it was requested.
    try {
        Discover();
        FAIL() << "no ACQUS must fail";
    } catch (const CFileOpenException& fault) {
        EXPECT_EQ(fault.GetID(), eFAULT_FILE_OPEN);
        EXPECT_EQ(fault.GetFileName(), Root() + "\\1\\ACQUS");
        EXPECT_STREQ(fault.what(), "file open exception");
    }
}

TEST_F(DiscoveryTest, MissingTypeOrProcessingFileFailsWithFault98) {
    // The final false leaves out the processing file. SPType 0 already means TOF, yet the file
    // must still exist.
    Experiment("1", "tof", {{"SPType", "0"}}, {}, false);
    try {
        Discover();
        FAIL() << "no PROCS must fail although SPType decides";
    } catch (const CFileOpenException& fault) {
        EXPECT_EQ(fault.GetID(), eFAULT_FILE_OPEN);
        EXPECT_EQ(fault.GetFileName(), Root() + "\\1\\PDATA\\1\\PROCS");
    }
    // The processing file is still missing as well, so naming SPTYPE in the exception shows that
    // the type file is opened before it.
    ASSERT_TRUE(fs::RemoveFile(Root() + "\\1\\sptype"));
    try {
        Discover();
        FAIL() << "no SPTYPE must fail";
    } catch (const CFileOpenException& fault) {
        EXPECT_EQ(fault.GetFileName(), Root() + "\\1\\SPTYPE");
    }
}

TEST_F(DiscoveryTest, ZoltSegmentsReplaceTheSetWithTheSegmentFoldersBeside) {
    const Records zolt = {{"SPType", "3"}};
    // The experiment lies one level further down, so the search has to descend. Its own folder
    // isn't in the final set, which holds only segments.
    Experiment("run\\0", "tof", zolt);
    // A segment name is a number without a leading zero followed by "SRef" in any case, and
    // nothing more. That leaves 1, 2 and 12, ordered by number; the other four names each break
    // one part of the rule.
    for (const char* name : {"1sref", "12SREF", "2SRef", "01SRef", "1SRefA", "SRef", "x1SRef"})
        Write(std::string("run\\") + name + "\\fid", "xxxx");
    // The name fits, but without a "fid" file the folder isn't taken.
    Write("run\\3SRef\\fid.bak", "x");
    Write("other\\4SRef\\fid", "xxxx"); // not beside the first folder
    NumericPathSet paths;
    EXPECT_EQ(Discover(paths), eSC_ZOLT_SEGMENT);
    const std::string r = Root() + "\\run\\";
    const std::vector<std::string> expected = {r + "1sref", r + "2SRef", r + "12SREF"};
    EXPECT_EQ(std::vector<std::string>(paths.begin(), paths.end()), expected);
}

TEST_F(DiscoveryTest, ZoltWithoutSegmentsGivesAnEmptySet) {
    Experiment("1", "tof", {{"SPType", "3"}});
    // Folder 2 is an ordinary experiment and would be in the set for other kinds. ZOLT discards
    // what was found even when there are no segments to put in its place, so callers must expect
    // this kind with an empty set.
    Write("2\\fid", "xxxx");
    NumericPathSet paths;
    EXPECT_EQ(Discover(paths), eSC_ZOLT_SEGMENT);
    EXPECT_TRUE(paths.empty());
}

} // namespace
