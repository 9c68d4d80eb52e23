// The name tags, badges, connection marks, relic icons and profile summaries
// of the players' cards.
#include <algorithm>
#include <cstdint>
#include <string>

#include "engine/core/KyMenuNetRelay.h"
#include "engine/render/KyMovieClipRef.h"
#include "game/data/KyGameDesignData.h"
#include "game/menus/KyGameMenuUtils.h"
#include "game/mission/hud/KyCounterClips.h"
#include "game/online/KyGameUser.h"
#include "game/profile/KyGameUserProfile.h"
#include "game/profile/KyGameUserProfileEconomy.h"
#include "game/profile/KyInventory.h"
#include "game/profile/KyInventoryItem.h"
#include "net/session/IKyNetPlayer.h"

namespace
{
constexpr uint16_t kItemIconCardFrame = 24;

const char* RelicIconLabel(uint32_t relicId)
{
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    return design != nullptr ? design->FindRelicIcon(relicId) : nullptr;
}

uint32_t EquippedRelicId(const KyGameUserProfile& profile)
{
    const KyInventoryItem* item = profile.GetInventory().FindRelic(profile.GetEquippedItems().GetRelicId());
    const KyRelicItemData* relic = item != nullptr ? item->AsRelic() : nullptr;
    return relic != nullptr ? relic->relicId : 0u;
}
}  // namespace

void KyGameMenuUtils::SetNameTag(const KyMovieClipRef& clip, int32_t difficultyCategory)
{
    if (clip.IsEmpty())
        return;
    const uint16_t frame = uint16_t(difficultyCategory == -1 ? 2 : 3 - difficultyCategory);
    KyMovieClipRef tag = clip.GetChild("nametag");
    tag.GotoFrame(frame, true);
    tag.FindDescendantByExportName("ui.nametag").GotoFrame(frame, true);
    tag.GetChild("diff").GotoFrame(frame, true);
}

void KyGameMenuUtils::SetPermadeathBadge(const KyMovieClipRef& clip, int32_t permadeath)
{
    if (clip.IsEmpty())
        return;
    KyMovieClipRef badge = clip.GetChild("nametag").GetChild("permakeep");
    badge.GotoFrame(uint16_t(permadeath == 1 || permadeath == -1 ? 1 : 2), true);
    badge.SetVisible(permadeath != -1);
}

void KyGameMenuUtils::UpdateWifiIndicator(const KyMovieClipRef& clip, const KyGameUserBase* user)
{
    KyMovieClipRef mark = clip.IsEmpty() ? KyMovieClipRef() : clip.FindDescendantByExportName("ui.wifi");
    if (mark.IsEmpty())
        return;
    const IKyMenuSessionLink* link = KyMenuNetRelay::GetSessionLink();
    const auto* gameUser = dynamic_cast<const KyGameUser*>(user);
    const IKyNetPlayer* player = gameUser != nullptr ? gameUser->GetNetworkPlayer() : nullptr;
    if (player == nullptr || link == nullptr || !link->IsNetworkSessionActive())
    {
        mark.GotoFrame(1, true);
        mark.SetVisible(false);
        return;
    }
    const int32_t oneWay = int32_t(player->GetRoundTripTime() / 2u);
    mark.GotoFrame(uint16_t(player->IsLocal() ? 3 : KyCounterClips::GetConnectionQualityFrame(oneWay)), true);
    mark.SetVisible(true);
}

void KyGameMenuUtils::GotoRelicLabel(const KyMovieClipRef& clip, uint32_t relicId, bool hover)
{
    if (clip.IsEmpty())
        return;
    KyMovieClipRef target = clip;
    const char* label = RelicIconLabel(relicId);
    if (label == nullptr)
    {
        target.GotoFrame(0, true);
        return;
    }
    const std::string name = hover ? std::string(label) + "e" : std::string(label);
    target.GotoLabel(name.c_str(), true);
}

void KyGameMenuUtils::SetItemIcon(const KyMovieClipRef& clip, uint32_t relicId, bool selected, bool trash)
{
    if (clip.IsEmpty())
        return;
    KyMovieClipRef(clip).GotoFrame(kItemIconCardFrame, true);
    for (const char* mark : {"newloot", "equipped", "fav", "sell"})
        clip.GetChild(mark).SetVisible(false);
    clip.GetChild("trash").SetVisible(trash);
    GotoRelicLabel(clip.GetChild("icon"), relicId, false);
    clip.GetChild("selected").GotoFrame(uint16_t(selected ? 1 : 2), true);
}

void KyGameMenuUtils::SetProfileSummary(const KyMovieClipRef& clip, const KyGameUserProfile* profile)
{
    if (clip.IsEmpty())
        return;
    clip.GetChild("ff").GotoFrame(uint16_t(profile != nullptr && profile->IsFriendlyFireEnabled() ? 2 : 1), true);
    KyCounterClips::SetNumberClip(clip.GetChild("currentlevel"),
                                  uint64_t(profile != nullptr ? std::max(profile->m_lifetimeScoreLevel, 0) : 1));
    SetNameTag(clip, profile != nullptr ? int32_t(profile->GetDifficultyCategory()) : 1);
    SetPermadeathBadge(clip, profile != nullptr ? int32_t(profile->m_permadeathMode) : 1);
    const int32_t hearts = profile != nullptr ? KyGameUserProfileUtils::GetNumHeartItems(*profile) : 0;
    const int32_t cap = profile != nullptr ? KyGameUserProfileUtils::GetHeartCap(*profile) : 0;
    KyCounterClips::SetLivesCounter(clip, uint32_t(std::max(hearts, 0)), uint32_t(std::max(cap, 0)));
    SetItemIcon(clip.GetChild("mutate"), profile != nullptr ? EquippedRelicId(*profile) : 0u, false, false);
    KyCounterClips::SetCounterDigits(clip.GetChild("currency"), profile != nullptr ? profile->m_currency : 0,
                                     profile != nullptr ? profile->m_mothershipCoins : 0, true);
}
