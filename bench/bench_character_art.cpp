// The cost of the drawn art: a frame of the city's look (its sky, skyline,
// four street chunks with their lamps, four players running and sixty faux
// aliens) drawn from the shipped animation files, beside the same frame drawn
// with plain squares in the same places (one square per piece, as the art was
// before it was drawn from vector shapes), so the ratio shows what the richer
// meshes cost per frame. Both are drawn on the null device (the engine's own
// work: ticks, display tree, meshes handed to the device) and on an OpenGL
// device in SDL's offscreen window (on a machine without a GPU, Mesa's
// llvmpipe rasterises them too; each frame is presented, so the rows include
// drawing the pixels). The GL rows are skipped where no OpenGL 3.3 device can
// be made.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/KyBenchGLRenderer.h"
#include "bench/KyBenchNullRenderer.h"
#include "bench/KyBenchRatio.h"
#include "engine/anim/KyFlashMovieClipMgr.h"
#include "engine/anim/KyFlashObjectAllocator.h"
#include "engine/anim/KyVxaMesh.h"
#include "engine/render/PlatformShader.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/resource/KyInstanceMovieClipReferenceTable.h"
#include "engine/resource/KyMovieClipHandle.h"
#include "engine/resource/KyMovieClipReferenceTable.h"
#include "engine/resource/KyResourceManager.h"
#include "engine/resource/KyVxaReferenceTable.h"
#include "tools/KySwfTagWriter.h"
#include "tools/KyVxaWriter.h"

namespace
{
constexpr int kPlayers = 4;
constexpr int kEnemies = 60;

// The plain version of the scene's clips, written into a folder of its own:
// a character of four squares (body, two feet, visor), a street strip and a
// lamp of one square each, and a sky of one square.
std::string WritePlainFile()
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "ky_bench_character_art";
    std::filesystem::create_directories(folder / "anim" / "plain");
    KyVxaWriter vxa;
    vxa.m_shapes = {KyVxaWriter::Square(1, 76.8f, 0x4CAF50FFu), KyVxaWriter::Square(2, 24.0f, 0x1B5E20FFu),
                    KyVxaWriter::Square(3, 28.8f, 0xE0F7FAFFu), KyVxaWriter::Square(4, 96.0f, 0x4A5560FFu),
                    KyVxaWriter::Square(5, 96.0f, 0x3A4A66FFu)};
    auto clip = [&](uint16_t id, const std::vector<KySwfTagWriter::Place>& places) {
        KySwfTagWriter timeline;
        for (const KySwfTagWriter::Place& place : places)
            timeline.PlaceObject(place);
        timeline.ShowFrame().End();
        vxa.m_sprites.push_back({id, 1, timeline.m_bytes});
    };
    auto place = [](uint16_t depth, uint16_t character, float x, float y, float sx = 1.0f, float sy = 1.0f) {
        KySwfTagWriter::Place p;
        p.m_depth = depth;
        p.m_characterId = character;
        p.m_hasMatrix = true;
        p.m_translateX = int32_t(x * 20.0f);
        p.m_translateY = int32_t(y * 20.0f);
        p.m_scaleX = sx;
        p.m_scaleY = sy;
        return p;
    };
    clip(10, {place(1, 1, -38.4f, -52.8f), place(2, 2, -33.6f, 24.0f), place(3, 2, 9.6f, 24.0f),
              place(4, 3, 4.8f, -38.4f)});
    clip(11, {place(1, 4, 0.0f, 0.0f, 16.0f, 1.0f)});
    clip(12, {place(1, 4, -12.0f, -336.0f, 0.25f, 3.5f)});
    clip(13, {place(1, 5, -1920.0f, 0.0f, 40.0f, 12.0f)});
    vxa.m_exports = {{"plain.alien", 10}, {"plain.ground", 11}, {"plain.lamp", 12}, {"plain.sky", 13}};
    const std::vector<uint8_t> bytes = vxa.Build();
    std::ofstream(folder / "anim" / "plain" / "plain.vxa", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return folder.string() + "/";
}

enum class Device
{
    kNull,
    kGL
};

struct ArtScene
{
    ArtScene(bool plain, Device device)
    {
        if (device == Device::kGL)
        {
            gl = std::make_unique<KyBenchGLRenderer>("anim/duvev/duvev.vxa", "bench_character_art");
            if (gl->renderer == nullptr)
                return;
            renderer = gl->renderer.get();
        }
        else
        {
            null = std::make_unique<KyBenchNullRenderer>("anim/duvev/duvev.vxa");
            renderer = null->renderer.get();
        }
        KyFlashObjectAllocator::Sizes sizes;
        sizes.m_movieClips = 8192;
        sizes.m_graphics = 16384;
        sizes.m_colorTransforms = 4096;
        sizes.m_bitmaps = 4;
        sizes.m_plainObjects = 4;
        KyFlashObjectAllocator::GetInstance()->Init(sizes);
        KyMovieClipReferenceTable::GetInstance()->SetCapacity(1024);
        KyInstanceMovieClipReferenceTable::GetInstance()->SetCapacity(1024);
        KyVxaReferenceTable::GetInstance()->SetCapacity(16);
        context = renderer->GetRenderContext();
        if (plain)
        {
            const std::string folder = WritePlainFile();
            KyResourceManager::GetInstance()->ScanForResources(folder.c_str(), folder.c_str(), 0);
            KyFlashMovieClipMgr::GetInstance()->LoadAnimFile("anim/plain", "plain");
            Build("plain.sky", "plain.sky", "plain.ground", "plain.lamp", "plain.alien", "plain.alien", nullptr);
        }
        else
        {
            for (const char* file : {"props", "duvev", "fauxduvev"})
                KyFlashMovieClipMgr::GetInstance()->LoadAnimFile((std::string("anim/") + file).c_str(), file);
            Build("city.sky", "city.skyline", "ground", "lamp", "duvev", "fauxduvev", "run");
        }
    }
    ~ArtScene()
    {
        for (KyMovieClipHandle& handle : handles)
            handle.Release();
        handles.clear();
        KyMovieClipObject::ProcessFinishedNodes();
        KyInstanceMovieClipReferenceTable::DestroyInstance();
        KyFlashMovieClipMgr::DestroyInstance();
        KyMovieClipReferenceTable::DestroyInstance();
        KyVxaReferenceTable::DestroyInstance();
        KyResourceManager::GetInstance()->ClearResources();
        KyFlashObjectAllocator::DestroyInstance();
    }
    void Add(const char* name, float x, float y, const char* label)
    {
        handles.emplace_back();
        KyMovieClipHandle::NewMovieClip(handles.back(), name);
        if (KyMovieClipObject* node = handles.back().Get())
        {
            // The characters run; the sky, the street and the lamps hold
            // their one frame, as their templates' "holdonframe" does.
            if (label != nullptr)
                node->GotoAndPlayLabel(label);
            else
                node->GotoAndStop(1, true);
            node->SetPosition(x, y);
            nodes.push_back(node);
        }
    }
    // The scene in screen pixels: the street's top 120 pixels above the bottom.
    void Build(const char* sky, const char* skyline, const char* ground, const char* lamp, const char* player,
               const char* enemy, const char* runLabel)
    {
        Add(sky, 640.0f, 0.0f, nullptr);
        Add(skyline, 640.0f, -72.0f, nullptr);
        for (int chunk = 0; chunk < 4; ++chunk)
        {
            Add(ground, -640.0f + 1536.0f * float(chunk), 600.0f, nullptr);
            Add(lamp, 128.0f + 1536.0f * float(chunk) - 640.0f, 600.0f, nullptr);
        }
        for (int i = 0; i < kPlayers; ++i)
            Add(player, 400.0f + 160.0f * float(i), 552.0f, runLabel);
        for (int i = 0; i < kEnemies; ++i)
            Add(enemy, 20.0f + 20.0f * float(i), 552.0f - float(i % 3) * 8.0f, runLabel);
    }
    void Frame()
    {
        KyMovieClipObject::SetClipStepAdvance();
        for (KyMovieClipObject* node : nodes)
            node->Tick(1.0f / 60.0f);
        KyMovieClipObject::SetClipStepNone();
        if (gl != nullptr)
            renderer->BeginFrame(1.0f / 60.0f, 1.0f, 1.0f);
        for (KyMovieClipObject* node : nodes)
            node->Render(renderer, context);
        if (gl != nullptr)
            renderer->EndFrame(1.0f / 60.0f);  // presents: the frame's pixels are drawn
    }

    std::unique_ptr<KyBenchNullRenderer> null;
    std::unique_ptr<KyBenchGLRenderer> gl;
    PlatformRenderer* renderer = nullptr;
    KyRenderContext* context = nullptr;
    std::vector<KyMovieClipHandle> handles;
    std::vector<KyMovieClipObject*> nodes;
};

// One row: the scene on the device, as the reference of its device (plain
// squares) or against it (the drawn art).
void RunScene(benchmark::State& state, bool plain, Device device)
{
    ArtScene scene(plain, device);
    if (scene.renderer == nullptr)
    {
        state.SkipWithError(scene.gl->error.c_str());
        return;
    }
    const std::string reference = device == Device::kGL ? "plain squares on GL" : "plain squares";
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        scene.Frame();
    state.counters["clips"] = double(scene.nodes.size());
    if (plain)
        KyBenchRatio::RecordReference(reference, state, clock);
    else
        KyBenchRatio::ReportRatio(reference, state, clock);
}

void BM_CityFramePlainSquaresReference(benchmark::State& state) { RunScene(state, true, Device::kNull); }
BENCHMARK(BM_CityFramePlainSquaresReference);

void BM_CityFrameDrawnArtNullDevice(benchmark::State& state) { RunScene(state, false, Device::kNull); }
BENCHMARK(BM_CityFrameDrawnArtNullDevice);

void BM_CityFramePlainSquaresGLReference(benchmark::State& state) { RunScene(state, true, Device::kGL); }
BENCHMARK(BM_CityFramePlainSquaresGLReference)->Unit(benchmark::kMillisecond);

void BM_CityFrameDrawnArtGL(benchmark::State& state) { RunScene(state, false, Device::kGL); }
BENCHMARK(BM_CityFrameDrawnArtGL)->Unit(benchmark::kMillisecond);
}  // namespace
