/*
 * Drives a vehicle component through entity messages and checks what it sends back. The fixture
 * puts a recorder on each vehicle and rider; the recorder logs what reaches the entity and gives
 * scripted answers to questions such as whether a rider is an AI or which palettes are shown. A
 * test builds a vehicle from XML settings, sends it ride, hurt, sound or shoot messages, and then
 * reads the log, the collision volumes and the component's getters. Requests that are posted
 * rather than sent reach their entity once the entity manager processes its queue, so such tests
 * run the queue before they look.
 */
#include "game/level/KyVehicleComponent.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <tinyxml2.h>

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyControlCharacterMessage.h"
#include "engine/entity/messages/KyControlEnemyMessage.h"
#include "engine/entity/messages/KyDuvevRideMessage.h"
#include "engine/entity/messages/KyVehicleMessage.h"
#include "engine/resource/KyVxaPaletteLibrary.h"
#include "tests/game/KyHeavyGameHeaders.h"
#include "game/online/KySoundMessage.h"
#include "game/components/KyPaletteComponent.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/engine/physics/KyComponentCollisionTestSupport.h"

namespace
{
// What an entity was told: message name hash and the values that matter here.
struct VhSeen
{
    uint32_t id = 0;
    // Shared by several payloads: a 16-bit argument, a 32-bit integer result, or the red
    // multiplier of an impact tint. A later match in the recorder overwrites an earlier one.
    uint32_t value = 0;
    float amount = 0.0f;
    bool flag = false;
    KyPaletteHandle palette;
    std::string name;
    Math::KyVector2 vector;
};

// One entity with the log of its messages and the answers its recorder gives. The log is not
// cleared between steps, so counts add up over a whole test.
struct VhEntity
{
    KyEntity* entity = nullptr;
    std::vector<VhSeen> seen;
    // The answer to "CharacterIsAI", given through the result code alone: handled means yes, not
    // handled means no.
    bool ai = false;
    KyEntityHandle rider;  // answered to "GetDuvevRider"
    std::vector<KyPaletteHandle> palettes;
    // Slot of the next play handle. It rises with each play request, so the first sound gets 7 and
    // a restarted one gets 8.
    int32_t nextSound = 7;

    int Count(const char* name) const
    {
        int n = 0;
        for (const VhSeen& s : seen)
            n += s.id == KyHash::Compute(name) ? 1 : 0;
        return n;
    }
    // Searches from the newest message back and gives null if the name was not seen. The pointer
    // goes into the log vector, so it holds only until the next message is recorded.
    const VhSeen* Last(const char* name) const
    {
        for (auto it = seen.rbegin(); it != seen.rend(); ++it)
            if (it->id == KyHash::Compute(name))
                return &*it;
        return nullptr;
    }
};

class VehicleTest : public KyPhysicsTest::ComponentCollisionFixture
{
protected:
    void SetUp() override
    {
        ComponentCollisionFixture::SetUp();
        // Registers both functions under the name that BuildVehicle passes to CreateComponent.
        KyComponentFactory::RegisterCreateFunction("vehicle", &KyVehicleComponent::Create);
        KyComponentFactory::RegisterCloneFunction("vehicle", &KyVehicleComponent::Clone);
    }

    // A vehicle with a body (key 0) and a hit box (key 1) and its settings.
    VhEntity* BuildVehicle(const std::string& settings, const std::vector<KyPaletteHandle>& palettes = {})
    {
        VhEntity* v = Track();
        // The palettes have to be in place before the component is set up: it asks for them while
        // being built, and a test reads GetOwnPalette straight after this call.
        v->palettes = palettes;
        v->entity = Build("<collision serial='1'><body><dynamic>true</dynamic></body><shapes>"
                          "<shape><primary>true</primary><type>circle</type><radius>0.5</radius></shape>"
                          "<shape><volumetype>hit</volumetype><type>circle</type><radius>0.6</radius></shape>"
                          "</shapes></collision>");
        // The recorder joins before the vehicle component, so that it can log and answer what the
        // vehicle sends while it is added and initialized.
        Record(v);
        vehicle = static_cast<KyVehicleComponent*>(KyComponentFactory::CreateComponent("vehicle"));
        const std::string text = "<vehicle>" + settings + "</vehicle>";
        tinyxml2::XMLDocument document;
        document.Parse(text.c_str());
        EXPECT_TRUE(vehicle->ReadXml(document.RootElement()));
        v->entity->AddComponent(vehicle);
        vehicle->PostInitialize();
        return v;
    }
    // An entity with a recorder and no vehicle component. It serves as player or AI rider, and in
    // the shooting test as the target that shots are passed on to.
    VhEntity* BuildRider(bool ai)
    {
        VhEntity* r = Track();
        r->ai = ai;
        r->entity = Build("");
        Record(r);
        return r;
    }
    // Each record is a heap object of its own, so the pointers handed out and the one captured by
    // the recorder stay good when the vector grows.
    VhEntity* Track()
    {
        m_tracked.push_back(std::make_unique<VhEntity>());
        return m_tracked.back().get();
    }
    void Record(VhEntity* e)
    {
        auto* recorder = new KyEntityTest::RecordingComponent("recorder", 10);
        recorder->m_onMessage = [e](KyEntityMessage& m) {
            VhSeen s;
            s.id = m.GetId();
            // The payload's type is not known from the id here, so each expected type is tried in
            // turn. A cast that does not fit gives null and leaves the field at its default.
            if (const uint16_t* bits = m.Argument().Cast<uint16_t>())
                s.value = *bits;
            if (const bool* on = m.Argument().Cast<bool>())
                s.flag = *on;
            // The result is read as well as the argument because "BreakableShield.Activate"
            // carries its on/off flag in the argument and the rider's network id in the result.
            if (const int32_t* id = m.Result().Cast<int32_t>())
                s.value = uint32_t(*id);
            if (const float* seconds = m.Argument().Cast<float>())
                s.amount = *seconds;
            // A duration may also come as a pointer to a float, hence the second dereference.
            if (const float* const* seconds = m.Argument().Cast<const float*>())
                s.amount = **seconds;
            if (const KyPaletteHandle* palette = m.Argument().Cast<KyPaletteHandle>())
                s.palette = *palette;
            if (const Math::KyVector2* v = m.Argument().Cast<Math::KyVector2>())
                s.vector = *v;
            if (const auto* const* tint = m.Argument().Cast<const KyImpactTint*>())
                s.value = (*tint)->mulred;
            if (const KySoundMessage::tSoundInfo* sound = KySoundMessage::GetSoundInfo(m))
                s.name = sound->name.CStr();
            // Logged before any answer is chosen, so questions and unanswered messages are counted
            // too.
            e->seen.push_back(s);
            const uint32_t id = m.GetId();
            if (id == KyHash::Compute("CharacterIsAI"))
                return int32_t(e->ai ? kMsgResultHandled : kMsgResultNotHandled);
            if (id == KyHash::Compute("GetDuvevRider"))
            {
                // The answer is written through the pointer carried in the argument. Without that
                // pointer nothing is written, but the message still counts as handled.
                if (auto* out = m.GetArgument<KyEntityHandle*>())
                    *out = e->rider;
                return int32_t(kMsgResultHandled);
            }
            if (id == KyHash::Compute("QueryPalettes"))
            {
                if (auto* out = m.GetArgument<std::vector<KyPaletteHandle>*>())
                    *out = e->palettes;
                return int32_t(kMsgResultHandled);
            }
            if (id == KyHash::Compute("RequestPlaySound"))
            {
                KySoundMessage::SetPlayHandleResult(KySoundPlayHandle{e->nextSound++, 1}, m);
                return int32_t(kMsgResultHandled);
            }
            // Not handled, so that a handled result seen by a test comes from the vehicle and not
            // from the recorder.
            return int32_t(kMsgResultNotHandled);
        };
        e->entity->AddComponent(recorder);
    }
    // Sends the start directly to the vehicle's entity. The vehicle has to report it handled even
    // when the rider handle is empty.
    static void RideStart(VhEntity* v, const KyEntityHandle& rider)
    {
        KyEntityMessage start(KyHash::Compute("DuvevRideStart"));
        start.SetArgument(rider);
        EXPECT_EQ(v->entity->HandleMessage(start), kMsgResultHandled);
    }
    static void RideEnd(VhEntity* v)
    {
        KyEntityMessage end(KyHash::Compute("DuvevRideEnd"));
        EXPECT_EQ(v->entity->HandleMessage(end), kMsgResultHandled);
    }
    static KyCollisionInterface& Volumes(VhEntity* v) { return CollisionOf(v->entity)->GetInterface(); }

    // The vehicle built last. A test with two vehicles must keep the first pointer itself before
    // it builds the second.
    KyVehicleComponent* vehicle = nullptr;
    std::vector<std::unique_ptr<VhEntity>> m_tracked;
};

TEST_F(VehicleTest, TheRidersSideSetsTheCollisionBitsAttackFlagAndShield)
{
    // The riders follow one another without a ride end between them, so each start has to replace
    // the previous side's bits in full. The third ride, a player again, shows that nothing of the
    // AI side is left behind.
    VhEntity* v = BuildVehicle("");
    VhEntity* player = BuildRider(false);
    VhEntity* enemy = BuildRider(true);
    struct Side
    {
        VhEntity* rider;
        int32_t kind;
        uint16_t attack;
        bool shield;
    };
    // The attack flags mirror the hit box masks checked below: the player attacks with 0x40, which
    // an AI's hit box masks, and the AI attacks with 0x200, which a player's hit box masks.
    for (const Side& side : {Side{player, KyVehicleComponent::kRiderPlayer, 0x40, false},
                             Side{enemy, KyVehicleComponent::kRiderAi, 0x200, true},
                             Side{player, KyVehicleComponent::kRiderPlayer, 0x40, false}})
    {
        RideStart(v, side.rider->entity->GetHandle());
        const bool p = side.kind == KyVehicleComponent::kRiderPlayer;
        EXPECT_EQ(vehicle->GetRiderKind(), side.kind);
        KyCollisionInterface& volumes = Volumes(v);
        // Volume 1 is the hit box and volume 0 the body. Every bit is checked for both sides,
        // present for one and absent for the other.
        EXPECT_EQ(volumes.VolumeHasCategoryBits(1, 0x20), p);
        EXPECT_EQ(volumes.VolumeHasCategoryBits(1, 0x100), !p);
        EXPECT_EQ(volumes.VolumeHasMaskBits(1, 0x200), p);
        EXPECT_EQ(volumes.VolumeHasMaskBits(1, 0x40), !p);
        EXPECT_EQ(volumes.VolumeHasMaskBits(0, 0x04), p);
        EXPECT_EQ(volumes.VolumeHasCategoryBits(0, 0x80), !p);
        EXPECT_EQ(volumes.VolumeHasCategoryBits(0, 0x10), p);
        ASSERT_NE(v->Last("ArmorySetAttackFlag"), nullptr);
        EXPECT_EQ(v->Last("ArmorySetAttackFlag")->value, side.attack);
        const VhSeen* shield = v->Last("BreakableShield.Activate");
        ASSERT_NE(shield, nullptr);
        EXPECT_EQ(shield->flag, side.shield);
        // The network id travels in the message's result, which the recorder stores in value.
        EXPECT_EQ(int32_t(shield->value), side.rider->entity->GetNetworkId());
    }
    RideEnd(v);
    EXPECT_EQ(vehicle->GetRiderKind(), KyVehicleComponent::kRiderNone);
    // An empty vehicle goes back to the AI side's bits and attack flag, although its rider kind is
    // none.
    EXPECT_FALSE(Volumes(v).VolumeHasCategoryBits(1, 0x20));
    EXPECT_TRUE(Volumes(v).VolumeHasCategoryBits(1, 0x100));
    EXPECT_EQ(v->Last("ArmorySetAttackFlag")->value, 0x200u);
    // One in the whole test: changing riders did not cancel the shooting, the ride end did.
    EXPECT_EQ(v->Count("Armory.CancelShoot"), 1);
    // An empty rider handle is no rider.
    RideStart(v, KyEntityHandle());
    EXPECT_EQ(vehicle->GetRiderKind(), KyVehicleComponent::kRiderNone);
}

TEST_F(VehicleTest, AnAiRiderLeavingMakesTheVehicleInvincibleAndMovesItsDepth)
{
    VhEntity* v = BuildVehicle("<enemyexitinvincible>3</enemyexitinvincible><airidezadjust>-5</airidezadjust>");
    KyComponentCollision* collision = CollisionOf(v->entity);
    collision->SetZOffset(20);
    VhEntity* enemy = BuildRider(true);
    VhEntity* player = BuildRider(false);

    RideStart(v, enemy->entity->GetHandle());
    // The adjustment is added to the offset in use: 20 + (-5) = 15. Leaving takes it off again, so
    // a second start on the same side must not add it twice and reach 10.
    EXPECT_EQ(collision->GetZOffset(), 15);
    RideStart(v, enemy->entity->GetHandle());  // the same side again: no second change
    EXPECT_EQ(collision->GetZOffset(), 15);
    RideEnd(v);
    EXPECT_EQ(collision->GetZOffset(), 20);
    ASSERT_EQ(v->Count("DamageSetInvincibility"), 1);
    EXPECT_FLOAT_EQ(v->Last("DamageSetInvincibility")->amount, 3.0f);

    RideStart(v, player->entity->GetHandle());
    // The depth adjustment belongs to AI riders, so a player leaves the offset at 20.
    EXPECT_EQ(collision->GetZOffset(), 20);
    RideEnd(v);
    EXPECT_EQ(v->Count("DamageSetInvincibility"), 1) << "a player leaving gives nothing";
}

TEST_F(VehicleTest, APlayerRiderShowsThePlayerPaletteWhenTheLibraryHasIt)
{
    KyVxaPaletteLibrary library;
    auto group = std::make_unique<KyVxaPaletteGroup>("car");
    group->AddPalette(std::make_unique<KyVxaPalette>("red"));
    group->AddPalette(std::make_unique<KyVxaPalette>("gold"));
    library.AddPaletteGroup(std::move(group));
    // Set before any vehicle is built, since the player palette is already resolved when
    // BuildVehicle returns.
    KyPaletteComponent::SetPaletteLibrary(&library);
    const KyPaletteHandle red{KyHash::Compute("car"), KyHash::Compute("red")};
    const KyPaletteHandle gold{KyHash::Compute("car"), KyHash::Compute("gold")};

    for (const bool known : {true, false})
    {
        m_tracked.clear();
        VhEntity* v = BuildVehicle(std::string("<playerpalette>") + (known ? "gold" : "chrome") + "</playerpalette>"
                                   "<playerentersound>car_enter</playerentersound>", {red});
        EXPECT_EQ(vehicle->GetOwnPalette(), red);
        // "gold" is in the same group as the vehicle's own palette and is found. "chrome" is not
        // in the library, so the player palette falls back to the vehicle's own red.
        EXPECT_EQ(vehicle->GetPlayerPalette(), known ? gold : red);
        VhEntity* player = BuildRider(false);
        RideStart(v, player->entity->GetHandle());
        RideEnd(v);
        if (known)
        {
            std::vector<KyPaletteHandle> sent;
            for (const VhSeen& seen : v->seen)
                if (seen.id == KyHash::Compute("SetPalette"))
                    sent.push_back(seen.palette);
            // Gold goes out when the player gets on and red when the ride ends, in that order.
            EXPECT_EQ(sent, (std::vector<KyPaletteHandle>{gold, red}));
        }
        else
            EXPECT_EQ(v->Count("SetPalette"), 0) << "own and player palettes are the same";
        // The enter sound does not depend on the palette, so it is expected in both rounds.
        const VhSeen* sound = v->Last("RequestPlaySound");
        ASSERT_NE(sound, nullptr);
        EXPECT_EQ(sound->name, "car_enter");
    }
    // The component class holds a plain pointer to the local library, so it is cleared before the
    // library goes out of scope.
    KyPaletteComponent::SetPaletteLibrary(nullptr);

    // Without the element nothing is asked and no palette is ever sent.
    m_tracked.clear();
    VhEntity* plain = BuildVehicle("");
    RideStart(plain, BuildRider(false)->entity->GetHandle());
    EXPECT_EQ(plain->Count("QueryPalettes"), 0);
    EXPECT_EQ(plain->Count("SetPalette"), 0);
}

TEST_F(VehicleTest, VehiclesAnswerTheirQuestionsAndCountThemselves)
{
    VhEntity* a = BuildVehicle("<allowdownshoot>false</allowdownshoot>"
                               "<aidriving><minshootdist>4</minshootdist><flipsidebasechance>0.25</flipsidebasechance>"
                               "<flipsideincchance>0.125</flipsideincchance></aidriving>");
    KyVehicleComponent* first = vehicle;
    VhEntity* b = BuildVehicle("");
    // Both vehicles have to answer the same broadcast, each adding itself to the count.
    EXPECT_EQ(KyVehicleMessage::RequestVehicleCount(), 2);

    KyEntityMessage downA(KyHash::Compute("QueryAllowDownShoot"));
    // A "no" is the result NoMatch together with the handled flag. The flag tells a refusal from a
    // message that nobody answered.
    EXPECT_EQ(first->HandleMessage(downA), kMsgResultNoMatch);
    EXPECT_TRUE(downA.HasFlag(KyEntityMessage::kFlagHandled));
    KyEntityMessage downB(KyHash::Compute("QueryAllowDownShoot"));
    EXPECT_EQ(b->entity->HandleMessage(downB), kMsgResultHandled) << "allowed without the element";
    EXPECT_TRUE(KyVehicleMessage::RequestIsVehicle(b->entity->GetHandle(), true));

    KyVehicleMessage::tAiDrivingInfo info;
    EXPECT_TRUE(KyVehicleMessage::QueryAiDrivingInfo(a->entity->GetHandle(), info));
    EXPECT_FLOAT_EQ(info.minShootDistance, 4.0f);
    EXPECT_FLOAT_EQ(info.flipSideBaseChance, 0.25f);
    EXPECT_FLOAT_EQ(info.flipSideChanceIncrease, 0.125f);
    EXPECT_FALSE(info.pointSet) << "not standing on anything";
    // Without a record to fill in, the question counts as not handled.
    KyEntityMessage noRecord(KyHash::Compute("Vehicle.QueryAiDrivingInfo"));
    EXPECT_EQ(a->entity->HandleMessage(noRecord), kMsgResultNotHandled);

    // Facing: 1 turns a right-facing vehicle left, 2 a left-facing one right.
    KyVehicleMessage::PostRequestSetFacing(a->entity->GetHandle(), kFaceLeft);
    // The facing request was posted, so the scale does not change until the queue is processed.
    KyEntityMgr::PeekInstance()->ProcessPostedMsgs();
    EXPECT_LT(a->entity->GetScale().x, 0.0f);
    // Asking for the side it already faces must leave the sign alone; a plain flip would turn the
    // vehicle back to the right.
    KyVehicleMessage::PostRequestSetFacing(a->entity->GetHandle(), kFaceLeft);
    KyEntityMgr::PeekInstance()->ProcessPostedMsgs();
    EXPECT_LT(a->entity->GetScale().x, 0.0f);
    KyVehicleMessage::PostRequestSetFacing(a->entity->GetHandle(), kFaceRight);
    KyEntityMgr::PeekInstance()->ProcessPostedMsgs();
    EXPECT_GT(a->entity->GetScale().x, 0.0f);

    // The clone keeps every setting.
    KyComponentBase* copy = KyVehicleComponent::Clone(first);
    ASSERT_NE(copy, nullptr);
    KyEntity* holder = new KyEntity();
    holder->AddComponent(copy);
    KyEntityMessage downCopy(KyHash::Compute("QueryAllowDownShoot"));
    // The refusal shows that the first vehicle's false setting was copied, since a vehicle without
    // the element allows it.
    EXPECT_EQ(copy->HandleMessage(downCopy), kMsgResultNoMatch);
    holder->Destroy();
}

TEST_F(VehicleTest, TheDrivingSoundStartsOnceAndStopsWithTheEntity)
{
    VhEntity* v = BuildVehicle("<drivingsound>engine_loop</drivingsound>");
    // The second start arrives while the sound is playing and must not ask for another one.
    for (int i = 0; i < 2; ++i)
    {
        KyEntityMessage drive = KyVehicleMessage::MakeSetDrivingState(true);
        EXPECT_EQ(v->entity->HandleMessage(drive), kMsgResultHandled);
    }
    EXPECT_EQ(v->Count("RequestPlaySound"), 1);
    // 7 is the slot the recorder gave to the first request, which shows that the vehicle keeps the
    // handle it needs for stopping the sound.
    EXPECT_EQ(vehicle->GetDrivingSound().m_slot, 7);
    KyEntityMessage stop = KyVehicleMessage::MakeSetDrivingState(false);
    v->entity->HandleMessage(stop);
    EXPECT_EQ(v->Count("RequestStopSound"), 1);
    EXPECT_TRUE(vehicle->GetDrivingSound().IsEmpty());
    KyEntityMessage again = KyVehicleMessage::MakeSetDrivingState(true);
    v->entity->HandleMessage(again);
    EXPECT_EQ(v->Count("RequestPlaySound"), 2);
    // Called while the restarted sound is playing: removal has to stop it, giving the second stop
    // request, and end the subscription to the count question.
    vehicle->RemoveEntity();
    EXPECT_EQ(v->Count("RequestStopSound"), 2);
    EXPECT_FALSE(KyEntityMgr::PeekInstance()->IsSubscribed(v->entity->GetHandle(),
                                                           KyHash::Compute("Vehicle.RequestVehicleCount")));
}

TEST_F(VehicleTest, AHurtFlashesTheRidersTintAndAStrongHitThrowsThePlayerOff)
{
    VhEntity* v = BuildVehicle("<dismounttumbleforce>5</dismounttumbleforce>"
                               "<enemyimpacttint><mulred>200</mulred></enemyimpacttint>");
    VhEntity* player = BuildRider(false);
    // The recorder will name this rider whenever it is asked, yet the first hit below must throw
    // nobody, because no ride has started.
    v->rider = player->entity->GetHandle();
    KyDamageMessage::tApplyDamageInfo hit;
    hit.direction = Math::KyVector2(1.0f, -0.5f);
    const auto hurt = [&](float force) {
        hit.knockback = force;
        KyEntityMessage message(0);
        KyDamageMessage::MakeInformHurt(message, &hit, true, true);
        EXPECT_EQ(v->entity->HandleMessage(message), kMsgResultHandled);
    };
    hurt(9.0f);  // no rider: the enemy tint, nobody thrown
    EXPECT_EQ(v->Last("HealthRequestImpactTint")->value, 200u);
    EXPECT_EQ(player->Count("DuvevRideForceDismount"), 0);

    RideStart(v, player->entity->GetHandle());
    // Just under the limit of 5, so the tint flashes and the rider stays on.
    hurt(4.9f);
    EXPECT_EQ(v->Last("HealthRequestImpactTint")->value, 38u);  // the player tint's default
    EXPECT_EQ(player->Count("DuvevRideForceDismount"), 0);
    // Exactly the limit, which is already enough to throw the rider.
    hurt(5.0f);
    ASSERT_EQ(player->Count("DuvevRideForceDismount"), 1);
    const VhSeen* thrown = player->Last("DuvevRideForceDismount");
    // The direction (1, -0.5) is scaled by 5 without being normalized first, which gives (5,
    // -2.5).
    EXPECT_FLOAT_EQ(thrown->vector.x, 5.0f);
    EXPECT_FLOAT_EQ(thrown->vector.y, -2.5f);
}

TEST_F(VehicleTest, ShotsArePassedOnToTheTargetAsTheVehicles)
{
    BuildVehicle("<enemygun>cannon</enemygun>");
    KyVehicleComponent* car = vehicle;
    VhEntity* gun = BuildRider(false);
    const KyEntityHandle target = gun->entity->GetHandle();

    KyControlCharacterMessage::tShootData bits;
    bits.flags = 0x15;  // controls 0, 2 and 4
    KyEntityMessage player(KyHash::Compute("Vehicle.ForwardPlayerShoot"));
    // The argument is a pointer to the target's handle and the result slot carries a pointer to
    // the shot. Both point to locals that outlive the call.
    player.SetArgument(&target);
    player.SetResult(static_cast<const KyControlCharacterMessage::tShootData*>(&bits));
    EXPECT_EQ(car->HandleMessage(player), kMsgResultHandled);
    EXPECT_TRUE(player.HasFlag(KyEntityMessage::kFlagHandled));

    const KyControlEnemyMessage::tShootData shot("", 30.0f, true);
    KyVehicleMessage::ForwardEnemyShoot(car->GetEntityHandle(), target, &shot);
    KyEntityMessage missing(KyHash::Compute("Vehicle.ForwardEnemyShoot"));  // no values: nothing posted
    EXPECT_EQ(car->HandleMessage(missing), kMsgResultHandled);
    // The shots reach the target by the posted queue, so the counts below are read after it has
    // run.
    KyEntityMgr::PeekInstance()->ProcessPostedMsgs();
    // The three pressed controls arrive as one message, and the enemy forward without values has
    // added nothing to the count after it.
    EXPECT_EQ(gun->Count("CharacterControlShoot"), 1);
    EXPECT_EQ(gun->Count("EnemyControlShoot"), 1);
}
}  // namespace
