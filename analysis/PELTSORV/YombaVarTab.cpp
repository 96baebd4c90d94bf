/*
 * Implements the variable table of a spectrum, its variants for the different spectrum kinds, and
 * the factory that creates them. UpdateObject copies entries into calibration and metadata
 * objects, and UpdateVarTab brings values back, mostly through SetNewValue, which builds missing
 * entries from the parameter definition. The variants override SetCalibrationConstants, so a
 * calibration stored through the common SetCalibration also gets the values particular to its
 * kind. The factory loads the definition that fits the spectrum type before it creates a table.
 * The experiment number is cached in m_nExpNo, which two methods fill by different rules.
 */
#include "analysis/PELTSORV/YombaVarTab.h"

#include "analysis/objects/PELTException.h"
#include "analysis/objects/StringHelper.h"
#include "dataaccess/SORVGeneric/ErrorHandler.h"
#include "dataaccess/SORVGeneric/SORVException.h"
#include "dataaccess/SORVYomba/YombaCompatibilityCollection.h"
#include "platform/crt/Format.h"
#include "toolbox/calibration/CalibrationConstants.h"
#include "toolbox/numerics/BaseLineParameter.h"
#include "toolbox/numerics/CentralService.h"
#include "toolbox/numerics/FilterBase.h"
#include "toolbox/numerics/FilterParameter.h"
#include "toolbox/numerics/FourierSmoothingFilters.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <typeinfo>

namespace VEXA::PELT {

using K = CYombaVarTabConstants;
namespace QUOR = VEXA::QUOR;

namespace {

[[noreturn]] void Missing() {
    PELTError<kMissingObject>::Args<0>::Error();
}

// Two or more backslashes mark a sample name as a path-like text with several parts.
// GetSampleName, GetExpNo and the metadata methods all use that threshold and have to agree on it.
uint32_t CountBackslashes(const std::string& text) {
    return CStringHelper(text).GetCountOf('\\');
}

// The leading decimal digits of a text as a number; 0 without digits.
uint32_t LeadingNumber(const std::string& text) {
    // The digit test comes first because C's strtoul also takes leading blanks and signs. So
    // "12AB" gives 12, while "-12" and "AB12" give 0.
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0])))
        return 0;
    return platform::crt::StrToUL(text.c_str());
}

int32_t LeadingInteger(const std::string& text) {
    return platform::crt::StrToL(text.c_str());
}

// Only the first text is lowered, so the second must be passed in lower case: "FID" matches "fid",
// but nothing would match "FID" as the second argument.
bool EqualsNoCase(const std::string& a, const char* b) {
    std::string lower = a;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower == b;
}

} // namespace

// ---- creation ----

CPELTPtr<IVarTab> CYombaVarTab::Create(const DefinitionPtr& definition) {
    return CPELTPtr<IVarTab>(Hold(new CYombaVarTab(definition)));
}
CPELTPtr<IObject> CYombaVarTab::Clone() const {
    return Hold(new CYombaVarTab(*this));
}

CPELTPtr<IVarTab> CYombaMSSpectrumVarTab::Create(const DefinitionPtr& definition) {
    return CPELTPtr<IVarTab>(Hold(new CYombaMSSpectrumVarTab(definition)));
}
// Each kind has its own Clone so that the copy keeps its class, and with it the right
// SetCalibrationConstants.
CPELTPtr<IObject> CYombaMSSpectrumVarTab::Clone() const {
    return Hold(new CYombaMSSpectrumVarTab(*this));
}

CPELTPtr<IVarTab> CYombaZOLTSegmentVarTab::Create(const DefinitionPtr& definition) {
    return CPELTPtr<IVarTab>(Hold(new CYombaZOLTSegmentVarTab(definition)));
}
CPELTPtr<IObject> CYombaZOLTSegmentVarTab::Clone() const {
    return Hold(new CYombaZOLTSegmentVarTab(*this));
}

CPELTPtr<IVarTab> CYombaZOLTVarTab::Create(const DefinitionPtr& definition) {
    return CPELTPtr<IVarTab>(Hold(new CYombaZOLTVarTab(definition)));
}
CPELTPtr<IObject> CYombaZOLTVarTab::Clone() const {
    return Hold(new CYombaZOLTVarTab(*this));
}

CPELTPtr<IVarTab> CYombaVREKVarTab::Create(const DefinitionPtr& definition) {
    return CPELTPtr<IVarTab>(Hold(new CYombaVREKVarTab(definition)));
}
CPELTPtr<IObject> CYombaVREKVarTab::Clone() const {
    return Hold(new CYombaVREKVarTab(*this));
}

// ---- entries ----

bool CYombaVarTab::SetNewValue(const std::string& name, const CPELTPtr<IValue>& value) {
    // A null value throws, while a name for which no entry can be created returns false and leaves
    // the table as it was. The definition is consulted only when the table has no entry of that
    // name yet.
    if (!value)
        Missing();
    CPELTPtr<IVarTabEntry> entry;
    if (!GetItem(name, entry) || !entry) {
        entry = CSORVFactory::CreateVarTabEntryByName(name, m_pDefinition);
        if (!entry)
            return false;
        SetItem(name, entry);
    }
    entry->SetValue(value);
    // Set on every successful call, even if the new value equals the old one.
    SetModifiedFlag(true);
    return true;
}

// Returns null when the table lacks the name and no entry can be created for it, so callers have
// to test the result before use.
CPELTPtr<IVarTabEntry> CYombaVarTab::TakeOrCreate(const std::string& name) {
    CPELTPtr<IVarTabEntry> entry;
    if (GetItem(name, entry) && entry)
        return entry;
    entry = CSORVFactory::CreateVarTabEntryByName(name, m_pDefinition);
    if (entry)
        SetItem(name, entry);
    return entry;
}

// False covers two cases that the caller cannot tell apart: no such entry, and an entry whose
// value is not of the requested type.
bool CYombaVarTab::GetValue(const std::string& key, bool& value) const {
    CPELTPtr<IVarTabEntry> entry;
    if (!GetItem(key, entry) || !entry)
        return false;
    return entry->GetValue()->GetBoolValue(value);
}

bool CYombaVarTab::GetValue(const std::string& key, std::vector<int>& value) const {
    CPELTPtr<IVarTabEntry> entry;
    if (!GetItem(key, entry) || !entry)
        return false;
    return entry->GetValue()->GetIntegerVectorValue(value);
}

// The value is filled in even when it is the placeholder and the answer is false. With "TgTyp"
// holding "0", the caller gets false and finds "0" in its variable, so it must go by the return
// value and not by the text.
bool CYombaVarTab::GetTextUnless(const std::string& key, std::string& value,
                                 const char* placeholder) const {
    if (!GetValue(key, value))
        return false;
    return value != placeholder;
}

bool CYombaVarTab::GetNumberUnless(const std::string& key, int& value, int placeholder) const {
    if (!GetValue(key, value))
        return false;
    return value != placeholder;
}

// The comparison is exact: 0.0 counts as not set, while 0.001 is a real value.
bool CYombaVarTab::GetRealUnless(const std::string& key, double& value, double placeholder) const {
    if (!GetValue(key, value))
        return false;
    return value != placeholder;
}

// Counts are stored as int. The step through uint32_t keeps a negative number from being
// sign-extended where unsigned long has 64 bits: -1 is read as 4294967295 on every platform.
bool CYombaVarTab::GetCount(const std::string& key, unsigned long& value) const {
    int count = 0;
    if (!GetValue(key, count))
        return false;
    value = static_cast<uint32_t>(count);
    return true;
}

// For variables the caller cannot do without: a failed read becomes an error that carries the
// variable's name, where GetValue would just answer false.
double CYombaVarTab::GetRealOrThrow(const std::string& name) const {
    double value = 0.0;
    if (!GetValue(name, value))
        PELTError<kVariableNotAccessible>::Args<1>::Error(name);
    return value;
}

// Goes through SetValue, not SetNewValue, and turns its failure into an error with the name. The
// typed setters below ignore the result of SetNewValue instead.
void CYombaVarTab::SetRealOrThrow(const std::string& name, double value) {
    if (!SetValue(name, value))
        PELTError<kVariableNotAccessible>::Args<1>::Error(name);
}

// ---- typed accessors ----

#define PELT_YOMBA_TEXT(Get, Set, Key)                                                             \
    bool CYombaVarTab::Get(std::string& value) const {                                             \
        return GetValue(Key, value);                                                               \
    }                                                                                              \
    void CYombaVarTab::Set(const std::string& value) {                                             \
        SetNewValue(Key, CValue::Create(value));                                                   \
    }
// The setter stores whatever it is given, including the placeholder. Storing "none" under
// "ACQMETH" therefore makes the getter answer false afterwards, which is how such a text is put
// back to not set.
#define PELT_YOMBA_TEXT_UNLESS(Get, Set, Key, Placeholder)                                         \
    bool CYombaVarTab::Get(std::string& value) const {                                             \
        return GetTextUnless(Key, value, Placeholder);                                             \
    }                                                                                              \
    void CYombaVarTab::Set(const std::string& value) {                                             \
        SetNewValue(Key, CValue::Create(value));                                                   \
    }
#define PELT_YOMBA_REAL_UNLESS_ZERO(Get, Set, Key)                                                 \
    bool CYombaVarTab::Get(double& value) const {                                                  \
        return GetRealUnless(Key, value, 0.0);                                                     \
    }                                                                                              \
    void CYombaVarTab::Set(const double& value) {                                                  \
        SetNewValue(Key, CValue::Create(value));                                                   \
    }
// The count is narrowed to int because that is the type GetCount reads back.
#define PELT_YOMBA_COUNT(Get, Set, Key)                                                            \
    bool CYombaVarTab::Get(unsigned long& value) const {                                           \
        return GetCount(Key, value);                                                               \
    }                                                                                              \
    void CYombaVarTab::Set(const unsigned long& value) {                                           \
        SetNewValue(Key, CValue::Create(static_cast<int>(value)));                                 \
    }

// The placeholder differs from key to key: an empty text, "0" or "none". Entries without one, such
// as the title and the comments, return an empty text as a successful read, and
// GetAnalysisMetaData relies on that for the title.
PELT_YOMBA_TEXT(GetTitle, SetTitle, "TI")
PELT_YOMBA_TEXT_UNLESS(GetInstrumentName, SetInstrumentName, "INSTRUM", "")
PELT_YOMBA_TEXT_UNLESS(GetUserNameA, SetUserName, "OpId", "")
PELT_YOMBA_TEXT(GetComment1, SetComment1, "CMT1")
PELT_YOMBA_TEXT(GetComment2, SetComment2, "CMT2")
PELT_YOMBA_TEXT(GetComment3, SetComment3, "CMT3")
PELT_YOMBA_TEXT_UNLESS(GetTargetPartNr, SetTargetPartNr, "TgTyp", "0")
PELT_YOMBA_TEXT_UNLESS(GetTargetSerialNr, SetTargetSerialNr, "TgSer", "0")
PELT_YOMBA_TEXT_UNLESS(GetRunDefinitionID, SetRunDefinitionID, "RunGUID", "")
PELT_YOMBA_TEXT_UNLESS(GetGelCode, SetGelCode, "Gelcode", "0")
PELT_YOMBA_TEXT(GetMSDataID, SetMSDataID, "MSDTAID")
PELT_YOMBA_TEXT(GetSpectrumID, SetSpectrumID, "ID")
PELT_YOMBA_TEXT_UNLESS(GetReferencedSpectrumID, SetReferencedSpectrumID, "IDRef", "0")
PELT_YOMBA_TEXT_UNLESS(GetAcquisitionMethodName, SetAcquisitionMethodName, "ACQMETH", "none")
PELT_YOMBA_TEXT_UNLESS(GetMolbenchMethodName, SetMolbenchMethodName, "MBMeth", "none")
PELT_YOMBA_TEXT_UNLESS(GetZOLTCalibrationFileName, SetZOLTCalibrationFileName, "ZOLTCal", "none")
PELT_YOMBA_TEXT_UNLESS(GetMassControlListFileName, SetMassControlListFileName, "Mctrlst", "")
PELT_YOMBA_REAL_UNLESS_ZERO(GetSourceVoltage1, SetSourceVoltage1, "Uis1")
PELT_YOMBA_REAL_UNLESS_ZERO(GetSourceVoltage2, SetSourceVoltage2, "Uis2")
PELT_YOMBA_REAL_UNLESS_ZERO(GetLensVoltage, SetLensVoltage, "Ulens")
PELT_YOMBA_REAL_UNLESS_ZERO(GetReflectorVoltage, SetReflectorVoltage, "Urefl")
PELT_YOMBA_COUNT(GetCountOfAveragedSpectra, SetCountOfAveragedSpectra, "NoSHOTS")
PELT_YOMBA_COUNT(GetNoOfRawDataPoints, SetNoOfRawDataPoints, "TD")
PELT_YOMBA_COUNT(GetNoOfProcessedDataPoints, SetNoOfProcessedDataPoints, "SI")
#undef PELT_YOMBA_TEXT
#undef PELT_YOMBA_TEXT_UNLESS
#undef PELT_YOMBA_REAL_UNLESS_ZERO
#undef PELT_YOMBA_COUNT

bool CYombaVarTab::GetInstrumentType(int& value) const {
    // "InstTyp" is an enumeration held as a pair of number and text. This getter returns the
    // number, and GetInstrumentTypeString returns the text of the same entry.
    EnumValue type;
    if (!GetValue("InstTyp", type))
        return false;
    value = type.first;
    return true;
}

bool CYombaVarTab::GetInstrumentTypeString(std::string& value) const {
    EnumValue type;
    if (!GetValue("InstTyp", type))
        return false;
    value = type.second;
    return true;
}

bool CYombaVarTab::GetAppType(int& value) const {
    return GetValue("AppTyp", value);
}
void CYombaVarTab::SetAppType(const int& value) {
    SetNewValue("AppTyp", CValue::Create(value));
}
bool CYombaVarTab::GetTargetID(int& value) const {
    return GetNumberUnless("TargId", value, 0);
}
void CYombaVarTab::SetTargetID(const int& value) {
    SetNewValue("TargId", CValue::Create(value));
}
bool CYombaVarTab::GetTargetCounter(int& value) const {
    return GetNumberUnless("TgCount", value, 0);
}
void CYombaVarTab::SetTargetCounter(const int& value) {
    SetNewValue("TgCount", CValue::Create(value));
}
void CYombaVarTab::SetTargetName(const std::string& value) {
    SetNewValue("TgIDS", CValue::Create(value));
}
bool CYombaVarTab::GetChipNoName(std::string& value) const {
    return GetTextUnless("CHIPNO", value, "none");
}
bool CYombaVarTab::GetPatchNoName(std::string& value) const {
    return GetTextUnless("PATCHNO", value, "unknown");
}

bool CYombaVarTab::GetCalibrationML1(double& value) const {
    return GetValue("ML1", value);
}
bool CYombaVarTab::GetCalibrationML2(double& value) const {
    return GetValue("ML2", value);
}
bool CYombaVarTab::GetCalibrationML3(double& value) const {
    return GetValue("ML3", value);
}
bool CYombaVarTab::GetCalibrationTimeDelay(double& value) const {
    return GetValue("DELAY", value);
}
bool CYombaVarTab::GetCalibrationTimeBase(double& value) const {
    return GetValue("DW", value);
}

bool CYombaVarTab::GetSampleName(std::string& value) const {
    // A path-like sample name is cut at its first backslash: "Urea\0_A1\1\1SRef" gives "Urea".
    // With a single backslash, as in "Urea\A1", the whole text is kept. An empty result, as from a
    // text that begins with a backslash, counts as no name.
    if (!GetValue(K::s_sSampleName, value))
        return false;
    if (CountBackslashes(value) >= 2)
        value = value.substr(0, value.find('\\'));
    return !value.empty();
}

bool CYombaVarTab::GetExpNo(int& value) const {
    // -1 means that the number has not been worked out yet. It becomes 0 before the lookup, so a
    // table without a usable sample name answers 0 from then on and does not search again.
    // GetSpectrumMetaData fills the same cache and can also use the folder name, so whichever
    // method runs first decides the number.
    if (m_nExpNo == -1) {
        m_nExpNo = 0;
        std::string sample;
        if (GetValue(K::s_sSampleName, sample) && CountBackslashes(sample) >= 2)
            m_nExpNo = LeadingInteger(CStringHelper(sample).GetPartOfPath(3));
    }
    value = m_nExpNo;
    return true;
}

bool CYombaVarTab::GetTargetName(std::string& value) const {
    std::string ids;
    // The stored identifier is preferred unless it is "0". Otherwise the name is composed, which
    // needs part, serial and counter to be set, since their getters refuse "0" and 0. Part "1234",
    // serial "56" and counter 3 give "T_0001234_0000056_3".
    if (GetValue("TgIDS", ids) && ids != "0") {
        value = ids;
        return true;
    }
    std::string part, serial;
    int counter = 0;
    if (!(GetTargetPartNr(part) && GetTargetSerialNr(serial) && GetTargetCounter(counter)))
        return false;
    value = platform::crt::Format("T_%07u_%07u_%d", LeadingNumber(part), LeadingNumber(serial),
                                  counter);
    return true;
}

bool CYombaVarTab::GetTarvoCode(std::string& value) const {
    // Uses the same sources as GetTargetName in the opposite order: the composed code comes first
    // and "TgIDS" is the fallback. Part "1234", serial "56" and counter 3 give
    // "0001234.0000056.0000000003".
    std::string part, serial;
    int counter = 0;
    if (GetTargetPartNr(part) && GetTargetSerialNr(serial) && GetTargetCounter(counter)) {
        value = platform::crt::Format("%07u.%07u.%010d", LeadingNumber(part), LeadingNumber(serial),
                                      counter);
        return true;
    }
    std::string ids;
    if (GetValue("TgIDS", ids) && ids != "0") {
        value = ids;
        return true;
    }
    return false;
}

// ---- processing state ----

bool CYombaVarTab::IsBaseLineSubtracted() const {
    // A missing entry is an error here and does not mean "not subtracted". A value that is not a
    // flag raises a second kind of error, which names the type found and the type expected.
    CPELTPtr<IVarTabEntry> entry;
    if (!GetItem(K::s_sBaselineSubtracted, entry) || !entry)
        PELTError<kVariableNotAccessible>::Args<1>::Error(K::s_sBaselineSubtracted);
    CPELTPtr<IValue> value = entry->GetValue();
    bool subtracted = false;
    if (!value->GetBoolValue(subtracted))
        PELTError<kVariableTypeMismatch>::Args<3>::Error(K::s_sBaselineSubtracted,
                                                         std::string(value->GetValueType().name()),
                                                         std::string(typeid(bool).name()));
    return subtracted;
}

void CYombaVarTab::UndoAllProcessing() {
    ResetSmooth();
    ResetBaseLineSubtraction();
}

void CYombaVarTab::ResetSmooth() {
    ResetEntries(K::s_sSmoothWidths, K::s_sSmoothCycles);
}
void CYombaVarTab::ResetBaseLineSubtraction() {
    ResetEntries(K::s_sBaselineSegments, K::s_sBaselineSubtracted);
}

// The old entry is removed before a new one is asked for, so a recorded value disappears even if
// the definition cannot supply a replacement. A new entry starts with whatever the definition
// gives it.
void CYombaVarTab::ResetEntries(const std::string& first, const std::string& second) {
    for (const std::string* name : {&first, &second}) {
        RemoveAt(*name);
        // A name the definition does not know stays away rather than as an empty entry.
        CPELTPtr<IVarTabEntry> fresh = CSORVFactory::CreateVarTabEntryByName(*name, m_pDefinition);
        if (fresh)
            SetItem(*name, fresh);
    }
}

void CYombaVarTab::ApplyFilter(const QUOR::CFilterBase& filter,
                               const QUOR::CBaseFilterParameter& parameters) {
    // Records in the table what a filter has done; the data themselves are not changed here. Modes
    // outside the two groups leave no trace in the table.
    const int mode = filter.GetFilterMode();
    switch (mode) {
    case QUOR::CFilterBase::SAVITSKY_GOLAY_SMOOTH:
    case QUOR::CFilterBase::GAUSS_SMOOTH:
    case QUOR::CFilterBase::SQUARE_SMOOTH:
    case QUOR::CFilterBase::CHEMICAL_NOISE_SMOOTH:
        FilterSmooth(mode, parameters);
        break;
    case QUOR::CFilterBase::MEDIAN_BASELINE:
        FilterSubtractBaseline(mode, parameters);
        break;
    default:
        break;
    }
}

void CYombaVarTab::FilterSmooth(int mode, const QUOR::CBaseFilterParameter& parameters) {
    int width = 0;
    int cycles = 1;
    bool haveWidth = false;
    bool haveCycles = false;
    switch (mode) {
    case QUOR::CFilterBase::SAVITSKY_GOLAY_SMOOTH:
        // The mode decides which parameter class is expected. If the object is of another class
        // the cast gives null, haveWidth stays false and nothing is recorded.
        if (auto* p = dynamic_cast<const QUOR::CSavitskyGolayParameter*>(&parameters)) {
            haveWidth = p->Get_SmoothingWidth(width);
            haveCycles = p->Get_Cycles(cycles);
        }
        break;
    case QUOR::CFilterBase::GAUSS_SMOOTH:
        if (auto* p = dynamic_cast<const QUOR::CGaussParameter*>(&parameters)) {
            haveWidth = p->Get_SigmaWidth(width);
            haveCycles = p->Get_Cycles(cycles);
        }
        break;
    case QUOR::CFilterBase::SQUARE_SMOOTH:
        if (auto* p = dynamic_cast<const QUOR::CSquareParameter*>(&parameters)) {
            haveWidth = p->Get_SmoothingWidth(width);
            haveCycles = p->Get_Cycles(cycles);
        }
        break;
    case QUOR::CFilterBase::CHEMICAL_NOISE_SMOOTH:
        if (auto* p = dynamic_cast<const QUOR::CChemNoiseParameter*>(&parameters)) {
            haveWidth = p->Get_DaAnalysisWidth(width);
            // This filter's parameters are not asked for a cycle count, so it is recorded as a
            // single pass.
            haveCycles = true;
            cycles = 1;
        }
        break;
    default:
        break;
    }
    if (!haveWidth)
        return;
    // A getter that failed may still have changed the variable, so the default of one pass is put
    // back.
    if (!haveCycles)
        cycles = 1;
    // A negative count is taken as 0, which keeps the iterator arithmetic below inside the vector.
    const int c = std::max(cycles, 0);

    // The widths of the last passes: the oldest c places leave, the new width fills c
    // places from the first free one.
    if (CPELTPtr<IVarTabEntry> entry = TakeOrCreate(K::s_sSmoothWidths)) {
        CPELTPtr<IValue> value = entry->GetValue();
        std::vector<int> widths;
        // An entry without a readable list starts as 16 free places; 0 marks a place as free.
        if (!value->GetIntegerVectorValue(widths))
            widths.assign(16, 0);
        const int n = static_cast<int>(widths.size());
        // More passes than places: all of them take the new width. This also keeps the copy in the
        // other branch from starting beyond the end, and it covers an empty list.
        if (c >= n) {
            std::fill(widths.begin(), widths.end(), width);
        } else {
            // With widths 5, 5, 3, 0, two cycles and width 7, the shift gives 3, 0, 3, 0. The
            // first free place among the first n - c is index 1, so the result is 3, 7, 7, 0. For
            // the full list 5, 5, 3, 4 no place is free and the new width goes to the end: 3, 4,
            // 7, 7. As start is at most n - c, the fill cannot run past the end.
            std::copy(widths.begin() + c, widths.end(), widths.begin());
            int start = n - c;
            for (int i = 0; i < n - c; ++i)
                if (widths[i] == 0) {
                    start = i;
                    break;
                }
            std::fill(widths.begin() + start, widths.begin() + start + c, width);
        }
        value->SetIntegerVectorValue(widths);
    }
    if (CPELTPtr<IVarTabEntry> entry = TakeOrCreate(K::s_sSmoothCycles)) {
        CPELTPtr<IValue> value = entry->GetValue();
        int total = 0;
        if (!value->GetIntegerValue(total))
            total = 0;
        // The total adds up over all smoothing steps and is not limited by the number of places
        // for widths: 3 earlier cycles and 2 new ones give 5. ResetSmooth starts both entries
        // afresh.
        value->SetIntegerValue(total + c);
    }
}

void CYombaVarTab::FilterSubtractBaseline(int, const QUOR::CBaseFilterParameter& parameters) {
    // The mode is not needed. Without baseline parameters or a readable flatness neither entry is
    // written, so the flag is not set without a segment count being offered along with it.
    auto* baseline = dynamic_cast<const QUOR::CBaseLineParameter*>(&parameters);
    double flatness = 0.0;
    if (!baseline || !baseline->Get_Flatness(flatness))
        return;
    const int segments = QUOR::CCentralService().ConvertFlatnessToNumSegs(flatness);
    SetNewValue(K::s_sBaselineSegments, CValue::Create(segments));
    SetNewValue(K::s_sBaselineSubtracted, CValue::Create(true));
}

// ---- moves between the table and other objects ----

void CYombaVarTab::UpdateObject(const CPELTPtr<IObject>& object) const {
    // The tests are independent and not an else chain, because one object may offer several of
    // these interfaces and then receives the values for each of them.
    if (CPELTPtr<ICalibration> calibration(object); calibration)
        GetCalibration(calibration);
    if (CPELTPtr<IRawCalibration> raw(object); raw)
        GetRawCalibration(raw);
    if (CPELTPtr<IAnalysisMetaData> analysis(object); analysis)
        GetAnalysisMetaData(analysis);
    if (CPELTPtr<ISpectrumMetaData> spectrum(object); spectrum)
        GetSpectrumMetaData(spectrum);
    if (CPELTPtr<IPeakListMetaData> peaks(object); peaks)
        GetPeakListMetaData(peaks);
}

void CYombaVarTab::UpdateVarTab(const CPELTPtr<IObject>& object) {
    // Another table is merged first, so values taken from the object's other interfaces are
    // written over the merged ones. Raw calibrations are not handled in this direction; they are
    // only read from the table.
    if (CPELTPtr<IVarTab> table(object); table)
        SetVarTab(table);
    if (CPELTPtr<ICalibration> calibration(object); calibration)
        SetCalibration(calibration);
    if (CPELTPtr<IAnalysisMetaData> analysis(object); analysis)
        SetAnalysisMetaData(analysis);
    if (CPELTPtr<ISpectrumMetaData> spectrum(object); spectrum)
        SetSpectrumMetaData(spectrum);
    if (CPELTPtr<IPeakListMetaData> peaks(object); peaks)
        SetPeakListMetaData(peaks);
}

void CYombaVarTab::SetVarTab(const CPELTPtr<IVarTab>& other) {
    if (!other)
        Missing();
    if (!m_pDefinition)
        Missing();
    // The spectrum type and processing type describe this table and not the source. They are
    // remembered before the merge, which may overwrite them, and put back at the end.
    EnumValue spType, dtaType;
    const bool haveSpType = GetValue(K::s_sSpectrumType, spType);
    const bool haveDtaType = GetValue(K::s_sProcessingType, dtaType);
    // A copy of the references: the other table may be this one.
    std::vector<std::pair<std::string, CPELTPtr<IVarTabEntry>>> entries(other->Begin(),
                                                                        other->End());
    for (const auto& [name, entry] : entries) {
        VEXA::SORV::CParameter known;
        // Names that this table's definition does not know are skipped, so merging a table of
        // another kind brings in only parameters that are valid here.
        if (m_pDefinition->GetParameter(known, name).GetError())
            continue;
        // A clone is stored, so that a later change to one table's entry does not show up in the
        // other.
        SetItem(name, entry.Clone());
    }
    // A type that was not present or readable before the merge is removed again, so that the other
    // table's type is not left behind as this table's own.
    auto restore = [&](const std::string& key, bool remembered, const EnumValue& value) {
        if (remembered)
            SetValue(key, value);
        else
            RemoveAt(key);
    };
    restore(K::s_sSpectrumType, haveSpType, spType);
    restore(K::s_sProcessingType, haveDtaType, dtaType);
}

void CYombaVarTab::GetCalibration(const CPELTPtr<ICalibration>& calibration) const {
    if (!calibration)
        Missing();
    // Copies just the entries that exist; the calibration keeps its own value for the others. The
    // calibrator and its constants are not read back here.
    int count = 0;
    if (GetValue(K::s_sCalibrationPeaks, count))
        calibration->SetCountOfCalibrationPeaks(count);
    std::string text;
    if (GetValue(K::s_sReferenceList, text))
        calibration->SetReferenceListName(text);
    if (GetValue(K::s_sCalibrationSource, text))
        calibration->SetSourceName(text);
    if (GetValue(K::s_sCalibrationDate, text))
        calibration->SetDateTime(CDateTime::Create(text));
}

void CYombaVarTab::SetCalibration(const CPELTPtr<ICalibration>& calibration) {
    if (!calibration)
        Missing();
    SetNewValue(K::s_sCalibrator, CValue::Create(calibration->GetCalibratorAsString()));
    CPELTPtr<ICalibrationConstants> constants = calibration->CreateCalibrationConstants();
    if (!constants)
        Missing();
    // A virtual call: the table variants add their own handling here, so all kinds can share this
    // method.
    SetCalibrationConstants(constants);
    SetNewValue(K::s_sCalibrationPeaks, CValue::Create(calibration->GetCountOfCalibrationPeaks()));
    SetNewValue(K::s_sReferenceList, CValue::Create(calibration->GetReferenceListName()));
    SetNewValue(K::s_sCalibrationSource, CValue::Create(calibration->GetSourceName()));
    // Without a date the text stays empty and is stored all the same, so the date of an earlier
    // calibration does not remain beside the new constants.
    std::string date;
    if (calibration->GetDateTime())
        calibration->GetDateTime()->ToString(date);
    SetNewValue(K::s_sCalibrationDate, CValue::Create(date));
}

void CYombaVarTab::SetCalibrationConstants(const CPELTPtr<ICalibrationConstants>& constants) {
    if (!constants)
        Missing();
    const QUOR::CCalibrationConstants& held = constants->GetCalibrationConstants();
    // The class ID decides which static cast is valid, so ID and type must be kept in step.
    // Classes not listed write no constants.
    switch (held.GetClassID()) {
    case QUOR::CCalibrationConstants::TOF:
        SetTOFCalibrationConstants(static_cast<const QUOR::CTOFCalibrationConstants&>(held));
        break;
    case QUOR::CCalibrationConstants::LINEAR: {
        const auto& linear = static_cast<const QUOR::CLinearCalibrationConstants&>(held);
        // "ML2" is the mass of the last processed point; without a known count of points
        // that is the first point's mass.
        unsigned long points = 0;
        // With c0 = 500, c1 = 0.1 and 1001 points, "ML2" becomes 1000 * 0.1 + 500 = 600. If the
        // count is unknown, 1 point makes it c0, here 500. The test for 0 also prevents points - 1
        // from wrapping round, since the count is unsigned.
        if (!GetNoOfProcessedDataPoints(points) || points == 0)
            points = 1;
        SetNewValue("ML1", CValue::Create(linear.c0));
        SetNewValue("ML2", CValue::Create(static_cast<double>(points - 1) * linear.c1 + linear.c0));
        SetNewValue("ML3", CValue::Create(0.0));
        SetNewValue(K::s_sCalibrationMethod, CValue::Create(std::string("cal2")));
        break;
    }
    default:
        break;
    }
}

void CYombaVarTab::SetTOFCalibrationConstants(const QUOR::CTOFCalibrationConstants& constants) {
    // The constants are crossed over on purpose: c0 belongs to "ML2" and c1 to "ML1".
    // GetRawCalibration uses the same pairing for the raw entries, so the two have to change
    // together.
    SetNewValue("ML2", CValue::Create(constants.c0));
    SetNewValue("ML1", CValue::Create(constants.c1));
    SetNewValue("ML3", CValue::Create(constants.c2));
    SetNewValue("DELAY", CValue::Create(constants.m_delay));
    SetNewValue("DW", CValue::Create(constants.m_timebase));
    // Calibration mode 1 is stored as "cal2" with number 0, and any other mode as "cal3" with
    // number 1.
    SetNewValue(
        K::s_sCalibrationMethod,
        CValue::Create(constants.m_calibMode == 1 ? EnumValue(0, "cal2") : EnumValue(1, "cal3")));
}

void CYombaVarTab::SetYombaCompatibilityValues(_ESpectrumType type, bool flag) {
    // The collection supplies names and values for the spectrum type and flag. The result of
    // SetNewValue is ignored, so names for which no entry can be created are passed over.
    std::map<std::string, CAny> values;
    VEXA::SORV::YOMBA::CYombaCompatibilityCollection(CSORVFactory::ToCollectionType(type), flag)
        .GetCollection(values);
    for (const auto& [name, value] : values)
        SetNewValue(name, CValue::Create(value));
}

void CYombaVarTab::GetRawCalibration(const CPELTPtr<IRawCalibration>& raw) const {
    if (!raw)
        Missing();
    QUOR::CTOFCalibrationConstants record;
    // The two arrays run in parallel, so their order carries the pairing of constants and names. A
    // missing entry leaves the record's initial value in place, while an entry that is not a real
    // number raises an error instead of being skipped.
    double* places[] = {&record.c0, &record.c1, &record.c2};
    const char* names[] = {"ML2_raw", "ML1_raw", "ML3_raw"};
    for (int i = 0; i < 3; ++i) {
        CPELTPtr<IVarTabEntry> entry;
        if (!GetItem(names[i], entry) || !entry)
            continue;
        if (!entry->GetValue()->GetDoubleValue(*places[i]))
            PELTError<kRawCalibrationNotReal>::Args<0>::Error();
    }
    raw->SetRawCalibrationConstants(CCalibrationConstants::Create(record));
}

void CYombaVarTab::GetAnalysisMetaData(const CPELTPtr<IAnalysisMetaData>& metaData) const {
    if (!metaData)
        Missing();
    std::string text;
    if (GetInstrumentName(text))
        metaData->SetInstrumentName(text);
    if (GetUserNameA(text))
        metaData->SetUserName(text);
    if (GetAcquisitionMethodName(text))
        metaData->SetMethodName(text);
    // The first two comments are kept for the title below. The else branches clear them so that a
    // read that failed cannot leave text behind that would end up in the title.
    std::string comment1, comment2, comment3;
    if (GetComment1(comment1))
        metaData->SetComment1(comment1);
    else
        comment1.clear();
    if (GetComment2(comment2))
        metaData->SetComment2(comment2);
    else
        comment2.clear();
    if (GetComment3(comment3))
        metaData->SetComment3(comment3);
    std::string title;
    if (GetTitle(title)) {
        // An empty title is built from the first two comments: "urea" and "run 2" give "urea - run
        // 2", and if just one of them is filled it stands alone without the dash. If the title
        // entry is missing altogether, the metadata keep their title.
        if (title.empty()) {
            title = comment1;
            if (!comment1.empty() && !comment2.empty())
                title += " - ";
            title += comment2;
        }
        metaData->SetTitle(title);
    }
    std::string sample;
    // The sample name is passed on uncut, unlike in GetSampleName, and a path-like one also
    // becomes the name of the analysis.
    if (GetValue(K::s_sSampleName, sample)) {
        metaData->SetSampleName(sample);
        if (CountBackslashes(sample) >= 2)
            metaData->SetName(sample);
    }
    std::string name;
    // Without a name, one is formed from the last two folders of the path: "D:\data\set1\run4"
    // gives "set1\run4". CWriteYombaAnalysisFilter empties the name before its update in order to
    // get here.
    if (!metaData->GetName(name) || name.empty()) {
        std::string path;
        metaData->GetPathName(path);
        CStringHelper pathHelper(path);
        const std::string parent = CStringHelper(pathHelper.RemoveBackslashAtEnd()).GetPath();
        metaData->SetName(CStringHelper(parent).GetLastPartOfPath() + "\\" +
                          pathHelper.GetLastPartOfPath());
    }
}

void CYombaZOLTSegmentVarTab::GetAnalysisMetaData(
    const CPELTPtr<IAnalysisMetaData>& metaData) const {
    // The common version runs first and sets the sample name tested below. Unless that is
    // path-like, the name is then replaced, even if it was not empty, by the last folder alone:
    // "run4" where the common version gives "set1\run4".
    CYombaVarTab::GetAnalysisMetaData(metaData);
    std::string sample;
    metaData->GetSampleName(sample);
    if (CountBackslashes(sample) < 2) {
        std::string path;
        metaData->GetPathName(path);
        metaData->SetName(CStringHelper(path).GetLastPartOfPath());
    }
}

void CYombaVarTab::SetAnalysisMetaData(const CPELTPtr<IAnalysisMetaData>& metaData) {
    if (!metaData)
        Missing();
    // Only the title and the comments travel back into the table. Instrument, user, method and
    // sample name are read from it by GetAnalysisMetaData but are not returned.
    std::string text;
    if (metaData->GetTitle(text))
        SetTitle(text);
    if (metaData->GetComment1(text))
        SetComment1(text);
    if (metaData->GetComment2(text))
        SetComment2(text);
    if (metaData->GetComment3(text))
        SetComment3(text);
}

void CYombaVarTab::GetSpectrumMetaData(const CPELTPtr<ISpectrumMetaData>& metaData) const {
    if (!metaData)
        Missing();
    std::string path;
    metaData->GetFilePath(path);
    CStringHelper file(path);
    const std::string fileName = file.GetFileName();
    std::string name;
    // The spectrum is named after its folder, which lies at a different depth for each file. For
    // raw data, "D:\run4\1SRef\fid" gives "1SRef" directly from the file's folder.
    if (EqualsNoCase(fileName, "fid")) {
        name = CStringHelper(file.GetDir()).GetLastPartOfPath();
    } else if (EqualsNoCase(fileName, "1r")) {
        // The processing folder, "pdata", then the spectrum folder.
        std::string folder = file.GetDir();
        // For "D:\run4\1SRef\pdata\1\1r" the file's folder is "pdata\1"; the first step up gives
        // "pdata" and the second "1SRef". The trailing backslash is removed each time so that a
        // step really leaves one folder.
        for (int up = 0; up < 2; ++up)
            folder = CStringHelper(CStringHelper(folder).RemoveBackslashAtEnd()).GetDir();
        name = CStringHelper(folder).GetLastPartOfPath();
    }
    if (name.empty())
        name = "1SRef";
    // Fills the cache that GetExpNo reads, if it is still empty. Here a sample name that is not
    // path-like falls back to the folder name, so "1SRef" gives 1, where GetExpNo alone would
    // settle on 0. Without any sample name the number stays 0.
    if (m_nExpNo == -1) {
        m_nExpNo = 0;
        std::string sample;
        if (GetValue(K::s_sSampleName, sample))
            m_nExpNo = LeadingInteger(
                CountBackslashes(sample) < 2 ? name : CStringHelper(sample).GetPartOfPath(3));
    }
    metaData->SetName(name);
}

void CYombaVarTab::SetSpectrumMetaData(const CPELTPtr<ISpectrumMetaData>& metaData) {
    // Spectrum metadata put nothing back into the table; a null object is still refused, as in the
    // other setters.
    if (!metaData)
        Missing();
}

void CYombaVarTab::GetPeakListMetaData(const CPELTPtr<IPeakListMetaData>& metaData) const {
    if (!metaData)
        Missing();
    // A stored 0 is passed on as well, since this read knows no placeholder.
    int shots = 0;
    if (GetValue("NoSHOTS", shots))
        metaData->SetCountOfAveragedSpectra(static_cast<uint32_t>(shots));
}

void CYombaVarTab::SetPeakListMetaData(const CPELTPtr<IPeakListMetaData>& metaData) {
    if (!metaData)
        Missing();
}

// ---- kinds ----

void CYombaMSSpectrumVarTab::SetCalibrationConstants(
    const CPELTPtr<ICalibrationConstants>& constants) {
    CYombaVarTab::SetCalibrationConstants(constants);
    // Comes after the constants, so where both steps write the same name the compatibility value
    // is the one that stays. The other kinds keep the same order.
    SetYombaCompatibilityValues(eMSSpectrum, false);
}

void CYombaZOLTSegmentVarTab::SetCalibrationConstants(
    const CPELTPtr<ICalibrationConstants>& constants) {
    if (!constants)
        Missing();
    const QUOR::CCalibrationConstants& held = constants->GetCalibrationConstants();
    // Segment tables accept constants of the PSD class only. Others are ignored without an error,
    // and the common version is not called, so neither constants nor compatibility values change.
    if (held.GetClassID() != QUOR::CCalibrationConstants::PSD)
        return;
    // The PSD class wraps a set of TOF constants, and those are what the table stores.
    SetTOFCalibrationConstants(
        static_cast<const QUOR::CPSDCalibrationConstants&>(held).m_tofConstants);
    SetYombaCompatibilityValues(eZoltSegmentSpectrum, false);
}

void CYombaZOLTVarTab::SetCalibrationConstants(const CPELTPtr<ICalibrationConstants>& constants) {
    CYombaVarTab::SetCalibrationConstants(constants);
    SetYombaCompatibilityValues(eZoltSpectrum, true);
}

void CYombaVREKVarTab::SetCalibrationConstants(const CPELTPtr<ICalibrationConstants>& constants) {
    if (!constants)
        Missing();
    const QUOR::CCalibrationConstants& held = constants->GetCalibrationConstants();
    // Constants of the VREK class are unwrapped and stored with the values for that spectrum type,
    // and the method ends there. With other constants the table is filled like a ZOLT spectrum.
    if (held.GetClassID() == QUOR::CCalibrationConstants::VREK) {
        SetTOFCalibrationConstants(
            static_cast<const QUOR::CVREKCalibrationConstants&>(held).m_tofConstants);
        SetYombaCompatibilityValues(eVrekSpectrum, false);
        return;
    }
    CYombaVarTab::SetCalibrationConstants(constants);
    // The flag follows the kind of constants here, whereas CYombaZOLTVarTab passes true for all of
    // them.
    SetYombaCompatibilityValues(eZoltSpectrum,
                                held.GetClassID() == QUOR::CCalibrationConstants::LINEAR);
}

double CYombaMSMSVarTab::GetParentMass() const {
    // Reading throws if the variable is missing, while SetParentMass creates the entry when the
    // definition allows it.
    return GetRealOrThrow("Parent");
}
void CYombaMSMSVarTab::SetParentMass(double mass) {
    SetNewValue("Parent", CValue::Create(mass));
}

// ---- factory ----

CPELTPtr<IVarTabFactory> CVarTabFactory::Create(const std::string& definitionPath) {
    return CPELTPtr<IVarTabFactory>(new CVarTabFactory(definitionPath));
}

CPELTPtr<IObject> CVarTabFactory::Clone() const {
    return CPELTPtr<IObject>(static_cast<IVarTabFactory*>(new CVarTabFactory(*this)));
}

void CVarTabFactory::UpdateDefinition(std::vector<std::string> collections) {
    // Sorting makes the comparison independent of the order in which the collections are listed.
    // The test of the pointer makes the first call load even when the list is empty and so equals
    // the initial one.
    std::sort(collections.begin(), collections.end());
    if (m_pDefinition && collections == m_LoadedCollections)
        return;
    VEXA::SORV::CSORVErrorHandler::SetErrorThrow(true);
    // Both members are cleared before loading. If the load throws, no old definition remains under
    // a wrong list, and the next call tries again.
    m_pDefinition.reset();
    m_LoadedCollections.clear();
    try {
        VEXA::SORV::IParameterDefinition::Create(m_pDefinition, m_sDefinitionPath, collections);
    } catch (const VEXA::SORV::CSORVBaseException& e) {
        PELTError<kReadFailed>::Args<2>::Error(std::string(e.what()), e.GetFileName());
    }
    // Covers a load that ends without an exception and still delivers no definition.
    if (!m_pDefinition)
        PELTError<kNoParameterDefinition>::Args<0>::Error();
    // Recorded only once the load has succeeded, because this list is what lets later calls skip
    // it.
    m_LoadedCollections = std::move(collections);
}

CPELTPtr<IVarTab> CVarTabFactory::CreateVarTab(_ESpectrumType type) {
    std::vector<std::string> collections;
    // Types not listed leave the list empty, and the definition is then loaded with no collection
    // named. Only the last definition is kept, so creating an MS table, a ZOLT table and another
    // MS table loads three times, while MS followed by VREK loads once.
    switch (type) {
    case eMSSpectrum:
    case eZoltSegmentSpectrum:
    case eVrekSpectrum:
        collections = {"common_parameter_collection", "ms_parameter_collection"};
        break;
    case eZoltSpectrum:
        collections = {"common_parameter_collection"};
        break;
    default:
        break;
    }
    // Has to come before the second switch, since the tables created there take m_pDefinition as
    // it stands at that moment.
    UpdateDefinition(collections);
    CPELTPtr<IVarTab> table;
    switch (type) {
    case eMSSpectrum:
        table = CYombaMSSpectrumVarTab::Create(m_pDefinition);
        break;
    case eZoltSegmentSpectrum:
        table = CYombaZOLTSegmentVarTab::Create(m_pDefinition);
        break;
    case eZoltSpectrum:
        table = CYombaZOLTVarTab::Create(m_pDefinition);
        break;
    case eVrekSpectrum:
        table = CYombaVREKVarTab::Create(m_pDefinition);
        break;
    default:
        table = CYombaVarTab::Create(m_pDefinition);
        break;
    }
    if (!table)
        PELTError<kNoVarTabForType>::Args<0>::Error();
    return table;
}

} // namespace VEXA::PELT
