#include "app/support/PKException.h"

#include "platform/crt/Format.h"

#include <utility>

namespace VEXA::PEAKORA {

CPKException::CPKException(int32_t messageId, int32_t category, std::string message1, std::string message2,
                           std::string message3, std::string message4, std::string message5)
    : m_MessageId(messageId), m_Category(category), m_Message1(std::move(message1)),
      m_Message2(std::move(message2)), m_Message3(std::move(message3)), m_Message4(std::move(message4)),
      m_Message5(std::move(message5)) {}

CPKException::CPKException(int32_t messageId, int32_t category, std::string message1, std::string message2,
                           std::string message3, std::string message4, const int& line)
    : CPKException(messageId, category, std::move(message1), std::move(message2), std::move(message3),
                   std::move(message4), std::string()) {
    const std::string text = platform::crt::Format("%d", line);
    for (std::string* insert : {&m_Message1, &m_Message2, &m_Message3, &m_Message4}) {
        if (insert->empty()) {
            *insert = text;
            return;
        }
    }
    m_Message5 = text;
}

CPKException::~CPKException() = default;

} // namespace VEXA::PEAKORA
