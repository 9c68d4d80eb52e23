#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/KyEngineParams.h"
#include "engine/core/KyEngineTestSupport.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyLogManager.h"
#include "engine/render/KyShaderTable.h"
#include "engine/render/PlatformDirectX.h"
#include "engine/render/PlatformRenderer.h"
#include "engine/resource/KyResourceManager.h"
#include "platform/gfx/PlatformGfxNullSystem.h"

// The program's own data folder (with its shaders) as the resource system's
// only folder.
inline void ScanProgramData()
{
    const std::string data = std::string(KY_SOURCE_DIR) + "/data/";
    KyResourceManager* resources = KyResourceManager::GetInstance();
    resources->ClearResources();
    resources->ScanForResources(data.c_str(), data.c_str(), 0);
}

// Captures every log line, whatever an earlier engine test left in the mask.
class KyShaderLogCapture : public KyCapturingLogListener
{
public:
    KyShaderLogCapture() { KySingleton<KyLogManager>::GetInstance()->SetChannelMask(~uint64_t(0)); }

    // The texts of the lines logged at the level, in order.
    std::vector<std::string> Texts(int32_t level) const
    {
        std::vector<std::string> texts;
        for (const Line& line : m_lines)
            if (line.level == level)
                texts.push_back(line.text);
        return texts;
    }
};

// Engine parameters for the game's shader table on a back buffer of width x
// height, with the border and game clear colours (red, green, blue, alpha).
inline KyEngineParams GameShaderParams(uint32_t width, uint32_t height, const float (&border)[4],
                                       const float (&game)[4])
{
    KyEngineParams params;
    params.m_backBufferWidth = width;
    params.m_backBufferHeight = height;
    params.m_gameViewWidth = 1280;
    params.m_gameViewHeight = 720;
    params.m_shaderDefinitionCount = KyShaderTable::kGameShaderCount;
    params.m_shaderDefinitions = KyShaderTable::GetGameDefinitions();
    std::memcpy(params.m_borderColor, border, sizeof(border));
    std::memcpy(params.m_clearColor, game, sizeof(game));
    return params;
}

// Creates the null device with a back buffer of width x height and, on it, a
// renderer with the game's shaders (black border and game area). Call under
// ASSERT_NO_FATAL_FAILURE; the caller resets the renderer before
// PlatformDirectX::Destroy.
inline void CreateNullDeviceRenderer(uint32_t width, uint32_t height, std::unique_ptr<PlatformRenderer>& renderer)
{
    const float black[4] = {0, 0, 0, 1};
    PlatformDirectX::Create(new PlatformGfxNullSystem());
    PlatformDirectX::SetPresentParameters(width, height, true, 0, false, PlatformAntialiasingMode{0, 0});
    ASSERT_TRUE(PlatformDirectX::CreateDevice(nullptr, 0, PlatformDirectX::GetPresentParameters()));
    renderer = std::make_unique<PlatformRenderer>();
    ASSERT_TRUE(renderer->InitShaders(GameShaderParams(width, height, black, black)));
}
