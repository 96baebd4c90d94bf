#pragma once
// Analyses made by code for the tests of the outside connections: a variable table that
// answers the typed getters from values the test sets (with a fragment kind that has a
// parent mass), and an analysis that holds a method.

#include "analysis/AnalysisCore/MethodHolder.h"
#include "analysis/objects/SpectrumCollection.h"
#include "analysis/objects/SpectrumKinds.h"
#include "analysis/objects/VarTab.h"

#include <map>
#include <string>

namespace analysiscore::test {

using namespace VEXA::PELT;

class CFixtureVarTab : public CVarTab {
public:
    static CPELTPtr<IVarTab> Create();
    CPELTPtr<IObject> Clone() const override;

    std::map<std::string, std::string> texts;
    std::map<std::string, int> numbers;
    std::map<std::string, double> reals;
    bool hasShots = false;
    unsigned long shots = 0;

#define FIXTURE_TEXT(Name)                                                                         \
    bool Get##Name(std::string& value) const override {                                            \
        return Text(#Name, value);                                                                 \
    }
    FIXTURE_TEXT(MSDataID)
    FIXTURE_TEXT(SpectrumID)
    FIXTURE_TEXT(ReferencedSpectrumID)
    FIXTURE_TEXT(InstrumentName)
    FIXTURE_TEXT(TargetPartNr)
    FIXTURE_TEXT(Comment1)
    FIXTURE_TEXT(Comment2)
    FIXTURE_TEXT(Comment3)
    FIXTURE_TEXT(ChipNoName)
    FIXTURE_TEXT(PatchNoName)
    FIXTURE_TEXT(RunDefinitionID)
    FIXTURE_TEXT(TargetName)
    FIXTURE_TEXT(TarvoCode)
    FIXTURE_TEXT(GelCode)
    FIXTURE_TEXT(MolbenchMethodName)
#undef FIXTURE_TEXT
#define FIXTURE_NUMBER(Name)                                                                       \
    bool Get##Name(int& value) const override {                                                    \
        return Number(#Name, value);                                                               \
    }
    FIXTURE_NUMBER(InstrumentType)
    FIXTURE_NUMBER(AppType)
    FIXTURE_NUMBER(TargetCounter)
    FIXTURE_NUMBER(ExpNo)
#undef FIXTURE_NUMBER
#define FIXTURE_REAL(Name)                                                                         \
    bool GetCalibration##Name(double& value) const override {                                      \
        return Real(#Name, value);                                                                 \
    }
    FIXTURE_REAL(ML1)
    FIXTURE_REAL(ML2)
    FIXTURE_REAL(ML3)
    FIXTURE_REAL(TimeBase)
    FIXTURE_REAL(TimeDelay)
#undef FIXTURE_REAL
    bool GetCountOfAveragedSpectra(unsigned long& value) const override {
        if (hasShots)
            value = shots;
        return hasShots;
    }
    // No table of the object model knows the instrument type as a text.
    bool GetInstrumentTypeString(std::string&) const override {
        return false;
    }
    // The table a stored spectrum receives its identifier in.
    void SetMSDataID(const std::string& value) override {
        texts["MSDataID"] = value;
        SetModifiedFlag(true);
    }

protected:
    CFixtureVarTab() = default;
    CFixtureVarTab(const CFixtureVarTab&) = default;

private:
    bool Text(const char* key, std::string& value) const;
    bool Number(const char* key, int& value) const;
    bool Real(const char* key, double& value) const;
};

class CFixtureFragmentVarTab : public CFixtureVarTab, public IMSMSParameter {
public:
    static CPELTPtr<IVarTab> Create();
    CPELTPtr<IObject> Clone() const override;
    PELT_IMPLEMENT_REFCOUNT
    double GetParentMass() const override { return parentMass; }
    void SetParentMass(double mass) override { parentMass = mass; }

    double parentMass = 0.0;

protected:
    CFixtureFragmentVarTab() = default;
    CFixtureFragmentVarTab(const CFixtureFragmentVarTab&) = default;
};

// The values of a table made by one of the Creates above.
CFixtureVarTab& Values(const CPELTPtr<IVarTab>& table);

class CFixtureAnalysis : public CAnalysis, public VEXA::PEAKORA::IMethodHolder {
public:
    static CPELTPtr<IAnalysis> Create(CPELTPtr<VEXA::PEAKORA::IMethod> method, _ESpectrumType type);
    CPELTPtr<IObject> Clone() const override;
    PELT_IMPLEMENT_REFCOUNT

    const CPELTPtr<VEXA::PEAKORA::IMethod>& GetMethod() const override { return m_pMethod; }
    _ESpectrumType GetTypeOfSpectra() const override { return m_Type; }

protected:
    CFixtureAnalysis(CPELTPtr<VEXA::PEAKORA::IMethod> method, _ESpectrumType type)
        : m_pMethod(std::move(method)), m_Type(type) {}
    CFixtureAnalysis(const CFixtureAnalysis& other);

private:
    CPELTPtr<VEXA::PEAKORA::IMethod> m_pMethod;
    _ESpectrumType m_Type;
};

// An MS spectrum (or, with fragment, a Zolt spectrum) named name, with a fixture table,
// metadata dated 2004-03-17 10:30:00 and no peak list.
CPELTPtr<ISpectrum> MakeSpectrum(const std::string& name, bool fragment = false);

} // namespace analysiscore::test
