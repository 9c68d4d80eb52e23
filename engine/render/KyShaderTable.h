#pragma once

#include <cstdint>

#include "engine/render/KyShaderDefinition.h"

class KyShader;

// The game's shader table: the 13 shaders the game draws with, in table
// order, and the game's declarations of the constants of the shaders the
// engine has none for. Start-up hands the table to the engine parameters and
// installs DeclareGameConstants as the shaders' registration callback.
class KyShaderTable
{
public:
    static constexpr uint32_t kGameShaderCount = 13;

    static const KyShaderDefinition* GetGameDefinitions();
    // Index 12 (the dissolving vector-mesh colour fill) and 13: "gPalette" in
    // vertex register 0 (1024 bytes) and "gDissolveParams" or
    // "gExperimentParams" in pixel register 0 (16 bytes); false for any other.
    static bool DeclareGameConstants(uint32_t shaderIndex, KyShader* shader);
};
