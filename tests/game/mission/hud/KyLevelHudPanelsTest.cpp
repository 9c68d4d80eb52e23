// The level HUD's player panels: assignment to the users present, markers and
// their stacking, and the health, ammo and grenade displays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/input/KyGameUserBase.h"
#include "tests/game/KyHeavyGameHeaders.h"
#include "game/flow/KyGameComponentUtils.h"
#include "game/actors/KyCharacterManager.h"
#include "game/actors/KyCharacterTemplates.h"
#include "game/components/KyPaletteComponent.h"
#include "game/actors/KyMovementStatsComponent.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/profile/KyInventory.h"
#include "game/profile/KyGameUserProfileEconomy.h"
#include "tests/game/profile/KyProfileTestSupport.h"
#include "tests/engine/resource/storage/KyPreferencesTestSupport.h"
#include "engine/anim/KyFlashMovieClip.h"
#include "engine/render/KyColorTransform.h"
#include "engine/resource/storage/KyGamePreferences.h"
#include "game/mission/hud/KyLevelHudComponent_local.h"
#include "tests/game/mission/hud/KyLevelHudTestSupport.h"

using KyLevelHudTest::HudFixture;

namespace
{
// Seats four users in front of the HUD and checks what its player panels show. The tests change
// users, markers, profiles or characters, or call a display setter directly, and then read the
// panels' fields and clips. Much of the HUD's work happens in a tick: messages such as the heart
// and loot updates are followed by one before the clips are checked. A panel's index and its
// player's index are separate numbers which agree only as long as nobody leaves and returns. The
// fixture starts with fixed panels, and the tests of the moving ones turn the preference on.
class LevelHudPanelsTest : public HudFixture
{
protected:
    // The users have to be seated by now, since the HUD hands out its panels at PostInitialize.
    void BeforeHud() override
    {
        for (int32_t i = 0; i < 4; ++i)
            m_manager.m_users[i] = &m_users[i];
        KyGameServices::Get().m_userManager = &m_manager;
        KyGameServices::Get().m_preferences = &m_preferences;
        m_preferences.GetSharedPreferences().m_useMovingPlayerHud = 0;
    }
    void TearDown() override
    {
        // The HUD goes first, while its users are still there. The slots point into m_users, which
        // dies with the fixture, so they are emptied afterwards.
        HudFixture::TearDown();
        // The reference to the pointer is needed to empty the slot itself and not a copy of it.
        for (auto*& user : m_manager.m_users)
            user = nullptr;
    }
    // Lists the player of each panel in panel order, with -1 for a free panel. {2, 1, -1, 3} means
    // that panel 0 shows player 2 and panel 2 is free.
    std::vector<int32_t> Players() const
    {
        std::vector<int32_t> out;
        for (int32_t p = 0; p < KyLevelHudComponent::kPanelCount; ++p)
            out.push_back(m_hud->GetPanel(p).m_player);
        return out;
    }
    // The index is the panel's, not the player's. GetPanel gives a const panel, while the display
    // setters and some tests need to change it.
    KyLevelHudPlayerPanel& Panel(int32_t p) { return const_cast<KyLevelHudPlayerPanel&>(m_hud->GetPanel(p)); }
    KyMovieClipRef PanelChild(int32_t p, const char* path) { return Panel(p).m_hudClip.Get()->GetChildByPath(path); }
    // Type 2 is a standing player's marker, 1 a down player's, and 0 takes no part in the
    // stacking. The stack and overlap fields are left to ResolveMarkerOverlaps.
    static KyLevelHudMarker Marker(int32_t player, float x, float y, int32_t type)
    {
        KyLevelHudMarker m;
        m.player = player;
        m.x = x;
        m.y = y;
        m.type = type;
        return m;
    }

    KyGameUserManagerBase m_manager;
    KyGameUserBase m_users[4];
    KyGamePreferencesManager m_preferences;
};
}  // namespace

TEST_F(LevelHudPanelsTest, PanelsFollowTheUsersPresentFirstFreeFirst)
{
    EXPECT_EQ(Players(), (std::vector<int32_t>{0, 1, 2, 3})) << "made at PostInitialize";
    EXPECT_FALSE(m_hud->AssignPanel(4)) << "a fifth user gets no panel";

    m_users[0].SetHasPlatformUser(false);  // no platform user and no session player: gone
    // Either loss is enough to give up a panel: user 0 has lost its platform user, user 2 only its
    // net player.
    m_users[2].m_hasNetPlayer = false;
    PostTick(0.0f);
    EXPECT_EQ(Players(), (std::vector<int32_t>{-1, 1, -1, 3}));
    // Panels 0 and 2 are both free, so user 2 takes panel 0. User 0 later gets panel 2, the one
    // left, and the two have changed places.
    m_users[2].m_hasNetPlayer = true;
    PostTick(0.0f);
    EXPECT_EQ(Players(), (std::vector<int32_t>{2, 1, -1, 3})) << "the first free panel, not the one it had";
    m_users[0].SetSessionPlayerIndex(0);  // a remote seat: a session player without a platform user
    PostTick(0.0f);
    EXPECT_EQ(Players(), (std::vector<int32_t>{2, 1, 0, 3}));
}

// The fixed panels: with one to four players the positions clip shows that
// many anchors, and the k-th player's panel settles on anchor "p<k>"; the
// count going down and up again moves them back.
TEST_F(LevelHudPanelsTest, EachPanelSettlesOnItsAnchorForOneToFourPlayers)
{
    // A second copy of the positions clip, placed at the middle of the screen, gives the expected
    // anchors without asking the HUD for them.
    KyMovieClipHandle expected;
    KyMovieClipHandle::NewMovieClip(expected, "hud.playerpos");
    KyMovieClipObject* positions = expected.Get();
    ASSERT_NE(positions, nullptr);
    positions->SetPositionXYZ(Math::KyVector3(KyLevelHudLocal::ScreenWidth() * 0.5f,
                                              KyLevelHudLocal::ScreenHeight() * 0.5f, 0.0f));
    // The closing 2 makes the count fall from four, so panels must also move back to anchors they
    // have left.
    for (const int32_t players : {1, 2, 3, 4, 2})
    {
        for (int32_t i = 0; i < 4; ++i)
        {
            m_users[i].SetHasPlatformUser(i < players);
            m_users[i].m_hasNetPlayer = i < players;
        }
        // A panel reaches its anchor over several ticks. The steps count by tick and not by time,
        // so ticks of zero length are enough.
        for (int32_t tick = 0; tick < 80; ++tick)
            PostTick(0.0f);
        // The clip's frame is the player count: frame 3 holds the anchors p1 to p3.
        positions->GotoAndStop(uint16_t(players), true);
        for (int32_t p = 0; p < players; ++p)
        {
            // Users leave from the end and return in order, so panel p keeps player p. If that
            // failed, the positions below would be compared with the wrong anchor.
            ASSERT_EQ(Panel(p).m_player, p) << players << " players";
            const std::string name = "p" + std::to_string(p + 1);
            Math::KyVector3 anchor(0.0f, 0.0f, 0.0f);
            positions->GetChildByName(name.c_str()).GetWorldPosition(anchor);
            const Math::KyVector3 at = Panel(p).m_hudClip.Get()->GetPosition();
            EXPECT_NEAR(at.x, anchor.x, 0.01f) << players << " players, panel " << p << " at " << name;
            EXPECT_NEAR(at.y, anchor.y, 0.01f) << players << " players, panel " << p << " at " << name;
        }
    }
    expected.Release();
}

TEST_F(LevelHudPanelsTest, MarkersWithin108PixelsStack)
{
    // Stack 0 is the top. Markers 107 pixels apart overlap and those 108 apart do not. At equal
    // height and type the first one keeps the top, as the first and the last case show, and a
    // marker of type 0 stays out even at 50 pixels.
    const struct
    {
        std::vector<KyLevelHudMarker> in;
        std::vector<int32_t> stacks;
        std::vector<bool> overlapped;
    } cases[] = {
        {{Marker(0, 100, 5, 2), Marker(1, 207, 5, 2)}, {0, 1}, {true, true}},
        {{Marker(0, 100, 5, 2), Marker(1, 208, 5, 2)}, {0, 0}, {false, false}},
        // The higher player (smaller y) stacks above.
        {{Marker(0, 100, 5, 2), Marker(1, 150, 4, 2)}, {1, 0}, {true, true}},
        // A down player's marker goes under a standing one.
        {{Marker(0, 100, 5, 1), Marker(1, 150, 5, 2)}, {1, 0}, {true, true}},
        {{Marker(0, 100, 5, 0), Marker(1, 150, 5, 2)}, {0, 0}, {false, false}},
        {{Marker(0, 100, 5, 2), Marker(1, 120, 5, 2), Marker(2, 140, 5, 2)}, {0, 1, 2}, {true, true, true}},
    };
    for (size_t c = 0; c < std::size(cases); ++c)
    {
        // The function writes its results into the markers it is given, so it works on a copy of
        // the case.
        std::vector<KyLevelHudMarker> markers = cases[c].in;
        KyLevelHudComponent::ResolveMarkerOverlaps(markers);
        for (size_t i = 0; i < markers.size(); ++i)
        {
            EXPECT_EQ(markers[i].stack, cases[c].stacks[i]) << "case " << c << " marker " << i;
            EXPECT_EQ(markers[i].overlapped, cases[c].overlapped[i]) << "case " << c << " marker " << i;
        }
    }
    // The position is first held inside a margin, 16 pixels for a down player and 48 for a
    // standing one, and then moved left by an offset. The down player's offset of 13.625 is a
    // quarter of 54.5, in line with its quarter-size panel. On the right the standing margin gives
    // 1280 - 48 = 1232.
    EXPECT_FLOAT_EQ(KyLevelHudComponent::ClampMarkerX(-50.0f, 1, 1280.0f), 16.0f - 13.625f) << "16 px from the edge";
    EXPECT_FLOAT_EQ(KyLevelHudComponent::ClampMarkerX(-50.0f, 2, 1280.0f), 48.0f - 54.5f);
    EXPECT_FLOAT_EQ(KyLevelHudComponent::ClampMarkerX(5000.0f, 2, 1280.0f), 1232.0f - 54.5f);
}

TEST_F(LevelHudPanelsTest, MovingPanelsStackAndFadeOverTheirPlayers)
{
    m_preferences.GetSharedPreferences().m_useMovingPlayerHud = 1;
    m_hud->SetFixedMarkers(true);
    // The first two are 50 pixels apart and stack, while the third stands alone at 900 and is
    // down. This gives one faded pair and one panel at full strength to compare.
    m_hud->SetMarkers({Marker(0, 300, 5, 2), Marker(1, 350, 5, 2), Marker(2, 900, 5, 1)});
    // The panels ease towards their markers, so it takes a run of ticks before their positions can
    // be compared this closely.
    for (int i = 0; i < 60; ++i)
        PostTick(0.0f);
    KyMovieClipObject* first = Panel(0).m_hudClip.Get();
    KyMovieClipObject* second = Panel(1).m_hudClip.Get();
    EXPECT_NEAR(first->GetPosition().x, 300.0f, 0.01f) << "over its player";
    EXPECT_NEAR(second->GetPosition().y - first->GetPosition().y, 14.0f, 0.01f) << "stacked 14 px apart";
    EXPECT_FLOAT_EQ(Panel(0).m_alpha, 0.2f);
    EXPECT_FLOAT_EQ(Panel(2).m_alpha, 1.0f);
    EXPECT_EQ(Panel(2).m_markerState, 1);
    EXPECT_FLOAT_EQ(Panel(2).m_hudClip.Get()->GetScale().x, 0.25f) << "down with no revive: a quarter-size panel";
    EXPECT_FLOAT_EQ(first->GetScale().x, 1.0f);
    // The panels' words print in their anchors' colour: a stacked panel's
    // fade with it, or the two panels' words read doubled at full strength.
    const auto labelAlpha = [&](int32_t panel, const char* anchor) {
        KyColorTransform colour;
        PanelChild(panel, anchor).GetColorTransform(colour);
        return colour.m_multiply[3];
    };
    const char* const anchors[] = {"phud.healthlabel", "phud.ammolabel", "phud.grenadelabel", "phud.liveslabel"};
    for (const char* anchor : anchors)
    {
        EXPECT_NEAR(labelAlpha(0, anchor), 0.2f, 0.01f) << anchor;
        EXPECT_NEAR(labelAlpha(1, anchor), 0.2f, 0.01f) << anchor;
        EXPECT_FLOAT_EQ(labelAlpha(2, anchor), 1.0f) << anchor;
    }

    m_preferences.GetSharedPreferences().m_useMovingPlayerHud = 0;
    // One tick is enough here: the alpha returns to 1 at once and does not ease back.
    PostTick(0.0f);
    EXPECT_FLOAT_EQ(Panel(0).m_alpha, 1.0f) << "fixed panels never fade";
    for (const char* anchor : anchors)
        EXPECT_FLOAT_EQ(labelAlpha(0, anchor), 1.0f) << anchor;
}

// The moving panels over one to four players standing together, in the
// middle of the street or at either edge of the view (a down player's panel
// at a quarter of its size): each stays whole 8 pixels inside the view, the
// stacked ones 14 pixels apart above the lowest.
TEST_F(LevelHudPanelsTest, MovingPanelsStayInsideTheViewStackedOrAtItsEdges)
{
    m_preferences.GetSharedPreferences().m_useMovingPlayerHud = 1;
    m_hud->SetFixedMarkers(true);
    const float width = KyLevelHudLocal::ScreenWidth(), height = KyLevelHudLocal::ScreenHeight();
    // The three loops give 4 * 3 * 2 = 24 arrangements. The positions lie past the left edge, in
    // the street and past the right edge, and only the first player is ever down.
    for (const int32_t players : {1, 2, 3, 4})
        for (const float x : {-50.0f, 300.0f, width + 50.0f})
            for (const int32_t type : {2, 1})
            {
                std::vector<KyLevelHudMarker> markers;
                // Players stand one pixel apart, far inside the 108 pixels at which markers stack,
                // so the standing ones form a single pile.
                for (int32_t p = 0; p < players; ++p)
                    markers.push_back(Marker(p, KyLevelHudComponent::ClampMarkerX(x + float(p), type, width), 5,
                                             p == 0 ? type : 2));
                // The users present must match the markers, or there would be panels without a
                // marker.
                for (int32_t i = 0; i < 4; ++i)
                {
                    m_users[i].SetHasPlatformUser(i < players);
                    m_users[i].m_hasNetPlayer = i < players;
                }
                m_hud->SetMarkers(markers);
                for (int32_t tick = 0; tick < 80; ++tick)
                    PostTick(0.0f);
                const std::string where = std::to_string(players) + " player(s) at x " + std::to_string(int(x)) +
                                          (type == 1 ? ", the first down" : "");
                std::vector<float> tops;
                // Each panel's clip must exist and have valid bounds before its edges mean
                // anything, so these two checks stop the test instead of going on.
                for (int32_t p = 0; p < players; ++p)
                {
                    KyMovieClipObject* clip = Panel(p).m_hudClip.Get();
                    ASSERT_NE(clip, nullptr);
                    // The clip's box around its origin, where the panel stands at its scale.
                    KyBounds2D box;
                    clip->GetClip()->GetWorldBounds(box);
                    ASSERT_TRUE(box.m_valid) << where;
                    const Math::KyVector3 at = clip->GetPosition();
                    // One scale serves both axes. It is 0.25 for a down player's panel, which
                    // shrinks the box around the panel's position.
                    const float scale = clip->GetScale().x;
                    box.m_left = at.x + box.m_left * scale;
                    box.m_right = at.x + box.m_right * scale;
                    box.m_top = at.y + box.m_top * scale;
                    box.m_bottom = at.y + box.m_bottom * scale;
                    // Half a pixel of slack on each side allows for the easing and for rounding.
                    EXPECT_TRUE(box.m_left >= 8.0f - 0.5f && box.m_top >= 8.0f - 0.5f &&
                                box.m_right <= width - 8.0f + 0.5f && box.m_bottom <= height - 8.0f + 0.5f)
                        << where << ": panel " << p << " from (" << box.m_left << ", " << box.m_top << ") to ("
                        << box.m_right << ", " << box.m_bottom << ")";
                    // Down players' panels are left out, since the spacing of 14 pixels is checked
                    // between standing ones only.
                    if (Panel(p).m_markerState == 2)
                        tops.push_back(clip->GetPosition().y);
                }
                // The panel order need not be the order on the screen, so the heights are sorted
                // before neighbours are compared. With fewer than two heights the loop does not
                // run.
                std::sort(tops.begin(), tops.end());
                for (size_t i = 1; i < tops.size(); ++i)
                    EXPECT_NEAR(tops[i] - tops[i - 1], 14.0f, 0.5f) << where << ": the standing panels stack";
            }
}

TEST_F(LevelHudPanelsTest, HealthAmmoAndGrenadeDisplays)
{
    KyLevelHudPlayerPanel& panel = Panel(0);
    KyMovieClipRef stasis = PanelChild(0, "phud.stasis");
    // The last argument is the health before the change: 40 to 50 is a heal, and 50 to 30 further
    // down is a loss and flashes. Both frames fit 1 + 90 * share: 46 for a half and 28 for 0.3.
    m_hud->SetHealth(panel, 50.0f, 100.0f, 40.0f);
    EXPECT_EQ(stasis.GetCurrentFrame(), 46);
    EXPECT_FALSE(stasis.GetChild("hphit").IsPlaying()) << "a heal never flashes";
    m_hud->SetHealth(panel, 30.0f, 100.0f, 50.0f);
    EXPECT_TRUE(stasis.GetChild("hphit").IsPlaying());
    // A maximum of 0 gives no share to show, so the meter keeps frame 28 from the call before.
    m_hud->SetHealth(panel, 0.0f, 0.0f, 30.0f);
    EXPECT_EQ(stasis.GetCurrentFrame(), 28) << "a maximum of 0 changes nothing";

    m_hud->SetAmmo(panel, 5, 20);
    EXPECT_TRUE(stasis.GetChild("ammo").IsVisible());
    EXPECT_EQ(stasis.GetChild("ammo").GetCurrentFrame(), 15);
    // With no ammo capacity the meter is hidden instead of shown empty.
    m_hud->SetAmmo(panel, 0, 0);
    EXPECT_FALSE(stasis.GetChild("ammo").IsVisible());

    KyMovieClipRef gren = PanelChild(0, "phud.gren");
    // Frame 1 is kept for an empty meter, so even a charge of 0.004 shows frame 2. A charge that
    // is not a number counts as empty. The count's frame is the count itself, but 0 is held at
    // frame 1.
    const struct
    {
        float charge;
        int32_t count;
        uint16_t frame;
        uint16_t ones;
    } cases[] = {{0.004f, 2, 2, 2}, {0.0f, 0, 1, 1}, {0.5f, 3, 50, 3}, {1.0f, 1, 100, 1}, {NAN, 1, 1, 1}};
    for (const auto& c : cases)
    {
        m_hud->SetGrenade(panel, c.count, c.charge, false);
        EXPECT_EQ(gren.GetCurrentFrame(), c.frame) << c.charge;
        EXPECT_EQ(gren.GetChild("ones").GetCurrentFrame(), c.ones) << c.count;
    }
    // Told the same each tick, the meter and its count are set back after
    // something else moved them.
    m_hud->SetGrenade(panel, 3, 0.5f, false);
    gren.GotoFrame(7, true);
    gren.GetChild("ones").GotoFrame(9, true);
    m_hud->SetGrenade(panel, 3, 0.5f, false);
    EXPECT_EQ(gren.GetCurrentFrame(), 50);
    EXPECT_EQ(gren.GetChild("ones").GetCurrentFrame(), 3);
    // The last argument reports a refreshed grenade, which starts a flash of ten frames at 30 a
    // second.
    m_hud->SetGrenade(panel, 1, 1.0f, true);
    EXPECT_FLOAT_EQ(panel.m_refreshFlashTime, 10.0f / 30.0f);
    // The frame follows from the time left: 0.1 seconds are 3 frames, and 10 - 3 = 7. With the
    // full time left this would give 0, which is raised to the first frame.
    EXPECT_EQ(KyLevelHudComponent::FlashFrame(10.0f / 30.0f, 10), 1);
    EXPECT_EQ(KyLevelHudComponent::FlashFrame(0.0f, 10), 10);
    EXPECT_EQ(KyLevelHudComponent::FlashFrame(0.1f, 10), 7);
}

// The grenade's empty flash: once started (as an empty grenade's push starts
// it), the panel's "empty" runs from its first frame to its last over the
// ticks while the character keeps telling its grenade; the segments follow
// the panel's difficulty.
TEST_F(LevelHudPanelsTest, TheEmptyGrenadeFlashRunsToItsEndWhileTheGrenadeIsTold)
{
    KyLevelHudPlayerPanel& panel = Panel(0);
    KyMovieClipRef empty = PanelChild(0, "phud.gren.empty");
    // The frame count is read from the clip, so the test does not depend on the flash's length. It
    // needs more than two frames to have something between its start and its end.
    const uint16_t last = empty.GetTotalFrames();
    ASSERT_GT(last, 2);
    m_hud->SetGrenade(panel, 1, 0.5f, false);
    EXPECT_EQ(empty.GetCurrentFrame(), last) << "at rest on its last frame";
    // One thirtieth of a second for each frame of the clip. The flash is started by hand here,
    // both the time and the frame.
    panel.m_emptyFlashTime = float(last) / 30.0f;
    empty.GotoFrame(1, true);
    m_hud->SetGrenade(panel, 1, 0.5f, false);
    EXPECT_EQ(empty.GetCurrentFrame(), 1) << "the flash starts on its first frame";
    uint16_t shown = 1;
    // 60 ticks make one second, which is time for a flash of up to 30 frames. Telling the grenade
    // after each tick must neither send the clip back nor stop it, so its frame may never fall.
    for (int32_t tick = 0; tick < 60; ++tick)
    {
        m_hud->Tick(1.0f / 60.0f);
        m_hud->SetGrenade(panel, 1, 0.5f, false);
        ASSERT_GE(empty.GetCurrentFrame(), shown) << "tick " << tick;
        shown = empty.GetCurrentFrame();
    }
    EXPECT_EQ(shown, last) << "the flash ran to its end";

    KyMovieClipRef segments = PanelChild(0, "phud.stasis.segments");
    // The repeated 3 checks that the frame stays, the 1 that it can fall again. A difficulty past
    // the last frame stops at that frame, which is what the minimum allows for.
    for (int16_t difficulty : {3, 3, 1, 4})
    {
        panel.m_difficulty = difficulty;
        m_hud->Tick(1.0f / 60.0f);
        EXPECT_EQ(segments.GetCurrentFrame(), std::min<uint16_t>(uint16_t(difficulty), segments.GetTotalFrames()))
            << difficulty;
    }
}

// The player's alien shipped in data announces its palette when it is made;
// that announcement is what lets the seated player's panel draw.
TEST_F(LevelHudPanelsTest, TheShippedPlayerCharacterShowsItsPanelWhenMade)
{
    // The palette library and the component types have to be in place before the character is
    // made, because it picks and announces its palette as it is created.
    KyVxaReferenceTable* table = KyVxaReferenceTable::GetInstance();
    ASSERT_TRUE(table->LoadPaletteLibrary(KyResourceManager::GetInstance(), "design\\global\\palettes.xml"));
    KyPaletteComponent::SetPaletteLibrary(table->GetPaletteLibrary());
    KyGameComponentUtils::RegisterComponentTypes();
    auto characters = std::make_unique<KyCharacterManager>(nullptr, nullptr, nullptr, nullptr, nullptr);

    EXPECT_FALSE(Panel(1).m_palette.IsValid()) << "no panel draws before its player is told";
    // Player 1 is used rather than 0, so that a palette sent to the first panel by default would
    // be noticed.
    KyPlayerCharacterSpawnInfo info;
    info.characterName = "duvev";
    info.playerIndex = 1;
    ASSERT_NE(characters->CreatePlayerCharacter(info), nullptr);
    PostTick(0.0f);
    ASSERT_TRUE(Panel(1).m_palette.IsValid()) << "the character's palette reaches its player's panel";
    // Which palette was picked is left open; it only has to belong to the character's own group.
    const KyVxaPaletteGroup* group = table->GetPaletteLibrary()->FindPaletteGroupByName("duvev");
    ASSERT_NE(group, nullptr);
    EXPECT_NE(group->FindPalette(Panel(1).m_palette.GetValue()), nullptr) << "one of the player palettes";
    EXPECT_FALSE(Panel(0).m_palette.IsValid()) << "the other panels stay hidden";

    // The reverse of the setup: the characters go while their component types and palettes are
    // still registered.
    characters.reset();
    KyCharacterTemplates::Clear();
    KyGameComponentUtils::UnregisterComponentTypes();
    KyPaletteComponent::SetPaletteLibrary(nullptr);
}


// The lives: each panel whose player has a loaded profile shows its hearts
// ("life1" at hearts + 2, frame 2 with none), the cap marker once they reach
// the cap; a player without a profile shows none.
TEST_F(LevelHudPanelsTest, LivesShowEachLoadedProfilesHearts)
{
    KyGameUserProfile profile;
    profile.SetValid(true);
    // The items are alike but for their unique ids, which keep them apart in the inventory.
    for (int32_t id = 1; id <= 3; ++id)  // three heart items
    {
        KyInventoryItem heart;
        heart.InitPickupItem(KyLootPickupItemData(), 1);
        heart.SetUniqueId(id);
        ASSERT_TRUE(profile.GetInventory().AddHeartPickup(heart));
    }
    m_users[0].m_profile = &profile;
    int32_t hearts = 0;
    int32_t cap = 0;
    // The cap is asked for and not written down here, so the check of the "max" marker holds
    // whatever the cap is.
    KyGameUserProfileUtils::GetHeartItemsAndCap(profile, hearts, cap);
    ASSERT_EQ(hearts, 3);

    // The message asks for new counts and the tick after it shows them.
    Send("RequestUpdateCollectedHearts");
    PostTick(0.0f);
    KyMovieClipRef life = PanelChild(0, "phud.life1");
    EXPECT_TRUE(life.IsVisible());
    // Three hearts stand on frame 3 + 2 = 5.
    EXPECT_EQ(life.GetCurrentFrame(), 5);
    EXPECT_EQ(life.GetChild("max").IsVisible(), hearts >= cap);
    EXPECT_FALSE(PanelChild(1, "phud.life1").IsVisible()) << "no profile, no lives";

    profile.GetInventory().ClearHeartPickups();
    Send("RequestUpdateCollectedHearts");
    PostTick(0.0f);
    EXPECT_EQ(life.GetCurrentFrame(), 2) << "no heart, standing";
    EXPECT_FALSE(life.GetChild("max").IsVisible());

    // A heart flies to its player's lives.
    Math::KyVector2 flights[4];
    // The array travels as a bare pointer, and the result is set to its length, 4. The HUD fills
    // in one position for each player.
    KyEntityMessage heart(KyHash::Compute("QueryHeartHudPosition"));
    heart.SetArgument<Math::KyVector2*>(flights);
    heart.SetResult(4u);
    Send(heart);
    for (int32_t p = 0; p < 4; ++p)
    {
        // Without a player or a clip there is no locator to compare with.
        if (Panel(p).m_player < 0 || Panel(p).m_hudClip.Get() == nullptr)
            continue;
        const KyMovieClipRef locator = PanelChild(p, "phud.life1.locator");
        const Math::KyVector2 lives = KyLevelHudLocal::ScreenPosition(locator);
        EXPECT_EQ(flights[p].x, lives.x) << p;
        EXPECT_EQ(flights[p].y, lives.y) << p;
    }
    // Makes sure that the locator exists, so that the first comparison above was made with a real
    // place on the panel.
    ASSERT_TRUE(PanelChild(0, "phud.life1.locator").IsValid());

    Send("PushHideHud");
    Send("RequestUpdateCollectedHearts");
    PostTick(0.0f);
    EXPECT_FALSE(life.IsVisible()) << "hidden panels hide the lives";
    // The profile is a local and ends with this test, while the user lives until the fixture goes.
    m_users[0].m_profile = nullptr;
}

// The loot counters: "loot1" shows the most collected pickup items a player
// holds and "loot2" the most special items, hearts apart, each at count + 1;
// items the level reports lost do not count.
TEST_F(LevelHudPanelsTest, LootCountersShowTheItemsNotLost)
{
    KyGameUserProfile profiles[2];
    const char* const ids[] = {"00000000000000000000000000000001", "00000000000000000000000000000002",
                               "00000000000000000000000000000003"};
    // Builds an item from its id; a heart value of 1 marks it as a heart. Repeating an id gives
    // two players the same item, which one lost entry then takes from both.
    auto pickup = [&](const char* id, uint8_t heart) {
        KyLootPickupItemData data;
        data.uuid = KyUuid::FromString(id);
        KyInventoryItem item;
        item.InitPickupItem(data, heart);
        return item;
    };
    for (KyGameUserProfile& profile : profiles)
        profile.SetValid(true);
    for (const char* id : ids)  // three collected by the first player
        ASSERT_TRUE(profiles[0].GetCollectedItemInventory().AddPickupItem(pickup(id, 0)));
    ASSERT_TRUE(profiles[1].GetCollectedItemInventory().AddPickupItem(pickup(ids[0], 0)));
    ASSERT_TRUE(profiles[1].GetSpecialItemInventory().AddPickupItem(pickup(ids[1], 0)));
    ASSERT_TRUE(profiles[1].GetSpecialItemInventory().AddHeartPickup(pickup(ids[2], 1)));
    m_users[0].m_profile = &profiles[0];
    m_users[1].m_profile = &profiles[1];

    Send("InformCollectedItem");
    PostTick(0.0f);
    // The counters show the larger holding and not the sum: the players hold 3 and 1, so the frame
    // is 3 + 1 = 4, where a sum would give 5.
    EXPECT_EQ(m_hud->GetObjectiveBar()->GetChildByName("loot1").GetCurrentFrame(), 4) << "three items";
    EXPECT_EQ(m_hud->GetObjectiveBar()->GetChildByName("loot2").GetCurrentFrame(), 2) << "the heart does not count";

    // Of the first player's three items only the last id is left, so "loot1" falls to 1 + 1 = 2.
    // The second id is also the second player's one special item, so "loot2" falls to frame 1, the
    // empty count.
    const std::vector<KyUuid> lost = {KyUuid::FromString(ids[0]), KyUuid::FromString(ids[1])};
    KyEntityMessage changed(KyHash::Compute("InformLostItemCollectionChange"));
    // The message carries a pointer to the list, which stays alive here until the end of the test.
    changed.SetArgument<const std::vector<KyUuid>*>(&lost);  // as the level manager sends them
    Send(changed);
    PostTick(0.0f);
    ASSERT_EQ(m_hud->GetLostItems().size(), 2u);
    EXPECT_EQ(m_hud->GetObjectiveBar()->GetChildByName("loot1").GetCurrentFrame(), 2) << "two of three lost";
    EXPECT_EQ(m_hud->GetObjectiveBar()->GetChildByName("loot2").GetCurrentFrame(), 1);

    Send("PushHideHud");
    m_hud->Tick(0.0f);
    EXPECT_FALSE(m_hud->GetObjectiveBar()->GetChildByName("loot1").IsVisible());
    // One pop undoes the one push, and the counters return with the next tick.
    Send("PopHideHud");
    m_hud->Tick(0.0f);
    EXPECT_TRUE(m_hud->GetObjectiveBar()->GetChildByName("loot2").IsVisible());
    // The profiles are locals, so the users let go of them before they end.
    m_users[0].m_profile = nullptr;
    m_users[1].m_profile = nullptr;
}

// Modifier icons: each of the six modifier messages sets or removes its slot's
// "ui.hudicons" clip on the player's panel; the bars under the health show the
// occupied slots in slot order, each at the share of its time used.
TEST_F(LevelHudPanelsTest, ModifierIconsFillTheBoostBarsInSlotOrder)
{
    m_hud->SetFixedMarkers(true);
    m_hud->SetMarkers({Marker(0, 300, 5, 2)});
    PostTick(0.0f);
    ASSERT_EQ(Panel(0).m_markerState, 2);
    // Sends one modifier update: the share of time left, the user and whether the modifier is on.
    // The record is a local, which is enough because the message is sent before it ends. The
    // return value is the message's answer.
    auto modifier = [&](const char* name, int32_t user, bool active, float fraction) {
        KyConditionalStateModifierUpdateData update{fraction, user, active};
        KyEntityMessage message(KyHash::Compute(name));
        message.SetArgument<KyConditionalStateModifierUpdateData*>(&update);
        return Send(message);
    };
    EXPECT_EQ(modifier("postKillMoveModUpdated", 0, true, 0.25f), 1);
    // This modifier's own slot is 2, yet it takes bar 0, as no lower slot is occupied.
    KyMovieClipObject* speed = Panel(0).m_modIcons[2].clip.Get();
    ASSERT_NE(speed, nullptr);
    KyStringFixed<64> label;
    ASSERT_TRUE(speed->GetChildByName("icon").GetCurrentFrameLabel(label));
    EXPECT_STREQ(label.CStr(), "movespeedonkill");
    // The bar shows the time used on a scale of 100 frames: 1 - 0.25 gives frame 75.
    EXPECT_EQ(PanelChild(0, "phud.stasis.boostbar.boost0").GetCurrentFrame(), 75) << "a quarter of the time left";
    EXPECT_TRUE(PanelChild(0, "phud.stasis.boostbar.boost0").IsVisible());
    EXPECT_FALSE(PanelChild(0, "phud.stasis.boostbar.boost1").IsVisible());

    // Slot 1 comes before slot 2, so the new modifier takes bar 0 with its half, and the older one
    // moves to bar 1 together with its icon.
    modifier("ridingRegenModUpdated", 0, true, 0.5f);
    EXPECT_EQ(PanelChild(0, "phud.stasis.boostbar.boost0").GetCurrentFrame(), 50) << "slot 1 comes first";
    EXPECT_EQ(PanelChild(0, "phud.stasis.boostbar.boost1").GetCurrentFrame(), 75);
    const Math::KyVector2 anchor = KyLevelHudLocal::ScreenPosition(PanelChild(0, "phud.stasis.boostbar.boost1p"));
    EXPECT_FLOAT_EQ(speed->GetPosition().x, anchor.x) << "the icon stands over its bar";
    EXPECT_FLOAT_EQ(speed->GetPosition().y, anchor.y) << "the icon stands over its bar";

    modifier("ridingRegenModUpdated", 0, false, 0.0f);
    // Turning a modifier off removes its clip, and the one behind it moves back to bar 0.
    EXPECT_EQ(Panel(0).m_modIcons[1].clip.Get(), nullptr);
    EXPECT_EQ(PanelChild(0, "phud.stasis.boostbar.boost0").GetCurrentFrame(), 75);
    EXPECT_FALSE(PanelChild(0, "phud.stasis.boostbar.boost1").IsVisible());

    // The message reaches the HUD, but user 5 has no panel, so panel 0 must not take the icon in
    // its place.
    modifier("coinPickupDeltaAttackModUpdated", 5, true, 0.5f);  // a player without a panel
    EXPECT_EQ(Panel(0).m_modIcons[4].clip.Get(), nullptr);
    // Without a record there is nothing to apply: the answer is 2, where a handled update gave 1.
    KyEntityMessage empty(KyHash::Compute("DodgeBulletRegenModUpdated"));
    EXPECT_EQ(Send(empty), 2) << "no record";

    m_users[0].SetHasPlatformUser(false);  // the player leaves: its icons go with the panel
    m_users[0].m_hasNetPlayer = false;
    PostTick(0.0f);
    EXPECT_EQ(Panel(0).m_player, -1);
    EXPECT_EQ(Panel(0).m_modIcons[2].clip.Get(), nullptr);
}

// The relic: each present player's character is asked for its relic when the
// players change, and the panel's ability marker shows 2 while the relic can
// be used (3 with the grenade meter empty), 1 otherwise.
TEST_F(LevelHudPanelsTest, TheRelicAbilityMarkerFollowsTheCharactersRelic)
{
    KyGameEntityUtils::ClearPlayerCharacters();
    KySmartPointer<KyEntity> player(new KyEntity());
    // Both locals are captured by reference, so the test changes the character's answer by setting
    // ready and counts the questions in asked. The character is destroyed at the end, before they
    // go.
    bool ready = false;
    int32_t asked = 0;
    auto* relic = new KyEntityTest::RecordingComponent("relic", 1);
    relic->m_onMessage = [&](KyEntityMessage& message) {
        if (message.GetId() == KyHash::Compute("QueryRelicId"))
        {
            ++asked;
            message.SetResult(uint32_t(7));
            return 1;
        }
        // The ability is answered by the return value alone, 1 for ready and 0 for not. Messages
        // that the relic does not know get a 2.
        if (message.GetId() == KyHash::Compute("Relic.HasAbilityToUse"))
            return ready ? 1 : 0;
        return 2;
    };
    player->AddComponent(relic);
    KyGameEntityUtils::SetPlayerCharacterSlot(player->GetHandle(), 1);
    ASSERT_NE(Panel(1).m_relicIconClip.Get(), nullptr) << "made with the panel";

    // The message only marks the relics as changed. The tick after it asks the character once, and
    // the next tick asks nothing.
    Send("InformRelicChanged");
    PostTick(0.0f);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(Panel(1).m_relicId, 7u);
    // 0xFFFFFFFF stands for no relic.
    EXPECT_EQ(Panel(0).m_relicId, 0xFFFFFFFFu) << "no character, no relic";
    PostTick(0.0f);
    EXPECT_EQ(asked, 1) << "asked again only when something changed";
    EXPECT_EQ(PanelChild(1, "phud.gren.mut_avail").GetCurrentFrame(), 1);

    ready = true;
    // The marker reads the charge off the meter's frame: on frame 50 the relic counts as ready
    // with charge left, on frame 1 as ready with the meter empty.
    PanelChild(1, "phud.gren").GotoFrame(50, true);
    PostTick(0.0f);
    EXPECT_EQ(PanelChild(1, "phud.gren.mut_avail").GetCurrentFrame(), 2);
    PanelChild(1, "phud.gren").GotoFrame(1, true);
    PostTick(0.0f);
    EXPECT_EQ(PanelChild(1, "phud.gren.mut_avail").GetCurrentFrame(), 3) << "ready with the grenade meter empty";
    // The marker and the icon are set every tick, also after something else moved them.
    KyMovieClipObject* icon = Panel(1).m_relicIconClip.Get();
    const uint16_t iconFrame = icon->GetCurrentFrame();
    // The icon needs a second frame, since it is moved to a different one below: to 2 if it stands
    // on 1, otherwise to 1.
    ASSERT_GT(icon->GetFrameCount(), 1);
    PanelChild(1, "phud.gren.mut_avail").GotoFrame(1, true);
    icon->GotoAndStop(iconFrame == 1 ? 2 : 1, true);
    PostTick(0.0f);
    EXPECT_EQ(PanelChild(1, "phud.gren.mut_avail").GetCurrentFrame(), 3) << "set back";
    EXPECT_EQ(icon->GetCurrentFrame(), iconFrame) << "set back";
    const Math::KyVector2 anchor = KyLevelHudLocal::ScreenPosition(PanelChild(1, "phud.gren.mut_avail.mutation"));
    EXPECT_FLOAT_EQ(Panel(1).m_relicIconClip.Get()->GetPosition().x, anchor.x) << "the icon stands at the marker";
    EXPECT_FLOAT_EQ(Panel(1).m_relicIconClip.Get()->GetPosition().y, anchor.y) << "the icon stands at the marker";

    // A refreshed grenade meter raises the relic-ready marker over the character until it ends.
    KyMovieClipObject* marker = Panel(1).m_relicReadyClip.Get();
    ASSERT_NE(marker, nullptr);
    // The marker is made ahead of its use and counts as not shown while it has no parent.
    EXPECT_EQ(marker->GetParent(), nullptr) << "not shown before";
    // The character is placed before the refresh, because the marker takes its position at that
    // moment.
    player->SetPosition(300.0f, 200.0f);
    m_hud->SetGrenade(Panel(1), 1, 0.5f, true);
    ASSERT_EQ(marker->GetParent(), m_entity.Get());
    EXPECT_TRUE(marker->IsVisible());
    EXPECT_FLOAT_EQ(marker->GetPosition().x, 300.0f) << "placed at once (no camera: the world position)";
    player->SetPosition(400.0f, 200.0f);
    PostTick(0.0f);
    // From 300 towards 400 a quarter of the way is 300 + 100 / 4 = 325.
    EXPECT_FLOAT_EQ(marker->GetPosition().x, 325.0f) << "then a quarter of the way each frame";
    // A restart would put the marker on the character at 400; staying at 325 shows that the
    // running one was left alone.
    m_hud->SetGrenade(Panel(1), 1, 0.5f, true);
    EXPECT_FLOAT_EQ(marker->GetPosition().x, 325.0f) << "a second refresh restarts nothing";
    // The last frame is reached by hand, and the next tick takes the marker off the HUD's entity
    // and hides it.
    marker->GotoAndStop(marker->GetFrameCount(), true);
    PostTick(0.0f);
    EXPECT_EQ(marker->GetParent(), nullptr) << "gone at its end";
    EXPECT_FALSE(marker->IsVisible());
    player->Destroy();
    KyGameEntityUtils::ClearPlayerCharacters();
}
