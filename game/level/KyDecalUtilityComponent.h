#pragma once

#include <cstdint>
#include <memory>

#include "engine/entity/KyComponentBase.h"
#include "engine/render/KyColorTransform.h"

class KyDecalLibrary;
class KyDecalReceiverComponent;
class KyDisplayNodeObject;
struct KyDecalUtilityState;
struct KyLevelRange;
namespace KyDecalMessageDefs
{
struct MessageData;
}

// Owns every decal of the level ("decalutility" on "Level.DecalUtilEntity"):
// keeps the registry and spatial grid of decal receivers, turns "CreateDecal"
// requests into decal nodes once per tick and keeps the newest 128 of them in
// a ring, evicting the oldest. Decal templates come from the decal library
// once the level's animations are loaded.
class KyDecalUtilityComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "decalutility";
    static constexpr int32_t kRingCapacity = 128;
    static constexpr int32_t kGridColumns = 32;
    static constexpr int32_t kGridRows = 8;
    static constexpr int32_t kMaxCandidates = 16;
    static constexpr int32_t kMaxMaterials = 8;

    explicit KyDecalUtilityComponent(int32_t priority = 0);
    ~KyDecalUtilityComponent() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;

    // Stores the tint of decals whose material asks for it and applies it to
    // every decal already placed.
    void SetDecalColorTransform(const KyColorTransform& color);
    const KyColorTransform& GetDecalColorTransform() const { return m_decalColor; }

    // Template records from the library (null: the game's library).
    void BuildTemplates(const KyDecalLibrary* library);
    void RegisterReceiver(KyDecalReceiverComponent* receiver);
    void UnregisterReceiver(KyDecalReceiverComponent* receiver);
    // positions: new x, new y, old x, old y. 1 when the grid is stale, 2 when placed decals moved.
    int32_t HandleReceiverTeleported(KyDecalReceiverComponent* receiver, const float* positions);
    // Hides receiver-only entities and builds the grid over the range (the current level's when null).
    void HandleSectionEntitiesCreated(const KyLevelRange* range);
    void DropGrid();
    // Queues a decal; false when no template, cooldown, receiver, depth, material or frame fits.
    bool HandleCreateDecalMessage(const KyDecalMessageDefs::MessageData& data);
    void UpdatePendingDecals();
    void PostTick(float dt);
    void ClearDecals();
    void SetGoreEnabled(bool enabled);

    // Inspection.
    int32_t GetDecalCount() const;
    int32_t GetRingCapacity() const;
    // age 0 is the oldest decal in the ring; null past the count.
    KyDisplayNodeObject* GetDecal(int32_t age) const;
    size_t GetPendingCount() const;
    size_t GetReceiverCount() const;
    bool IsGridBuilt() const;
    // Receivers listed in one grid cell (column + row x 32).
    size_t GetGridCellSize(int32_t cell) const;
    KyDecalUtilityState& GetState() { return *m_state; }

private:
    // Drops requests, the grid, every placed decal and the template clips.
    void ReleaseAll();

    std::unique_ptr<KyDecalUtilityState> m_state;
    KyColorTransform m_decalColor;
};
