// The vacuum target: when it searches, how far it reaches, how it seeks and
// what it restores when its target is lost.
#include "tests/game/KyHeavyGameHeaders.h"
#include "game/pickups/KyPickupItemComponent.h"
#include "game/pickups/KyVacuumTargetComponent.h"
#include "tests/game/pickups/KyPickupPhysicsTestSupport.h"

namespace
{
// The terrain and platform mask matters to these tests: the component drops it while it seeks and
// puts it back when the target is lost. WorldMaskSet() reads that change.
const char* const kVacuumBody = "<collision serial='1'><body><dynamic>true</dynamic><fixrotation>true</fixrotation>"
                                "<allowsleep>false</allowsleep></body><shapes><shape><primary>true</primary>"
                                "<category>misc</category><mask>terrain,platform</mask><type>circle</type>"
                                "<radius>0.25</radius></shape></shapes></collision>";

// Spawns pickups with a vacuum target and steps that component alone, with a play-time clock the
// test controls. The player and the list of dead entities come from the base fixture.
class VacuumTargetTest : public KyPickupTest::PhysicsFixture
{
protected:
    // Returns the new pickup's component, or null if the spawn failed. m_pickup then points at the
    // newest pickup, so WorldMaskSet() and the tests' messages concern that one even while older
    // pickups remain. The counter gives each pickup its own name.
    KyVacuumTargetComponent* MakeVacuum(const std::string& settings, float x, float y,
                                        const char* extra = "<pickupitem serial='3'/>")
    {
        const std::string text = std::string("<t><entity>") + kVacuumBody + "<vacuumtarget serial='2'>" + settings +
                                 "</vacuumtarget>" + extra + "</entity></t>";
        const std::string name = "vac" + std::to_string(m_made++);
        m_pickup = Spawn(name.c_str(), text, x, y);
        return m_pickup != nullptr ? m_pickup->GetComponent<KyVacuumTargetComponent>() : nullptr;
    }
    void PlaceAt(KyEntity* entity, float x, float y) { entity->Teleport(Math::KyVector2(x, y), true); }
    // Ticks the component for `seconds` of play time at 60 Hz.
    void Run(KyVacuumTargetComponent* vacuum, float seconds)
    {
        // The half rounds to the nearest whole tick, so a product just below a whole number loses
        // none: 0.95 s gives 57 ticks.
        for (int i = 0; i < int(seconds * 60.0f + 0.5f); ++i)
        {
            m_time += 1.0f / 60.0f;
            // The play-time clock is shared and must move together with the tick's dt. It is set
            // first, so the component sees the time at the end of the step.
            KyPickupUtils::SetLevelPlayTime(m_time);
            vacuum->Tick(1.0f / 60.0f);
        }
    }
    bool WorldMaskSet() const
    {
        return m_pickup->GetComponent<KyComponentCollision>()->GetInterface().VolumeHasMaskBits(0, 0x3);
    }
    KyEntity* m_pickup = nullptr;
    float m_time = 0.0f;
    int m_made = 0;
};

TEST_F(VacuumTargetTest, SearchesFourTimesASecondAfterItsDelay)
{
    struct Case
    {
        const char* settings;
        float quiet;  // seconds in which no search may find the player
        float found;  // by then it has
    };
    const Case cases[] = {
        {"", 0.95f, 1.0f},                    // the pickup cool-down 0.75 s, then 0.25 s
        {"<delay>0</delay>", 0.0f, 1.0f / 60}, // a search on the first tick
        {"<delay>0.5</delay>", 0.7f, 0.75f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.settings);
        PlaceAt(m_player, 1.0f, 0.0f);
        m_time = 0.0f;
        // The shared clock still holds the previous case's time, so both it and m_time go back to
        // zero before the pickup is spawned.
        KyPickupUtils::SetLevelPlayTime(0.0f);
        KyVacuumTargetComponent* vacuum = MakeVacuum(c.settings, 0.0f, 0.0f);
        ASSERT_NE(vacuum, nullptr);
        EXPECT_TRUE(WorldMaskSet());
        if (c.quiet > 0.0f)
        {
            Run(vacuum, c.quiet);
            EXPECT_TRUE(vacuum->GetTarget().IsNull());
        }
        // The extra millisecond keeps rounding from losing a tick. In the first case 57 quiet
        // ticks and 3 more make 60, or 1 s; in the last, 42 and 3 make 45, or 0.75 s.
        Run(vacuum, c.found - c.quiet + 0.001f);
        EXPECT_EQ(vacuum->GetTarget().GetIndex(), m_player->GetHandle().GetIndex());
        // Seeking lets the pickup pass through the world and stops position sync.
        EXPECT_FALSE(WorldMaskSet());
        EXPECT_FALSE(m_pickup->IsAutoSyncPosition());
    }
}

TEST_F(VacuumTargetTest, RangeIsTwoUnitsUntilThePlayerEntersTheExtractBeam)
{
    KyVacuumTargetComponent* vacuum = MakeVacuum("<delay>0</delay>", 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(vacuum->GetRangeSq(), 4.0f);
    PlaceAt(m_player, 2.1f, 0.0f);
    // Distances are compared as squares: 2.1 squared is 4.41, beyond the 4 of the default range,
    // while 1.9 squared is 3.61 and falls inside it.
    EXPECT_FALSE(vacuum->SearchForTarget());
    PlaceAt(m_player, 1.9f, 0.0f);
    EXPECT_TRUE(vacuum->SearchForTarget());

    // Far away, a vacuum that asked for extraction is drawn from 400 units.
    KyVacuumTargetComponent* far = MakeVacuum("<delay>0</delay>", 300.0f, 0.0f);
    KyEntityMessage request(KyHash::Compute("RequestVacuumOnPlayerEnterExtract"));
    Mgr()->SendMsg(m_pickup->GetHandle(), request);
    // The request alone widens nothing. For half a second the vacuum keeps its short range and
    // misses the player, about 298 units away.
    Run(far, 0.5f);
    EXPECT_TRUE(far->GetTarget().IsNull());
    KyEntityMessage entered(KyHash::Compute("InformPlayerEnteredExtractBeam"));
    Mgr()->SendMsgToSubscribers(entered);
    // 400 squared. The player at x = 1.9 is 298.1 units from the pickup at 300, so it is now in
    // range.
    EXPECT_FLOAT_EQ(far->GetRangeSq(), 160000.0f);
    // The message resets the search timer to somewhere in a quarter-second span, not to one fixed
    // value. The run below is long enough for a search from either end of that span.
    EXPECT_LE(far->GetSearchTimer(), 0.0f);
    EXPECT_GE(far->GetSearchTimer(), -0.25f);
    Run(far, 0.5f + 1.0f / 60);
    EXPECT_FALSE(far->GetTarget().IsNull());
    // Heard once: the subscription is gone.
    EXPECT_FALSE(Mgr()->IsSubscribed(m_pickup->GetHandle(), KyHash::Compute("InformPlayerEnteredExtractBeam")));
}

TEST_F(VacuumTargetTest, AnOverrideRangeWinsAndANegativeOneClearsIt)
{
    KyVacuumTargetComponent* vacuum = MakeVacuum("<delay>0</delay>", 0.0f, 0.0f);
    PlaceAt(m_player, 10.0f, 0.0f);
    KyEntityMessage widen(KyHash::Compute("InformOverrideVacuumRange"));
    widen.SetArgument(20.0f);
    Mgr()->SendMsgToSubscribers(widen);
    // The range is stored squared: 20 becomes 400. The player at 10 units gives 100, which is
    // beyond the default 4 but within the override.
    EXPECT_FLOAT_EQ(vacuum->GetRangeOverrideSq(), 400.0f);
    EXPECT_LE(vacuum->GetSearchTimer(), 0.0f);
    EXPECT_TRUE(vacuum->SearchForTarget());
    KyEntityMessage clear(KyHash::Compute("InformOverrideVacuumRange"));
    clear.SetArgument(-3.0f);
    Mgr()->SendMsgToSubscribers(clear);
    // The negative range is kept as the marker -1 and not squared; squaring -3 would give 9, a
    // valid range of three units.
    EXPECT_FLOAT_EQ(vacuum->GetRangeOverrideSq(), -1.0f);
}

TEST_F(VacuumTargetTest, TheFirstOfEquallyNearPlayersIsChosenAndAConditionFilters)
{
    KyEntity* second = new KyEntity();
    KyGameEntityUtils::RegisterPlayerCharacter(second->GetHandle());
    PlaceAt(m_player, 1.0f, 0.0f);
    PlaceAt(second, -1.0f, 0.0f);
    // With requirelive off, being alive plays no part in the choice, so the bare second entity
    // competes on distance alone.
    KyVacuumTargetComponent* vacuum = MakeVacuum("<delay>0</delay><requirelive>false</requirelive>", 0.0f, 0.0f);
    ASSERT_TRUE(vacuum->SearchForTarget());
    // Both stand one unit away, at x = 1 and x = -1, so the order of the players decides and a
    // later one at the same distance does not replace the first.
    EXPECT_EQ(vacuum->GetTarget().GetIndex(), m_player->GetHandle().GetIndex());

    KyVacuumTargetComponent* picky = MakeVacuum("<delay>0</delay><requirelive>false</requirelive>", 0.0f, 0.0f);
    // The condition is a lambda without captures, so the refused handle has to reach it through a
    // static. It is assigned anew on each run.
    static KyEntityHandle s_refused;
    s_refused = m_player->GetHandle();
    picky->SetCondition(nullptr, [](void*, const KyEntityHandle& h) { return h.GetIndex() != s_refused.GetIndex(); });
    ASSERT_TRUE(picky->SearchForTarget());
    EXPECT_EQ(picky->GetTarget().GetIndex(), second->GetHandle().GetIndex());
}

TEST_F(VacuumTargetTest, ALostTargetRestoresCollisionAndPositionSync)
{
    KyVacuumTargetComponent* vacuum = MakeVacuum("<delay>0</delay>", 0.0f, 0.0f);
    PlaceAt(m_player, 1.5f, 0.0f);
    Run(vacuum, 1.0f / 60);
    ASSERT_FALSE(vacuum->GetTarget().IsNull());
    ASSERT_FALSE(WorldMaskSet());
    // The entity itself stays, but the life query now reports it dead. The default settings
    // require a live target, so the next tick gives it up.
    m_queries.m_dead.push_back(m_player->GetHandle());
    Run(vacuum, 1.0f / 60);
    EXPECT_TRUE(vacuum->GetTarget().IsNull());
    EXPECT_TRUE(WorldMaskSet());
    EXPECT_TRUE(m_pickup->IsAutoSyncPosition());
    // It searches again a quarter second later, and finds the revived player.
    m_queries.m_dead.clear();
    // 12 ticks make 0.2 s, still short of the quarter second. The 0.07 s below adds 4, and 16
    // ticks make about 0.267 s, just past it.
    Run(vacuum, 0.2f);
    EXPECT_TRUE(vacuum->GetTarget().IsNull());
    Run(vacuum, 0.07f);
    EXPECT_FALSE(vacuum->GetTarget().IsNull());
}

TEST_F(VacuumTargetTest, SeekTimeCapsByTheSpeedScaleAndTheArrivalCollects)
{
    // A scale of 2 halves the cap from 48 to 24. A scale of zero gives the full 48, so it must not
    // be used as a divisor.
    EXPECT_FLOAT_EQ(KyVacuumTargetComponent::SeekTimeCap(2.0f), 24.0f);
    EXPECT_FLOAT_EQ(KyVacuumTargetComponent::SeekTimeCap(0.0f), 48.0f);
    KyVacuumTargetComponent* vacuum = MakeVacuum("<delay>0</delay><speedscale>2</speedscale>", 0.0f, 0.0f);
    PlaceAt(m_player, 1.5f, 0.0f);
    Run(vacuum, 1.0f / 60);
    ASSERT_FALSE(vacuum->GetTarget().IsNull());
    Run(vacuum, 0.5f);
    // Half a second of ticks has already reached the cap of 24, so the seek time is not counted in
    // plain seconds.
    EXPECT_FLOAT_EQ(vacuum->GetSeekTime(), 24.0f);
    // The body heads for a point a quarter unit above the player.
    const Math::KyVector2 v = m_pickup->GetComponent<KyComponentCollision>()->GetLinearVelocity();
    // Run() ticks the component without a physics step, so the velocity is read with the player
    // still to the right. y is negative because the point aimed at lies above, towards smaller y.
    EXPECT_GT(v.x, 0.0f);
    EXPECT_LT(v.y, 0.0f);

    // Arrived, it triggers its own pickup at the end of the frame.
    KyPickupUtils::SetLevelPlayTime(100.0f);
    // Exactly the point it seeks: the player's (1.5, 0) raised by the quarter unit.
    PlaceAt(m_pickup, 1.5f, -0.25f);
    vacuum->Tick(1.0f / 60);
    const KyPickupItemComponent* pickup = m_pickup->GetComponent<KyPickupItemComponent>();
    // The tick only asks for the pickup; the collection happens in EndFrame(), so nothing may have
    // changed yet.
    EXPECT_FALSE(pickup->IsCollected());
    EndFrame();
    EXPECT_TRUE(pickup->IsCollected() || pickup->IsRemoved());
}
}  // namespace
