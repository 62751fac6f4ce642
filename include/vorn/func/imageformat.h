// imageformat.h - the image-format registry: readers chosen by MIME value.
//
// Every stream carries the MIME value of its file name's extension. Image
// formats are classes registered in the class registry under the keyword
// "imageformat"; the format list holds one instance of each, latest
// registration first, so with the registration order JPEG, PNG, TGA they are
// asked in the order TGA, PNG, JPEG. CImage::Load picks the first format whose
// Matches accepts the stream's MIME value.
//
// Depends on: func/classregistry, func/mime, func/stream, func/image.
#pragma once

#include <vorn/func/classregistry.h>
#include <vorn/func/mime.h>

namespace NVorn {

class CImage;
class CStream;
class CWriteStream;

// The abstract image format; virtual operations in slot order after the
// destructor: Matches, Read, Write. Decoding errors are raised (CError) and
// end the load; plain failures (wrong signature, unsupported type) return
// false.
class CImageFormat : public CRegistered {
public:
    ~CImageFormat() override {}
    virtual bool Matches(const CMimeType& type) { (void)type; return false; }
    virtual bool Read(CStream& source, CImage& image) { (void)source; (void)image; return false; }
    virtual bool Write(CWriteStream& target, const CImage& image) { (void)target; (void)image; return false; }
};

// Builds the format list on first use (one object per "imageformat" entry;
// registers the engine's formats first when none is registered), then returns
// the first format whose Matches is true, or null.
CImageFormat* FindImageFormat(const CMimeType& type);

// Registers CJPEGFormat, CPNGFormat and CTGAFormat under "imageformat", in
// that order. Idempotent: later calls do nothing. The program calls it at
// start-up before the effects register; CImage::Load calls it when no image
// format is registered yet.
void RegisterImageFormats();

} // namespace NVorn
