/*
 * Implements the component tree, its properties and the archive records of the diagram shapes.
 * Parents hold children by counted reference, while a child has a plain m_parent pointer back;
 * GetModel climbs these pointers, so a setter can mark a model as modified only when the component
 * hangs below one. Serialize serves both directions, and most shapes write their own schema and
 * fields first and then call their base, down to the CODComponent record. Older schemas have
 * fields that are now properties; they are converted while reading and joined with the stored
 * property list. Fields must be read in exactly the order written.
 */
#include "platform/diagram/ODComponent.h"

#include "platform/diagram/ODInternal.h"
#include "platform/diagram/ODModel.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace platform::diagram {

using platform::framework::VERSIONABLE_SCHEMA;

// Components carry an int32 schema of their own, so their class records take any schema;
// the transform, end decorations and connections have none and must match exactly.
IMPLEMENT_OD_SERIAL(CODTransform, CODRefObject, 0)
IMPLEMENT_OD_SERIAL(CODEndpoint, CODRefObject, 0)
IMPLEMENT_OD_SERIAL(CODConnection, CODRefObject, 0)
IMPLEMENT_OD_SERIAL(CODComponent, CODRefObject, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_OD_SERIAL(CODPointComponent, CODComponent, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_OD_SERIAL(CODTextComponent, CODPointComponent, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_OD_SERIAL(CODLabelComponent, CODTextComponent, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_OD_SERIAL(CODLineComponent, CODPointComponent, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_OD_SERIAL(CODRectComponent, CODPointComponent, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_OD_SERIAL(CODPolygonComponent, CODPointComponent, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_OD_SERIAL(CODCurveComponent, CODPointComponent, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_OD_SERIAL(CODClosedCurveComponent, CODCurveComponent, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_OD_SERIAL(CODEllipseComponent, CODPointComponent, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_OD_SERIAL(CODImageComponent, CODPointComponent, VERSIONABLE_SCHEMA | 3)
IMPLEMENT_OD_SERIAL(CODMetafileComponent, CODPointComponent, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_OD_SERIAL(CODPortComponent, CODPointComponent, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_OD_SERIAL(CODCirclePort, CODPortComponent, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_OD_SERIAL(CODSymbolComponent, CODComponent, VERSIONABLE_SCHEMA | 2)

namespace {

template <class T> void WriteRefs(CArchive& ar, const std::vector<CODRef<T>>& refs) {
    ar << static_cast<int32_t>(refs.size());
    // The cast selects the archive's operator for object pointers.
    for (const auto& r : refs)
        ar << static_cast<const CObject*>(r.get());
}

struct NoRoom {
    void operator()(size_t) const {}
};

// Reads a count and that many references, handing each to take; room is told the count
// first, bounded so that a corrupt count fails at the file's end rather than asking for
// its size at once.
template <class T, class Take, class Room = NoRoom>
void ReadRefs(CArchive& ar, Take&& take, Room&& room = {}) {
    const int32_t count = ReadCount32(ar);
    // Only the reservation is bounded, not the loop: a count of 2000000 reserves 65536 entries,
    // and the vector grows as references really arrive.
    room(static_cast<size_t>(std::min(count, 1 << 16)));
    for (int32_t i = 0; i < count; ++i)
        take(ReadRef<T>(ar));
}

template <class T> std::vector<CODRef<T>> ReadRefs(CArchive& ar) {
    std::vector<CODRef<T>> refs;
    ReadRefs<T>(
        ar, [&](CODRef<T> r) { refs.push_back(std::move(r)); }, [&](size_t n) { refs.reserve(n); });
    return refs;
}

// The innermost open scope of this thread, or null when images are not being shared.
thread_local detail::ImageShareScope* t_images = nullptr;

} // namespace

namespace detail {

// Scopes nest like a stack: the constructor remembers the outer scope and the destructor puts it
// back. They must therefore end in reverse order, on the thread that opened them.
ImageShareScope::ImageShareScope() : m_outer(t_images) {
    t_images = this;
}
ImageShareScope::~ImageShareScope() {
    t_images = m_outer;
}

// Returns the first bitmap seen under the same number, or under the same path when the number is
// 0, and the one passed in is then dropped. Bytes are not compared, so equal keys are taken to
// mean equal images. With neither key, or outside a scope, the bitmap comes back as it was given.
ImageShareScope::Bitmap ImageShareScope::Share(int32_t number, const std::string& path,
                                               Bitmap bitmap) {
    if (!t_images)
        return bitmap;
    if (number != 0)
        return t_images->m_byNumber.try_emplace(number, bitmap).first->second;
    if (!path.empty())
        return t_images->m_byPath.try_emplace(path, bitmap).first->second;
    return bitmap;
}

} // namespace detail

void CODTransform::Serialize(CArchive& ar) {
    // One loop for both directions keeps the stored order of the numbers identical.
    for (float& v : m) {
        if (ar.IsStoring()) {
            ar << v;
        } else {
            ar >> v;
        }
    }
}

// The matrix is kept by columns, with the shift in the last two numbers: {1, 0, 0, 1, 10, 20}
// takes the point (3, 4) to (13, 24). Results are held to the 32-bit range before rounding, so
// that the conversion cannot overflow; halves round away from zero.
ODPoint CODTransform::Apply(const ODPoint& p) const {
    const double x = m[0] * p.x + m[2] * p.y + m[4];
    const double y = m[1] * p.x + m[3] * p.y + m[5];
    auto clamp = [](double v) {
        return static_cast<int32_t>(
            std::lround(std::clamp(v, double(INT32_MIN), double(INT32_MAX))));
    };
    return {clamp(x), clamp(y)};
}

void CODEndpoint::Serialize(CArchive& ar) {
    for (int32_t& v : values) {
        if (ar.IsStoring()) {
            ar << v;
        } else {
            ar >> v;
        }
    }
}

void CODConnection::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        // The trailing zero fills a field that the reader skips; it has to stay, or what follows
        // in the archive would be read four bytes off.
        ar << static_cast<const CObject*>(first.get()) << static_cast<const CObject*>(second.get())
           << int32_t{0};
        return;
    }
    first = ReadRef<CODPortComponent>(ar);
    second = ReadRef<CODPortComponent>(ar);
    int32_t ignored = 0;
    ar >> ignored;
}

CODComponent::~CODComponent() {
    // Children can outlive their parent when an undo record or a caller still holds them, and
    // their back pointer would then dangle. The comparison leaves alone a child that already names
    // another parent.
    for (auto& child : m_children)
        if (child && child->m_parent == this)
            child->m_parent = nullptr;
}

// Does nothing for a component outside a model, such as one still being built.
void CODComponent::Changed() const {
    if (CODModel* model = GetModel())
        model->SetModified(true);
}

void CODComponent::SetBounds(const ODRect& bounds) {
    m_bounds = bounds;
    Changed();
}

void CODComponent::SetTransform(CODRef<CODTransform> transform) {
    m_transform = std::move(transform);
    Changed();
}

// Gives a plain pointer that the component's list keeps alive; a caller that will replace or
// remove the property must take its own reference first.
CODProperty* CODComponent::GetProperty(int32_t id) const {
    for (const auto& p : m_properties)
        if (p->GetId() == id)
            return p.get();
    return nullptr;
}

void CODComponent::SetProperty(CODRef<CODProperty> property) {
    if (!property)
        return;
    // At most one property per identifier: an existing one is replaced at its place, a new one
    // goes to the end. The undo commands rely on both.
    auto it = std::find_if(m_properties.begin(), m_properties.end(),
                           [&](const auto& p) { return p->GetId() == property->GetId(); });
    if (it != m_properties.end()) {
        *it = std::move(property);
    } else {
        m_properties.push_back(std::move(property));
    }
    Changed();
}

bool CODComponent::RemoveProperty(int32_t id) {
    auto it = std::find_if(m_properties.begin(), m_properties.end(),
                           [&](const auto& p) { return p->GetId() == id; });
    if (it == m_properties.end())
        return false;
    m_properties.erase(it);
    Changed();
    return true;
}

// When no matching property is found, value keeps what the caller put there, so a default can be
// set before the call. GetInt and GetBool behave the same way.
bool CODComponent::GetString(int32_t id, std::string& value) const {
    auto* p = GetPropertyAs<CODStringProperty>(id);
    if (p)
        value = p->GetValue();
    return p != nullptr;
}

void CODComponent::SetString(int32_t id, const std::string& value) {
    // Makes a new property object instead of changing the old one, because the old object may be
    // shared with other components or held by an undo command. The other typed setters do the
    // same.
    SetProperty(MakeOD<CODStringProperty>(id, value));
}

bool CODComponent::GetInt(int32_t id, int32_t& value) const {
    auto* p = GetPropertyAs<CODIntProperty>(id);
    if (p)
        value = p->GetValue();
    return p != nullptr;
}

void CODComponent::SetInt(int32_t id, int32_t value) {
    SetProperty(MakeOD<CODIntProperty>(id, value));
}

bool CODComponent::GetBool(int32_t id, bool& value) const {
    auto* p = GetPropertyAs<CODBoolProperty>(id);
    if (p)
        value = p->Get();
    return p != nullptr;
}

void CODComponent::SetBool(int32_t id, bool value) {
    SetProperty(MakeOD<CODBoolProperty>(id, value));
}

std::string CODComponent::GetType() const {
    // A component without the property yields an empty string.
    std::string s;
    GetString(ODProp::TypeName, s);
    return s;
}

void CODComponent::SetType(const std::string& type) {
    SetString(ODProp::TypeName, type);
}

std::string CODComponent::GetName() const {
    std::string s;
    GetString(ODProp::Name, s);
    return s;
}

void CODComponent::SetName(const std::string& name) {
    SetString(ODProp::Name, name);
}

bool CODComponent::IsGroup() const {
    return GetType() == kGroupTypeName;
}

void CODComponent::AppendChild(CODRef<CODComponent> child) {
    // The index is taken before the child leaves its old place. Appending A to its own parent with
    // A, B, C passes 3; after the removal two are left, InsertChild lowers the index to 2, and the
    // order becomes B, C, A.
    InsertChild(m_children.size(), std::move(child));
}

// Moves the child here from whatever parent it has, so that it is in one child list at a time. For
// a move within the same parent, the index counts the list after the child was taken out. A null
// child, or the component itself, is ignored.
void CODComponent::InsertChild(size_t index, CODRef<CODComponent> child) {
    if (!child || child.get() == this)
        return;
    if (child->m_parent)
        child->m_parent->RemoveChild(child.get());
    child->m_parent = this;
    // Taken before child is moved into the list, since child is empty afterwards.
    CODComponent* added = child.get();
    m_children.insert(m_children.begin() +
                          static_cast<std::ptrdiff_t>(std::min(index, m_children.size())),
                      std::move(child));
    if (CODModel* model = GetModel()) {
        // Happens after linking, so the model sees the child in its new place.
        model->Register(*added);
        model->SetModified(true);
    }
}

CODRef<CODComponent> CODComponent::RemoveChild(size_t index) {
    if (index >= m_children.size())
        return {};
    // Moved out before erase, so the child stays alive for the steps below and for the caller. An
    // index past the end gives an empty reference.
    CODRef<CODComponent> child = std::move(m_children[index]);
    m_children.erase(m_children.begin() + static_cast<std::ptrdiff_t>(index));
    if (CODModel* model = GetModel()) {
        model->Unregister(*child);
        model->SetModified(true);
    }
    child->m_parent = nullptr;
    return child;
}

// The returned reference is dropped at once, so a child that nobody else holds is destroyed here.
bool CODComponent::RemoveChild(const CODComponent* child) {
    for (size_t i = 0; i < m_children.size(); ++i)
        if (m_children[i].get() == child)
            return static_cast<bool>(RemoveChild(i));
    return false;
}

// Climbs to the root on every call, so the cost grows with depth. A model returns itself; a
// detached tree gives null.
CODModel* CODComponent::GetModel() const {
    const CODComponent* top = this;
    while (top->m_parent)
        top = top->m_parent;
    return top->IsKindOf(RUNTIME_CLASS(CODModel))
               ? const_cast<CODModel*>(static_cast<const CODModel*>(top))
               : nullptr;
}

void CODComponent::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        // The order is schema, identifier, bounds, transform, properties, children, attached
        // object; the reader below follows it.
        ar << int32_t{2} << m_id;
        WriteRect(ar, m_bounds);
        ar << static_cast<const CObject*>(m_transform.get());
        WriteRefs(ar, m_properties);
        WriteRefs(ar, m_children);
        ar << static_cast<const CObject*>(m_attached.get());
        return;
    }
    const int32_t schema = ReadSchema(ar, 2);
    ar >> m_id;
    // Collected first and set together below, because the old switch comes only after the bounds
    // and transform.
    std::vector<CODRef<CODProperty>> converted;
    if (schema < 2) {
        // The first records kept the type and name as strings and a switch of their own.
        std::string type, name;
        ar >> type >> name;
        converted.push_back(MakeOD<CODStringProperty>(ODProp::TypeName, type));
        converted.push_back(MakeOD<CODStringProperty>(ODProp::Name, name));
    }
    m_bounds = ReadRect(ar);
    m_transform = ReadRef<CODTransform>(ar);
    if (schema < 2) {
        int32_t flag = 0;
        ar >> flag;
        converted.push_back(MakeOD<CODBoolProperty>(ODProp::ComponentSwitch, flag != 0));
    }
    // A derived record may have set properties already (from its own older fields); the
    // list read here joins them, one property per identifier.
    for (auto& p : converted)
        SetProperty(std::move(p));
    // Null entries are refused because the searches over m_properties use each pointer unchecked.
    // The code after FailFormat relies on it not returning.
    ReadRefs<CODProperty>(ar, [&](CODRef<CODProperty> p) {
        if (!p)
            FailFormat(ar);
        if (m_properties.empty()) {
            m_properties.push_back(std::move(p)); // the usual case, without the search
        } else {
            SetProperty(std::move(p));
        }
    });
    ReadRefs<CODComponent>(
        ar,
        [&](CODRef<CODComponent> c) {
            // A child that already has a parent was claimed by another component, or listed twice
            // here; accepting it would break the rule of one parent per child.
            if (!c || c.get() == this || c->m_parent)
                FailFormat(ar); // a component in two places
            // Linked directly and not through InsertChild, so nothing is registered with a model
            // or marked as modified at this point.
            c->m_parent = this;
            m_children.push_back(std::move(c));
        },
        [&](size_t n) { m_children.reserve(m_children.size() + n); });
    // Layouts written while the kit gave its groups no bounds hold components of zero size
    // that cannot be hit, moved or printed; their children's union is what they cover.
    if (m_bounds.left == m_bounds.right && m_bounds.top == m_bounds.bottom && !m_children.empty() &&
        (IsGroup() || IsKindOf(RUNTIME_CLASS(CODSymbolComponent))))
        m_bounds = ChildrenBounds(*this);
    m_attached = ReadRef<CODRefObject>(ar);
}

// Members leave their former parents, since AppendChild moves them. Their order in the vector
// becomes the child order of the group.
CODRef<CODComponent> MakeGroup(std::vector<CODRef<CODComponent>> members) {
    auto group = MakeOD<CODComponent>();
    group->SetType(kGroupTypeName);
    for (auto& m : members)
        group->AppendChild(std::move(m));
    // The moved-from vector still has its length, so this tests whether members were passed in.
    if (!members.empty())
        group->SetBounds(ChildrenBounds(*group));
    return group;
}

// Union of the direct children's stored bounds; deeper levels count only as far as those bounds
// cover them. {10, 10, 30, 20} and {25, 5, 60, 15} give {10, 5, 60, 20}. Without children the
// result is an empty rectangle, not the inverted start value.
ODRect ChildrenBounds(const CODComponent& parent) {
    if (parent.Children().empty())
        return {};
    // Starts inverted, so the first child replaces every side.
    ODRect box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (const auto& c : parent.Children()) {
        const ODRect& b = c->GetBounds();
        box = {std::min(box.left, b.left), std::min(box.top, b.top), std::max(box.right, b.right),
               std::max(box.bottom, b.bottom)};
    }
    return box;
}

// The points are stored untransformed, so each goes through the transform before it is measured.
// Without points the present bounds stay.
void CODPointComponent::BoundsFromPoints() {
    if (points.empty())
        return;
    ODRect box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (const ODPoint& raw : points) {
        const ODPoint p = GetTransform() ? GetTransform()->Apply(raw) : raw;
        box = {std::min(box.left, p.x), std::min(box.top, p.y), std::max(box.right, p.x),
               std::max(box.bottom, p.y)};
    }
    SetBounds(box);
}

void CODPointComponent::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        // Own fields come before the base record, so a text component stores its text, then its
        // points, then the component record.
        ar << int32_t{1} << static_cast<int32_t>(points.size());
        for (const ODPoint& p : points)
            WritePoint(ar, p);
    } else {
        ReadSchema(ar, 1);
        ReadPoints(ar, ReadCount32(ar), points);
    }
    CODComponent::Serialize(ar);
}

void CODTextComponent::Serialize(CArchive& ar) {
    // Writes the text ahead of the points, because the base call comes last.
    if (ar.IsStoring()) {
        ar << int32_t{1} << text;
    } else {
        ReadSchema(ar, 1);
        ar >> text;
    }
    CODPointComponent::Serialize(ar);
}

void CODLabelComponent::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << int32_t{2};
    } else if (ReadSchema(ar, 2) < 2) {
        int32_t flag = 0;
        ar >> flag;
        SetProperty(MakeOD<CODBoolProperty>(ODProp::LabelSwitch, flag != 0));
    }
    CODTextComponent::Serialize(ar);
}

void CODLineComponent::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        // The end decorations are object references, and each end has its own.
        ar << int32_t{1} << static_cast<const CObject*>(start.get())
           << static_cast<const CObject*>(end.get());
    } else {
        ReadSchema(ar, 1);
        start = ReadRef<CODEndpoint>(ar);
        end = ReadRef<CODEndpoint>(ar);
    }
    CODPointComponent::Serialize(ar);
}

// The shapes that add nothing but their schema.
#define OD_SCHEMA_ONLY(cls, base, schema)                                                          \
    void cls::Serialize(CArchive& ar) {                                                            \
        if (ar.IsStoring()) {                                                                      \
            ar << int32_t{schema};                                                                 \
        } else {                                                                                   \
            ReadSchema(ar, schema);                                                                \
        }                                                                                          \
        base::Serialize(ar);                                                                       \
    }
// The schema number must be written even though no fields follow, as the reader takes it from the
// stream before it goes on to the base.
OD_SCHEMA_ONLY(CODRectComponent, CODPointComponent, 1)
OD_SCHEMA_ONLY(CODPolygonComponent, CODPointComponent, 1)
OD_SCHEMA_ONLY(CODCurveComponent, CODPointComponent, 1)
OD_SCHEMA_ONLY(CODClosedCurveComponent, CODCurveComponent, 1)
#undef OD_SCHEMA_ONLY

void CODEllipseComponent::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << int32_t{2};
        CODPointComponent::Serialize(ar);
        return;
    }
    // Kept until the base record is read, since the correction below needs both the points and the
    // transform, and the transform comes last.
    const int32_t schema = ReadSchema(ar, 2);
    CODPointComponent::Serialize(ar);
    // Older ellipses stored bounds that did not follow their points.
    if (schema < 2)
        BoundsFromPoints();
}

void CODImageComponent::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        // The current layout is number, path, bitmap, value. Transparency and its colour are
        // properties now and travel with the component record.
        ar << int32_t{3} << imageNumber << path;
        WriteBitmapFile(ar, bitmap.get());
        ar << imageValue;
        CODPointComponent::Serialize(ar);
        return;
    }
    const int32_t schema = ReadSchema(ar, 3);
    ar >> imageNumber >> path;
    // The bitmap is read from the archive even if an equal one is already shared, because its
    // bytes must be consumed to reach the next field.
    bitmap = detail::ImageShareScope::Share(
        imageNumber, path, std::make_shared<const std::vector<uint8_t>>(ReadBitmapFile(ar)));
    if (schema >= 3) {
        ar >> imageValue;
    } else {
        int32_t transparent = 0;
        ar >> transparent;
        SetProperty(MakeOD<CODBoolProperty>(ODProp::ImageTransparent, transparent != 0));
        imageValue = 0;
        // Schema 2 has the value between the transparency switch and the colour; schema 1 lacks
        // it, so it stays 0.
        if (schema == 2)
            ar >> imageValue;
        uint32_t color = 0;
        ar >> color;
        // Set before the base record, so a stored property with the same identifier wins.
        SetProperty(MakeOD<CODDWordProperty>(ODProp::ImageTransparentColor, color));
    }
    CODPointComponent::Serialize(ar);
}

void CODMetafileComponent::Serialize(CArchive& ar) {
    // The one shape whose base record comes first.
    CODPointComponent::Serialize(ar);
    if (ar.IsStoring()) {
        ar << int32_t{1} << static_cast<int32_t>(emf.size());
        // An empty vector may have no data pointer, so only the count 0 is written for it.
        if (!emf.empty())
            ar.Write(emf.data(), static_cast<uint32_t>(emf.size()));
        return;
    }
    ReadSchema(ar, 1);
    emf = ReadBytes(ar, static_cast<uint32_t>(ReadCount32(ar)));
}

void CODPortComponent::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        // The port's value precedes its points, as with the other shapes.
        ar << int32_t{1} << portValue;
    } else {
        ReadSchema(ar, 1);
        ar >> portValue;
    }
    CODPointComponent::Serialize(ar);
}

void CODCirclePort::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << int32_t{1} << radius;
    } else {
        ReadSchema(ar, 1);
        ar >> radius;
    }
    // Goes through CODPortComponent, so a circle port stores its radius, the port value, the
    // points and the component record in turn.
    CODPortComponent::Serialize(ar);
}

void CODSymbolComponent::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        // The -1 marks the form with a schema. The older form begins with a label count, which
        // cannot be negative, so one number tells the two apart.
        ar << int32_t{-1} << int32_t{2};
        WriteRefs(ar, labels);
        WriteRefs(ar, ports);
        ar << static_cast<const CObject*>(centerPort.get());
        WriteRefs(ar, connections);
        CODComponent::Serialize(ar);
        return;
    }
    int32_t first = 0;
    ar >> first;
    int32_t labelCount = 0;
    // A first number of 3 means an old record with three labels, which follow at once; -1 means
    // that the schema and then the count are still to come; anything else below zero is refused.
    if (first == -1) {
        ReadSchema(ar, 2);
        labelCount = ReadCount32(ar);
    } else {
        // The older form starts with the label count and has no schema.
        if (first < 0)
            FailFormat(ar);
        labelCount = first;
    }
    // ReadRefs cannot be used here, because it would read a count that in the old form has already
    // been consumed.
    labels.clear();
    for (int32_t i = 0; i < labelCount; ++i)
        labels.push_back(ReadRef<CODLabelComponent>(ar));
    ports = ReadRefs<CODPortComponent>(ar);
    centerPort = ReadRef<CODPortComponent>(ar);
    connections = ReadRefs<CODConnection>(ar);
    // Must follow the symbol's own lists, as on writing. The base also repairs zero bounds of a
    // symbol, from its children only and not from labels or ports.
    CODComponent::Serialize(ar);
}

} // namespace platform::diagram
