// The run-mission state's entity messages: its receiver's subscriptions, the
// questions and requests it answers, and the level modifier buffs it gives
// the players' characters.
#include "game/flow/KyRunMissionGameState_local.h"

namespace
{
constexpr uint32_t kRunMissionMsgApplyLevelModifier = KyHash::Compute("ApplyLevelModifier");
constexpr uint32_t kRunMissionAlienBuff = KyHash::Compute("alienbuff");
constexpr uint32_t kRunMissionMsgAdvanceToLevelSection = KyHash::Compute("InformAdvanceToLevelSection");
constexpr uint32_t kRunMissionMsgQueryInTutorial = KyHash::Compute("QueryInTutorial");
constexpr uint32_t kRunMissionMsgQueryInLockbox = KyHash::Compute("QueryInLockboxLevel");
constexpr uint32_t kRunMissionMsgQueryLocalCreateRemove =
    KyHash::Compute("QueryEnemiesUseLocalCreateRemoveNetworkIdRange");
constexpr uint32_t kRunMissionMsgOrphanedPlayer = KyHash::Compute("InformOrphanedPlayerCharacter");
constexpr uint32_t kRunMissionMsgRequestExitToFrontEnd = KyHash::Compute("RequestExitToFrontEnd");
constexpr uint32_t kRunMissionMsgQueryAllowEditGuide = KyHash::Compute("QueryAllowEditGuideState");
constexpr uint32_t kRunMissionMsgQueryDisablePauseIntercept =
    KyHash::Compute("QueryDisablePauseMenuInterceptCloseApp");
constexpr uint32_t kRunMissionMsgQueryPreviousObjectives = KyHash::Compute("QueryPreviousLevelCompletedObjectives");
constexpr uint32_t kRunMissionMsgQueryFirstHostBossCount = KyHash::Compute("QueryFirstHostBossMissionCount");

// In subscription order.
constexpr uint32_t kRunMissionSubscriptions[] = {
    kRunMissionMsgApplyLevelModifier,      kRunMissionMsgAdvanceToLevelSection, kRunMissionMsgQueryInTutorial,
    kRunMissionMsgQueryInLockbox,          kRunMissionMsgQueryLocalCreateRemove, kRunMissionMsgOrphanedPlayer,
    kRunMissionMsgRequestExitToFrontEnd,   kRunMissionMsgQueryAllowEditGuide,   kRunMissionMsgQueryDisablePauseIntercept,
    kRunMissionMsgQueryPreviousObjectives, kRunMissionMsgQueryFirstHostBossCount,
};
}  // namespace

void KyRunMissionGameState::CreateMessageReceiver()
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (m_receiver != nullptr || entities == nullptr)
        return;
    m_receiver = new KyEntityMessageReceiver<KyRunMissionGameState>(this);
    m_receiver->AddRef();
    for (uint32_t id : kRunMissionSubscriptions)
        entities->SubscribeToMsg(m_receiver->GetHandle(), id);
}

void KyRunMissionGameState::DestroyMessageReceiver()
{
    if (m_receiver == nullptr)
        return;
    m_receiver->SetOwner(nullptr);
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        for (uint32_t id : kRunMissionSubscriptions)
            entities->UnSubscribeToMsg(m_receiver->GetHandle(), id);
    m_receiver->Destroy();
    m_receiver->Release();
    m_receiver = nullptr;
}

int32_t KyRunMissionGameState::HandleMessage(KyEntityMessage& message)
{
    using namespace KyRunMissionStateNames;
    const uint32_t id = message.GetId();
    if (id == kRunMissionMsgQueryInTutorial)
    {
        const bool level = IsSubStateOnTop(kLoadLevel) || IsSubStateOnTop(kStartLevel) || IsSubStateOnTop(kRunLevel);
        message.SetResult<bool>(level && GetPendingMission().kind == kPendingMissionTutorial &&
                                GetPendingMission().mission.levelType == kMissionLevelTutorial);
        return 1;
    }
    if (id == kRunMissionMsgQueryInLockbox || id == kRunMissionMsgQueryLocalCreateRemove)
    {
        message.SetResult<bool>(IsLockboxOnTop());
        return 1;
    }
    if (id == kRunMissionMsgOrphanedPlayer)
    {
        if (KyEntity* entity = message.GetArgument<KyEntityHandle>().Get())
        {
            entity->AddRef();
            m_orphans.push_back(entity);
        }
        return 1;
    }
    if (id == kRunMissionMsgRequestExitToFrontEnd)
    {
        OnExitRequested(-1, false);
        return 1;
    }
    if (id == kRunMissionMsgQueryAllowEditGuide)
    {
        message.SetResult<bool>(GetLevelSetupKind(GetSubStateName()) != -1);
        return 1;
    }
    if (id == kRunMissionMsgQueryDisablePauseIntercept)
    {
        message.SetResult<bool>(IsSubStateOnTop(kExitSynopsis));
        return 1;
    }
    if (id == kRunMissionMsgQueryPreviousObjectives)
    {
        // The objectives the host's mission completed in its previous level.
        KyGameUserProfile* host = KyProfileEconomy::HostProfile(m_users);
        auto* out = message.GetArgument<std::vector<uint32_t>*>();
        if (host == nullptr || out == nullptr)
            return 2;
        *out = host->GetNodeMapInfo().m_prevCompletedObjectives;
        return 1;
    }
    if (id == kRunMissionMsgQueryFirstHostBossCount)
    {
        // The node-map menu's pending count comes first once that menu exists;
        // meanwhile the host profile's count, when it has one.
        const KyGameUserProfile* host = KyProfileEconomy::HostProfile(m_users);
        const int32_t count = host != nullptr ? host->GetNodeMapInfo().m_bossMissionInfo.bossMissions : -1;
        if (count >= 0)
            message.SetResult<int32_t>(count);
        return 1;
    }
    if (id == kRunMissionMsgApplyLevelModifier)
    {
        // An alien buff modifier names a buff whose stat modifiers the players
        // get when the level starts.
        const KyLevelModifier* modifier = message.GetArgument<const KyLevelModifier*>();
        if (modifier == nullptr || modifier->statId != kRunMissionAlienBuff)
            return 2;
        KyGameDesignData* design = KyGameDesignData::PeekInstance();
        const KyBuffLibrary* buffs = design != nullptr ? design->GetBuffLibrary() : nullptr;
        const KyBuffTemplate* buff = buffs != nullptr ? buffs->FindBuff(modifier->instanceName.CStr()) : nullptr;
        if (buff != nullptr)
            for (const KyStatModifier& stat : buff->modifiers)
                m_buffApplications.push_back({stat, message.GetResult<bool>()});
        return 1;
    }
    return 2;
}

void KyRunMissionGameState::ApplyLevelModifierBuffs()
{
    if (m_buffApplications.empty())
        return;
    KyPlayerHandleArray players;
    KyGameEntityUtils::GetPlayerCharacters(players);
    for (int32_t i = 0; i < players.count; ++i)
        ApplyLevelModifierBuffsTo(players.handles[i]);
}

// A character another machine announced while the level runs was not here
// when the level's buffs went on: this machine gives them to it now.
void KyRunMissionGameState::OnReplicatedPlayerCreated(void* self, KyEntity* character)
{
    static_cast<KyRunMissionGameState*>(self)->ApplyLevelModifierBuffsTo(character->GetHandle());
}

void KyRunMissionGameState::ApplyLevelModifierBuffsTo(const KyEntityHandle& character) const
{
    // Each stat goes the way its receivers take it: the deflect chance and the
    // health regeneration untracked, the others (the relic container's juice
    // regeneration among them) as tracked modifiers.
    for (const BuffApplication& entry : m_buffApplications)
    {
        if (entry.apply)
            KyStatModifierMessage::Add(character, entry.modifier);
        else
            KyStatModifierMessage::Remove(character, entry.modifier);
    }
}
