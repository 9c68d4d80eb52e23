/*
 * Sends messages through KyLog and checks what comes out at the other end: in listeners that
 * record or count, in a log file, or on captured stdout. Tests on the shared manager use a fixture
 * that saves its state, opens the masks and levels, and restores them afterwards, so each test
 * narrows just the filter it is about. The formatter is called directly, and its lines are matched
 * with regular expressions because they carry the time and the thread id. Several tests rely on
 * the manager calling listeners in address order, and on locals being unregistered before they go
 * out of use.
 */
#include "engine/core/KyLog.h"
#include "engine/core/KyFileLogger.h"

#include <gtest/gtest.h>
#include <printf.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
// One delivered message, held as copies so a test can inspect it after the logging call that
// passed the pointers has returned.
struct Received
{
    int32_t level;
    int32_t channelId;
    std::string prefix;    // "<null>" when none was passed
    std::string function;  // "<null>" when none was passed
    std::string text;
};

// Keeps messages in arrival order, so tests can check sequence as well as content. It has no lock
// of its own.
class RecordingListener : public KyLogListener
{
public:
    void OnLogMessage(int32_t level, const KyLogChannel& channel, const char* prefix, const char* function,
                      const char* text) override
    {
        // A std::string cannot be built from a null pointer, so an absent prefix or function is
        // stored as a marker. That also keeps null apart from an empty string. The text gets no
        // such check and must not be null.
        m_messages.push_back({level, channel.m_id, prefix ? prefix : "<null>", function ? function : "<null>",
                              text});
    }
    std::vector<Received> m_messages;
};

// The manager is one per process: every test leaves its masks, level flags and
// listeners as it found them.
class KyLogManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_manager = KySingleton<KyLogManager>::GetInstance();
        m_savedChannelMask = m_manager->GetChannelMask();
        m_savedErrorsOfEveryChannel = m_manager->GetErrorsOfEveryChannel();
        // With this on, errors would pass the masks and spoil the tests that expect a mask to drop
        // them.
        m_manager->SetErrorsOfEveryChannel(false);
        // All levels are saved before the second loop overwrites them; TearDown depends on these
        // values.
        for (int32_t level = 0; level < KyLogManager::kNumLevels; ++level)
        {
            m_savedLevelMasks[level] = m_manager->GetLevelMask(level);
            m_savedLevelEnabled[level] = m_manager->IsLevelEnabled(level);
        }
        // All 64 bits set admits each channel that has a bit, so whatever a test then drops was
        // dropped by the filter it set itself.
        m_manager->SetChannelMask(~uint64_t(0));
        for (int32_t level = 0; level < KyLogManager::kNumLevels; ++level)
        {
            m_manager->SetLevelMask(level, ~uint64_t(0));
            m_manager->SetLevelEnabled(level, true);
        }
    }

    void TearDown() override
    {
        // Unregistering comes first because the listeners are usually locals of the test body,
        // which has ended by now. Entries that a test already removed are still in the list;
        // removing those again does nothing.
        for (KyLogListener* listener : m_added)
            m_manager->RemoveListener(listener);
        m_manager->SetChannelMask(m_savedChannelMask);
        m_manager->SetErrorsOfEveryChannel(m_savedErrorsOfEveryChannel);
        for (int32_t level = 0; level < KyLogManager::kNumLevels; ++level)
        {
            m_manager->SetLevelMask(level, m_savedLevelMasks[level]);
            m_manager->SetLevelEnabled(level, m_savedLevelEnabled[level]);
        }
    }

    // Registers through the fixture so that TearDown also unregisters, even when an ASSERT leaves
    // the test early. A direct AddListener call gets no such cleanup.
    void Add(KyLogListener* listener, uint64_t mask)
    {
        m_manager->AddListener(listener, mask);
        m_added.push_back(listener);
    }

    KyLogManager* m_manager = nullptr;
    std::vector<KyLogListener*> m_added;
    uint64_t m_savedChannelMask = 0;
    bool m_savedErrorsOfEveryChannel = false;
    uint64_t m_savedLevelMasks[KyLogManager::kNumLevels] = {};
    bool m_savedLevelEnabled[KyLogManager::kNumLevels] = {};
};

TEST(KyLogChannelTest, ProgramChannelsHaveRegistrationOrderIds)
{
    // The row number is the expected id, so the order of rows matters. "Flash Parser" is row 3: id
    // 3, bit 1 << 3 = 8.
    const struct
    {
        const KyLogChannel* channel;
        const char* name;
    } kCases[] = {
        {&g_logChannelAudio, "Audio"},          {&g_logChannelDefault, "Default"},
        {&g_logChannelFile, "File"},            {&g_logChannelFlashParser, "Flash Parser"},
        {&g_logChannelFlashScript, "Flash Script"}, {&g_logChannelFlashTrace, "Flash Trace"},
        {&g_logChannelInput, "Input"},          {&g_logChannelMemory, "Memory"},
        {&g_logChannelNetwork, "Network"},      {&g_logChannelProfiler, "Profiler"},
        {&g_logChannelRendering, "Rendering"},  {&g_logChannelStartup, "Startup"},
        {&g_logChannelSystem, "System"},
    };
    // The bound equals the number of rows above and has to change with them.
    for (int32_t i = 0; i < 13; ++i)
    {
        SCOPED_TRACE(kCases[i].name);
        EXPECT_EQ(kCases[i].channel->m_id, i);
        EXPECT_STREQ(kCases[i].channel->m_name.CStr(), kCases[i].name);
        EXPECT_EQ(kCases[i].channel->Bit(), uint64_t(1) << i);
    }
}

TEST(KyLogChannelTest, SameNameSharesIdAndNewNameAppends)
{
    const KyLogChannel rendering("Rendering");
    EXPECT_EQ(rendering.m_id, g_logChannelRendering.m_id);

    const KyLogChannel first("KyLogTest extra channel");
    const KyLogChannel second("KyLogTest extra channel");
    // The check is "at least 13" and not "equal to 13" because other tests also construct channels
    // with new names, and may have run earlier in the same process.
    EXPECT_GE(first.m_id, 13);
    EXPECT_EQ(first.m_id, second.m_id);
    // Names are case sensitive.
    const KyLogChannel other("kylogtest extra channel");
    EXPECT_NE(other.m_id, first.m_id);
}

TEST_F(KyLogManagerTest, ManagerMaskRestrictedToStartupDropsOtherChannels)
{
    RecordingListener listener;
    Add(&listener, ~uint64_t(0));
    // The listener accepts all channels, so the Rendering message below can be stopped only by the
    // manager's own mask.
    m_manager->SetChannelMask(g_logChannelStartup.Bit());

    KyLog(kLogWarning, g_logChannelRendering, "KyRenderer::Draw", "dropped %d", 1);
    KyLog(kLogStatus, g_logChannelStartup, "KyEngine::Initialize", "kept %d %s", 2, "ok");

    ASSERT_EQ(listener.m_messages.size(), 1u);
    const Received& message = listener.m_messages[0];
    EXPECT_EQ(message.level, kLogStatus);
    EXPECT_EQ(message.channelId, g_logChannelStartup.m_id);
    // KyLog has no prefix parameter, so the listener sees null here. A prefix goes in through
    // Print, as a later test does.
    EXPECT_EQ(message.prefix, "<null>");
    EXPECT_EQ(message.function, "KyEngine::Initialize");
    EXPECT_EQ(message.text, "kept 2 ok");

    m_manager->EnableChannel(g_logChannelRendering);
    // Enabling adds a bit and keeps the others: Startup has id 11 and Rendering id 10, so the mask
    // becomes 2048 | 1024 = 3072.
    EXPECT_EQ(m_manager->GetChannelMask(), g_logChannelStartup.Bit() | g_logChannelRendering.Bit());
    KyLog(kLogWarning, g_logChannelRendering, "KyRenderer::Draw", "now admitted");
    EXPECT_EQ(listener.m_messages.size(), 2u);
}

TEST_F(KyLogManagerTest, EachListenerGetsOnlyItsChannels)
{
    RecordingListener startupOnly;
    RecordingListener all;
    Add(&startupOnly, g_logChannelStartup.Bit());
    Add(&all, ~uint64_t(0));

    // Even an error respects the listener's mask here, because SetUp turned errors of every
    // channel off. Only the second listener gets it.
    KyLog(kLogError, g_logChannelDefault, "A::B", "default");
    KyLog(kLogStatus, g_logChannelStartup, "A::B", "startup");

    ASSERT_EQ(startupOnly.m_messages.size(), 1u);
    EXPECT_EQ(startupOnly.m_messages[0].text, "startup");
    EXPECT_EQ(all.m_messages.size(), 2u);
}

// What a program that shows only its start-up channel gets with errors of
// every channel on: each listener every channel's errors (whatever the
// manager's, the level's and its own masks), the rest as the masks say; a
// switched-off error level stays off.
TEST_F(KyLogManagerTest, ErrorsOfEveryChannelPassEveryMask)
{
    RecordingListener startupOnly;
    Add(&startupOnly, g_logChannelStartup.Bit());
    // The manager's mask, the error level's mask and the listener's mask now all lack Default and
    // Network, so an error from those channels arrives only if it passes all three.
    m_manager->SetChannelMask(g_logChannelStartup.Bit());
    m_manager->SetLevelMask(kLogError, g_logChannelStartup.Bit());

    KyLog(kLogError, g_logChannelDefault, "A::B", "dropped while off");
    m_manager->SetErrorsOfEveryChannel(true);
    KyLog(kLogError, g_logChannelDefault, "A::B", "default error");
    KyLog(kLogError, g_logChannelNetwork, "A::B", "network error");
    // The exception covers the error level alone: a warning on the same channel is still held back
    // by the masks.
    KyLog(kLogWarning, g_logChannelDefault, "A::B", "warning stays out");
    KyLog(kLogStatus, g_logChannelStartup, "A::B", "startup status");
    // The level switch is stronger than the exception, so the last error must not arrive.
    m_manager->SetLevelEnabled(kLogError, false);
    KyLog(kLogError, g_logChannelDefault, "A::B", "error level off");

    std::vector<std::string> texts;
    for (const Received& message : startupOnly.m_messages)
        texts.push_back(message.text);
    // Comparing the whole list checks the order and the absence of the three dropped messages in
    // one step.
    EXPECT_EQ(texts, (std::vector<std::string>{"default error", "network error", "startup status"}));
}

TEST_F(KyLogManagerTest, LevelFlagAndLevelMaskFilter)
{
    RecordingListener listener;
    Add(&listener, ~uint64_t(0));

    m_manager->SetLevelEnabled(kLogDebug, false);
    // A level mask narrows one level only. Default is now closed to warnings but stays open to
    // errors, which the last message below shows.
    m_manager->SetLevelMask(kLogWarning, g_logChannelAudio.Bit());

    KyLog(kLogDebug, g_logChannelDefault, "A::B", "debug off");
    KyLog(kLogWarning, g_logChannelDefault, "A::B", "warning not in level mask");
    KyLog(kLogWarning, g_logChannelAudio, "A::B", "warning in level mask");
    KyLog(kLogError, g_logChannelDefault, "A::B", "error unaffected");

    ASSERT_EQ(listener.m_messages.size(), 2u);
    EXPECT_EQ(listener.m_messages[0].text, "warning in level mask");
    EXPECT_EQ(listener.m_messages[1].text, "error unaffected");
}

TEST_F(KyLogManagerTest, LevelsOutsideTheFourAreDropped)
{
    RecordingListener listener;
    Add(&listener, ~uint64_t(0));
    // 4 is the first value above the valid levels 0 to 3 and -1 the first below. Masks and level
    // flags are all open, so only a range check can drop these; without one the level would index
    // outside the per-level data.
    KyLog(4, g_logChannelDefault, "A::B", "four");
    KyLog(-1, g_logChannelDefault, "A::B", "minus one");
    KyLog(1000, g_logChannelDefault, "A::B", "large");
    EXPECT_TRUE(listener.m_messages.empty());
}

TEST_F(KyLogManagerTest, ChannelBeyondRegistryIsNeverAdmitted)
{
    RecordingListener listener;
    Add(&listener, ~uint64_t(0));
    KyLogChannel overflow("overflow");
    // Id 64 is one past the last bit of a 64-bit mask, and shifting a 64-bit value by 64 is
    // undefined in C++. Bit() therefore has to give 0, which matches no mask, not even one with
    // all bits set.
    overflow.m_id = 64;
    EXPECT_EQ(overflow.Bit(), 0u);
    KyLog(kLogError, overflow, "A::B", "never");
    EXPECT_TRUE(listener.m_messages.empty());
}

TEST_F(KyLogManagerTest, AddTwiceKeepsFirstMaskAndRemoveIsSafe)
{
    RecordingListener listener;
    Add(&listener, g_logChannelStartup.Bit());
    // Were the mask replaced, the Default message would arrive as well; were the listener
    // registered twice, "once" would arrive twice. Either way the count below would be 2 instead
    // of 1.
    m_manager->AddListener(&listener, ~uint64_t(0));

    KyLog(kLogStatus, g_logChannelDefault, "A::B", "not for this listener");
    KyLog(kLogStatus, g_logChannelStartup, "A::B", "once");
    ASSERT_EQ(listener.m_messages.size(), 1u);  // registered once, with the first mask

    RecordingListener never;
    m_manager->RemoveListener(&never);  // not registered: nothing happens
    m_manager->RemoveListener(&listener);
    KyLog(kLogStatus, g_logChannelStartup, "A::B", "after removal");
    EXPECT_EQ(listener.m_messages.size(), 1u);
}

// A conversion of our own, "%W", that counts how often the C library formats
// it: it shows whether the manager formatted a message at all. (Sanitizer
// builds note once that their printf check does not know it; that is all.)
std::atomic<int> g_countedConversions{0};

// Handler called by the C library for each "%W" it formats. Like any printf handler it returns the
// number of characters written, which the library adds to its total.
int PrintCountedConversion(FILE* stream, const struct printf_info*, const void* const*)
{
    g_countedConversions.fetch_add(1);
    return fprintf(stream, "W");
}

// Returning 0 tells the library that "%W" consumes no argument, so a call can use it without
// passing one.
int CountedConversionArguments(const struct printf_info*, size_t, int*, int*) { return 0; }

// Logs "counted %W" on the channel; true when the text was formatted. The
// format goes through a variable: the compiler's format check does not know "%W".
bool LogCountedWasFormatted(const KyLogChannel& channel)
{
    const std::string format = "counted %W";
    const int before = g_countedConversions.load();
    KyLog(kLogStatus, channel, "A::B", format.c_str());
    // Tests for a change and not for an increase of exactly one, so the answer holds however many
    // passes the manager needs to format a text.
    return g_countedConversions.load() != before;
}

TEST_F(KyLogManagerTest, MessageThatNoListenerTakesIsNotFormatted)
{
    // The registration applies to the whole process, so "%W" stays known to tests that run later.
    ASSERT_EQ(register_printf_specifier('W', PrintCountedConversion, CountedConversionArguments), 0);
    RecordingListener startupOnly;
    Add(&startupOnly, g_logChannelStartup.Bit());

    EXPECT_TRUE(LogCountedWasFormatted(g_logChannelStartup));
    // Manager and level masks are fully open, which leaves the listeners' masks as the only reason
    // to skip the formatting.
    EXPECT_FALSE(LogCountedWasFormatted(g_logChannelRendering)) << "every mask admits it, no listener takes it";
    ASSERT_EQ(startupOnly.m_messages.size(), 1u);
    EXPECT_EQ(startupOnly.m_messages[0].text, "counted W");

    // The channels taken follow the listeners as they come and go.
    RecordingListener rendering;
    Add(&rendering, g_logChannelRendering.Bit());
    EXPECT_TRUE(LogCountedWasFormatted(g_logChannelRendering));
    EXPECT_EQ(rendering.m_messages.size(), 1u);

    // Removal has to narrow the set of channels taken without losing those of the listeners that
    // stay: Rendering is skipped again while Startup is still formatted.
    m_manager->RemoveListener(&rendering);
    EXPECT_FALSE(LogCountedWasFormatted(g_logChannelRendering));
    EXPECT_TRUE(LogCountedWasFormatted(g_logChannelStartup)) << "the remaining listener still takes its channel";
    EXPECT_EQ(startupOnly.m_messages.size(), 2u);
    EXPECT_EQ(rendering.m_messages.size(), 1u);
}

TEST_F(KyLogManagerTest, PrefixAndLongTextsArriveWhole)
{
    RecordingListener listener;
    Add(&listener, ~uint64_t(0));
    // Long enough to overrun a modest fixed buffer. The "|00042" after it makes a cut at the end
    // visible: the whole text is 5000 + 6 = 5006 characters.
    const std::string longText(5000, 'x');
    // Print is called directly because it takes a prefix and also allows the function to be null.
    m_manager->Print(kLogStatus, g_logChannelFile, "Prefix", nullptr, "%s|%05d", longText.c_str(), 42);
    ASSERT_EQ(listener.m_messages.size(), 1u);
    EXPECT_EQ(listener.m_messages[0].prefix, "Prefix");
    EXPECT_EQ(listener.m_messages[0].function, "<null>");
    EXPECT_EQ(listener.m_messages[0].text, longText + "|00042");
}

// Listeners that log while handling a message or unregister themselves: the
// message must reach the listeners after them intact. The map orders listeners
// by address, so the array fixes their order.
class ReentrantListener : public RecordingListener
{
public:
    void OnLogMessage(int32_t level, const KyLogChannel& channel, const char* prefix, const char* function,
                      const char* text) override
    {
        // Recording comes before the nested call, so this listener stores the outer message ahead
        // of the nested one.
        RecordingListener::OnLogMessage(level, channel, prefix, function, text);
        // The nested message goes out on System, so it fails this channel test when it comes back
        // in. Without the test the listener would log from its own message without end. The nested
        // text is longer than "outer text", so a buffer shared by both calls would show as a
        // damaged outer text in later listeners.
        if (m_logNested && channel.m_id == g_logChannelDefault.m_id)
            KyLog(kLogStatus, g_logChannelSystem, "Nested::Call", "nested message %s", "with a long tail .........");
        // Unregisters in the middle of a dispatch, while the manager still has later listeners to
        // call.
        if (m_removeSelf && std::string(text) == "remove yourself")
            KySingleton<KyLogManager>::GetInstance()->RemoveListener(this);
    }
    bool m_logNested = false;
    bool m_removeSelf = false;
};

TEST_F(KyLogManagerTest, ListenerMayLogAndUnregisterDuringDispatch)
{
    ReentrantListener listeners[3];
    listeners[0].m_logNested = true;
    listeners[1].m_removeSelf = true;
    for (ReentrantListener& listener : listeners)
        Add(&listener, ~uint64_t(0));

    KyLog(kLogError, g_logChannelDefault, "Outer::Call", "outer text");
    for (const ReentrantListener& listener : listeners)
    {
        // One outer and one nested message each, including the listener that logged the nested
        // one.
        ASSERT_EQ(listener.m_messages.size(), 2u);
        // Listener 0 sees its own nested message after the outer one; the others
        // see the nested message first, then the outer text, unchanged.
        for (const Received& message : listener.m_messages)
        {
            if (message.channelId == g_logChannelDefault.m_id)
                EXPECT_EQ(message.text, "outer text");
            else
                EXPECT_EQ(message.text, "nested message with a long tail .........");
        }
    }

    // Startup does not trigger the nested call, so from here each message adds one entry per
    // registered listener.
    KyLog(kLogStatus, g_logChannelStartup, "A::B", "remove yourself");
    KyLog(kLogStatus, g_logChannelStartup, "A::B", "after");
    EXPECT_EQ(listeners[1].m_messages.back().text, "remove yourself");
    // Listener 2 follows the one that leaves, so it shows that the dispatch carries on past the
    // removal. Its four messages are outer, nested, "remove yourself" and "after"; listener 1
    // stops at three.
    EXPECT_EQ(listeners[2].m_messages.size(), 4u);
    EXPECT_EQ(listeners[2].m_messages.back().text, "after");
}

class CountingListener : public KyLogListener
{
public:
    void OnLogMessage(int32_t, const KyLogChannel&, const char*, const char*, const char* text) override
    {
        // Listeners run one at a time: a plain counter and a check of the text suffice.
        ++m_count;
        // rfind with position 0 can match only at the very start, which makes this a "starts with"
        // test.
        if (std::string(text).rfind("thread ", 0) != 0)
            ++m_bad;
    }
    int m_count = 0;
    int m_bad = 0;
};

TEST_F(KyLogManagerTest, ConcurrentLoggingDeliversEveryMessageWhole)
{
    CountingListener listener;
    Add(&listener, g_logChannelNetwork.Bit());
    constexpr int kThreads = 4;
    constexpr int kPerThread = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        // The thread number is captured by value because the loop goes on changing t while the
        // threads run.
        threads.emplace_back([t] {
            for (int i = 0; i < kPerThread; ++i)
                KyLog(kLogStatus, g_logChannelNetwork, "Worker::Run", "thread %d message %d", t, i);
        });
    }
    // Joining comes before the counters are read: it guarantees that the workers' writes are
    // finished and visible here. The expected total is 4 * 200 = 800.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(listener.m_count, kThreads * kPerThread);
    EXPECT_EQ(listener.m_bad, 0);
}

// ---------------------------------------------------------------------------

std::string Line(int32_t level, const KyLogChannel& channel, const char* prefix, const char* function,
                 const char* text)
{
    KyStringFixed<0> out;
    // FormatLine must replace what the string holds. If it appended, this text would stay in front
    // and the patterns that match a whole line would fail.
    out.Append("stale content");
    KyLogUtils::FormatLine(level, channel, prefix, function, text, out);
    return std::string(out.CStr(), static_cast<size_t>(out.Length()));
}

// Checks the shape of the time only, as in "2000-01-02 03:04:05", not its value.
const std::string kTimePattern = R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})";

TEST(KyLogFormatLineTest, FullLineLayout)
{
    const std::string line = Line(kLogError, g_logChannelDefault, "pre", "KyMemoryBlock::Alloc", "out of room");
    // regex_match has to cover the entire line, so stray text before or after the layout fails
    // too. The group picks out the thread id.
    const std::regex pattern("pre: " + kTimePattern + R"( \[Default\] \[tid: (\d+)\] \*ERROR\*: KyMemoryBlock::Alloc out of room\n)");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(line, match, pattern)) << line;
    // The id has to be that of the thread that called the formatter, which is this one.
    EXPECT_EQ(std::stoul(match[1].str()), static_cast<unsigned long>(gettid()));
}

// With a null prefix the line starts directly with the time. An empty text still leaves the space
// after the function name, and an unknown level loses its colon together with its word.
TEST(KyLogFormatLineTest, PartsThatMayBeLeftOut)
{
    const struct
    {
        int32_t level;
        const KyLogChannel* channel;
        const char* prefix;
        const char* function;
        const char* text;
        std::string expectedPattern;  // after the optional prefix and time
    } kCases[] = {
        // No prefix, no function; a text with its own newline gets no second one.
        {kLogStatus, &g_logChannelStartup, nullptr, nullptr, "ready\n", R"(\[Startup\] \[tid: \d+\] STATUS: ready\n)"},
        {kLogWarning, &g_logChannelFlashParser, nullptr, "P::Q", "w", R"(\[Flash Parser\] \[tid: \d+\] WARNING: P::Q w\n)"},
        {kLogDebug, &g_logChannelSystem, nullptr, "P::Q", "", R"(\[System\] \[tid: \d+\] DEBUG: P::Q \n)"},
        // Unknown levels have no level word.
        {7, &g_logChannelSystem, nullptr, nullptr, "x", R"(\[System\] \[tid: \d+\] x\n)"},
    };
    for (const auto& c : kCases)
    {
        const std::string line = Line(c.level, *c.channel, c.prefix, c.function, c.text);
        EXPECT_TRUE(std::regex_match(line, std::regex(kTimePattern + " " + c.expectedPattern))) << line;
    }
}

TEST(KyLogFormatLineTest, EmptyPrefixAndUnnamedChannel)
{
    // An empty channel name drops the brackets altogether. An empty prefix, unlike a null one,
    // still writes its ": ", so the line begins with a colon.
    const KyLogChannel unnamed("");
    const std::string line = Line(kLogStatus, unnamed, "", "F::G", "t");
    EXPECT_TRUE(std::regex_match(line, std::regex(": " + kTimePattern + R"( \[tid: \d+\] STATUS: F::G t\n)"))) << line;
}

TEST(KyLogFormatLineTest, OnlyTrailingNewlineCounts)
{
    // A newline inside the text does not count as the line's end, so one is still added after "b".
    EXPECT_EQ(Line(kLogStatus, g_logChannelDefault, nullptr, nullptr, "a\nb").back(), '\n');
    const std::string line = Line(kLogStatus, g_logChannelDefault, nullptr, nullptr, "a\nb");
    EXPECT_NE(line.find("a\nb\n"), std::string::npos);
    const std::string twice = Line(kLogStatus, g_logChannelDefault, nullptr, nullptr, "c\n\n");
    // The text already ends in a newline, so both are kept and no third is added; a third would
    // make the last three characters all newlines.
    EXPECT_EQ(twice.substr(twice.size() - 3), "c\n\n");
}

// ---------------------------------------------------------------------------

std::filesystem::path MakeTempDir(const char* tag)
{
    // The process id keeps test runs going on at the same time apart, and the tag keeps the tests
    // of one run apart.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("kylogtest-" + std::to_string(getpid()) + "-" + tag);
    // A folder left by an earlier run that ended early could have the same name; the tests need to
    // start with an empty one.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// Returns an empty string for a file that cannot be opened, the same as for an empty file.
std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

TEST_F(KyLogManagerTest, FileLoggerWritesStartupLines)
{
    const std::filesystem::path dir = MakeTempDir("file");
    const std::filesystem::path path = dir / "startup.txt";
    {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the logger opens the same path.
        std::ofstream(path) << "old content that must be truncated\n";
    }
    {
        KyFileLogger logger(path.c_str());
        ASSERT_TRUE(logger.IsOpen());
        Add(&logger, g_logChannelStartup.Bit());
        m_manager->SetChannelMask(g_logChannelStartup.Bit());
        KyLog(kLogStatus, g_logChannelStartup, "KyEngine::Initialize", "step %d", 1);
        KyLog(kLogWarning, g_logChannelRendering, "KyRenderer::Draw", "not written");
        // Flushed after each line: readable while the logger is still open.
        const std::string content = ReadFile(path);
        // The pattern has to match the complete file, which shows at once that the old content is
        // gone, that the Rendering warning was left out, and that one line was written.
        EXPECT_TRUE(std::regex_match(
            content, std::regex(kTimePattern + R"( \[Startup\] \[tid: \d+\] STATUS: KyEngine::Initialize step 1\n)")))
            << content;
        // The logger ends with this block, earlier than TearDown, so the manager must let go of it
        // here.
        m_manager->RemoveListener(&logger);
    }
    std::filesystem::remove_all(dir);
}

// A logger whose file could not be opened writes nothing anywhere (no folder
// made for it, nothing on the console) and the listeners after it still get
// the message.
TEST_F(KyLogManagerTest, FileLoggerThatCannotOpenStaysSilent)
{
    const std::filesystem::path dir = MakeTempDir("silent");
    // This folder is deliberately not created, so opening a file in it fails.
    const std::filesystem::path missing = dir / "missing-folder";
    const std::filesystem::path path = missing / "startup.txt";
    {
        KyFileLogger logger(path.c_str());
        EXPECT_FALSE(logger.IsOpen());
        RecordingListener after;
        // Listeners are called in address order: put the recorder after the logger.
        KyLogListener* first = std::min<KyLogListener*>(&logger, &after);
        KyLogListener* second = std::max<KyLogListener*>(&logger, &after);
        Add(first, ~uint64_t(0));
        Add(second, ~uint64_t(0));

        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        KyLog(kLogError, g_logChannelDefault, "A::B", "goes nowhere %d", 1);
        // Both captures end before the checks, so that a failure message from the checks is not
        // swallowed by them.
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(out, "");
        EXPECT_EQ(err, "");
        ASSERT_EQ(after.m_messages.size(), 1u);
        EXPECT_EQ(after.m_messages[0].text, "goes nowhere 1");
        // Both listeners are locals of this block and have to be unregistered before it closes.
        m_manager->RemoveListener(&logger);
        m_manager->RemoveListener(&after);
    }
    EXPECT_FALSE(std::filesystem::exists(missing));
    EXPECT_TRUE(std::filesystem::is_empty(dir));
    std::filesystem::remove_all(dir);
}

TEST_F(KyLogManagerTest, SharedConsoleLoggerWritesToStdoutOnlyWhenRegistered)
{
    testing::internal::CaptureStdout();
    KyLog(kLogStatus, g_logChannelInput, "A::B", "unregistered");
    KyLogUtils::SetConsoleLoggerRegistered(true, g_logChannelInput.Bit());
    KyLog(kLogStatus, g_logChannelInput, "A::B", "registered");
    // The shared console logger is not in the fixture's list, so the test has to switch it off
    // itself or later tests would print to stdout.
    KyLogUtils::SetConsoleLoggerRegistered(false);
    KyLog(kLogStatus, g_logChannelInput, "A::B", "removed again");
    const std::string out = testing::internal::GetCapturedStdout();
    // Only the middle message may appear: the match covers the whole output, so a line from before
    // registering or after removal would fail it.
    EXPECT_TRUE(std::regex_match(out, std::regex(kTimePattern + R"( \[Input\] \[tid: \d+\] STATUS: A::B registered\n)")))
        << out;
}
}
