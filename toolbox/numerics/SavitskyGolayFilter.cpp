#include "toolbox/numerics/SavitskyGolayFilter.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "toolbox/numerics/Parallel.h"

namespace VEXA::QUOR {

namespace {

// The edge weight of row offset f at window position j, from the half width's constants.
struct SEdgeWeights {
    double m, h, g;
    explicit SEdgeWeights(int n) {
        const double nn = n;
        m = nn * (nn + 1.0);
        h = (2.0 * nn - 1.0) * (2.0 * nn + 3.0);
        g = 3.0 / ((4.0 * nn * nn - 1.0) * (nn + 1.0) * (2.0 * nn + 3.0) * nn);
    }
    double Weight(bool derivative, double ff, double jj) const {
        return derivative ? g * (h * jj + 30.0 * ff * jj * jj - 10.0 * m * ff)
                          : g * ((3.0 * m - 1.0 - 5.0 * jj * jj) * m +
                                 5.0 * ff * ff * (3.0 * jj * jj - m) + ff * jj * h);
    }
    void Row(int n, bool derivative, int f, double* row) const {
        for (int j = -n; j <= n; ++j)
            row[j + n] = Weight(derivative, f, j);
    }
};

} // namespace

void CSavitskyGolayCoefficients::Compute(int halfWidth, bool slope, bool withEdges) {
    n = halfWidth;
    derivative = slope;
    const SEdgeWeights w(n);
    const double m = w.m, h = w.h, g = w.g;
    const size_t width = static_cast<size_t>(2 * n + 1);
    centre.assign(width, 0.0);
    for (int j = -n; j <= n; ++j) {
        const double jj = j;
        centre[static_cast<size_t>(j + n)] =
            derivative ? g * h * jj : g * m * (3.0 * m - 1.0 - 5.0 * jj * jj);
    }
    edge.clear();
    if (!withEdges)
        return;
    edge.assign(static_cast<size_t>(n) * width, 0.0);
    for (int f = -n; f <= -1; ++f)
        w.Row(n, derivative, f, &edge[static_cast<size_t>(f + n) * width]);
}

const double* CSavitskyGolayCoefficients::EdgeRow(size_t r, std::vector<double>& scratch) const {
    const size_t width = static_cast<size_t>(2 * n + 1);
    if (!edge.empty())
        return &edge[r * width];
    scratch.resize(width);
    SEdgeWeights(n).Row(n, derivative, static_cast<int>(r) - n, scratch.data());
    return scratch.data();
}

namespace {

// sums[r - r0] = sum over k of edge row r's weight k times window[k], for the rows
// [r0, r1): each sum from 0 in the order of k, as from the table. Without a table, the
// weights are made as they are summed, four rows side by side (their sums independent).
void EdgeSums(const CSavitskyGolayCoefficients& c, const double* window, size_t r0, size_t r1,
              double* sums) {
    const size_t width = c.centre.size();
    size_t r = r0;
    if (c.edge.empty()) {
        const SEdgeWeights w(c.n);
        for (; r + 4 <= r1; r += 4) {
            const double f0 = static_cast<double>(static_cast<int>(r) - c.n);
            double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
            for (int j = -c.n; j <= c.n; ++j) {
                const double jj = j, y = window[j + c.n];
                s0 += w.Weight(c.derivative, f0, jj) * y;
                s1 += w.Weight(c.derivative, f0 + 1.0, jj) * y;
                s2 += w.Weight(c.derivative, f0 + 2.0, jj) * y;
                s3 += w.Weight(c.derivative, f0 + 3.0, jj) * y;
            }
            double* out = sums + (r - r0);
            out[0] = s0;
            out[1] = s1;
            out[2] = s2;
            out[3] = s3;
        }
    }
    std::vector<double> scratch;
    for (; r < r1; ++r) {
        const double* row = c.EdgeRow(r, scratch);
        double sum = 0.0;
        for (size_t k = 0; k < width; ++k)
            sum += row[k] * window[k];
        sums[r - r0] = sum;
    }
}

// The window at the right end of in[..last] read backwards: in[last - k] for k = 0..2n.
std::vector<double> Backwards(const double* in, size_t last, size_t width) {
    std::vector<double> window(width);
    for (size_t k = 0; k < width; ++k)
        window[k] = in[last - k];
    return window;
}

} // namespace

namespace {

// out[i] = sum over k of centre[k] * in[i + k] for i in [0, count), each sum from 0 in the
// order k = 0..width-1, as a plain loop adds it. Neighbouring points are summed side by
// side: their sums are independent, so each keeps its own order (and its doubles) while
// the additions no longer wait on one another. Vector lanes multiply and add one double
// at a time as the plain loop does; no multiply and add are fused into one rounding (the
// wide path is built for AVX without FMA).
typedef double Pair __attribute__((vector_size(16)));
typedef double Quad __attribute__((vector_size(32)));

void PlainSums(const double* centre, size_t width, const double* in, double* out, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        double sum = 0.0;
        for (size_t k = 0; k < width; ++k)
            sum += centre[k] * in[i + k];
        out[i] = sum;
    }
}

Pair LoadPair(const double* p) {
    Pair v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Eight points at a time in two-double lanes (every x86-64 processor).
void PairSums(const double* centre, size_t width, const double* in, double* out, size_t count) {
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        Pair s0 = {0.0, 0.0}, s1 = s0, s2 = s0, s3 = s0;
        const double* w = in + i;
        for (size_t k = 0; k < width; ++k) {
            const Pair c = {centre[k], centre[k]};
            s0 += c * LoadPair(w + k);
            s1 += c * LoadPair(w + k + 2);
            s2 += c * LoadPair(w + k + 4);
            s3 += c * LoadPair(w + k + 6);
        }
        std::memcpy(out + i, &s0, sizeof s0);
        std::memcpy(out + i + 2, &s1, sizeof s1);
        std::memcpy(out + i + 4, &s2, sizeof s2);
        std::memcpy(out + i + 6, &s3, sizeof s3);
    }
    PlainSums(centre, width, in + i, out + i, count - i);
}

__attribute__((target("avx"), always_inline)) inline Quad LoadQuad(const double* p) {
    Quad v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Twenty-four points at a time in four-double lanes: six sums in flight hide the adds'
// latency, and one broadcast weight serves them all.
__attribute__((target("avx"))) void QuadSums(const double* centre, size_t width, const double* in,
                                             double* out, size_t count) {
    size_t i = 0;
    for (; i + 24 <= count; i += 24) {
        Quad s0 = {0.0, 0.0, 0.0, 0.0}, s1 = s0, s2 = s0, s3 = s0, s4 = s0, s5 = s0;
        const double* w = in + i;
        for (size_t k = 0; k < width; ++k) {
            const Quad c = {centre[k], centre[k], centre[k], centre[k]};
            s0 += c * LoadQuad(w + k);
            s1 += c * LoadQuad(w + k + 4);
            s2 += c * LoadQuad(w + k + 8);
            s3 += c * LoadQuad(w + k + 12);
            s4 += c * LoadQuad(w + k + 16);
            s5 += c * LoadQuad(w + k + 20);
        }
        std::memcpy(out + i, &s0, sizeof s0);
        std::memcpy(out + i + 4, &s1, sizeof s1);
        std::memcpy(out + i + 8, &s2, sizeof s2);
        std::memcpy(out + i + 12, &s3, sizeof s3);
        std::memcpy(out + i + 16, &s4, sizeof s4);
        std::memcpy(out + i + 20, &s5, sizeof s5);
    }
    PairSums(centre, width, in + i, out + i, count - i);
}

} // namespace

void SavitskyGolayCentreSums(const double* centre, size_t width, const double* in, double* out,
                             size_t count, SumLanes lanes) {
    static const bool wide = __builtin_cpu_supports("avx");
    if (lanes == SumLanes::Widest)
        lanes = wide ? SumLanes::Four : SumLanes::Two;
    switch (lanes) {
    case SumLanes::One:
        PlainSums(centre, width, in, out, count);
        break;
    case SumLanes::Two:
        PairSums(centre, width, in, out, count);
        break;
    default:
        if (wide)
            QuadSums(centre, width, in, out, count);
        else
            PairSums(centre, width, in, out, count);
        break;
    }
}

namespace {

// The window's moments S0 = sum y, S1 = sum j y, S2 = sum j^2 y over j = -n..n, summed
// afresh at the start of a run and then moved: the window centred one point further loses
// l = y(i-n) and gains e = y(i+n+1), and its offsets shift by one. The value is
// value0 S0 - value2 S2, the slope slope S1. SlidingRun and SlidingRuns4 do the same
// arithmetic in the same order, one run or four side by side (the same doubles).
struct SSlidingWeights {
    bool derivative;
    double value0, value2, slope;

    explicit SSlidingWeights(const CSavitskyGolayCoefficients& c) : derivative(c.derivative) {
        const double nn = c.n;
        const double m = nn * (nn + 1.0);
        const double h = (2.0 * nn - 1.0) * (2.0 * nn + 3.0);
        const double g = 3.0 / ((4.0 * nn * nn - 1.0) * (nn + 1.0) * (2.0 * nn + 3.0) * nn);
        value0 = g * m * (3.0 * m - 1.0);
        value2 = g * m * 5.0;
        slope = g * h;
    }
};

// One run of points [0, count) from their windows at in.
void SlidingRun(const SSlidingWeights& w, size_t n, const double* in, double* out, size_t count) {
    double s0 = 0.0, s1 = 0.0, s2 = 0.0;
    for (size_t k = 0; k <= 2 * n; ++k) {
        const double j = static_cast<double>(k) - static_cast<double>(n);
        s0 += in[k];
        s1 += j * in[k];
        s2 += (j * j) * in[k];
    }
    const double nn = static_cast<double>(n), n1 = nn + 1.0, nn2 = nn * nn, n12 = n1 * n1;
    for (size_t i = 0;;) {
        out[i] = w.derivative ? w.slope * s1 : w.value0 * s0 - w.value2 * s2;
        if (++i == count)
            break;
        const double l = in[i - 1], e = in[i + 2 * n];
        // What enters and leaves first, so each moment waits on one addition per point.
        s0 = s0 + (e - l);
        const double t1 = s1 + (nn * l + n1 * e);
        const double t2 = s2 + (n12 * e - nn2 * l);
        s1 = t1 - s0;
        s2 = t2 - (2.0 * t1 - s0);
    }
}

// Four runs of R points, one after the other from in, in the lanes of a four-double
// vector, so that their dependent additions overlap.
__attribute__((target("avx"))) void SlidingRuns4(const SSlidingWeights& w, size_t n, size_t R,
                                                 const double* in, double* out) {
    Quad s0 = {0.0, 0.0, 0.0, 0.0}, s1 = s0, s2 = s0;
    for (size_t k = 0; k <= 2 * n; ++k) {
        const double j = static_cast<double>(k) - static_cast<double>(n);
        const Quad y = {in[k], in[k + R], in[k + 2 * R], in[k + 3 * R]};
        s0 += y;
        s1 += j * y;
        s2 += (j * j) * y;
    }
    const double nn = static_cast<double>(n), n1 = nn + 1.0, nn2 = nn * nn, n12 = n1 * n1;
    for (size_t i = 0;;) {
        const Quad v = w.derivative ? w.slope * s1 : w.value0 * s0 - w.value2 * s2;
        out[i] = v[0];
        out[i + R] = v[1];
        out[i + 2 * R] = v[2];
        out[i + 3 * R] = v[3];
        if (++i == R)
            break;
        const double* a = in + (i - 1);
        const double* b = in + (i + 2 * n);
        const Quad l = {a[0], a[R], a[2 * R], a[3 * R]};
        const Quad e = {b[0], b[R], b[2 * R], b[3 * R]};
        // What enters and leaves first, so each moment waits on one addition per point.
        s0 = s0 + (e - l);
        const Quad t1 = s1 + (nn * l + n1 * e);
        const Quad t2 = s2 + (n12 * e - nn2 * l);
        s1 = t1 - s0;
        s2 = t2 - (2.0 * t1 - s0);
    }
}

} // namespace

void SavitskyGolaySlidingSums(const CSavitskyGolayCoefficients& c, const double* in, double* out,
                              size_t count, size_t position) {
    static const bool wide = __builtin_cpu_supports("avx");
    const SSlidingWeights weights(c);
    const size_t n = static_cast<size_t>(c.n);
    // Up to the next run's start, then whole runs, four at a time where they can.
    const size_t R = SavitskyGolaySlidingRun(c.n);
    size_t i = std::min(count, (R - position % R) % R);
    if (i > 0)
        SlidingRun(weights, n, in, out, i);
    if (wide)
        for (; i + 4 * R <= count; i += 4 * R)
            SlidingRuns4(weights, n, R, in + i, out + i);
    for (; i < count; i += R)
        SlidingRun(weights, n, in + i, out + i, std::min(R, count - i));
}

namespace {

// About the multiply-adds a point of the sliding sums costs, whatever the window.
constexpr size_t kSlidingCost = 16;

// The multiply-adds a centre point costs with a window of this width.
size_t PointCost(size_t width) {
    return width >= kSlidingFromWidth ? kSlidingCost : width;
}

// The centre sums of a pass: plain sums for narrow windows (bit for bit as ever), sliding
// moments for wide ones.
struct SCentreSums {
    const CSavitskyGolayCoefficients& c;
    // position: out[0]'s place after the series' first centre point.
    void operator()(const double* in, double* out, size_t count, size_t position) const {
        const size_t width = c.centre.size();
        if (width >= kSlidingFromWidth)
            SavitskyGolaySlidingSums(c, in, out, count, position);
        else
            SavitskyGolayCentreSums(c.centre.data(), width, in, out, count, SumLanes::Widest);
    }
};

// One pass over in[first..last] (a complete series of at least 2n+1 points), writing
// out[begin..last]. sign is -1 for the derivative: the right edge reads the window
// backwards, which reverses the direction of x.
void Pass(const CSavitskyGolayCoefficients& c, const double* in, double* out, size_t first,
          size_t last, size_t begin, double sign) {
    const size_t n = static_cast<size_t>(c.n);
    const size_t width = 2 * n + 1;
    // Edge rows from the first one whose point is written.
    const size_t leftFrom = std::min(n, begin > first ? begin - first : 0);
    std::vector<double> sums(n);
    EdgeSums(c, in + first, leftFrom, n, sums.data());
    std::copy(sums.begin(), sums.begin() + static_cast<std::ptrdiff_t>(n - leftFrom),
              out + first + leftFrom);
    // Each point's sum is its own, so the points split over the cores, in pieces of a
    // fixed size (the sliding sums start afresh at each piece, so the pieces must not
    // depend on the number of cores); a core's share is at least a few million
    // multiply-adds, enough to pay for its thread.
    // The pieces start where the sliding sums' runs start on the whole series; points of
    // the first piece before begin are summed aside.
    const SCentreSums centreSums{c};
    const size_t from = std::max(begin, first + n);
    const size_t to = std::max(from, last >= n ? last - n + 1 : 0);
    const size_t run = SavitskyGolaySlidingRun(c.n);
    const size_t start = from - (from - (first + n)) % run;
    // Sliding pieces hold whole groups of four runs, which are summed side by side.
    const size_t unit = width >= kSlidingFromWidth ? 4 * run : run;
    const size_t kPiece = unit * std::max<size_t>(1, (size_t{1} << 14) / unit);
    ParallelFor(0, (to - start + kPiece - 1) / kPiece,
                std::max<size_t>(1, (size_t{1} << 22) / PointCost(width) / kPiece),
                [&](size_t p0, size_t p1) {
                    for (size_t p = p0; p < p1; ++p) {
                        const size_t lo = start + p * kPiece, hi = std::min(to, lo + kPiece);
                        if (lo >= from) {
                            centreSums(in + (lo - n), out + lo, hi - lo, lo - (first + n));
                            continue;
                        }
                        std::vector<double> aside(hi - lo);
                        centreSums(in + (lo - n), aside.data(), hi - lo, lo - (first + n));
                        std::copy(aside.begin() + static_cast<std::ptrdiff_t>(from - lo),
                                  aside.end(), out + from);
                    }
                });
    // y(last - n - j) for j = -n..n, that is in[last - k] for k = 0..2n; rows up to the last
    // whose point (last - r) is written.
    const size_t rightTo = std::min(n, last >= begin ? last - begin + 1 : 0);
    EdgeSums(c, Backwards(in, last, width).data(), 0, rightTo, sums.data());
    for (size_t r = 0; r < rightTo; ++r)
        out[last - r] = sign * sums[r];
}

// The values of points [lo, hi) of a pass over the whole series in[0, count) into
// out[0, hi - lo): the doubles Pass writes there. Centre points from inside a sliding run
// are summed from the run's start, aside.
void PassRange(const CSavitskyGolayCoefficients& c, const double* in, size_t count, size_t lo,
               size_t hi, double sign, double* out) {
    const size_t n = static_cast<size_t>(c.n);
    const size_t width = 2 * n + 1, last = count - 1;
    if (lo < std::min(hi, n))
        EdgeSums(c, in, lo, std::min(hi, n), out);
    const size_t a = std::max(lo, n), b = std::min(hi, count - n);
    if (a < b) {
        const SCentreSums centreSums{c};
        const size_t run = SavitskyGolaySlidingRun(c.n);
        const size_t start = width >= kSlidingFromWidth ? a - (a - n) % run : a;
        if (start == a) {
            centreSums(in + (a - n), out + (a - lo), b - a, a - n);
        } else {
            std::vector<double> aside(b - start);
            centreSums(in + (start - n), aside.data(), b - start, start - n);
            std::copy(aside.begin() + static_cast<std::ptrdiff_t>(a - start), aside.end(),
                      out + (a - lo));
        }
    }
    if (std::max(lo, count - n) < hi) {
        // Points p from the right edge are rows last - p, of the window read backwards.
        const size_t pFrom = std::max(lo, count - n);
        std::vector<double> sums(hi - pFrom);
        EdgeSums(c, Backwards(in, last, width).data(), last - (hi - 1), last - pFrom + 1,
                 sums.data());
        for (size_t p = pFrom; p < hi; ++p)
            out[p - lo] = sign * sums[last - p - (last - (hi - 1))];
    }
}

// Pass's values over the whole of input (at least 2n+1 points, smoothing), appended to output
// a block at a time from a small buffer: on one core the output is written once, not first
// filled with zeros by a resize (at a million points as long as the sums of a narrow window).
void AppendPass(const CSavitskyGolayCoefficients& c, const std::vector<double>& input,
                std::vector<double>& output) {
    const size_t count = input.size(), n = static_cast<size_t>(c.n);
    const size_t width = 2 * n + 1, last = count - 1;
    const double* in = input.data();
    output.clear();
    output.reserve(count);
    // Sliding sums start afresh at each run: blocks hold whole groups of four runs, from the
    // first centre point, where the whole series' runs start.
    const size_t unit = width >= kSlidingFromWidth ? 4 * SavitskyGolaySlidingRun(c.n) : size_t{1};
    const size_t kBlock = (std::max<size_t>(4096, n) + unit - 1) / unit * unit;
    std::vector<double> buffer(std::max(kBlock, n));
    EdgeSums(c, in, 0, n, buffer.data());
    output.insert(output.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
    const SCentreSums centreSums{c};
    for (size_t lo = n; lo < count - n; lo += kBlock) {
        const size_t hi = std::min(count - n, lo + kBlock);
        centreSums(in + (lo - n), buffer.data(), hi - lo, lo - n);
        output.insert(output.end(), buffer.begin(),
                      buffer.begin() + static_cast<std::ptrdiff_t>(hi - lo));
    }
    // Point p of the right edge is row last - p of the window read backwards.
    EdgeSums(c, Backwards(in, last, width).data(), 0, n, buffer.data());
    for (size_t p = count - n; p < count; ++p)
        output.push_back(buffer[last - p]);
}

// The half width a whole series of N points can carry: n itself, or the widest full
// window for a short series; 0 when not even three points are there.
int UsableHalfWidth(int n, size_t count) {
    const size_t widest = count >= 1 ? (count - 1) / 2 : 0;
    return static_cast<int>(std::min<size_t>(static_cast<size_t>(n), widest));
}

// One pass over a whole series (at least 2n+1 points, n at least 1) written back into the
// series itself, with the sums Pass computes: the n inputs on either side of a part, which
// its neighbours overwrite, are kept aside before the parts start, as are the edge windows.
// So no second series of the spectrum's length is needed (a million points are 8 MB), on
// one core or many.
void PassInPlace(const CSavitskyGolayCoefficients& c, std::vector<double>& series, double sign) {
    const size_t count = series.size();
    const size_t n = static_cast<size_t>(c.n);
    const size_t width = 2 * n + 1;
    double* y = series.data();
    const SCentreSums centreSums{c};
    const std::vector<double> leftEdge(y, y + width), rightEdge(y + (count - width), y + count);

    // The centre points [n, count - n) in fixed parts, each at least a few million
    // multiply-adds, enough to pay for its thread; parts and blocks start where the sliding
    // sums' runs start.
    const size_t run = SavitskyGolaySlidingRun(c.n);
    const bool sliding = width >= kSlidingFromWidth;
    // Sliding blocks hold whole groups of four runs, which are summed side by side, and a
    // part whole blocks: the sums' cost per point does not grow with the window.
    const size_t unit = sliding ? 4 * run : run;
    const auto whole = [unit](size_t points) { return (points + unit - 1) / unit * unit; };
    const size_t from = n, to = count - n;
    const size_t block = whole(std::max({size_t{4096}, n, 4 * run}));
    const size_t part = sliding
                            ? block * std::max<size_t>(1, (size_t{1} << 22) / kSlidingCost / block)
                            : whole(std::max<size_t>(1, (size_t{1} << 22) / width));
    const size_t parts = (to - from + part - 1) / part;
    std::vector<double> halos(parts * 2 * n);
    for (size_t k = 0; k < parts; ++k) {
        const size_t lo = from + k * part, hi = std::min(to, lo + part);
        std::copy(y + (lo - n), y + lo, halos.begin() + static_cast<std::ptrdiff_t>(k * 2 * n));
        std::copy(y + hi, y + hi + n, halos.begin() + static_cast<std::ptrdiff_t>(k * 2 * n + n));
    }
    // Within a part, blocks of at least n points are summed into a small buffer and then
    // written back; the n inputs before a block, which the block before it overwrote, are
    // kept from before that write.
    ParallelFor(0, parts, 1, [&](size_t firstPart, size_t endPart) {
        std::vector<double> gathered(block + 2 * n), sums(block), before(n);
        for (size_t k = firstPart; k < endPart; ++k) {
            const size_t lo = from + k * part, hi = std::min(to, lo + part);
            const double* left = halos.data() + k * 2 * n;
            const double* right = left + n;
            std::copy(left, right, before.begin());
            for (size_t b = lo; b < hi; b += block) {
                const size_t e = std::min(hi, b + block);
                // Points [p, end) whose windows reach inputs already overwritten: their
                // windows' inputs, as they were, side by side, summed as the others are.
                const auto fromKept = [&](size_t p, size_t end) {
                    if (p >= end)
                        return;
                    for (size_t q = p - n, j = 0; q < end + n; ++q, ++j)
                        gathered[j] = q < b ? before[q - (b - n)] : q >= hi ? right[q - hi] : y[q];
                    centreSums(gathered.data(), sums.data() + (p - b), end - p, p - n);
                };
                // Points whose window still reads the series as it was: [b + n, hi - n).
                // The sliding sums take the whole block in one piece, so that their runs
                // start where they would on the whole series.
                const size_t plainFrom = std::min(e, b + n);
                const size_t plainTo = std::max(plainFrom, std::min(e, hi >= n ? hi - n : 0));
                if (sliding) {
                    fromKept(b, e);
                } else if (plainTo > plainFrom) {
                    fromKept(b, plainFrom);
                    centreSums(y + (plainFrom - n), sums.data() + (plainFrom - b),
                               plainTo - plainFrom, plainFrom - n);
                    fromKept(plainTo, e);
                } else {
                    fromKept(b, e);
                }
                if (e < hi)
                    std::copy(y + (e - n), y + e, before.begin());
                std::copy(sums.begin(), sums.begin() + static_cast<std::ptrdiff_t>(e - b), y + b);
            }
        }
    });
    EdgeSums(c, leftEdge.data(), 0, n, y);
    // y(last - n - j) for j = -n..n, that is the input at last - k for k = 0..2n.
    std::vector<double> sums(n);
    EdgeSums(c, Backwards(rightEdge.data(), width - 1, width).data(), 0, n, sums.data());
    for (size_t r = 0; r < n; ++r)
        y[count - 1 - r] = sign * sums[r];
}

void WholeSeriesPasses(std::vector<double>& y, int n, int passes, bool derivative) {
    CSavitskyGolayCoefficients c;
    c.Compute(n, derivative);
    for (int pass = 0; pass < passes; ++pass)
        PassInPlace(c, y, derivative ? -1.0 : 1.0);
}

// Checks of the incremental filter shared by both strategies; 1 when it may go on.
int CheckIncremental(const std::vector<double>* input, const std::vector<double>* output,
                     bool hasParameter, unsigned first, unsigned last, int n) {
    if (!input || !output || !hasParameter)
        return FilterStatus::MISSING_DATA;
    if (input->size() != output->size() || last >= input->size())
        return FilterStatus::DATA_MISMATCH;
    // The windows never reach outside first..last: a range without one full window
    // cannot be filtered.
    if (last < first || static_cast<size_t>(last - first) < static_cast<size_t>(2 * n))
        return FilterStatus::UNSUITABLE;
    return FilterStatus::OK;
}

} // namespace

// ---- smoothing ----

CSavitskyGolaySmoothImp::CSavitskyGolaySmoothImp() {
    m_parameter = new CSavitskyGolayParameter();
}

// The half width and cycles the whole-series smoothing of count points runs with; false
// with error set where it refuses the series.
bool CSavitskyGolaySmoothImp::WholeSeriesSettings(size_t count, int& usable, int& cycles,
                                                  int& error) const {
    const auto& p = static_cast<const CSavitskyGolayParameter&>(*m_parameter);
    int n = 5;
    cycles = 1;
    p.Get_SmoothingWidth(n);
    const bool cyclesSet = p.Get_Cycles(cycles);
    usable = 0;
    if (!((cyclesSet && cycles < 1) || n <= 1 || count == 0 || count < static_cast<size_t>(n)))
        usable = UsableHalfWidth(n, count);
    if (usable < 1) {
        error = FilterStatus::UNSUITABLE;
        return false;
    }
    return true;
}

void CSavitskyGolaySmoothImp::Filter(std::vector<double>* /*x*/, std::vector<double>* y,
                                     int& error) {
    error = FilterStatus::OK;
    try {
        int usable = 0, cycles = 1;
        if (WholeSeriesSettings(y ? y->size() : 0, usable, cycles, error))
            WholeSeriesPasses(*y, usable, cycles, false);
    } catch (...) {
        error = FilterStatus::EXCEPTION;
    }
}

void CSavitskyGolaySmoothImp::FilterInto(std::vector<double>* /*x*/,
                                         const std::vector<double>& input,
                                         std::vector<double>& output, int& error) {
    error = FilterStatus::OK;
    try {
        int usable = 0, cycles = 1;
        if (!WholeSeriesSettings(input.size(), usable, cycles, error)) {
            output = input;
            return;
        }
        CSavitskyGolayCoefficients c;
        c.Compute(usable, false);
        if (WorkerCount() == 1) {
            AppendPass(c, input, output);
        } else {
            output.resize(input.size());
            Pass(c, input.data(), output.data(), 0, input.size() - 1, 0, 1.0);
        }
        for (int pass = 1; pass < cycles; ++pass)
            PassInPlace(c, output, 1.0);
    } catch (...) {
        error = FilterStatus::EXCEPTION;
    }
}

void CSavitskyGolaySmoothImp::Initialize(int& error) {
    m_initialised = false;
    const auto& p = static_cast<const CSavitskyGolayParameter&>(*m_parameter);
    int n = 2, cycles = 1;
    p.Get_SmoothingWidth(n);
    p.Get_Cycles(cycles);
    if (n < 2 || cycles <= 0) {
        error = FilterStatus::UNSUITABLE;
        return;
    }
    m_cycles = cycles;
    StartIncremental(n, false, error);
}

void CSavitskyGolaySmoothImp::IterativeFilter(const std::vector<double>* /*x*/,
                                              const std::vector<double>* input,
                                              std::vector<double>* output, unsigned first,
                                              unsigned last, int& error) {
    try {
        IncrementalPass(input, output, first, last, 1.0, error);
    } catch (...) {
        error = FilterStatus::EXCEPTION;
    }
}

// ---- derivative ----

CSavitskyGolayDerivativeImp::CSavitskyGolayDerivativeImp() {
    m_parameter = new CSGDerivativeParameter();
}

void CSavitskyGolayDerivativeImp::Derivate(std::vector<double>& y, int n, int& error) const {
    if (y.size() < static_cast<size_t>(n)) {
        error = FilterStatus::UNSUITABLE;
        return;
    }
    const int usable = UsableHalfWidth(n, y.size());
    if (usable < 1) {
        error = FilterStatus::UNSUITABLE;
        return;
    }
    try {
        WholeSeriesPasses(y, usable, 1, true);
    } catch (const std::bad_alloc&) {
        error = FilterStatus::EXCEPTION;
    }
}

bool CSavitskyGolayDerivativeImp::DerivateInto(const std::vector<double>& in,
                                               std::vector<double>& out, int n, int& error) const {
    const int usable = in.size() < static_cast<size_t>(n) ? 0 : UsableHalfWidth(n, in.size());
    if (usable < 1) {
        error = FilterStatus::UNSUITABLE;
        return false;
    }
    try {
        CSavitskyGolayCoefficients c;
        c.Compute(usable, true);
        out.resize(in.size());
        Pass(c, in.data(), out.data(), 0, in.size() - 1, 0, -1.0);
    } catch (const std::bad_alloc&) {
        error = FilterStatus::EXCEPTION;
        return false;
    }
    return true;
}

void CSavitskyGolayDerivativeImp::FilterInto(std::vector<double>* /*x*/,
                                             const std::vector<double>& input,
                                             std::vector<double>& output, int& error) {
    error = FilterStatus::OK;
    try {
        const auto& p = static_cast<const CSGDerivativeParameter&>(*m_parameter);
        int n = 2, order = 1;
        if (p.Get_SmoothingWidth(n) && n <= 0) {
            output = input;
            error = FilterStatus::UNSUITABLE;
            return;
        }
        p.Get_Order(order);
        // A refused first pass leaves the input's copy, as Filter leaves the series.
        if (order < 1 || !DerivateInto(input, output, n, error)) {
            output = input;
            return;
        }
        for (int pass = 1; pass < order && error == FilterStatus::OK; ++pass)
            Derivate(output, n, error);
    } catch (...) {
        error = FilterStatus::EXCEPTION;
    }
}

void CSavitskyGolayDerivativeImp::Filter(std::vector<double>* /*x*/, std::vector<double>* y,
                                         int& error) {
    error = FilterStatus::OK;
    try {
        const auto& p = static_cast<const CSGDerivativeParameter&>(*m_parameter);
        int n = 2, order = 1;
        if (p.Get_SmoothingWidth(n) && n <= 0) {
            error = FilterStatus::UNSUITABLE;
            return;
        }
        p.Get_Order(order);
        if (!y) {
            error = FilterStatus::UNSUITABLE;
            return;
        }
        for (int pass = 0; pass < order && error == FilterStatus::OK; ++pass)
            Derivate(*y, n, error);
    } catch (...) {
        error = FilterStatus::EXCEPTION;
    }
}

void CSavitskyGolayDerivativeImp::Initialize(int& error) {
    m_initialised = false;
    const auto& p = static_cast<const CSGDerivativeParameter&>(*m_parameter);
    int n = 2, order = 1;
    if (p.Get_SmoothingWidth(n) && n <= 0) {
        error = FilterStatus::UNSUITABLE;
        return;
    }
    p.Get_Order(order);
    m_order = order;
    m_lastValidIndex = -1;
    StartIncremental(n, true, error);
}

void CSavitskyGolayDerivativeImp::IterativeFilter(const std::vector<double>* /*x*/,
                                                  const std::vector<double>* input,
                                                  std::vector<double>* output, unsigned first,
                                                  unsigned last, int& error) {
    try {
        if (IncrementalPass(input, output, first, last, -1.0, error)) {
            const unsigned n = static_cast<unsigned>(m_halfWidth);
            m_lastValidIndex = last < n ? -1 : static_cast<int>(last - n);
        }
    } catch (...) {
        error = FilterStatus::EXCEPTION;
    }
}

// ---- what both share ----

void CSavitskyGolayImpBase::CalculateCoefficients(bool derivative, int& error) {
    try {
        // The edge rows are made as the incremental pass sums them: a parameter set does not
        // cost an n(2n+1) table (every finder's derivative filter is made with one).
        m_coefficients.Compute(m_halfWidth, derivative);
    } catch (const std::bad_alloc&) {
        m_coefficients = CSavitskyGolayCoefficients();
        error = FilterStatus::EXCEPTION;
    }
}

bool CSavitskyGolayImpBase::StartIncremental(int halfWidth, bool derivative, int& error) {
    m_halfWidth = halfWidth;
    CalculateCoefficients(derivative, error);
    if (error != FilterStatus::OK)
        return false;
    m_initialised = true;
    m_started = false;
    m_lastEnd = 0;
    return true;
}

bool CSavitskyGolayImpBase::IncrementalPass(const std::vector<double>* input,
                                            std::vector<double>* output, unsigned first,
                                            unsigned last, double sign, int& error) {
    if (!m_initialised) {
        int status = FilterStatus::OK;
        Initialize(status);
        if (status != FilterStatus::OK) {
            error = status;
            return false;
        }
    }
    unsigned begin = m_started ? m_lastEnd + 1 : 0;
    begin = std::max(begin, first);
    const int check =
        CheckIncremental(input, output, m_parameter != nullptr, first, last, m_halfWidth);
    if (check != FilterStatus::OK) {
        error = check;
        return false;
    }
    if (last <= m_lastEnd && m_lastEnd > 0)
        return false;
    m_started = true;
    const unsigned n = static_cast<unsigned>(m_halfWidth);
    begin = begin > first + n ? std::max(first, begin - n) : first;
    if (m_coefficients.n != m_halfWidth) {
        error = FilterStatus::EXCEPTION;
        return false;
    }
    Pass(m_coefficients, input->data(), output->data(), first, last, begin, sign);
    m_lastEnd = last;
    error = FilterStatus::OK;
    return true;
}

// ---- the derivative in pieces ----

bool CSavitskyGolayDerivativePieces::Start(const std::vector<double>& series, int n) {
    m_series = nullptr;
    const int usable =
        n <= 0 || series.size() < static_cast<size_t>(n) ? 0 : UsableHalfWidth(n, series.size());
    if (usable < 1)
        return false;
    m_coefficients.Compute(usable, true);
    m_series = &series;
    return true;
}

void CSavitskyGolayDerivativePieces::Values(size_t lo, size_t hi, double* out) const {
    if (m_series && lo < hi)
        PassRange(m_coefficients, m_series->data(), m_series->size(), lo, hi, -1.0, out);
}

void CSavitskyGolayDerivativePieces::ForEachPiece(
    const std::function<void(size_t, size_t, const double*)>& piece) const {
    if (!m_series)
        return;
    const size_t count = m_series->size(), n = static_cast<size_t>(m_coefficients.n);
    const size_t run = SavitskyGolaySlidingRun(m_coefficients.n);
    const size_t length = run * std::max<size_t>(1, (size_t{1} << 14) / run);
    std::vector<double> values(n + length);
    // The first piece ends one length after the first centre point, the others a length on.
    for (size_t lo = 0, hi = std::min(count, n + length); lo < count;
         lo = hi, hi = std::min(count, hi + length)) {
        Values(lo, hi, values.data());
        piece(lo, hi, values.data());
    }
}

} // namespace VEXA::QUOR
