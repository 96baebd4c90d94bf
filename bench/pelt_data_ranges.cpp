// The range work of a spectrum's data arrays on 100,000 points: the cached range of an
// array (RecalculateMinMax), the intensity range between two masses (two nearest-point
// searches and a walk over Y), and the move of a mass axis to new calibration constants
// (Calibrate with a calibration held). Each reports points per second and its ratio to a
// plain loop doing the same arithmetic on a std::vector.

#include "ReferenceRatio.h"

#include "analysis/objects/Data2D.h"
#include "toolbox/calibration/Calibrator.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using namespace VEXA::PELT;
using suite::bench::RunAgainstReference;
using VEXA::QUOR::CCalibrator;

namespace {

constexpr int kPoints = 100000;

std::vector<double> Masses() {
    std::vector<double> x(kPoints);
    // The axis climbs from 500 to 5499.95 in equal steps. It has to stay ascending, because the
    // reference in BM_MinMaxYInRange searches it with std::lower_bound.
    for (int i = 0; i < kPoints; ++i)
        x[i] = 500.0 + 0.05 * i;
    return x;
}

std::vector<double> Intensities() {
    std::vector<double> y(kPoints);
    // About sixteen sine waves between 50 and 150 plus a sawtooth of 0 to 16, so the values stay
    // within 50 to 166 and the extremes do not simply sit at the ends of the array.
    for (int i = 0; i < kPoints; ++i)
        y[i] = 100.0 + 50.0 * std::sin(0.001 * i) + (i % 17);
    return y;
}

CPELTPtr<IData1D> Array(const std::vector<double>& values) {
    CPELTPtr<IData1D> data = CData1D::Create();
    data->Vector() = values;
    return data;
}

// Both ends are included, so to must be a valid index and a whole vector is passed as 0 to size()
// - 1, which rules out an empty one. If from is greater than to, the start values come back
// unchanged, with the low bound above the high one.
std::pair<double, double> PlainRange(const std::vector<double>& v, size_t from, size_t to) {
    double lo = std::numeric_limits<double>::max(), hi = -lo;
    for (size_t i = from; i <= to; ++i) {
        // The negated test differs from v[i] < lo only for NaN, which it lets in; the next value
        // then replaces the NaN whatever its size. For 1, NaN, 5 the low bound ends as 5, while
        // the high bound passes over the NaN.
        if (!(v[i] >= lo))
            lo = v[i];
        if (v[i] > hi)
            hi = v[i];
    }
    return {lo, hi};
}

CCalibrator Linear(double c0, double c1) {
    VEXA::QUOR::CLinearCalibrationConstants constants;
    constants.c0 = c0;
    constants.c1 = c1;
    CCalibrator calibrator(CCalibrator::STRATEGY_LINEAR);
    calibrator.SetCalibConstants(constants);
    return calibrator;
}

// The smallest calibration object the data accept: the linear calibrator and nothing else.
class CBenchCalibration : public CPELT, public ICalibration {
public:
    // The constructor is private, so objects are made only here and in Clone, and both hand them
    // straight to a CPELTPtr.
    static CPELTPtr<ICalibration> Create(const CCalibrator& c) {
        return CPELTPtr<ICalibration>(static_cast<ICalibration*>(new CBenchCalibration(c)));
    }
    CPELTPtr<IObject> Clone() const override {
        // The copy is built from the calibrator alone. Nothing else is lost, since the setters for
        // names, date and peak count discard their arguments.
        return CPELTPtr<IObject>(static_cast<IObject*>(new CBenchCalibration(m_Calibrator)));
    }
    PELT_IMPLEMENT_REFCOUNT
    const CCalibrator& GetCalibrator() const override { return m_Calibrator; }
    void SetCalibrator(const CCalibrator& c) override { m_Calibrator = c; }
    std::string GetCalibratorAsString() override { return {}; }
    void SetCalibratorAsString(const std::string&) override {}
    int GetCountOfCalibrationPeaks() const override { return 0; }
    void SetCountOfCalibrationPeaks(int) override {}
    const std::string& GetReferenceListName() const override { return m_Name; }
    void SetReferenceListName(const std::string&) override {}
    const std::string& GetSourceName() const override { return m_Name; }
    void SetSourceName(const std::string&) override {}
    const CPELTPtr<IDateTime>& GetDateTime() const override { return m_pDate; }
    void SetDateTime(const CPELTPtr<IDateTime>&) override {}
    CPELTPtr<ICalibrationConstants> CreateCalibrationConstants() const override { return nullptr; }
    double IndexToRaw(int i) const override { return m_Calibrator.IndexToRaw(i); }
    int RawToIndex(double r) const override { return m_Calibrator.RawToIndex(r); }
    double IndexToMass(int i) const override { return m_Calibrator.IndexToMass(i); }
    int MassToIndex(double m) const override { return m_Calibrator.MassToIndex(m); }
    void IndexRangeToMass(int from, int to,
                          const CPELTPtr<IVector<double>>& masses) const override {
        // The caller's own vector is handed to the calibrator, so a whole index range is converted
        // in one virtual call instead of one per point. The masses pointer is dereferenced
        // unchecked and must not be null.
        m_Calibrator.IndexToMass(from, to, masses->Vector());
    }
    double DIndexToMass(double d) const override { return m_Calibrator.DIndexToMass(d); }
    double MassToDIndex(double m) const override { return m_Calibrator.MassToDIndex(m); }
    double RawToMass(double r) const override { return m_Calibrator.RawToMass(r); }
    double MassToRaw(double m) const override { return m_Calibrator.MassToRaw(m); }
    bool GetWQHUse() const override { return false; }
    void SetWQHUse(bool) override {}
    void SetCalibMode(int) override {}
    bool Calibrate(int, std::vector<double>&, std::vector<double>&) override { return false; }
    double GetErrorInPPM(double, double) const override { return 0.0; }
    bool GetStandardDeviation(double&, double&) const override { return false; }

private:
    explicit CBenchCalibration(const CCalibrator& c) : m_Calibrator(c) {}
    CCalibrator m_Calibrator;
    // Stays empty; it exists because the two name getters return a reference and need a string
    // that outlives the call.
    std::string m_Name;
    CPELTPtr<IDateTime> m_pDate;
};

void BM_RecalculateMinMax(benchmark::State& state) {
    CPELTPtr<IData1D> data = Array(Intensities());
    const std::vector<double> plain = Intensities();
    std::pair<double, double> sink;
    RunAgainstReference(
        state, kPoints,
        [&] {
            data->RecalculateMinMax();
            benchmark::DoNotOptimize(data->GetMinMax());
        },
        [&] {
            // The last index is size() - 1 because PlainRange includes its upper end.
            sink = PlainRange(plain, 0, plain.size() - 1);
            benchmark::DoNotOptimize(sink);
        });
}

void BM_MinMaxYInRange(benchmark::State& state) {
    CPELTPtr<IData2D> data = CData2D::Create();
    data->SetXData(Array(Masses()));
    data->SetYData(Array(Intensities()));
    const std::vector<double> x = Masses(), y = Intensities();
    // With 0.05 per point these limits fall near indices 2000 and 98000, so about 96,000 points
    // are walked although the rate counts all kPoints.
    const double from = 600.0, to = 5400.0; // nearly the whole axis
    RunAgainstReference(
        state, kPoints, [&] { benchmark::DoNotOptimize(data->GetMinMaxYInRange(from, to)); },
        [&] {
            // This finds the first point at or above the limit. Both limits must lie within the
            // axis: a mass above 5499.95 would give x.size(), and PlainRange would read past the
            // end.
            const size_t i1 =
                static_cast<size_t>(std::lower_bound(x.begin(), x.end(), from) - x.begin());
            const size_t i2 =
                static_cast<size_t>(std::lower_bound(x.begin(), x.end(), to) - x.begin());
            benchmark::DoNotOptimize(PlainRange(y, i1, i2));
        });
}

void BM_Recalibrate(benchmark::State& state) {
    CPELTPtr<IData2D> data = CData2D::Create();
    data->SetYData(Array(Intensities()));
    // Done before the timing starts, so that the data already hold a calibration and the timed
    // calls convert from one set of constants to another.
    CPELTPtr<ICalibratable>(data)->Calibrate(CBenchCalibration::Create(Linear(500.0, 0.05)));
    CPELTPtr<ICalibration> a = CBenchCalibration::Create(Linear(500.0, 0.05));
    CPELTPtr<ICalibration> b = CBenchCalibration::Create(Linear(501.0, 0.05));
    CCalibrator plainA = Linear(500.0, 0.05), plainB = Linear(501.0, 0.05);
    std::vector<double> plain = Masses();
    // Switches the target between the 500 and 501 constants, so each timed call moves the axis by
    // one unit up or down instead of repeating the calibration already held.
    bool toB = true;
    RunAgainstReference(
        state, kPoints,
        [&] {
            CPELTPtr<ICalibratable>(data)->Calibrate(toB ? b : a);
            toB = !toB;
        },
        [&] {
            // The same conversion point by point, into a fresh axis as the data do.
            std::vector<double> out(plain.size());
            const CCalibrator& from = toB ? plainA : plainB;
            const CCalibrator& to = toB ? plainB : plainA;
            for (size_t i = 0; i < plain.size(); ++i)
                out[i] = to.RawToMass(from.MassToRaw(plain[i]));
            // The swap keeps the new axis without copying it; the old one is freed when out goes
            // out of scope, so each round pays for one allocation and one release.
            plain.swap(out);
            benchmark::DoNotOptimize(plain.data());
        });
}

} // namespace

// No Arg is given because the size is fixed by kPoints. Manual timing makes the library use the
// time reported to it instead of timing the whole loop body.
BENCHMARK(BM_RecalculateMinMax)->UseManualTime();
BENCHMARK(BM_MinMaxYInRange)->UseManualTime();
BENCHMARK(BM_Recalibrate)->UseManualTime();
