// classregistry.h - creation of objects by keyword.
//
// A singly linked list of class entries, newest at the head; lookups find the
// latest registration first. Entries live until exit, when they are freed. Registration order is
// made explicit by the callers (RegisterImageFormats, the program's effect
// table) because C++ does not order static initialisers across files.
#pragma once

#include <vorn/func/dynamicarray.h>

namespace NVorn {

struct CClassEntry;

// Root of every class created through the registry.
class CRegistered {
public:
    virtual ~CRegistered() {}
    // The entry of this object's class; set by CreateObject after the factory.
    CClassEntry* m_classEntry = nullptr;
};

typedef CRegistered* (*ClassFactory)();

struct CClassEntry {
    int classId;         // registration serial number, from 0
    char className[64];  // at most 63 characters
    char keyword[64];
    ClassFactory factory;
    CClassEntry* next;
};

CClassEntry* Register(const char* className, const char* keyword, ClassFactory factory);
CClassEntry* FindClass(const char* keyword);
CRegistered* CreateObject(const char* keyword);
CRegistered* CreateObject(CClassEntry* entry);
// Appends every entry with the keyword, latest first; returns the new count.
int FindClasses(const char* keyword, CDynamicArray<CClassEntry*>& out);
// The head of the list (latest registration), for tools that list classes.
CClassEntry* FirstClass();
// Frees every entry; runs by itself at exit. Objects made from an entry must
// not ask for their class afterwards.
void ReleaseClasses();

} // namespace NVorn

// Defines a factory for a class, allocating with this file and line.
#define VORN_CLASS_FACTORY(Class) \
    []() -> ::NVorn::CRegistered* { return VORN_NEW(Class); }
