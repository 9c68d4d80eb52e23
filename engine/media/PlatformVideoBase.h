#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>

#include "engine/core/KyCriticalSection.h"
#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"
#include "engine/media/KySubtitleManager.h"

class KyRenderContext;
class KyRenderer;
class PlatformMixer;
class PlatformVideoDecoder;

// What a video does after its last frame.
enum PlatformVideoEndMode : int32_t
{
    kVideoEndClose = 0,  // the slot closes
    kVideoEndLoop = 1,   // playback goes on from the first frame
    kVideoEndHold = 2,   // the last frame stays, with its sound off
};

struct PlatformVideoMetadata
{
    KyStringFixed<64> m_fileName;
    bool m_hasSubtitles = false;
    bool m_builtInLogo = false;
};

// The pictures of one open video on the graphics device (the texture side's).
struct PlatformVideoTextureSet;

// One of the five play slots.
struct PlatformVideoSlot
{
    enum Flags : uint8_t
    {
        kInUse = 1,
        kFrameValid = 2,  // a decoded frame is ready to draw
        kEnded = 4,       // the last frame is held
        kPaused = 8,
    };

    KyCriticalSection m_lock;
    uint8_t m_flags = 0;
    float m_volume = 1.0f;
    int32_t m_endMode = kVideoEndClose;
    std::unique_ptr<PlatformVideoDecoder> m_handle;
    PlatformVideoTextureSet* m_textures = nullptr;
    bool m_updateOpen = false;
    bool m_deviceLost = false;
    uint32_t m_idHash = 0;
    KySubtitleHandle m_subtitles;

    bool Has(uint8_t flag) const { return (m_flags & flag) != 0; }
};

// The video back end without its texture side: the video list by id, five
// play slots, opening and closing videos, the frame pipeline (the next frame
// is always decoded ahead between two updates), the frame clock, the end
// modes, volume, pause, stop, the state and time queries, and the subtitle
// clock. Videos are decoded by FFmpeg's libraries (PlatformVideoDecoder) and
// their sound plays on the mixer's "video" group.
//
// Every operation that touches a slot takes the slot's lock (re-entrant).
// The game thread calls everything; the device notifications of the texture
// side may come from another thread.
class PlatformVideoBase
{
public:
    static constexpr int32_t kSlotCount = 5;
    static constexpr uint32_t kNoTime = 0xFFFFFFFFu;
    // The built-in logo video, read into memory from the resources.
    static constexpr const char* kBuiltInLogoResource = "video\\builtinlogo.bk2";

    using FirstFrameListener = void (*)(void* object, int32_t slot);

    PlatformVideoBase();
    virtual ~PlatformVideoBase();
    PlatformVideoBase(const PlatformVideoBase&) = delete;
    PlatformVideoBase& operator=(const PlatformVideoBase&) = delete;

    // The mixer (the audio system's output handle) plays the sound of videos;
    // null plays them silently.
    bool Initialize(void* audioOutput);
    bool IsInitialised() const { return m_initialised; }

    bool AddVideoMetadata(const char* id, const char* fileName, bool hasSubtitles);
    bool AddInternalBinkVideoMetadata(const char* id, bool hasSubtitles);
    bool HasVideo(const char* id) const;

    // The slot (0-4) or -1. folder may be null.
    int32_t PlayVideo(const char* id, const char* folder, float volume, int32_t endMode);
    void PauseVideo(int32_t slot, bool pause);
    void StopVideo(int32_t slot);
    // -1 none, 0 playing, 1 paused, 2 ended.
    int32_t GetVideoState(int32_t slot) const;
    // 0 for an invalid slot, kNoTime for a free one, else the video clock.
    uint32_t GetVideoTimeMs(int32_t slot) const;
    void SetVolume(float factor);
    void SetFocusVolume(float factor);
    float GetVolume() const { return m_volumeFactor; }
    float GetFocusVolume() const { return m_focusFactor; }
    void SetSubtitleManager(KySubtitleManager* manager) { m_subtitleManager = manager; }
    KySubtitleManager* GetSubtitleManager() const { return m_subtitleManager; }
    void Shutdown();

    void AddFirstFrameListener(void* object, FirstFrameListener listener) { m_firstFrameListeners.insert({object, listener}); }
    void RemoveFirstFrameListener(void* object, FirstFrameListener listener)
    {
        m_firstFrameListeners.erase({object, listener});
    }

    // "subtitles\" and the file name, from its first ".bk2" on replaced by ".xml".
    static KyStringFixed<128> MakeSubtitlePath(const char* fileName);
    // Milliseconds of a frame number at a frame rate of num / den frames a
    // second, counted in whole frames a second (29.97 counts as 29). Rates
    // below one frame a second use the exact fraction.
    static uint32_t VideoClockMs(uint32_t frameNumber, uint32_t rateNum, uint32_t rateDen);

    // For tests and the texture side.
    const PlatformVideoSlot& GetSlot(int32_t slot) const { return m_slots[slot]; }
    PlatformVideoSlot& GetSlot(int32_t slot) { return m_slots[slot]; }
    const PlatformVideoMetadata* FindMetadata(const char* id) const;
    PlatformMixer* GetMixer() const { return m_mixer; }

    // --- Operations of the concrete back end -----------------------------------
    virtual void RenderVideo(KyRenderer* renderer, KyRenderContext* context, int32_t slot,
                             const Math::KyVector2& position, const Math::KyVector2& size) = 0;
    virtual bool InitSoundSystem(void* audioOutput);
    virtual bool CreateShaders() = 0;
    virtual void FreeShaders() = 0;
    virtual bool BeginWritingToTextures(int32_t slot) = 0;
    virtual bool EndWritingToTextures(int32_t slot) = 0;
    virtual void OnFrameReady(int32_t slot) { (void)slot; }
    virtual bool CreateTextures(int32_t slot, PlatformVideoDecoder* handle) = 0;
    virtual void CloseTextures(int32_t slot) = 0;
    virtual void OnFrameAdvanced(int32_t slot) { (void)slot; }
    virtual bool SelectSoundSystem() { return m_mixer != nullptr; }
    virtual void UpdateVideoSlot(int32_t slot, float dt);
    virtual uint32_t GetMemorySize() const { return 0x500000; }
    virtual void Update(float dt);

protected:
    bool StartNextFrameNoLock(int32_t slot);
    void CloseVideoSlot(int32_t slot);
    void ApplyVolumes();
    void ApplyVolume(PlatformVideoSlot& slot);
    bool OpenVideo(PlatformVideoSlot& slot, const PlatformVideoMetadata& metadata, const char* id, const char* folder);

    std::set<std::pair<void*, FirstFrameListener>> m_firstFrameListeners;
    KySubtitleManager* m_subtitleManager = nullptr;
    std::map<uint32_t, PlatformVideoMetadata> m_metadata;
    PlatformVideoSlot m_slots[kSlotCount];
    float m_volumeFactor = 1.0f;
    float m_focusFactor = 1.0f;
    bool m_initialised = false;
    bool m_shadersReady = false;
    PlatformMixer* m_mixer = nullptr;
    int32_t m_mixerGroup = -1;
};
