/*
 * Moves a method's file text between an IMethod and either a disk file or a CFile stream, the
 * second being the clipboard form. Writing takes the text from GetXML; reading hands it to SetXML
 * when the caller's pointer holds a method, or to CProcessingMethod::Create when it holds none.
 * Both readers work through a local pointer and reset the modified state last, since filling a
 * method can raise its flag. The remaining functions pick the default extension or registry entry
 * by spectrum type.
 */
#include "analysis/QVMethodParams/ProcessingMethod/MethodFile.h"

#include "analysis/QVMethodParams/MethodParamsErrors.h"
#include "analysis/QVMethodParams/ProcessingMethod/ProcessingMethod.h"
#include "analysis/objects/Events.h"
#include "app/support/RegistryIO.h"
#include "app/support/XMLDocument.h"
#include "platform/com/ComError.h"
#include "platform/framework/Archive.h"
#include "platform/fs/FileSystem.h"

namespace VEXA::PEAKORA {

namespace {

// Asks the method for its IModified side; an object that gives none is passed over without an
// error.
void ResetModified(const CPELTPtr<IMethod>& method) {
    const CPELTPtr<VEXA::PELT::IModified> modified(method);
    if (modified)
        modified->ResetModified();
}

// Reads the text into the held method, or makes a new one from it.
void TakeText(const std::string& text, CPELTPtr<IMethod>& method) {
    if (method)
        method->SetXML(text);
    else
        method = CProcessingMethod::Create(text);
}

} // namespace

// ================================================================== writing

void CWriteMethod::ToFileAsXML(const CPELTPtr<IMethod>& method) {
    if (!method || method->GetFilePath().empty())
        return;
    CXMLDocument document;
    (void)document.SetXMLString(method->GetXML());
    document.Save(method->GetFilePath());
    // Comes after Save on purpose: a Save that throws skips this line, so unsaved changes still
    // count as such.
    ResetModified(method);
}

bool CWriteMethod::ToCFileAsXML(const CPELTPtr<IMethod>& method, platform::framework::CFile* file) {
    if (!method || !file)
        return false;
    try {
        platform::framework::CArchive archive(file, platform::framework::CArchive::store, 4096);
        archive << method->GetXML();
        // Closing inside the try matters: the buffered rest is written here, and a failure at this
        // point must also end in false.
        archive.Close();
        return true;
    } catch (platform::framework::CException* e) {
        // Framework exceptions are thrown as pointers, and the handler that ends one has to
        // release it with Delete.
        e->Delete();
        return false;
    }
}

// ================================================================== reading

bool CReadMethod::FromFile(const std::string& path, CPELTPtr<IMethod>& method) {
    try {
        // A method file is a few kilobytes; a larger one is no method.
        constexpr uint64_t kMethodFileLimit = uint64_t{16} << 20;
        platform::fs::FileInfo info;
        // The size is checked before the document is loaded, so an oversized file costs no
        // parsing. The limit is 16 * 1,048,576 = 16,777,216 bytes, and a file of exactly that size
        // still passes.
        if (platform::fs::Stat(path, &info) != platform::fs::StatOutcome::Exists ||
            !info.isRegular || info.size > kMethodFileLimit)
            return false;
        CXMLDocument document;
        if (!document.Load(path))
            return false;
        // Work on a local pointer, so that a refused file leaves the caller's as it was.
        CPELTPtr<IMethod> read = method;
        // With a method already held, read points to the same object and SetXML fills it in place;
        // the local copy protects the pointer, not the contents.
        TakeText(document.GetXMLString(), read);
        if (!read)
            throw CPKException(PKMessageCode(VEXA::PKMETHODPARAMS::MSG_INVALID_OBJECT),
                               VEXA::PKMETHODPARAMS::kSeverityError, "Method",
                               VEXA::PKMETHODPARAMS::SourceFileName(__FILE__), std::string(),
                               std::string(), __LINE__);
        read->SetFilePath(path);
        // Has to follow SetFilePath, which renames the method and thereby sets its modified flag;
        // in the other order a freshly loaded method would count as changed.
        ResetModified(read);
        method = read;
        return true;
    } catch (const platform::com::_com_error&) {
        return false;
    }
}

bool CReadMethod::FromCFileAsXML(platform::framework::CFile* file, CPELTPtr<IMethod>& method) {
    if (!file)
        return false;
    std::string text;
    // The string is read completely before any method is touched, so a broken stream changes
    // nothing. TakeText stands outside this try, and its exceptions go on to the caller.
    try {
        platform::framework::CArchive archive(file, platform::framework::CArchive::load, 4096);
        archive >> text;
        archive.Close();
    } catch (platform::framework::CException* e) {
        e->Delete();
        return false;
    }
    CPELTPtr<IMethod> read = method;
    TakeText(text, read);
    ResetModified(read);
    method = read;
    return true;
}

std::string CReadMethod::GetDefaultMethodPath() {
    return CRegistryIO::GetPKDefaultMethodPath();
}

std::string CReadMethod::GetDefaultMethodExtension(const VEXA::PELT::_ESpectrumType& type) {
    switch (type) {
    case VEXA::PELT::eZoltSegmentSpectrum:
        return "PKZOLTSegMethod";
    case VEXA::PELT::eZoltSpectrum:
        return "PKZOLTMethod";
    case VEXA::PELT::eVrekSpectrum:
        return "PKVREKMethod";
    default:
        return "PKMSMethod";
    }
}

// Uses the same cases as GetDefaultMethodExtension; a new spectrum kind needs an entry in both, or
// it falls back to the MS method.
std::string CReadMethod::GetDefaultMethodFullName(const VEXA::PELT::_ESpectrumType& type) {
    switch (type) {
    case VEXA::PELT::eZoltSegmentSpectrum:
        return CRegistryIO::GetPKDefaultZOLTSegMethodFullName();
    case VEXA::PELT::eZoltSpectrum:
        return CRegistryIO::GetPKDefaultZOLTMethodFullName();
    case VEXA::PELT::eVrekSpectrum:
        return CRegistryIO::GetPKDefaultVrekMethodFullName();
    default:
        return CRegistryIO::GetPKDefaultMSMethodFullName();
    }
}

} // namespace VEXA::PEAKORA
