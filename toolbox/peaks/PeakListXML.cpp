/*
 * Writes the fixed lines and single values that make up a peak list's XML text, to be called in
 * the order header, peaks, footer.
 */
#include "toolbox/peaks/PeakListXML.h"

#include "platform/crt/Format.h"
#include "toolbox/numerics/QUORVersion.h"

namespace VEXA::QUOR::PeakListXML {

void WriteHeader(std::ostream& out) {
    out << "<?xml version=\"1.0\"?>" << '\n';
    out << "<pklist creator=\"QUOR " << QUORMasterbuildString << "\">" << '\n';
}

void WriteFooter(std::ostream& out) {
    out << "</pklist>" << '\n';
}

void WritePeakStart(std::ostream& out) {
    out << "<pk>" << '\n';
    out << "<meth>5</meth>" << '\n';
    out << "<type>0</type>" << '\n';
    out.precision(12);
}

void WritePeakEnd(std::ostream& out) {
    out << "</pk>" << '\n';
}

void WriteValue(std::ostream& out, std::string_view tag, double value) {
    // The digit count is passed explicitly, not read from the stream; the tag goes out unescaped.
    out << '<' << tag << '>' << platform::crt::StreamDouble(value, 12) << "</" << tag << '>'
        << '\n';
}

} // namespace VEXA::QUOR::PeakListXML
