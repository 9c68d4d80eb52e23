/*
 * Checks the helper functions that send enemy control and armory messages and read the answers. An
 * enemy with one recording component receives them; m_ids and m_flags keep what arrived, and a
 * test sets m_answer to inspect payloads or choose the reply. The recurring rules are that an
 * answer counts only when the receiver reports the message as handled, that a missing target or
 * name sends nothing, and that posted messages arrive at EndFrame.
 */
#include <gtest/gtest.h>

#include "engine/entity/messages/KyArmoryMessage.h"
#include "engine/entity/messages/KyControlEnemyMessage.h"
#include "tests/engine/entity/KyEntityTestSupport.h"

using namespace KyEntityTest;

namespace
{
// An enemy whose armory records every message by name and answers with a
// chosen result through an optional hook.
class ArmoryMessageTest : public EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        m_enemy = new KyEntity();
        m_armory = new RecordingComponent("armory", 0);
        // Id and flags are stored before the hook runs, so they are recorded whatever m_answer
        // does or returns.
        m_armory->m_onMessage = [this](KyEntityMessage& m) {
            m_ids.push_back(m.GetId());
            m_flags = m.GetFlags();
            if (m_answer)
                return m_answer(m);
            // The lambda's return type is deduced, so both returns must have the same type; the
            // cast matches the int32_t that m_answer gives.
            return int32_t(kMsgResultHandled);
        };
        m_enemy->AddComponent(m_armory);
        m_other = new KyEntity();
    }

    KyEntityHandle Enemy() const { return m_enemy->GetHandle(); }
    // Looks at the last message only, and is false when nothing has arrived since m_ids was
    // cleared.
    bool Got(const char* name) const
    {
        return !m_ids.empty() && m_ids.back() == KyHash::Compute(name);
    }

    KyEntity* m_enemy = nullptr;
    KyEntity* m_other = nullptr;
    RecordingComponent* m_armory = nullptr;
    std::vector<uint32_t> m_ids;
    uint8_t m_flags = 0;
    std::function<int32_t(KyEntityMessage&)> m_answer;
};
}  // namespace

TEST_F(ArmoryMessageTest, EnemyControlCarriesItsPayloadsAndOwnFlag)
{
    KyControlEnemyMessage::tShootData shot;
    // A name put in beforehand shows that the null gun name below arrives as an empty string and
    // overwrites this one.
    shot.gunName = "x";
    m_answer = [&](KyEntityMessage& m) {
        shot = m.GetArgument<KyControlEnemyMessage::tShootData>();
        return int32_t(kMsgResultHandled);
    };
    KyControlEnemyMessage::Shoot(Enemy(), Enemy(), 135.0f, nullptr, true);
    EXPECT_TRUE(Got("EnemyControlShoot"));
    EXPECT_TRUE(shot.gunName.IsEmpty());
    EXPECT_FLOAT_EQ(shot.aimAngle, 135.0f);
    EXPECT_TRUE(shot.hold);
    EXPECT_EQ(m_flags & KyEntityMessage::kFlagFromOwnEntity, KyEntityMessage::kFlagFromOwnEntity);

    KyControlEnemyMessage::PostShoot(m_other->GetHandle(), Enemy(), 10.0f, "megabot_beam", false);
    // Still the angle of the first shot: the posted one, with 10, must not arrive before EndFrame.
    EXPECT_FLOAT_EQ(shot.aimAngle, 135.0f);
    EndFrame();
    EXPECT_STREQ(shot.gunName.CStr(), "megabot_beam");
    EXPECT_EQ(m_flags & KyEntityMessage::kFlagFromOwnEntity, 0);

    // Queries answer only when handled; an unhandled target answer is never stale.
    const KyEntityHandle chosen = m_other->GetHandle();
    // Writes a valid handle into the message but reports it as not handled. The caller must then
    // return a null handle instead of the one it finds there.
    m_answer = [&](KyEntityMessage& m) {
        m.SetArgument(chosen);
        return int32_t(kMsgResultNotHandled);
    };
    EXPECT_TRUE(KyControlEnemyMessage::RequestShootTargetEntity(Enemy(), Enemy()).IsNull());
    EXPECT_FALSE(KyControlEnemyMessage::StartShoot(Enemy(), Enemy()));
    m_answer = [&](KyEntityMessage& m) {
        m.SetArgument(chosen);
        return int32_t(kMsgResultHandled);
    };
    EXPECT_EQ(KyControlEnemyMessage::RequestShootTargetEntity(Enemy(), Enemy()).GetIndex(), chosen.GetIndex());

    Math::KyVector2 moved;
    // The move data arrives as a pointer, so the position is copied while the message is handled.
    // The spawn name is kept in shot.gunName, which serves here as spare storage.
    m_answer = [&](KyEntityMessage& m) {
        if (m.GetId() == KyHash::Compute("EnemyControlMoveTo"))
            moved = m.GetArgument<KyControlEnemyMessage::tMoveData*>()->position;
        if (m.GetId() == KyHash::Compute("EnemyControlSpawn"))
            shot.gunName = m.GetArgument<KyControlEnemyMessage::tSpawnData>().spawnName;
        return int32_t(kMsgResultHandled);
    };
    EXPECT_TRUE(KyControlEnemyMessage::MoveTo(Enemy(), Enemy(), Math::KyVector2(4.0f, 5.0f)));
    EXPECT_FLOAT_EQ(moved.y, 5.0f);
    EXPECT_TRUE(KyControlEnemyMessage::Spawn(Enemy(), "jetpackspawn"));
    EXPECT_STREQ(shot.gunName.CStr(), "jetpackspawn");
    EXPECT_EQ(m_flags & KyEntityMessage::kFlagFromOwnEntity, 0);

    // A null target sends nothing.
    m_ids.clear();
    KyControlEnemyMessage::CheckMelee(Enemy(), KyEntityHandle());
    EXPECT_FALSE(KyControlEnemyMessage::Spawn(KyEntityHandle(), "spawn"));
    EXPECT_TRUE(m_ids.empty());
}

TEST_F(ArmoryMessageTest, MeleeSweepsChooseTheirMessageAndProxy)
{
    KyControlEnemyMessage::TrackHeld(Enemy(), Enemy(), nullptr);
    EXPECT_TRUE(Got("EnemyControlTrackHeld"));

    struct Case
    {
        float expiry;
        const char* expected;
    };
    // The expiry picks the message: 0 and -1 send the plain end, while a positive value such as
    // 0.5 sends the one that carries an expiration.
    for (const Case& c : {Case{0.0f, "ArmoryEndMeleeSweepAttack"}, Case{-1.0f, "ArmoryEndMeleeSweepAttack"},
                          Case{0.5f, "ArmoryEndExpirationMeleeSweepAttack"}})
    {
        KyArmoryMessage::EndMeleeSweepAttack(Enemy(), Enemy(), c.expiry);
        EXPECT_TRUE(Got(c.expected)) << c.expiry;
    }

    const KyArmoryMessage::tMeleeSweepAttackProxyInfo* proxy = nullptr;
    KyArmoryMessage::tMeleeSweepAttackInfo sweep;
    bool sawProxy = true;
    m_answer = [&](KyEntityMessage& m) {
        sweep = *KyArmoryMessage::GetMeleeSweepAttackInfo(m);
        proxy = KyArmoryMessage::GetMeleeSweepAttackProxyInfo(m);
        sawProxy = proxy != nullptr;
        // The proxy is read only while the message is handled. Its attack flag is passed out
        // through sweep.expiry, so after the call that field holds the flag and not a time
        // whenever there was a proxy.
        if (proxy != nullptr)
            sweep.expiry = static_cast<float>(proxy->attackFlag);
        return int32_t(kMsgResultHandled);
    };
    m_ids.clear();
    // A null attack name must stop the request before anything is sent, hence the empty m_ids.
    KyArmoryMessage::RequestMeleeSweepAttack(Enemy(), nullptr, {}, {}, 1.0f, true, 0.0f);
    EXPECT_TRUE(m_ids.empty());
    KyArmoryMessage::RequestMeleeSweepAttack(Enemy(), "punch", {1, 2}, {3, 4}, 5.0f, true, 0.25f);
    EXPECT_FALSE(sawProxy);
    EXPECT_STREQ(sweep.attackName, "punch");
    EXPECT_FLOAT_EQ(sweep.end.x, 3.0f);
    EXPECT_FLOAT_EQ(sweep.expiry, 0.25f);
    // The expiry passed is 0, so the 9 found in sweep.expiry can only have come from the proxy's
    // attack flag. The extra handle is what makes the request carry a proxy; the call above
    // without one had none.
    KyArmoryMessage::RequestMeleeSweepAttack(Enemy(), "punch", {}, {}, 0.0f, false, 0.0f, m_other->GetHandle(), 9);
    EXPECT_TRUE(sawProxy);
    EXPECT_FLOAT_EQ(sweep.expiry, 9.0f);
}

TEST_F(ArmoryMessageTest, CancelWaitsForTheEndOfTheFrameInsideTheWorldTick)
{
    // Inside the world tick the cancel is held back until the end of the frame. Outside it, the
    // second call below arrives at once, with no EndFrame between.
    Mgr()->SetInWorldTick(true);
    KyArmoryMessage::CancelShoot(Enemy());
    EXPECT_TRUE(m_ids.empty());
    Mgr()->SetInWorldTick(false);
    EndFrame();
    EXPECT_TRUE(Got("Armory.CancelShoot"));
    m_ids.clear();
    KyArmoryMessage::CancelShoot(Enemy());
    EXPECT_TRUE(Got("Armory.CancelShoot"));

    KyEntityMessage direct(0u);
    m_answer = [&](KyEntityMessage& m) {
        // Keeps a copy of the whole message, so that its payload can be unpacked after delivery
        // with the same getter a receiver would use.
        direct = m;
        return int32_t(kMsgResultHandled);
    };
    KyArmoryMessage::PostGenerateDirectMeleeAttack(Enemy(), m_other->GetHandle(), 77u, 2.5f);
    EndFrame();
    const KyArmoryMessage::tMeleeDirectAttackInfo info = KyArmoryMessage::GetMeleeDirectAttackInfo(direct);
    EXPECT_EQ(info.victim.GetIndex(), m_other->GetHandle().GetIndex());
    EXPECT_EQ(info.attackName, 77u);
    EXPECT_FLOAT_EQ(info.extraDamage, 2.5f);
}

TEST_F(ArmoryMessageTest, AnswersAreReadOnlyWhenHandled)
{
    m_answer = [&](KyEntityMessage& m) {
        if (m.GetId() == KyHash::Compute("Armory.QueryMuzzlePosition"))
        {
            const KyArmoryMessage::tQueryMuzzleInfo* query = KyArmoryMessage::GetQueryMuzzleInfo(m);
            // Returns the muzzle index as the x coordinate, so asking for muzzle 3 must give x = 3
            // and shows that the index reached the receiver.
            KyArmoryMessage::SetMuzzlePositionAnswer(Math::KyVector2(float(query->muzzleIndex), 1.0f), m);
            return int32_t(kMsgResultHandled);
        }
        // Leaves 12.5 in the message but reports it as not handled; the distance and cooldown
        // queries must give 0 rather than this number.
        m.SetResult(12.5f);
        return int32_t(kMsgResultNotHandled);
    };
    EXPECT_FLOAT_EQ(KyArmoryMessage::GetAiFireDistance(Enemy(), Enemy()), 0.0f);
    EXPECT_FLOAT_EQ(KyArmoryMessage::GetMaxFireCooldown(Enemy(), KyEntityHandle(40, -1)), 0.0f);

    Math::KyVector2 muzzle(-1.0f, -1.0f);
    m_ids.clear();
    // The invalid gun hash is refused before sending, and the output keeps the -1 it was given. A
    // caller must check the returned bool before using the position.
    EXPECT_FALSE(KyArmoryMessage::QueryMuzzlePosition(Enemy(), KyArmoryMessage::kInvalidGunNameHash, 0, &muzzle));
    EXPECT_TRUE(m_ids.empty());
    EXPECT_FLOAT_EQ(muzzle.x, -1.0f);
    EXPECT_TRUE(KyArmoryMessage::QueryMuzzlePosition(Enemy(), 5u, 3, &muzzle));
    EXPECT_FLOAT_EQ(muzzle.x, 3.0f);

    KyEntityMessage modifiers(0u);
    KyArmoryMessage::MakeQueryRecoverHealthModifiers(modifiers);
    modifiers.SetArgument(0.5f);
    // Only the first modifier was set, to 0.5; the second must read as 0 because the Make function
    // prepared it.
    EXPECT_EQ(KyArmoryMessage::GetRecoverHealthModifiers(modifiers), std::make_pair(0.5f, 0.0f));
    EXPECT_EQ(modifiers.GetId(), KyHash::Compute("Armory.QueryRecoverHealthModifiers"));

    KyEntityMessage flags(0u);
    KyArmoryMessage::MakeQueryAttackFlag(flags);
    // The flag and the collision category travel in the same message, and each getter must return
    // its own value unmixed.
    KyArmoryMessage::SetAttackFlagAnswer(0x0240, 288, flags);
    EXPECT_EQ(KyArmoryMessage::GetAttackFlag(flags), 0x0240);
    EXPECT_EQ(KyArmoryMessage::GetAttackCollisionCategory(flags), 288);

    KyEntityMessage grenade(0u);
    // A null name is allowed and reads back as an empty one.
    KyArmoryMessage::MakeChangeGrenade(grenade, nullptr);
    EXPECT_TRUE(KyArmoryMessage::GetChangeGrenadeName(grenade).IsEmpty());
    const KyStringFixed<64> name("sticky");
    KyArmoryMessage::MakeChangeGrenade(grenade, &name);
    EXPECT_STREQ(KyArmoryMessage::GetChangeGrenadeName(grenade).CStr(), "sticky");

    KyStringFixed<64> weaponId;
    KyEntityMessage query(0u);
    // The result slot holds a pointer to the caller's string, and the answer is written through
    // it. That is why weaponId changes although nothing is read back from the query.
    query.SetResult(&weaponId);
    KyArmoryMessage::SetWeaponIdAnswer(KyStringFixed<64>("blaster"), query);
    EXPECT_STREQ(weaponId.CStr(), "blaster");
    KyArmoryMessage::SetWeaponIdAnswer(weaponId, query);  // onto itself: untouched
    EXPECT_STREQ(weaponId.CStr(), "blaster");
    for (int32_t source : {0, 3, 10})
    {
        query.SetArgument(source);
        EXPECT_EQ(KyArmoryMessage::GetWeaponSourceType(query), source);
    }
}

TEST_F(ArmoryMessageTest, WeaponStateQueriesAreFalseWithoutAnArmory)
{
    // Starts with a text so that the empty value below proves that a call without a gun name sends
    // an empty one.
    KyStringFixed<64> asked("unset");
    m_answer = [&](KyEntityMessage& m) {
        if (m.GetId() == KyHash::Compute("ArmoryIsFiringComplete"))
            asked = *m.GetArgument<KyStringFixed<64>*>();
        return int32_t(kMsgResultHandled);
    };
    // The component passed as sender belongs to the enemy that is asked, so the message carries
    // the own-entity flag. With a null sender, as in the next call, it does not.
    EXPECT_TRUE(KyArmoryMessage::IsFiringComplete(m_armory, Enemy()));
    EXPECT_TRUE(asked.IsEmpty());
    EXPECT_EQ(m_flags & KyEntityMessage::kFlagFromOwnEntity, KyEntityMessage::kFlagFromOwnEntity);
    EXPECT_TRUE(KyArmoryMessage::IsFiringComplete(nullptr, Enemy(), KyStringFixed<64>("rifle")));
    EXPECT_STREQ(asked.CStr(), "rifle");
    EXPECT_EQ(m_flags & KyEntityMessage::kFlagFromOwnEntity, 0);
    EXPECT_TRUE(KyArmoryMessage::IsCooldownReady(m_armory, Enemy(), KyStringFixed<64>("rifle")));

    // The other entity has no armory component, so nothing handles the message and both queries
    // are false, although m_answer would have reported it as handled.
    EXPECT_FALSE(KyArmoryMessage::IsFiringComplete(m_armory, m_other->GetHandle()));
    EXPECT_FALSE(KyArmoryMessage::IsCooldownReady(m_armory, m_other->GetHandle(), KyStringFixed<64>("rifle")));
}
