/*
 * Lets particle tests run the real particle manager and XML parser without movie assets. The
 * fixture registers a fake clip factory and a manager through KyParticleUtil and installs simple
 * parser delegates, so a test can feed in template text with Load and look the result up with
 * Find. Clips made by the factory store the calls they receive, and the factory counts how they
 * were made and given back. KyParticleUtil and the parser hold this state globally, which is why
 * TearDown resets it after each test.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <tinyxml2.h>

#include "engine/anim/IKyParticleClip.h"
#include "engine/anim/KyParticleEffect.h"
#include "engine/anim/KyParticleManager.h"
#include "engine/anim/KyParticleUtil.h"
#include "engine/anim/KyParticleXMLParser.h"
#include "engine/core/KyAABB.h"
#include "engine/core/KySmartPointer.h"
#include "engine/render/KyCameraBase.h"
#include "engine/render/KyDisplayNodeObject.h"
#include "engine/render/KyLayerManager.h"
#include "tests/engine/core/KyEngineTestSupport.h"

// A clip that records what the particle asked of it.
class KyFakeParticleClip : public IKyParticleClip
{
public:
    KyFakeParticleClip() : m_node(new KyDisplayNodeObject()) {}
    KyDisplayNodeObject* GetNode() override { return m_node.Get(); }
    uint32_t GetFrameCount() const override { return m_frameCount; }
    uint32_t GetFrameNumberFromLabel(const char* label) const override
    {
        // Only "impact" has a frame of its own, 7; another label gives 0, the same as a label that
        // names the first frame.
        return std::string(label) == "impact" ? 7u : 0u;
    }
    void GotoAndStop(uint32_t frame) override { m_frames.push_back(frame); }
    void Play() override { m_playing = true; }
    void SetPlayMode(uint32_t mode) override { m_playMode = mode; }
    void AddTargetPath(const char* path) override { m_targetPaths.push_back(path); }
    bool InstanceGotoFrame(const char*, uint32_t, bool) override { return true; }
    bool SubClipGotoFrame(const char*, uint32_t, bool, bool) override { return true; }
    bool GetBounds(Math::KyAABB& bounds) override
    {
        // The box is copied out even when it is not valid, so callers must go by the return value.
        bounds = m_bounds;
        return m_bounds.m_valid;
    }
    void SetPalette(uint32_t group, uint32_t key) override { m_palette = {group, key}; }
    void SetStencilState(int32_t index) override { m_stencil = index; }

    KySmartPointer<KyDisplayNodeObject> m_node;
    uint32_t m_frameCount = 10;
    Math::KyAABB m_bounds{-5.0f, -5.0f, 5.0f, 5.0f};
    std::vector<uint32_t> m_frames;
    std::vector<std::string> m_targetPaths;
    bool m_playing = false;
    uint32_t m_playMode = 99;
    std::pair<uint32_t, uint32_t> m_palette{0, 0};
    int32_t m_stencil = -1;
};

// Creates fake clips for every asset except "missing"; counts the returns.
class KyFakeParticleClipFactory : public IKyParticleClipFactory
{
public:
    IKyParticleClip* NewMovieClip(const char* asset) override
    {
        // Returns before the counters, so a refused asset appears in neither m_created nor
        // m_assets.
        if (std::string(asset) == "missing")
            return nullptr;
        ++m_created;
        m_assets.push_back(asset);
        auto* clip = new KyFakeParticleClip();
        // Copied at creation: changing the factory's bounds later affects new clips only, not the
        // ones already handed out.
        clip->m_bounds = m_bounds;
        m_last = clip;
        return clip;
    }
    void Release(IKyParticleClip* clip) override
    {
        ++m_released;
        delete clip;
    }
    // Deletes the clip at once; the separate counter is what lets a test tell this path from
    // Release. The node is first taken out of its parent, so the parent does not keep listing a
    // child whose clip is gone.
    void ReleaseDeferred(IKyParticleClip* clip) override
    {
        ++m_deferred;
        KyDisplayNodeObject* node = clip->GetNode();
        if (node->GetParent() != nullptr)
            node->GetParent()->RemoveChild(node);
        delete clip;
    }

    // The bounds of every new clip.
    Math::KyAABB m_bounds{-5.0f, -5.0f, 5.0f, 5.0f};
    std::vector<std::string> m_assets;
    int m_created = 0;
    int m_released = 0;
    int m_deferred = 0;
    // Usable only until that clip is released, since neither release method resets it.
    KyFakeParticleClip* m_last = nullptr;
};

// A view from (xMin, yMin) to (xMax, yMax).
class KyFixedCamera : public KyCameraBase
{
public:
    // Both x limits come first, then both y limits: (-10, 10, -5, 5) gives left -10, right 10, top
    // -5 and bottom 5.
    KyFixedCamera(float xMin, float xMax, float yMin, float yMax) : m_bounds{xMin, xMax, yMin, yMax} {}
    void Update(float) override {}
    void SavePreviousState() override {}
    void UpdateMatrices() override {}
    void GetBounds(float& left, float& right, float& top, float& bottom) const override
    {
        left = m_bounds[0];
        right = m_bounds[1];
        top = m_bounds[2];
        bottom = m_bounds[3];
    }
    // The margin is ignored, so culling tests see the plain bounds.
    void GetBoundsWithMargin(float& l, float& r, float& t, float& b, float) const override { GetBounds(l, r, t, b); }
    void SetSize(float, float) override {}

    float m_bounds[4];
};

// The game's delegates: layer 1 by default, layers and z offsets as decimal text.
inline void KyInstallGameParticleDelegates()
{
    KyParticleXMLParser::Delegates delegates;
    delegates.m_defaultLayer = [](void*) { return int32_t(1); };
    // Text that does not start with a number becomes layer 0, because strtoul reports no
    // conversion as 0.
    delegates.m_layerFromString = [](void*, const char* text) { return int32_t(std::strtoul(text, nullptr, 10)); };
    delegates.m_zOrderOffsetFromString = [](void*, const char* text) {
        // A sign is accepted, so "-3" gives -3.
        return text[0] == '\0' ? 0 : int32_t(std::strtol(text, nullptr, 10));
    };
    KyParticleXMLParser::SetDelegates(delegates);
}

// Layers, a clip factory, the delegates and a manager sized as the caller asks.
class KyParticleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The layers must exist before the manager, which is built with a pointer to them.
        m_layers.CreateLayers(4);
        KyParticleUtil::SetClipFactory(&m_factory);
        KyInstallGameParticleDelegates();
        MakeManager(KyParticleManager::kParticlePoolSize, KyParticleManager::kEffectPoolSize);
    }
    void TearDown() override
    {
        // The manager is unregistered before it is deleted, and the factory is cleared only
        // afterwards, so clips given back during the manager's destruction can still reach it. The
        // factory is a member of the fixture, so its pointer must not outlive the test.
        KyParticleUtil::SetParticleManager(nullptr);
        delete m_manager;
        m_manager = nullptr;
        KyParticleUtil::SetClipFactory(nullptr);
        KyParticleXMLParser::SetDelegates(KyParticleXMLParser::Delegates());
    }
    // Replaces the current manager, so templates must be loaded again afterwards. Manager can be a
    // class derived from KyParticleManager; the fixture keeps ownership and the typed pointer is
    // for the test's use.
    template <class Manager = KyParticleManager>
    Manager* MakeManager(uint32_t particles, uint32_t effects)
    {
        delete m_manager;
        auto* manager = new Manager(&m_layers, particles, effects);
        m_manager = manager;
        KyParticleUtil::SetParticleManager(m_manager);
        return manager;
    }
    // Parses a document of templates into the manager.
    bool Load(const std::string& templates)
    {
        tinyxml2::XMLDocument document;
        const std::string text = "<particles><templates>" + templates + "</templates></particles>";
        // Malformed XML fails here, before the manager is touched. A true result does not mean
        // that every template was accepted, as single bad ones are dropped with a log line.
        if (document.Parse(text.c_str()) != tinyxml2::XML_SUCCESS)
            return false;
        return KyParticleXMLParser::ParseDocument(m_manager, document);
    }
    const KyParticleEffectTemplate* Find(const char* name) const { return m_manager->FindEffectTemplate(name); }
    bool HasLog(int32_t level, const std::string& text) const
    {
        // The level and the whole text must match; part of a message is not enough.
        for (const auto& line : m_log.m_lines)
            if (line.level == level && line.text == text)
                return true;
        return false;
    }

    KyLayerManager m_layers;
    KyFakeParticleClipFactory m_factory;
    KyParticleManager* m_manager = nullptr;
    KyCapturingLogListener m_log;
};
