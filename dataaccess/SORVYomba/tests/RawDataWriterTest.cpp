/*
 * Runs CKorvaneIoTOF through whole spectra and then inspects the folder tree it leaves. A test
 * gives the writer a location, by SetSpectrumLocation or by the longer constructor, then writes
 * points, stores parameters and calls Finish. The point files "fid" and "1r" are read back as
 * integers and the files "acqu" and "proc" as parameter maps. Parameters may be stored before the
 * location is known, but points need an open one. Other tests check that unusable locations and
 * names are refused with -1.
 */
#include "dataaccess/SORVHelper/StringHelper.h"
#include "dataaccess/SORVYomba/KorvaneIoTOF.h"
#include "dataaccess/SORVYomba/YombaUtil.h"
#include "platform/fs/FileSystem.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using namespace VEXA::SORV::YOMBA;
namespace fs = platform::fs;

namespace {

// Turns "/tmp/x" into "C:\tmp\x". The writer gets this form while the checks use the native path,
// so both must lead to the same folder.
std::string Win(const std::string& native) {
    std::string out = "C:";
    for (char c : native)
        out += c == '/' ? '\\' : c;
    return out;
}

// Tests for the file first, because ReadParameter returns true for a missing one. The values
// arrive with blanks around them, as in " 10 ", and are trimmed so that the tests can compare
// "10".
CYombaUtil::ParameterMap Read(const std::string& path) {
    CYombaUtil::ParameterMap map;
    EXPECT_TRUE(fs::IsFile(path)) << path;
    CYombaUtil::ReadParameter(map, path);
    for (auto& entry : map)
        VEXA::SORV::CStringHelper::trim(entry.second);
    return map;
}

// Copies the bytes as they lie, so the numbers are right on a host that stores the least
// significant byte first. Up to three bytes after the last whole integer would be dropped.
std::vector<int32_t> Ints(const std::string& path) {
    std::string bytes;
    EXPECT_TRUE(fs::ReadFile(path, bytes)) << path;
    std::vector<int32_t> values(bytes.size() / 4);
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!values.empty())
        std::memcpy(values.data(), bytes.data(), values.size() * 4);
    return values;
}

class RawDataWriterTest : public ::testing::Test {
protected:
    std::string Root() const { return Win(dir.path()); }
    suite::test::TempDir dir;
};

TEST_F(RawDataWriterTest, WriterWithoutLocationWritesNothingAndReportsTheLostData) {
    std::vector<int32_t> data{1, 2, 3};
    {
        // The block ends the writer's life before the folder is searched, so anything its
        // destructor might write would be found too.
        CKorvaneIoTOF writer(0);
        // Intensities that reach no file are a failure, not a success.
        EXPECT_EQ(writer.WriteDataVec(data.data(), 3, 1, 3), -1);
        EXPECT_EQ(writer.WriteData1r(nullptr, 0), -1);
        // Finish does not repeat the earlier failures; a caller has to check the result of each
        // write.
        EXPECT_EQ(writer.Finish(true), 0);
    }
    std::vector<fs::DirEntry> entries;
    // False means that the search matched nothing.
    EXPECT_FALSE(fs::FindFiles(Root() + "\\*.*", entries));
}

TEST_F(RawDataWriterTest, RawDataWriteFilesAndCountsOfBothParameterFiles) {
    // The extremes -5 and 7 passed to WriteDataVec below are those of these ten points.
    std::vector<int32_t> data{-5, 0, 7, 1, 2, 3, 4, 5, 6, -1};
    CKorvaneIoTOF writer(0);
    // The sample folder and its parents are made from the nearest existing level.
    ASSERT_EQ(writer.SetSpectrumLocation(Root() + "\\a\\b", "sample", "1", "1", true, true, true),
              0);
    // One call fills both "fid" and "1r" with the same integers, since the location was opened
    // with both files wanted.
    ASSERT_EQ(writer.WriteDataVec(data.data(), 10, -5, 7), 0);
    ASSERT_EQ(writer.Finish(true), 0);
    EXPECT_TRUE(writer.IsFinished());

    const std::string experiment = dir.path() + "/a/b/sample/1";
    EXPECT_EQ(Ints(experiment + "/fid"), data);
    EXPECT_EQ(Ints(experiment + "/pdata/1/1r"), data);
    std::string type;
    ASSERT_TRUE(fs::ReadFile(experiment + "/sptype", type));
    EXPECT_EQ(type, "tof");
    for (const char* name : {"/acqu", "/acqus"}) {
        auto acqu = Read(experiment + name);
        // Integers are stored unscaled, hence exponent 0 and extremes equal to the ones passed in.
        EXPECT_EQ(acqu["NC"], "0");
        EXPECT_EQ(acqu["YMAX_a"], "7");
        EXPECT_EQ(acqu["YMIN_a"], "-5");
        EXPECT_EQ(acqu["TD"], "10");
        EXPECT_EQ(acqu["AQ_mod"], "0");
        // Uses count because map[name] would create an empty entry for a missing name.
        EXPECT_EQ(acqu.count("SI"), 0u); // a processing record
    }
    for (const char* name : {"/pdata/1/proc", "/pdata/1/procs"}) {
        auto proc = Read(experiment + name);
        EXPECT_EQ(proc["NC_proc"], "0");
        EXPECT_EQ(proc["YMAX_p"], "7");
        EXPECT_EQ(proc["YMIN_p"], "-5");
        EXPECT_EQ(proc["SI"], "10");
        EXPECT_EQ(proc.count("TD"), 0u);
    }
}

// The values are multiples of 1/4, so a fine enough power of two stores them without loss and the
// test can demand equality. With the exponent -20, which calcAbsMax gives for a maximum of 1000,
// -3.5 becomes -3670016.
TEST_F(RawDataWriterTest, ProcessedDataAreScaledWithTheirExponent) {
    const std::vector<double> values{0.25, -3.5, 1000.0, 12.75};
    CKorvaneIoTOF writer(0);
    // The last two flags ask for "fid" and "1r"; here just "1r" is wanted.
    ASSERT_EQ(writer.SetSpectrumLocation(Root(), "s", "1", "2", true, false, true), 0);
    ASSERT_EQ(writer.WriteData1r(values.data(), 4), 0);
    ASSERT_EQ(writer.Finish(true), 0);
    auto proc = Read(dir.path() + "/s/1/pdata/2/proc");
    const int exponent = std::stoi(proc["NC_proc"]);
    const std::vector<int32_t> stored = Ints(dir.path() + "/s/1/pdata/2/1r");
    ASSERT_EQ(stored.size(), values.size());
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(std::ldexp(stored[i], exponent), values[i]) << i;
    // YMAX_p holds the scaled integer of the largest value, 1000.0 at index 2, and not the real
    // number.
    EXPECT_EQ(std::stoi(proc["YMAX_p"]), stored[2]);
    EXPECT_EQ(proc["SI"], "4");
    // No raw data: no "fid", and the acquisition file keeps its default count.
    EXPECT_FALSE(fs::Exists(dir.path() + "/s/1/fid"));
    EXPECT_EQ(Read(dir.path() + "/s/1/acqu")["TD"], "8192");
}

TEST_F(RawDataWriterTest, StoresByDomainTableAndTextForms) {
    CKorvaneIoTOF standard(0);
    // A first argument of 2 is refused and 1 is accepted, even though name and value are good in
    // both calls.
    EXPECT_EQ(standard.StoreParD(2, 0, "TD", 5), -1);
    EXPECT_EQ(standard.StoreParA(2, 0, "TD", "5"), -1);
    EXPECT_EQ(standard.StoreParA(1, 0, "TD", "1k"), 0);
    EXPECT_EQ(standard.StoreParD(1, 0, "PSDSPC", 1.0), 0);
    EXPECT_EQ(standard.StoreParD(1, 0, "NoSuchOne", 1.0), -1);

    // Type 1 brings its own table, so a name known to the type 0 writer can be unknown here.
    CKorvaneIoTOF psd(1);
    EXPECT_EQ(psd.StoreParD(1, 0, "PSDSPC", 1.0), -1); // not in the PSD table
    std::vector<int32_t> data{1, 2};
    ASSERT_EQ(psd.SetSpectrumLocation(Root(), "p", "1", "1", true, true, true), 0);
    ASSERT_EQ(psd.WriteDataVec(data.data(), 2, 1, 2), 0);
    ASSERT_EQ(psd.Finish(true), 0);
    std::string type;
    ASSERT_TRUE(fs::ReadFile(dir.path() + "/p/1/sptype", type));
    EXPECT_EQ(type, "psd");

    // The text "1k" of TD became 1024 in the standard table.
    ASSERT_EQ(standard.SetSpectrumLocation(Root(), "q", "1", "1", true, false, false), 0);
    ASSERT_EQ(standard.Finish(true), 0);
    EXPECT_EQ(Read(dir.path() + "/q/1/acqu")["TD"], "1024");
}

// The calibration method comes as its name ("cal2" for linear constants) and is written as its
// ordinal in both tables, quietly (an unknown name is -1, as for any named enumeration).
TEST_F(RawDataWriterTest, TheCalibrationMethodIsStoredByItsName) {
    // Upper and lower case both work, as "cal2" and "CAL3" show, and a digit is taken as the
    // ordinal itself.
    const struct {
        int specType;
        const char* text;
        const char* written;
    } cases[] = {
        {0, "cal2", "0"}, {1, "cal2", "0"}, {1, "CAL3", "1"}, {0, "1", "1"}, {1, "linear", "-1"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Each case gets its own sample folder, so none can read the file of the one before.
        const std::string sample = "m" + std::to_string(n++);
        CKorvaneIoTOF writer(c.specType);
        testing::internal::CaptureStderr();
        // Even the unknown name "linear" returns 0; it shows only as -1 in the file.
        EXPECT_EQ(writer.StoreParA(1, 0, "Calmet", c.text), 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        ASSERT_EQ(writer.SetSpectrumLocation(Root(), sample, "1", "1", true, false, false), 0);
        ASSERT_EQ(writer.Finish(true), 0);
        EXPECT_EQ(Read(dir.path() + "/" + sample + "/1/acqu")["Calmet"], c.written);
    }
}

TEST_F(RawDataWriterTest, UnusableLocationsFail) {
    // A file where the sample folder should be, and a folder where "fid" should be.
    ASSERT_TRUE(fs::WriteFile(dir.path() + "/blocked", "x"));
    ASSERT_TRUE(fs::CreateDirectories(dir.path() + "/s/1/fid"));
    CKorvaneIoTOF writer(0);
    // "blocked" is a plain file, so no folder can be made below it.
    EXPECT_EQ(writer.SetSpectrumLocation(Root() + "\\blocked", "s", "1", "1", true, false, false),
              -1);
    EXPECT_FALSE(writer.IsLocationUsable());
    // Here the folders exist, but "fid" cannot be opened as a file. The writer stays unusable
    // after this second attempt as well.
    EXPECT_EQ(writer.SetSpectrumLocation(Root(), "s", "1", "1", true, true, true), -1);
    EXPECT_FALSE(writer.IsLocationUsable());
}

// The seven-argument form opens the location at once, with plain "/" paths.
TEST_F(RawDataWriterTest, LocatingConstructorWritesFidAndTheCombinedParameterFile) {
    std::vector<int32_t> data{4, -2, 9};
    {
        CKorvaneIoTOF writer(0, 0, dir.path(), "sample", "1", "1", "unused");
        ASSERT_TRUE(writer.IsLocationUsable());
        EXPECT_EQ(writer.AcquisitionFolder(), dir / "sample/1");
        EXPECT_TRUE(fs::IsDirectory(dir / "sample/1/pdata/1"));
        ASSERT_EQ(writer.WriteDataFid(data.data(), 3, -2, 9), 0);
        EXPECT_TRUE(writer.IsRawWritten());
        EXPECT_FALSE(writer.IsProcessedWritten());
        ASSERT_EQ(writer.StoreParA(1, 0, "ACQMETH", "from the writer"), 0);
        // Called before Finish, yet the file already holds the text stored one line above.
        const int records = writer.writeAllPar(0);
        EXPECT_GT(records, 0);
        EXPECT_FALSE(fs::Exists(dir / "sample/1/alls")); // no copy
        CYombaUtil::ParameterMap all = Read(dir / "sample/1/all");
        // Every record of the table, acquisition and processing ones alike.
        EXPECT_EQ(all["AQ_mod"], "0");
        EXPECT_TRUE(all.count("SI") && all.count("TD") && all.count("NC_proc")) << all.size();
        // The angle brackets are part of the raw value; Read trims blanks and leaves them in
        // place.
        EXPECT_EQ(all["ACQMETH"], "<from the writer>");
        EXPECT_EQ(writer.Finish(false), 0);
    }
    EXPECT_EQ(Ints(dir / "sample/1/fid"), data);
    // "1r" was opened but never written: it stays empty, and the processing file is not
    // written for it.
    EXPECT_EQ(Ints(dir / "sample/1/pdata/1/1r"), std::vector<int32_t>{});
    EXPECT_FALSE(fs::Exists(dir / "sample/1/pdata/1/proc"));
    CYombaUtil::ParameterMap acqus = Read(dir / "sample/1/acqus");
    // Writing "fid" alone is enough to set the count and extremes in the acquisition file.
    EXPECT_EQ(acqus["TD"], "3");
    EXPECT_EQ(acqus["YMIN_a"], "-2");
    EXPECT_EQ(acqus["YMAX_a"], "9");
}

// Sample, experiment and processing names must each be one plain folder name. Empty names, "." and
// ".." and names containing "/" or "\" are refused, and each row breaks the rule in one place.
TEST_F(RawDataWriterTest, LocatingConstructorRefusesNamesThatAreNotOneFolder) {
    ASSERT_TRUE(fs::CreateDirectories(dir / "root"));
    const std::string root = dir / "root";
    struct Case {
        const char *name, *experiment, *processing;
    } cases[] = {
        {"", "1", "1"},        {".", "1", "1"},  {"..", "1", "1"}, {"a/b", "1", "1"},
        {"a\\b", "1", "1"},    {"s", "..", "1"}, {"s", "", "1"},   {"s", "1/2", "1"},
        {"s", "1", "../../x"}, {"s", "1", "."},  {"s", "1", ""},   {"s", "1", "a\\..\\b"},
    };
    for (const Case& c : cases) {
        CKorvaneIoTOF writer(0, 0, root, c.name, c.experiment, c.processing, "");
        EXPECT_FALSE(writer.IsLocationUsable())
            << c.name << " " << c.experiment << " " << c.processing;
        std::vector<int32_t> data{1};
        // After a refusal the writer still exists, but its write calls return -1.
        EXPECT_EQ(writer.WriteDataFid(data.data(), 1, 1, 1), -1);
        EXPECT_EQ(writer.writeAllPar(0), -1);
    }
    // Nothing was made anywhere: not below the root, not beside it.
    std::vector<fs::DirEntry> entries;
    EXPECT_FALSE(fs::FindFiles(root + "/*", entries));
    entries.clear();
    ASSERT_TRUE(fs::FindFiles(dir / "*", entries));
    // Looks beside the root as well: the name ".." with experiment "1" would have led to a folder
    // "1" next to it.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "root");
}

TEST_F(RawDataWriterTest, FidAloneAndTheCombinedFileNeedAnOpenLocation) {
    CKorvaneIoTOF unlocated(0);
    std::vector<int32_t> data{1, 2};
    EXPECT_EQ(unlocated.writeAllPar(0), -1);
    EXPECT_EQ(unlocated.WriteDataFid(data.data(), 2, 1, 2), -1);
    // A failed write does not set the flag.
    EXPECT_FALSE(unlocated.IsRawWritten());

    // Processed file only: no "fid" to write into.
    CKorvaneIoTOF processedOnly(0);
    ASSERT_EQ(processedOnly.SetSpectrumLocation(Root(), "p", "1", "1", true, false, true), 0);
    EXPECT_EQ(processedOnly.WriteDataFid(data.data(), 2, 1, 2), -1);
    EXPECT_FALSE(processedOnly.IsRawWritten());
    // The UNC form names the file with "\".
    EXPECT_GT(processedOnly.writeAllPar(7), 0);
    EXPECT_TRUE(fs::IsFile(dir / "p/1/all"));

    // No values: nothing written, yet the data count as written.
    CKorvaneIoTOF empty(0);
    ASSERT_EQ(empty.SetSpectrumLocation(Root(), "e", "1", "1", true, true, false), 0);
    // Zero points succeed here because the file is open; the same call without an open "fid" gives
    // -1 above.
    EXPECT_EQ(empty.WriteDataFid(data.data(), 0, 0, 0), 0);
    EXPECT_TRUE(empty.IsRawWritten());
    EXPECT_EQ(empty.Finish(true), 0);
    EXPECT_EQ(Ints(dir / "e/1/fid"), std::vector<int32_t>{});
}

} // namespace
