/*
 * Holds the annotation's result rows, orders them by a chosen key, and writes them as XML, as a
 * text table or into the generic peak list. Each row carries validity flags beside its values, and
 * sorting and both text forms consult them before using a value. A sort stores its criterion,
 * checks the first row for the key and then has OrderRows arrange the list; the writers simply
 * follow the order they find. Criteria come in pairs, descending on even numbers and ascending on
 * odd ones, so half the number names the key. The tables and switches here depend on that
 * numbering.
 */
#include "toolbox/annotation/QuilResult.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "platform/crt/Format.h"
#include "toolbox/numerics/QUORVersion.h"
#include "toolbox/peaks/KeyedSort.h"
#include "toolbox/peaks/PeakFinderResult.h"

namespace VEXA::QUOR {

using platform::crt::Format;
using Row = tagQuilFinderResult;

// ---- rows ----

void tagQuilFinderResult::Invalidate() {
    // Zero is also a possible measured value, so zeroing alone does not mark a value as absent;
    // the flags cleared at the end do that.
    md_SNRatio = m_dIntensity = m_dMass = m_dWidth = 0.0;
    m_nCharge = m_nChargeFuzzy = 0;
    m_bChargeAssured = m_bChargeFuzzyAssured = false;
    m_dWidthSpare = m_dIntensityMIso = m_dSpare1 = m_dIntensityEMG = m_dSpare2 = 0.0;
    m_nIndex = m_nIndexEMG = 0;
    m_dMassMIso = m_dWidthMIso = m_dMassGauss = m_dWidthGauss = m_dMassEMG = m_dWidthEMG = 0.0;
    m_dMassAverage = m_dMzShift = 0.0;
    m_dAreaSpare1 = m_dArea = m_dAreaSpare2 = m_dAreaEMG = m_dAreaSpare3 = 0.0;
    m_dSigma = m_dSigmaAlt = m_dSigmaGauss = m_dSigmaErrorGauss = m_dSigmaEMG = m_dSigmaErrorEMG =
        0.0;
    m_dTauEMG = m_dTauErrorEMG = m_dSNRatioPeak = m_dBaseline = m_dSpare3 = 0.0;
    m_dChiSq = m_dChiSqEMG = m_dChiSqGoodness = m_dAveAbsDev = m_dGoodness = m_dResolution = 0.0;
    m_bKnownPSD = false;
    m_dLeftIndex = m_dRightIndex = m_dLeftMass = m_dRightMass = 0.0;
    m_nStartIndex = m_nEndIndex = m_nPatternPeaks = 0;
    m_dWidthSpare2 = 0.0;
    m_vPatternMasses.clear();
    m_vPatternIntensities.clear();
    m_vSimValues.clear();
    m_vSimMasses.clear();
    m_vICATIntensities.clear();
    m_vICATAreas.clear();
    m_vGoodnessAlt.clear();
    std::fill(std::begin(m_bValid), std::end(m_bValid), false);
}

// Groups the flags by the quantity behind them, so that values of one kind can be treated alike. A
// flag without a case of its own falls to KIND_OTHER, as intensity, charge and goodness do; a
// newly added mass or width therefore needs a case here.
tagQuilFinderResult::E_KIND tagQuilFinderResult::KindOf(E_VALID member) {
    switch (member) {
    case V_Mass:
    case V_MassMIso:
    case V_MassGauss:
    case V_MassEMG:
    case V_MassAverage:
    case V_LeftMass:
    case V_RightMass:
    case V_PatternMasses:
    case V_SimMasses:
        return KIND_MASS;
    case V_Width:
    case V_WidthSpare:
    case V_WidthMIso:
    case V_WidthGauss:
    case V_WidthEMG:
    // Sigmas, taus and their errors are grouped with the widths.
    case V_Sigma:
    case V_SigmaAlt:
    case V_SigmaGauss:
    case V_SigmaErrorGauss:
    case V_SigmaEMG:
    case V_SigmaErrorEMG:
    case V_TauEMG:
    case V_TauErrorEMG:
    case V_WidthSpare2:
        return KIND_WIDTH;
    case V_AreaSpare1:
    case V_Area:
    case V_AreaSpare2:
    case V_AreaEMG:
    case V_AreaSpare3:
    case V_ICATAreas:
        return KIND_AREA;
    case V_Index:
    case V_IndexEMG:
    case V_LeftIndex:
    case V_RightIndex:
    case V_StartIndex:
    case V_EndIndex:
        return KIND_INDEX;
    default:
        return KIND_OTHER;
    }
}

// Each generated comparator answers false as soon as one row lacks the key. Such a row seems equal
// to all others, which breaks a sort over mixed rows: with keys 5, none and 3, the middle row ties
// with both although 5 and 3 differ.
#define QUIL_CMP(Name, Member, Flag, Op)                                                           \
    bool tagQuilFinderResult::cmp_##Name(const Row& a, const Row& b) {                             \
        return a.m_bValid[Flag] && b.m_bValid[Flag] && a.Member Op b.Member;                       \
    }
// Goodness is not in this list because its comparators also break ties by area, and they are
// written out below.
QUIL_CMP(MassDesc, m_dMass, V_Mass, >)
QUIL_CMP(MassAsc, m_dMass, V_Mass, <)
QUIL_CMP(AreaDesc, m_dArea, V_Area, >)
QUIL_CMP(AreaAsc, m_dArea, V_Area, <)
QUIL_CMP(IntensityDesc, m_dIntensity, V_Intensity, >)
QUIL_CMP(IntensityAsc, m_dIntensity, V_Intensity, <)
QUIL_CMP(SNRatioDesc, md_SNRatio, V_SNRatio, >)
QUIL_CMP(SNRatioAsc, md_SNRatio, V_SNRatio, <)
QUIL_CMP(DoubleIndexDesc, m_nIndex, V_Index, >)
QUIL_CMP(DoubleIndexAsc, m_nIndex, V_Index, <)
#undef QUIL_CMP

bool tagQuilFinderResult::cmp_GoodnessDesc(const Row& a, const Row& b) {
    if (!a.m_bValid[V_Goodness] || !b.m_bValid[V_Goodness])
        return false;
    // Example: two rows of goodness 0.9 with areas 200 and 100 put the 200 first.
    return a.m_dGoodness > b.m_dGoodness ||
           (a.m_dGoodness == b.m_dGoodness && a.m_dArea > b.m_dArea);
}

bool tagQuilFinderResult::cmp_GoodnessAsc(const Row& a, const Row& b) {
    if (!a.m_bValid[V_Goodness] || !b.m_bValid[V_Goodness])
        return false;
    // The tie rule turns round as well, so of two equally good rows the smaller area comes first.
    return a.m_dGoodness < b.m_dGoodness ||
           (a.m_dGoodness == b.m_dGoodness && a.m_dArea < b.m_dArea);
}

// ---- result ----

void CQuilResult::SetResult(const std::vector<Row>& rows) {
    m_QuilResultList = rows;
    // Nothing is known about the order of the incoming rows, so an earlier sort no longer counts.
    m_bSorted = false;
    m_SortCriteria = CBaseFinderParameter::GOODNESS_DESC;
}

void CQuilResult::SetResult(const std::vector<double>* baseline,
                            const std::vector<double>* averageDeviations,
                            const std::vector<double>* simPeaks) {
    // A null pointer empties the curve instead of keeping the old one. The rows and their sort
    // state are not touched.
    m_AbInitioBaseline = baseline ? *baseline : std::vector<double>();
    m_AverageDeviations = averageDeviations ? *averageDeviations : std::vector<double>();
    m_SimPeaks = simPeaks ? *simPeaks : std::vector<double>();
}

void CQuilResult::SetResult(std::vector<double>&& baseline, std::vector<double>&& averageDeviations,
                            const std::vector<double>* simPeaks) {
    // Takes over the caller's buffers without copying, so the caller should not rely on the
    // contents of those two vectors afterwards. The simulated peaks are still copied.
    m_AbInitioBaseline = std::move(baseline);
    m_AverageDeviations = std::move(averageDeviations);
    m_SimPeaks = simPeaks ? *simPeaks : std::vector<double>();
}

void CQuilResult::SetResultSimPeaks(const std::vector<double>* simPeaks) {
    m_SimPeaks = simPeaks ? *simPeaks : std::vector<double>();
}

void CQuilResult::push_back_PeakItem(const Row& row) {
    m_QuilResultList.push_back(row);
    // The new row sits at the end regardless of its key, so the list no longer counts as sorted.
    // The stored criterion is kept.
    m_bSorted = false;
}

void CQuilResult::push_back_PeakItem(Row&& row) {
    m_QuilResultList.push_back(std::move(row));
    m_bSorted = false;
}

void CQuilResult::ClearResult() {
    m_QuilResultList.clear();
    m_AbInitioBaseline.clear();
    m_AverageDeviations.clear();
    m_SimPeaks.clear();
    m_bSorted = false;
    m_SortCriteria = CBaseFinderParameter::GOODNESS_DESC;
}

void CQuilResult::InvalidateResult() {
    // The rows stay in the list, so its length is unchanged, and so are the three curves. Until a
    // first row has a valid key again, sorting a non-empty list returns false.
    for (Row& row : m_QuilResultList)
        row.Invalidate();
    m_bSorted = false;
    m_SortCriteria = CBaseFinderParameter::GOODNESS_DESC;
}

namespace {
Row::E_VALID KeyFlag(CBaseFinderParameter::ENUM_SORTCRITERIA criterion) {
    // Halving drops the direction: criteria 4 and 5 both give 2, the intensity. The default takes
    // 10 and 11 but would accept other numbers too, so InRange has to be asked first.
    switch (criterion / 2) {
    case 0:
        return Row::V_Mass;
    case 1:
        return Row::V_Area;
    case 2:
        return Row::V_Intensity;
    case 3:
        return Row::V_SNRatio;
    case 4:
        return Row::V_Goodness;
    default:
        return Row::V_Index;
    }
}

double KeyValue(const Row& row, CBaseFinderParameter::ENUM_SORTCRITERIA criterion) {
    // The cases must stay in step with KeyFlag; otherwise the flag of one value would vouch for
    // another.
    switch (criterion / 2) {
    case 0:
        return row.m_dMass;
    case 1:
        return row.m_dArea;
    case 2:
        return row.m_dIntensity;
    case 3:
        return row.md_SNRatio;
    case 4:
        return row.m_dGoodness;
    default:
        return row.m_nIndex;
    }
}

bool InRange(CBaseFinderParameter::ENUM_SORTCRITERIA criterion) {
    // The bounds match the twelve entries of the comparator table.
    return criterion >= 0 && criterion <= 11;
}
} // namespace

CQuilResult::Comparator CQuilResult::GetComparator(ENUM_SORTCRITERIA criterion) {
    // The position is twice the key number, plus one for ascending: criterion 5 is key 2,
    // ascending, hence cmp_IntensityAsc. Reordering the entries would silently change what a
    // criterion means.
    static constexpr Comparator table[12] = {
        &Row::cmp_MassDesc,    &Row::cmp_MassAsc,         &Row::cmp_AreaDesc,
        &Row::cmp_AreaAsc,     &Row::cmp_IntensityDesc,   &Row::cmp_IntensityAsc,
        &Row::cmp_SNRatioDesc, &Row::cmp_SNRatioAsc,      &Row::cmp_GoodnessDesc,
        &Row::cmp_GoodnessAsc, &Row::cmp_DoubleIndexDesc, &Row::cmp_DoubleIndexAsc};
    // Callers must test for null before calling through the pointer.
    return InRange(criterion) ? table[criterion] : nullptr;
}

bool CQuilResult::HasSortValue(const Row& row, ENUM_SORTCRITERIA criterion) {
    // The range test comes first because the other two terms rely on a valid criterion. A set flag
    // is not enough; the value itself must also pass Comparable.
    return InRange(criterion) && row.m_bValid[KeyFlag(criterion)] &&
           Comparable(KeyValue(row, criterion));
}

bool CQuilResult::SortCriteriaAvailable() const {
    // An empty list answers false here, which is why the sort methods deal with that case
    // beforehand.
    if (m_QuilResultList.empty() || !InRange(m_SortCriteria))
        return false;
    // Only the first row decides.
    return m_QuilResultList.front().m_bValid[KeyFlag(m_SortCriteria)];
}

void CQuilResult::OrderRows(ENUM_SORTCRITERIA criterion, size_t count) {
    // The comparators answer false for rows without the key, so they order only the rows
    // that have it; those go first, the others follow unsorted. The area that breaks
    // goodness ties counts as the lowest value when it is not a number, which keeps the
    // order strict.
    auto hasKey = [criterion](const Row& r) { return HasSortValue(r, criterion); };
    // A NaN compares false with everything, so it would tie with both 5 and 3 although these
    // differ. As minus infinity it comes last among equal goodness in descending order and first
    // in ascending order.
    auto area = [](const Row& r) {
        return std::isnan(r.m_dArea) ? -std::numeric_limits<double>::infinity() : r.m_dArea;
    };
    // Takes each comparison as a generic argument so that the choice between full and partial sort
    // is written once. A count that reaches the list's size means a full sort.
    auto run = [&](auto less) {
        if (count >= m_QuilResultList.size())
            SortKeyedFirst(m_QuilResultList.begin(), m_QuilResultList.end(), hasKey, less);
        else
            PartialSortKeyedFirst(m_QuilResultList.begin(), m_QuilResultList.end(), count, hasKey,
                                  less);
    };
    const bool descending = criterion % 2 == 0;
    // Key 4 is goodness, that is criteria 8 and 9, the only pair with a second key.
    if (criterion / 2 == 4) {
        if (descending)
            run([&](const Row& a, const Row& b) {
                return a.m_dGoodness > b.m_dGoodness ||
                       (a.m_dGoodness == b.m_dGoodness && area(a) > area(b));
            });
        else
            run([&](const Row& a, const Row& b) {
                return a.m_dGoodness < b.m_dGoodness ||
                       (a.m_dGoodness == b.m_dGoodness && area(a) < area(b));
            });
        return;
    }
    // For the other keys, rows with equal values compare as equivalent, and this comparison sets
    // no order among them.
    if (descending)
        run([criterion](const Row& a, const Row& b) {
            return KeyValue(a, criterion) > KeyValue(b, criterion);
        });
    else
        run([criterion](const Row& a, const Row& b) {
            return KeyValue(a, criterion) < KeyValue(b, criterion);
        });
}

bool CQuilResult::Sort(ENUM_SORTCRITERIA criterion) {
    // Nothing needs ordering, so this counts as success; the stored criterion and the sorted flag
    // stay as they were.
    if (m_QuilResultList.empty())
        return true;
    // Stored before the check because SortCriteriaAvailable reads the member. The new criterion
    // therefore remains even when the check fails.
    m_SortCriteria = criterion;
    if (!SortCriteriaAvailable())
        return false;
    OrderRows(criterion, m_QuilResultList.size());
    m_bSorted = true;
    return true;
}

bool CQuilResult::PartialSortResize(ENUM_SORTCRITERIA criterion, unsigned n) {
    if (m_QuilResultList.empty())
        return true;
    m_SortCriteria = criterion;
    if (!SortCriteriaAvailable())
        return false;
    // Asking for more rows than exist keeps them all: n = 10 with 3 rows gives 3 and a full sort.
    // With n = 0 the list ends up empty.
    const size_t m = std::min<size_t>(n, m_QuilResultList.size());
    OrderRows(criterion, m);
    // Cutting comes after ordering, so the rows that rank first survive: n = 5 of 8 drops the last
    // 3. Rows without the key stand behind the keyed ones and are dropped first.
    m_QuilResultList.resize(m);
    m_bSorted = true;
    return true;
}

// ---- text forms ----

void CQuilResult::GetAsXML(std::ostream& out, bool header) const {
    GetAsXML(out, "1.0", "", "QUOR", QUORMasterbuildString, header);
}

void CQuilResult::GetAsXML(std::ostream& out, const std::string& xmlVersion,
                           const std::string& date, const std::string& creator,
                           const std::string& version, bool header) const {
    const char q = '"';
    if (header)
        out << "<?xml version=" << q << xmlVersion << q << "?>" << '\n';
    out << "<pklist date=" << q << date << q << "  creator=" << q << creator << q
        << "  version=" << q << version << q << ">" << '\n';
    auto real = [&out](const char* tag, double v) {
        out << '<' << tag << '>' << platform::crt::StreamDouble(v, 12) << "</" << tag << '>'
            << '\n';
    };
    // The digits are formatted before they reach the stream, so its number flags and locale cannot
    // alter them.
    auto whole = [&out](const char* tag, int32_t v) {
        out << '<' << tag << '>' << Format("%d", v) << "</" << tag << '>' << '\n';
    };
    for (const Row& r : m_QuilResultList) {
        out << "<pk>" << '\n' << "<meth>4</meth>" << '\n' << "<type>0</type>" << '\n';
        // This setting stays on the caller's stream after the method returns.
        out.precision(12);
        // From here on, a value whose flag is not set gets no element at all, so a reader can tell
        // missing from zero.
        if (r.m_bValid[Row::V_Mass])
            real("mass", r.m_dMass);
        if (r.m_bValid[Row::V_Index])
            whole("ind", r.m_nIndex);
        if (r.m_bValid[Row::V_LeftIndex])
            real("lind", r.m_dLeftIndex);
        if (r.m_bValid[Row::V_RightIndex])
            real("rind", r.m_dRightIndex);
        if (r.m_bValid[Row::V_Intensity])
            real("absi", r.m_dIntensity);
        if (r.m_bValid[Row::V_Area])
            real("area", r.m_dArea);
        // Three things must hold: a valid charge, a valid assurance flag, and an assurance that is
        // true. A merely guessed charge is left out.
        if (r.m_bValid[Row::V_Charge] && r.m_bValid[Row::V_ChargeAssured] && r.m_bChargeAssured)
            whole("charge", r.m_nCharge);
        // The resolution is worked out from mass and width rather than read from m_dResolution:
        // mass 1000 with width 0.5 gives 2000.
        if (r.m_bValid[Row::V_Width] && r.m_bValid[Row::V_Mass])
            real("reso", r.m_dMass / r.m_dWidth);
        if (r.m_bValid[Row::V_ChiSq])
            real("chisq", r.m_dChiSq);
        if (r.m_bValid[Row::V_SNRatio])
            real("s2n", r.md_SNRatio);
        if (r.m_bValid[Row::V_AveAbsDev])
            real("ave_adev", r.m_dAveAbsDev);
        if (r.m_bValid[Row::V_Goodness])
            real("goodn", r.m_dGoodness);
        out << "</pk>" << '\n';
    }
    out << "</pklist>" << '\n';
}

void CQuilResult::GetAsAscii(std::ostream& out, unsigned layout) const {
    std::string header;
    // Layout 9 is the plain table, 10 adds the fuzzy charge, and any other number adds the mass
    // shift as last column. The cell widths below must fit these headings.
    if (layout == 9)
        header = "|    m/z    | massMIso  |   Intensity   |       Area    |   z   |  Goodness  |  "
                 "Width  |";
    else if (layout == 10)
        header = "|    m/z    | massMIso  |   Intensity   |       Area    |   z   | zFuzzy |  "
                 "Goodness  |  Width  |";
    else
        header = "|    m/z    | massMIso  |   Intensity   |       Area    |   z   |  Goodness  |  "
                 "Width  | mzShift |";
    const std::string border(header.size(), '-');
    // The two end bars replace two dashes, so the separator is as long as the border.
    const std::string separator = "|" + std::string(header.size() - 2, '-') + "|";
    // The width is a minimum that includes four decimals: 1234.5 in width 9 prints as 1234.5000
    // and fills it exactly, while larger numbers push the column wider.
    auto fixed = [](int width, double v) { return Format("%*.4f", width, v); };
    auto charge = [&out](int32_t z, bool assured, const char* suffix) {
        // A single digit takes five characters either way: charge 2 is four spaces and the 2 when
        // assured, otherwise the mark (*), a space and the 2.
        if (assured)
            out << Format("%5d", z) << suffix;
        else
            out << "(*) " << Format("%d", z) << suffix;
    };

    out << border << '\n' << header << '\n';
    for (size_t i = 0; i < m_QuilResultList.size(); ++i) {
        const Row& r = m_QuilResultList[i];
        // Rows 0, 5, 10 and so on get a line above them, so the first one also divides the heading
        // from the data.
        if (i % 5 == 0)
            out << separator << '\n';
        if (r.m_bValid[Row::V_Mass]) {
            out << "| " << fixed(9, r.m_dMass) << " | ";
            // The massMIso column is the product of charge and m/z, hence the need for both
            // values: charge 2 at 500.25 prints 1000.5000.
            if (r.m_bValid[Row::V_Charge])
                out << fixed(9, r.m_nCharge * r.m_dMass) << " | ";
        }
        if (r.m_bValid[Row::V_Intensity])
            out << fixed(13, r.m_dIntensity) << " | ";
        if (r.m_bValid[Row::V_Area])
            out << fixed(13, r.m_dArea) << " | ";
        if (r.m_bValid[Row::V_Charge])
            charge(r.m_nCharge, r.m_bValid[Row::V_ChargeAssured] && r.m_bChargeAssured, " | ");
        // The suffix has one more space than that of the z column because the zFuzzy heading is
        // one character wider.
        if (layout == 10 && r.m_bValid[Row::V_ChargeFuzzy])
            charge(r.m_nChargeFuzzy,
                   r.m_bValid[Row::V_ChargeFuzzyAssured] && r.m_bChargeFuzzyAssured, "  | ");
        if (r.m_bValid[Row::V_Goodness])
            out << fixed(10, r.m_dGoodness) << " | ";
        // Here the width closes the line, so its bar has no trailing space; in the other layout
        // the mass shift follows it.
        if (layout == 9 || layout == 10) {
            if (r.m_bValid[Row::V_Width])
                out << fixed(7, r.m_dWidth) << " |";
        } else {
            if (r.m_bValid[Row::V_Width])
                out << fixed(7, r.m_dWidth) << " | ";
            if (r.m_bValid[Row::V_MzShift])
                out << fixed(7, r.m_dMzShift) << " |";
        }
        out << '\n';
    }
    out << border << '\n';
}

// ---- the generic peak list from an annotation result ----

CPeakFinderResult::CPeakFinderResult(const CQuilResult& other) {
    *this = other;
}

CPeakFinderResult& CPeakFinderResult::operator=(const CQuilResult& other) {
    // Old peaks are discarded first, so the assignment replaces the list and does not append to
    // it.
    m_PeakList.clear();
    // The rows arrive in the source's order, but that order is not recorded: the new list counts
    // as unsorted even if the source was sorted.
    m_bSorted = false;
    m_SortCriteria = CBaseFinderParameter::GOODNESS_DESC;
    m_PeakList.reserve(other.GetCount());
    for (const Row& r : other.GetResultRef()) {
        // The generic peak takes over the seven values set below; charges, fit results and pattern
        // vectors stay behind in the annotation result.
        tagPeakFinderResult p;
        p.Set_PeakIndex(r.m_nIndex);
        p.Set_Mass(r.m_dMass);
        p.Set_Width(r.m_dWidth);
        p.Set_Intensity(r.m_dIntensity);
        p.Set_SNRatio(r.md_SNRatio);
        p.Set_Area(r.m_dArea);
        p.Set_Goodness(r.m_dGoodness);
        m_PeakList.push_back(p);
    }
    return *this;
}

} // namespace VEXA::QUOR
