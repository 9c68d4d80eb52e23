#pragma once

// Private state of the decal utility, shared by its sources and its tests.

#include <cstdint>
#include <map>
#include <vector>

#include "engine/core/KyAABB.h"
#include "engine/core/KyBounds2D.h"
#include "engine/core/KyCriticalSection.h"
#include "engine/core/KyRandNumGenerator.h"
#include "engine/core/KySmartPointer.h"
#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyEntityHandle.h"
#include "engine/render/KyDisplayNodeObject.h"
#include "engine/resource/KyMovieClipHandle.h"
#include "game/level/KyDecalUtilityComponent.h"

class KyLayerManager;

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
};
