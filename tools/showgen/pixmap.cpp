// pixmap.cpp - colour storage for CPixmap.
#include "pixmap.h"

namespace NShowGen {

// Grey channels take Rec. 601 luma so that a colour pattern stored as grey
// keeps its perceived brightness.
void Store(CPixmap& image, int x, int y, const CColor& c) {
    uint8_t* p = image.At(x, y);
    switch (image.channels) {
    case 1: p[0] = ToByte(0.299f * c.r + 0.587f * c.g + 0.114f * c.b); break;
    case 2:
        p[0] = ToByte(0.299f * c.r + 0.587f * c.g + 0.114f * c.b);
        p[1] = ToByte(c.a);
        break;
    case 3: p[0] = ToByte(c.r); p[1] = ToByte(c.g); p[2] = ToByte(c.b); break;
    default: p[0] = ToByte(c.r); p[1] = ToByte(c.g); p[2] = ToByte(c.b); p[3] = ToByte(c.a); break;
    }
}

} // namespace NShowGen
