// A component server's side of a print run, in a process of its own: it creates a
// PeakoraLS object in the running main program over the bus and plays the protocol the
// report components drive, writing what it got back as lines of text.
//
//   report_component_client protocol <transcript> <pdf>
//       Initialize (twice), the analyses iteration with a spectra iteration in each
//       analysis (the legend names the current spectrum), in the first analysis the
//       peak table and the three graphics, then a graphic kind without an arm and an
//       iterator without meaning.
//   report_component_client -Embedding
//       Serves the class "report test printer": its method 1 makes a PeakoraLS object
//       and answers the number of rows of its peak table. The main program calls it
//       and waits, so the table is served while it waits.

#include "interfaces/ReportInterfaceMarshal.h"
#include "platform/com/Activation.h"
#include "platform/com/Apartment.h"
#include "platform/combus/Bus.h"
#include "platform/gdi/PrinterSetup.h"

#include <QGuiApplication>
#include <QTimer>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using namespace PKReportIFaceLib;
namespace com = platform::com;
namespace gdi = platform::gdi;

// Serve registers the factory under this id, so a caller has to activate exactly this value.
constexpr com::CLSID kTestPrinter = com::MakeGuid("7D3C2A41-0B5E-4C8F-9A61-2E4F58B0C913");

// Always eight upper-case digits, so that transcript lines compare as text: 0 gives "00000000" and
// E_NOTIMPL gives "80004001". The cast is there because failure codes are negative as signed
// numbers.
std::string Hex(HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", static_cast<uint32_t>(hr));
    return text;
}

com::Variant Bytes(const std::vector<uint8_t>& b) {
    return com::Variant::Bytes(b.data(), b.size());
}

// A variant that is not an array of strings gives an empty list, which Table then reports as 0
// headers. The texts are copied, so they outlive the variant.
std::vector<std::string> Texts(const VARIANT& v) {
    std::vector<std::string> out;
    if (v.vt != (com::VT_ARRAY | com::VT_BSTR) || !v.parray)
        return out;
    auto* items = static_cast<BSTR*>(v.parray->pvData);
    for (uint32_t i = 0; i < com::SafeArrayCount(v.parray); ++i)
        out.push_back(com::BstrToUtf8(items[i]));
    return out;
}

// The texts a metafile draws (its wide text records).
std::string EmfTexts(gdi::HENHMETAFILE emf) {
    const std::vector<uint8_t> bytes = gdi::GetEnhMetaFileBytes(emf);
    std::vector<gdi::EmfRecord> records;
    gdi::ReadEmfRecords(bytes, records);
    // Metafile numbers are little-endian; putting them together from bytes needs no aligned
    // offset.
    auto u32 = [&](size_t at) {
        return static_cast<uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                                     bytes[at + 3] << 24);
    };
    std::string joined;
    for (const auto& r : records) {
        // The fixed part of a wide text record is 76 bytes long. A shorter record is skipped, so
        // the two fields read below lie inside it.
        if (r.type != gdi::EMR_EXTTEXTOUTW || r.size < 76)
            continue;
        // The character count and the offset of the string, which is counted from the start of the
        // record and not of the file.
        const uint32_t count = u32(r.offset + 44), at = u32(r.offset + 48);
        // Five characters at offset 76 need 86 bytes, so a record of 84 is passed over. The 64-bit
        // factor matters: in 32 bits a count of 0x80000000 would double to 0 and pass the test.
        if (at + 2ull * count > r.size)
            continue;
        std::u16string text;
        for (uint32_t i = 0; i < count; ++i)
            text.push_back(static_cast<char16_t>(bytes[r.offset + at + 2 * i] |
                                                 bytes[r.offset + at + 2 * i + 1] << 8));
        joined += (joined.empty() ? "" : "|") + platform::crt::Utf16ToUtf8(text);
    }
    return joined;
}

// Returns the text for one analysis key, or "!" and the HRESULT on failure, so that an error
// stands out from an answer in the transcript.
std::string Single(IPKReportInterface* server, const char* key) {
    GetSingleParameter p{};
    p.eSingle = eSingleAnalysisInfo;
    // The parameter only borrows this string's pointer, so the string has to live until GetSingle
    // has returned.
    com::Bstr k(key);
    p.param.info.bstrKey = k.Get();
    com::Bstr text;
    const HRESULT hr = server->GetSingle(p, text.Put());
    return com::FAILED(hr) ? "!" + Hex(hr) : text.Utf8();
}

// One graphic: its result, its frame, and whether it plays back.
std::string Graphic(IPKReportInterface* server, const GetGraphicParameter& p, int w, int h,
                    std::string* texts = nullptr) {
    STGMEDIUM stg;
    const HRESULT hr = server->GetGraphic(p, w, h, &stg);
    std::ostringstream line;
    line << Hex(hr) << " " << stg.tymed;
    // Without a metafile the line ends in "null" and the caller's texts stay as they were.
    if (!stg.hEnhMetaFile)
        return line.str() + " null";
    gdi::ENHMETAHEADER header;
    gdi::GetEnhMetaFileHeader(stg.hEnhMetaFile, &header);
    gdi::CMemoryDC target;
    // A small memory surface is enough, since only the success of the playback is recorded and the
    // pixels are not looked at.
    target.Create(nullptr, 200, 150);
    const gdi::CRect all(0, 0, 200, 150);
    const bool played = gdi::PlayEnhMetaFile(&target, stg.hEnhMetaFile, &all);
    line << " " << header.rclFrame.right << " " << header.rclFrame.bottom << " "
         << (played ? "played" : "refused");
    if (texts)
        *texts = EmfTexts(stg.hEnhMetaFile);
    // The handle is freed here, so the header, the playback and the texts must all be read before
    // this point.
    gdi::DeleteEnhMetaFile(stg.hEnhMetaFile);
    return line.str();
}

// Gives the HRESULT, the number of headers, the number of rows and then each column's alignment.
// Three headers, ten rows and alignments 0, 2, 2 read "00000000 3 10 0 2 2". Rows of another
// variant type count as 0.
std::string Table(IPKReportInterface* server) {
    GetTableParameter p{};
    p.eTable = eTablePeakList;
    p.param.msPeakList = {1, 1, 0, 1, ePrintAllPeaks, 0};
    com::Variant header, alignment, rows;
    const HRESULT hr = server->GetTable(p, com::Variant(), &header, &alignment, &rows);
    std::ostringstream line;
    line << Hex(hr) << " " << Texts(header).size() << " "
         << (rows.vt == (com::VT_ARRAY | com::VT_VARIANT) ? com::SafeArrayCount(rows.parray) : 0u);
    if (alignment.vt == (com::VT_ARRAY | com::VT_UI4))
        for (uint32_t i = 0; i < com::SafeArrayCount(alignment.parray); ++i)
            line << " " << static_cast<uint32_t*>(alignment.parray->pvData)[i];
    return line.str();
}

int32_t Step(IPKReportInterface* server, EIterator it, EStep step, HRESULT* hr = nullptr) {
    // 77 is neither of the usual answers 0 and 1, so a call that leaves the result unwritten shows
    // up in the transcript.
    int32_t success = 77;
    const HRESULT r = server->Iterate({it, step}, &success);
    if (hr)
        *hr = r;
    return success;
}

// Failed calls after the creation do not change the exit code; their results are in the
// transcript, which is what has to be compared.
int Protocol(const std::string& transcript, const std::string& pdf) {
    com::ComPtr<IPKReportInterface> server;
    HRESULT hr = CreateReportInterface(com::CLSCTX_ALL, server);
    std::ofstream out(transcript);
    // Flushes after each output, so the transcript shows how far the run came even if a later call
    // hangs or crashes.
    out << std::unitbuf;
    if (com::FAILED(hr)) {
        out << "create " << Hex(hr) << "\n";
        return 1;
    }
    gdi::DEVMODE mode;
    mode.dmDeviceName = "PDF";
    const com::Variant names = Bytes(gdi::EncodeDevNames({"", "PDF", pdf, 0})),
                       devMode = Bytes(gdi::EncodeDevMode(mode));
    const HRESULT first = server->Initialize(com::Variant(int32_t(7)), names, devMode);
    const HRESULT second = server->Initialize(com::Variant(int32_t(7)), names, devMode);
    out << "init " << Hex(first) << " " << Hex(second) << "\n";

    GetGraphicParameter legend{};
    legend.eGraphic = eGraphicLegend;
    GetGraphicParameter spectra{};
    spectra.eGraphic = eGraphicSpectra;
    spectra.param.spectrum.eView = eViewList;
    spectra.param.spectrum.bDrawLabels = 1;
    GetGraphicParameter display{};
    display.eGraphic = eGraphicDisplay;
    bool firstAnalysis = true;
    // Only a 0 from Step ends the iteration, and it is written too: two analyses give "A 1", "A 1"
    // and "A 0".
    for (int32_t a = Step(server.Get(), eIteratorAnalyses, eStepFirst);;
         a = Step(server.Get(), eIteratorAnalyses, eStepNext)) {
        out << "A " << a;
        if (!a) {
            out << "\n";
            break;
        }
        out << " " << Single(server.Get(), "CountOfSpectra") << "\n";
        if (firstAnalysis) {
            out << "T " << Table(server.Get()) << "\n";
            out << "G1 " << Graphic(server.Get(), spectra, 1500, 900) << "\n";
            out << "G2 " << Graphic(server.Get(), legend, 1500, 900) << "\n";
            out << "G0 " << Graphic(server.Get(), display, 1500, 900) << "\n";
            firstAnalysis = false;
        }
        // Starts again with the first step for each analysis, because the spectra belong to the
        // analysis the outer loop stands on.
        for (int32_t s = Step(server.Get(), eIteratorSpectra, eStepFirst);;
             s = Step(server.Get(), eIteratorSpectra, eStepNext)) {
            out << "S " << s;
            if (!s) {
                out << "\n";
                break;
            }
            std::string texts;
            // The result line is dropped; only the drawn texts matter, as they show which spectrum
            // the server holds as current.
            Graphic(server.Get(), legend, 800, 400, &texts);
            out << " " << texts << "\n";
        }
    }
    GetGraphicParameter noArm{};
    noArm.eGraphic = static_cast<EGraphic>(3);
    STGMEDIUM stg;
    out << "G3 " << Hex(server->GetGraphic(noArm, 10, 10, &stg)) << " "
        << (stg.hEnhMetaFile ? "metafile" : "null") << "\n";
    HRESULT unknownHr = 0;
    const int32_t unknown = Step(server.Get(), static_cast<EIterator>(5), eStepFirst, &unknownHr);
    out << "U " << Hex(unknownHr) << " " << unknown << "\n";
    // Marks a complete run; a transcript without this line stopped earlier.
    out << "end\n";
    return 0;
}

// The test printer: method 1 prints the peak table of a new PeakoraLS object.
class TestPrinter final : public com::ComObject<com::IDispatch> {
public:
    HRESULT GetTypeInfoCount(uint32_t* n) override {
        *n = 0;
        return com::S_OK;
    }
    HRESULT GetTypeInfo(uint32_t, com::LCID, com::ITypeInfo**) override { return com::E_NOTIMPL; }
    HRESULT GetIDsOfNames(com::REFIID, com::OLECHAR**, uint32_t, com::LCID, com::DISPID*) override {
        return com::DISP_E_UNKNOWNNAME;
    }
    HRESULT Invoke(com::DISPID member, com::REFIID, com::LCID, uint16_t, com::DISPPARAMS*,
                   VARIANT* result, com::EXCEPINFO*, uint32_t*) override {
        // Another member is refused before the quit timer is set, so the program goes on serving.
        if (member != 1)
            return com::DISP_E_MEMBERNOTFOUND;
        com::ComPtr<IPKReportInterface> server;
        HRESULT hr = CreateReportInterface(com::CLSCTX_ALL, server);
        // A failed creation is also sent back as text, with S_OK as the call's result, so the
        // caller can read the reason.
        std::string line = com::FAILED(hr) ? "create " + Hex(hr) : Table(server.Get());
        if (result)
            com::Variant(line).Detach(result);
        // One print run per start: the program ends once this answer is out.
        QTimer::singleShot(0, [] { QCoreApplication::quit(); });
        return com::S_OK;
    }
};

int Serve() {
    com::ComPtr<com::IUnknown> factory(
        new com::FunctionClassFactory([](com::REFIID iid, void** object) {
            // The local pointer holds the new object during QueryInterface; afterwards the
            // reference given to the caller keeps it alive.
            com::ComPtr<TestPrinter> printer(new TestPrinter());
            return printer->QueryInterface(iid, object);
        }));
    uint32_t cookie = 0;
    if (com::FAILED(com::CoRegisterClassObject(
            kTestPrinter, factory.Get(), com::CLSCTX_LOCAL_SERVER, com::REGCLS_SINGLEUSE, &cookie)))
        return 2;
    // Runs until the timer set in Invoke quits the loop.
    const int code = QCoreApplication::exec();
    com::CoRevokeClassObject(cookie);
    return code;
}

} // namespace

int main(int argc, char** argv) {
    // Must come before the application object, which picks its platform plugin when constructed. A
    // value already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (com::FAILED(com::CoInitialize()) || com::FAILED(platform::combus::Initialize()))
        return 3;
    // Stays 1 for unknown arguments, the same code Protocol returns when the creation fails.
    int code = 1;
    if (platform::combus::StartedByCom(argc, argv))
        code = Serve();
    else if (argc == 4 && std::string(argv[1]) == "protocol")
        code = Protocol(argv[2], argv[3]);
    // Comes after Serve or Protocol has returned, so their interface pointers are released while
    // the bus is still up.
    platform::combus::Shutdown();
    return code;
}
