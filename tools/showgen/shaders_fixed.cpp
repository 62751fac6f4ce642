// shaders_fixed.cpp - the GLSL files the player loads by fixed name: the
// glow blur (bloom.glsl), its bright-pass companion (bloom_pre.glsl) and the
// metaball ray marcher (meta3d.glsl). GLSL 1.10 for ARB shader objects in a
// compatibility context; the text before "#vertexshader" is shared by both
// stages, so line numbers in compiler messages are file line numbers.
#include "assets.h"
#include "shaders.h"

namespace NShowGen {

namespace {

// The glow effect runs this twice over a 256 x 256 copy of the frame: first
// with scale = (1/256, 0), then with scale = (0, 1/256). Its 31 weights come
// unnormalised (1 at the centre), so the sum is divided by their total. Only
// light above a threshold glows (first pass), and the strength "factor" is
// applied once (second pass), so the glow grows linearly with it.
const char* const kBloom = R"(// bloom.glsl - separable 31-tap glow blur, horizontal then vertical.
// Uniforms: factor (glow strength), scale (texel step of this pass),
// pixelfactors (31 blur weights, centre at index 15). Texture unit 0.
#version 110
uniform sampler2D picture;
uniform float factor;
uniform vec2 scale;
uniform float pixelfactors[31];

#vertexshader
void main()
{
    gl_TexCoord[0] = gl_MultiTexCoord0;
    gl_Position = ftransform();
}

#fragmentshader
void main()
{
    vec2 uv = gl_TexCoord[0].xy;
    bool firstPass = scale.x > 0.0;
    vec3 sum = vec3(0.0);
    float total = 0.0;
    for (int i = 0; i < 31; i++) {
        vec3 c = texture2D(picture, uv + float(i - 15) * scale).rgb;
        if (firstPass)
            c = max(c - vec3(0.4), vec3(0.0)) * (1.0 / 0.6);
        sum += c * pixelfactors[i];
        total += pixelfactors[i];
    }
    vec3 glow = sum / max(total, 0.0001);
    if (!firstPass)
        glow *= factor;
    gl_FragColor = vec4(glow, 1.0);
}
)";

// Loaded beside the blur and free for scripts to use through a shader
// effect: a bright pass with a 2 x 2 box prefilter, for a glow that keeps
// only the highlights of a picture.
const char* const kBloomPre = R"(// bloom_pre.glsl - bright pass with a small box prefilter.
// Uniforms: factor (gain of what passes), scale (texel step of the
// prefilter), pixelfactors (declared for the glow interface, not used here).
// Texture unit 0.
#version 110
uniform sampler2D picture;
uniform float factor;
uniform vec2 scale;
uniform float pixelfactors[31];

#vertexshader
void main()
{
    gl_TexCoord[0] = gl_MultiTexCoord0;
    gl_Position = ftransform();
}

#fragmentshader
void main()
{
    vec2 uv = gl_TexCoord[0].xy;
    vec2 texel = vec2(abs(scale.x) + abs(scale.y)) * 0.5;
    vec3 c = texture2D(picture, uv + vec2(-texel.x, -texel.y)).rgb
           + texture2D(picture, uv + vec2( texel.x, -texel.y)).rgb
           + texture2D(picture, uv + vec2(-texel.x,  texel.y)).rgb
           + texture2D(picture, uv + vec2( texel.x,  texel.y)).rgb;
    c *= 0.25;
    float luma = dot(c, vec3(0.299, 0.587, 0.114));
    float keep = smoothstep(0.45, 0.8, luma);
    gl_FragColor = vec4(c * keep * factor, 1.0);
}
)";

// The metaballs effect draws one quad whose texture coordinate is the
// corner's world-space point on the near plane and whose normal is the view
// ray. Outside the sphere of radius sqrt(3 w / threshold) round each ball,
// that ball adds less than threshold / 3 to the field, so a ray that misses
// all three spheres cannot reach the surface: the march runs only over the
// span the rays spend inside them, then bisection pins the crossing.
const char* const kMeta3d = R"(// meta3d.glsl - three metaballs ray-marched per pixel.
// Uniforms: ball[0..2] = (centre xyz, radius squared), threshold (iso level).
// Inputs: texture coordinate 0 = ray start on the near plane (world space),
// normal = ray direction (world space).
#version 110
varying vec3 rayStart;
varying vec3 rayDir;

#vertexshader
void main()
{
    rayStart = gl_MultiTexCoord0.xyz;
    rayDir = gl_Normal;
    gl_FrontColor = gl_Color;
    gl_Position = ftransform();
}

#fragmentshader
uniform vec4 ball[3];
uniform float threshold;

float Field(vec3 p)
{
    float f = 0.0;
    for (int i = 0; i < 3; i++) {
        vec3 d = p - ball[i].xyz;
        f += ball[i].w / max(dot(d, d), 0.0001);
    }
    return f;
}

// The field, and in nearest2 the squared distance to the nearest centre.
float FieldNear(vec3 p, out float nearest2)
{
    float f = 0.0;
    nearest2 = 1.0e30;
    for (int i = 0; i < 3; i++) {
        vec3 d = p - ball[i].xyz;
        float d2 = max(dot(d, d), 0.0001);
        f += ball[i].w / d2;
        nearest2 = min(nearest2, d2);
    }
    return f;
}

void main()
{
    vec3 dir = normalize(rayDir);
    float level = max(threshold, 0.0001);
    float tNear = 1.0e9;
    float tFar = -1.0;
    // No point of the ray comes nearer a centre than the ray's line does,
    // so the field along the ray never exceeds the sum of the balls' fields
    // at those distances: below the level, the march cannot hit.
    float most = 0.0;
    for (int i = 0; i < 3; i++) {
        vec3 oc = rayStart - ball[i].xyz;
        float bound2 = 3.0 * ball[i].w / level;
        float b = dot(oc, dir);
        float c = dot(oc, oc);
        most += ball[i].w / max(c - b * b, 0.0001);
        float disc = b * b - (c - bound2);
        if (disc > 0.0) {
            float s = sqrt(disc);
            tNear = min(tNear, max(-b - s, 0.0));
            tFar = max(tFar, -b + s);
        }
    }
    if (tFar <= tNear || most < level * 0.999)
        discard;

    // March from tNear to tFar in steps of at least a 72nd of the way, and
    // longer where the field cannot reach the level: at a point of field f
    // whose nearest centre lies at distance d, no term can grow past its
    // share of the level within d (1 - sqrt(f / level)), so no surface lies
    // nearer (the same bound for every ball: term i stays below
    // level * term_i / f while its distance shrinks by less than that).
    const int steps = 72;
    float dt = (tFar - tNear) / float(steps);
    float t = tNear;
    float previous = tNear;
    float fPrevious = 0.0;
    float fHit = 0.0;
    bool hit = false;
    for (int i = 0; i <= steps; i++) {
        float nearest2;
        float f = FieldNear(rayStart + dir * t, nearest2);
        if (f >= level) {
            hit = true;
            fHit = f;
            break;
        }
        if (t >= tFar)
            break;
        previous = t;
        fPrevious = f;
        t = min(t + max(sqrt(nearest2) * (1.0 - sqrt(f / level)), dt), tFar);
    }
    if (!hit)
        discard;
    // The crossing: halving the step five times, then one secant step
    // between the last two (the field is smooth at that scale, so it lands
    // closer to the surface than five more halvings would).
    float lo = previous;
    float hi = t;
    float fLo = fPrevious;
    float fHi = fHit;
    for (int i = 0; i < 5; i++) {
        float mid = 0.5 * (lo + hi);
        float f = Field(rayStart + dir * mid);
        if (f >= level) {
            hi = mid;
            fHi = f;
        } else {
            lo = mid;
            fLo = f;
        }
    }
    float along = clamp((level - fLo) / max(fHi - fLo, 0.000001), 0.0, 1.0);
    vec3 p = rayStart + dir * (lo + (hi - lo) * along);

    // Outward normal from the field's gradient; each ball tints the surface
    // by its share of the field there.
    vec3 gradient = vec3(0.0);
    vec3 tint = vec3(0.0);
    float share = 0.0;
    vec3 colors[3];
    colors[0] = vec3(1.0, 0.45, 0.12);
    colors[1] = vec3(0.15, 0.65, 1.0);
    colors[2] = vec3(0.95, 0.25, 0.80);
    for (int i = 0; i < 3; i++) {
        vec3 d = p - ball[i].xyz;
        float r2 = max(dot(d, d), 0.0001);
        float f = ball[i].w / r2;
        gradient += d * (2.0 * f / r2);
        tint += colors[i] * f;
        share += f;
    }
    vec3 n = normalize(gradient);
    vec3 base = tint / max(share, 0.0001);

    vec3 light = normalize(vec3(0.5, 0.8, 0.45));
    vec3 view = -dir;
    float diffuse = max(dot(n, light), 0.0);
    float specular = pow(max(dot(n, normalize(light + view)), 0.0), 48.0);
    float rim = pow(1.0 - max(dot(n, view), 0.0), 3.0);
    vec3 color = base * (0.18 + 0.82 * diffuse) + vec3(specular) + base * rim * 0.6;
    gl_FragColor = vec4(color, 1.0);
}
)";

} // namespace

void AddFixedShaderAssets(std::vector<CAsset>& assets) {
    AddText(assets, "data/shaders/bloom.glsl",
            "Glow blur for the bloom effect: 31-tap weighted blur (weights normalised), bright "
            "pass above 0.4 in the horizontal pass, strength \"factor\" applied in the vertical pass.",
            kShaderFormat, [] { return std::string(kBloom); });
    AddText(assets, "data/shaders/bloom_pre.glsl",
            "Bright pass: 2 x 2 box prefilter (step from \"scale\"), keeps luma above about 0.45-0.8, "
            "gain \"factor\". Loaded by the bloom effect; usable through a shader effect.",
            kShaderFormat, [] { return std::string(kBloomPre); });
    AddText(assets, "data/shaders/meta3d.glsl",
            "Metaballs: marches each pixel's view ray through the field of ball[0..2] "
            "(centre, radius squared) to \"threshold\"; shaded orange/blue/pink by each ball's "
            "share, with diffuse, specular and rim light; misses are discarded.",
            kShaderFormat, [] { return std::string(kMeta3d); });
}

} // namespace NShowGen
