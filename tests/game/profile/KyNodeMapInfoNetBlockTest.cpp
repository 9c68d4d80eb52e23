/*
 * Pins the byte layout of the node map's net block and what survives a trip through it. A typical
 * test fills a map, writes it, compares bytes at fixed offsets and reads the block into a fresh
 * map. Values wider than their field and lists longer than their slots come back cut. The last
 * tests set bytes by hand or at random, because a block may come from another machine and the read
 * must still give a bounded map.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/core/KyHash.h"
#include "game/data/KyArmoryLibrary.h"
#include "game/data/KyGameSessionIdRegistry.h"
#include "game/profile/KyNodeMapInfoNetBlock.h"

namespace
{
using Block = KyNodeMapInfoNetBlock;
using NodeMap = KyGameUserNodeMapInfo;

// Shares one registry and one block template. Write and Read pass a null armory, so a test that
// needs palettes calls KyGameMenuUtils itself.
class KyNodeMapInfoNetBlockTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_registry.RegisterU8Id(7, 1, "sentry");
        m_registry.RegisterU8Id(7, 2, "hunter");
        // A non-zero pattern, so that a byte the write leaves alone shows up as 0xAB instead of
        // passing for a zero.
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
    // Too big for the block's 16 bits: 70000 - 65536 = 4464 is what goes out and what comes back.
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
    EXPECT_EQ(block.bytes[0x042], 0xC8);
    EXPECT_EQ(block.bytes[0x046], 4);
    EXPECT_EQ(block.bytes[0x048], 8);
    EXPECT_EQ(block.bytes[0x049], 10);
    EXPECT_EQ(block.bytes[0x04A], 1);
    EXPECT_EQ(block.bytes[0x04C], 2);
    EXPECT_EQ(block.bytes[0x04D], 0xFF);
    EXPECT_EQ(block.GetU16(0x070), 4464);
    EXPECT_EQ(block.GetU16(0x072), 0x0102);
    EXPECT_EQ(block.bytes[0x0CC], 1) << "genmcenabled in bit 0, the other bits zero";
    // No patrols: 0, 255, 255, 255 four times.
    for (uint32_t i = 0; i < 4; ++i)
    {
        const uint8_t empty[4] = {0, 0xFF, 0xFF, 0xFF};
        EXPECT_EQ(std::memcmp(block.bytes + 0x0CD + 4 * i, empty, 4), 0) << "patrol " << i;
    }
    // The bytes no area writes go out as zeros, not as the buffer's old
    // bytes (the menu sets its own two after the write).
    const uint32_t gaps[] = {0x040, 0x041, 233, 234, 235, 236 + 7, 236 + 31, 279,
                             0x2A8 + 2, 0x2A8 + 3, 0x2A8 + 23, 0x2A8 + 7 * 24 + 23};
    // The last offset, 680 + 7 * 24 + 23 = 871, is the final byte of the eighth shop slot; the
    // mission boosts begin right after it at 0x368 (872).
    for (uint32_t at : gaps)
        EXPECT_EQ(block.bytes[at], 0) << "offset " << at;

    const NodeMap back = Read(block);
    // 200 went out as 0xC8, and the read takes the byte as signed: 200 - 256 = -56.
    EXPECT_EQ(back.m_startX, -56);
    EXPECT_EQ(back.m_valRand, 4464u);
    EXPECT_EQ(back.m_genMissions, -2);
    EXPECT_EQ(back.GetPendingObjective(), 0xDEADBEEFu);
    EXPECT_TRUE(back.IsOccupyingLockbox());
    EXPECT_TRUE(back.m_genMcEnabled);
    EXPECT_EQ(back.m_deadMiniBoss, -1) << "a small negative number survives";
    EXPECT_EQ(back.m_cinematic, 2u);
    // The cinematic byte reads back unsigned.
    Block high = block;
    // As a signed byte 0xF0 would be -16; 240 is expected, unlike m_deadMiniBoss, whose 0xFF reads
    // back as -1.
    high.bytes[0x04C] = 0xF0;
    EXPECT_EQ(Read(high).m_cinematic, 0xF0u);
}

TEST_F(KyNodeMapInfoNetBlockTest, APathRowCoversItsSpanEitherWay)
{
    NodeMap map;
    ASSERT_TRUE(map.SetSize(8, 4));
    // The arguments are row, start column and signed span: the path covers the start column and
    // |span| more, to the left when the span is negative.
    ASSERT_TRUE(map.SetPathRow(0, 3, -2));
    ASSERT_TRUE(map.SetPathRow(1, 3, 0));
    ASSERT_TRUE(map.SetPathRow(2, 5, 2));
    struct Case
    {
        int32_t column, row;
        bool on;
    };
    const Case cases[] = {
        {3, 0, true},   {2, 0, true},  {1, 0, true},  {0, 0, false}, {4, 0, false},  // (3, -2): 3, 2, 1
        {3, 1, true},   {2, 1, false}, {4, 1, false},                                // (3, 0): 3 only
        {5, 2, true},   {7, 2, true},  {8, 2, false},                                // (5, 2): 5-7
        {3, 3, false},                                                               // not entered
        {3, -1, false}, {3, 9, false},                                               // outside the path
    };
    for (const Case& c : cases)
        EXPECT_EQ(KyGameMenuUtils::IsColumnOnPath(c.column, c.row, map), c.on) << c.column << "," << c.row;
}

TEST_F(KyNodeMapInfoNetBlockTest, PalettesTravelAsTheArmorysBitsAndNoFurther)
{
    KyArmoryLibrary armory;
    std::vector<uint32_t> hashes;
    // Two more than the 64 bits a shop slot has for palettes, so that index 64 exists and is seen
    // to drop out.
    for (int32_t i = 0; i < 66; ++i)
    {
        KyPaletteData palette;
        palette.id = ("duvev_p" + std::to_string(i)).c_str();
        armory.AddPaletteData(palette);
        hashes.push_back(KyHash::Compute(palette.id.CStr()));
    }
    ASSERT_EQ(armory.GetDuvevPaletteHashes().size(), 66u);
    NodeMap map;
    NodeMap::tShopState* shop = map.FindOrAddShopState(1, 1, true);
    ASSERT_NE(shop, nullptr);
    shop->purchasedPalettes = {hashes[0], hashes[33], hashes[63], hashes[64], KyHash::Compute("not_a_palette")};
    Block block = m_block;
    KyGameMenuUtils::WriteNodeMapInfoNetBlock(map, &m_registry, &armory, block);
    // A palette's bit is its index in the armory's list: 0 sets bit 0 of the first word, while 33
    // and 63 set bits 33 - 32 = 1 and 63 - 32 = 31 of the second. The hash of an unknown palette
    // has no index and sets nothing.
    EXPECT_EQ(block.GetU32(0x2A8 + 8), 1u);
    EXPECT_EQ(block.GetU32(0x2A8 + 12), (1u << 1) | (1u << 31)) << "index 64 and up is not carried";
    NodeMap back;
    KyGameMenuUtils::ReadNodeMapInfoNetBlock(block, &m_registry, &armory, back);
    ASSERT_EQ(back.GetShopStates().size(), 1u);
    EXPECT_EQ(back.GetShopStates()[0].purchasedPalettes, (std::vector<uint32_t>{hashes[0], hashes[33], hashes[63]}));

    // A peer's bits past the receiver's palettes name nothing.
    KyArmoryLibrary small;
    for (int32_t i = 0; i < 3; ++i)
    {
        KyPaletteData palette;
        palette.id = ("duvev_p" + std::to_string(i)).c_str();
        small.AddPaletteData(palette);
    }
    // With all 64 bits set and three palettes known, bits 0 to 2 give a hash and the other 61 are
    // dropped.
    block.PutU32(0x2A8 + 8, 0xFFFFFFFFu);
    block.PutU32(0x2A8 + 12, 0xFFFFFFFFu);
    NodeMap few;
    KyGameMenuUtils::ReadNodeMapInfoNetBlock(block, &m_registry, &small, few);
    ASSERT_EQ(few.GetShopStates().size(), 1u);
    EXPECT_EQ(few.GetShopStates()[0].purchasedPalettes.size(), 3u);
}

TEST_F(KyNodeMapInfoNetBlockTest, ThePathCarriesEightRows)
{
    NodeMap map;
    ASSERT_TRUE(map.SetSize(8, 10));
    // Height 10 means 11 path rows, 0 to 10, while the block has room for rows 0 to 7.
    for (int32_t row = 0; row <= 10; ++row)
        ASSERT_TRUE(map.SetPathRow(row, uint8_t(row % 8), int8_t(row % 3)));
    const Block block = Write(map);
    // The column is the high byte and the span the low one: row 3 has column 3 and span 3 % 3 = 0,
    // row 5 has column 5 and span 5 % 3 = 2.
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
        // The call returns false yet still fills both outputs, at first over the 7 and 1 left by
        // row 7.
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
    // A modifier is 16 bytes of numbers and 24 of text, so 23 characters and a zero fit. Ten of
    // them end at 280 + 10 * 40 = 680, or 0x2A8, where the shop slots begin.
    EXPECT_EQ(block.bytes[0x118 + 16 + 22], 'n');
    EXPECT_EQ(block.bytes[0x118 + 16 + 23], 0);
    EXPECT_FLOAT_EQ(block.GetF32(0x0EC), 12.5f);
    EXPECT_FLOAT_EQ(block.GetF32(0x0EC + 8), -1.0f);

    NodeMap back = Read(block);
    ASSERT_EQ(back.GetShopStates().size(), 1u);
    // Five item bytes were written, but the read takes only the first four.
    EXPECT_EQ(back.GetShopStates()[0].itemStates, (std::vector<uint8_t>{1, 2, 3, 4}));
    // The unregistered patrol went out as id 0, which the read takes for an empty slot, so one of
    // the two returns.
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
        // An x other than 0xFF makes the slot count as used, and a different x in each keeps them
        // eight separate shops.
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
    // 100 * 100 is far above the 256 blocks a grid may hold, so the read drops the size altogether
    // and the width stays 0.
    block.bytes[0x048] = 100;
    block.bytes[0x049] = 100;
    block.PutU32(0x118, 0x55);
    std::memset(block.bytes + 0x118 + 16, 'x', 24);
    // As a float 0x7FC00000 is a NaN; an ordered comparison with it is false, so a plain test for
    // a negative percent would let it through.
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
        // The result is not compared: this only checks that whatever map the read made can be
        // written again.
        KyGameMenuUtils::WriteNodeMapInfoNetBlock(back, &m_registry, nullptr, again);
    }
}
}  // namespace
