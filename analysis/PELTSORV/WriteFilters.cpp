/*
 * Saves an analysis held in memory by handing its parts to write objects of the data-access layer.
 * The analysis filter opens a save transaction, gives each root spectrum a folder key, asks the
 * layer for write objects and passes them down to the filters for the spectrum, processed part,
 * peak list and variable table. Those smaller filters hold one write object, cast their input to
 * the interface they need and run their steps through RunWrite, which translates layer exceptions
 * and then clears the modified flag. Flushes run from the inner objects outwards, and the
 * transaction is committed after the last of them.
 */
#include "analysis/PELTSORV/WriteFilters.h"

#include "analysis/PELTSORV/SORVFactory.h"
#include "analysis/objects/PELTException.h"
#include "dataaccess/SORVGeneric/ErrorHandler.h"
#include "dataaccess/SORVGeneric/Factory.h"
#include "dataaccess/SORVGeneric/SORVException.h"
#include "foundation/KivGeneric/DateTime.h"
#include "platform/crt/Format.h"
#include "platform/fs/FileSystem.h"
#include "toolbox/calibration/Calibrator.h"

#include <boost/make_shared.hpp>

#include <cctype>
#include <set>

namespace VEXA::PELT {

using namespace VEXA::SORV;

namespace {

// Raises kMissingObject. Being noreturn, it lets callers use a pointer straight after the null
// check without an else branch.
[[noreturn]] void Missing() {
    PELTError<kMissingObject>::Args<0>::Error();
}

// Failures of the layer reach these filters as exceptions: every filter switches the
// layer to throwing its errors, and each write object is flushed explicitly, so that a
// store that fails is thrown here rather than only logged when the object is released.
// What a return code still carries then is a warning (a parameter that the writer's
// table cannot take, such as an empty text for an enumeration); it fails no save.
template <class Steps> void RunWrite(Steps&& steps, const CPELTPtr<IObject>& written) {
    CSORVErrorHandler::SetErrorThrow(true);
    try {
        steps();
    } catch (const CSORVBaseException& e) {
        // The layer's message and the file it was working on are carried into the PELT error. A
        // filter called from within the steps has its own RunWrite, so a layer error there is
        // translated at that inner level.
        PELTError<kWriteFailed>::Args<2>::Error(std::string(e.what()), e.GetFileName());
    }
    // Reached when the steps threw nothing, so an object whose write failed keeps its modified
    // flag. Objects that do not offer IModified are left alone.
    if (CPELTPtr<IModified> modified(written); modified)
        modified->ResetModified();
}

} // namespace

// ---- spectrum ----

CPELTPtr<IFilter>
CWriteSORVSpectrumFilter::Create(const boost::shared_ptr<WRITE::ISpectrum>& spectrum) {
    return CPELTPtr<IFilter>(new CWriteSORVSpectrumFilter(spectrum));
}
// The clone receives the same shared write object, so both filters write to one target.
CPELTPtr<IObject> CWriteSORVSpectrumFilter::Clone() const {
    return CPELTPtr<IObject>(static_cast<IFilter*>(new CWriteSORVSpectrumFilter(m_pSpectrum)));
}

CPELTPtr<IObject> CWriteSORVSpectrumFilter::Filter(const CPELTPtr<IObject>& input) {
    CPELTPtr<ISpectrum> spectrum(input);
    if (!spectrum)
        Missing();
    RunWrite([&] { WriteSpectrum(spectrum); }, CPELTPtr<IObject>(spectrum));
    return input;
}

// Metadata must be present although none of it is written here. A spectrum that offers
// ICalibrationObject must also hold a calibration, because WriteCalibration throws on null; a
// spectrum without that interface is written without a calibrator.
void CWriteSORVSpectrumFilter::WriteSpectrum(const CPELTPtr<ISpectrum>& spectrum) const {
    if (!m_pSpectrum || !spectrum->GetMetaData())
        Missing();
    if (CPELTPtr<ICalibrationObject> calibrated(spectrum); calibrated)
        WriteCalibration(calibrated->GetCalibration());
    WriteData(spectrum->GetData());
    WriteVarTab(spectrum->GetVarTab());
}

void CWriteSORVSpectrumFilter::WriteCalibration(const CPELTPtr<ICalibration>& calibration) const {
    if (!calibration || !m_pSpectrum)
        Missing();
    // The layer gets a calibrator of its own, filled by assignment, instead of the one that
    // belongs to the model's calibration.
    auto copy = boost::make_shared<VEXA::QUOR::CCalibrator>(5);
    *copy = calibration->GetCalibrator();
    m_pSpectrum->SetCalibrator(copy);
}

// Hands over the Y values alone; no X values are written by this filter.
void CWriteSORVSpectrumFilter::WriteData(const CPELTPtr<IData2D>& data) const {
    if (!data || !m_pSpectrum || !data->GetYData())
        Missing();
    boost::shared_ptr<WRITE::ISpecData> written;
    // The layer returns the new object through the reference argument, so the pointer has to be
    // tested before use.
    m_pSpectrum->AddSpecData(written);
    if (!written)
        Missing();
    written->SetYValues(ReadValues(data->GetYData()));
}

// Needs no null checks of its own: the variable table filter throws both for a missing write
// object and for a missing table.
void CWriteSORVSpectrumFilter::WriteVarTab(const CPELTPtr<IVarTab>& varTab) const {
    boost::shared_ptr<WRITE::IVarTab> written;
    m_pSpectrum->AddVarTab(written);
    CWriteSORVVarTabFilter::Create(written)->Filter(CPELTPtr<IObject>(varTab));
}

// ---- processed part ----

CPELTPtr<IFilter>
CWriteSORVProcessedSpectrumFilter::Create(const boost::shared_ptr<WRITE::IProcessed>& processed) {
    return CPELTPtr<IFilter>(new CWriteSORVProcessedSpectrumFilter(processed));
}
CPELTPtr<IObject> CWriteSORVProcessedSpectrumFilter::Clone() const {
    return CPELTPtr<IObject>(
        static_cast<IFilter*>(new CWriteSORVProcessedSpectrumFilter(m_pProcessed)));
}

CPELTPtr<IObject> CWriteSORVProcessedSpectrumFilter::Filter(const CPELTPtr<IObject>& input) {
    CPELTPtr<ISpectrum> spectrum(input);
    // Unlike the other filters, this one replaces an input that is not a spectrum with a newly
    // created one. The return value is that spectrum, so a caller may get back a different object
    // from the one it passed in.
    if (!spectrum)
        spectrum = CSpectrum::Create();
    if (!m_pProcessed)
        Missing();
    RunWrite(
        [&] {
            WriteSpectrum(spectrum);
            WritePeakList(spectrum->GetPeakList());
        },
        CPELTPtr<IObject>(spectrum));
    return CPELTPtr<IObject>(spectrum);
}

void CWriteSORVProcessedSpectrumFilter::WriteSpectrum(const CPELTPtr<ISpectrum>& spectrum) const {
    boost::shared_ptr<WRITE::ISpectrum> written;
    m_pProcessed->AddSpectrum(written, 0);
    if (!written)
        Missing();
    CWriteSORVSpectrumFilter::Create(written)->Filter(CPELTPtr<IObject>(spectrum));
    // The spectrum filter does not flush, so it is done here, still inside the caller's RunWrite,
    // where a store that fails is translated like any other layer error.
    written->Flush();
}

// The peak list object is requested even when there are no peaks. A null answer matters only if
// there is something to write: with 0 peaks it is passed over, with 3 peaks it throws. An object
// that was obtained is flushed even if nothing was put into it.
void CWriteSORVProcessedSpectrumFilter::WritePeakList(const CPELTPtr<IPeakList>& peakList) const {
    boost::shared_ptr<WRITE::IPeakList> written;
    m_pProcessed->AddPeakList(written, 0);
    if (peakList && peakList->GetSize() > 0) {
        if (!written)
            Missing();
        CWriteSORVPeakListFilter::Create(written)->Filter(CPELTPtr<IObject>(peakList));
    }
    if (written)
        written->Flush();
}

// ---- peak list ----

CPELTPtr<IFilter>
CWriteSORVPeakListFilter::Create(const boost::shared_ptr<WRITE::IPeakList>& peakList) {
    return CPELTPtr<IFilter>(new CWriteSORVPeakListFilter(peakList));
}
CPELTPtr<IObject> CWriteSORVPeakListFilter::Clone() const {
    return CPELTPtr<IObject>(static_cast<IFilter*>(new CWriteSORVPeakListFilter(m_pPeakList)));
}

CPELTPtr<IObject> CWriteSORVPeakListFilter::Filter(const CPELTPtr<IObject>& input) {
    CPELTPtr<IPeakList> peakList(input);
    if (!peakList || !m_pPeakList)
        Missing();
    RunWrite(
        [&] {
            WritePeakList(peakList);
            WritePeakListMetaData(peakList->GetMetaData());
        },
        CPELTPtr<IObject>(peakList));
    return input;
}

// Converts all peaks first and hands them over in one call, in the order of the model's list. A
// peak that cannot be converted throws before SetAllPeaks, so no partial list reaches the layer.
void CWriteSORVPeakListFilter::WritePeakList(const CPELTPtr<IPeakList>& peakList) const {
    std::vector<CAttribMap<double>> peaks(peakList->GetSize());
    for (uint32_t i = 0; i < peakList->GetSize(); ++i)
        ConvertPeakToSORVPeak(peakList->GetItem(i), peaks[i]);
    m_pPeakList->SetAllPeaks(peaks);
}

void CWriteSORVPeakListFilter::WritePeakListMetaData(
    const CPELTPtr<IPeakListMetaData>& metaData) const {
    if (!metaData)
        Missing();
    // Creator and count are written only when their getter succeeds; otherwise the layer's own
    // value is not touched.
    std::string creator;
    if (metaData->GetCreatorName(creator))
        m_pPeakList->SetCreator(creator);
    uint32_t count = 0;
    if (metaData->GetCountOfAveragedSpectra(count))
        m_pPeakList->SetNumberOfSummedSpectra(static_cast<int>(count));
    // A date that was never set (all zero) has nothing to write; the list still saves.
    const CPELTPtr<IDateTime>& date = metaData->GetDateTime();
    if (date && date->IsValid()) {
        const KIV::GENERIC::CDateTime written(static_cast<int16_t>(date->GetYear()),
                                              date->GetMonth(), date->GetDay(), date->GetHour(),
                                              date->GetMinute(), date->GetSecond(), 0);
        m_pPeakList->SetDateTime(written);
    }
}

void CWriteSORVPeakListFilter::ConvertPeakToSORVPeak(const CPELTPtr<IPeak>& peak,
                                                     CAttribMap<double>& out) {
    CPELTPtr<IValueMap> values(peak);
    if (!values)
        Missing();
    // The getters are tried in a fixed order and the first that accepts the value decides. A flag
    // that is true becomes 1.0 and an integer 7 becomes 7.0; a value that none of the four
    // accepts, such as a text, is left out, as is a null value.
    for (auto at = values->Begin(); at != values->End(); ++at) {
        const CPELTPtr<IValue>& value = at->second;
        if (!value)
            continue;
        double real = 0.0;
        bool flag = false;
        int number = 0;
        uint32_t count = 0;
        if (value->GetDoubleValue(real))
            out.SetAttrib(at->first, real);
        else if (value->GetBoolValue(flag))
            out.SetAttrib(at->first, flag ? 1.0 : 0.0);
        else if (value->GetIntegerValue(number))
            out.SetAttrib(at->first, static_cast<double>(number));
        else if (value->GetDWordValue(count))
            out.SetAttrib(at->first, static_cast<double>(count));
    }
}

// ---- variable table ----

CPELTPtr<IFilter> CWriteSORVVarTabFilter::Create(const boost::shared_ptr<WRITE::IVarTab>& varTab) {
    return CPELTPtr<IFilter>(new CWriteSORVVarTabFilter(varTab));
}
CPELTPtr<IObject> CWriteSORVVarTabFilter::Clone() const {
    return CPELTPtr<IObject>(static_cast<IFilter*>(new CWriteSORVVarTabFilter(m_pVarTab)));
}

CPELTPtr<IObject> CWriteSORVVarTabFilter::Filter(const CPELTPtr<IObject>& input) {
    if (!m_pVarTab)
        Missing();
    CPELTPtr<IVarTab> table(input);
    if (!table)
        Missing();
    RunWrite(
        [&] {
            // The parameter name comes from the entry, not from the key it has in the table. Name
            // and value are declared inside the loop, so nothing carries over from one entry to
            // the next. The result of SetParameter is ignored because errors throw and a warning
            // must not stop the remaining entries.
            for (auto at = table->Begin(); at != table->End(); ++at) {
                if (!at->second)
                    continue;
                std::string name;
                at->second->GetXVTName(name);
                CAny value;
                at->second->GetValue()->GetAnyValue(value);
                m_pVarTab->SetParameter(value, name);
            }
        },
        CPELTPtr<IObject>(table));
    return input;
}

// ---- analysis ----

CPELTPtr<IFilter> CWriteYombaAnalysisFilter::Create(const std::string& analysisPath,
                                                    const std::string& definitionPath,
                                                    bool rewriteRawData) {
    return CPELTPtr<IFilter>(
        new CWriteYombaAnalysisFilter(analysisPath, definitionPath, rewriteRawData));
}
CPELTPtr<IObject> CWriteYombaAnalysisFilter::Clone() const {
    return CPELTPtr<IObject>(static_cast<IFilter*>(
        new CWriteYombaAnalysisFilter(m_sAnalysisPath, m_sDefinitionPath, m_bRewriteRawData)));
}

eSPECTRUM_COLLECTION
CWriteYombaAnalysisFilter::GetSORVCollectionType(const CPELTPtr<ISpectrum>& spectrum) {
    return spectrum ? CSORVFactory::ToCollectionType(spectrum->GetSpectrumType()) : eSC_NONE;
}

std::string CWriteYombaAnalysisFilter::GetSpectrumKeyName(const CPELTPtr<ISpectrum>& spectrum) {
    std::string key = "1SRef";
    if (spectrum && spectrum->GetMetaData())
        spectrum->GetMetaData()->GetName(key);
    return key;
}

std::vector<std::string>
CWriteYombaAnalysisFilter::UniqueKeys(const CPELTPtr<ISpectrumCollection>& spectra) {
    // Folder names compare ignoring case, as the file system resolves them.
    auto fold = [](std::string text) {
        // The cast keeps characters above 127 from reaching tolower as negative numbers, for which
        // its behaviour is undefined.
        for (char& c : text)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    // All original keys are collected before any name is made up, so a generated name cannot take
    // the key of a later spectrum. For the keys zolt, zolt, ZOLT_2, Zolt the result is zolt,
    // zolt_3, ZOLT_2, Zolt_4.
    std::set<std::string> taken;
    for (uint32_t i = 0; i < spectra->GetSize(); ++i)
        taken.insert(fold(GetSpectrumKeyName(spectra->GetItem(i))));
    std::set<std::string> used;
    std::vector<std::string> keys;
    for (uint32_t i = 0; i < spectra->GetSize(); ++i) {
        std::string key = GetSpectrumKeyName(spectra->GetItem(i));
        if (used.count(fold(key))) {
            // "_<n>" leaves no name of a segment folder ("<n>SRef") behind.
            const std::string base = key;
            for (int32_t n = 2;; ++n) {
                key = base + "_" + platform::crt::Format("%d", n);
                if (!taken.count(fold(key)) && !used.count(fold(key)))
                    break;
            }
        }
        used.insert(fold(key));
        // Keys stay in the order of the collection; WriteAnalysis pairs them with the spectra by
        // index.
        keys.push_back(key);
    }
    return keys;
}

CPELTPtr<IObject> CWriteYombaAnalysisFilter::Filter(const CPELTPtr<IObject>& input) {
    CPELTPtr<IAnalysis> analysis(input);
    if (!analysis)
        Missing();
    CSORVErrorHandler::SetErrorThrow(true);
    // Every file of the save waits beside its target until all are written; a failure
    // or an interruption leaves the analysis as it was saved before.
    platform::fs::SaveTransaction save(m_sAnalysisPath);
    try {
        WriteAnalysis(analysis);
    } catch (const CSORVBaseException& e) {
        PELTError<kWriteFailed>::Args<2>::Error(std::string(e.what()), e.GetFileName());
    }
    // Commit reports failure by its return value, not by an exception of the layer, so it is
    // checked outside the try block. The modified flag is reset only after it succeeds, which
    // leaves a failed save still marked as unsaved.
    if (!save.Commit())
        PELTError<kWriteFailed>::Args<2>::Error(
            std::string("the files of the save could not be put in place"), m_sAnalysisPath);
    CPELTPtr<IModified>(analysis)->ResetModified();
    return input;
}

// The analysis's own answer counts only if it belongs to this root. Otherwise the last item in
// collection order that has this root is taken, so with items A, A1, A2 that all have root A the
// result is A2. A root without any such item stands for itself.
CPELTPtr<ISpectrum> CWriteYombaAnalysisFilter::ResultOf(const CPELTPtr<IAnalysis>& analysis,
                                                        const CPELTPtr<ISpectrum>& root) {
    CPELTPtr<ISpectrum> result = analysis->GetResultSpectrum(root);
    if (result && result->GetRootSpectrum() == root)
        return result;
    // A fragment analysis answers one result for all its roots: each root keeps its own
    // latest processing instead.
    result = root;
    for (uint32_t i = 0; i < analysis->GetSize(); ++i) {
        const CPELTPtr<ISpectrum>& item = analysis->GetItem(i);
        if (item && item->GetRootSpectrum() == root)
            result = item;
    }
    return result;
}

void CWriteYombaAnalysisFilter::WriteAnalysis(const CPELTPtr<IAnalysis>& analysis) const {
    if (!analysis)
        Missing();
    boost::shared_ptr<WRITE::IAnalysis> written;
    CFactory::CreateAnalysis(written, m_sAnalysisPath, eCT_YOMBA, true, m_sDefinitionPath);
    if (!written)
        Missing();
    // Every root is saved with its own raw data; raw data are never taken from a
    // processed spectrum, for fragment analyses neither.
    CPELTPtr<ISpectrumCollection> roots;
    analysis->GetRootSpectra(roots);
    CPELTPtr<ISpectrum> lastResult;
    // The keys are worked out before the loop because the loop renames spectra, and
    // GetSpectrumKeyName reads those names.
    const std::vector<std::string> keys = UniqueKeys(roots);
    for (uint32_t i = 0; i < roots->GetSize(); ++i) {
        const CPELTPtr<ISpectrum> root = roots->GetItem(i);
        const std::string& key = keys[i];
        // The spectrum is named after the folder it now lives in, as a read would name it.
        if (key != GetSpectrumKeyName(root) && root->GetMetaData())
            root->GetMetaData()->SetName(key);
        boost::shared_ptr<WRITE::ISpectrum> spectrum;
        written->AddSpectrum(spectrum, GetSORVCollectionType(root), CAny(key));
        if (!spectrum)
            Missing();
        // A Save As starts the written folder from the one the spectrum was read from.
        if (std::string read; root->GetMetaData() && root->GetMetaData()->GetFilePath(read) &&
                              read.find_last_of('\\') != std::string::npos)
            spectrum->SetSourceFolder(read.substr(0, read.find_last_of('\\')));
        // With rewriting off, raw data are still written when the target folder has no "fid" yet,
        // as for a save to a new path. The processed part below is written in either case.
        if (m_bRewriteRawData || !platform::fs::Exists(m_sAnalysisPath + "\\" + key + "\\fid"))
            CWriteSORVSpectrumFilter::Create(spectrum)->Filter(CPELTPtr<IObject>(root));
        boost::shared_ptr<WRITE::IProcessed> processed;
        spectrum->AddProcessed(processed);
        const CPELTPtr<ISpectrum> result = ResultOf(analysis, root);
        CWriteSORVProcessedSpectrumFilter::Create(processed)->Filter(CPELTPtr<IObject>(result));
        // Comes after the processed filter, which has by then flushed its own spectrum and peak
        // list.
        spectrum->Flush();
        lastResult = result;
    }
    const CPELTPtr<IAnalysisMetaData>& metaData = analysis->GetMetaData();
    if (lastResult && metaData) {
        if (lastResult->GetVarTab()) {
            // The name is cleared because CYombaVarTab::GetAnalysisMetaData derives one from the
            // path only when it finds the name empty; an old name would otherwise survive a save
            // to another path. With several roots, the result of the last one supplies the
            // metadata and the date.
            metaData->SetName("");
            lastResult->GetVarTab()->UpdateObject(CPELTPtr<IObject>(metaData));
        }
        if (lastResult->GetMetaData())
            metaData->SetDateTime(lastResult->GetMetaData()->GetDateTime());
    }
}

} // namespace VEXA::PELT
