/*
 * Loads entity templates through a real worker thread and checks what the library answers before,
 * during and after a load. The fixture installs its own KyAsyncResourceCreator as the shared
 * instance; the tests queue a load, let the worker run dry with Drain and then query the library.
 * Two tests first park the worker on a BlockingJob, so that their load stays queued behind it and
 * can be observed. Those tests have to open the release latch before they drain or join, or the
 * wait would not end.
 */
#include "game/data/KyEntityLibrary.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/core/KyEngineTestSupport.h"
#include "engine/core/KySmartPointer.h"
#include "engine/core/KyThreadTestSupport.h"
#include "engine/entity/KyEntityTemplate.h"
#include "engine/resource/KyAsyncResourceCreator.h"
#include "game/data/KyDesignDataTestSupport.h"

namespace
{
using KyThreadTest::Latch;

// Holds the worker until released, so a test can look at a load in progress.
class BlockingJob : public KyAsyncResourceCreator::ResourceCreator
{
public:
    BlockingJob(Latch& started, Latch& release) : m_started(started), m_release(release) {}
    // The start is reported before the wait. The other way round, BlockWorker would wait for a
    // start that comes only after the release, and the test would hang.
    void Create(const char*) override
    {
        m_started.Open();
        m_release.Wait();
    }

private:
    // The job owns neither latch; release has to outlive the wait in Create.
    Latch& m_started;
    Latch& m_release;
};

const char kTemplate[] = "<template><entity name='%s'/></template>";

std::string TemplateText(const char* entityName)
{
    // The fixed text around the name takes 38 characters, so 127 - 38 = 89 are left for the name.
    // A longer one would cut off the closing tag and leave broken XML.
    char text[128];
    std::snprintf(text, sizeof(text), kTemplate, entityName);
    return text;
}

class KyEntityLibraryTest : public KyDesignDataTest
{
protected:
    void SetUp() override
    {
        // The base goes first, because the library built below is given its m_resources.
        KyDesignDataTest::SetUp();
        m_previousCreator = KyAsyncResourceCreator::PeekInstance();
        m_creator = new KyAsyncResourceCreator();
        KyAsyncResourceCreator::SetInstance(m_creator);
        m_library = new KyEntityLibrary(&m_resources);
    }
    void TearDown() override
    {
        // The order matters: the worker finishes its jobs while the library and the creator still
        // exist, and the shared instance is put back before the creator it pointed to is deleted.
        Drain();
        m_library = nullptr;
        KyAsyncResourceCreator::SetInstance(m_previousCreator);
        delete m_creator;
        KyDesignDataTest::TearDown();
    }

    void Drain()
    {
        KyScopedFakeClock clock;
        m_creator->WaitUntilIdle();
    }

    // Occupies the worker until the returned latch is opened.
    void BlockWorker(Latch& release)
    {
        Latch started;
        ASSERT_TRUE(m_creator->QueueTask(m_creator->GetDefaultQueue(), new BlockingJob(started, release), "block"));
        // Waiting here means that the worker is inside the job and not merely about to take it, so
        // whatever the test queues next cannot start yet.
        started.Wait();
    }

    static std::vector<KyStringFixed<64>> Names(std::initializer_list<const char*> names)
    {
        std::vector<KyStringFixed<64>> list;
        for (const char* name : names)
            list.emplace_back(name);
        return list;
    }

    // Owned by the fixture and deleted in TearDown; the previous creator is just remembered so
    // that it can be put back.
    KyAsyncResourceCreator* m_creator = nullptr;
    KyAsyncResourceCreator* m_previousCreator = nullptr;
    // Holds one reference, which is the 1 that the reference count checks expect once no job is
    // left.
    KySmartPointer<KyEntityLibrary> m_library;
};

TEST_F(KyEntityLibraryTest, LoadsEachDistinctNameOnTheWorkerPreferringTheCharacterFolder)
{
    WriteFile("design/character/duvev.xml", TemplateText("fromCharacter"));
    WriteFile("design/item/duvev.xml", TemplateText("fromItem"));
    WriteFile("design/item/crate.xml", TemplateText("crate"));

    // Five names give three templates: "DUVEV" folds onto "duvev", the empty name is dropped, and
    // "crate" and "ghost" add one each.
    ASSERT_TRUE(m_library->BeginLoad(Names({"duvev", "DUVEV", "", "crate", "ghost"})));
    EXPECT_TRUE(m_library->IsLoading());
    Drain();
    EXPECT_FALSE(m_library->IsLoading());
    EXPECT_EQ(m_library->GetTemplateCount(), 3u);

    KyEntityTemplate* duvev = m_library->FindTemplate("Duvev");
    ASSERT_NE(duvev, nullptr);
    ASSERT_TRUE(duvev->HasPrototype());
    // The name is neither the "fromCharacter" written inside the file nor the "Duvev" used for the
    // lookup.
    EXPECT_STREQ(duvev->GetName().CStr(), "duvev");
    KyEntityTemplate* crate = m_library->FindTemplate("crate");
    ASSERT_NE(crate, nullptr);
    EXPECT_TRUE(crate->HasPrototype());

    // A name without a file gets a template without data, and the library says nothing.
    KyEntityTemplate* ghost = m_library->FindTemplate("ghost");
    ASSERT_NE(ghost, nullptr);
    EXPECT_FALSE(ghost->HasPrototype());
    // rfind with position 0 matches only at the start, so npos means that the logging function's
    // name does not begin with KyEntityLibrary. Lines logged by other classes are allowed.
    for (const auto& line : m_log.m_lines)
        EXPECT_EQ(line.function.rfind("KyEntityLibrary", 0), std::string::npos) << line.text;
}

TEST_F(KyEntityLibraryTest, AnswersNothingWhileLoadingAndRefusesASecondLoad)
{
    WriteFile("design/character/hero.xml", TemplateText("hero"));
    Latch release;
    BlockWorker(release);
    ASSERT_TRUE(m_library->BeginLoad(Names({"hero"})));
    // A null answer can therefore mean "not loaded yet" as well as "not there".
    EXPECT_EQ(m_library->FindTemplate("hero"), nullptr);

    EXPECT_FALSE(m_library->BeginLoad(Names({"other"})));
    EXPECT_TRUE(HasError("Failed, load in progress"));
    EXPECT_TRUE(m_library->IsLoading());

    release.Open();
    Drain();
    KyEntityTemplate* hero = m_library->FindTemplate("hero");
    ASSERT_NE(hero, nullptr);
    EXPECT_TRUE(hero->HasPrototype());
    // Had the refused request been taken over, "other" would have an empty template by now, as
    // "ghost" has in the test above.
    EXPECT_EQ(m_library->FindTemplate("other"), nullptr);
}

TEST_F(KyEntityLibraryTest, RefusedLoadsLeaveTheLibraryEmptyAndIdle)
{
    WriteFile("design/character/hero.xml", TemplateText("hero"));
    ASSERT_TRUE(m_library->BeginLoad(Names({"hero"})));
    Drain();
    ASSERT_NE(m_library->FindTemplate("hero"), nullptr);

    // Blank names are dropped, so nothing is left to load. The refusal still empties the library:
    // "hero" from the load before is gone.
    EXPECT_FALSE(m_library->BeginLoad(Names({"", ""})));
    EXPECT_TRUE(HasError("No entities to load, aborting"));
    EXPECT_EQ(m_library->GetTemplateCount(), 0u);
    EXPECT_FALSE(m_library->IsLoading());

    // A queue that does not take the job: reported as a failure, never left loading.
    m_library->SetQueue(KyHash("NoSuchQueue"));
    EXPECT_FALSE(m_library->BeginLoad(Names({"hero"})));
    EXPECT_TRUE(HasError("Failed to queue async creator"));
    EXPECT_FALSE(m_library->IsLoading());
    EXPECT_FALSE(m_library->IsWorkerActive());
    EXPECT_EQ(m_library->GetTemplateCount(), 0u);
    // The one reference is m_library's own; the job that was not accepted keeps none.
    EXPECT_EQ(m_library->GetRefCount(), 1);

    // The library is usable again afterwards.
    m_library->SetQueue(m_creator->GetDefaultQueue());
    ASSERT_TRUE(m_library->BeginLoad(Names({"hero"})));
    Drain();
    EXPECT_NE(m_library->FindTemplate("hero"), nullptr);
}

TEST_F(KyEntityLibraryTest, ClearDuringALoadWaitsForTheWorker)
{
    WriteFile("design/character/hero.xml", TemplateText("hero"));
    Latch release;
    BlockWorker(release);
    ASSERT_TRUE(m_library->BeginLoad(Names({"hero", "villain"})));
    // The job counts as active while it is still queued behind the blocker.
    EXPECT_TRUE(m_library->IsWorkerActive());

    Latch clearing;
    // Starts as true, so the check after the join passes only if the thread has stored false.
    std::atomic<bool> workerActiveAfterClear{true};
    std::thread clearer([&] {
        clearing.Open();
        m_library->Clear();
        workerActiveAfterClear = m_library->IsWorkerActive();
    });
    // Shows that the thread is about to call Clear. The yield makes it likelier that Clear is
    // already waiting when the worker is released, but the checks below hold in either order.
    clearing.Wait();
    std::this_thread::yield();
    release.Open();
    clearer.join();
    EXPECT_FALSE(workerActiveAfterClear.load());
    EXPECT_EQ(m_library->GetTemplateCount(), 0u);
    Drain();
    EXPECT_FALSE(m_library->IsLoading());
    EXPECT_EQ(m_library->FindTemplate("hero"), nullptr);
    // The job let go of its reference.
    EXPECT_EQ(m_library->GetRefCount(), 1);
}
}  // namespace
