#pragma once
// The designer's table of named display colours: the system palette's fixed colours that
// suit the screen's colour depth, each with its name and the colour the screen really
// shows for it; lookups by index and by colour, and two running cursors that step through
// the table passing over one colour.
//
// Every lookup by index takes entry 0 for an index outside the table (and gives black and
// an empty name while the table is empty). A step that finds every entry equal to the
// colour to skip takes the entry it would have tried first, so it always ends.

#include "platform/gdi/GdiTypes.h"

#include <cstdint>
#include <string>
#include <vector>

class CColorManager {
public:
    using COLORREF = platform::gdi::COLORREF;

    class CColorElement {
    public:
        uint32_t m_paletteValue = 0; // 0x01000000 plus the palette index
        std::string m_name;
        COLORREF m_color = 0; // the screen's nearest colour
    };

    CColorManager() = default;
    virtual ~CColorManager() = default;

    // 2 to the power of (colour planes times bits per pixel) of the screen.
    virtual uint64_t GetNumDisplayColors() const;
    // The colour the screen shows for a palette entry.
    virtual COLORREF NearestColor(uint32_t paletteValue, uint64_t displayColors) const;
    // Builds the table once; later calls do nothing.
    void Initialize();

    int32_t GetSize() const { return static_cast<int32_t>(m_elements.size()); }
    COLORREF GetColor(int32_t index) const;
    std::string GetColorName(int32_t index) const;
    uint32_t GetPaletteValue(int32_t index) const;
    // The first entry showing the colour; 0 when none does.
    int32_t FindColor(COLORREF colour) const;
    int32_t GetNextColor(int32_t index, COLORREF skip, COLORREF* colour = nullptr) const;
    int32_t GetPreviousColor(int32_t index, COLORREF skip, COLORREF* colour = nullptr) const;
    int32_t NextCursorColor(COLORREF skip, COLORREF* colour = nullptr);
    int32_t NextCursorColor2(COLORREF skip, COLORREF* colour = nullptr);

private:
    const CColorElement* Entry(int32_t index) const;
    int32_t Step(int32_t index, int direction, COLORREF skip, COLORREF* colour) const;

    bool m_built = false;
    int32_t m_cursor = 0, m_cursor2 = 0;
    std::vector<CColorElement> m_elements;
};
