// The armory in the running city: the yes/no questions it asks before a shot
// are read the way the shipped player, a vehicle and a silent entity answer
// them, so the keyboard's down shot works and a frozen or flinching player
// cannot shoot; enemies spawn with the design data's buffs; the hazard
// shooters fire their blasters; and the player's shield clip and death rumble
// ship.
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntityReferenceTable.h"
#include "engine/entity/messages/KyStatModifierMessage.h"
#include "engine/input/KyRumbleManager.h"
#include "engine/physics/KyComponentCollision.h"
#include "game/actors/KyHealthComponent.h"
#include "game/actors/KyArmoryComponent.h"
#include "game/actors/KyCharacterManager.h"
#include "game/actors/KyEnemyCharacterSpawnInfo.h"
#include "game/actors/KyEnergyShieldComponent.h"
#include "game/online/KyGameServices.h"
#include "game/actors/KyProjectileComponent.h"
#include "game/level/KyHazardManagerComponent.h"
#include "game/level/KyHazardShooterComponents.h"
#include "game/components/KyPaletteComponent.h"
#include "game/components/KyParticleEmitterComponent.h"
#include "tests/engine/core/KyEngineTestSupport.h"
#include "tests/game/flow/KyCityAgentFlowTest.h"

namespace
{
constexpr uint8_t kKeyJump = 0x20;
constexpr uint8_t kKeyUp = 0x26;
constexpr uint8_t kKeyDown = 0x28;
constexpr uint8_t kKeyShoot = 0x44;

class KyArmoryQuestionsFlowTest : public KyCityAgentFlowTest
{
protected:
    // The engine starts the rumble manager before the game, which then reads
    // the shipped rumble effects into it.
    void SetUp() override
    {
        KyRumbleManager::GetInstance();
        KyCityAgentFlowTest::SetUp();
    }
    void TearDown() override
    {
        KyCityAgentFlowTest::TearDown();
        KyRumbleManager::DestroyInstance();
    }
    // The city started with the seed, the first player landed and the
    // enemies cleared away: its state machine, null without a player.
    KyCharacterStateMachineComponent* StartLanded(uint32_t seed)
    {
        StartCity(seed);
        return HasFatalFailure() ? nullptr : LandedFirstPlayer();
    }
    void Key(uint8_t key, bool down) { m_machine.keyboard.m_state.SetKey(key, down); }
    void Ticks(int n)
    {
        m_start.RunTicksUntil([] { return false; }, n);
    }
    static std::string Top(const KyCharacterStateMachineComponent* machine)
    {
        const char* top = machine->GetTopStateName();
        return top != nullptr ? top : "";
    }
    // An entity of the running world built from component XML.
    KyEntity* Build(const char* components)
    {
        tinyxml2::XMLDocument document;
        EXPECT_EQ(document.Parse((std::string("<entity>") + components + "</entity>").c_str()), tinyxml2::XML_SUCCESS);
        auto* entity = new KyEntity();
        KyComponentFactory::ParseComponentsForEntity(document.FirstChildElement(), entity);
        entity->InitializeComponents();
        return entity;
    }

    // The table slots of the live projectiles that the entity shot.
    static std::set<int32_t> LiveShotsBy(const KyEntityHandle& shooter)
    {
        std::set<int32_t> shots;
        const int32_t slots = KyEntityReferenceTable::PeekInstance()->GetSlotCount();
        for (int32_t i = 0; i < slots; ++i)
            if (KyEntity* any = KyEntityHandle::FromIndex(i).Get())
                if (const auto* shot = any->GetComponent<KyProjectileComponent>())
                    if (shot->GetShooter().GetIndex() == shooter.GetIndex())
                        shots.insert(i);
        return shots;
    }
    static int ShotsBy(const KyEntityHandle& shooter) { return int(LiveShotsBy(shooter).size()); }

    // Declared first so that it hears the level start.
    KyCapturingLogListener m_log;
};

// Jump, hold down and tap shoot: the shipped player's armory asks
// "QueryAllowDownShoot", hears yes in the air and fires down; the character
// enters "downshoot", is kicked up, and the landing ends it.
TEST_F(KyArmoryQuestionsFlowTest, TheKeyboardsDownShotKicksThePlayerUpUntilItLands)
{
    KyCharacterStateMachineComponent* machine = StartLanded(20261301u);
    ASSERT_NE(machine, nullptr);
    KyEntity* player = machine->GetEntity();
    KyComponentCollision* collision = player->GetComponent<KyComponentCollision>();
    ASSERT_NE(collision, nullptr);
    ASSERT_TRUE(collision->IsOnGround());

    const float groundY = player->GetPosition().y;
    Key(kKeyJump, true);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return Top(machine) == "jump"; }, 10));
    Key(kKeyJump, false);
    Key(kKeyDown, true);
    // Past the top of the jump, falling, under two units above the ground:
    // low enough that the kick's rise and fall end on the ground.
    float lastY = player->GetPosition().y;
    ASSERT_TRUE(m_start.RunTicksUntil(
        [&] {
            const bool falling = player->GetPosition().y > lastY + 1e-4f;
            lastY = player->GetPosition().y;
            return falling && player->GetPosition().y > groundY - 1.75f;
        },
        120));
    ASSERT_FALSE(collision->IsOnGround());
    // The shipped pistol charges: a tap fires on its release.
    Key(kKeyShoot, true);
    Ticks(1);
    Key(kKeyShoot, false);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return Top(machine) == "downshoot"; }, 10))
        << "the top state is " << Top(machine);
    Key(kKeyDown, false);

    // The kick turns the fall into a rise.
    const float enteredAt = player->GetPosition().y;
    float highest = enteredAt;
    std::string after;
    bool groundedWhenLeft = false;
    ASSERT_TRUE(m_start.RunTicksUntil(
        [&] {
            highest = std::min(highest, player->GetPosition().y);
            if (Top(machine) == "downshoot")
                return false;
            after = Top(machine);
            groundedWhenLeft = collision->IsOnGround();
            return true;
        },
        240));
    EXPECT_LT(highest, enteredAt - 0.1f) << "the down shot's kick did not push the player up";
    EXPECT_TRUE(groundedWhenLeft) << "left \"downshoot\" for \"" << after << "\" in the air";
    EXPECT_NE(after, "fall");
}

// The keyboard aims as a pad's stick does: a tap of shoot flies level, and
// with the up arrow held the same tap flies up at the gun's up angle (45
// degrees; y grows downward), the way a player reaches a boss that hangs
// over him.
TEST_F(KyArmoryQuestionsFlowTest, TheUpArrowHeldAimsTheShotUpAtTheGunsUpAngle)
{
    KyCharacterStateMachineComponent* machine = StartLanded(20261303u);
    ASSERT_NE(machine, nullptr);
    const KyEntityHandle player = machine->GetEntity()->GetHandle();
    auto liveShots = [&] { return LiveShotsBy(player); };
    // The flight of the next shot the tap fires, in degrees above level
    // (NaN when none flew).
    auto tapAndMeasure = [&]() -> float {
        const std::set<int32_t> before = liveShots();
        // The pistol charges: a tap fires on its release.
        Key(kKeyShoot, true);
        Ticks(2);
        Key(kKeyShoot, false);
        int32_t fired = -1;
        m_start.RunTicksUntil(
            [&] {
                for (int32_t shot : liveShots())
                    if (before.count(shot) == 0)
                        fired = shot;
                return fired >= 0;
            },
            10);
        KyEntity* shot = fired >= 0 ? KyEntityHandle::FromIndex(fired).Get() : nullptr;
        if (shot == nullptr)
            return std::nanf("");
        const float x0 = shot->GetPosition().x, y0 = shot->GetPosition().y;
        Ticks(4);
        shot = KyEntityHandle::FromIndex(fired).Get();
        if (shot == nullptr)
            return std::nanf("");
        const float dx = std::fabs(shot->GetPosition().x - x0), dy = y0 - shot->GetPosition().y;
        Ticks(30);  // the gun's cooldown and the shot's flight
        return std::atan2(dy, dx) * 180.0f / 3.14159265f;
    };

    const float level = tapAndMeasure();
    Key(kKeyUp, true);
    Ticks(2);
    const float up = tapAndMeasure();
    Key(kKeyUp, false);
    // The gun's recoil spreads its shots by a few degrees.
    EXPECT_NEAR(level, 0.0f, 8.0f) << "the tap without an arrow";
    EXPECT_NEAR(up, 45.0f, 8.0f) << "the tap with the up arrow held";
}

// A frozen or flinching player's shoot tap fires nothing and a held shoot
// does not charge: the armory reads "QueryControlDisabled" from the value the
// character writes. Back in "idle", the same press fires.
TEST_F(KyArmoryQuestionsFlowTest, AFrozenOrFlinchingPlayerCannotShootOrChargeUntilIdleAgain)
{
    KyCharacterStateMachineComponent* machine = StartLanded(20261302u);
    ASSERT_NE(machine, nullptr);
    KyEntity* player = machine->GetEntity();
    auto* armory = player->GetComponent<KyArmoryComponent>();
    ASSERT_NE(armory, nullptr);
    KyGun& gun = armory->GetCurrentGun();
    ASSERT_TRUE(gun.UsesClip());
    ASSERT_GT(gun.GetGunData().chargeTime, 0.0f) << "the shipped gun charges";
    const uint32_t full = gun.m_ammo;
    ASSERT_GT(full, 1u);
    auto shots = [&] { return ShotsBy(player->GetHandle()); };
    const int before = shots();

    for (const char* state : {"frozen", "flinch"})
    {
        // A tap: the pistol charges, so a tap fires on its release.
        machine->ChangeState(state);
        ASSERT_EQ(Top(machine), state);
        Key(kKeyShoot, true);
        Ticks(1);
        Key(kKeyShoot, false);
        Ticks(2);
        ASSERT_EQ(Top(machine), state) << "the tap outlasted the state";
        EXPECT_EQ(gun.m_ammo, full) << state << ": a tap used ammunition";
        EXPECT_EQ(armory->GetPendingShot(), 0u) << state;
        // Held and let go within the state: no charge starts, the release fires nothing.
        machine->ChangeState("idle");
        machine->ChangeState(state);
        Key(kKeyShoot, true);
        bool charged = false;
        m_start.RunTicksUntil(
            [&] {
                charged = charged || armory->IsCharging() || armory->GetChargeTime() > 0.0f;
                return false;
            },
            3);
        ASSERT_EQ(Top(machine), state) << "the hold outlasted the state";
        Key(kKeyShoot, false);
        Ticks(2);
        EXPECT_FALSE(charged) << state << ": a held shoot charged";
        EXPECT_EQ(gun.m_ammo, full) << state << ": the release fired";
        EXPECT_EQ(shots(), before) << state << ": a shot left the player";
        machine->ChangeState("idle");
        Ticks(30);
    }

    // An agent delivered since the clearing would turn the tap into a punch.
    SendEnemiesAway();
    Ticks(2);
    ASSERT_EQ(Top(machine), "idle");
    Key(kKeyShoot, true);
    Ticks(2);
    Key(kKeyShoot, false);
    Ticks(2);
    EXPECT_EQ(gun.m_ammo, full - 1) << "in idle the same tap fires";
    EXPECT_GT(shots(), before);
}

// The armory's yes/no questions sent to the shipped player, to a vehicle and
// to an entity that does not answer: the armory reads what each answerer
// meant, and a question nobody answers is no.
TEST_F(KyArmoryQuestionsFlowTest, TheArmoryReadsEachAnswererAsItMeant)
{
    KyCharacterStateMachineComponent* machine = StartLanded(20261303u);
    ASSERT_NE(machine, nullptr);
    KyEntity* player = machine->GetEntity();
    ASSERT_TRUE(player->GetComponent<KyComponentCollision>()->IsOnGround());
    KyEntity* vehicle = Build("<vehicle serial='1'/>");
    KyEntity* groundedVehicle = Build("<vehicle serial='1'><allowdownshoot>false</allowdownshoot></vehicle>");
    KyEntity* silent = Build("<tunablevars serial='1'/>");

    struct Row
    {
        const char* who;
        KyEntity* entity;
        const char* question;
        bool yes;
    };
    auto ask = [&](const std::vector<Row>& rows) {
        for (const Row& row : rows)
            EXPECT_EQ(KyArmoryComponent::AnswersYes(row.entity->GetHandle(), row.question), row.yes)
                << row.who << " asked \"" << row.question << "\"";
    };
    // The player standing in "idle" on the ground.
    ask({{"idle player", player, "RequestIsOnGround", true},
         {"idle player", player, "QueryControlDisabled", false},
         {"idle player", player, "Vehicle.RequestIsVehicle", false},
         {"idle player", player, "Armory.IsFiringVisualOnly", false},
         {"vehicle", vehicle, "Vehicle.RequestIsVehicle", true},
         {"vehicle", vehicle, "QueryAllowDownShoot", true},
         {"vehicle", vehicle, "QueryControlDisabled", false},
         {"vehicle", vehicle, "RequestIsOnGround", false},
         {"vehicle", vehicle, "Armory.IsFiringVisualOnly", false},
         {"vehicle without down shots", groundedVehicle, "QueryAllowDownShoot", false},
         {"vehicle without down shots", groundedVehicle, "Vehicle.RequestIsVehicle", true}});
    for (const char* question : {"QueryAllowDownShoot", "QueryControlDisabled", "RequestIsOnGround",
                                 "Vehicle.RequestIsVehicle", "Armory.IsFiringVisualOnly"})
        ask({{"silent entity", silent, question, false}});

    // In the air after a jump the player allows a down shot and is off the ground.
    Key(kKeyJump, true);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return Top(machine) == "jump"; }, 10));
    Key(kKeyJump, false);
    Ticks(6);
    ask({{"jumping player", player, "QueryAllowDownShoot", true},
         {"jumping player", player, "RequestIsOnGround", false},
         {"jumping player", player, "QueryControlDisabled", false}});
    // Frozen, its control is disabled and it allows no down shot.
    machine->ChangeState("frozen");
    ask({{"frozen player", player, "QueryControlDisabled", true},
         {"frozen player", player, "QueryAllowDownShoot", false}});
    machine->ChangeState("idle");

    // Other askers read the same answers: the character flags its down-shot
    // answer by handling as well, and writes both answers in the first value.
    for (bool frozen : {false, true})
    {
        machine->ChangeState(frozen ? "frozen" : "jump");
        KyEntityMessage allow(KyHash::Compute("QueryAllowDownShoot"));
        allow.SetArgument(!frozen);
        const bool handled = player->HandleMessage(allow) == kMsgResultHandled;
        EXPECT_EQ(handled, !frozen);
        EXPECT_EQ(allow.GetArgument<bool>(), !frozen);
        KyEntityMessage disabled(KyHash::Compute("QueryControlDisabled"));
        disabled.SetArgument(!frozen);
        EXPECT_EQ(player->HandleMessage(disabled), kMsgResultHandled);
        EXPECT_EQ(disabled.GetArgument<bool>(), frozen);
    }
    machine->ChangeState("idle");
    for (KyEntity* entity : {vehicle, groundedVehicle, silent})
        entity->Destroy();
}

// An enemy spawned with buffs in its list carries them: "tough" raises its
// health by half and dresses it in the "steel" palette, "haste" puts its
// speed lines on it; no buff the design data ships is "not found".
TEST_F(KyArmoryQuestionsFlowTest, EnemiesSpawnWithTheDesignDatasBuffs)
{
    StartCity(20261304u);
    KyEntity* player = KyGameEntityUtils::GetPlayerEntityHandle(0).Get();
    ASSERT_NE(player, nullptr);
    LandAndClear();
    KyCharacterManager* characters = KyGameServices::Get().m_characterManager;
    ASSERT_NE(characters, nullptr);
    auto spawn = [&](std::vector<KyStringFixed<64>> buffs) {
        KyEnemyCharacterSpawnInfo info;
        info.characterName = "agent_grunt";
        info.positionX = player->GetPosition().x + 3.0f;
        info.positionY = player->GetPosition().y - 1.0f;
        info.buffNames = std::move(buffs);
        uint8_t visibility = 0;
        KyEntity* enemy = characters->CreateEnemyCharacter(info, visibility);
        return enemy != nullptr ? enemy->GetHandle() : KyEntityHandle();
    };
    const KyEntityHandle plain = spawn({});
    const KyEntityHandle buffed = spawn({KyStringFixed<64>("tough"), KyStringFixed<64>("haste")});
    ASSERT_TRUE(plain.IsValid());
    ASSERT_TRUE(buffed.IsValid());
    Ticks(5);
    ASSERT_NE(plain.Get(), nullptr);
    ASSERT_NE(buffed.Get(), nullptr);
    const auto* plainHealth = plain.Get()->GetComponent<KyHealthComponent>();
    const auto* buffedHealth = buffed.Get()->GetComponent<KyHealthComponent>();
    EXPECT_FLOAT_EQ(buffedHealth->GetMaxHealth(), plainHealth->GetMaxHealth() * 1.5f) << "tough: deltahealth 50%";
    EXPECT_FLOAT_EQ(buffedHealth->GetHealth(), buffedHealth->GetMaxHealth());
    const auto* palette = buffed.Get()->GetComponent<KyPaletteComponent>();
    ASSERT_NE(palette, nullptr);
    bool steel = false;
    for (uint32_t i = 0; i < palette->GetPaletteCount(); ++i)
        steel = steel || (palette->GetPaletteAt(i).groupHash == KyHash::Compute("enemies") &&
                          palette->GetPaletteAt(i).paletteHash == KyHash::Compute("steel"));
    EXPECT_TRUE(steel) << "tough: the steel palette";
    EXPECT_NE(buffed.Get()->GetComponent<KyParticleEmitterComponent>(), nullptr) << "haste: its speed lines";
    EXPECT_EQ(m_log.Count("Buff tough not found"), 0);
    EXPECT_EQ(m_log.Count("Buff haste not found"), 0);
    EXPECT_EQ(m_log.Count("haste_fx"), 0) << "the haste buff's particle effect ships";
    EXPECT_EQ(m_log.Count("fx_hastestreak"), 0);
    EXPECT_EQ(m_log.Count("Failed to apply Palette"), 0);
    for (const KyEntityHandle& handle : {plain, buffed})
        if (KyEntity* enemy = handle.Get())
            enemy->Destroy();
}

// Every hazard shooter the avenue brings in fires its blaster each cycle; half
// a minute of it logs no "Unable to fire gun". (The first street has spinners
// only.)
TEST_F(KyArmoryQuestionsFlowTest, TheCitysHazardShootersFireTheirBlasters)
{
    StartCity(20261305u, "city_03.xml");
    // The director's enemies take no part in this: without them the half
    // minute of the city runs several times faster.
    KyEntityMessage noSpawns(KyHash::Compute("EnableRegularSpawns"));
    noSpawns.SetArgument(false);
    Director()->HandleMessage(noSpawns);
    SendEnemiesAway();
    auto* mission = static_cast<KyRunMissionGameState*>(m_game->FindGameState(KyGameStateNames::kRunMission));
    KyEntity* utility = mission->GetLevelManager()->GetUtilEntity();
    ASSERT_NE(utility, nullptr);
    auto* hazards = utility->GetComponent<KyHazardManagerComponent>();
    ASSERT_NE(hazards, nullptr);
    // Ticks each shooter has been there, and the ticks on which a shot of it appeared.
    std::map<int32_t, int> present;
    std::map<int32_t, std::set<int>> fired;
    std::set<int32_t> liveShots;
    int tick = 0;
    KyEntityReferenceTable* table = KyEntityReferenceTable::PeekInstance();
    const int32_t slots = table->GetSlotCount();
    // Slots are handed out from the table's search start onwards, so what was
    // made since the last tick lies between the last search start and this one.
    int32_t searched = table->GetSearchStart();
    // The city's faux aliens and hazards shoot the player: it is kept in
    // health so that the level runs the whole half minute.
    KyEntity* player = KyGameEntityUtils::GetPlayerEntityHandle(0).Get();
    auto* playerHealth = player != nullptr ? player->GetComponent<KyHealthComponent>() : nullptr;
    ASSERT_NE(playerHealth, nullptr);
    m_start.RunTicksUntil(
        [&] {
            ++tick;
            playerHealth->SetHealth(playerHealth->GetMaxHealth());
            for (const KyHazardTemplateRecord& record : hazards->GetTemplates())
                for (const KyHazardSlot& slot : record.slots)
                    if (KyEntity* entity = slot.entity.IsValid() ? slot.entity.Get() : nullptr)
                        if (entity->GetComponent<KyHazardShooterComponent>() != nullptr)
                            ++present[entity->GetHandle().GetIndex()];
            for (auto it = liveShots.begin(); it != liveShots.end();)
            {
                KyEntity* entity = table->Resolve(*it);
                it = entity == nullptr || entity->GetComponent<KyProjectileComponent>() == nullptr ? liveShots.erase(it)
                                                                                                   : std::next(it);
            }
            const int32_t now = table->GetSearchStart();
            for (int32_t i = searched;; i = i + 1 < slots ? i + 1 : 1)
            {
                if (KyEntity* any = table->Resolve(i))
                    if (const auto* shot = any->GetComponent<KyProjectileComponent>())
                        if (liveShots.insert(i).second && present.count(shot->GetShooter().GetIndex()) != 0)
                            fired[shot->GetShooter().GetIndex()].insert(tick);
                if (i == now)
                    break;
            }
            searched = now;
            return false;
        },
        30 * 60);
    int shooters = 0;
    for (const auto& [index, ticks] : present)
    {
        // A shooter seen for two full three-second cycles fired in both.
        if (ticks < 6 * 60 + 30)
            continue;
        ++shooters;
        EXPECT_GE(fired[index].size(), 2u) << "shooter " << index << " was there " << ticks << " ticks";
    }
    EXPECT_GT(shooters, 0) << "no shooter stayed near the camera";
    EXPECT_EQ(m_log.Count("Unable to fire gun"), 0);
}

// The shipped player's energy shield shows the clip "fx.alienshield" once a
// shield stat is applied, and its death plays the rumble "playerdeath": neither
// the level start nor the death logs a missing clip or rumble.
TEST_F(KyArmoryQuestionsFlowTest, ThePlayersShieldClipAndDeathRumbleShip)
{
    KyCharacterStateMachineComponent* machine = StartLanded(20261306u);
    ASSERT_NE(machine, nullptr);
    KyEntity* player = machine->GetEntity();
    auto* shield = player->GetComponent<KyEnergyShieldComponent>();
    ASSERT_NE(shield, nullptr);
    EXPECT_NE(shield->GetShieldClip().Get(), nullptr) << "fx.alienshield";
    KyStatModifier stat;
    stat.stat = KyHash::Compute("oneshotshield");
    stat.SetFloat(30.0f);
    KyStatModifierMessage::Add(player->GetHandle(), stat);
    Ticks(2);
    EXPECT_EQ(shield->GetState(), KyEnergyShieldComponent::kStateUp);
    ASSERT_NE(shield->GetShieldClip().Get(), nullptr);
    EXPECT_TRUE(shield->GetShieldClip().Get()->GetParent() != nullptr) << "the shield is shown on the player";

    KyDamageMessage::tApplyDamageInfo hit;
    hit.victim = player->GetHandle();
    hit.sourceType = kDamageSourceUnknown;
    hit.damage = 100000.0f;
    hit.bypassDamageLimiter = true;
    KyDamageMessage::ApplyDamage(hit);
    EXPECT_TRUE(m_start.RunTicksUntil([&] { return Top(machine) == "death"; }, 60)) << Top(machine);
    Ticks(30);
    ASSERT_NE(KyRumbleManager::GetInstance()->FindEffect("playerdamage"), nullptr) << "the rumble effects were read";
    EXPECT_EQ(m_log.Count("Tried to play missing rumble effect"), 0);
    EXPECT_EQ(m_log.Count("fx.alienshield"), 0);
    for (const auto& line : m_log.Snapshot())
        EXPECT_FALSE(line.level == kLogError && line.function == "KyMovieClipHandle::NewMovieClip") << line.text;
}
}  // namespace
