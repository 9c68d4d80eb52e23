#include "engine/core/KyLocalizationManager.h"
#include "engine/core/KyDictionary.h"
#include "engine/core/KyLocalizedText.h"

#include <cstring>
#include <new>

#include "engine/core/KyHash.h"
#include "engine/core/KyLocalizationUtils.h"
#include "engine/core/KyLog.h"

namespace
{
const char* const kLoadFromResource = "KyDictionary::LoadFromResource";
const char* const kLoadEntry = "KyDictionary::LoadEntry";
const char* const kWrite = "KyDictionary::Write";

KyDictionary::ResourceReader s_resourceReader = nullptr;
}  // namespace

bool KyDictionary::Reader::Read(void* destination, uint32_t count)
{
    if (count > m_size - m_position)
        return false;
    if (count > 0)
        std::memcpy(destination, m_data + m_position, count);
    m_position += count;
    return true;
}

bool KyDictionary::Reader::ReadU32(uint32_t& value)
{
    uint8_t bytes[4];
    if (!Read(bytes, 4))
        return false;
    value = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    return true;
}

void KyDictionary::SetResourceReader(ResourceReader reader) { s_resourceReader = reader; }
KyDictionary::ResourceReader KyDictionary::GetResourceReader() { return s_resourceReader; }

// ---------------------------------------------------------------------------
// KyDictionary

KyDictionary::~KyDictionary() = default;

void KyDictionary::Clear()
{
    m_entries.clear();
    m_flags = 0;
}

void KyDictionary::LoadFromResource(const char* fileName)
{
    Clear();
    const char* shown = fileName != nullptr ? fileName : "";
    std::vector<uint8_t> blob;
    if (s_resourceReader == nullptr || !s_resourceReader(shown, blob))
    {
        KyLog(kLogError, g_logChannelDefault, kLoadFromResource, "failed to open file '%s'", shown);
        return;
    }
    LoadFromMemory(shown, blob.data(), uint32_t(blob.size()));
}

void KyDictionary::LoadFromMemory(const char* name, const uint8_t* bytes, uint32_t size)
{
    Clear();
    const char* shown = name != nullptr ? name : "";
    Reader reader(bytes, size);
    uint32_t count = 0;
    if (!reader.ReadU32(count))
    {
        KyLog(kLogError, g_logChannelDefault, kLoadFromResource, "failed to read numEntries for '%s'", shown);
        return;
    }
    if (count & kFlagsFollow)
    {
        if (!reader.ReadU32(m_flags))
        {
            m_flags = 0;
            KyLog(kLogError, g_logChannelDefault, kLoadFromResource, "failed to read flag data for '%s'", shown);
            return;
        }
        count &= ~kFlagsFollow;
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        if (!LoadEntry(reader, int32_t(i)))
            break;
    }
}

bool KyDictionary::LoadEntry(Reader& reader, int32_t index)
{
    uint32_t keyLength = 0;
    uint32_t textSize = 0;
    uint32_t universalLength = 0;
    if (!reader.ReadU32(keyLength))
    {
        KyLog(kLogError, g_logChannelDefault, kLoadEntry, "failed to read num chars for entry %d", index);
        return false;
    }
    if (!reader.ReadU32(textSize))
    {
        KyLog(kLogError, g_logChannelDefault, kLoadEntry, "failed to read num bytes for entry %d", index);
        return false;
    }
    if ((m_flags & kFlagUniversalLength) && !reader.ReadU32(universalLength))
    {
        KyLog(kLogError, g_logChannelDefault, kLoadEntry, "failed to read universalLen for entry %d", index);
        return false;
    }
    // Sizes come from the file: nothing is allocated for bytes the file does
    // not hold.
    if (keyLength > reader.GetRemaining())
    {
        KyLog(kLogError, g_logChannelDefault, kLoadEntry, "failed to read %d bytes for entry %d", int32_t(keyLength),
              index);
        return false;
    }
    std::unique_ptr<char[]> key(new (std::nothrow) char[size_t(keyLength) + 1]);
    if (!key)
    {
        KyLog(kLogError, g_logChannelDefault, kLoadEntry, "failed to allocate %d bytes for entry %d",
              int32_t(keyLength + 1), index);
        return false;
    }
    if (!reader.Read(key.get(), keyLength))
    {
        KyLog(kLogError, g_logChannelDefault, kLoadEntry, "failed to read %d bytes for entry %d", int32_t(keyLength),
              index);
        return false;
    }
    key[keyLength] = '\0';
    if (textSize > reader.GetRemaining())
    {
        KyLog(kLogError, g_logChannelDefault, kLoadEntry, "failed to read %d bytes for entry %d", int32_t(textSize),
              index);
        return false;
    }
    std::unique_ptr<uint8_t[]> text(new (std::nothrow) uint8_t[textSize > 0 ? textSize : 1]);
    if (!text)
    {
        KyLog(kLogError, g_logChannelDefault, kLoadEntry, "failed to allocate %d bytes for entry %d", int32_t(textSize),
              index);
        return false;
    }
    if (!reader.Read(text.get(), textSize))
    {
        KyLog(kLogError, g_logChannelDefault, kLoadEntry, "failed to read %d bytes for entry %d", int32_t(textSize),
              index);
        return false;
    }
    Write(key.get(), text.get(), textSize, universalLength);
    return true;
}

bool KyDictionary::Write(const char* key, const uint8_t* text, uint32_t textSize, uint32_t universalLength)
{
    const char* name = key != nullptr ? key : "";
    Entry& entry = m_entries[KyHash::Compute(name)];
    entry.m_key = name;
    entry.m_text.reset();
    entry.m_textSize = 0;
    entry.m_universalLength = 0;
    if (text == nullptr || textSize == 0)
        return true;
    // Callers use the texts as zero-terminated strings; a text that does not
    // end with its zero byte (a damaged file) gets one, counted in its size.
    const bool terminated = text[textSize - 1] == 0;
    const uint32_t storedSize = terminated ? textSize : textSize + 1;
    if (storedSize < textSize)
    {
        KyLog(kLogError, g_logChannelDefault, kWrite, "failed to write %d bytes for key '%s'", int32_t(textSize), name);
        return false;
    }
    uint8_t* copy = new (std::nothrow) uint8_t[storedSize];
    if (copy == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kWrite, "failed to write %d bytes for key '%s'", int32_t(textSize), name);
        return false;
    }
    std::memcpy(copy, text, textSize);
    if (!terminated)
    {
        copy[textSize] = 0;
        KyLog(kLogError, g_logChannelDefault, kWrite, "text of key '%s' has no terminating zero; terminated", name);
    }
    entry.m_text.reset(copy);
    entry.m_textSize = storedSize;
    entry.m_universalLength = universalLength;
    return true;
}

const char* KyDictionary::Find(uint32_t keyHash, uint32_t* textSize, uint32_t* universalLength) const
{
    const auto found = m_entries.find(keyHash);
    const Entry* entry = found != m_entries.end() ? &found->second : nullptr;
    const bool hasText = entry != nullptr && entry->m_text != nullptr;
    if (textSize != nullptr)
        *textSize = hasText ? entry->m_textSize : 0;
    if (universalLength != nullptr)
        *universalLength = hasText ? entry->m_universalLength : 0;
    return hasText ? reinterpret_cast<const char*>(entry->m_text.get()) : nullptr;
}

const char* KyDictionary::FindByName(const char* key, uint32_t* textSize, uint32_t* universalLength) const
{
    return Find(KyHash::Compute(key), textSize, universalLength);
}

// ---------------------------------------------------------------------------
// KyLocalizationManager

KyLocalizationManager::KyLocalizationManager() : m_dictionary(nullptr) {}

KyLocalizationManager::~KyLocalizationManager() { delete m_dictionary; }

const char* KyLocalizationManager::GetLanguageFileName(uint32_t languageId)
{
    switch (languageId)
    {
        case 1: return "fr.dct";
        case 2: return "de.dct";
        case 3: return "ja.dct";
        case 5: return "it.dct";
        case 6: return "es.dct";
        case 7:
        case 8: return "pt.dct";
        case 13: return "ko.dct";
        case 14: return "zhs.dct";
        case 15: return "zht.dct";
        case 16: return "ru.dct";
        default: return "en.dct";
    }
}

void KyLocalizationManager::LoadLanguageTable()
{
    const char* fileName = GetLanguageFileName(KyLocalizationUtils::GetLanguageId());
    delete m_dictionary;
    m_dictionary = nullptr;
    m_dictionary = new (std::nothrow) KyDictionary();
    if (!m_dictionary)
    {
        KyLog(kLogError, g_logChannelDefault, "KyLocalizationManager::LoadLanguageTable", "failed to allocate dictionary");
        return;
    }
    m_dictionary->LoadFromResource(fileName);
}

const char* KyLocalizationManager::GetString(const char* key, uint32_t* length) const
{
    return GetString(KyHash::Compute(key), length);
}

const char* KyLocalizationManager::GetString(uint32_t keyHash, uint32_t* length) const
{
    if (!m_dictionary)
    {
        if (length != nullptr)
            *length = 0;
        return nullptr;
    }
    return m_dictionary->Find(keyHash, nullptr, length);
}

const char* KyGetLocalizedText(const char* key)
{
    const KyLocalizationManager* localization = KyLocalizationManager::PeekInstance();
    return localization != nullptr && key != nullptr ? localization->GetString(key) : nullptr;
}
