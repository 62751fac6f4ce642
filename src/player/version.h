// version.h - the program's name and version.
#pragma once

extern const char* const kProgramTitle;
extern const char* const kProgramVersion;
