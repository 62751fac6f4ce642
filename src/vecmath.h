// vecmath.h - placeholder vector and matrix types for the device until the
// script module's maths lands; replaced wholesale by that module's header.
#pragma once

struct CVector2 {
    float x, y;
};
struct CVector3 {
    float x, y, z;
};
struct CMatrix4 {
    float m[16];
};
