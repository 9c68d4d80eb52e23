#pragma once

#include <cstdint>

#include "engine/core/KyHash.h"
#include "engine/core/KyVector3.h"
#include "engine/entity/KyComponentBase.h"
#include "game/actors/KyLightningRodArc.h"
#include "game/data/KyStatusEffectTypes.h"

// Turns its entity into a lightning rod ("lightningrod"): while on, it looks
// around the rod entity every so often for an enemy in range and strikes the
// first one found with an arc, dealing damage at a fixed interval for a
// while. The machine that owns the rod entity decides when it searches and
// whom it strikes and tells the others (game message 84); the others follow
// the states they receive ("InformLightningRodState").
class KyLightningRodComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "lightningrod";
    // How often a rod with nothing in range searches again.
    static constexpr float kSearchInterval = 0.0625f;

    enum State : int32_t
    {
        kStateIdle = 0,
        kStateSearching = 1,
        kStateStriking = 2,
        kStateStarting = 3,
    };

    explicit KyLightningRodComponent(int32_t priority = 0) : KyComponentBase(priority) {}

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    // The attachment height and the volume-average flag only.
    static KyComponentBase* Clone(const KyComponentBase* source);

    // "attachmenty" and "usevolumetypeaverage".
    bool ReadXml(const tinyxml2::XMLElement* element) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    // Subscribes to "PostTick" and sets the arc up from the data.
    void PostInitialize() override;
    void SetEntity(const KyEntityHandle& handle) override;

    // On the rod entity's own machine: starts searching and tells the others.
    // True when it did.
    bool Activate();
    // On the rod entity's own machine: back to idle, and tells the others.
    void Deactivate();
    void StartSearching();
    void StartStrike(const KyEntityHandle& target);
    // One "PostTick" of the state machine.
    void UpdateRod(float dt);

    // The category and mask words of the target search; {0, 0}: no targets.
    void GetTargetFilter(uint16_t& category, uint16_t& mask) const;
    // The point an arc starts or ends at; false when the entity does not exist.
    static bool GetStrikePoint(const KyEntityHandle& handle, bool useVolumeAverage, float height,
                               Math::KyVector3& out);

    void SetLightningRodData(const KyLightningRodData& data) { m_data = data; }
    const KyLightningRodData& GetLightningRodData() const { return m_data; }
    void SetHandles(const KyEntityHandle& rod, const KyEntityHandle& attacker)
    {
        m_rod = rod;
        m_attacker = attacker;
    }
    const KyEntityHandle& GetRodHandle() const { return m_rod; }
    const KyEntityHandle& GetAttacker() const { return m_attacker; }
    const KyEntityHandle& GetTarget() const { return m_target; }
    void SetRemaining(const KyEntityHandle& handle) { m_target = handle; }
    void SetWeaponId(KyHash weaponId) { m_weaponId = weaponId; }
    KyHash GetWeaponId() const { return m_weaponId; }
    // The id the state messages carry.
    void SetStatusHash(KyHash rodId) { m_rodId = rodId; }
    // The buff's start request: the rod starts on its next tick.
    void SetMode(int32_t mode)
    {
        m_mode = mode;
        m_state = mode;
    }
    int32_t GetMode() const { return m_mode; }
    int32_t GetState() const { return m_state; }
    float GetTimer() const { return m_timer; }
    void SetAddedByBuff(bool added) { m_addedByBuff = added; }
    bool IsAddedByBuff() const { return m_addedByBuff; }
    bool IsOn() const { return m_state != kStateIdle; }
    const KyLightningRodArc& GetArc() const { return m_arc; }
    uint32_t GetStrikeCount() const { return m_strikes; }

private:
    bool IsRodLocal() const;
    bool GetEndpoints(Math::KyVector3& source, Math::KyVector3& target) const;
    void Strike(const Math::KyVector3& source, const Math::KyVector3& target);
    void SendState(int32_t state) const;

    KyLightningRodData m_data;
    KyLightningRodArc m_arc;
    KyEntityHandle m_rod;
    KyEntityHandle m_attacker;
    KyEntityHandle m_target;
    KyHash m_weaponId;
    KyHash m_rodId;
    int32_t m_state = kStateIdle;
    int32_t m_mode = 0;
    float m_timer = 0.0f;
    float m_strikeTimer = 0.0f;
    float m_attachmentY = 1.0f;
    uint32_t m_strikes = 0;
    bool m_addedByBuff = false;
    bool m_useVolumeAverage = true;
};
