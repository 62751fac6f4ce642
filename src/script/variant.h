// variant.h - CVariant: one script argument or one value an effect publishes.
//
// Kinds are numbered as scripts and effects rely on them. Conversions that
// make no sense raise "Variant type error"; vector and matrix reads of the
// wrong kind give zeros and the identity without an error.
#pragma once

#include <vorn/math/vecmath.h>

#include <vorn/func/string.h>

// What a pointer value points to: one static record per kind of object,
// compared by address. The effects that publish objects tag them so that a
// reader can tell a texture from a shader before it uses one.
struct CObjectKind {
    const char* what; // "a texture", "a shader program"...
};

class CVariant {
public:
    enum Kind { kNone = 0, kInt = 1, kFloat = 2, kVector2 = 3, kVector3 = 4, kVector4 = 5, kMatrix = 6, kString = 7, kPointer = 8 };

    CVariant();
    CVariant(int v);
    CVariant(float v);
    CVariant(const CVector2& v);
    CVariant(const CVector3& v);
    CVariant(const CVector4& v);
    CVariant(const CMatrix4& v);
    CVariant(const char* text);
    CVariant(const NVorn::String& text);
    // A pointer value; kind says what it points to (null: untagged, which no
    // typed look-up accepts).
    explicit CVariant(void* pointer, const CObjectKind* kind = nullptr);

    int GetKind() const { return m_kind; }
    int ToInt() const;
    float ToFloat() const;
    NVorn::String ToString() const;
    CVector2 ToVector2() const;
    CVector3 ToVector3() const;
    CVector4 ToVector4() const;
    CMatrix4 ToMatrix() const;
    // The pointer of kind pointer, null for every other kind.
    void* ToPointer() const;
    // What the pointer of kind pointer points to; null for untagged pointers
    // and every other kind.
    const CObjectKind* GetObjectKind() const { return m_kind == kPointer ? m_objectKind : nullptr; }
    // The text of kind string (empty for other kinds).
    const NVorn::String& GetText() const { return m_text; }
    // The raw 16-float payload, whatever the kind (the script's vector reads
    // copy it without a kind check).
    const float* GetPayload() const { return m_payload.f; }

private:
    int m_kind;
    union {
        int i;
        float f[16];
        void* p;
    } m_payload;
    NVorn::String m_text;
    const CObjectKind* m_objectKind = nullptr;
};
