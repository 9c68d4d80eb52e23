/*
 * Answers palette questions by group and palette hash from the library of the KyVxaReferenceTable
 * instance, which is looked up afresh on each call, so a missing table or library simply gives
 * false.
 */
#include "engine/anim/KyVxaPaletteResolver.h"

#include "engine/render/KyRenderContext.h"
#include "engine/resource/KyVxaPaletteLibrary.h"
#include "engine/resource/KyVxaReferenceTable.h"

namespace KyVxaPaletteResolver
{
void Install() { KyRenderContext::SetDefaultPaletteResolver(&ResolveDefaultPalette); }

void Uninstall() { KyRenderContext::SetDefaultPaletteResolver(nullptr); }

bool ResolveDefaultPalette(uint32_t groupKey, KyPalettePair& pair)
{
    const KyVxaReferenceTable* table = KyVxaReferenceTable::PeekInstance();
    const KyVxaPaletteLibrary* library = table ? table->GetPaletteLibrary() : nullptr;
    if (library == nullptr)
        return false;
    const KyVxaPaletteKey key = library->GetDefaultPaletteKey(groupKey);
    // Two zero hashes count as no default. The pair is written only after this test, so a failed
    // lookup leaves the caller's values intact.
    if (key.m_groupHash == 0 && key.m_paletteHash == 0)
        return false;
    pair.m_groupKey = key.m_groupHash;
    pair.m_paletteKey = key.m_paletteHash;
    return true;
}

bool HasLibraryPalette(uint32_t groupHash, uint32_t paletteHash)
{
    const KyVxaReferenceTable* table = KyVxaReferenceTable::PeekInstance();
    const KyVxaPaletteLibrary* library = table ? table->GetPaletteLibrary() : nullptr;
    return library != nullptr && library->HasPalette(KyVxaPaletteKey(groupHash, paletteHash));
}
}  // namespace KyVxaPaletteResolver
