#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/KyEngineParams.h"
#include "engine/core/KyEngineTestSupport.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyLogManager.h"
#include "engine/render/KyShaderTable.h"
#include "engine/resource/KyResourceManager.h"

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
