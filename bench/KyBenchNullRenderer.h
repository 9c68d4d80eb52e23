#pragma once

// A renderer on the null device, for the benchmarks that draw without a
// display.
#include <memory>
#include <string>

#include "bench/KyBenchData.h"
#include "engine/core/KyEngineParams.h"
#include "engine/render/KyShaderTable.h"
#include "engine/render/PlatformDirectX.h"
#include "engine/render/PlatformRenderer.h"
#include "engine/resource/KyResourceManager.h"
#include "platform/gfx/PlatformGfxNullSystem.h"

// The data folder (found by probe) scanned, and a renderer on a 1280 x 720
// null device with the game's shader table.
struct KyBenchNullRenderer
{
    explicit KyBenchNullRenderer(const char* probe)
    {
        const std::string data = KyBenchData::FindDataFolder(probe);
        KyResourceManager::GetInstance()->ScanForResources(data.c_str(), data.c_str(), 0);
        PlatformDirectX::Create(new PlatformGfxNullSystem());
        PlatformDirectX::SetPresentParameters(1280, 720, true, 0, false, PlatformAntialiasingMode{0, 0});
        PlatformDirectX::CreateDevice(nullptr, 0, PlatformDirectX::GetPresentParameters());
        renderer = std::make_unique<PlatformRenderer>();
        renderer->InitShaders(GameViewParams());
    }
    // A 1280 x 720 back buffer that is the game view, with the game's shaders.
    static KyEngineParams GameViewParams()
    {
        KyEngineParams params;
        params.m_backBufferWidth = 1280;
        params.m_backBufferHeight = 720;
        params.m_gameViewWidth = 1280;
        params.m_gameViewHeight = 720;
        params.m_shaderDefinitionCount = KyShaderTable::kGameShaderCount;
        params.m_shaderDefinitions = KyShaderTable::GetGameDefinitions();
        return params;
    }
    ~KyBenchNullRenderer()
    {
        renderer.reset();
        PlatformDirectX::Destroy();
    }
    std::unique_ptr<PlatformRenderer> renderer;
};
