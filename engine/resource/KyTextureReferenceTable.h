#pragma once

#include <cstdint>

#include "engine/core/KySingleton.h"
#include "engine/core/KySmartPointer.h"
#include "engine/resource/KyReferenceId.h"
#include "engine/resource/KyReferenceTableHash.h"

class KyTexture;

// A slot of the texture reference table.
class KyTextureHandle final : public KyReferenceId<KyTexture*>
{
public:
    KyTextureHandle() = default;
    explicit KyTextureHandle(uint32_t id) : KyReferenceId(id) {}

    // The texture in the handle's slot, null when the slot was emptied. The
    // table's reference keeps it alive; the caller takes none.
    KyTexture* Get() const override;
    // Removes the slot from the table and clears the id.
    void Release() override;
};

// Loaded textures by resource name. Loaders register from worker threads while
// the game thread resolves handles; every operation takes the table's lock.
class KyTextureReferenceTable : public KySingleton<KyTextureReferenceTable>,
                                public KyReferenceTableHash<KyTextureHandle, KySmartPointer<KyTexture>>
{
public:
    KyTextureReferenceTable();
    ~KyTextureReferenceTable();

    // Defined beside the held type, so that callers need only its declaration.
    void SetCapacity(uint32_t count);

    // Files the texture under the name (the table keeps a reference) and hands
    // out its slot; a name already filed gets the new texture in the same slot.
    bool Register(const char* name, KyTexture* texture, KyTextureHandle& handle);

    // The live texture filed under the name, or none.
    KySmartPointer<KyTexture> FindByName(const char* name) const;
    // Whether a live texture is filed under the name.
    bool Contains(const char* name) const;
    // A handle of the texture filed under the name; empty when there is none.
    KyTextureHandle FindHandle(const char* name) const;
};
