/*
 * Checks the notices for score, progress, grenades, ammo and launch pod aim by sending each to a
 * subscribed listener and comparing the payload as text. The listener also serves as the player,
 * so its handle index appears in the expected text wherever a payload's player is described. A
 * separate table checks how a gauge level becomes a percentage, and the last test runs the senders
 * without an entity manager.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/entity/messages/KyInformHudMessage.h"
#include "tests/engine/entity/KyMessageCatalogueTestSupport.h"

using namespace KyCatalogueTest;

namespace
{
class ScoreHudMessageTest : public CatalogueFixture
{
};

std::string Aim(KyEntityMessage& m)
{
    const auto* aim = KyInformHudMessage::GetLaunchPodAim(m);
    return Join(aim->player.GetIndex(), aim->aimPoint.x, aim->aimPoint.y, aim->value);
}
}  // namespace

TEST_F(ScoreHudMessageTest, NoticesReachTheirSubscribersWithTheSendersRecord)
{
    const KyEntityHandle p = Listener();
    const int32_t index = p.GetIndex();
    // The index is known only at run time, so it is put in front of the fixed part: with index 12,
    // "7,30" becomes "12,7,30".
    auto indexed = [index](const std::string& rest) { return Join(index) + "," + rest; };
    ExpectRows({
        {"score", "AddScore", [&] { KyAddScoreMessage::Send(KyHash("kill"), p, 1.5f); },
         [&](KyEntityMessage& m) {
             const auto* info = KyAddScoreMessage::GetAddScoreInfo(m);
             // The name and the scorer are compared here and only the verdicts joined, so the
             // expected text does not depend on a hash or handle value.
             return Join(info->scoreName == KyHash("kill"), info->scorer == p, info->multiplier);
         },
         "true,true,1.5"},
        {"score of nobody", "AddScore", [] { KyAddScoreMessage::Send(KyHash("objective"), KyEntityHandle(), 1.0f); },
         [](KyEntityMessage& m) { return Join(KyAddScoreMessage::GetAddScoreInfo(m)->scorer.IsNull()); }, "true"},
        {"progress", "InformProgress", [] { KyInformProgressMessage::Send(42); },
         [](KyEntityMessage& m) { return Join(KyInformProgressMessage::GetProgressInfo(m)->progress); }, "42"},
        {"grenade", "InformGrenade", [&] { KyInformGrenadeMessage::Send(p, 2, 0.25f, true); },
         [](KyEntityMessage& m) {
             const auto* g = KyInformGrenadeMessage::GetGrenadeInfo(m);
             return Join(g->player.GetIndex(), g->count, g->fill, g->flag);
         },
         indexed("2,0.25,true")},
        {"grenade pushed empty", "InformGrenadePushEmpty", [&] { KyInformGrenadeMessage::InformPushEmpty(p); },
         [](KyEntityMessage& m) { return Join(m.GetArgument<KyEntityHandle>().GetIndex()); }, Join(index)},
        {"ammo", "InformGunAmmo", [&] { KyInformGunMessage::InformAmmo(p, 7, 30); },
         [](KyEntityMessage& m) {
             const auto* a = KyInformGunMessage::GetAmmoInfo(m);
             return Join(a->player.GetIndex(), a->value, a->maximum);
         },
         indexed("7,30")},
        {"aim shown", "InformLaunchPodAim", [&] { KyInformHudMessage::InformLaunchPodAim(p, Math::KyVector2(3.0f, -4.0f), 0.5f); },
         Aim, indexed("3,-4,0.5")},
        {"aim of 0", "InformLaunchPodAim", [&] { KyInformHudMessage::InformLaunchPodAim(p, Math::KyVector2(3.0f, 4.0f), 0.0f); },
         Aim, indexed("3,4,0")},
        {"aim hidden", "InformLaunchPodAim", [&] { KyInformHudMessage::InformLaunchPodAim(p); }, Aim, indexed("0,0,-1")},
    });
    // The null player silences both showing and hiding. For a real player an aim of 0 is still
    // delivered as 0, while hiding sends the point (0, 0) with -1, so the two stay distinct.
    ExpectSilent({
        {"aim of the null player", "InformLaunchPodAim",
         [] { KyInformHudMessage::InformLaunchPodAim(KyEntityHandle(), Math::KyVector2(1.0f, 1.0f), 1.0f); }},
        {"hide for the null player", "InformLaunchPodAim", [] { KyInformHudMessage::InformLaunchPodAim(KyEntityHandle()); }},
    });
}

TEST_F(ScoreHudMessageTest, ScoreWithNoSubscriberGoesNowhere)
{
    // The listener is named as the scorer but has not subscribed. The record only mentions the
    // entity; it does not address the message to it.
    KyAddScoreMessage::Send(KyHash("kill"), Listener(), 1.0f);
    EXPECT_TRUE(m_seen.empty());
}

TEST(ScoreHudPressure, GaugePercentRoundsToTheNearestIntegerWithinRange)
{
    // The gauge runs backwards, as 100 * (1 - level) rounded: 0.004 gives 99.6 and so 100, 0.006
    // gives 99.4 and so 99, and 0.996 gives 0.4 and so 0. Levels outside 0 to 1 are held to the
    // ends, so 1.5 gives 0 and -0.5 gives 100. NaN, which no comparison can place in the range,
    // must give 0.
    const struct
    {
        float level;
        int32_t percent;
    } cases[] = {{0.0f, 100}, {0.004f, 100}, {0.006f, 99}, {0.5f, 50}, {0.996f, 0}, {1.0f, 0},
                 {1.5f, 0},   {-0.5f, 100}, {std::nanf(""), 0}};
    for (const auto& c : cases)
        EXPECT_EQ(KyInformGunMessage::GetPressurePercent(c.level), c.percent) << c.level;
}

TEST(ScoreHudNoManager, NoticesNeedTheManager)
{
    // None of these senders may create the manager. The handle (1, 1) is not null, so those rows
    // do not pass merely because a player is absent.
    ExpectWithoutManager({
        {"score", [] { KyAddScoreMessage::Send(KyHash("kill"), KyEntityHandle(), 1.0f); }, false},
        {"progress", [] { KyInformProgressMessage::Send(3); }, false},
        {"grenade", [] { KyInformGrenadeMessage::Send(KyEntityHandle(1, 1), 1, 0.0f, false); }, false},
        {"push empty", [] { KyInformGrenadeMessage::InformPushEmpty(KyEntityHandle(1, 1)); }, false},
        {"ammo", [] { KyInformGunMessage::InformAmmo(KyEntityHandle(1, 1), 1, 2); }, false},
        {"aim", [] { KyInformHudMessage::InformLaunchPodAim(KyEntityHandle(1, 1)); }, false},
    });
}
