#pragma once

#include <cstdint>

#include "engine/core/KyHash.h"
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

// Runtime animation meshes by handle. The loader files each mesh under its
// animation file's key and the shape's character id. Add, which files a mesh
// under no key, stores a new mesh in slot 0 of a full table, displacing the
// mesh there, and hands out id 0. Owns the palette library.
class KyVxaReferenceTable : public KySingleton<KyVxaReferenceTable>,
                            public KyReferenceTable<KyVxaMeshHandle, KySmartPointer<KyVxaMesh>>
{
public:
    KyVxaReferenceTable();
    ~KyVxaReferenceTable();

    KyVxaReferenceTable(const KyVxaReferenceTable&) = delete;
    KyVxaReferenceTable& operator=(const KyVxaReferenceTable&) = delete;

    // Defined beside the held type, so that callers need only its declaration.
    // Forgets every key.
    void SetCapacity(uint32_t count);

    // Files the mesh under (file key, character id) and writes its slot into
    // the handle. A key already filed keeps its slot and gets the new mesh, so
    // handles of that slot see the new one; otherwise the mesh takes a free
    // slot. False (handle id 0, nothing stored) for a null mesh, a table
    // without slots or a full table: the caller's reference is then the last.
    bool RegisterMesh(KyHash fileKey, uint16_t characterId, KyVxaMesh* mesh, KyVxaMeshHandle& handle);
    // The handle of the mesh filed under the key; id 0 when none is.
    KyVxaMeshHandle FindMesh(KyHash fileKey, uint16_t characterId) const;

    // Empty the slot, releasing its mesh, and forget its key.
    void Remove(const KyVxaMeshHandle& handle) { RemoveId(handle.GetId()); }
    void RemoveId(uint32_t id);

    KyVxaPaletteLibrary* GetPaletteLibrary() const { return m_paletteLibrary; }
    // Reads the palette library XML resource; true when the library was read.
    bool LoadPaletteLibrary(KyResourceManager* resources, const char* fileName);

private:
    static uint64_t MeshKey(KyHash fileKey, uint16_t characterId)
    {
        return (uint64_t(fileKey.GetValue()) << 16) | characterId;
    }

    // The key maps, defined in KyVxaReferenceTable.cpp so that this header,
    // included by many files, needs no standard containers.
    struct Keys;

    // Owned.
    KyVxaPaletteLibrary* m_paletteLibrary;
    // Owned; under the table's lock.
    Keys* m_keys;
};
