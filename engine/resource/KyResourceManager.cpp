#include "engine/resource/KyResourceManager.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/KyLog.h"
#include "engine/core/KyLogManager.h"
#include "engine/core/KyResourceUtils.h"
#include "engine/core/KyStringUtils.h"
#include "engine/core/KyTimer.h"
#include "engine/core/KyUtilCompress.h"
#include "engine/resource/KyByteBuffer.h"
#include "engine/resource/KyPakFormat.h"
#include "engine/resource/KyResourceBlob.h"
#include "engine/resource/KyResourceDecryptor.h"
#include "engine/resource/PlatformFileUtils.h"
#include "engine/resource/PlatformResourceFile.h"

namespace
{
// Room for "folder\file.ext" before standardisation.
constexpr size_t kJoinBufferSize = 512;
// Deflate cannot shrink data by more than about 1032 to 1; a compressed entry
// claiming more than this from its stored bytes is corrupt.
constexpr uint64_t kMaxInflateRatio = 1032;
constexpr uint64_t kInflateSlack = 64;

char FoldPathChar(char c)
{
    if (c == '\\')
        return '/';
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// True when path begins with root, letter case and slash kind ignored.
bool BeginsWithRoot(const char* path, const std::string& root)
{
    for (size_t i = 0; i < root.size(); ++i)
    {
        if (path[i] == '\0' || FoldPathChar(path[i]) != FoldPathChar(root[i]))
            return false;
    }
    return true;
}

bool EndsWithPak(const char* path)
{
    const size_t length = std::strlen(path);
    return length > 4 && KyStringUtils::CompareNoCase(path + length - 4, ".pak") == 0;
}

// Inflates one zlib stream that must end after exactly fullSize bytes.
// Inflates into the blob's own buffer when it is large enough, as a read does.
bool InflateIntoBlob(const KyResourceBlob& stored, uint32_t fullSize, bool addTerminator, KyResourceBlob& blob)
{
    uint8_t* data = blob.LoadBuffer(fullSize, addTerminator);
    if (data == nullptr)
        return false;
    uint32_t written = 0;
    const bool ok = KyUtilCompress::InflateData(stored.GetData(), stored.GetSize(), data, fullSize, &written) &&
                    written == fullSize;
    if (!ok)
    {
        blob.DropLoadBuffer(data);
        return false;
    }
    if (addTerminator)
        data[fullSize] = 0;
    blob.KeepLoaded(data, fullSize + (addTerminator ? 1u : 0u));
    return true;
}

// Reads the first 8 bytes' verdict: identifier and version.
bool CheckPakIdentity(const uint8_t* header, const char* path, const char* function)
{
    if (std::memcmp(header + KyPakFormat::kHeaderIdentifier, KyPakFormat::kIdentifier, 4) != 0)
    {
        KyLog(kLogError, g_logChannelDefault, function, "File %s is not a pak file (invalid identifier)", path);
        return false;
    }
    const uint32_t version = KyPakFormat::ReadU32(header + KyPakFormat::kHeaderVersion);
    if (version != KyPakFormat::kVersion)
    {
        KyLog(kLogError, g_logChannelDefault, function, "Unexpected pak file version for %s (found %d, expected %d)",
              path, static_cast<int32_t>(version), static_cast<int32_t>(KyPakFormat::kVersion));
        return false;
    }
    return true;
}

// The directory's size in bytes, header included; 0 when it does not fit 32 bits.
uint32_t DirectoryBytes(uint32_t entryCount)
{
    const uint64_t bytes = (uint64_t(entryCount) + 1) * KyPakFormat::kEntrySize;
    return bytes > UINT32_MAX ? 0 : static_cast<uint32_t>(bytes);
}
}  // namespace

struct KyResourceManager::Layer
{
    std::unordered_map<uint32_t, KyResourceEntry> m_entries;
    std::vector<KyStringFixed<0>> m_paths;
    // Per path: the open package; for a loose file, the folder of the scan
    // that found it, held open (see m_folderBytes); otherwise null (a package
    // that could not be opened, a folder that could not be). Shared with the
    // loads reading from it, so that clearing the layer cannot close it under
    // them.
    std::vector<std::shared_ptr<const PlatformResourceFile>> m_files;
    // Per path: for a loose file with its folder held open, the bytes of the
    // path that name that folder; 0 otherwise.
    std::vector<uint32_t> m_folderBytes;
};

struct KyResourceManager::Impl
{
    // The entry of hash (override layer first), its path and its open package.
    // Without withName the entry's name is left out (a load does not use it);
    // without packagePath so is a package entry's path (a load from the open
    // package needs it only to name the package in a log line).
    template <int N>
    bool Resolve(KyHash hash, KyResourceEntry* entry, KyStringFixed<N>* path,
                 std::shared_ptr<const PlatformResourceFile>* file, bool withName = true,
                 uint32_t* folderBytes = nullptr, bool packagePath = true) const;
    // The unmasked header and the masked directory of the package at path, and
    // the package's size; null (logged) for a file that is no readable package.
    static std::unique_ptr<uint8_t[]> ReadPakDirectory(const char* path, uint64_t& packageSize);

    mutable std::shared_mutex m_layersLock;
    Layer m_base;
    Layer m_override;
    // The prefix a running scan strips from loose-file paths; empty otherwise.
    std::string m_root;
    // While a scan runs: the folder its loose files' paths begin with, as
    // those paths spell it, and that folder held open (null when it could not
    // be opened). Loads open those files from the folder.
    std::string m_scanFolderName;
    std::shared_ptr<const PlatformResourceFile> m_scanFolder;
};

KyResourceManager::KyResourceManager() : m_impl(new Impl()) {}

KyResourceManager::~KyResourceManager() { delete m_impl; }

void KyResourceManager::UnmaskPakHeader(uint8_t* header) { KyPakFormat::ToggleHeaderMask(header); }

void KyResourceManager::UnmaskPakEntry(uint8_t* entry) { KyPakFormat::ToggleEntryMask(entry); }

void KyResourceManager::UnscrambleName(char* name)
{
    for (uint32_t i = 0; name[i] != '\0'; ++i)
        name[i] = static_cast<char>(static_cast<uint8_t>(name[i]) - KyPakFormat::kNameTable[i % KyPakFormat::kNameTableSize]);
}

KyHash KyResourceManager::CalculateResourceNameHash(const char* name)
{
    if (name == nullptr || name[0] == '\0')
    {
        KyLog(kLogError, g_logChannelDefault, "KyResourceManager::CalculateResourceNameHash", "Invalid resource name");
        return KyHash();
    }
    char standardised[kMaxNameLength];
    if (!KyResourceUtils::StandardizeResourceName(name, standardised, kMaxNameLength))
    {
        KyLog(kLogError, g_logChannelDefault, "KyResourceManager::CalculateResourceNameHash",
              "Failed to standardize name %s", name);
        return KyHash();
    }
    return KyHash(standardised);
}

KyHash KyResourceManager::CalculateResourceNameHash(const char* folder, const char* fileName, const char* extension)
{
    if (fileName == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KyResourceManager::CalculateResourceNameHash", "Invalid filename");
        return KyHash();
    }
    char joined[kJoinBufferSize];
    if (folder != nullptr && folder[0] != '\0')
        KyStringUtils::FormatBuffer(joined, sizeof(joined), "%s\\%s", folder, fileName);
    else
        KyStringUtils::CopyTruncate(joined, sizeof(joined), fileName);
    KyStringUtils::SetExtension(joined, sizeof(joined), extension);
    return CalculateResourceNameHash(joined);
}

void KyResourceManager::AddResourceFileCallback(void* manager, const char* path)
{
    static_cast<KyResourceManager*>(manager)->AddResourceFile(path);
}

void KyResourceManager::AddPakFileCallback(void* manager, const char* path)
{
    static_cast<KyResourceManager*>(manager)->AddPakFile(path);
}

void KyResourceManager::ScanForResources(const char* folder, const char* root, uint32_t /*flags*/)
{
    KyLog(kLogStatus, g_logChannelDefault, "KyResourceManager::ScanForResources", "Scanning for resource files...");
    KyTimer timer;
    m_impl->m_root = root != nullptr ? root : "";
    if (!m_impl->m_root.empty() && m_impl->m_root.back() != '\\' && m_impl->m_root.back() != '/')
        m_impl->m_root += '\\';
    const uint32_t before = GetResourceCount();

    PlatformFileUtils::ForEachFile(folder, "*", this, &KyResourceManager::AddResourceFileCallback);
    PlatformFileUtils::ForEachFile(folder, "*.pak", this, &KyResourceManager::AddPakFileCallback);

    m_impl->m_root.clear();
    m_impl->m_scanFolderName.clear();
    m_impl->m_scanFolder.reset();
    KyLog(kLogStatus, g_logChannelDefault, "KyResourceManager::ScanForResources",
          "Found %u resources under %s in %.2fs", GetResourceCount() - before, folder ? folder : "",
          static_cast<double>(timer.GetElapsedSeconds()));
}

void KyResourceManager::ClearResources()
{
    std::unique_lock lock(m_impl->m_layersLock);
    m_impl->m_base.m_entries.clear();
    // No entry refers to a path any more; the packages and folders they held go.
    m_impl->m_base.m_paths.clear();
    m_impl->m_base.m_files.clear();
    m_impl->m_base.m_folderBytes.clear();
}

void KyResourceManager::AddResourceFile(const char* path)
{
    if (path == nullptr || EndsWithPak(path))
        return;
    if (m_impl->m_root.size() >= std::strlen(path) || !BeginsWithRoot(path, m_impl->m_root))
    {
        KyLog(kLogError, g_logChannelDefault, "KyResourceManager::AddResourceFile",
              "Invalid file path found: %s is not under %s", path, m_impl->m_root.c_str());
        return;
    }
    const char* relative = path + m_impl->m_root.size();
    char standardised[kMaxNameLength];
    if (!KyResourceUtils::StandardizeResourceName(relative, standardised, kMaxNameLength))
    {
        KyLog(kLogError, g_logChannelDefault, "KyResourceManager::AddResourceFile",
              "Failed to standardize resource name %s", relative);
        return;
    }
    KyResourceEntry entry;
    entry.m_name = standardised;
    entry.m_fullSize = PlatformFileUtils::GetFileSize(path);

    // The scan's folder, opened once with the first file found under it.
    const size_t folderBytes = m_impl->m_root.size();
    if (folderBytes != 0 && m_impl->m_scanFolderName.compare(0, std::string::npos, path, folderBytes) != 0)
    {
        m_impl->m_scanFolderName.assign(path, folderBytes);
        auto folder = std::make_shared<PlatformResourceFile>();
        if (folder->Open(m_impl->m_scanFolderName.c_str(), false, false))
            m_impl->m_scanFolder = std::move(folder);
        else
            m_impl->m_scanFolder.reset();
    }

    std::unique_lock lock(m_impl->m_layersLock);
    entry.m_pathIndex = static_cast<uint32_t>(m_impl->m_base.m_paths.size());
    m_impl->m_base.m_paths.emplace_back(path);
    m_impl->m_base.m_files.emplace_back(m_impl->m_scanFolder);
    m_impl->m_base.m_folderBytes.push_back(m_impl->m_scanFolder ? static_cast<uint32_t>(folderBytes) : 0u);
    m_impl->m_base.m_entries.try_emplace(KyHash(standardised).GetValue(), std::move(entry));
}

KyByteBuffer KyResourceManager::LoadPakFileDirectory(const char* path)
{
    uint64_t packageSize = 0;
    std::unique_ptr<uint8_t[]> directory = Impl::ReadPakDirectory(path, packageSize);
    KyByteBuffer buffer;
    if (directory)
    {
        const uint32_t entryCount = KyPakFormat::ReadU32(directory.get() + KyPakFormat::kHeaderEntryCount);
        buffer.Assign(directory.release(), DirectoryBytes(entryCount));
    }
    return buffer;
}

std::unique_ptr<uint8_t[]> KyResourceManager::Impl::ReadPakDirectory(const char* path, uint64_t& packageSize)
{
    static const char kFunction[] = "KyResourceManager::LoadPakFileDirectory";
    packageSize = 0;
    if (path == nullptr)
        return nullptr;
    FILE* file = std::fopen(PlatformFileUtils::ToFileSystemPath(path).c_str(), "rb");
    if (file == nullptr)
        return nullptr;
    std::unique_ptr<FILE, int (*)(FILE*)> closer(file, &std::fclose);

    uint8_t header[KyPakFormat::kHeaderSize];
    if (std::fread(header, 1, 8, file) != 8)
        return nullptr;
    if (!CheckPakIdentity(header, path, kFunction))
        return nullptr;
    if (std::fread(header + 8, 1, KyPakFormat::kHeaderSize - 8, file) != KyPakFormat::kHeaderSize - 8)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to read pak file header for %s", path);
        return nullptr;
    }
    UnmaskPakHeader(header);

    const uint32_t entryCount = KyPakFormat::ReadU32(header + KyPakFormat::kHeaderEntryCount);
    const uint32_t directoryBytes = DirectoryBytes(entryCount);
    if (directoryBytes == 0)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to allocate buffer for pak directory for %s", path);
        return nullptr;
    }
    if (std::fseek(file, 0, SEEK_END) == 0)
    {
        const long end = std::ftell(file);
        packageSize = end > 0 ? static_cast<uint64_t>(end) : 0;
    }
    // A count that the file cannot hold is refused before anything is allocated for it.
    if (directoryBytes > packageSize || std::fseek(file, KyPakFormat::kHeaderSize, SEEK_SET) != 0)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to read directory for pak file %s", path);
        return nullptr;
    }
    std::unique_ptr<uint8_t[]> directory(new (std::nothrow) uint8_t[directoryBytes]);
    if (!directory)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to allocate buffer for pak directory for %s", path);
        return nullptr;
    }
    std::memcpy(directory.get(), header, KyPakFormat::kHeaderSize);
    const size_t entriesRead =
        std::fread(directory.get() + KyPakFormat::kHeaderSize, KyPakFormat::kEntrySize, entryCount, file);
    if (entriesRead != entryCount)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to read directory for pak file %s", path);
        return nullptr;
    }
    return directory;
}

void KyResourceManager::AddPakFile(const char* path)
{
    static const char kFunction[] = "KyResourceManager::AddPakFile";
    uint64_t packageSize = 0;
    std::unique_ptr<uint8_t[]> directory = Impl::ReadPakDirectory(path, packageSize);
    if (!directory)
        return;

    const uint32_t namesOffset = KyPakFormat::ReadU32(directory.get() + KyPakFormat::kHeaderNamesOffset);
    const uint32_t namesSize = KyPakFormat::ReadU32(directory.get() + KyPakFormat::kHeaderNamesSize);
    std::unique_ptr<uint8_t[]> names;
    if (namesOffset != 0 && namesSize != 0)
    {
        bool read = false;
        if (uint64_t(namesOffset) + namesSize <= packageSize)
        {
            names.reset(new (std::nothrow) uint8_t[namesSize]);
            FILE* file = std::fopen(PlatformFileUtils::ToFileSystemPath(path).c_str(), "rb");
            if (names && file != nullptr && std::fseek(file, static_cast<long>(namesOffset), SEEK_SET) == 0)
                read = std::fread(names.get(), 1, namesSize, file) == namesSize;
            if (file != nullptr)
                std::fclose(file);
        }
        if (!read)
        {
            KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to read resource names from %s", path);
            names.reset();
        }
    }
    RegisterPakEntries(m_impl->m_base, kFunction, path, directory.get(), directory.get() + KyPakFormat::kHeaderSize,
                       packageSize, names.get(), names ? namesSize : 0);
}

bool KyResourceManager::AddOverridePakFile(const char* path, const uint8_t* package, uint32_t packageSize)
{
    static const char kFunction[] = "KyResourceManager::AddOverridePakFile";
    if (path == nullptr || package == nullptr || packageSize < KyPakFormat::kHeaderSize)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to read pak file header for %s", path ? path : "");
        return false;
    }
    if (!CheckPakIdentity(package, path, kFunction))
        return false;
    uint8_t header[KyPakFormat::kHeaderSize];
    std::memcpy(header, package, sizeof(header));
    UnmaskPakHeader(header);
    const uint32_t directoryBytes = DirectoryBytes(KyPakFormat::ReadU32(header + KyPakFormat::kHeaderEntryCount));
    if (directoryBytes == 0 || directoryBytes > packageSize)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to read directory for pak file %s", path);
        return false;
    }
    const uint32_t namesOffset = KyPakFormat::ReadU32(header + KyPakFormat::kHeaderNamesOffset);
    const uint32_t namesSize = KyPakFormat::ReadU32(header + KyPakFormat::kHeaderNamesSize);
    const uint8_t* names = nullptr;
    if (namesOffset != 0 && namesSize != 0)
    {
        if (uint64_t(namesOffset) + namesSize <= packageSize)
            names = package + namesOffset;
        else
            KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to read resource names from %s", path);
    }
    // The caller's package stays as it was: only a copy of the header is unmasked.
    return RegisterPakEntries(m_impl->m_override, kFunction, path, header, package + KyPakFormat::kHeaderSize,
                              packageSize, names, names ? namesSize : 0);
}

bool KyResourceManager::RegisterPakEntries(Layer& layer, const char* function, const char* path,
                                           const uint8_t* header, const uint8_t* entries, uint64_t packageSize,
                                           const uint8_t* names, uint32_t namesSize)
{
    const uint32_t entryCount = KyPakFormat::ReadU32(header + KyPakFormat::kHeaderEntryCount);
    const uint32_t dataBase = KyPakFormat::ReadU32(header + KyPakFormat::kHeaderDataBase);

    struct Pending
    {
        uint32_t hash;
        KyResourceEntry entry;
    };
    std::vector<Pending> pending;
    pending.reserve(entryCount);
    for (uint32_t i = 0; i < entryCount; ++i)
    {
        uint8_t raw[KyPakFormat::kEntrySize];
        std::memcpy(raw, entries + size_t(i) * KyPakFormat::kEntrySize, sizeof(raw));
        UnmaskPakEntry(raw);

        Pending item;
        item.hash = KyPakFormat::ReadU32(raw + KyPakFormat::kEntryNameHash);
        KyResourceEntry& entry = item.entry;
        const uint64_t start = uint64_t(dataBase) + KyPakFormat::ReadU32(raw + KyPakFormat::kEntryDataOffset);
        entry.m_fullSize = KyPakFormat::ReadU32(raw + KyPakFormat::kEntryFullSize);
        entry.m_storedSize = KyPakFormat::ReadU32(raw + KyPakFormat::kEntryStoredSize);
        const uint8_t flags = raw[KyPakFormat::kEntryFlags];
        entry.m_compressed = (flags & KyPakFormat::kFlagCompressed) != 0;
        entry.m_enciphered = (flags & KyPakFormat::kFlagEnciphered) != 0;
        entry.m_inPackage = true;

        // Plain entries are read at their full size, the others at their stored size.
        const bool encoded = entry.m_compressed || entry.m_enciphered;
        const uint32_t bytes = encoded ? entry.m_storedSize : entry.m_fullSize;
        const char* problem = nullptr;
        if (start > UINT32_MAX || start + bytes > packageSize)
            problem = "data outside the file";
        else if (entry.m_enciphered && (entry.m_storedSize < KyResourceDecryptor::kInfoSize ||
                                        entry.m_storedSize % 8 != 0))
            problem = "enciphered size is not whole blocks";
        else if (entry.m_enciphered && !entry.m_compressed &&
                 (uint64_t(entry.m_fullSize) + KyResourceDecryptor::kInfoSize > entry.m_storedSize ||
                  entry.m_storedSize - entry.m_fullSize > KyResourceDecryptor::kMaxPadCount))
            problem = "enciphered size does not match the full size";
        else if (entry.m_compressed && entry.m_fullSize > uint64_t(entry.m_storedSize) * kMaxInflateRatio + kInflateSlack)
            problem = "full size beyond what the stored bytes inflate to";
        entry.m_offset = static_cast<uint32_t>(start);

        if (problem == nullptr && names != nullptr)
        {
            const uint32_t nameOffset = KyPakFormat::ReadU32(raw + KyPakFormat::kEntryNameOffset);
            const void* end = nameOffset < namesSize ? std::memchr(names + nameOffset, 0, namesSize - nameOffset)
                                                     : nullptr;
            if (end == nullptr)
            {
                problem = "name outside the names block";
            }
            else
            {
                // Unscrambled in a copy: two entries may share one stored name.
                std::string name(reinterpret_cast<const char*>(names + nameOffset));
                UnscrambleName(name.data());
                entry.m_name = name.c_str();
            }
        }
        if (problem != nullptr)
        {
            KyLog(kLogError, g_logChannelDefault, function, "Invalid entry %u in pak file %s (%s)", i, path, problem);
            return false;
        }
        pending.push_back(std::move(item));
    }

    // Opened once for every load of its entries.
    auto file = std::make_shared<PlatformResourceFile>();
    if (!file->Open(path, false))
        file.reset();

    std::unique_lock lock(m_impl->m_layersLock);
    const uint32_t pathIndex = static_cast<uint32_t>(layer.m_paths.size());
    layer.m_paths.emplace_back(path);
    layer.m_files.emplace_back(std::move(file));
    layer.m_folderBytes.push_back(0);
    for (Pending& item : pending)
    {
        item.entry.m_pathIndex = pathIndex;
        layer.m_entries.try_emplace(item.hash, std::move(item.entry));
    }
    return true;
}

void KyResourceManager::ClearOverridePakFiles()
{
    std::unique_lock lock(m_impl->m_layersLock);
    m_impl->m_override.m_entries.clear();
    m_impl->m_override.m_paths.clear();
    m_impl->m_override.m_files.clear();
    m_impl->m_override.m_folderBytes.clear();
}

template <int N>
bool KyResourceManager::Impl::Resolve(KyHash hash, KyResourceEntry* entry, KyStringFixed<N>* path,
                                      std::shared_ptr<const PlatformResourceFile>* file, bool withName,
                                      uint32_t* folderBytes, bool packagePath) const
{
    if (!hash.IsValid())
        return false;
    std::shared_lock lock(m_layersLock);
    for (const Layer* layer : {&m_override, &m_base})
    {
        auto it = layer->m_entries.find(hash.GetValue());
        if (it == layer->m_entries.end())
            continue;
        if (entry != nullptr && withName)
        {
            *entry = it->second;
        }
        else if (entry != nullptr)
        {
            static_cast<KyResourcePlacement&>(*entry) = it->second;
        }
        if (path != nullptr && (packagePath || !it->second.m_inPackage || !layer->m_files[it->second.m_pathIndex]))
            *path = layer->m_paths[it->second.m_pathIndex];
        if (file != nullptr)
            *file = layer->m_files[it->second.m_pathIndex];
        if (folderBytes != nullptr)
            *folderBytes = layer->m_folderBytes[it->second.m_pathIndex];
        return true;
    }
    return false;
}

bool KyResourceManager::Resolve(KyHash hash, KyResourceEntry* entry, KyStringFixed<0>* path) const
{
    return m_impl->Resolve(hash, entry, path, nullptr);
}

bool KyResourceManager::ResourceExists(KyHash hash) const { return Resolve(hash, nullptr, nullptr); }

bool KyResourceManager::GetResourceEntry(KyHash hash, KyResourceEntry& entry) const
{
    return Resolve(hash, &entry, nullptr);
}

uint32_t KyResourceManager::GetResourceCount() const
{
    std::shared_lock lock(m_impl->m_layersLock);
    return static_cast<uint32_t>(m_impl->m_base.m_entries.size());
}

uint32_t KyResourceManager::GetOverrideResourceCount() const
{
    std::shared_lock lock(m_impl->m_layersLock);
    return static_cast<uint32_t>(m_impl->m_override.m_entries.size());
}

bool KyResourceManager::LoadResource(KyHash hash, bool addTerminator, KyResourceBlob& blob)
{
    static const char kFunction[] = "KyResourceManager::LoadResource";
    // The name stays behind and the path fits on the stack: a load of a
    // small file allocates nothing but its buffer, and nothing at all into a
    // blob whose buffer is large enough (the blob keeps it until the load
    // replaces its contents).
    KyResourceEntry entry;
    KyStringFixed<256> path;
    // The open package of a package entry, the open folder of a loose file.
    std::shared_ptr<const PlatformResourceFile> package;
    uint32_t folderBytes = 0;
    if (!m_impl->Resolve(hash, &entry, &path, &package, false, &folderBytes, false))
    {
        blob.Free();
        return false;
    }
    // An entry of an open package reads from it without its path, which only
    // a log line needs: it is looked up then.
    const auto namedPath = [&]() -> const char* {
        if (path.IsEmpty())
            m_impl->Resolve(hash, nullptr, &path, nullptr);
        return path.CStr();
    };

    // The status lines and their timing only when status lines are shown:
    // reading the clock twice and handing a line to the log that drops it are
    // a visible share of a small file's load.
    std::optional<KyTimer> timer;
    if (KySingleton<KyLogManager>::GetInstance()->IsLevelEnabled(kLogStatus))
    {
        KyLog(kLogStatus, g_logChannelDefault, kFunction, "Loading %s", namedPath());
        timer.emplace();
    }
    bool loaded = false;
    if (!entry.m_inPackage)
    {
        loaded = blob.LoadBlob(path.CStr(), addTerminator, entry.m_fullSize, package.get(), folderBytes);
    }
    else if (entry.m_compressed)
    {
        // A stored size of 0 is logged with the package's name (inflating
        // costs far more than the name's lookup).
        KyResourceBlob stored;
        if (entry.m_enciphered)
            loaded = DecryptStoredIntoBlob(hash, package.get(), namedPath(), entry.m_offset, entry.m_storedSize,
                                           false, stored);
        else
            loaded = LoadStored(package.get(), namedPath(), entry.m_offset, entry.m_storedSize, false, stored);
        loaded = loaded && InflateIntoBlob(stored, entry.m_fullSize, addTerminator, blob);
    }
    else if (entry.m_enciphered)
    {
        loaded = DecryptStoredIntoBlob(hash, package.get(), path.CStr(), entry.m_offset, entry.m_storedSize,
                                       addTerminator, blob);
        const uint32_t expected = entry.m_fullSize + (addTerminator ? 1u : 0u);
        if (loaded && blob.GetSize() != expected)
        {
            KyLog(kLogError, g_logChannelDefault, kFunction, "Deciphered %u bytes of %s, expected %u",
                  blob.GetSize() - (addTerminator ? 1u : 0u), namedPath(), entry.m_fullSize);
            loaded = false;
        }
    }
    else if (entry.m_fullSize == 0)
    {
        // An empty entry of a package loads as empty data (a lone zero byte as text).
        uint8_t* data = KyResourceBlob::AllocBuffer(0, addTerminator);
        if (data != nullptr && addTerminator)
            data[0] = 0;
        blob.TakeBuffer(data, addTerminator ? 1u : 0u);
        loaded = data != nullptr;
    }
    else
    {
        loaded = LoadStored(package.get(), path.CStr(), entry.m_offset, entry.m_fullSize, addTerminator, blob);
    }

    if (!loaded)
    {
        blob.Free();
        return false;
    }
    if (timer)
        KyLog(kLogStatus, g_logChannelDefault, kFunction, "Loaded %s in %.2fs", namedPath(),
              static_cast<double>(timer->GetElapsedSeconds()));
    return true;
}

bool KyResourceManager::LoadResourceAsText(KyHash hash, KyResourceBlob& blob) { return LoadResource(hash, true, blob); }

bool KyResourceManager::LoadResourceAsBinary(KyHash hash, KyResourceBlob& blob)
{
    return LoadResource(hash, false, blob);
}

bool KyResourceManager::LoadResourceAsBinary(KyHash hash, KyByteBuffer& buffer)
{
    buffer.Free();
    KyResourceBlob blob;
    if (!LoadResource(hash, false, blob))
        return false;
    const uint32_t size = blob.GetSize();
    buffer.Assign(blob.ReleaseBuffer(), size);
    return true;
}

bool KyResourceManager::LoadStored(const PlatformResourceFile* file, const char* path, uint32_t offset, uint32_t size,
                                   bool addTerminator, KyResourceBlob& blob)
{
    if (file != nullptr)
        return blob.LoadBlob(*file, path, offset, size, addTerminator);
    return blob.LoadBlob(path, offset, size, addTerminator);
}

bool KyResourceManager::DecryptIntoBlob(KyHash hash, const char* path, uint32_t offset, uint32_t storedSize,
                                        bool addTerminator, KyResourceBlob& blob)
{
    return DecryptStoredIntoBlob(hash, nullptr, path, offset, storedSize, addTerminator, blob);
}

bool KyResourceManager::DecryptStoredIntoBlob(KyHash hash, const PlatformResourceFile* file, const char* path,
                                              uint32_t offset, uint32_t storedSize, bool addTerminator,
                                              KyResourceBlob& blob)
{
    static const char kFunction[] = "KyResourceManager::DecryptIntoBlob";
    // The stored bytes are read into the blob (its own buffer when large
    // enough) and deciphered where they lie; the clear data is their start,
    // and the padding after it leaves room for the terminator.
    if (!LoadStored(file, path, offset, storedSize, false, blob))
        return false;
    uint8_t* data = blob.GetData();
    if (!KyResourceDecryptor::Decrypt(data, storedSize, hash.GetValue()))
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to decrypt resource");
        blob.Free();
        return false;
    }
    const uint32_t clearSize = KyResourceDecryptor::GetClearDataSize(data, storedSize);
    // A pad count that cannot be right leaves no trustworthy end of the clear data.
    if (clearSize >= storedSize)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to decrypt resource");
        blob.Free();
        return false;
    }
    if (addTerminator)
        data[clearSize] = 0;
    blob.KeepFirst(clearSize + (addTerminator ? 1u : 0u));
    return true;
}
