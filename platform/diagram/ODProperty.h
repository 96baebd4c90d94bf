#pragma once
// The diagram kit's properties: typed values that components keep in a list keyed by a
// 32-bit identifier (setting a property replaces the one with the same identifier), and
// the records they write into a layout file.
//
// Every property record starts with the base record (int32 schema 1, int32 identifier);
// the value classes (Bool, Int, DWord, String) add their value alone, the others an int32
// schema of their own and then their fields. Colours are COLORREF values (0x00BBGGRR).
// The report framework adds its own property classes (settings, chosen items, shown
// columns) on CODProperty.

#include "platform/diagram/ODObject.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform::diagram {

// Property identifiers the kit and the report framework use.
namespace ODProp {
inline constexpr int32_t Line = 10, Fill = 20, Font = 30, Edit = 40, Orientation = 60;
inline constexpr int32_t HorzAlignment = 210, VertAlignment = 220; // kit defaults 1 and 4
inline constexpr int32_t TextWordBreak = 230, TextMultiLine = 240; // default 0
inline constexpr int32_t TextSwitch = 250;                         // default 1
inline constexpr int32_t LabelSwitch = 270;           // carried over from old label records
inline constexpr int32_t LineSwitch = 280;            // default 0
inline constexpr int32_t ImageTransparent = 310;      // Bool
inline constexpr int32_t ImageTransparentColor = 320; // DWord
inline constexpr int32_t LinePaddingLeft = 330, LinePaddingTop = 331, LinePaddingRight = 332,
                         LinePaddingBottom = 333; // 50 in the report framework's symbols
inline constexpr int32_t TypeName = 340;          // String; "Group" for groups
inline constexpr int32_t Name = 350;              // String
inline constexpr int32_t ModelValue = 370;        // DWord, carried over from models below schema 3
inline constexpr int32_t ComponentSwitch = 380;   // Bool, carried over from old component records
inline constexpr int32_t Settings = 65926, ChosenItems = 65927, ShownColumns = 65928;
inline constexpr int32_t TableRowFontSize = 65929, TableHeaderFontSize = 65930,
                         TableHeaderBold = 65931, TableHeaderLine = 65932, TableColumnSpace = 65933,
                         TableStyleKept = 65934;
inline constexpr int32_t ProgID = 65935, IteratorColumns = 65936, IteratorGap = 65937,
                         StretchToPage = 65938;
} // namespace ODProp

inline constexpr uint32_t ODRgb(int r, int g, int b) {
    return static_cast<uint32_t>(r & 0xFF) | static_cast<uint32_t>(g & 0xFF) << 8 |
           static_cast<uint32_t>(b & 0xFF) << 16;
}

// Tenths of a millimetre (the layout's logical unit) for a length in points, rounded.
int32_t PointsToLogical(int32_t points);

class CODProperty : public CODRefObject {
    DECLARE_SERIAL(CODProperty)
public:
    CODProperty() = default;
    explicit CODProperty(int32_t id) : m_id(id) {}

    int32_t GetId() const { return m_id; }
    void SetId(int32_t id) { m_id = id; }

    // A copy of the same class and value, unshared.
    virtual CODRef<CODProperty> Clone() const;
    // Same class, identifier and value (what the property cache shares by).
    virtual bool IsEqual(const CODProperty& other) const;
    void Serialize(CArchive& ar) override;

protected:
    // Value equality of the derived fields; the base checks class and identifier.
    virtual bool SameValue(const CODProperty&) const { return true; }

private:
    int32_t m_id = 0;
};

// The value properties share one shape: the base record and the value.
template <class V> class CODValueProperty : public CODProperty {
public:
    CODValueProperty() = default;
    CODValueProperty(int32_t id, V value) : CODProperty(id), m_value(std::move(value)) {}
    const V& GetValue() const { return m_value; }
    void SetValue(V value) { m_value = std::move(value); }
    void Serialize(CArchive& ar) override {
        CODProperty::Serialize(ar);
        if (ar.IsStoring()) {
            ar << m_value;
        } else {
            ar >> m_value;
        }
    }

protected:
    bool SameValue(const CODProperty& other) const override {
        return static_cast<const CODValueProperty&>(other).m_value == m_value;
    }
    V m_value{};
};

class CODBoolProperty : public CODValueProperty<int32_t> {
    DECLARE_SERIAL(CODBoolProperty)
public:
    CODBoolProperty() = default;
    CODBoolProperty(int32_t id, bool value) : CODValueProperty(id, value ? 1 : 0) {}
    bool Get() const { return m_value != 0; }
    CODRef<CODProperty> Clone() const override { return MakeOD<CODBoolProperty>(*this); }
};

class CODIntProperty : public CODValueProperty<int32_t> {
    DECLARE_SERIAL(CODIntProperty)
public:
    using CODValueProperty::CODValueProperty;
    CODRef<CODProperty> Clone() const override { return MakeOD<CODIntProperty>(*this); }
};

class CODDWordProperty : public CODValueProperty<uint32_t> {
    DECLARE_SERIAL(CODDWordProperty)
public:
    using CODValueProperty::CODValueProperty;
    CODRef<CODProperty> Clone() const override { return MakeOD<CODDWordProperty>(*this); }
};

class CODStringProperty : public CODValueProperty<std::string> {
    DECLARE_SERIAL(CODStringProperty)
public:
    using CODValueProperty::CODValueProperty;
    CODRef<CODProperty> Clone() const override { return MakeOD<CODStringProperty>(*this); }
};

class CODFontProperties : public CODProperty {
    DECLARE_SERIAL(CODFontProperties)
public:
    CODFontProperties() : CODProperty(ODProp::Font) {}
    CODRef<CODProperty> Clone() const override { return MakeOD<CODFontProperties>(*this); }
    void Serialize(CArchive& ar) override;
    void SetPointSize(int32_t points) { pointSize = points, height = PointsToLogical(points); }

    std::string faceName = "Times New Roman";
    int32_t pointSize = 10;
    uint32_t color = 0;
    int32_t height = PointsToLogical(10); // logical units
    int32_t weight = 400;
    int32_t italic = 0, underline = 0, strikeout = 0;

protected:
    bool SameValue(const CODProperty& other) const override;
};

class CODLineProperties : public CODProperty {
    DECLARE_SERIAL(CODLineProperties)
public:
    CODLineProperties() : CODProperty(ODProp::Line) {}
    CODRef<CODProperty> Clone() const override { return MakeOD<CODLineProperties>(*this); }
    void Serialize(CArchive& ar) override;
    void SetWidth(int32_t points) { width = points, widthLogical = PointsToLogical(points); }

    uint32_t color = 0;
    int32_t transparent = 0;
    int32_t width = 1; // points
    int32_t widthLogical = PointsToLogical(1);
    int32_t penStyle = 0;

protected:
    bool SameValue(const CODProperty& other) const override;
};

// A device-independent bitmap kept as the bytes of a complete Windows bitmap file.
class SECDib : public CODRefObject {
    DECLARE_SERIAL(SECDib)
public:
    SECDib() = default;
    explicit SECDib(std::shared_ptr<const std::vector<uint8_t>> bits) : m_bits(std::move(bits)) {}
    const std::shared_ptr<const std::vector<uint8_t>>& Bits() const { return m_bits; }
    void Serialize(CArchive& ar) override;

private:
    std::shared_ptr<const std::vector<uint8_t>> m_bits;
};

class CODDib : public SECDib {
    DECLARE_SERIAL(CODDib)
public:
    using SECDib::SECDib;
};

// A bitmap file record: "BM", the file size, the information header, colour table and rows.
void WriteBitmapFile(CArchive& ar, const std::vector<uint8_t>* bits);
std::vector<uint8_t> ReadBitmapFile(CArchive& ar);

class CODFillProperties : public CODProperty {
    DECLARE_SERIAL(CODFillProperties)
public:
    CODFillProperties() : CODProperty(ODProp::Fill) {}
    CODRef<CODProperty> Clone() const override { return MakeOD<CODFillProperties>(*this); }
    void Serialize(CArchive& ar) override;

    uint32_t color = ODRgb(255, 255, 255);
    int32_t transparent = 0;
    int32_t brushStyle = 0;
    int32_t hatchStyle = 3;
    int32_t backgroundMode = 1;
    uint32_t backgroundColor = ODRgb(255, 255, 255);
    CODRef<SECDib> pattern;

protected:
    bool SameValue(const CODProperty& other) const override;
};

class CODEditProperties : public CODProperty {
    DECLARE_SERIAL(CODEditProperties)
public:
    enum Flag {
        EditReadOnly,
        CanSelect,
        CanMove,
        CanRotate,
        CanScale,
        CanStretch,
        CanEditProps,
        CanContain,
        CanEditVertices,
        kFlagCount
    };
    CODEditProperties() : CODProperty(ODProp::Edit) {}
    CODRef<CODProperty> Clone() const override { return MakeOD<CODEditProperties>(*this); }
    void Serialize(CArchive& ar) override;

    int32_t flags[kFlagCount] = {0, 1, 1, 1, 1, 1, 1, 0, 1};

protected:
    bool SameValue(const CODProperty& other) const override;
};

class CODOrientationProperties : public CODProperty {
    DECLARE_SERIAL(CODOrientationProperties)
public:
    CODOrientationProperties() : CODProperty(ODProp::Orientation) {}
    CODRef<CODProperty> Clone() const override { return MakeOD<CODOrientationProperties>(*this); }
    void Serialize(CArchive& ar) override;

    uint32_t type = 8;
    int32_t firstOffset = 0, secondOffset = 0;

protected:
    bool SameValue(const CODProperty& other) const override;
};

class CODLineOrientation : public CODProperty {
    DECLARE_SERIAL(CODLineOrientation)
public:
    CODLineOrientation() = default;
    CODRef<CODProperty> Clone() const override { return MakeOD<CODLineOrientation>(*this); }
    void Serialize(CArchive& ar) override;

    int32_t first = 0;
    uint32_t kind = 0;
    int32_t second = 0;

protected:
    bool SameValue(const CODProperty& other) const override;
};

// What the kit knows of an identifier: the record class and a new property with the
// kit's default value (null for identifiers the kit does not define).
struct ODPropertyInfo {
    int32_t id;
    const CRuntimeClass* cls;
    const char* meaning;
};
const ODPropertyInfo* FindPropertyInfo(int32_t id);
CODRef<CODProperty> CreateDefaultProperty(int32_t id);

// One shared object per distinct property value, as the kit hands the same property object
// to every component that has that value: a layout then stores it once.
class CODPropertyCache {
public:
    // The cached property equal to the given one, or the given one, now cached.
    CODRef<CODProperty> Share(const CODRef<CODProperty>& property);
    size_t Size() const { return m_entries.size(); }
    void Clear() { m_entries.clear(); }

private:
    std::multimap<int32_t, CODRef<CODProperty>> m_entries;
};

} // namespace platform::diagram
