// The run-mission state's sub-state stack: the sub-states it makes and
// destroys, the change from one to the next, and the callbacks through which
// the loading, start and synopsis sub-states hand back to it.
#include "game/flow/KyRunMissionGameState_local.h"

using KyRunMissionGameStateLocal::RunMissionIdRegistry;

// Sorts a sub-state name into a setup kind: 0 for the node map, player setup and mid-mission
// lockbox, 1 for the post-mission lockbox, -1 for every other name and for null. ChangeState takes
// the kind of both ends of a change to see whether it enters or leaves setup: run level to node
// map gives -1 and 0, node map to player setup gives 0 and 0.
int32_t KyRunMissionGameState::GetLevelSetupKind(const char* name)
{
    if (name == nullptr)
        return -1;
    if (std::strcmp(name, KyRunMissionStateNames::kNodeMap) == 0 ||
        std::strcmp(name, KyRunMissionStateNames::kPlayerSetup) == 0 ||
        std::strcmp(name, KyRunMissionStateNames::kMidMissionLockbox) == 0)
        return 0;
    return std::strcmp(name, KyRunMissionStateNames::kPostMissionLockbox) == 0 ? 1 : -1;
}

void KyRunMissionGameState::CreateSubStates()
{
    // A repeated call must stop here, or it would replace the stack and the sub-state pointers
    // with a second set.
    if (m_subStates != nullptr)
        return;
    m_subStates = new KyStateStack();
    KyFlowTrace::WatchSubStates(m_subStates);
    KyMetricsManager* metrics = m_game != nullptr ? m_game->GetMetricsManager() : nullptr;
    m_subStates->AddState(KyRunMissionStateNames::kIdle, new KyRunMissionSubState());
    m_loadLevel = new KyLoadLevelState(m_game, m_users, m_sessions);
    m_startLevel = new KyStartLevelState();
    m_runLevel = new KyRunLevelState(m_game, m_users, m_sessions, metrics, m_menus);
    m_exitSynopsis = new KyExitSynopsisState(m_game, m_menus, m_sessions, m_users);
    m_survey = new KySurveyState(m_menus);
    m_thanksForPlaying = new KyThanksForPlayingState(m_menus);
    m_subStates->AddState(KyRunMissionStateNames::kLoadLevel, m_loadLevel);
    m_subStates->AddState(KyRunMissionStateNames::kStartLevel, m_startLevel);
    m_subStates->AddState(KyRunMissionStateNames::kRunLevel, m_runLevel);
    CreateBetweenLevelStates();
    m_subStates->AddState(KyRunMissionStateNames::kExitSynopsis, m_exitSynopsis);
    m_subStates->AddState(KyRunMissionStateNames::kSurvey, m_survey);
    m_subStates->AddState(KyRunMissionStateNames::kThanksForPlaying, m_thanksForPlaying);
    // The handlers are static and get this object back as their self argument, so it has to stay
    // alive for as long as a sub-state can call them.
    m_loadLevel->GetTemplateIdsRegisteredEvent().Add(&KyRunMissionGameState::OnTemplateIdsRegistered, this);
    m_loadLevel->GetLoadFinishedEvent().Add(&KyRunMissionGameState::OnLoadFinished, this);
    m_loadLevel->SetLocalLoadDone(this, &KyRunMissionGameState::OnLocalLoadDone);
    m_loadLevel->SetAllPeersLoaded(this, &KyRunMissionGameState::AreAllPeersLoaded);
    m_startLevel->GetFinishedEvent().Add(&KyRunMissionGameState::OnStartFinished, this);
    m_runLevel->GetUserLeftEvent().Add(&KyRunMissionGameState::OnRunLevelUserLeft, this);
    // The level the players leave is taken down: the next one is built anew.
    m_runLevel->GetLevelEndedEvent().Add(&KyRunMissionGameState::OnLevelEnded, this);
    m_runLevel->GetReplicatedPlayerCreatedEvent().Add(&KyRunMissionGameState::OnReplicatedPlayerCreated, this);
    m_exitSynopsis->GetDoneEvent().Add(&KyRunMissionGameState::OnSynopsisDone, this);
    m_thanksForPlaying->GetDoneEvent().Add(&KyRunMissionGameState::OnThanksForPlayingDone, this);
    // The end story state is not made here; it joins the stack if it exists by this time.
    if (m_endStory != nullptr)
        m_subStates->AddState(KyRunMissionStateNames::kEndStory, m_endStory);
}

// Shuts the stack down before deleting it, then drops the sub-state pointers, which the callbacks
// test for null. With m_subStates null again, CreateSubStates can build a fresh set.
void KyRunMissionGameState::DestroySubStates()
{
    if (m_subStates == nullptr)
        return;
    m_subStates->Shutdown();
    delete m_subStates;
    m_subStates = nullptr;
    m_loadLevel = nullptr;
    m_startLevel = nullptr;
    m_runLevel = nullptr;
    m_exitSynopsis = nullptr;
    m_survey = nullptr;
    m_thanksForPlaying = nullptr;
    ForgetBetweenLevelStates();
}

void KyRunMissionGameState::ChangeState(const char* name)
{
    // With no target or no stack there is nothing to change to; the user timers are zeroed and the
    // rest of the state stays as it is.
    if (name == nullptr || m_subStates == nullptr)
    {
        SetUserTimers(0.0f);
        return;
    }
    // Read before the stack changes, because the setup kinds and the final comparison need the
    // state being left.
    const char* top = GetSubStateName();
    if (IsSubStateOnTop(KyRunMissionStateNames::kRunLevel))
    {
        // Leaving the run level drops the load-done bits, the ready bit of each user and the
        // registered template ids, so the next load starts without answers left over from this
        // level.
        m_flags = uint8_t(m_flags & ~kFlagMaskExchange);
        m_readyUsers = 0;
        if (KyGameSessionIdRegistry* ids = RunMissionIdRegistry())
            ids->ClearCategory(KyRunMissionMessages::kTemplateIdCategory);
    }
    const int32_t from = GetLevelSetupKind(top);
    const int32_t to = GetLevelSetupKind(name);
    if (from != -1 && to == -1)
    {
        StopSetupMonitor();
        m_setupDelay = 0;
    }
    if (m_game != nullptr)
        m_game->RemoveGameState(KyGameStateNames::kPause);
    m_subStates->ChangeState(name, 0.0f, false);
    // A change from outside the setup states arms the monitor; a queued change
    // out of them (top still a setup state) leaves a running delay alone.
    if (from == -1 && to != -1)
    {
        KyLog(kLogStatus, g_logChannelDefault, "KyRunMissionGameState::ChangeState",
              "Delaying before entering level setup states");
        // The delay is armed on entry to setup from outside, with the kind of the target: run
        // level to post-mission lockbox stores kind 1. A step between two setup states does not
        // restart it.
        m_setupDelay = kSetupDelayTicks;
        m_setupKind = to;
    }
    else if (to == -1)
        m_setupDelay = 0;
    // The names are compared by text, and a change to the state already on top skips the
    // hand-over.
    if (top == nullptr || std::strcmp(top, name) != 0)
        HandOverTo(name);
}

void KyRunMissionGameState::OnTemplateIdsRegistered(void* self)
{
    static_cast<KyRunMissionGameState*>(self)->m_flags |= kFlagUsersSynchronised;
}

// Sets the bits that ChangeState clears when the run level is left, so they hold from the end of
// the local load until then.
void KyRunMissionGameState::OnLocalLoadDone(void* self)
{
    static_cast<KyRunMissionGameState*>(self)->m_flags |= kFlagMaskExchange;
}

bool KyRunMissionGameState::AreAllPeersLoaded(void* self) { return static_cast<KyRunMissionGameState*>(self)->AreAllPeersReady(); }

// Passes the join flag to the start state before changing to it, so that the value is in place on
// entry.
void KyRunMissionGameState::OnLoadFinished(void* self, bool startedDuringJoin)
{
    auto* state = static_cast<KyRunMissionGameState*>(self);
    if (state->m_startLevel != nullptr)
        state->m_startLevel->SetStartedDuringJoin(startedDuringJoin);
    state->ChangeState(KyRunMissionStateNames::kStartLevel);
}

// Gets everything ready for play before the change at the end: start options, modifier buffs,
// loading cover, level id and level file. Anything the run level reads on entry has to be set
// above that call.
void KyRunMissionGameState::OnStartFinished(void* self, bool startedDuringJoin)
{
    auto* state = static_cast<KyRunMissionGameState*>(self);
    if (state->m_runLevel != nullptr)
        state->m_runLevel->SetStartOptions(GetPendingMission().mission.levelType == kMissionLevelTutorial,
                                           startedDuringJoin);
    // The players start the level with the buffs its modifiers give.
    state->ApplyLevelModifierBuffs();
    // The cover the front end put over the level's load goes as the level runs.
    KyGameLoadingScreen* loading = state->m_game != nullptr ? state->m_game->GetLoadingScreen() : nullptr;
    // The transition is moved on here if this flow covered the load and the screen is showing with
    // no callbacks attached. The flag is cleared afterwards in either case, so one load's cover is
    // not acted on again for a later one.
    if (s_levelLoadCovered && loading != nullptr && loading->IsShowing() && loading->GetCallbacks().IsEmpty())
        loading->UpdateTransition();
    s_levelLoadCovered = false;
    // The level's record id: the hash of its file, for the items it hands out.
    KyGameServices::Get().m_currentLevelId = KyHash::Compute(GetPendingMission().mission.levelFile.CStr());
    state->m_playedLevelFile = GetPendingMission().mission.levelFile;
    state->ChangeState(KyRunMissionStateNames::kRunLevel);
}

void KyRunMissionGameState::OnRunLevelUserLeft(void* self, KyGameUserBase* user)
{
    auto* state = static_cast<KyRunMissionGameState*>(self);
    if (state->m_users == nullptr)
        return;
    // A user's index is its bit in m_readyUsers, and the bound of 32 keeps the shift within the
    // mask. If the user at index 2 leaves, ready bits 0111 become 0011.
    for (int32_t i = 0; i < state->m_users->GetUserCount() && i < 32; ++i)
        if (state->m_users->m_users[i] == user)
            state->m_readyUsers &= ~(1u << i);
}

void KyRunMissionGameState::OnSynopsisDone(void* self)
{
    // Raises a flag and leaves the stack alone, so no sub-state is changed from inside the
    // synopsis state's own callback.
    static_cast<KyRunMissionGameState*>(self)->m_flags |= kFlagExitToFrontEnd;
}

// Chooses the builder by the sub-state on top: the run level takes any record, the load state
// takes player characters that carry player data, and in other sub-states the result is null, so
// callers must expect no entity.
KyEntity* KyRunMissionGameState::CreateReplicatedEntity(void* self, int32_t networkId,
                                                        const KyEntityCreationData& record, const KyNetPeerId* peer)
{
    auto* state = static_cast<KyRunMissionGameState*>(self);
    if (state->IsSubStateOnTop(KyRunMissionStateNames::kRunLevel) && state->m_runLevel != nullptr)
        return state->m_runLevel->CreateReplicatedEntity(networkId, record, peer);
    // While the level loads only player characters are built.
    if (state->IsSubStateOnTop(KyRunMissionStateNames::kLoadLevel) && record.GetMethod() == kCreationPlayerCharacter &&
        record.GetPlayer() != nullptr)
        return KyGameEntityUtils::CreatePlayerCharacterFromCreationData(networkId, *record.GetPlayer(), peer);
    return nullptr;
}
