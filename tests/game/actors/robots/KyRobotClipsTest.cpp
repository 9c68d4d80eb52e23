// The robots' shipped drawings (data/anim/robots), loaded as the game loads
// them: every label their states play is there, each pose plays in the
// child "guy" the states watch, and the poses the states step through are
// long enough (the frog's leap holds its rise past frame 13; a ridden frog
// counts a hop each time its "guy" loop comes round).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/anim/KyFlashMovieClipMgr.h"
#include "engine/anim/KyFlashObjectAllocator.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/resource/KyInstanceMovieClipReferenceTable.h"
#include "engine/resource/KyMovieClipHandle.h"
#include "engine/resource/KyMovieClipReferenceTable.h"
#include "engine/resource/KyResourceManager.h"
#include "engine/resource/KyVxaReferenceTable.h"

namespace
{
// A pose and the least length its drawing may have. The count is a lower bound, checked with
// EXPECT_GE, so a longer drawing still passes and a shortened one fails.
struct RobotPose
{
    const char* label;
    int minGuyFrames;  // frames of the "guy" pose the label shows
};

struct RobotClip
{
    const char* clip;
    std::vector<RobotPose> poses;
    // The names are looked up on the root clip before a label is chosen, so a child listed here
    // has to be present in the pose a new clip starts in.
    std::vector<const char*> children;  // named children of the root clip
};

std::vector<RobotClip> RobotClips()
{
    return {
        {"frogbot",
         {{"idle", 2}, {"run", 8}, {"turn", 2}, {"jump", 14}, {"melee", 2}, {"die", 2}, {"tumble1", 2},
          {"tumble2", 2}, {"tumble3", 2}, {"faceplant", 2}, {"landing1", 2}, {"fbialien", 4}, {"hit", 2},
          {"frozen", 1}},
         {"guy"}},
        {"digestor", {{"idle", 2}, {"run", 4}, {"jump", 14}, {"ride", 2}}, {"guy"}},
        {"spiderbot", {{"spawn", 1}, {"run", 2}, {"run2", 2}, {"jump", 2}}, {"guy", "pickupglow"}},
    };
}

// Loads the shipped drawings anew for each test, with the singletons sized by hand. Tests put
// their clip in m_handle so that TearDown can let go of it before those singletons are destroyed.
class KyRobotClipsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KyResourceManager::GetInstance()->ClearResources();
        KyResourceManager::GetInstance()->ScanForResources(KY_SOURCE_DIR "/data/", KY_SOURCE_DIR "/data/", 0);
        // Destroying the allocator first makes the Init below size a new one, whatever ran earlier
        // in the same process.
        KyFlashObjectAllocator::DestroyInstance();
        KyFlashObjectAllocator::Sizes sizes;
        sizes.m_movieClips = 1024;
        sizes.m_graphics = 2048;
        sizes.m_colorTransforms = 1024;
        sizes.m_bitmaps = 4;
        sizes.m_plainObjects = 4;
        KyFlashObjectAllocator::GetInstance()->Init(sizes);
        KyMovieClipReferenceTable::GetInstance()->SetCapacity(256);
        KyInstanceMovieClipReferenceTable::GetInstance()->SetCapacity(256);
        KyVxaReferenceTable::GetInstance()->SetCapacity(16);
        // Loading comes last because it needs the scanned resources, and the allocator and the
        // tables have their capacities by then.
        KyFlashMovieClipMgr::GetInstance()->LoadAnimFile("anim/robots", "robots");
    }
    void TearDown() override
    {
        // The clip is given up first and the finished nodes are processed while the tables and
        // managers still exist. The allocator goes last, after everything that may still hold
        // objects from it.
        m_handle.Release();
        KyMovieClipObject::ProcessFinishedNodes();
        KyInstanceMovieClipReferenceTable::DestroyInstance();
        KyFlashMovieClipMgr::DestroyInstance();
        KyMovieClipReferenceTable::DestroyInstance();
        KyVxaReferenceTable::DestroyInstance();
        KyResourceManager::GetInstance()->ClearResources();
        KyFlashObjectAllocator::DestroyInstance();
    }

    KyMovieClipHandle m_handle;
};
}  // namespace

TEST_F(KyRobotClipsTest, EveryPoseTheStatesPlayIsDrawnInItsGuy)
{
    for (const RobotClip& robot : RobotClips())
    {
        // One handle serves the whole loop, so the previous robot's clip is released before the
        // next one is made.
        m_handle.Release();
        KyMovieClipHandle::NewMovieClip(m_handle, robot.clip);
        KyMovieClipObject* clip = m_handle.Get();
        ASSERT_NE(clip, nullptr) << "anim/robots exports no clip " << robot.clip;
        for (const char* child : robot.children)
            EXPECT_TRUE(clip->GetChildByName(child).IsValid()) << robot.clip << " has no child " << child;
        for (const RobotPose& pose : robot.poses)
        {
            // A result of 0 or less means the label is missing. This is an ASSERT, so the first
            // missing label ends the test and the robots after it are not looked at.
            ASSERT_GT(clip->GetFrameNumberFromLabel(pose.label), 0) << robot.clip << " has no label " << pose.label;
            clip->GotoAndStopLabel(pose.label, false);
            // The child is fetched again after every change of label, because the "guy" on show,
            // and with it the frame count, belongs to the current pose.
            KyMovieClipRef guy = clip->GetChildByName("guy");
            ASSERT_TRUE(guy.IsValid()) << robot.clip << " \"" << pose.label << "\"";
            EXPECT_GE(int(guy.GetTotalFrames()), pose.minGuyFrames) << robot.clip << " \"" << pose.label << "\"";
        }
    }
}

TEST_F(KyRobotClipsTest, TheFrogsMeleeBitesOnItsAttackFrameAndTheSpidersBodyGlows)
{
    KyMovieClipHandle::NewMovieClip(m_handle, "frogbot");
    KyMovieClipObject* frog = m_handle.Get();
    ASSERT_NE(frog, nullptr);
    frog->GotoAndStopLabel("melee", false);
    KyMovieClipRef bite = frog->GetChildByName("guy");
    ASSERT_TRUE(bite.IsValid());
    // Above 1 proves two things at once: the label exists, and the bite does not land on the first
    // frame of the pose.
    EXPECT_GT(bite.GetFrameNumberFromLabel("attack"), 1);
    m_handle.Release();
    KyMovieClipHandle::NewMovieClip(m_handle, "spiderbot");
    KyMovieClipObject* spider = m_handle.Get();
    ASSERT_NE(spider, nullptr);
    // Three of the spider's four labels are tried. "spawn" is left out, so its "guy" need not
    // carry the glow.
    for (const char* label : {"run", "run2", "jump"})
    {
        spider->GotoAndStopLabel(label, false);
        KyMovieClipRef guy = spider->GetChildByName("guy");
        ASSERT_TRUE(guy.IsValid()) << label;
        EXPECT_TRUE(guy.GetChild("pickupbodyglow").IsValid()) << label;
    }
}
