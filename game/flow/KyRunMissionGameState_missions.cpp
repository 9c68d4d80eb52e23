// The missions the run-mission state sets up: the first of the playlist, the
// tutorial, checkpoint, boss and bonus levels and a level of the default
// playlist; and the host's mission on its node map, the profiles saved at a
// hand-over and the start of a new mission.
#include "game/flow/KyRunMissionGameState_local.h"

bool KyRunMissionGameState::SetUpFirstPlaylistMission()
{
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    KyLevelPlaylistLibrary* library = design != nullptr ? design->GetLevelPlaylistLibrary() : nullptr;
    if (library == nullptr)
        return false;
    const KyLevelPlaylist* playlist = library->GetDefaultPlaylist();
    if (playlist == nullptr && !library->GetPlaylists().empty())
        playlist = library->GetPlaylists().begin()->second.get();
    if (playlist == nullptr || playlist->GetLevels().empty())
        return false;
    KyPendingMission pending;
    pending.kind = kPendingMissionTutorial;
    pending.startSection = 0;
    pending.mission.levelFile = playlist->GetLevels().front().file;
    if (!playlist->GetObjectivePlaylists().empty())
        pending.mission.objectivePlaylist = playlist->GetObjectivePlaylists().front();
    pending.mission.levelType = kMissionLevelStandard;
    KyRandNumManager* random = KyRandNumManager::GetInstance();
    pending.mission.seed = random->Draw();
    KyLevelPlaylist::GenerateLevelModifiers(playlist->GetLevels().front(), *random, pending.mission.levelModifiers);
    SetPendingMission(pending);
    KyLog(kLogStatus, g_logChannelDefault, "KyRunMissionGameState::SetUpFirstPlaylistMission", "Chose level %s",
          pending.mission.levelFile.CStr());
    return true;
}

void KyRunMissionGameState::CoverLevelLoad(KyGameManager* game)
{
    KyGameLoadingScreen* loading = game != nullptr ? game->GetLoadingScreen() : nullptr;
    if (loading == nullptr)
        return;
    if (loading->IsShowing())
    {
        // The start-up's cover over its last loads, still up: it goes on over
        // the level's load (a cover someone waits on, or one on its way out,
        // stays theirs).
        s_levelLoadCovered = loading->GetCallbacks().IsEmpty() &&
                             loading->GetTransitionState() != KyGameLoadingScreen::kTransitionOut;
        return;
    }
    s_levelLoadCovered = loading->Show(0);
}

bool KyRunMissionGameState::SetUpTutorialMission()
{
    KyPendingMission pending;
    pending.kind = kPendingMissionTutorial;
    pending.startSection = 0;
    KyRandNumManager* random = KyRandNumManager::GetInstance();
    KyGameMenuUtils::SetupTutorialLevel(pending.mission, int32_t(random->Draw() & 0x7FFFFFFFu));
    SetPendingMission(pending);
    KyLog(kLogStatus, g_logChannelDefault, "KyRunMissionGameState::SetUpTutorialMission", "Chose level %s",
          pending.mission.levelFile.CStr());
    return true;
}

namespace
{
// A level of its own with its objective playlist, as a new game.
void SetUpLevelMission(const char* levelFile, const char* objectivePlaylist, int32_t levelType, const char* function)
{
    KyPendingMission pending;
    pending.kind = kPendingMissionTutorial;
    pending.startSection = 0;
    pending.mission.levelFile = levelFile;
    pending.mission.objectivePlaylist = objectivePlaylist;
    pending.mission.levelType = levelType;
    pending.mission.seed = KyRandNumManager::GetInstance()->Draw();
    SetPendingMission(pending);
    KyLog(kLogStatus, g_logChannelDefault, function, "Chose level %s", pending.mission.levelFile.CStr());
}
}  // namespace

bool KyRunMissionGameState::SetUpCheckpointMission()
{
    SetUpLevelMission("level_checkpoint.xml", "checkpoint.xml", kMissionLevelCheckpoint,
                      "KyRunMissionGameState::SetUpCheckpointMission");
    return true;
}

bool KyRunMissionGameState::SetUpBossMission(const char* boss)
{
    SetUpLevelMission((std::string("level_") + boss + ".xml").c_str(), (std::string(boss) + ".xml").c_str(),
                      kMissionLevelStandard, "KyRunMissionGameState::SetUpBossMission");
    return true;
}

namespace
{
// The level at `index` of the playlist as the node map chooses a block's
// level: its generated modifiers, its own objective playlist (else the
// playlist's first), its enemy blacklist; a new game's pending mission.
void SetUpPendingPlaylistLevel(const KyLevelPlaylist& playlist, size_t index, const char* function)
{
    const KyLevelPlaylistLevel& level = playlist.GetLevels()[index];
    KyRandNumManager* random = KyRandNumManager::GetInstance();
    KyNodeMapLevelChoice choice;
    choice.levelFile = level.file;
    if (!level.objectivePlaylists.empty() && !level.objectivePlaylists.front().file.IsEmpty())
        choice.objectivePlaylist = level.objectivePlaylists.front().file;
    else if (!playlist.GetObjectivePlaylists().empty())
        choice.objectivePlaylist = playlist.GetObjectivePlaylists().front();
    choice.playlistLevelIndex = int32_t(index);
    choice.enemyBlacklist = level.enemyCategoryBlacklist;
    KyLevelPlaylist::GenerateLevelModifiers(level, *random, choice.levelModifiers);
    FillPendingMissionFromNodeMap(choice, false, *random);
    KyPendingMission pending = GetPendingMission();
    pending.kind = kPendingMissionTutorial;
    SetPendingMission(pending);
    KyLog(kLogStatus, g_logChannelDefault, function, "Chose level %s", pending.mission.levelFile.CStr());
}

// A level whose modifier sets make it a checkpoint level wherever it is played.
bool IsCheckpointPlaylistLevel(const KyLevelPlaylistLevel& level)
{
    return std::any_of(level.modifierSets.begin(), level.modifierSets.end(), [](const auto& set) {
        return std::any_of(set.begin(), set.end(), [](const KyGameObjectiveDataTypes::KyLevelPlaylistModifier& modifier) {
            return modifier.name.EqualsCString("setleveltype") && modifier.instance.EqualsCString("checkpoint");
        });
    });
}

const KyLevelPlaylist* DefaultLevelPlaylist()
{
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    KyLevelPlaylistLibrary* library = design != nullptr ? design->GetLevelPlaylistLibrary() : nullptr;
    return library != nullptr ? library->GetDefaultPlaylist() : nullptr;
}
}  // namespace

bool KyRunMissionGameState::SetUpBonusMission()
{
    const KyLevelPlaylist* playlist = DefaultLevelPlaylist();
    if (playlist == nullptr)
        return false;
    const auto isBonusModifier = [](const KyGameObjectiveDataTypes::KyLevelPlaylistModifier& modifier) {
        return modifier.name.EqualsCString("setleveltype") && modifier.instance.EqualsCString("bonus");
    };
    const auto& levels = playlist->GetLevels();
    for (size_t index = 0; index < levels.size(); ++index)
    {
        const KyLevelPlaylistLevel& level = levels[index];
        const bool bonus = std::any_of(level.modifierSets.begin(), level.modifierSets.end(), [&](const auto& set) {
            return std::any_of(set.begin(), set.end(), isBonusModifier);
        });
        if (!bonus)
            continue;
        SetUpPendingPlaylistLevel(*playlist, index, "KyRunMissionGameState::SetUpBonusMission");
        return true;
    }
    return false;
}

bool KyRunMissionGameState::SetUpPlaylistLevelMission(const char* levelFile)
{
    const KyLevelPlaylist* playlist = DefaultLevelPlaylist();
    const auto& levels = playlist != nullptr ? playlist->GetLevels() : std::vector<KyLevelPlaylistLevel>();
    for (size_t index = 0; index < levels.size(); ++index)
        if (levels[index].file.EqualsCString(levelFile))
        {
            // The checkpoint street is played as its own mission is: a
            // checkpoint level from its load on, its arenas fought one by one.
            if (IsCheckpointPlaylistLevel(levels[index]))
            {
                const KyLevelPlaylistLevel& level = levels[index];
                const KyStringFixed<64> objectives =
                    !level.objectivePlaylists.empty() && !level.objectivePlaylists.front().file.IsEmpty()
                        ? level.objectivePlaylists.front().file
                        : KyStringFixed<64>("checkpoint.xml");
                SetUpLevelMission(level.file.CStr(), objectives.CStr(), kMissionLevelCheckpoint,
                                  "KyRunMissionGameState::SetUpPlaylistLevelMission");
                return true;
            }
            SetUpPendingPlaylistLevel(*playlist, index, "KyRunMissionGameState::SetUpPlaylistLevelMission");
            return true;
        }
    KyLog(kLogError, g_logChannelDefault, "KyRunMissionGameState::SetUpPlaylistLevelMission",
          "The default level playlist has no level %s", levelFile);
    return false;
}

bool KyRunMissionGameState::FillHostMiniMap()
{
    if (m_game == nullptr || !IsHost())
        return false;
    const KyGameUserProfile* profile = KyProfileEconomy::HostProfile(m_users);
    if (profile == nullptr)
        return false;
    // The map of the host's mission as its node map lays it out; without the
    // mission's playlist the record is emptied, so no older map is handed out.
    const KyGameUserNodeMapInfo& info = profile->GetNodeMapInfo();
    // A profile that never had a node map names no playlist (id 0).
    const KyLevelPlaylist* playlist = info.m_versionHashId != 0 ? m_game->GetLevelPlaylistById(info.m_versionHashId)
                                                                : nullptr;
    return KyNodeMapMenuUtils::BuildNodeMapSummary(playlist, info, m_game->GetNodeMapSummary());
}

bool KyRunMissionGameState::CheckHostMission(bool& reset) const
{
    reset = false;
    const KyGameUserProfile* profile = KyProfileEconomy::HostProfile(m_users);
    if (profile == nullptr)
        return false;
    const KyGameUserNodeMapInfo& info = profile->GetNodeMapInfo();
    if (!info.HasStart() && !(profile->IsNodeMapResumeMode() && info.HasRandSeed()))
        return true;
    if (m_game == nullptr || m_game->GetLevelPlaylistById(info.m_versionHashId) != nullptr)
        return false;
    reset = true;
    return true;
}

void KyRunMissionGameState::HandOverTo(const char* name)
{
    using namespace KyRunMissionStateNames;
    // A level begun leaves the map: entering the mission again no longer
    // resumes there. The lockbox levels stand on the map (a block of it, or
    // the way back to it after a mission) and keep the mode.
    if (std::strcmp(name, kLoadLevel) == 0)
    {
        KyGameUserProfileUtils::SetNodeMapModeForLocalUsers(0);
        return;
    }
    const bool map = std::strcmp(name, kNodeMap) == 0;
    const bool setup = std::strcmp(name, kPlayerSetup) == 0;
    if (!map && !setup && std::strcmp(name, kPostLevel) != 0)
        return;
    // The mission now stands on its map (or on the setup screen that leads
    // back to it): a run that ends here resumes there.
    if (map || setup)
        KyGameUserProfileUtils::SetNodeMapModeForLocalUsers(map ? 1 : 2);
    KyLog(kLogStatus, g_logChannelDefault, "KyRunMissionGameState::HandOverTo", "Saving the profiles before %s", name);
    SaveLocalProfiles();
}

void KyRunMissionGameState::SaveLocalProfiles() const
{
    KyGameUserProfileMonitor* saves = m_game != nullptr ? m_game->GetProfileMonitor() : nullptr;
    if (saves == nullptr || m_users == nullptr)
        return;
    bool forced = false;
    for (int32_t i = 0; i < m_users->GetUserCount(); ++i)
        if (const KyGameUserBase* user = m_users->GetActiveGameUser(i); user != nullptr && user->IsNetPlayerLocal())
            forced = saves->ForceSave(i) || forced;
    if (forced)
        saves->WaitForSaves();
}

bool KyRunMissionGameState::IsHostNodeMapResume() const
{
    const KyGameUserProfile* profile = KyProfileEconomy::HostProfile(m_users);
    return profile != nullptr && profile->IsNodeMapResumeMode();
}

void KyRunMissionGameState::ContinueOnNodeMap()
{
    if (IsHostNodeMapResume())
    {
        KyLog(kLogStatus, g_logChannelDefault, "KyRunMissionGameState::ContinueOnNodeMap",
              "Resuming the mission on its node map");
        if (m_setupMonitor != nullptr)
            m_setupMonitor->RefreshNodeMapMenu();
    }
    else if (const KyPendingMission& pending = GetPendingMission(); pending.resumeSet != 0)
    {
        // The resume value is a level-setup transition: its low byte the
        // flags, its high byte the node (x low nibble, y high nibble).
        if (m_setupMonitor != nullptr)
            m_setupMonitor->SetPendingTransition(uint8_t(pending.resumeValue & 0xFF),
                                                 uint8_t(pending.resumeValue >> 8));
        ClearPendingResumeValue();
    }
    ChangeState(KyRunMissionStateNames::kNodeMap);
}

void KyRunMissionGameState::StartNewMission(bool reset)
{
    // The mission of a playlist this game does not know is abandoned: its
    // collected items go into the inventory and its identifier is dropped.
    KyLog(kLogStatus, g_logChannelDefault, "KyRunMissionGameState::StartNewMission", "Starting a new mission%s",
          reset ? " (the old one's playlist is unknown)" : "");
    if (reset)
        KyGameUserProfileUtils::EndMissionForAllUsers();
    KyGameUserProfileUtils::tHostMissionInfo info;
    if (KyGameUserProfileUtils::GetHostMissionInfo(info))
    {
        const KyGamePerformance* performance = m_game != nullptr ? m_game->GetGamePerformance() : nullptr;
        KyGameUserProfileUtils::GenerateNodeMapForCurrentUsers(
            1, performance != nullptr ? performance->GetPerformanceLevel() : 0, info.missionCount, info.missionsInRun,
            info.coinsEnabled, info.bossSequenceSeed, info.modifiers, info.previousStates, false);
    }
    KyGameUserProfileUtils::AssignNewMissionId();
    KyMissionProfileSteps::Get()->RefreshGunUnlocksForCurrentUsers(m_users);
    KyGameUserProfileUtils::SetNodeMapModeForLocalUsers(0);
}

bool KyRunMissionGameState::HasMissionProgress() const
{
    if (m_users == nullptr)
        return false;
    for (int32_t i = 0; i < m_users->GetUserCount(); ++i)
    {
        KyGameUserBase* user = m_users->GetActiveGameUser(i);
        const KyGameUserProfile* profile = user != nullptr ? KyGameUserProfileUtils::GetLoadedProfile(user) : nullptr;
        if (profile == nullptr)
            continue;
        // Every level played to its end, won or lost, counts as progress.
        const KyMissionStats& stats = profile->m_currentMissionStats;
        if (uint64_t(stats.levelsCompleted) + stats.hqLevelsCompleted + stats.levelsFailed != 0)
            return true;
    }
    return false;
}
