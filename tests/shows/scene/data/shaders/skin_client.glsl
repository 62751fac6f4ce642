// skin_client.glsl - skin.glsl for the client-array path of the "bones"
// effect, where each weight's slot comes as its own float ("Joint0" to
// "Joint3") and no normal is fed: the surface is flat white.
#version 110
uniform mat4 Bones[8];

#vertexshader
attribute vec4 PosWeight0;
attribute vec4 PosWeight1;
attribute vec4 PosWeight2;
attribute vec4 PosWeight3;
attribute float Joint0;
attribute float Joint1;
attribute float Joint2;
attribute float Joint3;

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

void main()
{
    vec3 p = Place(PosWeight0, Joint0) + Place(PosWeight1, Joint1) + Place(PosWeight2, Joint2) +
             Place(PosWeight3, Joint3);
    gl_Position = gl_ModelViewProjectionMatrix * vec4(p, 1.0);
}

#fragmentshader
void main()
{
    gl_FragColor = vec4(1.0);
}
