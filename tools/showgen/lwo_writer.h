// lwo_writer.h - triangle meshes for the show's 3D objects and their LWO2
// encoding (LightWave objects, the format the player's model loader reads).
//
// Meshes are built in the player's own space (right-handed, y up, the
// camera looking down -z) with triangles wound counter-clockwise seen from
// their front. The encoder turns that into the file's conventions: z is
// negated (the loader negates it back) and every triangle is written in the
// reverse order, so LightWave's clockwise front faces come out and the
// loader's normals (the negated corner cross product) point to the front.
// Normals are per point, averaged over the triangles that share it: give a
// face its own points to keep its edges sharp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace NShowGen {

struct CVec3 {
    float x = 0, y = 0, z = 0;
};

inline CVec3 operator+(CVec3 a, CVec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline CVec3 operator-(CVec3 a, CVec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline CVec3 operator*(CVec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float Dot(CVec3 a, CVec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline CVec3 Cross(CVec3 a, CVec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
CVec3 Normalised(CVec3 v);

class CMeshBuilder {
public:
    // Surfaces in file order; a model gets one mesh per surface, in this order.
    int AddSurface(const std::string& name, float r, float g, float b);
    // A point with its texture coordinates as the player samples them
    // (s across, t down: t = 0 is the picture's top row).
    int AddPoint(CVec3 position, float s, float t);
    // Counter-clockwise seen from the front.
    void AddTriangle(int a, int b, int c, int surface);
    void AddQuad(int a, int b, int c, int d, int surface);

    struct CSurface {
        std::string name;
        float r, g, b;
    };
    struct CTriangle {
        int a, b, c, surface;
    };
    std::vector<CSurface> surfaces;
    std::vector<CVec3> points;
    std::vector<float> st; // two per point
    std::vector<CTriangle> triangles;
};

// The whole LWO2 file: TAGS, LAYR, PNTS, POLS (FACE), PTAG (SURF), VMAP
// (TXUV) and one SURF chunk with a colour per surface.
std::vector<uint8_t> EncodeLwo(const CMeshBuilder& mesh);

} // namespace NShowGen
