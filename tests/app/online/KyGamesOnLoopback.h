#pragma once

// Games that play together as separate `kygame` processes on 127.0.0.1: each
// runs headless on the shipped data with a user folder of its own whose
// online settings open the UDP transport ("transport=1") on a port of its own
// and join one lobby discovery group that the games of this harness share
// (a fresh port on 239.255.76.90, so other tests' games never hear them).
// Each game is driven through the menus by an input script (`kygame
// --input-script`, see app/KyScriptedPad.h) and read by what it prints.
//
//     KyGamesOnLoopback games;
//     KyGameOnLoopback& host = games.Add("host", "InitialInteractiveMenu 4 A\n...");
//     KyGameOnLoopback& client = games.Add("client", "...");
//     ASSERT_TRUE(games.StartAll());           // or games.Start(host), then games.Start(client)
//     ASSERT_TRUE(client.WaitForOutput("...", 120));
//
// The processes end with the harness (SIGKILL if still running); Stop ends
// one the way a user does (SIGTERM).
#include <memory>
#include <string>
#include <vector>

#include "tests/app/KyGameProcessSupport.h"
#include "tests/platform/online/PlatformOnlineFreePort.h"

class KyGameOnLoopback
{
public:
    // `seed` 0: the script is an input script (`--input-script`); otherwise
    // a whole-run script (`--script`, app/KyGameScript.h) run with that seed,
    // which ends the program at its last step.
    KyGameOnLoopback(std::string name, std::string script, uint32_t seed = 0)
        : m_name(std::move(name)), m_script(std::move(script)), m_seed(seed)
    {
    }

    // The game's user folder starts as a copy of this one (a save made
    // beforehand); its online settings and script are written over it.
    void StartFromCopyOf(const KyGameProcessSupport::fs::path& userFolder) { m_from = userFolder; }
    // A line more for the game's online settings ("udp_delay_ms=100", ...).
    void AddSetting(const std::string& line) { m_settings += line + "\n"; }
    // How a whole-run script's game takes its fixed steps: at the pace of play
    // (60 frames a second) unless told otherwise. The scripts of two games
    // wait on each other in part by counts of frames (an idle that gives the
    // other machine its time to hear, a wait for a join over a delayed
    // network), which unpaced go by in a fraction of the wall clock's time:
    // only a pair whose scripts are known to hold unpaced takes its frames as
    // fast as the machine goes.
    // A game started from a copy of a save takes the pace set here too (the
    // copy's own otherwise).
    void SetPacing(KyGameProcessSupport::Pacing pacing)
    {
        m_pacing = pacing;
        m_pacingSet = true;
    }

    // Writes the game's user folder (settings, script) under the harness's
    // folder and starts the program; extra arguments follow the harness's own.
    bool Start(const KyGameProcessSupport::fs::path& root, uint16_t port, const std::string& group,
               const std::vector<std::string>& extraArguments)
    {
        m_folder = root / m_name;
        std::error_code ignored;
        KyGameProcessSupport::fs::create_directories(m_folder, ignored);
        if (!m_from.empty())
        {
            std::error_code failed;
            KyGameProcessSupport::fs::copy(m_from, m_folder,
                                           KyGameProcessSupport::fs::copy_options::recursive |
                                               KyGameProcessSupport::fs::copy_options::overwrite_existing,
                                           failed);
            if (failed)
                return false;
            if (m_pacingSet)
                KyGameProcessSupport::SetSavedPacing(m_folder, m_pacing);
        }
        std::ofstream(m_folder / "online_settings.txt") << "transport=1\n"
                                                        << "bind_address=127.0.0.1\n"
                                                        << "udp_port=" << port << "\n"
                                                        << "lobby_group=" << group << "\n"
                                                        << "persona_name=" << m_name << "\n"
                                                        << m_settings;
        std::ofstream(m_folder / "input.txt") << m_script;
        // An input script's game takes its frames' own time and keeps the
        // pace of play. A copied save keeps its own preferences.
        KyGameProcessSupport::PresetForScript(m_folder, m_seed != 0 ? m_script : std::string(),
                                              m_seed != 0 ? m_pacing : KyGameProcessSupport::Pacing::Paced);
        std::vector<std::string> argv = {KyGameProcessSupport::PlayBinary(), "--headless", "--data", std::string(KY_SOURCE_DIR) + "/data",
                                         "--user-dir", m_folder.string(), m_seed != 0 ? "--script" : "--input-script",
                                         (m_folder / "input.txt").string()};
        if (m_seed != 0)
            argv.insert(argv.end(), {"--seed", std::to_string(m_seed)});
        // A scripted game draws none of its frames (an input script's takes
        // its frames' own time, drawing included, as in play).
        const std::vector<std::string> extra =
            m_seed != 0 ? KyGameProcessSupport::DrawingNoFrames(extraArguments) : extraArguments;
        argv.insert(argv.end(), extra.begin(), extra.end());
        return m_process.Start(argv, {}, m_folder / "output.txt");
    }
    const std::string& Name() const { return m_name; }
    std::string Output() const { return m_process.Output(); }
    // How often the text stands in the output so far.
    int Count(const std::string& text) const { return CountIn(Output(), text); }
    bool WaitForOutput(const std::string& text, int seconds) { return m_process.WaitForOutput(text, seconds); }
    // Waits until the text stands in the output `count` times.
    bool WaitForCount(const std::string& text, int count, int seconds)
    {
        return m_process.WaitForOutputThat([&](const std::string& output) { return CountIn(output, text) >= count; },
                                           seconds);
    }
    // The word that follows the first place of the text in the output ("" none).
    std::string TextAfter(const std::string& text) const
    {
        const std::string output = Output();
        const size_t at = output.find(text);
        if (at == std::string::npos)
            return "";
        const size_t from = at + text.size();
        return output.substr(from, output.find_first_of(" \n", from) - from);
    }
    // Ends the game as a user does (SIGTERM) and waits for its exit.
    bool Stop(double seconds)
    {
        m_process.Signal(SIGTERM);
        return m_process.WaitForExit(seconds);
    }
    int Status() const { return m_process.Status(); }
    // Waits for the game to end by itself (a whole-run script's end).
    bool WaitForExit(double seconds) { return m_process.WaitForExit(seconds); }

private:
    static int CountIn(const std::string& output, const std::string& text)
    {
        int count = 0;
        for (size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + text.size()))
            ++count;
        return count;
    }

    std::string m_name;
    std::string m_script;
    uint32_t m_seed = 0;
    KyGameProcessSupport::Pacing m_pacing = KyGameProcessSupport::Pacing::Paced;
    bool m_pacingSet = false;
    std::string m_settings;
    KyGameProcessSupport::fs::path m_from;
    KyGameProcessSupport::fs::path m_folder;
    KyGameProcessSupport::ChildProcess m_process;
};

class KyGamesOnLoopback
{
public:
    // A game of the harness with its input script; started by StartAll.
    KyGameOnLoopback& Add(const std::string& name, const std::string& script)
    {
        m_games.push_back(std::make_unique<KyGameOnLoopback>(name, script));
        return *m_games.back();
    }
    // A game driven by a whole-run script; each such game of the harness
    // draws from a fixed seed of its own (1, 2, ...).
    KyGameOnLoopback& AddScripted(const std::string& name, const std::string& script)
    {
        return AddScripted(name, script, ++m_seeds);
    }
    // The same on a seed of the test's choosing.
    KyGameOnLoopback& AddScripted(const std::string& name, const std::string& script, uint32_t seed)
    {
        m_games.push_back(std::make_unique<KyGameOnLoopback>(name, script, seed));
        return *m_games.back();
    }
    // Starts every game added, in order, each on a free port of its own.
    bool StartAll(const std::vector<std::string>& extraArguments = {})
    {
        for (const std::unique_ptr<KyGameOnLoopback>& game : m_games)
            if (!Start(*game, extraArguments))
                return false;
        return true;
    }
    // Starts one game of the harness (so a test can start the next one once
    // the first has come as far as it needs).
    bool Start(KyGameOnLoopback& game, const std::vector<std::string>& extraArguments = {})
    {
        return game.Start(m_root.m_path, PlatformOnlineFreeUdpPort(), m_group, extraArguments);
    }
    // Every game's output, each under its name (for a failure's message).
    std::string Outputs() const
    {
        std::string all;
        for (const std::unique_ptr<KyGameOnLoopback>& game : m_games)
            all += "=== " + game->Name() + "\n" + Tail(game->Output()) + "\n";
        return all;
    }

private:
    // The last lines of an output, enough to read a failure by, without the
    // lines every start-up prints (resource loads, clips and design tags). A
    // run of lines with the same text (a warning repeated every frame) shows
    // once, with how often it came, so it cannot hide what came before it.
    static std::string Tail(const std::string& output)
    {
        constexpr size_t kTail = 12000;
        std::string kept;
        std::string repeated;
        size_t repeats = 0;
        const auto endRepeats = [&] {
            if (repeats > 0)
                kept += "    (the line above " + std::to_string(repeats) + " more times)\n";
            repeats = 0;
        };
        std::istringstream lines(output);
        for (std::string line; std::getline(lines, line);)
        {
            if (line.find("LoadResource") != std::string::npos || line.find("Unknown exported") != std::string::npos ||
                line.find("FromXML") != std::string::npos || line.find("fmod studio") != std::string::npos ||
                line.find("on Removed Entity") != std::string::npos)
                continue;
            // The text after the time, channel and thread of a log line.
            const size_t tid = line.find("[tid: ");
            const size_t at = tid != std::string::npos ? line.find("] ", tid) : std::string::npos;
            const std::string text = at != std::string::npos ? line.substr(at + 2) : line;
            if (!kept.empty() && text == repeated)
            {
                ++repeats;
                continue;
            }
            endRepeats();
            repeated = text;
            kept += line + "\n";
        }
        endRepeats();
        return kept.size() > kTail ? "..." + kept.substr(kept.size() - kTail) : kept;
    }

    KyGameProcessSupport::TempFolder m_root;
    // The discovery group the games of this harness share.
    std::string m_group = "239.255.76.90:" + std::to_string(PlatformOnlineFreeUdpPort());
    std::vector<std::unique_ptr<KyGameOnLoopback>> m_games;
    uint32_t m_seeds = 0;
};
