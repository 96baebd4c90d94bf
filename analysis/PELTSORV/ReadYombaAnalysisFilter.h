#pragma once
// Reads a whole analysis folder through the data-access layer: one raw spectrum per
// spectrum of the folder, its processed part as a child where it holds genuinely
// processed data, and the analysis metadata.

#include "analysis/objects/Capabilities.h"
#include "analysis/objects/SpectrumCollection.h"
#include "dataaccess/SORVGeneric/SORVRead.h"

#include <boost/shared_ptr.hpp>

#include <string>
#include <vector>

namespace VEXA::PELT {

class CReadYombaAnalysisFilter : public CPELT, public IFilter {
public:
    // analysisPath: the folder that holds the raw-data file; an empty fragment
    // calibration file name takes fragment calibrations from the spectra's parameters.
    static CPELTPtr<IFilter> Create(const std::string& analysisPath,
                                    const std::string& definitionPath,
                                    const CPELTPtr<ISpectrumFactory>& spectrumFactory,
                                    const std::string& fragmentCalibrationFile);
    CPELTPtr<IObject> Clone() const override;
    PELT_IMPLEMENT_REFCOUNT

    // Appends to the given analysis, or to a new one when the input is none; answers it.
    // Not exactly one collection throws 0xC830000D, no spectrum 0xC830000E (the path and
    // the kind: "MS", "ZOLT Segment", "ZOLT" or "VREK"), a data-access failure 0xC830000A
    // (its text and the file it names, else the data file of the spectrum being read).
    // A processed part that cannot be read (a short "1r", a broken
    // "procs" or peak list) does not cost the analysis its raw spectrum: the spectrum is
    // read without it, and the part is listed in GetDamagedParts.
    CPELTPtr<IObject> Filter(const CPELTPtr<IObject>& input) override;

    struct SDamagedPart {
        std::string spectrum; // the name of the raw spectrum
        std::string file;     // the file that could not be read, as the reader named it
        std::string reason;
    };
    // The processed parts the last Filter passed over.
    const std::vector<SDamagedPart>& GetDamagedParts() const { return m_DamagedParts; }

protected:
    CReadYombaAnalysisFilter(const std::string& analysisPath, const std::string& definitionPath,
                             const CPELTPtr<ISpectrumFactory>& spectrumFactory,
                             const std::string& file)
        : m_sAnalysisPath(analysisPath), m_sDefinitionPath(definitionPath),
          m_sFragmentCalibrationFile(file), m_pSpectrumFactory(spectrumFactory) {}

private:
    CPELTPtr<IAnalysis> ReadAnalysis(CPELTPtr<IAnalysis> analysis) const;
    CPELTPtr<ISpectrum> CreateSpectrum(int collectionType) const;
    // The processed part of a spectrum of the folder; null, listed as damaged, when it
    // cannot be read.
    CPELTPtr<ISpectrum>
    ReadProcessed(const boost::shared_ptr<const VEXA::SORV::READ::ISpectrum>& source,
                  int collectionType, const CPELTPtr<ISpectrum>& rawSpectrum) const;
    void SetAnalysisMetaData(const CPELTPtr<IAnalysisMetaData>& metaData,
                             const CPELTPtr<IAnalysis>& analysis,
                             const CPELTPtr<ISpectrum>& lastSpectrum) const;

    std::string m_sAnalysisPath;
    std::string m_sDefinitionPath;
    std::string m_sFragmentCalibrationFile;
    CPELTPtr<ISpectrumFactory> m_pSpectrumFactory;
    mutable std::vector<SDamagedPart> m_DamagedParts;
};

// Makes the acquisition-folder kind of spectrum of a type, each with the variable table
// of its kind from a variable-table factory over the definition file.
class CYombaSpectrumFactory : public CPELT, public ISpectrumFactory {
public:
    static CPELTPtr<ISpectrumFactory> Create(const std::string& definitionPath);
    CPELTPtr<IObject> Clone() const override;
    PELT_IMPLEMENT_REFCOUNT
    CPELTPtr<ISpectrum> CreateSpectrum(_ESpectrumType type) override;

protected:
    explicit CYombaSpectrumFactory(const CPELTPtr<IVarTabFactory>& tables)
        : m_pVarTabFactory(tables) {}

private:
    CPELTPtr<IVarTabFactory> m_pVarTabFactory;
};

} // namespace VEXA::PELT
