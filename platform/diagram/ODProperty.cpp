/*
 * Stores, loads, compares and creates the property objects of diagram components, and the bitmaps
 * a fill can use as its pattern. The derived Serialize methods here first run
 * CODProperty::Serialize for the id and then handle a schema of their own, so one record carries
 * two schema numbers; values an older schema lacks or measures differently are worked out while
 * reading. IsEqual settles class and id before it asks SameValue, and CODPropertyCache::Share
 * relies on it to replace equal properties by one object. A static table ties property ids to
 * classes, and CreateDefaultProperty builds new objects from it. Malformed input ends in a thrown
 * archive exception.
 */
#include "platform/diagram/ODProperty.h"

#include <cstring>
#include <tuple>

namespace platform::diagram {

// Classes with an int32 schema of their own take any stored class schema (the record's
// own schema steers the reading); the value classes and the framework's property classes
// are versionable at class-record schema 1.
IMPLEMENT_OD_SERIAL(CODProperty, CODRefObject, platform::framework::VERSIONABLE_SCHEMA | 1)
IMPLEMENT_OD_SERIAL(CODBoolProperty, CODProperty, platform::framework::VERSIONABLE_SCHEMA | 1)
IMPLEMENT_OD_SERIAL(CODIntProperty, CODProperty, platform::framework::VERSIONABLE_SCHEMA | 1)
IMPLEMENT_OD_SERIAL(CODDWordProperty, CODProperty, platform::framework::VERSIONABLE_SCHEMA | 1)
IMPLEMENT_OD_SERIAL(CODStringProperty, CODProperty, platform::framework::VERSIONABLE_SCHEMA | 1)
IMPLEMENT_OD_SERIAL(CODFontProperties, CODProperty, platform::framework::VERSIONABLE_SCHEMA | 2)
IMPLEMENT_OD_SERIAL(CODLineProperties, CODProperty, platform::framework::VERSIONABLE_SCHEMA | 2)
IMPLEMENT_OD_SERIAL(CODOrientationProperties, CODProperty,
                    platform::framework::VERSIONABLE_SCHEMA | 2)
IMPLEMENT_OD_SERIAL(CODFillProperties, CODProperty, platform::framework::VERSIONABLE_SCHEMA | 1)
IMPLEMENT_OD_SERIAL(CODEditProperties, CODProperty, platform::framework::VERSIONABLE_SCHEMA | 1)
IMPLEMENT_OD_SERIAL(CODLineOrientation, CODProperty, platform::framework::VERSIONABLE_SCHEMA | 1)
// Bitmaps carry no schema of their own: the stored class schema must match.
IMPLEMENT_OD_SERIAL(SECDib, CODRefObject, 1)
IMPLEMENT_OD_SERIAL(CODDib, SECDib, 1)

int32_t PointsToLogical(int32_t points) {
    // 1 point is 254/72 tenths of a millimetre; rounded half away from zero as MulDiv does.
    const int64_t n = static_cast<int64_t>(points) * 254;
    // Adding half the divisor with the sign of n does the rounding, since integer division cuts
    // toward zero: 18 points give 4572, plus 36 is 4608, and 4608 / 72 = 64 for an exact 63.5; -18
    // gives -64. The product is formed in 64 bits because a large point value times 254 would
    // overflow int32.
    return static_cast<int32_t>(n >= 0 ? (n + 36) / 72 : (n - 36) / 72);
}

namespace {

// The comma fold runs from left to right, so the order of the arguments is the order of the values
// in the file.
template <class... T> void ExchangeAll(CArchive& ar, T&... values) {
    (Exchange(ar, values), ...);
}

} // namespace

CODRef<CODProperty> CODProperty::Clone() const {
    // The copy starts with a reference count of 0, because CODRefObject's copy constructor does
    // not take over the count, and MakeOD then adds the first reference.
    return MakeOD<CODProperty>(*this);
}

bool CODProperty::IsEqual(const CODProperty& other) const {
    // The class comparison must come first: the SameValue overrides cast the other object to their
    // own class without a check.
    return GetRuntimeClass() == other.GetRuntimeClass() && m_id == other.m_id && SameValue(other);
}

void CODProperty::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << int32_t{1} << m_id;
    } else {
        // Schemas 0 and 1 are both accepted and read alike; a negative or higher one throws before
        // the id is touched.
        ReadSchema(ar, 1);
        ar >> m_id;
    }
}

void CODFontProperties::Serialize(CArchive& ar) {
    CODProperty::Serialize(ar);
    if (ar.IsStoring()) {
        ar << int32_t{2} << faceName << pointSize << color << height << weight << italic
           << underline << strikeout;
        return;
    }
    // This schema belongs to the font part and is independent of the one the base record has just
    // read.
    const int32_t schema = ReadSchema(ar, 2);
    ar >> faceName >> pointSize >> color;
    if (schema >= 2) {
        ar >> height;
    } else {
        // Schema 0 and 1 records hold no height, so it is derived from the point size, which must
        // have been read by now: 12 points become 42. In newer records the height lies between
        // color and weight and has to be read at exactly that place.
        height = PointsToLogical(pointSize);
    }
    ar >> weight >> italic >> underline >> strikeout;
}

bool CODFontProperties::SameValue(const CODProperty& o) const {
    const auto& b = static_cast<const CODFontProperties&>(o);
    return std::tie(faceName, pointSize, color, height, weight, italic, underline, strikeout) ==
           std::tie(b.faceName, b.pointSize, b.color, b.height, b.weight, b.italic, b.underline,
                    b.strikeout);
}

void CODLineProperties::Serialize(CArchive& ar) {
    CODProperty::Serialize(ar);
    if (ar.IsStoring()) {
        ar << int32_t{2} << color << transparent << width << widthLogical << penStyle;
        return;
    }
    const int32_t schema = ReadSchema(ar, 2);
    ar >> color >> transparent >> width;
    if (schema >= 2) {
        ar >> widthLogical;
    } else {
        // The logical width is derived for records below schema 2; a width of 1 becomes 4, as (254
        // + 36) / 72 is cut to 4.
        widthLogical = PointsToLogical(width);
    }
    ar >> penStyle;
}

bool CODLineProperties::SameValue(const CODProperty& o) const {
    const auto& b = static_cast<const CODLineProperties&>(o);
    return std::tie(color, transparent, width, widthLogical, penStyle) ==
           std::tie(b.color, b.transparent, b.width, b.widthLogical, b.penStyle);
}

void WriteBitmapFile(CArchive& ar, const std::vector<uint8_t>* bits) {
    // 54 bytes are the 14-byte file header plus the smallest info header of 40. The check precedes
    // the first write, so a bitmap without usable bits throws with none of its bytes in the
    // archive.
    if (!bits || bits->size() < 54)
        throw new CArchiveException(CArchiveException::genericException, ar.m_strFileName);
    ar.Write(bits->data(), static_cast<uint32_t>(bits->size()));
}

std::vector<uint8_t> ReadBitmapFile(CArchive& ar) {
    // The file header names the whole file's size; it must hold at least the two headers.
    uint8_t header[14];
    if (ar.Read(header, sizeof header) != sizeof header)
        throw new CArchiveException(CArchiveException::endOfFile, ar.m_strFileName);
    uint32_t size = 0;
    // The size field starts at offset 2, which is not aligned for a 32-bit read, hence the copy.
    std::memcpy(&size, header + 2, 4);
    // The lower limit on size also keeps size - 14 from wrapping below and ensures that the rest
    // has the four bytes of the info header's length.
    if (header[0] != 'B' || header[1] != 'M' || size < 54)
        FailFormat(ar);
    // ReadBytes grows its buffer in steps, so a header that claims far more than the file holds
    // fails at the file's end instead of allocating the claimed size.
    std::vector<uint8_t> rest = ReadBytes(ar, size - 14);
    uint32_t infoSize = 0;
    std::memcpy(&infoSize, rest.data(), 4);
    // The info header must fit in what follows the file header; with a size of 54, only an
    // infoSize of exactly 40 passes.
    if (infoSize < 40 || infoSize > size - 14)
        FailFormat(ar);
    std::vector<uint8_t> bits(size);
    std::memcpy(bits.data(), header, sizeof header);
    std::memcpy(bits.data() + sizeof header, rest.data(), rest.size());
    return bits;
}

void SECDib::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        WriteBitmapFile(ar, m_bits.get());
    } else {
        // The record is the bare bitmap file with no schema before it. Reading finishes before
        // m_bits is replaced, so a failed read keeps the former bits, and other holders of the old
        // buffer are unaffected.
        m_bits = std::make_shared<const std::vector<uint8_t>>(ReadBitmapFile(ar));
    }
}

void CODFillProperties::Serialize(CArchive& ar) {
    CODProperty::Serialize(ar);
    if (ar.IsStoring()) {
        ar << int32_t{1} << color << transparent << brushStyle << hatchStyle << backgroundMode
           << backgroundColor;
        // The cast selects the archive's object operator, so the pattern is stored as an object
        // reference and a bitmap shared by several fills is written once.
        ar << static_cast<const CObject*>(pattern.get());
        return;
    }
    ReadSchema(ar, 1);
    ar >> color >> transparent >> brushStyle >> hatchStyle >> backgroundMode >> backgroundColor;
    pattern = ReadRef<SECDib>(ar);
}

// Patterns are compared by object identity, not by content: two fills whose separate bitmaps hold
// the same bytes are different, and the cache keeps both.
bool CODFillProperties::SameValue(const CODProperty& o) const {
    const auto& b = static_cast<const CODFillProperties&>(o);
    return std::tie(color, transparent, brushStyle, hatchStyle, backgroundMode, backgroundColor) ==
               std::tie(b.color, b.transparent, b.brushStyle, b.hatchStyle, b.backgroundMode,
                        b.backgroundColor) &&
           pattern == b.pattern;
}

void CODEditProperties::Serialize(CArchive& ar) {
    CODProperty::Serialize(ar);
    if (ar.IsStoring()) {
        ar << int32_t{1};
    } else {
        ReadSchema(ar, 1);
    }
    // No count is stored, so the length of the flags array is part of the file format and changing
    // it would shift everything read after it.
    for (int32_t& flag : flags)
        Exchange(ar, flag);
}

bool CODEditProperties::SameValue(const CODProperty& o) const {
    // A byte comparison is enough because int32 elements have no padding between them.
    return std::memcmp(flags, static_cast<const CODEditProperties&>(o).flags, sizeof flags) == 0;
}

void CODOrientationProperties::Serialize(CArchive& ar) {
    CODProperty::Serialize(ar);
    if (ar.IsStoring()) {
        ar << int32_t{2} << type << firstOffset << secondOffset;
        return;
    }
    const int32_t schema = ReadSchema(ar, 2);
    ar >> type >> firstOffset >> secondOffset;
    // Storing writes schema 2 with the converted offsets, so a record is converted once and is not
    // flipped again after being saved and reloaded.
    if (schema >= 2)
        return;
    // Older records measured the offsets the other way for most orientation types.
    switch (type) {
    // Depending on the type, each offset is negated, zeroed or kept. Offsets (10, 20) become (-10,
    // -20) for type 0, (0, -20) for type 1, (10, 0) for type 3 and (-10, 20) for type 6.
    case 0:
        firstOffset = -firstOffset, secondOffset = -secondOffset;
        break;
    case 1:
        firstOffset = 0, secondOffset = -secondOffset;
        break;
    case 2:
        secondOffset = -secondOffset;
        break;
    case 3:
        secondOffset = 0;
        break;
    case 5:
        firstOffset = 0;
        break;
    case 6:
        firstOffset = -firstOffset;
        break;
    case 7:
        firstOffset = -firstOffset, secondOffset = 0;
        break;
    case 8:
        firstOffset = 0, secondOffset = 0;
        break;
    // Type 4 and unknown types keep both offsets as stored.
    default:
        break;
    }
}

bool CODOrientationProperties::SameValue(const CODProperty& o) const {
    const auto& b = static_cast<const CODOrientationProperties&>(o);
    return std::tie(type, firstOffset, secondOffset) ==
           std::tie(b.type, b.firstOffset, b.secondOffset);
}

void CODLineOrientation::Serialize(CArchive& ar) {
    CODProperty::Serialize(ar);
    if (ar.IsStoring()) {
        ar << int32_t{1};
    } else {
        ReadSchema(ar, 1);
    }
    // One call serves both directions, which keeps the reading and writing order the same.
    ExchangeAll(ar, first, kind, second);
}

bool CODLineOrientation::SameValue(const CODProperty& o) const {
    const auto& b = static_cast<const CODLineOrientation&>(o);
    return std::tie(first, kind, second) == std::tie(b.first, b.kind, b.second);
}

namespace {

// Each class must derive from CODProperty, because CreateDefaultProperty casts to it unchecked.
// Labels are not unique, as the four line paddings show, so only the id identifies a row.
const ODPropertyInfo kProperties[] = {
    {ODProp::Line, RUNTIME_CLASS(CODLineProperties), "line"},
    {ODProp::Fill, RUNTIME_CLASS(CODFillProperties), "fill"},
    {ODProp::Font, RUNTIME_CLASS(CODFontProperties), "font"},
    {ODProp::Edit, RUNTIME_CLASS(CODEditProperties), "edit permissions"},
    {ODProp::Orientation, RUNTIME_CLASS(CODOrientationProperties), "orientation"},
    {ODProp::HorzAlignment, RUNTIME_CLASS(CODIntProperty), "horizontal text alignment"},
    {ODProp::VertAlignment, RUNTIME_CLASS(CODIntProperty), "vertical text alignment"},
    {ODProp::TextWordBreak, RUNTIME_CLASS(CODBoolProperty), "text line breaking"},
    {ODProp::TextMultiLine, RUNTIME_CLASS(CODBoolProperty), "text line breaking"},
    {ODProp::TextSwitch, RUNTIME_CLASS(CODBoolProperty), "text switch"},
    {ODProp::LabelSwitch, RUNTIME_CLASS(CODBoolProperty), "label switch"},
    {ODProp::LineSwitch, RUNTIME_CLASS(CODBoolProperty), "line switch"},
    {ODProp::ImageTransparent, RUNTIME_CLASS(CODBoolProperty), "image transparency"},
    {ODProp::ImageTransparentColor, RUNTIME_CLASS(CODDWordProperty), "image transparency colour"},
    {ODProp::LinePaddingLeft, RUNTIME_CLASS(CODIntProperty), "line padding"},
    {ODProp::LinePaddingTop, RUNTIME_CLASS(CODIntProperty), "line padding"},
    {ODProp::LinePaddingRight, RUNTIME_CLASS(CODIntProperty), "line padding"},
    {ODProp::LinePaddingBottom, RUNTIME_CLASS(CODIntProperty), "line padding"},
    {ODProp::TypeName, RUNTIME_CLASS(CODStringProperty), "component type name"},
    {ODProp::Name, RUNTIME_CLASS(CODStringProperty), "component name"},
    {ODProp::ModelValue, RUNTIME_CLASS(CODDWordProperty), "model value"},
    {ODProp::ComponentSwitch, RUNTIME_CLASS(CODBoolProperty), "component switch"},
    {ODProp::TableRowFontSize, RUNTIME_CLASS(CODIntProperty), "table row font size"},
    {ODProp::TableHeaderFontSize, RUNTIME_CLASS(CODIntProperty), "table header font size"},
    {ODProp::TableHeaderBold, RUNTIME_CLASS(CODBoolProperty), "table header bold"},
    {ODProp::TableHeaderLine, RUNTIME_CLASS(CODBoolProperty), "table header line"},
    {ODProp::TableColumnSpace, RUNTIME_CLASS(CODIntProperty), "table column space"},
    {ODProp::TableStyleKept, RUNTIME_CLASS(CODBoolProperty), "table style"},
    {ODProp::ProgID, RUNTIME_CLASS(CODStringProperty), "component ProgID"},
    {ODProp::IteratorColumns, RUNTIME_CLASS(CODIntProperty), "iterator columns"},
    {ODProp::IteratorGap, RUNTIME_CLASS(CODIntProperty), "iterator column gap"},
    {ODProp::StretchToPage, RUNTIME_CLASS(CODBoolProperty), "stretch to the page height"},
};

} // namespace

// The result points into the static table and stays valid; an id without a row gives null, which
// callers have to test.
const ODPropertyInfo* FindPropertyInfo(int32_t id) {
    for (const auto& info : kProperties)
        if (info.id == id)
            return &info;
    return nullptr;
}

CODRef<CODProperty> CreateDefaultProperty(int32_t id) {
    const ODPropertyInfo* info = FindPropertyInfo(id);
    if (!info)
        return {};
    // CreateObject also registers the object with a load guard if one is active on this thread;
    // the reference taken here owns it either way.
    CODRef<CODProperty> p(static_cast<CODProperty*>(info->cls->CreateObject()));
    p->SetId(id);
    // Kit defaults that differ from a value class's zero.
    if (id == ODProp::HorzAlignment)
        static_cast<CODIntProperty&>(*p).SetValue(1);
    // The casts here depend on the table rows: giving one of these ids another class there
    // requires a change here too.
    if (id == ODProp::VertAlignment)
        static_cast<CODIntProperty&>(*p).SetValue(4);
    if (id == ODProp::TextSwitch)
        static_cast<CODBoolProperty&>(*p).SetValue(1);
    return p;
}

CODRef<CODProperty> CODPropertyCache::Share(const CODRef<CODProperty>& property) {
    // A null reference is passed back and never enters the cache, so the entries can be
    // dereferenced freely below.
    if (!property)
        return property;
    // The id narrows the search to a few candidates, and IsEqual then compares class and value.
    auto [begin, end] = m_entries.equal_range(property->GetId());
    for (auto it = begin; it != end; ++it)
        if (it->second->IsEqual(*property))
            return it->second;
    // The first property of its kind becomes the shared one, kept alive by the cache's own
    // reference. Later equal ones are answered with this object, so changing it in place would
    // show in every holder.
    m_entries.emplace(property->GetId(), property);
    return property;
}

} // namespace platform::diagram
