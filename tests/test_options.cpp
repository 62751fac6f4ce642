// test_options.cpp - the player's command line: the "-windowed" rule, the
// capture and check options, and usage errors.
#include "player/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Holds one parse result: ok is what ParseOptions returned, options is the struct it filled, and
// error is its message copied into a std::string so the tests can search it with find.
struct CParse {
    bool ok;
    CPlayerOptions options;
    std::string error;
};

// The vector's size and data go in directly as the argument count and array, with no program name
// in front. The first test argument is therefore the first option, as the "-log" case below relies
// on.
CParse Parse(std::vector<const char*> args) {
    CParse result;
    NVorn::String error;
    result.ok = ParseOptions(static_cast<int>(args.size()), args.data(), result.options, error);
    result.error = error.CStr();
    return result;
}

// An empty command line succeeds and leaves every mode off: not windowed, no check, no capture
// folder and no seek.
TEST(Options, NoArgumentsMeanFullScreenPlay) {
    CParse p = Parse({});
    ASSERT_TRUE(p.ok);
    EXPECT_FALSE(p.options.windowed);
    EXPECT_FALSE(p.options.check);
    EXPECT_EQ(p.options.captureDir, nullptr);
    EXPECT_FALSE(p.options.hasSeek);
}

// "-windowed" is matched as a substring of any argument. A log file name containing it still sets
// windowed and keeps its value as the file name. "--windowed-please" is accepted instead of being
// reported as an unknown option.
TEST(Options, WindowedAnywhereInTheCommandLine) {
    EXPECT_TRUE(Parse({"-windowed"}).options.windowed);
    CParse inside = Parse({"-log", "x-windowed.txt"});
    ASSERT_TRUE(inside.ok);
    EXPECT_TRUE(inside.options.windowed);
    EXPECT_STREQ(inside.options.logFile, "x-windowed.txt");
    CParse glued = Parse({"--windowed-please"});
    EXPECT_TRUE(glued.ok) << glued.error;
    EXPECT_TRUE(glued.options.windowed);
}

// The first parse sets every capture value explicitly. The second gives only the folder and so
// shows the defaults: 30 fps, from 0, no end time, TGA and no overwrite.
TEST(Options, CaptureTakesFolderRateAndRange) {
    CParse p = Parse({"-windowed", "-capture", "out", "-fps", "25", "-from", "1.5", "-to", "10"});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_STREQ(p.options.captureDir, "out");
    EXPECT_DOUBLE_EQ(p.options.fps, 25);
    EXPECT_DOUBLE_EQ(p.options.from, 1.5);
    EXPECT_DOUBLE_EQ(p.options.to, 10);
    CParse defaults = Parse({"-capture", "out"});
    ASSERT_TRUE(defaults.ok);
    EXPECT_DOUBLE_EQ(defaults.options.fps, 30);
    EXPECT_DOUBLE_EQ(defaults.options.from, 0);
    EXPECT_FALSE(defaults.options.hasTo);
    EXPECT_EQ(defaults.options.format, ECaptureFormat::Tga);
    EXPECT_FALSE(defaults.options.overwrite);
    CParse png = Parse({"-capture", "out", "-format", "png", "-overwrite"});
    ASSERT_TRUE(png.ok) << png.error;
    EXPECT_EQ(png.options.format, ECaptureFormat::Png);
    EXPECT_TRUE(png.options.overwrite);
}

// "-help" does not stop the parse from failing on an unknown option after it. The usage text must
// mention each option and each key name listed here.
TEST(Options, SeekCheckAndHelp) {
    CParse seek = Parse({"-seek", "30"});
    ASSERT_TRUE(seek.ok);
    EXPECT_TRUE(seek.options.hasSeek);
    EXPECT_DOUBLE_EQ(seek.options.seek, 30);
    EXPECT_TRUE(Parse({"-check", "-windowed"}).options.check);
    EXPECT_TRUE(Parse({"-stay"}).options.stay);
    EXPECT_FALSE(Parse({}).options.stay);
    EXPECT_STREQ(Parse({"-new", "myshow"}).options.newShow, "myshow");
    CParse help = Parse({"-help", "-nonsense"});
    EXPECT_FALSE(help.ok) << "an unknown option is still an error";
    EXPECT_TRUE(Parse({"-help"}).options.help);
    std::string usage = GetUsageText();
    // Each name only needs to appear somewhere in the text, and a missing one is reported by name.
    for (const char* option : {"-windowed", "-seek", "-capture", "-fps", "-from", "-to", "-new", "-check", "-log", "-help",
                               "-loop", "-noreload", "Space", "Home", "End", "Delete", "Page Up", "Page Down", "F1"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
}

// "-seek" takes a number or a name. "drop" does not read as a number, so it lands in seekName.
// "2.5" is read as a time and leaves seekName null. With no "-loop", loopEnd stays below zero.
TEST(Options, SeekByNameLoopAndNoReload) {
    CParse named = Parse({"-seek", "drop"});
    ASSERT_TRUE(named.ok) << named.error;
    ASSERT_NE(named.options.seekName, nullptr);
    EXPECT_STREQ(named.options.seekName, "drop");
    EXPECT_EQ(Parse({"-seek", "2.5"}).options.seekName, nullptr);
    CParse loop = Parse({"-loop", "2", "4.5", "-noreload"});
    ASSERT_TRUE(loop.ok) << loop.error;
    EXPECT_DOUBLE_EQ(loop.options.loopStart, 2);
    EXPECT_DOUBLE_EQ(loop.options.loopEnd, 4.5);
    EXPECT_TRUE(loop.options.noReload);
    EXPECT_LT(Parse({}).options.loopEnd, 0) << "no loop unless asked";
    EXPECT_FALSE(Parse({}).options.noReload);
}

// Each case must fail, and its error must contain the message as a substring, so a fragment such
// as "cannot be combined" is enough.
TEST(Options, UsageErrorsExplainThemselves) {
    struct Case {
        std::vector<const char*> args;
        const char* message;
    };
    // The whole token must be a number ("30x" fails). A "nan" fps is refused as not a number. Both
    // 0 and -5 fail the above-zero rule. A "-to" equal to "-from" (5 and 5) is refused, as is a
    // "-loop" whose start is not below its end (4 then 2).
    const Case cases[] = {
        {{"-capture"}, "-capture needs a folder"},
        {{"-capture", "out", "-fps"}, "-fps needs a number"},
        {{"-capture", "out", "-fps", "fast"}, "-fps needs a number, not 'fast'"},
        {{"-capture", "out", "-fps", "30x"}, "-fps needs a number, not '30x'"},
        {{"-capture", "out", "-fps", "0"}, "-fps must lie above 0"},
        {{"-capture", "out", "-fps", "-5"}, "-fps must lie above 0"},
        {{"-capture", "out", "-fps", "nan"}, "-fps needs a number"},
        {{"-capture", "out", "-from", "5", "-to", "5"}, "-to must lie after -from"},
        {{"-capture", "out", "-from", "-1"}, "show times cannot be negative"},
        {{"-fps", "30"}, "-fps, -from and -to belong to -capture, -video and -bench"},
        {{"-capture", "out", "-check"}, "cannot be combined"},
        {{"-capture", "out", "-seek", "4"}, "-seek is for a normal run"},
        {{"-seek", "-4"}, "show times cannot be negative"},
        {{"-log"}, "-log needs a file name"},
        {{"-capture", "out", "-format", "jpg"}, "-format needs tga or png"},
        {{"-capture", "out", "-format"}, "-format needs tga or png"},
        {{"-overwrite"}, "belong to -capture"},
        {{"-new"}, "-new needs a folder"},
        {{"-capture", "out", "-stay"}, "-stay is for a normal run"},
        {{"-new", "x", "-check"}, "-new writes a show and plays nothing"},
        {{"-fullscreen"}, "unknown option '-fullscreen'"},
        {{"-seek"}, "-seek needs a number"},
        {{"-loop", "2"}, "-loop needs a number"},
        {{"-loop", "4", "2"}, "-loop A B needs 0 <= A < B"},
        {{"-loop", "-1", "2"}, "-loop A B needs 0 <= A < B"},
        {{"-loop", "a", "2"}, "-loop needs a number, not 'a'"},
        {{"-capture", "out", "-loop", "1", "2"}, "-loop is for a normal run"},
        {{"-check", "-seek", "drop"}, "-seek is for a normal run"},
    };
    // Each case is parsed on its own, so one case's options never carry into the next.
    for (const Case& c : cases) {
        CParse p = Parse(c.args);
        EXPECT_FALSE(p.ok) << c.message;
        EXPECT_NE(p.error.find(c.message), std::string::npos) << "got: " << p.error;
    }
}

} // namespace
