// builtinfiles.h - the engine's own files, compiled into the player.
//
// A show may leave out the files the engine itself loads: the small font
// (data/textures/smallfont.tga), the six test faces (data/testdata/posx.tga
// ... negz.tga) and the two bloom programs (data/shaders/bloom.glsl,
// bloom_pre.glsl). When the file is not in the show's folder, readers get
// the player's built-in copy; a show that carries its own keeps it. The
// font and the shaders are the bundled show's committed files, embedded at
// build time; the test faces are drawn in code (a colour per face, darker
// towards the bottom right, a 16-pixel grid, a white frame and a white
// square in the top-left corner), as 64 x 64 24-bit TGA files.
// Depends on: streams, file streams, MIME values, log.
#pragma once

#include <vorn/func/filestream.h>
#include <vorn/func/stream.h>

#include <cstdint>

struct SBuiltinFile {
    const char* path;
    const uint8_t* data;
    int size;
};

// The built-in copy of path (exactly as the engine names it), or null.
const SBuiltinFile* FindBuiltinFile(const char* path);
// Every built-in file, for tools and tests; count in *count.
const SBuiltinFile* GetBuiltinFiles(int* count);
// Whether readers fall back on the built-in copies (default true); tests
// turn it off to see a show without the engine's files.
void UseBuiltinFiles(bool use);

// Opens a show file for reading: the file when it opens, else the built-in
// copy (one log line says so), else nothing (IsOpen false).
class CShowFileReader {
public:
    explicit CShowFileReader(const char* path);
    CShowFileReader(const CShowFileReader&) = delete;
    CShowFileReader& operator=(const CShowFileReader&) = delete;
    bool IsOpen() { return m_builtin || m_file.IsOpen(); }
    bool IsBuiltin() const { return m_builtin != nullptr; }
    NVorn::CStream& GetStream() { return m_builtin ? static_cast<NVorn::CStream&>(m_memory) : m_file; }

private:
    NVorn::CFileReader m_file;
    const SBuiltinFile* m_builtin = nullptr;
    NVorn::CMemoryReader m_memory{nullptr, 0};
};
