#include <gtest/gtest.h>

#include <vector>

#include "engine/core/KyCallbackList.h"

namespace
{
struct Recorder
{
    std::vector<int> calls;
    KyCallbackList<int>* list = nullptr;
};

struct Listener
{
    Recorder* recorder;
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
        Recorder recorder;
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
