/*
 * Keeps a shader's constants in a map keyed by name hash, for registration and lookup.
 */
#include "engine/render/KyShader.h"

void KyShader::RegisterConstant(uint32_t nameHash, uint32_t reg, uint32_t size, uint32_t stage)
{
    m_constants.emplace(nameHash, KyShaderConstant{nameHash, reg, size, stage});
}

const KyShaderConstant* KyShader::FindConstant(uint32_t nameHash) const
{
    // The pointer returned stays valid when later registrations rehash the map.
    auto it = m_constants.find(nameHash);
    return it == m_constants.end() ? nullptr : &it->second;
}
