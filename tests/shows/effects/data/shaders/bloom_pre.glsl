// bloom_pre.glsl - bright pass: keeps what is brighter than a knee and
// scales it by "factor". Loaded beside the glow blur and free for scripts
// that want a highlights-only glow; the bloom passes do not draw with it.
// The uniforms match the blur's; the picture is read from texture unit 0.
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
    vec4 c = texture2D(picture, gl_TexCoord[0].xy);
    float luma = dot(c.rgb, vec3(0.299, 0.587, 0.114));
    gl_FragColor = vec4(c.rgb * smoothstep(0.5, 0.9, luma) * factor, c.a);
}
