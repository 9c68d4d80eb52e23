// Compression of the large text messages sent between peers and of the
// packed metrics text, beside zlib's own one-call forms of the same work
// ("vs_reference", see KyBenchRatio.h). zlib's work buffers come from the
// allocator the engine installs at start-up (global new, which is the engine
// heap in builds that enable it), so that the figures are the game's and not
// those of the C library's heap returning its large blocks to the system.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "bench/KyBenchRatio.h"
#include "engine/core/KyUtilCompress.h"

namespace
{
// As the engine's start-up installs it.
const bool g_engineAllocator = [] {
    // The installation is a side effect of initialising a namespace-scope constant, so it happens
    // before main runs a benchmark. The nothrow form makes an exhausted heap give a null pointer
    // instead of an exception.
    KyUtilCompress::SetAllocator([](size_t bytes) { return ::operator new(bytes, std::nothrow); },
                                 [](void* pointer) { ::operator delete(pointer); });
    return true;
}();

voidpf EngineZAlloc(voidpf, uInt items, uInt size)
{
    // The cast comes before the multiplication, so the product is formed in size_t rather than in
    // zlib's narrower uInt. A null result is how zlib learns of a failed allocation, so an
    // exception must not pass through its C code.
    return ::operator new(size_t(items) * size, std::nothrow);
}

void EngineZFree(voidpf, voidpf pointer) { ::operator delete(pointer); }

// Appends whole lines until the length is reached, then cuts to exactly that size, so the last
// line may be partial. For 4096, 98 lines make 4099 bytes and the final three are dropped. The
// same size gives the same bytes, so both sides of a comparison work on equal input.
std::vector<uint8_t> Text(size_t size)
{
    std::string text;
    for (int i = 0; text.size() < size; ++i)
        text += "<stat name=\"kills\" user=\"" + std::to_string(i % 4) + "\" value=\"" + std::to_string(i * 7) + "\"/>\n";
    return std::vector<uint8_t>(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(size));
}

// A reference and its counterpart must pass the same word here: "deflate" with argument 4096 gives
// "deflate4096" in both, which keeps the sizes apart.
std::string Key(const char* what, const benchmark::State& state)
{
    return std::string(what) + std::to_string(state.range(0));
}

// zlib's deflate of the same text at the same level and window, its work
// buffers from the same allocator.
void BM_ZlibDeflateReference(benchmark::State& state)
{
    const std::vector<uint8_t> data = Text(static_cast<size_t>(state.range(0)));
    std::vector<uint8_t> buffer(data.size() + 1024);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        z_stream stream{};
        // The callbacks must be set before the init call, which already allocates through them.
        stream.zalloc = EngineZAlloc;
        stream.zfree = EngineZFree;
        // Set-up and teardown stay inside the loop, so each pass pays for the work buffers as a
        // one-call form does.
        deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY);
        stream.next_in = const_cast<Bytef*>(data.data());
        stream.avail_in = uInt(data.size());
        stream.next_out = buffer.data();
        stream.avail_out = uInt(buffer.size());
        // Z_FINISH hands over the whole input at once, so the output buffer has to hold the entire
        // result.
        benchmark::DoNotOptimize(deflate(&stream, Z_FINISH));
        deflateEnd(&stream);
    }
    KyBenchRatio::RecordReference(Key("deflate", state), state, clock);
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
// Registered ahead of BM_Deflate because the library runs benchmarks in registration order by
// default, so the reference is recorded before the ratio is reported.
BENCHMARK(BM_ZlibDeflateReference)->Arg(4096)->Arg(256 << 10);

void BM_Deflate(benchmark::State& state)
{
    const std::vector<uint8_t> data = Text(static_cast<size_t>(state.range(0)));
    std::vector<uint8_t> buffer(data.size() + 1024);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        // Declared inside the loop so that each pass offers the full capacity, 5120 bytes for the
        // 4096 case.
        uint32_t size = static_cast<uint32_t>(buffer.size());
        benchmark::DoNotOptimize(KyUtilCompress::Deflate(data.data(), static_cast<uint32_t>(data.size()),
                                                         buffer.data(), size));
    }
    KyBenchRatio::ReportRatio(Key("deflate", state), state, clock);
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Deflate)->Arg(4096)->Arg(256 << 10);

void BM_ZlibInflateReference(benchmark::State& state)
{
    const std::vector<uint8_t> data = Text(static_cast<size_t>(state.range(0)));
    std::vector<uint8_t> buffer(data.size() + 1024);
    uLongf size = uLongf(buffer.size());
    // On entry size is the buffer's capacity, on return the compressed length, which the loop
    // feeds to inflate. This runs before the clock starts, so it isn't measured.
    compress(buffer.data(), &size, data.data(), uLong(data.size()));
    std::vector<uint8_t> out(data.size());
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        z_stream stream{};
        stream.zalloc = EngineZAlloc;
        stream.zfree = EngineZFree;
        // The window bits must be no smaller than those the data was compressed with; compress
        // uses 15.
        inflateInit2(&stream, 15);
        stream.next_in = buffer.data();
        stream.avail_in = uInt(size);
        stream.next_out = out.data();
        stream.avail_out = uInt(out.size());
        benchmark::DoNotOptimize(inflate(&stream, Z_FINISH));
        inflateEnd(&stream);
    }
    KyBenchRatio::RecordReference(Key("inflate", state), state, clock);
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ZlibInflateReference)->Arg(4096)->Arg(256 << 10);

void BM_Inflate(benchmark::State& state)
{
    const std::vector<uint8_t> data = Text(static_cast<size_t>(state.range(0)));
    std::vector<uint8_t> buffer(data.size() + 1024);
    uint32_t size = static_cast<uint32_t>(buffer.size());
    KyUtilCompress::Deflate(data.data(), static_cast<uint32_t>(data.size()), buffer.data(), size);
    std::vector<uint8_t> out(data.size());
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            KyUtilCompress::Inflate(buffer.data(), size, out.data(), static_cast<uint32_t>(out.size())));
    KyBenchRatio::ReportRatio(Key("inflate", state), state, clock);
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Inflate)->Arg(4096)->Arg(256 << 10);

void BM_ZipRoundTrip(benchmark::State& state)
{
    // The only read of the flag; its value carries nothing.
    benchmark::DoNotOptimize(g_engineAllocator);
    const std::vector<uint8_t> data = Text(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
    {
        uint8_t* archive = nullptr;
        uint32_t archiveSize = 0;
        KyUtilCompress::CompressNewBufferZipFormat(data.data(), static_cast<uint32_t>(data.size()), "metrics.txt",
                                                   archive, archiveSize);
        KyStringFixed<64> name;
        uint8_t* file = nullptr;
        uint32_t fileSize = 0;
        benchmark::DoNotOptimize(KyUtilCompress::DecompressZipFormat(archive, archiveSize, name, file, fileSize));
        // The caller owns both buffers, and freeing them is part of the timed pass. Both start as
        // null, which delete[] accepts.
        delete[] archive;
        delete[] file;
    }
    // Counts the uncompressed text once per round trip, though each pass both packs and unpacks
    // it.
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ZipRoundTrip)->Arg(64 << 10);
}  // namespace
