/*
 * Builds the property pages of the two scale controls from two constant tables. CreateScalePage
 * picks a table by class id and wraps it in a ScalePage object; when GetPage is called, Script
 * walks that table once and produces two things in step: the text of a dialog template and the
 * list that ties each input control's id to a DISPID. The tables hold what differs between the
 * pages, while Script holds the geometry they share, so a changed label, id or DISPID is a change
 * of data only.
 */
#include "controls/scales/ScalePages.h"

#include "controls/scales/ScaleObjects.h"
#include "platform/crt/Format.h"

namespace scales {

using namespace platform::com;

namespace {

// One row entry: a label and the control bound to a DISPID.
struct Field {
    // Script pairs this id with dispid in the bindings; 0 marks an empty cell, which gets neither
    // controls nor a binding.
    uint32_t id;
    const char* label; // null: a check box with this text is `check`
    const char* check;
    int32_t dispid;
};

// Layout of both pages: check boxes at (7, 7) and (80, 7), then rows of label/edit pairs at
// y 26, 45, 64, 81 with labels at x 7 and 121 and edits at x 44 and 168.
struct PageSpec {
    uint32_t dialogId;
    int width;
    uint32_t captionString;
    Field checks[2];
    Field rows[4][2];
};

// The labels all share this id, since no binding refers to them.
constexpr uint32_t kStatic = 0xFFFF;
constexpr const char* kCheckStyle = "0x50010003"; // child, visible, tab stop, auto check box
constexpr const char* kEditStyle = "0x50810080";  // child, visible, border, tab stop, auto scroll
constexpr const char* kLabelStyle = "0x50000000";

const PageSpec kHorizontal{201,
                           251,
                           201,
                           {{202, nullptr, "Auto Redraw", 6}, {203, nullptr, "Log. Scale", 5}},
                           {{{204, "Min Value:", nullptr, 1}, {205, "Max Value:", nullptr, 2}},
                            {{206, "Left Offset:", nullptr, 3}, {207, "Right Offset:", nullptr, 4}},
                            {{209, "Label:", nullptr, 7}, {0, nullptr, nullptr, 0}},
                            {{208, "Tic Size:", nullptr, 8}, {201, "LineWidth:", nullptr, 9}}}};

// The DISPIDs are not interchangeable with the horizontal page's: 8 is the second label here but
// the tick size there, which moves tick size and line width to 9 and 10.
const PageSpec kVertical{200,
                         250,
                         200,
                         {{202, nullptr, "Auto Redraw", 6}, {203, nullptr, "Log. Scale", 5}},
                         {{{204, "Min Value:", nullptr, 1}, {205, "Max Value:", nullptr, 2}},
                          {{210, "Bot. Offset:", nullptr, 3}, {212, "Top Offset:", nullptr, 4}},
                          {{209, "Label:", nullptr, 7}, {211, "Label1", nullptr, 8}},
                          {{208, "Tic Size:", nullptr, 9}, {201, "LineWidth:", nullptr, 10}}}};

std::string Script(const PageSpec& p, std::vector<PropertyBinding>* bindings) {
    using platform::crt::Format;
    std::string s = Format("DIALOG %u 0 0 %d 110\nSTYLE 0x40000000\nCAPTION \"General\"\n"
                           "FONT 8 \"MS Sans Serif\"\n",
                           p.dialogId, p.width);
    const int checkX[] = {7, 80};
    for (int i = 0; i < 2; ++i) {
        const Field& f = p.checks[i];
        s += Format("CONTROL %u BUTTON \"%s\" %s %d 7 70 10\n", f.id, f.check, kCheckStyle,
                    checkX[i]);
        bindings->push_back({f.id, f.dispid});
    }
    const int rowY[] = {26, 45, 64, 81};
    const int labelX[] = {7, 121}, editX[] = {44, 168}, labelW[] = {37, 47}, editW[] = {60, 59};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 2; ++c) {
            const Field& f = p.rows[r][c];
            if (!f.id)
                continue;
            // A label sits 2 units below the top of its edit box and ends where the box begins:
            // the right cell of the first row has its label at (121, 28), 47 wide, and its edit at
            // (168, 26).
            s += Format("CONTROL %u STATIC \"%s\" %s %d %d %d 8\n", kStatic, f.label, kLabelStyle,
                        labelX[c], rowY[r] + 2, labelW[c]);
            s += Format("CONTROL %u EDIT \"\" %s %d %d %d 12\n", f.id, kEditStyle, editX[c],
                        rowY[r], editW[c]);
            bindings->push_back({f.id, f.dispid});
        }
    return s + "END\n";
}

class ScalePage final : public ComObject<IPropertyPageDescription> {
public:
    explicit ScalePage(const PageSpec& spec) : spec_(spec) {}
    HRESULT GetPage(std::string* caption, std::string* dialogScript,
                    std::vector<PropertyBinding>* bindings) override {
        if (!caption || !dialogScript || !bindings)
            return E_POINTER;
        // Script only appends, so entries from an earlier call must go first.
        bindings->clear();
        *caption = "General";
        *dialogScript = Script(spec_, bindings);
        return S_OK;
    }

private:
    // Held by reference: the table must outlive the page, as the two namespace-scope constants do.
    const PageSpec& spec_;
};

} // namespace

HRESULT CreateScalePage(const CLSID& clsid, const IID& iid, void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (clsid == CLSID_HScalePropPage)
        return MakeObject<ScalePage>(kHorizontal)->QueryInterface(iid, object);
    if (clsid == CLSID_VScalePropPage)
        return MakeObject<ScalePage>(kVertical)->QueryInterface(iid, object);
    return CLASS_E_CLASSNOTAVAILABLE;
}

} // namespace scales
