#pragma once

// Private state of the decal utility, shared by its sources and its tests.

#include <cstdint>
#include <map>
#include <vector>

#include "engine/core/KyAABB.h"
#include "engine/core/KyBounds2D.h"
#include "engine/core/KyCriticalSection.h"
#include "engine/core/KyRandNumGenerator.h"
#include "engine/core/KyRecycledBlocks.h"
#include "engine/core/KySmartPointer.h"
#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyEntityHandle.h"
#include "engine/render/KyDisplayNodeObject.h"
#include "engine/resource/KyMovieClipHandle.h"
#include "game/level/KyDecalUtilityComponent.h"

class KyLayerManager;
class KyRenderContext;
class KyRenderTarget;
class KyRenderer;
class KyTexture;

namespace KyDecalUtility
{
// A receiver as requests and placed decals name it: its entity and the component's serial.
struct ReceiverKey
{
    KyEntityHandle entity;
    uint32_t serial = 0;
    bool operator<(const ReceiverKey& other) const
    {
        if (entity.GetId() != other.entity.GetId())
            return entity.GetId() < other.entity.GetId();
        return serial < other.serial;
    }
};
using ReceiverRef = ReceiverKey;

struct ReceiverRecord
{
    KyDecalReceiverComponent* receiver = nullptr;
    uint32_t typeHash = 0xFFFFFFFFu;
    Math::KyAABB worldBounds;
    float x = 0.0f;
    float y = 0.0f;
};

struct FrameRecord
{
    KyMovieClipHandle clip;
    Math::KyAABB bounds;  // pixels
};

struct MaterialEntry
{
    uint32_t materialHash = 0xFFFFFFFFu;
    KyStringFixed<64> clipName;
    int32_t zOffset = 0;
    uint8_t flags = 0;
    std::vector<FrameRecord> frames;
    Math::KyAABB bounds;  // world units
};

struct TemplateRecord
{
    std::vector<MaterialEntry> entries;
    float cooldown = 0.0f;
    uint32_t receiverTypeHash = 0xFFFFFFFFu;
    Math::KyAABB bounds;
    float timeSinceLast = 0.0f;
};

struct DecalRequest
{
    uint32_t templateId = 0xFFFFFFFFu;
    float x = 0.0f;
    float y = 0.0f;
    float rotation = 0.0f;
    int32_t z = 0;
    bool edged = false;
    bool gore = false;
    uint8_t frameIndex = 0;
    std::vector<ReceiverRef> receivers;
};

// A placed decal: a display node in the default layer.
class Decal : public KyDisplayNodeObject
{
public:
    virtual void ReleaseContent() {}
    virtual int32_t GetAtlasIndex() const { return -1; }
    virtual int32_t GetCellIndex() const { return -1; }
    virtual void SetTexture(KyTexture*) {}

    Math::KyAABB worldBounds;
    ReceiverKey receiverKey;
    bool gore = false;
};

// A decal that shows a live clip instance stopped on one frame.
class MovieClipDecal : public Decal
{
public:
    void ReleaseContent() override;
    KyMovieClipHandle clip;
};

// Three atlases: 0 holds small decals (up to 256 pixels), 1 and 2 large ones.
constexpr int32_t kAtlasCount = 3;
// Every atlas remembers at most this many cells.
constexpr int32_t kAtlasSlots = 64;

struct AtlasLayout
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t cellWidth = 0;
    int32_t cellHeight = 0;
    int32_t cellsPerRow = 0;
};

// What was drawn into one cell, kept so that the cell can be drawn again
// after the device's textures were lost.
struct AtlasSlot
{
    KyMovieClipHandle clip;  // the template's frame clip; id 0: the slot is empty
    Math::KyAABB bounds;     // pixels
    float x = 0.0f;
    float y = 0.0f;
    float rotation = 0.0f;
    std::vector<ReceiverRef> receivers;
};

struct Atlas
{
    KySmartPointer<KyRenderTarget> target;
    int32_t cellCount = 0;
    int32_t byteCount = 0;
    std::vector<uint8_t> occupancy;  // bit i set while cell i is in use
    AtlasSlot slots[kAtlasSlots];
};

// A cell still to be drawn at the next pre-render pass.
struct TextureDraw
{
    KySmartPointer<KyRenderTarget> target;
    int32_t atlas = -1;
    int32_t cellX = 0;
    int32_t cellY = 0;
    int32_t cellWidth = 0;
    int32_t cellHeight = 0;
    KyMovieClipHandle clip;
    Math::KyAABB bounds;  // pixels
    float x = 0.0f;
    float y = 0.0f;
    float rotation = 0.0f;
    std::vector<ReceiverRef> receivers;
};

// A decal drawn as one textured quad showing its atlas cell.
class TextureDecal : public Decal
{
public:
    // A utility holds no more texture decals than its ring: their memory is
    // kept for the next ones, and reserved when the atlases are made.
    KY_RECYCLED_BLOCKS(TextureDecal, 256)

    void Render(KyRenderer* renderer, KyRenderContext* context) override;
    int32_t GetAtlasIndex() const override { return atlasIndex; }
    int32_t GetCellIndex() const override { return cellIndex; }
    void SetTexture(KyTexture* value) override;
    KyTexture* GetTexture() const { return texture.Get(); }

    int32_t atlasIndex = -1;
    int32_t cellIndex = -1;
    KySmartPointer<KyTexture> texture;
    Math::KyAABB uv;  // min u, min v, max u, max v
};

// The renderer's stencil state of the silhouette pass, looked up when a
// utility starts (-1 when none); texture decals draw under it.
extern int32_t g_silhouetteStencil;
}  // namespace KyDecalUtility

struct KyDecalUtilityState
{
    KyLayerManager* layers = nullptr;
    const KyDecalLibrary* library = nullptr;
    KyCriticalSection lock;
    int32_t lockDepth = 0;
    std::vector<KyDecalUtility::ReceiverRecord> receivers;
    bool gridStale = true;

    // Ring of placed decals: head is the oldest, tail the next free slot.
    std::vector<KySmartPointer<KyDecalUtility::Decal>> ring;
    int32_t count = 0;
    int32_t head = 0;
    int32_t tail = 0;

    std::vector<KyDecalUtility::DecalRequest> pending;
    // The receiver lists of requests already placed, for the next requests.
    std::vector<std::vector<KyDecalUtility::ReceiverRef>> spareReceiverLists;
    std::map<uint32_t, KyDecalUtility::TemplateRecord> templates;
    std::map<KyDecalUtility::ReceiverKey, std::vector<KySmartPointer<KyDecalUtility::Decal>>> receiverDecals;

    bool gridBuilt = false;
    float gridWidth = 0.0f;
    float gridHeight = 0.0f;
    float originX = 0.0f;
    float originY = 0.0f;
    float cellWidth = 0.0f;
    float cellHeight = 0.0f;
    int32_t columns = 0;
    int32_t rows = 0;
    // Indices into receivers; refilled whenever the receiver list changes so
    // that no cell ever names a moved or erased record.
    std::vector<uint32_t> cells[KyDecalUtilityComponent::kGridColumns * KyDecalUtilityComponent::kGridRows];

    KyRandNumGenerator<KyRandomSeed> random;

    // Texture decals: the atlases and the cells still to be drawn.
    KyRenderer* renderer = nullptr;
    bool deviceCallbacks = false;
    // "ChatStencilStateClearStencil", "...WriteStencil", "...TestStencil", "kStencilSilhouetteObject".
    int32_t stencils[4] = {-1, -1, -1, -1};
    // Back-buffer width and texture limits the atlases were last made for.
    uint32_t atlasRequest[3] = {0, 0, 0};
    KyDecalUtility::AtlasLayout layouts[KyDecalUtility::kAtlasCount];
    KyDecalUtility::Atlas atlases[KyDecalUtility::kAtlasCount];
    std::vector<KyDecalUtility::TextureDraw> textureDraws;
};

namespace KyDecalUtility
{
// Enters the utility's re-entrant lock and counts the nesting.
class StateLock
{
public:
    explicit StateLock(KyDecalUtilityState& state) : m_state(state)
    {
        m_state.lock.Enter();
        ++m_state.lockDepth;
    }
    ~StateLock()
    {
        --m_state.lockDepth;
        m_state.lock.Leave();
    }
    StateLock(const StateLock&) = delete;
    StateLock& operator=(const StateLock&) = delete;

private:
    KyDecalUtilityState& m_state;
};

// Result codes of decal creation.
enum CreateCode : int32_t
{
    kCreateOk = 0,
    kCreateNoReceiver = 1,
    kCreateNoTemplate = 2,
    kCreateNoMaterial = 3,
    kCreateNoCell = 4,
};

// True when atlas cells can be had at all (a device made the atlases).
bool HasAtlases(const KyDecalUtilityState& s);
// The atlas a material entry's decals go to and a free cell in it (the lowest
// index, now taken); -1 when that atlas has no free cell.
int32_t TakeCell(KyDecalUtilityState& s, const MaterialEntry& entry, int32_t& atlas);
// The node of a taken cell, its texture and UVs; fills the draw and the
// atlas slot with the frame drawn at the fitted point (x, y).
TextureDecal* MakeTextureDecal(KyDecalUtilityState& s, int32_t atlas, int32_t cell, const FrameRecord& frame,
                               const DecalRequest& request, float x, float y, bool masked, TextureDraw& draw);
// Receiver lists passed from placed requests and drawn cells to the next
// ones, so that placing a decal finds its lists' room: Take gives a spare (or
// an empty list), Give keeps a list's room (up to one a pending request).
std::vector<ReceiverRef> TakeReceiverList(KyDecalUtilityState& s);
void GiveReceiverList(KyDecalUtilityState& s, std::vector<ReceiverRef>&& list);
// Room for the receivers of the atlases' slots and of the first requests,
// made once the atlases are.
void ReserveDecalRoom(KyDecalUtilityState& s);
// Gives the cell of a texture decal back and empties its slot.
void FreeCell(KyDecalUtilityState& s, int32_t atlas, int32_t cell);
void ReleaseAtlases(KyDecalUtilityState& s);
}  // namespace KyDecalUtility
