// The level HUD's layout as the shipped HUD animation draws it: every panel
// is placed at the screen centre (its pieces at offsets from it) and the
// player panels at the anchors of "hud.playerpos"; with one to four players,
// at 1280 x 720 and 1920 x 1080, no two panels cover each other, none covers
// the middle of the screen where the players fight, and every panel lies on
// the screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/anim/KyFlashMovieClip.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/resource/KyMovieClipHandle.h"
#include "tests/game/mission/hud/KyLevelHudTestSupport.h"

namespace
{
struct Box
{
    std::string name;
    float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
    bool valid = false;

    void Add(const KyBounds2D& b)
    {
        if (!b.m_valid)
            return;
        left = valid ? std::min(left, b.m_left) : b.m_left;
        top = valid ? std::min(top, b.m_top) : b.m_top;
        right = valid ? std::max(right, b.m_right) : b.m_right;
        bottom = valid ? std::max(bottom, b.m_bottom) : b.m_bottom;
        valid = true;
    }
    Box Moved(float x, float y) const
    {
        Box b = *this;
        b.left += x;
        b.right += x;
        b.top += y;
        b.bottom += y;
        return b;
    }
    bool Overlaps(const Box& o) const { return left < o.right && o.left < right && top < o.bottom && o.top < bottom; }
};

std::ostream& operator<<(std::ostream& out, const Box& b)
{
    return out << b.name << " (" << b.left << ", " << b.top << ") - (" << b.right << ", " << b.bottom << ")";
}

class KyLevelHudLayoutTest : public ::testing::Test
{
protected:
    void SetUp() override { KyLevelHudTest::LoadHudAnimation(); }
    void TearDown() override
    {
        for (KyMovieClipHandle& handle : m_handles)
            handle.Release();
        m_handles.clear();
        KyLevelHudTest::ReleaseHudAnimation();
        KyFlashObjectAllocator::DestroyInstance();
    }
    KyMovieClipObject* New(const char* name)
    {
        m_handles.emplace_back();
        KyMovieClipHandle::NewMovieClip(m_handles.back(), name);
        return m_handles.back().Get();
    }
    // The box of the named children of a clip, relative to the clip's origin.
    static Box ChildrenBox(KyMovieClipObject* clip, const std::string& name, const std::vector<std::string>& children)
    {
        Box box;
        box.name = name;
        for (const std::string& child : children)
        {
            const KyMovieClipRef ref = clip->GetChildByName(child.c_str());
            if (ref.GetClip() == nullptr)
            {
                ADD_FAILURE() << name << " has no child " << child;
                continue;
            }
            KyBounds2D bounds;
            ref.GetClip()->GetWorldBounds(bounds);
            box.Add(bounds);
        }
        return box;
    }
    // The whole clip's box relative to its origin.
    static Box ClipBox(KyMovieClipObject* clip, const std::string& name)
    {
        Box box;
        box.name = name;
        KyBounds2D bounds;
        clip->GetClip()->GetWorldBounds(bounds);
        box.Add(bounds);
        return box;
    }

    std::vector<KyMovieClipHandle> m_handles;
};

std::vector<std::string> Names(const char* prefix, const std::vector<const char*>& names)
{
    std::vector<std::string> out;
    for (const char* name : names)
        out.push_back(std::string(prefix) + name);
    return out;
}
}  // namespace

TEST_F(KyLevelHudLayoutTest, NoPanelCoversAnotherWithOneToFourPlayers)
{
    KyMovieClipObject* bar = New("hud.objective.bar");
    KyMovieClipObject* objective = New("hud.objective");
    KyMovieClipObject* kills = New("hud.objective.kill");
    KyMovieClipObject* positions = New("hud.playerpos");
    KyMovieClipObject* panel = New("hud.playerhud");
    ASSERT_TRUE(bar && objective && kills && positions && panel) << "the HUD animation exports the panels";

    // The fixed panels, relative to the screen centre.
    const std::vector<Box> fixed = {
        ChildrenBox(bar, "score",
                    Names("", {"ones", "tens", "hundreds", "onethousands", "tenthousands", "hundredthousands",
                               "onemillions", "tenmillions", "hundredmillions", "onebillions", "tenbillions",
                               "hundredbillions", "onetrillions", "tentrillions", "hundredtrillions"})),
        ChildrenBox(bar, "multiplier and loot", {"multi", "loot1", "loot2", "loot3", "loot4"}),
        ChildrenBox(bar, "timer", {"hourtens", "hourones", "mintens", "minones", "millitens", "milliones"}),
        ChildrenBox(bar, "currency", {"currency"}),
        ChildrenBox(bar, "horde and aggression", {"horde1", "aggression1"}),
        ChildrenBox(bar, "connection", {"connection"}),
        ChildrenBox(bar, "objective icons", {"objectiveicons"}),
        ClipBox(objective, "objective panel"),
        ClipBox(kills, "objective counter"),
    };
    const Box hud = ClipBox(panel, "player panel");
    ASSERT_TRUE(hud.valid);
    for (const Box& box : fixed)
        ASSERT_TRUE(box.valid) << box.name << " draws nothing";

    struct Screen
    {
        float width, height;
    };
    for (const Screen screen : {Screen{1280, 720}, Screen{1920, 1080}})
    {
        const float cx = screen.width * 0.5f, cy = screen.height * 0.5f;
        for (uint16_t players = 1; players <= 4; ++players)
        {
            positions->GotoAndStop(players, true);
            // The street the players fight on: the middle of the screen, from
            // 160 pixels above its centre to 200 below (the street's kerb), is
            // kept clear of panels.
            Box play;
            play.name = "the play area";
            play.left = 0.0f;
            play.right = screen.width;
            play.top = cy - 160.0f;
            play.bottom = cy + 200.0f;
            std::vector<Box> boxes = {play};
            for (const Box& box : fixed)
                boxes.push_back(box.Moved(cx, cy));
            for (uint16_t k = 1; k <= players; ++k)
            {
                const std::string anchor = "p" + std::to_string(k);
                const KyMovieClipRef ref = positions->GetChildByName(anchor.c_str());
                ASSERT_NE(ref.GetClip(), nullptr) << anchor;
                const KyFlashMatrix at = ref.GetClip()->GetWorldMatrix(false);
                Box placed = hud.Moved(cx + at.m_translateX, cy + at.m_translateY);
                placed.name = "player panel " + std::to_string(k);
                boxes.push_back(placed);
            }
            const std::string where = std::to_string(int(screen.width)) + " x " + std::to_string(int(screen.height)) +
                                      ", " + std::to_string(players) + " player(s): ";
            for (size_t i = 0; i < boxes.size(); ++i)
            {
                const Box& a = boxes[i];
                EXPECT_TRUE(a.left >= 0 && a.top >= 0 && a.right <= screen.width && a.bottom <= screen.height)
                    << where << a << " leaves the screen";
                for (size_t j = i + 1; j < boxes.size(); ++j)
                    EXPECT_FALSE(a.Overlaps(boxes[j])) << where << a << " covers " << boxes[j];
            }
        }
    }
}
