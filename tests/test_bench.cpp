// test_bench.cpp - the player's bench mode on a small show: the real binary
// plays a range on the fixed clock and prints its table; the table has one
// row per section in timeline order with the frames the range gives it, the
// floor row and the whole range, sane times, and the effect rankings; wrong
// combinations of options are refused before any window opens.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kShow = std::string(TEST_SOURCE_DIR) + "/tests/shows/bench";

struct CRun {
    int status = -1;
    std::string output;
};

// The player in the show's folder, stopped after two minutes at most.
CRun RunBench(const std::string& args) {
    std::string command = "cd '" + kShow + "' && timeout 120 '" + TIDEWATER_BIN + "' -windowed " + args + " 2>&1";
    CRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) run.output.append(buffer, n);
    int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

struct SRow {
    std::string name;
    std::string start, end;
    int frames = -1;
    double avg = -1, p99 = -1, fps = -1, cpu = -1, gpu = -1;
    std::string allocations;
    double timesAvg = -1, timesP99 = -1;
};

// The table's rows, in printed order, between its header and the first
// blank line after it.
std::vector<SRow> ParseTable(const std::string& output) {
    std::vector<SRow> rows;
    std::istringstream in(output);
    std::string line;
    bool inTable = false;
    while (std::getline(in, line)) {
        if (line.rfind("section ", 0) == 0) {
            inTable = true;
            continue;
        }
        if (!inTable) continue;
        if (line.empty()) break;
        // "whole range" is the one name with a space.
        std::string text = line;
        SRow row;
        if (text.rfind("whole range", 0) == 0) {
            row.name = "whole range";
            text = text.substr(11);
        } else {
            std::istringstream first(text);
            first >> row.name;
            text = text.substr(row.name.size());
        }
        std::istringstream fields(text);
        fields >> row.start >> row.end >> row.frames >> row.avg >> row.p99 >> row.fps >> row.cpu >> row.gpu >>
            row.allocations >> row.timesAvg >> row.timesP99;
        rows.push_back(row);
    }
    return rows;
}

std::string Tail(const std::string& text) {
    return text.size() > 2000 ? "..." + text.substr(text.size() - 2000) : text;
}

TEST(Bench, PrintsOneRowPerSectionTheFloorAndTheRange) {
    struct SCase {
        const char* args;
        std::vector<std::pair<std::string, int>> sections; // name, frames
        int total;
    };
    const SCase cases[] = {
        {"-bench -to 2.5 -fps 20", {{"first", 20}, {"second", 30}}, 50},
        {"-bench -from 0.5 -to 2 -fps 10", {{"first", 5}, {"second", 10}}, 15},
        {"-bench -from 1.2 -to 2.4", {{"second", 36}}, 36},
        {"-bench -from 5 -to 6 -fps 5", {}, 5}, // after the sections: the floor and the range alone
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.args);
        CRun run = RunBench(c.args);
        ASSERT_EQ(run.status, 0) << Tail(run.output);
        std::vector<SRow> rows = ParseTable(run.output);
        ASSERT_EQ(rows.size(), c.sections.size() + 2) << Tail(run.output);
        for (size_t i = 0; i < c.sections.size(); ++i) {
            EXPECT_EQ(rows[i].name, c.sections[i].first);
            EXPECT_EQ(rows[i].frames, c.sections[i].second) << rows[i].name;
        }
        const SRow& floor = rows[c.sections.size()];
        const SRow& range = rows.back();
        EXPECT_EQ(floor.name, "floor");
        EXPECT_GT(floor.frames, 0);
        EXPECT_EQ(range.name, "whole range");
        EXPECT_EQ(range.frames, c.total);
        for (const SRow& row : rows) {
            SCOPED_TRACE(row.name);
            EXPECT_GT(row.avg, 0);
            EXPECT_GE(row.p99, row.avg * 0.999) << "the slowest 1 % cannot be faster than the mean";
            EXPECT_NEAR(row.fps, 1000.0 / row.avg, 0.1 + row.fps * 0.01);
            EXPECT_GE(row.cpu, 0);
            EXPECT_GE(row.gpu, 0);
            EXPECT_LE(row.cpu, row.avg * 1.5) << "our calls take longer than the frame";
            EXPECT_GT(row.timesAvg, 0);
        }
        EXPECT_NEAR(floor.timesAvg, 1.0, 1e-9);
        EXPECT_NEAR(floor.timesP99, 1.0, 1e-9);
        EXPECT_NE(run.output.find("Most GPU time"), std::string::npos);
        EXPECT_NE(run.output.find("Most CPU time"), std::string::npos);
        EXPECT_NE(run.output.find("clear"), std::string::npos);
        EXPECT_NE(run.output.find("first frame on screen"), std::string::npos);
    }
}

TEST(Bench, SteadyFramesOfAPlainShowDoNotAllocate) {
    CRun run = RunBench("-bench -to 2.5 -fps 20");
    ASSERT_EQ(run.status, 0) << Tail(run.output);
    std::vector<SRow> rows = ParseTable(run.output);
    ASSERT_GE(rows.size(), 2u) << Tail(run.output);
    // The second section runs for 1.5 s: its last half second is steady.
    EXPECT_EQ(rows[1].name, "second");
    EXPECT_EQ(rows[1].allocations, "0.00") << Tail(run.output);
    EXPECT_NE(run.output.find("Effects allocating in steady frames (after their first second): 0"), std::string::npos)
        << Tail(run.output);
}

TEST(Bench, RefusesWhatItCannotDo) {
    const std::pair<const char*, const char*> cases[] = {
        {"-bench -capture out", "-bench cannot be combined"},
        {"-bench -check", "-bench cannot be combined"},
        {"-bench -seek 2", "-seek is for a normal run"},
        {"-bench -loop 0 1", "-loop is for a normal run"},
        {"-bench -from 2 -to 1", "-to must lie after -from"},
    };
    for (const auto& c : cases) {
        CRun run = RunBench(c.first);
        EXPECT_NE(run.status, 0) << c.first;
        EXPECT_NE(run.output.find(c.second), std::string::npos) << c.first << "\n" << Tail(run.output);
        EXPECT_EQ(run.output.find("section "), std::string::npos) << c.first;
    }
}

} // namespace
