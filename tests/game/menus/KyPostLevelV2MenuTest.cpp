// The results screen and its backdrop as menus: the team results' count-ups
// and digits, the seeded loot-box order, the peers' messages taken only from
// the host and only for the sender's users, and the checkpoint row.
#include "game/menus/KyPostLevelV2Menu.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <limits>
#include <string>
#include <vector>

#include "engine/anim/KyParticleManager.h"
#include "engine/anim/KyParticleTemplate.h"
#include "engine/anim/KyParticleUtil.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyDictionary.h"
#include "engine/core/KyLocalizationManager.h"
#include "engine/core/KyLocalizationUtils.h"
#include "engine/core/KyRandNumGenerator.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/resource/KyLocalizationResourceReader.h"
#include "engine/anim/KyScreenFontRenderDelegate.h"
#include "engine/ui/KyButtonHelp.h"
#include "game/menus/options/KyOptions_local.h"  // the input event
#include "engine/ui/KyMenuItemButtonHelp.h"
#include "engine/ui/KyMenuItemImage.h"
#include "game/menus/KyGameMenuUtils.h"
#include "engine/anim/KyFlashMovieClipMgr.h"
#include "game/menus/KyPostLevelBackgroundMenu.h"
#include "game/menus/KyPostLevelV2UserMenuItem.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyPerformanceScoreDataManager.h"
#include "game/online/KyGameSessionManagerBase.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "tests/engine/core/KyEngineTestSupport.h"
#include "tests/engine/ui/KyGlyphDataFixture.h"
#include "tests/engine/ui/KyMenuFontTestSupport.h"
#include "tests/game/menus/KyPostLevelTestTemplates.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/ui/KyDisplayNodeRenderDelegate.h"
#include "game/online/KyGameServices.h"
// The profile and its inventory come with the alien templates' headers.
#include "game/profile/KyInventoryItem.h"
#include "tests/engine/ui/KyMenuTestSupport.h"

namespace
{
// One seated user on a machine that is host or not.
class PostLevelUsers : public KyMenuTest::TestUsers
{
public:
    PostLevelUsers() : TestUsers(1) {}
    void SetHost(bool host) { m_host = host; }
};

class PostLevelResultsMenuTest : public KyGlyphDataFixture
{
protected:
    void Enter(const KyPostLevelV2Results& results)
    {
        m_menu.SetResults(results);
        m_menu.OnEnter("");
        m_menu.Tick(0.0f);  // the widgets
    }
    bool TickUntil(const char* state, float& seconds, float limit = 20.0f)
    {
        for (; seconds < limit; seconds += kDt)
        {
            if (std::string(m_menu.GetStateName()) == state)
                return true;
            m_menu.Tick(kDt);
        }
        return false;
    }
    void TearDown() override
    {
        m_menu.OnExit("");
        KyGlyphDataFixture::TearDown();
    }
    static constexpr float kDt = 1.0f / 60.0f;
    PostLevelUsers m_users;
    KyPostLevelV2Menu m_menu{&m_users, nullptr};
};

struct ScoreCase
{
    const char* name;
    uint64_t score, best;
    uint64_t shown;
    bool bestMarker;
};

TEST_F(PostLevelResultsMenuTest, TheTeamScoreCountsUpOverItsTimeToItsCappedDigits)
{
    const ScoreCase cases[] = {
        {"zero shows one digit, no best", 0, 0, 0, false},
        {"a new best", 5000, 4000, 5000, true},
        {"an equal score is no best", 5000, 5000, 5000, false},
        {"past fifteen digits the digits stop", 2000000000000000ull, 0, 999999999999999ull, true},
    };
    for (const ScoreCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        KyPostLevelV2Results results;
        results.teamScore = c.score;
        results.bestTeamScore = c.best;
        Enter(results);
        float seconds = 0.0f;
        ASSERT_TRUE(TickUntil("ShowTeamScoreState", seconds));
        EXPECT_NEAR(seconds, KyPostLevelV2Menu::kObjectiveSeconds, 0.05f) << "after the objective's second";
        // Half way through the count the cubic ease shows an eighth.
        for (int i = 0; i < 84; ++i)
            m_menu.Tick(kDt);
        const double t = double(m_menu.m_displayTime) / double(KyPostLevelV2Menu::kScoreSeconds);
        EXPECT_NEAR(t, 0.5, 0.01);
        EXPECT_EQ(m_menu.GetShownScore(),
                  std::min<uint64_t>(uint64_t(std::floor(double(c.score) * t * t * t)), 999999999999999ull));
        ASSERT_TRUE(TickUntil("ShowLootBoxesState", seconds));
        EXPECT_EQ(m_menu.GetShownScore(), c.shown);
        m_menu.OnExit("");
    }
}

TEST_F(PostLevelResultsMenuTest, LootBoxesComeInTheirSeededOrderAndCoinsCountOverTwoSeconds)
{
    KyPostLevelV2Results results;
    results.lootBoxes = 4;
    results.litLootBoxes = 3;
    results.mothershipCoins = 17;
    results.lootSeed = 1234;
    Enter(results);
    float seconds = 0.0f;
    ASSERT_TRUE(TickUntil("ShowMothershipCoinsState", seconds));
    EXPECT_EQ(m_menu.GetShownLootBoxes(), 7u);
    KyRandNumGenerator<KyRandomSeed> reference;
    reference.Reseed(1234);
    uint32_t order[7];
    reference.Permutation(order, 7);
    EXPECT_EQ(m_menu.GetLootOrder(), std::vector<uint32_t>(order, order + 7)) << "every machine draws the same";
    const float coinsStart = seconds;
    ASSERT_TRUE(TickUntil("WaitForTransitionToPhase2State", seconds));
    EXPECT_NEAR(seconds - coinsStart, KyPostLevelV2Menu::kCoinSeconds, 0.05f);
    EXPECT_EQ(m_menu.GetShownCoins(), 17u);

    // Without coins the coin state passes on its first tick.
    m_menu.OnExit("");
    results.mothershipCoins = 0;
    Enter(results);
    seconds = 0.0f;
    ASSERT_TRUE(TickUntil("ShowMothershipCoinsState", seconds));
    const float coinsAt = seconds;
    ASSERT_TRUE(TickUntil("WaitForTransitionToPhase2State", seconds));
    EXPECT_LE(seconds - coinsAt, 2.5f * kDt);
}

// The team texts stand on their clips with their keys; the continue
// prompt shows at its caption only while the screen waits for the players.
TEST_F(PostLevelResultsMenuTest, TheTeamTextsStandOnTheirClipsAndTheContinuePromptShowsWhileTheScreenWaits)
{
    Enter(KyPostLevelV2Results());
    struct Text
    {
        const char* clip;
        const char* key;
    };
    const Text texts[KyPostLevelV2Menu::kResultTextCount] = {
        {"score.globalranktxt", ""},  // no world rank yet
        {"score.scoretxt", "ksiPostGameScore"},
        {"score.best.besttxt", "ksiPostGameBestScore"},
        {"loot.rewardstxt", "ksiPostGameRewards"},
        {"loot.lootboxestxt", "ksiPostGameLootBoxes"},
        {"loot.mctxt", "ksiPostGameMothershipCoins"},
        {"loot.hint.label", "ksiPostGameHideoutLabel"},
        {"score.outcometxt", "ksiPostGameLevelComplete"},
        {"loot.lootcounttxt", ""},
        {"loot.mccounttxt", ""},
    };
    for (int32_t i = 0; i < KyPostLevelV2Menu::kResultTextCount; ++i)
    {
        SCOPED_TRACE(texts[i].clip);
        const KyScreenFontRenderDelegate* text = m_menu.GetResultText(i);
        ASSERT_NE(text, nullptr);
        const KyMovieClipRef clip = m_menu.ResultsClip(texts[i].clip);
        ASSERT_TRUE(clip.IsValid());
        EXPECT_EQ(text->GetOwnerClip(), clip.GetClip());
        EXPECT_EQ(text->GetTextKey(), *texts[i].key != 0 ? KyHash(texts[i].key) : KyHash());
    }
    KyMenuItemButtonHelp* prompt = m_menu.GetContinuePrompt();
    ASSERT_NE(prompt, nullptr);
    EXPECT_FALSE(m_menu.IsContinuePromptShown()) << "not while the results count up";
    float seconds = 0.0f;
    ASSERT_TRUE(TickUntil("WaitForTransitionToPhase2State", seconds));
    m_menu.Tick(kDt);
    EXPECT_TRUE(m_menu.IsContinuePromptShown());
    Math::KyVector3 caption;
    m_menu.ResultsClip("continueprompt.continuetxt").GetWorldPosition(caption);
    EXPECT_FLOAT_EQ(prompt->GetPosition().x, caption.x);
    EXPECT_FLOAT_EQ(prompt->GetPosition().y, caption.y);
    m_menu.ChangeState("TransitionToPhase2State");
    m_menu.Tick(kDt);
    EXPECT_FALSE(m_menu.IsContinuePromptShown()) << "hidden while the panels come in";
    m_menu.OnExit("");
    EXPECT_EQ(m_menu.GetContinuePrompt(), nullptr);
    EXPECT_EQ(m_menu.GetResultText(0), nullptr);
}

// The results tell a lost level from a won one: over the score a lost
// level says it failed (in red), a won one that it is complete; a lost
// level's score earns no best marker however it compares; a reward with
// nothing to show says 0 under its label, and a counted one leaves that to
// its boxes or coins.
TEST_F(PostLevelResultsMenuTest, ALostLevelsResultsSayItFailedWithoutABestAndCountNoRewards)
{
    const struct
    {
        const char* name;
        bool failed;
        uint32_t coins;
        const char* outcome;
        bool best;
        const char* coinCount;
    } cases[] = {
        {"won, with coins", false, 3, "ksiPostGameLevelComplete", true, ""},
        {"lost, nothing won", true, 0, "ksiPostGameLevelFailed", false, "0"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        KyPostLevelV2Results results;
        results.missionFailed = c.failed;
        results.teamScore = 5000;
        results.bestTeamScore = 4000;
        results.mothershipCoins = c.coins;
        Enter(results);
        float seconds = 0.0f;
        ASSERT_TRUE(TickUntil("WaitForTransitionToPhase2State", seconds));
        m_menu.Tick(kDt);
        const KyScreenFontRenderDelegate* outcome = m_menu.GetResultText(KyPostLevelV2Menu::kOutcomeText);
        ASSERT_NE(outcome, nullptr);
        EXPECT_EQ(outcome->GetOwnerClip(), m_menu.ResultsClip("score.outcometxt").GetClip());
        EXPECT_EQ(outcome->GetTextKey(), KyHash(c.outcome));
        EXPECT_EQ(m_menu.ResultsClip("score.best").IsVisible(), c.best);
        EXPECT_STREQ(m_menu.GetResultText(KyPostLevelV2Menu::kLootCountText)->GetLiteralText(), "0")
            << "no loot boxes in either";
        EXPECT_STREQ(m_menu.GetResultText(KyPostLevelV2Menu::kCoinCountText)->GetLiteralText(), c.coinCount);
        m_menu.OnExit("");
    }
}

// A tap on the shown continue prompt's glyph is the tapper's accept: the
// only player is ready and the wait ends; a tap beside it readies nobody.
TEST_F(PostLevelResultsMenuTest, ATapOnTheContinuePromptIsTheTappersAccept)
{
    Enter(KyPostLevelV2Results());
    float seconds = 0.0f;
    ASSERT_TRUE(TickUntil("WaitForTransitionToPhase2State", seconds));
    m_menu.Tick(kDt);
    KyMenuItemButtonHelp* prompt = m_menu.GetContinuePrompt();
    ASSERT_TRUE(prompt != nullptr && prompt->GetGlyph() != nullptr);
    KyBounds2D glyph;
    ASSERT_TRUE(prompt->GetGlyph()->GetBounds(glyph));
    KyInputEvent beside{};
    beside.m_x = glyph.m_right + 200.0f;
    beside.m_y = 0.5f * (glyph.m_top + glyph.m_bottom);
    m_menu.OnGestureTapLeft(0, beside);
    float waited = seconds;
    EXPECT_FALSE(TickUntil("TransitionToPhase2State", waited, seconds + 0.5f)) << "beside the prompt: still waiting";
    KyInputEvent on{};
    on.m_x = 0.5f * (glyph.m_left + glyph.m_right);
    on.m_y = beside.m_y;
    EXPECT_TRUE(m_menu.HitTestPointer(Math::KyVector2(on.m_x, on.m_y)));
    EXPECT_TRUE(m_menu.OnGestureTapLeft(0, on));
    seconds = waited;
    EXPECT_TRUE(TickUntil("TransitionToPhase2State", seconds, waited + 1.0f)) << "the tap readied the player";
}

// The world rank shows once the leaderboard answered a rank: its title, its
// digits and the globe, and the crown only for the first place.
TEST_F(PostLevelResultsMenuTest, TheWorldRankShowsOnlyARealRankAndTheCrownOnlyForTheFirst)
{
    struct Case
    {
        const char* name;
        int64_t rank;  // -1: no answer
        bool shown, crown;
        uint16_t ones, tens;
    };
    const Case cases[] = {
        {"no answer", -1, false, false, 0, 0},
        {"rank 0", 0, false, false, 0, 0},
        {"the first", 1, true, true, 1, 0},
        {"the 42nd", 42, true, false, 2, 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Enter(KyPostLevelV2Results());
        float seconds = 0.0f;
        ASSERT_TRUE(TickUntil("ShowTeamScoreState", seconds)) << "the score shows";
        m_menu.SetGlobalRank(c.rank);
        m_menu.Tick(kDt);
        const KyMovieClipRef score = m_menu.ResultsClip("score");
        EXPECT_EQ(score.GetChild("rank").IsVisible(), c.shown);
        EXPECT_EQ(score.GetChild("world").IsVisible(), c.shown);
        EXPECT_EQ(score.GetChild("crown").IsVisible(), c.crown);
        EXPECT_EQ(m_menu.GetResultText(KyPostLevelV2Menu::kGlobalRankText)->GetTextKey(),
                  c.shown ? KyHash("ksiPostGameGlobalRank") : KyHash());
        if (c.shown)
        {
            EXPECT_EQ(score.FindByPath("rank.ones").GetCurrentFrame(), c.ones);
        }
        if (c.tens != 0)
        {
            EXPECT_EQ(score.FindByPath("rank.tens").GetCurrentFrame(), c.tens);
        }
        m_menu.OnExit("");
    }
}

// The hideout hint takes its wide frame when its text, measured with the
// screen font at the label's scale, is 219.7 or wider, and its label moves
// to that frame's own label clip; a text that cannot be measured keeps the
// narrow frame. The fonts give every character (the space too) one width.
TEST_F(PostLevelResultsMenuTest, TheHideoutHintTakesItsWideFrameOnlyForAWideText)
{
    // The English texts as the program reads them (through the resources).
    const auto previousReader = KyDictionary::GetResourceReader();
    KyLocalizationResourceReader::Install();
    KyLocalizationUtils::SetLanguageId(0);
    KyLocalizationManager::GetInstance()->LoadLanguageTable();
    const char* hint = KyLocalizationManager::GetInstance()->GetString("ksiPostGameHideoutLabel");
    ASSERT_NE(hint, nullptr) << "the shipped dictionary has the hint";
    const auto font = [](int16_t advance) {
        KyScreenFontWriter writer = KyMenuTestFonts::Writer();
        for (KyScreenFontWriter::Glyph& glyph : writer.m_glyphs)
            if (glyph.m_id == '?' || glyph.m_id == ' ')
            {
                glyph.m_xoffset = 0;
                glyph.m_width = uint16_t(advance);
                glyph.m_xadvance = advance;
            }
        return writer;
    };
    struct Case
    {
        const char* name;
        int16_t advance;  // 0: no font to measure with
        bool wide;        // the measured width is 219.7 or more
    };
    const Case cases[] = {
        {"no font", 0, false},
        {"just narrower", 8, false},
        {"just wider", 9, true},
        {"far wider", 30, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.advance == 0)
            KyMenuTestFonts::Release();
        else
            ASSERT_TRUE(KyMenuTestFonts::Install(font(c.advance)));
        Enter(KyPostLevelV2Results());
        const KyScreenFontRenderDelegate* label = m_menu.GetResultText(KyPostLevelV2Menu::kHideoutText);
        ASSERT_NE(label, nullptr);
        if (c.advance != 0)
        {
            const float width = KyMenuTestFonts::Measure(hint, label->GetScaleX()).m_width;
            ASSERT_EQ(width >= 219.7f, c.wide) << "measured " << width;
        }
        float seconds = 0.0f;
        ASSERT_TRUE(TickUntil("ShowLootBoxesState", seconds));
        m_menu.Tick(kDt);
        const KyMovieClipRef frame = m_menu.ResultsClip("loot.hint");
        ASSERT_TRUE(frame.IsValid());
        EXPECT_EQ(frame.GetCurrentFrame(), c.wide ? 2 : 1);
        EXPECT_EQ(label->GetOwnerClip(), frame.GetChild("label").GetClip()) << "on the shown frame's label";
        m_menu.OnExit("");
    }
    KyMenuTestFonts::Release();
    KyDictionary::SetResourceReader(previousReader);
    KyLocalizationManager::DestroyInstance();
}

// The rewards' two labels stand side by side in the loot panel in every
// shipped language: each text, measured with the shipped game font at its
// label's scale and fitted to its label's widest, stays clear of the other
// and inside the panel (a Russian label once ran into its neighbour).
TEST_F(PostLevelResultsMenuTest, TheRewardsLabelsStandApartInsideTheirPanelInEveryShippedLanguage)
{
    ASSERT_TRUE(KyMenuTestFonts::InstallShipped());

    Enter(KyPostLevelV2Results());
    // The loot panel's back is 520 wide about the loot clip's place, inside
    // a frame 3 wide.
    constexpr float kPanelHalfWidth = 257.0f;
    constexpr float kGap = 2.0f;
    Math::KyVector3 panel;
    m_menu.ResultsClip("loot").GetWorldPosition(panel);
    struct Label
    {
        int32_t index;
        const char* clip;
        const char* key;
    };
    const Label labels[2] = {{KyPostLevelV2Menu::kLootBoxesText, "loot.lootboxestxt", "ksiPostGameLootBoxes"},
                             {KyPostLevelV2Menu::kCoinsText, "loot.mctxt", "ksiPostGameMothershipCoins"}};
    size_t languages = 0;
    for (const auto& [file, shipped] : KyMenuTestFonts::ShippedDictionaries())
    {
        ++languages;
        SCOPED_TRACE(file);
        const KyDictionary& dictionary = *shipped;
        float left[2] = {}, right[2] = {};
        for (int32_t i = 0; i < 2; ++i)
        {
            const KyScreenFontRenderDelegate* delegate = m_menu.GetResultText(labels[i].index);
            ASSERT_NE(delegate, nullptr);
            const char* text = dictionary.FindByName(labels[i].key, nullptr, nullptr);
            ASSERT_NE(text, nullptr) << labels[i].key;
            const float scale = delegate->GetMaxWidth() > 0.0f  // 0: no widest
                                    ? KyScreenFontRenderDelegate::FitScaleToWidth(0, text, delegate->GetScaleX(),
                                                                                  delegate->GetMaxWidth())
                                    : delegate->GetScaleX();
            const float width = KyMenuTestFonts::Measure(text, scale).m_width;
            ASSERT_GT(width, 0.0f) << text;
            Math::KyVector3 at;
            m_menu.ResultsClip(labels[i].clip).GetWorldPosition(at);
            left[i] = at.x - width / 2.0f;  // centred on its clip
            right[i] = at.x + width / 2.0f;
            EXPECT_GE(left[i], panel.x - kPanelHalfWidth) << text;
            EXPECT_LE(right[i], panel.x + kPanelHalfWidth) << text;
        }
        EXPECT_LE(right[0] + kGap, left[1]) << "the loot boxes' label runs into the coins' label";
    }
    EXPECT_EQ(languages, 11u);
    m_menu.OnExit("");
    KyMenuTestFonts::Release();
}

// The aliens' templates in the services and a profile carrying a shotgun,
// for the tests of the aliens standing on the results.
class StandingAliens
{
public:
    StandingAliens()
    {
        KyComponentFactory::RegisterCreateFunction("equipmentdisplay", &KyEquipmentDisplayComponent::Create);
        KyComponentFactory::RegisterCloneFunction("equipmentdisplay", &KyEquipmentDisplayComponent::Clone);
        KyGameServices::Get().m_levelTemplates = &m_templates;
        m_profile.SetValid(true);
        KyInventoryItem gun;
        gun.InitGun(KyInventoryItem::kGun, "duvev_shotgun");
        gun.SetUniqueId(int32_t(m_profile.GetInventory().NextItemId()));
        m_profile.GetInventory().AddGun(gun);
        m_profile.GetEquippedItems().SetGunId(gun.GetUniqueId());
    }
    ~StandingAliens()
    {
        KyGameServices::Get().m_levelTemplates = nullptr;
        KyComponentFactory::Shutdown();
    }
    StandingAliens(const StandingAliens&) = delete;
    StandingAliens& operator=(const StandingAliens&) = delete;
    AlienTemplates m_templates;
    KyGameUserProfile m_profile;
};

// Each present user with a profile gets an alien on the team's results, at
// the next preview place, carrying their gun; the aliens go once the
// players' panels stand in their places.
TEST_F(PostLevelResultsMenuTest, PresentUsersWithAProfileStandOnTheResultsUntilThePanelsComeIn)
{
    StandingAliens aliens;
    KyGameUserProfile& profile = aliens.m_profile;
    struct Case
    {
        const char* name;
        uint32_t present;
        bool withProfile;
        bool stands;
    };
    const Case cases[] = {
        {"present with a profile", 1u, true, true},
        {"not present", 0u, true, false},
        {"no profile", 1u, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_users.m_users[0]->m_profile = c.withProfile ? &profile : nullptr;
        KyPostLevelV2Results results;
        results.presentUserMask = c.present;
        Enter(results);
        EXPECT_EQ(m_menu.GetPreviewCharacter(0) != nullptr, c.stands);
        EXPECT_EQ(m_menu.GetPreviewCharacter(1), nullptr) << "one user, one alien";
        if (c.stands)
        {
            EXPECT_STREQ(m_menu.GetPreviewCharacter(0)->GetGunName(), "duvev_shotgun");
            ASSERT_NE(m_menu.GetPreviewDelegate(0), nullptr);
            EXPECT_EQ(m_menu.GetPreviewDelegate(0)->GetOwnerClip(), m_menu.ResultsClip("duvev0").GetClip());
            float seconds = 0.0f;
            ASSERT_TRUE(TickUntil("WaitForTransitionToPhase2State", seconds));
            EXPECT_NE(m_menu.GetPreviewCharacter(0), nullptr) << "stands while the team's results show";
            m_menu.ChangeState("TransitionToPhase2State");
            KyMovieClipObject::SetClipStepAdvance();  // the results clip plays its change to the panels
            const bool panelsIn = TickUntil("ShowUserItemsState", seconds, seconds + 5.0f);
            KyMovieClipObject::SetClipStepNone();
            ASSERT_TRUE(panelsIn);
            EXPECT_EQ(m_menu.GetPreviewCharacter(0), nullptr) << "gone with the panels in place";
            EXPECT_EQ(m_menu.GetPreviewDelegate(0), nullptr);
        }
        m_menu.OnExit("");
        EXPECT_EQ(m_menu.GetPreviewCharacter(0), nullptr);
    }
    m_users.m_users[0]->m_profile = nullptr;
}

// Each alien standing on the results is beamed into its card: a beam of the
// shipped effect's name per alien from the start of the change to the
// panels until its end, or until the screen is left during it.
TEST_F(PostLevelResultsMenuTest, EachStandingAlienIsBeamedUntilTheChangeToThePanelsEnds)
{
    StandingAliens aliens;
    KyParticleManager particles(nullptr);
    auto* beam = new KyParticleEffectTemplate();
    beam->particles.emplace_back();
    ASSERT_TRUE(particles.AddEffectTemplate(KyPostLevelV2Menu::kBeamEffect, beam));
    KyParticleUtil::SetParticleManager(&particles);
    struct Case
    {
        const char* name;
        uint32_t present;
        bool leaveDuringTheChange;
    };
    const Case cases[] = {
        {"the beam ends with the change", 1u, false},
        {"leaving during the change ends it", 1u, true},
        {"no alien, no beam", 0u, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_users.m_users[0]->m_profile = &aliens.m_profile;
        KyPostLevelV2Results results;
        results.presentUserMask = c.present;
        Enter(results);
        float seconds = 0.0f;
        ASSERT_TRUE(TickUntil("WaitForTransitionToPhase2State", seconds));
        EXPECT_EQ(m_menu.GetBeamEffect(0), nullptr) << "no beam before the change";
        m_menu.ChangeState("TransitionToPhase2State");
        m_menu.Tick(kDt);
        EXPECT_EQ(m_menu.GetBeamEffect(0) != nullptr, c.present != 0);
        EXPECT_EQ(particles.GetLiveEffectCount(), c.present != 0 ? 1 : 0);
        EXPECT_EQ(m_menu.GetBeamEffect(1), nullptr) << "one alien, one beam";
        if (c.leaveDuringTheChange)
            m_menu.OnExit("");
        else
        {
            KyMovieClipObject::SetClipStepAdvance();
            const bool panelsIn = TickUntil("ShowUserItemsState", seconds, seconds + 5.0f);
            KyMovieClipObject::SetClipStepNone();
            ASSERT_TRUE(panelsIn);
        }
        EXPECT_EQ(m_menu.GetBeamEffect(0), nullptr);
        particles.UpdateAll(nullptr, kDt, false);
        EXPECT_EQ(particles.GetLiveEffectCount(), 0) << "the effect itself ended";
        m_menu.OnExit("");
        particles.KillAllEffects();
    }
    m_users.m_users[0]->m_profile = nullptr;
    KyParticleUtil::SetParticleManager(nullptr);
}

// A present user's card comes in below the view at the results clip's
// "playersetup" frame and slides up a fixed share of the way left on each
// tick; when the change to the panels ends it stands in its slot's place.
TEST_F(PostLevelResultsMenuTest, ThePanelsComeInBelowTheViewAtTheirFrameAndSlideUpIntoTheirPlaces)
{
    KyPostLevelV2Results results;
    results.presentUserMask = 1;
    Enter(results);
    float seconds = 0.0f;
    ASSERT_TRUE(TickUntil("WaitForTransitionToPhase2State", seconds));
    KyMenuItemImage* card = m_menu.GetPanelCard(0);
    ASSERT_NE(card, nullptr);
    float place[3];
    KyGameMenuUtils::GetPlayerSetupClipPosition(0, place);
    ASSERT_LT(place[1], 1024.0f);
    m_menu.ChangeState("TransitionToPhase2State");
    KyMovieClipObject::SetClipStepAdvance();
    std::vector<float> ys;
    uint16_t revealedAt = 0;
    for (int tick = 0; tick < 300 && std::string(m_menu.GetStateName()) != "ShowUserItemsState"; ++tick)
    {
        m_menu.Tick(kDt);
        if (!card->IsVisible())
            continue;
        if (ys.empty())
            revealedAt = KyMovieClipRef(m_menu.GetResultsClipObject()->GetClip(), m_menu.GetResultsClipObject())
                             .GetCurrentFrame();
        ys.push_back(card->GetPosition().y);
    }
    KyMovieClipObject::SetClipStepNone();
    ASSERT_STREQ(m_menu.GetStateName(), "ShowUserItemsState");
    ASSERT_GE(ys.size(), 3u) << "the card came in before the change ended";
    EXPECT_EQ(revealedAt, m_menu.GetResultsClipObject()->GetFrameNumberFromLabel("playersetup"));
    EXPECT_FLOAT_EQ(ys[0], 1024.0f) << "below the view";
    // One share of the way left per tick, the same on every tick, within the
    // speeds a card may draw.
    const float share = (ys[1] - ys[0]) / (place[1] - ys[0]);
    EXPECT_GE(share, 0.86f * 0.15f - 1e-4f);
    EXPECT_LE(share, 1.75f * 0.15f + 1e-4f);
    for (size_t i = 2; i + 1 < ys.size(); ++i)
        EXPECT_NEAR((ys[i] - ys[i - 1]) / (place[1] - ys[i - 1]), share, 1e-3f) << i;
    EXPECT_FLOAT_EQ(card->GetPosition().y, place[1]) << "in its place once the panels are in";
    EXPECT_FLOAT_EQ(card->GetPosition().x, place[0]);
}

// The team's results end when the users confirm; in play mode 1 every
// playing user is made ready 2 s into the wait and the 5 s countdown ends it,
// unless an accept ends it at once.
TEST_F(PostLevelResultsMenuTest, TheFirstWaitEndsOnAnAcceptOrInPlayModeOneByItself)
{
    const struct
    {
        const char* name;
        int32_t playMode;
        float acceptAt;  // seconds into the wait; negative: no accept
        float endsAt;    // negative: still waiting after 10 s
    } cases[] = {
        {"play mode 1: 2 s, then the countdown", 1, -1.0f, 7.0f},
        {"play mode 1: an accept after the auto-ready ends it at once", 1, 3.0f, 3.0f},
        {"an accept ends it", 0, 1.0f, 1.0f},
        {"without an accept it waits", 0, -1.0f, -1.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        KyPostLevelV2Results results;
        results.playMode = c.playMode;
        Enter(results);
        float seconds = 0.0f;
        ASSERT_TRUE(TickUntil("WaitForTransitionToPhase2State", seconds));
        float waited = 0.0f;
        bool accepted = false;
        for (; waited < 10.0f && std::string(m_menu.GetStateName()) == "WaitForTransitionToPhase2State";
             waited += kDt)
        {
            if (c.acceptAt >= 0.0f && !accepted && waited >= c.acceptAt)
            {
                EXPECT_TRUE(m_menu.OnAcceptSelection(0));
                accepted = true;
            }
            m_menu.Tick(kDt);
        }
        if (c.endsAt < 0.0f)
        {
            EXPECT_STREQ(m_menu.GetStateName(), "WaitForTransitionToPhase2State");
        }
        else
        {
            EXPECT_STREQ(m_menu.GetStateName(), "TransitionToPhase2State");
            EXPECT_NEAR(waited, c.endsAt, 0.1f);
        }
        m_menu.OnExit("");
    }
}

std::vector<uint8_t> Message(uint8_t type, uint32_t size)
{
    std::vector<uint8_t> bytes(size, 0);
    KyGameSessionMessageDefs::WriteHeader(bytes.data(), type, size);
    return bytes;
}

TEST_F(PostLevelResultsMenuTest, PeersMessagesAreTakenOnlyFromTheHostAndForTheSendersUsers)
{
    KyPostLevelV2Results results;
    Enter(results);
    float seconds = 0.0f;
    ASSERT_TRUE(TickUntil("WaitForTransitionToPhase2State", seconds));
    // On the host a copy of the host's own phase message is not taken.
    std::vector<uint8_t> phase = Message(KyPostLevelV2Menu::kMsgPhase, 5);
    phase[4] = 2;
    EXPECT_FALSE(m_menu.OnPhaseMessage(phase.data(), nullptr, nullptr));
    m_users.SetHost(false);
    // A peer takes it only from the session's host (no sender here).
    EXPECT_TRUE(m_menu.OnPhaseMessage(phase.data(), nullptr, nullptr));
    m_menu.Tick(kDt);
    EXPECT_STREQ(m_menu.GetStateName(), "WaitForTransitionToPhase2State");
    std::vector<uint8_t> transition = Message(KyPostLevelV2Menu::kMsgTransition, 12);
    const double bad = std::numeric_limits<double>::quiet_NaN();
    uint64_t bits = 0;
    std::memcpy(&bits, &bad, sizeof(bits));
    for (int b = 0; b < 4; ++b)
    {
        transition[4 + b] = uint8_t((bits >> 32) >> (8 * b));
        transition[8 + b] = uint8_t(bits >> (8 * b));
    }
    EXPECT_TRUE(m_menu.OnTransitionMessage(transition.data(), nullptr, nullptr));
    m_menu.Tick(kDt);
    EXPECT_STREQ(m_menu.GetStateName(), "WaitForTransitionToPhase2State") << "not from the host: ignored";
    // Item states: user indices past the four panels and users of no sender are skipped.
    std::vector<uint8_t> states = Message(KyPostLevelV2Menu::kMsgItemStates, 12);
    const uint8_t entries[8] = {7, 3, 200, 2, 0, 3, 255, 0};
    std::memcpy(states.data() + 4, entries, sizeof(entries));
    EXPECT_TRUE(m_menu.OnItemStatesMessage(states.data(), nullptr, nullptr));
    m_menu.Tick(kDt);
    EXPECT_STREQ(m_menu.GetStateName(), "WaitForTransitionToPhase2State");
    m_users.SetHost(true);
}

// The achievements ask, through the entity manager as they do, for the
// level a user's panel shows while the screen runs; after it nobody answers.
TEST_F(PostLevelResultsMenuTest, TheAchievementsAreToldTheLevelAUsersPanelShows)
{
    const auto ask = [](int32_t user) {
        KyEntityMessage message(KyHash::Compute("QueryEffectivePerformanceLevel"));
        message.SetArgument<int32_t>(user);
        message.SetResult<int32_t>(-1);
        KyEntityMgr::GetInstance()->SendMsgToSubscribers(message);
        return message.GetResult<int32_t>();
    };
    EXPECT_EQ(ask(0), -1) << "before the screen";
    Enter(KyPostLevelV2Results());
    const int32_t slot = m_menu.FindUserSlot(0);
    ASSERT_GE(slot, 0);
    EXPECT_EQ(ask(0), int32_t(m_menu.GetUserPanel(slot)->GetDisplayLevel()));
    EXPECT_EQ(ask(2), -1) << "no panel shows that user";
    EXPECT_EQ(ask(7), -1);
    m_menu.OnExit("");
    EXPECT_EQ(ask(0), -1) << "the screen no longer answers";
}

// A session in play that keeps what the screen broadcasts, as the wire
// carries it (the header's size), seen through the game's services with a
// second machine's user seated at index 1.
class RecordingSession : public KyGameSessionManagerBase
{
public:
    explicit RecordingSession(PostLevelUsers& users) : m_users(users)
    {
        KyGameUserBase* remote = users.GetRemoteUser(0);
        remote->m_local = false;
        remote->m_peerId.value = kRemoteMachine;
        remote->SetSessionPlayerIndex(1);
        users.m_users[1] = remote;
        KyGameServices::Get().m_userManager = &users;
        KyGameServices::Get().m_sessionManager = this;
    }
    ~RecordingSession() override
    {
        KyGameServices::Get().m_userManager = nullptr;
        KyGameServices::Get().m_sessionManager = nullptr;
        m_users.m_users[1] = nullptr;
    }
    RecordingSession(const RecordingSession&) = delete;
    RecordingSession& operator=(const RecordingSession&) = delete;
    bool IsNetworkSessionActive() const override { return true; }
    bool BroadcastMessage(IKyNetPlayer*, const void* message, uint32_t) override
    {
        const auto* bytes = static_cast<const uint8_t*>(message);
        m_sent.emplace_back(bytes, bytes + KyGameSessionMessageDefs::ReadSize(bytes));
        return true;
    }
    std::vector<std::vector<uint8_t>> Sent(uint8_t type) const
    {
        std::vector<std::vector<uint8_t>> out;
        for (const auto& bytes : m_sent)
            if (KyGameSessionMessageDefs::ReadType(bytes.data()) == type)
                out.push_back(bytes);
        return out;
    }
    static constexpr uint64_t kRemoteMachine = 9;

private:
    PostLevelUsers& m_users;
    std::vector<std::vector<uint8_t>> m_sent;
};

// The host's messages of a whole run of the screen, byte for byte: the two
// phase changes (51, 5 bytes: the code), the team value on leaving (46, 12
// bytes: a double as two words, the high word first) and the panel states
// of this machine's users every 2 s (152, 12 bytes: four {user, code}, the
// empty ones {255, 0}).
TEST_F(PostLevelResultsMenuTest, TheHostsMessagesCarryTheirExactSizes)
{
    RecordingSession session(m_users);
    Enter(KyPostLevelV2Results());
    float seconds = 0.0f;
    KyMovieClipObject::SetClipStepAdvance();  // the results clip plays its change to the panels
    // The local user accepts in every wait; the other machine's never does,
    // so each wait ends on its countdown.
    for (; seconds < 60.0f && std::string(m_menu.GetStateName()) != "IdleState"; seconds += kDt)
    {
        if (std::string(m_menu.GetStateName()).rfind("WaitFor", 0) == 0)
            m_menu.OnAcceptSelection(0);
        m_menu.Tick(kDt);
    }
    KyMovieClipObject::SetClipStepNone();
    ASSERT_STREQ(m_menu.GetStateName(), "IdleState");
    const auto phases = session.Sent(KyPostLevelV2Menu::kMsgPhase);
    ASSERT_EQ(phases.size(), 2u);
    for (size_t i = 0; i < phases.size(); ++i)
    {
        EXPECT_EQ(phases[i].size(), 5u) << i;
        EXPECT_EQ(phases[i][4], uint8_t(2 + i)) << "phase 2, then the final statistics";
    }
    const auto transitions = session.Sent(KyPostLevelV2Menu::kMsgTransition);
    ASSERT_EQ(transitions.size(), 1u);
    EXPECT_EQ(transitions[0].size(), 12u);
    EXPECT_EQ(KyPostLevelV2Menu::ReadTransitionValue(transitions[0].data() + 4), 0.0) << "no performance tracker";
    uint8_t value[8] = {};
    KyPostLevelV2Menu::WriteTransitionValue(value, 1.5);  // 0x3FF8000000000000
    const uint8_t highFirst[8] = {0x00, 0x00, 0xF8, 0x3F, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(std::memcmp(value, highFirst, sizeof(value)), 0);
    const auto states = session.Sent(KyPostLevelV2Menu::kMsgItemStates);
    ASSERT_GE(states.size(), size_t(seconds / KyPostLevelV2Menu::kItemStateInterval) - 1);
    for (const auto& bytes : states)
    {
        ASSERT_EQ(bytes.size(), 12u);
        EXPECT_EQ(bytes[4], 0) << "the local user only";
        EXPECT_GE(bytes[5], 1);
        EXPECT_LE(bytes[5], 3);
        for (int e = 1; e < 4; ++e)
        {
            EXPECT_EQ(bytes[4 + 2 * e], 255) << e;
            EXPECT_EQ(bytes[5 + 2 * e], 0) << e;
        }
    }
}

// A peer's ready flags (message 119) reach the timer its offset 6 names (0
// the first phase's, 1 the second's) and only for a user who sits on the
// sender's machine.
TEST_F(PostLevelResultsMenuTest, AReadyMessageReachesItsPhasesTimerOnlyForTheSendersUsers)
{
    RecordingSession session(m_users);
    KyGameUserBase otherMachine;
    otherMachine.m_local = false;
    otherMachine.m_peerId.value = 8;
    m_users.m_users[2] = &otherMachine;
    Enter(KyPostLevelV2Results());
    ASSERT_NE(m_menu.GetPhaseTimer(0), nullptr);
    ASSERT_NE(m_menu.GetPhaseTimer(1), nullptr);
    const struct
    {
        const char* name;
        int32_t sender;
        uint8_t slot, timer;
        int32_t phase1, phase2;  // the slot's flag on each timer afterwards
    } cases[] = {
        {"the sender's own user, first phase", 1, 1, 0, 1, 0},
        {"the sender's own user, second phase", 1, 1, 1, 0, 1},
        {"a user of another machine", 1, 2, 0, 0, 0},
        {"that machine for its own user", 2, 2, 1, 0, 1},
        {"this machine's user", 1, 0, 0, 0, 0},
        {"no such timer", 1, 1, 2, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (int32_t phase = 0; phase < 2; ++phase)
            m_menu.GetPhaseTimer(phase)->SetReadyFlag(c.slot, 0);
        uint8_t message[KyGameMenuReadyTimer::kMessageSize];
        KyGameMenuReadyTimer::BuildReadyMessage(message, 1, c.slot, c.timer, KyHash::Compute("PostLevelV2Menu"));
        m_menu.OnMenuMessage(c.sender, message, sizeof(message));
        EXPECT_EQ(m_menu.GetPhaseTimer(0)->GetReadyFlag(c.slot), c.phase1);
        EXPECT_EQ(m_menu.GetPhaseTimer(1)->GetReadyFlag(c.slot), c.phase2);
    }
    m_menu.OnExit("");
    m_users.m_users[2] = nullptr;
}

// While a user's meter still runs in the final wait, their first accept
// takes the panel to its end (logged) and readies nobody; the next accept
// readies them.
TEST_F(PostLevelResultsMenuTest, TheFirstAcceptDuringAMeterEndsItAndTheNextReadies)
{
    KyGameDesignData design;
    KyGameDesignData::SetInstance(&design);
    KyPerformanceScoreData data;
    data.performanceLevelCaps = {100.0f, 200.0f};  // level 1: 0-100, 2: 100-300, then 200 each
    design.GetPerformanceScoreDataManager()->SetData(data);
    KyGameUserProfile profile;
    profile.SetValid(true);
    profile.m_lifetimeScore = 1250;
    profile.m_pendingScore = 1200;  // from level 1 to level 6: six segments of the meter
    m_users.m_users[0]->m_profile = &profile;
    KyCapturingLogListener log;
    KyPostLevelV2Results results;
    results.presentUserMask = 1;
    Enter(results);
    float seconds = 0.0f;
    ASSERT_TRUE(TickUntil("WaitForTransitionToPhase2State", seconds));
    m_menu.ChangeState("TransitionToPhase2State");
    KyMovieClipObject::SetClipStepAdvance();
    const bool waiting = TickUntil("WaitForExitToNextMenuState", seconds, seconds + 10.0f);
    KyMovieClipObject::SetClipStepNone();
    ASSERT_TRUE(waiting);
    KyPostLevelV2UserMenuItem* panel = m_menu.GetUserPanel(m_menu.FindUserSlot(0));
    ASSERT_NE(panel, nullptr);
    ASSERT_FALSE(panel->IsDone()) << "the meter still runs";
    EXPECT_TRUE(m_menu.OnAcceptSelection(0));
    EXPECT_EQ(log.Count("Advancing display to end for user 0"), 1);
    EXPECT_EQ(m_menu.GetPhaseTimer(1)->GetReadyFlag(0), 0) << "not ready yet";
    m_menu.Tick(kDt);
    EXPECT_TRUE(panel->IsDone());
    EXPECT_TRUE(m_menu.OnAcceptSelection(0));
    EXPECT_EQ(log.Count("Advancing display to end for user 0"), 1);
    EXPECT_EQ(m_menu.GetPhaseTimer(1)->GetReadyFlag(0), 1);
    m_menu.OnExit("");
    m_users.m_users[0]->m_profile = nullptr;
    KyGameDesignData::SetInstance(nullptr);
}

// The results clip's two digit rows name their places as the screen shows
// numbers, from the lowest up: the team score all fifteen, the world rank
// the first six. Each place shows its digit (the 0 on its last frame) and the
// places past the number's length are hidden.
TEST_F(PostLevelResultsMenuTest, TheTwoDigitRowsOfTheResultsClipNameTheirPlacesFromTheLowestUp)
{
    static const char* const kPlaces[] = {"ones",        "tens",         "hundreds",        "thousands",
                                          "tenthousands", "hundredthousands", "millions",    "tenmillions",
                                          "hundredmillions", "billions",   "tenbillions",     "hundredbillions",
                                          "trillions",   "tentrillions", "hundredtrillions"};
    const struct
    {
        const char* name;
        const char* row;
        size_t places;
        uint64_t number;
    } cases[] = {
        {"the team score", "score", 15, 907654321098765ull},
        {"the team score, short", "score", 15, 40501ull},
        {"the world rank", "score.rank", 6, 305ull},
        {"the world rank past its places", "score.rank", 6, 87654321ull},
    };
    Enter(KyPostLevelV2Results());
    m_menu.BeginTeamScore();  // the team score shows
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (std::string(c.row) == "score")
            m_menu.ShowTeamScore(c.number);
        else
            m_menu.SetGlobalRank(int64_t(c.number));
        m_menu.Tick(kDt);
        const KyMovieClipRef row = m_menu.ResultsClip(c.row);
        ASSERT_TRUE(row.IsValid());
        const std::string digits = std::to_string(c.number);
        for (size_t place = 0; place < std::size(kPlaces); ++place)
        {
            SCOPED_TRACE(kPlaces[place]);
            const KyMovieClipRef digit = row.GetChild(kPlaces[place]);
            ASSERT_EQ(digit.IsValid(), place < c.places);
            if (!digit.IsValid())
                continue;
            EXPECT_EQ(digit.IsVisible(), place < digits.size());
            if (place >= digits.size())
                continue;
            const int value = digits[digits.size() - 1 - place] - '0';
            EXPECT_EQ(digit.GetCurrentFrame(), value == 0 ? digit.GetTotalFrames() : value);
        }
    }
    m_menu.OnExit("");
}

TEST_F(PostLevelResultsMenuTest, TheBackdropCentresItsRowOfShownCheckpoints)
{
    KyPostLevelBackgroundMenu backdrop(nullptr, nullptr);
    // The city's and the two lost levels' backdrops ship. A won level's row
    // shows its done slots; a lost level's shows the slot that was running
    // (or failed) as failed (frame 7), and one failed icon where none was.
    const struct
    {
        std::vector<int32_t> kinds;
        bool failed;
        std::vector<float> xs;
        std::vector<int32_t> frames;
        const char* clip;
    } cases[] = {
        {{3, 7, 4}, false, {578.4f, 640.0f, 701.6f}, {4, 8, 5}, ""},
        {{0, 1, 2, 6}, false, {}, {}, "ui.postgame.bg"},
        {{5}, false, {640.0f}, {6}, "ui.postgame.bg.city"},
        {{}, false, {}, {}, "ui.postgame.bg.gameover.grandma"},
        {{3, 2, 1, 0}, true, {609.2f, 670.8f}, {4, 7}, "ui.postgame.bg.gameover"},
        {{3, 5, 4}, true, {578.4f, 640.0f, 701.6f}, {4, 6, 7}, "ui.postgame.bg.gameover"},
        {{6, 1}, true, {640.0f}, {7}, "ui.postgame.bg.gameover"},
        {{3, 1, 0}, true, {609.2f, 670.8f}, {4, 7}, "ui.postgame.bg.gameover"},
        {{}, true, {640.0f}, {7}, "ui.postgame.bg.gameover.grandma"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.clip) + (c.failed ? ", lost" : ", won"));
        backdrop.ClearCheckpoints();
        for (int32_t kind : c.kinds)
            backdrop.AddCheckpoint(kind);
        backdrop.SetBackgroundClipName(c.clip);
        backdrop.SetLevelFailed(c.failed);
        backdrop.OnEnter("");
        backdrop.Tick(0.0f);
        ASSERT_NE(backdrop.GetBackground(), nullptr);
        EXPECT_NE(backdrop.GetBackground()->GetClip(), nullptr) << "the backdrop clip ships: " << c.clip;
        ASSERT_EQ(backdrop.GetIconCount(), int32_t(c.xs.size()));
        for (size_t i = 0; i < c.xs.size(); ++i)
        {
            KyMenuItemImage* icon = backdrop.GetIcon(int32_t(i));
            EXPECT_NEAR(icon->GetPosition().x, c.xs[i], 0.01f) << i;
            EXPECT_FLOAT_EQ(icon->GetScale().x, 0.55f);
            ASSERT_NE(icon->GetClip(), nullptr);
            const KyMovieClipRef root(icon->GetClip()->GetClip(), icon->GetClip());
            EXPECT_EQ(root.GetCurrentFrame(), c.frames[i]) << i;
        }
        backdrop.OnExit("");
    }
    // The lost level's row is for its entry: the next one's is a won level's.
    backdrop.ClearCheckpoints();
    backdrop.AddCheckpoint(2);
    backdrop.OnEnter("");
    backdrop.Tick(0.0f);
    EXPECT_EQ(backdrop.GetIconCount(), 0);
    backdrop.OnExit("");
}

TEST_F(PostLevelResultsMenuTest, EachEntryOfTheBackdropHoldsItsAnimationFileUntilItsExit)
{
    KyFlashMovieClipMgr* clips = KyFlashMovieClipMgr::PeekInstance();
    ASSERT_NE(clips, nullptr);
    const char* file = KyPostLevelBackgroundMenu::kAnimFile;
    const int32_t before = clips->GetRefCount(file);
    KyPostLevelBackgroundMenu backdrop(nullptr, nullptr);
    for (int entry = 0; entry < 2; ++entry)
    {
        backdrop.OnEnter("");
        backdrop.Tick(0.0f);
        EXPECT_TRUE(backdrop.HoldsAnimFile()) << entry;
        EXPECT_NE(clips->FindParser(file), nullptr) << "the file ships";
        EXPECT_EQ(clips->GetRefCount(file), before + 1) << entry;
        backdrop.OnExit("");
        EXPECT_FALSE(backdrop.HoldsAnimFile());
        EXPECT_EQ(clips->GetRefCount(file), before) << entry;
    }
    // A shut gate keeps the art back; the exit still gives back what the entry took.
    backdrop.SetLoadGate(nullptr, [](void*) { return false; });
    backdrop.OnEnter("");
    backdrop.Tick(0.0f);
    EXPECT_EQ(backdrop.GetBackground(), nullptr);
    backdrop.OnExit("");
    EXPECT_EQ(clips->GetRefCount(file), before);
}
}  // namespace
