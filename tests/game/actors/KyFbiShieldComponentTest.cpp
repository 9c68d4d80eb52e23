/*
 * Drives a component that hangs a shield entity at its owner's "muzzle" clip, charges walkers
 * caught by the raised shield and answers deflect queries. Recorders on the guy and the walkers
 * stand in for the rest of the game: they copy damage and deflection messages into m_hits and
 * m_deflected, and m_hitBoxOff decides how a walker answers the hit box query. A charge test
 * builds the entities, raises the shield, reports contact with Touch and calls Tick before it
 * counts hits. The last test builds the guy from the shipped template and clip instead of the
 * small hand-made ones.
 */
#include "game/actors/KyFbiShieldComponent.h"

#include <gtest/gtest.h>

#include <box2d/box2d.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyTriggerMessage.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/resource/KyResourceManager.h"
#include "tests/engine/ui/KyMenuAnimData.h"
#include "game/flow/KyGameComponentUtils.h"
#include "game/components/KyGraphicComponent.h"
#include "game/level/KyLevelDamage_local.h"
#include "game/components/KyTriggerComponent.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/engine/physics/KyComponentCollisionTestSupport.h"
#include "tests/game/actors/KyClipTestSupport.h"

namespace
{
// This element is nested inside the fbishield element, because the body belongs to the shield's
// own entity and not to the guy.
constexpr const char* kShieldBody =
    "<collision><body><dynamic>true</dynamic></body><shapes><shape><id>shield</id><type>box</type>"
    "<width>0.5</width><height>2</height><category>enemycollide</category></shape></shapes></collision>";

// Holds copies of the fields of a damage message. The message carries only a pointer to its info,
// so the recorder copies what the tests read after the handler has returned.
struct ChargeHit
{
    KyEntityHandle victim;
    KyEntityHandle attacker;
    uint32_t attackName = 0;
    int32_t sourceType = 0;
    float damage = 0.0f;
    float knockback = 0.0f;
    Math::KyVector2 direction;
    std::vector<KyApplyStatusEffect> statuses;
};

// A shield guy (graphic "guy" with a "muzzle" clip, the shield) and walkers
// whose hit boxes the test switches; every hit they take is recorded.
class FbiShieldTest : public KyPhysicsTest::ComponentCollisionFixture
{
protected:
    void SetUp() override
    {
        ComponentCollisionFixture::SetUp();
        KyGameComponentUtils::RegisterComponentTypes();
        m_clips.Init();
        // The child sprite 3 comes before sprite 2, which places it as "muzzle" at (40, -20). The
        // offset from the origin lets a test tell the shield's place from the guy's.
        m_clips.Sprite(3, 1);
        m_clips.Sprite(2, 1, {{3, "muzzle", 40.0f, -20.0f}});
        m_clips.Export("guy", 2);
    }
    void TearDown() override
    {
        // The entities show clips built by m_clips, so they go first and the clip data is shut
        // down after them.
        ComponentCollisionFixture::TearDown();
        m_clips.Shutdown();
    }
    KyEntity* MakeGuy(const std::string& settings = "")
    {
        // The settings stand beside the collision in the same element. An empty string leaves the
        // component on its defaults, which the charge test reads back.
        KyEntity* guy = Build("<graphic><asset>guy</asset></graphic><fbishield>" + settings + kShieldBody +
                                  "</fbishield>",
                              Math::KyVector2(3.0f, 2.0f));
        auto* recorder = new KyEntityTest::RecordingComponent("guy", 10);
        recorder->m_onMessage = [this](KyEntityMessage& m) {
            if (m.GetId() == KyHash::Compute("DeflectedDamageAmount"))
                m_deflected.push_back(m.GetArgument<float>());
            // Answering not handled lets the recorder listen without claiming the message.
            return int32_t(kMsgResultNotHandled);
        };
        guy->AddComponent(recorder);
        return guy;
    }
    KyEntity* MakeWalker(float x)
    {
        KyEntity* walker = Build("", Math::KyVector2(x, 2.0f));
        auto* recorder = new KyEntityTest::RecordingComponent("walker", 10);
        recorder->m_onMessage = [this, walker](KyEntityMessage& m) {
            if (m.GetId() == KyHash::Compute("RequestCollisionHitBoxEnabled"))
            {
                // Only the last handle of the list counts, so one walker at a time can be without
                // a hit box. An empty list gives every walker its hit box back.
                m.SetArgument(m_hitBoxOff.empty() || m_hitBoxOff.back().GetIndex() != walker->GetHandle().GetIndex());
                return int32_t(kMsgResultHandled);
            }
            if (m.GetId() == KyHash::Compute("DamageApplyDamage"))
            {
                const auto* hit = m.GetPointerArgument<KyDamageMessage::tApplyDamageInfo>();
                // A message without info adds no hit, yet it is still answered as handled.
                if (hit != nullptr)
                    m_hits.push_back({hit->victim, hit->attacker, hit->attackName.GetValue(), int32_t(hit->sourceType),
                                      hit->damage, hit->knockback, hit->direction, hit->statusEffects});
                return int32_t(kMsgResultHandled);
            }
            return int32_t(kMsgResultNotHandled);
        };
        walker->AddComponent(recorder);
        return walker;
    }
    static KyFbiShieldComponent* ShieldOf(KyEntity* guy) { return guy->GetComponent<KyFbiShieldComponent>(); }
    // The shield's trigger volume reports a walker entering or leaving.
    static void Touch(KyFbiShieldComponent* shield, KyEntity* walker, uint8_t flag)
    {
        // The contact is reported by message, so a test needs neither a physics step nor a real
        // overlap to put a walker inside or take it out.
        KyEntity* shieldEntity = shield->GetShieldEntity();
        KyTriggerMessage::Send(shieldEntity->GetHandle(), shieldEntity->GetHandle(), walker->GetHandle(), flag);
    }
    void Tick()
    {
        // One frame of 1/60 second, broadcast to the subscribers. The tests rely on it both to
        // move the shield to the muzzle and to deal out the charges.
        KyEntityMessage tick{KyHash("PostTick")};
        tick.SetArgument(1.0f / 60.0f);
        tick.SetResult(false);
        KyEntityMgr::GetInstance()->SendMsgToSubscribers(tick);
    }
    int32_t AskDeflect(KyEntity* target, KyDeflectResponseData& response, float negation = 0.0f)
    {
        KyDeflectData data;
        // The slot is an integer that carries a float bit for bit. A plain assignment would store
        // the number 256 for 256.0f, which read back as a float is a tiny value.
        data.values[1] = std::bit_cast<uint32_t>(negation);
        KyEntityMessage query{KyHash("QueryDeflectProjectile")};
        // The query holds the addresses of the local data and of the caller's response. Both live
        // until SendMsg returns, and the caller then reads the answer from its own response.
        query.SetArgument(static_cast<const KyDeflectData*>(&data));
        query.SetResult(&response);
        return KyEntityMgr::GetInstance()->SendMsg(target->GetHandle(), query);
    }

    KyClipTestBuilder m_clips;
    std::vector<ChargeHit> m_hits;
    std::vector<float> m_deflected;
    std::vector<KyEntityHandle> m_hitBoxOff;
};

TEST_F(FbiShieldTest, ShieldEntityFollowsTheMuzzleAndStartsLowered)
{
    KyEntity* guy = MakeGuy();
    KyFbiShieldComponent* shield = ShieldOf(guy);
    ASSERT_NE(shield, nullptr);
    KyEntity* shieldEntity = shield->GetShieldEntity();
    ASSERT_NE(shieldEntity, nullptr);
    EXPECT_EQ(shieldEntity->GetParent(), static_cast<KyDisplayNodeObject*>(guy));
    EXPECT_FALSE(shield->IsShieldRaised());
    ASSERT_NE(shield->GetShieldTrigger(), nullptr);
    ASSERT_EQ(shield->GetShieldTrigger()->GetListenerEntities().size(), 1u);
    EXPECT_EQ(shield->GetShieldTrigger()->GetListenerEntities()[0].GetIndex(), guy->GetHandle().GetIndex());
    ASSERT_NE(shieldEntity->GetComponent<KyDeflectComponent>(), nullptr);
    EXPECT_EQ(shieldEntity->GetComponent<KyDeflectComponent>()->GetTarget().GetIndex(), guy->GetHandle().GetIndex());

    Math::KyVector3 muzzle;
    guy->GetComponent<KyGraphicComponent>()->GetClip()->FindDescendantByName("muzzle").GetWorldPosition(muzzle);
    // If the muzzle lay on the guy's own position (3, 2), a shield that never left its owner's
    // origin would pass the checks below.
    ASSERT_FALSE(muzzle.x == 3.0f && muzzle.y == 2.0f);
    Tick();
    EXPECT_FLOAT_EQ(shield->GetShieldPosition().x, muzzle.x);
    EXPECT_FLOAT_EQ(shield->GetShieldPosition().y, muzzle.y);
    // Turning the guy to the left has to turn the shield on the next tick as well.
    guy->SetScaleX(-1.0f);
    Tick();
    EXPECT_EQ(shieldEntity->GetScale().x, -1.0f);

    KyEntityMessage handle{KyHash("GetShieldEntityHandle")};
    // The handle comes back through the argument: the message carries the address of out, and the
    // component writes into it.
    KyEntityHandle out;
    handle.SetArgument(&out);
    EXPECT_EQ(KyEntityMgr::GetInstance()->SendMsg(guy->GetHandle(), handle), kMsgResultHandled);
    EXPECT_EQ(out.GetIndex(), shieldEntity->GetHandle().GetIndex());
}

TEST_F(FbiShieldTest, RaisedShieldChargesEachCaughtWalkerOncePerRaising)
{
    KyEntity* guy = MakeGuy();
    KyFbiShieldComponent* shield = ShieldOf(guy);
    KyEntity* walker = MakeWalker(5.0f);
    // The shield is raised before the contact is reported, since a lowered one does not take note
    // of walkers.
    shield->SetShieldRaised(true);
    Touch(shield, walker, KyTriggerMessage::kFlagEntered);
    Tick();
    ASSERT_EQ(m_hits.size(), 1u);
    const ChargeHit& hit = m_hits[0];
    EXPECT_EQ(hit.victim.GetIndex(), walker->GetHandle().GetIndex());
    EXPECT_EQ(hit.attacker.GetIndex(), guy->GetHandle().GetIndex());
    EXPECT_EQ(hit.attackName, KyHash::Compute("fbi_shield"));
    EXPECT_EQ(hit.sourceType, 3);
    // The guy was made without settings, so damage, knockback and the knockdown value are the
    // component's defaults.
    EXPECT_FLOAT_EQ(hit.damage, 1.0f);
    EXPECT_FLOAT_EQ(hit.knockback, 2.5f);
    EXPECT_GT(hit.direction.x, 0.0f);  // from the guy towards the walker
    ASSERT_EQ(hit.statuses.size(), 1u);
    EXPECT_STREQ(hit.statuses[0].type.CStr(), "knockdown");
    EXPECT_FLOAT_EQ(hit.statuses[0].value, 120.0f);

    // Still inside: no second charge until the shield is raised again.
    Tick();
    Tick();
    EXPECT_EQ(m_hits.size(), 1u);
    shield->SetShieldRaised(true);  // already raised: nothing new
    Tick();
    EXPECT_EQ(m_hits.size(), 1u);
    // Lowering and raising again starts a new round. No second Touch is needed, because the walker
    // was never reported as leaving.
    shield->SetShieldRaised(false);
    shield->SetShieldRaised(true);  // the walker already stands inside
    Tick();
    EXPECT_EQ(m_hits.size(), 2u);
}

TEST_F(FbiShieldTest, WalkerWithoutHitBoxIsChargedWhenItReturnsWhileInside)
{
    KyEntity* guy = MakeGuy();
    KyFbiShieldComponent* shield = ShieldOf(guy);
    KyEntity* walker = MakeWalker(5.0f);
    KyEntity* leaver = MakeWalker(6.0f);
    shield->SetShieldRaised(true);
    // The hit box is asked for when the contact is handled, so the list has to be set before each
    // Touch. Both walkers enter while theirs is off and land in the list of those caught without
    // one.
    m_hitBoxOff = {walker->GetHandle()};
    Touch(shield, walker, KyTriggerMessage::kFlagEntered);
    m_hitBoxOff = {leaver->GetHandle()};
    Touch(shield, leaver, KyTriggerMessage::kFlagEntered);
    // The list now names only the walker, which gives the leaver its hit box back. The tick
    // therefore charges one of the two.
    m_hitBoxOff = {walker->GetHandle()};
    EXPECT_EQ(shield->GetCaughtWithoutHitBox().size(), 2u);
    Tick();
    // The leaver's hit box came back, the walker's did not.
    ASSERT_EQ(m_hits.size(), 1u);
    EXPECT_EQ(m_hits[0].victim.GetIndex(), leaver->GetHandle().GetIndex());

    // Leaving takes the walker out of the waiting ones, so the return of its hit box on the next
    // line no longer leads to a charge.
    Touch(shield, walker, KyTriggerMessage::kFlagLeft);
    m_hitBoxOff.clear();
    Tick();
    EXPECT_EQ(m_hits.size(), 1u);  // back, but no longer inside
    Touch(shield, walker, KyTriggerMessage::kFlagEntered);
    Tick();
    // The count goes from one to two and not to three: the leaver was charged in this raising
    // already.
    ASSERT_EQ(m_hits.size(), 2u);
    EXPECT_EQ(m_hits[1].victim.GetIndex(), walker->GetHandle().GetIndex());
}

TEST_F(FbiShieldTest, LoweredShieldIgnoresTrigger)
{
    KyEntity* guy = MakeGuy();
    KyFbiShieldComponent* shield = ShieldOf(guy);
    KyEntity* walker = MakeWalker(5.0f);
    KyEntityMessage trigger{KyHash("Trigger")};
    // Flag 0 is neither an entry nor an exit here. The message is handed straight to the
    // component, so the result is its own answer and not that of another component on the guy.
    KyTriggerMessageDefs::MessageData data{shield->GetShieldEntity()->GetHandle(), walker->GetHandle(), 0};
    trigger.SetArgument(static_cast<const KyTriggerMessageDefs::MessageData*>(&data));
    EXPECT_EQ(shield->HandleMessage(trigger), kMsgResultNotHandled);
    Touch(shield, walker, KyTriggerMessage::kFlagEntered);
    // The entry is dropped and not kept for later, so neither list holds the walker.
    EXPECT_TRUE(shield->GetCaughtWithHitBox().empty());
    EXPECT_TRUE(shield->GetCaughtWithoutHitBox().empty());
    Tick();
    EXPECT_TRUE(m_hits.empty());
}

TEST_F(FbiShieldTest, ProjectileAtTheShieldIsDeflectedThroughTheOwner)
{
    KyEntity* guy = MakeGuy("<deflectsound>clang</deflectsound>");
    KyEntity* shieldEntity = ShieldOf(guy)->GetShieldEntity();
    // The response starts with the damage of the shot. The guy must hear the same 3.5 in his
    // deflected damage message. The shield is still lowered, so deflecting does not depend on
    // raising it.
    KyDeflectResponseData response(3.5f);
    EXPECT_EQ(AskDeflect(shieldEntity, response), kMsgResultHandled);
    EXPECT_STREQ(response.text.CStr(), "clang");
    ASSERT_EQ(m_deflected.size(), 1u);
    EXPECT_FLOAT_EQ(m_deflected[0], 3.5f);

    // Asked at the guy himself (not naming the shield): the sound, no deflection.
    KyDeflectResponseData direct(2.0f);
    EXPECT_NE(AskDeflect(guy, direct), kMsgResultHandled);
    EXPECT_EQ(m_deflected.size(), 1u);

    // Unstoppable shots pass.
    KyDeflectResponseData heavy(1.0f);
    // The negation of 256 makes the shield let the shot through: the query is not handled and the
    // guy hears of no further deflection.
    EXPECT_NE(AskDeflect(shieldEntity, heavy, 256.0f), kMsgResultHandled);
    EXPECT_EQ(m_deflected.size(), 1u);
}

TEST_F(FbiShieldTest, ShieldThatShouldNotDeflectNeverAnswers)
{
    // A sound is set on purpose. The empty text below then shows that the component did not
    // answer, not that it had no sound to give.
    KyEntity* guy = MakeGuy("<shoulddeflect>false</shoulddeflect><deflectsound>clang</deflectsound>");
    KyEntity* shieldEntity = ShieldOf(guy)->GetShieldEntity();
    KyDeflectResponseData response(3.5f);
    EXPECT_NE(AskDeflect(shieldEntity, response), kMsgResultHandled);
    EXPECT_TRUE(response.text.IsEmpty());
    EXPECT_TRUE(m_deflected.empty());
}

TEST_F(FbiShieldTest, CloneCarriesTheSettingsAndTheShieldBody)
{
    KyEntity* guy = MakeGuy("<shoulddeflect>false</shoulddeflect><deflectsound>clang</deflectsound>");
    // The copy is never added to an entity, so the test owns it and deletes it at the end.
    KyComponentBase* copy = KyFbiShieldComponent::Clone(ShieldOf(guy));
    ASSERT_NE(copy, nullptr);
    auto* shield = static_cast<KyFbiShieldComponent*>(copy);
    EXPECT_FALSE(shield->ShouldDeflect());
    EXPECT_STREQ(shield->GetDeflectSound().CStr(), "clang");
    ASSERT_NE(shield->GetShieldCollision(), nullptr);
    EXPECT_EQ(shield->GetShieldCollision()->GetShapeInfos().size(),
              ShieldOf(guy)->GetShieldCollision()->GetShapeInfos().size());
    // Without this check two empty shape lists would also count as equal.
    EXPECT_FALSE(shield->GetShieldCollision()->GetShapeInfos().empty());
    delete copy;
}
}  // namespace

// The shield guy the game ships: the shipped template on the agents' shipped
// clip makes an agent whose shield stands at its "muzzle" point and turns
// shots at the shield away.
TEST_F(FbiShieldTest, TheShippedShieldGuyCarriesAWorkingShield)
{
    std::ifstream in(std::string(KY_SOURCE_DIR) + "/data/design/character/agent_shield.xml");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    tinyxml2::XMLDocument document;
    // A template that could not be read leaves the text empty, and parsing an empty text is an
    // error, so a missing file stops the test here.
    ASSERT_EQ(document.Parse(text.c_str()), tinyxml2::XML_SUCCESS);
    const tinyxml2::XMLElement* entity = document.RootElement()->FirstChildElement("entity");
    ASSERT_NE(entity, nullptr);
    std::string components;
    for (const tinyxml2::XMLElement* c = entity->FirstChildElement(); c != nullptr; c = c->NextSiblingElement())
    {
        // Build takes the components as text, so each child of the entity element is printed back
        // to XML and joined in file order.
        tinyxml2::XMLPrinter printer;
        c->Accept(&printer);
        components += printer.CStr();
    }
    // The resources and the drawing are registered before Build, because the guy's graphic is made
    // from them.
    KyResourceManager::GetInstance()->ScanForResources(KY_SOURCE_DIR "/data/", KY_SOURCE_DIR "/data/", 0);
    KyMenuAnimData::AddFile("anim/fbi_units", "fbi_units");  // the shield guy's drawing

    KyEntity* guy = Build(components, Math::KyVector2(3.0f, 2.0f));
    KyFbiShieldComponent* shield = ShieldOf(guy);
    ASSERT_NE(shield, nullptr);
    ASSERT_NE(shield->GetShieldEntity(), nullptr);
    ASSERT_NE(guy->GetComponent<KyGraphicComponent>()->GetClip(), nullptr);
    KyMovieClipRef muzzle = guy->GetComponent<KyGraphicComponent>()->GetClip()->FindDescendantByName("muzzle");
    ASSERT_TRUE(muzzle.IsValid());
    Math::KyVector3 at;
    muzzle.GetWorldPosition(at);
    Tick();
    EXPECT_FLOAT_EQ(shield->GetShieldPosition().x, at.x);
    EXPECT_FLOAT_EQ(shield->GetShieldPosition().y, at.y);
    // The guy stands at x 3 and faces right, so a larger x is in front of him.
    EXPECT_GT(shield->GetShieldPosition().x, 3.0f) << "in front of the agent";
    EXPECT_FALSE(shield->IsShieldRaised());

    KyDeflectResponseData response(2.0f);
    EXPECT_EQ(AskDeflect(shield->GetShieldEntity(), response), kMsgResultHandled);
    KyResourceManager::GetInstance()->ClearResources();
    KyVxaReferenceTable::DestroyInstance();  // made for the agents' file
}
