#pragma once

#include <cstdint>
#include <memory>

#include "engine/entity/KyComponentBase.h"
#include "engine/render/KyColorTransform.h"

class KyDecalLibrary;
class KyDecalReceiverComponent;
class KyDisplayNodeObject;
class KyRenderContext;
class KyRenderer;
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
//
// Most decals are texture decals: their clip frame is drawn once, masked by
// the receivers' shapes, into a cell of one of three shared render-target
// atlases ahead of the layers, and the decal then draws that cell as one
// quad. Materials marked "movieclipdecal", and every decal while there is no
// device to hold atlases, keep a live clip instead.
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

    // The renderer whose device holds the atlases (null: none); registers for
    // its device loss and reset, looks up the stencil states and makes the
    // atlases.
    void AttachRenderer(KyRenderer* renderer);
    void DetachRenderer();
    // Atlas layouts from the renderer's back-buffer width (1920 is the
    // reference) within the device's texture limits.
    void CreateAtlases();
    void CreateAtlases(uint32_t backBufferWidth, uint32_t maxTextureWidth, uint32_t maxTextureHeight);
    // Draws the cells of decals created since the last pass into the atlases.
    void RenderPendingTextureDraws(KyRenderer* renderer, KyRenderContext* context);
    void OnDeviceLost();
    // New atlases; every remembered cell is drawn again at the next pass.
    void OnDeviceReset();

    // Inspection.
    int32_t GetDecalCount() const;
    int32_t GetRingCapacity() const;
    // age 0 is the oldest decal in the ring; null past the count.
    KyDisplayNodeObject* GetDecal(int32_t age) const;
    size_t GetPendingCount() const;
    size_t GetPendingTextureDrawCount() const;
    // Cells of an atlas (0 without it).
    int32_t GetAtlasCellCount(int32_t atlas) const;
    size_t GetReceiverCount() const;
    bool IsGridBuilt() const;
    // Receivers listed in one grid cell (column + row x 32).
    size_t GetGridCellSize(int32_t cell) const;
    KyDecalUtilityState& GetState() { return *m_state; }

private:
    // Drops requests, the grid, every placed decal and the template clips.
    void ReleaseAll();
    static void DeviceLostThunk(void* self);
    static void DeviceResetThunk(void* self);

    std::unique_ptr<KyDecalUtilityState> m_state;
    KyColorTransform m_decalColor;
};
