// vorntool md5mesh FILE - an MD5 mesh as read: joint, vertex, weight and
// triangle counts, then the joints with their parents.
#include "command.h"

#include "formats/md5mesh.h"

#include <cstdio>

static int RunMD5Mesh(int argc, char** argv) {
    if (argc != 1) {
        fprintf(stderr, "usage: vorntool md5mesh FILE\n");
        return 1;
    }
    CMD5Mesh mesh;
    if (!LoadMD5Mesh(argv[0], mesh)) {
        printf("error: cannot read %s%s\n", argv[0], ProblemSuffix());
        return 1;
    }
    printf("joints %d\n", mesh.m_joints.Count());
    printf("vertices %d\n", mesh.m_vertices.Count());
    printf("weights %d\n", mesh.m_weights.Count());
    printf("triangles %d\n", mesh.GetTriangleCount());
    for (int i = 0; i < mesh.m_joints.Count(); ++i)
        printf("joint %d \"%s\" parent %d\n", i, mesh.m_joints[i].name.CStr(), mesh.m_joints[i].parent);
    return 0;
}

static CToolCommand g_md5mesh("md5mesh", "md5mesh FILE", "joint, vertex, weight and triangle counts of an MD5 mesh",
                              RunMD5Mesh);
