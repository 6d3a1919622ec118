#pragma once
// Converts a picture as the renderer holds it (native-endian premultiplied 0xAARRGGBB words,
// B, G, R, A bytes in memory) into planar YUV 4:2:0 for the video encoder, with the colours the
// recorder got from swscale before (within one step): BT.601 in the limited range (Y 16..235, U
// and V 16..240). Each chroma sample weighs the two columns of its 2x2 block alike and four rows
// 1:3:3:1, its block's two and one either side (the edge row repeated at the top and bottom).
// Alpha is ignored: recorded frames are opaque.
//
// Fixed-point integer arithmetic with rounding, vectorised; on x86-64 an AVX2 path is chosen at
// run time when the processor has it, the baseline (SSE2) path otherwise. Both give the same
// bytes.
#include <cstddef>
#include <cstdint>

namespace tavo {

// Three planes, each with its own distance in bytes between rows. Y is width x height; U and
// V are (width / 2) x (height / 2). Bytes past each row's width are left untouched.
struct YuvPlanes {
    std::uint8_t* y = nullptr;
    int y_line_size = 0;
    std::uint8_t* u = nullptr;
    int u_line_size = 0;
    std::uint8_t* v = nullptr;
    int v_line_size = 0;
};

enum class VectorInstructions {
    baseline,  // whatever the build targets (SSE2 on x86-64)
    avx2,
};

// Whether this processor (and this build) can run the given path.
bool vector_instructions_available(VectorInstructions instructions);

// The fastest path this processor can run.
VectorInstructions best_vector_instructions();

// Converts width x height pixels, rows stride_pixels apart. Width and height must be positive
// and even, the stride at least the width and each line size at least its plane's width;
// otherwise std::invalid_argument is thrown and nothing is written. Asking for a path the
// processor cannot run throws std::invalid_argument as well.
void convert_to_yuv420(const std::uint32_t* pixels, std::size_t stride_pixels, int width,
                       int height, const YuvPlanes& planes);
void convert_to_yuv420(const std::uint32_t* pixels, std::size_t stride_pixels, int width,
                       int height, const YuvPlanes& planes, VectorInstructions instructions);

}  // namespace tavo
