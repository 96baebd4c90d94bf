#include "analysis/QVMethodParams/ProcessingMethod/MethodFile.h"

#include "analysis/QVMethodParams/MethodParamsErrors.h"
#include "analysis/QVMethodParams/ProcessingMethod/ProcessingMethod.h"
#include "analysis/objects/Events.h"
#include "app/support/RegistryIO.h"
#include "app/support/XMLDocument.h"
#include "platform/com/ComError.h"
#include "platform/fs/FileSystem.h"

#include <istream>
#include <ostream>

namespace VEXA::PEAKORA {

namespace {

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

void PutLittleEndian(std::ostream& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.put(static_cast<char>((value >> (8 * i)) & 0xFF));
}

bool GetLittleEndian(std::istream& in, uint32_t& value, int bytes) {
    value = 0;
    for (int i = 0; i < bytes; ++i) {
        const int c = in.get();
        if (c == std::char_traits<char>::eof())
            return false;
        value |= static_cast<uint32_t>(c & 0xFF) << (8 * i);
    }
    return true;
}

} // namespace

bool WriteArchiveString(std::ostream& out, const std::string& text) {
    const auto length = static_cast<uint32_t>(text.size());
    if (length < 0xFF) {
        PutLittleEndian(out, length, 1);
    } else if (length < 0xFFFE) {
        PutLittleEndian(out, 0xFF, 1);
        PutLittleEndian(out, length, 2);
    } else {
        PutLittleEndian(out, 0xFF, 1);
        PutLittleEndian(out, 0xFFFF, 2);
        PutLittleEndian(out, length, 4);
    }
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    return static_cast<bool>(out);
}

bool ReadArchiveString(std::istream& in, std::string& text) {
    uint32_t length = 0;
    if (!GetLittleEndian(in, length, 1))
        return false;
    if (length == 0xFF) {
        if (!GetLittleEndian(in, length, 2))
            return false;
        // 0xFFFE marks a wide string, which this program never writes.
        if (length == 0xFFFE)
            return false;
        if (length == 0xFFFF && !GetLittleEndian(in, length, 4))
            return false;
    }
    std::string bytes;
    // Read in pieces, so that a length the data does not hold costs no large allocation.
    constexpr uint32_t kPiece = 1u << 16;
    while (bytes.size() < length) {
        const size_t want = std::min<size_t>(kPiece, length - bytes.size());
        const size_t had = bytes.size();
        bytes.resize(had + want);
        in.read(bytes.data() + had, static_cast<std::streamsize>(want));
        if (static_cast<size_t>(in.gcount()) != want)
            return false;
    }
    text = std::move(bytes);
    return true;
}

// ================================================================== writing

void CWriteMethod::ToFileAsXML(const CPELTPtr<IMethod>& method) {
    if (!method || method->GetFilePath().empty())
        return;
    CXMLDocument document;
    (void)document.SetXMLString(method->GetXML());
    document.Save(method->GetFilePath());
    ResetModified(method);
}

bool CWriteMethod::ToCFileAsXML(const CPELTPtr<IMethod>& method, std::ostream* file) {
    if (!method || !file)
        return false;
    if (!WriteArchiveString(*file, method->GetXML()))
        return false;
    file->flush();
    return static_cast<bool>(*file);
}

// ================================================================== reading

bool CReadMethod::FromFile(const std::string& path, CPELTPtr<IMethod>& method) {
    try {
        if (!platform::fs::IsFile(path))
            return false;
        CXMLDocument document;
        if (!document.Load(path))
            return false;
        // Work on a local pointer, so that a refused file leaves the caller's as it was.
        CPELTPtr<IMethod> read = method;
        TakeText(document.GetXMLString(), read);
        if (!read)
            throw CPKException(PKMessageCode(VEXA::PKMETHODPARAMS::MSG_INVALID_OBJECT),
                               VEXA::PKMETHODPARAMS::kSeverityError, "Method",
                               VEXA::PKMETHODPARAMS::SourceFileName(__FILE__), std::string(), std::string(),
                               __LINE__);
        read->SetFilePath(path);
        ResetModified(read);
        method = read;
        return true;
    } catch (const platform::com::_com_error&) {
        return false;
    }
}

bool CReadMethod::FromCFileAsXML(std::istream* file, CPELTPtr<IMethod>& method) {
    if (!file)
        return false;
    std::string text;
    if (!ReadArchiveString(*file, text))
        return false;
    CPELTPtr<IMethod> read = method;
    TakeText(text, read);
    ResetModified(read);
    method = read;
    return true;
}

std::string CReadMethod::GetDefaultMethodPath() { return CRegistryIO::GetPKDefaultMethodPath(); }

std::string CReadMethod::GetDefaultMethodExtension(const VEXA::PELT::_ESpectrumType& type) {
    switch (type) {
    case VEXA::PELT::eZoltSegmentSpectrum: return "PKZOLTSegMethod";
    case VEXA::PELT::eZoltSpectrum: return "PKZOLTMethod";
    case VEXA::PELT::eVrekSpectrum: return "PKVREKMethod";
    default: return "PKMSMethod";
    }
}

std::string CReadMethod::GetDefaultMethodFullName(const VEXA::PELT::_ESpectrumType& type) {
    switch (type) {
    case VEXA::PELT::eZoltSegmentSpectrum: return CRegistryIO::GetPKDefaultZOLTSegMethodFullName();
    case VEXA::PELT::eZoltSpectrum: return CRegistryIO::GetPKDefaultZOLTMethodFullName();
    case VEXA::PELT::eVrekSpectrum: return CRegistryIO::GetPKDefaultVrekMethodFullName();
    default: return CRegistryIO::GetPKDefaultMSMethodFullName();
    }
}

} // namespace VEXA::PEAKORA
