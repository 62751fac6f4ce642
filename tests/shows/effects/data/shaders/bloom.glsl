// bloom.glsl - the glow blur: a separable 31-tap weighted blur, run twice
// over the 256 x 256 copy of the frame (first scale = (1/256, 0), then
// scale = (0, 1/256)). The weights arrive unnormalised (1 at the centre), so
// the sum is divided by their total; the strength "factor" is applied once,
// in the vertical (second) pass, so the glow grows linearly with it and the
// first pass never saturates. The picture is read from texture unit 0.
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
    vec4 sum = vec4(0.0);
    float total = 0.0;
    for (int i = 0; i < 31; i++) {
        sum += texture2D(picture, uv + float(i - 15) * scale) * pixelfactors[i];
        total += pixelfactors[i];
    }
    vec4 glow = sum / max(total, 0.0001);
    if (scale.y != 0.0)
        glow *= factor;
    gl_FragColor = glow;
}
