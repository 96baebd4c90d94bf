/*
 * Builds a table of palette colours, each with its name and the colour the screen shows for it,
 * then answers lookups and steps through it. Initialize fills the table once and has to run first,
 * because an empty table yields only zeros and empty names. Lookups by index go through Entry and
 * stepping in both directions goes through Step. The two cursors store only the index their last
 * step reached, so neither affects the other.
 */
#include "reporting/designer/ColorManager.h"

#include "reporting/designer/LayoutsmithStrings.h"

#include "platform/gdi/Palette.h"

namespace {

constexpr uint32_t kFirstColourName = 2000;
// Palette indices in table order; 8 and 9 need a screen of more than 16 colours.
constexpr uint32_t kEntries[] = {13, 14, 15, 16, 17, 18, 1, 2, 3, 4, 5, 6, 8, 9, 19, 7, 12, 0};

} // namespace

uint64_t CColorManager::GetNumDisplayColors() const {
    return platform::gdi::ScreenColorCount();
}

CColorManager::COLORREF CColorManager::NearestColor(uint32_t paletteValue,
                                                    uint64_t displayColors) const {
    return platform::gdi::NearestDisplayColor(paletteValue, displayColors);
}

void CColorManager::Initialize() {
    if (m_built)
        return;
    // Read once, so that the filter and the colour matching use the same depth. At 16 colours or
    // fewer, 16 of the 18 entries remain.
    const uint64_t colours = GetNumDisplayColors();
    for (uint32_t k : kEntries) {
        if (colours <= 16 && (k == 8 || k == 9))
            continue;
        CColorElement e;
        // For k = 13 the palette value is 0x0100000D and the name is string 2013.
        e.m_paletteValue = platform::gdi::PALETTEINDEX(k);
        e.m_name = VEXA::LAYOUTSMITH::LayoutsmithStrings().Load(kFirstColourName + k);
        e.m_color = NearestColor(e.m_paletteValue, colours);
        m_elements.push_back(std::move(e));
    }
    // One past the end rather than 0: the first step of either cursor then wraps to entry 0
    // instead of starting at entry 1.
    m_cursor = m_cursor2 = GetSize();
    m_built = true;
}

const CColorManager::CColorElement* CColorManager::Entry(int32_t index) const {
    if (m_elements.empty())
        return nullptr;
    // The pointer stays good because the table does not grow once Initialize has run.
    return index >= 0 && index < GetSize() ? &m_elements[static_cast<size_t>(index)]
                                           : &m_elements.front();
}

CColorManager::COLORREF CColorManager::GetColor(int32_t index) const {
    const CColorElement* e = Entry(index);
    return e ? e->m_color : 0;
}

std::string CColorManager::GetColorName(int32_t index) const {
    const CColorElement* e = Entry(index);
    return e ? e->m_name : std::string();
}

uint32_t CColorManager::GetPaletteValue(int32_t index) const {
    const CColorElement* e = Entry(index);
    return e ? e->m_paletteValue : 0;
}

int32_t CColorManager::FindColor(COLORREF colour) const {
    for (int32_t i = 0; i < GetSize(); ++i)
        if (m_elements[static_cast<size_t>(i)].m_color == colour)
            return i;
    return 0;
}

int32_t CColorManager::Step(int32_t index, int direction, COLORREF skip, COLORREF* colour) const {
    const int32_t n = GetSize();
    if (n == 0) {
        if (colour)
            *colour = 0;
        return 0;
    }
    // With 18 entries, +1 from 17 gives 0 and -1 from 0 gives 17. An index far outside lands on an
    // end too: 40 with -1 gives 17.
    auto next = [&](int32_t i) {
        const int32_t j = i + direction;
        if (j < 0 || j >= n)
            return direction > 0 ? 0 : n - 1;
        return j;
    };
    // The start index is itself tried last, so a step can return the index it was given.
    const int32_t first = next(index);
    int32_t at = first;
    // At most one round: when every entry shows the colour to skip, the first one tried
    // is taken.
    for (int32_t tried = 0; tried < n && m_elements[static_cast<size_t>(at)].m_color == skip;
         ++tried)
        at = next(at);
    if (m_elements[static_cast<size_t>(at)].m_color == skip)
        at = first;
    if (colour)
        *colour = m_elements[static_cast<size_t>(at)].m_color;
    return at;
}

int32_t CColorManager::GetNextColor(int32_t index, COLORREF skip, COLORREF* colour) const {
    return Step(index, +1, skip, colour);
}

int32_t CColorManager::GetPreviousColor(int32_t index, COLORREF skip, COLORREF* colour) const {
    return Step(index, -1, skip, colour);
}

int32_t CColorManager::NextCursorColor(COLORREF skip, COLORREF* colour) {
    return m_cursor = GetNextColor(m_cursor, skip, colour);
}

int32_t CColorManager::NextCursorColor2(COLORREF skip, COLORREF* colour) {
    return m_cursor2 = GetNextColor(m_cursor2, skip, colour);
}
