/*
 * Turns a reported exception into either a throw or the process-wide current return code. Warning
 * and Error differ only in the flag they pass to ThrowOrSet, which makes that choice. An operation
 * clears the code first, since a failure left from an earlier one would otherwise still be handed
 * back by GetReturnCode.
 */
#include "dataaccess/SORVGeneric/ErrorHandler.h"

#include <stdexcept>

#include "dataaccess/SORVGeneric/SORVException.h"

namespace VEXA::SORV {

boost::shared_ptr<CRetCode>& CSORVErrorHandler::RetCode() {
    static boost::shared_ptr<CRetCode> code(new CRetCode());
    return code;
}

bool CSORVErrorHandler::m_bThrowError = false;
bool CSORVErrorHandler::m_bThrowWarning = false;

CSORVErrorHandler::~CSORVErrorHandler() = default;

void CSORVErrorHandler::Warning(boost::shared_ptr<const std::exception> exception) {
    // An empty pointer is ignored: nothing is thrown and the current code stays as it was.
    if (exception)
        Warning(*exception);
}

void CSORVErrorHandler::Warning(const std::exception& exception) {
    ThrowOrSet(dynamic_cast<const CSORVBaseException*>(&exception) != nullptr, exception,
               m_bThrowWarning);
}

void CSORVErrorHandler::Error(boost::shared_ptr<const std::exception> exception) {
    if (exception)
        Error(*exception);
}

void CSORVErrorHandler::Error(const std::exception& exception) {
    ThrowOrSet(dynamic_cast<const CSORVBaseException*>(&exception) != nullptr, exception,
               m_bThrowError);
}

void CSORVErrorHandler::SetErrorThrow(bool throwError) {
    m_bThrowError = throwError;
}

bool CSORVErrorHandler::GetErrorThrow() {
    return m_bThrowError;
}

CRetCode CSORVErrorHandler::GetReturnCode() {
    CRetCode code;
    code.SetError(RetCode()->GetError());
    return code;
}

void CSORVErrorHandler::ClearReturnCode() {
    RetCode().reset(new CRetCode());
}

void CSORVErrorHandler::ThrowOrSet(bool isFamily, const std::exception& exception, bool throwIt) {
    if (isFamily) {
        // The cast relies on isFamily, which both callers get from a dynamic_cast of this same
        // exception.
        const auto& member = static_cast<const CSORVBaseException&>(exception);
        if (throwIt)
            member.throwme();
        // The code keeps a clone because the reference may name an exception that ends with its
        // catch block.
        RetCode()->SetError(boost::shared_ptr<const std::exception>(member.clone()));
        return;
    }
    // std::exception carries no text of its own here; runtime_error keeps what() while
    // the caught class is still not one of the family.
    if (throwIt)
        throw std::runtime_error(exception.what());
    RetCode()->SetError(
        boost::shared_ptr<const std::exception>(new std::runtime_error(exception.what())));
}

} // namespace VEXA::SORV
