// fuzz_meshcache.cpp - the binary caches (model file, binary mesh file,
// joint-usage file): any bytes read or are refused; what reads is
// consistent with itself. The first byte picks the format.
#include "formats/md5mesh.h"
#include "formats/md5meshusage.h"
#include "formats/md5skeleton.h"
#include "formats/model.h"

#include <vorn/func/stream.h>

#include <cstddef>
#include <cstdint>

// Feeds arbitrary bytes to one of three binary cache readers, chosen by the first byte, with the
// rest as the body. A read that is refused must leave its target empty. A read that is accepted is
// walked or rebuilt, so that any out-of-range index is touched.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t* body = data + 1;
    int n = static_cast<int>(size - 1);
    // For example, a first byte of 7 gives 7 % 3 = 1, the binary mesh reader, and 255 gives 0, the
    // model reader.
    switch (data[0] % 3) {
    case 0: {
        CModel model;
        if (!model.ReadBin(body, n, "fuzz.bin")) {
            // A failed read must not leave partial meshes behind.
            if (model.GetMeshCount() != 0) __builtin_trap();
            break;
        }
        for (int m = 0; m < model.GetMeshCount(); ++m) {
            CMesh* mesh = model.GetMesh(m);
            // Being volatile keeps every position and index read from being optimised away.
            volatile float sink = 0;
            for (const CVector3& p : mesh->m_positions) sink = sink + p.x;
            for (int i : mesh->m_indices) sink = sink + static_cast<float>(i);
        }
        break;
    }
    case 1: {
        CMD5Mesh mesh;
        NVorn::CMemoryReader r(body, n);
        if (ReadBinaryMesh(mesh, r, "fuzz.bin") != BinaryMeshRead) {
            if (mesh.m_vertices.Count() || mesh.m_joints.Count()) __builtin_trap();
            break;
        }
        if (mesh.FindBadReference()) __builtin_trap();
        CSkeleton skeleton;
        skeleton.Build(mesh);
        CJointUsage usage;
        usage.Build(mesh, 8);
        break;
    }
    default: {
        CJointUsage usage;
        if (!usage.Read(body, n, "fuzz_Usage.bin")) {
            if (usage.GetGroupCount() != 0) __builtin_trap();
            break;
        }
        usage.GetIndexCount();
        float ids[4] = {0, 1, 2, 3};
        // Four joints go to the remap, with the third marked absent.
        int present[4] = {1, 1, 0, 1};
        usage.RemapJoints(ids, present, 4);
        CMD5Mesh mesh;
        // Three joints, fewer than the four just remapped, are checked against the usage that was
        // read.
        mesh.m_joints.SetCount(3);
        usage.Matches(mesh);
        break;
    }
    }
    return 0;
}
