// vorntool lwo FILE - what the LightWave object reader sees: layers, point
// count, polygon counts by corner count, surfaces with their tag index and
// UV map name, one item per line.
#include "command.h"

#include <vorn/base/memorymanager.h>
#include <vorn/ext/loader/lwo/lwo.h>
#include <vorn/func/filestream.h>

#include <cstdio>
#include <map>

static int RunLwo(int argc, char** argv) {
    if (argc != 1) {
        fprintf(stderr, "usage: vorntool lwo FILE\n");
        return 1;
    }
    int size = 0;
    // A non-null buffer from ReadWholeFile must be released with VORN_FREE on every later path,
    // both the parse failure and the normal end.
    uint8_t* data = NVorn::ReadWholeFile(argv[0], &size);
    if (!data) {
        printf("error: cannot open %s%s\n", argv[0], ProblemSuffix());
        return 1;
    }
    NVorn::CLWObject object;
    if (!object.Parse(data, size, argv[0])) {
        printf("error: cannot read %s%s\n", argv[0], ProblemSuffix());
        VORN_FREE(data);
        return 1;
    }
    // Process runs on the parsed object before any layer, polygon or surface is queried below.
    object.Process();
    printf("layers %d\n", object.GetLayerCount());
    for (int li = 0; li < object.GetLayerCount(); ++li) {
        const NVorn::CLWLayer& layer = object.GetLayer(li);
        printf("layer %d points %d polygons %d\n", li, layer.GetPointCount(), layer.GetPolygonCount());
        // The std::map keeps corner counts in ascending order and only counts that occur get a
        // line. For example, 12 triangles and 6 quads print "corners 3 polygons 12" before
        // "corners 4 polygons 6".
        std::map<int, int> byCorners;
        for (int i = 0; i < layer.GetPolygonCount(); ++i) ++byCorners[layer.GetPolygon(i).cornerCount];
        for (const auto& c : byCorners) printf("layer %d corners %d polygons %d\n", li, c.first, c.second);
    }
    printf("surfaces %d\n", object.GetSurfaceCount());
    for (int i = 0; i < object.GetSurfaceCount(); ++i) {
        const NVorn::CLWSurface& s = object.GetSurface(i);
        printf("surface %d \"%s\" tag %d uvmap \"%s\"\n", i, s.name, s.tagIndex, s.uvMap);
    }
    // The object is cleared before the file buffer it was parsed from is freed.
    object.Clear();
    VORN_FREE(data);
    return 0;
}

static CToolCommand g_lwo("lwo", "lwo FILE", "layers, points, polygons by corner count, surfaces of a LightWave object",
                          RunLwo);
