#pragma once

#include <cstdint>

#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyComponentBase.h"

namespace Math
{
class KyAABB;
}

// An invisible vertical wall that keeps players on one side of it
// ("playerpushwall"). While active it answers "QueryPushWalls" by narrowing the
// allowed area it is handed: a left wall raises its left edge, a right wall
// lowers its right edge. The screen-edge step and the launch pod aim of the
// player control component ask it; the tutorial switches it with
// "SetPushWallActive".
class KyPlayerPushWallComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "playerpushwall";
    // A wall always leaves at least this much room on its open side.
    static constexpr float kMinOpening = 2.0f;

    explicit KyPlayerPushWallComponent(int32_t priority = 0) : KyComponentBase(priority) {}

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    // The base attributes, then "startactive", "leftwall", "usecollisioncenter" and "offsetx".
    bool ReadXml(const tinyxml2::XMLElement* element) override;
    bool WriteXml(tinyxml2::XMLElement* element) override;
    void Tick(float dt) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;

    // Narrows the area (min x, min y, max x, max y) when active.
    void NarrowArea(Math::KyAABB& area) const;
    // A wall at wallX narrows the area: a left wall raises its left edge, a
    // right wall lowers its right edge, leaving at least kMinOpening open.
    static void NarrowAreaAt(Math::KyAABB& area, float wallX, bool leftWall);
    // "StartActive", "LeftWall", "UseCollisionCenter", "OffsetX" (by name hash);
    // false for another name.
    bool SetProperty(uint32_t name, const char* text);
    bool GetProperty(uint32_t name, KyStringFixed<64>& out) const;

    bool IsActive() const { return m_active; }
    bool IsLeftWall() const { return m_leftWall; }
    float GetWallX() const { return m_wallX; }

private:
    void Subscribe(bool subscribe);

    bool m_active = false;
    bool m_leftWall = false;
    bool m_useCollisionCenter = false;
    float m_offsetX = 0.0f;
    float m_wallX = 0.0f;
};
