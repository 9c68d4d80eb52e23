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
// The red, green, blue and alpha of the palette's colour named "Primary
// Color" in the loaded palette library (0 for a colour the palette lacks);
// false when the library, the group, the palette or the name is missing.
// Defined with the palette library's holder (KyPaletteComponent.cpp).
bool FindPrimaryColor(const KyPaletteHandle& palette, float (&rgba)[4]);
}  // namespace KyInformPaletteMessage
