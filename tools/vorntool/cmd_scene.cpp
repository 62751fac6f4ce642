// vorntool scene FILE.lws TIME - a LightWave scene evaluated at one time:
// every object's world matrix, every camera's view matrix and position and
// every master channel's value, one item per line.
#include "command.h"

#include "formats/lwscene.h"

#include <vorn/func/filestream.h>

#include <cstdio>
#include <cstdlib>

// The 16 elements come out in the order operator[] gives them, appended to the label already
// printed on the line.
static void PrintMatrix(const CMatrix4& m) {
    for (int i = 0; i < 16; ++i) printf(" %.6g", m[i]);
    printf("\n");
}

static int RunScene(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: vorntool scene FILE.lws TIME\n");
        return 1;
    }
    // The constructor opens the file, so a missing file shows up only as Load failing.
    NVorn::CFileReader reader(argv[0]);
    CScene scene;
    if (!scene.Load(reader)) {
        printf("error: cannot open %s%s\n", argv[0], ProblemSuffix());
        return 1;
    }
    // atof gives 0 for text that is not a number, so a bad TIME evaluates the scene at time 0
    // without a message.
    float t = static_cast<float>(atof(argv[1]));
    printf("time %.6g\n", t);
    printf("objects %d\n", scene.GetObjectCount());
    for (int i = 0; i < scene.GetObjectCount(); ++i) {
        printf("object %d \"%s\" world", i, scene.GetObjectName(i).CStr());
        // Objects are queried by index. Cameras below are queried by the name fetched for each
        // index.
        PrintMatrix(scene.GetObjectMatrix(t, i, false));
    }
    printf("cameras %d\n", scene.GetCameraCount());
    for (int i = 0; i < scene.GetCameraCount(); ++i) {
        NVorn::String name = scene.GetCameraName(i);
        printf("camera %d \"%s\" view", i, name.CStr());
        // The view matrix and the position both look the camera up by name at time t.
        PrintMatrix(scene.GetCameraMatrix(t, name));
        CVector3 p = scene.GetCameraPosition(t, name);
        printf("camera %d \"%s\" position %.6g %.6g %.6g\n", i, name.CStr(), p.x, p.y, p.z);
    }
    printf("masters %d\n", scene.GetMasterCount());
    for (int i = 0; i < scene.GetMasterCount(); ++i)
        printf("master %d \"%s\" value %.6g\n", i, scene.GetMasterName(i).CStr(), scene.GetMasterValue(t, i));
    return 0;
}

static CToolCommand g_scene("scene", "scene FILE.lws TIME",
                            "object world matrices, camera views and positions, master channels at TIME", RunScene);
