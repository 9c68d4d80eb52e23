#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyAABB.h"
#include "engine/core/KyRandomRange.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/resource/KyMovieClipHandle.h"
#include "game/actors/KyEquipmentDisplayData.h"

class KyMovieClipObject;

// A cascade of alien figures ("alienwaterfall") falling through a rectangle
// of the entity's scene: a pool of "duvev" clips is reused, one figure is
// launched at random intervals with a random path, palette, hat and gun, and
// falls under gravity up to a speed limit until it passes the bottom edge.
// "EnableDuvevWaterfalls" and "EnableAcceleratedDuvevWaterfalls" pause and
// speed it up as counted stacks. Purely visual: every draw comes from the
// non-deterministic generator.
class KyDuvevWaterfallComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "alienwaterfall";

    struct Figure
    {
        KyMovieClipHandle clip;
        std::vector<KyEquipmentDisplayData> items;
        float speedX = 0.0f;
        float speedY = 0.0f;
        bool falling = false;
    };

    explicit KyDuvevWaterfallComponent(int32_t priority = 0) : KyComponentBase(priority) {}
    ~KyDuvevWaterfallComponent() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    // The settings and the current interval; not the counts, timer or pool.
    static KyComponentBase* Clone(const KyComponentBase* source);

    // False without "bounds" or one of its four children.
    bool ReadXml(const tinyxml2::XMLElement* element) override;
    // False (nothing added) without valid bounds.
    bool WriteXml(tinyxml2::XMLElement* element) override;
    void Tick(float dt) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;

    bool SetPropertyString(uint32_t property, const char* text);
    bool GetPropertyString(uint32_t property, KyStringFixed<64>& text) const;

    // The time a figure launched with y speed vy0 takes to fall height h
    // under gravity g (ignoring the speed limit); 0 for zero gravity.
    static float FallTime(float gravity, float height, float vy0);

    void SetBounds(const Math::KyAABB& bounds) { m_bounds = bounds; }
    const Math::KyAABB& GetBounds() const { return m_bounds; }
    const KyRandomRange& GetSpawnInterval() const { return m_spawnInterval; }
    const KyRandomRange& GetCurrentInterval() const { return m_currentInterval; }
    const std::vector<Figure>& GetFigures() const { return m_figures; }
    float GetSpawnTimer() const { return m_spawnTimer; }
    int32_t GetDisableCount() const { return m_disableCount; }
    int32_t GetAccelerateCount() const { return m_accelerateCount; }
    uint32_t GetPaletteCount() const { return uint32_t(m_palettes.size()); }

private:
    void BuildPool();
    void DestroyPool();
    void CollectItems();
    void CheckSpawnDuvev(float dt);
    void SpawnDuvevItem(Figure& figure);
    void UpdateFigures(float dt);

    std::vector<Figure> m_figures;
    float m_spawnTimer = 0.0f;
    Math::KyAABB m_bounds;
    KyRandomRange m_spawnInterval;
    KyRandomRange m_accelSpawnInterval;
    KyRandomRange m_initialSpeedY;
    float m_speedLimitY = 10.0f;
    float m_gravity = 1.0f;
    uint32_t m_maxFigures = 1;
    float m_accelSpeedScaleY = 1.0f;
    int32_t m_disableCount = 0;
    int32_t m_accelerateCount = 0;
    KyRandomRange m_currentInterval;
    std::vector<uint32_t> m_hats;
    std::vector<uint32_t> m_guns;
    struct PaletteKey
    {
        uint32_t group;
        uint32_t palette;
    };
    std::vector<PaletteKey> m_palettes;
};
