#pragma once

#include <cstdint>

#include "engine/core/KyHash.h"
#include "engine/entity/KyComponentBase.h"
#include "game/data/KyStatusEffectTypes.h"

// Turns its entity into a lightning rod ("lightningrod"): buffs and status
// effects give it their lightning data, the handles it works for and a mode,
// and switch it on and off. It does not search for or strike targets yet.
class KyLightningRodComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "lightningrod";

    explicit KyLightningRodComponent(int32_t priority = 0) : KyComponentBase(priority) {}

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    // Base fields and the configuration; the copy starts switched off.
    static KyComponentBase* Clone(const KyComponentBase* source);

    // Answers "ActivateLightningRod" (bool on) and
    // "StatusEffectChangeWeaponAttacker" (const handle, const hash).
    int32_t HandleMessage(KyEntityMessage& message) override;

    // Switches the rod on again; true when its data can strike anything.
    bool Activate();

    void SetLightningRodData(const KyLightningRodData& data) { m_data = data; }
    const KyLightningRodData& GetLightningRodData() const { return m_data; }
    void SetHandles(const KyEntityHandle& rod, const KyEntityHandle& attacker)
    {
        m_rod = rod;
        m_attacker = attacker;
    }
    const KyEntityHandle& GetRodHandle() const { return m_rod; }
    const KyEntityHandle& GetAttacker() const { return m_attacker; }
    void SetRemaining(const KyEntityHandle& handle) { m_remaining = handle; }
    void SetWeaponId(KyHash weaponId) { m_weaponId = weaponId; }
    KyHash GetWeaponId() const { return m_weaponId; }
    void SetStatusHash(KyHash status) { m_status = status; }
    void SetMode(int32_t mode) { m_mode = mode; }
    int32_t GetMode() const { return m_mode; }
    void SetAddedByBuff(bool added) { m_addedByBuff = added; }
    bool IsAddedByBuff() const { return m_addedByBuff; }
    bool IsOn() const { return m_on; }

private:
    KyLightningRodData m_data;
    KyEntityHandle m_rod;
    KyEntityHandle m_attacker;
    KyEntityHandle m_remaining;
    KyHash m_weaponId;
    KyHash m_status;
    int32_t m_mode = 0;
    bool m_addedByBuff = false;
    bool m_on = false;
};
