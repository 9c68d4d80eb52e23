// Voice chat: six endless 16-bit mono streams at 11000 Hz, each fed from a
// ring buffer that the network fills with a remote player's samples.
#include <algorithm>
#include <cstring>

#include "engine/core/KyLog.h"
#include "engine/media/PlatformAudio.h"
#include "platform/audio/PlatformMixer.h"

namespace
{
// Or'ed with the slot index to form a channel id, so slot 2 gets 0x34000002. The constant must
// contain kSoundVoiceBit and keep the kSoundIndexMask bits clear, or GetVoiceChatChannelConst
// would reject the id or find the wrong slot.
constexpr uint32_t kVoiceIdBits = 0x34000000u;
// Handed to CreateStream: 2048 bytes are 1024 samples, about 93 ms at 11000 Hz.
constexpr uint32_t kVoiceDecodeBytes = 2048;
}  // namespace

// A failed stream does not end the loop: the others are still made, and CreateVoiceChatChannel
// passes over any stream whose m_sound is kInvalid. The result is true only if all of them
// succeeded.
bool PlatformAudio::CreateVoiceSoundAssets()
{
    bool all = true;
    for (VoiceStream& stream : m_voiceStreams)
    {
        // The mixer gives "this" back to OnVoiceStreamRead as self, and the handle stored here is
        // what the hook compares to find the channel to read from.
        stream.m_sound = m_mixer->CreateStream(int32_t(kVoiceRate), 1, kVoiceDecodeBytes, &PlatformAudio::OnVoiceStreamRead, this);
        stream.m_inUse = false;
        if (stream.m_sound == PlatformMixer::kInvalid)
        {
            KyLog(kLogError, g_logChannelDefault, "PlatformAudio::CreateVoiceSoundAssets",
                  "Unable to create stream for voice chat channel (%s)", GetErrorText(-1));
            all = false;
        }
    }
    return all;
}

// Takes no lock itself. The callers here hold m_voiceLock, and the pointer returned into
// m_voiceChannels should be used only while they do.
const PlatformAudio::VoiceChannel* PlatformAudio::GetVoiceChatChannelConst(uint32_t channelId) const
{
    if ((channelId & kSoundIndexMask) == kNoSound || (channelId & kSoundVoiceBit) == 0)
        return nullptr;
    const uint32_t index = channelId & kSoundIndexMask;
    if (index >= uint32_t(kMaxVoiceChannels))
    {
        KyLog(kLogError, g_logChannelDefault, "PlatformAudio::GetVoiceChatChannel", "Bad voice chat channel ID %d", int32_t(index));
        return nullptr;
    }
    const VoiceChannel& channel = m_voiceChannels[index];
    // The slot must be live and the whole id must match, so an id with the right index but other
    // high bits is refused.
    return channel.m_active && channel.m_id == channelId ? &channel : nullptr;
}

PlatformAudio::VoiceChannel* PlatformAudio::GetVoiceChatChannel(uint32_t channelId)
{
    return const_cast<VoiceChannel*>(GetVoiceChatChannelConst(channelId));
}

// Claims a stream, then a mixer voice, then a channel slot. Each later failure gives back what was
// claimed before it.
uint32_t PlatformAudio::CreateVoiceChatChannel(uint32_t, uint32_t)
{
    const char* function = "PlatformAudio::CreateVoiceChatChannel";
    if (m_mixer == nullptr)
        return kNoSound;
    int32_t stream = -1;
    {
        // Search and claim happen under one lock, so two callers cannot take the same stream.
        KyScopedLock lock(&m_voiceLock);
        for (int32_t i = 0; i < kMaxVoiceChannels; ++i)
        {
            if (m_voiceStreams[i].m_sound != PlatformMixer::kInvalid && !m_voiceStreams[i].m_inUse)
            {
                m_voiceStreams[i].m_inUse = true;
                stream = i;
                break;
            }
        }
    }
    if (stream < 0)
    {
        KyLog(kLogError, g_logChannelDefault, function, "Unable to acquire voice sound asset");
        return kNoSound;
    }
    // Called without the voice lock, since the read hook takes it. A read that comes before the
    // channel is set up finds no match and gets silence.
    const uint32_t voice = m_mixer->Play(m_voiceStreams[stream].m_sound, m_channelGroups[4], true);
    if (voice == PlatformMixer::kInvalid)
    {
        KyLog(kLogError, g_logChannelDefault, function, "Unable to start voice chat stream (%s)", GetErrorText(-1));
        // Give the stream back, so that a later talker can have it.
        KyScopedLock lock(&m_voiceLock);
        m_voiceStreams[stream].m_inUse = false;
        return kNoSound;
    }
    KyScopedLock lock(&m_voiceLock);
    for (int32_t i = 0; i < kMaxVoiceChannels; ++i)
    {
        VoiceChannel& channel = m_voiceChannels[i];
        if (channel.m_active)
            continue;
        channel.m_voice = voice;
        channel.m_id = uint32_t(i) | kVoiceIdBits;
        // Stream and channel indexes are chosen separately and may differ, for example channel 0
        // on stream 2, so the pairing has to be stored.
        channel.m_stream = stream;
        channel.m_buffered = 0;
        channel.m_read = channel.m_write = 0;
        channel.m_active = true;
        return channel.m_id;
    }
    KyLog(kLogError, g_logChannelDefault, function, "Unable to create voice chat channel. No free voice channels");
    m_mixer->Stop(voice);
    m_voiceStreams[stream].m_inUse = false;
    return kNoSound;
}

// False means only a bad handle. Mixer errors are logged but still return true, because the bytes
// are already in the ring.
bool PlatformAudio::AddVoiceChatData(uint32_t channelId, const uint8_t* bytes, uint32_t count)
{
    const char* function = "PlatformAudio::AddVoiceChatData";
    uint32_t voice = PlatformMixer::kInvalid;
    bool enough = false;
    {
        KyScopedLock lock(&m_voiceLock);
        VoiceChannel* channel = GetVoiceChatChannel(channelId);
        if (channel == nullptr)
        {
            KyLog(kLogError, g_logChannelDefault, function, "Bad voice chat handle");
            return false;
        }
        // A null pointer counts as zero bytes; the call still goes on to the start check below.
        if (bytes == nullptr)
            count = 0;
        // m_buffered never exceeds kVoiceRingBytes, so the subtraction cannot wrap.
        if (count > kVoiceRingBytes - channel->m_buffered)
        {
            // Late samples are worth less than new ones: drop what waits.
            channel->m_buffered = 0;
            channel->m_read = channel->m_write;
        }
        // After a drop the whole ring is free. A packet larger than the ring is cut to its first
        // kVoiceRingBytes bytes.
        const uint32_t n = std::min(count, kVoiceRingBytes - channel->m_buffered);
        // Without bytes there is nothing to copy (and no pointer to copy from).
        if (n > 0)
        {
            // The copy is split where the ring ends. In a ring of 16 bytes with m_write at 12, 6
            // new bytes go 4 to the end and 2 to the start, and m_write becomes 2.
            const uint32_t first = std::min(n, kVoiceRingBytes - channel->m_write);
            std::memcpy(channel->m_ring + channel->m_write, bytes, first);
            std::memcpy(channel->m_ring, bytes + first, n - first);
            channel->m_write = (channel->m_write + n) % kVoiceRingBytes;
            channel->m_buffered += n;
        }
        voice = channel->m_voice;
        enough = channel->m_buffered >= kVoiceStartBytes;
    }
    // The mixer is asked outside the voice lock: its read hook takes that lock
    // while the mixer holds its own.
    bool paused = false;
    if (!m_mixer->GetPaused(voice, paused))
    {
        KyLog(kLogError, g_logChannelDefault, function, "Unable to get playing status of voice channel (%s)", GetErrorText(-1));
        return true;
    }
    // The voice starts only once kVoiceStartBytes are waiting, which gives it a reserve against
    // uneven arrival. If the ring runs dry later, the read hook fills in silence.
    if (paused && enough && !m_mixer->SetPaused(voice, false))
        KyLog(kLogError, g_logChannelDefault, function, "Unable to set playing status of voice channel (%s)", GetErrorText(-1));
    return true;
}

// Mixer hook that must fill the whole block. "copied" starts at 0, so each path that finds no
// channel ends in a block of silence.
void PlatformAudio::OnVoiceStreamRead(void* self, uint32_t sound, uint8_t* destination, uint32_t bytes)
{
    PlatformAudio* audio = static_cast<PlatformAudio*>(self);
    if (destination == nullptr || bytes == 0)
        return;
    uint32_t copied = 0;
    if (!s_voiceShutdown.load() && audio != nullptr && s_instance == audio)
    {
        KyScopedLock lock(&audio->m_voiceLock);
        // Asked again because shutdown may have begun while this thread waited for the lock.
        if (!s_voiceShutdown.load())
        {
            for (int32_t i = 0; i < kMaxVoiceChannels; ++i)
            {
                VoiceChannel& channel = audio->m_voiceChannels[i];
                if (!channel.m_active || channel.m_stream < 0 || audio->m_voiceStreams[channel.m_stream].m_sound != sound)
                    continue;
                // If 2048 bytes are wanted and 500 are buffered, 500 are copied and the memset
                // below clears the other 1548.
                copied = std::min(bytes, channel.m_buffered);
                const uint32_t first = std::min(copied, kVoiceRingBytes - channel.m_read);
                std::memcpy(destination, channel.m_ring + channel.m_read, first);
                std::memcpy(destination + first, channel.m_ring, copied - first);
                channel.m_read = (channel.m_read + copied) % kVoiceRingBytes;
                channel.m_buffered -= copied;
                break;
            }
        }
    }
    // An empty buffer plays silence.
    std::memset(destination + copied, 0, bytes - copied);
}

// Sets the caller's id to kNoSound on success and on a bad handle alike. The voice lock is
// released around Stop because the read hook needs it.
bool PlatformAudio::DestroyVoiceChatChannel(uint32_t& channelId)
{
    const char* function = "PlatformAudio::DestroyVoiceChatChannel";
    uint32_t voice = PlatformMixer::kInvalid;
    int32_t stream = -1;
    int32_t index = -1;
    {
        KyScopedLock lock(&m_voiceLock);
        VoiceChannel* channel = GetVoiceChatChannel(channelId);
        if (channel == nullptr)
        {
            KyLog(kLogError, g_logChannelDefault, function, "Bad voice chat handle");
            channelId = kNoSound;
            return false;
        }
        // From here lookups fail and the hook supplies silence, even before the voice has stopped.
        channel->m_active = false;
        voice = channel->m_voice;
        stream = channel->m_stream;
        index = int32_t(channel - m_voiceChannels);
    }
    if (m_mixer != nullptr && !m_mixer->Stop(voice))
        KyLog(kLogError, g_logChannelDefault, function, "Error stopping voice chat channel (%s)", GetErrorText(-1));
    KyScopedLock lock(&m_voiceLock);
    if (stream >= 0 && stream < kMaxVoiceChannels)
        m_voiceStreams[stream].m_inUse = false;
    else
        KyLog(kLogError, g_logChannelDefault, function, "Error releasing voice sound asset for voice chat channel");
    VoiceChannel& channel = m_voiceChannels[index];
    channel.m_id = kNoSound;
    channel.m_stream = -1;
    channel.m_voice = PlatformMixer::kInvalid;
    channel.m_buffered = 0;
    channel.m_read = channel.m_write = 0;
    channelId = kNoSound;
    return true;
}

bool PlatformAudio::IsVoiceChatChannelPlaying(uint32_t channelId) const
{
    uint32_t voice = PlatformMixer::kInvalid;
    {
        KyScopedLock lock(&m_voiceLock);
        const VoiceChannel* channel = GetVoiceChatChannelConst(channelId);
        if (channel == nullptr)
            return false;
        voice = channel->m_voice;
    }
    // Starts as true so that a failed query reads as not playing. A channel still gathering its
    // first bytes also reports false.
    bool paused = true;
    return m_mixer != nullptr && m_mixer->GetPaused(voice, paused) && !paused;
}

// Counts bytes, not samples. An unknown id gives 0, just like an empty channel.
uint32_t PlatformAudio::GetVoiceChatBuffered(uint32_t channelId) const
{
    KyScopedLock lock(&m_voiceLock);
    const VoiceChannel* channel = GetVoiceChatChannelConst(channelId);
    return channel ? channel->m_buffered : 0;
}

// Voices are stopped before the streams they play are released, and the callback runs after both.
void PlatformAudio::DestroyVoiceChannelsForShutdown()
{
    for (int32_t i = 0; i < kMaxVoiceChannels; ++i)
    {
        if (!m_voiceChannels[i].m_active)
            continue;
        // A local copy, because DestroyVoiceChatChannel overwrites the id it is given.
        uint32_t id = m_voiceChannels[i].m_id;
        DestroyVoiceChatChannel(id);
    }
    if (m_mixer != nullptr)
    {
        for (VoiceStream& stream : m_voiceStreams)
        {
            if (stream.m_sound != PlatformMixer::kInvalid)
                m_mixer->ReleaseSound(stream.m_sound);
            stream = VoiceStream();
        }
    }
    if (m_voiceShutdownCallback != nullptr)
        m_voiceShutdownCallback();
}
