// vorntool inflate [-raw] IN OUT - decompresses a zlib stream (or, with
// -raw, bare DEFLATE data) with the engine's inflater.
#include "command.h"

#include <vorn/ext/compr/deflate.h>
#include <vorn/func/filestream.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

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
        printf("error: cannot open '%s'\n", argv[0]);
        return 1;
    }
    NVorn::CFileWriter out;
    if (!out.Open(argv[1], 0)) {
        printf("error: cannot write '%s'\n", argv[1]);
        return 1;
    }
    std::vector<char> buffer(65536);
    long long total = 0;
    auto pump = [&](NVorn::CStream& s) {
        for (;;) {
            int got = s.Read(buffer.data(), int(buffer.size()));
            if (got <= 0) break;
            out.Write(buffer.data(), got);
            total += got;
        }
    };
    if (raw) {
        NVorn::CInflateStream inflate(in, 32768);
        pump(inflate);
    } else {
        NVorn::CZlibStream zlib(in);
        if (!zlib.IsOpen()) {
            printf("error: %s\n", zlib.GetMessage() ? zlib.GetMessage() : "cannot read");
            return 1;
        }
        pump(zlib);
    }
    out.Close();
    printf("inflated: %lld bytes\n", total);
    return 0;
}

} // namespace

static CToolCommand g_inflate("inflate", "inflate [-raw] IN OUT", "decompress a zlib (or raw DEFLATE) stream",
                              RunInflate);
