// vorntool model FILE.lwo - the meshes a LightWave object converts into
// (one per surface, welded): name, vertex and triangle counts.
#include "command.h"

#include "formats/model.h"

#include <cstdio>

static int RunModel(int argc, char** argv) {
    if (argc != 1) {
        fprintf(stderr, "usage: vorntool model FILE.lwo\n");
        return 1;
    }
    CModel model;
    if (!model.LoadLWO(argv[0])) {
        printf("error: cannot open %s%s\n", argv[0], ProblemSuffix());
        return 1;
    }
    printf("meshes %d\n", model.GetMeshCount());
    for (int i = 0; i < model.GetMeshCount(); ++i) {
        const CMesh* m = model.GetMesh(i);
        printf("mesh %d \"%s\" vertices %d triangles %d\n", i, m->m_name.CStr(), m->m_positions.Count(),
               m->m_indices.Count() / 3);
    }
    return 0;
}

static CToolCommand g_model("model", "model FILE.lwo", "meshes of a converted LightWave object", RunModel);
