// The help launcher: the topic table against the pages (their sections' text
// read by Python's html.parser, the pages parsed by xmllint), the topic numbers
// the sources use, the file URLs (decoded by urllib), the lookups and how a
// browser is started.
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
#include "base/tool_state.h"
#include "platform/process.h"
#include "toolbase/help.h"
#include "shell/immediate_command.h"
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

// Runs a program and returns its standard output (whatever its exit status).
std::string Output(const std::vector<std::string>& argv, const TempDir& dir) {
  const std::string out = dir / "out.txt";
  std::vector<std::string> words = {"sh", "-c", "\"$@\" > \"$0\"; true", out};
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

// Every row of the table in every language: the page, the anchor and a
// section of real text (not a line of filler); links between pages resolve.
TEST_F(HelpTest, EveryTopicHasItsPageAnchorAndText) {
  const std::string rows = dir_ / "rows.txt";
  std::ofstream out(rows);
  int count = 0;
  for (const HelpTopicRecord* r = HelpTopicTable; r->topic_id > 0; ++r, ++count)
    for (int32_t language : {LANGUAGE_ENGLISH, LANGUAGE_GERMAN, LANGUAGE_FRENCH}) {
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

// The checker itself: a missing page, a missing anchor, a section of filler or
// of a few words, a row without anchor on a page without introduction and a
// link to a missing id are each reported.
TEST_F(HelpTest, PageCheckerFindsEachKindOfFault) {
  const std::string folder = dir_ / "pages";
  std::filesystem::create_directories(folder);
  std::string real;
  for (int i = 0; i < 40; ++i) real += "word ";
  std::ofstream(folder + "/a_01.htm") << "<html><body><h1>A</h1><p>" << real << "</p>"
                                      << "<h2 id=\"good\">Good</h2><p>" << real << "<a href=\"b_01.htm#gone\">b</a></p>"
                                      << "<h2 id=\"filler\">F</h2><p>" << real << "(Topic 5.)</p>"
                                      << "<h2 id=\"short\">S</h2><p>three words only</p>"
                                      << "<h2 id=\"empty\">E</h2></body></html>";
  std::ofstream(folder + "/b_01.htm") << "<html><body><h1>B</h1><h2 id=\"x\">X</h2><p>" << real << "</p></body></html>";
  const std::string rows = dir_ / "rows.txt";
  std::ofstream(rows) << "a_01.htm\tgood\na_01.htm\t\na_01.htm\tfiller\na_01.htm\tshort\na_01.htm\tempty\n"
                         "a_01.htm\tnone\nb_01.htm\t\nc_01.htm\t\n";
  const std::string result =
      Output({"python3", XUT_SOURCE_DIR "/tests/shell/help_pages_check.py", folder, rows}, dir_);
  EXPECT_EQ(result,
            "a_01.htm#empty: 1 words\n"
            "a_01.htm#filler: filler \"(Topic \"\n"
            "a_01.htm#short: 4 words\n"
            "a_01.htm: link to missing id b_01.htm#gone\n"
            "b_01.htm#: 1 words\n"
            "no file c_01.htm\n"
            "no id none in a_01.htm\n"
            "checked 8\n");
}

// An independent HTML parser reads every page without a complaint.
TEST_F(HelpTest, EveryPageParsesWithoutErrors) {
  if (Output({"sh", "-c", "command -v xmllint"}, dir_).empty()) GTEST_SKIP() << "xmllint is not installed";
  std::vector<std::string> argv = {"sh", "-c", "xmllint --html --noout \"$@\" 2>&1", "xmllint"};
  for (const auto& entry : std::filesystem::directory_iterator(XUT_SOURCE_DIR "/data/help"))
    if (entry.path().extension() == ".htm") argv.push_back(entry.path().string());
  ASSERT_GT(argv.size(), 4u);
  EXPECT_EQ(Output(argv, dir_), "");
}

// Every topic number that a control, a help button, a dialog or an F1 handler
// names (found in the sources) is a row of the table; the scan reaches the
// ways the sources name them.
TEST_F(HelpTest, EveryTopicTheSourcesNameIsInTheTable) {
  const std::string numbers = dir_ / "numbers.txt";
  std::ofstream out(numbers);
  for (const HelpTopicRecord* r = HelpTopicTable; r->topic_id > 0; ++r) out << r->topic_id << '\n';
  out.close();
  const std::string result = Output(
      {"python3", XUT_SOURCE_DIR "/tests/shell/help_topics_used.py", XUT_SOURCE_DIR "/src", numbers, "--list"}, dir_);
  EXPECT_EQ(result.find("is not in the help table"), std::string::npos) << result;
  for (const char* place : {
           "src/shell/main_form_channels.cpp 73\n",          // a button's handler
           "src/shell/main_form_channels.cpp 76\n",          //
           "src/shell/main_form_help.cpp 50\n",              // F1 on the Variables tab
           "src/appeditors/var_panel_view.cpp 55\n",         // a property
           "src/shell/main_form_variables.cpp 50\n",         // a named constant
           "src/scripteditor/script_ed_frame.cpp 368\n",     // a menu table
           "src/pageeditor/line_panel_view.cpp 129\n",       // a table of buttons
           "src/pageeditor/diagram_dialog.cpp 182\n",        // a choice by tab
           "src/pageeditor/element_dialogs.h 128\n",         // a dialog's topic function
           "src/appeditors/settings_tables.cpp 337\n",       // a dialog's argument
           "src/shell/firmware_update.cpp 315\n",            // a struct's field
           "src/windows/open_abk_form.cpp 3031\n",           //
       })
    EXPECT_NE(result.find(place), std::string::npos) << place;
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
  Help_SetLanguage(LANGUAGE_GERMAN);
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

// "help" typed into the status line: alone the interpreter's topic, with a word
// the keyword lookup (as it is, as a command, as a function).
TEST_F(HelpTest, ImmediateHelpCommandLooksTheWordUpAsTheKeywordHelpDoes) {
  Register("/h", 1);
  struct Case {
    const char* command;
    const char* url;
  } cases[] = {{"help", "file:///h/Panelwright_01.htm#interpreter"},
               {"help isin", "file:///h/Panelwright_01.htm#ifunc_isin"},
               {"HELP pscan", "file:///h/Panelwright_01.htm#icmd_pscan"},
               {"help keywords", "file:///h/scripting_01.htm#keywords"}};
  for (const Case& c : cases) {
    g_started.clear();
    EXPECT_EQ(ExecuteImmediateCommand(c.command), 1) << c.command;
    EXPECT_EQ(LastUrl(), c.url) << c.command;
  }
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
