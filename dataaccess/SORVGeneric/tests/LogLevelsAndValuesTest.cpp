/*
 * Follows a recorded exception through CSORVLog and checks the small value classes CRetCode and
 * CAny. Record gives a line to the log handler if the log level admits it, and passes warnings and
 * errors to the error handler whatever that level is; collecting handlers keep both for
 * comparison. Handlers, log level and return code are static state: the fixture resets the first
 * two, and the test that uses the return code clears it itself.
 */
#include "dataaccess/SORVGeneric/Any.h"
#include "dataaccess/SORVGeneric/ErrorHandler.h"
#include "dataaccess/SORVGeneric/RetCode.h"
#include "dataaccess/SORVGeneric/SORVException.h"
#include "dataaccess/SORVGeneric/SORVLog.h"

#include <gtest/gtest.h>

#include <boost/weak_ptr.hpp>

#include <stdexcept>
#include <vector>

using namespace VEXA::SORV;

namespace {

class CountingLog : public CSORVLogHandler {
public:
    void OnLog(const std::string& line, eLOG_LEVEL) override { lines.push_back(line); }
    std::vector<std::string> lines;
};

// The prefix shows which overload ran: capitals for the shared_ptr forms, small letters for the
// reference forms. The table below expects capitals, so Record has to use the shared_ptr forms.
class CountingErrors : public CSORVErrorHandler {
public:
    void Warning(boost::shared_ptr<const std::exception> e) override {
        calls.push_back(std::string("W:") + e->what());
    }
    void Error(boost::shared_ptr<const std::exception> e) override {
        calls.push_back(std::string("E:") + e->what());
    }
    void Warning(const std::exception& e) override {
        calls.push_back(std::string("w:") + e.what());
    }
    void Error(const std::exception& e) override { calls.push_back(std::string("e:") + e.what()); }
    std::vector<std::string> calls;
};

class LogLevelsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // SetLogHandler returns the handler it replaces, which TearDown puts back.
        previous = CSORVLog::SetLogHandler(log);
        CSORVLog::SetErrorHandler(errors);
        CSORVLog::SetLogLevel(eLOG_ERROR);
    }
    void TearDown() override {
        CSORVLog::SetLogHandler(previous);
        // Nothing was saved for the error handler; an empty pointer brings the plain one back.
        CSORVLog::SetErrorHandler({});
        CSORVLog::SetLogLevel(eLOG_ERROR);
    }
    boost::shared_ptr<CountingLog> log{new CountingLog()};
    boost::shared_ptr<CountingErrors> errors{new CountingErrors()};
    boost::shared_ptr<CSORVLogHandler> previous;
};

TEST_F(LogLevelsTest, LevelDecidesTheLineAndTheErrorHandlerAlwaysHearsWarningsAndErrors) {
    const boost::shared_ptr<const std::exception> e(new std::runtime_error("boom"));
    // A line is expected where the record's level reaches the log level: a warning under
    // eLOG_ERROR gives none, under eLOG_WARNING one. The calls depend on the record's level alone,
    // and a message causes none.
    struct Case {
        eLOG_LEVEL logLevel, level;
        size_t lines;
        std::vector<std::string> calls;
    } cases[] = {
        {eLOG_ERROR, eLOG_MESSAGE, 0, {}},           {eLOG_ERROR, eLOG_WARNING, 0, {"W:boom"}},
        {eLOG_ERROR, eLOG_ERROR, 1, {"E:boom"}},     {eLOG_MESSAGE, eLOG_MESSAGE, 1, {}},
        {eLOG_WARNING, eLOG_WARNING, 1, {"W:boom"}},
    };
    for (const auto& c : cases) {
        log->lines.clear();
        errors->calls.clear();
        CSORVLog::SetLogLevel(c.logLevel);
        CSORVLog::Record(e, c.level);
        EXPECT_EQ(log->lines.size(), c.lines) << c.logLevel << "/" << c.level;
        EXPECT_EQ(errors->calls, c.calls) << c.logLevel << "/" << c.level;
        if (c.lines == 1) {
            // The newline must follow the text directly; what stands before the text is left open.
            EXPECT_NE(log->lines[0].find("boom\n"), std::string::npos);
        }
    }
}

TEST_F(LogLevelsTest, ReplacedErrorHandlerIsReleasedWithItsLastOwner) {
    // A weak pointer watches without owning, so it expires only when both CSORVLog and the fixture
    // have let go of the handler.
    boost::weak_ptr<CountingErrors> watch = errors;
    CSORVLog::SetErrorHandler({});
    errors.reset();
    EXPECT_TRUE(watch.expired());
    // The plain handler is back: an error at level 3 is recorded as the return code.
    CSORVErrorHandler::SetErrorThrow(false);
    // Starts from an empty code, so the fault read below must come from this Record call.
    CSORVErrorHandler::ClearReturnCode();
    CSORVLog::Record(boost::shared_ptr<const std::exception>(new CSORVFileException(
                         eFAULT_FILE_LISTING, "here", 1, "C:\\x", "file base exception")),
                     eLOG_ERROR);
    EXPECT_EQ(CSORVErrorHandler::GetReturnCode().GetErrorID(), eFAULT_FILE_LISTING);
    // The return code outlives the test and would otherwise be seen by the next one.
    CSORVErrorHandler::ClearReturnCode();
}

TEST(RetCodeTest, FaultNumberAndText) {
    CRetCode empty;
    EXPECT_EQ(empty.GetErrorID(), 0);
    EXPECT_EQ(empty.GetErrorText(), "");
    // A plain std exception has no fault number, so the ID stays 0 as for an empty code, and only
    // the text shows that there is an error.
    CRetCode plain;
    plain.SetError(boost::shared_ptr<const std::exception>(new std::runtime_error("plain")));
    EXPECT_EQ(plain.GetErrorID(), 0);
    EXPECT_EQ(plain.GetErrorText(), "plain");
    CRetCode fault;
    const boost::shared_ptr<const std::exception> e(
        new CSORVFileException(eFAULT_FILE_LISTING, "here", 1, "C:\\x", "file base exception"));
    fault.SetError(e);
    // Pins the number behind eFAULT_FILE_LISTING, not just the name.
    EXPECT_EQ(fault.GetErrorID(), 97);
    EXPECT_EQ(fault.GetErrorText(), e->what());
}

TEST(AnyTest, IsEqualTable) {
    // Two empty values are equal, but an empty one differs from a filled one on either side.
    // Otherwise type and value must both match, so a uint32_t 1 is not an int 1.
    struct Case {
        CAny a, b;
        bool equal;
    } cases[] = {
        {CAny(), CAny(), true},
        {CAny(), CAny(1), false},
        {CAny(1), CAny(), false},
        {CAny(1), CAny(1.0), false}, // int and double are different kinds
        {CAny(1), CAny(1), true},
        {CAny(1), CAny(2), false},
        {CAny(1.5), CAny(1.5), true},
        {CAny(uint32_t{1}), CAny(1), false},
    };
    int row = 0;
    for (const auto& c : cases)
        EXPECT_EQ(c.a.IsEqual(c.b), c.equal) << "row " << row++;
}

} // namespace
