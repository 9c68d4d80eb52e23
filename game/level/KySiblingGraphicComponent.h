#pragma once

#include <cstdint>

#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/resource/KyMovieClipHandle.h"

class KyMovieClipObject;

// A second clip of the entity ("siblinggraphic") that lives in the game's
// default screen layer instead of under the entity node: every "PostTick" it
// takes the entity's position (not its scale or rotation) and is drawn at the
// entity's depth plus its own offset, in front of or behind other entities
// independently of the entity's own children. Game thread only.
class KySiblingGraphicComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "siblinggraphic";
    static constexpr int32_t kDefaultLayer = 1;

    explicit KySiblingGraphicComponent(int32_t priority = 0) : KyComponentBase(priority) {}
    ~KySiblingGraphicComponent() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    bool ReadXml(const tinyxml2::XMLElement* element) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;

    // Instances the clip into the default layer; nothing without an asset, an
    // entity or a registered export.
    void CreateGraphic();
    KyMovieClipObject* GetClip() const;
    int32_t GetDepthOffset() const { return m_depthOffset; }
    int32_t GetPlayMode() const { return m_playMode; }
    bool IsWorldSpace() const { return m_worldSpace; }
    bool IsOccluder() const { return m_occluder; }

private:
    void Follow();

    KyStringFixed<64> m_asset;
    KyMovieClipHandle m_clip;
    int32_t m_depthOffset = 0;
    int32_t m_playMode = 4;
    bool m_worldSpace = true;
    bool m_occluder = true;
};
