// shaders.h - the GLSL files of the show, split into the fixed-name files
// the player loads itself and the general ones a script names.
//
// The committed files under show/data/shaders/ are the one source of the
// shaders: the generator copies them (byte for byte) and adds only their
// entries in the asset list. Edit a shader there, not here.
#pragma once

#include "assets.h"

#include <string>

namespace NShowGen {

constexpr const char* kShaderFormat = "GLSL 1.10 text, \"#vertexshader\"/\"#fragmentshader\" sections";

// The text of show/data/shaders/<fileName> in the source tree; throws
// std::runtime_error naming the file when it cannot be read.
std::string ShaderSource(const std::string& fileName);

void AddFixedShaderAssets(std::vector<CAsset>& assets);
void AddShowShaderAssets(std::vector<CAsset>& assets);

} // namespace NShowGen
