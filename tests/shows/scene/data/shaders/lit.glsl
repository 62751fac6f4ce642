// lit.glsl - the "object" effect's uniforms made visible, for checking them
// by colour: red is the texture's red on unit 0 scaled by 0.5 + 0.5 *
// "intensity", green is the light's range ("light".w) / 10, blue is the
// light's height ("light".y) / 3.
#version 110
uniform vec4 light;
uniform float intensity;
uniform sampler2D tex;

#vertexshader
void main()
{
    gl_TexCoord[0] = gl_MultiTexCoord0;
    gl_Position = ftransform();
}

#fragmentshader
void main()
{
    float red = texture2D(tex, gl_TexCoord[0].xy).r * (0.5 + 0.5 * intensity);
    gl_FragColor = vec4(red, clamp(light.w * 0.1, 0.0, 1.0), clamp(light.y / 3.0, 0.0, 1.0), 1.0);
}
