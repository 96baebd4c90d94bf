#pragma once
// Shared pieces of the fuzz targets: a private scratch folder for readers that take a
// path, and the input as text.

#include <cstddef>
#include <cstdint>
#include <string>

namespace suite::fuzz {

// A folder of this process, made at the first call (below $TMPDIR).
const std::string& Scratch();

inline std::string Text(const uint8_t* data, size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

// A property every input must keep; aborts (a finding) when it does not.
void Require(bool property, const char* what);

} // namespace suite::fuzz
