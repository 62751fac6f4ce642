// shaders_fixed.cpp - the GLSL files the player loads by fixed name: the
// glow blur (bloom.glsl), its bright-pass companion (bloom_pre.glsl) and the
// metaball ray marcher (meta3d.glsl). GLSL 1.10 for ARB shader objects in a
// compatibility context; the text before "#vertexshader" is shared by both
// stages, so line numbers in compiler messages are file line numbers. The
// texts are the committed files (ShaderSource); this is their asset list.
#include "assets.h"
#include "shaders.h"

namespace NShowGen {

void AddFixedShaderAssets(std::vector<CAsset>& assets) {
    // The glow effect runs this twice over a 256 x 256 copy of the frame: first
    // with scale = (1/256, 0), then with scale = (0, 1/256). Its 31 weights come
    // unnormalised (1 at the centre), so the sum is divided by their total. Only
    // light above a threshold glows (first pass), and the strength "factor" is
    // applied once (second pass), so the glow grows linearly with it.
    AddText(assets, "data/shaders/bloom.glsl",
            "Glow blur for the bloom effect: 31-tap weighted blur (weights normalised), bright "
            "pass above 0.4 in the horizontal pass, strength \"factor\" applied in the vertical pass.",
            kShaderFormat, [] { return ShaderSource("bloom.glsl"); });
    // Loaded beside the blur and free for scripts to use through a shader
    // effect: a bright pass with a 2 x 2 box prefilter, for a glow that keeps
    // only the highlights of a picture.
    AddText(assets, "data/shaders/bloom_pre.glsl",
            "Bright pass: 2 x 2 box prefilter (step from \"scale\"), keeps luma above about 0.45-0.8, "
            "gain \"factor\". Loaded by the bloom effect; usable through a shader effect.",
            kShaderFormat, [] { return ShaderSource("bloom_pre.glsl"); });
    // The metaballs effect draws one quad whose texture coordinate is the
    // corner's world-space point on the near plane and whose normal is the view
    // ray. Outside the sphere of radius sqrt(3 w / threshold) round each ball,
    // that ball adds less than threshold / 3 to the field, so a ray that misses
    // all three spheres cannot reach the surface: the march runs only over the
    // span the rays spend inside them, then bisection pins the crossing.
    AddText(assets, "data/shaders/meta3d.glsl",
            "Metaballs: marches each pixel's view ray through the field of ball[0..2] "
            "(centre, radius squared) to \"threshold\"; shaded orange/blue/pink by each ball's "
            "share, with diffuse, specular and rim light; misses are discarded.",
            kShaderFormat, [] { return ShaderSource("meta3d.glsl"); });
}

} // namespace NShowGen
