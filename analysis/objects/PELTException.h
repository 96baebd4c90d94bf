#pragma once
// The one exception of the analysis objects: a message code of facility 0x830, its
// severity and five insert texts. It is thrown as a pointer to a heap object, and the
// catcher calls Delete when it has reported it:
//
//     catch (CPELTException* e) { e->ReportError(); e->Delete(); }
//
// Its texts live in the error manager: ReportError, GetErrorMessage and LogError ask
// it through the library's own client (CPELTFaultkeeper). Without a connection they
// fall back to the framework's box and the library's own resource text, and nothing
// is logged.

#include "analysis/objects/PELTErrorCodes.h"
#include "platform/framework/Exception.h"

#include <array>
#include <concepts>
#include <cstdint>
#include <string>

namespace VEXA::PELT {

class CPELTException : public platform::framework::CException {
public:
    CPELTException(int32_t code, int32_t severity, const std::string& insert1,
                   const std::string& insert2, const std::string& insert3,
                   const std::string& insert4, const std::string& insert5);
    ~CPELTException() override;

    const char* GetRuntimeClassName() const override { return "CPELTException"; }

    // The error manager's text of the code with the inserts (the library's resource text
    // without a connection), cut to maxChars including the terminating zero. Always true.
    bool GetErrorMessage(char* buffer, uint32_t maxChars,
                         uint32_t* helpContext = nullptr) const override;
    // Pops the message up through the error manager (PopUpSyncP with the code, severity,
    // box type, flag false and the inserts) and answers the pressed button; without a
    // connection the framework's box shows GetErrorMessage's text.
    int ReportError(uint32_t type = platform::framework::MB_OK, uint32_t messageId = 0) override;
    // Writes the message to the error manager's log (WriteKELMLogFileP); true when a text
    // came back, false without a connection.
    bool LogError() const;

    int32_t GetCode() const { return m_lCode; }
    int32_t GetSeverity() const { return m_lSeverity; }
    // Insert 1 to 5 at index 0 to 4.
    const std::array<std::string, 5>& GetInserts() const { return m_Inserts; }

private:
    int32_t m_lCode;
    int32_t m_lSeverity;
    std::array<std::string, 5> m_Inserts;
};

// The string the library shows when the error manager cannot give the text.
inline constexpr uint32_t kNoErrorManagerTextId = 60000;

// The throwers: PELTError<code>::Args<n>::Error(n texts) throws a new CPELTException
// with the code, severity 3, the texts as the first inserts and empty texts after them.
// Declared to answer an int so that a function can end in `return ...Error(...)`; they
// never return.
template <uint32_t Code> struct PELTError {
    template <int N> struct Args {
        static_assert(N >= 0 && N <= 3, "the object model's errors carry up to three texts");

        template <class... Texts>
        requires(sizeof...(Texts) == N &&
                 (std::convertible_to<const Texts&, const std::string&> && ...))
            [[noreturn]] static int32_t Error(const Texts&... texts) {
            std::array<std::string, 5> inserts{std::string(texts)...};
            throw new CPELTException(static_cast<int32_t>(Code), 3, inserts[0], inserts[1],
                                     inserts[2], inserts[3], inserts[4]);
        }
    };
};

} // namespace VEXA::PELT
