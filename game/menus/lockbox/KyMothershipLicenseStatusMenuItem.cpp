#include "game/menus/lockbox/KyMothershipLicenseStatusMenuItem.h"
#include "game/menus/lockbox/KyLockboxLevelMenu_local.h"

#include <cstdio>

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
constexpr float kRewardIconX = 20.0f;
constexpr float kRewardIconY = -260.0f;
constexpr float kSpecialRewardY = -228.0f;
constexpr float kSpecialRewardScale = 0.4f;
constexpr float kEarnedIconY = -160.0f;
constexpr uint32_t kTextColour = 0xFFFFFFFFu;
constexpr uint32_t kTextShadow = 0x000000FFu;
}  // namespace

KyMothershipLicenseStatusMenuItem::KyMothershipLicenseStatusMenuItem(KyGameUserManagerBase* users,
                                                                     const KyMothershipCoinSettings* settings)
    : m_users(users), m_settings(settings)
{
    SetItemFlag(kItemFocusable, false);
    m_nameTag = new KyMenuItemImage(kNameTagClip);
    if (KyMovieClipObject* clip = m_nameTag->GetClip())
        clip->GotoAndStopLabel(kNameTagLabel, true);
    m_nameTag->SetVisible(true);
    AddChild(m_nameTag, 0);
    m_nameLabel = new KyMenuItemMarqueeLabel(kNameWidth, kNameHeight, 1);
    m_nameLabel->SetVisible(true);
    m_nameLabel->SetText("");
    AddChild(m_nameLabel, 0);
}

KyMothershipLicenseStatusMenuItem::~KyMothershipLicenseStatusMenuItem() = default;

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

KyGameUserProfile* KyMothershipLicenseStatusMenuItem::Profile() const { return LockboxUserProfile(m_users, m_user); }

void KyMothershipLicenseStatusMenuItem::SetUser(int32_t user)
{
    m_user = user;
    if (m_nameTag == nullptr)
        return;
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
    const KyGameUserBase* user = m_users != nullptr && m_user >= 0 ? m_users->GetActiveGameUser(m_user) : nullptr;
    KyGameUserProfileUtils::CardFigures figures;
    const bool known = KyGameUserProfileUtils::GetCardFigures(user, figures);
    KyGameMenuUtils::SetNameTag(panel, known ? figures.difficulty : 1);
    KyGameMenuUtils::UpdateWifiIndicator(panel, user);
    char name[256] = {};
    auto* seats = dynamic_cast<KyGameUserManager*>(m_users);
    const auto* game = dynamic_cast<const KyGameUser*>(user);
    if (seats == nullptr || game == nullptr || !seats->GetUserName(game, name, sizeof(name)))
        name[0] = '\0';
    if (m_nameLabel != nullptr)
        m_nameLabel->SetText(name);
}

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
    if (kind == kRewardItem)
    {
        m_nextItem = new KyPlayerSetupGridEntryMenuItem(KyPlayerSetupGridEntryMenuItem::kIconsPlain);
        m_nextItem->SetItem(&item);
        m_nextItem->SetPosition(kRewardIconX, kRewardIconY);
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
        m_nextImage->SetPosition(kRewardIconX, kSpecialRewardY);
        m_nextImage->ResetInterpolation();
        m_nextImage->SetVisible(true);
        AddChild(m_nextImage, 0);
    }
}

void KyMothershipLicenseStatusMenuItem::OnRewardGiven(int32_t kind, const KyInventoryItem* item)
{
    const KyGameUserBase* user = m_users != nullptr && m_user >= 0 ? m_users->GetActiveGameUser(m_user) : nullptr;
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
            m_earnedItem = new KyPlayerSetupGridEntryMenuItem(KyPlayerSetupGridEntryMenuItem::kIconsPlain);
            m_earnedItem->SetItem(item);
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
        float x = 0.0f, y = 0.0f;
        if (KyMovieClipObject* clip = m_nameTag->GetClip())
            if (const KyMovieClipRef anchor = KyMovieClipRef(clip->GetClip(), clip).GetChild("username"); anchor.IsValid())
                anchor.GetPosition(x, y);
        m_nameLabel->SetPosition(x + kNameOffsetX, y);
        FillNameTag();
    }
    if (m_earnedItem != nullptr)
        m_earnedItem->Tick(dt);
    if (m_earned.empty())
        return;
    m_earned.front().secondsLeft -= dt;
    if (m_earned.front().secondsLeft <= 0.0f)
    {
        DropEarnedItem();
        m_earned.pop_front();
    }
}

void KyMothershipLicenseStatusMenuItem::Render(KyRenderer* renderer, KyRenderContext* context)
{
    const float x = GetPosition().x;
    const float y = GetPosition().y;
    KyRenderUtils::DrawRect(context, x + kBoxLeft, y + kBoxTop, kBoxWidth, kBoxHeight, kBoxColour);
    KyMenuItem::Render(renderer, context);
    const KyGameUserProfile* profile = Profile();
    if (profile == nullptr)
        return;
    const float step = KyMenuUtils::GetFontLineHeight(0) * 0.5f;
    const float textX = x + kBoxLeft + 2.0f;
    float line = y + kBoxTop + 2.0f + step * 0.5f;
    char text[64];
    std::snprintf(text, sizeof(text), "reward progress:%u", uint32_t(profile->m_lifetimeStats.mothershipCoinProgress));
    KyRenderUtils::DrawScreenText(renderer, context, textX, line, text, 1, kTextColour, kTextShadow, 1.0f);
    line += step;
    std::snprintf(text, sizeof(text), "next reward at:%u", uint32_t(m_nextThreshold));
    KyRenderUtils::DrawScreenText(renderer, context, textX, line, text, 1, kTextColour, kTextShadow, 1.0f);
    if (m_nextKind == kRewardBoostSlot)
        KyRenderUtils::DrawScreenText(renderer, context, textX, line + step, "next reward:boost slot", 1, kTextColour,
                                      kTextShadow, 1.0f);
    if (m_earned.empty())
        return;
    KyRenderUtils::DrawRect(context, x + kBoxLeft, y + kEarnedTop, kBoxWidth, kEarnedHeight, kEarnedColour);
    if (m_earnedItem != nullptr)
    {
        m_earnedItem->SetPosition(x + kRewardIconX, y + kEarnedIconY);
        m_earnedItem->Render(renderer, context);
    }
    const float earnedLine = y + kEarnedTop + 2.0f + step * 0.5f;
    KyRenderUtils::DrawScreenText(renderer, context, x + kRewardIconX, earnedLine, "you earned a reward!", 2,
                                  kTextColour, kTextShadow, 1.0f);
    if (m_earned.front().kind == kRewardBoostSlot)
        KyRenderUtils::DrawScreenText(renderer, context, x + kRewardIconX, earnedLine + step,
                                      "2nd boost slot unlocked!", 2, kTextColour, kTextShadow, 1.0f);
}
