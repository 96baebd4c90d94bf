#include "analysis/objects/EventHandlers.h"
#include "analysis/objects/tests/TestObjects.h"

#include <gtest/gtest.h>

#include <memory>

using namespace pelt_test;
using Lines = std::vector<std::string>;

namespace {

struct EventsTest : ::testing::Test {
    void SetUp() override { Journal::Take(); }
    void TearDown() override {
        EXPECT_EQ(0, CLeaf::s_Alive);
        EXPECT_EQ(0, CNode::s_Alive);
    }
};

// Grandparent G holds parent P, which holds the leaf C; each has a listener made after
// the objects, so the objects' own callbacks come first in identifier order.
struct Tree : EventsTest {
    CPELTPtr<INode> G = CNode::Create("G");
    CPELTPtr<INode> P = CNode::Create("P");
    CPELTPtr<ILeaf> C = CLeaf::Create("C");
    std::unique_ptr<CListener> LG, LP, LC;

    void SetUp() override {
        EventsTest::SetUp();
        P->Add(C);
        G->Add(P);
        LG = std::make_unique<CListener>("LG");
        LP = std::make_unique<CListener>("LP");
        LC = std::make_unique<CListener>("LC");
        LG->Listen(G);
        LP->Listen(P);
        LC->Listen(C);
        Journal::Take();
    }
    void TearDown() override {
        LG.reset();
        LP.reset();
        LC.reset();
        G = nullptr;
        P = nullptr;
        C = nullptr;
        EventsTest::TearDown();
    }
    bool Modified(const CPELTPtr<IObject>& object) {
        return CPELTPtr<IModified>(object)->IsModified();
    }
};

} // namespace

TEST_F(Tree, ResetClearsTheTreeBottomUpAndAChangeBubblesToTheTop) {
    EXPECT_TRUE(Modified(G));
    CPELTPtr<IModified>(G)->ResetModified();
    EXPECT_EQ((Lines{"LC.OnModifiedChanged(C=false)", "LP.OnModifiedChanged(P=false)",
                     "LG.OnModifiedChanged(G=false)"}),
              Journal::Take());
    EXPECT_FALSE(Modified(G) || Modified(P) || Modified(C));

    C->SetValue(1);
    EXPECT_EQ((Lines{// the change travels up unchanged, carrying C
                     "LG.OnModified(C)", "LP.OnModified(C)", "LC.OnModified(C)",
                     // C's flag changed: P becomes modified, then G
                     "LG.OnModified(P)", "LP.OnModified(P)", "LG.OnModified(G)",
                     "LG.OnModifiedChanged(G=true)", "LP.OnModifiedChanged(P=true)",
                     "LC.OnModifiedChanged(C=true)"}),
              Journal::Take());
    EXPECT_TRUE(Modified(G) && Modified(P) && Modified(C));

    // Everything already modified: the change alone travels, no flag changes.
    C->SetValue(2);
    EXPECT_EQ((Lines{"LG.OnModified(C)", "LP.OnModified(C)", "LC.OnModified(C)"}), Journal::Take());
}

TEST_F(Tree, ResettingAChildLeavesAModifiedParentAlone) {
    CPELTPtr<IModified>(C)->ResetModified();
    EXPECT_EQ((Lines{"LC.OnModifiedChanged(C=false)"}), Journal::Take());
    EXPECT_TRUE(Modified(P));
    // A second reset changes no flag and fires nothing.
    CPELTPtr<IModified>(C)->ResetModified();
    EXPECT_TRUE(Journal::Take().empty());
}

TEST_F(Tree, RemovedAndReplacedElementsNoLongerReachTheirFormerParent) {
    CPELTPtr<ILeaf> D = CLeaf::Create("D");
    P->SetItem(0, D); // C is unwired, D wired
    Journal::Take();
    C->SetValue(5);
    EXPECT_EQ((Lines{"LC.OnModified(C)"}), Journal::Take());
    D->SetValue(5);
    EXPECT_EQ((Lines{"LG.OnModified(D)", "LP.OnModified(D)"}), Journal::Take());
    P->RemoveAll();
    Journal::Take();
    D->SetValue(6);
    EXPECT_TRUE(Journal::Take().empty());
    // The collections refuse indices at or beyond their size.
    EXPECT_EQ(kIndexOutOfRange, ThrownCode([&] { P->SetItem(0, D); }));
    EXPECT_EQ(kIndexOutOfRange, ThrownCode([&] { P->RemoveAt(0); }));
}

TEST_F(Tree, ACloneIsQuietAndHasNoHandlersOfItsOwn) {
    CPELTPtr<INode> copy = G.Clone();
    EXPECT_TRUE(Journal::Take().empty());
    EXPECT_TRUE(Modified(copy));
    // Changing the copy's leaf reaches the copy's tree only; the source's listeners hear
    // nothing of it.
    CPELTPtr<INode> copiedP(copy->GetItem(0));
    CPELTPtr<ILeaf> copiedC(copiedP->GetItem(0));
    ASSERT_TRUE(copiedC);
    CListener Lcopy("Lcopy");
    Lcopy.Listen(copy);
    copiedC->SetValue(9);
    EXPECT_EQ((Lines{"Lcopy.OnModified(C')"}), Journal::Take());
    EXPECT_EQ(0, C->GetValue());
    Lcopy.StopListening(copy);
}

TEST_F(EventsTest, HandlersAreCalledInCreationOrderNotRegistrationOrder) {
    CPELTPtr<ILeaf> leaf = CLeaf::Create("x");
    CListener first("first"), second("second"), third("third");
    third.Listen(leaf);
    first.Listen(leaf);
    second.Listen(leaf);
    leaf->SetValue(1);
    EXPECT_EQ((Lines{"first.OnModified(x)", "second.OnModified(x)", "third.OnModified(x)"}),
              Journal::Take());
}

TEST_F(EventsTest, RegistrationIsByIdentifierAndNullHandlersAreRefused) {
    CPELTPtr<ILeaf> leaf = CLeaf::Create("x");
    CPELTPtr<IEvent> source(leaf);
    CListener listener("L");
    CPELTPtr<IEventHandler> handler(static_cast<IEventHandler*>(&listener));
    source->AddEventHandler(handler);
    source->AddEventHandler(handler); // the same identifier: still one entry
    leaf->SetValue(1);
    EXPECT_EQ((Lines{"L.OnModified(x)"}), Journal::Take());
    EXPECT_TRUE(source->RemoveEventHandler(handler));
    EXPECT_FALSE(source->RemoveEventHandler(handler));
    leaf->SetValue(2);
    EXPECT_TRUE(Journal::Take().empty());
    EXPECT_EQ(kMissingObject, ThrownCode([&] { source->AddEventHandler(nullptr); }));
    EXPECT_EQ(kMissingObject, ThrownCode([&] { source->RemoveEventHandler(nullptr); }));
    // A handler of another event only is skipped without error.
    CForeignHandler foreign;
    source->AddEventHandler(CPELTPtr<IEventHandler>(static_cast<IEventHandler*>(&foreign)));
    leaf->SetValue(3);
    EXPECT_TRUE(
        source->RemoveEventHandler(CPELTPtr<IEventHandler>(static_cast<IEventHandler*>(&foreign))));
    // A composite answers with its callback's identifier; a class without callback with 0.
    EXPECT_GT(CPELTPtr<IEventHandler>(CPELTPtr<IModifiedEventHandler>(CNode::Create("n")))
                  ->GetEventHandlerID(),
              0);
    EXPECT_EQ(0, CPELTPtr<IModifiedEventHandler>(leaf)->GetEventHandlerID());
}

TEST_F(EventsTest, AListenerDestroyedInsideANotificationIsNotCalledAgain) {
    CPELTPtr<ILeaf> leaf = CLeaf::Create("x");
    CListener a("a");
    auto b = std::make_unique<CListener>("b");
    CListener c("c");
    a.Listen(leaf);
    b->Listen(leaf);
    c.Listen(leaf);
    a.onNextCall = [&] { b.reset(); }; // b leaves its sources as it goes
    leaf->SetValue(1);
    EXPECT_EQ((Lines{"a.OnModified(x)", "c.OnModified(x)"}), Journal::Take());
    // Adding and removing handlers inside a callback leaves later walks consistent.
    CListener d("d");
    a.onNextCall = [&] {
        d.Listen(leaf);
        a.StopListening(leaf);
    };
    leaf->SetValue(2);
    Journal::Take();
    leaf->SetValue(3);
    EXPECT_EQ((Lines{"c.OnModified(x)", "d.OnModified(x)"}), Journal::Take());
}

TEST_F(EventsTest, AParentReleasedInsideItsChildsNotificationIsNeverCalledAgain) {
    CListener early("early"); // older than the parent's callback: called before it
    CPELTPtr<ILeaf> leaf = CLeaf::Create("x");
    CPELTPtr<INode> parent = CNode::Create("p");
    parent->Add(leaf);
    CListener onParent("onParent");
    onParent.Listen(parent);
    early.Listen(leaf);
    CPELTPtr<IModified>(parent)->ResetModified(); // so that the change flips the leaf's flag
    Journal::Take();
    early.onNextCall = [&] {
        onParent.StopListening(parent);
        parent = nullptr; // the last holder: the parent dies inside the walk of its child
    };
    leaf->SetValue(1);
    EXPECT_EQ(0, CNode::s_Alive);
    // The parent's callback stays registered with the surviving leaf and forwards nothing.
    EXPECT_EQ((Lines{"early.OnModified(x)", "early.OnModifiedChanged(x=true)"}), Journal::Take());
    leaf->SetValue(2);
    EXPECT_EQ((Lines{"early.OnModified(x)"}), Journal::Take());
    early.StopListening(leaf);
}

TEST_F(EventsTest, ASourceDestroyedByItsOwnListenerEndsItsWalk) {
    CPELTPtr<ILeaf> leaf = CLeaf::Create("x");
    CPELTPtr<INode> parent = CNode::Create("p");
    parent->Add(leaf);
    CListener killer("killer");
    CListener later("later");
    killer.Listen(parent);
    // A counted handler made after the killer: the parent's event map is its last holder.
    later.Listen(leaf); // registered with the leaf only, so it outlives the parent safely
    CPELTPtr<IModifiedEventHandler> forwarder = CModifiedEventCallbackHandler::Create(&later);
    CPELTPtr<IEvent>(parent)->AddEventHandler(forwarder);
    forwarder = nullptr;
    Journal::Take();
    killer.onNextCall = [&] {
        killer.StopListening(parent);
        parent = nullptr;
    };
    leaf->SetValue(1);
    EXPECT_EQ(0, CNode::s_Alive);
    // The parent's walk ended with the parent: the forwarder behind the killer was not
    // called; the leaf's own walk went on to its listener.
    EXPECT_EQ((Lines{"killer.OnModified(x)", "later.OnModified(x)"}), Journal::Take());
    later.StopListening(leaf);
}

TEST_F(EventsTest, AThrowingHandlerAbortsTheFiringAndTheCallerGetsTheException) {
    CPELTPtr<ILeaf> leaf = CLeaf::Create("x");
    CListener a("a"), b("b");
    a.Listen(leaf);
    b.Listen(leaf);
    a.onNextCall = [] { PELTError<kMemberNotSet>::Args<2>::Error("op", "member"); };
    EXPECT_EQ(kMemberNotSet, ThrownCode([&] { leaf->SetValue(1); }));
    EXPECT_EQ((Lines{"a.OnModified(x)"}), Journal::Take());
    // The source is whole afterwards.
    leaf->SetValue(2);
    EXPECT_EQ((Lines{"a.OnModified(x)", "b.OnModified(x)"}), Journal::Take());
}

TEST_F(EventsTest, TheWeakCallbackForwardsUntilDisconnected) {
    CListener target("t");
    CPELTPtr<IModifiedEventHandler> callback = CModifiedEventCallbackHandler::Create(&target);
    CPELTPtr<ILeaf> leaf = CLeaf::Create("x");
    callback->OnModified(leaf);
    CPELTPtr<IWeakConnection> weak(callback);
    EXPECT_TRUE(weak->Disconnect(nullptr));
    callback->OnModified(leaf);
    callback->OnModifiedChanged(leaf);
    EXPECT_EQ((Lines{"t.OnModified(x)"}), Journal::Take());
    CForeignHandler foreign; // hears no modified events: no target
    EXPECT_FALSE(weak->Connect(static_cast<IEventHandler*>(&foreign)));
    callback->OnModified(leaf);
    EXPECT_TRUE(weak->Connect(static_cast<IModifiedEventHandler*>(&target)));
    callback->OnModifiedChanged(leaf);
    EXPECT_EQ((Lines{"t.OnModifiedChanged(x=true)"}), Journal::Take());
}

namespace {

// Answers a request with "stop" and hears modified events too.
class CRequestListener : public CEventHandler,
                         public IRequestEventHandler,
                         public IModifiedEventHandler {
public:
    CPELTPtr<IObject> Clone() const override { return nullptr; }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 0; }
    int64_t GetEventHandlerID() const override { return CEventHandler::GetEventHandlerID(); }
    void OnRequestIsOK(const CPELTPtr<IObject>& object, bool& answer) override {
        Journal::Add("request(" + NameOf(object.Get()) + ")");
        answer = false;
    }
    void OnModified(const CPELTPtr<IObject>&) override { Journal::Add("modified"); }
    void OnModifiedChanged(const CPELTPtr<IObject>&) override {}
};

} // namespace

TEST_F(EventsTest, ObjectSpecificEventsReachTheHandlersOfTheirInterfaceOnly) {
    // The handlers outlive the source, which lets them go when it is destroyed.
    CRequestListener requestListener;
    CListener plain("plain");
    CModifiedEvent source;
    source.AddEventHandler(
        CPELTPtr<IEventHandler>(static_cast<IRequestEventHandler*>(&requestListener)));
    source.AddEventHandler(CPELTPtr<IEventHandler>(static_cast<IModifiedEventHandler*>(&plain)));
    CPELTPtr<ILeaf> leaf = CLeaf::Create("x");
    bool go = true;
    EXPECT_TRUE(source.Fire<IRequestEventHandler>(
        [&](IRequestEventHandler* h) { h->OnRequestIsOK(leaf, go); }));
    EXPECT_FALSE(go);
    EXPECT_TRUE(source.FireModified(leaf));
    EXPECT_EQ((Lines{"request(x)", "modified", "plain.OnModified(x)"}), Journal::Take());
    EXPECT_EQ(2u, source.GetHandlerCount());
}

namespace {

// A counted handler held only by the source it listens to, which removes itself from
// that source inside its own callback and goes on using its members.
class CSelfRemover : public CPELT, public CEventHandler, public IModifiedEventHandler {
public:
    static CPELTPtr<IEventHandler> Create(IEvent* source) {
        return CPELTPtr<IEventHandler>(static_cast<IEventHandler*>(new CSelfRemover(source)));
    }
    CPELTPtr<IObject> Clone() const override { return nullptr; }
    PELT_IMPLEMENT_REFCOUNT
    int64_t GetEventHandlerID() const override { return CEventHandler::GetEventHandlerID(); }
    void OnModified(const CPELTPtr<IObject>&) override {
        m_Source->RemoveEventHandler(CPELTPtr<IEventHandler>(static_cast<IEventHandler*>(this)));
        m_AliveAfterRemoval = s_Alive;
        Journal::Add("self remover alive " + std::to_string(m_AliveAfterRemoval));
    }
    void OnModifiedChanged(const CPELTPtr<IObject>&) override {}
    ~CSelfRemover() override { --s_Alive; }
    static int s_Alive;

protected:
    explicit CSelfRemover(IEvent* source) : m_Source(source) { ++s_Alive; }

private:
    IEvent* m_Source;
    int m_AliveAfterRemoval = 0;
};

int CSelfRemover::s_Alive = 0;

} // namespace

TEST_F(EventsTest, AHandlerThatRemovesItselfLivesThroughItsOwnCall) {
    CPELTPtr<ILeaf> leaf = CLeaf::Create("x");
    CPELTPtr<IEvent> source(leaf);
    source->AddEventHandler(CSelfRemover::Create(source.Get())); // the source is its only holder
    CListener after("after");
    after.Listen(leaf);
    leaf->SetValue(1);
    EXPECT_EQ((Lines{"self remover alive 1", "after.OnModified(x)"}), Journal::Take());
    EXPECT_EQ(0, CSelfRemover::s_Alive); // released once its call was over
    leaf->SetValue(2);
    EXPECT_EQ((Lines{"after.OnModified(x)"}), Journal::Take());
}
