// Class registry: ids in registration order, latest registration wins,
// exact keyword match, factories and the entry they get.
#include <vorn/func/classregistry.h>

#include <gtest/gtest.h>

#include <cstring>

using namespace NVorn;

namespace {
// CFirst and CSecond differ only in kind, so a test can tell from an object which of the two
// factories built it.
struct CFirst : CRegistered {
    int kind = 1;
};
struct CSecond : CRegistered {
    int kind = 2;
};
} // namespace

TEST(Registry, LaterRegistrationShadowsAndListsFirst) {
    CClassEntry* before = FirstClass();
    // The next id is taken as one past the classId of FirstClass, which the registry lists newest
    // first, or 0 when nothing is registered yet, since ids count up across the whole test binary.
    int firstId = before ? before->classId + 1 : 0;
    CClassEntry* a = Register("CFirst", "testthing", VORN_CLASS_FACTORY(CFirst));
    CClassEntry* b = Register("CSecond", "testthing", VORN_CLASS_FACTORY(CSecond));
    EXPECT_EQ(a->classId, firstId);
    EXPECT_EQ(b->classId, firstId + 1);
    EXPECT_EQ(FindClass("testthing"), b);

    CDynamicArray<CClassEntry*> found;
    // FindClasses lists every entry with the keyword, newest first: b before a, the same order
    // that makes FindClass and CreateObject pick b.
    EXPECT_EQ(FindClasses("testthing", found), 2);
    EXPECT_EQ(found[0], b);
    EXPECT_EQ(found[1], a);

    CRegistered* obj = CreateObject("testthing");
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(obj->m_classEntry, b);
    EXPECT_EQ(static_cast<CSecond*>(obj)->kind, 2);
    VORN_DELETE(obj);

    CRegistered* viaEntry = CreateObject(a);
    ASSERT_NE(viaEntry, nullptr);
    EXPECT_EQ(viaEntry->m_classEntry, a);
    VORN_DELETE(viaEntry);
}

TEST(Registry, KeywordsAreExactAndCaseSensitive) {
    Register("CFirst", "widget", VORN_CLASS_FACTORY(CFirst));
    // Keyword matching is exact. A change of case or a prefix finds nothing, and a null entry
    // gives null.
    EXPECT_EQ(CreateObject("Widget"), nullptr);
    EXPECT_EQ(CreateObject("widge"), nullptr);
    EXPECT_EQ(CreateObject(static_cast<CClassEntry*>(nullptr)), nullptr);
    EXPECT_EQ(FindClass("nosuch"), nullptr);
}

TEST(Registry, FailingFactoryGivesNull) {
    // The factory returns null and CreateObject hands that null on.
    Register("CNothing", "nothing", []() -> CRegistered* { return nullptr; });
    EXPECT_EQ(CreateObject("nothing"), nullptr);
}

TEST(Registry, LongNamesAreCutTo63Characters) {
    char longName[100];
    memset(longName, 'n', 99);
    longName[99] = 0;
    // A 99-character name and keyword are each stored cut to 63 characters.
    CClassEntry* e = Register(longName, longName, VORN_CLASS_FACTORY(CFirst));
    EXPECT_EQ(strlen(e->className), 63u);
    EXPECT_EQ(strlen(e->keyword), 63u);
}
