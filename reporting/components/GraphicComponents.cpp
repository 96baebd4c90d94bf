// The picture components and the requests they build.
#include "reporting/components/GraphicComponents.h"
#include "reporting/components/QVReportComponentsApp.h"

#include <cstring>

namespace VEXA::PKREPORT {

using namespace platform::com;
using namespace PKReportIFaceLib;

namespace {
// A request with every byte zero, so padding and unused arms travel as zeros.
GetGraphicParameter Blank(EGraphic kind) {
    GetGraphicParameter record;
    std::memset(&record, 0, sizeof record);
    record.eGraphic = kind;
    return record;
}
} // namespace

// The property gets its initial value here, and Request reads it by the same id. An id added to
// the enum needs both an entry here and a line in Request to have an effect.
CDisplayComponent::CDisplayComponent() {
    m_props.emplace_back(kFitViewToFrame, 208, Variant(true));
}

// Built afresh for every picture, so a setting changed through PPSetProperty shows in the next
// one.
GetGraphicParameter CDisplayComponent::Request() const {
    GetGraphicParameter record = Blank(eGraphicDisplay);
    record.param.display.bFitViewToFrame = ToInt32(m_props.GetValueByID(kFitViewToFrame));
    return record;
}

HRESULT CDisplayComponent::GCGetGraphic(int32_t width, int32_t height, IPicture** picture) {
    return theApp().GetGraphicFromPK(Request(), width, height, picture);
}

CSpectrumComponent::CSpectrumComponent() {
    // The initial value of a choice is its whole list text, which selects the first choice.
    auto list = [](uint32_t id) { return Variant(BstrView(rsc_bstr(id).Get())); };
    // Entries stand in the order of their ids, 0 to 8, so position and id agree. PPGetProperty
    // takes a position but PPSetProperty an id, so keep the two aligned when inserting an entry.
    m_props.emplace_back(kView, 116, list(117));
    m_props.emplace_back(kDrawLabels, 122, Variant(false));
    m_props.emplace_back(kDrawPeaks, 123, Variant(false));
    // Both range choices use the same list text, so a change to that text affects mass and
    // intensity alike.
    m_props.emplace_back(kRangeX, 124, list(125));
    m_props.emplace_back(kMinMass, 118, Variant(0.0));
    m_props.emplace_back(kMaxMass, 119, Variant(5000.0));
    m_props.emplace_back(kRangeY, 126, list(125));
    m_props.emplace_back(kMinIntensity, 120, Variant(0.0));
    m_props.emplace_back(kMaxIntensity, 121, Variant(10000.0));
}

GetGraphicParameter CSpectrumComponent::Request() const {
    GetGraphicParameter record = Blank(eGraphicSpectra);
    auto& s = record.param.spectrum;
    // The choice index is cast straight to the enum, so the order of the list text has to match
    // the enum's values. Reordering the text alone would request a different view.
    s.eView = static_cast<ESpectrumView>(m_props.GetChoiceByID(kView));
    s.bDrawLabels = ToInt32(m_props.GetValueByID(kDrawLabels));
    s.bDrawPeaks = ToInt32(m_props.GetValueByID(kDrawPeaks));
    s.eRangeX = static_cast<ERange>(m_props.GetChoiceByID(kRangeX));
    // The limits travel whatever range is chosen; the request leaves it to the server to use them
    // or not.
    s.dLowMass = ToDouble(m_props.GetValueByID(kMinMass));
    s.dHighMass = ToDouble(m_props.GetValueByID(kMaxMass));
    s.eRangeY = static_cast<ERange>(m_props.GetChoiceByID(kRangeY));
    s.dLowIntensity = ToDouble(m_props.GetValueByID(kMinIntensity));
    s.dHighIntensity = ToDouble(m_props.GetValueByID(kMaxIntensity));
    return record;
}

HRESULT CSpectrumComponent::GCGetGraphic(int32_t width, int32_t height, IPicture** picture) {
    return theApp().GetGraphicFromPK(Request(), width, height, picture);
}

// Static because the legend has no settings: the kind alone makes up the request.
GetGraphicParameter CSpectrumLegend::Request() {
    return Blank(eGraphicLegend);
}

HRESULT CSpectrumLegend::GCGetGraphic(int32_t width, int32_t height, IPicture** picture) {
    return theApp().GetGraphicFromPK(Request(), width, height, picture);
}

} // namespace VEXA::PKREPORT
