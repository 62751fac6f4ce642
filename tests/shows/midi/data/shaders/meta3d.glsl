// meta3d.glsl - the metaballs program of the MIDI test show: each pixel's
// view ray (start on the near plane in texture coordinate 0, direction in
// the normal, both in world space) is marched through the field
// sum(w / d^2) of ball[0..2] (xyz centre, w radius squared) to the level
// "threshold", refined by bisection, and shaded in the vertex colour with a
// fixed light; misses are discarded. A single ball's surface is the sphere
// of radius sqrt(w / threshold).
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
        f += ball[i].w / max(dot(d, d), 0.000001);
    }
    return f;
}

void main()
{
    vec3 dir = normalize(rayDir);
    float level = max(threshold, 0.0001);
    // March only where some ball can matter: inside the sphere where its
    // own share reaches a quarter of the level.
    float tNear = 1.0e9;
    float tFar = -1.0;
    for (int i = 0; i < 3; i++) {
        vec3 oc = rayStart - ball[i].xyz;
        float b = dot(oc, dir);
        float disc = b * b - (dot(oc, oc) - 4.0 * ball[i].w / level);
        if (disc > 0.0) {
            float s = sqrt(disc);
            tNear = min(tNear, max(-b - s, 0.0));
            tFar = max(tFar, -b + s);
        }
    }
    if (tFar <= tNear)
        discard;
    const int steps = 96;
    float dt = (tFar - tNear) / float(steps);
    float t = tNear;
    float previous = tNear;
    bool hit = false;
    for (int i = 0; i <= steps; i++) {
        if (Field(rayStart + dir * t) >= level) {
            hit = true;
            break;
        }
        previous = t;
        t += dt;
    }
    if (!hit)
        discard;
    float lo = previous;
    float hi = t;
    for (int i = 0; i < 12; i++) {
        float mid = 0.5 * (lo + hi);
        if (Field(rayStart + dir * mid) >= level)
            hi = mid;
        else
            lo = mid;
    }
    vec3 p = rayStart + dir * hi;
    vec3 gradient = vec3(0.0);
    for (int i = 0; i < 3; i++) {
        vec3 d = p - ball[i].xyz;
        float r2 = max(dot(d, d), 0.000001);
        gradient += d * (ball[i].w / (r2 * r2));
    }
    vec3 n = normalize(gradient);
    float diffuse = max(dot(n, normalize(vec3(0.4, 0.7, 0.6))), 0.0);
    gl_FragColor = vec4(gl_Color.rgb * (0.45 + 0.55 * diffuse), gl_Color.a);
}
