#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyStringFixed.h"

class IKyNetPlayer;
class KyArmoryLibrary;
class KyGameSessionIdRegistry;
class KyHazardLibrary;
struct KyAiDirectorSettings;
struct KyNodeMapSummary;

// The session messages a running mission exchanges between the machines and
// the list of entity templates a level may create. Every reader checks the
// size the message's header names against the body it reads: a short or
// lying message is dropped with a log and nothing is read.
namespace KyRunMissionMessages
{
// Message types.
constexpr uint8_t kMsgRequestBeginJoin = 32;
constexpr uint8_t kMsgRequestPlayerCharacter = 37;
constexpr uint8_t kMsgRequestReplicatedEntities = 38;
constexpr uint8_t kMsgRequestLevelEntityStates = 39;
constexpr uint8_t kMsgRequestCompleteSnapshots = 40;
constexpr uint8_t kMsgHeartCounts = 50;
constexpr uint8_t kMsgHostInLevel = 98;
constexpr uint8_t kMsgClientInLevel = 99;
constexpr uint8_t kMsgTemplateSync = 161;
constexpr uint8_t kMsgUsersInitialized = 162;
constexpr uint8_t kMsgLoadedUsers = 163;
constexpr uint8_t kMsgLevelExit = 164;
constexpr uint8_t kMsgNextSection = 168;
constexpr uint8_t kMsgUserTimer = 169;
constexpr uint8_t kMsgRequestMiniMap = 170;
constexpr uint8_t kMsgMiniMap = 171;

// Whole message sizes, header included.
constexpr uint32_t kHostInLevelSize = 16;
constexpr uint32_t kClientInLevelSize = 12;
constexpr uint32_t kHeaderOnlySize = 5;
constexpr uint32_t kMaskMessageSize = 8;
constexpr uint32_t kLevelExitSize = 12;
constexpr uint32_t kNextSectionSize = 8;
constexpr uint32_t kUserTimerSize = 8;
constexpr uint32_t kRequestPlayerCharacterSize = 12;
constexpr uint32_t kHeartCountsSize = 20;
constexpr uint32_t kMiniMapSize = 408;

// 171: the host's mini-map of the mission's node map: its size, three
// values and three lists of two-byte cells (grid cells, mini-boss icons
// {cell, icon}, and the route's arrows {cell, direction}). A cell travels as a little-endian word
// whose high byte is the cell's first byte; unused cells are 0.
struct MiniMapCell
{
    uint8_t first = 0;
    uint8_t second = 0;
    bool operator==(const MiniMapCell&) const = default;
};
struct MiniMap
{
    static constexpr uint32_t kFirstCells = 63;
    static constexpr uint32_t kSecondCells = 63;
    static constexpr uint32_t kThirdCells = 71;
    uint32_t mapValue = 0;
    uint8_t width = 0;
    uint8_t height = 0;
    uint8_t mapByte = 0;
    uint32_t limit = 0;  // travels capped at 255
    uint8_t secondCount = 0;
    uint8_t thirdCount = 0;
    MiniMapCell first[kFirstCells];
    MiniMapCell second[kSecondCells];
    MiniMapCell third[kThirdCells];
};
void WriteMiniMap(const MiniMap& body, uint8_t (&message)[kMiniMapSize]);
// Counts above what the lists hold are clamped to them (with a log).
bool ReadMiniMap(const uint8_t* message, MiniMap& out);
// The body of 171 from a mini-map record: at most 63 cells, 63 icons and 71
// route arrows travel (KyRunMissionMiniMap.cpp).
void MiniMapFromRecord(const KyNodeMapSummary& record, MiniMap& out);
// Replaces a record with a received body: cleared, sized to the body's grid,
// then its lists filled as far as both the body and the record hold them.
void MiniMapToRecord(const MiniMap& body, KyNodeMapSummary& record);

// 98 (host) and 99 (client): "I am in the level". The client's form has no seed.
struct InLevel
{
    int32_t seed = 0;
    int32_t frame = 0;
    uint8_t usersMask = 0;
};
void WriteHostInLevel(const InLevel& body, uint8_t (&message)[kHostInLevelSize]);
void WriteClientInLevel(const InLevel& body, uint8_t (&message)[kClientInLevelSize]);
bool ReadHostInLevel(const uint8_t* message, InLevel& out);
bool ReadClientInLevel(const uint8_t* message, InLevel& out);

// 161, 38, 39, 40: a header with nothing after it.
void WriteHeaderOnly(uint8_t type, uint8_t (&message)[kHeaderOnlySize]);
// 162 and 163: one 32-bit mask of users.
void WriteMask(uint8_t type, uint32_t mask, uint8_t (&message)[kMaskMessageSize]);
bool ReadMask(const uint8_t* message, uint8_t type, uint32_t& out);

// 164: the level ends (restart, extract, fail) on every machine alike.
struct LevelExit
{
    static constexpr uint8_t kFlagMetricsLevelEnded = 0x01;
    static constexpr uint8_t kFlagEndStory = 0x02;

    uint8_t mode = 0;
    uint8_t startSection = 0;
    uint8_t flags = 0;
    uint32_t seed = 0;
};
// The message carries local delivery: the sender handles its own copy.
void WriteLevelExit(const LevelExit& body, uint8_t (&message)[kLevelExitSize]);
bool ReadLevelExit(const uint8_t* message, LevelExit& out);

// 168: the host's level goes on to its next section (the index travels as a
// sign-extended 32-bit value).
bool ReadNextSection(const uint8_t* message, int32_t& next);

// 169: a machine's users show (timer on) or hide in the lockbox level; named
// by one of its users. The message carries local delivery.
struct UserTimer
{
    uint8_t userIndex = 0;
    uint8_t on = 0;
};
void WriteUserTimer(const UserTimer& body, uint8_t (&message)[kUserTimerSize]);
bool ReadUserTimer(const uint8_t* message, UserTimer& out);

// 37: a client asks the host for a user's player character.
struct RequestPlayerCharacter
{
    int32_t userIndex = -1;
    uint8_t startedDuringJoin = 0;
    uint8_t startDead = 0;
};
void WriteRequestPlayerCharacter(const RequestPlayerCharacter& body, uint8_t (&message)[kRequestPlayerCharacterSize]);
bool ReadRequestPlayerCharacter(const uint8_t* message, RequestPlayerCharacter& out);

// 50: a rejoining client's heart item counts, clamped to 0..kMaxHearts.
struct HeartCounts
{
    static constexpr int32_t kMaxHearts = 99;
    int32_t userIndex = -1;
    int32_t first = 0;
    int32_t third = 0;
    int32_t second = 0;
};
void WriteHeartCounts(const HeartCounts& body, uint8_t (&message)[kHeartCountsSize]);
bool ReadHeartCounts(const uint8_t* message, HeartCounts& out);

// Whether a user who joins a level in play starts dead, from its profile's
// join-state bits, one rule wherever it is asked: 0x20 (died before) starts
// dead; else 0x10 starts alive; else 0x08 (pays a heart) starts dead only
// without a heart to pay; no bit starts alive.
uint8_t StartDeadFromJoinBits(uint32_t joinBits, bool heartAvailable);
constexpr uint32_t kJoinDiedBefore = 0x20;
constexpr uint32_t kJoinAlive = 0x10;
constexpr uint32_t kJoinPaysHeart = 0x08;

// Whether a received message comes from the machine that holds authority now.
bool IsFromHost(const IKyNetPlayer* from);

// --- Entity templates of a level -------------------------------------------
// The names every level preloads, in their fixed order.
constexpr uint32_t kFixedTemplateCount = 61;
extern const char* const kFixedTemplateNames[kFixedTemplateCount];

// Where the further names come from; each source may be missing.
struct TemplateSources
{
    const KyAiDirectorSettings* ai = nullptr;
    const KyHazardLibrary* hazards = nullptr;
    const KyArmoryLibrary* armory = nullptr;
    const std::vector<KyStringFixed<64>>* sectionNames = nullptr;
    const std::vector<KyStringFixed<64>>* objectiveNames = nullptr;
};
// The fixed names, then the AI, hazard, armory, section and objective names
// each once (an empty name or one already listed is skipped), then the
// mission-boost pickups. Every machine builds the same list from the same data.
void BuildLevelTemplateNames(const TemplateSources& sources, std::vector<KyStringFixed<64>>& out);
// Appends the name unless it is empty or already listed.
void AddTemplateNameOnce(std::vector<KyStringFixed<64>>& out, const char* name);
// Category 2 of the registry emptied, then ids 1, 2, ... in list order. Ids
// end at 255: the names past it get none (one error log). Returns the count
// of names registered.
uint32_t RegisterTemplateIds(KyGameSessionIdRegistry* registry, const std::vector<KyStringFixed<64>>& names);
constexpr int32_t kTemplateIdCategory = 2;
}  // namespace KyRunMissionMessages

// The post-level statistics of the players of a level, one record of each
// kind per user index, for the screens after the level.
struct KyPostLevelStatsData
{
    static constexpr int32_t kUsers = 4;
    // Fourteen 32-bit words: the user's level statistics summary.
    struct StatsEntry
    {
        uint32_t words[14] = {};
        uint8_t GetFlag() const { return uint8_t(words[2] & 0xFFu); }
    };
    // Words 0-27 of grades; bytes 100-111 are the twelve best-grade flags.
    struct StatBlock
    {
        static constexpr int32_t kBestFlagsAt = 100;
        static constexpr int32_t kBestFlags = 12;
        uint8_t bytes[112] = {};
        uint32_t GetWord(int32_t index) const;
        void SetWord(int32_t index, uint32_t value);
    };
    // A flag byte, then nineteen 32-bit quirk values from byte 4 on.
    struct QuirkBlock
    {
        uint8_t bytes[80] = {};
        uint32_t GetWord(int32_t index) const;
        void SetWord(int32_t index, uint32_t value);
    };

    int64_t levelScore = 0;
    int64_t previousBestScore = 0;
    int64_t levelTime = 0;
    // The most items one local player still holds of the first collected
    // list, and of the third without hearts, after the level's losses.
    uint32_t unsecuredItems = 0;
    uint32_t unsecuredNonHeartItems = 0;
    // The level's kind-5 pickups, which the profiles receive as mothership coins.
    uint32_t mothershipCoins = 0;
    // As in the level's results.
    uint8_t hqLevel = 0;
    uint8_t bonusLevel = 0;
    uint8_t checkpointLevel = 0;
    uint8_t levelSucceeded = 0;
    // The first byte of the level manager's state: whether it has a section.
    uint8_t levelManagerState = 0;
    // The level was a boss mission's headquarters (the results' statistics
    // give no grade for the damage received there).
    uint8_t bossInLevel = 0;
    // The party's figure for the level's kind, from the metrics' averages.
    float partyScore = 0.0f;
    // The level's objective records (ids of the objectives it completed).
    std::vector<uint32_t> objectiveRecords;
    // The mission's checkpoint kinds in order, as the level left them: the
    // state of each objective slot (3 and 5 succeeded, 4 running after the
    // required ones; 0 empty, 1 upcoming, 2 running and 6 failed show no icon).
    std::vector<int32_t> checkpointKinds;
    // Text id of the background of the screens after the level.
    KyStringFixed<64> background;
    StatsEntry entries[kUsers];
    StatBlock statBlocks[kUsers];
    QuirkBlock quirks[kUsers];
};
static_assert(sizeof(KyPostLevelStatsData::StatsEntry) == 56, "a statistics entry is 56 bytes");
static_assert(sizeof(KyPostLevelStatsData::StatBlock) == 112, "a stat block is 112 bytes");
static_assert(sizeof(KyPostLevelStatsData::QuirkBlock) == 80, "a quirk block is 80 bytes");

namespace KyRunMissionMessages
{
constexpr uint8_t kMsgRequestPlayerStats = 180;
constexpr uint8_t kMsgPlayerStats = 181;
constexpr uint8_t kMsgRequestQuirkMetrics = 182;
constexpr uint8_t kMsgQuirkMetrics = 183;
constexpr uint32_t kPlayerStatsSize = 64;
constexpr uint32_t kQuirkMetricsSize = 80;

// 181: one user's statistics entry and the parts of its stat block that travel.
void WritePlayerStats(uint8_t userIndex, const KyPostLevelStatsData& stats, uint8_t (&message)[kPlayerStatsSize]);
// Into the record of the body's user index (0-3; anything else is refused).
bool ReadPlayerStats(const uint8_t* message, KyPostLevelStatsData& stats, uint8_t& userIndex);
// 183: one user's quirk block; its ninth value stays on its machine.
void WriteQuirkMetrics(uint8_t userIndex, const KyPostLevelStatsData& stats, uint8_t (&message)[kQuirkMetricsSize]);
bool ReadQuirkMetrics(const uint8_t* message, KyPostLevelStatsData& stats, uint8_t& userIndex);
}  // namespace KyRunMissionMessages
