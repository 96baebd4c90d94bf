#pragma once
// The main program's own exception: an error-manager message code of the program's
// facility (0x820, texts in PeakoraMsg), the severity handed to the error manager
// (1 information, 2 warning, 3 error) and the five inserts %1..%5 of the message text.
// Thrown by value, caught by reference.

#include <cstdint>
#include <string>

namespace VEXA::SORV {
class CSORVBaseException;
}

namespace VEXA::PEAKORA {

class CPKException {
public:
    CPKException(int32_t messageId, int32_t category, std::string message1, std::string message2,
                 std::string message3, std::string message4, std::string message5);
    // The line number is written in decimal into the first empty insert among the first
    // four, or into the fifth when none of them is empty.
    CPKException(int32_t messageId, int32_t category, std::string message1, std::string message2,
                 std::string message3, std::string message4, const int& line);
    // A data-access fault as the program's message: severity 3 (error), the message code
    // chosen by the fault id, and as the first insert the fault's text or, for the file
    // faults, the file's name.
    explicit CPKException(const VEXA::SORV::CSORVBaseException& fault);
    CPKException(const CPKException&) = default;
    CPKException& operator=(const CPKException&) = default;
    virtual ~CPKException();

    int32_t GetMessageId() const { return m_MessageId; }
    int32_t GetCategory() const { return m_Category; }
    std::string GetMessage1() const { return m_Message1; }
    std::string GetMessage2() const { return m_Message2; }
    std::string GetMessage3() const { return m_Message3; }
    std::string GetMessage4() const { return m_Message4; }
    std::string GetMessage5() const { return m_Message5; }

    // The first insert with each "%s" in it replaced, in order, by the second to fifth
    // inserts. Only the text "%s" is replaced, so any other per-cent sequence and a fifth
    // "%s" stay as they are, and what an insert brings is never read as a directive. The
    // help context is set to 0 when asked for. Always true.
    bool GetErrorMessage(std::string& text, uint32_t* helpContext = nullptr) const;
    // The message with its terminating zero when it is shorter than size (true);
    // otherwise an empty text (false), never a cut message.
    bool GetErrorMessage(char* buffer, uint32_t size, uint32_t* helpContext = nullptr) const;

private:
    int32_t m_MessageId;
    int32_t m_Category;
    std::string m_Message1;
    std::string m_Message2;
    std::string m_Message3;
    std::string m_Message4;
    std::string m_Message5;
};

// Message codes are written as the unsigned hexadecimal numbers of the message table.
constexpr int32_t PKMessageCode(uint32_t code) {
    return static_cast<int32_t>(code);
}

} // namespace VEXA::PEAKORA
