// A bloom program that adds nothing: the show's own copy wins over the
// player's built-in one, so the frame stays without glow.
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
    gl_FragColor = vec4(0.0, 0.0, 0.0, 1.0);
}
