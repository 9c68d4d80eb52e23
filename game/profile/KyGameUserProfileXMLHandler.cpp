/*
 * Turns the attached profile into XML text and back. LoadFromBuffer parses the text, has
 * ParseVersion read the header values under "user", then ParseProfile and ParseProgressionFlags
 * the game data under "profile"; SaveToString mirrors this with WriteTimestamp, WriteProfile and
 * WriteProgressionFlags. Many values are left out of the text while they hold their default, so a
 * reader's fallback has to match what its writer omits. Bad text or a missing "user", version or
 * "profile" fails the load, while other gaps fall back to a default, keep the old value or are
 * logged. The hooks, shared by all handlers, supply the performance data and a last step after
 * loading.
 */
#include "game/profile/KyGameUserProfileXMLHandler.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "engine/core/KyEncodingUtils.h"
#include "engine/core/KyEngineXMLParsingUtils.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KySerialize.h"
#include "game/profile/KyGameUserProfileXMLHandler_local.h"

namespace
{
// One set for the whole process, replaced as a unit by SetHooks. Members may be null: the places
// here that call one test it first.
KyGameUserProfileXMLHandler::Hooks g_profileXmlHooks;

// Marks a hash that is not set. As a label key it means that there is no cached label, and boss or
// modifier entries holding it are not saved.
constexpr uint32_t kProfileXmlInvalidHash = 0xFFFFFFFFu;

// A null parent gives a null child, so lookups can be nested without tests in between, and the
// readers built on this treat a missing parent like a missing value.
const tinyxml2::XMLElement* ProfileXmlChild(const tinyxml2::XMLElement* parent, const char* name)
{
    return parent != nullptr ? parent->FirstChildElement(name) : nullptr;
}

// Reads the value of the child named name; absent or unreadable keeps it.
template <class T>
bool ProfileXmlRead(const tinyxml2::XMLElement* parent, const char* name, T& value)
{
    const tinyxml2::XMLElement* child = ProfileXmlChild(parent, name);
    // The result tells whether a value was read. Callers that put a default into value beforehand
    // can ignore it.
    return child != nullptr && KySerialize::FromXML(child, value);
}

// Reads like ProfileXmlRead, falling back to the default when absent or unreadable.
template <class T>
T ProfileXmlReadOr(const tinyxml2::XMLElement* parent, const char* name, T fallback)
{
    // The returned bool decides and not the content of value, so anything that a failed parse left
    // in value is dropped in favour of the fallback.
    T value = fallback;
    return ProfileXmlRead(parent, name, value) ? value : fallback;
}

// Every child named name whose text reads as u32, in document order.
void ProfileXmlReadU32List(const tinyxml2::XMLElement* parent, const char* name, std::vector<uint32_t>& out)
{
    // Appends to out without clearing it, so a caller that reuses a vector has to empty it first,
    // as ParseProfile does with hashes.
    for (const tinyxml2::XMLElement* child = ProfileXmlChild(parent, name); child != nullptr;
         child = child->NextSiblingElement(name))
    {
        uint32_t value = 0;
        const char* text = child->GetText();
        // Empty or unreadable entries are skipped and not stored as 0, so the later ones move up:
        // 7, x, 9 gives 7, 9.
        if (text != nullptr && text[0] != '\0' && KySerialize::FromXML(child, value))
            out.push_back(value);
    }
}

template <class T>
bool ProfileXmlWrite(tinyxml2::XMLElement* parent, const char* name, const T& value)
{
    return KySerialize::ToXML(value, parent, name);
}

// Stops at the first item that cannot be written and passes the list to RemoveFailedChild as
// failed. An empty vector still creates the list element, which reads back as an empty list.
bool ProfileXmlWriteU32List(tinyxml2::XMLElement* parent, const char* listName, const char* itemName,
                            const std::vector<uint32_t>& values)
{
    tinyxml2::XMLElement* list = KySerialize::AddNamedChild(parent, listName);
    if (list == nullptr)
        return false;
    for (uint32_t value : values)
    {
        if (!ProfileXmlWrite(list, itemName, value))
            return KySerialize::RemoveFailedChild(list, false);
    }
    return true;
}

// The level grades: the last level's, the one's before it and the best per
// level kind, each three values under "levelgrades". A triple is a list of
// "grade" entries; a missing one reads as zeros, entries past the third are
// ignored.
const char* const kProfileXmlBestGradeKinds[4] = {"standard", "hq", "bonus", "checkpoint"};

void ProfileXmlReadGrades(const tinyxml2::XMLElement* parent, const char* name, uint32_t (&grades)[3])
{
    // The values are collected first and then copied by index, so no old grade remains in the
    // array: a list of 4 and 2 gives 4, 2, 0.
    std::vector<uint32_t> values;
    ProfileXmlReadU32List(ProfileXmlChild(parent, name), "grade", values);
    for (size_t i = 0; i < 3; ++i)
        grades[i] = i < values.size() ? values[i] : 0u;
}

bool ProfileXmlWriteGrades(tinyxml2::XMLElement* parent, const char* name, const uint32_t (&grades)[3])
{
    // Writing nothing counts as success here. As soon as one grade is set all three are written,
    // because the position tells them apart: 0, 5, 0 has to keep its leading 0.
    if (grades[0] == 0 && grades[1] == 0 && grades[2] == 0)
        return true;
    return ProfileXmlWriteU32List(parent, name, "grade", std::vector<uint32_t>(grades, grades + 3));
}

// Visits the "param" children by the hash of their type.
template <class Visit>
void ProfileXmlForEachParam(const tinyxml2::XMLElement* element, const char* function, Visit visit)
{
    for (const tinyxml2::XMLElement* param = ProfileXmlChild(element, "param"); param != nullptr;
         param = param->NextSiblingElement("param"))
    {
        const char* type = param->Attribute("type");
        if (type == nullptr)
        {
            KyLog(kLogError, g_logChannelDefault, function, "failed to parse type");
            continue;
        }
        // The visitor returns false to stop, and the params after it are then not read. For a type
        // it does not know it has to return true, or one extra param would hide those that follow.
        if (!visit(KyHash::Compute(type), param))
            return;
    }
}
}  // namespace

void KyGameUserProfileXMLHandler::SetHooks(const Hooks& hooks) { g_profileXmlHooks = hooks; }
const KyGameUserProfileXMLHandler::Hooks& KyGameUserProfileXMLHandler::GetHooks() { return g_profileXmlHooks; }

// SaveToString subtracts the profile's play-time reference from this, so the reference has to come
// from the same clock, in seconds.
int64_t KyGameUserProfileXMLHandler::Now() { return static_cast<int64_t>(std::time(nullptr)); }

void KyGameUserProfileXMLHandler::CutUserLabel(const char* text, KyStringFixed<64>& out)
{
    if (text == nullptr)
    {
        out.Clear();
        return;
    }
    // Looking one byte past the limit is enough to tell a label that is too long from one that
    // just fits, however long the text is.
    int32_t length = static_cast<int32_t>(strnlen(text, KyGameUserProfile::kUserLabelBytes + 1));
    if (length > KyGameUserProfile::kUserLabelBytes)
    {
        // If the byte at the limit starts a character, the cut falls between two characters and
        // the loop below does not run. If a three-byte character begins two bytes before the
        // limit, its last byte is the one tested, and length goes back by two so that the whole
        // character is left out.
        length = KyGameUserProfile::kUserLabelBytes;
        // Back off over the continuation bytes of a character that the cut
        // would split, and its lead byte, so the label stays valid UTF-8.
        while (length > 0 && (static_cast<uint8_t>(text[length]) & 0xC0) == 0x80)
            --length;
    }
    out.AssignChars(text, length);
}

// Each loop raises the index until its getter gives null, so the lists need no separate count.
void KyGameUserProfileXMLHandler::ClearItemUuids(KyInventory& inventory)
{
    for (int32_t i = 0; KyInventoryItem* item = inventory.GetHatItem(i); ++i)
        item->AsHat()->uuid = KyUuid();
    for (int32_t i = 0; KyInventoryItem* item = inventory.GetGunItem(i); ++i)
        item->AsGun()->uuid = KyUuid();
    for (int32_t i = 0; KyInventoryItem* item = inventory.GetBoostItem(i); ++i)
        item->AsBoost()->uuid = KyUuid();
    for (int32_t i = 0; KyInventoryItem* item = inventory.GetPickupItem(i); ++i)
    {
        // An entry without loot pickup data is passed over, and the loop goes on to the next one.
        if (KyLootPickupItemData* pickup = item->AsPickupItem())
            pickup->uuid = KyUuid();
    }
}

bool KyGameUserProfileXMLHandler::LoadFromBuffer(const char* text, int32_t length)
{
    m_result = 0;
    // The length includes the closing NUL: a text of 10 characters comes with length 11, and the
    // parser is given 10. A length of 1 is an empty text, which the parser rejects, so it ends as
    // kLoadMalformed.
    if (m_profile == nullptr || text == nullptr || length < 1 || text[length - 1] != '\0')
        return false;
    const char* const function = "KyGameUserProfileXMLHandler::LoadFromBuffer";
    tinyxml2::XMLDocument document;
    if (document.Parse(text, static_cast<size_t>(length - 1)) != tinyxml2::XML_SUCCESS)
    {
        m_result |= kLoadMalformed;
        KyLog(kLogError, g_logChannelDefault, function, "Failed to load user profile");
        return false;
    }
    const tinyxml2::XMLElement* user = document.FirstChildElement("user");
    if (user == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, function, "Missing user data in profile");
        m_result |= kLoadNoUser;
        return false;
    }
    // Header values go into the profile as they are read, so a load that then fails for want of a
    // "profile" element leaves them in place.
    if (!ParseVersion(user))
    {
        m_result |= kLoadNoVersion;
        return false;
    }
    const tinyxml2::XMLElement* profile = user->FirstChildElement("profile");
    if (profile == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, function, "Missing game data in profile");
        return false;
    }
    ParseProfile(profile);
    // Called last, so that the hook sees the profile with its header and game data read. A failed
    // load does not reach it.
    if (g_profileXmlHooks.afterLoad != nullptr)
        g_profileXmlHooks.afterLoad(*m_profile);
    return true;
}

// Only the version attribute is required, and its number is not looked at. Everything after it is
// optional and cannot make this function fail.
bool KyGameUserProfileXMLHandler::ParseVersion(const tinyxml2::XMLElement* user)
{
    KyGameUserProfile& profile = *m_profile;
    unsigned version = 0;
    if (user->QueryUnsignedAttribute("version", &version) != tinyxml2::XML_SUCCESS)
    {
        const char* const function = "KyGameUserProfileXMLHandler::ParseVersion";
        KyLog(kLogError, g_logChannelDefault, function, "failed to find param(u32) \"%s\"", "version");
        KyLog(kLogError, g_logChannelDefault, function, "failed to find user attribute '%s', use default profile",
              "version");
        return false;
    }

    const char* const timestampFunction = "KyGameUserProfileXMLHandler::ParseTimestamp";
    ProfileXmlForEachParam(ProfileXmlChild(user, "timestamp"), timestampFunction,
                           [&](uint32_t type, const tinyxml2::XMLElement* param) {
                               const bool create = type == KyHash::Compute("create");
                               if (!create && type != KyHash::Compute("saved"))
                                   return true;
                               int64_t time = 0;
                               if (!KyEngineXMLParsingUtils::ExtractParamValue(time, param, false))
                               {
                                   KyLog(kLogError, g_logChannelDefault, timestampFunction,
                                         create ? "failed to parse create time" : "failed to parse save time");
                                   // False ends the loop over the timestamp params only;
                                   // ParseVersion goes on with the uuid.
                                   return false;
                               }
                               create ? profile.SetCreationTime(time) : profile.SetSaveTime(time);
                               return true;
                           });

    ProfileXmlForEachParam(ProfileXmlChild(user, "uuid"), "KyGameUserProfileXMLHandler::ParseUuid",
                           [&](uint32_t type, const tinyxml2::XMLElement* param) {
                               const char* value = param->Attribute("value");
                               if (type != KyHash::Compute("uuid") || value == nullptr)
                                   return true;
                               KyStringFixed<0> bytes;
                               KyEncodingUtils::Base64Decode(value, bytes);
                               // The copy below takes 16 bytes, so only a value that decodes to
                               // exactly that many is used. Any other leaves the uuid and its
                               // valid mark as they were.
                               if (bytes.Length() == 16)
                               {
                                   std::memcpy(profile.m_uuid.m_data, bytes.CStr(), 16);
                                   profile.m_uuid.m_valid = true;
                               }
                               return true;
                           });

    // Without a readable value the profile keeps the flags it had, and the gap is logged. Friendly
    // fire below is handled the same way.
    unsigned versionFlags = 0;
    const tinyxml2::XMLElement* flagsElement = ProfileXmlChild(user, "profileversionflags");
    if (flagsElement != nullptr && flagsElement->QueryUnsignedAttribute("value", &versionFlags) == tinyxml2::XML_SUCCESS)
        profile.m_profileVersionFlags = versionFlags;
    else
        KyLog(kLogError, g_logChannelDefault, "KyGameUserProfileXMLHandler::ParseProfileVersionFlags",
              "failed to parse profile version flags from XML");

    bool friendlyFire = false;
    const tinyxml2::XMLElement* fireElement = ProfileXmlChild(user, "friendlyfire");
    if (fireElement != nullptr && fireElement->QueryBoolAttribute("value", &friendlyFire) == tinyxml2::XML_SUCCESS)
        profile.SetFriendlyFireEnabled(friendlyFire);
    else
        KyLog(kLogError, g_logChannelDefault, "KyGameUserProfileXMLHandler::ParseFriendlyFireEnabled",
              "failed to parse friendly fire from XML");

    const char* const timeFunction = "KyGameUserProfileXMLHandler::ParseTimePlayed";
    ProfileXmlForEachParam(ProfileXmlChild(user, "timeplayed"), timeFunction,
                           [&](uint32_t type, const tinyxml2::XMLElement* param) {
                               // Here 0 stands for the total, 1 for the level time and 2 for the
                               // non-tutorial level time. A type that matches none leaves -1 and
                               // is passed over without ending the loop.
                               const char* failure = nullptr;
                               int32_t which = -1;
                               if (type == KyHash::Compute("seconds"))
                                   which = 0, failure = "failed to parse time played";
                               else if (type == KyHash::Compute("levelseconds"))
                                   which = 1, failure = "failed to parse level time played";
                               else if (type == KyHash::Compute("ntlevelseconds"))
                                   which = 2, failure = "failed to parse non-tutorial level time played";
                               if (which < 0)
                                   return true;
                               unsigned seconds = 0;
                               if (param->QueryUnsignedAttribute("value", &seconds) != tinyxml2::XML_SUCCESS)
                               {
                                   KyLog(kLogError, g_logChannelDefault, timeFunction, "%s", failure);
                                   return false;
                               }
                               // The offset says how much of the running time is already in the
                               // total. A freshly loaded total contains none of it, so the offset
                               // goes back to 0; an old one would make SaveToString leave out that
                               // many seconds.
                               if (which == 0)
                               {
                                   profile.SetTotalPlayTime(seconds);
                                   profile.SetPlayTimeOffset(0);
                               }
                               else if (which == 1)
                                   profile.SetLevelSeconds(seconds);
                               else
                                   profile.SetNonTutorialLevelSeconds(seconds);
                               return true;
                           });

    const char* const labelFunction = "KyGameUserProfileXMLHandler::ParseUserLabel";
    if (const tinyxml2::XMLElement* label = ProfileXmlChild(user, "userlabel"))
    {
        KyStringFixed<64> text;
        // Goes through CutUserLabel because the text in a save may be longer than a label is
        // allowed to be. An empty element has no text, which gives an empty label.
        CutUserLabel(label->GetText(), text);
        profile.SetUserLabel(text.CStr());
        KyLog(kLogStatus, g_logChannelDefault, labelFunction, "Setting unvalidated user label from save data: '%s'",
              text.CStr());
    }
    // Key and text are of use only together, since the key tells which label the text belongs to.
    // Starting from the invalid mark and an empty string lets one test below catch either of them
    // missing.
    uint32_t key = kProfileXmlInvalidHash;
    KyStringFixed<64> cached;
    ProfileXmlRead(user, "cachedvaluserlabelkey", key);
    ProfileXmlRead(user, "cachedvaluserlabel", cached);
    if (key != kProfileXmlInvalidHash && !cached.IsEmpty())
    {
        profile.SetCachedValidatedUserLabel(key, cached.CStr());
        KyLog(kLogStatus, g_logChannelDefault, labelFunction, "Setting validated user label from save data: '%s'",
              cached.CStr());
    }
    KyStringFixed<64> token;
    if (ProfileXmlRead(user, "stoken", token))
    {
        // WriteTimestamp saves the token only in state 0, so a token that comes from a save gets
        // that state back.
        profile.m_tokenText = token;
        profile.m_tokenState = 0;
    }
    return true;
}

void KyGameUserProfileXMLHandler::ParseProfile(const tinyxml2::XMLElement* element)
{
    KyGameUserProfile& profile = *m_profile;
    const Hooks& hooks = g_profileXmlHooks;

    profile.ClearAwardedItemIds();
    if (const tinyxml2::XMLElement* performance = ProfileXmlChild(element, "performance"))
    {
        if (hooks.readPerformance != nullptr)
            hooks.readPerformance(performance, profile);
    }

    // Cleared once and then filled from two sources: the saved list here, and the modifiers of the
    // loaded node map further down.
    profile.ClearSeenNodeMapModifiers();
    std::vector<uint32_t> hashes;
    ProfileXmlReadU32List(ProfileXmlChild(element, "guidenodemapmodsseen"), "mod", hashes);
    for (uint32_t hash : hashes)
        profile.AddSeenNodeMapModifier(hash);

    // Reading into a fresh object and assigning it afterwards means that a missing "nodemap"
    // element resets the node map instead of keeping the one from before.
    KyGameUserNodeMapInfo nodeMap;
    if (const tinyxml2::XMLElement* nodeMapElement = ProfileXmlChild(element, "nodemap"))
        nodeMap.FromXML(nodeMapElement);
    profile.GetNodeMapInfo() = nodeMap;
    for (const KyGameUserNodeMapInfo::tNodeMapModifier& modifier : nodeMap.GetNodeMapModifiers())
        profile.AddSeenNodeMapModifier(modifier.guideIdHash);
    profile.m_missionsInCurrentRun = ProfileXmlReadOr<uint32_t>(element, "missioncurrun", 0);
    std::vector<KyGameUserNodeMapInfo::tPersistentRuleState> states;
    KyGameUserNodeMapInfo::ReadPersistentStateXML(element, "persnodemapstate", states);
    profile.SetPersistentNodeMapStates(states);

    profile.GetGuideProgress().FromXML(ProfileXmlChild(element, "guide"));
    std::vector<KyGameUserProfile::tGuideEntry> entries;
    const tinyxml2::XMLElement* unclaimed = ProfileXmlChild(ProfileXmlChild(element, "guidevisitunclaimednew"), "items");
    for (const tinyxml2::XMLElement* item = ProfileXmlChild(unclaimed, "item"); item != nullptr;
         item = item->NextSiblingElement("item"))
    {
        unsigned first = 0, second = 0;
        const char* text = item->GetText();
        // An item is two hexadecimal numbers with a comma between them: "1a,2f" gives 26 and 47.
        // Text that does not yield both is dropped.
        if (text != nullptr && std::sscanf(text, "%x,%x", &first, &second) == 2)
            entries.push_back({first, second});
    }
    // Sorted before it is handed over, so the profile's list does not depend on the order of the
    // items in the text.
    std::sort(entries.begin(), entries.end());
    profile.SetGuideVisitUnclaimedNew(entries);

    ParseProgressionFlags(ProfileXmlChild(element, "progressionflags"));

    const struct
    {
        const char* name;
        KyMissionStats* stats;
    } missionStats[] = {{"curmissionstats", &profile.m_currentMissionStats},
                        {"lsmissionstats", &profile.m_levelStartMissionStats}};
    // The reset comes first, so numbers from an earlier load cannot show through where the save
    // has none. ParseMissionStats is called even for a missing element and then gets null.
    for (const auto& entry : missionStats)
    {
        *entry.stats = KyMissionStats();
        ParseMissionStats(ProfileXmlChild(element, entry.name), *entry.stats);
    }
    const struct
    {
        const char* name;
        KyLifetimeStats* stats;
    } lifetimeStats[] = {{"lifetimestats", &profile.m_lifetimeStats},
                         {"lslifetimestats", &profile.m_levelStartLifetimeStats}};
    for (const auto& entry : lifetimeStats)
    {
        ParseLifetimeStats(ProfileXmlChild(element, entry.name), *entry.stats);
    }

    // When the element is missing, all three counts read as 0. The names stand for slots 0, 1 and
    // 2 in the same order as in WriteProfile.
    const tinyxml2::XMLElement* hearts = ProfileXmlChild(element, "lshearts");
    profile.m_levelStartHearts[0] = ProfileXmlReadOr<uint32_t>(hearts, "inventory", 0);
    profile.m_levelStartHearts[1] = ProfileXmlReadOr<uint32_t>(hearts, "ccinv", 0);
    profile.m_levelStartHearts[2] = ProfileXmlReadOr<uint32_t>(hearts, "pcinv", 0);

    const tinyxml2::XMLElement* grades = ProfileXmlChild(element, "levelgrades");
    ProfileXmlReadGrades(grades, "last", profile.m_lastLevelGrades);
    ProfileXmlReadGrades(grades, "prev", profile.m_previousLevelGrades);
    // The index of a kind's name is also its index in m_bestLevelGrades, here and in WriteProfile.
    // Reordering the names would load the grades of existing saves into other kinds.
    const tinyxml2::XMLElement* best = ProfileXmlChild(grades, "best");
    for (int32_t kind = 0; kind < 4; ++kind)
        ProfileXmlReadGrades(best, kProfileXmlBestGradeKinds[kind], profile.m_bestLevelGrades[kind]);

    KyGameUserProfile::tShopUnlocks& shop = profile.m_shopUnlocks;
    // The list reader only appends, so without this reset a second load would add the same unlocks
    // again.
    shop = KyGameUserProfile::tShopUnlocks();
    const tinyxml2::XMLElement* shopElement = ProfileXmlChild(element, "shopunlock");
    ProfileXmlReadU32List(ProfileXmlChild(shopElement, "hats"), "id", shop.hats);
    ProfileXmlReadU32List(ProfileXmlChild(shopElement, "guns"), "hash", shop.guns);
    ProfileXmlReadU32List(ProfileXmlChild(shopElement, "palettes"), "hash", shop.palettes);
    shop.maxShopHearts = ProfileXmlReadOr<uint32_t>(shopElement, "maxshophearts", 0);

    profile.ClearStoryProgressItems();
    const tinyxml2::XMLElement* story = ProfileXmlChild(element, "storyprogitems");
    for (const tinyxml2::XMLElement* item = ProfileXmlChild(story, "storyprogitem"); item != nullptr;
         item = item->NextSiblingElement("storyprogitem"))
    {
        // Declared inside the loop, so an item that lacks its name or value gets an empty text and
        // not the one of the item before it.
        KyStringFixed<64> name, value;
        ProfileXmlRead(item, "name", name);
        ProfileXmlRead(item, "value", value);
        profile.SetStoryProgressItem(name.CStr(), value.CStr());
    }

    profile.ClearInsaneBossCompletions();
    // The vector still holds the modifier hashes read further up. Without the clear they would be
    // added as boss completions too.
    hashes.clear();
    ProfileXmlReadU32List(ProfileXmlChild(ProfileXmlChild(element, "bosscompletion"), "bossinsane"), "hash", hashes);
    for (uint32_t hash : hashes)
        profile.AddInsaneBossCompletion(hash);

    // Everything is emptied before the element is looked for, so a save without an inventory ends
    // with no items and nothing equipped, and not with what the profile held before.
    profile.GetInventory().Clear();
    profile.GetEquippedItems().Reset();
    profile.GetLevelStartEquippedItems().Reset();
    profile.GetSpecialistAlternateGuns().Clear();
    const tinyxml2::XMLElement* inventory = ProfileXmlChild(element, "inventory");
    if (inventory == nullptr)
        KyLog(kLogStatus, g_logChannelDefault, "KyGameUserProfileXMLHandler::ParseProfile",
              "Missing inventory in user profile");
    else
    {
        ParseInventory(inventory, &profile, profile.GetInventory(), &profile.GetEquippedItems(),
                       &profile.GetLevelStartEquippedItems(), &profile.GetSpecialistAlternateGuns(), true);
        // Runs after the parse because it walks the items that are there by then. Hats, guns,
        // boosts and loot pickups of the main inventory end up with blank uuids, whatever the save
        // said.
        ClearItemUuids(profile.GetInventory());
    }
    const struct
    {
        const char* name;
        KyInventory* inventory;
    } further[] = {{"prevcollectediteminventory", &profile.GetPrevCollectedItemInventory()},
                   {"collectediteminventory", &profile.GetCollectedItemInventory()},
                   {"prevspecialiteminventory", &profile.GetPrevSpecialItemInventory()},
                   {"specialiteminventory", &profile.GetSpecialItemInventory()}};
    for (const auto& entry : further)
    {
        // Only the main inventory is read together with equipment and alternate guns, so these
        // lists pass null for them. A list missing from the save reaches ParseInventory as a null
        // element.
        ParseInventory(ProfileXmlChild(element, entry.name), &profile, *entry.inventory, nullptr, nullptr, nullptr,
                       false);
    }
}

void KyGameUserProfileXMLHandler::ParseProgressionFlags(const tinyxml2::XMLElement* flags)
{
    // Without the element nothing below runs, so the flags, balances and difficulty keep the
    // values they had.
    if (flags == nullptr)
        return;
    KyGameUserProfile& profile = *m_profile;
    // The fallback has to be the value that WriteProgressionFlags leaves out: false for flags
    // saved with writeTrue, true for those saved with writeFalse. Changing only one side would
    // flip the flag for every save that lacks it.
    const auto readBool = [flags](const char* name, bool fallback) -> uint8_t {
        return ProfileXmlReadOr<bool>(flags, name, fallback) ? 1 : 0;
    };
    const auto readU32 = [flags](const char* name) { return ProfileXmlReadOr<uint32_t>(flags, name, 0); };
    profile.m_pendingMissionEnd = readBool("pendingmissionend", false);
    profile.m_pendingMissionCompleteRewards = readBool("pendingmissioncompleterewards", false);
    profile.m_pendingMissionFailCollect = readBool("pendingmissionfailcollect", false);
    profile.m_missionsCompleted = readU32("nummissionscompleted");
    profile.m_hqsCompleted = readU32("numhqscompleted");
    // A count of 0, which is also what a missing element gives, takes the mission count instead: 5
    // missions and no "numhqscompleted" load as 5.
    if (profile.m_hqsCompleted == 0)
        profile.m_hqsCompleted = profile.m_missionsCompleted;
    profile.m_levelsCompleted = readU32("numlevelscompleted");
    profile.m_levelsFailed = readU32("numlevelsfailed");
    profile.m_tutorialCompleted = readBool("tutcompleted", true);
    profile.m_tutorialLevelCompleted = readBool("tutlevelcompleted", false);
    profile.m_viewNodeMap = readBool("viewnodemap", true);
    profile.m_viewedLockboxLevelVideo = readBool("viewedlockboxlevelvideo", true);
    profile.m_viewObjective = readBool("viewobjective", true);
    profile.m_viewedBonus = readBool("viewedbonus", true);
    profile.m_viewedLootBoxPrompt = readBool("viewedlootboxprompt", true);
    profile.m_viewedMothershipCoinPrompt = readBool("viewedmothershipcoinprompt", true);
    profile.m_viewedFirstLevelVideo = readBool("viewedfirstlevelvideo", true);
    // Only the two low bits are rebuilt from the text and the others stay as they are: a stored 7
    // becomes 4 when neither element is present.
    uint8_t bits = static_cast<uint8_t>(profile.m_surveyAndCoinBits & ~3u);
    bits |= readBool("completedbeta1survey", false) ? 1 : 0;
    bits |= readBool("mcenabled", false) ? 2 : 0;
    profile.m_surveyAndCoinBits = bits;
    // Balances are capped on the way in, so a larger number in the text loads as the maximum.
    profile.m_currency = std::min(ProfileXmlReadOr<uint64_t>(flags, "currency", 0), KyGameUserProfile::kMaxCurrency);
    // The unset mark is recognised before the cap is applied and passes through unchanged, so "no
    // level-start balance" stays distinct from a real amount.
    const uint64_t levelStart = ProfileXmlReadOr<uint64_t>(flags, "lscurrency", KyGameUserProfile::kUnsetCurrency);
    profile.m_levelStartCurrency =
        levelStart == KyGameUserProfile::kUnsetCurrency ? levelStart : std::min(levelStart, KyGameUserProfile::kMaxCurrency);
    profile.m_mothershipCoins =
        std::min(ProfileXmlReadOr<uint64_t>(flags, "mothcoins", 0), KyGameUserProfile::kMaxMothershipCoins);
    profile.m_itemsBought = readU32("numitemsbought");
    profile.m_itemsSold = readU32("numitemssold");
    // A negative time in the text loads as 0.
    profile.m_baseAggressionTime = std::max(ProfileXmlReadOr<float>(flags, "baseaggressiontime", 0.0f), 0.0f);
    profile.m_miscFlags = readU32("miscflags");
    profile.m_lastMissionCompleted = readBool("lastmissioncompleted", false);
    // The field is one byte and is saved from that byte, so a number written by
    // WriteProgressionFlags fits the cast.
    profile.m_maxCompletedBonusWaves = static_cast<uint8_t>(readU32("maxcompbonuswaves"));
    // How the mission was left on its map (1 the node map, 2 the player setup
    // screen before it); any other value reads as 0, not left there.
    const uint32_t nodeMapMode = readU32("nodemapmode");
    profile.SetNodeMapMode(nodeMapMode == 1 || nodeMapMode == 2 ? uint8_t(nodeMapMode) : 0);
    profile.m_convertedItemsRemoved = readU32("convitemsremoved");
    profile.m_convertedSpecialItemsRemoved = readU32("convspecitemsremoved");
    profile.m_conversionSeed = readU32("convitemsseed");
    KyGameUserProfile::tLockboxLevelData& lockbox = profile.m_lockboxLevelData;
    // Starts from an empty record, because the list reader appends and the element may be missing.
    lockbox = KyGameUserProfile::tLockboxLevelData();
    const tinyxml2::XMLElement* lockboxElement = ProfileXmlChild(flags, "postmisslockboxlevdata");
    lockbox.seed = ProfileXmlReadOr<uint32_t>(lockboxElement, "seed", 0);
    ProfileXmlReadU32List(ProfileXmlChild(lockboxElement, "items"), "item", lockbox.items);
    ProfileXmlReadU32List(ProfileXmlChild(lockboxElement, "itemsv3"), "itemv3", lockbox.itemsV3);
    KyStringFixed<64> name;
    // Permadeath needs the element to be readable and its text to match exactly. Any other text,
    // "permakeep" among them, gives 0.
    profile.m_permadeathMode = ProfileXmlRead(flags, "pd", name) && name.EqualsCString("permadeath") ? 1 : 0;
    // ProfileXmlRead leaves name alone when the element is absent, so without this the text of
    // "pd" would be tested as the difficulty.
    name.Clear();
    ProfileXmlRead(flags, "diffcat", name);
    // Any text other than "easy" and "insane" gives 1, and so does a missing element. The writer
    // uses "default" for that category.
    profile.SetDifficultyCategory(name.EqualsCString("easy") ? 0 : name.EqualsCString("insane") ? 2 : 1);
}

// The document is built in memory and out is assigned only at the end, so a failed save leaves out
// as it was. Saving also changes the profile: unless kSaveKeepTimes is set, running play time is
// added to the stored total and stays there after a success.
bool KyGameUserProfileXMLHandler::SaveToString(KyStringFixed<0>& out, int32_t /*slot*/, uint32_t flags)
{
    if (m_profile == nullptr)
        return false;
    KyGameUserProfile& profile = *m_profile;
    const char* const function = "KyGameUserProfileXMLHandler::SaveToString";
    tinyxml2::XMLDocument document;
    document.InsertEndChild(document.NewDeclaration());

    const int64_t total = profile.GetTotalPlayTime();
    const int64_t offset = profile.GetPlayTimeOffset();
    const bool fold = (flags & kSaveKeepTimes) == 0;
    if (fold && profile.GetPlayTimeReference() != 0)
    {
        // The part of the time since the reference that is folded into the
        // total stays as the offset, so that a later fold from the same
        // reference (a save for peers, then the file save) adds only what
        // came after it.
        const int64_t since = Now() - profile.GetPlayTimeReference();
        // With a total of 100, offset 0 and a reference 30 seconds ago, the result is total 130
        // and offset 30. A save ten seconds later finds 40 since the reference, adds only 10 and
        // ends at 140 and 40. If the clock was set back and since is not above the offset, nothing
        // is added and the total does not shrink.
        const int64_t elapsed = offset < since ? since - offset : 0;
        profile.SetTotalPlayTime(total + elapsed);
        profile.SetPlayTimeOffset(offset + elapsed);
    }
    // Each failing exit after the fold has to call this, so that a save that gave no text leaves
    // the play time as it found it. Without a fold there is nothing to put back.
    const auto restore = [&]() {
        if (fold)
        {
            profile.SetTotalPlayTime(total);
            profile.SetPlayTimeOffset(offset);
        }
    };

    tinyxml2::XMLElement* user = document.NewElement("user");
    // The document owns its nodes, so the early exits have nothing to free.
    if (user == nullptr || document.InsertEndChild(user) == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, function, "failed to create user element '%s'", "user");
        restore();
        return false;
    }
    // Has to come after the fold above, because it writes the total play time.
    WriteTimestamp(user);
    tinyxml2::XMLElement* profileElement = KySerialize::AddNamedChild(user, "profile");
    if (profileElement == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, function, "failed to create game data element '%s'", "profile");
        restore();
        return false;
    }
    WriteProfile(profileElement, flags);
    tinyxml2::XMLPrinter printer;
    document.Print(&printer);
    if (printer.CStr() == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, function, "Saving profile to string failed");
        restore();
        return false;
    }
    // The printer's size counts the closing NUL, which is taken off here. LoadFromBuffer wants it
    // counted, so the text goes back in with its length plus 1.
    out.AssignChars(printer.CStr(), printer.CStrSize() > 0 ? printer.CStrSize() - 1 : 0);
    return true;
}

void KyGameUserProfileXMLHandler::WriteTimestamp(tinyxml2::XMLElement* user)
{
    using namespace KyEngineXMLParsingUtils;
    KyGameUserProfile& profile = *m_profile;
    // ParseVersion rejects a save without this attribute, so it has to be written even though the
    // number is not used on load.
    user->SetAttribute("version", 0u);
    if (tinyxml2::XMLElement* timestamp = KySerialize::AddNamedChild(user, "timestamp"))
    {
        WriteParamValue(timestamp, "create", static_cast<uint64_t>(profile.GetCreationTime()));
        WriteParamValue(timestamp, "saved", static_cast<uint64_t>(profile.GetSaveTime()));
    }
    if (tinyxml2::XMLElement* uuid = KySerialize::AddNamedChild(user, "uuid"))
    {
        KyStringFixed<0> text;
        // The whole array is encoded as Base64 text. ParseVersion takes it back only if it decodes
        // to 16 bytes, so the two have to agree on that size.
        KyEncodingUtils::Base64Encode(profile.m_uuid.m_data, sizeof(profile.m_uuid.m_data), text);
        WriteParamValue(uuid, "uuid", text.CStr());
    }
    if (tinyxml2::XMLElement* versionFlags = KySerialize::AddNamedChild(user, "profileversionflags"))
        versionFlags->SetAttribute("value", profile.m_profileVersionFlags);
    if (tinyxml2::XMLElement* friendlyFire = KySerialize::AddNamedChild(user, "friendlyfire"))
        friendlyFire->SetAttribute("value", profile.IsFriendlyFireEnabled());
    if (tinyxml2::XMLElement* timePlayed = KySerialize::AddNamedChild(user, "timeplayed"))
    {
        WriteParamValue(timePlayed, "seconds", static_cast<uint64_t>(profile.GetTotalPlayTime()));
        WriteParamValue(timePlayed, "levelseconds", static_cast<uint64_t>(profile.GetLevelSeconds()));
        WriteParamValue(timePlayed, "ntlevelseconds", static_cast<uint64_t>(profile.GetNonTutorialLevelSeconds()));
    }
    if (profile.GetUserLabel()[0] != '\0')
        ProfileXmlWrite(user, "userlabel", profile.GetUserLabel());
    // These are the conditions that ParseVersion also applies, so the key is not saved without its
    // text, nor the text without its key.
    if (profile.GetCachedValidatedUserLabelKey() != kProfileXmlInvalidHash &&
        profile.GetCachedValidatedUserLabel()[0] != '\0')
    {
        ProfileXmlWrite(user, "cachedvaluserlabelkey", profile.GetCachedValidatedUserLabelKey());
        ProfileXmlWrite(user, "cachedvaluserlabel", profile.GetCachedValidatedUserLabel());
    }
    if (profile.m_tokenState == 0 && !profile.m_tokenText.IsEmpty())
        ProfileXmlWrite(user, "stoken", profile.m_tokenText.CStr());
}

// A section that cannot be written is dropped, cut short or logged, and the ones after it still
// follow. Nothing is reported to SaveToString, so its success does not prove that every section is
// in the text.
void KyGameUserProfileXMLHandler::WriteProfile(tinyxml2::XMLElement* element, uint32_t flags)
{
    KyGameUserProfile& profile = *m_profile;
    const Hooks& hooks = g_profileXmlHooks;
    const char* const function = "KyGameUserProfileXMLHandler::WriteProfile";

    if (hooks.writePerformance != nullptr)
    {
        tinyxml2::XMLElement* performance = KySerialize::AddNamedChild(element, "performance");
        // The null test stands before the call, so the hook is not run without an element. Its
        // outcome goes to RemoveFailedChild, whose result decides whether the failure is logged.
        if (!KySerialize::RemoveFailedChild(performance, performance != nullptr && hooks.writePerformance(performance, profile)))
            KyLog(kLogError, g_logChannelDefault, function, "Failed to write performance meter data.");
    }
    {
        const struct
        {
            const char* name;
            KyInventory* inventory;
            bool main;
        } inventories[] = {{"inventory", &profile.GetInventory(), true},
                           {"prevcollectediteminventory", &profile.GetPrevCollectedItemInventory(), false},
                           {"collectediteminventory", &profile.GetCollectedItemInventory(), false},
                           {"prevspecialiteminventory", &profile.GetPrevSpecialItemInventory(), false},
                           {"specialiteminventory", &profile.GetSpecialItemInventory(), false}};
        for (const auto& entry : inventories)
        {
            tinyxml2::XMLElement* child = KySerialize::AddNamedChild(element, entry.name);
            // Only the main inventory passes the equipment and the awarded item ids, as only that
            // one is read back with equipment. The peer setting applies to every list.
            const bool written =
                child != nullptr &&
                WriteInventory(child, profile, *entry.inventory, entry.main ? &profile.GetEquippedItems() : nullptr,
                               entry.main ? &profile.GetLevelStartEquippedItems() : nullptr,
                               entry.main ? &profile.GetAwardedItemIds() : nullptr, (flags & kSaveForPeers) != 0);
            if (!written)
                KyLog(kLogError, g_logChannelDefault, function, "Failed to write inventory.");
        }
    }

    tinyxml2::XMLElement* nodeMap = KySerialize::AddNamedChild(element, "nodemap");
    // The mission count of the run and the persistent rule states go with the node map. If the map
    // cannot be written they are left out too, and on load the count then reads as 0.
    if (KySerialize::RemoveFailedChild(nodeMap, nodeMap != nullptr && profile.GetNodeMapInfo().ToXML(nodeMap)))
    {
        ProfileXmlWrite(element, "missioncurrun", profile.m_missionsInCurrentRun);
        KyGameUserNodeMapInfo::WritePersistentStateXML(element, "persnodemapstate",
                                                       profile.GetPersistentNodeMapStates());
    }
    else
        KyLog(kLogError, g_logChannelDefault, function, "Failed to write node map info.");

    tinyxml2::XMLElement* guide = KySerialize::AddNamedChild(element, "guide");
    KySerialize::RemoveFailedChild(guide, guide != nullptr && profile.GetGuideProgress().ToXML(guide));
    if (tinyxml2::XMLElement* unclaimed = KySerialize::AddNamedChild(element, "guidevisitunclaimednew"))
    {
        if (tinyxml2::XMLElement* items = KySerialize::AddNamedChild(unclaimed, "items"))
        {
            for (const KyGameUserProfile::tGuideEntry& entry : profile.GetGuideVisitUnclaimedNew())
            {
                // Two 32-bit numbers take up to 8 hexadecimal digits each, which with the comma
                // and the NUL makes 18 bytes, so 24 are enough.
                char text[24];
                std::snprintf(text, sizeof(text), "%x,%x", entry.first, entry.second);
                // The cast makes the template see a C string; otherwise it would be instantiated
                // for an array of 24 characters.
                ProfileXmlWrite(items, "item", static_cast<const char*>(text));
            }
        }
    }

    WriteProgressionFlags(element);

    const struct
    {
        const char* name;
        const KyMissionStats* stats;
    } missionStats[] = {{"curmissionstats", &profile.m_currentMissionStats},
                        {"lsmissionstats", &profile.m_levelStartMissionStats}};
    // A statistics writer that stops leaves what it wrote; the profile is
    // saved all the same.
    for (const auto& entry : missionStats)
        WriteMissionStats(KySerialize::AddNamedChild(element, entry.name), *entry.stats);
    const struct
    {
        const char* name;
        const KyLifetimeStats* stats;
    } lifetimeStats[] = {{"lifetimestats", &profile.m_lifetimeStats},
                         {"lslifetimestats", &profile.m_levelStartLifetimeStats}};
    for (const auto& entry : lifetimeStats)
        WriteLifetimeStats(KySerialize::AddNamedChild(element, entry.name), *entry.stats);

    const uint32_t* hearts = profile.m_levelStartHearts;
    // Zero counts are left out, and with three zeros the element as well, because ParseProfile
    // reads whatever is missing as 0.
    if (hearts[0] != 0 || hearts[1] != 0 || hearts[2] != 0)
    {
        if (tinyxml2::XMLElement* child = KySerialize::AddNamedChild(element, "lshearts"))
        {
            const char* const names[] = {"inventory", "ccinv", "pcinv"};
            for (int32_t i = 0; i < 3; ++i)
            {
                if (hearts[i] != 0)
                    ProfileXmlWrite(child, names[i], hearts[i]);
            }
        }
    }

    // All grades are looked through before anything is created, so a profile without grades gets
    // no "levelgrades" element.
    bool anyGrade = false;
    for (int32_t g = 0; g < 3; ++g)
    {
        anyGrade = anyGrade || profile.m_lastLevelGrades[g] != 0 || profile.m_previousLevelGrades[g] != 0;
        for (int32_t kind = 0; kind < 4; ++kind)
            anyGrade = anyGrade || profile.m_bestLevelGrades[kind][g] != 0;
    }
    if (anyGrade)
    {
        tinyxml2::XMLElement* grades = KySerialize::AddNamedChild(element, "levelgrades");
        tinyxml2::XMLElement* best = grades != nullptr ? KySerialize::AddNamedChild(grades, "best") : nullptr;
        // A null best also covers a null grades, because best is created under it, and the && then
        // stops before either is used.
        bool written = best != nullptr && ProfileXmlWriteGrades(grades, "last", profile.m_lastLevelGrades) &&
                       ProfileXmlWriteGrades(grades, "prev", profile.m_previousLevelGrades);
        for (int32_t kind = 0; kind < 4 && written; ++kind)
            written = ProfileXmlWriteGrades(best, kProfileXmlBestGradeKinds[kind], profile.m_bestLevelGrades[kind]);
        // One triple that fails gives up the whole element. A partly written one would load with
        // zeros for the missing grades, as if they had never been earned.
        if (!KySerialize::RemoveFailedChild(grades, written))
            KyLog(kLogError, g_logChannelDefault, function, "Failed to write level grades.");
    }

    const KyGameUserProfile::tShopUnlocks& shop = profile.m_shopUnlocks;
    if (!shop.hats.empty() || !shop.guns.empty() || !shop.palettes.empty() || shop.maxShopHearts != 0)
    {
        if (tinyxml2::XMLElement* child = KySerialize::AddNamedChild(element, "shopunlock"))
        {
            // An empty list is skipped and counts as written. A list that fails stops the lists
            // after it and the heart count, while those written before it stay.
            const bool written = (shop.hats.empty() || ProfileXmlWriteU32List(child, "hats", "id", shop.hats)) &&
                                 (shop.guns.empty() || ProfileXmlWriteU32List(child, "guns", "hash", shop.guns)) &&
                                 (shop.palettes.empty() ||
                                  ProfileXmlWriteU32List(child, "palettes", "hash", shop.palettes));
            if (written && shop.maxShopHearts != 0)
                ProfileXmlWrite(child, "maxshophearts", shop.maxShopHearts);
        }
    }

    if (tinyxml2::XMLElement* story = KySerialize::AddNamedChild(element, "storyprogitems"))
    {
        for (int32_t i = 0; i < profile.GetStoryProgressItemCount(); ++i)
        {
            const char* name = profile.GetStoryProgressItemName(i);
            const char* value = profile.GetStoryProgressItemValue(i);
            // An item without a name or a value is not saved. A write that fails further down ends
            // the loop, and the items saved until then are kept.
            if (name[0] == '\0' || value[0] == '\0')
                continue;
            tinyxml2::XMLElement* item = KySerialize::AddNamedChild(story, "storyprogitem");
            if (!KySerialize::RemoveFailedChild(item, item != nullptr && ProfileXmlWrite(item, "name", name) &&
                                                          ProfileXmlWrite(item, "value", value)))
                break;
        }
    }

    if (tinyxml2::XMLElement* bosses = KySerialize::AddNamedChild(element, "bosscompletion"))
    {
        // The outer element is written even without completions, the inner one only when there is
        // at least one.
        if (profile.GetInsaneBossCompletionCount() > 0)
        {
            if (tinyxml2::XMLElement* insane = KySerialize::AddNamedChild(bosses, "bossinsane"))
            {
                for (int32_t i = 0; i < profile.GetInsaneBossCompletionCount(); ++i)
                {
                    const uint32_t hash = static_cast<uint32_t>(profile.GetInsaneBossCompletion(i));
                    // An entry that holds the invalid mark is not written, so it does not come
                    // back on load. The modifiers below are filtered the same way.
                    if (hash != kProfileXmlInvalidHash)
                        ProfileXmlWrite(insane, "hash", hash);
                }
            }
        }
    }

    if (profile.GetSeenNodeMapModifierCount() > 0)
    {
        if (tinyxml2::XMLElement* seen = KySerialize::AddNamedChild(element, "guidenodemapmodsseen"))
        {
            for (int32_t i = 0; i < profile.GetSeenNodeMapModifierCount(); ++i)
            {
                const uint32_t hash = static_cast<uint32_t>(profile.GetSeenNodeMapModifier(i));
                if (hash != kProfileXmlInvalidHash)
                    ProfileXmlWrite(seen, "mod", hash);
            }
        }
    }
}

void KyGameUserProfileXMLHandler::WriteProgressionFlags(tinyxml2::XMLElement* element)
{
    const KyGameUserProfile& profile = *m_profile;
    tinyxml2::XMLElement* flags = KySerialize::AddNamedChild(element, "progressionflags");
    if (flags == nullptr)
        return;
    const auto writeTrue = [flags](const char* name, uint8_t value) {
        if (value != 0)
            ProfileXmlWrite(flags, name, true);
    };
    // Meant for flags that ParseProgressionFlags reads as true when they are absent. Saving such a
    // flag with writeTrue would lose a false, which would then load as true.
    const auto writeFalse = [flags](const char* name, uint8_t value) {
        if (value == 0)
            ProfileXmlWrite(flags, name, false);
    };
    // The 64-bit parameter lets one helper serve bytes, 32-bit counters and the balances. A 0
    // needs no element, as the readers of these values start from 0.
    const auto writeNonZero = [flags](const char* name, uint64_t value) {
        if (value != 0)
            ProfileXmlWrite(flags, name, value);
    };
    writeTrue("pendingmissionend", profile.m_pendingMissionEnd);
    writeTrue("pendingmissioncompleterewards", profile.m_pendingMissionCompleteRewards);
    writeTrue("pendingmissionfailcollect", profile.m_pendingMissionFailCollect);
    writeNonZero("nummissionscompleted", profile.m_missionsCompleted);
    writeNonZero("numhqscompleted", profile.m_hqsCompleted);
    writeNonZero("numlevelscompleted", profile.m_levelsCompleted);
    writeNonZero("numlevelsfailed", profile.m_levelsFailed);
    writeFalse("tutcompleted", profile.m_tutorialCompleted);
    writeTrue("tutlevelcompleted", profile.m_tutorialLevelCompleted);
    writeFalse("viewnodemap", profile.m_viewNodeMap);
    writeFalse("viewedlockboxlevelvideo", profile.m_viewedLockboxLevelVideo);
    writeFalse("viewobjective", profile.m_viewObjective);
    writeFalse("viewedbonus", profile.m_viewedBonus);
    writeFalse("viewedlootboxprompt", profile.m_viewedLootBoxPrompt);
    writeFalse("viewedmothershipcoinprompt", profile.m_viewedMothershipCoinPrompt);
    writeFalse("viewedfirstlevelvideo", profile.m_viewedFirstLevelVideo);
    // The mask leaves 0 or 1 here and 0 or 2 on the next line. The helper only tests for non-zero,
    // so either bit is saved as true.
    writeTrue("completedbeta1survey", profile.m_surveyAndCoinBits & 1);
    writeTrue("mcenabled", profile.m_surveyAndCoinBits & 2);
    writeNonZero("currency", profile.m_currency);
    // A level-start balance of 0 is a balance: only the unset value is left
    // out, so that restoring the level start gives back 0 and not the maximum.
    if (profile.m_levelStartCurrency != KyGameUserProfile::kUnsetCurrency)
        ProfileXmlWrite(flags, "lscurrency", profile.m_levelStartCurrency);
    writeNonZero("mothcoins", profile.m_mothershipCoins);
    writeNonZero("numitemsbought", profile.m_itemsBought);
    writeNonZero("numitemssold", profile.m_itemsSold);
    if (profile.m_baseAggressionTime != 0.0f)
        ProfileXmlWrite(flags, "baseaggressiontime", profile.m_baseAggressionTime);
    writeNonZero("miscflags", profile.m_miscFlags);
    writeTrue("lastmissioncompleted", profile.m_lastMissionCompleted);
    writeNonZero("maxcompbonuswaves", profile.m_maxCompletedBonusWaves);
    writeNonZero("nodemapmode", profile.GetNodeMapMode());
    writeNonZero("convitemsremoved", profile.m_convertedItemsRemoved);
    writeNonZero("convspecitemsremoved", profile.m_convertedSpecialItemsRemoved);
    writeNonZero("convitemsseed", profile.m_conversionSeed);
    // The element and both lists are written even when they are empty; only the seed is left out
    // at 0.
    if (tinyxml2::XMLElement* lockbox = KySerialize::AddNamedChild(flags, "postmisslockboxlevdata"))
    {
        const KyGameUserProfile::tLockboxLevelData& data = profile.m_lockboxLevelData;
        if (data.seed != 0)
            ProfileXmlWrite(lockbox, "seed", data.seed);
        ProfileXmlWriteU32List(lockbox, "items", "item", data.items);
        ProfileXmlWriteU32List(lockbox, "itemsv3", "itemv3", data.itemsV3);
    }
    // Mode and difficulty are spelled out in every save and not left to the reader's fallback. A
    // mode other than 1 is saved as "permakeep", which loads as 0.
    ProfileXmlWrite(flags, "pd", profile.m_permadeathMode == 1 ? "permadeath" : "permakeep");
    const uint32_t difficulty = profile.GetDifficultyCategory();
    ProfileXmlWrite(flags, "diffcat", difficulty == 0 ? "easy" : difficulty == 2 ? "insane" : "default");
}
