/*
 * Exercises the link between a subject and its observers, above all changes made to it while a
 * notification is under way: detaching, destroying either side and notifying again from inside.
 * The Recorder keeps the codes it receives and then runs an optional hook, through which a test
 * alters the links in the middle of a walk. The order in which observers are called is not relied
 * on, so several tests check sums or sizes rather than who came first.
 */
#include "app/support/Observer.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

struct Recorder : CObserver {
    std::vector<int> codes;
    int attached = 0, detached = 0;
    // Runs after the code is stored, so an observer that detaches in its hook still shows the
    // notification that triggered it.
    std::function<void(const CSubject*, int)> onUpdate;

    void OnAttachToSubject(const CSubject*) override { ++attached; }
    void OnDetachFromSubject(const CSubject*) override { ++detached; }
    void OnUpdateFromSubject(const CSubject* s, int code, uint32_t, int32_t) override {
        codes.push_back(code);
        if (onUpdate)
            onUpdate(s, code);
    }
};

TEST(Observer, AttachNotifyDetach) {
    CSubject s;
    Recorder a, b;
    a.AttachToSubject(&s);
    b.AttachToSubject(&s);
    // A null subject is ignored; the existing link stays, and the next notification arrives once.
    a.AttachToSubject(nullptr);
    s.NotifyAllObservers(7, 1, -1);
    EXPECT_EQ(std::vector<int>{7}, a.codes);
    EXPECT_EQ(std::vector<int>{7}, b.codes);
    a.DetachFromSubject(&s);
    a.DetachFromSubject(&s); // not attached: nothing
    s.NotifyAllObservers(8, 0, 0);
    EXPECT_EQ(std::vector<int>{7}, a.codes);
    EXPECT_EQ((std::vector<int>{7, 8}), b.codes);
    EXPECT_EQ(1, a.detached);
    // Attaching twice keeps one link and calls the hook twice.
    b.AttachToSubject(&s);
    EXPECT_EQ(2, b.attached);
    s.NotifyAllObservers(9, 0, 0);
    EXPECT_EQ((std::vector<int>{7, 8, 9}), b.codes);
}

TEST(Observer, DetachingItselfDuringANotification) {
    CSubject s;
    Recorder a, b;
    a.AttachToSubject(&s);
    b.AttachToSubject(&s);
    // Both detach during the first walk. Neither may be skipped because the other has left, and
    // the second notification reaches nobody.
    a.onUpdate = [&](const CSubject* subj, int) { a.DetachFromSubject(subj); };
    b.onUpdate = [&](const CSubject* subj, int code) {
        if (code == 1)
            b.DetachFromSubject(subj);
    };
    s.NotifyAllObservers(1, 0, 0);
    s.NotifyAllObservers(2, 0, 0);
    EXPECT_EQ(std::vector<int>{1}, a.codes);
    EXPECT_EQ(std::vector<int>{1}, b.codes);
}

TEST(Observer, DetachingAnotherDuringTheWalkSkipsIt) {
    CSubject s;
    Recorder a, b;
    a.AttachToSubject(&s);
    b.AttachToSubject(&s);
    // Whichever comes first in the walk detaches the other: exactly one is called.
    a.onUpdate = [&](const CSubject* subj, int) { b.DetachFromSubject(subj); };
    b.onUpdate = [&](const CSubject* subj, int) { a.DetachFromSubject(subj); };
    s.NotifyAllObservers(1, 0, 0);
    EXPECT_EQ(1u, a.codes.size() + b.codes.size());
}

TEST(Observer, ObserverDestroyedInsideANotification) {
    CSubject s;
    // On the heap, so that another observer can delete it in the middle of the walk.
    auto* doomed = new Recorder;
    Recorder killer, other;
    doomed->AttachToSubject(&s);
    killer.AttachToSubject(&s);
    other.AttachToSubject(&s);
    bool deleted = false;
    killer.onUpdate = [&](const CSubject*, int) {
        // The hook runs again for the second notification, when the object is already gone; the
        // flag prevents a second delete.
        if (!deleted) {
            delete doomed;
            deleted = true;
        }
    };
    s.NotifyAllObservers(1, 0, 0); // doomed may or may not have run before the delete
    s.NotifyAllObservers(2, 0, 0);
    EXPECT_EQ((std::vector<int>{1, 2}), other.codes);
    EXPECT_EQ((std::vector<int>{1, 2}), killer.codes);
}

TEST(Observer, NestedNotificationsAndLateSweep) {
    CSubject s;
    Recorder a, b;
    a.AttachToSubject(&s);
    b.AttachToSubject(&s);
    // Code 1 starts an inner walk, in which code 2 detaches this observer while the outer walk is
    // still open. The link must be gone for code 3.
    a.onUpdate = [&](const CSubject* subj, int code) {
        if (code == 1)
            subj->NotifyAllObservers(2, 0, 0);
        if (code == 2)
            a.DetachFromSubject(subj);
    };
    s.NotifyAllObservers(1, 0, 0);
    EXPECT_EQ((std::vector<int>{1, 2}), a.codes);
    // b saw the nested notification and the outer one.
    EXPECT_EQ(2u, b.codes.size());
    s.NotifyAllObservers(3, 0, 0);
    EXPECT_EQ((std::vector<int>{1, 2}), a.codes);
    EXPECT_EQ(3, b.codes.back());
}

TEST(Observer, EitherSideMayBeDestroyedFirst) {
    auto* s = new CSubject;
    Recorder o;
    o.AttachToSubject(s);
    delete s;
    // Destroying the subject detaches its observers and calls the hook once.
    EXPECT_EQ(1, o.detached);
    // o's destructor must not touch the freed subject (checked under sanitizers).
    auto* o2 = new Recorder;
    CSubject s2;
    o2->AttachToSubject(&s2);
    delete o2;
    s2.NotifyAllObservers(1, 0, 0); // nothing left to call
}

TEST(Observer, SubjectDestroyedFromInsideItsOwnNotification) {
    auto* s = new CSubject;
    Recorder a, b;
    a.AttachToSubject(s);
    b.AttachToSubject(s);
    bool gone = false;
    auto destroy = [&](const CSubject* subj, int) {
        if (!gone) {
            // Set before the delete, so that a further call of the hook could not delete the
            // subject again.
            gone = true;
            delete subj;
        }
    };
    a.onUpdate = destroy;
    b.onUpdate = destroy;
    s->NotifyAllObservers(1, 0, 0); // the walk must stop without using freed state
    EXPECT_TRUE(gone);
    EXPECT_EQ(1u, a.codes.size() + b.codes.size());
    // Both observers get their detach hook, also the one that the stopped walk did not reach.
    EXPECT_EQ(1, a.detached);
    EXPECT_EQ(1, b.detached);
}

TEST(Observer, CopiedSubjectKeepsTheObserverMap) {
    CSubject s;
    Recorder a;
    a.AttachToSubject(&s);
    CSubject copy(s);
    // The observer attached to the original alone, yet a notification from the copy reaches it.
    copy.NotifyAllObservers(5, 0, 0);
    EXPECT_EQ(std::vector<int>{5}, a.codes);
}

} // namespace
