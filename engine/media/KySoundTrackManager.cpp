/*
 * Turns a soundtrack XML into named gameplay and menu playlists and starts their music through the
 * audio manager. Labels are resolved to sound ids while parsing, so the music must be registered
 * before Load runs. A gameplay playlist steps through a play order that can be shuffled, while a
 * menu playlist draws one track at random and remembers it. The manager owns both kinds in maps
 * keyed by name hash and points at the current one of each with raw pointers. A preference can
 * replace a requested playlist by its alternate, and RefreshMusic applies a change of that
 * preference to music already playing.
 */
#include "engine/media/KySoundTrackManager.h"

#include <tinyxml2.h>

#include <algorithm>

#include "engine/core/KyEngineXMLParsingUtils.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/media/KyAudioManager.h"
#include "engine/resource/KyGamePreferencesManager.h"
#include "engine/resource/KyResourceManager.h"
#include "engine/resource/KyXMLDocument.h"

namespace
{
const KyHash kGameplay("gameplay");
const KyHash kMenu("menu");
const KyHash kAlternate("alternate");
const KyHash kLoops("loops");

// Gives kNoSound both without an audio manager and for a null label, so callers test one value for
// every failure to resolve.
uint32_t RequestMusic(const char* label)
{
    KyAudioManager* audio = KyAudioManager::PeekInstance();
    return audio != nullptr && label != nullptr ? audio->RequestMusicById(label) : kNoSound;
}

// Soundtrack music, gameplay and menu alike, is started on channel 1. The result is false when
// there is no audio manager.
bool PlayMusic(uint32_t id, float fade, bool loop)
{
    KyAudioManager* audio = KyAudioManager::PeekInstance();
    return audio != nullptr && audio->PlayMusic(id, fade, loop, 1);
}

// Counts the music as playing while the audio manager has a non-empty handle for the id. The
// kNoSound test comes first, so a playlist that has started nothing reads as silent.
bool MusicInSlot(uint32_t id)
{
    KyAudioManager* audio = KyAudioManager::PeekInstance();
    return audio != nullptr && !KyIsNoSound(id) && !audio->GetMusicHandle(id).IsEmpty();
}

// The "type" of a "param" element, or an unreadable one.
bool ParamType(const tinyxml2::XMLElement* element, KyHash& type)
{
    return KyEngineXMLParsingUtils::ExtractParamType(type, element);
}
}  // namespace

// --- Gameplay playlists -------------------------------------------------------

bool KySoundTrackGameplay::ParseEntry(const tinyxml2::XMLElement* element)
{
    const char* name = element->Attribute("name");
    if (name == nullptr || name[0] == '\0')
    {
        KyLog(kLogError, g_logChannelDefault, "KySoundTrackGameplay::ParseEntry", "invalid '%s' attribute", "name");
        return false;
    }
    m_name = name;
    // An absent or malformed attribute leaves the member at its earlier value, because the query
    // writes only on success.
    element->QueryBoolAttribute("validrandomplaylist", &m_validRandomPlaylist);
    int32_t index = 0;
    for (const tinyxml2::XMLElement* param = element->FirstChildElement("param"); param != nullptr;
         param = param->NextSiblingElement("param"), ++index)
    {
        KyHash type;
        bool ok = true;
        if (!ParamType(param, type))
        {
            KyLog(kLogError, g_logChannelDefault, "KySoundTrackGameplay::ParseParam", "failed to extract type");
            ok = false;
        }
        else if (type == kAlternate)
        {
            if (!KyEngineXMLParsingUtils::ExtractParamData(m_alternateName, param, true))
            {
                KyLog(kLogError, g_logChannelDefault, "KySoundTrackGameplay::ParseParamAlternate", "failed to parse XML");
                ok = false;
            }
        }
        else
        {
            // An unknown type gets a warning but leaves ok true, so the param is ignored without
            // the error line below.
            KyLog(kLogWarning, g_logChannelDefault, "KySoundTrackGameplay::ParseParam", "unexpected param type '%s'",
                  KyEngineXMLParsingUtils::GetParamType(param));
        }
        if (!ok)
            KyLog(kLogError, g_logChannelDefault, "KySoundTrackGameplay::ParseEntry", "error parsing param %d", index);
    }
    // The index counts XML elements for the log and is no track index: if element 1 of 0, 1, 2
    // fails, element 2 is stored as track 1.
    index = 0;
    for (const tinyxml2::XMLElement* track = element->FirstChildElement("track"); track != nullptr;
         track = track->NextSiblingElement("track"), ++index)
    {
        const char* label = track->Attribute("value");
        bool ok = label != nullptr;
        if (ok)
        {
            KySoundTrackEntry entry;
            entry.m_soundId = RequestMusic(label);
            entry.m_label = label;
            if (KyIsNoSound(entry.m_soundId))
            {
                KyLog(kLogError, g_logChannelDefault, "KySoundTrackGameplay::ParseTrack", "failed to find music label '%s'",
                      label);
                ok = false;
            }
            else
            {
                ok = AddTrackFromTemplate(entry);
            }
        }
        if (!ok)
            KyLog(kLogError, g_logChannelDefault, "KySoundTrackGameplay::ParseEntry",
                  "error parsing track %d of playlist '%s'", index, m_name.CStr());
    }
    return true;
}

// Adds the entry to both lists, which keeps them the same size: m_tracks holds the parsed order,
// m_playOrder the order that Shuffle may change. Refusing kNoSound here means that a listed track
// has an id to play.
bool KySoundTrackGameplay::AddTrackFromTemplate(const KySoundTrackEntry& entry)
{
    if (KyIsNoSound(entry.m_soundId))
    {
        KyLog(kLogError, g_logChannelDefault, "KySoundTrackGameplay::AddTrackFromTemplate",
              "track has no valid music to play");
        return false;
    }
    m_tracks.push_back(entry);
    m_playOrder.push_back(entry);
    return true;
}

// Goes back to the first entry of the play order, or to no selection when the playlist is empty.
// Nothing is started or stopped, and m_playedSoundId stays, so IsPlaying still follows the track
// started last.
void KySoundTrackGameplay::Reset()
{
    if (m_playOrder.empty())
    {
        SelectTrack(nullptr);
        return;
    }
    m_currentTrack = 0;
    SelectTrack(&m_playOrder[0]);
}

// Only moves the selection; Play must follow for the track to be heard.
void KySoundTrackGameplay::NextTrack()
{
    if (m_playOrder.empty())
    {
        Reset();
        return;
    }
    // Wraps at the end and also starts at 0 when nothing is selected: with three tracks the index
    // goes -1, 0, 1, 2, 0.
    const int32_t next =
        m_currentTrack < 0 || m_currentTrack + 1 >= int32_t(m_playOrder.size()) ? 0 : m_currentTrack + 1;
    m_currentTrack = next;
    SelectTrack(&m_playOrder[size_t(next)]);
}

// Copies the entry's id and label, so the selection does not depend on the storage of the play
// order. For a real entry the caller sets m_currentTrack itself; null clears the index as well.
void KySoundTrackGameplay::SelectTrack(const KySoundTrackEntry* entry)
{
    if (entry == nullptr)
    {
        m_currentTrack = -1;
        m_currentSoundId = kNoSound;
        m_currentLabel = "";
        return;
    }
    m_currentSoundId = entry->m_soundId;
    m_currentLabel = entry->m_label;
}

// The index is a place in the play order, so after a shuffle it can name another track than the
// same index in SetBossIndex. Out of range clears the selection instead of clamping.
void KySoundTrackGameplay::SelectTrackByIndex(int32_t index)
{
    if (index < 0 || index >= int32_t(m_playOrder.size()))
    {
        SelectTrack(nullptr);
        return;
    }
    m_currentTrack = index;
    SelectTrack(&m_playOrder[size_t(index)]);
}

// The index refers to the parsed order. With tracks A, B, C shuffled to C, A, B, index 1 means B,
// which is found at place 2, so NextTrack wraps from there to C. An index out of range is stored
// but leaves the selection alone.
void KySoundTrackGameplay::SetBossIndex(int32_t index)
{
    m_bossIndex = index;
    if (index < 0 || index >= int32_t(m_tracks.size()))
        return;
    // The boss's track wherever the shuffle put it in the play order.
    const KySoundTrackEntry& track = m_tracks[size_t(index)];
    // Tracks are matched by sound id, so if one piece of music is listed twice the first place in
    // the play order wins.
    for (size_t i = 0; i < m_playOrder.size(); ++i)
        if (m_playOrder[i].m_soundId == track.m_soundId)
        {
            m_currentTrack = int32_t(i);
            SelectTrack(&m_playOrder[i]);
            return;
        }
}

// Rebuilds the play order from m_tracks, not from the previous shuffle. The current index and id
// are left as they were, so call Reset afterwards to select the new first track.
void KySoundTrackGameplay::Shuffle(uint32_t seed)
{
    // At most kMaxShuffled tracks take part; later ones keep their places in the play order.
    const int32_t count = std::min<int32_t>(int32_t(m_tracks.size()), kMaxShuffled);
    if (count <= 0)
        return;
    KyRandNumGenerator<KyRandomSeed> generator;
    generator.SetSeed(seed);
    std::vector<uint32_t> order(static_cast<size_t>(count));
    generator.Permutation(order.data(), count);
    m_playOrder.resize(m_tracks.size());
    // Each value in order is an index into m_tracks: 2, 0, 1 puts the third track first, then the
    // first, then the second.
    for (int32_t i = 0; i < count; ++i)
        m_playOrder[size_t(i)] = m_tracks[order[size_t(i)]];
}

// Starts the selected track without a fade and without looping. The id is remembered separately
// because NextTrack or a new selection changes m_currentSoundId while the started track may still
// be sounding.
void KySoundTrackGameplay::Play()
{
    PlayMusic(m_currentSoundId, 0.0f, false);
    m_playedSoundId = m_currentSoundId;
}

bool KySoundTrackGameplay::IsPlaying() const { return MusicInSlot(m_playedSoundId); }

// --- Menu playlists -------------------------------------------------------------

bool KySoundTrackMenu::ParseEntry(const tinyxml2::XMLElement* element)
{
    static const char* const kFunction = "KySoundTrackMenu::ParseEntry";
    const char* name = element->Attribute("name");
    if (name == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "failed to find '%s' in XML", "name");
        return false;
    }
    if (name[0] == '\0')
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "attribute '%s' is empty", "name");
        return false;
    }
    m_name = name;
    int32_t index = 0;
    for (const tinyxml2::XMLElement* param = element->FirstChildElement("param"); param != nullptr;
         param = param->NextSiblingElement("param"), ++index)
        if (!ParseParam(param))
            KyLog(kLogError, g_logChannelDefault, kFunction, "error parsing param %d", index);
    index = 0;
    for (const tinyxml2::XMLElement* track = element->FirstChildElement("track"); track != nullptr;
         track = track->NextSiblingElement("track"), ++index)
        if (!ParseTrack(track))
            KyLog(kLogError, g_logChannelDefault, kFunction, "error parsing track %d", index);
    return true;
}

bool KySoundTrackMenu::ParseParam(const tinyxml2::XMLElement* element)
{
    KyHash type;
    if (!ParamType(element, type))
    {
        KyLog(kLogError, g_logChannelDefault, "KySoundTrackMenu::ParseParam", "failed to extract type");
        return false;
    }
    if (type == kLoops)
    {
        if (!KyEngineXMLParsingUtils::ExtractParamData(m_loops, element, true))
        {
            KyLog(kLogError, g_logChannelDefault, "KySoundTrackMenu::ParseParamLoops", "failed to parse XML");
            return false;
        }
        return true;
    }
    if (type == kAlternate)
    {
        if (!KyEngineXMLParsingUtils::ExtractParamData(m_alternateName, element, true))
        {
            KyLog(kLogError, g_logChannelDefault, "KySoundTrackMenu::ParseParamAlternate", "failed to parse XML");
            return false;
        }
        return true;
    }
    // Returning true keeps an unknown param from being reported as a parse error too; it is only
    // warned about.
    KyLog(kLogWarning, g_logChannelDefault, "KySoundTrackMenu::ParseParam", "unexpected param type '%s'",
          KyEngineXMLParsingUtils::GetParamType(element));
    return true;
}

bool KySoundTrackMenu::ParseTrack(const tinyxml2::XMLElement* element)
{
    KyStringFixed<64> label;
    if (!KyEngineXMLParsingUtils::ExtractParamData(label, element, false))
    {
        KyLog(kLogError, g_logChannelDefault, "KySoundTrackMenu::ParseTrack", "failed to find music name in track");
        return false;
    }
    const uint32_t id = RequestMusic(label.CStr());
    if (KyIsNoSound(id))
    {
        KyLog(kLogError, g_logChannelDefault, "KySoundTrackMenu::ParseTrack", "failed to find music label '%s'",
              label.CStr());
        return false;
    }
    // Only the resolved id is kept, so a label registered after the load does not become playable
    // until the file is loaded again.
    m_soundIds.push_back(id);
    return true;
}

// Stores the drawn id before starting it, since PlayCurrentTrack and IsPlaying both work from that
// choice. An empty playlist fails and leaves the earlier choice as it was.
bool KySoundTrackMenu::PlayRandomTrack(float fade)
{
    if (m_soundIds.empty())
    {
        KyLog(kLogError, g_logChannelDefault, "KySoundTrackMenu::PlayRandomTrack", "track list is empty");
        return false;
    }
    // One draw modulo the count; a single track draws nothing.
    const int32_t index = KyRandNonDetNumManager::GetInstance()->RandIndex(int32_t(m_soundIds.size()));
    m_chosenSoundId = m_soundIds[size_t(index)];
    if (KyIsNoSound(m_chosenSoundId))
        return false;
    return PlayMusic(m_chosenSoundId, fade, m_loops);
}

// Asks again for the track drawn last instead of drawing a new one. It fails until PlayRandomTrack
// has chosen, and after the manager has reset the choice.
bool KySoundTrackMenu::PlayCurrentTrack(float fade)
{
    if (KyIsNoSound(m_chosenSoundId))
        return false;
    return PlayMusic(m_chosenSoundId, fade, m_loops);
}

bool KySoundTrackMenu::IsPlaying() const { return MusicInSlot(m_chosenSoundId); }

// --- Manager ----------------------------------------------------------------------

KySoundTrackManager::KySoundTrackManager(KyGamePreferencesManager* preferences) : m_preferences(preferences) {}

KySoundTrackManager::~KySoundTrackManager() = default;

// The current pointers refer to objects owned by the maps, so they are nulled before the maps
// release them. m_currentName is not touched.
void KySoundTrackManager::Clear()
{
    m_currentGameplay = nullptr;
    m_currentMenu = nullptr;
    m_gameplay.clear();
    m_menus.clear();
    m_randomPlaylists.clear();
}

// Without preferences the answer is false and playlists are used as requested.
bool KySoundTrackManager::AlternateMusic() const
{
    return m_preferences != nullptr && m_preferences->GetSharedPreferences().m_streamFriendlyMusic != 0;
}

// Drops the old playlists before reading, so a failed load leaves the manager empty rather than
// with its former content. Once the root element is found the result is true, even if some music
// elements were rejected.
bool KySoundTrackManager::Load(const char* fileName)
{
    static const char* const kFunction = "KySoundTrackManager::Load";
    Clear();
    KyXMLDocument document;
    if (document.LoadFromResource(KyResourceManager::CalculateResourceNameHash(fileName)) != tinyxml2::XML_SUCCESS)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "failed to load '%s'", fileName ? fileName : "");
        return false;
    }
    const tinyxml2::XMLElement* root = document.FirstChildElement("soundtrack");
    if (root == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "failed to find '%s' in file '%s'", "soundtrack", fileName);
        return false;
    }
    int32_t index = 0;
    for (const tinyxml2::XMLElement* music = root->FirstChildElement("music"); music != nullptr;
         music = music->NextSiblingElement("music"), ++index)
    {
        if (!ParseMusic(music))
            KyLog(kLogError, g_logChannelDefault, kFunction, "issue parsing music %d in file '%s'", index, fileName);
    }
    if (m_currentGameplay != nullptr)
        m_currentGameplay->Reset();
    if (m_currentMenu != nullptr)
        m_currentMenu->m_chosenSoundId = kNoSound;
    return true;
}

bool KySoundTrackManager::ParseMusic(const tinyxml2::XMLElement* element)
{
    static const char* const kFunction = "KySoundTrackManager::ParseMusic";
    KyHash type;
    if (element->Attribute("type") == nullptr || !ParamType(element, type))
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "failed to find type");
        return false;
    }
    if (type == kGameplay)
        return ParseGameplayPlaylist(element);
    if (type == kMenu)
        return ParseMenuPlaylist(element);
    KyLog(kLogError, g_logChannelDefault, kFunction, "invalid music type");
    return false;
}

// Playlists are told apart by name hash, and on a duplicate the first one stays. The hash joins
// the random list only after that check, so a rejected playlist cannot enter it.
bool KySoundTrackManager::ParseGameplayPlaylist(const tinyxml2::XMLElement* element)
{
    auto playlist = std::make_unique<KySoundTrackGameplay>();
    if (!playlist->ParseEntry(element))
        return false;
    const uint32_t hash = KyHash(playlist->m_name.CStr()).GetValue();
    if (m_gameplay.count(hash) != 0)
    {
        KyLog(kLogError, g_logChannelDefault, "KySoundTrackManager::ParseGameplayPlaylist",
              "playlist name already in use '%s'", playlist->m_name.CStr());
        return false;
    }
    if (playlist->m_validRandomPlaylist)
        m_randomPlaylists.push_back(hash);
    playlist->Reset();
    // The first accepted playlist becomes current, so gameplay music can play before any playlist
    // is chosen. Moving the unique_ptr into the map does not move the object, so the pointer taken
    // here stays valid.
    if (m_currentGameplay == nullptr)
        m_currentGameplay = playlist.get();
    m_gameplay[hash] = std::move(playlist);
    return true;
}

// Unlike the gameplay case no current playlist is set here; that waits for PlayMenuMusic.
bool KySoundTrackManager::ParseMenuPlaylist(const tinyxml2::XMLElement* element)
{
    auto playlist = std::make_unique<KySoundTrackMenu>();
    if (!playlist->ParseEntry(element))
        return false;
    const uint32_t hash = KyHash(playlist->m_name.CStr()).GetValue();
    if (m_menus.count(hash) != 0)
    {
        KyLog(kLogError, g_logChannelDefault, "KySoundTrackManager::ParseMenuPlaylist",
              "playlist name already in use '%s'", playlist->m_name.CStr());
        return false;
    }
    m_menus[hash] = std::move(playlist);
    return true;
}

// Looks up exactly the given name, without the alternate. The manager keeps ownership, and the
// pointer is dead after Clear or the next Load.
KySoundTrackGameplay* KySoundTrackManager::FindGameplayPlaylist(const char* name) const
{
    auto found = m_gameplay.find(KyHash(name).GetValue());
    return found != m_gameplay.end() ? found->second.get() : nullptr;
}

KySoundTrackMenu* KySoundTrackManager::FindMenuPlaylist(const char* name) const
{
    auto found = m_menus.find(KyHash(name).GetValue());
    return found != m_menus.end() ? found->second.get() : nullptr;
}

// Names the playlist actually in use, which is the alternate's own name when the preference
// swapped it in; m_currentName holds the requested one.
const char* KySoundTrackManager::GetGameplayPlaylistName() const
{
    return m_currentGameplay != nullptr ? m_currentGameplay->m_name.CStr() : nullptr;
}

bool KySoundTrackManager::IsGameplayMusicPlaying() const
{
    return m_currentGameplay != nullptr && m_currentGameplay->IsPlaying();
}

// Selects the playlist without starting it; PlayGameplayMusic does that. An unknown name leaves
// the current playlist unchanged, whereas an unknown alternate returns false with the requested
// playlist already current.
bool KySoundTrackManager::SetGameplayPlaylist(const char* name)
{
    static const char* const kFunction = "KySoundTrackManager::SetGameplayPlaylist";
    auto found = m_gameplay.find(KyHash(name).GetValue());
    if (found == m_gameplay.end())
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "failed to find play list '%s'", name ? name : "");
        return false;
    }
    m_currentGameplay = found->second.get();
    if (m_currentGameplay == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "playlist broken '%s'", name);
        return false;
    }
    // Recorded before the swap to the alternate, so that RefreshMusic can start from the requested
    // name and decide again by the preference.
    m_currentName = m_currentGameplay->m_name;
    if (AlternateMusic() && m_currentGameplay->m_alternateName.Length() > 0)
    {
        auto alternate = m_gameplay.find(KyHash(m_currentGameplay->m_alternateName.CStr()).GetValue());
        if (alternate == m_gameplay.end())
        {
            KyLog(kLogError, g_logChannelDefault, kFunction, "failed to find play list '%s'", name);
            return false;
        }
        m_currentGameplay = alternate->second.get();
    }
    return true;
}

void KySoundTrackManager::SelectGameplayTrack(int32_t index)
{
    if (m_currentGameplay != nullptr)
        m_currentGameplay->SelectTrackByIndex(index);
}

void KySoundTrackManager::SetBossIndex(int32_t index)
{
    if (m_currentGameplay != nullptr)
        m_currentGameplay->SetBossIndex(index);
}

void KySoundTrackManager::PlayGameplayMusic()
{
    if (m_currentGameplay == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KySoundTrackManager::PlayGameplayMusic", "play list not set");
        return;
    }
    m_currentGameplay->Play();
}

// Repeating the current playlist plays its chosen track again, while changing to another draws a
// new one. With forgetCurrent the choice is dropped first, so even the same playlist draws afresh;
// this happens before the lookup, so it holds also when the name is not found.
bool KySoundTrackManager::PlayMenuMusic(const char* name, bool forgetCurrent, float fade)
{
    static const char* const kFunction = "KySoundTrackManager::PlayMenuMusic";
    if (forgetCurrent && m_currentMenu != nullptr)
    {
        m_currentMenu->m_chosenSoundId = kNoSound;
        m_currentMenu = nullptr;
    }
    auto found = m_menus.find(KyHash(name).GetValue());
    if (found == m_menus.end())
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "failed to find play list '%s'", name ? name : "");
        return false;
    }
    KySoundTrackMenu* playlist = found->second.get();
    if (playlist == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "empty playlist '%s'", name);
        return false;
    }
    // The name is copied before anything may change the storage it came from.
    const KyStringFixed<64> requested(name);
    m_currentName = requested;
    if (AlternateMusic() && playlist->m_alternateName.Length() > 0)
    {
        auto alternate = m_menus.find(KyHash(playlist->m_alternateName.CStr()).GetValue());
        if (alternate == m_menus.end())
        {
            KyLog(kLogError, g_logChannelDefault, kFunction, "failed to find play list '%s'", requested.CStr());
            return false;
        }
        playlist = alternate->second.get();
    }
    // Compared after the alternate is resolved, because m_currentMenu holds the playlist really in
    // use and not the requested one.
    if (playlist == m_currentMenu && !KyIsNoSound(playlist->m_chosenSoundId))
        return playlist->PlayCurrentTrack(fade);
    // The playlist being left loses its choice, so it reads as not playing and draws again when it
    // comes back.
    if (m_currentMenu != nullptr)
        m_currentMenu->m_chosenSoundId = kNoSound;
    m_currentMenu = playlist;
    return playlist->PlayRandomTrack(fade);
}

// Requests the last named playlist again so that a changed preference takes effect. Only music
// that is playing is restarted, and nothing happens before a playlist has been requested by name.
void KySoundTrackManager::RefreshMusic()
{
    if (m_currentName.Length() == 0)
        return;
    // Copied: the calls below set the current name again from it.
    const KyStringFixed<64> name(m_currentName);
    // IsPlaying is asked before SetGameplayPlaylist, which may put another playlist, with its own
    // played id, in the current place.
    if (m_currentGameplay != nullptr && m_currentGameplay->IsPlaying())
    {
        SetGameplayPlaylist(name.CStr());
        PlayGameplayMusic();
    }
    if (m_currentMenu != nullptr && m_currentMenu->IsPlaying())
        PlayMenuMusic(name.CStr(), true, -1.0f);
}

// Gives each of the three named playlists its own random seed and skips those that are not loaded.
// Music already playing is not interrupted.
void KySoundTrackManager::ShuffleGameplayPlaylists()
{
    KyRandNonDetNumManager* random = KyRandNonDetNumManager::GetInstance();
    for (const char* name : {"default", "bonuslevel", "checkpointlevel"})
    {
        if (KySoundTrackGameplay* playlist = FindGameplayPlaylist(name))
        {
            playlist->Shuffle(uint32_t(random->RandIndex(0x7FFFFFFF)));
            // Needed because Shuffle leaves the selection describing the old order; this selects
            // the first track of the new one.
            playlist->Reset();
        }
    }
}
