#include "toolbox/numerics/SmoothingFilters.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "toolbox/calibration/Calibrator.h"
#include "toolbox/numerics/ElementFunctions.h"
#include "toolbox/numerics/QUORVersion.h"

namespace VEXA::QUOR {

// ---- kernels ----

namespace SmoothingKernels {

void GaussKernel(int sigma, int halfWidth, double* weights) {
    const double s = sigma;
    const double norm = s * std::sqrt(2.0 * std::numbers::pi);
    double sum = 0.0;
    for (int k = -halfWidth; k <= halfWidth; ++k) {
        const double kk = k;
        const double w = std::exp(-kk * kk / (2.0 * s * s)) / norm;
        weights[k + halfWidth] = w;
        sum += w;
    }
    for (int k = 0; k <= 2 * halfWidth; ++k)
        weights[k] /= sum;
}

namespace {

// Outputs are computed in blocks: each output still sums its terms in kernel order, but
// the block's outputs advance together, so the additions of neighbouring points overlap.
constexpr size_t kBlock = 32;

// acc[b] = sum_j w[j] src[b + j] for the block's COUNT outputs (a constant count lets the
// compiler keep the block in vector registers). Unweighted sums add the plain values.
template <size_t COUNT, bool WEIGHTED>
void BlockSums(const double* src, const double* weights, size_t width, double* acc) {
    for (size_t b = 0; b < COUNT; ++b)
        acc[b] = 0.0;
    for (size_t j = 0; j < width; ++j) {
        const double* row = src + j;
        if constexpr (WEIGHTED) {
            const double w = weights[j];
            for (size_t b = 0; b < COUNT; ++b)
                acc[b] += w * row[b];
        } else {
            for (size_t b = 0; b < COUNT; ++b)
                acc[b] += row[b];
        }
    }
}

// Weighted: out[i] = sum_j w[j] in[i - H + j] (the Gauss weights carry their norm).
// Unweighted: out[i] = scale * sum_j in[i - H + j]. For i in [begin, end), every term
// inside the series.
template <bool WEIGHTED>
void InteriorSums(const double* in, double* out, size_t begin, size_t end, const double* weights,
                  size_t width, size_t halfWidth, double scale) {
    double acc[kBlock];
    size_t i0 = begin;
    for (; i0 + kBlock <= end; i0 += kBlock) {
        BlockSums<kBlock, WEIGHTED>(in + (i0 - halfWidth), weights, width, acc);
        for (size_t b = 0; b < kBlock; ++b)
            out[i0 + b] = WEIGHTED ? acc[b] : scale * acc[b];
    }
    for (; i0 < end; ++i0) {
        BlockSums<1, WEIGHTED>(in + (i0 - halfWidth), weights, width, acc);
        out[i0] = WEIGHTED ? acc[0] : scale * acc[0];
    }
}

} // namespace

void Convolve(const double* in, double* out, size_t n, const double* weights, int halfWidth) {
    const size_t h = static_cast<size_t>(halfWidth);
    const size_t width = 2 * h + 1;
    // Points closer than H to an end: only the neighbours that exist.
    const auto edge = [&](size_t i) {
        const size_t kFirst = i < h ? h - i : 0;                   // first weight index used
        const size_t kLast = std::min(width - 1, h + (n - 1 - i)); // last one
        double sum = 0.0;
        for (size_t k = kFirst; k <= kLast; ++k)
            sum += weights[k] * in[i + k - h];
        out[i] = sum;
    };
    if (n > 2 * h) {
        for (size_t i = 0; i < h; ++i)
            edge(i);
        InteriorSums<true>(in, out, h, n - h, weights, width, h, 1.0);
        for (size_t i = n - h; i < n; ++i)
            edge(i);
    } else {
        for (size_t i = 0; i < n; ++i)
            edge(i);
    }
}

void MovingAverage(const double* in, double* out, size_t n, int w) {
    const size_t h = static_cast<size_t>(w);
    const double scale = 1.0 / (2.0 * w + 1.0);
    const auto edge = [&](size_t i) {
        double sum = 0.0;
        for (int k = -w; k <= w; ++k) {
            const std::ptrdiff_t j = std::clamp<std::ptrdiff_t>(
                static_cast<std::ptrdiff_t>(i) + k, 0, static_cast<std::ptrdiff_t>(n) - 1);
            sum += in[j];
        }
        out[i] = scale * sum;
    };
    if (n <= 2 * h) {
        for (size_t i = 0; i < n; ++i)
            edge(i);
        return;
    }
    for (size_t i = 0; i < h; ++i)
        edge(i);
    InteriorSums<false>(in, out, h, n - h, nullptr, 2 * h + 1, h, scale);
    for (size_t i = n - h; i < n; ++i)
        edge(i);
}

} // namespace SmoothingKernels

// ---- Gauss (type 2) ----

CGaussSmoothImp::CGaussSmoothImp() {
    m_parameter = new CGaussParameter();
}

void CGaussSmoothImp::Filter(std::vector<double>* /*x*/, std::vector<double>* y, int& error) {
    error = FilterStatus::OK;
    try {
        const auto& p = static_cast<const CGaussParameter&>(*m_parameter);
        int sigma = 5, gaussWidth = 5, cycles = 1;
        p.Get_SigmaWidth(sigma);
        p.Get_GaussWidth(gaussWidth);
        p.Get_Cycles(cycles);
        const size_t n = y ? y->size() : 0;
        if (cycles < 1 || n == 0 || sigma <= 0 || gaussWidth <= 0) {
            error = FilterStatus::UNSUITABLE;
            return;
        }
        // In 64 bits: widths near the int limit must not wrap.
        int64_t halfWidth = 2 * static_cast<int64_t>(gaussWidth) * sigma;
        if (halfWidth == 0)
            halfWidth = 2;
        if (static_cast<int64_t>(n) <= halfWidth) {
            error = FilterStatus::UNSUITABLE;
            return;
        }
        const int h = static_cast<int>(halfWidth);
        std::vector<double> weights(static_cast<size_t>(2 * h + 1));
        SmoothingKernels::GaussKernel(sigma, h, weights.data());
        std::vector<double> source(n);
        for (int cycle = 0; cycle < cycles; ++cycle) {
            std::copy(y->begin(), y->end(), source.begin());
            SmoothingKernels::Convolve(source.data(), y->data(), n, weights.data(), h);
        }
    } catch (...) {
        error = FilterStatus::EXCEPTION;
    }
}

// ---- moving average (type 3) ----

CSquareSmoothImp::CSquareSmoothImp() {
    m_parameter = new CSquareParameter();
}

void CSquareSmoothImp::Filter(std::vector<double>* /*x*/, std::vector<double>* y, int& error) {
    error = FilterStatus::OK;
    try {
        const auto& p = static_cast<const CSquareParameter&>(*m_parameter);
        int w = 5, cycles = 1;
        p.Get_SmoothingWidth(w);
        p.Get_Cycles(cycles);
        const size_t n = y ? y->size() : 0;
        if (cycles < 1 || n == 0 || w < 0 || n <= static_cast<size_t>(w)) {
            error = FilterStatus::UNSUITABLE;
            return;
        }
        std::vector<double> out(n);
        for (int cycle = 0; cycle < cycles; ++cycle) {
            SmoothingKernels::MovingAverage(y->data(), out.data(), n, w);
            y->swap(out);
        }
    } catch (...) {
        error = FilterStatus::EXCEPTION;
    }
}

// ---- Laplace (type 11) ----

CLaplaceSmoothImp::CLaplaceSmoothImp() {
    m_parameter = new CLaplaceParameter();
}

void CLaplaceSmoothImp::Filter(std::vector<double>* /*x*/, std::vector<double>* y, int& error) {
    error = FilterStatus::OK;
    try {
        const auto& p = static_cast<const CLaplaceParameter&>(*m_parameter);
        int cycles = 1;
        p.Get_Cycles(cycles);
        const size_t n = y ? y->size() : 0;
        if (cycles < 1 || n <= 1) {
            error = FilterStatus::UNSUITABLE;
            return;
        }
        double* v = y->data();
        for (int cycle = 0; cycle < cycles; ++cycle) {
            for (size_t i = 1; i + 1 < n; ++i)
                v[i] = v[i] + 0.6 * (v[i - 1] - 2.0 * v[i] + v[i + 1]);
            for (size_t i = n - 2; i >= 1; --i)
                v[i] = v[i] + 0.6 * (v[i - 1] - 2.0 * v[i] + v[i + 1]);
        }
    } catch (...) {
        error = FilterStatus::EXCEPTION;
    }
}

// ---- Laplace-rough (type 13) ----

CLaplaceRoughImp::CLaplaceRoughImp() {
    m_parameter = new CLaplaceRoughParameter();
}

void CLaplaceRoughImp::Filter(std::vector<double>* /*x*/, std::vector<double>* y, int& error) {
    error = FilterStatus::OK;
    try {
        const auto& p = static_cast<const CLaplaceRoughParameter&>(*m_parameter);
        int cycles = 1;
        double scaling = 1.0;
        p.Get_Cycles(cycles);
        p.Get_Scaling(scaling);
        const size_t n = y ? y->size() : 0;
        if (cycles < 1 || n <= 1 || scaling == 0.0) {
            error = FilterStatus::UNSUITABLE;
            return;
        }
        if (n < 5)
            return; // no pair has the four neighbours the third difference needs
        std::vector<double> c(n);
        double* v = y->data();
        for (int cycle = 0; cycle < cycles; ++cycle) {
            std::copy(y->begin(), y->end(), c.begin());
            for (size_t k = n - 3; k >= 2; --k) {
                const double d = 3.0 * c[k] - 3.0 * c[k + 1] - c[k - 1] + c[k + 2];
                v[k] = v[k] + scaling * d;
                v[k + 1] = v[k + 1] - scaling * d;
            }
        }
    } catch (...) {
        error = FilterStatus::EXCEPTION;
    }
}

// ---- Haar (type 12) ----

CHaarSmoothImp::CHaarSmoothImp() {
    m_parameter = new CHaarSmoothParameter();
}

void CHaarSmoothImp::Filter(std::vector<double>* /*x*/, std::vector<double>* y, int& error) {
    error = FilterStatus::OK;
    try {
        const auto& p = static_cast<const CHaarSmoothParameter&>(*m_parameter);
        double rate = 0.1;
        p.Get_CompressionRate(rate);
        const size_t n = y ? y->size() : 0;
        if (n == 0 || !(rate < 1.0) || rate < 0.0) {
            error = FilterStatus::UNSUITABLE;
            return;
        }
        if (n == 1)
            return; // a single value is its own mean term

        std::vector<double> x(n);
        for (size_t i = 0; i < n; ++i)
            x[i] = static_cast<double>(i);
        CCalibrator* calibrator = nullptr;
        if (p.Get_Calibrator(calibrator) && calibrator) {
            std::vector<double> masses;
            if (calibrator->DIndexToMass(x, masses) != CQUORError::OK || masses.size() != n) {
                error = FilterStatus::UNSUITABLE; // a calibrator that cannot give masses
                return;
            }
            x.swap(masses);
        }

        CFixedElementFunction haar(CFuncBaseElem::HAAR_1D);
        try {
            haar.Init(x, *y, error);
        } catch (const std::invalid_argument&) {
            // Masses that do not strictly ascend carry no hierarchy.
            error = FilterStatus::UNSUITABLE;
            return;
        }
        if (error != FilterStatus::OK)
            return;

        std::vector<double> d = haar.GetDVector();
        const double wanted = static_cast<double>(n) * rate;
        const auto countAbove = [&d](double threshold) {
            size_t count = 0;
            for (double c : d)
                count += std::fabs(c) > threshold ? 1 : 0;
            return count;
        };
        // Halve the threshold until about n r coefficients exceed it. A series with
        // fewer non-zero coefficients than that (a constant, long runs of zeros) keeps
        // them all: no threshold can select more.
        const size_t nonZero = countAbove(0.0);
        double threshold = 1e16;
        size_t count = 0;
        while (static_cast<double>(count) < wanted && count < nonZero) {
            threshold /= 2.0;
            count = countAbove(threshold);
        }
        if (static_cast<double>(count) >= wanted)
            threshold *= 2.0; // the last threshold that kept fewer than n r
        for (size_t k = 0; k + 1 < d.size(); ++k)
            if (std::fabs(d[k]) < threshold)
                d[k] = 0.0;
        haar.SetDVector(d);
        std::fill(y->begin(), y->end(), 0.0);
        haar(x, *y);
    } catch (...) {
        error = FilterStatus::EXCEPTION;
    }
}

} // namespace VEXA::QUOR
