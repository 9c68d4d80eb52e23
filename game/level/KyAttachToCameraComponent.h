#pragma once

#include <cstdint>

#include "engine/core/KyBounds2D.h"
#include "engine/entity/KyComponentBase.h"

// Keeps its entity ("attachtocamera") at the camera's x every frame and, by
// its vertical mode, at the camera's y or with its graphics' top on the
// level's top ("anchorminy") or their bottom on the level's bottom
// ("anchormaxy").
class KyAttachToCameraComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "attachtocamera";

    enum Mode : int32_t
    {
        kModeAttach = 0,
        kModeAnchorMinY = 1,
        kModeAnchorMaxY = 2,
    };

    explicit KyAttachToCameraComponent(int32_t priority = 0) : KyComponentBase(priority) {}

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    bool ReadXml(const tinyxml2::XMLElement* element) override;
    // "PostTick": follows the camera; 0 without entity, camera or level.
    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;

    int32_t Follow();
    int32_t GetHorizontalMode() const { return m_horizontalMode; }
    int32_t GetVerticalMode() const { return m_verticalMode; }
    int32_t GetDepth() const { return m_depth; }
    // The graphics' box relative to the entity's position.
    void SetGraphicBounds(const KyBounds2D& bounds) { m_bounds = bounds; }

private:
    KyBounds2D m_bounds;
    int32_t m_depth = 0;
    int32_t m_horizontalMode = kModeAttach;
    int32_t m_verticalMode = kModeAttach;
};
