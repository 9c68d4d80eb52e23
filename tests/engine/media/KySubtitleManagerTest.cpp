/*
 * Checks subtitle loading, timing and drawing, from the time text in a file to the draw calls for
 * a given moment. The fixture writes small XML files, scans them, loads them through the
 * asynchronous resource creator and waits for it, then sets a track's time and renders it with a
 * recorder in place of real text drawing. A handle pairs a slot index with a serial number, and
 * the slot tests show how a slot is held while loading, freed and given out again.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "engine/media/KySubtitleManager.h"
#include "engine/resource/KyAsyncResourceCreator.h"
#include "engine/resource/KyResourceManager.h"
#include "engine/resource/KyResourceTestSupport.h"

namespace
{
struct Drawn
{
    std::string text;
    float x, y;
    uint32_t color;
    bool outline;
};

// Serves as the manager's text drawer. object is the pointer given to SetTextDrawer, here a vector
// of Drawn. The braces fill Drawn by position, so its field order has to match.
void Record(void* object, KyRenderer*, KyRenderContext*, const KySubtitleTextDraw& draw)
{
    static_cast<std::vector<Drawn>*>(object)->push_back(
        {draw.m_text, draw.m_anchor.x, draw.m_anchor.y, draw.m_color, draw.m_outline});
}

// An empty start, end or type leaves the element out altogether, so the parser's defaults apply;
// the text element is written even when empty.
std::string Line(const std::string& start, const std::string& end, const std::string& text,
                 const std::string& type = "")
{
    std::string xml = "<line>";
    if (!start.empty())
        xml += "<starttime>" + start + "</starttime>";
    if (!end.empty())
        xml += "<endtime>" + end + "</endtime>";
    xml += "<text>" + text + "</text>";
    if (!type.empty())
        xml += "<type>" + type + "</type>";
    return xml + "</line>";
}

class KySubtitleManagerTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        KyAsyncResourceCreator::DestroyInstance();
        KyResourceManager::DestroyInstance();
    }
    void Write(const std::string& name, const std::string& body) { m_data.Write(name, body); }
    void Scan() { KyResourceManager::GetInstance()->ScanForResources(m_data.Path().c_str(), m_data.Path().c_str(), 0); }
    // Waits for the load to finish, so the track is settled on return. Checks on tracks still
    // loading call LoadSubtitles directly.
    KySubtitleHandle Load(const std::string& name)
    {
        const KySubtitleHandle handle = m_manager.LoadSubtitles(name.c_str());
        KyAsyncResourceCreator::GetInstance()->WaitUntilIdle();
        return handle;
    }
    // The recorder writes into a local vector, so it has to be taken out again before returning; a
    // later render would otherwise write through a dangling pointer.
    std::vector<Drawn> DrawAt(const KySubtitleHandle& handle, uint32_t ms)
    {
        std::vector<Drawn> drawn;
        m_manager.SetTextDrawer(&drawn, &Record);
        m_manager.SetSubtitleTime(handle, ms);
        m_manager.RenderSubtitles(nullptr, nullptr, Math::KyVector2(100, 50), Math::KyVector2(400, 200), handle);
        m_manager.SetTextDrawer(nullptr, nullptr);
        return drawn;
    }
    std::vector<std::string> TextsAt(const KySubtitleHandle& handle, uint32_t ms)
    {
        std::vector<std::string> texts;
        for (const Drawn& d : DrawAt(handle, ms))
            if (!d.outline)
                texts.push_back(d.text);
        return texts;
    }

    KyResourceLogCapture m_log;
    KyTempFolder m_data;
    KySubtitleManager m_manager;
};
}  // namespace

// Parts count from the right as seconds, minutes and hours: 1:02.5 is 60 + 2.5 s = 62500 ms, and
// digits past the millisecond are dropped. 4294967.2951 s gives 4294967295 ms, the largest 32-bit
// value; 4294967296 s and 99999999 hours exceed it and are refused, not wrapped. An empty text is
// valid and means 0.
TEST(KySubtitleTimeTest, TimeTexts)
{
    struct Case
    {
        const char* text;
        bool ok;
        uint32_t ms;
    };
    const Case cases[] = {
        {"1:02.5", true, 62500},     {"0:01:02", true, 62000},  {"2", true, 2000},
        {"1.25", true, 1250},        {"0.123456789", true, 123}, {"1:00:00.001", true, 3600001},
        {"1:2:3:4", false, 0},       {"1.2.3", false, 0},        {"", true, 0},
        {"99999999:00:00", false, 0}, {"4294967296", false, 0},  {"4294967.2951", true, 4294967295u},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    // Oversized parts are refused, not cut.
    const std::string longFraction = "1." + std::string(80, '5');
    all.push_back({longFraction.c_str(), false, 0});
    for (const Case& c : all)
    {
        // No case expects 77, so the empty text has to write its 0 instead of leaving ms alone.
        uint32_t ms = 77;
        EXPECT_EQ(KySubtitleXMLParser::ParseTime(c.text, ms), c.ok) << c.text;
        if (c.ok)
        {
            EXPECT_EQ(ms, c.ms) << c.text;
        }
    }
}

TEST_F(KySubtitleManagerTest, LinesAreSortedAndGivenTheirEnds)
{
    Write("subtitles/a.xml", "<subtitles>" + Line("3", "", "third") + Line("0", "", "first") +
                                 Line("0.15", "", "second") + Line("6", "", "last") + "</subtitles>");
    Scan();
    const KySubtitleHandle handle = Load("subtitles\\a.xml");
    const KySubtitleTrack* track = m_manager.FindTrack(handle);
    ASSERT_NE(track, nullptr);
    std::vector<std::pair<uint32_t, uint32_t>> times;
    for (const KySubtitleLine& line : track->m_lines)
        times.push_back({line.m_start, line.m_end});
    // Without an end time a line stops 200 ms before the next start: 3000 - 200 = 2800 and 6000 -
    // 200 = 5800. The first would end at 150 - 200, before its own start, so it ends at 0 and does
    // not show. The last has no successor and gets 6000 + 5000 = 11000.
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {{0, 0}, {150, 2800}, {3000, 5800}, {6000, 11000}};
    EXPECT_EQ(times, expected) << "150 ms after the first line leaves it no time; the last lasts 5 s";
    m_manager.SetDisplayMode(1);
    EXPECT_EQ(TextsAt(handle, 0), std::vector<std::string>{});
    // A line shows up to but not including its end, hence the checks at 2799 and 2800.
    EXPECT_EQ(TextsAt(handle, 2799), std::vector<std::string>{"second"});
    EXPECT_EQ(TextsAt(handle, 2800), std::vector<std::string>{});
    EXPECT_EQ(TextsAt(handle, 10999), std::vector<std::string>{"last"});
    EXPECT_EQ(TextsAt(handle, 11000), std::vector<std::string>{});
}

// At 2000 ms all four lines are active. Mode 2 admits captions, so the two earliest, 'one' and
// 'cc', take the two places. Mode 1 drops captions before the limit is applied, which lets 'two'
// move up.
TEST_F(KySubtitleManagerTest, TwoLinesAtMostPlacedBelowEachOtherAndDisplayModesFilterTypes)
{
    Write("subtitles/b.xml", "<subtitles>" + Line("0", "10", "one") + Line("0.5", "10", "cc", "closedcaption") +
                                 Line("1", "10", "two") + Line("1.5", "10", "three") + "</subtitles>");
    Scan();
    const KySubtitleHandle handle = Load("subtitles/b.xml");
    m_manager.SetDisplayMode(2);
    const std::vector<Drawn> drawn = DrawAt(handle, 2000);
    ASSERT_EQ(drawn.size(), 4u) << "two lines, each an outline pass and a text pass";
    EXPECT_EQ(drawn[0].text, "one");
    EXPECT_TRUE(drawn[0].outline);
    EXPECT_EQ(drawn[0].color, 0x000000FFu);
    EXPECT_EQ(drawn[1].color, 0xFFFFFFFFu);
    // The anchor is relative to the area passed in: x = 100 + 200 = 300 and y = 50 + 160 = 210.
    // The second line sits a tenth of the height lower, at 230.
    EXPECT_FLOAT_EQ(drawn[1].x, 100 + 0.5f * 400);
    EXPECT_FLOAT_EQ(drawn[1].y, 50 + 0.8f * 200);
    EXPECT_EQ(drawn[3].text, "cc");
    EXPECT_FLOAT_EQ(drawn[3].y, 50 + 0.8f * 200 + 0.1f * 200);

    m_manager.SetDisplayMode(1);
    EXPECT_EQ(TextsAt(handle, 2000), (std::vector<std::string>{"one", "two"})) << "captions hidden";
    m_manager.SetDisplayMode(0);
    EXPECT_TRUE(DrawAt(handle, 2000).empty());
    m_manager.SetDisplayMode(3);
    EXPECT_TRUE(DrawAt(handle, 2000).empty());
}

TEST_F(KySubtitleManagerTest, SixteenTracksAtMostAndStaleHandlesIgnored)
{
    Write("subtitles/c.xml", "<subtitles>" + Line("0", "5", "x") + "</subtitles>");
    Scan();
    std::vector<KySubtitleHandle> handles;
    // Loaded without waiting: the limit has to count tracks that are still loading, or a
    // seventeenth request would get through before the files arrive.
    for (int i = 0; i < 16; ++i)
        handles.push_back(m_manager.LoadSubtitles("subtitles/c.xml"));
    EXPECT_EQ(handles[15].m_index, 15) << "a loading track keeps its slot";
    const KySubtitleHandle extra = m_manager.LoadSubtitles("subtitles/c.xml");
    EXPECT_EQ(extra.m_index, -1);
    EXPECT_EQ(extra.m_serial, -1);
    EXPECT_TRUE(m_log.Has(kLogError, "Cannot play more than 16 subtitles at once."));
    KyAsyncResourceCreator::GetInstance()->WaitUntilIdle();
    for (const KySubtitleHandle& h : handles)
        EXPECT_NE(m_manager.FindTrack(h), nullptr);
    EXPECT_EQ(m_manager.LoadSubtitles("subtitles/c.xml").m_index, -1) << "sixteen valid tracks";

    // The next load reuses slot 3 under a new serial. Since the index is the same again, the
    // serial alone tells the old handle from the new one.
    m_manager.ReleaseSubtitles(handles[3]);
    EXPECT_EQ(m_manager.FindTrack(handles[3]), nullptr);
    const KySubtitleHandle again = Load("subtitles/c.xml");
    EXPECT_EQ(again.m_index, 3);
    EXPECT_NE(again.m_serial, handles[3].m_serial);
    m_manager.ReleaseSubtitles(handles[3]);
    EXPECT_NE(m_manager.FindTrack(again), nullptr) << "the old handle no longer names the slot";

    // Released while still loading: the file is dropped when it arrives.
    m_manager.ReleaseSubtitles(again);
    const KySubtitleHandle early = m_manager.LoadSubtitles("subtitles/c.xml");
    m_manager.ReleaseSubtitles(early);
    KyAsyncResourceCreator::GetInstance()->WaitUntilIdle();
    EXPECT_EQ(m_manager.FindTrack(early), nullptr);
    EXPECT_FALSE(m_manager.GetTrack(early.m_index).m_valid);
}

TEST_F(KySubtitleManagerTest, BrokenFilesLeaveTheSlotFreeWithTheirMessage)
{
    // An empty body means the file is not written at all, which makes the missing-resource case.
    struct Case
    {
        std::string file;
        std::string body;
        std::vector<std::string> messages;
    };
    const std::vector<Case> cases = {
        {"missing.xml", "", {"failed to find resource subtitles/missing.xml"}},
        {"cut.xml", "<subtitles><line><starttime>1", {"failed to load 'subtitles/cut.xml'"}},
        {"root.xml", "<lines/>", {"Could not parse XML"}},
        {"four.xml", "<subtitles>" + Line("1:2:3:4", "", "x") + "</subtitles>",
         {"Failed to parse start time", "Error parsing subtitles in file, subtitles/four.xml"}},
        {"end.xml", "<subtitles>" + Line("1", "1..2", "x") + "</subtitles>", {"Failed to parse end time"}},
        {"text.xml", "<subtitles><line><text></text></line></subtitles>", {"Failed to parse subtitle text"}},
    };
    for (const Case& c : cases)
        if (!c.body.empty())
            Write("subtitles/" + c.file, c.body);
    Scan();
    for (const Case& c : cases)
    {
        const KySubtitleHandle handle = Load("subtitles/" + c.file);
        EXPECT_EQ(m_manager.FindTrack(handle), nullptr) << c.file;
        for (const std::string& message : c.messages)
            EXPECT_TRUE(m_log.Has(kLogError, message)) << c.file << ": " << message;
    }
    // After six failures the next handle still gets slot 0; a slot left occupied would push the
    // index up.
    EXPECT_EQ(Load("subtitles/missing.xml").m_index, 0) << "failed loads free their slot";

    // An unknown type keeps the line with the type read so far.
    Write("subtitles/type.xml", "<subtitles>" + Line("0", "1", "x", "closedcaption") +
                                    "<line><type>closedcaption</type><type>shout</type><text>y</text></line>"
                                    "</subtitles>");
    Scan();
    const KySubtitleHandle typed = Load("subtitles/type.xml");
    ASSERT_NE(m_manager.FindTrack(typed), nullptr);
    EXPECT_TRUE(m_log.Has(kLogWarning, "Invalid subtitle type: shout"));
    EXPECT_EQ(m_manager.FindTrack(typed)->m_lines.back().m_type, kSubtitleTypeClosedCaption);
}

// Having no lines is not a parse error, so the handle resolves at first. It goes stale with the
// next Tick without any release, and a caller that keeps such a handle has to expect that.
TEST_F(KySubtitleManagerTest, AFileWithoutLinesIsInstalledAndFreedByTheNextTick)
{
    Write("subtitles/empty.xml", "<subtitles/>");
    Scan();
    const KySubtitleHandle handle = Load("subtitles/empty.xml");
    EXPECT_NE(m_manager.FindTrack(handle), nullptr);
    m_manager.Tick(0.016f);
    EXPECT_EQ(m_manager.FindTrack(handle), nullptr);
}
