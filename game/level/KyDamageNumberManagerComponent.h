#pragma once

#include <cstdint>
#include <vector>

#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntityHandle.h"
#include "engine/resource/KyMovieClipHandle.h"

class KyLayerManager;
class KyMovieClipObject;
struct KyColorTransform;
namespace Math
{
class KyVector3;
}

// The floating damage numbers of a level ("damagenumbermanager", on the level's
// utility entity). The health component asks for a number at a world position
// ("SpawnDamageNumber") and may raise it or make it critical while it is shown
// ("UpdateDamageNumber"); the number follows its entity until its clip reaches
// its last frame. At most kSlotCount numbers are shown at once.
class KyDamageNumberManagerComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "damagenumbermanager";
    static constexpr int32_t kSlotCount = 128;
    static constexpr const char* kClipName = "duvev.digits.damage";
    static constexpr const char* kCriticalClipName = "duvev.digits.damage.crit";

    struct Slot
    {
        uint16_t id = 0;  // high byte: generation, low byte: slot index
        KyMovieClipHandle clip;
        KyEntityHandle target;
        float offsetX = 0.0f;
        float offsetY = 0.0f;
        bool critical = false;
    };

    explicit KyDamageNumberManagerComponent(int32_t priority = 0);
    ~KyDamageNumberManagerComponent() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;

    // The new number's id, 0 when no slot is free or its clip cannot be made.
    uint16_t SpawnNumber(uint32_t value, const Math::KyVector3& position, int32_t depth, bool critical,
                         const KyEntityHandle& target, const KyColorTransform& colour);
    // False for a stale or unknown id, or a clip that no longer resolves.
    bool UpdateNumber(uint16_t id, float damage, bool critical);
    // Frees the numbers whose clips are on their last frame and moves the others with their targets.
    void UpdateNumbers();
    // Shows the value on the clip's nested digit clips.
    static void SetDigits(KyMovieClipObject* clip, uint32_t value);
    // The value a number shows for a damage amount (never below 0).
    static uint32_t ShownValue(float damage);

    // Tests and tools: the layer the numbers are drawn on (the game's by default).
    void SetLayerManager(KyLayerManager* layers) { m_layers = layers; }
    const Slot& GetSlot(int32_t index) const { return m_slots[index]; }
    const std::vector<uint8_t>& GetActiveSlots() const { return m_active; }
    size_t GetFreeCount() const { return m_free.size(); }

private:
    void FreeSlotClip(Slot& slot);

    KyLayerManager* m_layers = nullptr;
    Slot m_slots[kSlotCount];
    std::vector<uint8_t> m_free;
    std::vector<uint8_t> m_active;
};
