/*
 * Keeps one file-local pending-mission record that hands a level's set-up from one game state to
 * the next. SetPendingMission copies a caller's record in, FillPendingMissionFromNodeMap builds
 * the mission from a node map choice, and both mark it set. The resume value has its own flag and
 * is written and cleared apart from the mission. Readers get a reference to the live record, so
 * later writes show through it.
 */
#include "game/data/KyMissionData.h"

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"

namespace
{
KyPendingMission g_pendingMission;
constexpr uint32_t kMissionDataSetLevelType = KyHash::Compute("setleveltype");
}  // namespace

const KyPendingMission& GetPendingMission() { return g_pendingMission; }

void SetPendingMission(const KyPendingMission& pending)
{
    // Copied field by field so that resumeValue and resumeSet survive; assigning the whole record
    // would overwrite them.
    g_pendingMission.kind = pending.kind;
    g_pendingMission.startSection = pending.startSection;
    g_pendingMission.mission = pending.mission;
    g_pendingMission.results = pending.results;
    g_pendingMission.set = 1;
}

void SetPendingResumeValue(uint16_t value)
{
    g_pendingMission.resumeValue = value;
    g_pendingMission.resumeSet = 1;
}

void ClearPendingResumeValue()
{
    g_pendingMission.resumeValue = 0;
    g_pendingMission.resumeSet = 0;
}

void ResetPendingMission() { g_pendingMission = KyPendingMission(); }

void FillPendingMissionFromNodeMap(const KyNodeMapLevelChoice& choice, bool isBonusLevel,
                                   KyRandNumGenerator<KyRandomSeed>& generator)
{
    // Kind and results are not touched in this function and keep what the record already held.
    KyMissionData& mission = g_pendingMission.mission;
    if (choice.levelFile.IsEmpty())
    {
        mission.levelFile = "level_default.xml";
        KyLog(kLogStatus, g_logChannelDefault, "FillPendingMissionFromNodeMap", "Defaulting to level level_default.xml");
    }
    else
    {
        mission.levelFile = choice.levelFile;
        KyLog(kLogStatus, g_logChannelDefault, "FillPendingMissionFromNodeMap", "Chose level %s", choice.levelFile.CStr());
    }
    mission.objectivePlaylist = choice.objectivePlaylist;
    mission.nodeValue = choice.nodeValue;
    mission.lockboxIndex = choice.lockboxIndex;
    mission.hqDoorLevelIndex = choice.hqDoorLevelIndex;
    mission.playlistLevelIndex = choice.playlistLevelIndex;
    mission.levelModifiers = choice.levelModifiers;
    mission.enemyBlacklist = choice.enemyBlacklist;
    // A modifier can turn the bonus on but never off. With isBonusLevel false and choice.levelType
    // 2, a matching "bonus" modifier makes levelType 1; without it the level stays 2.
    bool bonus = isBonusLevel;
    for (const KyLevelModifier& modifier : mission.levelModifiers)
        if (modifier.statId == kMissionDataSetLevelType && modifier.paramText.EqualsCString("bonus"))
            bonus = true;
    mission.levelType = bonus ? kMissionLevelBonus : choice.levelType;
    g_pendingMission.startSection = 0;
    mission.seed = generator.Draw();
    mission.objectiveArgA = choice.objectiveArgA;
    mission.objectiveArgB = choice.objectiveArgB;
    g_pendingMission.set = 1;
}
