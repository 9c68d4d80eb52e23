#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "engine/core/KyVector2.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/resource/KyMovieClipHandle.h"

class KyMovieClipRef;

// Sticks small clips onto a character where it was hit
// ("stickyitemcontainer") and keeps them placed around an anchor clip of the
// character's graphic. Items come in groups keyed by a hash, each a fixed ring
// of slots sized by its first request; removal takes items in the order they
// were placed.
class KyStickyItemContainerComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "stickyitemcontainer";

    struct Slot
    {
        KyMovieClipHandle clip;
        Math::KyVector2 offset;  // world units from the anchor
    };
    struct Ring
    {
        std::vector<Slot> slots;
        uint32_t addCursor = 0;
        uint32_t removeCursor = 0;
    };

    explicit KyStickyItemContainerComponent(int32_t priority = 0) : KyComponentBase(priority) {}
    ~KyStickyItemContainerComponent() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    // The placement settings; the rings start empty.
    static KyComponentBase* Clone(const KyComponentBase* source);

    // "placeclip" (required), "placeminradius", "placemaxradius",
    // "placeanglevariance".
    bool ReadXml(const tinyxml2::XMLElement* element) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    KY_HANDLED_MESSAGES_DECLARATION
    void RemoveEntity() override;
    void PostInitialize() override;

    void AddStickyItem(uint32_t key, const char* clipName, const Math::KyVector2& point, uint32_t count);
    void RemoveStickyItems(uint32_t key, const char* particleName, uint32_t count);
    void RemoveAll(uint32_t key);
    // Moves every item with the anchor.
    void UpdatePositions();

    const Ring* FindRing(uint32_t key) const;
    void SetPlacement(float minRadius, float maxRadius, float angleVariance)
    {
        m_placeMinRadius = minRadius;
        m_placeMaxRadius = maxRadius;
        m_placeAngleVariance = angleVariance;
    }

private:
    bool FindAnchor(KyMovieClipRef& anchor) const;

    std::map<uint32_t, Ring> m_rings;
    KyStringFixed<64> m_placeClip;
    float m_placeMinRadius = 0.5f;
    float m_placeMaxRadius = 0.5f;
    float m_placeAngleVariance = 0.0f;
    bool m_subscribed = false;
};
