/*
 * Drops a pool of decorative figures through a rectangle, from its top edge to its bottom edge.
 * PostInitialize builds the hidden pool, gathers hats, guns and palettes from the armory, and
 * draws the first delay. Each Tick moves the falling figures, then counts the delay down and
 * starts one idle figure when it runs out. A figure that passes the bottom is hidden and becomes
 * idle again. Messages pause spawning, switch it to the faster interval, or read and write the
 * settings as text.
 */
#include "game/level/KyDuvevWaterfallComponent.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/core/KySerialize.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/render/KyCameraOrthographic.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "game/actors/KyGameEntityUtils_display.h"
#include "game/camera/KyCameraUtils.h"
#include "game/profile/KyLootManager_local.h"

namespace
{
constexpr uint32_t kFallsMsgEnable = KyHash::Compute("EnableDuvevWaterfalls");
constexpr uint32_t kFallsMsgAccelerate = KyHash::Compute("EnableAcceleratedDuvevWaterfalls");
constexpr uint32_t kFallsMsgSetProperty = KyHash::Compute("SetProperty");
constexpr uint32_t kFallsMsgGetProperty = KyHash::Compute("GetProperty");
// Sent by CollectItems rather than received; the other four ids are the ones HandleMessage
// answers.
constexpr uint32_t kFallsMsgQueryArmory = KyHash::Compute("QueryArmoryLibrary");

constexpr uint32_t kFallsPropLeft = KyHash::Compute("BoundsLeft");
constexpr uint32_t kFallsPropRight = KyHash::Compute("BoundsRight");
constexpr uint32_t kFallsPropTop = KyHash::Compute("BoundsTop");
constexpr uint32_t kFallsPropBottom = KyHash::Compute("BoundsBottom");
constexpr uint32_t kFallsPropSpawnMin = KyHash::Compute("SpawnIntervalMin");
constexpr uint32_t kFallsPropSpawnMax = KyHash::Compute("SpawnIntervalMax");
constexpr uint32_t kFallsPropSpeedMin = KyHash::Compute("InitYSpeedMin");
constexpr uint32_t kFallsPropSpeedMax = KyHash::Compute("InitYSpeedMax");
constexpr uint32_t kFallsPropAccelMin = KyHash::Compute("AccelSpawnIntervalMin");
constexpr uint32_t kFallsPropAccelMax = KyHash::Compute("AccelSpawnIntervalMax");
constexpr uint32_t kFallsPropLimit = KyHash::Compute("YSpeedLimit");
constexpr uint32_t kFallsPropGravity = KyHash::Compute("Gravity");
constexpr uint32_t kFallsPropMaxAliens = KyHash::Compute("MaxAliens");
constexpr uint32_t kFallsPropAccelScale = KyHash::Compute("AccelYSpeedScale");

constexpr const char* kFallsClip = "duvev";

// Null or non-numeric text gives 0, and trailing characters are ignored, so "12abc" gives 12.
float FallsFloat(const char* text) { return float(std::strtod(text != nullptr ? text : "", nullptr)); }

// A range's minimum set to v, keeping its maximum.
void FallsSetMin(KyRandomRange& range, float v)
{
    // A range is stored as base and spread, so the maximum has to be worked out before the base
    // changes. On 2 to 5, a minimum of 3 gives base 3 and spread 2. A minimum of 8 lies above the
    // maximum, and the two trade places: base 5, spread 3, so the spread never becomes negative.
    const float top = range.m_base + range.m_spread;
    range.m_base = std::min(v, top);
    range.m_spread = std::fabs(v - top);
}

// A range's maximum set to v, keeping its minimum.
void FallsSetMax(KyRandomRange& range, float v)
{
    // Mirrors FallsSetMin: on 2 to 5, a maximum of 9 gives base 2 and spread 7, while a maximum of
    // 1 gives base 1 and spread 1.
    const float bottom = range.m_base;
    range.m_base = std::min(v, bottom);
    range.m_spread = std::fabs(v - bottom);
}

// Interpolates from a towards b, so the ends may come in either order. Equal ends return without
// using up a random draw.
float FallsUnitBetween(float a, float b)
{
    if (a == b)
        return a;
    KyRandNonDetNumManager* random = KyRandNonDetNumManager::GetInstance();
    return a + (b - a) * KyRandNonDetNumManager::UnitFromDraw(random->Draw(), random->GetMask());
}

// Picks a random element, or the fallback for an empty list, which also keeps a zero count away
// from RandIndex. The result is a copy, so it stays valid if the list is collected again.
template <class T>
T FallsPick(const std::vector<T>& list, T fallback)
{
    if (list.empty())
        return fallback;
    return list[size_t(KyRandNonDetNumManager::GetInstance()->RandIndex(int32_t(list.size())))];
}

void FallsShow(KyMovieClipObject* clip, bool visible)
{
    // Interpolation is reset just when the visibility changes; showing a visible clip again leaves
    // it running.
    if (clip->IsVisible() != visible)
        clip->ResetInterpolation();
    clip->SetVisible(visible);
}

// Hides the figure's gun arm and backpack (and the cloned head while falling).
void FallsHideExtras(KyMovieClipObject* clip, bool cloneHead)
{
    const KyMovieClipRef guy = KyMovieClipRef(clip->GetClip(), clip).GetChild("guy");
    // Without the "guy" child there is nothing to hide, and the clip is left as it is.
    if (guy.IsEmpty())
        return;
    guy.FindDescendant("gunarm").SetVisible(false);
    // The backpack is searched by instance name first and by export name as the second choice.
    KyMovieClipRef backpack = guy.FindDescendant("backpack");
    if (backpack.IsEmpty())
        backpack = guy.FindDescendantByExportName("duvev.backpacks");
    backpack.SetVisible(false);
    if (cloneHead)
        guy.FindDescendant("clone_head").SetVisible(false);
}

// Writes a range as a single value when its spread is zero, otherwise as "min" and "max". Base 2
// with spread 3 becomes min 2 and max 5. The returned success flag lets WriteXml stop at the first
// failure.
bool FallsWriteRange(const KyRandomRange& range, tinyxml2::XMLElement* parent, const char* name)
{
    tinyxml2::XMLElement* child = KySerialize::AddNamedChild(parent, name);
    if (child == nullptr)
        return false;
    if (!(range.m_spread != 0.0f))
        return KySerialize::RemoveFailedChild(child, KySerialize::ToXML(range.m_base, child));
    const bool written = KySerialize::ToXML(range.m_base, child, "min") &&
                         KySerialize::ToXML(range.m_base + range.m_spread, child, "max");
    return KySerialize::RemoveFailedChild(child, written);
}
}  // namespace

KY_DEFINE_TYPE_RECORD(KyDuvevWaterfallComponent, KyComponentBase::GetStaticType())

KyDuvevWaterfallComponent::~KyDuvevWaterfallComponent() { DestroyPool(); }

KyComponentBase* KyDuvevWaterfallComponent::Create() { return new (std::nothrow) KyDuvevWaterfallComponent(); }

// Copies the settings and leaves out the figures, the item lists, the timer and the message
// counters. The clone's own PostInitialize fills its pool and lists, so two components never share
// clip handles.
KyComponentBase* KyDuvevWaterfallComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* copy = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (copy == nullptr)
        return nullptr;
    const auto* from = static_cast<const KyDuvevWaterfallComponent*>(source);
    auto* to = static_cast<KyDuvevWaterfallComponent*>(copy);
    to->m_bounds = from->m_bounds;
    to->m_spawnInterval = from->m_spawnInterval;
    to->m_accelSpawnInterval = from->m_accelSpawnInterval;
    to->m_initialSpeedY = from->m_initialSpeedY;
    // Needed because PostInitialize draws the first delay from the current interval, and a clone
    // does not pass through ReadXml here.
    to->m_currentInterval = from->m_currentInterval;
    to->m_speedLimitY = from->m_speedLimitY;
    to->m_gravity = from->m_gravity;
    to->m_maxFigures = from->m_maxFigures;
    to->m_accelSpeedScaleY = from->m_accelSpeedScaleY;
    return copy;
}

// The result reports whether the bounds were read in full. The remaining settings are read in
// either case and do not affect it.
bool KyDuvevWaterfallComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    KyComponentBase::ReadXml(element);
    if (element == nullptr)
        return false;
    bool ok = false;
    if (const tinyxml2::XMLElement* bounds = KySerialize::FindTag(element, "bounds"))
    {
        float left = 0.0f, right = 0.0f, top = 0.0f, bottom = 0.0f;
        // Reading stops at the first edge that fails, and m_bounds is replaced only once the four
        // edges are known, so a partial tag cannot mix old and new edges.
        ok = KySerialize::FromXML(bounds, "left", left) && KySerialize::FromXML(bounds, "right", right) &&
             KySerialize::FromXML(bounds, "top", top) && KySerialize::FromXML(bounds, "bottom", bottom);
        if (ok)
            m_bounds = Math::KyAABB(left, top, right, bottom);
    }
    KySerialize::FromXML(element->FirstChildElement("spawninterval"), m_spawnInterval);
    KySerialize::FromXML(element->FirstChildElement("accelspawninterval"), m_accelSpawnInterval);
    KySerialize::FromXML(element->FirstChildElement("vely"), m_initialSpeedY);
    KySerialize::FromXML(element->FirstChildElement("vellimit"), m_speedLimitY);
    KySerialize::FromXML(element->FirstChildElement("gravity"), m_gravity);
    KySerialize::FromXML(element->FirstChildElement("maxaliens"), m_maxFigures);
    KySerialize::FromXML(element->FirstChildElement("accelyspeedscale"), m_accelSpeedScaleY);
    // Loading puts the component on the normal interval, and it must follow the reading of
    // m_spawnInterval, which it copies.
    m_currentInterval = m_spawnInterval;
    return ok;
}

// Writes the settings under one child element named after the component type. The tags match the
// ones ReadXml looks for.
bool KyDuvevWaterfallComponent::WriteXml(tinyxml2::XMLElement* element)
{
    // Invalid bounds are refused before anything is added to the document.
    if (!m_bounds.m_valid)
        return false;
    tinyxml2::XMLElement* own = KySerialize::AddNamedChild(element, kTypeName);
    if (own == nullptr)
        return false;
    KyComponentBase::WriteXml(own);
    tinyxml2::XMLElement* bounds = KySerialize::AddNamedChild(own, "bounds");
    const bool ok =
        bounds != nullptr &&
        KySerialize::ToXML(std::min(m_bounds.m_minX, m_bounds.m_maxX), bounds, "left") &&
        KySerialize::ToXML(std::max(m_bounds.m_minX, m_bounds.m_maxX), bounds, "right") &&
        KySerialize::ToXML(std::min(m_bounds.m_minY, m_bounds.m_maxY), bounds, "top") &&
        KySerialize::ToXML(std::max(m_bounds.m_minY, m_bounds.m_maxY), bounds, "bottom") &&
        FallsWriteRange(m_spawnInterval, own, "spawninterval") &&
        FallsWriteRange(m_accelSpawnInterval, own, "accelspawninterval") &&
        FallsWriteRange(m_initialSpeedY, own, "vely") && KySerialize::ToXML(m_speedLimitY, own, "vellimit") &&
        KySerialize::ToXML(m_gravity, own, "gravity") && KySerialize::ToXML(m_maxFigures, own, "maxaliens") &&
        KySerialize::ToXML(m_accelSpeedScaleY, own, "accelyspeedscale");
    // The chain above stops at the first failed write. Dropping the whole child leaves no
    // half-written component behind.
    if (!ok)
        element->DeleteChild(own);
    return ok;
}

// Sets one setting from text and returns false for an unknown property. Text that is no number
// counts as 0, as described at FallsFloat.
bool KyDuvevWaterfallComponent::SetPropertyString(uint32_t property, const char* text)
{
    const float value = FallsFloat(text);
    switch (property)
    {
    case kFallsPropLeft:
    case kFallsPropRight:
    case kFallsPropTop:
    case kFallsPropBottom:
    {
        // Selects the edge by reference, so one assignment serves the four cases.
        float& target = property == kFallsPropLeft    ? m_bounds.m_minX
                        : property == kFallsPropRight ? m_bounds.m_maxX
                        : property == kFallsPropTop   ? m_bounds.m_minY
                                                      : m_bounds.m_maxY;
        target = value;
        // The box is rebuilt through its constructor after the edit instead of being left with one
        // field changed in place.
        m_bounds = Math::KyAABB(m_bounds.m_minX, m_bounds.m_minY, m_bounds.m_maxX, m_bounds.m_maxY);
        return true;
    }
    case kFallsPropSpawnMin: FallsSetMin(m_spawnInterval, value); return true;
    case kFallsPropSpawnMax: FallsSetMax(m_spawnInterval, value); return true;
    case kFallsPropSpeedMin: FallsSetMin(m_initialSpeedY, value); return true;
    case kFallsPropSpeedMax: FallsSetMax(m_initialSpeedY, value); return true;
    case kFallsPropAccelMin: FallsSetMin(m_accelSpawnInterval, value); return true;
    case kFallsPropAccelMax: FallsSetMax(m_accelSpawnInterval, value); return true;
    case kFallsPropLimit: m_speedLimitY = value; return true;
    case kFallsPropGravity: m_gravity = value; return true;
    case kFallsPropAccelScale: m_accelSpeedScaleY = value; return true;
    case kFallsPropMaxAliens:
        // Null or non-numeric text gives 0, which leaves the pool empty and so stops new figures.
        m_maxFigures = uint32_t(std::strtoul(text != nullptr ? text : "", nullptr, 10));
        // Rebuilding releases the existing figures, including those still falling, before the new
        // number is created.
        BuildPool();
        return true;
    default:
        return false;
    }
}

// The text counterpart of SetPropertyString. The buffer is left untouched for an unknown property.
bool KyDuvevWaterfallComponent::GetPropertyString(uint32_t property, KyStringFixed<64>& text) const
{
    float value = 0.0f;
    switch (property)
    {
    case kFallsPropLeft: value = m_bounds.m_minX; break;
    case kFallsPropRight: value = m_bounds.m_maxX; break;
    case kFallsPropTop: value = m_bounds.m_minY; break;
    case kFallsPropBottom: value = m_bounds.m_maxY; break;
    case kFallsPropSpawnMin: value = m_spawnInterval.m_base; break;
    // The stored spread is relative to the base, so the maximum is their sum: base 2 and spread 3
    // read back as 5.
    case kFallsPropSpawnMax: value = m_spawnInterval.m_base + m_spawnInterval.m_spread; break;
    case kFallsPropSpeedMin: value = m_initialSpeedY.m_base; break;
    case kFallsPropSpeedMax: value = m_initialSpeedY.m_base + m_initialSpeedY.m_spread; break;
    case kFallsPropAccelMin: value = m_accelSpawnInterval.m_base; break;
    case kFallsPropAccelMax: value = m_accelSpawnInterval.m_base + m_accelSpawnInterval.m_spread; break;
    case kFallsPropLimit: value = m_speedLimitY; break;
    case kFallsPropGravity: value = m_gravity; break;
    case kFallsPropAccelScale: value = m_accelSpeedScaleY; break;
    // A count is written as an integer and returns early, past the floating-point format used for
    // the other settings.
    case kFallsPropMaxAliens: text.Format("%d", int32_t(m_maxFigures)); return true;
    default: return false;
    }
    text.Format("%f", double(value));
    return true;
}

// Enable and accelerate messages are counted, not stored as flags, so several senders can overlap:
// after two disables, spawning resumes on the second enable. Ids not handled here go to the base
// class.
int32_t KyDuvevWaterfallComponent::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    if (id == kFallsMsgEnable)
    {
        if (!message.GetArgument<bool>())
            ++m_disableCount;
        else
        {
            if (m_disableCount < 1)
                KyLog(kLogError, g_logChannelDefault, "KyDuvevWaterfallComponent::HandleEnableDuvevWaterfallsMessage",
                      "Rudud waterfall disable stack underflow-disable and enable messages must match");
            --m_disableCount;
        }
        return kMsgResultHandled;
    }
    if (id == kFallsMsgAccelerate)
    {
        if (message.GetArgument<bool>())
        {
            // Only the first of several overlapping requests changes the interval and the timer.
            // Later ones just raise the count.
            if (m_accelerateCount++ == 0)
            {
                m_currentInterval = m_accelSpawnInterval;
                // The pending delay is replaced at once; otherwise the faster rate would start
                // only after a delay drawn from the normal interval had run out.
                m_spawnTimer = KyRandNonDetNumManager::RandomRange(m_currentInterval,
                                                                   "KyDuvevWaterfallComponent::HandleMessage");
            }
        }
        else
        {
            if (m_accelerateCount < 1)
                KyLog(kLogError, g_logChannelDefault,
                      "KyDuvevWaterfallComponent::HandleEnableAcceleratedDuvevWaterfallsMessage",
                      "Rudud waterfall accelerate request stack underflow-disable and enable messages must match");
            // The normal interval returns with the last release. The running timer is not redrawn,
            // so the delay already drawn still finishes.
            if (m_accelerateCount-- == 1)
                m_currentInterval = m_spawnInterval;
        }
        return kMsgResultHandled;
    }
    if (id == kFallsMsgSetProperty)
        return SetPropertyString(message.GetArgument<uint32_t>(), message.GetResult<const char*>())
                   ? kMsgResultHandled
                   : kMsgResultNotHandled;
    if (id == kFallsMsgGetProperty)
    {
        // Here the result slot holds the caller's buffer, which receives the text. A null buffer
        // makes the message unhandled.
        KyStringFixed<64>* out = message.GetResult<KyStringFixed<64>*>();
        return out != nullptr && GetPropertyString(message.GetArgument<uint32_t>(), *out) ? kMsgResultHandled
                                                                                          : kMsgResultNotHandled;
    }
    return KyComponentBase::HandleMessage(message);
}

void KyDuvevWaterfallComponent::PostInitialize()
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        entities->SubscribeToMsg(GetEntityHandle(), kFallsMsgEnable);
        entities->SubscribeToMsg(GetEntityHandle(), kFallsMsgAccelerate);
    }
    BuildPool();
    CollectItems();
    // Starts with a drawn delay, so the first figure does not appear on the first tick unless that
    // delay is very short.
    m_spawnTimer = KyRandNonDetNumManager::RandomRange(m_currentInterval, "KyDuvevWaterfallComponent::PostInitialize");
}

void KyDuvevWaterfallComponent::RemoveEntity()
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        entities->UnSubscribeToMsg(GetEntityHandle(), kFallsMsgEnable);
        entities->UnSubscribeToMsg(GetEntityHandle(), kFallsMsgAccelerate);
    }
    // The pool goes before the base class handles the removal, so the clips are detached first.
    DestroyPool();
    KyComponentBase::RemoveEntity();
}

// Fills the hat, gun and palette lists from the armory library. The lists are cleared first, so a
// query without an answer leaves them empty and spawning uses its fallbacks instead of old items.
void KyDuvevWaterfallComponent::CollectItems()
{
    m_hats.clear();
    m_guns.clear();
    m_palettes.clear();
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return;
    KyEntityMessage query(kFallsMsgQueryArmory);
    // The argument starts as null and is read back after sending. A subscriber that owns the
    // library is expected to place its pointer there; null afterwards means nobody answered.
    query.SetArgument<KyArmoryLibrary*>(nullptr);
    entities->SendMsgToSubscribers(query);
    const KyArmoryLibrary* library = query.GetArgument<KyArmoryLibrary*>();
    if (library == nullptr)
        return;
    std::vector<uint32_t> paletteHashes;
    library->GetWaterfallIds(m_hats, m_guns, paletteHashes);
    const uint32_t group = KyHash::Compute(kFallsClip);
    // A zero hash means no palette and is skipped. The rest are paired with the hash of the clip
    // name as their group.
    for (uint32_t hash : paletteHashes)
        if (hash != 0)
            m_palettes.push_back({group, hash});
}

// Creates one hidden clip per allowed figure and attaches it to the entity. It drops the old pool
// first, so it can be called again whenever the maximum changes.
void KyDuvevWaterfallComponent::BuildPool()
{
    DestroyPool();
    KyEntity* entity = GetEntity();
    // Tested after DestroyPool, so a maximum of 0 still removes the old figures.
    if (m_maxFigures == 0 || entity == nullptr)
        return;
    m_figures.resize(m_maxFigures);
    for (Figure& figure : m_figures)
    {
        KyMovieClipHandle::NewMovieClip(figure.clip, kFallsClip);
        KyMovieClipObject* clip = figure.clip.GetId() != 0 ? figure.clip.Get() : nullptr;
        if (clip == nullptr)
            continue;
        FallsShow(clip, false);
        // The flag is added to those already set, so the clip's other flags survive.
        clip->SetClipFlags(uint8_t(clip->GetClipFlags() | KyMovieClipObject::kClipWorldUnits));
        figure.items = {{"duvev.hat0", 1, 0, 1, 1},
                        {"duvev.hat1", 1, 0, 0, 1},
                        {"duvev.hat2", 1, 0, 0, 1},
                        {"duvev.gun1", 1, 0, 0, 1}};
        entity->AddChild(clip, 0);
    }
}

// Releases the clips and empties the pool. BuildPool, RemoveEntity and the destructor each call
// it; a repeated call finds no figures and does nothing.
void KyDuvevWaterfallComponent::DestroyPool()
{
    for (Figure& figure : m_figures)
    {
        // A clip that still exists is taken off its parent as well. A handle whose clip is gone is
        // just released.
        if (figure.clip.GetId() != 0 && figure.clip.Get() != nullptr)
            figure.clip.RemoveFromParentAndRelease();
        else
            figure.clip.Release();
        figure.falling = false;
    }
    m_figures.clear();
}

// Gives the time SpawnDuvevItem spreads the sideways movement over. From a standing start with
// gravity 100 and height 200, the root is 200 and the result 2.
float KyDuvevWaterfallComponent::FallTime(float gravity, float height, float vy0)
{
    // Avoids dividing by zero. The caller reads the 0 as a drop without sideways speed.
    if (gravity == 0.0f)
        return 0.0f;
    return (std::sqrt(std::fabs(2.0f * gravity * height + vy0 * vy0)) + vy0) / std::fabs(gravity);
}

void KyDuvevWaterfallComponent::Tick(float dt)
{
    CheckSpawnDuvev(dt);
}

void KyDuvevWaterfallComponent::CheckSpawnDuvev(float dt)
{
    // Comes before the pause check, so figures already falling finish their fall while spawning is
    // disabled. It also means a figure spawned below first moves on the next tick.
    UpdateFigures(dt);
    if (m_disableCount >= 1)
        return;
    // Not reached while disabled, so the delay resumes where it stopped.
    m_spawnTimer -= dt;
    if (m_spawnTimer > 0.0f)
        return;
    // Drawn anew rather than added to the overshoot, so one long frame starts at most one figure.
    // It happens before the search: if the whole pool is falling, this turn is dropped and the
    // next attempt waits a full delay.
    m_spawnTimer = KyRandNonDetNumManager::RandomRange(m_currentInterval, "KyDuvevWaterfallComponent::CheckSpawnDuvev");
    for (Figure& figure : m_figures)
        if (!figure.falling)
        {
            SpawnDuvevItem(figure);
            return;
        }
}

// Dresses and places one idle figure at the top, then marks it as falling. An early return leaves
// it idle.
void KyDuvevWaterfallComponent::SpawnDuvevItem(Figure& figure)
{
    KyMovieClipObject* clip = figure.clip.GetId() != 0 ? figure.clip.Get() : nullptr;
    if (clip == nullptr || !m_bounds.m_valid)
        return;
    FallsShow(clip, true);
    // Pool clips are reused, so the clip goes back to frame 1 before it is set to the "descend"
    // label.
    clip->GotoAndStop(1, false);
    clip->GotoAndStopLabel("descend", false);
    const float startX = FallsUnitBetween(m_bounds.m_minX, m_bounds.m_maxX);
    float startY = m_bounds.m_minY;
    const PaletteKey palette = FallsPick(m_palettes, PaletteKey{0, 0});
    clip->SetPalette(palette.group, palette.palette);
    // The landing point is drawn independently of the start, so a figure may drift left, right or
    // hardly at all.
    const float endX = FallsUnitBetween(m_bounds.m_minX, m_bounds.m_maxX);
    const float dx = endX - startX;
    // Mirrors the clip to match the drift: left gives -1, right or straight down gives 1.
    clip->SetScaleX(dx < 0.0f ? -1.0f : 1.0f);
    const float vy0 = KyRandNonDetNumManager::RandomRange(m_initialSpeedY, "KyDuvevWaterfallComponent::SpawnDuvevItem");
    const float t = FallTime(m_gravity, m_bounds.m_maxY - m_bounds.m_minY, vy0);
    // With a drift of 120 and a time of 2, the sideways speed is 60. It stays constant for the
    // whole fall.
    figure.speedX = t > 0.0f ? dx / t : 0.0f;
    figure.speedY = vy0;
    if (m_accelerateCount > 0)
    {
        if (const KyCameraOrthographic* camera = KyCameraUtils::GetActiveCamera())
        {
            float left = 0.0f, right = 0.0f, low = 0.0f, high = 0.0f;
            camera->GetBounds(left, right, low, high);
            // Y grows downwards here, so the smaller of the two bounds is the top of the view. An
            // accelerated figure starts there instead of at the top of the box; without an active
            // camera it keeps the box's top.
            startY = std::min(low, high);
        }
        // The absolute value turns an upward start into a downward one: -50 with a scale of 3
        // gives 150.
        figure.speedY = std::fabs(vy0) * m_accelSpeedScaleY;
    }
    clip->SetPosition(startX, startY);
    // The drawn hat and gun only land on the item frames of a three-item list;
    // the figures carry four, so they keep frame 1.
    const uint32_t hat = FallsPick(m_hats, 1u);
    const uint32_t gun = FallsPick(m_guns, 1u);
    if (figure.items.size() == 3)
    {
        figure.items[0].frame = uint8_t(hat);
        figure.items[1].frame = uint8_t(hat);
        figure.items[2].frame = uint8_t(gun);
    }
    FallsHideExtras(clip, false);
    KyGameEntityUtils::ApplyEquipmentDisplayInfos(figure.items, clip);
    // Set last, so UpdateFigures moves the figure only once its position, speed and look are
    // complete.
    figure.falling = true;
}

// Moves the falling figures, retires those past the bottom and refreshes the look of the others.
void KyDuvevWaterfallComponent::UpdateFigures(float dt)
{
    for (Figure& figure : m_figures)
    {
        if (!figure.falling)
            continue;
        KyMovieClipObject* clip = figure.clip.GetId() != 0 ? figure.clip.Get() : nullptr;
        if (clip == nullptr)
            continue;
        // The position uses the speed from before gravity is added. With speed 100, gravity 400, a
        // limit of 120 and a step of 0.1, the figure moves down by 10 and its speed becomes 120,
        // not 140.
        const float oldSpeedY = figure.speedY;
        figure.speedY = std::min(figure.speedY + m_gravity * dt, m_speedLimitY);
        const Math::KyVector3& position = clip->GetPosition();
        const float x = position.x + figure.speedX * dt;
        const float y = position.y + oldSpeedY * dt;
        // The new position is not written for a retired figure; it is hidden where it was, and the
        // next spawn places it again.
        if (y > m_bounds.m_maxY)
        {
            figure.falling = false;
            FallsShow(clip, false);
            continue;
        }
        clip->SetPosition(x, y);
        KyMovieClipRef guy = KyMovieClipRef(clip->GetClip(), clip).GetChild("guy");
        // Holds the inner animation on its last frame so that it does not loop during a long fall.
        if (!guy.IsEmpty() && guy.GetCurrentFrame() == guy.GetTotalFrames())
            guy.Stop();
        // Repeated for each falling figure on each tick, with the equipment applied afterwards in
        // the same order as at spawn. The cloned head is hidden here as well, which the spawn call
        // does not do.
        FallsHideExtras(clip, true);
        KyGameEntityUtils::ApplyEquipmentDisplayInfos(figure.items, clip);
    }
}
