/*
 * Growth goes into a second vector, whose reserve gets memory without writing it, so the advice is
 * in place before resize writes the zeros.
 */
#include "platform/crt/LargeArray.h"

#include <algorithm>
#include <cstdint>

#include <sys/mman.h>

namespace platform::crt {

namespace {

constexpr std::uintptr_t kLargePage = std::uintptr_t{1} << 21;

} // namespace

void ResizeOnLargePages(std::vector<double>& values, std::size_t count) {
    if (values.capacity() >= count) {
        values.resize(count);
        return;
    }
    std::vector<double> grown;
    grown.reserve(count);
    // Only whole large pages inside the new memory: nothing outside it is advised.
    const auto begin = reinterpret_cast<std::uintptr_t>(grown.data());
    // The start rounds up and the end down to 2 MiB; an array covering no whole large page leaves
    // to at or below from and gets no advice.
    const auto from = (begin + kLargePage - 1) & ~(kLargePage - 1);
    const auto to = (begin + count * sizeof(double)) & ~(kLargePage - 1);
    void* const first = reinterpret_cast<void*>(from);
    const bool advised = to > from && ::madvise(first, to - from, MADV_HUGEPAGE) == 0;
    grown.resize(count);
    if (advised)
        ::madvise(first, to - from, MADV_NOHUGEPAGE);
    std::copy(values.begin(), values.end(), grown.begin());
    values.swap(grown);
}

} // namespace platform::crt
