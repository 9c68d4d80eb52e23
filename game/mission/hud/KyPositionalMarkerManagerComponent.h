#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyRandomRange.h"
#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntityHandle.h"
#include "engine/entity/messages/KyPositionalMarkerMessage.h"

class KyLayerManager;

// Ground positions chosen around the owner and small marker entities spawned
// at them on request ("positionalmarkermanager"; the mothership's arms use
// it). The owner's authority chooses the positions and sends them to the
// other peers as network events of this component, so every machine knows the
// same ones; each machine spawns and clears its own marker entities. At most
// 128 markers exist at once. Game thread only.
//
// Messages: "RequestMarkers" (argument: a KyRequestPositionalMarkersData
// pointer), "ClearAllMarkers", "ClearMarker" (argument: the marker's
// KyEntityHandle), "GetPositionalMarkers" and "GetRequestedPositionalMarkers"
// (argument: a std::vector<KyPositionalMarkerInstanceData>* appended to),
// "RequestSpawnMarker" (argument: the request id; result: an optional
// KyEntityHandle* set to the new marker).
class KyPositionalMarkerManagerComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "positionalmarkermanager";
    static constexpr int32_t kMaxMarkers = 128;
    static constexpr int32_t kMarkerLayer = 1;
    // Network events of this component (first byte of the payload).
    static constexpr uint8_t kEventClearRequested = 0;
    static constexpr uint8_t kEventAddRequested = 1;
    // The most positions one request chooses: a request sends them in one
    // network frame, with the clear before them, and a peer reads at most 64
    // events of one frame.
    static constexpr uint32_t kMaxRequested = 63;

    struct RequestedMarker
    {
        uint32_t id = 0;
        float x = 0.0f;
        float y = 0.0f;
    };

    explicit KyPositionalMarkerManagerComponent(int32_t priority = 0);
    ~KyPositionalMarkerManagerComponent() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    bool ReadXml(const tinyxml2::XMLElement* element) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;

    // A marker entity at (x, y, z) in the default layer at the depth; the
    // empty handle when all 128 are in use.
    KyEntityHandle SpawnMarker(float x, float y, float z, int32_t depth);
    // The per-tick work: clears, then (on a peer) the authority's positions.
    bool HandlePostTick();
    // Chooses the positions (authority only) and sends them to the peers;
    // false when the owner is not owned here.
    bool HandleRequestMarkers(const KyRequestPositionalMarkersData& request);
    // Takes in the positions the authority sent, in frame order.
    void ApplyNetEvents();

    const char* GetMarkerClip() const { return m_markerClip.CStr(); }
    const std::vector<RequestedMarker>& GetRequested() const { return m_requested; }
    const std::vector<uint8_t>& GetUsedSlots() const { return m_usedSlots; }
    const std::vector<uint8_t>& GetFreeSlots() const { return m_freeSlots; }

private:
    void ClearAllMarkerEntities();
    void ClearPendingMarkers();
    void SendRequestedMarkers();
    void ApplyNetEvent(const uint8_t* data, size_t size);
    void Subscribe(bool subscribe);

    KyLayerManager* m_layerManager = nullptr;
    KyPositionalMarkerInstanceData m_markers[kMaxMarkers];
    KyStringFixed<64> m_markerClip;
    std::vector<uint8_t> m_freeSlots;
    std::vector<uint8_t> m_usedSlots;
    std::vector<RequestedMarker> m_requested;
    std::vector<KyEntityHandle> m_pendingClears;
    bool m_clearAll = false;
    uint32_t m_nextEventFrame = 0;
};
