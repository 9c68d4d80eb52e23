#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <vector>

#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/messages/KyStatModifier.h"
#include "engine/resource/KyMovieClipHandle.h"

class KyParticleEffect;
struct KyPowerupData;

// The timed power-ups a player character carries ("powerupcontainer"). Every
// container hears each dispensed power-up ("CharacterAttachPowerup") and
// decides by itself: it refuses while its gather cool-down runs or its
// character is dead; a power-up of a frame it already carries only extends
// that one. A carried power-up puts its stat modifiers on the character and
// shows its clip and particle effect until its time runs out or the
// character dies. Nothing of it is replicated.
class KyPowerupContainerComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "powerupcontainer";
    static constexpr const char* kPickupGraphic = "fx.poweruppickup";
    // Where the pickup graphic shows without a source body: above the character's origin.
    static constexpr float kPickupGraphicRise = 0.625f;

    struct ActivePowerup
    {
        std::vector<KyStatModifier> modifiers;
        KyMovieClipHandle clip;
        KyParticleEffect* effect = nullptr;
        KyStringFixed<64> particleName;
        KyStringFixed<64> pickupSoundName;
        float remaining = 0.0f;
        int32_t frame = 0;
    };

    explicit KyPowerupContainerComponent(int32_t priority = 0) : KyComponentBase(priority) {}
    ~KyPowerupContainerComponent() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    bool ReadXml(const tinyxml2::XMLElement* element) override;
    void Tick(float dt) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    KY_HANDLED_MESSAGES_DECLARATION
    void RemoveEntity() override;
    void PostInitialize() override;

    // True when the power-up was taken or extended.
    bool OnAttachPowerup(const KyPowerupData& powerup, const KyEntityHandle& source);
    void UpdatePowerups(float dt);
    void RemoveAllPowerups();

    const std::list<ActivePowerup>& GetPowerups() const { return m_powerups; }
    uint32_t GetPowerupCount() const { return m_powerupCount; }
    float GetGatherCooldown() const { return m_gatherCooldown; }
    float GetGatherCooldownRemaining() const { return m_gatherCooldownRemaining; }
    bool CanGather() const { return m_canGather; }
    bool AreVisualsOn() const { return m_visualsOn.load(); }

private:
    void CreatePickupEffect(const KyEntityHandle& source, int32_t frame);
    KyParticleEffect* SpawnEffect(const char* name);
    void RemoveEffect(ActivePowerup& entry);
    void TakeOff(ActivePowerup& entry);

    std::list<ActivePowerup> m_powerups;
    uint32_t m_powerupCount = 0;
    float m_gatherCooldownRemaining = 0.0f;
    float m_gatherCooldown = 0.0f;
    bool m_canGather = false;
    std::atomic<bool> m_visualsOn{true};
};
