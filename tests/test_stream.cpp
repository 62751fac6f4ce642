// Streams, file streams and MIME values from file names.
#include <vorn/base/error.h>
#include <vorn/base/memorymanager.h>
#include <vorn/func/filestream.h>
#include <vorn/func/mime.h>
#include <vorn/func/stream.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

using namespace NVorn;

namespace {
// The process id in the name keeps parallel test runs that share the temp folder from writing over
// each other's files.
std::string TempPath(const char* name) {
    return std::string(testing::TempDir()) + "/tw_" + std::to_string(getpid()) + "_" + name;
}
void WriteFile(const std::string& path, const std::string& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    // ASSERT_NE in a void helper returns only from the helper: a failed open still fails the test
    // but skips the write.
    ASSERT_NE(f, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}
} // namespace

// A reader whose path cannot open reports end, size 0, reads nothing and will not clone, so
// callers can probe it without checking IsOpen first.
TEST(FileReader, MissingFileStaysClosedAndSafe) {
    CFileReader r("/nonexistent/dir/file.png");
    EXPECT_FALSE(r.IsOpen());
    EXPECT_TRUE(r.IsEnd());
    EXPECT_EQ(r.GetSize(), 0);
    char b[4];
    EXPECT_EQ(r.Read(b, 4), 0);
    EXPECT_EQ(r.Clone(), nullptr);
}

// The walk over "0123456789": read 3 (position 3), skip 2 (position 5), then an 8-byte read gets
// only the 5 bytes left.
TEST(FileReader, ReadsSkipsAndClones) {
    std::string path = TempPath("data.tga");
    WriteFile(path, "0123456789");
    CFileReader r(path.c_str());
    ASSERT_TRUE(r.IsOpen());
    EXPECT_EQ(r.GetSize(), 10);
    // The MIME type comes from the ".tga" extension alone; the content is plain digits.
    EXPECT_STREQ(r.m_mime.GetText().CStr(), "image/targa");
    char b[8] = {};
    EXPECT_EQ(r.Read(b, 3), 3);
    EXPECT_EQ(std::string(b, 3), "012");
    EXPECT_EQ(r.Read(nullptr, 2), 2); // skip
    EXPECT_EQ(r.GetPosition(), 5);
    EXPECT_EQ(r.Read(b, 8), 5); // short read at the end
    EXPECT_TRUE(r.IsEnd());
    // A skip with a null buffer is counted in full even past the end (10 to 20), while a real read
    // is clamped to what is there.
    EXPECT_EQ(r.Read(nullptr, 10), 10); // skipping moves on even past the end
    EXPECT_EQ(r.GetPosition(), 20);
    // Origin 2 counts from the end: 10 - 2 = 8, so only 2 bytes remain to read.
    r.Seek(-2, 2);
    EXPECT_EQ(r.Read(b, 8), 2);
    // The clone opens the same file at position 0, whatever position the original has reached.
    CStream* clone = r.Clone();
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetPosition(), 0);
    EXPECT_EQ(clone->GetSize(), 10);
    VORN_DELETE(clone);
    unlink(path.c_str());
}

TEST(Stream, ReadLineSplitsOnCarriageReturnAndLineFeed) {
    const char text[] = "a\r\nb";
    CMemoryReader r(text, 4);
    char line[16];
    // In "a\r\nb" the carriage return and the line feed each end a line, so an empty line lies
    // between "a" and "b".
    EXPECT_STREQ(r.ReadLine(line), "a");
    EXPECT_STREQ(r.ReadLine(line), "");
    EXPECT_STREQ(r.ReadLine(line), "b");
    EXPECT_TRUE(r.IsEnd());

    CMemoryReader longLine("abcdefgh\nz", 10);
    bool cut = false;
    // A 4-char buffer holds 3 characters plus the terminator, and cut is set. The next call gives
    // "z", so the rest of the long line is dropped.
    EXPECT_STREQ(longLine.ReadLineN(line, 4, &cut), "abc");
    EXPECT_TRUE(cut);
    EXPECT_STREQ(longLine.ReadLineN(line, 4, &cut), "z");
    EXPECT_FALSE(cut);
}

TEST(Stream, MemoryReaderClampsAndBinaryHelpersDecodeBigEndian) {
    const unsigned char bytes[] = {0x12, 0x34, 0x56, 0x78, 0x00, 0x02, 'h', 'i', 0xAB};
    CMemoryReader r(bytes, sizeof bytes);
    // 0x12 0x34 0x56 0x78 reads as 0x12345678, so the first byte is the most significant.
    // ReadString then takes a 2-byte length (0x0002) and that many bytes.
    EXPECT_EQ(r.ReadU32BE(), 0x12345678u);
    String s;
    EXPECT_TRUE(r.ReadString(s));
    EXPECT_STREQ(s.CStr(), "hi");
    unsigned char b[16];
    EXPECT_EQ(r.Read(b, 16), 1); // clamped to what remains
    EXPECT_EQ(b[0], 0xAB);
    // Past the end ReadByte gives 0 and ReadString fails rather than reading beyond the data.
    EXPECT_EQ(r.ReadByte(), 0);
    EXPECT_FALSE(r.ReadString(s));

    const unsigned char shortString[] = {0x00, 0x09, 'a'};
    CMemoryReader t(shortString, 3);
    EXPECT_FALSE(t.ReadString(s)); // length says 9, only 1 byte there
}

TEST(Stream, WriteStringRoundTripsAndMemoryWriterStopsAtCapacity) {
    unsigned char buffer[8];
    CMemoryWriter w(buffer, sizeof buffer);
    // WriteString writes a 2-byte length before the text, so the position reaches 5 while the
    // return counts only the 3 text bytes. The 8-byte buffer then has room for just 3 more.
    EXPECT_EQ(w.WriteString(String("abc")), 3);
    EXPECT_EQ(w.GetPosition(), 5);
    EXPECT_EQ(w.Write("0123456789", 10), 3);
    // Reading the first 5 bytes back yields "abc", so the writer's length prefix matches the
    // reader's format.
    CMemoryReader r(buffer, 5);
    String s;
    EXPECT_TRUE(r.ReadString(s));
    EXPECT_STREQ(s.CStr(), "abc");
}

TEST(Stream, BufferedReaderServesSmallReadsAndEnds) {
    std::string data;
    for (int i = 0; i < 1000; ++i) data += static_cast<char>('a' + i % 26);
    CMemoryReader source(data.data(), static_cast<int>(data.size()));
    // Reads of 7 bytes against a 64-byte buffer straddle refills, because 64 is no multiple of 7.
    // The joined result must still equal the source.
    CBufferedReader r(&source, 64);
    std::string got;
    char b[7];
    int n;
    while ((n = r.Read(b, 7)) > 0) got.append(b, n);
    EXPECT_EQ(got, data);
    EXPECT_TRUE(r.IsEnd());
    EXPECT_FALSE(r.CanClone());
}

TEST(FileWriter, ModesAndInvalidMode) {
    std::string path = TempPath("out.bin");
    {
        // Mode 0 writes the new file and mode 2 appends to it. Each writer's block ends before
        // ReadWholeFile, so its bytes are on disk by then.
        CFileWriter w(path.c_str(), 0);
        ASSERT_TRUE(w.IsOpen());
        EXPECT_EQ(w.Write("abc", 3), 3);
    }
    {
        CFileWriter w(path.c_str(), 2); // append
        EXPECT_EQ(w.Write("de", 2), 2);
        EXPECT_TRUE(w.Flush());
    }
    int size = 0;
    // ReadWholeFile returns a buffer the caller frees with VORN_FREE, and reports its length
    // through the out parameter.
    uint8_t* whole = ReadWholeFile(path.c_str(), &size);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(whole), size), "abcde");
    VORN_FREE(whole);
    CFileWriter w;
    // An unknown mode throws CError whose text names the function, while a path that cannot open
    // just returns false.
    try {
        w.Open(path.c_str(), 4);
        FAIL() << "mode 4 must raise";
    } catch (const CError& e) {
        EXPECT_STREQ(e.Text(), "(CFileWriter::Open): Invalid mode");
    }
    EXPECT_FALSE(w.Open("/nonexistent/dir/x.bin", 0));
    unlink(path.c_str());
}

TEST(Mime, FromFileNames) {
    struct Case {
        const char* name;
        const char* type;
    } cases[] = {
        {"a.png", "image/png"},     {"x.tar.png", "image/png"}, {"photo.jpg", "image/jpeg"},
        {"photo.jpeg", "image/jpeg"}, {"pic.tga", "image/targa"}, {"PHOTO.JPG", ""},
        {"noext", ""},              {"dir.png/file", ""},       {"trailing.", ""},
    };
    // Only the text after the last dot of the last path part counts, and only in lower case.
    // "x.tar.png" maps, but "PHOTO.JPG", "dir.png/file" and "trailing." do not.
    for (const Case& c : cases) EXPECT_STREQ(MimeFromFileName(c.name).GetText().CStr(), c.type) << c.name;
    EXPECT_EQ(MimeFromFileName("noext").GetHash(), 0);
    EXPECT_EQ(MimeFromFileName("a.png"), CMimeType("image/png"));
    EXPECT_NE(MimeFromFileName("a.png"), CMimeType("image/jpeg"));
    // Registering "png" again makes the newer mapping win over the built-in one. Nothing here
    // undoes it for later tests in the process.
    RegisterExtension("png", "image/x-custom");
    EXPECT_STREQ(MimeFromFileName("a.png").GetText().CStr(), "image/x-custom"); // newest first
}
