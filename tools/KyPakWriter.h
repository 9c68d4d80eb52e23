#pragma once

// Writes resource packages ("*.pak") that KyResourceManager reads: "PKZQ",
// version 3, masked header words, 32-byte directory entries, an optional
// scrambled names block, then the entries' data, each stored plain, as a zlib
// stream, enciphered, or both (compressed first, then enciphered).
//
// Header-only so that tests and tools include it without a library of its own;
// it links against the engine (name hashing, masks, cipher key and checksum).

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/resource/KyPakFormat.h"
#include "engine/resource/KyResourceDecryptor.h"
#include "engine/resource/KyResourceManager.h"
#include "engine/resource/PlatformFileUtils.h"
#include "engine/resource/storage/KyBlowfish.h"

class KyPakWriter
{
public:
    enum EntryFlags : uint8_t
    {
        kStorePlain = 0,
        kCompress = KyPakFormat::kFlagCompressed,
        kEncipher = KyPakFormat::kFlagEnciphered,
    };

    struct Entry
    {
        std::string m_name;
        uint32_t m_nameHash = 0;
        std::vector<uint8_t> m_data;
        uint8_t m_flags = kStorePlain;
    };

    // Adds a resource under the hash of its relative name ("design/global/x.xml").
    // False (and nothing added) when the name cannot be hashed or would not
    // survive scrambling.
    bool AddEntry(const char* name, const void* data, size_t size, uint8_t flags = kStorePlain)
    {
        const KyHash hash = KyResourceManager::CalculateResourceNameHash(name);
        if (!hash.IsValid())
            return false;
        return AddEntryWithHash(hash.GetValue(), name, data, size, flags);
    }
    bool AddText(const char* name, const std::string& text, uint8_t flags = kStorePlain)
    {
        return AddEntry(name, text.data(), text.size(), flags);
    }

    // Adds a resource under a given hash (name may be null: stored as empty).
    bool AddEntryWithHash(uint32_t nameHash, const char* name, const void* data, size_t size,
                          uint8_t flags = kStorePlain)
    {
        if (size > UINT32_MAX || (size > 0 && data == nullptr) || !CanScramble(name))
            return false;
        Entry entry;
        entry.m_name = name != nullptr ? name : "";
        entry.m_nameHash = nameHash;
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        entry.m_data.assign(bytes, bytes + size);
        entry.m_flags = flags & (kCompress | kEncipher);
        m_entries.push_back(std::move(entry));
        return true;
    }

    // Without names the header's names offset is 0 and entries carry none.
    void SetWriteNames(bool writeNames) { m_writeNames = writeNames; }
    void SetPackageId(uint32_t packageId) { m_packageId = packageId; }
    const std::vector<Entry>& GetEntries() const { return m_entries; }

    // The whole package. False when an entry cannot be encoded or the package
    // would not fit the format's 32-bit offsets.
    bool Build(std::vector<uint8_t>& out) const
    {
        using namespace KyPakFormat;
        out.clear();
        const uint64_t count = m_entries.size();
        const uint64_t directoryEnd = kHeaderSize + count * kEntrySize;

        // Names block: each name zero-terminated and scrambled.
        std::vector<uint8_t> names;
        std::vector<uint32_t> nameOffsets;
        for (const Entry& entry : m_entries)
        {
            nameOffsets.push_back(static_cast<uint32_t>(names.size()));
            if (!m_writeNames)
                continue;
            for (size_t i = 0; i < entry.m_name.size(); ++i)
                names.push_back(static_cast<uint8_t>(uint8_t(entry.m_name[i]) + kNameTable[i % kNameTableSize]));
            names.push_back(0);
        }

        std::vector<std::vector<uint8_t>> stored;
        for (const Entry& entry : m_entries)
        {
            std::vector<uint8_t> bytes;
            if (!Encode(entry, bytes))
                return false;
            stored.push_back(std::move(bytes));
        }

        const uint64_t namesOffset = m_writeNames ? directoryEnd : 0;
        const uint64_t dataBase = directoryEnd + names.size();
        uint64_t total = dataBase;
        for (const std::vector<uint8_t>& bytes : stored)
            total += bytes.size();
        if (total > UINT32_MAX)
            return false;

        out.assign(static_cast<size_t>(total), 0);
        uint8_t* header = out.data();
        std::memcpy(header + kHeaderIdentifier, kIdentifier, 4);
        WriteU32(header + kHeaderVersion, kVersion);
        WriteU32(header + kHeaderEntryCount, static_cast<uint32_t>(count));
        WriteU32(header + kHeaderDataBase, static_cast<uint32_t>(dataBase));
        WriteU32(header + kHeaderNamesOffset, static_cast<uint32_t>(namesOffset));
        WriteU32(header + kHeaderNamesSize, static_cast<uint32_t>(names.size()));
        WriteU32(header + kHeaderPackageId, m_packageId);
        ToggleHeaderMask(header);

        uint32_t dataOffset = 0;
        for (size_t i = 0; i < m_entries.size(); ++i)
        {
            uint8_t* raw = out.data() + kHeaderSize + i * kEntrySize;
            WriteU32(raw + kEntryNameHash, m_entries[i].m_nameHash);
            WriteU32(raw + kEntryDataOffset, dataOffset);
            WriteU32(raw + kEntryFullSize, static_cast<uint32_t>(m_entries[i].m_data.size()));
            WriteU32(raw + kEntryStoredSize, static_cast<uint32_t>(stored[i].size()));
            WriteU32(raw + kEntryNameOffset, nameOffsets[i]);
            raw[kEntryFlags] = m_entries[i].m_flags;
            ToggleEntryMask(raw);
            if (!stored[i].empty())
                std::memcpy(out.data() + dataBase + dataOffset, stored[i].data(), stored[i].size());
            dataOffset += static_cast<uint32_t>(stored[i].size());
        }
        if (!names.empty())
            std::memcpy(out.data() + namesOffset, names.data(), names.size());
        return true;
    }

    bool WriteFile(const char* path) const
    {
        std::vector<uint8_t> bytes;
        if (!Build(bytes))
            return false;
        FILE* file = std::fopen(PlatformFileUtils::ToFileSystemPath(path).c_str(), "wb");
        if (file == nullptr)
            return false;
        const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        return std::fclose(file) == 0 && written;
    }

    // The enciphered form of clear bytes: the data, zero padding and the info
    // block {pad count, checksum}, padded to a multiple of 16 bytes (so the pad
    // count is 8 to 23) and enciphered under the key of its length and the hash.
    static std::vector<uint8_t> Encipher(const uint8_t* data, size_t size, uint32_t nameHash)
    {
        const size_t length = (size + KyResourceDecryptor::kInfoSize + 15) & ~size_t(15);
        std::vector<uint8_t> out(length, 0);
        if (size > 0)
            std::memcpy(out.data(), data, size);
        uint8_t* info = out.data() + length - KyResourceDecryptor::kInfoSize;
        KyPakFormat::WriteU32(info, static_cast<uint32_t>(length - size));
        KyPakFormat::WriteU32(info + 4, 0);
        KyPakFormat::WriteU32(info + 4, KyResourceDecryptor::ComputeChecksum(out.data(), static_cast<uint32_t>(length)));

        uint8_t key[KyResourceDecryptorSettings::kKeyLength];
        KyResourceDecryptor::BuildKey(static_cast<uint32_t>(length), nameHash, key);
        KyBlowfish cipher;
        cipher.SetKey(key, KyResourceDecryptorSettings::kKeyLength);
        cipher.EncryptBuffer(out.data(), out.data(), static_cast<int32_t>(length));
        return out;
    }

    // One zlib stream (15-bit window) of the bytes.
    static bool Compress(const uint8_t* data, size_t size, std::vector<uint8_t>& out)
    {
        uLongf capacity = compressBound(static_cast<uLong>(size));
        out.resize(capacity);
        const Bytef* source = size > 0 ? data : reinterpret_cast<const Bytef*>("");
        if (compress2(out.data(), &capacity, source, static_cast<uLong>(size), Z_BEST_COMPRESSION) != Z_OK)
            return false;
        out.resize(capacity);
        return true;
    }

private:
    // A scrambled name must not contain a zero byte before its end.
    static bool CanScramble(const char* name)
    {
        if (name == nullptr)
            return true;
        for (size_t i = 0; name[i] != '\0'; ++i)
        {
            if (uint8_t(uint8_t(name[i]) + KyPakFormat::kNameTable[i % KyPakFormat::kNameTableSize]) == 0)
                return false;
        }
        return true;
    }

    static bool Encode(const Entry& entry, std::vector<uint8_t>& out)
    {
        const uint8_t* bytes = entry.m_data.data();
        size_t size = entry.m_data.size();
        std::vector<uint8_t> compressed;
        if (entry.m_flags & kCompress)
        {
            if (!Compress(bytes, size, compressed))
                return false;
            bytes = compressed.data();
            size = compressed.size();
        }
        if (entry.m_flags & kEncipher)
        {
            if (size > size_t(KyBlowfish::kMaxBufferLength) - 32)
                return false;
            out = Encipher(bytes, size, entry.m_nameHash);
            return true;
        }
        out.assign(bytes, bytes + size);
        return true;
    }

    std::vector<Entry> m_entries;
    bool m_writeNames = true;
    uint32_t m_packageId = 0;
};
