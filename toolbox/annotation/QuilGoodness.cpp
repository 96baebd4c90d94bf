// Rating of the accepted patterns after the candidate loop: how well each simulated
// pattern explains the data, fragment marks, the re-weighting by how typical a pattern's
// peak shape is, and the ion-trap clean-up.

#include <algorithm>
#include <cmath>

#include "toolbox/annotation/QuilFinderImp.h"
#include "toolbox/numerics/CentralService.h"

namespace VEXA::QUOR {

namespace {
using Row = tagQuilFinderResult;

// Here n is the number of points used, S the sum of the simulated values there, rel the summed
// absolute residual divided by S, chi the mean squared residual, and g1 the area over width times
// average deviation.
struct SFitQuality {
    int n = 0;
    double S = 0.0, rel = 0.0, chi = 0.0, g1 = 0.0;
};

// Residuals of the data minus all simulated patterns over the points where this pattern
// is above 1 % of its maximum. With no such point, chi and rel are 0 rather than 0/0.
SFitQuality FitQuality(Row& row, const CQuilInputData& record,
                       const std::vector<double>& simPeaks) {
    SFitQuality q;
    const std::vector<double>& s = row.m_vSimValues;
    // Rounds to the nearest point, so a left index of 100.6 puts the first simulated value on
    // point 101.
    const int start = static_cast<int>(row.m_dLeftIndex + 0.5);
    double smax = 0.0;
    for (double v : s)
        smax = std::max(smax, v);
    double A = 0.0, Q = 0.0;
    for (size_t j = 0; j < s.size(); ++j) {
        if (!(s[j] > 0.01 * smax))
            continue;
        const long at = start + static_cast<long>(j);
        // A pattern may reach over either end of the data; such points are left out of all sums.
        if (at < 0 || at >= record.nDatapoints || static_cast<size_t>(at) >= simPeaks.size())
            continue;
        const double d = record.datapoints0[at] - simPeaks[static_cast<size_t>(at)];
        ++q.n;
        q.S += s[j];
        A += std::fabs(d);
        Q += d * d;
    }
    // With simulated values 10 and 20 and residuals 1 and -2, S is 30, rel is 3 / 30 = 0.1 and chi
    // is 5 / 2 = 2.5.
    if (q.n > 0) {
        q.rel = q.S != 0.0 ? A / q.S : 0.0;
        q.chi = Q / q.n;
    }
    row.Set_ChiSq(q.chi);
    row.Set_ChiSqGoodness(q.chi);
    // Not protected against a zero width or deviation here; the callers pass the value through
    // Finite before they store it.
    q.g1 = row.m_dArea / (row.m_dWidth * row.m_dAveAbsDev);
    return q;
}

// A goodness that is not a finite number (zero chi, zero noise, zero width) rates the
// pattern as worthless instead of infinitely good.
double Finite(double v) {
    return std::isfinite(v) ? v : 0.0;
}

// A valid tau of exactly 0 counts as a plain Gaussian.
bool IsEMG(const Row& row) {
    return row.IsValid(Row::V_TauEMG) && row.m_dTauEMG != 0.0;
}

bool KindIs(int kind, std::initializer_list<int> kinds) {
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

// Kinds 4 and 10: candidates in the pattern's range spaced wider than isotope lines of
// charge 1 speak against a fragment.
void MarkWideSpacing(Row& row, const CPeaks2& candidates) {
    // The masses keep the order of the candidate list. Nothing is sorted here, so the spacings
    // below count on ascending masses.
    std::vector<double> m;
    for (const CPeakInfo2& p : candidates.items)
        if (row.m_dLeftMass <= p.dMass && p.dMass <= row.m_dRightMass)
            m.push_back(p.dMass);
    const int count = static_cast<int>(m.size());
    if (count < 3)
        return;
    int counted = 0;
    double sum = 0.0;
    // Walks from line to line. Masses 1000, 1000.5, 1001.1 and 1002.2 give the spacing 1.1 to the
    // third mass, which is nearer to 1 than 0.5, and then 1.1 to the last. The average of 1.1 over
    // two spacings clears the mark.
    for (int i = 0; i < count - 1;) {
        int bestK = 0;
        // Starting at 1.0 admits only spacings between 0 and 2, both excluded.
        double best = 1.0, chosen = 0.0;
        for (int k = 1; i + k < count; ++k) {
            const double spacing = m[static_cast<size_t>(i + k)] - m[static_cast<size_t>(i)];
            if (std::fabs(spacing - 1.0) < best) {
                best = std::fabs(spacing - 1.0);
                bestK = k;
                chosen = spacing;
            }
            if ((bestK > 0 && chosen >= 1.4) || i + k >= count - 2)
                break;
        }
        if (bestK > 0 && chosen > 0.8 && chosen < 1.4) {
            ++counted;
            sum += chosen;
        }
        // Continues at the line just chosen, or one further if none qualified, so the loop always
        // advances.
        i += bestK > 0 ? bestK : 1;
    }
    // With nothing counted the sum is 0, which avoids 0/0 and leaves the mark as it was. A single
    // spacing must exceed 1.08, while two or more need an average above 1.05 only.
    const double avg = counted > 0 ? sum / counted : sum;
    if ((avg > 1.05 && counted >= 2) || avg > 1.08)
        row.Set_KnownPSD(false);
}

// Weighted mean and standard deviation of one quantity, the goodness as weight.
struct SWeighted {
    double mean = 0.0, sd = 0.0;
};
// Uses mean = sx / W and variance = sxx / W - mean². Values 1 and 3 with goodness 1 and 3 give W =
// 4, sx = 10 and sxx = 28, so the mean is 2.5 and the deviation the root of 0.75. If every
// goodness is 0, the result is not a number, which Reweight turns into its lowest factor.
template <class Get> SWeighted Weighted(const std::vector<Row>& rows, Get get) {
    double W = 0.0, sx = 0.0, sxx = 0.0;
    for (const Row& r : rows) {
        const double x = get(r);
        W += r.m_dGoodness;
        sx += r.m_dGoodness * x;
        sxx += r.m_dGoodness * x * x;
    }
    SWeighted w;
    w.mean = sx / W;
    w.sd = std::sqrt(sxx / W - w.mean * w.mean);
    return w;
}

void Reweight(std::vector<Row>& rows, int kind) {
    if (rows.empty())
        return;
    CCentralService service;
    auto G = [&service](double x, const SWeighted& w) {
        return service.Gaussian(x, w.mean, w.sd, 1.0, 0);
    };
    // Falls from 1 at zero to about 0.37 at the weighted mean, so small errors and widths are
    // favoured.
    auto E = [](double x, const SWeighted& w) { return std::exp(-x / w.mean); };
    // The factors are collected first and applied at the end, because the averages use the
    // goodness as weight and must not see values already changed.
    std::vector<double> factors(rows.size());
    // The first row decides for the whole list which set of shape values is compared.
    if (IsEMG(rows.front())) {
        const SWeighted tau = Weighted(rows, [](const Row& r) { return r.m_dTauEMG; });
        const SWeighted sigmaError =
            Weighted(rows, [](const Row& r) { return r.m_dSigmaErrorEMG; });
        const SWeighted tauError = Weighted(rows, [](const Row& r) { return r.m_dTauErrorEMG; });
        const SWeighted sigma = Weighted(rows, [](const Row& r) { return r.m_dSigmaEMG; });
        const SWeighted width = Weighted(rows, [](const Row& r) { return r.m_dWidthEMG; });
        for (size_t i = 0; i < rows.size(); ++i) {
            const Row& r = rows[i];
            // The fourth root softens the two error terms: with both at their mean they contribute
            // exp(-0.5), about 0.61.
            factors[i] =
                G(r.m_dTauEMG, tau) *
                std::pow(E(r.m_dSigmaErrorEMG, sigmaError) * E(r.m_dTauErrorEMG, tauError), 0.25) *
                G(r.m_dSigmaEMG, sigma) * E(r.m_dWidthEMG, width);
        }
    } else {
        const SWeighted sigmaError =
            Weighted(rows, [](const Row& r) { return r.m_dSigmaErrorGauss; });
        const SWeighted sigma = Weighted(rows, [](const Row& r) { return r.m_dSigmaGauss; });
        const SWeighted width = Weighted(rows, [](const Row& r) { return r.m_dWidthGauss; });
        for (size_t i = 0; i < rows.size(); ++i) {
            const Row& r = rows[i];
            // Kinds 4 and 10 are judged by the sigma error alone; the others also by how typical
            // their sigma and width are.
            factors[i] = KindIs(kind, {4, 10})
                             ? E(r.m_dSigmaErrorGauss, sigmaError)
                             : std::sqrt(E(r.m_dSigmaErrorGauss, sigmaError)) *
                                   G(r.m_dSigmaGauss, sigma) * E(r.m_dWidthGauss, width);
        }
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        // A row keeps at least a tenth of its goodness, also when its factor is not a number.
        const double B = factors[i] < 0.1 || std::isnan(factors[i]) ? 0.1 : factors[i];
        rows[i].m_dGoodness *= B;
    }
}
} // namespace

// A row whose mark was never set counts as unmarked. CalcGoodness uses this as its test for
// removal.
bool IsKnownPSDfun(const tagQuilFinderResult& row) {
    return row.IsValid(Row::V_KnownPSD) && row.m_bKnownPSD;
}

// Rates every row against the sum of all simulated patterns, so that sum must be complete before
// the call. The work is done on a copy of the rows, and the early exits therefore leave the result
// unchanged.
CQUORError::ERRORCODES CQuilP_DetectPeaks::CalcGoodness(CQuilFinderImp& imp) {
    if (imp.m_result.GetCount() == 0)
        return CQUORError::OK;
    if (m_simPeaks == nullptr || imp.m_inputData == nullptr) {
        CQUORError::Log(6, "CQuilP_DetectPeaks::CalcGoodness: m_simPeaks pointer not valid!");
        return NO_WORK_OBJECT;
    }
    const CQuilInputData& record = *imp.m_inputData;
    const int kind = imp.KindOfSpectrum();
    double wf = 0.0;
    const bool widthFragments = imp.m_parameter.Get_WidthFragments(wf);
    std::vector<Row> rows = imp.m_result.GetResult();

    for (Row& row : rows) {
        const SFitQuality q = FitQuality(row, record, *m_simPeaks);
        double g1 = q.g1, g = 0.0;
        if (IsEMG(row)) {
            if (row.m_dWidth == 0.0 || row.m_dAveAbsDev == 0.0)
                g1 = 0.0;
            // The average deviation cancels against the one inside g1, leaving sqrt(n / chi) *
            // area / (width * rel). With n = 2, chi = 2.5, rel = 0.1, area 30 and width 0.5 this
            // is about 537.
            g = q.chi == 0.0 || q.n == 0 ? 0.0 : std::sqrt(q.n / q.chi) * row.m_dAveAbsDev * g1;
            g = q.rel == 0.0 ? 0.0 : g / q.rel;
            // Weak peaks are scaled down in proportion: a ratio of 4 leaves 0.4 of the value.
            if (row.m_dSNRatioPeak < 10.0)
                g *= row.m_dSNRatioPeak * 0.1;
        } else {
            if (q.n == 0)
                g1 = 0.0;
            // A zero chi or rel gives infinity or not a number here, and Finite below turns that
            // into 0.
            g = std::sqrt(q.n / q.chi) * row.m_dAveAbsDev * g1 / q.rel;
            if (row.m_dSNRatioPeak < 10.0 && (kind < 0 || KindIs(kind, {4, 10})))
                g *= row.m_dSNRatioPeak * 0.1;
        }
        if (q.n == 0)
            g = 0.0;
        g1 = Finite(g1);
        g = Finite(g);
        // The main goodness is ten times g, while the alternative values keep g itself.
        row.Set_Goodness(10.0 * g);
        row.Set_GoodnessAlt({g1, g});
        if (KindIs(kind, {1, 2, 8}) && widthFragments)
            row.Set_KnownPSD(row.m_dWidth >= wf);
        if (KindIs(kind, {4, 10}))
            MarkWideSpacing(row, record.peaks0);
    }

    // Each wide row marks smaller neighbours just above its mass. For a row at 1000 with area 100,
    // one at 1001.5 with area 90 is marked; at 1004 an area of 40 is marked and 60 is not. The
    // test uses the width and not the mark, so the order of the rows does not matter.
    if (KindIs(kind, {1, 2, 8}) && widthFragments) {
        for (const Row& r : rows) {
            if (!(r.m_dWidth >= wf))
                continue;
            for (Row& q : rows) {
                const double dm = q.m_dMass - r.m_dMass;
                if ((dm > 0.0 && dm < 2.0 && q.m_dArea < r.m_dArea) ||
                    (dm > 0.0 && dm < 5.0 && q.m_dArea < 0.5 * r.m_dArea))
                    q.Set_KnownPSD(true);
            }
        }
        // Removal comes before the re-weighting, so dropped rows have no influence on the
        // averages.
        bool remove = false;
        if (imp.m_parameter.Get_RemoveFragments(remove) && remove)
            rows.erase(std::remove_if(rows.begin(), rows.end(), IsKnownPSDfun), rows.end());
    }
    Reweight(rows, kind);
    imp.m_result.SetResult(rows);
    return CQUORError::OK;
}

// The rating for ion-trap spectra: the same fit quality, but with fixed width penalties in place
// of the re-weighting and without the factor of 10.
CQUORError::ERRORCODES CQuilP_DetectPeaks::CalcGoodnessTraplin(CQuilFinderImp& imp) {
    if (imp.m_result.GetCount() == 0)
        return CQUORError::OK;
    if (m_simPeaks == nullptr || imp.m_inputData == nullptr) {
        CQUORError::Log(6, "CQuilP_DetectPeaks::CalcGoodness: m_simPeaks pointer not valid!");
        return NO_WORK_OBJECT;
    }
    std::vector<Row> rows = imp.m_result.GetResult();
    for (Row& row : rows) {
        const SFitQuality q = FitQuality(row, *imp.m_inputData, *m_simPeaks);
        double g1 = q.g1, g = 0.0;
        if (q.n == 0 || q.S == 0.0 || q.rel == 0.0)
            g1 = g = 0.0;
        else
            g = std::sqrt(q.n / q.chi) * row.m_dAveAbsDev * g1 / q.rel;
        // The penalties multiply: a width of 0.7 leaves 0.01 of the value, 0.22 leaves 0.2 and
        // 0.15 leaves 0.04. Widths from 0.25 to 0.5 are not penalised.
        if (row.m_dWidth > 0.5)
            g *= 0.1;
        if (row.m_dWidth > 0.65)
            g *= 0.1;
        if (row.m_dWidth < 0.25)
            g *= 0.2;
        if (row.m_dWidth < 0.2)
            g *= 0.2;
        g1 = Finite(g1);
        g = Finite(g);
        row.Set_Goodness(g);
        row.Set_GoodnessAlt({g1, g});
        // Tested after the penalties, so a poor width alone can cost a row its assured charge.
        if (g < 25.0)
            row.Set_ChargeAssured(false);
    }
    imp.m_result.SetResult(rows);
    return CQUORError::OK;
}

CQUORError::ERRORCODES CQuilP_DetectPeaks::RemoveCrazyPatterns(CQuilFinderImp& imp) {
    std::vector<Row>* rows = imp.m_result.GetResultPointer();
    if (rows == nullptr)
        return NO_WORK_OBJECT;
    // Rows are only marked during the comparison. A row already marked can still mark others, so
    // the outcome does not depend on their order.
    std::vector<bool> marked(rows->size(), false);
    for (size_t p = 0; p < rows->size(); ++p) {
        const Row& a = (*rows)[p];
        for (size_t q = 0; q < rows->size(); ++q) {
            if (p == q)
                continue;
            const Row& b = (*rows)[q];
            const double dm = b.m_dMass - a.m_dMass;
            // For a row at mass 500 with charge 1 and goodness 100, a neighbour at 500.3 goes if
            // it is below 20, and one at 501 only if it is below 10.
            if ((std::fabs(dm) < 0.5 && b.m_dGoodness < 0.2 * a.m_dGoodness) ||
                (dm > 0.0 && dm < 1.1 && a.m_nCharge == 1 && b.m_dGoodness < 0.1 * a.m_dGoodness))
                marked[q] = true;
        }
    }
    // Erasing from the back keeps the remaining indices in line with the marks.
    for (size_t i = rows->size(); i-- > 0;)
        if (marked[i])
            rows->erase(rows->begin() + static_cast<long>(i));
    return CQUORError::OK;
}

} // namespace VEXA::QUOR
