#pragma once
// Writes a synthetic peptide spectrum as a MALDI-TOF analysis folder through the
// acquisition-folder backend's own writer: experiment folder "1" with "fid", "acqu",
// "acqus" and "sptype", and "pdata\1" with the processed intensities ("1r"), "proc",
// "procs" and the true peaks as "peaklist.xml". The TOF calibration goes into the
// parameters and as the calibrator text.

#include <string>

#include "tests/support/PeptideSpectrum.h"

namespace suite::tools {

// folder is the analysis folder (created when missing; an analysis already there is
// written over). False with a reason in error when the backend reports a failure.
bool WriteSampleAnalysis(const std::string& folder, const suite::test::PeptideSpectrum& spectrum,
                         std::string& error);

} // namespace suite::tools
