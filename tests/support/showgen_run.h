// showgen_run.h - runs the show's asset generator into a scratch folder of
// the build directory, once per test binary, for tests of what it writes.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace showgen_test {

// Runs "showgen DIR/show ARGS" with DIR = showgen_out/<tag> (relative to
// the build folder, the tests' working directory; emptied first, kept
// afterwards for a look at what failed); returns DIR, or an empty string
// when the generator failed (its output is in DIR/log.txt).
inline std::string RunGenerator(const std::string& tag, const std::string& args) {
    std::string dir = "showgen_out/" + tag;
    std::string command = "rm -rf '" + dir + "' && mkdir -p '" + dir + "' && '" SHOWGEN_BIN "' '" + dir + "/show' " +
                          args + " > '" + dir + "/log.txt' 2>&1";
    if (std::system(command.c_str()) != 0) return std::string();
    return dir;
}

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Lines printed by "showgen --list".
inline std::vector<std::string> ListedAssets() {
    std::vector<std::string> paths;
    FILE* pipe = popen("'" SHOWGEN_BIN "' --list", "r");
    if (!pipe) return paths;
    char line[1024];
    while (fgets(line, sizeof line, pipe)) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        if (!s.empty()) paths.push_back(s);
    }
    pclose(pipe);
    return paths;
}

} // namespace showgen_test
