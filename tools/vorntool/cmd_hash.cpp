// vorntool hash TEXT... - the engine's 32-bit string hash and MIME value of
// each argument (what a stream opened on that name would carry).
#include "command.h"

#include <vorn/base/sys.h>
#include <vorn/func/mime.h>

#include <cstdio>

static int RunHash(int argc, char** argv) {
    if (argc < 1) {
        fprintf(stderr, "usage: vorntool hash TEXT...\n");
        return 1;
    }
    for (int i = 0; i < argc; ++i) {
        NVorn::CMimeType mime = NVorn::MimeFromFileName(argv[i]);
        printf("%s %d \"%s\"\n", argv[i], NVorn::StrHash(argv[i]), mime.GetText().CStr());
    }
    return 0;
}

static CToolCommand g_hash("hash", "hash TEXT...", "string hash and MIME value of each name", RunHash);
