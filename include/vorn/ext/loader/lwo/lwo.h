// lwo.h - CLWObject: the LightWave object (LWO2) reader.
//
// Reads an IFF "FORM ... LWO2" buffer into layers of polygons with
// per-corner positions, texture coordinates and normals, plus the surface
// list. Only what textured triangle meshes need is understood: PNTS, POLS
// (FACE), PTAG (SURF), VMAP and VMAD (TXUV), TAGS and SURF; everything else
// is skipped. Parse records chunks while walking the file; Process turns
// them into geometry. The caller's buffer must outlive Process (tag strings
// and recorded chunks point into it).
//
// Every index, count and size read from the file is checked against the
// buffer and the arrays: an out-of-range value ends the reading of that
// chunk with one "[LWO]" log line naming the file and the chunk.
// Positions and normals are the engine's CVector3, texture coordinates its
// CVector2 (x = u, y = v).
// Depends on: vorn base (log, tracked memory), dynamic arrays, vecmath.
#pragma once

#include <vorn/func/dynamicarray.h>
#include <vorn/func/string.h>
#include <vorn/math/vecmath.h>

#include <cstdint>

namespace NVorn {

// One surface of the object.
struct CLWSurface {
    char name[512];
    char source[512]; // second string of the surface chunk
    char uvMap[512];  // empty unless a texture block names a UV map
    int flags;        // never set by the reader: 0
    int tagIndex;     // position of the name in the tag list, -1 if absent
};

// (polygon, corner) that uses a point.
struct CLWPointUse {
    int polygon;
    int corner;
};

struct CLWPolygon {
    int firstCorner; // into the layer's corner arrays
    int cornerCount;
    bool triangle;   // exactly three corners
    int surfaceTag;  // 0 until a PTAG assigns one
};

class CLWObject;

class CLWLayer {
public:
    // A chunk recorded during the walk, processed afterwards.
    struct CChunkRef {
        int size;
        uint32_t id;
        uint32_t subType;
        const uint8_t* data;
    };

    explicit CLWLayer(CLWObject* object) : m_object(object) {}

    int GetPolygonCount() const { return m_polygons.Count(); }
    const CLWPolygon& GetPolygon(int i) const { return m_polygons[i]; }
    // Point index of a corner; -1 for the corner of a one-corner polygon.
    int GetCornerPoint(int polygon, int corner) const { return m_cornerPoints[m_polygons[polygon].firstCorner + corner]; }
    const CVector3& GetPosition(int polygon, int corner) const { return m_positions[m_polygons[polygon].firstCorner + corner]; }
    const CVector2& GetUV(int polygon, int corner) const { return m_uvs[m_polygons[polygon].firstCorner + corner]; }
    const CVector3& GetNormal(int polygon, int corner) const { return m_normals[m_polygons[polygon].firstCorner + corner]; }
    int GetPointCount() const { return m_pointCount; }
    // The point table: which (polygon, corner) pairs use each point.
    int GetPointUseCount(int point) const { return m_useStart[point + 1] - m_useStart[point]; }
    const CLWPointUse& GetPointUse(int point, int k) const { return m_uses[m_useStart[point] + k]; }
    const CDynamicArray<CChunkRef>& GetChunks() const { return m_chunks; }

private:
    friend class CLWObject;
    void Record(const CChunkRef& ref) { m_chunks.Add(ref); }
    void Process(const char* fileName);
    bool ReadPolygons(const CChunkRef& c, const char* fileName);
    bool ReadPoints(const CChunkRef& c, const char* fileName);
    bool ReadPolygonTags(const CChunkRef& c, const char* fileName);
    bool ReadVertexMap(const CChunkRef& c, const char* fileName);
    bool ReadDiscontinuousMap(const CChunkRef& c, const char* fileName);
    void BuildPointTable();
    void ComputeNormals();

    CLWObject* m_object;
    CDynamicArray<CChunkRef> m_chunks;
    CDynamicArray<CLWPolygon> m_polygons;
    CDynamicArray<int> m_cornerPoints;
    CDynamicArray<CVector3> m_positions;
    CDynamicArray<CVector2> m_uvs;
    CDynamicArray<CVector3> m_normals;
    CDynamicArray<int> m_useStart; // point count + 1 offsets into m_uses
    CDynamicArray<CLWPointUse> m_uses;
    int m_pointCount = 0;
    int m_declaredPoints = 0; // from the PNTS chunk size, known before POLS is read
};

class CLWObject {
public:
    CLWObject() = default;
    ~CLWObject() { Clear(); }
    CLWObject(const CLWObject&) = delete;
    CLWObject& operator=(const CLWObject&) = delete;

    // Walks the file and records chunks; does nothing unless the buffer
    // starts with a valid "FORM" header of type "LWO2" whose size is the
    // buffer's. fileName only names the file in log lines.
    void Parse(const uint8_t* buffer, int size, const char* fileName = nullptr);
    // Processes each layer's chunks (POLS, PNTS, PTAG, VMAP, VMAD), then
    // computes the normals.
    void Process();
    void Clear();

    int GetSurfaceCount() const { return m_surfaces.Count(); }
    const CLWSurface& GetSurface(int i) const { return *m_surfaces[i]; }
    int GetLayerCount() const { return m_layers.Count(); }
    const CLWLayer& GetLayer(int i) const { return *m_layers[i]; }
    int GetTagCount() const { return m_tags.Count(); }
    const char* GetTag(int i) const { return m_tags[i]; }
    // True when some surface has this tag index.
    bool HasSurfaceWithTag(int tag) const;

private:
    void ReadTags(const uint8_t* data, int size);
    void ReadSurface(const uint8_t* data, int size);

    CDynamicArrayOwned<CLWSurface> m_surfaces;
    CDynamicArrayOwned<CLWLayer> m_layers;
    CDynamicArray<const char*> m_tags;
    String m_fileName;
};

} // namespace NVorn
