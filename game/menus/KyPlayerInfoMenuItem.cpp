/*
 * Shows one player's card: a panel clip with the name, level, coins, hearts, difficulty and
 * modifiers, laid out for the pause menu, a name tag or staging. Setup chooses the user and mode
 * and rebuilds the child items through Build, which starts with Clear; Tick then rereads the
 * profile, adds the coins picked up in the level and places the name. The balances are held twice,
 * as the base to show and as last read from the profile, so that a change in the profile can be
 * told from a balance set by AnimateCurrency. Label messages can replace the name in between.
 */
#include "game/menus/KyPlayerInfoMenuItem.h"

#include <cstdio>

#include <algorithm>
#include <cmath>

#include "engine/anim/KyScreenFontRenderDelegate.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/core/KyVector3.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyRenderContext.h"
#include "engine/render/KyScreenFont.h"
#include "engine/render/KyScreenFontMgr.h"
#include "engine/resource/KyVxaPaletteLibrary.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuItemMarquee.h"
#include "engine/ui/KyMenuUtils.h"
#include "game/components/KyPaletteComponent.h"
#include "game/data/KyGameDesignData.h"
#include "game/level/KyLevelPickupCounts.h"
#include "game/menus/KyGameMenuUtils.h"
#include "game/menus/setup/KyPlayerSetupModifierSummaryMenuItem.h"
#include "game/menus/setup/KyProfileStatsMenuItem.h"
#include "game/mission/hud/KyCounterClips.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "game/profile/KyGameUserProfileQueries.h"

KY_DEFINE_TYPE_RECORD(KyPlayerInfoMenuItem, KyMenuItem::GetStaticType())

namespace
{
constexpr const char* kInfoPanelClip = "ui.playersetup";
// Message ids are hashes of these names, so the spelling has to match the sender's to the letter.
constexpr uint32_t kMsgValidateUserLabel = KyHash::Compute("ValidateUserLabel");
constexpr uint32_t kMsgApplyLevelModifier = KyHash::Compute("ApplyLevelModifier");
constexpr uint32_t kMsgRequestLevelModifierData = KyHash::Compute("RequestLevelModifierData");
constexpr uint32_t kPrimaryColorName = KyHash::Compute("Primary Color");

// The name's box is as tall as a line of the name's font (drawn at its own
// size): every glyph of the font, the tails of g, j, p, y and the marks over
// capitals, lies inside its line, so the box cuts none of them; only its
// width cuts, where a long name scrolls.
float NameBoxHeight(float height)
{
    const KyScreenFontMgr* fonts = KyScreenFontMgr::PeekInstance();
    const float line = fonts != nullptr ? fonts->GetFontLineHeight(0) : 0.0f;
    return std::max(height, line);
}

// How far the name stands off its anchor so that the letters from the top of
// an ascender to the foot of a descender are centred on the tag (the font
// centres its capitals on the line, the tails would hang over the tag's
// lower edge).
float NameInkShift(float scale)
{
    // Measures "ly", one letter with an ascender and one with a descender. A top of -10 and a
    // bottom of 18 give -0.5 * 8 = -4, which puts the middle of the ink on the anchor. No fonts, a
    // failed measure or a bottom above the top give 0.
    const KyScreenFontMgr* fonts = KyScreenFontMgr::PeekInstance();
    KyScreenFontBounds ink;
    if (fonts == nullptr || !fonts->GetTextWidth(0, "ly", scale, scale, true, ink) || ink.m_bottom < ink.m_top)
        return 0.0f;
    return -0.5f * (ink.m_top + ink.m_bottom);
}
// The label the player gave the profile, once it is checked (a local
// profile's at once): the card's name; null before (the seat's name stands).
const char* ProfileName(const KyGameUserProfile* profile)
{
    return profile != nullptr && profile->GetValidatedUserLabel()[0] != '\0' ? profile->GetValidatedUserLabel()
                                                                              : nullptr;
}
}  // namespace

// Makes no children and subscribes to nothing; the card stays empty until Setup. The three
// managers are borrowed: the destructor does not delete them.
KyPlayerInfoMenuItem::KyPlayerInfoMenuItem(KyGameUserManagerBase* users, KyLocalizationManager* localization,
                                           KyMenuManager* menus)
    : m_users(users), m_localization(localization), m_menus(menus)
{
    SetItemFlag(kItemFocusable, false);
}

KyPlayerInfoMenuItem::~KyPlayerInfoMenuItem()
{
    ReleaseStagingSection();
    Subscribe(false);
}

const char* KyPlayerInfoMenuItem::ModeLabel(int32_t mode)
{
    switch (mode)
    {
    case kModeNameTag:
        return "nametag";
    case kModeStaging:
        return "staging";
    default:
        return "pause";
    }
}

// Packs the group's "Primary Color" entry into 32 bits, the first channel in the top byte. White
// stands in when the group has no such entry or there is no palette; an index past the palette's
// limit gives 0 instead.
uint32_t KyPlayerInfoMenuItem::PrimaryColorOf(const KyVxaPaletteGroup* group, const KyVxaPalette* palette)
{
    const int32_t index = group != nullptr ? group->GetPaletteIndex(kPrimaryColorName) : -1;
    if (index < 0 || palette == nullptr)
        return kWhite;
    // A palette holds 64 colours at most: an index past them reads as none.
    const float* colour = uint32_t(index) < KyVxaPalette::kMaxColors ? palette->GetColor(uint32_t(index)) : nullptr;
    uint32_t packed = 0;
    for (int32_t c = 0; c < 4; ++c)
    {
        // Adding 0.5 before the cut rounds to the nearest step, and the clamp keeps a channel from
        // spilling into its neighbour: (1, 0.5, 0, 1) becomes 255, 128, 0, 255, packed as
        // 0xFF8000FF.
        const float value = colour != nullptr ? colour[c] * 255.0f + 0.5f : 0.0f;
        packed = (packed << 8) | uint32_t(std::trunc(std::clamp(value, 0.0f, 255.0f)));
    }
    return packed;
}

// --- Messages ----------------------------------------------------------------------------------

void KyPlayerInfoMenuItem::Subscribe(bool on)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    // A repeated call changes nothing, so subscriptions and removals stay paired. Without an
    // entity manager m_subscribed keeps its value, and the next Setup tries again.
    if (entities == nullptr || on == m_subscribed)
        return;
    if (on)
    {
        entities->SubscribeToMsg(GetHandle(), kMsgValidateUserLabel);
        entities->SubscribeToMsg(GetHandle(), kMsgApplyLevelModifier);
    }
    else
    {
        entities->UnSubscribeToMsg(GetHandle(), kMsgApplyLevelModifier);
        entities->UnSubscribeToMsg(GetHandle(), kMsgValidateUserLabel);
    }
    m_subscribed = on;
}

// Returns 1 only when the name was replaced, 0 for the level modifier message and 2 for everything
// else, including a label meant for another user.
int32_t KyPlayerInfoMenuItem::HandleMessage(KyEntityMessage& message)
{
    if (message.GetId() == kMsgApplyLevelModifier)
        return 0;
    if (message.GetId() != kMsgValidateUserLabel)
        return 2;
    // The checked name of our own user replaces the one shown.
    const int32_t index = message.GetInt32Argument(-1);
    // A message without an index reads as -1 and is refused here, so it cannot be taken for a
    // match with a card whose own index is -1.
    if (m_users == nullptr || m_nameLabel == nullptr || index < 0 || index != m_userIndex)
        return 2;
    const char* text = message.GetResult<const char*>();
    m_nameLabel->SetText(text != nullptr ? text : "");
    return 1;
}

// --- Building ----------------------------------------------------------------------------------

const KyGameUserBase* KyPlayerInfoMenuItem::FindUser() const
{
    if (m_users == nullptr || m_userIndex < 0)
        return nullptr;
    // Leaving users are looked for only through KyGameUserManager; with another manager type the
    // search falls back to the active users.
    if (m_includeLeavingUsers)
        if (auto* seats = dynamic_cast<KyGameUserManager*>(m_users))
            return seats->GetGameUser(m_userIndex);
    return m_users->GetActiveGameUser(m_userIndex);
}

KyMovieClipRef KyPlayerInfoMenuItem::GetPanelClip() const
{
    // Made anew at each call, since Clear and Build replace m_image and a kept reference would
    // belong to the old panel. It is empty while there is no image.
    KyMovieClipObject* clip = m_image != nullptr ? m_image->GetClip() : nullptr;
    return clip != nullptr ? KyMovieClipRef(clip->GetClip(), clip) : KyMovieClipRef();
}

int64_t KyPlayerInfoMenuItem::GetShownLevel() const
{
    // Reads the number back from the clip, so it tells what the card displays; -1 means there is
    // no panel.
    const KyMovieClipRef panel = GetPanelClip();
    return panel.IsEmpty() ? -1 : KyCounterClips::GetShownNumber(panel.GetChild("currentlevel"));
}

int64_t KyPlayerInfoMenuItem::GetShownCoins() const
{
    const KyMovieClipRef panel = GetPanelClip();
    return panel.IsEmpty() ? -1 : KyCounterClips::GetShownCount(panel.GetChild("currency"));
}

const char* KyPlayerInfoMenuItem::GetName() const
{
    return m_nameLabel != nullptr && m_nameLabel->GetLabel() != nullptr ? m_nameLabel->GetLabel()->GetText() : "";
}

// Points the card at a user and mode and builds it from scratch. A negative index leaves an empty
// card that can be set up again later.
void KyPlayerInfoMenuItem::Setup(int32_t mode, int32_t userIndex, bool includeLeavingUsers)
{
    // Subscribed before Build sends its request for modifier data, so the card already listens
    // when the answer comes.
    if (!m_subscribed)
        Subscribe(true);
    // The same user's staging card keeps its list open at its place.
    const bool statsShown = IsStatsShown();
    // Read before Build, because its Clear releases the staging section.
    const float statsScroll = GetStatsScrollFraction();
    m_mode = mode;
    m_userIndex = userIndex;
    m_includeLeavingUsers = includeLeavingUsers;
    // Reset first, so that a user without readable figures does not inherit those of the former
    // user.
    m_paletteGroup = m_palette = 0;
    m_currency = m_secondBalance = 0;
    m_permadeath = 0;
    m_difficultyCategory = 1;
    if (userIndex < 0)
    {
        Clear();
        return;
    }
    const KyGameUserBase* user = FindUser();
    char name[256] = {};
    const KyGameUserProfile* profile = nullptr;
    if (user != nullptr)
    {
        auto* seats = dynamic_cast<KyGameUserManager*>(m_users);
        const auto* game = dynamic_cast<const KyGameUser*>(user);
        // This name is only the first candidate: the profile's checked label overwrites it below.
        // A failed lookup leaves it empty.
        if (seats == nullptr || game == nullptr || !seats->GetUserName(game, name, sizeof(name)))
            name[0] = '\0';
        UpdatePrimaryColor(user);
        profile = KyGameUserProfileUtils::HasValidProfile(user) ? user->m_profile : nullptr;
        if (const char* label = ProfileName(profile))
            std::snprintf(name, sizeof(name), "%s", label);
        KyGameUserProfileUtils::CardFigures figures;
        if (KyGameUserProfileUtils::GetCardFigures(profile, figures))
        {
            // The base to show and the value last read start out equal; UpdatePanel later compares
            // the profile with the read one.
            m_currency = m_readCurrency = figures.currency;
            m_secondBalance = m_readSecond = figures.mothershipCoins;
            m_permadeath = figures.permadeath;
            m_difficultyCategory = figures.difficulty;
        }
    }
    Build(name, profile);
    if (m_mode == kModeStaging && statsShown)
    {
        ShowStats();
        SetStatsScrollFraction(statsScroll);
    }
    UpdatePanel(0.0f);
    // Build makes the name tag's stats visible; this returns them to what was shown before the
    // rebuild.
    if (m_profileStats != nullptr)
        m_profileStats->SetVisible(statsShown);
}

// Makes the panel, name, modifier summary and, by mode, the profile stats or the staging section.
// Setup has to store the mode and user index first, since they are read from the members here.
void KyPlayerInfoMenuItem::Build(const char* name, const KyGameUserProfile* profile)
{
    Clear();
    // The level's modifier cache answers with the modifiers to show.
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage request(kMsgRequestLevelModifierData);
        request.SetArgument(GetHandle());
        entities->SendMsgToSubscribers(request);
    }
    m_image = new KyMenuItemImage(kInfoPanelClip);
    m_image->SetVisible(true);
    KyMovieClipRef panel = GetPanelClip();
    // The panel goes to its mode's label before the lookups below, because its children depend on
    // the frame it stands on.
    if (KyMovieClipObject* clip = m_image->GetClip())
        clip->GotoAndStopLabel(ModeLabel(m_mode), true);
    if (m_mode == kModePause)
    {
        panel.GetChild("setupbutton").GotoFrame(1, true);
        panel.GetChild("setupbutton").SetVisible(false);
        panel.GetChild("statsbg").GotoLabel("short", true);
    }
    else if (m_mode == kModeNameTag)
    {
        panel.GetChild("statsbg").GotoLabel("long", true);
    }
    else if (m_mode == kModeStaging)
    {
        KyMovieClipRef staging = panel.GetChild("playerstaging");
        staging.GotoLabel("portrait", true);
        staging.GetChild("lock").GotoLabel("unlocked", true);
        KyMovieClipRef challenge = panel.GetChild("challengelevel");
        challenge.GetChild("insurance").GotoLabel("up", true);
        challenge.GetChild("insurance").GetChild("content").GotoLabel("mastery", true);
        challenge.GetChild("difficulty").GotoLabel("up", true);
        challenge.GetChild("difficulty").GetChild("content").GotoLabel("normal", true);
        panel.GetChild("ready").GotoFrame(1, true);
        panel.GetChild("ready").GetChild("selected").GotoFrame(2, true);
    }
    AddChild(m_image, 0);

    m_nameLabel = new KyMenuItemMarqueeLabel(kNameWidth, NameBoxHeight(kNameHeight), 1);
    m_nameLabel->SetVisible(true);
    m_nameLabel->SetText(name != nullptr ? name : "");
    m_nameLabel->SetLabelScale(kNameScale, kNameScale);
    m_nameShiftY = NameInkShift(kNameScale);
    AddChild(m_nameLabel, 0);

    // The pause card lists the user's modifiers in its scrolling band.
    KyPlayerSetupModifierSummaryMenuItem::Setup summary;
    summary.users = m_users;
    if (KyGameDesignData* design = KyGameDesignData::PeekInstance())
    {
        summary.loot = design->GetLootManager();
        summary.definitions = design->GetStatModifierDataManager();
    }
    summary.panel = panel;
    summary.labelScale = -1.0f;
    summary.listMode = m_mode == kModePause;
    m_modifierSummary = new KyPlayerSetupModifierSummaryMenuItem(summary);
    if (m_mode == kModePause)
        m_modifierSummary->SetContainerName("modifiers");
    m_modifierSummary->ShowUserModifiers();
    m_modifierSummary->SetUser(m_userIndex);
    m_modifierSummary->SetVisible(true);
    AddChild(m_modifierSummary, 0);

    if (m_mode == kModeNameTag)
    {
        m_profileStats = new KyProfileStatsMenuItem(m_users, nullptr, m_localization);
        m_profileStats->SetUserIndex(m_userIndex);
        m_profileStats->SetIncludeLeavingUsers(m_includeLeavingUsers);
        m_profileStats->SetVisible(true);
        AddChild(m_profileStats, 0);
    }
    if (m_mode == kModeStaging)
        BuildStagingSection(profile);
    RefreshCounters(profile);
    PlaceLabels();
}

// Items that work on the panel clip are destroyed before the image that holds it. Each pointer is
// then nulled, as the other methods take null for not built, and a second call finds no children
// left to destroy.
void KyPlayerInfoMenuItem::Clear()
{
    ReleaseStagingSection();
    if (m_profileStats != nullptr)
        m_profileStats->Destroy();
    m_profileStats = nullptr;
    if (m_modifierSummary != nullptr)
        m_modifierSummary->Destroy();
    m_modifierSummary = nullptr;
    if (m_nameLabel != nullptr)
        m_nameLabel->Destroy();
    m_nameLabel = nullptr;
    if (m_image != nullptr)
        m_image->Destroy();
    m_image = nullptr;
    // A fresh counter drops the binding to the destroyed panel and any count still running.
    m_currencyCounter = KyCurrencyCounter();
}

void KyPlayerInfoMenuItem::Destroy()
{
    Clear();
    Subscribe(false);
    KyMenuItem::Destroy();
}

// --- Figures -----------------------------------------------------------------------------------

void KyPlayerInfoMenuItem::UpdatePrimaryColor(const KyGameUserBase* user)
{
    // The colour stays white unless both the group and the palette are found. Render uses the two
    // stored palette ids, not this colour.
    KyGameUserProfileUtils::CardFigures figures;
    KyGameUserProfileUtils::GetCardFigures(user, figures);
    m_paletteGroup = figures.paletteGroup;
    m_palette = figures.palette;
    m_primaryColor = kWhite;
    const KyVxaPaletteLibrary* library = KyPaletteComponent::GetPaletteLibrary();
    const KyVxaPaletteGroup* group = library != nullptr ? library->FindPaletteGroup(m_paletteGroup) : nullptr;
    const KyVxaPalette* palette = group != nullptr ? group->FindPalette(m_palette) : nullptr;
    if (group != nullptr && palette != nullptr)
        m_primaryColor = PrimaryColorOf(group, palette);
}

// Writes the profile's figures into the panel's clips. Without readable figures it shows level 1,
// friendly fire off, difficulty 1 and a permadeath value of -1, while the coins keep the balances
// held so far.
void KyPlayerInfoMenuItem::RefreshCounters(const KyGameUserProfile* profile)
{
    KyMovieClipRef panel = GetPanelClip();
    if (panel.IsEmpty())
        return;
    KyGameUserProfileUtils::CardFigures figures;
    const bool known = KyGameUserProfileUtils::GetCardFigures(profile, figures);
    panel.GetChild("ff").GotoFrame(uint16_t(known && figures.friendlyFire ? 2 : 1), true);
    // A negative level shows 0; cast as it is, it would turn into a huge unsigned number.
    KyCounterClips::SetNumberClip(panel.GetChild("currentlevel"), uint64_t(known ? std::max(figures.level, 0) : 1));
    if (known)
    {
        m_currency = m_readCurrency = figures.currency;
        m_secondBalance = m_readSecond = figures.mothershipCoins;
    }
    m_currencyCounter.Bind(panel, "currency");
    m_currencyCounter.SetValue(m_currency, m_secondBalance);
    KyGameMenuUtils::SetItemIcon(panel.GetChild("mutate"), figures.relicId, false, false);
    KyGameMenuUtils::SetNameTag(panel, known ? figures.difficulty : 1);
    KyGameMenuUtils::SetPermadeathBadge(panel, known ? figures.permadeath : -1);
    KyCounterClips::SetLivesCounter(panel, uint32_t(std::max(figures.hearts, 0)), uint32_t(std::max(figures.heartCap, 0)));
}

// Brings a standing card up to date without Build, so its child items stay as they are.
void KyPlayerInfoMenuItem::RefreshFromUser(const KyGameUserBase* user)
{
    UpdatePrimaryColor(user);
    const KyGameUserProfile* profile = KyGameUserProfileUtils::HasValidProfile(user) ? user->m_profile : nullptr;
    RefreshCounters(profile);
    // A profile loaded (or named) after the card was built names it now.
    if (const char* label = ProfileName(profile); label != nullptr && m_nameLabel != nullptr)
        m_nameLabel->SetText(label);
    KyGameUserProfileUtils::CardFigures figures;
    if (KyGameUserProfileUtils::GetCardFigures(profile, figures))
    {
        m_permadeath = figures.permadeath;
        m_difficultyCategory = figures.difficulty;
    }
}

// Leaves the balances alone when no figures can be read. Writing the read values too keeps the
// next UpdatePanel from taking this for a new change.
void KyPlayerInfoMenuItem::SetCurrencyFromUser(const KyGameUserBase* user)
{
    KyGameUserProfileUtils::CardFigures figures;
    if (!KyGameUserProfileUtils::GetCardFigures(user, figures))
        return;
    m_currency = m_readCurrency = figures.currency;
    m_secondBalance = m_readSecond = figures.mothershipCoins;
    m_currencyCounter.SetValue(m_currency, m_secondBalance);
}

// Sets the end balance at once and leaves m_readCurrency as it was. Counting from 500 to 700 while
// the profile still reads 500, UpdatePanel sees no change and keeps 700; when the profile reads
// 700, both fields become 700. An endTime of 0 or less starts no count.
void KyPlayerInfoMenuItem::AnimateCurrency(uint64_t from, uint64_t to, float endTime, float startTime)
{
    m_currency = to;
    if (endTime > 0.0f)
        m_currencyCounter.CountTo(from, to, endTime, startTime);
}

void KyPlayerInfoMenuItem::StopCurrencyAnimation() { m_currencyCounter.Stop(); }

// Refuses while the counter runs, since the shown value is then only a step on the way; the
// outputs stay untouched.
bool KyPlayerInfoMenuItem::GetShownFigures(uint64_t& coins, uint64_t& second) const
{
    if (m_currencyCounter.IsCounting())
        return false;
    coins = m_currencyCounter.GetShownValue();
    second = m_currencyCounter.GetSecondValue();
    return true;
}

// Gives the world position of the panel's coin animation. The output is zeroed first, so a false
// return leaves (0, 0, 0); a staging card always returns false.
bool KyPlayerInfoMenuItem::GetCoinAnimPosition(float (&out)[3]) const
{
    out[0] = out[1] = out[2] = 0.0f;
    if (m_mode == kModeStaging)
        return false;
    const KyMovieClipRef coin = GetPanelClip().FindByPath("currency.coinanim");
    if (coin.IsEmpty())
        return false;
    Math::KyVector3 at;
    coin.GetWorldPosition(at);
    out[0] = at.x, out[1] = at.y, out[2] = at.z;
    return true;
}


// --- Per frame ---------------------------------------------------------------------------------

void KyPlayerInfoMenuItem::PlaceLabels()
{
    // Runs at the end of Build, so the name stands in place before the first tick, and then in
    // each Tick. Without a "username" child the anchor counts as (0, 0).
    if (m_nameLabel == nullptr)
        return;
    const KyMovieClipRef anchor = GetPanelClip().GetChild("username");
    float x = 0.0f, y = 0.0f;
    if (anchor.IsValid())
        anchor.GetPosition(x, y);
    m_nameLabel->SetPosition(x + kNameOffsetX, y + m_nameShiftY);
}

void KyPlayerInfoMenuItem::UpdatePanel(float)
{
    KyMovieClipRef panel = GetPanelClip();
    if (m_users == nullptr || panel.IsEmpty())
        return;
    // Only active users are asked here, even with m_includeLeavingUsers set; when none is found,
    // the balances stay as they were last read.
    const KyGameUserBase* user = m_userIndex >= 0 ? m_users->GetActiveGameUser(m_userIndex) : nullptr;
    KyGameUserProfileUtils::CardFigures figures;
    const bool known = KyGameUserProfileUtils::GetCardFigures(
        KyGameUserProfileUtils::HasValidProfile(user) ? user->m_profile : nullptr, figures);
    // What the profile spent or was given since the card was built (a
    // purchase at the deck's shop, its first mothership coin) shows at once.
    if (known && (figures.currency != m_readCurrency || figures.mothershipCoins != m_readSecond))
    {
        m_currency = m_readCurrency = figures.currency;
        m_secondBalance = m_readSecond = figures.mothershipCoins;
    }
    // The coins picked up in the level so far count on top of the balances.
    int64_t collected = 0;
    uint32_t kind5 = 0;
    KyLevelPickupCounts::Query(collected, kind5);
    // The sum goes to the counter alone and m_currency stays the bare balance; otherwise the
    // pickups would be added again each tick. A balance of 1200 with 35 collected shows 1235, and
    // a negative count adds 0.
    m_currencyCounter.SetValue(m_currency + uint64_t(std::max<int64_t>(collected, 0)), m_secondBalance + uint64_t(kind5));
    KyCounterClips::SetLivesCounter(panel, uint32_t(std::max(figures.hearts, 0)), uint32_t(std::max(figures.heartCap, 0)));
    KyGameMenuUtils::UpdateWifiIndicator(panel, user);
    UpdateStagingPanel();
}

void KyPlayerInfoMenuItem::Tick(float dt)
{
    KyMenuItem::Tick(dt);
    m_currencyCounter.Update(dt);
    PlaceLabels();
    UpdatePanel(dt);
    UpdateReadyButton(dt);
}

void KyPlayerInfoMenuItem::Render(KyRenderer* renderer, KyRenderContext* context)
{
    // Decided once, so that the push and the pop below stay paired. With group 0 no palette is
    // pushed.
    const bool paletted = context != nullptr && m_paletteGroup != 0;
    if (paletted)
        context->PushPalette(m_paletteGroup, m_palette);
    // The scissor has to be up to date before the base class draws the children.
    UpdateStagingScissor(context);
    KyMenuItem::Render(renderer, context);
    if (paletted)
        context->PopPalette();
}
