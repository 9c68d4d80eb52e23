/*
 * Releases a random number of coins over a random duration as deferred spawn requests. Start rolls
 * the total and derives the batch size and the interval; Tick runs the timer and calls Emit, which
 * spawns a batch, counts it and reports when the total is reached. Spawning happens just where the
 * entity has authority; snapshots carry the plan (total and interval) and the progress (emitted
 * coins and timer) to other copies, which rebuild their state in FromSnapshot.
 */
#include "game/pickups/KyCoinGeneratorComponent.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/anim/KyInputStream.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/core/KySerialize.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/core/KyVector3.h"
#include "engine/entity/KyAnyValue.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/KyOutputStream.h"
#include "engine/render/KyCameraOrthographic.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "game/actors/KySpawnPickupItemMessage.h"
#include "game/components/KyGraphicComponent.h"
#include "game/camera/KyCameraUtils.h"
#include "game/pickups/KyCoinPickupItemComponent.h"
#include "game/level/KyPickupUtils.h"

namespace
{
// Being compile-time constants, these hashes can serve as case labels in HandleMessage.
constexpr uint32_t kGenMsgInformDeferred = KyHash::Compute("InformSpawnEntityDeferred");
constexpr uint32_t kGenMsgAllow = KyHash::Compute("HandleAllowGeneration");
constexpr uint32_t kGenMsgAwardRemaining = KyHash::Compute("RequestActiveCoinGeneratorsAwardRemainingCoins");
constexpr uint32_t kGenMsgAwardAtEnd = KyHash::Compute("RequestAwardCoinsAtLevelEnd");
constexpr uint32_t kGenMsgDepleted = KyHash::Compute("CoinGenerationDepleted");

template <class T>
void GenReadChild(const tinyxml2::XMLElement* element, const char* name, T& value)
{
    // A missing child leaves the value as it was, so the member's default stands.
    if (const tinyxml2::XMLElement* child = element->FirstChildElement(name))
        KySerialize::FromXML(child, value);
}

int16_t GenToI16(float seconds)
{
    // Time becomes a signed count of 1/256 seconds, cut toward zero: 0.1 s is 25.6 and becomes 25.
    // The 16-bit range ends just below 128 s, and longer times are clamped to that.
    const float scaled = std::trunc(seconds * 256.0f);
    // Written as a negated comparison so that NaN also lands here; converting NaN to an integer
    // would be undefined.
    if (!(scaled > -32768.0f))
        return -32768;
    return scaled > 32767.0f ? int16_t(32767) : int16_t(scaled);
}

bool GenHasAuthority(const KyEntity* owner)
{
    return owner != nullptr && owner->GetAuthorityState() != kEntityAuthorityRemote;
}
}  // namespace

KY_DEFINE_TYPE_RECORD(KyCoinGeneratorComponent, KyComponentBase::GetStaticType())

KyCoinGeneratorComponent::KyCoinGeneratorComponent(int32_t priority) : KyComponentBase(priority)
{
    m_random.Reseed(KyRandNumManager::kInitialSeed);
}

KyComponentBase* KyCoinGeneratorComponent::Create() { return new (std::nothrow) KyCoinGeneratorComponent(); }

KyComponentBase* KyCoinGeneratorComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* created = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (created == nullptr)
        return nullptr;
    auto* copy = static_cast<KyCoinGeneratorComponent*>(created);
    const auto* from = static_cast<const KyCoinGeneratorComponent*>(source);
    // Just the authored settings are copied here, not the total, timer or emitted count, so a
    // clone needs its own Start.
    copy->m_autoStart = from->m_autoStart;
    copy->m_skipFirstDelay = from->m_skipFirstDelay;
    copy->m_minCount = from->m_minCount;
    copy->m_maxCount = from->m_maxCount;
    copy->m_minDuration = from->m_minDuration;
    copy->m_maxDuration = from->m_maxDuration;
    copy->m_spawnClipName = from->m_spawnClipName;
    return copy;
}

bool KyCoinGeneratorComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    KyComponentBase::ReadXml(element);
    if (element == nullptr)
        return true;
    GenReadChild(element, "autostart", m_autoStart);
    GenReadChild(element, "skipfirstdelay", m_skipFirstDelay);
    GenReadChild(element, "coinmincount", m_minCount);
    GenReadChild(element, "coinmaxcount", m_maxCount);
    GenReadChild(element, "coinminduration", m_minDuration);
    GenReadChild(element, "coinmaxduration", m_maxDuration);
    GenReadChild(element, "spawnclipname", m_spawnClipName);
    return true;
}

uint32_t KyCoinGeneratorComponent::CoinsPerSpawnFor(uint32_t total)
{
    // Larger totals use larger batches to limit the number of spawns: 200 coins go one at a time,
    // 201 in fives, 401 in nines. FromSnapshot derives the batch size with the same rule, so it
    // must give the same answer on both sides.
    return total > 400 ? 9u : (total > 200 ? 5u : 1u);
}

// Rounds to what a snapshot can carry, so the sender's interval equals the one a receiver decodes.
float KyCoinGeneratorComponent::Quantise(float seconds) { return float(GenToI16(seconds)) / 256.0f; }

void KyCoinGeneratorComponent::PostInitialize()
{
    KyComponentBase::PostInitialize();
    // Where the entity lacks authority, the fixed seed from the constructor stays in use.
    if (GenHasAuthority(GetEntity()))
        m_random.SetSeed(KyRandNumManager::GetInstance()->Draw());
    m_active = m_autoStart;
    KyPickupUtils::Subscribe(*this, kGenMsgAwardRemaining, true);
}

void KyCoinGeneratorComponent::RemoveEntity()
{
    KyPickupUtils::Subscribe(*this, kGenMsgAwardRemaining, false);
    KyComponentBase::RemoveEntity();
}

void KyCoinGeneratorComponent::Start(const Defaults& defaults)
{
    m_defaults = defaults;
    m_coinsPerSpawn = 1;
    // An authored count of zero or less means "not set" and takes the default; the durations below
    // follow the same rule.
    const int32_t min = m_minCount > 0 ? m_minCount : m_defaults.minCount;
    const int32_t max = m_maxCount > 0 ? m_maxCount : m_defaults.maxCount;
    const uint32_t span = uint32_t(max - min + 1);
    // Both ends are included: 10 to 20 gives a span of 11, and the remainder 0 to 10 is added to
    // 10. A span of 1 uses no random draw.
    const int64_t total = int64_t(min) + (span > 1 ? int64_t(m_random.Draw() % span) : 0);
    // A range that resolves to no coins (or fewer) never emits: a negative
    // count must not wrap into a huge unsigned total.
    m_totalCoins = total > 0 ? uint32_t(std::min<int64_t>(total, 0xFFFFFFFFll)) : 0u;
    // With a total of 0, Tick returns at its first test, so the interval, timer and emitted count
    // need no reset.
    if (m_totalCoins == 0)
        return;
    m_coinsPerSpawn = CoinsPerSpawnFor(m_totalCoins);
    const float dmin = m_minDuration > 0.0f ? m_minDuration : m_defaults.minDuration;
    const float dmax = m_maxDuration > 0.0f ? m_maxDuration : m_defaults.maxDuration;
    const float duration = dmin != dmax ? dmin + m_random.RandUnit() * (dmax - dmin) : dmin;
    const uint32_t spawns = m_totalCoins / m_coinsPerSpawn;
    const float interval = spawns > 0 ? duration / float(spawns) : duration;
    // The lower limit keeps the interval above zero; after rounding, the shortest is 4/256 s. For
    // example, 250 coins in fives over 10 s make 50 spawns 0.2 s apart, stored as 51/256 s.
    m_interval = Quantise(std::max(interval, 1.0f / 60.0f));
    // A full timer makes the next active Tick emit at once instead of waiting one interval.
    m_timer = m_skipFirstDelay ? m_interval : 0.0f;
    m_emittedCoins = 0;
}

void KyCoinGeneratorComponent::Tick(float dt)
{
    if (!m_active || m_emittedCoins >= m_totalCoins)
        return;
    m_timer += dt;
    if (m_timer >= m_interval)
    {
        // Leftover time is dropped, so a long frame yields one spawn at most: a 1 s step with a
        // 0.2 s interval still emits once.
        m_timer = 0.0f;
        Emit();
    }
}

void KyCoinGeneratorComponent::Emit()
{
    KyEntity* owner = GetEntity();
    const KyCameraOrthographic* camera = KyCameraUtils::GetActiveCamera();
    // Nothing is counted on this path, so without a camera the same batch is tried again one
    // interval later.
    if (!GenHasAuthority(owner) || camera == nullptr)
        return;
    // Both values are drawn even if a spawn clip replaces the position, so each spawn advances the
    // random sequence equally.
    const float u1 = m_random.RandUnit();
    const float u2 = m_random.RandUnit();
    // Relative to the camera, x spans -5 to 5 and y spans -5 to -2.
    Math::KyVector3 position(camera->GetPositionX() + u1 * 10.0f - 5.0f, camera->GetPositionY() + u2 * 3.0f - 5.0f,
                             0.0f);
    // A generator with a spawn clip spills its coins from that clip instead.
    if (!m_spawnClipName.IsEmpty())
        if (const KyGraphicComponent* graphic = owner->GetComponent<KyGraphicComponent>())
            if (KyMovieClipObject* clip = graphic->GetClip())
                if (const KyMovieClipRef spawn = clip->FindDescendantByName(m_spawnClipName.CStr()); spawn.IsValid())
                {
                    // The point lies 2 units along y in the clip's own space. If the graphic, the
                    // clip or the named descendant is missing, the camera-based position stays.
                    Math::KyVector3 at(0.0f, 2.0f, 0.0f);
                    spawn.LocalToWorld(at, false);
                    position = at;
                }
    KyCoinPickupItemComponent::UserData data;
    data.m_quantity = m_coinsPerSpawn;
    data.m_announce = true;
    KyRequestSpawnEntityDeferredMessageDefs::Send(m_coinsPerSpawn <= 1 ? "coinpickup" : "multicoinpickup", position,
                                                  1, owner->GetHandle(), true, true, KyAnyValue(data));
    m_emittedCoins += m_coinsPerSpawn;
    // The last batch is not shortened, so the count can pass the total: 401 coins in nines end at
    // 405 after 45 spawns. Comparisons with the total must therefore use >= or <, not equality.
    if (m_emittedCoins >= m_totalCoins)
    {
        KyEntityMessage depleted(kGenMsgDepleted);
        SendMsgToEntity(depleted);
    }
}

int32_t KyCoinGeneratorComponent::HandleMessage(KyEntityMessage& message)
{
    switch (message.GetId())
    {
    case kGenMsgInformDeferred:
        return kMsgResultHandled;
    case kGenMsgAllow:
        m_active = message.GetArgument<bool>();
        return kMsgResultHandled;
    case kGenMsgAwardRemaining:
        // The comparison also keeps the unsigned subtraction below from wrapping when the count
        // has passed the total. With 250 coins planned and 100 emitted, 150 are awarded.
        if (m_active && m_emittedCoins < m_totalCoins)
        {
            if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
            {
                KyEntityMessage award(kGenMsgAwardAtEnd);
                award.SetArgument(int32_t(m_totalCoins - m_emittedCoins));
                entities->SendMsgToSubscribers(award);
            }
            // Marking all coins as emitted stops Tick and makes a repeated request award nothing.
            // The depleted message is not sent on this path.
            m_emittedCoins = m_totalCoins;
        }
        return kMsgResultHandled;
    default:
        return KyComponentBase::HandleMessage(message);
    }
}

bool KyCoinGeneratorComponent::ToSnapshot(KyOutputStream& stream, int32_t mode)
{
    // Mode 2 writes the plan, marked by a leading 1; other modes write the serial, a 0 marker and
    // the progress. FromSnapshot starts at the marker, so the serial byte has to be consumed
    // before it is called.
    if (mode == 2)
    {
        stream.WriteU8(1);
        // Clamped because a plain cast would wrap: 70000 would arrive as 4464.
        stream.WriteU16(uint16_t(std::min<uint32_t>(m_totalCoins, 65535)));
        stream.WriteU16(uint16_t(GenToI16(m_interval)));
        return true;
    }
    if (GetSerial() == 0)
        return false;
    stream.WriteU8(uint8_t(GetSerial()));
    stream.WriteU8(0);
    stream.WriteU16(uint16_t(std::min<uint32_t>(m_emittedCoins, 65535)));
    stream.WriteU16(uint16_t(GenToI16(m_timer)));
    return true;
}

bool KyCoinGeneratorComponent::FromSnapshot(KyInputStream& stream)
{
    uint8_t bytes[5];
    // All five bytes are read before a member changes, so a short stream leaves the state
    // untouched.
    if (!KyPickupUtils::ReadExact(stream, bytes, sizeof(bytes)))
        return false;
    const uint16_t count = uint16_t(bytes[1] | bytes[2] << 8);
    // The low byte comes first, and the cast through int16_t restores the sign: bytes 51 and 0
    // give 51, or about 0.199 s.
    const int16_t time = int16_t(uint16_t(bytes[3] | bytes[4] << 8));
    if ((bytes[0] & 1u) != 0)
    {
        m_totalCoins = count;
        m_interval = float(time) / 256.0f;
        // The batch size is not in the stream. A total clamped to 65535 still selects nine, as the
        // full total would.
        m_coinsPerSpawn = CoinsPerSpawnFor(m_totalCoins);
    }
    else
    {
        m_emittedCoins = count;
        m_timer = float(time) / 256.0f;
    }
    return true;
}
