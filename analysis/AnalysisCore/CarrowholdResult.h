#pragma once
// The proteomics database's answer to an upload, read once at creation: either an error
// (code and message) or the identifiers of the rows the upload touched (the stored
// spectrum with the action taken, the target spot, the gel spot), kept as named values.
//
// Reading never fails: a text that is not XML, or that holds neither an error nor a
// result, gives an object without values that says it is no reply (IsReply). The reply
// is read in one pass over its text that builds no document tree, so the time grows
// with the length of the reply only and a reply near the size limit costs little more
// memory than its own text. Rows ("dbe") that carry no table name are passed over and
// counted, so a stored spectrum's identifier is never lost to a malformed neighbour row;
// GetCountOfUnnamedRows tells the caller about them.

#include "analysis/objects/ValueMap.h"

#include <cstdint>
#include <string>

namespace VEXA::PEAKORA {

using VEXA::PELT::CPELT;
using VEXA::PELT::CPELTPtr;
using VEXA::PELT::IObject;

enum EMSDataActionType : int32_t {
    eMSDataActionUnknown = 0,
    eMSDataActionInsert = 1,
    eMSDataActionUpdate = 2,
};

class ICarrowholdResult : public IObject {
public:
    virtual bool IsError() const = 0;
    // False, with the output untouched, when the reply did not give the value.
    virtual bool GetErrorCode(int& code) const = 0;
    virtual bool GetErrorMessage(std::string& message) const = 0;
    virtual bool GetMSDataID(int& id) const = 0;
    virtual bool GetMSDataAction(EMSDataActionType& action) const = 0;
    virtual bool GetMaldiSpotID(int& id) const = 0;
    virtual bool GetGelSpotID(int& id) const = 0;
    virtual bool GetGelSpotNumber(int& number) const = 0;
    virtual bool GetGelSpotName(std::string& name) const = 0;
    virtual bool GetGelSpotGelName(std::string& name) const = 0;
    // Rows of the result that named no table (and so were not read).
    virtual int32_t GetCountOfUnnamedRows() const = 0;
    // True when the text was the database's XML: a document holding an error or a
    // result. Anything else (an HTML page, a truncated text) is no answer at all.
    virtual bool IsReply() const = 0;
};

struct CarrowholdResultConstants {
    inline static const std::string s_sErrorCode = "ErrorCode";
    inline static const std::string s_sErrorMessage = "ErrorMessage";
    inline static const std::string s_sMSDataID = "MSDataID";
    inline static const std::string s_sMSDataAction = "MSDataAction";
    inline static const std::string s_sMaldiSpotID = "MaldiSpotID";
    inline static const std::string s_sGelSpotID = "GelSpotID";
    inline static const std::string s_sGelSpotNumber = "GelSpotNumber";
    inline static const std::string s_sGelSpotName = "GelSpotName";
    inline static const std::string s_sGelSpotGelName = "GelSpotGelName";
};

struct CHResultConstants {
    inline static const std::string s_sResult = "result";
    inline static const std::string s_sDBEntry = "dbe";
    inline static const std::string s_sTableName = "tblname";
    inline static const std::string s_sTableNameMSData = "MSData";
    inline static const std::string s_sTableNameMaldiSpot = "MaldiSpot";
    inline static const std::string s_sTableNameGelSpot = "GelSpot";
    inline static const std::string s_sID = "id";
    inline static const std::string s_sAction = "action";
    inline static const std::string s_sNumber = "number";
    inline static const std::string s_sName = "name";
    inline static const std::string s_sGelName = "gelname";
};

struct CHErrorConstants {
    inline static const std::string s_sError = "error";
    inline static const std::string s_sCode = "code";
};

class CCarrowholdResult : public VEXA::PELT::CValueMap, public ICarrowholdResult {
public:
    inline static const std::string s_sActionInsert = "insert";
    inline static const std::string s_sActionUpdate = "update";

    static CPELTPtr<ICarrowholdResult> Create(const std::string& xml);
    // An error reply the program makes for an upload the server failed: the code and
    // message as the database's own error would carry them.
    static CPELTPtr<ICarrowholdResult> CreateFailure(int code, const std::string& message);
    // The same values, error flag and count of unnamed rows.
    CPELTPtr<IObject> Clone() const override;
    PELT_IMPLEMENT_REFCOUNT

    bool IsError() const override { return m_bError; }
    bool GetErrorCode(int& code) const override;
    bool GetErrorMessage(std::string& message) const override;
    bool GetMSDataID(int& id) const override;
    bool GetMSDataAction(EMSDataActionType& action) const override;
    bool GetMaldiSpotID(int& id) const override;
    bool GetGelSpotID(int& id) const override;
    bool GetGelSpotNumber(int& number) const override;
    bool GetGelSpotName(std::string& name) const override;
    bool GetGelSpotGelName(std::string& name) const override;
    int32_t GetCountOfUnnamedRows() const override { return m_nUnnamedRows; }
    bool IsReply() const override { return m_bReply; }

    // Decimal reading of an integer attribute: leading blanks skipped, reading stops at
    // the first character that is no part of the number, 0 when none begins it; values
    // beyond 32 bits are held at the nearest limit.
    static int ReadInteger(const std::string& text);

protected:
    explicit CCarrowholdResult(const std::string& xml);
    CCarrowholdResult(const CCarrowholdResult& other) = default;
    CPELTPtr<IObject> GetModifiedObject() override {
        return CPELTPtr<IObject>(static_cast<ICarrowholdResult*>(this));
    }

private:
    void SetXML(const std::string& xml);

    bool m_bError = false;
    bool m_bReply = false;
    int32_t m_nUnnamedRows = 0;
};

} // namespace VEXA::PEAKORA
