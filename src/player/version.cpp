// version.cpp - the program's name and version, shown in the window caption
// and by -help.
#include "player/version.h"

const char* const kProgramTitle = "Morvane - Tidewater";
const char* const kProgramVersion = "0.1";
