// vorntool inflate [-raw] IN OUT - decompresses a zlib stream (or, with
// -raw, bare DEFLATE data) with the engine's inflater.
#include "command.h"

#include <vorn/base/error.h>
#include <vorn/ext/compr/deflate.h>
#include <vorn/func/filestream.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The -raw flag is recognised only as the first argument; dropping it from argc and argv leaves IN
// and OUT at positions 0 and 1 in both modes.
int RunInflate(int argc, char** argv) {
    bool raw = argc > 0 && strcmp(argv[0], "-raw") == 0;
    if (raw) {
        --argc;
        ++argv;
    }
    if (argc != 2) {
        fprintf(stderr, "usage: vorntool inflate [-raw] IN OUT\n");
        return 1;
    }
    NVorn::CFileReader in;
    if (!in.Open(argv[0])) {
        // When GetOpenError gives an empty string the ": " separator is left out too, so the line
        // ends after the quoted name.
        printf("error: cannot open '%s'%s%s\n", argv[0], *in.GetOpenError() ? ": " : "", in.GetOpenError());
        return 1;
    }
    // Inflated into memory first: a damaged stream leaves no output file
    // (neither an empty nor a partial one).
    std::vector<char> inflated;
    std::vector<char> buffer(65536);
    // The pump reads 64 KiB chunks until Read returns zero or less and appends each one. The size
    // check runs after each append, so memory can pass kMaxFileSize by up to one chunk before
    // Raise is called.
    auto pump = [&](NVorn::CStream& s) {
        for (;;) {
            int got = s.Read(buffer.data(), int(buffer.size()));
            if (got <= 0) break;
            inflated.insert(inflated.end(), buffer.data(), buffer.data() + got);
            if (inflated.size() > static_cast<size_t>(NVorn::kMaxFileSize))
                NVorn::Raise("inflates to more than 1 GiB");
        }
    };
    try {
        if (raw) {
            NVorn::CInflateStream inflate(in, 32768);
            pump(inflate);
        } else {
            NVorn::CZlibStream zlib(in);
            // A zlib stream that fails to open may have no message, and then "cannot read" is
            // printed instead.
            if (!zlib.IsOpen()) {
                printf("error: '%s': %s\n", argv[0], zlib.GetMessage() ? zlib.GetMessage() : "cannot read");
                return 1;
            }
            pump(zlib);
        }
    } catch (const NVorn::CError& e) {
        printf("error: '%s': %s\n", argv[0], e.Text());
        return 1;
    }
    NVorn::CFileWriter out;
    if (!out.Open(argv[1], 0)) {
        printf("error: cannot write '%s'\n", argv[1]);
        return 1;
    }
    long long total = static_cast<long long>(inflated.size());
    // An empty result skips Write but still counts as written, so an empty OUT is kept. Otherwise
    // a single Write call must accept every byte, with the size narrowed to int.
    bool written = inflated.empty() || out.Write(inflated.data(), static_cast<int>(inflated.size())) ==
                                           static_cast<int>(inflated.size());
    out.Close();
    if (!written) {
        // A short write deletes OUT, so no truncated file is left behind.
        remove(argv[1]);
        printf("error: cannot write '%s'\n", argv[1]);
        return 1;
    }
    printf("inflated: %lld bytes\n", total);
    return 0;
}

} // namespace

static CToolCommand g_inflate("inflate", "inflate [-raw] IN OUT", "decompress a zlib (or raw DEFLATE) stream",
                              RunInflate);
