/*
 * Turns the XML text of a database reply into a map of named values. The constructor passes the
 * text to SetXML, where a ReplyReader collects raw attribute strings and message text; once the
 * whole text has been read successfully, they are converted and stored under the K keys, from
 * which the getters answer. Create, CreateFailure and Clone are the public ways to obtain an
 * object, and each switches change notification on last, after the values are in place. An error
 * takes precedence over a result in the same text.
 */
#include "analysis/AnalysisCore/CarrowholdResult.h"

#include "platform/crt/Format.h"
#include "platform/xml/Dom.h"

#include <limits>
#include <optional>
#include <string_view>
#include <vector>

namespace VEXA::PEAKORA {

using K = CarrowholdResultConstants;
using R = CHResultConstants;
using E = CHErrorConstants;

CCarrowholdResult::CCarrowholdResult(const std::string& xml) {
    SetXML(xml);
}

CPELTPtr<ICarrowholdResult> CCarrowholdResult::Create(const std::string& xml) {
    auto* made = new CCarrowholdResult(xml);
    // The smart pointer takes charge of the object before anything else is called on it; made then
    // serves to reach the class's own members.
    CPELTPtr<ICarrowholdResult> held(static_cast<ICarrowholdResult*>(made));
    // Reading does not count as a change of the object.
    made->ResetModified();
    made->SwitchNotificationOn();
    return held;
}

// The flags are set by hand after construction, because SetXML clears both at its start. Code and
// message go in before ResetModified, so that storing them does not leave the finished object
// marked as changed.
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
    // The two casts fix the path to IObject through ICarrowholdResult, the same base that
    // GetModifiedObject hands out.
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
    // At most one sign is taken: "--5" stops at the second sign and gives 0.
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Holding at 2147483648, one above the largest int, keeps the 64-bit value from
        // overflowing on a long run of digits and still leaves room for the smallest int:
        // "-2147483648" negates to exactly that limit, while "2147483648" is lowered to 2147483647
        // after the loop.
        if (value > int64_t{std::numeric_limits<int>::max()} + 1)
            value = int64_t{std::numeric_limits<int>::max()} + 1;
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<int>::max())
        value = std::numeric_limits<int>::max();
    return static_cast<int>(value);
}

namespace {

// What the reply gives, gathered in one reading pass over its text without a document
// tree: a reply near the size limit then costs little more than its own text. The
// values are those of the first "error" element and the first "error" inside it, or,
// when the reply holds no error, of the first "result" element's first row ("dbe") of
// each table (the table's name compared without letter case) and its unnamed rows.
class ReplyReader : public platform::xml::ReadHandler {
public:
    // The optionals keep a missing attribute apart from an empty one. For an attribute it uses,
    // SetXML stores nothing in the first case, and 0 or an empty string in the second.
    struct Row {
        bool found = false;
        std::optional<std::string> id, action, number, name, gelName;
    };

    // Numbers each element by its nesting depth, the root being 1. For <error><error
    // code="7">Full</error></error> the outer error gets depth 1 and the inner one depth 2, which
    // yields the code "7" and the message "Full".
    void OnStartElement(std::string_view name,
                        const std::vector<platform::xml::ReadAttribute>& attributes) override {
        ++m_nDepth;
        if (name == E::s_sError) {
            if (!m_bError) {
                m_bError = true;
                m_nErrorDepth = m_nDepth;
            } else if (m_nErrorDepth > 0 && !m_bInner) {
                m_bInner = true;
                m_nInnerDepth = m_nDepth;
                m_oCode = Find(attributes, E::s_sCode);
            }
        } else if (name == R::s_sResult && !m_bResult) {
            m_bResult = true;
            m_nResultDepth = m_nDepth;
        } else if (name == R::s_sDBEntry && m_nResultDepth > 0) {
            // Rows count at any level inside the first result. Once that closes, its depth is 0
            // again and later rows are passed over.
            ReadRow(attributes);
        }
    }
    void OnEndElement(std::string_view) override {
        // The comparisons come before the depth goes down, so that a closing element still has the
        // number it got at its start. Open elements have depths from 1 up, so 0 can stand for "not
        // open".
        if (m_nDepth == m_nInnerDepth)
            m_nInnerDepth = 0;
        if (m_nDepth == m_nErrorDepth)
            m_nErrorDepth = 0;
        if (m_nDepth == m_nResultDepth)
            m_nResultDepth = 0;
        --m_nDepth;
    }
    // Text may arrive in several pieces, so it is appended. Text of elements nested in the inner
    // error is included, whatever node type is reported.
    void OnText(platform::xml::NodeType, std::string_view text) override {
        if (m_nInnerDepth > 0)
            m_sMessage += text;
    }

    bool m_bError = false;
    bool m_bInner = false;
    bool m_bResult = false;
    std::optional<std::string> m_oCode;
    std::string m_sMessage;
    Row m_MSData, m_MaldiSpot, m_GelSpot;
    int32_t m_nUnnamedRows = 0;

private:
    static std::optional<std::string> Find(const std::vector<platform::xml::ReadAttribute>& list,
                                           std::string_view name) {
        for (const auto& attribute : list) {
            if (attribute.name == name)
                return std::string(attribute.value);
        }
        return std::nullopt;
    }
    // Table names compare without letter case (ASCII letters only, as ToLower).
    static bool SameTable(std::string_view a, std::string_view b) {
        return a.size() == b.size() && platform::crt::ToLower(a) == platform::crt::ToLower(b);
    }
    void ReadRow(const std::vector<platform::xml::ReadAttribute>& attributes) {
        const platform::xml::ReadAttribute* table = nullptr;
        for (const auto& attribute : attributes) {
            if (attribute.name == R::s_sTableName)
                table = &attribute;
        }
        if (!table) {
            ++m_nUnnamedRows;
            return;
        }
        Row* row = nullptr;
        if (SameTable(table->value, R::s_sTableNameMSData))
            row = &m_MSData;
        else if (SameTable(table->value, R::s_sTableNameMaldiSpot))
            row = &m_MaldiSpot;
        else if (SameTable(table->value, R::s_sTableNameGelSpot))
            row = &m_GelSpot;
        // The first row of a table wins even if it lacks attributes; later rows do not fill its
        // gaps. A row that names some other table is dropped here without being counted.
        if (!row || row->found)
            return;
        row->found = true;
        row->id = Find(attributes, R::s_sID);
        row->action = Find(attributes, R::s_sAction);
        row->number = Find(attributes, R::s_sNumber);
        row->name = Find(attributes, R::s_sName);
        row->gelName = Find(attributes, R::s_sGelName);
    }

    int m_nDepth = 0;
    int m_nErrorDepth = 0; // depth of the first error while it is open, else 0
    int m_nInnerDepth = 0;
    int m_nResultDepth = 0;
};

} // namespace

void CCarrowholdResult::SetXML(const std::string& xml) {
    m_bReply = false;
    m_bError = false;
    ReplyReader reply;
    // A text that does not read is no reply and gives no values.
    if (!platform::xml::ReadXml(xml, reply))
        return;
    // An attribute that is present but holds no number is stored as 0, since ReadInteger reports
    // no failure.
    auto integer = [&](const std::optional<std::string>& text, const std::string& key) {
        if (text)
            SetIntegerValue(key, ReadInteger(*text));
    };
    auto string = [&](const std::optional<std::string>& text, const std::string& key) {
        if (text)
            SetStringValue(key, *text);
    };
    // With an error in the text, the rows gathered from a result are not stored and the count of
    // unnamed rows stays as it was.
    if (reply.m_bError) {
        m_bError = true;
        m_bReply = true;
        // An outer error without an inner one still makes IsError true, but GetErrorCode and
        // GetErrorMessage then return false. An inner error without text stores an empty message.
        if (reply.m_bInner) {
            integer(reply.m_oCode, K::s_sErrorCode);
            SetStringValue(K::s_sErrorMessage, reply.m_sMessage);
        }
        return;
    }
    if (!reply.m_bResult)
        return;
    m_bReply = true;
    if (reply.m_MSData.found) {
        integer(reply.m_MSData.id, K::s_sMSDataID);
        // The action is compared with regard to letter case, so "Insert" becomes
        // eMSDataActionUnknown. A missing action stores nothing, and GetMSDataAction returns false
        // instead.
        if (const auto& action = reply.m_MSData.action)
            SetIntegerValue(K::s_sMSDataAction, *action == s_sActionInsert ? eMSDataActionInsert
                                                : *action == s_sActionUpdate
                                                    ? eMSDataActionUpdate
                                                    : eMSDataActionUnknown);
    }
    if (reply.m_MaldiSpot.found)
        integer(reply.m_MaldiSpot.id, K::s_sMaldiSpotID);
    if (reply.m_GelSpot.found) {
        integer(reply.m_GelSpot.id, K::s_sGelSpotID);
        integer(reply.m_GelSpot.number, K::s_sGelSpotNumber);
        string(reply.m_GelSpot.name, K::s_sGelSpotName);
        string(reply.m_GelSpot.gelName, K::s_sGelSpotGelName);
    }
    m_nUnnamedRows = reply.m_nUnnamedRows;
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
    // The map hands out plain integers, and an int reference cannot bind to the enum; the local
    // also leaves the caller's variable untouched on failure.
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
