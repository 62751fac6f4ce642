// mime.h - MIME values and the file-extension table.
//
// Streams carry the MIME value of their file name's extension; the image
// format registry picks a decoder by it. The table is filled on first use with
// jpg, jpeg, png and tga; RegisterExtension adds more (newest first).
#pragma once

#include <vorn/func/string.h>

#include <cstdint>

namespace NVorn {

class CMimeType {
public:
    CMimeType() : m_hash(0) {}
    explicit CMimeType(const char* text);
    const String& GetText() const { return m_text; }
    int32_t GetHash() const { return m_hash; }
    bool IsEmpty() const { return m_text.IsEmpty(); }
    bool operator==(const CMimeType& o) const { return m_hash == o.m_hash && m_text == o.m_text; }
    bool operator!=(const CMimeType& o) const { return !(*this == o); }

private:
    String m_text;
    int32_t m_hash;
};

void RegisterExtension(const char* extension, const char* mimeType);
// The value for the text after the last '.' (case-sensitive, first match from
// the newest entry); empty without a dot or a match.
CMimeType MimeFromFileName(const char* name);

} // namespace NVorn
