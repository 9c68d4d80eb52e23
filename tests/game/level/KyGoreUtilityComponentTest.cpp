// The gore utility: whether gore is on, and a creature's gore item for a flag.
#include <gtest/gtest.h>

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "game/online/KyGoreMessage.h"
#include "game/data/KyLifeformLibrary.h"
#include "game/level/KyGoreUtilityComponent.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/engine/resource/storage/KyPreferencesTestSupport.h"

namespace
{
// Sets up one lifeform, "grunt", with a single gore item under flag 0x04, and an entity with the
// gore utility. The utility is left unconfigured so that each test chooses which managers it gets.
class GoreUtilityTest : public KyEntityTest::EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        KyLifeformTemplate grunt;
        grunt.id = "grunt";
        KyLifeformTemplate::tGoreItem blood;
        KyLifeformTemplate::tGoreItemDecal splat;
        splat.decalName = "blood_small";
        blood.decals.push_back(splat);
        grunt.AddGoreItem(0x04, blood);
        m_lifeforms.AddTemplate(grunt);

        m_entity = new KyEntity();
        m_gore = new KyGoreUtilityComponent();
        m_entity->AddComponent(m_gore);
        m_entity->InitializeComponents();
    }
    void TearDown() override
    {
        // The entity is removed at the frame end, so that has to run before the base fixture is
        // taken down.
        m_entity->Destroy();
        EndFrame();
        EntityFixture::TearDown();
    }

    KyLifeformLibrary m_lifeforms;
    KyGamePreferencesManager m_preferences;
    KyEntity* m_entity = nullptr;
    KyGoreUtilityComponent* m_gore = nullptr;
};

TEST_F(GoreUtilityTest, GoreIsOnOnlyWhenThePreferencesSaySo)
{
    EXPECT_FALSE(KyGoreMessage::QueryGoreEnabled()) << "no preferences manager";
    m_gore->Configure(&m_preferences, &m_lifeforms);
    m_preferences.GetSharedPreferences().m_gore = 1;
    EXPECT_TRUE(KyGoreMessage::QueryGoreEnabled());
    // Changed without a new Configure: the utility reads the preferences at each query and keeps
    // no copy of the setting.
    m_preferences.GetSharedPreferences().m_gore = 0;
    EXPECT_FALSE(KyGoreMessage::QueryGoreEnabled());

    KyEntityMessage direct(KyHash::Compute("Gore.QueryGoreEnabled"));
    // The answer is written over the argument. Starting from true makes sure that the false below
    // was put there by the handler.
    direct.SetArgument(true);
    EXPECT_EQ(m_gore->HandleMessage(direct), kMsgResultHandled);
    EXPECT_FALSE(direct.GetArgument<bool>());
    EXPECT_TRUE(direct.HasFlag(KyEntityMessage::kFlagHandled));
}

TEST_F(GoreUtilityTest, ItemsAreFoundByLifeformAndFlagAndMissesLeaveTheAnswer)
{
    m_gore->Configure(&m_preferences, &m_lifeforms);
    KyGoreMessage::tGoreItem item;
    ASSERT_TRUE(KyGoreMessage::QueryGoreItemByLifeformType("grunt", 0x04, &item));
    ASSERT_EQ(item.decals.size(), 1u);
    EXPECT_STREQ(item.decals[0].decalName.CStr(), "blood_small");

    struct Miss
    {
        const char* lifeform;
        int32_t flag;
    };
    // With a name and a flag given the query returns true even if nothing matches, so true means
    // "answered" and not "found". An empty name or a flag of 0 returns false.
    const Miss misses[] = {{"grunt", 0x08}, {"boss", 0x04}, {"", 0x04}, {"grunt", 0}};
    for (const Miss& miss : misses)
    {
        SCOPED_TRACE(testing::Message() << miss.lifeform << " " << miss.flag);
        KyGoreMessage::tGoreItem untouched;
        // Two particles serve as a mark: a miss must not clear or refill the caller's item.
        untouched.particles.resize(2);
        EXPECT_TRUE(KyGoreMessage::QueryGoreItemByLifeformType(miss.lifeform, miss.flag, &untouched) ==
                    (miss.lifeform[0] != '\0' && miss.flag != 0));
        EXPECT_EQ(untouched.particles.size(), 2u);
        EXPECT_TRUE(untouched.decals.empty());
    }

    // Without a library nothing is found, and the message is still handled.
    m_gore->Configure(&m_preferences, nullptr);
    KyGoreMessage::tGoreItem none;
    EXPECT_FALSE(KyGoreMessage::QueryGoreItemByLifeformType("grunt", 0x04, &none));
    KyGoreMessage::tGoreQuery query;
    // In the query goreName carries the lifeform id and lifeformType carries the flag, whatever
    // the names suggest.
    query.goreName = "grunt";
    query.lifeformType = 0x04;
    KyEntityMessage message(KyHash::Compute("Gore.QueryGoreItemByLifeformType"));
    message.SetArgument(static_cast<const KyGoreMessage::tGoreQuery*>(&query));
    // The result holds a pointer to the caller's item, which the handler fills in place when it
    // finds something.
    message.SetResult(&none);
    EXPECT_EQ(m_gore->HandleMessage(message), kMsgResultHandled);
    EXPECT_TRUE(none.decals.empty());
}

TEST_F(GoreUtilityTest, ARemovedUtilityAnswersNoMore)
{
    m_gore->Configure(&m_preferences, &m_lifeforms);
    m_preferences.GetSharedPreferences().m_gore = 1;
    ASSERT_TRUE(KyGoreMessage::QueryGoreEnabled());
    m_entity->Destroy();
    EndFrame();
    // A new entity without the utility takes the place of the destroyed one, so TearDown has a
    // live entity to destroy. The preference is still 1, so the false below can only mean that
    // nobody answered.
    m_entity = new KyEntity();
    m_entity->InitializeComponents();
    EXPECT_FALSE(KyGoreMessage::QueryGoreEnabled());
}
}  // namespace
