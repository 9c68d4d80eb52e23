// The per-tick framing steps of the gameplay camera controller: the ground
// probe, the downward bias, the target weights, the framing point, and the
// desired position and zoom. World units are 96 pixels; screen positions are
// in pixels of the engine's game view; y grows downward.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "engine/entity/KyEntity.h"
#include "engine/physics/KyGameCollisionUtil.h"
#include "engine/render/KyCameraOrthographic.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/online/IKyGameFlow.h"
#include "game/mission/camera/KyGameplayCameraControllerV2Component.h"

namespace
{
constexpr float kFramePixelToWorld = 1.0f / 96.0f;
constexpr int32_t kBiasRoom = 16;

// Half of the world size seen per unit of view size: at zoom 2 it is 0.25, so a view 20 units wide
// shows 5 units to either side. A zoom of zero or less counts as 1, which avoids the division.
float FrameHalfScale(float zoom) { return zoom > 0.0f ? 0.5f / zoom : 0.5f; }

void FrameScreenSize(float& width, float& height) { KyCameraOrthographic::GetScreenSize(width, height); }

// A target's position (display position after a transform refresh, plus the offsets).
bool FrameTargetPosition(const KyCameraTargetEntry& target, float& x, float& y, float& z)
{
    KyEntity* entity = target.entity.Get();
    if (entity == nullptr)
        return false;
    x = entity->GetPosition().x + target.offsetX;
    y = entity->GetPosition().y + target.offsetY;
    z = entity->GetPosition().z;
    return true;
}

// A target's cached world position, without the offsets.
bool FrameTargetWorldPosition(const KyCameraTargetEntry& target, float& x, float& y)
{
    KyEntity* entity = target.entity.Get();
    if (entity == nullptr)
        return false;
    const Math::KyVector3& world = entity->GetWorldPosition();
    x = world.x;
    y = world.y;
    return true;
}

// The screen position of (x, y) in a view centred on (cx, cy) with half extents (hw, hh).
void FrameToScreen(float x, float y, float cx, float cy, float hw, float hh, float width, float height, float& sx,
                   float& sy)
{
    // The left edge maps to 0 and the centre to half the width. With cx 0, hw 10 and a width of
    // 1920, x = 5 gives 15 / 20 * 1920 = 1440. Points outside the view fall below 0 or above the
    // width; they are not clamped.
    sx = hw > 0.0f ? (x - (cx - hw)) / (2.0f * hw) * width : 0.0f;
    sy = hh > 0.0f ? (y - (cy - hh)) / (2.0f * hh) * height : 0.0f;
}
}  // namespace

// Tracks the ground under x for ComputeCameraYLimit. Without a physics manager the configured
// maximum stands in. A ray that hits nothing keeps the last height, so a gap in the ground does
// not disturb the camera.
void KyGameplayCameraControllerV2Component::UpdateGroundHeight(float x, bool jump)
{
    IKyGameFlow* game = IKyGameFlow::Peek();
    if (game == nullptr || game->GetPhysicsManager() == nullptr)
    {
        m_groundHeight = m_currentSettings.maxGroundYUnits;
        return;
    }
    const float hit = KyGameCollisionUtil::CastVerticalRayFromTop(x);
    if (hit == KyGameCollisionUtil::kNoHeight)
        return;
    m_groundHeight = jump ? hit : m_groundHeight + (hit - m_groundHeight) * 0.05f;
}

// Slowly lowers the view while a full-weight target sits near the bottom of the screen, and raises
// it back once they are all clear. ComputeDesiredPosition adds the resulting m_downwardBias to the
// desired y.
void KyGameplayCameraControllerV2Component::UpdateDownwardBias(float dt)
{
    float width = 0.0f;
    float height = 0.0f;
    FrameScreenSize(width, height);
    float positions[kBiasRoom][2];
    int32_t taken = 0;
    for (const KyCameraTargetEntry& target : m_targets)
    {
        if (taken == kBiasRoom)
            break;  // more principal targets than the room holds: the first ones decide
        if (EffectiveWeight(target) >= 1.0f &&
            FrameTargetWorldPosition(target, positions[taken][0], positions[taken][1]))
            ++taken;
    }
    const float scale = FrameHalfScale(m_state.zoom);
    const float hw = scale * m_viewWidth;
    const float hh = scale * m_viewHeight;
    const float line = height * m_currentSettings.outerZoomRectBottomMarginFraction;
    bool below = false;
    bool clear = true;
    for (int32_t i = 0; i < taken; ++i)
    {
        float sx = 0.0f;
        float sy = 0.0f;
        FrameToScreen(positions[i][0], positions[i][1], m_state.x, m_state.y, hw, hh, width, height, sx, sy);
        below = below || sy > line;
        // The 16 pixels between below and clear keep the bias from flickering. With the line at
        // 810, a target at 820 is below, one at 790 is clear, and one at 800 is neither, which
        // leaves the bias where it is.
        clear = clear && sy <= line - 16.0f;
    }
    if (below)
    {
        m_timeBelowLine += dt;
        m_timeClearOfLine = 0.0f;
    }
    else
        m_timeBelowLine = 0.0f;
    // With no targets counted, clear keeps its starting value of true, so the bias fades then as
    // well. It falls by 0.004 per call and rises by 0.008.
    if (clear)
    {
        m_timeClearOfLine += dt;
        m_timeBelowLine = 0.0f;
        if (m_timeClearOfLine > 0.0f)
            m_downwardBias = std::max(0.0f, m_downwardBias - 0.004f);
        return;
    }
    m_timeClearOfLine = 0.0f;
    if (m_timeBelowLine > 0.0f)
        m_downwardBias = std::min(m_downwardBias + 0.008f, m_currentSettings.maxDownwardBias);
}

// Updates currentWeight in two passes. The first finds the box around the full-weight targets and
// whether a player among them is beyond the left or right edge; the second fades lighter targets
// by their distance from the centre of that box.
void KyGameplayCameraControllerV2Component::UpdateTargetWeights()
{
    const float scale = FrameHalfScale(m_state.zoom);
    const float halfWidth = scale * m_viewWidth;
    const float leftEdge = m_state.x - halfWidth - m_currentSettings.playerLimitHorizontalBuffer + 1.5f;
    const float rightEdge = m_state.x + halfWidth + m_currentSettings.playerLimitHorizontalBuffer - 1.5f;
    float minX = FLT_MAX, maxX = -FLT_MAX, minY = FLT_MAX, maxY = -FLT_MAX;
    bool widened = false;
    bool escapesLeft = false;
    bool escapesRight = false;
    const bool several = m_targets.size() > 1;
    for (KyCameraTargetEntry& target : m_targets)
    {
        float x = 0.0f, y = 0.0f, z = 0.0f;
        if (!FrameTargetPosition(target, x, y, z))
            continue;
        // Lighter targets stay out of the box, except that a lone target forms the box itself.
        if (target.weight >= 1.0f)
            target.currentWeight = 1.0f;
        else if (several)
            continue;
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
        widened = true;
        if (KyGameEntityUtils::GetPlayerIndex(target.entity) >= 0)
        {
            escapesLeft = escapesLeft || x < leftEdge;
            escapesRight = escapesRight || x > rightEdge;
        }
    }
    const float centreX = widened ? (minX + maxX) * 0.5f : 0.0f;
    const float centreY = widened ? (minY + maxY) * 0.5f : 0.0f;
    const float mid = widened ? centreX : (leftEdge + rightEdge) * 0.5f;
    for (KyCameraTargetEntry& target : m_targets)
    {
        if (!(target.weight > 0.0f && target.weight < 1.0f))
            continue;
        float x = 0.0f, y = 0.0f, z = 0.0f;
        if (!FrameTargetPosition(target, x, y, z))
            continue;
        const float d = std::sqrt((x - centreX) * (x - centreX) + (y - centreY) * (y - centreY));
        float f = 0.0f;
        // f is the share lost to distance: with a drop-off from 15 to 20, a distance of 16 gives
        // 0.2, and a weight of 0.5 becomes 0.4. Equal limits would divide by zero, so they act as
        // a hard cut.
        if (target.dropOffEnd > target.dropOffStart)
            f = std::clamp((d - target.dropOffStart) / (target.dropOffEnd - target.dropOffStart), 0.0f, 1.0f);
        else
            f = d >= target.dropOffStart ? 1.0f : 0.0f;
        float goal = (1.0f - f) * target.weight;
        if (goal > 0.0f)
        {
            // A latch holds until the target is on the same side as the escaping player. Testing
            // it before a new one can be set keeps both latches from being on together.
            if (target.leftEscapeLatch)
            {
                if (mid > x)
                    target.leftEscapeLatch = 0;
            }
            else if (target.rightEscapeLatch)
            {
                if (x > mid)
                    target.rightEscapeLatch = 0;
            }
            else if (target.latchAllowed && m_state.zoom <= 1.1f * m_currentSettings.minZoom)
            {
                // Within 10 percent of its widest zoom the camera can hardly open up further to
                // hold both sides. If a player escapes left while this target lies right of the
                // middle, the latch is set to reduce the target's pull.
                if (escapesLeft && x > mid)
                    target.leftEscapeLatch = 1;
                if (escapesRight && x < mid)
                    target.rightEscapeLatch = 1;
            }
            if (target.leftEscapeLatch || target.rightEscapeLatch)
            {
                if (target.smooth)
                    target.currentWeight *= 0.975f;
                else
                    goal = 0.0f;
            }
        }
        target.currentWeight =
            target.smooth ? target.currentWeight + (goal - target.currentWeight) * 0.025f : goal;
    }
}

// Finds the point to frame: the middle of the box around the heaviest targets, pulled toward
// lighter ones. The box has weight 1 however many targets it holds. Players at x 0 and 10 give 5;
// a lighter target at 20 with weight 0.2 moves it to (5 + 4) / 1.2 = 7.5. It fails without a
// player or a box.
bool KyGameplayCameraControllerV2Component::ComputeFramingPoint(float& outX, float& outY, float& outZ) const
{
    float maximum = 0.0f;
    int32_t players = 0;
    int32_t inBeam = 0;
    for (const KyCameraTargetEntry& target : m_targets)
    {
        maximum = std::max(maximum, EffectiveWeight(target));
        players += target.isPlayer ? 1 : 0;
        inBeam += target.inExtractBeam ? 1 : 0;
    }
    float minX = FLT_MAX, maxX = -FLT_MAX, minY = FLT_MAX, maxY = -FLT_MAX;
    const bool single = m_targets.size() == 1;
    for (const KyCameraTargetEntry& target : m_targets)
    {
        if (!single && EffectiveWeight(target) < maximum)
            continue;
        float x = 0.0f, y = 0.0f, z = 0.0f;
        if (!FrameTargetPosition(target, x, y, z))
            continue;
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        // A target in the beam stops counting vertically while some players are still outside it,
        // so its height does not drag the view away from them.
        if (target.inExtractBeam && inBeam < players)
            continue;
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    if (players == 0 || minX > maxX || minY > maxY)
        return false;
    const float cx = (minX + maxX) * 0.5f;
    const float cy = (minY + maxY) * 0.5f;
    float sumX = cx, sumY = cy, sumZ = 0.0f, total = 1.0f;
    for (const KyCameraTargetEntry& target : m_targets)
    {
        const float effective = EffectiveWeight(target);
        // Targets at the maximum are already in the box; adding them here would count them twice.
        if (!(effective > 0.0f && effective < maximum))
            continue;
        float x = 0.0f, y = 0.0f, z = 0.0f;
        if (!FrameTargetPosition(target, x, y, z))
            continue;
        const float w = target.currentWeight * (target.isPlayer ? m_playerWeightScale : 1.0f);
        sumX += x * w;
        sumY += y * w;
        sumZ += z * w;
        total += w;
    }
    if (total > 0.0f)
    {
        outX = sumX / total;
        outY = sumY / total;
        outZ = sumZ / total;
    }
    else
    {
        outX = cx;
        outY = cy;
        outZ = 0.0f;
    }
    return true;
}

// Gives the greatest y for the view centre that keeps the bottom edge within the buffer below the
// ground. With a height of 1080 at zoom 1 half the view is 5.625 units, so ground at 10 and a
// buffer of 1 give 5.375. The zoom must be above zero, which both callers test. A framing point
// below the ground moves the limit down with it.
float KyGameplayCameraControllerV2Component::ComputeCameraYLimit(float framingY, float zoom) const
{
    float width = 0.0f;
    float height = 0.0f;
    FrameScreenSize(width, height);
    const KyGameplayCameraSettings& settings = m_currentSettings;
    const float halfView = height * kFramePixelToWorld * 0.5f / zoom;
    float buffer = settings.maxYClampBufferPixels * kFramePixelToWorld;
    // The extra room grows as the view widens: between a default of 1.0 and a minimum of 0.5, a
    // zoom of 0.75 adds half of maxYAdjustmentAtMinZoom. Equal zooms would divide by zero.
    if (settings.defaultZoom > settings.minZoom)
        buffer += std::clamp((settings.defaultZoom - zoom) / (settings.defaultZoom - settings.minZoom), 0.0f, 1.0f) *
                  settings.maxYAdjustmentAtMinZoom;
    return std::max(m_groundHeight, framingY) - halfView + buffer;
}

// Moves the goal, not the camera, and returns whether it jumped. Between the margins the framing
// point can move without scrolling the goal. Without a usable framing point the old goal stays.
bool KyGameplayCameraControllerV2Component::ComputeDesiredPosition(bool snap)
{
    float fx = 0.0f, fy = 0.0f, fz = 0.0f;
    if (m_targets.empty() || !ComputeFramingPoint(fx, fy, fz))
        return false;
    const KyGameplayCameraSettings& settings = m_currentSettings;
    float width = 0.0f;
    float height = 0.0f;
    FrameScreenSize(width, height);
    const float scale = FrameHalfScale(m_state.zoom);
    const float hw = scale * m_viewWidth;
    const float hh = scale * m_viewHeight;
    float sx = 0.0f, sy = 0.0f;
    FrameToScreen(fx, fy, m_desiredX, m_desiredY, hw, hh, width, height, sx, sy);
    const float look = settings.lookAbovePixels * kFramePixelToWorld;
    bool jumped = false;
    if (snap)
    {
        m_desiredX = fx;
        m_desiredY = fy - look;
    }
    else
    {
        const float threshold = (std::clamp(1.0f - m_timeSincePrincipalChange, 0.0f, 1.0f) * 2.0f + 1.0f) *
                                settings.teleportDistanceThresholdUnits;
        const float dx = fx - m_desiredX;
        const float dy = fy - m_desiredY;
        // Past the threshold the goal cuts over. Otherwise it scrolls by a quarter of the
        // overshoot per call, at most 96 pixels or 1 unit: with the right margin at 1152, a point
        // at 1352 is 200 over and moves the goal by 50 pixels, about 0.52 units.
        if (std::sqrt(dx * dx + dy * dy + fz * fz) > threshold)
        {
            m_desiredX = fx;
            m_desiredY = fy - look;
            jumped = true;
        }
        else if (sx > width * settings.rightMarginFraction)
            m_desiredX += std::clamp((sx - width * settings.rightMarginFraction) * 0.25f, 0.0f, 96.0f) *
                          kFramePixelToWorld;
        else if (sx < width * settings.leftMarginFraction)
            m_desiredX += std::clamp((sx - width * settings.leftMarginFraction) * 0.25f, -96.0f, 0.0f) *
                          kFramePixelToWorld;
    }
    const float v = sy - settings.lookAbovePixels;
    const float k = snap ? 1.0f : 0.25f;
    if (v > height * settings.bottomMarginFraction)
        m_desiredY += (v - height * settings.bottomMarginFraction) * k * kFramePixelToWorld;
    else if (v < height * settings.topMarginFraction)
        m_desiredY += (v - height * settings.topMarginFraction) * k * kFramePixelToWorld;
    if (m_state.zoom > 0.0f)
    {
        m_cameraYLimit = ComputeCameraYLimit(fy, m_state.zoom);
        m_desiredY = std::min(m_desiredY, m_cameraYLimit);
    }
    // Added after the ground limit, which could otherwise cancel it; the level bounds below still
    // hold.
    m_desiredY += m_downwardBias;
    const float a = settings.minX + hw;
    const float b = settings.maxX - hw;
    // std::clamp needs ordered limits, and a level narrower than the view has none. With bounds 0
    // to 15 and a half width of 10, a is 10 and b is 5, so the view lines up with the left bound.
    m_desiredX = b > a ? std::clamp(m_desiredX, a, b) : a;
    const float top = settings.minY + hh;
    const float bottom = settings.maxY - hh;
    m_desiredY = bottom > top ? std::clamp(m_desiredY, top, bottom) : top;
    return jumped;
}

// Compares screen positions with two rectangles. Reaching the outer one zooms out, fitting inside
// the inner one zooms in, and anything between keeps the zoom, so it does not swing back and
// forth. A single target, listed or counted, goes straight to the default zoom.
void KyGameplayCameraControllerV2Component::ComputeDesiredZoom(bool snap)
{
    if (m_targets.empty())
        return;
    const KyGameplayCameraSettings& settings = m_currentSettings;
    if (m_targets.size() == 1)
    {
        m_desiredZoom = settings.defaultZoom;
        return;
    }
    float width = 0.0f;
    float height = 0.0f;
    FrameScreenSize(width, height);
    const float innerLeft = width * settings.innerZoomRectLeftMarginFraction;
    const float innerRight = width * settings.innerZoomRectRightMarginFraction;
    const float innerTop = height * settings.innerZoomRectTopMarginFraction;
    const float innerBottom = height * settings.innerZoomRectBottomMarginFraction;
    const float outerLeft = width * settings.outerZoomRectLeftMarginFraction;
    const float outerRight = width * settings.outerZoomRectRightMarginFraction;
    const float outerTop = height * settings.outerZoomRectTopMarginFraction;
    const float outerBottom = height * settings.outerZoomRectBottomMarginFraction;
    const float scale = FrameHalfScale(m_state.zoom);
    const float hw = scale * m_viewWidth;
    const float hh = scale * m_viewHeight;
    float minSx = FLT_MAX, maxSx = -FLT_MAX, minSy = FLT_MAX, maxSy = -FLT_MAX;
    int32_t counted = 0;
    for (const KyCameraTargetEntry& target : m_targets)
    {
        if (!(target.currentWeight > 0.001f && target.presence > 0.001f))
            continue;
        float x = 0.0f, y = 0.0f;
        if (!FrameTargetWorldPosition(target, x, y))
            continue;
        float sx = 0.0f, sy = 0.0f;
        FrameToScreen(x, y, m_state.x, m_state.y, hw, hh, width, height, sx, sy);
        sy -= settings.lookAbovePixels * kFramePixelToWorld;
        // Partial presence pulls the position toward the screen centre, so a target can affect the
        // zoom gradually: at 0.5 on a 1920 wide screen, 1760 counts as 1360.
        const float f = std::clamp(target.presence, 0.0f, 1.0f);
        if (f < 1.0f)
        {
            sx = width * 0.5f + (sx - width * 0.5f) * f;
            sy = height * 0.5f + (sy - height * 0.5f) * f;
        }
        minSx = std::min(minSx, sx);
        maxSx = std::max(maxSx, sx);
        minSy = std::min(minSy, sy);
        maxSy = std::max(maxSy, sy);
        ++counted;
    }
    if (counted == 1)
    {
        m_desiredZoom = settings.defaultZoom;
        return;
    }
    if (maxSx >= outerRight || minSx <= outerLeft || maxSy >= outerBottom || minSy <= outerTop)
    {
        if (!snap)
        {
            m_desiredZoom = std::max(m_desiredZoom - 0.01f, settings.minZoom);
            return;
        }
        // Just wide enough to bring the farthest counted target back onto the outer rectangle.
        const float dx = std::max(maxSx >= outerRight ? maxSx - outerRight : 0.0f,
                                  minSx <= outerLeft ? outerLeft - minSx : 0.0f);
        const float dy = std::max(maxSy >= outerBottom ? maxSy - outerBottom : 0.0f,
                                  minSy <= outerTop ? outerTop - minSy : 0.0f);
        // 96 * hh is the half view in pixels. If it is 540 on a 1080 high screen and a target is
        // 180 pixels outside, the zoom is 540 / 720 = 0.75. The smaller zoom of the two axes wins,
        // so both fit.
        const float zoomY = height * 0.5f / (dy + 96.0f * hh);
        float zoom = zoomY;
        if (dx > 0.0f)
            zoom = std::min(width * 0.5f / (96.0f * hw + dx), zoomY);
        m_desiredZoom = std::max(zoom, settings.minZoom);
        return;
    }
    if (maxSx <= innerRight && minSx >= innerLeft && maxSy <= innerBottom && minSy >= innerTop)
    {
        if (!snap)
        {
            m_desiredZoom = std::min(m_desiredZoom + 0.01f, settings.maxZoom);
            return;
        }
        // Nothing to frame: the extremes would make a meaningless (negative) zoom.
        if (counted == 0)
            return;
        const float dx = std::max(innerRight - maxSx, minSx - innerLeft);
        const float dy = std::max(innerBottom - maxSy, minSy - innerTop);
        // A gap as large as the half view leaves no zoom to compute: the closest view is the limit.
        const float denominatorY = 96.0f * hh - dy;
        // With a half view of 540 and a gap of 108, the zoom is 540 / 432 = 1.25.
        const float zoomY = denominatorY > 0.0f ? height * 0.5f / denominatorY : settings.maxZoom;
        float zoom = zoomY;
        if (dx > 0.0f)
        {
            const float denominatorX = 96.0f * hw - dx;
            zoom = std::max(denominatorX > 0.0f ? width * 0.5f / denominatorX : settings.maxZoom, zoomY);
        }
        m_desiredZoom = std::min(zoom, settings.maxZoom);
    }
}
