/*
 * Runs analysis jobs in the background for automation clients. A client call only queues an
 * analysis and a method; the object's own worker thread takes the jobs in order and drives the
 * application through IDispatch calls. Clients are answered and events fired in the object's home
 * apartment, while the application object is made in the apartment that asked for the queue
 * object. Every queued job holds a reference to the object, so it lives until its last job is
 * done. A worker that cannot get the application's analyses ends, and from then on jobs are
 * refused.
 */
#include "app/Quantview/automation/AutoProcessQueuer.h"

#include "interfaces/PeakoraAnalysis.h"
#include "interfaces/PeakoraApplication.h"
#include "interfaces/PeakoraSpectra.h"
#include "interfaces/PeakoraSpectrum.h"

#include "platform/com/ApartmentPool.h"
#include "services/faultkeeper/client/FaultkeeperClient.h"

#include <system_error>

namespace VEXA::PEAKORA {

using namespace platform::com;

namespace {

// "While processing the analysis %1 the ProcessQueuer notifies an error in the function
// '%2': '%3'", an error.
constexpr uint32_t kQueueFailureCode = 0xC8200091u;
constexpr int32_t kSeverityError = 3;
// MascotSearch without an interpretation method: nothing to hand over, not a failure.
constexpr HRESULT kNoInterpretationMethod = MakeHResult(0x80040001u);
constexpr auto kRetryPause = std::chrono::milliseconds(100);

// Zero stands for no error manager, and Log then writes nothing. The settings here are shared by
// all queue objects and read from several threads, hence the atomics.
std::atomic<uint32_t> s_errorManagerCookie{0};
std::atomic<int64_t> s_retryLimitMs{60000};
std::atomic<size_t> s_liveObjects{0};
std::mutex s_lastGoneMutex;
std::function<void()> s_lastGone;

// The queue objects' threads. A few suffice: an object only answers its clients there,
// its jobs run on its own worker. Made on first use and kept for the process (never
// joined at exit, when a thread may still wait for a program that is ending).
ApartmentPool& Pool() {
    static ApartmentPool* pool = new ApartmentPool(4);
    return *pool;
}

// These codes mean that the called side did not accept the call, so it can be repeated without
// doing the work twice. Any other failure may come from a call that already ran.
bool Rejected(HRESULT hr) {
    return hr == RPC_E_CALL_REJECTED || hr == RPC_E_SERVERCALL_RETRYLATER ||
           hr == RPC_E_SERVERCALL_REJECTED;
}

// Gives back one reference on the object's own apartment. When already there, or when the
// apartment takes no more posts, the release happens on the calling thread, so the reference is
// not leaked.
template <class I> void ReleaseIn(const std::shared_ptr<Apartment>& home, I* object) {
    if (!object)
        return;
    if (home->IsCurrent() || !home->Post([object] { object->Release(); }))
        object->Release();
}

// The class object: the object is made on a thread of the pool and answered through a
// proxy that calls it there. The dual interface is its IDispatch.
class CProcessQueuerFactory final : public ComObject<IClassFactory> {
public:
    // The factory lives in a static pointer for the whole process; counting it as a module lock
    // would keep the module locked for just as long.
    CProcessQueuerFactory() : ComObject(ModuleLocking::NoLock) {}

    HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** object) override {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        // Two apartments are fixed here for the object's life: one from the pool as its home, and
        // the caller's, in which the application object will be created.
        std::shared_ptr<Apartment> home = Pool().Next();
        std::shared_ptr<Apartment> application = Apartment::Current();
        ComPtr<CSIProcessQueuer> made;
        HRESULT hr = CallInApartment(
            home, [&] { return CSIProcessQueuer::CreateInstance(made, home, application); });
        if (FAILED(hr))
            return hr;
        ComPtr<IDispatch> proxy;
        hr = WrapForApartment(made->GetUnknown(), home, IID_IDispatch, proxy.PutVoid());
        // The direct reference is given back before the result is tested, so it goes away whether
        // or not the proxy could be made.
        ReleaseIn(home, made.Detach());
        if (FAILED(hr))
            return hr;
        return proxy->QueryInterface(iid == Peakora::IID_ISIProcessQueuer ? IID_IDispatch : iid,
                                     object);
    }
    HRESULT LockServer(bool lock) override {
        if (lock)
            ModuleLock();
        else
            ModuleUnlock();
        return S_OK;
    }
};

ComPtr<CProcessQueuerFactory>& Factory() {
    static ComPtr<CProcessQueuerFactory> factory(new CProcessQueuerFactory());
    return factory;
}

} // namespace

// ---------------------------------------------------------------- the job list

void CSIProcessQueuer::CQueue::Push(const CQueueItem& item) {
    std::lock_guard lock(m_Mutex);
    m_Items.push_back(item);
}

// The test for an empty list and the removal happen under one lock, so the worker can use the
// return value alone as its loop condition.
bool CSIProcessQueuer::CQueue::TakeFirst(CQueueItem& item) {
    std::lock_guard lock(m_Mutex);
    if (m_Items.empty())
        return false;
    item = std::move(m_Items.front());
    m_Items.pop_front();
    return true;
}

bool CSIProcessQueuer::CQueue::IsEmpty() const {
    std::lock_guard lock(m_Mutex);
    return m_Items.empty();
}

size_t CSIProcessQueuer::CQueue::Count() const {
    std::lock_guard lock(m_Mutex);
    return m_Items.size();
}

std::string CSIProcessQueuer::CQueue::GetItems() const {
    std::lock_guard lock(m_Mutex);
    std::string text;
    // One line per waiting job: analysis, tab, method, carriage return and line feed. Jobs ("A",
    // "M") and ("B", "") give a line with A, tab, M and a line with B and a tab. The job being
    // processed has already left the list.
    for (const CQueueItem& item : m_Items)
        text += item.m_strAnalysis + "\t" + item.m_strMethod + "\r\n";
    return text;
}

// ---------------------------------------------------------------- the object

CSIProcessQueuer::CSIProcessQueuer(std::shared_ptr<Apartment> home,
                                   std::shared_ptr<Apartment> application)
    : m_pHome(std::move(home)), m_pApplicationApartment(std::move(application)) {
    ++s_liveObjects;
}

CSIProcessQueuer::~CSIProcessQueuer() {
    // The decrement and the test are one atomic step, so when several objects end together only
    // the one that reaches zero goes on to the callback.
    if (--s_liveObjects != 0)
        return;
    std::function<void()> callback;
    {
        // The callback is copied under the lock and called after it is released, so it may itself
        // call SetLastObjectGoneCallback without a deadlock.
        std::lock_guard lock(s_lastGoneMutex);
        callback = s_lastGone;
    }
    if (callback)
        callback();
}

const CAutomationTable<CSIProcessQueuer>& CSIProcessQueuer::Table() {
    using Self = CSIProcessQueuer;
    constexpr auto get = MemberKind::PropertyGet;
    static const CAutomationTable<Self> table{
        Peakora::ProcessQueuerDescription(),
        {
            {Peakora::DISPID_ProcessQueuer_Entries, get,
             [](Self& self, DispArgs&, Variant& r) {
                 BSTR text = nullptr;
                 const HRESULT hr = self.get_Entries(&text);
                 if (SUCCEEDED(hr)) {
                     // The string's ownership passes to the Variant, so it is not freed here.
                     r.vt = VT_BSTR;
                     r.bstrVal = text;
                 }
                 return hr;
             }},
            {Peakora::DISPID_ProcessQueuer_Count, get,
             [](Self& self, DispArgs&, Variant& r) {
                 int32_t count = 0;
                 const HRESULT hr = self.get_Count(&count);
                 if (SUCCEEDED(hr))
                     r = Variant(count);
                 return hr;
             }},
            {Peakora::DISPID_ProcessQueuer_Application, get,
             [](Self& self, DispArgs&, Variant& r) {
                 IDispatch* application = nullptr;
                 const HRESULT hr = self.get_Application(&application);
                 if (SUCCEEDED(hr))
                     r = Variant(application);
                 // The Variant holds its own reference, so the one returned by get_Application is
                 // released here.
                 if (application)
                     application->Release();
                 return hr;
             }},
            {Peakora::DISPID_ProcessQueuer_ProcessAnalysis, MemberKind::Method,
             [](Self& self, DispArgs& a, Variant&) {
                 return self.ProcessAnalysis(a.Bstr(0), a.Bstr(1));
             }},
        }};
    return table;
}

void CSIProcessQueuer::RegisterClassObject() {
    CAutomationModule::Instance().SetClassObject(Peakora::CLSID_ProcessQueuer, Factory().Get());
}

IClassFactory* CSIProcessQueuer::ClassObject() {
    return Factory().Get();
}

void CSIProcessQueuer::SetErrorManagerCookie(uint32_t cookie) {
    s_errorManagerCookie = cookie;
}

void CSIProcessQueuer::SetRetryLimit(std::chrono::milliseconds limit) {
    s_retryLimitMs = limit.count();
}

size_t CSIProcessQueuer::LiveObjects() {
    return s_liveObjects.load();
}

void CSIProcessQueuer::SetLastObjectGoneCallback(std::function<void()> callback) {
    std::lock_guard lock(s_lastGoneMutex);
    s_lastGone = std::move(callback);
}

void* CSIProcessQueuer::FindInterface(const IID& iid) {
    if (iid == IConnectionPointContainer::kIid)
        return static_cast<IConnectionPointContainer*>(this);
    return CAutomationObject::FindInterface(iid);
}

HRESULT CSIProcessQueuer::FindConnectionPoint(const IID& iid, IConnectionPoint** point) {
    if (!point)
        return E_POINTER;
    *point = nullptr;
    // Only the queue's event interface has a connection point; a request for any other is answered
    // with CONNECT_E_NOCONNECTION and a null result.
    if (!(iid == Peakora::DIID__ISIProcessQueuerEvents))
        return CONNECT_E_NOCONNECTION;
    return m_Events.QueryInterface(IConnectionPoint::kIid, reinterpret_cast<void**>(point));
}

HRESULT CSIProcessQueuer::get_Entries(BSTR* pVal) {
    if (!pVal)
        return E_POINTER;
    *pVal = SysAllocStringUtf8(m_Queue.GetItems());
    return S_OK;
}

HRESULT CSIProcessQueuer::get_Count(int32_t* pVal) {
    if (!pVal)
        return E_POINTER;
    *pVal = static_cast<int32_t>(m_Queue.Count());
    return S_OK;
}

// Each read goes through CoCreateInstance again instead of sharing the worker's pointer, and can
// block for as long as Retry keeps trying.
HRESULT CSIProcessQueuer::get_Application(IDispatch** ppApplication) {
    if (!ppApplication)
        return E_POINTER;
    *ppApplication = nullptr;
    ComPtr<IDispatch> application;
    const HRESULT hr = CreateApplication(application);
    if (FAILED(hr))
        return ReportError(IDS_AUTO_UNKNOWN_ERROR, hr);
    *ppApplication = application.Detach();
    return S_OK;
}

HRESULT CSIProcessQueuer::ProcessAnalysis(BSTR analysis, BSTR method) {
    {
        // A worker that ended takes no more jobs: a job's reference would never be released.
        std::lock_guard lock(m_EndMutex);
        // The flag and the push share one lock with the worker's final clearing of the list. A job
        // is therefore either seen by that clearing or refused here; none can slip in between and
        // keep its reference for good.
        if (m_bWorkerEnded)
            return ReportError(IDS_AUTO_UNKNOWN_ERROR, E_FAIL);
        AddRef(); // the job's, released when it is done
        m_Queue.Push({BstrToUtf8(analysis), BstrToUtf8(method)});
    }
    PostChange();
    // Set after the push, so the woken worker finds the job. S_OK tells the client only that the
    // job is queued; later failures go to the log.
    m_Work.Set();
    return S_OK;
}

HRESULT CSIProcessQueuer::FinalConstruct() {
    // std::thread reports a failed start by throwing, which must not leave a COM method. The flag
    // is set without the lock, as no worker exists to compete for it.
    try {
        m_Worker = std::thread([this] { WorkerMain(); });
    } catch (const std::system_error&) {
        m_bWorkerEnded = true;
        return E_FAIL;
    }
    return S_OK;
}

void CSIProcessQueuer::FinalRelease() {
    // Without a started worker there is nothing to stop, and waiting for m_Done would never end.
    if (!m_Worker.joinable())
        return;
    // Both events are needed: m_Stopping cuts short a pause in Retry, m_Quit ends the wait for new
    // jobs. The worker uses this object's members, so it must be joined before they are destroyed.
    m_Stopping.Set();
    m_Quit.Set();
    m_Done.Wait();
    m_Worker.join();
}

// ---------------------------------------------------------------- events

void CSIProcessQueuer::PostChange() {
    // Held until the event has gone out, so a posted event never outlives its object.
    ComPtr<CSIProcessQueuer> self(this);
    // The posted function holds a reference of its own. If the post is refused, the event is
    // dropped and only the local reference is left to give back.
    if (!m_pHome->Post([self] { self->FireOnChange(); }))
        ReleaseIn(m_pHome, self.Detach());
}

void CSIProcessQueuer::PostRelease() {
    // Releases the reference that ProcessAnalysis took for the job. It is posted because the last
    // release runs FinalRelease, which waits for the worker and so belongs on the home thread.
    if (!m_pHome->Post([this] { Release(); }))
        Release();
}

void CSIProcessQueuer::FireOnChange() {
    m_Events.Fire(Peakora::DISPID_ProcessQueuerEvents_OnChange, {});
}

// ---------------------------------------------------------------- the worker

HRESULT CSIProcessQueuer::Retry(const std::function<HRESULT()>& call) {
    // The limit is read once per call, so a change by SetRetryLimit applies from the next one.
    // With 60000 ms and pauses of 100 ms, a call that is rejected at once is repeated up to about
    // 600 times.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(s_retryLimitMs.load());
    for (;;) {
        // The call comes before the deadline test, so it is made at least once even with a limit
        // of zero.
        const HRESULT hr = call();
        if (!Rejected(hr) || std::chrono::steady_clock::now() >= deadline)
            return hr;
        // Waiting on the stop event instead of sleeping lets an object that is being released give
        // up at once, with the last rejection as the result.
        if (m_Stopping.Wait(static_cast<uint32_t>(kRetryPause.count())))
            return hr;
    }
}

CSIProcessQueuer::CCallResult CSIProcessQueuer::Call(IDispatch* object, DISPID member,
                                                     uint16_t flags, std::vector<Variant> args) {
    CCallResult result;
    result.hr = Retry([&] {
        EXCEPINFO info{};
        // Each attempt starts with an empty value, so nothing from a rejected one is left in the
        // result.
        result.value.Clear();
        const HRESULT hr = DispInvoke(object, member, flags, args, &result.value, &info);
        result.bErrorInfo = hr == DISP_E_EXCEPTION;
        result.strDescription = result.bErrorInfo ? BstrToUtf8(info.bstrDescription) : "";
        // With DISP_E_EXCEPTION the real code is in the exception record; otherwise it is the
        // HRESULT itself. Callers can thus compare scode in both cases.
        result.scode = result.bErrorInfo ? info.scode : hr;
        // The record's strings are freed on every attempt, after the description has been copied.
        ClearExcepInfo(&info);
        return hr;
    });
    return result;
}

HRESULT CSIProcessQueuer::CreateApplication(ComPtr<IDispatch>& application) {
    ComPtr<IDispatch> made;
    // Only the creation runs in the application's apartment. The pauses between attempts are spent
    // on the calling thread, so that apartment is free to do other work meanwhile.
    const HRESULT hr = Retry([&] {
        return CallInApartment(m_pApplicationApartment, [&] {
            return CoCreateInstance(Peakora::CLSID_Application, nullptr, CLSCTX_ALL, IID_IDispatch,
                                    made.PutVoid());
        });
    });
    if (FAILED(hr))
        return hr;
    // Called from other threads, it is called at home.
    const HRESULT wrapped =
        WrapForApartment(made.Get(), m_pApplicationApartment, IID_IDispatch, application.PutVoid());
    // The direct pointer belongs to the apartment that made it and is released there, even when
    // wrapping failed; the caller keeps just the wrapped one.
    ReleaseIn(m_pApplicationApartment, made.Detach());
    return wrapped;
}

void CSIProcessQueuer::Log(const char* function, const std::string& analysis,
                           const std::string& text) {
    const uint32_t cookie = s_errorManagerCookie.load();
    if (cookie == 0)
        return;
    ComPtr<IGlobalInterfaceTable> table;
    ComPtr<IDispatch> keeper;
    // The worker may not use another apartment's pointer directly, so it fetches one for itself
    // through the global interface table. If that fails, the message is dropped and the job goes
    // on.
    if (FAILED(GetGlobalInterfaceTable(table.Put())) ||
        FAILED(table->GetInterfaceFromGlobal(cookie, IID_IDispatch, keeper.PutVoid())))
        return;
    Faultkeeper::CFaultkeeperClient client(keeper);
    HRESULT hr = S_OK;
    // The first three strings fill %1 to %3 of the message: analysis, function and error text. The
    // outcome in hr is not looked at, since a failed log entry must not stop the queue.
    client.WriteKELMLogFileP(kQueueFailureCode, kSeverityError, {analysis, function, text, "", ""},
                             &hr);
}

void CSIProcessQueuer::LogFailure(const char* function, const std::string& analysis,
                                  const CCallResult& result) {
    // Successful results are accepted and ignored, so callers may pass one whose value merely had
    // the wrong type. A failure with neither error information nor a rejection code is not logged
    // either.
    if (!result.Failed())
        return;
    if (result.bErrorInfo)
        Log(function, analysis, result.strDescription);
    else if (Rejected(result.hr))
        // Rejected until the retry gave up: no error information, but a job was lost.
        Log(function, analysis, ErrorMessage(result.hr));
}

void CSIProcessQueuer::WorkerMain() {
    // COM is initialised per thread, and the worker's calls need it. CoUninitialize at the end is
    // its counterpart and has to come after the last interface pointer is released.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    ComPtr<IDispatch> application;
    ComPtr<IDispatch> analyses;
    // Names the step in progress, so that one LogFailure call at the end can report whichever of
    // the two start steps failed.
    const char* failedFunction = "CoCreateInstance(CLSID_Application)";
    CCallResult failure;
    failure.hr = CreateApplication(application);
    if (!failure.Failed()) {
        failedFunction = "get_Analyses";
        failure =
            Call(application.Get(), Peakora::DISPID_Application_Analyses, DISPATCH_PROPERTYGET);
        // A call that succeeds without delivering an object leaves analyses empty, and the worker
        // then ends just as after a failure.
        if (!failure.Failed() && failure.value.vt == VT_DISPATCH && failure.value.pdispVal)
            analyses = failure.value.pdispVal;
    }
    if (analyses) {
        for (;;) {
            platform::sync::Event* events[] = {&m_Work, &m_Quit};
            // The result is the position in the array: 0 for work, 1 for quit.
            if (platform::sync::Event::WaitForAny(events) == 1)
                break;
            CQueueItem job;
            // The list is emptied on each wake, so jobs pushed while another one runs are picked
            // up here without needing a wake of their own.
            while (m_Queue.TakeFirst(job)) {
                // Sent as soon as the job has left the list, since Count and Entries have changed
                // by then and not when the job is done.
                PostChange();
                CloseUnmodifiedAnalyses(analyses.Get(), job.m_strAnalysis);
                ProcessJob(analyses.Get(), job);
                // Must be the last step of a job: until then its reference keeps the object, and
                // so the queue and the events, alive.
                PostRelease();
            }
        }
    } else {
        {
            // Refuse further jobs; the jobs that came in meanwhile give back their
            // references, so that releasing the object still completes.
            std::lock_guard lock(m_EndMutex);
            // Setting the flag and clearing the list under one lock makes this final, as
            // ProcessAnalysis needs the same lock to add a job.
            m_bWorkerEnded = true;
            CQueueItem job;
            while (m_Queue.TakeFirst(job)) {
                PostChange();
                PostRelease();
            }
        }
        LogFailure(failedFunction, "", failure);
    }
    {
        std::lock_guard lock(m_EndMutex);
        m_bWorkerEnded = true;
    }
    // Released by hand, as leaving it to the end of the function would come after CoUninitialize.
    analyses.Reset();
    application.Reset();
    CoUninitialize();
    // Comes last because FinalRelease waits for it before joining the thread.
    m_Done.Set();
}

// Clears away what earlier jobs left open, before the next analysis is opened. Modified analyses
// stay, among them those whose job had a failed step. Any failure ends the clearing, but the job
// itself still runs.
void CSIProcessQueuer::CloseUnmodifiedAnalyses(IDispatch* analyses, const std::string& job) {
    for (;;) {
        CCallResult count = Call(analyses, Peakora::DISPID_Collection_Count, DISPATCH_PROPERTYGET);
        if (count.Failed()) {
            LogFailure("get_Count", job, count);
            return;
        }
        // An unexpected type counts as zero, so the inner loop is skipped and the method returns.
        const int32_t n = count.value.vt == VT_I4 ? count.value.lVal : 0;
        bool closed = false;
        // Positions start at 1, and a close shifts those behind it, so the scan restarts with a
        // new count after each one. With three analyses of which only the second is unmodified,
        // the first pass closes it, and the second pass sees two, closes none and returns.
        for (int32_t i = 1; i <= n && !closed; ++i) {
            CCallResult item =
                Call(analyses, Peakora::DISPID_Collection_Item, DISPATCH_PROPERTYGET, {Variant(i)});
            if (item.Failed() || item.value.vt != VT_DISPATCH || !item.value.pdispVal) {
                LogFailure("get_Item", job, item);
                return;
            }
            IDispatch* analysis = item.value.pdispVal;
            CCallResult modified =
                Call(analysis, Peakora::DISPID_Analysis_Modified, DISPATCH_PROPERTYGET);
            if (modified.Failed()) {
                LogFailure("get_Modified", job, modified);
                return;
            }
            if (modified.value.vt == VT_BOOL && modified.value.boolVal != VARIANT_FALSE)
                continue;
            CCallResult close = Call(analysis, Peakora::DISPID_Analysis_Close, DISPATCH_METHOD,
                                     {Variant(int32_t{Peakora::pkPromptToSaveChanges})});
            if (close.Failed()) {
                LogFailure("Close", job, close);
                return;
            }
            closed = true;
        }
        if (!closed)
            return;
    }
}

// Opens the analysis, loads the method, runs the script and, depending on the spectrum type,
// starts the search. A failed open or spectrum query ends the job; a failed step is logged and the
// remaining steps still run.
void CSIProcessQueuer::ProcessJob(IDispatch* analyses, const CQueueItem& job) {
    const std::string& name = job.m_strAnalysis;
    CCallResult opened =
        Call(analyses, Peakora::DISPID_Analyses_Open, DISPATCH_METHOD, {Variant(name)});
    if (opened.Failed()) {
        LogFailure("Open", name, opened);
        return;
    }
    if (opened.value.vt != VT_DISPATCH || !opened.value.pdispVal)
        return;
    ComPtr<IDispatch> analysis(opened.value.pdispVal);
    // A job whose step failed keeps the analysis's modified flag: the next job does not
    // close it, so its state stays to be looked at.
    bool failedStep = false;
    // Logs a failure and remembers it without ending the job, so the script runs even after a
    // method that could not be loaded.
    auto step = [&](const char* function, DISPID member, std::vector<Variant> args = {}) {
        CCallResult r = Call(analysis.Get(), member, DISPATCH_METHOD, std::move(args));
        if (r.Failed()) {
            LogFailure(function, name, r);
            failedStep = true;
        }
    };
    // An empty method means that the analysis keeps the one it has.
    if (!job.m_strMethod.empty())
        step("LoadMethod", Peakora::DISPID_Analysis_LoadMethod, {Variant(job.m_strMethod)});
    step("RunScript", Peakora::DISPID_Analysis_RunScript);

    // The spectra are fetched after the script, so the type test below sees the list as the script
    // left it.
    CCallResult spectra =
        Call(analysis.Get(), Peakora::DISPID_Analysis_Spectra, DISPATCH_PROPERTYGET);
    if (spectra.Failed() || spectra.value.vt != VT_DISPATCH || !spectra.value.pdispVal) {
        LogFailure("GetSpectra", name, spectra);
        return;
    }
    // The first spectrum alone, at position 1, decides whether the search runs. An analysis
    // without one ends here and keeps its modified flag as it stands.
    CCallResult spectrum = Call(spectra.value.pdispVal, Peakora::DISPID_Collection_Item,
                                DISPATCH_PROPERTYGET, {Variant(int32_t{1})});
    if (spectrum.Failed() || spectrum.value.vt != VT_DISPATCH || !spectrum.value.pdispVal) {
        LogFailure("GetSpectrum", name, spectrum);
        return;
    }
    CCallResult type =
        Call(spectrum.value.pdispVal, Peakora::DISPID_Spectrum_SpectrumType, DISPATCH_PROPERTYGET);
    if (type.Failed()) {
        LogFailure("GetSpectrumType", name, type);
        return;
    }
    // The search is left out for this one spectrum type. A type value that is not a VT_I4 counts
    // as different, so the search runs then.
    if (!(type.value.vt == VT_I4 && type.value.lVal == Peakora::pkZOLTSegmentSpectrum)) {
        CCallResult search =
            Call(analysis.Get(), Peakora::DISPID_Analysis_MascotSearch, DISPATCH_METHOD);
        // The test uses scode, since a code raised through error information arrives there while
        // hr says only DISP_E_EXCEPTION.
        if (search.Failed() && search.scode != kNoInterpretationMethod) {
            LogFailure("MascotSearch", name, search);
            failedStep = true;
        }
    }
    if (failedStep)
        return;
    // Clearing the flag marks the analysis as finished, so CloseUnmodifiedAnalyses closes it
    // before the next job. If this call fails, the failure is logged and the analysis stays as it
    // is.
    CCallResult reset =
        Call(analysis.Get(), Peakora::DISPID_Analysis_ResetModified, DISPATCH_METHOD);
    if (reset.Failed())
        LogFailure("ResetModified", name, reset);
}

} // namespace VEXA::PEAKORA
