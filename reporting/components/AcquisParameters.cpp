// The acquisition-parameter components and the definitions they offer.
#include "reporting/components/AcquisParameters.h"
#include "reporting/components/QVReportComponentsApp.h"

#include "dataaccess/SORVGeneric/ErrorHandler.h"
#include "dataaccess/SORVGeneric/ParameterConstants.h"
#include "dataaccess/SORVXML/ParameterDefinition.h"
#include "foundation/KivWinGeneric/Registry.h"

#include <cstring>

namespace VEXA::PKREPORT {

using namespace platform::com;
using namespace PKReportIFaceLib;
using VEXA::KIV::WINGENERIC::CRegistryHelper;

// Reads the parameter definitions into the application object, then offers them to the designer
// and prints the chosen ones through two components. LoadSpectrumParameters fills the shared list,
// and ItemCount and Item serve it to both components. SPSetItems stores a selection as three
// parallel texts: name, description and group. At print time ParameterRequest turns these into a
// server request. The single component asks in SCGetText. The table asks in TCGetNumRows and keeps
// the answers, so that call must come before TCGetRow.
void CQVReportComponentsApp::LoadSpectrumParameters() {
    m_spectrumParameters.clear();
    try {
        // With throwing switched off, the calls below report failure through their return codes,
        // which is why each result is tested by hand. The catch block remains for whatever still
        // throws.
        VEXA::SORV::CSORVErrorHandler::SetErrorThrow(false);
        const std::string path = CRegistryHelper::GetStringValue(
            CRegistryHelper::eLocalMachine,
            CRegistryHelper::KELMLocalKey() + "\\SORV\\VarTabDefinitionFiles", "TOF", "", false);
        boost::shared_ptr<const VEXA::SORV::IParameterDefinition> definition;
        const VEXA::SORV::CRetCode rc =
            VEXA::SORV::IParameterDefinition::Create(definition, path, {});
        // Any one of the three signs of failure ends the load. The list was cleared at the top, so
        // an early return leaves it empty and the designer is offered no parameters.
        if (rc.GetErrorID() != 0 || rc.GetError() || !definition)
            return;
        // Collected in a local list first, so that a read that fails partway never reaches the
        // member.
        std::vector<VEXA::SORV::CParameter> parameters;
        if (definition->GetParameterCollection(parameters).GetError())
            return;
        m_spectrumParameters = std::move(parameters);
    } catch (...) {
        // A broken registry or file leaves no definitions; the components still print
        // their stored selection.
        m_spectrumParameters.clear();
    }
}

// Looks up one attribute of one definition. False covers an index outside 0 to count - 1, an
// unknown kind of attribute and a failed lookup; Item has already tested the index, so there false
// becomes E_FAIL.
bool CQVReportComponentsApp::GetSpectrumParameterAttrib(int32_t index, ESpectrumParameter which,
                                                        std::string& value) const {
    if (index < 0 || index >= SpectrumParameterCount())
        return false;
    using C = VEXA::SORV::ParameterConstants;
    // Never null after the switch: each named case sets it and the default returns.
    const std::string* name = nullptr;
    switch (which) {
    case eParameterName:
        name = &C::s_sXMLTAG_NAME;
        break;
    case eParameterDescription:
        name = &C::s_sXMLTAG_DESCRIPTION;
        break;
    case eParameterGroup:
        name = &C::s_sXMLTAG_GROUP;
        break;
    default:
        return false;
    }
    return m_spectrumParameters[static_cast<size_t>(index)].GetAttrib(*name, value);
}

namespace {

// The definitions are read once, when the library is loaded.
[[maybe_unused]] const bool s_definitionsLoaded = (theApp().LoadSpectrumParameters(), true);

// Shared by both components, so they always offer the same number of items for the same loaded
// list.
HRESULT ItemCount(int32_t* count) {
    if (!count)
        return E_POINTER;
    *count = theApp().SpectrumParameterCount();
    return S_OK;
}

// Gives the three texts of one definition as newly allocated strings, which by COM convention the
// caller frees. The index counts from 0: with 5 definitions, 4 is the last one accepted and 5
// gives E_INVALIDARG.
HRESULT Item(int32_t index, BSTR* name, BSTR* description, BSTR* group) {
    if (!name || !description || !group)
        return E_POINTER;
    if (index < 0 || index >= theApp().SpectrumParameterCount())
        return E_INVALIDARG;
    // Pairs each attribute with its output, so one loop handles all three. An attribute added here
    // also needs a case in GetSpectrumParameterAttrib, whose default answers false.
    const std::pair<ESpectrumParameter, BSTR*> outputs[] = {
        {eParameterName, name}, {eParameterDescription, description}, {eParameterGroup, group}};
    for (const auto& [which, out] : outputs) {
        std::string value;
        if (!theApp().GetSpectrumParameterAttrib(index, which, value))
            return E_FAIL;
        *out = SysAllocStringUtf8(value);
    }
    return S_OK;
}

// A one-dimensional text array's bounds; false for anything else.
bool TextArrayBounds(const VARIANT& v, int32_t& low, int32_t& high) {
    // Once VT_ARRAY is masked off, the rest must be exactly VT_BSTR, so an array passed by
    // reference (VT_BYREF) or one of VARIANTs is refused too. The null test has to come before
    // SafeArrayGetDim.
    if (!(v.vt & VT_ARRAY) || (v.vt & ~VT_ARRAY) != VT_BSTR || !v.parray ||
        SafeArrayGetDim(v.parray) != 1)
        return false;
    return SUCCEEDED(SafeArrayGetLBound(v.parray, 1, &low)) &&
           SUCCEEDED(SafeArrayGetUBound(v.parray, 1, &high));
}

// Element `offset` (from the lower bound) of a text array; null when there is none, so
// that arrays of unequal length never read past their end.
Bstr TextAt(const VARIANT& v, int32_t offset) {
    int32_t low = 0, high = -1;
    // The offset is compared with high - low because the lower bound need not be 0. For bounds 1
    // to 3, offset 2 passes and reads index 3, while offset 3 gives null. An empty array with
    // bounds 0 to -1 refuses even offset 0.
    if (!TextArrayBounds(v, low, high) || offset < 0 || offset > high - low)
        return nullptr;
    int32_t index = low + offset;
    BSTR text = nullptr;
    if (FAILED(SafeArrayGetElement(v.parray, &index, &text)))
        return nullptr;
    // SafeArrayGetElement hands out a new copy of the string, so the Bstr takes ownership instead
    // of copying again.
    return Bstr::Attach(text);
}

// Both bounds are inclusive, hence the + 1: bounds 1 to 3 give 3. An empty array, or a VARIANT
// that is no text array, gives 0, so a loop over the count simply does not run.
int32_t TextCount(const VARIANT& v) {
    int32_t low = 0, high = -1;
    return TextArrayBounds(v, low, high) && high >= low ? high - low + 1 : 0;
}

// The request for one parameter of the active spectrum; it borrows the texts.
GetSingleParameter ParameterRequest(BSTR name, BSTR description, BSTR group) {
    GetSingleParameter record;
    // Must come before the assignments. It zeroes the padding and whatever fields are not set
    // below.
    std::memset(&record, 0, sizeof record);
    record.nFlag = 0;
    record.eSingle = eSingleParameter;
    // The names shift by one here: the definition's name travels as the key and its description as
    // the name. The strings are not copied, so the caller must keep all three alive until the
    // server call returns.
    record.param.parameter.bstrKey = name;
    record.param.parameter.bstrName = description;
    record.param.parameter.bstrGroup = group;
    return record;
}

// Builds one table row of two texts as a zero-based BSTR array. The caller owns the result and has
// to clear it.
VARIANT TwoCells(BSTR first, BSTR second) {
    VARIANT v;
    VariantInit(&v);
    v.parray = SafeArrayCreateVector(VT_BSTR, 0, 2);
    if (!v.parray)
        return v;
    // Set only once the array exists. If the allocation fails, the result stays VT_EMPTY rather
    // than claiming an array with a null pointer.
    v.vt = VT_ARRAY | VT_BSTR;
    const BSTR texts[] = {first, second};
    for (int32_t i = 0; i < 2; ++i)
        SafeArrayPutElement(v.parray, &i, texts[i]); // the array keeps its own copies
    return v;
}

} // namespace

// --- single parameter

HRESULT CAcquisParameterSingle::SPGetNumItems(int32_t* count) {
    return ItemCount(count);
}

HRESULT CAcquisParameterSingle::SPGetItem(int32_t index, BSTR* name, BSTR* description,
                                          BSTR* group) {
    return Item(index, name, description, group);
}

// Tests just the array flag of the three VARIANTs. TextAt then checks each array by itself, so an
// empty array or one of another element type leaves a null text in its own field while the other
// two are still taken.
HRESULT CAcquisParameterSingle::SPSetItems(VARIANT names, VARIANT descriptions, VARIANT groups) {
    if ((names.vt & VT_ARRAY) && (descriptions.vt & VT_ARRAY) && (groups.vt & VT_ARRAY)) {
        m_name = TextAt(names, 0);
        m_description = TextAt(descriptions, 0);
        m_group = TextAt(groups, 0);
    } else {
        m_name = Bstr("");
        m_description = Bstr("");
        m_group = Bstr("");
    }
    return S_OK;
}

HRESULT CAcquisParameterSingle::SPAllowMultiSelection(char* allowed) {
    if (!allowed)
        return E_POINTER;
    *allowed = 0;
    return S_OK;
}

HRESULT CAcquisParameterSingle::SPGetSelectionPropertyName(BSTR* name) {
    return name ? E_NOTIMPL : E_POINTER;
}

HRESULT CAcquisParameterSingle::SPShowNameValue(char* offered) {
    if (!offered)
        return E_POINTER;
    *offered = 1;
    return S_OK;
}

HRESULT CAcquisParameterSingle::SPSetNameValue(char showName) {
    m_showName = showName != 0;
    return S_OK;
}

// Gives either the stored description or the server's value. The value is gathered in a local
// first, so *text is written once on every path after the null check.
HRESULT CAcquisParameterSingle::SCGetText(BSTR* text) {
    if (!text)
        return E_POINTER;
    if (m_showName) {
        *text = m_description.Copy();
        return S_OK;
    }
    ComPtr<IPKReportInterface> server;
    HRESULT hr = theApp().GetPKReport(server);
    Bstr value;
    // GetSingle runs only if the server was reached; otherwise hr still holds the first failure
    // and falls through to the common failure branch. S_FALSE counts as success here and reaches
    // the caller as S_OK with the text the server gave.
    if (SUCCEEDED(hr))
        hr = server->GetSingle(ParameterRequest(m_name.Get(), m_description.Get(), m_group.Get()),
                               value.Put());
    if (FAILED(hr)) {
        // The caller gets the failure and no stale text of its own.
        *text = SysAllocStringUtf8("");
        return hr;
    }
    *text = value.Detach();
    return S_OK;
}

// --- parameter table

CAcquisParameterTable::CAcquisParameterTable() {
    // Off by default, so parameters the server reports as not available are left out of a new
    // table.
    m_props.emplace_back(kShowNotAvailable, 130, Variant(false));
}

HRESULT CAcquisParameterTable::SPGetNumItems(int32_t* count) {
    return ItemCount(count);
}

HRESULT CAcquisParameterTable::SPGetItem(int32_t index, BSTR* name, BSTR* description,
                                         BSTR* group) {
    return Item(index, name, description, group);
}

// The type of names alone decides the branch, and its element type is not tested. An array of
// something other than texts is accepted here, and TextCount later finds no rows in it.
HRESULT CAcquisParameterTable::SPSetItems(VARIANT names, VARIANT descriptions, VARIANT groups) {
    if (names.vt & VT_ARRAY) {
        m_names = Variant(names);
        m_descriptions = Variant(descriptions);
        m_groups = Variant(groups);
        return S_OK;
    }
    if (names.vt == VT_EMPTY) {
        m_names = Variant();
        m_descriptions = Variant();
        m_groups = Variant();
        return S_OK;
    }
    return E_INVALIDARG;
}

HRESULT CAcquisParameterTable::SPAllowMultiSelection(char* allowed) {
    if (!allowed)
        return E_POINTER;
    *allowed = 1;
    return S_OK;
}

HRESULT CAcquisParameterTable::SPGetSelectionPropertyName(BSTR* name) {
    return name ? E_NOTIMPL : E_POINTER;
}

HRESULT CAcquisParameterTable::SPShowNameValue(char* offered) {
    if (!offered)
        return E_POINTER;
    *offered = 0;
    return S_OK;
}

HRESULT CAcquisParameterTable::SPSetNameValue(char) {
    return E_NOTIMPL;
}

// Both outputs are arrays of two elements, matching the two cells that TCGetRow gives for a row.
HRESULT CAcquisParameterTable::TCGetTableHeader(VARIANT* header, VARIANT* alignment) {
    if (!header || !alignment)
        return E_POINTER;
    const Bstr empty("");
    *header = TwoCells(empty.Get(), empty.Get());
    VariantInit(alignment);
    alignment->parray = SafeArrayCreateVector(VT_UI4, 0, 2);
    if (alignment->parray) {
        // As in TwoCells, the type is set after the allocation succeeded, so a failure leaves the
        // alignment VT_EMPTY.
        alignment->vt = VT_ARRAY | VT_UI4;
        const uint32_t zero = 0;
        for (int32_t i = 0; i < 2; ++i)
            SafeArrayPutElement(alignment->parray, &i, &zero);
    }
    return S_OK;
}

// Does the table's real work: it asks the server for the selection and keeps the labels and values
// that TCGetRow later hands out. Every call that reaches the clearing below rebuilds them, so row
// numbers hold only until the next call.
HRESULT CAcquisParameterTable::TCGetNumRows(int32_t* count) {
    if (!count)
        return E_POINTER;
    m_labels.clear();
    m_values.clear();
    ComPtr<IPKReportInterface> server;
    const HRESULT reached = theApp().GetPKReport(server);
    if (FAILED(reached))
        return reached;
    const bool showNotAvailable = ToInt32(m_props.GetValueByID(kShowNotAvailable)) != 0;
    // The names set the number of requests. Shorter description or group arrays are harmless,
    // because TextAt gives null beyond their end.
    const int32_t selected = TextCount(m_names);
    for (int32_t i = 0; i < selected; ++i) {
        const Bstr name = TextAt(m_names, i);
        Bstr description = TextAt(m_descriptions, i);
        const Bstr group = TextAt(m_groups, i);
        Bstr value;
        const HRESULT hr = server->GetSingle(
            ParameterRequest(name.Get(), description.Get(), group.Get()), value.Put());
        if (FAILED(hr))
            return hr;
        // S_FALSE is a success code, so it passes the FAILED test above and needs its own check.
        // With three parameters selected and the second not available, the count is 2 and row 1 is
        // the third parameter.
        if (hr == S_FALSE && !showNotAvailable)
            continue;
        // The request borrowed the description, so it may be moved away only now that GetSingle
        // has returned. Both lists grow together and stay the same length, which TCGetRow relies
        // on when it tests only the labels.
        m_labels.push_back(std::move(description));
        m_values.push_back(std::move(value));
    }
    *count = static_cast<int32_t>(m_labels.size());
    return S_OK;
}

HRESULT CAcquisParameterTable::TCGetRow(int32_t row, VARIANT* cells, VARIANT* textColours,
                                        VARIANT* backColours) {
    if (!cells || !textColours || !backColours)
        return E_POINTER;
    // Before the first TCGetNumRows the lists are empty, so every row is refused.
    if (row < 0 || static_cast<size_t>(row) >= m_labels.size())
        return E_INVALIDARG;
    const size_t r = static_cast<size_t>(row);
    *cells = TwoCells(m_labels[r].Get(), m_values[r].Get());
    // Empty VARIANTs: this table supplies no colours of its own.
    VariantInit(textColours);
    VariantInit(backColours);
    return S_OK;
}

} // namespace VEXA::PKREPORT
