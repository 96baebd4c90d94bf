#pragma once
// The toolbox's own periodic table: for every element symbol its isotopes with exact
// mass, natural abundance and valency, and the masses derived from them. Formulas,
// building blocks and isotope distributions look elements up here.
//
// Status codes: 1 OK; 600 table not filled (InitOk) or symbol not in the table
// (GetAtom); 601 a text line that the reader does not accept (such lines are skipped);
// 602 the facade's kind has no implementation.

#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace VEXA::QUOR {

// One element with its isotopes. The five per-isotope arrays are parallel and as long as
// the capacity; slots from the isotope count up to the capacity hold 0.
class CAtoms {
public:
    CAtoms();
    explicit CAtoms(std::string symbol);
    CAtoms(const CAtoms&) = default;
    CAtoms& operator=(const CAtoms&) = default;

    // Appends one isotope (nucleon number = integer part of mass + 0.5) and recomputes
    // the derived masses.
    void InsertMass(double mass, double abundance, int valency);

    int NumberOfIsotopes() const { return m_nIsotopes; }
    // The slot's value, or 0 when i is at or beyond the capacity.
    double IsoMasses(unsigned i) const;
    double Abundances(unsigned i) const;
    double WrapMasses(unsigned i) const;
    int IntMasses(unsigned i) const;
    int Valency(unsigned i) const;

    std::string GetSym() const { return m_Symbol; }
    double GetMonoMass() const { return m_dMonoMass; }
    double GetAveMass() const { return m_dAveMass; }
    double GetIntMass() const { return m_dAveInt; } // average nucleon number
    double GetMostProbMass() const { return m_dMostProbMass; }
    double GetVarianceAve() const { return m_dVarianceAve; }
    double GetVarianceInt() const { return m_dVarianceInt; }

    // Write each value whose pointer is not null; always true.
    bool GetMonoMass(double* mono) const;
    bool GetAveMass(double* average) const;
    bool GetMasses(double* mono, double* average, double* averageNucleons,
                   double* mostProbable) const;

    // wrap = mass / divisor - average / divisor, moved up by period once when negative;
    // 0 for an element with a single isotope. Used by the isotope distributions.
    void CalcWrapMasses(int divisor, int period);

    // "*Sym<TAB>count" and one line per isotope: "<A>Sym<TAB>mass<TAB>abundance<TAB>
    // valency", numbers at the stream's current precision.
    void PrintOut(std::ostream& os) const;

private:
    void initArrays(int n);
    void recalc();

    std::string m_Symbol;
    double m_dMonoMass = 0.0;
    double m_dAveMass = 0.0;
    double m_dAveInt = 0.0;
    double m_dMostProbMass = 0.0;
    std::vector<double> m_Abundances;
    std::vector<double> m_Masses;
    std::vector<int> m_Valencies;
    std::vector<int> m_IntMasses;
    std::vector<double> m_WrapMasses;
    int m_nIsotopes = 0;
    int m_nCapacity = 0;
    double m_dVarianceAve = 0.0;
    double m_dVarianceInt = 0.0;
};

std::ostream& operator<<(std::ostream& os, const CAtoms& atoms);

// One line of the text table.
struct eleminfo {
    std::string symbol;
    double mass = 0.0;
    double abundance = 0.0;
    int nucleons = 0;
    int valency = 0;
};

class CPerioTabImp {
public:
    virtual ~CPerioTabImp() = default;
    virtual void InitPerioTabStream(std::istream* stream) = 0;
    virtual void InitPerioTab() = 0;
    virtual int InitOk() = 0;
    virtual int GetAtom(const std::string& symbol, CAtoms** atom) = 0;
    virtual void PrintOut(std::ostream& os) = 0;
};

// The table filled from the built-in data or from a text stream.
class CStdPerioTabImp : public CPerioTabImp {
public:
    CStdPerioTabImp() = default;
    CStdPerioTabImp(const CStdPerioTabImp& other);
    CStdPerioTabImp& operator=(const CStdPerioTabImp& other);
    ~CStdPerioTabImp() override;

    // Inserts the built-in elements; symbols already present keep their entry.
    void InitPerioTab() override;
    // Reads the text table, appending to what is there. A stream that is bad on entry
    // leaves the table unfilled (600); a stream without one accepted line leaves the
    // state as it was, so an empty table never reports itself filled.
    void InitPerioTabStream(std::istream* stream) override;
    int InitOk() override { return m_nInitState; }
    int GetAtom(const std::string& symbol, CAtoms** atom) override;
    void PrintOut(std::ostream& os) override;

protected:
    // 1 when the line holds an isotope (written into info), 601 when it is skipped.
    int scanline(eleminfo* info, std::string line);
    int InitFromStream(std::istream* stream);

private:
    int m_nInitState = 600;
    std::map<std::string, CAtoms> m_Table;
};

// Copyable facade over one implementation, created on first need.
class CPerioTab {
public:
    CPerioTab();
    explicit CPerioTab(int kind);
    CPerioTab(const CPerioTab& other);
    CPerioTab& operator=(const CPerioTab& other);
    ~CPerioTab();

    int InitPerioTab();
    int InitPerioTabStream(std::istream* stream);
    int InitOk();
    int GetAtom(const std::string& symbol, CAtoms** atom);
    void PrintOut(std::ostream& os);
    int Get_Error() const { return m_nError; }

private:
    CPerioTabImp* GetImp();
    void copyFrom(const CPerioTab& other);

    std::unique_ptr<CPerioTabImp> m_pImp;
    int m_nKind = 1;
    int m_nError = 600;
};

} // namespace VEXA::QUOR
