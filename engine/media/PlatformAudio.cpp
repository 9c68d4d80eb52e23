/*
 * Builds the mixer with its groups and effects, drives it once per Tick, steers volume, pause and
 * reverb, and loads banks of events. Initialize goes through BuildGameAudioSystem, which creates
 * heap, mixer, groups, effects and voice streams in that order; Shutdown takes them down again
 * with the heap last. A null m_mixer means the system is off, and the methods test it before they
 * touch the mixer. Values such as master volume and reverb mix are stored even then. Group numbers
 * in m_channelGroups link a game channel to the mixer, with -1 for a channel that has none.
 */
#include "engine/media/PlatformAudio.h"

#include <tinyxml2.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/core/KyLog.h"
#include "engine/core/KyUuid.h"
#include "engine/media/PlatformAudioHeap.h"
#include "engine/resource/KyResourceManager.h"
#include "platform/audio/PlatformAudioDecode.h"
#include "platform/audio/PlatformMixer.h"

namespace
{
struct ReverbPreset
{
    const char* m_name;
    // Indexes 0 to 10 go to the mixer's reverb parameters of the same number unchanged. Index 11,
    // the wet level, is first scaled by the reverb mix, so the order here must not change.
    float m_values[12];
};

// Decay time, early delay, late delay, HF reference, HF decay ratio,
// diffusion, density, low shelf frequency, low shelf gain, high cut,
// early/late mix, wet level.
const ReverbPreset kReverbPresets[PlatformAudio::kReverbPresetCount] = {
    {"Generic", {1500, 7, 11, 5000, 83, 100, 100, 250, 0, 14500, 96, -8.0f}},
    {"Padded Cell", {170, 1, 2, 5000, 10, 100, 100, 250, 0, 160, 84, -7.8f}},
    {"Room", {400, 2, 3, 5000, 83, 100, 100, 250, 0, 6050, 88, -9.4f}},
    {"Bathroom", {1500, 7, 11, 5000, 54, 100, 60, 250, 0, 2900, 83, 0.5f}},
    {"Living Room", {500, 3, 4, 5000, 10, 100, 100, 250, 0, 160, 58, -19.0f}},
    {"Stone Room", {2300, 12, 17, 5000, 64, 100, 100, 250, 0, 7800, 71, -8.5f}},
    {"Auditorium", {4300, 20, 30, 5000, 59, 100, 100, 250, 0, 5850, 64, -11.7f}},
    {"Concert Hall", {3900, 20, 29, 5000, 70, 100, 100, 250, 0, 5650, 80, -9.8f}},
    {"Cave", {2900, 15, 22, 5000, 100, 100, 100, 250, 0, 20000, 59, -11.3f}},
    {"Arena", {7200, 20, 30, 5000, 33, 100, 100, 250, 0, 4500, 80, -9.6f}},
    {"Hangar", {10000, 20, 30, 5000, 23, 100, 100, 250, 0, 3400, 72, -7.4f}},
    {"Carpeted Hallway", {300, 2, 30, 5000, 10, 100, 100, 250, 0, 500, 56, -24.0f}},
    {"Hallway", {1500, 7, 11, 5000, 59, 100, 100, 250, 0, 7800, 87, -5.5f}},
    {"Stone Corridor", {270, 13, 20, 5000, 79, 100, 100, 250, 0, 9000, 86, -6.0f}},
    {"Alley", {1500, 7, 11, 5000, 86, 100, 100, 250, 0, 8300, 80, -9.8f}},
    {"Forest", {1500, 162, 88, 5000, 54, 79, 100, 250, 0, 760, 94, -12.3f}},
    {"City", {1500, 7, 11, 5000, 67, 50, 100, 250, 0, 4050, 66, -26.0f}},
    {"Mountains", {1500, 300, 100, 5000, 21, 27, 100, 250, 0, 1220, 82, -24.0f}},
    {"Quarry", {1500, 61, 25, 5000, 83, 100, 100, 250, 0, 3400, 100, -5.0f}},
    {"Plain", {1500, 179, 100, 5000, 50, 21, 100, 250, 0, 1670, 65, -28.0f}},
    {"Parking Lot", {1700, 8, 12, 5000, 100, 100, 100, 250, 0, 20000, 56, -19.5f}},
    {"Sewer Pipe", {2800, 14, 21, 5000, 14, 80, 60, 250, 0, 3400, 66, 1.2f}},
    {"Underwater", {1500, 7, 11, 5000, 10, 100, 100, 250, 0, 500, 92, 7.0f}},
};

// Indexed by channel number. The null at index 7 makes the build skip that channel, which
// therefore keeps group -1.
const char* const kGroupNames[kAudioChannelCount] = {"sound", "music", "dialog", "ui", "voicechat", "narrator", "video", nullptr};
}  // namespace

PlatformAudio::PlatformAudio(bool openDevice, int32_t rate) : m_openDevice(openDevice), m_rate(rate)
{
    // The table gets its full size at once, because an asset's index is part of its id.
    m_assets.resize(kMaxAssets);
    m_voiceChannels = new VoiceChannel[kMaxVoiceChannels];
    // Room for an end of every playing sound in both queues (they trade
    // places at each handling), so that the mixer's reports never allocate.
    m_endQueue.reserve(size_t(kMaxPlaying));
    m_endQueueHandled.reserve(size_t(kMaxPlaying));
    // The flag is static and Shutdown leaves it set, so a new instance has to clear it for its own
    // voice channels.
    s_voiceShutdown.store(false);
    s_instance = this;
}

PlatformAudio::~PlatformAudio()
{
    // Must run before the array goes, since Shutdown still takes down the voice channels held in
    // it.
    Shutdown();
    delete[] m_voiceChannels;
    m_voiceChannels = nullptr;
    // A newer instance may have taken the pointer over; then it stays as it is.
    if (s_instance == this)
        s_instance = nullptr;
}

bool PlatformAudio::RefuseNonFinite(float value, const char* function, const char* what)
{
    if (std::isfinite(value))
        return false;
    KyLog(kLogError, g_logChannelDefault, function, "refused non-finite %s (%f)", what, double(value));
    return true;
}

void PlatformAudio::RefuseNonFiniteParams(KySoundParams& params, const char* function)
{
    // Replacement values come from a default-built KySoundParams, so they follow that type's own
    // defaults. Each field is judged alone: a NaN pitch is replaced while a valid volume beside it
    // is kept.
    const KySoundParams defaults;
    const struct
    {
        float KySoundParams::*m_field;
        const char* m_what;
    } fields[] = {{&KySoundParams::m_volume, "volume"},
                  {&KySoundParams::m_pan, "pan"},
                  {&KySoundParams::m_fadeIn, "fade-in"},
                  {&KySoundParams::m_pitch, "pitch"},
                  {&KySoundParams::m_reverbMix, "reverb mix"}};
    for (const auto& field : fields)
    {
        if (RefuseNonFinite(params.*field.m_field, function, field.m_what))
            params.*field.m_field = defaults.*field.m_field;
    }
}

namespace
{
// Shared by all instances. It has to be set before BuildGameAudioSystem to keep the device closed;
// once a device is open, Tick does no mixing of its own even with the flag on.
std::atomic<bool> s_audioLockstep{false};
}  // namespace

void PlatformAudio::SetLockstep(bool lockstep) { s_audioLockstep.store(lockstep); }

bool PlatformAudio::IsLockstep() { return s_audioLockstep.load(); }

bool PlatformAudio::Initialize()
{
    // On a system already built this answers true without building again, so a second Initialize
    // only puts the reverb back to preset 0 with a mix of 0, which bypasses it.
    if (!BuildGameAudioSystem())
        return false;
    SetReverbEnvironment(0);
    SetReverbMix(0.0f);
    return true;
}

bool PlatformAudio::BuildGameAudioSystem()
{
    const char* function = "PlatformAudio::BuildGameAudioSystem";
    // An existing mixer is never built twice. m_state becomes 1 only at the very end, so after a
    // build that stopped half-way this answers false until Shutdown has removed the mixer.
    if (m_mixer != nullptr)
        return m_state == 1;
    // The mixer's buffers come from the audio heap, so it must exist before the mixer.
    if (!PlatformAudioHeap::Create())
        return false;
    // Set only once Create has succeeded, so DestroyHeap leaves alone a heap this instance did not
    // obtain.
    m_ownsHeap = true;
    m_mixer = new PlatformMixer(m_rate, 512);
    // A refusal here is logged but does not stop the build, unlike the failures of groups, reverb
    // and master effects below.
    if (!m_mixer->SetSoftwareChannels(kSoftwareChannels))
        KyLog(kLogError, g_logChannelDefault, function, "Failed to set number of software channels");
    if (!SetupMixingBuffer())
    {
        KyLog(kLogError, g_logChannelStartup, function, "Failed to set up mixing buffer");
        return false;
    }
    if (m_openDevice && !IsLockstep())
    {
        // Without a sound device the mixer still runs, silently, like a "no sound" output.
        std::string error;
        if (!m_mixer->OpenDevice(error))
            KyLog(kLogStatus, g_logChannelDefault, function, "No audio device (%s); mixing without output", error.c_str());
    }
    // Game channels hang under this group and not directly under the master, which lets
    // SetMasterVolume reach them all through one group volume.
    m_mainGroup = m_mixer->CreateGroup("main", PlatformMixer::kMasterGroup);
    for (int32_t channel = 0; channel < kAudioChannelCount; ++channel)
    {
        if (kGroupNames[channel] == nullptr)
            continue;
        // Voice chat stays beside "main", so the master volume does not reach it.
        const int32_t parent = channel == 4 ? PlatformMixer::kMasterGroup : m_mainGroup;
        m_channelGroups[channel] = m_mixer->CreateGroup(kGroupNames[channel], parent);
        if (m_channelGroups[channel] < 0)
        {
            KyLog(kLogError, g_logChannelStartup, function, "Failed to set up mixing groups");
            return false;
        }
    }
    // The reverb sits on the group of channel 0 alone. SetReverbEnvironment and SetReverbMix
    // address that same group and do nothing until m_haveReverb is set.
    if (!m_mixer->AddReverb(m_channelGroups[0]))
    {
        KyLog(kLogError, g_logChannelStartup, function, "Failed to set up reverb");
        return false;
    }
    m_haveReverb = true;
    // The master effects: a three-band EQ (low -20 dB, mid and high +10 dB) and
    // a mono pan, both bypassed until something enables them.
    const int32_t master = PlatformMixer::kMasterGroup;
    // The chain stops at the first failure, and its order matters: the EQ must exist before its
    // bands get gains, and the pan effect before its mode is set.
    if (!m_mixer->AddEq(master) || !m_mixer->SetEqGain(master, 0, -20.0f) || !m_mixer->SetEqGain(master, 1, 10.0f) ||
        !m_mixer->SetEqGain(master, 2, 10.0f) || !m_mixer->AddPanEffect(master) || !m_mixer->SetPanEffectMode(master, 0))
    {
        KyLog(kLogError, g_logChannelStartup, function, "Failed to set up global effects");
        return false;
    }
    // Remembers which group carries the EQ, so that Shutdown removes it only if this whole step
    // succeeded.
    m_masterEq = master;
    GetDriverInfo();
    if (!CreateVoiceSoundAssets())
        KyLog(kLogError, g_logChannelDefault, "PlatformAudio::CreateVoiceSoundAssets", "Unable to create voice streams");
    m_sampleRate = uint64_t(m_mixer->GetSampleRate());
    // Reached only when every required step worked; an earlier return leaves the state at -1.
    m_state = 1;
    return true;
}

// Only reports figures and changes nothing in the mixer. A block of 480 frames at 48000 Hz lasts
// 10 ms, which gives a total of 40 ms for four blocks and an average latency of 2.5 blocks, 25 ms.
// A rate of 0 reports 0 ms instead of dividing by it.
bool PlatformAudio::SetupMixingBuffer()
{
    const char* function = "PlatformAudio::SetupMixingBuffer";
    if (m_mixer == nullptr)
        return false;
    const int32_t rate = m_mixer->GetSampleRate();
    const int32_t blocks = 4;
    const float blockMs = rate > 0 ? float(m_mixer->GetBlockFrames()) * 1000.0f / float(rate) : 0.0f;
    KyLog(kLogStatus, g_logChannelDefault, function, "Mixer blocksize        = %.02f ms", double(blockMs));
    KyLog(kLogStatus, g_logChannelDefault, function, "Mixer Total buffersize = %.02f ms", double(blocks * blockMs));
    KyLog(kLogStatus, g_logChannelDefault, function, "Mixer Average Latency  = %.02f ms", double((blocks - 1.5f) * blockMs));
    KyLog(kLogStatus, g_logChannelDefault, function, "Num Software Channels  = %d", m_mixer->GetSoftwareChannels());
    return true;
}

void PlatformAudio::Shutdown()
{
    // The destructor calls Shutdown again after an explicit one. The second call ends here, and
    // DestroyHeap then finds nothing owned.
    if (m_mixer == nullptr)
    {
        DestroyHeap();
        return;
    }
    // Raised before the voice channels are taken down, so that code testing the flag sees the
    // shutdown from its start. The channels go while the mixer still exists.
    s_voiceShutdown.store(true);
    DestroyVoiceChannelsForShutdown();
    if (m_masterEq >= 0)
        m_mixer->RemoveEq(m_masterEq);
    m_masterEq = -1;
    // The device closes before the mixer is deleted; otherwise the audio thread could still ask a
    // freed mixer for sound.
    m_mixer->CloseDevice();
    for (Asset& asset : m_assets)
    {
        asset.m_id = kNoSound;
    }
    delete m_mixer;
    m_mixer = nullptr;
    m_state = -1;
    // Comes after the mixer is deleted, because the mixer's buffers live in this heap.
    DestroyHeap();
}

void PlatformAudio::DestroyHeap()
{
    if (!m_ownsHeap)
        return;
    // Cleared before the attempt, so a heap that refuses to go is not tried again by a later
    // Shutdown.
    m_ownsHeap = false;
    // Blocks still out would dangle if the heap went away; keeping it is the lesser harm.
    if (!PlatformAudioHeap::Destroy())
        KyLog(kLogError, g_logChannelDefault, "PlatformAudio::Shutdown", "Audio memory still in use; keeping the audio heap");
}

void PlatformAudio::Tick(float dt)
{
    if (m_mixer == nullptr)
        return;
    if (IsLockstep() && !m_mixer->IsDeviceOpen() && dt > 0.0f)
    {
        // The fraction of a frame is carried over so that rounding never adds up to lost time. At
        // 48000 Hz a dt of 0.0101 s wants about 484.8 frames: 484 are mixed and 0.8 is kept, so
        // the next equal step wants 485.6 and mixes 485.
        const double wanted = double(dt) * double(m_mixer->GetSampleRate()) + m_lockstepCarry;
        const int32_t frames = int32_t(wanted);
        m_lockstepCarry = wanted - double(frames);
        if (frames > 0)
        {
            // Two samples per frame, left and right. The mixed sound is not played anywhere;
            // mixing it is what moves the playing sounds forward.
            m_lockstepBuffer.resize(size_t(frames) * 2);
            m_mixer->Mix(m_lockstepBuffer.data(), frames);
        }
    }
    // Event and channel callbacks run here, on the game thread.
    m_mixer->Update();
    // The factor starts at -1, meaning not known yet, so this runs on the first Tick with a mixer
    // and applies a master volume that was set before it.
    if (m_masterBusFactor < 0.0f)
    {
        // The master bus is at full volume in the project's own banks.
        m_masterBusFactor = 1.0f;
        m_mixer->SetGroupVolume(m_mainGroup, m_masterBusFactor * m_masterVolume);
    }
    HandlePendingStops();
    // Follows Update, so that ends reported by its callbacks can be handled in the same Tick.
    HandleEndEvents();
    int32_t stalls = 0;
    double stallSeconds = 0.0;
    m_mixer->GetBufferUsage(stalls, stallSeconds);
    if (stalls > 0)
    {
        KyLog(kLogStatus, g_logChannelDefault, "PlatformAudio::Tick", "fmod studio stall count %d stall time %fms", stalls,
              stallSeconds * 1000.0);
        // Clearing the counters after the log line makes each stall show up in one report only.
        m_mixer->ResetBufferUsage();
    }
}

void PlatformAudio::SetMasterVolume(float volume)
{
    if (RefuseNonFinite(volume, "PlatformAudio::SetMasterVolume", "volume"))
        return;
    // Stored before the mixer test, so a volume set while the system is off is not lost. While the
    // bus factor is still negative the volume goes out unscaled, since multiplying by -1 would
    // turn it negative.
    m_masterVolume = volume;
    if (m_mixer == nullptr)
        return;
    m_mixer->SetGroupVolume(m_mainGroup, m_masterBusFactor >= 0.0f ? volume * m_masterBusFactor : volume);
}

int32_t PlatformAudio::GetChannelGroup(int32_t channel) const
{
    // The answer -1 covers a number out of range, a channel without a group and any channel before
    // the build. Callers test for a group below 0 and so need no range check of their own.
    if (channel < 0 || channel >= kAudioChannelCount)
        return -1;
    return m_channelGroups[channel];
}

void PlatformAudio::SetChannelVolume(int32_t channel, float volume)
{
    if (RefuseNonFinite(volume, "PlatformAudio::SetChannelVolume", "volume"))
        return;
    const int32_t group = GetChannelGroup(channel);
    if (m_mixer != nullptr && group >= 0)
        m_mixer->SetGroupVolume(group, volume);
}

void PlatformAudio::SetChannelPaused(int32_t channel, bool paused)
{
    const int32_t group = GetChannelGroup(channel);
    if (m_mixer != nullptr && group >= 0)
        m_mixer->SetGroupPaused(group, paused);
}

bool PlatformAudio::AddChannelLowPass(int32_t channel)
{
    const int32_t group = GetChannelGroup(channel);
    if (m_mixer == nullptr || channel > 7 || group < 0)
        return false;
    return m_mixer->AddLowPass(group);
}

// Needs an earlier AddChannelLowPass on the same channel and answers false without one, or for a
// cutoff that is no finite number.
bool PlatformAudio::SetChannelLowPassCutoff(int32_t channel, float hz)
{
    const int32_t group = GetChannelGroup(channel);
    if (m_mixer == nullptr || channel > 7 || group < 0 || !m_mixer->HasLowPass(group) ||
        RefuseNonFinite(hz, "PlatformAudio::SetChannelLowPassCutoff", "cutoff"))
        return false;
    // The cutoff goes in before the bypass is lifted, so the filter is never heard with its
    // previous setting.
    m_mixer->SetLowPassCutoff(group, hz);
    m_mixer->SetLowPassBypass(group, false);
    return true;
}

const char* PlatformAudio::GetReverbPresetName(int32_t preset)
{
    return preset >= 0 && preset < kReverbPresetCount ? kReverbPresets[preset].m_name : nullptr;
}

void PlatformAudio::GetReverbProperties(int32_t preset, float out[12])
{
    // An unknown preset falls back to index 0, so the twelve floats of out are filled in every
    // case and the caller needs no error path.
    if (preset < 0 || preset >= kReverbPresetCount)
    {
        KyLog(kLogDebug, g_logChannelDefault, "GetReverbProperties", "Invalid reverb environment %d - setting Generic instead",
              preset);
        preset = 0;
    }
    else
    {
        KyLog(kLogDebug, g_logChannelDefault, "GetReverbProperties", "Successfully set reverb env %s",
              kReverbPresets[preset].m_name);
    }
    std::memcpy(out, kReverbPresets[preset].m_values, sizeof(float) * 12);
}

void PlatformAudio::SetReverbEnvironment(int32_t preset)
{
    if (m_mixer == nullptr || !m_haveReverb)
        return;
    float values[12];
    GetReverbProperties(preset, values);
    // Kept apart from the mixer, because SetReverbMix needs the preset's unscaled wet level each
    // time the mix changes.
    m_reverbWet = values[11];
    const int32_t group = m_channelGroups[0];
    for (int32_t i = 0; i < 11; ++i)
        m_mixer->SetReverbParameter(group, i, values[i]);
    // The mix moves the wet level in decibels between -80 and the preset's own value. With a wet
    // level of -8, a mix of 1 gives -8, 0.5 gives 72 * 0.5 - 80 = -44, and 0 gives -80.
    // SetReverbMix uses the same formula, and the two must stay alike.
    m_mixer->SetReverbParameter(group, 11, (m_reverbWet + 80.0f) * m_reverbMix - 80.0f);
    m_mixer->SetReverbParameter(group, 12, 0.0f);
}

void PlatformAudio::SetReverbMix(float mix)
{
    if (RefuseNonFinite(mix, "PlatformAudio::SetReverbMix", "reverb mix"))
        return;
    // Kept even when there is no reverb yet, since SetReverbEnvironment reads it when it sets the
    // wet level.
    m_reverbMix = mix;
    if (m_mixer == nullptr || !m_haveReverb)
        return;
    const int32_t group = m_channelGroups[0];
    m_mixer->SetReverbParameter(group, 11, (m_reverbWet + 80.0f) * mix - 80.0f);
    // A mix of exactly 0 switches the effect off, and any other value switches it back on.
    m_mixer->SetReverbBypass(group, mix == 0.0f);
}

namespace
{
// A stable identity for an output device: a name-based id in the text form drivers are chosen by.
KyStringFixed<64> DriverGuid(const std::string& name)
{
    uint8_t bytes[16] = {};
    // Two different 64-bit hashes run over the same characters, and unsigned overflow simply
    // wraps. Changing a constant or the order of operations changes every id, and an id stored
    // earlier would then find no driver in SelectDriver.
    uint64_t h1 = 1469598103934665603ull, h2 = 1099511628211ull;
    for (char c : name)
    {
        h1 = (h1 ^ uint8_t(c)) * 1099511628211ull;
        h2 = (h2 + uint8_t(c)) * 6364136223846793005ull;
    }
    std::memcpy(bytes, &h1, 8);
    std::memcpy(bytes + 8, &h2, 8);
    // Holds 32 hex digits and the closing zero. Each step writes two digits and a zero, which the
    // next step overwrites; the last zero ends the text.
    char text[33];
    for (int i = 0; i < 16; ++i)
        std::snprintf(text + i * 2, 3, "%02x", bytes[i]);
    return KyStringFixed<64>(text);
}

std::vector<std::string> DriverNames()
{
    std::vector<std::string> names;
    const int32_t count = PlatformMixer::GetDeviceCount();
    for (int32_t i = 0; i < count; ++i)
        names.push_back(PlatformMixer::GetDeviceName(i));
    // The list is never empty, which GetDriverInfo relies on when it takes the front entry without
    // a check.
    if (names.empty())
        names.push_back("Default output");
    return names;
}
}  // namespace

bool PlatformAudio::ListDrivers(std::vector<KyAudioDriverInfo>& drivers)
{
    drivers.clear();
    if (m_mixer == nullptr)
        return false;
    // Ids come from the name and not from the position in the list, so a driver keeps its id when
    // the device order changes.
    for (const std::string& name : DriverNames())
    {
        KyAudioDriverInfo info;
        info.m_name = name.c_str();
        info.m_guid = DriverGuid(name);
        drivers.push_back(info);
    }
    return true;
}

bool PlatformAudio::SelectDriver(const KyStringFixed<64>& guid)
{
    if (m_mixer == nullptr)
        return false;
    const std::vector<std::string> names = DriverNames();
    // An empty id stands for the default choice, the first driver in the list.
    if (guid.IsEmpty())
    {
        GetDriverInfo();
        return true;
    }
    for (const std::string& name : names)
    {
        if (std::strcmp(DriverGuid(name).CStr(), guid.CStr()) == 0)
        {
            // Has to come first: it writes the first driver's name and id into the same two
            // members, which the chosen driver then replaces. In the other order the choice would
            // be lost.
            GetDriverInfo();
            m_driverName = name.c_str();
            m_driverGuid = guid;
            return true;
        }
    }
    return false;
}

void PlatformAudio::GetDriverInfo()
{
    if (m_mixer == nullptr)
        return;
    const std::string name = DriverNames().front();
    m_driverName = name.c_str();
    m_driverGuid = DriverGuid(name);
    m_haveDriver = true;
    const char* function = "PlatformAudio::GetDriverInfo";
    KyLog(kLogDebug, g_logChannelDefault, function, "Sound driver: \"%s\"", name.c_str());
    KyLog(kLogDebug, g_logChannelDefault, function, "  Device sample rate: %d", m_mixer->GetSampleRate());
    KyLog(kLogDebug, g_logChannelDefault, function, "  Speaker mode: %s", "stereo");
    KyLog(kLogDebug, g_logChannelDefault, function, "  Channels: %d", 2);
}

void* PlatformAudio::GetPlatformAudioSystem() { return m_mixer; }

// The caller provides room for two numbers: sounds playing now, 0 without a mixer, and the fixed
// number of software channels.
void PlatformAudio::GetChannelCounts(int32_t counts[2]) const
{
    counts[0] = m_mixer ? m_mixer->GetPlayingCount() : 0;
    counts[1] = kSoftwareChannels;
}

const char* PlatformAudio::GetErrorText(int32_t result) { return result == 0 ? "No errors." : "Unknown error."; }

namespace
{
// A number of a bank description; one that is no finite number is logged and
// takes the default.
float FiniteAttribute(const tinyxml2::XMLElement* element, const char* name, float fallback, const char* function)
{
    // A missing attribute, or one that cannot be read as a number, already gives the fallback here
    // without a log line; the check after it catches values such as infinity.
    const float value = element->FloatAttribute(name, fallback);
    return PlatformAudio::RefuseNonFinite(value, function, name) ? fallback : value;
}
}  // namespace

// Banks: an XML description of events, each playing one sound file:
//   <bank><event name="event:/ui/click" sample="sounds\click.wav" loop="0"
//          sustain="0" fadeout="0.5"><parameter name="intensity" min="0"
//          max="1" default="1" volume="1"/></event></bank>
bool PlatformAudio::LoadHighLevelSoundGroup(const char* fileName)
{
    // Works in two passes: the first reads and decodes every event into local lists, the second
    // registers them with the mixer. A slot counts as taken only when m_loaded is set at the end,
    // so each early return leaves it free.
    const char* function = "PlatformAudio::LoadHighLevelSoundGroup";
    if (m_mixer == nullptr || fileName == nullptr)
        return false;
    int32_t slot = -1;
    for (int32_t i = 0; i < kMaxBanks; ++i)
    {
        if (!m_banks[i].m_loaded)
        {
            slot = i;
            break;
        }
    }
    // All 32 bank slots are in use; this is refused without a log line.
    if (slot < 0)
        return false;
    KyResourceManager* resources = KyResourceManager::GetInstance();
    const KyHash hash = KyResourceManager::CalculateResourceNameHash("highlevelsounds", fileName, nullptr);
    KyResourceBlob blob;
    if (!hash.IsValid() || !resources->ResourceExists(hash))
    {
        KyLog(kLogError, g_logChannelDefault, function, "Failed to find high level sound resource %s", fileName);
        return false;
    }
    if (!resources->LoadResourceAsText(hash, blob))
    {
        KyLog(kLogError, g_logChannelDefault, function, "Failed to load bank resource %s", fileName);
        return false;
    }
    // Owns the text behind root, name and sample, so it must live until the reading loop is done.
    tinyxml2::XMLDocument document;
    const tinyxml2::XMLElement* root = nullptr;
    // Root is assigned inside the condition and only after a successful parse. A well-formed file
    // with another root element is refused as well.
    if (document.Parse(reinterpret_cast<const char*>(blob.GetData()), blob.GetSize()) != tinyxml2::XML_SUCCESS ||
        (root = document.FirstChildElement("bank")) == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, function, "Failed to load bank resource %s (not a bank description)", fileName);
        return false;
    }
    // Everything is read and decoded before anything is registered, so a bad
    // bank leaves the events already loaded as they were.
    std::vector<PlatformMixer::EventDescription> descriptions;
    std::vector<PlatformAudioSample> samples;
    for (const tinyxml2::XMLElement* e = root->FirstChildElement("event"); e != nullptr; e = e->NextSiblingElement("event"))
    {
        const char* name = e->Attribute("name");
        const char* sample = e->Attribute("sample");
        if (name == nullptr || name[0] == '\0' || sample == nullptr)
        {
            KyLog(kLogError, g_logChannelDefault, function, "Failed to load sample data from bank %s (event without name or sample)",
                  fileName);
            return false;
        }
        KyResourceBlob data;
        const KyHash sampleHash = KyResourceManager::CalculateResourceNameHash(sample);
        PlatformAudioSample decoded;
        std::string error;
        if (!sampleHash.IsValid() || !resources->LoadResourceAsBinary(sampleHash, data) ||
            !PlatformAudioDecode::Decode(data.GetData(), data.GetSize(), decoded, error))
        {
            KyLog(kLogError, g_logChannelDefault, function, "Failed to load sample data from bank %s (%s: %s)", fileName,
                  sample, error.empty() ? "not found" : error.c_str());
            return false;
        }
        PlatformMixer::EventDescription description;
        description.m_name = name;
        description.m_loop = e->BoolAttribute("loop", false);
        description.m_sustain = e->BoolAttribute("sustain", false);
        description.m_fadeOut = FiniteAttribute(e, "fadeout", 0.0f, function);
        for (const tinyxml2::XMLElement* p = e->FirstChildElement("parameter"); p != nullptr;
             p = p->NextSiblingElement("parameter"))
        {
            PlatformMixer::EventParameter parameter;
            parameter.m_name = p->Attribute("name") ? p->Attribute("name") : "";
            parameter.m_minimum = FiniteAttribute(p, "min", 0.0f, function);
            parameter.m_maximum = FiniteAttribute(p, "max", 1.0f, function);
            // Without a default of its own a parameter starts at its minimum: min 0.2 and no
            // default gives 0.2.
            parameter.m_default = FiniteAttribute(p, "default", parameter.m_minimum, function);
            parameter.m_volume = p->BoolAttribute("volume", false);
            // A parameter without a name, or with its minimum above its maximum, is left out
            // silently and the event is still loaded, whereas a bad event refuses the whole bank.
            if (!parameter.m_name.empty() && parameter.m_minimum <= parameter.m_maximum)
                description.m_parameters.push_back(parameter);
        }
        descriptions.push_back(description);
        // Both lists grow together, so the same index names an event and its sample in the second
        // pass. The sample is moved to spare a copy of the decoded sound.
        samples.push_back(std::move(decoded));
    }
    Bank& bank = m_banks[slot];
    for (size_t i = 0; i < descriptions.size(); ++i)
    {
        // The sound comes first because the description must carry its number when it is added.
        const uint32_t sound = m_mixer->CreateSound(std::move(samples[i]));
        descriptions[i].m_sound = sound;
        const uint32_t id = m_mixer->AddEventDescription(descriptions[i]);
        if (id == PlatformMixer::kInvalid)
        {
            // An event another bank holds already keeps its first definition.
            m_mixer->ReleaseSound(sound);
            continue;
        }
        // Only events the mixer accepted are noted, so unloading this bank cannot release an event
        // that belongs to another one.
        bank.m_sounds.push_back(sound);
        bank.m_descriptions.push_back(id);
    }
    // Also reached when the bank held no events or only duplicates; such a bank still occupies its
    // slot until UnloadBanks.
    bank.m_loaded = true;
    return true;
}

void PlatformAudio::UnloadBanks()
{
    for (Bank& bank : m_banks)
    {
        if (!bank.m_loaded)
            continue;
        if (m_mixer != nullptr)
        {
            // Descriptions go before the sounds they refer to, so no event is left pointing at a
            // released sound.
            for (uint32_t description : bank.m_descriptions)
                m_mixer->ReleaseEventDescription(description);
            for (uint32_t sound : bank.m_sounds)
                m_mixer->ReleaseSound(sound);
        }
        // A fresh Bank empties both lists and clears m_loaded, which makes the slot available
        // again. Without a mixer the numbers are just forgotten.
        bank = Bank();
    }
}
