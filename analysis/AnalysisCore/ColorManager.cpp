/*
 * Hands out colours from a fixed table as reference-counted items and spreads them evenly over new
 * lines. Each item keeps a reference to its manager and reports its own AddRef and Release calls
 * to it, which moves the use count of the item's colour; GetLineColorItem reads those counts to
 * choose the next colour. The manager keeps no items in return, so there is no reference cycle,
 * and it can end once the last outside reference and the last item are gone.
 */
#include "analysis/AnalysisCore/ColorManager.h"

#include "analysis/AnalysisCore/AnalysisCoreStrings.h"

#include <cstdlib>

namespace VEXA::PEAKORA {

namespace {

// The position in the list is the colour's index, which the two order tables below refer to;
// nameId is the string that GetColorText loads. Moving an entry changes what those tables mean.
struct Predefined {
    uint8_t r, g, b;
    uint32_t nameId;
};

// The predefined colours in index order.
const Predefined kDefaultColors[] = {
    {0, 0, 0, 20100},       {255, 255, 255, 20139}, {255, 0, 0, 20102},     {0, 255, 0, 20118},
    {0, 0, 255, 20126},     {255, 255, 0, 20113},   {255, 0, 255, 20103},   {0, 255, 255, 20123},
    {128, 0, 0, 20101},     {0, 128, 0, 20116},     {0, 0, 128, 20125},     {128, 128, 0, 20111},
    {128, 0, 128, 20132},   {0, 128, 128, 20121},   {192, 192, 192, 20138}, {128, 128, 128, 20136},
    {0, 204, 255, 20128},   {204, 255, 255, 20124}, {204, 255, 204, 20119}, {255, 255, 153, 20114},
    {153, 204, 255, 20129}, {255, 153, 204, 20104}, {204, 153, 255, 20134}, {255, 204, 153, 20109},
    {51, 102, 255, 20127},  {51, 204, 204, 20122},  {153, 204, 0, 20112},   {255, 204, 0, 20108},
    {255, 153, 0, 20107},   {255, 102, 0, 20106},   {102, 102, 153, 20131}, {150, 150, 150, 20137},
    {0, 51, 102, 20120},    {51, 153, 102, 20117},  {0, 51, 0, 20115},      {51, 51, 0, 20110},
    {153, 51, 0, 20105},    {153, 51, 102, 20133},  {51, 51, 153, 20130},   {51, 51, 51, 20135},
};

// The manager of the process; not counted, cleared when the manager ends.
CColorManager* g_manager = nullptr;

} // namespace

// A permutation of the indexes 0 to 39, beginning with 38 (51, 51, 153) and 2 (red) and ending
// with 1 (white). A new colour must be added here too, or GetLineColorItem will not offer it.
const std::vector<uint32_t>& CColorManager::LineColorTable() {
    static const std::vector<uint32_t> order{38, 2,  3,  6,  4,  27, 13, 37, 16, 15, 26, 29, 32, 25,
                                             9,  24, 36, 30, 11, 12, 28, 10, 31, 33, 39, 21, 8,  23,
                                             20, 34, 22, 0,  14, 7,  5,  35, 17, 18, 19, 1};
    return order;
}

const std::vector<uint32_t>& CColorManager::StandardColorTable() {
    static const std::vector<uint32_t> order{0,  36, 35, 34, 32, 10, 38, 39, 8,  29, 11, 9,  13, 4,
                                             30, 15, 2,  28, 26, 33, 25, 24, 12, 31, 6,  27, 5,  3,
                                             7,  16, 37, 14, 21, 23, 19, 18, 17, 20, 22, 1};
    return order;
}

CColorManager::CColorManager() {
    for (const auto& c : kDefaultColors)
        m_table.push_back({RGB(c.r, c.g, c.b), c.nameId, 0});
}

CColorManager::~CColorManager() {
    // A clone is not the shared manager, so its end must leave the pointer alone.
    if (g_manager == this)
        g_manager = nullptr;
}

CPELTPtr<IColorManager> CColorManager::Create() {
    if (!g_manager)
        g_manager = new CColorManager;
    return CPELTPtr<IColorManager>(static_cast<IColorManager*>(g_manager));
}

CPELTPtr<IObject> CColorManager::Clone() const {
    // The constructor fills the new table with zero counts, so only the background needs copying.
    auto* copy = new CColorManager;
    copy->m_lineBackground = m_lineBackground;
    return CPELTPtr<IObject>(static_cast<IColorManager*>(copy));
}

// Takes the first unused colour in line order, or else the least used one, the earlier winning a
// tie. The line background is skipped; it starts as 0, so black is left out by default. The
// returned item counts as a use at once: while the item for 38 is held, the next call on a fresh
// manager gives 2.
CPELTPtr<IColorItem> CColorManager::GetLineColorItem() {
    bool found = false;
    uint32_t chosen = 0;
    int32_t least = 0;
    for (uint32_t index : LineColorTable()) {
        if (index >= m_table.size() || m_table[index].color == m_lineBackground)
            continue;
        const int32_t uses = m_table[index].useCount;
        if (uses == 0) {
            chosen = index;
            found = true;
            break;
        }
        if (!found || uses < least) {
            chosen = index;
            least = uses;
            found = true;
        }
    }
    return CColorItem::Create(CPELTPtr<IColorManager>(static_cast<IColorManager*>(this)),
                              found ? chosen : 0);
}

CPELTPtr<IColorItem> CColorManager::GetColorItem(uint32_t index) {
    return CColorItem::Create(CPELTPtr<IColorManager>(static_cast<IColorManager*>(this)),
                              Checked(index));
}

// Colours are compared as single packed numbers, in which blue weighs most. RGB(250, 0, 0) is 250
// and lies 5 from red (255), but RGB(0, 0, 1) is 65536 and lies 1 from yellow (65535). On equal
// distances the lower index stays, and the 64-bit difference cannot overflow.
CPELTPtr<IColorItem> CColorManager::GetNearestColorItem(COLORREF color) {
    uint32_t best = 0;
    int64_t bestDistance = -1;
    for (uint32_t i = 0; i < m_table.size(); ++i) {
        // The distance of the two values as signed integers, as the colour dialogs expect.
        const int64_t distance =
            std::llabs(static_cast<int64_t>(static_cast<int32_t>(m_table[i].color)) -
                       static_cast<int32_t>(color));
        if (bestDistance < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return CColorItem::Create(CPELTPtr<IColorManager>(static_cast<IColorManager*>(this)), best);
}

// An index beyond the table is ignored here, not turned into 0 as in GetColor, so an item made
// with such an index shows colour 0 without counting as a use of it.
void CColorManager::IncrementColorAccess(uint32_t index) {
    if (index < m_table.size())
        ++m_table[index].useCount;
}

void CColorManager::DecrementColorAccess(uint32_t index) {
    if (index < m_table.size())
        --m_table[index].useCount;
}

void CColorManager::GetStandardColorTable(std::vector<CPELTPtr<IColorItem>>& out) {
    const auto& order = StandardColorTable();
    // Replacing the old contents releases the items they held. The new ones add one use to every
    // colour for as long as the caller keeps them, which leaves the choice in GetLineColorItem
    // unchanged.
    out.assign(order.size(), nullptr);
    for (size_t i = 0; i < order.size(); ++i)
        out[i] = GetColorItem(order[i]);
}

bool CColorManager::IsPredefinedColor(COLORREF color) const {
    for (const auto& e : m_table)
        if (e.color == color)
            return true;
    return false;
}

std::string CColorManager::GetColorText(uint32_t index) const {
    // Checked falls back to index 0, which exists only in a filled table, so emptiness is tested
    // first.
    if (m_table.empty())
        return {};
    return AnalysisCoreStrings().Load(m_table[Checked(index)].nameId);
}

COLORREF CColorManager::GetColor(uint32_t index) const {
    return m_table.empty() ? 0 : m_table[Checked(index)].color;
}

int32_t CColorManager::GetUseCount(uint32_t index) const {
    return index < m_table.size() ? m_table[index].useCount : 0;
}

int64_t CColorManager::GetNumDisplayColors() {
    // The screens this program runs on are true-colour displays.
    return int64_t{1} << 24;
}

bool CColorManager::AreAlmostIdenticalColors(const COLORREF& a, const COLORREF& b) {
    const double ra = a & 0xFF, ga = (a >> 8) & 0xFF, ba = (a >> 16) & 0xFF;
    const double rb = b & 0xFF, gb = (b >> 8) & 0xFF, bb = (b >> 16) & 0xFF;
    double la = ra * ra + ga * ga + ba * ba;
    double lb = rb * rb + gb * gb + bb * bb;
    double d = ra * rb + ga * gb + ba * bb;
    if (la == 0)
        la = 0.0001;
    if (lb == 0)
        lb = 0.0001;
    if (d == 0)
        d = 0.0001;
    // This is 1 / cos² of the angle between the colour vectors, so the limit 1.005 allows about 4
    // degrees. The other ratio is of squared lengths, so 0.9 to 1.1 allows about 5 percent in
    // length. For (255, 0, 0) and (250, 0, 0) they are 1 and 1.04, a match.
    const double r = la * lb / (d * d);
    const double lengths = la / lb;
    return r > 0.095 && r < 1.005 && lengths > 0.9 && lengths < 1.1;
}

CPELTPtr<IColorItem> CColorItem::Create(const CPELTPtr<IColorManager>& manager, uint32_t index) {
    return CPELTPtr<IColorItem>(static_cast<IColorItem*>(new CColorItem(manager, index)));
}

// The copy shares the manager, so its references add to the same colour's count.
CPELTPtr<IObject> CColorItem::Clone() const {
    return CPELTPtr<IObject>(static_cast<IColorItem*>(new CColorItem(m_manager, m_index)));
}

uint32_t CColorItem::AddRef() {
    if (m_manager)
        m_manager->IncrementColorAccess(m_index);
    return _AddRef();
}

uint32_t CColorItem::Release() {
    // The count must go down first: _Release may destroy the item, and m_manager and m_index with
    // it.
    if (m_manager)
        m_manager->DecrementColorAccess(m_index);
    return _Release();
}

COLORREF CColorItem::GetColor() const {
    return m_manager ? m_manager->GetColor(m_index) : 0;
}

std::string CColorItem::GetColorText() const {
    return m_manager ? m_manager->GetColorText(m_index) : std::string();
}

} // namespace VEXA::PEAKORA
