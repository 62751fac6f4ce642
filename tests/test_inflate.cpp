// test_inflate.cpp - the DEFLATE/zlib streams against real files and zlib as
// the reference encoder, their errors on damaged data, and RLE decoding.
#include "support/refdecode.h"

#include <vorn/base/error.h>
#include <vorn/ext/compr/deflate.h>
#include <vorn/func/stream.h>

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>

using namespace NVorn;

namespace {

struct Result {
    std::vector<uint8_t> bytes;
    std::string error; // raised text, or the zlib header message
};

// Inflates everything, reading in pieces of the given size.
Result Inflate(const std::vector<uint8_t>& data, bool raw, int piece = 65536) {
    Result result;
    CMemoryReader memory(data.data(), int(data.size()));
    try {
        std::vector<uint8_t> buffer(static_cast<size_t>(piece));
        auto pump = [&](CStream& s) {
            for (int guard = 0; guard < 100000000; ++guard) {
                int got = s.Read(buffer.data(), piece);
                if (got <= 0) break;
                result.bytes.insert(result.bytes.end(), buffer.begin(), buffer.begin() + got);
            }
        };
        if (raw) {
            CInflateStream inflate(memory, 32768);
            pump(inflate);
        } else {
            CZlibStream zlib(memory);
            if (!zlib.IsOpen()) {
                result.error = zlib.GetMessage() ? zlib.GetMessage() : "(no message)";
                return result;
            }
            pump(zlib);
        }
    } catch (const CError& e) {
        result.error = e.Text();
    }
    return result;
}

// Writes DEFLATE bits: fields least significant bit first, Huffman codes
// most significant bit first.
struct BitWriter {
    std::vector<uint8_t> bytes;
    int used = 8;
    void Bit(int b) {
        if (used == 8) {
            bytes.push_back(0);
            used = 0;
        }
        if (b) bytes.back() |= uint8_t(1 << used);
        ++used;
    }
    void Field(uint32_t v, int n) {
        for (int i = 0; i < n; ++i) Bit(v >> i & 1);
    }
    void Code(uint32_t code, int n) {
        for (int i = n - 1; i >= 0; --i) Bit(code >> i & 1);
    }
    // Fixed-code literal/length symbol.
    void Fixed(int symbol) {
        if (symbol < 144) Code(0x30 + symbol, 8);
        else if (symbol < 256) Code(0x190 + symbol - 144, 9);
        else if (symbol < 280) Code(symbol - 256, 7);
        else Code(0xC0 + symbol - 280, 8);
    }
};

std::vector<uint8_t> Sample(const std::string& kind, size_t size) {
    std::vector<uint8_t> v(size);
    std::mt19937 rng(1234);
    if (kind == "random") {
        for (auto& b : v) b = uint8_t(rng());
    } else if (kind == "runs") {
        for (size_t i = 0; i < size; ++i) v[i] = uint8_t((i / 1000) & 0xFF);
    } else if (kind == "text") {
        std::vector<uint8_t> romeo = ReadFileBytes(DataPath("deflate/romeo.txt"));
        for (size_t i = 0; i < size; ++i) v[i] = uint8_t(romeo[(i * 7 + i / 977) % romeo.size()]);
    } else { // gradient image rows: long-distance structure
        for (size_t i = 0; i < size; ++i) v[i] = uint8_t((i % 773) / 3 + (i / 773) % 5 + (rng() & 3));
    }
    return v;
}

} // namespace

// Real streams decode to their published outputs; the broken one fails.
TEST(Inflate, RealFiles) {
    struct Case {
        const char* file;
        bool raw;
        const char* expected; // file with the output, or null
        const char* error;
    } cases[] = {
        {"romeo.txt.deflate", true, "romeo.txt", nullptr},
        {"romeo.txt.zlib", false, "romeo.txt", nullptr},
        {"romeo.txt.fixed-huff.deflate", true, "romeo.txt", nullptr},
        {"pi.txt.zlib", false, "pi.txt", nullptr},
        {"degenerate-huffman.deflate", true, "degenerate-huffman.deflate.decompressed", nullptr},
        {"backref-crosses-blocks.deflate", true, "backref-crosses-blocks.deflate.decompressed", nullptr},
        {"distance-32768.deflate", true, "distance-32768.deflate.decompressed", nullptr},
        {"distance-code-31.deflate", true, nullptr, "Inflate: invalid Huffman code"},
        {"romeo.txt.gz", false, nullptr, "Unable to load. Unknown zlib compression method"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Result r = Inflate(ReadFileBytes(DataPath(std::string("deflate/") + c.file)), c.raw);
        if (c.expected) {
            EXPECT_EQ(r.error, "");
            EXPECT_EQ(r.bytes, ReadFileBytes(DataPath(std::string("deflate/") + c.expected)));
        } else {
            EXPECT_EQ(r.error, c.error);
        }
    }
}

// Whatever zlib produces (stored, fixed, dynamic, RLE-only, Huffman-only)
// decodes to the original, in one read or in odd pieces.
TEST(Inflate, MatchesZlibAcrossLevelsAndStrategies) {
    const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FIXED, Z_HUFFMAN_ONLY, Z_RLE, Z_FILTERED};
    for (const char* kind : {"text", "random", "runs", "image"}) {
        for (size_t size : {size_t(0), size_t(1), size_t(300), size_t(70000), size_t(400000)}) {
            std::vector<uint8_t> data = Sample(kind, size);
            for (int level : {0, 1, 6, 9}) {
                for (int strategy : strategies) {
                    if (level == 0 && strategy != Z_DEFAULT_STRATEGY) continue;
                    SCOPED_TRACE(std::string(kind) + " size " + std::to_string(size) + " level " +
                                 std::to_string(level) + " strategy " + std::to_string(strategy));
                    Result zr = Inflate(RefCompress(data, level, strategy, false), false);
                    ASSERT_EQ(zr.error, "");
                    ASSERT_EQ(zr.bytes, data);
                    Result rr = Inflate(RefCompress(data, level, strategy, true), true, 4093);
                    ASSERT_EQ(rr.error, "");
                    ASSERT_EQ(rr.bytes, data);
                }
            }
        }
    }
}

// A read that stops inside a match resumes it; reading in pieces of any
// size gives the same bytes; a null buffer skips.
TEST(Inflate, PiecesAndSkipping) {
    std::vector<uint8_t> data = Sample("text", 200000);
    std::vector<uint8_t> z = RefCompress(data, 9, Z_DEFAULT_STRATEGY, false);
    for (int piece : {1, 2, 7, 258, 259, 32768, 100000}) {
        SCOPED_TRACE(piece);
        EXPECT_EQ(Inflate(z, false, piece).bytes, data);
    }
    CMemoryReader memory(z.data(), int(z.size()));
    CZlibStream zlib(memory);
    EXPECT_EQ(zlib.Read(nullptr, 123457), 123457);
    std::vector<uint8_t> rest(data.size());
    int got = zlib.Read(rest.data(), int(rest.size()));
    ASSERT_EQ(got, int(data.size()) - 123457);
    rest.resize(size_t(got));
    EXPECT_TRUE(std::equal(rest.begin(), rest.end(), data.begin() + 123457));
    EXPECT_TRUE(zlib.IsEnd());
    EXPECT_EQ(zlib.Read(rest.data(), 10), 0);
    EXPECT_EQ(zlib.Read(rest.data(), 0), 0);
}

TEST(Inflate, ZlibHeaderChecks) {
    struct Case {
        uint8_t cmf, flg;
        const char* message;
    } cases[] = {
        {0x78, 0x9C, nullptr},
        {0x78, 0x01, nullptr},
        {0x78, 0x9D, "Unable to load. zlib header check failed"},
        {0x78, 0xBB, "Unable to load. Don't know how to unpack when the dict flag is set"},
        {0x1F, 0x8B, "Unable to load. Unknown zlib compression method"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.flg));
        uint8_t bytes[] = {c.cmf, c.flg, 0x03, 0x00};
        CMemoryReader memory(bytes, 4);
        CZlibStream zlib(memory);
        EXPECT_EQ(zlib.IsOpen(), c.message == nullptr);
        EXPECT_STREQ(zlib.GetMessage() ? zlib.GetMessage() : "", c.message ? c.message : "");
        char out[4];
        EXPECT_EQ(zlib.Read(out, 4), 0);
    }
}

// Stored blocks copy byte for byte whatever NLEN holds.
TEST(Inflate, StoredBlocksIgnoreNlen) {
    std::vector<uint8_t> raw = {0x00, 3, 0, 0x12, 0x34, 'a', 'b', 'c', 0x01, 2, 0, 0xFD, 0xFF, 'd', 'e'};
    Result r = Inflate(raw, true);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(std::string(r.bytes.begin(), r.bytes.end()), "abcde");
}

// Block type 3, a match before the start of the output, over-subscribed
// lengths, a repeat with nothing before it: each a raised error.
TEST(Inflate, MalformedStreamsRaise) {
    {
        BitWriter w;
        w.Field(1, 1);
        w.Field(3, 2);
        EXPECT_EQ(Inflate(w.bytes, true).error, "ROARRRRRRR! Can't handle this blocktype");
    }
    {
        BitWriter w; // 'a', then length 3 at distance 2: one byte of history only
        w.Field(1, 1);
        w.Field(1, 2);
        w.Fixed('a');
        w.Fixed(257);
        w.Code(1, 5);
        w.Fixed(256);
        EXPECT_EQ(Inflate(w.bytes, true).error, "Inflate: distance too far back");
    }
    {
        BitWriter w; // literal symbol 286 exists in the fixed code but is invalid
        w.Field(1, 1);
        w.Field(1, 2);
        w.Fixed(286);
        EXPECT_EQ(Inflate(w.bytes, true).error, "Inflate: invalid Huffman code");
    }
    {
        BitWriter w; // 19 code-length codes of length 1
        w.Field(1, 1);
        w.Field(2, 2);
        w.Field(0, 5);
        w.Field(0, 5);
        w.Field(15, 4);
        for (int i = 0; i < 19; ++i) w.Field(1, 3);
        EXPECT_EQ(Inflate(w.bytes, true).error, "Inflate: bad code lengths");
    }
    {
        BitWriter w; // code-length alphabet {16, 0}; the first length is a repeat
        w.Field(1, 1);
        w.Field(2, 2);
        w.Field(0, 5);
        w.Field(0, 5);
        w.Field(0, 4);
        w.Field(1, 3); // 16
        w.Field(0, 3); // 17
        w.Field(0, 3); // 18
        w.Field(1, 3); // 0
        w.Code(1, 1);  // symbol 16 (canonical: 0 -> "0", 16 -> "1")
        w.Field(0, 2);
        EXPECT_EQ(Inflate(w.bytes, true).error, "Inflate: bad code lengths");
    }
    {
        // HLIT of 287 codes is beyond the alphabet.
        BitWriter w;
        w.Field(1, 1);
        w.Field(2, 2);
        w.Field(30, 5);
        w.Field(0, 5);
        w.Field(0, 4);
        EXPECT_EQ(Inflate(w.bytes, true).error, "Inflate: bad code lengths");
    }
}

// Every prefix of a stream either fails with the truncation error or (for
// prefixes that hold the whole compressed data) decodes completely.
TEST(Inflate, TruncatedStreamsFail) {
    std::vector<uint8_t> data = Sample("text", 5000);
    for (int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED}) {
        std::vector<uint8_t> raw = RefCompress(data, 6, strategy, true);
        for (size_t cut = 0; cut < raw.size(); ++cut) {
            std::vector<uint8_t> part(raw.begin(), raw.begin() + long(cut));
            Result r = Inflate(part, true, 1000);
            SCOPED_TRACE(cut);
            EXPECT_EQ(r.error, "Inflate: unexpected end of data");
            EXPECT_LT(r.bytes.size(), data.size() + 1);
        }
        EXPECT_EQ(Inflate(raw, true).bytes, data);
    }
    std::vector<uint8_t> stored = RefCompress(data, 0, Z_DEFAULT_STRATEGY, true);
    stored.resize(stored.size() - 10);
    EXPECT_EQ(Inflate(stored, true).error, "Inflate: unexpected end of data");
}

// Damaged streams end with one of the decoder's errors or some output;
// they never crash, hang or touch memory outside their buffers (the fuzz
// harness covers this far more widely under the sanitizers).
TEST(Inflate, DamagedStreamsEndCleanly) {
    std::vector<uint8_t> data = Sample("image", 20000);
    std::vector<uint8_t> raw = RefCompress(data, 9, Z_DEFAULT_STRATEGY, true);
    std::mt19937 rng(99);
    const std::vector<std::string> known = {"", "Inflate: invalid Huffman code", "Inflate: bad code lengths",
                                            "Inflate: distance too far back", "Inflate: unexpected end of data",
                                            "ROARRRRRRR! Can't handle this blocktype"};
    for (int i = 0; i < 3000; ++i) {
        std::vector<uint8_t> damaged = raw;
        int flips = 1 + int(rng() % 3);
        for (int f = 0; f < flips; ++f) damaged[rng() % damaged.size()] ^= uint8_t(1 << (rng() % 8));
        Result r = Inflate(damaged, true, 7000);
        EXPECT_NE(std::find(known.begin(), known.end(), r.error), known.end()) << r.error;
    }
}

TEST(RLEDecoder, RunsAndRawPacketsAcrossRows) {
    // Two-byte pixels: a run of 3 "AB", then 2 raw pixels, for a 5-pixel request.
    std::vector<uint8_t> packets = {0x82, 'A', 'B', 0x01, 'c', 'd', 'e', 'f'};
    CMemoryReader memory(packets.data(), int(packets.size()));
    RLEDecoder rle(memory, 2);
    EXPECT_TRUE(rle.IsOpen());
    uint8_t out[10];
    EXPECT_EQ(rle.Read(out, 10), 10);
    EXPECT_EQ(std::string(out, out + 10), "ABABABcdef");
}

TEST(RLEDecoder, OverrunAndShortData) {
    struct Case {
        std::vector<uint8_t> packets;
        int pixels;
        const char* error;
    } cases[] = {
        {{0x83, 'x'}, 3, "RLEDecoder: Error, Out of bounds"},       // a run of 4 for 3 pixels
        {{0x03, 'a', 'b', 'c', 'd'}, 3, "RLEDecoder: Error, Out of bounds"},
        {{0x82}, 3, "RLEDecoder: Error, unexpected end of data"},   // no pixel after the run byte
        {{0x02, 'a'}, 3, "RLEDecoder: Error, unexpected end of data"},
        {{0x80, 'a'}, 3, "RLEDecoder: Error, unexpected end of data"},
    };
    for (const Case& c : cases) {
        CMemoryReader memory(c.packets.data(), int(c.packets.size()));
        RLEDecoder rle(memory, 1);
        std::vector<uint8_t> out(size_t(c.pixels));
        std::string error;
        try {
            rle.Read(out.data(), c.pixels);
        } catch (const CError& e) {
            error = e.Text();
        }
        EXPECT_EQ(error, c.error);
    }
}
