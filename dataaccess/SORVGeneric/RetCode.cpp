/*
 * Answers from the held exception on demand; dynamic_cast turns a null pointer into null, so
 * success needs no extra test.
 */
#include "dataaccess/SORVGeneric/RetCode.h"

namespace VEXA::SORV {

eFAULT_ID CRetCode::GetErrorID() const {
    const auto* fault = dynamic_cast<const CSORVBaseException*>(m_pError.get());
    return fault ? fault->GetID() : static_cast<eFAULT_ID>(0);
}

std::string CRetCode::GetErrorText() const {
    return m_pError ? std::string(m_pError->what()) : std::string();
}

} // namespace VEXA::SORV
