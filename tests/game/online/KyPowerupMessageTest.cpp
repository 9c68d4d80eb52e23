/*
 * Drives the message helpers of KyPowerupMessageDefs against one listening entity and checks which
 * message leaves, what argument it carries and what the helper returns. The fixture tests
 * subscribe that listener through the shared catalogue support and script its reply in m_answer.
 * Null handles, an absent subscriber and an absent manager are covered too, and there the helpers
 * are expected to send nothing or return false.
 */
#include "game/online/KyPowerupMessage.h"

#include <gtest/gtest.h>

#include "tests/engine/entity/KyMessageCatalogueTestSupport.h"

using namespace KyCatalogueTest;

namespace
{
class PowerupMessageTest : public CatalogueFixture
{
};
}  // namespace

TEST_F(PowerupMessageTest, AttachCarriesTheWholeDefinitionAndAnswersWhetherTaken)
{
    Listen("CharacterAttachPowerup");
    bool take = false;
    KyPowerupData seen;
    KyEntityHandle seenDispenser;
    // The lambda holds take, seen and seenDispenser by reference, so flipping take later changes
    // the reply without installing a new handler. It reports the message as handled either way;
    // only SetAttached tells AttachPowerup that the powerup was taken.
    m_answer = [&](KyEntityMessage& message) {
        if (const auto* info = message.GetArgument<KyPowerupMessageDefs::tAttachPowerupInfo*>())
        {
            seen = info->powerup;
            seenDispenser = info->dispenser;
            if (take)
                KyPowerupMessageDefs::SetAttached(message);
        }
        return int32_t(kMsgResultHandled);
    };

    KyPowerupData powerup;
    // A fresh powerup has an id with all bits set, so 0 stays usable as a real id.
    EXPECT_EQ(powerup.id, 0xFFFFFFFFu);
    powerup.id = 12;
    powerup.type = kPowerupTypeLevelShop;
    powerup.lifetime = 8.5f;
    powerup.graphic = "shield";
    KyStatModifier modifier;
    modifier.stat = 3;
    modifier.SetFloat(1.5f);
    powerup.modifiers.push_back(modifier);
    powerup.levelShopItems.push_back(KyLevelShopItemData{2, {}, 5});

    // A container that answers but does not take it leaves the answer false.
    EXPECT_FALSE(KyPowerupMessageDefs::AttachPowerup(powerup, Listener()));
    take = true;
    EXPECT_TRUE(KyPowerupMessageDefs::AttachPowerup(powerup, Listener()));
    // The listener's copy is read after the calls, which shows that the nested modifier and shop
    // item lists arrived as well as the plain fields. The second value, 1, is
    // kPowerupTypeLevelShop printed as a number.
    EXPECT_EQ(Join(seen.id, seen.type, seen.lifetime, seen.graphic.CStr(), seen.modifiers.size(),
                   seen.modifiers[0].GetFloat(), seen.levelShopItems.size(), seen.levelShopItems[0].weight,
                   seenDispenser == Listener()),
              "12,1,8.5,shield,1,1.5,1,5,true");

    // Nobody listening: not taken.
    Mgr()->UnSubscribeToMsg(Listener(), KyHash::Compute("CharacterAttachPowerup"));
    // take is still true here, so the false result can come only from the missing subscription.
    EXPECT_FALSE(KyPowerupMessageDefs::AttachPowerup(powerup, Listener()));
}

TEST_F(PowerupMessageTest, DispenserRows)
{
    using namespace KyPowerupMessageDefs;
    const KyEntityHandle self = Listener();
    ExpectRows({
        {"gather query", "CharacterCanGatherPowerup", [&] { EXPECT_TRUE(CanGatherPowerup(self)); },
         [](KyEntityMessage& m) { return Join(m.Argument().IsEmpty()); }, "true"},
        {"host attach", "CharacterRequestHostAttachPowerup", [&] { RequestHostAttachPowerup(self, 3); },
         [](KyEntityMessage& m) { return Join(m.GetArgument<unsigned int>()); }, "3"},
        {"remote attach", "CharacterReceiveRemoteAttachPowerup", [&] { ReceiveRemoteAttachPowerup(self, 5); },
         [](KyEntityMessage& m) { return Join(m.GetArgument<unsigned int>()); }, "5"},
        {"shop purchase", "InformPurchasedLevelShopItem", [&] { InformPurchasedLevelShopItem(self); },
         [](KyEntityMessage& m) { return Join(m.Argument().IsEmpty()); }, "true"},
    });

    // A listener is present but replies not handled, and CanGatherPowerup turns that into false.
    m_answer = [](KyEntityMessage&) { return int32_t(kMsgResultNotHandled); };
    EXPECT_FALSE(CanGatherPowerup(self));
    ExpectSilent({
        {"gather query, null target", "CharacterCanGatherPowerup", [] { CanGatherPowerup(KyEntityHandle()); }},
        {"host attach, null dispenser", "CharacterRequestHostAttachPowerup",
         [] { RequestHostAttachPowerup(KyEntityHandle(), 1); }},
        {"shop purchase, null dispenser", "InformPurchasedLevelShopItem",
         [] { InformPurchasedLevelShopItem(KyEntityHandle()); }},
    });
}

TEST(PowerupMessageNoManager, NothingIsSentOrCreated)
{
    // The gather and remote attach rows pass a handle built from (1, 1) instead of a default one,
    // so they do not rest on the null handle case tested above.
    ExpectWithoutManager({
        {"attach", [] { EXPECT_FALSE(KyPowerupMessageDefs::AttachPowerup(KyPowerupData(), KyEntityHandle())); }, false},
        {"gather", [] { EXPECT_FALSE(KyPowerupMessageDefs::CanGatherPowerup(KyEntityHandle(1, 1))); }, false},
        {"remote attach", [] { KyPowerupMessageDefs::ReceiveRemoteAttachPowerup(KyEntityHandle(1, 1), 0); }, false},
    });
}
