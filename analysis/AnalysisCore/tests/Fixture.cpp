/*
 * Builds the tables, analyses and spectra that tests fill by hand. The Create and Clone methods
 * follow one pattern: allocate, put the object into a counted pointer, and only then switch
 * notification on. The typed getters of the tables end in Text, Number or Real, which look a value
 * up in maps that a test fills through Values.
 */
#include "analysis/AnalysisCore/tests/Fixture.h"

#include "analysis/objects/DateTime.h"

namespace analysiscore::test {

CPELTPtr<IVarTab> CFixtureVarTab::Create() {
    auto* made = new CFixtureVarTab();
    CPELTPtr<IVarTab> held(static_cast<IVarTab*>(made));
    made->SwitchNotificationOn();
    return held;
}

CPELTPtr<IObject> CFixtureVarTab::Clone() const {
    auto* made = new CFixtureVarTab(*this);
    // The conversion goes through IVarTab, which fixes the path taken to IObject.
    CPELTPtr<IObject> held(static_cast<IObject*>(static_cast<IVarTab*>(made)));
    made->SwitchNotificationOn();
    return held;
}

// The key is the getter's name without its Get, so GetComment1 looks up "Comment1". A missing key
// gives false and leaves value untouched.
bool CFixtureVarTab::Text(const char* key, std::string& value) const {
    const auto at = texts.find(key);
    if (at == texts.end())
        return false;
    value = at->second;
    return true;
}

bool CFixtureVarTab::Number(const char* key, int& value) const {
    const auto at = numbers.find(key);
    if (at == numbers.end())
        return false;
    value = at->second;
    return true;
}

// Keys here also drop the word Calibration: GetCalibrationML1 looks up "ML1".
bool CFixtureVarTab::Real(const char* key, double& value) const {
    const auto at = reals.find(key);
    if (at == reals.end())
        return false;
    value = at->second;
    return true;
}

CPELTPtr<IVarTab> CFixtureFragmentVarTab::Create() {
    auto* made = new CFixtureFragmentVarTab();
    CPELTPtr<IVarTab> held(static_cast<IVarTab*>(made));
    made->SwitchNotificationOn();
    return held;
}

CPELTPtr<IObject> CFixtureFragmentVarTab::Clone() const {
    auto* made = new CFixtureFragmentVarTab(*this);
    CPELTPtr<IObject> held(static_cast<IObject*>(static_cast<IVarTab*>(made)));
    made->SwitchNotificationOn();
    return held;
}

// Casting to a reference throws std::bad_cast for a table of another class; the pointer itself
// must not be null.
CFixtureVarTab& Values(const CPELTPtr<IVarTab>& table) {
    return dynamic_cast<CFixtureVarTab&>(*table.Get());
}

CPELTPtr<IAnalysis> CFixtureAnalysis::Create(CPELTPtr<VEXA::PEAKORA::IMethod> method,
                                             _ESpectrumType type) {
    auto* made = new CFixtureAnalysis(std::move(method), type);
    CPELTPtr<IAnalysis> held(static_cast<IAnalysis*>(made));
    made->SwitchNotificationOn();
    return held;
}

// Clones the method instead of sharing the pointer, so a copied analysis has a method object of
// its own.
CFixtureAnalysis::CFixtureAnalysis(const CFixtureAnalysis& other)
    : CAnalysis(other), IMethodHolder(other), m_pMethod(other.m_pMethod.Clone()),
      m_Type(other.m_Type) {}

CPELTPtr<IObject> CFixtureAnalysis::Clone() const {
    auto* made = new CFixtureAnalysis(*this);
    CPELTPtr<IObject> held(static_cast<IObject*>(static_cast<IAnalysis*>(made)));
    // The items are cloned before WireAll runs, and notification comes on after both, once the
    // copy is complete.
    made->CloneItems();
    made->WireAll();
    made->SwitchNotificationOn();
    return held;
}

CPELTPtr<ISpectrum> MakeSpectrum(const std::string& name, bool fragment) {
    CPELTPtr<ISpectrum> spectrum = fragment ? CZOLTSpectrum::Create() : CMSSpectrum::Create();
    // The same flag picks spectrum and table, so that a fragment spectrum gets the table with a
    // parent mass.
    spectrum->SetVarTab(fragment ? CFixtureFragmentVarTab::Create() : CFixtureVarTab::Create());
    CPELTPtr<ISpectrumMetaData> info = CSpectrumMetaData::Create();
    info->SetName(name);
    info->SetDateTime(CDateTime::Create(2004, 3, 17, 10, 30, 0));
    spectrum->SetMetaData(info);
    return spectrum;
}

} // namespace analysiscore::test
