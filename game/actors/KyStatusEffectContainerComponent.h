#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "engine/entity/KyComponentBase.h"
#include "game/data/KyStatusEffectTypes.h"

namespace KyStatusEffectMessage
{
struct tApplyInfo;
struct tSlowInfo;
}  // namespace KyStatusEffectMessage

// One build-up meter of a status type: the container's record of it.
using KyStatusTracker = KyStatusEffectResistance;

// Where a character's status effects arrive ("statuseffectcontainer"): one
// build-up meter per status type that spawns the effect when full, the list of
// running effect entities (display children, updated every post-tick), the
// eased speed and move slows the effects ask for, and the character's answers
// to the effects' questions (classification, duration and damage scaling).
class KyStatusEffectContainerComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "statuseffectcontainer";

    explicit KyStatusEffectContainerComponent(int32_t priority = 0) : KyComponentBase(priority) {}
    ~KyStatusEffectContainerComponent() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    // The configuration and the trackers; effects and slows start empty.
    static KyComponentBase* Clone(const KyComponentBase* source);

    bool ReadXml(const tinyxml2::XMLElement* element) override;
    bool WriteXml(tinyxml2::XMLElement* element) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    KY_HANDLED_MESSAGES_DECLARATION
    void RemoveEntity() override;
    void PostInitialize() override;

    // The per-frame work: effects, slow easing, meter decay. Nothing when
    // paused or for dt not above 0.
    void Update(float dt);

    const KyStatusTracker* FindTracker(const char* type) const;
    const std::vector<KyEntityHandle>& GetEffects() const { return m_effects; }
    float GetSpeedSlow() const { return m_speed.eased; }
    float GetMoveSlow() const { return m_move.eased; }
    int32_t GetSpeedSlowTarget() const { return m_speed.target; }
    int32_t GetMoveSlowTarget() const { return m_move.target; }
    bool IsDecayActive() const { return m_decayActive; }

private:
    struct SlowChannel
    {
        int32_t target = 0;
        float eased = 0.0f;
        float rate = 0.0f;
    };

    void ApplyStatus(const KyApplyStatusEffect& entry, const KyStatusEffectMessage::tApplyInfo& info);
    void Spawn(const KyStringFixed<64>& name, const KyStatusEffectMessage::tApplyInfo& info);
    void Report(const KyStringFixed<64>& name, const KyStatusEffectMessage::tApplyInfo& info);
    bool OfferRefresh(const KyStringFixed<64>& name, const KyStatusEffectMessage::tApplyInfo& info);
    void ApplySlow(SlowChannel& channel, const KyStatusEffectMessage::tSlowInfo* slow);
    void UpdateSlows();
    void ForwardToEffects(KyEntityMessage& message);
    int32_t HandleProperty(KyEntityMessage& message, bool set);
    KyStatusTracker& TrackerFor(const char* type, bool withDefaults);

    std::map<uint32_t, KyStatusTracker> m_trackers;
    std::vector<KyEntityHandle> m_effects;
    KyStringFixed<64> m_classify;
    int32_t m_adjustDuration = 0;
    int32_t m_statDurationDelta = 0;
    float m_defaultDecayPerSec = 0.0f;
    float m_defaultDecayDelay = 0.0f;
    bool m_decayActive = false;
    bool m_subscribed = false;
    float m_adjustDamagePercent = 0.0f;
    SlowChannel m_speed;
    SlowChannel m_move;
};
