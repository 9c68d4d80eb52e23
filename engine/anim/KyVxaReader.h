#pragma once

#include <cstdint>

#include "engine/anim/KyVxaFileData.h"

class KyMemoryInputStream;

// Reads a whole runtime animation file through a memory stream over the
// loaded resource. Every count, size and index of the file is checked against
// the bytes that remain and against the table it indexes before anything is
// allocated or stored: a file that ends early or holds an index outside its
// table is refused (logged on "Default", false), and the stream is never read
// past its end. A shape with more than 64 colours or 8 draws keeps the first
// ones (logged) and reading goes on.
class KyVxaReader
{
public:
    // "VXA!" read as a little-endian word.
    static constexpr uint32_t kMagic = 0x21415856u;

    explicit KyVxaReader(KyMemoryInputStream& stream) : m_stream(stream) {}

    // Sections in order: header, textures, shapes, sprites, export names. On
    // false the data may hold the records read before the fault.
    bool ReadFile(KyVxaFileData& data);
    bool ReadTexture(KyVxaTextureData& texture);
    bool ReadShape(KyVxaShape& shape);
    bool ReadGradient(KyVxaShapeDraw& draw);
    // Bytes up to the first zero byte; false when the data end first.
    bool ReadString(KyStringFixed<64>& text);

    // Why the last read failed (for the log and for tests).
    const char* GetError() const { return m_error; }

private:
    uint32_t Remaining() const;
    // False (and the error noted) unless count records of recordSize bytes fit.
    bool Fits(uint64_t count, uint64_t recordSize, const char* what);
    float ReadF32();
    bool Fail(const char* what);

    KyMemoryInputStream& m_stream;
    const char* m_error = "";
};
