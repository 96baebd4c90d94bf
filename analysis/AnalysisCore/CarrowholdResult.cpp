#include "analysis/AnalysisCore/CarrowholdResult.h"

#include "app/support/XMLDocument.h"

#include <limits>

namespace VEXA::PEAKORA {

using K = CarrowholdResultConstants;
using R = CHResultConstants;
using E = CHErrorConstants;

namespace {

// Stores the integer attribute under the key when the row has it.
void StoreInteger(CCarrowholdResult& result, const CXMLElement& row, const std::string& attribute,
                  const std::string& key) {
    std::string text;
    if (row.GetAttributeValue(attribute, text))
        result.SetIntegerValue(key, CCarrowholdResult::ReadInteger(text));
}

void StoreText(CCarrowholdResult& result, const CXMLElement& row, const std::string& attribute,
               const std::string& key) {
    std::string text;
    if (row.GetAttributeValue(attribute, text))
        result.SetStringValue(key, text);
}

} // namespace

CCarrowholdResult::CCarrowholdResult(const std::string& xml) {
    SetXML(xml);
}

CPELTPtr<ICarrowholdResult> CCarrowholdResult::Create(const std::string& xml) {
    auto* made = new CCarrowholdResult(xml);
    CPELTPtr<ICarrowholdResult> held(static_cast<ICarrowholdResult*>(made));
    // Reading does not count as a change of the object.
    made->ResetModified();
    made->SwitchNotificationOn();
    return held;
}

CPELTPtr<ICarrowholdResult> CCarrowholdResult::CreateFailure(int code, const std::string& message) {
    auto* made = new CCarrowholdResult(std::string());
    CPELTPtr<ICarrowholdResult> held(static_cast<ICarrowholdResult*>(made));
    made->m_bError = true;
    made->m_bReply = true;
    made->SetIntegerValue(K::s_sErrorCode, code);
    made->SetStringValue(K::s_sErrorMessage, message);
    made->ResetModified();
    made->SwitchNotificationOn();
    return held;
}

CPELTPtr<IObject> CCarrowholdResult::Clone() const {
    auto* made = new CCarrowholdResult(*this);
    CPELTPtr<IObject> held(static_cast<IObject*>(static_cast<ICarrowholdResult*>(made)));
    made->SwitchNotificationOn();
    return held;
}

int CCarrowholdResult::ReadInteger(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' ||
                               text[i] == '\r' || text[i] == '\v' || text[i] == '\f'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > int64_t{std::numeric_limits<int>::max()} + 1)
            value = int64_t{std::numeric_limits<int>::max()} + 1;
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<int>::max())
        value = std::numeric_limits<int>::max();
    return static_cast<int>(value);
}

void CCarrowholdResult::SetXML(const std::string& xml) {
    CXMLDocument document;
    // A text that does not parse leaves an empty document: a reply without values.
    (void)document.SetXMLString(xml);
    m_bReply = false;

    CXMLElement error;
    if (document.GetElement(E::s_sError, error, 0)) {
        m_bError = true;
        m_bReply = true;
        CXMLElement inner;
        if (error.GetElement(E::s_sError, inner, 0)) {
            StoreInteger(*this, inner, E::s_sCode, K::s_sErrorCode);
            SetStringValue(K::s_sErrorMessage, inner.GetText());
        }
        return;
    }
    m_bError = false;
    CXMLElement result;
    if (!document.GetElement(R::s_sResult, result, 0))
        return;
    m_bReply = true;

    CXMLElement row;
    if (result.GetElementWithAttribute(R::s_sDBEntry, R::s_sTableName, R::s_sTableNameMSData,
                                       row)) {
        StoreInteger(*this, row, R::s_sID, K::s_sMSDataID);
        std::string action;
        if (row.GetAttributeValue(R::s_sAction, action))
            SetIntegerValue(K::s_sMSDataAction, action == s_sActionInsert   ? eMSDataActionInsert
                                                : action == s_sActionUpdate ? eMSDataActionUpdate
                                                                            : eMSDataActionUnknown);
    }
    if (result.GetElementWithAttribute(R::s_sDBEntry, R::s_sTableName, R::s_sTableNameMaldiSpot,
                                       row))
        StoreInteger(*this, row, R::s_sID, K::s_sMaldiSpotID);
    if (result.GetElementWithAttribute(R::s_sDBEntry, R::s_sTableName, R::s_sTableNameGelSpot,
                                       row)) {
        StoreInteger(*this, row, R::s_sID, K::s_sGelSpotID);
        StoreInteger(*this, row, R::s_sNumber, K::s_sGelSpotNumber);
        StoreText(*this, row, R::s_sName, K::s_sGelSpotName);
        StoreText(*this, row, R::s_sGelName, K::s_sGelSpotGelName);
    }
    // One pass over the rows: fetching each by its index would walk from the first
    // row every time.
    for (const platform::xml::Node& node : result.GetNode().GetElementsByTagName(R::s_sDBEntry)) {
        std::string name;
        if (!CXMLElement(node).GetAttributeValue(R::s_sTableName, name))
            ++m_nUnnamedRows;
    }
}

bool CCarrowholdResult::GetErrorCode(int& code) const {
    return GetIntegerValue(K::s_sErrorCode, code);
}
bool CCarrowholdResult::GetErrorMessage(std::string& message) const {
    return GetStringValue(K::s_sErrorMessage, message);
}
bool CCarrowholdResult::GetMSDataID(int& id) const {
    return GetIntegerValue(K::s_sMSDataID, id);
}
bool CCarrowholdResult::GetMSDataAction(EMSDataActionType& action) const {
    int value = 0;
    if (!GetIntegerValue(K::s_sMSDataAction, value))
        return false;
    action = static_cast<EMSDataActionType>(value);
    return true;
}
bool CCarrowholdResult::GetMaldiSpotID(int& id) const {
    return GetIntegerValue(K::s_sMaldiSpotID, id);
}
bool CCarrowholdResult::GetGelSpotID(int& id) const {
    return GetIntegerValue(K::s_sGelSpotID, id);
}
bool CCarrowholdResult::GetGelSpotNumber(int& number) const {
    return GetIntegerValue(K::s_sGelSpotNumber, number);
}
bool CCarrowholdResult::GetGelSpotName(std::string& name) const {
    return GetStringValue(K::s_sGelSpotName, name);
}
bool CCarrowholdResult::GetGelSpotGelName(std::string& name) const {
    return GetStringValue(K::s_sGelSpotGelName, name);
}

} // namespace VEXA::PEAKORA
