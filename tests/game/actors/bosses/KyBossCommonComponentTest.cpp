// The boss common component: the weighted attack choice and its tables, the
// angry phase, the retreat of a preview boss and the boss flag of its spawn.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <tinyxml2.h>

#include "engine/core/KyRandNumManager.h"
#include "engine/media/KyAudioLibrary.h"
#include "engine/media/KyAudioManager.h"
#include "engine/media/KySoundTrackManager.h"
#include "engine/media/PlatformAudio.h"
#include "engine/resource/KyResourceManager.h"
#include "platform/audio/PlatformMixer.h"
#include "game/actors/KyEnemyCharacterSpawnInfo.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/camera/KyGameplayCameraRecords.h"
#include "game/online/KyPlayerCharacterQueries.h"
#include "tests/game/actors/bosses/KyBossTestSupport.h"
#include "tests/game/actors/bosses/KyMechBossTestSupport.h"
#include "tests/game/online/KyOnlineTestLog.h"

namespace
{
using KyBossTest::BossFixture;

std::string Attack(const std::string& name, float weight, const std::string& extra = "")
{
    return "<attack><name>" + name + "</name><weight>" + std::to_string(weight) + "</weight>" + extra + "</attack>";
}

// Neither the parse nor FromXML is checked for failure: the caller gets whatever entries were
// read, which the test of a faulty table relies on.
KyBossAttackWeights ReadTable(const std::string& attacks)
{
    tinyxml2::XMLDocument document;
    document.Parse(("<standardattacks>" + attacks + "</standardattacks>").c_str());
    KyBossAttackWeights table;
    table.FromXML(document.FirstChildElement());
    return table;
}

// Takes the place of the random source. Choose takes a plain function, so the value it returns has
// to live outside the test; it also carries over from one choice to the next, so set it before
// each one that depends on it.
float g_unit = 0.0f;
float FixedUnit() { return g_unit; }

class BossCommonTest : public BossFixture
{
protected:
    KyBossCommonComponent* Common(KyEntity* boss) { return boss->GetComponent<KyBossCommonComponent>(); }
    // The preview answer the objective manager gives while a boss-preview
    // objective runs.
    void PreviewObjectiveRuns()
    {
        // The asker passes the address of a byte, and the answer is written through it. The tests
        // install this before they build the boss.
        Listen("QueryIsBossPreviewObjectiveEnabled", [](KyEntityMessage& m) {
            if (uint8_t* out = m.GetArgument<uint8_t*>())
                *out = 1;
            return int32_t(kMsgResultHandled);
        });
    }
    // Asks the component directly and returns its answer code. The selection travels as a pointer
    // in the argument, and the chosen name comes back in the result, which is preset to an empty
    // hash so that a refusal does not leave an unset value.
    int32_t Choose(KyEntity* boss, const KyBossAttackSelectionStruct& selection, KyHash& out)
    {
        KyEntityMessage choose(KyHash::Compute("BossCommon.ChooseAttack"));
        choose.SetArgument(&selection);
        choose.SetResult(KyHash());
        const int32_t answer = Common(boss)->HandleMessage(choose);
        out = choose.GetResult<KyHash>();
        return answer;
    }
    void PlayerDied(KyEntity* boss, const KyEntityHandle& player)
    {
        KyEntityMessage died(KyHash::Compute("PlayerHasDied"));
        died.SetArgument(player);
        Common(boss)->HandleMessage(died);
    }
};

TEST_F(BossCommonTest, TheChoiceLooksAtTheFirstSixteenCandidatesOnlyAndHonoursTheirTests)
{
    // Seventeen entries: only the last has weight, so it is never chosen.
    std::string attacks;
    // All seventeen entries are in the table, but the first sixteen sum to 0. If the last counted
    // too, the roll of 0.5 * 5 = 2.5 would pick it.
    for (int i = 0; i < 16; ++i)
        attacks += Attack("zero" + std::to_string(i), 0.0f);
    attacks += Attack("seventeenth", 5.0f);
    const KyBossAttackWeights seventeen = ReadTable(attacks);
    ASSERT_EQ(seventeen.entries.size(), 17u);
    KyBossAttackSelectionStruct none;
    g_unit = 0.5f;
    EXPECT_EQ(seventeen.Choose(none, &FixedUnit), nullptr);

    // The distance tests at distance 10, the front and platform tests, the
    // exclusion list and the allowed flag, one entry each.
    struct Case
    {
        const char* extra;
        bool kept;
    };
    // At distance 10, a minimum of 12 and a maximum of 8 fail, -1 means no maximum, and a minimum
    // and maximum of 10 show that both bounds are inclusive. The selection sets no in-front flag,
    // so the in-front entry is refused; the platform entry is refused because the target stands
    // higher.
    const Case cases[] = {
        {"<mindistance>12</mindistance>", false},
        {"<maxdistance>8</maxdistance>", false},
        {"<maxdistance>-1</maxdistance>", true},
        {"<mindistance>10</mindistance><maxdistance>10</maxdistance>", true},
        {"<targethastobeinfront>true</targethastobeinfront>", false},
        {"<cantargetbeonhigherplatform>false</cantargetbeonhigherplatform>", false},
        {"", true},
    };
    KyBossAttackSelectionStruct at10;
    at10.distance = 10.0f;
    at10.targetOnHigherPlatform = true;
    for (const Case& c : cases)
    {
        const KyBossAttackWeights one = ReadTable(Attack("only", 1.0f, c.extra));
        EXPECT_EQ(one.Choose(at10, &FixedUnit) != nullptr, c.kept) << c.extra;
        KyBossAttackSelectionStruct noDistance = at10;
        noDistance.distance = 0.0f;  // passes every distance test
        if (std::string(c.extra).find("distance") != std::string::npos)
        {
            EXPECT_NE(one.Choose(noDistance, &FixedUnit), nullptr) << c.extra;
        }
    }
    KyBossAttackWeights two = ReadTable(Attack("a", 1.0f) + Attack("b", 3.0f));
    KyBossAttackSelectionStruct excludeA;
    excludeA.excludedAttacks.push_back(KyHash("a"));
    // A unit of 0 would land on a if it were still a candidate, so getting b proves the exclusion.
    // Forbidding b as well leaves no candidate, and the answer is null.
    g_unit = 0.0f;
    EXPECT_STREQ(two.Choose(excludeA, &FixedUnit)->name.CStr(), "b");
    two.Find(KyHash("b"))->allowed = false;
    EXPECT_EQ(two.Choose(excludeA, &FixedUnit), nullptr);

    // The walk: roll = 4u; a first when the roll is at most its weight 1.
    const KyBossAttackWeights walk = ReadTable(Attack("a", 1.0f) + Attack("b", 3.0f));
    // 0.25 gives a roll of exactly 1, which still belongs to a; 0.26 gives 1.04 and passes on to
    // b. At 1.0 the roll is 4, the whole sum, and it must still end on b instead of running off
    // the list.
    for (const auto& [u, name] : {std::pair{0.0f, "a"}, {0.25f, "a"}, {0.26f, "b"}, {1.0f, "b"}})
    {
        g_unit = u;
        EXPECT_STREQ(walk.Choose(none, &FixedUnit)->name.CStr(), name) << u;
    }
}

TEST_F(BossCommonTest, AFaultyAttackTableKeepsTheEntriesBeforeTheFault)
{
    KyOnlineLogCapture log;
    // The second entry has no name. Reading stops there, so the third is lost although it is well
    // formed, and the total is 2 and not 3.
    const KyBossAttackWeights table =
        ReadTable(Attack("first", 2.0f) + "<attack><weight>1</weight></attack>" + Attack("third", 1.0f));
    ASSERT_EQ(table.entries.size(), 1u);
    EXPECT_STREQ(table.entries[0].name.CStr(), "first");
    EXPECT_EQ(table.totalWeight, 2.0f);
    EXPECT_TRUE(log.HasError("Default", "Error while parsing BossCommon attack weights"));
    EXPECT_EQ(log.Count("Failed to find tag name"), 1);
}

TEST_F(BossCommonTest, ChooseAttackAnswersFromTheTablesWithItsTimersAndDistanceLimit)
{
    KyEntity* boss = MakeBoss("<bosscommon serial='3'><muzzletime>0.5</muzzletime>"
                              "<maxattackdistance>20</maxattackdistance><standardattacks>" +
                              Attack("stomp", 1.0f, "<uninterrupttime>1</uninterrupttime>") +
                              "</standardattacks></bosscommon>");
    KyBossAttackSelectionStruct selection;
    selection.distance = 5.0f;
    KyHash chosen;
    EXPECT_EQ(Choose(boss, selection, chosen), kMsgResultNoMatch);  // muzzled
    // At 60 ticks a second, as the retreat test below counts them, 31 ticks make about 0.517
    // seconds and clear the muzzle time of 0.5 with one to spare for rounding.
    for (int i = 0; i < 31; ++i)
        PostTick(boss);
    ASSERT_EQ(Choose(boss, selection, chosen), kMsgResultHandled);
    EXPECT_EQ(chosen, KyHash("stomp"));
    // The boss-wide limit of 20 refuses this, although stomp sets no distance of its own. The
    // distance then goes back to 5, so that the refusal after the confirmation comes from the
    // timer alone.
    selection.distance = 25.0f;
    EXPECT_EQ(Choose(boss, selection, chosen), kMsgResultNoMatch);
    selection.distance = 5.0f;

    // Confirming the choice starts its uninterrupt time.
    KyEntityMessage notify(KyHash::Compute("BossCommon.NotifyAttackSelected"));
    notify.SetArgument(&selection);
    notify.SetResult(KyHash("stomp"));
    Common(boss)->HandleMessage(notify);
    EXPECT_EQ(Common(boss)->GetNotAllowedTimer(), 1.0f);
    EXPECT_EQ(Choose(boss, selection, chosen), kMsgResultNoMatch);

    // Without "desperationattacks" the angry table is a copy; the allow flag
    // reaches both.
    EXPECT_EQ(Common(boss)->GetSettings().desperationAttacks.entries.size(), 1u);
    KyEntityMessage allow(KyHash::Compute("AllowAttackWeightToBeUsed"));
    allow.SetArgument(KyHash("stomp"));
    allow.SetResult(false);
    Common(boss)->HandleMessage(allow);
    EXPECT_FALSE(Common(boss)->GetSettings().standardAttacks.entries[0].allowed);
    EXPECT_FALSE(Common(boss)->GetSettings().desperationAttacks.entries[0].allowed);
}

TEST_F(BossCommonTest, AngerRetreatPercentAndTheSpawnsBossFlag)
{
    KyEntity* boss = MakeBoss("<bosscommon serial='3'><angryhealthpercent>0.5</angryhealthpercent>"
                              "<angryspeedmultiplier>1.5</angryspeedmultiplier></bosscommon>");
    // The angry health percent is a fraction: 0.5 of a full 100 is 50, and the boss is angry at
    // exactly that value.
    SetHealth(boss, 51.0f);
    EXPECT_FALSE(Common(boss)->IsAngry());
    SetHealth(boss, 50.0f);
    EXPECT_TRUE(Common(boss)->IsAngry());
    KyEntityMessage speed(KyHash::Compute("BossCommon.GetAngrySpeedMultiplier"));
    Common(boss)->HandleMessage(speed);
    EXPECT_EQ(speed.GetArgument<float>(), 1.5f);

    // Unlike angryhealthpercent, this tag is in whole percent, so 25 becomes 0.25. Zero and
    // negative values fall back to 0.3.
    for (const auto& [percent, fraction] : {std::pair{"0", 0.3f}, {"25", 0.25f}, {"-5", 0.3f}})
    {
        KyEntity* other = MakeBoss(std::string("<bosscommon><previewbossretreathealthpercent>") + percent +
                                   "</previewbossretreathealthpercent></bosscommon>");
        EXPECT_EQ(Common(other)->GetSettings().retreatHealthFraction, fraction) << percent;
    }

    // "SetSpawnInfo" passes the spawn's boss flag on to the health bar.
    std::vector<bool> shown;
    Hear(boss, [&shown](KyEntityMessage& m) {
        if (m.GetId() == KyHash::Compute("ShowHealthBar"))
            shown.push_back(m.GetArgument<bool>());
        return int32_t(kMsgResultNotHandled);
    });
    for (bool flag : {true, false})
    {
        KyEnemyCharacterSpawnInfo spawn;
        spawn.boss = flag;
        KyEntityMessage info(KyHash::Compute("SetSpawnInfo"));
        info.SetArgument(&spawn);
        Common(boss)->HandleMessage(info);
        EXPECT_EQ(Common(boss)->CountsAsBoss(), flag);
    }
    // One message for each spawn info, also when the flag is false. The extra parentheses keep the
    // comma in the list from splitting the macro's arguments.
    EXPECT_EQ(shown, (std::vector<bool>{true, false}));
}

TEST_F(BossCommonTest, APreviewBossIsNeverAngryAndRetreatsWhenHalfThePlayersDie)
{
    PreviewObjectiveRuns();
    Listen("ShowRetreatGeneral");
    struct Case
    {
        int players;
        bool retreats;
    };
    for (const Case c : {Case{2, true}, Case{3, false}})
    {
        // The player registry outlives a single case; without this the second case would count the
        // first one's two players as well.
        KyGameEntityUtils::ClearPlayerCharacters();
        std::vector<KyEntityHandle> players;
        for (int i = 0; i < c.players; ++i)
        {
            KyEntity* player = Build("", {float(i), 0.0f});
            KyGameEntityUtils::RegisterPlayerCharacter(player->GetHandle());
            players.push_back(player->GetHandle());
        }
        // An angry threshold of 1 would make an ordinary boss angry at full health, so its calm
        // here comes from being a preview boss. A wait of 0 keeps time from being what blocks the
        // retreat.
        KyEntity* boss = MakeBoss("<bosscommon><angryhealthpercent>1</angryhealthpercent>"
                                  "<timebeforeretreatpossible>0</timebeforeretreatpossible></bosscommon>");
        std::vector<float> invincible;
        Hear(boss, [&invincible](KyEntityMessage& m) {
            if (m.GetId() == KyHash::Compute("DamageSetInvincibility"))
                invincible.push_back(m.GetArgument<float>());
            return int32_t(kMsgResultNotHandled);
        });
        ASSERT_TRUE(Common(boss)->IsPreviewBoss());
        EXPECT_FALSE(Common(boss)->IsAngry());
        PlayerDied(boss, players[0]);
        // Counting this twice would make 2 of 3 dead in the second case and start the retreat.
        // With one death, 1 of 2 reaches half and 1 of 3 does not.
        PlayerDied(boss, players[0]);  // the same player again adds nothing
        EXPECT_EQ(Common(boss)->GetDeadPlayerCount(), 1u);
        EXPECT_EQ(Common(boss)->IsOkayToRetreat(), c.retreats) << c.players;
        // The retreat makes the boss invincible once, even though two deaths were reported.
        EXPECT_EQ(invincible, c.retreats ? std::vector<float>{2000.0f} : std::vector<float>{}) << c.players;
    }
    KyGameEntityUtils::ClearPlayerCharacters();
}

TEST_F(BossCommonTest, APreviewBossRetreatsAtItsHealthFractionAndTheRetreatWaitsForTheReminder)
{
    PreviewObjectiveRuns();
    KyEntity* boss = MakeBoss("<bosscommon><timebeforeretreatpossible>0.1</timebeforeretreatpossible>"
                              "<previewbossretreathealthpercent>25</previewbossretreathealthpercent></bosscommon>");
    // 26 of 100 is just above the limit of 0.25, and 25 is on it, which counts. Each change of
    // health is followed by a PostTick before the retreat is checked.
    SetHealth(boss, 26.0f);
    PostTick(boss);
    EXPECT_FALSE(Common(boss)->IsOkayToRetreat());
    SetHealth(boss, 25.0f);
    PostTick(boss);
    EXPECT_TRUE(Common(boss)->IsOkayToRetreat());

    // The argument starts as false and the boss has to set it, so an unanswered query reads as no
    // retreat.
    auto retreatEnabled = [&] {
        KyEntityMessage query(KyHash::Compute("QueryIsBossRetreatEnabled"));
        query.SetArgument(false);
        Common(boss)->HandleMessage(query);
        return query.GetArgument<bool>();
    };
    // Ten ticks are about 0.167 seconds, past the wait of 0.1, so only the reminder can still be
    // holding the retreat back.
    for (int i = 0; i < 10; ++i)
        PostTick(boss);
    EXPECT_FALSE(retreatEnabled());  // the general has not finished speaking
    KyEntityMessage other(KyHash::Compute("ReminderFinishedPlaying"));
    other.SetArgument(KyHash("SomeOtherReminder"));
    EXPECT_EQ(Common(boss)->HandleMessage(other), kMsgResultNoMatch);
    KyEntityMessage finished(KyHash::Compute("ReminderFinishedPlaying"));
    finished.SetArgument(KyHash("TheGeneralCommandBossRetreat"));
    Common(boss)->HandleMessage(finished);
    EXPECT_TRUE(retreatEnabled());

    // Two seconds after the boss says it retreats, the off-screen check.
    Hear(boss);
    KyEntityMessage intending(KyHash::Compute("BossCommon.BossIntendingOnRetreating"));
    Common(boss)->HandleMessage(intending);
    // 119 ticks are about 1.983 seconds, still short of two. Two more follow instead of one
    // because summed tick times may fall just under the mark, and the count is tested as at least
    // 1 since either tick may send the message.
    for (int i = 0; i < 119; ++i)
        PostTick(boss);
    EXPECT_EQ(Heard("EnableOffScreenCheck"), 0);
    PostTick(boss);
    PostTick(boss);
    EXPECT_GE(Heard("EnableOffScreenCheck"), 1);
}

// The bosses' bodies, with the shipped data the Bustletron's wheel is built from.
// The boss fights' music (the shipped "boss" playlist: the bank's event with
// a "DesperationMode" parameter that scales its volume) follows the boss's
// anger: the boss sets the parameter on every PostTick, 0 while it is calm
// and 1 while it is angry.
TEST_F(BossCommonTest, TheBossMusicFollowsItsAngerThroughDesperationMode)
{
    KyResourceManager::GetInstance()->ScanForResources(KY_SOURCE_DIR "/data/", KY_SOURCE_DIR "/data/", 0);
    KyAudioManager* audio = KyAudioManager::GetInstance();
    ASSERT_TRUE(audio->Initialize(false));
    KyAudioLibrary* library = KyAudioLibrary::GetInstance();
    library->LoadHighLevelSounds("design\\audio\\highlevelsounds.xml");
    library->LoadFromFile("design\\audio\\audio.xml");
    {
        // The track manager lives in this inner block, so it is gone before the audio singletons
        // are destroyed at the end.
        KySoundTrackManager tracks(nullptr);
        ASSERT_TRUE(tracks.Load("design\\audio\\soundtrack.xml"));
        ASSERT_TRUE(tracks.SetGameplayPlaylist("boss"));
        tracks.PlayGameplayMusic();
        const KySoundTrackGameplay* playlist = tracks.FindGameplayPlaylist("boss");
        ASSERT_EQ(playlist->m_tracks.size(), 1u);
        const KySoundPlayHandle music = audio->GetMusicHandle(playlist->m_tracks[0].m_soundId);
        ASSERT_FALSE(music.IsEmpty()) << "the boss music plays";
        PlatformMixer* mixer = audio->GetPlatformAudio()->GetMixer();
        auto desperation = [&] {
            // -1 is outside the values expected below, so a failed read cannot pass for a real
            // one. The voice is looked up afresh on each call.
            float value = -1.0f;
            EXPECT_TRUE(mixer->GetEventParameter(audio->GetPlatformAudio()->GetSlotVoice(music.m_slot),
                                                 "DesperationMode", value));
            return value;
        };
        KyEntity* boss = MakeBoss("<bosscommon serial='3'><angryhealthpercent>0.5</angryhealthpercent></bosscommon>");
        SetHealth(boss, 51.0f);
        PostTick(boss);
        EXPECT_FLOAT_EQ(desperation(), 0.6f) << "calm: held back at the bank's minimum";
        SetHealth(boss, 50.0f);
        PostTick(boss);
        EXPECT_FLOAT_EQ(desperation(), 1.0f) << "angry: full volume";
        // Anger is not latched: at 80 the boss is calm again, and the next PostTick lowers the
        // music.
        SetHealth(boss, 80.0f);
        PostTick(boss);
        EXPECT_FLOAT_EQ(desperation(), 0.6f);
        audio->StopAllMusic(0.0f);
    }
    KyAudioLibrary::DestroyInstance();
    KyAudioManager::DestroyInstance();
    KyResourceManager::DestroyInstance();
}

class BossCameraTargetTest : public KyMechBossTest::MechBossFixture
{
};

TEST_F(BossCameraTargetTest, EachBodyIsACameraTargetWhileItLivesWithItsOwnOffset)
{
    struct Case
    {
        const char* body;
        float offsetY;
    };
    const Case cases[] = {{"juicemanstatemachine", -0.5f},
                          {"installballstatemachine", 0.0f},
                          {"megabotstatemachine", 0.0f},
                          {"bustletronstatemachine", -0.5f}};
    struct Request
    {
        KyCameraTargetData data;
        bool add;
    };
    std::vector<Request> seen;
    Listen("RequestSetCameraTarget", [&](KyEntityMessage& m) {
        // The data is copied, since the pointer belongs to the sender and need not last beyond the
        // call. The result tells an add from a removal.
        if (const KyCameraTargetData* data = m.GetArgument<KyCameraTargetData*>())
            seen.push_back({*data, m.GetResult<bool>()});
        return int32_t(kMsgResultHandled);
    });
    for (const Case& c : cases)
    {
        seen.clear();
        KyEntity* boss = MakeBoss(std::string("<") + c.body + " serial='5'/>");
        const KyEntityHandle handle = boss->GetHandle();
        ASSERT_EQ(seen.size(), 1u) << c.body;
        boss->Destroy();
        ASSERT_EQ(seen.size(), 2u) << c.body;
        // The removal carries the same full data as the add; only the flag differs. Creation gives
        // the first request and destruction the second.
        for (size_t i = 0; i < seen.size(); ++i)
        {
            const KyCameraTargetData& data = seen[i].data;
            EXPECT_EQ(seen[i].add, i == 0) << c.body;
            EXPECT_EQ(data.entity, handle) << c.body;
            EXPECT_EQ(data.offsetX, 0.0f) << c.body;
            EXPECT_EQ(data.offsetY, c.offsetY) << c.body;
            EXPECT_EQ(data.weight, 0.5f) << c.body;
            EXPECT_EQ(data.dropOffStart, 20.0f) << c.body;
            EXPECT_EQ(data.dropOffEnd, 30.0f) << c.body;
            EXPECT_EQ(data.latchAllowed, 1) << c.body;
            EXPECT_EQ(data.smooth, 1) << c.body;
            EXPECT_EQ(data.presence, 1.0f) << c.body;
        }
    }
}
}  // namespace
