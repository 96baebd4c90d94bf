// A save is all or nothing: a saving process killed at random moments, and saves that
// run out of disk space at many free-space sizes, leave the analysis as it was saved
// before or as the new save made it, complete in every file (intensities, parameters,
// calibration, peak list, method file), and the next opening leaves no temporary file.
#include "analysis/AnalysisCore/tests/SampleFixture.h"

#include "analysis/objects/CalibrationObjects.h"
#include "analysis/objects/Peak.h"
#include "platform/crt/Format.h"
#include "platform/fs/FileSystem.h"
#include "toolbox/calibration/CalibrationConstants.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <stdexcept>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace domain::test;
using namespace VEXA::PELT;
namespace fs = platform::fs;
namespace QUOR = VEXA::QUOR;

namespace {

// Generation 3 multiplies the coefficient by 1.000003. OnDisk divides that back out, and rounding
// in a double is far smaller than one step, so neighbouring generations stay distinct.
constexpr double kStep = 1e-6; // relative calibration change per generation

// Returns 0.0 when the constants are not of the TOF kind. Start rejects that value before OnDisk
// divides by it.
double MainCoefficient(const CPELTPtr<ICalibration>& calibration) {
    QUOR::CCalibrator calibrator = calibration->GetCalibrator();
    std::unique_ptr<QUOR::CCalibrationConstants> constants(calibrator.GetCalibConstants());
    auto* tof = dynamic_cast<QUOR::CTOFCalibrationConstants*>(constants.get());
    return tof ? tof->c1 : 0.0;
}

// Constants of another kind go through unchanged, so a caller learns of a wrong kind from
// MainCoefficient and not from here.
CPELTPtr<ICalibration> WithMainCoefficient(const CPELTPtr<ICalibration>& calibration, double c1) {
    QUOR::CCalibrator calibrator = calibration->GetCalibrator();
    std::unique_ptr<QUOR::CCalibrationConstants> constants(calibrator.GetCalibConstants());
    auto* tof = dynamic_cast<QUOR::CTOFCalibrationConstants*>(constants.get());
    if (tof)
        tof->c1 = c1;
    // The changed constants take effect through this call, and the new calibration is then built
    // from the local calibrator.
    calibrator.SetCalibConstants(*constants);
    return CCalibration::Create(calibrator);
}

// Files a save leaves behind when it is interrupted, anywhere below the folder.
int Leftovers(const std::string& folder) {
    std::vector<fs::DirEntry> entries;
    // A folder that cannot be listed counts as having no leftovers, so a zero is meaningful only
    // for a folder that is known to open. OnDisk opens the analysis first.
    if (!fs::FindFiles(folder + "/*", entries))
        return 0;
    int count = 0;
    for (const fs::DirEntry& entry : entries) {
        // A directory is searched and never counted itself, whatever its name.
        if (entry.isDirectory)
            count += Leftovers(folder + "/" + entry.name);
        else if (entry.name.ends_with(fs::kReplacementSuffix) || entry.name == fs::kSaveJournalName)
            ++count;
    }
    return count;
}

// Prepare writes the generation through this reference and OnDisk reads it back the same way,
// which ties the method file to the calibration. A method of another kind throws instead of giving
// a null reference.
VEXA::PEAKORA::CQVMethodMSRecalibrationParams&
Recalibration(const CPELTPtr<IPKAnalysis>& analysis) {
    auto params = analysis->GetMethod()->GetParams();
    auto* ms = dynamic_cast<VEXA::PEAKORA::IPKMSMethodParams*>(&*params);
    if (!ms)
        throw std::runtime_error("not an MS method");
    return ms->GetMSRecalibrationParams();
}

// A test fills sample, then calls Start once, and only then Prepare and OnDisk, because both rely
// on the path and the baseline values that Start records. Prepare changes an analysis in memory,
// the test saves it, and OnDisk opens the folder afresh to tell which generation it holds.
class AtomicSaveTest : public SampleFixture {
protected:
    void Start(const std::string& root) {
        folder = root + "/sample";
        std::string error;
        ASSERT_TRUE(suite::tools::WriteSampleAnalysis(folder, sample, error)) << error;
        fid = Win(folder + "/1/fid");
        CPELTPtr<IPKAnalysis> analysis = Open(fid);
        ASSERT_TRUE(analysis);
        // The baseline comes from the last spectrum, the same one OnDisk examines, so both
        // coefficients belong to the same calibration.
        const CPELTPtr<ISpectrum> last = analysis->GetItem(analysis->GetSize() - 1);
        firstCoefficient = MainCoefficient(CPELTPtr<ICalibrationObject>(last)->GetCalibration());
        ASSERT_GT(firstCoefficient, 0.0);
        ASSERT_TRUE(last->GetPeakList());
        peaks = last->GetPeakList()->GetSize();
        // With no peaks at the start, the later check for lost peaks could not fail.
        ASSERT_GT(peaks, 0u);
        spectra = analysis->GetSize();
    }

    // The analysis opened and marked as generation g in its calibration (and so in the
    // parameter files and the peak masses) and in its method file; not saved yet.
    CPELTPtr<IPKAnalysis> Prepare(int g) {
        CPELTPtr<IPKAnalysis> analysis = Open(fid);
        EXPECT_TRUE(analysis);
        if (!analysis)
            return analysis;
        // The factor applies to the coefficient recorded by Start, not to the current one, so
        // generations do not compound: generation 5 is 1.000005 times the first value however many
        // saves came before.
        analysis->Calibrate(
            WithMainCoefficient(analysis->GetCalibration(), firstCoefficient * (1.0 + g * kStep)));
        Recalibration(analysis).SetTolerancePPM(g);
        return analysis;
    }

    // The generation the folder holds, -1 when its files do not belong to one.
    int OnDisk(std::string& why) {
        // Each failing check uses the comma operator: it stores the reason in why and then returns
        // -1.
        std::vector<CPKException> problems;
        CPELTPtr<IPKAnalysis> analysis = Open(fid, &problems);
        if (!analysis)
            return why = "does not open", -1;
        if (!problems.empty())
            return why = "reports a problem: " +
                         platform::crt::Format("%08x %s", problems.front().GetMessageId(),
                                               problems.front().GetMessage1().c_str()),
                   -1;
        // This has to follow Open, since a killed save may leave such files and it is the opening
        // that must clear them.
        if (Leftovers(folder) != 0)
            return why = "temporary files are left after opening", -1;
        if (analysis->GetSize() != spectra)
            return why = "lost a spectrum", -1;
        const CPELTPtr<ISpectrum> last = analysis->GetItem(analysis->GetSize() - 1);
        if (!last->GetPeakList() || last->GetPeakList()->GetSize() != peaks)
            return why = "lost peaks", -1;
        const double c1 = MainCoefficient(CPELTPtr<ICalibrationObject>(last)->GetCalibration());
        // For generation 3 the ratio is 1.000003, less 1 is 0.000003, and divided by kStep that
        // gives about 3.0, which rounds to 3.
        const double steps = (c1 / firstCoefficient - 1.0) / kStep;
        const int g = static_cast<int>(std::lround(steps));
        // A deviation up to a hundredth of a step passes as rounding. A coefficient between two
        // generations, such as 2.4 steps, is refused.
        if (std::fabs(steps - g) > 0.01)
            return why = "calibration of no generation", -1;
        const double method = Recalibration(analysis).GetTolerancePPM();
        // Generation 0 is the sample as Start wrote it, with a tolerance this fixture never set,
        // so there is nothing to compare. Small whole numbers are exact in a double, so the plain
        // comparison works.
        if (g > 0 && method != g)
            return why = "method file of another generation", -1;
        return g;
    }

    std::string folder, fid;
    double firstCoefficient = 0.0;
    uint32_t peaks = 0, spectra = 0;
};

} // namespace

TEST_F(AtomicSaveTest, AKilledSaveLeavesTheOldOrTheNewAnalysis) {
    suite::test::PeptideSpectrumOptions options;
    options.points = 20000;
    options.peptides = 12;
    sample = suite::test::MakePeptideSpectrum(options);
    Start(dir.path());
    // One save in this process: it shows how long a save takes, so that the kills fall
    // before, during and after one.
    CPELTPtr<IPKAnalysis> first = Prepare(1);
    const auto began = std::chrono::steady_clock::now();
    CWriteAnalysis::ToFile(CPELTPtr<IAnalysis>(first));
    const auto saveTime = std::chrono::steady_clock::now() - began;
    std::string why;
    int onDisk = OnDisk(why);
    ASSERT_EQ(onDisk, 1) << why;

    std::mt19937 random(57);
    // A measured save of 8000 us gives 8000 * 5 / 4 + 100 = 10100 us, so some delays can end after
    // the save has finished.
    const int64_t longest =
        std::chrono::duration_cast<std::chrono::microseconds>(saveTime).count() * 5 / 4 + 100;
    int interrupted = 0, completed = 0;
    for (int round = 0; round < 40; ++round) {
        // After an interrupted round the same generation is tried again; after a completed one the
        // number moves on.
        const int next = onDisk + 1;
        // The analysis is prepared before the fork, so the child has only the save left to do and
        // the delay is not spent on opening files.
        CPELTPtr<IPKAnalysis> analysis = Prepare(next);
        ASSERT_TRUE(analysis);
        // The pipe makes the parent wait until the child runs, otherwise the delay would include
        // the time the fork takes.
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            (void)!::write(ready[1], "s", 1);
            // The child must leave through _exit: returning would run the rest of the test a
            // second time, and exit would run the handlers inherited from the parent.
            try {
                CWriteAnalysis::ToFile(CPELTPtr<IAnalysis>(analysis));
            } catch (...) {
                ::_exit(2);
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        char started = 0;
        // The parent has closed its writing end, so a child that dies before writing gives a read
        // of 0 bytes instead of a wait without end.
        ASSERT_EQ(::read(ready[0], &started, 1), 1); // the child is about to save
        ::close(ready[0]);
        const int64_t delay = std::uniform_int_distribution<int64_t>(0, longest)(random);
        std::this_thread::sleep_for(std::chrono::microseconds(delay)); // the moment of the kill
        ::kill(child, SIGKILL);
        int status = 0;
        // Waiting until the child is gone ensures that nothing writes to the folder while OnDisk
        // reads it.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // A child ended by the signal passes, and so does one that finished with 0 before the
        // kill. Exit code 2 means the save itself threw.
        ASSERT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) != 0)
            << "the save failed in round " << round;
        const int found = OnDisk(why);
        // Both generations are accepted whatever the child's status, because the kill may come
        // after the new files are in place but before the child exits.
        ASSERT_TRUE(found == onDisk || found == next)
            << "round " << round << " after " << delay
            << " us: " << (found < 0 ? why : "generation " + std::to_string(found));
        (found == next ? completed : interrupted) += 1;
        onDisk = found;
    }
    // The split depends on timing, so it is recorded and not asserted.
    RecordProperty("interrupted", interrupted);
    RecordProperty("completed", completed);
    std::printf("kills: %d left the earlier save, %d the new one (a save takes %lld us)\n",
                interrupted, completed, static_cast<long long>(longest));
}

TEST_F(AtomicSaveTest, ASaveOnAFullDiskLeavesTheOldAnalysisAndSaysSo) {
    const std::string mountPoint = dir / "small";
    ASSERT_TRUE(fs::CreateDirectory(mountPoint));
    // Mounting needs privileges that a test run may lack, so a refusal skips the test instead of
    // failing it.
    if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=4m") != 0)
        GTEST_SKIP() << "a small file system cannot be mounted here (" << std::strerror(errno)
                     << ")";
    // The destructor also runs when an ASSERT returns early. MNT_DETACH lets the unmount succeed
    // even if a file there is still open.
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{mountPoint};
    suite::test::PeptideSpectrumOptions options;
    options.points = 20000;
    options.peptides = 12;
    sample = suite::test::MakePeptideSpectrum(options);
    Start(mountPoint);
    CWriteAnalysis::ToFile(CPELTPtr<IAnalysis>(Prepare(1)));
    std::string why;
    int onDisk = OnDisk(why);
    ASSERT_EQ(onDisk, 1) << why;

    const std::string filler = mountPoint + "/filler";
    int failed = 0, saved = 0;
    // Free space from nothing to more than one whole save needs, in pages.
    for (uint64_t pages = 0; pages <= 80; pages += 2) {
        const int next = onDisk + 1;
        // Opened and changed while there is still room, so that the shortage meets the save alone.
        CPELTPtr<IPKAnalysis> analysis = Prepare(next);
        ASSERT_TRUE(analysis);
        struct statvfs vfs {};
        ASSERT_EQ(::statvfs(mountPoint.c_str(), &vfs), 0);
        const uint64_t available = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
        // With pages at 10, the filler takes everything except 40960 bytes.
        const uint64_t keep = pages * 4096;
        // The subtraction below is unsigned and would wrap to a huge size if less than keep were
        // available.
        ASSERT_GT(available, keep);
        ASSERT_TRUE(fs::WriteFile(filler, std::string(available - keep, 'x')));
        bool reported = false;
        try {
            CWriteAnalysis::ToFile(CPELTPtr<IAnalysis>(analysis));
        } catch (VEXA::PELT::CPELTException* e) { // the write filter's, thrown by pointer
            // An exception thrown by pointer is not destroyed by leaving the handler, so it is
            // released here.
            e->Delete();
            reported = true;
        } catch (...) {
            reported = true;
        }
        // The filler goes first, so that opening the folder in OnDisk does not itself run out of
        // space.
        ASSERT_TRUE(fs::RemoveFile(filler));
        const int found = OnDisk(why);
        // Stricter than the kill test: a reported failure must leave the earlier generation, and a
        // save that reports nothing must have stored the new one.
        ASSERT_EQ(found, reported ? onDisk : next)
            << pages << " pages free: " << (reported ? "failed" : "saved") << ", "
            << (found < 0 ? why : "generation " + std::to_string(found));
        (reported ? failed : saved) += 1;
        onDisk = found;
    }
    // Both outcomes must occur, or the range of sizes proves nothing. If a save ever needs more
    // than 80 pages, 327680 bytes, the second check fails and the loop needs a higher end.
    EXPECT_GT(failed, 0);
    EXPECT_GT(saved, 0);
}

// A calibration the folder format cannot store refuses the save before any file of the
// folder is opened: every file keeps its bytes and time, no folder gains or loses an entry.
TEST_F(AtomicSaveTest, ACalibrationThatCannotBeStoredIsRefusedBeforeAnyFileIsTouched) {
    suite::test::PeptideSpectrumOptions options;
    options.points = 4000;
    sample = suite::test::MakePeptideSpectrum(options);
    Start(dir.path());
    CPELTPtr<IPKAnalysis> analysis = Open(fid);
    ASSERT_TRUE(analysis);
    const CPELTPtr<ISpectrum> last = analysis->GetItem(analysis->GetSize() - 1);
    // Only the last spectrum gets the calibration that cannot be stored; the rest of the analysis
    // stays as it was opened.
    CPELTPtr<ICalibrationObject>(last)->SetCalibration(
        CCalibration::Create(QUOR::CCalibrator(QUOR::CCalibrator::STRATEGY_TRAPLIN)));
    // Maps each path to its bytes and modification time. Directories have no bytes, but their time
    // changes when an entry is added or removed, so even a temporary file that was deleted again
    // can show.
    auto snapshot = [&] {
        std::map<std::string, std::pair<std::string, int64_t>> tree;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            struct stat st {};
            ::stat(entry.path().c_str(), &st);
            std::string bytes;
            if (entry.is_regular_file())
                fs::ReadFile(entry.path().string(), bytes);
            // Seconds and nanoseconds become one number: 2 s and 5 ns give 2000000005. The cast to
            // 64 bits comes before the multiplication.
            tree[entry.path().string()] = {
                bytes, static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
        }
        return tree;
    };
    const auto before = snapshot();
    bool refused = false;
    try {
        CWriteAnalysis::ToFile(CPELTPtr<IAnalysis>(analysis));
    } catch (VEXA::PELT::CPELTException* e) {
        e->Delete();
        refused = true;
    } catch (...) {
        refused = true;
    }
    EXPECT_TRUE(refused);
    const auto after = snapshot();
    // Equal sizes, together with every earlier path being found below, rule out new entries.
    EXPECT_EQ(after.size(), before.size());
    for (const auto& [path, state] : before) {
        const auto found = after.find(path);
        ASSERT_NE(found, after.end()) << path << " is gone";
        // Comparing inside EXPECT_TRUE keeps whole file contents out of the failure message.
        EXPECT_TRUE(found->second == state) << path << " was touched";
    }
}
