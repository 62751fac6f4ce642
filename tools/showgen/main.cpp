// showgen - writes the bundled show's data/ tree. Usage:
//   showgen OUTDIR [--only PREFIX]... [--pixels DIR]   write the assets under OUTDIR
//   showgen --list                                     print every asset path
// --only limits the run to assets whose path starts with a prefix (ASSETS.md
// is then not rewritten); --pixels also dumps, for every picture, the pixels
// handed to its encoder (DIR/<path>.pixels: "SGPX", width, height, channels
// as 32-bit little-endian, then the rows top first), which tests compare with
// what decoders read back.
#include "assets.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace NShowGen;

namespace {

// Writes through a temporary name and renames, so an interrupted run never
// leaves a truncated file that looks complete.
void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    fs::path temporary = path;
    temporary += ".partial";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!out) throw std::runtime_error("cannot write " + temporary.string());
    }
    fs::rename(temporary, path);
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

std::vector<uint8_t> PixelDump(const CPixmap& p) {
    std::vector<uint8_t> out = {'S', 'G', 'P', 'X'};
    Put32(out, uint32_t(p.width));
    Put32(out, uint32_t(p.height));
    Put32(out, uint32_t(p.channels));
    out.insert(out.end(), p.pixels.begin(), p.pixels.end());
    return out;
}

int Usage() {
    fprintf(stderr, "usage: showgen OUTDIR [--only PREFIX]... [--pixels DIR]\n       showgen --list\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::string outDir, pixelDir;
    std::vector<std::string> only;
    bool list = false;
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--list")) {
            list = true;
        } else if (!strcmp(argv[i], "--only") && i + 1 < argc) {
            only.push_back(argv[++i]);
        } else if (!strcmp(argv[i], "--pixels") && i + 1 < argc) {
            pixelDir = argv[++i];
        } else if (argv[i][0] == '-' || !outDir.empty()) {
            return Usage();
        } else {
            outDir = argv[i];
        }
    }
    std::vector<CAsset> assets = AllAssets();
    if (list) {
        for (const CAsset& a : assets) printf("%s\n", a.path.c_str());
        return 0;
    }
    if (outDir.empty()) return Usage();

    auto started = std::chrono::steady_clock::now();
    CContext context{outDir};
    std::vector<CProduct> products;
    size_t written = 0;
    for (const CAsset& asset : assets) {
        bool wanted = only.empty();
        for (const std::string& prefix : only) wanted |= asset.path.compare(0, prefix.size(), prefix) == 0;
        if (!wanted) continue;
        try {
            CProduct product = asset.make(context);
            WriteFile(fs::path(outDir) / asset.path, product.bytes);
            if (!pixelDir.empty() && product.hasPixels)
                WriteFile(fs::path(pixelDir) / (asset.path + ".pixels"), PixelDump(product.pixels));
            product.pixels = CPixmap(); // keep only what the asset list needs
            products.push_back(std::move(product));
            ++written;
        } catch (const std::exception& e) {
            fprintf(stderr, "showgen: %s: %s\n", asset.path.c_str(), e.what());
            return 1;
        }
    }
    try {
        if (only.empty()) {
            std::string doc = AssetListDocument(assets, products);
            WriteFile(fs::path(outDir) / "ASSETS.md", std::vector<uint8_t>(doc.begin(), doc.end()));
        }
    } catch (const std::exception& e) {
        fprintf(stderr, "showgen: ASSETS.md: %s\n", e.what());
        return 1;
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    printf("showgen: wrote %zu files to %s in %.1f s\n", written, outDir.c_str(), seconds);
    return 0;
}
