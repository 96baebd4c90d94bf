#pragma once
// Kernel, relaxation and wavelet smoothing strategies of the filter facade. Each smooths
// the intensities y (N points) in place; x is not read; widths count data points. A
// failed check of the parameters or the data reports 1902 and leaves y unchanged; a
// caught exception reports 1900. Cycles repeat the whole procedure on its own result.
//
// - Gauss (type 2): convolution with a normalised Gaussian of sigma SigmaWidth and half
//   width ceil(2 GaussWidth sigma); at the ends the kernel is truncated, not renormalised.
// - Moving average (type 3): the mean of 2w+1 points, the end values repeated outside.
// - Laplace (type 11): in-place second-difference relaxation, forward then backward; the
//   end points stay.
// - Haar (type 12): the Haar hierarchy of the series keeps only its largest coefficients
//   (about CompressionRate N of them) and the mean term.
// - Laplace-rough (type 13): third-difference roughness corrections of neighbouring pairs.

#include <vector>

#include "toolbox/numerics/FilterBase.h"

namespace VEXA::QUOR {

class CGaussSmoothImp : public CSmoothingFilterImp {
public:
    CGaussSmoothImp();
    using CFilterBaseImp::Filter;
    void Filter(std::vector<double>* x, std::vector<double>* y, int& error) override;
};

class CSquareSmoothImp : public CSmoothingFilterImp {
public:
    CSquareSmoothImp();
    using CFilterBaseImp::Filter;
    void Filter(std::vector<double>* x, std::vector<double>* y, int& error) override;
};

class CLaplaceSmoothImp : public CSmoothingFilterImp {
public:
    CLaplaceSmoothImp();
    using CFilterBaseImp::Filter;
    void Filter(std::vector<double>* x, std::vector<double>* y, int& error) override;
};

class CHaarSmoothImp : public CSmoothingFilterImp {
public:
    CHaarSmoothImp();
    using CFilterBaseImp::Filter;
    void Filter(std::vector<double>* x, std::vector<double>* y, int& error) override;
};

class CLaplaceRoughImp : public CSmoothingFilterImp {
public:
    CLaplaceRoughImp();
    using CFilterBaseImp::Filter;
    void Filter(std::vector<double>* x, std::vector<double>* y, int& error) override;
};

// The arithmetic of the Gauss and moving-average filters over raw arrays, for the
// strategies and their benchmark: no allocation, no virtual call per point.
namespace SmoothingKernels {
// The normalised Gaussian weights w[0..2H] for k = -H..H.
void GaussKernel(int sigma, int halfWidth, double* weights);
// out[i] = sum_k w[k + H] in[i + k] over 0 <= i + k < n.
void Convolve(const double* in, double* out, size_t n, const double* weights, int halfWidth);
// out[i] = (1 / (2w + 1)) sum_{k=-w..w} in[clamp(i + k, 0, n - 1)].
void MovingAverage(const double* in, double* out, size_t n, int w);
} // namespace SmoothingKernels

} // namespace VEXA::QUOR
