#pragma once
// The report programs' own exception, shared by the report engine and the report designer
// so that each catches it by its type. Thrown and caught by value (or by reference).

#include <cstdint>
#include <string>

namespace VEXA::REPORT {

class CReportException {
public:
    CReportException(std::string text, int32_t line, std::string file)
        : m_text(std::move(text)), m_line(line), m_file(std::move(file)) {}
    CReportException(const CReportException&) = default;
    virtual ~CReportException() = default;

    std::string m_text;
    int32_t m_line;
    std::string m_file;
};

} // namespace VEXA::REPORT

#define REPORT_THROW(text) throw ::VEXA::REPORT::CReportException((text), __LINE__, __FILE__)
