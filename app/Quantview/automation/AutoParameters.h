#pragma once
// The acquisition parameters of one spectrum as automation objects: a read-only
// collection with one object per entry of the spectrum's parameter table (in the table's
// name order), and `Find` by name, group and value type. Neither holds the spectrum or
// its table: a parameter object's link names the document, the spectrum's key and the
// parameter's name, and every property reads the live table again. A link that leads
// nowhere any more (spectrum closed, entry gone) answers "The object was deleted.".

#include "app/Quantview/automation/AutoSpectrum.h"

#include "interfaces/PeakoraParameters.h"

#include "analysis/objects/VarTab.h"

#include <string>

namespace VEXA::PEAKORA {

// Document, spectrum key and parameter name; names compare ignoring case.
class CSIAcquisitionParameterLink : public CComLink {
public:
    CSIAcquisitionParameterLink() = default;
    CSIAcquisitionParameterLink(CQuantviewDoc* doc, const CDataDescriptor& key, std::string name)
        : m_pDoc(doc), m_Key(key), m_sName(std::move(name)) {}

    bool IsValid() const override {
        return m_pDoc && m_Key.HasAnalysis() && m_Key.HasSpectrum() && !m_sName.empty();
    }
    void Invalidate() override {
        m_pDoc = nullptr;
        m_Key = CDataDescriptor();
        m_sName.clear();
    }
    bool operator==(const CSIAcquisitionParameterLink& other) const;

    CQuantviewDoc* m_pDoc = nullptr;
    CDataDescriptor m_Key;
    std::string m_sName;
};

class CSIAcquisitionParameter final
    : public CAutomationObject<CSIAcquisitionParameter, Peakora::SpectrumParameter>,
      public CComLinkedObject<CSIAcquisitionParameterLink> {
public:
    using BSTR = platform::com::BSTR;
    static const CAutomationTable<CSIAcquisitionParameter>& Table();

    // The table entry the link names; empty when not linked or gone.
    VEXA::PELT::CPELTPtr<VEXA::PELT::IVarTabEntry> GetParameter() const;

    HRESULT E_get_Value(platform::com::VARIANT* pVal);
    HRESULT E_get_Group(BSTR* pVal);
    HRESULT E_get_Info(BSTR* pVal);
    HRESULT E_get_Name(BSTR* pVal);
    HRESULT E_get_Units(BSTR* pVal);

private:
    HRESULT GetText(BSTR* pVal, void (VEXA::PELT::IVarTabEntry::*read)(std::string&) const);
};

class CSIAcquisitionParameters final
    : public CAutomationObject<CSIAcquisitionParameters, Peakora::SpectrumParameters>,
      public CComLinkedObjectCollection<CSIAcquisitionParameters, CSIAcquisitionParameter,
                                        CSIAcquisitionParameterLink>,
      public CComLinkedObject<CSISpectrumLink> {
public:
    static const CAutomationTable<CSIAcquisitionParameters>& Table();

    void LinkToObject(const CSISpectrumLink& link) override;
    void UnlinkFromObject() override;
    // UpdateCollection, then every parameter object's Update.
    void Update() override;
    // One object per entry of the spectrum's table, in its order.
    void UpdateCollection();

    HRESULT E_Find(const std::string& name, const std::string& group, int32_t type,
                   platform::com::IDispatch** ppISISpectrumParameter);

protected:
    void FinalRelease() override;
};

} // namespace VEXA::PEAKORA
