/*
 * Turns a mass control list file into a list object: the path is resolved, the XML loaded, and
 * each "peak" element becomes one entry. Failures take two ways out: a file that does not load or
 * has no "peak_list" gives null, while a "peak" lacking an attribute throws and discards the
 * entries read so far.
 */
#include "analysis/AnalysisCore/MassControlListFile.h"

#include "app/support/PKException.h"
#include "app/support/RegistryIO.h"
#include "app/support/XMLDocument.h"
#include "platform/crt/Format.h"

#include <locale>
#include <sstream>

namespace VEXA::PEAKORA {

namespace {

constexpr uint32_t kInvalidMassControlFile = 0xC82000B3;
constexpr int32_t kSeverityError = 3;

bool SameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    // The casts to unsigned char are needed because tolower is undefined for negative values,
    // which a char above 127 can be.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

} // namespace

CPELTPtr<IMassControlList> CReadMassControlList::FromFile(const std::string& path) {
    std::string drive, dir, name, ext;
    platform::crt::SplitPath(path, &drive, &dir, &name, &ext);
    const std::string fileName = name + ext;
    std::string file = path;
    // The path equals its own name and extension only when it has no drive or folder: "a.mcl" is
    // looked up in the settings folder, "C:\lists\a.mcl" is used as given.
    if (SameIgnoringCase(path, fileName)) {
        std::string folder = CRegistryIO::GetMassControlListsLocation();
        if (!folder.empty() && folder.back() != '\\' && folder.back() != '/')
            folder += '\\';
        file = folder + path;
    }
    CXMLDocument document;
    if (!document.Load(file))
        return nullptr;
    CXMLElement list;
    if (!document.GetElement("peak_list", list, 0))
        return nullptr;

    CPELTPtr<IMassControlList> result = VEXA::PELT::CMassControlList::Create(fileName);
    const int32_t count = list.GetCountOfElements("peak");
    for (int32_t i = 0; i < count; ++i) {
        CXMLElement peak;
        if (!list.GetElement("peak", peak, i))
            break;
        // The six attributes as one text, read back in order: a value that does not read
        // ends the element, it and the values after it keep their start values.
        std::string text;
        for (const char* attribute :
             {"m_z", "tolerance", "background", "calibrant", "lock", "label"}) {
            std::string value;
            if (!peak.GetAttributeValue(attribute, value))
                throw CPKException(PKMessageCode(kInvalidMassControlFile), kSeverityError, file,
                                   std::string(), std::string(), std::string(), std::string());
            text += value + " ";
        }
        std::istringstream in(text);
        // The classic locale makes the point the decimal sign whatever the program's locale is,
        // and boolalpha accepts the words true and false but not 1 and 0.
        in.imbue(std::locale::classic());
        in >> std::boolalpha;
        double mass = 0.0, tolerance = 0.0;
        bool background = false, calibrant = false, lock = false;
        std::string label;
        double m = 0.0, t = 0.0;
        bool b = false, c = false, l = false;
        // A value is read only after the one before it succeeded: "1046.5 0.5 true x true a" gives
        // mass 1046.5, tolerance 0.5 and background true, while calibrant and lock stay false and
        // the label empty.
        if (in >> m) {
            mass = m;
            if (in >> t) {
                tolerance = t;
                if (in >> b) {
                    background = b;
                    if (in >> c) {
                        calibrant = c;
                        if (in >> l) {
                            lock = l;
                            in >> label;
                        }
                    }
                }
            }
        }
        CPELTPtr<VEXA::PELT::IMassControlEntry> entry = VEXA::PELT::CMassControlEntry::Create();
        entry->SetMass(mass);
        entry->SetTolerance(tolerance);
        entry->SetBackgroundFlag(background);
        entry->SetCalibrantFlag(calibrant);
        entry->SetLockFlag(lock);
        entry->SetLabel(label);
        result->Add(entry);
    }
    return result;
}

} // namespace VEXA::PEAKORA
