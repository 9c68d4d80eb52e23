/*
 * Turns the gore file into named one-bit flags and resolves flag names for other readers. Load
 * resets the defaults and the event table, reads the templates into the library, copies each
 * event's combined bits into the table and then resolves the defaults against the finished
 * library. KySerialize::FromXML for KyGoreFlags reaches the same library through the atomic
 * pointer, so the library has to be filled before definitions that name gore flags are read.
 * Entries are keyed by the hash of their id.
 */
#include "game/data/KyGoreLibrary.h"

#include <tinyxml2.h>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyStringUtils.h"
#include "game/data/KyDesignFile.h"
#include "game/data/KySerialize.h"

namespace
{
std::atomic<KyGoreLibrary*> g_goreLibrary{nullptr};
constexpr uint32_t kNoneHash = KyHash::Compute("none");
}  // namespace

KyGoreLibrary::KyGoreLibrary() { g_goreLibrary.store(this); }

KyGoreLibrary::~KyGoreLibrary()
{
    // The exchange clears the pointer only while it still names this object, so an instance that
    // published itself later stays reachable. It needs a local copy because a failed exchange
    // writes the current pointer into its first argument.
    KyGoreLibrary* self = this;
    g_goreLibrary.compare_exchange_strong(self, nullptr);
}

KyGoreLibrary* KyGoreLibrary::GetInstance() { return g_goreLibrary.load(); }

void KyGoreLibrary::AddGoreDamageEntry(const char* id, KyGoreDamageRequestType::eGoreEvent goreEvent,
                                       KyGoreFlags flag)
{
    const KyHash hash(id);
    if (!hash.IsValid())
        return;
    // ParseFlagFromString answers "none" before it looks at the entries, so an entry under this id
    // could never be found by name.
    if (hash.GetValue() == kNoneHash)
    {
        KyLog(kLogError, g_logChannelDefault, "KyGoreLibrary::AddGoreDamageEntry",
              "Cannot add gore entry '%s', 'none' is reserved id", id);
        return;
    }
    // The first entry of an id wins: a repeat changes neither its event nor its bit.
    if (m_entries.count(hash.GetValue()) != 0)
        return;
    KyGoreDamageEntry entry;
    entry.m_id = id;
    entry.m_goreEvent = goreEvent;
    entry.m_flag = flag;
    m_entries.emplace(hash.GetValue(), entry);
}

KyGoreFlags KyGoreLibrary::GetFlagsForEvent(int32_t goreEvent) const
{
    KyGoreFlags flags = KyGoreFlags::kNone;
    for (const auto& entry : m_entries)
    {
        if (entry.second.m_goreEvent == goreEvent)
            flags |= entry.second.m_flag;
    }
    return flags;
}

KyGoreFlags KyGoreLibrary::ParseFlagFromString(const KyStringFixed<64>& name) const
{
    const uint32_t hash = KyHash::Compute(name.CStr());
    if (hash == kNoneHash)
        return KyGoreFlags::kNone;
    auto it = m_entries.find(hash);
    if (it != m_entries.end())
        return it->second.m_flag;
    KyLog(kLogError, g_logChannelDefault, "KyGoreLibrary::ParseFlagFromString",
          "Failed to find flag '%s' in gore library", name.CStr());
    return KyGoreFlags::kNone;
}

// Each piece goes through the single-name overload. With "a" on bit 1 and "b" on bit 4, "a,b"
// gives 5. An unknown piece is logged and adds nothing, while the others still count; "none"
// beside other names adds nothing either.
KyGoreFlags KyGoreLibrary::ParseFlagFromString(const char* text) const
{
    std::vector<KyStringFixed<64>> pieces;
    KyStringUtils::Split(text, pieces, ",");
    KyGoreFlags flags = KyGoreFlags::kNone;
    for (const KyStringFixed<64>& piece : pieces)
        flags |= ParseFlagFromString(piece);
    return flags;
}

// Null for an unknown id, without a message. The pointer refers to the map's own node, so adding
// further entries does not invalidate it, but it must not outlive the library.
const KyGoreDamageEntry* KyGoreLibrary::FindEntry(const char* id) const
{
    auto it = m_entries.find(KyHash::Compute(id));
    return it != m_entries.end() ? &it->second : nullptr;
}

namespace KyGoreLibrarySerializer
{
void Load(const char* path, KyResourceManager* resources, KyGoreLibrary* library)
{
    // The reset comes before the checks, so a load that fails at any later step leaves no defaults
    // or event flags from an earlier read.
    KyGoreDefaults::Get() = KyGoreDefaults();
    KyGoreDamageRequestType::ResetEventFlags();
    if (resources == nullptr || library == nullptr || path == nullptr)
        return;

    tinyxml2::XMLDocument document;
    const KyDesignFile::Result result = KyDesignFile::Load(*resources, path, document);
    if (result == KyDesignFile::Result::kLoadFailed)
    {
        KyLog(kLogError, g_logChannelDefault, "KyGoreLibrarySerializer::Load", "Failed to load gore library '%s'", path);
        return;
    }
    if (result == KyDesignFile::Result::kParseFailed)
    {
        KyLog(kLogError, g_logChannelDefault, "KyGoreLibrarySerializer::Load", "Failed to parse XML document for %s.",
              path);
        return;
    }
    const tinyxml2::XMLElement* root = document.FirstChildElement("gore");
    if (root == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KyGoreLibrarySerializer::Load", "Failed to find root 'gore' tag for %s",
              path);
        return;
    }
    // Templates must come first: ParseDefaults looks its names up in the library, and before the
    // entries exist they would resolve to 0.
    ParseTemplates(root, *library);
    ParseDefaults(root, *library);
}

bool ParseTemplateList(const tinyxml2::XMLElement* element, const char* itemName,
                       std::vector<KyGoreTemplate>& templates)
{
    templates.clear();
    if (element == nullptr)
        return false;
    for (const tinyxml2::XMLElement* item = element->FirstChildElement(itemName); item != nullptr;
         item = item->NextSiblingElement(itemName))
    {
        // A fresh entry for each item, so a skipped template passes no text on to the next one.
        KyGoreTemplate entry;
        if (!KySerialize::FromXML(item, "id", entry.m_id))
            continue;
        if (!KySerialize::FromXML(item, "apply", entry.m_apply))
            continue;
        templates.push_back(entry);
    }
    return !templates.empty();
}

void ParseTemplates(const tinyxml2::XMLElement* root, KyGoreLibrary& library)
{
    std::vector<KyGoreTemplate> templates;
    if (!ParseTemplateList(root, "template", templates))
    {
        KyLog(kLogError, g_logChannelDefault, "KyGoreLibrarySerializer::ParseTemplates",
              "Failed to parse any gore templates");
        return;
    }
    // Only a message; the loop below still takes templates until the bits run out. The count
    // includes templates whose event will not resolve, although those use no bit.
    if (templates.size() > size_t(KyGoreLibrary::kMaxFlags))
        KyLog(kLogError, g_logChannelDefault, "KyGoreLibrarySerializer::ParseTemplates",
              "%d gore templates will not fit in flag space %d", static_cast<int>(templates.size()),
              KyGoreLibrary::kMaxFlags);

    library.SetLoading(true);
    // Runs through 1, 2, 4 and so on up to 128. Shifting 128 gives 256, which the cast to uint8_t
    // cuts to 0, and that 0 ends the loop after eight bits.
    uint8_t nextBit = 1;
    for (const KyGoreTemplate& entry : templates)
    {
        if (nextBit == 0)
            break;
        const KyGoreDamageRequestType::eGoreEvent goreEvent =
            KyGoreDamageRequestType::ParseGoreEventFromString(entry.m_apply.CStr());
        // Skipping before the shift keeps the bit for the next template. If the second of three
        // templates has an unknown event, the first gets bit 1 and the third gets bit 2.
        if (goreEvent >= KyGoreDamageRequestType::kGoreEventCount)
            continue;
        // A refused id still uses up its bit.
        library.AddGoreDamageEntry(entry.m_id.CStr(), goreEvent, GoreFlagsFromBits(nextBit));
        nextBit = static_cast<uint8_t>(nextBit << 1);
    }
    library.SetLoading(false);

    // Runs after the last entry is added, so each event is stored once with its full set. Two
    // entries on the same event with bits 1 and 4 store 5.
    for (int32_t goreEvent = 0; goreEvent < KyGoreDamageRequestType::kGoreEventCount; ++goreEvent)
        KyGoreDamageRequestType::SetEventFlags(goreEvent, library.GetFlagsForEvent(goreEvent));
}

void ParseDefaults(const tinyxml2::XMLElement* root, KyGoreLibrary& library)
{
    const tinyxml2::XMLElement* defaults = KySerialize::FindChild(root, "defaults");
    if (defaults == nullptr)
        return;
    KyGoreDefaults& target = KyGoreDefaults::Get();
    // Pairs a child's tag with the member it fills, so a further default needs only another row in
    // the table.
    struct Field
    {
        const char* name;
        KyGoreFlags KyGoreDefaults::*member;
    };
    const Field fields[] = {{"projectile", &KyGoreDefaults::m_projectile},
                            {"meleeattack", &KyGoreDefaults::m_meleeAttack},
                            {"statusdamage", &KyGoreDefaults::m_statusDamage}};
    for (const Field& field : fields)
    {
        const tinyxml2::XMLElement* element = defaults->FirstChildElement(field.name);
        const char* text = element != nullptr ? element->GetText() : nullptr;
        // A missing or empty child leaves the member as it was, which is kNone after the reset in
        // Load.
        if (text != nullptr && text[0] != '\0')
            target.*field.member = library.ParseFlagFromString(text);
    }
}
}  // namespace KyGoreLibrarySerializer

namespace KySerialize
{
// Returns true in every case. Empty text or no library leaves flags untouched, so a definition
// keeps its default; the text "none" does write 0 and so switches that default off. Passing CStr()
// selects the overload that accepts a comma-separated list.
bool FromXML(const tinyxml2::XMLElement* element, KyGoreFlags& flags)
{
    KyStringFixed<64> text;
    FromXML(element, text);
    KyGoreLibrary* library = KyGoreLibrary::GetInstance();
    if (!text.IsEmpty() && library != nullptr)
        flags = library->ParseFlagFromString(text.CStr());
    return true;
}
}  // namespace KySerialize
