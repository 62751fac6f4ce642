// effect_beam.h - the geometry of the "beam" effect: the recorded path of a
// moving transform and the two crossed, fading ribbons drawn along its newest
// part. Kept apart from the drawing so that it can be checked without GL.
// Depends on: vecmath.
#pragma once

#include <vorn/math/vecmath.h>

// The frame of one path segment: translation at "to", rows of the rotation
// the side axis x = d x up, the up axis y = x x d and -d, where d is the unit
// vector from "to" back to "from" (zero for a segment shorter than 1e-6) and
// up is (0, 1, 0), or (0, 0, 1) for a segment along the y axis.
CMatrix4 BeamSegmentFrame(const CVector3& from, const CVector3& to);

// One ribbon corner as drawn: texture coordinates, colour, position.
struct CBeamVertex {
    float s, t;
    float r, g, b, a;
    float x, y, z;
};

// The newest recorded positions of the path, oldest first. Only the newest
// few dozen are ever drawn, so a fixed ring holds them: recording never
// allocates, however long the beam runs.
class CBeamHistory {
public:
    // Points kept; more than the ribbons' fade ever reaches.
    static constexpr int kKept = 64;
    // Quads BuildRibbons can produce: two per drawn segment.
    static constexpr int kMaxVertices = 2 * 4 * kKept;

    void Add(const CVector3& point);
    void Clear() { m_total = 0; }
    // Points recorded since the last Clear (may exceed kKept).
    int GetTotal() const { return m_total; }
    // Points held: min(total, kKept).
    int GetCount() const { return m_total < kKept ? m_total : kKept; }
    // Held point i, 0 the oldest held.
    const CVector3& GetPoint(int i) const;

    // The ribbon quads (four vertices each), newest segment first: alpha 1 at
    // the newest drawn point, 0.025 less at each older one, until it reaches
    // 0.025; half-width scale. Nothing with fewer than four points; the
    // newest point itself is not used. Returns the vertex count.
    int BuildRibbons(float r, float g, float b, float scale, CBeamVertex* out) const;

private:
    CVector3 m_points[kKept];
    int m_total = 0;
};
