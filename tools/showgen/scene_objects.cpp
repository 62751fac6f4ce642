// scene_objects.cpp - the show's 3D objects as LightWave objects: a screen
// quad for full-screen shader passes, a floor, a tunnel, a pillar, a torus
// knot, a chamfered cube for the MIDI cubes and the greetings ring. Sizes
// are in the player's units (the debug camera starts 50 units from the
// origin with a 90-degree vertical view).
#include "assets.h"
#include "lwo_writer.h"

#include <cmath>
#include <cstdio>

namespace NShowGen {

namespace {

constexpr float kPi = 3.14159265f;

// Adds a triangle wound so that its front faces along outward.
void AddFacing(CMeshBuilder& mesh, int a, int b, int c, int surface, CVec3 outward) {
    CVec3 n = Cross(mesh.points[size_t(b)] - mesh.points[size_t(a)], mesh.points[size_t(c)] - mesh.points[size_t(a)]);
    if (Dot(n, outward) >= 0)
        mesh.AddTriangle(a, b, c, surface);
    else
        mesh.AddTriangle(a, c, b, surface);
}

// A rectangle facing +z at z = 0, centred, with texture coordinates 0..1
// (t = 0 along the top edge): from the debug camera's start, 133.33 x 100
// fills the frame exactly.
CMeshBuilder BuildScreen() {
    CMeshBuilder mesh;
    int s = mesh.AddSurface("Screen", 1, 1, 1);
    const float w = 200.0f / 3.0f, h = 50.0f;
    int a = mesh.AddPoint({-w, h, 0}, 0, 0), b = mesh.AddPoint({-w, -h, 0}, 0, 1);
    int c = mesh.AddPoint({w, -h, 0}, 1, 1), d = mesh.AddPoint({w, h, 0}, 1, 0);
    mesh.AddQuad(a, b, c, d, s);
    return mesh;
}

// A grid of quads on y = 0 facing up, side 240, texture repeated every 8
// units (so the grid texture's 32-pixel cells are one unit).
CMeshBuilder BuildFloor() {
    CMeshBuilder mesh;
    int s = mesh.AddSurface("Floor", 1, 1, 1);
    const int cells = 12;
    const float side = 240.0f, tile = 8.0f;
    for (int j = 0; j <= cells; ++j)
        for (int i = 0; i <= cells; ++i) {
            float x = -side / 2 + side * i / cells, z = -side / 2 + side * j / cells;
            mesh.AddPoint({x, 0, z}, (x + side / 2) / tile, (z + side / 2) / tile);
        }
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i) {
            int a = j * (cells + 1) + i;
            // Counter-clockwise seen from above: (i, j+1), (i+1, j+1), (i+1, j), (i, j).
            mesh.AddQuad(a + cells + 1, a + cells + 2, a + 1, a, s);
        }
    return mesh;
}

// A tube of radius 5 from z = 10 to z = -250 seen from inside: the walls
// face the axis. Texture: four repeats around, one per 5 units along.
CMeshBuilder BuildTunnel() {
    CMeshBuilder mesh;
    int s = mesh.AddSurface("Wall", 1, 1, 1);
    const int around = 24, along = 52;
    const float radius = 5.0f, z0 = 10.0f, z1 = -250.0f;
    for (int j = 0; j <= along; ++j)
        for (int i = 0; i <= around; ++i) {
            float angle = 2 * kPi * i / around, z = z0 + (z1 - z0) * j / along;
            mesh.AddPoint({radius * std::cos(angle), radius * std::sin(angle), z}, 4.0f * i / around,
                          (z0 - z) / 5.0f);
        }
    for (int j = 0; j < along; ++j)
        for (int i = 0; i < around; ++i) {
            int a = j * (around + 1) + i, b = a + 1, c = a + around + 2, d = a + around + 1;
            CVec3 centre = (mesh.points[size_t(a)] + mesh.points[size_t(c)]) * 0.5f;
            CVec3 inward = {-centre.x, -centre.y, 0};
            AddFacing(mesh, a, b, c, s, inward);
            AddFacing(mesh, a, c, d, s, inward);
        }
    return mesh;
}

// A closed box of half-size 40 round the origin seen from inside: every
// wall faces the centre and carries texture coordinates 0..1 (the picture's
// top towards +y on the side walls).
CMeshBuilder BuildRoom() {
    CMeshBuilder mesh;
    int s = mesh.AddSurface("Wall", 1, 1, 1);
    const float h = 40.0f;
    for (int axis = 0; axis < 3; ++axis)
        for (int sign = -1; sign <= 1; sign += 2) {
            CVec3 inward{};
            (&inward.x)[axis] = float(-sign);
            // Two directions across the wall: "up" is +y except on the floor and ceiling.
            CVec3 up = axis == 1 ? CVec3{0, 0, -1} : CVec3{0, 1, 0};
            CVec3 across = Cross(up, inward);
            CVec3 centre = inward * -h;
            int corners[4];
            const float su[4] = {-1, 1, 1, -1}, sv[4] = {1, 1, -1, -1};
            for (int k = 0; k < 4; ++k)
                corners[k] = mesh.AddPoint(centre + across * (su[k] * h) + up * (sv[k] * h), (su[k] + 1) / 2,
                                           (1 - sv[k]) / 2);
            AddFacing(mesh, corners[0], corners[1], corners[2], s, inward);
            AddFacing(mesh, corners[0], corners[2], corners[3], s, inward);
        }
    return mesh;
}

// A box with its own points per face (sharp edges): x and z from -half to
// half, y from 0 to height. Side faces get surface side, top and bottom cap.
void AddBox(CMeshBuilder& mesh, float half, float height, int side, int cap) {
    auto low = [&](int axis) { return axis == 1 ? 0.0f : -half; };
    auto high = [&](int axis) { return axis == 1 ? height : half; };
    for (int axis = 0; axis < 3; ++axis)
        for (int sign = -1; sign <= 1; sign += 2) {
            CVec3 n{};
            (&n.x)[axis] = float(sign);
            int u = (axis + 1) % 3, v = (axis + 2) % 3;
            int corners[4];
            for (int k = 0; k < 4; ++k) {
                bool hu = k == 1 || k == 2, hv = k >= 2;
                CVec3 q{};
                (&q.x)[axis] = sign > 0 ? high(axis) : low(axis);
                (&q.x)[u] = hu ? high(u) : low(u);
                (&q.x)[v] = hv ? high(v) : low(v);
                corners[k] = mesh.AddPoint(q, hu ? 1.0f : 0.0f, hv ? 0.0f : 1.0f);
            }
            int surface = axis == 1 ? cap : side;
            AddFacing(mesh, corners[0], corners[1], corners[2], surface, n);
            AddFacing(mesh, corners[0], corners[2], corners[3], surface, n);
        }
}

CMeshBuilder BuildPillar() {
    CMeshBuilder mesh;
    int side = mesh.AddSurface("Stone", 0.75f, 0.7f, 0.65f);
    int cap = mesh.AddSurface("Cap", 1.0f, 0.6f, 0.3f);
    AddBox(mesh, 1.0f, 12.0f, side, cap);
    return mesh;
}

// A (2, 3) torus knot: a tube of radius 0.45 round the curve
// ((2 + cos 3u) cos 2u, (2 + cos 3u) sin 2u, sin 3u) scaled by 2, with a
// frame carried along the curve; smooth (points shared round the tube).
CMeshBuilder BuildKnot() {
    CMeshBuilder mesh;
    int s = mesh.AddSurface("Knot", 1, 1, 1);
    const int along = 240, around = 12;
    const float scale = 2.0f, tube = 0.45f;
    auto curve = [&](float u) {
        float r = 2 + std::cos(3 * u);
        return CVec3{r * std::cos(2 * u), r * std::sin(2 * u), std::sin(3 * u)} * scale;
    };
    for (int j = 0; j <= along; ++j) {
        float u = 2 * kPi * j / along;
        CVec3 p = curve(u), next = curve(u + 0.001f), prev = curve(u - 0.001f);
        CVec3 tangent = Normalised(next - prev);
        CVec3 toCentre = Normalised(p * -1.0f);
        CVec3 side = Normalised(Cross(tangent, toCentre));
        CVec3 normal = Cross(side, tangent);
        for (int i = 0; i <= around; ++i) {
            float a = 2 * kPi * i / around;
            CVec3 offset = normal * std::cos(a) + side * std::sin(a);
            mesh.AddPoint(p + offset * tube, float(i) / around, 8.0f * j / along);
        }
    }
    for (int j = 0; j < along; ++j)
        for (int i = 0; i < around; ++i) {
            int a = j * (around + 1) + i, b = a + 1, c = a + around + 2, d = a + around + 1;
            float u = 2 * kPi * (j + 0.5f) / along;
            CVec3 centre = curve(u);
            CVec3 mid = (mesh.points[size_t(a)] + mesh.points[size_t(c)]) * 0.5f;
            AddFacing(mesh, a, b, c, s, mid - centre);
            AddFacing(mesh, a, c, d, s, mid - centre);
        }
    return mesh;
}

// A chamfered cube of side 1 centred on the origin: a square panel on each
// face, bevel strips along the edges and small triangles at the corners.
// Surfaces in order Base (the bottom panel), Bevel, Panel (the five other
// panels: the MIDI cubes paint their third mesh when a note kicks them).
CMeshBuilder BuildChamferCube() {
    CMeshBuilder mesh;
    int base = mesh.AddSurface("Base", 0.1f, 0.1f, 0.12f);
    int bevel = mesh.AddSurface("Bevel", 0.3f, 0.32f, 0.36f);
    int panel = mesh.AddSurface("Panel", 0.8f, 0.85f, 0.9f);
    const float h = 0.5f, p = 0.38f;
    // Corner point of face (axis, sign) towards signs (su, sv) on its other axes.
    auto corner = [&](int axis, int sign, int su, int sv) {
        CVec3 q{};
        (&q.x)[axis] = sign * h;
        (&q.x)[(axis + 1) % 3] = su * p;
        (&q.x)[(axis + 2) % 3] = sv * p;
        return q;
    };
    auto add = [&](CVec3 q) { return mesh.AddPoint(q, 0, 0); };
    // Panels.
    for (int axis = 0; axis < 3; ++axis)
        for (int sign = -1; sign <= 1; sign += 2) {
            CVec3 n{};
            (&n.x)[axis] = float(sign);
            int a = add(corner(axis, sign, -1, -1)), b = add(corner(axis, sign, 1, -1));
            int c = add(corner(axis, sign, 1, 1)), d = add(corner(axis, sign, -1, 1));
            int surface = (axis == 1 && sign < 0) ? base : panel;
            AddFacing(mesh, a, b, c, surface, n);
            AddFacing(mesh, a, c, d, surface, n);
        }
    // Edge strips: between face (A, sa) and face (B, sb), along the third axis C.
    for (int A = 0; A < 3; ++A)
        for (int B = A + 1; B < 3; ++B) {
            int C = 3 - A - B;
            for (int sa = -1; sa <= 1; sa += 2)
                for (int sb = -1; sb <= 1; sb += 2) {
                    CVec3 q[4];
                    for (int k = 0; k < 2; ++k) {
                        int sc = k ? 1 : -1;
                        CVec3 onA{}, onB{};
                        (&onA.x)[A] = sa * h;
                        (&onA.x)[B] = sb * p;
                        (&onA.x)[C] = sc * p;
                        (&onB.x)[B] = sb * h;
                        (&onB.x)[A] = sa * p;
                        (&onB.x)[C] = sc * p;
                        q[k] = onA;
                        q[3 - k] = onB;
                    }
                    CVec3 out{};
                    (&out.x)[A] = float(sa);
                    (&out.x)[B] = float(sb);
                    int i0 = add(q[0]), i1 = add(q[1]), i2 = add(q[2]), i3 = add(q[3]);
                    AddFacing(mesh, i0, i1, i2, bevel, out);
                    AddFacing(mesh, i0, i2, i3, bevel, out);
                }
        }
    // Corners.
    for (int sx = -1; sx <= 1; sx += 2)
        for (int sy = -1; sy <= 1; sy += 2)
            for (int sz = -1; sz <= 1; sz += 2) {
                CVec3 a{sx * h, sy * p, sz * p}, b{sx * p, sy * h, sz * p}, c{sx * p, sy * p, sz * h};
                AddFacing(mesh, add(a), add(b), add(c), bevel, CVec3{float(sx), float(sy), float(sz)});
            }
    return mesh;
}

// A torus round the y axis in the x-z plane: the greetings' printing ring,
// radius 2.25 to the middle of the tube, tube radius 0.18.
CMeshBuilder BuildRing() {
    CMeshBuilder mesh;
    int s = mesh.AddSurface("Ring", 1, 1, 1);
    const int along = 48, around = 10;
    const float radius = 2.25f, tube = 0.18f;
    for (int j = 0; j <= along; ++j) {
        float u = 2 * kPi * j / along;
        CVec3 centre{radius * std::cos(u), 0, radius * std::sin(u)};
        CVec3 outward = Normalised(centre);
        for (int i = 0; i <= around; ++i) {
            float a = 2 * kPi * i / around;
            CVec3 q = centre + (outward * std::cos(a) + CVec3{0, 1, 0} * std::sin(a)) * tube;
            mesh.AddPoint(q, float(j) / along, float(i) / around);
        }
    }
    for (int j = 0; j < along; ++j)
        for (int i = 0; i < around; ++i) {
            int a = j * (around + 1) + i, b = a + 1, c = a + around + 2, d = a + around + 1;
            float u = 2 * kPi * (j + 0.5f) / along;
            CVec3 centre{radius * std::cos(u), 0, radius * std::sin(u)};
            CVec3 mid = (mesh.points[size_t(a)] + mesh.points[size_t(c)]) * 0.5f;
            AddFacing(mesh, a, b, c, s, mid - centre);
            AddFacing(mesh, a, c, d, s, mid - centre);
        }
    return mesh;
}

std::string ObjectFormat(const CMeshBuilder& mesh) {
    char text[200];
    snprintf(text, sizeof text, "LightWave object (LWO2), %zu points, %zu triangles, %zu surface%s", mesh.points.size(),
             mesh.triangles.size(), mesh.surfaces.size(), mesh.surfaces.size() == 1 ? "" : "s");
    return text;
}

void AddObject(std::vector<CAsset>& assets, const std::string& path, const std::string& description,
               CMeshBuilder (*build)()) {
    assets.push_back({path, description, [build](const CContext&) {
                          CMeshBuilder mesh = build();
                          CProduct product;
                          product.bytes = EncodeLwo(mesh);
                          product.format = ObjectFormat(mesh);
                          return product;
                      }});
}

} // namespace

void AddObjectAssets(std::vector<CAsset>& assets) {
    AddObject(assets, "data/objects/screen.lwo",
              "Screen quad for full-screen shader passes: 133.33 x 100 at z = 0 facing +z, texture "
              "coordinates 0..1 (top row at the top); fills the frame from 50 units away with a 90-degree "
              "view. Surface Screen.",
              BuildScreen);
    AddObject(assets, "data/objects/floor.lwo",
              "Floor: 240 x 240 on y = 0 facing up, 12 x 12 quads, texture repeated every 8 units (the "
              "grid texture's cells are 1 unit). Surface Floor.",
              BuildFloor);
    AddObject(assets, "data/objects/tunnel.lwo",
              "Tunnel: a 24-sided tube of radius 5 along the z axis from z = 10 to z = -250, faces "
              "towards the axis, texture 4 times round and once per 5 units along. Surface Wall.",
              BuildTunnel);
    AddObject(assets, "data/objects/room.lwo",
              "Room: a closed 80 x 80 x 80 box round the origin, walls facing inwards, texture "
              "coordinates 0..1 on every wall. Surface Wall.",
              BuildRoom);
    AddObject(assets, "data/objects/pillar.lwo",
              "Pillar: a 2 x 12 x 2 box standing on the origin, sharp edges. Surfaces Stone (sides), "
              "Cap (top and bottom).",
              BuildPillar);
    AddObject(assets, "data/objects/knot.lwo",
              "Torus knot (2, 3): a smooth tube of radius 0.45 round the knot, about 12 units across, "
              "centred on the origin. Surface Knot.",
              BuildKnot);
    AddObject(assets, "data/objects/cube.lwo",
              "Chamfered cube of side 1 centred on the origin for the MIDI cubes. Surfaces Base (bottom "
              "panel), Bevel (edges and corners), Panel (the five other panels: mesh 2, painted on a "
              "note).",
              BuildChamferCube);
    AddObject(assets, "data/objects/ring.lwo",
              "Printing ring of the greetings: a torus in the x-z plane, radius 2.25, tube 0.18. "
              "Surface Ring.",
              BuildRing);
}

} // namespace NShowGen
