// lit.glsl - per-pixel lit surface in the mesh's material colour.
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
