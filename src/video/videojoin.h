// videojoin.h - joins the parts of a parallel export into one file: the
// parts' H.264 packets are copied as they are (timestamps moved to the
// part's place in the range), their PCM sound is encoded once as the
// output's AAC, so the sound has no seam at a join.
// Depends on: video encoder, libavformat.
#pragma once

#include "video/videoencoder.h"

#include <string>
#include <vector>

struct CVideoPart {
    std::string path;        // a part written with CVideoSettings::part
    int64_t firstFrame = 0;  // its first frame's index in the whole range
};

// Writes settings.path from the parts, in order. False with a one-line
// reason; frames receives the video frames written.
bool JoinVideoParts(const std::vector<CVideoPart>& parts, const CVideoSettings& settings, int64_t& frames,
                    std::string& error);
