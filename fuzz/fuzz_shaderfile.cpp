// fuzz_shaderfile.cpp - the shader file splitter on arbitrary bytes: any
// line ends, markers, over-long lines and over-full sections must stay inside
// the two section buffers, and both texts stay terminated.
#include "gfx/ogldevice.h"

#include <vorn/func/stream.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    NVorn::CMemoryReader reader(data, static_cast<int>(size));
    std::vector<char> vertex(COGLDevice::kMaxShaderSection), fragment(COGLDevice::kMaxShaderSection);
    SplitShaderFile(reader, "fuzz.glsl", vertex.data(), fragment.data());
    if (!memchr(vertex.data(), 0, vertex.size()) || !memchr(fragment.data(), 0, fragment.size())) abort();
    // Both texts have one line per input line.
    size_t vertexLines = 0, fragmentLines = 0;
    for (const char* p = vertex.data(); *p; ++p) vertexLines += *p == '\n';
    for (const char* p = fragment.data(); *p; ++p) fragmentLines += *p == '\n';
    if (strlen(vertex.data()) + 1 < COGLDevice::kMaxShaderSection - COGLDevice::kMaxShaderLine &&
        strlen(fragment.data()) + 1 < COGLDevice::kMaxShaderSection - COGLDevice::kMaxShaderLine &&
        vertexLines != fragmentLines)
        abort();
    return 0;
}
