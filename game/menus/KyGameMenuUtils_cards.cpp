// The name tags, badges, connection marks, relic icons and profile summaries
// of the players' cards.
#include <algorithm>
#include <cstdint>
#include <string>

#include "engine/render/KyMovieClipRef.h"
#include "game/data/KyGameDesignData.h"
#include "game/menus/KyGameMenuUtils.h"
#include "game/mission/hud/KyCounterClips.h"
#include "game/profile/KyGameUserProfileQueries.h"

namespace
{
constexpr uint16_t kItemIconCardFrame = 24;

const char* RelicIconLabel(uint32_t relicId)
{
    // Null stands both for absent design data and for a relic without an icon, so the caller needs
    // just one test.
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    return design != nullptr ? design->FindRelicIcon(relicId) : nullptr;
}
}  // namespace

void KyGameMenuUtils::SetNameTag(const KyMovieClipRef& clip, int32_t difficultyCategory)
{
    if (clip.IsEmpty())
        return;
    // Frames run against the categories: category 2 gives frame 1 and category 0 gives frame 3.
    // The -1 needs its own case, since 3 - (-1) would select frame 4.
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
    // For -1 the frame is still set to 1, but the badge is hidden on the next line, so a later
    // visible state has to come from another call.
    badge.GotoFrame(uint16_t(permadeath == 1 || permadeath == -1 ? 1 : 2), true);
    badge.SetVisible(permadeath != -1);
}

void KyGameMenuUtils::GotoRelicLabel(const KyMovieClipRef& clip, uint32_t relicId, bool hover)
{
    if (clip.IsEmpty())
        return;
    KyMovieClipRef target = clip;
    const char* label = RelicIconLabel(relicId);
    if (label == nullptr)
    {
        // Frame 0 selects the clip's last frame, the picture for no relic.
        target.GotoFrame(0, true);
        return;
    }
    // The joined text is kept in a local so that the pointer from c_str() stays valid during the
    // call; a label "abc" becomes "abce" when hovered.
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
    // Here the lower frame is the selected one, unlike "ff" in SetProfileSummary, where frame 2
    // means on.
    clip.GetChild("selected").GotoFrame(uint16_t(selected ? 1 : 2), true);
}

void KyGameMenuUtils::SetProfileSummary(const KyMovieClipRef& clip, const KyGameUserProfile* profile)
{
    if (clip.IsEmpty())
        return;
    KyGameUserProfileUtils::CardFigures figures;
    const bool known = KyGameUserProfileUtils::GetCardFigures(profile, figures);
    clip.GetChild("ff").GotoFrame(uint16_t(figures.friendlyFire ? 2 : 1), true);
    // A negative level is raised to 0 before the unsigned cast, which would otherwise turn -1 into
    // a huge number. Without card figures the level shown is 1.
    KyCounterClips::SetNumberClip(clip.GetChild("currentlevel"), uint64_t(known ? std::max(figures.level, 0) : 1));
    SetNameTag(clip, figures.difficulty);
    // Without card figures the badge is shown as permadeath (1) instead of being hidden.
    SetPermadeathBadge(clip, known ? figures.permadeath : 1);
    KyCounterClips::SetLivesCounter(clip, uint32_t(std::max(figures.hearts, 0)), uint32_t(std::max(figures.heartCap, 0)));
    SetItemIcon(clip.GetChild("mutate"), figures.relicId, false, false);
    KyCounterClips::SetCounterDigits(clip.GetChild("currency"), figures.currency, figures.mothershipCoins, true);
}
