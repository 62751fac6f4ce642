// ring.glsl - glowing rim shading in the material colour; no uniforms.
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
