// Drawing of the menu widgets: the button-help glyph as a node, inside a
// placeholder clip and as a device picture; the key-cap text; the label's
// font values; the internal button's tint and placement; the view background.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/anim/KyFlashCXform.h"
#include "engine/anim/KyFlashMatrixOps.h"
#include "engine/core/KyHash.h"
#include "engine/input/PlatformDirectInput.h"
#include "engine/input/PlatformInputDeviceManager.h"
#include "engine/render/KyScreenFontMgr.h"
#include "engine/ui/KyButtonHelp.h"
#include "engine/ui/KyButtonHelpRenderDelegate.h"
#include "engine/ui/KyMenuItemButtonHelp.h"
#include "engine/ui/KyMenuItemFactory.h"
#include "engine/ui/KyMenuItemInternalButton.h"
#include "engine/ui/KyMenuItemLabel.h"
#include "engine/ui/KyMenuItemView.h"
#include "tests/engine/render/KyScreenFontTestSupport.h"
#include "tests/engine/ui/KyGlyphDataFixture.h"

namespace
{
// The single binding shared by the tests and the lookup. The lookup is a plain function with no
// pointer to the fixture, so the binding sits at file scope, and SetUp resets it so that no test
// sees the one before.
KyButtonHelpBinding g_buttonHelpDrawBinding;

// Ignores the ids it is asked about, so every glyph in a test resolves to the same binding. That
// is why the draw counts of two glyphs can be compared as multiples of each other.
bool KyButtonHelpDrawLookup(uint32_t, int32_t, int32_t, int32_t, KyButtonHelpBinding& out)
{
    // A negative family means that there is no binding; out is then left untouched.
    if (g_buttonHelpDrawBinding.m_family < 0)
        return false;
    out = g_buttonHelpDrawBinding;
    return true;
}

// Also records the untextured polygons (the view background).
class KyButtonHelpDrawContext : public KyRecordingRenderContext
{
public:
    void DrawPolygon(const Math::KyVector2* points, uint32_t count, uint32_t color) override
    {
        // The colour is kept in call order before the base class records the polygon as usual.
        m_polygonColours.push_back(color);
        KyRecordingRenderContext::DrawPolygon(points, count, color);
    }
    // The quads drawn with a texture bound (text and pictures), with their centre.
    std::vector<Math::KyVector2> TexturedCentres() const
    {
        // Points 0 and 2 are opposite corners, so their midpoint is the centre: (184, 92) and
        // (216, 108) give (200, 100).
        std::vector<Math::KyVector2> centres;
        for (const Quad& quad : m_quads)
            if (quad.m_texture != nullptr)
                centres.push_back(Math::KyVector2((quad.m_p[0].x + quad.m_p[2].x) * 0.5f,
                                                  (quad.m_p[0].y + quad.m_p[2].y) * 0.5f));
        return centres;
    }
    std::vector<uint32_t> m_polygonColours;
};

// The text colour is set by the button's owners; the test sets it directly.
class KyButtonHelpDrawInternalButton : public KyMenuItemInternalButton
{
public:
    using KyMenuItemInternalButton::SetTextColour;
};

class KyButtonHelpDrawTest : public KyGlyphDataFixture
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so the glyph data is there for as
        // long as the font and the lookup are.
        KyGlyphDataFixture::SetUp();
        g_buttonHelpDrawBinding = KyButtonHelpBinding();
        KyButtonHelp::SetBindingLookup(&KyButtonHelpDrawLookup);
        m_font = std::make_unique<KyShippedGameFont>();
        // A fatal failure here keeps the test body from running, while TearDown still runs.
        ASSERT_EQ(m_font->Index(), 0);
        m_context.SetActive(true);
    }
    void TearDown() override
    {
        m_font.reset();
        // The lookup is static and would otherwise stay in force for later tests in the same
        // process.
        KyButtonHelp::SetBindingLookup(nullptr);
        KyGlyphDataFixture::TearDown();
    }
    // Changes only the shared binding and touches no glyph, so the tests call it before they
    // create the glyphs that read it.
    static void Bind(int32_t family, int32_t padType, int32_t value)
    {
        g_buttonHelpDrawBinding.m_family = family;
        g_buttonHelpDrawBinding.m_padType = padType;
        g_buttonHelpDrawBinding.m_value = value;
    }
    static KyMovieClipRef RootOf(KyButtonHelp* glyph)
    {
        // The clip and its object must come from the same glyph; paths such as "device.textpos"
        // are searched from this root.
        return KyMovieClipRef(glyph->GetGlyphClip()->GetClip(), glyph->GetGlyphClip());
    }
    // Draws what the node's clip holds; the draw count.
    uint32_t DrawClipOf(KyButtonHelp* glyph)
    {
        // The context's count runs on through the whole test, so only the difference belongs to
        // this draw. Rendering the clip object directly, and not the node, also shows what another
        // glyph has placed inside it.
        const uint32_t before = m_context.GetDrawCount();
        glyph->GetGlyphClip()->Render(nullptr, &m_context);
        return m_context.GetDrawCount() - before;
    }
    float FontValue()
    {
        // Reads the shader constant left by the latest text draw, so call it before any other text
        // is drawn. It returns -1 when no text has set the constant.
        const std::vector<float> values = m_context.m_shader.Get("gScreenFontVals");
        return values.empty() ? -1.0f : values[0];
    }
    std::unique_ptr<KyShippedGameFont> m_font;
    KyButtonHelpDrawContext m_context;
};
}  // namespace

TEST_F(KyButtonHelpDrawTest, AnEmbeddedGlyphDrawsInsideItsPlaceholderAndFollowsIt)
{
    Bind(KyButtonHelpBinding::kPadButton, 1, 0x2000);
    KyButtonHelp* glyph = new KyButtonHelp();
    KyButtonHelp* host = new KyButtonHelp();
    KyButtonHelp* other = new KyButtonHelp();
    const uint32_t plain = DrawClipOf(other);
    // With a count of zero, the later checks against twice this number would pass with nothing
    // drawn.
    ASSERT_GT(plain, 0u);

    glyph->SetPlaceholderRoot(RootOf(host));
    glyph->SetPlaceholderPath("device.textpos");
    EXPECT_TRUE(glyph->IsEmbedded());
    EXPECT_FALSE(glyph->GetGlyphClip()->IsVisible()) << "its own node is hidden";
    // The placeholder is only named so far; after this tick the glyph's render delegate must be
    // owned by the clip found at the path.
    glyph->OnPostTick();
    const KyMovieClipRef place = RootOf(host).FindByPath("device.textpos");
    ASSERT_TRUE(place.IsValid());
    EXPECT_EQ(glyph->GetRenderDelegate().GetOwnerClip(), place.GetClip());

    // The host draws the glyph as part of itself; the glyph's node draws nothing.
    EXPECT_EQ(DrawClipOf(host), 2 * plain);
    // The host has already drawn the glyph, so drawing the node as well would show it twice.
    const uint32_t before = m_context.GetDrawCount();
    glyph->Render(nullptr, &m_context);
    EXPECT_EQ(m_context.GetDrawCount(), before);
    // Without the draw-clip option only the key text could be drawn.
    glyph->SetOption(KyButtonHelp::kOptionDrawEmbeddedClip, false);
    EXPECT_EQ(DrawClipOf(host), plain);
    glyph->SetOption(KyButtonHelp::kOptionDrawEmbeddedClip, true);

    // A new placeholder takes the delegate from the old one.
    glyph->SetPlaceholderRoot(RootOf(other));
    // The path set earlier still applies, so changing the root alone selects the clip of the same
    // name in the other glyph.
    glyph->OnPostTick();
    EXPECT_EQ(glyph->GetRenderDelegate().GetOwnerClip(), RootOf(other).FindByPath("device.textpos").GetClip());
    // Both sides are checked: the old host is back to its own draws and the new one has gained the
    // glyph's, so the delegate is never in two clips at once.
    EXPECT_EQ(DrawClipOf(host), plain);
    EXPECT_EQ(DrawClipOf(other), 2 * plain);

    // Destroying the glyph takes the delegate out of the clip it drew in.
    glyph->Destroy();
    EXPECT_EQ(glyph->GetRenderDelegate().GetOwnerClip(), nullptr);
    EXPECT_EQ(DrawClipOf(other), plain);
    host->Destroy();
    other->Destroy();
}

TEST_F(KyButtonHelpDrawTest, KeyCapTextSitsAtItsMarkerInTheTransformInForce)
{
    // Mouse button 3 shows the "move" frame with the text "4".
    Bind(KyButtonHelpBinding::kMouseButton, -1, 3);
    KyButtonHelp* glyph = new KyButtonHelp();
    KyButtonHelp* host = new KyButtonHelp();
    glyph->SetPlaceholderRoot(RootOf(host));
    glyph->SetPlaceholderPath("device.textpos");
    glyph->OnPostTick();

    KyFlashMatrix at = KyFlashMatrixOps::Identity();
    at.m_translateX = 100.0f;
    at.m_translateY = 50.0f;
    // The translation (100, 50) gives the text a known place: a marker at the origin must land at
    // x = 100. The push is asserted because the pop further down has to match it.
    ASSERT_TRUE(KyFlashMatrixOps::Push(m_context, at, false));
    // Render draws nothing for an embedded glyph, so the inner drawing step is called directly.
    glyph->RenderInternal(nullptr, &m_context);
    EXPECT_STREQ(glyph->GetKeyText(), "4");
    std::vector<Math::KyVector2> text = m_context.TexturedCentres();
    // One character makes one textured quad. This check is not fatal, so the lines below guard
    // against an empty list before they index it, and the pop and the clean-up still run.
    EXPECT_EQ(text.size(), 1u);
    // The shipped marker is the cap's centre, the glyph's origin.
    EXPECT_NEAR(text.empty() ? 0.0f : text[0].x, 100.0f, 3.0f);
    // The caps are drawn with half the font's softness.
    const float half = FontValue();

    // A marker 30 units right of the origin: the text follows it.
    KyMovieClipRef marker = RootOf(glyph).FindByPath("device.textpos");
    ASSERT_TRUE(marker.IsValid());
    marker.SetX(30.0f);
    // Without this the quads of the earlier draw would be counted again.
    m_context.m_quads.clear();
    glyph->RenderInternal(nullptr, &m_context);
    text = m_context.TexturedCentres();
    EXPECT_EQ(text.size(), 1u);
    // The marker's 30 is added to the 100 in force. The tolerance of 3 is far below the move, so
    // text left at the old place would fail.
    EXPECT_NEAR(text.empty() ? 0.0f : text[0].x, 130.0f, 3.0f);

    // With the embedded scale the offset doubles and the glyph keeps its place.
    m_context.m_quads.clear();
    glyph->SetOption(KyButtonHelp::kOptionEmbeddedScale, true);
    // Only the marker's offset is scaled: 100 + 2 * 30 = 160. Scaling the translation in force as
    // well would give 260.
    glyph->SetEmbeddedScale(2.0f, 2.0f);
    glyph->RenderInternal(nullptr, &m_context);
    text = m_context.TexturedCentres();
    EXPECT_EQ(text.size(), 1u);
    EXPECT_NEAR(text.empty() ? 0.0f : text[0].x, 160.0f, 3.0f);
    KyFlashMatrixOps::Pop(m_context);
    EXPECT_EQ(m_context.GetTextSoftness(), 1.0f) << "the softness is popped";

    // Draws the same character straight through the font manager at softness 1 to get the full
    // value. The saved value comes from the first draw, before the marker and the scale were
    // changed. Comparing the ratio means that no font value has to be written into the test.
    KyScreenFontMgr::GetInstance()->DrawFontTextUtf8(nullptr, &m_context, 0.0f, 0.0f, 0.75f, 0.75f, 0, 0xFFu, "4", 2);
    EXPECT_NEAR(half / FontValue(), 0.5f, 1e-4f);
    glyph->Destroy();
    host->Destroy();
}

TEST_F(KyButtonHelpDrawTest, ADeviceImageBindingDrawsTheRegisteredPictureOrNothing)
{
    // The pair 6 and 7 is the key under which the picture is registered below.
    Bind(KyButtonHelpBinding::kDeviceImage, 6, 7);
    PlatformInputDeviceManager* devices = PlatformInputDeviceManager::GetInstance();
    KyButtonHelp* glyph = new KyButtonHelp();
    glyph->SetPosition(200.0f, 100.0f);
    // Nothing ticks the glyph here, so its new position is brought into the transform by hand
    // before the draw.
    glyph->UpdateTransform();

    glyph->RenderInternal(nullptr, &m_context);
    EXPECT_TRUE(m_context.m_quads.empty()) << "no picture, nothing drawn";
    // A binding without a picture is an ordinary case and must not be logged as a wrong device.
    EXPECT_EQ(m_log.Count("Incorrect input device"), 0);

    KyTexture picture(64, 32);
    devices->SetBindingImage(6, 7, PlatformInputDeviceImage{&picture, 64.0f, 32.0f});
    // The picture arrives as a recorded quad and does not raise the draw count, so an unchanged
    // count proves that the clip stayed undrawn.
    const uint32_t clipDraws = m_context.GetDrawCount();
    glyph->RenderInternal(nullptr, &m_context);
    EXPECT_EQ(m_context.m_quads.size(), 1u);
    if (!m_context.m_quads.empty())
    {
        // The 64 by 32 picture is drawn at half size around (200, 100), reaching 16 units to each
        // side and 8 up and down, which gives the corners (184, 92) and (216, 108).
        const KyRecordingRenderContext::Quad& quad = m_context.m_quads[0];
        EXPECT_EQ(quad.m_texture, &picture);
        // A quarter of the picture's size each way around the glyph's position.
        EXPECT_FLOAT_EQ(quad.m_p[0].x, 184.0f);
        EXPECT_FLOAT_EQ(quad.m_p[0].y, 92.0f);
        EXPECT_FLOAT_EQ(quad.m_p[2].x, 216.0f);
        EXPECT_FLOAT_EQ(quad.m_p[2].y, 108.0f);
    }
    EXPECT_EQ(m_context.GetDrawCount(), clipDraws) << "the glyph clip itself is not drawn";

    // The registered image points at a texture on this test's stack, so it is replaced by an empty
    // one before the texture goes away. An empty image counts as none.
    devices->SetBindingImage(6, 7, PlatformInputDeviceImage{});
    PlatformInputDeviceImage none;
    EXPECT_FALSE(devices->GetBindingImage(6, 7, none));
    glyph->Destroy();
    // The managers are singletons; destroying them keeps their state out of the next test.
    PlatformInputDeviceManager::DestroyInstance();
    PlatformDirectInput::DestroyInstance();
}

TEST_F(KyButtonHelpDrawTest, AButtonHelpItemDrawsThroughItsRenderDelegate)
{
    Bind(KyButtonHelpBinding::kPadButton, 1, 0x2000);
    KyMenuItemButtonHelp* item = KyMenuItemFactory::CreateButtonHelp(1, 0, nullptr, nullptr, 0.0f, 0.0f, false);
    item->SetOnlyWhenMenuOnTop(false);
    KyButtonHelp* host = new KyButtonHelp();
    {
        // The inner block ends the delegate's life before the item and the host it refers to are
        // destroyed.
        KyButtonHelpRenderDelegate delegate(item, false);
        const uint8_t options = item->GetGlyph()->GetOptions();
        EXPECT_NE(options & KyButtonHelp::kOptionTextInClipSpace, 0);
        EXPECT_EQ(options & KyButtonHelp::kOptionTextScale, 0);
        ASSERT_TRUE(delegate.SetTarget(RootOf(host).FindByPath("device.textpos").GetClip()));
        // This count is taken with the item still inside the host; the draw after the target is
        // cleared must come out lower.
        const uint32_t plain = DrawClipOf(host);
        EXPECT_TRUE(item->WasDrawn());
        delegate.SetTarget(nullptr);
        EXPECT_LT(DrawClipOf(host), plain) << "the item's glyph was drawn inside the host";
        EXPECT_EQ(delegate.GetItem(), item);
    }
    item->Destroy();
    host->Destroy();
}

TEST_F(KyButtonHelpDrawTest, LabelsDrawUnderTheirFontValues)
{
    KyMenuItemLabel* label = KyMenuItemFactory::CreateLabel(0, 0.0f, 0.0f, false);
    label->SetText("Go");
    label->Render(nullptr, &m_context);
    // The value under the label's default settings, used as the base for the ratio below.
    const float plain = FontValue();
    label->SetFontValueB(0.7f);
    label->Render(nullptr, &m_context);
    EXPECT_NEAR(FontValue() / plain, 0.7f, 1e-4f);
    // The label must put softness and line spacing back to 1 after drawing, or the next text would
    // inherit them.
    EXPECT_EQ(m_context.GetTextSoftness(), 1.0f);
    EXPECT_EQ(m_context.GetTextLineSpacing(), 1.0f);
    label->Destroy();
}

TEST_F(KyButtonHelpDrawTest, AnInternalButtonTakesItsClipsTintAndPlace)
{
    KyButtonHelp* glyph = new KyButtonHelp();
    glyph->SetPosition(40.0f, 30.0f);
    KyMenuItemView* view = new KyMenuItemView(100.0f, 100.0f);
    view->SetPosition(10.0f, 5.0f);
    view->UpdateTransform();
    KyButtonHelpDrawInternalButton* button = new KyButtonHelpDrawInternalButton();
    KyColorTransform text;
    text.m_multiply[0] = 0.5f;
    button->SetTextColour(text);

    button->PlaceAtClip(view);
    // Without a clip there is no place to take, so the button stays where it was created.
    EXPECT_EQ(button->GetPosition().x, 0.0f) << "nothing without a clip";

    KyMovieClipRef hold = glyph->GetGlyphClip()->GetChildByName("hold");
    // The clip's world position depends on the glyph's transform, which has to be current before
    // it is read.
    glyph->UpdateTransform();
    button->SetClipRef(hold);
    button->PlaceAtClip(view);
    Math::KyVector3 world;
    hold.GetWorldPosition(world);
    // The button's position is relative to the view at (10, 5), so that offset is subtracted: a
    // clip at (40, 30) would put the button at (30, 25).
    EXPECT_FLOAT_EQ(button->GetPosition().x, world.x - 10.0f);
    EXPECT_FLOAT_EQ(button->GetPosition().y, world.y - 5.0f);

    button->Tick(0.0f);
    EXPECT_EQ(button->GetLabel()->GetColorTransform().m_multiply[0], 0.5f) << "no tint of its own: the text colour";
    KyFlashCXformTerms grey;
    // The clip's terms count 255 as full, so 51 becomes 51 / 255 = 0.2 in the label's alpha.
    grey.m_alphaMul = 51;
    hold.SetColorTransform(grey);
    button->Tick(0.0f);
    EXPECT_FLOAT_EQ(button->GetLabel()->GetColorTransform().m_multiply[3], 0.2f);
    // The two tints are combined for each component: alpha comes from the clip while red keeps the
    // 0.5 of the text colour.
    EXPECT_EQ(button->GetLabel()->GetColorTransform().m_multiply[0], 0.5f);
    button->Destroy();
    view->Destroy();
    glyph->Destroy();
}

// A button that follows a clip inside a view placed and scaled off the
// origin (a panel of ways out at a player's place) stands on its clip: its
// own place is in its parent's space, so its world place is the clip's.
TEST_F(KyButtonHelpDrawTest, AnInternalButtonInAPlacedViewStandsOnItsClip)
{
    KyButtonHelp* glyph = new KyButtonHelp();
    glyph->SetPosition(300.0f, 200.0f);
    KyMenuItemView* view = new KyMenuItemView(100.0f, 100.0f);
    view->SetPosition(160.0f, 360.0f);
    // With a scaled parent, subtracting its position is not enough; the difference must also be
    // divided by the scale. For a clip at (300, 200) and a view scaled about its position, the
    // button's own place would be ((300 - 160) / 2, (200 - 360) / 2) = (70, -80).
    view->SetScale(2.0f, 2.0f);
    KyButtonHelpDrawInternalButton* button = new KyButtonHelpDrawInternalButton();
    view->AddItem(button);
    KyMovieClipRef hold = glyph->GetGlyphClip()->GetChildByName("hold");
    button->SetClipRef(hold);
    // The second pass starts with the button already moved, so it shows that the place holds and
    // does not drift from tick to tick.
    for (int tick = 0; tick < 2; ++tick)
    {
        button->Tick(0.0f);
        Math::KyVector3 world;
        hold.GetWorldPosition(world);
        EXPECT_FLOAT_EQ(button->GetWorldPosition().x, world.x) << "tick " << tick;
        EXPECT_FLOAT_EQ(button->GetWorldPosition().y, world.y) << "tick " << tick;
    }
    // The button was added to the view as an item, so it is not destroyed separately here.
    view->Destroy();
    glyph->Destroy();
}

TEST_F(KyButtonHelpDrawTest, AViewBackgroundTakesTheColourInForce)
{
    KyMenuItemView* view = new KyMenuItemView(100.0f, 50.0f);
    view->SetBackgroundColour(0xFF8000FFu);
    view->Render(nullptr, &m_context);
    KyColorTransform half;
    half.m_multiply[3] = 0.5f;
    ASSERT_TRUE(m_context.PushColorTransform(half, false));
    view->Render(nullptr, &m_context);
    m_context.PopColorTransform();
    // Alpha is the lowest byte: the first draw keeps 0xFF, and the second halves it to 127.5,
    // which rounds to 0x80. The other three bytes are unchanged.
    EXPECT_EQ(m_context.m_polygonColours, (std::vector<uint32_t>{0xFF8000FFu, 0xFF800080u}));
    view->Destroy();
}
