// broken.glsl - does not compile (an undeclared name in the fragment
// stage); the shader effect must still publish a program.
#version 110

#vertexshader
void main()
{
    gl_Position = ftransform();
}

#fragmentshader
void main()
{
    gl_FragColor = undeclaredColour;
}
