// vorntool script and vorntool timeline run as an author runs them: on
// script files in a directory, reading standard output and the exit status.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Result of one vorntool run: status is the exit code, or -1 when popen fails or the process ends
// without a normal exit; out holds standard output only, because Run sends standard error to
// /dev/null.
struct CRun {
    int status;
    std::string out;
};

// Each test gets a fresh directory under /tmp, so script and INCLUDE files of one test never meet
// another's; TearDown removes it again.
class VorntoolScript : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp rewrites the XXXXXX in place, which is why the template is a writable array
        // rather than a pointer to a literal.
        char tmpl[] = "/tmp/test_vorntool_script_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
    }
    void TearDown() override {
        std::string cmd = "rm -rf " + m_dir;
        // A failing removal fails the test, so leftover directories show up as failures.
        ASSERT_EQ(system(cmd.c_str()), 0);
    }
    void Write(const std::string& name, const std::string& text) {
        // Binary mode writes each "\n" exactly as given, which keeps the line and column numbers
        // the tests expect tied to these bytes.
        std::ofstream f(m_dir + "/" + name, std::ios::binary);
        f << text;
    }
    // Runs vorntool in the test directory (so INCLUDE names resolve there).
    CRun Run(const std::string& args) {
        // VORNTOOL_BIN must be a string literal, since it is joined to its neighbours by literal
        // concatenation; every message the tests compare, errors included, therefore has to come
        // on standard output.
        std::string cmd = "cd " + m_dir + " && " VORNTOOL_BIN " " + args + " 2>/dev/null";
        FILE* p = popen(cmd.c_str(), "r");
        CRun r{-1, ""};
        if (!p) return r;
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
        int status = pclose(p);
        // pclose returns a wait status; a process killed by a signal is reported as -1 rather than
        // as an exit code.
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return r;
    }
    std::string m_dir;
};

} // namespace

// The "/" line is dropped; keys print quoted, numbers with six decimals, vectors in parentheses,
// each level indented two more spaces, and INCLUDE is replaced by part.txt's tree at the include's
// own depth, so clear sits at depth 1 and color at 2.
TEST_F(VorntoolScript, ScriptPrintsTheTreeWithIncludesSpliced) {
    Write("part.txt", "clear {\n  color sky\n}\n");
    Write("script.txt",
          "/ a comment\n"
          "prio 1\n"
          "palette {\n"
          "  sky (0.2 0.4 1 1) \n"
          "}\n"
          "group {\n"
          "  starttime 10.5\n"
          "  name intro\n"
          "  pos (1 2 3)\n"
          "  INCLUDE \"part.txt\"\n"
          "  file \"data/a b.tga\" -3 7\n"
          "}\n");
    CRun r = Run("script script.txt");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "\"prio\" 1\n"
              "\"palette\"\n"
              "  \"sky\" (0.200000 0.400000 1.000000 1.000000)\n"
              "\"group\"\n"
              "  \"starttime\" 10.500000\n"
              "  \"name\" \"intro\"\n"
              "  \"pos\" (1.000000 2.000000 3.000000)\n"
              "  \"clear\"\n"
              "    \"color\" \"sky\"\n"
              "  \"file\" \"data/a b.tga\" -3 7\n");
}

TEST_F(VorntoolScript, ScriptParseErrorPointsAtFileLineAndColumn) {
    // Column 16 of "  pos (1 2 3 4 5)" is the fifth number: two spaces, "pos", a space and "("
    // take columns 1 to 7, and 1, 2, 3, 4, 5 then sit at 8, 10, 12, 14, 16.
    Write("inc.txt", "ok 1\n  pos (1 2 3 4 5)\n");
    Write("script.txt", "a 1\nINCLUDE \"inc.txt\"\n");
    CRun r = Run("script script.txt");
    EXPECT_EQ(r.status, 1);
    // The location names the included file and its own line, not script.txt or the INCLUDE line.
    EXPECT_EQ(r.out, "inc.txt:2:16: error: a vector holds at most 4 numbers\n");
    CRun missing = Run("script nothing.txt");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "nothing.txt: cannot open the script\n");
}

TEST_F(VorntoolScript, TimelinePrintsResolvedTimesAndIsQuietForACleanScript) {
    Write("script.txt",
          "group {\n"
          "  name intro\n"
          "  starttime 10\n"
          "  chain {\n"
          "    group {\n      name one\n      starttime 0\n    }\n"
          "    group {\n      name two\n      starttime 4\n      endtime 6\n      prio 3\n    }\n"
          "  }\n"
          "  group {\n    name data\n    passive\n  }\n"
          "}\n");
    // Times print relative to the parent, show times absolute. Intro starts at 10, so chain child
    // "one" (start 0, no endtime) shows from 10 and ends at 4, where "two" starts: 10 to 14; "two"
    // runs 4 to 6, so 14 to 16. The passive "data" gets start and end -1 and is never shown.
    CRun r = Run("timeline script.txt");
    // Streaming r.out prints what the tool said when the status check fails.
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out,
              "group \"\" prio 100 start 0.000 end end duration end show 0.000 to end passive no\n"
              "  group \"intro\" prio 100 start 10.000 end end duration end show 10.000 to end passive no script.txt:1\n"
              "    chain \"\" prio 100 start 0.000 end end duration end show 10.000 to end passive no script.txt:4\n"
              "      group \"one\" prio 100 start 0.000 end 4.000 duration 4.000 show 10.000 to 14.000 passive no "
              "script.txt:5\n"
              "      group \"two\" prio 3 start 4.000 end 6.000 duration 2.000 show 14.000 to 16.000 passive no "
              "script.txt:9\n"
              "    group \"data\" prio 100 start -1.000 end -1.000 duration 0.000 show never passive yes script.txt:16\n");
}

// A child's show times are cut where its parent ends; a child starting after
// that never runs, and neither do the children of a passive effect.
TEST_F(VorntoolScript, TimelineShowTimesStopAtTheParentsEnd) {
    // Worked case: outer shows 2 to 5; long starts 1 after it, at 3, and its end at 2+10=12 is cut
    // to 5; late would start at 6, past 5, so never; inside is not passive itself but sits under a
    // passive group, so never.
    Write("script.txt",
          "group {\n  name outer\n  starttime 2\n  endtime 5\n"
          "  group {\n    name long\n    starttime 1\n    endtime 10\n  }\n"
          "  group {\n    name late\n    starttime 4\n  }\n"
          "}\n"
          "group {\n  passive\n  group {\n    name inside\n    starttime 1\n  }\n}\n");
    CRun r = Run("timeline script.txt");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out,
              "group \"\" prio 100 start 0.000 end end duration end show 0.000 to end passive no\n"
              "  group \"outer\" prio 100 start 2.000 end 5.000 duration 3.000 show 2.000 to 5.000 passive no script.txt:1\n"
              "    group \"long\" prio 100 start 1.000 end 10.000 duration 9.000 show 3.000 to 5.000 passive no "
              "script.txt:5\n"
              "    group \"late\" prio 100 start 4.000 end end duration end show never passive no script.txt:10\n"
              "  group \"\" prio 100 start -1.000 end -1.000 duration 0.000 show never passive yes script.txt:15\n"
              "    group \"inside\" prio 100 start 1.000 end end duration end show never passive no script.txt:17\n");
}

TEST_F(VorntoolScript, TimelineReportsUnreadLinesUnknownEffectsAndWarnings) {
    Write("more.txt", "group {\n  nmae typo\n}\n");
    Write("script.txt",
          "group {\n"
          "  name a\n"
          "  startime 3\n"
          "  pictur {\n    file \"x.tga\"\n  }\n"
          "}\n"
          "INCLUDE \"more.txt\"\n"
          "INCLUDE \"gone.txt\"\n");
    CRun r = Run("timeline script.txt");
    // Status 2 still prints the whole tree. Then, in this order, come the INCLUDE warning, unread
    // lines in file order across both files, and unknown effects. The misspelt startime leaves
    // intro's start at 0, and the unknown pictur block gets no tree line.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out,
              "group \"\" prio 100 start 0.000 end end duration end show 0.000 to end passive no\n"
              "  group \"a\" prio 100 start 0.000 end end duration end show 0.000 to end passive no script.txt:1\n"
              "  group \"\" prio 100 start 0.000 end end duration end show 0.000 to end passive no more.txt:1\n"
              "script.txt:9: warning: INCLUDE file 'gone.txt' cannot be opened; line skipped\n"
              "script.txt:3: unread line: startime\n"
              "more.txt:2: unread line: nmae\n"
              "script.txt:4: unknown effect keyword: pictur\n");
}

TEST_F(VorntoolScript, TimelineStopsOnATypeErrorNamingEffectAndKey) {
    Write("script.txt", "group {\n  name intro\n  starttime soon\n}\n");
    CRun r = Run("timeline script.txt");
    // A type error ends the run with status 1, and the tree is not printed at all.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              "script.txt:3: Variant type error: key 'starttime' wants a number, the line gives a word or string "
              "(in effect 'group' named 'intro')\n");
}

TEST_F(VorntoolScript, EffectsPrintsOneKeywordOrAll) {
    CRun bloom = Run("effects bloom");
    EXPECT_EQ(bloom.status, 0);
    // One keyword prints a heading line, then one padded row per key: name, type, default ("-" for
    // none) and description.
    EXPECT_EQ(bloom.out,
              "bloom: glow: the frame blurred and added over itself\n"
              "  factor                         float   1                glow strength\n"
              "  factorfrom                     path    -                number that replaces factor every frame\n"
              "  factormodifyer                 path    -                number that multiplies the factor every "
              "frame\n");
    CRun all = Run("effects");
    EXPECT_EQ(all.status, 0);
    // rfind with position 0 is a starts-with test; on failure only the first 200 characters are
    // shown.
    EXPECT_EQ(all.out.rfind("every effect: the common keys\n  name ", 0), 0u) << all.out.substr(0, 200);
    size_t entries = 0;
    // Counts each blank-line separator; searching again from at+1 would count a run of three
    // newlines twice.
    for (size_t at = all.out.find("\n\n"); at != std::string::npos; at = all.out.find("\n\n", at + 1)) ++entries;
    EXPECT_EQ(entries, 35u);
    CRun unknown = Run("effects blom");
    EXPECT_EQ(unknown.status, 1);
    // An unknown keyword gives status 1 and nothing on standard output.
    EXPECT_EQ(unknown.out, "");
}
