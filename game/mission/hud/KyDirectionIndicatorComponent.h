#pragma once

#include <cstdint>

#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntityHandle.h"

class KyGraphicComponent;

// Shows on a spawned entity whether it faces the spawner that made it
// ("directionindicator"): every tick a child clip of the entity's graphic
// (the dot-separated "clip" path) goes to frame 2 when the entity faces its
// spawner and to frame 1 otherwise, also when either entity is gone. The
// spawner components name the spawner through "InformSpawner". An entity
// faces right when its x scale is above 0. Game thread only.
class KyDirectionIndicatorComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "directionindicator";
    static constexpr uint16_t kFrameAway = 1;
    static constexpr uint16_t kFrameFacing = 2;

    explicit KyDirectionIndicatorComponent(int32_t priority = 0);
    ~KyDirectionIndicatorComponent() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    // The base attributes and the text of "clip".
    bool ReadXml(const tinyxml2::XMLElement* element) override;
    void Tick(float dt) override;
    // "InformSpawner" (the spawner's handle, by value or by pointer).
    int32_t HandleMessage(KyEntityMessage& message) override;
    void PostInitialize() override;

    // The frame the indicator shows now.
    uint16_t ChooseFrame() const;

    const char* GetClipPath() const { return m_clipPath.CStr(); }
    const KyEntityHandle& GetSpawner() const { return m_spawner; }

private:
    KyStringFixed<64> m_clipPath;
    KyGraphicComponent* m_graphic = nullptr;
    KyEntityHandle m_spawner;
};
