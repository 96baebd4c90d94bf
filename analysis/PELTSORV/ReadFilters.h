#pragma once
// The filters that read one part of an acquisition-folder spectrum: each wraps one
// read-only object of the data-access layer and fills one object of the model (the one
// it is given, so that the kinds made by a spectrum factory keep their class, or a new
// plain one). A data-access failure inside becomes 0xC830000A with its text and file.

#include "analysis/objects/Capabilities.h"
#include "analysis/objects/PeakList.h"
#include "analysis/objects/Spectrum.h"
#include "dataaccess/SORVGeneric/SORVRead.h"

#include <boost/shared_ptr.hpp>

#include <string>

namespace VEXA::PELT {

// A spectrum: variable table, calibration, intensities (masses from the calibration)
// and metadata.
class CReadSORVSpectrumFilter : public CPELT, public IFilter {
public:
    static CPELTPtr<IFilter>
    Create(const boost::shared_ptr<const VEXA::SORV::READ::ISpectrum>& spectrum,
           const std::string& fragmentCalibrationFile);
    CPELTPtr<IObject> Clone() const override;
    PELT_IMPLEMENT_REFCOUNT
    CPELTPtr<IObject> Filter(const CPELTPtr<IObject>& input) override;

protected:
    CReadSORVSpectrumFilter(const boost::shared_ptr<const VEXA::SORV::READ::ISpectrum>& spectrum,
                            const std::string& file)
        : m_pSpectrum(spectrum), m_sFragmentCalibrationFile(file) {}

private:
    CPELTPtr<IVarTab> ReadVarTab(const CPELTPtr<IVarTab>& varTab) const;
    CPELTPtr<ICalibration> ReadCalibration(const CPELTPtr<IVarTab>& varTab) const;
    CPELTPtr<IData2D> ReadData(const CPELTPtr<IData2D>& data,
                               const CPELTPtr<ICalibration>& calibration) const;
    CPELTPtr<ISpectrumMetaData> SetSpectrumMetaData(const CPELTPtr<ISpectrumMetaData>& metaData,
                                                    const CPELTPtr<IVarTab>& varTab) const;

    boost::shared_ptr<const VEXA::SORV::READ::ISpectrum> m_pSpectrum;
    std::string m_sFragmentCalibrationFile;
};

// The processed spectrum of a raw one (processed spectrum 0) with its peak list.
class CReadSORVProcessedSpectrumFilter : public CPELT, public IFilter {
public:
    static CPELTPtr<IFilter>
    Create(const boost::shared_ptr<const VEXA::SORV::READ::IProcessed>& processed,
           const std::string& fragmentCalibrationFile);
    CPELTPtr<IObject> Clone() const override;
    PELT_IMPLEMENT_REFCOUNT
    // A processed part without spectra throws 0xC8300005.
    CPELTPtr<IObject> Filter(const CPELTPtr<IObject>& input) override;

protected:
    CReadSORVProcessedSpectrumFilter(
        const boost::shared_ptr<const VEXA::SORV::READ::IProcessed>& processed,
        const std::string& file)
        : m_pProcessed(processed), m_sFragmentCalibrationFile(file) {}

private:
    CPELTPtr<ISpectrum> ReadSpectrum(const CPELTPtr<ISpectrum>& spectrum) const;
    CPELTPtr<IPeakList> ReadPeakList(const CPELTPtr<IPeakList>& peakList,
                                     const CPELTPtr<ICalibration>& calibration) const;

    boost::shared_ptr<const VEXA::SORV::READ::IProcessed> m_pProcessed;
    std::string m_sFragmentCalibrationFile;
};

// A peak list: its peaks under the spectrum's calibration and its metadata.
class CReadSORVPeakListFilter : public CPELT, public IFilter {
public:
    static CPELTPtr<IFilter>
    Create(const boost::shared_ptr<const VEXA::SORV::READ::IPeakList>& peakList,
           const CPELTPtr<ICalibration>& calibration);
    CPELTPtr<IObject> Clone() const override;
    PELT_IMPLEMENT_REFCOUNT
    CPELTPtr<IObject> Filter(const CPELTPtr<IObject>& input) override;

protected:
    CReadSORVPeakListFilter(const boost::shared_ptr<const VEXA::SORV::READ::IPeakList>& peakList,
                            const CPELTPtr<ICalibration>& calibration)
        : m_pPeakList(peakList), m_pCalibration(calibration) {}

private:
    void ReadPeaks(const CPELTPtr<IPeakList>& peakList) const;
    CPELTPtr<IPeakListMetaData>
    SetPeakListMetaData(const CPELTPtr<IPeakListMetaData>& metaData) const;
    // Null for a map without "meth".
    CPELTPtr<IPeak> ConvertSORVPeakToPeak(const VEXA::SORV::CAttribMap<double>& attributes) const;

    boost::shared_ptr<const VEXA::SORV::READ::IPeakList> m_pPeakList;
    CPELTPtr<ICalibration> m_pCalibration;
};

// A variable table: emptied, then one entry per parameter that has a value and a name.
class CReadSORVVarTabFilter : public CPELT, public IFilter {
public:
    static CPELTPtr<IFilter>
    Create(const boost::shared_ptr<const VEXA::SORV::READ::IVarTab>& varTab);
    CPELTPtr<IObject> Clone() const override;
    PELT_IMPLEMENT_REFCOUNT
    CPELTPtr<IObject> Filter(const CPELTPtr<IObject>& input) override;

protected:
    explicit CReadSORVVarTabFilter(const boost::shared_ptr<const VEXA::SORV::READ::IVarTab>& varTab)
        : m_pVarTab(varTab) {}

private:
    boost::shared_ptr<const VEXA::SORV::READ::IVarTab> m_pVarTab;
};

} // namespace VEXA::PELT
