// The decal receiver: its surface rectangle, XML, properties and the
// announcements to the decal utility.
#include <gtest/gtest.h>

#include <tinyxml2.h>

#include <memory>

#include "engine/core/KyHash.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntityMessage.h"
#include "game/flow/KyGameComponentUtils.h"
#include "game/level/KyDecalReceiverComponent.h"

namespace
{
// Parses one receiver element and hands back a component the caller owns. The receiver comes back
// even when ReadXml refuses the element, so a test that cares about the verdict has to pass ok;
// without it a refusal goes unnoticed.
std::unique_ptr<KyDecalReceiverComponent> ReceiverFromXml(const char* xml, bool* ok = nullptr)
{
    tinyxml2::XMLDocument document;
    EXPECT_EQ(document.Parse(xml), tinyxml2::XML_SUCCESS);
    auto receiver = std::make_unique<KyDecalReceiverComponent>();
    const bool read = receiver->ReadXml(document.RootElement());
    if (ok != nullptr)
        *ok = read;
    return receiver;
}

TEST(DecalReceiver, RotationTurnsTheRectangleAboutTheEntityOrigin)
{
    KyDecalReceiverComponent receiver;
    // The arguments are width, height, centre x, centre y and degrees. Turning by 90 carries the
    // centre (2, 0) to (0, 2) and swaps the sides, so the 2 x 1 rectangle becomes 1 wide and 2
    // tall: x -0.5..0.5, y 1..3.
    receiver.SetRect(2.0f, 1.0f, 2.0f, 0.0f, 90.0f);
    const KyBounds2D& b = receiver.GetLocalBounds();
    ASSERT_TRUE(b.m_valid);
    EXPECT_NEAR(b.m_left, -0.5f, 1e-5f);
    EXPECT_NEAR(b.m_top, 1.0f, 1e-5f);
    EXPECT_NEAR(b.m_right, 0.5f, 1e-5f);
    EXPECT_NEAR(b.m_bottom, 3.0f, 1e-5f);
    // A second call replaces the first rectangle and its rotation: 4 x 2 about (1, 1) gives left 1
    // - 2 = -1 and bottom 1 + 1 = 2.
    receiver.SetRect(4.0f, 2.0f, 1.0f, 1.0f, 0.0f);
    EXPECT_FLOAT_EQ(receiver.GetLocalBounds().m_left, -1.0f);
    EXPECT_FLOAT_EQ(receiver.GetLocalBounds().m_bottom, 2.0f);
}

TEST(DecalReceiver, DepthElementsFollowTheirPrecedence)
{
    struct Case
    {
        const char* xml;
        int32_t z;
        bool absolute;
    };
    // A lone z is relative, and zabs makes that same z absolute. A lone absz is absolute, but it
    // loses to z when both are present, so the fourth case stays at 3 and relative.
    const Case cases[] = {
        {"<decalreceiver><z>5</z></decalreceiver>", 5, false},
        {"<decalreceiver><z>5</z><zabs>true</zabs></decalreceiver>", 5, true},
        {"<decalreceiver><absz>7</absz></decalreceiver>", 7, true},
        {"<decalreceiver><z>3</z><absz>7</absz></decalreceiver>", 3, false},
        {"<decalreceiver></decalreceiver>", 0, false},
    };
    for (const Case& c : cases)
    {
        auto receiver = ReceiverFromXml(c.xml);
        EXPECT_EQ(receiver->GetZ(), c.z) << c.xml;
        EXPECT_EQ(receiver->IsZAbsolute(), c.absolute) << c.xml;
    }
    // Starts as true so that the check below passes just when the helper has stored a refusal.
    // Text that is no number makes the whole read fail.
    bool ok = true;
    ReceiverFromXml("<decalreceiver><absz>deep</absz></decalreceiver>", &ok);
    EXPECT_FALSE(ok);
}

TEST(DecalReceiver, XmlReadsTheSurfaceAndWritesItBack)
{
    auto receiver = ReceiverFromXml("<decalreceiver><width>4</width><height>2</height><centerx>1</centerx>"
                                    "<centery>-1</centery><receivertype>wall</receivertype><material>metal</material>"
                                    "<graphicmask>true</graphicmask><flags>261</flags><z>2</z></decalreceiver>");
    EXPECT_EQ(receiver->GetSize()[0], 4.0f);
    EXPECT_EQ(receiver->GetCenter()[1], -1.0f);
    EXPECT_STREQ(receiver->GetReceiverType(), "wall");
    EXPECT_EQ(receiver->GetMaterialHash(), KyHash::Compute("metal"));
    EXPECT_TRUE(receiver->UsesGraphicMask());
    EXPECT_EQ(receiver->GetEdgeMask(), 5);  // low 8 bits of 261
    // Height 2 about centre y -1 puts the top at -1 - 1 = -2; y grows downwards, so top is the
    // smaller value.
    EXPECT_FLOAT_EQ(receiver->GetLocalBounds().m_top, -2.0f);

    tinyxml2::XMLDocument out;
    tinyxml2::XMLElement* root = out.NewElement("components");
    out.InsertEndChild(root);
    // WriteXml adds its own decalreceiver element under the parent it is given, which is why the
    // second receiver reads a child of root and not root itself.
    ASSERT_TRUE(receiver->WriteXml(root));
    auto again = std::make_unique<KyDecalReceiverComponent>();
    ASSERT_TRUE(again->ReadXml(root->FirstChildElement("decalreceiver")));
    EXPECT_EQ(again->GetMaterialHash(), receiver->GetMaterialHash());
    EXPECT_EQ(again->GetEdgeMask(), 5);
    EXPECT_EQ(again->GetZ(), 2);
    EXPECT_TRUE(again->UsesGraphicMask());
    EXPECT_FLOAT_EQ(again->GetLocalBounds().m_right, receiver->GetLocalBounds().m_right);

    // An empty material hashes to none: it matches the nameless material entry.
    auto plain = ReceiverFromXml("<decalreceiver><material></material></decalreceiver>");
    EXPECT_EQ(plain->GetMaterialHash(), KyHash::kInvalid);
}

TEST(DecalReceiver, PropertiesSetAndReadBack)
{
    KyDecalReceiverComponent receiver;
    KyStringFixed<64> text;
    EXPECT_TRUE(receiver.SetPropertyString(KyHash::Compute("width"), "3"));
    EXPECT_TRUE(receiver.SetPropertyString(KyHash::Compute("height"), "1"));
    // Setting a size property must refresh the derived bounds as well: width 3 about centre 0 ends
    // at 1.5.
    EXPECT_FLOAT_EQ(receiver.GetLocalBounds().m_right, 1.5f);
    EXPECT_TRUE(receiver.SetPropertyString(KyHash::Compute("z"), "4"));
    EXPECT_FALSE(receiver.IsZAbsolute());
    // The relative depth can be set as "z" but is not read back under that name here. Once absz
    // has set it, the absolute depth is readable as "absz".
    EXPECT_FALSE(receiver.GetPropertyString(KyHash::Compute("z"), text));
    EXPECT_TRUE(receiver.SetPropertyString(KyHash::Compute("absz"), "-9"));
    EXPECT_TRUE(receiver.IsZAbsolute());
    ASSERT_TRUE(receiver.GetPropertyString(KyHash::Compute("absz"), text));
    EXPECT_STREQ(text.CStr(), "-9");
    // "yes" is accepted as a call but does not count as true, so it clears the absolute flag that
    // absz had just set.
    EXPECT_TRUE(receiver.SetPropertyString(KyHash::Compute("zabs"), "yes"));
    EXPECT_FALSE(receiver.IsZAbsolute());
    EXPECT_TRUE(receiver.SetPropertyString(KyHash::Compute("material"), "wood"));
    EXPECT_EQ(receiver.GetMaterialHash(), KyHash::Compute("wood"));
    // The edge mask keeps 8 bits: 300 - 256 = 44.
    EXPECT_TRUE(receiver.SetPropertyString(KyHash::Compute("flags"), "300"));
    ASSERT_TRUE(receiver.GetPropertyString(KyHash::Compute("flags"), text));
    EXPECT_STREQ(text.CStr(), "44");
    ASSERT_TRUE(receiver.GetPropertyString(KyHash::Compute("width"), text));
    EXPECT_STREQ(text.CStr(), "3");
    EXPECT_FALSE(receiver.SetPropertyString(KyHash::Compute("colour"), "1"));

    KyEntityMessage get(KyHash::Compute("GetProperty"));
    get.SetArgument<uint32_t>(KyHash::Compute("material"));
    // The result slot carries a pointer to the caller's string, and the handler fills that string.
    // It still holds "3" from the width query, so "wood" can come from this message alone.
    get.SetResult<KyStringFixed<64>*>(&text);
    EXPECT_EQ(receiver.HandleMessage(get), kMsgResultHandled);
    EXPECT_STREQ(text.CStr(), "wood");
}

TEST(DecalReceiver, CloneCopiesTheSurface)
{
    // Registers the component types before Clone and KyDynamicCast are put to use below.
    KyGameComponentUtils::RegisterComponentTypes();
    KyDecalReceiverComponent source;
    source.SetRect(2.0f, 1.0f, 2.0f, 0.0f, 90.0f);
    source.SetMaterial("stone");
    source.SetEdgeMask(9);
    // The clone belongs to the caller, so the smart pointer takes it at once.
    std::unique_ptr<KyComponentBase> copy(KyDecalReceiverComponent::Clone(&source));
    auto* clone = KyDynamicCast<KyDecalReceiverComponent>(copy.get());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetMaterialHash(), KyHash::Compute("stone"));
    EXPECT_EQ(clone->GetEdgeMask(), 9);
    EXPECT_EQ(clone->GetRotation(), 90.0f);
    // The bounds are derived from the rectangle, so equal bounds show that the copy is ready for
    // use without another SetRect.
    EXPECT_FLOAT_EQ(clone->GetLocalBounds().m_bottom, source.GetLocalBounds().m_bottom);
}
}  // namespace
