/*
 * Checks how a failure travels from a throwing operation into a return code, an escaping exception
 * or a log line. FailWith throws inside RunOperation, and the tests inspect the CRetCode that
 * comes back or catch what escapes. The throw mode and the log handler are set through static
 * calls and outlast a test, so the fixture sets both before each of its tests and puts the earlier
 * handler back afterwards. The last test needs no fixture, as it clones and throws exception
 * objects directly.
 */
#include "dataaccess/SORVGeneric/ErrorHandler.h"
#include "dataaccess/SORVGeneric/Operation.h"
#include "dataaccess/SORVGeneric/SORVException.h"
#include "dataaccess/SORVGeneric/SORVLog.h"

#include <gtest/gtest.h>

#include <regex>
#include <stdexcept>
#include <vector>

using namespace VEXA::SORV;

namespace {

struct Line {
    std::string text;
    eLOG_LEVEL level;
};

// Keeps the lines in order of arrival, so a test can check how many were written as well as their
// text and level.
class CollectingHandler : public CSORVLogHandler {
public:
    void OnLog(const std::string& line, eLOG_LEVEL level) override {
        lines.push_back({line, level});
    }
    std::vector<Line> lines;
};

class ErrorLogTest : public ::testing::Test {
protected:
    // Throwing starts switched off because tests that inspect a return code need RunOperation to
    // return; a test of the throwing mode switches it on itself.
    void SetUp() override {
        CSORVErrorHandler::SetErrorThrow(false);
        // SetLogHandler hands back the handler it replaces, which TearDown needs for restoring it.
        previous = CSORVLog::SetLogHandler(handler);
    }
    // Runs even when a fatal assertion ends the test early, so a test may leave throwing switched
    // on.
    void TearDown() override {
        CSORVErrorHandler::SetErrorThrow(false);
        CSORVLog::SetLogHandler(previous);
    }

    boost::shared_ptr<CollectingHandler> handler{new CollectingHandler()};
    boost::shared_ptr<CSORVLogHandler> previous;
};

// Raises e inside an operation. Since e is a base reference, a plain "throw e" would slice it to
// std::exception; throwme keeps the class of a family member. Anything else leaves as a
// std::runtime_error with the same text, so a std::out_of_range loses its type here.
CRetCode FailWith(const std::exception& e) {
    return RunOperation([&] {
        if (auto* family = dynamic_cast<const CSORVBaseException*>(&e))
            family->throwme();
        throw std::runtime_error(e.what());
    });
}

TEST_F(ErrorLogTest, RecordedFailureKeepsItsClassAndDetails) {
    CFileReadException raised(eFAULT_FILE_READ, "SORV/SORVYomba/YombaUtil", 321,
                              "C:\\data\\1\\acqus", true, ErrorConstants::s_sStreamBuf_Default);
    CRetCode code = FailWith(raised);
    auto error = code.GetError();
    ASSERT_TRUE(error);
    const auto* read = dynamic_cast<const CFileReadException*>(error.get());
    ASSERT_NE(nullptr, read) << "recorded as the raising class";
    // The recorded exception must be a separate object, because a return code can outlive the
    // local one raised here.
    EXPECT_NE(static_cast<const void*>(&raised), static_cast<const void*>(read));
    EXPECT_EQ(eFAULT_FILE_READ, read->GetID());
    EXPECT_EQ("SORV/SORVYomba/YombaUtil", read->GetExcepSourceFileName());
    EXPECT_EQ(321, read->GetExcepSourceLine());
    EXPECT_EQ("C:\\data\\1\\acqus", read->GetFileName());
    EXPECT_TRUE(read->IsBinary());
    EXPECT_STREQ("invalid stream buffer", read->what());

    // Copies of a return code share the one exception.
    CRetCode copy = code;
    EXPECT_EQ(code.GetError().get(), copy.GetError().get());
}

TEST_F(ErrorLogTest, ThrowingModeThrowsACopyOfTheSameClass) {
    CSORVErrorHandler::SetErrorThrow(true);
    CCalibrationException raised(eFAULT_QUOR_ERROR, "SORV/SORVGeneric/Factory", 192, "quor error",
                                 4, 103);
    try {
        FailWith(raised);
        FAIL() << "nothing thrown";
    } catch (const CCalibrationException& e) {
        EXPECT_EQ(eFAULT_QUOR_ERROR, e.GetID());
        EXPECT_EQ(192, e.GetExcepSourceLine());
        EXPECT_EQ(4, e.GetStrategyID());
        EXPECT_EQ(103, e.GetQUORError());
        // No file name was passed to this class, and the accessor shared by the family then yields
        // an empty text.
        EXPECT_EQ("", e.GetFileName());
    }
    // A plain std::exception leaves with its text but not as one of the family.
    try {
        FailWith(std::invalid_argument("outside failure"));
        FAIL() << "nothing thrown";
    } catch (const CSORVBaseException&) {
        // The family handler has to precede the std::exception one, which would also match family
        // members and hide the difference.
        FAIL() << "became a family member";
    } catch (const std::exception& e) {
        EXPECT_STREQ("outside failure", e.what());
    }
}

TEST_F(ErrorLogTest, PlainExceptionIsRecordedWithItsText) {
    CRetCode code = FailWith(std::out_of_range("vector index"));
    ASSERT_TRUE(code.GetError());
    EXPECT_EQ(nullptr, dynamic_cast<const CSORVBaseException*>(code.GetError().get()));
    EXPECT_STREQ("vector index", code.GetError()->what());
}

TEST_F(ErrorLogTest, WarningsAreRecordedNeverThrown) {
    // With throwing switched on, getting a code back at all shows that the warning level takes
    // precedence over the mode.
    CSORVErrorHandler::SetErrorThrow(true);
    CRetCode code = RunOperation(
        [] {
            throw CSORVNotFoundException(eFAULT_NOT_FOUND, "SORV/SORVXML/ParameterDefinition", 88,
                                         "NoSuchParam");
        },
        eLOG_WARNING);
    auto error = code.GetError();
    ASSERT_TRUE(error);
    const auto* notFound = dynamic_cast<const CSORVNotFoundException*>(error.get());
    ASSERT_NE(nullptr, notFound);
    EXPECT_EQ(eFAULT_NOT_FOUND, notFound->GetID());
    EXPECT_STREQ("NoSuchParam", notFound->what());

    // A warning recorded on the way of a successful operation shows in its code.
    code = RunOperation([] {
        // Nothing is thrown here, so the record alone has to reach the code that RunOperation
        // returns.
        CSORVLog::Record(CSORVBaseException(eFAULT_UNKNOWN_SPECTRUM_KIND, "SORV/SORVYomba/Analysis",
                                            12, "unknown spectrum collection"),
                         eLOG_WARNING);
    });
    ASSERT_TRUE(code.GetError());
    EXPECT_STREQ("unknown spectrum collection", code.GetError()->what());
}

TEST_F(ErrorLogTest, EachOperationStartsWithAnEmptyCode) {
    CRetCode failed =
        FailWith(CSORVInvalidIndex(eFAULT_INVALID_SPECTRUM_INDEX, "src", 1, "index is invalid"));
    EXPECT_TRUE(failed.GetError());
    // This operation does nothing, so an error in its code could only be left over from the failed
    // one before.
    CRetCode next = RunOperation([] {});
    EXPECT_FALSE(next.GetError());
    EXPECT_TRUE(failed.GetError()) << "a kept code keeps its failure";
}

TEST_F(ErrorLogTest, OnlyErrorLevelWritesALine) {
    CSORVLog::Record("just a message", eLOG_MESSAGE);
    CSORVLog::Record("a warning", eLOG_WARNING);
    CSORVLog::Record(CSORVBaseException(eFAULT_NOT_FOUND, "src", 1, "warned"), eLOG_WARNING);
    EXPECT_TRUE(handler->lines.empty());

    CSORVLog::Record("a text error", eLOG_ERROR);
    FailWith(CSORVFactoryException(eFAULT_FACTORY, "SORV/SORVGeneric/Factory", 142,
                                   ErrorConstants::s_sSORV_Factory));
    // One line comes from the text record and one from the failed operation; logging that failure
    // twice would give 3.
    ASSERT_EQ(2u, handler->lines.size());
    // regex_match has to cover the whole text and "." matches no newline, so each entry must be
    // exactly one line with its line end. Group 1 is the message after the prefix.
    const std::regex line(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d SORV error: (.*)\n)");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(handler->lines[0].text, m, line)) << handler->lines[0].text;
    EXPECT_EQ("a text error", m[1].str());
    ASSERT_TRUE(std::regex_match(handler->lines[1].text, m, line)) << handler->lines[1].text;
    EXPECT_EQ("factory error", m[1].str());
    EXPECT_EQ(eLOG_ERROR, handler->lines[1].level);
}

TEST(SORVExceptions, CloneAndThrowmeKeepTheMostDerivedClass) {
    CFileWriteException raised(eFAULT_WRITER_CREATE, "SORV/yombaioSource/Writer", 9, "C:\\r\\s\\e",
                               false, "proc1");
    const CSORVBaseException& base = raised;
    // The caller owns the raw pointer that clone returns, hence the unique_ptr.
    std::unique_ptr<CSORVBaseException> copy(base.clone());
    EXPECT_NE(nullptr, dynamic_cast<CFileWriteException*>(copy.get()));
    EXPECT_EQ("C:\\r\\s\\e", copy->GetFileName());
    EXPECT_THROW(base.throwme(), CFileWriteException);

    CSORVNotImplException notImpl(eFAULT_NOT_IMPLEMENTED, "SORV/SORVYomba/Analysis", 5,
                                  "CYombaAnalysis::GetSample");
    // The cast makes the call go through the base class, so the result shows the override at work
    // and not the static type.
    std::unique_ptr<CSORVBaseException> copy2(
        static_cast<const CSORVBaseException&>(notImpl).clone());
    EXPECT_NE(nullptr, dynamic_cast<CSORVNotImplException*>(copy2.get()));
    EXPECT_EQ("", copy2->GetFileName());
}

} // namespace
