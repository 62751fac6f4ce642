// bitreader.cpp - the LSB-first bit reader with its input buffer, and the
// table builder for canonical Huffman codes.
// Depends on: deflate.h, memorymanager, sys.
#include <vorn/ext/compr/deflate.h>

#include <vorn/base/memorymanager.h>
#include <vorn/base/sys.h>

namespace NVorn {

CBitReader::CBitReader(CStream* source, int bufferSize) : m_source(source) {
    m_bufferSize = bufferSize < 64 ? 64 : bufferSize;
    // Eight spare bytes: the word-wide refill may look past the data.
    m_buffer = static_cast<uint8_t*>(Alloc(m_bufferSize + 8, __FILE__, __LINE__));
    MemSet(m_buffer, 0, size_t(m_bufferSize) + 8);
    m_next = m_end = m_buffer;
}

CBitReader::~CBitReader() { Free(m_buffer); }

void CBitReader::Fill() {
    int left = int(m_end - m_next);
    if (left > 0 && m_next != m_buffer) MemCopy(m_buffer, m_next, size_t(left));
    m_next = m_buffer;
    m_end = m_buffer + left;
    while (!m_sourceDone && left < m_bufferSize) {
        int got = m_source ? m_source->Read(m_buffer + left, m_bufferSize - left) : 0;
        if (got <= 0) {
            m_sourceDone = true;
            break;
        }
        left += got;
        m_end = m_buffer + left;
        // One read is enough to go on; the decoder asks again when it needs.
        break;
    }
}

void CBitReader::RefillSlow(int n) {
    while (m_count < n) {
        if (m_next == m_end) {
            Fill();
            if (m_next == m_end) {
                // The source is exhausted: zero bits, counted.
                if (m_count <= 56) m_bits &= (uint64_t(1) << m_count) - 1;
                m_count += 8;
                ++m_padBytes;
                continue;
            }
            if (m_end - m_next >= 8) {
                RefillFast();
                continue;
            }
        }
        m_bits |= uint64_t(*m_next++) << m_count;
        m_count += 8;
    }
}

int CBitReader::ReadBytes(uint8_t* out, int count) {
    int done = 0;
    // Whole bytes still in the bit buffer come first.
    while (done < count && m_count >= 8 && !(m_padBytes * 8 >= m_count)) {
        out[done++] = uint8_t(m_bits);
        Drop(8);
    }
    if (done == count) return done;
    // The bit buffer is empty of real bytes: its garbage mirrors the input.
    if (m_count - m_padBytes * 8 <= 0) {
        m_bits = 0;
        m_count = 0;
        m_padBytes = 0;
    }
    while (done < count) {
        if (m_next == m_end) {
            Fill();
            if (m_next == m_end) break;
        }
        int take = int(m_end - m_next);
        if (take > count - done) take = count - done;
        MemCopy(out + done, m_next, size_t(take));
        m_next += take;
        done += take;
    }
    return done;
}

namespace {
inline uint32_t Reverse(uint32_t code, int length) {
    uint32_t r = 0;
    for (int i = 0; i < length; ++i) {
        r = (r << 1) | (code & 1);
        code >>= 1;
    }
    return r;
}
} // namespace

bool CHuffmanTree::Build(const uint8_t* lengths, int n, const uint32_t* info, int rootBits, uint32_t* table,
                         int capacity) {
    int count[16] = {0};
    for (int s = 0; s < n; ++s) {
        if (lengths[s] > 15) return false;
        ++count[lengths[s]];
    }
    count[0] = 0;
    int left = 1;
    for (int len = 1; len <= 15; ++len) {
        left <<= 1;
        left -= count[len];
        if (left < 0) return false; // over-subscribed
    }
    int nextCode[16];
    int code = 0;
    nextCode[0] = 0;
    for (int len = 1; len <= 15; ++len) {
        code = (code + count[len - 1]) << 1;
        nextCode[len] = code;
    }
    const int rootSize = 1 << rootBits;
    if (rootSize > capacity) return false;
    const uint32_t invalid = Entry(KIND_INVALID, 0, 0);
    for (int i = 0; i < rootSize; ++i) table[i] = invalid;

    // Reversed codes in stream order; the longest code behind each primary
    // index sizes its second-level table.
    uint32_t reversed[320];
    uint8_t longest[1 << 10];
    if (n > 320 || rootBits > 10) return false;
    for (int i = 0; i < rootSize; ++i) longest[i] = 0;
    for (int s = 0; s < n; ++s) {
        int len = lengths[s];
        if (!len) continue;
        reversed[s] = Reverse(uint32_t(nextCode[len]++), len);
        if (len > rootBits) {
            uint32_t index = reversed[s] & uint32_t(rootSize - 1);
            if (len > longest[index]) longest[index] = uint8_t(len);
        }
    }
    int used = rootSize;
    for (int i = 0; i < rootSize; ++i) {
        if (!longest[i]) continue;
        int subBits = longest[i] - rootBits;
        if (used + (1 << subBits) > capacity) return false;
        table[i] = Entry(KIND_LINK, subBits, used) | uint32_t(rootBits);
        for (int j = 0; j < (1 << subBits); ++j) table[used + j] = invalid;
        used += 1 << subBits;
    }
    for (int s = 0; s < n; ++s) {
        int len = lengths[s];
        if (!len) continue;
        uint32_t r = reversed[s];
        if (len <= rootBits) {
            for (uint32_t j = r; j < uint32_t(rootSize); j += 1u << len) table[j] = info[s] | uint32_t(len);
        } else {
            uint32_t link = table[r & uint32_t(rootSize - 1)];
            int subBits = Extra(link);
            int rest = len - rootBits;
            uint32_t* sub = table + Value(link);
            for (uint32_t j = r >> rootBits; j < (1u << subBits); j += 1u << rest) sub[j] = info[s] | uint32_t(rest);
        }
    }
    return true;
}

} // namespace NVorn
