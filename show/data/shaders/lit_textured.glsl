// lit_textured.glsl - per-pixel lit surface: texture (unit 0) times the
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
