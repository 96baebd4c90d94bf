/*
 * Combines spectra that arrive one after another into a single spectrum, kept as sums and weights
 * over a shared, ascending list of masses. Table lookups turn masses into fractional positions in
 * that list; the accumulating operation uses the positions or a calibrator to add points, and
 * divides sums by weights only when the result is fetched. The calibrating operation builds on it:
 * it merges the peaks of each spectrum into a running list, recalibrates the combined and the new
 * spectrum against reference masses, and then adds both to a fresh grid. Mass range, width and
 * grid calibrator are read at initialization, which the first usable spectrum triggers if it has
 * not happened yet, so they must be set before that. Input masses must ascend, because the first
 * and last are taken as the limits.
 */
#include "toolbox/calibration/SpectraSeqOp.h"

#include <algorithm>
#include <cmath>

#include "toolbox/calibration/CalibrationTools.h"
#include "toolbox/calibration/ReCalibrationControl.h"
#include "toolbox/numerics/NoiseEstimator.h"
#include "toolbox/peaks/FinderBase.h"
#include "toolbox/peaks/PeakFinderResult.h"
#include "toolbox/peaks/SumPeakFinderParameter.h"

namespace VEXA::QUOR {

namespace {
constexpr int kOK = FilterStatus::OK;
// 2^26 points (512 MB per vector) bound the grid.
constexpr double kMaxGridPoints = 67108864.0;

// Truncates toward zero, so 3.9 gives 3 and -2.5 gives -2. NaN gives 0, and the clamp keeps the
// cast defined for huge values while leaving room for callers to add 1 without overflow.
int IntPart(double x) {
    if (x != x)
        return 0;
    return static_cast<int>(std::clamp(std::trunc(x), -2.0e9, 2.0e9));
}
} // namespace

// ---- CPointFunction ----

CPointFunction::CPointFunction(const std::vector<double>& values, EXTENSION_MODE mode)
    : m_mode(mode), m_values(new std::vector<double>(values)) {}

// Each object owns its table, so a copy gets its own allocation; a missing table stays missing.
CPointFunction::CPointFunction(const CPointFunction& other)
    : m_mode(other.m_mode),
      m_values(other.m_values ? new std::vector<double>(*other.m_values) : nullptr) {}

CPointFunction& CPointFunction::operator=(const CPointFunction& other) {
    if (this == &other)
        return *this;
    // The new table is allocated before the old one is deleted, so a failed allocation leaves this
    // object as it was.
    std::vector<double>* copy = other.m_values ? new std::vector<double>(*other.m_values) : nullptr;
    delete m_values;
    m_values = copy;
    m_mode = other.m_mode;
    return *this;
}

// Copying before deleting also allows the argument to be this object's own table.
void CPointFunction::Set_Values(const std::vector<double>& values) {
    auto* copy = new std::vector<double>(values);
    delete m_values;
    m_values = copy;
}

// Interpolates linearly between the two entries around position d. For the table 100, 110, 130 and
// d = 1.25 the result is 0.75 * 110 + 0.25 * 130 = 115. An empty table, a negative d or NaN gives
// 0.0, not the first entry; a position at or past the end gives the last entry.
double CPointFunction::DIndexToValue(const std::vector<double>& t, double d) {
    const size_t n = t.size();
    if (n == 0 || d < 0.0 || d != d)
        return 0.0;
    // The small addition lets a position that rounding left just under a whole number count as
    // that number, so 1.999999999 in a table of three already returns the last entry.
    const double bd = std::trunc(d + 1e-8);
    if (bd >= static_cast<double>(n - 1))
        return t[n - 1];
    const size_t b = static_cast<size_t>(bd);
    return (static_cast<double>(b) + 1.0 - d) * t[b] + (d - static_cast<double>(b)) * t[b + 1];
}

double CPointFunction::IndexToValue(const std::vector<double>& t, int index) {
    return DIndexToValue(t, static_cast<double>(index));
}

namespace {
// The caller must pass a k with k + 1 inside the table. Neighbours no more than 1e-8 apart count
// as equal and give k itself, which avoids dividing by zero.
double Interpolate(const std::vector<double>& t, size_t k, double v) {
    const double step = t[k + 1] - t[k];
    if (std::fabs(step) <= 1e-8)
        return static_cast<double>(k);
    return static_cast<double>(k) + (v - t[k]) / step;
}
} // namespace

// Inverse of DIndexToValue for an ascending table, limited to 0 through n - 1. For the table 100,
// 110, 130 the value 115 lies in the segment starting at 1 and gives 1 + 5 / 20 = 1.25. The hint
// is only a starting point for the search: a good one shortens it, and a negative or too large one
// starts it at the end of the table.
double CPointFunction::ValueToDIndex(const std::vector<double>& t, double v, double hint) {
    const size_t n = t.size();
    if (n <= 1 || v <= t[0])
        return 0.0;
    if (v >= t[n - 1])
        return static_cast<double>(n - 1);
    size_t k = n - 1;
    if (hint >= 0.0 && hint < static_cast<double>(n - 1))
        k = static_cast<size_t>(hint);
    // First walk down until the entry is no longer above the value, then up while the next entry
    // is still below it, so a hint on either side of the value works.
    for (size_t steps = k; steps > 0 && t[k] > v; --steps)
        --k;
    while (k < n - 2 && t[k + 1] < v)
        ++k;
    // Interpolate reads entry k + 1, so k may be n - 2 at most. A NaN value moves neither loop and
    // would otherwise still stand at n - 1.
    if (k > n - 2)
        k = n - 2;
    return Interpolate(t, k, v);
}

int CPointFunction::ValueToIndex(const std::vector<double>& t, double v, double hint) {
    const double d = ValueToDIndex(t, v, hint);
    const int whole = IntPart(d);
    // Rounds to the nearest index with exact halves going down: 2.5 gives 2 and 2.6 gives 3. A NaN
    // position ends as index 0.
    return d - whole > 0.5 ? whole + 1 : whole;
}

void CPointFunction::DIndexToValue(const std::vector<double>& t, const std::vector<double>& d,
                                   std::vector<double>& values) {
    values.resize(d.size());
    for (size_t i = 0; i < d.size(); ++i)
        values[i] = DIndexToValue(t, d[i]);
}

void CPointFunction::IndexToValue(const std::vector<double>& t, const std::vector<int>& indices,
                                  std::vector<double>& values) {
    values.resize(indices.size());
    for (size_t i = 0; i < indices.size(); ++i)
        values[i] = IndexToValue(t, indices[i]);
}

// Looks up a whole list, starting each search at the previous result, so ascending values need
// just one sweep through the table. With an empty table or no values the output is left as it was,
// so callers should pass an empty vector if they test for that.
void CPointFunction::ValueToDIndex(const std::vector<double>& t, const std::vector<double>& values,
                                   std::vector<double>& out) {
    if (t.empty() || values.empty())
        return;
    const size_t n = t.size();
    out.assign(values.size(), 0.0);
    out[0] = ValueToDIndex(t, values[0], -1.0);
    // With a single entry the zeros already assigned are the answer, and n - 2 below would wrap
    // around.
    if (n == 1)
        return;
    size_t k = static_cast<size_t>(out[0]);
    for (size_t i = 1; i < values.size(); ++i) {
        const double v = values[i];
        if (v <= t[0]) {
            out[i] = 0.0;
            continue;
        }
        if (v >= t[n - 1]) {
            out[i] = static_cast<double>(n - 1);
            continue;
        }
        // The previous result can be n - 1 if that value lay past the end; the limit keeps k + 1
        // inside the table.
        k = std::min(static_cast<size_t>(out[i - 1]), n - 2);
        // Values out of order would leave the forward search behind the value.
        while (k > 0 && t[k] > v)
            --k;
        while (k < n - 2 && t[k + 1] < v)
            ++k;
        out[i] = Interpolate(t, k, v);
    }
}

void CPointFunction::ValueToIndex(const std::vector<double>& t, const std::vector<double>& values,
                                  std::vector<int>& indices) {
    indices.resize(values.size());
    // A negative hint makes the first lookup start at the table's end; later ones start at the
    // previous rounded index. Rounding up may put that index past the next value, which the
    // downward walk in ValueToDIndex corrects.
    double hint = -1.0;
    for (size_t i = 0; i < values.size(); ++i) {
        indices[i] = ValueToIndex(t, values[i], hint);
        hint = indices[i];
    }
}

namespace {
// Stands in for a missing table, so the member lookups can call the static ones without a null
// check and get 0.0 for each position.
const std::vector<double> kNoTable;
}

double CPointFunction::DIndexToValue(double d) const {
    return DIndexToValue(m_values ? *m_values : kNoTable, d);
}
double CPointFunction::IndexToValue(int index) const {
    return IndexToValue(m_values ? *m_values : kNoTable, index);
}
double CPointFunction::ValueToDIndex(double value, double hint) const {
    return m_values ? ValueToDIndex(*m_values, value, hint) : 0.0;
}
int CPointFunction::ValueToIndex(double value, double hint) const {
    return m_values ? ValueToIndex(*m_values, value, hint) : 0;
}
void CPointFunction::DIndexToValue(const std::vector<double>& d,
                                   std::vector<double>& values) const {
    DIndexToValue(m_values ? *m_values : kNoTable, d, values);
}
void CPointFunction::IndexToValue(const std::vector<int>& indices,
                                  std::vector<double>& values) const {
    IndexToValue(m_values ? *m_values : kNoTable, indices, values);
}
void CPointFunction::ValueToDIndex(const std::vector<double>& values,
                                   std::vector<double>& d) const {
    // Without a table the output is still resized and zeroed, unlike the static overload, which
    // leaves it alone when the table is empty.
    if (m_values)
        ValueToDIndex(*m_values, values, d);
    else
        d.assign(values.size(), 0.0);
}
void CPointFunction::ValueToIndex(const std::vector<double>& values,
                                  std::vector<int>& indices) const {
    if (m_values)
        ValueToIndex(*m_values, values, indices);
    else
        indices.assign(values.size(), 0);
}

// ---- parameters ----

CBaseFilterParameter& CSpectraSeqFilterParameter::operator=(const CBaseFilterParameter& other) {
    if (this == &other)
        return *this;
    InvalidateParameter();
    SetVariables(other);
    return *this;
}

CSpectraSeqOpParameter::CSpectraSeqOpParameter(const CSpectraSeqOpParameter& other)
    : CSpectraSeqFilterParameter() {
    CSpectraSeqOpParameter::InvalidateParameter();
    *this = other;
}

void CSpectraSeqOpParameter::InvalidateParameter() {
    CSpectraSeqFilterParameter::InvalidateParameter();
    m_algorithmMode.Clear();
    m_spectrumMode.Clear();
    m_massWidth.Clear();
}

CBaseFilterParameter& CSpectraSeqOpParameter::operator=(const CBaseFilterParameter& other) {
    // Assigning an object to itself has to stop here, because the clearing below would wipe the
    // values before they are read.
    if (this == &other)
        return *this;
    InvalidateParameter();
    SetVariables(other);
    // The fields of this class are taken over only from a source of the same class; from another
    // class they stay cleared. A value that is unset in the source stays unset here too, since its
    // getter returns false and the field was cleared above.
    if (other.GetClassID() == GetClassID())
        if (const auto* same = dynamic_cast<const CSpectraSeqOpParameter*>(&other)) {
            E_ALGORITHM_MODE algorithm{};
            E_SPECTRUM_MODE spectrum{};
            double width = 0.0;
            if (same->Get_AlgorithmMode(algorithm))
                Set_AlgorithmMode(algorithm);
            if (same->Get_SpectrumMode(spectrum))
                Set_SpectrumMode(spectrum);
            if (same->Get_MassWidth(width))
                Set_MassWidth(width);
        }
    return *this;
}

CSpectraSeqOpCalibParameter::CSpectraSeqOpCalibParameter(const CSpectraSeqOpCalibParameter& other)
    : CSpectraSeqFilterParameter() {
    CSpectraSeqOpCalibParameter::InvalidateParameter();
    *this = other;
}

void CSpectraSeqOpCalibParameter::InvalidateParameter() {
    CSpectraSeqFilterParameter::InvalidateParameter();
    m_numOfStoredSpectra.Clear();
    m_calibListMode.Clear();
    m_calibList.Clear();
    m_peakWidth.Clear();
    m_algorithmMode.Clear();
    m_massWidth.Clear();
}

bool CSpectraSeqOpCalibParameter::Set_CalibListMode(E_CALIBLIST_MODE mode) {
    // The mode for no list is never stored: it clears the field, so false here means that the mode
    // is now unset, not that the earlier one was kept.
    if (mode == CALIBLIST_NONE) {
        m_calibListMode.Clear();
        return false;
    }
    return m_calibListMode.Set(mode, true);
}

CBaseFilterParameter& CSpectraSeqOpCalibParameter::operator=(const CBaseFilterParameter& other) {
    if (this == &other)
        return *this;
    InvalidateParameter();
    SetVariables(other);
    // A field added to this class has to be copied here and cleared in InvalidateParameter,
    // otherwise assignment loses it or leaves an old value behind.
    if (other.GetClassID() == GetClassID())
        if (const auto* same = dynamic_cast<const CSpectraSeqOpCalibParameter*>(&other)) {
            m_numOfStoredSpectra = same->m_numOfStoredSpectra;
            m_calibListMode = same->m_calibListMode;
            m_calibList = same->m_calibList;
            m_peakWidth = same->m_peakWidth;
            m_algorithmMode = same->m_algorithmMode;
            m_massWidth = same->m_massWidth;
        }
    return *this;
}

// ---- result ----

CBaseFilterResult& CSpectraSeqFilterResult::operator=(const CBaseFilterResult& other) {
    if (this == &other)
        return *this;
    // Clearing comes before the class check, so a source of another class leaves an empty result
    // rather than the old data.
    InvalidateResult();
    if (other.GetClassID() == GetClassID())
        if (const auto* same = dynamic_cast<const CSpectraSeqFilterResult*>(&other)) {
            m_x = same->m_x;
            m_y = same->m_y;
            m_w = same->m_w;
            m_calibrator = same->m_calibrator;
        }
    return *this;
}

void CSpectraSeqFilterResult::InvalidateResult() {
    m_x.clear();
    m_y.clear();
    m_w.clear();
    // STRATEGY_NONE marks a missing calibrator; the calibrating operation tests for it before it
    // searches for peaks or recalibrates.
    m_calibrator = CCalibrator(CCalibrator::STRATEGY_NONE);
}

// Copies this result into the caller's object. It reports 1 on success and 0 if the object is of
// another class, which is then left untouched.
void CSpectraSeqFilterResult::GetResult(CResult& result, int& error) const {
    auto* target = dynamic_cast<CSpectraSeqFilterResult*>(&result);
    if (result.GetClassID() != SPECTRASEQFILTER_RESULT || !target) {
        error = 0;
        return;
    }
    // Copying onto itself would clear the data first, so this case is reported as done straight
    // away.
    if (target == this) {
        error = 1;
        return;
    }
    target->InvalidateResult();
    target->m_x = m_x;
    target->m_y = m_y;
    target->m_w = m_w;
    target->m_calibrator = m_calibrator;
    error = 1;
}

// ---- CSpectraSeqFilterImp ----

void CSpectraSeqFilterImp::SetParameter(const CParameter& parameter, int& error) {
    // The values are copied into the parameter object this filter already owns, which must be of
    // the same class. The grid and the initialized flag are not touched, so a new mass width or
    // range does not change a grid that already exists.
    const auto* filterParameter = dynamic_cast<const CBaseFilterParameter*>(&parameter);
    if (!m_parameter || !filterParameter || parameter.GetClassID() != m_parameter->GetClassID()) {
        error = FilterStatus::WRONG_PARAMETER_CLASS;
        return;
    }
    *m_parameter = *filterParameter;
    error = kOK;
}

// ---- CSpectraSeqOpImp ----

CSpectraSeqOpImp::CSpectraSeqOpImp() : m_gridCalibrator(CCalibrator::STRATEGY_NONE) {
    m_parameter = new CSpectraSeqOpParameter();
}

// The cast holds because the constructor creates this parameter type and SetParameter assigns into
// that object instead of replacing it.
const CSpectraSeqOpParameter& CSpectraSeqOpImp::Parameters() const {
    return static_cast<const CSpectraSeqOpParameter&>(*m_parameter);
}

bool CSpectraSeqOpImp::UpdateCalib(double start, double end) {
    // The extension is worked out on a copy first: a grid that would outgrow any sensible
    // size (a mass range far too wide for the mass width) is not built at all.
    CCalibrator calibrator(m_gridCalibrator);
    double lower = m_lowerMass, upper = m_upperMass;
    int s = 0;
    if (start < lower) {
        // Truncation goes toward zero, so one more step is needed to land below the start. With
        // mass = 100 + 0.5 * index, a start of 98.75 lies at -2.5, which truncates to -2 (mass
        // 99); s = -3 puts index 0 at 98.5.
        s = IntPart(calibrator.MassToDIndex(start)) - 1;
        calibrator.SetIndexOffset(calibrator.GetIndexOffset() + s);
        lower = calibrator.IndexToMass(0);
    }
    // Evaluated with the offset already shifted, so the index counts from the new lower end; the
    // added 1 places the last cell beyond the end mass.
    if (end > upper)
        upper = calibrator.IndexToMass(IntPart(calibrator.MassToDIndex(end)) + 1);
    const double size = std::trunc(calibrator.MassToDIndex(upper) + 0.5) + 1.0;
    // Written as a negated comparison so that a NaN size is refused as well. The members are still
    // unchanged at this point.
    if (!(size <= kMaxGridPoints))
        return false;
    m_gridCalibrator = calibrator;
    m_lowerMass = lower;
    m_upperMass = upper;
    const int newSize = std::max(0, static_cast<int>(size));
    if (newSize == m_gridSize)
        return true;
    size_t front = 0;
    // Cells before the old index 0 are needed only for a negative shift. During Initialize the
    // shift can be positive, but the grid is empty then and the loop further down fills it.
    if (s < 0) {
        front = static_cast<size_t>(-s);
        std::vector<double> masses(front);
        for (size_t i = 0; i < front; ++i)
            masses[i] = m_gridCalibrator.DIndexToMass(static_cast<double>(i));
        // The masses come from the calibrator that is already shifted, so they run up to the old
        // first cell. All six vectors have to grow by the same number of cells at the same end,
        // because one index describes one cell in each of them.
        m_gridMasses.insert(m_gridMasses.begin(), masses.begin(), masses.end());
        for (std::vector<double>* v : {&m_sums, &m_weights, &m_counts})
            v->insert(v->begin(), front, 0.0);
        m_smallest.insert(m_smallest.begin(), masses.begin(), masses.end());
        m_largest.insert(m_largest.begin(), masses.begin(), masses.end());
    }
    // Starts at the current length, which includes the cells just put in front, and appends empty
    // cells up to the new size.
    for (size_t i = m_gridMasses.size(); i < static_cast<size_t>(newSize); ++i) {
        const double mass = m_gridCalibrator.DIndexToMass(static_cast<double>(i));
        m_gridMasses.push_back(mass);
        m_smallest.push_back(mass);
        m_largest.push_back(mass);
        m_sums.push_back(0.0);
        m_weights.push_back(0.0);
        m_counts.push_back(0.0);
    }
    m_gridSize = static_cast<int32_t>(m_gridMasses.size());
    return true;
}

// Starts from the limits that Filter took from the first spectrum; the start and end mass
// parameters can widen this range but not narrow it. Whatever was accumulated before is dropped.
void CSpectraSeqOpImp::Initialize(int& error) {
    error = kOK;
    if (m_lowerMass > m_upperMass)
        std::swap(m_lowerMass, m_upperMass);
    const CSpectraSeqOpParameter& p = Parameters();
    double start = 0.0, end = 0.0;
    if (p.Get_StartMass(start))
        m_lowerMass = std::min(m_lowerMass, start);
    if (p.Get_EndMass(end))
        m_upperMass = std::max(m_upperMass, end);
    double width = 0.1;
    m_massWidth = p.Get_MassWidth(width) ? width : 0.1;
    m_initialized = true;
    CCalibrator* calibrator = nullptr;
    if (p.Get_Calibrator(calibrator) && calibrator) {
        m_gridCalibrator = *calibrator;
    } else {
        // A range narrower than one cell, such as a spectrum with a single point, is widened to
        // one mass width.
        if (m_upperMass - m_lowerMass < m_massWidth)
            m_upperMass = m_lowerMass + m_massWidth;
        CLinearCalibrationConstants constants;
        constants.c0 = std::trunc(m_lowerMass);
        constants.c1 = m_massWidth;
        m_gridCalibrator = CCalibrator(constants);
    }
    const double lower = m_lowerMass, upper = m_upperMass;
    // Turns the range inside out, so UpdateCalib finds both ends outside and works out offset and
    // size from nothing. With c0 = 500, c1 = 0.5 and no offset yet, a lower mass of 502.25 lies at
    // index 4.5, so s = 4 - 1 = 3 and index 0 moves up to 501.5.
    m_lowerMass = upper;
    m_upperMass = 0.0;
    m_gridSize = 0;
    for (std::vector<double>* v :
         {&m_gridMasses, &m_sums, &m_weights, &m_counts, &m_smallest, &m_largest})
        v->clear();
    UpdateCalib(lower, upper);
}

void CSpectraSeqOpImp::Filter(std::vector<double>* x, std::vector<double>* y, int& error) {
    const CSpectrumDataParameter spectrum;
    Filter(x, y, spectrum, error);
}

// Gives each point in full to its nearest cell: position 4.6 goes to cell 5. Each point adds the
// scaling to the cell's weight, so several points in one cell are averaged once the sum is divided
// by the weight.
void CSpectraSeqOpImp::AddNearest(const std::vector<double>& x, const std::vector<double>& y,
                                  double scaling) {
    std::vector<double> positions;
    CPointFunction::ValueToDIndex(m_gridMasses, x, positions);
    const size_t n = m_gridMasses.size();
    for (size_t i = 0; i < positions.size(); ++i) {
        const int g = IntPart(positions[i] + 0.5);
        if (g < 0 || static_cast<size_t>(g) >= n)
            continue;
        m_sums[g] += scaling * y[i];
        m_weights[g] += scaling;
    }
}

// Splits each point between the two cells around it in proportion to its distance. With scaling 1,
// an intensity of 100 at index 7.25 adds 75 with weight 0.75 to cell 7 and 25 with weight 0.25 to
// cell 8. A spectrum that lies exactly on the grid is added point by point instead, which keeps
// rounding in the index conversion from leaking parts into neighbouring cells.
void CSpectraSeqOpImp::AddShared(const std::vector<double>& x, const std::vector<double>& y,
                                 double scaling, const CCalibrator* spectrumCalibrator) {
    const size_t n = m_gridMasses.size();
    bool direct = spectrumCalibrator && x.size() == n &&
                  spectrumCalibrator->GetCalibrationError() == CQUORError::OK &&
                  m_gridCalibrator.GetCalibrationError() == CQUORError::OK &&
                  *spectrumCalibrator == m_gridCalibrator;
    // The masses are passed separately from the calibrator, so equal calibrators alone do not show
    // that the points sit on the grid cells.
    for (size_t i = 0; direct && i < n; ++i)
        direct = x[i] == m_gridMasses[i];
    if (direct) {
        for (size_t i = 0; i < n; ++i) {
            m_sums[i] += scaling * y[i];
            m_weights[i] += scaling;
        }
        return;
    }
    for (size_t i = 0; i < x.size(); ++i) {
        const double d = m_gridCalibrator.MassToDIndex(x[i]);
        const int g = IntPart(d);
        const double f = d - g;
        // The two shares are checked separately, so a point just beyond the last cell still gives
        // that cell its part.
        if (g + 1 >= 0 && static_cast<size_t>(g + 1) < n) {
            m_sums[g + 1] += f * scaling * y[i];
            m_weights[g + 1] += f * scaling;
        }
        if (g >= 0 && static_cast<size_t>(g) < n) {
            m_sums[g] += (1.0 - f) * scaling * y[i];
            m_weights[g] += (1.0 - f) * scaling;
        }
    }
}

// Joins peaks to a merged peak closer than the mass width and collects the others for insertion.
// Positions are looked up once, against the list as it was before this call, so insertions must
// wait until the loop is over or the indexes would no longer fit.
void CSpectraSeqOpImp::MergePeaks(const std::vector<double>& x, const std::vector<double>& y,
                                  double scaling) {
    const double w = m_massWidth;
    std::vector<double> positions;
    CPointFunction::ValueToDIndex(m_gridMasses, x, positions);
    std::vector<std::pair<size_t, size_t>> inserts; // (position, point)
    for (size_t i = 0; i < x.size(); ++i) {
        const double p = positions.empty() ? 0.0 : positions[i];
        const size_t c = static_cast<size_t>(std::max(0, IntPart(p + 0.5)));
        if (m_gridMasses.empty() || c >= m_gridMasses.size() ||
            std::fabs(x[i] - m_gridMasses[c]) >= w) {
            // A peak below the first merged peak goes in front, so the list stays ordered.
            const size_t at = (m_gridMasses.empty() || x[i] < m_gridMasses[0])
                                  ? 0
                                  : static_cast<size_t>(std::max(0, IntPart(p)) + 1);
            inserts.emplace_back(at, i);
            continue;
        }
        // Running mean over the peaks counted so far: a merged mass of 500.0 with count 3 and a
        // new peak at 500.1 give 2000.1 / 4 = 500.025.
        double m = (m_gridMasses[c] * m_counts[c] + x[i]) / (m_counts[c] + 1.0);
        // Keeps the mean from drifting more than one width away from the smallest or largest peak
        // merged earlier. The mass then stays put, but the peak still counts and adds its
        // intensity.
        if (m - m_smallest[c] > w || m_largest[c] - m > w)
            m = m_gridMasses[c];
        m_gridMasses[c] = m;
        m_counts[c] += 1.0;
        m_smallest[c] = std::min(m_smallest[c], x[i]);
        m_largest[c] = std::max(m_largest[c], x[i]);
        m_sums[c] += scaling * y[i];
        m_weights[c] += scaling;
    }
    for (size_t k = 0; k < inserts.size(); ++k) {
        // Each insertion before this one moved the later entries up by one, hence the added k.
        // This relies on the collected positions not decreasing, which holds when the peaks come
        // in ascending mass order.
        const size_t at = std::min(inserts[k].first + k, m_gridMasses.size());
        const size_t i = inserts[k].second;
        m_gridMasses.insert(m_gridMasses.begin() + at, x[i]);
        m_smallest.insert(m_smallest.begin() + at, x[i]);
        m_largest.insert(m_largest.begin() + at, x[i]);
        m_counts.insert(m_counts.begin() + at, 1.0);
        m_sums.insert(m_sums.begin() + at, scaling * y[i]);
        m_weights.insert(m_weights.begin() + at, scaling);
    }
    m_gridSize = static_cast<int32_t>(m_gridMasses.size());
}

void CSpectraSeqOpImp::Filter(std::vector<double>* x, std::vector<double>* y,
                              const CParameter& spectrumParameter, int& error) {
    error = kOK;
    // Missing, empty or mismatched data is skipped with an OK status and changes nothing, so an
    // empty peak list does not start the initialization either.
    if (!x || !y || x->empty() || x->size() != y->size())
        return;
    const CSpectraSeqOpParameter& p = Parameters();
    CSpectraSeqOpParameter::E_ALGORITHM_MODE algorithm{};
    CSpectraSeqOpParameter::E_SPECTRUM_MODE mode{};
    // Without an algorithm setting the grid is still extended in the grid modes, but no
    // intensities are added.
    if (!p.Get_AlgorithmMode(algorithm))
        algorithm = CSpectraSeqOpParameter::NO_ACCUMULATION;
    if (!p.Get_SpectrumMode(mode))
        mode = CSpectraSeqOpParameter::E_SPECTRUM_MODE(0);
    double scaling = 1.0;
    CCalibrator* spectrumCalibrator = nullptr;
    if (const auto* spectrum = dynamic_cast<const CSpectrumDataParameter*>(&spectrumParameter)) {
        spectrum->Get_Scaling(scaling);
        if (!spectrum->Get_Calibrator(spectrumCalibrator))
            spectrumCalibrator = nullptr;
    }
    const bool accumulate = algorithm == CSpectraSeqOpParameter::WEIGHTED_AVERAGE ||
                            algorithm == CSpectraSeqOpParameter::SUM;

    if (!m_initialized) {
        m_lowerMass = x->front();
        m_upperMass = x->back();
        Initialize(error);
        error = kOK;
        if (mode == CSpectraSeqOpParameter::PEAK_LIST_MERGE) {
            // A merged peak list has no regular axis, so no calibrator could turn its indexes into
            // masses; GetResult then skips the anchoring.
            m_gridCalibrator.SetStrategy(CCalibrator::STRATEGY_NONE);
            m_gridMasses = *x;
            m_smallest = *x;
            m_largest = *x;
            m_counts.assign(x->size(), 1.0);
            // Sums and weights start at zero because MergePeaks below adds this same list to
            // itself; starting with its intensities would count them twice.
            m_sums.assign(x->size(), 0.0);
            m_weights.assign(x->size(), 0.0);
            m_gridSize = static_cast<int32_t>(x->size());
        }
    }

    switch (mode) {
    case CSpectraSeqOpParameter::NEAREST_POINT:
        // The grid has to cover the spectrum before points are added, since positions outside are
        // moved to the end cells here and dropped in AddShared. If the extension is refused, the
        // spectrum is not added.
        if (UpdateCalib(x->front(), x->back()) && accumulate)
            AddNearest(*x, *y, scaling);
        break;
    case CSpectraSeqOpParameter::CALIBRATED_GRID:
        if (UpdateCalib(x->front(), x->back()) && accumulate)
            AddShared(*x, *y, scaling, spectrumCalibrator);
        break;
    case CSpectraSeqOpParameter::PEAK_LIST_MERGE:
        if (accumulate)
            MergePeaks(*x, *y, scaling);
        break;
    default:
        UpdateCalib(x->front(), x->back());
        break;
    }
    // Weights of 1 make the division in GetResult leave plain sums. This is repeated for each
    // spectrum because the add methods raise the weights again.
    if (algorithm == CSpectraSeqOpParameter::SUM)
        std::fill(m_weights.begin(), m_weights.end(), 1.0);
}

void CSpectraSeqOpImp::GetResult(CResult& result, int& error) const {
    const size_t n = m_gridMasses.size();
    m_output.assign(n, 0.0);
    // Cells that received nothing have a weight near 0 and keep their sum instead of dividing by
    // zero. Sums and weights themselves stay as they are, so more spectra can follow after a
    // result was fetched.
    for (size_t i = 0; i < n; ++i)
        m_output[i] = std::fabs(m_weights[i]) > 1e-10 ? m_sums[i] / m_weights[i] : m_sums[i];
    // The result's calibrator puts index 0 at the grid's lower mass, like the x values.
    CCalibrator anchored(m_gridCalibrator);
    if (anchored.GetStrategyID() == CCalibrator::STRATEGY_LINEAR) {
        // mass = c1 * (index + offset) + c0: the offset goes into the intercept. Bounding
        // the raw axis instead would put index 0 at 0 Da.
        double c0 = 0.0, c1 = 0.0, c2 = 0.0;
        int calibMode = 0;
        anchored.GetMainCalibConstants(c0, c1, c2, calibMode);
        // Read before it is reset. With c0 = 500, c1 = 0.5 and offset 3 the intercept becomes
        // 501.5, so index 0 means the same mass as before.
        const int offset = anchored.GetIndexOffset();
        anchored.SetIndexOffset(0);
        anchored.SetMainCalibConstants(c0 + c1 * offset, c1, c2, calibMode);
    } else if (anchored.GetStrategyID() != CCalibrator::STRATEGY_NONE) {
        anchored.SetIndexOffset(0);
        // The bounds come from the member calibrator, which still has its offset, and not from the
        // copy just reset.
        anchored.ApplyRawBounds(m_gridCalibrator.MassToRaw(m_lowerMass),
                                m_gridCalibrator.MassToRaw(m_upperMass));
    }
    // Fills the filter's own result object first and lets it copy itself out, so the class check
    // and the final error value (1 or 0) come from there.
    auto* own = static_cast<CSpectraSeqFilterResult*>(m_result);
    own->Set_Calibrator(anchored);
    own->Set_XValues(m_gridMasses);
    own->Set_YValues(m_output);
    own->Set_WValues(m_weights);
    own->GetResult(result, error);
}

// ---- CSpectraSeqOpCalibImp ----

namespace {
constexpr double kDefaultCalibMassWidth = 0.2;
constexpr double kDefaultPeakWidth = 0.2;
// Reference masses only, with the error and calibration modes the operation set.
constexpr CReCalibrationControl::ENUM_RECAL_MODE kReferenceMode =
    CReCalibrationControl::RECAL_REFERENCES_AS_SET;
} // namespace

CSpectraSeqOpCalibImp::CSpectraSeqOpCalibImp()
    : m_control(std::make_unique<CReCalibrationControl>()),
      m_calibrator(CCalibrator::STRATEGY_NONE) {
    m_parameter = new CSpectraSeqOpCalibParameter();
}

CSpectraSeqOpCalibImp::~CSpectraSeqOpCalibImp() {
    delete m_mergeFilter;
}

const CSpectraSeqOpCalibParameter& CSpectraSeqOpCalibImp::Parameters() const {
    return static_cast<const CSpectraSeqOpCalibParameter&>(*m_parameter);
}

double CSpectraSeqOpCalibImp::PeakWidth() const {
    double width = kDefaultPeakWidth;
    return Parameters().Get_PeakWidth(width) ? width : kDefaultPeakWidth;
}

void CSpectraSeqOpCalibImp::Initialize(int& error) {
    error = kOK;
    double width = kDefaultCalibMassWidth;
    if (!Parameters().Get_MassWidth(width))
        width = kDefaultCalibMassWidth;
    delete m_mergeFilter;
    // This filter keeps the running peak list. At scaling 1 each matching peak raises the weight
    // of its merged peak by 1, so the weights tell how often a peak was seen, and Filter picks
    // references by them.
    m_mergeFilter = new CFilterBase(CFilterBase::SPECTRA_SEQ_OP);
    CSpectraSeqOpParameter merge;
    merge.Set_AlgorithmMode(CSpectraSeqOpParameter::WEIGHTED_AVERAGE);
    merge.Set_SpectrumMode(CSpectraSeqOpParameter::PEAK_LIST_MERGE);
    merge.Set_MassWidth(width);
    int status = 0;
    m_mergeFilter->SetParameter(merge, status);
    m_control->Set_DeltaM(500.0, 1000.0);
    // Turns the width into a relative error as it applies at mass 1000: a width of 0.2 becomes 200
    // ppm.
    m_control->Set_InitialMassErrorPPM(width * 1000.0);
    m_control->Set_NumberOfIterations(3, 30.0, 50.0);
    CSpectraSeqOpCalibParameter::E_CALIBLIST_MODE mode{};
    std::vector<double> list;
    // A given reference list is handed over only here, so later changes to it need another
    // Initialize. In the other list modes Filter replaces the references for each spectrum.
    if (Parameters().Get_CalibListMode(mode) &&
        mode == CSpectraSeqOpCalibParameter::CALIBLIST_REFERENCES &&
        Parameters().Get_CalibList(list))
        m_control->Set_ReferenceMasses(CReCalibrationControl::PRIMARY_REFERENCES, list);
    m_initialized = true;
}

void CSpectraSeqOpCalibImp::FindPeaks(const std::vector<double>& y, const CCalibrator* calibrator,
                                      double peakWidth, std::vector<double>& masses,
                                      std::vector<double>& intensities) {
    // Cleared first, so each early return below means that no peaks were found.
    masses.clear();
    intensities.clear();
    if (!calibrator || calibrator->GetStrategyID() == CCalibrator::STRATEGY_NONE || y.empty())
        return;
    CSumPeakFinderParameter p;
    p.Set_PeakWidth(peakWidth);
    p.Set_ThreshSN(5.0);
    p.Set_MaxNumberOfPeaks(50);
    p.Set_MaxNumberOfPeaksCriteria(CBaseFinderParameter::SN_DESC);
    p.Set_Calibrator(*calibrator);
    // The sum finder needs a noise level to judge a peak by; without one it finds nothing.
    // The spectrum's own noise (median absolute deviation) serves.
    CMedNoiseEst estimator;
    double median = 0.0, noise = 0.0;
    if (estimator.EstimateNoise(y, static_cast<int>(y.size()), median, noise) == kOK && noise > 0.0)
        p.Set_Noise(noise);
    CFinderBase finder(CFinderBase::SUM_FINDER);
    int error = 0;
    finder.SetParameter(p, error);
    if (error != kOK)
        return;
    // Detect takes a pointer to modifiable data, so it gets a copy and the caller's intensities
    // stay as they are.
    std::vector<double> data(y);
    finder.Detect(nullptr, &data, error);
    if (error != kOK)
        return;
    CPeakFinderResult result;
    finder.GetResult(result, error);
    if (error != kOK)
        return;
    // Ascending masses are needed by the merging of peaks and by the spacing rule for references.
    result.Sort(CBaseFinderParameter::MASS_ASC);
    // A row needs both values; skipping it otherwise keeps the two lists equally long, which
    // Filter requires.
    for (const tagPeakFinderResult& row : result.GetResultRef())
        if (row.MassValid && row.IntensityValid) {
            masses.push_back(row.Mass);
            intensities.push_back(row.Intensity);
        }
}

void CSpectraSeqOpCalibImp::Filter(std::vector<double>* x, std::vector<double>* y, int& error) {
    const CSpectrumDataParameter spectrum;
    Filter(x, y, spectrum, error);
}

// Runs the numbered steps below for one spectrum. A spectrum without a calibrator yields no peaks
// and is not recalibrated, but it still goes on to the accumulation.
void CSpectraSeqOpCalibImp::Filter(std::vector<double>* x, std::vector<double>* y,
                                   const CParameter& spectrumParameter, int& error) {
    error = kOK;
    if (!x || !y || x->empty() || x->size() != y->size())
        return;
    if (!m_initialized) {
        Initialize(error);
        error = kOK;
    }
    // Counts the current spectrum already, so it is 1 for the first one; spectra rejected above
    // are not counted.
    const int n = ++m_numSpectra;
    std::unique_ptr<CCalibrator> spectrumCalibrator;
    if (const auto* spectrum = dynamic_cast<const CSpectrumDataParameter*>(&spectrumParameter)) {
        CCalibrator* cal = nullptr;
        // A private copy, because step 5 overwrites it with the recalibrated one and the caller's
        // calibrator must not change.
        if (spectrum->Get_Calibrator(cal) && cal)
            spectrumCalibrator = std::make_unique<CCalibrator>(*cal);
    }
    const CSpectraSeqOpCalibParameter& p = Parameters();
    const double peakWidth = PeakWidth();
    double width = kDefaultCalibMassWidth;
    if (!p.Get_MassWidth(width))
        width = kDefaultCalibMassWidth;

    // 1-2: the spectrum's peaks join the merged peak list.
    std::vector<double> masses, intensities;
    FindPeaks(*y, spectrumCalibrator.get(), peakWidth, masses, intensities);
    int status = 0;
    // If no peaks were found this returns early, and the merged list read below is the one from
    // the earlier spectra.
    m_mergeFilter->Filter(&masses, &intensities, status);
    CSpectraSeqFilterResult merged;
    m_mergeFilter->GetResult(merged, status);
    std::vector<double> mergedX, mergedW;
    merged.Get_XValues(mergedX);
    merged.Get_WValues(mergedW);

    // 3: references from the sequence: peaks seen in more than a third of the spectra.
    CSpectraSeqOpCalibParameter::E_CALIBLIST_MODE listMode{};
    if (p.Get_CalibListMode(listMode) &&
        listMode != CSpectraSeqOpCalibParameter::CALIBLIST_REFERENCES) {
        std::vector<double> references;
        // Integer division on purpose of the comparison below: for n = 7 this is 2, so a weight of
        // 3 is needed, while for n = 1 or 2 it is 0 and each peak with a positive weight
        // qualifies.
        const double needed = static_cast<double>(n / 3);
        // Walks up in mass and takes a peak only if it lies more than 10 above the last one taken,
        // so the lowest of a group wins: 500, 505 and 511 give 500 and 511.
        for (size_t i = 0; i < mergedX.size() && i < mergedW.size(); ++i)
            if (mergedW[i] > needed &&
                (references.empty() || mergedX[i] > references.back() + 10.0))
                references.push_back(mergedX[i]);
        m_control->Set_ReferenceMasses(CReCalibrationControl::PRIMARY_REFERENCES, references);
    }

    const CCalibrationTools tools;
    // 4: the combined spectrum follows its recalibrated peaks.
    if (!m_peakMasses.empty() && m_calibrator.GetStrategyID() != CCalibrator::STRATEGY_NONE) {
        // Recalibrate can change the masses it is given, so it works on a copy; step 7 finds new
        // peaks for the next spectrum anyway.
        std::vector<double> peaks = m_peakMasses;
        CCalibrator recalibrated(m_calibrator);
        if (m_control->Recalibrate(kReferenceMode, peaks, recalibrated) == 1) {
            // Needs the old and the new calibrator together, so the masses are converted before
            // the old one is overwritten. After a failed recalibration both stay as they were.
            tools.RecalibrateMass(m_x, m_calibrator, recalibrated);
            m_calibrator = recalibrated;
        }
    }
    // 5: so does the new spectrum.
    std::vector<double> xs(*x);
    if (spectrumCalibrator && !masses.empty()) {
        std::vector<double> peaks = masses;
        CCalibrator recalibrated(*spectrumCalibrator);
        if (m_control->Recalibrate(kReferenceMode, peaks, recalibrated) == 1) {
            tools.RecalibrateMass(xs, *spectrumCalibrator, recalibrated);
            *spectrumCalibrator = recalibrated;
        }
    }
    // 6: accumulation on the combined spectrum's grid.
    if (n == 1) {
        // The first spectrum becomes the combined one on its own mass axis, after its own
        // recalibration if that succeeded.
        m_x = xs;
        m_y = *y;
        if (spectrumCalibrator)
            m_calibrator = *spectrumCalibrator;
    } else {
        // A new grid is built for each further spectrum, because recalibration may have moved the
        // combined masses. The combined spectrum goes in first and sets the grid's range; the new
        // one then extends it where needed.
        CFilterBase grid(CFilterBase::SPECTRA_SEQ_OP);
        CSpectraSeqOpParameter g;
        CSpectraSeqOpParameter::E_ALGORITHM_MODE algorithm{};
        if (!p.Get_AlgorithmMode(algorithm))
            algorithm = CSpectraSeqOpParameter::SUM;
        g.Set_AlgorithmMode(algorithm);
        g.Set_SpectrumMode(CSpectraSeqOpParameter::CALIBRATED_GRID);
        g.Set_MassWidth(width);
        g.Set_Calibrator(m_calibrator); // refused for a combined spectrum without one
        grid.SetParameter(g, status);
        CSpectrumDataParameter combined;
        combined.Set_Calibrator(m_calibrator);
        grid.Filter(&m_x, &m_y, combined, status);
        CSpectrumDataParameter next;
        if (spectrumCalibrator)
            next.Set_Calibrator(*spectrumCalibrator);
        // Filter takes modifiable vectors, so it gets copies of the caller's data; xs is already
        // one.
        std::vector<double> ys(*y);
        grid.Filter(&xs, &ys, next, status);
        CSpectraSeqFilterResult result;
        grid.GetResult(result, status);
        // Masses, intensities and calibrator are taken over together. The returned calibrator has
        // its index 0 at the first of these masses, which the peak search in step 7 depends on, as
        // it is given only intensities and calibrator.
        result.Get_XValues(m_x);
        result.Get_YValues(m_y);
        result.Get_Calibrator(m_calibrator);
    }
    // 7: the combined spectrum's peaks, for the next spectrum.
    FindPeaks(m_y, &m_calibrator, peakWidth, m_peakMasses, m_peakIntensities);
}

void CSpectraSeqOpCalibImp::GetResult(CResult& result, int& error) const {
    auto* own = static_cast<CSpectraSeqFilterResult*>(m_result);
    own->Set_Calibrator(m_calibrator);
    own->Set_XValues(m_x);
    own->Set_YValues(m_y);
    // The intensities are final after each accumulation and no weights are kept for them, so the
    // result carries an empty list.
    own->Set_WValues({});
    own->GetResult(result, error);
}

} // namespace VEXA::QUOR
