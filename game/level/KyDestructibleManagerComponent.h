#pragma once

#include <cstdint>

#include "engine/core/KyVector2.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/render/KyColorTransform.h"

class KyComponentCollision;
class KyDestructibleLibrary;
class KyLayerManager;
struct KyDestructibleItem;

// The level's debris ("destructiblemanager", on the level's utility entity):
// a "Destructible.Spawn" becomes a burst of short-lived physics entities with
// a graphic, thrown from the break point. Cosmetic and local: every draw is
// non-deterministic and nothing is replicated.
class KyDestructibleManagerComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "destructiblemanager";
    // Debris collides as its own category with the level's ground only.
    static constexpr uint16_t kDebrisCategory = 0x0400;
    static constexpr uint16_t kDebrisMask = 0x0007;
    // Most pieces one spawn makes, whatever the template asks.
    static constexpr int32_t kMaxPiecesPerSpawn = 64;

    explicit KyDestructibleManagerComponent(int32_t priority = 0) : KyComponentBase(priority) {}

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;

    // The pieces of the template; returns how many were made.
    int32_t SpawnDestructible(const char* name, const Math::KyVector2& point, const Math::KyVector2& parentVelocity);
    // One debris entity of the item; null when it cannot be made.
    KyEntity* SpawnItem(const KyDestructibleItem& item, const Math::KyVector2& point,
                        const Math::KyVector2& parentVelocity);
    // The item's collision component, or null for an item without a shape.
    static KyComponentCollision* CreateItemCollision(const KyDestructibleItem& item);

    const KyDestructibleLibrary* m_library = nullptr;
    KyLayerManager* m_layers = nullptr;
    KyColorTransform m_tint;
};
