/*
 * Builds a demonstration menu: the constructor adds a few fixed labels and images, and each entry
 * puts a scene of entities on a game layer. AddToScene places a node, adds it to the layer and
 * records it in m_scene; ClearScene walks that list to take the nodes off the layer and destroy
 * them. Entry, exit, destruction and the destructor go through ClearScene, so the list must name
 * each node the menu still has to take down. The two local entity types hold a clip handle,
 * advance the clip in Tick and draw it in Render.
 */
#include "game/menus/KyTestMenu.h"

#include <cmath>

#include "engine/render/KyCameraOrthographic.h"
#include "engine/render/KyColorTransform.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyRenderContext.h"
#include "engine/render/KyRenderUtils.h"
#include "engine/render/KyShader.h"
#include "engine/resource/KyMovieClipHandle.h"
#include "engine/entity/KyEntity.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuItemLabel.h"
#include "engine/ui/KyMenuItemView.h"
#include "game/camera/KyGameCameraManager.h"
#include "game/components/KyGameLayerManager.h"
#include "game/components/KyGameLoadingScreen.h"
#include "game/online/IKyGameFlow.h"

namespace
{
constexpr const char* kTestClip = "test.duvev";
constexpr uint32_t kLineColour = 0x808000FFu;
constexpr uint32_t kDebugShader = 11;
constexpr uint32_t kDebugVals0 = KyHash::Compute("gDebugVals0");

// A clip that wanders inside its rectangle, drawn only within it, with a
// turning triangle of lines beside it.
class TestObject0 : public KyEntity
{
public:
    TestObject0(float left, float top, float right, float bottom) : m_rect{left, top, right, bottom}
    {
        KyMovieClipHandle::NewMovieClip(m_clip, kTestClip);
    }
    ~TestObject0() override { m_clip.Release(); }
    void Tick(float dt) override
    {
        KyEntity::Tick(dt);
        // Time runs on before the clip is checked, so the triangle in Render keeps turning even
        // when there is no clip.
        m_time += dt;
        KyMovieClipObject* clip = m_clip.Get();
        if (clip == nullptr)
            return;
        const float cx = (m_rect[0] + m_rect[2]) * 0.5f, cy = (m_rect[1] + m_rect[3]) * 0.5f;
        const float w = m_rect[2] - m_rect[0], h = m_rect[3] - m_rect[1];
        // The swing is 0.4 of the size to either side of the centre. For the rectangle 360 to 560
        // the centre is 460 and the clip's position stays between 380 and 540. Only the position
        // is bounded; the scissor cuts what the clip's own extent puts outside.
        clip->SetPosition(cx + 0.4f * w * std::sin(2.0f * m_time), cy + 0.4f * h * std::sin(1.5f * m_time));
        clip->Tick(dt);
    }
    void Render(KyRenderer* renderer, KyRenderContext* context) override
    {
        if (context == nullptr)
            return;
        KyScissorState scissor;
        scissor.m_enable = 1;
        scissor.m_x = int32_t(m_rect[0]);
        scissor.m_y = int32_t(m_rect[1]);
        scissor.m_width = int32_t(m_rect[2] - m_rect[0]);
        scissor.m_height = int32_t(m_rect[3] - m_rect[1]);
        context->PushScissorState(scissor);
        KyRenderUtils::DrawRect(context, m_rect[0], m_rect[1], m_rect[2] - m_rect[0], m_rect[3] - m_rect[1],
                                0x202840FFu);
        if (KyMovieClipObject* clip = m_clip.Get())
            clip->Render(renderer, context);
        // The pop has to come before the lines, which are not meant to be cut by the rectangle.
        context->PopScissorState();
        // Three lines from (400, -200) to the corners of a turning triangle.
        const Math::KyVector2 centre(400.0f, -200.0f);
        for (int32_t i = 0; i < 3; ++i)
        {
            // 2.0943951 is a third of a turn in radians, so the three ends stay evenly spaced
            // while m_time turns them, one turn in about 6.28 seconds.
            const float angle = m_time + float(i) * 2.0943951f;
            context->DrawLine(centre, Math::KyVector2(centre.x + 80.0f * std::cos(angle),
                                                      centre.y + 80.0f * std::sin(angle)),
                              kLineColour);
        }
    }
    float GetTime() const { return m_time; }

private:
    KyMovieClipHandle m_clip;
    float m_rect[4];
    float m_time = 0.0f;
};

// A clip at the entity's place, tinted through the debug shader with its
// four colour values.
class TestObject1 : public KyEntity
{
public:
    explicit TestObject1(const float colour[4]) : m_colour{colour[0], colour[1], colour[2], colour[3]}
    {
        KyMovieClipHandle::NewMovieClip(m_clip, kTestClip);
    }
    ~TestObject1() override { m_clip.Release(); }
    void Tick(float dt) override
    {
        KyEntity::Tick(dt);
        if (KyMovieClipObject* clip = m_clip.Get())
        {
            // The clip is drawn from its own position, not the entity's, so the entity's place is
            // copied over on each tick.
            clip->SetPosition(GetPosition().x, GetPosition().y);
            clip->Tick(dt);
        }
    }
    void Render(KyRenderer* renderer, KyRenderContext* context) override
    {
        KyMovieClipObject* clip = m_clip.Get();
        if (context == nullptr || clip == nullptr)
            return;
        // The push can be refused. Then no colour is set, the clip is drawn untinted, and nothing
        // may be popped. The colour goes in after the push because it is set on whichever shader
        // is current.
        const bool shader = context->PushShader(kDebugShader);
        if (shader)
            if (KyShader* current = context->GetCurrentShader())
                current->SetVector(kDebugVals0, m_colour);
        clip->Render(renderer, context);
        if (shader)
            context->PopShader();
    }

private:
    KyMovieClipHandle m_clip;
    float m_colour[4];
};

const float kPresetColours[7][4] = {{1, 1, 1, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1},
                                    {1, 1, 0, 1}, {1, 0, 1, 1}, {0, 1, 1, 1}};
}  // namespace

KyTestMenu::KyTestMenu(IKyGameFlow* flow, KyGameUserManagerBase* users, IKyMenuSessionLink* link)
    : KyMenuBase(users, link, 1280.0f, 720.0f), m_flow(flow)
{
    const struct
    {
        const char* text;
        float y;
    } buttons[] = {{"Go!", 0.5f}, {"Stop!", 0.6f}};
    for (const auto& button : buttons)
    {
        auto* label = new KyMenuItemLabel(0);
        label->SetText(button.text);
        label->SetPositionInViewport(0.5f, button.y);
        label->SetWidth(200.0f);
        label->SetHeight(32.0f);
        // Both labels can be picked with the pointer; the title label below does not get this
        // flag.
        label->SetItemFlag(KyMenuItem::kItemPointerSelectable, true);
        AddItem(label);
    }
    auto* duvev = new KyMenuItemImage("duvev");
    duvev->SetPositionInViewport(0.5f, 0.8f);
    AddItem(duvev);
    auto* logo = new KyMenuItemImage("ui_logo");
    logo->SetPositionInViewport(0.5f, 0.3f);
    AddItem(logo);
    auto* title = new KyMenuItemLabel(0);
    title->SetTextKey("ksiTestString");
    title->SetPositionInViewport(0.5f, 0.05f);
    AddItem(title);
}

// Covers a menu deleted while its scene is still up. After OnExit or OnDestroy the list is empty
// and this does nothing.
KyTestMenu::~KyTestMenu() { ClearScene(); }

void KyTestMenu::AddToScene(KyEntity* node, float x, float y, int32_t depth)
{
    node->SetPosition(x, y);
    KyGameLayerManager* layers = m_flow != nullptr ? m_flow->GetLayerManager() : nullptr;
    if (layers != nullptr)
        layers->AddToLayer(kSceneLayer, node, depth);
    // The node is recorded even when there was no layer to add it to, so ClearScene still destroys
    // it.
    m_scene.push_back(node);
}

void KyTestMenu::OnEnter(const char* previousState)
{
    KyMenuBase::OnEnter(previousState);
    if (KyGameLoadingScreen* loading = m_flow != nullptr ? m_flow->GetLoadingScreen() : nullptr)
        loading->UpdateTransition();
    // Entering again without an exit in between would otherwise leave the earlier nodes beside the
    // new ones.
    ClearScene();
    // The depths 100, 90 and, for the tinted image, 95 differ from the order of adding, so
    // wherever the three overlap the picture shows whether the layer sorts by depth.
    AddToScene(new KyMenuItemImage(kTestClip), -400.0f, -200.0f, 100);
    AddToScene(new KyMenuItemImage(kTestClip), -360.0f, -160.0f, 90);
    auto* ready = new KyMenuItemImage("ui.readyup", 1);
    KyColorTransform tint;
    tint.m_multiply[2] = 0.5f;
    tint.m_multiply[3] = 0.5f;
    ready->SetColorTransform(tint);
    AddToScene(ready, -360.0f, -140.0f, 95);
    AddToScene(new KyMenuItemImage("ui.readyup", 2), -600.0f, -300.0f, 50);
    for (int32_t i = 0; i < 10; ++i)
        AddToScene(new KyMenuItemImage(kTestClip), -600.0f + 40.0f * float(i), 200.0f, i);
    AddToScene(new TestObject0(360.0f, 360.0f, 560.0f, 560.0f), 200.0f, 0.0f, 50);
    // Ten entities share seven colours, so numbers 7, 8 and 9 repeat the first three. They stand
    // at x 200 to 560 in steps of 40, at depths 200 to 209.
    for (int32_t i = 0; i < 10; ++i)
        AddToScene(new TestObject1(kPresetColours[i % 7]), 200.0f + 40.0f * float(i), 200.0f, 200 + i);
    m_elapsed = 0.0f;
}

void KyTestMenu::Tick(float dt)
{
    KyMenuBase::Tick(dt);
    m_elapsed += dt;
    KyGameCameraManager* cameras = m_flow != nullptr ? m_flow->GetCameraManager() : nullptr;
    // The camera sways up to 100 units sideways and 20 up and down around the origin; at time 0 it
    // is at (0, 20).
    if (KyCameraOrthographic* camera = cameras != nullptr ? cameras->GetCamera(0) : nullptr)
        camera->SetPosition(std::sin(m_elapsed) * 100.0f, std::cos(1.5f * m_elapsed) * 20.0f);
}

void KyTestMenu::OnExit(const char* nextState)
{
    ClearScene();
    KyMenuBase::OnExit(nextState);
}

void KyTestMenu::OnDestroy()
{
    ClearScene();
    KyMenuBase::OnDestroy();
}

void KyTestMenu::ClearScene()
{
    KyGameLayerManager* layers = m_flow != nullptr ? m_flow->GetLayerManager() : nullptr;
    for (KyEntity* node : m_scene)
    {
        // The node leaves the layer before it is destroyed, so the layer is not left holding a
        // destroyed node.
        if (layers != nullptr)
            layers->RemoveFromLayer(kSceneLayer, node);
        node->Destroy();
    }
    m_scene.clear();
}
