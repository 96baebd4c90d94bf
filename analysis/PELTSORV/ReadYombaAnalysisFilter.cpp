#include "analysis/PELTSORV/ReadYombaAnalysisFilter.h"

#include "analysis/PELTSORV/ReadFilters.h"
#include "analysis/PELTSORV/SORVFactory.h"
#include "analysis/PELTSORV/YombaVarTab.h"
#include "analysis/objects/Data2D.h"
#include "analysis/objects/PELTException.h"
#include "analysis/objects/SpectrumKinds.h"
#include "analysis/objects/StringHelper.h"
#include "dataaccess/SORVGeneric/ErrorHandler.h"
#include "dataaccess/SORVGeneric/Factory.h"
#include "dataaccess/SORVGeneric/SORVException.h"
#include "foundation/KivGeneric/EqualP.h"

#include <array>
#include <utility>

namespace VEXA::PELT {

using namespace VEXA::SORV;

namespace {

[[noreturn]] void Missing() {
    PELTError<kMissingObject>::Args<0>::Error();
}

constexpr double kDataTolerance = 2.220446049250313e-16; // 2^-52

// True when the processed intensities are not the raw ones: another number of points
// (processing that resampled the data), or some point that differs. Such a processed
// part is kept as a child, so that a later save writes it back instead of replacing it.
bool DiffersFrom(const CPELTPtr<ISpectrum>& processed, const CPELTPtr<ISpectrum>& raw) {
    if (!processed->GetData() || !raw->GetData())
        return false;
    const CPELTPtr<IData1D>& p = processed->GetData()->GetYData();
    const CPELTPtr<IData1D>& r = raw->GetData()->GetYData();
    if (!p || !r)
        return false;
    if (p->GetSize() != r->GetSize())
        return p->GetSize() > 0;
    const std::vector<double>& a = ReadValues(p);
    const std::vector<double>& b = ReadValues(r);
    for (size_t i = 0; i < a.size(); ++i)
        if (!VEXA::KIV::GENERIC::equalp(a[i], b[i], kDataTolerance))
            return true;
    return false;
}

// The name the program gives the spectra of a collection kind, as its methods name them.
const char* KindName(eSPECTRUM_COLLECTION type) {
    switch (type) {
    case eSC_ZOLT_SEGMENT:
        return "ZOLT Segment";
    case eSC_PSD:
        return "ZOLT";
    case eSC_VREK:
        return "VREK";
    default:
        return "MS";
    }
}

// The raw spectrum read from the data-access spectrum. A failure of the layer that names
// no file (a calibration that does not fit the spectrum's kind, a missing parameter)
// names the spectrum's own data file instead, so that the user learns which folder it is.
CPELTPtr<ISpectrum> ReadRawSpectrum(const boost::shared_ptr<const READ::ISpectrum>& source,
                                    const std::string& fragmentCalibrationFile,
                                    const CPELTPtr<ISpectrum>& empty) {
    try {
        return CPELTPtr<ISpectrum>(CReadSORVSpectrumFilter::Create(source, fragmentCalibrationFile)
                                       ->Filter(CPELTPtr<IObject>(empty)));
    } catch (CPELTException* e) {
        if (e->GetCode() != static_cast<int32_t>(kReadFailed) || !e->GetInserts()[1].empty() ||
            !source)
            throw;
        std::string file;
        try {
            source->GetName(file);
        } catch (const CSORVBaseException&) {
        }
        if (file.empty())
            throw;
        const std::string text = e->GetInserts()[0];
        e->Delete();
        PELTError<kReadFailed>::Args<2>::Error(text, file);
    }
}

} // namespace

CPELTPtr<IFilter>
CReadYombaAnalysisFilter::Create(const std::string& analysisPath, const std::string& definitionPath,
                                 const CPELTPtr<ISpectrumFactory>& spectrumFactory,
                                 const std::string& fragmentCalibrationFile) {
    return CPELTPtr<IFilter>(new CReadYombaAnalysisFilter(
        analysisPath, definitionPath, spectrumFactory, fragmentCalibrationFile));
}

CPELTPtr<IObject> CReadYombaAnalysisFilter::Clone() const {
    return CPELTPtr<IObject>(static_cast<IFilter*>(new CReadYombaAnalysisFilter(
        m_sAnalysisPath, m_sDefinitionPath, m_pSpectrumFactory, m_sFragmentCalibrationFile)));
}

CPELTPtr<IObject> CReadYombaAnalysisFilter::Filter(const CPELTPtr<IObject>& input) {
    CSORVErrorHandler::SetErrorThrow(true);
    try {
        return CPELTPtr<IObject>(ReadAnalysis(CPELTPtr<IAnalysis>(input)));
    } catch (const CSORVBaseException& e) {
        // A failure that names no file (the factory finds nothing at a folder that is
        // gone) names the folder that was to be read, so the message is never "File: ''".
        std::string file = e.GetFileName();
        if (file.empty())
            file = m_sAnalysisPath;
        PELTError<kReadFailed>::Args<2>::Error(std::string(e.what()), file);
    }
}

CPELTPtr<IAnalysis> CReadYombaAnalysisFilter::ReadAnalysis(CPELTPtr<IAnalysis> analysis) const {
    m_DamagedParts.clear();
    if (!analysis)
        analysis = CAnalysis::Create();
    boost::shared_ptr<const READ::IAnalysis> raw;
    CFactory::GetAnalysis(raw, m_sAnalysisPath, m_sDefinitionPath);
    if (!raw)
        Missing();
    int collections = -1;
    raw->GetNumberOfCollections(collections);
    if (collections != 1)
        PELTError<kNotOneSpectrumCollection>::Args<1>::Error(m_sAnalysisPath);
    boost::shared_ptr<const READ::ISpecCollection> collection;
    raw->GetSpecCollection(collection, 0);
    if (!collection)
        Missing();
    eSPECTRUM_COLLECTION type = eSC_NONE;
    collection->GetCollectionType(type);
    int count = 0;
    collection->GetNumberOfSpec(count);
    // A ZOLT Segment acquisition without its segment folders is the one folder with a
    // raw-data file that comes to this.
    if (count < 1)
        PELTError<kNoSpectrumInCollection>::Args<2>::Error(m_sAnalysisPath,
                                                           std::string(KindName(type)));

    // The raw and the processed spectrum are calibrated one after the other, mostly by
    // one law: the second then holds the first one's mass axis without computing it.
    CMassAxisMemo axes;
    const CMassAxisMemo::Scope calibrating(axes);
    CPELTPtr<ISpectrum> last;
    for (int i = 0; i < count; ++i) {
        CPELTPtr<ISpectrum> empty = CreateSpectrum(type);
        boost::shared_ptr<const READ::ISpectrum> source;
        collection->GetSpectrum(source, i);
        CPELTPtr<ISpectrum> rawSpectrum =
            ReadRawSpectrum(source, m_sFragmentCalibrationFile, empty);
        if (rawSpectrum) {
            // Raw data are never smoothed nor baseline-subtracted, whatever the folder's
            // parameters record.
            if (rawSpectrum->GetVarTab())
                rawSpectrum->GetVarTab()->UndoAllProcessing();
            analysis->Add(rawSpectrum);
        }
        CPELTPtr<ISpectrum> processed = ReadProcessed(source, type, rawSpectrum);
        last = processed ? processed : rawSpectrum;
        if (!processed || !rawSpectrum)
            continue;
        if (DiffersFrom(processed, rawSpectrum)) {
            processed->SetParentSpectrum(rawSpectrum);
            analysis->Add(processed);
        } else {
            rawSpectrum->SetPeakList(processed->GetPeakList());
        }
    }

    CPELTPtr<IAnalysisMetaData> metaData = analysis->GetMetaData();
    if (!metaData)
        metaData = CAnalysisMetaData::Create();
    SetAnalysisMetaData(metaData, analysis, last);
    analysis->SetMetaData(metaData);
    if (CPELTPtr<IModified> modified(analysis); modified)
        modified->ResetModified();
    return analysis;
}

CPELTPtr<ISpectrum>
CReadYombaAnalysisFilter::ReadProcessed(const boost::shared_ptr<const READ::ISpectrum>& source,
                                        int collectionType,
                                        const CPELTPtr<ISpectrum>& rawSpectrum) const {
    auto damaged = [&](std::string file, std::string reason) {
        std::string name;
        if (rawSpectrum && rawSpectrum->GetMetaData())
            rawSpectrum->GetMetaData()->GetName(name);
        m_DamagedParts.push_back({name, std::move(file), std::move(reason)});
        return CPELTPtr<ISpectrum>();
    };
    try {
        CPELTPtr<ISpectrum> second = CreateSpectrum(collectionType);
        boost::shared_ptr<const READ::IProcessed> processedPart;
        if (source)
            source->GetProcessed(processedPart);
        return CPELTPtr<ISpectrum>(
            CReadSORVProcessedSpectrumFilter::Create(processedPart, m_sFragmentCalibrationFile)
                ->Filter(CPELTPtr<IObject>(second)));
    } catch (const CSORVBaseException& e) {
        return damaged(e.GetFileName(), e.what());
    } catch (CPELTException* e) {
        const std::array<std::string, 5> inserts = e->GetInserts();
        e->Delete();
        return damaged(inserts[1], inserts[0]);
    }
}

CPELTPtr<ISpectrum> CReadYombaAnalysisFilter::CreateSpectrum(int collectionType) const {
    if (!m_pSpectrumFactory)
        Missing();
    return m_pSpectrumFactory->CreateSpectrum(
        CSORVFactory::ToSpectrumType(static_cast<eSPECTRUM_COLLECTION>(collectionType)));
}

void CReadYombaAnalysisFilter::SetAnalysisMetaData(const CPELTPtr<IAnalysisMetaData>& metaData,
                                                   const CPELTPtr<IAnalysis>& analysis,
                                                   const CPELTPtr<ISpectrum>& lastSpectrum) const {
    if (!metaData || !analysis)
        Missing();
    const std::string folder = CStringHelper(m_sAnalysisPath).RemoveBackslashAtEnd();
    metaData->SetPathName(CStringHelper(folder).GetDir());
    if (!lastSpectrum)
        return;
    if (lastSpectrum->GetVarTab())
        lastSpectrum->GetVarTab()->UpdateObject(CPELTPtr<IObject>(metaData));
    if (lastSpectrum->GetMetaData())
        metaData->SetDateTime(lastSpectrum->GetMetaData()->GetDateTime());
}

// ---- spectrum factory ----

CPELTPtr<ISpectrumFactory> CYombaSpectrumFactory::Create(const std::string& definitionPath) {
    return CPELTPtr<ISpectrumFactory>(
        new CYombaSpectrumFactory(CVarTabFactory::Create(definitionPath)));
}

CPELTPtr<IObject> CYombaSpectrumFactory::Clone() const {
    return CPELTPtr<IObject>(
        static_cast<ISpectrumFactory*>(new CYombaSpectrumFactory(m_pVarTabFactory.Clone())));
}

CPELTPtr<ISpectrum> CYombaSpectrumFactory::CreateSpectrum(_ESpectrumType type) {
    CPELTPtr<ISpectrum> spectrum;
    switch (type) {
    case eMSSpectrum:
        spectrum = CMSSpectrum::Create();
        break;
    case eZoltSegmentSpectrum:
        spectrum = CZOLTSegmentSpectrum::Create();
        break;
    case eZoltSpectrum:
        spectrum = CZOLTSpectrum::Create();
        break;
    case eVrekSpectrum:
        spectrum = CVREKSpectrum::Create();
        break;
    default:
        spectrum = CSpectrum::Create();
        break;
    }
    spectrum->SetVarTab(m_pVarTabFactory->CreateVarTab(type));
    return spectrum;
}

} // namespace VEXA::PELT
