/*
 * Saves and loads a component tree together with its page settings, background and grid spacing,
 * and keeps an index from identifier to component. The layout functions open the archive, let the
 * model read or write itself, then handle a trailing grid record. Loading first empties the model
 * and marks the index stale, so identifiers are settled at the next lookup rather than while
 * records are read. A load that throws leaves the model cleared, and the exception goes on to the
 * caller.
 */
#include "platform/diagram/ODModel.h"

#include "platform/diagram/ODCommand.h"
#include "platform/diagram/ODInternal.h"

#include <cstring>
#include <tuple>

namespace platform::diagram {

using platform::framework::CFile;
using platform::framework::VERSIONABLE_SCHEMA;

IMPLEMENT_OD_SERIAL(CODModel, CODComponent, VERSIONABLE_SCHEMA | 3)
// Written directly, never through an object tag; registered for the class table's sake.
IMPLEMENT_SERIAL(CODPageSettings, CObject, VERSIONABLE_SCHEMA | 2)

namespace {

// The low byte goes first whatever the machine's own order, so 148 is stored as 0x94, 0x00. The
// caller must make sure that at + 1 lies inside the block.
void PutU16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

uint16_t GetU16(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

// The kept form of a printer mode: the fixed part cut or zero-filled to 148 bytes and
// saying so, then the driver part.
std::vector<uint8_t> KeptPrinterMode(const uint8_t* fixed, size_t fixedSize, const uint8_t* driver,
                                     size_t driverSize) {
    constexpr size_t kFixed = CODPageSettings::kPrinterModeFixed;
    std::vector<uint8_t> block(kFixed + driverSize, 0);
    if (fixedSize) // an empty part may come without memory at all
        std::memcpy(block.data(), fixed, std::min(fixedSize, kFixed));
    if (driverSize)
        std::memcpy(block.data() + kFixed, driver, driverSize);
    // Written after the copy, because the copied fixed part brings its own sizes at 36 and 38,
    // which no longer describe the new block.
    PutU16(block, 36, static_cast<uint16_t>(kFixed));
    PutU16(block, 38, static_cast<uint16_t>(driverSize));
    return block;
}

constexpr size_t kSizeFieldsEnd = 40; // dmSize at 36, dmDriverExtra at 38

} // namespace

// Takes a block whose own size fields say where the driver part begins. With fixed 220 and driver
// 10 in a 230-byte block, the first 148 bytes and the 10 from offset 220 are kept, giving 158
// bytes. On false the earlier mode stays as it was.
bool CODPageSettings::SetPrinterMode(const std::vector<uint8_t>& block) {
    if (block.size() < kSizeFieldsEnd)
        return false;
    const size_t fixed = GetU16(block, 36);
    const size_t driver = GetU16(block, 38);
    if (fixed < kSizeFieldsEnd || fixed + driver > block.size() ||
        driver > 0xFFFF - kPrinterModeFixed)
        return false;
    m_devMode = KeptPrinterMode(block.data(), fixed, block.data() + fixed, driver);
    return true;
}

bool CODPageSettings::operator==(const CODPageSettings& o) const {
    return std::tie(devNames, m_devMode, flags, paperSize, minMargins, margins) ==
           std::tie(o.devNames, o.m_devMode, o.flags, o.paperSize, o.minMargins, o.margins);
}

void CODPageSettings::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << int32_t{2} << static_cast<int32_t>(devNames.size());
        if (!devNames.empty())
            ar.Write(devNames.data(), static_cast<uint32_t>(devNames.size()));
        if (m_devMode.empty()) {
            ar << int16_t{0} << int16_t{0};
        } else {
            // Both places that fill the mode go through KeptPrinterMode, so a non-empty one has at
            // least 148 bytes and the subtraction cannot wrap.
            ar << static_cast<int16_t>(kPrinterModeFixed)
               << static_cast<int16_t>(m_devMode.size() - kPrinterModeFixed);
            ar.Write(m_devMode.data(), static_cast<uint32_t>(m_devMode.size()));
        }
        ar << flags;
        WritePoint(ar, paperSize);
        WriteRect(ar, minMargins);
        WriteRect(ar, margins);
        return;
    }
    int32_t schema = 0;
    ar >> schema;
    if (schema < 0 || schema > 2)
        throw new CArchiveException(CArchiveException::badSchema, ar.m_strFileName);
    devNames = ReadBytes(ar, static_cast<uint32_t>(ReadCount32(ar)));
    m_devMode.clear();
    if (schema >= 2) {
        uint16_t fixedSize = 0, driverSize = 0;
        ar >> fixedSize >> driverSize;
        if (fixedSize > 0x7FFF || driverSize > 0x7FFF)
            FailFormat(ar);
        const std::vector<uint8_t> fixed = ReadBytes(ar, fixedSize);
        const std::vector<uint8_t> driver = ReadBytes(ar, driverSize);
        // Two zero sizes mean that there is no printer mode, matching what storing writes for an
        // empty one.
        if (fixedSize || driverSize)
            m_devMode = KeptPrinterMode(fixed.data(), fixed.size(), driver.data(), driver.size());
    } else {
        // Schemas 0 and 1 hold the mode as one counted block, so the split has to come from the
        // size fields inside it. An empty block is accepted as no mode.
        const std::vector<uint8_t> block = ReadBytes(ar, static_cast<uint32_t>(ReadCount32(ar)));
        if (!block.empty() && !SetPrinterMode(block))
            FailFormat(ar);
    }
    ar >> flags;
    paperSize = ReadPoint(ar);
    minMargins = ReadRect(ar);
    margins = ReadRect(ar);
}

CODModel::CODModel() = default;

ODPoint CODModel::GetExtent() const {
    return {GetBounds().right - GetBounds().left, GetBounds().bottom - GetBounds().top};
}

// Moves the bounds without resizing them: (10, 20, 110, 70) with origin (0, 0) becomes (0, 0, 100,
// 50).
void CODModel::SetOrigin(const ODPoint& origin) {
    const ODPoint extent = GetExtent();
    SetBounds({origin.x, origin.y, origin.x + extent.x, origin.y + extent.y});
}

void CODModel::SetExtent(int32_t cx, int32_t cy) {
    SetBounds({GetBounds().left, GetBounds().top, GetBounds().left + cx, GetBounds().top + cy});
}

void CODModel::SetBackground(CODRef<CODComponent> background) {
    m_background = std::move(background);
    m_modified = true;
}

CODComponent* CODModel::FindComponent(int32_t id) const {
    EnsureIds();
    auto it = m_byId.find(id);
    return it == m_byId.end() ? nullptr : it->second;
}

size_t CODModel::ComponentCount() const {
    EnsureIds();
    return m_byId.size();
}

// The first component met keeps a positive identifier, and a later one with the same number is
// renumbered. Identifiers 5, 0, 5 in walk order become 5, 6, 7. A parent is registered before its
// children.
void CODModel::RegisterOne(CODComponent& subtree) {
    auto it = m_byId.find(subtree.m_id);
    if (subtree.m_id <= 0 || (it != m_byId.end() && it->second != &subtree))
        subtree.m_id = m_nextId;
    m_byId[subtree.m_id] = &subtree;
    // Keeps m_nextId above each registered identifier, so a number handed out from it is not
    // already taken.
    if (subtree.m_id >= m_nextId)
        m_nextId = subtree.m_id + 1;
    for (auto& child : subtree.m_children)
        RegisterOne(*child);
}

void CODModel::Register(CODComponent& subtree) {
    if (m_idsStale) {
        EnsureIds(); // the subtree is in the tree already and is registered with it
        return;
    }
    RegisterOne(subtree);
}

// Erases an entry only if it points to this very component. The component keeps its number and
// m_nextId is not lowered, so putting it back restores the same identifier.
void CODModel::Unregister(CODComponent& subtree) {
    EnsureIds();
    auto it = m_byId.find(subtree.m_id);
    if (it != m_byId.end() && it->second == &subtree)
        m_byId.erase(it);
    for (auto& child : subtree.m_children)
        Unregister(*child);
}

// Rebuilds the index from the model's children down, leaving out the model itself and the
// background. Even a const lookup can therefore write new identifiers into components.
void CODModel::EnsureIds() const {
    if (!m_idsStale)
        return;
    m_idsStale = false;
    m_byId.clear();
    m_nextId = 1;
    // Identifiers from the file are kept; one that is missing or taken gets a new one.
    auto* self = const_cast<CODModel*>(this);
    for (auto& child : self->Children())
        self->RegisterOne(*child);
}

void CODModel::Clear() {
    while (GetChildCount())
        RemoveChild(GetChildCount() - 1);
    // Walks a copy, since RemoveProperty changes the list being walked.
    for (const auto& p : std::vector<CODRef<CODProperty>>(Properties()))
        RemoveProperty(p->GetId());
    m_background = nullptr;
    if (m_undo)
        m_undo->Clear();
    m_byId.clear();
    m_nextId = 1;
    m_idsStale = false;
    // Reset last, so that nothing done by the removals above leaves the emptied model marked as
    // modified.
    m_modified = false;
}

void CODModel::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        CODComponent::Serialize(ar);
        ar << int32_t{3};
        m_pageSettings.Serialize(ar);
        ar << static_cast<const CObject*>(m_background.get());
        return;
    }
    Clear();
    try {
        CODLoadGuard guard;
        // Lives until the background is read, so its pictures fall in the same sharing scope as
        // the children's.
        detail::ImageShareScope images;
        CODComponent::Serialize(ar);
        int32_t schema = 0;
        ar >> schema;
        if (schema < 0 || schema > 3)
            throw new CArchiveException(CArchiveException::badSchema, ar.m_strFileName);
        m_pageSettings.Serialize(ar);
        // Older schemas carry a 32-bit value between the page settings and the background. It must
        // be consumed here to reach the background, and is kept as a property.
        if (schema < 3) {
            uint32_t value = 0;
            ar >> value;
            SetProperty(MakeOD<CODDWordProperty>(ODProp::ModelValue, value));
        }
        m_background = ReadRef<CODComponent>(ar);
    } catch (...) {
        Clear();
        throw;
    }
    m_idsStale = true;
    m_modified = false;
    if (onUpdate)
        onUpdate(3);
}

void WriteLayout(CArchive& ar, CODModel& model, const ODGridSpacing& grid) {
    model.Serialize(ar);
    ar << int32_t{2} << grid.verticalValue << static_cast<int16_t>(grid.verticalUnit)
       << grid.horizontalValue << static_cast<int16_t>(grid.horizontalUnit);
}

// The grid record is optional: when the file ends after the model, or the version is neither 1 nor
// 2, the caller's grid stays unchanged. Version 1 has its 8 bytes skipped.
void ReadLayout(CArchive& ar, CODModel& model, ODGridSpacing& grid) {
    model.Serialize(ar);
    try {
        // Hand back what the archive read ahead, so the file's position is the model's end.
        ar.Flush();
        CFile* file = ar.GetFile();
        if (file->GetPosition() >= file->GetLength())
            return;
        int32_t version = 0;
        ar >> version;
        if (version == 1) {
            ReadBytes(ar, 8);
        } else if (version == 2) {
            // Read into a local first, so a record cut short does not leave the caller's grid half
            // changed.
            ODGridSpacing read;
            int16_t vUnit = 0, hUnit = 0;
            ar >> read.verticalValue >> vUnit >> read.horizontalValue >> hUnit;
            read.verticalUnit = static_cast<ODUnit>(vUnit);
            read.horizontalUnit = static_cast<ODUnit>(hUnit);
            grid = read;
        }
    } catch (...) {
        model.Clear();
        throw;
    }
}

void SaveLayoutFile(const std::string& path, CODModel& model, const ODGridSpacing& grid) {
    CFile file(path, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary);
    CArchive ar(&file, CArchive::store);
    ar.m_strFileName = path;
    WriteLayout(ar, model, grid);
    // The archive is closed before the file because closing it writes out what is still buffered.
    ar.Close();
    file.Close();
}

void LoadLayoutFile(const std::string& path, CODModel& model, ODGridSpacing& grid) {
    CFile file;
    file.SetReadLimit(kLayoutFileLimit);
    platform::framework::CFileException error;
    if (!file.Open(path, CFile::modeRead | CFile::typeBinary, &error))
        throw new platform::framework::CFileException(error);
    CArchive ar(&file, CArchive::load);
    ar.m_strFileName = path;
    ReadLayout(ar, model, grid);
    ar.Close();
}

} // namespace platform::diagram
