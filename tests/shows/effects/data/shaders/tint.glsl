// tint.glsl - a flat tint: the vertex colour times "tint". A small program
// for the shader effect's tests.
#version 110
uniform vec4 tint;

#vertexshader
void main()
{
    gl_FrontColor = gl_Color;
    gl_Position = ftransform();
}

#fragmentshader
void main()
{
    gl_FragColor = gl_Color * tint;
}
