// Compression of the large text messages sent between peers and of the
// packed metrics text.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/KyUtilCompress.h"

namespace
{
std::vector<uint8_t> Text(size_t size)
{
    std::string text;
    for (int i = 0; text.size() < size; ++i)
        text += "<stat name=\"kills\" user=\"" + std::to_string(i % 4) + "\" value=\"" + std::to_string(i * 7) + "\"/>\n";
    return std::vector<uint8_t>(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(size));
}

void BM_Deflate(benchmark::State& state)
{
    const std::vector<uint8_t> data = Text(static_cast<size_t>(state.range(0)));
    std::vector<uint8_t> buffer(data.size() + 1024);
    for (auto _ : state)
    {
        uint32_t size = static_cast<uint32_t>(buffer.size());
        benchmark::DoNotOptimize(KyUtilCompress::Deflate(data.data(), static_cast<uint32_t>(data.size()),
                                                         buffer.data(), size));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Deflate)->Arg(4096)->Arg(256 << 10);

void BM_Inflate(benchmark::State& state)
{
    const std::vector<uint8_t> data = Text(static_cast<size_t>(state.range(0)));
    std::vector<uint8_t> buffer(data.size() + 1024);
    uint32_t size = static_cast<uint32_t>(buffer.size());
    KyUtilCompress::Deflate(data.data(), static_cast<uint32_t>(data.size()), buffer.data(), size);
    std::vector<uint8_t> out(data.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(
            KyUtilCompress::Inflate(buffer.data(), size, out.data(), static_cast<uint32_t>(out.size())));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Inflate)->Arg(4096)->Arg(256 << 10);

void BM_ZipRoundTrip(benchmark::State& state)
{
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
        delete[] archive;
        delete[] file;
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ZipRoundTrip)->Arg(64 << 10);
}
