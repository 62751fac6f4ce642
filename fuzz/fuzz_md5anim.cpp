// fuzz_md5anim.cpp - any animation text loads or fails cleanly; one that
// loads samples and drives a skeleton of a different joint count at many
// times without reading outside its arrays.
#include "formats/md5mesh.h"
#include "formats/md5skeleton.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CMD5Anim anim;
    // The file-level check (empty, foreign, swapped) must hold on any bytes;
    // the parse runs whatever it says, so that the fuzzer reaches it.
    IsMD5Text(data, static_cast<int>(size), "fuzz.md5anim", "animation");
    if (!ParseMD5Anim(data, static_cast<int>(size), "fuzz.md5anim", anim)) return 0;
    CVector3 p;
    CVector4 q;
    for (int j = -1; j <= anim.GetJointCount(); ++j) anim.GetLastFramePose(j, p, q);
    anim.FindJoint("origin");
    // A skeleton of five joints in a chain, whatever the animation holds.
    CMD5Mesh mesh;
    mesh.m_joints.SetCount(5);
    for (int j = 0; j < 5; ++j) mesh.m_joints[j].parent = j - 1;
    CSkeleton skeleton;
    skeleton.Build(mesh);
    CSkeletonInstance inst;
    CAnimLayer layers[2];
    layers[0].anim = &anim;
    layers[1].anim = &anim;
    layers[1].weight = 0.5f;
    layers[1].startJoint = 2;
    const float times[] = {-3.0f, 0.0f, 0.4f, anim.m_duration, 7.5f, 1e9f};
    for (int mode = 1; mode <= 3; ++mode) {
        anim.m_playMode = mode;
        for (float t : times) {
            layers[0].time = t;
            layers[1].time = t * 0.5f;
            inst.m_flags = mode & 1;
            skeleton.Update(inst, layers, 2, CMatrix4());
        }
    }
    return 0;
}
