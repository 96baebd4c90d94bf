#pragma once
// The process queue: other programs hand the main program analyses (a path or a name,
// and optionally a method) to process in the background. A client creates a
// `ProcessQueuer` and calls `ProcessAnalysis`; the object's worker thread takes the jobs
// one after the other and drives the program's own application object: before each job
// it closes the open analyses that have no unsaved changes, then it opens the analysis,
// loads the method, runs its script, hands it to the interpretation program unless its
// first spectrum is a fragment segment, and marks it saved. A failure is one line of the
// error manager's log (0xC8200091: analysis, function, description); the job's other
// steps still run, and a job with a failed step keeps its modified flag, so that the next
// job does not close it. Listeners learn of every job added and taken through `OnChange`.
//
// Threads: the queue objects live on a small pool of apartment threads, never on the main
// thread; clients reach them through apartment proxies (the class object hands out one).
// The worker thread is an apartment of its own and calls the application object, which
// stays on the main thread, through apartment calls. The job list is the only state that
// two threads touch; it has its own lock. What the original posted to a hidden window
// (fire OnChange, release a job's reference) is posted to the object's own apartment.
//
// Lifetime: each job holds a reference on its object until it is done, so releasing the
// client's last reference lets the queued jobs finish; then the worker ends and the
// object goes. A worker that could not reach the application object ends at once; from
// then on `ProcessAnalysis` refuses jobs instead of holding references nobody releases.

#include "app/Quantview/automation/AutomationObject.h"

#include "interfaces/PeakoraProcessQueuer.h"

#include "platform/com/Apartment.h"
#include "platform/com/ConnectionPoint.h"
#include "platform/sync/Event.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace VEXA::PEAKORA {

class CSIProcessQueuer final : public CAutomationObject<CSIProcessQueuer, Peakora::ProcessQueuer>,
                               public platform::com::IConnectionPointContainer {
public:
    using BSTR = platform::com::BSTR;
    using IDispatch = platform::com::IDispatch;

    // One job: the text given to ProcessAnalysis and the method (may be empty).
    struct CQueueItem {
        std::string m_strAnalysis;
        std::string m_strMethod;
    };

    // The waiting jobs in arrival order; every member takes the queue's own lock.
    class CQueue {
    public:
        void Push(const CQueueItem& item);
        // Removes the first job into item; false when there is none.
        bool TakeFirst(CQueueItem& item);
        bool IsEmpty() const;
        size_t Count() const;
        // Per job the analysis, a tab, the method and "\r\n"; empty for no job.
        std::string GetItems() const;

    private:
        mutable std::mutex m_Mutex;
        std::deque<CQueueItem> m_Items;
    };

    CSIProcessQueuer(std::shared_ptr<platform::com::Apartment> home,
                     std::shared_ptr<platform::com::Apartment> application);
    ~CSIProcessQueuer() override;

    static const CAutomationTable<CSIProcessQueuer>& Table();
    // Gives the module the class object: it makes each object on a thread of the pool and
    // hands out a proxy for it; the application object is the one of the creating thread's
    // apartment (the main thread, which serves the bus).
    static void RegisterClassObject();
    static platform::com::IClassFactory* ClassObject();

    // The error manager's interface in the global interface table (0: none), put there by
    // the program when it connected at start-up.
    static void SetErrorManagerCookie(uint32_t cookie);
    // How long a call the application rejects is retried (every 100 ms) before the worker
    // gives up and logs it; one minute unless a test sets it.
    static void SetRetryLimit(std::chrono::milliseconds limit);
    // Queue objects alive in the process, and a function called (on the object's thread)
    // each time the last of them went: a program started for clients ends only then.
    static size_t LiveObjects();
    static void SetLastObjectGoneCallback(std::function<void()> callback);

    // IUnknown for both bases.
    HRESULT QueryInterface(const platform::com::IID& iid, void** object) override {
        return CAutomationObject::QueryInterface(iid, object);
    }
    platform::com::ULONG AddRef() override { return CAutomationObject::AddRef(); }
    platform::com::ULONG Release() override { return CAutomationObject::Release(); }
    HRESULT FindConnectionPoint(const platform::com::IID& iid,
                                platform::com::IConnectionPoint** point) override;

    HRESULT get_Entries(BSTR* pVal);
    HRESULT get_Count(int32_t* pVal);
    HRESULT get_Application(IDispatch** ppApplication);
    HRESULT ProcessAnalysis(BSTR analysis, BSTR method);

    // Starts the worker; E_FAIL when the thread cannot be started.
    HRESULT FinalConstruct() override;

protected:
    // Stops the worker and waits for it.
    void FinalRelease() override;
    void* FindInterface(const platform::com::IID& iid) override;

private:
    // What one dispatch call of the worker gave: the result and, for a refusal that
    // carried error information, its description and code.
    struct CCallResult {
        HRESULT hr = platform::com::S_OK;
        platform::com::Variant value;
        bool bErrorInfo = false;
        std::string strDescription;
        HRESULT scode = platform::com::S_OK;
        bool Failed() const { return platform::com::FAILED(hr); }
    };

    void WorkerMain();
    // Step 2 (the analyses without unsaved changes closed) and step 3 (one job).
    void CloseUnmodifiedAnalyses(IDispatch* analyses, const std::string& job);
    void ProcessJob(IDispatch* analyses, const CQueueItem& job);
    // A call with the retry of rejected calls.
    CCallResult Call(IDispatch* object, platform::com::DISPID member, uint16_t flags,
                     std::vector<platform::com::Variant> args = {});
    HRESULT Retry(const std::function<HRESULT()>& call);
    // Logs a failure that carries error information (or a retry given up), else nothing.
    void LogFailure(const char* function, const std::string& analysis, const CCallResult& result);
    static void Log(const char* function, const std::string& analysis, const std::string& text);
    // The application object of the program, called in its own apartment.
    HRESULT CreateApplication(platform::com::ComPtr<IDispatch>& application);

    // What the original's hidden window did, in this object's apartment.
    void PostChange();
    void PostRelease();
    void FireOnChange();

    std::shared_ptr<platform::com::Apartment> m_pHome;
    std::shared_ptr<platform::com::Apartment> m_pApplicationApartment;
    CQueue m_Queue;
    std::thread m_Worker;
    platform::sync::Event m_Work;           // a job was added
    platform::sync::Event m_Quit;           // the worker is to end
    platform::sync::Event m_Done;           // the worker has ended
    platform::sync::Event m_Stopping{true}; // ends a retry's pause at once
    std::mutex m_EndMutex;                  // orders a job's arrival against the worker's end
    bool m_bWorkerEnded = false;
    platform::com::ConnectionPoint m_Events{this, Peakora::DIID__ISIProcessQueuerEvents};
};

} // namespace VEXA::PEAKORA
