/*
 * Checks the state of a newly built texture and the rules of ownership: a texture owns its pixel
 * block, and releasing a derived texture through a smart pointer to the base runs the derived
 * destructor.
 */
#include <gtest/gtest.h>

#include "engine/core/KySmartPointer.h"
#include "engine/render/KyTexture.h"
#include "engine/core/KyTypeRecord.h"

namespace
{
// A device texture as the graphics layer derives it.
class DeviceTexture : public KyTexture
{
public:
    // The counter is held by reference and written in the destructor, so it must outlive the
    // texture.
    DeviceTexture(uint32_t width, uint32_t height, int& destroyed) : KyTexture(width, height), m_destroyed(destroyed) {}
    ~DeviceTexture() override { ++m_destroyed; }
    // The base class reports 0, so a result of 21 shows that the call reached this override.
    uint32_t GetPlatformFormat() const override { return 21; }

private:
    int& m_destroyed;
};
}  // namespace

TEST(KyTextureTest, ANewTextureIsAnEmptyLinearRgbaTextureNotYetLoaded)
{
    KyTexture texture;
    EXPECT_EQ(texture.GetWidth(), 0u);
    EXPECT_EQ(texture.GetHeight(), 0u);
    EXPECT_EQ(texture.GetFormat(), KyTexture::kFormatRGBA8);
    EXPECT_EQ(texture.GetFilter(), KyTexture::kFilterLinear);
    EXPECT_EQ(texture.GetPixels(), nullptr);
    EXPECT_FALSE(texture.IsLoaded());
    EXPECT_STREQ(texture.GetName(), "");
    EXPECT_EQ(texture.GetPlatformFormat(), 0u);
    EXPECT_STREQ(texture.GetType()->GetName(), "KyTexture");
    EXPECT_TRUE(KyIsKindOf<KyCoreObject>(&texture));

    KyTexture sized(256, 128);
    EXPECT_EQ(sized.GetWidth(), 256u);
    EXPECT_EQ(sized.GetHeight(), 128u);
    KyTexture named("textures/hero.png");
    EXPECT_STREQ(named.GetName(), "textures/hero.png");
    EXPECT_EQ(named.GetFormat(), KyTexture::kFormatRGBA8);
}

TEST(KyTextureTest, TheTextureOwnsItsPixelBlockAndDerivedTexturesAreDestroyedThroughTheBase)
{
    // Declared outside the inner scope so that it can still be read once the texture is gone.
    int destroyed = 0;
    {
        KySmartPointer<KyTexture> texture(new DeviceTexture(4, 4, destroyed));
        EXPECT_EQ(texture->GetPlatformFormat(), 21u);
        // Replacing the block frees the old one; the last one goes with the
        // texture (the sanitizer build reports a leak otherwise).
        texture->SetPixels(new uint8_t[64]);
        // 64 bytes fit 4 x 4 pixels of four bytes each.
        texture->SetPixels(new uint8_t[64]);
        texture->SetLoaded(true);
        EXPECT_TRUE(texture->IsLoaded());
        texture->SetLoaded(false);
        EXPECT_FALSE(texture->IsLoaded());
    }
    // Exactly one: the pointer released the texture once, and through the virtual destructor.
    EXPECT_EQ(destroyed, 1);
}
