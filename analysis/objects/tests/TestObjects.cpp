/*
 * Implements the leaf, the node and the listener that the tests build their object trees from. A
 * change in an element reaches its node through the node's callback, and a listener registered on
 * either writes what it hears into the shared journal. The node's collection methods keep the
 * wiring in step with its contents: an element is wired when it enters and unwired when it is
 * replaced or removed.
 */
#include "analysis/objects/tests/TestObjects.h"

namespace pelt_test {

// Both constructors count up and the destructor counts down, so a test can compare the count
// before and after to find objects that were not released.
int CLeaf::s_Alive = 0;
int CNode::s_Alive = 0;

// Null gives "null", and an object that is neither a leaf nor a node gives "?", so a journal line
// can be written for whatever object arrives.
std::string NameOf(const IObject* object) {
    if (!object)
        return "null";
    if (auto* leaf = dynamic_cast<const ILeaf*>(object))
        return leaf->GetName();
    if (auto* node = dynamic_cast<const INode*>(object))
        return node->GetName();
    return "?";
}

CLeaf::CLeaf(const std::string& name, int value) : m_Name(name), m_Value(value) {
    ++s_Alive;
}

// The copy's name gets an apostrophe, "a" becoming "a'", so the journal tells a clone from its
// source.
CLeaf::CLeaf(const CLeaf& other)
    : CPELT(other), CModifiedFlagHandler(other), m_Name(other.m_Name + "'"),
      m_Value(other.m_Value) {
    ++s_Alive;
}

CLeaf::~CLeaf() {
    --s_Alive;
}

CPELTPtr<ILeaf> CLeaf::Create(const std::string& name, int value) {
    auto* leaf = new CLeaf(name, value);
    CPELTPtr<ILeaf> held(static_cast<ILeaf*>(leaf));
    leaf->SwitchNotificationOn();
    return held;
}

CPELTPtr<IObject> CLeaf::Clone() const {
    auto* leaf = new CLeaf(*this);
    CPELTPtr<IObject> held(static_cast<IObject*>(static_cast<ILeaf*>(leaf)));
    leaf->SwitchNotificationOn();
    return held;
}

CNode::CNode(const std::string& name) : m_Name(name) {
    ++s_Alive;
    CreateModifiedCallback(static_cast<IModifiedEventHandler*>(this));
}

CNode::CNode(const CNode& other)
    : CPELT(other), CModifiedFlagHandler(other), Base(other), m_Name(other.m_Name + "'") {
    ++s_Alive;
    // The base copy starts with the source's elements. They are replaced by clones before the
    // wiring below, so the new node listens to its own elements and not to those of the source.
    CloneItems();
    CreateModifiedCallback(static_cast<IModifiedEventHandler*>(this));
    for (const auto& item : m_Vector)
        SetModifiedHandlerToObject(item);
}

CNode::~CNode() {
    --s_Alive;
}

CPELTPtr<INode> CNode::Create(const std::string& name) {
    auto* node = new CNode(name);
    CPELTPtr<INode> held(static_cast<INode*>(node));
    node->SwitchNotificationOn();
    return held;
}

CPELTPtr<IObject> CNode::Clone() const {
    auto* node = new CNode(*this);
    CPELTPtr<IObject> held(static_cast<IObject*>(static_cast<INode*>(node)));
    node->SwitchNotificationOn();
    return held;
}

void CNode::ResetModified() {
    for (const auto& item : m_Vector) {
        // Null elements, and elements without an IModified face, are skipped.
        CPELTPtr<IModified> child(item);
        if (child)
            child->ResetModified();
    }
    // Cleared after the children, because their resets can report back to this node through the
    // callback.
    SetModifiedFlag(false);
}

void CNode::SetItem(uint32_t index, const CPELTPtr<IObject>& item) {
    // Checked here and not left to the base, since the old element is read before the base method
    // runs.
    if (index >= GetSize())
        PELTError<kIndexOutOfRange>::Args<0>::Error();
    // The old element is unwired before the new one is wired. In the other order, setting the same
    // object again would leave it in the collection without a handler.
    if (m_Vector[index])
        RemoveModifiedHandlerFromObject(m_Vector[index]);
    if (item)
        SetModifiedHandlerToObject(item);
    Base::SetItem(index, item);
}

void CNode::Add(const CPELTPtr<IObject>& item) {
    if (item)
        SetModifiedHandlerToObject(item);
    Base::Add(item);
}

void CNode::InsertAt(uint32_t index, const CPELTPtr<IObject>& item) {
    if (item)
        SetModifiedHandlerToObject(item);
    Base::InsertAt(index, item);
}

void CNode::RemoveAt(uint32_t index) {
    if (index >= GetSize())
        PELTError<kIndexOutOfRange>::Args<0>::Error();
    if (m_Vector[index])
        RemoveModifiedHandlerFromObject(m_Vector[index]);
    Base::RemoveAt(index);
}

void CNode::RemoveAll() {
    // Unwiring has to come first, as the base call drops the elements.
    for (const auto& item : m_Vector)
        if (item)
            RemoveModifiedHandlerFromObject(item);
    Base::RemoveAll();
}

CListener::~CListener() {
    // Leave every source before going, as the windows of the program do.
    CPELTPtr<IEventHandler> self(static_cast<IEventHandler*>(this));
    for (IEvent* source : m_Sources)
        source->RemoveEventHandler(self);
}

void CListener::Listen(const CPELTPtr<IObject>& source) {
    CPELTPtr<IEvent> events(source);
    events->AddEventHandler(CPELTPtr<IEventHandler>(static_cast<IEventHandler*>(this)));
    // Only a raw pointer is kept, so a source must outlive the listener or be given to
    // StopListening first; the destructor calls into each source still listed.
    m_Sources.push_back(events.Get());
}

void CListener::StopListening(const CPELTPtr<IObject>& source) {
    CPELTPtr<IEvent> events(source);
    events->RemoveEventHandler(CPELTPtr<IEventHandler>(static_cast<IEventHandler*>(this)));
    std::erase(m_Sources, events.Get());
}

void CListener::Called() {
    ++calls;
    // The action is taken out before it runs, so an event it causes itself does not start it
    // again, and it may set a new action for the next call.
    if (onNextCall)
        std::exchange(onNextCall, nullptr)();
}

void CListener::OnModified(const CPELTPtr<IObject>& object) {
    // Written before the action runs, so lines from events the action causes come after this one.
    Journal::Add(m_Name + ".OnModified(" + NameOf(object.Get()) + ")");
    Called();
}

void CListener::OnModifiedChanged(const CPELTPtr<IObject>& object) {
    CPELTPtr<IModified> modified(object);
    // The flag is read at the moment of the call, giving a line such as
    // "L.OnModifiedChanged(a=true)". An object without an IModified face is shown as false.
    Journal::Add(m_Name + ".OnModifiedChanged(" + NameOf(object.Get()) + "=" +
                 (modified && modified->IsModified() ? "true" : "false") + ")");
    Called();
}

} // namespace pelt_test
