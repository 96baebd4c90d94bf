#pragma once
// The isotope-pattern models the pattern fitter hands to the Marquardt step routines.
// Each model lays one theoretical pattern (relative positions and intensities) over a
// segment of the spectrum and, for the nonlinear parameters in the parameter vector,
// computes the model value and the derivatives at every point. The linear intensity
// scale is not fitted by the Marquardt routine: each model solves it by linear least
// squares on every call and writes it back into the parameter vector.
//
// Parameter vectors (index units; "position" is the index of the first pattern peak):
//   CGaussPatternV3        position, sigma, 0 (written), amplitude (written)
//   CGaussPatternV1        position, sigma, offset (written), amplitude (written)
//   CTraplinGaussPatternV2 group position, sigma, first-peak position, 0 (written),
//                          amplitude (written)
//   CExpModGaussPatternV3  position, sigma, tail tau, 0 (written), amplitude (written)
//
// A model owns no memory but a few numbers per pattern line: the segment, the pattern and
// the work arrays (each at least as long as the segment) belong to the caller and are
// reused from call to call.

#include <vector>

#include "toolbox/annotation/GaussPattern.h"

namespace VEXA::QUOR {

// The segment and the pattern laid over it, as every model holds them.
struct tagPatternSegment {
    int nPeaks;
    int nPoints;
    const double* axis;              // data index of each point (consecutive whole numbers)
    const double* intensities;       // measured intensity of each point
    const double* relativePositions; // pattern peak positions relative to the first (0, ascending)
    const std::vector<double>& patternIntensities;

    // The scan start for peak k + 1 after peak k: moves on by the peak spacing, but never
    // into the window of the next peak (centre nextCentre), so the jump saves the rescan
    // without dropping a point that belongs to that window.
    int NextMarker(int marker, int k, double nextCentre, double sigma) const;
};

// Gaussian pattern; the amplitude is weighted, the points in the first peak's window
// counting four times. Derivative columns (position, sigma) are delivered without the
// factor amplitude / sigma, which the two-parameter Marquardt routines apply.
class CGaussPatternV3 : public CGaussPattern {
public:
    CGaussPatternV3(int nPeaks, int nPoints, const double* axis, const double* intensities,
                    const double* relativePositions, const std::vector<double>& patternIntensities,
                    std::vector<double>& values, std::vector<double>& positionDerivatives,
                    std::vector<double>& widthDerivatives, std::vector<double>& weights)
        : m_seg{nPeaks, nPoints, axis, intensities, relativePositions, patternIntensities},
          m_f(values), m_dPosition(positionDerivatives), m_dWidth(widthDerivatives), m_w(weights) {}
    ~CGaussPatternV3() override {}

    void ValuesDerivatives(NLFITPAR* fit) override;

private:
    tagPatternSegment m_seg;
    std::vector<double>& m_f;
    std::vector<double>& m_dPosition;
    std::vector<double>& m_dWidth;
    std::vector<double>& m_w;
};

// Gaussian pattern over a constant offset: offset and amplitude by an unweighted
// straight-line fit. Derivative columns as in CGaussPatternV3.
class CGaussPatternV1 : public CGaussPattern {
public:
    CGaussPatternV1(int nPeaks, int nPoints, const double* axis, const double* intensities,
                    const double* relativePositions, const std::vector<double>& patternIntensities,
                    std::vector<double>& values, std::vector<double>& positionDerivatives,
                    std::vector<double>& widthDerivatives)
        : m_seg{nPeaks, nPoints, axis, intensities, relativePositions, patternIntensities},
          m_f(values), m_dPosition(positionDerivatives), m_dWidth(widthDerivatives) {}
    ~CGaussPatternV1() override {}

    void ValuesDerivatives(NLFITPAR* fit) override;

private:
    tagPatternSegment m_seg;
    std::vector<double>& m_f;
    std::vector<double>& m_dPosition;
    std::vector<double>& m_dWidth;
};

// Ion-trap pattern: the first peak has a position of its own, the others move as a
// group; peaks are Gaussians divided by sigma. Derivatives are forward differences of the
// amplitude-fitted model (steps of 0.001 index for the positions, a factor 1.001 for
// sigma, each divided by 0.001), three columns.
class CTraplinGaussPatternV2 : public CGaussPattern {
public:
    CTraplinGaussPatternV2(int nPeaks, int nPoints, const double* axis, const double* intensities,
                           const double* relativePositions,
                           const std::vector<double>& patternIntensities, std::vector<double>& base,
                           std::vector<double>& groupShifted, std::vector<double>& widened,
                           std::vector<double>& firstShifted)
        : m_seg{nPeaks, nPoints, axis, intensities, relativePositions, patternIntensities},
          m_f0(base), m_f1(groupShifted), m_f2(widened), m_f3(firstShifted) {}
    ~CTraplinGaussPatternV2() override {}

    void ValuesDerivatives(NLFITPAR* fit) override;

private:
    tagPatternSegment m_seg;
    std::vector<double>& m_f0;
    std::vector<double>& m_f1;
    std::vector<double>& m_f2;
    std::vector<double>& m_f3;
};

// Pattern of exponentially modified Gaussians (tailing toward higher index) with
// analytic derivatives; columns (position, sigma, tau), already scaled by the amplitude.
// A tau below 0.01 sigma is evaluated as 0.01 sigma; the parameter vector keeps it. Every
// point weighs 1 in the amplitude fit.
class CExpModGaussPatternV3 : public CGaussPattern {
public:
    CExpModGaussPatternV3(int nPeaks, int nPoints, const double* axis, const double* intensities,
                          const double* relativePositions,
                          const std::vector<double>& patternIntensities,
                          std::vector<double>& positionDerivatives, std::vector<double>& values,
                          std::vector<double>& tailDerivatives,
                          std::vector<double>& widthDerivatives);
    ~CExpModGaussPatternV3() override {}

    void ValuesDerivatives(NLFITPAR* fit) override;

private:
    friend class CExpModGaussPatternV3Probe; // the tests' access to myExp

    // The exponential by a rational form for 0 < |x| < 0.693 (relative error about 2e-10
    // there), the ordinary one elsewhere. Not used by the model.
    static double myExp(double x);

    tagPatternSegment m_seg;
    std::vector<double>& m_D;
    std::vector<double>& m_F;
    std::vector<double>& m_T;
    std::vector<double>& m_S;
    // The axis never falls, so what each line touches is one run found by bisection.
    bool m_axisRises;
    // Per line: its first point with a term that is not zero, its first point with u >= -5
    // (or right of it), and the tail cut.
    struct SRun {
        int begin = 0, rising = 0, end = 0;
    };
    std::vector<SRun> m_runs;
};

} // namespace VEXA::QUOR
