// The automation objects' update pass that the document runs after a selection change,
// with 20 open analyses of 10 spectra each (the raw spectrum and nine copies of it) and every
// analysis object's three spectra collections made: the collection of analyses compares
// its items with the document's analyses, and each collection its spectrum objects with
// the analysis's spectra, position by position. Nothing changed, so no object is made or
// dropped: this is the cost every selection change pays. The reference loop of the same
// run walks the document's spectra and looks up the key of each, three times (once per
// collection kind), as a plain loop. Items are spectra.
#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include "analysis/AnalysisCore/AnalysisFile.h"
#include "analysis/AnalysisCore/PKAnalysis.h"
#include "analysis/AnalysisCore/WriteAnalysis.h"
#include "app/Quantview/automation/AutoAnalysis.h"
#include "app/Quantview/automation/AutoApplication.h"
#include "app/Quantview/document/QuantviewDoc.h"
#include "app/Quantview/frame/MainFrm.h"
#include "app/Quantview/program/QuantviewStartup.h"
#include "bench/MainProgramSession.h"
#include "bench/ReferenceRatio.h"
#include "interfaces/PeakoraApplication.h"
#include "platform/com/Activation.h"
#include "platform/fs/FileSystem.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBox.h"
#include "tests/support/PeptideSpectrum.h"
#include "tests/support/TempDir.h"
#include "tools/SampleAnalysis.h"
#include "tools/SampleRegistration.h"

#include <vector>

namespace {

using namespace VEXA::PEAKORA;
using namespace platform::com;
using VEXA::PELT::CPELTPtr;
namespace ui = platform::ui;

constexpr int kAnalyses = 20;
constexpr int kSpectraEach = 10;

void BM_UpdatePassAfterSelectionChange(benchmark::State& state) {
    suite::bench::MainProgramSession session(state);
    if (!session.Ready())
        return;
    {
        const suite::test::TempDir& dir = session.dir;
        CQuantviewDoc* doc = session.doc;
        ComPtr<CSIApplication>& application = session.application;
        suite::test::PeptideSpectrumOptions options;
        options.points = 2000;
        options.peptides = 2;
        std::vector<ComPtr<IDispatch>> held; // the collections, as clients would hold them
        for (int i = 0; i < kAnalyses; ++i) {
            const std::string name = "run" + std::to_string(i);
            std::string error;
            suite::tools::WriteSampleAnalysis(dir / name, suite::test::MakePeptideSpectrum(options),
                                              error);
            const std::string fid = platform::fs::ToSystem(dir / (name + "/1/fid"));
            CWriteAnalysis::ToFile(CReadAnalysis::FromFile(fid));
            doc->OpenAnalysis(fid, CQuantviewDoc::EOpenRequester::Program);
            CPELTPtr<IPKAnalysis> analysis(doc->GetAnalysisByFileName(fid));
            if (!analysis) {
                state.SkipWithError("an analysis did not open");
                return;
            }
            analysis->UndoAllProcessing();
            // Copies of the raw spectrum (each with a creation number of its own) make ten.
            while (analysis->GetSize() < kSpectraEach)
                analysis->Add(CPELTPtr<VEXA::PELT::ISpectrum>(analysis->GetItem(0)->Clone()));
            doc->UpdateDisplay(CPELTPtr<VEXA::PELT::IAnalysis>(analysis));
            CSIAnalysis* object = application->GetAnalysisObject(analysis);
            if (!object) {
                state.SkipWithError("no analysis object");
                return;
            }
            for (auto member : {&CSIAnalysis::E_get_Spectra, &CSIAnalysis::E_get_RawSpectra,
                                &CSIAnalysis::E_get_ResultSpectra}) {
                IDispatch* collection = nullptr;
                (object->*member)(&collection);
                held.emplace_back(collection);
                if (collection)
                    collection->Release();
            }
        }
        long count = 0;
        if (auto* spectra = dynamic_cast<CSISpectra*>(held.front().Get()))
            spectra->get_Count(&count);
        if (count != kSpectraEach) {
            state.SkipWithError("the collections do not show the spectra");
            return;
        }

        uint64_t sink = 0;
        const auto& analyses = doc->GetAnalyses();
        suite::bench::RunAgainstReference(
            state, static_cast<int64_t>(kAnalyses) * kSpectraEach,
            [&] { RunAutomationUpdatePass(); },
            [&] {
                for (int kind = 0; kind < 3; ++kind)
                    for (uint32_t a = 0; a < analyses->GetSize(); ++a) {
                        const auto& analysis = analyses->GetItem(a);
                        sink += doc->GetAnalysisPosition(analysis);
                        for (uint32_t s = 0; s < analysis->GetSize(); ++s)
                            sink += doc->GetSpectrumPosition(analysis->GetItem(s));
                    }
                benchmark::DoNotOptimize(sink);
            });
    }
}

} // namespace

BENCHMARK(BM_UpdatePassAfterSelectionChange)->UseManualTime()->Unit(benchmark::kMicrosecond);
