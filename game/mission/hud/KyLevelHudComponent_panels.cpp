// The level HUD's player panels: one per game user present, placed at the
// anchors of "hud.playerpos" or, with the moving player HUD, over the player.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/core/KySpareVectors.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityHandle.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyCompassMessage.h"
#include "engine/entity/messages/KyInformHudMessage.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/render/KyCameraOrthographic.h"
#include "engine/anim/KyFlashCXform.h"
#include "engine/anim/KyFlashMovieClip.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyRenderContext.h"
#include "engine/resource/KyGamePreferencesManager.h"
#include "engine/resource/storage/KyGamePreferences.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/online/KyGameServices.h"
#include "game/online/KyGameUser.h"
#include "game/actors/KyMovementStatsComponent.h"
#include "engine/ui/KyMenuUtils.h"
#include "game/data/KyGameDesignData.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/camera/KyCameraUtils.h"
#include "game/mission/hud/KyLevelHudComponent.h"
#include "game/mission/hud/KyLevelHudComponent_local.h"
#include "game/profile/KyGameUserProfile.h"
#include "game/profile/KyGameUserProfileEconomy.h"
#include "net/session/IKyNetPlayer.h"

using namespace KyLevelHudLocal;

namespace
{
constexpr uint32_t kPanelMsgQueryDown = KyHash::Compute("QueryInDeathNoReviveState");
constexpr uint32_t kPanelMsgRequestAmmo = KyHash::Compute("RequestAmmoInfoToHud");
constexpr uint32_t kPanelMsgRequestGrenade = KyHash::Compute("RequestGrenadeInfoToHud");
constexpr uint32_t kPanelPaletteGroup = KyHash::Compute("duvev");
// Turns clip lengths into seconds when a flash starts, and FlashFrame turns the seconds back into
// frames with the same rate. A clip of 15 frames therefore flashes for 0.5 seconds.
constexpr float kPanelFlashFps = 30.0f;

void PanelSetAlpha(KyMovieClipRef clip, float alpha)
{
    KyFlashCXformTerms terms;
    // Opacity is scaled so that 255 is full, with half a step added for rounding: 0.5 gives 128
    // and 1 gives 255. Values outside 0 to 1 are clamped first. The terms object is new on each
    // call, so a colour transform set earlier on the clip is replaced, not combined.
    terms.m_alphaMul = int16_t(std::clamp(alpha, 0.0f, 1.0f) * 255.0f + 0.5f);
    clip.SetColorTransform(terms);
}

// A clip that hangs in the display tree has to leave its parent as it is released; one that was
// not added, or a handle that holds nothing, is just released. This lets FreePanel and
// RemoveModIcon call it for any slot without asking whether an icon was made.
void PanelReleaseChild(KyMovieClipHandle& handle)
{
    if (handle.Get() != nullptr && handle.Get()->GetParent() != nullptr)
        handle.RemoveFromParentAndRelease();
    else
        handle.Release();
}

// The frame label of each modifier icon slot's "icon" and the message that sets the slot.
const char* const kPanelModIconLabels[KyLevelHudPlayerPanel::kModIconCount] = {
    "defenseonkill", "healthregen", "movespeedonkill", "critperhit", "coindmg", "healthregen"};
// The position in this table is the slot number, shared with kPanelModIconLabels and m_modIcons,
// so a change of order has to be made in both tables. Slots 1 and 5 show the same icon label but
// answer to different messages and hold separate values.
constexpr uint32_t kPanelModMessages[KyLevelHudPlayerPanel::kModIconCount] = {
    KyHash::Compute("postKillDefenseModUpdated"),      KyHash::Compute("ridingRegenModUpdated"),
    KyHash::Compute("postKillMoveModUpdated"),         KyHash::Compute("deltaCritChancePerHitModUpdated"),
    KyHash::Compute("coinPickupDeltaAttackModUpdated"), KyHash::Compute("DodgeBulletRegenModUpdated")};
constexpr int32_t kPanelBoostBars = KyLevelHudPlayerPanel::kBoostBarCount;
// The icon a panel's relic box shows before the player's relic is known.
constexpr const char* kPanelDefaultIcon = "default_assault";
constexpr uint32_t kPanelMsgQueryRelicId = KyHash::Compute("QueryRelicId");
constexpr uint32_t kPanelMsgHasAbility = KyHash::Compute("Relic.HasAbilityToUse");
// Doubles as the preset answer of the relic query, so a player that does not reply is treated as
// having no relic.
constexpr uint32_t kPanelNoRelic = 0xFFFFFFFFu;

// The icon label of a relic of the relic library; the default icon for none.
const char* PanelRelicIcon(uint32_t relicId)
{
    // Three cases end in the default icon: no design data, no relic, and a relic for which
    // FindRelicIcon returns null. The result is therefore never null, and callers hand it straight
    // to a label jump.
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    const char* icon = design != nullptr && relicId != kPanelNoRelic ? design->FindRelicIcon(relicId) : nullptr;
    return icon != nullptr ? icon : kPanelDefaultIcon;
}
constexpr float kPanelModIconScale = 0.45f;

// A user counts as present with either a platform user or a place in the session, and in both
// cases needs a peer id as well. UpdatePanels gives out and takes back panels by this answer.
bool PanelUserPresent(const KyGameUserBase* user)
{
    return user != nullptr && (user->HasPlatformUser() || user->GetSessionPlayerIndex() != -1) &&
           user->GetPeerId() != nullptr;
}

// new = share x target + (1 - share) x old
Math::KyVector3 PanelToward(const Math::KyVector3& old, const Math::KyVector3& target, float share)
{
    // Moves a position part of the way to its target. With a share of 0.375, going from 100 to 200
    // gives 137.5 on the first call and about 160.9 on the second. The step is taken per call, not
    // per second, so the pace follows how often the caller runs.
    return Math::KyVector3(share * target.x + (1.0f - share) * old.x, share * target.y + (1.0f - share) * old.y,
                           share * target.z + (1.0f - share) * old.z);
}

// What a panel shows at its start: no marker, no stack, no flashes, no aim,
// difficulty 0, fully opaque.
void ResetPanelDisplay(KyLevelHudPlayerPanel& panel)
{
    // Health, palette and modifier icons are not touched here; FreePanel clears those itself. A
    // difficulty of 0 means that none is set yet, and ShowPanel turns it into 2.
    panel.m_markerState = 0;
    panel.m_stack = 0;
    panel.m_emptyFlashTime = panel.m_refreshFlashTime = 0.0f;
    panel.m_aimScreenX = panel.m_aimScreenY = panel.m_aimTime = 0.0f;
    panel.m_difficulty = 0;
    panel.m_alpha = 1.0f;
}
}  // namespace

bool KyLevelHudLocal::IsLocalUser(const KyGameUserBase* user)
{
    return user != nullptr && user->GetPeerId() != nullptr && user->IsNetPlayerLocal();
}

KyLevelHudPlayerPanel* KyLevelHudComponent::FindPanel(const KyEntityHandle& player)
{
    // A negative index must be turned away before the search, because free panels hold -1 and
    // would match it. The pointer returned leads into m_panels, and the message handlers hold
    // m_lock from the search until they are done with the panel.
    const int32_t index = KyGameEntityUtils::GetPlayerIndex(player);
    if (index < 0)
        return nullptr;
    for (KyLevelHudPlayerPanel& panel : m_panels)
        if (panel.m_player == index)
            return &panel;
    return nullptr;
}

// Puts a panel's clips into their resting frames and leaves "stasis" and "gren" hidden; ShowPanel
// makes both visible again. It changes just the clips: the figures kept in the panel are
// ResetPanelDisplay's and FreePanel's part.
void KyLevelHudComponent::ResetPanelClip(KyLevelHudPlayerPanel& panel)
{
    KyMovieClipObject* hud = panel.m_hudClip.Get();
    if (hud == nullptr)
        return;
    KyMovieClipRef stasis = hud->GetChildByPath("phud.stasis");
    if (stasis.IsValid())
    {
        stasis.GetChild("ammo").SetVisible(false);
        stasis.GetChild("ammo").GotoFrame(1, true);
        stasis.GetChild("hphit").GotoFrame(0, true);
        stasis.GetChild("difficultybar").GotoFrame(1, true);
        stasis.FindByPath("difficultybar.icon").GotoFrame(1, true);
        KyMovieClipRef boostbar = stasis.GetChild("boostbar");
        boostbar.GotoFrame(1, true);
        char name[8];
        for (int32_t k = 0; k < 5; ++k)
        {
            std::snprintf(name, sizeof(name), "boost%d", k);
            boostbar.GetChild(name).GotoFrame(1, true);
            boostbar.GetChild(name).SetVisible(false);
        }
        stasis.GotoFrame(90, true);
        stasis.SetVisible(false);
    }
    KyMovieClipRef gren = hud->GetChildByPath("phud.gren");
    if (gren.IsValid())
    {
        gren.GotoFrame(100, true);
        gren.GetChild("ones").GotoFrame(1, true);
        gren.GetChild("empty").GotoFrame(0, true);
        gren.GetChild("refresh").GotoFrame(0, true);
        gren.GetChild("mut_avail").GotoFrame(1, true);
        gren.SetVisible(false);
    }
}

// Makes the clips of one panel slot; they stay with the slot when players come and go. Each handle
// is tested after its creation, so a clip that could not be made is left out while the others are
// still set up.
void KyLevelHudComponent::CreatePanelClips(KyLevelHudPlayerPanel& panel)
{
    KyEntity* entity = GetEntity();
    const Math::KyVector3 centre(ScreenWidth() * 0.5f, ScreenHeight() * 0.5f, 0.0f);
    KyMovieClipHandle::NewMovieClip(panel.m_hudClip, "hud.playerhud");
    if (KyMovieClipObject* hud = panel.m_hudClip.Get())
    {
        // Its box around its origin, before it is placed anywhere.
        KyBounds2D extent;
        if (hud->GetClip() != nullptr)
            hud->GetClip()->GetWorldBounds(extent);
        // ShowPanel uses these four figures to keep the whole panel inside the view. They must be
        // relative to the panel's origin, hence the measurement before the first SetPositionXYZ.
        // If the bounds are not valid, the earlier figures stay.
        if (extent.m_valid)
        {
            panel.m_extentLeft = extent.m_left;
            panel.m_extentTop = extent.m_top;
            panel.m_extentRight = extent.m_right;
            panel.m_extentBottom = extent.m_bottom;
        }
        hud->SetPositionXYZ(centre);
        hud->SetVisible(false);  // PreRender draws the panels
        ResetPanelClip(panel);
        if (entity != nullptr)
            entity->AddChild(hud, 0);
    }
    KyMovieClipHandle::NewMovieClip(panel.m_reloadClip, "hud.reload");
    if (KyMovieClipObject* reload = panel.m_reloadClip.Get())
    {
        reload->SetPositionXYZ(centre);
        reload->SetVisible(false);
        if (entity != nullptr)
            entity->AddChild(reload, 0);
    }
    // The clip is made only if it is exported. Without it the handle stays empty, and
    // UpdateRelicAbility then skips this panel altogether, its relic marker included.
    if (KyMovieClipHandle::IsExportedClip("ui.boxicons"))
        KyMovieClipHandle::NewMovieClip(panel.m_relicIconClip, "ui.boxicons");
    if (KyMovieClipObject* icon = panel.m_relicIconClip.Get())
    {
        icon->GotoAndStopLabel(kPanelDefaultIcon, true);
        icon->SetScale(kPanelModIconScale, kPanelModIconScale);
        icon->SetVisible(false);  // drawn with the panel, at its relic ability marker
        if (entity != nullptr)
            entity->AddChild(icon, -100);
    }
    if (KyMovieClipHandle::IsExportedClip("ui.mutation.ready"))
        KyMovieClipHandle::NewMovieClip(panel.m_relicReadyClip, "ui.mutation.ready");
    if (KyMovieClipObject* ready = panel.m_relicReadyClip.Get())
    {
        ready->GotoAndStop(1, true);
        // Holding the last frame lets UpdateRelicReady see that the current frame has reached the
        // frame count. A clip that looped could pass that frame between two checks and play on.
        ready->SetPlayMode(KyMovieClipObject::kPlayHoldLastFrame);
        ready->SetVisible(false);  // shown, and added to the HUD, when the relic is ready
    }
    KyMovieClipHandle::NewMovieClip(panel.m_ringClip, "hud.respawn");
    if (KyMovieClipObject* ring = panel.m_ringClip.Get())
    {
        // The ring is not added to the entity. TickPanels advances it, and the
        // "InformLaunchPodAim" notice shows, places and hides it.
        ring->SetPositionXYZ(centre);
        ring->SetVisible(false);
    }
}

// Takes the first slot marked -1 and reports failure when all are in use. It does not check
// whether the player already has a panel; UpdatePanels does that first and, after a failure, tries
// again on its next run.
bool KyLevelHudComponent::AssignPanel(int32_t player)
{
    for (KyLevelHudPlayerPanel& panel : m_panels)
        if (panel.m_player == -1)
        {
            panel.m_player = player;
            ResetPanelDisplay(panel);
            return true;
        }
    return false;
}

// Returns a slot to the state AssignPanel looks for, with player -1. Clearing the palette keeps
// the panel of the slot's next player from being drawn in the old colours: RenderPanels passes it
// over until "InformPalette" sets a new one. The panel's own clips are kept for reuse.
void KyLevelHudComponent::FreePanel(KyLevelHudPlayerPanel& panel)
{
    for (KyLevelHudModIcon& icon : panel.m_modIcons)
    {
        PanelReleaseChild(icon.clip);
        icon.value = 0.0f;
    }
    panel.m_palette = KyHash();
    panel.m_player = -1;
    ResetPanelDisplay(panel);
    panel.m_health = 1.0f;
}

// Keeps a marker away from the side edges, then shifts it left. In a view 1280 wide, type 2 at x
// 1270 is held at 1232 and becomes 1177.5, and type 1 at x 0 becomes 2.375. The shift of 13.625 is
// a quarter of 54.5, matching the 0.25 scale ShowPanel gives a type 1 panel.
float KyLevelHudComponent::ClampMarkerX(float x, int32_t type, float width)
{
    if (type == 1)
        return std::min(std::max(x, 16.0f), width - 16.0f) - 13.625f;
    return std::min(std::max(x, 48.0f), width - 48.0f) - 54.5f;
}

void KyLevelHudComponent::ResolveMarkerOverlaps(std::vector<KyLevelHudMarker>& markers)
{
    // Each stacking restarts the scan at the lower record; every step raises
    // a stack, and a stack never exceeds the number of markers, so this ends.
    size_t i = 0;
    int32_t guard = 0;
    while (i < markers.size() && guard++ < 1024)
    {
        // Compares marker i with the ones after it and raises one of the first pair that collides,
        // then scans again from the same i. Three full markers at one spot, all starting at stack
        // 0, end up at 0, 1 and 2: the second moves first, then the third twice.
        bool restarted = false;
        for (size_t j = i + 1; j < markers.size() && !restarted; ++j)
        {
            KyLevelHudMarker& a = markers[i];
            KyLevelHudMarker& b = markers[j];
            // A pair collides when both are shown, stand on the same stack level and are closer in
            // x than kMarkerOverlap. Hidden markers, type 0, take no room and are passed over.
            if (a.type == 0 || b.type == 0 || a.stack != b.stack || std::fabs(b.x - a.x) >= kMarkerOverlap)
                continue;
            // Decides which of the two is raised. A full marker b stays while a smaller a moves;
            // between two full ones, a moves if b's world y is lower by more than 0.03125. With a
            // at 10 and b at 9, a is raised; with b at 9.98 it is b, so tiny differences in height
            // do not swap the order from tick to tick.
            if (b.type == 2 && (a.type != 2 || b.y - a.y < -0.03125f))
                ++a.stack;
            else
                ++b.stack;
            a.overlapped = b.overlapped = true;
            restarted = true;
        }
        if (!restarted)
            ++i;
    }
}

// Fills the list with one marker for each player character that exists and has a player index.
// Type 0 is hidden, 1 is down and 2 is the full panel. The stacks are left for
// ResolveMarkerOverlaps, which has to run after this.
void KyLevelHudComponent::BuildMarkers(std::vector<KyLevelHudMarker>& out)
{
    out.clear();
    KyPlayerHandleArray players;
    KyGameEntityUtils::GetPlayerCharacters(players);
    const KyCameraOrthographic* camera = KyCameraUtils::GetActiveCamera();
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    for (int32_t i = 0; i < players.count; ++i)
    {
        KyEntity* entity = players.handles[i].Get();
        const int32_t index = KyGameEntityUtils::GetPlayerIndex(players.handles[i]);
        if (entity == nullptr || index < 0)
            continue;
        KyLevelHudMarker marker;
        marker.player = index;
        const Math::KyVector3 world = entity->GetWorldPosition();
        // Without an active camera the world position is used as if it were in pixels, so the
        // marker still gets a place.
        const Math::KyVector3 screen =
            camera != nullptr ? camera->WorldToScreen(world, ScreenWidth(), ScreenHeight()) : world;
        // This is the height in the world, not on screen: ResolveMarkerOverlaps uses it to order
        // players who stand close together, and ShowPanel takes its own y from the anchor.
        marker.y = world.y;
        if ((m_hiddenUsers & (1u << uint32_t(index))) != 0 || !entity->IsVisible())
            marker.type = 0;
        else
        {
            // The question starts out answered with false, so a character that does not reply, or
            // a missing entity manager, gives type 2 and the full panel.
            KyEntityMessage down(kPanelMsgQueryDown);
            down.SetArgument(false);
            if (entities != nullptr)
                entities->SendMsg(players.handles[i], down);
            marker.type = down.GetArgument<bool>() ? 1 : 2;
        }
        // Has to come after the type is settled, because margin and shift depend on it.
        marker.x = ClampMarkerX(screen.x, marker.type, ScreenWidth());
        out.push_back(marker);
    }
    // The result of ResolveMarkerOverlaps depends on the order of the list. Sorting by player
    // keeps the stacking steady even if GetPlayerCharacters returns the same players in another
    // order.
    std::sort(out.begin(), out.end(),
              [](const KyLevelHudMarker& a, const KyLevelHudMarker& b) { return a.player < b.player; });
}

// Moves and styles one panel for the current update. k is its place among the panels in use,
// counted from 1, and picks the anchor. The marker may be null for a player without a character:
// the panel then stands on its anchor at full size with marker state 0.
void KyLevelHudComponent::ShowPanel(KyLevelHudPlayerPanel& panel, int32_t k, const KyLevelHudMarker* marker,
                                    bool moving)
{
    KyMovieClipObject* hud = panel.m_hudClip.Get();
    if (hud == nullptr)
    {
        panel.m_markerState = 0;
        return;
    }
    if (KyMovieClipObject* positions = m_playerPosClip.Get())
    {
        Math::KyVector3 target(0.0f, 0.0f, 0.0f);
        AnchorOf(positions, k).GetWorldPosition(target);
        // The small size also applies when the moving HUD is off, so a player who is down or
        // hidden gets a quarter-size panel at the fixed anchor.
        const float scale = marker == nullptr || marker->type == 2 ? 1.0f : 0.25f;
        if (moving && marker != nullptr)
        {
            target.x = marker->x;
            // Stacked panels stand kMovingPanelStack apart, the deepest of
            // the stack on the anchor and the others above it, so that the
            // stack's lowest rows stay as far inside the view as one panel's.
            int32_t deepest = 0;
            // The largest stack among the overlapped markers becomes the level that stands on the
            // anchor. With two panels at stacks 0 and 1 it is 1, so the first moves up by one
            // kMovingPanelStack and the second does not move. A marker without overlap subtracts
            // 0.
            for (const KyLevelHudMarker& other : m_markers)
                deepest = other.overlapped ? std::max(deepest, other.stack) : deepest;
            target.y += kMovingPanelStack * float(marker->stack - (marker->overlapped ? deepest : 0));
        }
        // The whole panel inside the view, a margin in from its edges (a
        // player at the screen's edge takes his panel no further).
        const float low[2] = {kPanelViewMargin - panel.m_extentLeft * scale,
                              kPanelViewMargin - panel.m_extentTop * scale};
        const float high[2] = {ScreenWidth() - kPanelViewMargin - panel.m_extentRight * scale,
                               ScreenHeight() - kPanelViewMargin - panel.m_extentBottom * scale};
        // The upper limit is applied first and the lower one last, so a panel larger than the view
        // keeps its left and top edges visible. std::clamp would not do here, as it requires the
        // lower limit not to exceed the upper one.
        target.x = std::max(low[0], std::min(target.x, high[0]));
        target.y = std::max(low[1], std::min(target.y, high[1]));
        hud->SetPositionXYZ(PanelToward(hud->GetPosition(), target, 0.375f));
        hud->SetScale(scale, scale);
        // Kept for later steps: UpdateBoostBar and RenderPanels show modifier icons just for state
        // 2, the full panel. UpdatePanels therefore has to call this before UpdateBoostBar.
        panel.m_markerState = marker != nullptr ? marker->type : 0;
        panel.m_stack = marker != nullptr ? marker->stack : 0;
    }
    using P = KyLevelHudPlayerPanel;
    KyKeptClipNames& names = panel.m_childNames;
    KyMovieClipRef stasis = names.Path(hud, {P::kPanelHudName, P::kPanelStasisName});
    stasis.SetVisible(true);
    PanelSetAlpha(stasis, panel.m_alpha);
    KyMovieClipRef ammo = names.Child(stasis, P::kPanelAmmoName);
    // A hidden ammo bar can be left alone, since SetAmmo applies the panel's alpha itself when it
    // brings the bar back.
    if (ammo.IsVisible())
        PanelSetAlpha(ammo, panel.m_alpha);
    if (panel.m_difficulty == 0)
        panel.m_difficulty = 2;
    KyMovieClipRef difficulty = names.Child(stasis, P::kPanelDifficultyName);
    // The frame follows whether the ammo bar shows: 1 with it, 2 without. UpdateBoostBar makes the
    // same choice for its own bar, so the two change together.
    panel.m_difficultyFrame.Goto(difficulty, ammo.IsVisible() ? 1 : 2);
    PanelSetAlpha(difficulty, panel.m_alpha);
    panel.m_difficultyIconFrame.Goto(names.Child(difficulty, P::kPanelIconName), uint16_t(panel.m_difficulty));
    KyMovieClipRef gren = names.Path(hud, {P::kPanelHudName, P::kPanelGrenName});
    gren.SetVisible(true);
    PanelSetAlpha(gren, panel.m_alpha);
    KyMovieClipRef life = names.Path(hud, {P::kPanelHudName, P::kPanelLifeName});
    // UpdateLives uses frame 1 for a player who is down without hearts. That frame fades with the
    // panel, while the others stay fully opaque even when panels overlap.
    PanelSetAlpha(life, life.GetCurrentFrame() == 1 ? panel.m_alpha : 1.0f);
    // The words print in their anchors' colour: panels stacked over players
    // standing together fade whole, their words with them.
    for (int32_t i = 0; i < kPanelLabelCount; ++i)
        PanelSetAlpha(panel.m_labelNames.Path(hud, {0, 1 + i}), panel.m_alpha);
}

KyMovieClipRef KyLevelHudComponent::AnchorOf(KyMovieClipObject* positions, int32_t k)
{
    // The upper bound is inclusive because UpdatePanels counts its panels from 1, which makes
    // kPanelCount a normal value for the last one. Numbers outside the range fall back to a lookup
    // by a name built on the spot.
    if (k >= 0 && k <= kPanelCount)
        return m_anchorNames.Child(KyMovieClipRef(positions->GetClip(), positions), k);
    char name[16];
    std::snprintf(name, sizeof(name), "p%d", k);
    return positions->GetChildByName(name);
}

// Brings the panels in line with the users, in a fixed order: slots are given out and taken back,
// the anchor clip is set, markers are built and stacked, and the panels are placed. The relic and
// boost steps come last because they read what the earlier ones stored.
void KyLevelHudComponent::UpdatePanels(float dt)
{
    (void)dt;
    if (m_userManager == nullptr)
        return;
    KyScopedLock lock(m_lock);
    bool changed = false;
    for (int32_t i = 0; i < m_userManager->GetUserCount() && i < KyGameUserManagerBase::kMaxUsers; ++i)
    {
        const bool present = PanelUserPresent(m_userManager->GetActiveGameUser(i));
        KyLevelHudPlayerPanel* held = nullptr;
        for (KyLevelHudPlayerPanel& panel : m_panels)
            if (panel.m_player == i)
                held = &panel;
        // AssignPanel runs only for a user who is present and has no panel. If no slot is free,
        // nothing is marked as changed. A new or departed user also makes the relic icons stale,
        // hence both flags.
        if (present && held == nullptr && AssignPanel(i))
            changed = m_relicIconsDirty = true;
        else if (!present && held != nullptr)
        {
            FreePanel(*held);
            changed = m_relicIconsDirty = true;
        }
    }
    int32_t n = 0;
    for (const KyLevelHudPlayerPanel& panel : m_panels)
        n += panel.m_player >= 0 ? 1 : 0;
    // The anchor clip has one frame per number of panels, so its current frame also serves as the
    // memory of the last count.
    if (KyMovieClipObject* positions = m_playerPosClip.Get(); positions != nullptr && positions->GetCurrentFrame() != n)
    {
        const int32_t old = positions->GetCurrentFrame();
        // Frames are counted from 1, so an empty set of panels still uses the first frame.
        positions->GotoAndStop(uint16_t(std::max(n, 1)), true);
        // Resets the slots between the old and the new count, whichever way it moved: going from 1
        // to 3 panels, or from 3 to 1, resets slots 1 and 2.
        for (int32_t p = std::min(old, n); p < std::max(old, n) && p < kPanelCount; ++p)
            ResetPanelClip(m_panels[p]);
    }
    // With fixed markers the list is kept as it stands and still goes through the stacking step
    // below.
    if (!m_fixedMarkers)
        BuildMarkers(m_markers);
    ResolveMarkerOverlaps(m_markers);
    const KyGamePreferences* preferences =
        KyGameServices::Get().m_preferences != nullptr ? &KyGameServices::Get().m_preferences->GetSharedPreferences()
                                                       : nullptr;
    const bool moving = preferences != nullptr && preferences->m_useMovingPlayerHud != 0;
    int32_t k = 0;
    // The outer loop runs over user indexes, so k follows the users and not the slots. If users 0
    // and 2 are present they get anchors 1 and 2, even when user 2 sits in the first slot.
    for (int32_t j = 0; j < KyGameUserManagerBase::kMaxUsers; ++j)
        for (KyLevelHudPlayerPanel& panel : m_panels)
        {
            if (panel.m_player != j)
                continue;
            ++k;
            const KyLevelHudMarker* marker = nullptr;
            for (const KyLevelHudMarker& m : m_markers)
                if (m.player == j)
                    marker = &m;
            // Fading belongs to the moving HUD, where panels can cover each other. At the fixed
            // anchors an overlap of the players changes nothing, and the panel stays opaque.
            panel.m_alpha = moving && marker != nullptr && marker->overlapped ? kOverlappedAlpha : 1.0f;
            ShowPanel(panel, k, marker, moving);
        }
    if (m_relicIconsDirty)
    {
        // Cleared before the call, so a relic change that is reported while the players are being
        // asked stays marked for the next update.
        m_relicIconsDirty = false;
        UpdateRelicIcons();
    }
    UpdateRelicAbility();
    for (KyLevelHudPlayerPanel& panel : m_panels)
        UpdateBoostBar(panel);
    if (changed)
    {
        // A panel that was just given out or reset shows no current figures. The lives are marked
        // for a refresh, and the player characters are asked for their ammo and grenade state
        // again, which would otherwise stay blank until the next change.
        m_livesDirty = true;
        if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        {
            KyPlayerHandleArray players;
            KyGameEntityUtils::GetPlayerCharacters(players);
            for (int32_t i = 0; i < players.count; ++i)
                for (uint32_t id : {kPanelMsgRequestAmmo, kPanelMsgRequestGrenade})
                {
                    KyEntityMessage request(id);
                    entities->SendMsg(players.handles[i], request);
                }
        }
    }
}

// Asks each present player's character for its relic and stores the id in the panel, where
// UpdateRelicAbility and UpdateRelicReady read it. Panels whose user is absent are skipped.
void KyLevelHudComponent::UpdateRelicIcons()
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    for (KyLevelHudPlayerPanel& panel : m_panels)
    {
        if (panel.m_player < 0 || m_userManager == nullptr ||
            !PanelUserPresent(m_userManager->GetActiveGameUser(panel.m_player)))
            continue;
        uint32_t relic = kPanelNoRelic;
        const KyEntityHandle player = KyGameEntityUtils::GetPlayerEntityHandle(panel.m_player);
        if (entities != nullptr && player.Get() != nullptr)
        {
            KyEntityMessage query(kPanelMsgQueryRelicId);
            // Presetting the no-relic value gives a defined answer if nobody replies; the panel
            // then shows the default icon.
            query.SetResult(kPanelNoRelic);
            entities->SendMsg(player, query);
            relic = query.GetResult<uint32_t>();
        }
        panel.m_relicId = relic;
        if (KyMovieClipObject* icon = panel.m_relicIconClip.Get())
            icon->GotoAndStopLabel(PanelRelicIcon(relic), true);
    }
}

void KyLevelHudComponent::UpdateRelicAbility()
{
    for (KyLevelHudPlayerPanel& panel : m_panels)
    {
        KyMovieClipObject* hud = panel.m_hudClip.Get();
        KyMovieClipObject* icon = panel.m_relicIconClip.Get();
        if (hud == nullptr || icon == nullptr)
            continue;
        using P = KyLevelHudPlayerPanel;
        KyKeptClipNames& names = panel.m_childNames;
        KyMovieClipRef gren = names.Path(hud, {P::kPanelHudName, P::kPanelGrenName});
        uint16_t value = 1;
        KyEntity* player = panel.m_player >= 0 ? KyGameEntityUtils::GetPlayerEntityHandle(panel.m_player).Get() : nullptr;
        if (player != nullptr)
        {
            // Asked of the character itself: only its relic component answers.
            KyEntityMessage ability(kPanelMsgHasAbility);
            // The marker's frame is 1 without an ability, 3 when the grenade clip stands on frame
            // 1, and 2 otherwise. This relies on SetGrenade, which uses frame 1 just for a charge
            // that is not above 0.
            if (player->HandleMessage(ability) == kMsgResultHandled)
                value = gren.GetCurrentFrame() == 1 ? 3 : 2;
        }
        KyMovieClipRef marker = names.Child(gren, P::kPanelMutAvailName);
        panel.m_relicMarkerFrame.Goto(marker, value);
        // The label is looked up only when the icon would change.
        const KyMovieClipRef iconClip(icon->GetClip(), icon);
        if (!panel.m_relicIconFrame.ShowsLabel(iconClip, panel.m_relicId))
            panel.m_relicIconFrame.GotoLabel(iconClip, PanelRelicIcon(panel.m_relicId), panel.m_relicId);
        // The icon stands at the marker's "mutation" anchor.
        Math::KyVector3 at = icon->GetPosition();
        if (KyMovieClipRef anchor = names.Child(marker, P::kPanelMutationName); anchor.IsValid())
            anchor.GetWorldPosition(at);
        // If the anchor is missing, this writes back the icon's own position and the icon stays
        // where it was.
        icon->SetPositionXYZ(at);
    }
}

// Returns the currency of the first user on this machine whose profile can be found, in index
// order. A local user without a profile does not end the search. If none is found, the total last
// received through "InformCurrency" is used.
uint64_t KyLevelHudComponent::HeldCoins() const
{
    for (int32_t i = 0; m_userManager != nullptr && i < KyGameUserManagerBase::kMaxUsers; ++i)
    {
        // A user of this machine: without a network player (offline) or with a local one.
        const KyGameUser* user = dynamic_cast<const KyGameUser*>(m_userManager->GetActiveGameUser(i));
        if (user == nullptr || (user->GetNetworkPlayer() != nullptr && !user->GetNetworkPlayer()->IsLocal()))
            continue;
        if (const KyGameUserProfile* profile = KyGameUserProfileUtils::GetProfile(m_userManager, i))
            return profile->m_currency;
    }
    return m_currency;
}

// True as soon as one local user has not seen the prompt, which the chosen profile field marks
// with 0. Remote users and users whose profile is not loaded do not count, so with no loaded local
// profile the answer is false.
bool KyLevelHudComponent::AnyLocalUserNeedsPrompt(bool beginLevel) const
{
    for (int32_t i = 0; m_userManager != nullptr && i < m_userManager->GetUserCount(); ++i)
    {
        const KyGameUserBase* user = m_userManager->GetActiveGameUser(i);
        const KyGameUserProfile* profile = KyLevelHudLocal::IsLocalUser(user) ? KyGameUserProfileUtils::GetLoadedProfile(user) : nullptr;
        if (profile != nullptr && (beginLevel ? profile->m_viewObjective : profile->m_viewedBonus) == 0)
            return true;
    }
    return false;
}

// Hides the life clip on all panels first and then shows it just where a valid profile gives
// figures. A panel whose user has gone therefore loses its display without a special case, and
// hidden panels end with the clip hidden.
void KyLevelHudComponent::UpdateLives()
{
    if (m_userManager == nullptr)
        return;
    KyScopedLock lock(m_lock);
    for (KyLevelHudPlayerPanel& panel : m_panels)
        if (KyMovieClipObject* hud = panel.m_hudClip.Get())
            hud->GetChildByPath("phud.life1").SetVisible(false);
    if (m_hide[kHidePanels] > 0)
        return;
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    for (KyLevelHudPlayerPanel& panel : m_panels)
    {
        KyMovieClipObject* hud = panel.m_hudClip.Get();
        const KyGameUserBase* user = panel.m_player >= 0 ? m_userManager->GetActiveGameUser(panel.m_player) : nullptr;
        if (hud == nullptr || user == nullptr || user->m_profile == nullptr || !user->m_profile->IsValid())
            continue;
        int32_t hearts = 0;
        int32_t cap = 0;
        KyGameUserProfileUtils::GetHeartItemsAndCap(*user->m_profile, hearts, cap);
        uint16_t frame = 2;
        // Frames 1 and 2 are taken by the states without hearts, down and not down, so the count
        // starts at frame 3: one heart gives 3 and five give 7. The cap keeps the number within
        // the 16 bits of a frame.
        if (hearts > 0)
            frame = uint16_t(std::min(hearts + 2, 0xFFFF));
        else if (entities != nullptr)
        {
            // A player whose character is not made yet (or is gone) is not down.
            KyEntityHandle player;
            KyGameEntityUtils::GetPlayerEntityHandle(player, panel.m_player);
            KyEntityMessage down(kPanelMsgQueryDown);
            down.SetArgument(false);
            if (player.Get() != nullptr)
                entities->SendMsg(player, down);
            frame = down.GetArgument<bool>() ? 1 : 2;
        }
        KyMovieClipRef life = hud->GetChildByPath("phud.life1");
        life.GotoFrame(frame, true);
        life.SetVisible(true);
        // Reaching the cap is enough, and so is exceeding it: with a cap of 3, both 3 and 4 hearts
        // show the "max" child.
        life.GetChild("max").SetVisible(hearts >= cap);
    }
}

// Stores the health and moves the bar to the matching frame. The value is kept before the clip is
// looked at, so it is not lost when there is no clip to show it.
void KyLevelHudComponent::SetHealth(KyLevelHudPlayerPanel& panel, float health, float maximum, float previous)
{
    // Written as a negation so that a NaN maximum is refused along with zero and negative ones;
    // each of them would spoil the division below.
    if (!(maximum > 0.0f) || !std::isfinite(health))
        return;
    panel.m_health = health;
    using P = KyLevelHudPlayerPanel;
    KyMovieClipRef stasis = panel.m_childNames.Path(panel.m_hudClip.Get(), {P::kPanelHudName, P::kPanelStasisName});
    const int32_t frames = stasis.GetTotalFrames();
    if (frames == 0)
        return;
    const float share = std::clamp(health / maximum, 0.0f, 1.0f);
    // Maps the share onto frames 1 to the last, rounded to the nearest. With 100 frames, 25 of 100
    // health gives 0.25 x 99 + 1.5 = 26.25, so frame 26; empty gives 1 and full gives 100.
    stasis.GotoFrame(uint16_t(std::floor(share * float(frames - 1) + 1.0f + 0.5f)), true);
    KyMovieClipRef hit = panel.m_childNames.Child(stasis, P::kPanelHitName);
    // Starts on a loss of health and is not restarted while it still runs, so rapid hits do not
    // hold it on its first frames. TickPanels stops it at its end, which makes it ready for the
    // next hit.
    if (health < previous && !hit.IsPlaying())
        hit.GotoAndPlay(1);
}

void KyLevelHudComponent::SetAmmo(KyLevelHudPlayerPanel& panel, int32_t ammo, int32_t capacity)
{
    using P = KyLevelHudPlayerPanel;
    KyMovieClipRef bar =
        panel.m_childNames.Path(panel.m_hudClip.Get(), {P::kPanelHudName, P::kPanelStasisName, P::kPanelAmmoName});
    // A capacity of 0 hides the bar and ends the method before the division by it.
    bar.SetVisible(capacity != 0);
    if (capacity == 0)
        return;
    const float used = std::clamp(float(capacity - ammo) / float(capacity), 0.0f, 1.0f);
    // The frame shows how much is used, not how much is left. With 101 frames, a full magazine
    // gives frame 1, 10 of 30 rounds left gives 68, and an empty one gives 101.
    bar.GotoFrame(uint16_t(int32_t(float(bar.GetTotalFrames() - 1) * used + 1.0f + 0.5f)), true);
    PanelSetAlpha(bar, panel.m_alpha);
}

// Turns the time left of a flash into a frame, running forward as the time runs down. For 15
// frames, 0.5 seconds left gives frame 1, 0.25 gives 7, and no time left gives 15, the resting
// frame.
uint16_t KyLevelHudComponent::FlashFrame(float t, uint16_t frames)
{
    if (!(t > 0.0f))
        return frames;
    const int32_t frame = int32_t(frames) - int32_t(t * kPanelFlashFps + 0.5f);
    return uint16_t(std::clamp<int32_t>(frame, 1, frames));
}

void KyLevelHudComponent::SetGrenade(KyLevelHudPlayerPanel& panel, int32_t count, float charge, bool refreshed)
{
    // Each character tells its grenade every tick: the children by their kept ids.
    using P = KyLevelHudPlayerPanel;
    KyKeptClipNames& names = panel.m_childNames;
    KyMovieClipRef gren = names.Path(panel.m_hudClip.Get(), {P::kPanelHudName, P::kPanelGrenName});
    if (gren.IsEmpty())
        return;
    // A positive charge gives at least frame 2, however small: 0.005 rounds to 1 and is raised,
    // 0.5 gives 50, and 1.5 is held at 100. Frame 1 thus stands for no charge at all, which
    // UpdateRelicAbility depends on.
    const int32_t frame = !(charge > 0.0f) ? 1 : std::clamp(int32_t(std::floor(charge * 100.0f + 0.5f)), 2, 100);
    panel.m_grenadeFrame.Goto(gren, uint16_t(frame));
    // The counter clip covers 1 to 10. A count of 0 shows the same frame as 1, and anything above
    // 10 stays on the tenth.
    panel.m_grenadeCountFrame.Goto(names.Child(gren, P::kPanelGrenOnesName), uint16_t(std::clamp(count, 1, 10)));
    KyMovieClipRef empty = names.Child(gren, P::kPanelEmptyName);
    panel.m_grenadeEmptyFrame.Goto(empty, FlashFrame(panel.m_emptyFlashTime, empty.GetTotalFrames()));
    if (refreshed)
    {
        KyMovieClipRef refresh = names.Child(gren, P::kPanelRefreshName);
        // The flash lasts as long as its clip at the flash rate. The clip is not set playing: it
        // is put on frame 1 here, and TickPanels picks each following frame from the time that
        // remains.
        panel.m_refreshFlashTime = float(refresh.GetTotalFrames()) / kPanelFlashFps;
        refresh.GotoFrame(1, true);
        if (m_hide[kHidePanels] <= 0)
            KyAudioUtils::PlaySound("sb_duvev_mutation_ready");
        KyMovieClipObject* ready = panel.m_relicReadyClip.Get();
        // A clip that still has a parent is already on show, so a second refresh during the
        // animation does not add it twice. UpdateRelicReady takes it out of the parent at the end,
        // which opens the way for the next one.
        if (ready != nullptr && !ready->IsVisible() && ready->GetParent() == nullptr && GetEntity() != nullptr)
        {
            ready->SetVisible(true);
            ready->GotoAndPlay(1);
            GetEntity()->AddChild(ready, 0);
            // Without smoothing the clip starts right at the player. Otherwise it would glide in
            // from wherever it stood when it was last shown.
            UpdateRelicReady(false);
        }
    }
}

void KyLevelHudComponent::UpdateRelicReady(bool smoothing)
{
    const KyCameraOrthographic* camera = KyCameraUtils::GetActiveCamera();
    for (KyLevelHudPlayerPanel& panel : m_panels)
    {
        KyMovieClipObject* ready = panel.m_relicReadyClip.Get();
        if (ready == nullptr || ready->GetParent() == nullptr)
            continue;
        KyEntity* player =
            panel.m_player >= 0 ? KyGameEntityUtils::GetPlayerEntityHandle(panel.m_player).Get() : nullptr;
        // The clip ends with its last frame, and also early when the panels are hidden or the
        // player is gone or invisible. In each case it leaves the tree but stays in the panel's
        // handle to be used again.
        const bool shown = m_hide[kHidePanels] < 1 && ready->IsVisible() && player != nullptr &&
                           player->IsVisible() && ready->GetCurrentFrame() < ready->GetFrameCount();
        if (!shown)
        {
            ready->SetVisible(false);
            ready->GetParent()->RemoveChild(ready);
            continue;
        }
        const Math::KyVector3 world = player->GetWorldPosition();
        Math::KyVector3 target =
            camera != nullptr ? camera->WorldToScreen(world, ScreenWidth(), ScreenHeight()) : world;
        target.z = 0.0f;
        // With smoothing the clip covers a quarter of the remaining distance per call, so it
        // trails a moving player slightly.
        ready->SetPositionXYZ(smoothing ? PanelToward(ready->GetPosition(), target, 0.25f) : target);
        ready->GetChildByName("icon").GotoLabel(PanelRelicIcon(panel.m_relicId), true);
    }
}

// Advances the parts of the panels that depend on time. The two flashes are driven by their
// remaining seconds, whereas the hit animation plays by itself and is just stopped here.
void KyLevelHudComponent::TickPanels(float dt)
{
    KyScopedLock lock(m_lock);
    for (KyLevelHudPlayerPanel& panel : m_panels)
    {
        KyMovieClipObject* hud = panel.m_hudClip.Get();
        if (hud == nullptr)
            continue;
        using P = KyLevelHudPlayerPanel;
        KyKeptClipNames& names = panel.m_childNames;
        KyMovieClipRef gren = names.Path(hud, {P::kPanelHudName, P::kPanelGrenName});
        // Both flashes run through the same steps, so each pair joins the address of a panel's
        // timer with the child clip it drives.
        for (auto [time, name] : {std::pair<float*, int32_t>{&panel.m_emptyFlashTime, P::kPanelEmptyName},
                                  std::pair<float*, int32_t>{&panel.m_refreshFlashTime, P::kPanelRefreshName}})
            if (*time > 0.0f)
            {
                *time = std::max(0.0f, *time - dt);
                KyMovieClipRef flash = names.Child(gren, name);
                flash.GotoFrame(FlashFrame(*time, flash.GetTotalFrames()), true);
            }
        KyMovieClipRef stasis = names.Path(hud, {P::kPanelHudName, P::kPanelStasisName});
        KyMovieClipRef hit = names.Child(stasis, P::kPanelHitName);
        // Stops the hit clip on its last frame so that it does not loop; SetHealth starts it again
        // only once it no longer plays.
        if (hit.IsPlaying() && hit.GetCurrentFrame() >= hit.GetTotalFrames())
            hit.Stop();
        // The difficulty may still be 0 before ShowPanel has run, and frames start at 1, hence the
        // lower limit.
        panel.m_segmentsFrame.Goto(names.Child(stasis, P::kPanelSegmentsName),
                                   uint16_t(std::max<int16_t>(panel.m_difficulty, 1)));
        hud->Tick(dt);
        if (KyMovieClipObject* ring = panel.m_ringClip.Get())
            ring->Tick(dt);
    }
}

// Sets the value of one modifier slot for a player and makes its icon on first use. The icon is
// then reused for later values until RemoveModIcon or FreePanel lets it go. A slot outside the
// range is ignored.
void KyLevelHudComponent::SetModIcon(int32_t player, float value, int32_t slot)
{
    KyEntity* entity = GetEntity();
    if (slot < 0 || slot >= KyLevelHudPlayerPanel::kModIconCount)
        return;
    for (KyLevelHudPlayerPanel& panel : m_panels)
    {
        // The test for a negative player keeps an index of -1 from matching the free panels, which
        // hold that same value.
        if (panel.m_player != player || player < 0)
            continue;
        KyLevelHudModIcon& icon = panel.m_modIcons[slot];
        if (icon.clip.Get() == nullptr && entity != nullptr && KyMovieClipHandle::IsExportedClip("ui.hudicons"))
        {
            KyMovieClipHandle::NewMovieClip(icon.clip, "ui.hudicons");
            if (KyMovieClipObject* clip = icon.clip.Get())
            {
                clip->GotoAndStop(1, true);
                clip->GetChildByName("icon").GotoLabel(kPanelModIconLabels[slot], true);
                clip->SetScale(kPanelModIconScale, kPanelModIconScale);
                // Drawn with the panel, out of the display tree's walk.
                clip->SetVisible(false);
                entity->AddChild(clip, 0);
            }
        }
        // Stored even if no clip could be made; UpdateBoostBar goes by the clips and gives such a
        // slot no bar.
        icon.value = value;
        UpdateBoostBar(panel);
    }
}

// Releases the icon, not just its value, because UpdateBoostBar takes a slot with a clip for an
// active one. The bars after it close the gap in the same call.
void KyLevelHudComponent::RemoveModIcon(int32_t player, int32_t slot)
{
    if (slot < 0 || slot >= KyLevelHudPlayerPanel::kModIconCount)
        return;
    for (KyLevelHudPlayerPanel& panel : m_panels)
    {
        if (panel.m_player != player || player < 0)
            continue;
        PanelReleaseChild(panel.m_modIcons[slot].clip);
        panel.m_modIcons[slot].value = 0.0f;
        UpdateBoostBar(panel);
    }
}

void KyLevelHudComponent::UpdateBoostBar(KyLevelHudPlayerPanel& panel)
{
    KyMovieClipObject* hud = panel.m_hudClip.Get();
    if (hud == nullptr)
        return;
    // Every tick for every panel: the children are found by their kept ids.
    using P = KyLevelHudPlayerPanel;
    KyKeptClipNames& names = panel.m_childNames;
    KyKeptClipNames& boosts = panel.m_boostNames;
    KyMovieClipRef stasis = names.Path(hud, {P::kPanelHudName, P::kPanelStasisName});
    KyMovieClipRef bar = names.Child(stasis, P::kPanelBoostBarName);
    panel.m_boostBarFrame.Goto(bar, names.Child(stasis, P::kPanelAmmoName).IsVisible() ? 1 : 2);
    // The bar's boosts in one walk over its children (what is done to a boost
    // changes the boost's own children, not the bar's).
    KyMovieClipRef boostClips[kPanelBoostBars];
    boosts.Children(bar, 0, kPanelBoostBars, boostClips);
    int32_t k = 0;
    // Active slots are packed into the bars from the first one on, so slots 1 and 4 use bars 0 and
    // 1. In other marker states the loop is skipped, k stays 0, and all the bars are hidden at the
    // end.
    if (panel.m_markerState == 2)
        for (KyLevelHudModIcon& icon : panel.m_modIcons)
        {
            KyMovieClipObject* clip = icon.clip.Get();
            // Slots without a clip use no bar. Once kPanelBoostBars are filled, further icons are
            // passed over, which keeps k within boostClips and m_boostFrames.
            if (clip == nullptr || k >= kPanelBoostBars)
                continue;
            Math::KyVector3 at(0.0f, 0.0f, 0.0f);
            boosts.Child(bar, P::kBoostAnchorName + k).GetWorldPosition(at);
            clip->SetPositionXYZ(at);
            KyColorTransform alpha;
            alpha.m_multiply[3] = std::clamp(panel.m_alpha, 0.0f, 1.0f);
            clip->SetColorTransform(alpha);
            KyMovieClipRef boost = boostClips[k];
            boost.SetVisible(true);
            // The bar runs backwards with the value: 1 gives frame 1, 0.25 gives 75 and 0 gives
            // 100. The clamp supplies the lowest frame, as the product alone would be 0 for a full
            // value.
            panel.m_boostFrames[k].Goto(boost, uint16_t(std::clamp(int32_t((1.0f - icon.value) * 100.0f), 1, 100)));
            PanelSetAlpha(boost, panel.m_alpha);
            ++k;
        }
    for (; k < kPanelBoostBars; ++k)
        boostClips[k].SetVisible(false);
}

// Draws the panels in order of their y, so that one further down the screen covers those above it.
// A panel takes part once it has a clip, a player and a valid palette.
void KyLevelHudComponent::RenderPanels(KyRenderer* renderer, KyRenderContext* context)
{
    if (m_hide[kHidePanels] > 0)
        return;
    KyLevelHudPlayerPanel* order[kPanelCount];
    int32_t count = 0;
    for (KyLevelHudPlayerPanel& panel : m_panels)
    {
        KyMovieClipObject* hud = panel.m_hudClip.Get();
        if (hud == nullptr || panel.m_player < 0 || !panel.m_palette.IsValid())
            continue;
        // Sorted by y; a panel goes before those already taken with the same y.
        int32_t at = count;
        // An insertion sort that moves past equal values too. With slots 0, 1 and 2 at y 600, 650
        // and 600, the drawing order is 2, 0, 1, so of two panels at the same height the lower
        // slot is drawn on top.
        while (at > 0 && order[at - 1]->m_hudClip.Get()->GetPosition().y >= hud->GetPosition().y)
            --at;
        for (int32_t m = count; m > at; --m)
            order[m] = order[m - 1];
        order[at] = &panel;
        ++count;
    }
    for (int32_t i = 0; i < count; ++i)
    {
        KyMovieClipObject* hud = order[i]->m_hudClip.Get();
        // The palette covers the panel, its relic icon and its modifier icons, and is popped after
        // the last of them. Push and pop share the same test of the context, which keeps them in
        // pairs; an early exit added between them would break that.
        if (context != nullptr)
            context->PushPalette(kPanelPaletteGroup, order[i]->m_palette.GetValue());
        // The clip is visible just for its own Render call. It is also a child of the entity, and
        // left visible it would be open to drawing by the display tree's walk, outside this order
        // and palette.
        hud->SetVisible(true);
        hud->Render(renderer, context);
        hud->SetVisible(false);
        if (KyMovieClipObject* relic = order[i]->m_relicIconClip.Get())
        {
            relic->SetVisible(true);
            relic->Render(renderer, context);
            relic->SetVisible(false);
        }
        // The modifier icons over their bars, while the full panel shows.
        for (KyLevelHudModIcon& icon : order[i]->m_modIcons)
            if (KyMovieClipObject* clip = icon.clip.Get(); clip != nullptr && order[i]->m_markerState == 2)
            {
                clip->SetVisible(true);
                clip->Render(renderer, context);
                clip->SetVisible(false);
            }
        if (context != nullptr)
            context->PopPalette();
    }
}

// Sends one compass arrow entry per possible user in a single list. Entries are first given their
// number and visibility mode, then filled from the front with the players that exist.
void KyLevelHudComponent::UpdateCompassVector()
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return;
    // Every tick: the list keeps its room.
    KySpareVectors<KyUpdateCompassMessage::UpdateCompassData>::Scoped spare;
    std::vector<KyUpdateCompassMessage::UpdateCompassData>& arrows = spare.List();
    arrows.resize(KyGameUserManagerBase::kMaxUsers);
    for (uint32_t i = 0; i < arrows.size(); ++i)
    {
        arrows[i].list = 0;
        arrows[i].entry = i;
        arrows[i].visibilityMode = KyUpdateCompassMessage::kVisibilityOffScreen;
    }
    // The compasses wait while the HUD hides them or a prompt is up.
    const bool allowed = m_hide[kHideCompasses] <= 0;
    KyPlayerHandleArray players;
    KyGameEntityUtils::GetPlayerCharacters(players);
    uint32_t next = 0;
    // The arrow's place in the list counts just the players accepted so far, while its number is
    // the player index. A player without an entity or index therefore leaves no gap.
    for (int32_t i = 0; i < players.count && next < arrows.size(); ++i)
    {
        KyEntity* entity = players.handles[i].Get();
        const int32_t index = KyGameEntityUtils::GetPlayerIndex(players.handles[i]);
        if (entity == nullptr || index < 0)
            continue;
        KyUpdateCompassMessage::UpdateCompassData& arrow = arrows[next++];
        arrow.reference = entity;
        arrow.number = index;
        // While the compasses are hidden the arrows are still sent with their targets, marked as
        // not active, so the receiver is told of the change.
        arrow.active = allowed;
        arrow.target = entity->GetWorldPosition();
        arrow.screenOffset = Math::KyVector3(0.0f, -10.0f, 0.0f);
        arrow.palette[0] = KyHash::Compute("compass");
        arrow.palette[1] = KyHash::Compute("default");
    }
    KyUpdateCompassMessage::UpdateVector(arrows);
}

// Handles the messages that concern a single player's panel. The modifier messages are matched
// against the table first, because their position there is the slot to change; the rest go through
// the switch.
int32_t KyLevelHudComponent::HandlePanelMessage(KyEntityMessage& message, uint32_t id)
{
    for (int32_t slot = 0; slot < KyLevelHudPlayerPanel::kModIconCount; ++slot)
    {
        if (id != kPanelModMessages[slot])
            continue;
        const KyConditionalStateModifierUpdateData* update = message.GetPointerArgument<KyConditionalStateModifierUpdateData>();
        if (update == nullptr)
            return kMsgResultNotHandled;
        KyScopedLock lock(m_lock);
        // A fraction that is not finite counts as 0 here. The check has to stand before the clamp,
        // which would pass a NaN on to the frame calculation in UpdateBoostBar.
        const float value = std::isfinite(update->fraction) ? std::clamp(update->fraction, 0.0f, 1.0f) : 0.0f;
        if (update->active)
            SetModIcon(update->userIndex, value, slot);
        else
            RemoveModIcon(update->userIndex, slot);
        return kMsgResultHandled;
    }
    switch (id)
    {
    case KyHash::Compute("UpdateStatsHealthChange"):
    case KyHash::Compute("UpdateStatsDeath"):
    {
        const bool death = id == KyHash::Compute("UpdateStatsDeath");
        KyEntityHandle who;
        // These presets are what a death uses: health 0 of 100, with a previous value of 0. As the
        // health is then not below the previous one, SetHealth moves the bar to frame 1 without
        // starting the hit animation.
        float values[3] = {0.0f, 100.0f, 0.0f};
        if (death)
        {
            const KyUpdateStatsMessage::tDeathInfo* info = KyUpdateStatsMessage::ReadDeath(message);
            if (info == nullptr)
                return 2;
            who = info->dying;
        }
        else
        {
            const KyUpdateStatsMessage::tHealthChangeInfo* info = KyUpdateStatsMessage::ReadHealthChange(message);
            if (info == nullptr)
                return 2;
            who = info->changed;
            values[0] = info->newHealth;
            values[1] = info->maxHealth;
            values[2] = info->oldHealth;
        }
        message.SetFlag(KyEntityMessage::kFlagHandled);
        KyScopedLock lock(m_lock);
        // Characters without a panel give null and are ignored, but the message is still flagged
        // and answered with 1. The lock is taken before the search because the pointer leads into
        // the shared panels.
        if (KyLevelHudPlayerPanel* panel = FindPanel(who))
            SetHealth(*panel, values[0], values[1], values[2]);
        return 1;
    }
    case KyHash::Compute("InformGunAmmo"):
    {
        const KyInformGunMessage::tInformAmmoInfo* info = KyInformGunMessage::GetAmmoInfo(message);
        if (info == nullptr)
            return 2;
        message.SetFlag(KyEntityMessage::kFlagHandled);
        KyScopedLock lock(m_lock);
        if (KyLevelHudPlayerPanel* panel = FindPanel(info->player))
            SetAmmo(*panel, info->value, info->maximum);
        return 1;
    }
    case KyHash::Compute("InformGrenade"):
    {
        const KyInformGrenadeMessage::tInformGrenadeInfo* info = KyInformGrenadeMessage::GetGrenadeInfo(message);
        if (info == nullptr)
            return 2;
        message.SetFlag(KyEntityMessage::kFlagHandled);
        KyScopedLock lock(m_lock);
        // The message's fill becomes the charge and its flag the refreshed state, so the flag is
        // what starts the refresh flash, the sound and the ready clip.
        if (KyLevelHudPlayerPanel* panel = FindPanel(info->player))
            SetGrenade(*panel, info->count, info->fill, info->flag);
        return 1;
    }
    case KyHash::Compute("InformGrenadePushEmpty"):
    {
        message.SetFlag(KyEntityMessage::kFlagHandled);
        KyScopedLock lock(m_lock);
        KyLevelHudPlayerPanel* panel = FindPanel(message.GetArgument<KyEntityHandle>());
        KyMovieClipObject* hud = panel != nullptr ? panel->m_hudClip.Get() : nullptr;
        KyMovieClipRef empty = hud != nullptr ? hud->GetChildByPath("phud.gren.empty") : KyMovieClipRef();
        // A push during a running flash is ignored, so repeated presses do not hold the clip on
        // its first frame.
        if (panel != nullptr && panel->m_emptyFlashTime <= 0.0f && empty.IsValid())
        {
            // Fifteen frames give 0.5 seconds. TickPanels counts this down and moves the clip on
            // from frame 1.
            panel->m_emptyFlashTime = float(empty.GetTotalFrames()) / kPanelFlashFps;
            empty.GotoFrame(1, true);
        }
        return 1;
    }
    case KyHash::Compute("InformLaunchPodAim"):
    {
        const KyInformHudMessage::tLaunchPodAim* aim = KyInformHudMessage::GetLaunchPodAim(message);
        if (aim == nullptr)
            return 1;
        message.SetFlag(KyEntityMessage::kFlagHandled);
        KyScopedLock lock(m_lock);
        KyLevelHudPlayerPanel* panel = FindPanel(aim->player);
        if (panel == nullptr)
            return 1;
        panel->m_aimTime = aim->value;
        // The aim point is projected only while there is time left. At 0 or below, the old screen
        // position stays in the panel, but the ring is hidden and set back to the origin.
        if (aim->value > 0.0f)
        {
            const KyCameraOrthographic* camera = KyCameraUtils::GetActiveCamera();
            const Math::KyVector3 world(aim->aimPoint.x, aim->aimPoint.y, 0.0f);
            const Math::KyVector3 screen =
                camera != nullptr ? camera->WorldToScreen(world, ScreenWidth(), ScreenHeight()) : world;
            panel->m_aimScreenX = screen.x;
            panel->m_aimScreenY = screen.y;
        }
        if (KyMovieClipObject* ring = panel->m_ringClip.Get())
        {
            const bool shown = panel->m_aimTime > 0.0f;
            ring->SetVisible(shown);
            ring->SetPositionXYZ(shown ? Math::KyVector3(panel->m_aimScreenX, panel->m_aimScreenY, 0.0f)
                                       : Math::KyVector3(0.0f, 0.0f, 0.0f));
        }
        return 1;
    }
    case KyHash::Compute("HudDisplayReload"):
    {
        message.SetFlag(KyEntityMessage::kFlagHandled);
        KyScopedLock lock(m_lock);
        // This message carries a pointer to the player's handle and has the show flag in its
        // result slot, while "InformGrenadePushEmpty" carries the handle itself.
        const KyEntityHandle* player = message.GetArgument<KyEntityHandle*>();
        KyLevelHudPlayerPanel* panel = player != nullptr ? FindPanel(*player) : nullptr;
        if (panel != nullptr && panel->m_reloadClip.Get() != nullptr)
            panel->m_reloadClip.Get()->SetVisible(message.GetResult<bool>());
        return 1;
    }
    default:
        // Has to equal kHudNotMine, which HandleMessage compares with; any other value would end
        // the chain here, and the display, intro and notice handlers would not see the message.
        return -1;
    }
}
