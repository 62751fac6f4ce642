// soundtrack.cpp - the script's soundtrack line.
#include "timeline/soundtrack.h"

#include <vorn/base/problem.h>
#include <vorn/func/filestream.h>

// Clears path first, so a script without the line, or with an unusable one, leaves it empty; a
// named file that cannot be opened still leaves path set.
void ReadSoundtrack(CContainer& root, NVorn::String& path) {
    path.Clear();
    CContainer* line = root.Find("soundtrack");
    if (!line) return;
    NVorn::String name;
    // The line needs at least two values, and the one at index 1 must read as a non-empty string;
    // the assignment runs only when the count test passes.
    if (line->GetValueCount() < 2 || (name = line->GetValue(1).ToString()).IsEmpty()) {
        NVorn::ReportProblem(NVorn::ESeverity::Error, line->GetFile().CStr(), line->GetLine(), 0,
                             "soundtrack needs a file name under data/, as in soundtrack \"music/song.ogg\"");
        return;
    }
    path = NVorn::String::Formatted("data/%s", name.CStr());
    // The reader only tests that the file opens; nothing is read from it.
    NVorn::CFileReader probe(path.CStr());
    if (!probe.IsOpen()) {
        NVorn::ReportProblem(NVorn::ESeverity::Error, line->GetFile().CStr(), line->GetLine(), 0,
                             "soundtrack '%s' cannot be opened: the show plays without music", path.CStr());
    }
}
