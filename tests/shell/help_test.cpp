// The help launcher: the topic table against the generated pages (checked by
// Python's html.parser), the file URLs (decoded by urllib), the lookups and how
// a browser is started.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/common_text.h"
#include "base/tool_settings.h"
#include "platform/process.h"
#include "shell/help.h"
#include "shell/main_form_state.h"
#include "shell_env.h"

namespace {

std::vector<std::vector<std::string>> g_started;

int Record(const std::vector<std::string>& argv) {
  g_started.push_back(argv);
  return 0;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs a program and returns its standard output.
std::string Output(const std::vector<std::string>& argv, const TempDir& dir) {
  const std::string out = dir / "out.txt";
  std::vector<std::string> words = {"sh", "-c", "\"$@\" > \"$0\"", out};
  words.insert(words.end(), argv.begin(), argv.end());
  int pid = 0;
  if (Process_Spawn(words, &pid, false) != 0 || Process_Wait(pid) != 0) return "<failed>";
  return ReadAll(out);
}

// Waits for a file a started process writes (at most 60 s).
std::string AwaitFile(const std::string& path) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < end) {
    if (std::filesystem::exists(path)) return ReadAll(path);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return "";
}

void WriteScript(const std::string& path, const std::string& body) {
  std::ofstream(path) << body;
  chmod(path.c_str(), 0755);
}

class HelpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UsePrivateToolFolder(dir_);
    Help_ResetModule();
    g_started.clear();
    ToolDirs.Browser[0] = 0;
  }
  void TearDown() override { Help_ResetModule(); }
  // Registers the table with the folder and records the processes.
  void Register(const std::string& folder, int32_t language) {
    ASSERT_EQ(Help_SetDirectory(this, folder.c_str(), HelpTopicTable, language), 1);
    Help_SetProcessStarter(Record);
  }
  std::string LastUrl() const { return g_started.empty() ? "" : g_started.back().back(); }
  TempDir dir_;
};

TEST_F(HelpTest, EveryRowHasItsPageAndAnchor) {
  const std::string rows = dir_ / "rows.txt";
  std::ofstream out(rows);
  int count = 0;
  for (const HelpTopicRecord* r = HelpTopicTable; r->topic_id > 0; ++r, ++count)
    for (int32_t language : {1, 49, 33}) {
      char name[256];
      Help_InsertLanguageNumber(r->file_name, language, name);
      out << name << '\t' << r->anchor << '\n';
    }
  out.close();
  EXPECT_EQ(count, HELP_TOPIC_ROWS);
  const std::string result =
      Output({"python3", XUT_SOURCE_DIR "/tests/shell/help_pages_check.py", XUT_SOURCE_DIR "/data/help", rows}, dir_);
  EXPECT_EQ(result, "checked " + std::to_string(3 * HELP_TOPIC_ROWS) + "\n");
}

TEST_F(HelpTest, LanguageNumbersAndFileUrls) {
  struct Lang {
    const char* file;
    int32_t language;
    const char* out;
    int32_t result;
  } langs[] = {{"Panelwright_NN.htm", 49, "Panelwright_49.htm", 1}, {"Panelwright_NN.htm", 0, "Panelwright_01.htm", 0},
               {"Panelwright_NN.htm", -3, "Panelwright_01.htm", 0}, {"featmatr.htm", 33, "featmatr.htm", 0},
               {"ufont_01.htm", 49, "ufont_01.htm", 0},            {"NN.htm", 49, "NN.htm", 0}};
  for (const Lang& l : langs) {
    char out[256];
    EXPECT_EQ(Help_InsertLanguageNumber(l.file, l.language, out), l.result) << l.file;
    EXPECT_STREQ(out, l.out);
  }
  struct Url {
    const char* path;
    const char* url;
    int32_t result;
  } urls[] = {
      {"C:\\Tool\\help\\Panelwright_49.htm", "file:///C:/Tool/help/Panelwright_49.htm", 1},
      {"C:\\Program Files\\Tool\\help\\", "file:///C:/Program%20Files/Tool/help/", 1},
      {"a/b", "a/b", 0},
      {"\\x/y#z", "file:///x%2Fy%23z", 1},
  };
  for (const Url& u : urls) {
    char out[900];
    EXPECT_EQ(Help_MakeFileUrl(u.path, out, sizeof out), u.result) << u.path;
    EXPECT_STREQ(out, u.url);
  }
}

TEST_F(HelpTest, UrlsOfOddFoldersDecodeBackToThePath) {
  // The help folder's path as the browser gets it, decoded by urllib.
  for (const char* sub : {"with blank", "hash#mark", "per%cent", "\xC3\xBC" "ber"}) {
    SCOPED_TRACE(sub);
    const std::string folder = dir_ / sub;
    Register(folder, 49);
    g_started.clear();
    ASSERT_EQ(Help_ShowTopic(4), 1);
    ASSERT_EQ(g_started.size(), 1u);
    EXPECT_EQ(g_started[0].size(), 2u);
    EXPECT_EQ(g_started[0][0], "xdg-open");
    const std::string decoded = Output(
        {"python3", "-c",
         "import sys,urllib.parse as p;u=p.urlsplit(sys.argv[1]);print(u.scheme, p.unquote(u.path), u.fragment)",
         LastUrl()},
        dir_);
    EXPECT_EQ(decoded, "file " + folder + "/Panelwright_49.htm main_window\n") << LastUrl();
  }
}

TEST_F(HelpTest, LookupsByNumberAndName) {
  Register("/opt/pw/help", 1);
  struct Case {
    int topic;
    const char* name;
    const char* urlEnd;
  } cases[] = {
      {3000, nullptr, "/Panelwright_01.htm"},  // the first row wins over the openABK page
      {105, nullptr, "/Panelwright_01.htm#page_editor_diagram"},
      {4, nullptr, "/Panelwright_01.htm#main_window"},
      {1590, nullptr, "/ufont_01.htm#upload_fonts"},
      {0, "UPLOAD_FONTS", "/ufont_01.htm#upload_fonts"},
      {0, "client", "/remote_control_01.htm#client"},
  };
  for (const Case& c : cases) {
    g_started.clear();
    int r = c.name ? Help_ShowTopicByName(c.name) : Help_ShowTopic(c.topic);
    EXPECT_EQ(r, 1);
    const std::string url = LastUrl();
    EXPECT_EQ(url.rfind("file://%2Fopt%2Fpw%2Fhelp", 0), std::string::npos);  // separators are slashes
    EXPECT_EQ(url, std::string("file:///opt/pw/help") + c.urlEnd);
  }
  g_started.clear();
  EXPECT_EQ(Help_ShowTopic(99999), 0);
  EXPECT_EQ(Help_ShowTopicByName("no_such_anchor"), 0);
  EXPECT_TRUE(g_started.empty());
  Help_SetLanguage(0);
  Help_ShowTopic(2000);
  EXPECT_EQ(LastUrl(), "file:///opt/pw/help/candb_01.htm");
  Help_SetLanguage(49);
  Help_ShowTopic(1200);
  EXPECT_EQ(LastUrl(), "file:///opt/pw/help/featmatr.htm");
  // Without a table nothing opens.
  Help_ResetModule();
  EXPECT_EQ(Help_ShowTopic(4), 0);
}

TEST_F(HelpTest, CommandHelpFindsTheWordUnderTheCursor) {
  Register("/h", 1);
  struct Case {
    const char* text;
    int position;
    const char* word;
    const char* urlEnd;  // null: nothing found
  } cases[] = {
      {"isin(ti_ms/3)", 2, "isin", "#ifunc_isin"},
      {"format \\bar(x)", 9, "bslash_bar", "#bslash_bar"},
      {"  12, pscan", -1, "pscan", "#icmd_pscan"},
      {"zzz_unknown", 3, "zzz_unknown", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    char word[300];
    Help_KeywordAt(c.text, c.position, word, sizeof word);
    EXPECT_STREQ(word, c.word);
    g_started.clear();
    EXPECT_EQ(MainForm_AppHelp(257, 0, word), c.urlEnd ? 1 : 0);
    if (c.urlEnd) {
      const std::string url = LastUrl();
      EXPECT_EQ(url.substr(url.size() - std::strlen(c.urlEnd)), c.urlEnd);
    }
  }
  g_started.clear();
  MainForm_AppHelp(257, 0, "isin");
  EXPECT_EQ(LastUrl(), "file:///h/Panelwright_01.htm#ifunc_isin");  // topic 4035's row
}

TEST_F(HelpTest, BrowserSettingGetsTheUrlAsOneArgument) {
  // A real process: a fake browser in a folder with a blank records its argv.
  std::filesystem::create_directories(dir_ / "my browser");
  const std::string browser = dir_ / "my browser/fake.py";
  const std::string record = dir_ / "argv.json";
  WriteScript(browser, "#!/usr/bin/env python3\nimport json,sys,os\n"
                       "open(sys.argv[0]+'.tmp','w').write(json.dumps(sys.argv[1:]))\n"
                       "os.rename(sys.argv[0]+'.tmp','" + record + "')\n");
  std::snprintf(ToolDirs.Browser, sizeof ToolDirs.Browser, "\"%s\" --new-window", browser.c_str());
  ASSERT_EQ(Help_SetDirectory(this, "/h", HelpTopicTable, 1), 1);
  const std::string x = dir_ / "x";
  const std::string url = "http://example.invalid/a\" ; $(touch " + x + ")";
  ASSERT_EQ(Help_OpenInBrowser(url.c_str(), "top"), 1);
  const std::string got = AwaitFile(record);
  EXPECT_EQ(got, "[\"--new-window\", \"http://example.invalid/a\\\" ; $(touch " + x + ")#top\"]");
  EXPECT_FALSE(std::filesystem::exists(x));
  EXPECT_EQ(std::string(Help_StatusNote()), "");
}

TEST_F(HelpTest, WithoutBrowserSettingXdgOpenFromPathGetsTheUrl) {
  std::filesystem::create_directories(dir_ / "bin");
  const std::string record = dir_ / "xdg.txt";
  WriteScript(dir_ / "bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" + record + ".tmp'\nmv '" + record +
                                         ".tmp' '" + record + "'\n");
  const std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
  setenv("PATH", ((dir_ / "bin") + ":" + oldPath).c_str(), 1);
  ASSERT_EQ(Help_SetDirectory(this, (dir_ / "help files").c_str(), HelpTopicTable, 33), 1);
  EXPECT_EQ(Help_ShowTopic(341), 1);
  const std::string got = AwaitFile(record);
  setenv("PATH", oldPath.c_str(), 1);
  EXPECT_EQ(got, "1\nfile://" + dir_.path() + "/help%20files/Panelwright_33.htm#select_local_IP_address\n");
  EXPECT_NE(std::string(Help_LastCommand()).find("xdg-open"), std::string::npos);
}

TEST_F(HelpTest, FailedBrowserFallsBackToTheDesktopAndLeavesANote) {
  StrCopyBounded(ToolDirs.Browser, "/nonexistent/browser", sizeof ToolDirs.Browser);
  Register("/h", 1);
  Help_SetProcessStarter([](const std::vector<std::string>& argv) {
    g_started.push_back(argv);
    return argv[0] == "xdg-open" ? 0 : 2;  // ENOENT for the browser
  });
  EXPECT_EQ(Help_ShowTopic(1), 1);
  ASSERT_EQ(g_started.size(), 2u);
  EXPECT_EQ(g_started[0][0], "/nonexistent/browser");
  EXPECT_EQ(g_started[1][0], "xdg-open");
  EXPECT_EQ(std::string(Help_StatusNote()).rfind("CreateProcess:", 0), 0u);
  // Without an owner there is no fallback.
  Help_SetDirectory(nullptr, "/h", HelpTopicTable, 1);
  g_started.clear();
  EXPECT_EQ(Help_ShowTopic(1), 0);
  EXPECT_EQ(g_started.size(), 1u);
}

}  // namespace
