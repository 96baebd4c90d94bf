#pragma once
// The return value of every data-access operation: empty on success, otherwise the
// exception that describes the failure. Copies share the one exception object.

#include <cstdint>
#include <exception>
#include <string>

#include <boost/shared_ptr.hpp>

#include "dataaccess/SORVGeneric/SORVException.h"

namespace VEXA::SORV {

class CRetCode {
public:
    CRetCode() = default;
    CRetCode(const CRetCode&) = default;
    CRetCode& operator=(const CRetCode&) = default;
    virtual ~CRetCode() = default;

    // Empty on success. Cast to CSORVBaseException for the fault id and source.
    boost::shared_ptr<const std::exception> GetError() const { return m_pError; }
    void SetError(boost::shared_ptr<const std::exception> error) { m_pError = error; }

    // The fault number of a CSORVBaseException (an eFAULT_ID), else 0, also on success.
    eFAULT_ID GetErrorID() const;
    // The exception's what() text; empty on success.
    std::string GetErrorText() const;

private:
    boost::shared_ptr<const std::exception> m_pError;
};

} // namespace VEXA::SORV
