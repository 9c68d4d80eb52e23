#pragma once

#include <cstdint>

#include "engine/entity/KyEntityHandle.h"

// The key of one colour palette: palette group name hash and palette name
// hash (0: none).
struct KyPaletteHandle
{
    uint32_t groupHash = 0;
    uint32_t paletteHash = 0;

    bool operator==(const KyPaletteHandle& other) const
    {
        return groupHash == other.groupHash && paletteHash == other.paletteHash;
    }
};

// "InformPalette": an entity's palette of one group changed.
namespace KyInformPaletteMessage
{
struct tInfo
{
    KyEntityHandle entity;
    KyPaletteHandle palette;
};

// Sends "InformPalette" with the info to every subscriber; nothing without an
// entity manager.
void Send(const KyEntityHandle& entity, uint32_t groupHash, uint32_t paletteHash);
}  // namespace KyInformPaletteMessage
