/*
 * Holds what the game asks about a spawned enemy and carries out its despawn, its part in an
 * ambush and its jump prediction. It has no tick: work arrives through HandleMessage, and the
 * per-frame part runs on the "PostTick" broadcast that PostInitialize subscribes to. SetSpawnInfo
 * fills in the identity that later queries read. Despawn requests are only noted and then carried
 * out at "PostTick", which also publishes the pending flags. Ambushers share no object: they find
 * each other's kills and survivors by broadcasting a message with a list that each one adds to.
 */
#include "game/actors/KyEnemyCommonComponent.h"

#include <algorithm>
#include <new>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KySpareVectors.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyCollisionMessage.h"
#include "engine/entity/messages/KyVehicleMessage.h"
#include "engine/physics/KyCollisionQueryRayCast.h"
#include "engine/physics/KyPhysicsUtils.h"
#include "game/actors/KyAiDirectorComponent.h"
#include "game/actors/KyEnemyCharacterSpawnInfo.h"
#include "game/online/KyGameServices.h"
#include "game/actors/KyInformEnemyDeathMessage.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/data/KyGameDesignData.h"
#include "game/actors/KyObjectiveHooks.h"
#include "game/online/KyGameSessionReplicationManager.h"
#include "game/actors/KyAiDirectorComponent_local.h"

KY_DEFINE_TYPE_RECORD(KyEnemyCommonComponent, KyComponentBase::GetStaticType())

namespace
{
// The fixed step of the jump prediction. StartJump turns steps into seconds with a literal 60, so
// the two must change together.
constexpr float kEnemyJumpStep = 1.0f / 60.0f;
// The living ambushers an ambusher's removal asks for: room for a wave.
constexpr size_t kAmbushListRoom = 32;
// The players an agent killed: agents come and go by the wave.
using KillLists = KySpareVectors<KyEntityHandle, 512>;

namespace EnemyMsg
{
// The ids are hashes of the message names, so a changed letter makes a different message. They
// serve as case labels in HandleMessage, where two names with equal hashes would fail to compile.
constexpr uint32_t PostTick = KyHash::Compute("PostTick");
constexpr uint32_t LevelEnd = KyHash::Compute("LevelEnd");
constexpr uint32_t InformEndLevelSection = KyHash::Compute("InformEndLevelSection");
constexpr uint32_t GetAllAliveAmbushers = KyHash::Compute("GetAllAliveAmbushers");
constexpr uint32_t GetUniqueKills = KyHash::Compute("GetUniqueKillsListFromHunters");
constexpr uint32_t AmbushersRetreat = KyHash::Compute("AmbushersRetreat");
constexpr uint32_t PlayerHasDied = KyHash::Compute("PlayerHasDied");
constexpr uint32_t RequestEnableAllowAttack = KyHash::Compute("RequestEnableAllowAttack");
constexpr uint32_t CollectActiveEnemies = KyHash::Compute("AiDirector.CollectActiveEnemies");
constexpr uint32_t GetAllOfEnemyCategory = KyHash::Compute("GetAllOfEnemyCategory");
constexpr uint32_t GetSpawnMethod = KyHash::Compute("GetSpawnMethod");
constexpr uint32_t GetEnemyName = KyHash::Compute("GetEnemyName");
constexpr uint32_t GetAICategory = KyHash::Compute("GetAICategory");
constexpr uint32_t GetSlotsTaken = KyHash::Compute("GetSlotsTaken");
constexpr uint32_t GetKillWaveSlotsTaken = KyHash::Compute("GetKillWaveSlotsTaken");
constexpr uint32_t SetSpawnInfo = KyHash::Compute("SetSpawnInfo");
constexpr uint32_t GetLifeformType = KyHash::Compute("GetLifeformType");
constexpr uint32_t CharacterIsAI = KyHash::Compute("CharacterIsAI");
constexpr uint32_t IsAmbusher = KyHash::Compute("IsAmbusher");
constexpr uint32_t IsObjectiveRelated = KyHash::Compute("IsEnemyObjectiveRelated");
constexpr uint32_t HasLevelStartedEnding = KyHash::Compute("KyEnemyCommonComponent::HasLevelStartedEnding");
constexpr uint32_t AllowDespawn = KyHash::Compute("EnemyCommon.AllowDespawn");
constexpr uint32_t DespawnDeath = KyHash::Compute("RequestDespawnDueToDeath");
constexpr uint32_t DespawnDistance = KyHash::Compute("RequestDespawnDueToDistance");
constexpr uint32_t DespawnCustom = KyHash::Compute("RequestDespawnDueToCustom");
constexpr uint32_t RemoteDespawnedFromDistance = KyHash::Compute("RemoteSetDespawnedFromDistance");
constexpr uint32_t EnableCreateMemento = KyHash::Compute("EnableCreateMemento");
constexpr uint32_t IsAllowedToCreateMemento = KyHash::Compute("IsAllowedToCreateMemento");
constexpr uint32_t EnableRecycle = KyHash::Compute("EnableRecycleOnDespawn");
constexpr uint32_t IsAllowedToRecycle = KyHash::Compute("IsAllowedToRecycle");
constexpr uint32_t InformDeath = KyHash::Compute("InformDeath");
constexpr uint32_t SendInitJumpData = KyHash::Compute("SendInitJumpData");
constexpr uint32_t SendJumpVelocityData = KyHash::Compute("SendJumpVelocityData");
constexpr uint32_t SendEndJump = KyHash::Compute("SendEndJump");
constexpr uint32_t GetTotalJumpTime = KyHash::Compute("GetTotalJumpTime");
constexpr uint32_t GetRealJumpTime = KyHash::Compute("GetRealJumpTime");
constexpr uint32_t GetJumpPosition = KyHash::Compute("GetPositionForCurrentJumpAtTimeValue");
constexpr uint32_t GetArchHeight = KyHash::Compute("GetArchOverTargetHeight");
constexpr uint32_t SetArchHeight = KyHash::Compute("SetArchOverTargetHeight");
constexpr uint32_t FlagExtractionSafe = KyHash::Compute("RequestFlagForExtractionBeamSafeDestination");
constexpr uint32_t CheckExtractionSafe = KyHash::Compute("RequestCheckForExtractionBeamSafeDestination");
constexpr uint32_t RequestRetreat = KyHash::Compute("RequestRetreat");
constexpr uint32_t SetAllowedToAttack = KyHash::Compute("SetAllowedToAttack");
constexpr uint32_t HealthSetLifeformType = KyHash::Compute("HealthSetLifeformType");
constexpr uint32_t HealthIsAlive = KyHash::Compute("HealthIsAlive");
constexpr uint32_t EnemyDespawned = KyHash::Compute("EnemyDespawned");
constexpr uint32_t EnemyRemoved = KyHash::Compute("EnemyRemoved");
constexpr uint32_t QueryLifeform = KyHash::Compute("QueryLifeformTypeFromAICategory");
constexpr uint32_t QueryFlyer = KyHash::Compute("QueryFlyerFromAiCategory");
constexpr uint32_t RobotDeath = KyHash::Compute("PlayerStatsRobotDeathHappened");
constexpr uint32_t FlyerDeath = KyHash::Compute("PlayerStatsFlyerDeathHappened");
constexpr uint32_t ClearCooldown = KyHash::Compute("ClearOutSpawnCooldownTimer");
constexpr uint32_t ShowRetreatGeneral = KyHash::Compute("ShowRetreatGeneral");
constexpr uint32_t RemoveOverrideSoundtrack = KyHash::Compute("RemoveOverrideSoundtrack");
}  // namespace EnemyMsg

// The broadcasts the entity is signed up for. SubscribeToMessages walks this list both to add and
// to remove, so an id added here is also taken off again.
constexpr uint32_t kEnemySubscribed[] = {EnemyMsg::LevelEnd,        EnemyMsg::PostTick,        EnemyMsg::InformEndLevelSection,
                                    EnemyMsg::GetAllAliveAmbushers, EnemyMsg::GetUniqueKills, EnemyMsg::AmbushersRetreat,
                                    EnemyMsg::PlayerHasDied,   EnemyMsg::RequestEnableAllowAttack, EnemyMsg::CollectActiveEnemies,
                                    EnemyMsg::GetAllOfEnemyCategory};

// The flag is separate from the return code. Yes/no queries such as "IsAmbusher" set it in both
// cases and give the answer by the code: handled for yes, no match for no.
void EnemyMark(KyEntityMessage& message)
{
    message.SetFlag(KyEntityMessage::kFlagHandled);
}

// Without an entity manager nothing is sent, so a query's output keeps the value the caller gave
// it. Callers start with an empty string or false for that reason.
void EnemyToSubscribers(KyEntityMessage& message)
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        entities->SendMsgToSubscribers(message);
}

// The argument starts as true, so a handler that accepts the query without writing to it counts as
// alive. An entity on which the query goes unhandled counts as dead, as does an invalid handle.
bool EnemyIsAlive(const KyEntityHandle& handle)
{
    KyEntity* entity = handle.IsValid() ? handle.Get() : nullptr;
    if (entity == nullptr)
        return false;
    KyEntityMessage alive(EnemyMsg::HealthIsAlive);
    alive.SetArgument(true);
    return entity->HandleMessage(alive) == kMsgResultHandled && alive.GetArgument<bool>();
}

void EnemySendRemoveOverrideSoundtrack()
{
    KyEntityMessage remove(EnemyMsg::RemoveOverrideSoundtrack);
    remove.SetArgument(int32_t(0));
    EnemyToSubscribers(remove);
}

// Sent with true when the last living ambusher is removed and with false when the ambushers have
// killed enough players.
void EnemySendShowRetreatGeneral(bool value)
{
    KyEntityMessage show(EnemyMsg::ShowRetreatGeneral);
    show.SetArgument(value);
    EnemyToSubscribers(show);
}

// Compares the index alone, so two handles with one index are the same entity for the kill lists.
bool EnemySameEntity(const KyEntityHandle& a, const KyEntityHandle& b)
{
    return a.GetIndex() == b.GetIndex();
}

// The nearest hit of one ray, skipping the jumper's own body. A kept hit
// shortens the ray to itself: no farther hit could replace it.
struct EnemyJumpCast
{
    b2Body* ownBody = nullptr;
    bool found = false;
    float fraction = 2.0f;
    Math::KyVector2 point;
    float* clip = nullptr;

    // The fraction is the position along the ray, so the smallest one is nearest: of hits at 0.8,
    // 0.3 and 0.5 the one at 0.3 is kept. The first hit is accepted whatever the fraction left
    // from an earlier ray, and on a tie the later hit wins.
    bool OnHit(b2Fixture*, const Math::KyVector2& hitPoint, const Math::KyVector2&, float hitFraction)
    {
        if (!found || hitFraction <= fraction)
        {
            found = true;
            fraction = hitFraction;
            point = hitPoint;
            *clip = hitFraction;
        }
        return true;
    }

    // A static function with an untyped context, so PredictLanding can take it as a plain function
    // pointer and needs no physics of its own. One context serves all rays of a jump, so "found"
    // is cleared on each call. The clip pointer aims into the local query and is good only during
    // this call. On a miss the caller's point is left alone.
    static bool Cast(void* context, const Math::KyVector2& from, const Math::KyVector2& to, Math::KyVector2& hit)
    {
        EnemyJumpCast* self = static_cast<EnemyJumpCast*>(context);
        self->found = false;
        KyCollisionQueryRayCast query;
        query.m_callback.Set<&EnemyJumpCast::OnHit>(self);
        self->clip = &query.m_clipFraction;
        if (self->ownBody != nullptr)
            query.AddExcludedBody(self->ownBody);
        query.RunQuery(from, to);
        if (self->found)
            hit = self->point;
        return self->found;
    }
};
}  // namespace

KyEnemyCommonComponent::KyEnemyCommonComponent(int32_t priority) : KyComponentBase(priority)
{
    // The component is driven by messages alone; its frame work is in HandlePostTick.
    SetTickEnabled(false);
}

KyEnemyCommonComponent::~KyEnemyCommonComponent()
{
    // Returns the list's storage to the pool that PostInitialize takes it from, so the next wave's
    // enemies can reuse it.
    KillLists::Give(std::move(m_playersKilled));
}

KyComponentBase* KyEnemyCommonComponent::Create()
{
    return new (std::nothrow) KyEnemyCommonComponent();
}

// Copies no fields of its own: a clone gets its category, weights and ambusher flag later, through
// "SetSpawnInfo".
KyComponentBase* KyEnemyCommonComponent::Clone(const KyComponentBase* source)
{
    return KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
}

void KyEnemyCommonComponent::SubscribeToMessages(bool subscribe)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    // Without a manager m_subscribed stays as it was, so it records only a change that was really
    // made. RemoveEntity relies on it.
    if (entities == nullptr)
        return;
    for (uint32_t id : kEnemySubscribed)
    {
        if (subscribe)
            entities->SubscribeToMsg(m_owner, id);
        else
            entities->UnSubscribeToMsg(m_owner, id);
    }
    m_subscribed = subscribe;
}

void KyEnemyCommonComponent::PostInitialize()
{
    // A list is taken only while there is no storage, so a repeated call does not replace one that
    // is already in use.
    if (m_playersKilled.capacity() == 0)
        m_playersKilled = KillLists::Take(4);
    SubscribeToMessages(true);
    m_ambusherRetreatDelay = kAmbusherRetreatDelay;
}

// The order matters. Subscribers first hear of the removal with the handle and the distance flag.
// Then this enemy unsubscribes, and only after that asks for the living ambushers, so it can't put
// itself on the list. While the level ends the ambush part is skipped.
void KyEnemyCommonComponent::RemoveEntity()
{
    if (KyEntityMgr::PeekInstance() != nullptr)
    {
        KyEntityMessage removed(EnemyMsg::EnemyRemoved);
        removed.SetArgument(m_owner);
        removed.SetResult(m_despawnedFromDistance.load());
        EnemyToSubscribers(removed);
    }
    if (m_subscribed)
        SubscribeToMessages(false);
    if (m_ambusher && !m_levelEnding)
    {
        // A spare list with room for an ambush's wave: the ambushers' deaths
        // come in waves, and each would grow a list of its own.
        KySpareVectors<KyEntityHandle>::Scoped spareAlive;
        std::vector<KyEntityHandle>& alive = spareAlive.List();
        alive.reserve(kAmbushListRoom);
        KyEntityMessage ask(EnemyMsg::GetAllAliveAmbushers);
        ask.SetArgument<std::vector<KyEntityHandle>*>(&alive);
        EnemyToSubscribers(ask);
        // An empty list means the last ambusher is gone, which ends the ambush music and shows the
        // retreat message.
        if (alive.empty())
        {
            EnemySendRemoveOverrideSoundtrack();
            KyLog(kLogStatus, g_logChannelDefault, "KyEnemyCommonComponent::RemoveEntity",
                  "Showing retreat general message after removing ambusher");
            EnemySendShowRetreatGeneral(true);
        }
    }
    KyComponentBase::RemoveEntity();
}

void KyEnemyCommonComponent::DestroyOwner()
{
    if (KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr)
        entity->Destroy();
}

// Only notes the request; HandlePostTick carries it out. The check uses the reason committed at
// the last "PostTick", so within one frame a later request replaces an earlier one: distance and
// then death leaves death. Once committed, the first reason stands. A request made while
// despawning is not allowed is not stored, so a later one can still succeed.
void KyEnemyCommonComponent::RequestDespawn(int32_t reason)
{
    if (m_lastDespawnReason != kDespawnNone)
        return;
    if (m_allowDespawn)
    {
        m_despawnReason = reason;
        m_despawnState = 0;
    }
    // A vehicle component removes its entity on this, allowed or not.
    if (reason != kDespawnDeath)
        KyVehicleMessage::PostRequestRemove(m_owner);
}

// While paused nothing moves on: no despawn, no countdown, no commit of the pending values. State
// 0 means a despawn is waiting and 1 that it was carried out, so the broadcast and Destroy happen
// once. If permission is withdrawn between the request and this call, the request stays waiting
// and goes through when permission returns.
int32_t KyEnemyCommonComponent::HandlePostTick(float dt, bool paused)
{
    KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr;
    if (paused || entity == nullptr)
        return kMsgResultNoMatch;
    if (m_allowDespawn && m_despawnState == 0)
    {
        if (m_despawnReason == kDespawnDistance)
        {
            // Raised before Destroy because RemoveEntity passes the flag on in its broadcast.
            m_despawnedFromDistance.exchange(true);
            KyGameSessionReplicationManager* replication = KyGameServices::Get().m_replicationManager;
            // Only a peer that does not hold the entity as a remote copy forwards the distance
            // despawn, so remote copies don't send it again.
            if (replication != nullptr && entity->GetAuthorityState() != kEntityAuthorityRemote)
            {
                KyReplicationForward forward;
                forward.messageType = 93;
                forward.entity = m_owner;
                replication->SendForwarded(forward);
            }
        }
        // Goes out before Destroy, while the handle still leads to the entity.
        KyEntityMessage despawned(EnemyMsg::EnemyDespawned);
        despawned.SetArgument(m_owner);
        EnemyToSubscribers(despawned);
        m_despawnState = 1;
        entity->Destroy();
    }
    if (m_ambusher && m_ambusherRetreatDelay > 0.0f)
        m_ambusherRetreatDelay -= dt;
    // Queries and the repeat check in RequestDespawn read the committed values, and these change
    // only here for anything set during a world tick. What an enemy answers therefore doesn't
    // depend on which entity ticked first.
    m_createMemento = m_pendingCreateMemento;
    m_recycleOnDespawn = m_pendingRecycle;
    m_lastAllowDespawn = m_allowDespawn;
    m_lastDespawnReason = m_despawnReason;
    m_lastDespawnState = m_despawnState;
    return kMsgResultNotHandled;
}

// Every ambusher receives the broadcast and decides by itself. It records the death, adds the
// kills the other ambushers know of, and calls the retreat when at least half the players are on
// the joint list.
int32_t KyEnemyCommonComponent::HandlePlayerHasDiedMessage(KyEntityMessage& message)
{
    EnemyMark(message);
    if (!m_ambusher)
        return kMsgResultHandled;
    const KyEntityHandle player = message.GetArgument<KyEntityHandle>();
    // The flags come by pointer, sent either as const or not. The two are different types to the
    // message, so both are tried; with neither, the death counts.
    const uint8_t* flags = message.GetResult<const uint8_t*>();
    if (flags == nullptr)
        flags = message.GetResult<uint8_t*>();
    // A death with bit 0 set and bit 1 clear is left out: flags of 1 are skipped, while 0, 2 and 3
    // go on.
    if (flags != nullptr && (*flags & 1) != 0 && (*flags & 2) == 0)
        return kMsgResultNotHandled;
    if (player.IsNull())
        return kMsgResultNotHandled;
    // Each player is stored once, so dying twice doesn't bring the retreat closer. The entry is
    // made before the delay is tested: a death during the delay calls no retreat, but it counts
    // when a later one is judged.
    if (std::none_of(m_playersKilled.begin(), m_playersKilled.end(),
                     [&](const KyEntityHandle& h) { return EnemySameEntity(h, player); }))
        m_playersKilled.push_back(player);
    if (m_ambusherRetreatDelay > 0.0f)
        return kMsgResultHandled;
    // Works on a copy because the others write into the list they are sent. Passing
    // m_playersKilled itself would leave their kills in this ambusher's own record. The broadcast
    // also comes back to this component, whose kills are already in the copy and so aren't added
    // again.
    std::vector<KyEntityHandle> kills = m_playersKilled;
    KyEntityMessage unique(EnemyMsg::GetUniqueKills);
    unique.SetArgument<std::vector<KyEntityHandle>*>(&kills);
    EnemyToSubscribers(unique);
    KyPlayerHandleArray players;
    KyGameEntityUtils::GetPlayerCharacters(players);
    // Compared as floats so that half isn't rounded down: with 3 players the limit is 1.5, so 2
    // kills are needed, where whole-number division would ask for 1. With 4 players 2 are enough,
    // and with one player 1.
    if (static_cast<float>(kills.size()) >= static_cast<float>(players.count) * 0.5f)
    {
        // This ambusher is subscribed to the message too, so its own retreat also starts from
        // here.
        KyEntityMessage retreat(EnemyMsg::AmbushersRetreat);
        EnemyToSubscribers(retreat);
        KyEntityMessage clear(EnemyMsg::ClearCooldown);
        EnemyToSubscribers(clear);
        KyLog(kLogStatus, g_logChannelDefault, "KyEnemyCommonComponent::HandlePlayerHasDiedMessage",
              "Showing retreat general message after half players killed by ambushers");
        EnemySendShowRetreatGeneral(false);
        EnemySendRemoveOverrideSoundtrack();
    }
    return kMsgResultHandled;
}

// Sends the death first and then asks for lifeform and flyer by category. The two tests are
// independent: a robotic flyer counts for both statistics, and a category nobody answers for
// counts for neither.
void KyEnemyCommonComponent::InformDeath(const KyEntityHandle& killer)
{
    KyInformEnemyDeathMessage::Send(m_owner, killer);
    KyStringFixed<64> lifeform;
    KyEntityMessage lifeformQuery(EnemyMsg::QueryLifeform);
    lifeformQuery.SetArgument<const KyStringFixed<64>*>(&m_aiCategory);
    lifeformQuery.SetResult<KyStringFixed<64>*>(&lifeform);
    EnemyToSubscribers(lifeformQuery);
    if (lifeform == KyStringFixed<64>("robotic"))
    {
        KyEntityMessage robot(EnemyMsg::RobotDeath);
        robot.SetArgument(killer);
        EnemyToSubscribers(robot);
    }
    bool flyer = false;
    KyEntityMessage flyerQuery(EnemyMsg::QueryFlyer);
    flyerQuery.SetArgument<const KyStringFixed<64>*>(&m_aiCategory);
    flyerQuery.SetResult<bool*>(&flyer);
    EnemyToSubscribers(flyerQuery);
    if (flyer)
    {
        KyEntityMessage stat(EnemyMsg::FlyerDeath);
        stat.SetArgument(killer);
        EnemyToSubscribers(stat);
    }
}

// The position after n fixed steps when each step first adds gravity to the velocity and then
// moves by it, as Box2D does. Gravity thus adds 1 + 2 + ... + n parts, which is (n * n + n) / 2.
// For n = 2 that is 3 parts, where the smooth curve's n * n / 2 would give 2 and drift from the
// simulated body. A fractional n is allowed; "GetPositionForCurrentJumpAtTimeValue" can produce
// one.
Math::KyVector2 KyEnemyCommonComponent::JumpPosition(const Math::KyVector2& start, const Math::KyVector2& velocity,
                                                     const Math::KyVector2& gravity, float n)
{
    const float fall = kEnemyJumpStep * kEnemyJumpStep * (n * n + n) * 0.5f;
    return Math::KyVector2(start.x + velocity.x * kEnemyJumpStep * n + gravity.x * fall,
                           start.y + velocity.y * kEnemyJumpStep * n + gravity.y * fall);
}

// Walks the arc step by step and casts the segment between neighbouring points until something is
// hit. Returns the number of whole steps before the hit and puts the hit point in "landing".
// Without a hit, or without a cast function, the result is -1 and "landing" is the arc's point at
// kMaxJumpSteps.
int32_t KyEnemyCommonComponent::PredictLanding(const Math::KyVector2& start, const Math::KyVector2& velocity,
                                               const Math::KyVector2& gravity, SegmentCast cast, void* context,
                                               Math::KyVector2& landing)
{
    Math::KyVector2 previous = start;
    for (uint32_t n = 1; n <= kMaxJumpSteps; ++n)
    {
        const Math::KyVector2 next = JumpPosition(start, velocity, gravity, static_cast<float>(n));
        // Positive y points down, so only level or falling segments are tested. On the way up the
        // jumper may pass through a platform without it counting as the landing.
        if (next.y - previous.y >= 0.0f && cast != nullptr)
        {
            Math::KyVector2 hit;
            if (cast(context, previous, next, hit))
            {
                landing = hit;
                // A hit between steps 29 and 30 returns 29; one on the very first segment returns
                // 0, which is still a landing. Only a negative result means none.
                return static_cast<int32_t>(n) - 1;
            }
        }
        previous = next;
    }
    landing = previous;
    return -1;
}

// Needs a live entity, which the "SendInitJumpData" case checks first. Two times are kept: the
// total from the launch data and the real one from the predicted landing, which is shorter when
// something is in the way.
void KyEnemyCommonComponent::StartJump(const KyLaunchDataTypes::LaunchDataCalculationResults& launch)
{
    KyEntity* entity = GetEntity();
    m_jumpStart = Math::KyVector2(entity->GetPosition().x, entity->GetPosition().y);
    m_jumpVelocity = Math::KyVector2(launch.velocityX, launch.velocityY);
    m_totalJumpTime = launch.totalTime;
    const Math::KyVector2 gravity = KyPhysicsUtils::QueryGravity();
    EnemyJumpCast context;
    // The arc starts at the jumper's own position, so its own body is excluded; otherwise a ray
    // could report it as the landing.
    context.ownBody = KyCollisionMessage::QueryPhysicsBody(m_owner);
    const int32_t step =
        PredictLanding(m_jumpStart, m_jumpVelocity, gravity, &EnemyJumpCast::Cast, &context, m_landingPoint);
    // Without a landing the whole prediction counts as the jump's time
    // rather than the previous jump's.
    m_landingStep = step >= 0 ? static_cast<uint32_t>(step) : kMaxJumpSteps;
    // A landing at step 45 gives 0.75 seconds.
    m_realJumpTime = static_cast<float>(m_landingStep) / 60.0f;
    m_jumpActive = true;
}

// Replies travel in the message itself, in its argument or result, or through a pointer the sender
// put there. Which of these applies differs by message, so senders and cases must agree on the
// types.
int32_t KyEnemyCommonComponent::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    switch (id)
    {
    case EnemyMsg::PostTick:
        return HandlePostTick(message.GetArgument<float>(), message.GetResult<bool>());
    case EnemyMsg::GetSpawnMethod:
        EnemyMark(message);
        // The hash and the text are both given, so a caller can compare without hashing.
        // "SetSpawnInfo" sets the two together.
        message.SetArgument(m_spawnMethodHash);
        message.SetResult(m_spawnMethod);
        return kMsgResultHandled;
    case EnemyMsg::GetEnemyName:
        EnemyMark(message);
        // Hands out a pointer into m_aiCategory, good only while this component lives and keeps
        // its category.
        message.SetArgument<const char*>(m_aiCategory.CStr());
        return kMsgResultHandled;
    case EnemyMsg::GetAICategory:
        EnemyMark(message);
        message.SetArgument(m_aiCategory);
        return kMsgResultHandled;
    case EnemyMsg::GetSlotsTaken:
        EnemyMark(message);
        message.SetArgument(m_slotsTaken);
        return kMsgResultHandled;
    case EnemyMsg::GetKillWaveSlotsTaken:
        EnemyMark(message);
        message.SetArgument(m_killWaveSlotsTaken);
        return kMsgResultHandled;
    case EnemyMsg::SetSpawnInfo:
    {
        const KyEnemyCharacterSpawnInfo* info = message.GetPointerArgument<KyEnemyCharacterSpawnInfo>();
        if (info == nullptr)
            return kMsgResultHandled;
        // A negative weight means the category's; the director fills it in
        // when it spawns, so an unfilled record keeps the default weight.
        if (info->definitionValue1 >= 0.0f)
            m_slotsTaken = info->definitionValue1;
        m_spawnMethod = info->spawnMethod;
        m_spawnMethodHash = KyHash::Compute(m_spawnMethod.CStr());
        // The AI category is the name of the enemy's definition. It must be stored before the
        // lifeform query below, which passes a pointer to it.
        m_aiCategory = info->enemyDefinitionName;
        m_killWaveSlotsTaken = info->definitionValue3;
        m_objectiveRelated = info->objectiveRelated;
        m_ambusher = info->ambusher;
        if (!m_aiCategory.IsEmpty() && KyEntityMgr::PeekInstance() != nullptr)
        {
            KyStringFixed<64> lifeform;
            KyEntityMessage query(EnemyMsg::QueryLifeform);
            query.SetArgument<const KyStringFixed<64>*>(&m_aiCategory);
            query.SetResult<KyStringFixed<64>*>(&lifeform);
            EnemyToSubscribers(query);
            // The answer goes to the enemy's health and is kept for "GetLifeformType". With no
            // answer both stay as they were, and that query can ask again later.
            if (!lifeform.IsEmpty())
            {
                KyEntityMessage set(EnemyMsg::HealthSetLifeformType);
                set.SetArgument<const KyStringFixed<64>*>(&lifeform);
                SendMsgToEntity(set);
                m_lifeformType = lifeform;
            }
        }
        return kMsgResultHandled;
    }
    case EnemyMsg::GetLifeformType:
    {
        KyStringFixed<64>* out = message.GetArgument<KyStringFixed<64>*>();
        if (out == nullptr)
            return kMsgResultHandled;
        // Asked on first need and then remembered. When nobody answers, the caller's string keeps
        // what it held and that is what gets stored, so callers pass an empty string; it leaves
        // the next query free to ask again.
        if (m_lifeformType.IsEmpty())
        {
            KyEntityMessage query(EnemyMsg::QueryLifeform);
            query.SetArgument<const KyStringFixed<64>*>(&m_aiCategory);
            query.SetResult<KyStringFixed<64>*>(out);
            EnemyToSubscribers(query);
            m_lifeformType = *out;
        }
        else
            *out = m_lifeformType;
        return kMsgResultHandled;
    }
    // Being handled is the whole answer: no value is returned.
    case EnemyMsg::CharacterIsAI:
        EnemyMark(message);
        return kMsgResultHandled;
    case EnemyMsg::IsAmbusher:
        EnemyMark(message);
        return m_ambusher ? kMsgResultHandled : kMsgResultNoMatch;
    case EnemyMsg::IsObjectiveRelated:
        EnemyMark(message);
        return m_objectiveRelated ? kMsgResultHandled : kMsgResultNoMatch;
    case EnemyMsg::HasLevelStartedEnding:
        return m_levelEnding ? kMsgResultHandled : kMsgResultNoMatch;
    case EnemyMsg::AllowDespawn:
        EnemyMark(message);
        // Takes effect at once, unlike the memento and recycle switches, which can wait for
        // "PostTick".
        m_allowDespawn = message.GetArgument<bool>();
        return kMsgResultHandled;
    case EnemyMsg::DespawnDeath:
    case EnemyMsg::DespawnDistance:
    case EnemyMsg::DespawnCustom:
        EnemyMark(message);
        // The three request messages differ only in the reason stored; for each but death
        // RequestDespawn also posts the vehicle removal.
        RequestDespawn(id == EnemyMsg::DespawnDeath ? kDespawnDeath : id == EnemyMsg::DespawnDistance ? kDespawnDistance
                                                                                             : kDespawnCustom);
        return kMsgResultHandled;
    case EnemyMsg::RemoteDespawnedFromDistance:
        m_despawnedFromDistance.exchange(true);
        return kMsgResultHandled;
    case EnemyMsg::LevelEnd:
        EnemyMark(message);
        // Set before the entity is destroyed, because RemoveEntity reads it to skip the ambush
        // messages at the end of a level.
        m_levelEnding = true;
        DestroyOwner();
        return kMsgResultHandled;
    case EnemyMsg::InformEndLevelSection:
        EnemyMark(message);
        // Destroys the enemy without asking m_allowDespawn, as "LevelEnd" does, but leaves
        // m_levelEnding alone. The last ambusher removed this way still sends the retreat message.
        DestroyOwner();
        return kMsgResultHandled;
    case EnemyMsg::EnableCreateMemento:
    case EnemyMsg::EnableRecycle:
    {
        EnemyMark(message);
        const bool value = message.GetArgument<bool>();
        // A change sent during the world tick waits for "PostTick", so every entity in that tick
        // reads the same value. Outside the tick it counts at once.
        const bool now = !message.HasFlag(KyEntityMessage::kFlagInWorldTick);
        bool& pending = id == EnemyMsg::EnableCreateMemento ? m_pendingCreateMemento : m_pendingRecycle;
        bool& committed = id == EnemyMsg::EnableCreateMemento ? m_createMemento : m_recycleOnDespawn;
        // The pending value is set in both cases. If only the committed one changed, the next
        // "PostTick" would overwrite it with the old pending value.
        pending = value;
        if (now)
            committed = value;
        return kMsgResultHandled;
    }
    case EnemyMsg::IsAllowedToCreateMemento:
        EnemyMark(message);
        return m_createMemento ? kMsgResultHandled : kMsgResultNoMatch;
    case EnemyMsg::IsAllowedToRecycle:
        EnemyMark(message);
        return m_recycleOnDespawn ? kMsgResultHandled : kMsgResultNoMatch;
    case EnemyMsg::RequestEnableAllowAttack:
    {
        EnemyMark(message);
        // Turns the broadcast into a message to the enemy's own entity, so its other components
        // learn of the change.
        m_allowedToAttack = message.GetArgument<bool>();
        KyEntityMessage set(EnemyMsg::SetAllowedToAttack);
        set.SetArgument(m_allowedToAttack);
        SendMsgToEntity(set);
        return kMsgResultHandled;
    }
    case EnemyMsg::CollectActiveEnemies:
        // Each entry holds the handle, the hash of the category and the slot weight. No check for
        // being alive is made here, unlike in the two list queries below.
        if (auto* list = message.GetArgument<std::vector<KyAiDirectorComponent::tCollectEnemyInfo>*>())
            list->push_back({m_owner, KyHash::Compute(m_aiCategory.CStr()), m_slotsTaken});
        return kMsgResultHandled;
    case EnemyMsg::GetAllOfEnemyCategory:
    {
        EnemyMark(message);
        if (!m_owner.IsValid())
            return kMsgResultNoMatch;
        // Enemies of other categories leave the list alone. The health query comes after this
        // comparison, so it is made only for a matching enemy.
        if (message.GetArgument<KyStringFixed<64>>() != m_aiCategory)
            return kMsgResultHandled;
        if (!EnemyIsAlive(m_owner))
            return kMsgResultNoMatch;
        if (auto* list = message.GetResult<std::vector<KyEntityHandle>*>())
            list->push_back(m_owner);
        return kMsgResultHandled;
    }
    case EnemyMsg::GetAllAliveAmbushers:
        if (!m_ambusher)
            return kMsgResultHandled;
        // Used by RemoveEntity of a departing ambusher, which takes an empty list to mean that no
        // other is left.
        if (auto* list = message.GetArgument<std::vector<KyEntityHandle>*>(); list != nullptr && EnemyIsAlive(m_owner))
            list->push_back(m_owner);
        return kMsgResultHandled;
    case EnemyMsg::GetUniqueKills:
    {
        auto* list = message.GetArgument<std::vector<KyEntityHandle>*>();
        if (!m_ambusher || list == nullptr)
            return kMsgResultNoMatch;
        // Merges as a set: a player two ambushers have recorded appears once, so the size of the
        // list is the number of different players.
        for (const KyEntityHandle& player : m_playersKilled)
            if (std::none_of(list->begin(), list->end(), [&](const KyEntityHandle& h) { return EnemySameEntity(h, player); }))
                list->push_back(player);
        return kMsgResultHandled;
    }
    case EnemyMsg::AmbushersRetreat:
    {
        if (!m_ambusher)
            return kMsgResultNoMatch;
        // The broadcast reaches each enemy, but only ambushers pass it on to their own entity as a
        // retreat request.
        KyEntityMessage retreat(EnemyMsg::RequestRetreat);
        retreat.SetArgument(KyRetreatRequestData{kRetreatReasonAmbushers, 0, true});
        SendMsgToEntity(retreat);
        return kMsgResultHandled;
    }
    case EnemyMsg::PlayerHasDied:
        return HandlePlayerHasDiedMessage(message);
    case EnemyMsg::InformDeath:
        InformDeath(message.GetArgument<KyEntityHandle>());
        return kMsgResultHandled;
    case EnemyMsg::SendInitJumpData:
    {
        EnemyMark(message);
        if (GetEntity() == nullptr)
            return kMsgResultNotHandled;
        KyLaunchDataTypes::LaunchDataCalculationResults launch;
        // The launch data may come by pointer or by value; the pointer form is tried first. Either
        // way it is copied before StartJump uses it.
        if (const auto* given = message.GetPointerArgument<KyLaunchDataTypes::LaunchDataCalculationResults>())
            launch = *given;
        else
            launch = message.GetArgument<KyLaunchDataTypes::LaunchDataCalculationResults>();
        StartJump(launch);
        return kMsgResultHandled;
    }
    case EnemyMsg::SendJumpVelocityData:
        // Changes the arc that later position queries follow. The landing point and the real jump
        // time stay as StartJump worked them out.
        m_jumpVelocity = Math::KyVector2(message.GetArgument<float>(), message.GetResult<float>());
        return kMsgResultHandled;
    case EnemyMsg::SendEndJump:
        EnemyMark(message);
        m_jumpActive = false;
        return kMsgResultHandled;
    case EnemyMsg::GetTotalJumpTime:
        message.SetArgument(m_totalJumpTime);
        return kMsgResultHandled;
    case EnemyMsg::GetRealJumpTime:
        message.SetArgument(m_realJumpTime);
        return kMsgResultHandled;
    case EnemyMsg::GetJumpPosition:
    {
        // Only a running jump has a position. After "SendEndJump" the old start and velocity are
        // still stored but no longer answered with.
        if (!m_jumpActive)
            return kMsgResultNoMatch;
        const Math::KyVector2 gravity = KyPhysicsUtils::QueryGravity();
        // The argument is the time since the jump began in seconds, turned into steps: 0.5 gives
        // 30.
        message.SetResult(
            JumpPosition(m_jumpStart, m_jumpVelocity, gravity, message.GetArgument<float>() / kEnemyJumpStep));
        return kMsgResultHandled;
    }
    case EnemyMsg::GetArchHeight:
        EnemyMark(message);
        message.SetArgument(m_archOverTargetHeight);
        return kMsgResultHandled;
    case EnemyMsg::SetArchHeight:
        EnemyMark(message);
        m_archOverTargetHeight = message.GetArgument<float>();
        return kMsgResultHandled;
    case EnemyMsg::FlagExtractionSafe:
        EnemyMark(message);
        // Once set, the flag stays set: nothing in these handlers clears it.
        m_extractionSafeDestinations = true;
        return kMsgResultHandled;
    case EnemyMsg::CheckExtractionSafe:
    {
        Math::KyVector2* destination = message.GetArgument<Math::KyVector2*>();
        const KyGameDesignData* design = KyGameDesignData::PeekInstance();
        const KyAiDirectorSettings* settings =
            design != nullptr ? const_cast<KyGameDesignData*>(design)->GetAiDirectorSettings() : nullptr;
        // The hook receives the caller's point itself and the distance to keep. Without the flag,
        // the point, the settings or the hook, the destination stays as it came, and the message
        // still counts as handled.
        if (m_extractionSafeDestinations && destination != nullptr && settings != nullptr &&
            KyObjectiveHooks::g_zonePusher != nullptr)
            KyObjectiveHooks::g_zonePusher(*destination, settings->distanceawayfromextractionpoint);
        return kMsgResultHandled;
    }
    default:
        return KyComponentBase::HandleMessage(message);
    }
}

// Lists the ids that have a case in HandleMessage; a case added or removed there must be changed
// here too.
KY_DEFINE_HANDLED_MESSAGES(KyEnemyCommonComponent, EnemyMsg::PostTick, EnemyMsg::GetSpawnMethod, EnemyMsg::GetEnemyName, EnemyMsg::GetAICategory, EnemyMsg::GetSlotsTaken, EnemyMsg::GetKillWaveSlotsTaken, EnemyMsg::SetSpawnInfo, EnemyMsg::GetLifeformType, EnemyMsg::CharacterIsAI, EnemyMsg::IsAmbusher, EnemyMsg::IsObjectiveRelated, EnemyMsg::HasLevelStartedEnding, EnemyMsg::AllowDespawn, EnemyMsg::DespawnDeath, EnemyMsg::DespawnDistance, EnemyMsg::DespawnCustom, EnemyMsg::RemoteDespawnedFromDistance, EnemyMsg::LevelEnd, EnemyMsg::InformEndLevelSection, EnemyMsg::EnableCreateMemento, EnemyMsg::EnableRecycle, EnemyMsg::IsAllowedToCreateMemento, EnemyMsg::IsAllowedToRecycle, EnemyMsg::RequestEnableAllowAttack, EnemyMsg::CollectActiveEnemies, EnemyMsg::GetAllOfEnemyCategory, EnemyMsg::GetAllAliveAmbushers, EnemyMsg::GetUniqueKills, EnemyMsg::AmbushersRetreat, EnemyMsg::PlayerHasDied, EnemyMsg::InformDeath, EnemyMsg::SendInitJumpData, EnemyMsg::SendJumpVelocityData, EnemyMsg::SendEndJump, EnemyMsg::GetTotalJumpTime, EnemyMsg::GetRealJumpTime, EnemyMsg::GetJumpPosition, EnemyMsg::GetArchHeight, EnemyMsg::SetArchHeight, EnemyMsg::FlagExtractionSafe, EnemyMsg::CheckExtractionSafe)
