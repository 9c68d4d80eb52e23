/*
 * Turns the running objective's state into movie clips on the HUD. Messages from the entity
 * manager change a few flags, chiefly m_panelShown and m_objectiveBegun. While the panel is shown,
 * Tick asks the objective's subscribers for fresh data, keeps it in m_display and passes it to
 * ShowDisplay, which sets frames and visibility of the panel, counters, timer and needle.
 * PostRender then draws the text from the same m_display. PostInitialize must run first, since it
 * makes the clips and subscribes; RemoveEntity undoes both.
 */
#include "game/mission/hud/KyLevelHudObjectiveComponent.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "engine/core/KyHash.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/render/KyCameraOrthographic.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/ui/KyMenuUtils.h"
#include "game/components/KyLevelQueries.h"
#include "game/data/KyMissionData.h"  // level modifiers
#include "game/camera/KyCameraUtils.h"
#include "game/mission/hud/KyLevelHudCompassComponent.h"
#include "game/mission/hud/KyLevelHudComponent.h"
#include "game/mission/hud/KyLevelHudComponent_local.h"
#include "game/online/KyObjectiveMessageData.h"

using namespace KyLevelHudLocal;

namespace
{
// Each name here has a case of the same spelling in HandleMessage, "WaitingForFoundObjetiveState"
// included. Messages are matched by the hash of the text, so a name changed in one place alone
// leaves its case unreached.
const char* const kObjectiveSubscriptions[] = {
    "InformObjectiveCreated", "InformBeginObjective", "InformEndCurrentObjective", "InformDestroyCurrentObjective",
    "QueryObjectiveCompleteAnimPlaying", "QueryObjectiveCompleteAnimPlayingOrPending", "ShowObjectiveFound",
    "QueryObjectiveFoundAnimPlaying", "QueryObjectiveFailAnimPlaying", "GameModeChanged",
    "WaitingForFoundObjetiveState", "PostTick", "ShowIncomingBoss", "OnLevelTypeChanged", "ApplyLevelModifier",
    "ShouldShowHudMessage", "InformNumCompleteObjectives", "RequestHideObjectiveHud"};

// The counter panel of a count of slots with done of them filled. The row
// shows exactly the count's slots (the meter holds ten, left to right; the
// ones past the count are hidden, so that none stands there unset, blinking
// between its frames). A count above the meter's slots fills them in
// proportion, the last only once everything is done.
void ObjectiveCounter(KyMovieClipObject* panel, bool shown, uint8_t total, uint8_t done)
{
    // The handle is empty when the clip isn't exported, so a missing counter panel is a normal
    // state here.
    if (panel == nullptr)
        return;
    panel->SetVisible(shown);
    if (!shown)
        return;
    KyMovieClipRef meter = panel->GetChildByName("meter");
    meter.GotoFrame(total, false);
    char name[8];
    KyMovieClipRef slots[KyLevelHudObjectiveComponent::kCounterSlots];
    uint32_t available = 0;
    // The first name not found ends the walk, so slots must be numbered from o1 without gaps. What
    // the clip holds, not total, decides how many are used, up to kCounterSlots.
    for (; available < KyLevelHudObjectiveComponent::kCounterSlots; ++available)
    {
        std::snprintf(name, sizeof(name), "o%u", available + 1);
        slots[available] = meter.GetChild(name);
        if (!slots[available].IsValid())
            break;
    }
    const uint32_t count = std::min<uint32_t>(total, available);
    // With 10 slots, total 20 and done 19, this gives 19 * 10 / 20 = 9 filled; done 20 gives 10.
    // Rounding down keeps the last slot empty until the end. A total of 0 takes the first branch,
    // so there is no division by zero.
    const uint32_t filled = total <= available ? done : uint32_t(done) * available / total;
    for (uint32_t i = 0; i < available; ++i)
    {
        slots[i].SetVisible(i < count);
        if (i < count)
            slots[i].GotoFrame(i < filled ? 2 : 1, false);
    }
}

// True while a visible clip stands before its last frame. Without needPlaying, a clip stopped
// partway still counts.
bool ObjectiveAnimShort(const KyMovieClipRef& clip, bool needPlaying)
{
    return clip.IsVisible() && (!needPlaying || clip.IsPlaying()) && clip.GetCurrentFrame() < clip.GetTotalFrames();
}
}  // namespace

KY_DEFINE_TYPE_RECORD(KyLevelHudObjectiveComponent, KyComponentBase::GetStaticType())

KyLevelHudObjectiveComponent::KyLevelHudObjectiveComponent(int32_t priority) : KyComponentBase(priority) {}

KyLevelHudObjectiveComponent::~KyLevelHudObjectiveComponent() = default;

// The nothrow form makes a failed allocation return null instead of throwing, so the caller has to
// expect null.
KyComponentBase* KyLevelHudObjectiveComponent::Create() { return new (std::nothrow) KyLevelHudObjectiveComponent(); }

KyComponentBase* KyLevelHudObjectiveComponent::Clone(const KyComponentBase* source)
{
    return KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
}

// Both directions walk the same list, so whatever was subscribed is also unsubscribed. Without an
// entity manager nothing happens.
void KyLevelHudObjectiveComponent::Subscribe(bool subscribe)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return;
    for (const char* name : kObjectiveSubscriptions)
    {
        if (subscribe)
            entities->SubscribeToMsg(GetEntityHandle(), KyHash::Compute(name));
        else
            entities->UnSubscribeToMsg(GetEntityHandle(), KyHash::Compute(name));
    }
}

void KyLevelHudObjectiveComponent::PlaySound(const char* name)
{
    // Keeps the pointer, not the characters, so name must outlive the component. The callers here
    // pass string literals.
    m_lastSound = name;
    KyAudioUtils::PlaySound(name);
}

// Reads m_levelType to choose the panel, so that must be set before the call. A clip that isn't
// exported leaves its handle empty, and later code tests for that.
void KyLevelHudObjectiveComponent::CreatePanels()
{
    KyEntity* entity = GetEntity();
    if (entity == nullptr)
        return;
    const Math::KyVector3 centre(ScreenWidth() * 0.5f, ScreenHeight() * 0.5f, 0.0f);
    // The choice is made once. OnLevelTypeChanged later updates the flags but doesn't build the
    // other panel.
    const char* panelName = m_levelType == 1 ? "hud.objective.bonusclear" : "hud.objective";
    if (KyMovieClipHandle::IsExportedClip(panelName))
        KyMovieClipHandle::NewMovieClip(m_panelClip, panelName);
    if (KyMovieClipObject* panel = m_panelClip.Get())
    {
        panel->GotoAndStop(1, false);
        KyMovieClipRef meter = panel->GetChildByName("generalmeter");
        meter.GotoFrame(100, false);
        meter.SetVisible(false);
        panel->GetChildByName("timer").GotoFrame(0, false);
        panel->GetChildByName("search").Stop();
        panel->GetChildByName("search").SetVisible(false);
        // Both result animations are children of the panel and wait hidden on frame 1 until
        // EndObjective or PostTick starts them.
        for (const char* name : {"fail", "complete"})
        {
            panel->GetChildByName(name).GotoFrame(1, false);
            panel->GetChildByName(name).SetVisible(false);
        }
        panel->SetPositionXYZ(centre);
        entity->AddChild(panel, 0);
    }
    const struct
    {
        KyMovieClipHandle* handle;
        const char* name;
    } counters[] = {{&m_pickupsClip, "hud.objective.pickups"},
                    {&m_killClip, "hud.objective.kill"},
                    {&m_cagesClip, "hud.objective.cages"},
                    {&m_incomingBossClip, "hud.boss.incoming"}};
    for (const auto& counter : counters)
    {
        if (KyMovieClipHandle::IsExportedClip(counter.name))
            KyMovieClipHandle::NewMovieClip(*counter.handle, counter.name);
        KyMovieClipObject* clip = counter.handle->Get();
        if (clip == nullptr)
            continue;
        clip->GotoAndStop(1, false);
        clip->GetChildByName("meter").GotoFrame(1, false);
        clip->GetChildByPath("meter.o1").GotoFrame(1, false);
        // The boss banner stands a quarter of the way across and the counters in the middle: x is
        // 320 and 640 on a screen 1280 wide.
        clip->SetPositionXYZ(counter.handle == &m_incomingBossClip
                                 ? Math::KyVector3(ScreenWidth() * 0.25f, ScreenHeight() * 0.5f, 0.0f)
                                 : centre);
        // Counters stay hidden until ShowDisplay finds their style with a total above zero; the
        // banner waits for ShowIncomingBoss.
        clip->SetVisible(false);
        entity->AddChild(clip, 0);
    }
}

// The order matters: the level type is read before CreatePanels uses it, and the clips exist
// before Subscribe lets messages in that touch them.
void KyLevelHudObjectiveComponent::PostInitialize()
{
    m_compass = GetEntity() != nullptr ? GetEntity()->GetComponent<KyLevelHudCompassComponent>() : nullptr;
    m_levelHud = GetEntity() != nullptr ? GetEntity()->GetComponent<KyLevelHudComponent>() : nullptr;
    m_levelType = KyLevelUtils::GetLevelType();
    CreatePanels();
    Subscribe(true);
    m_completeDelay = 0.0f;
    // Later changes of level type can turn this on but not off again.
    m_bonusLevel = m_levelType == 1;
}

void KyLevelHudObjectiveComponent::SetIconStage(uint8_t stage)
{
    if (m_levelHud != nullptr)
        m_levelHud->SetObjectiveStage(stage);
}

void KyLevelHudObjectiveComponent::RemoveEntity()
{
    // Done first, while the entity handle that the subscriptions were made with is still there;
    // the base class call comes last.
    Subscribe(false);
    m_compass = nullptr;
    m_levelHud = nullptr;
    for (KyMovieClipHandle* handle : {&m_panelClip, &m_pickupsClip, &m_killClip, &m_cagesClip, &m_incomingBossClip})
    {
        // A clip that was attached to a parent has to be taken out of it before release. One that
        // has no parent, or an empty handle, is just released.
        if (handle->Get() != nullptr && handle->Get()->GetParent() != nullptr)
            handle->RemoveFromParentAndRelease();
        else
            handle->Release();
    }
    KyComponentBase::RemoveEntity();
}

// The name is an index of the kPanel enum, whose order must match the strings given to
// m_panelNames. The panel is dereferenced, so callers check it for null first.
KyMovieClipRef KyLevelHudObjectiveComponent::PanelChild(KyMovieClipObject* panel, int32_t name)
{
    return m_panelNames.Child(KyMovieClipRef(panel->GetClip(), panel), name);
}

// Runs each tick even with no objective, since it also puts finished result animations away. Tick
// passes m_panelShown as current.
void KyLevelHudObjectiveComponent::ShowDisplay(const Display& display, bool current)
{
    KyMovieClipObject* panel = m_panelClip.Get();
    if (panel == nullptr)
        return;
    const float frames = float(panel->GetFrameCount());
    // The frames run backwards: progress 0 gives the last frame and progress 1 gives frame 1. With
    // 101 frames, progress 0.25 gives -100 * 0.25 + 101 = 76.
    float f = (1.0f - frames) * std::clamp(display.progress, 0.0f, 1.0f) + frames;
    // A running objective stops one short of the last frame, so progress 0 gives 100 of 101. A
    // panel of one frame would come to 0 here, which is why the uses below raise it to at least 1.
    if (current && f >= frames)
        f = frames - 1.0f;
    PanelChild(panel, kPanelBonusName).GotoFrame(m_bonusLevel ? 2 : 1, false);
    KyMovieClipRef meter = PanelChild(panel, kPanelMeterName);
    if (current)
    {
        panel->GotoAndStop(uint16_t(std::max(1.0f, f)), false);
        meter.GotoFrame(uint16_t(std::max(1.0f, f)), false);
        if (m_bonusLevel)
            PanelChild(panel, kPanelTextBackName).SetVisible(false);
    }
    // The countdown: seconds with two decimals, up to 99.99.
    // The digits and the markers after them, found in one walk.
    static_assert(kPanelMarkerFirstName == kPanelDigitFirstName + 4);
    KyMovieClipRef counted[7];
    m_panelNames.Children(KyMovieClipRef(panel->GetClip(), panel), kPanelDigitFirstName, 7, counted);
    // Hundredths as a whole number, so 12.5 seconds is 1250. The loop peels digits off the right:
    // 0, 5, 2, 1 go to millones, milltens, secones and sectens. The clamp keeps it to four digits
    // and drops negative time to zero.
    int32_t v = int32_t(std::clamp(display.timeLeft * 100.0f, 0.0f, 9999.0f));
    for (int32_t i = 0; i < 4; ++i)
    {
        KyMovieClipRef& digit = counted[i];
        digit.GotoFrame(uint16_t(v % 10), false);
        // An objective that was created but hasn't begun shows the panel without its countdown.
        bool visible = current && m_objectiveBegun && display.hasTimer;
        if (i == 3 && v == 0)
            visible = false;  // less than ten seconds left
        digit.SetVisible(visible);
        v /= 10;
    }
    // One of the three markers shows, the one whose index equals the completed count; a count of 3
    // or more shows none. Any hide request turns them all off.
    const bool markers = current && m_hideRequests == 0 && m_levelType != 1;
    for (int32_t k = 0; k < 3; ++k)
        counted[4 + k].SetVisible(markers && m_completedObjectives == k);
    // Style -1, which Tick leaves once the objective is over, keeps the panel itself visible. The
    // fail and complete animations are its children and would vanish with it.
    panel->SetVisible(display.hudStyle != 5);
    for (const int32_t name : {kPanelFailName, kPanelCompleteName})
    {
        KyMovieClipRef anim = PanelChild(panel, name);
        // Hiding the clip at its last frame also turns the animation queries in HandleMessage to
        // false, as they need it visible.
        if (anim.IsVisible() && anim.IsPlaying() && anim.GetCurrentFrame() >= anim.GetTotalFrames())
        {
            anim.GotoFrame(1, false);
            anim.SetVisible(false);
        }
    }
    UpdateNeedle();
    PanelChild(panel, kPanelCircleCoverName).SetVisible(m_panelShown);
    const int32_t style = display.hudStyle;
    // In effect styles -1 and 1 to 5 have no meter; 0, 6 and any value outside the listed range
    // do.
    meter.SetVisible(current && (style == 0 || style == 6 || style > 6 || style < -1) && display.showMeter);
    ObjectiveCounter(m_pickupsClip.Get(), style == 2 && display.pickupTotal > 0, display.pickupTotal,
                     display.pickupDone);
    ObjectiveCounter(m_killClip.Get(), style == 3 && display.killTotal > 0, display.killTotal, display.killDone);
    // Cages share the pick-up numbers; just the style tells the two counters apart.
    ObjectiveCounter(m_cagesClip.Get(), style == 4 && display.pickupTotal > 0, display.pickupTotal,
                     display.pickupDone);
    KyMovieClipRef timer = PanelChild(panel, kPanelTimerName);
    // Maps the fraction onto frame 1 to the last: with 61 frames, 0.5 gives 60 * 0.5 + 1 = 31.
    timer.GotoFrame(uint16_t(float(timer.GetTotalFrames() - 1) * std::clamp(display.timeFraction, 0.0f, 1.0f) + 1.0f),
                    false);
    timer.SetVisible(m_panelShown && display.progress < 1.0f);
}

// The screen's y grows downward, so up is dy < 0. Adding a quarter turn to the atan2 angle puts
// zero there. With 30 frames, a target straight right is a quarter turn, 7.5, so frame 8; straight
// left is 22.5, so frame 23. frames must be at least 1, or the clamp's bounds cross.
uint16_t KyLevelHudObjectiveComponent::NeedleFrame(float dx, float dy, uint16_t frames)
{
    constexpr float kTurn = 6.28318530718f;
    float a = std::fmod(std::atan2(dy, dx) + kTurn * 0.25f, kTurn);
    // Up and to the left comes out negative: dx = dy = -1 gives minus an eighth of a turn, which
    // becomes seven eighths, frame 27 of 30.
    if (a < 0.0f)
        a += kTurn;
    // The upper bound matters when rounding brings the angle to a full turn; without it the result
    // would be frames + 1.
    const float f = std::clamp(float(frames) * a / kTurn, 0.0f, float(frames) - 1.0f);
    return uint16_t(int32_t(f) + 1);
}

void KyLevelHudObjectiveComponent::UpdateNeedle()
{
    KyMovieClipObject* panel = m_panelClip.Get();
    KyMovieClipRef needle = panel != nullptr ? PanelChild(panel, kPanelNeedleName) : KyMovieClipRef();
    if (!needle.IsValid())
        return;
    Math::KyVector3 target(0.0f, 0.0f, 0.0f);
    int32_t answer = 0;
    if (m_compass != nullptr)
    {
        KyEntityMessage closest(KyHash::Compute("QueryClosestObjectiveCompassToCamera"));
        closest.SetArgument<Math::KyVector3*>(&target);
        // The compass is called directly, not through the manager, so the answer is its own. It
        // writes through the pointer to the local target, and 1 means a target was found.
        answer = m_compass->HandleMessage(closest);
    }
    if (answer != 1)
    {
        needle.SetVisible(false);
        needle.GotoFrame(1, true);
        return;
    }
    needle.SetVisible(true);
    // Raised to at least 1 to meet NeedleFrame's precondition.
    const uint16_t frames = uint16_t(std::max<int32_t>(needle.GetTotalFrames(), 1));
    const KyCameraOrthographic* camera = KyCameraUtils::GetActiveCamera();
    if (camera == nullptr)
    {
        needle.GotoFrame(1, true);
        return;
    }
    // Both points are in screen space before they are subtracted, so the needle turns by what the
    // player sees, not by world direction.
    const Math::KyVector3 screen = camera->WorldToScreen(target, ScreenWidth(), ScreenHeight());
    const Math::KyVector2 from = ScreenPosition(needle);
    needle.GotoFrame(NeedleFrame(screen.x - from.x, screen.y - from.y, frames), true);
}

bool KyLevelHudObjectiveComponent::GetTextPlacement(Math::KyVector2& at, float& size) const
{
    KyMovieClipObject* panel = m_panelClip.Get();
    // On false, at and size are left as they were, so callers must check the result before using
    // them.
    if (panel == nullptr || !panel->IsVisible() || m_display.text.IsEmpty())
        return false;
    if (m_bonusLevel)
    {
        // The wave display of the level HUD says where the text goes.
        Math::KyVector3 position(0.0f, 0.0f, 0.0f);
        // The message is answered through the pointer. If no subscriber writes to it, the text
        // goes to 0, 0.
        if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        {
            KyEntityMessage ask(KyHash::Compute("GetObjectiveTextPosFromAssassinationHud"));
            ask.SetArgument<Math::KyVector3*>(&position);
            entities->SendMsgToSubscribers(ask);
        }
        at = Math::KyVector2(position.x, position.y);
    }
    else
        at = ScreenPosition(panel->GetChildByName("lefttext"));
    size = KyMenuUtils::FitFontSizeToWidth(0, m_display.text.CStr(), kTextSize, kTextWidth);
    return true;
}

void KyLevelHudObjectiveComponent::PostRender(KyRenderer* renderer, KyRenderContext* context)
{
    Math::KyVector2 at(0.0f, 0.0f);
    float size = 0.0f;
    if (context == nullptr || !GetTextPlacement(at, size))
        return;
    constexpr int32_t kCentred = 2;
    KyMenuUtils::DrawText(renderer, context, at.x, at.y, size, kTextSize, 0, 0xFFFFFFFFu, m_display.text.CStr(),
                          kCentred);
}

void KyLevelHudObjectiveComponent::Tick(float)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    // With the panel shown but no entity manager, neither branch runs and the last display data
    // stays. With the panel hidden the data is reset to its defaults, which clears the text and
    // hides the counters.
    if (m_panelShown && entities != nullptr)
    {
        KyGameObjectiveDataTypes::KyObjectiveDisplayData data;
        KyEntityMessage query(KyHash::Compute("QueryObjectiveDisplay"));
        query.SetArgument<KyGameObjectiveDataTypes::KyObjectiveDisplayData*>(&data);
        entities->SendMsgToSubscribers(query);
        m_display.hudStyle = data.displayStyle;
        m_display.text = data.label.CStr();
        m_display.hasTimer = data.hasValue != 0;
        m_display.showMeter = data.valueFlag != 0;
        m_display.timeLeft = data.value;
        m_display.timeFraction = data.ratio;
        m_display.progress = data.progress;
        m_display.pickupTotal = data.pickupTarget;
        m_display.pickupDone = data.pickupDone;
        m_display.killTotal = data.killTarget;
        m_display.killDone = data.killDone;
    }
    else if (!m_panelShown)
        m_display = Display();
    ShowDisplay(m_display, m_panelShown);
}

// Acts on result 2, completed, and 3, failed. Any other value returns before the flags change, so
// the panel stays up until another message takes it down.
void KyLevelHudObjectiveComponent::EndObjective(int32_t result, bool endAnimation)
{
    if (result != 2 && result != 3)
        return;
    if (KyMovieClipObject* panel = m_panelClip.Get())
    {
        KyMovieClipRef complete = panel->GetChildByName("complete");
        if (result == 3)
        {
            // The fail animation starts at once, but its sound plays even when no animation is
            // wanted.
            if (endAnimation)
            {
                panel->GotoAndStop(1, false);
                panel->GetChildByName("fail").GotoAndPlay(1);
                panel->GetChildByName("fail").SetVisible(true);
            }
            complete.GotoFrame(1, false);
            complete.SetVisible(false);
            PlaySound("sb_objective_fail");
        }
        else
        {
            panel->GotoAndStop(1, false);
            if (endAnimation)
            {
                complete.GotoFrame(1, false);
                // Completion just arms a delay here. PostTick counts it down, then starts the
                // animation and sound together, so without endAnimation neither follows.
                m_completeDelay = kCompleteDelay;
            }
            complete.SetVisible(false);
        }
    }
    // The next Tick sees this and resets m_display; ShowDisplay goes on running the result
    // animation.
    m_panelShown = false;
    m_objectiveBegun = false;
    SetIconStage(KyLevelHudComponent::kObjectiveNone);
}

// The panel may be null in any case below, so state changes stand outside the panel checks and
// still happen without a clip. The case labels need hashes computed at compile time, and two names
// with the same hash wouldn't compile.
int32_t KyLevelHudObjectiveComponent::HandleMessage(KyEntityMessage& message)
{
    KyMovieClipObject* panel = m_panelClip.Get();
    switch (message.GetId())
    {
    case KyHash::Compute("InformObjectiveCreated"):
        m_panelShown = true;
        SetIconStage(KyLevelHudComponent::kObjectiveMade);
        return 1;
    case KyHash::Compute("InformBeginObjective"):
        // The second flag is what lets ShowDisplay show the countdown digits.
        m_panelShown = m_objectiveBegun = true;
        SetIconStage(KyLevelHudComponent::kObjectiveRunning);
        return 1;
    case KyHash::Compute("InformEndCurrentObjective"):
    {
        const KyInformEndObjectiveMessageData* data = message.GetPointerArgument<KyInformEndObjectiveMessageData>();
        if (data != nullptr)
            EndObjective(data->result, data->playEndAnimation != 0);
        return 1;
    }
    case KyHash::Compute("InformDestroyCurrentObjective"):
        m_panelShown = false;
        SetIconStage(KyLevelHudComponent::kObjectiveNone);
        return 1;
    case KyHash::Compute("PostTick"):
        // A message whose bool result is set leaves the delay untouched. With ticks of 0.5
        // seconds, the delay of 2.0 runs out on the fourth, and setting it to zero makes the
        // animation start once.
        if (!message.GetResult<bool>() && m_completeDelay > 0.0f)
        {
            m_completeDelay -= message.GetArgument<float>();
            if (m_completeDelay <= 0.0f)
            {
                m_completeDelay = 0.0f;
                if (panel != nullptr)
                {
                    panel->GetChildByName("complete").GotoAndPlay(1);
                    panel->GetChildByName("complete").SetVisible(true);
                }
                PlaySound("sb_objective_complete");
            }
        }
        return 1;
    case KyHash::Compute("QueryObjectiveCompleteAnimPlaying"):
    case KyHash::Compute("QueryObjectiveCompleteAnimPlayingOrPending"):
    {
        bool answer = panel != nullptr && ObjectiveAnimShort(panel->GetChildByName("complete"), false);
        const bool orPending = message.GetId() == KyHash::Compute("QueryObjectiveCompleteAnimPlayingOrPending");
        // During the delay the clip is still hidden, so the plain query says false while this one
        // says true.
        if (orPending && m_completeDelay > 0.0f)
            answer = true;
        if (bool* out = message.GetArgument<bool*>())
            *out = answer;
        // The pending query also reports through its return value, 0 for no. The plain one returns
        // 1 either way, so its answer must be read from the bool.
        return orPending && !answer ? 0 : 1;
    }
    case KyHash::Compute("QueryObjectiveFoundAnimPlaying"):
        // No found animation is played by this component, so the answer is a constant false.
        if (bool* out = message.GetArgument<bool*>())
            *out = false;
        return 1;
    case KyHash::Compute("QueryObjectiveFailAnimPlaying"):
        if (bool* out = message.GetArgument<bool*>())
            *out = panel != nullptr && ObjectiveAnimShort(panel->GetChildByName("fail"), true);
        return 1;
    case KyHash::Compute("ShouldShowHudMessage"):
        if (bool* out = message.GetArgument<bool*>())
            *out = true;
        message.SetFlag(KyEntityMessage::kFlagHandled);
        return 1;
    case KyHash::Compute("OnLevelTypeChanged"):
        m_levelType = message.GetArgument<int32_t>();
        // Once a bonus level, m_bonusLevel stays set whatever type follows, while m_levelType
        // takes the new value. The bonus frame and text place use the first, the markers the
        // second.
        m_bonusLevel = m_bonusLevel || m_levelType == 1;
        return 1;
    case KyHash::Compute("InformNumCompleteObjectives"):
        m_completedObjectives = uint8_t(message.GetArgument<uint32_t>() & 0xFFu);
        message.SetFlag(KyEntityMessage::kFlagHandled, false);
        return 1;
    case KyHash::Compute("RequestHideObjectiveHud"):
        // Stops at 255, since wrapping round to 0 would bring the markers back.
        if (m_hideRequests < 255)
            ++m_hideRequests;
        message.SetFlag(KyEntityMessage::kFlagHandled, false);
        return 1;
    case KyHash::Compute("ShowObjectiveFound"):
        if (panel != nullptr)
        {
            panel->SetVisible(true);
            panel->GetChildByName("timer").GotoFrame(0, false);
            panel->GetChildByName("search").GotoFrame(1, false);
            // Ends the search animation that WaitingForFoundObjetiveState starts.
            panel->GetChildByName("search").SetVisible(false);
        }
        PlaySound("sb_objective_start");
        return 1;
    case KyHash::Compute("WaitingForFoundObjetiveState"):
        message.SetFlag(KyEntityMessage::kFlagHandled);
        if (panel != nullptr)
        {
            // Holds until the next ShowDisplay, which sets the meter's visibility again from the
            // display data.
            panel->GetChildByName("generalmeter").SetVisible(false);
            panel->GetChildByName("search").SetVisible(true);
            panel->GetChildByName("search").Play();
        }
        return 1;
    case KyHash::Compute("ShowIncomingBoss"):
        message.SetFlag(KyEntityMessage::kFlagHandled);
        // While the boss preview is on, the banner is not shown, though the message is still
        // marked as handled.
        if (!m_bossPreview && m_incomingBossClip.Get() != nullptr)
        {
            m_incomingBossClip.Get()->SetVisible(true);
            m_incomingBossClip.Get()->GotoAndPlay(1);
        }
        return 1;
    case KyHash::Compute("GameModeChanged"):
        message.SetFlag(KyEntityMessage::kFlagHandled);
        if (message.GetInt32Argument() == 2 && panel != nullptr)
        {
            panel->GetChildByName("generalmeter").GotoFrame(100, false);
            panel->GetChildByName("search").SetVisible(false);
        }
        return 1;
    case KyHash::Compute("ApplyLevelModifier"):
    {
        const KyLevelModifier* modifier = message.GetArgument<const KyLevelModifier*>();
        // A modifier whose message result is false is left without effect.
        if (modifier == nullptr || !message.GetResult<bool>())
            return 1;
        if (modifier->statId == KyHash::Compute("enableminiboss"))
        {
            // The banner is made again for the miniboss and shows from now on.
            if (m_incomingBossClip.Get() != nullptr && m_incomingBossClip.Get()->GetParent() != nullptr)
                m_incomingBossClip.RemoveFromParentAndRelease();
            m_incomingBossClip.Release();
            if (KyMovieClipHandle::IsExportedClip("hud.boss.incoming"))
                KyMovieClipHandle::NewMovieClip(m_incomingBossClip, "hud.boss.incoming");
            if (KyMovieClipObject* banner = m_incomingBossClip.Get())
            {
                banner->SetPositionXYZ(Math::KyVector3(ScreenWidth() * 0.25f, ScreenHeight() * 0.5f, 0.0f));
                banner->GotoAndStop(1, false);
                // Hidden again until ShowIncomingBoss arrives; clearing m_bossPreview below is
                // what lets that case show it.
                banner->SetVisible(false);
                if (KyEntity* entity = GetEntity())
                    entity->AddChild(banner, 0);
            }
            m_bossPreview = false;
        }
        else if (modifier->statId == KyHash::Compute("enablebosspreview"))
            m_bossPreview = modifier->amountValue.i != 0 || modifier->amountValue.f != 0.0f;
        return 1;
    }
    default:
        return KyComponentBase::HandleMessage(message);
    }
}
