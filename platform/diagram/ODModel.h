#pragma once
// The diagram kit's model: the root component of a layout, with its page settings, its
// background component, the table of component identifiers and change tracking; and the
// layout file that holds one model and the canvas's grid spacing.
//
// Layout file (all numbers little-endian, an object archive of the framework):
//   1. the model's component record (no object tag before it), its children being the
//      layout's top-level components;
//   2. int32 model schema (3);
//   3. the page-settings record (no tag); a model below schema 3 has an int32 here that
//      becomes DWord property 370;
//   4. an object reference to the background component (none in the designer's layouts);
//   5. optionally the grid block: int32 version; version 2 is float32 value and int16 unit
//      of the vertical, then of the horizontal spacing; version 1 has 8 bytes the reader
//      skips. A file without it, or with another version, keeps the default grid.
// A load that fails leaves the model empty and throws the framework's archive (or file)
// exception; no part of a damaged file is handed out.

#include "platform/diagram/ODComponent.h"

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform::diagram {

class CODUndoList;

// The page setup as the page-setup dialog describes it.
class CODPageSettings : public CObject {
    DECLARE_SERIAL(CODPageSettings)
public:
    // The printer names block (DEVNAMES) as it was stored; empty for none.
    std::vector<uint8_t> devNames;
    // The printer mode (DEVMODE) block, kept in the one form the file can give back: a
    // fixed part of exactly kPrinterModeFixed bytes, then the driver part (empty for none).
    const std::vector<uint8_t>& GetPrinterMode() const { return m_devMode; }
    // Takes a DEVMODE block (fixed part of its dmSize, then dmDriverExtra bytes) into that
    // form; a block too short to name its sizes is refused.
    bool SetPrinterMode(const std::vector<uint8_t>& block);
    void ClearPrinterMode() { m_devMode.clear(); }

    int32_t flags = 0; // 0x8: sizes in hundredths of a millimetre, 0x4: thousandths of an inch
    ODPoint paperSize;
    ODRect minMargins;
    ODRect margins;

    void Serialize(CArchive& ar) override;
    bool operator==(const CODPageSettings& o) const;

    // The fixed part's length the file keeps: the layout stores the printer mode of its
    // page-setup dialog at 148 bytes, the fields up to the display frequency and six of the
    // eight reserved words of our 156-byte block (platform/gdi/PrinterSetup.h). A longer
    // fixed part loses its last 8 bytes (the panning words, always 0 there), and the kept
    // block says dmSize 148, so the driver part that follows at 148 is found where
    // ParseDevMode looks for it and the dropped fields read as 0.
    static constexpr uint16_t kPrinterModeFixed = 148;

private:
    std::vector<uint8_t> m_devMode;
};

// Measure units of the grid spacing.
enum class ODUnit : int16_t {
    Inches,
    Feet,
    Yards,
    Miles,
    Millimetres,
    Centimetres,
    Metres,
    Kilometres,
    Points
};

struct ODGridSpacing {
    float verticalValue = 5.0f;
    ODUnit verticalUnit = ODUnit::Millimetres;
    float horizontalValue = 5.0f;
    ODUnit horizontalUnit = ODUnit::Millimetres;
    bool operator==(const ODGridSpacing&) const = default;
};

class CODModel : public CODComponent {
    DECLARE_SERIAL(CODModel)
public:
    CODModel();

    // The canvas: its origin and extent in logical units (the model's bounds).
    ODPoint GetOrigin() const { return {GetBounds().left, GetBounds().top}; }
    ODPoint GetExtent() const;
    void SetOrigin(const ODPoint& origin);
    void SetExtent(int32_t cx, int32_t cy);

    CODPageSettings& PageSettings() { return m_pageSettings; }
    const CODPageSettings& PageSettings() const { return m_pageSettings; }
    const CODRef<CODComponent>& GetBackground() const { return m_background; }
    void SetBackground(CODRef<CODComponent> background);

    // The identifier table: every component in the tree by its identifier. A component
    // added without an identifier gets the next free one.
    CODComponent* FindComponent(int32_t id) const;
    size_t ComponentCount() const;

    // Change tracking.
    bool IsModified() const { return m_modified; }
    void SetModified(bool modified) { m_modified = modified; }

    // Removes every component and resets the model's state (page settings and extent stay).
    void Clear();

    // Called after a load with the kit's update flag (3: everything changed).
    std::function<void(uint32_t)> onUpdate;

    // The commands done on this model, to take back and do again (ODCommand.h); emptied
    // when the model is cleared.
    CODUndoList& GetUndoList();

    void Serialize(CArchive& ar) override;

private:
    friend class CODComponent;
    void Register(CODComponent& subtree);
    void Unregister(CODComponent& subtree);
    void RegisterOne(CODComponent& subtree);
    // The table is rebuilt when it is first needed after a load, not during it.
    void EnsureIds() const;

    CODPageSettings m_pageSettings;
    CODRef<CODComponent> m_background;
    std::shared_ptr<CODUndoList> m_undo;
    mutable std::unordered_map<int32_t, CODComponent*> m_byId;
    mutable int32_t m_nextId = 1;
    mutable bool m_idsStale = false;
    bool m_modified = false;
};

// The layout file. Writing: the model and the grid block (version 2). Reading: the model,
// then the grid block when the file goes on after the model.
void WriteLayout(CArchive& ar, CODModel& model, const ODGridSpacing& grid);
void ReadLayout(CArchive& ar, CODModel& model, ODGridSpacing& grid);
// The same on a file (a system path, through platform/fs). A layout file is read whole;
// one larger than this is no layout (the largest drawn ones, pictures included, are a
// few megabytes) and is refused before it is read.
inline constexpr uint64_t kLayoutFileLimit = uint64_t{64} << 20;
void SaveLayoutFile(const std::string& path, CODModel& model, const ODGridSpacing& grid);
void LoadLayoutFile(const std::string& path, CODModel& model, ODGridSpacing& grid);

} // namespace platform::diagram
