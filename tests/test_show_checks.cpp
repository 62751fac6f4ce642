// test_show_checks.cpp - every test show through the programs' own checks:
// the player's -check finds nothing (every key of every effect was read and
// every asset loaded), and vorntool builds the same effect tree without any
// display (the effects load no GL resources then, and resources still come
// out passive), listing the show's effects.
#include "support/player_run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace PlayerRun;

namespace {

struct CShowCase {
    const char* show;       // folder under tests/shows
    bool copy;              // run in a scratch copy (its effects write caches)
    std::vector<const char*> timeline; // lines "vorntool timeline" prints
};

const CShowCase kShows[] = {
    {"effects", false,
     {"texture \"bands\" prio 100 start -1.000 end -1.000 duration 0.000 show never passive yes",
      "gitstexture \"gradient\" prio 100 start -1.000 end -1.000 duration 0.000 show never passive yes",
      "cubemap \"sky\" prio 100 start -1.000 end -1.000 duration 0.000 show never passive yes",
      "shader \"tint\" prio 100 start -1.000 end -1.000 duration 0.000 show never passive yes",
      "generatedcubemap \"env\" prio 100 start 0.000 end end", "bloom \"\"", "motionblur \"blur\""}},
    {"midi", false,
     {"midisync \"sync\" prio 100 start 0.000 end end", "metaballs \"\" prio 100", "midicubes \"\" prio 100",
      "model \"cube\" prio 100 start -1.000 end -1.000"}},
    {"particles", false, {"particles \"\" prio 100 start 0.000 end end", "beam \"\" prio 100 start 0.000"}},
    {"scene", true,
     {"model \"box\" prio 100 start -1.000 end -1.000 duration 0.000 show never passive yes",
      "md5mesh \"bar\" prio 100 start -1.000 end -1.000 duration 0.000 show never passive yes",
      "md5anim \"walk\" prio 100 start -1.000 end -1.000 duration 0.000 show never passive yes",
      "shadermesh \"barshader\" prio 100 start -1.000 end -1.000 duration 0.000 show never passive yes",
      "scene \"orbit\" prio 100 start 0.000 end end", "animmodel \"skinned\"", "bones \"\"", "object \"\""}},
    {"text", false,
     {"monitor \"terminal\" prio 1 start 0.000 end end", "grid \"\" prio 2", "gitstext \"\" prio 2",
      "linemesh \"\" prio 3", "cracklepath \"\" prio 2", "destructoroad \"road\" prio 2"}},
};

// Test names and failure messages name the show.
void PrintTo(const CShowCase& c, std::ostream* out) { *out << c.show; }

class ShowChecks : public ::testing::TestWithParam<CShowCase> {
protected:
    void SetUp() override {
        if (GetParam().copy) {
            m_show = CopyTestShow(m_scratch, GetParam().show);
            ASSERT_FALSE(m_show.empty()) << "cannot copy the show " << GetParam().show;
        } else {
            m_show = std::string(TEST_SOURCE_DIR "/tests/shows/") + GetParam().show;
        }
    }

    CScratchFolder m_scratch{"show_checks"};
    std::string m_show;
};

TEST_P(ShowChecks, PlayerCheckOfTheShowIsClean) {
    CProgramRun run = RunCheck(m_show);
    EXPECT_TRUE(run.Succeeded()) << run;
}

TEST_P(ShowChecks, ToolBuildsTheTreeWithoutADisplay) {
    CProgramRun run = RunTimeline(m_show);
    EXPECT_TRUE(run.Succeeded()) << run;
    for (const char* line : GetParam().timeline)
        EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << LastLines(run.output, 20);
}

INSTANTIATE_TEST_SUITE_P(TestShows, ShowChecks, ::testing::ValuesIn(kShows),
                         [](const ::testing::TestParamInfo<CShowCase>& info) { return std::string(info.param.show); });

} // namespace
