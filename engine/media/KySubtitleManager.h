#pragma once

#include <cstdint>
#include <list>
#include <vector>

#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"

class KyRenderContext;
class KyRenderer;
namespace tinyxml2
{
class XMLElement;
}

enum KySubtitleType : int32_t
{
    kSubtitleTypeNone = 0,
    kSubtitleTypeSubtitle = 1,
    kSubtitleTypeClosedCaption = 2,
};

// One timed line: shown while the video time is in [start, end).
struct KySubtitleLine
{
    KyStringFixed<64> m_text;
    uint32_t m_start = 0;
    uint32_t m_end = 0;
    int32_t m_type = kSubtitleTypeSubtitle;
};

// Names a track while the track at index is valid with the same serial.
struct KySubtitleHandle
{
    int32_t m_index = -1;
    int32_t m_serial = -1;

    bool IsNone() const { return m_index == -1; }
};

// One line as it is to be drawn: its text (localised), the anchor of its
// centre in world units, and its colour (0xRRGGBBAA). Each line comes twice:
// first the black outline pass, then the white text.
struct KySubtitleTextDraw
{
    const char* m_text = nullptr;
    Math::KyVector2 m_anchor;
    uint32_t m_color = 0;
    // The outline pass: drawn with the font effect (colour 0x00000000, width 0.3).
    bool m_outline = false;
    int32_t m_font = 2;
    float m_scale = 1.0f;
};

// The lines of one subtitle file.
struct KySubtitleTrack
{
    static constexpr uint32_t kNoTime = 0xFFFFFFFFu;
    // A line without an end lasts until 200 ms before the next one, or 5 s when last.
    static constexpr uint32_t kGapBeforeNext = 200;
    static constexpr uint32_t kLastLineLength = 5000;

    void Clear();
    void SetTime(uint32_t ms) { m_time = ms; }
    // Sorts the lines by start (stable), gives lines without an end theirs,
    // and makes the track valid at time 0.
    void Finalize();
    // The lines to draw now, at most two: outline and text pass for each.
    void Layout(const Math::KyVector2& position, const Math::KyVector2& size, std::vector<KySubtitleTextDraw>& out) const;

    KyStringFixed<64> m_name;
    std::list<KySubtitleLine> m_lines;
    uint32_t m_time = kNoTime;
    bool m_valid = false;
    int32_t m_index = -1;
    int32_t m_serial = -1;
    int32_t m_displayMode = 1;
};

// Reads subtitle files: root "subtitles", elements "line" with "starttime",
// "endtime", "text" and "type".
namespace KySubtitleXMLParser
{
bool LoadSubtitles(const char* fileName, KySubtitleTrack& track);
bool ParseSubtitle(const tinyxml2::XMLElement* element, KySubtitleTrack& track);
// "s[.fff]", "m:s[.fff]" or "h:m:s[.fff]" to milliseconds; false for four or
// more parts, two dots, or a time beyond 32 bits.
bool ParseTime(const char* text, uint32_t& ms);
}  // namespace KySubtitleXMLParser

// Up to sixteen subtitle tracks, loaded in the background and installed on the
// game thread; the video back end asks for one per video with subtitles,
// feeds it the video clock and draws it under the picture. Game thread only.
//
// Display modes: 0 nothing, 1 subtitles, 2 subtitles and closed captions.
//
// The text itself is drawn by whoever sets the text drawer (the screen fonts);
// without one, lines are laid out and nothing is drawn. A localiser, when set,
// turns each line's key into its text.
class KySubtitleManager
{
public:
    static constexpr int32_t kMaxTracks = 16;

    using TextDrawer = void (*)(void* object, KyRenderer* renderer, KyRenderContext* context,
                                const KySubtitleTextDraw& draw);
    // The text for a key, or null when there is none.
    using Localiser = const char* (*)(void* object, const char* key);

    KySubtitleManager() = default;
    KySubtitleManager(const KySubtitleManager&) = delete;
    KySubtitleManager& operator=(const KySubtitleManager&) = delete;

    KySubtitleHandle LoadSubtitles(const char* fileName);
    // Installs a parsed track in its reserved slot (the loading job's completion).
    void AddSubtitles(KySubtitleTrack& track, int32_t index, int32_t serial, bool parsed);
    void ReleaseSubtitles(const KySubtitleHandle& handle);
    void SetSubtitleTime(const KySubtitleHandle& handle, uint32_t ms);
    void RenderSubtitles(KyRenderer* renderer, KyRenderContext* context, const Math::KyVector2& position,
                         const Math::KyVector2& size, const KySubtitleHandle& handle);
    void Tick(float dt);

    void SetDisplayMode(int32_t mode) { m_displayMode = mode; }
    int32_t GetDisplayMode() const { return m_displayMode; }
    void SetTextDrawer(void* object, TextDrawer drawer)
    {
        m_drawerObject = object;
        m_drawer = drawer;
    }
    TextDrawer GetTextDrawer() const { return m_drawer; }
    void SetLocaliser(void* object, Localiser localiser)
    {
        m_localiserObject = object;
        m_localiser = localiser;
    }

    // The track a handle names, or null.
    const KySubtitleTrack* FindTrack(const KySubtitleHandle& handle) const;
    const KySubtitleTrack& GetTrack(int32_t index) const { return m_tracks[index]; }

private:
    KySubtitleTrack* Find(const KySubtitleHandle& handle);

    KySubtitleTrack m_tracks[kMaxTracks];
    // A slot handed out by LoadSubtitles whose file is still loading.
    bool m_reserved[kMaxTracks] = {};
    int32_t m_nextSerial = 0;
    int32_t m_displayMode = 0;
    void* m_drawerObject = nullptr;
    TextDrawer m_drawer = nullptr;
    void* m_localiserObject = nullptr;
    Localiser m_localiser = nullptr;
};
