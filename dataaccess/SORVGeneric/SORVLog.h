#pragma once
// The data-access log. Recording an exception writes a line (from the log level on) and
// hands the exception to the error handler, which throws it or keeps it as the current
// return code. Lines go to a log handler whose hook keeps nothing; a derived handler
// installed with SetLogHandler receives them.

#include <exception>
#include <string>

#include <boost/shared_ptr.hpp>

#include "dataaccess/SORVGeneric/ErrorHandler.h"

namespace VEXA::SORV {

enum eLOG_LEVEL : int {
    eLOG_MESSAGE = 1,
    eLOG_WARNING = 2,
    eLOG_ERROR = 3,
};

class CSORVLogHandler {
public:
    virtual ~CSORVLogHandler();
    // Receives each finished line (time, prefix, message, line feed) with its level.
    virtual void OnLog(const std::string& line, eLOG_LEVEL level);

    inline static const std::string s_sMESSAGE = " SORV message: ";
    inline static const std::string s_sWARNING = " SORV warning: ";
    inline static const std::string s_sERROR = " SORV error: ";

private:
    friend class CSORVLog;
    // Builds the line: UTC now as "%Y-%m-%d %H:%M:%S", the level's prefix, the text.
    void Log(const std::string& message, eLOG_LEVEL level);
};

class CSORVLog {
public:
    static void Record(const std::string& message, eLOG_LEVEL level);
    // Level 2 passes the exception to the error handler's Warning, level 3 to Error;
    // either may throw it out of the caller.
    static void Record(const std::exception& exception, eLOG_LEVEL level);
    static void Record(boost::shared_ptr<const std::exception> exception, eLOG_LEVEL level);
    // Lines below the level are not written; warnings and errors still reach the error
    // handler. Meant for set-up: nothing here takes a lock.
    static void SetLogLevel(eLOG_LEVEL level);
    static void SetErrorHandler(boost::shared_ptr<CSORVErrorHandler> handler);

    // Installs a handler for the lines; an empty pointer restores the plain one. Returns
    // the handler that was installed before.
    static boost::shared_ptr<CSORVLogHandler>
    SetLogHandler(boost::shared_ptr<CSORVLogHandler> handler);

    ~CSORVLog();
    CSORVLog(const CSORVLog&) = delete;
    CSORVLog& operator=(const CSORVLog&) = delete;

private:
    CSORVLog();
    static CSORVLog& GetHandle();
    void Singleton_Record(const std::string& message, eLOG_LEVEL level);
    void Singleton_Record(const std::exception& exception, eLOG_LEVEL level);
    void Singleton_Record(boost::shared_ptr<const std::exception> exception, eLOG_LEVEL level);
    void Singleton_SetLogLevel(eLOG_LEVEL level);
    void Singleton_SetLogHandler(boost::shared_ptr<CSORVLogHandler> handler);
    void Singleton_SetErrorHandler(boost::shared_ptr<CSORVErrorHandler> handler);

    eLOG_LEVEL m_eLogLevel = eLOG_ERROR;
    boost::shared_ptr<CSORVLogHandler> m_pLogHandler;
    boost::shared_ptr<CSORVErrorHandler> m_pErrorHandler;
};

} // namespace VEXA::SORV
