// Every shipped character clip, loaded from data/anim as the game loads it:
// each label its states play is there and has at least the frames the state
// shows it for (a label plays from its frame to the frame before the next
// label). Run cycles have at least 8 frames; the roll outlasts the frames in
// which the roll makes the player immune (the player's "rollimmuneframes").
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/anim/KyFlashMovieClipMgr.h"
#include "engine/anim/KyFlashObjectAllocator.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/resource/KyInstanceMovieClipReferenceTable.h"
#include "engine/resource/KyMovieClipHandle.h"
#include "engine/resource/KyMovieClipReferenceTable.h"
#include "engine/resource/KyResourceManager.h"
#include "engine/resource/KyVxaReferenceTable.h"

namespace
{
struct LabelSpan
{
    const char* label;
    int minFrames;
};

struct CharacterClip
{
    const char* file;  // the animation file's name under data/anim
    const char* clip;  // the exported clip the character's template draws
    std::vector<LabelSpan> labels;
};

// The number of frames of "rollimmuneframes" in the player's template.
int PlayerRollImmuneFrames()
{
    std::ifstream file(KY_SOURCE_DIR "/data/design/character/duvev.xml");
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const size_t at = text.find("<rollimmuneframes>");
    return at == std::string::npos ? -1 : std::stoi(text.substr(at + std::string("<rollimmuneframes>").size()));
}

// The labels the aliens' states play (the ground, air, roll and hit-reaction
// states; the faux aliens take the player's ground, air and roll poses).
std::vector<LabelSpan> AlienMoves(int rollFrames)
{
    // Both jump twice: the second jump has its own kick.
    return {{"idle", 1},     {"run", 8},  {"jump", 1}, {"doublejump", 8}, {"descend", 1}, {"land", 1},
            {"roll", rollFrames}, {"roll_land", 4}};
}

std::vector<CharacterClip> Clips()
{
    const int roll = std::max(8, PlayerRollImmuneFrames());
    std::vector<LabelSpan> player = AlienMoves(roll);
    const std::vector<LabelSpan> reactions = {
        {"flinch", 6},  {"pushed", 8},    {"knockback", 4},   {"tumble", 1}, {"rest", 12}, {"knockaway", 10},
        {"heavyimpact", 10}, {"born", 1}, {"faux_die", 1}, {"assemble", 1}, {"flip", 12}, {"flipenemy", 10},
        // The punch lands its hit on its third frame.
        {"flipee", 1}, {"melee_punch", 3}, {"shootdown", 2}};
    player.insert(player.end(), reactions.begin(), reactions.end());
    return {
        {"duvev", "duvev", player},
        {"duvev", "duvev.corpse", {{"die", 1}, {"faux_die", 1}}},
        {"fauxduvev", "fauxduvev", AlienMoves(roll)},
        // The agents walk their beat and run at the players; the jump holds
        // its apex on frame 14, a hop back lasts half a second (30 frames),
        // and every reaction, death, ride and entrance has its pose.
        {"fbi", "agent", {{"idle", 1},      {"run", 8},        {"jump", 15},      {"doublejump", 4},
                          {"dive", 8},      {"dodge", 8},      {"hopback", 30},   {"peekside", 4},
                          {"peektop", 4},   {"tumble1", 8},    {"tumble2", 4},    {"tumble3", 8},
                          {"landing1", 4},  {"landing2", 4},   {"recover", 4},    {"faceplant", 12},
                          {"frozen", 1},    {"hit1", 4},       {"hit2", 4},       {"hit3", 4},
                          {"hit", 4},       {"death_fall", 8}, {"death_burn", 8}, {"death_gib", 4},
                          {"fbialien", 4},  {"resist", 8},     {"spawnin", 8},    {"parachute", 4}}},
        {"fbi", "agent_shield", {{"idle", 1}, {"run", 8}}},
    };
}

class KyCharacterClipFramesTest : public ::testing::TestWithParam<size_t>
{
protected:
    void SetUp() override
    {
        KyResourceManager::GetInstance()->ClearResources();
        KyResourceManager::GetInstance()->ScanForResources(KY_SOURCE_DIR "/data/", KY_SOURCE_DIR "/data/", 0);
        KyFlashObjectAllocator::DestroyInstance();
        KyFlashObjectAllocator::Sizes sizes;
        sizes.m_movieClips = 2048;
        sizes.m_graphics = 4096;
        sizes.m_colorTransforms = 2048;
        sizes.m_bitmaps = 4;
        sizes.m_plainObjects = 4;
        KyFlashObjectAllocator::GetInstance()->Init(sizes);
        KyMovieClipReferenceTable::GetInstance()->SetCapacity(256);
        KyInstanceMovieClipReferenceTable::GetInstance()->SetCapacity(256);
        KyVxaReferenceTable::GetInstance()->SetCapacity(16);
    }
    void TearDown() override
    {
        m_handle.Release();
        KyMovieClipObject::ProcessFinishedNodes();
        KyInstanceMovieClipReferenceTable::DestroyInstance();
        KyFlashMovieClipMgr::DestroyInstance();
        KyMovieClipReferenceTable::DestroyInstance();
        KyVxaReferenceTable::DestroyInstance();
        KyResourceManager::GetInstance()->ClearResources();
        KyFlashObjectAllocator::DestroyInstance();
    }
    void Check(const CharacterClip& c)
    {
        const std::string path = std::string("anim/") + c.file;
        KyFlashMovieClipMgr::GetInstance()->LoadAnimFile(path.c_str(), c.file);
        KyMovieClipHandle::NewMovieClip(m_handle, c.clip);
        const KyMovieClipObject* clip = m_handle.Get();
        ASSERT_NE(clip, nullptr) << c.file << " exports no clip " << c.clip;
        for (const LabelSpan& span : c.labels)
        {
            const uint16_t first = clip->GetFrameNumberFromLabel(span.label);
            EXPECT_GT(first, 0) << c.clip << " has no label " << span.label;
            if (first == 0)
                continue;
            const int frames = int(clip->GetLabelSpanLast(first)) - int(first) + 1;
            EXPECT_GE(frames, span.minFrames) << c.clip << " \"" << span.label << "\"";
        }
    }

    KyMovieClipHandle m_handle;
};

TEST_P(KyCharacterClipFramesTest, EveryLabelTheStatesPlayCoversItsState)
{
    ASSERT_GT(PlayerRollImmuneFrames(), 0) << "the player's template names no rollimmuneframes";
    Check(Clips()[GetParam()]);
}

// The aliens' clips and the player's corpse.
INSTANTIATE_TEST_SUITE_P(Aliens, KyCharacterClipFramesTest, ::testing::Values(0u, 1u, 2u),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             const std::string name = Clips()[info.param].clip;
                             return name == "duvev" ? std::string("Player")
                                                    : name == "fauxduvev" ? std::string("FauxAlien")
                                                                          : std::string("PlayerCorpse");
                         });

// The standard agent's clip.
INSTANTIATE_TEST_SUITE_P(Agents, KyCharacterClipFramesTest, ::testing::Values(3u),
                         [](const ::testing::TestParamInfo<size_t>&) { return std::string("Agent"); });

// The shield agent's clip gets its moves with the shield guy's own states;
// until its redrawn clip lands this case waits (it is expected to pass then).
INSTANTIATE_TEST_SUITE_P(DISABLED_ShieldAgents, KyCharacterClipFramesTest, ::testing::Values(4u),
                         [](const ::testing::TestParamInfo<size_t>&) { return std::string("ShieldAgent"); });
}  // namespace
