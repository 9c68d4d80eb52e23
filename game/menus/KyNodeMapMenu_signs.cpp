// The node map screen's signs of what the players carry and have waiting:
// the guide button's new-item signs, the loot panel with its lost-on-death
// texts, and the setup hold that takes the local players to the player setup.
#include <algorithm>

#include "engine/anim/KyScreenFontRenderDelegate.h"
#include "engine/core/KyLocalizationUtils.h"
#include "engine/core/KyMatrix44.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/input/KyMenuGamePad.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyMenuUtils.h"
#include "game/menus/KyNodeMapMenu.h"
#include "game/menus/guide/KyGuideMenu.h"
#include "game/online/IKyGameFlow.h"
#include "game/profile/KyGameUserProfile.h"
#include "game/profile/KyGameUserProfileUtils.h"
#include "game/profile/KyInventory.h"

namespace
{
constexpr const char* kGuideButtonPath = "guidebutton";
constexpr const char* kLootPath = "screen.screen.screen.loot";
constexpr int32_t kSetupHoldSound = 0;
// The inventory kinds whose new items the guide button signals.
constexpr int32_t kSignalledKinds = 5;

// One row per warning text. The key goes to SetText, the place names the child clip of the panel's
// sign that the text attaches to, and x and y become the translation in its transform. The rows
// are indexed together with m_lostOnDeathTexts, so their order must match.
struct LostOnDeathStyle
{
    const char* key;
    const char* place;
    float maxWidth;
    uint32_t colour;
    float size;
    int32_t alignment;
    float x;
    float y;
};
// The warning's headline and, right of and below it, its explanation.
constexpr LostOnDeathStyle kLostOnDeathStyles[KyNodeMapMenu::kLostOnDeathTextCount] = {
    {"ksiLostOnDeath1", "text1", 140.0f, 0x671717FF, 0.3664566f, 2, 0.0f, -5.0f},
    {"ksiLostOnDeath2", "text2", 130.0f, 0x000000FF, 0.3257392f, 0, 65.0f, -5.0f + 14.0f},
};
constexpr float kLostOnDeathScale = 0.8f;

KyGameUserProfile* ProfileOfPlayer(const KyGameUserBase* user)
{
    return KyGameUserProfileUtils::GetLoadedProfile(user);
}
}  // namespace

// Sets m_hasNewItems if a local player with a loaded profile has a new item of a signalled kind,
// then refreshes the guide's own flag. The flag is cleared first, so it drops again once nothing
// new is found.
void KyNodeMapMenu::RefreshNewItemSigns()
{
    m_hasNewItems = false;
    const KyGameUserManagerBase* users = GetUserManager();
    for (int32_t i = 0; users != nullptr && i < users->GetUserCount() && !m_hasNewItems; ++i)
    {
        const KyGameUserBase* user = users->GetActiveGameUser(i);
        KyGameUserProfile* profile = user != nullptr && user->IsNetPlayerLocal() ? ProfileOfPlayer(user) : nullptr;
        if (profile == nullptr)
            continue;
        // The recount comes before the counts are read, so the answer reflects the inventory as it
        // is now. Since the search ends at the first hit, the inventories of later players are not
        // recounted in that call.
        profile->GetInventory().RecountNewItems();
        for (int32_t kind = 0; kind < kSignalledKinds && !m_hasNewItems; ++kind)
            m_hasNewItems = profile->GetInventory().GetNewItemCount(kind) > 0;
    }
    RefreshGuideSigns();
}

// Keeps a second flag, separate from m_hasNewItems: here the guide's tab set decides what counts
// as new and unclaimed, and one local player with such an item is enough.
void KyNodeMapMenu::RefreshGuideSigns()
{
    m_guideHasNewItems = false;
    const KyGameUserManagerBase* users = GetUserManager();
    KyGuideMenuTabSet tabs(IKyGameFlow::Peek());
    for (int32_t i = 0; users != nullptr && i < users->GetUserCount() && !m_guideHasNewItems; ++i)
    {
        const KyGameUserBase* user = users->GetActiveGameUser(i);
        if (user != nullptr && user->IsNetPlayerLocal())
            m_guideHasNewItems = tabs.HasUnclaimedNewItems(ProfileOfPlayer(user));
    }
}

// Gives the largest count held by a single player, not the sum over the party. With players
// holding 3 and 2 loot the result is 3. The two maxima are taken separately, so loot and secured
// may come from different players. Both are 0 when nobody qualifies.
void KyNodeMapMenu::GetLootCounts(int32_t& loot, int32_t& secured) const
{
    loot = 0;
    secured = 0;
    const KyGameUserManagerBase* users = GetUserManager();
    for (int32_t i = 0; users != nullptr && i < users->GetUserCount(); ++i)
    {
        const KyGameUserBase* user = users->GetActiveGameUser(i);
        // Remote players count too, unlike in the new-item signs: a peer id or a platform user is
        // enough to be included.
        if (user == nullptr || (user->GetPeerId() == nullptr && !user->HasPlatformUser()))
            continue;
        KyGameUserProfile* profile = ProfileOfPlayer(user);
        if (profile == nullptr)
            continue;
        // Lists 0 and 1 add up to loot, 2 and 3 to secured. A list that is missing keeps its zero.
        int32_t held[4] = {};
        for (int32_t list = 0; list < 4; ++list)
            if (const KyInventory* items = KyGameUserProfileUtils::GetCollectedItemList(profile, list))
                held[list] = items->GetTotalItemCount();
        loot = std::max(loot, held[0] + held[1]);
        secured = std::max(secured, held[2] + held[3]);
    }
}

// Builds the texts without a target; UpdateLootDisplay attaches them later. Calling this again
// replaces and destroys the earlier delegates, so pointers from GetLostOnDeathText must not be
// kept across it.
void KyNodeMapMenu::CreateLostOnDeathTexts()
{
    for (int32_t i = 0; i < kLostOnDeathTextCount; ++i)
    {
        const LostOnDeathStyle& style = kLostOnDeathStyles[i];
        auto text = std::make_unique<KyScreenFontRenderDelegate>();
        text->SetMaxWidth(style.maxWidth);
        text->SetStyle(0, style.colour, style.size, style.alignment, 0x000000FF, 0.0f);
        text->SetText(style.key, true);
        Math::KyMatrix44 scale, offset;
        scale.MakeDiagonal(kLostOnDeathScale, kLostOnDeathScale, 1.0f, 1.0f);
        offset.MakeTranslation(style.x, style.y, 0.0f);
        Math::KyMatrix44 transform;
        scale.Multiply(transform, offset);
        text->SetTransform(transform);
        m_lostOnDeathTexts[i] = std::move(text);
    }
}

// The menu keeps ownership of the returned text. The result is null for an index out of range and
// for a text not yet created.
const KyScreenFontRenderDelegate* KyNodeMapMenu::GetLostOnDeathText(int32_t index) const
{
    return index >= 0 && index < kLostOnDeathTextCount ? m_lostOnDeathTexts[index].get() : nullptr;
}

void KyNodeMapMenu::UpdateLootDisplay(int32_t loot, int32_t secured)
{
    KyMovieClipObject* screen = m_screenItem.Get();
    KyMovieClipRef panel = screen != nullptr ? screen->GetChildByPath(kLootPath) : KyMovieClipRef();
    if (!panel.IsValid())
        return;
    const int32_t frames = std::max(int32_t(panel.GetTotalFrames()), 1);
    // Frames count from 1, so an empty panel shows frame 1, and 2 loot with 1 secured shows frame
    // 4. Totals beyond the last frame stay on it. The frame count is raised to at least 1 above
    // because std::clamp needs a lower bound no greater than the upper.
    panel.GotoFrame(uint16_t(std::clamp(loot + secured + 1, 1, frames)), false);
    if (KyMovieClipRef green = panel.GetChild("greencount"); green.IsValid())
    {
        green.SetVisible(secured != 0);
        // No added 1 here: zero hides the clip, so one secured item is frame 1.
        if (secured != 0)
            green.GotoFrame(uint16_t(std::clamp(secured, 1, std::max(int32_t(green.GetTotalFrames()), 1))), false);
    }
    // The panel's own words are the first language's; another language
    // writes its texts over the panel's sign in their place.
    KyMovieClipRef sign = panel.GetChild("secureloottext");
    const bool translated = KyLocalizationUtils::GetLanguageId() != 0;
    for (int32_t i = 0; i < kLostOnDeathTextCount; ++i)
    {
        KyScreenFontRenderDelegate* text = m_lostOnDeathTexts[i].get();
        if (text == nullptr)
            continue;
        KyMovieClipRef place = translated && sign.IsValid() ? sign.GetChild(kLostOnDeathStyles[i].place)
                                                            : KyMovieClipRef();
        // A text without a valid place is detached, which also covers a switch back to the first
        // language. One that already has an owner clip is left alone, so repeated updates don't
        // attach it again.
        if (!place.IsValid())
            text->SetTarget(nullptr);
        else if (text->GetOwnerClip() == nullptr)
            text->SetTarget(place.GetClip());
    }
}

// Times each local player's hold on the setup button. One completed hold takes all local players
// with a cursor to the setup, not just the one holding. In setupHeld, zero means not held, a
// positive value is the seconds held so far, and a negative one means the hold has acted and waits
// for release.
void KyNodeMapMenu::TickSetupHold(float dt)
{
    const KyGameUserManagerBase* users = GetUserManager();
    bool take = false;
    for (Cursor& cursor : m_cursors)
    {
        const KyGameUserBase* player =
            cursor.user >= 0 && users != nullptr ? users->GetActiveGameUser(cursor.user) : nullptr;
        auto* pad = player != nullptr && player->IsNetPlayerLocal()
                        ? KyDynamicCast<KyMenuGamePad>(player->FindGamePad("menu"))
                        : nullptr;
        if (pad == nullptr || !pad->GetAction(KyMenuGamePad::kPlayerSetup).m_down)
        {
            cursor.setupHeld = 0.0f;
            continue;
        }
        if (cursor.setupHeld < 0.0f)
            continue;  // this hold has acted
        cursor.setupHeld += dt;
        // The time keeps growing while CanUserAct refuses, so a button still held acts on the
        // first tick that allows it. Only one hold is marked as acted per tick, because take is
        // already set for the cursors after it.
        if (cursor.setupHeld > kSetupHoldSeconds && !take && CanUserAct(cursor.user))
        {
            cursor.setupHeld = -1.0f;
            take = true;
        }
    }
    if (!take)
        return;
    // Played once per completed hold, however many players go along.
    KyMenuUtils::PlayMenuSound(kSetupHoldSound);
    for (Cursor& cursor : m_cursors)
    {
        if (cursor.user < 0 || !IsLocalUser(cursor.user))
            continue;
        // The vote is withdrawn from the cursor, the user's choice and status, and the host if
        // there is one; leaving one out would let them disagree about who is ready.
        if (cursor.ready)
        {
            // A vote goes with its player to the setup.
            cursor.ready = false;
            SetUserChoice(cursor.user, 0, -1);
            SetUserStatus(cursor.user, false);
            if (m_host != nullptr)
                m_host->SetNodeMapReadyFlag(cursor.user, 0);
        }
        cursor.inSetup = true;
    }
}
