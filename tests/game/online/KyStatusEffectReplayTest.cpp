// A status effect from the machine that decides for a character, replayed
// on another machine's copy of that character through the session's message
// 79: the copy never builds meters itself and shows the effects it is told of.
#include <gtest/gtest.h>

#include <tinyxml2.h>

#include <vector>

#include "engine/entity/KyEntityMessage.h"
#include "game/actors/KyStatusEffectComponent.h"
#include "game/actors/KyStatusEffectContainerComponent.h"
#include "game/actors/KyStatusEffectLibraryComponent.h"
#include "game/actors/KyStatusEffectMessage.h"
#include "game/data/KyStatusEffectLibrary.h"
#include "tests/game/online/KyReplicationTestSupport.h"

namespace
{
constexpr int32_t kCharacterId = 5001;
constexpr int32_t kStatusCategory = 0;  // the registry's category of status effect names

class StatusEffectReplayTest : public KyReplicationFixture
{
protected:
    void SetUp() override
    {
        KyReplicationFixture::SetUp();
        KyStatusEffectTemplate fire;
        fire.name = "fire";
        fire.duration = 4.0f;
        m_library.AddTemplate(fire);
        m_levelEntity = new KyEntity();
        auto* library = new KyStatusEffectLibraryComponent();
        library->SetLibrary(&m_library);
        m_levelEntity->AddComponent(library);
        m_levelEntity->InitializeComponents();
        m_registry.RegisterU8Id(kStatusCategory, 1, "fire");
    }
    void TearDown() override
    {
        if (m_character != nullptr)
            m_character->Destroy();
        m_levelEntity->Destroy();
        KyEntityMgr::GetInstance()->ReleasePendingEntities();
        KyReplicationFixture::TearDown();
    }

    // The character under its network id, with a status effect container;
    // decided here (local) or by the peer (remote copy).
    void MakeCharacter(bool remote)
    {
        if (m_character != nullptr)
        {
            m_character->Destroy();
            KyEntityMgr::GetInstance()->ReleasePendingEntities();
        }
        m_character = Replicated(kCharacterId, remote ? RemotePeer() : LocalPeer());
        tinyxml2::XMLDocument document;
        ASSERT_EQ(document.Parse("<statuseffectcontainer/>"), tinyxml2::XML_SUCCESS);
        m_container = new KyStatusEffectContainerComponent();
        ASSERT_TRUE(m_container->ReadXml(document.RootElement()));
        m_character->AddComponent(m_container);
        m_character->InitializeComponents();
        if (remote)
            m_character->SetAuthorityState(kEntityAuthorityRemote);
    }
    void Hit(float amount)
    {
        KyApplyStatusEffectList list{KyApplyStatusEffect{KyStringFixed<64>("fire"), amount}};
        KyStatusEffectMessage::ApplyStatus(m_character->GetHandle(), KyEntityHandle(), KyHash("flamer"), &list, 0.0f,
                                           0.0f);
    }
    // This machine as a client of the session (the host is the first remote
    // machine), its playback running.
    void Client()
    {
        Seat(false);
        m_replication->SetReplicationActive(true);
        Step(30);
    }
    // The event as the host sends it for the next played-back frame, then
    // played back.
    void Deliver(std::vector<uint8_t> bytes)
    {
        if (bytes.size() >= 8)
            KyReplicationPut(bytes, 4, m_replication->GetPlaybackFrame() + 1);
        Receive(Host(), bytes);
        Step(3);
    }
    const KyStatusEffectComponent* Effect(size_t index) const
    {
        KyEntity* entity = m_container->GetEffects()[index].Get();
        return entity != nullptr ? entity->GetComponent<KyStatusEffectComponent>() : nullptr;
    }

    KyStatusEffectLibrary m_library;
    KyEntity* m_levelEntity = nullptr;
    KyEntity* m_character = nullptr;
    KyStatusEffectContainerComponent* m_container = nullptr;
};

TEST_F(StatusEffectReplayTest, AnEffectTheAuthoritySpawnsIsReplayedOnTheRemoteCopy)
{
    // The deciding machine: a full meter spawns the effect and tells the peers.
    Client();
    MakeCharacter(false);
    Hit(60.0f);
    EXPECT_TRUE(SentOfType(79).empty()) << "nothing happened yet";
    Hit(60.0f);
    ASSERT_EQ(m_container->GetEffects().size(), 1u);
    const std::vector<std::vector<uint8_t>> sent = SentOfType(79);
    ASSERT_EQ(sent.size(), 1u);

    // Another machine's copy of the same character: its own hits build
    // nothing; the event brings the effect, of the same template.
    MakeCharacter(true);
    Hit(500.0f);
    EXPECT_TRUE(m_container->GetEffects().empty());
    Deliver(sent.front());
    ASSERT_EQ(m_container->GetEffects().size(), 1u);
    ASSERT_NE(Effect(0), nullptr);
    EXPECT_STREQ(Effect(0)->GetTemplate().name.CStr(), "fire");
    EXPECT_EQ(SentOfType(79).size(), 1u) << "a replayed effect is not sent on again";
}

TEST_F(StatusEffectReplayTest, ACutOrUnknownEventChangesNothingOnTheCopy)
{
    Client();
    MakeCharacter(false);
    Hit(100.0f);
    const std::vector<std::vector<uint8_t>> sent = SentOfType(79);
    ASSERT_EQ(sent.size(), 1u);
    MakeCharacter(true);

    std::vector<uint8_t> cut(sent.front().begin(), sent.front().begin() + sent.front().size() / 2);
    Deliver(cut);
    EXPECT_TRUE(m_container->GetEffects().empty()) << "cut";
    std::vector<uint8_t> unknown = sent.front();
    unknown[24] = 200;  // the status effect's name id: none registered
    Deliver(unknown);
    EXPECT_TRUE(m_container->GetEffects().empty()) << "unknown";
    std::vector<uint8_t> elsewhere = sent.front();
    KyReplicationPut(elsewhere, 8, 4000);  // no entity has this network id
    Deliver(elsewhere);
    EXPECT_TRUE(m_container->GetEffects().empty()) << "elsewhere";

    // The intact event still arrives afterwards.
    Deliver(sent.front());
    EXPECT_EQ(m_container->GetEffects().size(), 1u);
}
}  // namespace
