/*
 * Checks that a reload prompt is visible just while its own player reloads. The fixture gives two
 * players a prompt each and sends the reload message to all subscribers, so every prompt has to
 * compare the player in the message with its owner. The tests read the result from the clip's
 * visibility, also for a player that was destroyed and for a prompt made by the factory from
 * character data. The animation has to be loaded before the components initialise and released
 * after the players are gone.
 */
#include <gtest/gtest.h>

#include <tinyxml2.h>

#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/render/KyMovieClipObject.h"
#include "game/flow/KyGameComponentUtils.h"
#include "game/mission/hud/KyReloadWeaponHudComponent.h"
#include "tests/game/mission/hud/KyLevelHudTestSupport.h"

using namespace KyEntityTest;

namespace
{
// Two players, each with a reload prompt made from the shipped "hud.reload".
class ReloadWeaponHudTest : public EntityFixture
{
protected:
    // The animation comes first because the prompts must have their clips once
    // InitializeComponents has run.
    void SetUp() override
    {
        EntityFixture::SetUp();
        KyLevelHudTest::LoadHudAnimation();
        for (int i = 0; i < 2; ++i)
        {
            m_players[i] = new KyEntity();
            m_prompts[i] = new KyReloadWeaponHudComponent();
            m_players[i]->AddComponent(m_prompts[i]);
            m_players[i]->InitializeComponents();
        }
    }
    // Players go before the animation their clips come from, and the allocator is destroyed last.
    // The alive check lets a test destroy a player on its own.
    void TearDown() override
    {
        for (auto& player : m_players)
        {
            if (player != nullptr && player->IsAlive())
                player->Destroy();
            player = nullptr;
        }
        EndFrame();
        KyLevelHudTest::ReleaseHudAnimation();
        EntityFixture::TearDown();
        KyFlashObjectAllocator::DestroyInstance();
    }
    // As the gun reports to the subscribers.
    void Report(KyEntityHandle player, bool reloading)
    {
        KyEntityMessage message(KyHash::Compute("HudDisplayReload"));
        // The argument is the address of the parameter, so it is valid only during this call and
        // subscribers must not keep it.
        message.SetArgument(&player);
        message.SetResult(reloading);
        Mgr()->SendMsgToSubscribers(message);
    }
    // Follows the clip pointer without a check, so it must not be asked for a prompt whose player
    // was destroyed.
    bool Shown(int i) const { return m_prompts[i]->GetClip()->IsVisible(); }

    KySmartPointer<KyEntity> m_players[2];
    KyReloadWeaponHudComponent* m_prompts[2] = {};
};
}  // namespace

TEST_F(ReloadWeaponHudTest, PromptFollowsItsOwnPlayersReloadOnly)
{
    for (int i = 0; i < 2; ++i)
    {
        ASSERT_NE(m_prompts[i]->GetClip(), nullptr);
        EXPECT_EQ(m_prompts[i]->GetClip()->GetParent(), m_players[i].Get());
        EXPECT_NE(m_prompts[i]->GetClip()->GetClipFlags() & KyMovieClipObject::kClipWorldUnits, 0)
            << "the prompt follows the interface scale";
        EXPECT_FALSE(Shown(i));
    }
    Report(m_players[0]->GetHandle(), true);
    EXPECT_TRUE(Shown(0));
    EXPECT_FALSE(Shown(1));
    Report(m_players[1]->GetHandle(), true);
    // Player 1 is already reloading when player 0 stops, so a prompt that ignored the handle would
    // hide here as well.
    Report(m_players[0]->GetHandle(), false);
    EXPECT_FALSE(Shown(0));
    EXPECT_TRUE(Shown(1));

    // A null pointer or another kind of argument changes nothing but is handled.
    KyEntityMessage bad(KyHash::Compute("HudDisplayReload"));
    // The handle itself is passed instead of its address. The result asks to hide the prompt, so
    // taking this argument for a valid one would turn it off.
    bad.SetArgument(m_players[1]->GetHandle());
    bad.SetResult(false);
    EXPECT_EQ(m_prompts[1]->HandleMessage(bad), kMsgResultHandled);
    EXPECT_TRUE(Shown(1));
}

TEST_F(ReloadWeaponHudTest, RemovedPlayerStopsListeningAndLetsItsClipGo)
{
    const KyEntityHandle handle = m_players[0]->GetHandle();
    m_players[0]->Destroy();
    // The clip is let go by Destroy itself, before the frame ends.
    EXPECT_EQ(m_prompts[0]->GetClip(), nullptr);
    EndFrame();
    Report(handle, true);  // reaches nobody
    EXPECT_FALSE(Shown(1));
}

TEST_F(ReloadWeaponHudTest, ShippedPlayerCarriesThePrompt)
{
    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.LoadFile(KY_SOURCE_DIR "/data/design/character/duvev.xml"), tinyxml2::XML_SUCCESS);
    const tinyxml2::XMLElement* element =
        document.RootElement()->FirstChildElement("entity")->FirstChildElement("reloadweaponhud");
    ASSERT_NE(element, nullptr);
    // The types are registered just for the factory call, which looks the component up by name.
    // The made component is used after they are unregistered.
    KyGameComponentUtils::RegisterComponentTypes();
    KyComponentBase* made = KyComponentFactory::CreateComponent("reloadweaponhud");
    KyGameComponentUtils::UnregisterComponentTypes();
    ASSERT_NE(made, nullptr);
    // The kind is checked here because the cast further down is a static one.
    ASSERT_TRUE(KyIsKindOf<KyReloadWeaponHudComponent>(made));
    ASSERT_TRUE(made->ReadXml(element));
    KySmartPointer<KyEntity> player(new KyEntity());
    player->AddComponent(made);
    player->InitializeComponents();
    const auto* prompt = static_cast<KyReloadWeaponHudComponent*>(made);
    ASSERT_NE(prompt->GetClip(), nullptr);  // the shipped "hud.reload"
    Report(player->GetHandle(), true);
    EXPECT_TRUE(prompt->GetClip()->IsVisible());
    player->Destroy();
}
