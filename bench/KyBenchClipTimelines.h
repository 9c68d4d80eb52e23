#pragma once

// Clip definitions the animation benchmarks share, written with the
// project's tag writer and pre-parsed as a loaded file's are.
#include <cstdint>
#include <vector>

#include "engine/anim/KyFlashMovieClip.h"
#include "engine/anim/KyFlashObjectAllocator.h"
#include "engine/anim/KyFlashParser.h"
#include "tools/KySwfTagWriter.h"

namespace KyBenchClipTimelines
{
// Files a pre-parsed definition of the timeline under id in the parser.
inline KyFlashMovieClip* Define(KyFlashParser& parser, uint16_t id, uint16_t frames, const std::vector<uint8_t>& bytes)
{
    KyFlashRenderableMovieClip* clip = KyFlashObjectAllocator::GetInstance()->AcquireMovieClip(nullptr, 0);
    clip->SetDefinition(&parser, id, frames);
    clip->CopyTimeline(bytes.data(), uint32_t(bytes.size()));
    clip->PreParse();
    parser.AddCharacter(id, clip);
    clip->Release();
    return clip;
}

// Graphics 1 and 2 (defined by clip 99) and clip 3: ten frames of graphic 1
// moving 20 units a frame.
inline void DefineGraphicsAndMovingClip(KyFlashParser& parser)
{
    KySwfTagWriter shapes;
    for (uint16_t id : {1, 2})
    {
        std::vector<uint8_t> body;
        KySwfTagWriter::U16(body, id);
        shapes.Tag(2, body);
    }
    Define(parser, 99, 1, shapes.ShowFrame().End().m_bytes);
    KySwfTagWriter inner;
    for (int f = 0; f < 10; ++f)
    {
        KySwfTagWriter::Place p;
        p.m_depth = 1;
        p.m_characterId = f == 0 ? 1 : -1;
        p.m_hasMatrix = true;
        p.m_translateX = f * 20;
        inner.PlaceObject(p).ShowFrame();
    }
    Define(parser, 3, 10, inner.End().m_bytes);
}
}  // namespace KyBenchClipTimelines
