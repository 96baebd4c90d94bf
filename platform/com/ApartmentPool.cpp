#include "platform/com/ApartmentPool.h"

#include <future>

namespace platform::com {

ApartmentPool::ApartmentPool(size_t threads) {
    threads_.resize(threads == 0 ? 1 : threads);
    for (Thread& t : threads_) {
        std::promise<std::shared_ptr<Apartment>> made;
        std::future<std::shared_ptr<Apartment>> apartment = made.get_future();
        t.thread = std::thread([this, &made] {
            CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
            std::shared_ptr<Apartment> own = Apartment::Current();
            made.set_value(own);
            own->WaitServing([this] { return stopping_.load(); });
            CoUninitialize();
        });
        t.apartment = apartment.get();
    }
}

ApartmentPool::~ApartmentPool() {
    stopping_ = true;
    // A posted call wakes a thread that waits for work, so that it sees the flag.
    for (Thread& t : threads_)
        t.apartment->Post([] {});
    for (Thread& t : threads_)
        if (t.thread.joinable())
            t.thread.join();
}

std::shared_ptr<Apartment> ApartmentPool::Next() {
    return threads_[next_++ % threads_.size()].apartment;
}

} // namespace platform::com
