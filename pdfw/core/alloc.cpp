// Default allocation hooks and allocation through the context's hooks.
#include "pdfw/core/context.h"

#include <cstdlib>
#include <cstring>

// A request for zero bytes is raised to one, so that a successful call returns a distinct block.
// The block is zeroed only when a context is given.
void* pdfw_default_malloc(PdfwDoc* doc, size_t size, const char* /*tag*/)
{
    if (size == 0)
        size = 1;
    void* block = std::malloc(size);
    if (block != nullptr && doc != nullptr)
        std::memset(block, 0, size);
    return block;
}

// Goes through the context's allocate hook when one is set, else through the default malloc above.
// On either path all `size` bytes are zeroed, with zero raised to one first.
void* pdfw_default_calloc(PdfwDoc* doc, size_t size, const char* tag)
{
    if (size == 0)
        size = 1;
    void* block = doc != nullptr && doc->allocate != nullptr ? doc->allocate(doc, size, tag)
                                                             : pdfw_default_malloc(doc, size, tag);
    if (block != nullptr)
        std::memset(block, 0, size);
    return block;
}

void* pdfw_default_realloc(PdfwDoc* /*doc*/, void* block, size_t size, const char* /*tag*/)
{
    return std::realloc(block, size == 0 ? 1 : size);
}

void pdfw_default_free(PdfwDoc* /*doc*/, void* block)
{
    if (block != nullptr)
        std::free(block);
}

void pdfw_default_error_handler(PdfwDoc* /*doc*/, int /*code*/, const char* /*message*/) { }

// A null block from the hook becomes a PDFW_ERR_MEMORY throw, so PdfwDocAllocator and other
// callers never get null back.
void* pdfw_hook_allocate(PdfwDoc* doc, size_t size)
{
    void* block = doc->allocate(doc, size, " ");
    if (block == nullptr)
        pdfw_throw(PDFW_ERR_MEMORY, " ");
    return block;
}

// Null is skipped here, so the release hook is never called with null.
void pdfw_hook_release(PdfwDoc* doc, void* block)
{
    if (block != nullptr)
        doc->release(doc, block);
}
