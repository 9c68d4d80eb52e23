// The results screen's texts: the team texts, the continue prompt and the
// world rank.
#include "game/menus/KyPostLevelV2Menu.h"

#include "game/menus/KyPostLevelV2Menu_local.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/input/KyGameUserBase.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/ui/KyMenuItemImage.h"
#include "game/menus/KyPostLevelDigits.h"
#include "game/menus/KyPostLevelV2UserMenuItem.h"
#include "engine/core/KyLocalizationManager.h"
#include "engine/input/KyInputActionNames.h"
#include "engine/render/KyScreenFont.h"
#include "engine/render/KyScreenFontMgr.h"
#include "engine/ui/KyMenuItemButtonHelp.h"
#include "engine/ui/KyMenuItemLabel.h"
#include "engine/ui/KyDisplayNodeRenderDelegate.h"
#include "game/menus/setup/KyPlayerSetupDuvevMenuItem.h"
#include "engine/anim/KyParticleUtil.h"
#include "engine/render/KyCameraOrthographic.h"
#include "engine/render/KyLayer.h"
#include "engine/ui/KyMenuLayerRenderer.h"
#include "game/components/KyGameLayerManager.h"

// --- the team texts, the continue prompt and the world rank ---
namespace
{
constexpr uint32_t kResultsGold = 0xFFA231FFu;
constexpr uint32_t kResultsViolet = 0xBE6FFCFFu;
constexpr uint32_t kResultsPaleYellow = 0xFFF77DFFu;
constexpr float kResultsSmallScale = 0.610761f;
constexpr float kResultsTitleScale = 1.4658264f;
constexpr float kResultsBestScale = 0.9975763f;
constexpr float kResultsCountScale = 0.8550654f;
constexpr float kResultsHintWidth = 340.0f;
// A hint this wide or wider takes the hint clip's wide frame.
constexpr float kResultsWideHint = 219.7f;
constexpr float kResultsPromptWidth = 165.0f;
constexpr const char* kResultsGlobalRankKey = "ksiPostGameGlobalRank";
// The outcome over the score: red for a lost level, green for a won one.
constexpr uint32_t kResultsFailedRed = 0xFF4C4CFFu;
constexpr uint32_t kResultsWonGreen = 0x5CE65CFFu;
constexpr float kResultsOutcomeScale = 1.1f;
// The outcome's widest, left of the score's digits inside the panel (a
// longer translation is scaled down to it).
constexpr float kResultsOutcomeWidth = 280.0f;
// The widest of each reward's label: their centres stand 248 apart, so two
// labels this wide keep 12 between them (a longer translation is scaled
// down to it).
constexpr float kResultsRewardLabelWidth = 236.0f;

struct ResultsTextStyle
{
    const char* clip;  // path in the results clip
    const char* key;
    uint32_t colour;
    float scale;
    int32_t alignment;
};

// In the order of the screen's text members. Alignments as the screen font's:
// 0 ends the text at its clip, 1 starts it there, 2 centres it (the world
// rank's title starts right of the globe, the best marker's text right of
// its star).
constexpr ResultsTextStyle kResultsTextStyles[KyPostLevelV2Menu::kResultTextCount] = {
    {"score.globalranktxt", kResultsGlobalRankKey, kResultsGold, kResultsSmallScale, 1},
    {"score.scoretxt", "ksiPostGameScore", kResultsViolet, kResultsTitleScale, 2},
    {"score.best.besttxt", "ksiPostGameBestScore", kResultsPaleYellow, kResultsBestScale, 1},
    {"loot.rewardstxt", "ksiPostGameRewards", kResultsGold, kResultsTitleScale, 2},
    {"loot.lootboxestxt", "ksiPostGameLootBoxes", KyPostLevelStyle::kWhite, kResultsCountScale, 2},
    {"loot.mctxt", "ksiPostGameMothershipCoins", KyPostLevelStyle::kWhite, kResultsCountScale, 2},
    {"loot.hint.label", "ksiPostGameHideoutLabel", kResultsGold, kResultsSmallScale, 2},
    {"score.outcometxt", "ksiPostGameLevelComplete", kResultsWonGreen, kResultsOutcomeScale, 2},
    {"loot.lootcounttxt", "", KyPostLevelStyle::kWhite, kResultsCountScale, 2},
    {"loot.mccounttxt", "", KyPostLevelStyle::kWhite, kResultsCountScale, 2},
};
}  // namespace

KyMovieClipObject* KyPostLevelV2Menu::GetResultsClipObject() const
{
    return m_resultsItem.Get() != nullptr ? m_resultsItem->GetClip() : nullptr;
}

KyMovieClipRef KyPostLevelV2Menu::ResultsClip(const char* path) const
{
    KyMovieClipObject* clip = m_resultsItem.Get() != nullptr ? m_resultsItem->GetClip() : nullptr;
    return clip != nullptr ? clip->GetChildByPath(path) : KyMovieClipRef();
}

void KyPostLevelV2Menu::CreateResultTexts()
{
    for (int32_t i = 0; i < kResultTextCount; ++i)
    {
        const ResultsTextStyle& style = kResultsTextStyles[i];
        auto* text = new KyScreenFontRenderDelegate();
        text->SetStyle(0, style.colour, style.scale, style.alignment, KyPostLevelStyle::kOutline,
                       KyPostLevelStyle::kOutlineWidth);
        if (i == kOutcomeText && m_results.missionFailed)
            text->SetStyle(0, kResultsFailedRed, style.scale, style.alignment, KyPostLevelStyle::kOutline,
                           KyPostLevelStyle::kOutlineWidth);
        text->SetText(i == kOutcomeText && m_results.missionFailed ? "ksiPostGameLevelFailed" : style.key,
                      style.key[0] != '\0');
        if (i == kHideoutText)
            text->SetMaxWidth(kResultsHintWidth);
        if (i == kOutcomeText)
            text->SetMaxWidth(kResultsOutcomeWidth);
        if (i == kLootBoxesText || i == kCoinsText)
            text->SetMaxWidth(kResultsRewardLabelWidth);
        text->SetTarget(ResultsClip(style.clip).GetClip());
        m_resultTexts[i] = text;
    }
    m_continuePrompt = new KyMenuItemButtonHelp(KyInputActionNames::kMenuSelect, 0, nullptr, nullptr);
    m_continuePrompt->SetTextKey("ksiPostGameContinue");
    m_continuePrompt->SetLabelAlignment(0);
    m_continuePrompt->SetMaxWidth(kResultsPromptWidth);
    // A tap on the prompt is the tapping user's accept.
    m_continuePrompt->SetTapCallback(&KyPostLevelV2Menu::AcceptQuery, this);
    if (KyMenuItemLabel* label = m_continuePrompt->GetLabel())
    {
        label->SetScale(kResultsCountScale, kResultsCountScale);
        label->SetRenderOverride(KyPostLevelStyle::kOutline, KyPostLevelStyle::kOutlineWidth);
        label->Refresh();
    }
    m_continuePrompt->SetVisible(false);
    AddItem(m_continuePrompt.Get());
}

void KyPostLevelV2Menu::DestroyResultTexts()
{
    for (KyScreenFontRenderDelegate*& text : m_resultTexts)
    {
        if (text != nullptr)
            text->SetTarget(nullptr);
        delete text;
        text = nullptr;
    }
    if (m_continuePrompt.Get() != nullptr)
    {
        RemoveItem(m_continuePrompt.Get());
        m_continuePrompt->Destroy();
        m_continuePrompt = nullptr;
    }
}

// A reward with nothing to draw (no boxes, no coins) says so with its count.
void KyPostLevelV2Menu::ShowRewardCount(int32_t index, uint32_t count)
{
    KyScreenFontRenderDelegate* text = m_resultTexts[index];
    if (text == nullptr)
        return;
    text->SetText(count == 0 ? "0" : "", false);
}

void KyPostLevelV2Menu::ShowContinuePrompt(bool shown)
{
    if (m_continuePrompt.Get() != nullptr)
        m_continuePrompt->SetVisible(shown);
}

bool KyPostLevelV2Menu::IsContinuePromptShown() const
{
    return m_continuePrompt.Get() != nullptr && m_continuePrompt->IsVisible();
}

// The hint takes the hint clip's wide frame when its text is too wide for
// the narrow one; the label moves to that frame's own label clip.
void KyPostLevelV2Menu::UpdateHintLabel()
{
    KyMovieClipRef hint = ResultsClip("loot.hint");
    KyScreenFontRenderDelegate* label = m_resultTexts[kHideoutText];
    if (hint.IsEmpty() || label == nullptr)
        return;
    uint16_t wanted = 1;
    const KyLocalizationManager* strings = KyLocalizationManager::PeekInstance();
    const char* text = strings != nullptr ? strings->GetString("ksiPostGameHideoutLabel") : nullptr;
    KyScreenFontBounds bounds;
    if (const KyScreenFontMgr* fonts = KyScreenFontMgr::PeekInstance(); fonts != nullptr && text != nullptr &&
        fonts->GetTextWidth(0, text, label->GetScaleX(), label->GetScaleY(), false, bounds))
        wanted = bounds.m_width >= kResultsWideHint ? 2 : 1;
    if (hint.GetCurrentFrame() == wanted)
        return;
    hint.GotoFrame(wanted, true);
    label->SetTarget(nullptr);
    label->SetTarget(hint.GetChild("label").GetClip());
}

// The prompt stands at the results clip's continue caption, or off the view.
void KyPostLevelV2Menu::PlaceContinuePrompt()
{
    if (m_continuePrompt.Get() == nullptr)
        return;
    const KyMovieClipRef caption = ResultsClip("continueprompt.continuetxt");
    if (caption.IsEmpty())
    {
        m_continuePrompt->SetPosition(-1000.0f, -1000.0f);
        return;
    }
    Math::KyVector3 at;
    caption.GetWorldPosition(at);
    m_continuePrompt->SetPosition(at.x, at.y);
}

// The team's world rank, when the leaderboard answered one: its title, its
// digits and the globe; the crown only for the first place.
void KyPostLevelV2Menu::UpdateGlobalRank()
{
    const KyMovieClipRef score = ResultsClip("score");
    if (score.IsEmpty())
        return;
    KyMovieClipRef rank = score.GetChild("rank");
    const bool ranked = m_globalRankValid && m_globalRank != 0;
    KyScreenFontRenderDelegate* title = m_resultTexts[kGlobalRankText];
    if (title != nullptr && (title->GetTextKey() == KyHash(kResultsGlobalRankKey)) != ranked)
        title->SetText(ranked ? kResultsGlobalRankKey : "", ranked);
    if (ranked)
    {
        const uint64_t shown = std::min(m_globalRank, KyPostLevelDigits::kMaxShown);
        rank.GotoFrame(uint16_t(KyPostLevelDigits::CountDigits(shown)), true);
        KyPostLevelDigits::Show(rank, shown);
    }
    rank.SetVisible(ranked);
    score.GetChild("world").SetVisible(ranked);
    score.GetChild("crown").SetVisible(ranked && m_globalRank == 1);
}

// --- the aliens standing on the team's results ---
KyPlayerSetupDuvevMenuItem* KyPostLevelV2Menu::GetPreviewCharacter(int32_t slot) const
{
    return slot >= 0 && slot < 4 ? m_previewItems[slot].Get() : nullptr;
}

// Each present user with a profile takes the next preview place "duvev" p,
// dressed as the profile and lying dead when the user died in the level.
void KyPostLevelV2Menu::CreatePreviewCharacters()
{
    KyGameUserManagerBase* users = GetUserManager();
    if (users == nullptr || m_resultsItem.Get() == nullptr || m_resultsItem->GetClip() == nullptr)
        return;
    int32_t slot = 0;
    for (int32_t u = 0; u < 4 && u < users->GetUserCount(); ++u)
    {
        const KyGameUserBase* user = users->GetActiveGameUser(u);
        if (((m_results.presentUserMask >> u) & 1u) == 0 || user == nullptr || user->m_profile == nullptr)
            continue;
        KySmartPointer<KyPlayerSetupDuvevMenuItem> preview = KyPostLevelV2UserMenuItem::CreatePreview();
        if (preview == nullptr)
            return;
        KyPostLevelV2UserMenuItem::DressPreview(*preview, user->m_profile, ((m_results.deadUserMask >> u) & 1u) != 0);
        char place[16];
        std::snprintf(place, sizeof(place), "duvev%d", slot);
        auto* delegate = new KyDisplayNodeRenderDelegate();
        delegate->SetDisplayNode(preview->GetPrivateNode());
        delegate->SetTarget(ResultsClip(place).GetClip());
        m_previewItems[slot] = preview;
        m_previewDelegates[slot] = delegate;
        ++slot;
    }
}

void KyPostLevelV2Menu::DestroyPreviewCharacters()
{
    for (int32_t p = 0; p < 4; ++p)
    {
        if (m_previewDelegates[p] != nullptr)
        {
            m_previewDelegates[p]->SetDisplayNode(nullptr);
            m_previewDelegates[p]->SetTarget(nullptr);
            delete m_previewDelegates[p];
            m_previewDelegates[p] = nullptr;
        }
        if (m_previewItems[p] != nullptr)
            m_previewItems[p]->Destroy();
        m_previewItems[p] = nullptr;
    }
}

// One beam for each alien standing on the results, spawned where the scene
// layer's origin is and placed on the results clip's beam place at once.
void KyPostLevelV2Menu::SpawnBeams()
{
    ResetBeams();
    for (int32_t p = 0; p < 4; ++p)
    {
        if (m_previewItems[p] == nullptr)
            continue;
        m_beamEffects[p] = KyParticleUtil::SpawnEffect(kBeamEffect, 0.0f, 0.0f, 0,
                                                       "KyPostLevelV2Menu::TransitionToPhase2State::OnEnter");
        m_beamGenerations[p] = KyParticleUtil::GetEffectGeneration(m_beamEffects[p]);
    }
}

KyParticleEffect* KyPostLevelV2Menu::GetBeamEffect(int32_t slot) const
{
    if (slot < 0 || slot >= 4)
        return nullptr;
    KyParticleEffect* effect = m_beamEffects[slot];
    return KyParticleUtil::IsEffectCurrent(effect, m_beamGenerations[slot]) ? effect : nullptr;
}

bool KyPostLevelV2Menu::GetBeamPlace(int32_t slot, float& x, float& y, float& scale) const
{
    return KyParticleUtil::GetEffectPlace(GetBeamEffect(slot), x, y, scale);
}

bool KyPostLevelV2Menu::IsSceneCaptured() const { return m_sceneCapture != nullptr && m_sceneCapture->IsAttached(); }

// Each beam follows its place "beamfx" p on the results clip, taken from the
// view into the scene layer through that layer's camera.
void KyPostLevelV2Menu::PlaceBeams()
{
    IKyGameFlow* flow = KyResultsLocal::ResultsFlow();
    KyGameLayerManager* layers = flow != nullptr ? flow->GetLayerManager() : nullptr;
    KyLayer* layer = layers != nullptr ? layers->GetLayer(kSceneLayer) : nullptr;
    const auto* camera = layer != nullptr ? KyDynamicCast<KyCameraOrthographic>(layer->GetCamera()) : nullptr;
    if (camera == nullptr || GetResultsClipObject() == nullptr)
        return;
    char place[16];
    for (int32_t p = 0; p < 4; ++p)
    {
        KyParticleEffect* beam = GetBeamEffect(p);
        if (beam == nullptr)
            continue;
        std::snprintf(place, sizeof(place), "beamfx%d", p);
        const KyMovieClipRef at = ResultsClip(place);
        if (at.IsEmpty())
            continue;
        Math::KyVector3 screen;
        at.GetWorldPosition(screen);
        const Math::KyVector3 world = camera->ScreenToWorld(screen);
        KyParticleUtil::PlaceEffect(beam, world.x, world.y, kBeamScale);
    }
}

void KyPostLevelV2Menu::ResetBeams()
{
    for (int32_t p = 0; p < 4; ++p)
    {
        KyParticleUtil::EndEffect(GetBeamEffect(p));
        m_beamEffects[p] = nullptr;
        m_beamGenerations[p] = 0;
    }
}

// The aliens play on; each delegate follows its place when the results clip
// made that place anew.
void KyPostLevelV2Menu::UpdatePreviews(float dt)
{
    PlaceBeams();
    char place[16];
    for (int32_t p = 0; p < 4; ++p)
    {
        if (m_previewItems[p] == nullptr)
            continue;
        m_previewItems[p]->Tick(dt);
        std::snprintf(place, sizeof(place), "duvev%d", p);
        auto* target = ResultsClip(place).GetClip();
        if (m_previewDelegates[p] != nullptr && m_previewDelegates[p]->GetOwnerClip() != target)
        {
            m_previewDelegates[p]->SetTarget(nullptr);
            m_previewDelegates[p]->SetTarget(target);
        }
    }
}
