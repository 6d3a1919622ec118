#pragma once
// Two premultiplied ARGB32 pixels at a time as eight 16-bit lanes (b, g, r, a, b, g, r, a in
// memory order), for the kernels that blend and tone whole rows.
#include <cstdint>
#include <cstring>

namespace tavo::render::lanes {

using Lanes = std::uint16_t __attribute__((vector_size(16)));
using Bytes = std::uint8_t __attribute__((vector_size(8)));

inline Lanes widen(std::uint64_t two_pixels) {
    Bytes bytes;
    std::memcpy(&bytes, &two_pixels, sizeof bytes);
    return __builtin_convertvector(bytes, Lanes);
}

inline std::uint64_t narrow(Lanes lanes) {
    const Bytes bytes = __builtin_convertvector(lanes, Bytes);
    std::uint64_t two_pixels;
    std::memcpy(&two_pixels, &bytes, sizeof two_pixels);
    return two_pixels;
}

// Whether the processor runs AVX2, for kernels built twice: for it and for the x86-64 baseline.
inline bool processor_has_avx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

}  // namespace tavo::render::lanes
