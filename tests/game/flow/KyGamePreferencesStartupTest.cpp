/*
 * Runs the real game binary as a child process and checks the preferences file it leaves behind. A
 * test makes its own user folder, in two cases puts a prepared file there, runs the game on it and
 * then reads the file back as text. The checks look for fragments of that text or for lines in the
 * captured output, so they depend on the exact attribute order and spacing the game writes.
 */
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace
{
namespace fs = std::filesystem;

// A temporary user folder, removed when the test ends.
class UserFolder
{
public:
    // mkdtemp replaces the X's in the array itself, so the pattern must be writable; m_path stays
    // empty if no folder could be made.
    UserFolder()
    {
        char pattern[] = "/tmp/ky_prefs_run_XXXXXX";
        if (mkdtemp(pattern))
            m_path = pattern;
    }
    ~UserFolder()
    {
        std::error_code ignored;
        // The error_code overload reports a failure instead of throwing, which matters inside a
        // destructor.
        fs::remove_all(m_path, ignored);
    }
    fs::path PreferencesFile() const { return m_path / "vykb_save" / "vykb_preferences.xml"; }
    fs::path m_path;
};

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the game headless for a few frames with the environment given.
int RunGame(const std::string& environment, const fs::path& userFolder, std::string& output)
{
    // LC_ALL and LC_MESSAGES take precedence over LANG, so the caller's own values are dropped
    // before the test's setting is applied. Joining stderr to stdout lets the tests find messages
    // from either stream.
    const std::string command = "env -u LC_ALL -u LC_MESSAGES -u LANG " + environment + " " + KY_GAME_BINARY +
                                " --headless --frames 5 --data " + std::string(KY_SOURCE_DIR) + "/data --user-dir " +
                                userFolder.string() + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    char buffer[512];
    // Reads until the child closes its output, and appends to what the caller's string already
    // holds.
    while (fgets(buffer, sizeof(buffer), pipe))
        output += buffer;
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
}  // namespace

TEST(KyGamePreferencesStartupTest, AFirstRunWritesTheDefaultsInTheEnvironmentsLanguage)
{
    UserFolder folder;
    std::string output;
    ASSERT_EQ(RunGame("LANG=fr_FR.UTF-8", folder.m_path, output), 0) << output;
    EXPECT_NE(output.find("System preferences not found."), std::string::npos);
    const std::string text = ReadFile(folder.PreferencesFile());
    EXPECT_NE(text.find("<preferences version=\"1\">"), std::string::npos);
    // French players get subtitles by default.
    EXPECT_NE(text.find("<param type=\"subtitles\" value=\"subtitles\"/>"), std::string::npos) << text;

    UserFolder english;
    // RunGame appends, so the French run's text must go first.
    output.clear();
    ASSERT_EQ(RunGame("LANG=en_GB.UTF-8", english.m_path, output), 0) << output;
    EXPECT_NE(ReadFile(english.PreferencesFile()).find("<param type=\"subtitles\" value=\"none\"/>"),
              std::string::npos);
}

TEST(KyGamePreferencesStartupTest, StartUpReadsTheFileAndShutdownWritesItBack)
{
    UserFolder folder;
    fs::create_directories(folder.PreferencesFile().parent_path());
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the game starts.
    std::ofstream(folder.PreferencesFile())
        << "<?xml version=\"1.0\"?><preferences version=\"1\"><display>"
           "<param type=\"windowwidth\" value=\"1024\"/><param type=\"maxframerate\" value=\"75\"/>"
           "<param type=\"texturequality\" value=\"9\"/></display>"
           "<param type=\"muteduser\" value=\"7\" valuelong=\"1\"/></preferences>";
    std::string output;
    ASSERT_EQ(RunGame("LANG=C", folder.m_path, output), 0) << output;
    EXPECT_EQ(output.find("System preferences not found."), std::string::npos) << output;
    const std::string text = ReadFile(folder.PreferencesFile());
    EXPECT_NE(text.find("<param type=\"windowwidth\" value=\"1024\"/>"), std::string::npos) << text;
    EXPECT_NE(text.find("<param type=\"maxframerate\" value=\"75\"/>"), std::string::npos);
    // The 9 put in the file comes back as 2, while 1024 and 75 come back unchanged.
    EXPECT_NE(text.find("<param type=\"texturequality\" value=\"2\"/>"), std::string::npos);
    EXPECT_NE(text.find("<param type=\"muteduser\" value=\"7\" valuelong=\"1\"/>"), std::string::npos);
    // The prepared file had no such element, so finding it shows that the game wrote the file
    // anew.
    EXPECT_NE(text.find("<defaultuserpreferences>"), std::string::npos);
}

TEST(KyGamePreferencesStartupTest, AFileThatCannotBeReadIsLeftAsItIs)
{
    // The first text breaks off inside an attribute; the second is well-formed XML but carries
    // version 2.
    const std::string damaged[] = {
        "<?xml version=\"1.0\"?><preferences version=\"1\"><display><param type=\"windowwidth\" val",
        "<preferences version=\"2\"><display/></preferences>",
    };
    for (const std::string& text : damaged)
    {
        UserFolder folder;
        fs::create_directories(folder.PreferencesFile().parent_path());
        std::ofstream(folder.PreferencesFile(), std::ios::binary) << text;
        std::string output;
        ASSERT_EQ(RunGame("LANG=C", folder.m_path, output), 0) << output;
        EXPECT_NE(output.find("Unable to parse system preferences.xml"), std::string::npos) << output;
        EXPECT_EQ(ReadFile(folder.PreferencesFile()), text);
    }
}
