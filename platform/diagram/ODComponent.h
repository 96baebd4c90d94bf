#pragma once
// The diagram kit's components: a tree of shapes with bounds, an optional transform,
// properties and children, and the records each class writes into a layout file (its own
// record first, then its base class's, except where a class says otherwise).

#include "platform/diagram/ODProperty.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace platform::diagram {

class CODModel;

// The affine matrix that maps a component's points into the canvas.
class CODTransform : public CODRefObject {
    DECLARE_SERIAL(CODTransform)
public:
    CODTransform() = default;
    CODTransform(float m11, float m12, float m21, float m22, float dx, float dy)
        : m{m11, m12, m21, m22, dx, dy} {}
    void Serialize(CArchive& ar) override;
    ODPoint Apply(const ODPoint& p) const;

    std::array<float, 6> m{1, 0, 0, 1, 0, 0}; // m11, m12, m21, m22, dx, dy
};

// A line's end decoration: four values kept as they are.
class CODEndpoint : public CODRefObject {
    DECLARE_SERIAL(CODEndpoint)
public:
    void Serialize(CArchive& ar) override;
    std::array<int32_t, 4> values{};
};

class CODComponent : public CODRefObject {
    DECLARE_SERIAL(CODComponent)
public:
    CODComponent() = default;
    CODComponent(const CODComponent&) = delete;
    CODComponent& operator=(const CODComponent&) = delete;
    ~CODComponent() override;

    int32_t GetComponentId() const { return m_id; }
    void SetComponentId(int32_t id) { m_id = id; }
    const ODRect& GetBounds() const { return m_bounds; }
    void SetBounds(const ODRect& bounds);
    const CODRef<CODTransform>& GetTransform() const { return m_transform; }
    void SetTransform(CODRef<CODTransform> transform);

    // Properties, one per identifier; SetProperty replaces one with the same identifier.
    const std::vector<CODRef<CODProperty>>& Properties() const { return m_properties; }
    CODProperty* GetProperty(int32_t id) const;
    void SetProperty(CODRef<CODProperty> property);
    bool RemoveProperty(int32_t id);
    template <class T> T* GetPropertyAs(int32_t id) const {
        CODProperty* p = GetProperty(id);
        return p && p->IsKindOf(RUNTIME_CLASS(T)) ? static_cast<T*>(p) : nullptr;
    }
    bool GetString(int32_t id, std::string& value) const;
    void SetString(int32_t id, const std::string& value);
    bool GetInt(int32_t id, int32_t& value) const;
    void SetInt(int32_t id, int32_t value);
    bool GetBool(int32_t id, bool& value) const;
    void SetBool(int32_t id, bool value);
    // The type name (property 340) and the name (350); empty when unset.
    std::string GetType() const;
    void SetType(const std::string& type);
    std::string GetName() const;
    void SetName(const std::string& name);
    bool IsGroup() const;

    // Children, owned; a child belongs to one parent at a time.
    size_t GetChildCount() const { return m_children.size(); }
    CODComponent* GetChild(size_t index) const { return m_children.at(index).get(); }
    const std::vector<CODRef<CODComponent>>& Children() const { return m_children; }
    void AppendChild(CODRef<CODComponent> child);
    void InsertChild(size_t index, CODRef<CODComponent> child);
    CODRef<CODComponent> RemoveChild(size_t index);
    bool RemoveChild(const CODComponent* child);
    CODComponent* GetParent() const { return m_parent; }
    // The model at the top of this component's tree, or null.
    CODModel* GetModel() const;

    const CODRef<CODRefObject>& GetAttached() const { return m_attached; }
    void SetAttached(CODRef<CODRefObject> object) { m_attached = std::move(object); }

    void Serialize(CArchive& ar) override;

protected:
    void Changed() const;

private:
    friend class CODModel;
    int32_t m_id = 0;
    ODRect m_bounds;
    CODRef<CODTransform> m_transform;
    std::vector<CODRef<CODProperty>> m_properties;
    std::vector<CODRef<CODComponent>> m_children;
    CODRef<CODRefObject> m_attached;
    CODComponent* m_parent = nullptr;
};

// The kit's group: a component of type "Group" (resource string 22131) whose children are
// the grouped components.
inline constexpr const char* kGroupTypeName = "Group";
CODRef<CODComponent> MakeGroup(std::vector<CODRef<CODComponent>> members);
// The union of the children's bounds (an empty rectangle without children).
ODRect ChildrenBounds(const CODComponent& parent);

class CODPointComponent : public CODComponent {
    DECLARE_SERIAL(CODPointComponent)
public:
    void Serialize(CArchive& ar) override;
    // The shape's vertices in its own coordinates, before the transform.
    std::vector<ODPoint> points;
    // Bounds from the points (transformed when there is a transform).
    void BoundsFromPoints();
};

class CODTextComponent : public CODPointComponent {
    DECLARE_SERIAL(CODTextComponent)
public:
    void Serialize(CArchive& ar) override;
    std::string text;
};

class CODLabelComponent : public CODTextComponent {
    DECLARE_SERIAL(CODLabelComponent)
public:
    void Serialize(CArchive& ar) override;
};

class CODLineComponent : public CODPointComponent {
    DECLARE_SERIAL(CODLineComponent)
public:
    void Serialize(CArchive& ar) override;
    CODRef<CODEndpoint> start, end;
};

class CODRectComponent : public CODPointComponent {
    DECLARE_SERIAL(CODRectComponent)
public:
    void Serialize(CArchive& ar) override;
};

class CODPolygonComponent : public CODPointComponent {
    DECLARE_SERIAL(CODPolygonComponent)
public:
    void Serialize(CArchive& ar) override;
};

class CODCurveComponent : public CODPointComponent {
    DECLARE_SERIAL(CODCurveComponent)
public:
    void Serialize(CArchive& ar) override;
};

class CODClosedCurveComponent : public CODCurveComponent {
    DECLARE_SERIAL(CODClosedCurveComponent)
public:
    void Serialize(CArchive& ar) override;
};

class CODEllipseComponent : public CODPointComponent {
    DECLARE_SERIAL(CODEllipseComponent)
public:
    void Serialize(CArchive& ar) override;
};

// A picture: an image number and path, and the bitmap file itself. Entries that share a
// non-zero image number, or else a non-empty path, share one bitmap after loading.
class CODImageComponent : public CODPointComponent {
    DECLARE_SERIAL(CODImageComponent)
public:
    void Serialize(CArchive& ar) override;
    int32_t imageNumber = 0;
    std::string path;
    std::shared_ptr<const std::vector<uint8_t>> bitmap; // a complete Windows bitmap file
    int32_t imageValue = 0;
};

// An enhanced metafile's bytes (as platform/gdi records them).
class CODMetafileComponent : public CODPointComponent {
    DECLARE_SERIAL(CODMetafileComponent)
public:
    void Serialize(CArchive& ar) override;
    std::vector<uint8_t> emf;
};

class CODPortComponent : public CODPointComponent {
    DECLARE_SERIAL(CODPortComponent)
public:
    void Serialize(CArchive& ar) override;
    int32_t portValue = 0;
};

class CODCirclePort : public CODPortComponent {
    DECLARE_SERIAL(CODCirclePort)
public:
    void Serialize(CArchive& ar) override;
    int32_t radius = 0;
};

// A link between two ports.
class CODConnection : public CODRefObject {
    DECLARE_SERIAL(CODConnection)
public:
    void Serialize(CArchive& ar) override;
    CODRef<CODPortComponent> first, second;
};

// A symbol: a component with labels, ports, a centre port and connections. The report
// framework's components are symbols under their own class names.
class CODSymbolComponent : public CODComponent {
    DECLARE_SERIAL(CODSymbolComponent)
public:
    void Serialize(CArchive& ar) override;

    // Makes this symbol a copy of the symbol resource with that id (the look of the
    // report framework's components, kept as data in this library); false when there is
    // no such resource, and nothing is changed then.
    bool Create(uint32_t symbolId);

    std::vector<CODRef<CODLabelComponent>> labels;
    std::vector<CODRef<CODPortComponent>> ports;
    CODRef<CODPortComponent> centerPort;
    std::vector<CODRef<CODConnection>> connections;
};

} // namespace platform::diagram
