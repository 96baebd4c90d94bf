/*
 * Turns the edits a user makes on a set of property pages into a single undoable macro command on
 * diagram components. Each page copies its values from the components in Fill, keeps a second,
 * initial copy, and in Apply adds commands just for the fields where the two differ. The sheet
 * creates and fills the pages before they get a window, then on OK or Apply reads the controls
 * through ReadOut and gathers the commands through ApplyKitPages. The initial copies stay as Fill
 * left them, so OK can take back earlier Applies and still rebuild the whole edit. Property pages
 * work on clones or new objects, so a component changes when a command runs.
 */
#include "platform/diagram/sheet/ODCompPropSheet.h"

#include "platform/diagram/canvas/ODController.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Controls.h"

#include <algorithm>
#include <array>
#include <functional>
#include <string_view>

namespace platform::diagram {

std::string_view ODSheetResources();

using namespace platform::ui;

namespace {

// The properties of a component as the pages read them: its own, else the kit default.
CODRef<CODProperty> OwnOrDefault(const CODComponent* c, int32_t id) {
    // A null component is allowed and goes straight to the kit default. The clone lets callers
    // change the result freely without touching the property the component holds.
    if (c)
        if (CODProperty* p = c->GetProperty(id))
            return p->Clone();
    if (auto p = CreateDefaultProperty(id))
        return p;
    // An empty reference means neither the component nor the kit has this property, so callers
    // test for it.
    return {};
}

// When no component carries the property the first one is returned, and OwnOrDefault then falls
// through to the kit default. Null comes back just for an empty list. The pointer is borrowed from
// the list.
const CODComponent* FirstCarrier(const ODComponentList& components, int32_t id) {
    for (const auto& c : components)
        if (c->GetProperty(id))
            return c.get();
    return components.empty() ? nullptr : components.front().get();
}

// Gives a page a typed copy to read from. The result is never empty: a missing property, or one of
// another class, is replaced by a default-constructed T, so Fill can dereference it without a
// test.
template <class T> CODRef<T> ReadAs(const ODComponentList& components, int32_t id) {
    CODRef<CODProperty> p = OwnOrDefault(FirstCarrier(components, id), id);
    if (p && p->IsKindOf(RUNTIME_CLASS(T)))
        return CODRef<T>(static_cast<T*>(p.get()));
    return MakeOD<T>();
}

// The fallback counts only when neither the carrier nor the kit default yields a property holding
// an int32_t; a kit default takes precedence over it.
int32_t ReadInt(const ODComponentList& components, int32_t id, int32_t fallback) {
    CODRef<CODProperty> p = OwnOrDefault(FirstCarrier(components, id), id);
    if (auto* v = dynamic_cast<CODValueProperty<int32_t>*>(p.get()))
        return v->GetValue();
    return fallback;
}

// A value property of the class the component carries (or the kit's), holding the value.
CODRef<CODProperty> IntLike(const CODComponent* c, int32_t id, int32_t value) {
    CODRef<CODProperty> p = OwnOrDefault(c, id);
    auto* v = dynamic_cast<CODValueProperty<int32_t>*>(p.get());
    // No integer property to clone, so a plain one is made under the same id.
    if (!v)
        return MakeOD<CODIntProperty>(id, value);
    v->SetValue(value);
    return p;
}

// For each target its own property (or the kit default), changed by the page's fields.
template <class T>
void ApplyPerTarget(CODMacroCommand& macro, const ODComponentList& targets, int32_t id,
                    const std::function<void(T&)>& change) {
    for (const auto& target : targets) {
        // Every target gets its own object, built from its own values, so the fields the user left
        // alone keep their differences between targets. Sharing one object would level them all.
        CODRef<CODProperty> p = OwnOrDefault(target.get(), id);
        if (!p || !p->IsKindOf(RUNTIME_CLASS(T)))
            p = MakeOD<T>();
        // The cast holds because the lines above replaced anything that is not a T.
        change(static_cast<T&>(*p));
        SetOnAll(macro, {target}, p);
    }
}

// Red sits in the lowest byte, as in a Windows COLORREF: 0x00FF8040 gives 0x40, 0x80 and 0xFF, so
// the text is "RGB(64,128,255)".
std::string ColourText(uint32_t c) {
    return "RGB(" + std::to_string(c & 0xFF) + "," + std::to_string((c >> 8) & 0xFF) + "," +
           std::to_string((c >> 16) & 0xFF) + ")";
}

// Asks for a colour; true when the user chose one.
bool ChooseColour(CWnd* owner, uint32_t& colour) {
    CColorDialog dlg(colour, 0, owner);
    if (dlg.DoModal() != IDOK)
        return false;
    colour = dlg.GetColor();
    return true;
}

// Edits the name and, when asked for, the transparency of images. The flag is fixed at
// construction and governs the check box, its data exchange and the command alike, so the three
// stay in step.
class CODGeneralCompPP final : public CODCompPropPage {
public:
    explicit CODGeneralCompPP(bool transparency)
        : CODCompPropPage(kGeneralPage), m_showTransparency(transparency) {}
    void Fill(const ODComponentList& components) override {
        m_name = m_initialName = components.empty() ? std::string() : components.front()->GetName();
        m_transparent = m_initialTransparent = ReadInt(components, ODProp::ImageTransparent, 0);
    }
    void Apply(CODMacroCommand& macro, const ODComponentList& targets) override {
        // One property goes to the whole list, so after a change all targets bear the same name;
        // an untouched name leaves their different names alone.
        if (m_name != m_initialName)
            SetOnAll(macro, targets, MakeOD<CODStringProperty>(ODProp::Name, m_name));
        if (m_showTransparency && m_transparent != m_initialTransparent)
            SetOnAll(macro, targets,
                     MakeOD<CODBoolProperty>(ODProp::ImageTransparent, m_transparent != 0));
    }

protected:
    BOOL OnInitDialog() override {
        // The box is disabled as well as hidden, since a hidden control that is still enabled can
        // be reached by its keyboard mnemonic.
        if (CWnd* c = GetDlgItem(30611); c && !m_showTransparency) {
            c->EnableWindow(FALSE);
            c->ShowWindow(SW_HIDE);
        }
        return CODCompPropPage::OnInitDialog();
    }
    void DoDataExchange(CDataExchange* pDX) override {
        DDX_Text(pDX, 30610, m_name);
        if (m_showTransparency)
            DDX_Check(pDX, 30611, m_transparent);
    }

private:
    bool m_showTransparency;
    std::string m_name, m_initialName;
    int m_transparent = 0, m_initialTransparent = 0;
};

// Edits alignment, multi-line mode and the words of text components. The three numeric fields have
// their starting values in m_initial in the order horizontal, vertical, multi-line, and Fill and
// Apply must use the same order.
class CODTextCompPP final : public CODCompPropPage {
public:
    CODTextCompPP() : CODCompPropPage(kTextPage) {}
    void Fill(const ODComponentList& components) override {
        m_horz = m_initial[0] = std::clamp(ReadInt(components, ODProp::HorzAlignment, 1), 0, 2);
        // Vertical alignment is stored as 3 to 5 but the combo box counts from 0, so 3 is taken
        // off here and added back in Apply: a stored 4 shows index 1, "Middle". The clamp comes
        // after the subtraction, so a stored 0 becomes -3 and then 0. The clamped value is also
        // the initial one, so clamping alone writes nothing.
        m_vert = m_initial[1] = std::clamp(ReadInt(components, ODProp::VertAlignment, 4) - 3, 0, 2);
        m_multi = m_initial[2] = ReadInt(components, ODProp::TextMultiLine, 0) != 0 ? 1 : 0;
        // The words of the first text among the components; the field is off without one.
        m_texts.clear();
        for (const auto& c : components)
            if (auto* text = dynamic_cast<CODTextComponent*>(c.get()))
                m_texts.emplace_back(text);
        m_text = m_initialText = m_texts.empty() ? std::string() : m_texts.front()->text;
    }
    void Apply(CODMacroCommand& macro, const ODComponentList& targets) override {
        if (m_text != m_initialText && !m_texts.empty()) {
            macro.Add(CODRef<CODCommand>(new CODTextCommand(m_texts, m_text)));
        }
        for (const auto& t : targets) {
            // IntLike is asked per target because each component may carry the property in a
            // different class, which the clone preserves.
            if (m_horz != m_initial[0])
                SetOnAll(macro, {t}, IntLike(t.get(), ODProp::HorzAlignment, m_horz));
            if (m_vert != m_initial[1])
                SetOnAll(macro, {t}, IntLike(t.get(), ODProp::VertAlignment, m_vert + 3));
            if (m_multi != m_initial[2])
                SetOnAll(macro, {t}, IntLike(t.get(), ODProp::TextMultiLine, m_multi));
        }
    }

protected:
    BOOL OnInitDialog() override {
        // The strings have to be in the combo boxes before the base call, whose data exchange
        // selects an entry by index; an empty list would have nothing to select.
        for (int id : {30620, 30621}) {
            auto* combo = GetDlgItemAs<CComboBox>(this, id);
            const char* const* texts = id == 30620 ? kHorz : kVert;
            for (int i = 0; i < 3; ++i)
                combo->AddString(texts[i]);
        }
        if (CWnd* field = GetDlgItem(30623))
            field->EnableWindow(m_texts.empty() ? FALSE : TRUE);
        return CODCompPropPage::OnInitDialog();
    }
    void DoDataExchange(CDataExchange* pDX) override {
        DDX_CBIndex(pDX, 30620, m_horz);
        DDX_CBIndex(pDX, 30621, m_vert);
        DDX_Check(pDX, 30622, m_multi);
        // The field shows line ends as the edit control does (CR LF); the text keeps LF.
        std::string shown;
        // For the way out to the control "a\nb" becomes "a\r\nb". On the way back every CR is
        // dropped, which restores "a\nb".
        if (!pDX->m_bSaveAndValidate) {
            for (char c : m_text)
                shown += c == '\n' ? std::string("\r\n") : std::string(1, c);
        }
        DDX_Text(pDX, 30623, shown);
        if (pDX->m_bSaveAndValidate) {
            m_text.clear();
            for (char c : shown)
                if (c != '\r')
                    m_text += c;
        }
    }

private:
    std::vector<CODRef<CODTextComponent>> m_texts;
    std::string m_text, m_initialText;
    static constexpr const char* kHorz[3] = {"Left", "Centre", "Right"};
    static constexpr const char* kVert[3] = {"Top", "Middle", "Bottom"};
    int m_horz = 1, m_vert = 1, m_multi = 0;
    std::array<int, 3> m_initial{};
};

// Shows the edit flags as check boxes and writes back the ones that were switched. A flag's index
// in the array also fixes its control id.
class CODEditCompPP final : public CODCompPropPage {
public:
    CODEditCompPP() : CODCompPropPage(kEditPage) {}
    void Fill(const ODComponentList& components) override {
        auto edit = ReadAs<CODEditProperties>(components, ODProp::Edit);
        std::copy(std::begin(edit->flags), std::end(edit->flags), m_flags.begin());
        m_initial = m_flags;
    }
    void Apply(CODMacroCommand& macro, const ODComponentList& targets) override {
        if (m_flags == m_initial)
            return;
        ApplyPerTarget<CODEditProperties>(macro, targets, ODProp::Edit, [&](CODEditProperties& e) {
            // Comparing flag by flag matters with several targets: a flag the user did not touch
            // keeps whatever value each target had.
            for (size_t i = 0; i < m_flags.size(); ++i)
                if (m_flags[i] != m_initial[i])
                    e.flags[i] = m_flags[i];
        });
    }

protected:
    void DoDataExchange(CDataExchange* pDX) override {
        // Control ids run on from 30630 in the order of the flags, so flag 3 belongs to control
        // 30633. The template and the flag order must change together.
        for (size_t i = 0; i < m_flags.size(); ++i)
            DDX_Check(pDX, 30630 + static_cast<int>(i), m_flags[i]);
    }

private:
    std::array<int, CODEditProperties::kFlagCount> m_flags{}, m_initial{};
};

// Edits the orientation type and its two offsets. Index 0 is the type, 1 the first offset and 2
// the second, in Fill, Apply and DoDataExchange alike.
class CODLabelCompPP final : public CODCompPropPage {
public:
    CODLabelCompPP() : CODCompPropPage(kLabelPage) {}
    void Fill(const ODComponentList& components) override {
        auto o = ReadAs<CODOrientationProperties>(components, ODProp::Orientation);
        m_values = m_initial = {static_cast<int>(o->type), o->firstOffset, o->secondOffset};
    }
    void Apply(CODMacroCommand& macro, const ODComponentList& targets) override {
        if (m_values == m_initial)
            return;
        ApplyPerTarget<CODOrientationProperties>(
            macro, targets, ODProp::Orientation, [&](CODOrientationProperties& o) {
                if (m_values[0] != m_initial[0])
                    o.type = static_cast<uint32_t>(m_values[0]);
                if (m_values[1] != m_initial[1])
                    o.firstOffset = m_values[1];
                if (m_values[2] != m_initial[2])
                    o.secondOffset = m_values[2];
            });
    }

protected:
    void DoDataExchange(CDataExchange* pDX) override {
        DDX_Text(pDX, 30640, m_values[0]);
        // A range check has to follow the exchange of its own field directly, because a failed
        // check puts the focus back on the control exchanged last.
        DDV_MinMaxInt(pDX, m_values[0], 0, 8);
        DDX_Text(pDX, 30641, m_values[1]);
        DDX_Text(pDX, 30642, m_values[2]);
    }

private:
    std::array<int, 3> m_values{}, m_initial{};
};

// A page with a colour shown as "RGB(r,g,b)" beside a "..." button.
class CODColourPage : public CODCompPropPage {
public:
    CODColourPage(UINT templateId, int textId, int buttonId)
        : CODCompPropPage(templateId), m_textId(textId), m_buttonId(buttonId) {
        // First and last id are the same, so the entry covers this one button. The handler writes
        // m_colour directly; the text beside the button is display only and is never read back by
        // DoDataExchange.
        AddCommandEntry(static_cast<UINT>(buttonId), static_cast<UINT>(buttonId), BN_CLICKED,
                        [this](UINT, void*) {
                            if (ChooseColour(this, m_colour)) {
                                SetDlgItemText(m_textId, ColourText(m_colour).c_str());
                                SetModified();
                            }
                            return true;
                        });
    }

protected:
    BOOL OnInitDialog() override {
        BOOL r = CODCompPropPage::OnInitDialog();
        // The colour text takes no part in the data exchange, so it is set by hand once the page's
        // controls exist.
        SetDlgItemText(m_textId, ColourText(m_colour).c_str());
        return r;
    }
    int m_textId, m_buttonId;
    uint32_t m_colour = 0, m_initialColour = 0;
};

// Edits colour, width, pen style and transparency of lines. The array holds width, pen style and
// the transparent flag in that order; the colour lives in the base class and is compared
// separately.
class CODLineCompPP final : public CODColourPage {
public:
    CODLineCompPP() : CODColourPage(kLinePage, 30650, 30651) {}
    void Fill(const ODComponentList& components) override {
        auto line = ReadAs<CODLineProperties>(components, ODProp::Line);
        m_colour = m_initialColour = line->color;
        m_values =
            m_initial = {line->width, std::clamp(line->penStyle, 0, 4), line->transparent ? 1 : 0};
    }
    void Apply(CODMacroCommand& macro, const ODComponentList& targets) override {
        if (m_values == m_initial && m_colour == m_initialColour)
            return;
        ApplyPerTarget<CODLineProperties>(macro, targets, ODProp::Line, [&](CODLineProperties& l) {
            if (m_colour != m_initialColour)
                l.color = m_colour;
            // Width goes through its setter, while the other fields are assigned directly.
            if (m_values[0] != m_initial[0])
                l.SetWidth(m_values[0]);
            if (m_values[1] != m_initial[1])
                l.penStyle = m_values[1];
            if (m_values[2] != m_initial[2])
                l.transparent = m_values[2];
        });
    }

protected:
    BOOL OnInitDialog() override {
        auto* combo = GetDlgItemAs<CComboBox>(this, 30653);
        // The position in this list is stored as the pen style, so the order is part of the data:
        // "Dot" is index 2 and style 2. Fill clamps to 0 to 4 to match these five entries.
        for (const char* s : {"Solid", "Dash", "Dot", "Dash dot", "Dash dot dot"})
            combo->AddString(s);
        return CODColourPage::OnInitDialog();
    }
    void DoDataExchange(CDataExchange* pDX) override {
        DDX_Text(pDX, 30652, m_values[0]);
        DDV_MinMaxInt(pDX, m_values[0], 0, 100);
        DDX_CBIndex(pDX, 30653, m_values[1]);
        DDX_Check(pDX, 30654, m_values[2]);
    }

private:
    std::array<int, 3> m_values{}, m_initial{};
};

// Edits the fill colour and the transparent flag, with the colour handling taken from the base
// class.
class CODFillCompPP final : public CODColourPage {
public:
    CODFillCompPP() : CODColourPage(kFillPage, 30660, 30661) {}
    void Fill(const ODComponentList& components) override {
        auto fill = ReadAs<CODFillProperties>(components, ODProp::Fill);
        m_colour = m_initialColour = fill->color;
        m_transparent = m_initialTransparent = fill->transparent ? 1 : 0;
    }
    void Apply(CODMacroCommand& macro, const ODComponentList& targets) override {
        if (m_colour == m_initialColour && m_transparent == m_initialTransparent)
            return;
        ApplyPerTarget<CODFillProperties>(macro, targets, ODProp::Fill, [&](CODFillProperties& f) {
            if (m_colour != m_initialColour)
                f.color = m_colour;
            if (m_transparent != m_initialTransparent)
                f.transparent = m_transparent;
        });
    }

protected:
    void DoDataExchange(CDataExchange* pDX) override { DDX_Check(pDX, 30662, m_transparent); }

private:
    int m_transparent = 0, m_initialTransparent = 0;
};

// Edits face, size, colour and the four style boxes of a font. The array holds point size, bold,
// italic, underline and strikeout in that order.
class CODFontCompPP final : public CODColourPage {
public:
    CODFontCompPP() : CODColourPage(kFontPage, 30676, 30677) {}
    void Fill(const ODComponentList& components) override {
        auto font = ReadAs<CODFontProperties>(components, ODProp::Font);
        m_face = m_initialFace = font->faceName;
        m_colour = m_initialColour = font->color;
        m_values = m_initial = {font->pointSize, font->weight >= 700 ? 1 : 0, font->italic ? 1 : 0,
                                font->underline ? 1 : 0, font->strikeout ? 1 : 0};
    }
    void Apply(CODMacroCommand& macro, const ODComponentList& targets) override {
        if (m_values == m_initial && m_colour == m_initialColour && m_face == m_initialFace)
            return;
        ApplyPerTarget<CODFontProperties>(macro, targets, ODProp::Font, [&](CODFontProperties& f) {
            if (m_face != m_initialFace)
                f.faceName = m_face;
            if (m_colour != m_initialColour)
                f.color = m_colour;
            if (m_values[0] != m_initial[0])
                f.SetPointSize(m_values[0]);
            // The weight is reduced to a box that is ticked from 700 up, and is written just when
            // the box changes. A weight of 600 shows as not bold and stays 600 until the user
            // ticks the box, which makes it 700; a 900 stays 900 until it is cleared to 400.
            if (m_values[1] != m_initial[1])
                f.weight = m_values[1] ? 700 : 400;
            if (m_values[2] != m_initial[2])
                f.italic = m_values[2];
            if (m_values[3] != m_initial[3])
                f.underline = m_values[3];
            if (m_values[4] != m_initial[4])
                f.strikeout = m_values[4];
        });
    }

protected:
    BOOL OnInitDialog() override {
        auto* combo = GetDlgItemAs<CComboBox>(this, 30670);
        for (const char* s : {"Arial", "Courier New", "MS Sans Serif", "Times New Roman"})
            combo->AddString(s);
        // The exchange selects the face by exact match, so a font outside the short list is added
        // first; otherwise the current face could not be shown.
        if (combo->FindStringExact(-1, m_face.c_str()) == CB_ERR)
            combo->AddString(m_face.c_str());
        return CODColourPage::OnInitDialog();
    }
    void DoDataExchange(CDataExchange* pDX) override {
        DDX_CBStringExact(pDX, 30670, m_face);
        DDX_Text(pDX, 30671, m_values[0]);
        DDV_MinMaxInt(pDX, m_values[0], 1, 500);
        DDX_Check(pDX, 30672, m_values[1]);
        DDX_Check(pDX, 30673, m_values[2]);
        DDX_Check(pDX, 30674, m_values[3]);
        DDX_Check(pDX, 30675, m_values[4]);
    }

private:
    std::string m_face, m_initialFace;
    std::array<int, 5> m_values{}, m_initial{};
};

// Edits position and size, held as left, top, width and height. Unlike the property pages it works
// on bounds, so its Apply moves the components for a moment in order to record a command.
class CODPosSizeCompPP final : public CODCompPropPage {
public:
    CODPosSizeCompPP() : CODCompPropPage(kPosSizePage) {}
    void Fill(const ODComponentList& components) override {
        if (components.empty())
            return;
        ODRect b = components.front()->GetBounds();
        // Bounds may run backwards, so they are put in order first: left 110 and right 10 show as
        // left 10 and width 100.
        m_values = m_initial = {std::min(b.left, b.right), std::min(b.top, b.bottom),
                                std::abs(b.right - b.left), std::abs(b.bottom - b.top)};
    }
    void Apply(CODMacroCommand& macro, const ODComponentList& targets) override {
        if (m_values == m_initial || targets.empty())
            return;
        std::vector<CODComponent*> shapes;
        for (const auto& t : targets)
            shapes.push_back(t.get());
        ODChange change(shapes, {});
        for (CODComponent* c : shapes) {
            const ODRect b = c->GetBounds();
            ODRect from{std::min(b.left, b.right), std::min(b.top, b.bottom),
                        std::max(b.left, b.right), std::max(b.top, b.bottom)};
            ODRect to = from;
            // A new position carries the opposite edge along, so the size is kept. From 10 to 110,
            // a new left of 30 gives 30 to 130.
            if (m_values[0] != m_initial[0])
                to.left = m_values[0], to.right = m_values[0] + (from.right - from.left);
            if (m_values[1] != m_initial[1])
                to.top = m_values[1], to.bottom = m_values[1] + (from.bottom - from.top);
            // Runs after the position step because it measures from the new left edge: with left
            // 30 and a width of 50 the right edge ends at 80.
            if (m_values[2] != m_initial[2])
                to.right = to.left + m_values[2];
            if (m_values[3] != m_initial[3])
                to.bottom = to.top + m_values[3];
            MapComponent(*c, from, to);
        }
        // The change is recorded as it was made; the macro does it again when it runs.
        CODRef<CODCommand> command = change.Finish(0);
        // Puts the components back, so Apply leaves them where they were and the macro can still
        // be dropped without a trace.
        command->Unexecute();
        macro.Add(command);
    }

protected:
    void DoDataExchange(CDataExchange* pDX) override {
        DDX_Text(pDX, 30680, m_values[0]);
        DDX_Text(pDX, 30681, m_values[1]);
        DDX_Text(pDX, 30682, m_values[2]);
        DDV_MinMaxInt(pDX, m_values[2], 1, 100000);
        DDX_Text(pDX, 30683, m_values[3]);
        DDV_MinMaxInt(pDX, m_values[3], 1, 100000);
    }

private:
    std::array<int, 4> m_values{}, m_initial{};
};

// The kit's page order.
constexpr DWORD kKitOrder[] = {ODPage::General, ODPage::Edit, ODPage::Text, ODPage::Labels,
                               ODPage::Line,    ODPage::Fill, ODPage::Font, ODPage::PosSize};

} // namespace

// A page's window is made when the page is first shown. One that was never opened has no controls
// to read and still holds the values from Fill, so it passes and its Apply adds nothing.
bool CODCompPropPage::ReadOut() {
    return !m_hWnd || UpdateData(TRUE);
}

BOOL CODCompPropPage::OnInitDialog() {
    // Filling the controls sends the same change notifications as typing does; the flag lets
    // OnCommand tell the two apart.
    m_filling = true;
    const BOOL r = CPropertyPage::OnInitDialog();
    m_filling = false;
    SetModified(FALSE);
    return r;
}

BOOL CODCompPropPage::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT code = HIWORD(wParam);
    // A non-zero lParam marks a message from a control. The test is needed because BN_CLICKED is
    // 0, the same code that a menu command carries.
    if (!m_filling && lParam && (code == EN_CHANGE || code == BN_CLICKED || code == CBN_SELCHANGE))
        SetModified();
    return CPropertyPage::OnCommand(wParam, lParam);
}

void SetOnAll(CODMacroCommand& macro, const ODComponentList& targets,
              CODRef<CODProperty> property) {
    // The adding command comes first, so a target that lacked the property has one by the time the
    // second command sets it. Undoing the macro takes both back.
    macro.Add(CODRef<CODCommand>(new CODAddPropertyCommand(property, targets)));
    macro.Add(CODRef<CODCommand>(new CODPropertyCommand(property, targets)));
}

void LoadCompPropSheetResources() {
    // The static initialiser runs the load at the first call and never again, even with several
    // sheets or threads.
    static const bool loaded = [] {
        LoadResourceScript(ODSheetResources());
        return true;
    }();
    (void)loaded;
}

CODCompPropSheet::CODCompPropSheet(const char* caption, CODModel* model, CWnd* parent)
    : CPropertySheet(caption, parent), m_model(model) {
    LoadCompPropSheetResources();
}

CODCompPropSheet::~CODCompPropSheet() {
    // The pages go with the sheet; the window goes first so no page is left in it.
    if (m_hWnd)
        DestroyWindow();
    // Later pages move down when one is removed, so taking index 0 until the count is zero reaches
    // them all. The page objects are still alive here, as m_kitPages is destroyed after this body.
    while (GetPageCount())
        RemovePage(0);
}

void CODCompPropSheet::SetComponents(const std::vector<CODComponent*>& components) {
    m_components.clear();
    // Null entries are skipped, so the rest of the sheet can dereference the list without testing.
    for (CODComponent* c : components)
        if (c)
            m_components.emplace_back(c);
}

// Keeps the order of the list. The locked set is filled by CreateKitPages; before that nothing
// counts as locked.
ODComponentList CODCompPropSheet::GetEditComponents() const {
    ODComponentList out;
    for (const auto& c : m_components)
        if (std::find(m_locked.begin(), m_locked.end(), c.get()) == m_locked.end())
            out.push_back(c);
    return out;
}

bool CODCompPropSheet::IsLocked(const CODComponent& component) {
    // A component without edit properties is not locked. With them, either the read-only flag
    // being set or the permission to edit properties being clear is enough.
    auto* edit = component.GetPropertyAs<CODEditProperties>(ODProp::Edit);
    return edit && (edit->flags[CODEditProperties::EditReadOnly] ||
                    !edit->flags[CODEditProperties::CanEditProps]);
}

void CODCompPropSheet::CreatePages() {
    // The bits are the union over all components, so a page appears when at least one component
    // calls for it. A text and a rectangle together give General, Text, Line, Fill, Font and
    // Position and Size. The Edit and Labels pages are not requested here; a derived sheet can ask
    // for them.
    DWORD flags = ODPage::PosSize | ODPage::General;
    for (const auto& c : m_components) {
        if (c->IsKindOf(RUNTIME_CLASS(CODTextComponent)))
            flags |= ODPage::Text | ODPage::Font;
        if (c->IsKindOf(RUNTIME_CLASS(CODLineComponent)))
            flags |= ODPage::Line;
        if (c->IsKindOf(RUNTIME_CLASS(CODRectComponent)) ||
            c->IsKindOf(RUNTIME_CLASS(CODEllipseComponent)) ||
            c->IsKindOf(RUNTIME_CLASS(CODPolygonComponent)))
            flags |= ODPage::Line | ODPage::Fill;
        if (c->IsKindOf(RUNTIME_CLASS(CODImageComponent)))
            flags |= ODPage::PictureTransparency;
        // Catches components that are not texts but carry a font of their own.
        if (c->GetProperty(ODProp::Font))
            flags |= ODPage::Font;
    }
    CreateKitPages(flags);
}

// Starts from empty lists, destroying earlier page objects, so it has to run before AddKitPages
// hands their raw pointers to the sheet. m_kitPages and m_kitBits grow together and share their
// indexes, which GetKitPage relies on.
void CODCompPropSheet::CreateKitPages(DWORD flags) {
    m_kitFlags = flags;
    m_kitPages.clear();
    m_kitBits.clear();
    for (DWORD bit : kKitOrder) {
        if (!(flags & bit))
            continue;
        std::unique_ptr<CODCompPropPage> page;
        switch (bit) {
        case ODPage::General:
            // Picture transparency is no page of its own but an option of this one, so its bit has
            // no effect unless General is requested too.
            page = std::make_unique<CODGeneralCompPP>((flags & ODPage::PictureTransparency) != 0);
            break;
        case ODPage::Edit:
            page = std::make_unique<CODEditCompPP>();
            break;
        case ODPage::Text:
            page = std::make_unique<CODTextCompPP>();
            break;
        case ODPage::Labels:
            page = std::make_unique<CODLabelCompPP>();
            break;
        case ODPage::Line:
            page = std::make_unique<CODLineCompPP>();
            break;
        case ODPage::Fill:
            page = std::make_unique<CODFillCompPP>();
            break;
        case ODPage::Font:
            page = std::make_unique<CODFontCompPP>();
            break;
        // Position and Size is the one bit of kKitOrder left for this branch. A new bit added
        // there needs its own case, or it would produce a second page of this kind.
        default:
            page = std::make_unique<CODPosSizeCompPP>();
            break;
        }
        // Filled from the whole list, locked components included, so their values can be shown
        // even though they are not edited.
        page->Fill(m_components);
        m_kitPages.push_back(std::move(page));
        m_kitBits.push_back(bit);
    }
    m_locked.clear();
    for (const auto& c : m_components)
        if (IsLocked(*c))
            m_locked.push_back(c.get());
}

CODCompPropPage* CODCompPropSheet::GetKitPage(DWORD bit) const {
    for (size_t i = 0; i < m_kitBits.size(); ++i)
        if (m_kitBits[i] == bit)
            return m_kitPages[i].get();
    return nullptr;
}

void CODCompPropSheet::AddKitPages() {
    for (auto& page : m_kitPages) {
        // The help flag is cleared here for the page and in DoModal and CreateModeless for the
        // sheet, so no Help button is offered.
        page->m_psp.dwFlags &= ~PSP_HASHELP;
        AddPage(page.get());
    }
}

void CODCompPropSheet::AddPages(bool) {
    AddKitPages();
}

intptr_t CODCompPropSheet::DoModal() {
    m_psh.dwFlags &= ~PSH_HASHELP;
    CreatePages();
    AddPages(false);
    return CPropertySheet::DoModal();
}

BOOL CODCompPropSheet::CreateModeless(CWnd* parent) {
    m_psh.dwFlags &= ~PSH_HASHELP;
    CreatePages();
    AddPages(true);
    return Create(parent);
}

BOOL CODCompPropSheet::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) == BN_CLICKED) {
        const UINT id = LOWORD(wParam);
        // Returning TRUE here keeps the click from the base class, so a refused OK does not close
        // the sheet and a refused Apply goes no further. Cancel cannot be refused: its action runs
        // and the message always goes on.
        if (id == static_cast<UINT>(IDOK) && !OnOKAction())
            return TRUE;
        if (id == ID_APPLY_NOW && !OnApplyAction())
            return TRUE;
        if (id == static_cast<UINT>(IDCANCEL))
            OnCancelAction();
    }
    return CPropertySheet::OnCommand(wParam, lParam);
}

// Reads and applies page by page in the kit's order. On a refused value it brings that page to the
// front and stops; the macro may then already hold commands of earlier pages, so the caller must
// discard it.
bool CODCompPropSheet::ApplyKitPages(CODMacroCommand& macro, const ODComponentList& targets) {
    for (size_t i = 0; i < m_kitPages.size(); ++i) {
        CODCompPropPage* page = m_kitPages[i].get();
        if (!page->ReadOut()) {
            SetActivePage(page);
            return false;
        }
        page->Apply(macro, targets);
    }
    return true;
}

CODRef<CODMacroCommand> CODCompPropSheet::CreateApplyCommand(bool& failed) {
    auto macro = MakeOD<CODMacroCommand>();
    failed = !ApplyKitPages(*macro, GetEditComponents());
    // Both cases return an empty reference, and the failed flag alone tells a refused value from
    // an edit without changes.
    if (failed || macro->IsEmpty())
        return {};
    return macro;
}

void CODCompPropSheet::UndoApplied() {
    while (m_applied.Undo()) {
    }
    // Clearing also drops the commands just undone, so they can no longer be redone from the
    // sheet's list.
    m_applied.Clear();
}

bool CODCompPropSheet::OnOKAction() {
    bool failed = false;
    // Validated before anything is taken back, so a refused value leaves the sheet as it
    // was; the command is built on the state before the sheet.
    for (auto& page : m_kitPages)
        if (!page->ReadOut()) {
            SetActivePage(page.get());
            return false;
        }
    // Has to come before the command is built: Apply clones the targets' current properties and
    // reads their current bounds, and those must be the ones from before the sheet. The model's
    // history then gets one step that covers the whole edit.
    UndoApplied();
    CODRef<CODMacroCommand> command = CreateApplyCommand(failed);
    if (failed)
        return false;
    // With no changes there is no command, and the history gets no empty step. A null model also
    // means nothing is executed.
    if (command && m_model)
        m_model->GetUndoList().Execute(command);
    return true;
}

bool CODCompPropSheet::OnApplyAction() {
    bool failed = false;
    CODRef<CODMacroCommand> command = CreateApplyCommand(failed);
    if (failed)
        return false;
    // The command goes to the sheet's own list and not to the model's, which is what lets Cancel
    // or OK take it back. Without changes nothing runs and OnApplied is not called, yet the button
    // still counts as handled successfully.
    if (command) {
        m_applied.Execute(command);
        OnApplied();
    }
    return true;
}

void CODCompPropSheet::OnCancelAction() {
    UndoApplied();
}

} // namespace platform::diagram
