#pragma once
// Writes a synthetic peptide spectrum as a MALDI-TOF analysis folder through the
// acquisition-folder backend's own writer: experiment folder "1" with "fid", "acqu",
// "acqus" and "sptype", and "pdata\1" with the processed intensities ("1r"), "proc",
// "procs" and the true peaks as "peaklist.xml". The TOF calibration goes into the
// parameters and as the calibrator text. The acquisition files also hold the record "SP"
// (2300), which the writer's built-in parameter tables do not know, as files of other
// instruments do.

#include <string>

#include "tests/support/PeptideSpectrum.h"

namespace suite::tools {

// folder is the analysis folder (created when missing; an analysis already there is
// written over). False with a reason in error when the backend reports a failure.
bool WriteSampleAnalysis(const std::string& folder, const suite::test::PeptideSpectrum& spectrum,
                         std::string& error);

// Adds the records the writer does not know ("SP") to the acquisition files of the
// analysis folder's spectrum "1" again, after the analysis was written over by the
// system's own writer, which keeps only the records of its tables.
bool AddForeignAcquisitionRecords(const std::string& folder, std::string& error);

} // namespace suite::tools
