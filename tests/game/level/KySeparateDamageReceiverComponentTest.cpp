/*
 * Builds owners that carry a graphic with an off-origin nested clip and a damage receiver that
 * keeps a second entity with its own hit box, then checks placement, forwarding, deferred
 * collision requests and teardown. A recorder added to each owner from MakeOwner logs what arrives
 * there, so a test can hit the separate entity and read the effect on the owner's side. Following
 * the clip and retrying requests happen on the broadcast PostTick message, so tests call Tick()
 * between a change and its check. One test assembles its owner by hand, because it needs the time
 * before InitializeComponents has run.
 */
#include "game/level/KySeparateDamageReceiverComponent.h"

#include <gtest/gtest.h>

#include <box2d/box2d.h>

#include <string>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/render/KyMovieClipObject.h"
#include "game/flow/KyGameComponentUtils.h"
#include "game/level/KyLevelDamage_local.h"
#include "game/components/KyGraphicComponent.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/engine/physics/KyComponentCollisionTestSupport.h"
#include "tests/game/actors/KyClipTestSupport.h"

namespace
{
// The shape id "shield" is the volume name that the EnableCollision requests below have to match.
constexpr const char* kSdrHitBox =
    "<collision><body><dynamic>true</dynamic></body><shapes><shape><id>shield</id><type>circle</type>"
    "<radius>0.5</radius><category>enemycollide</category></shape></shapes></collision>";

// Owners with a graphic "guy" whose nested clip "weak" sits away from the
// origin, a separate damage receiver, and a recorder of what reaches them.
class SeparateDamageReceiverTest : public KyPhysicsTest::ComponentCollisionFixture
{
protected:
    void SetUp() override
    {
        ComponentCollisionFixture::SetUp();
        KyGameComponentUtils::RegisterComponentTypes();
        m_clips.Init();
        // Clip 3 is placed inside clip 2 as "weak" at (40, -20), and clip 2 is exported as "guy".
        // With an offset of zero, a receiver that ignored the clip and sat on the owner would
        // still pass the position checks.
        m_clips.Sprite(3, 1);
        m_clips.Sprite(2, 1, {{3, "weak", 40.0f, -20.0f}});
        m_clips.Export("guy", 2);
    }
    void TearDown() override
    {
        // Reverse order of SetUp: the clip data stays in place while the base fixture cleans up.
        ComponentCollisionFixture::TearDown();
        m_clips.Shutdown();
    }
    // An empty ownCollision gives an owner with no collision element of its own, leaving only the
    // receiver's hit box. The position (3, 2) is what the tests compare receiver positions with.
    KyEntity* MakeOwner(const std::string& attachment, const std::string& ownCollision = "")
    {
        KyEntity* owner = Build("<graphic><asset>guy</asset></graphic>" + ownCollision +
                                    "<separatedamagereceiver>" + kSdrHitBox + "<attachmentname>" + attachment +
                                    "</attachmentname></separatedamagereceiver>",
                                Math::KyVector2(3.0f, 2.0f));
        // Joins after Build has returned, so m_seen holds nothing that was sent while the owner
        // was being built.
        auto* recorder = new KyEntityTest::RecordingComponent("owner", 10);
        recorder->m_onMessage = [this](KyEntityMessage& m) {
            m_seen.push_back(m.GetId());
            if (m.GetId() == KyHash::Compute("DamageApplyDamage"))
            {
                const auto* hit = m.GetPointerArgument<KyDamageMessage::tApplyDamageInfo>();
                // Damage is summed, not overwritten, so one hit of 7 delivered twice would show as
                // 14. The victim is the one named by the latest hit.
                m_damage += hit != nullptr ? hit->damage : 0.0f;
                m_victim = hit != nullptr ? hit->victim : KyEntityHandle();
                return int32_t(kMsgResultHandled);
            }
            // These two are answered as handled so the proxy test can see the owner's reply come
            // back through the separate entity.
            if (m.GetId() == KyHash::Compute("HealthIsAlive") || m.GetId() == KyHash::Compute("Trigger"))
                return int32_t(kMsgResultHandled);
            return int32_t(kMsgResultNotHandled);
        };
        owner->AddComponent(recorder);
        return owner;
    }
    static KySeparateDamageReceiverComponent* ReceiverOf(KyEntity* owner)
    {
        return owner->GetComponent<KySeparateDamageReceiverComponent>();
    }
    // The step goes in the argument slot and the paused flag in the result slot, which here serves
    // as a second input.
    void Tick(bool paused = false)
    {
        KyEntityMessage tick{KyHash("PostTick")};
        tick.SetArgument(1.0f / 60.0f);
        tick.SetResult(paused);
        KyEntityMgr::GetInstance()->SendMsgToSubscribers(tick);
    }
    int32_t Send(KyEntity* entity, const char* name)
    {
        KyEntityMessage message{KyHash(name)};
        return KyEntityMgr::GetInstance()->SendMsg(entity->GetHandle(), message);
    }
    // The volume name travels as a KyStringFixed<64> in the argument slot and the wanted state in
    // the result slot. The return value tells whether the request was taken, not whether the
    // volume has changed.
    static int32_t EnableCollision(KyEntity* owner, const char* volume, bool enable)
    {
        KyEntityMessage message{KyHash("EnableCollision")};
        message.SetArgument(KyStringFixed<64>(volume));
        message.SetResult(enable);
        return KyEntityMgr::GetInstance()->SendMsg(owner->GetHandle(), message);
    }

    KyClipTestBuilder m_clips;
    std::vector<uint32_t> m_seen;
    float m_damage = 0.0f;
    KyEntityHandle m_victim;
};

TEST_F(SeparateDamageReceiverTest, HitBoxFollowsTheAttachmentClipAndTheOwnersFacing)
{
    KyEntity* owner = MakeOwner("weak");
    KySeparateDamageReceiverComponent* receiver = ReceiverOf(owner);
    ASSERT_NE(receiver, nullptr);
    KyEntity* separate = receiver->GetSeparateEntity();
    ASSERT_NE(separate, nullptr);
    EXPECT_EQ(separate->GetParent(), static_cast<KyDisplayNodeObject*>(owner));
    ASSERT_NE(receiver->GetSeparateCollision()->GetInterface().GetBody(), nullptr);

    KyMovieClipObject* clip = owner->GetComponent<KyGraphicComponent>()->GetClip();
    ASSERT_NE(clip, nullptr);
    Math::KyVector3 weak;
    clip->FindDescendantByName("weak").GetWorldPosition(weak);
    // Guards the checks below: if the clip's world position equalled the owner's (3, 2), they
    // could not tell the two apart.
    ASSERT_FALSE(weak.x == 3.0f && weak.y == 2.0f);

    // Paused: nothing moves, the tick is not taken.
    KyEntityMessage paused{KyHash("PostTick")};
    paused.SetResult(true);
    // Handed straight to the component so that its own return code can be read, which the
    // broadcast in Tick() does not give.
    EXPECT_EQ(receiver->HandleMessage(paused), kMsgResultNoMatch);
    // Still zero because no unpaused tick has run yet; building the owner does not fill in the
    // position.
    EXPECT_EQ(receiver->GetReceiverPosition(), Math::KyVector2());

    Tick();
    EXPECT_FLOAT_EQ(receiver->GetReceiverPosition().x, weak.x);
    EXPECT_FLOAT_EQ(receiver->GetReceiverPosition().y, weak.y);
    // The cached position and the physics body are checked apart, since updating one without the
    // other would leave hits landing in the wrong place.
    const b2Vec2 body = receiver->GetSeparateCollision()->GetInterface().GetBody()->GetPosition();
    EXPECT_NEAR(body.x, weak.x, 1e-4f);
    EXPECT_NEAR(body.y, weak.y, 1e-4f);

    // The answer comes back in the argument slot of the same message.
    KyEntityMessage where{KyHash("GetReceiverPosition")};
    EXPECT_EQ(KyEntityMgr::GetInstance()->SendMsg(owner->GetHandle(), where), kMsgResultHandled);
    EXPECT_EQ(where.GetArgument<Math::KyVector2>(), receiver->GetReceiverPosition());

    // A negative x scale is how the owner faces the other way; the separate entity takes over the
    // sign on the next tick.
    owner->SetScaleX(-1.0f);
    Tick();
    EXPECT_EQ(separate->GetScale().x, -1.0f);
}

TEST_F(SeparateDamageReceiverTest, UnknownAttachmentSitsOnTheOwnerAndDeathMirrorsTheOwnerBody)
{
    // No clip has this name, so the receiver falls back to the owner's position. The owner gets a
    // body of its own here because the second half of the test switches that body off.
    KyEntity* owner = MakeOwner("nosuchclip", "<collision><body/><shapes><shape><type>circle</type>"
                                              "<radius>0.5</radius></shape></shapes></collision>");
    KySeparateDamageReceiverComponent* receiver = ReceiverOf(owner);
    Tick();
    EXPECT_EQ(receiver->GetReceiverPosition(), Math::KyVector2(3.0f, 2.0f));

    KyCollisionInterface& hitBox = receiver->GetSeparateCollision()->GetInterface();
    EXPECT_TRUE(hitBox.IsBodyActive());
    // The hit box goes inactive while the message is handled, without waiting for a tick.
    EXPECT_NE(Send(owner, "InformDeath"), kMsgResultNoMatch);
    EXPECT_FALSE(hitBox.IsBodyActive());
    Tick();  // the owner's body is still active, so the hit box comes back
    EXPECT_TRUE(hitBox.IsBodyActive());
    // With the owner's body off, the next tick copies that state instead of reviving the hit box.
    owner->GetComponent<KyComponentCollision>(nullptr)->GetInterface().SetBodyActive(false);
    Tick();
    EXPECT_FALSE(hitBox.IsBodyActive());
}

TEST_F(SeparateDamageReceiverTest, ProxyForwardsHitsAndQueriesToTheOwner)
{
    KyEntity* owner = MakeOwner("weak");
    KyEntity* separate = ReceiverOf(owner)->GetSeparateEntity();
    auto* proxy = separate->GetComponent<KyProxyDamageReceiverComponent>();
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->GetTarget().GetIndex(), owner->GetHandle().GetIndex());

    KyDamageMessage::tApplyDamageInfo hit;
    // Names the separate entity as victim on purpose: the owner must later see itself there, which
    // shows that the proxy replaces the victim when it forwards.
    hit.victim = separate->GetHandle();
    hit.damage = 7.0f;
    KyEntityMessage damage{KyHash("DamageApplyDamage")};
    // Only a pointer is stored, so the hit must outlive both sends of this message, the second
    // being at the end of the test.
    damage.SetArgument(static_cast<const KyDamageMessage::tApplyDamageInfo*>(&hit));
    // The owner takes the hit; the separate entity reports it as not handled.
    EXPECT_EQ(KyEntityMgr::GetInstance()->SendMsg(separate->GetHandle(), damage), kMsgResultNotHandled);
    EXPECT_EQ(m_damage, 7.0f);
    EXPECT_EQ(m_victim.GetIndex(), owner->GetHandle().GetIndex());

    EXPECT_EQ(Send(separate, "HealthIsAlive"), kMsgResultHandled);
    EXPECT_EQ(Send(separate, "Trigger"), kMsgResultHandled);
    // The reply is a handle in the result slot, and it names the owner, not the separate entity
    // that was asked.
    KyEntityMessage owned{KyHash("QueryDeflectorOwner")};
    EXPECT_EQ(KyEntityMgr::GetInstance()->SendMsg(separate->GetHandle(), owned), kMsgResultHandled);
    EXPECT_EQ(owned.GetResult<KyEntityHandle>().GetIndex(), owner->GetHandle().GetIndex());

    // Without a live target: queries answer 0, triggers 1, hits are dropped.
    proxy->SetTarget(KyEntityHandle());
    // Cleared so that the emptiness check at the end covers just the messages sent after the
    // target was removed.
    m_seen.clear();
    for (const char* query : {"HealthIsAlive", "DamageQueryHealth", "QueryDeflectProjectile"})
    {
        KyEntityMessage message{KyHash(query)};
        EXPECT_EQ(proxy->HandleMessage(message), kMsgResultNoMatch) << query;
    }
    // Same result as with a live target, so the code alone cannot show that the owner was skipped;
    // the m_seen check below does.
    EXPECT_EQ(Send(separate, "Trigger"), kMsgResultHandled);
    EXPECT_EQ(KyEntityMgr::GetInstance()->SendMsg(separate->GetHandle(), damage), kMsgResultNotHandled);
    EXPECT_TRUE(m_seen.empty());
    // A forwarded second hit would have raised the sum to 14.
    EXPECT_EQ(m_damage, 7.0f);
}

TEST_F(SeparateDamageReceiverTest, FailedCollisionRequestsWaitAndTheLastOneIsRetried)
{
    // Built by hand, so requests arrive before the hit box has a body.
    auto* owner = new KyEntity();
    // Listed with the fixture's entities by hand, as this owner does not come from MakeOwner.
    m_entities.push_back(owner->GetHandle());
    auto* receiver = new KySeparateDamageReceiverComponent();
    tinyxml2::XMLDocument document;
    document.Parse((std::string("<separatedamagereceiver>") + kSdrHitBox + "</separatedamagereceiver>").c_str());
    ASSERT_TRUE(receiver->ReadXml(document.RootElement()));
    owner->AddComponent(receiver);

    // A request that cannot be applied yet still counts as handled and is kept. There is a single
    // slot: the request for "shield" replaces the one for "nosuch", which is never retried.
    EXPECT_EQ(EnableCollision(owner, "nosuch", true), kMsgResultHandled);
    EXPECT_TRUE(receiver->HasPendingRequest());
    EXPECT_EQ(EnableCollision(owner, "shield", false), kMsgResultHandled);
    EXPECT_TRUE(receiver->HasPendingRequest());
    EXPECT_EQ(receiver->GetPendingVolumeName(), KyStringFixed<64>("shield"));
    EXPECT_FALSE(receiver->GetPendingEnable());

    owner->InitializeComponents();
    // Initialising creates the hit box with its volume enabled and leaves the stored request
    // alone; the tick below applies it and empties the slot.
    EXPECT_TRUE(receiver->GetSeparateCollision()->IsMainVolumeEnabled());
    Tick();
    EXPECT_FALSE(receiver->HasPendingRequest());
    EXPECT_FALSE(receiver->GetSeparateCollision()->IsMainVolumeEnabled());
}

TEST_F(SeparateDamageReceiverTest, CloneCopiesTheHitBoxAndRemovalDestroysTheSeparateEntity)
{
    KyEntity* owner = MakeOwner("weak");
    KySeparateDamageReceiverComponent* receiver = ReceiverOf(owner);
    // The copy belongs to no entity, so the test deletes it itself.
    KyComponentBase* copy = KySeparateDamageReceiverComponent::Clone(receiver);
    ASSERT_NE(copy, nullptr);
    auto* cloned = static_cast<KySeparateDamageReceiverComponent*>(copy);
    EXPECT_EQ(cloned->GetAttachmentName(), KyStringFixed<64>("weak"));
    EXPECT_EQ(cloned->GetSeparateCollision()->GetShapeInfos().size(), 1u);
    delete copy;

    // The handle is taken before Destroy() because it can still be asked afterwards whether its
    // entity exists.
    KyEntityHandle separate = receiver->GetSeparateEntity()->GetHandle();
    owner->Destroy();
    EXPECT_FALSE(separate.IsValid());
}
}  // namespace
