/*
 * Tests CIntervals, a sorted set of closed intervals that merges on push and cuts or splits on
 * remove. Tables of single operations cover integers, where neighbouring values such as 10 and 11
 * join, and a sequence on one set covers reals, where bounds must coincide to join. A random run
 * then compares the set with a plain membership table. The helpers Make and Of convert to and from
 * lists of pairs, and Of also checks the set's consistency on every read.
 */
#include "toolbox/numerics/Intervals.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace VEXA::QUOR;

namespace {

template <class T> using Spans = std::vector<std::pair<T, T>>;

// Builds the set through push, so spans that touch or overlap would already be merged here.
template <class T> CIntervals<T> Make(const Spans<T>& spans) {
    CIntervals<T> set;
    for (auto [a, b] : spans)
        set.push(a, b);
    return set;
}

template <class T> Spans<T> Of(const CIntervals<T>& set) {
    // The vectors start with a stale 99 to show that get replaces their contents instead of
    // appending.
    std::vector<T> starts{T(99)}, ends{T(99)};
    set.get(&starts, &ends);
    EXPECT_EQ(starts.size(), ends.size());
    Spans<T> spans;
    for (size_t i = 0; i < starts.size(); ++i)
        spans.emplace_back(starts[i], ends[i]);
    EXPECT_TRUE(set.isConsistend());
    return spans;
}

// One operation on inclusive bounds a to b, a push or else a remove, with the spans expected
// afterwards.
struct Op {
    bool push;
    int a, b;
    Spans<int> after;
};

TEST(Intervals, IntegerPushAndRemove) {
    const Spans<int> two = {{0, 10}, {20, 30}};
    const Spans<int> one = {{0, 10}};
    // Pushing 11..12 extends 0..10 because no integer lies between, whereas 14..15 stays apart.
    // Removing 5..25 takes both bounds away too and leaves 0..4 and 26..30. The push of 40, 35
    // shows that bounds may come in reverse.
    struct Case {
        Spans<int> start;
        Op op;
    } cases[] = {
        {two, {true, 5, 6, two}},
        {two, {true, 5, 25, {{0, 30}}}},
        {two, {true, 11, 12, {{0, 12}, {20, 30}}}},
        {two, {true, 14, 15, {{0, 10}, {14, 15}, {20, 30}}}},
        {two, {true, 18, 19, {{0, 10}, {18, 30}}}}, // adjacent from below
        {two, {true, -5, -2, {{-5, -2}, {0, 10}, {20, 30}}}},
        {two, {true, -5, -1, {{-5, 10}, {20, 30}}}},
        {two, {true, 40, 35, {{0, 10}, {20, 30}, {35, 40}}}},
        {two, {true, -1, 31, {{-1, 31}}}},
        {two, {false, 5, 25, {{0, 4}, {26, 30}}}},
        {two, {false, 0, 30, {}}},
        {two, {false, 11, 19, two}},
        {one, {false, 3, 5, {{0, 2}, {6, 10}}}},
        {one, {false, 0, 5, {{6, 10}}}},
        {one, {false, 8, 20, {{0, 7}}}},
        {one, {false, 11, 20, one}},
        // An interval merely adjacent above the range keeps its start (the cut would
        // otherwise move it down onto the removed range's neighbour).
        {{{12, 20}}, {false, 5, 10, {{12, 20}}}},
        {one, {false, 5, 10, {{0, 4}}}},
        {one, {false, 0, 10, {}}},
    };
    for (const Case& c : cases) {
        CIntervals<int> set = Make(c.start);
        if (c.op.push)
            set.push(c.op.a, c.op.b);
        else
            set.remove(c.op.a, c.op.b);
        EXPECT_EQ(Of(set), c.op.after)
            << (c.op.push ? "push " : "remove ") << c.op.a << " " << c.op.b;
    }
}

TEST(Intervals, RealBoundsMustShareAPoint) {
    CIntervals<double> set;
    set.push(0.0, 4.0);
    // Only the end point 4.0 is shared, and removing it changes nothing: real intervals keep their
    // bound.
    set.remove(4.0, 9.0);
    EXPECT_EQ(Of(set), (Spans<double>{{0.0, 4.0}}));
    // The same shared point is enough for a push to merge.
    set.push(4.0, 6.0);
    EXPECT_EQ(Of(set), (Spans<double>{{0.0, 6.0}}));
    set.push(6.5, 7.0);
    EXPECT_EQ(Of(set), (Spans<double>{{0.0, 6.0}, {6.5, 7.0}}));
    // Both cut points stay as bounds, where integers would step to the next value.
    set.remove(2.0, 3.0);
    EXPECT_EQ(Of(set), (Spans<double>{{0.0, 2.0}, {3.0, 6.0}, {6.5, 7.0}}));
    set.remove(5.0, 6.75);
    EXPECT_EQ(Of(set), (Spans<double>{{0.0, 2.0}, {3.0, 5.0}, {6.75, 7.0}}));
}

TEST(Intervals, Contains) {
    // contains gives the index of the interval, counted from 0 in ascending order, or -1.
    CIntervals<int> set;
    EXPECT_EQ(set.contains(0), -1);
    EXPECT_EQ(set.contains(0, 1), -1);
    set.push(9, 3);
    EXPECT_EQ(Of(set), (Spans<int>{{3, 9}}));
    set.push(20, 30);
    EXPECT_EQ(set.contains(3), 0);
    EXPECT_EQ(set.contains(9), 0);
    EXPECT_EQ(set.contains(10), -1);
    EXPECT_EQ(set.contains(25), 1);
    EXPECT_EQ(set.contains(4, 9), 0);
    // Both ends are covered, but by different intervals, so the range as a whole is not contained.
    EXPECT_EQ(set.contains(8, 21), -1);
    EXPECT_EQ(set.contains(20, 30), 1);
    EXPECT_EQ(set.GetErrorCode(), 1);
    set.dump();
    set.clear();
    EXPECT_TRUE(Of(set).empty());
}

// Random pushes and removes against a plain membership table of the integers 0..99.
TEST(Intervals, MatchesAMembershipTable) {
    // A small generator of its own gives the same sequence on every platform; unsigned overflow
    // wraps by definition. The upper bits are used because the low ones repeat quickly.
    unsigned seed = 12345;
    auto next = [&seed](int range) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 16) % static_cast<unsigned>(range));
    };
    for (int round = 0; round < 20; ++round) {
        CIntervals<int> set;
        std::vector<bool> member(100, false);
        for (int step = 0; step < 60; ++step) {
            int a = next(100), b = next(100);
            if (a > b)
                std::swap(a, b);
            // About two pushes for each remove.
            const bool push = next(3) != 0;
            if (push)
                set.push(a, b);
            else
                set.remove(a, b);
            // Bounds are inclusive, and the table simply takes the latest operation's state.
            for (int x = a; x <= b; ++x)
                member[x] = push;
            const Spans<int> spans = Of(set);
            for (size_t i = 0; i + 1 < spans.size(); ++i)
                ASSERT_LT(spans[i].second + 1, spans[i + 1].first); // apart, not adjacent
            // Checks all 100 integers, so damage outside the range just changed is found as well.
            for (int x = 0; x < 100; ++x)
                ASSERT_EQ(set.contains(x) >= 0, member[x]) << "round " << round << " x " << x;
        }
    }
}

} // namespace
