/*
 * Gives a thrown message code its text, pop-up or log entry. The constructor only stores code,
 * severity and inserts; the connection is looked up anew in each call, so what a caught exception
 * can do depends on whether the client is connected when it is reported, not when it was thrown.
 */
#include "analysis/objects/PELTException.h"

#include "analysis/objects/PELTFaultkeeper.h"
#include "analysis/objects/PELTStrings.h"
#include "platform/crt/Format.h"

namespace VEXA::PELT {

namespace {

// The singleton is made on demand and so is not null; only the connection it returns needs the
// test.
Faultkeeper::IFaultkeeperPtr Connection() {
    return CPELTFaultkeeper::GetPELTFaultkeeper()->GetFaultkeeper();
}

} // namespace

CPELTException::CPELTException(int32_t code, int32_t severity, const std::string& insert1,
                               const std::string& insert2, const std::string& insert3,
                               const std::string& insert4, const std::string& insert5)
    : m_lCode(code), m_lSeverity(severity), m_Inserts{insert1, insert2, insert3, insert4, insert5} {
}

CPELTException::~CPELTException() = default;

bool CPELTException::GetErrorMessage(char* buffer, uint32_t maxChars, uint32_t* helpContext) const {
    if (helpContext)
        *helpContext = 0;
    std::string text;
    if (Faultkeeper::IFaultkeeperPtr faultkeeper = Connection()) {
        text = faultkeeper->GetMessageTextP(m_lCode, m_Inserts[0], m_Inserts[1], m_Inserts[2],
                                            m_Inserts[3], m_Inserts[4]);
    } else {
        // The error codes have their top bit set and are negative as int32_t; the cast restores
        // the unsigned form, such as 0xC8300005.
        text = platform::crt::Format(PELTStrings().Load(kNoErrorManagerTextId),
                                     static_cast<uint32_t>(m_lCode));
    }
    platform::framework::CopyToBuffer(text, buffer, maxChars);
    return true;
}

int CPELTException::ReportError(uint32_t type, uint32_t) {
    if (Faultkeeper::IFaultkeeperPtr faultkeeper = Connection())
        return faultkeeper->PopUpSyncP(m_lCode, m_lSeverity, static_cast<int16_t>(type), false,
                                       m_Inserts[0], m_Inserts[1], m_Inserts[2], m_Inserts[3],
                                       m_Inserts[4]);
    // The caller's message identifier is ignored here; the fixed resource text takes its place.
    return CException::ReportError(type, kNoErrorManagerTextId);
}

bool CPELTException::LogError() const {
    Faultkeeper::IFaultkeeperPtr faultkeeper = Connection();
    if (!faultkeeper)
        return false;
    // An empty answer counts as not logged.
    return !faultkeeper
                ->WriteKELMLogFileP(m_lCode, m_lSeverity, m_Inserts[0], m_Inserts[1], m_Inserts[2],
                                    m_Inserts[3], m_Inserts[4])
                .empty();
}

} // namespace VEXA::PELT
