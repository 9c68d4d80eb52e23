/*
 * Packs and unpacks a mission's session messages as fixed-layout byte buffers and builds the
 * numbered list of entity templates. A writer fills the header and then puts fields at fixed
 * offsets behind it; its reader passes the message through CheckReceived and reads the same
 * offsets, so a layout change has to be made on both sides. Player statistics and quirk values
 * travel straight out of and into KyPostLevelStatsData records. For templates,
 * BuildLevelTemplateNames fixes the order of the names and RegisterTemplateIds then turns
 * positions in that list into one-byte ids.
 */
#include "game/flow/KyRunMissionMessages.h"

#include <cstring>

#include "engine/core/KyLog.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/data/KyAiDirectorSettings.h"
#include "game/data/KyGameSessionIdRegistry.h"
#include "game/data/KyHazardLibrary.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "game/data/KyArmoryLibrary.h"
#include "net/KyNetLog.h"
#include "game/flow/KyGameFlow_local.h"

namespace KyRunMissionMessages
{
namespace
{
constexpr uint32_t kHeader = KyGameSessionMessageDefs::kHeaderSize;

// A received message of the given type whose header promises at least size
// bytes; anything else is logged and refused.
bool CheckReceived(const uint8_t* message, uint8_t type, uint32_t size, const char* function)
{
    if (message == nullptr)
        return false;
    const uint32_t claimed = KyGameSessionMessageDefs::ReadSize(message);
    const uint8_t actualType = KyGameSessionMessageDefs::ReadType(message);
    // A longer message passes and its extra bytes are ignored. Readers of padded messages use this
    // to ask only for the bytes they read, not for the whole size.
    if (actualType != type || claimed < size)
    {
        KyLog(kLogError, g_logChannelDefault, function, "Dropped message %u of %u bytes (type %u needs %u)",
              uint32_t(actualType), claimed, uint32_t(type), size);
        return false;
    }
    return true;
}

}  // namespace

void AddTemplateNameOnce(std::vector<KyStringFixed<64>>& out, const char* name)
{
    if (name == nullptr || name[0] == '\0')
        return;
    // A linear, case-sensitive search, so the first occurrence keeps its place in the list and
    // later ones do not shift it.
    for (const auto& existing : out)
        if (std::strcmp(existing.CStr(), name) == 0)
            return;
    out.emplace_back(name);
}

namespace
{
// Offsets count from the end of the header. Ten bytes of fixed fields come first, then 63 cells at
// 10, 63 cells at 136 and 71 cells at 262, which ends the body at 404.
constexpr uint32_t kMiniMapFirstAt = 10;
constexpr uint32_t kMiniMapSecondAt = kMiniMapFirstAt + 2 * MiniMap::kFirstCells;
constexpr uint32_t kMiniMapThirdAt = kMiniMapSecondAt + 2 * MiniMap::kSecondCells;
static_assert(kHeader + kMiniMapThirdAt + 2 * MiniMap::kThirdCells == kMiniMapSize, "171 is 404 bytes after its header");

void PutMiniMapCells(uint8_t* at, const MiniMapCell* cells, uint32_t count)
{
    // The cell {5, 2} becomes the word 0x0502, which lies in the message as the bytes 02 05.
    // GetMiniMapCells splits the word the same way round.
    for (uint32_t i = 0; i < count; ++i)
        KyNetBytes::PutU16(at + 2 * i, (uint32_t(cells[i].first) << 8) | cells[i].second);
}

void GetMiniMapCells(const uint8_t* at, MiniMapCell* cells, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t word = KyNetBytes::GetU16(at + 2 * i);
        cells[i].first = uint8_t(word >> 8);
        cells[i].second = uint8_t(word);
    }
}

// Limits a received count to the array that will hold the cells, so the copy loop that uses it
// cannot run past the end. A count of 80 for the second list becomes 63, and the message is still
// accepted with the cells that fit.
uint8_t ClampedCount(uint8_t count, uint32_t capacity, const char* list)
{
    if (count <= capacity)
        return count;
    KyLog(kLogWarning, g_logChannelDefault, "KyRunMissionMessages::ReadMiniMap",
          "The %s list claims %u cells of %u: clamped", list, uint32_t(count), capacity);
    return uint8_t(capacity);
}
}  // namespace

void WriteMiniMap(const MiniMap& body, uint8_t (&message)[kMiniMapSize])
{
    // Zeroing first gives the cells past the counts their defined value of 0, since the calls
    // below write only the used part of the second and third lists.
    std::memset(message, 0, sizeof(message));
    KyGameSessionMessageDefs::WriteHeader(message, kMsgMiniMap, sizeof(message));
    uint8_t* at = message + kHeader;
    KyNetBytes::PutU32(at, body.mapValue);
    at[4] = body.width;
    at[5] = body.height;
    at[6] = uint8_t(body.secondCount < MiniMap::kSecondCells ? body.secondCount : MiniMap::kSecondCells);
    at[7] = body.mapByte;
    at[8] = uint8_t(body.thirdCount < MiniMap::kThirdCells ? body.thirdCount : MiniMap::kThirdCells);
    // A limit of 300 travels as 255, so the receiver cannot tell it from a true 255.
    at[9] = uint8_t(body.limit < 255u ? body.limit : 255u);
    PutMiniMapCells(at + kMiniMapFirstAt, body.first, MiniMap::kFirstCells);
    // Uses the count already clamped into the message instead of body.secondCount, so the number
    // of cells written agrees with the number announced and stays within the list's space.
    PutMiniMapCells(at + kMiniMapSecondAt, body.second, at[6]);
    PutMiniMapCells(at + kMiniMapThirdAt, body.third, at[8]);
}

bool ReadMiniMap(const uint8_t* message, MiniMap& out)
{
    if (!CheckReceived(message, kMsgMiniMap, kMiniMapSize, "KyRunMissionMessages::ReadMiniMap"))
        return false;
    const uint8_t* at = message + kHeader;
    // Resets the caller's record only once the message is accepted: a refused message leaves it as
    // it was, and an accepted one leaves no cells of an earlier map behind the new counts.
    out = MiniMap();
    out.mapValue = KyNetBytes::GetU32(at);
    out.width = at[4];
    out.height = at[5];
    out.secondCount = ClampedCount(at[6], MiniMap::kSecondCells, "second");
    out.mapByte = at[7];
    out.thirdCount = ClampedCount(at[8], MiniMap::kThirdCells, "third");
    out.limit = at[9];
    GetMiniMapCells(at + kMiniMapFirstAt, out.first, MiniMap::kFirstCells);
    GetMiniMapCells(at + kMiniMapSecondAt, out.second, out.secondCount);
    GetMiniMapCells(at + kMiniMapThirdAt, out.third, out.thirdCount);
    return true;
}

void WriteHostInLevel(const InLevel& body, uint8_t (&message)[kHostInLevelSize])
{
    // The body uses 9 bytes after the header and the message has 16, so the last three are padding
    // and would otherwise carry whatever the caller's buffer held.
    std::memset(message, 0, sizeof(message));
    KyGameSessionMessageDefs::WriteHeader(message, kMsgHostInLevel, sizeof(message));
    KyNetBytes::PutU32(message + kHeader, uint32_t(body.seed));
    KyNetBytes::PutU32(message + kHeader + 4, uint32_t(body.frame));
    message[kHeader + 8] = body.usersMask;
}

void WriteClientInLevel(const InLevel& body, uint8_t (&message)[kClientInLevelSize])
{
    std::memset(message, 0, sizeof(message));
    KyGameSessionMessageDefs::WriteHeader(message, kMsgClientInLevel, sizeof(message));
    // Without a seed the frame moves up to offset 0 and the mask to offset 4, so the host and
    // client forms cannot share a reader.
    KyNetBytes::PutU32(message + kHeader, uint32_t(body.frame));
    message[kHeader + 4] = body.usersMask;
}

bool ReadHostInLevel(const uint8_t* message, InLevel& out)
{
    // Asks for the 13 bytes that are read and not for the padded 16.
    if (!CheckReceived(message, kMsgHostInLevel, kHeader + 9, "KyRunMissionMessages::ReadHostInLevel"))
        return false;
    out.seed = int32_t(KyNetBytes::GetU32(message + kHeader));
    out.frame = int32_t(KyNetBytes::GetU32(message + kHeader + 4));
    out.usersMask = message[kHeader + 8];
    return true;
}

bool ReadClientInLevel(const uint8_t* message, InLevel& out)
{
    if (!CheckReceived(message, kMsgClientInLevel, kHeader + 5, "KyRunMissionMessages::ReadClientInLevel"))
        return false;
    // The client's form carries no seed; 0 replaces whatever the caller's record held.
    out.seed = 0;
    out.frame = int32_t(KyNetBytes::GetU32(message + kHeader));
    out.usersMask = message[kHeader + 4];
    return true;
}

void WriteHeaderOnly(uint8_t type, uint8_t (&message)[kHeaderOnlySize])
{
    std::memset(message, 0, sizeof(message));
    KyGameSessionMessageDefs::WriteHeader(message, type, sizeof(message));
}

void WriteMask(uint8_t type, uint32_t mask, uint8_t (&message)[kMaskMessageSize])
{
    // No zeroing is needed here, as the mask fills the four bytes behind the header and leaves no
    // padding.
    KyGameSessionMessageDefs::WriteHeader(message, type, sizeof(message));
    KyNetBytes::PutU32(message + kHeader, mask);
}

bool ReadMask(const uint8_t* message, uint8_t type, uint32_t& out)
{
    if (!CheckReceived(message, type, kMaskMessageSize, "KyRunMissionMessages::ReadMask"))
        return false;
    out = KyNetBytes::GetU32(message + kHeader);
    return true;
}

void WriteLevelExit(const LevelExit& body, uint8_t (&message)[kLevelExitSize])
{
    std::memset(message, 0, sizeof(message));
    // The last argument marks the message for local delivery, so the sending machine handles its
    // own copy like the others do.
    KyGameSessionMessageDefs::WriteHeader(message, kMsgLevelExit, sizeof(message), true);
    message[kHeader] = body.mode;
    message[kHeader + 1] = body.startSection;
    message[kHeader + 2] = body.flags;
    // The seed starts at offset 4 of the body; the byte at offset 3 is unused and stays 0 from the
    // memset.
    KyNetBytes::PutU32(message + kHeader + 4, body.seed);
}

bool ReadNextSection(const uint8_t* message, int32_t& next)
{
    if (!CheckReceived(message, kMsgNextSection, kNextSectionSize, "KyRunMissionMessages::ReadNextSection"))
        return false;
    // The cast brings back the sign: 0xFFFFFFFF arrives as -1, so callers have to expect negative
    // sections.
    next = int32_t(KyNetBytes::GetU32(message + kHeader));
    return true;
}

void WriteUserTimer(const UserTimer& body, uint8_t (&message)[kUserTimerSize])
{
    std::memset(message, 0, sizeof(message));
    // Local delivery again, as for the level exit. Only two body bytes are used, and the reader
    // asks for just those.
    KyGameSessionMessageDefs::WriteHeader(message, kMsgUserTimer, sizeof(message), true);
    message[kHeader] = body.userIndex;
    message[kHeader + 1] = body.on;
}

bool ReadUserTimer(const uint8_t* message, UserTimer& out)
{
    if (!CheckReceived(message, kMsgUserTimer, kHeader + 2, "KyRunMissionMessages::ReadUserTimer"))
        return false;
    out.userIndex = message[kHeader];
    out.on = message[kHeader + 1];
    return true;
}

bool ReadLevelExit(const uint8_t* message, LevelExit& out)
{
    if (!CheckReceived(message, kMsgLevelExit, kLevelExitSize, "KyRunMissionMessages::ReadLevelExit"))
        return false;
    out.mode = message[kHeader];
    out.startSection = message[kHeader + 1];
    out.flags = message[kHeader + 2];
    out.seed = KyNetBytes::GetU32(message + kHeader + 4);
    return true;
}

void WriteRequestPlayerCharacter(const RequestPlayerCharacter& body, uint8_t (&message)[kRequestPlayerCharacterSize])
{
    std::memset(message, 0, sizeof(message));
    KyGameSessionMessageDefs::WriteHeader(message, kMsgRequestPlayerCharacter, sizeof(message));
    // An index of -1 travels as 0xFFFFFFFF and the reader's cast restores it, so the default "no
    // user" value survives the trip.
    KyNetBytes::PutU32(message + kHeader, uint32_t(body.userIndex));
    message[kHeader + 4] = body.startedDuringJoin;
    message[kHeader + 5] = body.startDead;
}

bool ReadRequestPlayerCharacter(const uint8_t* message, RequestPlayerCharacter& out)
{
    if (!CheckReceived(message, kMsgRequestPlayerCharacter, kHeader + 6,
                       "KyRunMissionMessages::ReadRequestPlayerCharacter"))
        return false;
    out.userIndex = int32_t(KyNetBytes::GetU32(message + kHeader));
    out.startedDuringJoin = message[kHeader + 4];
    out.startDead = message[kHeader + 5];
    return true;
}

void WriteHeartCounts(const HeartCounts& body, uint8_t (&message)[kHeartCountsSize])
{
    KyGameSessionMessageDefs::WriteHeader(message, kMsgHeartCounts, sizeof(message));
    KyNetBytes::PutU32(message + kHeader, uint32_t(body.userIndex));
    KyNetBytes::PutU32(message + kHeader + 4, uint32_t(body.first));
    // The third count goes before the second on the wire. ReadHeartCounts reads them in this order
    // too; swapping one side alone would exchange the two counts without any size error.
    KyNetBytes::PutU32(message + kHeader + 8, uint32_t(body.third));
    KyNetBytes::PutU32(message + kHeader + 12, uint32_t(body.second));
}

bool ReadHeartCounts(const uint8_t* message, HeartCounts& out)
{
    if (!CheckReceived(message, kMsgHeartCounts, kHeartCountsSize, "KyRunMissionMessages::ReadHeartCounts"))
        return false;
    // A peer's counts replace this machine's copy of its inventories: a
    // negative or huge count would corrupt them, so both ends are clamped.
    auto clamp = [](uint32_t raw) {
        // The signed cast comes first so that a value such as 0xFFFFFFFF is seen as -1 and becomes
        // 0; as an unsigned number it would end up at 99. A count of 150 becomes 99.
        const int32_t value = int32_t(raw);
        return value < 0 ? 0 : (value > HeartCounts::kMaxHearts ? HeartCounts::kMaxHearts : value);
    };
    // The index is handed on as received; only the counts are clamped.
    out.userIndex = int32_t(KyNetBytes::GetU32(message + kHeader));
    out.first = clamp(KyNetBytes::GetU32(message + kHeader + 4));
    out.third = clamp(KyNetBytes::GetU32(message + kHeader + 8));
    out.second = clamp(KyNetBytes::GetU32(message + kHeader + 12));
    return true;
}

// A null player counts as not being the host.
bool IsFromHost(const IKyNetPlayer* from) { return from != nullptr && from->IsHost(); }

uint8_t StartDeadFromJoinBits(uint32_t joinBits, bool heartAvailable)
{
    // The order of the tests decides when several bits are set: 0x30 starts dead although the
    // alive bit is there, and 0x18 starts alive without asking for a heart. With 0x08 alone the
    // result depends on heartAvailable.
    if ((joinBits & kJoinDiedBefore) != 0)
        return 1;
    if ((joinBits & kJoinAlive) != 0)
        return 0;
    if ((joinBits & kJoinPaysHeart) != 0)
        return heartAvailable ? 0 : 1;
    return 0;
}

// The position matters: these names come first in the level's list, so "duvev" gets id 1 and the
// last one id 61. Inserting or moving a name renumbers those after it, and machines with different
// lists would disagree on ids. kFixedTemplateCount has to follow the number of names, because a
// shorter list would leave null pointers at the end.
const char* const kFixedTemplateNames[kFixedTemplateCount] = {
    "duvev", "pickup", "kid", "npc_kid", "reward_kid", "reward_kid_small", "shopkid", "powerup", "intelpickup",
    "faxmachine", "continue_platform", "heartpickup", "coinpickup", "multicoinpickup", "mothershipcoinpickup",
    "coingenerator", "juicepickup", "juiceorb", "specialitem", "extract", "insertbeam", "fbi_droppedgun",
    "duvev_corpse", "clone_corpse", "bonus_icecream_pickup", "checkpoint_keycard", "checkpoint_booth",
    "checkpointarenaleftwall", "checkpointarenarightgate", "bonus_fort", "safelevelentrycharacter", "pickup_lost",
    "specialitem_lost", "pickup_fail", "specialitem_fail", "mothershipboss_moltenboulder",
    "mothershipboss_platform_small", "mothershipboss_platform_medium", "mothershipboss_platform_large",
    "mothershipboss_tractorbeam", "mothershipboss_tractorbeamhuge", "mothershipboss_extractandsmackfist",
    "mothershipboss_fiststogetherfist_left", "mothershipboss_fiststogetherfist_right",
    "mothershipboss_throwhandsfist_left", "mothershipboss_throwhandsfist_right", "mothershipboss_leftwall",
    "mothershipboss_rightwall", "mothershipboss_leftwall_invis", "mothershipboss_rightwall_invis",
    "mothershipboss_topper", "boss_mothership_main_stand_in", "boss_mothership_main_orbital_slam_safetylid",
    "finale_bg_crowd", "finale_fg_crowd", "finale_hud_general", "mothership_boss_turret",
    "og_look_around_screen_agent", "kid_general_pointing", "space_earth", "fx.poweruppickup"};

void BuildLevelTemplateNames(const TemplateSources& sources, std::vector<KyStringFixed<64>>& out)
{
    // The sources are walked in a fixed sequence because a name's place becomes its id; reordering
    // these blocks changes ids even when the set of names stays the same.
    out.clear();
    for (const char* name : kFixedTemplateNames)
        out.emplace_back(name);
    if (const KyAiDirectorSettings* ai = sources.ai)
    {
        for (const auto& category : ai->categories)
            AddTemplateNameOnce(out, category.character.CStr());
        for (const auto& helper : ai->helpfulai)
            AddTemplateNameOnce(out, helper.character.CStr());
        for (const auto& vehicle : ai->vehicles)
            AddTemplateNameOnce(out, vehicle.character.CStr());
        for (const auto& name : ai->goreentities)
            AddTemplateNameOnce(out, name.CStr());
    }
    if (sources.hazards != nullptr)
        for (const auto& entry : sources.hazards->GetTemplates())
            for (const auto& item : entry.second.items)
                AddTemplateNameOnce(out, item.CStr());
    if (sources.armory != nullptr)
        for (const auto& name : sources.armory->GetEntityNames())
            AddTemplateNameOnce(out, name.CStr());
    // Section names go before objective names, and a name in both keeps its place among the
    // sections.
    for (const auto* list : {sources.sectionNames, sources.objectiveNames})
        if (list != nullptr)
            for (const auto& name : *list)
                AddTemplateNameOnce(out, name.CStr());
    const char* const* boosts = KyGameEntityUtils::GetMissionBoostPickupNames();
    // Boost pickups are appended without the duplicate check, so one that is already listed takes
    // a second place and a second id. Being last, they are also the first to go without an id when
    // the list is too long.
    for (int32_t i = 0; i < KyGameEntityUtils::GetMissionBoostPickupCount(); ++i)
        out.emplace_back(boosts[i]);
}

uint32_t RegisterTemplateIds(KyGameSessionIdRegistry* registry, const std::vector<KyStringFixed<64>>& names)
{
    if (registry == nullptr)
        return 0;
    // Drops the ids of the previous level first, so none of them outlives a list that has become
    // shorter.
    registry->ClearCategory(kTemplateIdCategory);
    // Ids are one byte on the wire and 0 means "none": a 256th name would
    // wrap onto id 0 and every later one onto an id already given.
    constexpr uint32_t kMaxIds = 255;
    uint32_t count = 0;
    for (const auto& name : names)
    {
        // Tested before the increment, so a list of exactly 255 names registers completely and
        // without an error; with 256 the last name triggers the log and the loop ends.
        if (count == kMaxIds)
        {
            KyLog(kLogError, g_logChannelDefault, "KyLoadLevelState::RegisterTemplateIds",
                  "Too many entity templates for one-byte ids (%u); \"%s\" and later get none",
                  uint32_t(names.size()), name.CStr());
            break;
        }
        // Raised before use so that the first name gets id 1 and the final value is also the
        // number registered.
        ++count;
        registry->RegisterU8Id(kTemplateIdCategory, uint8_t(count), name.CStr());
    }
    return count;
}
}  // namespace KyRunMissionMessages

// Word n starts at byte 4 * n, and index has to be 0-27 as it is not checked. Words 25-27 cover
// the best-grade flags, so setting one of them overwrites four flags.
uint32_t KyPostLevelStatsData::StatBlock::GetWord(int32_t index) const { return KyNetBytes::GetU32(bytes + 4 * index); }
void KyPostLevelStatsData::StatBlock::SetWord(int32_t index, uint32_t value) { KyNetBytes::PutU32(bytes + 4 * index, value); }
// Skips the first four bytes, where the flag byte lives, so value 0 is at byte 4 and value 18 at
// byte 76, the last that fits in the 80 bytes.
uint32_t KyPostLevelStatsData::QuirkBlock::GetWord(int32_t index) const { return KyNetBytes::GetU32(bytes + 4 + 4 * index); }
void KyPostLevelStatsData::QuirkBlock::SetWord(int32_t index, uint32_t value)
{
    KyNetBytes::PutU32(bytes + 4 + 4 * index, value);
}

namespace KyRunMissionMessages
{
namespace
{
constexpr uint32_t kStatsHeader = KyGameSessionMessageDefs::kHeaderSize;
constexpr int32_t kBestGradeFlags = KyPostLevelStatsData::StatBlock::kBestFlags;
constexpr int32_t kBestGradeFlagsAt = KyPostLevelStatsData::StatBlock::kBestFlagsAt;
}  // namespace

void WritePlayerStats(uint8_t userIndex, const KyPostLevelStatsData& stats, uint8_t (&message)[kPlayerStatsSize])
{
    std::memset(message, 0, sizeof(message));
    KyGameSessionMessageDefs::WriteHeader(message, kMsgPlayerStats, sizeof(message));
    // The mask keeps the record lookup within the four users, while the body carries the index
    // unmasked: 5 would read record 1 but be refused by ReadPlayerStats.
    const int32_t user = userIndex & 3;
    const auto& entry = stats.entries[user];
    const auto& block = stats.statBlocks[user];
    uint8_t* body = message + kStatsHeader;
    body[0] = userIndex;
    body[1] = entry.GetFlag() != 0 ? 1 : 0;
    // Packs the twelve flag bytes into the low twelve bits of one 16-bit field. Flag 7, a bonus
    // level's grade value 1, becomes 0x0080.
    uint32_t flags = 0;
    for (int32_t i = 0; i < kBestGradeFlags; ++i)
        if (block.bytes[kBestGradeFlagsAt + i] != 0)
            flags |= 1u << i;
    KyNetBytes::PutU16(body + 2, flags);
    KyNetBytes::PutU32(body + 4, entry.words[0]);
    KyNetBytes::PutU32(body + 8, entry.words[1]);
    // Words 3-10 fill body bytes 12-43. Words 11 and 12 are not sent, which is why word 13 follows
    // directly at byte 44.
    for (int32_t i = 0; i < 8; ++i)
        KyNetBytes::PutU32(body + 12 + 4 * i, entry.words[3 + i]);
    KyNetBytes::PutU32(body + 44, entry.words[13]);
    // Of the grades only the three values that are compared with the profile's bests travel,
    // ending the body at byte 60.
    for (int32_t i = 0; i < 3; ++i)
        KyNetBytes::PutU32(body + 48 + 4 * i, block.GetWord(1 + i));
}

bool ReadPlayerStats(const uint8_t* message, KyPostLevelStatsData& stats, uint8_t& userIndex)
{
    if (!CheckReceived(message, kMsgPlayerStats, kPlayerStatsSize, "KyRunMissionMessages::ReadPlayerStats"))
        return false;
    const uint8_t* body = message + kStatsHeader;
    // Set before the range check, so the caller's variable changes even when the result is false;
    // it is meaningful only after true.
    userIndex = body[0];
    if (userIndex >= KyPostLevelStatsData::kUsers)
        return false;
    auto& entry = stats.entries[userIndex];
    auto& block = stats.statBlocks[userIndex];
    // Only the low byte of word 2 is the flag; the other 24 bits keep what the receiver had. Words
    // 11 and 12 and the remaining grade words are likewise left alone.
    entry.words[2] = (entry.words[2] & ~0xFFu) | (body[1] != 0 ? 1u : 0u);
    const uint32_t flags = KyNetBytes::GetU16(body + 2);
    for (int32_t i = 0; i < kBestGradeFlags; ++i)
        block.bytes[kBestGradeFlagsAt + i] = uint8_t((flags >> i) & 1u);
    entry.words[0] = KyNetBytes::GetU32(body + 4);
    entry.words[1] = KyNetBytes::GetU32(body + 8);
    for (int32_t i = 0; i < 8; ++i)
        entry.words[3 + i] = KyNetBytes::GetU32(body + 12 + 4 * i);
    entry.words[13] = KyNetBytes::GetU32(body + 44);
    for (int32_t i = 0; i < 3; ++i)
        block.SetWord(1 + i, KyNetBytes::GetU32(body + 48 + 4 * i));
    return true;
}

void WriteQuirkMetrics(uint8_t userIndex, const KyPostLevelStatsData& stats, uint8_t (&message)[kQuirkMetricsSize])
{
    std::memset(message, 0, sizeof(message));
    KyGameSessionMessageDefs::WriteHeader(message, kMsgQuirkMetrics, sizeof(message));
    const auto& quirks = stats.quirks[userIndex & 3];
    uint8_t* body = message + kStatsHeader;
    body[0] = userIndex;
    body[1] = quirks.bytes[0] != 0 ? 1 : 0;
    // Values 0-7 take body bytes 4-35. Bytes 2 and 3 are padding that keeps the values on
    // four-byte offsets.
    for (int32_t i = 0; i < 8; ++i)
        KyNetBytes::PutU32(body + 4 + 4 * i, quirks.GetWord(i));
    // Value 10 travels ahead of value 9, and ReadQuirkMetrics undoes the same swap, so both sides
    // have to change together.
    KyNetBytes::PutU32(body + 36, quirks.GetWord(10));
    KyNetBytes::PutU32(body + 40, quirks.GetWord(9));
    // Values 11-18 end at body byte 76, which with the header makes the 80 bytes of the message.
    for (int32_t i = 0; i < 8; ++i)
        KyNetBytes::PutU32(body + 44 + 4 * i, quirks.GetWord(11 + i));
}

bool ReadQuirkMetrics(const uint8_t* message, KyPostLevelStatsData& stats, uint8_t& userIndex)
{
    if (!CheckReceived(message, kMsgQuirkMetrics, kQuirkMetricsSize, "KyRunMissionMessages::ReadQuirkMetrics"))
        return false;
    const uint8_t* body = message + kStatsHeader;
    userIndex = body[0];
    if (userIndex >= KyPostLevelStatsData::kUsers)
        return false;
    // Value 8 is not in the message, so the receiver's own value in this record stays as it was.
    auto& quirks = stats.quirks[userIndex];
    quirks.bytes[0] = body[1] != 0 ? 1 : 0;
    for (int32_t i = 0; i < 8; ++i)
        quirks.SetWord(i, KyNetBytes::GetU32(body + 4 + 4 * i));
    quirks.SetWord(10, KyNetBytes::GetU32(body + 36));
    quirks.SetWord(9, KyNetBytes::GetU32(body + 40));
    for (int32_t i = 0; i < 8; ++i)
        quirks.SetWord(11 + i, KyNetBytes::GetU32(body + 44 + 4 * i));
    return true;
}
}  // namespace KyRunMissionMessages
