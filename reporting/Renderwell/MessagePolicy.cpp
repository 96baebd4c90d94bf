/*
 * Shows message boxes only while a component is loading, and otherwise logs the text, keeps it as
 * the last error and answers at once.
 */
#include "reporting/Renderwell/MessagePolicy.h"

namespace VEXA::RENDERWELL {

int CMessagePolicy::AnswerFor(uint32_t type) {
    // The low four bits select the buttons: 0x34 gives 4, answered with 6.
    switch (type & 0xF) {
    case 2:       // MB_ABORTRETRYIGNORE
    case 5:       // MB_RETRYCANCEL
        return 4; // IDRETRY
    case 3:       // MB_YESNOCANCEL
    case 4:       // MB_YESNO
        return 6; // IDYES
    default:
        return 1; // IDOK
    }
}

int CMessagePolicy::DoMessageBox(const std::string& text, uint32_t type) {
    if (m_componentLoad)
        return m_show(text, type);
    m_log(kCodeMessageBox, 0, text);
    m_lastError = text;
    return AnswerFor(type);
}

} // namespace VEXA::RENDERWELL
