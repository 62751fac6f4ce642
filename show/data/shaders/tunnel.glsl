// tunnel.glsl - endless textured tunnel seen down its axis, drawn on a quad
// whose texture coordinates run 0..1 across it. Texture on unit 0 (a tiling
// one such as grid.tga or checker.tga). Uniforms: intensity = travel
// (texture repeats per unit), light unused.
#version 110
uniform float intensity;
uniform sampler2D walls;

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
    vec2 p = gl_TexCoord[0].xy * 2.0 - 1.0;
    float r = max(length(p), 0.001);
    float angle = atan(p.y, p.x) / 6.2831853;
    vec2 uv = vec2(angle * 4.0 + intensity * 0.1, 0.5 / r + intensity);
    vec3 texel = texture2D(walls, uv).rgb;
    float depth = clamp(r * 1.4, 0.0, 1.0);
    gl_FragColor = vec4(texel * gl_Color.rgb * depth, gl_Color.a);
}
