/*
 * Checks the data of a level section: its defaults, the parsing of the soundtrack mode, and how
 * copying, moving and assigning treat its two kinds of member. What a level file supplies, such as
 * planes and entity files, is replaced on assignment, while the level, its maps, modifiers,
 * selection values and main entry stay. Copy and move construction carry the level over instead,
 * which the tests follow through its reference count.
 */
#include "game/level/KyLevelSectionData.h"

#include <gtest/gtest.h>

#include <utility>

#include "game/level/KyLevel.h"
#include "tests/engine/entity/KyEntityTestSupport.h"

namespace
{
class LevelSectionDataTest : public KyEntityTest::EntityFixture
{
protected:
    // The new level has no reference yet; the first smart pointer that takes it makes the count 1.
    KyLevel* MakeLevel() { return new KyLevel(nullptr, nullptr, nullptr, Mgr(), nullptr, nullptr, 0); }
};

TEST_F(LevelSectionDataTest, DefaultsMatchAnEmptyLevelFile)
{
    const KyLevelSectionData section;
    EXPECT_STREQ(section.soundtrack.CStr(), "default");
    EXPECT_EQ(section.soundtrackMode, 0);
    EXPECT_FLOAT_EQ(section.backgroundBlurSize, 2.0f);
    EXPECT_FLOAT_EQ(section.outroCreditsOverlayStartTime, -1.0f);
    EXPECT_FLOAT_EQ(section.ceilingY, 0.0f);
    EXPECT_TRUE(section.ambient.IsEmpty());
    EXPECT_EQ(section.level.Get(), nullptr);
    EXPECT_EQ(section.mainEntry, 0);
}

TEST_F(LevelSectionDataTest, SoundtrackModeTexts)
{
    EXPECT_EQ(ParseLevelSoundTrackMode(""), kLevelSoundTrackSequence);
    EXPECT_EQ(ParseLevelSoundTrackMode("sequence"), kLevelSoundTrackSequence);
    EXPECT_EQ(ParseLevelSoundTrackMode("bossindex"), kLevelSoundTrackBossIndex);
    // Matching is by exact case, and unknown text gives the ignored mode, not the sequence mode
    // that an empty text gives.
    EXPECT_EQ(ParseLevelSoundTrackMode("BossIndex"), kLevelSoundTrackIgnored);
    EXPECT_EQ(ParseLevelSoundTrackMode("random"), kLevelSoundTrackIgnored);
}

TEST_F(LevelSectionDataTest, CopiesShareTheLevelAndMovesTakeItOver)
{
    KyLevel* level = MakeLevel();
    KyLevelSectionData section;
    section.level = level;
    // The pointer is compared but not followed here, so any distinct address will do.
    section.storyActions.push_back(reinterpret_cast<KyStoryAction*>(&section));
    section.planes.resize(2);
    section.planes[1].id = "ground";
    section.planes[1].runs.resize(3);
    {
        KyLevelSectionData copy(section);
        EXPECT_EQ(copy.level.Get(), level);
        EXPECT_EQ(level->GetRefCount(), 2);
        EXPECT_EQ(copy.storyActions, section.storyActions);
        EXPECT_STREQ(copy.planes[1].id.CStr(), "ground");
        EXPECT_EQ(copy.planes[1].runs.size(), 3u);

        KyLevelSectionData moved(std::move(copy));
        // Moving hands the reference over, so the count stays at 2; a copy would have made it 3.
        EXPECT_EQ(level->GetRefCount(), 2);
        EXPECT_EQ(copy.level.Get(), nullptr);
        EXPECT_TRUE(copy.planes.empty());
        EXPECT_TRUE(copy.storyActions.empty());
    }
    EXPECT_EQ(level->GetRefCount(), 1);
}

TEST_F(LevelSectionDataTest, AssignmentReplacesOnlyTheLevelFilePart)
{
    KySmartPointer<KyLevel> level(MakeLevel());
    KyLevelSectionData target;
    target.level = level;
    target.levelMaps.resize(2);
    target.levelModifiers.resize(1);
    target.selectionValues.resize(3);
    target.mainEntry = 1;
    target.planes.resize(4);

    KyLevelSectionData file;
    file.soundtrack = "caves";
    file.ceilingY = -40.0f;
    file.planes.resize(1);
    file.entityFiles.emplace_back("props.xml");
    // Four planes become the file's one, while the running level's members below keep their sizes:
    // 2 maps, 1 modifier, 3 selection values.
    target = std::move(file);
    EXPECT_STREQ(target.soundtrack.CStr(), "caves");
    EXPECT_FLOAT_EQ(target.ceilingY, -40.0f);
    EXPECT_EQ(target.planes.size(), 1u);
    EXPECT_EQ(target.entityFiles.size(), 1u);
    EXPECT_TRUE(file.planes.empty());
    EXPECT_TRUE(file.entityFiles.empty());
    EXPECT_EQ(target.level.Get(), level.Get());
    EXPECT_EQ(target.levelMaps.size(), 2u);
    EXPECT_EQ(target.levelModifiers.size(), 1u);
    EXPECT_EQ(target.selectionValues.size(), 3u);
    EXPECT_EQ(target.mainEntry, 1);

    KyLevelSectionData source;
    source.ambient = "wind";
    target = source;
    EXPECT_STREQ(target.ambient.CStr(), "wind");
    EXPECT_STREQ(source.ambient.CStr(), "wind");
    EXPECT_EQ(target.levelMaps.size(), 2u);
    // Self-assignment must not clear ambient before it is read.
    target = target;
    EXPECT_STREQ(target.ambient.CStr(), "wind");
}
}  // namespace
