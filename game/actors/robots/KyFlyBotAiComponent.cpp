/*
 * Steers a flying bot and keeps its copies on other machines in step. The side with authority
 * picks a target, derives a destination from it, hands that to the state machine, then runs the
 * beam, the proximity fuse and the camera test. A remote copy instead glides towards a point
 * predicted from the last snapshot. Messages change mode, target and retreat between ticks under a
 * recursive lock shared with ticking and snapshots. Short events carry flips, camera changes and
 * fuse changes, and are sent or replayed at the end of each tick.
 */
#include "game/actors/robots/KyFlyBotAiComponent.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <new>

#include "engine/core/KyHash.h"
#include "engine/core/KyRandNumGenerator.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/KyOutputStream.h"
#include "engine/anim/KyInputStream.h"
#include "engine/entity/messages/KyBeamWeaponMessage.h"
#include "engine/entity/messages/KyControlEnemyMessage.h"
#include "engine/entity/messages/KyDuvevRideMessage.h"
#include "engine/physics/KyGameCollisionUtil.h"
#include "game/actors/KyComponentNetEvents.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/actors/fbi/KyStateMachineUtils.h"
#include "game/actors/robots/KyFlyBotStates_local.h"
#include "game/components/KyLevelQueries.h"
#include "game/online/KyLevelRange.h"
#include "game/online/KyHealthUtils.h"
#include "game/online/KySoundMessage.h"

KY_DEFINE_TYPE_RECORD(KyFlyBotAiComponent, KyComponentBase::GetStaticType())

namespace
{
namespace FlyBotAiMsg
{
// An id is the hash of the exact string, and several strings differ from the constant's name.
// Changing a string changes the id, so senders and receivers have to change with it.
constexpr uint32_t CommandRetreat = KyHash::Compute("CommandRetreat");
constexpr uint32_t DuvevRideStart = KyHash::Compute("DuvevRideStart");
constexpr uint32_t DuvevRideEnd = KyHash::Compute("DuvevRideEnd");
constexpr uint32_t RequestCanGetFlippedThrow = KyHash::Compute("RequestCanGetFlippedThrow");
constexpr uint32_t RequestGetFlipped = KyHash::Compute("RequestGetFlippped");
constexpr uint32_t AllowFlip = KyHash::Compute("AllowFlip");
constexpr uint32_t RequestEnableDespawn = KyHash::Compute("RequestEnableDespawn");
constexpr uint32_t PostTick = KyHash::Compute("PostTick");
constexpr uint32_t RequestSetEntityTarget = KyHash::Compute("RequestSetEntityTarget");
constexpr uint32_t RequestSetInaccessibleTarget = KyHash::Compute("RequestSetInaccessibleTarget");
constexpr uint32_t InformSpawnerDied = KyHash::Compute("InformSpawnerDied");
constexpr uint32_t QueryUseBombOnDeath = KyHash::Compute("QueryUseBombExplosionOnDeath");
constexpr uint32_t GetDeathBombDelay = KyHash::Compute("GetDeathBombDelay");
constexpr uint32_t RequestDespawn = KyHash::Compute("RequestDespawn");
constexpr uint32_t DespawnDueToCustom = KyHash::Compute("RequestDespawnDueToCustom");
constexpr uint32_t DespawnDueToDistance = KyHash::Compute("RequestDespawnDueToDistance");
constexpr uint32_t DespawnDueToDeath = KyHash::Compute("RequestDespawnDueToDeath");
constexpr uint32_t SetSpawnInfo = KyHash::Compute("SetSpawnInfo");
constexpr uint32_t IsEnemyObjectiveRelated = KyHash::Compute("IsEnemyObjectiveRelated");
constexpr uint32_t DisableDespawnDueToBattery = KyHash::Compute("RequestDisableDespawnDueToShieldBattery");
constexpr uint32_t SpreadOut = KyHash::Compute("RequestSpreadOutFromOtherEnemiesDestination");
constexpr uint32_t ExtractionSafe = KyHash::Compute("RequestCheckForExtractionBeamSafeDestination");
}  // namespace FlyBotAiMsg

float Scalar(const KyEntityHandle& owner, const char* name, float fallback)
{
    // The value starts as the fallback, so the caller gets something defined even if the lookup
    // writes nothing.
    float value = fallback;
    KyTunableUtils::GetScalar(owner, KyHash::Compute(name), fallback, value);
    return value;
}

bool Flag(const KyEntityHandle& owner, const char* name, bool fallback)
{
    bool value = fallback;
    KyTunableUtils::GetBool(owner, KyHash::Compute(name), fallback, value);
    return value;
}

Math::KyVector2 PositionOf(const KyEntity& entity) { return {entity.GetPosition().x, entity.GetPosition().y}; }

uint32_t FloatBits(float value) { return std::bit_cast<uint32_t>(value); }
float BitsFloat(uint32_t bits) { return std::bit_cast<float>(bits); }

// 8.8 fixed point, rounded half away from zero and clamped to 16 bits.
uint16_t ToFixed(float value)
{
    // A y of 1.5 becomes 384, and the clamp limits the range to -128 up to just under 128. Going
    // through int16_t keeps the sign: -1.5 becomes -384, stored as 0xFE80, which FromFixed turns
    // back into -1.5.
    const float scaled = std::round(value * 256.0f);
    return static_cast<uint16_t>(static_cast<int16_t>(std::clamp(scaled, -32768.0f, 32767.0f)));
}
// The factor is 1/256, the inverse of the scale in ToFixed. The signed cast has to come first, or
// negative heights would come back as large positive ones.
float FromFixed(uint16_t bits) { return float(static_cast<int16_t>(bits)) * 0.00390625f; }

// The full flag decides between four bytes and two, and nothing in the stream records which was
// used. Writer and reader must agree on it, or all later fields shift by two bytes.
void WriteY(KyOutputStream& stream, float y, bool full)
{
    if (full)
        stream.WriteU32(FloatBits(y));
    else
        stream.WriteU16(ToFixed(y));
}
float ReadY(KyInputStream& stream, bool full)
{
    return full ? BitsFloat(stream.ReadU32()) : FromFixed(stream.ReadU16());
}

void ApplyAiEvent(void* context, const uint8_t* data, size_t size)
{
    // The context is the batch that ReceiveNetworkEvents passes to Replay, so replayed events
    // gather there and touch the component later, in ApplyEvents.
    static_cast<KyFlyBotAiComponent::EventBatch*>(context)->Read(data, size);
}
}  // namespace

KyFlyBotAiComponent::KyFlyBotAiComponent() : KyComponentBase(0) {}

KyFlyBotAiComponent::~KyFlyBotAiComponent() = default;

// With nothrow a failed allocation gives null instead of an exception, so the caller has to check
// the result.
KyComponentBase* KyFlyBotAiComponent::Create() { return new (std::nothrow) KyFlyBotAiComponent(); }

KyComponentBase* KyFlyBotAiComponent::Clone(const KyComponentBase* source)
{
    // Its tuning comes from the entity's tunables at PostInitialize.
    return KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
}

// --- small rules -----------------------------------------------------------------------

float KyFlyBotAiComponent::RollChosenRange(uint32_t seed, float minRange, float maxRange, float rangeLimit)
{
    float r = minRange;
    if (minRange != maxRange)
    {
        KyRandNumGenerator<KyRandomSeed> generator;
        generator.Seed(seed);
        // Masking off the top bit leaves 31 bits, so the division gives a value from 0 to 1 with
        // both ends possible.
        const float u = static_cast<float>(generator.NextUInt32() & 0x7FFFFFFFu) / 2147483647.0f;
        r = minRange + (maxRange - minRange) * u;
    }
    if (rangeLimit > 0.0f)
        r = r >= 0.0f ? r + rangeLimit : r - rangeLimit;
    return r;
}

// The threshold depends on the previous answer, so a bot hovering near one limit need not switch
// back and forth each tick. The caller has to pass in the last result.
bool KyFlyBotAiComponent::IsOffCamera(float distance, bool wasOff)
{
    return distance >= (wasOff ? kOffCameraOff : kOffCameraOn);
}

float KyFlyBotAiComponent::FlipRange(float chosen, float targetX, float ownX)
{
    // For a positive range the product turns negative once ownX exceeds targetX by more than
    // kFlipRangeShare times the range; a negative range mirrors this. The bot thus flies past its
    // target, and after passing it by that share the range changes sign and sends it back over to
    // the other side.
    return chosen * (kFlipRangeShare * chosen + targetX - ownX) < 0.0f ? -chosen : chosen;
}

bool KyFlyBotAiComponent::LightsFuse(float distanceSquared, float fuseDistance)
{
    // Comparing squares avoids a square root. The test is strict, so a fuse distance of 0 can't
    // light the fuse.
    return distanceSquared < fuseDistance * fuseDistance;
}

// Decodes one event into the batch. Several events of one kind collapse into one: a later flip
// overwrites an earlier one, and the last camera event wins. Unknown kinds and empty data leave
// the batch as it was.
void KyFlyBotAiComponent::EventBatch::Read(const uint8_t* data, size_t size)
{
    if (data == nullptr || size == 0)
        return;
    switch (data[0])
    {
    case kEventFlip:
        // Two bytes, the flipper's network id and the throw; a throw that is
        // not finite or not sane is not taken.
        if (size >= 15)
        {
            uint32_t id = 0, x = 0, y = 0;
            for (int i = 0; i < 4; ++i)
            {
                // Bytes are put together lowest first, matching the shifts in
                // SendFlipAndCameraEvents. The id sits at 3 to 6, the throw's x at 7 to 10 and its
                // y at 11 to 14.
                id |= uint32_t(data[3 + i]) << (8 * i);
                x |= uint32_t(data[7 + i]) << (8 * i);
                y |= uint32_t(data[11 + i]) << (8 * i);
            }
            const Math::KyVector2 v(BitsFloat(x), BitsFloat(y));
            if (std::isfinite(v.x) && std::isfinite(v.y) && std::fabs(v.x) < 1e4f && std::fabs(v.y) < 1e4f)
            {
                flip = true;
                flipSpin = data[1];
                flipGravity = static_cast<int8_t>(data[2]);
                flipperId = int32_t(id);
                flipThrow = v;
            }
        }
        break;
    case kEventOnCamera:
        // This kind means the bot has gone off camera, whatever its name suggests:
        // SendFlipAndCameraEvents sends it when the off bit is set. The two places must keep the
        // same pairing.
        offCamera = 1;
        break;
    case kEventOffCamera:
        offCamera = 0;
        break;
    case kEventFuseLit:
        fuseLit = true;
        break;
    case kEventDetonation:
        detonation = true;
        break;
    default:
        break;
    }
}

void KyFlyBotAiComponent::ApplyEvents(const EventBatch& batch)
{
    if (m_machine == nullptr)
        return;
    if (batch.flip)
        m_machine->BeginGetFlipped(KyEntityHandle::FromNetworkId(batch.flipperId), batch.flipThrow, batch.flipSpin,
                                   batch.flipGravity, true);
    // A negative value stands for no camera event in this batch, which leaves the machine's state
    // alone.
    if (batch.offCamera >= 0)
        m_machine->SetOffCamera(batch.offCamera == 1);
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // A detonation outranks a lit fuse in the same batch, so the sound is not started for a bomb
    // that has already gone off.
    if (batch.detonation)
    {
        m_fuseStartupDelay = 0.0f;
        m_fuseTimer = 0.0f;
        m_machine->RequestBombExplode(0.0f);
    }
    else if (batch.fuseLit)
    {
        m_fuseStartupDelay = 0.0f;
        // The countdown restarts at the full fuse time when the event arrives. On a remote copy it
        // just drives the lit state, since the explosion comes with its own event.
        m_fuseTimer = m_fuseTime;
        StartFuseSound();
    }
}

// --- life cycle ------------------------------------------------------------------------

void KyFlyBotAiComponent::Subscribe(bool on)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr || m_owner.IsNull())
        return;
    if (on)
        entities->SubscribeToMsg(m_owner, FlyBotAiMsg::PostTick);
    else
        entities->UnSubscribeToMsg(m_owner, FlyBotAiMsg::PostTick);
}

// Loads the tunables into members. Some are also working state: m_fuseStartupDelay is counted down
// in place, so calling this again would restart that delay. The caller holds the lock.
void KyFlyBotAiComponent::ReadTuning()
{
    const KyEntityHandle& o = m_owner;
    m_targetOffsetY = Scalar(o, "flybotai_targetoffsety", -2.0f);
    m_inaccessibleOffsetY = Scalar(o, "flybotai_inaccessibletargetoffsety", 0.0f);
    m_inaccessibleAdaptiveY = Flag(o, "flybotai_inaccessibletargetadaptivey", false);
    m_fuseStartupDelay = Scalar(o, "flybotai_proximityfuzestartupdelay", 0.0f);
    m_fuseTime = Scalar(o, "flybotai_proximityfuzetime", 0.0f);
    m_fuseDistance = Scalar(o, "flybotai_proximityfuzedistance", 1.0f);
    KyTunableUtils::GetString(o, KyHash::Compute("flybotai_proximityfuzesoundbank"), KyStringFixed<64>(), m_fuseSound);
    m_minRange = Scalar(o, "flybotai_minrange", -3.0f);
    m_maxRange = Scalar(o, "flybotai_maxrange", 3.0f);
    m_rangeLimit = Scalar(o, "flybotai_rangelimit", -1.0f);
    m_deathBomb = Flag(o, "flybotai_deathbomb", false);
    m_deathBombMinDelay = Scalar(o, "flybotai_deathbombmindelay", 0.0f);
    m_deathBombMaxDelay = Scalar(o, "flybotai_deathbombmaxdelay", 0.0f);
    m_setFacing = Flag(o, "flybotai_enablesetfacing", true);
    m_keepOwnSpace = Flag(o, "allowedtokeepownspace", false);
    m_continuousFacing = Flag(o, "flybotai_continuousfacing", false);
    m_entranceSpeedMult = Scalar(o, "flybotai_entrancespeedmult", 0.0f);
    m_entranceSpeedDecay = Scalar(o, "flybotai_entrancespeeddecay", 0.0f);
    m_entranceSpeedDist = Scalar(o, "flybotai_entrancespeeddist", 0.0f);
    m_entranceSpeedTime = Scalar(o, "flybotai_entrancespeedtime", 0.0f);
    m_timeToRefreshTarget = Scalar(o, "flybotai_timetorefreshtarget", 4.375f);
    m_distToRefreshTarget = Scalar(o, "flybotai_disttorefreshtarget", 8.0f);
    m_flipRange = Flag(o, "flybotai_fliprange", false);
    m_retreatKeepsFacing = Flag(o, "flybotai_retreatkeepfacing", false);
    // The current value serves as the fallback here, so a setting made before this call survives
    // when the tunable is absent.
    m_noShoot = Flag(o, "flybotai_noshoot", m_noShoot);
}

// Puts the component into its starting state, finds the state machine and reads the tuning.
// Without a machine on the entity most of the later work is skipped, because the methods test
// m_machine.
void KyFlyBotAiComponent::PostInitialize()
{
    m_reAimTimer = 0.0f;
    m_beamTime = 0.0f;
    m_beamCooldown = 0.0f;
    m_destination = Math::KyVector2();
    m_destinationValid = false;
    m_despawnEnabled = true;
    m_predictionLive = false;
    KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr;
    if (entity != nullptr)
        m_machine = entity->GetComponent<KyFlyBotStateMachineComponent>();
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        ReadTuning();
        // This is a starting value until SetSpawnInfo rolls the real range. Spawn info handled
        // before this point would be overwritten here, and would have been rolled from limits not
        // yet read.
        m_chosenRange = m_minRange;
        // Without a positive multiplier the entrance time stays at 0, which switches off the whole
        // entrance path, including the camera updates on a remote copy.
        m_entranceTimeLeft = m_entranceSpeedMult > 0.0f ? m_entranceSpeedTime : 0.0f;
    }
    Subscribe(true);
    // A factor of 1 would change nothing, so the flag stays off and UpdateOffCamera returns at
    // once.
    if (m_machine != nullptr && m_machine->GetOffCamSpeed() != 1.0f)
        m_offCamSpeedInUse = true;
    KyBounds2D view;
    if (Flag(m_owner, "flybotai_pickinaccessibletarget", false) && entity != nullptr &&
        KyGameEntityUtils::GetActiveCameraView(view))
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        // A bot in the right half of the view heads left and one in the left half heads right, so
        // it crosses the screen. In a view from 0 to 20, a bot at 15 is sent left.
        m_mode = entity->GetPosition().x >= (view.m_left + view.m_right) * 0.5f ? kModeInaccessibleLeft
                                                                               : kModeInaccessibleRight;
    }
}

void KyFlyBotAiComponent::RemoveEntity()
{
    // The subscription needs the owner handle, so it is dropped before the base class removes the
    // entity.
    Subscribe(false);
    KyComponentBase::RemoveEntity();
}

// --- messages ------------------------------------------------------------------------

int32_t KyFlyBotAiComponent::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr;
    const bool remote = entity != nullptr && entity->GetAuthorityState() == kEntityAuthorityRemote;
    if (id == FlyBotAiMsg::CommandRetreat)
    {
        message.SetFlag(KyEntityMessage::kFlagHandled);
        const auto* pointer = message.GetPointerArgument<KyRetreatRequestData>();
        // The request may come as a pointer or by value, so the pointer form is tried first.
        const KyRetreatRequestData request = pointer != nullptr ? *pointer : message.GetArgument<KyRetreatRequestData>();
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        m_retreating = request.retreat;
        m_retreatDirection = request.side;
        if (m_retreating)
        {
            // An entity mode survives a retreat, while the other modes fall back to player mode,
            // so a new target is chosen once the retreat ends.
            if (m_mode != kModeEntity)
                m_mode = kModePlayer;
            m_target = KyEntityHandle();
            // Direction 2 leads left and 1 leads right, the reverse of the facing numbers. A bot
            // with negative x scale looks left, so it gets 2 and leaves the way it is already
            // looking.
            if (m_retreatKeepsFacing)
                m_retreatDirection = entity != nullptr && entity->GetScale().x < 0.0f ? 2 : 1;
        }
        return kMsgResultHandled;
    }
    if (id == FlyBotAiMsg::DuvevRideStart)
    {
        if (remote)
        {
            const KyEntityHandle rider = message.GetArgument<KyEntityHandle>();
            const KyEntity* riding = rider.IsValid() ? rider.Get() : nullptr;
            // A remote copy reacts just when the rider belongs to this machine. It then asks for
            // authority over the bot, so the side that controls the rider also controls the ride.
            // With a remote rider the message counts as handled but nothing starts.
            if (riding == nullptr || riding->GetAuthorityState() == kEntityAuthorityRemote)
                return kMsgResultHandled;
            KyGameEntityUtils::RequestAuthorityChange(m_owner);
        }
        if (m_machine != nullptr && KyStateMachineUtils::IsOwnerAlive(*this))
            m_machine->StartDuvevRide();
        return kMsgResultHandled;
    }
    if (id == FlyBotAiMsg::DuvevRideEnd)
    {
        if (!remote && m_machine != nullptr && KyStateMachineUtils::IsOwnerAlive(*this))
            m_machine->EndDuvevRide(message.GetResult<bool>());
        return kMsgResultHandled;
    }
    if (id == FlyBotAiMsg::RequestGetFlipped)
    {
        const auto* info = message.GetResult<const KyDuvevRideMessage::tGetFlippedInfo*>();
        if (m_machine == nullptr || !KyStateMachineUtils::IsOwnerAlive(*this) || info == nullptr ||
            message.GetArgument<KyDuvevRideMessage::eGetFlippedMode>() != KyDuvevRideMessage::kGetFlippedByPlayer)
            return kMsgResultHandled;
        // The same rule as for rides: the machine that owns the flipper takes over the bot, and
        // other machines leave the flip to it.
        if (remote)
        {
            const KyEntity* flipping = info->flipper.IsValid() ? info->flipper.Get() : nullptr;
            if (flipping == nullptr || flipping->GetAuthorityState() == kEntityAuthorityRemote)
                return kMsgResultHandled;
            KyGameEntityUtils::RequestAuthorityChange(m_owner);
        }
        m_machine->BeginGetFlipped(info->flipper, info->launch, info->value1, info->value2, false);
        // Bit 0x1 makes SendFlipAndCameraEvents send the throw in the coming tick. Flips that
        // arrive through ApplyEvents don't set it, so they are not sent on again.
        m_eventBits |= 0x1;
        return kMsgResultHandled;
    }
    if (id == FlyBotAiMsg::RequestCanGetFlippedThrow)
    {
        if (m_machine == nullptr || !KyStateMachineUtils::IsOwnerAlive(*this))
            return 0;
        // The decision is left to the entity's other components. Unless the message comes back as
        // handled, the answer is no.
        KyEntityMessage allow(FlyBotAiMsg::AllowFlip);
        return SendMsgToEntity(allow) == kMsgResultHandled ? kMsgResultHandled : 0;
    }
    if (id == FlyBotAiMsg::RequestEnableDespawn)
    {
        m_despawnEnabled = message.GetArgument<bool>();
        return kMsgResultHandled;
    }
    if (id == FlyBotAiMsg::PostTick)
    {
        if (entity == nullptr)
            return kMsgResultNotHandled;
        // A remote copy needs the camera bounds just for its entrance, so the view is not fetched
        // after that.
        if (remote && m_entranceTimeLeft <= 0.0f)
            return kMsgResultHandled;
        KyBounds2D view;
        if (KyGameEntityUtils::GetActiveCameraView(view))
        {
            // The last view found is kept when no camera is active, so entrance and retreat go on
            // using it.
            m_cameraBounds = view;
            m_cameraValid = true;
        }
        return kMsgResultHandled;
    }
    if (id == FlyBotAiMsg::RequestSetEntityTarget)
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        m_mode = kModeEntity;
        m_target = message.GetArgument<KyEntityHandle>();
        message.SetFlag(KyEntityMessage::kFlagHandled);
        return kMsgResultHandled;
    }
    if (id == FlyBotAiMsg::RequestSetInaccessibleTarget)
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        m_mode = message.GetArgument<int32_t>() == 1 ? kModeInaccessibleLeft : kModeInaccessibleRight;
        m_target = KyEntityHandle();
        // Clearing the timer lets the next AI-controlled tick pick a new destination instead of
        // waiting out the old interval.
        m_reAimTimer = 0.0f;
        message.SetFlag(KyEntityMessage::kFlagHandled);
        return kMsgResultHandled;
    }
    if (id == FlyBotAiMsg::InformSpawnerDied)
    {
        if (m_machine != nullptr)
            m_machine->OnSpawnerDied();
        return kMsgResultHandled;
    }
    if (id == FlyBotAiMsg::QueryUseBombOnDeath)
        return m_deathBomb ? kMsgResultHandled : 0;
    if (id == FlyBotAiMsg::GetDeathBombDelay)
    {
        if (float* bounds = message.GetArgument<float*>())
        {
            // The argument has to point to room for two floats, minimum first. The result is 0
            // whether or not they were written, so the caller can't read success from it.
            bounds[0] = m_deathBombMinDelay;
            bounds[1] = m_deathBombMaxDelay;
        }
        return 0;
    }
    if (id == FlyBotAiMsg::RequestDespawn)
    {
        message.SetFlag(KyEntityMessage::kFlagHandled);
        KyEntityMessage despawn(FlyBotAiMsg::DespawnDueToCustom);
        SendMsgToEntity(despawn);
        return kMsgResultHandled;
    }
    if (id == FlyBotAiMsg::SetSpawnInfo)
    {
        if (const auto* info = message.GetPointerArgument<KyEnemyCharacterSpawnInfo>())
        {
            m_objectiveRelated = info->objectiveRelated;
            // The seed comes with the spawn info, so machines that receive the same info and
            // tuning arrive at the same range without sending it.
            m_chosenRange = RollChosenRange(info->spawnSeed, m_minRange, m_maxRange, m_rangeLimit);
        }
        return kMsgResultHandled;
    }
    if (id == FlyBotAiMsg::IsEnemyObjectiveRelated)
    {
        message.SetFlag(KyEntityMessage::kFlagHandled);
        return m_objectiveRelated ? kMsgResultHandled : 0;
    }
    if (id == FlyBotAiMsg::DisableDespawnDueToBattery)
    {
        m_despawnBlockedByBattery = message.GetArgument<bool>();
        return kMsgResultHandled;
    }
    return KyComponentBase::HandleMessage(message);
}

// --- ticking ---------------------------------------------------------------------------

void KyFlyBotAiComponent::Tick(float dt)
{
    KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr;
    if (entity == nullptr)
        return;
    if (entity->GetAuthorityState() == kEntityAuthorityRemote)
        TickRemote(dt, *entity);
    else
        TickLocal(dt, *entity);
    UpdateEntrance(dt, *entity);
    if (KyComponentNetChannel::Get() != nullptr)
    {
        if (entity->GetAuthorityState() == kEntityAuthorityRemote)
            ReceiveNetworkEvents();
        else
            SendNetworkEvents();
    }
    // Bits 0x1 (flip), 0x8 (fuse lit) and 0x10 (detonation) are one-shot and must be cleared after
    // sending, or they would repeat each tick. Bits 0x2 (off camera now) and 0x4 (off camera as
    // last sent) are lasting state and stay.
    m_eventBits = static_cast<uint8_t>(m_eventBits & ~(0x1 | 0x8 | 0x10));
}

// Gives the full multiplier until the decay period, then falls in a straight line towards 1, and
// gives 0 once the entrance is over. With a multiplier of 3 and a decay of 2 seconds, 1 second
// left gives 2 * 0.5 + 1 = 2.
float KyFlyBotAiComponent::GetEntranceSpeedMult(float timeLeft) const
{
    if (timeLeft <= 0.0f || m_entranceSpeedMult <= 0.0f)
        return 0.0f;
    if (timeLeft > m_entranceSpeedDecay)
        return m_entranceSpeedMult;
    // A decay of 0 is reached only through the first branch.
    return (m_entranceSpeedMult - 1.0f) * std::clamp(timeLeft / m_entranceSpeedDecay, 0.0f, 1.0f) + 1.0f;
}

void KyFlyBotAiComponent::UpdateEntrance(float dt, const KyEntity& entity)
{
    if (m_entranceTimeLeft <= 0.0f || m_machine == nullptr)
        return;
    m_entranceTimeLeft -= dt;
    if (m_destinationValid && m_cameraValid && m_cameraBounds.m_valid)
    {
        const float x = entity.GetPosition().x;
        const float c = (m_cameraBounds.m_left + m_cameraBounds.m_right) * 0.5f;
        // Arrived means being within m_entranceSpeedDist of the view's centre, or already past it,
        // seen in the direction of travel. With a distance of 2 and centre 10, a bot flying left
        // arrives below 12 and one flying right above 8.
        const bool arrived = x > m_destination.x ? m_entranceSpeedDist > x - c : x - c > -m_entranceSpeedDist;
        // Until arrival the time can't drop below the decay period, which holds the full speed
        // even if the tuned time has run out. On arrival it is cut to at most that period, so
        // slowing down starts at once.
        m_entranceTimeLeft = arrived ? std::min(m_entranceTimeLeft, m_entranceSpeedDecay)
                                     : std::max(m_entranceTimeLeft, m_entranceSpeedDecay);
    }
    m_machine->m_speedMultiplier = GetEntranceSpeedMult(m_entranceTimeLeft);
}

// Moves a copy that another machine controls. It makes no decisions of its own: the position
// follows the snapshots, and the fuse counts down for show, without asking for an explosion.
void KyFlyBotAiComponent::TickRemote(float dt, KyEntity& entity)
{
    if (m_predictionLive)
    {
        const Math::KyVector2 at = PositionOf(entity);
        Math::KyVector2 step(m_predicted.x - at.x, m_predicted.y - at.y);
        // The correction is limited to 8 units per second, so a gap is closed smoothly instead of
        // by a jump. At a dt of 0.05 the bot moves at most 0.4 units.
        step.ClampLength(8.0f * dt);
        entity.Teleport(Math::KyVector2(at.x + step.x, at.y + step.y), false);
        const KyComponentCollision* collision = entity.GetComponent<KyComponentCollision>();
        const Math::KyVector2 v = collision != nullptr ? collision->GetLinearVelocity() : Math::KyVector2();
        // The predicted point is carried on with the body's velocity, so the bot keeps moving
        // between snapshots.
        m_predicted = Math::KyVector2(m_predicted.x + v.x * dt, m_predicted.y + v.y * dt);
    }
    AimCirclingBeam();
    if (m_fuseTime > 0.0f && m_machine != nullptr)
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        if (m_fuseStartupDelay > 0.0f)
            m_fuseStartupDelay = std::max(0.0f, m_fuseStartupDelay - dt);
        if (m_fuseTimer > 0.0f)
            m_fuseTimer = std::max(0.0f, m_fuseTimer - dt);
        // A timer above 0 is a lit fuse. It stops at 0 here and not below, because a negative
        // value means a fuse that was not lit yet.
        m_machine->SetFuseLit(m_fuseTimer > 0.0f);
    }
}

// Runs the bot on the machine with authority. The order matters: the target gives the destination,
// the machine gets it, and then re-aiming may replace it for the next tick.
void KyFlyBotAiComponent::TickLocal(float dt, KyEntity& entity)
{
    if (m_despawnEnabled && !m_despawnBlockedByBattery)
    {
        // A negative distance marks a value not read yet, so the tunable is looked up on first
        // need and then kept.
        if (m_despawnDistance < 0.0f)
            m_despawnDistance = Scalar(m_owner, "DespawnDistance", 20.0f);
        if (KyGameEntityUtils::ForceDismountIfFarFromGroup(m_owner, m_despawnDistance))
        {
            KyEntityMessage despawn(KyHealthUtils::IsAlive(m_owner) ? FlyBotAiMsg::DespawnDueToDistance
                                                                    : FlyBotAiMsg::DespawnDueToDeath);
            SendMsgToEntity(despawn);
        }
    }
    // A point predicted while the bot was remote is dropped, so if authority is lost again the bot
    // waits for a new snapshot instead of gliding to an old place.
    m_predictionLive = false;
    if (m_machine == nullptr)
        return;
    if (!m_machine->IsAiControlled())
    {
        // When something other than the AI controls the bot, a beam still firing has to be ended
        // here, since UpdateBeam is not reached on this path. A negative interval maximum marks a
        // beam without pauses.
        if (m_machine->UsesBeam() && (m_machine->GetBeamIntervalMax() < 0.0f || m_beamTime > 0.0f))
        {
            KyControlEnemyMessage::EndBeamShoot(m_owner, m_owner);
            m_beamTime = 0.0f;
            m_beamCooldown = m_machine->GetBeamCooldown();
        }
        return;
    }
    int32_t mode;
    KyEntityHandle target;
    bool retreating;
    int32_t retreatDirection;
    {
        // The shared state is copied under the lock and used after it is released, so one tick
        // works with one consistent mode and retreat state even if a message arrives meanwhile.
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        mode = m_mode;
        target = m_target;
        retreating = m_retreating;
        retreatDirection = m_retreatDirection;
    }
    const KyEntity* t = nullptr;
    if (!retreating && mode != kModePoint)
    {
        // The inaccessible modes fly to a side and need no target, except with adaptive height,
        // where a player's height feeds into the destination.
        if (mode == kModePlayer || m_inaccessibleAdaptiveY)
        {
            ChooseTarget(dt, entity);
            std::lock_guard<std::recursive_mutex> guard(m_lock);
            target = m_target;
        }
        t = target.IsValid() ? target.Get() : nullptr;
    }
    // The point the bot keeps its range from: the target, or the fixed point.
    bool hasTarget = t != nullptr;
    Math::KyVector2 targetAt = t != nullptr ? PositionOf(*t) : Math::KyVector2();
    if (mode == kModePoint && !retreating)
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        targetAt = m_point;
        hasTarget = true;
    }
    const Math::KyVector2 at = PositionOf(entity);
    if (retreating)
    {
        uint8_t facing = 0;
        float x = at.x;
        const float centre = (m_cameraBounds.m_left + m_cameraBounds.m_right) * 0.5f;
        // Direction 0 picks the nearer side, measured from the view's centre. In a view from 0 to
        // 20, a bot at 4 faces left and heads for -6. A value outside 0 to 2 leaves it at its own
        // x.
        if (retreatDirection == 0)
            facing = at.x < centre ? 1 : 2;
        else if (retreatDirection == 2)
            facing = 1;
        else if (retreatDirection == 1)
            facing = 2;
        if (facing != 0)
            x = facing == 1 ? at.x - 10.0f : at.x + 10.0f;
        // Just x is replaced, so the bot leaves at the height it was already heading for. The
        // point is set anew each tick, so it stays 10 units ahead and is not reached.
        m_destination.x = x;
        m_destinationValid = true;
        m_entranceTimeLeft = 0.0f;
        if (facing != 0 && !m_retreatKeepsFacing)
            SetFacing(facing);
    }
    // Gives the machine a first goal before any re-aim has run. The walls are checked last,
    // because clearing the point of others may move it.
    if (!m_destinationValid && hasTarget)
    {
        m_destination = Math::KyVector2(targetAt.x + m_chosenRange, targetAt.y + m_targetOffsetY);
        KeepDestinationClear();
        KyStateMachineUtils::StopDestinationAtWalls(entity, m_destination);
        m_destinationValid = true;
    }
    // The machine gets the destination before the re-aim below, so a point chosen there reaches it
    // on the next tick.
    m_machine->SetDestination(m_destination);
    m_machine->SetRetreating(retreating);
    if (m_reAimTimer > 0.0f)
        m_reAimTimer -= dt;
    else
    {
        // ReAim comes before the mode handlers because they build on its result: FollowEntity
        // takes its direction from the new destination, and the adaptive height in
        // MoveTowardsInaccessibleSide uses its y.
        if (hasTarget)
            ReAim(entity, targetAt);
        if (mode == kModeEntity)
            FollowEntity(entity, target.IsValid() ? target.Get() : nullptr);
        else if (mode == kModeInaccessibleLeft)
            MoveTowardsInaccessibleSide(entity, 1);
        else if (mode == kModeInaccessibleRight)
            MoveTowardsInaccessibleSide(entity, 2);
    }
    if (m_continuousFacing && m_destinationValid)
        SetFacing(m_machine->GetVelocity().x >= 0.0f ? 2 : 1);
    UpdateBeam(dt);
    UpdateProximityFuse(dt, entity);
    UpdateOffCamera(entity);
}

// Keeps a living target for a while and then asks for a new one. With no living target it asks
// again each tick, whatever the timer says.
void KyFlyBotAiComponent::ChooseTarget(float dt, const KyEntity& entity)
{
    KyEntityHandle target;
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        target = m_target;
    }
    if (!target.IsNull() && KyHealthUtils::IsAlive(target))
    {
        if (m_refreshTimer > 0.0f)
        {
            m_refreshTimer -= dt;
            return;
        }
        const KyEntity* t = target.Get();
        // A target that is still close may be kept for two more periods before a new choice is
        // forced. At the default of 4.375 seconds a near target is held for about 13 seconds, a
        // far one for one period.
        if (m_refreshCount != 0 && t != nullptr &&
            std::fabs(t->GetPosition().x - entity.GetPosition().x) <= m_distToRefreshTarget &&
            (!m_refreshOnBothAxes ||
             std::fabs(t->GetPosition().y - entity.GetPosition().y) <= m_distToRefreshTarget))
        {
            --m_refreshCount;
            m_refreshTimer = m_timeToRefreshTarget - dt;
            return;
        }
    }
    m_refreshTimer = m_timeToRefreshTarget;
    m_refreshCount = 2;
    const KyEntityHandle chosen = KyGameEntityUtils::ChooseFbiTarget();
    // If nobody can be chosen, the old target stays in place rather than being cleared.
    if (!chosen.IsNull())
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        m_target = chosen;
    }
}

// Turns to the target, perhaps shoots, and sets a new destination at the chosen range. For a
// target at (10, 5), a range of 3 and an offset of -2, the destination is (13, 1.5).
void KyFlyBotAiComponent::ReAim(const KyEntity& entity, const Math::KyVector2& target)
{
    const float ownX = entity.GetPosition().x;
    const float targetX = target.x;
    const uint8_t facing = ownX <= targetX ? 2 : 1;
    SetFacing(facing);
    if (std::fabs(targetX - ownX) <= m_machine->GetAimMaxDistance())
    {
        const float r = KyRandNumManager::GetInstance()->RandUnit();
        // The chance is rolled once per re-aim, not per tick, so the shooting rate also depends on
        // the timer set below.
        if (m_machine->GetAimShootChance() >= r)
            Shoot(facing);
    }
    // The next re-aim comes after 0.1 to 0.9 seconds at random, so bots that started together
    // drift out of step.
    m_reAimTimer = 0.1f + 0.8f * KyRandNumManager::GetInstance()->RandUnit();
    if (m_flipRange)
        m_chosenRange = FlipRange(m_chosenRange, targetX, ownX);
    // The height is shifted by half the range, so a bot that keeps further to the side also aims
    // for a smaller y.
    m_destination = Math::KyVector2(targetX + m_chosenRange,
                                    target.y + m_targetOffsetY - std::fabs(m_chosenRange) * 0.5f);
    KeepDestinationClear();
    m_destinationValid = true;
}

// Lets others move m_destination. First the subscribers to the spread message may change the copy
// in its argument, then the entity's own components may adjust the result. The second step has the
// last word.
void KyFlyBotAiComponent::KeepDestinationClear()
{
    if (m_keepOwnSpace)
        if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        {
            KyEntityMessage spread(FlyBotAiMsg::SpreadOut);
            spread.SetArgument(m_destination);
            spread.SetResult(m_owner);
            entities->SendMsgToSubscribers(spread);
            // The argument was handed over as a value, so the adjusted point has to be read back
            // from the message.
            m_destination = spread.GetArgument<Math::KyVector2>();
        }
    KyEntityMessage safe(FlyBotAiMsg::ExtractionSafe);
    // Here a pointer to the member goes out, so a receiver that writes through it changes
    // m_destination directly and nothing is read back.
    safe.SetArgument<Math::KyVector2*>(&m_destination);
    SendMsgToEntity(safe);
}


// Keeps the bot near a given entity. Beyond 10 units it moves in steps of 10 above the ground;
// nearer, it keeps the x that is already set and takes the entity's height.
void KyFlyBotAiComponent::FollowEntity(const KyEntity& entity, const KyEntity* followed)
{
    const KyLevelRange* range = KyLevelUtils::GetLevelRange();
    if (range == nullptr)
        return;
    // Both x values are brought into the level's range before they are compared, because the level
    // wraps round and unwrapped values could give the wrong side.
    const float ownX = KyMathUtils::WrapRange(entity.GetPosition().x, range);
    const float destinationX = KyMathUtils::WrapRange(m_destination.x, range);
    const uint8_t facing = ownX <= destinationX ? 2 : 1;
    SetFacing(facing);
    if (followed == nullptr)
        return;
    const float followedX = followed->GetPosition().x;
    if (KyMathUtils::WrappedDistance(ownX, followedX, range->m_left, range->m_right) > 10.0f)
    {
        const float x = KyMathUtils::WrapRange(facing == 1 ? ownX - 10.0f : ownX + 10.0f, range);
        const float ground = KyGameCollisionUtil::CastVerticalRayFromTop(x);
        // If the ray finds no ground, the old destination stays, since kNoHeight is a marker and
        // not a usable height.
        if (ground != KyGameCollisionUtil::kNoHeight)
            m_destination = Math::KyVector2(x, ground + m_targetOffsetY);
    }
    else
        m_destination.y = followed->GetPosition().y;
    m_destinationValid = true;
    // This replaces the random delay that ReAim may have just set, so following is reconsidered
    // about once a second.
    m_reAimTimer = 1.0f;
}

// Sends the bot steadily to one side by setting a point 10 units ahead again and again. During an
// entrance it aims for the middle of the view first. Side 1 is left, side 2 is right.
void KyFlyBotAiComponent::MoveTowardsInaccessibleSide(const KyEntity& entity, uint8_t side)
{
    const KyLevelRange* range = KyLevelUtils::GetLevelRange();
    if (range == nullptr)
        return;
    SetFacing(side);
    const float step = side == 1 ? -10.0f : 10.0f;
    if (m_entranceTimeLeft > 0.0f && m_entranceSpeedMult > 0.0f && m_cameraValid && m_cameraBounds.m_valid)
    {
        const float px = (m_cameraBounds.m_left + m_cameraBounds.m_right) * 0.5f;
        const float py = (m_cameraBounds.m_top + m_cameraBounds.m_bottom) * 0.5f;
        const float dx = px - entity.GetPosition().x;
        // With a step of 10 units this holds until the bot is 6.25 units past the centre, on
        // either heading. After that the ordinary step over the ground takes over.
        if (step * dx > -0.625f * step * step)
        {
            // Further than 10 units away the goal is the centre itself. Closer in, it slides on so
            // that it stays 10 units ahead: 4 units before the centre, 1 - 0.4 gives a point 6
            // units beyond it.
            m_destination = Math::KyVector2(px + step * (1.0f - std::clamp(dx / step, 0.0f, 1.0f)), py + m_targetOffsetY);
            m_destinationValid = true;
            // Returning here skips the shot and the one-second delay, so the entrance goal can
            // follow a moving camera.
            return;
        }
    }
    const float x = KyMathUtils::WrapRange(entity.GetPosition().x + step, range);
    const float ground = KyGameCollisionUtil::CastVerticalRayFromTop(x);
    if (ground != KyGameCollisionUtil::kNoHeight)
    {
        float y = ground + m_inaccessibleOffsetY;
        if (m_inaccessibleAdaptiveY)
            y = std::min(y, m_destination.y);
        m_destination = Math::KyVector2(x, y);
        m_destinationValid = true;
    }
    Shoot(side);
    m_reAimTimer = 1.0f;
}

// All facing changes made by this component pass through here, so the tuning switch and the rule
// that a circling bot keeps its facing apply to each of them.
void KyFlyBotAiComponent::SetFacing(uint8_t side)
{
    if (m_setFacing && m_machine != nullptr && !m_machine->IsInCircleMegabot())
        m_machine->SetFacing(side);
}

void KyFlyBotAiComponent::Shoot(uint8_t side)
{
    if (m_noShoot || m_machine == nullptr)
        return;
    const bool beam = m_machine->UsesBeam();
    // A beam without pauses is driven by UpdateBeam alone. One with intervals starts again just
    // when it is neither firing nor cooling down.
    if (beam && (m_machine->GetBeamIntervalMax() < 0.0f || m_beamTime > 0.0f || m_beamCooldown > 0.0f))
        return;
    float angle = m_machine->GetForceShootAngle();
    // The angle is given for facing right, so shots to the left are mirrored: 30 degrees becomes
    // 150. Beams keep the angle as it is.
    if (side == 1 && !beam)
        angle = 180.0f - angle;
    KyControlEnemyMessage::Shoot(m_owner, m_owner, angle, "", beam);
    ++m_shots;
    // A positive beam time hands the shot over to UpdateBeam, which keeps it going and ends it.
    // Other weapons leave it at 0.
    m_beamTime = beam ? m_machine->GetBeamInterval() : 0.0f;
    m_beamCooldown = 0.0f;
}

void KyFlyBotAiComponent::AimCirclingBeam()
{
    // Circling the boss, the beam points where the body says, away from it.
    if (m_machine == nullptr || !m_machine->UsesBeam() || !m_machine->IsInCircleMegabot())
        return;
    // The factor is pi / 180, as the angle is in degrees. An angle of 90 gives the direction (0,
    // 1).
    const float radians = m_machine->GetForceShootAngle() * 0.017453292f;
    KyBeamWeaponMessage::tBeamInfo aim;
    aim.direction = Math::KyVector2(std::cos(radians), std::sin(radians));
    aim.directionGiven = true;
    KyBeamWeaponMessage::Update(m_owner, m_owner, aim);
}

// Keeps a beam alive by sending the shoot message again each tick. A beam with intervals goes from
// firing to cooldown here, and Shoot starts the next round. TickLocal has already checked the
// machine for null.
void KyFlyBotAiComponent::UpdateBeam(float dt)
{
    if (!m_machine->UsesBeam())
        return;
    AimCirclingBeam();
    if (m_machine->GetBeamIntervalMax() < 0.0f)
    {
        KyControlEnemyMessage::Shoot(m_owner, m_owner, m_machine->GetForceShootAngle(), "", true);
        return;
    }
    if (m_beamTime > 0.0f)
    {
        m_beamTime -= dt;
        if (m_beamTime > 0.0f)
            KyControlEnemyMessage::Shoot(m_owner, m_owner, m_machine->GetForceShootAngle(), "", true);
        else
        {
            KyControlEnemyMessage::EndBeamShoot(m_owner, m_owner);
            // The cooldown starts when the beam ends, not when it began, so the full cycle is the
            // interval plus the cooldown.
            m_beamCooldown = m_machine->GetBeamCooldown();
        }
    }
    else if (m_beamCooldown > 0.0f)
        m_beamCooldown -= dt;
}

void KyFlyBotAiComponent::StartFuseSound()
{
    if (m_fuseSound.IsEmpty())
        return;
    KySoundPlayHandle handle;
    KySoundMessage::RequestPlaySound(handle, m_owner, m_owner, m_fuseSound.CStr(), true, false, true);
}

// The timer's sign is the fuse's state: negative means waiting for a player, positive means
// burning, and 0 means spent. Since neither branch below accepts 0, a fuse that has gone off is
// not lit again.
void KyFlyBotAiComponent::UpdateProximityFuse(float dt, const KyEntity& entity)
{
    // A fuse time of 0 or less means the bot has no proximity fuse.
    if (m_fuseTime <= 0.0f)
        return;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (m_fuseStartupDelay > 0.0f)
        m_fuseStartupDelay = std::max(0.0f, m_fuseStartupDelay - dt);
    if (m_fuseStartupDelay != 0.0f)
        return;
    if (m_fuseTimer > 0.0f)
    {
        m_fuseTimer -= dt;
        if (m_fuseTimer <= 0.0f)
        {
            // The timer is put at exactly 0, because the negative remainder would read as a fuse
            // still waiting.
            m_fuseTimer = 0.0f;
            m_eventBits |= 0x10;
            m_machine->RequestBombExplode(0.0f);
        }
    }
    else if (m_fuseTimer < 0.0f)
    {
        KyPlayerHandleArray players;
        KyGameEntityUtils::GetPlayerCharacters(players);
        const Math::KyVector2 at = PositionOf(entity);
        for (int32_t i = 0; i < players.count; ++i)
        {
            const KyEntityHandle& player = players.handles[i];
            const KyEntity* p = player.IsValid() ? player.Get() : nullptr;
            if (p == nullptr)
                continue;
            const float dx = p->GetPosition().x - at.x;
            const float dy = p->GetPosition().y - at.y;
            if (LightsFuse(dx * dx + dy * dy, m_fuseDistance))
            {
                m_eventBits |= 0x8;
                m_fuseTimer = m_fuseTime;
                StartFuseSound();
                // One player in reach is enough. Going on could restart the sound and set the
                // timer again for the next one.
                break;
            }
        }
    }
    m_machine->SetFuseLit(m_fuseTimer > 0.0f);
}

void KyFlyBotAiComponent::UpdateOffCamera(const KyEntity& entity)
{
    if (!m_offCamSpeedInUse)
        return;
    const bool wasOff = (m_eventBits & 0x2) != 0;
    bool off = false;
    KyBounds2D view;
    // During the entrance the bot counts as on camera even when it is outside the view, so the
    // off-camera speed does not mix with the entrance speed.
    if (m_entranceTimeLeft <= 0.0f && KyGameEntityUtils::GetActiveCameraView(view))
        off = IsOffCamera(std::fabs((view.m_left + view.m_right) * 0.5f - entity.GetPosition().x), wasOff);
    m_eventBits = static_cast<uint8_t>(off ? (m_eventBits | 0x2) : (m_eventBits & ~0x2));
    const bool sent = (m_eventBits & 0x4) != 0;
    if (off != sent)
        m_machine->SetOffCamera(off);
}

// --- network events ------------------------------------------------------------------

void KyFlyBotAiComponent::SendNetworkEvents()
{
    KyComponentNetChannel* channel = KyComponentNetChannel::Get();
    if (channel == nullptr)
        return;
    SendFlipAndCameraEvents();
    SendFuseEvents(kEventFuseLit, kEventDetonation);
    // The frame is kept up to date while sending too, because ReceiveNetworkEvents passes the same
    // field to Replay if the bot becomes remote later.
    m_lastEventFrame = channel->GetPlaybackFrame();
}

void KyFlyBotAiComponent::SendFuseEvents(uint8_t fuseLitKind, uint8_t detonationKind)
{
    // A detonation says all: the fuse lit in the same tick is not sent.
    const uint8_t body[1] = {(m_eventBits & 0x10) != 0 ? detonationKind : fuseLitKind};
    // The mask 0x18 covers both fuse bits, so nothing is sent in a tick where neither was raised.
    if ((m_eventBits & 0x18) != 0)
        KyStateMachineUtils::SendNetUpdate(*this, body, sizeof(body));
}

void KyFlyBotAiComponent::SendFlipAndCameraEvents()
{
    KyEntityHandle flipper;
    Math::KyVector2 throwVector;
    uint8_t spin = 0;
    int8_t gravity = 0;
    // The throw is fetched from the machine when it is sent, not when it was requested. If the
    // machine has no flip pending by then, no event goes out.
    if ((m_eventBits & 0x1) != 0 && m_machine != nullptr &&
        m_machine->GetPendingFlip(flipper, throwVector, spin, gravity))
    {
        uint8_t body[15] = {kEventFlip, spin, static_cast<uint8_t>(gravity)};
        const uint32_t words[3] = {uint32_t(flipper.GetNetworkId()), FloatBits(throwVector.x), FloatBits(throwVector.y)};
        for (int w = 0; w < 3; ++w)
            for (int i = 0; i < 4; ++i)
                body[3 + 4 * w + i] = static_cast<uint8_t>(words[w] >> (8 * i));
        KyStateMachineUtils::SendNetUpdate(*this, body, sizeof(body));
    }
    const bool off = (m_eventBits & 0x2) != 0;
    // An event goes out just on a change. Bit 0x4 remembers what was sent last and is updated with
    // it, so a steady state costs no traffic.
    if (off != ((m_eventBits & 0x4) != 0))
    {
        const uint8_t body[1] = {off ? uint8_t(kEventOnCamera) : uint8_t(kEventOffCamera)};
        KyStateMachineUtils::SendNetUpdate(*this, body, sizeof(body));
        m_eventBits = static_cast<uint8_t>(off ? (m_eventBits | 0x4) : (m_eventBits & ~0x4));
    }
}

void KyFlyBotAiComponent::ReceiveNetworkEvents()
{
    KyComponentNetChannel* channel = KyComponentNetChannel::Get();
    if (channel == nullptr)
        return;
    EventBatch batch;
    // The events are collected first and applied together afterwards, so ApplyEvents can let a
    // detonation override a lit fuse. The serial's low byte matches the one ToSnapshot writes.
    m_lastEventFrame = KyComponentNetEvents::Replay(*channel, m_owner, uint8_t(GetSerial() & 0xFF), m_lastEventFrame,
                                                    &ApplyAiEvent, &batch);
    ApplyEvents(batch);
}

// --- snapshot ------------------------------------------------------------------------

bool KyFlyBotAiComponent::ToSnapshot(KyOutputStream& stream, int32_t mode)
{
    (void)mode;
    const KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr;
    const KyComponentCollision* collision = entity != nullptr ? entity->GetComponent<KyComponentCollision>() : nullptr;
    // This check comes before the first write, so a refusal leaves the stream untouched.
    if (GetSerial() == 0 || collision == nullptr || m_machine == nullptr)
        return false;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    uint16_t flags = 0;
    flags |= entity->GetScale().x > 0.0f ? 0x1 : 0;
    flags |= m_retreating ? 0x2 : 0;
    // Directions other than 1 and 2 set neither bit. The reader turns that into 0 during a retreat
    // and -1 otherwise.
    flags |= m_retreatDirection == 2 ? 0x4 : 0;
    flags |= m_retreatDirection == 1 ? 0x8 : 0;
    flags |= m_machine->IsInDuvevRide() ? 0x10 : 0;
    flags |= m_machine->IsDead() ? 0x20 : 0;
    flags |= m_machine->HasDash() ? 0x40 : 0;
    flags |= m_mode == kModeInaccessibleRight ? 0x80 : 0;
    flags |= m_mode == kModeInaccessibleLeft ? 0x100 : 0;
    flags |= m_circlingWire && m_machine->IsInCircleMegabot() ? 0x200 : 0;
    flags |= m_entranceTimeLeft > 0.0f ? m_entranceFlag : 0;
    // FromSnapshot starts with the flags, so this byte has to be taken from the stream before it
    // is called.
    stream.WriteU8(uint8_t(GetSerial() & 0xFF));
    stream.WriteU16(flags);
    stream.WriteU8(m_machine->m_rideStreamCounter);
    stream.WriteU32(m_machine->m_dashStream.m_counter);
    stream.WriteU32(FloatBits(m_machine->m_flightClock));
    stream.WriteU32(FloatBits(entity->GetPosition().x));
    WriteY(stream, entity->GetPosition().y, m_floatY);
    stream.WriteU32(FloatBits(m_destination.x));
    WriteY(stream, m_destination.y, m_floatY);
    stream.WriteU32(FloatBits(m_machine->GetVelocity().x));
    stream.WriteU32(FloatBits(m_machine->GetVelocity().y));
    stream.WriteU32(FloatBits(collision->GetMoveSpeed()));
    stream.WriteU32(FloatBits(collision->GetVerticalSpeed()));
    if ((flags & 0x10) != 0)
    {
        float time = 0.0f, drift = 0.0f;
        m_machine->GetRideValues(time, drift);
        stream.WriteU32(FloatBits(time));
        stream.WriteU32(FloatBits(drift));
    }
    if ((flags & 0x40) != 0)
    {
        stream.WriteU32(FloatBits(m_machine->m_dashTimer));
        stream.WriteU32(FloatBits(m_machine->m_dashSpeed));
    }
    if (m_circlingWire && (flags & 0x200) != 0)
    {
        int32_t megabot = -1, partner = -1;
        m_machine->GetCircleMegabotNetworkIds(megabot, partner);
        stream.WriteU32(uint32_t(megabot));
        stream.WriteU32(uint32_t(partner));
    }
    if ((flags & m_entranceFlag) != 0)
        stream.WriteU32(FloatBits(m_entranceTimeLeft));
    return true;
}

// Takes over a snapshot in three stages: read all the fields, check them, then apply them under
// the lock. A refused snapshot changes nothing in the component, and its bytes have been consumed
// all the same.
bool KyFlyBotAiComponent::FromSnapshot(KyInputStream& stream)
{
    const uint16_t flags = stream.ReadU16();
    const uint8_t rideCounter = stream.ReadU8();
    const uint32_t dashCounter = stream.ReadU32();
    const float clock = BitsFloat(stream.ReadU32());
    float x = BitsFloat(stream.ReadU32());
    const float y = ReadY(stream, m_floatY);
    float destinationX = BitsFloat(stream.ReadU32());
    const float destinationY = ReadY(stream, m_floatY);
    // One read per statement: the fields come in this order.
    Math::KyVector2 velocity, move;
    velocity.x = BitsFloat(stream.ReadU32());
    velocity.y = BitsFloat(stream.ReadU32());
    move.x = BitsFloat(stream.ReadU32());
    move.y = BitsFloat(stream.ReadU32());
    float rideTime = 0.0f, drift = 0.0f, dashTimer = 0.0f, dashSpeed = 0.0f, entrance = 0.0f;
    int32_t megabot = -1, partner = -1;
    if ((flags & 0x10) != 0)
    {
        rideTime = BitsFloat(stream.ReadU32());
        drift = BitsFloat(stream.ReadU32());
    }
    if ((flags & 0x40) != 0)
    {
        dashTimer = BitsFloat(stream.ReadU32());
        dashSpeed = BitsFloat(stream.ReadU32());
    }
    const bool circling = m_circlingWire && (flags & 0x200) != 0;
    if (circling)
    {
        megabot = int32_t(stream.ReadU32());
        partner = int32_t(stream.ReadU32());
    }
    if ((flags & m_entranceFlag) != 0)
        entrance = BitsFloat(stream.ReadU32());

    KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr;
    KyComponentCollision* collision = entity != nullptr ? entity->GetComponent<KyComponentCollision>() : nullptr;
    // A bot that this machine controls does not accept outside state, which matters for snapshots
    // still on their way when authority changes.
    if (entity == nullptr || entity->GetAuthorityState() != kEntityAuthorityRemote || m_machine == nullptr ||
        collision == nullptr)
        return false;
    // Numbers from a peer drive the body: all finite and the points in the
    // level, or nothing is taken.
    for (float value : {clock, velocity.x, velocity.y, move.x, move.y, rideTime, drift, dashTimer, dashSpeed, entrance})
        if (!std::isfinite(value) || std::fabs(value) > 1e6f)
            return false;
    if (!KyStateMachineUtils::IsPlausibleLevelPoint(x, y) ||
        !KyStateMachineUtils::IsPlausibleLevelPoint(destinationX, destinationY))
        return false;

    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (const KyLevelRange* range = KyLevelUtils::GetLevelRange(); range != nullptr && range->m_width > 0.0f)
    {
        // The points are wrapped into the level before use, so the prediction compares positions
        // in the same range.
        x = KyMathUtils::Wrap(x, range->m_left, range->m_right);
        destinationX = KyMathUtils::Wrap(destinationX, range->m_left, range->m_right);
    }
    const Math::KyVector2 destination(destinationX, destinationY);
    if ((flags & 0x20) != 0)
    {
        // A dead bot stops following the predicted point, so the glide in TickRemote does not pull
        // at the body.
        m_predictionLive = false;
        m_machine->RequestDeath();
    }
    else
    {
        // The position is stored as a goal instead of being set at once. TickRemote then closes
        // the gap at its limited speed.
        m_predicted = Math::KyVector2(x, y);
        m_predictionLive = true;
    }
    m_destination = destination;
    m_machine->SetDestination(destination);
    m_machine->SetVelocity(velocity);
    // Without the dash flag both values are 0, so an earlier dash is cleared as well.
    m_machine->m_dashTimer = dashTimer;
    m_machine->m_dashSpeed = dashSpeed;
    m_machine->m_flightClock = clock;
    SetFacing((flags & 0x1) != 0 ? 2 : 1);
    m_retreating = (flags & 0x2) != 0;
    m_retreatDirection = !m_retreating ? -1 : ((flags & 0x4) != 0 ? 2 : ((flags & 0x8) != 0 ? 1 : 0));
    m_machine->SetRetreating(m_retreating);
    collision->SetMoveVelocity(move);
    if ((flags & 0x10) != 0)
        m_machine->StartDuvevRide();
    else
        m_machine->EndDuvevRide(true);
    m_machine->SetRideValues(rideTime, drift);
    m_machine->m_rideStreamCounter = rideCounter;
    m_machine->m_dashStream.m_counter = dashCounter;
    // When neither bit is set the mode stays as it was, because the snapshot does not carry the
    // other modes.
    if ((flags & 0x80) != 0)
        m_mode = kModeInaccessibleRight;
    else if ((flags & 0x100) != 0)
        m_mode = kModeInaccessibleLeft;
    if (circling)
    {
        // This has to come after the block that turned prediction on. A circling bot is placed by
        // its circling targets, and the glide would work against that.
        m_predictionLive = false;
        m_machine->ApplyCircleMegabotTargets(megabot, partner);
    }
    // Without the entrance flag this is 0, which ends the entrance here and makes the multiplier
    // below 0 too.
    m_entranceTimeLeft = entrance;
    m_machine->m_speedMultiplier = GetEntranceSpeedMult(entrance);
    return true;
}
