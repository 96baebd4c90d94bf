#pragma once
// A small pool of apartment threads: objects that must not live on the main thread are
// made on one of them (in turn) and reached from other threads through apartment calls
// (CallInApartment, WrapForApartment). Each thread serves the calls queued to its
// apartment until the pool ends; calls still queued then are dropped.

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "platform/com/Apartment.h"

namespace platform::com {

class ApartmentPool {
public:
    // At least one thread.
    explicit ApartmentPool(size_t threads);
    // Ends the threads and waits for them.
    ~ApartmentPool();
    ApartmentPool(const ApartmentPool&) = delete;
    ApartmentPool& operator=(const ApartmentPool&) = delete;

    // The apartments in turn.
    std::shared_ptr<Apartment> Next();
    size_t Size() const { return threads_.size(); }

private:
    struct Thread {
        std::thread thread;
        std::shared_ptr<Apartment> apartment;
    };
    std::vector<Thread> threads_;
    std::atomic<bool> stopping_{false};
    std::atomic<size_t> next_{0};
};

} // namespace platform::com
