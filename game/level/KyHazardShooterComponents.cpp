/*
 * Drives three kinds of level hazard from the level's play time: a beam that holds while a living
 * player is near, a shooter that fires listed shots when its clip reaches given frames, and a
 * turning arm that pushes what it touches. The configure message gives each one a slot, from which
 * seeded draws pick its frame offsets. Clip frames are computed from play time plus offset, not
 * stepped, so an equal slot and play time give an equal frame. The beam does its work in Tick. The
 * shooter poses its clip on the PostTick message and leaves the frame and a changed flag for Tick
 * to act on, while the spinner poses and sweeps within PostTick.
 */
#include "game/level/KyHazardShooterComponents.h"

#include <tinyxml2.h>

#include <cmath>
#include <new>

#include "engine/core/KyHash.h"
#include "engine/core/KyRandNumGenerator.h"
#include "engine/core/KySerialize.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/gameplay/KyProjectileShotUtils.h"
#include "engine/entity/messages/KyControlEnemyMessage.h"
#include "engine/entity/messages/KyHazardMessage.h"
#include "engine/physics/KyGameCollisionUtil.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/online/KyHealthUtils.h"
#include "game/actors/KyHitSweepQuery.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/online/KySoundMessage.h"
#include "game/data/KySerialize.h"
#include "game/components/KyGraphicComponent.h"
#include "game/level/KyHazardComponents.h"
#include "game/level/KyLevelDamage_local.h"
#include "game/level/KyPickupUtils.h"

namespace
{
constexpr uint32_t kShooterMsgConfigure = KyHash::Compute("Hazard.ConfigureHazard");
constexpr uint32_t kShooterMsgPostTick = KyHash::Compute("PostTick");
constexpr uint32_t kShooterMsgExplodePush = KyHash::Compute("RequestExplodePush");
constexpr uint32_t kShooterSeedStart = 1234567u;

// The generator of a slot's seeded draws: fresh, seeded with the common start
// and then with the kind's seed for the slot.
KyRandNumGenerator<KyRandomSeed> ShooterGenerator(uint32_t seed)
{
    KyRandNumGenerator<KyRandomSeed> generator;
    generator.Reseed(kShooterSeedStart);
    generator.Reseed(seed);
    return generator;
}

// A configure message without its info counts as slot 0, so the hazard still gets a fixed set of
// draws.
int32_t ShooterSlot(const KyEntityMessage& message)
{
    const KyHazardMessage::tConfigureInfo* info = message.GetArgument<const KyHazardMessage::tConfigureInfo*>();
    return info != nullptr ? info->variation : 0;
}

// A missing child leaves the value untouched, so whatever the member held before, such as its
// default, stays in force.
void ShooterReadChild(const tinyxml2::XMLElement* element, const char* name, float& value)
{
    if (const tinyxml2::XMLElement* child = KySerialize::FindChild(element, name))
        KySerialize::FromXML(child, value);
}

// The caller's flag records the current state, which makes a repeated call with the same wish do
// nothing. Without an entity manager the flag is left as it was, because no subscription changed.
void ShooterSubscribe(const KyComponentBase& component, bool& subscribed, bool subscribe)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr || subscribed == subscribe)
        return;
    if (subscribe)
        entities->SubscribeToMsg(component.GetEntityHandle(), kShooterMsgPostTick);
    else
        entities->UnSubscribeToMsg(component.GetEntityHandle(), kShooterMsgPostTick);
    subscribed = subscribe;
}

// Looks the clip up afresh on each call and gives null when the entity, its graphic component or
// the clip is absent, so callers test the result before use.
KyMovieClipObject* ShooterClip(const KyComponentBase& component)
{
    const KyEntity* entity = component.GetEntity();
    const KyGraphicComponent* graphic = entity != nullptr ? entity->GetComponent<KyGraphicComponent>() : nullptr;
    return graphic != nullptr ? graphic->GetClip() : nullptr;
}
}  // namespace

namespace KyHazardClock
{
// Maps play time to a looping frame at 30 frames a second, counted from 1. With time 2.0, offset 5
// and 30 frames, 60 + 5 = 65 ticks leave a remainder of 5, which is frame 6. An empty clip gives
// 0, which is no valid frame.
uint16_t FrameAt(float playTime, int32_t offset, uint32_t frameCount)
{
    if (frameCount == 0)
        return 0;
    // Widened to double and 64 bits so that neither the product nor the added offset overflows a
    // 32-bit integer late in a long level.
    const int64_t ticks = int64_t(std::trunc(double(playTime) * 30.0)) + offset;
    int64_t index = ticks % int64_t(frameCount);
    // The remainder keeps the sign of the ticks in C++, so a negative sum is lifted back into
    // range: -10 ticks over 30 frames become index 20, frame 21.
    if (index < 0)
        index += frameCount;
    return uint16_t(index + 1);
}

// Poses the clip by the level clock and returns the frame it then stands on, or 0 without a clip.
// A clip with fewer than two frames is not moved, but its current frame is still reported.
uint16_t Lock(KyMovieClipObject* clip, int32_t offset)
{
    if (clip == nullptr)
        return 0;
    const uint16_t frames = clip->GetFrameCount();
    if (frames > 1)
        clip->GotoAndStop(FrameAt(KyPickupUtils::GetLevelPlayTime(), offset, frames), false);
    return clip->GetCurrentFrame();
}
}  // namespace KyHazardClock

// ---- pressure shooter ----

KY_DEFINE_TYPE_RECORD(KyHazardPressureShooterComponent, KyComponentBase::GetStaticType())

KyComponentBase* KyHazardPressureShooterComponent::Create()
{
    return new (std::nothrow) KyHazardPressureShooterComponent();
}

// Copies only the settings that ReadXml fills. The frame offset and the attacking flag belong to
// one placed hazard and are not taken over here. The source must be of this same type, since the
// casts are unchecked.
KyComponentBase* KyHazardPressureShooterComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* created = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (created != nullptr)
    {
        auto* to = static_cast<KyHazardPressureShooterComponent*>(created);
        const auto* from = static_cast<const KyHazardPressureShooterComponent*>(source);
        to->m_attackAngle = from->m_attackAngle;
        to->m_playerRange = from->m_playerRange;
    }
    return created;
}

bool KyHazardPressureShooterComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    KyComponentBase::ReadXml(element);
    ShooterReadChild(element, "attackangle", m_attackAngle);
    ShooterReadChild(element, "playerrange", m_playerRange);
    return true;
}

int32_t KyHazardPressureShooterComponent::HandleMessage(KyEntityMessage& message)
{
    if (message.GetId() == kShooterMsgConfigure)
    {
        const uint32_t slot = uint32_t(ShooterSlot(message));
        // Each kind of hazard has its own factor and addend, so hazards of different kinds in one
        // slot are seeded differently: slot 2 gives 2 * 3921 + 30780 = 38622 here. The unsigned
        // arithmetic wraps instead of overflowing, also for a negative slot.
        KyRandNumGenerator<KyRandomSeed> generator = ShooterGenerator(slot * 3921u + 30780u);
        m_frameOffset = KyHazardSeeds::OffsetDraw(generator.NextUInt32());
        return kMsgResultHandled;
    }
    return KyComponentBase::HandleMessage(message);
}

// Compares horizontal distance only, so a player far above or below still counts. The limit itself
// is outside: with range 10 and the hazard at x 50, a player at 59.9 is near and one at 60 is not.
bool KyHazardPressureShooterComponent::IsPlayerNear() const
{
    // A range of zero or less switches the test off, and the beam then runs even with no player
    // present.
    if (m_playerRange <= 0.0f)
        return true;
    const KyEntity* self = GetEntity();
    if (self == nullptr)
        return false;
    KyPlayerHandleArray players;
    KyGameEntityUtils::GetPlayerCharacters(players);
    for (int32_t i = 0; i < players.count; ++i)
    {
        const KyEntity* player = players.handles[i].Get();
        if (player != nullptr && KyHealthUtils::IsAlive(players.handles[i]) &&
            std::fabs(player->GetPosition().x - self->GetPosition().x) < m_playerRange)
            return true;
    }
    return false;
}

void KyHazardPressureShooterComponent::Tick(float)
{
    if (GetEntity() == nullptr)
        return;
    // The clip follows the clock whether or not a player is near; only the beam depends on the
    // distance.
    KyHazardClock::Lock(ShooterClip(*this), m_frameOffset);
    const KyEntityHandle self = GetEntityHandle();
    if (IsPlayerNear())
    {
        // The beam is asked for every tick while a player is near.
        m_attacking = true;
        KyControlEnemyMessage::Shoot(self, self, m_attackAngle, nullptr, true);
    }
    else if (m_attacking)
    {
        m_attacking = false;
        KyControlEnemyMessage::EndBeamShoot(self, self);
    }
}

// ---- shooter ----

KY_DEFINE_TYPE_RECORD(KyHazardShooterComponent, KyComponentBase::GetStaticType())

KyComponentBase* KyHazardShooterComponent::Create() { return new (std::nothrow) KyHazardShooterComponent(); }

KyComponentBase* KyHazardShooterComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* created = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (created != nullptr)
        static_cast<KyHazardShooterComponent*>(created)->m_sequences =
            static_cast<const KyHazardShooterComponent*>(source)->m_sequences;
    return created;
}

// Builds the shot list from the sequence elements in document order, which is also the order in
// which Tick searches and fires them. It fails when there is no sequence at all, while a sequence
// without shots is kept.
bool KyHazardShooterComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    KyComponentBase::ReadXml(element);
    // Emptied first so that a second read replaces the list and does not append to it.
    m_sequences.clear();
    for (const tinyxml2::XMLElement* sequence = KySerialize::FindChild(element, "sequence"); sequence != nullptr;
         sequence = sequence->NextSiblingElement("sequence"))
    {
        KyHazardShooterComponentDefs::tShotSequence read;
        if (const tinyxml2::XMLElement* frame = KySerialize::FindChild(sequence, "frame"))
            KySerialize::FromXML(frame, read.frame);
        for (const tinyxml2::XMLElement* shot = KySerialize::FindChild(sequence, "fireshot"); shot != nullptr;
             shot = shot->NextSiblingElement("fireshot"))
        {
            KyHazardShooterComponentDefs::tFireShot fire;
            if (const tinyxml2::XMLElement* gun = KySerialize::FindChild(shot, "gun"); gun != nullptr)
                fire.gun = gun->GetText() != nullptr ? gun->GetText() : "";
            ShooterReadChild(shot, "angle", fire.angle);
            read.shots.push_back(fire);
        }
        m_sequences.push_back(std::move(read));
    }
    return !m_sequences.empty();
}

// The clip is posed on PostTick, so the component asks for that message here and gives it up in
// RemoveEntity; both go through the same flag.
void KyHazardShooterComponent::PostInitialize() { ShooterSubscribe(*this, m_subscribed, true); }

void KyHazardShooterComponent::RemoveEntity()
{
    ShooterSubscribe(*this, m_subscribed, false);
    KyComponentBase::RemoveEntity();
}

int32_t KyHazardShooterComponent::HandleMessage(KyEntityMessage& message)
{
    if (message.GetId() == kShooterMsgConfigure)
    {
        const uint32_t slot = uint32_t(ShooterSlot(message));
        KyRandNumGenerator<KyRandomSeed> generator = ShooterGenerator(slot * 2657u + 54354u);
        m_frameOffset = KyHazardSeeds::OffsetDraw(generator.NextUInt32());
        return kMsgResultHandled;
    }
    // PostTick carries the time step as its argument and the paused state in its result slot.
    if (message.GetId() == kShooterMsgPostTick)
        return HandlePostTick(message.GetArgument<float>(), message.GetResult<bool>());
    return KyComponentBase::HandleMessage(message);
}

// Poses the clip and its widget and notes whether the frame moved on. While paused it returns
// early, so the frame, the changed flag and the widget time all stand still.
int32_t KyHazardShooterComponent::HandlePostTick(float dt, bool paused)
{
    if (paused || GetEntity() == nullptr)
        return kMsgResultNotHandled;
    if (KyMovieClipObject* clip = ShooterClip(*this))
    {
        const int32_t frame = KyHazardClock::Lock(clip, m_frameOffset);
        // The flag is true only for the post tick on which the frame differs from the one before.
        // At 60 ticks a second a frame lasts about two ticks, and without this test Tick could
        // start the same sequence twice on it.
        m_frameChanged = frame != m_lastFrame;
        m_lastFrame = frame;
        KyMovieClipRef guy = clip->GetChildByName("guy");
        if (guy.IsValid())
        {
            // The label is set before the widget is fetched, so that the widget belongs to the
            // state now shown.
            guy.GotoLabel(m_attacking ? "attack" : "idle", false);
            KyMovieClipRef widget = guy.GetChild("widget");
            const uint16_t frames = widget.IsValid() ? widget.GetTotalFrames() : 0;
            if (frames > 1)
            {
                // The widget plays at 30 frames a second on its own time, not on the level clock:
                // 60 frames last 2 seconds.
                const float duration = float(frames) / 30.0f;
                if (m_widgetTime >= duration)
                {
                    // An attack plays its widget once and ends here, not when the last shot
                    // leaves, so the animation can outlast the shots. In idle the widget loops,
                    // and subtracting the duration keeps the surplus: 2.01 seconds of 2 become
                    // 0.01.
                    if (m_attacking)
                    {
                        m_widgetTime = duration;
                        m_attacking = false;
                    }
                    else
                        m_widgetTime -= duration;
                }
                widget.GotoFrame(uint16_t(std::trunc(m_widgetTime * 30.0f) + 1.0f), false);
            }
        }
    }
    // Advanced after the drawing, so a time that Tick has just reset to zero shows the widget's
    // first frame before it moves on.
    m_widgetTime += dt;
    return kMsgResultHandled;
}

// Either fires the next shot of the running sequence or looks for one to start, never both in one
// tick. The first shot therefore leaves on the tick after its sequence was chosen, and three shots
// take three ticks.
void KyHazardShooterComponent::Tick(float)
{
    if (GetEntity() == nullptr)
        return;
    if (m_currentSequence < m_sequences.size())
    {
        const KyHazardShooterComponentDefs::tShotSequence& sequence = m_sequences[m_currentSequence];
        if (m_nextShot < sequence.shots.size())
        {
            // One shot a tick.
            const KyHazardShooterComponentDefs::tFireShot& shot = sequence.shots[m_nextShot];
            const KyEntityHandle self = GetEntityHandle();
            KyControlEnemyMessage::Shoot(self, self, shot.angle, shot.gun.IsEmpty() ? nullptr : shot.gun.CStr(),
                                         false);
            // After the last shot both indices go to the none value, which fails the range test
            // above and lets the search for a sequence resume.
            if (++m_nextShot >= sequence.shots.size())
                m_currentSequence = m_nextShot = kNone;
            // Leaving here means that a sequence whose frame comes up while shots are still
            // pending is not started on that pass of the clip.
            return;
        }
    }
    if (!m_frameChanged || m_sequences.empty())
        return;
    // The first sequence with the frame wins, so a later one with the same frame does not start.
    // The bound on kNone keeps the none value from being used as a real index.
    for (uint32_t i = 0; i < m_sequences.size() && i < kNone; ++i)
        if (m_sequences[i].frame == m_lastFrame)
        {
            m_currentSequence = i;
            m_nextShot = 0;
            m_widgetTime = 0.0f;
            m_attacking = true;
            return;
        }
}

// ---- spinner ----

KY_DEFINE_TYPE_RECORD(KyHazardSpinnerComponent, KyComponentBase::GetStaticType())

KyComponentBase* KyHazardSpinnerComponent::Create() { return new (std::nothrow) KyHazardSpinnerComponent(); }

KyComponentBase* KyHazardSpinnerComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* created = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (created != nullptr)
    {
        auto* to = static_cast<KyHazardSpinnerComponent*>(created);
        const auto* from = static_cast<const KyHazardSpinnerComponent*>(source);
        to->m_impactRadius = from->m_impactRadius;
        to->m_pushPower = from->m_pushPower;
        to->m_sweepCategory = from->m_sweepCategory;
        to->m_sweepMask = from->m_sweepMask;
    }
    return created;
}

bool KyHazardSpinnerComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    KyComponentBase::ReadXml(element);
    ShooterReadChild(element, "impactradius", m_impactRadius);
    ShooterReadChild(element, "pushpower", m_pushPower);
    if (const tinyxml2::XMLElement* target = KySerialize::FindChild(element, "checktarget");
        target != nullptr && target->GetText() != nullptr)
    {
        m_sweepMask = KyGameCollisionUtil::SerializeStringToCollisionFlag(target->GetText()).m_categoryBits;
        m_sweepCategory = KyProjectileUtil::GetCollisionCategory(m_sweepMask);
    }
    return true;
}

void KyHazardSpinnerComponent::PostInitialize() { ShooterSubscribe(*this, m_subscribed, true); }

void KyHazardSpinnerComponent::RemoveEntity()
{
    ShooterSubscribe(*this, m_subscribed, false);
    KyComponentBase::RemoveEntity();
}

int32_t KyHazardSpinnerComponent::HandleMessage(KyEntityMessage& message)
{
    if (message.GetId() == kShooterMsgConfigure)
    {
        const uint32_t slot = uint32_t(ShooterSlot(message));
        KyRandNumGenerator<KyRandomSeed> generator = ShooterGenerator(slot * 1235u + 265u);
        // The order of the three draws is fixed: mirroring, spinner offset, clip offset. The first
        // is taken even without an entity, so the two offsets stay the same for a slot in either
        // case; reordering them would change how each slot looks and turns.
        if (KyHazardSeeds::UnitDraw(generator.NextUInt32()) < 0.5f)
            if (KyEntity* entity = GetEntity())
                entity->SetScaleX(-entity->GetScale().x);
        m_spinnerFrameOffset = uint32_t(KyHazardSeeds::OffsetDraw(generator.NextUInt32()));
        m_clipFrameOffset = uint32_t(KyHazardSeeds::OffsetDraw(generator.NextUInt32()));
        return kMsgResultHandled;
    }
    if (message.GetId() == kShooterMsgPostTick)
    {
        if (message.GetResult<bool>() || GetEntity() == nullptr)
            return kMsgResultNotHandled;
        if (KyMovieClipObject* clip = ShooterClip(*this))
        {
            KyHazardClock::Lock(clip, int32_t(m_clipFrameOffset));
            // The arm turns inside the posed clip with an offset of its own, so the two need not
            // loop together.
            KyMovieClipRef spinner = clip->GetChildByName("spinner");
            const uint16_t frames = spinner.IsValid() ? spinner.GetTotalFrames() : 0;
            if (frames > 1)
                spinner.GotoFrame(
                    KyHazardClock::FrameAt(KyPickupUtils::GetLevelPlayTime(), int32_t(m_spinnerFrameOffset), frames),
                    false);
        }
        // Must follow the posing above, because the sweep reads the arm's ends from the clip and
        // would otherwise test the previous tick's position.
        CheckImpact();
        return kMsgResultHandled;
    }
    return KyComponentBase::HandleMessage(message);
}

// Sweeps a line with the impact radius from the arm's "zero" child to its "point" child and pushes
// the entities it hits. Returns how many accepted the push, and 0 when a setting is missing or the
// arm's ends cannot be found.
int32_t KyHazardSpinnerComponent::CheckImpact()
{
    KyEntity* self = GetEntity();
    if (self == nullptr || m_impactRadius <= 0.0f || m_pushPower <= 0.0f || m_sweepCategory == 0)
        return 0;
    KyMovieClipObject* clip = ShooterClip(*this);
    KyMovieClipRef spinner = clip != nullptr ? clip->GetChildByName("spinner") : KyMovieClipRef();
    const KyMovieClipRef zero = spinner.IsValid() ? spinner.GetChild("zero") : KyMovieClipRef();
    const KyMovieClipRef point = spinner.IsValid() ? spinner.GetChild("point") : KyMovieClipRef();
    if (!zero.IsValid() || !point.IsValid())
        return 0;
    Math::KyVector3 a3, b3;
    zero.GetWorldPosition(a3);
    point.GetWorldPosition(b3);
    const Math::KyVector2 a(a3.x, a3.y), b(b3.x, b3.y);

    KyHitSweepQuery query;
    query.m_extraHits = 100;
    query.m_skipDeflect = true;
    if (!query.Run(a, b, m_impactRadius, m_sweepCategory, m_sweepMask, KyEntityHandle()))
        return 0;

    // The push leaves the arm at a right angle, in the direction it turns.
    Math::KyVector2 direction(a.y - b.y, b.x - a.x);
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y);
    // Catches an arm whose two ends coincide, which would divide by zero below; written this way
    // it also stops a length that is not a number.
    if (!(length > 0.0f))
        return 0;
    // Scaled to length 1: an arm from (0, 0) to (3, 4) gives (-4, 3), then (-0.8, 0.6).
    direction = Math::KyVector2(direction.x / length, direction.y / length);
    // A mirrored spinner turns the other way, so its push is reversed as well.
    if (self->GetScale().x < 0.0f)
        direction = Math::KyVector2(-direction.x, -direction.y);

    // Equal minimum and maximum power leave nothing to vary with distance. One record serves all
    // hits; the messages carry a pointer to this local, so it is valid only while they are being
    // handled.
    KyExplodePushData push;
    push.range = 1.0f;
    push.rangemaxpower = 0.0f;
    push.minpower = m_pushPower;
    push.maxpower = m_pushPower;
    push.singletarget = true;
    push.hazardpush = true;

    int32_t pushed = 0;
    for (const KyHitSweepQuery::tHit& hit : query.GetHits())
    {
        KyEntity* entity = hit.entity.Get();
        // Skips handles that no longer resolve and entities whose authority state lies above the
        // requested one.
        if (entity == nullptr || entity->GetAuthorityState() > kEntityAuthorityRequested)
            continue;
        const Math::KyVector3& position = entity->GetPosition();
        KyEntityMessage message(kShooterMsgExplodePush);
        message.SetArgument<const KyExplodePushData*>(&push);
        // The result slot carries an input here: a point one unit behind the target, so that a
        // push away from it runs along the direction. For a target at (10, 5) and direction (0, 1)
        // the point is (10, 4).
        message.SetResult<Math::KyVector2>(Math::KyVector2(position.x - direction.x, position.y - direction.y));
        // An entity that does not handle the push is not counted and gets neither the sound nor
        // the remote message.
        if (entity->HandleMessage(message) != kMsgResultHandled)
            continue;
        ++pushed;
        KySoundMessage::PlaySoundTag(GetEntityHandle(), hit.entity, KyHash::Compute("hazardspinnerimpact"), true);
        KyGameEntityUtils::SendRemoteHazardSpin(hit.entity, direction, m_pushPower);
    }
    return pushed;
}
