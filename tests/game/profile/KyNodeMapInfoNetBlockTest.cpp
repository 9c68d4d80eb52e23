#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "engine/core/KyHash.h"
#include "game/data/KyGameSessionIdRegistry.h"
#include "game/profile/KyNodeMapInfoNetBlock.h"

namespace
{
using Block = KyNodeMapInfoNetBlock;
using NodeMap = KyGameUserNodeMapInfo;

class KyNodeMapInfoNetBlockTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_registry.RegisterU8Id(7, 1, "sentry");
        m_registry.RegisterU8Id(7, 2, "hunter");
        std::memset(m_block.bytes, 0xAB, sizeof(m_block.bytes));
    }
    Block Write(const NodeMap& map)
    {
        Block block = m_block;
        KyGameMenuUtils::WriteNodeMapInfoNetBlock(map, &m_registry, nullptr, block);
        return block;
    }
    NodeMap Read(const Block& block)
    {
        NodeMap map;
        KyGameMenuUtils::ReadNodeMapInfoNetBlock(block, &m_registry, nullptr, map);
        return map;
    }

    KyGameSessionIdRegistry m_registry;
    Block m_block;
};

TEST_F(KyNodeMapInfoNetBlockTest, ScalarsLieWhereTheLayoutPutsThem)
{
    NodeMap map;
    map.m_randSeed = 0x11223344;
    map.m_genDiff = 3;
    map.m_genMissions = -2;
    map.m_bossMissionInfo = {5, 0xCAFEF00D};
    map.m_genMissionCurRun = 9;
    map.SetPendingObjective(0xDEADBEEF);
    map.m_startX = 200;
    map.m_pendingY = 4;
    ASSERT_TRUE(map.SetSize(8, 10));
    map.m_valRand = 70000;
    map.m_valAlg = 0x0102;
    map.m_cinematic = 2;
    map.m_deadMiniBoss = -1;
    map.m_genMcEnabled = true;
    map.SetOccupyingLockbox(true);
    const Block block = Write(map);
    EXPECT_EQ(block.GetU32(0x000), 0x11223344u);
    EXPECT_EQ(block.bytes[0x000], 0x44);  // little-endian
    EXPECT_EQ(block.GetI32(0x008), 3);
    EXPECT_EQ(block.GetI32(0x00C), -2);
    EXPECT_EQ(block.GetU32(0x014), 0xCAFEF00Du);
    EXPECT_EQ(block.GetU32(0x018), 9u);
    EXPECT_EQ(block.GetU32(0x01C), 0xDEADBEEFu);
    EXPECT_EQ(block.bytes[0x040], 0xAB);  // the menu's own bytes stay
    EXPECT_EQ(block.bytes[0x041], 0xAB);
    EXPECT_EQ(block.bytes[0x042], 0xC8);
    EXPECT_EQ(block.bytes[0x046], 4);
    EXPECT_EQ(block.bytes[0x048], 8);
    EXPECT_EQ(block.bytes[0x049], 10);
    EXPECT_EQ(block.bytes[0x04A], 1);
    EXPECT_EQ(block.bytes[0x04C], 2);
    EXPECT_EQ(block.bytes[0x04D], 0xFF);
    EXPECT_EQ(block.GetU16(0x070), 4464);
    EXPECT_EQ(block.GetU16(0x072), 0x0102);
    EXPECT_EQ(block.bytes[0x0CC] & 1, 1);
    EXPECT_EQ(block.bytes[0x0E9], 0xAB);  // unwritten
    EXPECT_EQ(block.bytes[0x117], 0xAB);

    const NodeMap back = Read(block);
    EXPECT_EQ(back.m_startX, -56);
    EXPECT_EQ(back.m_valRand, 4464u);
    EXPECT_EQ(back.m_genMissions, -2);
    EXPECT_EQ(back.GetPendingObjective(), 0xDEADBEEFu);
    EXPECT_TRUE(back.IsOccupyingLockbox());
    EXPECT_TRUE(back.m_genMcEnabled);
    EXPECT_EQ(back.m_deadMiniBoss, -1);
}

TEST_F(KyNodeMapInfoNetBlockTest, ThePathCarriesEightRows)
{
    NodeMap map;
    ASSERT_TRUE(map.SetSize(8, 10));
    for (int32_t row = 0; row <= 10; ++row)
        ASSERT_TRUE(map.SetPathRow(row, uint8_t(row % 8), int8_t(row % 3)));
    const Block block = Write(map);
    EXPECT_EQ(block.GetU16(0x074 + 2 * 3), (3 << 8) | 0);
    EXPECT_EQ(block.GetU16(0x074 + 2 * 5), (5 << 8) | 2);
    const NodeMap back = Read(block);
    ASSERT_EQ(back.GetPathRowCount(), 11);
    int32_t column = 0, span = 0;
    ASSERT_TRUE(back.GetPathRow(7, column, span));
    EXPECT_EQ(column, 7);
    EXPECT_EQ(span, 1);
    for (int32_t row = 8; row <= 10; ++row)
    {
        EXPECT_FALSE(back.GetPathRow(row, column, span));  // not entered
        EXPECT_EQ(column, 255) << row;
        EXPECT_EQ(span, 0) << row;
    }
}

TEST_F(KyNodeMapInfoNetBlockTest, ListsAreCutToTheBlockAndComeBack)
{
    NodeMap map;
    NodeMap::tShopState* shop = map.FindOrAddShopState(2, 3, true);
    shop->itemStates = {1, 2, 3, 4, 5};
    shop->numPurchasedHearts = 6;
    map.GetPatrols().push_back({"sentry", 1, 2, 3});
    map.GetPatrols().push_back({"unknown", 1, 2, 3});
    for (uint32_t i = 0; i < 25; ++i)
        map.AddActiveMissionBoost(0x100 + i);
    map.AddNodeMapModifier({0x10, 0x20, 0x30, -4, "a text longer than twenty-three"});
    map.m_progRuleStates.push_back({12.5f, 3, 4, true});
    const Block block = Write(map);
    const uint32_t at = 0x2A8;
    EXPECT_EQ(block.bytes[at], 2);
    EXPECT_EQ(block.bytes[at + 1], 3);
    EXPECT_EQ(block.GetI32(at + 4), 6);
    const uint8_t items[7] = {1, 2, 3, 4, 5, 0, 0};
    EXPECT_EQ(std::memcmp(block.bytes + at + 16, items, 7), 0);
    EXPECT_EQ(block.bytes[at + 24], 0xFF);  // the empty second slot
    EXPECT_EQ(block.bytes[0x0CD], 1);
    EXPECT_EQ(block.bytes[0x0CD + 4], 0);  // not registered
    EXPECT_EQ(block.bytes[0x0CD + 8], 0);  // empty slot: 0, -1, -1, 255
    EXPECT_EQ(block.bytes[0x0CD + 9], 0xFF);
    EXPECT_EQ(block.bytes[0x0CD + 11], 0xFF);
    EXPECT_EQ(block.GetU32(0x368 + 4 * 19), 0x100u + 19);
    EXPECT_EQ(block.bytes[0x118 + 16 + 22], 'n');
    EXPECT_EQ(block.bytes[0x118 + 16 + 23], 0);
    EXPECT_FLOAT_EQ(block.GetF32(0x0EC), 12.5f);
    EXPECT_FLOAT_EQ(block.GetF32(0x0EC + 8), -1.0f);

    NodeMap back = Read(block);
    ASSERT_EQ(back.GetShopStates().size(), 1u);
    EXPECT_EQ(back.GetShopStates()[0].itemStates, (std::vector<uint8_t>{1, 2, 3, 4}));
    ASSERT_EQ(back.GetPatrols().size(), 1u);
    EXPECT_STREQ(back.GetPatrols()[0].id.CStr(), "sentry");
    EXPECT_EQ(back.GetActiveMissionBoosts().size(), 20u);
    ASSERT_EQ(back.GetNodeMapModifiers().size(), 1u);
    EXPECT_STREQ(back.GetNodeMapModifiers()[0].string0.CStr(), "a text longer than twen");
    EXPECT_EQ(back.GetNodeMapModifiers()[0].param0, -4);
    ASSERT_EQ(back.m_progRuleStates.size(), 1u);
    EXPECT_EQ(back.m_progRuleStates[0].activeX, 3);
}

TEST_F(KyNodeMapInfoNetBlockTest, EightValidShopSlotsAreAllKept)
{
    Block block = Write(NodeMap());
    for (uint32_t i = 0; i < 8; ++i)
    {
        block.bytes[0x2A8 + i * 24] = uint8_t(i);
        block.bytes[0x2A8 + i * 24 + 1] = 1;
    }
    const NodeMap back = Read(block);
    EXPECT_EQ(back.GetShopStates().size(), 8u);
}

TEST_F(KyNodeMapInfoNetBlockTest, APeersBlockIsReadSafely)
{
    // A grid larger than the visited set, an unterminated modifier text, a
    // rule percent that is no number and unknown patrol ids.
    Block block = Write(NodeMap());
    block.bytes[0x048] = 100;
    block.bytes[0x049] = 100;
    block.PutU32(0x118, 0x55);
    std::memset(block.bytes + 0x118 + 16, 'x', 24);
    block.PutU32(0x0EC, 0x7FC00000u);
    block.bytes[0x0CD] = 200;
    NodeMap back = Read(block);
    EXPECT_EQ(back.GetWidth(), 0);
    EXPECT_EQ(back.GetNodeMapModifiers()[0].string0.Length(), 23);
    EXPECT_TRUE(back.m_progRuleStates.empty());
    EXPECT_TRUE(back.GetPatrols().empty());

    // Random blocks read without fault and keep their lists within the block.
    std::mt19937 random(7);
    for (int32_t round = 0; round < 200; ++round)
    {
        for (uint8_t& byte : block.bytes)
            byte = uint8_t(random());
        back = Read(block);
        EXPECT_LE(back.GetShopStates().size(), 8u);
        EXPECT_LE(back.GetNodeMapModifiers().size(), 10u);
        EXPECT_LE(back.GetWidth() * back.GetHeight(), 256);
        Block again;
        KyGameMenuUtils::WriteNodeMapInfoNetBlock(back, &m_registry, nullptr, again);
    }
}
}  // namespace
