#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/KyAABB.h"
#include "engine/core/KyVector2.h"
#include "engine/render/KyColorTransform.h"
#include "engine/resource/KyMovieClipHandle.h"
#include "game/data/KyWeatherLibrary.h"

class KyLayerManager;
class KyParticleManager;
class KyParticleEffect;

// What every weather element sees of the frame: the camera's view, the ground
// under the view's two edges and how far the camera is zoomed.
//
// The ground may be left to find: an element reads it through Ground(), which
// runs the pending probe once, so a frame in which no element needs the
// ground (no spawn due, no new fill cell) casts no rays. The probe's answer
// is the same whenever it runs within the frame: the weather's elements only
// spawn effects, which change nothing in the physics world.
struct KyWeatherView
{
    using GroundProbe = void (*)(const KyWeatherView& view);

    // The view with its ground fields filled in.
    const KyWeatherView& Ground() const
    {
        if (groundProbe != nullptr)
        {
            const GroundProbe probe = groundProbe;
            groundProbe = nullptr;
            probe(*this);
        }
        return *this;
    }

    Math::KyAABB view;
    // Ground() fills these when a probe is pending.
    mutable Math::KyVector2 leftGround{0.0f, 0.0f};
    mutable Math::KyVector2 rightGround{0.0f, 0.0f};
    mutable int32_t leftDepth = 0;
    mutable int32_t rightDepth = 0;
    float ceilingHeight = 0.0f;
    float horizonHeight = 0.0f;
    float cameraScale = 1.0f;
    // Set while the ground is still to be found; cleared by Ground().
    mutable GroundProbe groundProbe = nullptr;
};

// What the elements draw with. Effects spawn through the game's current
// particle manager (KyParticleUtil); without one here nothing spawns.
struct KyWeatherContext
{
    KyParticleManager* particles = nullptr;
    KyLayerManager* layers = nullptr;
    KyColorTransform color;
};

// Single particle effects spawned near the view at random times.
class KyWeatherElementParticle
{
public:
    explicit KyWeatherElementParticle(const KyWeatherDataParticle& data) : m_data(data) {}
    void Update(float dt, const KyWeatherView& view, const KyWeatherContext& context);
    float GetCooldownTimer() const { return m_cooldownTimer; }
    float GetSpawnTimer() const { return m_spawnTimer; }

private:
    KyWeatherDataParticle m_data;
    float m_spawnTimer = 0.0f;
    float m_cooldownTimer = 0.0f;
};

// Covers the view with a grid of effects, one per cell, spawning only in the
// cells that came into view since the last update.
class KyWeatherElementFillParticle
{
public:
    // Most cells one update visits: a view over a very fine grid fills this
    // many cells and leaves the rest for the cells that scroll in later.
    static constexpr int64_t kMaxCellsPerUpdate = 4096;
    static constexpr float kMinDensity = 0.01f;

    explicit KyWeatherElementFillParticle(const KyWeatherDataFillParticle& data);
    void Update(float dt, const KyWeatherView& view, const KyWeatherContext& context);
    const Math::KyVector2& GetCellSize() const { return m_data.density; }
    uint32_t GetLastSpawnCount() const { return m_lastSpawns; }
    // Cells the last update walked, spawned or not.
    uint32_t GetLastVisitCount() const { return m_lastVisits; }

private:
    struct Range
    {
        int32_t firstColumn = 0, endColumn = 0, firstRow = 0, endRow = 0;
        bool Has(int32_t column, int32_t row) const
        {
            return column >= firstColumn && column < endColumn && row >= firstRow && row < endRow;
        }
        // Every cell of other is one of these (an empty other is).
        bool Covers(const Range& other) const
        {
            return other.firstColumn >= other.endColumn || other.firstRow >= other.endRow ||
                   (other.firstColumn >= firstColumn && other.endColumn <= endColumn && other.firstRow >= firstRow &&
                    other.endRow <= endRow);
        }
    };
    KyWeatherDataFillParticle m_data;
    Range m_last;
    bool m_lastValid = false;
    uint32_t m_lastSpawns = 0;
    uint32_t m_lastVisits = 0;
};

// An animation clip tiled over the screen with parallax and scrolling.
class KyWeatherElementScreenGraphic
{
public:
    struct Tile
    {
        KyMovieClipHandle clip;
        float offsetX = 0.0f;
        float offsetY = 0.0f;
    };

    explicit KyWeatherElementScreenGraphic(const KyWeatherDataScreenGraphic& data) : m_data(data) {}
    ~KyWeatherElementScreenGraphic() { Deactivate(); }
    KyWeatherElementScreenGraphic(const KyWeatherElementScreenGraphic&) = delete;
    KyWeatherElementScreenGraphic& operator=(const KyWeatherElementScreenGraphic&) = delete;

    void Activate(KyLayerManager* layers);
    void Deactivate();
    void Update(float dt, const KyWeatherView& view, const KyWeatherContext& context);

    // 1 tile without scrolling, 2 for one axis, 4 for both.
    static uint32_t TileCountFor(int32_t scrollType);
    uint32_t GetTileCount() const { return m_tileCount; }
    const Tile& GetTile(uint32_t index) const { return m_tiles[index]; }
    float GetTileWidth() const { return m_tileWidth; }
    float GetTileHeight() const { return m_tileHeight; }

private:
    KyWeatherDataScreenGraphic m_data;
    Tile m_tiles[4];
    uint32_t m_tileCount = 0;
    float m_tileWidth = 0.0f;
    float m_tileHeight = 0.0f;
    Math::KyVector2 m_lastCentre{0.0f, 0.0f};
    bool m_placed = false;
};

// One weather of a level: its elements, updated while it is active.
class KyWeatherSystem
{
public:
    void Update(float dt, const KyWeatherView& view, const KyWeatherContext& context);
    void Activate(KyLayerManager* layers);
    void Deactivate();
    bool IsActive() const { return m_active; }

    std::vector<std::unique_ptr<KyWeatherElementParticle>> m_particles;
    std::vector<std::unique_ptr<KyWeatherElementFillParticle>> m_fillParticles;
    std::vector<std::unique_ptr<KyWeatherElementScreenGraphic>> m_screenGraphics;

private:
    bool m_active = true;
};

namespace KyWeatherFactory
{
// The system of the named template with one element per template entry;
// null without a library or a template of that name.
std::unique_ptr<KyWeatherSystem> Create(const char* name, const KyWeatherLibrary* library);
}  // namespace KyWeatherFactory
