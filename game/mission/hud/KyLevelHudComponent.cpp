/*
 * Builds a level's HUD on one entity, refreshes it every frame and takes it down again.
 * PostInitialize resets the state, makes the clips and subscribes to messages before it announces
 * the HUD. Tick then applies the hide counts and attaches the texts to their anchors, while
 * OnPostTick runs the timers, prompts and banners and redraws the counters marked dirty. PreRender
 * and PostRender draw what the display tree does not: the top bar, the panels and the letterbox. A
 * clip may be absent, so its handle is tested before use. RemoveEntity detaches the texts before
 * it releases the clips they follow.
 */
#include "game/mission/hud/KyLevelHudComponent.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstring>
#include <new>

#include "engine/anim/KyInputStream.h"
#include "engine/core/KyEngine.h"
#include "engine/core/KyLocalizationUtils.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/KyOutputStream.h"
#include "engine/render/KyLayerManager.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyRenderUtils.h"
#include "engine/ui/KyMenuBase.h"
#include "engine/ui/KyMenuManager.h"
#include "game/online/KyGameServices.h"
#include "game/mission/hud/IKyPromptBox.h"
#include "game/mission/hud/KyLevelHudComponent_local.h"

namespace
{
constexpr int32_t kHudLayer = 3;  // "layerhud"
constexpr int32_t kHudTextDepth = 101;
constexpr uint32_t kHudLetterboxColour = 0x000000FFu;
constexpr uint32_t kHudRussian = 16;

// The labels of the HUD's numbers and meters: small white words with a dark
// edge, each printed on its anchor of the animation file (the score's and the
// coins' end where their digits end, under them; the timer's centred under
// it; the panels' right of their meters).
constexpr uint32_t kHudLabelColour = 0xFFFFFFFFu;
constexpr float kHudLabelScale = 0.42f;
constexpr float kHudPanelLabelScale = 0.36f;
constexpr float kHudLabelOutline = 0.2f;
constexpr float kHudLabelWidth = 120.0f;
constexpr float kHudPanelLabelWidth = 88.0f;
constexpr int32_t kHudLabelRight = 0;
constexpr int32_t kHudLabelLeft = 1;
constexpr int32_t kHudLabelCentre = 2;
struct KyHudLabel
{
    const char* key;
    const char* anchor;
    int32_t alignment;
};
// The row order is shared with m_barLabels, with the first three names of m_barLabelNames and with
// labelShown in Tick: 0 score, 1 time, 2 coins. Reordering the rows alone would hide the wrong
// word.
constexpr KyHudLabel kHudBarLabels[] = {
    {"ksiHUDScoreLabel", "scorelabel", kHudLabelRight},
    {"ksiHUDTimeLabel", "timerlabel", kHudLabelCentre},
    {"ksiHUDCoinsLabel", "currencylabel", kHudLabelRight},
};
// The panels' anchors are children of the panel's "phud".
constexpr KyHudLabel kHudPanelLabels[] = {
    {"ksiHUDHealthLabel", "healthlabel", kHudLabelLeft},
    {"ksiHUDAmmoLabel", "ammolabel", kHudLabelLeft},
    {"ksiHUDGrenadesLabel", "grenadelabel", kHudLabelLeft},
    {"ksiHUDLivesLabel", "liveslabel", kHudLabelLeft},
};
// After the bar labels' anchors in the bar's kept label names.
constexpr int32_t kHudModifiersName = 3;

// The ids are hashed from the names at compile time, so a misspelt name still builds and just
// yields an id that its subscribers do not listen for.
constexpr uint32_t kMsgInformNumHudObjectiveIcons = KyHash::Compute("InformNumHudObjectiveIcons");
constexpr uint32_t kMsgRequestIsBonusLevel = KyHash::Compute("RequestIsBonusLevel");
constexpr uint32_t kMsgRequestIsCheckpointLevel = KyHash::Compute("RequestIsCheckpointLevel");
constexpr uint32_t kMsgInformLevelHudInitialized = KyHash::Compute("InformLevelHudInitialized");
constexpr uint32_t kMsgRequestEnableLevelMusic = KyHash::Compute("RequestEnableLevelMusic");

const char* const kHudCurrencyDigits[] = {"ones",        "tens",        "hundreds",        "thousands",
                                       "tenthousands", "hundredthousands", "millions", "tenmillions",
                                       "hundredmillions", "billions", "tenbillions"};

// The centre comes from the view's size at the moment of the call, (640, 360) for 1280 x 720. A
// clip placed here does not follow a later change of size by itself.
void HudPlaceAtCentre(KyMovieClipObject* node)
{
    node->SetPositionXYZ(
        Math::KyVector3(KyLevelHudLocal::ScreenWidth() * 0.5f, KyLevelHudLocal::ScreenHeight() * 0.5f, 0.0f));
}

// A banner: stops on its last frame, hidden until shown, in the HUD layer.
void HudSetUpBanner(KyMovieClipHandle& handle, const char* name, int32_t playMode)
{
    // The handle stays empty when the animation has no clip of this name. The banner is then
    // skipped here, and CreateClips logs the missing name once all banners have been tried.
    KyMovieClipHandle::NewMovieClip(handle, name);
    KyMovieClipObject* node = handle.Get();
    if (node == nullptr)
        return;
    node->GotoAndStop(1, true);
    HudPlaceAtCentre(node);
    node->SetPlayMode(playMode);
    node->SetActive(false);
    node->SetVisible(false);
    KyLevelHudLocal::AddToHudLayer(node, kHudTextDepth);
}

// The layer needs the node, so it must be taken out before the handle lets go of it.
void HudReleaseFromLayer(KyMovieClipHandle& handle)
{
    KyLevelHudLocal::RemoveFromHudLayer(handle.Get());
    handle.Release();
}

// A clip that hangs under a parent has to leave it as it is released. An empty handle, or a clip
// that was never attached, has no parent to leave and is only released.
void HudReleaseChild(KyMovieClipHandle& handle)
{
    if (handle.Get() != nullptr && handle.Get()->GetParent() != nullptr)
        handle.RemoveFromParentAndRelease();
    else
        handle.Release();
}

// Copies the bits rather than converting the number: 0x3F800000 becomes 1.0f. Any bit pattern gets
// through, infinities and NaNs included, which is why FromSnapshot tests the result.
float HudReadFloatBits(uint32_t bits)
{
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// The inverse of HudReadFloatBits: 1.0f becomes 0x3F800000. A plain cast to an integer would lose
// the fraction of a time.
uint32_t HudFloatBits(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}
}  // namespace

namespace KyLevelHudLocal
{
// Falls back to 1280 without an engine or while the view has no positive width, so the layout has
// a usable size at any time.
float ScreenWidth()
{
    const KyEngine* engine = KyEngine::GetInstance();
    return engine != nullptr && engine->GetGameViewWidth() > 0 ? float(engine->GetGameViewWidth()) : 1280.0f;
}

// The height falls back on its own, apart from the width: a view of 1920 x 0 is laid out as 1920 x
// 720.
float ScreenHeight()
{
    const KyEngine* engine = KyEngine::GetInstance();
    return engine != nullptr && engine->GetGameViewHeight() > 0 ? float(engine->GetGameViewHeight()) : 720.0f;
}

// Gives an empty reference for a null node. ChildFrame and ChildVisible pass their call on to the
// result without testing it, so callers may hand them a bar that was not made.
KyMovieClipRef Child(KyMovieClipObject* node, const char* name)
{
    return node != nullptr ? node->GetChildByName(name) : KyMovieClipRef();
}

void ChildFrame(KyMovieClipObject* node, const char* name, uint16_t frame)
{
    Child(node, name).GotoFrame(frame, true);
}

void ChildVisible(KyMovieClipObject* node, const char* name, bool visible) { Child(node, name).SetVisible(visible); }

// The position starts at the origin, so the result is defined even if the clip writes nothing into
// it. The depth is dropped.
Math::KyVector2 ScreenPosition(const KyMovieClipRef& clip)
{
    Math::KyVector3 position(0.0f, 0.0f, 0.0f);
    clip.GetWorldPosition(position);
    return Math::KyVector2(position.x, position.y);
}

// Without a layer manager the node is left unattached. RemoveFromHudLayer recognises that case
// later by the missing parent.
void AddToHudLayer(KyDisplayNodeObject* node, int32_t depth)
{
    if (KyLayerManager* layers = KyGameServices::Get().m_layerManager; layers != nullptr && node != nullptr)
        layers->AddToLayer(kHudLayer, node, depth);
}

void RemoveFromHudLayer(KyDisplayNodeObject* node)
{
    if (node == nullptr || node->GetParent() == nullptr)
        return;
    // The layer manager can be gone before the HUD is. The node is then taken from its parent
    // directly, so that no parent keeps a clip whose handle is about to be released.
    if (KyLayerManager* layers = KyGameServices::Get().m_layerManager)
        layers->RemoveFromLayer(kHudLayer, node);
    else
        node->GetParent()->RemoveChild(node);
}

// For announcements only: the message ends with this call, so an answer written into it is lost. A
// request that needs its answer builds its own message, as PostInitialize does.
void Broadcast(uint32_t id)
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage message(id);
        entities->SendMsgToSubscribers(message);
    }
}
}  // namespace KyLevelHudLocal

using namespace KyLevelHudLocal;

KY_DEFINE_TYPE_RECORD(KyLevelHudComponent, KyComponentBase::GetStaticType())

KyLevelHudComponent::KyLevelHudComponent(int32_t priority) : KyComponentBase(priority)
{
    // Only room to start with; the vector may grow past four. It holds pointers, so growing does
    // not move the entries themselves.
    m_modifiers.reserve(4);
    const bool russian = KyLocalizationUtils::GetLanguageId() == kHudRussian;
    // The strings given to SetText are dictionary keys. The texts have no clip yet at this point;
    // AttachTexts and AttachLabels look for the anchors once the clips exist.
    m_missionCompleteText.SetText("ksiHUDMissionComplete", true);
    m_missionCompleteText.SetMaxWidth(1100.0f);
    m_missionCompleteText.SetFitVerticalShare(0.25f);
    m_missionCompleteText.SetStyle(0, 0xBE6FFCFFu, 4.987882f, 2, 0xFFFFFFFFu, 0.2f);
    if (russian)
        m_missionCompleteText.SetScaleXY(4.987882f, 4.987882f * 3.740911f);
    m_mutationUnlockedText.SetText("ksiMutationUnlocked", true);
    m_mutationUnlockedText.SetMaxWidth(1100.0f);
    m_mutationUnlockedText.SetFitVerticalShare(0.4f);
    m_mutationUnlockedText.SetStyle(0, 0x82C0FFFFu, 2.34125f, 2, 0x000000FFu, 0.2f);
    m_notEnoughRollText.SetText("ksiYouDidntRollEnough", true);
    m_notEnoughRollText.SetMaxWidth(1100.0f);
    m_notEnoughRollText.SetFitVerticalShare(0.6f);
    m_notEnoughRollText.SetStyle(0, 0x2FFF63FFu, 2.381968f, 2, 0x0D3810FFu, 0.2f);
    m_motherHintText.SetMaxWidth(900.0f);
    m_motherHintText.SetStyle(0, 0xFFFFFFFFu, 0.8f, 2, 0x000000FFu, 0.2f);
    m_strongerAgentsText.SetText("ksiHUDStrongerAgents", true);
    m_strongerAgentsText.SetMaxWidth(110.0f);
    m_strongerAgentsText.SetStyle(0, 0x436A48FFu, 0.4478914f, 2, 0x000000FFu, 0.0f);
    // The loops below index the tables by the header's counts, so a row added or removed without
    // its count stops the build instead of being skipped or read past the end. The second check
    // keeps the modifiers strip directly behind the labels in the kept names.
    static_assert(std::size(kHudBarLabels) == kBarLabelCount && std::size(kHudPanelLabels) == kPanelLabelCount);
    static_assert(kHudModifiersName == kBarLabelCount);
    // The anchors the labels follow and the modifiers strip, found every tick by their kept ids.
    m_barLabelNames = KyKeptClipNames{kHudBarLabels[0].anchor, kHudBarLabels[1].anchor, kHudBarLabels[2].anchor,
                                      "modifiers"};
    // Index 0 must stay "phud" and the anchors must follow in the order of kHudPanelLabels,
    // because AttachLabels computes its paths from these positions.
    for (KyLevelHudPlayerPanel& panel : m_panels)
        panel.m_labelNames = KyKeptClipNames{"phud", kHudPanelLabels[0].anchor, kHudPanelLabels[1].anchor,
                                             kHudPanelLabels[2].anchor, kHudPanelLabels[3].anchor};
    for (int32_t i = 0; i < kBarLabelCount; ++i)
    {
        m_barLabels[i].SetText(kHudBarLabels[i].key, true);
        m_barLabels[i].SetMaxWidth(kHudLabelWidth);
        m_barLabels[i].SetStyle(0, kHudLabelColour, kHudLabelScale, kHudBarLabels[i].alignment, 0x000000FFu,
                                kHudLabelOutline);
    }
    // A label has one owner clip at a time, so each panel needs its own set although the words are
    // the same.
    for (auto& labels : m_panelLabels)
        for (int32_t i = 0; i < kPanelLabelCount; ++i)
        {
            labels[i].SetText(kHudPanelLabels[i].key, true);
            labels[i].SetMaxWidth(kHudPanelLabelWidth);
            labels[i].SetStyle(0, kHudLabelColour, kHudPanelLabelScale, kHudLabelLeft, 0x000000FFu, kHudLabelOutline);
        }
}

// The entries and their texts are owned through raw pointers. RemoveEntity frees them too and
// clears the list, so after it this loop finds nothing and no entry is deleted twice.
KyLevelHudComponent::~KyLevelHudComponent()
{
    for (KyLevelHudModifierEntry* entry : m_modifiers)
    {
        delete entry->text;
        delete entry;
    }
    m_modifiers.clear();
}

// Gives null when memory runs out instead of throwing, so the result has to be tested.
KyComponentBase* KyLevelHudComponent::Create() { return new (std::nothrow) KyLevelHudComponent(); }

KyComponentBase* KyLevelHudComponent::Clone(const KyComponentBase* source)
{
    return KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
}

// These give null while the handle holds no clip, so callers have to test the result.
KyMovieClipObject* KyLevelHudComponent::GetObjectiveBar() const { return m_objectiveBarClip.Get(); }
KyMovieClipObject* KyLevelHudComponent::GetIntelClip() const { return m_intelClip.Get(); }
KyMovieClipObject* KyLevelHudComponent::GetGameOverClip() const { return m_gameOverClip.Get(); }
KyMovieClipObject* KyLevelHudComponent::GetWaveProgressClip() const { return m_waveProgressClip.Get(); }
KyMovieClipObject* KyLevelHudComponent::GetExtractReminderClip() const { return m_extractReminderClip.Get(); }

// The clips go to two places: the bar, the intel, the intermission and the player positions become
// children of the entity, while the banners go into the HUD layer. ReleaseClips has to use the
// matching release for each, so a clip moved from one place to the other must change there as
// well.
void KyLevelHudComponent::CreateClips()
{
    KyScopedLock lock(m_lock);
    KyEntity* entity = GetEntity();
    if (entity == nullptr)
        return;
    // Reset before the early return below, so that PostInitialize does not announce a stale count
    // when no HUD is built.
    m_numObjectiveIcons = 0;
    // Without the HUD animation (a level built without its start-up loads)
    // the level has no HUD; said once, and every use of a clip is skipped.
    if (!KyMovieClipHandle::IsExportedClip("hud.objective.bar"))
    {
        KyLog(kLogWarning, g_logChannelDefault, "KyLevelHudComponent::CreateClips",
              "the HUD animation is not loaded: the level has no HUD");
        return;
    }

    KyMovieClipHandle::NewMovieClip(m_intermissionClip, "hud.intermission");
    if (KyMovieClipObject* node = m_intermissionClip.Get())
    {
        HudPlaceAtCentre(node);
        node->SetVisible(false);
        entity->AddChild(node, 0);
    }

    KyMovieClipHandle::NewMovieClip(m_objectiveBarClip, "hud.objective.bar");
    if (KyMovieClipObject* bar = m_objectiveBarClip.Get())
    {
        // PreRender draws the bar itself, so the display tree skips it.
        bar->SetVisible(false);
        HudPlaceAtCentre(bar);
        bar->GotoAndStop(0, true);
        ChildFrame(bar, "ones", 10);
        const KyMovieClipRef top(bar->GetClip(), bar);
        // Index 0 is left visible and the loop stops three short of the end: with a count of 12 it
        // would hide 1 to 8.
        for (int32_t i = 1; i < kScoreDigitCount - 3; ++i)
            m_scoreNames.Child(top, i).SetVisible(false);
        for (const char* name : {"commathousands", "commamillions", "commabillions", "connection"})
            ChildVisible(bar, name, false);
        KyMovieClipRef currency = Child(bar, "currency");
        for (const char* name : kHudCurrencyDigits)
            currency.GetChild(name).GotoFrame(1, true);
        currency.SetVisible(true);
        SetObjectiveIconsToExtract(false);
        for (const char* name : {"loot1", "loot2", "loot3", "loot4", "multi", "horde1"})
            ChildFrame(bar, name, 1);
        // Must match the new bar, whose multiplier is visible, because Tick only acts on a
        // difference. With a stale false and a hide count of 1, Tick would see no change and the
        // multiplier would stay on screen.
        m_multiplierShown = true;
        KyMovieClipRef aggression = Child(bar, "aggression1");
        aggression.GotoFrame(100, true);
        aggression.GetChild("agglevel").GotoFrame(0, true);
        ChildVisible(bar, "modifiers", false);
        HideTimerDigits(bar);
        // The counters start from the values held, so that no digit left on
        // its first frame (a 1) shows before the first score or coin arrives.
        SetScore(m_score);
        UpdateCurrency();
        entity->AddChild(bar, 0);
    }

    KyMovieClipHandle::NewMovieClip(m_intelClip, "hud.objective.intel");
    if (KyMovieClipObject* intel = m_intelClip.Get())
    {
        ChildVisible(intel, "meter", true);
        for (const char* name : {"meter1", "meter2", "meter3"})
            ChildVisible(intel, name, false);
        intel->GotoAndStop(1, true);
        HudPlaceAtCentre(intel);
        entity->AddChild(intel, 0);
    }

    KyMovieClipHandle::NewMovieClip(m_playerPosClip, "hud.playerpos");
    if (KyMovieClipObject* positions = m_playerPosClip.Get())
    {
        positions->GotoAndStop(1, true);
        HudPlaceAtCentre(positions);
        entity->AddChild(positions, 0);
        // Without the anchors there is nowhere to put the panels.
        for (KyLevelHudPlayerPanel& panel : m_panels)
            CreatePanelClips(panel);
    }

    HudSetUpBanner(m_gameOverClip, "hud.gameover", KyMovieClipObject::kPlayHoldLastFrame);
    HudSetUpBanner(m_bonusVictoryClip, "hud.bonus.victory", KyMovieClipObject::kPlayHoldLastFrame);
    HudSetUpBanner(m_missionCompleteClip, "hud.missioncomplete", KyMovieClipObject::kPlayHoldLastFrame);
    HudSetUpBanner(m_motherTextsClip, "hud.mothertexts", KyMovieClipObject::kPlayHoldLastFrame);

    // These clips are what the HUD cannot do without: a missing one is named
    // (and every use of it is skipped), so a broken animation file shows.
    const struct
    {
        const KyMovieClipHandle* handle;
        const char* name;
    } required[] = {{&m_intelClip, "hud.objective.intel"},
                    {&m_gameOverClip, "hud.gameover"},
                    {&m_bonusVictoryClip, "hud.bonus.victory"},
                    {&m_missionCompleteClip, "hud.missioncomplete"},
                    {&m_motherTextsClip, "hud.mothertexts"}};
    // A missing clip is only reported; the HUD goes on with the others.
    for (const auto& clip : required)
        if (clip.handle->Get() == nullptr)
            KyLog(kLogError, g_logChannelDefault, "KyLevelHudComponent::CreateClips",
                  "the HUD animation has no clip '%s'", clip.name);
    // Shown in the game's start-up log, so a run tells that its level has a HUD.
    KyLog(kLogStatus, g_logChannelStartup, "KyLevelHudComponent::CreateClips", "level HUD made %d of 8 clips",
          CountClips());
}

// The order matters. The clips exist before Subscribe, so a message handler finds them, and the
// announcement goes out last, so a listener that reacts to it meets a HUD that is set up.
void KyLevelHudComponent::PostInitialize()
{
    m_waveMode = false;
    m_checkpointLevel = false;
    m_waveNumber = 1;
    m_droppedIntelPapers = 0;
    m_joinErrorPending = false;
    m_beginPromptPending = false;
    m_beginPromptDelay = 0.0f;
    m_bonusPromptPending = false;
    m_bonusPromptDelay = 0.0f;
    CreateClips();
    Subscribe(true);
    m_userManager = KyGameServices::Get().m_userManager;
    ShowLevelIntro();
    {
        KyScopedLock lock(m_lock);
        // A step of zero seconds brings the panels up to date without advancing their time.
        UpdatePanels(0.0f);
        // Makes the first OnPostTick write the lives and the loot.
        m_livesDirty = true;
        KyEntityMgr* entities = KyEntityMgr::PeekInstance();
        if (entities != nullptr)
        {
            KyEntityMessage count(kMsgInformNumHudObjectiveIcons);
            count.SetArgument(m_numObjectiveIcons);
            entities->SendMsgToSubscribers(count);
        }
    }
    // With bit 0 clear the play time stands still and the timer's word is hidden, until something
    // sets the bit.
    m_timerFlags = 0;
    m_initialFall = true;
    // A negative delay means that the wait has not begun. OnPostTick counts only from 0 upwards,
    // so the music stays off until the delay is set to 0 or more.
    m_musicDelay = -1.0f;
    // These are counts, not switches: a part shows only while its count is below 1, so two hides
    // need two releases.
    std::fill(std::begin(m_hide), std::end(m_hide), int8_t(0));
    m_playTime = 0.0f;
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        // The argument is both question and answer. It starts as false, a subscriber may overwrite
        // it during the send, and it is read straight afterwards, so silence counts as no.
        KyEntityMessage bonus(kMsgRequestIsBonusLevel);
        bonus.SetArgument(false);
        entities->SendMsgToSubscribers(bonus);
        if (bonus.GetArgument<bool>())
            StartBonusIntro();
        KyEntityMessage checkpoint(kMsgRequestIsCheckpointLevel);
        checkpoint.SetArgument(false);
        entities->SendMsgToSubscribers(checkpoint);
        if (checkpoint.GetArgument<bool>())
            m_checkpointLevel = true;
    }
    Broadcast(kMsgInformLevelHudInitialized);
}

void KyLevelHudComponent::Tick(float dt)
{
    TickPanels(dt);
    if (m_letterbox != m_letterboxTarget)
    {
        // Moves at a steady speed and is clamped to the target, so the two become exactly equal
        // and the comparison above ends the movement. From 0.9 towards 1 with a step of 0.3,
        // min(1.2, 1) gives 1; without the clamp the value would swing around the target.
        const float step = kLetterboxSpeed * dt;
        m_letterbox = m_letterbox < m_letterboxTarget ? std::min(m_letterbox + step, m_letterboxTarget)
                                                      : std::max(m_letterbox - step, m_letterboxTarget);
    }
    // The score and the loot show again (or hide) when their hide counts cross 0.
    const bool scoreShown = m_hide[kHideScore] < 1;
    if (scoreShown != m_scoreShown)
    {
        m_scoreShown = scoreShown;
        SetScore(m_score);
    }
    const bool lootShown = m_hide[kHideLoot] < 1;
    if (lootShown != m_lootShown)
    {
        m_lootShown = lootShown;
        UpdateLoot();
    }
    const bool multiplierShown = m_hide[kHideMultiplier] < 1;
    if (KyMovieClipObject* bar = m_objectiveBarClip.Get(); bar != nullptr && multiplierShown != m_multiplierShown)
    {
        m_multiplierShown = multiplierShown;
        BarChild(bar, kBarMultiplierName).SetVisible(multiplierShown);
    }
    TickDisplays(dt);
    // The strip needs at least one entry as well as a clear hide count, so an empty strip does not
    // show.
    BarLabelAnchor(kHudModifiersName).SetVisible(m_hide[kHideModifiers] <= 0 && !m_modifiers.empty());
    // The top bar's words stand and go with the numbers they name: the deck
    // and the tutorial hide the score, the timer and the coins, and no word
    // stays behind over an empty bar.
    const bool labelShown[kBarLabelCount] = {m_hide[kHideScore] < 1,
                                             m_hide[kHideTimer] < 1 && (m_timerFlags & 1) != 0,
                                             m_hide[kHideCurrency] < 1};
    for (int32_t i = 0; i < kBarLabelCount; ++i)
        BarLabelAnchor(i).SetVisible(labelShown[i]);
    // The bar is ticked after the hide counts have been applied and before the texts are attached,
    // so the anchors are looked up in the frame it has just reached.
    if (KyMovieClipObject* bar = m_objectiveBarClip.Get())
        bar->Tick(dt);
    AttachTexts();
}

void KyLevelHudComponent::AttachTexts()
{
    // The banners' clips draw no words of their own (the animation files hold
    // only shapes), so the engine prints the dictionary's text on their anchors
    // in every language, English too; otherwise the game-over band and the
    // mission-complete banner would show empty.
    KyMovieClipObject* gameOver = m_gameOverClip.Get();
    if (gameOver == nullptr)
        return;
    // Every tick: the anchors are found by their kept ids.
    KyMovieClipRef text = m_gameOverTextNames.Child(KyMovieClipRef(gameOver->GetClip(), gameOver), 0);
    // The target is set only while the text has none, so it is not set again every tick. It is
    // cleared once the anchor can no longer be found, and a later tick can attach it anew.
    if (text.IsValid() && m_notEnoughRollText.GetOwnerClip() == nullptr)
        m_notEnoughRollText.SetTarget(text.GetClip());
    else if (!text.IsValid())
        m_notEnoughRollText.SetTarget(nullptr);
    KyMovieClipObject* bar = m_objectiveBarClip.Get();
    KyMovieClipRef agents =
        bar != nullptr ? bar->GetChildByPath("aggression1.agglevel.aggtexture.strongeragents") : KyMovieClipRef();
    if (agents.IsValid() && m_strongerAgentsText.GetOwnerClip() == nullptr)
        m_strongerAgentsText.SetTarget(agents.GetClip());
    else if (!agents.IsValid())
        m_strongerAgentsText.SetTarget(nullptr);
    KyMovieClipObject* banner = m_missionCompleteClip.Get();
    KyMovieClipRef complete =
        banner != nullptr ? m_completeTextNames.Child(KyMovieClipRef(banner->GetClip(), banner), 0) : KyMovieClipRef();
    if (complete.IsValid() && m_missionCompleteText.GetOwnerClip() == nullptr)
        m_missionCompleteText.SetTarget(complete.GetClip());
    AttachLabels();
}

void KyLevelHudComponent::AttachLabels()
{
    // A delegate follows its anchor: it prints when the anchor's clip draws,
    // so a hidden counter or panel hides its label with it.
    const auto attach = [](KyScreenFontRenderDelegate& label, const KyMovieClipRef& anchor) {
        // Compares with the present anchor and not just with null, so a label moves over when its
        // panel's clip has been made anew. When nothing has changed neither branch runs, which
        // keeps the call cheap enough for every tick.
        if (anchor.IsValid() && label.GetOwnerClip() != anchor.GetClip())
            label.SetTarget(anchor.GetClip());
        else if (!anchor.IsValid() && label.GetOwnerClip() != nullptr)
            label.SetTarget(nullptr);
    };
    for (int32_t i = 0; i < kBarLabelCount; ++i)
        attach(m_barLabels[i], BarLabelAnchor(i));
    for (int32_t p = 0; p < kPanelCount; ++p)
    {
        KyMovieClipObject* hud = m_panels[p].m_hudClip.Get();
        // The path goes through "phud" at index 0 to the label's anchor at 1 + i: for i = 2 it is
        // {0, 3}, "phud" and then "grenadelabel".
        for (int32_t i = 0; i < kPanelLabelCount; ++i)
            attach(m_panelLabels[p][i], m_panels[p].m_labelNames.Path(hud, {0, 1 + i}));
    }
}

// Takes 0 to 2 for the labels and kHudModifiersName for the strip. The result is empty while there
// is no bar.
KyMovieClipRef KyLevelHudComponent::BarLabelAnchor(int32_t name)
{
    KyMovieClipObject* bar = m_objectiveBarClip.Get();
    return bar != nullptr ? m_barLabelNames.Child(KyMovieClipRef(bar->GetClip(), bar), name) : KyMovieClipRef();
}

// Has to run before the clips are released, since a label refers to the clip it follows. Running
// it twice does no harm: RemoveEntity calls it and then reaches it again through ReleaseClips.
void KyLevelHudComponent::DetachLabels()
{
    for (KyScreenFontRenderDelegate& label : m_barLabels)
        label.SetTarget(nullptr);
    for (auto& labels : m_panelLabels)
        for (KyScreenFontRenderDelegate& label : labels)
            label.SetTarget(nullptr);
}

// Returns false only without an entity. A pause stops the timers, prompts, intros and banners, but
// the panels, the connection sign, the lives and the coins are still kept current.
bool KyLevelHudComponent::OnPostTick(float dt, bool paused)
{
    if (GetEntity() == nullptr)
        return false;
    UpdatePanels(dt);
    if (!paused)
    {
        // The level music waits for the players' first landing after the level loaded.
        if (m_initialFall && m_musicDelay >= 0.0f)
        {
            m_musicDelay += dt;
            // Waits 0.2 seconds from the moment the delay became 0: with ticks of 0.1 s the second
            // one sends the request. Clearing m_initialFall makes it happen once.
            if (m_musicDelay >= 0.2f)
            {
                m_initialFall = false;
                Broadcast(kMsgRequestEnableLevelMusic);
            }
        }
        UpdateCompassVector();
        UpdateMotherTexts(dt);
        {
            KyScopedLock lock(m_lock);
            UpdateRelicReady(true);
        }
        UpdateIntros(dt);
        TickPrompts(dt);
        TickCountdown();
        TickBanners();
        // Added before UpdateLevelTimer, so the digits show the time that includes this frame.
        if ((m_timerFlags & 1) != 0)
            m_playTime += dt;
        UpdateLevelTimer();
        // The reminder shows while the game-over banner does not, until its last frame.
        if (KyMovieClipObject* reminder = m_extractReminderClip.Get())
        {
            KyMovieClipObject* gameOver = m_gameOverClip.Get();
            reminder->SetVisible(gameOver == nullptr || !gameOver->IsVisible());
            // Releasing ends the clip, so the local pointer must not be used after this call.
            if (reminder->GetCurrentFrame() >= reminder->GetFrameCount())
                ReleaseExtractReminder();
        }
    }
    UpdateConnection();
    KyScopedLock lock(m_lock);
    if (m_waveMode)
        UpdateWaveProgress();
    if (m_livesDirty)
    {
        // Cleared before the two updates, so a change reported while they run is kept for the next
        // tick instead of being wiped.
        m_livesDirty = false;
        UpdateLives();
        UpdateLoot();
    }
    // (The held coins change with a purchase too, which tells no message.)
    if (m_currencyDirty || HeldCoins() != m_shownCurrency)
    {
        UpdateCurrency();
        m_currencyDirty = false;
    }
    return true;
}

void KyLevelHudComponent::PreRender(KyRenderer* renderer, KyRenderContext* context)
{
    KyScopedLock lock(m_lock);
    // The bar is out of the display tree's walk (invisible there): draw it here, under the panels.
    if (KyMovieClipObject* bar = m_objectiveBarClip.Get())
    {
        // Visible only for its own draw. Left visible, the bar would be drawn a second time by the
        // display tree.
        bar->SetVisible(true);
        bar->Render(renderer, context);
        bar->SetVisible(false);
    }
    RenderPanels(renderer, context);
}

// Each bar is x, y, width and height. With a result of 0 the array is left unwritten, so the
// caller may read only as many rows as are returned.
int32_t KyLevelHudComponent::GetLetterboxBars(float width, float height, float (&bars)[2][4]) const
{
    // Written as a negated comparison so that a value that is not a number also gives no bars.
    if (!(m_letterbox > 0.0f))
        return 0;
    const float bar = kLetterboxHeight * m_letterbox;
    // The bars reach one pixel past the screen's edges, so no thin line shows there. With a bar
    // height of 90 on 1280 x 720 the top one covers y from -1 to 90, the bottom one 630 to 721,
    // and both x from -1 to 1281.
    const float top[4] = {-1.0f, -1.0f, width + 2.0f, bar + 1.0f};
    const float bottom[4] = {-1.0f, height - bar, width + 2.0f, bar + 1.0f};
    std::copy(std::begin(top), std::end(top), bars[0]);
    std::copy(std::begin(bottom), std::end(bottom), bars[1]);
    return 2;
}

void KyLevelHudComponent::PostRender(KyRenderer*, KyRenderContext* context)
{
    float bars[2][4];
    // Without a context the count is 0, so nothing is drawn and the unset array is not read.
    const int32_t count = context != nullptr ? GetLetterboxBars(ScreenWidth(), ScreenHeight(), bars) : 0;
    for (int32_t i = 0; i < count; ++i)
        KyRenderUtils::DrawRect(context, bars[i][0], bars[i][1], bars[i][2], bars[i][3], kHudLetterboxColour);
}

int32_t KyLevelHudComponent::CountClips() const
{
    int32_t count = 0;
    // The "of 8" in the CreateClips log is the length of this list, so the two have to change
    // together. The panels' clips, the wave progress and the extract reminder are not counted.
    for (const KyMovieClipHandle* handle : {&m_objectiveBarClip, &m_intelClip, &m_intermissionClip, &m_playerPosClip,
                                            &m_gameOverClip, &m_bonusVictoryClip, &m_missionCompleteClip,
                                            &m_motherTextsClip})
        count += handle->Get() != nullptr ? 1 : 0;
    return count;
}

// The labels let go first, because their anchors disappear with the clips.
void KyLevelHudComponent::ReleaseClips()
{
    DetachLabels();
    HudReleaseChild(m_intermissionClip);
    HudReleaseChild(m_objectiveBarClip);
    HudReleaseChild(m_playerPosClip);
    HudReleaseChild(m_intelClip);
    HudReleaseFromLayer(m_gameOverClip);
    HudReleaseFromLayer(m_bonusVictoryClip);
    HudReleaseFromLayer(m_missionCompleteClip);
    HudReleaseFromLayer(m_motherTextsClip);
    ReleaseExtractReminder();
    HudReleaseChild(m_waveProgressClip);
    for (KyLevelHudPlayerPanel& panel : m_panels)
    {
        HudReleaseChild(panel.m_hudClip);
        HudReleaseChild(panel.m_reloadClip);
        HudReleaseChild(panel.m_ringClip);
        for (KyLevelHudModIcon& icon : panel.m_modIcons)
            HudReleaseChild(icon.clip);
        HudReleaseChild(panel.m_relicIconClip);
        HudReleaseChild(panel.m_relicReadyClip);
    }
}

void KyLevelHudComponent::RemoveEntity()
{
    {
        KyScopedLock lock(m_lock);
        // Unsubscribes before anything is taken apart, so no message reaches a HUD that is half
        // released.
        Subscribe(false);
        m_missionCompleteText.SetTarget(nullptr);
        m_mutationUnlockedText.SetTarget(nullptr);
        m_notEnoughRollText.SetTarget(nullptr);
        m_strongerAgentsText.SetTarget(nullptr);
        m_motherHintText.SetTarget(nullptr);
        DetachLabels();
        DestroyIntro(m_levelIntro);
        DestroyIntro(m_bonusIntro);
        // Lifts the blocks this HUD may have set; one left behind would keep the game from pausing
        // with nobody left to clear it.
        SetPauseBlock(kPauseBlockBeginPrompt | kPauseBlockBonusPrompt | kPauseBlockJoinError, false);
        if (KyMenuManager* menus = KyMenuManager::PeekInstance())
        {
            // An open prompt must not answer a HUD that is gone.
            if (auto* prompt = dynamic_cast<IKyPromptBox*>(menus->FindRegisteredMenu("PromptMenu")))
                prompt->ForgetInvoker(this);
            // Only a prompt on top is closed. One that lies under another menu stays open, but it
            // has already forgotten this HUD.
            if (menus->IsMenuOnTop("PromptMenu"))
                menus->RemoveMenu("PromptMenu");
        }
        ReleaseClips();
        for (KyLevelHudModifierEntry* entry : m_modifiers)
        {
            delete entry->text;
            delete entry;
        }
        // Leaves the destructor nothing to delete a second time.
        m_modifiers.clear();
    }
    // Called after the block above has ended, so the base class runs without this component's lock
    // held.
    KyComponentBase::RemoveEntity();
}

void KyLevelHudComponent::SetHordeTimer(float seconds)
{
    // Only a real change marks the snapshot, so setting the same time again causes no sending.
    if (seconds != m_hordeTimer)
        m_snapshotDirty = true;
    m_hordeTimer = seconds;
}

// Frame 2 is the running alarm and frame 1 the resting one, which CreateClips also starts from.
void KyLevelHudComponent::StartHordeAlarm(bool start) { ChildFrame(m_objectiveBarClip.Get(), "horde1", start ? 2 : 1); }

// In mode 1 an unchanged state writes nothing and still returns true, so true does not mean that
// bytes were written. Other modes write regardless of the flag. False means the component has no
// serial to be addressed by.
bool KyLevelHudComponent::ToSnapshot(KyOutputStream& stream, int32_t mode)
{
    if (mode == 1 && !m_snapshotDirty)
        return true;  // nothing changed: nothing to send
    if (GetSerial() == 0)
        return false;
    stream.WriteU8(uint8_t(GetSerial()));
    // The play time travels along but does not mark the snapshot by itself when OnPostTick
    // advances it. The two times must stay in the order FromSnapshot reads them; it starts at the
    // play time, so the serial byte has to be consumed before it is called.
    stream.WriteU32(HudFloatBits(m_playTime));
    stream.WriteU32(HudFloatBits(m_hordeTimer));
    m_snapshotDirty = false;
    return true;
}

bool KyLevelHudComponent::FromSnapshot(KyInputStream& stream)
{
    // Both values are read before either is tested, so a refused snapshot has still consumed its
    // bytes and has changed nothing here.
    const float playTime = HudReadFloatBits(stream.ReadU32());
    const float hordeTimer = HudReadFloatBits(stream.ReadU32());
    // A peer's values drive the timer digits and the alarm: nothing that is not a number gets there.
    if (!std::isfinite(playTime) || !std::isfinite(hordeTimer))
        return false;
    // Kept because the alarm reacts to the change, not to the value. From -1 to 30 it starts and
    // from 30 to -1 it stops, while from 30 to exactly 0 neither branch runs and it stays as it
    // was.
    const float old = m_hordeTimer;
    m_playTime = playTime;
    // Assigned directly and not through SetHordeTimer, so a received value does not mark this
    // side's snapshot for sending.
    m_hordeTimer = hordeTimer;
    if (old <= 0.0f && hordeTimer > 0.0f)
        StartHordeAlarm(true);
    else if (old >= 0.0f && hordeTimer < 0.0f)
        StartHordeAlarm(false);
    // Bit 0 lets OnPostTick advance the play time and Tick show the timer's word, so accepting a
    // snapshot also sets the timer going on this side.
    m_timerFlags |= 3;
    return true;
}
