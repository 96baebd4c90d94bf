// The demo job run by scripts/run until the main program exists. It drives the most
// complete path built so far on a synthetic spectrum: smoothing through the filter
// facade, peak finding with the sum peak finder, the centroid of each peak, masses
// through a linear calibration, an averagine
// composition, the peak list written as "PEAKLIST.XML", and the error manager's texts of
// the main program's messages. It prints what it did and where the files are.

#include "dataaccess/SORVGeneric/AttribMap.h"
#include "dataaccess/SORVXML/XMLPeakList.h"
#include "platform/crt/Format.h"
#include "platform/fs/FileSystem.h"
#include "services/faultkeeper/FaultkeeperCore.h"
#include "toolbox/calibration/CalibrationConstants.h"
#include "toolbox/calibration/Calibrator.h"
#include "toolbox/numerics/FilterBase.h"
#include "toolbox/numerics/FilterParameter.h"
#include "toolbox/numerics/QUORVersion.h"
#include "toolbox/numerics/TestSpectrum.h"
#include "toolbox/peaks/BldBlock.h"
#include "toolbox/peaks/Centroid.h"
#include "toolbox/peaks/FinderBase.h"
#include "toolbox/peaks/SumPeakFinderParameter.h"
#include "toolbox/peaks/SumPeakFinderResult.h"
#include "toolbox/peaks/PerioTab.h"

#include <cstdio>
#include <string>
#include <vector>

using platform::crt::Format;
using namespace VEXA::QUOR;

namespace {

void Say(const std::string& line) { std::fputs((line + "\n").c_str(), stdout); }

} // namespace

int main(int argc, char** argv) {
    const std::string out = argc > 1 ? argv[1] : platform::fs::TempDirectory() + "peakora-demo";
    platform::fs::CreateDirectories(out);
    Say(Format("Peakora suite, toolbox %s (build %s)", QUORVersionString, QUORMasterbuildString));

    // A spectrum of three peptide-like peaks on a falling baseline, with noise.
    const double firstMass = 1000.0, step = 0.01;
    const int points = 40000;
    CTestSpectrum spectrum(firstMass, step, points);
    spectrum.AddGaussian(1046.54, 800.0, 0.04).AddGaussian(1296.68, 500.0, 0.05).AddGaussian(1347.73, 300.0, 0.05);
    spectrum.SetDecayingBaseline(40.0, 150.0).SetNoise(3.0);
    std::vector<double> x, y;
    spectrum.Generate(x, y);
    Say(Format("synthetic spectrum: %d points from %.2f to %.2f Da", points, x.front(), x.back()));

    // Savitzky-Golay smoothing through the filter facade.
    CSavitskyGolayParameter smoothing;
    smoothing.Set_Cycles(1);
    smoothing.Set_SmoothingWidth(7);
    int status = 0;
    CFilterBase filter(CFilterBase::SAVITSKY_GOLAY_SMOOTH, smoothing, status);
    std::vector<double> smoothed = y;
    filter.Filter(&x, &smoothed, status);
    Say(Format("Savitzky-Golay smoothing (width 7): status %d", status));

    // The linear calibration of the axis: mass = offset + slope * index.
    CCalibrator calibrator(4);
    CLinearCalibrationConstants constants;
    constants.c0 = firstMass;
    constants.c1 = step;
    calibrator.SetCalibConstants(constants);

    // The default finder: the sum peak finder through the finder facade.
    CSumPeakFinderParameter finderParameters;
    finderParameters.Set_Calibrator(calibrator);
    finderParameters.Set_Noise(3.0 * 3.0);
    finderParameters.Set_ThreshSN(3.0);
    finderParameters.Set_PeakWidth(0.1);
    CFinderBase finder(CFinderBase::SUM_FINDER);
    int finderStatus = 0;
    finder.SetParameter(finderParameters, finderStatus);
    std::vector<double> found = smoothed;
    finder.Detect(nullptr, &found, finderStatus);
    CSumPeakFinderResult peaks;
    int resultStatus = 0;
    finder.GetResult(peaks, resultStatus);
    Say(Format("sum peak finder: status %d, %d peaks above S/N 3", finderStatus, static_cast<int>(peaks.Get_Size())));
    for (size_t i = 0; i < peaks.Get_Size(); ++i)
        Say(Format("  m/z %.4f  intensity %.1f  width %.4f  S/N %.1f", peaks.Mass[i], peaks.Intensity[i],
                   peaks.WidthValid ? peaks.Width[i] : 0.0, peaks.SNRatioValid ? peaks.SNRatio[i] : 0.0));

    // Centroids of the three peaks (80 % level above the local baseline).
    CCentroid centroid;
    CPerioTab table;
    table.InitPerioTab();
    CBldBlock averagine(table);
    VEXA::SORV::CXMLPeakList list(VEXA::SORV::eXML_WRITE);
    const std::string listPath = out + "/PEAKLIST.XML";
    list.SetFileName(listPath);
    for (const STestPeak& peak : spectrum.Peaks()) {
        int index = calibrator.MassToIndex(peak.position);
        int left = index - 40, right = index + 40;
        double pos = 0, height = 0, l = 0, r = 0, lw = 0, rw = 0;
        double baseline = smoothed[static_cast<size_t>(left)];
        int code = centroid.StdCentroid(smoothed.data(), points, left, right, index, 80.0, pos, height, l, r, lw, rw,
                                        baseline, false, false, false, false, 0.0, nullptr);
        std::vector<double> fractional{pos}, masses;
        calibrator.DIndexToMass(fractional, masses);
        const double mass = masses.empty() ? 0.0 : masses[0];
        averagine.CalcComp(mass);
        Say(Format("peak at %.4f Da (true %.4f): intensity %.1f, centroid status %d, averagine %s", mass,
                   peak.position, height, code, averagine.GetCompString(false)));
        VEXA::SORV::CAttribMap<double> entry;
        entry.SetAttrib("mass", mass);
        entry.SetAttrib("absi", height);
        entry.SetAttrib("ind", pos);
        list.AddPeak(entry);
    }
    list.Flush();
    Say("peak list written to " + listPath);

    // The texts the error manager would show and log for the main program.
    Faultkeeper::CFaultkeeperCore::Config config;
    config.binFolder = out;
    config.log.folder = out;
    Faultkeeper::CFaultkeeperCore core(config);
    Faultkeeper::CClientRecord client(core);
    const std::string messages = PEAKORA_MESSAGE_TABLE;
    std::string bytes;
    if (platform::fs::ReadFile(messages, bytes) && platform::fs::WriteFile(out + "/PeakoraMSG.DLL", bytes) &&
        client.RegisterClient(0, 0x48200001, out + "/Peakora") == 0) {
        std::string text = client.WriteKELMLogFileP(0xC8200043, 3, {"CDemo::Run", "", "", "", ""});
        core.Log().WriteLogQueue();
        Say("error manager text: " + text.substr(0, text.find('\r')));
        Say("log written to " + platform::fs::ToNative(config.log.LogPath()).value_or(config.log.LogPath()));
    }
    return 0;
}
