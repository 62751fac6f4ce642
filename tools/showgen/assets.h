// assets.h - the table of every file the generator writes. Each module adds
// its own entries (in a fixed order, called from AllAssets); an entry knows
// its path under the output folder, what it is for, and how to make its bytes.
#pragma once

#include "encoders.h"
#include "pixmap.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace NShowGen {

// What an asset's maker hands back: the file bytes, a one-line format note
// for the asset list, and for pictures the pixels the encoder was given.
struct CProduct {
    std::vector<uint8_t> bytes;
    std::string format;
    bool hasPixels = false;
    CPixmap pixels;
};

// Where the run writes; makers that read other assets (the soundtrack reads
// the MIDI song) find them here.
struct CContext {
    std::string outDir;
};

struct CAsset {
    std::string path;        // relative to the output folder, e.g. "data/textures/fade.tga"
    std::string description; // what it looks like and what it is for
    std::function<CProduct(const CContext&)> make;
};

// How a picture is stored.
struct CImageFormat {
    enum EKind { kTga, kPng, kJpeg } kind = kTga;
    CTgaOptions tga;
    EChroma chroma = EChroma::k444;
    int quality = 90;

    static CImageFormat Tga(bool runLength, bool topDown) {
        CImageFormat f;
        f.kind = kTga;
        f.tga.runLength = runLength;
        f.tga.topDown = topDown;
        return f;
    }
    static CImageFormat Png() {
        CImageFormat f;
        f.kind = kPng;
        return f;
    }
    static CImageFormat Jpeg(EChroma chroma, int quality) {
        CImageFormat f;
        f.kind = kJpeg;
        f.chroma = chroma;
        f.quality = quality;
        return f;
    }
};

// Encodes a picture and describes its layout ("256 x 256, TGA type 10 ...").
CProduct EncodeImage(CPixmap pixels, const CImageFormat& format);

// Adds a picture asset built by a function of no arguments.
void AddImage(std::vector<CAsset>& assets, const std::string& path, const std::string& description,
              const CImageFormat& format, std::function<CPixmap()> build);

// Adds a text file (shader sources and the like).
void AddText(std::vector<CAsset>& assets, const std::string& path, const std::string& description,
             const std::string& format, std::function<std::string()> build);

// Each module's entries.
void AddFontAssets(std::vector<CAsset>& assets);
void AddFixedTextureAssets(std::vector<CAsset>& assets);
void AddPatternTextureAssets(std::vector<CAsset>& assets);
void AddCubeFaceAssets(std::vector<CAsset>& assets);
void AddShaderAssets(std::vector<CAsset>& assets);
void AddCardAssets(std::vector<CAsset>& assets);
void AddObjectAssets(std::vector<CAsset>& assets);
void AddSceneAssets(std::vector<CAsset>& assets);
void AddMd5Assets(std::vector<CAsset>& assets);
void AddTypingSoundAssets(std::vector<CAsset>& assets);
void AddMusicAssets(std::vector<CAsset>& assets);

// Every asset, in the order they are written (the song before the
// soundtrack rendered from it).
std::vector<CAsset> AllAssets();

// The asset list document (show/ASSETS.md) for the products just made.
std::string AssetListDocument(const std::vector<CAsset>& assets, const std::vector<CProduct>& products);

} // namespace NShowGen
