/*
 * Gives the animation tests a fixture that turns tag bytes written in memory into characters.
 * SetUp replaces the object allocator with small pools and then makes the parser; the Define
 * helpers run tags through clips taken from those pools and leave the results in the parser's
 * dictionary, where tests fetch them or make instances. TearDown goes the other way, with
 * instances first, then the parser, then the pools.
 */
#pragma once

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "engine/anim/KyFlashGraphic.h"
#include "engine/anim/KyFlashMovieClip.h"
#include "engine/anim/KyFlashObjectAllocator.h"
#include "engine/anim/KyFlashParser.h"
#include "tests/engine/core/KyEngineTestSupport.h"
#include "tools/KySwfTagWriter.h"

// Small animation pools, a parser and every log line for the runtime's tests.
class KyAnimTest : public ::testing::Test
{
public:  // the helpers serve the tests' own free functions too
    // All 64 mask bits are set, so no channel filter hides a line that a test counts in m_log.
    KyAnimTest() { KySingleton<KyLogManager>::GetInstance()->SetChannelMask(~uint64_t(0)); }

    void SetUp() override
    {
        // The allocator is a singleton, so one left over from earlier code is destroyed before
        // Init sets these sizes.
        KyFlashObjectAllocator::DestroyInstance();
        KyFlashObjectAllocator::Sizes sizes;
        sizes.m_movieClips = 64;
        sizes.m_graphics = 64;
        sizes.m_colorTransforms = 64;
        sizes.m_bitmaps = 4;
        sizes.m_plainObjects = 4;
        KyFlashObjectAllocator::GetInstance()->Init(sizes);
        m_parser = std::make_unique<KyFlashParser>();
    }
    void TearDown() override
    {
        // Instances and dictionary characters live in the allocator's pools, so both are released
        // before the pools go.
        m_instances.clear();
        m_parser.reset();
        KyFlashObjectAllocator::DestroyInstance();
    }

    // A graphic definition under the id (no mesh).
    void DefineGraphic(uint16_t id)
    {
        KySwfTagWriter w;
        std::vector<uint8_t> body;
        KySwfTagWriter::U16(body, id);
        w.Tag(2, body);
        RunAll(w.m_bytes);
    }
    // A graphic definition under the id whose bounds run from (0, 0) to
    // (width, height) pixels.
    void DefineBox(uint16_t id, float width, float height)
    {
        DefineGraphic(id);
        KyFlashGraphic* graphic = static_cast<KyFlashGraphic*>(m_parser->GetCharacter(id));
        graphic->m_xMax = width;
        graphic->m_yMax = height;
    }
    // Runs the stream's tags in the definition pass on a scratch clip.
    void RunAll(const std::vector<uint8_t>& bytes)
    {
        // The clip only carries the tags: what they define is filed in m_parser and outlives the
        // Release below.
        KyFlashRenderableMovieClip* clip = KyFlashObjectAllocator::GetInstance()->AcquireMovieClip(nullptr, 0);
        clip->SetDefinition(m_parser.get(), 999, 1);
        clip->CopyTimeline(bytes.data(), uint32_t(bytes.size()));
        m_parser->SetDefining(true);
        // Stops when ReadNextTag returns 0; DefineGraphic passes a single tag with no End after
        // it.
        while (clip->ReadNextTag(0) != 0)
        {
        }
        m_parser->SetDefining(false);
        clip->Release();
    }
    // A sprite definition from the timeline, pre-parsed while defining, in the dictionary.
    KyFlashMovieClip* DefineSprite(uint16_t id, uint16_t frames, const std::vector<uint8_t>& timeline)
    {
        KyFlashRenderableMovieClip* clip = KyFlashObjectAllocator::GetInstance()->AcquireMovieClip(nullptr, 0);
        clip->SetDefinition(m_parser.get(), id, frames);
        clip->CopyTimeline(timeline.data(), uint32_t(timeline.size()));
        m_parser->SetDefining(true);
        clip->PreParse();
        m_parser->SetDefining(false);
        m_parser->SetLoaded(true);
        m_parser->AddCharacter(id, clip);
        // The dictionary's reference keeps the clip alive, so the returned pointer is borrowed
        // from the parser.
        clip->Release();
        return clip;
    }
    // An instance of a definition; released by the fixture.
    KyFlashMovieClip* Instance(KyFlashMovieClip* definition)
    {
        KyFlashCharacter* copy = definition->Instance();
        // m_instances takes over the reference that Instance returned, so the caller must not
        // release the copy.
        m_instances.emplace_back(copy);
        return static_cast<KyFlashMovieClip*>(copy);
    }
    static std::vector<KyFlashCharacter*> Children(const KyFlashMovieClip* clip)
    {
        std::vector<KyFlashCharacter*> out;
        for (KyFlashCharacter* c = clip->GetDisplayList().GetFirst(); c != nullptr; c = c->m_next)
            out.push_back(c);
        return out;
    }
    static std::vector<int32_t> Depths(const KyFlashMovieClip* clip)
    {
        std::vector<int32_t> out;
        for (KyFlashCharacter* c : Children(clip))
            out.push_back(c->m_depth);
        return out;
    }
    static KySwfTagWriter::Place PlaceAt(int32_t depth, int32_t id) { return PlaceAtDepth(depth, id); }
    static KySwfTagWriter::Place PlaceAtDepth(int32_t depth, int32_t id)
    {
        KySwfTagWriter::Place p;
        p.m_depth = depth;
        p.m_characterId = id;
        return p;
    }

    // Lets unique_ptr give a character back through Release instead of deleting pool memory.
    struct Releaser
    {
        void operator()(KyFlashCharacter* c) const
        {
            if (c != nullptr)
                c->Release();
        }
    };
    KyCapturingLogListener m_log;
    std::unique_ptr<KyFlashParser> m_parser;
    std::vector<std::unique_ptr<KyFlashCharacter, Releaser>> m_instances;
};
