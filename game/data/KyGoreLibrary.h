#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

#include "engine/core/KyStringFixed.h"
#include "game/data/KyGoreDamageRequestType.h"
#include "game/data/KyGoreFlags.h"
// The reader of gore flags (KySerialize::FromXML) is declared there.
#include "game/data/KySerialize.h"

namespace tinyxml2
{
class XMLElement;
}
class KyResourceManager;

// One gore flag: its id, the event it applies on and its bit.
struct KyGoreDamageEntry
{
    KyStringFixed<64> m_id;
    KyGoreDamageRequestType::eGoreEvent m_goreEvent = KyGoreDamageRequestType::kGoreEventOnDamage;
    KyGoreFlags m_flag = KyGoreFlags::kNone;
};

// One "template" element of the gore file as read.
struct KyGoreTemplate
{
    KyStringFixed<64> m_id;
    KyStringFixed<64> m_apply;
};

// Maps gore flag names to their bits, so that readers can turn a
// comma-separated list of names into a flag set. The one instance publishes
// itself on construction (the flag parsers reach it only that way) and
// withdraws on destruction. Filled on the loader thread before any reader
// that parses gore flags runs; read-only afterwards.
class KyGoreLibrary
{
public:
    static constexpr int kMaxFlags = 8;

    KyGoreLibrary();
    ~KyGoreLibrary();

    KyGoreLibrary(const KyGoreLibrary&) = delete;
    KyGoreLibrary& operator=(const KyGoreLibrary&) = delete;

    // The published instance, or null.
    static KyGoreLibrary* GetInstance();

    // Adds one flag; an empty id and an id already present are ignored, the
    // reserved id "none" is refused with a message.
    void AddGoreDamageEntry(const char* id, KyGoreDamageRequestType::eGoreEvent goreEvent, KyGoreFlags flag);
    // The OR of the bits of the entries that apply on the event.
    KyGoreFlags GetFlagsForEvent(int32_t goreEvent) const;
    // One flag name (case and slash direction do not matter): "none" gives 0,
    // a known name its bit, any other name 0 after a message.
    KyGoreFlags ParseFlagFromString(const KyStringFixed<64>& name) const;
    // A comma-separated list of names: the OR of the pieces' bits (blanks stay
    // part of the pieces).
    KyGoreFlags ParseFlagFromString(const char* text) const;

    const KyGoreDamageEntry* FindEntry(const char* id) const;
    uint32_t GetEntryCount() const { return static_cast<uint32_t>(m_entries.size()); }

    void SetLoading(bool loading) { m_loading.exchange(loading ? 1 : 0); }
    bool IsLoading() const { return m_loading.load() != 0; }

private:
    std::map<uint32_t, KyGoreDamageEntry> m_entries;
    std::atomic<uint8_t> m_loading{0};
};

// Reads "design\global\gore.xml" into the gore library, the gore defaults and
// the per-event flag table. The gore file takes no part in the verification hash.
namespace KyGoreLibrarySerializer
{
void Load(const char* path, KyResourceManager* resources, KyGoreLibrary* library);
void ParseTemplates(const tinyxml2::XMLElement* root, KyGoreLibrary& library);
void ParseDefaults(const tinyxml2::XMLElement* root, KyGoreLibrary& library);
// Reads every item child that has non-empty "id" and "apply"; true when at
// least one was read.
bool ParseTemplateList(const tinyxml2::XMLElement* element, const char* itemName,
                       std::vector<KyGoreTemplate>& templates);
}
