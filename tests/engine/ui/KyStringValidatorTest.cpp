/*
 * Checks how the string validator hands texts to filter jobs and reports each outcome through a
 * callback. Request only queues an entry; Update asks the job factory for a job, the resource
 * creator runs it, and its completion brings the filtered text back to the validator. Record
 * gathers the answers in the fixture, where 0 stands for a filtered text, 1 for a job that could
 * not be made and 2 for a cancelled request. The factory can be told to refuse, which gives
 * failures without any waiting.
 */
#include "engine/ui/KyStringValidator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "engine/core/KyLogManager.h"
#include "tests/engine/core/KyEngineTestSupport.h"

namespace
{
// A filter job that replaces every 'x' by '*' on the worker, unless told to fail.
class KyValidatorTestJob : public KyAsyncResourceCreator::ResourceCreator
{
public:
    // The text is copied into the job, so Create edits its own string and does not depend on the
    // caller's pointer.
    KyValidatorTestJob(int32_t handle, const char* text, IKyStringFilterJobs::Completion completion, void* object)
        : m_handle(handle), m_text(text), m_completion(completion), m_object(object)
    {
    }
    void Create(const char*) override
    {
        for (char& c : m_text)
            if (c == 'x')
                c = '*';
    }
    void OnCreated(const char*) override
    {
        // A cancelled job ends without reporting, so its handle does not get a second answer after
        // the cancel.
        if (!m_cancelled)
            m_completion(m_object, m_handle, false, m_text.c_str(), 0);
    }
    bool RequestCancel() override
    {
        m_cancelled = true;
        return true;
    }

private:
    int32_t m_handle;
    std::string m_text;
    IKyStringFilterJobs::Completion m_completion;
    void* m_object;
    // Atomic because the cancel request and the check of it may come from different threads.
    std::atomic<bool> m_cancelled{false};
};

class KyValidatorTestJobs : public IKyStringFilterJobs
{
public:
    KyAsyncResourceCreator::ResourceCreator* CreateJob(int32_t handle, int32_t kind, uint64_t, const char* text,
                                                       Completion completion, void* object) override
    {
        // The kind is noted before a refusal, so m_kinds counts attempts and not just jobs that
        // were made.
        m_kinds.push_back(kind);
        return m_refuse ? nullptr : new KyValidatorTestJob(handle, text, completion, object);
    }
    std::vector<int32_t> m_kinds;
    bool m_refuse = false;
};

struct KyValidatorTestResult
{
    uint32_t m_handle;
    int32_t m_result;
    std::string m_text;
    int64_t m_context;
};

class KyStringValidatorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // All log channels are opened so that the capturing listener can see the validator's
        // message about an unknown handle.
        KySingleton<KyLogManager>::GetInstance()->SetChannelMask(~0ull);
        m_validator.SetFilterJobs(&m_jobs);
    }
    void TearDown() override
    {
        // Shutdown answers requests that still wait, and those answers are written into m_results,
        // so it has to run while the fixture is alive. It also comes before the resource creator
        // that runs the jobs is destroyed.
        m_validator.Shutdown();
        KyAsyncResourceCreator::DestroyInstance();
    }
    static void Record(void* self, uint32_t handle, int32_t result, const char* text, int64_t context)
    {
        KyStringValidatorTest* test = static_cast<KyStringValidatorTest*>(self);
        // The text is stored as a std::string, since the pointer need not outlast the callback.
        test->m_results.push_back({handle, result, text, context});
        // A callback may use the validator again.
        if (test->m_requestFromCallback)
        {
            // The flag is cleared before the new request; otherwise the answer to "again" would
            // request another one, and so on without end.
            test->m_requestFromCallback = false;
            test->m_validator.RequestValidate(1, 0, "again", self, &Record, 9);
            test->m_validator.Cancel(test->m_cancelFromCallback);
        }
    }
    uint32_t Request(const char* text, int32_t kind = 0, int64_t context = 0)
    {
        return m_validator.RequestValidate(kind, 42, text, this, &Record, context);
    }
    // Update turns waiting requests into jobs, and the wait lets them finish, so the answers are
    // in m_results on return.
    void Run()
    {
        m_validator.Update();
        KyAsyncResourceCreator::GetInstance()->WaitUntilIdle();
    }

    KyCapturingLogListener m_log;
    // Declared before the validator, which holds a pointer to it, and therefore destroyed after
    // it.
    KyValidatorTestJobs m_jobs;
    KyStringValidator m_validator;
    std::vector<KyValidatorTestResult> m_results;
    bool m_requestFromCallback = false;
    uint32_t m_cancelFromCallback = 0;
};

TEST_F(KyStringValidatorTest, HandlesCountFromOneAndCancelCallsBackAtOnce)
{
    KyAsyncResourceCreator::GetInstance();
    EXPECT_EQ(Request("a x", 0, 5), 1u);
    EXPECT_EQ(Request("b x", 1, 6), 2u);
    EXPECT_EQ(Request("c x", 2, 7), 3u);
    EXPECT_TRUE(m_validator.Cancel(2));
    ASSERT_EQ(m_results.size(), 1u);
    EXPECT_EQ(m_results[0].m_result, 2);
    EXPECT_EQ(m_results[0].m_text, "b x");
    EXPECT_EQ(m_results[0].m_context, 6);
    EXPECT_FALSE(m_validator.Cancel(2));
    Run();
    ASSERT_EQ(m_results.size(), 3u);
    EXPECT_EQ(m_results[1].m_handle, 1u);
    EXPECT_EQ(m_results[1].m_result, 0);
    EXPECT_EQ(m_results[1].m_text, "a *");
    EXPECT_EQ(m_results[2].m_context, 7);
    // Jobs are made in Update and not at the request, so the cancelled kind 1 never reached the
    // factory.
    EXPECT_EQ(m_jobs.m_kinds, (std::vector<int32_t>{0, 2}));
    // A completion for a handle already answered is logged and calls nobody back.
    m_validator.OnComplete(2, 0, "late");
    EXPECT_EQ(m_log.Count("Failed to find string validation entry with handle 2"), 1);
    EXPECT_EQ(m_results.size(), 3u);
    EXPECT_EQ(Request("d"), 4u) << "handles are never reused";
}

TEST_F(KyStringValidatorTest, AJobThatCannotBeQueuedFailsAtOnce)
{
    KyAsyncResourceCreator::GetInstance();
    m_jobs.m_refuse = true;
    Request("text");
    m_validator.Update();
    // No waiting is needed: the refusal is answered inside Update, with the original text
    // unfiltered.
    ASSERT_EQ(m_results.size(), 1u);
    EXPECT_EQ(m_results[0].m_result, 1);
    EXPECT_EQ(m_results[0].m_text, "text");
    EXPECT_EQ(m_validator.GetEntryCount(), 0u);
}

TEST_F(KyStringValidatorTest, CallbacksMayRequestAndCancel)
{
    KyAsyncResourceCreator::GetInstance();
    m_jobs.m_refuse = true;
    Request("one");
    m_cancelFromCallback = Request("two");
    Request("three");
    m_requestFromCallback = true;
    m_validator.Update();
    // All three fail in the walk; then one's callback requests "again" and
    // tries to cancel "two", which has already been answered.
    ASSERT_EQ(m_results.size(), 3u);
    EXPECT_EQ(m_results[0].m_text, "one");
    EXPECT_EQ(m_results[1].m_text, "two");
    EXPECT_EQ(m_results[1].m_result, 1);
    EXPECT_EQ(m_results[2].m_text, "three");
    EXPECT_EQ(m_validator.GetEntryCount(), 1u);  // "again" waits for the next update
    m_validator.Update();
    ASSERT_EQ(m_results.size(), 4u);
    EXPECT_EQ(m_results[3].m_text, "again");
    EXPECT_EQ(m_results[3].m_context, 9);
}

TEST_F(KyStringValidatorTest, ShutdownWhilePausedEnds)
{
    KyAsyncResourceCreator::GetInstance();
    Request("waiting");
    m_validator.SetPaused(true);
    // A paused Update starts no job, so the entry stays until Shutdown answers it as cancelled.
    m_validator.Update();
    EXPECT_EQ(m_validator.GetEntryCount(), 1u);
    m_validator.Shutdown();
    ASSERT_EQ(m_results.size(), 1u);
    EXPECT_EQ(m_results[0].m_result, 2);
    EXPECT_EQ(m_validator.GetEntryCount(), 0u);
}

TEST_F(KyStringValidatorTest, CancelAllForOnlyTouchesThatCallback)
{
    m_validator.RequestValidate(0, 0, "other", nullptr, nullptr, 0);
    Request("mine");
    Request("mine too");
    // The match is on object and callback together, so "other", which has neither, stays queued.
    EXPECT_TRUE(m_validator.CancelAllFor(this, &Record));
    EXPECT_EQ(m_results.size(), 2u);
    EXPECT_EQ(m_validator.GetEntryCount(), 1u);
}
}  // namespace
