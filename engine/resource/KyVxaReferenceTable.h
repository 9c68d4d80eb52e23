#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/KySingleton.h"
#include "engine/core/KySmartPointer.h"
#include "engine/resource/KyReferenceId.h"
#include "engine/resource/KyReferenceTable.h"

class KyResourceManager;
class KyVxaMesh;
class KyVxaPaletteLibrary;

// A slot of the VXA mesh table.
class KyVxaMeshHandle final : public KyReferenceId<KyVxaMesh*>
{
public:
    KyVxaMeshHandle() = default;
    explicit KyVxaMeshHandle(uint32_t id) : KyReferenceId(id) {}

    // The mesh in the handle's slot, null when the slot was emptied; the caller takes no reference.
    KyVxaMesh* Get() const override;
    // Removes the slot from the table and clears the id.
    void Release() override;
};

// Runtime animation meshes by handle. A full table stores a new mesh in slot 0,
// displacing the mesh there, and hands out id 0. Owns the palette library.
class KyVxaReferenceTable : public KySingleton<KyVxaReferenceTable>,
                            public KyReferenceTable<KyVxaMeshHandle, KySmartPointer<KyVxaMesh>>
{
public:
    KyVxaReferenceTable();
    ~KyVxaReferenceTable();

    // Defined beside the held type, so that callers need only its declaration.
    void SetCapacity(uint32_t count);

    KyVxaPaletteLibrary* GetPaletteLibrary() const { return m_paletteLibrary.get(); }
    // Reads the palette library XML resource; true when the library was read.
    bool LoadPaletteLibrary(KyResourceManager* resources, const char* fileName);

private:
    std::unique_ptr<KyVxaPaletteLibrary> m_paletteLibrary;
};
