// md5mesh.h - CMD5Mesh: a skinned mesh in bind pose, read from an MD5 mesh
// text file or from the program's binary mesh file ("M5DM").
//
// The text reader walks the parsed container tree of the file line by line
// with the format's state machine (top level, joints block, mesh block).
// Only one mesh block is kept: a later one overwrites the arrays. Weight
// positions are scaled by 5 on reading. A reader error ends the load with
// its message and the file name in the log and leaves the mesh empty; so do
// references between the arrays that point outside them.
// Depends on: container (tokenizer), vecmath, vorn arrays/streams.
#pragma once

#include <vorn/math/vecmath.h>

#include <vorn/func/dynamicarray.h>
#include <vorn/func/stream.h>
#include <vorn/func/string.h>

class CContainer;

struct CMD5Joint {
    NVorn::String name;
    int parent = -1;     // -1 for a root
    CVector3 position;
    CVector4 orientation; // quaternion x, y, z, w
};

struct CMD5Vertex {
    CVector2 uv;
    int firstWeight = 0;
    int weightCount = 0;
};

struct CMD5Weight {
    int joint = 0;
    float bias = 0;
    CVector3 position; // in the joint's space, already scaled by 5
};

class CMD5Mesh {
public:
    NVorn::CDynamicArray<CMD5Joint> m_joints;
    NVorn::CDynamicArray<CMD5Vertex> m_vertices;
    NVorn::CDynamicArray<CMD5Weight> m_weights;
    NVorn::CDynamicArray<int> m_indices; // three per triangle

    void Clear();
    int GetTriangleCount() const { return m_indices.Count() / 3; }
    // Null when every triangle index names a vertex, every vertex's weights
    // lie in the weight array and every weight and parent names a joint;
    // otherwise the text of the first fault.
    const char* FindBadReference() const;
};

// The largest joint count the skeleton's 16-bit links can hold.
const int kMaxMD5Joints = 32767;

// Loads an MD5 mesh text file and logs "MD5Load: %d ms\n". A missing file
// leaves the mesh empty and logs nothing; a reader error logs
// "[ANIMMODEL] '<file>': <message>\n" and leaves the mesh empty. True when
// the mesh was read.
bool LoadMD5Mesh(const char* path, CMD5Mesh& mesh);
// The same for file contents already in memory (no timing line); name
// names the file in the log.
bool ParseMD5Mesh(const unsigned char* data, int size, const char* name, CMD5Mesh& mesh);
// True when the file's text has the block its kind needs ("joints" for a
// mesh, "baseframe" for an animation); else reports the file as empty or
// foreign ("empty MD5 <kind> file", "not an MD5 <kind>: it has no ...").
bool IsMD5Text(const unsigned char* data, int size, const char* path, const char* kind);
// Reads a parsed mesh file into the mesh; raises the reader's errors
// ("Wrong number of joints", ...) as NVorn::CError. sizeLimit bounds the
// declared counts (the file's byte size: every record takes a line).
void ReadMD5Mesh(CContainer& root, CMD5Mesh& mesh, int sizeLimit);

// The binary mesh file: magic "M5DM", version 1, counts, then the joint,
// vertex, weight and index records (little-endian). Joint names are not
// stored: a mesh read back has empty joint names.
void WriteBinaryMesh(const CMD5Mesh& mesh, NVorn::CWriteStream& stream);
enum EBinaryMeshResult {
    BinaryMeshRead = 0,
    // Wrong magic or version: the mesh stays empty (the effect does not fall
    // back to the text file).
    BinaryMeshWrongFormat = 1,
    // Counts the stream cannot hold, a short file or bad references between
    // the arrays: logged once with the file name, the mesh stays empty, and
    // the cache counts as absent (the text file is read and the cache
    // rewritten).
    BinaryMeshCorrupt = 2,
};
EBinaryMeshResult ReadBinaryMesh(CMD5Mesh& mesh, NVorn::CStream& stream, const char* name = nullptr);
