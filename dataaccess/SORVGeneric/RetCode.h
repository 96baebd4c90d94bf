#pragma once
// The return value of every data-access operation: empty on success, otherwise the
// exception that describes the failure. Copies share the one exception object.

#include <exception>

#include <boost/shared_ptr.hpp>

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

private:
    boost::shared_ptr<const std::exception> m_pError;
};

} // namespace VEXA::SORV
