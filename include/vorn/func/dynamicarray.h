// dynamicarray.h - the engine's growable array.
//
// Grows to exactly the needed size when full (n appends cost O(n^2) copies:
// arrays are filled at load time; per-frame code reuses them). The buffer
// comes from the tracked allocator; only the first Count() slots hold
// constructed elements. CDynamicArrayOwned deletes its pointed-to elements
// (made with VORN_NEW) when cleared or destroyed.
#pragma once

#include <vorn/base/memorymanager.h>

#include <new>
#include <utility>

namespace NVorn {

template <class T>
class CDynamicArray {
public:
    CDynamicArray() : m_items(Allocate(1)), m_capacity(1), m_count(0) {}
    CDynamicArray(const CDynamicArray& other) : m_items(Allocate(other.m_capacity)), m_capacity(other.m_capacity), m_count(0) {
        for (int i = 0; i < other.m_count; ++i) new (&m_items[i]) T(other.m_items[i]);
        m_count = other.m_count;
    }
    CDynamicArray& operator=(const CDynamicArray& other) {
        if (this == &other) return *this;
        DestroyAll();
        Free(m_items);
        m_items = Allocate(other.m_capacity);
        m_capacity = other.m_capacity;
        for (int i = 0; i < other.m_count; ++i) new (&m_items[i]) T(other.m_items[i]);
        m_count = other.m_count;
        return *this;
    }
    virtual ~CDynamicArray() {
        DestroyAll();
        Free(m_items);
    }

    void Add(const T& value) {
        if (m_capacity < m_count + 1) {
            T copy(value); // value may live in the buffer about to be released
            Resize(m_count + 1);
            new (&m_items[m_count]) T(copy);
        } else {
            new (&m_items[m_count]) T(value);
        }
        ++m_count;
    }

    // Exactly capacity slots (at least 1); keeps the first min(count, capacity).
    void Resize(int capacity) {
        if (capacity < 1) capacity = 1;
        T* fresh = Allocate(capacity);
        int keep = m_count < capacity ? m_count : capacity;
        for (int i = 0; i < keep; ++i) new (&fresh[i]) T(m_items[i]);
        DestroyAll();
        Free(m_items);
        m_items = fresh;
        m_capacity = capacity;
        m_count = keep;
    }

    // Grows (or shrinks) the element count; new elements are copies of fill.
    void SetCount(int count, const T& fill = T()) {
        if (count < 0) count = 0;
        if (count > m_capacity) Resize(count);
        while (m_count > count) m_items[--m_count].~T();
        while (m_count < count) new (&m_items[m_count++]) T(fill);
    }

    void RemoveAt(int index) {
        if (index < 0 || index >= m_count) return;
        for (int i = index; i + 1 < m_count; ++i) m_items[i] = m_items[i + 1];
        m_items[--m_count].~T();
    }

    virtual void Clear() {
        DestroyAll();
        Free(m_items);
        m_items = Allocate(1);
        m_capacity = 1;
        m_count = 0;
    }

    T& operator[](int i) { return m_items[i]; }
    const T& operator[](int i) const { return m_items[i]; }
    T& Last() { return m_items[m_count - 1]; }
    int Count() const { return m_count; }
    int Capacity() const { return m_capacity; }
    T* Data() { return m_items; }
    const T* Data() const { return m_items; }
    T* begin() { return m_items; }
    T* end() { return m_items + m_count; }
    const T* begin() const { return m_items; }
    const T* end() const { return m_items + m_count; }

protected:
    static T* Allocate(int n) { return static_cast<T*>(Alloc(static_cast<int>(sizeof(T)) * n, __FILE__, __LINE__)); }
    void DestroyAll() {
        for (int i = 0; i < m_count; ++i) m_items[i].~T();
        m_count = 0;
    }

    T* m_items;
    int m_capacity;
    int m_count;
};

// An array of pointers to objects it owns (made with VORN_NEW).
template <class T>
class CDynamicArrayOwned : public CDynamicArray<T*> {
public:
    CDynamicArrayOwned() = default;
    CDynamicArrayOwned(const CDynamicArrayOwned&) = delete;
    CDynamicArrayOwned& operator=(const CDynamicArrayOwned&) = delete;
    ~CDynamicArrayOwned() override { DeleteElements(); }
    void Clear() override {
        DeleteElements();
        CDynamicArray<T*>::Clear();
    }

private:
    void DeleteElements() {
        for (int i = 0; i < this->m_count; ++i) {
            Destroy(this->m_items[i]);
            this->m_items[i] = nullptr;
        }
    }
};

} // namespace NVorn
