/*
 * Runs voice chat as a per-frame state machine over one shared instance and a packed array of
 * remote players. RunFrame first settles the recording state, then pulls captured voice and sends
 * it, then ages the remote entries and drops inactive ones. Incoming messages take a separate
 * path: ReceiveVoiceMessage checks them, resets the sender's talk timer and hands the bytes to
 * Play. CreateInstance must come before RunFrame does any work, and RequestBeginVoice before
 * players can be marked active. Switches and playback functions live outside the instance, so they
 * outlast it.
 */
#include "engine/core/PlatformKyNetVoice.h"

#include <atomic>
#include <cstring>

#include "engine/core/KyLog.h"
#include "platform/online/PlatformOnlineVoice.h"

namespace
{
PlatformKyNetVoice::Playback g_playback;
// Each switch is atomic by itself, but the three are not updated as a group.
std::atomic<bool> g_voiceEnabled{true};
std::atomic<bool> g_pushToTalk{false};
std::atomic<bool> g_talkKeyDown{false};
PlatformKyNetVoice* g_instance = nullptr;
}  // namespace

void PlatformKyNetVoice::SetVoiceEnabled(bool enabled) { g_voiceEnabled.store(enabled); }
void PlatformKyNetVoice::SetPushToTalk(bool pushToTalk) { g_pushToTalk.store(pushToTalk); }
void PlatformKyNetVoice::SetTalkKeyDown(bool down) { g_talkKeyDown.store(down); }
bool PlatformKyNetVoice::IsVoiceEnabled() { return g_voiceEnabled.load(); }
bool PlatformKyNetVoice::IsPushToTalk() { return g_pushToTalk.load(); }
bool PlatformKyNetVoice::IsTalkKeyDown() { return g_talkKeyDown.load(); }

PlatformKyNetVoice* PlatformKyNetVoice::CreateInstance()
{
    if (g_instance == nullptr)
        g_instance = new PlatformKyNetVoice();
    return g_instance;
}

PlatformKyNetVoice* PlatformKyNetVoice::GetInstance() { return g_instance; }

void PlatformKyNetVoice::DestroyInstance()
{
    if (g_instance)
        g_instance->RequestEndVoice();
    // RequestEndVoice returns early when voice was not begun, so recording is checked again here
    // before the instance goes.
    if (g_instance && g_instance->m_recording)
        g_instance->SetRecording(false);
    delete g_instance;
    g_instance = nullptr;
}

void PlatformKyNetVoice::RunFrame(float dt)
{
    if (g_instance == nullptr)
    {
        KyLog(kLogDebug, g_logChannelNetwork, "PlatformKyNetVoice::RunFrame", "voice not instantiated");
        return;
    }
    g_instance->Update(dt);
}

// Install the functions before RequestBeginVoice: the reset callback is registered only there, so
// a table set later gets none until voice begins again.
void PlatformKyNetVoice::SetPlayback(const Playback& playback) { g_playback = playback; }

void PlatformKyNetVoice::OnAudioReset()
{
    if (g_instance == nullptr)
        return;
    // The channels are forgotten without calling destroy, since the handles no longer refer to
    // anything after a reset. Play creates a new one when it next finds kNoChannel.
    for (uint32_t i = 0; i < g_instance->m_remoteCount; ++i)
        g_instance->m_remotes[i].channel = kNoChannel;
}

uint32_t PlatformKyNetVoice::GetPlayerChannel(uint64_t id) const
{
    const Remote* remote = FindRemote(id);
    return remote ? remote->channel : kNoChannel;
}

void PlatformKyNetVoice::SetRecording(bool recording)
{
    m_recording = recording;
    if (recording)
    {
        // Starting above kTalkingWindow (1.25 against 0.25) keeps the local user shown as silent
        // until a first chunk is really sent.
        m_speakingTimer = kSpeakingTime;
        PlatformOnlineVoice::StartRecording();
    }
    else
    {
        PlatformOnlineVoice::StopRecording();
        Tell(m_localId, false);
    }
}

void PlatformKyNetVoice::StepState()
{
    // Each switch is read once, so a change made during the step cannot split one decision between
    // two values.
    const bool enabled = IsVoiceEnabled();
    const bool pushToTalk = IsPushToTalk();
    const bool keyDown = IsTalkKeyDown();
    switch (m_state)
    {
    case kStateRecording:
        if (!enabled || (pushToTalk && !keyDown))
        {
            if (m_recording)
                SetRecording(false);
            // Held does not lead straight back to recording. CaptureVoice must first see the
            // platform report that it is not recording and set idle, so a quick key press waits
            // for the old recording to finish.
            m_state = kStateHeld;
        }
        break;
    case kStateIdle:
        if (!enabled)
            break;
        if (!pushToTalk)
        {
            if (!m_recording)
                SetRecording(true);
            m_state = kStateRecording;
        }
        else if (keyDown)
        {
            SetRecording(true);
            m_state = kStateRecording;
        }
        break;
    default: break;
    }
}

// Also runs after a stop, because the platform may still hold voice: chunks left over in the held
// state are sent, while those in the ended state are fetched but not sent.
void PlatformKyNetVoice::CaptureVoice(float dt)
{
    m_speakingTimer += dt;
    uint32_t available = 0;
    const int32_t result = PlatformOnlineVoice::GetAvailableVoice(&available);
    if (result == PlatformOnlineVoice::kVoiceNotRecording)
    {
        if (m_state == kStateHeld || m_state == kStateEnded)
            m_state = kStateIdle;
    }
    else if (result == PlatformOnlineVoice::kVoiceOK && available > 0)
    {
        uint32_t written = 0;
        if (PlatformOnlineVoice::GetVoice(m_capture, kMaxVoiceBytes, &written) == PlatformOnlineVoice::kVoiceOK &&
            written > 0 && m_state != kStateEnded)
        {
            SendVoice(m_capture, written);
            m_speakingTimer = 0.0f;
        }
    }
    Tell(m_localId, m_state == kStateRecording && m_speakingTimer <= kTalkingWindow);
}

void PlatformKyNetVoice::DropChannel(Remote& remote)
{
    if (remote.channel != kNoChannel && g_playback.destroy)
        g_playback.destroy(remote.channel);
    remote.channel = kNoChannel;
}

void PlatformKyNetVoice::Play(Remote& remote, const uint8_t* chunk, uint32_t size)
{
    uint32_t bytes = 0;
    if (PlatformOnlineVoice::DecompressVoice(chunk, size, m_decoded, kDecodeBytes, &bytes) !=
            PlatformOnlineVoice::kVoiceOK ||
        bytes == 0)
        return;
    // The mask keeps the low 24 bits, so an answer of 0xffffffff also becomes kNoChannel
    // (0xffffff). This chunk is then dropped, and the next one tries to create a channel again.
    if (remote.channel == kNoChannel && g_playback.create)
        remote.channel = g_playback.create() & 0xffffff;
    if (remote.channel != kNoChannel && g_playback.add)
        g_playback.add(remote.channel, m_decoded, bytes);
}

void PlatformKyNetVoice::Update(float dt)
{
    // Until voice is begun only the end of a recording is followed.
    if (m_started)
        StepState();
    if (m_started || m_state == kStateEnded)
        CaptureVoice(dt);
    if (!m_started)
        return;

    // Remote players: the active ones are kept alive and reported; the
    // inactive ones are reported silent and forgotten.
    uint32_t kept = 0;
    // Packs the array in place and keeps its order: with A, inactive B and C, C is copied into
    // slot 1 and the count becomes 2. Pointers from FindRemote must therefore not be held across
    // frames.
    for (uint32_t i = 0; i < m_remoteCount; ++i)
    {
        Remote& remote = m_remotes[i];
        if (!remote.active)
        {
            Tell(remote.id, false);
            DropChannel(remote);
            continue;
        }
        remote.talkTimer += dt;
        remote.keepAliveTimer += dt;
        if (remote.keepAliveTimer > kKeepAliveSeconds)
        {
            remote.keepAliveTimer = 0.0f;
            if (m_send)
            {
                const uint8_t keepAlive[4] = {4, 0, 0, kMsgKeepAlive};
                m_send(remote.id, keepAlive, sizeof(keepAlive));
            }
        }
        // With frames of 0.1 s, a player whose voice just arrived is reported talking at 0.1 and
        // 0.2 and silent at 0.3, once past the 0.25 window.
        Tell(remote.id, remote.talkTimer <= kTalkingWindow);
        m_remotes[kept++] = remote;
    }
    m_remoteCount = kept;
}

void PlatformKyNetVoice::Tell(uint64_t id, bool talking) const
{
    if (m_speaking)
        m_speaking(id, talking);
}

PlatformKyNetVoice::Remote* PlatformKyNetVoice::FindRemote(uint64_t id)
{
    for (uint32_t i = 0; i < m_remoteCount; ++i)
        if (m_remotes[i].id == id)
            return &m_remotes[i];
    return nullptr;
}

const PlatformKyNetVoice::Remote* PlatformKyNetVoice::FindRemote(uint64_t id) const
{
    for (uint32_t i = 0; i < m_remoteCount; ++i)
        if (m_remotes[i].id == id)
            return &m_remotes[i];
    return nullptr;
}

void PlatformKyNetVoice::RequestBeginVoice(uint64_t localId)
{
    m_started = true;
    // The ended state is left alone, so a restart right after an end still waits for the old
    // recording to finish.
    if (m_state == kStateRecording)
        m_state = kStateIdle;
    m_localId = localId;
    m_speakingTimer = kSpeakingTime;
    if (g_playback.setResetCallback)
        g_playback.setResetCallback(&PlatformKyNetVoice::OnAudioReset);
}

void PlatformKyNetVoice::RequestEndVoice()
{
    if (!m_started)
        return;
    // Players must be reported and their channels destroyed before the count is cleared, as
    // nothing can reach the entries afterwards.
    for (uint32_t i = 0; i < m_remoteCount; ++i)
    {
        Tell(m_remotes[i].id, false);
        DropChannel(m_remotes[i]);
    }
    m_remoteCount = 0;
    m_started = false;
    if (m_recording)
        SetRecording(false);
    m_state = kStateEnded;
    if (g_playback.setResetCallback)
        g_playback.setResetCallback(nullptr);
}

void PlatformKyNetVoice::MarkPlayerAsActive(uint64_t id)
{
    if (!m_started || id == 0 || id == m_localId)
        return;
    // A player marked active again before the next frame keeps the old entry with its channel,
    // muting and byte count. Once Update has removed it, a new entry starts from defaults.
    Remote* remote = FindRemote(id);
    if (remote == nullptr)
    {
        // Inactive entries still waiting for removal count towards the limit of 16.
        if (m_remoteCount >= kMaxRemotePlayers)
        {
            KyLog(kLogError, g_logChannelNetwork, "PlatformKyNetVoice::MarkPlayerAsActive", "too many voice players");
            return;
        }
        remote = &m_remotes[m_remoteCount++];
        *remote = Remote();
        remote->id = id;
    }
    remote->active = true;
}

void PlatformKyNetVoice::MarkPlayerAsInactive(uint64_t id)
{
    if (id == m_localId)
        return;
    // Only the flag changes here; Update reports the silence and destroys the channel.
    if (Remote* remote = FindRemote(id))
        remote->active = false;
}

void PlatformKyNetVoice::MarkAllPlayersInactive()
{
    for (uint32_t i = 0; i < m_remoteCount; ++i)
        m_remotes[i].active = false;
}

bool PlatformKyNetVoice::IsPlayerActive(uint64_t id) const
{
    const Remote* remote = FindRemote(id);
    return remote && remote->active;
}

bool PlatformKyNetVoice::GetPlayerMuting(uint64_t id) const
{
    const Remote* remote = FindRemote(id);
    return remote && remote->muted;
}

void PlatformKyNetVoice::SetPlayerMuting(uint64_t id, bool muted)
{
    Remote* remote = FindRemote(id);
    // Muting lives in the remote entry, so it cannot be set ahead for an unknown id.
    if (remote == nullptr)
        return;
    remote->muted = muted;
    if (muted)
        Tell(id, false);
}

int32_t PlatformKyNetVoice::SendVoice(const uint8_t* data, uint32_t size)
{
    if (!m_started || m_send == nullptr || data == nullptr || size == 0 || size > kMaxVoiceBytes)
        return 0;
    uint8_t msg[kVoiceDataHeaderSize + kMaxVoiceBytes];
    // The header's size field holds the fixed part; the length follows it.
    msg[0] = uint8_t(kVoiceDataHeaderSize);
    msg[1] = 0;
    msg[2] = 0;
    msg[3] = kMsgVoiceData;
    // The length goes low byte first: 1000 is stored as 232 and 3, and the receiver rebuilds 232 +
    // 3 * 256 = 1000.
    msg[4] = uint8_t(size);
    msg[5] = uint8_t(size >> 8);
    std::memcpy(msg + kVoiceDataHeaderSize, data, size);
    int32_t sent = 0;
    for (uint32_t i = 0; i < m_remoteCount; ++i)
    {
        if (!m_remotes[i].active)
            continue;
        m_send(m_remotes[i].id, msg, kVoiceDataHeaderSize + size);
        // Voice itself counts as traffic, so the wait for the next keep-alive starts over.
        m_remotes[i].keepAliveTimer = 0.0f;
        ++sent;
    }
    m_speakingTimer = 0.0f;
    return sent;
}

bool PlatformKyNetVoice::ReceiveVoiceMessage(uint64_t sender, const uint8_t* msg, uint32_t size)
{
    // The message type is the fourth byte, so anything shorter than 4 bytes cannot be identified.
    // From here on the answer is true even for dropped messages, because they were still voice
    // messages.
    if (msg == nullptr || size < 4 || (msg[3] != kMsgKeepAlive && msg[3] != kMsgVoiceData))
        return false;
    Remote* remote = FindRemote(sender);
    if (!IsVoiceEnabled() || !m_started || remote == nullptr || msg[3] == kMsgKeepAlive)
        return true;
    if (size < kVoiceDataHeaderSize)
        return true;
    const uint32_t length = uint32_t(msg[4]) | (uint32_t(msg[5]) << 8);
    // The claimed length must fit in the bytes that arrived: 100 needs a message of at least 106.
    // Extra bytes at the end are tolerated and ignored.
    if (length == 0 || length > kMaxVoiceBytes || kVoiceDataHeaderSize + length > size)
        return true;
    remote->talkTimer = 0.0f;
    if (remote->muted || (m_hear && !m_hear(sender)))
        return true;
    // Counts compressed bytes before decoding, so a chunk that fails to decode or finds no channel
    // is included.
    remote->receivedBytes += length;
    Play(*remote, msg + kVoiceDataHeaderSize, length);
    return true;
}

uint32_t PlatformKyNetVoice::GetReceivedVoiceBytes(uint64_t id) const
{
    const Remote* remote = FindRemote(id);
    return remote ? remote->receivedBytes : 0;
}
