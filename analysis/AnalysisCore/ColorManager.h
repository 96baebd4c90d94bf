#pragma once
// Spectrum colours: one table of 40 predefined colours per process, with a use count per
// colour, handed out as colour items. While a reference to an item exists its colour
// counts as used, so new spectra get the least used colour (CColorManager::
// GetLineColorItem).
//
// Colours are 32-bit values red + 256 * green + 65536 * blue.

#include "analysis/objects/PELTObject.h"

#include <cstdint>
#include <string>
#include <vector>

namespace VEXA::PEAKORA {

using VEXA::PELT::CPELT;
using VEXA::PELT::CPELTPtr;
using VEXA::PELT::IObject;

using COLORREF = uint32_t;
inline constexpr COLORREF RGB(uint32_t r, uint32_t g, uint32_t b) {
    return r | (g << 8) | (b << 16);
}

class IColorManager;

class IColorItem : public IObject {
public:
    virtual COLORREF GetColor() const = 0;
    virtual std::string GetColorText() const = 0;
    virtual uint32_t GetColorIndex() const = 0;
    virtual CPELTPtr<IColorManager> GetColorManager() const = 0;
};

class IColorManager : public IObject {
public:
    virtual uint32_t GetNumColors() const = 0;
    virtual CPELTPtr<IColorItem> GetLineColorItem() = 0;
    virtual CPELTPtr<IColorItem> GetColorItem(uint32_t index) = 0;
    virtual CPELTPtr<IColorItem> GetNearestColorItem(COLORREF color) = 0;
    virtual void IncrementColorAccess(uint32_t index) = 0;
    virtual void DecrementColorAccess(uint32_t index) = 0;
    virtual void GetStandardColorTable(std::vector<CPELTPtr<IColorItem>>& out) = 0;
    virtual bool IsPredefinedColor(COLORREF color) const = 0;
    virtual std::string GetColorText(uint32_t index) const = 0;
    virtual COLORREF GetColor(uint32_t index) const = 0;
    virtual COLORREF GetLineBackgroundColor() const = 0;
    virtual void SetLineBackgroundColor(COLORREF color) = 0;
};

class CColorManager : public CPELT, public IColorManager {
public:
    PELT_IMPLEMENT_REFCOUNT

    // The process's manager, made when none exists; it ends with its last reference and
    // the next Create makes a fresh one.
    static CPELTPtr<IColorManager> Create();
    // An independent manager with fresh counts and the same line background colour.
    CPELTPtr<IObject> Clone() const override;

    uint32_t GetNumColors() const override { return static_cast<uint32_t>(m_table.size()); }
    CPELTPtr<IColorItem> GetLineColorItem() override;
    CPELTPtr<IColorItem> GetColorItem(uint32_t index) override;
    CPELTPtr<IColorItem> GetNearestColorItem(COLORREF color) override;
    void IncrementColorAccess(uint32_t index) override;
    void DecrementColorAccess(uint32_t index) override;
    void GetStandardColorTable(std::vector<CPELTPtr<IColorItem>>& out) override;
    bool IsPredefinedColor(COLORREF color) const override;
    std::string GetColorText(uint32_t index) const override;
    COLORREF GetColor(uint32_t index) const override;
    COLORREF GetLineBackgroundColor() const override { return m_lineBackground; }
    void SetLineBackgroundColor(COLORREF color) override { m_lineBackground = color; }

    // The use count of a colour (for the colour dialogs and tests); 0 beyond the table.
    int32_t GetUseCount(uint32_t index) const;

    // 2 to the power of the screen's colour depth (planes x bits per pixel).
    static int64_t GetNumDisplayColors();
    static COLORREF GetDefaultDataBackgroundColor() { return RGB(255, 255, 255); }
    // Nearly parallel colour vectors of nearly equal length.
    static bool AreAlmostIdenticalColors(const COLORREF& a, const COLORREF& b);

    // The orders in which new lines receive colours and the colour menu shows them.
    static const std::vector<uint32_t>& LineColorTable();
    static const std::vector<uint32_t>& StandardColorTable();

    ~CColorManager() override;

private:
    CColorManager();

    struct Entry {
        COLORREF color;
        uint32_t nameId;
        int32_t useCount;
    };
    uint32_t Checked(uint32_t index) const { return index < m_table.size() ? index : 0; }

    std::vector<Entry> m_table;
    COLORREF m_lineBackground = 0;
};

class CColorItem : public CPELT, public IColorItem {
public:
    static CPELTPtr<IColorItem> Create(const CPELTPtr<IColorManager>& manager, uint32_t index);
    CPELTPtr<IObject> Clone() const override;

    // Every reference counts as one use of the item's colour.
    uint32_t AddRef() override;
    uint32_t Release() override;

    COLORREF GetColor() const override;
    std::string GetColorText() const override;
    uint32_t GetColorIndex() const override { return m_index; }
    CPELTPtr<IColorManager> GetColorManager() const override { return m_manager; }

private:
    CColorItem(const CPELTPtr<IColorManager>& manager, uint32_t index)
        : m_manager(manager), m_index(index) {}

    CPELTPtr<IColorManager> m_manager;
    uint32_t m_index;
};

} // namespace VEXA::PEAKORA
