// The deconvolutions of the FFT implementation and the facade's pattern deconvolution.
#include <algorithm>
#include <cmath>
#include <vector>

#include "toolbox/numerics/FFT.h"
#include "toolbox/numerics/FFTWImp.h"
#include "toolbox/numerics/FilterBase.h"
#include "toolbox/numerics/NearestIndex.h"
#include "toolbox/numerics/PeakShapes.h"
#include "toolbox/numerics/QUORVersion.h"
#include "toolbox/numerics/SlidingSumAutoCorrFilter.h"

namespace VEXA::QUOR {

namespace {

void GrowTo(std::vector<double>& v, size_t size) {
    if (v.size() < size)
        v.resize(size, 0.0);
}

constexpr int kPatternStart = PatternDeconvolutionSteps::PATTERN_START;

} // namespace

void CFFTWImp::Deconvolution(const std::vector<double>* inSpectrum,
                             const std::vector<double>* pattern, std::vector<double>* result,
                             double threshold, int& error) {
    error = FFTStatus::OK;
    if (!inSpectrum || !pattern || !result) {
        CQUORError::Log(7, "CFFTWImp::Deconvolution: missing vector");
        error = FFTStatus::MISSING_VECTOR;
        return;
    }
    const size_t n = inSpectrum->size();
    if (n == 0 || pattern->size() != n) {
        CQUORError::Log(7, "CFFTWImp::Deconvolution: pattern and spectrum sizes differ");
        error = FFTStatus::BAD_SIZE;
        return;
    }
    const size_t h = n / 2 + 1;
    const int length = static_cast<int>(n);
    if (result->size() != n)
        result->assign(n, 0.0);
    GrowTo(m_re1, h);
    GrowTo(m_im1, h);
    GrowTo(m_re2, h);
    GrowTo(m_im2, h);
    // The four work vectors always grow together, so they keep one size.
    const size_t work = std::max({m_re1.size(), m_im1.size(), m_re2.size(), m_im2.size()});
    GrowTo(m_re1, work);
    GrowTo(m_im1, work);
    GrowTo(m_re2, work);
    GrowTo(m_im2, work);

    RealForward(length, inSpectrum, &m_re1, &m_im1, error);
    if (error != FFTStatus::OK)
        return;
    RealForward(length, pattern, &m_re2, &m_im2, error);
    for (size_t k = 0; k < h; ++k) {
        if (std::sqrt(m_re2[k] * m_re2[k] + m_im2[k] * m_im2[k]) < threshold) {
            m_re2[k] = 0.0;
            m_im2[k] = 0.0;
        }
    }
    if (error != FFTStatus::OK)
        return;
    ComplexDivision(&m_re1, &m_im1, &m_re2, &m_im2, error);
    if (error != FFTStatus::OK)
        return;
    RealBackward(length, &m_re1, &m_im1, result, error);
    const double scale = 1.0 / static_cast<double>(n);
    for (double& v : *result)
        v *= scale;
    if (error == FFTStatus::OK)
        CQUORError::Log(0, "CFFTWImp::Deconvolution done");
}

bool CFFTWImp::PrepareIterative(const std::vector<double>* inSpectrum,
                                const std::vector<double>* pattern, std::vector<double>* result,
                                std::vector<double>& shifted, std::vector<double>& gRe,
                                std::vector<double>& gIm, std::vector<double>& pRe,
                                std::vector<double>& pIm, double& minimum, int& error) {
    error = FFTStatus::OK;
    if (!inSpectrum || !pattern || !result) {
        CQUORError::Log(7, "CFFTWImp: iterative deconvolution without a vector");
        error = FFTStatus::MISSING_VECTOR;
        return false;
    }
    const size_t n = inSpectrum->size();
    // Below two values there is no first half to take the minimum of.
    if (n < 2 || pattern->size() != n) {
        CQUORError::Log(7, "CFFTWImp: iterative deconvolution: pattern and spectrum sizes differ");
        error = FFTStatus::BAD_SIZE;
        return false;
    }
    if (result->size() != n)
        result->resize(n);
    const size_t h = n / 2 + 1;
    minimum = std::ldexp(1.0, 1023);
    for (size_t i = 0; i < n / 2; ++i)
        minimum = std::min(minimum, (*inSpectrum)[i]);
    // Worked on a copy: the caller's spectrum is not changed.
    shifted.assign(n, 0.0);
    for (size_t i = 0; i < h && i < n; ++i)
        shifted[i] = (*inSpectrum)[i] - minimum;

    const int length = static_cast<int>(n);
    RealForward(length, &shifted, &gRe, &gIm, error);
    if (error != FFTStatus::OK)
        return false;
    RealForward(length, pattern, &pRe, &pIm, error);
    if (error != FFTStatus::OK)
        return false;
    gRe.resize(h);
    gIm.resize(h);
    pRe.resize(h);
    pIm.resize(h);
    result->assign(n, 0.0);
    return true;
}

void CFFTWImp::DeconvolutionLWPOS(const std::vector<double>* inSpectrum,
                                  const std::vector<double>* pattern, std::vector<double>* result,
                                  unsigned int iterations, int& error) {
    std::vector<double> shifted, gRe, gIm, pRe, pIm;
    double minimum = 0.0;
    if (!PrepareIterative(inSpectrum, pattern, result, shifted, gRe, gIm, pRe, pIm, minimum, error))
        return;
    const size_t n = inSpectrum->size();
    const size_t h = n / 2 + 1;
    const int length = static_cast<int>(n);
    std::vector<double> pConjIm(h);
    for (size_t k = 0; k < h; ++k)
        pConjIm[k] = -pIm[k];

    const double maxNorm = MaxNorm(&pRe, &pIm, error);
    if (error != FFTStatus::OK)
        return;
    // A pattern without any spectral power gives no step size (it would be infinite).
    if (maxNorm == 0.0) {
        CQUORError::Log(7, "CFFTWImp::DeconvolutionLWPOS: pattern is zero");
        error = FFTStatus::ZERO_CORRELATION;
        return;
    }
    const double tau = 1.0 / (static_cast<double>(n) * maxNorm);

    std::vector<double> fRe, fIm, qRe(h), qIm(h), g;
    int status = FFTStatus::OK;
    for (unsigned int pass = 0; pass <= iterations; ++pass) {
        RealForward(length, result, &fRe, &fIm, status);
        fRe.resize(h);
        fIm.resize(h);
        ComplexMultiplication(&qRe, &qIm, &fRe, &fIm, &pRe, &pIm, status);
        for (size_t k = 0; k < h; ++k) {
            qRe[k] -= gRe[k];
            qIm[k] -= gIm[k];
        }
        ComplexMultiplication(&qRe, &qIm, &pRe, &pConjIm, status);
        RealBackward(length, &qRe, &qIm, &g, status);
        for (size_t i = 0; i < h && i < n; ++i) {
            const double v = (*result)[i] - tau * g[i];
            (*result)[i] = v < 0.0 ? 0.0 : v;
        }
        if (pass == iterations)
            break; // iterations == UINT_MAX must not wrap
    }
    CQUORError::Log(0, "CFFTWImp::DeconvolutionLWPOS done, minimum %g", minimum);
}

void CFFTWImp::DeconvolutionCGPOS(const std::vector<double>* inSpectrum,
                                  const std::vector<double>* pattern, std::vector<double>* result,
                                  unsigned int iterations, int& error) {
    std::vector<double> shifted, gRe, gIm, pRe, pIm;
    double minimum = 0.0;
    if (!PrepareIterative(inSpectrum, pattern, result, shifted, gRe, gIm, pRe, pIm, minimum, error))
        return;
    const size_t n = inSpectrum->size();
    const size_t h = n / 2 + 1;
    const int length = static_cast<int>(n);
    const double scale = 1.0 / static_cast<double>(n);
    std::vector<double> pConjIm(h);
    for (size_t k = 0; k < h; ++k)
        pConjIm[k] = -pIm[k];

    int status = FFTStatus::OK;
    std::vector<double> qRe(h), qIm(h), gradient, q, fRe, fIm;
    auto backwardScaled = [&](std::vector<double>& out) {
        RealBackward(length, &qRe, &qIm, &out, status);
        out.resize(n);
        for (double& v : out)
            v *= scale;
    };
    auto sumOfSquares = [](const std::vector<double>& v) {
        double s = 0.0;
        for (double x : v)
            s += x * x;
        return s;
    };
    // A zero denominator (for example a flat spectrum, whose gradient vanishes) means no
    // further step, not a step of infinite or undefined size.
    auto ratio = [](double numerator, double denominator) {
        return denominator == 0.0 ? 0.0 : numerator / denominator;
    };

    ComplexMultiplication(&qRe, &qIm, &gRe, &gIm, &pRe, &pConjIm, status);
    for (size_t k = 0; k < h; ++k) {
        qRe[k] = -qRe[k];
        qIm[k] = -qIm[k];
    }
    backwardScaled(gradient);
    std::vector<double> direction = gradient;
    ComplexMultiplication(&qRe, &qIm, &pRe, &pIm, status);
    backwardScaled(q);
    double S = sumOfSquares(gradient);
    double alpha = ratio(S, sumOfSquares(q));

    for (unsigned int pass = 0; pass <= iterations; ++pass) {
        for (size_t i = 0; i < n; ++i) {
            const double v = (*result)[i] - alpha * direction[i];
            (*result)[i] = v < 0.0 ? 0.0 : v;
        }
        RealForward(length, result, &fRe, &fIm, status);
        fRe.resize(h);
        fIm.resize(h);
        ComplexMultiplication(&qRe, &qIm, &pRe, &pIm, &fRe, &fIm, status);
        for (size_t k = 0; k < h; ++k) {
            qRe[k] -= gRe[k];
            qIm[k] -= gIm[k];
        }
        ComplexMultiplication(&qRe, &qIm, &pRe, &pConjIm, status);
        backwardScaled(gradient);

        const double sNew = sumOfSquares(gradient);
        const double beta = ratio(sNew, S);
        S = sNew;
        for (size_t i = 0; i < n; ++i)
            direction[i] = gradient[i] + beta * direction[i];

        RealForward(length, &direction, &fRe, &fIm, status);
        fRe.resize(h);
        fIm.resize(h);
        qRe = fRe;
        qIm = fIm;
        ComplexMultiplication(&qRe, &qIm, &pRe, &pIm, status);
        backwardScaled(q);
        double gd = 0.0;
        for (size_t i = 0; i < n; ++i)
            gd += gradient[i] * direction[i];
        alpha = ratio(gd, sumOfSquares(q));
        if (pass == iterations)
            break; // iterations == UINT_MAX must not wrap
    }
    CQUORError::Log(0, "CFFTWImp::DeconvolutionCGPOS done, minimum %g", minimum);
}

// ---- the facade's pattern deconvolution ----

namespace PatternDeconvolutionSteps {

int LineCount(int lines, double spacing, int n) {
    while (lines > 0 && lines * spacing + PATTERN_START > n)
        --lines;
    return lines;
}

int SmoothingPointWidth(int W) {
    return W < 32 ? 3 : W / 8;
}

void AddLine(std::vector<double>& model, std::vector<double>& axis, double centre, double width,
             double height) {
    const int N = static_cast<int>(model.size());
    const CSpectrumFunction shapes(1u);
    // The Gaussian of the array form over the axis 0 .. N-1; only the points where its
    // exponent is above -800 (exp is 0 below -745.2) are evaluated. A line adds 0 or -0
    // elsewhere, which leaves the model as it is: the model's sums begin at +0 and so are
    // never -0. A height that is not finite adds no numbers there, so it takes every point.
    int from = 0, to = N;
    if (std::isfinite(height)) {
        const double invSigma = 1.0 / width;
        auto below = [&](int i) {
            const double z = (static_cast<double>(i) - centre) * invSigma;
            return -0.5 * z * z < -800.0;
        };
        // Left of the centre the exponent rises with i, right of it it falls.
        const int split =
            static_cast<int>(std::clamp(std::floor(centre) + 1.0, 0.0, static_cast<double>(N)));
        from = FirstIndexWhere(0, split, [&](int i) { return !below(i); });
        to = FirstIndexWhere(std::max(from, split), N, below);
    }
    if (from >= to)
        return;
    axis.resize(static_cast<size_t>(to - from));
    for (int i = from; i < to; ++i)
        axis[static_cast<size_t>(i - from)] = i;
    shapes.Gaussian(axis.data(), model.data() + from, to - from, centre, width, height, true, 0);
}

void SuppressRinging(std::vector<double>& values, int W, int passes) {
    const int N = static_cast<int>(values.size());
    auto lower = [](double& d, double m) {
        if (m < 0.0) {
            d -= 0.8 * std::fabs(m);
            if (d < 0.0)
                d *= 0.2;
        }
    };
    if (W <= 0) { // every window is empty: each value is its own minimum
        for (int pass = 0; pass < passes; ++pass)
            for (double& d : values)
                lower(d, d);
        return;
    }
    // The window [i - W, i + W) holds values already lowered in this pass left of i and
    // untouched ones from i on. On finite values (the minimum is then a plain smallest
    // value, whichever way it is found) the window is split at multiples of W: the part
    // from i on is a suffix of i's block and a prefix of the next one, the part before i
    // a suffix of the block before and a prefix of i's own, each such minimum prepared
    // once per pass. Comparisons without the branches of a running queue.
    bool finite = true;
    for (const double v : values)
        finite = finite && std::isfinite(v) && std::fabs(v) < 1e300;
    if (finite && passes <= 100) {
        const size_t n = values.size(), w = static_cast<size_t>(W);
        std::vector<double> suffix(n), prefix(n), lowered(std::min(w, n));
        double* v = values.data();
        for (int pass = 0; pass < passes; ++pass) {
            // Minima of the untouched values within each block, from the right and the left.
            for (size_t start = 0; start < n; start += w) {
                const size_t end = std::min(n, start + w);
                prefix[start] = v[start];
                for (size_t i = start + 1; i < end; ++i)
                    prefix[i] = std::min(prefix[i - 1], v[i]);
                suffix[end - 1] = v[end - 1];
                for (size_t i = end - 1; i > start; --i)
                    suffix[i - 1] = std::min(suffix[i], v[i - 1]);
            }
            double running = 0.0; // minimum of the lowered values of i's block before i
            for (size_t start = 0; start < n; start += w) {
                const size_t end = std::min(n, start + w);
                // lowered[k]: minimum of the block before's lowered values from its k-th on.
                if (start >= w) {
                    lowered[w - 1] = v[start - 1];
                    for (size_t k = w - 1; k > 0; --k)
                        lowered[k - 1] = std::min(lowered[k], v[start - w + k - 1]);
                }
                for (size_t i = start; i < end; ++i) {
                    double m = suffix[i];
                    if (i > start && end < n)
                        m = std::min(m, prefix[std::min(i + w - 1, n - 1)]);
                    if (start >= w)
                        m = std::min(m, lowered[i - start]);
                    if (i > start)
                        m = std::min(m, running);
                    lower(v[i], m);
                    running = i > start ? std::min(running, v[i]) : v[i];
                }
            }
        }
        return;
    }
    // Otherwise two running minima (index and value, values ascending) give the window's
    // minimum in constant time per point, with the comparisons' own answers for values
    // that are not numbers.
    struct Entry {
        int index;
        double value;
    };
    std::vector<Entry> left(static_cast<size_t>(N)), right(static_cast<size_t>(N));
    for (int pass = 0; pass < passes; ++pass) {
        size_t lHead = 0, lTail = 0, rHead = 0, rTail = 0;
        int pushed = 0; // next index to enter the right window
        for (int i = 0; i < N; ++i) {
            const int to = std::min(i + W, N);
            for (; pushed < to; ++pushed) {
                const double v = values[static_cast<size_t>(pushed)];
                while (rTail > rHead && right[rTail - 1].value >= v)
                    --rTail;
                right[rTail++] = {pushed, v};
            }
            while (right[rHead].index < i)
                ++rHead;
            while (lTail > lHead && left[lHead].index < i - W)
                ++lHead;
            double m = right[rHead].value;
            if (lTail > lHead)
                m = std::min(m, left[lHead].value);
            double& d = values[static_cast<size_t>(i)];
            lower(d, m);
            while (lTail > lHead && left[lTail - 1].value >= d)
                --lTail;
            left[lTail++] = {i, d};
        }
    }
}

} // namespace PatternDeconvolutionSteps

void CFFT::PatternDeconvolution(const std::vector<double>* spectrum,
                                const std::vector<double>* lineHeights, std::vector<double>* result,
                                double pointsPerMassUnit, int charge, int& error, double lineWidth,
                                int smoothingCycles, int suppressionPasses, double threshold,
                                const std::vector<double>* /*weights*/) {
    try {
        error = FFTStatus::OK;
        if (!m_implementation) {
            error = m_errorCode = FFTStatus::EXCEPTION;
            return;
        }
        if (!spectrum || !lineHeights) {
            CQUORError::Log(7, "CFFT::PatternDeconvolution: missing vector");
            error = m_errorCode = FFTStatus::MISSING_VECTOR;
            return;
        }
        const int n = static_cast<int>(spectrum->size());
        // Lines must lie a finite, non-negative distance apart and have a width.
        if (n == 0 || charge < 1 || !std::isfinite(pointsPerMassUnit) || pointsPerMassUnit < 0.0 ||
            !(lineWidth > 0.0) || !std::isfinite(lineWidth)) {
            CQUORError::Log(7, "CFFT::PatternDeconvolution: unsuitable arguments");
            error = m_errorCode = FFTStatus::BAD_SIZE;
            return;
        }
        const int W = static_cast<int>(pointsPerMassUnit + 0.5);
        std::vector<double> own;
        std::vector<double>& out = result ? *result : own;
        out.assign(static_cast<size_t>(n), 0.0);

        const int N = PaddedLength(n);
        const size_t Nz = static_cast<size_t>(N);
        std::vector<double> signal(Nz), model(Nz, 0.0), deconvolved(Nz, 0.0);
        const double first = (*spectrum)[0];
        const double last = (*spectrum)[static_cast<size_t>(n - 1)];
        for (int i = 0; i < N; ++i) {
            // Beyond the data a straight line from the last value that reaches the first
            // value n points later, so the circular transform sees no jump.
            signal[static_cast<size_t>(i)] =
                i < n ? (*spectrum)[static_cast<size_t>(i)]
                      : last + static_cast<double>(i - n + 1) * (first - last) / n;
        }

        const double spacing = pointsPerMassUnit / charge;
        const int lines =
            PatternDeconvolutionSteps::LineCount(static_cast<int>(lineHeights->size()), spacing, n);
        std::vector<double> axis;
        for (int v = 0; v < lines; ++v)
            PatternDeconvolutionSteps::AddLine(model, axis, kPatternStart + v * spacing, lineWidth,
                                               (*lineHeights)[static_cast<size_t>(v)]);

        int status = FFTStatus::OK;
        m_implementation->Deconvolution(&signal, &model, &deconvolved, threshold, status);
        m_errorCode = status;

        CAutoCorrParameter smoothing;
        smoothing.Set_PointWidth(PatternDeconvolutionSteps::SmoothingPointWidth(W));
        smoothing.Set_Cycles(smoothingCycles);
        std::vector<double>& scratch = signal; // the signal is not read again
        CAutoCorrImp::Smooth(smoothing, deconvolved, scratch, Nz, 0, error);

        PatternDeconvolutionSteps::SuppressRinging(deconvolved, W, suppressionPasses);
        // The shift below reads the first n - 20 values and the last 20 (a buffer shorter
        // than the start: every value).
        const size_t keepFront =
            N < kPatternStart ? Nz : static_cast<size_t>(std::max(n - kPatternStart, 0));
        const size_t keepBack = N < kPatternStart ? 0 : static_cast<size_t>(kPatternStart);
        CAutoCorrImp::Smooth(smoothing, deconvolved, scratch, keepFront, keepBack, error);

        // Shift back by the pattern's start, circularly (a buffer shorter than the start
        // wraps more than once).
        for (int k = 0; k < n; ++k) {
            const int source = ((k - kPatternStart) % N + N) % N;
            out[static_cast<size_t>(k)] = deconvolved[static_cast<size_t>(source)];
        }
    } catch (...) {
        m_errorCode = FFTStatus::EXCEPTION;
    }
}

} // namespace VEXA::QUOR
