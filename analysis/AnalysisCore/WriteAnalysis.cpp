/*
 * Writes an analysis and its method to disk as one transaction and puts the in-memory paths back
 * when that fails. SaveAs swaps the folder in the metadata and calls ToFile, which reads the path
 * back from there; GetMethodFileName derives the method's place from the same metadata. Inside
 * ToFile the spectra go through the filter first, then the method is written, then the transaction
 * commits, and the modified state is reset last. Both functions undo their own changes and
 * rethrow, so a failed SaveAs is unwound at two levels.
 */
#include "analysis/AnalysisCore/WriteAnalysis.h"

#include "analysis/AnalysisCore/MethodHolder.h"
#include "analysis/PELTSORV/WriteFilters.h"
#include "analysis/QVMethodParams/ProcessingMethod/MethodFile.h"
#include "app/support/PKException.h"
#include "app/support/RegistryIO.h"
#include "dataaccess/SORVYomba/YombaFactory.h"
#include "platform/fs/FileSystem.h"

namespace VEXA::PEAKORA {

using VEXA::PELT::CWriteYombaAnalysisFilter;
using VEXA::PELT::IAnalysis;
using VEXA::PELT::IFilter;
using VEXA::PELT::IModified;
using VEXA::PELT::ISpectrum;
using VEXA::PELT::ISpectrumCollection;

// The extern declaration in the header gives this constant external linkage; a const at namespace
// scope would otherwise be local to its source file.
const std::string ANALYSIS_PKMETHOD_FILENAME = "Analysis.PKmethod";

namespace {

constexpr const char* kSourceFile = "WriteAnalysis.cpp";
// "Peakora is unable to save file '%1'...": the files of the save could not be put in place.
constexpr uint32_t kSaveNotCompleted = 0xC8200036u;

// The caller passes its own __LINE__, so the exception points at the check that failed and not at
// this helper.
[[noreturn]] void ThrowNoAnalysis(int line) {
    throw CPKException(PKMessageCode(0xC82000A7u), 3, kSourceFile, "", "", "", line);
}

[[noreturn]] void ThrowInternalError() {
    throw CPKException(PKMessageCode(0xC8200004u), 3, "", "", "", "", "");
}

std::string AnalysisPath(const CPELTPtr<IAnalysis>& analysis) {
    if (!analysis->GetMetaData())
        ThrowInternalError();
    std::string path;
    analysis->GetMetaData()->GetPathName(path);
    return path;
}

std::string WithoutTrailingSeparator(std::string path) {
    while (path.size() > 1 && (path.back() == '\\' || path.back() == '/'))
        path.pop_back();
    return path;
}

} // namespace

void CWriteAnalysis::ToFile(const CPELTPtr<IAnalysis>& analysis) {
    if (!analysis)
        ThrowNoAnalysis(__LINE__);
    const std::string path = AnalysisPath(analysis);
    if (path.empty())
        ThrowInternalError();
    const std::string definition = CRegistryIO::GetYombaVarTabDefFile();
    // The write filter reaches the acquisition-folder format through the data-access
    // factory; registering it again is harmless.
    VEXA::SORV::YOMBA::RegisterBackend();
    // Null when the analysis offers no such interface; rewrite is then false and the method steps
    // below are skipped.
    const CPELTPtr<IMethodHolder> holder(analysis);
    const bool rewrite = holder && holder->GetTypeOfSpectra() == VEXA::PELT::eZoltSpectrum;
    // The spectra and the method file are one save: each file waits beside its target
    // until all are written, so that a failed or interrupted save leaves the analysis as
    // it was saved before.
    platform::fs::SaveTransaction save(path);
    // A throw from the filter needs no restoring here, because the method is still untouched.
    CPELTPtr<IFilter> filter = CWriteYombaAnalysisFilter::Create(path, definition, rewrite);
    filter->Filter(CPELTPtr<IObject>(static_cast<IObject*>(analysis.Get())));

    const CPELTPtr<IMethod> method = holder ? holder->GetMethod() : CPELTPtr<IMethod>();
    // The method names its new file only once the file is written.
    const std::string oldPath = method ? method->GetFilePath() : std::string();
    const std::string oldName = method ? method->GetName() : std::string();
    try {
        if (method) {
            // ToFileAsXML takes no path, so the target has to be set on the method before the
            // call.
            method->SetFilePath(GetMethodFileName(analysis));
            std::string name;
            if (analysis->GetMetaData()->GetName(name))
                method->SetName(name);
            CWriteMethod::ToFileAsXML(method);
        }
        if (!save.Commit())
            throw CPKException(PKMessageCode(kSaveNotCompleted), 3, path, "", "", "", "");
    } catch (...) {
        if (method) {
            method->SetFilePath(oldPath);
            method->SetName(oldName);
        }
        throw;
    }
    CPELTPtr<IModified>(analysis)->ResetModified();
}

void CWriteAnalysis::SaveAs(const CPELTPtr<IAnalysis>& analysis, const std::string& folder) {
    if (!analysis)
        ThrowNoAnalysis(__LINE__);
    if (!analysis->GetMetaData())
        ThrowInternalError();
    const std::string oldPath = AnalysisPath(analysis);
    // ToFile takes the folder from the metadata, so it must change before anything is written.
    analysis->GetMetaData()->SetPathName(WithoutTrailingSeparator(folder));
    try {
        ToFile(analysis);
    } catch (...) {
        analysis->GetMetaData()->SetPathName(oldPath);
        throw;
    }
}

std::string CWriteAnalysis::GetMethodFileName(const CPELTPtr<IAnalysis>& analysis) {
    if (!analysis)
        ThrowNoAnalysis(__LINE__);
    std::string path = AnalysisPath(analysis);
    CPELTPtr<ISpectrumCollection> roots;
    analysis->GetRootSpectra(roots);
    // With path C:\data\run and a first root named 1 the result is
    // C:\data\run\1\Analysis.PKmethod. With no roots, a null first one or a segment type, the
    // spectrum's folder level is left out.
    if (roots && roots->GetSize() > 0) {
        const CPELTPtr<ISpectrum> first = roots->GetItem(0);
        if (first && first->GetSpectrumType() != VEXA::PELT::eZoltSegmentSpectrum) {
            if (!first->GetMetaData())
                ThrowInternalError();
            std::string name;
            first->GetMetaData()->GetName(name);
            path += "\\" + name;
        }
    }
    return path + "\\" + ANALYSIS_PKMETHOD_FILENAME;
}

} // namespace VEXA::PEAKORA
