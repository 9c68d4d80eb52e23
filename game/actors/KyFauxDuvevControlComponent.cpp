/*
 * Turns random draws into the control messages that steer a character. Tick refreshes one control
 * word, with separate timers for moving and shooting, and sends it as move, jump and shoot
 * messages. PostTick dresses the entity, then updates the mount, rider and off-screen state that
 * the following Tick reads. Messages set the flee, lull and game mode flags, which both ticks
 * read. The decisions share one random stream, so adding, dropping or reordering a draw changes
 * every later choice; snapshots carry the stream together with the timers and flags.
 */
#include "game/actors/KyFauxDuvevControlComponent.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <new>
#include <tinyxml2.h>

#include "engine/anim/KyInputStream.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KySerialize.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/KyOutputStream.h"
#include "engine/entity/messages/KyControlCharacterMessage.h"
#include "engine/entity/messages/KyDuvevRideMessage.h"
#include "engine/entity/messages/KyStatModifier.h"
#include "engine/entity/messages/KyStatModifierMessage.h"
#include "engine/render/KyCameraOrthographic.h"
#include "game/actors/KyCharacterComponent.h"
#include "game/actors/KyEquipmentDisplayData.h"
#include "game/actors/KyFauxDuvevUtil.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/online/KyInformPaletteMessage.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/actors/KyPlayerEquipment.h"
#include "game/data/KyGunData.h"
#include "game/components/KyPaletteComponent.h"
#include "game/camera/KyCameraUtils.h"

KY_DEFINE_TYPE_RECORD(KyFauxDuvevControlComponent, KyComponentBase::GetStaticType())

namespace KyFauxDuvevLocal
{
// The hashes must be compile-time constants, as HandleMessage uses most of them as case labels.
constexpr uint32_t kFauxMsgPostTick = KyHash::Compute("PostTick");
constexpr uint32_t kFauxMsgEngageLull = KyHash::Compute("Ai.EngageLull");
constexpr uint32_t kFauxMsgGameModeChanged = KyHash::Compute("GameModeChanged");
constexpr uint32_t kFauxMsgQueryLull = KyHash::Compute("Ai.QueryLullActive");
constexpr uint32_t kFauxMsgQueryFlee = KyHash::Compute("FauxDuvev.QueryFleeMode");
constexpr uint32_t kFauxMsgSetFlee = KyHash::Compute("FauxDuvev.SetFleeMode");
constexpr uint32_t kFauxMsgPredictStationary = KyHash::Compute("Character.PredictStationary");
constexpr uint32_t kFauxMsgSetSeed = KyHash::Compute("SetFauxDuvevRandomSeed");
constexpr uint32_t kFauxMsgDisableRide = KyHash::Compute("Rudud.SetDisableRide");
constexpr uint32_t kFauxStatDamage = KyHash::Compute("deltadamage");
constexpr uint32_t kFauxStatSpeed = KyHash::Compute("deltaspeed");
constexpr float kFauxFleeCannotRide = 1024.0f;
// The camera's sides count this much wider.
// The off-screen time stops this far beyond the return limit.
// A rider is thrown off this long after the dig time.
constexpr float kFauxRiderTimeCap = 0.5f;
// Subscribing and unsubscribing both walk this list, so a name added here is also released on
// removal.
constexpr const char* kFauxSubscriptions[] = {"PostTick", "Ai.EngageLull", "GameModeChanged"};

// A number, or "min" and "max" children (minimum and span).
void ReadRange(const tinyxml2::XMLElement* parent, const char* tag, KyFauxDuvevControlComponent::tRange& range)
{
    // A missing tag leaves the range as it was, so the defaults in the class stay in force.
    const tinyxml2::XMLElement* element = parent->FirstChildElement(tag);
    if (element == nullptr)
        return;
    // The plain form gives a fixed time: movetime 0.5 becomes minimum 0.5 and span 0.
    if (element->FirstChildElement("min") == nullptr)
    {
        KySerialize::FromXML(parent, tag, range.minimum);
        range.span = 0.0f;
        return;
    }
    // The values are read into locals, so a range without "max" is logged and dropped whole, even
    // if its "min" was read. With min 0.5 and max 2 the stored span is 1.5.
    float minimum = range.minimum;
    float maximum = range.minimum + range.span;
    KySerialize::FromXML(element, "min", minimum);
    if (!KySerialize::FromXML(element, "max", maximum))
    {
        KyLog(kLogError, g_logChannelDefault, "KySerialize::FromXML", "Failed to find tag %s", "max");
        return;
    }
    range.minimum = minimum;
    range.span = maximum - minimum;
}

float Draw(KyRandomStream& random, const KyFauxDuvevControlComponent::tRange& range)
{
    return random.RangeFloat(range.minimum, range.minimum + range.span);
}

// Gives 0 to 3, and 0 without an owner. The cast to unsigned comes before the remainder, so a
// negative id cannot give a negative slot.
uint32_t NetworkSlot(const KyEntity* owner)
{
    return owner != nullptr ? uint32_t(owner->GetNetworkId()) % 4u : 0u;
}
}  // namespace KyFauxDuvevLocal

using namespace KyFauxDuvevLocal;

// --- the component -------------------------------------------------------------------

KyFauxDuvevControlComponent::KyFauxDuvevControlComponent(int32_t priority) : KyComponentBase(priority) {}

KyComponentBase* KyFauxDuvevControlComponent::Create() { return new (std::nothrow) KyFauxDuvevControlComponent(); }

// Copies the tuning read from XML and nothing of the running state: timers, stream and flags start
// at their defaults. The weapon list is shared with the source, not duplicated. A new XML value
// has to be added here too, or clones lose it.
KyComponentBase* KyFauxDuvevControlComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* base = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (base == nullptr)
        return nullptr;
    auto* copy = static_cast<KyFauxDuvevControlComponent*>(base);
    const auto* from = static_cast<const KyFauxDuvevControlComponent*>(source);
    copy->m_moveTime = from->m_moveTime;
    copy->m_shootTime = from->m_shootTime;
    copy->m_weapons = from->m_weapons;
    copy->m_damageModifier = from->m_damageModifier;
    copy->m_fleeDespawnDistance = from->m_fleeDespawnDistance;
    copy->m_riderForceDigTime = from->m_riderForceDigTime;
    return copy;
}

bool KyFauxDuvevControlComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    KyComponentBase::ReadXml(element);
    if (element == nullptr)
        return true;
    ReadRange(element, "movetime", m_moveTime);
    ReadRange(element, "shoottime", m_shootTime);
    KyFauxDuvevUtils::ReadWeaponChoices(element, m_weapons);
    KySerialize::FromXML(element, "damagemodifier", m_damageModifier);
    KySerialize::FromXML(element, "fleedespawndist", m_fleeDespawnDistance);
    KySerialize::FromXML(element, "riderforcedigtime", m_riderForceDigTime);
    return true;
}

void KyFauxDuvevControlComponent::Subscribe(bool subscribe)
{
    KyGameEntityUtils::SubscribeToNamedMessages(GetEntityHandle(), kFauxSubscriptions, std::size(kFauxSubscriptions),
                                                subscribe);
}

// Announcements of a lull reach only those already subscribed, so an entity created during one has
// to ask. The argument starts as false, which stands when nobody answers.
void KyFauxDuvevControlComponent::PostInitialize()
{
    Subscribe(true);
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage lull(kFauxMsgQueryLull);
        lull.SetArgument(false);
        entities->SendMsgToSubscribers(lull);
        m_lull.exchange(lull.GetArgument<bool>());
    }
}

// Unsubscribes first, while the entity's handle is still needed, and then lets the base class
// remove the component.
void KyFauxDuvevControlComponent::RemoveEntity()
{
    Subscribe(false);
    KyComponentBase::RemoveEntity();
}

// Slot 3 gives 3 x 1.25 + 2.5 = 6.25 seconds, slot 0 gives 2.5, so neighbours in id do not turn
// back at the same moment.
float KyFauxDuvevControlComponent::GetReturnLimit() const { return float(NetworkSlot(GetEntity())) * 1.25f + 2.5f; }

float KyFauxDuvevControlComponent::GetSpeedBoost() const { return 200.0f - 25.0f * float(NetworkSlot(GetEntity())); }

// The early return keeps the bonus from being added twice or removed without having been added.
// Removal passes the same stat and value as the addition, so GetSpeedBoost has to give the same
// number both times.
void KyFauxDuvevControlComponent::SetSpeedBoost(bool on)
{
    if (on == m_speedBoostOn)
        return;
    KyFauxDuvevShared::ModifyStat(GetEntityHandle(), kFauxStatSpeed, GetSpeedBoost(), on);
    m_speedBoostOn = on;
}

void KyFauxDuvevControlComponent::ChooseMove(float dt)
{
    if (m_moveTimer > 0.0f)
    {
        m_moveTimer -= dt;
        // Between decisions the direction bits persist, but a jump lasts one tick. Digging is
        // cleared as well and set again below for as long as the rider limit is exceeded.
        m_control &= uint16_t(~(kJump | kDodgeHeld));
    }
    else
    {
        m_moveTimer = Draw(m_random, m_moveTime);
        // The shooting and aiming bits belong to Tick's own timer and are carried over; everything
        // else is decided anew.
        uint16_t word = m_control & uint16_t(kShoot | kAimDown | kAimUp);
        // Gives 0, 1 or 2: stand, towards smaller x, towards larger x. The value 3 cannot occur.
        word |= uint16_t(m_random.Next() % 3u);
        // A dodge has a 4 in 100 chance, and its side takes a second draw only when the first
        // succeeds. The side is again 1 or 2, shifted into the dodge bits.
        if (m_random.Next() % 100u < 4u)
            word |= uint16_t(((m_random.Next() & 1u) + 1u) << kDodgeShift);
        if (m_random.Next() % 100u < 50u)
            word |= kJump;
        if (m_random.Next() % 100u < 50u)
            word |= kDropThrough;
        m_control = word;
        // The override follows the draws, so a decision takes the same number from the stream
        // whether or not it is overridden. It replaces the move direction and turns a drawn dodge
        // to the same side, but adds no dodge of its own.
        if (m_flee.load() || m_offScreenTime > GetReturnLimit())
        {
            const uint16_t side = m_side ? 2 : 1;
            m_control = uint16_t((m_control & ~kMoveMask) | side);
            if ((m_control & kDodgeMask) != 0)
                m_control = uint16_t((m_control & ~kDodgeMask) | (side << kDodgeShift));
        }
    }
    // Stands outside the timer branches because the held bit is cleared every tick. A limit of 0
    // switches it off.
    if (m_riderForceDigTime > 0.0f && m_riderTime > m_riderForceDigTime)
    {
        m_control = uint16_t((m_control & ~kJump) | kDodgeHeld);
        if ((m_control & kDodgeMask) == 0)
        {
            // A dig needs a direction: the one drawn for moving, or else the way the entity faces,
            // where a negative x scale means 1.
            uint16_t side = m_control & kMoveMask;
            if (side == 0)
            {
                const KyEntity* owner = GetEntity();
                side = (owner != nullptr && owner->GetScale().x < 0.0f) ? 1 : 2;
            }
            m_control = uint16_t(m_control | (side << kDodgeShift));
        }
    }
}

void KyFauxDuvevControlComponent::Tick(float dt)
{
    ChooseMove(dt);
    if (m_shootTimer > 0.0f)
    {
        m_shootTimer -= dt;
        // Drops the trigger on the tick after a shot was decided, so each decision is a single
        // pull.
        m_control &= uint16_t(~kShoot);
    }
    else
    {
        m_shootTimer = Draw(m_random, m_shootTime);
        m_control &= uint16_t(~(kShoot | kAimDown | kAimUp));
        // During a lull or a no-shoot mode the condition stops before the draw, so these flags
        // also change how many numbers are taken. Peers stay in step only if their flags agree.
        if (!m_lull.load() && !m_noShootGameMode.load() && m_random.Next() % 100u < 25u)
            m_control |= kShoot;
    }
    const KyEntityHandle owner = GetEntityHandle();
    // While it rides a player, dodges and jumps are held back from the messages, although the
    // control word keeps them.
    const int32_t dodge = m_ridingPlayer ? 0 : int32_t((m_control & kDodgeMask) >> kDodgeShift);
    const bool dodgeHeld = !m_ridingPlayer && (m_control & kDodgeHeld) != 0;
    KyControlCharacterMessage::Move(owner, owner, int32_t(m_control & kMoveMask), dodge, 0, dodgeHeld, false, 0);
    if ((m_control & kJump) != 0 && !m_ridingPlayer)
        KyControlCharacterMessage::Jump(owner, owner, (m_control & kDropThrough) != 0);
    const bool shoot = (m_control & kShoot) != 0;
    KyControlCharacterMessage::Shoot(owner, owner, shoot, false, shoot, (m_control & kAimDown) != 0,
                                     (m_control & kAimUp) != 0);
}

void KyFauxDuvevControlComponent::PostTick(float dt, bool paused)
{
    if (paused)
        return;
    KyEntity* owner = GetEntity();
    const KyEntityHandle handle = GetEntityHandle();
    if (!m_dressed)
    {
        // The seed alone decides the looks.
        KyRandomStream looks(m_random.m_seed, 0);
        // Dress fails while no player's look can be read, and is then tried again on the next post
        // tick. Each try starts its own stream at counter 0, so waiting does not change the
        // outcome.
        if (KyFauxDuvevUtils::Dress(owner, looks, GetWeaponChoices()))
        {
            if (std::fabs(m_damageModifier) > 0.000001f)
                KyFauxDuvevShared::ModifyStat(handle, kFauxStatDamage, m_damageModifier, true);
            // These replace the start values. With the default ranges the first move comes after
            // 0.25 + 0.625 = 0.875 seconds and the first shot decision after 0.75.
            m_moveTimer = Draw(m_random, m_moveTime) + kFirstDecisionDelay;
            m_shootTimer = Draw(m_random, m_shootTime) + kFirstDecisionDelay;
            m_dressed = true;
        }
    }
    // Read before any dismount is forced, since the handle is needed afterwards to send one to the
    // mount as well.
    const KyEntityHandle mount = KyCharacterUtils::GetMount(handle);
    if (m_flee.load())
    {
        // Repeated on each unpaused post tick while fleeing, so the ban on riding is renewed and a
        // new pairing is broken up again.
        KyDuvevRideMessage::SetCannotRideTimer(handle, kFauxFleeCannotRide);
        KyEntityMessage disable(kFauxMsgDisableRide);
        disable.SetArgument(true);
        SendMsgToEntity(disable);
        KyDuvevRideMessage::ForceDismount(handle, true, Math::KyVector2(0.0f, 0.0f));
        if (mount.IsValid())
            KyDuvevRideMessage::ForceDismount(mount, false, Math::KyVector2(0.0f, 0.0f));
    }
    m_ridingPlayer = mount.IsValid() && KyGameEntityUtils::IsPlayerEntity(mount);
    if (m_riderForceDigTime > 0.0f)
    {
        // The cap lies above the limit, so the strict comparison in ChooseMove can become true:
        // with a limit of 4 the time stops at 4.5. Losing the rider resets it at once.
        if (KyCharacterUtils::GetRider(handle).IsValid())
            m_riderTime = std::min(m_riderTime + dt, m_riderForceDigTime + kFauxRiderTimeCap);
        else
            m_riderTime = 0.0f;
    }
    ScreenCheck(dt);
}

void KyFauxDuvevControlComponent::ScreenCheck(float dt)
{
    const KyFauxDuvevShared::eBoostRequest boost = KyFauxDuvevShared::UpdateScreenEdge(
        *this, m_flee.load(), m_fleeDespawnDistance, GetReturnLimit(), dt, m_offScreenTime, m_side);
    // "Keep" leaves the bonus as it is, on or off.
    if (boost != KyFauxDuvevShared::kBoostKeep)
        SetSpeedBoost(boost == KyFauxDuvevShared::kBoostOn);
}

int32_t KyFauxDuvevControlComponent::HandleMessage(KyEntityMessage& message)
{
    switch (message.GetId())
    {
    // The post tick message carries the time step as its argument and the paused state in its
    // result slot.
    case kFauxMsgPostTick: PostTick(message.GetArgument<float>(), message.GetResult<bool>()); return kMsgResultHandled;
    case kFauxMsgQueryFlee:
        message.SetFlag(KyEntityMessage::kFlagHandled);
        // The answer lies in the return code, not in the message: "handled" means that it is
        // fleeing.
        return m_flee.load() ? kMsgResultHandled : kMsgResultNotHandled;
    case kFauxMsgSetFlee:
        message.SetFlag(KyEntityMessage::kFlagHandled);
        m_flee.exchange(message.GetArgument<bool>());
        return kMsgResultHandled;
    case kFauxMsgEngageLull:
        message.SetFlag(KyEntityMessage::kFlagHandled);
        m_lull.exchange(message.GetArgument<bool>());
        return kMsgResultHandled;
    case kFauxMsgGameModeChanged:
        message.SetFlag(KyEntityMessage::kFlagHandled);
        m_noShootGameMode.exchange(message.GetInt32Argument() == 3);
        return kMsgResultHandled;
    case kFauxMsgPredictStationary: return kMsgResultHandled;
    // Restarts the stream at counter 0. A seed that arrives after dressing steers later decisions
    // but leaves the looks alone.
    case kFauxMsgSetSeed: m_random = KyRandomStream(message.GetArgument<uint32_t>(), 0); return kMsgResultHandled;
    default: return KyComponentBase::HandleMessage(message);
    }
}

bool KyFauxDuvevControlComponent::ToSnapshot(KyOutputStream& stream, int32_t mode)
{
    KyFauxDuvevShared::tSnapshotHead head;
    // Bit 0 stays free because it marks creation data. Side and lull together give 2 + 8 = 10.
    // FromSnapshot has to use the same bits and the same timer order.
    head.flags = uint8_t((m_side ? 2u : 0u) | (m_flee.load() ? 4u : 0u) | (m_lull.load() ? 8u : 0u) |
                         (m_noShootGameMode.load() ? 16u : 0u));
    head.random = m_random;
    head.timers[0] = m_moveTimer;
    head.timers[1] = m_shootTimer;
    head.timers[2] = m_riderTime;
    head.timers[3] = m_offScreenTime;
    return KyFauxDuvevShared::WriteSnapshotHead(stream, mode, GetSerial(), head);
}

bool KyFauxDuvevControlComponent::FromSnapshot(KyInputStream& stream)
{
    KyFauxDuvevShared::tSnapshotHead head;
    // Creation data holds only the stream, so timers and flags keep their values, and the cleared
    // dressed flag makes the next post tick dress the entity from the new seed.
    if (!KyFauxDuvevShared::ReadDriverSnapshotHead(stream, head, m_random, m_dressed))
        return true;  // creation data
    m_moveTimer = head.timers[0];
    m_shootTimer = head.timers[1];
    m_riderTime = head.timers[2];
    m_offScreenTime = head.timers[3];
    m_side = (head.flags & 2u) != 0;
    m_flee.exchange((head.flags & 4u) != 0);
    m_lull.exchange((head.flags & 8u) != 0);
    m_noShootGameMode.exchange((head.flags & 16u) != 0);
    return true;
}
