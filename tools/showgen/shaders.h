// shaders.h - the GLSL files of the show, split into the fixed-name files
// the player loads itself and the general ones a script names.
#pragma once

#include "assets.h"

namespace NShowGen {

constexpr const char* kShaderFormat = "GLSL 1.10 text, \"#vertexshader\"/\"#fragmentshader\" sections";

void AddFixedShaderAssets(std::vector<CAsset>& assets);
void AddShowShaderAssets(std::vector<CAsset>& assets);

} // namespace NShowGen
