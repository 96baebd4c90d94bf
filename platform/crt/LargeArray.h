#pragma once
// Large arrays written whole right after they are made (an intensity file read into
// memory, a mass axis computed at open). Their first write takes a page fault for every
// 4 KiB, several milliseconds at a million points; backed by the kernel's 2 MiB pages
// where it offers them on request, the same array takes one fault per 2 MiB. Only how
// the memory is mapped differs: sizes and values are what std::vector::resize gives.

#include <cstddef>
#include <vector>

namespace platform::crt {

// values.resize(count). Where values needs more memory, the new memory is asked for large
// pages while its zeros are first written, and the request is withdrawn after, so that
// memory freed later in the same range is not filled up again by the kernel. A system
// without such pages answers the request with no and the usual pages serve.
void ResizeOnLargePages(std::vector<double>& values, std::size_t count);

} // namespace platform::crt
