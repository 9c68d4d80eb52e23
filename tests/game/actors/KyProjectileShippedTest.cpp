// The shipped pistol's projectiles: its shots leave scorch decals on what
// they strike, and its charged shot drags a streak of the bullet clip that
// stretches with the distance flown; its charge shows clips and a particle
// that ship.
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/entity/KyEntityMessage.h"
#include "engine/physics/KyCollisionHitRecord.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/resource/KyResourceManager.h"
#include "game/actors/KyProjectileComponent.h"
#include "game/data/KyGunData.h"
#include "game/data/KyProjectileData.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/engine/ui/KyMenuAnimData.h"
#include "tests/game/KyHeavyGameHeaders.h"
#include "game/actors/KyProjectileComponent_local.h"
#include "tests/game/actors/KyCombatTestSupport.h"

namespace KyProjectileShippedTestLocal
{
constexpr float kDt = 1.0f / 60.0f;

// Parses a file of the shipped data (a path under data/).
bool ParseData(const std::string& path, tinyxml2::XMLDocument& document)
{
    std::ifstream in(std::string(KY_SOURCE_DIR) + "/data/" + path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return document.Parse(text.str().c_str()) == tinyxml2::XML_SUCCESS;
}

KyGunData ShippedGun(const char* file)
{
    tinyxml2::XMLDocument document;
    EXPECT_TRUE(ParseData(std::string("design/weapon/") + file, document));
    KyGunData gun;
    EXPECT_TRUE(KySerialize::FromXML(document.RootElement(), gun));
    return gun;
}

class ShippedProjectileTest : public KyEntityTest::EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        KyResourceManager::GetInstance()->ScanForResources(KY_SOURCE_DIR "/data/", KY_SOURCE_DIR "/data/", 0);
        KyMenuAnimData::LoadFile("anim/shots", "shots");
        m_weapons = std::make_unique<KyCombatTest::Weapons>(ShippedGun("duvev_blaster.xml"));
    }
    void TearDown() override
    {
        for (const KyEntityHandle& handle : m_made)
            if (KyEntity* entity = handle.Get())
                entity->Destroy();
        EndFrame();
        m_weapons.reset();
        KyMenuAnimData::ReleaseClips();
        KyResourceManager::GetInstance()->ClearResources();
        EntityFixture::TearDown();
    }
    KyEntity* Fire(bool charged)
    {
        KyProjectileUtil::tShotInfo shot;
        shot.weaponId = KyHash::Compute("duvev_blaster");
        shot.shotKind = charged ? 2 : 1;
        shot.shotFlags = charged ? KyProjectileUtil::kShotCharged : 0;
        shot.velocity = Math::KyVector2(20.0f, 0.0f);
        shot.facingScale = Math::KyVector2(1.0f, 1.0f);
        shot.lifetime = 1.0f;
        const KyEntityHandle handle = KyProjectileUtil::CreateProjectile(shot, false);
        EXPECT_TRUE(handle.IsValid());
        m_made.push_back(handle);
        return handle.Get();
    }
    std::unique_ptr<KyCombatTest::Weapons> m_weapons;
    std::vector<KyEntityHandle> m_made;
};

TEST_F(ShippedProjectileTest, ThePistolsShotsScorchWhatTheyHit)
{
    const KyGunData gun = ShippedGun("duvev_blaster.xml");
    ASSERT_EQ(gun.basicProjectile.impactwalldecals.size(), 1u);
    EXPECT_STREQ(gun.basicProjectile.impactwalldecals[0].CStr(), "scorch");

    std::vector<std::string> decals;
    auto* utility = new KyEntity();
    auto* recorder = new KyEntityTest::RecordingComponent("decals", 0);
    recorder->m_onMessage = [&decals](KyEntityMessage& m) {
        decals.push_back(KyDecalMessageDefs::GetDecalName(m));
        return int32_t(kMsgResultHandled);
    };
    utility->AddComponent(recorder);
    utility->InitializeComponents();
    m_made.push_back(utility->GetHandle());
    Mgr()->SubscribeToMsg(utility->GetHandle(), KyHash::Compute("CreateDecal"));

    KyEntity* shot = Fire(false);
    ASSERT_NE(shot, nullptr);
    auto* wall = new KyEntity();
    m_made.push_back(wall->GetHandle());
    KyCollisionHitRecord contact;
    contact.m_entity = wall->GetHandle();
    contact.m_point = Math::KyVector2(2.0f, 0.0f);
    contact.m_normal = Math::KyVector2(-1.0f, 0.0f);
    contact.m_direction = Math::KyVector2(1.0f, 0.0f);
    contact.m_categoryBits = 1;
    KyProjectileComponent* projectile = shot->GetComponent<KyProjectileComponent>();
    projectile->BookContact(contact);
    projectile->ResolveContacts();
    EXPECT_EQ(decals, std::vector<std::string>{"scorch"});
    EXPECT_TRUE(projectile->IsEnded());
}

// The shipped pistol's shots, plain and charged, with their clips and
// trails: once the first volleys have ended, firing allocates nothing.
TEST_F(ShippedProjectileTest, ItsVolleysAllocateNothingOnceEarlierOnesEnded)
{
    if (!PlatformAllocationProbe::IsAvailable())
    {
        GTEST_SKIP() << "allocations are watched only in sanitizer builds";
    }
    KyCombatTest::ShotWorld world;
    // The clips' trace lines would fill the fixture's record of the log
    // (its own allocations): it listens again once the shots are fired.
    KyLogManager::GetInstance()->RemoveListener(&m_log);
    for (const bool charged : {false, true})
    {
        SCOPED_TRACE(charged ? "charged" : "plain");
        // The clips' caches of placements fill over the first volleys.
        const std::vector<size_t> allocations = world.VolleyAllocations(5, 16, [this, charged](int) {
            KyEntity* shot = Fire(charged);
            m_made.pop_back();
            return shot != nullptr ? shot->GetHandle() : KyEntityHandle();
        });
        EXPECT_EQ(allocations[3], 0u);
        EXPECT_EQ(allocations[4], 0u);
    }
    KyLogManager::GetInstance()->AddListener(&m_log, ~uint64_t(0));
}

TEST_F(ShippedProjectileTest, ThePistolsChargedShotDragsAStretchingTrail)
{
    KyEntity* shot = Fire(true);
    ASSERT_NE(shot, nullptr);
    KyProjectileComponent* projectile = shot->GetComponent<KyProjectileComponent>();
    ASSERT_EQ(projectile->GetTrailClip(), nullptr);
    projectile->PostTickStep(kDt);
    KyMovieClipObject* trail = projectile->GetTrailClip();
    ASSERT_NE(trail, nullptr);
    EXPECT_TRUE(trail->GetParent() == shot);
    EXPECT_FLOAT_EQ(trail->GetPosition().x, -0.125f);
    // Half a unit flown: 0.5 / 0.25 + 1 = 3 times as long, still behind the shot.
    shot->SetPosition(shot->GetPosition().x + 0.5f, shot->GetPosition().y);
    projectile->PostTickStep(kDt);
    EXPECT_FLOAT_EQ(trail->GetScale().x, 3.0f);
    EXPECT_FLOAT_EQ(trail->GetPosition().x, 3.0f * -0.125f);
    // Past "maxdist" it stretches no further.
    shot->SetPosition(shot->GetPosition().x + 5.0f, shot->GetPosition().y);
    projectile->PostTickStep(kDt);
    EXPECT_FLOAT_EQ(trail->GetScale().x, 4.0f);

    // The basic shot has no trail.
    KyEntity* basic = Fire(false);
    basic->GetComponent<KyProjectileComponent>()->PostTickStep(kDt);
    EXPECT_EQ(basic->GetComponent<KyProjectileComponent>()->GetTrailClip(), nullptr);
}

TEST_F(ShippedProjectileTest, ThePlayersChargeShowsClipsAndAParticleThatShip)
{
    // The player's armory names what its pistol's charge shows.
    tinyxml2::XMLDocument document;
    ASSERT_TRUE(ParseData("design/character/duvev.xml", document));
    const tinyxml2::XMLElement* armory =
        document.RootElement()->FirstChildElement("entity")->FirstChildElement("armory");
    ASSERT_NE(armory, nullptr);
    auto named = [armory](const char* child) {
        const tinyxml2::XMLElement* element = armory->FirstChildElement(child);
        return std::string(element != nullptr && element->GetText() != nullptr ? element->GetText() : "");
    };
    // The build-up grows over six frames, the charged glow pulses over two.
    struct Clip
    {
        const char* child;
        uint16_t frames;
    };
    for (const Clip& c : {Clip{"buildchargegraphic", 6}, Clip{"chargedgraphic", 2}})
    {
        const std::string name = named(c.child);
        ASSERT_FALSE(name.empty()) << c.child;
        KyMovieClipHandle clip;
        KyMovieClipHandle::NewMovieClip(clip, name.c_str());
        ASSERT_NE(clip.Get(), nullptr) << name << " is not exported by anim/shots";
        EXPECT_EQ(clip.Get()->GetFrameCount(), c.frames) << name;
        clip.RemoveFromParentAndRelease();
    }
    // The charged particle is a template of the shipped file (the game's
    // particle test loads it) whose sparks are drawn from anim/shots, and it
    // lasts until the armory removes it: it names no effect time.
    const std::string particle = named("chargedparticle");
    tinyxml2::XMLDocument effects;
    ASSERT_TRUE(ParseData("design/global/particles.xml", effects));
    const tinyxml2::XMLElement* effect =
        effects.RootElement()->FirstChildElement("templates")->FirstChildElement("template");
    while (effect != nullptr && particle != effect->Attribute("name"))
        effect = effect->NextSiblingElement("template");
    ASSERT_NE(effect, nullptr) << particle;
    // The value of a "param" child of that type; empty when there is none.
    auto param = [](const tinyxml2::XMLElement* element, const std::string& type) {
        for (const tinyxml2::XMLElement* p = element->FirstChildElement("param"); p != nullptr;
             p = p->NextSiblingElement("param"))
            if (type == p->Attribute("type") && p->Attribute("value") != nullptr)
                return std::string(p->Attribute("value"));
        return std::string();
    };
    const tinyxml2::XMLElement* spark = effect->FirstChildElement("particle");
    ASSERT_NE(spark, nullptr);
    const std::string asset = param(spark, "asset"), time = param(effect, "effecttime");
    EXPECT_TRUE(KyMovieClipHandle::IsExportedClip(asset.c_str())) << asset;
    EXPECT_TRUE(time.empty()) << "an effect time would end the sparks while the charge is held";
}
}  // namespace KyProjectileShippedTestLocal
