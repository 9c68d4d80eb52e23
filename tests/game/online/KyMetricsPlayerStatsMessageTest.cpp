/*
 * Each report function for player statistics is called from a table row, and the message it sends
 * is compared with text joined from its argument and result. A row holds a label, the message
 * name, the call, a function that describes the received message and the text that function must
 * give. The first test covers reports tied to a player's entity, and also the cases where they
 * must stay silent. The second covers reports that carry indices, records or nothing, and the one
 * request that brings an answer back. The third runs without the fixture and states for each
 * listed call whether it creates the manager.
 */
#include <gtest/gtest.h>

#include "tests/game/KyHeavyGameHeaders.h"
#include "game/actors/KyPlayerControlComponent.h"
#include "tests/engine/entity/KyMessageCatalogueTestSupport.h"

using namespace KyCatalogueTest;
using namespace KyMetricsPlayerStatsMessage;
using namespace KyMetricsPlayerStatsMessageDefs;

namespace
{
// The listener is player 2; "other" is an entity without a player control.
class MetricsPlayerStatsMessageTest : public CatalogueFixture
{
protected:
    // The base SetUp runs first because the lines after it use the fixture's m_listener.
    void SetUp() override
    {
        CatalogueFixture::SetUp();
        auto* control = new KyPlayerControlComponent();
        // Index 2 differs from a zero default and from the -1 that armor break reports for a
        // non-player, so a 2 in the text must have come from this component.
        control->SetPlayerIndex(2);
        m_listener->AddComponent(control);
        m_other = (new KyEntity())->GetHandle();
    }
    KyEntityHandle m_other;
};

// For reports whose whole content is the index in the argument; the result is not looked at.
std::string Index(KyEntityMessage& m) { return Join(m.GetArgument<int32_t>()); }
// Builds a describer for reports with the index in the argument and one plain value in the result.
// T has to be the type the report stores, so bullet dodged is read as unsigned int and item sold
// as uint64_t. The lambda captures nothing, so it can outlive this call inside a table.
// DeflectTriggered(p, 0.25f) gives "2,0.25".
template <class T>
KyCatalogueTest::Describe IndexAnd()
{
    return [](KyEntityMessage& m) { return Join(m.GetArgument<int32_t>(), m.GetResult<T>()); };
}
// The result holds a pointer to the heal record, not the numbers themselves. Healed is written
// before requested, the same order as the call's arguments: LifestealTriggered(p, 0.0f, 6.0f)
// reads "2,0,6".
std::string Heal(KyEntityMessage& m)
{
    const auto* info = m.GetResult<const tAbilityHealInfo*>();
    return Join(m.GetArgument<int32_t>(), info->healed, info->requested);
}
}  // namespace

TEST_F(MetricsPlayerStatsMessageTest, ReportsOfAPlayerCarryItsIndexAndValue)
{
    // The listening entity is also the player being reported on, which is why the rows using p
    // expect index 2.
    const KyEntityHandle p = Listener();
    // Armor break is the report here that still goes out for an entity without a player control,
    // with -1 as its index. The lifesteal row heals 0 of 6 requested and is still sent, so a
    // healed amount of 0 does not silence it.
    ExpectRows({
        {"armor break", "PlayerStatsArmorBreak", [&] { ArmorBreak(p); }, Index, "2"},
        {"armor break, not a player", "PlayerStatsArmorBreak", [&] { ArmorBreak(m_other); }, Index, "-1"},
        {"basic shot", "PlayerStatsBasicShot", [&] { BasicShot(p, true); }, IndexAnd<bool>(), "2,true"},
        {"bullet dodged", "PlayerStatsBulletDodged", [&] { BulletDodged(p, 3); }, IndexAnd<unsigned int>(), "2,3"},
        {"charge shot", "PlayerStatsChargeShot", [&] { ChargeShot(p); }, Index, "2"},
        {"damage defended", "PlayerModifierDamageDefendedTriggered", [&] { ModifierDamageDefendedTriggered(p, 4.5f); },
         IndexAnd<float>(), "2,4.5"},
        {"damage shielded", "PlayerStatsDamageShielded", [&] { DamageShielded(p, 7.0f); }, IndexAnd<float>(), "2,7"},
        {"deflect", "PlayerStatsDeflectTriggered", [&] { DeflectTriggered(p, 0.25f); }, IndexAnd<float>(), "2,0.25"},
        {"dig", "PlayerStatsDig", [&] { Dig(p); }, Index, "2"},
        {"dig time", "PlayerStatsDigTime", [&] { DigTime(p, 1.5f); }, IndexAnd<float>(), "2,1.5"},
        {"dive", "PlayerStatsDive", [&] { Dive(p); }, Index, "2"},
        {"heart", "PlayerStatsHeartCollected", [&] { HeartCollected(p); }, Index, "2"},
        {"jump", "PlayerStatsJump", [&] { Jump(p, false); }, IndexAnd<bool>(), "2,false"},
        {"loot", "PlayerStatsLootCollected", [&] { LootCollected(p); }, Index, "2"},
        {"move action", "PlayerStatsMoveAction", [&] { MoveAction(p); }, Index, "2"},
        {"objective", "PlayerStatsObjectiveCompleted", [&] { ObjectiveCompleted(p); }, Index, "2"},
        {"extracted", "PlayerExtracted", [&] { PlayerExtracted(p); }, Index, "2"},
        {"revived", "PlayerStatsRevived", [&] { Revived(p); }, Index, "2"},
        {"roll", "PlayerStatsRoll", [&] { Roll(p); }, Index, "2"},
        {"torpedo", "PlayerStatsTorpedo", [&] { Torpedo(p); }, Index, "2"},
        {"health", "PlayerStatsPlayerHealthReported", [&] { PlayerHealthReported(p, 0.5f, 20.0f, 80.0f); },
         [](KyEntityMessage& m) {
             // Three different numbers show that no field is swapped: time 0.5, health 20 and
             // maximum health 80, in the order of the call.
             const auto* d = m.GetResult<tPlayerHealthData*>();
             return Join(m.GetArgument<int32_t>(), d->time, d->health, d->maximumHealth);
         },
         "2,0.5,20,80"},
        {"modifier regen", "PlayerModifierRegenTriggered", [&] { ModifierRegenTriggered(p, 3.0f); }, IndexAnd<float>(), "2,3"},
        {"medic grenade", "PlayerStatsRegenMedicGrenadeTriggered", [&] { RegenMedicGrenadeTriggered(p, 2.0f); },
         IndexAnd<float>(), "2,2"},
        {"regen", "PlayerStatsRegenTriggered", [&] { RegenTriggered(p, 1.0f); }, IndexAnd<float>(), "2,1"},
        {"lifesteal", "PlayerStatsLifestealTriggered", [&] { LifestealTriggered(p, 0.0f, 6.0f); }, Heal, "2,0,6"},
        {"replenish", "PlayerStatsReplenishLifeTriggered", [&] { ReplenishLifeTriggered(p, 4.0f, 5.0f); }, Heal, "2,4,5"},
        {"juice", "PlayerStatsJuiceAcquired", [&] { JuiceAcquired(p, 10.0f, 0.5f, 0.25f); },
         [](KyEntityMessage& m) {
             // The fields follow the call's order: previous total 10, gained 0.5, time step 0.25.
             // The last one decides whether the report is sent at all, as a step of 0 is among the
             // silent rows below.
             const auto* v = m.GetResult<const tJuiceValues*>();
             return Join(m.GetArgument<int32_t>(), v->previousTotal, v->gained, v->timeStep);
         },
         "2,10,0.5,0.25"},
    });
    // These rows need no describer or text because no message may arrive. Each breaks one
    // condition and keeps the rest valid: the non-player rows pass positive amounts, so the
    // missing player alone must silence them. The lifesteal row heals 3 but requests 0, which
    // shows that the requested amount is what counts.
    ExpectSilent({
        {"charge shot, not a player", "PlayerStatsChargeShot", [&] { ChargeShot(m_other); }},
        {"basic shot, not a player", "PlayerStatsBasicShot", [&] { BasicShot(m_other, true); }},
        {"deflect, not a player", "PlayerStatsDeflectTriggered", [&] { DeflectTriggered(m_other, 1.0f); }},
        {"roll, null handle", "PlayerStatsRoll", [] { Roll(KyEntityHandle()); }},
        {"regen of 0", "PlayerStatsRegenTriggered", [&] { RegenTriggered(p, 0.0f); }},
        {"modifier regen below 0", "PlayerModifierRegenTriggered", [&] { ModifierRegenTriggered(p, -1.0f); }},
        {"lifesteal asking 0", "PlayerStatsLifestealTriggered", [&] { LifestealTriggered(p, 3.0f, 0.0f); }},
        {"regen, not a player", "PlayerStatsRegenTriggered", [&] { RegenTriggered(m_other, 2.0f); }},
        {"juice without time", "PlayerStatsJuiceAcquired", [&] { JuiceAcquired(p, 1.0f, 1.0f, 0.0f); }},
        {"juice, not a player", "PlayerStatsJuiceAcquired", [&] { JuiceAcquired(m_other, 1.0f, 1.0f, 1.0f); }},
    });
}

TEST_F(MetricsPlayerStatsMessageTest, ReportsWithoutAPlayerEntity)
{
    const KyEntityHandle p = Listener();
    tMothershipPurchaseInfo purchase;
    // Two different values, so that a mix-up of flag and value would show in the text "1,11,99".
    purchase.flag = 11;
    purchase.value = 99;
    // A named variable is needed because NonStandardDeath takes the shield name by address. The
    // row that passes nullptr instead expects a default KyHash in the record.
    const KyHash shield("bubble");
    KyDamageMessage::tApplyDamageInfo hit;
    hit.damage = 50.0f;
    hit.attackName = KyHash("laser");
    KyGameUserBase* user = reinterpret_cast<KyGameUserBase*>(&purchase);  // only its address travels
    // The death row compares the received pointer with this array, so the report must pass on the
    // caller's list and not a copy of it.
    const KyEntityHandle damagers[2] = {m_other, p};
    // Rows here use a describer of their own where the content is a record. Death without damagers
    // passes a count of 3 with a null list, and the receiver must see 0, so the count cannot lead
    // it into a null array. Item sold uses 5000000000, which does not fit in 32 bits and would
    // arrive changed if the value were narrowed on the way.
    ExpectRows({
        {"death", "PlayerStatsDeath",
         [&] {
             tDeathInfo info{KyHash("saw"), 7, p, m_other, kDamageSourceBasicShot, KyHash()};
             Death(p, info, damagers, 2);
             info.cause = 0;  // the receiver saw the sender's copy
         },
         [&](KyEntityMessage& m) {
             // Hashes and handles are compared here and joined as true or false, since the
             // expected text can't name them. The source type is cast to its number, 1 for
             // kDamageSourceBasicShot.
             const auto* info = m.GetArgument<tDeathInfo*>();
             const auto* data = m.GetResult<DeathData*>();
             return Join(info->attackName == KyHash("saw"), info->cause, info->victim == p, info->killer == m_other,
                         int(info->sourceType), data->damagers == damagers, data->count);
         },
         "true,7,true,true,1,true,2"},
        {"death without damagers", "PlayerStatsDeath", [&] { Death(p, tDeathInfo{}, nullptr, 3); },
         [](KyEntityMessage& m) { return Join(m.GetResult<DeathData*>()->count); }, "0"},
        {"achievement", "PlayerStatsAchievementUnlocked", [] { AchievementUnlocked(3, "firstblood"); },
         [](KyEntityMessage& m) { return Join(m.GetArgument<int32_t>(), m.GetResult<const char*>()); }, "3,firstblood"},
        {"control style", "PlayerStatsInformControlStyle", [] { InformControlStyle(1, 4, 200); },
         [](KyEntityMessage& m) {
             // The casts make both values print as numbers whatever integer type the fields have.
             const auto* d = m.GetResult<InformControlStyleData*>();
             return Join(m.GetArgument<int32_t>(), int(d->value1), int(d->value2));
         },
         "1,4,200"},
        {"item sold", "PlayerStatsItemSold", [] { ItemSold(0, 5000000000ull); }, IndexAnd<uint64_t>(), "0,5000000000"},
        {"purchase", "PlayerStatsMothershipItemPurchased", [&] { MothershipItemPurchased(1, purchase); },
         [](KyEntityMessage& m) {
             const auto* info = m.GetResult<const tMothershipPurchaseInfo*>();
             return Join(m.GetArgument<int32_t>(), info->flag, info->value);
         },
         "1,11,99"},
        {"shield broken", "PlayerStatsNonStandardDeath", [&] { NonStandardDeath(2, 0x5, &shield, KyHash("hammer")); },
         [](KyEntityMessage& m) {
             // The record travels in the argument and no result is read. The second value is
             // passed as 0x5 and printed in decimal, hence the 5 in the text.
             const auto* d = m.GetArgument<const tNonStandardDeathInfo*>();
             return Join(d->breaker, d->damagers, d->shieldName == KyHash("bubble"), d->attackName == KyHash("hammer"));
         },
         "2,5,true,true"},
        {"shield broken, no name", "PlayerStatsNonStandardDeath", [] { NonStandardDeath(0, 1, nullptr, KyHash()); },
         [](KyEntityMessage& m) { return Join(m.GetArgument<const tNonStandardDeathInfo*>()->shieldName == KyHash()); },
         "true"},
        {"damage taken", "PlayerStatsDamageTaken", [&] { DamageTaken(12.5f, hit); },
         [](KyEntityMessage& m) {
             // The receiver sees 12.5 where the caller's hit says 50, with the attack name kept
             // from the hit. The check after the table makes sure the caller's own record still
             // says 50, so the replacement must happen in a copy.
             const auto* d = m.GetArgument<KyDamageMessage::tApplyDamageInfo*>();
             return Join(d->damage, d->attackName == KyHash("laser"));
         },
         "12.5,true"},
        {"riding", "DuvevRidingOtherDuvevReported", [&] { DuvevRidingOtherDuvevReported(m_other, p, 0.016f); },
         [&](KyEntityMessage& m) {
             // This record is read by value, unlike the others that arrive as pointers. The first
             // handle of the call is the mount and the second the rider.
             const auto d = m.GetArgument<DuvevRidingOtherDuvevData>();
             return Join(d.mount == m_other, d.rider == p, d.time);
         },
         "true,true,0.016"},
        {"dropped", "PlayerDroppedDuringLevel", [&] { PlayerDroppedDuringLevel(user); },
         [&](KyEntityMessage& m) { return Join(m.GetArgument<const KyGameUserBase*>() == user); }, "true"},
        {"joined", "PlayerJoinedDuringLevel", [&] { PlayerJoinedDuringLevel(user); },
         [&](KyEntityMessage& m) { return Join(m.GetArgument<KyGameUserBase*>() == user); }, "true"},
        {"guide menu", "PlayerStatsGuideMenuOpened", [] { GuideMenuOpened(); }, nullptr, ""},
        {"boss", "PlayerStatsInformBossSpawned", [] { InformBossSpawned(); }, nullptr, ""},
    });
    EXPECT_FLOAT_EQ(hit.damage, 50.0f);  // the caller's hit is untouched

    // This has to run before Listen below: with nobody answering, the request must fall back to 0.
    EXPECT_FLOAT_EQ(RequestAggressionLevel(), 0.0f);  // no director
    Listen("PlayerStatsRequestAggressionLevel");
    // The answer comes back through the message's argument: the listener writes 0.75 there, and
    // RequestAggressionLevel must return that number and not its fallback of 0.
    m_answer = [](KyEntityMessage& m) {
        m.SetArgument(0.75f);
        return int32_t(kMsgResultHandled);
    };
    EXPECT_FLOAT_EQ(RequestAggressionLevel(), 0.75f);
}

TEST(MetricsPlayerStatsNoManager, OnlyTheUnguardedReportsCreateTheManager)
{
    // The last value of a row tells whether the call may bring the manager into being. The handles
    // are not null, so a null check alone can't explain why the guarded reports leave it
    // uncreated. The aggression row also checks that the call still returns 0 when it has just
    // created the manager.
    ExpectWithoutManager({
        {"roll", [] { Roll(KyEntityHandle(1, 1)); }, false},
        {"charge shot", [] { ChargeShot(KyEntityHandle(1, 1)); }, false},
        {"regen", [] { RegenTriggered(KyEntityHandle(1, 1), 2.0f); }, false},
        {"control style", [] { InformControlStyle(0, 1, 2); }, false},
        {"boss", [] { InformBossSpawned(); }, false},
        {"achievement", [] { AchievementUnlocked(0, "a"); }, true},
        {"item sold", [] { ItemSold(0, 1); }, true},
        {"guide menu", [] { GuideMenuOpened(); }, true},
        {"aggression", [] { EXPECT_FLOAT_EQ(RequestAggressionLevel(), 0.0f); }, true},
    });
}
