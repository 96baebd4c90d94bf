#include "toolbox/numerics/Parallel.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <exception>
#include <mutex>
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

void ParallelFor(size_t first, size_t last, size_t minimumPerWorker,
                 const std::function<void(size_t, size_t)>& body) {
    if (last <= first)
        return;
    const size_t items = last - first;
    const size_t byWork = items / std::max<size_t>(minimumPerWorker, 1);
    const size_t parts = std::min<size_t>(static_cast<size_t>(WorkerCount()), byWork);
    if (parts < 2) {
        body(first, last);
        return;
    }
    std::exception_ptr failure;
    std::mutex failureLock;
    const auto run = [&](size_t part) {
        const size_t begin = first + items * part / parts;
        const size_t end = first + items * (part + 1) / parts;
        try {
            body(begin, end);
        } catch (...) {
            std::lock_guard<std::mutex> lock(failureLock);
            if (!failure)
                failure = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(parts - 1);
    try {
        for (size_t part = 1; part < parts; ++part)
            threads.emplace_back(run, part);
    } catch (...) {
        // No thread to be had: the parts not started run here.
        for (size_t part = threads.size() + 1; part < parts; ++part)
            run(part);
    }
    run(0);
    for (std::thread& thread : threads)
        thread.join();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace VEXA::QUOR
