/*
 * Drives CFactory over temporary folders to pin down how a path or a container type leads to a
 * registered backend, and which fault comes out when none fits. A recording backend counts its
 * open and create calls and hands back analyses that repeat the path and definition file they were
 * given. The backend registry and the throw mode are static state shared by the tests, so the
 * fixture sets both before a test and puts them back afterwards. Faults are read from the returned
 * CRetCode, or caught as exceptions where a test turns throwing on.
 */
#include "dataaccess/SORVGeneric/Factory.h"
#include "dataaccess/SORVGeneric/ErrorHandler.h"
#include "dataaccess/SORVGeneric/SORVException.h"
#include "platform/fs/FileSystem.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using namespace VEXA::SORV;
namespace fs = platform::fs;

namespace {

// Gives a native path the Windows form the factory is called with: "C:" in front and a backslash
// for each slash, so "/tmp/a" becomes "C:\tmp\a".
std::string Win(const std::string& native) {
    std::string out = "C:";
    for (char c : native)
        out += c == '/' ? '\\' : c;
    return out;
}

// An analysis that only remembers where it was opened.
class RecordedAnalysis : public READ::IAnalysis, public WRITE::IAnalysis {
public:
    RecordedAnalysis(std::string path, std::string definition)
        : m_path(std::move(path)), m_definition(std::move(definition)) {}
    // The comma expression sets the out argument and returns an empty, successful CRetCode in one
    // statement; the other getters that fill something do the same.
    CRetCode GetNumberOfCollections(int& count) const override { return count = 0, CRetCode(); }
    CRetCode GetSpecCollection(boost::shared_ptr<const READ::ISpecCollection>&,
                               eINSTRUMENT_FAMILY) const override {
        return {};
    }
    CRetCode GetSpecCollection(boost::shared_ptr<const READ::ISpecCollection>&,
                               int) const override {
        return {};
    }
    CRetCode GetVarTabDescription(boost::shared_ptr<const READ::IVarTab>&) const override {
        return {};
    }
    CRetCode GetSample(boost::shared_ptr<const READ::ISample>&) const override { return {}; }
    CRetCode GetInstr(boost::shared_ptr<const READ::ISingleInstr>&) const override { return {}; }
    // The name returns the path and the system name the definition file, so a test can read back
    // through the READ interface what the backend received.
    CRetCode GetName(std::string& name) const override { return name = m_path, CRetCode(); }
    CRetCode GetSystemName(std::string& name) const override {
        return name = m_definition, CRetCode();
    }
    CRetCode GetSystemID(int& id) const override { return id = 0, CRetCode(); }
    CRetCode GetDateTime(READ::CDateTimeTZI&) const override { return {}; }
    CRetCode GetOperatorName(std::string&) const override { return {}; }
    CRetCode SetName(const std::string&) override { return {}; }
    CRetCode SetDateTime(const WRITE::CDateTimeTZI&) override { return {}; }
    CRetCode AddSpectrum(boost::shared_ptr<WRITE::ISpectrum>&, eSPECTRUM_COLLECTION,
                         const CAny&) override {
        return {};
    }

private:
    std::string m_path, m_definition;
};

class RecordingBackend : public IContainerBackend {
public:
    void OpenAnalysis(boost::shared_ptr<const READ::IAnalysis>& out, const std::string& path,
                      const std::string& definitionFile) const override {
        // Counted before the possible throw, so a refused open still shows as an attempt.
        ++opened;
        if (fail)
            throw CSORVNotImplException(eFAULT_NOT_IMPLEMENTED, "test", 1, "refused");
        out.reset(new RecordedAnalysis(path, definitionFile));
    }
    void CreateAnalysis(boost::shared_ptr<WRITE::IAnalysis>& out, const std::string& path,
                        const std::string& definitionFile) const override {
        ++created;
        out.reset(new RecordedAnalysis(path, definitionFile));
    }
    // Mutable because the interface methods that count here are const.
    mutable int opened = 0;
    mutable int created = 0;
    // Makes OpenAnalysis throw; CreateAnalysis takes no notice of it.
    bool fail = false;
};

// Each test gets a new backend, registered for eCT_YOMBA alone, and a temporary folder of its own.
class FactoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // With throwing off, faults come back in the CRetCode, which is where most tests here look
        // for them.
        CSORVErrorHandler::SetErrorThrow(false);
        CFactory::RegisterBackend(eCT_YOMBA, backend);
    }
    void TearDown() override {
        CSORVErrorHandler::SetErrorThrow(false);
        // An empty pointer takes the registration back, so the next test does not find this
        // backend.
        CFactory::RegisterBackend(eCT_YOMBA, {});
    }
    std::string Root() const { return Win(dir.path()); }
    // Writes a one-byte file below the root and creates its folders first, so "2\fid" makes the
    // folder "2". A failed ASSERT leaves only this helper, not the test that called it.
    void Touch(const std::string& relative) {
        size_t slash = relative.rfind('\\');
        if (slash != std::string::npos) {
            ASSERT_TRUE(fs::CreateDirectories(Root() + "\\" + relative.substr(0, slash)));
        }
        ASSERT_TRUE(fs::WriteFile(Root() + "\\" + relative, "x"));
    }

    boost::shared_ptr<RecordingBackend> backend{new RecordingBackend()};
    suite::test::TempDir dir;
};

// Null if the code holds no error or an exception of another class, so callers assert on the
// result before reading it. The exception stays owned by the shared pointer in the code: after
// assigning a new result to the code, fetch the fault again.
const CSORVFactoryException* FactoryFault(const CRetCode& code) {
    return dynamic_cast<const CSORVFactoryException*>(code.GetError().get());
}

TEST_F(FactoryTest, AcquisitionFolderOpensThroughItsBackend) {
    // The file lies three folders below the root and is spelt "Fid", yet the root itself must be
    // recognised as the acquisition folder.
    Touch("sample\\0_A1\\1\\Fid");
    boost::shared_ptr<const READ::IAnalysis> analysis;
    CRetCode code = CFactory::GetAnalysis(analysis, Root(), "C:\\defs\\acqu.xml");
    EXPECT_FALSE(code.GetError());
    ASSERT_TRUE(analysis);
    std::string name, definition;
    analysis->GetName(name);
    analysis->GetSystemName(definition);
    EXPECT_EQ(Root(), name);
    EXPECT_EQ("C:\\defs\\acqu.xml", definition);
    EXPECT_EQ(1, backend->opened);
}

TEST_F(FactoryTest, NothingRecognisedIsFault48AtLine142) {
    Touch("sample\\1\\ser");
    Touch("plain.txt");
    // A folder without a known file, a plain file and a path that does not exist must all end in
    // the same fault.
    for (const std::string& path : {Root(), Root() + "\\plain.txt", Root() + "\\missing"}) {
        boost::shared_ptr<const READ::IAnalysis> analysis;
        CRetCode code = CFactory::GetAnalysis(analysis, path, "");
        EXPECT_FALSE(analysis);
        const auto* fault = FactoryFault(code);
        ASSERT_NE(nullptr, fault) << path;
        EXPECT_EQ(eFAULT_FACTORY, fault->GetID());
        // The line number is fixed content of the fault and tells the causes apart; CreateAnalysis
        // reports 142 too when it is given type 0.
        EXPECT_EQ(142, fault->GetExcepSourceLine());
        EXPECT_EQ("SORV/SORVGeneric/Factory", fault->GetExcepSourceFileName());
        EXPECT_STREQ("factory error", fault->what());
    }
    // Recognition failed each time, so the backend was not asked.
    EXPECT_EQ(0, backend->opened);
}

TEST_F(FactoryTest, KindsWithoutBackendFailAndSayWhy) {
    // "ANALYSIS.BAF" anywhere wins over the fid files: kind 3, which has no backend.
    Touch("1\\fid");
    // Two folders down and in lower case, so the search has to descend and to ignore case.
    Touch("deep\\down\\analysis.baf");
    boost::shared_ptr<const READ::IAnalysis> analysis;
    CRetCode code = CFactory::GetAnalysis(analysis, Root(), "");
    EXPECT_FALSE(analysis);
    const auto* fault = FactoryFault(code);
    ASSERT_NE(nullptr, fault) << "must not report success";
    EXPECT_EQ(eFAULT_FACTORY, fault->GetID());
    EXPECT_STREQ("factory error: no backend for container type 3", fault->what());
    EXPECT_EQ(0, backend->opened);

    // "ANALYSIS.YEP" keeps its own place.
    suite::test::TempDir yep;
    ASSERT_TRUE(fs::WriteFile(yep / "Analysis.yep", "x"));
    code = CFactory::GetAnalysis(analysis, Win(yep.path()), "");
    ASSERT_NE(nullptr, FactoryFault(code));
    EXPECT_EQ(145, FactoryFault(code)->GetExcepSourceLine());
    EXPECT_STREQ("factory error", FactoryFault(code)->what());

    // Without a registered backend even an acquisition folder cannot open.
    suite::test::TempDir acq;
    ASSERT_TRUE(fs::WriteFile(acq / "fid", "x"));
    // Takes away what SetUp registered: the folder is still recognised as type 1, but the lookup
    // then finds nothing.
    CFactory::RegisterBackend(eCT_YOMBA, {});
    code = CFactory::GetAnalysis(analysis, Win(acq.path()), "");
    ASSERT_NE(nullptr, FactoryFault(code));
    EXPECT_STREQ("factory error: no backend for container type 1", FactoryFault(code)->what());
}

TEST_F(FactoryTest, CreateDispatchesByTypeAndRefusesTypesWithoutBackend) {
    // Expected fault by type: 142 for type 0, 148 for the types that the message names, and 145
    // with the bare text for 4, 9 and 1000.
    struct Case {
        int type;
        int line; // 0: dispatched to the backend
        const char* message;
    } cases[] = {
        {1, 0, nullptr},
        {0, 142, "factory error"},
        {2, 148, "factory error: no backend for container type 2"},
        {3, 148, "factory error: no backend for container type 3"},
        {5, 148, "factory error: no backend for container type 5"},
        {8, 148, "factory error: no backend for container type 8"},
        {4, 145, "factory error"},
        {9, 145, "factory error"},
        {1000, 145, "factory error"},
    };
    for (const auto& c : cases) {
        boost::shared_ptr<WRITE::IAnalysis> analysis;
        // Every type gets a path that does not exist yet, so the check for an existing container
        // cannot be what refuses it.
        const std::string target = Root() + "\\new" + std::to_string(c.type);
        CRetCode code = CFactory::CreateAnalysis(
            analysis, target, static_cast<eCONTAINER_TYPE>(c.type), false, "C:\\defs\\acqu.xml");
        if (c.line == 0) {
            EXPECT_FALSE(code.GetError()) << c.type;
            EXPECT_TRUE(analysis) << c.type;
            continue;
        }
        EXPECT_FALSE(analysis) << c.type;
        const auto* fault = FactoryFault(code);
        ASSERT_NE(nullptr, fault) << c.type;
        EXPECT_EQ(eFAULT_FACTORY, fault->GetID()) << c.type;
        EXPECT_EQ(c.line, fault->GetExcepSourceLine()) << c.type;
        EXPECT_STREQ(c.message, fault->what()) << c.type;
    }
    // Only type 1 reached the backend; the other eight rows were refused before it.
    EXPECT_EQ(1, backend->created);
}

TEST_F(FactoryTest, CreateOverAnExistingContainerNeedsOverwrite) {
    Touch("2\\fid");
    boost::shared_ptr<WRITE::IAnalysis> analysis;
    CRetCode code = CFactory::CreateAnalysis(analysis, Root(), eCT_YOMBA, false, "");
    EXPECT_FALSE(analysis);
    const auto* fault = FactoryFault(code);
    ASSERT_NE(nullptr, fault);
    EXPECT_EQ(eFAULT_CONTAINER_EXISTS, fault->GetID());
    EXPECT_EQ(68, fault->GetExcepSourceLine());
    EXPECT_STREQ("1", fault->what());
    // The refusal comes before dispatch, so the backend had no chance to touch the existing
    // container.
    EXPECT_EQ(0, backend->created);

    // The fid file is still in place; the overwrite flag alone makes the difference.
    code = CFactory::CreateAnalysis(analysis, Root(), eCT_YOMBA, true, "");
    EXPECT_FALSE(code.GetError());
    EXPECT_TRUE(analysis);
    EXPECT_EQ(1, backend->created);
}

TEST_F(FactoryTest, ThrowingModeThrowsTheFactoryFault) {
    CSORVErrorHandler::SetErrorThrow(true);
    boost::shared_ptr<const READ::IAnalysis> analysis;
    try {
        CFactory::GetAnalysis(analysis, Root(), "");
        FAIL() << "nothing thrown";
    } catch (const CSORVFactoryException& e) {
        EXPECT_EQ(eFAULT_FACTORY, e.GetID());
        EXPECT_EQ(142, e.GetExcepSourceLine());
    }
    // A backend's own failure leaves as its class, and the out argument stays empty.
    Touch("1\\fid");
    backend->fail = true;
    EXPECT_THROW(CFactory::GetAnalysis(analysis, Root(), ""), CSORVNotImplException);
    EXPECT_FALSE(analysis);
}

TEST_F(FactoryTest, RegistrationNamesAContainerKind) {
    // eCT_NONE cannot hold a backend: registering returns false and the lookup stays empty.
    EXPECT_FALSE(CFactory::RegisterBackend(eCT_NONE, backend));
    EXPECT_FALSE(CFactory::GetBackend(eCT_NONE));
    // The entry from SetUp, untouched by the refused registration.
    EXPECT_EQ(backend, CFactory::GetBackend(eCT_YOMBA));
    // Above the last kind counts as "ANALYSIS.YEP".
    EXPECT_TRUE(CFactory::RegisterBackend(static_cast<eCONTAINER_TYPE>(12), backend));
    // Type 12 went into the eCT_YEP slot, so a lookup under that name finds the same backend.
    EXPECT_EQ(backend, CFactory::GetBackend(eCT_YEP));
    suite::test::TempDir yep;
    ASSERT_TRUE(fs::WriteFile(yep / "ANALYSIS.YEP", "x"));
    boost::shared_ptr<const READ::IAnalysis> analysis;
    EXPECT_FALSE(CFactory::GetAnalysis(analysis, Win(yep.path()), "").GetError());
    EXPECT_TRUE(analysis);
    // TearDown clears only eCT_YOMBA, so this slot has to be emptied here, or a later test that
    // expects no backend for it would fail.
    CFactory::RegisterBackend(eCT_YEP, {});
    EXPECT_FALSE(CFactory::GetBackend(eCT_YEP));
}

} // namespace
