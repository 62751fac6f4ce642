// test_player_run.cpp - the show tests' program runner reports how a run
// ended the way a reader needs it: the decoded exit status or signal, a run
// killed at its time limit, and a failure message with the error lines and
// the log's last lines but not the whole log.
#include "support/player_run.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

using namespace PlayerRun;

namespace {

CProgramRun Shell(const std::string& script, double timeout = 30) {
    return PlayerRun::Run("/bin/sh", "/", {"-c", script}, timeout);
}

TEST(PlayerRun, StatusIsDecoded) {
    struct CCase {
        const char* script;
        const char* status;
        bool succeeded;
    };
    const CCase cases[] = {
        {"exit 0", "exit status 0", true},
        {"exit 2", "exit status 2", false},
        {"kill -SEGV $$", "killed by signal 11", false},
        {"kill -ABRT $$", "killed by signal 6", false},
    };
    for (const CCase& c : cases) {
        CProgramRun run = Shell(c.script);
        EXPECT_EQ(run.Status().rfind(c.status, 0), 0u) << c.script << ": " << run.Status();
        EXPECT_EQ(run.Succeeded(), c.succeeded) << c.script;
    }
    EXPECT_TRUE(Shell("exit 2").Exited(2));
}

TEST(PlayerRun, ARunPastItsTimeLimitIsKilled) {
    CProgramRun run = Shell("exec sleep 30", 0.3);
    EXPECT_TRUE(run.timedOut);
    EXPECT_FALSE(run.Succeeded());
    EXPECT_EQ(run.Status(), "killed after its time limit");
}

TEST(PlayerRun, AMissingProgramDidNotStart) {
    CProgramRun run = PlayerRun::Run("/nonexistent/tidewater", "/", {});
    EXPECT_FALSE(run.started);
    EXPECT_EQ(run.Status(), "could not start");
}

// 100 numbered lines, an error among them, then a leak report: the message
// has the error line and lines 81-100, not line 50 nor the report.
TEST(PlayerRun, FailureMessageHasErrorLinesAndTheTailOnly) {
    CProgramRun run = Shell("i=1; while [ $i -le 100 ]; do echo line $i; [ $i = 10 ] && echo 'file.txt:3: error: broken';"
                            " i=$((i+1)); done; printf '\\nLeaked memory: 1 KiB, 1 blocks\\nblock dump\\n'; exit 1");
    std::ostringstream message;
    message << run;
    std::string text = message.str();
    EXPECT_EQ(text.rfind("exit status 1\n", 0), 0u) << text;
    EXPECT_NE(text.find("file.txt:3: error: broken"), std::string::npos) << text;
    EXPECT_NE(text.find("line 81\n"), std::string::npos) << text;
    EXPECT_NE(text.find("line 100\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("line 80\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("line 50\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("block dump"), std::string::npos) << text;
}

TEST(PlayerRun, ScratchFolderRemovesItself) {
    std::string path;
    {
        CScratchFolder scratch("selftest");
        path = scratch.Path();
        ASSERT_FALSE(path.empty());
        ASSERT_TRUE(Shell("mkdir -p '" + path + "/a/b' && echo x > '" + path + "/a/b/c'").Succeeded());
        EXPECT_TRUE(Exists(scratch / "a/b/c"));
    }
    EXPECT_FALSE(Exists(path));
}

} // namespace
