#pragma once
// A layout file whose components are nested `depth` deep (each the only child of the one
// before), written byte by byte as the layout file's records lay them out, so that no
// model of that depth has to exist to write it.

#include <cstdint>
#include <string>
#include <vector>

namespace suite::test {

inline std::vector<uint8_t> NestedLayout(int depth) {
    std::vector<uint8_t> b;
    auto raw = [&](const void* p, size_t n) {
        const auto* c = static_cast<const uint8_t*>(p);
        b.insert(b.end(), c, c + n);
    };
    auto i32 = [&](int32_t v) { raw(&v, 4); };
    auto u16 = [&](uint16_t v) { raw(&v, 2); };
    // A component record (schema 2): identifier, bounds, no transform, no properties, and
    // one child or none.
    auto component = [&](int32_t id, bool child) {
        i32(2);
        i32(id);
        for (int32_t v : {100, 100, 900, 600})
            i32(v);
        u16(0);
        i32(0);
        i32(child ? 1 : 0);
    };
    b.reserve(static_cast<size_t>(depth) * 40 + 128);
    component(0, depth > 0); // the model
    for (int level = 1; level <= depth; ++level) {
        if (level == 1) {
            u16(0xFFFF); // a new class: CODComponent, index 1
            u16(2);
            const std::string name = "CODComponent";
            u16(static_cast<uint16_t>(name.size()));
            raw(name.data(), name.size());
        } else {
            u16(0x8001);
        }
        component(level, level < depth);
    }
    for (int level = 0; level <= depth; ++level)
        u16(0); // no attached object, innermost first, the model's last
    // The model's schema, page settings without printer, no background; no grid block.
    i32(3);
    i32(2);
    i32(0);
    u16(0);
    u16(0);
    for (int32_t v : {8, 21000, 29700, 0, 0, 0, 0, 1000, 1000, 1000, 1000})
        i32(v);
    u16(0);
    return b;
}

} // namespace suite::test
