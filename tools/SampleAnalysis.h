#pragma once
// Writes a synthetic peptide spectrum as a MALDI-TOF analysis folder through the
// acquisition-folder backend's own writer: experiment folder "1" with "fid", "acqu",
// "acqus" and "sptype", and "pdata\1" with the processed intensities ("1r"), "proc",
// "procs" and the true peaks as "peaklist.xml". The TOF calibration goes into the
// parameters and as the calibrator text. The acquisition files also hold the record "SP"
// (2300), which the writer's built-in parameter tables do not know, as files of other
// instruments do.

#include <array>
#include <string>

#include "tests/support/PeptideSpectrum.h"

namespace suite::tools {

// folder is the analysis folder (created when missing; an analysis already there is
// written over). False with a reason in error when the backend reports a failure.
bool WriteSampleAnalysis(const std::string& folder, const suite::test::PeptideSpectrum& spectrum,
                         std::string& error);

// The kinds of spectrum an analysis folder can hold, by the spectrum type ("SPType") that
// the backend's writer stores for each in the acquisition files.
enum class SampleKind {
    Tof = 0,       // a MALDI-TOF mass spectrum: the sample of WriteSampleAnalysis
    Fragment = 1,  // a PSD fragment spectrum (the joined segments), on a linear mass axis
    TofTof = 2,    // a Vrek (TOF/TOF) fragment spectrum, on a TOF/TOF axis
    Segments = 3,  // Zolt fragment segments: spectrum "1" and beside it the segment folders
                   // "1SRef" and "2SRef", each on a fragment-segment axis
    TofLinear = 4, // a MALDI-TOF mass spectrum measured in linear mode ("InstTyp" 0)
    // An ICR mass spectrum on a frequency axis: the type file says "ICR" and the
    // acquisition files hold the ICR law ("ML1" to "ML3", "Calmet", "FR_low", "SW_h",
    // "MODE", "TILT") and no calibrator text, as the acquisition software of such an
    // instrument writes them (the system's writer writes no ICR spectrum). Give it a
    // spectrum made on an ICR axis (PeptideSpectrumOptions::icr).
    Icr = 5,
};

// The segments of the Segments sample: measured at these reflector voltages of the full
// one, for one parent mass, each showing PSD low to PSD high times segment / full voltage
// times the parent mass ("Urefl", "RefFull", "Parent", "PsdLo", "PsdHi" in each segment's
// acquisition files).
inline constexpr double kFullReflectorVoltage = 20.0;
inline constexpr std::array<double, 2> kSegmentVoltages = {19.5, 19.0};
inline constexpr double kSegmentParentMass = 4200.0;
inline constexpr double kSegmentLowFactor = 0.85;
inline constexpr double kSegmentHighFactor = 1.05;

// The same synthetic spectrum written as a spectrum of that kind, with a calibration of
// its kind, in experiment folder "1" (and, for segments, in the segment folders beside
// it), with its processed part and peak list as the MALDI-TOF sample has them. Tof writes
// exactly what WriteSampleAnalysis writes.
bool WriteSampleAnalysis(const std::string& folder, const suite::test::PeptideSpectrum& spectrum,
                         SampleKind kind, std::string& error);

// Replaces the value of an acquisition parameter in both acquisition files of the
// analysis folder's spectrum "1" (as a folder the acquisition software wrote otherwise
// holds it); false when the files or the record are not there.
bool SetAcquisitionRecord(const std::string& folder, const std::string& name,
                          const std::string& value, std::string& error);

// Adds the records the writer does not know ("SP") to the acquisition files of the
// analysis folder's spectrum "1" again, after the analysis was written over by the
// system's own writer, which keeps only the records of its tables.
bool AddForeignAcquisitionRecords(const std::string& folder, std::string& error);

} // namespace suite::tools
