// Join codes and the session queries of the session utilities.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "game/online/KyGameSessionUtils.h"
#include "tests/game/online/KyJoinMonitorTestSupport.h"  // the game profile
#include "tests/game/online/KySessionBaseTestSupport.h"
#include "tests/game/online/KyTypedJoinCodes.h"

namespace
{
// Yields an empty string for a number that has no code, because EncodeJoinCode then leaves the
// text empty.
std::string Encode(uint32_t number)
{
    char text[KyGameSessionUtils::kJoinCodeLength + 1];
    KyGameSessionUtils::EncodeJoinCode(number, text);
    return text;
}

TEST(SessionJoinCodeTest, EveryRepresentableNumberComesBackAndTheOthersAreReported)
{
    EXPECT_EQ(KyGameSessionUtils::GetJoinCodeLength(), 6u);
    char text[7];
    EXPECT_FALSE(KyGameSessionUtils::EncodeJoinCode(0, text));
    EXPECT_STREQ(text, "");

    // The fixed seed gives the same numbers on every run, so a failure can be repeated.
    std::mt19937 random(6);
    uint32_t representable = 0;
    uint32_t reported = 0;
    for (uint32_t i = 0; i < 200000; ++i)
    {
        // The first 1000 rounds take 1 to 1000, the next 1000 take 0xFFFFFC17 down to 0xFFFFF830,
        // and the rest are random, so both ends of the range are covered.
        const uint32_t number = i < 1000 ? i + 1 : (i < 2000 ? 0xFFFFFFFFu - i : uint32_t(random()));
        if (!KyGameSessionUtils::EncodeJoinCode(number, text))
        {
            ++reported;
            ASSERT_STREQ(text, "") << number;
            continue;
        }
        ++representable;
        ASSERT_EQ(std::strlen(text), 6u);
        uint32_t back = 0;
        ASSERT_TRUE(KyGameSessionUtils::DecodeJoinCode(text, back)) << text;
        ASSERT_EQ(back, number) << text;
    }
    // About 26^6 / 2^32 of all numbers can be shown.
    EXPECT_GT(representable, 5000u);
    // The share is about 7.2 percent, so of the 198000 random numbers some 14000 encode and some
    // 184000 do not. Both bounds leave wide room.
    EXPECT_GT(reported, 100000u);

    // The join numbers the tests' web services issue can all be shown.
    for (uint32_t issued : {1234u, 4242u})
        EXPECT_TRUE(KyGameSessionUtils::EncodeJoinCode(issued, text)) << issued;
}

TEST(SessionJoinCodeTest, DecodingIsCaseBlindReadsTheLastSixAndPadsOnTheLeft)
{
    uint32_t number = 0;
    EXPECT_FALSE(KyGameSessionUtils::DecodeJoinCode("", number));
    EXPECT_EQ(number, 0u);
    EXPECT_FALSE(KyGameSessionUtils::DecodeJoinCode(nullptr, number));
    EXPECT_FALSE(KyGameSessionUtils::DecodeJoinCode("AAAAAA", number)) << "the text of 0";

    // A representable number with a leading value-0 symbol.
    uint32_t padded = 0;
    // Looks for a code with exactly one leading 'A', the symbol of value 0. Dropping it leaves
    // five symbols that must still decode to the same number.
    std::string code;
    for (uint32_t candidate = 1; candidate < 2000000 && code.empty(); ++candidate)
    {
        const std::string text = Encode(candidate);
        if (text.size() == 6 && text[0] == 'A' && text[1] != 'A')
        {
            padded = candidate;
            code = text;
        }
    }
    ASSERT_FALSE(code.empty());
    std::string lower = code;
    for (char& c : lower)
        c = char(std::tolower(c));
    const struct
    {
        // In order: the code itself, its lower case, four extra characters in front of which only
        // the last six are read, and the five symbols left without the leading 'A'.
        std::string text;
    } cases[] = {{code}, {lower}, {"XYZ-" + code}, {code.substr(1)}};
    for (const auto& c : cases)
    {
        // Cleared for each case, so that the number of the case before cannot pass for this one's.
        number = 0;
        EXPECT_TRUE(KyGameSessionUtils::DecodeJoinCode(c.text.c_str(), number)) << c.text;
        EXPECT_EQ(number, padded) << c.text;
    }
}

// The one reading of a typed code: six symbols of the alphabet, either case,
// whose number encodes back to the text; the decoder alone takes more.
TEST(SessionJoinCodeTest, ATypedCodeIsSixSymbolsOfTheAlphabetThatEncodeBackToIt)
{
    std::vector<KyTypedJoinCode> codes = TypedJoinCodes();
    // Past what a code entry holds: the decoder would read the last six.
    codes.push_back({std::string("A") + kTypedJoinCodeText, KyTypedJoinCode::kNotACode});
    codes.push_back({std::string(kTypedJoinCodeText) + "\n", KyTypedJoinCode::kNotACode});
    codes.push_back({"", KyTypedJoinCode::kNotACode});
    codes.push_back({"AAAAAA", KyTypedJoinCode::kNotACode});  // the text of 0
    for (const KyTypedJoinCode& c : codes)
    {
        // Starts at a value other than 0, so the 0 expected for a refused text shows that the
        // reader wrote it.
        uint32_t number = 7;
        const bool read = KyGameSessionUtils::ReadTypedJoinCode(c.m_typed.c_str(), number);
        EXPECT_EQ(read, c.m_reading != KyTypedJoinCode::kNotACode) << c.m_typed;
        // A refused text expects 0, the known code its own number, and the remaining reading the
        // number of the other code.
        const uint32_t expected = c.m_reading == KyTypedJoinCode::kNotACode ? 0u
                                  : c.m_reading == KyTypedJoinCode::kTheCode
                                      ? TypedJoinCodeNumber()
                                      : TypedJoinCodeNumber(kTypedOtherJoinCodeText);
        EXPECT_EQ(number, expected) << c.m_typed;
    }
    uint32_t number = 7;
    EXPECT_FALSE(KyGameSessionUtils::ReadTypedJoinCode(nullptr, number));
    EXPECT_EQ(number, 0u);
}

class SessionQueriesTest : public KySessionBaseFixture
{
};

TEST_F(SessionQueriesTest, AnInviteCountsOnlyForASingleSignedInLocalUser)
{
    KyNetInviteInfo invite;
    invite.lobbyId = 55;
    // The invite is in place before anyone signs in, so the answers below change with the number
    // of local users alone: none, one, then two.
    m_session.NotifyInviteReceived(invite);
    EXPECT_FALSE(KyGameSessionUtils::HasInviteForSingleLocalUser(nullptr, &m_users));
    EXPECT_FALSE(KyGameSessionUtils::HasInviteForSingleLocalUser(&m_session, nullptr));
    EXPECT_FALSE(KyGameSessionUtils::HasInviteForSingleLocalUser(&m_session, &m_users)) << "nobody signed in";
    SignIn(0);
    EXPECT_TRUE(KyGameSessionUtils::HasInviteForSingleLocalUser(&m_session, &m_users));
    SignIn(1);
    EXPECT_FALSE(KyGameSessionUtils::HasInviteForSingleLocalUser(&m_session, &m_users)) << "two local users";
}

TEST_F(SessionQueriesTest, ResettingTheLocalUsersSignsThemOutAndUnloadsTheirProfiles)
{
    KyGameUserProfile profile;
    profile.SetValid(true);
    SignIn(0);
    SignIn(2);
    // User 0 has a profile to unload, while user 2 is given none here and must be signed out all
    // the same.
    Local(0)->m_profile = &profile;
    KyGameSessionUtils::ResetLocalUsers(&m_users, nullptr);
    EXPECT_EQ(Local(0)->GetPlatformUser(), nullptr);
    EXPECT_EQ(Local(2)->GetPlatformUser(), nullptr);
    EXPECT_FALSE(profile.IsValid());
    // The profile is a local of this test and the fixture outlives it, so the pointer is taken
    // back first.
    Local(0)->m_profile = nullptr;
    KyGameSessionUtils::ResetLocalUsers(nullptr, nullptr);  // nothing to reset
    KyGameSessionUtils::ResetLocalUsers(static_cast<KyGameManager*>(nullptr));
}

// With each value as its own weight, 1 and 3 give (1 * 1 + 3 * 3) / (1 + 3) = 2.5, where a plain
// mean would be 2. The table also expects 0.5 alone to give 0, the same as no value at all.
TEST_F(SessionQueriesTest, WeightedPerformanceWeighsEachValueByItself)
{
    KyGameUserProfile profiles[2];
    const struct
    {
        std::vector<double> values;
        double expected;
    } cases[] = {{{1.0, 3.0}, 2.5}, {{0.5}, 0.0}, {{}, 0.0}, {{2.0}, 2.0}};
    for (const auto& c : cases)
    {
        for (int32_t i = 0; i < 2; ++i)
        {
            const bool used = size_t(i) < c.values.size();
            profiles[i].SetValid(used);
            // An unused profile is invalid but holds a large score, so counting it by mistake
            // would show: 2 and 100 would give about 98 instead of 2.
            profiles[i].m_bestRunScore = used ? c.values[size_t(i)] : 100.0;
            Local(i)->m_profile = &profiles[i];
        }
        EXPECT_DOUBLE_EQ(KyGameSessionUtils::GetWeightedPerformance(&m_users), c.expected) << c.values.size();
    }
    EXPECT_EQ(KyGameSessionUtils::GetWeightedPerformance(nullptr), 0.0);
    // The profiles end with this test, before the fixture's users do.
    for (int32_t i = 0; i < 2; ++i)
        Local(i)->m_profile = nullptr;
}
}  // namespace
