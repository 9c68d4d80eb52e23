#pragma once

// The look tests' harness: the program in a window on a virtual X display of
// its own, driven by a script whose "look" steps keep the frames drawn then
// as images in the user folder, and what the tests read from those images.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unordered_map>
#include <vector>

#include "tests/app/KyGameProcessSupport.h"

namespace KyLookSupport
{
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A virtual X display (Xvfb) whose screen is a file the test can read.
class VirtualDisplay
{
public:
    // screen: Xvfb's "WIDTHxHEIGHTxDEPTH" of its one screen.
    bool Start(const fs::path& folder, std::string& reason, const char* screen = "1280x720x24")
    {
        const char* candidates[] = {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb"};
        std::string binary;
        for (const char* candidate : candidates)
            if (access(candidate, X_OK) == 0)
                binary = candidate;
        if (binary.empty())
        {
            reason = "Xvfb is not installed (scripts/install-deps.sh installs it)";
            return false;
        }
        int pipeFds[2];
        if (pipe(pipeFds) != 0)
            return false;
        m_pid = fork();
        if (m_pid == 0)
        {
            prctl(PR_SET_PDEATHSIG, SIGKILL);  // gone with the test
            close(pipeFds[0]);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            const std::string fd = std::to_string(pipeFds[1]);
            execl(binary.c_str(), binary.c_str(), "-displayfd", fd.c_str(), "-screen", "0", screen, "-fbdir",
                  folder.c_str(), "-nolisten", "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(pipeFds[1]);
        // Xvfb writes the number of the display it chose once it accepts clients.
        std::string number;
        pollfd readable = {pipeFds[0], POLLIN, 0};
        const auto end = Clock::now() + std::chrono::seconds(30);
        while (Clock::now() < end && number.find('\n') == std::string::npos)
        {
            if (poll(&readable, 1, 100) <= 0)
                continue;
            char buffer[16];
            const ssize_t count = read(pipeFds[0], buffer, sizeof(buffer));
            if (count <= 0)
                break;
            number.append(buffer, size_t(count));
        }
        close(pipeFds[0]);
        if (number.find('\n') == std::string::npos)
        {
            reason = "Xvfb did not start";
            return false;
        }
        m_display = ":" + number.substr(0, number.find('\n'));
        m_screenFile = folder / "Xvfb_screen0";
        return true;
    }
    ~VirtualDisplay() { Stop(SIGTERM); }
    // Ends this display's server (only the one this object started).
    void Stop(int signal)
    {
        if (m_pid <= 0)
            return;
        kill(m_pid, signal);
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
    }
    const std::string& Name() const { return m_display; }
    const fs::path& ScreenFile() const { return m_screenFile; }

private:
    pid_t m_pid = -1;
    std::string m_display;
    fs::path m_screenFile;
};


// A frame kept by a look step: a binary PPM (P6, 8 bits a channel).
struct Image
{
    int m_width = 0;
    int m_height = 0;
    std::vector<uint8_t> m_rgb;

    bool Load(const fs::path& path)
    {
        const std::string bytes = KyGameProcessSupport::ReadFile(path);
        int width = 0, height = 0, depth = 0, used = 0;
        if (std::sscanf(bytes.c_str(), "P6 %d %d %d%n", &width, &height, &depth, &used) != 3 || depth != 255 ||
            width <= 0 || height <= 0)
            return false;
        const size_t start = size_t(used) + 1;  // one white-space byte ends the header
        const size_t size = size_t(width) * size_t(height) * 3;
        if (bytes.size() < start + size)
            return false;
        m_width = width;
        m_height = height;
        m_rgb.assign(bytes.begin() + std::ptrdiff_t(start), bytes.begin() + std::ptrdiff_t(start + size));
        return true;
    }
    // 0xRRGGBB.
    uint32_t At(int x, int y) const
    {
        const size_t at = (size_t(y) * size_t(m_width) + size_t(x)) * 3;
        return (uint32_t(m_rgb[at]) << 16) | (uint32_t(m_rgb[at + 1]) << 8) | uint32_t(m_rgb[at + 2]);
    }
};

// The largest difference of one channel between two colours.
inline int ColourDistance(uint32_t a, uint32_t b)
{
    int most = 0;
    for (int shift : {0, 8, 16})
        most = std::max(most, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    return most;
}

// The share (0 to 1) of the image's pixels, every third one sampled, that the
// commonest colour covers: a frame whose scene has gone under one flat fill
// shows a large share of one colour.
inline double CommonestColourShare(const Image& image, uint32_t& colour)
{
    std::unordered_map<uint32_t, long> counts;
    long sampled = 0, best = 0;
    for (int y = 0; y < image.m_height; y += 3)
        for (int x = 0; x < image.m_width; x += 3)
        {
            const long seen = ++counts[image.At(x, y)];
            ++sampled;
            if (seen > best)
            {
                best = seen;
                colour = image.At(x, y);
            }
        }
    return sampled == 0 ? 0.0 : double(best) / double(sampled);
}

// Pixel rectangle, right and bottom excluded.
struct Box
{
    int m_left = 0;
    int m_top = 0;
    int m_right = 0;
    int m_bottom = 0;
    int Width() const { return m_right - m_left; }
    int Height() const { return m_bottom - m_top; }
    int CentreX() const { return (m_left + m_right) / 2; }
    int CentreY() const { return (m_top + m_bottom) / 2; }
};

// A button as a player sees it: a bar of one fill colour and the pixels
// inside it that stand out from the fill (its label).
struct Bar
{
    Box m_box;
    uint32_t m_fill = 0;
    int m_labelPixels = 0;
    Box m_label;  // the label pixels' extent (empty when there are none)
};

// The colour most (70 %) of the pixels at `distance` outside the box share;
// false when no colour is that common there.
inline bool RingColour(const Image& image, const Box& box, int distance, uint32_t& colour)
{
    std::vector<uint32_t> ring;
    const int left = box.m_left - distance, right = box.m_right - 1 + distance;
    const int top = box.m_top - distance, bottom = box.m_bottom - 1 + distance;
    auto take = [&](int x, int y) {
        if (x >= 0 && y >= 0 && x < image.m_width && y < image.m_height)
            ring.push_back(image.At(x, y));
    };
    for (int x = left; x <= right; ++x)
    {
        take(x, top);
        take(x, bottom);
    }
    for (int y = top + 1; y < bottom; ++y)
    {
        take(left, y);
        take(right, y);
    }
    size_t best = 0;
    for (size_t i = 0; i < ring.size(); i += 7)
    {
        const size_t same = size_t(
            std::count_if(ring.begin(), ring.end(), [&](uint32_t c) { return ColourDistance(c, ring[i]) <= 12; }));
        if (same > best)
        {
            best = same;
            colour = ring[i];
        }
    }
    return !ring.empty() && best * 10 >= ring.size() * 7;
}

// Whether the region is framed by an edge of its own: the pixels two outside
// it (past the blend of a smoothed edge) share a colour that is neither the
// fill's nor the colour a few pixels further out (a plain patch on a
// background is no button).
inline bool HasEdge(const Image& image, const Box& box, uint32_t fill)
{
    uint32_t edge = 0, beyond = 0;
    if (!RingColour(image, box, 2, edge))
        return false;
    const bool plainBeyond = RingColour(image, box, 12, beyond);
    return ColourDistance(edge, fill) > 20 && (!plainBeyond || ColourDistance(edge, beyond) > 20);
}

// The body colours of the aliens' palettes ("duvev" in
// data/design/global/palettes.xml), each drawn flat over the alien's body.
constexpr uint32_t kAlienBodies[] = {0x3CB44B, 0x4363D8, 0xF58231, 0x911EB4};

// The index in kAlienBodies of the body colour most pixels of `within`
// show, and their count in `pixels`; -1 when none shows on `atLeast` pixels
// (no alien there).
inline int AlienBodyIn(const Image& image, const Box& within, int atLeast, int* pixels = nullptr)
{
    int best = -1, most = atLeast - 1;
    for (int k = 0; k < int(std::size(kAlienBodies)); ++k)
    {
        int count = 0;
        for (int y = std::max(within.m_top, 0); y < std::min(within.m_bottom, image.m_height); ++y)
            for (int x = std::max(within.m_left, 0); x < std::min(within.m_right, image.m_width); ++x)
                count += image.At(x, y) == kAlienBodies[k];
        if (count > most)
            most = count, best = k;
    }
    if (pixels != nullptr)
        *pixels = best >= 0 ? most : 0;
    return best;
}

// Floods the region of (x0, y0) within `within`: the pixels reached through
// their four neighbours for which takes(rgb) holds, marked in `seen` (one
// byte a pixel of the image). Answers the region's extent and its pixel count.
template <class Takes>
Box Flood(const Image& image, const Box& within, int x0, int y0, std::vector<uint8_t>& seen, Takes takes,
          long& count)
{
    const int w = image.m_width;
    Box box{x0, y0, x0 + 1, y0 + 1};
    count = 0;
    std::vector<int> stack(1, y0 * w + x0);
    seen[size_t(y0) * size_t(w) + size_t(x0)] = 1;
    while (!stack.empty())
    {
        const int at = stack.back();
        stack.pop_back();
        const int x = at % w, y = at / w;
        ++count;
        box.m_left = std::min(box.m_left, x);
        box.m_right = std::max(box.m_right, x + 1);
        box.m_top = std::min(box.m_top, y);
        box.m_bottom = std::max(box.m_bottom, y + 1);
        const int next[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
        for (const auto& n : next)
        {
            if (n[0] < within.m_left || n[1] < within.m_top || n[0] >= within.m_right || n[1] >= within.m_bottom)
                continue;
            uint8_t& mark = seen[size_t(n[1]) * size_t(w) + size_t(n[0])];
            if (mark == 0 && takes(image.At(n[0], n[1])))
            {
                mark = 1;
                stack.push_back(n[1] * w + n[0]);
            }
        }
    }
    return box;
}

// A region of pixels that pass a test: its extent and its pixel count.
struct Region
{
    Box m_box;
    long m_pixels = 0;
};

// The regions of the pixels within `within` for which takes(rgb) holds.
template <class Takes>
std::vector<Region> FindRegions(const Image& image, const Box& within, Takes takes)
{
    std::vector<Region> regions;
    std::vector<uint8_t> seen(size_t(image.m_width) * size_t(image.m_height), 0);
    for (int y = within.m_top; y < within.m_bottom; ++y)
        for (int x = within.m_left; x < within.m_right; ++x)
            if (seen[size_t(y) * size_t(image.m_width) + size_t(x)] == 0 && takes(image.At(x, y)))
            {
                Region region;
                region.m_box = Flood(image, within, x, y, seen, takes, region.m_pixels);
                regions.push_back(region);
            }
    return regions;
}

// The bars of the image: regions of one colour (within a small tolerance)
// whose extent is a wide, low rectangle (at least minWidth wide, between
// minHeight and maxHeight high, at least twice as wide as high) that they
// mostly fill, framed by an edge (HasEdge); the label pixels differ from the fill by more than 80 in a
// channel. Found by flooding each region once.
inline std::vector<Bar> FindBars(const Image& image, int minWidth = 100, int minHeight = 20, int maxHeight = 90)
{
    std::vector<Bar> bars;
    const int w = image.m_width, h = image.m_height;
    const Box whole{0, 0, w, h};
    std::vector<uint8_t> seen(size_t(w) * size_t(h), 0);
    for (int y0 = 0; y0 < h; ++y0)
        for (int x0 = 0; x0 < w; ++x0)
        {
            if (seen[size_t(y0) * size_t(w) + size_t(x0)] != 0)
                continue;
            const uint32_t fill = image.At(x0, y0);
            long count = 0;
            const Box box = Flood(image, whole, x0, y0, seen,
                                  [fill](uint32_t rgb) { return ColourDistance(rgb, fill) <= 6; }, count);
            const int bw = box.Width(), bh = box.Height();
            if (bw < minWidth || bh < minHeight || bh > maxHeight || bw < 2 * bh ||
                count < long(bw) * long(bh) * 45 / 100)
                continue;
            if (!HasEdge(image, box, fill))
                continue;
            Bar bar;
            bar.m_box = box;
            bar.m_fill = fill;
            bar.m_label = Box{box.m_right, box.m_bottom, box.m_left, box.m_top};
            for (int y = box.m_top; y < box.m_bottom; ++y)
                for (int x = box.m_left; x < box.m_right; ++x)
                    if (ColourDistance(image.At(x, y), fill) > 80)
                    {
                        ++bar.m_labelPixels;
                        bar.m_label.m_left = std::min(bar.m_label.m_left, x);
                        bar.m_label.m_right = std::max(bar.m_label.m_right, x + 1);
                        bar.m_label.m_top = std::min(bar.m_label.m_top, y);
                        bar.m_label.m_bottom = std::max(bar.m_label.m_bottom, y + 1);
                    }
            if (bar.m_labelPixels == 0)
                bar.m_label = Box();
            bars.push_back(bar);
        }
    return bars;
}

// A scripted run in a window: its exit status (-1 when it did not end in
// time or could not start), its output and the folder its looks went to;
// `skip` says why there was no virtual display.
struct LookRun
{
    int m_status = -1;
    std::string m_output;
    fs::path m_looks;
    std::string m_skip;

    bool Look(const std::string& name, Image& image) const { return image.Load(m_looks / (name + ".ppm")); }
};

// A shipped script of tests/app up to and with its first `step` line, for a
// look test that plays the shipped way to a screen and then its own steps;
// empty when the script has no such step (or cannot be read).
inline std::string ShippedScriptThrough(const std::string& file, const std::string& step)
{
    const std::string shipped = KyGameProcessSupport::ReadFile(fs::path(KY_SOURCE_DIR) / "tests" / "app" / file);
    const size_t at = shipped.find(step);
    return at == std::string::npos ? std::string() : shipped.substr(0, at + step.size());
}

// The options of a run whose test reads only its looks' images: the program
// draws only the frames the looks keep and the frames before each that their
// images need ("--draw looks"), not every frame a software renderer would
// draw for nobody.
inline std::vector<std::string> DrawingOnlyLooks(std::vector<std::string> options = {})
{
    options.insert(options.end(), {"--draw", "looks"});
    return options;
}

// The options of a run whose test reads its menus' layout (and its looks'
// images, if any): the program writes the layout to `layout` and draws only
// the frames that file reads and those the looks need ("--draw layout"). The
// menus' frames on top are counted drawn or not, so the file holds the same
// snapshots as a run drawing every frame would write.
inline std::vector<std::string> DrawingLayoutFrames(const fs::path& layout, std::vector<std::string> options = {})
{
    options.insert(options.end(), {"--layout", layout.string(), "--draw", "layout"});
    return options;
}

// The pixels in which two images differ (every pixel when their sizes do).
inline long DifferentPixels(const Image& a, const Image& b)
{
    if (a.m_width != b.m_width || a.m_height != b.m_height)
        return long(std::max(a.m_width * a.m_height, b.m_width * b.m_height));
    long count = 0;
    for (size_t at = 0; at + 2 < a.m_rgb.size(); at += 3)
        count += a.m_rgb[at] != b.m_rgb[at] || a.m_rgb[at + 1] != b.m_rgb[at + 1] || a.m_rgb[at + 2] != b.m_rgb[at + 2];
    return count;
}

// `binary`: the program to run (a long run may take the play binary,
// KyGameProcessSupport::PlayBinary). The run's fixed steps go as fast as the
// machine draws them (vertical sync off, the frame cap lifted), as a headless
// scripted run's do: the looks are taken by the game at their frames.
// `environment`: further "NAME=value" entries for the game (a locale, to play
// in another language).
inline LookRun RunWindowedScript(const fs::path& folder, const std::string& name, const std::string& script,
                                 double seconds, const std::vector<std::string>& options = {},
                                 const std::string& binary = KY_GAME_BINARY,
                                 const std::vector<std::string>& extraEnvironment = {})
{
    LookRun run;
    fs::create_directories(folder / "screen");
    VirtualDisplay display;
    if (!display.Start(folder / "screen", run.m_skip))
        return run;
    const fs::path path = folder / (name + ".txt");
    std::ofstream(path) << script;
    const fs::path user = folder / (name + "-user");
    KyGameProcessSupport::PresetForScript(user, script, KyGameProcessSupport::Pacing::Unpaced);
    run.m_looks = user / "looks";
    std::vector<std::string> argv = {binary,         "--data",   std::string(KY_SOURCE_DIR) + "/data",
                                     "--user-dir",   user.string(), "--script", path.string()};
    argv.insert(argv.end(), options.begin(), options.end());
    const char* asan = std::getenv("ASAN_OPTIONS");
    // Tests of this program that run in-process choose SDL's offscreen video
    // driver for themselves; the game must not inherit that choice.
    std::vector<std::string> environment = {
        "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "DISPLAY=" + display.Name(), "HOME=" + folder.string(),
        "XDG_DATA_HOME=" + folder.string(),
        std::string("ASAN_OPTIONS=") + (asan != nullptr ? std::string(asan) + ":" : "") + "detect_leaks=0"};
    environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
    KyGameProcessSupport::ChildProcess game;
    if (!game.Start(argv, environment, folder / (name + "-output.txt")))
        return run;
    if (game.WaitForExit(seconds))
        run.m_status = game.Status();
    else
    {
        game.Signal(SIGKILL);
        game.WaitForExit(30.0);
    }
    run.m_output = game.Output();
    return run;
}
}  // namespace KyLookSupport
