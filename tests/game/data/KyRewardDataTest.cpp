/*
 * Writes small reward documents to a test folder, loads them through KyRewardDataSerializer and
 * checks what the manager then holds and what was logged. The tests cover which records are kept
 * or dropped, how a second load replaces the first, and how a single reward element starts from
 * the loaded library entry with the same id. Records are looked up by the hash of their id, so the
 * checks also fix how ids compare.
 */
#include "game/data/KyRewardDataSerializer.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/KyHash.h"
#include "game/data/KyDesignDataTestSupport.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyRewardDataManager.h"

namespace
{
// LoadText writes the same file under a path with forward slashes, so both spellings have to
// resolve to one file. The expected messages quote this one with its backslashes.
constexpr const char* kRewardsPath = "design\\global\\rewards.xml";

class KyRewardDataTest : public KyDesignDataTest
{
protected:
    // Takes the whole document, root included, so a test can pass broken or empty text. The
    // manager is a parameter because one test fills the design data's manager instead of
    // m_manager.
    void LoadText(const std::string& text, KyRewardDataManager& manager)
    {
        WriteFile("design/global/rewards.xml", text);
        KyRewardDataSerializer::LoadRewardData(kRewardsPath, &m_resources, &manager);
    }
    void Load(const std::string& body) { LoadText("<rewards>" + body + "</rewards>", m_manager); }
    const KyRewardData* Reward(const char* id) const { return m_manager.FindRewardData(KyHash::Compute(id)); }

    // Keeps its content between loads within a test, which the reload and bad file tests depend
    // on. Googletest builds a new fixture for each test, so nothing carries over to the next.
    KyRewardDataManager m_manager;
};

TEST_F(KyRewardDataTest, RewardsWithTypesDefaultsAndDuplicates)
{
    Load("<metadata>"
         "<reward><id>h1</id><type>heart</type><frame>4</frame><intmetadata>-2</intmetadata><display>Heart</display>"
         "<pickupsound>snd</pickupsound><graphic>gfx</graphic><particle>fx</particle></reward>"
         "<reward><id>c1</id><type>Heart</type><frame>x</frame></reward>"
         "<reward><id>notype</id></reward><reward><id>emptytype</id><type/></reward>"
         "<reward><id>H1</id><type>coin</type><display>Second</display></reward>"
         "<reward><id>s</id><type>specialloot</type></reward></metadata>");
    // Six rewards go in and h1, c1 and s stay. An absent or empty type drops a reward, and H1
    // counts as a second h1 because ids match without regard to case.
    ASSERT_EQ(m_manager.GetRewardCount(), 3u);
    const KyRewardData* heart = Reward("h1");
    ASSERT_NE(heart, nullptr);
    EXPECT_EQ(heart->type, KyRewardData::kTypeHeart);
    EXPECT_EQ(heart->frame, 4u);
    EXPECT_EQ(heart->intmetadata, -2);
    EXPECT_STREQ(heart->display.CStr(), "Heart");
    EXPECT_STREQ(heart->particle.CStr(), "fx");
    // Type words are matched by exact case, so Heart is unknown where heart is known. An unknown
    // type still keeps the reward, and a frame that is no number stays 0.
    EXPECT_EQ(Reward("c1")->type, KyRewardData::kTypeUnknown);
    EXPECT_EQ(Reward("c1")->frame, 0u);
    EXPECT_EQ(Reward("s")->type, KyRewardData::kTypeSpecialLoot);
    EXPECT_EQ(Reward("notype"), nullptr);
    EXPECT_TRUE(HasError("Failed to find tag type"));
    // The duplicate is reported by its display text, not by its id H1.
    EXPECT_TRUE(HasError("Trying to add multple rewards with id 'Second'."));
    // Three rewards are dropped but two errors are logged: the empty type element is dropped
    // without one.
    EXPECT_EQ(ErrorCount(), 2);
}

TEST_F(KyRewardDataTest, ListsAndAwardEvents)
{
    Load("<rewardlists><list><id>l1</id><rewardid>a</rewardid><rewardid/><rewardid>a</rewardid></list>"
         "<list><id>empty</id></list><list><rewardid>x</rewardid></list><list><id>L1</id></list></rewardlists>"
         "<awardevents><awardevent><id>e1</id><completionlist>l1</completionlist><bonuslistid>b</bonuslistid>"
         "<bonusselectiontype>cycleall</bonusselectiontype></awardevent>"
         "<awardevent><id>e2</id></awardevent></awardevents>");
    const KyRewardListData* list = m_manager.FindRewardList(KyHash::Compute("l1"));
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list->name.CStr(), "l1");
    // The empty id and the repeated a both stay, so positions in the list match the document.
    ASSERT_EQ(list->rewardIds.size(), 3u);
    EXPECT_TRUE(list->rewardIds[1].IsEmpty());
    EXPECT_TRUE(m_manager.FindRewardList(KyHash::Compute("empty"))->rewardIds.empty());
    // Only l1 and empty are held: the list without an id is dropped and L1 collides with l1.
    EXPECT_EQ(m_manager.GetRewardListCount(), 2u);
    EXPECT_TRUE(HasError("Trying to add multiple reward lists with id 'L1'."));
    const KyAwardEventData* e1 = m_manager.FindAwardEvent(KyHash::Compute("e1"));
    ASSERT_NE(e1, nullptr);
    EXPECT_EQ(e1->completionList, KyHash::Compute("l1"));
    EXPECT_EQ(e1->bonusSelection, 1);
    const KyAwardEventData* e2 = m_manager.FindAwardEvent(KyHash::Compute("e2"));
    ASSERT_NE(e2, nullptr);
    // Without a completion list the field holds all bits set, which marks no list, while a missing
    // selection type falls back to 0 with a status line rather than an error.
    EXPECT_EQ(e2->completionList, 0xFFFFFFFFu);
    EXPECT_EQ(e2->bonusSelection, 0);
    EXPECT_TRUE(m_log.Has(kLogStatus, "Unrecognized reward selection type ''"));
    // The rewards list was emptied although the file has no "metadata".
    EXPECT_EQ(m_manager.GetRewardCount(), 0u);
}

TEST_F(KyRewardDataTest, ReloadReplacesEveryList)
{
    Load("<metadata><reward><id>a</id><type>coin</type></reward></metadata>"
         "<awardevents><awardevent><id>e</id></awardevent></awardevents>");
    // Proves that the event was there, so the zero after the second load can only come from that
    // load.
    ASSERT_EQ(m_manager.GetAwardEventCount(), 1u);
    Load("<metadata><reward><id>b</id><type>coin</type></reward></metadata>");
    EXPECT_EQ(Reward("a"), nullptr);
    EXPECT_NE(Reward("b"), nullptr);
    EXPECT_EQ(m_manager.GetAwardEventCount(), 0u);
}

TEST_F(KyRewardDataTest, ComponentRewardCopiesTheLibraryThenOverrides)
{
    KyGameDesignData data;
    // The reward reader finds its library through this instance, so it has to be set before the
    // first FromXML call.
    KyGameDesignData::SetInstance(&data);
    LoadText("<rewards><metadata><reward><id>gold</id><type>coin</type><frame>3</frame><intmetadata>9</intmetadata>"
             "<display>Gold</display><graphic>g</graphic></reward></metadata></rewards>",
             *data.GetRewardDataManager());

    KyXmlFixture withId("<reward><id>gold</id><display/><frame>7</frame></reward>");
    KyRewardData reward;
    // The library entry has no particle. This old value must vanish, which shows that the whole
    // entry is copied over the reward before the element's own tags apply.
    reward.particle = "old";
    EXPECT_TRUE(KySerialize::FromXML(withId.Root(), reward));
    EXPECT_EQ(reward.id, KyHash::Compute("gold"));
    EXPECT_EQ(reward.type, KyRewardData::kTypeCoin);
    EXPECT_EQ(reward.intmetadata, 9);
    EXPECT_EQ(reward.frame, 7u);
    EXPECT_TRUE(reward.display.IsEmpty());
    EXPECT_STREQ(reward.graphic.CStr(), "g");
    EXPECT_TRUE(reward.particle.IsEmpty());

    KyXmlFixture withoutId("<reward><type>heart</type><intmetadata>4</intmetadata><particle>p</particle></reward>");
    // With no id nothing is copied, so the graphic from the previous read remains. The type and
    // particle are taken from the element, but intmetadata keeps 9 and not the element's 4.
    EXPECT_TRUE(KySerialize::FromXML(withoutId.Root(), reward));
    EXPECT_EQ(reward.type, KyRewardData::kTypeHeart);
    EXPECT_EQ(reward.intmetadata, 9);
    EXPECT_STREQ(reward.particle.CStr(), "p");
    EXPECT_STREQ(reward.graphic.CStr(), "g");
    EXPECT_TRUE(KySerialize::FromXML(nullptr, reward));
    // The instance points at a local object, so it is cleared before that object goes out of
    // scope.
    KyGameDesignData::SetInstance(nullptr);
}

TEST_F(KyRewardDataTest, BadFilesLeaveTheManagerUntouched)
{
    Load("<metadata><reward><id>a</id><type>coin</type></reward></metadata>");
    const struct
    {
        const char* text;
        const char* message;
    } cases[] = {
        {"<rewards><metadata>", "failed to parse file 'design\\global\\rewards.xml'"},
        {"<reward/>", "failed to find 'rewards' section"},
        {"", "Failed to load file 'design\\global\\rewards.xml'"},
    };
    for (const auto& c : cases)
    {
        LoadText(c.text, m_manager);
        EXPECT_TRUE(HasError(c.message)) << c.message;
        // The old reward survives each failure, so the lists may be emptied only after the file
        // has loaded, parsed and shown its rewards root.
        EXPECT_NE(Reward("a"), nullptr);
    }
    KyRewardDataSerializer::LoadRewardData(kRewardsPath, nullptr, &m_manager);
    EXPECT_TRUE(HasError("Missing required manager"));
}
}  // namespace
