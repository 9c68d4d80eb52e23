/*
 * Measures how fast a whole animation file is parsed from memory, beside a plain copy of the same
 * bytes. MakeFile builds the same synthetic file for both benchmarks, outside their timed loops.
 * Both report bytes per second over the file's size, so their rates compare directly.
 */
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "engine/anim/KyMemoryInputStream.h"
#include "engine/anim/KyVxaReader.h"
#include "tools/KyVxaWriter.h"

namespace
{
// An animation file of the size a character has: 200 shapes of 120 vertices
// and 40 triangles each, a 64 KiB texture and a few timelines.
std::vector<uint8_t> MakeFile()
{
    KyVxaWriter writer;
    writer.m_textures.push_back({"atlas.png", 1, 128, 128, std::vector<uint8_t>(65536, 7)});
    for (uint32_t s = 0; s < 200; ++s)
    {
        KyVxaWriter::Shape shape;
        shape.m_name = "shape";
        shape.m_characterId = s;
        // The last value runs 0 to 3, staying within the four colours set below.
        for (uint32_t v = 0; v < 120; ++v)
            shape.m_vertices.push_back({float(v), float(s), uint8_t(v % 4)});
        shape.m_colors = {0xFF0000FFu, 0x00FF00FFu, 0x0000FFFFu, 0xFFFFFFFFu};
        KyVxaWriter::Draw draw;
        // Each vertex is used once, in order: 120 indices make 40 triangles.
        for (uint16_t i = 0; i < 120; ++i)
            draw.m_indices.push_back(i);
        shape.m_draws.push_back(draw);
        writer.m_shapes.push_back(shape);
    }
    for (uint16_t s = 0; s < 20; ++s)
        writer.m_sprites.push_back({s, 30, std::vector<uint8_t>(2048, 1)});
    return writer.Build();
}

void BM_VxaReadFile(benchmark::State& state)
{
    const std::vector<uint8_t> file = MakeFile();
    for (auto _ : state)
    {
        // Stream, reader and data are new in each pass, so every read starts at the first byte and
        // fills an empty result. Building and freeing that result is part of the time.
        KyMemoryInputStream stream(file.data(), uint32_t(file.size()));
        KyVxaReader reader(stream);
        KyVxaFileData data;
        benchmark::DoNotOptimize(reader.ReadFile(data));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}
BENCHMARK(BM_VxaReadFile);

// Reference: copying the same bytes once.
void BM_RawMemcpyOfFile(benchmark::State& state)
{
    const std::vector<uint8_t> file = MakeFile();
    std::vector<uint8_t> copy(file.size());
    for (auto _ : state)
    {
        std::memcpy(copy.data(), file.data(), file.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}
BENCHMARK(BM_RawMemcpyOfFile);
}  // namespace
