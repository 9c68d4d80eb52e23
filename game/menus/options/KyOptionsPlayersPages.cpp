/*
 * Lists the remote players of the session and lets one of them be muted or viewed. The list page
 * fills a fixed set of rows on entry and afterwards only checks on each tick whether the players
 * behind them can still be found. Accepting a row hands its online id to the player page, which
 * has to hold that id before it is entered. The player page keeps the id rather than a player
 * pointer and looks the player up again for each use, so a departure shows as a null lookup and
 * makes the page remove itself. A mute reaches the network player and the system preferences at
 * once, while saving waits for the exit.
 */
#include "game/menus/options/KyOptionsPlayersPages.h"

#include <algorithm>
#include <cmath>

#include "engine/core/KyBounds2D.h"
#include "engine/core/KyEngine.h"
#include "engine/render/KyColorTransform.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/resource/storage/KySystemPreferences.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuItemMarquee.h"
#include "engine/ui/KyMenuItemView.h"
#include "engine/ui/KyMenuManager.h"
#include "engine/ui/KyMenuUtils.h"
#include "game/menus/options/KyOptions_local.h"
#include "game/menus/options/KyOptionsWidgets.h"
#include "game/online/KyGameSessionManagerBase_local.h"  // the network player
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "game/online/PlatformUtils.h"

namespace
{
constexpr const char* kPlayersIcon = "players";
// The name label takes seven eighths of the button's measured width: a button 400 units wide gives
// a label 350 wide. The two sizes below serve when the button has no clip or no valid bounds.
constexpr float kRowLabelShare = 0.875f;
constexpr float kRowLabelWidth = 200.0f;
constexpr float kRowLabelHeight = 32.0f;
constexpr float kBannerMargin = 60.0f;
constexpr float kBannerHeight = 64.0f;
constexpr uint32_t kBannerColour = 0xFFA480FFu;  // red 1, green 164/255, blue 128/255
constexpr uint32_t kBannerOverride = 0x8D4122FFu;
constexpr float kBannerOverrideSize = 0.2f;

// The manager given with the services wins over the global one. The result can still be null, so
// callers test it before use.
KyMenuManager* MenusOf(const KyOptionsServices& services)
{
    return services.m_menus != nullptr ? services.m_menus : KyMenuManager::PeekInstance();
}

const KyGameUserManager* GameUsersOf(const KyMenuBase* page)
{
    // Null when the page has no user manager or has one of another type; the lookups below then
    // find nobody instead of failing.
    return dynamic_cast<const KyGameUserManager*>(page->GetUserManager());
}

// The network player of the game user that carries the online id; null when
// there is no such user or it has no network player.
IKyNetPlayer* FindNetworkPlayer(const KyGameUserManager* users, uint64_t onlineId)
{
    // An id of 0 marks an empty row or a page without a player, so it is never looked up.
    const KyGameUser* user = users != nullptr && onlineId != 0 ? users->FindGameUserByOnlineId(onlineId) : nullptr;
    return user != nullptr ? user->GetNetworkPlayer() : nullptr;
}

// Enables or disables the button; a focused button gives its focus to the
// nearest enabled item of its list before it is disabled.
void SetRowEnabled(KyMenuItem* button, bool enabled, int32_t user)
{
    // Leaving early when the state already matches lets the pages call this on every tick without
    // moving the focus or touching the button again.
    if (button == nullptr || button->IsEnabled() == enabled)
        return;
    // The focus has to move while the button is still enabled, otherwise the user would be left on
    // a row that no longer accepts input. A negative user means nobody is controlling the page, so
    // there is no focus to move.
    if (!enabled && user >= 0 && button->IsFocusedBy(user))
        KyMenuUtils::FocusNeighbourItem(button, user);
    button->SetEnabled(enabled);
}
}  // namespace

// --- the players page ----------------------------------------------------------

KyOptionsPlayersMenu::KyOptionsPlayersMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link,
                                           const KyOptionsServices& services)
    : KyOptionsMenuBase(users, link, services), m_rows{}
{
    // The rows are built once, hidden, and reused on each entry; RefreshPlayerList later decides
    // which of them show. The label text stays empty because the player's name is drawn by a
    // separate marquee label on top.
    for (Row& row : m_rows)
    {
        row.m_button = AddButton("", kPlayersIcon);
        row.m_button->GetAcceptedListeners().Add(&OnPlayerSelected, this);
        row.m_button->SetVisible(false);
        float width = kRowLabelWidth;
        float height = kRowLabelHeight;
        KyMovieClipObject* clip = row.m_button->GetRowClip();
        KyBounds2D bounds;
        // Bounds may come with left and right or top and bottom swapped, hence the absolute
        // values; invalid bounds keep the fixed size.
        if (clip != nullptr && row.m_button->GetBounds(bounds) && bounds.m_valid)
        {
            width = kRowLabelShare * std::fabs(bounds.m_right - bounds.m_left);
            height = std::fabs(bounds.m_bottom - bounds.m_top);
        }
        row.m_name = new KyMenuItemMarqueeLabel(width, height, 1);
        row.m_name->SetVisible(false);
        // The name takes over the place, colour and scale of the button's own clip item so that it
        // lies on the button like a normal label.
        if (const KyMenuItemImage* clipItem = row.m_button->GetClipItem(); clipItem != nullptr && clip != nullptr)
        {
            row.m_name->SetPositionXYZ(clipItem->GetPosition());
            row.m_name->SetColorTransform(clipItem->GetColorTransform());
            row.m_name->SetScale(clipItem->GetScale().x, clipItem->GetScale().y);
        }
        row.m_button->AddChild(row.m_name, 0);
    }
}

KyOptionsPlayersMenu::~KyOptionsPlayersMenu() = default;

void KyOptionsPlayersMenu::OnEnter(const char* previousState)
{
    KyOptionsMenuBase::OnEnter(previousState);
    SetTitle("ksiPlayersSettings");
    // Who is listed is settled here, once per entry. Tick only calls UpdateRows, so a player who
    // joins while the page is open gets no row until the next entry.
    RefreshPlayerList();
    UpdateRows();
}

void KyOptionsPlayersMenu::Tick(float dt)
{
    KyOptionsMenuBase::Tick(dt);
    SetTitle("ksiPlayersSettings");
    UpdateRows();
}

void KyOptionsPlayersMenu::RefreshPlayerList()
{
    // Each row is cleared before the managers are checked, so a missing manager leaves an empty
    // page rather than the names of the last visit.
    for (Row& row : m_rows)
    {
        row.m_onlineId = 0;
        row.m_button->SetVisible(false);
        row.m_button->SetEnabled(false);
        row.m_name->SetVisible(false);
    }
    const KyGameUserManager* users = GameUsersOf(this);
    KyMenuManager* menus = MenusOf(m_services);
    if (users == nullptr || menus == nullptr)
        return;
    int32_t count = 0;
    // Inactive indices give a null user and are skipped, so the loop index and the row index drift
    // apart: with remote players at 1 and 3 only, they land in rows 0 and 1. The loop ends early
    // once the rows are full.
    for (int32_t i = 0; i < users->GetUserCount() && count < kRowCount; ++i)
    {
        const KyGameUser* user = users->FindActiveGameUser(i);
        const IKyNetPlayer* player = user != nullptr ? user->GetNetworkPlayer() : nullptr;
        if (player == nullptr || player->IsLocal() || player->GetOnlineId() == 0)
            continue;
        const uint64_t onlineId = player->GetOnlineId();
        // Several game users can carry the same online id. Only the rows filled so far, 0 to count
        // - 1, are compared, so the first one found keeps the row.
        if (std::any_of(m_rows, m_rows + count, [onlineId](const Row& row) { return row.m_onlineId == onlineId; }))
            continue;
        Row& row = m_rows[count];
        row.m_onlineId = onlineId;
        row.m_button->SetVisible(true);
        row.m_button->SetEnabled(true);
        // The first filled row takes the focus. A controlling index of -1 is raised to 0 because
        // the focus call needs a real user slot.
        if (count == 0)
            m_list->FocusItem(row.m_button, std::max(menus->GetControllingUserIndex(), 0));
        row.m_name->SetText(player->GetName());
        row.m_name->SetVisible(row.m_button->IsVisible());
        ++count;
    }
    // The scroll range depends on which rows are visible, so it is worked out after the last row
    // has been settled.
    UpdateScrollBounds();
}

void KyOptionsPlayersMenu::UpdateRows()
{
    const KyGameUserManager* users = GameUsersOf(this);
    const int32_t controlling = GetControllingUser();
    for (Row& row : m_rows)
    {
        if (row.m_button == nullptr)
            continue;
        // Rows left empty by the refresh stay hidden and disabled.
        const bool present = row.m_onlineId != 0 && FindNetworkPlayer(users, row.m_onlineId) != nullptr;
        SetRowEnabled(row.m_button, present, controlling);
        const KyMenuItemImage* clipItem = row.m_button->GetClipItem();
        // Copied on every tick because the name is a separate item and would otherwise keep its
        // old colour when the button's clip changes colour.
        if (row.m_name != nullptr && clipItem != nullptr && row.m_button->GetRowClip() != nullptr)
            row.m_name->SetColorTransform(clipItem->GetColorTransform());
    }
}

void KyOptionsPlayersMenu::OnPlayerSelected(void* self, int32_t user)
{
    auto* page = static_cast<KyOptionsPlayersMenu*>(self);
    KyMenuManager* menus = MenusOf(page->m_services);
    auto* playerPage =
        menus != nullptr ? dynamic_cast<KyOptionsPlayerMenu*>(menus->FindRegisteredMenu(kPlayerMenuName)) : nullptr;
    if (playerPage == nullptr)
        return;
    // The listener receives a user but not the button, so the row is found through that user's
    // focus. Each row's button registers this same function.
    const KyMenuItem* focused = page->m_list->GetFocusedItem(user < 0 ? 0 : user);
    for (const Row& row : page->m_rows)
    {
        if (row.m_button == nullptr || row.m_button != focused)
            continue;
        // The id goes in first: the player page reads it on entry for its name and mute state, and
        // its Tick removes the page when the id finds nobody.
        playerPage->SetPlayerId(row.m_onlineId);
        menus->PushMenu(kPlayerMenuName);
        return;
    }
}

void KyOptionsPlayersMenu::ClosePlayerMenu() { KyMenuManager::GetInstance()->RemoveMenu(kPlayerMenuName); }

// --- the player page -------------------------------------------------------------

KyOptionsPlayerMenu::KyOptionsPlayerMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link,
                                         const KyOptionsServices& services)
    : KyOptionsMenuBase(users, link, services)
{
    m_mute = AddToggle("ksiMute", kPlayersIcon);
    m_mute->GetAcceptedListeners().Add(&OnMuteSelected, this);
    m_viewProfile = AddButton("ksiViewProfile", kPlayersIcon);
    m_viewProfile->GetAcceptedListeners().Add(&OnViewProfileSelected, this);
    AddResetToDefaultsButton(kPlayersIcon);

    const KyEngine* engine = KyEngine::GetInstance();
    const float viewWidth = engine != nullptr && engine->GetGameViewWidth() > 0 ? float(engine->GetGameViewWidth())
                                                                                 : kViewWidth;
    // The banner leaves the margin free on the left and is placed by its middle: a view 1280 wide
    // gives a width of 1220 and a centre at 1220 / 2 + 60 = 670.
    const float width = viewWidth - kBannerMargin;
    m_banner = new KyMenuItemMarqueeLabel(width, kBannerHeight, 1);
    m_banner->SetPosition(width * 0.5f + kBannerMargin, kBannerMargin);
    m_banner->SetColorTransform(KyColorTransform::FromRGBA32(kBannerColour));
    m_banner->SetLabelScale(2.0f, 2.0f);
    m_banner->SetRenderOverride(kBannerOverride, kBannerOverrideSize);
    m_banner->SetText("");
    AddItem(m_banner.Get());
}

KyOptionsPlayerMenu::~KyOptionsPlayerMenu() = default;

IKyNetPlayer* KyOptionsPlayerMenu::FindPlayer() const { return FindNetworkPlayer(GameUsersOf(this), m_playerId); }

void KyOptionsPlayerMenu::Refresh()
{
    // Without a player the toggle keeps its last value; the profile button and the focus are still
    // brought up to date.
    if (const IKyNetPlayer* player = FindPlayer())
        m_mute->SetValue(player->IsMuted());
    UpdateViewProfileButton();
    const int32_t user = GetControllingUser();
    KyMenuUtils::FocusFirstEnabledItem(m_list, user < 0 ? 0 : user);
}

void KyOptionsPlayerMenu::UpdateViewProfileButton()
{
    const IKyNetPlayer* player = FindPlayer();
    SetRowEnabled(m_viewProfile, player != nullptr && player->ReservedValid(), GetControllingUser());
}

void KyOptionsPlayerMenu::OnEnter(const char* previousState)
{
    Refresh();
    KyOptionsMenuBase::OnEnter(previousState);
    // The base title is emptied because the banner shows the player's name in its place.
    SetTitle(nullptr);
    m_banner->SetText("");
    if (const IKyNetPlayer* player = FindPlayer())
        m_banner->SetText(player->GetName());
}

void KyOptionsPlayerMenu::Tick(float dt)
{
    KyOptionsMenuBase::Tick(dt);
    UpdateViewProfileButton();
    // Checked after the base tick, and also true for an id of 0, so the page cannot stay open
    // without a player.
    if (FindPlayer() == nullptr)
        if (KyMenuManager* menus = MenusOf(m_services))
            menus->RemoveMenu(KyOptionsPlayersMenu::kPlayerMenuName);
}

void KyOptionsPlayerMenu::OnExit(const char* nextState)
{
    KyOptionsMenuBase::OnExit(nextState);
    // The id lasts for one visit; the list page sets it again before the next push.
    m_playerId = 0;
    if (!m_muteChanged)
        return;
    m_muteChanged = false;
    if (KyGamePreferencesManager* preferences = GetPreferencesManager())
        preferences->SaveSystemPreferences(false);
}

void KyOptionsPlayerMenu::OnMuteSelected(void* self, int32_t)
{
    auto* page = static_cast<KyOptionsPlayerMenu*>(self);
    const KyGameUserManager* users = GameUsersOf(page);
    const KyGameUser* user = users != nullptr && page->m_playerId != 0 ? users->FindGameUserByOnlineId(page->m_playerId)
                                                                      : nullptr;
    bool muted = true;
    // The new state is the opposite of the player's real mute state, not of what the toggle shows,
    // so the two cannot drift apart.
    if (user != nullptr && user->GetNetworkPlayer() != nullptr)
        muted = !user->GetNetworkPlayer()->IsMuted();
    page->SetMuted(muted);
}

void KyOptionsPlayerMenu::SetMuted(bool muted)
{
    IKyNetPlayer* player = FindPlayer();
    if (player == nullptr)
        return;
    // The network player offers only a flip, so it is called just when the state differs; an
    // unconditional call would unmute a player who should stay muted.
    if (player->IsMuted() != muted)
        player->ToggleMute();
    // Read back from the player instead of taken from the argument, so the toggle shows what
    // really took effect.
    m_mute->SetValue(player->IsMuted());
    // The wish is kept even while the voice layer does not know the player
    // yet: the preferences manager mutes him when voice starts.
    if (KySystemPreferences* system = GetSystemPreferences())
    {
        if (muted)
            system->m_mutedUsers.insert(m_playerId);
        else
            system->m_mutedUsers.erase(m_playerId);
    }
    // Set even when the state was already right, so a reset on an unmuted player also leads to a
    // save on exit.
    m_muteChanged = true;
}

void KyOptionsPlayerMenu::ResetToDefaults()
{
    SetMuted(false);
    Refresh();
}

void KyOptionsPlayerMenu::OnViewProfileSelected(void* self, int32_t user)
{
    auto* page = static_cast<KyOptionsPlayerMenu*>(self);
    const KyGameUserManagerBase* users = page->GetUserManager();
    const KyGameUserBase* pressing = users != nullptr ? users->GetActiveGameUser(user) : nullptr;
    // The profile is opened only for a pressing user who is active and has a platform user;
    // otherwise the press does nothing.
    if (pressing == nullptr || !pressing->HasPlatformUser())
        return;
    PlatformUtils::ShowUserProfile(page->m_playerId);
}
