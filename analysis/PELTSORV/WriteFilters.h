#pragma once
// The filters that save an analysis back into its acquisition folder through the
// data-access layer: one per part of a spectrum, each handing one object of the model to
// one write object of the layer, and the filter of the whole analysis. The layer throws
// its errors and every write object is flushed before the filter answers, so a failed
// store is reported (0xC830000B with the layer's text and file) and never passes for a
// saved analysis; warnings of the layer (a parameter its table cannot take) fail nothing.

#include "analysis/objects/Capabilities.h"
#include "analysis/objects/PeakList.h"
#include "analysis/objects/SpectrumCollection.h"
#include "dataaccess/SORVGeneric/SORVTypes.h"
#include "dataaccess/SORVGeneric/SORVWrite.h"

#include <boost/shared_ptr.hpp>

#include <string>
#include <vector>

namespace VEXA::PELT {

// Calibrator, intensities and variable table of a spectrum.
class CWriteSORVSpectrumFilter : public CPELT, public IFilter {
public:
    static CPELTPtr<IFilter>
    Create(const boost::shared_ptr<VEXA::SORV::WRITE::ISpectrum>& spectrum);
    CPELTPtr<IObject> Clone() const override;
    PELT_IMPLEMENT_REFCOUNT
    CPELTPtr<IObject> Filter(const CPELTPtr<IObject>& input) override;

protected:
    explicit CWriteSORVSpectrumFilter(
        const boost::shared_ptr<VEXA::SORV::WRITE::ISpectrum>& spectrum)
        : m_pSpectrum(spectrum) {}

private:
    void WriteSpectrum(const CPELTPtr<ISpectrum>& spectrum) const;
    void WriteCalibration(const CPELTPtr<ICalibration>& calibration) const;
    void WriteData(const CPELTPtr<IData2D>& data) const;
    void WriteVarTab(const CPELTPtr<IVarTab>& varTab) const;

    boost::shared_ptr<VEXA::SORV::WRITE::ISpectrum> m_pSpectrum;
};

// The processed part: the result spectrum and its peak list.
class CWriteSORVProcessedSpectrumFilter : public CPELT, public IFilter {
public:
    static CPELTPtr<IFilter>
    Create(const boost::shared_ptr<VEXA::SORV::WRITE::IProcessed>& processed);
    CPELTPtr<IObject> Clone() const override;
    PELT_IMPLEMENT_REFCOUNT
    CPELTPtr<IObject> Filter(const CPELTPtr<IObject>& input) override;

protected:
    explicit CWriteSORVProcessedSpectrumFilter(
        const boost::shared_ptr<VEXA::SORV::WRITE::IProcessed>& processed)
        : m_pProcessed(processed) {}

private:
    void WriteSpectrum(const CPELTPtr<ISpectrum>& spectrum) const;
    void WritePeakList(const CPELTPtr<IPeakList>& peakList) const;

    boost::shared_ptr<VEXA::SORV::WRITE::IProcessed> m_pProcessed;
};

// Peaks (every value that is a number or a flag, as a real number) and metadata. A date
// that is not set (all zero) is not written.
class CWriteSORVPeakListFilter : public CPELT, public IFilter {
public:
    static CPELTPtr<IFilter>
    Create(const boost::shared_ptr<VEXA::SORV::WRITE::IPeakList>& peakList);
    CPELTPtr<IObject> Clone() const override;
    PELT_IMPLEMENT_REFCOUNT
    CPELTPtr<IObject> Filter(const CPELTPtr<IObject>& input) override;

    // The attributes of a peak; a peak that is not a value map throws 0xC8300005.
    static void ConvertPeakToSORVPeak(const CPELTPtr<IPeak>& peak,
                                      VEXA::SORV::CAttribMap<double>& out);

protected:
    explicit CWriteSORVPeakListFilter(
        const boost::shared_ptr<VEXA::SORV::WRITE::IPeakList>& peakList)
        : m_pPeakList(peakList) {}

private:
    void WritePeakList(const CPELTPtr<IPeakList>& peakList) const;
    void WritePeakListMetaData(const CPELTPtr<IPeakListMetaData>& metaData) const;

    boost::shared_ptr<VEXA::SORV::WRITE::IPeakList> m_pPeakList;
};

// Every entry's value under its "XVTName".
class CWriteSORVVarTabFilter : public CPELT, public IFilter {
public:
    static CPELTPtr<IFilter> Create(const boost::shared_ptr<VEXA::SORV::WRITE::IVarTab>& varTab);
    CPELTPtr<IObject> Clone() const override;
    PELT_IMPLEMENT_REFCOUNT
    CPELTPtr<IObject> Filter(const CPELTPtr<IObject>& input) override;

protected:
    explicit CWriteSORVVarTabFilter(const boost::shared_ptr<VEXA::SORV::WRITE::IVarTab>& varTab)
        : m_pVarTab(varTab) {}

private:
    boost::shared_ptr<VEXA::SORV::WRITE::IVarTab> m_pVarTab;
};

// Saves every root spectrum of an analysis into the folder named by its key under the
// analysis path: its raw data (only when rewriting or when its "fid" is missing, and
// always from the root spectrum itself, never from a processed one) and one processed
// part holding its result spectrum with that spectrum's peak list.
class CWriteYombaAnalysisFilter : public CPELT, public IFilter {
public:
    static CPELTPtr<IFilter> Create(const std::string& analysisPath,
                                    const std::string& definitionPath, bool rewriteRawData);
    CPELTPtr<IObject> Clone() const override;
    PELT_IMPLEMENT_REFCOUNT
    CPELTPtr<IObject> Filter(const CPELTPtr<IObject>& input) override;

    static VEXA::SORV::eSPECTRUM_COLLECTION
    GetSORVCollectionType(const CPELTPtr<ISpectrum>& spectrum);
    // The metadata's name, "1SRef" without one.
    static std::string GetSpectrumKeyName(const CPELTPtr<ISpectrum>& spectrum);
    // The folder names of the spectra to save, one per spectrum: its key, or, when an
    // earlier spectrum of the list has the same key (several pasted fragment spectra are
    // all called "zolt"), the key followed by "_2", "_3", ... - the first such name that
    // no spectrum of the list has, ignoring case.
    static std::vector<std::string> UniqueKeys(const CPELTPtr<ISpectrumCollection>& spectra);

protected:
    CWriteYombaAnalysisFilter(const std::string& analysisPath, const std::string& definitionPath,
                              bool rewrite)
        : m_sAnalysisPath(analysisPath), m_sDefinitionPath(definitionPath),
          m_bRewriteRawData(rewrite) {}

private:
    void WriteAnalysis(const CPELTPtr<IAnalysis>& analysis) const;
    // The spectrum that holds the processing state of a root spectrum.
    static CPELTPtr<ISpectrum> ResultOf(const CPELTPtr<IAnalysis>& analysis,
                                        const CPELTPtr<ISpectrum>& root);

    std::string m_sAnalysisPath;
    std::string m_sDefinitionPath;
    bool m_bRewriteRawData;
};

} // namespace VEXA::PELT
