// videoexport.h - the player's -video mode: the show rendered on a fixed
// clock, frame by frame, with the soundtrack of exactly the same range mixed
// by the sound module without a device, into one video file (see
// video/videoencoder.h). Also the frame layout that -size gives capture and
// export: the 4:3 picture fills the frame's height (or its width, in a frame
// narrower than 4:3), centred, with black bars.
// Depends on: options, show clocks, the device (frame read-back), sound
// (mix without device), video encoder, stop signals, progress line.
#pragma once

#include "player/options.h"
#include "timeline/showclocks.h"
#include "video/videoencoder.h"

#include <cstdint>
#include <functional>
#include <vector>

// Where the 4:3 picture lies in a width x height frame (even sizes).
struct CPictureRect {
    int x = 0, y = 0, width = 640, height = 480;
};
CPictureRect PictureRectIn(int width, int height);

// Copies a picture (RGBA, top row first) into the middle of a black frame of
// frameWidth x frameHeight (RGBA, top row first).
void PlacePicture(const uint8_t* picture, const CPictureRect& rect, int frameWidth, int frameHeight,
                  std::vector<uint8_t>& frame);

// Frames drawn but not written before a capture or export that starts after
// 0, so that frame-history effects hold what play-through gives them.
int PreRollFrames(double from, double fps);

// The range of an export: frames from options.from on, up to end (the
// soundtrack bounds it). False (one line logged) when it holds no frame.
struct CExportRange {
    double end = 0;
    int total = 0;
};
bool ExportRange(const CPlayerOptions& options, const char* soundtrack, CExportRange& range);
// The encoder settings the options ask for.
CVideoSettings ExportSettings(const CPlayerOptions& options);

// The export (or, with options.partFirst set, one part of it for -jobs).
// drawFrame updates and renders the show at the clock's time.
// Returns the process status: 0 done, 1 failed or stopped, 2 bad input
// (an unwritable file, a range outside the soundtrack).
int RunVideoExport(const CPlayerOptions& options, const char* soundtrack, CFixedStepClock& clock,
                   const std::function<void()>& drawFrame);

// -jobs N: N workers (this program with -part) render a share of the range
// each into a part file next to the output; the parts' video is joined as
// encoded and their sound encoded once. Needs no device. Status as above.
int RunVideoJobs(const CPlayerOptions& options);
