/*
 * Runs a boss enemy's decisions. Each tick casts three random rays into ring buffers of surface
 * samples, then updates the current behaviour, which ends by choosing a target and starting the
 * next one through a Begin method. A Begin method sets the shared state (behaviour, timers, run
 * target), asks the state machine component for the matching state and publishes a small command.
 * A machine with remote authority fetches those commands on PostTick, checks their values and
 * starts the same behaviour without publishing it. PostInitialize has to run first, since it finds
 * the state machine, copies the tunables and subscribes to the messages that drive playback.
 */
#include "game/actors/bosses/KyInstallBallAiComponent.h"
#include "game/actors/bosses/KyInstallBallStates_local.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <new>

#include <tinyxml2.h>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/physics/KyGameCollisionUtil.h"
#include "game/actors/KyComponentNetEvents.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/KyHitSweepQuery.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/actors/fbi/KyStateMachineUtils.h"
#include "game/components/KyLevelQueries.h"
#include "game/online/KyCurrentLevelRange.h"
#include "game/online/KyHealthUtils.h"
#include "game/online/KyUpdateStatsMessage.h"

KY_DEFINE_TYPE_RECORD(KyInstallBallAiTunablesComponent, KyComponentBase::GetStaticType())
KY_DEFINE_TYPE_RECORD(KyInstallBallAiComponent, KyComponentBase::GetStaticType())

namespace
{
namespace InstallBallAiMsg
{
// These are compile-time hashes because HandleMessage uses several of them as case labels, which
// must be constants; two names with the same hash in that switch would fail to compile.
constexpr uint32_t InformAuthPeer = KyHash::Compute("InformAuthPeer");
constexpr uint32_t PostTick = KyHash::Compute("PostTick");
constexpr uint32_t ShootTarget = KyHash::Compute("EnemyRequestShootTarget");
constexpr uint32_t IsWalking = KyHash::Compute("IsWalking");
constexpr uint32_t SetEntityTarget = KyHash::Compute("RequestSetEntityTarget");
constexpr uint32_t RequestWait = KyHash::Compute("RequestWait");
constexpr uint32_t RequestDespawn = KyHash::Compute("RequestDespawn");
constexpr uint32_t InformKilledEnemy = KyHash::Compute("InformKilledEnemy");
constexpr uint32_t HealthChange = KyHash::Compute("UpdateStatsHealthChange");
constexpr uint32_t IsOnGround = KyHash::Compute("RequestIsOnGround");
constexpr uint32_t SetLookAt = KyHash::Compute("SetLookAt");
constexpr uint32_t QueryRetreat = KyHash::Compute("QueryIsBossRetreatEnabled");
constexpr uint32_t ChooseAttack = KyHash::Compute("BossCommon.ChooseAttack");
constexpr uint32_t NotifyAttackSelected = KyHash::Compute("BossCommon.NotifyAttackSelected");
constexpr uint32_t AngrySpeed = KyHash::Compute("BossCommon.GetAngrySpeedMultiplier");
constexpr uint32_t Desperation = KyHash::Compute("BossCommon.IsInDesperationMode");
constexpr uint32_t IntendingOnRetreating = KyHash::Compute("BossCommon.BossIntendingOnRetreating");
// This name and the next are not messages: PostInitialize passes them to GetScalar to read two
// tunable distances.
constexpr uint32_t MohawkMin = KyHash::Compute("mohawkmintargetdist");
constexpr uint32_t MohawkMax = KyHash::Compute("mohawkmaxtargetdist");
}  // namespace InstallBallAiMsg

constexpr uint16_t kProbeCategories = 0x0007;  // terrain, platform, digthrough
constexpr uint16_t kProbeMask = 0x0080;        // enemycollide
constexpr uint16_t kPlayerHitVolume = 0x0020;
constexpr float kInstallBallPi = 3.14159265f;

// 1 means toward negative x and 2 toward positive x, as DirectionTo hands them out. The 0 that
// ApplyCommand puts in for a missing byte fails here, so a cut-off command is refused.
bool InstallBallValidDirection(uint8_t direction) { return direction == 1 || direction == 2; }

// Puts the value together low byte first and takes bytes past the end as 0, so a short payload
// cannot cause a read outside the buffer. The bytes 00 00 80 3F give 0x3F800000, which
// InstallBallReadF32 turns into 1.0.
uint32_t InstallBallReadU32(const uint8_t* data, size_t size, size_t at)
{
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i)
        value |= uint32_t(at + i < size ? data[at + i] : 0) << (8 * i);
    return value;
}
// Any bit pattern comes through, NaN and infinity included, so callers have to check the range
// before they use the result.
float InstallBallReadF32(const uint8_t* data, size_t size, size_t at)
{
    return std::bit_cast<float>(InstallBallReadU32(data, size, at));
}
// Writes low byte first by shifting, the mirror of InstallBallReadU32, so the payload does not
// depend on the byte order of the machine.
void InstallBallWriteF32(uint8_t* out, float value)
{
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        out[i] = uint8_t(bits >> (8 * i));
}

// The events of one playback window, copied as the channel hands them over.
struct InstallBallWindow
{
    // Left uninitialised: only the first count rows hold events, and in each of those only the
    // first sizes[i] bytes are set.
    uint8_t data[KyComponentNetEvents::kMaxReplayPerTick][256];
    size_t sizes[KyComponentNetEvents::kMaxReplayPerTick] = {};
    size_t count = 0;
};

void InstallBallCollect(void* context, const uint8_t* data, size_t size)
{
    auto* window = static_cast<InstallBallWindow*>(context);
    // Events beyond the window's capacity are dropped, and so are null ones; neither takes up a
    // slot.
    if (window->count >= KyComponentNetEvents::kMaxReplayPerTick || data == nullptr)
        return;
    // Longer events are cut to the row size. The longest command built here is 22 bytes, a leap,
    // so the cut does not touch those.
    const size_t n = size < 256 ? size : 256;
    std::memcpy(window->data[window->count], data, n);
    window->sizes[window->count++] = n;
}
// The channel with its playback frame held at a frame of the caller's.
class InstallBallChannelUpTo final : public KyComponentNetChannel
{
public:
    // Keeps a reference to the wrapped channel and does not own it, so the wrapper must not
    // outlive it. PlayBack uses one as a local for a single replay.
    InstallBallChannelUpTo(KyComponentNetChannel& channel, uint32_t playback) : m_channel(channel), m_playback(playback)
    {
    }
    bool Send(const KyEntity& entity, uint8_t kind, const uint8_t* data, size_t size) override
    {
        return m_channel.Send(entity, kind, data, size);
    }
    // The one answer that differs from the wrapped channel; sending and fetching pass straight
    // through.
    uint32_t GetPlaybackFrame() const override { return m_playback; }
    uint32_t Fetch(const KyEntityHandle& entity, uint32_t first, uint32_t last, uint8_t kind, KyComponentNetEvent* out,
                   uint32_t capacity) const override
    {
        return m_channel.Fetch(entity, first, last, kind, out, capacity);
    }

private:
    KyComponentNetChannel& m_channel;
    uint32_t m_playback;
};
}  // namespace

// --- tunables ------------------------------------------------------------------------------

KyInstallBallAiTunablesComponent::KyInstallBallAiTunablesComponent() : KyComponentBase(0)
{
    // This component just carries values for the AI component on the same entity to read, so it
    // has no work to do in a tick.
    SetActive(false);
    SetTickEnabled(false);
}

KyComponentBase* KyInstallBallAiTunablesComponent::Create()
{
    return new (std::nothrow) KyInstallBallAiTunablesComponent();
}

KyComponentBase* KyInstallBallAiTunablesComponent::Clone(const KyComponentBase* source)
{
    // The values are copied by hand after the base clone. When the clone fails, null goes back to
    // the caller and nothing is copied.
    KyComponentBase* copy = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (copy != nullptr)
        static_cast<KyInstallBallAiTunablesComponent*>(copy)->m_values =
            static_cast<const KyInstallBallAiTunablesComponent*>(source)->m_values;
    return copy;
}

bool KyInstallBallAiTunablesComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    // A null element counts as success and leaves the values as they are, whatever the base class
    // returned; a real element that the base class refuses is a failure.
    if (!KyComponentBase::ReadXml(element) || element == nullptr)
        return element == nullptr;
    Values& v = m_values;
    KyStateMachineUtils::ReadXmlFloat(element, "battleradius", v.battleRadius);
    KyStateMachineUtils::ReadXmlFloat(element, "leapjumpoverheight", v.leapJumpOverHeight);
    KyStateMachineUtils::ReadXmlFloat(element, "tauntcooldowntime", v.tauntCooldownTime);
    KyStateMachineUtils::ReadXmlFloat(element, "timewithouthitbeforetaunt", v.timeWithoutHitBeforeTaunt);
    // Read through a signed copy so that a negative number in the XML becomes 0. Cast directly, -1
    // would become 4294967295 and the limit would in effect be gone.
    int32_t limit = int32_t(v.tantrumLimit);
    KyStateMachineUtils::ReadXmlInt(element, "tantrumlimit", limit);
    v.tantrumLimit = limit < 0 ? 0u : uint32_t(limit);
    // Both child elements have the same two attributes, so one loop fills both pairs through
    // pointers into v. A child that is absent leaves its pair unchanged.
    for (const auto& [name, pair] : {std::pair{"standard", &v.standard}, std::pair{"desperation", &v.desperation}})
        if (const tinyxml2::XMLElement* times = element->FirstChildElement(name))
        {
            KyStateMachineUtils::ReadXmlFloat(times, "fullwaittime", pair->fullWaitTime);
            KyStateMachineUtils::ReadXmlFloat(times, "interruptiontime", pair->interruptionTime);
        }
    return true;
}

// --- life ----------------------------------------------------------------------------------

KyInstallBallAiComponent::KyInstallBallAiComponent() : KyComponentBase(0) {}

KyComponentBase* KyInstallBallAiComponent::Create() { return new (std::nothrow) KyInstallBallAiComponent(); }

// Copies no AI state of its own: the clone gets its timers, target data and cached pointers when
// PostInitialize runs on its own entity.
KyComponentBase* KyInstallBallAiComponent::Clone(const KyComponentBase* source)
{
    return KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
}

void KyInstallBallAiComponent::PostInitialize()
{
    KyComponentBase::PostInitialize();
    KyEntity* entity = GetEntity();
    if (entity == nullptr)
    {
        KyLog(kLogWarning, g_logChannelDefault, "KyInstallBallAiComponent::PostInitialize", "entity is null");
        return;
    }
    // The boss's position never travels in snapshots: every machine moves it
    // itself from the replayed commands.
    entity->SetAutoSyncPosition(false);
    // The collision component has its own switches for sending motion, so they are turned off
    // along with the entity's. A change to how the position travels has to deal with all three
    // settings.
    if (KyComponentCollision* collision = entity->GetComponent<KyComponentCollision>())
    {
        collision->m_replicateCharacterMotion = false;
        collision->m_snapshotEnabled = false;
    }
    // A plain pointer cached for the component's life. It stays null when the entity has no such
    // component, so the uses below test it first and the AI then runs without animation states.
    m_machine = entity->GetComponent<KyInstallBallStateMachineComponent>();
    // Without a tunables component these members keep the values they were constructed with.
    if (const auto* tunables = entity->GetComponent<KyInstallBallAiTunablesComponent>())
    {
        const KyInstallBallAiTunablesComponent::Values& v = tunables->GetValues();
        m_battleRadius = v.battleRadius;
        m_leapHeight = v.leapJumpOverHeight;
        m_tantrumLimit = v.tantrumLimit;
        m_tauntCooldownTime = v.tauntCooldownTime;
        m_timeWithoutHit = v.timeWithoutHitBeforeTaunt;
    }
    // TickIdle compares the horizontal distance to the target with this pair of limits, both ends
    // included, before it summons.
    KyTunableUtils::GetScalar(m_owner, InstallBallAiMsg::MohawkMin, 1.0f, m_mohawkMinDistance);
    KyTunableUtils::GetScalar(m_owner, InstallBallAiMsg::MohawkMax, 8.5f, m_mohawkMaxDistance);
    // The seed comes from the non-deterministic source, so probe angles differ from machine to
    // machine. Anything that peers must agree on therefore has to travel as a command and not be
    // worked out from probes.
    m_random = KyRandomStream(KyRandNonDetNumManager::GetInstance()->Draw(), 0);
    m_interruptionTimer = GetInterruptionTime();
    m_behavior = kIdle;
    const auto* tunables = entity->GetComponent<KyInstallBallAiTunablesComponent>();
    // The same choice as in BeginIdle, but nothing is published, because each machine sets up its
    // own copy. With no tunables the wait is 0 and the first authoritative idle tick goes straight
    // to a decision.
    m_waitTimer = tunables == nullptr ? 0.0f
                                      : (IsInDesperationMode() ? tunables->GetValues().desperation.fullWaitTime
                                                               : tunables->GetValues().standard.fullWaitTime);
    if (m_machine != nullptr)
        m_machine->RequestIdle(BossFacing());
    // The flag stops a second run of PostInitialize from subscribing twice, and tells RemoveEntity
    // whether there is anything to undo.
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance(); entities != nullptr && !m_subscribed)
    {
        entities->SubscribeToMsg(m_owner, InstallBallAiMsg::HealthChange);
        entities->SubscribeToMsg(m_owner, InstallBallAiMsg::PostTick);
        m_subscribed = true;
    }
}

void KyInstallBallAiComponent::RemoveEntity()
{
    // The entity manager may be gone already during shutdown; then there is nothing to unsubscribe
    // from and just the flag is cleared.
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance(); entities != nullptr && m_subscribed)
    {
        entities->UnSubscribeToMsg(m_owner, InstallBallAiMsg::HealthChange);
        entities->UnSubscribeToMsg(m_owner, InstallBallAiMsg::PostTick);
    }
    m_subscribed = false;
    KyComponentBase::RemoveEntity();
}

int32_t KyInstallBallAiComponent::HandleMessage(KyEntityMessage& message)
{
    using namespace InstallBallAiMsg;
    switch (message.GetId())
    {
    case InformAuthPeer:
    {
        const int32_t state = message.GetArgument<int32_t>();
        // Requested authority counts as held, so the boss goes on deciding while a request is
        // pending. Publish accepts the same two states, but reads them from the entity instead of
        // this flag.
        m_authoritative = state == kEntityAuthorityLocal || state == kEntityAuthorityRequested;
        return kMsgResultHandled;
    }
    case PostTick:
    {
        if (message.GetResult<bool>())
            return kMsgResultNoMatch;
        const KyEntity* entity = GetEntity();
        if (entity == nullptr)
            return kMsgResultNotHandled;
        // Commands are played back on the remote side alone. The machine with authority started
        // these behaviours itself when it published them, and replaying them would start them a
        // second time.
        if (entity->GetAuthorityState() == kEntityAuthorityRemote)
            PlayBack();
        return kMsgResultHandled;
    }
    case ShootTarget:
        return KyStateMachineUtils::AnswerShootTarget(m_target, message);
    case IsWalking:
        // Marks the query as handled but writes no answer into it, so the argument stays as the
        // sender set it.
        message.SetFlag(KyEntityMessage::kFlagHandled);
        return kMsgResultNoMatch;
    case SetEntityTarget:
        // From here on ChooseTarget uses this handle instead of searching. The current m_target is
        // not replaced until the next call to ChooseTarget.
        m_explicitTargetSet = true;
        m_explicitTarget = message.GetArgument<KyEntityHandle>();
        return kMsgResultHandled;
    case RequestWait:
    {
        // A request can lengthen the wait but not shorten it: with 0.5 left, asking for 2 gives 2
        // and asking for 0.2 leaves 0.5. A NaN or infinite value leaves the timer alone, though
        // the behaviour still becomes idle. Nothing is sent to the state machine or to peers.
        const float wait = message.GetArgument<float>();
        m_behavior = kIdle;
        if (std::isfinite(wait) && wait > m_waitTimer)
            m_waitTimer = wait;
        return kMsgResultHandled;
    }
    case RequestDespawn:
        return KyStateMachineUtils::PassDespawnRequest(*this, message);
    case InformKilledEnemy:
        message.SetFlag(KyEntityMessage::kFlagHandled);
        return kMsgResultHandled;
    case HealthChange:
    {
        const KyEntity* boss = GetEntity();
        // Hits matter only during the uppercut, where they set the front-hit flag that
        // BeginUpperCut clears.
        if (m_behavior != kUpperCut || boss == nullptr)
            return kMsgResultNotHandled;
        // The subscription also brings in health changes of other entities, so the changed one
        // must be this boss and the source a player. The hit is from the front when the damager's
        // side matches the facing: damager at x 3, boss at 5 and facing left gives true == true.
        // With several hits the last one decides.
        const KyUpdateStatsMessage::tHealthChangeInfo* info = KyUpdateStatsMessage::ReadHealthChange(message);
        if (info != nullptr && info->changed == m_owner && KyGameEntityUtils::IsPlayerEntity(info->source))
            if (const KyEntity* damager = info->source.Get())
                m_upperCutFrontHit = ((damager->GetPosition().x - boss->GetPosition().x) < 0.0f) ==
                                     (BossScaleSign() < 0.0f);
        return kMsgResultHandled;
    }
    default:
        return KyComponentBase::HandleMessage(message);
    }
}

void KyInstallBallAiComponent::Tick(float dt)
{
    // A dead boss neither senses nor decides. Below, y grows downward: the offset -2 starts a ray
    // above the boss's position, and an angle of +pi/2 points at the floor. The probes come before
    // UpdateBehavior so that it sees this tick's samples.
    if (GetEntity() == nullptr || !KyHealthUtils::IsAlive(m_owner))
        return;
    // Ceilings up and ahead, walls ahead, floor and walls ahead and down.
    ProbeSurroundings(2, Math::KyVector2(0.0f, -2.0f), -kInstallBallPi / 2.0f, -kInstallBallPi / 4.0f, 3.0f);
    ProbeSurroundings(1, Math::KyVector2(0.0f, -2.0f), -kInstallBallPi / 4.0f, kInstallBallPi / 4.0f, 8.0f);
    ProbeSurroundings(0, Math::KyVector2(0.0f, -0.4f), 0.0f, kInstallBallPi / 2.0f, 6.0f);
    UpdateBehavior(dt);
}

// --- senses --------------------------------------------------------------------------------

uint32_t KyInstallBallAiComponent::ClassifyHit(uint32_t hitCount, float normalY)
{
    if (hitCount == 0)
        return kProbeNothing;
    // A surface counts as a wall when it is within about 27 degrees of vertical. Normals between
    // this band and 0.7071, such as y = 0.6, fall through to the end and count as nothing.
    if (normalY >= -0.45f && normalY <= 0.45f)
        return kProbeWall;
    // Positive y points down, so a normal of this kind belongs to a surface seen from below, up to
    // 45 degrees of slope.
    if (normalY >= 0.7071f)
        return kProbeCeiling;
    if (normalY <= -0.7071f)
        return kProbeFloor;
    return kProbeNothing;
}

// Gives the share of the ring buffer that holds this value, which smooths out single rays: one new
// sample moves it by at most 1 / kProbeSamples. It divides by the full buffer size even before the
// buffer has been filled once.
float KyInstallBallAiComponent::GetProbeFraction(int32_t ring, uint32_t value) const
{
    if (ring < 0 || ring > 2)
        return 0.0f;
    int32_t count = 0;
    for (uint32_t sample : m_probes[ring])
        count += sample == value ? 1 : 0;
    return float(count) / float(kProbeSamples);
}

void KyInstallBallAiComponent::RecordProbe(int32_t ring, uint32_t value)
{
    if (ring < 0 || ring > 2)
        return;
    // The index moves before the write, so it points at the newest sample and the oldest one is
    // overwritten.
    m_probeIndex[ring] = (m_probeIndex[ring] + 1) % kProbeSamples;
    m_probes[ring][m_probeIndex[ring]] = value;
}

// +1 is facing right, -1 facing left. A missing entity or a scale of exactly 0 counts as right, so
// callers can multiply by the result without a check.
float KyInstallBallAiComponent::BossScaleSign() const
{
    const KyEntity* entity = GetEntity();
    return entity != nullptr && entity->GetScale().x < 0.0f ? -1.0f : 1.0f;
}

uint8_t KyInstallBallAiComponent::BossFacing() const { return KyGameEntityUtils::GetEntityFacing(m_owner); }

// Runs one ray and leaves its result in members, which the next cast overwrites, so read them
// straight away. The hit point and direction are not reset and mean something only when m_hitCount
// is above 0. The wall list is not cleared either: a wall cast adds to whatever m_wallCount says
// is there.
bool KyInstallBallAiComponent::Cast(const Math::KyVector2& from, const Math::KyVector2& to, int32_t callback,
                                    const Math::KyVector2& filter, bool ignoreBoss, uint16_t mask)
{
    KyCollisionQueryRayCast ray;
    ray.m_categoryFilter = kProbeCategories;
    ray.m_maskFilter = mask;
    // The rays start inside or near the boss's own body, which would otherwise be able to show up
    // as a hit.
    if (ignoreBoss)
        if (KyComponentCollision* collision = GetEntity() != nullptr ? GetEntity()->GetComponent<KyComponentCollision>() : nullptr)
            if (b2Body* body = collision->GetInterface().GetBody())
                ray.AddExcludedBody(body);
    m_filter = filter;
    // 1.0 is the far end of the ray, so any hit along it can become the closest one.
    m_closestFraction = 1.0f;
    m_hitCount = 0;
    if (callback == kCastFrontFace)
        ray.m_callback.Set<&KyInstallBallAiComponent::FrontFaceHit>(this);
    else if (callback == kCastBackFace)
        ray.m_callback.Set<&KyInstallBallAiComponent::BackFaceHit>(this);
    else
        ray.m_callback.Set<&KyInstallBallAiComponent::WallHitCallback>(this);
    ++m_rayCasts;
    ray.RunQuery(from, to);
    return m_hitCount > 0;
}

namespace
{
// The outward direction of the fixture's surface at the point: the edge's
// own normal for an edge, the closest feature's for other shapes (never the
// cast's normal, which Box2D turns toward the ray's start).
bool InstallBallSurfaceDirection(b2Fixture* fixture, const Math::KyVector2& point, const Math::KyVector2& reported,
                                 Math::KyVector2& out)
{
    // A false return makes the callers skip the hit, as there is no surface to judge.
    if (fixture == nullptr)
        return false;
    // Shapes that cannot give a surface normal fall back to the one the cast reported.
    if (!KyGameCollisionUtil::GetSurfaceNormalOnFixture(0, fixture, point, out))
        out = reported;
    return true;
}
}  // namespace

bool KyInstallBallAiComponent::FaceHit(b2Fixture* fixture, const Math::KyVector2& point, const Math::KyVector2& normal,
                                       float fraction, bool backFaces)
{
    Math::KyVector2 direction;
    // Skipped surfaces also return true, so the ray goes on to the ones behind them. Box2D reports
    // fixtures in no fixed order, which is why the closest hit is found by comparing fractions and
    // not by taking the first.
    if (!InstallBallSurfaceDirection(fixture, point, normal, direction))
        return true;
    // Front faces: a surface facing away from the ray (its outward direction
    // along it) is passed through. Back faces: one facing against the ray is.
    const float along = direction.x * m_filter.x + direction.y * m_filter.y;
    // A near-zero filter vector means no facing test, and both kinds then accept any surface. For
    // a ray going down, filter (0, 1), a floor's top has the direction (0, -1): along is -1, so
    // the front-face cast keeps it and the back-face cast passes through.
    const bool filtered = backFaces || m_filter.x * m_filter.x + m_filter.y * m_filter.y > 1e-6f;
    if (filtered && (backFaces ? along < -1e-6f : along > 1e-6f))
        return true;
    // With equal fractions the surface reported later wins.
    if (fraction <= m_closestFraction)
    {
        m_hitPoint = point;
        m_hitDirection = direction;
        m_closestFraction = fraction;
    }
    // Counts each accepted surface and not just the closest, so it can be above 1 after a single
    // cast.
    ++m_hitCount;
    return true;
}

bool KyInstallBallAiComponent::FrontFaceHit(b2Fixture* fixture, const Math::KyVector2& point,
                                            const Math::KyVector2& normal, float fraction)
{
    return FaceHit(fixture, point, normal, fraction, false);
}

bool KyInstallBallAiComponent::BackFaceHit(b2Fixture* fixture, const Math::KyVector2& point,
                                           const Math::KyVector2& normal, float fraction)
{
    return FaceHit(fixture, point, normal, fraction, true);
}

bool KyInstallBallAiComponent::WallHitCallback(b2Fixture* fixture, const Math::KyVector2& point,
                                               const Math::KyVector2& normal, float fraction)
{
    // Takes surfaces up to about 57 degrees off vertical, whichever way they face; the filter
    // vector plays no part. This is wider than ClassifyHit's wall band: a 45 degree slope has x of
    // about 0.71 and passes here, while ClassifyHit calls it a floor or ceiling.
    Math::KyVector2 direction;
    if (!InstallBallSurfaceDirection(fixture, point, normal, direction) || std::fabs(direction.x) < 0.55f)
        return true;
    // Hits may arrive in any order. Fractions 0.6, 0.3 and 0.4 leave the list as 0.6, then 0.3 and
    // 0.6, then 0.3 and 0.4. m_hitCount ends at 3 while m_wallCount stays at 2.
    const WallHit hit{point, direction, fraction};
    ++m_hitCount;
    // The two nearest, nearest first.
    if (m_wallCount == 0)
        m_walls[m_wallCount++] = hit;
    else if (m_wallCount == 1)
    {
        if (fraction < m_walls[0].fraction)
            m_walls[1] = m_walls[0], m_walls[0] = hit;
        else
            m_walls[1] = hit;
        m_wallCount = 2;
    }
    else if (fraction < m_walls[0].fraction)
        m_walls[1] = m_walls[0], m_walls[0] = hit;
    else if (fraction < m_walls[1].fraction)
        m_walls[1] = hit;
    return true;
}

void KyInstallBallAiComponent::ProbeSurroundings(int32_t ring, const Math::KyVector2& offset, float a0, float a1,
                                                 float length)
{
    const KyEntity* boss = GetEntity();
    if (boss == nullptr)
        return;
    // Masking off the top bit and dividing by the same mask gives 0 to 1 with both ends possible,
    // so the angle can be exactly a0 or a1. When the two are equal no random number is drawn.
    constexpr uint32_t kMask = 0x7FFFFFFFu;
    const float angle = a0 == a1 ? a0 : a0 + (a1 - a0) * float(double(m_random.Next() & kMask) / double(kMask));
    float dx = std::cos(angle) * length;
    const float dy = std::sin(angle) * length;
    float ox = offset.x;
    // The angles are written for a boss facing right and are mirrored for one facing left. During
    // a turn the test flips, so the probes already look toward the side the boss is turning to.
    if ((BossScaleSign() > 0.0f) == (m_behavior == kTurn))
    {
        dx = -dx;
        ox = -ox;
    }
    const Math::KyVector2 origin(boss->GetPosition().x + ox, boss->GetPosition().y + offset.y);
    // The direction is divided by this, so the length passed in must be above 0.
    const float len = std::sqrt(dx * dx + dy * dy);
    Cast(origin, Math::KyVector2(origin.x + dx, origin.y + dy), kCastFrontFace,
         Math::KyVector2(dx / len, dy / len), true, kProbeMask);
    // After a miss m_hitDirection still belongs to an earlier cast; ClassifyHit tests the count
    // first and does not look at it then. Misses are recorded too, so old walls fade out of the
    // buffer.
    RecordProbe(ring, ClassifyHit(m_hitCount, m_hitDirection.y));
}

// Gathers the boss and target data for one decision. Either pointer may be null, and the positions
// and gaps that depend on it then keep their defaults, so callers check the pointers before using
// the numbers.
KyInstallBallAiComponent::TargetInfo KyInstallBallAiComponent::GetTargetInfo() const
{
    TargetInfo info;
    info.boss = GetEntity();
    info.target = m_target.IsValid() ? m_target.Get() : nullptr;
    if (info.boss != nullptr)
        info.bossPosition = Math::KyVector2(info.boss->GetPosition().x, info.boss->GetPosition().y);
    if (info.target != nullptr)
    {
        info.targetPosition = Math::KyVector2(info.target->GetPosition().x, info.target->GetPosition().y);
        // Without a collision component the feet height is simply the target's own y.
        Math::KyVector2 feet = info.targetPosition;
        if (const KyComponentCollision* collision = info.target->GetComponent<KyComponentCollision>())
            collision->GetInterface().AddFootOffset(feet);
        info.targetFeetY = feet.y;
    }
    if (info.boss != nullptr && info.target != nullptr)
    {
        // The horizontal gap is taken across the level's wrap when a range of positive width is
        // known, and by plain subtraction otherwise. The vertical gap does not wrap.
        const KyLevelRange* range = KyLevelUtils::GetLevelRange();
        info.dx = range != nullptr && range->m_right > range->m_left
                      ? KyMathUtils::WrappedDelta(info.bossPosition.x, info.targetPosition.x, range->m_left,
                                                  range->m_right)
                      : info.targetPosition.x - info.bossPosition.x;
        info.dy = info.targetPosition.y - info.bossPosition.y;
    }
    return info;
}

// The result is signed: negative means that to lies on the left of from.
float KyInstallBallAiComponent::WrappedDelta(float from, float to)
{
    const KyLevelRange* range = KyLevelUtils::GetLevelRange();
    return range != nullptr && range->m_right > range->m_left
               ? KyMathUtils::WrappedDelta(from, to, range->m_left, range->m_right)
               : to - from;
}

// Compares squares and so needs no root: with a radius of 5, a gap of (3, 4) gives 25 <= 25 and is
// inside. It uses the plain positions, not the wrapped dx, so the level's wrap does not bring a
// target closer here.
bool KyInstallBallAiComponent::IsTargetInBattleRadius(const TargetInfo& info) const
{
    if (info.boss == nullptr || info.target == nullptr)
        return false;
    const float x = info.targetPosition.x - info.bossPosition.x;
    const float y = info.targetPosition.y - info.bossPosition.y;
    return x * x + y * y <= m_battleRadius * m_battleRadius;
}

// Horizontal distance alone, across the wrap, and exactly 10 counts as far.
bool KyInstallBallAiComponent::IsTargetFar(const TargetInfo& info)
{
    return info.boss != nullptr && info.target != nullptr && std::fabs(info.dx) >= 10.0f;
}

bool KyInstallBallAiComponent::IsTargetToTheRear(const TargetInfo& info) const
{
    if (info.boss == nullptr || info.target == nullptr)
        return false;
    // While turning, the boss is judged by the side it will face, so a finished turn is not asked
    // for again at once. The 0.2 margin keeps a target right above or below from counting: facing
    // right, a dx of -0.1 is not to the rear but -0.3 is.
    bool right = BossScaleSign() > 0.0f;
    if (m_behavior == kTurn)
        right = !right;
    return right ? info.dx < -0.2f : info.dx > 0.2f;
}

bool KyInstallBallAiComponent::IsPointToTheRear(float x) const
{
    const KyEntity* boss = GetEntity();
    if (boss == nullptr)
        return false;
    // Unlike the target test this has no margin and ignores a turn in progress. A gap of exactly 0
    // counts as left, so it is to the rear for a boss facing right and not for one facing left.
    const float d = WrappedDelta(boss->GetPosition().x, x);
    return (BossScaleSign() > 0.0f) != (d > 0.0f);
}

// A gap of 0, or no boss, gives 2, so the result is a valid direction in any case.
uint8_t KyInstallBallAiComponent::DirectionTo(const TargetInfo& info, float x) const
{
    if (info.boss == nullptr)
        return 2;
    return WrappedDelta(info.bossPosition.x, x) < 0.0f ? 1 : 2;
}

bool KyInstallBallAiComponent::AskBool(uint32_t id) const
{
    if (GetEntity() == nullptr)
        return false;
    // The argument carries the question out and the answer back, and starts as false, so a query
    // that nobody answers reads as no. The cast is needed because sending is not const, while the
    // callers are const.
    KyEntityMessage query(id);
    query.SetArgument(false);
    const_cast<KyInstallBallAiComponent*>(this)->SendMsgToEntity(query);
    return query.GetArgument<bool>();
}

bool KyInstallBallAiComponent::IsRetreatEnabled() const { return AskBool(InstallBallAiMsg::QueryRetreat); }

bool KyInstallBallAiComponent::IsInDesperationMode() const { return AskBool(InstallBallAiMsg::Desperation); }

float KyInstallBallAiComponent::GetInterruptionTime() const
{
    const KyEntity* entity = GetEntity();
    const auto* tunables = entity != nullptr ? entity->GetComponent<KyInstallBallAiTunablesComponent>() : nullptr;
    // With 0 the timer in UpdateBehavior runs out again on each authoritative tick, so behaviours
    // are interrupted at once.
    if (tunables == nullptr)
        return 0.0f;
    return IsInDesperationMode() ? tunables->GetValues().desperation.interruptionTime
                                 : tunables->GetValues().standard.interruptionTime;
}

// An explicit target wins even when its handle is no longer valid, so callers still have to check
// m_target afterwards.
void KyInstallBallAiComponent::ChooseTarget()
{
    if (m_explicitTargetSet)
        m_target = m_explicitTarget;
    else
        KyGameEntityUtils::ChooseFbiTarget(m_target);
}

// --- running the behaviours ----------------------------------------------------------------

void KyInstallBallAiComponent::UpdateBehavior(float dt)
{
    bool interrupted = false;
    // Just the deciding machine counts these down; on the others interrupted stays false and they
    // wait for commands. The flag lasts one tick, and the timer starts over from the full time.
    if (m_authoritative)
    {
        m_interruptionTimer -= dt;
        if (m_interruptionTimer <= 0.0f)
        {
            interrupted = true;
            m_interruptionTimer = GetInterruptionTime();
        }
        if (m_tauntCooldown > 0.0f)
            m_tauntCooldown -= dt;
    }
    if (m_behavior < 0 || m_behavior >= kBehaviorCount)
    {
        KyLog(kLogWarning, g_logChannelDefault, "KyInstallBallAiComponent::UpdateBehavior",
              "trying to tick with unknown behavior");
        return;
    }
    // A missing state machine counts as not busy, so behaviours that wait for it to finish end on
    // the next authoritative tick and do not hang.
    const bool notBusy = m_machine == nullptr || !m_machine->IsBusy();
    const bool deciding = m_authoritative && notBusy;
    switch (m_behavior)
    {
    case kIdle:
        TickIdle(dt, interrupted);
        break;
    case kRun:
    {
        const KyEntity* boss = GetEntity();
        const float d = boss != nullptr ? WrappedDelta(boss->GetPosition().x, m_runTarget.x) : 0.0f;
        // Arriving within 0.25 ends the run even while the state machine is busy. An interruption
        // further out must find it free; one that falls on a busy tick is dropped, as the timer
        // has already been reloaded.
        if (std::fabs(d) <= 0.25f && m_authoritative)
        {
            DecideAfterRun();
            break;
        }
        if (std::fabs(d) > 0.25f)
        {
            KyEntityMessage look(InstallBallAiMsg::SetLookAt);
            look.SetArgument(m_runTarget);
            SendMsgToEntity(look);
        }
        if (interrupted && deciding)
            DecideAfterRun();
        break;
    }
    case kBoast:
        if (deciding)
        {
            // A retreat takes precedence over starting anything new, here as in EndBehavior and
            // TickMegaFlight.
            if (IsRetreatEnabled())
                BeginBossRetreat();
            else
            {
                ChooseTarget();
                // BeginBoast set this too. Setting it again makes the cooldown count from the end
                // of the boast.
                m_tauntCooldown = m_tauntCooldownTime;
                BeginIdle();
            }
        }
        break;
    case kTurn:
        if (deciding)
            EndBehavior(true, true);
        break;
    case kDropDown:
        if (!notBusy)
        {
            if (const KyEntity* boss = GetEntity())
            {
                // y grows downward, so this point 10 units below keeps the boss looking straight
                // down for as long as the drop lasts.
                KyEntityMessage look(InstallBallAiMsg::SetLookAt);
                look.SetArgument(Math::KyVector2(boss->GetPosition().x, boss->GetPosition().y + 10.0f));
                SendMsgToEntity(look);
            }
        }
        else if (m_authoritative)
            EndBehavior(true, true);
        break;
    case kShootBullet:
        // Picks a new target and goes idle without trying to react, so a shot is followed by a
        // wait unless a retreat is on.
        if (deciding)
            EndBehavior(false, false);
        break;
    case kLeap:
    case kSlam:
        if (deciding)
            DecideAfterAttack();
        break;
    case kChargingUpperCut:
        if (deciding)
            BeginBoostForward();
        break;
    case kBoostForward:
        // Does not wait for the state machine to be free, because the boost ends by distance or
        // interruption, both tested in TickBoostForward.
        if (m_authoritative)
            TickBoostForward(dt, interrupted);
        break;
    case kUpperCut:
        if (deciding)
            DecideAfterUpperCut();
        break;
    case kTantrumMelee:
    case kGroundSumoSlam:
        if (deciding)
            EndBehavior(false, true);
        break;
    case kSummonMohawk:
        if (deciding)
        {
            ChooseTarget();
            BeginIdle();
        }
        break;
    case kMegaFlight:
        // Has to run while the state machine is busy too, since steering happens during the
        // flight.
        if (m_authoritative)
            TickMegaFlight(dt);
        break;
    case kBossRetreat:
        if (Walls() >= 0.2f)
        {
            KyJumpRequest request;
            // Uses ApplyLeap and not BeginLeap, so the leap starts locally without a command.
            // There is no authority test in this case either.
            if (FindLeapTarget(request))
                ApplyLeap(request);
        }
        break;
    default:
        break;
    }
}

void KyInstallBallAiComponent::CommonEnding()
{
    // Reads the target afresh, because EndBehavior may just have changed it. Idle is the fallback
    // when TryReact starts nothing.
    if (!TryReact(GetTargetInfo()))
        BeginIdle();
}

void KyInstallBallAiComponent::EndBehavior(bool keepTarget, bool react)
{
    // The order matters: a retreat overrides everything, then the target is settled, and then the
    // reaction is worked out from it. An invalid target is replaced even when the caller asked to
    // keep it.
    if (IsRetreatEnabled())
    {
        BeginBossRetreat();
        return;
    }
    if (!keepTarget || !m_target.IsValid())
        ChooseTarget();
    if (react)
        CommonEnding();
    else
        BeginIdle();
}

void KyInstallBallAiComponent::TickIdle(float dt, bool interrupted)
{
    if (m_authoritative && IsInDesperationMode())
    {
        const TargetInfo info = GetTargetInfo();
        // Summoning is tried before the wait timer, so in desperation it can cut an idle short. It
        // needs a state machine that is not buffed yet.
        if (info.boss != nullptr && info.target != nullptr && m_machine != nullptr && !m_machine->IsBuffed())
        {
            const float distance = std::fabs(info.targetPosition.x - info.bossPosition.x);
            if (distance >= m_mohawkMinDistance && distance <= m_mohawkMaxDistance)
            {
                BeginSummonMohawk();
                return;
            }
        }
    }
    if (m_authoritative)
    {
        // The wait runs down faster or slower by the multiplier: 1.5 with a dt of 0.1 takes off
        // 0.15. It starts as 1 so that an unanswered query changes nothing, and a non-finite
        // answer counts as 1.
        KyEntityMessage angry(InstallBallAiMsg::AngrySpeed);
        angry.SetArgument(1.0f);
        SendMsgToEntity(angry);
        const float multiplier = angry.GetArgument<float>();
        m_waitTimer -= (std::isfinite(multiplier) ? multiplier : 1.0f) * dt;
    }
    // A machine without authority also returns here once its timer is at 0, and then does not turn
    // toward the target.
    if (m_waitTimer <= 0.0f || interrupted)
    {
        if (m_authoritative)
            DecideAfterIdle();
        return;
    }
    if (!m_target.IsValid())
        ChooseTarget();
    if (const KyEntity* target = m_target.IsValid() ? m_target.Get() : nullptr)
    {
        KyEntityMessage look(InstallBallAiMsg::SetLookAt);
        look.SetArgument(Math::KyVector2(target->GetPosition().x, target->GetPosition().y));
        SendMsgToEntity(look);
    }
}

void KyInstallBallAiComponent::TickBoostForward(float dt, bool interrupted)
{
    const KyEntity* boss = GetEntity();
    if (boss == nullptr)
        return;
    const float bx = boss->GetPosition().x;
    const float by = boss->GetPosition().y;
    // The delay keeps the sweep from running in the first 0.15 seconds of a boost.
    if (m_boostSweepDelay > 0.0f)
        m_boostSweepDelay -= dt;
    if (m_boostSweepDelay <= 0.0f)
    {
        // A player in the way carries the boost on 5 units past it.
        const float s = BossScaleSign();
        const Math::KyVector2 end(bx + 6.0f * s, by - 1.5f);
        KyHitSweepQuery sweep;
        if (sweep.Run(Math::KyVector2(bx, by - 1.5f), end, 1.5f, kPlayerHitVolume, 0, KyEntityHandle()))
        {
            const float g = sweep.GetHits().front().point.x + 5.0f * s;
            // The target can move further out but not closer. With the boss at 10 facing right, a
            // target of 15 and a hit at 13, g is 18; 8 is more than 5, so the boost now runs to
            // 18.
            if (std::fabs(g - bx) > std::fabs(m_runTarget.x - bx))
                m_runTarget.x = g;
        }
    }
    // An interruption limits how long a boost can last if it does not reach its target. The return
    // keeps DecideAfterBoost from running twice in one tick.
    if (interrupted)
    {
        DecideAfterBoost();
        return;
    }
    if (std::fabs(m_runTarget.x - bx) <= 1.5f)
        DecideAfterBoost();
}

void KyInstallBallAiComponent::TickMegaFlight(float dt)
{
    if (m_machine != nullptr && m_machine->IsBusy())
    {
        // In flight the wait timer is the steering interval: 0.0625 gives about 16 corrections a
        // second. BeginMegaFlight sets it to 0, so the first busy tick steers at once.
        m_waitTimer -= dt;
        if (m_waitTimer > 0.0f)
            return;
        m_waitTimer = 0.0625f;
        const TargetInfo info = GetTargetInfo();
        if (info.boss == nullptr || info.target == nullptr)
            return;
        const Math::KyVector2 p = GetGroundPointNearTarget(true, true, false, info);
        const float c = p.x - info.bossPosition.x;
        // Within 1 unit the direction is left alone, otherwise the boss would flip back and forth
        // above its target.
        if (std::fabs(c) > 1.0f)
        {
            const uint8_t direction = c < 0.0f ? 1 : 2;
            m_machine->SetFlightDirection(direction);
            // Sent as an auxiliary event, because a command would restart the flight on the peers.
            // ApplyWindow takes the direction from the second byte.
            const uint8_t payload[2] = {kFlightDirectionEvent, direction};
            Publish(payload, sizeof(payload), true);
        }
        return;
    }
    if (IsRetreatEnabled())
    {
        BeginBossRetreat();
        return;
    }
    // The flight is over: a fresh target, then a reaction or idle, as EndBehavior does it when
    // asked for both.
    ChooseTarget();
    if (!TryReact(GetTargetInfo()))
        BeginIdle();
}

// --- beginning behaviours ------------------------------------------------------------------

void KyInstallBallAiComponent::StartBehavior(int32_t behavior)
{
    // Each behaviour starts with a full interruption time, so what is left over from the one
    // before does not cut it short.
    m_interruptionTimer = GetInterruptionTime();
    m_behavior = behavior;
}

void KyInstallBallAiComponent::BeginIdle()
{
    StartBehavior(kIdle);
    const KyEntity* entity = GetEntity();
    const auto* tunables = entity != nullptr ? entity->GetComponent<KyInstallBallAiTunablesComponent>() : nullptr;
    m_waitTimer = tunables == nullptr ? 0.0f
                                      : (IsInDesperationMode() ? tunables->GetValues().desperation.fullWaitTime
                                                               : tunables->GetValues().standard.fullWaitTime);
    const uint8_t facing = entity != nullptr ? BossFacing() : 2;
    if (m_machine != nullptr)
        m_machine->RequestIdle(facing);
    PublishBehavior(kIdle, &facing, 1);
}

void KyInstallBallAiComponent::BeginRun(const Math::KyVector2& point)
{
    StartBehavior(kRun);
    m_runTarget = point;
    const TargetInfo info = GetTargetInfo();
    const uint8_t direction = WrappedDelta(info.boss != nullptr ? info.bossPosition.x : 0.0f, point.x) < 0.0f ? 1 : 2;
    if (m_machine != nullptr)
        m_machine->RequestRun(direction);
    PublishBehavior(kRun, &direction, 1);
}

void KyInstallBallAiComponent::BeginBoast()
{
    StartBehavior(kBoast);
    m_tauntCooldown = m_tauntCooldownTime;
    const uint8_t facing = BossFacing();
    if (m_machine != nullptr)
        m_machine->RequestBoast(facing);
    PublishBehavior(kBoast, &facing, 1);
}

void KyInstallBallAiComponent::BeginTurn(uint8_t direction)
{
    // m_behavior is kTurn before the scale has flipped, and IsTargetToTheRear and
    // ProbeSurroundings rely on that to reverse the facing in the meantime.
    StartBehavior(kTurn);
    if (m_machine != nullptr)
        m_machine->RequestTurnAround(direction);
    PublishBehavior(kTurn, &direction, 1);
}

void KyInstallBallAiComponent::BeginDropDown()
{
    StartBehavior(kDropDown);
    const uint8_t facing = BossFacing();
    if (m_machine != nullptr)
        m_machine->RequestDropDown(facing);
    PublishBehavior(kDropDown, &facing, 1);
}

void KyInstallBallAiComponent::BeginShootBullet()
{
    StartBehavior(kShootBullet);
    // Other attacks set the count back and BeginTantrumMelee raises it, so it holds the tantrums
    // since the last such attack. Idle, runs, turns and leaps leave it alone.
    m_tantrumCount = 0;
    const uint8_t facing = BossFacing();
    if (m_machine != nullptr)
        m_machine->RequestShootBullet(facing);
    PublishBehavior(kShootBullet, &facing, 1);
}

// The part of a leap that does not publish, shared by BeginLeap, the retreat in UpdateBehavior and
// ApplyCommand.
void KyInstallBallAiComponent::ApplyLeap(const KyJumpRequest& request)
{
    StartBehavior(kLeap);
    if (m_machine != nullptr)
        m_machine->RequestLeap(request);
}

void KyInstallBallAiComponent::BeginLeap(const KyJumpRequest& request)
{
    ApplyLeap(request);
    // Five floats at 0, 4, 8, 12 and 16 and the flag at 20. PublishBehavior puts the kind byte in
    // front, so ApplyCommand reads the same values at 1, 5, 9, 13, 17 and 21; the two places must
    // change together.
    uint8_t fields[21] = {};
    InstallBallWriteF32(fields + 0, request.startX);
    InstallBallWriteF32(fields + 4, request.startY);
    InstallBallWriteF32(fields + 8, request.targetX);
    InstallBallWriteF32(fields + 12, request.targetY);
    InstallBallWriteF32(fields + 16, request.apexHeight);
    fields[20] = request.flag != 0 ? 1 : 0;
    PublishBehavior(kLeap, fields, sizeof(fields));
}

void KyInstallBallAiComponent::BeginSlam(const Math::KyVector2& point)
{
    StartBehavior(kSlam);
    m_tantrumCount = 0;
    if (m_machine != nullptr)
        m_machine->RequestSlam(point);
    uint8_t fields[8];
    InstallBallWriteF32(fields, point.x);
    InstallBallWriteF32(fields + 4, point.y);
    PublishBehavior(kSlam, fields, sizeof(fields));
}

void KyInstallBallAiComponent::BeginChargingUpperCut(const TargetInfo& info)
{
    StartBehavior(kChargingUpperCut);
    m_tantrumCount = 0;
    // The boost that follows the charge runs to this point: BeginBoostForward does not set a
    // target of its own.
    m_runTarget = GetGroundPointNearTarget(true, false, false, info);
    const KyEntity* boss = GetEntity();
    const uint8_t direction = boss != nullptr && m_runTarget.x - boss->GetPosition().x < 0.0f ? 1 : 2;
    if (m_machine != nullptr)
        m_machine->RequestChargingUpperCut(direction);
    PublishBehavior(kChargingUpperCut, &direction, 1);
}

void KyInstallBallAiComponent::BeginBoostForward()
{
    StartBehavior(kBoostForward);
    m_tantrumCount = 0;
    m_boostSweepDelay = 0.15f;
    const uint8_t facing = BossFacing();
    if (m_machine != nullptr)
        m_machine->RequestBoostForward(facing);
    PublishBehavior(kBoostForward, &facing, 1);
}

void KyInstallBallAiComponent::BeginUpperCut()
{
    StartBehavior(kUpperCut);
    m_tantrumCount = 0;
    // Cleared before the state starts, so a front hit from an earlier uppercut cannot count for
    // this one.
    m_upperCutFrontHit = false;
    const uint8_t facing = BossFacing();
    if (m_machine != nullptr)
        m_machine->RequestUpperCut(facing);
    PublishBehavior(kUpperCut, &facing, 1);
}

void KyInstallBallAiComponent::BeginTantrumMelee()
{
    StartBehavior(kTantrumMelee);
    ++m_tantrumCount;
    const uint8_t facing = BossFacing();
    if (m_machine != nullptr)
        m_machine->RequestTantrumMelee(facing);
    PublishBehavior(kTantrumMelee, &facing, 1);
}

void KyInstallBallAiComponent::BeginGroundSumoSlam(const Math::KyVector2& point)
{
    StartBehavior(kGroundSumoSlam);
    m_tantrumCount = 0;
    if (m_machine != nullptr)
        m_machine->RequestGroundSumoSlam(point);
    uint8_t fields[8];
    InstallBallWriteF32(fields, point.x);
    InstallBallWriteF32(fields + 4, point.y);
    PublishBehavior(kGroundSumoSlam, fields, sizeof(fields));
}

void KyInstallBallAiComponent::BeginSummonMohawk()
{
    StartBehavior(kSummonMohawk);
    const uint8_t facing = BossFacing();
    if (m_machine != nullptr)
        m_machine->RequestSummonMohawk(facing);
    PublishBehavior(kSummonMohawk, &facing, 1);
}

void KyInstallBallAiComponent::BeginMegaFlight(uint8_t direction, float startHeight)
{
    StartBehavior(kMegaFlight);
    m_waitTimer = 0.0f;
    m_tantrumCount = 0;
    if (m_machine != nullptr)
        m_machine->RequestMegaFlight(direction, startHeight);
    // One direction byte and then the height, which ApplyCommand finds at offset 2 once the kind
    // byte is in front.
    uint8_t fields[5] = {direction};
    InstallBallWriteF32(fields + 1, startHeight);
    PublishBehavior(kMegaFlight, fields, sizeof(fields));
}

void KyInstallBallAiComponent::BeginBossRetreat()
{
    // Sent before the behaviour changes, so whoever handles it still finds the boss in its old
    // state.
    KyEntityMessage intending(InstallBallAiMsg::IntendingOnRetreating);
    SendMsgToEntity(intending);
    StartBehavior(kBossRetreat);
    if (m_machine != nullptr)
        m_machine->RequestBossRetreat(2);
    PublishBehavior(kBossRetreat, nullptr, 0);
}

// --- replication ---------------------------------------------------------------------------

void KyInstallBallAiComponent::Publish(const uint8_t* payload, size_t size, bool auxiliary)
{
    const KyEntity* entity = GetEntity();
    // Without authority nothing goes out, so a Begin method called there acts on this machine
    // alone.
    if (entity == nullptr || (entity->GetAuthorityState() != kEntityAuthorityLocal &&
                              entity->GetAuthorityState() != kEntityAuthorityRequested))
        return;
    if (!KyStateMachineUtils::SendNetUpdate(*this, payload, size))
        return;
    // A failed send is neither counted nor told to the replay watch. Auxiliary events are kept
    // from the watch as well, because they do not start a behaviour; ApplyCommand tells it the
    // kinds it accepts in the same way.
    ++m_commandsSent;
    if (!auxiliary)
        m_replayWatch.Tell(payload[0] & 0x0F, -1);
}

void KyInstallBallAiComponent::PublishBehavior(int32_t behavior, const uint8_t* fields, size_t size)
{
    uint8_t payload[32] = {};
    // The behaviour has to fit in the low four bits, so its number can be at most 15; the bits
    // above hold flags such as buffed.
    payload[0] = uint8_t(behavior & 0x0F);
    if (m_machine != nullptr && m_machine->IsBuffed())
        payload[0] |= kBuffedBit;
    // There is room for 31 field bytes after the kind, and the longest set in use is the leap's
    // 21. size + 1 is what gets sent, so a caller must not go beyond that room.
    for (size_t i = 0; fields != nullptr && i < size && i + 1 < sizeof(payload); ++i)
        payload[1 + i] = fields[i];
    Publish(payload, size + 1, false);
}

void KyInstallBallAiComponent::PlayBack()
{
    KyComponentNetChannel* channel = KyComponentNetChannel::Get();
    if (channel == nullptr)
        return;
    // A window ends at the frame of its first command when a later command
    // waits too (this machine plays several frames in one tick when it runs
    // behind): each command then reaches the state machine, one tick after
    // the other, and the copy goes through the host's behaviours in order.
    const uint8_t kind = uint8_t(GetSerial() & 0xFF);
    uint32_t playback = channel->GetPlaybackFrame();
    KyComponentNetEvent waiting[KyComponentNetEvents::kMaxReplayPerTick];
    // m_nextEventFrame is the last frame already played, so the fetch starts one after it. If
    // playback has not moved past it there is nothing to look at.
    const uint32_t count = playback > m_nextEventFrame
                               ? channel->Fetch(m_owner, m_nextEventFrame + 1, playback, kind, waiting,
                                                KyComponentNetEvents::kMaxReplayPerTick)
                               : 0;
    bool commandSeen = false;
    uint32_t commandFrame = 0;
    for (uint32_t i = 0; i < count && i < KyComponentNetEvents::kMaxReplayPerTick; ++i)
    {
        if (waiting[i].data == nullptr || waiting[i].size == 0 || (waiting[i].data[0] & kAuxiliaryBit) != 0)
            continue;
        // With commands at frames 10 and 12 and playback at 15, the window closes at 10 and the
        // command at 12 waits for the next tick. Two commands of the same frame stay together, and
        // empty or auxiliary events do not close a window.
        if (commandSeen && waiting[i].frame > commandFrame)
        {
            playback = commandFrame;
            break;
        }
        commandSeen = true;
        commandFrame = waiting[i].frame;
    }
    InstallBallChannelUpTo upTo(*channel, playback);
    InstallBallWindow window;
    m_nextEventFrame = KyComponentNetEvents::Replay(upTo, m_owner, kind, m_nextEventFrame,
                                                    &InstallBallCollect, &window);
    // These pointers lead into the local window, so they hold for this call only.
    const uint8_t* events[KyComponentNetEvents::kMaxReplayPerTick];
    for (size_t i = 0; i < window.count; ++i)
        events[i] = window.data[i];
    ApplyWindow(events, window.sizes, window.count);
}

void KyInstallBallAiComponent::ApplyWindow(const uint8_t* const* events, const size_t* sizes, size_t count)
{
    // Auxiliary events take effect at once; of the commands only the last counts.
    int32_t last = -1;
    for (size_t i = 0; i < count; ++i)
    {
        if (events[i] == nullptr || sizes[i] == 0)
            continue;
        if ((events[i][0] & kAuxiliaryBit) != 0)
        {
            // The length is tested before the direction byte is read, and auxiliary events of
            // another kind or with a bad direction are ignored.
            if ((events[i][0] & 0x1F) == kFlightDirectionEvent && sizes[i] >= 2 &&
                InstallBallValidDirection(events[i][1]) && m_machine != nullptr)
                m_machine->SetFlightDirection(events[i][1]);
            continue;
        }
        last = int32_t(i);
    }
    // If a run and a slam fall in one frame, just the slam is started here.
    if (last >= 0)
        ApplyCommand(events[last], sizes[last]);
}

bool KyInstallBallAiComponent::ApplyCommand(const uint8_t* data, size_t size)
{
    // Works in two passes: the first switch checks the values and the second acts on them, so a
    // refused command leaves the behaviour and timers as they were.
    if (data == nullptr || size < 1 || (data[0] & kAuxiliaryBit) != 0)
        return false;
    const int32_t kind = data[0] & 0x0F;
    const uint8_t direction = size > 1 ? data[1] : 0;
    auto point = [&](size_t at) {
        return Math::KyVector2(InstallBallReadF32(data, size, at), InstallBallReadF32(data, size, at + 4));
    };
    // A peer's values are taken only in range: directions 1 or 2, points
    // finite and in the level, heights finite.
    switch (kind)
    {
    case kBossRetreat:
        break;
    case kLeap:
    {
        const KyJumpRequest request{InstallBallReadF32(data, size, 1), InstallBallReadF32(data, size, 5),
                                    InstallBallReadF32(data, size, 9), InstallBallReadF32(data, size, 13),
                                    InstallBallReadF32(data, size, 17), uint8_t(size > 21 && data[21] != 0)};
        // Bytes missing at the end were read as 0, so these tests run on whatever came of that.
        // The finite test on the height is needed because a NaN would pass the comparison with
        // 100.
        if (!KyStateMachineUtils::IsPlausibleLevelPoint(request.startX, request.startY) ||
            !KyStateMachineUtils::IsPlausibleLevelPoint(request.targetX, request.targetY) ||
            !std::isfinite(request.apexHeight) || std::fabs(request.apexHeight) > 100.0f)
            return false;
        break;
    }
    case kSlam:
    case kGroundSumoSlam:
    {
        const Math::KyVector2 p = point(1);
        if (!KyStateMachineUtils::IsPlausibleLevelPoint(p.x, p.y))
            return false;
        break;
    }
    // Just the height travels with this command, so it goes through the level check with 0
    // standing in for x.
    case kMegaFlight:
        if (!InstallBallValidDirection(direction) ||
            !KyStateMachineUtils::IsPlausibleLevelPoint(0.0f, InstallBallReadF32(data, size, 2)))
            return false;
        break;
    default:
        if (!InstallBallValidDirection(direction))
            return false;
        break;
    }
    // The same two steps as StartBehavior, taken only now that the values have passed.
    m_interruptionTimer = GetInterruptionTime();
    m_behavior = kind;
    KyInstallBallStateMachineComponent* machine = m_machine;
    switch (kind)
    {
    case kIdle:
        // This just has to be above 0. A machine without authority does not count it down, and at
        // 0 TickIdle would return before it turns the boss toward its target.
        m_waitTimer = 0.25f;
        if (machine != nullptr)
            machine->RequestIdle(direction);
        break;
    case kRun:
        if (machine != nullptr)
            machine->RequestRun(direction);
        break;
    case kBoast:
        m_tauntCooldown = m_tauntCooldownTime;
        if (machine != nullptr)
            machine->RequestBoast(direction);
        break;
    case kTurn:
        if (machine != nullptr)
            machine->RequestTurnAround(direction);
        break;
    case kDropDown:
        if (machine != nullptr)
            machine->RequestDropDown(direction);
        break;
    case kShootBullet:
        // The counters and timers of the Begin methods are repeated in these cases, so that the
        // copy holds matching values if InformAuthPeer later gives this machine the decisions.
        m_tantrumCount = 0;
        if (machine != nullptr)
            machine->RequestShootBullet(direction);
        break;
    case kLeap:
        ApplyLeap(KyJumpRequest{InstallBallReadF32(data, size, 1), InstallBallReadF32(data, size, 5),
                                InstallBallReadF32(data, size, 9), InstallBallReadF32(data, size, 13),
                                InstallBallReadF32(data, size, 17), uint8_t(size > 21 && data[21] != 0)});
        break;
    case kSlam:
        m_tantrumCount = 0;
        if (machine != nullptr)
            machine->RequestSlam(point(1));
        break;
    case kChargingUpperCut:
        m_tantrumCount = 0;
        if (machine != nullptr)
            machine->RequestChargingUpperCut(direction);
        break;
    case kBoostForward:
        m_tantrumCount = 0;
        // Must match the delay in BeginBoostForward.
        m_boostSweepDelay = 0.15f;
        if (machine != nullptr)
            machine->RequestBoostForward(direction);
        break;
    case kUpperCut:
        m_tantrumCount = 0;
        m_upperCutFrontHit = false;
        if (machine != nullptr)
            machine->RequestUpperCut(direction);
        break;
    case kTantrumMelee:
        ++m_tantrumCount;
        if (machine != nullptr)
            machine->RequestTantrumMelee(direction);
        break;
    case kGroundSumoSlam:
        m_tantrumCount = 0;
        if (machine != nullptr)
            machine->RequestGroundSumoSlam(point(1));
        break;
    case kSummonMohawk:
        if (machine != nullptr)
            machine->RequestSummonMohawk(direction);
        break;
    case kMegaFlight:
        m_tantrumCount = 0;
        m_waitTimer = 0.0f;
        if (machine != nullptr)
            machine->RequestMegaFlight(direction, InstallBallReadF32(data, size, 2));
        break;
    case kBossRetreat:
    {
        // The boss's other components on this machine get the same notice as on the deciding one,
        // again before the state changes.
        KyEntityMessage intending(InstallBallAiMsg::IntendingOnRetreating);
        SendMsgToEntity(intending);
        if (machine != nullptr)
            machine->RequestBossRetreat(2);
        break;
    }
    default:
        break;
    }
    // Each command carries the buffed state, so a machine that did not pick it up from the summon
    // catches up with a later command. The summon command itself is left out, so its start does
    // not already mark the machine as buffed.
    if ((data[0] & kBuffedBit) != 0 && machine != nullptr && !machine->IsBuffed() && kind != kSummonMohawk)
        machine->SetBuffed();
    m_replayWatch.Tell(kind, -1);
    return true;
}
