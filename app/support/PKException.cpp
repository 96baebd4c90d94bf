#include "app/support/PKException.h"

#include "dataaccess/SORVGeneric/SORVException.h"
#include "platform/crt/Format.h"

#include <cstring>
#include <utility>

namespace VEXA::PEAKORA {

CPKException::CPKException(int32_t messageId, int32_t category, std::string message1,
                           std::string message2, std::string message3, std::string message4,
                           std::string message5)
    : m_MessageId(messageId), m_Category(category), m_Message1(std::move(message1)),
      m_Message2(std::move(message2)), m_Message3(std::move(message3)),
      m_Message4(std::move(message4)), m_Message5(std::move(message5)) {}

CPKException::CPKException(int32_t messageId, int32_t category, std::string message1,
                           std::string message2, std::string message3, std::string message4,
                           const int& line)
    : CPKException(messageId, category, std::move(message1), std::move(message2),
                   std::move(message3), std::move(message4), std::string()) {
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

namespace {

constexpr int32_t kSeverityError = 3;

struct FaultMessage {
    int32_t firstId, lastId;
    uint32_t messageCode;
    bool insertsFileName; // else the fault's text
};

// The main program's message for each range of data-access fault ids.
const FaultMessage kFaultMessages[] = {
    {4, 4, 0xC8200024, false},   // format of the spectrum not identified
    {16, 16, 0xC8200025, false}, // functionality '%1' not implemented
    {17, 18, 0xC8200023, false}, // necessary parameter '%1' missing
    {19, 21, 0xC8200020, false}, // no valid calibration
    {64, 66, 0xC8200020, false},
    {33, 37, 0xC8200022, false},  // internal error while loading or saving
    {48, 48, 0xC8200021, false},  // reading or writing procedure not initialised
    {81, 81, 0xC8200099, true},   // XML file '%1' cannot be read
    {96, 97, 0xC820001F, true},   // file '%1' cannot be found
    {98, 98, 0xC820001D, true},   // file '%1' cannot be opened
    {99, 100, 0xC820001E, true},  // file '%1' cannot be read
    {102, 105, 0xC8200036, true}, // file '%1' cannot be saved
    {113, 115, 0xC8200036, true},
};
constexpr uint32_t kUnspecifiedFault = 0xC8200026; // unspecified error with message '%1'

const FaultMessage* FindFaultMessage(int32_t id) {
    for (const FaultMessage& m : kFaultMessages)
        if (id >= m.firstId && id <= m.lastId)
            return &m;
    return nullptr;
}

} // namespace

CPKException::CPKException(const VEXA::SORV::CSORVBaseException& fault)
    : CPKException(PKMessageCode(kUnspecifiedFault), kSeverityError, fault.what(), "", "", "", "") {
    if (const FaultMessage* m = FindFaultMessage(fault.GetID())) {
        m_MessageId = PKMessageCode(m->messageCode);
        if (m->insertsFileName)
            m_Message1 = fault.GetFileName();
    }
}

bool CPKException::GetErrorMessage(std::string& text, uint32_t* helpContext) const {
    if (helpContext)
        *helpContext = 0;
    // The first insert may be a fault's text or a file name from outside: it is searched
    // for "%s" and nothing else, and the inserts are copied in as plain text.
    const std::string* inserts[] = {&m_Message2, &m_Message3, &m_Message4, &m_Message5};
    text.clear();
    size_t next = 0, from = 0;
    for (size_t at; next < 4 && (at = m_Message1.find("%s", from)) != std::string::npos;
         from = at + 2) {
        text.append(m_Message1, from, at - from);
        text += *inserts[next++];
    }
    text.append(m_Message1, from, std::string::npos);
    return true;
}

bool CPKException::GetErrorMessage(char* buffer, uint32_t size, uint32_t* helpContext) const {
    std::string text;
    GetErrorMessage(text, helpContext);
    if (!buffer || size == 0)
        return false;
    if (text.size() < size) {
        std::memcpy(buffer, text.c_str(), text.size() + 1);
        return true;
    }
    buffer[0] = '\0';
    return false;
}

} // namespace VEXA::PEAKORA
