#include "toolbox/annotation/QuilAbInitioBaseline.h"

#include <algorithm>
#include <cmath>

#include "toolbox/annotation/QuilFinderImp.h"
#include "toolbox/calibration/Calibrator.h"
#include "toolbox/numerics/BaseLine.h"
#include "toolbox/numerics/BaseLineParameter.h"
#include "toolbox/numerics/FilterBase.h"
#include "toolbox/numerics/Function.h"

namespace VEXA::QUOR {

CQuilP_AbInitioBaseline::CQuilP_AbInitioBaseline() {
    m_stepNumber = 1;
}

CQuilP_AbInitioBaseline::CQuilP_AbInitioBaseline(const CQuilP_AbInitioBaseline& other)
    : CQuilImpParameter() {
    *this = other;
}

CQuilP_AbInitioBaseline& CQuilP_AbInitioBaseline::operator=(const CQuilP_AbInitioBaseline& other) {
    if (this == &other)
        return *this;
    ReleaseOwn();
    m_stepNumber = other.m_stepNumber;
    m_averageDeviations = other.m_averageDeviations;
    m_baseline = other.m_baseline;
    m_baselineAtPoints = other.m_baselineAtPoints;
    m_noiseAtPoints = other.m_noiseAtPoints;
    m_to = other.m_to;
    m_from = other.m_from;
    m_numSegments = other.m_numSegments;
    m_ownAverageDeviations = m_ownBaseline = false;
    return *this;
}

CQuilP_AbInitioBaseline::~CQuilP_AbInitioBaseline() {
    ReleaseOwn();
}

void CQuilP_AbInitioBaseline::ReleaseOwn() {
    if (m_ownBaseline)
        delete m_baseline;
    if (m_ownAverageDeviations)
        delete m_averageDeviations;
    m_baseline = m_averageDeviations = nullptr;
    m_ownBaseline = m_ownAverageDeviations = false;
    m_baselineAtPoints = m_noiseAtPoints = CCurveAtPoints();
}

void CQuilP_AbInitioBaseline::Set_Arrays(const CQuilParameter* parameters) {
    double flatness = 0.0;
    parameters->Get_FlatnessBaseline(flatness);
    // A negative (or not a number) flatness gives no segments rather than a count that
    // wraps round to billions.
    const double segments = flatness * 50.0 + 0.5;
    m_numSegments =
        segments >= 1.0 && segments < 4294967295.0 ? static_cast<unsigned>(segments) : 0u;

    auto take = [](std::vector<double>*& held, bool& owned, bool set, std::vector<double>* caller) {
        if (owned)
            delete held;
        held = nullptr;
        owned = false;
        if (set && caller != nullptr) {
            held = caller;
        } else {
            held = new std::vector<double>();
            owned = true;
        }
    };
    m_baselineAtPoints = m_noiseAtPoints = CCurveAtPoints();
    std::vector<double>* caller = nullptr;
    const bool baselineSet = parameters->Get_AbInitioBaseline(caller);
    take(m_baseline, m_ownBaseline, baselineSet, caller);
    caller = nullptr;
    const bool noiseSet = parameters->Get_AverageDeviations(caller);
    take(m_averageDeviations, m_ownAverageDeviations, noiseSet, caller);

    int from = 0, to = 0;
    m_from = parameters->Get_FromBaseline(from) && from > 0 ? from : 0;
    parameters->Get_ToBaseline(to);
    m_to = to;
}

CQUORError::ERRORCODES CQuilP_AbInitioBaseline::Do_AbInitioBaselineParams(CQuilFinderImp& imp,
                                                                          unsigned from,
                                                                          unsigned to) {
    m_from = static_cast<int>(from);
    m_to = static_cast<int>(to);
    if (imp.m_inputData)
        imp.m_inputData->calibrator.SetIndexLimits(static_cast<int>(from), static_cast<int>(to));
    return Do_AbInitioBaseline(imp);
}

CQUORError::ERRORCODES CQuilP_AbInitioBaseline::Do_AbInitioBaseline(CQuilFinderImp& imp) {
    CQUORError::ERRORCODES status = CQUORError::OK;
    if (imp.m_inputData == nullptr || imp.m_x == nullptr || imp.m_y == nullptr ||
        m_baseline == nullptr || m_averageDeviations == nullptr)
        return CQuilFinderImp::NO_WORK_OBJECT;
    CQuilInputData& input = *imp.m_inputData;
    const std::vector<double>& x = *imp.m_x;
    const size_t n = x.size();
    CBaseLine calculator(&input.calibrator);

    int to = m_to;
    const int from = m_from;
    if (static_cast<unsigned>(to) >= n) {
        CQUORError::Log(6, "CQuilP_AbInitioBaseline::Do_AbInitioBaseline: m_to>size");
        status = END_BEYOND_DATA;
        to = static_cast<int>(n) - 1;
    }

    CFunction baseline, noise;
    double medianLevel = 0.5;
    // Beyond the plain deviation rule: the mean deviation of a segment crowded with
    // patterns is several times its noise, and weak patterns beside them would fail the
    // signal-to-noise test; the robust rule measures the noise alone, on the same scale.
    ENUM_MEDIAN_BASELINE_NOISE_MODUS modus = MEDIAN_NOISE_ROBUST_DEVIATION;
    const int kind = imp.KindOfSpectrum();
    CQUORError::ERRORCODES result = CQUORError::OK;

    if (kind == 5 || kind == 6 || kind == 7) {
        CTraplinHistBaseLineParameter histogram;
        double value = 0.0;
        if (imp.m_parameter.Get_TraplinAnalyticalNoise(value))
            histogram.Set_TraplinAnalyticalNoise(value);
        if (imp.m_parameter.Get_TraplinElectronicNoise(value))
            histogram.Set_TraplinElectronicNoise(value);
        int code = CQUORError::OK;
        CFilterBase filter(CFilterBase::TRAPLINHIST_BASELINE, histogram, code);
        filter.Filter(imp.m_x, imp.m_y, code);
        CBaseLineResult filtered;
        filter.GetResult(filtered, code);
        double level = 0.0;
        if (!filtered.Get_Noise(level))
            level = 0.0;
        CQUORError::Log(1, "Traplin An.Noise %f, El.Noise %f final Noise %f", 0.0, 0.0, level);
        // A caller's vector is filled up to the shorter of the two vectors (both at least n
        // long); an own one would be n values of one constant, so the constant stands for it.
        const size_t filled =
            std::min(m_ownBaseline ? n : std::max(m_baseline->size(), n),
                     m_ownAverageDeviations ? n : std::max(m_averageDeviations->size(), n));
        auto publish = [n, filled](double value, std::vector<double>& into, bool own,
                                   CCurveAtPoints& at) {
            if (own) {
                std::vector<double>().swap(into);
                at.SetConstant(value, n);
                return;
            }
            if (into.size() < n)
                into.resize(n, 0.0);
            std::fill_n(into.begin(), filled, value);
            at.SetStored(&into);
        };
        publish(0.0, *m_baseline, m_ownBaseline, m_baselineAtPoints);
        publish(level, *m_averageDeviations, m_ownAverageDeviations, m_noiseAtPoints);
        input.avedev = &m_noiseAtPoints;
        return status;
    }

    if (kind == 4) {
        const double span = input.calibrator.RawToMass(input.calibrator.IndexToRaw(to)) -
                            input.calibrator.RawToMass(input.calibrator.IndexToRaw(from));
        if (!(span / m_numSegments >= 20.0)) {
            const double count = span * 0.05;
            m_numSegments =
                count >= 1.0 && count < 4294967295.0 ? static_cast<unsigned>(count) : 0u;
        }
        if (m_numSegments < 2)
            m_numSegments = 2;
        CQUORError::Log(1, "m_numSegments set to %d", m_numSegments);
    }
    if (kind == 4 || kind == 9) {
        modus = MEDIAN_NOISE_MULTILAG;
    } else if (kind == 3) {
        imp.m_parameter.Get_MedianLevel(medianLevel);
    }

    result = calculator.CalcBaselineMedianFit(imp.m_y, baseline, noise, modus, static_cast<int>(n),
                                              static_cast<int>(m_numSegments), from, to,
                                              input.avedevAtIndex, medianLevel);
    // The curves are filled whatever the fit answered. The step's own vectors stay empty
    // where the curves can be evaluated where they are read (the same values); otherwise,
    // and for the caller's vectors, the curves are evaluated over x. A vector longer than
    // the data keeps its tail. One no longer than the data is given up first and evaluated
    // into afresh: the same zeros overwritten by the same values as a copy through a
    // second series, without holding that series.
    auto publish = [&x, n](const CFunction& curve, std::vector<double>& into, bool own,
                           CCurveAtPoints& at) {
        if (own && at.SetCurve(curve, &x)) {
            std::vector<double>().swap(into);
            return;
        }
        if (into.size() <= n) {
            std::vector<double>().swap(into);
            curve(x, into);
        } else {
            std::vector<double> values;
            curve(x, values);
            std::copy(values.begin(), values.end(), into.begin());
        }
        at.SetStored(&into);
    };
    publish(baseline, *m_baseline, m_ownBaseline, m_baselineAtPoints);
    publish(noise, *m_averageDeviations, m_ownAverageDeviations, m_noiseAtPoints);
    input.avedev = &m_noiseAtPoints;
    return result != CQUORError::OK ? result : status;
}

} // namespace VEXA::QUOR
