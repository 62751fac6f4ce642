// bloom.glsl - separable 31-tap glow blur, horizontal then vertical.
// Uniforms: factor (glow strength), scale (texel step of this pass),
// pixelfactors (31 blur weights, centre at index 15). Texture unit 0.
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
    bool firstPass = scale.x > 0.0;
    vec3 sum = vec3(0.0);
    float total = 0.0;
    for (int i = 0; i < 31; i++) {
        vec3 c = texture2D(picture, uv + float(i - 15) * scale).rgb;
        if (firstPass)
            c = max(c - vec3(0.4), vec3(0.0)) * (1.0 / 0.6);
        sum += c * pixelfactors[i];
        total += pixelfactors[i];
    }
    vec3 glow = sum / max(total, 0.0001);
    if (!firstPass)
        glow *= factor;
    gl_FragColor = vec4(glow, 1.0);
}
