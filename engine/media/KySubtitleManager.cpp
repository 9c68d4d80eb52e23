/*
 * Subtitle files are parsed on a worker into a private track, then moved into one of a fixed set
 * of slots on the game thread. LoadSubtitles reserves a slot and returns a handle at once; the
 * handle resolves only after AddSubtitles has installed the parsed lines. From then on
 * SetSubtitleTime moves the track's clock and RenderSubtitles lays out the lines due at that time,
 * passing them through the localiser to the drawer. Slot index and serial together tie a handle, a
 * slot and a loading job to each other, so a late job or an old handle cannot touch a slot that
 * has been reused.
 */
#include "engine/media/KySubtitleManager.h"

#include <tinyxml2.h>

#include <cstring>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyStringUtils.h"
#include "engine/resource/KyAsyncResourceCreator.h"
#include "engine/resource/KyResourceManager.h"
#include "engine/resource/KyXMLDocument.h"

namespace
{
// The loading job of one subtitle file: parsed on the creator's worker into a
// track of its own, installed on the game thread.
class LoadSubtitlesCreator : public KyAsyncResourceCreator::ResourceCreator
{
public:
    // The serial is the one the slot had when the job was queued; AddSubtitles compares it to see
    // whether the slot still waits for this job. The manager is not owned and must outlive the
    // job.
    LoadSubtitlesCreator(KySubtitleManager* manager, int32_t index, int32_t serial)
        : m_manager(manager), m_index(index), m_serial(serial)
    {
    }
    // Runs on the worker, so it writes only the job's own track and flag and leaves the manager's
    // slots alone.
    void Create(const char* name) override { m_parsed = KySubtitleXMLParser::LoadSubtitles(name, m_track); }
    void OnCreated(const char*) override { m_manager->AddSubtitles(m_track, m_index, m_serial, m_parsed); }
    // The job cannot be cancelled. Releasing a handle during loading therefore just disowns the
    // slot, and the finished job is turned away in AddSubtitles.
    bool RequestCancel() override { return false; }
    bool IsCancelable() const override { return false; }

private:
    KySubtitleManager* m_manager;
    KySubtitleTrack m_track;
    int32_t m_index;
    int32_t m_serial;
    bool m_parsed = false;
};

// Element names are hashed once here, so ParseSubtitle compares hashes for each child.
const KyHash kStartTime("starttime");
const KyHash kEndTime("endtime");
const KyHash kText("text");
const KyHash kType("type");
}  // namespace

// --- Track -----------------------------------------------------------------

void KySubtitleTrack::Clear()
{
    // Index and serial are kept. With m_valid false, Find rejects the old handle, and the slot can
    // be reserved again.
    m_lines.clear();
    m_time = kNoTime;
    m_valid = false;
}

void KySubtitleTrack::Finalize()
{
    // Both the end times derived below and the early exit in Layout depend on this order.
    m_lines.sort([](const KySubtitleLine& a, const KySubtitleLine& b) { return a.m_start < b.m_start; });
    for (auto line = m_lines.begin(); line != m_lines.end(); ++line)
    {
        auto next = std::next(line);
        // An end of 0 means that none was given, so an explicit end time of 0 is treated the same
        // way.
        if (line->m_end != 0)
            continue;
        if (next == m_lines.end())
            line->m_end = line->m_start + kLastLineLength;
        else
            line->m_end = next->m_start > kGapBeforeNext ? next->m_start - kGapBeforeNext : 0;
    }
    // With starts at 1000 and 4000 and no ends, the lines end at 3800 and 9000. If the next start
    // is 200 or less, the end becomes 0 instead of wrapping below zero, and Layout then skips that
    // line.
    m_time = 0;
    m_valid = true;
}

void KySubtitleTrack::Layout(const Math::KyVector2& position, const Math::KyVector2& size,
                             std::vector<KySubtitleTextDraw>& out) const
{
    if (!m_valid)
        return;
    int32_t drawn = 0;
    for (const KySubtitleLine& line : m_lines)
    {
        // Lines are sorted by start, so the first one that lies in the future ends the search.
        if (drawn == 2 || line.m_start > m_time)
            break;
        if (line.m_end <= m_time)
            continue;
        // Mode 1 shows subtitles, mode 2 subtitles and closed captions.
        const bool shown = (m_displayMode == 1 && line.m_type == kSubtitleTypeSubtitle) ||
                           (m_displayMode == 2 &&
                            (line.m_type == kSubtitleTypeSubtitle || line.m_type == kSubtitleTypeClosedCaption));
        if (!shown)
            continue;
        KySubtitleTextDraw draw;
        draw.m_text = line.m_text.CStr();
        // Text is centred horizontally, with the first line at 80% of the height and the second at
        // 90%. For position (0, 0) and size (200, 100) the anchors are (100, 80) and (100, 90).
        draw.m_anchor = Math::KyVector2(position.x + 0.5f * size.x,
                                        position.y + 0.8f * size.y + float(drawn) * 0.1f * size.y);
        draw.m_color = 0x000000FFu;
        draw.m_outline = true;
        // The outline is pushed before the text so that the text is drawn over it. Both entries
        // point into the line's own string, so they hold only while the track keeps its lines.
        out.push_back(draw);
        draw.m_color = 0xFFFFFFFFu;
        draw.m_outline = false;
        out.push_back(draw);
        // Counts lines shown, not entries pushed; lines skipped for their time or type take up no
        // row.
        ++drawn;
    }
}

// --- Parser ----------------------------------------------------------------

bool KySubtitleXMLParser::ParseTime(const char* text, uint32_t& ms)
{
    // On failure ms is left untouched. For "1:02:03.5" the last part gives 3000 + 500, "02" adds
    // 120000 and "1" adds 3600000, which makes 3723500.
    if (text == nullptr)
        return false;
    // Split at ':' into at most three parts.
    const char* parts[3] = {};
    size_t lengths[3] = {};
    int32_t count = 0;
    const char* start = text;
    for (const char* c = text;; ++c)
    {
        if (*c == ':' || *c == '\0')
        {
            // Three parts are already stored, so this would be a fourth.
            if (count == 3)
                return false;
            parts[count] = start;
            lengths[count] = size_t(c - start);
            ++count;
            if (*c == '\0')
                break;
            start = c + 1;
        }
    }
    // The last part holds the seconds and an optional fraction.
    char seconds[64] = {};
    // The terminator closes a part too, so count is at least 1 here. A part too long for its
    // buffer is rejected rather than cut short.
    const size_t secondsLength = lengths[count - 1];
    if (secondsLength >= sizeof(seconds))
        return false;
    std::memcpy(seconds, parts[count - 1], secondsLength);
    char* dot = std::strchr(seconds, '.');
    uint64_t fractionMs = 0;
    if (dot != nullptr)
    {
        *dot = '\0';
        const char* fraction = dot + 1;
        if (std::strchr(fraction, '.') != nullptr)
            return false;
        // Digits beyond the ninth cannot change whole milliseconds.
        uint64_t digits = 0, scale = 1;
        for (const char* f = fraction; *f >= '0' && *f <= '9' && scale < 1000000000ull; ++f)
        {
            digits = digits * 10 + uint64_t(*f - '0');
            scale *= 10;
        }
        // The scale grows with each digit, so leading zeros count: "5" gives 5 * 1000 / 10 = 500,
        // and "0625" gives 625 * 1000 / 10000 = 62, rounded down.
        fractionMs = digits * 1000 / scale;
    }
    uint64_t total = uint64_t(KyStringUtils::ToUInt(seconds)) * 1000 + fractionMs;
    static const uint64_t kUnits[3] = {60000, 3600000, 0};
    // Walks from the part before the seconds back to the first, so a lone prefix means minutes and
    // hours appear only with three parts.
    for (int32_t i = count - 2, unit = 0; i >= 0; --i, ++unit)
    {
        char part[32] = {};
        if (lengths[i] >= sizeof(part))
            return false;
        std::memcpy(part, parts[i], lengths[i]);
        total += uint64_t(KyStringUtils::ToUInt(part)) * kUnits[unit];
    }
    // The sum is kept in 64 bits so that a time too large for the result is detected here instead
    // of wrapping.
    if (total > 0xFFFFFFFFull)
        return false;
    ms = uint32_t(total);
    return true;
}

// Appends one line in file order; sorting and missing ends are left to Finalize. Unknown child
// elements are ignored, and a bad time or empty text fails the line. An unknown type only warns
// and keeps the type the line has.
bool KySubtitleXMLParser::ParseSubtitle(const tinyxml2::XMLElement* element, KySubtitleTrack& track)
{
    static const char* const kFunction = "KySubtitleXMLParser::ParseSubtitle";
    KySubtitleLine line;
    for (const tinyxml2::XMLElement* child = element->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement())
    {
        const KyHash name(child->Name());
        const char* text = child->GetText();
        if (name == kStartTime)
        {
            if (!ParseTime(text, line.m_start))
            {
                KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to parse start time");
                return false;
            }
        }
        else if (name == kEndTime)
        {
            if (!ParseTime(text, line.m_end))
            {
                KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to parse end time");
                return false;
            }
        }
        else if (name == kText)
        {
            if (text == nullptr || text[0] == '\0')
            {
                KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to parse subtitle text");
                return false;
            }
            line.m_text = text;
        }
        else if (name == kType)
        {
            const char* type = text != nullptr ? text : "";
            if (std::strcmp(type, "subtitle") == 0)
                line.m_type = kSubtitleTypeSubtitle;
            else if (std::strcmp(type, "closedcaption") == 0)
                line.m_type = kSubtitleTypeClosedCaption;
            else if (std::strcmp(type, "none") == 0)
                line.m_type = kSubtitleTypeNone;
            else
                KyLog(kLogWarning, g_logChannelDefault, kFunction, "Invalid subtitle type: %s", type);
        }
    }
    track.m_lines.push_back(line);
    return true;
}

bool KySubtitleXMLParser::LoadSubtitles(const char* fileName, KySubtitleTrack& track)
{
    static const char* const kFunction = "KySubtitleXMLParser::LoadSubtitles";
    // Set first because the error messages below print it, also when fileName is null.
    track.m_name = fileName != nullptr ? fileName : "";
    const KyHash hash = KyResourceManager::CalculateResourceNameHash(fileName);
    KyStringFixed<256> path;
    uint32_t offset = 0, size = 0;
    // Only the existence of the file matters here; path, offset and size are not used afterwards.
    // The check lets the log tell a missing file from one that fails to parse.
    if (!hash.IsValid() || !KyResourceManager::GetInstance()->FindResourceFile(hash, path, offset, size))
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "failed to find resource %s", track.m_name.CStr());
        return false;
    }
    KyXMLDocument document;
    if (document.LoadFromResource(hash) != tinyxml2::XML_SUCCESS)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "failed to load '%s'", track.m_name.CStr());
        return false;
    }
    const tinyxml2::XMLElement* root = document.FirstChildElement("subtitles");
    if (root == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Could not parse XML");
        return false;
    }
    for (const tinyxml2::XMLElement* line = root->FirstChildElement("line"); line != nullptr;
         line = line->NextSiblingElement("line"))
    {
        if (!ParseSubtitle(line, track))
        {
            KyLog(kLogError, g_logChannelDefault, kFunction, "Error parsing subtitles in file, %s",
                  track.m_name.CStr());
            // One bad line rejects the whole file, so the lines already read are dropped.
            track.Clear();
            return false;
        }
    }
    track.Finalize();
    return true;
}

// --- Manager ---------------------------------------------------------------

KySubtitleHandle KySubtitleManager::LoadSubtitles(const char* fileName)
{
    // A slot that is loading stays reserved, so two videos started together
    // each keep their own track.
    for (int32_t i = 0; i < kMaxTracks; ++i)
    {
        KySubtitleTrack& track = m_tracks[i];
        if (track.m_valid || m_reserved[i])
            continue;
        // The slot must carry its serial and reservation before the job is queued, since
        // AddSubtitles checks both on completion.
        track.m_index = i;
        track.m_serial = m_nextSerial++;
        m_reserved[i] = true;
        const KySubtitleHandle handle{i, track.m_serial};
        KyAsyncResourceCreator* creator = KyAsyncResourceCreator::GetInstance();
        if (!creator->QueueTask(creator->GetDefaultQueue(), new LoadSubtitlesCreator(this, i, track.m_serial),
                                fileName))
        {
            // Without a queued job the slot must not stay reserved, or later loads would keep
            // skipping it.
            m_reserved[i] = false;
            return KySubtitleHandle();
        }
        return handle;
    }
    KyLog(kLogError, g_logChannelDefault, "KySubtitleManager::LoadSubtitles",
          "Cannot play more than 16 subtitles at once.");
    return KySubtitleHandle();
}

void KySubtitleManager::AddSubtitles(KySubtitleTrack& track, int32_t index, int32_t serial, bool parsed)
{
    if (index < 0 || index >= kMaxTracks)
        return;
    KySubtitleTrack& slot = m_tracks[index];
    // A job whose slot was released, or reserved again under another serial, is not ours and must
    // leave the newer reservation standing.
    const bool ours = m_reserved[index] && slot.m_serial == serial;
    if (ours)
        m_reserved[index] = false;
    // A failed load has freed its slot by now; its handle simply finds no track.
    if (!parsed)
        return;
    if (slot.m_valid || !ours)
    {
        // Released while loading, or taken by a newer load: the file is dropped.
        if (slot.m_valid)
            KyLog(kLogError, g_logChannelDefault, "KySubtitleManager::AddSubtitles", "Trying to replace valid subtitles");
        return;
    }
    slot.m_name = track.m_name;
    // Swapping hands over the list without copying the lines.
    slot.m_lines.swap(track.m_lines);
    slot.m_time = track.m_time;
    slot.m_valid = track.m_valid;
    slot.m_index = index;
    slot.m_serial = serial;
}

// Resolves a handle to its installed track. Loading, released and reused slots give null, which
// lets callers hold on to a handle without tracking the slot's state.
KySubtitleTrack* KySubtitleManager::Find(const KySubtitleHandle& handle)
{
    if (handle.m_index < 0 || handle.m_index >= kMaxTracks)
        return nullptr;
    KySubtitleTrack& track = m_tracks[handle.m_index];
    if (!track.m_valid || track.m_index != handle.m_index || track.m_serial != handle.m_serial)
        return nullptr;
    return &track;
}

const KySubtitleTrack* KySubtitleManager::FindTrack(const KySubtitleHandle& handle) const
{
    // The cast is sound because Find itself changes nothing.
    return const_cast<KySubtitleManager*>(this)->Find(handle);
}

void KySubtitleManager::ReleaseSubtitles(const KySubtitleHandle& handle)
{
    if (KySubtitleTrack* track = Find(handle))
    {
        track->Clear();
        return;
    }
    // A track still loading: its file is dropped when it arrives.
    if (handle.m_index >= 0 && handle.m_index < kMaxTracks && m_reserved[handle.m_index] &&
        m_tracks[handle.m_index].m_serial == handle.m_serial)
    {
        m_reserved[handle.m_index] = false;
        // Clearing the serial as well as the reservation stops both the handle and the arriving
        // job from matching this slot.
        m_tracks[handle.m_index].m_serial = -1;
    }
}

void KySubtitleManager::SetSubtitleTime(const KySubtitleHandle& handle, uint32_t ms)
{
    if (KySubtitleTrack* track = Find(handle))
        track->SetTime(ms);
}

void KySubtitleManager::RenderSubtitles(KyRenderer* renderer, KyRenderContext* context,
                                        const Math::KyVector2& position, const Math::KyVector2& size,
                                        const KySubtitleHandle& handle)
{
    if (m_displayMode == 0 || handle.m_index == -1)
        return;
    KySubtitleTrack* track = Find(handle);
    if (track == nullptr)
        return;
    // Layout filters by the track's own mode, so the manager's current one is copied in before
    // each layout.
    track->m_displayMode = m_displayMode;
    std::vector<KySubtitleTextDraw> draws;
    track->Layout(position, size, draws);
    if (m_drawer == nullptr)
        return;
    for (KySubtitleTextDraw& draw : draws)
    {
        // Until this point m_text is the line's text from the file, used as the key. When the
        // localiser has nothing for it, the key itself is drawn.
        const char* text = m_localiser != nullptr ? m_localiser(m_localiserObject, draw.m_text) : nullptr;
        if (text != nullptr)
            draw.m_text = text;
        m_drawer(m_drawerObject, renderer, context, draw);
    }
}

void KySubtitleManager::Tick(float)
{
    // A file without any lines still yields a valid track; clearing it here frees the slot, and
    // its handle stops resolving.
    for (KySubtitleTrack& track : m_tracks)
    {
        if (track.m_valid && track.m_lines.empty())
            track.Clear();
    }
}
