// deflate.h - decompression as filter streams: DEFLATE (RFC 1951), the zlib
// wrapper (RFC 1950) and TGA run-length decoding.
//
// Each class wraps another CStream and is itself a CStream: a reader pulls
// decompressed bytes with the ordinary Read. The PNG reader reads its image
// data through CZlibStream; the TGA reader its run-length pixels through
// RLEDecoder.
//
// Errors in the compressed data are raised (NVorn::CError) and end the read:
//   "ROARRRRRRR! Can't handle this blocktype"   block type 3 (reserved)
//   "Inflate: bad code lengths"                  counts out of range, a repeat
//                                                with nothing to repeat, or an
//                                                over-subscribed Huffman code
//   "Inflate: invalid Huffman code"              a bit pattern no code has
//                                                (incomplete code), or a
//                                                literal/length or distance
//                                                symbol outside the alphabet
//   "Inflate: distance too far back"             a match reaching before the
//                                                start of the output
//   "Inflate: unexpected end of data"            the source ended inside the
//                                                stream
//   "Invalid decoder state"                      internal state corrupted
//   "RLEDecoder: Error, Out of bounds"           a run-length packet crossing
//                                                the end of the request
//   "RLEDecoder: Error, unexpected end of data"  the source ended early
// A bad zlib header is not raised: the CZlibStream is invalid and carries a
// message for its owner's log.
//
// Depends on: func/stream, base (memorymanager, error).
#pragma once

#include <vorn/func/stream.h>

#include <cstdint>

namespace NVorn {

// Reads bits least significant first from a byte stream through an input
// buffer of its own, keeping up to 64 bits in a word-wide bit buffer. Past the
// end of the source it supplies zero bits and counts them, so a decoder can
// tell whether it consumed bits the source never had (Overrun).
// Invariant: bits above m_count in m_bits are either zero or equal to the
// stream bits that follow, so refills may OR the same bytes in again.
class CBitReader {
public:
    explicit CBitReader(CStream* source, int bufferSize = 32768);
    ~CBitReader();
    CBitReader(const CBitReader&) = delete;
    CBitReader& operator=(const CBitReader&) = delete;

    // Makes at least n bits available (n <= 56).
    void Need(int n) {
        if (m_count >= n) return;
        if (m_end - m_next >= 8) {
            RefillFast();
        } else {
            RefillSlow(n);
        }
    }
    // Tops the bit buffer up to 56 or more bits with one unaligned load;
    // needs 8 readable bytes at m_next.
    void RefillFast() {
        uint64_t word;
        __builtin_memcpy(&word, m_next, 8);
        m_bits |= word << m_count;
        m_next += (63 - m_count) >> 3;
        m_count |= 56;
    }
    // Byte by byte, reading the source when the buffer runs dry.
    void RefillSlow(int n);
    uint32_t Peek(int n) const { return uint32_t(m_bits & ((uint64_t(1) << n) - 1)); }
    void Drop(int n) {
        m_bits >>= n;
        m_count -= n;
    }
    uint32_t Get(int n) {
        Need(n);
        uint32_t v = Peek(n);
        Drop(n);
        return v;
    }
    // Drops the bits up to the next byte boundary.
    void Reset() { Drop(m_count & 7); }
    // True when more bits were consumed than the source held.
    bool Overrun() const { return m_padBytes * 8 > m_count; }
    // At a byte boundary: copies up to count whole bytes of the stream into
    // out (bit buffer first, then the input); fewer only at the source's end.
    int ReadBytes(uint8_t* out, int count);
    bool SourceDone() const { return m_sourceDone; }

    // Moves the unread input to the front and reads more from the source.
    void Fill();

    uint64_t m_bits = 0;
    int m_count = 0;
    const uint8_t* m_next;
    const uint8_t* m_end;

private:
    CStream* m_source;
    uint8_t* m_buffer;
    int m_bufferSize;
    int m_padBytes = 0;
    bool m_sourceDone = false;
};

// A canonical Huffman code as lookup tables: a primary table indexed by the
// next rootBits stream bits, with second-level tables for longer codes. Each
// entry packs the bits to consume (0-4), a kind (5-7), the extra-bit count or
// second-level index bits (8-15) and a value (16-31): a literal byte, a
// length or distance base, or the second-level table's offset.
class CHuffmanTree {
public:
    enum { KIND_LITERAL = 0, KIND_BASE = 1, KIND_END = 2, KIND_LINK = 3, KIND_INVALID = 4 };
    static uint32_t Entry(int kind, int extra, int value) {
        return uint32_t(kind) << 5 | uint32_t(extra) << 8 | uint32_t(value) << 16;
    }
    static int Bits(uint32_t e) { return int(e & 31); }
    static int Kind(uint32_t e) { return int(e >> 5 & 7); }
    static int Extra(uint32_t e) { return int(e >> 8 & 255); }
    static int Value(uint32_t e) { return int(e >> 16); }

    // Builds from code lengths (0 = unused) of symbols 0..n-1; info[s] is the
    // entry payload of symbol s (Entry(kind, extra, value)). Over-subscribed
    // lengths give false; incomplete codes build, their gaps decode as
    // KIND_INVALID. table must hold capacity entries.
    static bool Build(const uint8_t* lengths, int n, const uint32_t* info, int rootBits, uint32_t* table,
                      int capacity);
};

// DEFLATE decoder as a reading stream. Decodes into a sliding window (32 KiB
// of history plus room for a batch of output) and serves reads from it; a
// Read(null, n) decodes and discards n bytes. The input is read from the
// source in buffered chunks, so the source is consumed past the end of the
// compressed data.
class CInflateStream : public CStream {
public:
    // window: history size W of the format (at least 32,768 is kept).
    CInflateStream(CStream& source, int window);
    ~CInflateStream() override;
    CInflateStream(const CInflateStream&) = delete;
    CInflateStream& operator=(const CInflateStream&) = delete;

    bool IsOpen() override { return m_source.IsOpen(); }
    // True after the final block, once every decoded byte was read.
    bool IsEnd() override { return m_state == STATE_DONE && m_readPos == m_writePos; }
    int GetSize() override { return -1; }
    int Read(void* buffer, int count) override;

    // Decoder states.
    enum { STATE_HEADER = 0, STATE_STORED = 2, STATE_HUFFMAN = 3, STATE_BLOCK_END = 5, STATE_DONE = 6 };
    int GetState() const { return m_state; }

private:
    void Decode(int limit);
    void ReadBlockHeader();
    void ReadDynamicTables();
    void BuildFixedTables();
    void CopyStored(int limit);
    void DecodeHuffman(int limit);
    void Slide();

    CStream& m_source;
    CBitReader m_reader;
    bool m_final = false;
    int m_state = STATE_HEADER;
    bool m_fixedLoaded = false; // the tables hold the fixed code
    uint8_t* m_window;          // history + batch + copy slack
    int m_readPos = 0;          // next byte to hand out
    int m_writePos = 0;         // next byte to decode
    int m_remaining = 0;        // bytes left in the current stored block
    uint32_t* m_literals;       // literal/length table
    uint32_t* m_distances;      // distance table
};

// The zlib wrapper: checks the two-byte header at construction and inflates
// the rest (window 32,768). The Adler-32 trailer is not checked. A bad header
// leaves the stream invalid (IsOpen false, Read 0) with one of the messages
// "Unable to load. zlib header check failed",
// "Unable to load. Don't know how to unpack when the dict flag is set",
// "Unable to load. Unknown zlib compression method" (checked in this order,
// the last failing check's text kept).
class CZlibStream : public CStream {
public:
    explicit CZlibStream(CStream& source);
    bool IsOpen() override { return m_valid && m_source.IsOpen(); }
    // The inflate stream's end, or the source's end with nothing buffered.
    bool IsEnd() override;
    int GetSize() override { return -1; }
    int Read(void* buffer, int count) override;
    // Null when the header was valid.
    const char* GetMessage() const { return m_message; }
    CInflateStream& GetInflate() { return m_inflate; }

private:
    CStream& m_source;
    CInflateStream m_inflate;
    const char* m_message = nullptr;
    bool m_valid = true;
};

// Run-length pixel decoding (TGA packets): a packet byte c gives a run of
// (c & 0x7F) + 1 pixels, repeated (bit 7 set: one pixel follows) or verbatim.
// Packets may not cross the end of a request, so callers read the whole image
// in one request. count must be a multiple of the pixel size.
class RLEDecoder : public CStream {
public:
    RLEDecoder(CStream& source, int pixelBytes);
    bool IsOpen() override { return m_pixelBytes > 0 && m_source.IsOpen(); }
    bool IsEnd() override { return m_source.IsEnd(); }
    int GetSize() override { return m_source.GetSize(); }
    int Read(void* buffer, int count) override;

private:
    CStream& m_source;
    int m_pixelBytes;
};

} // namespace NVorn
