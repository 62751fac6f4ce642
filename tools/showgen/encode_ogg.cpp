// encode_ogg.cpp - Vorbis analysis and Ogg paging into memory.
#include "encode_ogg.h"

#include <vorbis/vorbisenc.h>

#include <cstring>
#include <stdexcept>

namespace NShowGen {

namespace {

// An Ogg page in the file is its header bytes followed by its body bytes, so appending both keeps
// the stream byte-exact.
void AppendPage(std::vector<uint8_t>& out, const ogg_page& page) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

} // namespace

std::vector<uint8_t> EncodeOgg(const CStereo& sound, float quality) {
    vorbis_info info;
    vorbis_info_init(&info);
    // Always asks for two channels at the sound's own rate; a nonzero result means libvorbisenc
    // rejected the rate or quality, and info is cleared before throwing.
    if (vorbis_encode_init_vbr(&info, 2, sound.rate, quality) != 0) {
        vorbis_info_clear(&info);
        throw std::runtime_error("Vorbis: encoder set-up failed");
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_comment_add_tag(&comment, "TITLE", "vello soundtrack rc5");
    vorbis_comment_add_tag(&comment, "COMMENT", "rendered by showgen from data/midi/soundtrack.mid");

    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 0x7D3A7E5);

    std::vector<uint8_t> out;
    ogg_packet header, headerComment, headerCode;
    // The three Vorbis header packets (identification, comment, codebooks) must enter the stream
    // in this order, before any audio packet.
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    ogg_page page;
    // The headers get pages of their own, so audio starts on a fresh page.
    while (ogg_stream_flush(&stream, &page)) AppendPage(out, page);

    // Feeds the sound in chunks of at most 1024 frames; 2500 frames go in as 1024, 1024 and 452,
    // then a pass with n = 0 signals end of stream and drains the last blocks. The loop also stops
    // early if a page marked end of stream appears.
    const size_t chunk = 1024;
    size_t frames = sound.Frames();
    size_t done = 0;
    bool finished = false;
    while (!finished) {
        // frames - done cannot wrap, since done only ever grows by n, which is at most frames -
        // done.
        size_t n = std::min(chunk, frames - done);
        if (n == 0) {
            vorbis_analysis_wrote(&dsp, 0); // end of stream
        } else {
            // One float buffer per channel: index 0 takes the left samples and index 1 the right,
            // matching the two channels set up above.
            float** buffer = vorbis_analysis_buffer(&dsp, int(n));
            memcpy(buffer[0], &sound.left[done], n * sizeof(float));
            memcpy(buffer[1], &sound.right[done], n * sizeof(float));
            vorbis_analysis_wrote(&dsp, int(n));
            done += n;
        }
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page)) {
                    AppendPage(out, page);
                    if (ogg_page_eos(&page)) finished = true;
                }
            }
        }
        if (n == 0) finished = true;
    }
    while (ogg_stream_flush(&stream, &page)) AppendPage(out, page);

    // The stream, block and DSP state are cleared before the comment and the info they were built
    // from.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

} // namespace NShowGen
