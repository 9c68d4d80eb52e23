// The level HUD component: its clips from the shipped animation, its hide
// counters, letterbox, snapshot and the messages it answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/anim/KyInputStream.h"
#include "tests/engine/core/KyShippedDictionaries.h"  // the dictionary reader
#include "engine/core/KyDictionary.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyOutputStream.h"
#include "engine/entity/messages/KyInformHudMessage.h"
#include "game/profile/KyInformScoreMessage.h"
#include "tests/game/mission/hud/KyLevelHudTestSupport.h"

using KyLevelHudTest::HudFixture;

namespace
{
// WriteU8 is the only override, so whatever a snapshot writes has to arrive here byte by byte.
// That lets the snapshot test compare the exact bytes and their order, and tell "wrote nothing"
// from "wrote zeros".
class ByteWriter : public KyOutputStream
{
public:
    void WriteU8(uint8_t value) override { bytes.push_back(value); }
    std::vector<uint8_t> bytes;
};

// Replays a byte vector as an input stream. It takes the vector by value and keeps its own copy,
// so a temporary such as the result of Floats() can be passed straight in.
class ByteReader : public KyInputStream
{
public:
    explicit ByteReader(std::vector<uint8_t> data) : m_data(std::move(data)) {}
    bool IsEndOfStream() const override { return m_at >= m_data.size(); }
    // Past the end this yields 0 and leaves m_at where it is, so a reader that asks for too much
    // gets zeros instead of reading outside the vector, and IsEndOfStream stays true.
    uint8_t ReadU8() override { return m_at < m_data.size() ? m_data[m_at++] : 0; }

private:
    std::vector<uint8_t> m_data;
    size_t m_at = 0;
};

// Lays two floats out the way the snapshot carries them, low byte first and a before b. For
// example 12.5f has the bits 0x41480000 and becomes 00 00 48 41; 3.0f is 0x40400000 and becomes 00
// 00 40 40. The pair is always 8 bytes.
std::vector<uint8_t> Floats(float a, float b)
{
    std::vector<uint8_t> out;
    for (float f : {a, b})
    {
        uint32_t bits = 0;
        // Copying the bits keeps the exact pattern, including that of a NaN or an infinity, and
        // avoids reading a float through an integer pointer, which the language does not allow.
        std::memcpy(&bits, &f, 4);
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(bits >> (8 * i)));
    }
    return out;
}

class LevelHudTest : public HudFixture
{
protected:
    // Sends one ApplyLevelModifier and returns the answer of Send: the tests expect 1 where the
    // HUD keeps the message to itself and 2 where it lets others see it. The message's result slot
    // carries the applied flag inwards, true to add the modifier and false to remove it. The
    // modifier lives on this stack frame, so the pointer in the message is good only until the
    // call returns.
    int32_t Modifier(const char* kind, bool applied, const char* name = "mod", const char* param = "")
    {
        KyLevelModifier modifier;
        modifier.statId = KyHash::Compute(kind);
        modifier.instanceName = name;
        modifier.paramText = param;
        KyEntityMessage message(KyHash::Compute("ApplyLevelModifier"));
        message.SetArgument<const KyLevelModifier*>(&modifier);
        message.SetResult(applied);
        return Send(message);
    }
    // Asks for a screen position by message: the argument is the address the answer is written to,
    // and the result slot carries the index of the counter asked for.
    Math::KyVector2 Query(const char* name, uint32_t index)
    {
        // The start value is none of the positions the tests expect, so a query that nobody
        // answers shows up as (-7, -7) and cannot pass for a real answer.
        Math::KyVector2 at(-7.0f, -7.0f);
        KyEntityMessage message(KyHash::Compute(name));
        message.SetArgument<Math::KyVector2*>(&at);
        message.SetResult(index);
        Send(message);
        return at;
    }
};

// Runs the same fixture with the animation switched off, to cover the paths where each clip the
// HUD looks for is absent.
class LevelHudWithoutAnimationTest : public HudFixture
{
protected:
    bool WithAnimation() const override { return false; }
};
}  // namespace

TEST_F(LevelHudTest, BuildsItsClipsFromTheShippedAnimation)
{
    EXPECT_EQ(m_hud->CountClips(), 8);
    ASSERT_NE(Bar(), nullptr);
    EXPECT_EQ(Bar()->GetParent(), m_entity.Get()) << "the bar is a child of the HUD entity";
    EXPECT_FALSE(Bar()->IsVisible()) << "PreRender draws the bar, the display tree does not";
    // The digit clips have no frame 0 for the digit 0: it sits on frame 10, while the score test
    // finds 4 on frame 4 and 2 on frame 2.
    EXPECT_EQ(BarChild("ones").GetCurrentFrame(), 10) << "the ones digit shows 0";
    EXPECT_TRUE(BarChild("ones").IsVisible());
    // With a score of 0 the leading digits and their separators must be off, so that a lone 0 is
    // shown and not a row of zeros.
    for (const char* hidden : {"tens", "hundredbillions", "commathousands", "connection", "modifiers", "hourtens",
                               "milliones", "timer_format"})
        EXPECT_FALSE(BarChild(hidden).IsVisible()) << hidden;
    EXPECT_EQ(BarChild("aggression1").GetCurrentFrame(), 100);
    EXPECT_TRUE(m_hud->GetIntelClip()->GetChildByName("meter").IsVisible());
    EXPECT_FALSE(m_hud->GetIntelClip()->GetChildByName("meter2").IsVisible());
    EXPECT_FALSE(m_hud->GetGameOverClip()->IsVisible());
    EXPECT_TRUE(m_hud->IsInitialFall());
    EXPECT_EQ(m_hud->GetPlayTime(), 0.0f);
}

TEST_F(LevelHudWithoutAnimationTest, MissingClipsAreNamedAndEveryUseSkipped)
{
    EXPECT_EQ(m_hud->CountClips(), 0);
    EXPECT_EQ(m_log.Count("the HUD animation is not loaded: the level has no HUD"), 1);
    EXPECT_EQ(m_log.Count("Unknown exported clip"), 0) << "not tried one by one";
    // These calls would touch the bar's clips if there were any. The test passes this point only
    // if each of them copes with a missing clip.
    m_hud->SetScore(1234);
    m_hud->SetPlayTime(10.0f);
    PostTick(0.1f);
    EXPECT_EQ(Send("InformPendingFailLevel"), 1);
    // Starts as false so that a true afterwards proves the HUD wrote the answer through the
    // pointer.
    bool done = false;
    KyEntityMessage query(KyHash::Compute("QueryGameOverAnimComplete"));
    query.SetArgument<bool*>(&done);
    Send(query);
    EXPECT_TRUE(done) << "a banner never shown is done";
    // The point starts at (5, 5), so the 0 expected below shows that the query is still answered
    // without clips and does not leave the caller's value standing.
    const Math::KyVector2 coin = [&] {
        Math::KyVector2 at(5.0f, 5.0f);
        KyEntityMessage m(KyHash::Compute("QueryCoinHudPosition"));
        m.SetArgument<Math::KyVector2*>(&at);
        Send(m);
        return at;
    }();
    EXPECT_EQ(coin.x, 0.0f);
    // The number is kept even though there is nothing to print it on.
    EXPECT_EQ(m_hud->GetScore(), 1234u);
}

// The words of the HUD's numbers print on their anchors: each bar label on
// its anchor of the objective bar, each panel's on its anchor under "phud";
// the bar's anchors show with the numbers they name.
TEST_F(LevelHudTest, LabelsStandOnTheirAnchorsAndShowWithTheirNumbers)
{
    const char* const barAnchors[] = {"scorelabel", "timerlabel", "currencylabel"};
    const char* const panelAnchors[] = {"phud.healthlabel", "phud.ammolabel", "phud.grenadelabel",
                                        "phud.liveslabel"};
    // LevelStart takes the address of a byte here, and the byte 0 stands for a level that starts
    // from its beginning, which is what sets the timer running.
    uint8_t fresh[1] = {0};
    KyEntityMessage start(KyHash::Compute("LevelStart"));
    start.SetArgument<uint8_t*>(fresh);
    // The rows run in order on one HUD, each building on the state the row before left. The
    // timer's label is therefore back after PopHideHud only because LevelStart came earlier;
    // moving a row changes what the later ones should expect.
    const struct
    {
        const char* step;
        bool shown[3];
    } cases[] = {
        {"", {true, false, true}},  // the timer's word waits for the level's start
        {"LevelStart", {true, true, true}},
        {"PushHideHud", {false, false, false}},
        {"PopHideHud", {true, true, true}},
    };
    for (const auto& c : cases)
    {
        if (std::strcmp(c.step, "LevelStart") == 0)
            Send(start);
        else if (c.step[0] != 0)
            Send(c.step);
        // A tick of zero seconds brings the anchors' visibility up to date without moving any time
        // forward.
        m_entity->Tick(0.0f);
        for (int32_t i = 0; i < 3; ++i)
        {
            const KyMovieClipRef anchor = BarChild(barAnchors[i]);
            ASSERT_TRUE(anchor.IsValid()) << barAnchors[i];
            EXPECT_EQ(m_hud->GetBarLabel(i).GetOwnerClip(), anchor.GetClip()) << barAnchors[i];
            EXPECT_EQ(anchor.IsVisible(), c.shown[i]) << c.step << " " << barAnchors[i];
        }
        // For the panels only the link between label and anchor is checked, since their visibility
        // is not tied to the rows above. Each panel has anchors of its own, so a label attached to
        // another panel's clip fails here.
        for (int32_t p = 0; p < KyLevelHudComponent::kPanelCount; ++p)
            for (int32_t i = 0; i < 4; ++i)
            {
                const KyMovieClipRef anchor = m_hud->GetPanel(p).m_hudClip.Get()->GetChildByPath(panelAnchors[i]);
                ASSERT_TRUE(anchor.IsValid()) << panelAnchors[i];
                EXPECT_EQ(m_hud->GetPanelLabel(p, i).GetOwnerClip(), anchor.GetClip())
                    << "panel " << p << " " << panelAnchors[i];
            }
    }
}

TEST_F(LevelHudTest, HideCountersCountRequestsAndSaturate)
{
    Broadcast("PushHideHud");  // through the entity's subscription
    EXPECT_EQ(m_hud->GetHideCount(KyLevelHudComponent::kHideScore), 1);
    EXPECT_EQ(m_hud->GetHideCount(KyLevelHudComponent::kHideCompasses), 0) << "not a HUD-wide group";
    EXPECT_EQ(m_hud->GetHideCount(KyLevelHudComponent::kHideBeginPrompt), 0);
    Send("PopHideHud");
    Send("PopHideHud");
    EXPECT_EQ(m_hud->GetHideCount(KyLevelHudComponent::kHideScore), 0) << "an unmatched pop stops at 0";
    // 200 pushes from 0 would pass the top of a signed 8-bit count. The counter has to stay at
    // 127, and the surplus 73 requests are forgotten: the single pop below gives 126, not 127.
    for (int i = 0; i < 200; ++i)
        Send("PushHidePlayerCompasses");
    EXPECT_EQ(m_hud->GetHideCount(KyLevelHudComponent::kHideCompasses), 127) << "no wrap into negative";
    Send("PopHidePlayerCompasses");
    EXPECT_EQ(m_hud->GetHideCount(KyLevelHudComponent::kHideCompasses), 126);

    Send("PushHideHud");
    // 55 needs the tens digit, which was off while the score was 0. Seeing "tens" after the pop
    // proves that the new score was printed on showing, and that the old picture was not merely
    // switched back on.
    m_hud->SetScore(55);
    m_hud->Tick(0.0f);
    EXPECT_FALSE(BarChild("ones").IsVisible()) << "the score hides while its count is up";
    Send("PopHideHud");
    m_hud->Tick(0.0f);
    EXPECT_TRUE(BarChild("tens").IsVisible()) << "and shows again, refreshed";
}

TEST_F(LevelHudTest, LevelModifiersChangeTheLayoutAndPassTheRestOn)
{
    // The three layouts are stacked on purpose, as each adds to the counters instead of setting
    // them. Panels stay at 1 after the lockbox because only the tutorial raised them, currency
    // reaches 2 because both did, and score stays at 2 because the door layout leaves it alone.
    EXPECT_EQ(Modifier("usetutorialhud", true), 1);
    EXPECT_EQ(m_hud->GetHideCount(KyLevelHudComponent::kHidePanels), 1);
    EXPECT_EQ(m_hud->GetHideCount(KyLevelHudComponent::kHideCompasses), 0);
    EXPECT_EQ(Modifier("uselockboxlevelhud", true), 1);
    EXPECT_EQ(m_hud->GetHideCount(KyLevelHudComponent::kHidePanels), 1) << "the lockbox layout keeps the panels";
    EXPECT_EQ(m_hud->GetHideCount(KyLevelHudComponent::kHideCurrency), 2);
    EXPECT_EQ(Modifier("usehqdoorhud", true), 1);
    EXPECT_EQ(m_hud->GetHideCount(KyLevelHudComponent::kHideScore), 2) << "the door layout keeps the score";
    Modifier("usetutorialhud", false);
    Modifier("uselockboxlevelhud", false);
    Modifier("usehqdoorhud", false);
    // Going through every counter catches a layout that raises something on applying and forgets
    // it on removal, or lowers something it never raised.
    for (int32_t c = 0; c < KyLevelHudComponent::kHideCount; ++c)
        EXPECT_EQ(m_hud->GetHideCount(KyLevelHudComponent::HideCounter(c)), 0) << c;

    // The answer 2 differs from the 1 of the layouts above: the HUD takes note of the modifier and
    // still lets the message go on.
    EXPECT_EQ(Modifier("dropspecialitem", true, "special"), 2) << "other components see it too";
    EXPECT_TRUE(m_hud->IsDropSpecialItem());
    Modifier("dropspecialitem", false, "special");
    EXPECT_FALSE(m_hud->IsDropSpecialItem()) << "removing the modifier ends its special drop";

    EXPECT_EQ(Modifier("hideaggressionhud", true), 1);
    Modifier("hideaggressionhud", false);
    EXPECT_EQ(m_hud->GetHideCount(KyLevelHudComponent::kHideAggression), 0) << "removal takes back what it added";

    EXPECT_EQ(Modifier("setleveltype", true, "checkpointlevel", "checkpoint"), 2);
    EXPECT_TRUE(m_hud->IsCheckpointLevel());
    EXPECT_EQ(Modifier("spawnjetpack", true, "spawnjetpack"), 2);
    // Applying the same instance a second time must not add a second entry, which the count of 3
    // below checks. The entry "special" is counted too, although its modifier has been removed:
    // removal ends the special drop but does not take the entry out.
    Modifier("spawnjetpack", true, "spawnjetpack");
    ASSERT_EQ(m_hud->GetModifiers().size(), 3u) << "special, checkpointlevel and spawnjetpack, each once";
    // Entries keep the order of arrival, so index 2 is the jetpack. The text is checked for null
    // before its key is read.
    ASSERT_NE(m_hud->GetModifiers()[2]->text, nullptr);
    EXPECT_EQ(m_hud->GetModifiers()[2]->text->GetTextKey().GetValue(), KyHash::Compute("ksiHUDLevelModJetpackSwarms"));
    // A modifier without a text gives an empty string and not a null pointer, so callers can
    // compare the result directly.
    EXPECT_STREQ(KyLevelHudComponent::FindModifierText("buff"), "");
    EXPECT_STREQ(KyLevelHudComponent::FindModifierText("spikebot"), "ksiHUDLevelModHazardSpikebot");

    KyEntityMessage empty(KyHash::Compute("ApplyLevelModifier"));
    EXPECT_EQ(Send(empty), 2) << "no modifier";
}

// The tutorial's and the deck's layouts clear the bar's top-left corner, over
// which the tutorial's big screen stands: the multiplier and all four loot
// counters go with the score, and come back with it.
TEST_F(LevelHudTest, TheTutorialAndDeckLayoutsClearTheMultiplierAndEveryLootCounter)
{
    const char* const corner[] = {"multi", "loot1", "loot2", "loot3", "loot4"};
    // Each layout is applied and then removed, so every hidden step is followed by one that must
    // show the corner again. The first row applies nothing and proves that the five clips are
    // visible to begin with; without it, a clip that never shows could pass the hidden steps.
    const struct
    {
        const char* layout;
        bool applied;
        bool shown;
    } steps[] = {
        {"", false, true},
        {"usetutorialhud", true, false},
        {"usetutorialhud", false, true},
        {"uselockboxlevelhud", true, false},
        {"uselockboxlevelhud", false, true},
    };
    for (const auto& step : steps)
    {
        if (step.layout[0] != 0)
            Modifier(step.layout, step.applied);
        // The clips are checked only after both calls, the tick and the loot update, so that the
        // multiplier and the loot counters have each had their chance to follow the counters.
        m_hud->Tick(0.0f);
        m_hud->UpdateLoot();
        for (const char* name : corner)
        {
            const KyMovieClipRef child = BarChild(name);
            ASSERT_TRUE(child.IsValid()) << name;
            EXPECT_EQ(child.IsVisible(), step.shown) << step.layout << (step.applied ? " applied: " : ": ") << name;
        }
    }
}

TEST_F(LevelHudTest, LetterboxOpensInHalfASecondWithBarsOf76Pixels)
{
    float bars[2][4];
    // With the letterbox closed the count is 0 and the array is left unread, as it was never
    // initialised.
    EXPECT_EQ(m_hud->GetLetterboxBars(1280.0f, 720.0f, bars), 0);
    KyEntityMessage show(KyHash::Compute("SetLetterboxVisible"));
    show.SetArgument(true);
    Send(show);
    // Four steps of 0.125 s make the half second. The step is a power of two, so the sum carries
    // no rounding error.
    for (int i = 0; i < 4; ++i)
        m_hud->Tick(0.125f);
    EXPECT_FLOAT_EQ(m_hud->GetLetterbox(), 1.0f);
    m_hud->Tick(0.125f);
    EXPECT_FLOAT_EQ(m_hud->GetLetterbox(), 1.0f) << "stops at the target";
    ASSERT_EQ(m_hud->GetLetterboxBars(1280.0f, 720.0f, bars), 2);
    // The bars reach a little past what is visible: the top one is 77 high for 76 pixels, and the
    // width is 1282 on a screen of 1280. The lower bar starts at 720 - 76 = 644.
    EXPECT_FLOAT_EQ(bars[0][3], 77.0f);
    EXPECT_FLOAT_EQ(bars[1][1], 720.0f - 76.0f);
    EXPECT_FLOAT_EQ(bars[1][2], 1282.0f);
    KyEntityMessage hide(KyHash::Compute("SetLetterboxVisible"));
    hide.SetArgument(false);
    Send(hide);
    // Closing runs at the same speed as opening: 0.25 s is half of the half second, so 1.0 falls
    // to 0.5.
    m_hud->Tick(0.25f);
    EXPECT_FLOAT_EQ(m_hud->GetLetterbox(), 0.5f);
}

TEST_F(LevelHudTest, SnapshotCarriesPlayTimeAndHordeTimer)
{
    ByteWriter unchanged;
    // The second argument 1 asks for changes only, and 0, used further down, asks for the whole
    // state. The call returns true even when it has nothing to write.
    EXPECT_TRUE(m_hud->ToSnapshot(unchanged, 1));
    EXPECT_TRUE(unchanged.bytes.empty()) << "changed only, nothing changed";

    m_hud->SetPlayTime(12.5f);
    m_hud->SetHordeTimer(3.0f);
    ByteWriter changed;
    ASSERT_TRUE(m_hud->ToSnapshot(changed, 1));
    // One leading byte 1, then play time and horde timer as 4 bytes each: 1 + 4 + 4 = 9 bytes, the
    // same size the full snapshot has below.
    std::vector<uint8_t> expected = {1};
    const std::vector<uint8_t> values = Floats(12.5f, 3.0f);
    expected.insert(expected.end(), values.begin(), values.end());
    EXPECT_EQ(changed.bytes, expected);
    ByteWriter again;
    m_hud->ToSnapshot(again, 1);
    EXPECT_TRUE(again.bytes.empty()) << "sent once";
    ByteWriter full;
    m_hud->ToSnapshot(full, 0);
    EXPECT_EQ(full.bytes.size(), 9u);

    // A peer's HUD: the alarm follows the host's horde timer.
    m_hud->SetHordeTimer(-1.0f);
    // The reader is given the two floats without the leading byte 1 that ToSnapshot wrote, because
    // FromSnapshot begins at the play time.
    ByteReader starts(Floats(30.0f, 5.0f));
    ASSERT_TRUE(m_hud->FromSnapshot(starts));
    EXPECT_EQ(BarChild("horde1").GetCurrentFrame(), 2);
    EXPECT_EQ(m_hud->GetTimerFlags(), 3);
    EXPECT_EQ(m_hud->GetPlayTime(), 30.0f);
    // The local timer is set running again so that the -1 in the next snapshot is a real change
    // from running to ended, which has to put the alarm back on frame 1.
    m_hud->SetHordeTimer(2.0f);
    ByteReader ends(Floats(31.0f, -1.0f));
    m_hud->FromSnapshot(ends);
    EXPECT_EQ(BarChild("horde1").GetCurrentFrame(), 1);

    // The bad value is once the play time and once the horde timer. In the second case the play
    // time 1.0 is a good number, yet 31 has to stay: the record is dropped as a whole and never
    // applied in part.
    for (const auto& bad : {Floats(std::nanf(""), 1.0f), Floats(1.0f, INFINITY)})
    {
        ByteReader reader(bad);
        EXPECT_FALSE(m_hud->FromSnapshot(reader));
        EXPECT_EQ(m_hud->GetPlayTime(), 31.0f) << "a value that is not a number is dropped";
    }
}

TEST_F(LevelHudTest, AnswersWhereItsCountersAre)
{
    const Math::KyVector2 loot = Query("QueryLootHudPosition", 2);
    EXPECT_NE(loot.y, 720.0f) << "loot2 has a locator";
    // Each loot counter answers with its own locator.
    for (uint32_t k = 0; k < 4; ++k)
    {
        char name[16];
        std::snprintf(name, sizeof(name), "loot%u", k);
        const KyMovieClipRef locator = BarChild(name).GetChild("locator");
        // A number without a clip or without a locator is passed over here; the answer for such a
        // number is checked with 7 below.
        if (!locator.IsValid())
            continue;
        const Math::KyVector2 at = KyLevelHudLocal::ScreenPosition(locator);
        EXPECT_EQ(Query("QueryLootHudPosition", k).x, at.x) << name;
        EXPECT_EQ(Query("QueryLootHudPosition", k).y, at.y) << name;
    }
    const Math::KyVector2 missing = Query("QueryLootHudPosition", 7);
    EXPECT_EQ(missing.x, 640.0f);
    EXPECT_EQ(missing.y, 720.0f) << "no loot7: the bottom centre";
    const Math::KyVector2 coin = Query("QueryCoinHudPosition", 0);
    EXPECT_GT(coin.x, 640.0f) << "the currency is on the right";
    EXPECT_LT(coin.y, 100.0f);
    EXPECT_EQ(Query("QueryIntelHudPosition", 0).y, -100.0f) << "outside intel mode";

    // The third entry lies beyond the count of 2 sent in the result slot. It guards against
    // writing past the caller's array, so its -5 must survive.
    Math::KyVector2 hearts[3] = {{1, 1}, {1, 1}, {-5.0f, -5.0f}};
    KyEntityMessage heart(KyHash::Compute("QueryHeartHudPosition"));
    heart.SetArgument<Math::KyVector2*>(hearts);
    heart.SetResult(2u);
    Send(heart);
    EXPECT_EQ(hearts[1].x, 640.0f);
    EXPECT_EQ(hearts[2].x, -5.0f) << "only the caller's count of entries is written";

    // The argument goes in as true and comes back as false, since a freshly built HUD is still in
    // its initial fall; a query left unanswered would keep the true.
    KyEntityMessage fall(KyHash::Compute("HasInitialFallEnded"));
    fall.SetArgument(true);
    Send(fall);
    EXPECT_FALSE(fall.GetArgument<bool>());
    // The same message is sent twice. The second answer has to replace the first in both places,
    // the value returned and the argument.
    KyEntityMessage aggression(KyHash::Compute("IsAggressionMeterVisible"));
    EXPECT_EQ(Send(aggression), 1);
    Modifier("hideaggressionhud", true);
    EXPECT_EQ(Send(aggression), 0);
    EXPECT_FALSE(aggression.GetArgument<bool>());
}

TEST_F(LevelHudTest, PayloadMessagesWithoutTheirRecordAreNotHandled)
{
    // Sent without an argument, these messages have no record to read, so the HUD must answer 2
    // instead of using a null pointer. With a record, even a default one, the same InformGunAmmo
    // is answered with 1.
    EXPECT_EQ(Send("InformGunAmmo"), 2);
    EXPECT_EQ(Send("InformPalette"), 2);
    EXPECT_EQ(Send("InformScore"), 2);
    EXPECT_EQ(Send("SomethingElse"), 2);
    KyInformGunMessage::tInformAmmoInfo ammo;
    KyEntityMessage message(KyHash::Compute("InformGunAmmo"));
    message.SetArgument(&ammo);
    EXPECT_EQ(Send(message), 1);
}

TEST_F(LevelHudTest, LevelStartRunsTheTimerUnlessTheHostSetIt)
{
    uint8_t fresh[4] = {0, 0, 0, 0};
    KyEntityMessage start(KyHash::Compute("LevelStart"));
    start.SetArgument<uint8_t*>(fresh);
    // A play time other than 0 beforehand makes the reset by LevelStart visible.
    m_hud->SetPlayTime(9.0f);
    Send(start);
    EXPECT_TRUE(m_hud->IsLevelStarted());
    EXPECT_EQ(m_hud->GetTimerFlags() & 1, 1);
    EXPECT_EQ(m_hud->GetPlayTime(), 0.0f);
    PostTick(0.5f);
    // The second parameter marks the tick as paused, so of the two half seconds only the first one
    // counts.
    PostTick(0.5f, true);
    EXPECT_FLOAT_EQ(m_hud->GetPlayTime(), 0.5f) << "a paused tick keeps the time";
    EXPECT_TRUE(BarChild("timer_format").IsVisible());

    KyEntityMessage joined(KyHash::Compute("LevelStart"));
    joined.SetArgument<uint8_t>(1);  // as the run-level state sends it
    Send(joined);
    EXPECT_EQ(m_hud->GetTimerFlags() & 1, 0) << "a resumed section hides the timer";
    // The flag drops at once with the message, but the timer's clip follows at the next tick.
    PostTick(0.1f);
    EXPECT_FALSE(BarChild("timer_format").IsVisible());

    // The level music waits 0.2 s after the level loaded.
    Send("InformLevelLoaded");
    EXPECT_TRUE(m_hud->IsInitialFall());
    // 0.1 s is short of the wait; another 0.15 s makes 0.25 s and passes it, which ends the
    // initial fall.
    PostTick(0.1f);
    EXPECT_TRUE(m_hud->IsInitialFall());
    PostTick(0.15f);
    EXPECT_FALSE(m_hud->IsInitialFall());
}

TEST_F(LevelHudTest, ScoreAndCurrencyArriveByTheirMessages)
{
    // The score is sent through the message class and not set on the HUD, so this also covers the
    // HUD's subscription. 4321 puts a 4 in the thousands, hence frame 4.
    KyInformScoreMessage::InformScore(4321, 0, 0, 250, 0.5f, KyEntityHandle());
    EXPECT_EQ(m_hud->GetScore(), 4321u);
    EXPECT_EQ(BarChild("onethousands").GetCurrentFrame(), 4);
    EXPECT_EQ(BarChild("multi").GetCurrentFrame(), 3);
    uint64_t currency = 250;
    KyEntityMessage message(KyHash::Compute("InformCurrency"));
    // The message holds the address of a 64-bit amount, so the variable has to live until the send
    // returns.
    message.SetArgument<const uint64_t*>(&currency);
    Mgr()->SendMsgToSubscribers(message);
    // The currency digits are read after a tick of zero seconds: 250 shows a 2 in the hundreds and
    // keeps the thousands hidden.
    PostTick(0.0f);
    KyMovieClipRef counter = BarChild("currency");
    EXPECT_EQ(counter.GetChild("hundreds").GetCurrentFrame(), 2);
    EXPECT_FALSE(counter.GetChild("thousands").IsVisible());
}

// The words that name the HUD's numbers and meters ship in every language
// the game ships, each a text of its own (a missing one would print its key),
// and in the language's own words: a language whose labels are mostly the
// English ones fell back to English (a few words are the same in both).
TEST(LevelHudTexts, TheLabelsOfTheHudsNumbersShipInEveryLanguage)
{
    const char* const keys[] = {"ksiHUDScoreLabel",  "ksiHUDTimeLabel",     "ksiHUDCoinsLabel", "ksiHUDHealthLabel",
                                "ksiHUDAmmoLabel",   "ksiHUDGrenadesLabel", "ksiHUDLivesLabel"};
    std::vector<std::string> english;
    // English has to stay first, as its labels become the reference the later languages are
    // measured against.
    for (const char* file : {"en", "fr", "de", "it", "es", "pt", "ru", "ja", "ko", "zhs", "zht"})
    {
        SCOPED_TRACE(file);
        std::ifstream in(std::string(KY_SOURCE_DIR "/data/loc/") + file + ".dct", std::ios::binary);
        // The extra parentheses around the first iterator keep the line from being parsed as a
        // function declaration. A file that cannot be opened gives an empty vector, which the next
        // check reports.
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(bytes.empty());
        KyDictionary dictionary;
        dictionary.LoadFromMemory((std::string(file) + ".dct").c_str(), bytes.data(), uint32_t(bytes.size()));
        std::vector<std::string> seen;
        for (const char* key : keys)
        {
            const char* text = dictionary.FindByName(key, nullptr, nullptr);
            ASSERT_NE(text, nullptr) << key;
            EXPECT_GT(std::strlen(text), 0u) << key;
            // Labels already seen in this language are searched for the new text, so two keys with
            // the same wording fail even though both exist.
            EXPECT_EQ(std::count(seen.begin(), seen.end(), std::string(text)), 0) << key << " says what another says";
            seen.emplace_back(text);
        }
        if (english.empty())
        {
            english = seen;
            continue;
        }
        // Counts the labels that differ from the English ones. With seven labels at least four
        // must differ, since 4 * 2 = 8 is more than 7 and 3 * 2 = 6 is not.
        size_t own = 0;
        for (size_t i = 0; i < seen.size(); ++i)
            own += seen[i] != english[i] ? 1 : 0;
        EXPECT_GT(own * 2, seen.size()) << "the labels read as the English ones";
    }
}

TEST(LevelHudTexts, TheShippedEnglishDictionaryHasEveryHudText)
{
    KyDictionary english;
    ASSERT_TRUE(KyLevelHudTest::LoadShippedEnglish(english));
    std::vector<std::string> keys = {"ksiHUDMissionComplete", "ksiMutationUnlocked", "ksiYouDidntRollEnough",
                                     "ksiHUDStrongerAgents", "ksiHUDIncomingOrganism"};
    // The names go through FindModifierText, so the test covers both steps a modifier's text
    // needs: the name must have a key, and the key must be in the dictionary.
    for (const char* modifier : {"armored", "swarm", "special", "spawnshocktrooper", "spawnjetpack", "spawnelectrobot",
                                 "spawngrunt", "spawnbeambot", "spawnbulldogzer", "spawnfrogbot", "spawnsniper",
                                 "spawnmissile", "spawnuzi", "2xcoins", "fire", "landmine", "bombard", "laserspin",
                                 "ladder", "turret", "airmine", "gas", "crabwalker", "mothershipcoin", "spawnbigcrab",
                                 "spawninchworm", "spawnskyvan", "spawnbounder", "spawnsweeper", "spikebot"})
        keys.push_back(KyLevelHudComponent::FindModifierText(modifier));
    for (const std::string& key : keys)
    {
        // A name without a key arrives as an empty string. Stopping here tells that gap apart from
        // a key the dictionary lacks.
        ASSERT_FALSE(key.empty());
        EXPECT_NE(english.FindByName(key.c_str(), nullptr, nullptr), nullptr) << key;
    }
}
