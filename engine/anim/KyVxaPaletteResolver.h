#pragma once

#include <cstdint>

struct KyPalettePair;

// Connects render contexts to the palette library of the VXA mesh table: a
// context with no pushed palette for a group falls back on the group's first
// palette. The renderer knows nothing of the resource layer, so the engine
// installs this at start-up.
namespace KyVxaPaletteResolver
{
// Makes every render context ask the library of KyVxaReferenceTable.
void Install();
// Removes the fallback again.
void Uninstall();
// {group, its first palette} from the table's library; false (pair left
// alone) without a table or when the library has no such group.
bool ResolveDefaultPalette(uint32_t groupKey, KyPalettePair& pair);
// Whether the table's palette library holds the palette of the group; false
// without the table.
bool HasLibraryPalette(uint32_t groupHash, uint32_t paletteHash);
}  // namespace KyVxaPaletteResolver
