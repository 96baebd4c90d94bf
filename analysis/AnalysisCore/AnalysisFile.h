#pragma once
// Opening and saving an analysis: CReadAnalysis turns the raw-data file a user chose
// into a domain analysis with its processing method (its own "Analysis.PKmethod", else
// the method its acquisition parameter "PKMeth" names, else the default method of its
// kind); CWriteAnalysis (WriteAnalysis.h) writes it back with the method beside it.

#include "analysis/AnalysisCore/PKAnalysis.h"
#include "analysis/AnalysisCore/WriteAnalysis.h"
#include "app/support/PKException.h"

#include <optional>
#include <string>
#include <vector>

namespace VEXA::PEAKORA {

inline constexpr const char* YOMBA_RAWDATA_FILENAME = "fid";

class CReadAnalysis {
public:
    // The analysis of the folder of a file named "fid" (any case, any extension), with
    // the newest processing result of that spectrum enabled and its method attached;
    // null for any other file or when the object model refuses the folder. It is not
    // modified when its method came from its own method file. A method file that exists
    // but cannot be read is reported in problems (0xC8200046 with the file, severity
    // 2); the method standing in for it does not mark the analysis modified, so a save
    // does not silently replace the file. A processed part that cannot be read (its
    // intensities, parameters or peak list damaged) is left out and reported as
    // 0xC820001E with the file, the spectrum's name and the reason (severity 2); the
    // raw spectrum opens all the same. A folder that the object model refuses (no
    // spectrum of its kind, a calibration that does not fit its kind, a file that does
    // not read) answers null; the refusal is written to the error manager's log and is
    // the last entry of problems, with the object model's code (0xC830xxxx), severity
    // and inserts.
    static CPELTPtr<IAnalysis> FromFile(const std::string& path,
                                        std::vector<CPKException>* problems = nullptr);

private:
    // defaultMethod: the default method file's name once looked up in this open.
    static CPELTPtr<IMethod> ReadAnalysisMethod(const std::string& file,
                                                VEXA::PELT::_ESpectrumType type,
                                                std::vector<CPKException>& problems,
                                                std::optional<std::string>& defaultMethod);
    static std::string GetMethodFileName(const CPELTPtr<IPKAnalysis>& analysis,
                                         std::optional<std::string>& defaultMethod);
};

} // namespace VEXA::PEAKORA
