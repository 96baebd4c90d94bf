// make-sample-analysis [--kind KIND] <analysis folder> [points]: writes a synthetic peptide
// spectrum (about 30 isotope patterns between 800 and 4000 Da, with baseline and noise;
// 100000 points unless given) as an analysis folder of that kind (a MALDI-TOF spectrum
// unless given).
// make-sample-analysis --register-definition <file>: writes the parameter definition the
// sample is read with and registers it (in the registry KORVANE_REGISTRY_DIR names), as an
// installation registers its own, so that the main program can open the sample.
// make-sample-analysis --write-definition <file>: writes that definition only (the one
// the installation ships).
// make-sample-analysis --help: the usage.
#include <cstdlib>
#include <iostream>
#include <string>
#include <utility>

#include "platform/crt/Format.h"
#include "tools/SampleAnalysis.h"
#include "tools/SampleDefinition.h"
#include "tools/SampleRegistration.h"

namespace {

using suite::tools::SampleKind;

constexpr std::pair<const char*, SampleKind> kKinds[] = {
    {"tof", SampleKind::Tof},           {"linear", SampleKind::TofLinear},
    {"fragment", SampleKind::Fragment}, {"toftof", SampleKind::TofTof},
    {"segments", SampleKind::Segments}, {"icr", SampleKind::Icr},
};

void Usage(std::ostream& out) {
    out << "usage: make-sample-analysis [--kind KIND] <analysis folder> [points]\n"
           "       make-sample-analysis --register-definition <file>\n"
           "       make-sample-analysis --write-definition <file>\n"
           "       make-sample-analysis --help\n"
           "Writes a synthetic peptide spectrum (100000 points unless given, 1000 to 50000000)\n"
           "as an analysis folder. KIND is one of:\n"
           "  tof       a MALDI-TOF mass spectrum, reflector (the default)\n"
           "  linear    a MALDI-TOF mass spectrum, linear\n"
           "  fragment  a PSD fragment spectrum (joined segments)\n"
           "  toftof    a TOF/TOF fragment spectrum\n"
           "  segments  fragment segments of one parent mass, with their voltages\n"
           "  icr       an ICR mass spectrum, on a frequency axis\n"
           "--register-definition writes the parameter definition the sample is read with\n"
           "and registers it, so that the main program can open the sample;\n"
           "--write-definition only writes it (the one an installation ships).\n";
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--write-definition") {
        if (!suite::tools::WriteSampleParameterDefinition(argv[2])) {
            std::cerr << "make-sample-analysis: cannot write " << argv[2] << '\n';
            return 1;
        }
        return 0;
    }
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        Usage(std::cout);
        return 0;
    }
    if (argc == 3 && std::string(argv[1]) == "--register-definition") {
        if (!suite::tools::UseSampleParameterDefinition(argv[2])) {
            std::cerr << "make-sample-analysis: cannot write " << argv[2] << '\n';
            return 1;
        }
        return 0;
    }
    int first = 1;
    SampleKind kind = SampleKind::Tof;
    if (argc >= 3 && std::string(argv[1]) == "--kind") {
        bool known = false;
        for (const auto& [name, value] : kKinds)
            if (std::string(argv[2]) == name) {
                kind = value;
                known = true;
            }
        if (!known && std::string(argv[2]) == "iontrap") {
            // The acquisition-folder readers know no ion-trap analysis: no type file or
            // spectrum type names one, so a folder written as one would not open as one.
            std::cerr << "make-sample-analysis: no ion-trap analysis can be written: the "
                         "analysis folders this system reads hold no ion-trap spectra\n";
            return 2;
        }
        if (!known) {
            std::cerr << "make-sample-analysis: unknown kind '" << argv[2] << "'\n";
            Usage(std::cerr);
            return 2;
        }
        first = 3;
    }
    const int rest = argc - first;
    // A folder name that starts with "-" is an option this program does not know.
    if (rest < 1 || rest > 2 || argv[first][0] == '-') {
        Usage(std::cerr);
        return 2;
    }
    suite::test::PeptideSpectrumOptions options;
    options.icr = kind == SampleKind::Icr;
    if (rest == 2) {
        char* end = nullptr;
        const long points = std::strtol(argv[first + 1], &end, 10);
        if (end == argv[first + 1] || *end != '\0' || points < 1000 || points > 50000000) {
            std::cerr
                << "make-sample-analysis: points must be a whole number from 1000 to 50000000\n";
            return 2;
        }
        options.points = static_cast<int32_t>(points);
    }
    const suite::test::PeptideSpectrum spectrum = suite::test::MakePeptideSpectrum(options);
    std::string error;
    if (!suite::tools::WriteSampleAnalysis(argv[first], spectrum, kind, error)) {
        std::cerr << "make-sample-analysis: " << error << '\n';
        return 1;
    }
    std::cout << "wrote " << argv[first] << ": "
              << platform::crt::Format("%d", static_cast<int32_t>(spectrum.intensities.size()))
              << " points, "
              << platform::crt::Format("%d", static_cast<int32_t>(spectrum.peaks.size()))
              << " isotope patterns\n";
    return 0;
}
