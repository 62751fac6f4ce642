// assets.cpp - the asset table and the helpers that turn pictures and texts
// into products.
#include "assets.h"

#include <cstdio>

namespace NShowGen {

namespace {

// TGA image type 2 is true-colour and 3 greyscale; run-length coding adds 8. Example: 4 channels,
// run-length → "TGA type 10, BGRA 32-bit, run-length coded, …". Any channel count other than 1 or
// 3 is labelled BGRA.
std::string TgaLayout(const CPixmap& p, const CTgaOptions& o) {
    const char* layout = p.channels == 1 ? "grey 8-bit" : p.channels == 3 ? "BGR 24-bit" : "BGRA 32-bit";
    int type = (p.channels == 1 ? 3 : 2) + (o.runLength ? 8 : 0);
    char text[160];
    snprintf(text, sizeof text, "TGA type %d, %s, %s, %s", type, layout,
             o.runLength ? "run-length coded" : "uncompressed",
             o.topDown ? "top row first" : "bottom row first");
    return text;
}

std::string PngLayout(const CPixmap& p) {
    static const char* const names[] = {"", "greyscale (colour type 0)", "grey + alpha (colour type 4)",
                                        "RGB (colour type 2)", "RGBA (colour type 6)"};
    // Indexed by the channel count, so channels must be 1 to 4; slot 0 is never a valid layout.
    // Each entry pairs the count with its PNG colour type.
    return std::string("PNG 8-bit ") + names[p.channels] + ", non-interlaced";
}

std::string JpegLayout(EChroma chroma, int quality) {
    // Any chroma other than the three subsampled ones is described as greyscale.
    const char* sub = chroma == EChroma::k444   ? "YCbCr 4:4:4"
                      : chroma == EChroma::k422 ? "YCbCr 4:2:2"
                      : chroma == EChroma::k420 ? "YCbCr 4:2:0"
                                                : "greyscale";
    char text[120];
    snprintf(text, sizeof text, "baseline JPEG, %s, quality %d", sub, quality);
    return text;
}

} // namespace

// pixels is taken by value and moved into the product only after the encoder has read it. The
// description starts with the size: a 256 by 256 RGB PNG reads "256 x 256, PNG 8-bit RGB (colour
// type 2), non-interlaced".
CProduct EncodeImage(CPixmap pixels, const CImageFormat& format) {
    CProduct product;
    char size[48];
    snprintf(size, sizeof size, "%d x %d, ", pixels.width, pixels.height);
    switch (format.kind) {
    case CImageFormat::kTga:
        product.bytes = EncodeTga(pixels, format.tga);
        product.format = size + TgaLayout(pixels, format.tga);
        break;
    case CImageFormat::kPng:
        product.bytes = EncodePng(pixels);
        product.format = size + PngLayout(pixels);
        break;
    case CImageFormat::kJpeg:
        product.bytes = EncodeJpeg(pixels, format.chroma, format.quality);
        product.format = size + JpegLayout(format.chroma, format.quality);
        break;
    }
    product.hasPixels = true;
    product.pixels = std::move(pixels);
    return product;
}

void AddImage(std::vector<CAsset>& assets, const std::string& path, const std::string& description,
              const CImageFormat& format, std::function<CPixmap()> build) {
    // format and build are copied into the entry, so build runs only when the product is made; the
    // context is not used.
    assets.push_back({path, description, [format, build](const CContext&) { return EncodeImage(build(), format); }});
}

void AddText(std::vector<CAsset>& assets, const std::string& path, const std::string& description,
             const std::string& format, std::function<std::string()> build) {
    // The text goes out byte for byte, with the caller's format line as its description; hasPixels
    // keeps its default.
    assets.push_back({path, description, [format, build](const CContext&) {
                          CProduct product;
                          std::string text = build();
                          product.bytes.assign(text.begin(), text.end());
                          product.format = format;
                          return product;
                      }});
}

std::vector<CAsset> AllAssets() {
    // The order of these calls is the order of the asset table.
    std::vector<CAsset> assets;
    AddFontAssets(assets);
    AddFixedTextureAssets(assets);
    AddCubeFaceAssets(assets);
    AddPatternTextureAssets(assets);
    AddCardAssets(assets);
    AddShaderAssets(assets);
    AddObjectAssets(assets);
    AddSceneAssets(assets);
    AddMd5Assets(assets);
    AddMusicAssets(assets);
    AddTypingSoundAssets(assets);
    return assets;
}

} // namespace NShowGen
