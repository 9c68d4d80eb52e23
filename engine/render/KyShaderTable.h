#pragma once

#include <cstdint>

#include "engine/render/KyShaderDefinition.h"

// The game's shader table: the 13 shaders the game draws with, in table
// order. Start-up hands the table to the engine parameters; the constants of
// the vector-mesh shaders are declared by KyVxaMesh::DeclareShaderConstants.
class KyShaderTable
{
public:
    static constexpr uint32_t kGameShaderCount = 13;

    static const KyShaderDefinition* GetGameDefinitions();
};
