/*
 * Checks the sound track manager against one playlist file that mixes good entries with bad ones.
 * The fixture writes that file and a short sound into a temporary folder, scans it, registers four
 * music labels and loads the playlists, so a test body starts with the load done and its messages
 * captured. The tests then follow what the load keeps or reports, how a gameplay playlist steps
 * through its tracks, how menu music picks one, and how a preference swaps a playlist for its
 * alternate.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/KyRandNumManager.h"
#include "engine/media/KyAudioManager.h"
#include "engine/media/KySoundTrackManager.h"
#include "engine/resource/KyGamePreferencesManager.h"
#include "engine/resource/KyResourceManager.h"
#include "engine/resource/KyResourceTestSupport.h"
#include "tools/KySoundWriter.h"

namespace
{
constexpr uint32_t kTrackRate = 48000;

class KySoundTrackManagerTest : public ::testing::Test
{
protected:
    // The order matters: files have to exist before the scan, and labels have to be registered
    // before Load, which looks track labels up and drops those it cannot find.
    void SetUp() override
    {
        m_data.Write("music/a.wav", KySoundWriter::MakeWav(KySoundWriter::Constant(kTrackRate, 8192), kTrackRate));
        // Messages count from 0, so the second gameplay 'default' is music 2 and the gameplay
        // entry with an empty name is music 4. Tracks count the same way: in the first 'default',
        // 'nope' is track 1 and the one without a value is track 4. Inserting or moving an entry
        // shifts these numbers and breaks the expected messages.
        m_data.Write("design/audio/soundtrack.xml",
                     std::string("<soundtrack>"
                                 "<music type=\"gameplay\" name=\"default\">"
                                 "<param type=\"alternate\" value=\"calm\"/><param type=\"tempo\" value=\"3\"/>"
                                 "<track value=\"m1\"/><track value=\"nope\"/><track value=\"m2\"/><track value=\"m3\"/>"
                                 "<track/></music>"
                                 "<music type=\"gameplay\" name=\"calm\" validrandomplaylist=\"false\"><track value=\"m4\"/></music>"
                                 "<music type=\"gameplay\" name=\"default\"><track value=\"m4\"/></music>"
                                 "<music type=\"gameplay\" name=\"lonely\"><param type=\"alternate\" value=\"gone\"/>"
                                 "<track value=\"m1\"/></music>"
                                 "<music type=\"gameplay\" name=\"\"/>"
                                 "<music name=\"typeless\"/>"
                                 "<music type=\"ambient\" name=\"x\"/>"
                                 "<music type=\"menu\" name=\"default\"><track value=\"m1\"/></music>"
                                 "<music type=\"menu\" name=\"main\"><param type=\"loops\" value=\"false\"/>"
                                 "<param type=\"alternate\" value=\"main_alt\"/>"
                                 "<track value=\"m1\"/><track value=\"m2\"/><track value=\"m3\"/><track value=\"zz\"/><track/></music>"
                                 "<music type=\"menu\" name=\"main_alt\"><track value=\"m4\"/></music>"
                                 "<music type=\"menu\" name=\"fail\"><param type=\"alternate\" value=\"gone\"/></music>"
                                 "<music type=\"menu\"/>"
                                 "<music type=\"menu\" name=\"\"/>"
                                 "</soundtrack>"));
        m_data.Write("design/audio/wrongroot.xml", std::string("<music/>"));
        m_data.Write("design/audio/cut.xml", std::string("<soundtrack><music type=\"menu\" na"));
        KyResourceManager::GetInstance()->ScanForResources(m_data.Path().c_str(), m_data.Path().c_str(), 0);
        m_audio = KyAudioManager::GetInstance();
        ASSERT_TRUE(m_audio->Initialize(false));
        for (const char* key : {"m1", "m2", "m3", "m4"})
            ASSERT_FALSE(KyIsNoSound(m_audio->RegisterMusic(key, "a.wav", 1, false, false, false, false)));
        ASSERT_TRUE(m_manager.Load("design\\audio\\soundtrack.xml"));
    }
    // Both singletons would otherwise carry this test's music and file list into the next test.
    // m_manager is a member, so its destructor runs only after this, when both are already gone.
    void TearDown() override
    {
        KyAudioManager::DestroyInstance();
        KyResourceManager::DestroyInstance();
    }
    uint32_t Id(const char* key) { return m_audio->RequestMusicById(key); }
    std::vector<std::string> Order(const KySoundTrackGameplay& playlist)
    {
        std::vector<std::string> labels;
        for (const KySoundTrackEntry& entry : playlist.m_playOrder)
            labels.push_back(entry.m_label.CStr());
        return labels;
    }

    // Members are built before SetUp runs, so the capture already listens during the load there;
    // the first test reads those messages.
    KyResourceLogCapture m_log;
    KyTempFolder m_data;
    KyAudioManager* m_audio = nullptr;
    KyGamePreferencesManager m_preferences;
    KySoundTrackManager m_manager{&m_preferences};
};
}  // namespace

TEST_F(KySoundTrackManagerTest, LoadingKeepsGoodPlaylistsAndReportsTheRest)
{
    const std::string file = "design\\audio\\soundtrack.xml";
    EXPECT_TRUE(m_log.Has(kLogError, "failed to find music label 'nope'"));
    EXPECT_TRUE(m_log.Has(kLogError, "error parsing track 1 of playlist 'default'"));
    EXPECT_TRUE(m_log.Has(kLogError, "error parsing track 4 of playlist 'default'"));
    EXPECT_TRUE(m_log.Has(kLogWarning, "unexpected param type 'tempo'"));
    EXPECT_TRUE(m_log.Has(kLogError, "playlist name already in use 'default'"));
    EXPECT_TRUE(m_log.Has(kLogError, "issue parsing music 2 in file '" + file + "'"));
    EXPECT_TRUE(m_log.Has(kLogError, "invalid 'name' attribute"));
    EXPECT_TRUE(m_log.Has(kLogError, "issue parsing music 4 in file '" + file + "'"));
    EXPECT_TRUE(m_log.Has(kLogError, "failed to find type"));
    EXPECT_TRUE(m_log.Has(kLogError, "invalid music type"));
    EXPECT_TRUE(m_log.Has(kLogError, "failed to find music label 'zz'"));
    EXPECT_TRUE(m_log.Has(kLogError, "error parsing track 3"));
    EXPECT_TRUE(m_log.Has(kLogError, "failed to find music name in track"));
    EXPECT_TRUE(m_log.Has(kLogError, "failed to find 'name' in XML"));
    EXPECT_TRUE(m_log.Has(kLogError, "attribute 'name' is empty"));

    const KySoundTrackGameplay* playlist = m_manager.FindGameplayPlaylist("default");
    ASSERT_NE(playlist, nullptr);
    // The bad tracks leave no gap: m2 and m3, elements 2 and 3 in the file, become entries 1 and
    // 2.
    EXPECT_EQ(Order(*playlist), (std::vector<std::string>{"m1", "m2", "m3"})) << "the first definition stays";
    EXPECT_STREQ(playlist->m_alternateName.CStr(), "calm");
    EXPECT_EQ(m_manager.GetCurrentGameplayPlaylist(), playlist) << "the first gameplay playlist is current";
    EXPECT_EQ(playlist->m_currentSoundId, Id("m1"));
    ASSERT_NE(m_manager.FindMenuPlaylist("default"), nullptr) << "menu and gameplay names are apart";
    EXPECT_FALSE(m_manager.FindMenuPlaylist("main")->m_loops);
    EXPECT_EQ(m_manager.FindMenuPlaylist("main")->m_soundIds.size(), 3u);
    // Hashes of the gameplay playlists open to random choice, in file order. 'calm' is absent
    // because it sets validrandomplaylist to false, and menu playlists do not appear.
    EXPECT_EQ(m_manager.GetRandomPlaylists(),
              (std::vector<uint32_t>{KyHash("default").GetValue(), KyHash("lonely").GetValue()}));

    EXPECT_FALSE(m_manager.Load("design\\audio\\missing.xml"));
    EXPECT_TRUE(m_log.Has(kLogError, "failed to load 'design\\audio\\missing.xml'"));
    EXPECT_FALSE(m_manager.Load("design\\audio\\cut.xml"));
    EXPECT_FALSE(m_manager.Load("design\\audio\\wrongroot.xml"));
    EXPECT_TRUE(m_log.Has(kLogError, "failed to find 'soundtrack' in file 'design\\audio\\wrongroot.xml'"));
    // Three loads have failed by now, and the old playlists are gone: a failed load does not fall
    // back to them.
    EXPECT_EQ(m_manager.FindGameplayPlaylist("default"), nullptr) << "a load replaces every playlist";
}

// Works on 'default', the current playlist because it was the first gameplay one loaded; calls on
// m_manager therefore act on the same object as calls on playlist.
TEST_F(KySoundTrackManagerTest, GameplayTracksWrapShuffleAndSelect)
{
    KySoundTrackGameplay& playlist = *m_manager.FindGameplayPlaylist("default");
    std::vector<std::string> labels;
    // The label is read before stepping, so the list starts with track 0. Five steps leave the
    // current track at 5 mod 3 = 2, which is m3.
    for (int i = 0; i < 5; ++i)
    {
        labels.push_back(playlist.m_currentLabel.CStr());
        playlist.NextTrack();
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"m1", "m2", "m3", "m1", "m2"}));

    // Three tracks make 0 to 2 the valid indices. Index 3 clears the selection instead of being
    // clamped or wrapped, and the next step goes from -1 to 0.
    m_manager.SelectGameplayTrack(3);
    EXPECT_EQ(playlist.m_currentTrack, -1);
    EXPECT_TRUE(KyIsNoSound(playlist.m_currentSoundId));
    EXPECT_STREQ(playlist.m_currentLabel.CStr(), "");
    playlist.NextTrack();
    EXPECT_STREQ(playlist.m_currentLabel.CStr(), "m1") << "no current track: the first";
    m_manager.SelectGameplayTrack(2);
    EXPECT_STREQ(playlist.m_currentLabel.CStr(), "m3");

    playlist.Shuffle(12345);
    const std::vector<std::string> shuffled = Order(playlist);
    EXPECT_STREQ(playlist.m_currentLabel.CStr(), "m3") << "shuffling keeps the current track";
    std::vector<std::string> sorted = shuffled;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<std::string>{"m1", "m2", "m3"}));
    // This call starts from an already shuffled order and must still give the same result, so the
    // outcome may depend on the seed but not on the order before the call.
    playlist.Shuffle(12345);
    EXPECT_EQ(Order(playlist), shuffled) << "the same seed, the same order";

    // A boss index names a track of the list, wherever the shuffle put it;
    // no boss or an index past the list keeps the current track.
    m_manager.SetBossIndex(1);
    EXPECT_STREQ(playlist.m_currentLabel.CStr(), "m2");
    // m_currentTrack counts in the shuffled order, while the boss index counts in the unshuffled
    // list, where m2 is at 1.
    EXPECT_STREQ(shuffled[size_t(playlist.m_currentTrack)].c_str(), "m2");
    m_manager.SetBossIndex(-1);
    m_manager.SetBossIndex(7);
    EXPECT_STREQ(playlist.m_currentLabel.CStr(), "m2");

    playlist.Reset();
    m_manager.PlayGameplayMusic();
    EXPECT_FALSE(m_audio->GetMusicHandle(playlist.m_currentSoundId).IsEmpty());
    EXPECT_TRUE(m_manager.IsGameplayMusicPlaying());

    KySoundTrackManager empty(&m_preferences);
    empty.PlayGameplayMusic();
    EXPECT_TRUE(m_log.Has(kLogError, "play list not set"));
    EXPECT_FALSE(empty.IsGameplayMusicPlaying());
    EXPECT_EQ(empty.GetGameplayPlaylistName(), nullptr);
}

// A menu playlist picks one track and holds it in m_chosenSoundId, where a gameplay playlist walks
// a list. The random manager's draw count shows whether a new pick was made; comparing ids could
// not, since a new draw may hit the same track.
TEST_F(KySoundTrackManagerTest, MenuMusicKeepsItsTrackAndPicksAnewForAnotherPlaylist)
{
    ASSERT_TRUE(m_manager.PlayMenuMusic("default", false, -1.0f));
    KySoundTrackMenu* single = m_manager.FindMenuPlaylist("default");
    EXPECT_EQ(single->m_chosenSoundId, Id("m1")) << "one track: always that one";
    EXPECT_TRUE(single->IsPlaying());

    KyRandNonDetNumManager* random = KyRandNonDetNumManager::GetInstance();
    // The preference for alternates is not switched on here, so 'main' plays its own tracks
    // although it names 'main_alt'.
    ASSERT_TRUE(m_manager.PlayMenuMusic("main", false, 0.0f));
    KySoundTrackMenu* main = m_manager.FindMenuPlaylist("main");
    EXPECT_TRUE(KyIsNoSound(single->m_chosenSoundId)) << "the previous playlist forgets its track";
    const uint32_t chosen = main->m_chosenSoundId;
    const uint32_t draws = random->GetDrawCount();
    for (int i = 0; i < 5; ++i)
    {
        ASSERT_TRUE(m_manager.PlayMenuMusic("main", false, 0.0f));
        EXPECT_EQ(main->m_chosenSoundId, chosen);
    }
    EXPECT_EQ(random->GetDrawCount(), draws) << "the playlist already playing keeps its track";
    ASSERT_TRUE(m_manager.PlayMenuMusic("main", true, 0.0f));
    EXPECT_EQ(random->GetDrawCount(), draws + 1) << "forgetting the current track draws a new one";

    // 'fail' was loaded with a name but no track, so it is found and then refused; 'nothing' is
    // not in the file and fails at the lookup.
    EXPECT_FALSE(m_manager.PlayMenuMusic("fail", false, 0.0f));
    EXPECT_TRUE(m_log.Has(kLogError, "track list is empty"));
    EXPECT_FALSE(m_manager.PlayMenuMusic("nothing", false, 0.0f));
    EXPECT_TRUE(m_log.Has(kLogError, "failed to find play list 'nothing'"));
}

// With the preference on, two names are kept apart: GetCurrentName gives the playlist that was
// asked for, GetGameplayPlaylistName the one in use.
TEST_F(KySoundTrackManagerTest, AlternatePlaylistsReplaceTheirOriginalsWhileThePreferenceIsOn)
{
    m_preferences.GetSharedPreferences().m_streamFriendlyMusic = 1;
    ASSERT_TRUE(m_manager.SetGameplayPlaylist("default"));
    EXPECT_STREQ(m_manager.GetGameplayPlaylistName(), "calm");
    EXPECT_STREQ(m_manager.GetCurrentName(), "default");
    // 'lonely' exists, but its alternate 'gone' does not. The call answers false and logs the
    // requested name, not the name of the alternate.
    EXPECT_FALSE(m_manager.SetGameplayPlaylist("lonely"));
    EXPECT_TRUE(m_log.Has(kLogError, "failed to find play list 'lonely'"));
    EXPECT_STREQ(m_manager.GetGameplayPlaylistName(), "lonely") << "the requested playlist stays current";
    EXPECT_FALSE(m_manager.SetGameplayPlaylist("calmer"));

    // 'main_alt' holds the single track m4, so the chosen id is known in advance.
    ASSERT_TRUE(m_manager.PlayMenuMusic("main", false, 0.0f));
    EXPECT_EQ(m_manager.GetCurrentMenuPlaylist(), m_manager.FindMenuPlaylist("main_alt"));
    EXPECT_EQ(m_manager.GetCurrentMenuPlaylist()->m_chosenSoundId, Id("m4"));

    // The options turn the preference off and refresh: the originals come back.
    m_preferences.GetSharedPreferences().m_streamFriendlyMusic = 0;
    // Refreshing resolves the requested name again under the present preference, so 'main' has to
    // be remembered while 'main_alt' is playing.
    m_manager.RefreshMusic();
    EXPECT_EQ(m_manager.GetCurrentMenuPlaylist(), m_manager.FindMenuPlaylist("main"));
    EXPECT_TRUE(m_manager.GetCurrentMenuPlaylist()->IsPlaying());
}
