#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/core/KyCallbackList.h"

namespace
{
struct CallRecorder
{
    std::vector<int> calls;
    KyCallbackList<int>* list = nullptr;
};

struct Listener
{
    CallRecorder* recorder;
    int id;
    bool removeSelf;
};

void OnEvent(void* userData, int value)
{
    Listener* listener = static_cast<Listener*>(userData);
    listener->recorder->calls.push_back(listener->id * 1000 + value);
    if (listener->removeSelf)
        listener->recorder->list->Remove(&OnEvent, listener);
}
}  // namespace

TEST(KyCallbackListTest, KeepsEachPairOnceAndSurvivesListenersRemovingThemselves)
{
    // Both the short (stack copy) and the long list take the same walk.
    for (int count : {3, 40})
    {
        KyCallbackList<int> list;
        CallRecorder recorder;
        recorder.list = &list;
        std::vector<Listener> listeners;
        listeners.reserve(size_t(count));
        for (int i = 0; i < count; ++i)
            listeners.push_back({&recorder, i, i % 2 == 0});
        for (Listener& listener : listeners)
        {
            EXPECT_TRUE(list.Add(&OnEvent, &listener));
            EXPECT_FALSE(list.Add(&OnEvent, &listener));
        }
        EXPECT_FALSE(list.Add(nullptr, nullptr));
        EXPECT_EQ(list.Count(), size_t(count));

        list.Invoke(7);
        EXPECT_EQ(recorder.calls.size(), size_t(count)) << count;
        // The self-removing half is gone; the others are called again.
        recorder.calls.clear();
        list.Invoke(8);
        EXPECT_EQ(recorder.calls.size(), size_t(count / 2)) << count;
        for (int call : recorder.calls)
            EXPECT_EQ((call / 1000) % 2, 1);
    }
}

namespace
{
struct Chain
{
    KyCallbackList<int>* list = nullptr;
    std::vector<int> calls;
};

// A listener that records its call and then may remove (and destroy) another
// listener, register a newcomer, or invoke the list again from inside the walk.

struct Link
{
    Chain* chain;
    int id;
    Link* victim = nullptr;
    Link* recruit = nullptr;
    bool nestedInvoke = false;
    bool keepVictim = false;  // remove the victim without destroying it
};

void OnLink(void* userData, int value)
{
    Link* link = static_cast<Link*>(userData);
    Chain* chain = link->chain;
    chain->calls.push_back(link->id);
    if (Link* victim = link->victim)
    {
        link->victim = nullptr;
        EXPECT_TRUE(chain->list->Remove(&OnLink, victim));
        EXPECT_FALSE(chain->list->Remove(&OnLink, victim));
        if (!link->keepVictim)
            delete victim;
    }
    if (Link* recruit = link->recruit)
    {
        link->recruit = nullptr;
        EXPECT_TRUE(chain->list->Add(&OnLink, recruit));
    }
    if (link->nestedInvoke && value == 0)
        chain->list->Invoke(1);
}

// Links numbered in the order of their addresses (so that the list's walk
// would follow them if it went by address).
std::vector<Link*> MakeLinks(Chain* chain, int count)
{
    std::vector<Link*> links;
    for (int i = 0; i < count; ++i)
        links.push_back(new Link{chain, 0});
    std::sort(links.begin(), links.end(), [](const Link* a, const Link* b) {
        return reinterpret_cast<uintptr_t>(a) < reinterpret_cast<uintptr_t>(b);
    });
    for (int i = 0; i < count; ++i)
        links[size_t(i)]->id = i;
    return links;
}
}  // namespace

TEST(KyCallbackListTest, ListenersRemovedDuringAnInvocationAreNotCalled)
{
    // Short lists and long lists alike.
    for (int count : {4, 40})
    {
        KyCallbackList<int> list;
        Chain chain;
        chain.list = &list;
        std::vector<Link*> links = MakeLinks(&chain, count);
        // Each even link destroys the odd one after it, an entry this walk
        // has not reached yet.
        for (int i = 0; i + 1 < count; i += 2)
            links[size_t(i)]->victim = links[size_t(i) + 1];
        for (Link* link : links)
            ASSERT_TRUE(list.Add(&OnLink, link));

        list.Invoke(0);
        std::vector<int> expected;
        for (int i = 0; i < count; i += 2)
            expected.push_back(i);
        EXPECT_EQ(chain.calls, expected) << count;
        EXPECT_EQ(list.Count(), size_t(count / 2));

        chain.calls.clear();
        list.Invoke(0);
        EXPECT_EQ(chain.calls, expected) << count;

        for (int i = 0; i < count; i += 2)
            delete links[size_t(i)];
    }
}

TEST(KyCallbackListTest, ListenersAddedDuringAnInvocationWaitForTheNextOne)
{
    for (int count : {4, 40})
    {
        KyCallbackList<int> list;
        Chain chain;
        chain.list = &list;
        std::vector<Link*> links = MakeLinks(&chain, count + 1);
        // The newcomer goes after the link that adds it, so a walk over the
        // live list would reach it.
        Link* newcomer = links.back();
        links.pop_back();
        links[0]->recruit = newcomer;
        for (Link* link : links)
            ASSERT_TRUE(list.Add(&OnLink, link));

        list.Invoke(0);
        EXPECT_EQ(chain.calls.size(), size_t(count));
        EXPECT_EQ(list.Count(), size_t(count) + 1);
        chain.calls.clear();
        list.Invoke(0);
        EXPECT_EQ(chain.calls.size(), size_t(count) + 1);
        EXPECT_EQ(chain.calls.back(), count);

        for (Link* link : links)
            delete link;
        delete newcomer;
    }
}

TEST(KyCallbackListTest, NestedInvocationsSeeRemovalsAndRemovedPairsCanReturn)
{
    KyCallbackList<int> list;
    Chain chain;
    chain.list = &list;
    std::vector<Link*> links = MakeLinks(&chain, 3);
    // Link 0 invokes the list again from inside the walk; there link 1
    // destroys link 2, and the outer walk must not call link 2 either.
    links[0]->nestedInvoke = true;
    links[1]->victim = links[2];
    for (Link* link : links)
        ASSERT_TRUE(list.Add(&OnLink, link));
    list.Invoke(0);
    EXPECT_EQ(chain.calls, (std::vector<int>{0, 0, 1, 1}));
    EXPECT_EQ(list.Count(), 2u);
    links.pop_back();

    // A pair removed and added back during a walk is a new registration: the
    // walk under way skips it, the next one calls it.
    Link* returning = links[1];
    links[0]->nestedInvoke = false;
    links[0]->victim = returning;
    links[0]->keepVictim = true;
    links[0]->recruit = returning;
    chain.calls.clear();
    list.Invoke(0);
    EXPECT_EQ(chain.calls, (std::vector<int>{0}));
    EXPECT_EQ(list.Count(), 2u);
    chain.calls.clear();
    list.Invoke(0);
    EXPECT_EQ(chain.calls, (std::vector<int>{0, 1}));

    for (Link* link : links)
        delete link;
}

// Listeners are called in the order they subscribed in, whatever their
// targets' addresses: the same play calls them alike wherever memory lands.
TEST(KyCallbackListTest, ListenersAreCalledInTheOrderTheySubscribed)
{
    CallRecorder recorder;
    Listener targets[3] = {{&recorder, 1, false}, {&recorder, 2, false}, {&recorder, 3, false}};
    struct Case
    {
        std::vector<int> subscribed;  // indices into targets
    };
    const Case cases[] = {{{2, 1, 0}}, {{0, 1, 2}}, {{1, 2, 0}}};
    for (const Case& c : cases)
    {
        KyCallbackList<int> list;
        recorder.list = &list;
        recorder.calls.clear();
        std::vector<int> expected;
        for (int index : c.subscribed)
        {
            ASSERT_TRUE(list.Add(&OnEvent, &targets[index]));
            expected.push_back(targets[index].id * 1000);
        }
        list.Invoke(0);
        EXPECT_EQ(recorder.calls, expected);
        // One that leaves and comes back is called last, and a copy of the
        // list keeps the order.
        ASSERT_TRUE(list.Remove(&OnEvent, &targets[c.subscribed[0]]));
        ASSERT_TRUE(list.Add(&OnEvent, &targets[c.subscribed[0]]));
        std::rotate(expected.begin(), expected.begin() + 1, expected.end());
        const KyCallbackList<int> copy(list);
        recorder.calls.clear();
        copy.Invoke(0);
        EXPECT_EQ(recorder.calls, expected);
        recorder.calls.clear();
        list.Invoke(0);
        EXPECT_EQ(recorder.calls, expected);
    }
}
