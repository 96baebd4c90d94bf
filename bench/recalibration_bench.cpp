// Automatic recalibration against reference masses: one run of the recalibration control
// (reference mode 3, five damped passes, the checks of every pass) on a TOF spectrum's
// calibrants whose calibration is 200 ppm off. The reference loop does the arithmetic a
// run cannot do without, the same number of times: per pass the nearest-reference search
// of every measured mass, the masses to flight times, a least-squares line of time over
// the root of the reference masses, and every mass through the new law; and, since a run
// also writes its protocol, the same protocol text: its words as they stand and each of its
// numbers converted with the C library, integers as integers and the others at 15
// significant digits, as many as a run writes.
// Throughput is in recalibrations; the counter ratio = control / reference (the counter
// ratio_without_protocol leaves the protocol out of the reference).
#include "toolbox/calibration/Calibrator.h"
#include "toolbox/calibration/ReCalibrationControl.h"

#include "bench/ReferenceRatio.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using suite::bench::RunAgainstReference;
using VEXA::QUOR::CCalibrator;
using VEXA::QUOR::CReCalibrationControl;
using VEXA::QUOR::CTOFCalibrationConstants;

// A protocol as words and numbers: each number follows the words before it.
struct ProtocolPieces {
    std::vector<std::string> words;
    std::vector<double> numbers;
    std::vector<bool> whole; // written as an integer (no point, no exponent)
    std::string tail;
};

ProtocolPieces Split(const std::string& text) {
    ProtocolPieces pieces;
    std::string words;
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        const bool starts =
            (c >= '0' && c <= '9') || ((c == '-' || c == '.') && i + 1 < text.size() &&
                                       text[i + 1] >= '0' && text[i + 1] <= '9');
        if (starts) {
            char* end = nullptr;
            const double value = std::strtod(text.c_str() + i, &end);
            pieces.words.push_back(words);
            const std::string token(text.c_str() + i, static_cast<const char*>(end));
            pieces.numbers.push_back(value);
            pieces.whole.push_back(token.find_first_of(".eE") == std::string::npos);
            words.clear();
            i = static_cast<size_t>(end - text.c_str());
        } else {
            words += c;
            ++i;
        }
    }
    pieces.tail = words;
    return pieces;
}

// The protocol built again as a plain loop writes it.
void WriteProtocol(const ProtocolPieces& pieces, std::string& text) {
    text.clear();
    char number[32];
    for (size_t i = 0; i < pieces.numbers.size(); ++i) {
        text += pieces.words[i];
        const int length = pieces.whole[i]
                               ? std::snprintf(number, sizeof number, "%lld",
                                               static_cast<long long>(pieces.numbers[i]))
                               : std::snprintf(number, sizeof number, "%.15g", pieces.numbers[i]);
        text.append(number, static_cast<size_t>(length));
    }
    text += pieces.tail;
}

CTOFCalibrationConstants Constants(double c1, double c2) {
    CTOFCalibrationConstants k;
    k.m_delay = 5000.0;
    k.m_timebase = 0.5;
    k.c0 = 12.5;
    k.c1 = c1;
    k.c2 = c2;
    k.m_calibMode = 2;
    return k;
}

void Recalibration(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const CCalibrator truth(Constants(1108033.24, 0.3));
    const CCalibrator starting(Constants(1108033.24 * (1.0 + 200e-6), 0.3004));
    std::vector<double> references(n), measured(n);
    for (int i = 0; i < n; ++i) {
        references[i] = 800.0 + 2700.0 * i / (n - 1) + 0.37 * (i % 3);
        measured[i] = starting.RawToMass(truth.MassToRaw(references[i]));
    }
    CReCalibrationControl control;
    control.Set_ProteinProjectionMode(CReCalibrationControl::ENUM_PROJECTION_MODE(0));
    control.Set_ReferenceMasses(CReCalibrationControl::PRIMARY_REFERENCES, references);
    const auto mode = CReCalibrationControl::RECAL_REFERENCES;
    std::vector<double> masses, times(n), roots(n), out(n);
    CCalibrator calibrator(starting);
    double sink = 0.0;
    const double a = std::sqrt(1e12 / 1108033.24);
    masses = measured;
    calibrator = starting;
    control.Recalibrate(mode, masses, calibrator);
    const ProtocolPieces pieces = Split(control.Get_Protocol());
    std::string written;
    bool withProtocol = true;
    const auto fitOnly = [&] {
        double t0 = 12.5, t1 = a;
        for (int pass = 0; pass < 5; ++pass) {
            double sx = 0, sy = 0, sxx = 0, sxy = 0;
            for (int k = 0; k < n; ++k) {
                const double m = pass == 0 ? measured[k] : out[k];
                int best = 0;
                for (int i = 1; i < n; ++i)
                    if (std::fabs(m - references[i]) < std::fabs(m - references[best]))
                        best = i;
                times[k] = t0 + t1 * std::sqrt(measured[k]);
                roots[k] = std::sqrt(references[best]);
                sx += roots[k], sy += times[k], sxx += roots[k] * roots[k],
                    sxy += roots[k] * times[k];
            }
            const double d = n * sxx - sx * sx;
            t1 = (n * sxy - sx * sy) / d;
            t0 = (sy - t1 * sx) / n;
            for (int k = 0; k < n; ++k) {
                const double r = (times[k] - t0) / t1;
                out[k] = r * r;
            }
        }
        sink += out[0];
        if (withProtocol) {
            WriteProtocol(pieces, written);
            sink += static_cast<double>(written.size());
        }
        benchmark::DoNotOptimize(sink);
    };
    RunAgainstReference(
        state, 1,
        [&] {
            masses = measured;
            calibrator = starting;
            benchmark::DoNotOptimize(control.Recalibrate(mode, masses, calibrator));
        },
        fitOnly);
    // The same reference without the protocol, timed apart: the control over it.
    withProtocol = false;
    const int repeats = 2000;
    const auto timeOf = [&](const auto& work) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < repeats; ++i)
            work();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    const double bare = timeOf(fitOnly);
    const double run = timeOf([&] {
        masses = measured;
        calibrator = starting;
        benchmark::DoNotOptimize(control.Recalibrate(mode, masses, calibrator));
    });
    state.counters["ratio_without_protocol"] = run / bare;
    state.counters["protocol_doubles"] =
        static_cast<double>(std::count(pieces.whole.begin(), pieces.whole.end(), false));
    // The protocol text a run writes (the reference writes none), and its numbers.
    const std::string protocol = control.Get_Protocol();
    state.counters["protocol_bytes"] = static_cast<double>(protocol.size());
    state.counters["protocol_lines"] =
        static_cast<double>(std::count(protocol.begin(), protocol.end(), '\n'));
}

BENCHMARK(Recalibration)->Arg(10)->Arg(50)->UseManualTime();

} // namespace
