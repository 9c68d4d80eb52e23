// Slide on hit (pushes through the collision component), the wear clips of
// the visible damage state, and buff share.
#include "game/actors/KySlideOnHitComponent.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <limits>
#include <string>

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/messages/KyTriggerMessage.h"
#include "engine/render/KyMovieClipObject.h"
#include "game/actors/KyBuffShareComponent.h"
#include "game/actors/KyGameEntityUtils_display.h"
#include "game/components/KyGraphicComponent.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/game/actors/KyClipTestSupport.h"
#include "tests/game/actors/KyGenericCharacterTestSupport.h"

namespace
{
class SlideOnHitTest : public KyEntityTest::EntityFixture
{
protected:
    // Every call builds a new entity and points m_collision and m_slide at it, so each case starts
    // without any earlier push. The collision component is there to receive the push, and the
    // tests read the result from it.
    KySlideOnHitComponent* Make(const std::string& children, bool characterMotion = true)
    {
        auto* entity = new KyEntity();
        m_collision = new KyComponentCollision();
        m_collision->m_characterMotion = characterMotion;
        entity->AddComponent(m_collision);
        m_slide = new KySlideOnHitComponent();
        tinyxml2::XMLDocument document;
        const std::string xml = "<slideonhit>" + children + "</slideonhit>";
        EXPECT_EQ(document.Parse(xml.c_str()), tinyxml2::XML_SUCCESS);
        m_slide->ReadXml(document.RootElement());
        entity->AddComponent(m_slide);
        return m_slide;
    }
    void Hit(float damage, Math::KyVector2 direction)
    {
        KyDamageMessage::tApplyDamageInfo hit;
        hit.damage = damage;
        hit.direction = direction;
        KyEntityMessage message(KyHash::Compute("Damage.InformHurt"));
        // The message carries a pointer to the local hit, which is valid only while HandleMessage
        // runs.
        message.SetArgument<const KyDamageMessage::tApplyDamageInfo*>(&hit);
        // The hit counts as handled even when it causes no push, as with a zero or NaN direction.
        EXPECT_EQ(m_slide->HandleMessage(message), kMsgResultHandled);
    }
    KyComponentCollision* m_collision = nullptr;
    KySlideOnHitComponent* m_slide = nullptr;
};
}  // namespace

TEST_F(SlideOnHitTest, ThePushScalesWithTheClampedDamageAndItsVerticalPartIsCapped)
{
    struct Case
    {
        float damage;
        Math::KyVector2 direction;
        float x, y;  // push velocity and vertical speed added
    };
    // push horizontal 2, push vertical 0.5
    const Case cases[] = {
        {100.0f, {1.0f, 0.0f}, 16.0f, 0.0f},        // damage 100 counts as 8
        {0.0f, {1.0f, 0.0f}, 0.03125f, 0.0f},       // damage 0 counts as 1/64
        {1.0f, {0.0f, 1.0f}, 0.0f, 0.5f},           // 2 down capped at 0.5
        {1.0f, {0.0f, -1.0f}, 0.0f, -2.0f},         // upward not capped
        {50.0f, {0.0f, 0.0f}, 0.0f, 0.0f},          // no direction: no push
        {1.0f, {std::numeric_limits<float>::quiet_NaN(), 0.0f}, 0.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        Make("<pushhorizontal>2</pushhorizontal><pushvertical>0.5</pushvertical>");
        Hit(c.damage, c.direction);
        EXPECT_FLOAT_EQ(m_collision->GetPushVelocity(), c.x) << c.damage;
        EXPECT_FLOAT_EQ(m_collision->GetVerticalSpeed(), c.y) << c.damage;
    }
}

TEST_F(SlideOnHitTest, PropertiesReadAndWriteThePushes)
{
    Make("");
    KyEntityMessage set(KyHash::Compute("SetProperty"));
    set.SetArgument(KyHash::Compute("pushhorizontal"));
    // For SetProperty the result slot brings the new value in as text. Reading stops at the first
    // character that is no part of a number, so 1.5 is taken and the letters are dropped.
    set.SetResult<const char*>("1.5abc");
    EXPECT_EQ(m_slide->HandleMessage(set), kMsgResultHandled);
    EXPECT_FLOAT_EQ(m_slide->GetPushHorizontal(), 1.5f);
    KyStringFixed<64> text;
    KyEntityMessage get(KyHash::Compute("GetProperty"));
    get.SetArgument(KyHash::Compute("pushhorizontal"));
    // For GetProperty the result slot holds the caller's buffer, which the component fills with
    // six decimals. The buffer must live until the text is read.
    get.SetResult(&text);
    EXPECT_EQ(m_slide->HandleMessage(get), kMsgResultHandled);
    EXPECT_STREQ(text.CStr(), "1.500000");
    // A name the component does not know has to come back as not handled, unlike the known one
    // before it.
    get.SetArgument(KyHash::Compute("other"));
    EXPECT_EQ(m_slide->HandleMessage(get), kMsgResultNotHandled);
}

TEST(VisibleDamageFrameTest, TheFrameFollowsTheLoss)
{
    // The frame is the loss times the frame count, rounded up and held between 1 and the count. 10
    // x 0.65 = 6.5 gives 7, no loss gives 1 and not 0, and 1.5 stays at 10. NaN falls back to the
    // undamaged frame 1.
    EXPECT_EQ(KyVisibleDamageStateComponent::FrameForLoss(10, 0.65f), 7);  // 35 % health
    EXPECT_EQ(KyVisibleDamageStateComponent::FrameForLoss(10, 0.0f), 1);
    EXPECT_EQ(KyVisibleDamageStateComponent::FrameForLoss(10, 1.0f), 10);
    EXPECT_EQ(KyVisibleDamageStateComponent::FrameForLoss(10, 1.5f), 10);
    EXPECT_EQ(KyVisibleDamageStateComponent::FrameForLoss(10, std::numeric_limits<float>::quiet_NaN()), 1);
}

namespace
{
class VisibleDamageTest : public KyEntityTest::EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        m_clips.Init();
        // Root holds "healthstate" (10 frames) and "part", which holds
        // another "healthstate" (4 frames).
        m_clips.Sprite(30, 10);
        m_clips.Sprite(31, 4);
        m_clips.Sprite(32, 1, {{31, "healthstate"}});
        m_clips.Sprite(33, 1, {{30, "healthstate"}, {32, "part"}});
        m_clips.Export("prop", 33);
    }
    void TearDown() override
    {
        // The handle yields nothing if the test made no entity or it is already gone. The entity
        // and its clips have to be removed, and the frame ended, before the clip data is shut
        // down.
        if (KyEntity* entity = m_handle.Get())
            entity->Destroy();
        EndFrame();
        EntityFixture::TearDown();
        m_clips.Shutdown();
    }
    KyVisibleDamageStateComponent* Make()
    {
        auto* entity = new KyEntity();
        m_handle = entity->GetHandle();
        auto* graphic = new KyGraphicComponent();
        graphic->SetGraphicName("prop");
        entity->AddComponent(graphic);
        // The graphic has to exist before InitializeComponents, because the wear component looks
        // for its clips and sets their frames once during that call.
        graphic->CreateGraphic();
        auto* health = new KyEntityTest::RecordingComponent("health", 0);
        health->m_onMessage = [this](KyEntityMessage& message) {
            if (message.GetId() != KyHash::Compute("DamageQueryHealth"))
                return int32_t(kMsgResultNotHandled);
            // The lambda reads m_health at the moment of the query, so a test can change the
            // health between ticks. It is out of 100, so 35 means a loss of 0.65.
            KyDamageMessage::SetQueryHealthAnswer(message, m_health, 100.0f);
            return int32_t(kMsgResultHandled);
        };
        entity->AddComponent(health);
        m_wear = new KyVisibleDamageStateComponent();
        entity->AddComponent(m_wear);
        entity->InitializeComponents();
        return m_wear;
    }
    // A dot in the path steps into a child clip, so "part.healthstate" reaches the nested clip
    // that shares its name with the one at the root.
    uint16_t Frame(const char* path) const
    {
        KyMovieClipObject* node = KyGameEntityUtils::GetEntityMovieClipObject(m_handle);
        return KyMovieClipRef(node->GetClip(), node).FindByPath(path).GetCurrentFrame();
    }
    // The paused flag travels in the result slot. The message goes straight to the wear component,
    // so no subscription is needed.
    void PostTick(bool paused)
    {
        KyEntityMessage message(KyHash::Compute("PostTick"));
        message.SetArgument(1.0f / 60.0f);
        message.SetResult(paused);
        m_wear->HandleMessage(message);
    }

    KyClipTestBuilder m_clips;
    KyEntityHandle m_handle;
    KyVisibleDamageStateComponent* m_wear = nullptr;
    float m_health = 100.0f;
};
}  // namespace

TEST_F(VisibleDamageTest, EveryWearClipShowsTheLossAndABossCanHoldIt)
{
    // The health has to be set before Make, since initialisation already takes a first reading.
    m_health = 35.0f;
    Make();  // post-initialisation updates once
    EXPECT_EQ(Frame("healthstate"), 7);
    EXPECT_EQ(Frame("part.healthstate"), 3);  // ceil(4 x 0.65)
    m_health = 100.0f;
    PostTick(true);  // paused: unchanged
    EXPECT_EQ(Frame("healthstate"), 7);
    // The frame goes back down when health returns, so wear is worked out afresh on each unpaused
    // tick and does not build up.
    PostTick(false);
    EXPECT_EQ(Frame("healthstate"), 1);

    KyEntityMessage hold(KyHash::Compute("PauseAndSetVisibleDamageHealthPercentage"));
    // The argument is the health share to show, not the loss: 0.4 held means 0.6 lost. Ticks go on
    // using it until the resume message.
    hold.SetArgument(0.4f);
    m_wear->HandleMessage(hold);
    m_health = 0.0f;
    PostTick(false);
    EXPECT_EQ(Frame("healthstate"), 6);  // 60 % lost, whatever the real health
    KyEntityMessage resume(KyHash::Compute("ResumeVisibleDamage"));
    m_wear->HandleMessage(resume);
    PostTick(false);
    // After resuming, the next tick reads the real health of 0 again, and a full loss shows the
    // last of the 10 frames.
    EXPECT_EQ(Frame("healthstate"), 10);
}

namespace
{
class BuffShareTest : public KyEntityTest::EntityFixture
{
protected:
    // The receiver stands in for a player's buff component. It logs each request before answering,
    // so a refused buff is seen too. The logged bool is true for gaining the buff and false for
    // losing it. The lambda keeps the log pointer, so the log must outlive the last message sent.
    KyEntity* Receiver(bool accepts, std::vector<std::pair<std::string, bool>>* log)
    {
        auto* entity = new KyEntity();
        auto* buffs = new KyEntityTest::RecordingComponent("buffs", 0);
        buffs->m_onMessage = [accepts, log](KyEntityMessage& message) {
            if (message.GetId() != KyHash::Compute("Player.InvokeBuff"))
                return int32_t(kMsgResultNotHandled);
            log->emplace_back(message.GetArgument<const KyStringFixed<64>*>()->CStr(), message.GetResult<bool>());
            return int32_t(accepts ? kMsgResultHandled : kMsgResultNotHandled);
        };
        entity->AddComponent(buffs);
        return entity;
    }
    KyBuffShareComponent* Sharer(const char* buff)
    {
        m_sharerEntity = new KyEntity();
        auto* share = new KyBuffShareComponent();
        tinyxml2::XMLDocument document;
        const std::string xml = std::string("<buffshare><buffname>") + buff + "</buffname></buffshare>";
        EXPECT_EQ(document.Parse(xml.c_str()), tinyxml2::XML_SUCCESS);
        share->ReadXml(document.RootElement());
        m_sharerEntity->AddComponent(share);
        return share;
    }
    void Trigger(const KyEntity* other, bool leaving)
    {
        // The last value is the kind of contact: 1 for leaving, 0 for entering. The sharer's own
        // handle is passed both as the receiver and as the trigger.
        KyTriggerMessage::Send(m_sharerEntity->GetHandle(), m_sharerEntity->GetHandle(), other->GetHandle(),
                               leaving ? 1 : 0);
    }
    KyEntity* m_sharerEntity = nullptr;
};
}  // namespace

TEST_F(BuffShareTest, EnteringTwiceGivesOneBuffAndLeavingUnenteredGivesNothing)
{
    using Log = std::vector<std::pair<std::string, bool>>;
    // Receivers a and c write to the same log, so its order shows who gained and lost in turn. The
    // refusing b has its own log.
    Log first;
    Log refusing;
    KyBuffShareComponent* share = Sharer("haste");
    KyEntity* a = Receiver(true, &first);
    KyEntity* b = Receiver(false, &refusing);
    KyEntity* c = Receiver(true, &first);
    Trigger(a, true);  // leaves before entering
    EXPECT_TRUE(first.empty());
    Trigger(a, false);
    // a is already recorded as inside, so the second entry must not send the buff again.
    Trigger(a, false);
    EXPECT_EQ(first, (Log{{"haste", true}}));
    Trigger(b, false);  // refuses: not recorded
    // b turned the buff down and was never recorded, so its leaving sends no removal and its log
    // keeps the single request.
    Trigger(b, true);
    EXPECT_EQ(refusing, (Log{{"haste", true}}));
    Trigger(c, false);
    // The two inside are a and c. Acceptance, not contact, decides who is recorded.
    EXPECT_EQ(share->GetInside().size(), 2u);
    // Leaving takes the buff from a and drops it from the list. The log now reads gain a, gain c,
    // loss a, and only c is left inside.
    Trigger(a, true);
    EXPECT_EQ(first, (Log{{"haste", true}, {"haste", true}, {"haste", false}}));
    ASSERT_EQ(share->GetInside().size(), 1u);
    EXPECT_EQ(share->GetInside()[0].GetIndex(), c->GetHandle().GetIndex());

    // The sharer goes: whoever is inside loses the buff.
    m_sharerEntity->Destroy();
    EXPECT_EQ(first.back(), (std::pair<std::string, bool>{"haste", false}));
    // The fourth entry is the loss for c. A fifth would mean that a, who had already left, was
    // told a second time.
    EXPECT_EQ(first.size(), 4u);
}

TEST_F(BuffShareTest, WithoutABuffNameNothingIsSharedOrRecorded)
{
    std::vector<std::pair<std::string, bool>> log;
    KyBuffShareComponent* share = Sharer("");
    // This receiver would accept, so an empty log shows that the request was never sent. The
    // entrant is not recorded either, which leaves no one to take a buff from later.
    KyEntity* a = Receiver(true, &log);
    Trigger(a, false);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(share->GetInside().empty());
}
