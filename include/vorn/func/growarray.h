// growarray.h - appending to a CDynamicArray that may grow long.
//
// The engine's array grows to exactly the needed size, so n appends copy
// O(n^2) elements; a script of thousands of lines (nodes, effects, findings
// with their strings) would spend minutes copying. Doubling the capacity
// first keeps appends amortised O(1) without changing the array type.
// Depends on: dynamic array.
#pragma once

#include <vorn/func/dynamicarray.h>

template <class T>
void AddGrown(NVorn::CDynamicArray<T>& array, const T& value) {
    if (array.Count() == array.Capacity()) {
        T copy(value); // value may live in the buffer about to be released
        array.Resize(array.Capacity() * 2);
        array.Add(copy);
        return;
    }
    array.Add(value);
}
