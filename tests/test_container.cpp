// The script container: the text format (numbers, vectors, words, blocks,
// INCLUDE), its limits and errors with their locations, and the typed readers.
#include "script/container.h"

#include "support/capture_sink.h"

#include <vorn/func/stream.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>

namespace {

// Parses text into root; returns the raised text ("" when none).
std::string ParseText(CContainer& root, const std::string& text, const char* name = "test.txt") {
    // The byte count is passed explicitly, and name is the file name that warnings and errors are
    // prefixed with, as the "test.txt:1:3" checks below expect.
    NVorn::CMemoryReader reader(text.data(), static_cast<int>(text.size()));
    // Syntax errors also land in this handler, so ParseText returns "error" for them; a clean
    // parse returns "", which is what the ASSERT_EQ calls compare against.
    try {
        root.Parse(reader, name);
    } catch (const NVorn::CError& e) {
        return e.Text();
    }
    return "";
}

// The location of the parse error text raises, as "line:column".
std::string ErrorAt(const std::string& text) {
    // A fresh root for each call, so one case's nodes or warnings never carry into the next.
    CContainer root;
    NVorn::CMemoryReader reader(text.data(), static_cast<int>(text.size()));
    try {
        // The name given here never shows, because only the line and column are returned.
        root.Parse(reader, "t.txt");
    } catch (const CScriptError& e) {
        // Every syntax error raised in these cases has the bare text "error"; what tells them
        // apart is the location checked by the caller.
        EXPECT_STREQ(e.Text(), "error");
        // Line and column count from 1: in "speed .5" the '.' is the seventh character, giving
        // "1:7".
        return std::to_string(e.line) + ":" + std::to_string(e.column);
    }
    // A text that parses cleanly returns "none", which matches no location and so fails its case
    // visibly.
    return "none";
}

// Runs f and returns the text of any NVorn::CError it throws, or "" when it returns normally; the
// reader tests wrap calls in lambdas to get this.
std::string Raised(const std::function<void()>& f) {
    try {
        f();
    } catch (const NVorn::CError& e) {
        return e.Text();
    }
    return "";
}

// Node as "kw v1 v2 ..." with each value printed.
std::string Line(CContainer* node) {
    std::string s;
    // Value 0 is the keyword itself, so GetValueCount counts it and "a 1" prints as both tokens.
    for (int i = 0; i < node->GetValueCount(); ++i) {
        if (i) s += " ";
        // ToString prints floats with six decimals and vectors in parentheses, which is why
        // expected strings spell out "1.000000".
        s += node->GetValue(i).ToString().CStr();
    }
    return s;
}

void WriteFile(const std::string& path, const std::string& text) {
    // Binary mode writes "\n" unchanged, so the line numbers the include tests check match the
    // text as written.
    std::ofstream f(path, std::ios::binary);
    f << text;
}

} // namespace

TEST(ContainerParse, NumberForms) {
    struct Case {
        const char* text;
        // Compared with GetKind: a sign or digits alone stay kInt, any '.' makes kFloat.
        int kind;
        const char* printed;
    } cases[] = {
        {"v -3", CVariant::kInt, "-3"},
        {"v 42", CVariant::kInt, "42"},
        {"v -3.25", CVariant::kFloat, "-3.250000"},
        {"v -", CVariant::kInt, "0"},
        {"v -.5", CVariant::kFloat, "-0.500000"},
        {"v 5.", CVariant::kFloat, "5.000000"},
        {"v 0.1", CVariant::kFloat, "0.100000"},
        {"v 2.000000000000000000000001", CVariant::kFloat, "2.000000"},
        {"v 2147483647", CVariant::kInt, "2147483647"},
        {"v -2147483648", CVariant::kInt, "-2147483648"},
    };
    // "v -" parses as the int 0, and the long fraction rounds to 2.000000; both 32-bit extremes
    // stay kInt without a warning.
    for (const Case& c : cases) {
        CContainer root;
        // ASSERT rather than EXPECT, because GetChild(0) below would otherwise be called on an
        // empty root.
        ASSERT_EQ(ParseText(root, c.text), "") << c.text;
        ASSERT_EQ(root.GetChildCount(), 1) << c.text;
        // Index 1 is the first argument after the keyword.
        const CVariant& v = root.GetChild(0)->GetValue(1);
        EXPECT_EQ(v.GetKind(), c.kind) << c.text;
        EXPECT_STREQ(v.ToString().CStr(), c.printed) << c.text;
    }
}

// 99999999999 is above 2147483647, so the stored int is clamped to that maximum instead of
// wrapping.
TEST(ContainerParse, IntegerBeyond32BitsIsClampedWithAWarning) {
    CCaptureSink log;
    CContainer root;
    ASSERT_EQ(ParseText(root, "v 99999999999\n"), "");
    EXPECT_EQ(root.GetChild(0)->GetValue(1).ToInt(), 2147483647);
    // Column 3 is the first digit of the number; the same warning is also kept on the root and
    // counted once in GetWarnings.
    EXPECT_TRUE(log.Contains("test.txt:1:3: warning: integer out of range")) << log.Text();
    ASSERT_EQ(root.GetWarnings().Count(), 1);
}

TEST(ContainerParse, VectorForms) {
    CContainer root;
    // Two, three and four numbers give the three vector kinds; spaces just inside the parentheses
    // are allowed.
    ASSERT_EQ(ParseText(root, "a (1 2)\nb ( 1 2 3 )\nc (1 -2.5 3 4)\nd (1 2 3)x\n"), "");
    ASSERT_EQ(root.GetChildCount(), 4);
    EXPECT_EQ(root.GetChild(0)->GetValue(1).GetKind(), CVariant::kVector2);
    EXPECT_EQ(root.GetChild(1)->GetValue(1).GetKind(), CVariant::kVector3);
    EXPECT_EQ(root.GetChild(2)->GetValue(1).GetKind(), CVariant::kVector4);
    // Integer elements are printed as floats because each vector holds floats.
    EXPECT_EQ(Line(root.GetChild(2)), "c (1.000000 -2.500000 3.000000 4.000000)");
    // The character after ')' is consumed unread.
    EXPECT_EQ(Line(root.GetChild(3)), "d (1.000000 2.000000 3.000000)");
}

// Each location is the first character the parser refuses. "pos (1 2" fails at column 9, one past
// the end of the line. "x --1" fails on the second '-' at column 4, and "pos (1 2 3 4 5)" fails on
// the fifth number at column 14.
TEST(ContainerParse, ErrorsAreLocatedAtTheOffendingCharacter) {
    struct Case {
        const char* text;
        const char* at;
    } cases[] = {
        {"speed .5", "1:7"},
        {"speed +5", "1:7"},
        {"speed 5x", "1:8"},
        {"speed 3,4", "1:8"},
        {"n 1{", "1:4"},
        {"pos (1)", "1:7"},
        {"pos ()", "1:6"},
        {"pos (1 2 3 4 5)", "1:14"},
        {"pos (1 2 a)", "1:10"},
        {"pos (1 2", "1:9"},
        {"pos (1 2.5.5)", "1:11"},
        {"ok 1\n  name \"open", "2:8"},
        {"a 1\nb 2\n  # x", "3:3"},
        {"x --1", "1:4"},
    };
    // A case that parses cleanly yields "none" and fails here.
    for (const Case& c : cases) EXPECT_EQ(ErrorAt(c.text), c.at) << c.text;
}

// The error report gives file:line:column, then the source line, then a caret line under the
// offending character.
TEST(ContainerParse, ParseErrorLogsFileLineColumnAndQuotesTheLine) {
    CCaptureSink log;
    CContainer root;
    // The tab counts as one column, so in "\tspeed .5" the '.' is column 8.
    EXPECT_EQ(ParseText(root, "prio 1\ngroup {\n\tspeed .5\n}\n", "data/script.txt"), "error");
    std::string text = log.Text();
    EXPECT_NE(text.find("data/script.txt:3:8: error"), std::string::npos) << text;
    EXPECT_NE(text.find("\tspeed .5\n"), std::string::npos) << text;
    // The caret keeps the tab so it stands under the '.'.
    EXPECT_NE(text.find("    \t      ^\n"), std::string::npos) << text;
    // Nothing of the file is kept.
    EXPECT_EQ(root.GetChildCount(), 0);
}

TEST(ContainerParse, WordsAndQuotedStrings) {
    CContainer root;
    // A quoted string keeps its spaces and '/', while a bare word drops '.', so "my.fx" reads back
    // as "myfx".
    ASSERT_EQ(ParseText(root, "name my_fx\nfile \"data/a b.tga\"\nw my.fx\nq \"x\"y\n"), "");
    ASSERT_EQ(root.GetChildCount(), 4);
    EXPECT_EQ(root.GetChild(0)->GetValue(1).GetKind(), CVariant::kString);
    EXPECT_EQ(Line(root.GetChild(0)), "name my_fx");
    EXPECT_EQ(Line(root.GetChild(1)), "file data/a b.tga");
    EXPECT_EQ(Line(root.GetChild(2)), "w myfx");
    // The character after the closing quote starts the next token.
    EXPECT_EQ(root.GetChild(3)->GetValueCount(), 3);
    EXPECT_EQ(Line(root.GetChild(3)), "q x y");
}

TEST(ContainerParse, CharactersDroppedInsideAWordAreReported) {
    CCaptureSink log;
    CContainer root;
    // '/' and '.' are dropped from the bare word, and "camera{" becomes the keyword camera without
    // opening a block.
    ASSERT_EQ(ParseText(root, "texture data/x.tga\ncamera{\n"), "");
    EXPECT_EQ(Line(root.GetChild(0)), "texture dataxtga");
    // A brace against a word is swallowed and opens nothing.
    ASSERT_EQ(root.GetChildCount(), 2);
    EXPECT_EQ(root.GetChild(1)->GetChildCount(), 0);
    // Column 13 is the '/' in "texture data/x.tga"; the warning for the brace also names the word
    // it was found in.
    EXPECT_TRUE(log.Contains("test.txt:1:13: warning: '/' inside the word")) << log.Text();
    EXPECT_TRUE(log.Contains("test.txt:2:7: warning: '{' inside the word 'camera'")) << log.Text();
}

TEST(ContainerParse, CommentsBlankLinesAndLineEnds) {
    CContainer root;
    // A line starting with '/' is a comment, and text from a '/' after values is dropped. A lone
    // CR ends a line just as LF does.
    ASSERT_EQ(ParseText(root, "/ comment\r\n\r\n   \t\na 1 / trailing\rb 2"), "");
    ASSERT_EQ(root.GetChildCount(), 2);
    EXPECT_EQ(Line(root.GetChild(0)), "a 1");
    EXPECT_EQ(Line(root.GetChild(1)), "b 2");
    // CR LF counts two line ends: b stands on line 7.
    EXPECT_EQ(root.GetChild(0)->GetLine(), 6);
    EXPECT_EQ(root.GetChild(1)->GetLine(), 7);
    // Empty input is neither an error nor a warning and gives no children.
    CContainer empty;
    EXPECT_EQ(ParseText(empty, ""), "");
    EXPECT_EQ(empty.GetChildCount(), 0);
}

TEST(ContainerParse, Blocks) {
    CContainer root;
    ASSERT_EQ(ParseText(root,
                        "prio 1\n"
                        "palette {\n"
                        "  sky (0.2 0.4 1 1)\n"
                        "}\n"
                        "group { ignored words\n"
                        "  starttime 10.5\n"
                        "  clear {\n"
                        "    color sky\n"
                        "  } trailing\n"
                        "{\n"
                        "  name intro\n"
                        "}\n"
                        "last 1\n"),
              "");
    // The four top-level nodes are prio, palette, group and last.
    ASSERT_EQ(root.GetChildCount(), 4);
    CContainer* group = root.GetChild(2);
    EXPECT_EQ(group->GetKeyword(), "group");
    // Text after '{' is ignored; a lone '{' opens nothing.
    EXPECT_EQ(group->GetValueCount(), 1);
    // The children are starttime, clear and "name intro". "} trailing" closes clear and drops its
    // trailing word, the lone '{' adds nothing, and the final '}' closes group.
    ASSERT_EQ(group->GetChildCount(), 3);
    EXPECT_EQ(Line(group->GetChild(2)), "name intro");
    EXPECT_EQ(Line(group->GetChild(1)->GetChild(0)), "color sky");
    // Blocks can hold vector values, here the four-float sky colour.
    EXPECT_EQ(root.GetChild(1)->GetChild(0)->GetValue(1).GetKind(), CVariant::kVector4);
    EXPECT_EQ(Line(root.GetChild(3)), "last 1");
    EXPECT_EQ(root.GetChild(3)->GetLine(), 13);
}

TEST(ContainerParse, MissingCloseBraceTakesTheRestOfTheFileWithAWarning) {
    CCaptureSink log;
    CContainer root;
    // The '}' after "color x" closes clear, not camera, so "after 1" becomes camera's third child
    // and camera is never closed.
    ASSERT_EQ(ParseText(root, "camera {\n  fov 60\nclear {\n  color x\n}\nafter 1\n"), "");
    ASSERT_EQ(root.GetChildCount(), 1);
    CContainer* camera = root.GetChild(0);
    ASSERT_EQ(camera->GetChildCount(), 3);
    EXPECT_EQ(camera->GetChild(2)->GetKeyword(), "after");
    // This warning carries the line of the opening keyword and no column.
    EXPECT_TRUE(log.Contains("test.txt:1: warning: block of 'camera' is not closed")) << log.Text();
}

TEST(ContainerParse, CloseBraceAtTopLevelSilencesTheRest) {
    CCaptureSink log;
    CContainer root;
    ASSERT_EQ(ParseText(root, "a 1\n}\nb 2\nc {\n d 1\n}\n"), "");
    ASSERT_EQ(root.GetChildCount(), 1);
    EXPECT_TRUE(log.Contains("test.txt:2: warning: '}' closes no block")) << log.Text();
    ASSERT_EQ(root.GetWarnings().Count(), 1);
    // Each stored warning keeps the line it refers to.
    EXPECT_EQ(root.GetWarnings()[0].line, 2);
}

TEST(ContainerParse, NestingIsLimitedToTwoHundredFiftySixBlocks) {
    std::string deep;
    // Each "a {\n" opens one block on its own line, so block i is opened on line i.
    for (int i = 0; i < 256; ++i) deep += "a {\n";
    CContainer ok;
    ASSERT_EQ(ParseText(ok, deep + "leaf 1\n"), "");
    CContainer* node = &ok;
    int depth = 0;
    while (node->GetChildCount()) {
        node = node->GetChild(0);
        ++depth;
    }
    // 256 "a" nodes plus the leaf inside the deepest one gives 257.
    EXPECT_EQ(depth, 257);
    EXPECT_EQ(ErrorAt(deep + "b {\n"), "257:3");
}

TEST(ContainerParse, SixtyFourValuesPerLine) {
    std::string line = "k";
    // The keyword plus 69 numbers is 70 values, and only the first 64 are kept.
    for (int i = 1; i < 70; ++i) line += " " + std::to_string(i);
    CCaptureSink log;
    CContainer root;
    ASSERT_EQ(ParseText(root, line), "");
    CContainer* node = root.GetChild(0);
    // Index 63 holds the number 63, since the keyword takes index 0.
    ASSERT_EQ(node->GetValueCount(), 64);
    EXPECT_EQ(node->GetValue(63).ToInt(), 63);
    EXPECT_TRUE(log.Contains("more than 64 values")) << log.Text();
    // Exactly 64 is no warning.
    log.Clear();
    std::string exact = "k";
    // The keyword plus 63 numbers is exactly 64 values.
    for (int i = 1; i < 64; ++i) exact += " " + std::to_string(i);
    CContainer root2;
    ASSERT_EQ(ParseText(root2, exact), "");
    EXPECT_EQ(root2.GetChild(0)->GetValueCount(), 64);
    EXPECT_EQ(root2.GetWarnings().Count(), 0);
    // Values past 64 are still syntax-checked.
    std::string bad = line + " .5";
    CContainer root3;
    EXPECT_EQ(ParseText(root3, bad), "error");
}

TEST(ContainerParse, OverlongLinesAndTokensAreTruncatedWithAWarning) {
    CCaptureSink log;
    std::string word(20000, 'w');
    std::string quoted = "\"" + std::string(17000, 'q') + "\"";
    CContainer root;
    // The four values are the keyword, the long word, the long quoted string and 5; the 5 after
    // the cut tokens still parses.
    ASSERT_EQ(ParseText(root, "a " + word + " " + quoted + " 5\n"), "");
    CContainer* node = root.GetChild(0);
    ASSERT_EQ(node->GetValueCount(), 4);
    // Both tokens are cut to 16383 characters, one below 16384.
    EXPECT_EQ(node->GetValue(1).GetText().Length(), 16383);
    EXPECT_EQ(node->GetValue(2).GetText().Length(), 16383);
    EXPECT_EQ(node->GetValue(3).ToInt(), 5);
    EXPECT_TRUE(log.Contains("word longer than 16383")) << log.Text().substr(0, 300);
    EXPECT_TRUE(log.Contains("quoted string longer than 16383")) << log.Text().substr(0, 300);

    // A line of 70000 characters keeps its first 65535; the next line parses.
    log.Clear();
    std::string longLine = "b";
    while (longLine.size() < 70000) longLine += " 1";
    CContainer root2;
    ASSERT_EQ(ParseText(root2, longLine + "\nnext 2\n"), "");
    ASSERT_EQ(root2.GetChildCount(), 2);
    EXPECT_EQ(Line(root2.GetChild(1)), "next 2");
    EXPECT_EQ(root2.GetChild(1)->GetLine(), 2);
    EXPECT_TRUE(log.Contains("test.txt:1:65536: warning: line longer than 65535")) << log.Text().substr(0, 300);
}

// Each include test runs in a new temporary directory made the working directory, so the relative
// names given to WriteFile and INCLUDE resolve there.
class ContainerInclude : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array and not a
        // string literal.
        char tmpl[] = "/tmp/test_container_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
        // getcwd returns its buffer on success, so the assertion checks that the old directory was
        // saved.
        ASSERT_EQ(getcwd(m_oldDir, sizeof m_oldDir), m_oldDir);
        ASSERT_EQ(chdir(m_dir.c_str()), 0);
    }
    void TearDown() override {
        // The old directory is restored before the temporary one is removed.
        ASSERT_EQ(chdir(m_oldDir), 0);
        std::string cmd = "rm -rf " + m_dir;
        ASSERT_EQ(system(cmd.c_str()), 0);
    }
    std::string m_dir;
    char m_oldDir[4096];
};

TEST_F(ContainerInclude, SplicesInOrderIntoTheEnclosingBlock) {
    WriteFile("inner.txt", "i1 1\ni2 {\n  deep 1\n}\n");
    WriteFile("nested.txt", "n1 1\nINCLUDE \"inner.txt\"\nn2 2\n");
    // inner.txt is included at the top level, nested.txt inside group, and missing.txt does not
    // exist.
    WriteFile("main.txt", "a 1\nINCLUDE \"inner.txt\"\ngroup {\n  INCLUDE \"nested.txt\"\n  g 1\n}\nINCLUDE \"missing.txt\"\nz 1\n");
    CCaptureSink log;
    CContainer root;
    ASSERT_TRUE(root.ParseFile("main.txt"));
    std::string top;
    for (int i = 0; i < root.GetChildCount(); ++i) top += root.GetChild(i)->GetKeyword().CStr() + std::string(" ");
    // The included nodes take the place of the INCLUDE line itself, and the missing include adds
    // nothing.
    EXPECT_EQ(top, "a i1 i2 group z ");
    CContainer* group = root.GetChild(3);
    std::string inside;
    for (int i = 0; i < group->GetChildCount(); ++i) inside += group->GetChild(i)->GetKeyword().CStr() + std::string(" ");
    // nested.txt's own INCLUDE expands within group, between n1 and n2.
    EXPECT_EQ(inside, "n1 i1 i2 n2 g ");
    // Nodes remember their own file and line.
    EXPECT_EQ(std::string(group->GetChild(1)->GetFile()), "inner.txt");
    EXPECT_EQ(group->GetChild(1)->GetLine(), 1);
    EXPECT_EQ(group->GetChild(3)->GetLine(), 3);
    EXPECT_EQ(group->GetChild(4)->GetLine(), 5);
    // A missing include is skipped, with a line naming it.
    EXPECT_TRUE(log.Contains("main.txt:7: warning: INCLUDE file 'missing.txt' cannot be opened")) << log.Text();
}

TEST_F(ContainerInclude, OnlyRegularFilesAreIncluded) {
    // /dev/zero and the directory "." can both be opened, but neither is a regular file.
    WriteFile("main.txt", "a 1\nINCLUDE \"/dev/zero\"\nINCLUDE \".\"\nb 2\n");
    CCaptureSink log;
    CContainer root;
    ASSERT_TRUE(root.ParseFile("main.txt"));
    // Only a and b remain; each skipped INCLUDE adds no node.
    EXPECT_EQ(root.GetChildCount(), 2);
    EXPECT_TRUE(log.Contains("main.txt:2: warning: INCLUDE '/dev/zero' skipped: not a regular file")) << log.Text();
    EXPECT_TRUE(log.Contains("main.txt:3: warning: INCLUDE '.' skipped: not a regular file")) << log.Text();
}

TEST_F(ContainerInclude, IncludeLineNeedsExactlyTwoStrings) {
    WriteFile("x.txt", "inc 1\n");
    // The first line has three values, the second gives a number, and the third uses a lowercase
    // keyword.
    WriteFile("main.txt", "INCLUDE \"x.txt\" more\nINCLUDE 5\ninclude \"x.txt\"\n");
    CContainer root;
    ASSERT_TRUE(root.ParseFile("main.txt"));
    // None of the three is spliced, so x.txt's "inc" never appears and each line stays an ordinary
    // node.
    ASSERT_EQ(root.GetChildCount(), 3);
    EXPECT_EQ(root.GetChild(0)->GetValueCount(), 3);
    EXPECT_EQ(root.GetChild(1)->GetKeyword(), "INCLUDE");
    EXPECT_EQ(root.GetChild(2)->GetKeyword(), "include");
}

TEST_F(ContainerInclude, CyclesStopWithALineNamingTheFile) {
    // self.txt includes itself under two spellings; the test expects both to be seen as the file
    // already being read.
    WriteFile("self.txt", "s 1\nINCLUDE \"self.txt\"\nINCLUDE \"./self.txt\"\n");
    WriteFile("a.txt", "a 1\nINCLUDE \"b.txt\"\n");
    WriteFile("b.txt", "b 1\nINCLUDE \"a.txt\"\n");
    CCaptureSink log;
    CContainer self;
    ASSERT_TRUE(self.ParseFile("self.txt"));
    // Only "s 1" is read; both INCLUDE lines are skipped with warnings.
    EXPECT_EQ(self.GetChildCount(), 1);
    EXPECT_TRUE(log.Contains("self.txt:2: warning: INCLUDE 'self.txt' skipped: it is already being read")) << log.Text();
    EXPECT_TRUE(log.Contains("self.txt:3: warning: INCLUDE './self.txt' skipped")) << log.Text();
    CContainer ab;
    // a includes b, and b's INCLUDE of a is refused, so the nodes are a and b.
    ASSERT_TRUE(ab.ParseFile("a.txt"));
    ASSERT_EQ(ab.GetChildCount(), 2);
    EXPECT_EQ(ab.GetChild(1)->GetKeyword(), "b");
    EXPECT_TRUE(log.Contains("b.txt:2: warning: INCLUDE 'a.txt' skipped")) << log.Text();
}

TEST_F(ContainerInclude, DeepNestingStopsAtThirtyTwoFiles) {
    // Each file fN holds "levelN 1" and includes f(N+1), forming a chain of 40.
    for (int i = 0; i < 40; ++i) WriteFile("f" + std::to_string(i) + ".txt", "level" + std::to_string(i) + " 1\nINCLUDE \"f" + std::to_string(i + 1) + ".txt\"\n");
    CCaptureSink log;
    CContainer root;
    ASSERT_TRUE(root.ParseFile("f0.txt"));
    // f0 plus 32 nested includes.
    EXPECT_EQ(root.GetChildCount(), 33);
    EXPECT_TRUE(log.Contains("f32.txt:2: warning: INCLUDE 'f33.txt' skipped: includes nest deeper than 32")) << log.Text();
}

TEST_F(ContainerInclude, NestingCountsAcrossIncludedFiles) {
    std::string deep;
    // 200 nested blocks in main plus 200 in inner make 400 in all; the depth limit applies across
    // both.
    for (int i = 0; i < 200; ++i) deep += "a {\n";
    WriteFile("inner.txt", deep);
    WriteFile("main.txt", deep + "INCLUDE \"inner.txt\"\n");
    CContainer root;
    try {
        // ParseFile must throw here; returning normally reaches FAIL.
        root.ParseFile("main.txt");
        FAIL() << "no error";
    } catch (const CScriptError& e) {
        // The 200 blocks in main plus 56 in inner reach 256, so inner's 57th line opens the 257th
        // block, with its '{' at column 3.
        EXPECT_EQ(std::string(e.Describe()), "inner.txt:57:3: error: blocks nest deeper than 256 levels");
    }
}

TEST_F(ContainerInclude, ErrorInsideAnIncludedFileNamesThatFile) {
    WriteFile("bad.txt", "ok 1\nbad (1 2\n");
    WriteFile("main.txt", "a 1\nINCLUDE \"bad.txt\"\n");
    CCaptureSink log;
    CContainer root;
    try {
        root.ParseFile("main.txt");
        FAIL() << "no error";
    } catch (const CScriptError& e) {
        // Column 9 is just past the end of "bad (1 2".
        EXPECT_EQ(std::string(e.Describe()), "bad.txt:2:9: error: vector is not closed by ')' on this line");
    }
    // The error is also logged, with a "SCRIPT: " prefix before the location.
    EXPECT_TRUE(log.Contains("SCRIPT: bad.txt:2:9: error")) << log.Text();
    // Nodes already read from main.txt are dropped too.
    EXPECT_EQ(root.GetChildCount(), 0);
}

TEST(ContainerParse, MissingFileIsAResultNotAnError) {
    CContainer root;
    // A top-level file that cannot be opened gives false rather than an exception; a missing
    // INCLUDE only warns.
    EXPECT_FALSE(root.ParseFile("/nonexistent/script.txt"));
}

class ContainerReaders : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(ParseText(m_root,
                            "effect {\n"
                            "  speed 3\n"
                            "  ratio 2.75\n"
                            "  neg -2.7\n"
                            "  word fast\n"
                            "  quoted \"a b\"\n"
                            "  pos (1 2 3)\n"
                            "  uv (4 5)\n"
                            "  flag\n"
                            "  speed 9\n"
                            "  part intro 1.5 2 3\n"
                            "}\n"),
                  "");
        // m_node points into m_root and is valid as long as the fixture lives.
        m_node = m_root.GetChild(0);
    }
    CContainer m_root;
    CContainer* m_node = nullptr;
};

TEST_F(ContainerReaders, NumbersConvertAndDefaultsStand) {
    float f = 0;
    int i = 0;
    // A found number is converted and true is returned; a missing key returns false and writes the
    // default.
    EXPECT_TRUE(m_node->GetFloat("speed", f, 2.0f));
    EXPECT_FLOAT_EQ(f, 3.0f);
    EXPECT_FALSE(m_node->GetFloat("missing", f, 2.0f));
    EXPECT_FLOAT_EQ(f, 2.0f);
    // Float to int truncates toward zero: -2.7 gives -2 and 2.75 gives 2.
    EXPECT_TRUE(m_node->GetInt("neg", i, 7));
    EXPECT_EQ(i, -2);
    EXPECT_TRUE(m_node->GetInt("ratio", i, 7));
    EXPECT_EQ(i, 2);
    // A line with no argument leaves the default.
    EXPECT_FALSE(m_node->GetInt("flag", i, 7));
    EXPECT_EQ(i, 7);
    // The line itself exists even though it has no value to read.
    EXPECT_NE(m_node->Find("flag"), nullptr);
    // The first of two alike keys wins.
    EXPECT_TRUE(m_node->GetInt("speed", i, 0));
    EXPECT_EQ(i, 3);
}

TEST_F(ContainerReaders, WordsWhereNumbersBelongRaiseWithTheKeyAndLine) {
    float f = 0;
    int i = 0;
    // A word, a quoted string or a vector where a number is wanted raises "Variant type error".
    EXPECT_EQ(Raised([&] { m_node->GetFloat("word", f, 2.0f); }), "Variant type error");
    EXPECT_EQ(Raised([&] { m_node->GetInt("quoted", i, 2); }), "Variant type error");
    EXPECT_EQ(Raised([&] { m_node->GetFloat("pos", f, 2.0f); }), "Variant type error");
    try {
        m_node->GetFloat("word", f, 2.0f);
    } catch (const CScriptError& e) {
        // The description adds the file, the line of the key (5, with no column), the key and what
        // the line gave instead.
        EXPECT_EQ(std::string(e.Describe()), "test.txt:5: Variant type error: key 'word' wants a number, the line gives a word or string");
    }
}

TEST_F(ContainerReaders, StringsAndVectors) {
    NVorn::String s;
    // GetString accepts any kind and converts it with ToString, so 3 reads back as "3" and a
    // vector reads back in its printed form.
    EXPECT_TRUE(m_node->GetString("quoted", s, "d"));
    EXPECT_STREQ(s.CStr(), "a b");
    EXPECT_TRUE(m_node->GetString("speed", s, "d"));
    EXPECT_STREQ(s.CStr(), "3");
    EXPECT_TRUE(m_node->GetString("pos", s, "d"));
    EXPECT_STREQ(s.CStr(), "(1.000000 2.000000 3.000000)");
    // A missing key writes the default and returns false.
    EXPECT_FALSE(m_node->GetString("nothing", s, "d"));
    EXPECT_STREQ(s.CStr(), "d");

    CVector3 v3;
    EXPECT_TRUE(m_node->GetVec3("pos", v3, CVector3(1, 1, 1)));
    EXPECT_FLOAT_EQ(v3.z, 3.0f);
    // Another kind gives zeros, not the default.
    EXPECT_TRUE(m_node->GetVec3("speed", v3, CVector3(1, 1, 1)));
    EXPECT_FLOAT_EQ(v3.x + v3.y + v3.z, 0.0f);
    EXPECT_TRUE(m_node->GetVec3("uv", v3, CVector3(1, 1, 1)));
    EXPECT_FLOAT_EQ(v3.x, 0.0f);
    // Only a missing key leaves the default, here y equal to 1.
    EXPECT_FALSE(m_node->GetVec3("none", v3, CVector3(1, 1, 1)));
    EXPECT_FLOAT_EQ(v3.y, 1.0f);
    CVector2 v2;
    EXPECT_TRUE(m_node->GetVec2("uv", v2, CVector2(9, 9)));
    EXPECT_FLOAT_EQ(v2.y, 5.0f);
    // A 3-vector read as a 2-vector also gives zeros.
    EXPECT_TRUE(m_node->GetVec2("pos", v2, CVector2(9, 9)));
    EXPECT_FLOAT_EQ(v2.x, 0.0f);
}

TEST_F(ContainerReaders, ReadVars) {
    CContainer* part = m_node->Find("part");
    ASSERT_NE(part, nullptr);
    NVorn::String name;
    float start = 0, a = 0;
    int b = 0;
    // Each format character reads the next value after the keyword in order: s a string, f a
    // float, i an int. So "sffi" takes intro, 1.5, 2 and 3.
    part->ReadVars("sffi", &name, &start, &a, &b);
    EXPECT_STREQ(name.CStr(), "intro");
    EXPECT_FLOAT_EQ(start, 1.5f);
    EXPECT_FLOAT_EQ(a, 2.0f);
    EXPECT_EQ(b, 3);
    // An empty format reads nothing and raises nothing.
    part->ReadVars("");

    // Vector formats copy the payload whatever the kind.
    CContainer* pos = m_node->Find("pos");
    CVector4 v4(9, 9, 9, 9);
    pos->ReadVars("4", &v4);
    EXPECT_FLOAT_EQ(v4.z, 3.0f);
    // w becomes 0 rather than keeping 9, so all four floats are written even from a 3-vector.
    EXPECT_FLOAT_EQ(v4.w, 0.0f);
    CVector2 v2;
    m_node->Find("uv")->ReadVars("2", &v2);
    EXPECT_FLOAT_EQ(v2.x, 4.0f);

    int i = 0;
    // 'i' against the word "intro" is a type error, while 'x' is not a format character at all and
    // raises the ReadVars error.
    EXPECT_EQ(Raised([&] { part->ReadVars("i", &i); }), "Variant type error");
    EXPECT_EQ(Raised([&] { part->ReadVars("x", &i); }), "CContainer::ReadVars error");
    // More format characters than values: raised rather than read past the line.
    NVorn::String s;
    EXPECT_EQ(Raised([&] { m_node->Find("word")->ReadVars("ss", &s, &s); }), "CContainer::ReadVars error");
}

TEST_F(ContainerReaders, ReadingMarksLinesAndUnreadOnesAreCollected) {
    float f;
    // MarkRead marks the effect line itself. GetFloat and Find mark the lines they find, and a
    // lookup of an absent key marks nothing.
    m_node->MarkRead();
    m_node->GetFloat("speed", f, 0);
    m_node->GetFloat("absent", f, 0);
    m_node->Find("flag");
    NVorn::CDynamicArray<CScriptFinding> unread;
    // CollectUnread walks down from the root and lists every line never marked, in file order,
    // with its line and keyword.
    m_root.CollectUnread(unread);
    std::string lines;
    for (const CScriptFinding& u : unread) lines += std::to_string(u.line) + ":" + u.text.CStr() + " ";
    // The second "speed" (line 10) was never looked at: the first one hides it.
    EXPECT_EQ(lines, "3:ratio 4:neg 5:word 6:quoted 7:pos 8:uv 10:speed 11:part ");
}
