// test_imageformat.cpp - the image-format registry: registration order and
// class ids, idempotence, and which format reads which MIME value. The
// formats register first in this binary, as at the program's start-up.
#include <vorn/ext/loader/jpeg/jpegformat.h>
#include <vorn/ext/loader/png/pngformat.h>
#include <vorn/ext/loader/tga/tgaformat.h>
#include <vorn/func/classregistry.h>
#include <vorn/func/imageformat.h>

#include <gtest/gtest.h>

#include <cstring>

using namespace NVorn;

TEST(ImageFormats, RegisteredJpegPngTgaAndAskedInReverse) {
    RegisterImageFormats();
    RegisterImageFormats(); // a second call adds nothing
    CDynamicArray<CClassEntry*> entries;
    ASSERT_EQ(FindClasses("imageformat", entries), 3);
    EXPECT_STREQ(entries[0]->className, "CTGAFormat");
    EXPECT_STREQ(entries[1]->className, "CPNGFormat");
    EXPECT_STREQ(entries[2]->className, "CJPEGFormat");
    EXPECT_EQ(entries[0]->classId, 2);
    EXPECT_EQ(entries[1]->classId, 1);
    EXPECT_EQ(entries[2]->classId, 0);
}

TEST(ImageFormats, FindByMimeValue) {
    CImageFormat* tga = FindImageFormat(MimeFromFileName("a.tga"));
    CImageFormat* png = FindImageFormat(MimeFromFileName("a.tar.png"));
    CImageFormat* jpg = FindImageFormat(MimeFromFileName("a.jpg"));
    CImageFormat* jpeg = FindImageFormat(MimeFromFileName("a.jpeg"));
    EXPECT_NE(dynamic_cast<CTGAFormat*>(tga), nullptr);
    EXPECT_NE(dynamic_cast<CPNGFormat*>(png), nullptr);
    EXPECT_NE(dynamic_cast<CJPEGFormat*>(jpg), nullptr);
    EXPECT_EQ(jpg, jpeg); // one object per format
    EXPECT_EQ(FindImageFormat(MimeFromFileName("a.JPG")), nullptr);
    EXPECT_EQ(FindImageFormat(MimeFromFileName("a.bmp")), nullptr);
    EXPECT_EQ(FindImageFormat(CMimeType()), nullptr);
    // The registry stored its entry in the object it created.
    EXPECT_EQ(strcmp(tga->m_classEntry->className, "CTGAFormat"), 0);
}
