// make-sample-analysis <analysis folder> [points]: writes a synthetic MALDI-TOF peptide
// spectrum (about 30 isotope patterns between 800 and 4000 Da on a TOF axis, with
// baseline and noise; 100000 points unless given) as an analysis folder.
// make-sample-analysis --register-definition <file>: writes the parameter definition the
// sample is read with and registers it (in the registry KORVANE_REGISTRY_DIR names), as an
// installation registers its own, so that the main program can open the sample.
// make-sample-analysis --write-definition <file>: writes that definition only (the one
// the installation ships).
#include <cstdlib>
#include <iostream>
#include <string>

#include "platform/crt/Format.h"
#include "tools/SampleAnalysis.h"
#include "tools/SampleDefinition.h"
#include "tools/SampleRegistration.h"

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--write-definition") {
        if (!suite::tools::WriteSampleParameterDefinition(argv[2])) {
            std::cerr << "make-sample-analysis: cannot write " << argv[2] << '\n';
            return 1;
        }
        return 0;
    }
    if (argc == 3 && std::string(argv[1]) == "--register-definition") {
        if (!suite::tools::UseSampleParameterDefinition(argv[2])) {
            std::cerr << "make-sample-analysis: cannot write " << argv[2] << '\n';
            return 1;
        }
        return 0;
    }
    if (argc < 2 || argc > 3) {
        std::cerr << "usage: make-sample-analysis <analysis folder> [points]\n"
                     "       make-sample-analysis --register-definition <file>\n"
                     "       make-sample-analysis --write-definition <file>\n";
        return 2;
    }
    suite::test::PeptideSpectrumOptions options;
    if (argc == 3) {
        char* end = nullptr;
        const long points = std::strtol(argv[2], &end, 10);
        if (end == argv[2] || *end != '\0' || points < 1000 || points > 50000000) {
            std::cerr << "make-sample-analysis: points must be a whole number from 1000 to 50000000\n";
            return 2;
        }
        options.points = static_cast<int32_t>(points);
    }
    const suite::test::PeptideSpectrum spectrum = suite::test::MakePeptideSpectrum(options);
    std::string error;
    if (!suite::tools::WriteSampleAnalysis(argv[1], spectrum, error)) {
        std::cerr << "make-sample-analysis: " << error << '\n';
        return 1;
    }
    std::cout << "wrote " << argv[1] << ": "
              << platform::crt::Format("%d", static_cast<int32_t>(spectrum.intensities.size()))
              << " points, "
              << platform::crt::Format("%d", static_cast<int32_t>(spectrum.peaks.size()))
              << " isotope patterns\n";
    return 0;
}
