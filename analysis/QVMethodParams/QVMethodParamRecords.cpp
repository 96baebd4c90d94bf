/*
 * Holds the parameter records of a processing method: their defaults, their XML form and their
 * comparison. Most records describe their stored values in one field list, a tuple of tag and
 * reference pairs, and the shared helpers walk that list to write, read or compare, so the three
 * cannot drift apart. Nested records are handled by calling their own read, write and compare
 * functions. The column layout is the exception: it stores pairs of attributes by hand and looks
 * up column texts in a map that is filled on first use. The peak finding record also answers
 * queries by picking the section that belongs to the chosen algorithm.
 */
#include "analysis/QVMethodParams/QVMethodParamRecords.h"

#include "analysis/QVMethodParams/MethodParamConstants.h"
#include "analysis/QVMethodParams/MethodParamsErrors.h"
#include "analysis/QVMethodParams/QVMethodParamsStrings.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <type_traits>

namespace VEXA::PKMETHODPARAMS {

using C = MethodParamConstants;

namespace {

// The distance from 1.0 to the next double, so EqualReals forgives about one step in the last
// binary digit.
constexpr double kRelativeTolerance = 2.220446049250313e-16; // 2^-52

// Refuses an element of another name. The line comes from the caller, so that the error points to
// the record being read and not to this shared check.
void CheckName(const CXMLElement& element, const std::string& expected, int line) {
    const std::string found = element.GetName();
    if (found != expected)
        ThrowWrongElement(found, expected, __FILE__, line);
}

// A value keeps what it held when its element is missing or does not read.
template <class T> void Read(const CXMLElement& element, const std::string& tag, T& value) {
    // Reads into a copy, so that a failed conversion cannot leave the caller's value half changed.
    T read = value;
    if (element.GetElementValue(tag, read))
        value = read;
}

// Each record lists its stored values once, in the order the method file holds them, as
// a tuple of the kinds below; writing, reading and comparing visit that one list.

// A number, flag or text stored as one element.
template <class T> struct Value {
    // Both members are references, so a field is valid only as long as the tag constant and the
    // record it was made from.
    const std::string& tag;
    // For a const record T is deduced as const too, so the same field list serves writing and
    // comparing, while an attempt to read into it does not compile.
    T& value;
};
// An enumeration stored as its number. Reading starts from `start` and stores the number
// whenever the element exists, also when its text is no number.
template <class E> struct Enum {
    const std::string& tag;
    E& value;
    // What a text that is no number turns into. The lists below pass a fixed number or the current
    // value, and the latter keeps the field as it was.
    int32_t start;
};
// A list of texts, replaced (not merged) on reading.
template <class L> struct List {
    const std::string& tag;
    L& values;
};
// A sub-record: its own element below the record's, read only when there is one.
template <class R> struct Sub {
    const std::string& tag;
    // The record writes its element under its own name, so the tag here is used for finding it
    // again and must be that same name.
    R& record;
};
// The guides let the field lists name the kinds without template arguments and carry the constness
// of a record into the field type.
template <class T> Value(const std::string&, T&) -> Value<T>;
template <class E> Enum(const std::string&, E&, int32_t) -> Enum<E>;
template <class L> List(const std::string&, L&) -> List<L>;
template <class R> Sub(const std::string&, R&) -> Sub<R>;

// The document is not needed for plain values; it is in the signature so that WriteRecord can call
// every kind of field in the same way.
template <class T> void Put(const CXMLDocument&, CXMLElement& element, const Value<T>& field) {
    element.AddElement(field.tag, field.value);
}
template <class E> void Put(const CXMLDocument&, CXMLElement& element, const Enum<E>& field) {
    element.AddElement(field.tag, static_cast<int32_t>(field.value));
}
template <class L> void Put(const CXMLDocument&, CXMLElement& element, const List<L>& field) {
    element.AddElement(field.tag, field.values);
}
template <class R>
void Put(const CXMLDocument& document, CXMLElement& element, const Sub<R>& field) {
    // The nested record builds its whole element first, which is then attached below this one.
    element.AddElement(field.record.ToXMLElement(document));
}

template <class T> void Get(const CXMLElement& element, const Value<T>& field) {
    Read(element, field.tag, field.value);
}
template <class E> void Get(const CXMLElement& element, const Enum<E>& field) {
    std::string text;
    // Fetched as text first, to tell a missing element from one without a number: a missing one
    // leaves the field alone, while "abc" stores the start value, for example 255.
    if (!element.GetElementValue(field.tag, text))
        return;
    int32_t number = field.start;
    XMLText::ToInt(text, number);
    // The number is not checked against the enumerators, so code that switches on such a value
    // needs a default branch.
    field.value = static_cast<E>(number);
}
template <class L> void Get(const CXMLElement& element, const List<L>& field) {
    // Cleared before looking, so a missing element leaves an empty list, whereas a missing plain
    // value keeps its old content.
    field.values.clear();
    element.GetElementValue(field.tag, field.values);
}
template <class R> void Get(const CXMLElement& element, const Sub<R>& field) {
    CXMLElement sub;
    // Takes the first element with the tag. Without one the nested record keeps all its values.
    if (element.GetElement(field.tag, sub, 0))
        field.record.FromXMLElement(sub);
}

// Reals compare with EqualReals, everything else with ==.
template <class T> bool Same(const T& a, const T& b) {
    // The test is for exactly double; flags, integers, enumerations, texts, lists and nested
    // records go to ==, and the latter bring their own tolerance for the reals inside them.
    if constexpr (std::is_same_v<T, double>)
        return EqualReals(a, b);
    else
        return a == b;
}
// Gives the value behind a field, whatever its kind. Each kind has exactly one of the three member
// names, so the branch follows from the type. As the members are references, the result refers to
// the record and not to the temporary field.
template <class F> auto& Held(const F& field) {
    if constexpr (requires { field.record; })
        return field.record;
    else if constexpr (requires { field.values; })
        return field.values;
    else
        return field.value;
}

template <class Fields>
CXMLElement WriteRecord(const CXMLDocument& document, const std::string& name,
                        const Fields& fields) {
    CXMLElement element = document.CreateElement(name);
    // A fold over the comma operator runs from left to right, so the elements appear in the order
    // of the field list.
    std::apply([&](const auto&... field) { (Put(document, element, field), ...); }, fields);
    return element;
}

template <class Fields>
void ReadRecord(const CXMLElement& element, const std::string& name, const Fields& fields,
                int line) {
    // The name is checked before the first field is touched, so an element of the wrong kind
    // leaves the record unchanged.
    CheckName(element, name, line);
    std::apply([&](const auto&... field) { (Get(element, field), ...); }, fields);
}

// Both lists come from the same function and have the same type, so the nested calls can pair them
// position by position. The && fold stops at the first difference.
template <class Fields> bool SameRecord(const Fields& a, const Fields& b) {
    return std::apply(
        [&](const auto&... x) {
            return std::apply([&](const auto&... y) { return (Same(Held(x), Held(y)) && ...); }, b);
        },
        a);
}

} // namespace

// The permitted difference grows with the larger magnitude. 1.0 and 1.0 + 2^-52 are equal, 1.0 and
// 1.0 + 2^-51 are not. Two zeros are equal because 0 <= 0 holds, but zero equals no other number,
// however small. A NaN is unequal to everything, itself included.
bool EqualReals(double a, double b) {
    return std::fabs(a - b) <= kRelativeTolerance * std::max(std::fabs(a), std::fabs(b));
}

// ================================================================== processing

CQVMethodProcParams::CQVMethodProcParams()
    : m_dSmoothingWidth(0.2), m_eSmoothingAlgorithm(eSmoothSavitzkyGolay), m_iSmoothingCycles(1),
      m_dBaselineFlatness(0.8), m_bReplaceOriginalSpectrum(true) {}

CQVMethodProcParams::~CQVMethodProcParams() = default;

namespace {
// A template over the record type, so that one list serves the const record when writing and
// comparing and the changeable one when reading; the other field functions below work alike.
template <class R> auto ProcFields(R& r) {
    // The order here is the order in the file, not that of the constructor. A smoothing algorithm
    // whose text is no number becomes 0, while the other values keep what they held.
    return std::tuple{Value(C::s_sBaselineFlatness, r.m_dBaselineFlatness),
                      Value(C::s_sSmoothingWidth, r.m_dSmoothingWidth),
                      Enum(C::s_sSmoothingAlgorithm, r.m_eSmoothingAlgorithm, 0),
                      Value(C::s_sSmoothingCycles, r.m_iSmoothingCycles),
                      Value(C::s_sReplaceOriginalSpectrum, r.m_bReplaceOriginalSpectrum)};
}
} // namespace

CXMLElement CQVMethodProcParams::ToXMLElement(const CXMLDocument& document) const {
    return WriteRecord(document, C::s_sProcessingParameter, ProcFields(*this));
}

void CQVMethodProcParams::FromXMLElement(CXMLElement& element) {
    // __LINE__ has to stand here and not in the helper, or errors from every record would report
    // the same place.
    ReadRecord(element, C::s_sProcessingParameter, ProcFields(*this), __LINE__);
}

// Compares exactly what is stored: a member left out of the field list would be neither saved nor
// compared.
bool operator==(const CQVMethodProcParams& a, const CQVMethodProcParams& b) {
    return SameRecord(ProcFields(a), ProcFields(b));
}

// ================================================================== display

CQVMethodDisplayParams::CQVMethodDisplayParams() : m_iMassPrecision(1) {}

CQVMethodDisplayParams::~CQVMethodDisplayParams() = default;

namespace {
// One entry is enough to use the shared path, and a further display value would need just one more
// line here.
template <class R> auto DisplayFields(R& r) {
    return std::tuple{Value(C::s_sMassPrecision, r.m_iMassPrecision)};
}
} // namespace

CXMLElement CQVMethodDisplayParams::ToXMLElement(const CXMLDocument& document) const {
    return WriteRecord(document, C::s_sDisplayParameter, DisplayFields(*this));
}

void CQVMethodDisplayParams::FromXMLElement(CXMLElement& element) {
    ReadRecord(element, C::s_sDisplayParameter, DisplayFields(*this), __LINE__);
}

bool operator==(const CQVMethodDisplayParams& a, const CQVMethodDisplayParams& b) {
    return SameRecord(DisplayFields(a), DisplayFields(b));
}

// ================================================================== column layout

tagColumnDescription& CColumnDescriptionMap::operator[](int32_t id) {
    // An id that is present is returned as it is; a new one gets an empty description at a
    // position given by its bucket.
    const auto found = find(id);
    if (found != end())
        return found->second;
    const uint32_t bucket = BucketOf(id);
    // Finds the first entry whose bucket is not lower, so the new one goes to the front of its own
    // bucket. With buckets 0, 2, 2, 5 an id of bucket 2 is placed directly after the 0. The
    // entries thus stay sorted by bucket, and that order is what iteration shows.
    const auto at = std::find_if(m_Entries.begin(), m_Entries.end(),
                                 [&](const value_type& e) { return BucketOf(e.first) >= bucket; });
    return m_Entries.insert(at, value_type(id, tagColumnDescription()))->second;
}

// Goes through the entries one by one and compares ids, not buckets, since different ids may share
// a bucket.
CColumnDescriptionMap::iterator CColumnDescriptionMap::find(int32_t id) {
    return std::find_if(m_Entries.begin(), m_Entries.end(),
                        [&](const value_type& e) { return e.first == id; });
}

CColumnDescriptionMap::const_iterator CColumnDescriptionMap::find(int32_t id) const {
    return std::find_if(m_Entries.begin(), m_Entries.end(),
                        [&](const value_type& e) { return e.first == id; });
}

CQVMethodLayoutParams::CQVMethodLayoutParams() = default;

// The descriptions are copied along with the columns, so a copy of a layout that has been used
// need not load its texts again.
CQVMethodLayoutParams::CQVMethodLayoutParams(const CQVMethodLayoutParams& other)
    : m_aColumnIDs(other.m_aColumnIDs), m_aColumnWidths(other.m_aColumnWidths),
      m_mapColumnDescriptions(other.m_mapColumnDescriptions) {}

CQVMethodLayoutParams::~CQVMethodLayoutParams() = default;

CQVMethodLayoutParams& CQVMethodLayoutParams::operator=(const CQVMethodLayoutParams& other) {
    // Assigning a layout to itself changes nothing and skips the copying.
    if (this != &other) {
        m_aColumnIDs = other.m_aColumnIDs;
        m_aColumnWidths = other.m_aColumnWidths;
        m_mapColumnDescriptions = other.m_mapColumnDescriptions;
    }
    return *this;
}

CXMLElement CQVMethodLayoutParams::ToXMLElement(const CXMLDocument& document) const {
    CXMLElement element = document.CreateElement(C::s_sLayoutParameter);
    // The two lists can differ in length, as ConvertColumnStringToType makes one width per text.
    // Two ids with three widths write two columns, and the surplus width is not stored.
    const size_t count = std::min(m_aColumnIDs.size(), m_aColumnWidths.size());
    for (size_t i = 0; i < count; ++i) {
        // Each column is an element of its own with id and width as attributes, so the position in
        // the file is the position on display.
        CXMLElement column = document.CreateElement(C::s_sColumnLayout);
        column.AddAttribute(C::s_sColumnID, m_aColumnIDs[i]);
        column.AddAttribute(C::s_sColumnWidth, m_aColumnWidths[i]);
        element.AddElement(column);
    }
    return element;
}

void CQVMethodLayoutParams::FromXMLElement(CXMLElement& element) {
    CheckName(element, C::s_sLayoutParameter, __LINE__);
    // The stored columns replace the present ones. A layout element without columns therefore
    // gives an empty layout and not the default one.
    m_aColumnIDs.clear();
    m_aColumnWidths.clear();
    const int32_t count = element.GetCountOfElements(C::s_sColumnLayout);
    for (int32_t i = 0; i < count; ++i) {
        CXMLElement column;
        // A column that cannot be fetched is left out, and the ones after it move up.
        if (!element.GetElement(C::s_sColumnLayout, column, i))
            continue;
        int32_t id = 0;
        int32_t width = 0;
        // A column needs both numbers; one lacking either is passed over.
        if (column.GetAttributeValue(C::s_sColumnID, id) &&
            column.GetAttributeValue(C::s_sColumnWidth, width)) {
            // Both numbers are added together, which keeps the lists the same length and index i
            // the same column in both.
            m_aColumnIDs.push_back(id);
            m_aColumnWidths.push_back(width);
        }
    }
}

// Loads the texts on the first call that needs them, since the rows come from the derived class
// and are out of reach for the base constructor. Once filled, the map is not loaded again. It
// changes inside const methods, so even a lookup may write to the object.
void CQVMethodLayoutParams::FillMap() const {
    if (m_mapColumnDescriptions.empty())
        FillMapImpl();
}

bool CQVMethodLayoutParams::GetColumnDescription(int32_t id,
                                                 tagColumnDescription& description) const {
    // Filling comes first, or every id would seem unknown on a fresh layout.
    FillMap();
    const auto it = m_mapColumnDescriptions.find(id);
    if (it == m_mapColumnDescriptions.end())
        return false;
    description = it->second;
    return true;
}

// Clears the text for an unknown id, so that a caller ignoring the result does not go on with an
// old one.
bool CQVMethodLayoutParams::GetShortString(int32_t id, std::string& text) const {
    tagColumnDescription description;
    if (!GetColumnDescription(id, description)) {
        text.clear();
        return false;
    }
    text = description.m_sShortDescription;
    return true;
}

void CQVMethodLayoutParams::GetSelectedHeaderNames(std::vector<std::string>& names) const {
    names.clear();
    for (int32_t id : m_aColumnIDs) {
        std::string text;
        // The result can be ignored: an unknown id gives an empty text, which is added all the
        // same so that names[i] belongs to m_aColumnIDs[i].
        GetShortString(id, text);
        names.push_back(text);
    }
}

// Long text "Mass" and short text "m/z" give "Mass ( m/z)", with a blank after the opening
// bracket. ConvertColumnStringToType looks for exactly this form, so texts kept from earlier calls
// stop matching when it changes.
std::string CQVMethodLayoutParams::FormatLongDescription(const tagColumnDescription& description) {
    return description.m_sLongDescription + " ( " + description.m_sShortDescription + ")";
}

void CQVMethodLayoutParams::GetAllHeaderNames(std::vector<std::string>& names) const {
    FillMap();
    names.clear();
    // Lists every known column, selected or not, in the order of the map, which goes by bucket and
    // need not be ascending by id.
    for (const auto& [id, description] : m_mapColumnDescriptions)
        names.push_back(FormatLongDescription(description));
}

// Fills two parallel lists, so the position of a text leads back to its column id.
void CQVMethodLayoutParams::GetAllLongHeaderNames(std::vector<int32_t>& ids,
                                                  std::vector<std::string>& texts) const {
    FillMap();
    ids.clear();
    texts.clear();
    for (const auto& [id, description] : m_mapColumnDescriptions) {
        ids.push_back(id);
        texts.push_back(description.m_sLongDescription);
    }
}

void CQVMethodLayoutParams::GetSelectedDescriptionsString(std::vector<std::string>& names) const {
    names.clear();
    for (int32_t id : m_aColumnIDs) {
        tagColumnDescription description;
        // An unknown id takes up a place with an empty text, which keeps the list in step with the
        // selected columns.
        names.push_back(GetColumnDescription(id, description) ? FormatLongDescription(description)
                                                              : std::string());
    }
}

bool CQVMethodLayoutParams::GetLongString(int32_t id, std::string& text) const {
    tagColumnDescription description;
    if (!GetColumnDescription(id, description)) {
        text.clear();
        return false;
    }
    text = description.m_sLongDescription;
    return true;
}

// Counts the columns that can be chosen, not those selected.
int32_t CQVMethodLayoutParams::GetNumHeader() const {
    FillMap();
    return static_cast<int32_t>(m_mapColumnDescriptions.size());
}

// Turns header texts back into selected columns, accepting the short text or the combined form. A
// text that matches nothing adds no column, so three texts with one unknown give two ids but three
// widths.
void CQVMethodLayoutParams::ConvertColumnStringToType(const std::vector<std::string>& texts) {
    constexpr int32_t kDefaultWidth = 80;
    FillMap();
    m_aColumnIDs.clear();
    for (const std::string& text : texts) {
        for (const auto& [id, description] : m_mapColumnDescriptions) {
            if (description.m_sShortDescription == text ||
                FormatLongDescription(description) == text) {
                m_aColumnIDs.push_back(id);
                // The first match in map order wins; going on could add several columns for one
                // text.
                break;
            }
        }
    }
    // One width per text, not per matched column: the list the texts came from keeps its
    // widths in place.
    m_aColumnWidths.resize(texts.size(), kDefaultWidth);
}

// The descriptions are left out, since they are loaded texts and depend on whether a lookup has
// taken place. Ids and widths must agree in order as well.
bool operator==(const CQVMethodLayoutParams& a, const CQVMethodLayoutParams& b) {
    return a.m_aColumnIDs == b.m_aColumnIDs && a.m_aColumnWidths == b.m_aColumnWidths;
}

// A new mass list shows columns 1 and 2, each 70 wide; reading a stored layout replaces both
// lists.
CQVMethodMassListLayoutParams::CQVMethodMassListLayoutParams() {
    m_aColumnIDs = {1, 2};
    m_aColumnWidths = {70, 70};
}

CQVMethodMassListLayoutParams&
CQVMethodMassListLayoutParams::operator=(const CQVMethodMassListLayoutParams& other) {
    CQVMethodLayoutParams::operator=(other);
    return *this;
}

CQVMethodLayoutParams&
CQVMethodMassListLayoutParams::operator=(const CQVMethodLayoutParams& other) {
    // Accepts any layout and takes its descriptions too. If the other map is still empty, this one
    // is empty afterwards and is filled from the table below at the next lookup.
    return CQVMethodLayoutParams::operator=(other);
}

CQVMethodMassListLayoutParams::~CQVMethodMassListLayoutParams() = default;

// Called by FillMap while the map is empty. The table ties each column id to the string numbers of
// its short and long text.
void CQVMethodMassListLayoutParams::FillMapImpl() const {
    struct Row {
        int32_t id;
        uint32_t shortText;
        uint32_t longText;
    };
    static constexpr Row kColumns[] = {
        {1, 29100, 29111}, {2, 29101, 29112},  {3, 29102, 29113}, {4, 29025, 29057},
        {5, 29103, 29114}, {6, 29002, 29033},  {7, 29105, 29116}, {8, 29106, 29117},
        {9, 29107, 29118}, {10, 29108, 29119},
    };
    for (const Row& row : kColumns)
        m_mapColumnDescriptions[row.id] = {LoadMethodParamsString(row.shortText),
                                           LoadMethodParamsString(row.longText)};
}

// ================================================================== building blocks

CBuildingBlockParams::CBuildingBlockParams() : m_sName("unknown") {}

CBuildingBlockParams::~CBuildingBlockParams() = default;

namespace {
// The two entries differ when missing from the file: the name keeps its value, the list of blocks
// becomes empty.
template <class R> auto BlockFields(R& r) {
    return std::tuple{Value(C::s_sBuildingBlockName, r.m_sName),
                      List(C::s_sBuildingBlock, r.m_vBuildingBlocks)};
}
} // namespace

CXMLElement CBuildingBlockParams::ToXMLElement(const CXMLDocument& document) const {
    return WriteRecord(document, C::s_sBuildingBlockParameter, BlockFields(*this));
}

void CBuildingBlockParams::FromXMLElement(CXMLElement& element) {
    ReadRecord(element, C::s_sBuildingBlockParameter, BlockFields(*this), __LINE__);
}

// The blocks must be the same texts in the same order.
bool operator==(const CBuildingBlockParams& a, const CBuildingBlockParams& b) {
    return SameRecord(BlockFields(a), BlockFields(b));
}

// ================================================================== apex

CQVMethodMassListApex::CQVMethodMassListApex()
    : m_dPeakWidth(0.2), m_dThreshSN(4.0), m_dRelThresholdBasePeak(0.0), m_iMaxNumberOfPeaks(500),
      m_bAssureBaselineSubtraction(true) {}

CQVMethodMassListApex::~CQVMethodMassListApex() = default;

namespace {
// The tags for width, thresholds and peak limit are shared with other sections; they do not clash
// because each section has an element of its own.
template <class R> auto ApexFields(R& r) {
    return std::tuple{Value(C::s_sPeakWidth, r.m_dPeakWidth), Value(C::s_sThreshSN, r.m_dThreshSN),
                      Value(C::s_sRelativeThresholdBasePeak, r.m_dRelThresholdBasePeak),
                      Value(C::s_sMaxNumberOfPeaks, r.m_iMaxNumberOfPeaks),
                      Value(C::s_sAssureBaselineSubtraction, r.m_bAssureBaselineSubtraction)};
}
} // namespace

CXMLElement CQVMethodMassListApex::ToXMLElement(const CXMLDocument& document) const {
    return WriteRecord(document, C::s_sApexParameter, ApexFields(*this));
}

void CQVMethodMassListApex::FromXMLElement(CXMLElement& element) {
    ReadRecord(element, C::s_sApexParameter, ApexFields(*this), __LINE__);
}

// Not the state after construction: the peak limit goes from 500 to 0, the signal-to-noise
// threshold from 4.0 to 0.0 and the baseline flag to false. The peak width stays as it is.
void CQVMethodMassListApex::SetDefaultPeakPickingParams() {
    m_iMaxNumberOfPeaks = 0;
    m_bAssureBaselineSubtraction = false;
    m_dThreshSN = 0.0;
    m_dRelThresholdBasePeak = 0.0;
}

bool operator==(const CQVMethodMassListApex& a, const CQVMethodMassListApex& b) {
    return SameRecord(ApexFields(a), ApexFields(b));
}

// ================================================================== centroid

CQVMethodMassListCentroid::CQVMethodMassListCentroid()
    : m_dPeakWidth(0.2), m_dThreshSN(4.0), m_dRelThresholdBasePeak(0.0), m_dCentroidPercent(80.0),
      m_iMaxNumberOfPeaks(500), m_bAssureBaselineSubtraction(true) {}

CQVMethodMassListCentroid::~CQVMethodMassListCentroid() = default;

namespace {
template <class R> auto CentroidFields(R& r) {
    return std::tuple{Value(C::s_sPeakWidth, r.m_dPeakWidth),
                      Value(C::s_sThreshSN, r.m_dThreshSN),
                      Value(C::s_sRelativeThresholdBasePeak, r.m_dRelThresholdBasePeak),
                      Value(C::s_sCentroidPercent, r.m_dCentroidPercent),
                      Value(C::s_sMaxNumberOfPeaks, r.m_iMaxNumberOfPeaks),
                      Value(C::s_sAssureBaselineSubtraction, r.m_bAssureBaselineSubtraction)};
}
} // namespace

CXMLElement CQVMethodMassListCentroid::ToXMLElement(const CXMLDocument& document) const {
    return WriteRecord(document, C::s_sCentroidParameter, CentroidFields(*this));
}

void CQVMethodMassListCentroid::FromXMLElement(CXMLElement& element) {
    ReadRecord(element, C::s_sCentroidParameter, CentroidFields(*this), __LINE__);
}

// Zeroes the limits as in the apex section, but puts the centroid percentage back to 80.0, the
// value the constructor sets. The peak width is kept.
void CQVMethodMassListCentroid::SetDefaultPeakPickingParams() {
    m_iMaxNumberOfPeaks = 0;
    m_bAssureBaselineSubtraction = false;
    m_dThreshSN = 0.0;
    m_dRelThresholdBasePeak = 0.0;
    m_dCentroidPercent = 80.0;
}

bool operator==(const CQVMethodMassListCentroid& a, const CQVMethodMassListCentroid& b) {
    return SameRecord(CentroidFields(a), CentroidFields(b));
}

// ================================================================== isotope-pattern annotation

CQVMethodMassListQuilParams::CQVMethodMassListQuilParams()
    : m_dRelThresholdBasePeak(0.0), m_dGoodnessThreshold(1.0), m_dThreshSN(4.0),
      m_iMaxNumberOfPeaks(500), m_bRemoveFragments(false), m_dFragmentWidth(0.75) {}

CQVMethodMassListQuilParams::~CQVMethodMassListQuilParams() = default;

namespace {
// This section has no peak width, so GetPeakWidth falls back for it. The building blocks come
// last, as an element nested inside this one.
template <class R> auto QuilFields(R& r) {
    return std::tuple{Value(C::s_sThreshSN, r.m_dThreshSN),
                      Value(C::s_sRelativeThresholdBasePeak, r.m_dRelThresholdBasePeak),
                      Value(C::s_sMaxNumberOfPeaks, r.m_iMaxNumberOfPeaks),
                      Value(C::s_sGoodnessThreshold, r.m_dGoodnessThreshold),
                      Value(C::s_sRemoveFragments, r.m_bRemoveFragments),
                      Value(C::s_sFragmentWidth, r.m_dFragmentWidth),
                      Sub(C::s_sBuildingBlockParameter, r.m_BuildingBlocks)};
}
} // namespace

CXMLElement CQVMethodMassListQuilParams::ToXMLElement(const CXMLDocument& document) const {
    return WriteRecord(document, C::s_sQuilParameter, QuilFields(*this));
}

void CQVMethodMassListQuilParams::FromXMLElement(CXMLElement& element) {
    ReadRecord(element, C::s_sQuilParameter, QuilFields(*this), __LINE__);
}

// Lowers the goodness threshold to 0.0 too, where the constructor has 1.0. Fragment width and
// building blocks are not touched.
void CQVMethodMassListQuilParams::SetDefaultPeakPickingParams() {
    m_iMaxNumberOfPeaks = 0;
    m_bRemoveFragments = false;
    m_dThreshSN = 0.0;
    m_dRelThresholdBasePeak = 0.0;
    m_dGoodnessThreshold = 0.0;
}

bool operator==(const CQVMethodMassListQuilParams& a, const CQVMethodMassListQuilParams& b) {
    return SameRecord(QuilFields(a), QuilFields(b));
}

// ================================================================== sum

CQVMethodMassListSum::CQVMethodMassListSum()
    : m_dPeakWidth(0.1), m_dThreshSN(4.0), m_dRelThresholdBasePeak(0.0), m_iMaxNumberOfPeaks(500) {}

CQVMethodMassListSum::~CQVMethodMassListSum() = default;

namespace {
// The shortest of the four sections, without a baseline flag; AssureBaseLineSubtraction answers
// false for it.
template <class R> auto SumFields(R& r) {
    return std::tuple{Value(C::s_sPeakWidth, r.m_dPeakWidth), Value(C::s_sThreshSN, r.m_dThreshSN),
                      Value(C::s_sRelativeThresholdBasePeak, r.m_dRelThresholdBasePeak),
                      Value(C::s_sMaxNumberOfPeaks, r.m_iMaxNumberOfPeaks)};
}
} // namespace

CXMLElement CQVMethodMassListSum::ToXMLElement(const CXMLDocument& document) const {
    return WriteRecord(document, C::s_sSumParameter, SumFields(*this));
}

void CQVMethodMassListSum::FromXMLElement(CXMLElement& element) {
    ReadRecord(element, C::s_sSumParameter, SumFields(*this), __LINE__);
}

// The peak width keeps its value here as well, so a width set by the user survives.
void CQVMethodMassListSum::SetDefaultPeakPickingParams() {
    m_iMaxNumberOfPeaks = 0;
    m_dThreshSN = 0.0;
    m_dRelThresholdBasePeak = 0.0;
}

bool operator==(const CQVMethodMassListSum& a, const CQVMethodMassListSum& b) {
    return SameRecord(SumFields(a), SumFields(b));
}

// ================================================================== peak finding

CQVMethodMassList::CQVMethodMassList() : m_iPeakFinderAlgorithm(ePeakFinderApex) {}

CQVMethodMassList::~CQVMethodMassList() = default;

namespace {
// An algorithm element whose text is no number gives 255, and a missing one keeps the present
// choice. All four sections are written whichever algorithm is chosen, so settings of the others
// are not lost.
template <class R> auto MassListFields(R& r) {
    return std::tuple{Enum(C::s_sPeakFinderAlgorithm, r.m_iPeakFinderAlgorithm, 255),
                      Sub(C::s_sApexParameter, r.m_Apex),
                      Sub(C::s_sCentroidParameter, r.m_Centroid),
                      Sub(C::s_sQuilParameter, r.m_Quil), Sub(C::s_sSumParameter, r.m_Sum)};
}
} // namespace

CXMLElement CQVMethodMassList::ToXMLElement(const CXMLDocument& document) const {
    return WriteRecord(document, C::s_sPeakFinderParameter, MassListFields(*this));
}

void CQVMethodMassList::FromXMLElement(CXMLElement& element) {
    ReadRecord(element, C::s_sPeakFinderParameter, MassListFields(*this), __LINE__);
}

// Changes all four sections but not the chosen algorithm, so a later switch of algorithm finds the
// same limits there.
void CQVMethodMassList::SetDefaultPeakPickingParams() {
    m_Apex.SetDefaultPeakPickingParams();
    m_Centroid.SetDefaultPeakPickingParams();
    m_Quil.SetDefaultPeakPickingParams();
    m_Sum.SetDefaultPeakPickingParams();
}

namespace {
// The chosen section's value as `get` reads it, or the fallback for an algorithm that is
// none of the four or whose section has no such value. `get` names its value in its
// return type, so that a section without it is passed over at compile time.
template <class R, class Get> R FromChosen(const CQVMethodMassList& list, R fallback, Get get) {
    const auto pick = [&](const auto& section) -> R {
        // The condition asks whether the getter can be called with this section. It works because
        // the member appears in the getter's return type; were it named in the body alone, a
        // section without it would stop the compilation.
        if constexpr (requires { get(section); })
            return get(section);
        else
            return fallback;
    };
    switch (list.m_iPeakFinderAlgorithm) {
    case ePeakFinderApex:
        return pick(list.m_Apex);
    case ePeakFinderCentroid:
        return pick(list.m_Centroid);
    case ePeakFinderQuil:
        return pick(list.m_Quil);
    case ePeakFinderSum:
        return pick(list.m_Sum);
    // Reachable with values read from a file, since an algorithm number is stored without a range
    // check.
    default:
        return fallback;
    }
}
} // namespace

// Every section has this threshold, so the fallback 0.0 is left for an algorithm outside the four.
double CQVMethodMassList::GetRelThreshold() const {
    return FromChosen(*this, 0.0, [](const auto& s) -> decltype(s.m_dRelThresholdBasePeak) {
        return s.m_dRelThresholdBasePeak;
    });
}

double CQVMethodMassList::GetSignalToNoiseThreshold() const {
    return FromChosen(*this, 0.0,
                      [](const auto& s) -> decltype(s.m_dThreshSN) { return s.m_dThreshSN; });
}

// The centroid section alone has a percentage; the other three algorithms give 0.0.
double CQVMethodMassList::GetCentroidPercent() const {
    return FromChosen(*this, 0.0, [](const auto& s) -> decltype(s.m_dCentroidPercent) {
        return s.m_dCentroidPercent;
    });
}

// The fallback is 0.1 and not zero, and it also applies to the Quil section, which stores no
// width.
double CQVMethodMassList::GetPeakWidth() const {
    return FromChosen(*this, 0.1,
                      [](const auto& s) -> decltype(s.m_dPeakWidth) { return s.m_dPeakWidth; });
}

int32_t CQVMethodMassList::GetMaxNumberOfPeaks() const {
    // The fallback is written as an int32_t because the result type is deduced from it.
    return FromChosen(*this, int32_t{0}, [](const auto& s) -> decltype(s.m_iMaxNumberOfPeaks) {
        return s.m_iMaxNumberOfPeaks;
    });
}

// Apex and centroid have this flag; for Quil and sum the answer is false.
bool CQVMethodMassList::AssureBaseLineSubtraction() const {
    return FromChosen(*this, false, [](const auto& s) -> decltype(s.m_bAssureBaselineSubtraction) {
        return s.m_bAssureBaselineSubtraction;
    });
}

// Compares all sections and not just the chosen one, so two lists that would pick peaks alike can
// still be unequal.
bool operator==(const CQVMethodMassList& a, const CQVMethodMassList& b) {
    return SameRecord(MassListFields(a), MassListFields(b));
}

// ================================================================== MS recalibration

CQVMethodMSRecalibrationParams::CQVMethodMSRecalibrationParams()
    : m_eCalibrationStrategy(eCalibrantListCalibration),
      m_ePreCalibrationStrategy(eUserDefinedTolerance), m_bQuadraticCalibration(false),
      m_dTolerancePPM(500.0) {}

CQVMethodMSRecalibrationParams::~CQVMethodMSRecalibrationParams() = default;

namespace {
// The two strategies pass their current value as the start value, so a text that is no number
// leaves them as they were, unlike the algorithm fields of the other records with their fixed
// numbers.
template <class R> auto RecalibrationFields(R& r) {
    return std::tuple{
        Enum(C::s_sCalibrationStrategy, r.m_eCalibrationStrategy, r.m_eCalibrationStrategy),
        Enum(C::s_sPreCalibrationStrategy, r.m_ePreCalibrationStrategy,
             r.m_ePreCalibrationStrategy),
        Value(C::s_sCalibrationListName, r.m_sListName),
        Value(C::s_sQuadraticCalibration, r.m_bQuadraticCalibration),
        Value(C::s_sMassTolerance, r.m_dTolerancePPM)};
}
} // namespace

CXMLElement CQVMethodMSRecalibrationParams::ToXMLElement(const CXMLDocument& document) const {
    return WriteRecord(document, C::s_sMSRecalibrationParameter, RecalibrationFields(*this));
}

void CQVMethodMSRecalibrationParams::FromXMLElement(CXMLElement& element) {
    ReadRecord(element, C::s_sMSRecalibrationParameter, RecalibrationFields(*this), __LINE__);
}

// The list name must match exactly, while the tolerance in ppm is compared as a real with the
// usual small allowance.
bool operator==(const CQVMethodMSRecalibrationParams& a, const CQVMethodMSRecalibrationParams& b) {
    return SameRecord(RecalibrationFields(a), RecalibrationFields(b));
}

// ================================================================== fragment pasting

CPKMethodZOLTPasteParams::CPKMethodZOLTPasteParams()
    : m_bSmooth(false), m_bSubtractBaseline(false) {}

CPKMethodZOLTPasteParams::~CPKMethodZOLTPasteParams() = default;

namespace {
// Both flags are plain values, so a file that lacks one of them leaves it at what the record held
// before, which is false after construction.
template <class R> auto PasteFields(R& r) {
    return std::tuple{Value(C::s_sZOLTSmooth, r.m_bSmooth),
                      Value(C::s_sZOLTSubtractBaseline, r.m_bSubtractBaseline)};
}
} // namespace

CXMLElement CPKMethodZOLTPasteParams::ToXMLElement(const CXMLDocument& document) const {
    return WriteRecord(document, C::s_sZOLTPasteParameter, PasteFields(*this));
}

void CPKMethodZOLTPasteParams::FromXMLElement(CXMLElement& element) {
    ReadRecord(element, C::s_sZOLTPasteParameter, PasteFields(*this), __LINE__);
}

// A member here, where the other records use free functions. Being const, it builds both field
// lists over const records, which gives them the one type that SameRecord requires.
bool CPKMethodZOLTPasteParams::operator==(const CPKMethodZOLTPasteParams& other) const {
    return SameRecord(PasteFields(*this), PasteFields(other));
}

} // namespace VEXA::PKMETHODPARAMS
