#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/entity/KyComponentBase.h"
#include "engine/entity/messages/KyStatModifier.h"
#include "game/actors/KyEquipmentDisplayData.h"

namespace KyDamageMessage
{
struct KyShieldDamageDataStruct;
}
using KyShieldDamageDataStruct = KyDamageMessage::KyShieldDamageDataStruct;

// A pool of armour that soaks up damage before the character's health does
// ("armor"). Granted by the stat "armor" (which also puts on the armour's own
// modifiers and saves the equipment look it replaces); worn down through
// "ApplyShieldDamage"; when used up it breaks: modifiers off, the old look
// back, destroy sound and particle. Peers learn the value by snapshot.
class KyArmorComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "armor";

    explicit KyArmorComponent(int32_t priority = 0) : KyComponentBase(priority) {}
    ~KyArmorComponent() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    // The configuration; the saved look starts empty.
    static KyComponentBase* Clone(const KyComponentBase* source);

    // "health", "destroyeffect", "destroysound", "modifiers"/"modifier".
    bool ReadXml(const tinyxml2::XMLElement* element) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    KY_HANDLED_MESSAGES_DECLARATION
    // Mode 0 always writes serial and armour (unless the serial is 0); other
    // modes only after a break.
    bool ToSnapshot(KyOutputStream& stream, int32_t mode) override;
    // Refuses a cut stream or a value that is not finite.
    bool FromSnapshot(KyInputStream& stream) override;

    float GetArmor() const { return m_armor; }
    void SetArmor(float armor) { m_armor = armor; }
    const std::vector<KyStatModifier>& GetModifiers() const { return m_modifiers; }
    const std::vector<KyEquipmentDisplayData>& GetSavedDisplay() const { return m_savedDisplay; }

    // The part of a hit the armour takes, with damage lowered in place; the
    // armour is worn down unless estimate is set. False when it takes no part.
    bool Absorb(KyShieldDamageDataStruct& hit, const KyEntityHandle& attacker, bool estimate);

private:
    void BreakArmor(const KyEntityHandle& attacker);
    void PlayArmorDestroy();
    void RestoreDisplay();

    float m_armor = 0.0f;
    std::atomic<bool> m_brokenSinceSnapshot{false};
    std::vector<KyStatModifier> m_modifiers;
    std::vector<KyEquipmentDisplayData> m_savedDisplay;
    KyStringFixed<64> m_destroyEffect;
    KyStringFixed<64> m_destroySound;
};
