/*
 * Sends two texts and one cancelled request through the validator with a fake text filter, then
 * checks which contexts the filter saw and what each callback received. Answers gather in one
 * vector in arrival order, so the cancelled request, made last, is expected first.
 */
#include "game/online/KyStringValidatorServices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/online/PlatformSteamInterfaces.h"

namespace
{
// A filter that records the contexts it was asked for and replaces every 'x'.
class KyStringValidatorServicesFilter : public ISteamUtils
{
public:
    bool IsSteamRunningOnSteamDeck() override { return false; }
    int32_t FilterText(int32_t context, uint64_t, const char* input, char* output, uint32_t capacity) override
    {
        m_contexts.push_back(context);
        // Comparing i + 1 keeps the last byte unwritten and copes with a capacity of 0. No
        // terminator is written, so the end of the text depends on what the buffer already held.
        for (uint32_t i = 0; i + 1 < capacity && input[i] != 0; ++i)
            output[i] = input[i] == 'x' ? '*' : input[i];
        // Zero even when characters were replaced: the expected "*name" has to come from the
        // output buffer, not from this result.
        return 0;
    }
    std::vector<int32_t> m_contexts;
};

struct KyStringValidatorServicesAnswer
{
    int32_t m_handle;
    bool m_failed;
    std::string m_text;
    int64_t m_context;
};

void KyStringValidatorServicesRecord(void* object, int32_t handle, bool failed, const char* text, int64_t context)
{
    // object is the &answers given to Request. The text is copied into a std::string, so it must
    // not be null, even for a failed answer.
    static_cast<std::vector<KyStringValidatorServicesAnswer>*>(object)->push_back({handle, failed, text, context});
}

TEST(KyStringValidatorServicesTest, NamesAndChatLinesAreFilteredInTheirContexts)
{
    KyAsyncResourceCreator::GetInstance();
    KyStringValidatorServicesFilter filter;
    KyStringFilterJobs jobs(&filter);
    KyStringValidator validator;
    validator.SetFilterJobs(&jobs);
    KyGameStringValidator requests(&validator);
    std::vector<KyStringValidatorServicesAnswer> answers;
    EXPECT_EQ(requests.Request(0, 7, "xname", &KyStringValidatorServicesRecord, &answers, 11), 1);
    EXPECT_EQ(requests.Request(1, 7, "chat x", &KyStringValidatorServicesRecord, &answers, 12), 2);
    const int32_t cancelled = requests.Request(1, 7, "gone", &KyStringValidatorServicesRecord, &answers, 13);
    validator.Cancel(uint32_t(cancelled));
    validator.Update();
    KyAsyncResourceCreator::GetInstance()->WaitUntilIdle();
    // Two entries for three requests: "gone" never reached the filter. Kind 0 was asked as context
    // 3, kind 1 as context 2.
    EXPECT_EQ(filter.m_contexts, (std::vector<int32_t>{3, 2}));  // the name context, then chat
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_TRUE(answers[0].m_failed) << "a cancelled request answers as failed";
    EXPECT_EQ(answers[0].m_context, 13);
    EXPECT_FALSE(answers[1].m_failed);
    EXPECT_EQ(answers[1].m_text, "*name");
    EXPECT_EQ(answers[1].m_context, 11);
    EXPECT_EQ(answers[2].m_text, "chat *");
    validator.Shutdown();
    KyAsyncResourceCreator::DestroyInstance();
}
}  // namespace
