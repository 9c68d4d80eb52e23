/*
 * Runs the terminal where players spend coins on a column of licence cards and then start the
 * mission. The owner offers items through SetLicenseOffer, and BindScene hooks the texts, rows and
 * monitors to the level's screen clip. Purchases go top down: an accepted press reaches the
 * owner's hook, ReserveNextRow marks a row, and ApplyPurchase charges the coin and applies the
 * effects. PostTick drives everything timed: engagement, monitor rewards, coin bursts, checkmarks
 * and the mission flow. Once the mission starts, input is closed, and the countdown waits for
 * OnNodeMapInfo before it steps through the bought modifiers to the ready screen.
 */
#include "game/menus/lockbox/KyMothershipLicenseV3MenuItem.h"
#include "game/menus/lockbox/KyLockboxLevelMenu_local.h"
#include "game/menus/lockbox/KyMothershipLicenseV3SubtitleDelegate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/anim/KyScreenFontRenderDelegate.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLocalizationUtils.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyLocalizedText.h"
#include "engine/entity/KyEntity.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/ui/KyDisplayNodeRenderDelegate.h"
#include "engine/ui/KyMenuItemLabel.h"
#include "engine/ui/KyMenuItemMarquee.h"
#include "engine/ui/KyMenuUtils.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/actors/KyPlayerEquipment.h"
#include "game/components/KyGraphicComponent.h"
#include "game/components/KyLevelQueries.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyLevelPlaylist.h"
#include "game/data/KyLevelPlaylistLibrary.h"
#include "game/data/KyLocalizationStringIds.h"
#include "game/data/KyMothershipCoinSettings.h"
#include "game/level/KyLevelUtils.h"
#include "game/menus/KyNodeMapMenuUtils.h"
#include "game/menus/lockbox/KyReplaceClipRenderDelegate.h"
#include "game/online/KyGameUserManagerBase.h"
#include "game/online/KyInformPaletteMessage.h"
#include "game/profile/KyGameUserProfileEconomy.h"

namespace
{
// A row's name label drawn at its card's "label" place. The label draws
// its text through the world matrix in force, and the screen's clip hangs in
// the level: the clip's own transform (pixels of the kiosk into the level)
// is made that matrix while the label draws, as the screen's other texts
// are, so that the name stands under its card at the card's size rather than
// at the level's origin a hundred times too large.
class RowLabelDelegate final : public KyDisplayNodeRenderDelegate
{
public:
    bool Draw(KyRenderer* renderer, KyRenderContext* context) override
    {
        // Without a context there is no matrix to push, so nothing is drawn and the call reports
        // success.
        if (context == nullptr)
            return true;
        // The depth is compared before and after the push, because a push that did not grow the
        // stack must not be popped: that pop would take off a matrix belonging to somebody else.
        const int32_t depth = context->GetWorldMatrixDepth();
        context->PushWorldMatrix(context->GetTransformMatrix());
        const bool pushed = context->GetWorldMatrixDepth() > depth;
        const bool result = KyDisplayNodeRenderDelegate::Draw(renderer, context);
        if (pushed)
            context->PopWorldMatrix();
        return result;
    }
};

constexpr uint32_t kMsgPostTick = KyHash::Compute("PostTick");
constexpr uint32_t kMsgSpawnCoin = KyHash::Compute("RequestSpawnLockboxLevelCoin");
constexpr uint32_t kEffectAddCurrency = KyHash::Compute("addcurrency");
constexpr uint32_t kEffectNodeMapModifier = KyHash::Compute("nodemapmodifier");
constexpr uint32_t kEffectBoostSlot = KyHash::Compute("boostslot");
constexpr const char* kScreenEntityName = "licensev3";
constexpr const char* kCheckmarkClip = "exiting.checkmark";
// Also the upper bound of the frame for a known count: RefreshBossMission clamps count + 1 to it.
constexpr int32_t kMaxMissionFrame = 100;
// The interval at which the host sends the node map again while the mission is starting.
constexpr float kBroadcastSeconds = 2.0f;
constexpr float kFirstBroadcastTimer = 1.8f;
constexpr float kStatusSeconds = 2.0f;
constexpr float kStartDelaySeconds = 1.0f;
constexpr float kStepSeconds = 0.5f;
// A countdown step whose row has node-map modifiers lasts this long; one without lasts
// kStepSeconds. The same span is divided among the row's effects in StepCountdown.
constexpr float kModifierStepSeconds = 2.0f;
// The screen's texts: the set-up's title (shrunk to fit its width), the
// ready screen's two lines; all with a dark edge.
constexpr uint32_t kTextEffectColor = 0x202020FFu;
constexpr float kTitleScale = 1.3029568f;
constexpr float kTitleMaxWidth = 325.0f;
constexpr float kTitleFitVerticalShare = 0.4f;
constexpr float kNextMissionScale = 1.2215220f;
constexpr float kReadyScale = 3.0130877f;
// The subtitle: small lilac lines, the highlighted one yellow; Asian
// scripts get a lower line and more room between lines.
constexpr uint32_t kSubtitleColor = 0xD8B4FFFFu;
constexpr uint32_t kSubtitleHighlightColor = 0xFFFF00FFu;
constexpr float kSubtitleScale = 0.6107610f;
constexpr float kSubtitleAsianScaleY = 0.5496849f;
constexpr float kTitleAsianScaleY = 1.1075133f;
constexpr float kSubtitleSpacing = 16.0f;
constexpr float kSubtitleAsianSpacing = 18.0f;
// Each step shows one entry of kCountdownLabels, so the two have to change together, as does the
// clamp in StepCountdown.
constexpr int32_t kCountdownSteps = 4;
constexpr const char* kCountdownLabels[] = {"face", "three", "two", "one"};
// Indexed by the row's frame minus one, after UpdateRowLabel has mapped the chosen frames back to
// their plain ones.
constexpr uint32_t kRowColours[] = {0xD8B4FFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFEF85FFu};
// The rows' names: a marquee box, the text's scale and outline, and the
// narrower place of a bought row's name (its buyer's head beside it).
constexpr float kRowLabelWidth = 170.0f;
constexpr float kRowLabelHeight = 28.0f;
constexpr float kRowLabelX = 85.0f;
constexpr float kRowLabelScale = 0.5700436f;
constexpr float kBoughtRowLabelWidth = 152.0f;
constexpr float kBoughtRowLabelX = 76.0f;


// A name wider than its box is drawn smaller, to fit it: the screen hangs in
// the level, where the marquee's clip does not cut a sliding name at the
// box's edges (a long name would stand past the kiosk or on the monitors).
void FitRowLabel(KyMenuItemMarqueeLabel& label, float width)
{
    KyMenuItemLabel* text = label.GetLabel();
    if (text == nullptr)
        return;
    const float scale = text->GetScale().x;
    // The drawn width is first brought back to the standard scale, so a label already shrunk is
    // measured as if it were not. A text 200 wide at full scale in a box of 170 gets 0.85 of the
    // scale; measured again at that size it still yields 200, and the result stays put. A scale of
    // zero counts as width 0 and restores the standard scale.
    const float natural = scale > 0.0f ? text->GetDrawnWidth() / scale * kRowLabelScale : 0.0f;
    const float fitted = natural > width ? kRowLabelScale * width / natural : kRowLabelScale;
    // The scale is set only on a real change, so repeated calls from UpdateRows leave a fitted
    // label alone.
    if (std::fabs(fitted - scale) > 1e-4f)
        label.SetLabelScale(fitted, fitted);
}

// Either sign is enough: a platform user, or an index in the session without one.
bool IsPresent(const KyGameUserBase* user)
{
    return user != nullptr && (user->HasPlatformUser() || user->GetSessionPlayerIndex() != -1);
}
}  // namespace

// Builds the text delegates, row labels and checkmark clips, none of which has a place on the
// screen yet; BindScreenClip gives the texts their targets. Both pointers are kept as given and
// are checked for null where they are used.
KyMothershipLicenseV3MenuItem::KyMothershipLicenseV3MenuItem(KyGameUserManagerBase* users,
                                                             const KyMothershipCoinSettings* settings)
    : m_users(users), m_settings(settings)
{
    // Per-user focus: a user who leaves loses his focus on the terminal.
    SetPerUserFocus(true);
    // The prompt is kept apart from the lines shown, because PostTick puts it back when a status
    // message runs out.
    m_promptText = "ksiMothershipLicenseV3PurchasePrompt";
    m_subtitleLines = {m_promptText};
    m_titleDelegate = std::make_unique<KyScreenFontRenderDelegate>();
    m_titleDelegate->SetStyle(0, 0xFFFFFFFFu, kTitleScale, 1, kTextEffectColor, 0.2f);
    m_titleDelegate->SetMaxWidth(kTitleMaxWidth);
    m_titleDelegate->SetFitVerticalShare(kTitleFitVerticalShare);
    m_nextMissionDelegate = std::make_unique<KyScreenFontRenderDelegate>();
    m_nextMissionDelegate->SetStyle(0, 0x513177FFu, kNextMissionScale, 2, kTextEffectColor, 0.0f);
    m_readyDelegate = std::make_unique<KyScreenFontRenderDelegate>();
    m_readyDelegate->SetStyle(0, 0x9447D3FFu, kReadyScale, 2, kTextEffectColor, 0.0f);
    // The script's layout is chosen once, here; the delegates keep it for as long as this item
    // lives.
    const bool asian = KyLocalizationUtils::IsAsianLanguage(KyLocalizationUtils::GetLanguageId());
    m_subtitleDelegate = std::make_unique<SubtitleDelegate>();
    m_subtitleDelegate->SetStyle(0, kSubtitleColor, kSubtitleScale, 1, kTextEffectColor, 0.2f);
    m_subtitleDelegate->SetHighlightColor(kSubtitleHighlightColor);
    m_subtitleDelegate->SetLineSpacing(asian ? kSubtitleAsianSpacing : kSubtitleSpacing);
    if (asian)
    {
        m_titleDelegate->SetScaleXY(kTitleScale, kTitleAsianScaleY);
        m_subtitleDelegate->SetScaleXY(kSubtitleScale, kSubtitleAsianScaleY);
    }
    ShowSubtitleLines();
    SetTitle("ksiMothershipLicenseV3MissionSetup");
    for (int32_t k = 0; k < kRowCount; ++k)
    {
        // The label is held by a smart pointer but also needs its own Destroy call, which this
        // item's Destroy makes.
        auto* label = new KyMenuItemMarqueeLabel(kRowLabelWidth, kRowLabelHeight, 1);
        m_rowLabels[k] = label;
        label->SetPosition(kRowLabelX, 0.0f);
        label->SetLabelScale(kRowLabelScale, kRowLabelScale);
        label->SetRenderOverride(kTextEffectColor, 0.2f);
        label->SetColorTransform(KyColorTransform::FromRGBA32(kRowColours[0]));
        label->SetVisible(true);
        m_rowLabelDelegates[k] = std::make_unique<RowLabelDelegate>();
        // The delegate refers to the label from here on, so Destroy clears this link before it
        // destroys the label.
        m_rowLabelDelegates[k]->SetDisplayNode(label);
    }
    for (KyMovieClipHandle& checkmark : m_checkmarks)
        KyMovieClipHandle::NewMovieClip(checkmark, kCheckmarkClip);
    // The tick arrives as a message, not as a virtual call: without this subscription neither the
    // countdown nor the coin bursts would advance. Destroy takes it back.
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        entities->SubscribeToMsg(GetHandle(), kMsgPostTick);
}

// The delegates are still members here, so their targets can be let go before they are destroyed.
KyMothershipLicenseV3MenuItem::~KyMothershipLicenseV3MenuItem() { DetachTexts(); }

// Takes all texts and head previews off the clips they draw on. It runs before the screen is
// rebound, switched to the ready view or dropped, so that no delegate keeps a target on a clip
// that is being replaced. It may be called repeatedly, and with delegates that are null.
void KyMothershipLicenseV3MenuItem::DetachTexts()
{
    for (KyScreenFontRenderDelegate* text : {m_titleDelegate.get(), m_nextMissionDelegate.get(), m_readyDelegate.get(),
                                             static_cast<KyScreenFontRenderDelegate*>(m_subtitleDelegate.get())})
        if (text != nullptr)
            text->SetTarget(nullptr);
    for (int32_t row = 0; row < kRowCount; ++row)
    {
        UpdateHeadPreview(row, KyMovieClipRef());
        if (m_rowLabelDelegates[row] != nullptr)
            m_rowLabelDelegates[row]->SetTarget(nullptr);
    }
}

// Shows the buyer's head on a bought row, or removes it when the target is empty. The clip and its
// delegate are made on first use and kept; later calls renew the palette, the hat and the target,
// which is how PostTick makes the head follow a buyer who changes his look.
void KyMothershipLicenseV3MenuItem::UpdateHeadPreview(int32_t row, const KyMovieClipRef& target)
{
    static constexpr const char* kHeadClip = "duvev.head0.clip";
    std::unique_ptr<KyReplaceClipRenderDelegate>& head = m_headPreviews[row];
    if (target.IsEmpty())
    {
        // The delegate goes first, as it was built on the clip that the handle then releases.
        head.reset();
        m_headClips[row].Release();
        return;
    }
    if (head == nullptr)
    {
        // If the clip is not exported, the row simply has no head; the next call tries again.
        if (!KyMovieClipHandle::IsExportedClip(kHeadClip))
            return;
        KyMovieClipHandle::NewMovieClip(m_headClips[row], kHeadClip);
        KyMovieClipObject* clip = m_headClips[row].Get();
        if (clip == nullptr)
            return;
        clip->SetScale(0.45f, 0.45f);
        clip->GotoAndStop(1, true);
        head = std::make_unique<KyReplaceClipRenderDelegate>(clip);
    }
    // The buyer's look: his palette and the frame of his hat (1 without one).
    const LicenseRow& bought = m_rows[row];
    // The buyer is kept by id and looked up on each call. If he is not found, or the row has no
    // valid buyer, the helpers below get a null profile.
    const KyGameUserProfile* buyer =
        bought.buyerValid ? KyGameUserProfileUtils::FindProfileByUuid(m_users, bought.buyer) : nullptr;
    KyPaletteHandle palette;
    KyGameUserProfileUtils::GetEquippedPaletteHandle(palette, buyer);
    const uint32_t hat = KyGameEntityUtils::GetEquippedHatFrameOfProfile(buyer);
    // The hat frame is held to 1 through 65535 before it is narrowed to 16 bits: 0 becomes 1, and
    // a larger value cannot wrap round to some other frame.
    if (KyMovieClipObject* clip = head->GetClip())
        clip->FindDescendantByName("duvev.hat0").GotoFrame(uint16_t(std::clamp<uint32_t>(hat, 1u, 0xFFFFu)), true);
    head->SetTarget(target.GetClip());
    head->SetPalette(palette.groupHash, palette.paletteHash);
}

void KyMothershipLicenseV3MenuItem::ShowSubtitleLines()
{
    if (m_subtitleDelegate != nullptr)
        m_subtitleDelegate->SetLines(m_subtitleLines);
}

void KyMothershipLicenseV3MenuItem::SetTitle(const char* key)
{
    m_titleText = key;
    m_titleDelegate->SetText(key, true);
}

// Takes things down in the order of their links: the tick first, then the scene, then the labels
// the delegates draw, then the clips hanging on other parents. The base class comes last.
void KyMothershipLicenseV3MenuItem::Destroy()
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        entities->UnSubscribeToMsg(GetHandle(), kMsgPostTick);
    UnbindScene();
    for (int32_t k = 0; k < kRowCount; ++k)
    {
        // The delegate lets go of the label before the label is destroyed.
        if (m_rowLabelDelegates[k] != nullptr)
            m_rowLabelDelegates[k]->SetDisplayNode(nullptr);
        if (m_rowLabels[k].Get() != nullptr)
            m_rowLabels[k]->Destroy();
        m_rowLabels[k] = nullptr;
    }
    m_bonusIcons = 0;
    ClearMiniMap();
    for (KyMovieClipHandle& checkmark : m_checkmarks)
    {
        // A shown checkmark is a child of a player's entity, not of this screen, so UnbindScene
        // does not remove it. It has to leave that parent before its handle is released.
        if (KyMovieClipObject* clip = checkmark.Get(); clip != nullptr && clip->GetParent() != nullptr)
            clip->GetParent()->RemoveChild(clip);
        checkmark.Release();
    }
    KyMenuItem::Destroy();
}

int32_t KyMothershipLicenseV3MenuItem::HandleMessage(KyEntityMessage& message)
{
    if (message.GetId() != kMsgPostTick)
        return KyMenuItem::HandleMessage(message);
    // The message carries the frame time as its argument and the paused flag in its result slot.
    PostTick(message.GetArgument<float>(), message.GetResult<bool>());
    return kMsgResultHandled;
}

// --- The scene -------------------------------------------------------------------------------

void KyMothershipLicenseV3MenuItem::BindScene()
{
    // The entity, its graphic component and its clip may each be absent; the binding then goes
    // ahead with an empty clip, and UpdateRows and ShowReady do nothing.
    KyEntity* screen = KyLevelUtils::FindEntityByLevelEntityName(kScreenEntityName).Get();
    const KyGraphicComponent* graphic = screen != nullptr ? screen->GetComponent<KyGraphicComponent>() : nullptr;
    KyMovieClipObject* clip = graphic != nullptr ? graphic->GetClipHandle().Get() : nullptr;
    BindScreenClip(clip != nullptr ? KyMovieClipRef(clip->GetClip(), clip) : KyMovieClipRef());
}

void KyMothershipLicenseV3MenuItem::BindScreenClip(const KyMovieClipRef& clip)
{
    // The old targets are dropped while the old screen is still bound.
    DetachTexts();
    m_screen = clip;
    // The screen's set-up: the offer list, the monitors waiting, every row
    // hidden with its cost of one coin and no icon.
    m_screen.GotoLabel("shop", true);
    KyMovieClipRef setup = m_screen.GetChild("setup");
    // The label is set before the children are fetched, since the children of a timeline clip
    // depend on the frame it stands on.
    setup.GotoLabel("list", true);
    if (KyFlashMovieClip* title = setup.GetChild("title").GetClip())
        m_titleDelegate->SetTarget(title);
    if (KyFlashMovieClip* subtitle = setup.GetChild("subtitle").GetClip())
        m_subtitleDelegate->SetTarget(subtitle);
    for (int32_t k = 0; k < kRowCount; ++k)
    {
        KyMovieClipRef row = RowClip(k);
        row.GotoFrame(kRowHidden, true);
        row.GetChild("cost").GotoFrame(1, true);
        row.GetChild("icon").GotoLabel("unknown", true);
        if (KyFlashMovieClip* place = row.GetChild("label").GetClip(); place != nullptr && m_rowLabelDelegates[k] != nullptr)
            m_rowLabelDelegates[k]->SetTarget(place);
    }
    for (int32_t m = 0; m < kMonitorCount; ++m)
    {
        // Every monitor is freed here, so that UpdateMonitorUsers below can seat the present users
        // again from the first monitor on.
        m_monitors[m] = UserMonitor();
        MonitorClip(m).GotoFrame(kMonitorGone, true);
    }
    m_screen.GetChild("divingboard").GotoFrame(1, true);
    m_screen.GetChild("exitanim").GotoFrame(1, true);
    KyMovieClipRef minimap = m_screen.GetChild("minimap");
    for (int32_t b = 0; b < 9; ++b)
    {
        char name[24];
        std::snprintf(name, sizeof(name), "bonusbox%d", int(b));
        minimap.GetChild(name).SetVisible(false);
    }
    // The refreshes come last: they need the new screen, and UpdateRows overrides the hidden
    // frames set above with the state held in m_rows.
    m_showingReady = false;
    RefreshBossMission();
    UpdateMonitorUsers();
    UpdateRows();
}

void KyMothershipLicenseV3MenuItem::ShowReady()
{
    if (m_screen.IsEmpty())
        return;
    // The set-up's texts give way to the two of the ready screen.
    DetachTexts();
    // The status and title texts are emptied as well as detached, so no line of the set-up is left
    // in the subtitle delegate.
    m_titleText.Clear();
    m_subtitleLines.clear();
    ShowSubtitleLines();
    m_screen.GotoLabel("ready", true);
    m_nextMissionText = "ksiMothershipLicenseNextMission";
    m_readyText = "ksiMothershipLicenseReady";
    m_nextMissionDelegate->SetText(m_nextMissionText.CStr(), true);
    m_readyDelegate->SetText(m_readyText.CStr(), true);
    if (KyFlashMovieClip* next = m_screen.FindByPath("nextmission").GetClip())
        m_nextMissionDelegate->SetTarget(next);
    if (KyFlashMovieClip* ready = m_screen.FindByPath("ready").GetClip())
        m_readyDelegate->SetTarget(ready);
    m_showingReady = true;
}

void KyMothershipLicenseV3MenuItem::RefreshBossMission()
{
    // The sign shows the boss unknown until the host's map names one; the
    // number is the host's count of boss missions.
    KyMovieClipRef boss = m_screen.FindByPath("minimap.boss");
    // Both frames are defaults that stay if there is no host profile. The boss sign also stays
    // unknown when there is no playlist, no entry for the boss or an empty icon name.
    boss.GotoFrame(kBossUnknownFrame, true);
    KyMovieClipRef mission = boss.GetChild("mission");
    mission.GotoFrame(kMaxMissionFrame, true);
    const KyGameUserProfile* host = KyGameUserProfileUtils::GetHostGameUserProfile();
    if (host == nullptr)
        return;
    const KyGameUserNodeMapInfo& info = host->GetNodeMapInfo();
    // The boss of the host's map, by the sign of its playlist's boss entry.
    if (const KyLevelPlaylist* playlist = KyLevelUtils::GetHostLevelPlaylist())
    {
        const int32_t index = KyNodeMapMenuUtils::GetBossIndex(info.m_bossMissionInfo, playlist->GetBossSettings());
        // The index is checked at both ends, since the lookup may give a negative one or one past
        // the list.
        if (index >= 0 && size_t(index) < playlist->GetBossSettings().size())
        {
            const char* sign = playlist->GetBossSettings()[size_t(index)].minimapBossIcon.CStr();
            if (sign[0] != '\0')
                boss.GotoLabel(sign, true);
        }
    }
    const int32_t number = info.m_bossMissionInfo.bossMissions;
    // Frames count from 1, so a count of n stands on frame n + 1: 0 gives frame 1, 7 gives frame
    // 8, and 99 or more gives frame 100. A negative count is shown as 0.
    mission.GotoFrame(number < 0 ? uint16_t(1) : uint16_t(std::min<int32_t>(number + 1, kMaxMissionFrame)), true);
}

void KyMothershipLicenseV3MenuItem::UnbindScene()
{
    DetachTexts();
    // The minimap's blocks are drawn in the screen's cells.
    ClearMiniMap();
    for (UserMonitor& monitor : m_monitors)
        monitor = UserMonitor();
    m_screen = KyMovieClipRef();
}

// The clip is looked up on each call instead of being stored, so it matches the frame the screen
// is on at that moment.
KyMovieClipRef KyMothershipLicenseV3MenuItem::RowClip(int32_t row) const
{
    char name[24];
    std::snprintf(name, sizeof(name), "row%d", int(row));
    return m_screen.GetChild("setup").GetChild(name);
}

KyMovieClipRef KyMothershipLicenseV3MenuItem::MonitorClip(int32_t monitor) const
{
    char name[24];
    std::snprintf(name, sizeof(name), "monitor%d", int(monitor));
    return m_screen.GetChild(name);
}

// Starts a fresh offer: the terminal is idle again, no row is bought, and just the first is face
// up. With two ids, rows 0 and 1 get them and the rows after hold kNoItem. If the list is empty,
// the first row stays face down too. It may run before a screen is bound, since BindScreenClip
// calls UpdateRows again.
void KyMothershipLicenseV3MenuItem::SetLicenseOffer(const std::vector<uint32_t>& itemIds)
{
    m_state = kStateIdle;
    for (int32_t i = 0; i < kRowCount; ++i)
    {
        LicenseRow& row = m_rows[i];
        row.purchased = false;
        row.itemId = i < int32_t(itemIds.size()) ? itemIds[size_t(i)] : kNoItem;
        row.revealed = i == 0 && row.itemId != kNoItem;
    }
    RefreshBossMission();
    UpdateRows();
}

// Null stands for three cases alike: no settings, an empty row, or an id the settings do not know.
// Callers have to allow for it.
const KyMothershipPurchaseItemV3* KyMothershipLicenseV3MenuItem::FindItem(uint32_t id) const
{
    return m_settings != nullptr && id != kNoItem ? m_settings->FindPurchaseItemV3(id) : nullptr;
}

bool KyMothershipLicenseV3MenuItem::HasNodeMapModifier(const KyMothershipPurchaseItemV3& item)
{
    return std::any_of(item.effects.begin(), item.effects.end(),
                       [](const KyMothershipPurchaseEffect& e) { return e.type == kEffectNodeMapModifier; });
}

// Brings the row clips in line with m_rows and the users' choices. It has to be called after a
// change to either; methods such as ReserveNextRow change the rows without calling it.
void KyMothershipLicenseV3MenuItem::UpdateRows()
{
    if (m_screen.IsEmpty())
        return;
    for (int32_t k = 0; k < kRowCount; ++k)
    {
        const LicenseRow& row = m_rows[k];
        const bool chosen = IsRowChosen(k);
        // Bought outranks revealed, because a bought row stays marked as revealed as well.
        const uint16_t frame = row.purchased  ? (chosen ? kRowBoughtChosen : kRowBought)
                               : row.revealed ? (chosen ? kRowRevealedFocused : kRowRevealed)
                                              : (chosen ? kRowHiddenChosen : kRowHidden);
        KyMovieClipRef clip = RowClip(k);
        // The frame is set only when it differs, so a refresh does not start the row's clip over.
        // A new frame may bring a new cost clip, which is therefore set again.
        if (clip.GetCurrentFrame() != frame)
        {
            clip.GotoFrame(frame, true);
            clip.GetChild("cost").GotoFrame(1, true);
        }
        UpdateRowLabel(k, frame);
        const KyMothershipPurchaseItemV3* item = FindItem(row.itemId);
        // An empty target is what removes the head from a row that is not bought.
        UpdateHeadPreview(k, row.purchased ? clip.GetChild("headpreview") : KyMovieClipRef());
        KyMovieClipRef icon = clip.GetChild("icon");
        if (item == nullptr || !row.revealed)
            icon.GotoLabel("unknown", true);
        else if (!icon.GotoLabel(item->icon.CStr(), true))
            icon.GotoLabel("unknown", true);
    }
}

void KyMothershipLicenseV3MenuItem::UpdateRowLabel(int32_t row, uint16_t frame)
{
    KyMenuItemMarqueeLabel* label = m_rowLabels[row].Get();
    if (label == nullptr)
        return;
    // The row may just have changed its frame and with it the clip at this place, so the target is
    // taken anew.
    if (m_rowLabelDelegates[row] != nullptr)
        if (KyFlashMovieClip* place = RowClip(row).GetChild("label").GetClip())
            m_rowLabelDelegates[row]->SetTarget(place);
    // A chosen card's name keeps the colour of its state.
    const int32_t state = frame == kRowBoughtChosen ? kRowBought : frame == kRowHiddenChosen ? kRowHidden : frame;
    // The clamp keeps the index within the four colours whatever the frame is.
    label->SetColorTransform(KyColorTransform::FromRGBA32(kRowColours[std::clamp<int32_t>(state, 1, 4) - 1]));
    const LicenseRow& shown = m_rows[row];
    const KyMothershipPurchaseItemV3* item = FindItem(shown.itemId);
    if (item == nullptr || !shown.revealed)
    {
        const char* unknown = KyGetLocalizedText("ksiMothershipLicenseV3Unkown");
        label->SetText(unknown != nullptr ? unknown : "");
        FitRowLabel(*label, kRowLabelWidth);
        return;
    }
    // The design files' names may lie past the string-id table: the key
    // answers for either.
    const char* key = KyLocalizationUtils::GetStringIdKey(item->displayName);
    const char* name = key != nullptr ? KyGetLocalizedText(key) : nullptr;
    label->SetText(name != nullptr ? name : "");
    if (shown.purchased)
    {
        label->SetWidth(kBoughtRowLabelWidth);
        label->SetPosition(kBoughtRowLabelX, 0.0f);
    }
    else
    {
        label->SetWidth(kRowLabelWidth);
        label->SetPosition(kRowLabelX, 0.0f);
    }
    // The fit comes after the text and the box are set, since it measures the text just given
    // against the width for this state.
    FitRowLabel(*label, shown.purchased ? kBoughtRowLabelWidth : kRowLabelWidth);
}

// --- Choosing a card --------------------------------------------------------------------------

int32_t KyMothershipLicenseV3MenuItem::GetNextRow() const
{
    // Purchases fill the rows without gaps, so the first row not bought is the one for sale; -1
    // means that all are bought.
    for (int32_t k = 0; k < kRowCount; ++k)
        if (!m_rows[k].purchased)
            return k;
    return -1;
}

// m_chosenRows is indexed by user, not by monitor. A choice counts only while its user has the
// focus, and several users may share a row.
bool KyMothershipLicenseV3MenuItem::IsRowChosen(int32_t row) const
{
    for (int32_t user = 0; user < kMonitorCount; ++user)
        if (m_chosenRows[user] == row && IsFocusedBy(user))
            return true;
    return false;
}

void KyMothershipLicenseV3MenuItem::AddFocusUser(int32_t user, int32_t direction)
{
    KyMenuItem::AddFocusUser(user, direction);
    // A user who already has a choice keeps it when he is given the focus again.
    if (user < 0 || user >= kMonitorCount || m_chosenRows[user] >= 0)
        return;
    const int32_t next = GetNextRow();
    // The cursor starts on the card for sale, or on the last row when everything is bought.
    m_chosenRows[user] = next >= 0 ? next : kRowCount - 1;
    UpdateRows();
}

void KyMothershipLicenseV3MenuItem::RemoveFocusUser(int32_t user)
{
    KyMenuItem::RemoveFocusUser(user);
    if (user < 0 || user >= kMonitorCount || m_chosenRows[user] < 0)
        return;
    m_chosenRows[user] = -1;
    UpdateRows();
}

bool KyMothershipLicenseV3MenuItem::OnNavigate(int32_t user, int32_t direction)
{
    // Direction 0 goes up and 1 goes down; other directions are not handled here.
    if (m_state == kStateMissionStarting || user < 0 || user >= kMonitorCount || m_chosenRows[user] < 0 ||
        (direction != 0 && direction != 1))
        return false;
    // The choice stops at both ends and does not wrap. From row 0, up gives row 0 again, and the
    // call reports false because nothing moved.
    const int32_t row = std::clamp(m_chosenRows[user] + (direction == 0 ? -1 : 1), 0, kRowCount - 1);
    if (row == m_chosenRows[user])
        return false;
    m_chosenRows[user] = row;
    KyLog(kLogStatus, g_logChannelDefault, "KyMothershipLicenseV3MenuItem::OnNavigate", "User %d chooses licence row %d",
          user, row);
    UpdateRows();
    return true;
}

bool KyMothershipLicenseV3MenuItem::SetChosenRow(int32_t user, int32_t row)
{
    // Takes a row directly instead of a direction. As in OnNavigate, the user must already have a
    // choice, and picking the same row again reports false.
    if (m_state == kStateMissionStarting || user < 0 || user >= kMonitorCount || m_chosenRows[user] < 0 || row < 0 ||
        row >= kRowCount || row == m_chosenRows[user])
        return false;
    m_chosenRows[user] = row;
    UpdateRows();
    return true;
}

// --- Purchases -------------------------------------------------------------------------------

bool KyMothershipLicenseV3MenuItem::CanUserPurchase(int32_t user) const
{
    // The last row alone tells whether all are bought, because the rows are bought in order.
    if (m_state == kStateMissionStarting || m_rows[kRowCount - 1].purchased)
        return false;
    const KyGameUserProfile* profile = LockboxUserProfile(m_users, user);
    // The coin check applies to a user whose profile is found; without a profile there is no
    // balance to hold against him.
    return profile == nullptr || profile->m_mothershipCoins != 0;
}

// Marks the next row as bought and turns the one after it up, before any coin or effect is
// handled, so that a second request in the meantime gets the following row. The caller passes the
// returned index to ApplyPurchase; -1 means there is nothing left. The screen is not refreshed
// here.
int32_t KyMothershipLicenseV3MenuItem::ReserveNextRow()
{
    for (int32_t k = 0; k < kRowCount; ++k)
    {
        if (m_rows[k].purchased)
            continue;
        m_rows[k].purchased = true;
        if (k + 1 < kRowCount)
            m_rows[k + 1].revealed = true;
        return k;
    }
    return -1;
}

// Carries out the purchase of a row: charge, effects, icon, reward progress, then display. It does
// not check the order or the balance again, so CanUserPurchase and ReserveNextRow belong before
// it. It returns false, with nothing changed, for a row out of range or without a known item.
bool KyMothershipLicenseV3MenuItem::ApplyPurchase(int32_t user, int32_t row)
{
    if (row < 0 || row >= kRowCount)
        return false;
    const KyMothershipPurchaseItemV3* item = FindItem(m_rows[row].itemId);
    if (item == nullptr)
        return false;
    LicenseRow& bought = m_rows[row];
    if (KyGameUserProfile* profile = LockboxUserProfile(m_users, user))
    {
        // The balance is capped before the coin is taken, and 0 stays 0: taking one from an
        // unsigned 0 would wrap round to a huge balance.
        profile->m_mothershipCoins = std::min<uint64_t>(profile->m_mothershipCoins, KyGameUserProfile::kMaxMothershipCoins);
        if (profile->m_mothershipCoins > 0)
            --profile->m_mothershipCoins;
        // The lifetime count stops at its highest value instead of starting again from 0.
        if (profile->m_lifetimeStats.mothershipCoinsSpent != ~uint64_t(0))
            ++profile->m_lifetimeStats.mothershipCoinsSpent;
        profile->SetDirty(true);
        // Kept for UpdateHeadPreview, which finds the buyer's look by this id.
        bought.buyer = profile->m_uuid;
        bought.buyerValid = true;
    }
    KyUuid identity;
    if (m_hooks.identity != nullptr)
        m_hooks.identity(m_hooks.object, user, identity);
    if (m_hooks.pendingResults != nullptr)
        m_hooks.pendingResults(m_hooks.object);
    ApplyEffects(*item, user, row);
    AddPurchaseItemBonusIcon(row);
    // Every current player's reward track advances by the coin spent.
    KyGameUserProfileUtils::ApplyMothershipCoinCustomRewardForCurrentUsers(m_settings, 1);
    KyLog(kLogStatus, g_logChannelDefault, "KyMothershipLicenseV3MenuItem::ApplyPurchase",
          "User %d bought licence row %d (%s)", user, row, item->idName.CStr());
    bought.purchased = true;
    // The next row is turned up only if the offer has an item for it.
    if (row + 1 < kRowCount && m_rows[row + 1].itemId != kNoItem)
        m_rows[row + 1].revealed = true;
    // Whoever had chosen the card just bought now has the next one.
    for (int32_t& chosen : m_chosenRows)
        if (chosen == row && row + 1 < kRowCount)
            chosen = row + 1;
    // All seated users are refreshed, not just the buyer, since the coin moved everyone's track.
    // This must precede UpdateCoinBars, which draws from the values worked out here.
    for (int32_t m = 0; m < kMonitorCount; ++m)
        if (m_monitors[m].user != -1)
            UpdateNextReward(m);
    UpdateRows();
    UpdateCoinBars();
    return true;
}

// Applies an item's effects in their listed order. Currency goes to all current users, a boost
// slot to the buyer, and a node-map modifier is stored until GetNodeMapModifiers is asked for it.
// Effects of other types are passed over. Each status message replaces the one before, so the last
// one set remains on the screen.
void KyMothershipLicenseV3MenuItem::ApplyEffects(const KyMothershipPurchaseItemV3& item, int32_t user, int32_t row)
{
    const size_t count = std::min<size_t>(item.effects.size(), kMaxEffects);
    if (item.effects.size() > count)
        KyLog(kLogWarning, g_logChannelDefault, "KyMothershipLicenseV3MenuItem::ApplyPurchase",
              "Purchase item %s has %u effects; those beyond %d are skipped", item.idName.CStr(),
              uint32_t(item.effects.size()), kMaxEffects);
    for (size_t i = 0; i < count; ++i)
    {
        const KyMothershipPurchaseEffect& effect = item.effects[i];
        if (effect.type == kEffectAddCurrency)
        {
            KyGameUserProfileUtils::AddCurrencyToCurrentUsers(effect.amount);
            ShowStatusMessage("ksiLicenseMenuAddingCurrency", kStatusSeconds);
            // An amount of 400 still gets the short burst; 401 gets the long one.
            const float seconds = effect.amount <= 400 ? 2.0f : 4.0f;
            for (CoinBurst& burst : m_bursts)
            {
                // A time left below zero marks a free slot. If none is free, the currency has
                // still been paid; just the burst and its hook call are left out.
                if (burst.timeLeft >= 0.0f)
                    continue;
                // The spawn timer starts at 100, far above the 0.1 s threshold, so the first coin
                // comes out on the first update instead of one interval later.
                burst = {seconds, 100.0f, row, effect.amount};
                ++m_coinsInFlight;
                if (m_hooks.coins != nullptr)
                    m_hooks.coins(m_hooks.object, m_coinsInFlight, effect.amount, seconds);
                break;
            }
        }
        else if (effect.type == kEffectNodeMapModifier)
        {
            NodeMapModifier record;
            record.modIdHash = effect.modifierId;
            record.ruleIdHash = effect.ruleId;
            record.guideIdHash = effect.guideId;
            record.param0 = effect.param0;
            record.string0 = effect.string0;
            m_modifiers.push_back(record);
        }
        else if (effect.type == kEffectBoostSlot)
        {
            if (KyGameUserProfile* profile = LockboxUserProfile(m_users, user))
                KyGameUserProfileUtils::UnlockBoostSlot(*profile, 1);
            ShowStatusMessage("ksiLicenseMenuUnlockingBoostSlot", kStatusSeconds);
        }
    }
}

// Gives a bought item with a node-map modifier the next free box on the minimap. False means that
// no icon was added, which is normal for items without such an effect.
bool KyMothershipLicenseV3MenuItem::AddPurchaseItemBonusIcon(int32_t row)
{
    const KyMothershipPurchaseItemV3* item = row >= 0 && row < kRowCount ? FindItem(m_rows[row].itemId) : nullptr;
    if (item == nullptr || !HasNodeMapModifier(*item))
        return false;
    if (m_bonusIcons >= kMaxBonusIcons)
    {
        KyLog(kLogWarning, g_logChannelDefault, "KyMothershipLicenseV3MenuItem::AddPurchaseItemBonusIcon",
              "Cannot show visual purchase effect because max number has been reached");
        return false;
    }
    // The boxes are filled from 0 in the order of purchase, so m_bonusIcons is both the count and
    // the index of the next box.
    char box[24];
    std::snprintf(box, sizeof(box), "bonusbox%d", int(m_bonusIcons));
    KyMovieClipRef bonus = m_screen.GetChild("minimap").GetChild(box);
    bonus.SetVisible(true);
    bonus.GetChild("icon").GotoLabel(item->icon.CStr(), true);
    ++m_bonusIcons;
    return true;
}

void KyMothershipLicenseV3MenuItem::GetNodeMapModifiers(std::vector<NodeMapModifier>& out) const
{
    // The modifiers are appended; whatever the caller already has in the list stays.
    out.insert(out.end(), m_modifiers.begin(), m_modifiers.end());
}

void KyMothershipLicenseV3MenuItem::ShowStatusMessage(const char* textId, float seconds)
{
    m_statusText = textId;
    // A new message restarts the time, so it gets its full span even if another was still showing.
    m_statusTime = seconds;
    m_subtitleLines = {m_statusText};
    ShowSubtitleLines();
}

// --- Input -----------------------------------------------------------------------------------

bool KyMothershipLicenseV3MenuItem::OnAcceptSelection(int32_t user)
{
    if (m_state == kStateMissionStarting)
        return true;
    const int32_t monitor = FindMonitor(user);
    // While the user's own monitor is playing a reward, his press is refused with a sound, so a
    // further purchase cannot cut the animation short.
    if (monitor != -1 && m_monitors[monitor].state == kMonitorReward &&
        MonitorClip(monitor).GetChild("anim").IsPlaying())
    {
        KyMenuUtils::PlayMenuSound(7);
        return true;
    }
    // Only the next card can be bought: a chosen bought or face-down card
    // is refused, and the screen says why.
    const int32_t chosen = GetChosenRow(user);
    const int32_t next = GetNextRow();
    // With row 0 bought, row 1 is for sale: choosing row 0 gives the bought message, and a row
    // past 1 gives the in-order one. A user without a choice, or a list with everything bought,
    // goes on to the hook below.
    if (chosen >= 0 && next >= 0 && chosen != next)
    {
        KyMenuUtils::PlayMenuSound(7);
        ShowStatusMessage(m_rows[chosen].purchased ? "ksiMothershipLicenseV3RowBought" : "ksiMothershipLicenseV3InOrder",
                          kStatusSeconds);
        KyLog(kLogStatus, g_logChannelDefault, "KyMothershipLicenseV3MenuItem::OnAcceptSelection",
              "User %d cannot buy licence row %d: row %d is the next", user, chosen, next);
        return true;
    }
    // The purchase itself is the owner's decision. The branches after this one just explain a
    // refusal, the full list being tested before the missing coin because CanUserPurchase is false
    // for both.
    if (m_hooks.accept != nullptr && m_hooks.accept(m_hooks.object, user))
        KyMenuUtils::PlayMenuSound(5);
    else if (m_rows[kRowCount - 1].purchased)
        ShowStatusMessage("ksiMothershipLicenseV3AllBought", kStatusSeconds);
    else if (!CanUserPurchase(user))
        // The owner refused it (with its sound): the screen says why.
        ShowStatusMessage("ksiMothershipLicenseV3NeedCoin", kStatusSeconds);
    return true;
}

bool KyMothershipLicenseV3MenuItem::OnBack(int32_t user)
{
    (void)user;
    if (m_state != kStateMissionStarting)
        KyMenuUtils::PlayMenuSound(6);
    return true;
}

bool KyMothershipLicenseV3MenuItem::OnRPadLeft(int32_t user)
{
    if (m_state == kStateMissionStarting)
        return true;
    if (m_hooks.rightPadLeft != nullptr && m_hooks.rightPadLeft(m_hooks.object, user))
        KyMenuUtils::PlayMenuSound(5);
    return true;
}

// --- Monitors --------------------------------------------------------------------------------

int32_t KyMothershipLicenseV3MenuItem::FindMonitor(int32_t user) const
{
    // A negative user is ruled out because free monitors hold -1: a search for -1 would otherwise
    // find an empty monitor.
    for (int32_t m = 0; m < kMonitorCount; ++m)
        if (user >= 0 && m_monitors[m].user == user)
            return m;
    return -1;
}

// Seats users who are present but have no monitor. Those already seated keep theirs, so monitor
// and user numbers can differ: if user 2 is the only one present, he gets monitor 0.
void KyMothershipLicenseV3MenuItem::UpdateMonitorUsers()
{
    if (m_users == nullptr)
        return;
    for (int32_t user = 0; user < 4; ++user)
    {
        if (!IsPresent(m_users->GetActiveGameUser(user)) || FindMonitor(user) != -1)
            continue;
        for (int32_t m = 0; m < kMonitorCount; ++m)
        {
            if (m_monitors[m].user != -1)
                continue;
            m_monitors[m].user = user;
            SetMonitorState(m, kMonitorPresent);
            UpdateNextReward(m);
            break;
        }
    }
    UpdateCoinBars();
}

void KyMothershipLicenseV3MenuItem::ShowMonitorReward(int32_t user, int32_t kind, const KyInventoryItem*)
{
    const int32_t monitor = user >= 0 && user < 4 ? FindMonitor(user) : -1;
    if (monitor < 0 || MonitorClip(monitor).IsEmpty())
        return;
    // The state goes first, as it moves the monitor to the frame whose animation is then started.
    // PostTick returns the monitor to its normal state when the animation ends.
    SetMonitorState(monitor, kMonitorReward);
    m_monitors[monitor].rewardKind = kind;
    MonitorClip(monitor).GetChild("anim").GotoAndPlay(1);
}

void KyMothershipLicenseV3MenuItem::SetMonitorState(int32_t monitor, uint16_t state)
{
    m_monitors[monitor].state = state;
    KyMovieClipRef clip = MonitorClip(monitor);
    // A monitor already on the frame is left alone, so its clip is not started over.
    if (clip.GetCurrentFrame() != state)
        clip.GotoFrame(state, true);
}

void KyMothershipLicenseV3MenuItem::UpdateNextReward(int32_t monitor)
{
    UserMonitor& record = m_monitors[monitor];
    // Cleared first, so that each early return leaves an empty bar and no reward kind.
    record.progress = record.span = 0;
    record.rewardKind = -1;
    KyGameUserProfile* profile = LockboxUserProfile(m_users, record.user);
    if (profile == nullptr || m_settings == nullptr)
        return;
    const uint64_t used = profile->m_lifetimeStats.mothershipCoinProgress;
    uint64_t previous = 0;
    uint64_t next = 0;
    int32_t kind = -1;
    KyInventoryItem item;
    if (!LockboxNextCoinReward(m_settings, *profile, previous, next, kind, item))
        return;
    // Progress is measured from the previous reward, not from zero. With rewards at 10 and 25
    // coins and 16 used, this gives 6 of 15.
    record.progress = used - previous;
    record.span = next - previous;
    record.rewardKind = kind;
}

uint16_t KyMothershipLicenseV3MenuItem::CoinBarFrame(uint64_t progress, uint64_t span)
{
    const float ratio = span == 0 ? 0.0f : std::clamp(float(double(progress) / double(span)), 0.0f, 1.0f);
    // The bar's timeline runs backwards: empty is frame 99 and full is frame 1. 6 of 15 is 0.4, so
    // 99 - 39.2 = 59.8, cut to frame 59. A span of 0 counts as empty, which also avoids a division
    // by zero.
    return uint16_t(std::trunc(99.0f - ratio * 98.0f));
}

void KyMothershipLicenseV3MenuItem::UpdateCoinBars()
{
    for (int32_t m = 0; m < kMonitorCount; ++m)
        MonitorClip(m).GetChild("player.coin.bar")
            .GotoFrame(CoinBarFrame(m_monitors[m].progress, m_monitors[m].span), true);
}

// --- The frame -------------------------------------------------------------------------------

void KyMothershipLicenseV3MenuItem::PostTick(float dt, bool paused)
{
    // Runs first, so users who have left lose their monitor and focus before the steps below go
    // through the monitors.
    UpdateEngagement();
    for (const KySmartPointer<KyMenuItemMarqueeLabel>& label : m_rowLabels)
        if (label.Get() != nullptr)
            label->Tick(dt);
    // The bought rows' heads follow their buyers' look.
    for (int32_t k = 0; k < kRowCount; ++k)
        if (m_headPreviews[k] != nullptr)
            UpdateHeadPreview(k, RowClip(k).GetChild("headpreview"));
    // A granted reward's animation over, the monitor shows the next one.
    for (int32_t m = 0; m < kMonitorCount; ++m)
    {
        if (m_monitors[m].state != kMonitorReward)
            continue;
        const KyMovieClipRef anim = MonitorClip(m).GetChild("anim");
        // A missing animation counts as finished; otherwise the monitor would stay in the reward
        // state.
        if (anim.IsEmpty() || anim.GetCurrentFrame() >= anim.GetTotalFrames())
        {
            SetMonitorState(m, kMonitorPresent);
            UpdateNextReward(m);
            UpdateCoinBars();
        }
    }
    TickMiniMap(dt);
    UpdateMissionFlow(dt);
    UpdateCoinBursts(dt, paused);
    UpdateCheckmarks();
    // On expiry the prompt returns. StartMission empties the prompt, so a message that runs out
    // after that leaves a blank line and not an invitation to buy.
    if (m_statusTime > 0.0f)
    {
        m_statusTime -= dt;
        if (m_statusTime <= 0.0f)
        {
            m_statusTime = 0.0f;
            m_statusText.Clear();
            m_subtitleLines = {m_promptText};
            ShowSubtitleLines();
        }
    }
}

// Hangs the monitor's checkmark on the player's entity or takes it off. Having a parent is itself
// the shown state, so no separate flag is kept.
void KyMothershipLicenseV3MenuItem::SetCheckmark(int32_t user, bool shown)
{
    const int32_t monitor = FindMonitor(user);
    KyMovieClipObject* clip = monitor >= 0 ? m_checkmarks[monitor].Get() : nullptr;
    if (clip == nullptr)
        return;
    // The clip leaves its old parent in both cases, so it is not attached twice.
    if (KyDisplayNodeObject* parent = clip->GetParent())
        parent->RemoveChild(clip);
    if (!shown)
        return;
    // If the player has no entity yet, the clip stays without a parent, and UpdateCheckmarks tries
    // again on the next tick.
    if (KyEntity* alien = KyGameEntityUtils::GetPlayerEntity(user))
    {
        KyMovieClipRef(clip->GetClip(), clip).GotoAndPlay(1);
        alien->AddChild(clip, 0);
    }
}

void KyMothershipLicenseV3MenuItem::UpdateCheckmarks()
{
    if (m_hooks.ready == nullptr)
        return;
    for (int32_t m = 0; m < kMonitorCount; ++m)
    {
        KyMovieClipObject* clip = m_checkmarks[m].Get();
        if (m_monitors[m].user == -1 || clip == nullptr)
            continue;
        const bool ready = m_hooks.ready(m_hooks.object, m_monitors[m].user);
        const bool shown = clip->GetParent() != nullptr;
        // Called only on a change; doing it each tick would start the animation over and over.
        if (ready != shown)
            SetCheckmark(m_monitors[m].user, ready);
        // It pops in once and rests on its last frame.
        KyMovieClipRef mark(clip->GetClip(), clip);
        if (mark.IsPlaying() && mark.GetCurrentFrame() >= mark.GetTotalFrames())
            mark.GotoFrame(mark.GetTotalFrames(), true);
    }
}

void KyMothershipLicenseV3MenuItem::UpdateEngagement()
{
    bool engaged = false;
    for (int32_t user = 0; user < kMaxUsers; ++user)
        engaged = engaged || IsFocusedBy(user);
    // The intro plays when the terminal goes from no focused user to at least one, not for each
    // further user.
    if (engaged && !m_engaged)
        m_screen.GetChild("exitanim").GotoAndPlayLabel("intro");
    m_engaged = engaged;
    bool changed = false;
    for (int32_t m = 0; m < kMonitorCount; ++m)
    {
        const int32_t user = m_monitors[m].user;
        // Without a user manager nobody can be shown to be present, so every seated user is
        // treated as gone.
        if (user < 0 || (m_users != nullptr && IsPresent(m_users->GetActiveGameUser(user))))
            continue;
        // The focus is removed while the user's number is still known; the monitor is freed after
        // that and can be given to somebody else.
        RemoveFocusUser(user);
        SetMonitorState(m, kMonitorGone);
        m_monitors[m].user = -1;
        changed = true;
    }
    if (changed)
    {
        UpdateCoinBars();
        UpdateRows();
    }
}

void KyMothershipLicenseV3MenuItem::UpdateMissionFlow(float dt)
{
    // The hook is asked on each idle tick. When it agrees, the flow goes straight on below in the
    // same tick.
    if (m_state == kStateIdle && m_hooks.startMission != nullptr && m_hooks.startMission(m_hooks.object))
        StartMission();
    if (m_state != kStateMissionStarting)
        return;
    UpdateCountdown(dt);
    if (m_users == nullptr)
        return;
    if (m_users->IsHost())
    {
        // The host repeats the broadcast for as long as the mission is starting; on the receiving
        // side OnNodeMapInfo takes just the first one.
        m_broadcastTimer += dt;
        if (m_broadcastTimer >= kBroadcastSeconds)
        {
            m_broadcastTimer = 0.0f;
            if (m_hooks.broadcastNodeMap != nullptr)
                m_hooks.broadcastNodeMap(m_hooks.object);
        }
    }
    // After the countdown the hook is called on every tick for each local user, so it must
    // tolerate being told the same thing again.
    if (!m_countdownDone || m_hooks.userReady == nullptr)
        return;
    for (int32_t user = 0; user < 4; ++user)
        if (LockboxIsLocalGameUser(m_users->GetActiveGameUser(user)))
            m_hooks.userReady(m_hooks.object, user);
}

void KyMothershipLicenseV3MenuItem::StartMission()
{
    if (m_state == kStateMissionStarting)
        return;
    // This state closes navigation, purchases and the accept button. It is left through
    // SetLicenseOffer.
    m_state = kStateMissionStarting;
    m_nodeMapInfoReceived = false;
    m_countdownStep = 0;
    m_countdownRow = -1;
    m_countdownEffect = -1;
    m_countdownTimer = m_startDelay = m_effectTimer = 0.0f;
    // The countdown does not run yet: UpdateCountdown waits until the node map has been received.
    m_countdownDone = false;
    if (m_hooks.pendingResults != nullptr)
        m_hooks.pendingResults(m_hooks.object);
    // The first broadcast of the node map goes 0.2 s later.
    m_broadcastTimer = kFirstBroadcastTimer;
    SetTitle("ksiMothershipLicenseV3MissionStarting");
    // Emptied so that an expiring status message cannot bring the purchase prompt back during the
    // start.
    m_promptText.Clear();
    m_subtitleLines.clear();
    ShowSubtitleLines();
    for (int32_t m = 0; m < kMonitorCount; ++m)
        if (m_monitors[m].user != -1)
            SetMonitorState(m, kMonitorMissionStarting);
    m_screen.GetChild("exitanim").GotoAndPlayLabel("outro");
}

void KyMothershipLicenseV3MenuItem::OnNodeMapInfo(const KyGameUserNodeMapInfo& info)
{
    // Just the first map of a start is taken. A repeated broadcast would otherwise reset the delay
    // and hold up the countdown.
    if (m_state != kStateMissionStarting || m_nodeMapInfoReceived)
        return;
    m_nodeMapInfo = info;
    m_nodeMapInfoReceived = true;
    // Any running status message is ended here; if it expired later, PostTick would overwrite the
    // effect lines set below.
    m_statusText.Clear();
    m_statusTime = 0.0f;
    // The coming map, as the node map will lay it out, on the minimap.
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    const KyLevelPlaylistLibrary* library = design != nullptr ? design->GetLevelPlaylistLibrary() : nullptr;
    const KyLevelPlaylist* playlist = library != nullptr ? library->GetPlaylistById(info.m_versionHashId) : nullptr;
    // If the map's playlist id is not known, the host's own playlist is used. Without either, the
    // minimap is left as it is and the countdown still goes ahead.
    if (playlist == nullptr)
        playlist = KyLevelUtils::GetHostLevelPlaylist();
    if (playlist != nullptr)
    {
        KyNodeMapSummary grid;
        // The armoured and boss signs are left off this map.
        const auto bossesAndArmoured = [](const char* label, const char* sub) {
            const auto left = [](const char* name) {
                return name != nullptr && (std::strcmp(name, "armored") == 0 || std::strcmp(name, "boss") == 0);
            };
            return left(label) || left(sub);
        };
        KyNodeMapMenuUtils::BuildNodeMapSummary(playlist, info, grid, bossesAndArmoured);
        BuildMiniMap(grid, playlist);
    }
    SetEffectLines();
    m_countdownDone = false;
    // The positive delay is also the signal for StepCountdown to pick the first row once it has
    // run down.
    m_startDelay = kStartDelaySeconds;
}

void KyMothershipLicenseV3MenuItem::SetEffectLines()
{
    // One line per node-map modifier effect of the bought rows, in row and
    // effect order; at most as many as the subtitle holds.
    m_subtitleLines.clear();
    for (const LicenseRow& row : m_rows)
    {
        // Bought rows have no gaps, so the first one not bought ends the list.
        if (!row.purchased)
            break;
        const KyMothershipPurchaseItemV3* item = FindItem(row.itemId);
        if (item == nullptr)
            continue;
        const size_t count = std::min<size_t>(item->effects.size(), kMaxEffects);
        // EffectLine counts with the same order, row skipping and effect cap. If one of the two
        // changes, the other has to follow, or the highlight lands on the wrong line.
        for (size_t i = 0; i < count; ++i)
            if (item->effects[i].type == kEffectNodeMapModifier && m_subtitleLines.size() < kMaxSubtitleLines)
                m_subtitleLines.push_back(item->effects[i].text);
    }
    m_subtitleDelegate->SetHighlightedLine(-1);
    ShowSubtitleLines();
}

int32_t KyMothershipLicenseV3MenuItem::EffectLine(int32_t row, int32_t effect) const
{
    // The lines are the bought rows' node-map effects in order.
    int32_t line = 0;
    for (int32_t r = 0; r < kRowCount && m_rows[r].purchased; ++r)
    {
        const KyMothershipPurchaseItemV3* item = FindItem(m_rows[r].itemId);
        if (item == nullptr)
            continue;
        const size_t count = std::min<size_t>(item->effects.size(), kMaxEffects);
        for (size_t i = 0; i < count; ++i)
            if (item->effects[i].type == kEffectNodeMapModifier)
            {
                if (r == row && (effect < 0 || int32_t(i) == effect))
                    return line < kMaxSubtitleLines ? line : -1;
                ++line;
            }
    }
    return -1;
}

// Gives the index of the row's next modifier effect past the given one; -1 starts from the
// beginning. A row that is out of range or not bought, or has no further modifier, gives -1, so
// callers may pass kRowCount.
int32_t KyMothershipLicenseV3MenuItem::NextModifierEffect(int32_t row, int32_t after) const
{
    const KyMothershipPurchaseItemV3* item =
        row >= 0 && row < kRowCount && m_rows[row].purchased ? FindItem(m_rows[row].itemId) : nullptr;
    const int32_t count = item != nullptr ? int32_t(std::min<size_t>(item->effects.size(), kMaxEffects)) : 0;
    for (int32_t i = std::max(after + 1, 0); i < count; ++i)
        if (item->effects[size_t(i)].type == kEffectNodeMapModifier)
            return i;
    return -1;
}

// Makes a row the current one in the countdown and highlights its first modifier. kRowCount, which
// stands for no further row, clears the highlight and shows no effect.
void KyMothershipLicenseV3MenuItem::SelectEffectRow(int32_t row)
{
    m_countdownRow = row;
    m_countdownTimer = 0.0f;
    m_effectTimer = 0.0f;
    m_countdownEffect = NextModifierEffect(row, -1);
    m_subtitleDelegate->SetHighlightedLine(m_countdownEffect >= 0 ? EffectLine(row, m_countdownEffect) : -1);
    if (m_countdownEffect >= 0)
        ShowEffect(row, m_countdownEffect);
}

void KyMothershipLicenseV3MenuItem::UpdateCountdown(float dt)
{
    if (!m_nodeMapInfoReceived || m_countdownDone)
        return;
    // False means the start delay is still running and no effect has been chosen yet, so there are
    // no icons to update.
    if (!StepCountdown(dt))
        return;
    // The shown effects' icons and their flourishes.
    UpdateTargetIcons();
    UpdateFlourishes();
}

// Advances the countdown by one frame. With modifiers on rows 0 and 2, the steps go to row 0, row
// 2 and then no row twice: 2 + 2 + 0.5 + 0.5 = 5 seconds after the delay. Without modifiers the
// four short steps take 2 seconds.
bool KyMothershipLicenseV3MenuItem::StepCountdown(float dt)
{
    KyMovieClipRef setup = m_screen.GetChild("setup");
    // Step 0, during the delay, and step 1 both show the first label; steps 2 to 4 show the
    // others.
    setup.GotoLabel(kCountdownLabels[std::clamp(m_countdownStep - 1, 0, 3)], true);
    auto rowHasModifiers = [&](int32_t row) {
        if (row < 0 || row >= kRowCount || !m_rows[row].purchased)
            return false;
        const KyMothershipPurchaseItemV3* item = FindItem(m_rows[row].itemId);
        return item != nullptr && HasNodeMapModifier(*item);
    };
    // Rows without modifiers are skipped, and kRowCount is the answer when none is left;
    // rowHasModifiers turns that into a short step.
    auto nextRow = [&](int32_t after) {
        for (int32_t row = after + 1; row < kRowCount; ++row)
            if (rowHasModifiers(row))
                return row;
        return kRowCount;
    };
    if (m_startDelay > 0.0f)
    {
        m_startDelay -= dt;
        if (m_startDelay > 0.0f)
            return false;
        m_startDelay = 0.0f;
        SelectEffectRow(nextRow(-1));
        m_countdownStep = 1;
    }
    const float step = rowHasModifiers(m_countdownRow) ? kModifierStepSeconds : kStepSeconds;
    m_countdownTimer += dt;
    if (m_countdownTimer < step)
    {
        // The row's node-map effects take their turns over its step, each
        // for an equal share of the step; the last stays highlighted.
        const KyMothershipPurchaseItemV3* item =
            m_countdownRow >= 0 && m_countdownRow < kRowCount ? FindItem(m_rows[m_countdownRow].itemId) : nullptr;
        const size_t effects = item != nullptr ? item->effects.size() : 0;
        if (effects == 0)
            return true;
        m_effectTimer += dt;
        // With two effects on the item, each share is 1 second, so the highlight moves on halfway
        // through the step. With one, the share is the whole step and there is nothing to move to.
        if (m_effectTimer < kModifierStepSeconds / float(effects))
            return true;
        const int32_t next = NextModifierEffect(m_countdownRow, m_countdownEffect);
        if (next < 0)
            return true;
        m_countdownEffect = next;
        m_effectTimer = 0.0f;
        m_subtitleDelegate->SetHighlightedLine(EffectLine(m_countdownRow, next));
        ShowEffect(m_countdownRow, next);
        return true;
    }
    m_countdownTimer = 0.0f;
    // The count is raised before the test, so the fourth step runs its full time and the fifth
    // ends the countdown.
    if (++m_countdownStep > kCountdownSteps)
    {
        // Set once per start; it stops UpdateCountdown and lets UpdateMissionFlow report the local
        // users as ready.
        m_countdownDone = true;
        m_subtitleDelegate->SetHighlightedLine(-1);
        ShowReady();
        return true;
    }
    SelectEffectRow(nextRow(m_countdownRow));
    return true;
}

void KyMothershipLicenseV3MenuItem::UpdateCoinBursts(float dt, bool paused)
{
    // A pause freezes the bursts where they are; the other parts of PostTick do not look at this
    // flag.
    if (paused)
        return;
    for (CoinBurst& burst : m_bursts)
    {
        if (burst.timeLeft < 0.0f)
            continue;
        burst.timeLeft -= dt;
        if (burst.timeLeft <= 0.0f)
        {
            // The count drops before the hook is called, so the hook gets the number of bursts
            // still running; amount and time of 0 mark an end.
            --m_coinsInFlight;
            if (m_hooks.coins != nullptr)
                m_hooks.coins(m_hooks.object, m_coinsInFlight, 0, 0.0f);
            // Frees the slot for ApplyEffects, which looks for a negative time.
            burst.timeLeft = -1.0f;
            continue;
        }
        // No coin is spawned in the last half second, though the burst still counts as in flight.
        // A burst of 2 seconds therefore spawns for about 1.5, one coin every 0.1 s or so.
        if (burst.timeLeft <= 0.5f)
            continue;
        burst.spawnTimer += dt;
        // The timer is not reset while the screen is missing, so a coin comes out as soon as there
        // is one again.
        if (burst.spawnTimer < 0.1f || m_screen.IsEmpty())
            continue;
        burst.spawnTimer = 0.0f;
        // One coin out of the bought row's icon.
        char name[24];
        std::snprintf(name, sizeof(name), "row%d", int(burst.row));
        Math::KyVector3 position;
        m_screen.GetChild("setup").GetChild(name).GetChild("icon").GetWorldPosition(position);
        if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        {
            KyEntityMessage spawn(kMsgSpawnCoin);
            spawn.SetArgument<Math::KyVector3>(position);
            entities->SendMsgToSubscribers(spawn);
        }
    }
}
