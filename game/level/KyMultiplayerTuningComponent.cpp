/*
 * Scales the game's difficulty to the number of players. On the host, each "PostTick" leads to
 * UpdateHost, which compares the current player count with the last applied one and, on a change,
 * lets ApplyTuning broadcast the new values as messages. ToSnapshot packs the count, the disabled
 * flag and the extra objectives into a few bytes, and FromSnapshot feeds them to the same
 * ApplyTuning on the receiving side. Both sides compute the values from their own global settings,
 * so these have to agree for the tuning to be equal.
 */
#include "game/level/KyMultiplayerTuningComponent.h"

#include <algorithm>
#include <new>
#include <vector>

#include "engine/anim/KyInputStream.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/KyOutputStream.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/data/KyGlobalSettings.h"
#include "game/level/KyLevelUtils.h"

namespace
{
constexpr uint32_t kMptLevelStart = KyHash::Compute("LevelStart");
constexpr uint32_t kMptPostTick = KyHash::Compute("PostTick");
constexpr uint32_t kMptGameModeChanged = KyHash::Compute("GameModeChanged");
constexpr uint32_t kMptDebugCount = KyHash::Compute("DebugSetMultiplayerPlayerAmount");
constexpr uint32_t kMptGetCount = KyHash::Compute("Multiplayer.GetNumberOfPlayers");
// Used for subscribing and unsubscribing alike. A new broadcast handled in HandleMessage needs its
// id here too.
constexpr uint32_t kMptSubscriptions[] = {kMptLevelStart, kMptPostTick, kMptGameModeChanged, kMptDebugCount,
                                          kMptGetCount};

void MptSubscribe(const KyComponentBase& component, bool on)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    // An entity handle with index 0 is taken as no entity, so there is nothing to subscribe.
    if (entities == nullptr || component.GetEntityHandle().GetIndex() == 0)
        return;
    for (uint32_t id : kMptSubscriptions)
    {
        if (on)
            entities->SubscribeToMsg(component.GetEntityHandle(), id);
        else
            entities->UnSubscribeToMsg(component.GetEntityHandle(), id);
    }
}

// T is the type stored in the message, so a receiver has to read exactly that type; passing an int
// where a float is expected changes the message.
template <class T>
void MptSend(const char* name, const T& value)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return;
    KyEntityMessage message(KyHash::Compute(name));
    message.SetArgument<T>(value);
    entities->SendMsgToSubscribers(message);
}

// The entry at clamp(i, 0, size - 1); null for an empty list.
template <class T>
const T* MptEntry(const std::vector<T>& list, int64_t i)
{
    if (list.empty())
        return nullptr;
    // Counts beyond the end of a list share its last entry: with 3 entries, i = 5 gives index 2.
    return &list[size_t(std::clamp<int64_t>(i, 0, int64_t(list.size()) - 1))];
}
}  // namespace

KY_DEFINE_TYPE_RECORD(KyMultiplayerTuningComponent, KyComponentBase::GetStaticType())

KyMultiplayerTuningComponent::KyMultiplayerTuningComponent(int32_t priority) : KyComponentBase(priority)
{
    SetTickEnabled(false);
}

KyMultiplayerTuningComponent::~KyMultiplayerTuningComponent() = default;

KyComponentBase* KyMultiplayerTuningComponent::Create() { return new (std::nothrow) KyMultiplayerTuningComponent(); }

KyComponentBase* KyMultiplayerTuningComponent::Clone(const KyComponentBase* source)
{
    return KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
}

void KyMultiplayerTuningComponent::PostInitialize() { MptSubscribe(*this, true); }

void KyMultiplayerTuningComponent::RemoveEntity()
{
    MptSubscribe(*this, false);
    KyComponentBase::RemoveEntity();
}

uint32_t KyMultiplayerTuningComponent::GetPlayerCount() const
{
    // A debug count of 0 or more replaces the real one, 0 included. A negative value returns to
    // counting the player characters.
    if (m_debugCount >= 0)
        return uint32_t(m_debugCount);
    KyPlayerHandleArray players;
    KyGameEntityUtils::GetPlayerCharacters(players);
    return uint32_t(std::max(players.count, 0));
}

void KyMultiplayerTuningComponent::UpdateHost(float dt)
{
    const KyGlobalSettings* settings = KyLevelUtils::GetGlobalSettings();
    if (!KyGameEntityUtils::IsHost() || settings == nullptr)
        return;
    // Runs down before the count is compared, so the snapshot interval passes even while the
    // number of players stays the same.
    if (m_snapshotCountdown > 0.0f)
        m_snapshotCountdown -= dt;
    const uint32_t c = GetPlayerCount();
    const uint32_t l = m_appliedCount;
    if (c == l)
        return;
    const uint32_t m = settings->m_minPlayersTillEnabled;
    bool disabled = false;
    // Tuning is on when the threshold m is set and reached. With m = 2, going from 0 to 1 player
    // sends nothing, from 1 to 2 sends the scaled values, and from 2 back to 1 sends the neutral
    // ones. With m = 0 the second test cannot hold, so each change of count sends the neutral set.
    if (!(m > 0 && c >= m))
    {
        if (l < m)
        {
            // Both counts lie below the threshold: the receivers keep their own defaults.
            m_appliedCount = c;
            return;
        }
        disabled = true;
    }
    m_appliedCount = c;
    // The extra objectives are drawn only when the applied count leaves 0; later joins and
    // departures keep the number already drawn.
    if (l == 0)
    {
        m_deltaObjectives = 0;
        if (const auto* range = disabled ? nullptr : MptEntry(settings->m_objectiveCounts, int64_t(c) - int64_t(m)))
        {
            // A range of 2 to 4 gives 3 choices, and the draw modulo 3 adds 0 to 2 to the minimum.
            const uint32_t choices = range->Max() - range->Min() + 1;
            uint32_t extra = 0;
            // Also keeps a choices value of 0, as from a maximum one below the minimum, out of the
            // modulo.
            if (choices > 1)
                extra = KyRandNumManager::GetInstance()->Draw() % choices;
            m_deltaObjectives = int32_t(range->Min() + extra);
        }
    }
    m_disabled = disabled;
    // A countdown that is not positive lets the next ToSnapshot write at once instead of waiting
    // out the interval.
    m_snapshotCountdown = -1.0f;
    m_snapshotDelta = m_deltaObjectives;
    KyPlayerHandleArray players;
    KyGameEntityUtils::GetPlayerCharacters(players);
    ApplyTuning(c, disabled, m_deltaObjectives, players, *settings);
}

// Broadcasts the whole set of values for n players. Two factors are used: k counts the players
// beyond the first, j those from the threshold upwards, so n = 4 with a threshold of 3 gives k = 3
// and j = 2. When d is set, the scaled values become 0 and the multipliers 1, which replaces what
// receivers got earlier.
void KyMultiplayerTuningComponent::ApplyTuning(uint32_t n, bool d, int32_t o, const KyPlayerHandleArray& players,
                                               const KyGlobalSettings& settings)
{
    const KyGlobalSettingsDefs::PerPlayerDelta& delta = settings.m_perPlayerDelta;
    const int64_t m = settings.m_minPlayersTillEnabled;
    const float k = float(int64_t(n) - 1);
    // Signed, so that a count below the threshold cannot wrap into a huge factor.
    const int64_t aboveMin = int64_t(n) - m;
    const float j = float(aboveMin + 1);
    auto scaled = [d](float factor, float value) { return d ? 0.0f : factor * value; };

    MptSend("SetMultiplayerIntelRequiredPercentage", scaled(k, delta.m_requiredIntelPercent));
    MptSend("SetMultiplayerEnemyHealthPercentage", scaled(k, delta.m_enemyHealthPercent));
    std::vector<float> perfLevels;
    perfLevels.reserve(delta.m_enemyPerfLevelRange.size());
    for (float item : delta.m_enemyPerfLevelRange)
        perfLevels.push_back(scaled(k, item));
    // The message carries a pointer to this local vector, so receivers have to copy the values
    // while they handle it.
    MptSend<const std::vector<float>*>("SetMultiplayerEnemyPerfLevelRangesHealthPercent", &perfLevels);
    MptSend("SetGangedUpOnHealthMultiplierMessage", (n > 1 && !d) ? settings.m_gangedUponHealthMultiplier : 1.0f);
    MptSend("SetMultiplayerEnemyDeltaDamagePercentage", scaled(j, delta.m_enemyDeltaDamagePercent));
    // The first entry belongs to the threshold count itself. A count below it gets no entry,
    // because the clamp in MptEntry would otherwise hand it the first one.
    const KyGlobalSettingsDefs::PlayerNumberSettings* boss =
        (d || aboveMin + 1 <= 0) ? nullptr : MptEntry(settings.m_playerNumberSettings, aboveMin);
    MptSend("SetMultiplayerBossHealthPercentage", boss != nullptr ? boss->m_bossHealthPercent : 0.0f);
    MptSend("SetMultiplayerBossDeltaDamagePercentage", boss != nullptr ? boss->m_bossDeltaDamagePercent : 0.0f);
    MptSend("SetMultiplayerDeltaRequiredObjectives", std::max(o, 0));
    // The regeneration rate goes to each player's entity directly, not to subscribers. The
    // capacity test keeps the loop inside the handle array whatever count says.
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        for (int32_t i = 0; i < players.count && i < KyPlayerHandleArray::kCapacity; ++i)
        {
            KyEntityMessage regen(KyHash::Compute("SetMultiplayerDeltaRegenRate"));
            regen.SetArgument(scaled(k, delta.m_playerHealthRegen));
            entities->SendMsg(players.handles[i], regen);
        }
    MptSend("SetMultiplayerEnemySpawnRateAcceleration", scaled(j, delta.m_enemySpawnRateAcceleration));
    MptSend("SetMultiplayerMultiplierDelayPercent", scaled(k, delta.m_delayTimeReductionPercent));
    MptSend("SetMultiplayerMultiplierDecayPercent", scaled(k, delta.m_decayTimeReductionPercent));
    SendDeltaEnemyCap(n, settings, -1);
    const float* points = d ? nullptr : MptEntry(settings.m_performancePointMultipliers, aboveMin);
    MptSend("SetMultiplayerPerformancePointMultiplier", points != nullptr ? *points : 1.0f);
    // A multiplier around 1: with 3 players and a delta of 0.25 it is 2 * 0.25 + 1 = 1.5.
    MptSend("SetBonusLevelDeltaEnemySlotRequirementMessage",
            d ? 1.0f : k * delta.m_bonusLevelDeltaEnemySlotRequirement + 1.0f);
}

// Multiplies the cap by the full player count, not by the players beyond the first: 3 players at 2
// each give 6. Below the threshold it still sends, with 0, so that an earlier cap does not linger.
void KyMultiplayerTuningComponent::SendDeltaEnemyCap(uint32_t n, const KyGlobalSettings& settings, int32_t mode)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return;
    int32_t cap = 0;
    if (n >= settings.m_minPlayersTillEnabled)
    {
        // Mode -1 means the caller does not know the mode. It is asked for by broadcast and read
        // from the message's result; 0, when no answer comes, leaves the cap at 0.
        if (mode == -1)
        {
            KyEntityMessage ask(KyHash::Compute("GetCurrentGameMode"));
            entities->SendMsgToSubscribers(ask);
            mode = ask.GetInt32Result(0);
        }
        const KyGlobalSettingsDefs::PerPlayerDelta& delta = settings.m_perPlayerDelta;
        const int32_t count = int32_t(std::min<uint32_t>(n, 0x7FFFFFFF));
        if (mode == 1)
            cap = count * delta.m_enemyCapIntelMode;
        else if (mode == 2)
            cap = count * delta.m_enemyCapObjectiveMode;
        else if (mode == 3)
            cap = count * delta.m_enemyCapCooldownMode;
    }
    KyEntityMessage message(KyHash::Compute("SetMultiplayerDeltaEnemyCap"));
    message.SetArgument<int32_t>(cap);
    entities->SendMsgToSubscribers(message);
}

bool KyMultiplayerTuningComponent::ToSnapshot(KyOutputStream& stream, int32_t mode)
{
    (void)mode;
    // Nothing is written while the interval runs, before a delta is known, or without a serial.
    if (m_snapshotCountdown > 0.0f || m_snapshotDelta < 0 || GetSerial() == 0)
        return false;
    m_snapshotCountdown = kSnapshotInterval;
    stream.WriteU8(uint8_t(GetSerial()));
    // Count and flag share one byte. The limit keeps a large count from spilling into the flag's
    // bit.
    stream.WriteU8(uint8_t(std::min(m_appliedCount, kMaxSnapshotCount) | (m_disabled ? kSnapshotDisabled : 0)));
    stream.WriteU8(uint8_t(m_snapshotDelta));
    return true;
}

// Starts after the serial byte that ToSnapshot writes first. Both bytes are read and checked
// before any member changes, so a refused snapshot leaves the current tuning in force.
bool KyMultiplayerTuningComponent::FromSnapshot(KyInputStream& stream)
{
    const char* function = "KyMultiplayerTuningComponent::FromSnapshot";
    uint8_t bytes[2] = {};
    for (uint8_t& byte : bytes)
    {
        if (stream.IsEndOfStream())
        {
            KyLog(kLogError, g_logChannelNetwork, function, "Multiplayer tuning snapshot cut short");
            return false;
        }
        byte = stream.ReadU8();
    }
    // A bit outside the count and the flag is one ToSnapshot does not write, so the snapshot is
    // refused.
    if ((bytes[0] & ~uint8_t(kSnapshotDisabled | kMaxSnapshotCount)) != 0)
    {
        KyLog(kLogError, g_logChannelNetwork, function, "Refused multiplayer tuning flags 0x%02X", unsigned(bytes[0]));
        return false;
    }
    const KyGlobalSettings* settings = KyLevelUtils::GetGlobalSettings();
    if (settings == nullptr)
        return false;
    const uint32_t count = bytes[0] & kMaxSnapshotCount;
    // A count below the threshold has no tuning to apply: the neutral set, whatever the flag says.
    const bool disabled = (bytes[0] & kSnapshotDisabled) != 0 || settings->m_minPlayersTillEnabled == 0 ||
                          count < settings->m_minPlayersTillEnabled;
    m_appliedCount = count;
    m_disabled = disabled;
    m_snapshotDelta = bytes[1];
    m_deltaObjectives = bytes[1];
    m_snapshotCountdown = kSnapshotInterval;
    KyPlayerHandleArray players;
    KyGameEntityUtils::GetPlayerCharacters(players);
    ApplyTuning(count, disabled, m_deltaObjectives, players, *settings);
    return true;
}

int32_t KyMultiplayerTuningComponent::HandleMessage(KyEntityMessage& message)
{
    switch (message.GetId())
    {
    case kMptLevelStart:
        return kMsgResultHandled;
    case kMptPostTick:
        // The argument is the time step; a true result in the message skips the update.
        if (!message.GetResult<bool>())
            UpdateHost(message.GetArgument<float>());
        return kMsgResultHandled;
    case kMptGameModeChanged:
        // A new mode affects the enemy cap alone, so the rest of the tuning is not sent again.
        // Without a mode in the message, -1 makes SendDeltaEnemyCap ask for it.
        if (const KyGlobalSettings* settings = KyLevelUtils::GetGlobalSettings())
            SendDeltaEnemyCap(GetPlayerCount(), *settings, message.GetInt32Argument(-1));
        return kMsgResultHandled;
    case kMptDebugCount:
        // Takes effect at the host's next UpdateHost, which sees the changed count. A message
        // without a number clears the override.
        m_debugCount = message.GetInt32Argument(-1);
        return kMsgResultHandled;
    case kMptGetCount:
        message.SetFlag(KyEntityMessage::kFlagHandled);
        // The answer is written over the argument, not into the result, so the asker has to read
        // it there.
        message.SetArgument<uint32_t>(GetPlayerCount());
        return kMsgResultHandled;
    default:
        return KyComponentBase::HandleMessage(message);
    }
}
