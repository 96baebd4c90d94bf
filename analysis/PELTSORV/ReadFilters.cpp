/*
 * Turns what the data-access layer has read into spectra, peak lists and variable tables of the
 * object model. Each filter holds a source object and fills the object passed to Filter, or a new
 * one if none fits. The processed-data filter runs the spectrum filter first, which in turn reads
 * the variable table, the calibration, the points and the metadata, and then passes the resulting
 * calibration to the peak-list filter. Absent mandatory sources and data-access failures leave as
 * object-model errors.
 */
#include "analysis/PELTSORV/ReadFilters.h"

#include "analysis/PELTSORV/SORVFactory.h"
#include "analysis/objects/CalibrationObjects.h"
#include "analysis/objects/PELTException.h"
#include "analysis/objects/PhysicalUnit.h"
#include "analysis/objects/StringHelper.h"
#include "dataaccess/SORVGeneric/ErrorHandler.h"
#include "dataaccess/SORVGeneric/SORVException.h"
#include "toolbox/calibration/Calibrator.h"

namespace VEXA::PELT {

using namespace VEXA::SORV;

namespace {

// It never returns, so callers may use the pointer they tested right after the check, without an
// else branch.
[[noreturn]] void Missing() {
    PELTError<kMissingObject>::Args<0>::Error();
}

// Runs a filter's steps with the layer throwing, then resets the filled object; a
// data-access failure becomes the object model's read error.
template <class Steps> void RunRead(Steps&& steps, const CPELTPtr<IObject>& filled) {
    // Throwing must be on before the steps run, because many of them ignore the returned code and
    // would go on with unfilled results.
    CSORVErrorHandler::SetErrorThrow(true);
    try {
        steps();
        // The reset is reached only when all steps succeeded. A null object skips it, which suits
        // a caller that replaces its object inside the steps.
        if (CPELTPtr<IModified> modified(filled); modified)
            modified->ResetModified();
    } catch (const CSORVBaseException& e) {
        // Only data-access exceptions are translated, with their text and file name. Others, such
        // as the error from Missing, pass through as thrown.
        PELTError<kReadFailed>::Args<2>::Error(std::string(e.what()), e.GetFileName());
    }
}

// A given unit is changed in place and returned, so all holders of it see the new texts. Only a
// null one is replaced by a new object.
CPELTPtr<IPhysicalUnit> Unit(CPELTPtr<IPhysicalUnit> unit, const char* quantity, const char* name) {
    if (!unit)
        unit = CPhysicalUnit::Create();
    unit->SetQuantity(quantity);
    unit->SetUnit(name);
    return unit;
}

CPELTPtr<IDateTime> DateOf(const KIV::GENERIC::CDateTime& time) {
    return CDateTime::Create(time.GetYear(), time.GetMonth(), time.GetDay(), time.GetHour(),
                             time.GetMinute(), time.GetSecond());
}

} // namespace

// ---- spectrum ----

CPELTPtr<IFilter>
CReadSORVSpectrumFilter::Create(const boost::shared_ptr<const READ::ISpectrum>& spectrum,
                                const std::string& fragmentCalibrationFile) {
    return CPELTPtr<IFilter>(new CReadSORVSpectrumFilter(spectrum, fragmentCalibrationFile));
}

// The clone is a new filter on the same source spectrum. The source itself is shared, not copied.
CPELTPtr<IObject> CReadSORVSpectrumFilter::Clone() const {
    return CPELTPtr<IObject>(static_cast<IFilter*>(
        new CReadSORVSpectrumFilter(m_pSpectrum, m_sFragmentCalibrationFile)));
}

// An input that is null or no spectrum is no error and leads to a new one. A missing source is,
// and is reported before the input is touched.
CPELTPtr<IObject> CReadSORVSpectrumFilter::Filter(const CPELTPtr<IObject>& input) {
    CPELTPtr<ISpectrum> spectrum(input);
    if (!spectrum)
        spectrum = CSpectrum::Create();
    if (!m_pSpectrum)
        Missing();
    RunRead(
        [&] {
            // The order is needed: the variable table feeds the calibration, and ReadData must
            // know whether there is a calibration. If so, it leaves out the X values and the
            // range, so Calibrate has to follow SetData.
            spectrum->SetVarTab(ReadVarTab(spectrum->GetVarTab()));
            CPELTPtr<ICalibration> calibration = ReadCalibration(spectrum->GetVarTab());
            spectrum->SetData(ReadData(spectrum->GetData(), calibration));
            if (CPELTPtr<ICalibratable> calibratable(spectrum); calibratable)
                calibratable->Calibrate(calibration);
            spectrum->SetMetaData(
                SetSpectrumMetaData(spectrum->GetMetaData(), spectrum->GetVarTab()));
        },
        CPELTPtr<IObject>(spectrum));
    return CPELTPtr<IObject>(spectrum);
}

// The table the spectrum already has is passed on, so it is emptied and refilled rather than
// replaced. A null source table makes the nested filter throw.
CPELTPtr<IVarTab> CReadSORVSpectrumFilter::ReadVarTab(const CPELTPtr<IVarTab>& varTab) const {
    boost::shared_ptr<const READ::IVarTab> table;
    m_pSpectrum->GetVarTab(table);
    CPELTPtr<IFilter> filter = CReadSORVVarTabFilter::Create(table);
    return CPELTPtr<IVarTab>(filter->Filter(CPELTPtr<IObject>(varTab)));
}

// A missing calibration or calibrator ends the read, since without it the points would have no
// mass axis here. The variable table then adds its values to the new calibration.
CPELTPtr<ICalibration>
CReadSORVSpectrumFilter::ReadCalibration(const CPELTPtr<IVarTab>& varTab) const {
    boost::shared_ptr<const READ::ICalibration> calibration;
    m_pSpectrum->GetCalibration(calibration, m_sFragmentCalibrationFile);
    if (!calibration)
        Missing();
    boost::shared_ptr<VEXA::QUOR::CCalibrator> calibrator;
    calibration->GetCalibrator(calibrator);
    if (!calibrator)
        Missing();
    CPELTPtr<ICalibration> made = CCalibration::Create(*calibrator);
    if (varTab)
        varTab->UpdateObject(CPELTPtr<IObject>(made));
    return made;
}

// Existing data and axis objects are reused. The intensities are read in any case, the masses only
// without a calibration, and then the range is computed here as well. The axis units are set
// either way.
CPELTPtr<IData2D>
CReadSORVSpectrumFilter::ReadData(const CPELTPtr<IData2D>& given,
                                  const CPELTPtr<ICalibration>& calibration) const {
    CPELTPtr<IData2D> data = given ? given : CData2D::Create();
    boost::shared_ptr<const READ::ISpecData> set;
    m_pSpectrum->GetSpecData(set);
    if (!set)
        Missing();
    CPELTPtr<IData1D> x = data->GetXData();
    if (!x)
        x = CData1D::Create();
    if (!calibration)
        set->GetXValues(x->Vector(), eXV_MASS);
    x->SetPhysicalUnit(Unit(x->GetPhysicalUnit(), "m/z", ""));
    data->SetXData(x);
    CPELTPtr<IData1D> y = data->GetYData();
    if (!y)
        y = CData1D::Create();
    set->GetYValues(y->Vector());
    y->SetPhysicalUnit(Unit(y->GetPhysicalUnit(), "Intens.", "a.u."));
    data->SetYData(y);
    if (!calibration)
        data->RecalculateMinMax();
    return data;
}

CPELTPtr<ISpectrumMetaData>
CReadSORVSpectrumFilter::SetSpectrumMetaData(const CPELTPtr<ISpectrumMetaData>& given,
                                             const CPELTPtr<IVarTab>& varTab) const {
    CPELTPtr<ISpectrumMetaData> metaData = given ? given : CSpectrumMetaData::Create();
    // The date is optional, and its failure can arrive as an exception or as a returned code. Both
    // are absorbed here, so that RunRead does not turn a missing date into a failed read.
    try {
        KIV::GENERIC::CDateTime local;
        // A date the layer could not read (reported in the code) is no date either.
        if (!m_pSpectrum->GetLocalDateTime(local).GetError())
            metaData->SetDateTime(DateOf(local));
    } catch (const CSORVBaseException&) {
        // A spectrum without its acquisition date keeps the date the metadata had.
    }
    std::string path;
    m_pSpectrum->GetName(path);
    metaData->SetFilePath(path);
    metaData->SetName(CStringHelper(CStringHelper(path).GetDir()).GetLastPartOfPath());
    metaData->SetOperations("");
    // This comes last, so whatever the variable table writes to the metadata stands over the
    // values set above.
    if (varTab)
        varTab->UpdateObject(CPELTPtr<IObject>(metaData));
    return metaData;
}

// ---- processed spectrum ----

CPELTPtr<IFilter>
CReadSORVProcessedSpectrumFilter::Create(const boost::shared_ptr<const READ::IProcessed>& processed,
                                         const std::string& fragmentCalibrationFile) {
    return CPELTPtr<IFilter>(
        new CReadSORVProcessedSpectrumFilter(processed, fragmentCalibrationFile));
}

CPELTPtr<IObject> CReadSORVProcessedSpectrumFilter::Clone() const {
    return CPELTPtr<IObject>(static_cast<IFilter*>(
        new CReadSORVProcessedSpectrumFilter(m_pProcessed, m_sFragmentCalibrationFile)));
}

// The steps may put another object in spectrum, so RunRead gets a null object and the reset
// follows afterwards on the final one. It is needed again because the peak list is set after the
// inner filter's own reset.
CPELTPtr<IObject> CReadSORVProcessedSpectrumFilter::Filter(const CPELTPtr<IObject>& input) {
    CPELTPtr<ISpectrum> spectrum(input);
    if (!spectrum)
        spectrum = CSpectrum::Create();
    if (!m_pProcessed)
        Missing();
    RunRead(
        [&] {
            spectrum = ReadSpectrum(spectrum);
            if (!spectrum)
                Missing();
            CPELTPtr<ICalibrationObject> calibrated(spectrum);
            if (!calibrated)
                Missing();
            CPELTPtr<ICalibration> calibration = calibrated->GetCalibration();
            // The peak list gets the calibration object of the spectrum just read, so both work
            // with the same law.
            spectrum->SetPeakList(ReadPeakList(spectrum->GetPeakList(), calibration));
        },
        CPELTPtr<IObject>());
    if (CPELTPtr<IModified> modified(spectrum); modified)
        modified->ResetModified();
    return CPELTPtr<IObject>(spectrum);
}

// Only the spectrum at index 0 is read, however many there are. With none the answer is null,
// which the caller turns into the missing-object error.
CPELTPtr<ISpectrum>
CReadSORVProcessedSpectrumFilter::ReadSpectrum(const CPELTPtr<ISpectrum>& spectrum) const {
    int count = 0;
    m_pProcessed->GetNumberOfSpec(count);
    if (count < 1)
        return nullptr;
    boost::shared_ptr<const READ::ISpectrum> first;
    m_pProcessed->GetSpectrum(first, 0);
    CPELTPtr<IFilter> filter = CReadSORVSpectrumFilter::Create(first, m_sFragmentCalibrationFile);
    return CPELTPtr<ISpectrum>(filter->Filter(CPELTPtr<IObject>(spectrum)));
}

// A spectrum without a peak list is valid: a count of 0, an error code or a null list gives back
// the list passed in, unchanged. Otherwise only the list at index 0 is read.
CPELTPtr<IPeakList>
CReadSORVProcessedSpectrumFilter::ReadPeakList(const CPELTPtr<IPeakList>& peakList,
                                               const CPELTPtr<ICalibration>& calibration) const {
    int count = 0;
    m_pProcessed->GetNumberOfPeakList(count);
    if (count > 0) {
        boost::shared_ptr<const READ::IPeakList> list;
        if (!m_pProcessed->GetPeakList(list, 0).GetError() && list) {
            CPELTPtr<IFilter> filter = CReadSORVPeakListFilter::Create(list, calibration);
            return CPELTPtr<IPeakList>(filter->Filter(CPELTPtr<IObject>(peakList)));
        }
    }
    return peakList;
}

// ---- peak list ----

CPELTPtr<IFilter>
CReadSORVPeakListFilter::Create(const boost::shared_ptr<const READ::IPeakList>& peakList,
                                const CPELTPtr<ICalibration>& calibration) {
    return CPELTPtr<IFilter>(new CReadSORVPeakListFilter(peakList, calibration));
}

CPELTPtr<IObject> CReadSORVPeakListFilter::Clone() const {
    return CPELTPtr<IObject>(
        static_cast<IFilter*>(new CReadSORVPeakListFilter(m_pPeakList, m_pCalibration)));
}

CPELTPtr<IObject> CReadSORVPeakListFilter::Filter(const CPELTPtr<IObject>& input) {
    CPELTPtr<IPeakList> peakList(input);
    if (!peakList)
        peakList = CPeakList::Create();
    if (!m_pPeakList)
        Missing();
    RunRead(
        [&] {
            // The peaks are added to those a given list already holds, as nothing is removed here.
            // The calibration is set on the list after they are in, though each peak also received
            // it at its creation.
            ReadPeaks(peakList);
            CPELTPtr<IPeakListMetaData> metaData = peakList->GetMetaData();
            peakList->SetMetaData(
                SetPeakListMetaData(metaData ? metaData : CPeakListMetaData::Create()));
            if (CPELTPtr<ICalibrationObject> calibrated(peakList); calibrated)
                calibrated->SetCalibration(m_pCalibration);
        },
        CPELTPtr<IObject>(peakList));
    return CPELTPtr<IObject>(peakList);
}

void CReadSORVPeakListFilter::ReadPeaks(const CPELTPtr<IPeakList>& peakList) const {
    if (!peakList || !m_pPeakList)
        Missing();
    std::vector<CAttribMap<double>> peaks;
    m_pPeakList->GetAllPeaks(peaks);
    // An entry that cannot be converted gives null and is left out, without ending the read.
    for (const CAttribMap<double>& attributes : peaks)
        if (CPELTPtr<IPeak> peak = ConvertSORVPeakToPeak(attributes))
            peakList->Add(peak);
}

// Each value stands alone: one that reports an error code is skipped and the metadata keeps what
// it had, while the others are still taken.
CPELTPtr<IPeakListMetaData>
CReadSORVPeakListFilter::SetPeakListMetaData(const CPELTPtr<IPeakListMetaData>& metaData) const {
    std::string creator;
    if (!m_pPeakList->GetCreator(creator).GetError())
        metaData->SetCreatorName(creator);
    int summed = 0;
    if (!m_pPeakList->GetNumberOfSummedSpectra(summed).GetError())
        metaData->SetCountOfAveragedSpectra(static_cast<uint32_t>(summed));
    KIV::GENERIC::CDateTime date;
    if (!m_pPeakList->GetDateTime(date).GetError())
        metaData->SetDateTime(DateOf(date));
    return metaData;
}

// The attribute "meth" is required, as its number chooses the algorithm the peak is created for.
// Without it there is no peak.
CPELTPtr<IPeak>
CReadSORVPeakListFilter::ConvertSORVPeakToPeak(const CAttribMap<double>& attributes) const {
    double method = 0.0;
    if (!attributes.GetAttrib("meth", method))
        return nullptr;
    CPELTPtr<IPeak> peak =
        CPeak::Create(static_cast<_EPeakFinderAlgorithm>(method), m_pCalibration);
    CPELTPtr<IValueMap> values(peak);
    std::string name;
    double value = 0.0;
    // The attributes are walked by index until GetAttrib answers false. The algorithm is skipped
    // because creation has already fixed it, and the background number becomes a flag: 0.0 is
    // false, any other value true.
    for (int i = 0; attributes.GetAttrib(i, name, value); ++i) {
        if (name == CPeakConstants::s_sPeakFinderAlgorithm)
            continue;
        if (name == CPeakConstants::s_sBackground)
            values->SetBoolValue(name, value != 0.0);
        else
            values->SetDoubleValue(name, value);
    }
    // If either index is missing, both are derived from the mass, going one full width to each
    // side: mass 1000 with width 0.2 gives the indices of 999.8 and 1000.2. Without a width both
    // fall on the index of the mass. Without a mass or a calibration they stay as they are.
    double start = 0.0, end = 0.0, mass = 0.0;
    if (!(peak->GetStartIndex(start) && peak->GetEndIndex(end)) && peak->GetMass(mass) &&
        m_pCalibration) {
        double width = 0.0;
        if (!peak->GetWidth(width))
            width = 0.0;
        peak->SetStartIndex(static_cast<double>(m_pCalibration->MassToIndex(mass - width)));
        peak->SetEndIndex(static_cast<double>(m_pCalibration->MassToIndex(mass + width)));
    }
    return peak;
}

// ---- variable table ----

CPELTPtr<IFilter>
CReadSORVVarTabFilter::Create(const boost::shared_ptr<const READ::IVarTab>& varTab) {
    return CPELTPtr<IFilter>(new CReadSORVVarTabFilter(varTab));
}

CPELTPtr<IObject> CReadSORVVarTabFilter::Clone() const {
    return CPELTPtr<IObject>(static_cast<IFilter*>(new CReadSORVVarTabFilter(m_pVarTab)));
}

// The source is checked before the given table is emptied, so a missing source leaves its entries
// in place. Emptying keeps entries of an earlier read from mixing with the new ones.
CPELTPtr<IObject> CReadSORVVarTabFilter::Filter(const CPELTPtr<IObject>& input) {
    if (!m_pVarTab)
        Missing();
    CPELTPtr<IVarTab> table(input);
    if (table)
        table->RemoveAll();
    else
        table = CVarTab::Create();
    RunRead(
        [&] {
            int count = 0;
            m_pVarTab->GetNumberOfParameters(count);
            for (int i = 0; i < count; ++i) {
                CParameter parameter;
                m_pVarTab->GetParameter(parameter, i);
                // A parameter that gives no entry is passed over, and so is an entry without a
                // name, because the table is keyed by name.
                CPELTPtr<IVarTabEntry> entry =
                    CSORVFactory::CreateVarTabEntryFromParameter(parameter);
                if (!entry)
                    continue;
                std::string name;
                entry->GetXVTName(name);
                if (!name.empty())
                    table->SetItem(name, entry);
            }
        },
        CPELTPtr<IObject>(table));
    return CPELTPtr<IObject>(table);
}

} // namespace VEXA::PELT
