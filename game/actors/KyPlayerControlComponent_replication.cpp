// The control word between machines: the machine that controls a player
// character records one 16-bit entry per network frame and sends its latest
// runs every tick; the copies on the other machines replay the entry of their
// playback frame as their word. State changes that the entry cannot carry
// travel as the component's network events.
#include <bit>
#include <cmath>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "game/actors/KyComponentNetEvents.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/KyPlayerControlComponent_local.h"
#include "net/KyNetLog.h"

namespace KyPlayerControlReplicationLocal
{
// The request, menu and no-revive ids arrive from the game and become network events. The Apply
// ids are sent to the entity when such an event is replayed, except ApplyRemoteHistory, which
// HandleReplicationMessage itself receives.
constexpr uint32_t kMsgIsStationary = KyHash::Compute("Character.IsStationary");
constexpr uint32_t kMsgRemoteCharging = KyHash::Compute("Armory.RemoteCharging");
constexpr uint32_t kMsgApplyHistory = KyHash::Compute("PlayerControl.ApplyRemoteHistory");
constexpr uint32_t kMsgPredictStationary = KyHash::Compute("Character.PredictStationary");
constexpr uint32_t kMsgResetNetworking = KyHash::Compute("ResetNetworkingData");
constexpr uint32_t kMsgRequestExtract = KyHash::Compute("PlayerControl.RequestRemoteExtractState");
constexpr uint32_t kMsgRequestShieldBounce = KyHash::Compute("PlayerControl.RequestRemoteShieldBounceState");
constexpr uint32_t kMsgRequestVampireBite = KyHash::Compute("PlayerControl.RequestRemoteVampireBiteState");
constexpr uint32_t kMsgRequestTumble = KyHash::Compute("PlayerControl.RequestRemoteTumble");
constexpr uint32_t kMsgEnterMenu = KyHash::Compute("InformEnterInteractWithMenuState");
constexpr uint32_t kMsgExitMenu = KyHash::Compute("InformExitInteractWithMenuState");
constexpr uint32_t kMsgNoRevive = KyHash::Compute("InformNoReviveState");
constexpr uint32_t kMsgApplyExtract = KyHash::Compute("PlayerControl.ApplyRemoteExtractState");
constexpr uint32_t kMsgApplyShieldBounce = KyHash::Compute("PlayerControl.ApplyRemoteShieldBounceState");
constexpr uint32_t kMsgApplyVampireBite = KyHash::Compute("PlayerControl.ApplyRemoteVampireBiteState");
constexpr uint32_t kMsgApplyTumble = KyHash::Compute("PlayerControl.ApplyRemoteTumble");
constexpr uint32_t kMsgApplyMenu = KyHash::Compute("PlayerControl.ApplyRemoteInteractWithMenu");
constexpr uint32_t kMsgApplyNoRevive = KyHash::Compute("PlayerControl.ApplyRemoteSetNoRevive");

// A machine that has requested authority already counts as controlling, so it records its own word
// instead of replaying while the request is pending.
bool IsControlling(int32_t authority)
{
    return authority == kEntityAuthorityLocal || authority == kEntityAuthorityRequested;
}

// Floats travel as their 32-bit patterns, little-endian.
void PutFloat(uint8_t* at, float value) { KyNetBytes::PutU32(at, std::bit_cast<uint32_t>(value)); }
float GetFloat(const uint8_t* at) { return std::bit_cast<float>(KyNetBytes::GetU32(at)); }
}  // namespace KyPlayerControlReplicationLocal

using namespace KyPlayerControlReplicationLocal;

// Packs the parts of the word that the copies need into 16 bits; word bits 10 to 14, 16 to 19 and
// 24 upwards are lost. A stationary player with charging (bit 15) and vertical 2 (bit 23) has the
// word 0x808000, which becomes 0x0400 + 0x4000 + 0x8000 = 0xC400. DecodeHistoryEntry must mirror
// each shift made here.
uint16_t KyPlayerControlComponent::EncodeHistoryEntry(uint32_t word, bool stationary)
{
    uint32_t entry = word & 0x3FFu;                 // directions, dodge, aim, jump, drop-down
    entry |= ((word >> 15) & 1u) << 10;             // charging
    entry |= ((word >> 20) & 1u) << 11;             // reload
    entry |= ((word >> 21) & 1u) << 12;             // away
    entry |= ((word >> 22) & 3u) << 13;             // vertical
    entry |= (stationary ? 1u : 0u) << 15;
    return uint16_t(entry);
}

// Turns 0xC400 back into 0x808000. The stationary flag in bit 15 has no place in the word and is
// left out; ReplayWord reads it from the entry directly.
uint32_t KyPlayerControlComponent::DecodeHistoryEntry(uint16_t entry)
{
    uint32_t word = entry & 0x3FFu;
    word |= uint32_t((entry >> 10) & 1u) << 15;
    word |= uint32_t((entry >> 11) & 1u) << 20;
    word |= uint32_t((entry >> 12) & 1u) << 21;
    word |= uint32_t((entry >> 13) & 3u) << 22;
    return word;
}

// Players 0-2 send a 1/64-s step apart so that their histories do not all go
// out in the same tick.
float KyPlayerControlComponent::SendPhase() const
{
    return m_userIndex >= 0 && m_userIndex <= 2 ? kHistorySendInterval * float(m_userIndex) : 0.0f;
}

// Clears what was gathered under the former authority, so that a machine changing between
// recording and replaying does not mix the two histories. ReplicateWord calls it when the
// authority differs from the one stored here.
void KyPlayerControlComponent::ResetReplication(int32_t authority)
{
    m_lastEventFrame = 0;
    m_lastReplayedWord = 0;
    m_sendAccumulator = 0.0f;
    m_remoteLaunchPodAim = Math::KyVector2(0.0f, 0.0f);
    m_aimReceived = false;
    m_predictedStationary = false;
    m_history.Reset();
    m_lastAuthority = authority;
    const uint32_t playback = KyGameEntityUtils::GetPlaybackFrame();
    // At playback frame 500 this becomes 499, so replay starts with the events of frame 500 and
    // not with older ones. The test for 0 keeps the unsigned subtraction from wrapping to the
    // highest frame.
    m_lastEventFrame = playback != 0 ? playback - 1 : 0;
}

// Returns the word to act on this tick: the given one on the controlling machine, the replayed one
// on a copy. Without an owner or a replication manager the given word passes through unrecorded.
uint32_t KyPlayerControlComponent::ReplicateWord(float dt, uint32_t word)
{
    const KyEntity* owner = GetEntity();
    if (owner == nullptr || KyGameEntityUtils::GetReplicationManager() == nullptr)
        return word;
    const int32_t authority = int32_t(owner->GetAuthorityState());
    // Has to come before recording or replaying, since the reset empties the history that both
    // work on.
    if (authority != m_lastAuthority)
        ResetReplication(authority);
    if (IsControlling(authority))
    {
        RecordWord(dt, word);
        return word;
    }
    return ReplayWord();
}

void KyPlayerControlComponent::RecordWord(float dt, uint32_t word)
{
    KyEntityMessage stationary(kMsgIsStationary);
    // The entity answers through the result code; only handled means that the character stands
    // still.
    const bool still = SendMsgToEntity(stationary) == kMsgResultHandled;
    m_history.Add(KyGameEntityUtils::GetNetworkFrame(), EncodeHistoryEntry(word, still));
    m_sendAccumulator += dt;
    if (m_sendAccumulator >= kHistorySendInterval)
    {
        // Set to zero rather than reduced by the interval, so a slow tick lasting three intervals
        // sends the history once and leaves no further sends owing.
        m_sendAccumulator = 0.0f;
        KyGameEntityUtils::SendControlHistory(GetEntityHandle(), m_history);
    }
}

uint32_t KyPlayerControlComponent::ReplayWord()
{
    // One playback frame serves the events, the word and the look-ahead of this tick, so they all
    // refer to the same moment. The events go first, and the frame that Replay returns is where
    // the next tick resumes.
    const uint32_t playback = KyGameEntityUtils::GetPlaybackFrame();
    // Events wait for their frame; when more than one tick's worth are due the
    // rest are taken on the next tick rather than skipped.
    if (KyComponentNetChannel* channel = KyComponentNetChannel::Get())
        m_lastEventFrame = KyComponentNetEvents::Replay(*channel, GetEntityHandle(), uint8_t(GetSerial()),
                                                       m_lastEventFrame, &ApplyNetworkEvent, this);
    uint32_t word = 0;
    uint16_t entry = 0;
    if (m_history.Get(playback, entry))
    {
        word = DecodeHistoryEntry(entry);
        m_lastReplayedWord = word;
        // With the latest entry at frame 120 and playback at 115 this reports 5 frames in hand. A
        // missing entry is reported as -1 below. Neither is reported before a first history has
        // arrived.
        if (m_historyReceived)
            KyGameEntityUtils::ReportPlayerHistoryAhead(int32_t(m_history.m_latestFrame - playback));
    }
    else
    {
        // A gap repeats the last word for one tick only and then clears it, so a lost entry does
        // not make the character stutter, yet a held direction does not run on. Further missing
        // ticks give 0, and once no history has come for kAwayAfterSeconds they give the away
        // word.
        if (m_lastReplayedWord != 0)
        {
            word = m_lastReplayedWord;
            m_lastReplayedWord = 0;
        }
        else if (m_timeSinceLastHistory >= kAwayAfterSeconds)
            word = kWordAway;
        if (m_historyReceived)
            KyGameEntityUtils::ReportPlayerHistoryAhead(-1);
    }
    // Looks up the stationary flag some frames ahead of playback, or in the latest entry if the
    // history ends sooner. An empty history or a missing entry predicts movement. The result is
    // kept for the PredictStationary message.
    const uint32_t ahead = playback + kStationaryLookAhead;
    uint16_t future = 0;
    m_predictedStationary = m_history.m_count != 0 &&
                            m_history.Get(ahead < m_history.m_latestFrame ? ahead : m_history.m_latestFrame, future) &&
                            (future & 0x8000u) != 0;
    // Trims only while playback lies within the stored frames, so entries that are all still ahead
    // of playback are left alone. The entry of the playback frame itself stays.
    if (m_history.m_count != 0 && playback >= m_history.GetOldestFrame() && playback <= m_history.m_latestFrame)
        m_history.DiscardBefore(playback);
    // Sent on every replayed tick, also with the bit clear, so that the end of charging gets
    // through as well as its start.
    KyEntityMessage charging(kMsgRemoteCharging);
    charging.SetArgument((word & (1u << 15)) != 0);
    SendMsgToEntity(charging);
    return word;
}

// The first payload byte is the event kind that ApplyNetworkEvent switches on. The serial tells
// the entity's components apart and is cut to a byte here just as in the replay. With serial 0, no
// owner or no channel the event is dropped silently.
void KyPlayerControlComponent::SendNetworkEvent(const uint8_t* payload, size_t size)
{
    KyComponentNetChannel* channel = KyComponentNetChannel::Get();
    const KyEntity* owner = GetEntity();
    if (channel == nullptr || owner == nullptr || GetSerial() == 0)
        return;
    channel->Send(*owner, uint8_t(GetSerial()), payload, size);
}

void KyPlayerControlComponent::SendLaunchPodAim(const Math::KyVector2& aim)
{
    if (!std::isfinite(aim.x) || !std::isfinite(aim.y))
        return;
    // Byte 0 is the kind, bytes 1 to 4 hold x and bytes 5 to 8 hold y. The shield bounce and
    // tumble place their two floats at the same offsets.
    uint8_t payload[9] = {kEventLaunchPodAim};
    PutFloat(payload + 1, aim.x);
    PutFloat(payload + 5, aim.y);
    SendNetworkEvent(payload, sizeof(payload));
}

// One received event, checked against its kind's size; events whose values
// are not finite numbers are dropped before anything acts on them.
void KyPlayerControlComponent::ApplyNetworkEvent(void* context, const uint8_t* data, size_t size)
{
    auto* self = static_cast<KyPlayerControlComponent*>(context);
    if (data == nullptr || size == 0)
        return;
    auto finite = [](std::initializer_list<float> values) {
        for (float value : values)
            if (!std::isfinite(value))
                return false;
        return true;
    };
    auto drop = [](const char* what) {
        KyLog(kLogWarning, g_logChannelDefault, "KyPlayerControlComponent::ApplyNetworkEvent",
              "Dropped a %s event with a value that is not a number", what);
    };
    switch (data[0])
    {
    case kEventLaunchPodAim:
    {
        if (size < 9)
            return;
        const Math::KyVector2 aim(GetFloat(data + 1), GetFloat(data + 5));
        if (!finite({aim.x, aim.y}))
            return drop("launch pod aim");
        // Only the first aim after a reset is passed to the launch pod at once. Later ones just
        // update the stored aim. ResetReplication clears the flag, so the first aim under a new
        // authority is passed on again.
        const bool first = !self->m_aimReceived;
        self->m_remoteLaunchPodAim = aim;
        self->m_aimReceived = true;
        if (first)
            self->m_launchPod.SetRemoteAim(aim);
        return;
    }
    case kEventExtract:
    {
        KyEntityMessage apply(kMsgApplyExtract);
        self->SendMsgToEntity(apply);
        return;
    }
    case kEventShieldBounce:
    {
        if (size < 9)
            return;
        const float a = GetFloat(data + 1), b = GetFloat(data + 5);
        if (!finite({a, b}))
            return drop("shield bounce");
        // Argument and result take the two floats in the order in which the request message
        // carried them.
        KyEntityMessage apply(kMsgApplyShieldBounce);
        apply.SetArgument(a);
        apply.SetResult(b);
        self->SendMsgToEntity(apply);
        return;
    }
    case kEventVampireBite:
    {
        if (size < 5)
            return;
        const float a = GetFloat(data + 1);
        if (!finite({a}))
            return drop("vampire bite");
        KyEntityMessage apply(kMsgApplyVampireBite);
        apply.SetArgument(a);
        self->SendMsgToEntity(apply);
        return;
    }
    case kEventTumble:
    {
        if (size < 10)
            return;
        const Math::KyVector2 push(GetFloat(data + 1), GetFloat(data + 5));
        if (!finite({push.x, push.y}))
            return drop("tumble");
        KyEntityMessage apply(kMsgApplyTumble);
        // The type is spelled out so that the argument is a pointer to const, which is what a
        // receiver has to ask for. It points at a local and is good only during the send.
        apply.SetArgument<const Math::KyVector2*>(&push);
        apply.SetResult(data[9] != 0);
        self->SendMsgToEntity(apply);
        return;
    }
    case kEventEnterMenu:
    case kEventExitMenu:
    {
        // Entering and leaving the menu share one message, with true for entering.
        KyEntityMessage apply(kMsgApplyMenu);
        apply.SetArgument(data[0] == kEventEnterMenu);
        self->SendMsgToEntity(apply);
        return;
    }
    case kEventNoRevive:
    {
        if (size < 2)
            return;
        KyEntityMessage apply(kMsgApplyNoRevive);
        apply.SetArgument(data[1] != 0);
        self->SendMsgToEntity(apply);
        return;
    }
    default:
        return;
    }
}

// The messages of the replication; -1 for any other.
int32_t KyPlayerControlComponent::HandleReplicationMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    if (id == kMsgApplyHistory)
    {
        const auto* received = message.GetPointerArgument<KyControlWordHistory>();
        // The controlling machine is the source of the history, so it refuses one sent to it and
        // keeps its own entries.
        if (IsOwnerAuthoritative() || received == nullptr)
            return kMsgResultNotHandled;
        m_history.MergeReceived(*received);
        // Restarts the silence that ReplayWord measures before it treats the player as away.
        m_timeSinceLastHistory = 0.0f;
        m_historyReceived = true;
        return kMsgResultHandled;
    }
    if (id == kMsgPredictStationary)
        return m_predictedStationary ? kMsgResultHandled : kMsgResultNoMatch;
    if (id == kMsgResetNetworking)
    {
        // Restarts only the send timer and the history. The event frame and the stored authority
        // stay, unlike in ResetReplication.
        m_sendAccumulator = SendPhase();
        m_history.Reset();
        return kMsgResultHandled;
    }
    if (id == kMsgRequestExtract || id == kMsgEnterMenu || id == kMsgExitMenu)
    {
        const uint8_t kind = id == kMsgRequestExtract ? kEventExtract : id == kMsgEnterMenu ? kEventEnterMenu
                                                                                            : kEventExitMenu;
        SendNetworkEvent(&kind, 1);
        return kMsgResultHandled;
    }
    if (id == kMsgRequestShieldBounce || id == kMsgRequestVampireBite)
    {
        // The bite carries its one float, the bounce a second one in the result.
        const bool bounce = id == kMsgRequestShieldBounce;
        // The buffer fits the larger of the two events. A bite sends its first 5 bytes, the kind
        // and one float.
        uint8_t payload[9] = {bounce ? kEventShieldBounce : kEventVampireBite};
        PutFloat(payload + 1, message.GetArgument<float>());
        if (bounce)
            PutFloat(payload + 5, message.GetResult<float>());
        SendNetworkEvent(payload, bounce ? 9 : 5);
        return kMsgResultHandled;
    }
    if (id == kMsgRequestTumble)
    {
        const auto* push = message.GetPointerArgument<Math::KyVector2>();
        // A tumble without a push sends nothing, but the message still counts as handled.
        if (push != nullptr)
        {
            uint8_t payload[10] = {kEventTumble};
            PutFloat(payload + 1, push->x);
            PutFloat(payload + 5, push->y);
            payload[9] = message.GetResult<bool>() ? 1 : 0;
            SendNetworkEvent(payload, sizeof(payload));
        }
        return kMsgResultHandled;
    }
    if (id == kMsgNoRevive)
    {
        // A copy that receives this message does not send it on, so the state goes out from the
        // controlling machine alone. The message is handled either way.
        if (KyGameEntityUtils::GetReplicationManager() != nullptr && IsOwnerAuthoritative())
        {
            const bool state = message.GetArgument<bool>();
            KyLog(kLogStatus, g_logChannelDefault, "KyPlayerControlComponent::HandleInformNoReviveStateMessage",
                  "Sending no revive state %u to remote users", state ? 1u : 0u);
            const uint8_t payload[2] = {kEventNoRevive, uint8_t(state ? 1 : 0)};
            SendNetworkEvent(payload, sizeof(payload));
        }
        return kMsgResultHandled;
    }
    return -1;
}
