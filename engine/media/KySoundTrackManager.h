#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/core/KyStringFixed.h"
#include "engine/media/KySoundTypes.h"

class KyGamePreferencesManager;
namespace tinyxml2
{
class XMLElement;
}

struct KySoundTrackEntry
{
    uint32_t m_soundId = kNoSound;
    KyStringFixed<64> m_label;
};

// A gameplay playlist: its tracks play one after another in a shuffled order.
class KySoundTrackGameplay
{
public:
    static constexpr int32_t kMaxShuffled = 2048;

    bool ParseEntry(const tinyxml2::XMLElement* element);
    bool AddTrackFromTemplate(const KySoundTrackEntry& entry);
    void Reset();
    void NextTrack();
    void SelectTrack(const KySoundTrackEntry* entry);
    void SelectTrackByIndex(int32_t index);
    void SetBossIndex(int32_t index);
    void Shuffle(uint32_t seed);
    void Play();
    bool IsPlaying() const;

    KyStringFixed<64> m_name;
    uint32_t m_currentSoundId = kNoSound;
    uint32_t m_playedSoundId = kNoSound;
    KyStringFixed<64> m_currentLabel;
    KyStringFixed<64> m_alternateName;
    bool m_validRandomPlaylist = true;
    // Index into the play order, -1 for none.
    int32_t m_currentTrack = -1;
    int32_t m_bossIndex = -1;
    std::vector<KySoundTrackEntry> m_tracks;
    std::vector<KySoundTrackEntry> m_playOrder;
};

// A menu playlist: one track chosen at random plays, looping by default.
class KySoundTrackMenu
{
public:
    bool ParseEntry(const tinyxml2::XMLElement* element);
    bool ParseParam(const tinyxml2::XMLElement* element);
    bool ParseTrack(const tinyxml2::XMLElement* element);
    bool PlayRandomTrack(float fade);
    bool PlayCurrentTrack(float fade);
    bool IsPlaying() const;

    KyStringFixed<64> m_name;
    KyStringFixed<64> m_alternateName;
    bool m_loops = true;
    uint32_t m_chosenSoundId = kNoSound;
    std::vector<uint32_t> m_soundIds;
};

// Named music playlists from "design\audio\soundtrack.xml" turned into the
// audio manager's music calls. While the alternate-music preference (the
// shared preferences' stream-friendly music) is on, a playlist that names an
// alternate is replaced by it. Game thread only.
class KySoundTrackManager
{
public:
    explicit KySoundTrackManager(KyGamePreferencesManager* preferences);
    ~KySoundTrackManager();
    KySoundTrackManager(const KySoundTrackManager&) = delete;
    KySoundTrackManager& operator=(const KySoundTrackManager&) = delete;

    void Clear();
    bool Load(const char* fileName);
    KySoundTrackGameplay* FindGameplayPlaylist(const char* name) const;
    KySoundTrackMenu* FindMenuPlaylist(const char* name) const;
    const char* GetGameplayPlaylistName() const;
    bool IsGameplayMusicPlaying() const;
    bool SetGameplayPlaylist(const char* name);
    void SelectGameplayTrack(int32_t index);
    // A boss level's music: the current gameplay playlist plays the track
    // the boss index names (its own list order); -1 (no boss) or an index
    // past the list keeps the playlist's order. Nothing without a playlist.
    void SetBossIndex(int32_t index);
    void PlayGameplayMusic();
    bool PlayMenuMusic(const char* name, bool forgetCurrent, float fade);
    void RefreshMusic();
    // Reshuffles the "default", "bonuslevel" and "checkpointlevel" playlists
    // with seeds of the non-reproducible generator (entering the front end).
    void ShuffleGameplayPlaylists();

    KySoundTrackGameplay* GetCurrentGameplayPlaylist() const { return m_currentGameplay; }
    KySoundTrackMenu* GetCurrentMenuPlaylist() const { return m_currentMenu; }
    const std::vector<uint32_t>& GetRandomPlaylists() const { return m_randomPlaylists; }
    const char* GetCurrentName() const { return m_currentName.CStr(); }

private:
    bool ParseMusic(const tinyxml2::XMLElement* element);
    bool ParseGameplayPlaylist(const tinyxml2::XMLElement* element);
    bool ParseMenuPlaylist(const tinyxml2::XMLElement* element);
    bool AlternateMusic() const;

    KySoundTrackGameplay* m_currentGameplay = nullptr;
    std::map<uint32_t, std::unique_ptr<KySoundTrackGameplay>> m_gameplay;
    std::vector<uint32_t> m_randomPlaylists;
    KySoundTrackMenu* m_currentMenu = nullptr;
    std::map<uint32_t, std::unique_ptr<KySoundTrackMenu>> m_menus;
    KyStringFixed<64> m_currentName;
    KyGamePreferencesManager* m_preferences;
};
