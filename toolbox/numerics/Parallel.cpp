#include "toolbox/numerics/Parallel.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace VEXA::QUOR {

namespace {

std::atomic<int> g_override{0};

int DefaultWorkers() {
    static const int workers = [] {
        if (const char* text = std::getenv("KORVANE_THREADS")) {
            char* end = nullptr;
            const long value = std::strtol(text, &end, 10);
            if (end != text && *end == '\0' && value >= 1)
                return static_cast<int>(std::min(value, 256L));
        }
        return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    }();
    return workers;
}

} // namespace

int WorkerCount() {
    const int count = g_override.load(std::memory_order_relaxed);
    return count > 0 ? count : DefaultWorkers();
}

void SetWorkerCount(int count) {
    g_override.store(std::max(count, 0), std::memory_order_relaxed);
}

namespace {

// One ParallelFor call: its parts are taken one by one by whoever comes first, the
// calling thread included, so a worker that the system has not yet scheduled holds
// nobody up: the caller waits only for parts already being run.
struct SJob {
    const std::function<void(size_t, size_t)>* body = nullptr;
    size_t first = 0, items = 0, parts = 0;
    std::atomic<size_t> next{0};
    size_t done = 0;  // under the pool's lock
    size_t users = 0; // workers holding the job, under the pool's lock
    std::exception_ptr failure;
};

thread_local bool t_inPool = false;

class CPool {
public:
    // Runs the job's parts with up to `helpers` pool threads; returns when all are done.
    void Run(SJob& job, size_t helpers) {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            while (m_threads.size() < helpers)
                m_threads.emplace_back(
                    [this] { Loop(); }); // never joined: the pool lives as long as the process
            m_job = &job;
            ++m_generation;
        }
        m_wake.notify_all();
        Work(job);
        std::unique_lock<std::mutex> lock(m_lock);
        m_finished.wait(lock, [&] { return job.done == job.parts && job.users == 0; });
        m_job = nullptr;
    }

    std::mutex& Callers() { return m_callers; }

private:
    void Work(SJob& job) {
        for (;;) {
            const size_t part = job.next.fetch_add(1);
            if (part >= job.parts)
                return;
            const size_t begin = job.first + job.items * part / job.parts;
            const size_t end = job.first + job.items * (part + 1) / job.parts;
            std::exception_ptr failure;
            try {
                (*job.body)(begin, end);
            } catch (...) {
                failure = std::current_exception();
            }
            std::lock_guard<std::mutex> lock(m_lock);
            if (failure && !job.failure)
                job.failure = failure;
            if (++job.done == job.parts)
                m_finished.notify_all();
        }
    }

    void Loop() {
        t_inPool = true;
        uint64_t seen = 0;
        for (;;) {
            SJob* job = nullptr;
            {
                std::unique_lock<std::mutex> lock(m_lock);
                m_wake.wait(lock, [&] { return m_generation != seen; });
                seen = m_generation;
                job = m_job;
                if (job)
                    ++job->users;
            }
            if (!job)
                continue;
            Work(*job);
            std::lock_guard<std::mutex> lock(m_lock);
            if (--job->users == 0)
                m_finished.notify_all();
        }
    }

    std::mutex m_callers; // one job at a time; another caller runs its parts itself
    std::mutex m_lock;
    std::condition_variable m_wake, m_finished;
    std::vector<std::thread> m_threads;
    SJob* m_job = nullptr;
    uint64_t m_generation = 0;
};

CPool& Pool() {
    static CPool* pool = new CPool(); // never destroyed, see Run
    return *pool;
}

} // namespace

void ParallelFor(size_t first, size_t last, size_t minimumPerWorker,
                 const std::function<void(size_t, size_t)>& body) {
    if (last <= first)
        return;
    const size_t items = last - first;
    const size_t byWork = items / std::max<size_t>(minimumPerWorker, 1);
    const size_t parts = std::min<size_t>(static_cast<size_t>(WorkerCount()), byWork);
    SJob job;
    job.body = &body;
    job.first = first;
    job.items = items;
    job.parts = std::max<size_t>(parts, 1);
    CPool& pool = Pool();
    std::unique_lock<std::mutex> caller(pool.Callers(), std::defer_lock);
    if (parts < 2 || t_inPool || !caller.try_lock()) {
        // One part, a part of another call, or the pool busy with another caller's work:
        // the parts run here, in order.
        std::exception_ptr failure;
        for (size_t part = 0; part < job.parts; ++part) {
            try {
                body(first + items * part / job.parts, first + items * (part + 1) / job.parts);
            } catch (...) {
                if (!failure)
                    failure = std::current_exception();
            }
        }
        if (failure)
            std::rethrow_exception(failure);
        return;
    }
    try {
        pool.Run(job, parts - 1);
    } catch (const std::system_error&) {
        // No thread to be had: what the pool could not start runs here.
        for (size_t part = job.next.fetch_add(1); part < job.parts; part = job.next.fetch_add(1))
            body(first + items * part / job.parts, first + items * (part + 1) / job.parts);
        return;
    }
    if (job.failure)
        std::rethrow_exception(job.failure);
}

} // namespace VEXA::QUOR
