// shaders_show.cpp - general GLSL files for the show's scripts: lit model
// surfaces for the object effect (which sets "light" and "intensity"), the
// skinning program for the bones effect, the greetings ring, and two
// animated surfaces (plasma, tunnel) whose phase is the object's intensity.
#include "assets.h"
#include "shaders.h"

namespace NShowGen {

namespace {

// The object effect hands the light as (position, range) and an intensity.
// It has no separate model matrix to give, so the light position is taken in
// the model's own coordinates (the space of its vertices).
const char* const kLit = R"(// lit.glsl - per-pixel lit surface in the mesh's material colour.
// Uniforms: light = (position in model coordinates, range; range <= 0 means
// no falloff), intensity = light strength (0 leaves only the ambient term).
#version 110
uniform vec4 light;
uniform float intensity;
varying vec3 normal;
varying vec3 toLight;
varying vec3 toEye;

#vertexshader
void main()
{
    normal = gl_Normal;
    toLight = light.xyz - gl_Vertex.xyz;
    // The eye sits at the origin of eye space; bring it back to model space.
    vec4 eye = gl_ModelViewMatrixInverse * vec4(0.0, 0.0, 0.0, 1.0);
    toEye = eye.xyz / eye.w - gl_Vertex.xyz;
    gl_FrontColor = gl_Color;
    gl_BackColor = gl_Color;
    gl_TexCoord[0] = gl_MultiTexCoord0;
    gl_Position = ftransform();
}

#fragmentshader
void main()
{
    vec3 n = normalize(normal);
    vec3 l = normalize(toLight);
    vec3 v = normalize(toEye);
    if (dot(n, v) < 0.0)
        n = -n;
    float falloff = light.w > 0.0 ? clamp(1.0 - length(toLight) / light.w, 0.0, 1.0) : 1.0;
    float diffuse = max(dot(n, l), 0.0) * falloff * intensity;
    float specular = pow(max(dot(n, normalize(l + v)), 0.0), 32.0) * falloff * intensity;
    vec3 color = gl_Color.rgb * (0.2 + diffuse) + vec3(0.5 * specular);
    gl_FragColor = vec4(color, gl_Color.a);
}
)";

const char* const kLitTextured = R"(// lit_textured.glsl - per-pixel lit surface: texture (unit 0) times the
// material colour. Uniforms as lit.glsl: light = (position in model
// coordinates, range; range <= 0 means no falloff), intensity.
#version 110
uniform vec4 light;
uniform float intensity;
uniform sampler2D surface;
varying vec3 normal;
varying vec3 toLight;
varying vec3 toEye;

#vertexshader
void main()
{
    normal = gl_Normal;
    toLight = light.xyz - gl_Vertex.xyz;
    vec4 eye = gl_ModelViewMatrixInverse * vec4(0.0, 0.0, 0.0, 1.0);
    toEye = eye.xyz / eye.w - gl_Vertex.xyz;
    gl_FrontColor = gl_Color;
    gl_BackColor = gl_Color;
    gl_TexCoord[0] = gl_MultiTexCoord0;
    gl_Position = ftransform();
}

#fragmentshader
void main()
{
    vec4 texel = texture2D(surface, gl_TexCoord[0].xy);
    vec3 n = normalize(normal);
    vec3 l = normalize(toLight);
    vec3 v = normalize(toEye);
    if (dot(n, v) < 0.0)
        n = -n;
    float falloff = light.w > 0.0 ? clamp(1.0 - length(toLight) / light.w, 0.0, 1.0) : 1.0;
    float diffuse = max(dot(n, l), 0.0) * falloff * intensity;
    float specular = pow(max(dot(n, normalize(l + v)), 0.0), 32.0) * falloff * intensity;
    vec3 color = texel.rgb * gl_Color.rgb * (0.2 + diffuse) + vec3(0.4 * specular);
    gl_FragColor = vec4(color, texel.a * gl_Color.a);
}
)";

// GPU skinning for the bones effect: up to four weights per vertex, each a
// joint-local position with its bias and a matrix slot of the current joint
// group. "Bones" are the joints' world matrices (weight positions to model
// space), "JointNormals" the skinning matrices (bind-pose normals to the
// pose). The effect binds a cube map on unit 0: the skin reflects it.
const char* const kSkin = R"(// skin.glsl - GPU skinning (4 weights, 8 joint slots) with cube-map chrome.
// Attributes: PosWeight0..3 = (joint-local position, bias), Joints = slot of
// each weight, Normal = bind-pose normal. Uniforms: Bones[8] joint world
// matrices, JointNormals[8] skinning matrices. Cube map on unit 0.
#version 110
varying vec3 eyeNormal;
varying vec3 eyePosition;

#vertexshader
attribute vec4 PosWeight0;
attribute vec4 PosWeight1;
attribute vec4 PosWeight2;
attribute vec4 PosWeight3;
attribute vec4 Joints;
attribute vec4 Normal;
uniform mat4 Bones[8];
uniform mat4 JointNormals[8];

vec3 Skin(vec4 posWeight, float slot)
{
    int j = int(slot + 0.5);
    return (Bones[j] * vec4(posWeight.xyz, 1.0)).xyz * posWeight.w;
}

vec3 SkinNormal(float bias, float slot)
{
    int j = int(slot + 0.5);
    return (JointNormals[j] * vec4(Normal.xyz, 0.0)).xyz * bias;
}

void main()
{
    vec3 position = Skin(PosWeight0, Joints.x) + Skin(PosWeight1, Joints.y)
                  + Skin(PosWeight2, Joints.z) + Skin(PosWeight3, Joints.w);
    vec3 normal = SkinNormal(PosWeight0.w, Joints.x) + SkinNormal(PosWeight1.w, Joints.y)
                + SkinNormal(PosWeight2.w, Joints.z) + SkinNormal(PosWeight3.w, Joints.w);
    vec4 eye = gl_ModelViewMatrix * vec4(position, 1.0);
    eyePosition = eye.xyz;
    eyeNormal = gl_NormalMatrix * normal;
    gl_FrontColor = gl_Color;
    gl_Position = gl_ProjectionMatrix * eye;
}

#fragmentshader
uniform samplerCube environment;

void main()
{
    vec3 n = normalize(eyeNormal);
    vec3 v = normalize(eyePosition);
    if (dot(n, v) > 0.0)
        n = -n;
    vec3 r = reflect(v, n);
    vec3 env = textureCube(environment, r).rgb;
    float fresnel = 0.35 + 0.65 * pow(1.0 - max(dot(n, -v), 0.0), 3.0);
    float key = max(dot(n, normalize(vec3(0.4, 0.7, 0.6))), 0.0);
    vec3 color = env * fresnel + vec3(0.08) * key;
    gl_FragColor = vec4(color, 1.0);
}
)";

// The greetings ring is drawn in each mesh's material colour with no
// uniforms set: a glowing rim around a darker core.
const char* const kRing = R"(// ring.glsl - glowing rim shading in the material colour; no uniforms.
#version 110
varying vec3 eyeNormal;
varying vec3 eyePosition;

#vertexshader
void main()
{
    vec4 eye = gl_ModelViewMatrix * gl_Vertex;
    eyePosition = eye.xyz;
    eyeNormal = gl_NormalMatrix * gl_Normal;
    gl_FrontColor = gl_Color;
    gl_BackColor = gl_Color;
    gl_Position = ftransform();
}

#fragmentshader
void main()
{
    vec3 n = normalize(eyeNormal);
    vec3 v = normalize(-eyePosition);
    float facing = abs(dot(n, v));
    float rim = pow(1.0 - facing, 2.0);
    vec3 color = gl_Color.rgb * (0.35 + 0.65 * facing) + gl_Color.rgb * rim * 1.5;
    gl_FragColor = vec4(color, gl_Color.a);
}
)";

// Animated surfaces take their phase from "intensity", which the object
// effect reads every frame from a script value (for example a scene's master
// channel that rises with time).
const char* const kPlasma = R"(// plasma.glsl - animated plasma over the mesh's texture coordinates.
// Uniforms: intensity = animation phase (seconds work well), light unused.
// Output alpha is the material alpha.
#version 110
uniform float intensity;

#vertexshader
void main()
{
    gl_TexCoord[0] = gl_MultiTexCoord0;
    gl_FrontColor = gl_Color;
    gl_BackColor = gl_Color;
    gl_Position = ftransform();
}

#fragmentshader
void main()
{
    vec2 p = gl_TexCoord[0].xy * 6.2831853;
    float t = intensity;
    float s = sin(p.x * 2.0 + t) + sin(p.y * 3.0 - t * 1.3)
            + sin((p.x + p.y) * 1.5 + t * 0.7)
            + sin(length(p - vec2(3.14159)) * 2.5 - t * 1.7);
    float h = s * 0.125 + 0.5;
    vec3 color = 0.5 + 0.5 * cos(6.2831853 * (h + vec3(0.0, 0.33, 0.67)));
    gl_FragColor = vec4(color * gl_Color.rgb, gl_Color.a);
}
)";

const char* const kTunnel = R"(// tunnel.glsl - endless textured tunnel seen down its axis, drawn on a quad
// whose texture coordinates run 0..1 across it. Texture on unit 0 (a tiling
// one such as grid.tga or checker.tga). Uniforms: intensity = travel
// (texture repeats per unit), light unused.
#version 110
uniform float intensity;
uniform sampler2D walls;

#vertexshader
void main()
{
    gl_TexCoord[0] = gl_MultiTexCoord0;
    gl_FrontColor = gl_Color;
    gl_BackColor = gl_Color;
    gl_Position = ftransform();
}

#fragmentshader
void main()
{
    vec2 p = gl_TexCoord[0].xy * 2.0 - 1.0;
    float r = max(length(p), 0.001);
    float angle = atan(p.y, p.x) / 6.2831853;
    vec2 uv = vec2(angle * 4.0 + intensity * 0.1, 0.5 / r + intensity);
    vec3 texel = texture2D(walls, uv).rgb;
    float depth = clamp(r * 1.4, 0.0, 1.0);
    gl_FragColor = vec4(texel * gl_Color.rgb * depth, gl_Color.a);
}
)";

} // namespace

void AddShowShaderAssets(std::vector<CAsset>& assets) {
    AddText(assets, "data/shaders/lit.glsl",
            "Model surface for the object effect: material colour, per-pixel diffuse and "
            "specular from \"light\" (position in model coordinates, range) times \"intensity\", "
            "ambient 0.2.",
            kShaderFormat, [] { return std::string(kLit); });
    AddText(assets, "data/shaders/lit_textured.glsl",
            "As lit.glsl, times the texture on unit 0 (alpha from texture and material).",
            kShaderFormat, [] { return std::string(kLitTextured); });
    AddText(assets, "data/shaders/skin.glsl",
            "Skinning program for shadermesh/bones: attributes PosWeight0-3, Joints, Normal; "
            "uniforms Bones[8], JointNormals[8]; chrome look from the cube map on unit 0.",
            kShaderFormat, [] { return std::string(kSkin); });
    AddText(assets, "data/shaders/ring.glsl",
            "Glowing rim shading in the material colour, no uniforms (for the greetings ring).",
            kShaderFormat, [] { return std::string(kRing); });
    AddText(assets, "data/shaders/plasma.glsl",
            "Animated rainbow plasma over the mesh's texture coordinates; phase = \"intensity\".",
            kShaderFormat, [] { return std::string(kPlasma); });
    AddText(assets, "data/shaders/tunnel.glsl",
            "Endless tunnel on a quad (texture coordinates 0..1): the texture on unit 0 wrapped "
            "round the walls, travel = \"intensity\", darker towards the centre.",
            kShaderFormat, [] { return std::string(kTunnel); });
}

void AddShaderAssets(std::vector<CAsset>& assets) {
    AddFixedShaderAssets(assets);
    AddShowShaderAssets(assets);
}

} // namespace NShowGen
