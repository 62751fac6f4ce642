// model_draw.h - drawing a model's mesh with its material state.
// Depends on: model (mesh data), GLEW.
#pragma once

class CMesh;

// Draws the triangles from client arrays with the mesh's colour, blending and
// depth writes (the caller binds texture and program). Indices outside the
// arrays are not drawn. Needs a current GL context.
void DrawMesh(const CMesh& mesh);
