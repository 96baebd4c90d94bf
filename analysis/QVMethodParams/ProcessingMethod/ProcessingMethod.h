#pragma once
// The processing method and the method factory.
//
// Failures are VEXA::PEAKORA::CPKException (severity 3): 0xC82000A6 when no parameter
// object can be had, 0xC82000AD when a text is no method file (no "method" element, or
// for SetXML no "MethodParameter" element), and 0xC82000AC from the parameter records.

#include "analysis/QVMethodParams/ProcessingMethod/Method.h"
#include "analysis/objects/Events.h"

namespace VEXA::PEAKORA {

class CProcessingMethod : public VEXA::PELT::CPELT,
                          public VEXA::PELT::CModifiedFlagHandler,
                          public VEXA::PELT::IModified,
                          public VEXA::PELT::IEvent,
                          public IMethod {
public:
    static const std::string s_sXMLVersion; // "1.0"

    // A new method of the type with default values.
    static CPELTPtr<IMethod> Create(const EMethodType& type);
    // A method built from the text of a method file: its type from the root's "type"
    // attribute (0 when missing or unknown), then parameters and script as the file has
    // them. A text that does not parse, or holds no "method" element, is refused with
    // 0xC82000AD: it is no method, and a caller must not take defaults for it.
    static CPELTPtr<IMethod> Create(const std::string& xml);

    CPELTPtr<IObject> Clone() const override;
    PELT_IMPLEMENT_REFCOUNT

    // IModified, IEvent
    bool IsModified() const override { return CModifiedFlagHandler::IsModified(); }
    // Resets the parameter object and the script flag, then the method's own flag.
    void ResetModified() override;
    void AddEventHandler(const CPELTPtr<VEXA::PELT::IEventHandler>& handler) override {
        CModifiedFlagHandler::AddEventHandler(handler);
    }
    bool RemoveEventHandler(const CPELTPtr<VEXA::PELT::IEventHandler>& handler) override {
        return CModifiedFlagHandler::RemoveEventHandler(handler);
    }

    // IMethod
    EMethodType GetMethodType() const override { return m_eMethodType; }
    const std::string& GetName() const override { return m_sName; }
    void SetName(const std::string& name) override;
    const std::string& GetFilePath() const override { return m_sFilePath; }
    void SetFilePath(const std::string& path) override;
    boost::shared_ptr<IPKTOFMethodParams> GetParams() const override { return m_pParams; }
    // A null pointer is refused with 0xC82000A6: a method always has parameters.
    void SetParams(const boost::shared_ptr<IPKTOFMethodParams>& params) override;
    const std::string& GetScript() const override { return m_sScript; }
    void SetScript(const std::string& script) override;
    void SetMethodParamsModified() override;
    bool AreMethodParamsModified() const override { return m_pParams->IsModified(); }
    void SetMethodScriptModified() override;
    bool IsMethodScriptModified() const override { return m_bScriptModified; }
    std::string GetXML() const override;
    void SetXML(const std::string& xml) override;

    // The file text of a method type: "Unknown" for any value outside 1 to 4.
    static const std::string& TypeText(int32_t type);

    ~CProcessingMethod() override;

protected:
    explicit CProcessingMethod(const EMethodType& type);
    CProcessingMethod(const CProcessingMethod& other);

    CPELTPtr<IObject> GetModifiedObject() override;

private:
    EMethodType m_eMethodType;
    std::string m_sName;
    std::string m_sFilePath;
    std::string m_sScript;
    bool m_bScriptModified;
    boost::shared_ptr<IPKTOFMethodParams> m_pParams;
};

class CPKMethodFactory : public VEXA::PELT::CPELT, public IMethodFactory {
public:
    static CPELTPtr<IMethodFactory> Create();

    CPELTPtr<IObject> Clone() const override;
    PELT_IMPLEMENT_REFCOUNT

    // Spectrum types 1 to 4 give the method type of the same number, every other 0.
    CPELTPtr<IMethod> CreateMethod(VEXA::PELT::_ESpectrumType spectrumType) override;
    CPELTPtr<IMethod> CreateMethod(EMethodType methodType) override;

protected:
    CPKMethodFactory() = default;
    CPKMethodFactory(const CPKMethodFactory&) = default;
};

// One row of the recalibration dialog's reference list.
class CMSRecalibrationInfo {
public:
    enum eInfoState : int32_t {
        eNew = 1,
        eSelected = 2, // the recalibration dialog's selected row, waiting for a peak
        eAssignedByHand = 3,
        eAssignedAutomatically = 4,
    };

    CMSRecalibrationInfo() = default;
    CMSRecalibrationInfo(const CMSRecalibrationInfo&) = default;
    CMSRecalibrationInfo& operator=(const CMSRecalibrationInfo&) = default;
    virtual ~CMSRecalibrationInfo();

    // Only rows assigned by hand or automatically take part in a calibration.
    bool TakesPart() const {
        return m_eState == eAssignedByHand || m_eState == eAssignedAutomatically;
    }

    std::string m_sFragmentName; // the reference mass's name in the reference list
    double m_dReferenceMass = 0.0;
    double m_dPeakMass = -1.0;    // -1: no peak assigned
    double m_dPeakRaw = -1.0;     // the calibration's raw value of that peak; -1: none
    double m_dErrorPPM = -1000.0; // -1000: not calculated
    eInfoState m_eState = eNew;
};

} // namespace VEXA::PEAKORA
