/*
 * Turns failures into text for messages and reports. The exception being handled becomes its own
 * message or one from the program's string table, and a hardware fault code becomes a name
 * followed by the code and the address.
 */
#include "reporting/Renderwell/ReportException.h"

#include "platform/com/ComError.h"
#include "platform/crt/Format.h"
#include "platform/framework/Exception.h"

namespace VEXA::RENDERWELL {

std::string CurrentExceptionText() {
    try {
        // Rethrows the exception in flight so that the handlers below can sort it by type. With no
        // exception being handled, a bare throw ends the process through std::terminate.
        throw;
    } catch (platform::framework::CException* e) {
        char buffer[513] = {};
        if (e) {
            e->GetErrorMessage(buffer, 512);
            // The message is already in the buffer, so the object can go.
            e->Delete();
        }
        return buffer;
    } catch (const CReportException& e) {
        return e.m_text;
    } catch (const platform::com::ComError& e) {
        return platform::crt::Format(RenderwellStrings().Load(139), e.ErrorMessageText());
    } catch (...) {
        return RenderwellStrings().Load(138);
    }
}

std::string FaultText(uint32_t code, uint64_t address) {
    struct Name {
        uint32_t code, id;
    };
    static constexpr Name kNames[] = {
        {0xC0000005, 25504}, {0x80000003, 25505}, {0x80000002, 25506}, {0x80000004, 25507},
        {0xC000008C, 25508}, {0xC000008D, 25509}, {0xC000008E, 25510}, {0xC000008F, 25511},
        {0xC0000090, 25512}, {0xC0000091, 25513}, {0xC0000092, 25514}, {0xC0000093, 25515},
        {0xC0000094, 25516}, {0xC0000095, 25517}, {0xC0000096, 25518}, {0xC0000025, 25519},
    };
    // A code that the table does not list keeps this id.
    uint32_t id = 25520;
    for (const Name& n : kNames)
        if (n.code == code)
            id = n.id;
    // Addresses above 32 bits keep their high digits in front of the form's eight.
    const uint32_t high = static_cast<uint32_t>(address >> 32),
                   low = static_cast<uint32_t>(address);
    // Address 0x1400012A0 splits into high 1 and low 400012A0 and prints as 1400012A0; the padded
    // low half keeps its zeros.
    const std::string at =
        high ? platform::crt::Format("%X%08X", high, low) : platform::crt::Format("%08X", low);
    return RenderwellStrings().Load(id) + platform::crt::Format("\n(0x%08X at 0x", code) + at + ")";
}

} // namespace VEXA::RENDERWELL
