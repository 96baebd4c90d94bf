/*
 * Checks which notification hooks the vector and map containers call, in what order, and how they
 * hold, release and clone their elements. Small concrete containers override the hooks to write
 * lines to a journal, and the tests run operations through interface pointers and compare those
 * lines with the expected ones. The journal is shared state, and Journal::Take empties it as it
 * returns it, so a comparison covers what happened since the previous Take. The fixture drains it
 * before a test and afterwards requires that no leaf is left alive.
 */
#include "analysis/objects/tests/TestObjects.h"

#include <gtest/gtest.h>

using namespace pelt_test;
using Lines = std::vector<std::string>;

namespace {

// Containers whose hooks only journal, to show which hooks each operation calls.
class IDoubles : public IVector<double> {};

// The constructors are protected, so outside code gets an instance through Create or Clone, on the
// heap and already held by a CPELTPtr.
class CDoubles : public CPELT, public CVector<IDoubles> {
public:
    static CPELTPtr<IDoubles> Create() {
        return CPELTPtr<IDoubles>(static_cast<IDoubles*>(new CDoubles));
    }
    CPELTPtr<IObject> Clone() const override {
        return CPELTPtr<IObject>(static_cast<IDoubles*>(new CDoubles(*this)));
    }
    PELT_IMPLEMENT_REFCOUNT

protected:
    CDoubles() = default;
    CDoubles(const CDoubles&) = default;
    void OnVectorModified() override { Journal::Add("modified"); }
};

class ILeaves : public IVector<CPELTPtr<ILeaf>> {
public:
    // CLeaves does not define this, yet Create instantiates that class, so the implementation has
    // to come from CObjectVector<ILeaves>.
    virtual void RemoveItem(const CPELTPtr<ILeaf>& item) = 0;
};

class CLeaves : public CPELT, public CObjectVector<ILeaves> {
public:
    static CPELTPtr<ILeaves> Create() {
        return CPELTPtr<ILeaves>(static_cast<ILeaves*>(new CLeaves));
    }
    CPELTPtr<IObject> Clone() const override {
        return CPELTPtr<IObject>(static_cast<ILeaves*>(new CLeaves(*this)));
    }
    PELT_IMPLEMENT_REFCOUNT

protected:
    CLeaves() = default;
    // A hand-written copy constructor default-constructs any base it does not name, so both are
    // listed. CloneItems is there to give the copy leaves of its own: the clone test sets a copied
    // leaf to 2 and expects the source's leaf to stay 1, and a null element to stay null.
    CLeaves(const CLeaves& other) : CPELT(other), CObjectVector<ILeaves>(other) { CloneItems(); }
    void OnVectorModified() override { Journal::Add("modified"); }
    void OnVectorItemChanged(uint32_t index) override {
        Journal::Add("changed " + std::to_string(index));
    }
    void OnVectorItemAdded(uint32_t index) override {
        Journal::Add("added " + std::to_string(index));
    }
    // Elements may be null, as they are after SetSize grows the vector, so the name is read only
    // behind the check. Reading the alive count inside the hook records whether the element is
    // released before or after this call.
    void OnVectorItemRemoved(const CPELTPtr<ILeaf>& item) override {
        // The removed element is alive here even when the vector held its last reference.
        Journal::Add("removed " + (item ? item->GetName() : "null") + " alive " +
                     std::to_string(CLeaf::s_Alive));
    }
    void OnVectorCleared() override { Journal::Add("cleared"); }
};

class IValues : public IMap<std::string, CPELTPtr<ILeaf>> {};

class CValues : public CPELT, public CObjectMap<IValues> {
public:
    static CPELTPtr<IValues> Create() {
        return CPELTPtr<IValues>(static_cast<IValues*>(new CValues));
    }
    CPELTPtr<IObject> Clone() const override {
        return CPELTPtr<IObject>(static_cast<IValues*>(new CValues(*this)));
    }
    PELT_IMPLEMENT_REFCOUNT

protected:
    CValues() = default;
    // Unlike CLeaves, nothing is cloned by hand here. The clone test still expects separate
    // leaves, so they have to come from the base's copy constructor, which this defaulted one
    // calls.
    CValues(const CValues&) = default;
    void OnMapModified() override { Journal::Add("map modified"); }
};

struct ContainersTest : ::testing::Test {
    void SetUp() override { Journal::Take(); }
    // GoogleTest calls this after the test body has returned and its local pointers are gone, so a
    // count above 0 means that a reference was leaked.
    void TearDown() override { EXPECT_EQ(0, CLeaf::s_Alive); }
};

} // namespace

TEST_F(ContainersTest, PlainVectorHooks) {
    CPELTPtr<IDoubles> v = CDoubles::Create();
    v->Add(1.0); // the one mutator without a hook
    v->Add(3.0);
    EXPECT_TRUE(Journal::Take().empty());
    v->InsertAt(2, 4.0); // at the end
    // The insertion at index 2, equal to the size, made [1, 3] into [1, 3, 4]; this one moves 3
    // and 4 up and gives [1, 2, 3, 4].
    v->InsertAt(1, 2.0);
    EXPECT_EQ((Lines{"modified", "modified"}), Journal::Take());
    EXPECT_EQ((std::vector<double>{1, 2, 3, 4}), v->Vector());
    v->SetItem(0, 0.5);
    v->RemoveAt(1);
    // Growing [0.5, 3, 4] to five elements fills the two new places with 0.
    v->SetSize(5);
    EXPECT_EQ((Lines{"modified", "modified", "modified"}), Journal::Take());
    EXPECT_EQ((std::vector<double>{0.5, 3, 4, 0, 0}), v->Vector());
    EXPECT_EQ(5u, v->GetSize());
    EXPECT_EQ(5, v->End() - v->Begin());
    EXPECT_EQ(4.0, v->GetItem(2));
    v->Vector().push_back(9); // the storage itself: no notification
    v->RemoveAll();
    EXPECT_EQ((Lines{"modified"}), Journal::Take());
    EXPECT_EQ(0u, v->GetSize());
    EXPECT_EQ(v->Begin(), v->End());
}

TEST_F(ContainersTest, ObjectVectorHookSequences) {
    CPELTPtr<ILeaves> v = CLeaves::Create();
    CPELTPtr<ILeaf> a = CLeaf::Create("a"), b = CLeaf::Create("b");
    struct Case {
        const char* what;
        std::function<void()> op;
        Lines hooks;
    };
    // The cases share v and must keep this order, because each starts from what the one before
    // left: [a], [b, a], [b, b], [b, b, null, null], [b, b, null], then empty. RemoveAll therefore
    // runs on an empty vector and still calls its hooks. RemoveAt reports 2 alive because the
    // locals a and b hold their leaves throughout.
    std::vector<Case> cases{
        {"Add", [&] { v->Add(a); }, {"added 0", "modified"}},
        {"InsertAt", [&] { v->InsertAt(0, b); }, {"modified", "added 0", "modified"}},
        {"SetItem", [&] { v->SetItem(1, b); }, {"modified", "changed 1", "modified"}},
        {"SetSize up", [&] { v->SetSize(4); }, {"modified", "modified"}},
        {"RemoveAt", [&] { v->RemoveAt(3); }, {"modified", "removed null alive 2", "modified"}},
        {"SetSize 0", [&] { v->SetSize(0); }, {"modified", "cleared", "modified"}},
        {"RemoveAll", [&] { v->RemoveAll(); }, {"modified", "cleared", "modified"}},
    };
    for (const Case& c : cases) {
        c.op();
        EXPECT_EQ(c.hooks, Journal::Take()) << c.what;
    }
}

TEST_F(ContainersTest, RemovingKeepsTheElementAliveThroughTheHooksAndReleasesItAfter) {
    CPELTPtr<ILeaves> v = CLeaves::Create();
    v->Add(CLeaf::Create("only")); // the vector holds the only reference
    // Drops what Add journalled, so that the comparison below sees the hooks of RemoveAt alone.
    Journal::Take();
    v->RemoveAt(0);
    EXPECT_EQ((Lines{"modified", "removed only alive 1", "modified"}), Journal::Take());
    EXPECT_EQ(0, CLeaf::s_Alive);
}

TEST_F(ContainersTest, RemoveItemTakesTheFirstOccurrenceOnly) {
    CPELTPtr<ILeaves> v = CLeaves::Create();
    CPELTPtr<ILeaf> a = CLeaf::Create("a"), b = CLeaf::Create("b"), stranger = CLeaf::Create("s");
    v->Add(a);
    v->Add(b);
    v->Add(a);
    v->Add(nullptr);
    Journal::Take();
    v->RemoveItem(a);
    // The vector goes from [a, b, a, null] to [b, a, null]. Three leaves are alive because a, b
    // and stranger are still held by the local pointers.
    EXPECT_EQ((Lines{"modified", "removed a alive 3", "modified"}), Journal::Take());
    ASSERT_EQ(3u, v->GetSize());
    EXPECT_TRUE(v->GetItem(0) == b);
    EXPECT_TRUE(v->GetItem(1) == a);
    v->RemoveItem(stranger); // not held: nothing changes, nothing is raised
    EXPECT_TRUE(Journal::Take().empty());
    EXPECT_EQ(3u, v->GetSize());
    v->RemoveItem(nullptr); // two nulls match
    EXPECT_EQ(2u, v->GetSize());
    Journal::Take();
}

TEST_F(ContainersTest, ContainersHoldOneReferencePerElementAndReleaseThemAll) {
    CPELTPtr<ILeaf> a = CLeaf::Create("a");
    {
        CPELTPtr<ILeaves> v = CLeaves::Create();
        v->Add(a);
        v->Add(a);
        v->SetSize(5);
        // The expected figure is the number of holders before this call: the local pointer and two
        // elements make 3, as the null elements added by SetSize hold nothing. The Release that
        // follows gives back the reference taken for the probe; without it the leaf would outlive
        // the test and fail TearDown.
        uint32_t count = a.Get()->AddRef();
        a.Get()->Release();
        EXPECT_EQ(3u, count);
        v->SetSize(1); // cutting releases the cut elements
        count = a.Get()->AddRef();
        a.Get()->Release();
        EXPECT_EQ(2u, count);
    }
    uint32_t count = a.Get()->AddRef();
    a.Get()->Release();
    EXPECT_EQ(1u, count);
    Journal::Take();
}

TEST_F(ContainersTest, ClonesOfVectorsAndMapsHoldIndependentElements) {
    CPELTPtr<ILeaves> v = CLeaves::Create();
    v->Add(CLeaf::Create("a", 1));
    v->Add(nullptr);
    CPELTPtr<ILeaves> vc = v.Clone();
    ASSERT_EQ(2u, vc->GetSize());
    vc->GetItem(0)->SetValue(2);
    EXPECT_EQ(1, v->GetItem(0)->GetValue());
    EXPECT_FALSE(vc->GetItem(1));

    CPELTPtr<IValues> m = CValues::Create();
    m->SetItem("k", CLeaf::Create("k", 1));
    CPELTPtr<IValues> mc = m.Clone();
    CPELTPtr<ILeaf> copied;
    ASSERT_TRUE(mc->GetItem("k", copied));
    copied->SetValue(5);
    CPELTPtr<ILeaf> original;
    ASSERT_TRUE(m->GetItem("k", original));
    EXPECT_EQ(1, original->GetValue());
    EXPECT_FALSE(copied == original);
    // A plain vector's copy holds the same numbers.
    CPELTPtr<IDoubles> d = CDoubles::Create();
    d->Add(1.5);
    // The clone is a temporary that lives until the comparison has finished, so the reference from
    // its Vector() is still valid there.
    EXPECT_EQ(d->Vector(), d.Clone()->Vector());
    Journal::Take();
}

TEST_F(ContainersTest, MapSemantics) {
    CPELTPtr<IValues> m = CValues::Create();
    CPELTPtr<ILeaf> a = CLeaf::Create("a"), z = CLeaf::Create("Z"), b = CLeaf::Create("b");
    m->SetItem("a", a);
    m->SetItem("Z", z);
    // The key exists already, so the size stays 2, but the replacement is journalled like an
    // insertion.
    m->SetItem("a", b); // replaces
    EXPECT_EQ((Lines{"map modified", "map modified", "map modified"}), Journal::Take());
    EXPECT_EQ(2u, m->GetSize());
    // Byte-wise key order: "Z" before "a".
    std::vector<std::string> keys;
    for (auto it = m->Begin(); it != m->End(); ++it)
        keys.push_back(it->first);
    EXPECT_EQ((std::vector<std::string>{"Z", "a"}), keys);
    // Starting from z rather than null lets the failed lookup below show that it neither replaces
    // nor clears the pointer.
    CPELTPtr<ILeaf> out = z;
    EXPECT_FALSE(m->GetItem("A", out)); // keys are case-sensitive; out is left alone
    EXPECT_TRUE(out == z);
    EXPECT_TRUE(m->GetItem("a", out));
    EXPECT_TRUE(out == b);
    // This call counts among the three notifications expected at the end, one each for the two
    // RemoveAt calls and RemoveAll, so removing a missing key notifies as well.
    m->RemoveAt("missing"); // no error
    m->RemoveAt("Z");
    EXPECT_EQ(1u, m->GetSize());
    m->RemoveAll();
    EXPECT_EQ(0u, m->GetSize());
    EXPECT_EQ((Lines{"map modified", "map modified", "map modified"}), Journal::Take());
}
