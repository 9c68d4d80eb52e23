/*
 * Plays videos in a fixed set of slots, always keeping one frame decoded ahead. PlayVideo claims a
 * free slot, opens a decoder, creates textures and decodes the first frame into an open texture
 * write. Update then visits each slot under its lock: UpdateVideoSlot closes the write of the due
 * frame, moves the decoder on and opens the next write, after which the play clock advances.
 * CloseVideoSlot releases what a slot holds but leaves its flags to the caller, so closing and
 * clearing m_flags belong together under one lock.
 */
#include "engine/media/PlatformVideoBase.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/resource/KyByteBuffer.h"
#include "engine/resource/KyResourceManager.h"
#include "platform/audio/PlatformMixer.h"
#include "platform/video/PlatformVideoDecoder.h"

namespace
{
bool ValidSlot(int32_t slot) { return slot >= 0 && slot < PlatformVideoBase::kSlotCount; }
}  // namespace

PlatformVideoBase::PlatformVideoBase() = default;

// Closes no video itself: CloseTextures and FreeShaders are pure virtual here and the derived part
// is gone by now, so Shutdown has to run while the whole object is still alive.
PlatformVideoBase::~PlatformVideoBase() = default;

bool PlatformVideoBase::Initialize(void* audioOutput)
{
    // Missing sound is logged but not fatal, since SelectSoundSystem then returns false and
    // PlayVideo skips StartSound. Missing shaders do end the start-up.
    if (!InitSoundSystem(audioOutput))
        KyLog(kLogError, g_logChannelStartup, "PlatformVideoBase::Initialize", "Failed to initialize video sound system");
    // Decoding runs on the game thread, one frame ahead: there are no decode
    // threads to start, and FFmpeg allocates from the system heap.
    if (!CreateShaders())
    {
        KyLog(kLogError, g_logChannelStartup, "PlatformVideoBase::Initialize", "failed to create video shaders");
        return false;
    }
    // Remembered apart from m_initialised so that Shutdown calls FreeShaders only after
    // CreateShaders has succeeded.
    m_shadersReady = true;
    m_initialised = true;
    return true;
}

bool PlatformVideoBase::InitSoundSystem(void* audioOutput)
{
    m_mixer = static_cast<PlatformMixer*>(audioOutput);
    m_mixerGroup = m_mixer != nullptr ? m_mixer->FindGroup("video") : -1;
    // A mixer without the group is dropped altogether, so a non-null m_mixer implies a usable
    // m_mixerGroup and later code tests the pointer alone.
    if (m_mixerGroup < 0)
        m_mixer = nullptr;
    return m_mixer != nullptr;
}

bool PlatformVideoBase::AddVideoMetadata(const char* id, const char* fileName, bool hasSubtitles)
{
    // Entries are keyed by the hash alone, so two ids with equal hashes count as duplicates. The
    // first entry stays and the second is refused.
    const uint32_t key = KyHash(id).GetValue();
    if (m_metadata.count(key) != 0)
    {
        KyLog(kLogError, g_logChannelDefault, "PlatformVideoBase::AddVideoMetadata",
              "Trying to add video metadata with same ID");
        return false;
    }
    PlatformVideoMetadata& metadata = m_metadata[key];
    metadata.m_fileName = fileName != nullptr ? fileName : "";
    metadata.m_hasSubtitles = hasSubtitles;
    return true;
}

bool PlatformVideoBase::AddInternalBinkVideoMetadata(const char* id, bool hasSubtitles)
{
    const uint32_t key = KyHash(id).GetValue();
    if (m_metadata.count(key) != 0)
    {
        KyLog(kLogError, g_logChannelDefault, "PlatformVideoBase::AddInternalBinkVideoMetadata",
              "Trying to add video metadata with same ID");
        return false;
    }
    PlatformVideoMetadata& metadata = m_metadata[key];
    metadata.m_hasSubtitles = hasSubtitles;
    // OpenVideo tests this flag before it looks at the file name, which is why no name is stored
    // here.
    metadata.m_builtInLogo = true;
    return true;
}

bool PlatformVideoBase::HasVideo(const char* id) const { return FindMetadata(id) != nullptr; }

const PlatformVideoMetadata* PlatformVideoBase::FindMetadata(const char* id) const
{
    // The pointer leads into a std::map node, so it stays valid while further videos are added.
    auto found = m_metadata.find(KyHash(id).GetValue());
    return found != m_metadata.end() ? &found->second : nullptr;
}

KyStringFixed<128> PlatformVideoBase::MakeSubtitlePath(const char* fileName)
{
    std::string name = fileName != nullptr ? fileName : "";
    // For example, "intro.bk2" gives "subtitles\intro.xml", while "intro" has nothing to replace
    // and gives "subtitles\intro". The search is case-sensitive.
    const size_t extension = name.find(".bk2");
    if (extension != std::string::npos)
        name = name.substr(0, extension) + ".xml";
    name = "subtitles\\" + name;
    return KyStringFixed<128>(name.c_str());
}

uint32_t PlatformVideoBase::VideoClockMs(uint32_t frameNumber, uint32_t rateNum, uint32_t rateDen)
{
    if (rateDen == 0 || rateNum == 0)
        return 0;
    // Integer division drops the fraction: 30000 / 1001 counts as 29, so frame 290 is at 10000 ms,
    // where the exact rate would give 9676 ms.
    const uint32_t fps = rateNum / rateDen;
    // Slower than one frame a second, the division above yields 0 and cannot be a divisor. At 1 /
    // 2, frame 3 gives 3 * 1000 * 2 / 1 = 6000 ms. The 64-bit product matters in both formulas, as
    // frame * 1000 leaves 32 bits from frame 4294968 on.
    if (fps == 0)
        return uint32_t(uint64_t(frameNumber) * 1000u * rateDen / rateNum);
    return uint32_t(uint64_t(frameNumber) * 1000u / fps);
}

// Works on a local decoder and moves it into the slot only on success, so a failure leaves
// m_handle as it was. The bytes come from the built-in logo resource, from an unpacked copy in
// memory, or straight from the file at the resource's offset.
bool PlatformVideoBase::OpenVideo(PlatformVideoSlot& slot, const PlatformVideoMetadata& metadata, const char* id,
                                  const char* folder)
{
    static const char* const kFunction = "PlatformVideoBase::PlayVideo";
    auto decoder = std::make_unique<PlatformVideoDecoder>();
    KyResourceManager* resources = KyResourceManager::GetInstance();
    bool opened = false;
    if (metadata.m_builtInLogo)
    {
        KyByteBuffer bytes;
        const KyHash hash = KyResourceManager::CalculateResourceNameHash(kBuiltInLogoResource);
        opened = resources->LoadResourceAsBinary(hash, bytes) && decoder->OpenMemory(bytes.GetData(), bytes.GetSize());
        // With no error text from the decoder the resource itself is reported as missing;
        // otherwise the shared message below prints the decoder's own text.
        if (!opened && decoder->GetError().empty())
        {
            KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to open bink file: %s", "no built-in logo");
            return false;
        }
    }
    else
    {
        const KyHash hash =
            KyResourceManager::CalculateResourceNameHash(folder, metadata.m_fileName.CStr(), nullptr);
        KyResourceEntry entry;
        KyStringFixed<256> path;
        uint32_t offset = 0, size = 0;
        if (!hash.IsValid() || !resources->GetResourceEntry(hash, entry) ||
            !resources->FindResourceFile(hash, path, offset, size))
        {
            KyLog(kLogError, g_logChannelDefault, kFunction, "failed to find resource %s", id);
            return false;
        }
        if (entry.m_compressed || entry.m_enciphered)
        {
            // Stored packed: decoded into memory first.
            KyByteBuffer bytes;
            opened = resources->LoadResourceAsBinary(hash, bytes) && decoder->OpenMemory(bytes.GetData(), bytes.GetSize());
        }
        else
        {
            opened = decoder->OpenFile(path.CStr(), offset, entry.m_inPackage ? size : 0);
        }
    }
    if (!opened)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to open bink file: %s", decoder->GetError().c_str());
        return false;
    }
    slot.m_handle = std::move(decoder);
    return true;
}

int32_t PlatformVideoBase::PlayVideo(const char* id, const char* folder, float volume, int32_t endMode)
{
    static const char* const kFunction = "PlatformVideoBase::PlayVideo";
    int32_t index = -1;
    // Takes the lowest free slot. Each lock is held just for the test, so the answer can be out of
    // date by the time the loop ends.
    for (int32_t i = 0; i < kSlotCount && index < 0; ++i)
    {
        std::lock_guard<KyCriticalSection> lock(m_slots[i].m_lock);
        if (!m_slots[i].Has(PlatformVideoSlot::kInUse))
            index = i;
    }
    if (index < 0)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "failed to find free video play slot");
        return -1;
    }
    PlatformVideoSlot& slot = m_slots[index];
    std::lock_guard<KyCriticalSection> lock(slot.m_lock);
    // Another thread may have claimed the slot between the scan and this lock. The call then gives
    // up instead of searching again.
    if (slot.Has(PlatformVideoSlot::kInUse))
        return -1;
    const PlatformVideoMetadata* metadata = FindMetadata(id);
    if (metadata == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Could not find video metadata from ID = %s", id ? id : "");
        return -1;
    }
    const bool sound = SelectSoundSystem();
    // Must be set before StartNextFrameNoLock, which refuses a slot that is not in use. Every
    // failure from here on therefore has to clear the flags, or the slot would stay taken.
    slot.m_flags = PlatformVideoSlot::kInUse;
    if (!OpenVideo(slot, *metadata, id, folder))
    {
        slot.m_flags = 0;
        return -1;
    }
    if (!CreateTextures(index, slot.m_handle.get()))
    {
        CloseVideoSlot(index);
        slot.m_flags = 0;
        return -1;
    }
    slot.m_volume = volume;
    slot.m_endMode = endMode;
    if (sound)
        slot.m_handle->StartSound(m_mixer, m_mixerGroup);
    if (!StartNextFrameNoLock(index))
    {
        CloseVideoSlot(index);
        slot.m_flags = 0;
        return -1;
    }
    ApplyVolume(slot);
    // Update and CloseVideoSlot skip a handle whose index is -1, so the old handle is replaced
    // even when this video has no subtitles.
    slot.m_subtitles = KySubtitleHandle();
    if (m_subtitleManager != nullptr && metadata->m_hasSubtitles)
        slot.m_subtitles = m_subtitleManager->LoadSubtitles(MakeSubtitlePath(metadata->m_fileName.CStr()).CStr());
    slot.m_idHash = KyHash(id).GetValue();
    return index;
}

// The caller holds the slot's lock. On success the texture write stays open, and UpdateVideoSlot
// or PauseVideo ends it later. PlayVideo treats false as a failed start, while UpdateVideoSlot
// carries on regardless.
bool PlatformVideoBase::StartNextFrameNoLock(int32_t index)
{
    PlatformVideoSlot& slot = m_slots[index];
    if (!slot.Has(PlatformVideoSlot::kInUse) || slot.m_handle == nullptr)
        return false;
    if (!BeginWritingToTextures(index))
    {
        KyLog(kLogError, g_logChannelDefault, "PlatformVideoBase::StartNextFrameNoLock", "BeginWritingToTextures failed");
        return false;
    }
    return slot.m_handle->DecodeFrame();
}

void PlatformVideoBase::PauseVideo(int32_t index, bool pause)
{
    if (!ValidSlot(index))
        return;
    PlatformVideoSlot& slot = m_slots[index];
    std::lock_guard<KyCriticalSection> lock(slot.m_lock);
    // A request for the state the slot is already in returns here, which keeps the begin and end
    // calls below balanced when a caller pauses twice.
    if (!slot.Has(PlatformVideoSlot::kInUse) || slot.m_handle == nullptr ||
        pause == slot.Has(PlatformVideoSlot::kPaused))
        return;
    slot.m_handle->Pause(pause);
    if (pause)
    {
        slot.m_flags |= PlatformVideoSlot::kPaused;
        // Playing slots keep a write open for the frame decoded ahead. Pausing closes it, and
        // resuming opens it again for UpdateVideoSlot to end.
        EndWritingToTextures(index);
    }
    else
    {
        slot.m_flags &= uint8_t(~PlatformVideoSlot::kPaused);
        BeginWritingToTextures(index);
    }
}

void PlatformVideoBase::StopVideo(int32_t index)
{
    if (!ValidSlot(index))
        return;
    PlatformVideoSlot& slot = m_slots[index];
    std::lock_guard<KyCriticalSection> lock(slot.m_lock);
    if (!slot.Has(PlatformVideoSlot::kInUse) || slot.m_handle == nullptr)
        return;
    // The slot is emptied before its flags are cleared, both under the lock, so PlayVideo cannot
    // claim it half closed.
    CloseVideoSlot(index);
    slot.m_flags = 0;
}

int32_t PlatformVideoBase::GetVideoState(int32_t index) const
{
    if (!ValidSlot(index))
        return -1;
    const PlatformVideoSlot& slot = m_slots[index];
    // Reading also needs the lock, and taking it changes the lock object, hence the cast in a
    // const method.
    std::lock_guard<KyCriticalSection> lock(const_cast<KyCriticalSection&>(slot.m_lock));
    if (!slot.Has(PlatformVideoSlot::kInUse) || slot.m_handle == nullptr)
        return -1;
    // Paused is tested first, so a held video that is then paused reports 1 and not 2.
    if (slot.Has(PlatformVideoSlot::kPaused))
        return 1;
    return slot.Has(PlatformVideoSlot::kEnded) ? 2 : 0;
}

uint32_t PlatformVideoBase::GetVideoTimeMs(int32_t index) const
{
    if (!ValidSlot(index))
        return 0;
    const PlatformVideoSlot& slot = m_slots[index];
    std::lock_guard<KyCriticalSection> lock(const_cast<KyCriticalSection&>(slot.m_lock));
    if (!slot.Has(PlatformVideoSlot::kInUse) || slot.m_handle == nullptr)
        return kNoTime;
    return VideoClockMs(slot.m_handle->GetFrameNum(), slot.m_handle->GetFrameRate(), slot.m_handle->GetFrameRateDiv());
}

void PlatformVideoBase::SetVolume(float factor)
{
    m_volumeFactor = factor;
    // Reaches the videos already open; one opened later picks up the factor when PlayVideo calls
    // ApplyVolume.
    ApplyVolumes();
}

void PlatformVideoBase::SetFocusVolume(float factor)
{
    m_focusFactor = factor;
    ApplyVolumes();
}

// Needs a slot with an open decoder, which both callers make sure of.
void PlatformVideoBase::ApplyVolume(PlatformVideoSlot& slot)
{
    // The truncated 1/32768 steps the volume always had.
    const int32_t steps = int32_t(slot.m_volume * m_volumeFactor * m_focusFactor * 32768.0f);
    // For instance, a product of 0.3 is 9830.4 steps, cut to 9830, and the decoder receives about
    // 0.29999.
    slot.m_handle->SetVolume(float(steps) / 32768.0f);
}

void PlatformVideoBase::ApplyVolumes()
{
    for (PlatformVideoSlot& slot : m_slots)
    {
        std::lock_guard<KyCriticalSection> lock(slot.m_lock);
        if (slot.Has(PlatformVideoSlot::kInUse) && slot.m_handle != nullptr)
            ApplyVolume(slot);
    }
}

void PlatformVideoBase::CloseVideoSlot(int32_t index)
{
    PlatformVideoSlot& slot = m_slots[index];
    // Callers already hold this lock, so it has to be re-entrant.
    std::lock_guard<KyCriticalSection> lock(slot.m_lock);
    slot.m_handle.reset();
    if (slot.m_subtitles.m_index != -1 && m_subtitleManager != nullptr)
    {
        m_subtitleManager->ReleaseSubtitles(slot.m_subtitles);
        slot.m_subtitles = KySubtitleHandle();
    }
    CloseTextures(index);
}

void PlatformVideoBase::UpdateVideoSlot(int32_t index, float)
{
    PlatformVideoSlot& slot = m_slots[index];
    PlatformVideoDecoder* handle = slot.m_handle.get();
    if (!slot.Has(PlatformVideoSlot::kInUse) || handle == nullptr)
        return;
    // Wait returning false means the decoded frame is due. Its write is ended, and the decoder
    // moves on to prepare the following frame.
    if (!handle->Wait())
    {
        OnFrameReady(index);
        if (!slot.Has(PlatformVideoSlot::kEnded))
        {
            // Catches up when playback is late. Each skipped frame still goes through the full
            // end, advance and begin cycle, so the loop leaves a write open for the frame that is
            // finally shown.
            while (handle->ShouldSkip())
            {
                EndWritingToTextures(index);
                handle->NextFrame();
                StartNextFrameNoLock(index);
            }
        }
        EndWritingToTextures(index);
        // A held video does not advance, so its last picture stays in place.
        if (!slot.Has(PlatformVideoSlot::kEnded))
        {
            handle->NextFrame();
            OnFrameAdvanced(index);
            StartNextFrameNoLock(index);
        }
        slot.m_flags |= PlatformVideoSlot::kFrameValid;
    }
    // Tested on every update, whether or not a frame was due. Looping has no branch below: the
    // slot is left alone and later updates keep calling NextFrame.
    if (handle->GetFrameNum() < handle->GetFrameCount())
        return;
    if (slot.m_endMode == kVideoEndClose)
    {
        // This destroys the decoder, so the local handle must not be used afterwards. Update tests
        // slot.m_handle again for the same reason.
        CloseVideoSlot(index);
        slot.m_flags = 0;
    }
    else if (slot.m_endMode == kVideoEndHold && !slot.Has(PlatformVideoSlot::kEnded))
    {
        // Runs once per video, because kEnded blocks this branch from then on.
        handle->SetSoundOn(false);
        slot.m_flags |= PlatformVideoSlot::kEnded;
    }
}

void PlatformVideoBase::Update(float dt)
{
    std::vector<int32_t> firstFrames;
    for (int32_t i = 0; i < kSlotCount; ++i)
    {
        PlatformVideoSlot& slot = m_slots[i];
        std::lock_guard<KyCriticalSection> lock(slot.m_lock);
        const uint8_t before = slot.m_flags;
        if (slot.Has(PlatformVideoSlot::kInUse))
        {
            UpdateVideoSlot(i, dt);
            // The play clock follows the game's frame time: the first frame
            // is shown at once, the next one dt later.
            if (slot.m_handle != nullptr)
                slot.m_handle->AdvanceClock(dt);
        }
        // Compares with the flags from before the update, so a slot is reported once per playback.
        // One that closes within the same update has its flags cleared and is not reported.
        if (slot.Has(PlatformVideoSlot::kFrameValid) && (before & PlatformVideoSlot::kFrameValid) == 0)
            firstFrames.push_back(i);
        if (m_subtitleManager != nullptr && slot.m_subtitles.m_index != -1 && slot.m_handle != nullptr)
            m_subtitleManager->SetSubtitleTime(slot.m_subtitles, VideoClockMs(slot.m_handle->GetFrameNum(),
                                                                              slot.m_handle->GetFrameRate(),
                                                                              slot.m_handle->GetFrameRateDiv()));
    }
    if (firstFrames.empty())
        return;
    // A listener may remove itself while it is called.
    const std::set<std::pair<void*, FirstFrameListener>> listeners = m_firstFrameListeners;
    // No slot lock taken by this method is still held here, so listeners can start or stop videos.
    // An earlier listener may already have closed the slot that a later one is told about.
    for (int32_t slot : firstFrames)
        for (const auto& listener : listeners)
            listener.second(listener.first, slot);
}

void PlatformVideoBase::Shutdown()
{
    // Videos close before the shaders are freed. A second call finds no slot in use and
    // m_shadersReady false, so it does nothing more.
    for (int32_t i = 0; i < kSlotCount; ++i)
    {
        PlatformVideoSlot& slot = m_slots[i];
        std::lock_guard<KyCriticalSection> lock(slot.m_lock);
        if (slot.Has(PlatformVideoSlot::kInUse))
        {
            CloseVideoSlot(i);
            slot.m_flags = 0;
        }
    }
    if (m_shadersReady)
        FreeShaders();
    m_shadersReady = false;
    m_initialised = false;
}
