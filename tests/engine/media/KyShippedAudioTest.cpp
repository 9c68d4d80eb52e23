// The shipped sounds and music: the three audio design files and the
// soundtrack load from data/ without an error, every file they name is there
// and is what kysound writes from data/audio/sounds.sfx.txt, and every sound
// name the game's code and templates ask for resolves to a sound that plays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <tinyxml2.h>

#include "engine/media/KyAudioUtils.h"
#include "engine/media/KySoundTrackManager.h"
#include "engine/resource/KyResourceTestSupport.h"
#include "tests/engine/media/KyAudioLibraryFixture.h"
#include "tools/kysound_recipe.h"

namespace
{
const std::filesystem::path kData = KY_SOURCE_DIR "/data";

std::string ReadText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class KyShippedAudioTest : public KyAudioLibraryFixture
{
protected:
    void SetUp() override { StartAudio(KY_SOURCE_DIR "/data/"); }
    int32_t Errors() const
    {
        int32_t errors = 0;
        for (const auto& line : m_log.m_lines)
            if (line.level == kLogError)
            {
                ADD_FAILURE() << line.function << ": " << line.text;
                ++errors;
            }
        return errors;
    }
    static int32_t Playing() { return KyPlayingSoundCount(); }

    KyResourceLogCapture m_log;
};
}  // namespace

TEST_F(KyShippedAudioTest, EverySoundOfTheAudioFileIsPresentAndRegistered)
{
    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.LoadFile((kData / "design/audio/audio.xml").string().c_str()), tinyxml2::XML_SUCCESS);
    const tinyxml2::XMLElement* root = document.FirstChildElement("audio");
    ASSERT_NE(root, nullptr);
    int32_t sounds = 0;
    for (const tinyxml2::XMLElement* sound = root->FirstChildElement("sound"); sound != nullptr;
         sound = sound->NextSiblingElement("sound"), ++sounds)
    {
        const char* label = sound->Attribute("label");
        const char* file = sound->Attribute("filename");
        ASSERT_TRUE(label != nullptr && file != nullptr);
        const bool music = sound->BoolAttribute("music");
        // An event's sample is checked with its bank (it loads only when the sample is there).
        if (std::string(file).rfind("event:", 0) != 0)
        {
            EXPECT_TRUE(std::filesystem::is_regular_file(kData / (music ? "music" : "sounds") / file)) << file;
        }
        const uint32_t id = m_audio->RequestMusicById(label);
        ASSERT_FALSE(KyIsNoSound(id)) << label;
        EXPECT_EQ(KySoundChannel(id) == 1, music) << label << ": music plays on the music channel only";
    }
    EXPECT_GT(sounds, 0);
    EXPECT_EQ(Errors(), 0) << "the shipped audio files load without an error";
}

TEST_F(KyShippedAudioTest, TheShippedFilesAreWhatKysoundWritesFromTheRecipe)
{
    std::vector<KySoundRecipe::Entry> entries;
    std::string error;
    ASSERT_TRUE(KySoundRecipe::Parse(ReadText(kData / "audio/sounds.sfx.txt"), entries, error)) << error;
    uintmax_t total = 0;
    for (const KySoundRecipe::Entry& entry : entries)
    {
        const std::vector<uint8_t> written = KySoundRecipe::Render(entry);
        const std::string shipped = ReadText(kData / KySoundRecipe::OutputPath(entry));
        EXPECT_TRUE(shipped.size() == written.size() &&
                    std::equal(written.begin(), written.end(), reinterpret_cast<const uint8_t*>(shipped.data())))
            << KySoundRecipe::OutputPath(entry) << " is stale; run kysound data/audio/sounds.sfx.txt data";
        // The recipe registers every sound it makes.
        EXPECT_FALSE(KyIsNoSound(m_audio->RequestMusicById(entry.name.c_str()))) << entry.name;
        total += shipped.size();
    }
    // (5.05 MB with the bosses' and their buddies' banks.)
    EXPECT_LT(total, 6u * 1024u * 1024u) << "the sounds stay small";
}

// The names the code asks for (sound messages, banks, HUD, menus) and the
// ones the shipped templates name: each is a bank whose pick is a registered
// sound that starts playing.
TEST_F(KyShippedAudioTest, EverySoundNameTheGameAsksForResolvesAndPlays)
{
    static const char* const kNames[] = {
        // menus and the start-up screens
        "sound_ui_navigate", "sound_ui_select", "sound_ui_go_back", "sound_ui_cannot", "sound_legal_logo",
        "sound_legal_recommend",
        // the player setup panels: selling and the lockbox
        "sb_confirm_sell", "sb_sell_on", "sb_sell_off", "sound_ui_lockbox_loot_tick", "sound_ui_lockbox_loot_select",
        // the node map's select of a lockbox block
        "sound_ui_lockbox_map_select",
        // HUD banners, objectives and their countdown, the chat
        "sb_hud_general", "sb_hud_mission_fail", "sb_bonuswave_intro", "sound_mission_complete_01",
        "sb_objective_start", "sb_objective_complete", "sb_objective_fail", "sb_objective_extract",
        "sb_duvev_mutation_ready", "sb_chat_anonymous_team", "sb_mushroomattack",
        "sound_objective_countdown_ticker_loop", "sound_objective_countdown_ticker_seconds_beep",
        "sound_objective_countdown_timesup_beep", "sound_objective_countdown_blowup", "sound_danger_level_01",
        "sound_danger_level_02", "sound_danger_level_03", "sound_danger_level_04", "sound_danger_level_05",
        // the player's alien (design/character/duvev.xml) and its abilities
        "sb_duvev_jump", "sb_duvev_roll", "sb_duvev_land", "sb_duvev_hurt", "sb_duvev_die", "sb_duvev_assemble",
        "sb_duvev_dig", "sb_duvev_digin", "sb_duvev_torpedo",
        // weapons (design/weapon/duvev_blaster.xml, blaster.xml, frag.xml) and hits; a shot or a
        // punch turned aside by a shield or a prop plays the deflection when it names none of its own
        "sb_pistol_fire", "sb_pistol_reload", "sb_pistol_reload_empty", "sb_pistol_charging", "sb_blaster_fire", "boom", "sb_grenade_explode", "sb_crit_hit",
        "sb_deflect",
        // pickups (design/global/rewards.xml, powerups.xml) and carried objects
        "coin", "pickup_speed", "sb_pickup_objective", "sb_dropoff_objective",
        // the mothership's hazards
        "sb_mothership_goo_loop", "sb_mothership_particle_spawn",
        // the machines' sounds (design/character/bombard.xml, hunter.xml)
        "sb_bombard_siren", "sb_hunter_dash",
        // the robots' proximity fuses (design/character/keybot.xml, flybot.xml)
        "sb_keybot_fuse", "sb_flybot_fuse",
        // voices (design/audio/voices.xml)
        "grunt_scream_a", "grunt_scream_b", "grunt_die_a", "grunt_die_b", "grunt_idle_a", "jumper_scream",
        // the agents' own voices (design/character/agent_grunt.xml)
        "sb_fbi_scream", "sb_fbi_death",
    };
    for (const char* name : kNames)
    {
        SCOPED_TRACE(name);
        ASSERT_TRUE(m_library->HasBank(name));
        const char* label = m_library->PickSoundInBank(name);
        ASSERT_NE(label, nullptr);
        EXPECT_FALSE(KyIsNoSound(m_audio->RequestMusicById(label)));
        const int32_t before = Playing();
        const KySoundPlayHandle handle = KyAudioUtils::PlaySoundByName(name);
        EXPECT_FALSE(handle.IsEmpty());
        EXPECT_EQ(Playing(), before + 1) << "the mixer plays it";
        KyAudioUtils::StopSoundHandle(handle);
        Run(64);  // the stopped sound gives its slot back
    }
    EXPECT_EQ(Errors(), 0);
}

TEST_F(KyShippedAudioTest, EveryPlaylistTheGameNamesHasTracksThatPlay)
{
    KySoundTrackManager tracks(nullptr);
    ASSERT_TRUE(tracks.Load("design\\audio\\soundtrack.xml"));
    // "default" for a level without a soundtrack, "city" for the shipped
    // city, "bonuslevel" and "checkpointlevel" for those level kinds, "boss"
    // for the boss fights' objectives.
    for (const char* name : {"default", "city", "bonuslevel", "checkpointlevel", "boss"})
    {
        const KySoundTrackGameplay* playlist = tracks.FindGameplayPlaylist(name);
        ASSERT_NE(playlist, nullptr) << name;
        EXPECT_FALSE(playlist->m_tracks.empty()) << name;
    }
    // The menus' own: the title and main menu, the node map, the results,
    // a failed mission and the two other synopsis endings.
    for (const char* name : {"main", "nodemap", "postgame", "fail", "completemission", "quitmissionstats"})
    {
        ASSERT_NE(tracks.FindMenuPlaylist(name), nullptr) << name;
        EXPECT_TRUE(tracks.PlayMenuMusic(name, true, 0.0f)) << name;
        EXPECT_TRUE(tracks.FindMenuPlaylist(name)->IsPlaying()) << name;
    }
    EXPECT_EQ(Errors(), 0);
}

// The recipe reader: same recipe, same bytes; a broken recipe is refused
// with the line of its fault, never half read.
TEST(KySoundRecipeTest, TheSameRecipeGivesTheSameBytesAndTheStepsShapeTheSound)
{
    const std::string text = "sound hit 0.1\n  tone square 440 880 0.5\n  noise 0.2 3\n  env 0.01 0.02\nend\n"
                             "music loop 120 triangle 0.5\n  notes C4 - E4/2\nend\n";
    std::vector<KySoundRecipe::Entry> first, second;
    std::string error;
    ASSERT_TRUE(KySoundRecipe::Parse(text, first, error)) << error;
    ASSERT_TRUE(KySoundRecipe::Parse(text, second, error)) << error;
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(KySoundRecipe::Render(first[0]), KySoundRecipe::Render(second[0]));
    EXPECT_EQ(KySoundRecipe::OutputPath(first[0]), "sounds/hit.wav");
    EXPECT_EQ(KySoundRecipe::OutputPath(first[1]), "music/loop.wav");

    const std::vector<int16_t> hit = KySoundRecipe::RenderSound(first[0]);
    ASSERT_EQ(hit.size(), 2205u);
    EXPECT_EQ(hit.front(), 0) << "the attack starts from silence";
    EXPECT_EQ(hit.back(), 0) << "the release ends in silence";
    int32_t peak = 0;
    for (int16_t s : hit)
        peak = std::max(peak, std::abs(int32_t(s)));
    EXPECT_GT(peak, 10000);

    // Four beats at 120 per minute: two seconds, the rest silent.
    const std::vector<int16_t> loop = KySoundRecipe::RenderMusic(first[1]);
    ASSERT_EQ(loop.size(), size_t(2 * KySoundRecipe::kRate));
    for (size_t i = KySoundRecipe::kRate / 2; i < KySoundRecipe::kRate; ++i)
        ASSERT_EQ(loop[i], 0) << "rest at " << i;
    double hz = 0.0;
    ASSERT_TRUE(KySoundRecipe::ParseNote("A4", hz));
    EXPECT_DOUBLE_EQ(hz, 440.0);
    ASSERT_TRUE(KySoundRecipe::ParseNote("A#3", hz));
    EXPECT_NEAR(hz, 233.08, 0.01);
}

TEST(KySoundRecipeTest, ABrokenRecipeIsRefusedWithItsLine)
{
    struct Case
    {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"sound a 0.1\n  tone sine 440 0.5\n", "line 2: 'a' has no 'end'"},  // cut short
        {"sound a 0.1\n  tone sine 440", "line 2: 'tone' takes <wave> <hz> [<to hz>] <amplitude>"},
        {"sound a 0.1\nend\n", "line 2: 'a' makes no sound"},
        {"sound a 31\n", "line 1: bad length"},  // too long
        {"music m 120 square 0.5\n  notes C4/99 C4/99 C4/99\nend\n", "line 3: 'm' is longer than 30 seconds"},
        {"sound a 0.1\n  tone sine 20000 0.5\nend\n", "line 2: bad frequency or amplitude"},
        {"sound a 0.1\n  tone sine 440 1.5\nend\n", "line 2: bad frequency or amplitude"},
        {"sound a 0.1\n  tone buzz 440 0.5\nend\n", "line 2: bad wave"},
        {"sound a 0.1\n  noise 0.5 x\nend\n", "line 2: unexpected 'x'"},
        {"sound a 0.1\n  env 0.1 0.1\nend\n", "line 2: bad envelope"},
        {"music m 120 square 0.5\n  notes H4\nend\n", "line 2: bad note 'H4'"},
        {"sound ../a 0.1\n", "line 1: bad name '../a' (lower case letters, digits and '_')"},
        {"sound a 0.1\n tone sine 440 0.5\nend\nsound a 0.2\n", "line 4: 'a' named twice"},
        {"sound a 0.1\nsound b 0.1\n", "line 2: 'sound' inside 'a' (missing 'end')"},
        {"tone sine 440 0.5\n", "line 1: 'tone' outside a sound or music block"},
        {"sound a 0.1\n  \x01\x02 1\nend\n", "line 2: unknown step '\x01\x02'"},
    };
    for (const Case& c : cases)
    {
        std::vector<KySoundRecipe::Entry> entries;
        std::string error;
        EXPECT_FALSE(KySoundRecipe::Parse(c.text, entries, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

// The robots' jump sounds are events of the shipped bank: each holds while
// the robot is in the air and plays out once its landing keys it off; the
// frog bot's "attack" parameter takes its aimed leaps.
TEST_F(KyShippedAudioTest, TheRobotsJumpSoundsHoldUntilTheLandingKeysThemOff)
{
    for (const char* name : {"frogbot_jump", "digestor_jump", "spiderbot_jump"})
    {
        SCOPED_TRACE(name);
        const KySoundPlayHandle handle = KyAudioUtils::PlaySoundByName(name);
        ASSERT_FALSE(handle.IsEmpty());
        EXPECT_EQ(m_audio->SetSoundParameter(handle, "attack", 1.0f), std::string(name) == "frogbot_jump");
        Run(22050 * 2);  // longer than the sample
        EXPECT_TRUE(m_audio->IsSoundPlaying(handle)) << "held in the air";
        EXPECT_TRUE(m_audio->KeyOffSound(handle));
        Run(22050 * 2);
        Run(64);
        EXPECT_FALSE(m_audio->IsSoundPlaying(handle)) << "played out after the landing";
    }
    EXPECT_EQ(Errors(), 0);
}
