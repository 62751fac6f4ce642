// bloom_pre.glsl - bright pass with a small box prefilter.
// Uniforms: factor (gain of what passes), scale (texel step of the
// prefilter), pixelfactors (declared for the glow interface, not used here).
// Texture unit 0.
#version 110
uniform sampler2D picture;
uniform float factor;
uniform vec2 scale;
uniform float pixelfactors[31];

#vertexshader
void main()
{
    gl_TexCoord[0] = gl_MultiTexCoord0;
    gl_Position = ftransform();
}

#fragmentshader
void main()
{
    vec2 uv = gl_TexCoord[0].xy;
    vec2 texel = vec2(abs(scale.x) + abs(scale.y)) * 0.5;
    vec3 c = texture2D(picture, uv + vec2(-texel.x, -texel.y)).rgb
           + texture2D(picture, uv + vec2( texel.x, -texel.y)).rgb
           + texture2D(picture, uv + vec2(-texel.x,  texel.y)).rgb
           + texture2D(picture, uv + vec2( texel.x,  texel.y)).rgb;
    c *= 0.25;
    float luma = dot(c, vec3(0.299, 0.587, 0.114));
    float keep = smoothstep(0.45, 0.8, luma);
    gl_FragColor = vec4(c * keep * factor, 1.0);
}
