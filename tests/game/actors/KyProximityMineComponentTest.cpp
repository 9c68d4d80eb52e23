// The proximity mine's states: arming, its own lifetime, the attacker's
// damage modifier and despawning behind the camera.
#include <gtest/gtest.h>

#include <memory>

#include "engine/render/KyCameraOrthographic.h"
#include "game/actors/KyProximityMineComponent.h"
#include "tests/game/actors/KyPlayerCharacterTestSupport.h"
#include "tests/game/camera/KyActiveCameraStub.h"

using namespace KyPlayerCharacterTest;
using Mine = KyProximityMineComponent;

namespace
{
// An attacker whose armory answers the damage modifier.
class DeltaDamage : public KyComponentBase
{
public:
    explicit DeltaDamage(float percent) : KyComponentBase(0), m_percent(percent) {}
    const char* GetTypeName() const override { return "deltadamage"; }
    int32_t HandleMessage(KyEntityMessage& message) override
    {
        if (message.GetId() != KyHash::Compute("Armory.QueryDeltaDamageModifier"))
            return KyComponentBase::HandleMessage(message);
        if (auto* out = message.GetArgument<float*>())
            *out = m_percent;
        return kMsgResultHandled;
    }
    float m_percent;
};

class ProximityMineTest : public PlayerFixture
{
protected:
    // Settings are read from the XML before the component joins its entity, so initialisation sees
    // them. Each call replaces m_entity, which therefore belongs to the mine made last.
    Mine* NewMine(const std::string& xml, const Math::KyVector2& at = {})
    {
        m_entity = new KyEntity();
        m_entity->SetPosition(at.x, at.y);
        auto* mine = new Mine();
        ReadFrom(*mine, "<proximitymine>" + xml + "</proximitymine>");
        m_entity->AddComponent(mine);
        m_entity->InitializeComponents();
        return mine;
    }
    KyEntity* m_entity = nullptr;
};
}  // namespace

TEST_F(ProximityMineTest, ZeroArmTimeArmsOnTheFirstTickAfterLeavingIdle)
{
    Mine* mine = NewMine("<armtime>0</armtime>");
    EXPECT_EQ(mine->GetState(), Mine::kIdle);
    // Leaving idle and arming take a tick each, even with an arm time of zero, so a fresh mine
    // needs two ticks to be armed.
    mine->Tick(0.1f);
    EXPECT_EQ(mine->GetState(), Mine::kArming);
    mine->Tick(0.1f);
    EXPECT_EQ(mine->GetState(), Mine::kArmed);
}

TEST_F(ProximityMineTest, OnlyAPositiveLifetimeTriggersTheMineByItself)
{
    Mine* never = NewMine("<lifetime>0</lifetime><triggertime>0.5</triggertime>");
    // 600 ticks of 0.1 are about 60 seconds, far beyond the trigger time, so a lifetime of 0 means
    // no limit rather than an immediate end.
    for (int i = 0; i < 600; ++i)
        never->Tick(0.1f);
    EXPECT_EQ(never->GetState(), Mine::kArmed);

    Mine* timed = NewMine("<lifetime>1</lifetime><triggertime>0.5</triggertime>");
    // These two ticks only bring the mine to armed. The lifetime is counted from there, so the
    // loop sees 1 / 0.25 = 4 ticks. Quarters are exact in a float, which keeps the count exact.
    timed->Tick(0.25f);
    timed->Tick(0.25f);
    int ticks = 0;
    while (timed->GetState() == Mine::kArmed && ticks < 100)
    {
        timed->Tick(0.25f);
        ++ticks;
    }
    EXPECT_EQ(ticks, 4);
    EXPECT_EQ(timed->GetState(), Mine::kWarning);
    // The warning lasts for the trigger time: 2 * 0.25 = 0.5.
    timed->Tick(0.25f);
    timed->Tick(0.25f);
    EXPECT_EQ(timed->GetState(), Mine::kExploding);
    EXPECT_TRUE(timed->IsExplosionPending());
    // Reaching the exploding state only marks the explosion as pending; the post tick carries it
    // out and clears the mark.
    PostTick(*timed, 0.1f);
    EXPECT_FALSE(timed->IsExplosionPending());
}

TEST_F(ProximityMineTest, TheAttackersDeltaDamageScalesTheExplosion)
{
    struct Case
    {
        float percent;
        float damage;
    } cases[] = {{50.0f, 30.0f}, {0.0f, 20.0f}, {0.0000001f, 20.0f}, {-25.0f, 15.0f}};
    // The modifier is a percentage added to the base of 20: 50 gives 20 * 1.5 = 30 and -25 gives
    // 20 * 0.75 = 15. Zero and a nearly zero value leave 20.
    for (const Case& c : cases)
    {
        Mine* mine = NewMine("<damage>20</damage>");
        auto* attacker = new KyEntity();
        attacker->AddComponent(new DeltaDamage(c.percent));
        attacker->InitializeComponents();
        // This ties the attacker to the mine's entity, and the damage is read only afterwards. It
        // relies on m_entity still being this round's mine.
        KyDamageMessage::ConfigureAttackInfo(m_entity->GetHandle(), attacker->GetHandle(), 0.0f, 0.0f);
        EXPECT_FLOAT_EQ(mine->GetExplosionDamage(), c.damage) << c.percent;
    }
}

TEST_F(ProximityMineTest, BeyondTheDespawnRadiusTheMineGoesWithoutExploding)
{
    KyCameraOrthographic camera;
    camera.SetSize(16.0f, 9.0f);
    camera.SetPosition(0.0f, 0.0f);
    auto stub = std::make_unique<KyActiveCameraStub>();
    stub->Set(&camera);
    Mine* near = NewMine("<despawnradius>10</despawnradius>", {6.0f, 0.0f});
    PostTick(*near, 0.1f);
    EXPECT_FALSE(near->IsDone());
    // Neither offset exceeds 10, but the distance does: sqrt(64 + 49) is about 10.6. A check on
    // each axis alone would keep this mine.
    Mine* far = NewMine("<despawnradius>10</despawnradius>", {8.0f, 7.0f});
    // The handle is taken while the entity exists, since it must still answer after the release
    // below. The state is also read before that release, while the mine can still be accessed.
    const KyEntityHandle handle = m_entity->GetHandle();
    PostTick(*far, 0.1f);
    EXPECT_EQ(far->GetState(), Mine::kIdle);
    Mgr()->ReleasePendingEntities();
    EXPECT_FALSE(handle.IsValid());
    stub.reset();
}
