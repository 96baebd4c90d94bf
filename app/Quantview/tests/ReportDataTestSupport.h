/*
 * Builds the input that report tests hand to the program and reads back the metafile bytes it
 * returns. Small free functions fill the parameter structures for spectra, legend, iterator and
 * peak table requests and encode the printer blocks, while two readers walk the records of a
 * metafile. ReportHost owns the running program: SetUp must come first, because the methods that
 * open, show and hide analyses go through the document pointer it fills, and TearDown closes the
 * frame again.
 */
#pragma once
// The main program as a print run meets it: the document and the main frame made by the
// program's template, sample analyses opened into them, some spectra and analyses
// disabled; the printer blocks of a PDF printer; the texts a metafile draws.

#include "app/Quantview/document/QuantviewDoc.h"
#include "app/Quantview/frame/MainFrm.h"
#include "app/Quantview/printing/QuantviewLS.h"
#include "app/Quantview/program/QuantviewApp.h"
#include "app/Quantview/tests/FrameTestSupport.h"
#include "app/Quantview/tests/ScaleControls.h"

#include "analysis/AnalysisCore/AnalysisFile.h"
#include "analysis/AnalysisCore/PKAnalysis.h"
#include "analysis/AnalysisCore/WriteAnalysis.h"
#include "app/support/RegistryIO.h"
#include "foundation/KivWinGeneric/Registry.h"
#include "interfaces/ReportInterfaceMarshal.h"
#include "platform/com/Activation.h"
#include "platform/com/ClassStore.h"
#include "platform/fs/FileSystem.h"
#include "platform/gdi/PrinterSetup.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBox.h"
#include "tests/support/PeptideSpectrum.h"
#include "tests/support/TempDir.h"
#include "tools/SampleAnalysis.h"
#include "tools/SampleDefinition.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>
#include <vector>

namespace report_test {

using namespace VEXA::PEAKORA;
using namespace PKReportIFaceLib;
namespace com = platform::com;
namespace gdi = platform::gdi;
namespace ui = platform::ui;
using VEXA::PELT::CPELTPtr;
using VEXA::PELT::IAnalysis;
using VEXA::PELT::ISpectrum;

inline com::Variant Bytes(const std::vector<uint8_t>& b) {
    return com::Variant::Bytes(b.data(), b.size());
}

// The device name here and dmDeviceName in PdfDevMode are both "PDF"; change them together so the
// two blocks keep naming one printer. The path of the output file takes the place of the port.
inline std::vector<uint8_t> PdfDevNames(const std::string& pdf) {
    return gdi::EncodeDevNames({"", "PDF", pdf, 0});
}
inline std::vector<uint8_t> PdfDevMode() {
    gdi::DEVMODE mode;
    mode.dmDeviceName = "PDF";
    mode.dmPrintQuality = 300;
    mode.dmYResolution = 300;
    return gdi::EncodeDevMode(mode);
}

// The braces zero the whole structure first, so fields not assigned here reach the program as zero
// or false.
inline GetGraphicParameter SpectraGraphic(ESpectrumView view, bool labels = false,
                                          bool peaks = false) {
    GetGraphicParameter p{};
    p.eGraphic = eGraphicSpectra;
    p.param.spectrum.eView = view;
    p.param.spectrum.bDrawLabels = labels;
    p.param.spectrum.bDrawPeaks = peaks;
    return p;
}
inline GetGraphicParameter LegendGraphic() {
    GetGraphicParameter p{};
    p.eGraphic = eGraphicLegend;
    return p;
}
inline IteratorParameter Step(EIterator it, EStep step) {
    return {it, step};
}

inline GetTableParameter PeakTable(bool layoutFromProgram, bool sortFromProgram, int column = 1,
                                   bool ascending = true, EPrintPeaks print = ePrintAllPeaks,
                                   int count = 0) {
    GetTableParameter p{};
    p.eTable = eTablePeakList;
    // Values are matched to the fields by position, so their order has to follow the declaration
    // of msPeakList.
    p.param.msPeakList = {layoutFromProgram, sortFromProgram, column, ascending, print, count};
    return p;
}

// The texts the metafile draws (its wide text records), in order.
inline std::vector<std::string> EmfTexts(const std::vector<uint8_t>& bytes) {
    std::vector<std::string> texts;
    std::vector<gdi::EmfRecord> records;
    if (!gdi::ReadEmfRecords(bytes, records))
        return texts;
    // Reads four bytes, lowest first, so 05 00 00 00 gives 5. It checks no bounds; callers must
    // know the record is long enough.
    auto u32 = [&](size_t at) {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= static_cast<uint32_t>(bytes[at + i]) << (8 * i);
        return v;
    };
    for (const gdi::EmfRecord& r : records) {
        // The fixed part of a wide text record is 76 bytes, so this test must precede the reads at
        // 44 and 48.
        if (r.type != gdi::EMR_EXTTEXTOUTW || r.size < 76)
            continue;
        // Character count and string offset; the offset counts from the start of the record, not
        // of the file.
        const uint32_t count = u32(r.offset + 44), at = u32(r.offset + 48);
        // With the string at 76 and 5 characters, the record needs at least 86 bytes, otherwise it
        // is skipped. The 2ull makes the sum 64 bits wide, so a huge count cannot wrap round and
        // pass.
        if (at + 2ull * count > r.size)
            continue;
        std::u16string text;
        for (uint32_t i = 0; i < count; ++i)
            text.push_back(static_cast<char16_t>(bytes[r.offset + at + 2 * i] |
                                                 bytes[r.offset + at + 2 * i + 1] << 8));
        texts.push_back(platform::crt::Utf16ToUtf8(text));
    }
    return texts;
}

// Compares the type alone, so text records that EmfTexts skips for their size are counted here.
inline size_t CountRecords(const std::vector<uint8_t>& bytes, uint32_t type) {
    std::vector<gdi::EmfRecord> records;
    gdi::ReadEmfRecords(bytes, records);
    size_t n = 0;
    for (const auto& r : records)
        n += r.type == type;
    return n;
}

// The frame, the document and the tree of the program, with the scale controls
// registered from the build tree.
class ReportHost {
public:
    ReportHost() : registry("KORVANE_REGISTRY_DIR", dir / "registry") {}

    void SetUp() {
        ASSERT_TRUE(suite::frames::RegisterDefinition(dir.path()));
        ui::InitUi();
        ui::Headless::Enable(true);
        ui::Headless::Clear();
        ASSERT_TRUE(scales.Register());
        // Kept before the replacement below, so that TearDown can put it back. The replacement
        // answers no to every question about saving, whatever the arguments.
        savedAsk = CQuantviewDoc::s_AskForSave;
        CQuantviewDoc::s_AskForSave = [](const std::string&, bool) {
            return static_cast<int>(CQuantviewDoc::ANSWER_NO);
        };
        ASSERT_TRUE(suite::frames::MakeTemplateFrame(app, docTemplate, doc, frame, 1000, 700));
    }

    void TearDown() {
        // SendMessage returns only after the close is handled, so the frame goes while the save
        // answer, headless mode and scale controls are still in place. A window already closed is
        // left alone.
        if (frame && ui::IsWindow(frame->m_hWnd))
            frame->SendMessage(ui::WM_CLOSE);
        CQuantviewDoc::s_AskForSave = savedAsk;
        // The application object outlives TearDown and must not keep pointing at the closed frame.
        app.m_pMainWnd = nullptr;
        ui::Headless::Enable(false);
        scales.Release();
    }

    // A sample analysis written to its folder and opened as File Open does.
    CPELTPtr<IAnalysis> Open(const std::string& name, uint32_t seed, int32_t points = 4000) {
        suite::test::PeptideSpectrumOptions options;
        options.points = points;
        options.peptides = 6;
        options.seed = seed;
        std::string error;
        // EXPECT, since ASSERT returns without a value and cannot be used in a function that
        // returns a pointer.
        EXPECT_TRUE(suite::tools::WriteSampleAnalysis(
            dir / name, suite::test::MakePeptideSpectrum(options), error))
            << error;
        const std::string fid = platform::fs::ToSystem(dir / (name + "/1/fid"));
        // The analysis is read and written back once before the document opens it from the same
        // path.
        CWriteAnalysis::ToFile(CReadAnalysis::FromFile(fid));
        doc->OpenAnalysis(fid);
        return doc->GetAnalysisByFileName(fid);
    }

    // The enabled spectra of an analysis in descriptor order, as the document keeps them.
    std::vector<CPELTPtr<ISpectrum>> EnabledSpectra(const CPELTPtr<IAnalysis>& analysis) {
        CDataDescriptorArray keys;
        doc->GetEnabledSpectraDescriptors(keys, doc->GetAnalysisPosition(analysis));
        keys.Sort();
        std::vector<CPELTPtr<ISpectrum>> out;
        for (int i = 0; i < keys.GetSize(); ++i)
            out.push_back(doc->GetSpectrum(keys[i]));
        return out;
    }
    // A spectrum shown or not, as the tree's check box sets it.
    void SetShown(const CPELTPtr<IAnalysis>& analysis, uint32_t index, bool shown) {
        analysis->GetItem(index)->SetEnabled(shown);
        doc->UpdateDisplay(analysis);
    }
    void DisableAnalysis(const CPELTPtr<IAnalysis>& analysis) {
        // A descriptor made from the position alone addresses the analysis as a whole, not one
        // spectrum.
        doc->EnableAnalysis(CDataDescriptor(doc->GetAnalysisPosition(analysis)), false, true);
    }

    // Three analyses: all spectra of the first shown, the first spectrum of the second
    // hidden, every spectrum of the third hidden; a fourth disabled as a whole.
    void OpenThree() {
        analyses.push_back(Open("run1", 11));
        analyses.push_back(Open("run2", 22));
        analyses.push_back(Open("run3", 33));
        hidden = Open("run4", 44);
        for (const auto& a : analyses)
            for (uint32_t i = 0; i < a->GetSize(); ++i)
                SetShown(a, i, true);
        // Hiding spectrum 0 must leave at least one other shown, or the second analysis would be
        // the same case as the third.
        ASSERT_GE(analyses[1]->GetSize(), 2u);
        SetShown(analyses[1], 0, false);
        for (uint32_t i = 0; i < analyses[2]->GetSize(); ++i)
            SetShown(analyses[2], i, false);
        DisableAnalysis(hidden);
    }

    // Members are built in this order and destroyed in reverse: the registry path needs the
    // folder, and the analyses are released before the application and the folder go.
    suite::test::TempDir dir;
    suite::test::ScopedEnv registry;
    CQuantviewApp app;
    ui::CSingleDocTemplate* docTemplate = nullptr;
    CQuantviewDoc* doc = nullptr;
    CMainFrame* frame = nullptr;
    std::vector<CPELTPtr<IAnalysis>> analyses;
    // Kept apart from the vector, so loops over analyses do not touch the disabled one.
    CPELTPtr<IAnalysis> hidden;
    suite::frames::ScaleControls scales;
    std::function<int(const std::string&, bool)> savedAsk;
};

} // namespace report_test
