#include "engine/entity/KyEntityMessage.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>

#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyEntityHandle.h"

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

// A big value copied again and again (a name, a handle, a message's argument
// made and dropped every frame) takes the block the last one of its size gave
// back; the value is built anew in it. A copy that throws gives its block back
// and leaves the holder empty; a value dropped on another thread keeps its
// contents to the end.
struct ThrowingCopy
{
    ThrowingCopy() = default;
    ThrowingCopy(const ThrowingCopy& other) : payload(other.payload)
    {
        if (s_throw)
            throw std::runtime_error("copy refused");
    }
    ThrowingCopy& operator=(const ThrowingCopy&) = default;
    static inline bool s_throw = false;
    std::string payload = std::string(40, 'x');
};

TEST_F(AnyValueTest, ADroppedBigValuesBlockServesTheNextValueOfItsSize)
{
    const KyStringFixed<64> name("a name that is longer than a pointer");
    const void* block = nullptr;
    {
        KyAnyValue first(name);
        block = first.Cast<KyStringFixed<64>>();
    }
    KyAnyValue second(KyStringFixed<64>("another"));
    EXPECT_EQ(static_cast<const void*>(second.Cast<KyStringFixed<64>>()), block);
    EXPECT_STREQ(second.Cast<KyStringFixed<64>>()->CStr(), "another");
    // Both alive: two blocks.
    KyAnyValue third(second);
    EXPECT_NE(static_cast<const void*>(third.Cast<KyStringFixed<64>>()), block);
    EXPECT_STREQ(third.Cast<KyStringFixed<64>>()->CStr(), "another");

    const KyEntityHandle handle(12, 34);
    {
        KyAnyValue held(handle);
        block = held.Cast<KyEntityHandle>();
    }
    KyAnyValue again(KyEntityHandle(56, 78));
    EXPECT_EQ(static_cast<const void*>(again.Cast<KyEntityHandle>()), block);
    EXPECT_EQ(again.Cast<KyEntityHandle>()->GetIndex(), 56);
    EXPECT_EQ(again.Cast<KyEntityHandle>()->GetNetworkId(), 78);

    ThrowingCopy refused;
    {
        KyAnyValue kept(refused);
        block = kept.Cast<ThrowingCopy>();
    }
    ThrowingCopy::s_throw = true;
    KyAnyValue failed;
    EXPECT_THROW(failed = refused, std::runtime_error);
    ThrowingCopy::s_throw = false;
    EXPECT_FALSE(failed.Holds<ThrowingCopy>());
    KyAnyValue after(refused);
    EXPECT_EQ(static_cast<const void*>(after.Cast<ThrowingCopy>()), block) << "the refused copy's block came back";

    auto* crossing = new KyAnyValue(KyStringFixed<64>("made here, dropped there"));
    std::string seen;
    std::thread([&] {
        seen = crossing->Cast<KyStringFixed<64>>()->CStr();
        delete crossing;
    }).join();
    EXPECT_EQ(seen, "made here, dropped there");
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
