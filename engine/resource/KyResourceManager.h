#pragma once

#include <cstdint>

#include "engine/core/KyHash.h"
#include "engine/core/KySingleton.h"
#include "engine/core/KyStringFixed.h"

class KyByteBuffer;
class KyResourceBlob;
class PlatformResourceFile;

// One registered resource.
// Where a resource's bytes lie and how they are stored.
struct KyResourcePlacement
{
    // Index into the owning layer's path list: the loose file or the package.
    uint32_t m_pathIndex = 0;
    // Byte offset of the data in that file; 0 for a loose file.
    uint32_t m_offset = 0;
    // Size once loaded (a loose file's size when it was scanned).
    uint32_t m_fullSize = 0;
    // Bytes the entry occupies in its package; 0 for a loose file.
    uint32_t m_storedSize = 0;
    bool m_compressed = false;
    bool m_enciphered = false;
    // The bytes are a range of a package rather than a whole loose file.
    bool m_inPackage = false;
};

struct KyResourceEntry : KyResourcePlacement
{
    // Loose file: its standardised relative path. Package entry: the name stored
    // in the package, or empty. Lookups never use it.
    KyStringFixed<0> m_name;
};

// The program's read-only resource file system. Resources are addressed by the
// KyHash of their standardised path relative to the data folder. Two layers:
// the base layer, filled by folder scans (loose files first, so a loose file
// wins over a package entry of the same name; then packages in listing order,
// the first holder of a name winning), and the override layer, filled from one
// override package and looked up before the base layer until it is cleared.
//
// Packages are outside input: every count, offset and size of a header or a
// directory entry is checked against the package before it is used, and a
// package that fails a check contributes nothing.
//
// Loads may run on any thread at once. The layers are guarded by a
// readers-writer lock: loads copy what they need of an entry under the shared
// lock, so replacing the override layer cannot pull a path from under a load.
// Each package is opened once, when it is registered, and stays open with its
// layer's path list; loads of its entries read from that one open file at
// their offsets (a package that could not be opened then is opened per load).
class KyResourceManager : public KySingleton<KyResourceManager>
{
public:
    // Standardised names must be shorter than this.
    static constexpr uint32_t kMaxNameLength = 256;

    KyResourceManager();
    ~KyResourceManager();

    KyResourceManager(const KyResourceManager&) = delete;
    KyResourceManager& operator=(const KyResourceManager&) = delete;

    // Registers the loose files and the packages under folder into the base
    // layer; root is the prefix stripped from loose-file paths. flags bit 0 marks
    // the first of several folders (not used by the scan itself).
    void ScanForResources(const char* folder, const char* root, uint32_t flags = 0);
    // Empties the base layer's map; its path list stays.
    void ClearResources();

    // The scan's two callbacks.
    void AddResourceFile(const char* path);
    void AddPakFile(const char* path);

    // The unmasked header followed by the still-masked directory (entry count + 1
    // blocks of 32 bytes), or an empty buffer (logged) when the file is no
    // readable package.
    KyByteBuffer LoadPakFileDirectory(const char* path);

    // Registers the entries of a package held whole in memory into the override
    // layer; the resources' bytes are later read from the file at path. False
    // (logged, nothing registered) for a package that fails its checks.
    bool AddOverridePakFile(const char* path, const uint8_t* package, uint32_t packageSize);
    // Empties the override layer (map and path list).
    void ClearOverridePakFiles();

    // True when the blob holds the resource; otherwise the blob is empty.
    bool LoadResource(KyHash hash, bool addTerminator, KyResourceBlob& blob);
    // With a terminating zero byte appended (the blob's size counts it).
    bool LoadResourceAsText(KyHash hash, KyResourceBlob& blob);
    bool LoadResourceAsBinary(KyHash hash, KyResourceBlob& blob);
    // The caller owns the bytes; no terminating zero.
    bool LoadResourceAsBinary(KyHash hash, KyByteBuffer& buffer);

    // Where a resource lies: the file path, the entry's offset (0 for a loose
    // file) and its full size. The bytes there are as stored (compressed or
    // enciphered entries are not decoded).
    template <int N>
    bool FindResourceFile(KyHash hash, KyStringFixed<N>& path, uint32_t& offset, uint32_t& size) const
    {
        KyResourceEntry entry;
        KyStringFixed<0> found;
        if (!Resolve(hash, &entry, &found))
            return false;
        path = found.CStr();
        offset = entry.m_offset;
        size = entry.m_fullSize;
        return true;
    }
    bool ResourceExists(KyHash hash) const;
    // A copy of the entry that a load of hash would use.
    bool GetResourceEntry(KyHash hash, KyResourceEntry& entry) const;

    uint32_t GetResourceCount() const;
    uint32_t GetOverrideResourceCount() const;

    // Name hash of a standardised resource name; the invalid hash (logged) for a
    // null or empty name or one of kMaxNameLength characters or more.
    static KyHash CalculateResourceNameHash(const char* name);
    // Same for "folder\fileName" (folder may be null) with the extension, when
    // given without its dot, replacing or added to the file name's.
    static KyHash CalculateResourceNameHash(const char* folder, const char* fileName, const char* extension);

    // Reads storedSize bytes at offset of the file at path, deciphers them and
    // puts the clear bytes into the blob.
    bool DecryptIntoBlob(KyHash hash, const char* path, uint32_t offset, uint32_t storedSize, bool addTerminator,
                         KyResourceBlob& blob);

    // Removes (or, being exclusive or, applies) the masks of a package header's
    // four masked words and of a 32-byte directory entry.
    static void UnmaskPakHeader(uint8_t* header);
    static void UnmaskPakEntry(uint8_t* entry);
    // Unscrambles a stored entry name in place, up to its zero byte.
    static void UnscrambleName(char* name);

private:
    // A layer's entries, paths and open packages, and the manager's layers,
    // lock and scan root: defined in KyResourceManager.cpp, so that this
    // header, included by many files, needs no standard containers.
    struct Layer;
    struct Impl;

    bool Resolve(KyHash hash, KyResourceEntry* entry, KyStringFixed<0>* path) const;
    // Reads storedSize bytes at offset, from the open package when there is
    // one, else from the file at path.
    static bool LoadStored(const PlatformResourceFile* file, const char* path, uint32_t offset, uint32_t size,
                           bool addTerminator, KyResourceBlob& blob);
    bool DecryptStoredIntoBlob(KyHash hash, const PlatformResourceFile* file, const char* path, uint32_t offset,
                               uint32_t storedSize, bool addTerminator, KyResourceBlob& blob);
    // Checks and registers a package's entries: header is the unmasked header,
    // entries the masked directory entries (its entry count of them, already
    // known to lie within the package), names (may be null) the scrambled names block.
    bool RegisterPakEntries(Layer& layer, const char* function, const char* path, const uint8_t* header,
                            const uint8_t* entries, uint64_t packageSize, const uint8_t* names, uint32_t namesSize);

    static void AddResourceFileCallback(void* manager, const char* path);
    static void AddPakFileCallback(void* manager, const char* path);

    Impl* m_impl;
};
