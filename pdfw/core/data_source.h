// Byte sources that stream writers copy from (data_source.cpp).
#pragma once

#include "pdfw/core/context.h"

// A byte source that stream writers copy from.
struct PdfwDataSource {
    const uint8_t* next = nullptr;  // bytes made available by the last fill
    size_t available = 0;
    void (*init)(PdfwDoc* doc, PdfwDataSource* src) = nullptr;
    int (*fill)(PdfwDoc* doc, PdfwDataSource* src) = nullptr;  // nonzero while bytes came
    void (*terminate)(PdfwDoc* doc, PdfwDataSource* src) = nullptr;
    std::vector<uint8_t> window;      // file source: read window
    std::span<const uint8_t> memory;  // memory source: the block
    bool delivered = false;           // memory source: block handed over
    std::string file_name;
    std::unique_ptr<FILE, int (*)(FILE*)> file{nullptr, &fclose};
    int64_t start = 0;   // where reading begins in the file
    int64_t length = 0;  // bytes to read; 0 = to the end of the file
    int64_t read = 0;    // bytes read so far
};

void pdfw_file_source_init(PdfwDoc* doc, PdfwDataSource* src);
int pdfw_file_source_fill(PdfwDoc* doc, PdfwDataSource* src);
void pdfw_file_source_terminate(PdfwDoc* doc, PdfwDataSource* src);
int pdfw_memory_source_fill(PdfwDoc* doc, PdfwDataSource* src);
void pdfw_noop_source_step(PdfwDoc* doc, PdfwDataSource* src);
// Ready-made sources.
void pdfw_make_file_source(PdfwDataSource& src, std::string file_name, int64_t start,
                           int64_t length);
void pdfw_make_memory_source(PdfwDataSource& src, std::span<const uint8_t> block);
void pdfw_copy_source(PdfwDoc* doc, PdfwDataSource* src);
void pdfw_copy_source_compressed(PdfwDoc* doc, PdfwDataSource* src, int32_t id, int32_t generation);
void pdfw_copy_source_encrypted(PdfwDoc* doc, PdfwDataSource* src, int32_t id, int32_t generation);
void pdfw_put_ascii_hex(PdfwDoc* doc, PdfwDataSource* src);
