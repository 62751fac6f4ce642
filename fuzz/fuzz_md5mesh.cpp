// fuzz_md5mesh.cpp - any mesh text loads or fails cleanly; a mesh that
// loads feeds the skeleton, the joint usage and the binary mesh file
// without reading outside its arrays.
#include "formats/md5mesh.h"
#include "formats/md5meshusage.h"
#include "formats/md5skeleton.h"

#include <vorn/func/stream.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CMD5Mesh mesh;
    // The file-level check (empty, foreign, swapped) must hold on any bytes;
    // the parse runs whatever it says, so that the fuzzer reaches it.
    IsMD5Text(data, static_cast<int>(size), "fuzz.md5mesh", "mesh");
    if (!ParseMD5Mesh(data, static_cast<int>(size), "fuzz.md5mesh", mesh)) return 0;
    if (mesh.FindBadReference()) __builtin_trap();
    CSkeleton skeleton;
    skeleton.Build(mesh);
    CJointUsage usage;
    usage.Build(mesh, 8);
    if (usage.GetIndexCount() > mesh.m_indices.Count() || !usage.Matches(mesh)) __builtin_trap();
    NVorn::CGrowingMemoryWriter w;
    WriteBinaryMesh(mesh, w);
    NVorn::CMemoryReader r(w.GetData(), w.GetSize());
    CMD5Mesh back;
    if (ReadBinaryMesh(back, r, "fuzz.bin") != BinaryMeshRead) __builtin_trap();
    return 0;
}
