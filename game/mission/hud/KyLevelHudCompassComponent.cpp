/*
 * Keeps the HUD's compass arrows pointing at targets that other entities report, and plays a
 * full-screen reminder towards an objective. Messages only store state in the arrows of m_lists.
 * Once the tick is over, OnPostTick turns that state into positions, frames, labels and
 * visibility, then SeparateArrows hides or nudges arrows that overlap, and UpdateFullScreen steers
 * the reminder. Tick plays the clips and runs the timers, and PostRender draws what was left
 * visible, with the palette and fade of each arrow. PostInitialize has to build the lists before
 * arrows can be taken, and m_lock guards them between the messages, the ticks and the drawing.
 */
#include "game/mission/hud/KyLevelHudCompassComponent.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/core/KyHash.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyCompassMessage.h"
#include "engine/render/KyCameraOrthographic.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyRenderContext.h"
#include "game/online/KyGameServices.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/actors/KyPlayerEquipment.h"
#include "game/data/KyGlobalSettingsDefs.h"
#include "game/level/KyLevelManager.h"
#include "game/level/KyLevelUtils.h"
#include "game/camera/KyCameraUtils.h"
#include "game/online/KyObjectiveMessages.h"
#include "game/mission/hud/KyLevelHudComponent_local.h"
#include "game/data/KyMissionData.h"

using namespace KyLevelHudLocal;

namespace
{
// HandleMessage answers this one; the three below are sent from here, two by OnPostTick and the
// last by PlaceArrow.
constexpr uint32_t kCompassMsgQueryClosest = KyHash::Compute("QueryClosestObjectiveCompassToCamera");
constexpr uint32_t kCompassMsgExtractAvailable = KyHash::Compute("QueryExtractAvailable");
constexpr uint32_t kCompassMsgLastObjective = KyHash::Compute("QueryLastObjectiveCompleted");
constexpr uint32_t kCompassMsgPlayerVisible = KyHash::Compute("InformPlayerCompassVisible");
// Subscribe hashes these names and HandleMessage switches on the same hashes, so a name added here
// needs a case there, or its message falls through to the base component.
const char* const kCompassSubscriptions[] = {
    "UpdateCompass",   "UpdateCompassVector", "ResetCompass",
    "ShowObjectiveFullScreenCompass", "HideObjectiveFullScreenCompass", "QueryObjectiveFullScreenCompassVisible",
    "ApplyLevelModifier", "PostTick", "LevelStart", "InformAdvanceToLevelSection", "EnterTutorialExtractArea"};
// The label of an arrow without an override: list x 8 + last objective done x 4 + online x 2 + on screen.
const char* const kCompassLabels[32] = {
    "player",    "player",    "playeronline", "playeronline", "player",        "player",        "playeronline",
    "playeronline", "objective", "onscreen", "objective",     "onscreen",      "objective",     "onscreen",
    "objective", "onscreen",  "intel",       "intel",        "intel",         "intel",         "intel",
    "intel",     "intel",     "intel",       "extract",      "extract",       "extract",       "extract",
    "extractbigger", "extractbigger", "extractbigger", "extractbigger"};
constexpr uint32_t kCompassPaletteGroup = KyHash::Compute("compass");
constexpr uint32_t kCompassPaletteDefault = KyHash::Compute("default");
constexpr uint32_t kCompassPaletteBonus = KyHash::Compute("bonus orange");

Math::KyVector3 CompassToScreen(const KyCameraOrthographic* camera, const Math::KyVector3& world)
{
    return camera->WorldToScreen(world, ScreenWidth(), ScreenHeight());
}

// Puts the point on the z = 0 plane, so that an arrow's place can be compared with its target in x
// and y alone.
Math::KyVector3 CompassToWorld(const KyCameraOrthographic* camera, float x, float y)
{
    Math::KyVector3 world = camera->ScreenToWorld(Math::KyVector3(x, y, 0.0f), ScreenWidth(), ScreenHeight());
    world.z = 0.0f;
    return world;
}

float CompassFloorTenth(float v) { return std::floor(v * 10.0f) / 10.0f; }

// An arrow without a head (the usual case each tick) has nothing to release:
// the release would only take the clip table's lock to find that out.
void CompassDropHead(KyCompassArrow& arrow)
{
    if (arrow.headClip.GetId() != 0)
        arrow.headClip.Release();
}

// Digit 7 goes to frame 7, while 0 goes to the last frame, because Goto takes frame 0 as the last.
// The name indexes digitFrames from kOnesName on, so the names of the digits must follow each
// other in the list of kept names.
void CompassDigit(KyCompassArrow& arrow, const KyMovieClipRef& numbers, int32_t name, int32_t digit)
{
    KyMovieClipRef clip = arrow.childNames.Child(numbers, name);
    arrow.digitFrames[name - KyCompassArrow::kOnesName].Goto(clip, uint16_t(digit));  // 0: the last frame
    clip.SetVisible(true);
}
}  // namespace

KY_DEFINE_TYPE_RECORD(KyLevelHudCompassComponent, KyComponentBase::GetStaticType())

KyCompassArrowSettings KyCompassArrowSettings::FromDesign(float hMin, float hMax, float v, float minScale,
                                                          float maxScale, float minScaleDistance,
                                                          float maxScaleDistance, float minBorderDistance,
                                                          float maxBorderDistance)
{
    // The two scale distances may come in either order. With 10 for the smallest scale and 40 for
    // the largest the arrow grows over a span of 30 from 10 on; with 40 and 10 it shrinks over the
    // same span. Equal distances leave a span of 0, which ArrowScale handles.
    KyCompassArrowSettings s;
    s.borderPixelsHMin = hMin;
    s.borderPixelsHMax = hMax;
    s.borderPixelsV = v;
    s.minBorderDistance = minBorderDistance;
    s.maxBorderDistance = maxBorderDistance;
    s.minScale = minScale;
    s.scaleSpan = maxScale - minScale;
    s.scaleNearDistance = std::min(minScaleDistance, maxScaleDistance);
    s.scaleDistanceSpan = std::fabs(maxScaleDistance - minScaleDistance);
    s.scaleGrowsWithDistance = minScaleDistance < maxScaleDistance;
    return s;
}

KyLevelHudCompassComponent::KyLevelHudCompassComponent(int32_t priority) : KyComponentBase(priority) {}

KyLevelHudCompassComponent::~KyLevelHudCompassComponent() { ReleaseLists(); }

// Null when memory runs out, since the allocation does not throw.
KyComponentBase* KyLevelHudCompassComponent::Create() { return new (std::nothrow) KyLevelHudCompassComponent(); }

KyComponentBase* KyLevelHudCompassComponent::Clone(const KyComponentBase* source)
{
    return KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
}

// Takes no lock itself. The pointer lasts only until ReleaseLists deletes the arrays, so it must
// not be kept from one call to the next.
KyCompassArrow* KyLevelHudCompassComponent::GetArrow(int32_t list, int32_t index)
{
    if (m_lists == nullptr || list < 0 || list >= kListCount || index < 0 ||
        index >= int32_t(m_lists[list].size()))
        return nullptr;
    return &m_lists[list][size_t(index)];
}

// Uses the same two tests as PostRender, a visible clip and an alpha above 0, so the result
// matches what is drawn. The old content of out is dropped, and the arrows come in the order of
// list and index.
size_t KyLevelHudCompassComponent::GetDrawnArrows(std::vector<KyCompassDrawnArrow>& out) const
{
    KyScopedLock lock(m_lock);
    out.clear();
    for (int32_t list = 0; m_lists != nullptr && list < kListCount; ++list)
        for (size_t i = 0; i < m_lists[list].size(); ++i)
        {
            const KyCompassArrow& arrow = m_lists[list][i];
            const KyMovieClipObject* clip = arrow.clip.Get();
            if (clip == nullptr || !clip->IsVisible())
                continue;
            const float alpha = ArrowAlpha(arrow.fadeDistance, arrow.distance);
            if (alpha <= 0.0f)
                continue;
            KyCompassDrawnArrow drawn;
            drawn.list = list;
            drawn.index = int32_t(i);
            drawn.x = clip->GetPosition().x;
            drawn.y = clip->GetPosition().y;
            drawn.atEdge = !arrow.onScreen;
            drawn.icon = arrow.label;
            // The middle of the turn the arrow's frame stands for; frame 1 points up.
            const float frames = std::max(1.0f, float(clip->GetFrameCount()));
            // Undoes the frame choice of PlaceArrow, which rounds down; the half frame puts the
            // direction in the middle of what was rounded away. With 100 frames, frame 26 gives a
            // turn of 0.255, which is a direction of about (1.0, 0.03): right, with y growing
            // downwards.
            const float turn = (float(std::max<uint16_t>(clip->GetCurrentFrame(), 1)) - 0.5f) / frames;
            drawn.dirX = std::sin(turn * 2.0f * 3.14159265f);
            drawn.dirY = -std::cos(turn * 2.0f * 3.14159265f);
            // -1 tells the caller that the arrow shows no number; otherwise the value is clamped
            // as the digits are.
            drawn.distance = arrow.showNumbers ? std::clamp(int32_t(arrow.distance), 0, 999) : -1;
            drawn.alpha = alpha;
            out.push_back(drawn);
        }
    return out.size();
}

const KyLevelHudCompassComponent* KyLevelHudCompassComponent::Find(const KyEntity* hud)
{
    return hud != nullptr ? hud->GetComponent<KyLevelHudCompassComponent>() : nullptr;
}

const KyLevelHudCompassComponent* KyLevelHudCompassComponent::FindInLevel(const KyLevelManager* level)
{
    return level != nullptr ? Find(level->GetHudEntity()) : nullptr;
}

// May leave arrow.clip empty when there is no entity or no such clip, which is why the other
// methods test the handle before use. A new clip waits hidden in the middle of the screen until
// PlaceArrow shows it.
void KyLevelHudCompassComponent::CreateArrowClip(KyCompassArrow& arrow, bool extractShown, bool showNumbers)
{
    arrow.showNumbers = showNumbers;
    if (GetEntity() == nullptr || !KyMovieClipHandle::IsExportedClip("hud.compass"))
        return;
    KyMovieClipHandle::NewMovieClip(arrow.clip, "hud.compass");
    KyMovieClipObject* clip = arrow.clip.Get();
    if (clip == nullptr)
        return;
    KyMovieClipRef numbers = clip->GetChildByName("numbers");
    // The jump comes before the lookups, so the two timer clips that are hidden are those of frame
    // 2.
    numbers.GotoFrame(2, true);
    numbers.GetChild("timerones").SetVisible(false);
    numbers.GetChild("timertens").SetVisible(false);
    KyMovieClipRef extract = clip->GetChildByName("extract");
    extract.GotoFrame(1, true);
    extract.SetVisible(extractShown);
    clip->SetPositionXYZ(Math::KyVector3(ScreenWidth() * 0.5f, ScreenHeight() * 0.5f, 0.0f));
    clip->GotoAndStop(100, true);
    clip->SetVisible(false);
}

// Overwrites m_lists without freeing it, so ReleaseLists has to run first, as PostInitialize does.
void KyLevelHudCompassComponent::BuildLists()
{
    KyScopedLock lock(m_lock);
    m_lists = new std::vector<KyCompassArrow>[kListCount];
    for (int32_t list : {1, 2, 3, 0})
    {
        // The lists get their full size once and are not resized afterwards, so pointers to arrows
        // hold while the lists live.
        m_lists[list].resize(size_t(kListSizes[list]));
        for (KyCompassArrow& arrow : m_lists[list])
        {
            arrow.palette[0] = kCompassPaletteGroup;
            arrow.palette[1] = kCompassPaletteDefault;
            // List 3 alone shows the "extract" clip, and alone starts without numbers. For list 0
            // PlaceArrow later sets the numbers from the arrow's online flag.
            CreateArrowClip(arrow, list == 3, list != 3);
        }
    }
}

// Can be called at any time and more than once: the null left at the end makes the next call, and
// the loops that test m_lists, do nothing.
void KyLevelHudCompassComponent::ReleaseLists()
{
    KyScopedLock lock(m_lock);
    if (m_lists == nullptr)
        return;
    for (int32_t list = 0; list < kListCount; ++list)
        for (KyCompassArrow& arrow : m_lists[list])
        {
            arrow.clip.Release();
            arrow.headClip.Release();
        }
    delete[] m_lists;
    m_lists = nullptr;
}

// Does nothing without an entity manager or an entity handle, so it has to run while the component
// belongs to an entity.
void KyLevelHudCompassComponent::Subscribe(bool subscribe)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr || GetEntityHandle().IsNull())
        return;
    for (const char* name : kCompassSubscriptions)
    {
        if (subscribe)
            entities->SubscribeToMsg(GetEntityHandle(), KyHash::Compute(name));
        else
            entities->UnSubscribeToMsg(GetEntityHandle(), KyHash::Compute(name));
    }
}

// Can run again on the same component: the old lists and the old full-screen clip are released
// before new ones are made.
void KyLevelHudCompassComponent::PostInitialize()
{
    // BuildLists and ReleaseLists take m_lock again while it is held here, so it has to stay a
    // lock that one thread can take repeatedly.
    KyScopedLock lock(m_lock);
    // A list without an indicator in the global settings keeps the settings it has.
    for (int32_t list = 0; list < kListCount; ++list)
        if (const KyGlobalSettingsDefs::CompassIndicator* found = KyLevelUtils::GetCompassIndicator(list))
        {
            const KyGlobalSettingsDefs::CompassIndicator& c = *found;
            m_settings[list] = KyCompassArrowSettings::FromDesign(
                c.m_borderPixelsHMin, c.m_borderPixelsHMax, c.m_borderPixelsV, c.m_minScale, c.m_maxScale,
                c.m_minScaleDistance, c.m_maxScaleDistance, c.m_minBorderDistance, c.m_maxBorderDistance);
        }
    m_bonusLevel = KyLevelUtils::GetLevelType() == 1;
    m_userManager = KyGameServices::Get().m_userManager;
    ReleaseLists();
    // A clip that hangs under a parent has to be taken off it as well; the plain release after
    // this covers a clip without one.
    if (m_fullScreenClip.Get() != nullptr && m_fullScreenClip.Get()->GetParent() != nullptr)
        m_fullScreenClip.RemoveFromParentAndRelease();
    m_fullScreenClip.Release();
    BuildLists();
    if (KyMovieClipHandle::IsExportedClip("compass.fullscreen"))
        KyMovieClipHandle::NewMovieClip(m_fullScreenClip, "compass.fullscreen");
    if (KyMovieClipObject* full = m_fullScreenClip.Get())
    {
        full->GotoAndStopLabel(m_bonusLevel ? "leftorange" : "left", true);
        full->SetPositionXYZ(Math::KyVector3(ScreenWidth() * 0.5f, ScreenHeight() * 0.5f, 0.0f));
        // Stays hidden until a request comes and UpdateFullScreen has found a direction for it.
        full->SetVisible(false);
    }
    m_fullScreenShown = false;
    Subscribe(true);
}

void KyLevelHudCompassComponent::RemoveEntity()
{
    {
        // The inner scope gives the lock back before the base class takes the entity away, so
        // m_lock is not held during that call.
        KyScopedLock lock(m_lock);
        Subscribe(false);
        ReleaseLists();
        if (m_fullScreenClip.Get() != nullptr && m_fullScreenClip.Get()->GetParent() != nullptr)
            m_fullScreenClip.RemoveFromParentAndRelease();
        m_fullScreenClip.Release();
    }
    KyComponentBase::RemoveEntity();
}

// Copies one reported entry into its arrow, and returns false when the list or entry does not
// exist. Nothing is drawn or moved here; the next OnPostTick works from the stored values.
bool KyLevelHudCompassComponent::TakeArrow(const KyUpdateCompassMessage::UpdateCompassData& data)
{
    KyScopedLock lock(m_lock);
    KyCompassArrow* arrow = GetArrow(data.list, int32_t(data.entry));
    if (arrow == nullptr || data.list < 0)
        return false;
    // Read before the new state overwrites it, because the resets below depend on whether the
    // arrow has just come on or gone off.
    const bool wasActive = arrow->active;
    arrow->active = data.active;
    arrow->online = data.alternateLabels;
    arrow->compassMode = data.visibilityMode;
    arrow->adaptiveBorder = data.distanceMargin;
    arrow->target = data.target;
    arrow->bounds = data.bounds;
    arrow->screenOffset = data.screenOffset;
    arrow->palette[0] = data.palette[0];
    arrow->palette[1] = data.palette[1];
    arrow->playerSlot = data.number;
    arrow->targetId = data.reference;
    // An entry without texts clears the overrides of the one before, so a sender has to repeat
    // them each time. An empty label means the one from kCompassLabels, and FLT_MAX means the
    // border from the settings.
    for (int32_t k = 0; k < 4; ++k)
        arrow->labelOverrides[k] = data.texts != nullptr ? data.texts->labels[k].CStr() : "";
    arrow->borderOverrideH = data.texts != nullptr ? data.texts->values[0] : FLT_MAX;
    arrow->borderOverrideV = data.texts != nullptr ? data.texts->values[1] : FLT_MAX;
    if (!data.active)
        arrow->verticalNudge = 0.0f;
    // 0 means that no side has been chosen yet, so an arrow that comes on takes the nearer image
    // without regard to its earlier side.
    if (!data.active || !wasActive)
        arrow->wrapSide = 0;
    // A level that wraps: the target's image nearer the camera is the one
    // pointed at; about half a level away the arrow keeps the side it had.
    const KyCameraOrthographic* camera = KyCameraUtils::GetActiveCamera();
    const KyLevelRange* range = m_levelRange != nullptr ? m_levelRange : KyLevelUtils::GetLevelRange();
    if (arrow->active && arrow->wrapAround && camera != nullptr && range != nullptr && range->m_right > range->m_left)
    {
        const float width = range->m_right - range->m_left;
        const float c = camera->GetPositionX();
        const float m = KyMathUtils::Wrap(arrow->target.x, range->m_left, range->m_right);
        // The target's copy one level width away, on the camera's other side. In a level from 0 to
        // 100 with the camera at 90 and the target at 10, m is 10 and the image is 110; the image
        // is 20 away against 80, so the arrow points right, across the seam.
        const float image = c > arrow->target.x ? m + width : m - width;
        bool useImage = std::fabs(image - c) < std::fabs(m - c);
        const int32_t imageSide = image > c ? 1 : -1;
        const int32_t ownSide = m > c ? 1 : -1;
        // Within this margin of a tie the earlier side wins; otherwise an arrow about half a level
        // away would flip from one edge of the screen to the other with small camera moves. The
        // tenth of the width keeps the margin small in narrow levels.
        const float margin = std::min(kWrapSideHysteresis, width * 0.1f);
        if (arrow->wrapSide != 0 && imageSide != ownSide &&
            std::fabs(std::fabs(image - c) - std::fabs(m - c)) < margin)
            useImage = imageSide == arrow->wrapSide;
        arrow->wrapSide = useImage ? imageSide : ownSide;
        if (useImage)
        {
            // The bounds move by as much as the target, since PlaceArrow tests them against the
            // camera's view to decide whether the target is on screen.
            const float shift = image - m;
            arrow->target.x = image;
            arrow->bounds.m_left += shift;
            arrow->bounds.m_right += shift;
        }
    }
    if (!wasActive && arrow->active)
    {
        // The glide in PlaceArrow starts from the new target and not from where the arrow was last
        // used, and the negative border makes OnPostTick take its first value unsmoothed.
        arrow->previous = arrow->target;
        arrow->smoothedBorder = -1.0f;
    }
    return true;
}

// A negative fade distance means full alpha at any distance, 0 means invisible, and a positive one
// fades out over its last fifth. With 20, an arrow at 16 or nearer is opaque, one at 18 gets half,
// cut down to 127/255, and one at 20 or beyond gets 0.
float KyLevelHudCompassComponent::ArrowAlpha(float fadeDistance, float distance)
{
    float alpha = 1.0f;
    if (fadeDistance == 0.0f)
        alpha = 0.0f;
    else if (fadeDistance > 0.0f)
        alpha = std::min((1.0f - std::clamp(distance / fadeDistance, 0.0f, 1.0f)) / 0.2f, 1.0f);
    // A little above the product so that float rounding never drops a full step.
    return std::trunc(alpha * 255.0f + 0.001f) / 255.0f;
}

// With scales 0.5 to 1.0 over the distances 10 to 40, a distance of 25 gives r = 0.5 and a scale
// of 0.75. Distances outside the span keep the scale of its nearer end. A span of 0 gives the
// largest scale, because r = 0 is then turned into 1.
float KyLevelHudCompassComponent::ArrowScale(const KyCompassArrowSettings& s, float distance)
{
    float r = s.scaleDistanceSpan > 0.0f ? (distance - s.scaleNearDistance) / s.scaleDistanceSpan : 0.0f;
    if (!s.scaleGrowsWithDistance)
        r = 1.0f - r;
    r = std::clamp(r, 0.0f, 1.0f);
    return s.minScale + s.scaleSpan * r;
}

// Returns a frame label of the full-screen clip. The threshold is in degrees to either side of the
// vertical, and y grows downwards: with 30, an offset of (1, 3) lies at 71.6 degrees, 18.4 from
// straight down, and gives "down". A bonus level has no vertical words, so there the threshold is
// not used.
const char* KyLevelHudCompassComponent::DirectionWord(float dx, float dy, float threshold, bool bonusLevel)
{
    if (bonusLevel)
        return dx > 0.0f ? "rightorange" : "leftorange";
    const float a = std::atan2(dy, dx) * 180.0f / 3.14159265f;
    if (std::fabs(a - 90.0f) <= threshold || std::fabs(a + 90.0f) <= threshold)
        return dy > 0.0f ? "down" : "up";
    return dx > 0.0f ? "right" : "left";
}

// Works out everything one arrow shows this tick, from the state TakeArrow stored and the results
// kept from the last tick. hb and vb are the borders in pixels that an arrow keeps from the
// screen's edges. Modes of compassMode: 1 is hidden, 2 shown only while the target is off screen,
// 3 only while it is on screen, others in both cases.
void KyLevelHudCompassComponent::PlaceArrow(int32_t list, KyCompassArrow& arrow, float dt, float hb, float vb)
{
    KyMovieClipObject* clip = arrow.clip.Get();
    if (clip == nullptr)
        return;
    if (!arrow.active || arrow.compassMode == 1)
    {
        clip->SetVisible(false);
        CompassDropHead(arrow);  // a hidden arrow draws no head
        return;
    }
    const KyCameraOrthographic* camera = KyCameraUtils::GetActiveCamera();
    if (camera == nullptr)
        return;
    const float w = ScreenWidth();
    const float h = ScreenHeight();
    const float bh = arrow.borderOverrideH != FLT_MAX ? arrow.borderOverrideH : hb;
    const float bv = arrow.borderOverrideV != FLT_MAX ? arrow.borderOverrideV : vb;
    // A border takes up no more than half the screen, so left cannot pass right, nor top pass
    // bottom.
    float left = std::min(bh, w * 0.5f);
    float right = w - left;
    float top = std::min(bv, h * 0.5f);
    float bottom = h - top;
    // Uses the last tick's answer, as this tick's is only found further down. While the target is
    // on screen the arrow may go up to the screen's edges, so that it can sit on the target
    // instead of stopping at the border.
    if (arrow.compassMode != 2 && arrow.onScreen)
    {
        left = top = 0.0f;
        right = w;
        bottom = h;
    }
    // Stays unclamped, because the on-screen test for targets without bounds needs the real
    // position.
    Math::KyVector3 p = CompassToScreen(camera, arrow.target);
    p.x += arrow.screenOffset.x;
    p.y += arrow.screenOffset.y;
    const float x = p.x < left ? left : std::min(right, p.x);
    // The nudge from SeparateArrows is added after the clamp, so it also moves an arrow that rests
    // against the border.
    const float y = (p.y < top ? top : std::min(bottom, p.y)) + arrow.verticalNudge;
    const Math::KyVector3 world = CompassToWorld(camera, x, y);
    // For two seconds after a reset the arrow covers only part of the way from its last place: at
    // 0.5 seconds t is 0.25, a quarter of what is left. The glide runs in world space, so camera
    // movement does not count as movement of the arrow.
    const float t = std::clamp(arrow.timeSinceReset * 0.5f, 0.0f, 1.0f);
    const Math::KyVector3 glide(arrow.previous.x + (world.x - arrow.previous.x) * t,
                                arrow.previous.y + (world.y - arrow.previous.y) * t, 0.0f);
    const Math::KyVector3 s = CompassToScreen(camera, glide);
    const Math::KyVector3& at = clip->GetPosition();
    // More than 128 pixels (squared 16384) counts as a jump. It has to be measured before the next
    // line moves the clip.
    const bool snaps = (at.x - s.x) * (at.x - s.x) + (at.y - s.y) * (at.y - s.y) > 16384.0f;
    clip->SetPositionXYZ(Math::KyVector3(s.x, s.y, 0.0f));
    const Math::KyVector3 a = CompassToWorld(camera, s.x, s.y);
    // Both ends are cut to tenths, so jitter below that does not turn the arrow or change its
    // number: 12.34 and 12.31 both become 12.3.
    const float dx = CompassFloorTenth(arrow.target.x) - CompassFloorTenth(a.x);
    const float dy = CompassFloorTenth(arrow.target.y) - CompassFloorTenth(a.y);
    // Turns the angle so that 0 is up and it grows clockwise. A target to the upper left gives a
    // negative value, which gets a full turn added to stay in the range of the frames.
    float angle = std::fmod(std::atan2(dy, dx) + 3.14159265f * 0.5f, 2.0f * 3.14159265f);
    if (angle < 0.0f)
        angle += 2.0f * 3.14159265f;
    const float frames = float(clip->GetFrameCount());
    const KyMovieClipRef arrowClip(clip->GetClip(), clip);
    // Spreads the full turn over the clip's frames, counted from 1. With 100 frames, up is frame
    // 1, right is 26 and left is 76; the clamp keeps an angle of nearly a full turn on the last
    // frame.
    arrow.arrowFrame.Goto(
        arrowClip, uint16_t(int32_t(std::clamp(frames * angle / (2.0f * 3.14159265f), 0.0f, frames - 1.0f)) + 1));
    // One unit is taken off, so an offset of (3, 4) shows 4. Closer than one unit this is
    // negative; the number is then clamped to 0, and the scale and the fade clamp it on their own.
    const float dist = std::sqrt(dx * dx + dy * dy) - 1.0f;
    const int32_t n = std::clamp(int32_t(dist), 0, 999);
    KyKeptClipNames& names = arrow.childNames;
    KyMovieClipRef numbers = names.Child(arrowClip, KyCompassArrow::kNumbersName);
    // The frame follows the count of digits: 1 for 0 to 9, 2 for 10 to 99, 3 from 100 on. It has
    // to be set before the digits are looked up, as they are children of this clip. For 42 that is
    // frame 2, with 2 in the ones and 4 in the tens.
    arrow.numbersFrame.Goto(numbers, uint16_t(1 + (n >= 10 ? 1 : 0) + (n >= 100 ? 1 : 0)));
    CompassDigit(arrow, numbers, KyCompassArrow::kOnesName, n % 10);
    CompassDigit(arrow, numbers, KyCompassArrow::kTensName, (n / 10) % 10);
    CompassDigit(arrow, numbers, KyCompassArrow::kHundredsName, (n / 100) % 10);
    numbers.SetVisible(arrow.showNumbers);
    const float scale = ArrowScale(m_settings[list], dist);
    clip->SetScale(scale, scale);
    bool onScreen = false;
    // Bounds with a real extent decide by overlap with the camera's view, where touching edges
    // count as on screen. Otherwise the target's point decides, with 24 pixels of tolerance at the
    // sides and none at the top and bottom.
    if (arrow.bounds.m_valid && arrow.bounds.m_right > arrow.bounds.m_left && arrow.bounds.m_bottom > arrow.bounds.m_top)
    {
        float vl = 0.0f, vr = 0.0f, vt = 0.0f, vbm = 0.0f;
        camera->GetBounds(vl, vr, vt, vbm);
        onScreen = !(arrow.bounds.m_right < vl || arrow.bounds.m_left > vr || arrow.bounds.m_bottom < std::min(vt, vbm) ||
                     arrow.bounds.m_top > std::max(vt, vbm));
    }
    else
        onScreen = p.x > -24.0f && p.x < w + 24.0f && p.y > 0.0f && p.y < h;
    float alpha = 1.0f;
    if (arrow.compassMode == 1)
        alpha = 0.0f;
    else if (arrow.compassMode == 2)
        alpha = onScreen ? 0.0f : 1.0f;
    else if (arrow.compassMode == 3)
        alpha = onScreen ? 1.0f : 0.0f;
    // The full-screen reminder over the middle of the screen leaves the edge
    // arrows drawn: an objective asks for it again whenever it ends while its
    // target is off screen, so an arrow hidden under it would never be seen.
    const bool visible = arrow.active && alpha > 0.0f;
    // PostRender sets the alpha again from the fade distance before drawing, so the mode takes
    // effect through the visibility on the next line.
    clip->SetAlpha(alpha);
    clip->SetVisible(visible);
    // Crossing the screen's edge changes the limits used above, so the glide starts over to keep
    // the arrow from jumping. This has to come before arrow.onScreen is overwritten.
    if (arrow.compassMode != 2 && onScreen != arrow.onScreen)
        arrow.timeSinceReset = 0.0f;
    arrow.previous = a;
    arrow.distance = dist;
    arrow.screenPos = s;
    arrow.onScreen = onScreen;
    arrow.timeSinceReset += dt;
    // The index is list x 8, plus 4 when extraction is ready, plus k. An offline arrow of list 1
    // with its target on screen gives 8 + 0 + 1 = 9, "onscreen"; list 3 with extraction ready and
    // the target off screen gives 28, "extractbigger". Tick sends the needle to this label.
    const int32_t k = (onScreen ? 1 : 0) + (arrow.online ? 2 : 0);
    const char* label = arrow.labelOverrides[k].CStr()[0] != 0
                            ? arrow.labelOverrides[k].CStr()
                            : kCompassLabels[list * 8 + (IsExtractReady() ? 4 : 0) + k];
    if (std::strcmp(arrow.label.CStr(), label) != 0)
        arrow.label = label;
    if (list == 0)
    {
        // List 0 shows a player's head on offline arrows and the distance on online ones. The head
        // is made anew when the slot changes, and tried again next tick when making it failed.
        if (!arrow.online && arrow.active && visible)
        {
            if (arrow.headClip.Get() == nullptr || arrow.headSlot != arrow.playerSlot)
                CreateHead(arrow, arrow.playerSlot);
        }
        else
            CompassDropHead(arrow);
        // The numbers were already shown or hidden above, so a change here is seen from the next
        // tick on.
        arrow.showNumbers = arrow.online;
        // headSlot stays set when the head is dropped, so the player also hears when the arrow
        // stops being visible. The first half second after the start of a level or section sends
        // nothing.
        if (m_timeSinceLevelStart > 0.5f && arrow.headSlot >= 0)
        {
            const KyEntityHandle player = KyGameEntityUtils::GetPlayerEntityHandle(arrow.headSlot);
            KyEntityMgr* entities = KyEntityMgr::PeekInstance();
            if (entities != nullptr && !player.IsNull())
            {
                KyEntityMessage inform(kCompassMsgPlayerVisible);
                inform.SetArgument(visible);
                entities->SendMsg(player, inform);
            }
        }
    }
    KyMovieClipObject* head = arrow.headClip.Get();
    if (head != nullptr)
    {
        // Over the arrow's "head" anchor, or at the arrow itself without one.
        Math::KyVector3 at = clip->GetPosition();
        if (KyMovieClipRef anchor = names.Child(arrowClip, KyCompassArrow::kHeadName); anchor.IsValid())
            anchor.GetWorldPosition(at);
        head->SetPositionXYZ(at);
    }
    // After a jump the previous transform no longer belongs to the movement, so it is dropped, for
    // the head too, once both have their new places.
    if (snaps)
    {
        clip->ClearPreviousTransform();
        if (head != nullptr)
            head->ClearPreviousTransform();
    }
    if (list == 3 && visible)
        names.Child(arrowClip, KyCompassArrow::kExtractName).GotoFrame(IsExtractReady() ? 2 : 1, true);
}

// The slot is stored only after the clip exists, so a failed attempt does not pass for this
// player's head. An equipped frame of 0 falls back to frame 1, because 0 does not name a frame of
// its own.
void KyLevelHudCompassComponent::CreateHead(KyCompassArrow& arrow, int32_t playerSlot)
{
    arrow.headClip.Release();
    if (m_userManager == nullptr || !KyMovieClipHandle::IsExportedClip("duvev.head0.clip"))
        return;
    KyMovieClipHandle::NewMovieClip(arrow.headClip, "duvev.head0.clip");
    KyMovieClipObject* head = arrow.headClip.Get();
    if (head == nullptr)
        return;
    arrow.headSlot = playerSlot;
    const uint32_t equipped = KyGameEntityUtils::GetEquippedHatFrame(playerSlot);
    const uint32_t frame = equipped > 0 ? equipped : 1;
    head->GotoAndStop(1, true);
    head->GetChildByName("duvev.hat0").GotoFrame(uint16_t(std::min<uint32_t>(frame, 0xFFFFu)), true);
}

// Has to run after all arrows are placed, since it compares the screen positions of this tick.
// List 0 takes no part. Hiding lasts until PlaceArrow decides the visibility again on the next
// tick.
void KyLevelHudCompassComponent::SeparateArrows()
{
    KyCompassArrow* collected[32];
    int32_t count = 0;
    for (int32_t list = 1; list < kListCount; ++list)
        for (KyCompassArrow& arrow : m_lists[list])
            if (count < 32)
                collected[count++] = &arrow;
    KyCompassArrow& extract = m_lists[3][0];
    KyCompassArrow& intel = m_lists[2][0];
    if (extract.active && intel.active)
    {
        const float dx = extract.screenPos.x - intel.screenPos.x;
        const float dy = extract.screenPos.y - intel.screenPos.y;
        const float d = dx * dx + dy * dy;
        // Closer than 48 pixels the extract arrow is pushed away from the intel arrow, and beyond
        // 56 the push halves each tick; the gap between the two limits keeps it from swinging to
        // and fro. With intel at y 100 and extract at 110 the push is |124 - 86| / 2 = 19 pixels
        // down, used by the next PlaceArrow.
        if (d < 2304.0f)
        {
            if (extract.screenPos.y > intel.screenPos.y)
                extract.verticalNudge += std::fabs((intel.screenPos.y + 24.0f) - (extract.screenPos.y - 24.0f)) * 0.5f;
            else
                extract.verticalNudge -= std::fabs((extract.screenPos.y + 24.0f) - (intel.screenPos.y - 24.0f)) * 0.5f;
        }
        else if (d > 3136.0f && std::fabs(extract.verticalNudge) > 0.01f)
            extract.verticalNudge *= 0.5f;
    }
    for (int32_t i = 0; i < count; ++i)
        for (int32_t j = i + 1; j < count; ++j)
        {
            KyCompassArrow* first = collected[i];
            KyCompassArrow* second = collected[j];
            if (!first->active || !second->active)
                continue;
            const float dx = first->screenPos.x - second->screenPos.x;
            const float dy = first->screenPos.y - second->screenPos.y;
            if (dx * dx + dy * dy > kSeparation * kSeparation)
                continue;
            const bool secondIsExtract = second == &extract;
            const bool firstIsExtract = first == &extract;
            // An extract arrow that comes second in the pair gives way whatever the distances;
            // otherwise the farther arrow does, and on a tie the first.
            KyCompassArrow* hidden = secondIsExtract && !firstIsExtract ? second
                                     : second->distance > first->distance ? second
                                                                          : first;
            KyCompassArrow* other = hidden == first ? second : first;
            // Only a visible arrow may hide another, so one that was hidden by an earlier pair
            // does not take a third down with it.
            if (hidden->clip.Get() != nullptr && other->clip.Get() != nullptr && other->clip.Get()->IsVisible())
                hidden->clip.Get()->SetVisible(false);
        }
}

// Runs the reminder from request to end: choose a target, follow it while the "arrows" clip plays,
// then hide and rest. m_fullScreenList is -1 while no target is chosen.
void KyLevelHudCompassComponent::UpdateFullScreen()
{
    if (!m_fullScreenShown)
        return;
    KyMovieClipObject* full = m_fullScreenClip.Get();
    KyMovieClipRef arrows = full != nullptr ? full->GetChildByName("arrows") : KyMovieClipRef();
    if (full == nullptr || arrows.IsEmpty() || arrows.GetCurrentFrame() >= arrows.GetTotalFrames())
    {
        if (full != nullptr)
        {
            full->SetVisible(false);
            full->SetActive(false);
        }
        // Played to its end: it rests before the next request shows it again.
        if (m_fullScreenShown)
            m_fullScreenRest = kFullScreenRestSeconds;
        m_fullScreenShown = false;
        m_fullScreenList = -1;
        return;
    }
    const KyCameraOrthographic* camera = KyCameraUtils::GetActiveCamera();
    if (camera == nullptr)
        return;
    // Directions are taken from a point 1.5 units below the camera's centre, as y grows downwards.
    const Math::KyVector3 c(camera->GetPositionX(), camera->GetPositionY() + 1.5f, 0.0f);
    Math::KyVector3 d(0.0f, 0.0f, 0.0f);
    if (m_fullScreenList == -1)
    {
        const KyCompassArrow* best = nullptr;
        float bestDistance = FLT_MAX;
        // The nearest active arrow of list 1 wins; the first of list 2 is used only when list 1
        // has none active.
        for (const KyCompassArrow& arrow : m_lists[1])
        {
            const float dx = arrow.target.x - c.x, dy = arrow.target.y - c.y, dz = arrow.target.z;
            const float d2 = dx * dx + dy * dy + dz * dz;
            if (arrow.active && d2 < bestDistance)
            {
                bestDistance = d2;
                best = &arrow;
                m_fullScreenList = 1;
            }
        }
        if (best == nullptr && m_lists[2][0].active)
        {
            best = &m_lists[2][0];
            m_fullScreenList = 2;
        }
        // The request stays open, so the choice is tried again next tick.
        if (best == nullptr)
            return;
        // The identity is kept beside the index, because a later message may give the same arrow
        // another target.
        m_fullScreenTargetId = best->targetId;
        m_fullScreenIndex = size_t(best - m_lists[m_fullScreenList].data());
        d = Math::KyVector3(best->target.x - c.x, best->target.y - c.y, 0.0f);
    }
    else
    {
        // The arrow chosen while it still shows that target; else another
        // that names it (senders that name none leave every arrow of the
        // list with the same empty identity, the hidden ones too).
        const std::vector<KyCompassArrow>& arrows = m_lists[m_fullScreenList];
        const KyCompassArrow* found = nullptr;
        if (m_fullScreenIndex < arrows.size() && arrows[m_fullScreenIndex].active &&
            arrows[m_fullScreenIndex].targetId == m_fullScreenTargetId)
            found = &arrows[m_fullScreenIndex];
        for (size_t i = 0; found == nullptr && m_fullScreenTargetId != nullptr && i < arrows.size(); ++i)
            if (arrows[i].active && arrows[i].targetId == m_fullScreenTargetId)
                found = &arrows[i];
        // The target is gone; the reminder stays shown and picks a new one on the next tick.
        if (found == nullptr)
        {
            m_fullScreenList = -1;
            return;
        }
        d = Math::KyVector3(found->target.x - c.x, found->target.y - c.y, 0.0f);
    }
    const char* word = DirectionWord(d.x, d.y, m_verticalAngleThreshold, m_bonusLevel);
    KyStringFixed<64> current;
    full->GetFrameLabelText(current);
    if (std::strcmp(current.CStr(), word) != 0)
    {
        // The frame is carried over to the "arrows" clip of the new label. Starting it again at
        // each change of direction would put off the last frame, which is what ends the reminder.
        // The child is looked up anew because the jump may have put another clip in its place.
        const uint16_t f = arrows.GetCurrentFrame();
        full->GotoAndStopLabel(word, false);
        full->GetChildByName("arrows").GotoAndPlay(f);
    }
    full->SetVisible(true);
    full->SetActive(true);
}

// The order matters: all arrows are placed first, then separated by their new positions, and the
// reminder comes last and reads the targets.
void KyLevelHudCompassComponent::OnPostTick(float dt)
{
    KyScopedLock lock(m_lock);
    if (m_lists == nullptr)
        return;
    for (int32_t list = 0; list < kListCount; ++list)
    {
        const KyCompassArrowSettings& s = m_settings[list];
        int32_t n = 0;
        for (const KyCompassArrow& arrow : m_lists[list])
            n += arrow.active ? 1 : 0;
        for (KyCompassArrow& arrow : m_lists[list])
        {
            float hb = s.borderPixelsHMax;
            if (arrow.active && s.borderPixelsHMin != s.borderPixelsHMax)
            {
                const float span = s.maxBorderDistance - s.minBorderDistance;
                // The border widens with the distance only for an arrow that asks for it and is
                // the only active one of its list; otherwise it is the minimum. With borders 40 to
                // 100 over distances 5 to 25, a distance of 15 gives 70. The distance is the one
                // PlaceArrow stored last tick.
                const float g = arrow.adaptiveBorder && n < 2 && span != 0.0f
                                    ? std::clamp((arrow.distance - s.minBorderDistance) / span, 0.0f, 1.0f)
                                    : 0.0f;
                hb = s.borderPixelsHMin + (s.borderPixelsHMax - s.borderPixelsHMin) * g;
                // Moves 1% of the way per tick when widening and 2% when narrowing, whatever dt
                // is: from 40 towards 70 the first step gives 40.3. A negative stored border means
                // there is nothing to smooth from.
                if (arrow.smoothedBorder >= 0.0f)
                    hb = arrow.smoothedBorder + (hb - arrow.smoothedBorder) * (hb > arrow.smoothedBorder ? 0.01f : 0.02f);
                arrow.smoothedBorder = hb;
            }
            PlaceArrow(list, arrow, dt, hb, s.borderPixelsV);
        }
    }
    SeparateArrows();
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        // False unless a subscriber writes to it. The message carries the address of this local,
        // which is read right after the send.
        bool available = false;
        KyEntityMessage extract(kCompassMsgExtractAvailable);
        extract.SetArgument<bool*>(&available);
        entities->SendMsgToSubscribers(extract);
        m_extractAvailable = available;
        // Replaces the palette that TakeArrow stored for the arrows of list 1, each tick.
        for (KyCompassArrow& arrow : m_lists[1])
        {
            arrow.palette[0] = kCompassPaletteGroup;
            arrow.palette[1] = available ? kCompassPaletteBonus : kCompassPaletteDefault;
        }
        UpdateFullScreen();
        // Asked each tick until some subscriber says yes; after that the answer is kept and not
        // asked for again.
        if (!m_lastObjectiveCompleted)
        {
            KyEntityMessage last(kCompassMsgLastObjective);
            last.SetArgument<bool*>(&m_lastObjectiveCompleted);
            entities->SendMsgToSubscribers(last);
        }
    }
    else
        UpdateFullScreen();
}

// An arrow's label is empty until PlaceArrow has run for it, and until then its clip is not
// played. The needle goes to its label before the clip is ticked, so the tick already plays the
// right one.
void KyLevelHudCompassComponent::Tick(float dt)
{
    KyScopedLock lock(m_lock);
    for (int32_t list = 0; m_lists != nullptr && list < kListCount; ++list)
        for (KyCompassArrow& arrow : m_lists[list])
            if (KyMovieClipObject* clip = arrow.clip.Get(); clip != nullptr && arrow.label.CStr()[0] != 0)
            {
                arrow.childNames.Child(KyMovieClipRef(clip->GetClip(), clip), KyCompassArrow::kNeedleName)
                    .GotoLabel(arrow.label.CStr(), false);
                clip->Tick(dt);
            }
    if (KyMovieClipObject* full = m_fullScreenClip.Get(); full != nullptr && full->IsActive())
        full->Tick(dt);
    // Counts only once "LevelStart" has come; PlaceArrow waits on this time before it informs
    // players.
    if (m_levelStarted)
        m_timeSinceLevelStart += dt;
    m_fullScreenRest = std::max(0.0f, m_fullScreenRest - dt);
}

// Draws by list and index, each head after its arrow, and the full-screen clip last, so that it
// lies on top.
void KyLevelHudCompassComponent::PostRender(KyRenderer* renderer, KyRenderContext* context)
{
    KyScopedLock lock(m_lock);
    for (int32_t list = 0; m_lists != nullptr && list < kListCount; ++list)
        for (KyCompassArrow& arrow : m_lists[list])
        {
            KyMovieClipObject* clip = arrow.clip.Get();
            if (clip == nullptr || !clip->IsVisible())
                continue;
            const float alpha = ArrowAlpha(arrow.fadeDistance, arrow.distance);
            if (alpha <= 0.0f)
                continue;
            clip->SetAlpha(alpha);
            // Comes after the tests that skip an arrow, so that each push has its pop in the same
            // pass. The head is drawn under the arrow's palette too.
            if (context != nullptr)
                context->PushPalette(arrow.palette[0], arrow.palette[1]);
            clip->Render(renderer, context);
            if (KyMovieClipObject* head = arrow.headClip.Get())
                head->Render(renderer, context);
            if (context != nullptr)
                context->PopPalette();
        }
    if (KyMovieClipObject* full = m_fullScreenClip.Get(); full != nullptr && full->IsVisible())
        full->Render(renderer, context);
}

// Returns 1 for a message that was dealt with and 2 for an update or reset without a usable entry;
// the closest query gives 0 when it finds no arrow. The cases that change arrows through TakeArrow
// leave the locking to it.
int32_t KyLevelHudCompassComponent::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    switch (id)
    {
    case kCompassMsgQueryClosest:
    {
        KyScopedLock lock(m_lock);
        message.SetFlag(KyEntityMessage::kFlagHandled);
        Math::KyVector3* out = message.GetArgument<Math::KyVector3*>();
        // Zeroed first, so the sender reads the origin and not an old value when no objective is
        // active.
        if (out != nullptr)
            *out = Math::KyVector3(0.0f, 0.0f, 0.0f);
        const KyCameraOrthographic* camera = KyCameraUtils::GetActiveCamera();
        const KyCompassArrow* best = nullptr;
        float bestDistance = FLT_MAX;
        for (int32_t i = 0; camera != nullptr && m_lists != nullptr && i < kListSizes[1]; ++i)
        {
            const KyCompassArrow& arrow = m_lists[1][size_t(i)];
            const float dx = arrow.target.x - camera->GetPositionX();
            const float dy = arrow.target.y - camera->GetPositionY();
            if (arrow.active && dx * dx + dy * dy < bestDistance)
            {
                bestDistance = dx * dx + dy * dy;
                best = &arrow;
            }
        }
        if (best == nullptr)
            return 0;
        if (out != nullptr)
            *out = Math::KyVector3(best->target.x, best->target.y, 0.0f);
        return 1;
    }
    case KyHash::Compute("UpdateCompass"):
    {
        const KyUpdateCompassMessage::UpdateCompassData* data =
            message.GetPointerArgument<KyUpdateCompassMessage::UpdateCompassData>();
        return data != nullptr && TakeArrow(*data) ? 1 : 2;
    }
    case KyHash::Compute("UpdateCompassVector"):
    {
        const std::vector<KyUpdateCompassMessage::UpdateCompassData>* entries =
            message.GetPointerArgument<std::vector<KyUpdateCompassMessage::UpdateCompassData>>();
        if (entries == nullptr || m_lists == nullptr)
            return 2;
        // Entries without a matching arrow are skipped, and the message still counts as handled.
        for (const auto& entry : *entries)
            TakeArrow(entry);
        return 1;
    }
    case KyHash::Compute("ResetCompass"):
    {
        KyScopedLock lock(m_lock);
        KyCompassArrow* arrow = GetArrow(KyResetCompassMessageDefs::GetListIndex(message),
                                         KyResetCompassMessageDefs::GetEntryIndex(message));
        if (arrow == nullptr)
            return 2;
        // Starts the glide again from the arrow's last place; the clip waits in the middle of the
        // screen until the next PlaceArrow.
        arrow->timeSinceReset = 0.0f;
        if (KyCameraUtils::GetActiveCamera() != nullptr && arrow->clip.Get() != nullptr)
            arrow->clip.Get()->SetPositionXYZ(Math::KyVector3(ScreenWidth() * 0.5f, ScreenHeight() * 0.5f, 0.0f));
        return 1;
    }
    case KyHash::Compute("ShowObjectiveFullScreenCompass"):
    case KyHash::Compute("HideObjectiveFullScreenCompass"):
    {
        KyScopedLock lock(m_lock);
        const bool show = id == KyHash::Compute("ShowObjectiveFullScreenCompass");
        // Only showing is refused while resting, and it still counts as handled; hiding goes
        // through.
        if (show && m_fullScreenRest > 0.0f)
            return 1;  // resting after the last reminder
        // Asking again for what is already so changes nothing, so repeated requests do not restart
        // a running reminder.
        if (show != m_fullScreenShown)
        {
            m_fullScreenShown = show;
            m_fullScreenList = -1;
            if (KyMovieClipObject* full = m_fullScreenClip.Get())
            {
                // Back to frame 1, as UpdateFullScreen would otherwise find the clip on its last
                // frame and end the new reminder at once. The clip stays hidden until a direction
                // is known.
                full->GetChildByName("arrows").GotoAndPlay(1);
                full->SetVisible(false);
                full->SetActive(false);
            }
        }
        return 1;
    }
    case KyHash::Compute("QueryObjectiveFullScreenCompassVisible"):
        if (bool* out = message.GetArgument<bool*>())
            *out = m_fullScreenShown;
        message.SetFlag(KyEntityMessage::kFlagHandled);
        return 1;
    case KyHash::Compute("ApplyLevelModifier"):
    {
        const KyLevelModifier* modifier = message.GetArgument<const KyLevelModifier*>();
        if (modifier != nullptr && modifier->statId == KyHash::Compute("usetutorialhud"))
        {
            KyScopedLock lock(m_lock);
            message.SetFlag(KyEntityMessage::kFlagHandled);
            const bool applied = message.GetResult<bool>();
            if (KyCompassArrow* extract = GetArrow(3, 0))
            {
                // With the modifier applied the extract arrow fades out between 16 and 20 units
                // and does not point across the level's seam; without it, it is opaque at any
                // distance and wraps.
                extract->fadeDistance = applied ? 20.0f : -1.0f;
                extract->wrapAround = !applied;
            }
        }
        return 1;
    }
    case KyHash::Compute("PostTick"):
        // A message whose result is true is left alone, and its argument is the time step.
        if (!message.GetResult<bool>())
            OnPostTick(message.GetArgument<float>());
        return 1;
    case KyHash::Compute("LevelStart"):
        m_levelStarted = true;
        return 1;
    case KyHash::Compute("InformAdvanceToLevelSection"):
        // Makes PlaceArrow hold back its messages to the players for another half second in the
        // new section.
        m_timeSinceLevelStart = 0.0f;
        return 1;
    case KyHash::Compute("EnterTutorialExtractArea"):
        if (KyCompassArrow* extract = GetArrow(3, 0))
        {
            // Ends the fade set by the modifier, so the arrow is opaque at any distance, while
            // wrapping stays off.
            extract->fadeDistance = -1.0f;
            extract->wrapAround = false;
        }
        message.SetFlag(KyEntityMessage::kFlagHandled);
        return 1;
    default:
        return KyComponentBase::HandleMessage(message);
    }
}
