// skin.glsl - GPU skinning (4 weights, 8 joint slots) with cube-map chrome.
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
