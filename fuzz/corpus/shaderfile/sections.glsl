uniform vec4 c;
#vertexshader
void main() { gl_Position = gl_Vertex; }
#fragmentshader
void main() { gl_FragColor = c; }
