// The update pass of a spectrum's mass list when its peak list did not change: 1e4 peaks,
// each compared with the peak object at its position (document, key and the same peak),
// so every object stays and none is made or dropped. This is what each redraw of the
// analysis costs a client that holds the mass list. The reference loop of the same run
// walks the peak list and compares each peak with the one remembered at its position.
// Items are peaks.
#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include "analysis/AnalysisCore/AnalysisFile.h"
#include "analysis/AnalysisCore/PKAnalysis.h"
#include "analysis/AnalysisCore/WriteAnalysis.h"
#include "analysis/objects/Peak.h"
#include "app/Quantview/automation/AutoAnalysis.h"
#include "app/Quantview/automation/AutoApplication.h"
#include "app/Quantview/automation/AutoMassList.h"
#include "app/Quantview/automation/AutoSpectra.h"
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

using VEXA::PELT::IPeak;
using VEXA::PELT::IPeakList;

constexpr int kPeaks = 10000;

void BM_UnchangedMassListUpdate(benchmark::State& state) {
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
        std::string error;
        suite::tools::WriteSampleAnalysis(dir / "run", suite::test::MakePeptideSpectrum(options),
                                          error);
        const std::string fid = platform::fs::ToSystem(dir / "run/1/fid");
        CWriteAnalysis::ToFile(CReadAnalysis::FromFile(fid));
        doc->OpenAnalysis(fid, CQuantviewDoc::EOpenRequester::Program);
        CPELTPtr<IPKAnalysis> analysis(doc->GetAnalysisByFileName(fid));
        CSIAnalysis* object = analysis ? application->GetAnalysisObject(analysis) : nullptr;
        if (!object || analysis->GetSize() < 2) {
            state.SkipWithError("no processed spectrum");
            return;
        }
        const CPELTPtr<VEXA::PELT::ISpectrum> spectrum = analysis->GetItem(1);
        const CPELTPtr<IPeakList> peaks = spectrum->GetPeakList();
        if (!peaks) {
            state.SkipWithError("no peak list");
            return;
        }
        // Filled through the storage, which notifies nobody (the windows would follow
        // every single peak), then redrawn once.
        std::vector<CPELTPtr<IPeak>>& storage = peaks->Vector();
        storage.clear();
        for (int i = 0; i < kPeaks; ++i) {
            CPELTPtr<IPeak> peak =
                VEXA::PELT::CPeak::Create(VEXA::PELT::kStandardFinderDefault, nullptr);
            peak->SetMass(500.0 + i * 0.25);
            peak->SetIntensity(1.0 + i % 97);
            storage.push_back(peak);
        }
        doc->UpdateDisplay(CPELTPtr<VEXA::PELT::IAnalysis>(analysis));
        ComPtr<CSISpectra> spectra;
        CreateSpectraCollection(doc,
                                doc->GetAnalysisPosition(CPELTPtr<VEXA::PELT::IAnalysis>(analysis)),
                                ESpectraKind::All, spectra);
        IDispatch* listDispatch = nullptr;
        CSISpectrum* spectrumObject = spectra ? spectra->Items()[1] : nullptr;
        if (spectrumObject)
            spectrumObject->E_get_MassList(&listDispatch);
        ComPtr<IDispatch> held(listDispatch);
        if (listDispatch)
            listDispatch->Release();
        auto* massList = dynamic_cast<CSIMassList*>(listDispatch);
        if (!massList || massList->Items().size() != static_cast<size_t>(kPeaks)) {
            state.SkipWithError("the mass list does not show the peaks");
            return;
        }
        const std::vector<CSIMassPeakInfo*> before = massList->Items();
        std::vector<IPeak*> remembered;
        for (uint32_t i = 0; i < peaks->GetSize(); ++i)
            remembered.push_back(peaks->GetItem(i).Get());

        uint64_t sink = 0;
        suite::bench::RunAgainstReference(
            state, kPeaks, [&] { massList->Update(); },
            [&] {
                const uint32_t size = peaks->GetSize();
                for (uint32_t i = 0; i < size; ++i)
                    sink += peaks->GetItem(i).Get() == remembered[i] ? 1 : 0;
                benchmark::DoNotOptimize(sink);
            });
        if (massList->Items() != before)
            state.SkipWithError("an unchanged peak lost its object");
    }
}

} // namespace

BENCHMARK(BM_UnchangedMassListUpdate)->UseManualTime()->Unit(benchmark::kMicrosecond);
