// inflate.cpp - the DEFLATE decoder stream (stored, fixed and dynamic
// Huffman blocks) and the zlib wrapper.
// Depends on: deflate.h, bitreader.cpp, memorymanager, error, sys.
#include <vorn/ext/compr/deflate.h>

#include <vorn/base/error.h>
#include <vorn/base/memorymanager.h>
#include <vorn/base/sys.h>

namespace NVorn {

namespace {

// A match reaches back at most kHistory bytes, so Slide keeps that much; each pass decodes at most
// kBatch new bytes after it, and kSlack takes the overshoot of 8-byte match copies.
const int kHistory = 32768;            // the longest DEFLATE distance
const int kBatch = 65536;              // output decoded per window fill
const int kWindow = kHistory + kBatch; // window bytes in use
const int kSlack = 64;                 // room for word-wide match copies
const int kMaxMatch = 258;

// Primary table widths in bits; longer codes continue in a second-level table reached through a
// link entry.
const int kLiteralRoot = 10;
const int kDistanceRoot = 8;
const int kCodeLengthRoot = 7;
// Primary table plus the largest possible set of second-level tables.
const int kLiteralCapacity = (1 << kLiteralRoot) + 288 * (1 << (15 - kLiteralRoot));
// As for literals (1,024 + 288 * 32 = 10,240), this is 256 primary entries plus a 128-entry
// subtable for each of the 32 distance symbols, 4,352 in all.
const int kDistanceCapacity = (1 << kDistanceRoot) + 32 * (1 << (15 - kDistanceRoot));

// Indexed by length symbol minus 257: symbol 265 gives index 8, base 11 and one extra bit, so
// lengths 11 and 12.
const uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// Indexed by distance symbol: symbol 4 has base 5 and one extra bit, covering distances 5 and 6.
const uint16_t kDistanceBase[30] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                    33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                    1025, 1537, 2049, 3073, 4097, 6145,  8193,  12289, 16385, 24577};
const uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which the dynamic header sends the 3-bit lengths of the code-length alphabet;
// symbols it does not reach keep length 0.
const uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

typedef CHuffmanTree H;

// Entry payloads per symbol, made once.
struct SymbolInfo {
    // One entry payload per literal/length symbol; Build ORs each code's bit length into it.
    uint32_t literal[288];
    uint32_t distance[32];
    uint32_t codeLength[19];
    SymbolInfo() {
        for (int s = 0; s < 288; ++s) {
            // Symbols 0-255 are literal bytes, 256 ends the block, 257-285 carry a length base and
            // extra-bit count, and 286-287 are invalid although the fixed code gives them lengths.
            if (s < 256) literal[s] = H::Entry(H::KIND_LITERAL, 0, s);
            else if (s == 256) literal[s] = H::Entry(H::KIND_END, 0, 0);
            else if (s < 286) literal[s] = H::Entry(H::KIND_BASE, kLengthExtra[s - 257], kLengthBase[s - 257]);
            else literal[s] = H::Entry(H::KIND_INVALID, 0, 0);
        }
        for (int s = 0; s < 32; ++s)
            distance[s] = s < 30 ? H::Entry(H::KIND_BASE, kDistanceExtra[s], kDistanceBase[s])
                                 : H::Entry(H::KIND_INVALID, 0, 0);
        // Code-length symbols 0-18 come back as their own number in the value field.
        for (int s = 0; s < 19; ++s) codeLength[s] = H::Entry(H::KIND_LITERAL, 0, s);
    }
};

const SymbolInfo& Info() {
    // Built on the first call and shared by every stream afterwards.
    static const SymbolInfo info;
    return info;
}

[[noreturn]] void Truncated() { Raise("Inflate: unexpected end of data"); }
// Bits past the end of the source are zeros that may look like anything: a
// fault found after using them is the truncation.
[[noreturn]] void Fail(const CBitReader& r, const char* text) {
    if (r.Overrun()) Truncated();
    Raise(text);
}
[[noreturn]] void BadCode(const CBitReader& r) { Fail(r, "Inflate: invalid Huffman code"); }
[[noreturn]] void BadLengths(const CBitReader& r) { Fail(r, "Inflate: bad code lengths"); }

} // namespace

CInflateStream::CInflateStream(CStream& source, int window)
    : m_source(source), m_reader(&source, 32768) {
    (void)window; // distances up to 32,768 are valid whatever the format announces
    // Window plus slack so word-wide match copies near the top stay inside the allocation; both
    // tables hold 4-byte entries.
    m_window = static_cast<uint8_t*>(Alloc(kWindow + kSlack, __FILE__, __LINE__));
    m_literals = static_cast<uint32_t*>(Alloc(kLiteralCapacity * 4, __FILE__, __LINE__));
    m_distances = static_cast<uint32_t*>(Alloc(kDistanceCapacity * 4, __FILE__, __LINE__));
}

CInflateStream::~CInflateStream() {
    Free(m_window);
    Free(m_literals);
    Free(m_distances);
}

// Hands out bytes already in the window first and decodes more only when they run out; a null
// buffer still decodes and counts bytes, discarding them. Fewer than count come back only once the
// stream is done.
int CInflateStream::Read(void* buffer, int count) {
    if (count <= 0) return 0;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    int produced = 0;
    while (produced < count) {
        if (m_readPos < m_writePos) {
            int take = m_writePos - m_readPos;
            if (take > count - produced) take = count - produced;
            if (out) MemCopy(out + produced, m_window + m_readPos, size_t(take));
            m_readPos += take;
            produced += take;
            continue;
        }
        if (m_state == STATE_DONE) break;
        // Slides only when everything decoded has been handed out and writing has passed 98,304 -
        // 258 - 1 = 98,045, within one maximal match of the top.
        if (m_writePos > kWindow - kMaxMatch - 1) Slide();
        int want = count - produced;
        int limit = m_writePos + (want < kBatch ? want : kBatch);
        // The 98,046 cap keeps a 258-byte match begun below the limit inside the window, its
        // overshoot going to the slack; after a slide to 32,768, a request for 100,000 bytes gives
        // 32,768 + 65,536 = 98,304, cut to 98,046.
        if (limit > kWindow - kMaxMatch) limit = kWindow - kMaxMatch;
        Decode(limit);
    }
    return produced;
}

// Keeps the last 32 KiB of output as history at the front of the window.
void CInflateStream::Slide() {
    // With under 32 KiB written all of it is kept; the read position equals the write position
    // because every byte was already delivered.
    int keep = m_writePos < kHistory ? m_writePos : kHistory;
    MemCopy(m_window, m_window + m_writePos - keep, size_t(keep));
    m_writePos = m_readPos = keep;
}

// Runs the block state machine until the window holds output up to limit or
// the stream ended.
void CInflateStream::Decode(int limit) {
    // A Huffman block may pass limit by part of a match; the loop then stops with the block still
    // in progress, resumed on the next call.
    while (m_writePos < limit) {
        switch (m_state) {
        case STATE_HEADER:
            ReadBlockHeader();
            break;
        case STATE_STORED:
            CopyStored(limit);
            break;
        case STATE_HUFFMAN:
            DecodeHuffman(limit);
            break;
        case STATE_BLOCK_END:
            m_state = m_final ? STATE_DONE : STATE_HEADER;
            break;
        case STATE_DONE:
            return;
        default:
            Raise("Invalid decoder state");
        }
    }
}

void CInflateStream::ReadBlockHeader() {
    m_final = m_reader.Get(1) != 0;
    int type = int(m_reader.Get(2));
    if (m_reader.Overrun()) Truncated();
    switch (type) {
    case 0: {
        m_reader.Reset();
        int len = int(m_reader.Get(16));
        m_reader.Get(16); // NLEN, the one's complement of LEN, is not compared
        if (m_reader.Overrun()) Truncated();
        m_remaining = len;
        m_state = STATE_STORED;
        break;
    }
    case 1:
        BuildFixedTables();
        m_state = STATE_HUFFMAN;
        break;
    case 2:
        ReadDynamicTables();
        m_state = STATE_HUFFMAN;
        break;
    default:
        Fail(m_reader, "ROARRRRRRR! Can't handle this blocktype");
    }
}

void CInflateStream::BuildFixedTables() {
    // The fixed tables are built once and reused while consecutive blocks are fixed; a dynamic
    // block overwrites the same tables and clears the flag.
    if (m_fixedLoaded) return;
    uint8_t lengths[288 + 32];
    // Fixed literal/length code: 0-143 use 8 bits, 144-255 use 9, 256-279 use 7, 280-287 use 8;
    // every distance code uses 5.
    for (int s = 0; s < 288; ++s) lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
    for (int s = 0; s < 32; ++s) lengths[288 + s] = 5;
    const SymbolInfo& info = Info();
    if (!H::Build(lengths, 288, info.literal, kLiteralRoot, m_literals, kLiteralCapacity) ||
        !H::Build(lengths + 288, 32, info.distance, kDistanceRoot, m_distances, kDistanceCapacity))
        BadLengths(m_reader);
    m_fixedLoaded = true;
}

void CInflateStream::ReadDynamicTables() {
    m_fixedLoaded = false;
    CBitReader& r = m_reader;
    r.Need(14);
    int hlit = int(r.Get(5)) + 257;
    int hdist = int(r.Get(5)) + 1;
    int hclen = int(r.Get(4)) + 4;
    // The fields can encode HLIT up to 288 and HDIST up to 32, but only 286 and 30 name real
    // symbols.
    if (hlit > 286 || hdist > 30) BadLengths(m_reader);
    uint8_t codeLengths[19] = {0};
    for (int i = 0; i < hclen; ++i) codeLengths[kCodeLengthOrder[i]] = uint8_t(r.Get(3));
    if (r.Overrun()) Truncated();
    // Code-length codes are at most 7 bits, the root width, so this table never needs links and
    // 128 entries suffice.
    uint32_t clTable[1 << kCodeLengthRoot];
    const SymbolInfo& info = Info();
    if (!H::Build(codeLengths, 19, info.codeLength, kCodeLengthRoot, clTable, 1 << kCodeLengthRoot))
        BadLengths(m_reader);

    uint8_t lengths[286 + 30];
    const int total = hlit + hdist;
    int n = 0;
    while (n < total) {
        // Sixteen bits cover a code of up to 7 bits plus up to 7 extra bits.
        r.Need(16);
        uint32_t e = clTable[r.Peek(kCodeLengthRoot)];
        if (H::Kind(e) == H::KIND_INVALID) BadCode(m_reader);
        r.Drop(H::Bits(e));
        int symbol = H::Value(e);
        if (symbol < 16) {
            lengths[n++] = uint8_t(symbol);
        } else {
            int value = 0, repeat;
            // 16 repeats the previous length 3-6 times; 17 and 18 repeat zero 3-10 and 11-138
            // times, so an 18 with extra bits 127 gives 138 zeros.
            if (symbol == 16) {
                if (n == 0) BadLengths(m_reader);
                value = lengths[n - 1];
                repeat = 3 + int(r.Get(2));
            } else if (symbol == 17) {
                repeat = 3 + int(r.Get(3));
            } else {
                repeat = 11 + int(r.Get(7));
            }
            // A run past the end of the list is cut at the end.
            if (repeat > total - n) repeat = total - n;
            for (int i = 0; i < repeat; ++i) lengths[n++] = uint8_t(value);
        }
        if (r.Overrun()) Truncated();
    }
    // Literal/length and distance lengths share one array; the distance part starts at index hlit.
    if (!H::Build(lengths, hlit, info.literal, kLiteralRoot, m_literals, kLiteralCapacity) ||
        !H::Build(lengths + hlit, hdist, info.distance, kDistanceRoot, m_distances, kDistanceCapacity))
        BadLengths(m_reader);
}

void CInflateStream::CopyStored(int limit) {
    int take = limit - m_writePos;
    // Bounded by both the window limit and what is left of the block, so a long stored block spans
    // several calls.
    if (take > m_remaining) take = m_remaining;
    int got = m_reader.ReadBytes(m_window + m_writePos, take);
    m_writePos += got;
    m_remaining -= got;
    if (got < take) Truncated();
    if (m_remaining == 0) m_state = STATE_BLOCK_END;
}

// The hot loop: one refill per symbol (56+ bits cover a length code with
// its extra bits and a distance code with its extra bits), table lookups,
// and word-wide match copies into the window's slack.
void CInflateStream::DecodeHuffman(int limit) {
    CBitReader& r = m_reader;
    const uint32_t* lit = m_literals;
    const uint32_t* dist = m_distances;
    uint8_t* window = m_window;
    int pos = m_writePos;
    // Reader state is held in locals for speed and written back before any call that reads it or
    // may raise.
    uint64_t bits = r.m_bits;
    int count = r.m_count;
    const uint8_t* next = r.m_next;

    while (pos < limit) {
        // The fast refill loads eight bytes at once, so it needs eight readable bytes; near the
        // end RefillSlow pads with zero bits instead.
        const bool slow = r.m_end - next < 8;
        if (!slow) {
            uint64_t word;
            __builtin_memcpy(&word, next, 8);
            bits |= word << count;
            // Only whole bytes that fit are consumed and the count lands in 56-63: with count 10,
            // (63 - 10) >> 3 = 6 bytes are taken and 10 | 56 = 58 = 10 + 48.
            next += (63 - count) >> 3;
            count |= 56;
        } else {
            r.m_bits = bits;
            r.m_count = count;
            r.m_next = next;
            r.RefillSlow(56);
            bits = r.m_bits;
            count = r.m_count;
            next = r.m_next;
        }
        uint32_t e = lit[bits & ((1u << kLiteralRoot) - 1)];
        if (H::Kind(e) == H::KIND_LINK) {
            bits >>= kLiteralRoot;
            count -= kLiteralRoot;
            // A link's value is its subtable offset and its extra field the subtable width,
            // indexed by the bits after the root; the entry found there counts only those
            // remaining bits.
            e = lit[H::Value(e) + (bits & ((1u << H::Extra(e)) - 1))];
        }
        bits >>= H::Bits(e);
        count -= H::Bits(e);
        int kind = H::Kind(e);
        if (kind == H::KIND_LITERAL) {
            window[pos++] = uint8_t(H::Value(e));
            // A second literal from the same refill when it is in the bits.
            if (count >= 15 && pos < limit) {
                uint32_t e2 = lit[bits & ((1u << kLiteralRoot) - 1)];
                if (H::Kind(e2) == H::KIND_LITERAL) {
                    bits >>= H::Bits(e2);
                    count -= H::Bits(e2);
                    window[pos++] = uint8_t(H::Value(e2));
                }
            }
        } else if (kind == H::KIND_BASE) {
            int extra = H::Extra(e);
            // Base plus the extra bits: base 11 with extra bit 1 gives length 12.
            int length = H::Value(e) + int(bits & ((1u << extra) - 1));
            bits >>= extra;
            count -= extra;
            uint32_t d = dist[bits & ((1u << kDistanceRoot) - 1)];
            if (H::Kind(d) == H::KIND_LINK) {
                bits >>= kDistanceRoot;
                count -= kDistanceRoot;
                d = dist[H::Value(d) + (bits & ((1u << H::Extra(d)) - 1))];
            }
            // Distance symbols 30 and 31 and unfilled slots are not base entries.
            if (H::Kind(d) != H::KIND_BASE) {
                r.m_bits = bits; r.m_count = count; r.m_next = next;
                BadCode(m_reader);
            }
            bits >>= H::Bits(d);
            count -= H::Bits(d);
            extra = H::Extra(d);
            int distance = H::Value(d) + int(bits & ((1u << extra) - 1));
            bits >>= extra;
            count -= extra;
            // The window holds only pos bytes of history, so a longer distance has nothing to
            // copy.
            if (distance > pos) {
                r.m_bits = bits; r.m_count = count; r.m_next = next;
                Fail(r, "Inflate: distance too far back");
            }
            uint8_t* to = window + pos;
            const uint8_t* from = to - distance;
            pos += length;
            // With distance at least 8, each 8-byte chunk reads only bytes written before it, so
            // overlapping matches repeat correctly.
            if (distance >= 8) {
                // Eight bytes at a time; may write up to 7 bytes past the
                // match into the slack, later overwritten.
                uint8_t* end = to + length;
                do {
                    __builtin_memcpy(to, from, 8);
                    to += 8;
                    from += 8;
                } while (to < end);
            } else if (distance == 1) {
                __builtin_memset(to, *from, size_t(length));
            } else {
                // Distances 2-7 go byte by byte so each copied byte is in place before a later one
                // reads it.
                for (int i = 0; i < length; ++i) to[i] = from[i];
            }
        } else if (kind == H::KIND_END) {
            r.m_bits = bits; r.m_count = count; r.m_next = next;
            if (r.Overrun()) Truncated();
            m_writePos = pos;
            m_state = STATE_BLOCK_END;
            return;
        } else {
            r.m_bits = bits; r.m_count = count; r.m_next = next;
            BadCode(m_reader);
        }
        if (slow) {
            // Near the end of the input: the symbol may have used padding.
            r.m_bits = bits;
            r.m_count = count;
            r.m_next = next;
            if (r.Overrun()) Truncated();
        }
    }
    r.m_bits = bits;
    r.m_count = count;
    r.m_next = next;
    m_writePos = pos;
}

CZlibStream::CZlibStream(CStream& source) : m_source(source), m_inflate(source, 32768) {
    uint8_t header[2] = {0, 0};
    // The two header bytes come straight from the source before the decoder reads anything; a
    // short read marks the stream invalid.
    if (source.Read(header, 2) != 2) {
        m_message = "Unable to load. zlib header check failed";
        m_valid = false;
        return;
    }
    int cmf = header[0], flg = header[1];
    // CMF * 256 + FLG must be a multiple of 31; a later failing check replaces an earlier message,
    // so the method check's text wins when several fail.
    if ((cmf * 256 + flg) % 31 != 0) m_message = "Unable to load. zlib header check failed";
    if (flg & 0x20) m_message = "Unable to load. Don't know how to unpack when the dict flag is set";
    if ((cmf & 15) != 8) m_message = "Unable to load. Unknown zlib compression method";
    m_valid = m_message == nullptr;
}

bool CZlibStream::IsEnd() {
    if (m_inflate.IsEnd()) return true;
    // Besides the decoder's own end, an invalid header counts as ended, as does an exhausted
    // source once the final block is decoded.
    return !m_valid || (m_source.IsEnd() && m_inflate.GetState() == CInflateStream::STATE_DONE);
}

int CZlibStream::Read(void* buffer, int count) {
    // An invalid header yields no data.
    if (!m_valid) return 0;
    return m_inflate.Read(buffer, count);
}

} // namespace NVorn
