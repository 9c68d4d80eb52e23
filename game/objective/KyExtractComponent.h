#pragma once

#include <cstdint>

#include "engine/core/KyAABB.h"
#include "engine/entity/KyPlaceholderComponent.h"

// The extraction point ("extract") and the game-wide queries over the beam
// box of the current one. Only the current-point reference and the zone
// queries are built; the beam graphic, the players' extraction and the
// component's own properties (kept as XML text) come with the extraction point.
class KyExtractComponent : public KyPlaceholderComponent
{
public:
    static constexpr const char* kTypeName = "extract";
    explicit KyExtractComponent(int32_t priority = 0) : KyPlaceholderComponent(priority) {}
    ~KyExtractComponent() override;
    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    // Makes this point the current one.
    void PostInitialize() override;
    // Removing any extraction point clears the current reference.
    void RemoveEntity() override;

    void SetBeamBox(const Math::KyAABB& box) { m_beamBox = box; }
    const Math::KyAABB& GetBeamBox() const { return m_beamBox; }

    static KyExtractComponent* GetCurrent();
    static void SetCurrent(KyExtractComponent* component);
    // The current beam box holds the point, borders included.
    static bool IsInsideExtractZone(const Math::KyVector2& point);
    // The point's x lies within distance of the beam's centre x (wrapped over
    // the level's range when there is one).
    static bool IsNearExtractZone(const Math::KyVector2& point, float distance);
    // A point near the zone moves to distance from the centre, on its own side.
    static void PushOutOfExtractZone(Math::KyVector2& point, float distance);

private:
    Math::KyAABB m_beamBox;
};
