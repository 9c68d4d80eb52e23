/*
 * Draws a weather as three kinds of element: timed single particle effects, a grid of effects that
 * fills newly seen cells, and clips tiled over the screen. The factory builds a system from a
 * library template, and the system passes each update to its elements while it is active. Elements
 * share the frame's view and context but keep their own timers, grid range or tile offsets between
 * frames. The ground is asked for only once a spawn or new cells need it. Screen graphics show
 * nothing until Activate has created their tiles.
 */
#include "game/level/KyWeatherSystem.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/anim/KyParticleEffect.h"
#include "engine/anim/KyParticleUtil.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/render/KyMovieClipObject.h"
#include "game/components/KyGraphicComponent.h"
#include "game/level/KyLevelUtils.h"

namespace
{
// Tile height per unit of width: a tile 16 wide is 9 high.
constexpr float kWeatherTileAspect = 0.5625f;

KyRandomRange WeatherRange(const KyValueRange<float>& range) { return KyRandomRange{range.base, range.span}; }

float WeatherUnit()
{
    // The draw is used as a fraction of a cell, to scatter fill effects inside it.
    KyRandNonDetNumManager* random = KyRandNonDetNumManager::GetInstance();
    return KyRandNonDetNumManager::UnitFromDraw(random->Draw(), random->GetMask());
}

void WeatherTint(KyParticleEffect* effect, const KyColorTransform& color)
{
    for (int i = 0; i < 4; ++i)
    {
        effect->m_colorMultiply[i] = color.m_multiply[i];
        effect->m_colorAdd[i] = color.m_add[i];
    }
}

// floor or ceil of a grid coordinate, kept inside the int32 range (a view or
// origin far out, or not a number, must not overflow the conversion).
int32_t WeatherGridIndex(double value, bool up)
{
    // Only a value that is not a number differs from itself; it becomes cell 0.
    if (!(value == value))
        return 0;
    const double rounded = up ? std::ceil(value) : std::floor(value);
    // The clamp works on the double, because converting an out-of-range double to int32_t is
    // undefined. The limit also leaves room to step a loop index past the end.
    return int32_t(std::clamp(rounded, -1.0e9, 1.0e9));
}

float WeatherWrap(float value)
{
    // Infinity minus 2 is still infinity, so the loops below would never end on it.
    if (!std::isfinite(value))
        return 0.0f;
    // Steps of 2 match the span of two neighbouring tiles, so a tile leaving one side reappears on
    // the other with the spacing kept. Offsets -0.5 and 0.5 moved by 0.6 become 0.1 and 1.1, and
    // the second wraps to -0.9, still one tile from the first.
    while (value > 1.0f)
        value -= 2.0f;
    while (value < -1.0f)
        value += 2.0f;
    return value;
}
}  // namespace

void KyWeatherElementParticle::Update(float dt, const KyWeatherView& view, const KyWeatherContext& context)
{
    // The cooldown runs down every update, also while the spawn timer is still waiting.
    if (m_cooldownTimer > 0.0f)
        m_cooldownTimer -= dt;
    m_spawnTimer -= dt;
    if (m_spawnTimer > 0.0f)
        return;
    // Reached only when a spawn is due, so waiting frames leave a pending ground probe unrun.
    view.Ground();
    // The height limits are relative to the ceiling or to the mean of the two ground heights.
    // Grounds at 10 and 14 give 12; a limit with base -8 and span 4 then covers 4 to 8.
    const float h0 = m_data.useceilingforlimit ? view.ceilingHeight : 0.5f * (view.leftGround.y + view.rightGround.y);
    const float low = h0 + m_data.verticallimit.base;
    const float high = low + m_data.verticallimit.span;
    // The chance is rolled only if the height band touches the view, so an unseen band costs no
    // roll.
    if (high >= view.view.m_minY && low <= view.view.m_maxY && m_data.spawnChance.Roll(m_cooldownTimer) &&
        context.particles != nullptr)
    {
        const float x = 0.5f * (view.leftGround.x + view.rightGround.x);
        const float y = h0 + KyRandNonDetNumManager::RandomRange(WeatherRange(m_data.verticallimit),
                                                                 "KyWeatherElementParticle::CheckCreateParticle");
        const int32_t depth = m_data.usegroundz ? std::max(view.leftDepth, view.rightDepth) : 0;
        if (KyParticleEffect* effect = KyParticleUtil::SpawnEffect(m_data.asset.CStr(), x, y, depth,
                                                                   "KyWeatherElementParticle::CheckCreateParticle"))
            if (m_data.useleveltint)
                WeatherTint(effect, context.color);
        // The cooldown starts after every attempt that gets this far, even if no effect came back.
        m_cooldownTimer = m_data.spawnChance.cooldown;
    }
    // A new wait is drawn whether or not something spawned, so a failed roll is not retried on the
    // next frame.
    m_spawnTimer = KyRandNonDetNumManager::RandomRange(WeatherRange(m_data.spawntime),
                                                       "KyWeatherDataParticle::GetSpawnTimeNonDet");
}

// Repairs its own copy of the cell size, since Update divides by both parts. A size of -3 becomes
// 3, and 0 or infinity becomes kMinDensity.
KyWeatherElementFillParticle::KyWeatherElementFillParticle(const KyWeatherDataFillParticle& data) : m_data(data)
{
    // A cell of zero (or nearly zero) size would make the grid endless.
    for (float* size : {&m_data.density.x, &m_data.density.y})
        *size = std::fabs(*size) <= kMinDensity || !std::isfinite(*size) ? kMinDensity : std::fabs(*size);
}

void KyWeatherElementFillParticle::Update(float, const KyWeatherView& view, const KyWeatherContext& context)
{
    // Cleared before the early returns, so the counters read 0 after an update that visits
    // nothing.
    m_lastSpawns = 0;
    m_lastVisits = 0;
    if (m_data.asset.IsEmpty())
        return;
    // Doubles hold every int32 cell index exactly, which floats do not far from the origin.
    const double cellW = m_data.density.x;
    const double cellH = m_data.density.y;
    const double ox = m_data.gridorigin.x;
    const double oy = m_data.gridorigin.y;
    const double ex = m_data.expandview.x;
    const double ey = m_data.expandview.y;
    Range range;
    // First indices are rounded down and end indices up, with the end excluded. With cells 10
    // wide, origin 0 and expansion 5, a view from 25 to 52 gives columns 2 to 5, stored as 2 and
    // 6.
    range.firstColumn = WeatherGridIndex((view.view.m_minX - ex - ox) / cellW, false);
    range.endColumn = WeatherGridIndex((view.view.m_maxX + ex - ox) / cellW, true);
    range.firstRow = WeatherGridIndex((view.view.m_minY - ey - oy) / cellH, false);
    range.endRow = WeatherGridIndex((view.view.m_maxY + ey - oy) / cellH, true);
    // A view whose cells were all in last frame's visits none: the band and
    // depth below go unread, so the ground is not looked for.
    if (m_lastValid && m_last.Covers(range))
    {
        // Shrinks the remembered range to the current one, so cells that left the view are filled
        // again when they return.
        m_last = range;
        return;
    }
    view.Ground();

    float lowGround = std::min(view.leftGround.y, view.rightGround.y);
    float highGround = std::max(view.leftGround.y, view.rightGround.y);
    if (m_data.useceilingforlimit)
        lowGround = highGround = view.ceilingHeight;
    // The band reaches from the base over one ground to the base plus span over the other. Grounds
    // 10 and 14 with base -6 and span 4 give 4 to 12. Taking min and max keeps the ends in order
    // for a negative span, which std::clamp below requires.
    const float bandLow = std::min(m_data.verticallimit.base + lowGround,
                                   m_data.verticallimit.base + m_data.verticallimit.span + highGround);
    const float bandHigh = std::max(m_data.verticallimit.base + lowGround,
                                    m_data.verticallimit.base + m_data.verticallimit.span + highGround);
    const int32_t depth = m_data.usegroundz ? std::max(view.leftDepth, view.rightDepth) : 0;

    int64_t visited = 0;
    for (int32_t row = range.firstRow; row < range.endRow && visited < kMaxCellsPerUpdate; ++row)
    {
        const float y0 = float(oy + double(row) * cellH);
        // Rows wholly outside the band are not counted as visits, yet they belong to the range
        // remembered at the end.
        if (y0 + float(cellH) < bandLow || y0 > bandHigh)
            continue;
        for (int32_t column = range.firstColumn; column < range.endColumn && visited < kMaxCellsPerUpdate;
             ++column)
        {
            // Only cells new to the range go on: moving from columns 2 to 5 to columns 3 to 6
            // fills just column 6.
            if (m_lastValid && m_last.Has(column, row))
                continue;
            // Counted before the spawn, so the limit bounds the work even when no effect can be
            // created.
            ++visited;
            ++m_lastVisits;
            const float x0 = float(ox + double(column) * cellW);
            const float x = x0 + WeatherUnit() * float(cellW);
            // For a cell from 0 to 10 and a band from 8 to 30, a draw of 0.25 gives 2.5, which is
            // moved to 8.
            const float y = std::clamp(y0 + WeatherUnit() * float(cellH), bandLow, bandHigh);
            KyParticleEffect* effect =
                context.particles != nullptr
                    ? KyParticleUtil::SpawnEffect(m_data.asset.CStr(), x, y, depth,
                                                  "KyWeatherElementFillParticle::SpawnFillParticle")
                    : nullptr;
            if (effect == nullptr)
                continue;
            ++m_lastSpawns;
            WeatherTint(effect, context.color);
            // The box spans the whole cell, grown by expandview on each side, wherever in the cell
            // the effect landed.
            if (m_data.usegridbounds)
                effect->SetOverrideBoundingBox(Math::KyAABB(x0 - m_data.expandview.x, y0 - m_data.expandview.y,
                                                            x0 + float(cellW) + m_data.expandview.x,
                                                            y0 + float(cellH) + m_data.expandview.y),
                                               0);
        }
    }
    // The whole range counts as filled, including cells left out by the band or the visit limit;
    // they get another turn only after leaving the range.
    m_last = range;
    m_lastValid = true;
}

uint32_t KyWeatherElementScreenGraphic::TileCountFor(int32_t scrollType)
{
    switch (scrollType)
    {
    case KyWeatherDataScreenGraphic::kScrollHorizontal:
    case KyWeatherDataScreenGraphic::kScrollVertical: return 2;
    case KyWeatherDataScreenGraphic::kScrollUniversal: return 4;
    default: return 1;
    }
}

void KyWeatherElementScreenGraphic::Activate(KyLayerManager* layers)
{
    // Drops the tiles of an earlier Activate first, so repeated calls do not pile up clips.
    Deactivate();
    if (m_data.asset.IsEmpty())
        return;
    static const float kOffsets[4][2][2] = {
        {{0.0f, 0.0f}},
        {{-0.5f, 0.0f}, {0.5f, 0.0f}},
        {{0.0f, -0.5f}, {0.0f, 0.5f}},
        {{-0.5f, -0.5f}, {0.5f, -0.5f}},
    };
    // Keeps the table index below in range for any value in the data.
    const int32_t scroll = std::clamp(m_data.scrollType, 0, 3);
    m_tileCount = TileCountFor(scroll);
    for (uint32_t i = 0; i < m_tileCount; ++i)
    {
        Tile& tile = m_tiles[i];
        if (scroll == KyWeatherDataScreenGraphic::kScrollUniversal)
        {
            // Offsets are in tile sizes from the centre; the four tiles form a two by two block
            // around it.
            tile.offsetX = i % 2 == 0 ? -0.5f : 0.5f;
            tile.offsetY = i < 2 ? -0.5f : 0.5f;
        }
        else
        {
            tile.offsetX = kOffsets[scroll][i][0];
            tile.offsetY = kOffsets[scroll][i][1];
        }
        KyMovieClipHandle::NewMovieClip(tile.clip, m_data.asset.CStr());
        KyMovieClipObject* clip = tile.clip.GetId() != 0 ? tile.clip.Get() : nullptr;
        // A tile without a clip stays in the count; Update still moves its offset but draws
        // nothing for it.
        if (clip == nullptr)
            continue;
        KyGraphicComponent::ApplyClipDrawSettings(clip, true, m_data.occluder);
        KyLevelUtils::AddToLayer(layers, 1, clip, m_data.zoffset);
    }
    if (m_data.tilewidth > 0.0f)
    {
        m_tileWidth = m_data.tilewidth;
        m_tileHeight = m_data.tilewidth * kWeatherTileAspect;
    }
    else if (KyMovieClipObject* first = m_tiles[0].clip.GetId() != 0 ? m_tiles[0].clip.Get() : nullptr)
    {
        m_tileWidth = first->GetWidth();
        // A flat clip is given at least the standard aspect: 16 wide and 5 high counts as 9 high.
        m_tileHeight = std::max(first->GetHeight(), m_tileWidth * kWeatherTileAspect);
    }
    else
    {
        m_tileWidth = 20.0f;
        m_tileHeight = 20.0f * kWeatherTileAspect;
    }
    // The next Update then takes no parallax step from a centre remembered before this activation.
    m_placed = false;
}

void KyWeatherElementScreenGraphic::Deactivate()
{
    for (uint32_t i = 0; i < m_tileCount; ++i)
    {
        Tile& tile = m_tiles[i];
        // The clip may already be gone while the handle still has an id; then only the handle is
        // released.
        if (tile.clip.GetId() != 0 && tile.clip.Get() != nullptr)
            tile.clip.RemoveFromParentAndRelease();
        else
            tile.clip.Release();
    }
    m_tileCount = 0;
}

void KyWeatherElementScreenGraphic::Update(float dt, const KyWeatherView& view, const KyWeatherContext& context)
{
    Math::KyVector2 c(0.5f * (view.view.m_minX + view.view.m_maxX), 0.5f * (view.view.m_minY + view.view.m_maxY));
    if (m_data.usegroundy && c.y < view.horizonHeight)
        c.y = view.horizonHeight;
    const float scale = view.cameraScale;
    float changeX = 0.0f;
    float changeY = 0.0f;
    // Needs a previous centre, and a size other than zero to divide by.
    if (m_placed && scale * m_tileWidth != 0.0f && scale * m_tileHeight != 0.0f)
    {
        // Camera movement turned into tile sizes. With speed 0.5, width 20, scale 2 and a camera
        // step of 8, the offset changes by -0.1, or -4 units, so the graphic moves 4 in the world.
        // Speed 0 follows the camera and speed 1 stays put.
        changeX = m_data.parallaxspeed.x / (scale * m_tileWidth) * (m_lastCentre.x - c.x);
        changeY = m_data.parallaxspeed.y / (scale * m_tileHeight) * (m_lastCentre.y - c.y);
    }
    if (std::fabs(m_data.tilespeed.x) > 1e-6f || std::fabs(m_data.tilespeed.y) > 1e-6f)
    {
        changeX += m_data.tilespeed.x * dt;
        changeY += m_data.tilespeed.y * dt;
    }
    // Stored after the horizon limit, so a centre held at the horizon causes no vertical parallax.
    m_lastCentre = c;
    m_placed = true;
    const bool scrollX = m_data.scrollType == KyWeatherDataScreenGraphic::kScrollHorizontal ||
                         m_data.scrollType == KyWeatherDataScreenGraphic::kScrollUniversal;
    const bool scrollY = m_data.scrollType == KyWeatherDataScreenGraphic::kScrollVertical ||
                         m_data.scrollType == KyWeatherDataScreenGraphic::kScrollUniversal;
    for (uint32_t i = 0; i < m_tileCount; ++i)
    {
        Tile& tile = m_tiles[i];
        float x = c.x;
        float y = c.y;
        if (scrollX)
        {
            tile.offsetX = WeatherWrap(tile.offsetX + changeX);
            x += tile.offsetX * m_tileWidth * scale;
        }
        if (scrollY)
        {
            tile.offsetY = WeatherWrap(tile.offsetY + changeY);
            y += tile.offsetY * m_tileHeight * scale;
        }
        KyMovieClipObject* clip = tile.clip.GetId() != 0 ? tile.clip.Get() : nullptr;
        if (clip == nullptr)
            continue;
        clip->SetPosition(x, y);
        clip->SetScale(scale, scale);
        if (m_data.useleveltint)
            clip->SetColorTransform(context.color);
    }
}

void KyWeatherSystem::Update(float dt, const KyWeatherView& view, const KyWeatherContext& context)
{
    // An inactive system freezes: timers stop and the fill grid keeps its last range.
    if (!m_active)
        return;
    for (auto& element : m_particles)
        element->Update(dt, view, context);
    for (auto& element : m_fillParticles)
        element->Update(dt, view, context);
    for (auto& element : m_screenGraphics)
        element->Update(dt, view, context);
}

void KyWeatherSystem::Activate(KyLayerManager* layers)
{
    for (auto& element : m_screenGraphics)
        element->Activate(layers);
    m_active = true;
}

void KyWeatherSystem::Deactivate()
{
    for (auto& element : m_screenGraphics)
        element->Deactivate();
    m_active = false;
}

namespace KyWeatherFactory
{
std::unique_ptr<KyWeatherSystem> Create(const char* name, const KyWeatherLibrary* library)
{
    // A null name or library never reaches the lookup.
    const KyWeatherTemplate* weather = library != nullptr && name != nullptr ? library->FindTemplate(name) : nullptr;
    if (weather == nullptr)
        return nullptr;
    std::unique_ptr<KyWeatherSystem> system(new (std::nothrow) KyWeatherSystem());
    if (!system)
        return nullptr;
    for (const KyWeatherDataParticle& data : weather->particles)
    {
        // A failed allocation costs only that element; the system is still returned with the rest.
        if (auto* element = new (std::nothrow) KyWeatherElementParticle(data))
            system->m_particles.emplace_back(element);
        else
            KyLog(kLogError, g_logChannelDefault, "KyWeatherFactory::Create",
                  "Weather Factory failed to allocate Particle for system %s", name);
    }
    for (const KyWeatherDataFillParticle& data : weather->fillparticles)
    {
        if (auto* element = new (std::nothrow) KyWeatherElementFillParticle(data))
            system->m_fillParticles.emplace_back(element);
        else
            KyLog(kLogError, g_logChannelDefault, "KyWeatherFactory::Create",
                  "Weather Factory failed to allocate FillParticle for system %s", name);
    }
    for (const KyWeatherDataScreenGraphic& data : weather->screengraphics)
    {
        if (auto* element = new (std::nothrow) KyWeatherElementScreenGraphic(data))
            system->m_screenGraphics.emplace_back(element);
        else
            KyLog(kLogError, g_logChannelDefault, "KyWeatherFactory::Create",
                  "Weather Factory failed to allocate ScreenGraphic for system %s", name);
    }
    return system;
}
}  // namespace KyWeatherFactory
