// shaders_source.cpp - reading the committed shader files the generator
// copies. SHOWGEN_SHADER_DIR (set by the build) is the source tree's
// show/data/shaders folder.
#include "shaders.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace NShowGen {

std::string ShaderSource(const std::string& fileName) {
    std::string path = std::string(SHOWGEN_SHADER_DIR) + "/" + fileName;
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read the shader source '" + path + "'");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw std::runtime_error("cannot read the shader source '" + path + "'");
    return text;
}

} // namespace NShowGen
