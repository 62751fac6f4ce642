// skin.glsl - skinning on the graphics card for the "bones" effect: each
// vertex is the bias-weighted sum of its four weights' joint-space positions
// carried by their joints' world matrices ("Bones", one per slot of the
// group being drawn), its normal likewise by "JointNormals". The surface
// shows the cube map on unit 0 in the direction of the skinned normal.
#version 110
uniform mat4 Bones[8];
uniform mat4 JointNormals[8];
uniform samplerCube env;
varying vec3 normal;

#vertexshader
attribute vec4 PosWeight0;
attribute vec4 PosWeight1;
attribute vec4 PosWeight2;
attribute vec4 PosWeight3;
attribute vec4 Joints;
attribute vec4 Normal;

// A joint the grouping could not give a slot keeps its own number: stay
// inside the arrays.
int Slot(float slot)
{
    return int(clamp(slot, 0.0, 7.0) + 0.5);
}

vec3 Place(vec4 pw, float slot)
{
    return pw.w * (Bones[Slot(slot)] * vec4(pw.xyz, 1.0)).xyz;
}

vec3 Turn(float bias, float slot)
{
    return bias * (JointNormals[Slot(slot)] * vec4(Normal.xyz, 0.0)).xyz;
}

void main()
{
    vec3 p = Place(PosWeight0, Joints.x) + Place(PosWeight1, Joints.y) + Place(PosWeight2, Joints.z) +
             Place(PosWeight3, Joints.w);
    normal = Turn(PosWeight0.w, Joints.x) + Turn(PosWeight1.w, Joints.y) + Turn(PosWeight2.w, Joints.z) +
             Turn(PosWeight3.w, Joints.w);
    gl_Position = gl_ModelViewProjectionMatrix * vec4(p, 1.0);
}

#fragmentshader
void main()
{
    gl_FragColor = textureCube(env, normal);
}
