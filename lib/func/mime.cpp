// mime.cpp - MIME values and the extension table.
// Depends on: string, memorymanager, sys.
#include <vorn/func/mime.h>
#include <vorn/base/memorymanager.h>
#include <vorn/base/sys.h>

#include <cstdlib>

namespace NVorn {

namespace {
struct Extension {
    String extension;
    String mimeType;
    Extension* next;
};

Extension*& Head() {
    static Extension* head = nullptr;
    return head;
}

void Push(const char* extension, const char* mimeType) {
    Extension* e = VORN_NEW(Extension);
    e->extension = extension;
    e->mimeType = mimeType;
    e->next = Head();
    Head() = e;
}

void ReleaseExtensions() {
    while (Head()) {
        Extension* next = Head()->next;
        VORN_DELETE(Head());
        Head() = next;
    }
}

// The built-in table, filled once before the first lookup or registration;
// freed at exit, before the leak report (registered at the first allocation).
void EnsureDefaults() {
    static bool done = false;
    if (done) return;
    done = true;
    Push("jpg", "image/jpeg");
    Push("jpeg", "image/jpeg");
    Push("png", "image/png");
    Push("tga", "image/targa");
    atexit(ReleaseExtensions);
}
} // namespace

CMimeType::CMimeType(const char* text) : m_text(text), m_hash(StrHash(m_text.CStr())) {}

void RegisterExtension(const char* extension, const char* mimeType) {
    EnsureDefaults();
    Push(extension, mimeType);
}

CMimeType MimeFromFileName(const char* name) {
    EnsureDefaults();
    if (!name) return CMimeType();
    const char* dot = nullptr;
    for (const char* p = name; *p; ++p)
        if (*p == '.') dot = p;
    if (!dot) return CMimeType();
    for (Extension* e = Head(); e; e = e->next) {
        if (e->extension.Equals(dot + 1)) return CMimeType(e->mimeType.CStr());
    }
    return CMimeType();
}

} // namespace NVorn
