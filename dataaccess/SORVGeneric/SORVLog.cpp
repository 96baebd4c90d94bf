/*
 * Routes messages and exceptions through one process-wide log object to two replaceable handlers.
 * The static calls forward to that object, where text passes the level threshold and goes to the
 * log handler as a finished line. Exceptions are logged first and then, at warning or error level,
 * given to the error handler whatever the threshold is.
 */
#include "dataaccess/SORVGeneric/SORVLog.h"

#include "dataaccess/SORVHelper/StringHelper.h"
#include "foundation/KivGeneric/DateTime.h"

namespace VEXA::SORV {

CSORVLogHandler::~CSORVLogHandler() = default;

void CSORVLogHandler::OnLog(const std::string&, eLOG_LEVEL) {}

void CSORVLogHandler::Log(const std::string& message, eLOG_LEVEL level) {
    // Stays null for a value outside the enumeration, in which case the line has the time and text
    // but no prefix.
    const std::string* prefix = nullptr;
    switch (level) {
    case eLOG_MESSAGE:
        prefix = &s_sMESSAGE;
        break;
    case eLOG_WARNING:
        prefix = &s_sWARNING;
        break;
    case eLOG_ERROR:
        prefix = &s_sERROR;
        break;
    }
    std::string line;
    CStringHelper::DateTimeToString(line, KIV::GENERIC::CDateTime::Now());
    if (prefix)
        line += *prefix;
    line += message;
    line += '\n';
    OnLog(line, level);
}

// Both handlers exist from the start, so recording works before any set-up call.
CSORVLog::CSORVLog()
    : m_pLogHandler(new CSORVLogHandler()), m_pErrorHandler(new CSORVErrorHandler()) {}

CSORVLog::~CSORVLog() = default;

CSORVLog& CSORVLog::GetHandle() {
    // Built on the first call; the language makes this initialisation thread-safe, but not later
    // use of the members.
    static CSORVLog log;
    return log;
}

void CSORVLog::Record(const std::string& message, eLOG_LEVEL level) {
    GetHandle().Singleton_Record(message, level);
}

void CSORVLog::Record(const std::exception& exception, eLOG_LEVEL level) {
    GetHandle().Singleton_Record(exception, level);
}

void CSORVLog::Record(boost::shared_ptr<const std::exception> exception, eLOG_LEVEL level) {
    GetHandle().Singleton_Record(exception, level);
}

boost::shared_ptr<CSORVLogHandler>
CSORVLog::SetLogHandler(boost::shared_ptr<CSORVLogHandler> handler) {
    CSORVLog& log = GetHandle();
    // Copied before the replacement, so the old handler stays alive and the caller can install it
    // again later.
    boost::shared_ptr<CSORVLogHandler> previous = log.m_pLogHandler;
    log.Singleton_SetLogHandler(handler);
    return previous;
}

void CSORVLog::SetLogLevel(eLOG_LEVEL level) {
    GetHandle().Singleton_SetLogLevel(level);
}

void CSORVLog::SetErrorHandler(boost::shared_ptr<CSORVErrorHandler> handler) {
    GetHandle().Singleton_SetErrorHandler(handler);
}

void CSORVLog::Singleton_SetLogLevel(eLOG_LEVEL level) {
    m_eLogLevel = level;
}

// An empty pointer puts the plain handler back, so that recording never meets a null one.
void CSORVLog::Singleton_SetLogHandler(boost::shared_ptr<CSORVLogHandler> handler) {
    m_pLogHandler = handler ? handler : boost::shared_ptr<CSORVLogHandler>(new CSORVLogHandler());
}

// An empty pointer installs a default handler, because Singleton_Record calls through this member
// without a null test.
void CSORVLog::Singleton_SetErrorHandler(boost::shared_ptr<CSORVErrorHandler> handler) {
    m_pErrorHandler =
        handler ? handler : boost::shared_ptr<CSORVErrorHandler>(new CSORVErrorHandler());
}

void CSORVLog::Singleton_Record(boost::shared_ptr<const std::exception> exception,
                                eLOG_LEVEL level) {
    if (!exception)
        return;
    // The line is written first because the error handler may throw, and nothing after that call
    // would run.
    Singleton_Record(std::string(exception->what()), level);
    if (level == eLOG_WARNING)
        m_pErrorHandler->Warning(exception);
    else if (level == eLOG_ERROR)
        m_pErrorHandler->Error(exception);
}

void CSORVLog::Singleton_Record(const std::string& message, eLOG_LEVEL level) {
    // With the initial level eLOG_ERROR (3), a warning (2) fails 2 >= 3 and is not written.
    if (level >= m_eLogLevel)
        m_pLogHandler->Log(message, level);
}

void CSORVLog::Singleton_Record(const std::exception& exception, eLOG_LEVEL level) {
    Singleton_Record(std::string(exception.what()), level);
    if (level == eLOG_WARNING)
        m_pErrorHandler->Warning(exception);
    else if (level == eLOG_ERROR)
        m_pErrorHandler->Error(exception);
}

} // namespace VEXA::SORV
