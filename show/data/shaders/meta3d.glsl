// meta3d.glsl - three metaballs ray-marched per pixel.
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
