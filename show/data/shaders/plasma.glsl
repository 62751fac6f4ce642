// plasma.glsl - animated plasma over the mesh's texture coordinates.
// Uniforms: intensity = animation phase (seconds work well), light unused.
// Output alpha is the material alpha.
#version 110
uniform float intensity;

#vertexshader
void main()
{
    gl_TexCoord[0] = gl_MultiTexCoord0;
    gl_FrontColor = gl_Color;
    gl_BackColor = gl_Color;
    gl_Position = ftransform();
}

#fragmentshader
void main()
{
    vec2 p = gl_TexCoord[0].xy * 6.2831853;
    float t = intensity;
    float s = sin(p.x * 2.0 + t) + sin(p.y * 3.0 - t * 1.3)
            + sin((p.x + p.y) * 1.5 + t * 0.7)
            + sin(length(p - vec2(3.14159)) * 2.5 - t * 1.7);
    float h = s * 0.125 + 0.5;
    vec3 color = 0.5 + 0.5 * cos(6.2831853 * (h + vec3(0.0, 0.33, 0.67)));
    gl_FragColor = vec4(color * gl_Color.rgb, gl_Color.a);
}
