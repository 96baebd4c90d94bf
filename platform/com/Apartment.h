#pragma once
// Single-threaded apartments. Objects live on the thread that made them; a call from
// another thread is queued to that thread and runs there between its other work. While
// a thread waits for the answer to a call it made, it goes on serving calls queued to
// it, nested, last in first out, so two threads (or two programs) that call each other
// back do not deadlock.
//
// A thread that runs an event loop (the bus layer's Qt loop) installs a message loop so
// that queued calls are served by that loop; other threads wait on a condition variable.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "platform/com/Dispatch.h"

namespace platform::com {

inline constexpr uint32_t kInfiniteWait = 0xFFFFFFFFu;

class IMessageLoop {
public:
    virtual ~IMessageLoop() = default;
    // Called from any thread after a call was queued to the apartment.
    virtual void Wake() = 0;
    // Runs the loop (serving the apartment's queue with Apartment::ServePending) until
    // done() holds or the time-out passes; returns done().
    virtual bool RunUntil(const std::function<bool()>& done, uint32_t timeoutMs) = 0;
};

class Apartment : public std::enable_shared_from_this<Apartment> {
public:
    // The calling thread's apartment, made on first use.
    static std::shared_ptr<Apartment> Current();

    // Queues a call; false when the apartment has ended (the call is dropped).
    bool Post(std::function<void()> call);
    // Runs the calls queued so far on the calling thread (which must be the apartment's);
    // the number run.
    size_t ServePending();
    // Serves queued calls until done() holds or the time-out passes; returns done().
    bool WaitServing(const std::function<bool()>& done, uint32_t timeoutMs = kInfiniteWait);
    // The loop that serves this apartment; null restores the built-in wait.
    void SetMessageLoop(IMessageLoop* loop);
    // The loop installed now, or null (a layer that installs one only where none is).
    IMessageLoop* GetMessageLoop() const;

    bool Alive() const;
    bool IsCurrent() const { return std::this_thread::get_id() == thread_; }
    std::thread::id Thread() const { return thread_; }
    // Ends the apartment: later posts fail; queued calls are dropped.
    void End();
    // Depth of nested waits now running on this apartment.
    int NestingDepth() const { return depth_; }

    struct State;
    explicit Apartment(std::thread::id thread);
    ~Apartment();

private:
    std::thread::id thread_;
    std::unique_ptr<State> state_;
    int depth_ = 0;
};

// Runs call on the apartment's thread and waits for it, serving the calling thread's
// own apartment meanwhile. RPC_E_DISCONNECTED when the apartment has ended.
HRESULT CallInApartment(const std::shared_ptr<Apartment>& target,
                        const std::function<HRESULT()>& call, uint32_t timeoutMs = kInfiniteWait);

// An IDispatch for use outside the object's apartment: it can be called from any thread
// and forwards every call to home. Objects that are IAgileObject are returned as they are.
// An enumerator (IEnumVARIANT without IDispatch, as _NewEnum hands out) gets a proxy of
// its own whose items come wrapped for home in turn; so nothing that a call through the
// proxy hands back can be called on the wrong thread. A value that cannot be wrapped
// fails the call instead of passing through bare.
HRESULT WrapForApartment(IUnknown* object, const std::shared_ptr<Apartment>& home, REFIID iid,
                         void** out);

// COM-style initialisation of the calling thread as a single-threaded apartment.
inline constexpr uint32_t COINIT_APARTMENTTHREADED = 0x2;
HRESULT CoInitialize(void* reserved = nullptr);
HRESULT CoInitializeEx(void* reserved, uint32_t flags);
void CoUninitialize();

// The global interface table: interfaces made available to every thread of the process.
struct IGlobalInterfaceTable : IUnknown {
    static constexpr IID kIid = MakeGuid("00000146-0000-0000-C000-000000000046");
    using BaseInterface = IUnknown;
    virtual HRESULT RegisterInterfaceInGlobal(IUnknown* object, REFIID iid, uint32_t* cookie) = 0;
    virtual HRESULT RevokeInterfaceFromGlobal(uint32_t cookie) = 0;
    // From the registering apartment (or for an agile object): the object itself; from
    // another thread: a proxy that calls it in its apartment (IDispatch and IUnknown).
    virtual HRESULT GetInterfaceFromGlobal(uint32_t cookie, REFIID iid, void** object) = 0;
};
inline constexpr CLSID CLSID_StdGlobalInterfaceTable =
    MakeGuid("00000323-0000-0000-C000-000000000046");
// The process's table (also what CoCreateInstance of CLSID_StdGlobalInterfaceTable gives).
HRESULT GetGlobalInterfaceTable(IGlobalInterfaceTable** table);

} // namespace platform::com
