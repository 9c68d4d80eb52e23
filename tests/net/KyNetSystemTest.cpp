/*
 * Drives a network system through a log-on change, one Update at a time, and compares the levels
 * and state events that its callbacks recorded. A second, independent test writes a 16-byte
 * identifier into an XML element as hex text, reads it back and tries texts that must be refused.
 */
#include <gtest/gtest.h>

#include <tinyxml2.h>

#include "KyNetSessionTestSupport.h"
#include "net/KyNetHexUtils.h"

namespace
{
class LevelCallbacks : public KyNetRecordingCallbacks
{
public:
    std::vector<uint32_t> levels;
    void NotifyConnectionLevelChange(uint32_t level) override { levels.push_back(level); }
};
}  // namespace

TEST(PlatformKyNet, ConnectionLevelFollowsTheLogOnOnce)
{
    // Declared first so that it is destroyed last, after the endpoint and the hub.
    KyNetPoolScope pool;
    LevelCallbacks callbacks;
    PlatformOnlineHub hub;
    PlatformOnlineHubEndpoint endpoint(hub, PlatformOnline::MakeIndividualUserId(1));
    IKyNet* net = nullptr;
    PlatformKyNet::Create(&callbacks, KyNetConfig(), net, &endpoint);
    PlatformOnline::SetLoggedOn(false);
    net->Update(0.016f);
    net->Update(0.016f);
    // Two updates while logged off give one entry: a level is reported when it changes, not on
    // each update.
    EXPECT_EQ(callbacks.levels, std::vector<uint32_t>({3}));
    // Without a connection nothing is hosted online.
    PlatformKyNetSessionProps props;
    EXPECT_EQ(net->HostSession(0, 1, &props), 1);
    EXPECT_EQ(net->GetState(), uint32_t(KYNET_STATE_SESSION_IDLE));
    EXPECT_EQ(callbacks.events.back(), "state 0 9");
    PlatformOnline::SetLoggedOn(true);
    net->Update(0.016f);
    EXPECT_EQ(callbacks.levels, std::vector<uint32_t>({3, 4}));
    net->Destroy();
}

TEST(KyNetHexUtils, IdentifiersInXmlText)
{
    tinyxml2::XMLDocument document;
    tinyxml2::XMLElement* element = document.NewElement("id");
    document.InsertEndChild(element);
    KyNetId16 id;
    // Multiples of 17 run from 0x00 over 0x11 to 0xff (15 * 17 = 255), so a swapped or dropped
    // byte shows in the text.
    for (int i = 0; i < 16; ++i)
        id.bytes[i] = uint8_t(i * 17);
    EXPECT_TRUE(KyNetHexUtils::WriteId16ToXml(id, element));  // not valid: nothing written
    EXPECT_EQ(element->GetText(), nullptr);
    id.valid = 1;
    ASSERT_TRUE(KyNetHexUtils::WriteId16ToXml(id, element));
    EXPECT_STREQ(element->GetText(), "00112233445566778899aabbccddeeff");
    KyNetId16 back;
    ASSERT_TRUE(KyNetHexUtils::ReadId16FromXml(element, back));
    EXPECT_EQ(back.valid, 1);
    EXPECT_EQ(std::memcmp(back.bytes, id.bytes, 16), 0);
    // Too short, a non-hex last digit at the right length, and one byte too long.
    const char* bad[] = {"0011", "00112233445566778899aabbccddeefg", "00112233445566778899aabbccddeeff00"};
    for (const char* text : bad)
    {
        element->SetText(text);
        KyNetId16 out;
        EXPECT_FALSE(KyNetHexUtils::ReadId16FromXml(element, out)) << text;
        EXPECT_EQ(out.valid, 0);
    }
    EXPECT_FALSE(KyNetHexUtils::WriteId16ToXml(id, nullptr));
}
