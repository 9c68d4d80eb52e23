#include "game/menus/KyLevelSetupMenus.h"

#include <algorithm>

#include "engine/core/KyLog.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/ui/KyMenuManager.h"
#include "game/components/KyGameLoadingScreen.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyLevelPlaylist.h"
#include "game/data/KyLevelPlaylistLibrary.h"
#include "game/menus/IKyNodeMapProfileSteps.h"
#include "game/mission/KyLevelCreationMessage.h"
#include "game/online/IKyGameFlow.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "net/session/IKyNetPlayer.h"

bool KyIsSessionHostPlayer(const IKyNetPlayer* player) { return player != nullptr && player->IsHost(); }

bool KyIsLoadingScreenShowing()
{
    IKyGameFlow* flow = IKyGameFlow::Peek();
    const KyGameLoadingScreen* loading = flow != nullptr ? flow->GetLoadingScreen() : nullptr;
    return loading != nullptr && loading->IsShowing();
}

// --- Level-setup screens --------------------------------------------------------------

KyLevelSetupMenu::KyLevelSetupMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link)
    : KyMenuBase(users, link, 1280.0f, 720.0f)
{
}

void KyLevelSetupMenu::OnEnter(const char* previousState)
{
    KyMenuBase::OnEnter(previousState);
    m_showing = true;
}

void KyLevelSetupMenu::OnExit(const char* nextState)
{
    KyMenuBase::OnExit(nextState);
    m_showing = false;
}

void KyLevelSetupMenu::Render(KyRenderer* renderer, KyRenderContext* context)
{
    if (m_inView)
        KyMenuBase::Render(renderer, context);
}

void KyLevelSetupMenu::SetUserStatus(int32_t index, bool status)
{
    if (index >= 0 && index < 10)
        m_status[index] = status;
}

void KyLevelSetupMenu::ShowCountdown(bool running, float seconds)
{
    m_countdownRunning = running;
    m_countdownSeconds = seconds;
}

// --- Node map -----------------------------------------------------------------------------

KyNodeMapMenu::KyNodeMapMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link) : KyLevelSetupMenu(users, link)
{
}

void KyNodeMapMenu::OnEnter(const char* previousState)
{
    KyLevelSetupMenu::OnEnter(previousState);
    m_exitUnderWay = false;
    m_exitTimerFinished = false;
    m_chosenNode = -1;
    for (int32_t& kind : m_choiceKind)
        kind = 0;
    m_advancePending = m_advanceOnFirstTick;
    BuildMap();
}

void KyNodeMapMenu::BuildMap()
{
    m_mapBuilt = false;
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    const KyLevelPlaylistLibrary* library = design != nullptr ? design->GetLevelPlaylistLibrary() : nullptr;
    const KyLevelPlaylist* playlist = library != nullptr ? library->GetDefaultPlaylist() : nullptr;
    const KyGameUserManagerBase* users = GetUserManager();
    if (playlist == nullptr || users == nullptr)
        return;
    IKyNodeMapProfileSteps* steps = IKyNodeMapProfileSteps::Peek();
    if (steps == nullptr)
        return;
    KyGameUserNodeMapInfo info;
    auto* players = const_cast<KyGameUserManagerBase*>(users);
    if (!steps->GetLocalUserNodeMapInfo(players, info) || !info.HasRandSeed())
        return;
    const std::vector<KyGameUserNodeMapInfo::tPatrol> patrols = info.GetPatrols();
    KyNodeMapMenuUtils::BuildNeighborhood(*playlist, info, m_map);
    m_mapBuilt = true;
    CheckMapDraws(players, info);
    // The build places new patrols and moves those due to move: they keep their places.
    const std::vector<KyGameUserNodeMapInfo::tPatrol>& placed = info.GetPatrols();
    const bool moved = !std::equal(patrols.begin(), patrols.end(), placed.begin(), placed.end(),
                                   [](const auto& a, const auto& b) {
                                       return a.x == b.x && a.y == b.y && a.state == b.state && a.id == b.id;
                                   });
    if (moved)
        steps->StoreNodeMapPatrols(players, info);
}

// Every machine must build the same map: the number of draws the build took
// is kept with the node map the first time and compared on every later build.
void KyNodeMapMenu::CheckMapDraws(KyGameUserManagerBase* users, KyGameUserNodeMapInfo& info)
{
    static constexpr const char* kFunction = "KyNodeMapMenu::CreateNodeWidgets";
    if (info.m_valAlg > kMaxNodeMapAlgorithm)
        KyLog(kLogError, g_logChannelDefault, kFunction, "Cannot build node map with algorithm id %u (max supported id is %u)",
              unsigned(info.m_valAlg), unsigned(kMaxNodeMapAlgorithm));
    const uint32_t actual = m_map.GetGenerator().GetDrawCount();
    if (info.m_valRand == 0)
    {
        info.m_valRand = actual;
        if (IKyNodeMapProfileSteps* steps = IKyNodeMapProfileSteps::Peek())
            steps->StoreNodeMapDrawCount(users, actual);
    }
    else if (info.m_valRand != actual)
        KyLog(kLogError, g_logChannelDefault, kFunction,
              "Node map build inconsistency: expected random calls=%u actual=%u, version hash id=0x%x, algorithm id=%u",
              info.m_valRand, actual, info.m_versionHashId, unsigned(info.m_valAlg));
}

void KyNodeMapMenu::Tick(float dt)
{
    if (!IsInView())
        return;
    KyLevelSetupMenu::Tick(dt);
    if (m_levelCreationReceived)
    {
        // A client goes on to the level the host chose.
        m_levelCreationReceived = false;
        ExitToLevel(-1, -1);
        return;
    }
    if (!m_advancePending)
        return;
    m_advancePending = false;
    const KyGameUserManagerBase* users = GetUserManager();
    if (users == nullptr || users->IsHost())
        AdvanceToNextPlaylistLevel();
}

void KyNodeMapMenu::AdvanceToNextPlaylistLevel()
{
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    const KyLevelPlaylistLibrary* library = design != nullptr ? design->GetLevelPlaylistLibrary() : nullptr;
    const KyLevelPlaylist* playlist = library != nullptr ? library->GetDefaultPlaylist() : nullptr;
    if (playlist == nullptr || playlist->GetLevels().empty())
        return;
    const int32_t count = int32_t(playlist->GetLevels().size());
    int32_t index = ((m_nextLevel % count) + count) % count;
    // A level the map never places (span 0, such as the bonus level) is not
    // next in turn either.
    for (int32_t step = 0; step < count; ++step)
    {
        const KyLevelPlaylistLevel& candidate = playlist->GetLevels()[size_t((index + step) % count)];
        if (candidate.span != 0)
        {
            index = (index + step) % count;
            break;
        }
    }
    // With a built map the players set out from its start row: its first level block.
    if (m_mapBuilt)
        for (const KyNodeMapMenuNeighborhood::Node& node : m_map.GetNodes())
            if (node.gridY == 0 && node.levelNode && !node.lockbox)
            {
                const int32_t found = playlist->FindLevelIndexByFrame(node.frame.CStr());
                if (found >= 0 && found < count)
                    index = found;
                break;
            }
    const KyLevelPlaylistLevel& level = playlist->GetLevels()[size_t(index)];
    KyNodeMapLevelChoice choice;
    choice.levelFile = level.file;
    if (!playlist->GetObjectivePlaylists().empty())
        choice.objectivePlaylist = playlist->GetObjectivePlaylists().front();
    choice.playlistLevelIndex = index;
    m_nextLevel = index + 1;
    m_exitUnderWay = true;
    m_hostAdvance.Invoke(choice);
}

bool KyNodeMapMenu::OnSessionMessage(uint8_t type, const uint8_t* message, IKyNetPlayer* from)
{
    return type != KyLevelCreationMessage::kType || OnReceiveLevelCreationData(message, from);
}

bool KyNodeMapMenu::OnReceiveLevelCreationData(const uint8_t* message, IKyNetPlayer* from)
{
    static constexpr const char* kFunction = "KyNodeMapMenu::OnReceiveLevelCreationData";
    const KyGameUserManagerBase* users = GetUserManager();
    if (users == nullptr || users->IsHost() || message == nullptr)
        return false;
    // Only the current host chooses the level; a copy of a choice already
    // taken (the host repeats it while it waits for the peers) changes nothing.
    if (from == nullptr || !from->IsHost())
    {
        KyLog(kLogWarning, g_logChannelDefault, kFunction, "Ignored a level choice not from the host");
        return true;
    }
    if (m_levelCreationReceived || m_exitUnderWay)
        return true;
    KyPendingMission pending = GetPendingMission();
    uint32_t networkFrame = 0;
    if (!KyLevelCreationMessage::Read(message, KyGameSessionMessageDefs::ReadSize(message),
                                      KyGameSessionUtils::GetRecordContext(), pending.mission, networkFrame,
                                      pending.startSection))
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Dropped a level choice that does not read");
        return true;
    }
    pending.kind = kPendingMissionNodeMap;
    SetPendingMission(pending);
    KyLog(kLogStatus, g_logChannelDefault, kFunction, "Host chose level %s", pending.mission.levelFile.CStr());
    m_levelCreationReceived = true;
    return true;
}

bool KyNodeMapMenu::HasUserChosenLevelNode(int32_t slot) const
{
    return slot >= 0 && slot < 10 && m_choiceKind[slot] == 1;
}

bool KyNodeMapMenu::HasUserChosenLockboxNode(int32_t slot) const
{
    return slot >= 0 && slot < 10 && m_choiceKind[slot] == 2;
}

void KyNodeMapMenu::SetUserChoice(int32_t slot, int32_t kind, int32_t nodeId)
{
    if (slot < 0 || slot >= 10)
        return;
    m_choiceKind[slot] = kind;
    if (kind != 0)
        m_chosenNode = nodeId;
}

void KyNodeMapMenu::ExitToLevel(int32_t, int32_t)
{
    m_exitUnderWay = true;
    m_clientAdvance.Invoke();
}

void KyNodeMapMenu::ExitToPlayerSetup()
{
    m_exitUnderWay = true;
    m_playerSetup.Invoke(false);
}

void KyNodeMapMenu::ExitToLockbox(int32_t x, int32_t)
{
    m_exitUnderWay = true;
    m_lockbox.Invoke(x);
}

// --- Lockbox level ------------------------------------------------------------------------

KyLockboxLevelMenu::KyLockboxLevelMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link)
    : KyLevelSetupMenu(users, link)
{
}

void KyLockboxLevelMenu::OnEnter(const char* previousState)
{
    KyLevelSetupMenu::OnEnter(previousState);
    m_exitPending = m_exitOnFirstTick;
}

void KyLockboxLevelMenu::Tick(float dt)
{
    if (!IsInView())
        return;
    KyLevelSetupMenu::Tick(dt);
    if (!m_exitPending)
        return;
    m_exitPending = false;
    m_exitEvent.Invoke();
}

bool KyLockboxLevelMenu::GetOfferedItemIds(std::vector<uint32_t>& out) const
{
    out.clear();
    return false;
}
