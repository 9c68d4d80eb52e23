/*
 * Picks a living player for the probe to follow, measures on post-ticks whether that player can be
 * scanned, and turns the probe towards a launcher after a full scan. Control enters through
 * HandleMessage: the base brain runs first, then UpdateScanState sends its verdict to the body on
 * the same entity, and the body later answers with NotifyFullScanReached. That answer swaps
 * m_target from the player to a launcher under m_lock. Probes keep off each other's players by
 * broadcasting a query that subscribed probes answer with their own m_target, so the subscription
 * runs from PostInitialize to RemoveEntity.
 */
#include "game/actors/bosses/KyMothershipProbeAiComponent.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <new>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/core/KyStringFixed.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/actors/bosses/KyMothershipProbeStateMachineComponent.h"
#include "game/actors/robots/KyFlyBotStates_local.h"
#include "game/online/KyHealthUtils.h"
#include "game/online/KyPlayerCharacterQueries.h"

KY_DEFINE_TYPE_RECORD(KyMothershipProbeAiComponent, KyFlyBotAiComponent::GetStaticType())

namespace ProbeAiLocal
{
// The ids are hashes of these strings. The body's source file hashes the same names for the
// messages the two components exchange, so a renamed string has to change on both sides or the
// message goes unrecognised.
constexpr uint32_t PostTick = KyHash::Compute("PostTick");
constexpr uint32_t GetAllPlayersTargetedForScan = KyHash::Compute("GetAllPlayersTargetedForScan");
constexpr uint32_t NotifyFullScanReached = KyHash::Compute("NotifyFullScanReached");
constexpr uint32_t NotifyToExpectVisitor = KyHash::Compute("NotifyToExpectVisitor");
constexpr uint32_t NotifyNoLongerArriving = KyHash::Compute("NotifyNoLongerArriving");
constexpr uint32_t GetProbeLauncherThatSpawnedMe = KyHash::Compute("GetProbeLauncherThatSpawnedMe");
constexpr uint32_t GetAllOfEnemyCategory = KyHash::Compute("GetAllOfEnemyCategory");
constexpr uint32_t QueryCharacterUnderground = KyHash::Compute("QueryCharacterUnderground");
constexpr uint32_t IsCurrentlyScanningTarget = KyHash::Compute("IsCurrentlyScanningTarget");
constexpr uint32_t SendScanState = KyHash::Compute("SendScanState");

// The output starts out as the fallback, so the caller gets a defined number even if the lookup
// leaves it untouched.
float ProbeScalar(const KyEntityHandle& owner, const char* name, float fallback)
{
    float value = fallback;
    KyTunableUtils::GetScalar(owner, KyHash::Compute(name), fallback, value);
    return value;
}
}  // namespace ProbeAiLocal

KyMothershipProbeAiComponent::KyMothershipProbeAiComponent()
{
    // The probe's snapshot: y in 8.8 fixed point, no circling, the entrance
    // time announced by flag bit 9.
    m_floatY = false;
    m_circlingWire = false;
    m_entranceFlag = 0x200;
}

KyMothershipProbeAiComponent::~KyMothershipProbeAiComponent() = default;

// A failed allocation comes back as null instead of an exception.
KyComponentBase* KyMothershipProbeAiComponent::Create() { return new (std::nothrow) KyMothershipProbeAiComponent(); }

KyComponentBase* KyMothershipProbeAiComponent::Clone(const KyComponentBase* source)
{
    return KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
}

KyMothershipProbeStateMachineComponent* KyMothershipProbeAiComponent::GetProbeMachine() const
{
    const KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr;
    return entity != nullptr ? entity->GetComponent<KyMothershipProbeStateMachineComponent>() : nullptr;
}

// m_scanSubscribed makes a repeated request a no-op, which keeps subscribe and unsubscribe calls
// paired. Without an entity manager or an owner the flag stays as it was, so a later call can
// still do the work.
void KyMothershipProbeAiComponent::SubscribeScan(bool on)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr || m_owner.IsNull() || on == m_scanSubscribed)
        return;
    if (on)
        entities->SubscribeToMsg(m_owner, ProbeAiLocal::GetAllPlayersTargetedForScan);
    else
        entities->UnSubscribeToMsg(m_owner, ProbeAiLocal::GetAllPlayersTargetedForScan);
    m_scanSubscribed = on;
}

void KyMothershipProbeAiComponent::PostInitialize()
{
    KyFlyBotAiComponent::PostInitialize();
    {
        // The lock covers the field writes and is released before PickUntargetedPlayer broadcasts,
        // because the handler that answers the broadcast takes m_lock as well.
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        m_scan.xDist = ProbeAiLocal::ProbeScalar(m_owner, "scan.xdistforscan", 1.0f);
        m_scan.yUpDist = ProbeAiLocal::ProbeScalar(m_owner, "scan.yupdistforscan", 0.5f);
        m_scan.yDownDist = ProbeAiLocal::ProbeScalar(m_owner, "scan.ydowndistforscan", 0.0f);
        m_scan.breakRadius = ProbeAiLocal::ProbeScalar(m_owner, "scan.scanbreakradius", 2.0f);
        m_returningToLauncher = false;
        m_scannedPlayer = KyEntityHandle();
    }
    SubscribeScan(true);
    const KyEntityHandle first = PickUntargetedPlayer();
    // With no free player m_target is left alone, and ChooseTarget tries again later.
    if (!first.IsNull())
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        m_target = first;
    }
}

void KyMothershipProbeAiComponent::RemoveEntity()
{
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        KyEntityMgr* entities = KyEntityMgr::PeekInstance();
        // The launcher is told before the subscription and the base component are taken down,
        // while m_owner can still be passed as the one that is leaving.
        if (m_returningToLauncher && m_target.IsValid() && entities != nullptr)
        {
            KyEntityMessage departed(ProbeAiLocal::NotifyNoLongerArriving);
            departed.SetArgument(m_owner);
            entities->SendMsg(m_target, departed);
        }
        // Told once: a second removal has nobody left to tell.
        m_returningToLauncher = false;
    }
    // SubscribeScan does nothing once m_owner is null, so it has to run before the base removal.
    SubscribeScan(false);
    KyFlyBotAiComponent::RemoveEntity();
}

// --- target --------------------------------------------------------------------------

KyEntityHandle KyMothershipProbeAiComponent::PickUntargetedPlayer() const
{
    // The query carries a pointer to this local vector, so the answers must be written before
    // SendMsgToSubscribers returns. Duplicate or null entries do no harm, as the list is just
    // searched.
    std::vector<KyEntityHandle> taken;
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage query(ProbeAiLocal::GetAllPlayersTargetedForScan);
        query.SetArgument<std::vector<KyEntityHandle>*>(&taken);
        entities->SendMsgToSubscribers(query);
    }
    KyPlayerHandleArray players;
    KyGameEntityUtils::GetPlayerCharacters(players);
    std::vector<KyEntityHandle> free;
    for (int32_t i = 0; i < players.count; ++i)
    {
        const KyEntityHandle& player = players.handles[i];
        if (player.IsNull() || !KyHealthUtils::IsAlive(player) ||
            std::find(taken.begin(), taken.end(), player) != taken.end())
            continue;
        free.push_back(player);
    }
    if (free.empty())
        return KyEntityHandle();
    // A single candidate is returned without a draw, so the shared generator advances here only
    // when there is a real choice.
    if (free.size() == 1)
        return free.front();
    KyRandNumManager& random = *KyRandNumManager::GetInstance();
    // The list is not empty at this point, so the modulo is defined. A masked draw of 7 with three
    // free players gives index 1.
    return free[(random.Draw() & random.GetMask()) % free.size()];
}

KyEntityHandle KyMothershipProbeAiComponent::FindSpawningLauncher() const
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return KyEntityHandle();
    KyEntityMessage spawnedMe(ProbeAiLocal::GetProbeLauncherThatSpawnedMe);
    spawnedMe.SetArgument(m_owner);
    // The result starts as the null handle, so it stays null when no launcher claims this probe,
    // and the category query below takes over.
    spawnedMe.SetResult(KyEntityHandle());
    entities->SendMsgToSubscribers(spawnedMe);
    const KyEntityHandle home = spawnedMe.GetResult<KyEntityHandle>();
    if (home.IsValid())
        return home;
    std::vector<KyEntityHandle> launchers;
    KyEntityMessage query(ProbeAiLocal::GetAllOfEnemyCategory);
    query.SetArgument(KyStringFixed<64>(kLauncherCategory));
    query.SetResult(&launchers);
    entities->SendMsgToSubscribers(query);
    return launchers.empty() ? KyEntityHandle() : launchers.front();
}

void KyMothershipProbeAiComponent::ChooseTarget(float dt, const KyEntity& entity)
{
    (void)dt;
    (void)entity;
    // Target and flag are copied in one locked block so that they belong together; the health
    // check and the broadcasts then run without the lock.
    bool returning;
    KyEntityHandle target;
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        target = m_target;
        returning = m_returningToLauncher;
    }
    // A living target is kept, so the probe does not hop between players. The same test applies to
    // a launcher on the way home.
    if (!target.IsNull() && KyHealthUtils::IsAlive(target))
        return;
    const KyEntityHandle chosen = returning ? FindSpawningLauncher() : PickUntargetedPlayer();
    if (!chosen.IsNull())
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        m_target = chosen;
    }
}

// --- scan ----------------------------------------------------------------------------

bool KyMothershipProbeAiComponent::InScanWindow(const ScanWindow& window, const Math::KyVector2& probe,
                                                bool facingRight, const Math::KyVector2& target,
                                                bool alreadyScanning)
{
    const float dx = target.x - probe.x;
    const float dy = target.y - probe.y;
    // A running scan ignores the box and the facing, and its larger default radius keeps it from
    // flickering at the edge. With a radius of 2, an offset of (1.5, 1) gives 3.25 < 4 and the
    // scan holds.
    if (alreadyScanning)
        return dx * dx + dy * dy < window.breakRadius * window.breakRadius;
    if (std::fabs(dx) > window.xDist)
        return false;
    // y grows downward. For a target at y 10 and the default distances 0.5 and 0, the probe has to
    // be between 9.5 and 10: level with the target or slightly above it.
    if (probe.y < target.y - window.yUpDist || probe.y > target.y + window.yDownDist)
        return false;
    // At dx 0.6 the probe must face right and at dx -0.6 left; within 0.25 the side does not
    // matter.
    return std::fabs(dx) < 0.25f || (dx >= 0.0f) == facingRight;
}

void KyMothershipProbeAiComponent::UpdateScanState()
{
    KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr;
    KyEntityHandle target;
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        target = m_target;
    }
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    const KyEntity* t = target.IsValid() ? target.Get() : nullptr;
    if (entity == nullptr || t == nullptr || entities == nullptr)
        return;
    bool scanning = false;
    KyEntityMessage underground(ProbeAiLocal::QueryCharacterUnderground);
    // A handled reply means the character is underground, and then the verdict stays false, as it
    // does for a dead target.
    if (KyHealthUtils::IsAlive(target) && entities->SendMsg(target, underground) != kMsgResultHandled)
    {
        // The body answers from the state it stored at its last post-tick. The reply decides
        // whether InScanWindow applies the break radius or the stricter entry window.
        KyEntityMessage already(ProbeAiLocal::IsCurrentlyScanningTarget);
        const bool scanningNow = SendMsgToEntity(already) == kMsgResultHandled;
        scanning = InScanWindow(m_scan, Math::KyVector2(entity->GetPosition().x, entity->GetPosition().y),
                                entity->GetScale().x > 0.0f,
                                Math::KyVector2(t->GetPosition().x, t->GetPosition().y), scanningNow);
    }
    // The verdict is sent when it is false too, since that is what makes the body's progress fall
    // back.
    KyEntityMessage state(ProbeAiLocal::SendScanState);
    state.SetArgument(scanning);
    state.SetResult(target);
    SendMsgToEntity(state);
}

void KyMothershipProbeAiComponent::HandleFullScanReached()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // A repeated report would otherwise store the launcher as the scanned player.
    if (m_returningToLauncher)
        return;
    // The player has to be saved before the next line overwrites m_target.
    m_scannedPlayer = m_target;
    m_target = FindSpawningLauncher();
    if (m_target.IsValid())
    {
        m_targetOffsetY = 0.0f;
        if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        {
            KyEntityMessage visit(ProbeAiLocal::NotifyToExpectVisitor);
            visit.SetArgument(m_owner);
            visit.SetResult(m_scannedPlayer);
            entities->SendMsg(m_target, visit);
        }
        KyLog(kLogStatus, g_logChannelDefault, "KyMothershipProbeAiComponent::HandleFullScanReached",
              "[ Probe ] scanned a player, returning to its launcher");
    }
    // Set even if no launcher was found: ChooseTarget then keeps looking for a launcher instead of
    // picking a new player.
    m_returningToLauncher = true;
}

// --- messages ------------------------------------------------------------------------

int32_t KyMothershipProbeAiComponent::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    if (id == ProbeAiLocal::PostTick)
    {
        const int32_t result = KyFlyBotAiComponent::HandleMessage(message);
        // The message's bool result is the pause flag, so a paused game sends no new verdict.
        if (m_owner.IsValid() && !message.GetResult<bool>())
            UpdateScanState();
        return result;
    }
    if (id == ProbeAiLocal::GetAllPlayersTargetedForScan)
    {
        auto* list = message.GetArgument<std::vector<KyEntityHandle>*>();
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        // A returning probe reports its launcher here. That handle matches no player, so the
        // player it has scanned becomes free for other probes.
        if (list != nullptr && m_target.IsValid())
            list->push_back(m_target);
        return kMsgResultHandled;
    }
    if (id == ProbeAiLocal::NotifyFullScanReached)
    {
        message.SetFlag(KyEntityMessage::kFlagHandled);
        HandleFullScanReached();
        return kMsgResultHandled;
    }
    return KyFlyBotAiComponent::HandleMessage(message);
}
