#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/entity/KyComponentBase.h"
#include "engine/media/KySoundTypes.h"
#include "game/online/KyInformPaletteMessage.h"

class KyFlashRenderDelegate;
class KyMovieClipObject;
struct KyKnitBlob;

// "knitspawner": on the mothership's goo spawner, stages the respawn of the
// player characters after a failure. On "RequestStartPostFailSpawn" it lines
// them up at the level entity "knitspawn" and tells each to start its
// post-fail spawn, then releases them one by one at the design delays
// ("RequestSpawnAnim") while the goo loop plays; the sequence winds down an
// alien "born" animation plus one second after the last release. The goo
// blobs "blob1" and "blob2" of its graphic are drawn by clips of its own, in
// their place, so that each can take the palette of the alien being knitted.
class KyKnitSpawnerComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "knitspawner";
    static constexpr const char* kSpawnPointName = "knitspawn";
    static constexpr const char* kGooSound = "sb_mothership_goo_loop";
    static constexpr float kLineSpacing = 0.2f;
    static constexpr float kLineStart = -0.4f;
    static constexpr float kFallbackDelay = 0.1f;
    static constexpr float kFallbackBornTime = 2.5f;
    static constexpr float kBornFramesPerSecond = 60.0f;

    static constexpr int32_t kBlobCount = 2;
    // The parent's frames on which the first and the second blob change colour.
    static constexpr uint16_t kFirstBlobFrame = 1;
    static constexpr uint16_t kSecondBlobFrame = 20;
    // "second colour slot" meaning: switch the second blob's palette off.
    static constexpr int32_t kNoPalette = -2;

    explicit KyKnitSpawnerComponent(int32_t priority = 0);
    ~KyKnitSpawnerComponent() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    bool WriteXml(tinyxml2::XMLElement* element) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;

    bool IsActive() const { return m_active; }
    float GetBornTime() const { return m_bornTime; }
    int32_t GetCurrentSlot() const { return m_currentSlot; }
    int32_t GetColorSlot() const { return m_colorSlot; }
    int32_t GetSecondColorSlot() const { return m_secondColorSlot; }
    // A blob's own clip, its delegate and the palette it draws with (null,
    // null and off before the blob update has found the graphic's child).
    KyMovieClipObject* GetBlobClip(int32_t blob) const;
    KyFlashRenderDelegate* GetBlobDelegate(int32_t blob) const;
    bool IsBlobPaletteOn(int32_t blob) const;
    KyPaletteHandle GetBlobPalette(int32_t blob) const;
    float GetDelayTimer() const { return m_delayTimer; }
    float GetFinishTimer() const { return m_finishTimer; }
    const std::vector<float>& GetDelays() const { return m_delays; }
    // Replaces the release delays (the global settings' list at PostInitialize).
    void SetDelays(const std::vector<float>& delays) { m_delays = delays; }

private:
    void Reset();
    void Start();
    void OnPostTick(float dt);
    void Release();
    void ShowBlobs(bool visible);
    void UpdateBlobs(float dt);
    void SetBlobPalette(KyKnitBlob& blob, int32_t slot);
    void ReleaseBlobs();
    void StopGooSound();
    float DelayAt(int32_t index) const;

    std::vector<float> m_delays;
    float m_bornTime = -1.0f;
    bool m_active = false;
    float m_delayTimer = -1.0f;
    float m_finishTimer = -1.0f;
    float m_animTimer = -1.0f;
    int32_t m_currentSlot = -1;
    int32_t m_pendingSlot = -1;
    int32_t m_colorSlot = -1;
    int32_t m_secondColorSlot = -1;
    int32_t m_delayIndex = 0;
    KySoundPlayHandle m_gooSound;
    std::unique_ptr<KyKnitBlob> m_blobs[kBlobCount];
};
