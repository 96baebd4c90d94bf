#pragma once
// The pattern fitter of the annotation: fits the theoretical isotope pattern of one
// candidate (the input record's current working pattern) to the segment of the spectrum
// it covers, with one of the pattern models, trying up to three start positions, and
// writes the best fit (position, width, height, their errors, chi-square, area,
// resolution and the model curve) into an output record. Positions and widths inside
// are fractional data indices; masses go through the input record's calibrator.
//
// All arrays are owned here and reused from pattern to pattern: they only grow, the
// point arrays to twice the largest segment seen. The models work inside them and
// allocate nothing per iteration.

#include <vector>

#include "toolbox/annotation/QuilWorkingRecords.h"
#include "toolbox/numerics/NRMarquardt.h"
#include "toolbox/numerics/QUORError.h"

namespace VEXA::QUOR {

class CGaussPattern;

class CMrqQuil {
public:
    CMrqQuil();
    CMrqQuil(const CMrqQuil& other) = default;
    CMrqQuil& operator=(const CMrqQuil& other) = default;
    ~CMrqQuil() = default;

    // Fits the current working pattern of input and fills output. 1 a fit was found and
    // written; 401 no try gave a fit inside the segment, the tailed refit failed or left
    // it, or a fitting loop failed; 402 the final height is negative or not a number (the
    // record is filled all the same); 417 missing input or arrays, a failed allocation or
    // a candidate index outside the candidate list; 432 the current pattern index is out
    // of range or the pattern has no masses; else the code of a failed calibrator
    // conversion.
    CQUORError::ERRORCODES Quil_pattern(CQuilInputData* input, CQuilOutputData* output);

    // First and last data index of the segment that the current working pattern covers
    // for peaks of the given FWHM (Da), inside the data. Without a current pattern with
    // masses, first = 0 and last = -1.
    void CalcSegmentSize(const CQuilInputData& input, double width, int& first, int& last) const;

    // Grows the arrays to the current pattern and segment sizes and resets every sigma to
    // 1; status 417 when that fails.
    void ReallocWorkingArrays();

    // The model curve of a fit is taken from the Marquardt routine's values at the
    // parameters the fit ended with (on by default); off evaluates the model again, as
    // the comparison of the tests does.
    void SetReuseSettledValues(bool reuse) { m_reuseSettledValues = reuse; }

    CQUORError::ERRORCODES GetStatus() const { return m_status; }
    int GetSegmentSize() const { return m_segmentSize; }
    int GetPatternCapacity() const { return m_patternCapacity; }
    int GetPointCapacity() const { return m_pointCapacity; }
    // Chi-square sigma of local point j of the current segment.
    double GetSigmaData(int j) const { return m_sigmaData[static_cast<size_t>(j)]; }

protected:
    // The fitting loops; each returns 1, or 401 with chisq 2^1023.
    CQUORError::ERRORCODES NLFit2(CGaussPattern& model, double& chisq, double* a,
                                  const double* lower, const double* upper, double scale,
                                  double* variances);
    CQUORError::ERRORCODES NLFit3(CGaussPattern& model, double& chisq, double* a,
                                  const double* lower, const double* upper, double scale,
                                  double* variances);
    CQUORError::ERRORCODES NLFit3TraplinGaussian(CGaussPattern& model, double& chisq, double* a,
                                                 const double* lower, const double* upper,
                                                 double scale, double* variances);
    // Chi-square sigma of the points within 0.5 Da of the first pattern mass: inner inside,
    // outer at the two end points.
    void SetSigmaData(const CQuilInputData& input, double inner, double outer);
    // Area, FWHM and resolution of the fit from its height and sigma.
    void GaussAreaPattern(const CQuilInputData& input, CQuilOutputData& output);

private:
    CNRMarquardt m_mrq;
    int m_patternCapacity = 10;
    int n_peaksPattern = 0;
    int m_pointCapacity = 800;
    int m_segmentSize = 0;
    std::vector<double> m_indicesTheory;   // pattern peak positions, fractional indices
    std::vector<double> m_indices0Theory;  // the same relative to the first peak
    std::vector<double> m_indicesData;     // data index of each segment point
    std::vector<double> m_intensitiesData; // intensities of the segment
    std::vector<double> m_sigmaData;       // chi-square sigma of each point
    std::vector<double> m_derivativeRows;  // derivative rows for the final model curve
    std::vector<double> m_work[4];         // the models' work arrays
    CQUORError::ERRORCODES m_status = 1;
    bool m_reuseSettledValues = true;
};

} // namespace VEXA::QUOR
