// imageformat.cpp - the format list: one object per "imageformat" class,
// built on first use, asked in list order (latest registration first).
// Depends on: classregistry, dynamicarray, imageformat.
#include <vorn/func/imageformat.h>

#include <vorn/func/dynamicarray.h>

namespace NVorn {

namespace {
// Owned by a function-local static: made after the memory manager's leak
// report was registered, so destroyed before that report runs.
CDynamicArrayOwned<CImageFormat>& Formats() {
    static CDynamicArrayOwned<CImageFormat> formats;
    return formats;
}
} // namespace

CImageFormat* FindImageFormat(const CMimeType& type) {
    CDynamicArrayOwned<CImageFormat>& formats = Formats();
    if (formats.Count() == 0) {
        if (!FindClass("imageformat")) RegisterImageFormats();
        CDynamicArray<CClassEntry*> entries;
        FindClasses("imageformat", entries);
        for (int i = 0; i < entries.Count(); ++i) {
            CRegistered* object = CreateObject(entries[i]);
            CImageFormat* format = dynamic_cast<CImageFormat*>(object);
            if (format) {
                formats.Add(format);
            } else if (object) {
                VORN_DELETE(object);
            }
        }
    }
    for (int i = 0; i < formats.Count(); ++i)
        if (formats[i]->Matches(type)) return formats[i];
    return nullptr;
}

} // namespace NVorn
