#include "analysis/AnalysisCore/AnalysisFile.h"

#include "analysis/AnalysisCore/DomainSpectra.h"
#include "analysis/PELTSORV/ReadYombaAnalysisFilter.h"
#include "analysis/QVMethodParams/ProcessingMethod/MethodFile.h"
#include "analysis/QVMethodParams/ProcessingMethod/ProcessingMethod.h"
#include "analysis/objects/PELTException.h"
#include "app/support/RegistryIO.h"
#include "dataaccess/SORVYomba/YombaFactory.h"
#include "platform/crt/Format.h"
#include "platform/framework/Exception.h"
#include "platform/fs/FileSystem.h"

#include <array>
#include <cctype>
#include <optional>

namespace VEXA::PEAKORA {

using namespace VEXA::PELT;

namespace {

constexpr int32_t kSeverityError = 3;
constexpr int32_t kSeverityWarning = 2;
constexpr uint32_t kUnspecified = 0xC8200004;
constexpr uint32_t kMethodNotLoaded = 0xC8200046;
// "Peakora is unable to read the file '%1'. Please make sure that the file is not corrupt."
constexpr uint32_t kFileNotReadable = 0xC820001E;
constexpr const char* kPKMethKey = "PKMeth";

[[noreturn]] void Unspecified() {
    throw CPKException(PKMessageCode(kUnspecified), kSeverityError, "", "", "", "", "");
}

// Both separators count the same; letters compare without case.
bool SamePath(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i] == '/' ? '\\' : a[i], y = b[i] == '/' ? '\\' : b[i];
        if (std::tolower(static_cast<unsigned char>(x)) !=
            std::tolower(static_cast<unsigned char>(y)))
            return false;
    }
    return true;
}

std::string WithoutTrailingSeparator(std::string path) {
    while (path.size() > 1 && (path.back() == '\\' || path.back() == '/'))
        path.pop_back();
    return path;
}

// A candidate names a method file only when it has a last component: an unconfigured
// default method is the bare separator, which must not count as found.
// A file or a folder of that name. A device, a pipe or a socket names no method: it is
// passed over as a missing file is (a read of it might never end).
bool NamesFile(const std::string& path) {
    platform::fs::FileInfo info;
    return !path.empty() && path.back() != '\\' && path.back() != '/' &&
           platform::fs::Stat(path, &info) == platform::fs::StatOutcome::Exists &&
           (info.isRegular || info.isDirectory);
}

std::string AnalysisPath(const CPELTPtr<IAnalysis>& analysis) {
    std::string path;
    if (analysis && analysis->GetMetaData())
        analysis->GetMetaData()->GetPathName(path);
    return path;
}

// The default method file of the kind, looked up when first needed and kept in memo for
// the rest of one open only: the registry is shared and may change between opens.
const std::string& DefaultMethod(_ESpectrumType type, std::optional<std::string>& memo) {
    if (!memo)
        memo = CReadMethod::GetDefaultMethodFullName(type);
    return *memo;
}

std::string SpectrumName(const CPELTPtr<ISpectrum>& spectrum) {
    std::string name;
    if (spectrum && spectrum->GetMetaData())
        spectrum->GetMetaData()->GetName(name);
    return name;
}

} // namespace

// ---- opening ----

CPELTPtr<IAnalysis> CReadAnalysis::FromFile(const std::string& path,
                                            std::vector<CPKException>* problems) {
    std::string drive, dir, name, ext;
    platform::crt::SplitPath(path, &drive, &dir, &name, &ext);
    if (!SamePath(name, YOMBA_RAWDATA_FILENAME))
        return nullptr;
    std::vector<CPKException> found;
    // Analyses are acquisition folders: their backend must be known to the data access.
    static const bool registered = [] {
        VEXA::SORV::YOMBA::RegisterBackend();
        return true;
    }();
    (void)registered;
    try {
        CPELTPtr<IPKAnalysis> analysis = CPKAnalysis::Create();
        const std::string definition = CRegistryIO::GetYombaVarTabDefFile();
        CPELTPtr<ISpectrumFactory> factory = CPKSpectrumFactory::Create(definition);
        CPELTPtr<IFilter> filter = CReadYombaAnalysisFilter::Create(
            WithoutTrailingSeparator(drive + dir), definition, factory, "");
        analysis = CPELTPtr<IPKAnalysis>(filter->Filter(CPELTPtr<IObject>(analysis)));
        if (!analysis)
            Unspecified();
        // A processed part that could not be read leaves its raw spectrum open; the user
        // learns which file was damaged.
        if (const auto* reader = dynamic_cast<const CReadYombaAnalysisFilter*>(filter.Get()))
            for (const CReadYombaAnalysisFilter::SDamagedPart& part : reader->GetDamagedParts())
                found.emplace_back(PKMessageCode(kFileNotReadable), kSeverityWarning, part.file,
                                   part.spectrum, part.reason, "", "");
        analysis->SetEnabled(true);

        CPELTPtr<ISpectrumCollection> roots;
        analysis->GetRootSpectra(roots);
        for (uint32_t i = 0; i < roots->GetSize(); ++i) {
            const CPELTPtr<ISpectrum>& root = roots->GetItem(i);
            std::string file;
            if (!root->GetMetaData() || !root->GetMetaData()->GetFilePath(file) ||
                !SamePath(file, path))
                continue;
            CPELTPtr<ISpectrumCollection> descendants;
            analysis->GetChildSpectra(root, true, descendants);
            if (descendants && descendants->GetSize() > 0)
                descendants->GetItem(descendants->GetSize() - 1)->SetEnabled(true);
            else
                root->SetEnabled(true);
        }
        CPELTPtr<IModified>(analysis)->ResetModified();

        const _ESpectrumType type = analysis->GetTypeOfSpectra();
        // The default method's name, asked of the registry once at most in this open.
        std::optional<std::string> defaultMethod;
        const std::string methodFile = GetMethodFileName(analysis, defaultMethod);
        const size_t before = found.size();
        CPELTPtr<IMethod> method = ReadAnalysisMethod(methodFile, type, found, defaultMethod);
        analysis->SetMethod(method);
        const bool ownFailed = found.size() > before && !methodFile.empty();
        if (SamePath(method->GetName(), "Analysis")) {
            std::string analysisName;
            if (analysis->GetMetaData() && analysis->GetMetaData()->GetName(analysisName))
                method->SetName(analysisName);
            CPELTPtr<IModified>(analysis)->ResetModified();
        } else if (ownFailed) {
            // Nothing the user chose changed: the stand-in must not overwrite the file
            // that could not be read when the analysis is saved on its own account.
            CPELTPtr<IModified>(analysis)->ResetModified();
        }
        if (problems)
            problems->insert(problems->end(), found.begin(), found.end());
        return CPELTPtr<IAnalysis>(analysis);
    } catch (platform::framework::CException* e) {
        // The answer stays null, as every caller expects of a folder that does not read;
        // why it does not read goes to the error manager's log and to the caller.
        if (const auto* failure = dynamic_cast<const CPELTException*>(e)) {
            failure->LogError();
            const std::array<std::string, 5>& inserts = failure->GetInserts();
            found.emplace_back(failure->GetCode(), failure->GetSeverity(), inserts[0], inserts[1],
                               inserts[2], inserts[3], inserts[4]);
            if (problems)
                problems->insert(problems->end(), found.begin(), found.end());
        }
        e->Delete();
        return nullptr;
    }
}

std::string CReadAnalysis::GetMethodFileName(const CPELTPtr<IPKAnalysis>& analysis,
                                             std::optional<std::string>& defaultMethod) {
    const CPELTPtr<IAnalysis> plain(analysis);
    const std::string path = AnalysisPath(plain);
    const bool hasMeta = analysis->GetMetaData() != nullptr;
    const uint32_t size = analysis->GetSize();
    const CPELTPtr<ISpectrum> last = size > 0 ? analysis->GetItem(size - 1) : CPELTPtr<ISpectrum>();
    // The candidates in their order, each made only when none before it names a file: the
    // later ones ask the registry, which a folder with its own method file need not.
    if (hasMeta) {
        // Where the writer puts it, then the folder of the last spectrum, as earlier
        // versions looked there.
        try {
            if (std::string own = CWriteAnalysis::GetMethodFileName(plain); NamesFile(own))
                return own;
        } catch (const CPKException&) {
        }
        if (last && last->GetMetaData()) {
            if (std::string beside =
                    path + "\\" + SpectrumName(last) + "\\" + ANALYSIS_PKMETHOD_FILENAME;
                NamesFile(beside))
                return beside;
        }
        if (std::string inFolder = path + "\\" + ANALYSIS_PKMETHOD_FILENAME; NamesFile(inFolder))
            return inFolder;
    }
    CPELTPtr<IVarTabEntry> entry;
    if (last && last->GetVarTab() && last->GetVarTab()->GetItem(kPKMethKey, entry) && entry) {
        std::string value;
        entry->GetValueAsString(value);
        if (!value.empty()) {
            if (value.find('\\') == std::string::npos) {
                const _ESpectrumType type = analysis->GetTypeOfSpectra();
                value = CReadMethod::GetDefaultMethodPath() + "\\" + value;
                std::string leaf = value.substr(value.rfind('\\') + 1);
                if (leaf.find('.') == std::string::npos)
                    value += "." + CReadMethod::GetDefaultMethodExtension(type);
            }
            if (NamesFile(value))
                return value;
        }
    }
    if (const std::string& fallback = DefaultMethod(analysis->GetTypeOfSpectra(), defaultMethod);
        NamesFile(fallback))
        return fallback;
    return {};
}

CPELTPtr<IMethod> CReadAnalysis::ReadAnalysisMethod(const std::string& file, _ESpectrumType type,
                                                    std::vector<CPKException>& problems,
                                                    std::optional<std::string>& defaultMethod) {
    CPELTPtr<IMethodFactory> factory = CPKMethodFactory::Create();
    // Each attempt starts from the defaults: a refused file may have filled some values.
    auto attempt = [&](const std::string& name, CPELTPtr<IMethod>& method) {
        CPELTPtr<IMethod> candidate = factory->CreateMethod(type);
        bool read = false;
        try {
            read = CReadMethod::FromFile(name, candidate);
        } catch (const CPKException&) {
            read = false;
        }
        if (read)
            method = candidate;
        else
            problems.emplace_back(PKMessageCode(kMethodNotLoaded), kSeverityWarning, name, "", "",
                                  "", "");
        return read;
    };
    CPELTPtr<IMethod> method = factory->CreateMethod(type);
    if (!file.empty() && attempt(file, method))
        return method;
    const std::string& fallback = DefaultMethod(type, defaultMethod);
    if (!SamePath(fallback, file) && NamesFile(fallback))
        attempt(fallback, method);
    return method;
}

} // namespace VEXA::PEAKORA
