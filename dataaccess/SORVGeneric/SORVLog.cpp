#include "dataaccess/SORVGeneric/SORVLog.h"

#include "dataaccess/SORVHelper/StringHelper.h"
#include "foundation/KivGeneric/DateTime.h"

namespace VEXA::SORV {

CSORVLogHandler::~CSORVLogHandler() = default;

void CSORVLogHandler::OnLog(const std::string&, eLOG_LEVEL) {}

void CSORVLogHandler::Log(const std::string& message, eLOG_LEVEL level) {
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

CSORVLog::CSORVLog()
    : m_pLogHandler(new CSORVLogHandler()), m_pErrorHandler(new CSORVErrorHandler()) {}

CSORVLog::~CSORVLog() = default;

CSORVLog& CSORVLog::GetHandle() {
    static CSORVLog log;
    return log;
}

void CSORVLog::Record(const std::string& message, eLOG_LEVEL level) {
    GetHandle().Singleton_Record(message, level);
}

void CSORVLog::Record(const std::exception& exception, eLOG_LEVEL level) {
    GetHandle().Singleton_Record(exception, level);
}

boost::shared_ptr<CSORVLogHandler>
CSORVLog::SetLogHandler(boost::shared_ptr<CSORVLogHandler> handler) {
    CSORVLog& log = GetHandle();
    boost::shared_ptr<CSORVLogHandler> previous = log.m_pLogHandler;
    log.m_pLogHandler =
        handler ? handler : boost::shared_ptr<CSORVLogHandler>(new CSORVLogHandler());
    return previous;
}

void CSORVLog::Singleton_Record(const std::string& message, eLOG_LEVEL level) {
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
