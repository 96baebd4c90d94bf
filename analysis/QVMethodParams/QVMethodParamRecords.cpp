#include "analysis/QVMethodParams/QVMethodParamRecords.h"

#include "analysis/QVMethodParams/MethodParamConstants.h"
#include "analysis/QVMethodParams/MethodParamsErrors.h"
#include "analysis/QVMethodParams/QVMethodParamsStrings.h"

#include <algorithm>
#include <cmath>

namespace VEXA::PKMETHODPARAMS {

using C = MethodParamConstants;

namespace {

constexpr double kRelativeTolerance = 2.220446049250313e-16; // 2^-52

void CheckName(const CXMLElement& element, const std::string& expected, int line) {
    const std::string found = element.GetName();
    if (found != expected)
        ThrowWrongElement(found, expected, __FILE__, line);
}

// A value keeps what it held when its element is missing or does not read.
template <class T> void Read(const CXMLElement& element, const std::string& tag, T& value) {
    T read = value;
    if (element.GetElementValue(tag, read))
        value = read;
}

// An enumeration read through an integer that starts at the given value and is stored
// whenever the element exists, also when its text is no number.
template <class E>
void ReadThroughInt(const CXMLElement& element, const std::string& tag, int32_t start, E& value) {
    std::string text;
    if (!element.GetElementValue(tag, text))
        return;
    int32_t number = start;
    XMLText::ToInt(text, number);
    value = static_cast<E>(number);
}

// The sub-record's element below the record's element, when there is one.
template <class R> void ReadSub(const CXMLElement& element, const std::string& tag, R& record) {
    CXMLElement sub;
    if (element.GetElement(tag, sub, 0))
        record.FromXMLElement(sub);
}

} // namespace

bool EqualReals(double a, double b) {
    return std::fabs(a - b) <= kRelativeTolerance * std::max(std::fabs(a), std::fabs(b));
}

// ================================================================== processing

CQVMethodProcParams::CQVMethodProcParams()
    : m_dSmoothingWidth(0.2), m_eSmoothingAlgorithm(eSmoothSavitzkyGolay), m_iSmoothingCycles(1),
      m_dBaselineFlatness(0.8), m_bReplaceOriginalSpectrum(true) {}

CQVMethodProcParams::~CQVMethodProcParams() = default;

CXMLElement CQVMethodProcParams::ToXMLElement(const CXMLDocument& document) const {
    CXMLElement element = document.CreateElement(C::s_sProcessingParameter);
    element.AddElement(C::s_sBaselineFlatness, m_dBaselineFlatness);
    element.AddElement(C::s_sSmoothingWidth, m_dSmoothingWidth);
    element.AddElement(C::s_sSmoothingAlgorithm, static_cast<int32_t>(m_eSmoothingAlgorithm));
    element.AddElement(C::s_sSmoothingCycles, m_iSmoothingCycles);
    element.AddElement(C::s_sReplaceOriginalSpectrum, m_bReplaceOriginalSpectrum);
    return element;
}

void CQVMethodProcParams::FromXMLElement(CXMLElement& element) {
    CheckName(element, C::s_sProcessingParameter, __LINE__);
    Read(element, C::s_sBaselineFlatness, m_dBaselineFlatness);
    Read(element, C::s_sSmoothingWidth, m_dSmoothingWidth);
    ReadThroughInt(element, C::s_sSmoothingAlgorithm, 0, m_eSmoothingAlgorithm);
    Read(element, C::s_sSmoothingCycles, m_iSmoothingCycles);
    Read(element, C::s_sReplaceOriginalSpectrum, m_bReplaceOriginalSpectrum);
}

bool operator==(const CQVMethodProcParams& a, const CQVMethodProcParams& b) {
    return EqualReals(a.m_dSmoothingWidth, b.m_dSmoothingWidth) &&
           a.m_eSmoothingAlgorithm == b.m_eSmoothingAlgorithm &&
           a.m_iSmoothingCycles == b.m_iSmoothingCycles &&
           EqualReals(a.m_dBaselineFlatness, b.m_dBaselineFlatness) &&
           a.m_bReplaceOriginalSpectrum == b.m_bReplaceOriginalSpectrum;
}

// ================================================================== display

CQVMethodDisplayParams::CQVMethodDisplayParams() : m_iMassPrecision(1) {}

CQVMethodDisplayParams::~CQVMethodDisplayParams() = default;

CXMLElement CQVMethodDisplayParams::ToXMLElement(const CXMLDocument& document) const {
    CXMLElement element = document.CreateElement(C::s_sDisplayParameter);
    element.AddElement(C::s_sMassPrecision, m_iMassPrecision);
    return element;
}

void CQVMethodDisplayParams::FromXMLElement(CXMLElement& element) {
    CheckName(element, C::s_sDisplayParameter, __LINE__);
    Read(element, C::s_sMassPrecision, m_iMassPrecision);
}

bool operator==(const CQVMethodDisplayParams& a, const CQVMethodDisplayParams& b) {
    return a.m_iMassPrecision == b.m_iMassPrecision;
}

// ================================================================== column layout

tagColumnDescription& CColumnDescriptionMap::operator[](int32_t id) {
    const auto found = find(id);
    if (found != end())
        return found->second;
    const uint32_t bucket = BucketOf(id);
    const auto at = std::find_if(m_Entries.begin(), m_Entries.end(),
                                 [&](const value_type& e) { return BucketOf(e.first) >= bucket; });
    return m_Entries.insert(at, value_type(id, tagColumnDescription()))->second;
}

CColumnDescriptionMap::iterator CColumnDescriptionMap::find(int32_t id) {
    return std::find_if(m_Entries.begin(), m_Entries.end(),
                        [&](const value_type& e) { return e.first == id; });
}

CColumnDescriptionMap::const_iterator CColumnDescriptionMap::find(int32_t id) const {
    return std::find_if(m_Entries.begin(), m_Entries.end(),
                        [&](const value_type& e) { return e.first == id; });
}

CQVMethodLayoutParams::CQVMethodLayoutParams() = default;

CQVMethodLayoutParams::CQVMethodLayoutParams(const CQVMethodLayoutParams& other)
    : m_aColumnIDs(other.m_aColumnIDs), m_aColumnWidths(other.m_aColumnWidths),
      m_mapColumnDescriptions(other.m_mapColumnDescriptions) {}

CQVMethodLayoutParams::~CQVMethodLayoutParams() = default;

CQVMethodLayoutParams& CQVMethodLayoutParams::operator=(const CQVMethodLayoutParams& other) {
    if (this != &other) {
        m_aColumnIDs = other.m_aColumnIDs;
        m_aColumnWidths = other.m_aColumnWidths;
        m_mapColumnDescriptions = other.m_mapColumnDescriptions;
    }
    return *this;
}

CXMLElement CQVMethodLayoutParams::ToXMLElement(const CXMLDocument& document) const {
    CXMLElement element = document.CreateElement(C::s_sLayoutParameter);
    const size_t count = std::min(m_aColumnIDs.size(), m_aColumnWidths.size());
    for (size_t i = 0; i < count; ++i) {
        CXMLElement column = document.CreateElement(C::s_sColumnLayout);
        column.AddAttribute(C::s_sColumnID, m_aColumnIDs[i]);
        column.AddAttribute(C::s_sColumnWidth, m_aColumnWidths[i]);
        element.AddElement(column);
    }
    return element;
}

void CQVMethodLayoutParams::FromXMLElement(CXMLElement& element) {
    CheckName(element, C::s_sLayoutParameter, __LINE__);
    m_aColumnIDs.clear();
    m_aColumnWidths.clear();
    const int32_t count = element.GetCountOfElements(C::s_sColumnLayout);
    for (int32_t i = 0; i < count; ++i) {
        CXMLElement column;
        if (!element.GetElement(C::s_sColumnLayout, column, i))
            continue;
        int32_t id = 0;
        int32_t width = 0;
        // A column needs both numbers; one lacking either is passed over.
        if (column.GetAttributeValue(C::s_sColumnID, id) &&
            column.GetAttributeValue(C::s_sColumnWidth, width)) {
            m_aColumnIDs.push_back(id);
            m_aColumnWidths.push_back(width);
        }
    }
}

void CQVMethodLayoutParams::FillMap() const {
    if (m_mapColumnDescriptions.empty())
        FillMapImpl();
}

bool CQVMethodLayoutParams::GetColumnDescription(int32_t id,
                                                 tagColumnDescription& description) const {
    FillMap();
    const auto it = m_mapColumnDescriptions.find(id);
    if (it == m_mapColumnDescriptions.end())
        return false;
    description = it->second;
    return true;
}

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
        GetShortString(id, text);
        names.push_back(text);
    }
}

std::string CQVMethodLayoutParams::FormatLongDescription(const tagColumnDescription& description) {
    return description.m_sLongDescription + " ( " + description.m_sShortDescription + ")";
}

void CQVMethodLayoutParams::GetAllHeaderNames(std::vector<std::string>& names) const {
    FillMap();
    names.clear();
    for (const auto& [id, description] : m_mapColumnDescriptions)
        names.push_back(FormatLongDescription(description));
}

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

int32_t CQVMethodLayoutParams::GetNumHeader() const {
    FillMap();
    return static_cast<int32_t>(m_mapColumnDescriptions.size());
}

void CQVMethodLayoutParams::ConvertColumnStringToType(const std::vector<std::string>& texts) {
    constexpr int32_t kDefaultWidth = 80;
    FillMap();
    m_aColumnIDs.clear();
    for (const std::string& text : texts) {
        for (const auto& [id, description] : m_mapColumnDescriptions) {
            if (description.m_sShortDescription == text ||
                FormatLongDescription(description) == text) {
                m_aColumnIDs.push_back(id);
                break;
            }
        }
    }
    // One width per text, not per matched column: the list the texts came from keeps its
    // widths in place.
    m_aColumnWidths.resize(texts.size(), kDefaultWidth);
}

bool operator==(const CQVMethodLayoutParams& a, const CQVMethodLayoutParams& b) {
    return a.m_aColumnIDs == b.m_aColumnIDs && a.m_aColumnWidths == b.m_aColumnWidths;
}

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
    return CQVMethodLayoutParams::operator=(other);
}

CQVMethodMassListLayoutParams::~CQVMethodMassListLayoutParams() = default;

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

CXMLElement CBuildingBlockParams::ToXMLElement(const CXMLDocument& document) const {
    CXMLElement element = document.CreateElement(C::s_sBuildingBlockParameter);
    element.AddElement(C::s_sBuildingBlockName, m_sName);
    element.AddElement(C::s_sBuildingBlock, m_vBuildingBlocks);
    return element;
}

void CBuildingBlockParams::FromXMLElement(CXMLElement& element) {
    CheckName(element, C::s_sBuildingBlockParameter, __LINE__);
    Read(element, C::s_sBuildingBlockName, m_sName);
    // The list is replaced, not merged.
    m_vBuildingBlocks.clear();
    element.GetElementValue(C::s_sBuildingBlock, m_vBuildingBlocks);
}

bool operator==(const CBuildingBlockParams& a, const CBuildingBlockParams& b) {
    return a.m_sName == b.m_sName && a.m_vBuildingBlocks == b.m_vBuildingBlocks;
}

// ================================================================== apex

CQVMethodMassListApex::CQVMethodMassListApex()
    : m_dPeakWidth(0.2), m_dThreshSN(4.0), m_dRelThresholdBasePeak(0.0), m_iMaxNumberOfPeaks(500),
      m_bAssureBaselineSubtraction(true) {}

CQVMethodMassListApex::~CQVMethodMassListApex() = default;

CXMLElement CQVMethodMassListApex::ToXMLElement(const CXMLDocument& document) const {
    CXMLElement element = document.CreateElement(C::s_sApexParameter);
    element.AddElement(C::s_sPeakWidth, m_dPeakWidth);
    element.AddElement(C::s_sThreshSN, m_dThreshSN);
    element.AddElement(C::s_sRelativeThresholdBasePeak, m_dRelThresholdBasePeak);
    element.AddElement(C::s_sMaxNumberOfPeaks, m_iMaxNumberOfPeaks);
    element.AddElement(C::s_sAssureBaselineSubtraction, m_bAssureBaselineSubtraction);
    return element;
}

void CQVMethodMassListApex::FromXMLElement(CXMLElement& element) {
    CheckName(element, C::s_sApexParameter, __LINE__);
    Read(element, C::s_sPeakWidth, m_dPeakWidth);
    Read(element, C::s_sThreshSN, m_dThreshSN);
    Read(element, C::s_sRelativeThresholdBasePeak, m_dRelThresholdBasePeak);
    Read(element, C::s_sMaxNumberOfPeaks, m_iMaxNumberOfPeaks);
    Read(element, C::s_sAssureBaselineSubtraction, m_bAssureBaselineSubtraction);
}

void CQVMethodMassListApex::SetDefaultPeakPickingParams() {
    m_iMaxNumberOfPeaks = 0;
    m_bAssureBaselineSubtraction = false;
    m_dThreshSN = 0.0;
    m_dRelThresholdBasePeak = 0.0;
}

bool operator==(const CQVMethodMassListApex& a, const CQVMethodMassListApex& b) {
    return EqualReals(a.m_dPeakWidth, b.m_dPeakWidth) && EqualReals(a.m_dThreshSN, b.m_dThreshSN) &&
           EqualReals(a.m_dRelThresholdBasePeak, b.m_dRelThresholdBasePeak) &&
           a.m_iMaxNumberOfPeaks == b.m_iMaxNumberOfPeaks &&
           a.m_bAssureBaselineSubtraction == b.m_bAssureBaselineSubtraction;
}

// ================================================================== centroid

CQVMethodMassListCentroid::CQVMethodMassListCentroid()
    : m_dPeakWidth(0.2), m_dThreshSN(4.0), m_dRelThresholdBasePeak(0.0), m_dCentroidPercent(80.0),
      m_iMaxNumberOfPeaks(500), m_bAssureBaselineSubtraction(true) {}

CQVMethodMassListCentroid::~CQVMethodMassListCentroid() = default;

CXMLElement CQVMethodMassListCentroid::ToXMLElement(const CXMLDocument& document) const {
    CXMLElement element = document.CreateElement(C::s_sCentroidParameter);
    element.AddElement(C::s_sPeakWidth, m_dPeakWidth);
    element.AddElement(C::s_sThreshSN, m_dThreshSN);
    element.AddElement(C::s_sRelativeThresholdBasePeak, m_dRelThresholdBasePeak);
    element.AddElement(C::s_sCentroidPercent, m_dCentroidPercent);
    element.AddElement(C::s_sMaxNumberOfPeaks, m_iMaxNumberOfPeaks);
    element.AddElement(C::s_sAssureBaselineSubtraction, m_bAssureBaselineSubtraction);
    return element;
}

void CQVMethodMassListCentroid::FromXMLElement(CXMLElement& element) {
    CheckName(element, C::s_sCentroidParameter, __LINE__);
    Read(element, C::s_sPeakWidth, m_dPeakWidth);
    Read(element, C::s_sThreshSN, m_dThreshSN);
    Read(element, C::s_sRelativeThresholdBasePeak, m_dRelThresholdBasePeak);
    Read(element, C::s_sCentroidPercent, m_dCentroidPercent);
    Read(element, C::s_sMaxNumberOfPeaks, m_iMaxNumberOfPeaks);
    Read(element, C::s_sAssureBaselineSubtraction, m_bAssureBaselineSubtraction);
}

void CQVMethodMassListCentroid::SetDefaultPeakPickingParams() {
    m_iMaxNumberOfPeaks = 0;
    m_bAssureBaselineSubtraction = false;
    m_dThreshSN = 0.0;
    m_dRelThresholdBasePeak = 0.0;
    m_dCentroidPercent = 80.0;
}

bool operator==(const CQVMethodMassListCentroid& a, const CQVMethodMassListCentroid& b) {
    return EqualReals(a.m_dPeakWidth, b.m_dPeakWidth) && EqualReals(a.m_dThreshSN, b.m_dThreshSN) &&
           EqualReals(a.m_dRelThresholdBasePeak, b.m_dRelThresholdBasePeak) &&
           EqualReals(a.m_dCentroidPercent, b.m_dCentroidPercent) &&
           a.m_iMaxNumberOfPeaks == b.m_iMaxNumberOfPeaks &&
           a.m_bAssureBaselineSubtraction == b.m_bAssureBaselineSubtraction;
}

// ================================================================== isotope-pattern annotation

CQVMethodMassListQuilParams::CQVMethodMassListQuilParams()
    : m_dRelThresholdBasePeak(0.0), m_dGoodnessThreshold(1.0), m_dThreshSN(4.0),
      m_iMaxNumberOfPeaks(500), m_bRemoveFragments(false), m_dFragmentWidth(0.75) {}

CQVMethodMassListQuilParams::~CQVMethodMassListQuilParams() = default;

CXMLElement CQVMethodMassListQuilParams::ToXMLElement(const CXMLDocument& document) const {
    CXMLElement element = document.CreateElement(C::s_sQuilParameter);
    element.AddElement(C::s_sThreshSN, m_dThreshSN);
    element.AddElement(C::s_sRelativeThresholdBasePeak, m_dRelThresholdBasePeak);
    element.AddElement(C::s_sMaxNumberOfPeaks, m_iMaxNumberOfPeaks);
    element.AddElement(C::s_sGoodnessThreshold, m_dGoodnessThreshold);
    element.AddElement(C::s_sRemoveFragments, m_bRemoveFragments);
    element.AddElement(C::s_sFragmentWidth, m_dFragmentWidth);
    element.AddElement(m_BuildingBlocks.ToXMLElement(document));
    return element;
}

void CQVMethodMassListQuilParams::FromXMLElement(CXMLElement& element) {
    CheckName(element, C::s_sQuilParameter, __LINE__);
    Read(element, C::s_sThreshSN, m_dThreshSN);
    Read(element, C::s_sRelativeThresholdBasePeak, m_dRelThresholdBasePeak);
    Read(element, C::s_sMaxNumberOfPeaks, m_iMaxNumberOfPeaks);
    Read(element, C::s_sGoodnessThreshold, m_dGoodnessThreshold);
    Read(element, C::s_sRemoveFragments, m_bRemoveFragments);
    Read(element, C::s_sFragmentWidth, m_dFragmentWidth);
    ReadSub(element, C::s_sBuildingBlockParameter, m_BuildingBlocks);
}

void CQVMethodMassListQuilParams::SetDefaultPeakPickingParams() {
    m_iMaxNumberOfPeaks = 0;
    m_bRemoveFragments = false;
    m_dThreshSN = 0.0;
    m_dRelThresholdBasePeak = 0.0;
    m_dGoodnessThreshold = 0.0;
}

bool operator==(const CQVMethodMassListQuilParams& a, const CQVMethodMassListQuilParams& b) {
    return EqualReals(a.m_dRelThresholdBasePeak, b.m_dRelThresholdBasePeak) &&
           EqualReals(a.m_dGoodnessThreshold, b.m_dGoodnessThreshold) &&
           EqualReals(a.m_dThreshSN, b.m_dThreshSN) &&
           a.m_iMaxNumberOfPeaks == b.m_iMaxNumberOfPeaks &&
           a.m_BuildingBlocks == b.m_BuildingBlocks &&
           a.m_bRemoveFragments == b.m_bRemoveFragments &&
           EqualReals(a.m_dFragmentWidth, b.m_dFragmentWidth);
}

// ================================================================== sum

CQVMethodMassListSum::CQVMethodMassListSum()
    : m_dPeakWidth(0.1), m_dThreshSN(4.0), m_dRelThresholdBasePeak(0.0), m_iMaxNumberOfPeaks(500) {}

CQVMethodMassListSum::~CQVMethodMassListSum() = default;

CXMLElement CQVMethodMassListSum::ToXMLElement(const CXMLDocument& document) const {
    CXMLElement element = document.CreateElement(C::s_sSumParameter);
    element.AddElement(C::s_sPeakWidth, m_dPeakWidth);
    element.AddElement(C::s_sThreshSN, m_dThreshSN);
    element.AddElement(C::s_sRelativeThresholdBasePeak, m_dRelThresholdBasePeak);
    element.AddElement(C::s_sMaxNumberOfPeaks, m_iMaxNumberOfPeaks);
    return element;
}

void CQVMethodMassListSum::FromXMLElement(CXMLElement& element) {
    CheckName(element, C::s_sSumParameter, __LINE__);
    Read(element, C::s_sPeakWidth, m_dPeakWidth);
    Read(element, C::s_sThreshSN, m_dThreshSN);
    Read(element, C::s_sRelativeThresholdBasePeak, m_dRelThresholdBasePeak);
    Read(element, C::s_sMaxNumberOfPeaks, m_iMaxNumberOfPeaks);
}

void CQVMethodMassListSum::SetDefaultPeakPickingParams() {
    m_iMaxNumberOfPeaks = 0;
    m_dThreshSN = 0.0;
    m_dRelThresholdBasePeak = 0.0;
}

bool operator==(const CQVMethodMassListSum& a, const CQVMethodMassListSum& b) {
    return EqualReals(a.m_dPeakWidth, b.m_dPeakWidth) && EqualReals(a.m_dThreshSN, b.m_dThreshSN) &&
           EqualReals(a.m_dRelThresholdBasePeak, b.m_dRelThresholdBasePeak) &&
           a.m_iMaxNumberOfPeaks == b.m_iMaxNumberOfPeaks;
}

// ================================================================== peak finding

CQVMethodMassList::CQVMethodMassList() : m_iPeakFinderAlgorithm(ePeakFinderApex) {}

CQVMethodMassList::~CQVMethodMassList() = default;

CXMLElement CQVMethodMassList::ToXMLElement(const CXMLDocument& document) const {
    CXMLElement element = document.CreateElement(C::s_sPeakFinderParameter);
    element.AddElement(C::s_sPeakFinderAlgorithm, m_iPeakFinderAlgorithm);
    element.AddElement(m_Apex.ToXMLElement(document));
    element.AddElement(m_Centroid.ToXMLElement(document));
    element.AddElement(m_Quil.ToXMLElement(document));
    element.AddElement(m_Sum.ToXMLElement(document));
    return element;
}

void CQVMethodMassList::FromXMLElement(CXMLElement& element) {
    CheckName(element, C::s_sPeakFinderParameter, __LINE__);
    ReadThroughInt(element, C::s_sPeakFinderAlgorithm, 255, m_iPeakFinderAlgorithm);
    ReadSub(element, C::s_sApexParameter, m_Apex);
    ReadSub(element, C::s_sCentroidParameter, m_Centroid);
    ReadSub(element, C::s_sQuilParameter, m_Quil);
    ReadSub(element, C::s_sSumParameter, m_Sum);
}

void CQVMethodMassList::SetDefaultPeakPickingParams() {
    m_Apex.SetDefaultPeakPickingParams();
    m_Centroid.SetDefaultPeakPickingParams();
    m_Quil.SetDefaultPeakPickingParams();
    m_Sum.SetDefaultPeakPickingParams();
}

double CQVMethodMassList::GetRelThreshold() const {
    switch (m_iPeakFinderAlgorithm) {
    case ePeakFinderApex:
        return m_Apex.m_dRelThresholdBasePeak;
    case ePeakFinderCentroid:
        return m_Centroid.m_dRelThresholdBasePeak;
    case ePeakFinderQuil:
        return m_Quil.m_dRelThresholdBasePeak;
    case ePeakFinderSum:
        return m_Sum.m_dRelThresholdBasePeak;
    default:
        return 0.0;
    }
}

double CQVMethodMassList::GetSignalToNoiseThreshold() const {
    switch (m_iPeakFinderAlgorithm) {
    case ePeakFinderApex:
        return m_Apex.m_dThreshSN;
    case ePeakFinderCentroid:
        return m_Centroid.m_dThreshSN;
    case ePeakFinderQuil:
        return m_Quil.m_dThreshSN;
    case ePeakFinderSum:
        return m_Sum.m_dThreshSN;
    default:
        return 0.0;
    }
}

double CQVMethodMassList::GetCentroidPercent() const {
    return m_iPeakFinderAlgorithm == ePeakFinderCentroid ? m_Centroid.m_dCentroidPercent : 0.0;
}

double CQVMethodMassList::GetPeakWidth() const {
    switch (m_iPeakFinderAlgorithm) {
    case ePeakFinderApex:
        return m_Apex.m_dPeakWidth;
    case ePeakFinderCentroid:
        return m_Centroid.m_dPeakWidth;
    case ePeakFinderSum:
        return m_Sum.m_dPeakWidth;
    default:
        return 0.1;
    }
}

int32_t CQVMethodMassList::GetMaxNumberOfPeaks() const {
    switch (m_iPeakFinderAlgorithm) {
    case ePeakFinderApex:
        return m_Apex.m_iMaxNumberOfPeaks;
    case ePeakFinderCentroid:
        return m_Centroid.m_iMaxNumberOfPeaks;
    case ePeakFinderQuil:
        return m_Quil.m_iMaxNumberOfPeaks;
    case ePeakFinderSum:
        return m_Sum.m_iMaxNumberOfPeaks;
    default:
        return 0;
    }
}

bool CQVMethodMassList::AssureBaseLineSubtraction() const {
    switch (m_iPeakFinderAlgorithm) {
    case ePeakFinderApex:
        return m_Apex.m_bAssureBaselineSubtraction;
    case ePeakFinderCentroid:
        return m_Centroid.m_bAssureBaselineSubtraction;
    default:
        return false;
    }
}

bool operator==(const CQVMethodMassList& a, const CQVMethodMassList& b) {
    return a.m_iPeakFinderAlgorithm == b.m_iPeakFinderAlgorithm && a.m_Apex == b.m_Apex &&
           a.m_Centroid == b.m_Centroid && a.m_Quil == b.m_Quil && a.m_Sum == b.m_Sum;
}

// ================================================================== MS recalibration

CQVMethodMSRecalibrationParams::CQVMethodMSRecalibrationParams()
    : m_eCalibrationStrategy(eCalibrantListCalibration),
      m_ePreCalibrationStrategy(eUserDefinedTolerance), m_bQuadraticCalibration(false),
      m_dTolerancePPM(500.0) {}

CQVMethodMSRecalibrationParams::~CQVMethodMSRecalibrationParams() = default;

CXMLElement CQVMethodMSRecalibrationParams::ToXMLElement(const CXMLDocument& document) const {
    CXMLElement element = document.CreateElement(C::s_sMSRecalibrationParameter);
    element.AddElement(C::s_sCalibrationStrategy, static_cast<int32_t>(m_eCalibrationStrategy));
    element.AddElement(C::s_sPreCalibrationStrategy,
                       static_cast<int32_t>(m_ePreCalibrationStrategy));
    element.AddElement(C::s_sCalibrationListName, m_sListName);
    element.AddElement(C::s_sQuadraticCalibration, m_bQuadraticCalibration);
    element.AddElement(C::s_sMassTolerance, m_dTolerancePPM);
    return element;
}

void CQVMethodMSRecalibrationParams::FromXMLElement(CXMLElement& element) {
    CheckName(element, C::s_sMSRecalibrationParameter, __LINE__);
    ReadThroughInt(element, C::s_sCalibrationStrategy, m_eCalibrationStrategy,
                   m_eCalibrationStrategy);
    ReadThroughInt(element, C::s_sPreCalibrationStrategy, m_ePreCalibrationStrategy,
                   m_ePreCalibrationStrategy);
    Read(element, C::s_sCalibrationListName, m_sListName);
    Read(element, C::s_sQuadraticCalibration, m_bQuadraticCalibration);
    Read(element, C::s_sMassTolerance, m_dTolerancePPM);
}

bool operator==(const CQVMethodMSRecalibrationParams& a, const CQVMethodMSRecalibrationParams& b) {
    return a.m_eCalibrationStrategy == b.m_eCalibrationStrategy &&
           a.m_ePreCalibrationStrategy == b.m_ePreCalibrationStrategy &&
           a.m_bQuadraticCalibration == b.m_bQuadraticCalibration &&
           a.m_sListName == b.m_sListName && EqualReals(a.m_dTolerancePPM, b.m_dTolerancePPM);
}

// ================================================================== fragment pasting

CPKMethodZOLTPasteParams::CPKMethodZOLTPasteParams()
    : m_bSmooth(false), m_bSubtractBaseline(false) {}

CPKMethodZOLTPasteParams::~CPKMethodZOLTPasteParams() = default;

CXMLElement CPKMethodZOLTPasteParams::ToXMLElement(const CXMLDocument& document) const {
    CXMLElement element = document.CreateElement(C::s_sZOLTPasteParameter);
    element.AddElement(C::s_sZOLTSmooth, m_bSmooth);
    element.AddElement(C::s_sZOLTSubtractBaseline, m_bSubtractBaseline);
    return element;
}

void CPKMethodZOLTPasteParams::FromXMLElement(CXMLElement& element) {
    CheckName(element, C::s_sZOLTPasteParameter, __LINE__);
    Read(element, C::s_sZOLTSmooth, m_bSmooth);
    Read(element, C::s_sZOLTSubtractBaseline, m_bSubtractBaseline);
}

bool CPKMethodZOLTPasteParams::operator==(const CPKMethodZOLTPasteParams& other) const {
    return m_bSmooth == other.m_bSmooth && m_bSubtractBaseline == other.m_bSubtractBaseline;
}

} // namespace VEXA::PKMETHODPARAMS
