// Tables whose memory comes from the context's allocation hooks.
#pragma once

#include <cstddef>
#include <vector>

struct PdfwDoc;

void* pdfw_hook_allocate(PdfwDoc* doc, size_t size);  // throws code 1 on failure
void pdfw_hook_release(PdfwDoc* doc, void* block);

// A standard allocator that takes its memory from the context's hooks, so
// that the context's tables are allocated as the caller asked.
template <class T>
struct PdfwDocAllocator {
    using value_type = T;
    PdfwDoc* doc = nullptr;
    explicit PdfwDocAllocator(PdfwDoc* d) noexcept : doc(d) { }
    template <class U>
    PdfwDocAllocator(const PdfwDocAllocator<U>& other) noexcept : doc(other.doc)
    { }
    T* allocate(size_t n) { return static_cast<T*>(pdfw_hook_allocate(doc, n * sizeof(T))); }
    void deallocate(T* p, size_t) noexcept { pdfw_hook_release(doc, p); }
    template <class U>
    bool operator==(const PdfwDocAllocator<U>& other) const noexcept
    {
        return doc == other.doc;
    }
};

template <class T>
using PdfwTable = std::vector<T, PdfwDocAllocator<T>>;

// Makes `index` a valid entry of `table`, doubling its size as often as
// needed; new entries get `fill`.
template <class T>
void pdfw_table_reach(PdfwTable<T>& table, size_t index, const T& fill)
{
    if (index < table.size())
        return;
    size_t size = table.empty() ? 1 : table.size();
    while (size <= index)
        size *= 2;
    table.resize(size, fill);
}
