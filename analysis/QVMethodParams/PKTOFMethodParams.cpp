/*
 * Implements the parameter objects of all five kinds, with their copying, comparison and XML form.
 * CPKTOFMethodParams owns the general records; the template CPKExtendedMethodParams holds one such
 * object, forwards the general calls to it and adds one extra record. Copying and comparing read
 * the source through the constant getters of the interface, which lets kinds be mixed but also
 * means that the active edit record is the one seen. Changes through the modifiable getters
 * neither set the modified flag nor notify observers; the caller has to call SetModified.
 */
#include "analysis/QVMethodParams/PKTOFMethodParams.h"

#include "analysis/QVMethodParams/MethodParamConstants.h"
#include "analysis/QVMethodParams/MethodParamsErrors.h"

namespace VEXA::PEAKORA {

using VEXA::PKMETHODPARAMS::MethodParamConstants;
using VEXA::PKMETHODPARAMS::ThrowNoMethodParams;
using VEXA::PKMETHODPARAMS::ThrowWrongElement;

namespace {

// Called before any record is read, so an element of the wrong name leaves the object unchanged.
// The line comes from the caller, so that the exception names the reading method and not this
// helper.
void CheckMethodParameterElement(const CXMLElement& element, int line) {
    const std::string found = element.GetName();
    if (found != MethodParamConstants::s_sMethodParameter)
        ThrowWrongElement(found, MethodParamConstants::s_sMethodParameter, __FILE__, line);
}

// The element below the outer one and, inside it, the record's element.
template <class R>
void ReadNested(const CXMLElement& element, const std::string& outer, const std::string& inner,
                R& record) {
    // If the wrapper or the inner element is missing, the record keeps the values it had. For the
    // find record the path is MassListFindParameter, then PeakFinderParameter.
    CXMLElement wrapper;
    if (!element.GetElement(outer, wrapper, 0))
        return;
    CXMLElement found;
    if (wrapper.GetElement(inner, found, 0))
        record.FromXMLElement(found);
}

// The element names of the extra records.
const std::string& ExtraElementName(const CQVMethodMSRecalibrationParams*) {
    // The pointer argument only selects the overload by its type and is never dereferenced, so
    // callers pass a null pointer. A further extra record type needs its own overload here.
    return MethodParamConstants::s_sMSRecalibrationParameter;
}
const std::string& ExtraElementName(const CPKMethodZOLTPasteParams*) {
    return MethodParamConstants::s_sZOLTPasteParameter;
}

} // namespace

IPKTOFMethodParams::~IPKTOFMethodParams() = default;

// The result is never empty. A number outside the enumeration, for instance 7, reaches the default
// case and gives the general kind.
boost::shared_ptr<IPKTOFMethodParams> IPKTOFMethodParams::Create(const EMethodParamsType& type) {
    boost::shared_ptr<IPKTOFMethodParams> params;
    switch (type) {
    case eMS:
        params.reset(new CPKMSMethodParams());
        break;
    case eZOLTSegment:
        params.reset(new CPKZOLTSegMethodParams());
        break;
    case eZOLT:
        params.reset(new CPKZOLTPasteMethodParams());
        break;
    case eVrek:
        params.reset(new CPKVrekMethodParams());
        break;
    default:
        params.reset(new CPKTOFMethodParams());
        break;
    }
    // Each case above sets the pointer; this check keeps the promise of a non-empty result if a
    // case is added that does not.
    if (!params)
        ThrowNoMethodParams(__FILE__, __LINE__);
    return params;
}

// ================================================================== general kind

CPKTOFMethodParams::CPKTOFMethodParams() : m_bModified(false), m_bUseSpecificEditParameters(false) {
    // The use-specific flag starts as false, so the constant GetMassListEditParams returns this
    // record from the beginning and it needs its peak picking defaults now.
    m_MassListDefaultEditParams.SetDefaultPeakPickingParams();
}

// CSubject is constructed afresh and not copied, which is what keeps the other's observers away
// from the copy.
CPKTOFMethodParams::CPKTOFMethodParams(const CPKTOFMethodParams& other)
    : IPKTOFMethodParams(), CSubject(), m_bModified(false), m_bUseSpecificEditParameters(false) {
    AssignGeneral(other);
}

CPKTOFMethodParams& CPKTOFMethodParams::operator=(const CPKTOFMethodParams& other) {
    if (this != &other)
        AssignGeneral(other);
    // Sent on self-assignment too, although no value was taken then.
    NotifyAllObservers(0, 0, 0);
    return *this;
}

CPKTOFMethodParams::~CPKTOFMethodParams() = default;

// Example: the source has the flag off, edit record E and default-edit record D. Its constant
// getter returns D, so this object ends with D in both records and E is not carried over. With the
// flag on, E is taken as the edit record and D as the default-edit record.
void CPKTOFMethodParams::AssignGeneral(const IPKTOFMethodParams& other) {
    // The other's values are taken through its constant getters, so that an object of
    // any kind can be the source; the active edit record becomes this object's edit record.
    const CQVMethodMassList& edit = other.GetMassListEditParams();
    const CQVMethodMassList& defaultEdit = other.GetMassListDefaultEditParams();
    m_MassListLayoutParams = other.GetMassListLayoutParams();
    m_DisplayParams = other.GetDisplayParams();
    m_ProcParams = other.GetProcParams();
    // The modified state travels with the values, so a clone of a modified object is modified as
    // well.
    m_bModified = other.IsModified();
    m_bUseSpecificEditParameters = other.UseSpecificEditParameters();
    m_MassListFindParams = other.GetMassListFindParams();
    m_MassListEditParams = edit;
    m_MassListDefaultEditParams = defaultEdit;
}

// Creates exactly the general kind; a subclass must override this or its clone would lose its
// kind.
boost::shared_ptr<IPKTOFMethodParams> CPKTOFMethodParams::Clone() const {
    return boost::shared_ptr<IPKTOFMethodParams>(new CPKTOFMethodParams(*this));
}

bool CPKTOFMethodParams::QueryMethodParamsInterface(void** out, EMethodParamsType type) {
    if (!out)
        return false;
    *out = nullptr;
    // The general kind and the eZOLT kind share one interface, so either number gets the same
    // facet. The pointer is converted to IPKTOFMethodParams before it becomes void, and the caller
    // must cast it back to that same type.
    if (type == eGeneral || type == eZOLT) {
        *out = static_cast<IPKTOFMethodParams*>(this);
        return true;
    }
    return false;
}

// Writes the stored edit record whatever the flag says, unlike the constant getter. The
// default-edit record and the modified flag are not written.
CXMLElement CPKTOFMethodParams::ToXMLElement(const CXMLDocument& document) const {
    using C = MethodParamConstants;
    CXMLElement element = document.CreateElement(C::s_sMethodParameter);
    element.AddElement(m_DisplayParams.ToXMLElement(document));
    element.AddElement(m_ProcParams.ToXMLElement(document));
    CXMLElement layout = document.CreateElement(C::s_sMassListLayoutParameter);
    layout.AddElement(m_MassListLayoutParams.ToXMLElement(document));
    element.AddElement(layout);
    CXMLElement find = document.CreateElement(C::s_sMassListFindParameter);
    find.AddElement(m_MassListFindParams.ToXMLElement(document));
    element.AddElement(find);
    CXMLElement edit = document.CreateElement(C::s_sMassListEditParameter);
    edit.AddElement(m_MassListEditParams.ToXMLElement(document));
    element.AddElement(edit);
    element.AddElement(C::s_sUseMassListEditParameters, m_bUseSpecificEditParameters);
    return element;
}

// Each part is optional: what the element lacks keeps its present value, so reading into a fresh
// object leaves defaults in the gaps. Observers are not notified and the modified flag is not
// touched.
void CPKTOFMethodParams::FromXMLElement(CXMLElement& element) {
    using C = MethodParamConstants;
    CheckMethodParameterElement(element, __LINE__);
    CXMLElement found;
    if (element.GetElement(C::s_sDisplayParameter, found, 0))
        m_DisplayParams.FromXMLElement(found);
    ReadNested(element, C::s_sMassListLayoutParameter, C::s_sLayoutParameter,
               m_MassListLayoutParams);
    if (element.GetElement(C::s_sProcessingParameter, found, 0))
        m_ProcParams.FromXMLElement(found);
    ReadNested(element, C::s_sMassListFindParameter, C::s_sPeakFinderParameter,
               m_MassListFindParams);
    ReadNested(element, C::s_sMassListEditParameter, C::s_sPeakFinderParameter,
               m_MassListEditParams);
    // Starts from the present value and is stored only if the lookup succeeds.
    bool use = m_bUseSpecificEditParameters;
    if (element.GetElementValue(C::s_sUseMassListEditParameters, use))
        m_bUseSpecificEditParameters = use;
}

IPKTOFMethodParams::EMethodParamsType CPKTOFMethodParams::GetMethodParamsType() const {
    return eGeneral;
}

// Both arguments are constant, so the active edit records are compared. With the flag off in both
// objects, differing stored edit records do not matter as long as the default-edit records agree.
// The modified flags are left out.
bool CPKTOFMethodParams::CompareGeneral(const IPKTOFMethodParams& a, const IPKTOFMethodParams& b) {
    if (&a == &b)
        return true;
    return a.GetMassListLayoutParams() == b.GetMassListLayoutParams() &&
           a.GetDisplayParams() == b.GetDisplayParams() && a.GetProcParams() == b.GetProcParams() &&
           a.UseSpecificEditParameters() == b.UseSpecificEditParameters() &&
           a.GetMassListFindParams() == b.GetMassListFindParams() &&
           a.GetMassListEditParams() == b.GetMassListEditParams();
}

// The kind number is part of equality: an eGeneral and an eVrek object with the same values are
// not equal. The number is fetched by a virtual call, so the subclasses need no version of their
// own. A null pointer gives false.
bool CPKTOFMethodParams::IsEqual(const boost::shared_ptr<IPKTOFMethodParams>& other) const {
    return other && other->GetMethodParamsType() == GetMethodParamsType() &&
           CompareGeneral(*this, *other);
}

// The source may be of any kind; this object keeps its own kind, and an extra record in the source
// is ignored. A null pointer throws before anything is changed.
void CPKTOFMethodParams::Copy(const boost::shared_ptr<IPKTOFMethodParams>& other) {
    if (!other)
        ThrowNoMethodParams(__FILE__, __LINE__);
    // Copying an object onto itself changes nothing (the rule would otherwise replace the
    // edit record by the active one).
    if (other.get() != static_cast<IPKTOFMethodParams*>(this))
        AssignGeneral(*other);
    // Comes after the whole assignment, so observers see the complete new values.
    NotifyAllObservers(0, 0, 0);
}

bool CPKTOFMethodParams::IsModified() const {
    return m_bModified;
}
void CPKTOFMethodParams::SetModified() {
    m_bModified = true;
}
void CPKTOFMethodParams::ResetModified() {
    m_bModified = false;
}

bool CPKTOFMethodParams::UseSpecificEditParameters() const {
    return m_bUseSpecificEditParameters;
}

// The find record must be copied first and the peak picking defaults applied after it; in the
// other order the copy would overwrite them. This runs even if the flag keeps its value. Later
// changes to the find record reach the default-edit record only through another call.
void CPKTOFMethodParams::SetUseSpecificEditParameters(bool use) {
    m_bUseSpecificEditParameters = use;
    m_MassListDefaultEditParams = m_MassListFindParams;
    m_MassListDefaultEditParams.SetDefaultPeakPickingParams();
}

const CQVMethodProcParams& CPKTOFMethodParams::GetProcParams() const {
    return m_ProcParams;
}
CQVMethodProcParams& CPKTOFMethodParams::GetProcParams() {
    return m_ProcParams;
}
const CQVMethodDisplayParams& CPKTOFMethodParams::GetDisplayParams() const {
    return m_DisplayParams;
}
CQVMethodDisplayParams& CPKTOFMethodParams::GetDisplayParams() {
    return m_DisplayParams;
}
const CQVMethodMassListLayoutParams& CPKTOFMethodParams::GetMassListLayoutParams() const {
    return m_MassListLayoutParams;
}
CQVMethodMassListLayoutParams& CPKTOFMethodParams::GetMassListLayoutParams() {
    return m_MassListLayoutParams;
}
CQVMethodMassList& CPKTOFMethodParams::GetMassListFindParams() {
    return m_MassListFindParams;
}
const CQVMethodMassList& CPKTOFMethodParams::GetMassListFindParams() const {
    return m_MassListFindParams;
}
CQVMethodMassList& CPKTOFMethodParams::GetMassListEditParams() {
    return m_MassListEditParams;
}
// AssignGeneral and CompareGeneral depend on this overload. Which one runs is decided by whether
// the object expression is constant, not by how the result is used.
const CQVMethodMassList& CPKTOFMethodParams::GetMassListEditParams() const {
    return m_bUseSpecificEditParameters ? m_MassListEditParams : m_MassListDefaultEditParams;
}
CQVMethodMassList& CPKTOFMethodParams::GetMassListDefaultEditParams() {
    return m_MassListDefaultEditParams;
}
const CQVMethodMassList& CPKTOFMethodParams::GetMassListDefaultEditParams() const {
    return m_MassListDefaultEditParams;
}

// ------------------------------------------------------------------ fragment and TOF/TOF

CPKZOLTPasteMethodParams::CPKZOLTPasteMethodParams() = default;
// Passing the work to the base keeps the general copy rule: the active edit record is taken and
// observers are not.
CPKZOLTPasteMethodParams::CPKZOLTPasteMethodParams(const CPKZOLTPasteMethodParams& other)
    : CPKTOFMethodParams(other) {}
CPKZOLTPasteMethodParams::~CPKZOLTPasteMethodParams() = default;

// Overridden so that the clone reports eZOLT; the inherited version would return an object of the
// general kind.
boost::shared_ptr<IPKTOFMethodParams> CPKZOLTPasteMethodParams::Clone() const {
    return boost::shared_ptr<IPKTOFMethodParams>(new CPKZOLTPasteMethodParams(*this));
}

IPKTOFMethodParams::EMethodParamsType CPKZOLTPasteMethodParams::GetMethodParamsType() const {
    return eZOLT;
}

CPKVrekMethodParams::CPKVrekMethodParams() = default;
CPKVrekMethodParams::CPKVrekMethodParams(const CPKVrekMethodParams& other)
    : CPKTOFMethodParams(other) {}
CPKVrekMethodParams::~CPKVrekMethodParams() = default;

// Keeps the kind in the clone, for the same reason as in CPKZOLTPasteMethodParams.
boost::shared_ptr<IPKTOFMethodParams> CPKVrekMethodParams::Clone() const {
    return boost::shared_ptr<IPKTOFMethodParams>(new CPKVrekMethodParams(*this));
}

IPKTOFMethodParams::EMethodParamsType CPKVrekMethodParams::GetMethodParamsType() const {
    return eVrek;
}

// ================================================================== MS and fragment-segment kinds

#define EXTENDED_TEMPLATE                                                                          \
    template <class Derived, class Interface, class Extra,                                         \
              IPKTOFMethodParams::EMethodParamsType Kind>
// Short form of the class name for the member definitions below. It works together with
// EXTENDED_TEMPLATE, whose parameter names it uses, and both are undefined after the last member.
#define EXTENDED CPKExtendedMethodParams<Derived, Interface, Extra, Kind>

EXTENDED_TEMPLATE
EXTENDED::CPKExtendedMethodParams() : m_bModified(false) {}

EXTENDED_TEMPLATE
EXTENDED::CPKExtendedMethodParams(const CPKExtendedMethodParams& other)
    : Interface(), CSubject(), m_bModified(other.m_bModified), m_General(other.m_General),
      m_Extra(other.m_Extra) {}

EXTENDED_TEMPLATE
EXTENDED& EXTENDED::operator=(const CPKExtendedMethodParams& other) {
    if (this != &other) {
        m_General = other.m_General;
        m_Extra = other.m_Extra;
        m_bModified = other.m_bModified;
    }
    // Sent last, when the general part, extra record and flag are all in place.
    NotifyAllObservers(0, 0, 0);
    return *this;
}

EXTENDED_TEMPLATE
EXTENDED::~CPKExtendedMethodParams() = default;

// The cast relies on Derived being the class that inherits from this template instance. It makes
// the clone a complete object of the final kind, including the extra record.
EXTENDED_TEMPLATE
boost::shared_ptr<IPKTOFMethodParams> EXTENDED::Clone() const {
    return boost::shared_ptr<IPKTOFMethodParams>(new Derived(static_cast<const Derived&>(*this)));
}

EXTENDED_TEMPLATE
bool EXTENDED::QueryMethodParamsInterface(void** out, EMethodParamsType type) {
    if (!out)
        return false;
    *out = nullptr;
    if (type == Kind) {
        *out = static_cast<Interface*>(this);
        return true;
    }
    // For other numbers the facet is that of the inner general object, not of this one. It reports
    // eGeneral as its type, and its modified flag is separate from the flag here. It lives inside
    // this object, so the caller's shared pointer keeps it alive too.
    return m_General.QueryMethodParamsInterface(out, type);
}

// The extra record is added to the same root that the general part made, so the general reader can
// still read the result: it looks its parts up by name and passes over the extra element.
EXTENDED_TEMPLATE
CXMLElement EXTENDED::ToXMLElement(const CXMLDocument& document) const {
    CXMLElement element = m_General.ToXMLElement(document);
    element.AddElement(m_Extra.ToXMLElement(document));
    return element;
}

EXTENDED_TEMPLATE
void EXTENDED::FromXMLElement(CXMLElement& element) {
    CheckMethodParameterElement(element, __LINE__);
    m_General.FromXMLElement(element);
    CXMLElement found;
    // The typed null pointer picks the element name for this kind. If the element is missing, the
    // extra record stays as it is.
    if (element.GetElement(ExtraElementName(static_cast<const Extra*>(nullptr)), found, 0))
        m_Extra.FromXMLElement(found);
}

EXTENDED_TEMPLATE
IPKTOFMethodParams::EMethodParamsType EXTENDED::GetMethodParamsType() const {
    return Kind;
}

// The kind is checked first, then the facet is fetched under the same number. The cast from void
// is valid because the query stored exactly an Interface pointer for this Kind. Modified flags do
// not count.
EXTENDED_TEMPLATE
bool EXTENDED::IsEqual(const boost::shared_ptr<IPKTOFMethodParams>& other) const {
    if (!other || other->GetMethodParamsType() != Kind)
        return false;
    void* facet = nullptr;
    if (!other->QueryMethodParamsInterface(&facet, Kind) || !facet)
        return false;
    const Interface& otherFacet = *static_cast<Interface*>(facet);
    return CPKTOFMethodParams::CompareGeneral(m_General, otherFacet) &&
           m_Extra == ExtraRecordOf(otherFacet);
}

EXTENDED_TEMPLATE
void EXTENDED::Copy(const boost::shared_ptr<IPKTOFMethodParams>& other) {
    if (!other)
        ThrowNoMethodParams(__FILE__, __LINE__);
    // An object of the same kind goes through the assignment operator, which also takes the extra
    // record and the modified flag and sends the notification.
    if (const auto* same = dynamic_cast<const Derived*>(other.get())) {
        *this = *same;
        return;
    }
    // Another kind: only its general values are taken.
    m_General.Copy(other);
}

// This flag is separate from the one inside m_General; setting or resetting it here does not reach
// the inner object.
EXTENDED_TEMPLATE
bool EXTENDED::IsModified() const {
    return m_bModified;
}
EXTENDED_TEMPLATE
void EXTENDED::SetModified() {
    m_bModified = true;
}
EXTENDED_TEMPLATE
void EXTENDED::ResetModified() {
    m_bModified = false;
}

EXTENDED_TEMPLATE
bool EXTENDED::UseSpecificEditParameters() const {
    return m_General.UseSpecificEditParameters();
}
// The inner object stores the flag and rebuilds its default-edit record from its find record.
EXTENDED_TEMPLATE
void EXTENDED::SetUseSpecificEditParameters(bool use) {
    m_General.SetUseSpecificEditParameters(use);
}

EXTENDED_TEMPLATE
const CQVMethodProcParams& EXTENDED::GetProcParams() const {
    return m_General.GetProcParams();
}
// The reference leads straight into the inner general object, so a change through it takes effect
// at once.
EXTENDED_TEMPLATE
CQVMethodProcParams& EXTENDED::GetProcParams() {
    return m_General.GetProcParams();
}
EXTENDED_TEMPLATE
const CQVMethodDisplayParams& EXTENDED::GetDisplayParams() const {
    return m_General.GetDisplayParams();
}
EXTENDED_TEMPLATE
CQVMethodDisplayParams& EXTENDED::GetDisplayParams() {
    return m_General.GetDisplayParams();
}
EXTENDED_TEMPLATE
const CQVMethodMassListLayoutParams& EXTENDED::GetMassListLayoutParams() const {
    return m_General.GetMassListLayoutParams();
}
EXTENDED_TEMPLATE
CQVMethodMassListLayoutParams& EXTENDED::GetMassListLayoutParams() {
    return m_General.GetMassListLayoutParams();
}
EXTENDED_TEMPLATE
CQVMethodMassList& EXTENDED::GetMassListFindParams() {
    return m_General.GetMassListFindParams();
}
EXTENDED_TEMPLATE
const CQVMethodMassList& EXTENDED::GetMassListFindParams() const {
    return m_General.GetMassListFindParams();
}
EXTENDED_TEMPLATE
CQVMethodMassList& EXTENDED::GetMassListEditParams() {
    return m_General.GetMassListEditParams();
}
EXTENDED_TEMPLATE
const CQVMethodMassList& EXTENDED::GetMassListEditParams() const {
    // Within a constant method m_General is constant anyway; the cast makes visible that the
    // overload returning the active record is meant.
    return static_cast<const CPKTOFMethodParams&>(m_General).GetMassListEditParams();
}
EXTENDED_TEMPLATE
CQVMethodMassList& EXTENDED::GetMassListDefaultEditParams() {
    return m_General.GetMassListDefaultEditParams();
}
EXTENDED_TEMPLATE
const CQVMethodMassList& EXTENDED::GetMassListDefaultEditParams() const {
    return static_cast<const CPKTOFMethodParams&>(m_General).GetMassListDefaultEditParams();
}

#undef EXTENDED
#undef EXTENDED_TEMPLATE

// The member bodies stand in this source file, so other files can link only against the instances
// made here. A further kind needs its own line, placed after the member definitions so that they
// are all instantiated.
template class CPKExtendedMethodParams<CPKMSMethodParams, IPKMSMethodParams,
                                       CQVMethodMSRecalibrationParams, IPKTOFMethodParams::eMS>;
template class CPKExtendedMethodParams<CPKZOLTSegMethodParams, IPKZOLTSegMethodParams,
                                       CPKMethodZOLTPasteParams, IPKTOFMethodParams::eZOLTSegment>;

} // namespace VEXA::PEAKORA
