// lwo_builder.h - builds LWO2 files chunk by chunk for tests (big-endian,
// even-padded), so that each reader rule has a small fixture of its own.
#pragma once

#include <cstdint>
#include <cstring>
#include <tuple>
#include <utility>
#include <vector>

// Builds LWO2 files chunk by chunk (big-endian, even-padded).
struct CLwoBuilder {
    // The chunks appended so far, without the FORM header that File adds.
    std::vector<uint8_t> body;

    // Big-endian, most significant byte first: 0x12345678 gives 12 34 56 78.
    static void U4(std::vector<uint8_t>& v, uint32_t x) {
        for (int s = 24; s >= 0; s -= 8) v.push_back(uint8_t(x >> s));
    }
    static void U2(std::vector<uint8_t>& v, uint32_t x) {
        v.push_back(uint8_t(x >> 8));
        v.push_back(uint8_t(x));
    }
    // The float's raw IEEE bits, written big-endian like any four-byte value.
    static void F4(std::vector<uint8_t>& v, float f) {
        uint32_t b;
        memcpy(&b, &f, 4);
        U4(v, b);
    }
    // Indices below 0xFF00 take two bytes; larger ones take four with a leading 0xFF byte, so
    // 70000 (0x11170) gives FF 01 11 70.
    static void VX(std::vector<uint8_t>& v, uint32_t i) {
        if (i < 0xFF00) U2(v, i);
        else U4(v, 0xFF000000u | i);
    }
    // The terminator is included, then padded to an even length: "ab" takes 4 bytes, "abc" 4, ""
    // 2.
    static void Str(std::vector<uint8_t>& v, const char* s) {
        size_t n = strlen(s) + 1;
        v.insert(v.end(), s, s + n);
        if (n & 1) v.push_back(0);
    }
    static void Tag(std::vector<uint8_t>& v, const char* id) { v.insert(v.end(), id, id + 4); }

    // The length field counts the data only, not the pad byte that keeps the next chunk on an even
    // offset.
    void Chunk(const char* id, const std::vector<uint8_t>& data) {
        Tag(body, id);
        U4(body, uint32_t(data.size()));
        body.insert(body.end(), data.begin(), data.end());
        if (data.size() & 1) body.push_back(0);
    }
    // A layer header (read by other tools; this reader starts layers at PNTS).
    void Layer(int number) {
        // Layer number, zero flags, a zero pivot and an empty name.
        std::vector<uint8_t> d;
        U2(d, uint32_t(number));
        U2(d, 0);
        F4(d, 0);
        F4(d, 0);
        F4(d, 0);
        Str(d, "");
        Chunk("LAYR", d);
    }
    void Points(const std::vector<std::vector<float>>& pts) {
        std::vector<uint8_t> d;
        for (auto& p : pts)
            for (float f : p) F4(d, f);
        Chunk("PNTS", d);
    }
    void Faces(const std::vector<std::vector<uint32_t>>& polys, uint16_t flags = 0) {
        std::vector<uint8_t> d;
        Tag(d, "FACE");
        for (auto& p : polys) {
            // The vertex count shares its two bytes with the flags, which go in the bits above it.
            U2(d, uint32_t(p.size()) | flags);
            for (uint32_t i : p) VX(d, i);
        }
        Chunk("POLS", d);
    }
    void Tags(const std::vector<const char*>& tags) {
        std::vector<uint8_t> d;
        for (const char* t : tags) Str(d, t);
        Chunk("TAGS", d);
    }
    void Surface(const char* name, const char* uvmap = nullptr) {
        // Surface name, then an empty source name, then subchunks whose lengths are two bytes
        // rather than the four that chunks use.
        std::vector<uint8_t> d;
        Str(d, name);
        Str(d, "");
        std::vector<uint8_t> color;
        // A white colour followed by a zero envelope index.
        F4(color, 1);
        F4(color, 1);
        F4(color, 1);
        U2(color, 0);
        Tag(d, "COLR");
        U2(d, uint32_t(color.size()));
        d.insert(d.end(), color.begin(), color.end());
        // A texture block that links the surface to the named UV map.
        if (uvmap) {
            std::vector<uint8_t> blok, imap, vmap;
            Str(imap, "\x80");
            Tag(blok, "IMAP");
            U2(blok, uint32_t(imap.size()));
            blok.insert(blok.end(), imap.begin(), imap.end());
            Str(vmap, uvmap);
            Tag(blok, "VMAP");
            U2(blok, uint32_t(vmap.size()));
            blok.insert(blok.end(), vmap.begin(), vmap.end());
            Tag(d, "BLOK");
            U2(d, uint32_t(blok.size()));
            d.insert(d.end(), blok.begin(), blok.end());
        }
        Chunk("SURF", d);
    }
    void PolygonTags(const std::vector<std::pair<uint32_t, uint16_t>>& pairs, const char* type = "SURF") {
        std::vector<uint8_t> d;
        // Each pair is a polygon index and the tag index it gets.
        Tag(d, type);
        for (auto& p : pairs) {
            VX(d, p.first);
            U2(d, p.second);
        }
        Chunk("PTAG", d);
    }
    void VertexMap(const std::vector<std::tuple<uint32_t, float, float>>& e) {
        std::vector<uint8_t> d;
        Tag(d, "TXUV");
        // Two values per entry under the map name "UVMap"; each entry is a vertex index followed
        // by u and v.
        U2(d, 2);
        Str(d, "UVMap");
        for (auto& x : e) {
            VX(d, std::get<0>(x));
            F4(d, std::get<1>(x));
            F4(d, std::get<2>(x));
        }
        Chunk("VMAP", d);
    }
    void PolyMap(const std::vector<std::tuple<uint32_t, uint32_t, float, float>>& e) {
        std::vector<uint8_t> d;
        Tag(d, "TXUV");
        U2(d, 2);
        Str(d, "UVMap");
        // Per-polygon entries: vertex index, polygon index, then u and v.
        for (auto& x : e) {
            VX(d, std::get<0>(x));
            VX(d, std::get<1>(x));
            F4(d, std::get<2>(x));
            F4(d, std::get<3>(x));
        }
        Chunk("VMAD", d);
    }
    std::vector<uint8_t> File(const char* type = "LWO2") const {
        std::vector<uint8_t> f;
        Tag(f, "FORM");
        // The FORM size covers the four-byte type tag plus the body.
        U4(f, uint32_t(body.size() + 4));
        Tag(f, type);
        f.insert(f.end(), body.begin(), body.end());
        return f;
    }
};
