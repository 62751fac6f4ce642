// shaders_show.cpp - general GLSL files for the show's scripts: lit model
// surfaces for the object effect (which sets "light" and "intensity"), a
// mirror surface for cube maps, the skinning program for the bones effect,
// the greetings ring, and two animated surfaces (plasma, tunnel) whose phase
// is the object's intensity. The texts are the committed files
// (ShaderSource); this is their asset list.
#include "assets.h"
#include "shaders.h"

namespace NShowGen {

void AddShowShaderAssets(std::vector<CAsset>& assets) {
    // The object effect hands the light as (position, range) and an intensity.
    // It has no separate model matrix to give, so the light position is taken in
    // the model's own coordinates (the space of its vertices).
    AddText(assets, "data/shaders/lit.glsl",
            "Model surface for the object effect: material colour, per-pixel diffuse and "
            "specular from \"light\" (position in model coordinates, range) times \"intensity\", "
            "ambient 0.2.",
            kShaderFormat, [] { return ShaderSource("lit.glsl"); });
    AddText(assets, "data/shaders/lit_textured.glsl",
            "As lit.glsl, times the texture on unit 0 (alpha from texture and material).",
            kShaderFormat, [] { return ShaderSource("lit_textured.glsl"); });
    // Reflection in the model's own coordinates: for an object that is not
    // turned these are world directions, the axes a generated cube map's faces
    // were rendered along, so the mirror shows what stands round it.
    AddText(assets, "data/shaders/chrome.glsl",
            "Mirror surface for the object effect: the cube map on unit 0 reflected in the model's "
            "coordinates (world directions for an unturned object, as a generated cube map is "
            "rendered), times the material colour, brighter at grazing angles, glint from \"light\" "
            "times \"intensity\".",
            kShaderFormat, [] { return ShaderSource("chrome.glsl"); });
    // GPU skinning for the bones effect: up to four weights per vertex, each a
    // joint-local position with its bias and a matrix slot of the current joint
    // group. "Bones" are the joints' world matrices (weight positions to model
    // space), "JointNormals" the skinning matrices (bind-pose normals to the
    // pose). The effect binds a cube map on unit 0: the skin reflects it.
    AddText(assets, "data/shaders/skin.glsl",
            "Skinning program for shadermesh/bones: attributes PosWeight0-3, Joints, Normal; "
            "uniforms Bones[8], JointNormals[8]; chrome look from the cube map on unit 0.",
            kShaderFormat, [] { return ShaderSource("skin.glsl"); });
    // The greetings ring is drawn in each mesh's material colour with no
    // uniforms set: a glowing rim around a darker core.
    AddText(assets, "data/shaders/ring.glsl",
            "Glowing rim shading in the material colour, no uniforms (for the greetings ring).",
            kShaderFormat, [] { return ShaderSource("ring.glsl"); });
    // Animated surfaces take their phase from "intensity", which the object
    // effect reads every frame from a script value (for example a scene's master
    // channel that rises with time).
    AddText(assets, "data/shaders/plasma.glsl",
            "Animated rainbow plasma over the mesh's texture coordinates; phase = \"intensity\".",
            kShaderFormat, [] { return ShaderSource("plasma.glsl"); });
    AddText(assets, "data/shaders/tunnel.glsl",
            "Endless tunnel on a quad (texture coordinates 0..1): the texture on unit 0 wrapped "
            "round the walls, travel = \"intensity\", darker towards the centre.",
            kShaderFormat, [] { return ShaderSource("tunnel.glsl"); });
}

void AddShaderAssets(std::vector<CAsset>& assets) {
    AddFixedShaderAssets(assets);
    AddShowShaderAssets(assets);
}

} // namespace NShowGen
