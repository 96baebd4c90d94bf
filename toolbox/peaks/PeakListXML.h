#pragma once
// The lines the toolbox's "pklist" XML peak lists are made of. One element per line, the
// number between its tags without blanks, in the %g form with 12 significant digits and
// the run time's three-digit exponent; every line ends with the stream's end of line, so a
// text-mode file stream writes CR LF.

#include <ostream>
#include <string_view>

namespace VEXA::QUOR::PeakListXML {

// "<?xml version="1.0"?>" and "<pklist creator="QUOR <master build>">".
void WriteHeader(std::ostream& out);
// "</pklist>".
void WriteFooter(std::ostream& out);
// The opening of a peak: "<pk>", "<meth>5</meth>", "<type>0</type>"; sets the stream's
// precision to 12 digits, as the writers always have (it stays so after the call).
void WritePeakStart(std::ostream& out);
// "</pk>".
void WritePeakEnd(std::ostream& out);
// "<tag>value</tag>".
void WriteValue(std::ostream& out, std::string_view tag, double value);

} // namespace VEXA::QUOR::PeakListXML
