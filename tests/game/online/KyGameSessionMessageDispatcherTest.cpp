#include "game/online/KyGameSessionMessageDispatcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/online/KyGameSessionMessageDefs.h"

namespace
{
// Handlers that write down who was called, in order.
struct KyDispatchRecorder
{
    std::vector<std::string>* calls;
    std::string name;
    bool answer = false;
    KyGameSessionMessageDispatcher* dispatcher = nullptr;
    KyDispatchRecorder* victim = nullptr;

    bool First(const uint8_t*, IKyNetPlayer*, IKyNetPlayer*)
    {
        calls->push_back(name + ".First");
        return answer;
    }
    bool Second(const uint8_t*, IKyNetPlayer*, IKyNetPlayer*)
    {
        calls->push_back(name + ".Second");
        return answer;
    }
    // Removes the victim's First from type 60 and adds its own Second there.
    bool ChangeList(const uint8_t*, IKyNetPlayer*, IKyNetPlayer*)
    {
        calls->push_back(name + ".ChangeList");
        dispatcher->RemoveHandler<KyDispatchRecorder, &KyDispatchRecorder::First>(60, victim);
        dispatcher->AddHandler<KyDispatchRecorder, &KyDispatchRecorder::Second>(60, this);
        return answer;
    }
};

using Recorder = KyDispatchRecorder;

std::vector<uint8_t> KyDispatchMessage(uint8_t type, uint32_t size)
{
    std::vector<uint8_t> message(size < 4 ? 4 : size, 0);
    KyGameSessionMessageDefs::WriteHeader(message.data(), type, size);
    return message;
}

TEST(KyGameSessionMessageDispatcherTest, TypesUpTo184AndEachHandlerOnce)
{
    KyGameSessionMessageDispatcher dispatcher;
    std::vector<std::string> calls;
    Recorder a{&calls, "a"};
    EXPECT_FALSE((dispatcher.AddHandler<Recorder, &Recorder::First>(185, &a)));
    EXPECT_FALSE((dispatcher.RemoveHandler<Recorder, &Recorder::First>(185, &a)));
    EXPECT_TRUE((dispatcher.AddHandler<Recorder, &Recorder::First>(184, &a)));
    EXPECT_FALSE((dispatcher.AddHandler<Recorder, &Recorder::First>(184, &a))) << "a duplicate is refused";
    EXPECT_TRUE((dispatcher.AddHandler<Recorder, &Recorder::Second>(184, &a))) << "another function: another handler";
    EXPECT_TRUE((dispatcher.AddHandler<Recorder, &Recorder::First>(0, &a)));
    EXPECT_EQ(dispatcher.GetHandlerCount(184), 2u);

    std::vector<uint8_t> message = KyDispatchMessage(184, 9);
    EXPECT_FALSE(dispatcher.Dispatch(message.data(), 9, nullptr, nullptr)) << "every handler answered false";
    EXPECT_EQ(calls, (std::vector<std::string>{"a.First", "a.Second"}));

    Recorder b{&calls, "b"};
    EXPECT_TRUE((dispatcher.RemoveHandler<Recorder, &Recorder::First>(184, &b))) << "never added: true, no change";
    EXPECT_EQ(dispatcher.GetHandlerCount(184), 2u);
    EXPECT_TRUE((dispatcher.RemoveHandler<Recorder, &Recorder::First>(184, &a)));
    EXPECT_EQ(dispatcher.GetHandlerCount(184), 1u);
    message = KyDispatchMessage(120, 5);
    EXPECT_FALSE(dispatcher.Dispatch(message.data(), 5, nullptr, nullptr)) << "no handlers";
}

TEST(KyGameSessionMessageDispatcherTest, EveryHandlerRunsInSubscriptionOrder)
{
    KyGameSessionMessageDispatcher dispatcher;
    std::vector<std::string> calls;
    Recorder a{&calls, "a", false};
    Recorder b{&calls, "b", true};
    Recorder c{&calls, "c", false};
    dispatcher.AddHandler<Recorder, &Recorder::First>(77, &b);
    dispatcher.AddHandler<Recorder, &Recorder::First>(77, &a);
    dispatcher.AddHandler<Recorder, &Recorder::First>(77, &c);
    const std::vector<uint8_t> message = KyDispatchMessage(77, 5);
    EXPECT_TRUE(dispatcher.Dispatch(message.data(), 5, nullptr, nullptr));
    EXPECT_EQ(calls, (std::vector<std::string>{"b.First", "a.First", "c.First"})) << "true does not stop the walk";
}

// A received message is outside input: its header's size must be covered by
// the bytes that arrived before any handler reads them.
TEST(KyGameSessionMessageDispatcherTest, AMessageShorterThanItsHeaderSaysReachesNoHandler)
{
    KyGameSessionMessageDispatcher dispatcher;
    std::vector<std::string> calls;
    Recorder a{&calls, "a", true};
    dispatcher.AddHandler<Recorder, &Recorder::First>(61, &a);
    const struct
    {
        uint32_t headerSize;
        uint32_t received;
        bool handled;
    } cases[] = {
        {524, 524, true}, {524, 600, true}, {524, 523, false}, {524, 4, false},
        {3, 4, false},    {0, 8, false},    {4, 4, true},      {8, 3, false},
    };
    for (const auto& c : cases)
    {
        std::vector<uint8_t> message(std::max<uint32_t>(c.received, 4), 0);
        KyGameSessionMessageDefs::WriteHeader(message.data(), 61, c.headerSize);
        EXPECT_EQ(dispatcher.Dispatch(message.data(), c.received, nullptr, nullptr), c.handled)
            << c.headerSize << " " << c.received;
    }
    EXPECT_EQ(calls.size(), 3u);
    EXPECT_FALSE(dispatcher.Dispatch(nullptr, 8, nullptr, nullptr));
    std::vector<uint8_t> beyond = KyDispatchMessage(200, 5);
    EXPECT_FALSE(dispatcher.Dispatch(beyond.data(), 5, nullptr, nullptr));
}

TEST(KyGameSessionMessageDispatcherTest, ChangesDuringADispatchApplyToTheNextOne)
{
    KyGameSessionMessageDispatcher dispatcher;
    std::vector<std::string> calls;
    Recorder victim{&calls, "v"};
    Recorder changer{&calls, "c"};
    changer.dispatcher = &dispatcher;
    changer.victim = &victim;
    dispatcher.AddHandler<Recorder, &Recorder::ChangeList>(60, &changer);
    dispatcher.AddHandler<Recorder, &Recorder::First>(60, &victim);
    const std::vector<uint8_t> message = KyDispatchMessage(60, 5);
    dispatcher.Dispatch(message.data(), 5, nullptr, nullptr);
    EXPECT_EQ(calls, (std::vector<std::string>{"c.ChangeList"})) << "removed: skipped; added: not yet";
    calls.clear();
    dispatcher.Dispatch(message.data(), 5, nullptr, nullptr);
    EXPECT_EQ(calls, (std::vector<std::string>{"c.ChangeList", "c.Second"}));
}
}  // namespace
