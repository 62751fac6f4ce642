// vorntool md5anim FILE TIME - an MD5 animation: frame count, rate,
// duration, and every joint's position and orientation at TIME (loop mode).
#include "command.h"

#include "formats/md5skeleton.h"

#include <cstdio>
#include <cstdlib>

static int RunMD5Anim(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: vorntool md5anim FILE TIME\n");
        return 1;
    }
    CMD5Anim anim;
    if (!LoadMD5Anim(argv[0], anim)) {
        printf("error: cannot read %s%s\n", argv[0], ProblemSuffix());
        return 1;
    }
    // Loop mode is set before MapTime, so the mapping of TIME to animation time follows loop play.
    // Both the given and the mapped time are printed.
    anim.m_playMode = CMD5Anim::ModeLoop;
    // atof gives 0 for text that is not a number, so a bad TIME is sampled at time 0 with no
    // error.
    float t = static_cast<float>(atof(argv[1]));
    float x = anim.MapTime(t);
    printf("frames %d\n", anim.GetFrameCount());
    printf("rate %d\n", anim.m_frameRate);
    printf("duration %.6g\n", anim.m_duration);
    printf("time %.6g mapped %.6g\n", t, x);
    for (int j = 0; j < anim.GetJointCount(); ++j) {
        CVector3 p;
        CVector4 q;
        // Every joint is sampled at the mapped time x, not at the raw t.
        anim.SamplePose(x, j, false, p, q);
        printf("joint %d \"%s\" position %.6g %.6g %.6g orientation %.6g %.6g %.6g %.6g\n", j,
               anim.m_jointNames[j].CStr(), p.x, p.y, p.z, q.x, q.y, q.z, q.w);
    }
    return 0;
}

static CToolCommand g_md5anim("md5anim", "md5anim FILE TIME",
                              "frames, rate, duration and every joint's pose at TIME of an MD5 animation", RunMD5Anim);
