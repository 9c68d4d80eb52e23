#include "engine/entity/KyEntityMessage.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"

namespace
{
struct Mismatches
{
    static inline int s_count = 0;
    static void Hook(size_t, size_t) { ++s_count; }
};

class AnyValueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Mismatches::s_count = 0;
        KyAnyValue::SetMismatchHook(&Mismatches::Hook);
    }
    void TearDown() override { KyAnyValue::SetMismatchHook(nullptr); }
};

TEST_F(AnyValueTest, HoldsSmallAndBigValuesByCopy)
{
    KyAnyValue value;
    EXPECT_TRUE(value.IsEmpty());
    EXPECT_EQ(value.GetSize(), 1u);

    value = 3.5f;
    ASSERT_TRUE(value.Holds<float>());
    EXPECT_EQ(*value.Cast<float>(), 3.5f);

    KyStringFixed<64> text("a name that is longer than a pointer");
    value = text;
    text = "changed";
    ASSERT_TRUE(value.Holds<KyStringFixed<64>>());
    EXPECT_STREQ(value.Cast<KyStringFixed<64>>()->CStr(), "a name that is longer than a pointer");

    // Copies are independent: changing one leaves the other.
    KyAnyValue copy(value);
    *copy.Cast<KyStringFixed<64>>() = "copy";
    EXPECT_STREQ(value.Cast<KyStringFixed<64>>()->CStr(), "a name that is longer than a pointer");

    KyAnyValue moved(std::move(copy));
    EXPECT_TRUE(copy.IsEmpty());
    EXPECT_STREQ(moved.Cast<KyStringFixed<64>>()->CStr(), "copy");

    moved = value;
    moved = moved;
    EXPECT_STREQ(moved.Cast<KyStringFixed<64>>()->CStr(), "a name that is longer than a pointer");
    moved.Reset();
    EXPECT_TRUE(moved.IsEmpty());
}

TEST_F(AnyValueTest, PointersAreStoredBare)
{
    int target = 5;
    KyAnyValue value(&target);
    ASSERT_TRUE(value.Holds<int*>());
    EXPECT_FALSE(value.Holds<const int*>());
    EXPECT_EQ(*value.Cast<int*>(), &target);
    const char* literal = "text";
    value = literal;
    EXPECT_TRUE(value.Holds<const char*>());
    value = nullptr;
    EXPECT_TRUE(value.Holds<std::nullptr_t>());
}

TEST_F(AnyValueTest, ReadingAnotherTypeYieldsNothing)
{
    KyEntityMessage message(KyHash("Test"));
    EXPECT_EQ(message.GetArgument<KyStringFixed<64>>().Length(), 0);
    EXPECT_EQ(message.GetArgument<const int*>(), nullptr);
    message.SetArgument<int32_t>(-7);
    EXPECT_EQ(message.GetArgument<uint32_t>(), 0u);
    EXPECT_EQ(message.GetArgument<double>(), 0.0);
    EXPECT_EQ(message.GetArgument<int32_t>(), -7);
    EXPECT_EQ(Mismatches::s_count, 4);
    // A hash travels as an unsigned 32-bit value; a signed one reads as the empty hash.
    EXPECT_EQ(KyEntityMessage::GetHashValue(message).GetValue(), 0u);
    message.SetArgument<uint32_t>(KyHash::Compute("wave"));
    EXPECT_EQ(KyEntityMessage::GetHashValue(message), KyHash("wave"));
}

TEST(EntityMessageTest, CopiesCloneValuesAndKeepTheThreeFlags)
{
    KyEntityMessage message(KyHash("Test"));
    EXPECT_EQ(message.GetId(), KyHash::Compute("TEST"));
    message.SetArgument<Math::KyVector2>(Math::KyVector2(1.0f, 2.0f));
    message.SetResult<std::string>("answer");
    message.SetFlag(KyEntityMessage::kFlagFromOwnEntity);
    message.SetFlag(KyEntityMessage::kFlagHandled);
    message.SetFlag(0x80);
    EXPECT_EQ(message.GetFlags(), KyEntityMessage::kFlagFromOwnEntity | KyEntityMessage::kFlagHandled);

    KyEntityMessage copy(message);
    message.SetResult<std::string>("changed");
    EXPECT_EQ(copy.GetResult<std::string>(), "answer");
    EXPECT_EQ(copy.GetArgument<Math::KyVector2>().y, 2.0f);
    EXPECT_EQ(copy.GetFlags(), message.GetFlags());

    KyEntityMessage assigned(KyHash("Other"));
    assigned = copy;
    EXPECT_EQ(assigned.GetId(), copy.GetId());
    EXPECT_EQ(assigned.GetResult<std::string>(), "answer");

    // The scratch generation of the payload travels with every copy, so a
    // copy posted later is judged by the frame its payload came from.
    message.SetScratchGeneration(7);
    EXPECT_EQ(KyEntityMessage(message).GetScratchGeneration(), 7u);
    assigned = message;
    EXPECT_EQ(assigned.GetScratchGeneration(), 7u);
    EXPECT_EQ(KyEntityMessage(KyHash("Fresh")).GetScratchGeneration(), 0u);
}

TEST(EntityMessageTest, Int32ReadersTakeSignedAndUnsignedValues)
{
    // Modes and counts are sent as int32_t by some senders and uint32_t by
    // others; the readers take both and fall back for anything else.
    KyEntityMessage message(KyHash("GameModeChanged"));
    message.SetArgument<uint32_t>(3u);
    message.SetResult<int32_t>(-2);
    EXPECT_EQ(message.GetInt32Argument(), 3);
    EXPECT_EQ(message.GetInt32Result(), -2);
    message.SetArgument<uint32_t>(0xFFFFFFFFu);
    EXPECT_EQ(message.GetInt32Argument(), -1);
    message.SetArgument<float>(3.0f);
    EXPECT_EQ(message.GetInt32Argument(), 0);
    EXPECT_EQ(message.GetInt32Argument(-1), -1);
    EXPECT_EQ(KyEntityMessage(KyHash("Empty")).GetInt32Result(7), 7);
}
}  // namespace
