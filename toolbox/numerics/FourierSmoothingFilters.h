#pragma once
// Two smoothing strategies of the filter facade that work in the frequency domain through
// the FFT facade. Both change the intensities y (N points) in place; x is not read.
//
// - Fourier smoothing (type 9, CFourierParameter): a low-pass filter over overlapping
//   windows of FourierWidth points (128 if unset): each window is detrended by the line
//   from its first point rising by its end-to-end difference, transformed, every bin from
//   UpperCutOff (10 if unset) on cleared, transformed back and cross-faded with its
//   neighbours over a quarter window. Cycles (1 if unset) repeat it on its own result.
// - Chemical-noise smoothing (type 10, CChemNoiseParameter): removes the component that
//   repeats once per mass unit. For each nominal mass a segment of a few mass units is
//   transformed, the level of the one-per-mass-unit harmonic is estimated from the last
//   DaAnalysisWidth (5 if unset) segments, that harmonic reduced and every other bin
//   multiplied by 1 - DataDamping (0 if unset). The largest change per segment is the
//   noise level of the smoothing result. Needs the parameter set's calibrator. Only
//   the harmonic's bin of a segment's transform is read and every other bin changes by
//   one factor, so the filter sums that bin and adds its changed wave to the damped input
//   instead of transforming both ways. The segments of a block run on all cores (see
//   Parallel.h); the harmonic's level, which depends on the segments before, and the
//   writing, where a later segment overwrites the points it shares with an earlier one,
//   go in mass order, so the result is that of one core. The input is not copied whole:
//   only the points the next block's segments share with those already written are kept
//   aside.
//
// Status: 1 success; 1902 unsuitable parameters or data (y unchanged, except that the
// chemical-noise filter's refusal for too narrow a mass range leaves y damped); 1900 a
// caught exception (the chemical-noise filter leaves y damped where no segment was
// written); a failing transform's status otherwise.

#include <vector>

#include "toolbox/numerics/FFT.h"
#include "toolbox/numerics/FilterBase.h"

namespace VEXA::QUOR {

class CFourierSmoothImp : public CSmoothingFilterImp {
public:
    CFourierSmoothImp();
    using CFilterBaseImp::Filter;
    void Filter(std::vector<double>* x, std::vector<double>* y, int& error) override;

private:
    CFFT m_fft{CFFT::FFTW};
};

class CChemicalNoiseSmoothImp : public CSmoothingFilterImp {
public:
    CChemicalNoiseSmoothImp();
    using CFilterBaseImp::Filter;
    void Filter(std::vector<double>* x, std::vector<double>* y, int& error) override;

    // Process-wide, off by default: asked by a process that filters once and needs the
    // memory more than plans kept for a next spectrum. The filter makes no transform plans
    // (it computes the one bin it reads), so there is nothing to give back; the setting is
    // kept for its callers and changes no number.
    static void SetReleasePlansAtLastUse(bool release);
    static bool ReleasesPlansAtLastUse();
};

} // namespace VEXA::QUOR
