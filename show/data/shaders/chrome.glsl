// chrome.glsl - mirror surface: the cube map on unit 0 reflected about the
// surface normal in the model's coordinates (world directions for an object
// that is not turned), tinted by the material colour, brighter at grazing
// angles, with a glint from the light. Uniforms: light = (position in model
// coordinates, range; unused), intensity = strength of the glint.
#version 110
uniform vec4 light;
uniform float intensity;
uniform samplerCube environment;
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
    gl_Position = ftransform();
}

#fragmentshader
void main()
{
    vec3 n = normalize(normal);
    vec3 v = normalize(toEye);
    if (dot(n, v) < 0.0)
        n = -n;
    vec3 env = textureCube(environment, reflect(-v, n)).rgb;
    float fresnel = 0.7 + 0.3 * pow(1.0 - max(dot(n, v), 0.0), 3.0);
    float glint = pow(max(dot(n, normalize(normalize(toLight) + v)), 0.0), 48.0) * intensity;
    gl_FragColor = vec4(env * gl_Color.rgb * fresnel + vec3(glint), gl_Color.a);
}
