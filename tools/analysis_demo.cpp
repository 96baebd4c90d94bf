// analysis_demo <analysis folder>: the main road of the program without its windows, on
// an analysis folder (the sample analysis of make-sample-analysis): open it with its
// method, smooth, subtract the baseline, find the peaks with the method's finder,
// annotate the isotope patterns, calibrate against the reference peaks the folder's
// processed part carries, save it with its method file, open it again and compare. It
// prints the time of each step and the peak list.
//
// It works on a copy ("<folder>-processed"), so that the sample stays as it was made and
// every run starts from the same data. The registry it reads is KORVANE_REGISTRY_DIR, or a private
// one beside the analysis folder when that is not set; the parameter definition of the sample is
// written there.

#include "analysis/AnalysisCore/AnalysisFile.h"
#include "analysis/AnalysisCore/PKAnalysis.h"
#include "analysis/QVMethodParams/QVMethodParamRecords.h"
#include "analysis/objects/PELTException.h"
#include "analysis/objects/Peak.h"
#include "app/support/PKException.h"
#include "app/support/RegistryIO.h"
#include "foundation/KivWinGeneric/Registry.h"
#include "platform/crt/Format.h"
#include "platform/fs/FileSystem.h"
#include "services/faultkeeper/MessageLibrary.h"
#include "toolbox/annotation/QuilFinderImp.h"
#include "tools/RoadMemory.h"
#include "tools/RoadSteps.h"
#include "tools/SampleRegistration.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace VEXA::PEAKORA;
using namespace VEXA::PELT;
using platform::crt::Format;
using VEXA::KIV::WINGENERIC::CRegistryHelper;

namespace {

void Say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
}

// Runs a step and prints its name, its time and what it reports.
void Step(const char* name, const std::function<std::string()>& work) {
    const auto start = std::chrono::steady_clock::now();
    const std::string what = work();
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    Say(Format("  %-12s %9.1f ms  %s", name, ms, what.c_str()));
}

const char* FinderName(int algorithm) {
    switch (algorithm) {
    case VEXA::PKMETHODPARAMS::ePeakFinderApex:
        return "standard finder (apex)";
    case VEXA::PKMETHODPARAMS::ePeakFinderCentroid:
        return "standard finder (centroid)";
    case VEXA::PKMETHODPARAMS::ePeakFinderQuil:
        return "isotope-pattern annotation";
    case VEXA::PKMETHODPARAMS::ePeakFinderSum:
        return "sum finder";
    default:
        return "unknown finder";
    }
}

// Why the analysis did not open, or what of it did not read, on one line: the message
// with its inserts, from the message library of its code, the paths in it as a person
// types them and in the letter case of the files on disk; the code and the inserts
// when the library is not there.
std::string Refusal(const CPKException& refusal) {
    Faultkeeper::Inserts inserts{refusal.GetMessage1(), refusal.GetMessage2(),
                                 refusal.GetMessage3(), refusal.GetMessage4(),
                                 refusal.GetMessage5()};
    for (std::string& insert : inserts)
        if (insert.find('\\') != std::string::npos)
            insert = platform::fs::Resolve(insert).value_or(insert);
    const uint32_t code = static_cast<uint32_t>(refusal.GetMessageId());
    // The program's own problems (facility 0x820) have their texts in its library.
    const bool ofProgram = ((code >> 16) & 0x1FFF) == 0x820;
    Faultkeeper::CMessageLibrary library;
    std::string text;
    if (!library.Load(ofProgram ? PEAKORA_MESSAGE_LIBRARY : PELT_MESSAGE_LIBRARY) ||
        !library.FormatMessage(code, Faultkeeper::kLanguageEnglish, inserts, text)) {
        text = Format("error 0x%08X", code);
        for (const std::string& insert : inserts)
            if (!insert.empty())
                text += " '" + insert + "'";
    }
    std::string line;
    for (char c : text) {
        if (c != '\r' && c != '\n')
            line += c;
        else if (!line.empty() && line.back() != ' ')
            line += ' ';
    }
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return Format("error 0x%08X: ", code) + line;
}

// Copies a folder tree into a new folder; false when anything could not be copied. Each
// file is written once in place, unflushed: the copy is the run's starting point, made
// anew from the sample at every run, so there is nothing a flush would keep safe, and the
// save flushes what it writes (16 flushes, a fifth of a second on a busy disk, saved).
bool CopyTree(const std::string& from, const std::string& to) {
    if (!platform::fs::CreateDirectories(to))
        return false;
    std::vector<platform::fs::DirEntry> entries;
    if (!platform::fs::FindFiles(from + "/*", entries))
        return true;
    for (const platform::fs::DirEntry& e : entries) {
        const bool ok = e.isDirectory
                            ? CopyTree(from + "/" + e.name, to + "/" + e.name)
                            : platform::fs::CopyFile(from + "/" + e.name, to + "/" + e.name, true);
        if (!ok)
            return false;
    }
    return true;
}

int Run(const std::string& folder) {
    std::string native = platform::fs::ToNative(platform::fs::ToSystem(folder)).value_or(folder);
    if (!native.empty() && native[0] != '/')
        native = platform::fs::CurrentDirectory() + "/" + native;
    const std::string parent = native.substr(
        0, native.find_last_of('/') == std::string::npos ? 0 : native.find_last_of('/'));
    if (!std::getenv("KORVANE_REGISTRY_DIR"))
        setenv("KORVANE_REGISTRY_DIR",
               ((parent.empty() ? std::string(".") : parent) + "/registry").c_str(), 1);
    const std::string definition =
        (parent.empty() ? std::string(".") : parent) + "/parameter-definition.xml";
    if (!suite::tools::UseSampleParameterDefinition(definition)) {
        Say("cannot write " + definition);
        return 1;
    }
    const std::string copy = native + "-processed";
    platform::fs::RemoveTree(copy);
    if (!CopyTree(native, copy)) {
        Say("cannot copy " + native + " to " + copy);
        return 1;
    }
    const std::string fid = platform::fs::ToSystem(copy) + "\\1\\fid";

    Say("Peakora analysis road on " + copy + " (a copy of " + native + ")");
    CPELTPtr<IPKAnalysis> analysis;
    CPELTPtr<ISpectrum> work;
    std::vector<double> references; // the peaks of the folder's former result
    Step("open", [&] {
        std::vector<CPKException> problems;
        try {
            analysis = CPELTPtr<IPKAnalysis>(CReadAnalysis::FromFile(fid, &problems));
        } catch (const CPKException& refusal) {
            // The program's own refusals (a method that does not fit the spectra) leave the
            // reader as exceptions; they are the open's answer all the same.
            problems.push_back(refusal);
        }
        if (!analysis)
            return std::string("FAILED: the analysis does not open: ") +
                   (problems.empty() ? std::string("no analysis in the folder")
                                     : Refusal(problems.back()));
        const CPELTPtr<IMethod>& method = analysis->GetMethod();
        std::string text = Format("%u spectra, %u points, method \"%s\"", analysis->GetSize(),
                                  analysis->GetItem(0)->GetData()->GetYData()->GetSize(),
                                  method->GetName().c_str());
        for (const CPKException& p : problems)
            text += "; " + Refusal(p);
        // The folder's former result serves its peaks as calibration references and is read
        // no more: the save writes the new result in its place, so it leaves the analysis
        // before the processing adds spectra of its own.
        if (analysis->GetSize() > 1) {
            const CPELTPtr<ISpectrum> reference = analysis->GetItem(1);
            references = PeakMasses(reference->GetPeakList());
            analysis->RemoveSpectrum(reference);
        }
        return text;
    });
    if (!analysis)
        return 1;
    auto params = analysis->GetMethod()->GetParams();
    const int methodFinder = params->GetMassListFindParams().m_iPeakFinderAlgorithm;

    Step("smooth", [&] {
        const CPELTPtr<ISpectrum> raw = analysis->GetItem(0);
        work = analysis->SmoothSpectrum(raw);
        // Nothing after the smoothing reads the raw intensities, and the save leaves the
        // folder's own raw data as they are.
        const bool released = suite::tools::ReleaseRawIntensities(analysis, raw, fid);
        return Format("width %.2f Da, %d cycle(s), a child of the raw spectrum%s",
                      params->GetProcParams().m_dSmoothingWidth,
                      params->GetProcParams().m_iSmoothingCycles,
                      released ? "; raw intensities let go" : "");
    });
    Step("baseline", [&] {
        work = analysis->SubtractBaselineFromSpectrum(work);
        return Format("median baseline, flatness %.2f",
                      params->GetProcParams().m_dBaselineFlatness);
    });
    Step("find peaks", [&] {
        work = analysis->MassListFind(work, 0.0, 0.0, 0.0, 0.0);
        return Format("%u peaks, %s", work->GetPeakList()->GetSize(), FinderName(methodFinder));
    });
    Step("calibrate", [&] {
        using suite::tools::ReferenceCalibration;
        const ReferenceCalibration done =
            suite::tools::CalibrateOnReferencePeaks(analysis, work, references);
        switch (done.outcome) {
        case ReferenceCalibration::Outcome::NoReferencePeak:
            return std::string("no reference peak found; calibration kept");
        case ReferenceCalibration::Outcome::Refused:
            return std::string("the fit was refused; calibration kept");
        case ReferenceCalibration::Outcome::Calibrated:
            break;
        }
        return Format("%d reference peaks, deviation %.2f ppm before, %.2f ppm after",
                      done.references, done.deviationBefore, done.deviationAfter);
    });
    Step("annotate", [&] {
        // The finder's derivatives are free now; at ten million points their room would
        // stay resident beside the annotation's own arrays.
        suite::tools::ReturnFreeHeapOver(size_t{64} << 20);
        const CPELTPtr<IPeakList> finderPeaks = work->GetPeakList().Clone();
        params->GetMassListFindParams().m_iPeakFinderAlgorithm =
            VEXA::PKMETHODPARAMS::ePeakFinderQuil;
        work = analysis->MassListFind(work, 0.0, 0.0, 0.0, 0.0);
        const uint32_t patterns = work->GetPeakList()->GetSize();
        if (patterns > 0)
            return Format("%u monoisotopic peaks, %s", patterns,
                          FinderName(VEXA::PKMETHODPARAMS::ePeakFinderQuil));
        // Nothing annotated: the finder's peaks stay the analysis's result.
        work->SetPeakList(finderPeaks);
        params->GetMassListFindParams().m_iPeakFinderAlgorithm = methodFinder;
        return std::string("no isotope pattern annotated; the finder's peaks are kept");
    });
    std::string methodFile;
    Step("save", [&] {
        CWriteAnalysis::ToFile(CPELTPtr<IAnalysis>(analysis));
        methodFile = analysis->GetMethod()->GetFilePath();
        // The method names its file in the system form; a person reads the native one.
        return "method file " + platform::fs::ForDisplay(methodFile);
    });
    // The list, or its 30 most intense peaks in m/z order when it is longer.
    std::vector<std::string> listLines;
    {
        const CPELTPtr<IPeakList>& list = work->GetPeakList();
        std::vector<std::pair<double, uint32_t>> byIntensity;
        for (uint32_t i = 0; i < list->GetSize(); ++i) {
            double intensity = 0.0;
            list->GetItem(i)->GetIntensity(intensity);
            byIntensity.emplace_back(-intensity, i);
        }
        std::sort(byIntensity.begin(), byIntensity.end());
        if (byIntensity.size() > 30)
            byIntensity.resize(30);
        std::vector<uint32_t> shown;
        for (const auto& entry : byIntensity)
            shown.push_back(entry.second);
        std::sort(shown.begin(), shown.end());
        listLines.push_back(Format("Peak list (%u peaks%s):", list->GetSize(),
                                   shown.size() < list->GetSize() ? ", the 30 most intense" : ""));
        listLines.push_back("        m/z    intensity     S/N  charge");
        for (uint32_t i : shown) {
            const CPELTPtr<IPeak>& peak = list->GetItem(i);
            double m = 0.0, intensity = 0.0, sn = 0.0;
            peak->GetMass(m);
            peak->GetIntensity(intensity);
            peak->GetSignalToNoiseRatio(sn);
            const auto* quil = dynamic_cast<const CQuilPeak*>(peak.Get());
            const int charge = quil ? quil->GetRow().m_nCharge : 0;
            listLines.push_back(Format("  %10.4f %11.1f %7.1f  %s", m, intensity, sn,
                                       charge ? Format("%d", charge).c_str() : "-"));
        }
    }

    bool equal = false;
    // The comparison needs the processed intensities, peak masses and calibration and the
    // method only: the analysis and its spectra are let go before a second copy is read.
    const CPELTPtr<IData1D> intensities = work->GetData()->GetYData();
    const std::vector<double> masses = PeakMasses(work->GetPeakList());
    const std::string calibrator =
        CPELTPtr<ICalibrationObject>(work)->GetCalibration()->GetCalibratorAsString();
    work = CPELTPtr<ISpectrum>();
    analysis = CPELTPtr<IPKAnalysis>();
    // What the analysis held of the heap is free now, but resident until given back.
    suite::tools::ReturnFreeHeap();
    Step("reopen", [&] {
        CPELTPtr<IPKAnalysis> again(CReadAnalysis::FromFile(fid));
        if (!again || again->GetSize() < 2)
            return std::string("FAILED: the saved analysis does not open");
        // The newest result of the first spectrum: the one the road made (an analysis of
        // fragment segments holds the results of the other segments after it).
        CPELTPtr<ISpectrumCollection> roots, results;
        again->GetRootSpectra(roots);
        if (roots && roots->GetSize() > 0)
            again->GetChildSpectra(roots->GetItem(0), true, results);
        if (!results || results->GetSize() == 0)
            return std::string("FAILED: the saved result does not open");
        const CPELTPtr<ISpectrum> processed = results->GetItem(results->GetSize() - 1);
        const std::vector<double>& a = ReadValues(processed->GetData()->GetYData());
        const std::vector<double>& b = ReadValues(intensities);
        double largest = 0.0, worst = 0.0;
        for (double v : b)
            largest = std::max(largest, std::fabs(v));
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            worst = std::max(worst, std::fabs(a[i] - b[i]));
        const std::vector<double> m1 = PeakMasses(processed->GetPeakList());
        bool peaks = m1.size() == masses.size();
        for (size_t i = 0; peaks && i < m1.size(); ++i)
            peaks = std::fabs(m1[i] - masses[i]) <= 1e-9 * masses[i];
        const bool calibration =
            CPELTPtr<ICalibrationObject>(processed)->GetCalibration()->GetCalibratorAsString() ==
            calibrator;
        const bool data = a.size() == b.size() && worst <= largest * 4e-9;
        const bool method = again->GetMethod()->GetParams()->IsEqual(params) &&
                            !CPELTPtr<IModified>(again)->IsModified();
        equal = data && peaks && calibration && method;
        return Format("spectrum %s, %u peaks %s, calibration %s, method %s",
                      data ? "equal" : "DIFFERS", static_cast<unsigned>(m1.size()),
                      peaks ? "equal" : "DIFFER", calibration ? "equal" : "DIFFERS",
                      method ? "equal" : "DIFFERS");
    });
    for (const std::string& line : listLines)
        Say(line);
    Say(equal ? "saved and reopened: equal" : "saved and reopened: NOT EQUAL");
    return equal ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: analysis_demo <analysis folder>\n", stderr);
        return 2;
    }
    // Before the first series is made.
    suite::tools::KeepFreedSeriesForReuse();
    // The road annotates one spectrum per process: the chemical-noise filter's plans are
    // never used again, so they need not stay through the candidate loop.
    VEXA::QUOR::CQuilFinderImp::SetReleaseFilterPlans(true);
    try {
        return Run(argv[1]);
    } catch (const CPKException& e) {
        std::fprintf(stderr, "analysis_demo: error 0x%08X %s\n",
                     static_cast<unsigned>(e.GetMessageId()),
                     platform::fs::ForDisplay(e.GetMessage1()).c_str());
    } catch (CPELTException* e) {
        std::fprintf(stderr, "analysis_demo: error 0x%08X %s\n",
                     static_cast<unsigned>(e->GetCode()),
                     platform::fs::ForDisplay(e->GetInserts()[0]).c_str());
        e->Delete();
    }
    return 1;
}
