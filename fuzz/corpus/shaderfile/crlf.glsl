#fragmentshader
void main() {}
#vertexshader
void main() {}