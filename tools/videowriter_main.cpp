// Writes a test-pattern video: kyvideo OUT [WIDTH HEIGHT FRAMES RATE [SOUNDRATE]]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/KyVideoWriter.h"

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: %s OUT [WIDTH HEIGHT FRAMES RATE [SOUNDRATE]]\n", argv[0]);
        return 2;
    }
    KyVideoWriter::Options options;
    // The four values count only as a complete group: with just OUT 640 480, argc is 4 and the
    // defaults of Options stay in force.
    if (argc >= 6)
    {
        options.m_width = std::atoi(argv[2]);
        options.m_height = std::atoi(argv[3]);
        options.m_frames = std::atoi(argv[4]);
        options.m_rateNum = std::atoi(argv[5]);
    }
    if (argc >= 7)
        options.m_soundRate = std::atoi(argv[6]);
    // atoi returns 0 for text that doesn't start with a number, so such arguments are refused here
    // too. The minimums apply equally to defaults left unchanged.
    if (options.m_width < 2 || options.m_height < 2 || options.m_frames < 1 || options.m_rateNum < 1)
    {
        std::fprintf(stderr, "invalid size, frame count or rate\n");
        return 2;
    }
    std::string error;
    if (!KyVideoWriter::Write(argv[1], options, error))
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}
