#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/anim/KyFlashGraphic.h"
#include "engine/anim/KyFlashMovieClip.h"
#include "engine/anim/KyFlashMovieClipMgr.h"
#include "engine/anim/KyFlashObjectAllocator.h"
#include "engine/anim/KyFlashParser.h"
#include "engine/core/KySmartPointer.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/resource/KyInstanceMovieClipReferenceTable.h"
#include "engine/resource/KyMovieClipHandle.h"
#include "engine/resource/KyMovieClipReferenceTable.h"
#include "tools/KySwfTagWriter.h"

// Animation clips for game tests, built from tag streams: sprites with named
// children (placed on frame 1, optionally with a translation), labels and
// export names, and exported clips filed in the movie-clip table by name so
// that game code instances them as it does at run time. Call Init in SetUp
// and Shutdown in TearDown, after the entities that hold clips are gone.
class KyClipTestBuilder
{
public:
    struct Placed
    {
        uint16_t id;
        std::string name;
        float x = 0.0f;  // placement translation, pixels
        float y = 0.0f;
        uint16_t frame = 1;       // placed on this frame
        uint16_t removedOn = 0;   // removed again on this frame (0: never)
    };

    void Init()
    {
        KyFlashObjectAllocator::DestroyInstance();
        KyFlashObjectAllocator::Sizes sizes;
        sizes.m_movieClips = 1024;
        sizes.m_graphics = 1024;
        sizes.m_colorTransforms = 8;
        sizes.m_bitmaps = 2;
        sizes.m_plainObjects = 2;
        KyFlashObjectAllocator::GetInstance()->Init(sizes);
        KyMovieClipReferenceTable::GetInstance()->SetCapacity(64);
        KyInstanceMovieClipReferenceTable::GetInstance()->SetCapacity(1024);
        m_parser = std::make_unique<KyFlashParser>();
    }
    void Shutdown()
    {
        KyInstanceMovieClipReferenceTable::DestroyInstance();
        KyMovieClipReferenceTable::DestroyInstance();
        m_parser.reset();
        KyFlashMovieClipMgr::DestroyInstance();  // and the pools
        KyFlashObjectAllocator::DestroyInstance();
    }

    // A sprite of the given frames placing the children at depths 1, 2, ...
    // on their frames; labels name frames 1, 2, ... in order (empty: none).
    KyFlashMovieClip* Sprite(uint16_t id, uint16_t frames, const std::vector<Placed>& children = {},
                             const std::vector<std::string>& labels = {})
    {
        KySwfTagWriter w;
        for (uint16_t f = 1; f <= frames; ++f)
        {
            if (f <= labels.size() && !labels[f - 1].empty())
                w.Label(labels[f - 1]);
            int32_t depth = 1;
            for (const Placed& child : children)
            {
                if (child.removedOn == f)
                    w.Remove2(depth);
                if (child.frame == f)
                {
                    KySwfTagWriter::Place p;
                    p.m_depth = depth;
                    p.m_characterId = child.id;
                    p.m_name = child.name;
                    if (child.x != 0.0f || child.y != 0.0f)
                    {
                        p.m_hasMatrix = true;
                        p.m_translateX = int32_t(child.x * 20.0f);
                        p.m_translateY = int32_t(child.y * 20.0f);
                    }
                    w.PlaceObject(p);
                }
                ++depth;
            }
            w.ShowFrame();
        }
        w.End();
        KyFlashRenderableMovieClip* clip = KyFlashObjectAllocator::GetInstance()->AcquireMovieClip(nullptr, 0);
        clip->SetDefinition(m_parser.get(), id, frames);
        clip->CopyTimeline(w.m_bytes.data(), uint32_t(w.m_bytes.size()));
        m_parser->SetLoaded(false);  // labels are filed only while loading
        m_parser->SetDefining(true);
        clip->PreParse();
        m_parser->SetDefining(false);
        m_parser->SetLoaded(true);
        m_parser->AddCharacter(id, clip);
        clip->Release();
        return clip;
    }

    // A shape covering [0, width] x [0, height] pixels of its parent's space, for
    // sprites to place by its id (it has no mesh, so it draws nothing).
    void Shape(uint16_t id, float width, float height)
    {
        KyFlashRenderableGraphic* shape = KyFlashObjectAllocator::GetInstance()->AcquireGraphic();
        shape->m_characterId = id;
        shape->m_xMax = width;
        shape->m_yMax = height;
        m_parser->AddCharacter(id, shape);
        shape->Release();
    }

    // Marks the sprite as placed from the library symbol of that name; call
    // before instancing anything that places it.
    void SetExportName(uint16_t id, const char* name)
    {
        m_parser->SetDefining(true);
        const uint16_t nameId = m_parser->NameId(name);
        m_parser->SetDefining(false);
        m_parser->GetCharacter(id)->m_exportNameId = int16_t(nameId);
    }

    // Files the sprite in the movie-clip table under the name, as loading an
    // animation file does for its exported clips.
    void Export(const char* name, uint16_t id)
    {
        KySmartPointer<KyMovieClipObject> node(new KyMovieClipObject());
        node->SetName(name);
        node->SetClip(static_cast<KyFlashMovieClip*>(m_parser->GetCharacter(id)));
        KyMovieClipHandle handle;
        KyMovieClipReferenceTable::GetInstance()->Add(name, node.Get(), handle);
    }

    // A plain sprite of the frames, exported under the name.
    void ExportSprite(const char* name, uint16_t id, uint16_t frames = 1)
    {
        Sprite(id, frames);
        Export(name, id);
    }

    // The direct child clip by instance name, or null.
    static KyFlashMovieClip* FindChild(const KyFlashMovieClip* clip, const char* name)
    {
        if (clip == nullptr)
            return nullptr;
        const uint16_t id = clip->GetParser()->GetNameTable().FindName(name);
        KyFlashCharacter* child = id != 0 ? clip->GetDisplayList().FindChildByName(int16_t(id)) : nullptr;
        return child != nullptr && child->IsMovieClip() ? static_cast<KyFlashMovieClip*>(child) : nullptr;
    }

    std::unique_ptr<KyFlashParser> m_parser;
};
