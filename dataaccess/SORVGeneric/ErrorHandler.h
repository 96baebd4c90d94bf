#pragma once
// The one place that decides what a failure inside the data-access layer becomes: a
// throw out of the operation, or the process-wide current return code that the
// operation hands back. The log (SORVLog.h) calls it for every exception it records.

#include <exception>

#include <boost/shared_ptr.hpp>

#include "dataaccess/SORVGeneric/RetCode.h"

namespace VEXA::SORV {

class CSORVLog;

class CSORVErrorHandler {
public:
    virtual ~CSORVErrorHandler();

    // Warnings follow m_bThrowWarning, which nothing sets: they are always recorded.
    virtual void Warning(boost::shared_ptr<const std::exception> exception);
    virtual void Warning(const std::exception& exception);
    // Errors are thrown once SetErrorThrow(true) was called, recorded otherwise.
    virtual void Error(boost::shared_ptr<const std::exception> exception);
    virtual void Error(const std::exception& exception);

    // Process-wide; keeps its value until set again.
    static void SetErrorThrow(bool throwError);
    static bool GetErrorThrow();
    // A new return code sharing the current one's exception.
    static CRetCode GetReturnCode();
    // Replaces the current return code by an empty one.
    static void ClearReturnCode();

protected:
    // Made by the log; a derived handler installed with CSORVLog::SetErrorHandler.
    CSORVErrorHandler() = default;

private:
    friend class CSORVLog;

    static void ThrowOrSet(bool isFamily, const std::exception& exception, bool throwIt);

    // The code of the last failure, made on first use: code that runs while the program's
    // files are still being initialised (a library loading its settings) may record one.
    static boost::shared_ptr<CRetCode>& RetCode();
    static bool m_bThrowError;
    static bool m_bThrowWarning;
};

} // namespace VEXA::SORV
