// The effect classes register in one fixed order after the image formats:
// class ids and keyword shadowing follow from it, so it is checked whole.
#include "effects/effect_registry.h"
#include "timeline/effect.h"

#include <vorn/base/memorymanager.h>

#include <vorn/func/classregistry.h>
#include <vorn/func/imageformat.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

TEST(EffectRegistry, ImageFormatsThenAllEffectsInTableOrder) {
    NVorn::RegisterImageFormats();
    RegisterEffectClasses();
    RegisterEffectClasses(); // a second call registers nothing twice

    // The image formats first, then the effect table as it stands.
    struct Row {
        std::string className;
        std::string keyword;
    };
    std::vector<Row> expected = {{"CJPEGFormat", "imageformat"}, {"CPNGFormat", "imageformat"}, {"CTGAFormat", "imageformat"}};
    for (int i = 0; i < kEffectClassCount; ++i) expected.push_back({kEffectClasses[i].className, kEffectClasses[i].keyword});

    // The list holds the latest registration first.
    std::vector<const NVorn::CClassEntry*> entries;
    for (const NVorn::CClassEntry* e = NVorn::FirstClass(); e; e = e->next) entries.insert(entries.begin(), e);
    ASSERT_EQ(entries.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(entries[i]->classId, static_cast<int>(i));
        EXPECT_EQ(std::string(entries[i]->className), expected[i].className) << "position " << i;
        EXPECT_EQ(std::string(entries[i]->keyword), expected[i].keyword) << "position " << i;
        if (i >= 3) {
            EXPECT_EQ(entries[i]->factory, kEffectClasses[i - 3].factory) << "position " << i;
        }
    }
}

// The table itself: every class once, every keyword once (a keyword named
// twice would shadow the earlier class), the order the scripts were written
// for at the points that matter (shadermesh before bones, the chains
// together, linemesh last), and every factory makes an effect; a keyword
// the table lacks registers nothing.
TEST(EffectRegistry, TableNamesEachClassAndKeywordOnceWithWorkingFactories) {
    ASSERT_EQ(kEffectClassCount, 35);
    std::set<std::string> classes, keywords;
    for (int i = 0; i < kEffectClassCount; ++i) {
        const CEffectClass& row = kEffectClasses[i];
        EXPECT_TRUE(classes.insert(row.className).second) << row.className;
        EXPECT_TRUE(keywords.insert(row.keyword).second) << row.keyword;
        ASSERT_NE(row.factory, nullptr) << row.keyword;
        NVorn::CRegistered* made = row.factory();
        ASSERT_NE(made, nullptr) << row.keyword;
        EXPECT_NE(dynamic_cast<CEffect*>(made), nullptr) << row.keyword;
        VORN_DELETE(made);
    }
    auto position = [](const char* keyword) {
        for (int i = 0; i < kEffectClassCount; ++i)
            if (std::string(kEffectClasses[i].keyword) == keyword) return i;
        return -1;
    };
    EXPECT_EQ(position("animmodel"), 0);
    EXPECT_EQ(position("shadermesh") + 1, position("bones"));
    EXPECT_EQ(position("chain") + 1, position("timedchain"));
    EXPECT_EQ(position("clear") + 1, position("palette"));
    EXPECT_EQ(position("midisync") + 1, position("midicubes"));
    EXPECT_EQ(position("linemesh"), kEffectClassCount - 1);
    EXPECT_FALSE(RegisterEffectClass("Group"));
}
