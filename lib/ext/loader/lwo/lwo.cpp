// lwo.cpp - walking and processing LWO2 files.
//
// All multi-byte values are big-endian; chunk and sub-chunk data are padded
// to an even length. Variable-length indices take 2 bytes, or 4 when the
// first byte is 0xFF (then the low 24 bits count). Positions are stored with
// z negated; texture coordinates with v flipped (1 - v). Numbers that are not
// finite read as 0, so later geometry maths stays finite.
#include <vorn/ext/loader/lwo/lwo.h>

#include <vorn/base/log.h>
#include <vorn/base/memorymanager.h>

#include <cmath>
#include <cstring>

namespace NVorn {

namespace {

// Packs the four characters with the first in the high byte, the same order U4 reads file bytes,
// so Id("FORM") equals U4 over the bytes F, O, R, M.
constexpr uint32_t Id(const char (&s)[5]) {
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) | uint32_t(uint8_t(s[3]));
}

const uint32_t kFORM = Id("FORM"), kLWO2 = Id("LWO2"), kPNTS = Id("PNTS"), kPOLS = Id("POLS"), kPTAG = Id("PTAG"),
               kVMAP = Id("VMAP"), kVMAD = Id("VMAD"), kTAGS = Id("TAGS"), kSURF = Id("SURF"), kFACE = Id("FACE"),
               kTXUV = Id("TXUV"), kMORF = Id("MORF"), kBLOK = Id("BLOK");

// Neither U4 nor U2 checks bounds; callers make sure four or two bytes are present.
uint32_t U4(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }
uint16_t U2(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }

// Bounded big-endian reader over one chunk; any read past its end clears ok.
struct CReader {
    const uint8_t* p;
    const uint8_t* end;
    // Once cleared it stays cleared, so every later read returns 0, -1 or null, and a caller can
    // check ok once after a run of reads.
    bool ok = true;

    // A negative size gives an empty reader.
    CReader(const uint8_t* data, int size) : p(data), end(data + (size > 0 ? size : 0)) {}
    int Remaining() const { return static_cast<int>(end - p); }
    bool Need(int n) {
        if (!ok || Remaining() < n) ok = false;
        return ok;
    }
    uint32_t ReadU4() {
        if (!Need(4)) return 0;
        uint32_t v = U4(p);
        p += 4;
        return v;
    }
    uint16_t ReadU2() {
        if (!Need(2)) return 0;
        uint16_t v = U2(p);
        p += 2;
        return v;
    }
    float ReadF4() {
        uint32_t bits = ReadU4();
        float f;
        memcpy(&f, &bits, 4);
        // Infinities and NaNs read as 0.
        return std::isfinite(f) ? f : 0.0f;
    }
    // Returns -1 when the bytes are not there. Example: FF 01 02 03 reads as 0x010203 = 66051 and
    // consumes four bytes; 01 02 reads as 258 and consumes two.
    int ReadVX() {
        if (!Need(2)) return -1;
        if (p[0] == 0xFF) {
            if (!Need(4)) return -1;
            int v = static_cast<int>(U4(p) & 0x00FFFFFFu);
            p += 4;
            return v;
        }
        return ReadU2();
    }
    // A zero-terminated string padded to even length; null if unterminated.
    const char* ReadString() {
        if (!ok) return nullptr;
        // With no bytes left memchr finds nothing, so an empty reader also fails here.
        const uint8_t* z = static_cast<const uint8_t*>(memchr(p, 0, static_cast<size_t>(Remaining())));
        if (!z) {
            ok = false;
            return nullptr;
        }
        const char* s = reinterpret_cast<const char*>(p);
        // The length counts the terminator and is rounded up to even: "ab" occupies 3 bytes and is
        // read as 4. When the pad byte lies past the end, p stops at end instead of beyond it.
        int len = static_cast<int>(z - p) + 1;
        len += len & 1;
        p = len <= Remaining() ? p + len : end;
        return s;
    }
};

void ChunkName(uint32_t id, char out[5]) {
    for (int i = 0; i < 4; ++i) {
        char c = static_cast<char>((id >> (24 - 8 * i)) & 0xFF);
        // Non-printable bytes show as '?' so log lines stay readable.
        out[i] = (c >= 32 && c < 127) ? c : '?';
    }
    out[4] = 0;
}

void LogBadChunk(const char* fileName, uint32_t id) {
    char name[5];
    ChunkName(id, name);
    LogF("[LWO] '%s': chunk %s holds an out-of-range value; rest of the chunk skipped\n", fileName, name);
}

// dst needs room for 512 bytes: at most 511 characters are copied before the terminator, and a
// null src gives an empty name.
void CopyName(char* dst, const char* src) {
    int n = 0;
    if (src)
        for (; n < 511 && src[n]; ++n) dst[n] = src[n];
    dst[n] = 0;
}

} // namespace

// --- walking -------------------------------------------------------------------

void CLWObject::Clear() {
    m_surfaces.Clear();
    m_layers.Clear();
    m_tags.Clear();
}

bool CLWObject::HasSurfaceWithTag(int tag) const {
    for (int i = 0; i < m_surfaces.Count(); ++i)
        if (m_surfaces[i]->tagIndex == tag) return true;
    return false;
}

// Checks the FORM header, then walks the chunks and records those a layer needs.
void CLWObject::Parse(const uint8_t* buffer, int size, const char* fileName) {
    // Buffers that are too short or fail the header checks are left unparsed, and earlier contents
    // are not cleared.
    if (!buffer || size < 12) return;
    // The FORM size must equal the number of bytes after its 8-byte header exactly.
    if (U4(buffer) != kFORM || U4(buffer + 4) != static_cast<uint32_t>(size - 8) || U4(buffer + 8) != kLWO2) return;
    Clear();
    m_fileName = fileName ? fileName : "";
    CLWLayer* current = nullptr;
    int pos = 12;
    // Each chunk needs its 8-byte id and size inside the buffer.
    while (pos <= size - 8) {
        uint32_t id = U4(buffer + pos);
        uint32_t chunkSize = U4(buffer + pos + 4);
        // The unsigned comparison also catches sizes near 4 GiB that would turn negative as int.
        if (chunkSize > static_cast<uint32_t>(size - pos - 8)) {
            char name[5];
            ChunkName(id, name);
            LogF("[LWO] '%s': chunk %s runs past the end of the file; rest of the file skipped\n", m_fileName.CStr(), name);
            break;
        }
        int n = static_cast<int>(chunkSize);
        const uint8_t* data = buffer + pos + 8;
        // The first four data bytes are the sub-type for POLS, PTAG, VMAP and VMAD.
        uint32_t sub = n >= 4 ? U4(data) : 0;
        if (id == kPNTS) {
            // Each PNTS chunk opens a new layer; POLS, PTAG, VMAP and VMAD chunks before the first
            // PNTS have no layer and are dropped. Recorded chunks point into buffer, so it must
            // outlive Process.
            current = VORN_NEW(CLWLayer, this);
            m_layers.Add(current);
            current->Record({n, id, 0, data});
            // Twelve bytes (three floats) per point; polygons are read before points, and
            // ReadPolygons bounds their indices by this count.
            current->m_declaredPoints = n / 12;
        } else if (id == kPOLS) {
            if (current && n >= 4) current->Record({n, id, sub, data});
        } else if (id == kPTAG) {
            if (current && n >= 4 && sub == kSURF) current->Record({n, id, sub, data});
        } else if (id == kVMAP) {
            if (current && n >= 4 && (sub == kTXUV || sub == kMORF)) current->Record({n, id, sub, data});
        } else if (id == kVMAD) {
            if (current && n >= 4 && sub == kTXUV) current->Record({n, id, sub, data});
        } else if (id == kTAGS) {
            // ReadTags clears the list first, so a later TAGS chunk replaces an earlier one.
            ReadTags(data, n);
        } else if (id == kSURF) {
            ReadSurface(data, n);
        }
        // Odd sizes carry a pad byte: a 5-byte chunk advances pos by 8 + 5 + 1 = 14.
        pos += 8 + n + (n & 1);
    }
}

// The tag strings, pointing into the caller's buffer.
void CLWObject::ReadTags(const uint8_t* data, int size) {
    m_tags.Clear();
    CReader r(data, size);
    while (r.Remaining() > 0) {
        const char* s = r.ReadString();
        if (!s) {
            LogBadChunk(m_fileName.CStr(), kTAGS);
            return;
        }
        m_tags.Add(s);
    }
}

// Name, source and the UV map named by the first texture block's VMAP sub-chunk.
void CLWObject::ReadSurface(const uint8_t* data, int size) {
    CReader r(data, size);
    const char* name = r.ReadString();
    if (!name) {
        LogBadChunk(m_fileName.CStr(), kSURF);
        return;
    }
    // A surface with an empty name is not added.
    if (!name[0]) return;
    // A missing source becomes an empty string through CopyName.
    const char* source = r.ReadString();
    CLWSurface* s = VORN_NEW(CLWSurface);
    CopyName(s->name, name);
    CopyName(s->source, source);
    s->uvMap[0] = 0;
    s->flags = 0;
    s->tagIndex = -1;
    m_surfaces.Add(s);

    // Sub-chunks: 4-byte id, 2-byte size. Texture blocks nest theirs.
    CReader scan = r;
    bool found = false;
    // Stops at the first VMAP found at any nesting depth, or when fewer than six bytes remain for
    // a sub-chunk header.
    while (!found && scan.ok && scan.Remaining() >= 6) {
        uint32_t id = scan.ReadU4();
        int len = scan.ReadU2();
        if (len > scan.Remaining()) {
            LogBadChunk(m_fileName.CStr(), kSURF);
            break;
        }
        // Because a block is entered instead of skipped, the scan runs through the first block's
        // sub-chunks before reaching any later block.
        if (id == kBLOK) {
            continue; // enter: its contents are the next sub-chunks
        }
        if (id == kVMAP) {
            // The name is read through a reader bounded to this sub-chunk, so a string with no
            // terminator inside it leaves uvMap empty.
            CReader str(scan.p, len);
            const char* map = str.ReadString();
            if (map) CopyName(s->uvMap, map);
            found = true;
        }
        // Sub-chunks are padded like chunks; a step past the end parks scan at end, which ends the
        // loop.
        int step = len + (len & 1);
        scan.p = step <= scan.Remaining() ? scan.p + step : scan.end;
    }
    // Matching uses only the tags read so far: a SURF chunk before TAGS keeps tagIndex -1, and
    // with duplicate tag names the last index wins.
    for (int i = 0; i < m_tags.Count(); ++i)
        if (strcmp(m_tags[i], s->name) == 0) s->tagIndex = i;
}

void CLWObject::Process() {
    // Each layer is processed on its own.
    for (int i = 0; i < m_layers.Count(); ++i) m_layers[i]->Process(m_fileName.CStr());
}

// --- processing ------------------------------------------------------------------

// The recorded chunks in the fixed order POLS, PNTS, PTAG, VMAP, VMAD; then normals.
void CLWLayer::Process(const char* fileName) {
    // POLS comes first so the corner list exists when PNTS writes positions per corner; PNTS then
    // builds the point table that VMAP and VMAD look up, and VMAD after VMAP lets per-polygon UVs
    // override shared ones.
    const uint32_t order[] = {kPOLS, kPNTS, kPTAG, kVMAP, kVMAD};
    for (uint32_t kind : order) {
        for (int i = 0; i < m_chunks.Count(); ++i) {
            const CChunkRef& c = m_chunks[i];
            if (c.id != kind) continue;
            bool ok = true;
            if (kind == kPOLS) ok = ReadPolygons(c, fileName);
            else if (kind == kPNTS) ok = ReadPoints(c, fileName);
            else if (kind == kPTAG) ok = ReadPolygonTags(c, fileName);
            else if (kind == kVMAP) ok = ReadVertexMap(c, fileName);
            else ok = ReadDiscontinuousMap(c, fileName);
            // A failing chunk is logged, whatever it wrote before failing stays, and the remaining
            // chunks still run.
            if (!ok) LogBadChunk(fileName, kind);
        }
    }
    if (m_useStart.Count() == 0) BuildPointTable(); // no PNTS chunk: empty table
    ComputeNormals();
}

// FACE polygons: corner count in the low 10 bits, then one point index per corner.
bool CLWLayer::ReadPolygons(const CChunkRef& c, const char*) {
    // Polygon sub-types other than FACE are ignored without a log line.
    if (c.subType != kFACE) return true;
    CReader r(c.data + 4, c.size - 4);
    // Every polygon takes at least 2 bytes and every corner 2: reserve once
    // so that appending never copies.
    int most = r.Remaining() / 2 + 1;
    m_polygons.Resize(m_polygons.Count() + most);
    m_cornerPoints.Resize(m_cornerPoints.Count() + most);
    while (r.Remaining() > 0) {
        // Only the low 10 bits count, so a polygon has at most 1023 corners; the high 6 bits are
        // dropped.
        int n = r.ReadU2() & 0x3FF;
        if (!r.ok) return false;
        int first = m_cornerPoints.Count();
        if (n >= 2) {
            for (int k = 0; k < n; ++k) {
                int index = r.ReadVX();
                // Points are not read yet, so indices are checked against the count declared by
                // the PNTS chunk. On failure this polygon's partial corners are removed, while
                // earlier polygons stay.
                if (!r.ok || index < 0 || index >= m_declaredPoints) {
                    m_cornerPoints.SetCount(first);
                    return false;
                }
                m_cornerPoints.Add(index);
            }
        } else if (n == 1) {
            r.ReadVX();
            if (!r.ok) return false;
            m_cornerPoints.Add(-1);
        }
        m_polygons.Add(CLWPolygon{first, n, n == 3, 0});
    }
    return true;
}

// For each point, the (polygon, corner) pairs that use it, grouped by point.
void CLWLayer::BuildPointTable() {
    // Counting pass: slot p + 1 counts the corners using point p, then the prefix sum turns counts
    // into start offsets. Example: corner points 2, 0, 2 with three points give counts 0, 1, 0, 2
    // and starts 0, 1, 1, 3, so point 2's uses are m_uses[1] and m_uses[2].
    m_useStart.SetCount(m_pointCount + 1, 0);
    for (int i = 0; i < m_cornerPoints.Count(); ++i) {
        int p = m_cornerPoints[i];
        if (p >= 0 && p < m_pointCount) ++m_useStart[p + 1];
    }
    for (int p = 0; p < m_pointCount; ++p) m_useStart[p + 1] += m_useStart[p];
    m_uses.SetCount(m_useStart[m_pointCount]);
    // fill holds the next free slot per point, so the uses of one point end up ordered by polygon,
    // then by corner.
    CDynamicArray<int> fill;
    fill.SetCount(m_pointCount + 1, 0);
    for (int poly = 0; poly < m_polygons.Count(); ++poly) {
        const CLWPolygon& pg = m_polygons[poly];
        for (int k = 0; k < pg.cornerCount; ++k) {
            int p = m_cornerPoints[pg.firstCorner + k];
            if (p < 0 || p >= m_pointCount) continue;
            m_uses[m_useStart[p] + fill[p]++] = CLWPointUse{poly, k};
        }
    }
}

// Point positions (z negated) written into every corner that uses them.
bool CLWLayer::ReadPoints(const CChunkRef& c, const char*) {
    // The same 12-bytes-per-point count as m_declaredPoints.
    m_pointCount = c.size / 12;
    int corners = m_cornerPoints.Count();
    // Attributes are kept per corner, not per point: a point shared by four polygons has its
    // position copied into four corners.
    m_positions.SetCount(corners);
    m_uvs.SetCount(corners);
    m_normals.SetCount(corners);
    BuildPointTable();
    CReader r(c.data, c.size);
    // Points that no corner uses are read and then dropped.
    for (int p = 0; p < m_pointCount; ++p) {
        CVector3 v;
        v.x = r.ReadF4();
        v.y = r.ReadF4();
        v.z = -r.ReadF4();
        for (int k = m_useStart[p]; k < m_useStart[p + 1]; ++k) {
            const CLWPointUse& u = m_uses[k];
            m_positions[m_polygons[u.polygon].firstCorner + u.corner] = v;
        }
    }
    return r.ok;
}

// Surface tags per polygon, kept only when some surface has that tag.
bool CLWLayer::ReadPolygonTags(const CChunkRef& c, const char*) {
    // Skips the sub-type; each entry is a variable-length polygon index followed by a 2-byte tag.
    CReader r(c.data + 4, c.size - 4);
    while (r.Remaining() > 0) {
        int poly = r.ReadVX();
        int tag = r.ReadU2();
        if (!r.ok || poly < 0 || poly >= m_polygons.Count()) return false;
        // A tag that no surface carries leaves the polygon's existing tag in place.
        if (m_object->HasSurfaceWithTag(tag)) m_polygons[poly].surfaceTag = tag;
    }
    return true;
}

// Shared UVs: every polygon whose corner 0 to 2 uses the point.
bool CLWLayer::ReadVertexMap(const CChunkRef& c, const char*) {
    if (c.subType != kTXUV) return true; // morph maps are recorded, not used
    CReader r(c.data + 4, c.size - 4);
    // dim counts the floats per entry; the first two are u and v, the rest are read and discarded.
    int dim = r.ReadU2();
    r.ReadString();
    if (!r.ok || dim < 2) return false;
    while (r.Remaining() > 0) {
        int point = r.ReadVX();
        float u = r.ReadF4();
        float v = r.ReadF4();
        for (int d = 2; d < dim; ++d) r.ReadF4();
        if (!r.ok || point < 0 || point >= m_pointCount) return false;
        for (int k = m_useStart[point]; k < m_useStart[point + 1]; ++k) {
            const CLWPointUse& use = m_uses[k];
            // Only the first three corners of a polygon receive UVs, as with normals in
            // ComputeNormals.
            if (use.corner > 2) continue;
            CVector2& uv = m_uvs[m_polygons[use.polygon].firstCorner + use.corner];
            uv.x = u;
            // Example: a stored v of 0.25 becomes 0.75.
            uv.y = 1.0f - v;
        }
    }
    return true;
}

// Per-polygon UVs overriding the shared ones on that polygon's corners 0 to 2.
bool CLWLayer::ReadDiscontinuousMap(const CChunkRef& c, const char*) {
    // Each entry holds a point index, then a polygon index, then dim floats.
    CReader r(c.data + 4, c.size - 4);
    int dim = r.ReadU2();
    r.ReadString();
    if (!r.ok || dim < 2) return false;
    while (r.Remaining() > 0) {
        int point = r.ReadVX();
        int poly = r.ReadVX();
        float u = r.ReadF4();
        float v = r.ReadF4();
        for (int d = 2; d < dim; ++d) r.ReadF4();
        if (!r.ok || point < 0 || point >= m_pointCount || poly < 0 || poly >= m_polygons.Count()) return false;
        const CLWPolygon& pg = m_polygons[poly];
        // Only corners among the polygon's first three whose point matches are overwritten.
        for (int k = 0; k < pg.cornerCount && k < 3; ++k) {
            if (m_cornerPoints[pg.firstCorner + k] != point) continue;
            CVector2& uv = m_uvs[pg.firstCorner + k];
            uv.x = u;
            uv.y = 1.0f - v;
        }
    }
    return true;
}

// Per point: the negated mean face normal of its polygons, normalised.
void CLWLayer::ComputeNormals() {
    int corners = m_cornerPoints.Count();
    if (m_positions.Count() != corners) {
        // No points were read: corners keep zero positions.
        m_positions.SetCount(corners);
        m_uvs.SetCount(corners);
        m_normals.SetCount(corners);
    }
    CDynamicArray<CVector3> faces;
    faces.SetCount(m_polygons.Count());
    for (int i = 0; i < m_polygons.Count(); ++i) {
        const CLWPolygon& pg = m_polygons[i];
        if (pg.cornerCount < 3) continue;
        const CVector3& c0 = m_positions[pg.firstCorner];
        const CVector3& c1 = m_positions[pg.firstCorner + 1];
        const CVector3& c2 = m_positions[pg.firstCorner + 2];
        // Cross product of the two edges from corner 0, left unnormalised so that larger polygons
        // weigh more in the mean.
        float ax = c1.x - c0.x, ay = c1.y - c0.y, az = c1.z - c0.z;
        float bx = c2.x - c0.x, by = c2.y - c0.y, bz = c2.z - c0.z;
        faces[i].x = ay * bz - az * by;
        faces[i].y = az * bx - ax * bz;
        faces[i].z = ax * by - ay * bx;
    }
    for (int p = 0; p < m_pointCount; ++p) {
        double sx = 0, sy = 0, sz = 0;
        int count = 0;
        for (int k = m_useStart[p]; k < m_useStart[p + 1]; ++k) {
            const CLWPointUse& use = m_uses[k];
            // Polygons with fewer than three corners have no face normal and are left out of the
            // mean.
            if (m_polygons[use.polygon].cornerCount < 3) continue;
            const CVector3& f = faces[use.polygon];
            sx += f.x;
            sy += f.y;
            sz += f.z;
            ++count;
        }
        // Points used by no polygon of three or more corners keep this default-constructed vector.
        CVector3 n;
        if (count > 0) {
            // Example: face normals (0, 0, 2) and (0, 0, 4) give the mean (0, 0, 3), negated to
            // (0, 0, -3); the length is 3, so n = (0, 0, -1).
            float mx = static_cast<float>(-sx / count), my = static_cast<float>(-sy / count), mz = static_cast<float>(-sz / count);
            float len = std::sqrt(mx * mx + my * my + mz * mz);
            // A zero, NaN or infinite length divides by 1 instead; any non-finite result is then
            // replaced by the zero vector below.
            if (!(len > 0.0f) || !std::isfinite(len)) len = 1.0f;
            n.x = mx / len;
            n.y = my / len;
            n.z = mz / len;
            if (!std::isfinite(n.x) || !std::isfinite(n.y) || !std::isfinite(n.z)) n = CVector3();
        }
        for (int k = m_useStart[p]; k < m_useStart[p + 1]; ++k) {
            const CLWPointUse& use = m_uses[k];
            // Only corners 0 to 2 receive the normal.
            if (use.corner > 2) continue;
            m_normals[m_polygons[use.polygon].firstCorner + use.corner] = n;
        }
    }
}

} // namespace NVorn
