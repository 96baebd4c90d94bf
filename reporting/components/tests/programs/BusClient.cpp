// The report components in a process of their own, as the report engine loads them: the
// peak-list table with its default settings (layout and sorting from the main program)
// and a single acquisition parameter, both asking the running main program's report-data
// server over the bus. What they got is written as lines of text:
//
//   report_components_bus_client <transcript> <parameter name>
//       T <result of the header request>
//       H<TAB>title<TAB>title...        the header
//       R<TAB>cell<TAB>cell...          one line per row, in the order the table gave them
//       P <result>|<text>               the parameter's text
//       end
#include "reporting/ReportSupport/ContractValues.h"
#include "reporting/components/AcquisParameters.h"
#include "reporting/components/MassListComponent.h"
#include "reporting/components/QVReportComponentsApp.h"

#include "platform/com/Apartment.h"
#include "platform/combus/Bus.h"

#include <QGuiApplication>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace com = platform::com;
using VEXA::PKREPORT::CAcquisParameterSingle;
using VEXA::PKREPORT::CMSPeakListTable;

std::string Hex(com::HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", static_cast<uint32_t>(hr));
    return text;
}

std::string Line(char tag, const com::VARIANT& texts) {
    std::vector<std::string> cells;
    VEXA::REPORT::ReadTextArray(texts, cells);
    std::string line(1, tag);
    for (const std::string& cell : cells)
        line += "\t" + cell;
    return line;
}

int Run(const std::string& transcript, const std::string& parameter) {
    std::ofstream out(transcript);
    if (!out)
        return 2;
    auto table = com::MakeObject<CMSPeakListTable>();
    com::Variant header, alignment;
    const com::HRESULT hr = table->TCGetTableHeader(&header, &alignment);
    out << "T " << Hex(hr) << "\n" << Line('H', header) << "\n";
    int32_t rows = 0;
    table->TCGetNumRows(&rows);
    for (int32_t row = 0; row < rows; ++row) {
        com::Variant cells, textColours, backColours;
        table->TCGetRow(row, &cells, &textColours, &backColours);
        out << Line('R', cells) << "\n";
    }

    auto single = com::MakeObject<CAcquisParameterSingle>();
    com::Variant names, descriptions, groups;
    static_cast<com::VARIANT&>(names) = VEXA::REPORT::MakeTextArray({parameter});
    static_cast<com::VARIANT&>(descriptions) = VEXA::REPORT::MakeTextArray({parameter});
    static_cast<com::VARIANT&>(groups) = VEXA::REPORT::MakeTextArray({"acquisition"});
    single->SPSetItems(names, descriptions, groups);
    com::Bstr text;
    const com::HRESULT got = single->SCGetText(text.Put());
    out << "P " << Hex(got) << "|" << com::BstrToUtf8(text.Get()) << "\n";
    out << "end\n";
    VEXA::PKREPORT::theApp().ReleasePKReport();
    return out ? 0 : 2;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 3)
        return 1;
    if (com::FAILED(com::CoInitialize()) || com::FAILED(platform::combus::Initialize()))
        return 3;
    // The main program may be busy; its answers are waited for.
    platform::combus::SetActivationTimeout(120000);
    platform::combus::SetDefaultCallTimeout(120000);
    const int code = Run(argv[1], argv[2]);
    platform::combus::Shutdown();
    return code;
}
