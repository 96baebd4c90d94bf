#pragma once
// The parameter object of a processing method: every setting processing uses, in the
// records of QVMethodParamRecords.h. IPKTOFMethodParams is the one type that crosses
// into the method editor library, which works on a Clone and copies the result back
// with Copy; both sides are built from this one definition, so its slot order and kind
// numbers bind both.
//
// Five kinds, chosen by the method type: the general kind, two subclasses of it for
// fragment and TOF/TOF methods that add nothing, and the MS and fragment-segment kinds,
// which hold a complete general object and one extra record. Every kind is a subject:
// its observers hear (hint 0, 0, 0) when values were assigned as a whole by Copy.
//
// Failures are VEXA::PEAKORA::CPKException (severity 3): 0xC82000A6 when no object can
// be had (Create, Copy from a null pointer), 0xC82000AC for an element of the wrong
// name in FromXMLElement.

#include "analysis/QVMethodParams/QVMethodParamRecords.h"
#include "app/support/Observer.h"
#include "app/support/XMLDocument.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>

namespace VEXA::PEAKORA {

using VEXA::PKMETHODPARAMS::CPKMethodZOLTPasteParams;
using VEXA::PKMETHODPARAMS::CQVMethodDisplayParams;
using VEXA::PKMETHODPARAMS::CQVMethodMassList;
using VEXA::PKMETHODPARAMS::CQVMethodMassListLayoutParams;
using VEXA::PKMETHODPARAMS::CQVMethodMSRecalibrationParams;
using VEXA::PKMETHODPARAMS::CQVMethodProcParams;

class IPKTOFMethodParams {
public:
    enum EMethodParamsType : int32_t {
        eGeneral = 0,
        eMS = 1,
        eZOLTSegment = 2,
        eZOLT = 3,
        eVrek = 4,
    };

    // Kind 1 to 4 makes that kind, every other value the general kind.
    static boost::shared_ptr<IPKTOFMethodParams> Create(const EMethodParamsType& type);

    virtual boost::shared_ptr<IPKTOFMethodParams> Clone() const = 0;
    virtual ~IPKTOFMethodParams();
    // The facet of the kind asked for (not counted: the caller's shared pointer keeps
    // the object alive); false, and *out null, when the object has none. A null out
    // gives false.
    virtual bool QueryMethodParamsInterface(void** out, EMethodParamsType type) = 0;
    virtual CXMLElement ToXMLElement(const CXMLDocument& document) const = 0;
    virtual void FromXMLElement(CXMLElement& element) = 0;
    virtual EMethodParamsType GetMethodParamsType() const = 0;
    virtual bool IsEqual(const boost::shared_ptr<IPKTOFMethodParams>& other) const = 0;
    virtual void Copy(const boost::shared_ptr<IPKTOFMethodParams>& other) = 0;
    virtual bool IsModified() const = 0;
    virtual void SetModified() = 0;
    virtual void ResetModified() = 0;
    virtual bool UseSpecificEditParameters() const = 0;
    // Stores the flag and derives the default-edit record afresh from the find record.
    virtual void SetUseSpecificEditParameters(bool use) = 0;
    virtual const CQVMethodProcParams& GetProcParams() const = 0;
    virtual CQVMethodProcParams& GetProcParams() = 0;
    virtual const CQVMethodDisplayParams& GetDisplayParams() const = 0;
    virtual CQVMethodDisplayParams& GetDisplayParams() = 0;
    virtual const CQVMethodMassListLayoutParams& GetMassListLayoutParams() const = 0;
    virtual CQVMethodMassListLayoutParams& GetMassListLayoutParams() = 0;
    virtual CQVMethodMassList& GetMassListFindParams() = 0;
    virtual const CQVMethodMassList& GetMassListFindParams() const = 0;
    // The modifiable overload is always the edit record; the constant one is the record
    // that editing a mass list by hand uses: the edit record while the use-specific flag
    // is set, the default-edit record otherwise.
    virtual CQVMethodMassList& GetMassListEditParams() = 0;
    virtual const CQVMethodMassList& GetMassListEditParams() const = 0;
    virtual CQVMethodMassList& GetMassListDefaultEditParams() = 0;
    virtual const CQVMethodMassList& GetMassListDefaultEditParams() const = 0;
};

class IPKMSMethodParams : public IPKTOFMethodParams {
public:
    virtual CQVMethodMSRecalibrationParams& GetMSRecalibrationParams() = 0;
    virtual const CQVMethodMSRecalibrationParams& GetMSRecalibrationParams() const = 0;
};

class IPKZOLTSegMethodParams : public IPKTOFMethodParams {
public:
    virtual CPKMethodZOLTPasteParams& GetZOLTPasteParams() = 0;
    virtual const CPKMethodZOLTPasteParams& GetZOLTPasteParams() const = 0;
};

// ------------------------------------------------------------------ general kind

class CPKTOFMethodParams : public IPKTOFMethodParams, public CSubject {
public:
    CPKTOFMethodParams();
    // Values by the Copy rule; the copy has no observers.
    CPKTOFMethodParams(const CPKTOFMethodParams& other);
    // Copy: takes the other's values and notifies this object's observers; the
    // observer set itself is not assigned.
    CPKTOFMethodParams& operator=(const CPKTOFMethodParams& other);
    ~CPKTOFMethodParams() override;

    boost::shared_ptr<IPKTOFMethodParams> Clone() const override;
    bool QueryMethodParamsInterface(void** out, EMethodParamsType type) override;
    CXMLElement ToXMLElement(const CXMLDocument& document) const override;
    void FromXMLElement(CXMLElement& element) override;
    EMethodParamsType GetMethodParamsType() const override;
    bool IsEqual(const boost::shared_ptr<IPKTOFMethodParams>& other) const override;
    void Copy(const boost::shared_ptr<IPKTOFMethodParams>& other) override;
    bool IsModified() const override;
    void SetModified() override;
    void ResetModified() override;
    bool UseSpecificEditParameters() const override;
    void SetUseSpecificEditParameters(bool use) override;
    const CQVMethodProcParams& GetProcParams() const override;
    CQVMethodProcParams& GetProcParams() override;
    const CQVMethodDisplayParams& GetDisplayParams() const override;
    CQVMethodDisplayParams& GetDisplayParams() override;
    const CQVMethodMassListLayoutParams& GetMassListLayoutParams() const override;
    CQVMethodMassListLayoutParams& GetMassListLayoutParams() override;
    CQVMethodMassList& GetMassListFindParams() override;
    const CQVMethodMassList& GetMassListFindParams() const override;
    CQVMethodMassList& GetMassListEditParams() override;
    const CQVMethodMassList& GetMassListEditParams() const override;
    CQVMethodMassList& GetMassListDefaultEditParams() override;
    const CQVMethodMassList& GetMassListDefaultEditParams() const override;

    // The general values of two objects of any kinds: layout, display, processing, the
    // use-specific flag, find and active edit records.
    static bool CompareGeneral(const IPKTOFMethodParams& a, const IPKTOFMethodParams& b);

protected:
    // Takes the general values of any kind of object, without notifying.
    void AssignGeneral(const IPKTOFMethodParams& other);

private:
    bool m_bModified;
    CQVMethodProcParams m_ProcParams;
    CQVMethodDisplayParams m_DisplayParams;
    CQVMethodMassListLayoutParams m_MassListLayoutParams;
    bool m_bUseSpecificEditParameters;
    CQVMethodMassList m_MassListFindParams;
    CQVMethodMassList m_MassListEditParams;
    CQVMethodMassList m_MassListDefaultEditParams;
};

// Fragment methods: the general kind under number 3.
class CPKZOLTPasteMethodParams : public CPKTOFMethodParams {
public:
    CPKZOLTPasteMethodParams();
    CPKZOLTPasteMethodParams(const CPKZOLTPasteMethodParams& other);
    ~CPKZOLTPasteMethodParams() override;
    boost::shared_ptr<IPKTOFMethodParams> Clone() const override;
    EMethodParamsType GetMethodParamsType() const override;
};

// TOF/TOF methods: the general kind under number 4.
class CPKVrekMethodParams : public CPKTOFMethodParams {
public:
    CPKVrekMethodParams();
    CPKVrekMethodParams(const CPKVrekMethodParams& other);
    ~CPKVrekMethodParams() override;
    boost::shared_ptr<IPKTOFMethodParams> Clone() const override;
    EMethodParamsType GetMethodParamsType() const override;
};

// ------------------------------------------------------------------ kinds with an extra record

// The MS kind (1) and the fragment-segment kind (2) share their form: a complete general
// object that the general operations are forwarded to, one extra record and a modified
// flag of their own.
// The extra record of a facet, for comparing with another object of the kind.
inline const CQVMethodMSRecalibrationParams& ExtraRecordOf(const IPKMSMethodParams& params) {
    return params.GetMSRecalibrationParams();
}
inline const CPKMethodZOLTPasteParams& ExtraRecordOf(const IPKZOLTSegMethodParams& params) {
    return params.GetZOLTPasteParams();
}

template <class Derived, class Interface, class Extra, IPKTOFMethodParams::EMethodParamsType Kind>
class CPKExtendedMethodParams : public Interface, public CSubject {
public:
    using EMethodParamsType = IPKTOFMethodParams::EMethodParamsType;

    CPKExtendedMethodParams();
    // The copy has no observers (neither on itself nor on its general part).
    CPKExtendedMethodParams(const CPKExtendedMethodParams& other);
    // The general part is assigned (notifying its observers), then the extra record and
    // the modified flag; then this object's observers are notified.
    CPKExtendedMethodParams& operator=(const CPKExtendedMethodParams& other);
    ~CPKExtendedMethodParams() override;

    boost::shared_ptr<IPKTOFMethodParams> Clone() const override;
    bool QueryMethodParamsInterface(void** out, EMethodParamsType type) override;
    CXMLElement ToXMLElement(const CXMLDocument& document) const override;
    void FromXMLElement(CXMLElement& element) override;
    EMethodParamsType GetMethodParamsType() const override;
    bool IsEqual(const boost::shared_ptr<IPKTOFMethodParams>& other) const override;
    void Copy(const boost::shared_ptr<IPKTOFMethodParams>& other) override;
    bool IsModified() const override;
    void SetModified() override;
    void ResetModified() override;
    bool UseSpecificEditParameters() const override;
    void SetUseSpecificEditParameters(bool use) override;
    const CQVMethodProcParams& GetProcParams() const override;
    CQVMethodProcParams& GetProcParams() override;
    const CQVMethodDisplayParams& GetDisplayParams() const override;
    CQVMethodDisplayParams& GetDisplayParams() override;
    const CQVMethodMassListLayoutParams& GetMassListLayoutParams() const override;
    CQVMethodMassListLayoutParams& GetMassListLayoutParams() override;
    CQVMethodMassList& GetMassListFindParams() override;
    const CQVMethodMassList& GetMassListFindParams() const override;
    CQVMethodMassList& GetMassListEditParams() override;
    const CQVMethodMassList& GetMassListEditParams() const override;
    CQVMethodMassList& GetMassListDefaultEditParams() override;
    const CQVMethodMassList& GetMassListDefaultEditParams() const override;

protected:
    virtual IPKTOFMethodParams* GetRawInterfacePtr() { return this; }
    Extra& GetExtra() { return m_Extra; }
    const Extra& GetExtra() const { return m_Extra; }

private:
    bool m_bModified;
    CPKTOFMethodParams m_General;
    Extra m_Extra;
};

class CPKMSMethodParams
    : public CPKExtendedMethodParams<CPKMSMethodParams, IPKMSMethodParams,
                                     CQVMethodMSRecalibrationParams, IPKTOFMethodParams::eMS> {
public:
    CQVMethodMSRecalibrationParams& GetMSRecalibrationParams() override { return GetExtra(); }
    const CQVMethodMSRecalibrationParams& GetMSRecalibrationParams() const override {
        return GetExtra();
    }
};

class CPKZOLTSegMethodParams
    : public CPKExtendedMethodParams<CPKZOLTSegMethodParams, IPKZOLTSegMethodParams,
                                     CPKMethodZOLTPasteParams, IPKTOFMethodParams::eZOLTSegment> {
public:
    CPKMethodZOLTPasteParams& GetZOLTPasteParams() override { return GetExtra(); }
    const CPKMethodZOLTPasteParams& GetZOLTPasteParams() const override { return GetExtra(); }
};

} // namespace VEXA::PEAKORA
