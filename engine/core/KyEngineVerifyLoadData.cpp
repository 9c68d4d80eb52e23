/*
 * Keeps a map of document hashes behind one atomic pointer and folds it into a single number on
 * request. Operations on the entries load the pointer first and give up when it is null, then take
 * the registry's lock for the map. Documents are hashed by a tinyxml2 visitor that chains each
 * piece of text into a running value, so both content and order count.
 */
#include "engine/core/KyEngineVerifyLoadData.h"

#include <atomic>
#include <cstring>
#include <map>

#include <tinyxml2.h>

#include "engine/core/KyCriticalSection.h"
#include "engine/core/KyHashUtils.h"

namespace
{
struct Registry
{
    // Guards m_entries only; the pointer to the registry is atomic and is read before this lock
    // can be taken.
    KyCriticalSection m_lock;
    // An ordered map, because ComputeHash walks it: the result then depends on the keys' order and
    // not on which file was registered first.
    std::map<uint32_t, uint32_t> m_entries;  // key hash -> document hash
};

std::atomic<Registry*> g_registry{nullptr};

// The running hash is the seed of the next one, so the order of the calls matters. A null text
// leaves it unchanged.
uint32_t Chain(uint32_t running, const char* text)
{
    if (text == nullptr)
        return running;
    return KyHashUtils::HashLittle(text, std::strlen(text), running);
}

uint32_t ChainWord(uint32_t running, uint32_t word)
{
    // The bytes are laid out low byte first by hand, so the hash is the same on any byte order:
    // 0x01020304 is hashed as 04 03 02 01.
    uint8_t bytes[4] = {uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16), uint8_t(word >> 24)};
    return KyHashUtils::HashLittle(bytes, sizeof(bytes), running);
}

// Accept enters an element before its children, which gives document order. Both methods return
// true, since false would make tinyxml2 skip the children.
class DocumentHasher : public tinyxml2::XMLVisitor
{
public:
    bool VisitEnter(const tinyxml2::XMLDocument&) override
    {
        m_hash = 0;
        return true;
    }
    bool VisitEnter(const tinyxml2::XMLElement& element, const tinyxml2::XMLAttribute* attribute) override
    {
        m_hash = Chain(m_hash, element.Name());
        ChainLeadingText(element);
        for (; attribute != nullptr; attribute = attribute->Next())
        {
            m_hash = Chain(m_hash, attribute->Name());
            m_hash = Chain(m_hash, attribute->Value());
        }
        return true;
    }

    uint32_t m_hash = 0;

private:
    // Exactly the text the readers read (tinyxml2's GetText): the first text
    // child, leading comments skipped, and nothing after it. Text behind a
    // later comment is never read, so it must not count either: peers whose
    // files read differently must not agree.
    void ChainLeadingText(const tinyxml2::XMLElement& element)
    {
        if (const char* text = element.GetText())
            m_hash = Chain(m_hash, text);
    }
};
}  // namespace

void KyEngineVerifyLoadData::Create()
{
    // The new registry is complete before it is published. A second call starts again with no
    // entries, as the old registry is deleted with its contents.
    Registry* fresh = new Registry();
    Registry* previous = g_registry.exchange(fresh);
    delete previous;
}

void KyEngineVerifyLoadData::Destroy() { delete g_registry.exchange(nullptr); }

bool KyEngineVerifyLoadData::Exists() { return g_registry.load() != nullptr; }

void KyEngineVerifyLoadData::Unregister(const char* key)
{
    Registry* registry = g_registry.load();
    if (registry == nullptr)
        return;
    KyScopedLock lock(registry->m_lock);
    registry->m_entries.erase(KyHashUtils::HashString(key));
}

void KyEngineVerifyLoadData::RegisterXML(const char* key, const tinyxml2::XMLDocument& document)
{
    Registry* registry = g_registry.load();
    if (registry == nullptr)
        return;
    // Hashed before the lock is taken, so walking a large document does not hold up other threads.
    const uint32_t documentHash = HashDocument(document);
    KyScopedLock lock(registry->m_lock);
    registry->m_entries.emplace(KyHashUtils::HashString(key), documentHash);
}

uint32_t KyEngineVerifyLoadData::ComputeHash(uint32_t seed, uint32_t value)
{
    uint32_t hash = ChainWord(seed, value);
    Registry* registry = g_registry.load();
    if (registry == nullptr)
        return hash;
    KyScopedLock lock(registry->m_lock);
    // The count is chained even when it is 0, so an empty registry still adds a step that a
    // missing one does not.
    hash = ChainWord(hash, static_cast<uint32_t>(registry->m_entries.size()));
    for (const auto& entry : registry->m_entries)
        hash = ChainWord(hash, entry.second);
    return hash;
}

uint32_t KyEngineVerifyLoadData::HashDocument(const tinyxml2::XMLDocument& document)
{
    DocumentHasher hasher;
    document.Accept(&hasher);
    return hasher.m_hash;
}

// On false, documentHash keeps the caller's value.
bool KyEngineVerifyLoadData::FindEntry(const char* key, uint32_t& documentHash)
{
    Registry* registry = g_registry.load();
    if (registry == nullptr)
        return false;
    KyScopedLock lock(registry->m_lock);
    auto it = registry->m_entries.find(KyHashUtils::HashString(key));
    if (it == registry->m_entries.end())
        return false;
    documentHash = it->second;
    return true;
}

// Returns 0 for a missing registry as well as for an empty one; Exists tells the two apart.
uint32_t KyEngineVerifyLoadData::GetEntryCount()
{
    Registry* registry = g_registry.load();
    if (registry == nullptr)
        return 0;
    KyScopedLock lock(registry->m_lock);
    return static_cast<uint32_t>(registry->m_entries.size());
}
