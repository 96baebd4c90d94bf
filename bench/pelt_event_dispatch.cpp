// Change notification through a three-level tree of analysis objects (a leaf in a
// parent in a grandparent, four window-like listeners on each level): one change of
// the leaf reaches twelve listeners through two weak parent links. Reports
// notifications per second, the heap allocations per notification (expected 0), and
// the ratio to a reference loop that makes the same fourteen virtual calls through a
// plain array of handler pointers.

#include "analysis/objects/Containers.h"
#include "analysis/objects/Events.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <vector>

using namespace VEXA::PELT;

// Counting replacements of the global allocation functions; malloc and free pair up
// here, which the compiler cannot see through the inlined calls.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

std::atomic<long> g_Allocations{0};

} // namespace

void* operator new(std::size_t size) {
    g_Allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

class ICounter : public IObject {
public:
    virtual void Bump() = 0;
};

// A composite: a vector of children wired to it, with a value setter of its own.
class INode : public IVector<CPELTPtr<IObject>> {
public:
    virtual void Bump() = 0;
};

class CNode : public CPELT,
              public CModifiedFlagHandler,
              public CObjectVector<INode>,
              public IModified,
              public IEvent,
              public IModifiedEventHandler {
public:
    static CPELTPtr<INode> Create() {
        auto* node = new CNode;
        CPELTPtr<INode> held(static_cast<INode*>(node));
        node->SwitchNotificationOn();
        return held;
    }
    CPELTPtr<IObject> Clone() const override { return nullptr; }
    PELT_IMPLEMENT_REFCOUNT
    PELT_FORWARD_MODIFIED_FLAG_HANDLER
    PELT_FORWARD_RESET_MODIFIED
    void Add(const CPELTPtr<IObject>& item) override {
        SetModifiedHandlerToObject(item);
        CObjectVector<INode>::Add(item);
    }
    void Bump() override { SetModifiedFlag(true); }

protected:
    CNode() { CreateModifiedCallback(static_cast<IModifiedEventHandler*>(this)); }
    CPELTPtr<IObject> GetModifiedObject() override {
        return CPELTPtr<IObject>(static_cast<INode*>(this));
    }
};

class CListener : public CEventHandler, public IModifiedEventHandler {
public:
    CPELTPtr<IObject> Clone() const override { return nullptr; }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 0; }
    int64_t GetEventHandlerID() const override { return CEventHandler::GetEventHandlerID(); }
    void OnModified(const CPELTPtr<IObject>&) override { ++calls; }
    void OnModifiedChanged(const CPELTPtr<IObject>&) override {}
    long calls = 0;
};

// The reference's handlers: the same virtual call, reached directly.
struct IPlain {
    virtual ~IPlain() = default;
    virtual void OnModified(const void* object) = 0;
};
struct CPlainListener : IPlain {
    void OnModified(const void*) override { ++calls; }
    long calls = 0;
};
struct CPlainForward : IPlain {
    void OnModified(const void*) override { ++calls; }
    long calls = 0;
};

template <class Work> double BestPerCall(Work work) {
    double best = 1e300;
    for (int batch = 0; batch < 5; ++batch) {
        int rounds = 0;
        double elapsed = 0;
        const auto t0 = std::chrono::steady_clock::now();
        do {
            for (int i = 0; i < 1000; ++i)
                work();
            rounds += 1000;
            elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        } while (elapsed < 0.05);
        best = std::min(best, elapsed / rounds);
    }
    return best;
}

void BM_ModifiedEventThroughThreeLevels(benchmark::State& state) {
    CPELTPtr<INode> grand = CNode::Create(), parent = CNode::Create(), leaf = CNode::Create();
    parent->Add(leaf);
    grand->Add(parent);
    std::vector<CListener> listeners(12);
    CPELTPtr<INode> levels[3] = {grand, parent, leaf};
    for (int i = 0; i < 12; ++i)
        CPELTPtr<IEvent>(levels[i % 3])
            ->AddEventHandler(CPELTPtr<IEventHandler>(static_cast<IEventHandler*>(&listeners[i])));

    std::vector<CPlainListener> plain(12);
    CPlainForward forwards[2];
    std::vector<IPlain*> calls;
    for (int i = 0; i < 14; ++i)
        calls.push_back(i < 2 ? static_cast<IPlain*>(&forwards[i])
                              : static_cast<IPlain*>(&plain[i - 2]));

    INode* raw = leaf.Get();
    auto notify = [&] { raw->Bump(); };
    auto reference = [&] {
        for (IPlain* h : calls)
            h->OnModified(raw);
        benchmark::ClobberMemory();
    };
    notify(); // everything modified from here on: one OnModified walk per level
    const long before = g_Allocations.load();
    long notifications = 0;
    for (auto _ : state) {
        notify();
        ++notifications;
    }
    const long allocations = g_Allocations.load() - before;
    const double ours = BestPerCall(notify);
    const double ref = BestPerCall(reference);
    state.counters["notifications/s"] =
        benchmark::Counter(static_cast<double>(notifications), benchmark::Counter::kIsRate);
    state.counters["allocs/notification"] =
        static_cast<double>(allocations) / static_cast<double>(notifications);
    state.counters["ratio_to_reference"] = ours / ref;
    if (listeners[0].calls == 0 || plain[0].calls == 0)
        state.SkipWithError("no calls arrived");
}
BENCHMARK(BM_ModifiedEventThroughThreeLevels);

} // namespace
