#include "analysis/objects/Capabilities.h"
#include "analysis/objects/tests/TestObjects.h"

#include <gtest/gtest.h>

using namespace pelt_test;

namespace {

// The count of an object as AddRef answers it (AddRef answers the count before).
uint32_t CountOf(IObject* object) {
    uint32_t before = object->AddRef();
    object->Release();
    return before;
}

} // namespace

TEST(ObjectCore, CountsStartAtOneAndTheLastReleaseDestroys) {
    ASSERT_EQ(0, CLeaf::s_Alive);
    {
        CPELTPtr<ILeaf> leaf = CLeaf::Create("a");
        EXPECT_EQ(1, CLeaf::s_Alive);
        EXPECT_EQ(1u, CountOf(leaf.Get()));
        // AddRef on an object held once answers 1 and leaves 2; the Release answers 1.
        EXPECT_EQ(1u, leaf.Get()->AddRef());
        EXPECT_EQ(2u, CountOf(leaf.Get()));
        EXPECT_EQ(1u, leaf.Get()->Release());
        {
            CPELTPtr<ILeaf> copy = leaf;
            CPELTPtr<IObject> asObject = leaf;
            CPELTPtr<IModified> asModified(leaf); // another face, the same count
            EXPECT_EQ(4u, CountOf(leaf.Get()));
            CPELTPtr<ILeaf> moved = std::move(copy);
            EXPECT_FALSE(copy);
            EXPECT_EQ(4u, CountOf(leaf.Get()));
        }
        EXPECT_EQ(1u, CountOf(leaf.Get()));
    }
    EXPECT_EQ(0, CLeaf::s_Alive);
}

TEST(ObjectCore, AssignmentKeepsAnObjectThatOnlyTheOldPointerHeld) {
    CPELTPtr<ILeaf> a = CLeaf::Create("a");
    ILeaf* raw = a.Get();
    EXPECT_EQ(raw, (a = a)); // self-assignment answers the stored pointer
    EXPECT_EQ(1u, CountOf(raw));
    CPELTPtr<ILeaf> b = a;
    a = nullptr;
    b = raw; // b was the last holder of raw and is assigned raw again
    EXPECT_EQ(1, CLeaf::s_Alive);
    EXPECT_EQ(1u, CountOf(raw));
    EXPECT_EQ(7, (b->SetValue(7), b->GetValue()));
    CPELTPtr<ILeaf> other = CLeaf::Create("o");
    b = other; // releases raw
    EXPECT_EQ(1, CLeaf::s_Alive);
    EXPECT_TRUE(b == other);
    EXPECT_FALSE(b == a);
    EXPECT_TRUE(a == nullptr);
    EXPECT_TRUE(CPELTPtr<ILeaf>() == CPELTPtr<ILeaf>());
}

TEST(ObjectCore, CapabilityCastsAcrossFacesAndFailsToNull) {
    CPELTPtr<INode> node = CNode::Create("n");
    CPELTPtr<IObject> asObject = node;
    // The node is no leaf: the cast gives null and leaves the count alone.
    CPELTPtr<ILeaf> leaf(asObject);
    EXPECT_FALSE(leaf);
    EXPECT_EQ(2u, CountOf(node.Get()));
    // Cross-casts between sibling interfaces of one object.
    CPELTPtr<IEvent> events(asObject);
    CPELTPtr<IModifiedEventHandler> handler(events);
    ASSERT_TRUE(events);
    ASSERT_TRUE(handler);
    CPELTPtr<INode> back(handler);
    EXPECT_TRUE(back == node);
    EXPECT_EQ(5u, CountOf(node.Get()));
    // Assignment from another interface casts as the constructor does.
    leaf = asObject;
    EXPECT_FALSE(leaf);
    CPELTPtr<IObject> none;
    EXPECT_FALSE(CPELTPtr<IEvent>(none));
}

TEST(ObjectCore, CloneIsDeepWithItsOwnCountAndIdentifier) {
    CPELTPtr<ILeaf> leaf = CLeaf::Create("leaf", 3);
    CPELTPtr<ICreationCounter> id(leaf);
    CPELTPtr<ILeaf> copy = leaf.Clone();
    ASSERT_TRUE(copy);
    EXPECT_FALSE(copy == leaf);
    EXPECT_EQ(1u, CountOf(copy.Get()));
    EXPECT_EQ(3, copy->GetValue());
    copy->SetValue(4);
    EXPECT_EQ(3, leaf->GetValue());
    CPELTPtr<ICreationCounter> copyId(copy);
    EXPECT_GT(copyId->GetCreationID(), id->GetCreationID());
    EXPECT_EQ(CCreationID<CLeaf>::Next() - 1, copyId->GetCreationID());

    // Clone of a null pointer is null and calls nothing.
    CPELTPtr<ILeaf> none;
    EXPECT_FALSE(none.Clone());

    // A collection's clone holds copies of its elements.
    CPELTPtr<INode> node = CNode::Create("n");
    node->Add(leaf);
    node->Add(nullptr);
    int leavesBefore = CLeaf::s_Alive;
    CPELTPtr<INode> nodeCopy = node.Clone();
    EXPECT_EQ(leavesBefore + 1, CLeaf::s_Alive);
    ASSERT_EQ(2u, nodeCopy->GetSize());
    EXPECT_FALSE(nodeCopy->GetItem(0) == node->GetItem(0));
    EXPECT_EQ("leaf'", NameOf(nodeCopy->GetItem(0).Get()));
    EXPECT_FALSE(nodeCopy->GetItem(1));
    EXPECT_EQ("n'", nodeCopy->GetName());

    // The weak callback object clones too, with its target and a new identifier.
    CPELTPtr<IModifiedEventHandler> callback = CModifiedEventCallbackHandler::Create(nullptr);
    CPELTPtr<IModifiedEventHandler> callbackCopy = callback.Clone();
    ASSERT_TRUE(callbackCopy);
    EXPECT_GT(callbackCopy->GetEventHandlerID(), callback->GetEventHandlerID());
    EXPECT_TRUE(CPELTPtr<IWeakConnection>(callbackCopy));
}

TEST(ObjectCore, CreationIdentifiersAreConsecutivePerClass) {
    CPELTPtr<ICreationCounter> a(CLeaf::Create("a"));
    CPELTPtr<ICreationCounter> b(CLeaf::Create("b"));
    EXPECT_EQ(a->GetCreationID() + 1, b->GetCreationID());
    // Another class counts on its own.
    struct Other {};
    EXPECT_EQ(1u, CCreationID<Other>().Get());
    EXPECT_EQ(2u, CCreationID<Other>().Get());
}

namespace {

// A filter built as the model's filters are: it asks its input for the capability it
// needs and throws the missing-object error when the input lacks it.
class CDoubleValueFilter : public CPELT, public IFilter {
public:
    static CPELTPtr<IFilter> Create() {
        return CPELTPtr<IFilter>(static_cast<IFilter*>(new CDoubleValueFilter));
    }
    CPELTPtr<IObject> Clone() const override {
        return CPELTPtr<IObject>(static_cast<IFilter*>(new CDoubleValueFilter(*this)));
    }
    PELT_IMPLEMENT_REFCOUNT
    CPELTPtr<IObject> Filter(const CPELTPtr<IObject>& input) override {
        CPELTPtr<ILeaf> leaf(input);
        if (!leaf)
            PELTError<kMissingObject>::Args<0>::Error();
        leaf->SetValue(leaf->GetValue() * 2);
        return input;
    }

protected:
    CDoubleValueFilter() = default;
    CDoubleValueFilter(const CDoubleValueFilter&) = default;
};

} // namespace

TEST(ObjectCore, AFilterGivenTheWrongKindOfObjectThrowsMissingObject) {
    CPELTPtr<IFilter> filter = CDoubleValueFilter::Create();
    CPELTPtr<ILeaf> leaf = CLeaf::Create("l", 21);
    EXPECT_TRUE(filter->Filter(leaf) == CPELTPtr<IObject>(leaf));
    EXPECT_EQ(42, leaf->GetValue());
    EXPECT_EQ(kMissingObject, ThrownCode([&] { filter->Filter(CNode::Create("n")); }));
    EXPECT_EQ(kMissingObject, ThrownCode([&] { filter->Filter(nullptr); }));
    EXPECT_EQ(0, CNode::s_Alive);
}
