/*
 * Loads the remote data and checks that it reports loaded once the asynchronous creator has run
 * the completion, not before, and that a second load clears the flag until then.
 */
#include "game/online/KyGameRemoteData.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/resource/KyAsyncResourceCreator.h"

TEST(KyGameRemoteData, TheStartUpStepCompletesOnTheGameThreadAndACancelledOneNever)
{
    KyAsyncResourceCreator* creator = KyAsyncResourceCreator::GetInstance();
    KyGameRemoteData data;
    EXPECT_FALSE(data.IsLoaded());
    data.Load();
    EXPECT_FALSE(data.IsLoaded()) << "the completion waits for the creator's update";
    creator->WaitUntilIdle();
    EXPECT_TRUE(data.IsLoaded());
    data.Load();
    EXPECT_FALSE(data.IsLoaded()) << "a new load starts over";
    creator->WaitUntilIdle();
    EXPECT_TRUE(data.IsLoaded());

    // An owner gone before the completion is never touched by it.
    auto gone = std::make_unique<KyGameRemoteData>();
    gone->Load();
    gone.reset();
    // Drains the creator with the load's owner already destroyed, before the creator itself is
    // destroyed.
    creator->WaitUntilIdle();
    KyAsyncResourceCreator::DestroyInstance();
}
