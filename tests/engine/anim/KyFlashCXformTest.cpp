/*
 * Checks how colour transforms are read from packed records, set from a 32-bit colour, and
 * combined or interpolated. The reading tests build a body with KySwfTagWriter and pass it to
 * Read, which returns the bytes it used or -1. The owner test takes its record and clip from the
 * fixture's pools and has to give both back.
 */
#include "engine/anim/KyFlashCXform.h"

#include <vector>

#include <gtest/gtest.h>

#include "engine/render/KyNullRenderContext.h"
#include "tests/engine/anim/KyAnimTestSupport.h"

namespace
{
using CXformTest = KyAnimTest;

TEST_F(CXformTest, SignedMultipliersClampNegativesAndKeepAbsentTerms)
{
    const int16_t muls[3] = {-1, 256, 0};
    std::vector<uint8_t> body;
    KySwfTagWriter::CxformWithAlpha(body, true, false, 10, muls, nullptr, 3);
    KyFlashCXform record;
    // The body carries no add terms, so this 7 has to survive the read.
    record.m_terms.m_redAdd = 7;
    EXPECT_EQ(record.Read(body.data(), uint32_t(body.size())), int32_t(body.size()));
    EXPECT_EQ(record.m_terms.m_redMul, 0);
    EXPECT_EQ(record.m_terms.m_greenMul, 256);
    EXPECT_EQ(record.m_terms.m_blueMul, 0);
    EXPECT_EQ(record.m_terms.m_redAdd, 7);
    // Cut one byte short: nothing changes.
    KyFlashCXform cut;
    // The start of the body is intact, yet a failed read must leave the default terms whole.
    EXPECT_EQ(cut.Read(body.data(), uint32_t(body.size() - 1)), -1);
    EXPECT_EQ(cut.m_terms, KyFlashCXformTerms());
}

TEST_F(CXformTest, AddOnlyRecordsAndEmptyRecords)
{
    const int16_t adds[4] = {-5, 10, 0, 255};
    std::vector<uint8_t> body;
    KySwfTagWriter::CxformWithAlpha(body, false, true, 10, nullptr, adds);
    KyFlashCXformA record;
    EXPECT_GT(record.Read(body.data(), uint32_t(body.size())), 0);
    EXPECT_EQ(record.m_terms.m_redMul, 255);
    EXPECT_EQ(record.m_terms.m_alphaMul, 255);
    EXPECT_EQ(record.m_terms.m_redAdd, -5);
    EXPECT_EQ(record.m_terms.m_alphaAdd, 255);
    const uint8_t empty[2] = {0, 0};
    // Both flags are clear, so the record ends within its first byte and Read takes 1 of the 2
    // offered.
    EXPECT_EQ(record.Read(empty, 2), 1);
}

TEST_F(CXformTest, MultipliersFromAColourReachTheOwner)
{
    KyFlashRenderableMovieClip* owner = KyFlashObjectAllocator::GetInstance()->AcquireMovieClip(nullptr, 0);
    KyFlashCXform* record = KyFlashObjectAllocator::GetInstance()->AcquireColorTransform(owner);
    // Red is the lowest byte and alpha the highest: 0x80FF0000 gives red 0x00, green 0x00, blue
    // 0xFF and alpha 0x80, which is 128.
    record->SetMultipliersRGBA(0x80FF0000u);
    EXPECT_EQ(record->m_terms.m_redMul, 0);
    EXPECT_EQ(record->m_terms.m_greenMul, 0);
    EXPECT_EQ(record->m_terms.m_blueMul, 255);
    EXPECT_EQ(record->m_terms.m_alphaMul, 128);
    ASSERT_NE(owner->GetCXform(), nullptr);
    EXPECT_EQ(owner->GetCXformTerms().m_alphaMul, 128);
    record->m_owner = nullptr;
    record->Release();
    owner->Release();
    EXPECT_EQ(KyFlashObjectAllocator::GetInstance()->CountUsedColorTransforms(), 0u);
}

TEST_F(CXformTest, PushedTermsCombineWithTheParentColour)
{
    KyNullRenderContext context;
    KyColorTransform parent;
    parent.m_multiply[0] = parent.m_multiply[1] = parent.m_multiply[2] = 0.5f;
    context.PushColorTransform(parent, true);
    // Default terms have to act as neutral, so the parent's 0.5 comes through unchanged.
    context.PushColorTransform(KyFlashCXformTerms().ToColorTransform(), false);
    EXPECT_EQ(context.GetColorTransform(), parent);
    const KyFlashCXformTerms half = KyFlashCXformTerms::Interpolate(KyFlashCXformTerms(), [] {
        KyFlashCXformTerms t;
        t.m_redMul = 55;
        return t;
    }(), 0.5f);
    // Halfway from the default 255 to 55: 255 + (55 - 255) * 0.5 = 155.
    EXPECT_EQ(half.m_redMul, 155);
}
}  // namespace
