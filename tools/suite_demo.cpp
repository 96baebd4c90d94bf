// The main job's computational core, the first part of scripts/run: a synthetic
// MALDI-TOF peptide spectrum (about 30 averagine isotope patterns between 800 and 4000 Da
// on an exponential baseline, with noise), Savitzky-Golay smoothing and a median baseline
// through the filter facade, the sum peak finder and the isotope-pattern annotation
// through the finder facade. It prints the time of each step and the monoisotopic peaks.

#include "platform/crt/Format.h"
#include "tests/support/PeptideSpectrum.h"
#include "toolbox/annotation/QuilParameter.h"
#include "toolbox/annotation/QuilResult.h"
#include "toolbox/numerics/BaseLineParameter.h"
#include "toolbox/numerics/FilterBase.h"
#include "toolbox/numerics/FilterParameter.h"
#include "toolbox/numerics/QUORVersion.h"
#include "toolbox/peaks/FinderBase.h"
#include "toolbox/peaks/SumPeakFinderParameter.h"
#include "toolbox/peaks/SumPeakFinderResult.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using platform::crt::Format;
using namespace VEXA::QUOR;

namespace {

// The newline is joined on before the single fputs call, so callers pass a line without its
// ending.
void Say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
}

// Runs the step and prints its name, time and what it says of itself.
void Step(const char* name, const std::function<std::string()>& run) {
    // The steady clock cannot jump when the system time is changed, so the difference is a true
    // elapsed time. The step's result is stored before the clock is read again; formatting and
    // printing the line therefore stay out of the measured time.
    const auto start = std::chrono::steady_clock::now();
    const std::string said = run();
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    Say(Format("  %-14s %8.1f ms  %s", name, ms, said));
}

} // namespace

// The steps run in order and share the spectrum by reference: both filters get a pointer to its
// intensities, so whatever they write there is what the two finders later read. Reordering the
// steps changes the input of those after them.
int main() {
    Say(Format("Peakora suite, toolbox %s (build %s): the computational core", QUORVersionString,
               QUORMasterbuildString));
    suite::test::PeptideSpectrum s;
    Step("spectrum", [&] {
        s = suite::test::MakePeptideSpectrum();
        // The masses must not be empty here, since front and back have no defined result on an
        // empty vector.
        return Format("%d points, %d isotope patterns, %.1f to %.1f Da",
                      static_cast<int>(s.intensities.size()), static_cast<int>(s.peaks.size()),
                      s.masses.front(), s.masses.back());
    });
    // The filters and the sum finder take the axis by non-const pointer. This copy keeps the
    // spectrum's own masses out of their reach, and the annotation step copies its axis from those
    // again.
    std::vector<double> x = s.masses;
    Step("smooth", [&] {
        CSavitskyGolayParameter sg;
        sg.Set_Cycles(1);
        sg.Set_SmoothingWidth(5);
        int status = 0;
        // The filter takes its parameters on construction, so they must be complete by this line.
        // The finders below differ: they are built from a kind alone and need SetParameter before
        // Detect.
        CFilterBase filter(CFilterBase::SAVITSKY_GOLAY_SMOOTH, sg, status);
        filter.Filter(&x, &s.intensities, status);
        return Format("Savitzky-Golay, width 5: status %d", status);
    });
    Step("baseline", [&] {
        CMedianBaseLineParameter median;
        median.Set_Calibrator(s.calibrator);
        median.Set_Flatness(0.5);
        int status = 0;
        CFilterBase filter(CFilterBase::MEDIAN_BASELINE, median, status);
        filter.Filter(&x, &s.intensities, status);
        return Format("median baseline, flatness 0.5: status %d", status);
    });
    Step("sum finder", [&] {
        CSumPeakFinderParameter p;
        p.Set_Calibrator(s.calibrator);
        p.Set_Noise(144.0);
        p.Set_ThreshSN(3.0);
        p.Set_PeakWidth(0.3);
        int status = 0;
        CFinderBase finder(CFinderBase::SUM_FINDER);
        finder.SetParameter(p, status);
        // The finder works on a copy, so nothing it does to the intensities can reach the
        // annotation step.
        std::vector<double> y = s.intensities;
        finder.Detect(&x, &y, status);
        CSumPeakFinderResult peaks;
        // A separate status keeps the one from Detect intact for the printed line.
        int resultStatus = 0;
        finder.GetResult(peaks, resultStatus);
        return Format("%d peaks above S/N 3: status %d", static_cast<int>(peaks.Get_Size()),
                      status);
    });
    // Declared outside the step because the table below reads the rows after the timing has ended.
    CQuilResult rows;
    Step("annotation", [&] {
        CQuilParameter p;
        p.Set_Calibrator(s.calibrator);
        p.Set_ThreshSN(3.0);
        int status = 0;
        CFinderBase finder(CFinderBase::QUIL_FINDER);
        finder.SetParameter(p, status);
        std::vector<double> axis = s.masses, y = s.intensities;
        finder.Detect(&axis, &y, status);
        int resultStatus = 0;
        finder.GetResult(rows, resultStatus);
        return Format("%d monoisotopic peaks: status %d",
                      static_cast<int>(rows.GetResultRef().size()), status);
    });
    Say("  monoisotopic m/z  charge  intensity    width      area  resolution  goodness");
    // The column widths match the heading printed above; change both together.
    for (const auto& r : rows.GetResultRef())
        Say(Format("  %16.4f  %6d  %9.1f  %7.4f  %8.1f  %10.0f  %8.3g", r.m_dMassMIso, r.m_nCharge,
                   r.m_dIntensity, r.m_dWidth, r.m_dArea, r.m_dResolution, r.m_dGoodness));
    return 0;
}
