#pragma once

#include <cstdint>

#include "engine/core/KyStringFixed.h"
#include "engine/core/KyRecycledBlocks.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/media/KySoundTypes.h"
#include "game/data/KyPositionalAudioSettings.h"

// An entity's voice ("soundemitter"): plays the sounds its components ask for
// with "RequestPlaySound", placed by the camera (volume falls with distance,
// pan follows the horizontal offset), keeps up to four of them following the
// entity, stops them on request and plays an optional ambient sound for the
// entity's whole life.
class KySoundEmitterComponent : public KyComponentBase
{
public:
    // Made and deleted in bursts with the projectiles: the memory of the
    // last ones deleted is kept for the next.
    KY_RECYCLED_BLOCKS(KySoundEmitterComponent, 2048)

    static constexpr const char* kTypeName = "soundemitter";
    static constexpr uint32_t kMaxTrackedSounds = 4;

    explicit KySoundEmitterComponent(int32_t priority = 0);

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    // Base fields, the ambient sound and the six settings.
    static KyComponentBase* Clone(const KyComponentBase* source);

    bool ReadXml(const tinyxml2::XMLElement* element) override;
    bool WriteXml(tinyxml2::XMLElement* element) override;
    // Moves the tracked sounds with the entity; a tick with none does nothing,
    // on any thread (one with sounds is left to the game thread).
    void Tick(float dt) override;
    bool TicksOnAnyThread() const override { return true; }
    int32_t HandleMessage(KyEntityMessage& message) override;
    KY_HANDLED_MESSAGES_DECLARATION
    // Does nothing on "PostTick".
    bool ReceivesPostTick() const override { return false; }
    void RemoveEntity() override;
    void PostInitialize() override;

    // Keeps the sound following the entity; false (logged) when four are kept already.
    bool AddTrackedSound(const KySoundPlayHandle& handle, bool looping, const char* name);
    // Volume and pan for the entity's place relative to the active camera;
    // false without an entity or camera.
    bool ComputeVolumeAndPan(float& volume, float& pan);
    // Starts the sound at the entity's volume and pan; (-1, -1) when nothing started.
    KySoundPlayHandle PlayPositionalSound(const char* name, bool looping);

    // Volume and pan for an offset (dx, dy) from the listener under the settings.
    static void VolumeAndPanForOffset(const KyPositionalAudioSettings& settings, float dx, float dy, float& volume,
                                      float& pan);

    const KyPositionalAudioSettings& GetSettings() const { return m_settings; }
    uint32_t GetTrackedCount() const { return m_trackedCount; }
    // The volume and pan last applied to a tracked sound.
    float GetLastVolume() const { return m_lastVolume; }
    float GetLastPan() const { return m_lastPan; }
    const KySoundPlayHandle& GetTrackedHandle(uint32_t index) const { return m_tracked[index].handle; }
    bool SetPropertyString(uint32_t property, const char* text);
    bool GetPropertyString(uint32_t property, KyStringFixed<64>& text) const;

private:
    struct TrackedSound
    {
        KySoundPlayHandle handle;
        uint8_t looping = 0;
    };
    void DropTracked(uint32_t index);
    // The game's settings, or the built-in defaults without any.
    static KyPositionalAudioSettings GlobalSettings();

    KyPositionalAudioSettings m_settings;
    KyStringFixed<64> m_ambientSound;
    TrackedSound m_tracked[kMaxTrackedSounds];
    uint32_t m_trackedCount = 0;
    float m_lastVolume = 0.0f;
    float m_lastPan = 0.0f;
};
