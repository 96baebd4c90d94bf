// The report-data server in the main program's process: the printer blocks, the cursor
// over enabled analyses and spectra, graphics as metafiles the drawing layer plays back,
// the peak-list table, single values, and what it answers with no analysis open. And the
// serialised records with the proxy and stub, back to back without a bus.
#include "app/Quantview/tests/ReportDataTestSupport.h"

#include "analysis/AnalysisCore/PeakListTable.h"
#include "analysis/objects/VarTab.h"
#include "app/Quantview/drawing/SpectrumDraw.h"
#include "app/support/RegistryIO.h"

namespace {

using namespace report_test;

// The played graphics are kept for a person to look at.
void KeepPicture(gdi::CMemoryDC& dc, const std::string& name) {
    // KORVANE_SCREENSHOT_DIR picks the folder when it is set, otherwise the build's own
    // DRAWING_PICTURE_DIR does. A file that cannot be opened is passed over without failing the
    // test, because the pictures are no part of what is checked.
    const char* dir = std::getenv("KORVANE_SCREENSHOT_DIR");
    const std::string folder = dir ? dir : DRAWING_PICTURE_DIR;
    platform::fs::CreateDirectories(folder);
    const std::vector<uint8_t> png = dc.Bitmap().ToPng();
    if (FILE* f = std::fopen((folder + "/" + name).c_str(), "wb")) {
        std::fwrite(png.data(), 1, png.size(), f);
        std::fclose(f);
    }
}

// ---------------------------------------------------------------- records and marshalling

TEST(ReportMarshal, RecordsRoundTripAndBadOnesAreRefusedBeforeAnyCall) {
    // Both ranges are marked as given and filled with different numbers, so a field that changed
    // places with another on the way would show up in the comparison after decoding.
    GetGraphicParameter g = SpectraGraphic(eViewList, true, false);
    g.param.spectrum.eRangeX = eRangeGiven;
    g.param.spectrum.dLowMass = 1000.25;
    g.param.spectrum.dHighMass = 2000.5;
    g.param.spectrum.eRangeY = eRangeGiven;
    g.param.spectrum.dHighIntensity = 7.5;
    std::vector<uint8_t> bytes;
    ASSERT_EQ(wire::Encode(g, bytes), com::S_OK);
    // Discriminant, then only the spectrum arm: 2 + 2 + 4 + 4 + 2 + 8 + 8 + 2 + 8 + 8.
    EXPECT_EQ(bytes.size(), 48u);
    GetGraphicParameter back{};
    ASSERT_TRUE(wire::Decode(bytes, back));
    EXPECT_EQ(back.param.spectrum.eView, eViewList);
    EXPECT_EQ(back.param.spectrum.dLowMass, 1000.25);
    EXPECT_EQ(back.param.spectrum.dHighIntensity, 7.5);
    EXPECT_EQ(back.param.spectrum.bDrawLabels, 1);
    // Truncated or padded records are not a record.
    bytes.push_back(0);
    // One byte too many is refused as firmly as one too few: decoding has to use up the record
    // exactly, so 49 bytes do not pass for a 48-byte spectrum record.
    EXPECT_FALSE(wire::Decode(bytes, back));
    // By the sizes listed above, ten bytes end in the middle of a field: 2 + 2 + 4 makes 8, and
    // the next four-byte field is only half there.
    bytes.resize(10);
    EXPECT_FALSE(wire::Decode(bytes, back));

    struct Case {
        const char* what;
        HRESULT hr;
    };
    GetGraphicParameter noArm{};
    noArm.eGraphic = static_cast<EGraphic>(3);
    // 40000 would fit an unsigned 16-bit number, but the largest signed one is 32767. The refusal
    // below therefore holds the encoder to the signed range and keeps the value from being cut
    // down to another view.
    GetGraphicParameter wide = SpectraGraphic(static_cast<ESpectrumView>(40000));
    GetTableParameter table = PeakTable(true, true);
    table.eTable = static_cast<ETable>(1);
    GetSingleParameter single{};
    single.eSingle = static_cast<ESingle>(2);
    IteratorParameter negative{static_cast<EIterator>(-1), eStepFirst};
    std::vector<uint8_t> b;
    // The encode calls all run while this list is being built and share one buffer, so only their
    // result codes mean anything in the loop; the content of b does not.
    for (const Case& c : {Case{"graphic without arm", wire::Encode(noArm, b)},
                          Case{"view beyond 16 bits", wire::Encode(wide, b)},
                          Case{"table without arm", wire::Encode(table, b)},
                          Case{"single without arm", wire::Encode(single, b)},
                          Case{"negative iterator", wire::Encode(negative, b)}})
        EXPECT_TRUE(com::FAILED(c.hr)) << c.what;
    // An iterator without meaning is no union tag: it reaches the server.
    IteratorParameter unknown{static_cast<EIterator>(5), eStepFirst};
    // The encoder checks the range of an iterator, not its meaning: -1 is refused above, 5 passes.
    // Turning down 5 is left to the server, which answers E_FAIL and sets the success value to 0.
    EXPECT_EQ(wire::Encode(unknown, b), com::S_OK);
}

// The two kinds of single value use different arms of the same record. Reading an information item
// back through the parameter arm shows that no name or group came along, and that the decoder left
// those pointers null.
TEST(ReportMarshal, AnInformationItemSendsOnlyItsKey) {
    GetSingleParameter p{};
    p.eSingle = eSingleAnalysisInfo;
    com::Bstr key("Title");
    p.param.info.bstrKey = key.Get();
    std::vector<uint8_t> bytes;
    ASSERT_EQ(wire::Encode(p, bytes), com::S_OK);
    GetSingleParameter back{};
    ASSERT_TRUE(wire::Decode(bytes, back));
    EXPECT_EQ(com::BstrToUtf8(back.param.info.bstrKey), "Title");
    EXPECT_EQ(back.param.parameter.bstrName, nullptr);
    EXPECT_EQ(back.param.parameter.bstrGroup, nullptr);
    // Decoding allocates the texts in the record, and wire::Free gives them back. It has to run
    // before back is decoded into again, since the next decode puts new pointers in their place.
    wire::Free(back);

    // A parameter carries all three, a null text stays null.
    p.eSingle = eSingleParameter;
    // Only the name stays null, between two texts that are set. This way a decoder that skipped
    // the null one and moved the group up into its place would be noticed.
    com::Bstr group("Acquisition");
    p.param.parameter.bstrKey = key.Get();
    p.param.parameter.bstrName = nullptr;
    p.param.parameter.bstrGroup = group.Get();
    ASSERT_EQ(wire::Encode(p, bytes), com::S_OK);
    ASSERT_TRUE(wire::Decode(bytes, back));
    EXPECT_EQ(back.param.parameter.bstrName, nullptr);
    EXPECT_EQ(com::BstrToUtf8(back.param.parameter.bstrGroup), "Acquisition");
    wire::Free(back);
    // A text longer than the record is refused.
    bytes[6] = 0xFF;
    // The same bytes decoded without complaint a few lines up, so the one changed byte is the
    // whole reason for the refusal.
    EXPECT_FALSE(wire::Decode(bytes, back));
}

// A server object that answers from fixed values, to see what the proxy and the stub carry.
class FixedServer final : public com::ComObject<IPKReportInterface> {
public:
    // Keeps the record it was called with, so the test can compare it with what went into the
    // proxy, and answers with a small real metafile. The handle goes out in stg and from then on
    // belongs to the caller.
    HRESULT GetGraphic(GetGraphicParameter para, int32_t w, int32_t h, STGMEDIUM* stg) override {
        graphic = para;
        *stg = STGMEDIUM{};
        stg->tymed = TYMED_ENHMF;
        gdi::CMetaFileDC meta;
        // The frame is in 0.01 mm and simply ten times the requested size, so a call with 40 by 30
        // gives a frame of 400 by 300, which can be recognised on the other side.
        const gdi::CRect frame(0, 0, w * 10, h * 10);
        meta.CreateEnhanced(nullptr, "", &frame, "Peakora");
        meta.Rectangle(0, 0, w, h);
        stg->hEnhMetaFile = meta.CloseEnhanced();
        return com::S_OK;
    }
    // Three different kinds of out value are given on purpose: a text, a number and an empty
    // variant. The marshalling has to carry whatever type the server chose, not only the arrays
    // that the real tables consist of.
    HRESULT GetTable(GetTableParameter, VARIANT in, VARIANT* header, VARIANT* alignment,
                     VARIANT* rows) override {
        columns = com::Variant(in);
        com::Variant(std::string("m/z")).Detach(header);
        com::Variant(int32_t(2)).Detach(alignment);
        com::VariantClear(rows);
        return com::S_OK;
    }
    // Fails with a description attached and leaves the text alone, so the caller can check both
    // the error path and that its own pointer is still null.
    HRESULT GetSingle(GetSingleParameter, BSTR*) override {
        return com::ReportErrorWithSource("test", "The object was deleted.", IID_IPKReportInterface,
                                          com::DISP_E_EXCEPTION);
    }
    HRESULT Iterate(IteratorParameter, int32_t* success) override {
        *success = -1;
        return com::S_OK;
    }
    // A bare failure code with no description, the counterpart to GetSingle: the code has to
    // arrive unchanged here too.
    HRESULT Initialize(VARIANT, VARIANT, VARIANT) override { return com::E_FAIL; }

    GetGraphicParameter graphic{};
    com::Variant columns;
};

// The proxy is given nothing but the stub's IDispatch, so each call is packed into a record,
// passed on through Invoke and unpacked again, just as it would be over the bus but in one process
// and on one call stack.
TEST(ReportMarshal, ProxyAndStubCarryRecordsOutValuesAndErrors) {
    com::ComPtr<FixedServer> server(new FixedServer());
    com::ComPtr<CPKReportInterfaceStub> stub(new CPKReportInterfaceStub(server.Get()));
    com::ComPtr<com::IDispatch> remote;
    ASSERT_EQ(stub->QueryInterface(com::IID_IDispatch, remote.PutVoid()), com::S_OK);
    // By COM convention a caller asks for this interface before it relies on error information.
    // Without the positive answer the description checked further down could be ignored as left
    // over from another call.
    com::ComPtr<com::ISupportErrorInfo> errors;
    ASSERT_EQ(stub->QueryInterface(com::ISupportErrorInfo::kIid, errors.PutVoid()), com::S_OK);
    EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IID_IPKReportInterface), com::S_OK);
    CPKReportInterfaceProxy* raw = new CPKReportInterfaceProxy(remote);
    com::ComPtr<IPKReportInterface> proxy(raw);

    STGMEDIUM stg;
    GetGraphicParameter g = SpectraGraphic(eViewStacked);
    g.param.spectrum.dLowMass = 900.0;
    ASSERT_EQ(proxy->GetGraphic(g, 40, 30, &stg), com::S_OK);
    EXPECT_EQ(server->graphic.param.spectrum.eView, eViewStacked);
    EXPECT_EQ(server->graphic.param.spectrum.dLowMass, 900.0);
    EXPECT_EQ(stg.tymed, TYMED_ENHMF);
    ASSERT_NE(stg.hEnhMetaFile, nullptr);
    gdi::ENHMETAHEADER header;
    ASSERT_TRUE(gdi::GetEnhMetaFileHeader(stg.hEnhMetaFile, &header));
    // FixedServer frames the picture at ten times the width, and 40 * 10 = 400; the - 1 + 1
    // cancels itself out.
    EXPECT_EQ(header.rclFrame.right, 400 - 1 + 1);
    gdi::DeleteEnhMetaFile(stg.hEnhMetaFile);

    // A graphic kind without an arm never reaches the server.
    GetGraphicParameter bad{};
    bad.eGraphic = static_cast<EGraphic>(3);
    // The first call left 900.0 in the server's copy. Clearing it makes the 0.0 expected below
    // proof that the refused call stopped at the proxy.
    server->graphic = {};
    EXPECT_EQ(proxy->GetGraphic(bad, 1, 1, &stg), wire::kInvalidTag);
    // stg is reused from the successful call. A refused call must leave no handle in it, or a
    // caller that cleans up by looking at the handle would delete a metafile that it does not own.
    EXPECT_EQ(stg.hEnhMetaFile, nullptr);
    EXPECT_EQ(server->graphic.param.spectrum.dLowMass, 0.0);

    com::Variant ids = com::Variant::FromArray(com::SafeArrayCreateVector(com::VT_I4, 0, 2));
    // Only the second element is set and later read back, so the check also covers the element
    // size and order of the array, not just its type.
    static_cast<int32_t*>(ids.parray->pvData)[1] = 9;
    com::Variant h, a, r;
    ASSERT_EQ(proxy->GetTable(PeakTable(false, false), ids, &h, &a, &r), com::S_OK);
    EXPECT_EQ(h.ToUtf8(), "m/z");
    EXPECT_EQ(a.ToInt32(), 2);
    EXPECT_EQ(r.vt, com::VT_EMPTY);
    ASSERT_EQ(server->columns.vt, com::VT_ARRAY | com::VT_I4);
    EXPECT_EQ(static_cast<int32_t*>(server->columns.parray->pvData)[1], 9);

    // The server's error information reaches the caller.
    com::BSTR text = nullptr;
    GetSingleParameter s{};
    s.eSingle = eSingleAnalysisInfo;
    EXPECT_EQ(proxy->GetSingle(s, &text), com::DISP_E_EXCEPTION);
    EXPECT_EQ(text, nullptr);
    // Read directly after the failing call and before another one is made, because the description
    // belongs to the latest error.
    EXPECT_EQ(wire::TakeErrorDescription(), "The object was deleted.");

    int32_t success = 0;
    EXPECT_EQ(proxy->Iterate(Step(eIteratorAnalyses, eStepFirst), &success), com::S_OK);
    EXPECT_EQ(success, -1);
    EXPECT_EQ(proxy->Initialize(com::Variant(), com::Variant(), com::Variant()), com::E_FAIL);
}

// ---------------------------------------------------------------- the server in the program

class ReportDataServer : public ::testing::Test {
protected:
    void SetUp() override { host.SetUp(); }
    void TearDown() override {
        // The server goes first, while the document it reads from still exists. The metafile hook
        // is static and outlives the test, so it is put back here as well: an assertion that fails
        // while the hook is replaced leaves the test before its own restoring line.
        server = nullptr;
        CQuantviewLS::s_CreateEnhanced = savedCreate;
        host.TearDown();
    }
    // A server object as a print run makes it: after the analyses are open.
    CQuantviewLS& Server() {
        // One object serves the whole test, because the printer and the positions of both
        // iterations live in it. A test that needs a server without this state makes its own
        // CQuantviewLS instead.
        if (!server)
            server = com::ComPtr<CQuantviewLS>(new CQuantviewLS());
        return *server;
    }
    // Returns the result instead of asserting it, since a second call on the same server is
    // expected to fail. The two blocks travel as byte arrays, as a client in another process would
    // send them.
    HRESULT InitializePdf() {
        return Server().Initialize(com::Variant(), Bytes(PdfDevNames(host.dir / "out.pdf")),
                                   Bytes(PdfDevMode()));
    }
    // An empty bytes on return means that the server gave no metafile, and the result code tells
    // whether that was a failure. The medium type is checked on every outcome, so the server has
    // to set it even when it refuses the call. The handle is deleted once its bytes are copied.
    HRESULT Graphic(const GetGraphicParameter& p, std::vector<uint8_t>& bytes, int w = 1200,
                    int h = 800) {
        STGMEDIUM stg;
        const HRESULT hr = Server().GetGraphic(p, w, h, &stg);
        EXPECT_EQ(stg.tymed, TYMED_ENHMF);
        bytes.clear();
        if (stg.hEnhMetaFile) {
            bytes = gdi::GetEnhMetaFileBytes(stg.hEnhMetaFile);
            gdi::DeleteEnhMetaFile(stg.hEnhMetaFile);
        }
        return hr;
    }
    // 77 is neither 0 nor -1, the two answers the server gives, so a call that forgets to set the
    // success value cannot pass for either of them. This holds for failing calls too.
    int32_t Iterate(EIterator it, EStep step, HRESULT expected = com::S_OK) {
        int32_t success = 77;
        EXPECT_EQ(Server().Iterate(Step(it, step), &success), expected);
        return success;
    }
    // Without hr the call has to succeed; with hr the caller judges the result itself. The key is
    // set through the parameter arm even for an information item, which relies on both arms
    // keeping their key in the same place. Name and group stay null.
    std::string Single(ESingle kind, const std::string& key, HRESULT* hr = nullptr) {
        GetSingleParameter p{};
        p.eSingle = kind;
        com::Bstr k(key);
        p.param.parameter.bstrKey = k.Get();
        com::Bstr text;
        const HRESULT r = Server().GetSingle(p, text.Put());
        if (hr)
            *hr = r;
        else
            EXPECT_EQ(r, com::S_OK) << key;
        return text.Utf8();
    }
    // A variant of another type gives an empty list instead of being read as texts, so a wrong
    // type turns up as a failed comparison and not as a crash.
    static std::vector<std::string> Texts(const com::VARIANT& v) {
        std::vector<std::string> out;
        if (v.vt != (com::VT_ARRAY | com::VT_BSTR))
            return out;
        auto* items = static_cast<com::BSTR*>(v.parray->pvData);
        for (uint32_t i = 0; i < com::SafeArrayCount(v.parray); ++i)
            out.push_back(com::BstrToUtf8(items[i]));
        return out;
    }
    // A table is an array of variants, one for each row, and each of these holds an array of
    // texts, one for each column. A row of the wrong type comes out empty but still counts as a
    // row.
    static std::vector<std::vector<std::string>> Rows(const com::VARIANT& v) {
        std::vector<std::vector<std::string>> out;
        if (v.vt != (com::VT_ARRAY | com::VT_VARIANT))
            return out;
        auto* items = static_cast<com::VARIANT*>(v.parray->pvData);
        for (uint32_t i = 0; i < com::SafeArrayCount(v.parray); ++i)
            out.push_back(Texts(items[i]));
        return out;
    }
    // The range of data values that the object maps to its drawing area, taken from its transform.
    // Comparing these ranges checks the scaling without having to look at a picture.
    static std::pair<double, double> SourceY(const IDrawDataObjectPtr& object) {
        double lo = 0, hi = 0;
        object->GetTransformXYPtr()->GetTransformY()->GetSourceRange(lo, hi);
        return {lo, hi};
    }
    static std::pair<double, double> SourceX(const IDrawDataObjectPtr& object) {
        double lo = 0, hi = 0;
        object->GetTransformXYPtr()->GetTransformX()->GetSourceRange(lo, hi);
        return {lo, hi};
    }

    ReportHost host;
    com::ComPtr<CQuantviewLS> server;
    // Saved when the fixture is built, before a test body can replace the hook, so TearDown has
    // the real function to put back.
    decltype(CQuantviewLS::s_CreateEnhanced) savedCreate = CQuantviewLS::s_CreateEnhanced;
};

TEST_F(ReportDataServer, WithNoAnalysisOpenThereIsNothingToReport) {
    ASSERT_EQ(InitializePdf(), com::S_OK);
    HRESULT hr = com::S_OK;
    Single(eSingleAnalysisInfo, "Title", &hr);
    EXPECT_EQ(hr, com::E_FAIL);
    com::Variant h, a, r;
    EXPECT_EQ(Server().GetTable(PeakTable(true, true), com::Variant(), &h, &a, &r), com::E_FAIL);
    std::vector<uint8_t> emf;
    // A graphic with nothing to draw is a success without a metafile, unlike the table and the
    // single value, which fail when there is no analysis to take them from.
    EXPECT_EQ(Graphic(SpectraGraphic(eViewOverlaid), emf), com::S_OK);
    EXPECT_TRUE(emf.empty());
    EXPECT_EQ(Iterate(eIteratorAnalyses, eStepFirst), 0);
    // Stepping through analyses just finds none, but stepping through spectra needs an analysis to
    // stand on and fails without it. Both still set the success value to 0, so a client's loop
    // ends either way.
    EXPECT_EQ(Iterate(eIteratorSpectra, eStepFirst, com::E_FAIL), 0);
}

TEST_F(ReportDataServer, InitializeTakesOnePdfPrinterAndRefusesBadBlocks) {
    ASSERT_EQ(InitializePdf(), com::S_OK);
    EXPECT_TRUE(Server().HasPrinter());
    // A server keeps the printer it was first given. This is also why each bad block below is
    // tried on a new object: on this one the refusal could come from the printer it already has.
    EXPECT_EQ(InitializePdf(), com::E_FAIL);

    const std::vector<uint8_t> names = PdfDevNames(host.dir / "x.pdf"), mode = PdfDevMode();
    // Takes the block by value, so each case changes its own copy and the sound originals stay
    // usable for the others.
    auto patched = [](std::vector<uint8_t> b, size_t at, uint8_t value) {
        b[at] = value;
        return b;
    };
    std::vector<uint8_t> unterminated = names;
    unterminated.back() = 'x';
    // Only the array is cut to 100 bytes; the dmSize inside still claims the full structure.
    std::vector<uint8_t> shortMode(mode.begin(), mode.begin() + 100);
    struct Case {
        const char* what;
        com::Variant names, mode;
    };
    // Byte 2 of a DEVNAMES block is the low byte of its device offset, and 0xF0 puts that at 240
    // or more. In the mode, the 32-byte device name and three 16-bit fields come first, 32 + 6 =
    // 38, so byte 38 is the low byte of dmDriverExtra and 0x40 claims 64 driver bytes that are not
    // there.
    const Case cases[] = {
        {"device offset past the block", Bytes(patched(names, 2, 0xF0)), Bytes(mode)},
        {"output name without its NUL", Bytes(unterminated), Bytes(mode)},
        {"mode shorter than its dmSize", Bytes(names), Bytes(shortMode)},
        {"driver bytes beyond the array", Bytes(names), Bytes(patched(mode, 38, 0x40))},
        {"names not a byte array", com::Variant(std::string("PDF")), Bytes(mode)},
        {"empty names", Bytes({}), Bytes(mode)},
    };
    for (const Case& c : cases) {
        com::ComPtr<CQuantviewLS> fresh(new CQuantviewLS());
        EXPECT_EQ(fresh->Initialize(com::Variant(), c.names, c.mode), com::E_INVALIDARG) << c.what;
        EXPECT_FALSE(fresh->HasPrinter()) << c.what;
    }
}

TEST_F(ReportDataServer, IteratorsWalkTheEnabledAnalysesAndSpectraInDescriptorOrder) {
    host.OpenThree();
    ASSERT_EQ(InitializePdf(), com::S_OK);
    const auto& a = host.analyses;
    // The walk below depends on these counts: several spectra, at least one, and none. The third
    // analysis makes the inner loop end on its very first step.
    ASSERT_GE(host.EnabledSpectra(a[0]).size(), 2u);
    ASSERT_GE(host.EnabledSpectra(a[1]).size(), 1u);
    ASSERT_TRUE(host.EnabledSpectra(a[2]).empty());

    // Idle: the last enabled analysis (the third) has no enabled spectrum.
    EXPECT_EQ(Server().CurrentAnalysis(), a[2]);
    EXPECT_FALSE(Server().CurrentSpectrum());

    std::vector<CPELTPtr<IAnalysis>> walked;
    std::vector<std::vector<CPELTPtr<ISpectrum>>> spectra;
    // The loop a report layout runs: the first step, then next steps until the answer is 0, with
    // the complete inner loop over the spectra inside each outer step. The current analysis and
    // spectrum are read in the loop body, because outside an iteration the server falls back to
    // its idle choice.
    for (int32_t on = Iterate(eIteratorAnalyses, eStepFirst); on;
         on = Iterate(eIteratorAnalyses, eStepNext)) {
        ASSERT_EQ(on, -1);
        EXPECT_TRUE(Server().IsAnalysesIterating());
        walked.push_back(Server().CurrentAnalysis());
        spectra.emplace_back();
        for (int32_t s = Iterate(eIteratorSpectra, eStepFirst); s;
             s = Iterate(eIteratorSpectra, eStepNext)) {
            ASSERT_EQ(s, -1);
            spectra.back().push_back(Server().CurrentSpectrum());
        }
        EXPECT_FALSE(Server().IsSpectraIterating());
        // Bounds the loop, so a cursor that never reaches its end fails the test instead of
        // hanging it.
        ASSERT_LT(walked.size(), 10u);
    }
    EXPECT_FALSE(Server().IsAnalysesIterating());
    ASSERT_EQ(walked.size(), 3u) << "the disabled analysis is skipped";
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(walked[i], a[i]);
        EXPECT_EQ(spectra[i], host.EnabledSpectra(a[i])) << i;
    }
    // A step past the end stays at the end.
    EXPECT_EQ(Iterate(eIteratorAnalyses, eStepNext), 0);

    // An iterator without meaning gives nothing to stand on.
    int32_t success = 77;
    EXPECT_EQ(Server().Iterate(Step(static_cast<EIterator>(5), eStepFirst), &success), com::E_FAIL);
    EXPECT_EQ(success, 0);

    // Idle again after closing the third: the second analysis and its last spectrum.
    host.doc->CloseAnalysis(host.doc->GetAnalysisPosition(a[2]), CQuantviewDoc::ANSWER_NO, false);
    // A new object has no iteration behind it and so shows the idle choice for the documents open
    // now.
    com::ComPtr<CQuantviewLS> next(new CQuantviewLS());
    EXPECT_EQ(next->CurrentAnalysis(), a[1]);
    EXPECT_EQ(next->CurrentSpectrum(), host.EnabledSpectra(a[1]).back());
}

TEST_F(ReportDataServer, AnUnfinishedSpectraIterationEndsWithTheNextAnalysesIteration) {
    host.OpenThree();
    ASSERT_EQ(InitializePdf(), com::S_OK);
    ASSERT_EQ(Iterate(eIteratorAnalyses, eStepFirst), -1);
    ASSERT_EQ(Iterate(eIteratorSpectra, eStepFirst), -1);
    ASSERT_TRUE(Server().IsSpectraIterating());
    // The layout's inner iteration stopped early; the next run starts with the analyses.
    ASSERT_EQ(Iterate(eIteratorAnalyses, eStepFirst), -1);
    // Starting over with the analyses has to drop the inner position too. Otherwise the report
    // would still stand on a spectrum from the abandoned run.
    EXPECT_FALSE(Server().IsSpectraIterating());
    const auto objects =
        Server().SpectrumDrawObjects(SpectraGraphic(eViewList).param.spectrum, {0, 0, 800, 600});
    // The list view makes one draw object per spectrum, so the count shows that the graphic covers
    // all enabled spectra of the first analysis and not just the one where the inner iteration
    // stopped.
    EXPECT_EQ(objects.size(), host.EnabledSpectra(host.analyses[0]).size());
}

TEST_F(ReportDataServer, GraphicsAreMetafilesForThePrinterThatPlayBack) {
    host.OpenThree();
    ASSERT_EQ(InitializePdf(), com::S_OK);
    gdi::CDC probe;
    ASSERT_TRUE(gdi::CreatePrinterDC(probe, PdfDevNames(host.dir / "probe.pdf"), PdfDevMode()));
    const int w = 1500, h = 900;
    // The width is rounded to whole millimetres first and only then multiplied into 0.01 mm. On a
    // device with 210 mm across 2100 pixels, 1501 pixels are 150.1 mm, rounded to 150, giving
    // 15000; multiplying first would give 15010. The expected value has to follow the same order
    // to match exactly.
    const int frameW = 100 * gdi::MulDiv(w + 1, probe.GetDeviceCaps(gdi::HORZSIZE),
                                         probe.GetDeviceCaps(gdi::HORZRES));
    const int frameH = 100 * gdi::MulDiv(h + 1, probe.GetDeviceCaps(gdi::VERTSIZE),
                                         probe.GetDeviceCaps(gdi::VERTRES));
    probe.DeleteDC();

    GetGraphicParameter display{};
    display.eGraphic = eGraphicDisplay;
    int picture = 0;
    for (const GetGraphicParameter& p :
         {SpectraGraphic(eViewOverlaid, true, true), SpectraGraphic(eViewStacked),
          SpectraGraphic(eViewList, true), LegendGraphic(), display}) {
        std::vector<uint8_t> emf;
        ASSERT_EQ(Graphic(p, emf, w, h), com::S_OK) << p.eGraphic;
        ASSERT_FALSE(emf.empty()) << p.eGraphic;
        // The bytes are turned back into a handle, as a receiver in another process has to do, so
        // what is played below is what was sent and not the server's own object.
        gdi::HENHMETAFILE played =
            gdi::SetEnhMetaFileBits(static_cast<uint32_t>(emf.size()), emf.data());
        ASSERT_NE(played, nullptr) << p.eGraphic;
        gdi::ENHMETAHEADER header;
        ASSERT_TRUE(gdi::GetEnhMetaFileHeader(played, &header));
        // The display graphic only has to exist and play back; its frame is not compared with the
        // requested size.
        if (p.eGraphic != eGraphicDisplay) {
            EXPECT_EQ(header.rclFrame.right, frameW) << p.eGraphic;
            EXPECT_EQ(header.rclFrame.bottom, frameH) << p.eGraphic;
        }
        gdi::CMemoryDC target;
        // Half of 1500 by 900, so the picture keeps its proportions. The white fill gives the
        // drawing a known background, since a metafile need not paint every pixel.
        ASSERT_TRUE(target.Create(nullptr, 750, 450));
        const gdi::CRect all(0, 0, 750, 450);
        target.FillSolidRect(all, gdi::RGB(255, 255, 255));
        EXPECT_TRUE(gdi::PlayEnhMetaFile(&target, played, &all)) << p.eGraphic;
        gdi::DeleteEnhMetaFile(played);
        KeepPicture(target, "report-graphic-" + std::to_string(picture++) + ".png");
        // Curves are recorded as polylines, with 32-bit or 16-bit points. Either form counts, so
        // the check does not depend on which one the recording chose.
        if (p.eGraphic == eGraphicSpectra) {
            EXPECT_GT(CountRecords(emf, gdi::EMR_POLYLINE) + CountRecords(emf, gdi::EMR_POLYLINE16),
                      0u);
        }
    }

    // The legend names every enabled spectrum of every enabled analysis.
    std::vector<uint8_t> legend;
    ASSERT_EQ(Graphic(LegendGraphic(), legend), com::S_OK);
    const std::vector<std::string> texts = EmfTexts(legend);
    size_t expected = 0;
    for (const auto& a : host.analyses)
        for (const auto& s : host.EnabledSpectra(a)) {
            ++expected;
            EXPECT_NE(std::find(texts.begin(), texts.end(), host.doc->GetSpectrumText(s)),
                      texts.end());
        }
    // Together with the search above, the equal count means that the legend holds one text for
    // each spectrum and no other text.
    EXPECT_EQ(texts.size(), expected);

    // An out-of-range kind that reaches the server: E_INVALIDARG and no metafile.
    GetGraphicParameter bad{};
    bad.eGraphic = static_cast<EGraphic>(3);
    std::vector<uint8_t> none;
    EXPECT_EQ(Graphic(bad, none), com::E_INVALIDARG);
    EXPECT_TRUE(none.empty());

    // A metafile that cannot be made fails the call; nothing to draw does not.
    CQuantviewLS::s_CreateEnhanced = [](gdi::CMetaFileDC&, CDC*, const CRect&, const std::string&) {
        return false;
    };
    // The hook now refuses every metafile, so a graphic that does have spectra to draw must report
    // the failure and not pass for an empty one.
    EXPECT_EQ(Graphic(SpectraGraphic(eViewOverlaid), none), com::E_FAIL);
    EXPECT_TRUE(none.empty());
    // Restored before the next graphic, so that its missing metafile can only come from there
    // being nothing to draw.
    CQuantviewLS::s_CreateEnhanced = savedCreate;
    ASSERT_EQ(Iterate(eIteratorAnalyses, eStepFirst), -1);
    ASSERT_EQ(Iterate(eIteratorAnalyses, eStepNext), -1);
    ASSERT_EQ(Iterate(eIteratorAnalyses, eStepNext), -1);
    ASSERT_EQ(Iterate(eIteratorSpectra, eStepFirst), 0) << "the third analysis shows no spectrum";
    EXPECT_EQ(Graphic(SpectraGraphic(eViewOverlaid), none), com::S_OK);
    EXPECT_TRUE(none.empty());
}

TEST_F(ReportDataServer, OverlayAndStackLabelTheLastSpectrumAndTheListGivesEachItsOwnRange) {
    host.OpenThree();
    ASSERT_EQ(InitializePdf(), com::S_OK);
    ASSERT_EQ(Iterate(eIteratorAnalyses, eStepFirst), -1);
    const auto spectra = host.EnabledSpectra(host.analyses[0]);
    ASSERT_GE(spectra.size(), 2u);
    const CRect rect(0, 0, 1200, 800);

    for (ESpectrumView view : {eViewOverlaid, eViewStacked}) {
        const auto objects =
            Server().SpectrumDrawObjects(SpectraGraphic(view, true, true).param.spectrum, rect);
        // Overlay and stack put all spectra into one draw object, while the list view further down
        // gives each spectrum its own.
        ASSERT_EQ(objects.size(), 1u);
        auto multiple = boost::dynamic_pointer_cast<CDrawMultipleSpectra>(objects[0]);
        ASSERT_TRUE(multiple);
        EXPECT_EQ(multiple->m_bStacked, view == eViewStacked);
        EXPECT_EQ(multiple->m_crFrameColor, gdi::RGB(128, 128, 128));
        ASSERT_EQ(multiple->m_infos.size(), spectra.size());
        for (size_t i = 0; i < spectra.size(); ++i) {
            // Labels and peaks are asked for in the parameter, yet only the last spectrum gets
            // them; with two spectra the flags come out as false, true.
            const bool last = i + 1 == spectra.size();
            EXPECT_EQ(multiple->m_infos[i].m_pSpectrum, spectra[i]);
            EXPECT_EQ(multiple->m_infos[i].m_bDrawLabels, last) << i;
            EXPECT_EQ(multiple->m_infos[i].m_bDrawPeaks, last) << i;
            EXPECT_FALSE(multiple->m_infos[i].m_bSelectedPeaksOnly);
        }
    }

    const auto list = Server().SpectrumDrawObjects(SpectraGraphic(eViewList).param.spectrum, rect);
    ASSERT_EQ(list.size(), spectra.size());
    const auto overlay =
        Server().SpectrumDrawObjects(SpectraGraphic(eViewOverlaid).param.spectrum, rect);
    const auto shared = SourceY(overlay[0]);
    for (size_t i = 0; i < spectra.size(); ++i) {
        const auto own = SourceY(list[i]);
        double lo = 0, hi = 0;
        const auto y = spectra[i]->GetMinMaxY();
        // The expected range comes from the same function the views use, fed with the smallest and
        // largest intensity of this one spectrum. That includes whatever margin the function adds,
        // so the test need not know it.
        CBaseView::CalculateYDisplayRange(y.first, y.second, &lo, &hi, nullptr, nullptr);
        EXPECT_DOUBLE_EQ(own.first, lo) << i;
        EXPECT_DOUBLE_EQ(own.second, hi) << i;
        // The shared axis of the overlay has to enclose the range of each spectrum, or the higher
        // ones would be cut off.
        EXPECT_LE(shared.first, own.first);
        EXPECT_GE(shared.second, own.second);
    }
    // Without a difference between the two, the comparison of own ranges would also pass for a
    // list view that used one range for all.
    EXPECT_NE(SourceY(list[0]), SourceY(list[1]))
        << "the raw and processed spectra differ in height";

    // A given mass range holds; an empty one falls back to the data's range.
    auto ranged = SpectraGraphic(eViewOverlaid).param.spectrum;
    ranged.eRangeX = eRangeGiven;
    ranged.dLowMass = 1500.0;
    ranged.dHighMass = 2500.0;
    EXPECT_EQ(SourceX(Server().SpectrumDrawObjects(ranged, rect)[0]),
              std::make_pair(1500.0, 2500.0));
    // Low and high are now both 2500, a range of no width that could not be scaled to the drawing.
    // The result has to equal that of the overlay made without a given range.
    ranged.dLowMass = 2500.0;
    EXPECT_EQ(SourceX(Server().SpectrumDrawObjects(ranged, rect)[0]), SourceX(overlay[0]));
    ranged.dHighMass = 2500.0;
    EXPECT_EQ(SourceX(Server().SpectrumDrawObjects(ranged, rect)[0]), SourceX(overlay[0]));
}

TEST_F(ReportDataServer, PeakTablesFollowTheMethodLayoutOrAColumnListAndTheirSort) {
    host.OpenThree();
    ASSERT_EQ(InitializePdf(), com::S_OK);
    // The current spectrum: the processed spectrum of the first analysis carries peaks.
    ASSERT_EQ(Iterate(eIteratorAnalyses, eStepFirst), -1);
    const auto spectra = host.EnabledSpectra(host.analyses[0]);
    CPELTPtr<ISpectrum> peaked;
    ASSERT_EQ(Iterate(eIteratorSpectra, eStepFirst), -1);
    // Steps on until the current spectrum has more than three peaks, enough for the limit of two
    // rows below to really cut something. The peak list is tested for null before its size is
    // asked for. Running out of spectra ends the test through the assertion, so the loop cannot go
    // on for ever.
    while (!(Server().CurrentSpectrum()->GetPeakList() &&
             Server().CurrentSpectrum()->GetPeakList()->GetSize() > 3))
        ASSERT_EQ(Iterate(eIteratorSpectra, eStepNext), -1) << "no spectrum with peaks";
    peaked = Server().CurrentSpectrum();
    const CPELTPtr<IPKAnalysis> analysis(host.analyses[0]);
    const auto& params = *analysis->GetMethod()->GetParams();
    const auto& layout = params.GetMassListLayoutParams();
    const int precision = params.GetDisplayParams().m_iMassPrecision;
    const int rowCount = static_cast<int>(peaked->GetPeakList()->GetSize());

    // The method's layout, sorted as the mass list sorts.
    CMassListWnd& massList = host.frame->GetMassListWnd();
    CTableEx expected;
    // The expected table is built directly from the peak list with the window's present sort
    // column and direction, a positive order meaning ascending. The server therefore has to take
    // its sort from the window when the parameter leaves it open.
    CCntrlFillMSPeakListTable(peaked->GetPeakList())
        .FillTableSorted(expected, layout, precision, massList.GetSortType(),
                         massList.GetSortOrder() > 0);
    com::Variant h, a, r;
    ASSERT_EQ(Server().GetTable(PeakTable(true, true), com::Variant(), &h, &a, &r), com::S_OK);
    EXPECT_EQ(Texts(h),
              std::vector<std::string>(expected.m_Header.begin(), expected.m_Header.end()));
    ASSERT_EQ(a.vt, com::VT_ARRAY | com::VT_UI4);
    // One alignment for each column of the layout, not for each row; the value is the same 2 that
    // the other process sees.
    ASSERT_EQ(com::SafeArrayCount(a.parray), layout.m_aColumnIDs.size());
    for (uint32_t i = 0; i < com::SafeArrayCount(a.parray); ++i)
        EXPECT_EQ(static_cast<uint32_t*>(a.parray->pvData)[i], 2u);
    const auto rows = Rows(r);
    ASSERT_EQ(rows.size(), static_cast<size_t>(rowCount));
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i], std::vector<std::string>(expected[i].begin(), expected[i].end())) << i;

    // A column list (intensity, then m/z), sorted by intensity descending.
    com::Variant ids = com::Variant::FromArray(com::SafeArrayCreateVector(com::VT_I4, 0, 2));
    // The order of the ids is the order of the columns in the result, which puts the intensity
    // into column 0, where the comparison below reads it.
    static_cast<int32_t*>(ids.parray->pvData)[0] = CCntrlFillMSPeakListTable::eIntensity;
    static_cast<int32_t*>(ids.parray->pvData)[1] = CCntrlFillMSPeakListTable::eMass;
    ASSERT_EQ(
        Server().GetTable(PeakTable(false, false, CCntrlFillMSPeakListTable::eIntensity, false),
                          ids, &h, &a, &r),
        com::S_OK);
    EXPECT_EQ(Texts(h).size(), 2u);
    EXPECT_EQ(com::SafeArrayCount(a.parray), 2u);
    const auto byIntensity = Rows(r);
    ASSERT_EQ(byIntensity.size(), static_cast<size_t>(rowCount));
    // The cells are texts, so they are turned into numbers before comparing: as text "900" would
    // sort after "1000". Equal neighbours are allowed, since rounding for display can make two
    // intensities the same.
    for (size_t i = 1; i < byIntensity.size(); ++i)
        EXPECT_GE(std::atof(byIntensity[i - 1][0].c_str()), std::atof(byIntensity[i][0].c_str()))
            << i;

    // Row limits: only a count within the rows cuts them.
    struct Limit {
        EPrintPeaks print;
        int count;
        size_t rows;
    };
    // A count of 0 is a real limit and gives no rows, while -1 and a count above the number of
    // rows leave the table whole. With all peaks asked for, the count of 2 is ignored.
    for (const Limit& l : {Limit{ePrintFirstPeaks, 2, 2u}, Limit{ePrintFirstPeaks, 0, 0u},
                           Limit{ePrintFirstPeaks, -1, static_cast<size_t>(rowCount)},
                           Limit{ePrintFirstPeaks, rowCount + 5, static_cast<size_t>(rowCount)},
                           Limit{ePrintAllPeaks, 2, static_cast<size_t>(rowCount)}}) {
        ASSERT_EQ(Server().GetTable(PeakTable(true, false, 1, true, l.print, l.count),
                                    com::Variant(), &h, &a, &r),
                  com::S_OK);
        EXPECT_EQ(Rows(r).size(), l.rows) << l.count;
    }

    // A column list that is no list.
    EXPECT_EQ(Server().GetTable(PeakTable(false, false), com::Variant(int32_t(1)), &h, &a, &r),
              com::E_INVALIDARG);
    // The out pointers are checked as well: a missing header is refused even though the other two
    // could have been filled.
    EXPECT_EQ(Server().GetTable(PeakTable(true, true), com::Variant(), nullptr, &a, &r),
              com::E_POINTER);
}

TEST_F(ReportDataServer, SingleValuesOfTheCurrentAnalysisAndSpectrum) {
    host.OpenThree();
    ASSERT_EQ(InitializePdf(), com::S_OK);
    ASSERT_EQ(Iterate(eIteratorAnalyses, eStepFirst), -1);
    const auto& analysis = host.analyses[0];
    EXPECT_EQ(Single(eSingleAnalysisInfo, "CountOfSpectra"), std::to_string(analysis->GetSize()));
    std::string date;
    ASSERT_TRUE(analysis->GetMetaData()->GetDateTime());
    analysis->GetMetaData()->GetDateTime()->ToString(date);
    EXPECT_EQ(Single(eSingleAnalysisInfo, "Date"), date);
    // An unknown key is no error. Single is called without hr here, so it also asserts S_OK, and a
    // report shows an empty field in its place.
    EXPECT_EQ(Single(eSingleAnalysisInfo, "NoSuchItem"), "");

    // A parameter of the current spectrum: its value, a blank and its unit.
    const CPELTPtr<ISpectrum> spectrum = Server().CurrentSpectrum();
    ASSERT_TRUE(spectrum && spectrum->GetVarTab());
    // Takes whichever parameter comes first, so the test does not depend on a particular name
    // being in the sample.
    auto it = spectrum->GetVarTab()->Begin();
    ASSERT_NE(it, spectrum->GetVarTab()->End());
    const std::string name = it->first;
    std::string value, unit;
    it->second->GetValueAsString(value);
    it->second->GetUnit(unit);
    // A value of 500 with the unit shots reads "500 shots". The blank is part of the expected text
    // even for a parameter whose unit is empty.
    EXPECT_EQ(Single(eSingleParameter, name), value + " " + unit);
    EXPECT_EQ(Single(eSingleParameter, "NoSuchParameter"), "");

    HRESULT hr = com::S_OK;
    // An unknown kind fails, in contrast to an unknown key of a known kind, which gives an empty
    // text.
    Single(static_cast<ESingle>(4), "Title", &hr);
    EXPECT_EQ(hr, com::E_FAIL);
    // The third analysis has no enabled spectrum: no parameter to read.
    ASSERT_EQ(Iterate(eIteratorAnalyses, eStepNext), -1);
    ASSERT_EQ(Iterate(eIteratorAnalyses, eStepNext), -1);
    // The same name gave a value for the first analysis, so the failure now comes from the missing
    // spectrum and not from the name.
    Single(eSingleParameter, name, &hr);
    EXPECT_EQ(hr, com::E_FAIL);
}

} // namespace

namespace {

using namespace report_test;

TEST_F(ReportDataServer, TheClassIsRegisteredForItsProgramAndRemovedAgain) {
    // The path is only written into the entries and compared again below; the program is never
    // started, so it need not exist.
    ASSERT_EQ(WriteReportDataServerEntries("/opt/peakora/bin/Peakora"), com::S_OK);
    com::CLSID clsid{};
    // The lookup uses the name without a version, while the ProgID stored under the class carries
    // the .1. Both forms have to be registered for this to work.
    ASSERT_EQ(com::CLSIDFromProgID("Vexa.Peakora.PeakoraLS", &clsid), com::S_OK);
    EXPECT_EQ(clsid, CLSID_PeakoraLS);
    auto store = com::GetClassStore();
    ASSERT_TRUE(store);
    const std::string key = com::ClassKey(CLSID_PeakoraLS);
    // An empty value name reads the key's default value. ReadString gives an optional, and
    // value_or turns a missing entry into a plain failed comparison.
    EXPECT_EQ(store->ReadString(key + "\\LocalServer32", "").value_or(""),
              "/opt/peakora/bin/Peakora");
    EXPECT_EQ(store->ReadString(key + "\\ProgID", "").value_or(""), "Vexa.Peakora.PeakoraLS.1");
    EXPECT_EQ(store->ReadString(key, "").value_or(""), "Korvane PeakoraLS Class");
    EXPECT_FALSE(store->ReadString(key, "AppID")) << "no AppID value";
    EXPECT_FALSE(store->ReadString(key + "\\TypeLib", "")) << "no type library";

    ASSERT_EQ(RemoveReportDataServerEntries(), com::S_OK);
    // The name must stop resolving and the program's path must be gone too, or a client could
    // still try to start a server that is no longer registered.
    EXPECT_TRUE(com::FAILED(com::CLSIDFromProgID("Vexa.Peakora.PeakoraLS", &clsid)));
    EXPECT_FALSE(store->ReadString(key + "\\LocalServer32", ""));
}

} // namespace
