// MD5, RC4 and AES-128-CBC throughput next to OpenSSL's on the same buffers.
// Before any timing each pair is checked to give the same bytes; the program
// stops with an error when one does not.
#include <benchmark/benchmark.h>

// RC4 is only in the low-level interface, deprecated since OpenSSL 3.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/evp.h>
#include <openssl/rc4.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/peer_check.h"
#include "pdfw/crypt/aes.h"
#include "pdfw/core/md5.h"
#include "pdfw/crypt/rc4.h"

namespace {

// The generator has a fixed seed, so every call of the same size gives the same bytes, for both
// sides of each pair and for the output check.
std::vector<uint8_t> buffer(size_t n)
{
    std::mt19937 rng(1);
    std::vector<uint8_t> b(n);
    for (auto& x : b)
        x = uint8_t(rng());
    return b;
}

const uint8_t kKey[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
const uint8_t kIv[16] = {16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};

void BM_Md5_Pdfw(benchmark::State& state)
{
    auto in = buffer(size_t(state.range(0)));
    uint8_t d[16];
    for (auto _ : state) {
        pdfw_md5(in.data(), in.size(), d);
        benchmark::DoNotOptimize(d);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_Md5_OpenSsl(benchmark::State& state)
{
    auto in = buffer(size_t(state.range(0)));
    uint8_t d[16];
    unsigned n = 0;
    for (auto _ : state) {
        EVP_Digest(in.data(), in.size(), d, &n, EVP_md5(), nullptr);
        benchmark::DoNotOptimize(d);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_Rc4_Pdfw(benchmark::State& state)
{
    auto in = buffer(size_t(state.range(0)));
    std::vector<uint8_t> out(in.size());
    for (auto _ : state) {
        // The key is set inside the loop on both sides, so key setup is part of each timing.
        PdfwRc4 rc4;
        pdfw_rc4_set_key(&rc4, 16, kKey);
        pdfw_rc4_crypt(&rc4, in.size(), in.data(), out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_Rc4_OpenSsl(benchmark::State& state)
{
    auto in = buffer(size_t(state.range(0)));
    std::vector<uint8_t> out(in.size());
    for (auto _ : state) {
        RC4_KEY key;
        RC4_set_key(&key, 16, kKey);
        RC4(&key, in.size(), in.data(), out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void aes_pdfw(benchmark::State& state, bool hardware)
{
    // A benchmark is skipped only when the hardware path was asked for and not granted. The table
    // path always runs.
    if (!pdfw_aes_use_hardware(hardware) && hardware) {
        state.SkipWithError("no AES instructions");
        return;
    }
    auto in = buffer(size_t(state.range(0)));
    std::vector<uint8_t> out(in.size());
    for (auto _ : state) {
        PdfwRijndael aes;
        aes.MakeKey(kKey, kIv, 16, 16);
        aes.Encrypt(in.data(), out.data(), in.size(), PdfwRijndael::CBC);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
    // Hardware use is switched back on, so the benchmarks that follow start from the same mode.
    pdfw_aes_use_hardware(true);
}

void BM_Aes128Cbc_Pdfw(benchmark::State& state) { aes_pdfw(state, true); }
void BM_Aes128Cbc_PdfwTables(benchmark::State& state) { aes_pdfw(state, false); }

void BM_Aes128Cbc_OpenSsl(benchmark::State& state)
{
    auto in = buffer(size_t(state.range(0)));
    // Padding is turned off below, so OpenSSL writes exactly in.size() bytes, the same as ours.
    // The extra 16 bytes are spare room.
    std::vector<uint8_t> out(in.size() + 16);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    for (auto _ : state) {
        int n = 0;
        // Re-initializing on each iteration restarts the chain from kIv, matching ours, which is
        // given the key and IV again each time.
        EVP_EncryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, kKey, kIv);
        EVP_CIPHER_CTX_set_padding(ctx, 0);
        EVP_EncryptUpdate(ctx, out.data(), &n, in.data(), int(in.size()));
        benchmark::DoNotOptimize(out.data());
    }
    EVP_CIPHER_CTX_free(ctx);
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

// Before any timing: each of ours and OpenSSL's on one buffer; the names of
// the pairs whose outputs differ.
std::string checkSameOutput()
{
    // 64 KiB plus 16 is 4097 whole AES blocks, so CBC without padding encrypts every byte and the
    // lengths can be compared.
    const auto in = buffer(64 * 1024 + 16);
    std::string differ;
    uint8_t ours[16];
    uint8_t theirs[16];
    unsigned n = 0;
    pdfw_md5(in.data(), in.size(), ours);
    EVP_Digest(in.data(), in.size(), theirs, &n, EVP_md5(), nullptr);
    if (n != 16 || std::memcmp(ours, theirs, 16) != 0)
        differ += " MD5";

    // `b` is used twice: it first holds OpenSSL's RC4 output, then its AES output. `a` holds our
    // output for each algorithm in turn.
    std::vector<uint8_t> a(in.size());
    std::vector<uint8_t> b(in.size() + 16);
    PdfwRc4 rc4;
    pdfw_rc4_set_key(&rc4, 16, kKey);
    pdfw_rc4_crypt(&rc4, in.size(), in.data(), a.data());
    RC4_KEY key;
    RC4_set_key(&key, 16, kKey);
    RC4(&key, in.size(), in.data(), b.data());
    if (std::memcmp(a.data(), b.data(), a.size()) != 0)
        differ += " RC4";

    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int written = 0;
    EVP_EncryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, kKey, kIv);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EVP_EncryptUpdate(ctx, b.data(), &written, in.data(), int(in.size()));
    EVP_CIPHER_CTX_free(ctx);
    // Each of our AES modes that can run is checked against the same OpenSSL output. The hardware
    // mode is skipped when it is not available.
    for (const bool hardware : {true, false}) {
        if (!pdfw_aes_use_hardware(hardware) && hardware)
            continue;
        PdfwRijndael aes;
        aes.MakeKey(kKey, kIv, 16, 16);
        aes.Encrypt(in.data(), a.data(), in.size(), PdfwRijndael::CBC);
        if (written != int(in.size()) || std::memcmp(a.data(), b.data(), a.size()) != 0)
            differ += hardware ? " AES-128-CBC" : " AES-128-CBC (tables)";
    }
    pdfw_aes_use_hardware(true);
    return differ;
}

// Each algorithm is timed on 1 KiB, 64 KiB and 1 MiB buffers.
#define SIZES ->Arg(1024)->Arg(64 * 1024)->Arg(1024 * 1024)
BENCHMARK(BM_Md5_Pdfw) SIZES;
BENCHMARK(BM_Md5_OpenSsl) SIZES;
BENCHMARK(BM_Rc4_Pdfw) SIZES;
BENCHMARK(BM_Rc4_OpenSsl) SIZES;
BENCHMARK(BM_Aes128Cbc_Pdfw) SIZES;
BENCHMARK(BM_Aes128Cbc_PdfwTables) SIZES;
BENCHMARK(BM_Aes128Cbc_OpenSsl) SIZES;

}  // namespace

int main(int argc, char** argv)
{
    const auto check = [] {
        const std::string differ = checkSameOutput();
        // sameWork gets a message only when a pair's outputs differed, naming every pair that did.
        return bench::sameWork("ours", differ.empty() ? "" : "output unlike OpenSSL's:" + differ);
    };
    // A failed check ends the program with status 1 before any benchmark runs.
    if (!bench::startChecked(argc, argv, check))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
