#pragma once
// The envelope of every data-access operation: clear the current return code, run the
// work, record what it raised (which throws in throwing mode), and hand back the
// current return code, warnings recorded on the way included.

#include <exception>
#include <utility>

#include "dataaccess/SORVGeneric/ErrorHandler.h"
#include "dataaccess/SORVGeneric/RetCode.h"
#include "dataaccess/SORVGeneric/SORVLog.h"

namespace VEXA::SORV {

template <class Work> CRetCode RunOperation(Work&& work, eLOG_LEVEL level = eLOG_ERROR) {
    CSORVErrorHandler::ClearReturnCode();
    try {
        std::forward<Work>(work)();
    } catch (const std::exception& e) {
        CSORVLog::Record(e, level);
    }
    return CSORVErrorHandler::GetReturnCode();
}

} // namespace VEXA::SORV
