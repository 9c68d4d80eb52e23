/*
 * Draws one player's reward-track status at the licence terminal and keeps it current. SetUser
 * binds the panel and picks the next reward, OnRewardGiven queues a reward and looks up the
 * following one, Tick runs down the queue, and Render draws boxes, icon and text from that state.
 * The profile is looked up again on each use through m_users and m_user, so a user who loses it
 * mid-way simply stops being drawn. The name tag, its label and the next reward's icon are
 * children of the panel, while the earned reward's icon is owned, ticked and drawn by hand.
 */
#include "game/menus/lockbox/KyMothershipLicenseStatusMenuItem.h"
#include "game/menus/lockbox/KyLockboxLevelMenu_local.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/KyFormatCheck.h"
#include "engine/core/KyLocalizedText.h"
#include "engine/render/KyScreenFont.h"
#include "engine/render/KyScreenFontMgr.h"

#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyRenderUtils.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuItemMarquee.h"
#include "engine/ui/KyMenuUtils.h"
#include "game/menus/KyGameMenuUtils.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "game/pickups/KyPlayerSetupGridEntryMenuItem.h"
#include "game/profile/KyGameUserProfileQueries.h"

namespace
{
constexpr const char* kNameTagClip = "ui.playersetup";
constexpr const char* kNameTagLabel = "nametag";
constexpr const char* kSpecialRewardClip = "duvev.pickup.special";
using StatusPanel = KyMothershipLicenseStatusMenuItem;
// The reward icons in the room at the boxes' right.
constexpr float kRewardIconX = StatusPanel::kBoxLeft + StatusPanel::kBoxWidth - StatusPanel::kIconRoom * 0.5f;
// Relative to the panel the next reward's icon sits at x = -130 + 260 - 38 = 92 and y = -156 + 40
// = -116.
constexpr float kRewardIconY = StatusPanel::kBoxTop + StatusPanel::kBoxHeight * 0.5f;
constexpr float kSpecialRewardScale = 0.4f;
constexpr float kEarnedIconY = StatusPanel::kEarnedTop + StatusPanel::kEarnedHeight * 0.5f;
constexpr float kRewardIconScale = 1.5f;
constexpr uint32_t kTextColour = 0xFFFFFFFFu;
constexpr uint32_t kTextShadow = 0x000000FFu;

// The dictionary's text for a key with one number in it (the English text
// when the dictionary has none, or one that does not take one number).
std::string StatusNumberText(const char* key, const char* fallback, uint32_t value)
{
    const char* format = KyGetLocalizedText(key);
    // The format comes from data, so it is checked before it reaches snprintf: a text with no %u,
    // or with two, would not match the single argument passed.
    if (format == nullptr || KyFormatCheck::CountConversions(format, "u") != 1)
        format = fallback;
    char text[160];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // Output longer than 159 characters is cut, and the buffer still ends in a null.
    std::snprintf(text, sizeof(text), format, value);
#pragma GCC diagnostic pop
    return text;
}

std::string StatusText(const char* key, const char* fallback)
{
    const char* text = KyGetLocalizedText(key);
    return text != nullptr ? text : fallback;
}

// A line at the box's left, shrunk when it would run into the icon's room.
void AddStatusLine(std::vector<StatusPanel::TextLine>& out, std::string text, float x, float y)
{
    StatusPanel::TextLine line;
    line.x = x + StatusPanel::kBoxLeft + StatusPanel::kTextInset;
    line.y = y;
    // The usable width is 260 - 10 - 76 = 174. A text measuring 348 at scale 0.5 is drawn at 0.5 *
    // 174 / 348 = 0.25; one of 174 or less keeps its scale.
    const float room = StatusPanel::kBoxWidth - StatusPanel::kTextInset - StatusPanel::kIconRoom;
    KyScreenFontBounds bounds;
    // Without a font manager, or when the measurement fails, the line keeps the default scale.
    if (KyScreenFontMgr* fonts = KyScreenFontMgr::PeekInstance())
        if (fonts->GetTextWidth(0, text.c_str(), line.scale, line.scale, true, bounds) && bounds.m_width > room)
            line.scale *= room / bounds.m_width;
    // The text is moved only after it has been measured, since c_str() above still needs it.
    line.text = std::move(text);
    out.push_back(std::move(line));
}
}  // namespace

KyMothershipLicenseStatusMenuItem::KyMothershipLicenseStatusMenuItem(KyGameUserManagerBase* users,
                                                                     const KyMothershipCoinSettings* settings)
    : m_users(users), m_settings(settings)
{
    SetItemFlag(kItemFocusable, false);
    m_nameTag = new KyMenuItemImage(kNameTagClip);
    if (KyMovieClipObject* clip = m_nameTag->GetClip())
        clip->GotoAndStopLabel(kNameTagLabel, true);
    // The panel stands with the player's card at the terminal, whose name
    // tag shows the name: its own copy of the card and name would be drawn
    // over the card's figures, so they are kept filled but not drawn.
    m_nameTag->SetVisible(false);
    AddChild(m_nameTag, 0);
    m_nameLabel = new KyMenuItemMarqueeLabel(kNameWidth, kNameHeight, 1);
    m_nameLabel->SetVisible(false);
    m_nameLabel->SetText("");
    AddChild(m_nameLabel, 0);
}

KyMothershipLicenseStatusMenuItem::~KyMothershipLicenseStatusMenuItem() = default;

// Besides releasing the earned icon, which is not a child, this clears the child pointers. SetUser
// and Tick test m_nameTag, so a call after Destroy does not touch the old children.
void KyMothershipLicenseStatusMenuItem::Destroy()
{
    // The children go with the item.
    DropEarnedItem();
    m_nameTag = nullptr;
    m_nameLabel = nullptr;
    m_nextItem = nullptr;
    m_nextImage = nullptr;
    m_earned.clear();
    KyMenuItem::Destroy();
}

// May return null at any call, since nothing is cached; callers have to check before using it.
KyGameUserProfile* KyMothershipLicenseStatusMenuItem::Profile() const { return LockboxUserProfile(m_users, m_user); }

void KyMothershipLicenseStatusMenuItem::SetUser(int32_t user)
{
    m_user = user;
    if (m_nameTag == nullptr)
        return;
    // Reset before the profile lookup, so the getters report 0 and -1 rather than the former
    // user's reward when there is no profile.
    m_nextThreshold = 0;
    m_nextKind = -1;
    KyGameUserProfile* profile = Profile();
    if (profile == nullptr)
    {
        SetVisible(false);
        return;
    }
    FillNameTag();
    ShowNextReward(*profile);
    SetVisible(true);
}

void KyMothershipLicenseStatusMenuItem::FillNameTag()
{
    KyMovieClipObject* clip = m_nameTag != nullptr ? m_nameTag->GetClip() : nullptr;
    if (clip == nullptr)
        return;
    const KyMovieClipRef panel(clip->GetClip(), clip);
    // m_user starts at -1 for "no user", which must not be passed on as an index.
    const KyGameUserBase* user = m_users != nullptr && m_user >= 0 ? m_users->GetActiveGameUser(m_user) : nullptr;
    KyGameUserProfileUtils::CardFigures figures;
    // When no figures are available the tag falls back to difficulty 1.
    const bool known = KyGameUserProfileUtils::GetCardFigures(user, figures);
    KyGameMenuUtils::SetNameTag(panel, known ? figures.difficulty : 1);
    KyGameMenuUtils::UpdateWifiIndicator(panel, user);
    char name[256] = {};
    // dynamic_cast of a null pointer gives null, so a missing manager or user also ends in the
    // empty name below.
    auto* seats = dynamic_cast<KyGameUserManager*>(m_users);
    const auto* game = dynamic_cast<const KyGameUser*>(user);
    if (seats == nullptr || game == nullptr || !seats->GetUserName(game, name, sizeof(name)))
        name[0] = '\0';
    if (m_nameLabel != nullptr)
        m_nameLabel->SetText(name);
}

// At most one of the two pointers is set, because ShowNextReward calls this before it creates
// either icon.
void KyMothershipLicenseStatusMenuItem::DropNextReward()
{
    if (m_nextItem != nullptr)
        m_nextItem->Destroy();
    if (m_nextImage != nullptr)
        m_nextImage->Destroy();
    m_nextItem = nullptr;
    m_nextImage = nullptr;
}

void KyMothershipLicenseStatusMenuItem::DropEarnedItem()
{
    if (m_earnedItem != nullptr)
        m_earnedItem->Destroy();
    m_earnedItem = nullptr;
}

void KyMothershipLicenseStatusMenuItem::ShowNextReward(KyGameUserProfile& profile)
{
    uint64_t previous = 0;
    uint64_t next = 0;
    int32_t kind = -1;
    KyInventoryItem item;
    if (!LockboxNextCoinReward(m_settings, profile, previous, next, kind, item))
        return;
    m_nextThreshold = next;
    m_nextKind = kind;
    DropNextReward();
    // A boost slot gets no icon here; GetTextLines adds a third text line for it instead.
    if (kind == kRewardItem)
    {
        m_nextItem = new KyPlayerSetupGridEntryMenuItem(KyPlayerSetupGridEntryMenuItem::kIconsPlain);
        m_nextItem->SetItem(&item);
        m_nextItem->SetShown(true);
        // As a child the icon takes a position relative to the panel, unlike the earned icon,
        // which Render places in screen coordinates.
        m_nextItem->SetPosition(kRewardIconX, kRewardIconY);
        m_nextItem->SetScale(kRewardIconScale, kRewardIconScale);
        m_nextItem->ResetInterpolation();
        m_nextItem->SetVisible(true);
        AddChild(m_nextItem, 0);
    }
    else if (kind == kRewardSpecial)
    {
        m_nextImage = new KyMenuItemImage(kSpecialRewardClip);
        if (KyMovieClipObject* clip = m_nextImage->GetClip())
            KyMovieClipRef(clip->GetClip(), clip).FindByPath("fx.pickupbeam").SetVisible(false);
        m_nextImage->SetScale(kSpecialRewardScale, kSpecialRewardScale);
        m_nextImage->SetPosition(kRewardIconX, kRewardIconY);
        m_nextImage->ResetInterpolation();
        m_nextImage->SetVisible(true);
        AddChild(m_nextImage, 0);
    }
}

void KyMothershipLicenseStatusMenuItem::OnRewardGiven(int32_t kind, const KyInventoryItem* item)
{
    const KyGameUserBase* user = m_users != nullptr && m_user >= 0 ? m_users->GetActiveGameUser(m_user) : nullptr;
    // Only the earned display is limited to local users. The next reward below is refreshed for
    // other users too, as long as they have a profile.
    if (LockboxIsLocalGameUser(user))
    {
        EarnedReward earned;
        earned.kind = kind;
        if (item != nullptr)
            earned.item = *item;
        m_earned.push_back(earned);
        if (item != nullptr)
        {
            DropEarnedItem();
            // Deliberately not passed to AddChild: Render has to draw it after the earned box, and
            // Tick has to advance it explicitly.
            m_earnedItem = new KyPlayerSetupGridEntryMenuItem(KyPlayerSetupGridEntryMenuItem::kIconsPlain);
            m_earnedItem->SetItem(item);
            m_earnedItem->SetShown(true);
            m_earnedItem->SetVisible(true);
        }
    }
    if (KyGameUserProfile* profile = Profile())
        ShowNextReward(*profile);
}

void KyMothershipLicenseStatusMenuItem::Tick(float dt)
{
    KyMenuItem::Tick(dt);
    if (m_nameTag != nullptr && m_nameLabel != nullptr)
    {
        // If the clip or its "username" anchor is missing, the offsets stay 0 and the label lands
        // at (62, 0).
        float x = 0.0f, y = 0.0f;
        if (KyMovieClipObject* clip = m_nameTag->GetClip())
            if (const KyMovieClipRef anchor = KyMovieClipRef(clip->GetClip(), clip).GetChild("username"); anchor.IsValid())
                anchor.GetPosition(x, y);
        m_nameLabel->SetPosition(x + kNameOffsetX, y);
        // Refilled on each tick, so a changed name, difficulty or connection state shows without
        // another SetUser.
        FillNameTag();
    }
    if (m_earnedItem != nullptr)
        m_earnedItem->Tick(dt);
    if (m_earned.empty())
        return;
    // Only the front entry counts down. Two rewards given together therefore last about 8 s in
    // all: the second still has its full 4 s when the first is removed. Time overshot by the last
    // tick is not carried over.
    m_earned.front().secondsLeft -= dt;
    if (m_earned.front().secondsLeft <= 0.0f)
    {
        DropEarnedItem();
        m_earned.pop_front();
    }
}

void KyMothershipLicenseStatusMenuItem::GetTextLines(std::vector<TextLine>& out) const
{
    // Cleared before the profile check, so a reused vector comes back empty when there is no
    // profile.
    out.clear();
    if (Profile() == nullptr)
        return;
    const float x = GetPosition().x;
    const float y = GetPosition().y;
    const KyGameUserProfile& profile = *Profile();
    // Line positions are the middle of the text, hence the half step: the first line is at y - 156
    // + 10 + 11 = y - 135, the next ones at y - 113 and y - 91, all above the box's end at y - 76.
    float line = y + kBoxTop + kTextInset + kLineStep * 0.5f;
    AddStatusLine(out,
            StatusNumberText("ksiMothershipLicenseRewardProgress", "Reward progress: %u",
                         uint32_t(profile.m_lifetimeStats.mothershipCoinProgress)),
            x, line);
    line += kLineStep;
    AddStatusLine(out, StatusNumberText("ksiMothershipLicenseNextRewardAt", "Next reward at: %u", uint32_t(m_nextThreshold)), x,
            line);
    if (m_nextKind == kRewardBoostSlot)
        AddStatusLine(out, StatusText("ksiMothershipLicenseNextRewardBoostSlot", "Next reward: a boost slot"), x, line + kLineStep);
    if (m_earned.empty())
        return;
    // Same layout in the earned box: the lines fall at y - 49 and y - 27.
    const float earned = y + kEarnedTop + kTextInset + kLineStep * 0.5f;
    AddStatusLine(out, StatusText("ksiMothershipLicenseRewardEarned", "You earned a reward!"), x, earned);
    if (m_earned.front().kind == kRewardBoostSlot)
        AddStatusLine(out, StatusText("ksiMothershipLicenseBoostSlotUnlocked", "2nd boost slot unlocked!"), x, earned + kLineStep);
}

void KyMothershipLicenseStatusMenuItem::Render(KyRenderer* renderer, KyRenderContext* context)
{
    const float x = GetPosition().x;
    const float y = GetPosition().y;
    // The base class renders first, so the earned box, its icon and the texts are painted over
    // whatever it draws.
    KyMenuItem::Render(renderer, context);
    if (Profile() == nullptr)
        return;
    if (!m_earned.empty())
    {
        constexpr float kEdge = 2.0f;
        // The border is a larger rectangle, 264 by 84, drawn first; the 260 by 80 fill then covers
        // all but a 2-unit rim. Swapping the two calls would hide the fill.
        KyRenderUtils::DrawRect(context, x + kBoxLeft - kEdge, y + kEarnedTop - kEdge, kBoxWidth + 2.0f * kEdge,
                                kEarnedHeight + 2.0f * kEdge, kEarnedEdgeColour);
        KyRenderUtils::DrawRect(context, x + kBoxLeft, y + kEarnedTop, kBoxWidth, kEarnedHeight, kEarnedColour);
        if (m_earnedItem != nullptr)
        {
            // Set on each draw because the icon does not follow the panel by itself.
            m_earnedItem->SetPosition(x + kRewardIconX, y + kEarnedIconY);
            m_earnedItem->SetScale(kRewardIconScale, kRewardIconScale);
            m_earnedItem->Render(renderer, context);
        }
    }
    std::vector<TextLine> lines;
    // Rebuilt for each frame, so the progress number follows the profile without any notification.
    GetTextLines(lines);
    for (const TextLine& line : lines)
        KyRenderUtils::DrawScreenText(renderer, context, line.x, line.y, line.text.c_str(), 1, kTextColour,
                                      kTextShadow, line.scale);
}
