// classregistry.cpp - the keyword -> class list.
// Depends on: memorymanager, sys.
#include <vorn/func/classregistry.h>
#include <vorn/base/memorymanager.h>
#include <vorn/base/sys.h>

#include <cstdlib>

namespace NVorn {

namespace {
// Head of a singly linked list; new entries go in front, so every walk sees the most recently
// registered entry first.
CClassEntry* g_head = nullptr;
int g_nextId = 0;

// Copies at most 63 characters and always terminates, so dst must hold 64 bytes; a null src gives
// an empty name.
void CopyName(char* dst, const char* src) {
    int i = 0;
    for (; src && src[i] && i < 63; ++i) dst[i] = src[i];
    dst[i] = 0;
}
} // namespace

CClassEntry* Register(const char* className, const char* keyword, ClassFactory factory) {
    CClassEntry* e = static_cast<CClassEntry*>(Alloc(sizeof(CClassEntry), __FILE__, __LINE__));
    // Registered after the first allocation, so it runs before the leak
    // report: entries are no leaks.
    static bool releaseAtExit = [] { return atexit(ReleaseClasses) == 0; }();
    (void)releaseAtExit;
    // Ids count up from 0 in registration order and are never reused, not even after
    // ReleaseClasses.
    e->classId = g_nextId++;
    CopyName(e->className, className);
    CopyName(e->keyword, keyword);
    e->factory = factory;
    e->next = g_head;
    g_head = e;
    return e;
}

// With duplicate keywords the latest registration wins, since the list is newest first.
CClassEntry* FindClass(const char* keyword) {
    if (!keyword) return nullptr;
    for (CClassEntry* e = g_head; e; e = e->next) {
        if (StrCompare(e->keyword, keyword) == 0) return e;
    }
    return nullptr;
}

CRegistered* CreateObject(CClassEntry* entry) {
    if (!entry || !entry->factory) return nullptr;
    CRegistered* object = entry->factory();
    if (object) object->m_classEntry = entry;
    return object;
}

CRegistered* CreateObject(const char* keyword) { return CreateObject(FindClass(keyword)); }

// Appends without clearing out, so the count returned includes entries already there; a null
// keyword adds nothing.
int FindClasses(const char* keyword, CDynamicArray<CClassEntry*>& out) {
    for (CClassEntry* e = g_head; e; e = e->next) {
        if (keyword && StrCompare(e->keyword, keyword) == 0) out.Add(e);
    }
    return out.Count();
}

CClassEntry* FirstClass() { return g_head; }

// Frees every entry and leaves the list empty; entries handed out earlier must not be used
// afterwards.
void ReleaseClasses() {
    while (g_head) {
        CClassEntry* next = g_head->next;
        Free(g_head);
        g_head = next;
    }
}

} // namespace NVorn
