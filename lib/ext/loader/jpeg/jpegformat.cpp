// jpegformat.cpp - placeholder until the decoder lands.
#include <vorn/ext/loader/jpeg/jpegformat.h>
namespace NVorn {
const CMimeType& CJPEGFormat::Type() { static const CMimeType type("image/jpeg"); return type; }
bool CJPEGFormat::Matches(const CMimeType& type) { return type == Type(); }
bool CJPEGFormat::Read(CStream&, CImage&) { return false; }
bool CJPEGFormat::Write(CWriteStream&, const CImage&) { return false; }
void JPEGInverseDCT(const float*, uint8_t*, int) {}
}
