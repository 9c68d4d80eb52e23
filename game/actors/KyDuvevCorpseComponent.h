#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/core/KyVector2.h"
#include "engine/entity/KyComponentBase.h"
#include "game/actors/KyEquipmentDisplayData.h"
#include "game/online/KyInformPaletteMessage.h"

// What the death state hands a new corpse: the dead alien's equipment, its
// palettes, display scale, last velocity and user (-1 for a faux alien).
struct KyDuvevCorpseSetupInfo
{
    std::vector<KyEquipmentDisplayData> equipment;
    std::vector<KyPaletteHandle> palettes;
    Math::KyVector2 scale{1.0f, 1.0f};
    Math::KyVector2 velocity;
    int32_t userIndex = -1;
};

// The body an alien leaves behind ("aliencorpse"): it wears the dead alien's
// equipment and palettes, is thrown with its last velocity, plays its fall
// ("up", "down", "land"), slides to a stop and removes itself 20 seconds
// after it landed, or at once when its user leaves the game.
class KyDuvevCorpseComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "aliencorpse";
    static constexpr float kRemoveTime = 20.0f;
    // The horizontal slide brakes by this many units a second, every second.
    static constexpr float kBraking = 20.0f;
    // The gravity factor the slow changes.
    static constexpr int32_t kSlowGravitySlot = 0;

    enum ePhase : int32_t
    {
        kRising = 0,
        kFalling = 1,
        kLanded = 2
    };

    explicit KyDuvevCorpseComponent(int32_t priority = 0) : KyComponentBase(priority) {}

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    // "slowamount" (percent of gravity while slowed), "slowtime", "upwardspeed".
    bool ReadXml(const tinyxml2::XMLElement* element) override;
    void Tick(float dt) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;

    // Once, right after the death state created the corpse.
    void Setup(const KyDuvevCorpseSetupInfo& info);

    int32_t GetPhase() const { return m_phase; }
    float GetSlowTimer() const { return m_slowTimer; }
    float GetRemoveTimer() const { return m_removeTimer; }
    float GetSlowAmount() const { return m_slowAmount; }
    int32_t GetUserIndex() const { return m_userIndex; }
    bool IsRemoveRequested() const { return m_removeRequested.load(); }

private:
    void ApplySlow(bool start);
    void HideExtras();
    void Subscribe(bool subscribe);

    int32_t m_phase = kRising;
    uint16_t m_downFrame = 0;
    uint16_t m_landFrame = 0;
    float m_slowTimer = -1.0f;
    float m_removeTimer = kRemoveTime;
    float m_slowAmount = -1.0f;
    float m_slowTime = 0.0f;
    float m_upwardSpeed = 0.0f;
    int32_t m_userIndex = -1;
    std::atomic<bool> m_removeRequested{false};
};
