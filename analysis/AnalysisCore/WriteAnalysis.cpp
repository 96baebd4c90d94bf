#include "analysis/AnalysisCore/WriteAnalysis.h"

#include "analysis/AnalysisCore/MethodHolder.h"
#include "analysis/PELTSORV/WriteFilters.h"
#include "analysis/QVMethodParams/ProcessingMethod/MethodFile.h"
#include "app/support/PKException.h"
#include "app/support/RegistryIO.h"
#include "dataaccess/SORVYomba/YombaFactory.h"

namespace VEXA::PEAKORA {

using VEXA::PELT::CWriteYombaAnalysisFilter;
using VEXA::PELT::IAnalysis;
using VEXA::PELT::IFilter;
using VEXA::PELT::IModified;
using VEXA::PELT::ISpectrum;
using VEXA::PELT::ISpectrumCollection;

const std::string ANALYSIS_PKMETHOD_FILENAME = "Analysis.PKmethod";

namespace {

constexpr const char* kSourceFile = "WriteAnalysis.cpp";

[[noreturn]] void ThrowNoAnalysis(int line) {
    throw CPKException(PKMessageCode(0xC82000A7u), 3, kSourceFile, "", "", "", line);
}

[[noreturn]] void ThrowInternalError() { throw CPKException(PKMessageCode(0xC8200004u), 3, "", "", "", "", ""); }

std::string AnalysisPath(const CPELTPtr<IAnalysis>& analysis) {
    if (!analysis->GetMetaData()) ThrowInternalError();
    std::string path;
    analysis->GetMetaData()->GetPathName(path);
    return path;
}

} // namespace

void CWriteAnalysis::ToFile(const CPELTPtr<IAnalysis>& analysis) {
    if (!analysis) ThrowNoAnalysis(__LINE__);
    const std::string path = AnalysisPath(analysis);
    if (path.empty()) ThrowInternalError();
    const std::string definition = CRegistryIO::GetYombaVarTabDefFile();
    // The write filter reaches the acquisition-folder format through the data-access
    // factory; registering it again is harmless.
    VEXA::SORV::YOMBA::RegisterBackend();
    const CPELTPtr<IMethodHolder> holder(analysis);
    const bool rewrite = holder && holder->GetTypeOfSpectra() == VEXA::PELT::eZoltSpectrum;
    CPELTPtr<IFilter> filter = CWriteYombaAnalysisFilter::Create(path, definition, rewrite);
    filter->Filter(CPELTPtr<IObject>(static_cast<IObject*>(analysis.Get())));

    if (holder && holder->GetMethod()) {
        const CPELTPtr<IMethod>& method = holder->GetMethod();
        method->SetFilePath(GetMethodFileName(analysis));
        std::string name;
        if (analysis->GetMetaData()->GetName(name)) method->SetName(name);
        CWriteMethod::ToFileAsXML(method);
    }
    CPELTPtr<IModified>(analysis)->ResetModified();
}

std::string CWriteAnalysis::GetMethodFileName(const CPELTPtr<IAnalysis>& analysis) {
    if (!analysis) ThrowNoAnalysis(__LINE__);
    std::string path = AnalysisPath(analysis);
    CPELTPtr<ISpectrumCollection> roots;
    analysis->GetRootSpectra(roots);
    if (roots && roots->GetSize() > 0) {
        const CPELTPtr<ISpectrum> first = roots->GetItem(0);
        if (first->GetSpectrumType() != VEXA::PELT::eZoltSegmentSpectrum) {
            if (!first->GetMetaData()) ThrowInternalError();
            std::string name;
            first->GetMetaData()->GetName(name);
            path += "\\" + name;
        }
    }
    return path + "\\" + ANALYSIS_PKMETHOD_FILENAME;
}

} // namespace VEXA::PEAKORA
