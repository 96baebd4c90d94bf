/*
 * Keeps a table of chemical elements by symbol, each with its isotopes and the masses derived from
 * them. CPerioTab creates its implementation on first use and passes calls on to it. The table
 * must be filled from the built-in rows or a text stream before GetAtom can find anything; both
 * ways add isotopes singly through CAtoms::InsertMass, which recomputes the averages. Status
 * results are 1 for success and 600 to 602 otherwise.
 */
#include "toolbox/peaks/PerioTab.h"

#include "platform/crt/Format.h"
#include "toolbox/numerics/QUORError.h"
#include "toolbox/peaks/StdPerioTabData.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <istream>
#include <ostream>

namespace VEXA::QUOR {

namespace {

constexpr int kInitialCapacity = 10;
// Also what GetAtom returns for a symbol that is not in the table.
constexpr int kNotFilled = 600;
constexpr int kLineSkipped = 601;
// Returned when the kind is not 1, for which GetImp gives null.
constexpr int kNoImplementation = 602;

// Nucleon number of an isotope mass: the integer part of mass + 0.5. Masses outside the
// int range (only possible from a damaged text table) saturate instead of overflowing.
int NucleonNumber(double mass) {
    // Adding 0.5 and cutting the fraction rounds to the nearest integer: 34.969 becomes 35.469 and
    // then 35.
    const double v = mass + 0.5;
    // Negated so that NaN, which fails the comparison, is caught here and gives 0. The limit lies
    // one below INT_MIN because the cast truncates towards zero; casting a value beyond it would
    // be undefined.
    if (!(v > static_cast<double>(INT_MIN) - 1.0))
        return std::isnan(v) ? 0 : INT_MIN;
    if (!(v < static_cast<double>(INT_MAX) + 1.0))
        return INT_MAX;
    return static_cast<int>(v);
}

bool IsFieldSeparator(char c) {
    return c == ' ' || c == '\t';
}

// A field that must begin with a decimal number; what follows the number is ignored.
bool ReadDouble(const std::string& field, double& value) {
    char* end = nullptr;
    const double v = platform::crt::StrToD(field.c_str(), &end);
    // When no number is found, end stays at the start of the field. Infinity and NaN are refused
    // too, which keeps them out of the sums in recalc.
    if (end == field.c_str() || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

bool ReadInt(const std::string& field, int& value) {
    char* end = nullptr;
    const int32_t v = platform::crt::StrToL(field.c_str(), &end, 10);
    if (end == field.c_str() || errno == ERANGE)
        return false;
    value = v;
    return true;
}

} // namespace

// ---------------------------------------------------------------------------- CAtoms

CAtoms::CAtoms() {
    initArrays(kInitialCapacity);
}

CAtoms::CAtoms(std::string symbol) : m_Symbol(std::move(symbol)) {
    initArrays(kInitialCapacity);
}

// Zeroes the slots, so a caller must save what it wants to keep; the isotope count is not changed.
void CAtoms::initArrays(int n) {
    m_Abundances.assign(n, 0.0);
    m_Masses.assign(n, 0.0);
    m_Valencies.assign(n, 0);
    m_IntMasses.assign(n, 0);
    m_WrapMasses.assign(n, 0.0);
    m_nCapacity = n;
}

// Appends without looking for duplicates: the same isotope given twice counts twice in the
// averages.
void CAtoms::InsertMass(double mass, double abundance, int valency) {
    ++m_nIsotopes;
    if (m_nIsotopes > m_nCapacity) {
        // Past the initial capacity the arrays grow to exactly the new count.
        const CAtoms keep(*this);
        // The count is already raised: the eleventh isotope makes 11 slots and the loop restores
        // the first 10. Wrap masses are not restored and stay 0 until CalcWrapMasses runs again.
        initArrays(m_nIsotopes);
        for (int i = 0; i < m_nIsotopes - 1; ++i) {
            m_Abundances[i] = keep.m_Abundances[i];
            m_Masses[i] = keep.m_Masses[i];
            m_Valencies[i] = keep.m_Valencies[i];
            m_IntMasses[i] = NucleonNumber(keep.m_Masses[i]);
        }
    }
    const int slot = m_nIsotopes - 1;
    m_Abundances[slot] = abundance;
    m_Masses[slot] = mass;
    m_Valencies[slot] = valency;
    m_IntMasses[slot] = NucleonNumber(mass);
    recalc();
}

// Masses 10 and 11 with abundances 0.2 and 0.8 give a lowest mass of 10, a most probable mass of
// 11, an average of 10.8 and a variance of 0.16. Nothing is divided by the total abundance, so the
// averages hold only once the abundances add up to 1.
void CAtoms::recalc() {
    m_dMonoMass = m_Masses[0];
    // Lies below an abundance of 0, so even then an isotope is chosen; among equals the earlier
    // one stays.
    double highest = -1.0;
    m_dMostProbMass = 0.0;
    m_dAveMass = 0.0;
    m_dAveInt = 0.0;
    for (int i = 0; i < m_nIsotopes; ++i) {
        if (m_Abundances[i] > highest) {
            highest = m_Abundances[i];
            m_dMostProbMass = m_Masses[i];
        }
        if (m_Masses[i] < m_dMonoMass)
            m_dMonoMass = m_Masses[i];
        m_dAveMass += m_Abundances[i] * m_Masses[i];
        m_dAveInt += m_Abundances[i] * m_IntMasses[i];
    }
    m_dVarianceAve = 0.0;
    m_dVarianceInt = 0.0;
    for (int i = 0; i < m_nIsotopes; ++i) {
        const double dm = m_Masses[i] - m_dAveMass;
        const double dn = m_IntMasses[i] - m_dAveInt;
        m_dVarianceAve += m_Abundances[i] * dm * dm;
        m_dVarianceInt += m_Abundances[i] * dn * dn;
    }
}

// These accessors are bounded by the slots, not the isotopes. Unused slots hold zeros, so an index
// past the last isotope gives 0 on either side of the bound.
double CAtoms::IsoMasses(unsigned i) const {
    return i < static_cast<unsigned>(m_nCapacity) ? m_Masses[i] : 0.0;
}
double CAtoms::Abundances(unsigned i) const {
    return i < static_cast<unsigned>(m_nCapacity) ? m_Abundances[i] : 0.0;
}
double CAtoms::WrapMasses(unsigned i) const {
    return i < static_cast<unsigned>(m_nCapacity) ? m_WrapMasses[i] : 0.0;
}
int CAtoms::IntMasses(unsigned i) const {
    return i < static_cast<unsigned>(m_nCapacity) ? m_IntMasses[i] : 0;
}
int CAtoms::Valency(unsigned i) const {
    return i < static_cast<unsigned>(m_nCapacity) ? m_Valencies[i] : 0;
}

bool CAtoms::GetMonoMass(double* mono) const {
    if (mono)
        *mono = m_dMonoMass;
    return true;
}

bool CAtoms::GetAveMass(double* average) const {
    if (average)
        *average = m_dAveMass;
    return true;
}

// A null pointer skips that value.
bool CAtoms::GetMasses(double* mono, double* average, double* averageNucleons,
                       double* mostProbable) const {
    if (mono)
        *mono = m_dMonoMass;
    if (average)
        *average = m_dAveMass;
    if (averageNucleons)
        *averageNucleons = m_dAveInt;
    if (mostProbable)
        *mostProbable = m_dMostProbMass;
    return true;
}

// Stores the distance from the average in units of divisor, which must not be 0, and lifts a
// negative one by a single period. Masses 10 and 11 with average 10.8, divisor 1 and period 8 give
// 7.2 and 0.2. A later InsertMass moves the average, so this must then run again.
void CAtoms::CalcWrapMasses(int divisor, int period) {
    for (int i = 0; i < m_nIsotopes; ++i) {
        if (m_nIsotopes == 1) {
            m_WrapMasses[i] = 0.0;
            continue;
        }
        double wrap = m_Masses[i] / divisor - m_dAveMass / divisor;
        if (wrap < 0.0)
            wrap += period;
        m_WrapMasses[i] = wrap;
    }
}

// Uses the layout scanline reads; the heading's star makes scanline skip that line. The digits
// follow the precision set on the stream.
void CAtoms::PrintOut(std::ostream& os) const {
    using platform::crt::StreamDouble;
    const int precision = static_cast<int>(os.precision());
    os << '*' << m_Symbol << '\t' << m_nIsotopes << '\n';
    for (int i = 0; i < m_nIsotopes; ++i) {
        os << m_IntMasses[i] << m_Symbol << '\t' << StreamDouble(m_Masses[i], precision) << '\t'
           << StreamDouble(m_Abundances[i], precision) << '\t' << m_Valencies[i] << '\n';
    }
}

std::ostream& operator<<(std::ostream& os, const CAtoms& atoms) {
    atoms.PrintOut(os);
    return os;
}

// ------------------------------------------------------------------- CStdPerioTabImp

CStdPerioTabImp::CStdPerioTabImp(const CStdPerioTabImp& other)
    : CPerioTabImp(), m_nInitState(other.m_nInitState), m_Table(other.m_Table) {}

CStdPerioTabImp& CStdPerioTabImp::operator=(const CStdPerioTabImp& other) {
    if (this != &other) {
        m_Table.clear();
        m_Table = other.m_Table;
        m_nInitState = other.m_nInitState;
    }
    return *this;
}

CStdPerioTabImp::~CStdPerioTabImp() {
    m_Table.clear();
}

// Each outer turn takes one run of rows with the same symbol, so an element's isotopes must stand
// together in the built-in table: a second run would be dropped whole.
void CStdPerioTabImp::InitPerioTab() {
    int row = 0;
    while (row < kBuiltInIsotopeCount) {
        const std::string symbol = g_BuiltInIsotopes[row].symbol;
        CAtoms atoms(symbol);
        for (; row < kBuiltInIsotopeCount && symbol == g_BuiltInIsotopes[row].symbol; ++row) {
            const tagBuiltInIsotope& iso = g_BuiltInIsotopes[row];
            atoms.InsertMass(iso.mass, iso.abundance, iso.valency);
        }
        m_Table.emplace(symbol, atoms); // an existing entry is kept
    }
    m_nInitState = 1;
}

void CStdPerioTabImp::InitPerioTabStream(std::istream* stream) {
    // An unreadable stream sets the state to 600 even if the table was filled before; its elements
    // stay.
    if (!stream || !*stream) {
        CQUORError::Log(7, "periodic table stream is not readable");
        m_nInitState = kNotFilled;
        return;
    }
    InitFromStream(stream);
}

// Returns 1 and updates info only when the whole line is accepted. Fields after the fourth are
// ignored.
int CStdPerioTabImp::scanline(eleminfo* info, std::string line) {
    if (line.empty())
        return kLineSkipped;
    // Bytes 128-255 are refused like control characters, independent of whether the
    // compiler's char is signed.
    const unsigned char first = static_cast<unsigned char>(line[0]);
    // A leading tab is refused here, as is the CR that remains of an empty CR LF line; a leading
    // blank passes.
    if (first == '#' || first < 31 || first >= 128)
        return kLineSkipped;

    std::vector<std::string> fields;
    size_t pos = 0;
    while (pos < line.size()) {
        while (pos < line.size() && IsFieldSeparator(line[pos]))
            ++pos;
        const size_t start = pos;
        while (pos < line.size() && !IsFieldSeparator(line[pos]))
            ++pos;
        if (pos > start)
            fields.push_back(line.substr(start, pos - start));
    }
    if (fields.empty())
        return kLineSkipped;
    // Repeated on the first field because leading blanks hide the mark from the test above.
    if (fields[0][0] == '#' || fields[0][0] == '*')
        return kLineSkipped;

    // Fields left out at the end keep the values of the last accepted line: after "35Cl 34.97 0.76
    // 1", the line "37Cl 36.97" also gets abundance 0.76 and valency 1.
    eleminfo next = *info;
    const std::string& first_field = fields[0];
    size_t i = 0;
    long long nucleons = 0;
    for (; i < first_field.size() && first_field[i] >= '0' && first_field[i] <= '9'; ++i) {
        nucleons = nucleons * 10 + (first_field[i] - '0');
        if (nucleons > INT_MAX)
            return kLineSkipped;
    }
    next.nucleons = static_cast<int>(nucleons);
    // Takes at most two characters: 35Cl gives 35 and Cl. Digits alone leave no symbol, and the
    // line is skipped.
    next.symbol = first_field.substr(i, 2);
    if (next.symbol.empty())
        return kLineSkipped;

    if (fields.size() > 1 && !ReadDouble(fields[1], next.mass))
        return kLineSkipped;
    if (fields.size() > 2 && !ReadDouble(fields[2], next.abundance))
        return kLineSkipped;
    if (fields.size() > 3 && !ReadInt(fields[3], next.valency))
        return kLineSkipped;
    // An isotope mass must give a nucleon number in range.
    if (std::fabs(next.mass) >= static_cast<double>(INT_MAX))
        return kLineSkipped;

    *info = next;
    return 1;
}

int CStdPerioTabImp::InitFromStream(std::istream* stream) {
    // Declared outside the loop because scanline takes omitted fields from it.
    eleminfo info;
    bool accepted = false;
    std::string line;
    while (std::getline(*stream, line)) {
        if (scanline(&info, line) != 1)
            continue;
        accepted = true;
        auto it = m_Table.find(info.symbol);
        if (it == m_Table.end()) {
            CAtoms atoms(info.symbol);
            atoms.InsertMass(info.mass, info.abundance, info.valency);
            m_Table.emplace(info.symbol, atoms);
        } else {
            // Lines of one element need not be neighbours. They also extend an element that was
            // there before, a built-in one included.
            it->second.InsertMass(info.mass, info.abundance, info.valency);
        }
    }
    // Without an accepted line the state stays as it was, so a table filled earlier still reports
    // 1.
    if (accepted) {
        m_nInitState = 1;
    } else {
        CQUORError::Log(6, "periodic table stream holds no isotope line");
    }
    return m_nInitState;
}

// The pointer leads into the table, which keeps ownership, and does not outlast the table's
// destruction or reassignment. For an unknown symbol it is left unwritten.
int CStdPerioTabImp::GetAtom(const std::string& symbol, CAtoms** atom) {
    auto it = m_Table.find(symbol);
    if (it == m_Table.end())
        return kNotFilled;
    *atom = &it->second;
    return 1;
}

void CStdPerioTabImp::PrintOut(std::ostream& os) {
    os << "# Except for the valencies these data are based on the values published on\n"
          "# physics.nist.gov/PhysRefData/Compositions (Atomic Weights and Isotopic Compositions), "
          "Version 2.2\n"
          "# Atomic weights: T. B. Coplen, U.S. Geological Survey, Reston, Virginia, USA:\n"
          "# Atomic Weights of the Elements 1997\n"
          "# Isotopic compositions: K. J. R. Rosman and P. D. P. Taylor:\n"
          "# Isotopic Compositions of the Elements 1997\n"
          "# The relative (to 12C) atomic masses of the isotopes: G. Audi and A. H. Wapstra,\n"
          "# The 1995 Update to the Atomic Mass Evaluation\n";
    // Must precede the loop, since each element takes its digits from the stream; the setting
    // remains after the call.
    os.precision(14);
    for (const auto& [symbol, atoms] : m_Table) {
        atoms.PrintOut(os);
        os << '\n';
    }
}

// ------------------------------------------------------------------------- CPerioTab

CPerioTab::CPerioTab() = default;

CPerioTab::CPerioTab(int /*kind*/) {}

CPerioTab::CPerioTab(const CPerioTab& other) : m_nKind(other.m_nKind), m_nError(other.m_nError) {
    if (m_nKind != 1) {
        m_nError = kNoImplementation;
        return;
    }
    copyFrom(other);
}

CPerioTab& CPerioTab::operator=(const CPerioTab& other) {
    // Without this test the reset below would destroy the table that is to be copied.
    if (this == &other)
        return *this;
    m_nKind = other.m_nKind;
    m_pImp.reset();
    if (m_nKind == 1)
        copyFrom(other);
    return *this;
}

CPerioTab::~CPerioTab() = default;

// The elements are duplicated, so later changes on one side do not reach the other. If the source
// has no implementation yet, none is made here.
void CPerioTab::copyFrom(const CPerioTab& other) {
    // Kind 1 is the only kind with an implementation, always a CStdPerioTabImp.
    if (other.m_pImp)
        m_pImp =
            std::make_unique<CStdPerioTabImp>(static_cast<const CStdPerioTabImp&>(*other.m_pImp));
}

// Creates the implementation when first needed; callers must test for null because other kinds
// have none.
CPerioTabImp* CPerioTab::GetImp() {
    if (!m_pImp && m_nKind == 1)
        m_pImp = std::make_unique<CStdPerioTabImp>();
    return m_pImp.get();
}

// Filling returns nothing itself, so the outcome is read from the state afterwards.
int CPerioTab::InitPerioTab() {
    if (CPerioTabImp* imp = GetImp())
        imp->InitPerioTab();
    return InitOk();
}

int CPerioTab::InitPerioTabStream(std::istream* stream) {
    if (CPerioTabImp* imp = GetImp())
        imp->InitPerioTabStream(stream);
    return InitOk();
}

int CPerioTab::InitOk() {
    CPerioTabImp* imp = GetImp();
    return imp ? imp->InitOk() : kNoImplementation;
}

int CPerioTab::GetAtom(const std::string& symbol, CAtoms** atom) {
    CPerioTabImp* imp = GetImp();
    return imp ? imp->GetAtom(symbol, atom) : kNoImplementation;
}

void CPerioTab::PrintOut(std::ostream& os) {
    if (CPerioTabImp* imp = GetImp())
        imp->PrintOut(os);
}

} // namespace VEXA::QUOR
