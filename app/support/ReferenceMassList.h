#pragma once
// Reference mass lists: text files "<name>.ref" of calibrants (a name and a known mass
// per line) in the reference-mass-list folder of the application data, which the
// recalibration matches peaks against.

#include <string>
#include <vector>

namespace VEXA::QVSUPPORT {

class CReferenceMassList {
public:
    class CCalibrantInfo {
    public:
        CCalibrantInfo() = default;
        CCalibrantInfo(std::string name, double mass) : m_Name(std::move(name)), m_Mass(mass) {}
        CCalibrantInfo(const CCalibrantInfo&) = default;
        CCalibrantInfo& operator=(const CCalibrantInfo& other) {
            if (this != &other) {
                m_Name = other.m_Name;
                m_Mass = other.m_Mass;
            }
            return *this;
        }

        const std::string& GetName() const { return m_Name; }
        double GetMass() const { return m_Mass; }

        std::string m_Name;
        double m_Mass = -1.0;
    };

    // Appends the titles of the lists in the folder (in the order the file system
    // gives them), then the two pseudo-entries "<not set>" and "<not available>".
    static void GetReferenceMassListNames(std::vector<std::string>& names);
    // Reads a list; true when it holds at least one valid calibrant. A pseudo-entry
    // gives true at once and leaves the vector alone. A name that would reach outside
    // the folder, and a list that cannot be read, throw CKivSuppException.
    static bool GetReferenceMassListContent(const std::string& name,
                                            std::vector<CCalibrantInfo>& calibrants);
    static std::string GetRefMassListFullName(const std::string& name);
    static bool IsSelectionDefaultEntry(const std::string& name);

    static std::string GetDefaultName();
    static std::string GetNotAvailableSelection();
    static std::string GetEmptyListErrorText();
    static std::string GetRefMassListFileFilter();
    static std::string GetRefMassListFileExtension();
    static std::string GetRefMassListDlgTitle();

    // One line of a list: false for a comment, an empty line, a name alone or a mass
    // that is not above 0.
    static bool ParseLine(const std::string& line, CCalibrantInfo& calibrant);
};

} // namespace VEXA::QVSUPPORT
