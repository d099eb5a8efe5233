// The web server's pages: the page set with its includes and placeholders, the
// file directory and downloads, the debug, trace and variable pages, the icon
// and the screenshots, read by curl, Python and Pillow.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <random>
#include <regex>

#include "temp_dir.h"
#include "devices/text_menu.h"
#include "web_fixture.h"

namespace {

class WebPagesTest : public WebTest {};

const char* const kPageNames[] = {"/",           "/index",      "/index.htm",   "/remctrl.htm", "/setup.htm",
                                  "/nwsetup.htm", "/upload.htm", "/filetrn.htm", "/about.htm",   "/links.htm",
                                  "/var_dump.htm", "/setup",     "/about"};

// A placeholder left behind, an unknown setting or an include that was not expanded.
bool Unexpanded(const std::string& page) {
  return std::regex_search(page, std::regex("\\$[A-Z]{3}\\$")) || page.find("not found:") != std::string::npos ||
         page.find("<!--#") != std::string::npos;
}

// A picture as Pillow reads it: "W H MODE COMPRESSION" and its RGB bytes.
std::string PilRead(const TempDir& dir, const std::string& name, const std::string& file, std::string* rgb) {
  std::string path = dir / name, rgbPath = dir / (name + ".rgb");
  std::ofstream(path, std::ios::binary) << file;
  PyProcess pil("bmp_read.py", {path, rgbPath});
  std::string line = pil.ReadLine(20000);
  EXPECT_EQ(pil.Wait(20000), 0) << line;
  if (rgb) *rgb = Slurp(rgbPath);
  return line;
}

}  // namespace

// Every page of the set answers 200 with its includes and placeholders filled;
// the main page shows the screen at the display's size; a mobile browser gets
// its own remote control and the same main page.
TEST_F(WebPagesTest, EveryPageAnswersWithItsPlaceholdersFilled) {
  for (const char* name : kPageNames) {
    ToolResult r = Curl(name);
    EXPECT_EQ(StatusLine(r), "HTTP/1.0 200 OK") << name;
    EXPECT_NE(r.err.find("Content-Type:text/html; charset=ISO-8859-1"), std::string::npos) << name;
    EXPECT_NE(r.err.find("Content-Length: " + std::to_string(r.out.size())), std::string::npos) << name;
    EXPECT_FALSE(Unexpanded(r.out)) << name << "\n" << r.out;
    EXPECT_NE(r.out.find("<div id=\"menu\">"), std::string::npos) << name;
  }
  ToolResult index = Curl("/index.htm");
  EXPECT_NE(index.out.find("src=\"/screen1.bmp\" width=\" 800\" height=\" 480\""), std::string::npos);
  EXPECT_NE(index.out.find("<meta http-equiv=\"refresh\" content=\"2\">"), std::string::npos);
  for (const char* link : {"/links.htm", "/script.htm", "/trace.htm", "/var_dump.htm", "/remctrl.htm"})
    EXPECT_NE(index.out.find(std::string("href=\"") + link + "\""), std::string::npos) << link;

  const std::vector<std::string> mobile = {"-A", "Mozilla/5.0 (Linux; Android 13) Mobile"};
  ToolResult desktopRemote = Curl("/remctrl.htm"), mobileRemote = Curl("/remctrl.htm", mobile);
  EXPECT_NE(desktopRemote.out.find("id=\"ServerResponse\""), std::string::npos);
  EXPECT_NE(desktopRemote.out.find("value=\"g(pn+1)\""), std::string::npos);
  EXPECT_NE(mobileRemote.out.find(">Shdn</button>"), std::string::npos);
  EXPECT_EQ(mobileRemote.out.find("id=\"ServerResponse\""), std::string::npos);
  EXPECT_EQ(Curl("/index.htm", mobile).out.substr(0, 200), index.out.substr(0, 200));
}

// The expansion rules as a table, on templates of the test's own.
TEST_F(WebPagesTest, IncludesAndPlaceholdersAsATable) {
  HttpConnection* c = &HttpSrv_Server()->connections[0];
  user_settings.can_bd0 = 250;
  struct Case {
    const char* text;
    const char* expected;  // a part of the result ("=" prefix: the whole result)
  } cases[] = {
      {"a $XYZ$ b", "=a $XYZ$ b"},
      {"$ABCD$ $ab$", "=$ABCD$ $ab$"},
      {"<$CFG$nosuchkey>", "=<not found:nosuchkey>"},
      {"[$CFG$password2]", "=[]"},
      {"[$CFG$login]", "=[not found:]"},
      {"[$CFG$can1_baud]", "=[250]"},
      {"[$CFG$cvudp_remote_ip]", "=[192.168.000.242]"},
      {"[$SCW$x$SCH$]", "=[ 800x 480]"},
      {"[$FWA$|$AIU$|$SNR$]", "=[5010|0.00|00000]"},
      {"$SUP$=250", "approximately called every 250ms"},
      {"$SUP$=250", "setTimeout(Periodic, 250);"},
      {"$SUP$", "every 500ms"},
      {"[$DMP$]", "The Variable List is empty."},
      {"[$CUP$]", "id=\"PeriodicUpdate\" name=\"periodic_update\""},
      {"a<!--#include file=\"nosuch.htm\" -->b", "=a"},
      {"a<!--#exec cmd=\"ls\" -->b", "=a"},
      {"a<!--#include file=\"top_menu.htm\" x=1 -->b", "=a"},
      {"a<!--#include file=\"top_menu.htm\" -->b", "<li><a href=\"/links.htm\">Links</a></li>"},
      {"a<!--#include virtual=javascr1.htm -->b", "function js1_CallServer(url)"},
  };
  static char out[8192];
  for (const Case& k : cases) {
    uint32_t n = HttpSrv_ExpandPage(c, k.text, out, sizeof out);
    EXPECT_EQ(n, std::strlen(out)) << k.text;
    if (k.expected[0] == '=') EXPECT_STREQ(out, k.expected + 1) << k.text;
    else EXPECT_NE(std::string(out).find(k.expected), std::string::npos) << k.text << "\n" << out;
  }
  // A small buffer: cut, never overrun, 8 characters kept clear.
  std::memset(out, '#', sizeof out);
  EXPECT_LE(HttpSrv_ExpandPage(c, "0123456789abcdefghij$FWA$", out, 16), 8u);
  EXPECT_EQ(out[15], '#');
  EXPECT_EQ(HttpSrv_ExpandPage(c, "abc", out, 3), 0u);
  for (const char* tag : {"ABC", "AB", "ABCD", "AbC"}) EXPECT_EQ(HttpSrv_IsPlaceholderTag(tag), std::strcmp(tag, "ABC") == 0) << tag;
}

// The RAM disk's listing and downloads (one file over several chunks), the
// debug and trace pages, the icon and the paths without a page.
TEST_F(WebPagesTest, FilesDebugTraceAndIcon) {
  std::string big(200000, 'x');
  std::mt19937 rng(7);
  for (char& ch : big) ch = char(rng());
  PutFile("ramdisk/small.txt", "hello web");
  PutFile("ramdisk/big.bin", big);
  ToolResult list = Curl("/files/ramdisk");
  EXPECT_NE(list.out.find("Index of files/ramdisk/*.*"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("<a href=\"/files/ramdisk/small.txt\">small.txt           </a>"), std::string::npos);
  EXPECT_NE(list.out.find("Storage medium: RAMDISK"), std::string::npos);
  EXPECT_NE(list.out.find("kByte free."), std::string::npos);
  EXPECT_EQ(list.out.find("value=\"Delete\""), std::string::npos);  // not logged in

  ToolResult small = Curl("/files/ramdisk/small.txt");
  EXPECT_EQ(StatusLine(small), "HTTP/1.1 200 OK");
  EXPECT_EQ(small.out, "hello web");
  EXPECT_NE(small.err.find("Content-Type:text/plain"), std::string::npos);
  EXPECT_NE(small.err.find("Content-Length: 9"), std::string::npos);
  EXPECT_EQ(small.err.find("Access-Control-Allow-Origin"), std::string::npos);
  ToolResult whole = Curl("/files/ramdisk/big.bin");
  EXPECT_EQ(whole.out.size(), big.size());
  EXPECT_TRUE(whole.out == big);
  EXPECT_NE(whole.err.find("Content-Type:application/octet-stream"), std::string::npos);

  // A folder named as a file is listed, never sent as an empty file.
  std::ofstream(*volumes_ / "fonts/f.fnt") << "font";
  for (const char* folder : {"/files/font_flash/.", "/files/font_flash", "/files/font_flash/"}) {
    ToolResult r = Curl(folder);
    EXPECT_EQ(StatusLine(r), "HTTP/1.0 200 OK") << folder;
    EXPECT_NE(r.out.find("Index of files/font_flash/*.*"), std::string::npos) << folder << "\n" << r.out;
    EXPECT_NE(r.out.find(">f.fnt"), std::string::npos) << folder;
  }
  ToolResult top = Curl("/files");
  EXPECT_NE(top.out.find("<a href=\"/files/ramdisk\">ramdisk"), std::string::npos) << top.out;
  ToolResult missing = Curl("/files/ramdisk/nosuch.txt");
  EXPECT_NE(missing.out.find("Index of files/ramdisk/nosuch.txt"), std::string::npos);

  ToolResult errors = Curl("/debug/e");
  EXPECT_NE(errors.out.find("Number of entries = 0, maximum = 50"), std::string::npos) << errors.out;
  ToolResult all = Curl("/debug");
  EXPECT_NE(all.out.find("General info (debug/g)"), std::string::npos);
  EXPECT_NE(all.out.find("Firmw: XUTsim, V2.0.0-1"), std::string::npos);
  EXPECT_NE(all.out.find("Not available (re-compile with SWI_EXECUTION_PROFILING)."), std::string::npos);
  EXPECT_EQ(all.out.find("Error History (debug/e)"), std::string::npos);

  EXPECT_NE(Curl("/trace.htm").out.find("TRACE-buffer is empty"), std::string::npos);
  Trace_AddText(TRACE_KIND_TEXT, "first entry");
  Trace_AddText(TRACE_KIND_TEXT, "second entry");
  ToolResult trace = Curl("/trace");
  EXPECT_LT(trace.out.find("first entry"), trace.out.find("second entry"));
  EXPECT_NE(trace.out.find("name=\"trcCAN1\""), std::string::npos);

  ToolResult capture = Curl("/capture.htm");
  EXPECT_EQ(StatusLine(capture), "HTTP/1.1 404 Not Found");
  EXPECT_NE(capture.out.find("404 Page \"/capture.htm\" not found (GET)"), std::string::npos);
  ToolResult postedIcon = Curl("/favicon.ico", {"-d", "x=1"});
  EXPECT_NE(postedIcon.out.find("404 Page \"/favicon.ico\" not found (POST)"), std::string::npos);
  ToolResult icon = Curl("/favicon.ico");
  EXPECT_EQ(icon.out.size(), 894u);
  EXPECT_NE(icon.err.find("Content-Type:image/x-icon"), std::string::npos);
  TempDir dir;
  EXPECT_EQ(PilRead(dir, "favicon.ico", icon.out, nullptr).substr(0, 5), "16 16");
}

// Both screenshots as Pillow reads them equal the frame buffer (screen1 after
// the reduction to 8 bits); they keep the header that lets pages of other
// sites draw them.
TEST_F(WebPagesTest, ScreenshotsReadByPilEqualTheFrameBuffer) {
  std::mt19937 rng(3);
  for (int y = 0; y < 480; ++y) {
    uint16_t* row = LCD_GetPixelPtr16(0, y);
    for (int x = 0; x < 800; ++x) row[x] = y < 240 ? uint16_t(rng()) : uint16_t((x / 40) * 0x0841);
  }
  TempDir dir;
  ToolResult s16 = Curl("/screen16.bmp"), s8 = Curl("/screen1.bmp?dummy=3");
  EXPECT_NE(s16.err.find("Access-Control-Allow-Origin: *"), std::string::npos);
  EXPECT_NE(s16.err.find("Content-Type:image/bmp"), std::string::npos);
  std::string rgb16, rgb8;
  EXPECT_EQ(PilRead(dir, "s16.bmp", s16.out, &rgb16).substr(0, 7), "800 480");
  EXPECT_EQ(PilRead(dir, "s8.bmp", s8.out, &rgb8).substr(0, 7), "800 480");
  ASSERT_EQ(rgb16.size(), 800u * 480u * 3u);
  ASSERT_EQ(rgb8.size(), 800u * 480u * 3u);
  int wrong16 = 0, wrong8 = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 800; ++x) {
      const uint16_t p = *LCD_GetPixelPtr16(x, y);
      const uint8_t* a = reinterpret_cast<const uint8_t*>(&rgb16[(size_t(y) * 800 + x) * 3]);
      wrong16 += (a[0] >> 3) != (p >> 11) || (a[1] >> 2) != ((p >> 5) & 63) || (a[2] >> 3) != (p & 31);
      const uint8_t* b = reinterpret_cast<const uint8_t*>(&rgb8[(size_t(y) * 800 + x) * 3]);
      uint8_t code = 0;
      Bmp_Rgb565To8Bit(&p, 1, &code);
      wrong8 += b[0] != ((code & 7) << 5) || b[1] != ((code & 0x38) << 2) || b[2] != (code & 0xC0);
    }
  EXPECT_EQ(wrong16, 0);
  EXPECT_EQ(wrong8, 0);
}

// A screenshot is encoded once per shown frame and mode: asked again for an
// unchanged display it is the same file without a new encoding; one changed
// pixel gives a new file, which equals a fresh encoding of the frame.
TEST_F(WebPagesTest, ScreenshotIsEncodedAgainOnlyWhenTheDisplayChanged) {
  for (int y = 0; y < 480; ++y) {
    uint16_t* row = LCD_GetPixelPtr16(0, y);
    for (int x = 0; x < 800; ++x) row[x] = uint16_t(x * 7 + y * 13);
  }
  auto fresh = [](int mode) {
    std::string file(800u * 480u * 2u + 4096u, '\0');
    const int32_t n = Bmp_EncodeScreen(reinterpret_cast<uint8_t*>(file.data()), uint32_t(file.size()), 0, mode, 480,
                                       800, 0);
    file.resize(n > 0 ? size_t(n) : 0);
    return file;
  };
  const uint32_t before = Bmp_CachedEncodes();
  const std::string a16 = Curl("/screen16.bmp").out, a8 = Curl("/screen1.bmp").out;
  EXPECT_EQ(Bmp_CachedEncodes(), before + 2) << "one encoding per mode";
  EXPECT_EQ(a16, fresh(2));
  EXPECT_EQ(a8, fresh(1));
  EXPECT_EQ(Curl("/screen16.bmp").out, a16);
  EXPECT_EQ(Curl("/screen1.bmp").out, a8);
  EXPECT_EQ(Bmp_CachedEncodes(), before + 2) << "an unchanged display is not encoded again";

  *LCD_GetPixelPtr16(799, 0) ^= 0xFFFF;  // the last pixel the encoder reaches
  const std::string b16 = Curl("/screen16.bmp").out;
  EXPECT_EQ(Bmp_CachedEncodes(), before + 3);
  EXPECT_NE(b16, a16);
  EXPECT_EQ(b16, fresh(2));
  EXPECT_EQ(Curl("/screen16.bmp").out, b16);
  EXPECT_EQ(Curl("/screen1.bmp").out, fresh(1));
  EXPECT_EQ(Bmp_CachedEncodes(), before + 4);

  LCD_Screen.width = 480;
  LCD_Screen.height = 272;
  LCD_Init();
  const std::string small = Curl("/screen16.bmp").out;
  EXPECT_EQ(small.size(), 480u * 272u * 2u + 66u) << "a new geometry is a new frame";
  EXPECT_EQ(Bmp_CachedEncodes(), before + 5);
}

// 64 screenshot requests from 16 clients that close early, in waves of four
// (the server's slots): the first of each wave closes before its request is
// complete, the others reset right behind their request, so that the answer
// meets a closed socket. No slot keeps a response buffer, and curl then gets
// the whole screenshot.
TEST_F(WebPagesTest, ScreenshotAnswersAfterClientsThatCloseEarly) {
  PyProcess peer("http_peer.py", {std::to_string(port_)});
  const std::string request = "GET /screen16.bmp HTTP/1.0\r\n";
  auto waitFor = [](const std::function<bool()>& done) {
    for (int i = 0; i < 20000 && !done(); ++i) PollFor(1);
    return done();
  };
  for (int wave = 0; wave < 16; ++wave) {
    std::vector<std::string> ids;
    for (int k = 0; k < 4; ++k) {
      ids.push_back(std::to_string((wave * 4 + k) % 16));
      ASSERT_EQ(Ask(peer, "connect " + ids.back()), "ok " + ids.back());
    }
    ASSERT_TRUE(waitFor([] { return OpenConnections() == 4; })) << wave;
    // The server is not polled until all four are gone.
    for (int k = 0; k < 4; ++k) {
      peer.WriteLine((k ? "reset " : "close ") + ids[k] + " " + Hex(k ? request + "\r\n" : request));
      ASSERT_EQ(peer.ReadLine(20000), "ok " + ids[k]);
    }
    ASSERT_TRUE(waitFor([] { return OpenConnections() == 0; })) << wave;
    for (const HttpConnection& c : HttpSrv_Server()->connections) EXPECT_EQ(c.responseBuffer, nullptr) << wave;
  }
  peer.WriteLine("quit");
  ToolResult shot = Curl("/screen16.bmp");
  EXPECT_EQ(StatusLine(shot), "HTTP/1.1 200 OK");
  EXPECT_EQ(shot.out.size(), 800u * 480u * 2u + 66u);
}

// A response area without room answers 503, never "not found": for a page
// when no block is free, for a screenshot when only a page fits.
TEST_F(WebPagesTest, FullResponseAreaAnswers503) {
  const uint32_t block = 128 * 1024;  // a 3 MB area: 24 blocks
  auto status = [&](const std::string& path) { return StatusLine(Curl(path)).substr(9); };
  std::vector<uint8_t*> taken;
  for (int i = 0; i < 3; ++i) taken.push_back(HttpSrv_AllocResponseBuffer(6 * block));
  EXPECT_EQ(status("/index.htm"), "200 OK");
  EXPECT_EQ(status("/screen16.bmp"), "503 Service Unavailable");
  EXPECT_EQ(status("/trace.htm"), "503 Service Unavailable");
  taken.push_back(HttpSrv_AllocResponseBuffer(6 * block));
  EXPECT_EQ(status("/index.htm"), "503 Service Unavailable");
  for (uint8_t* p : taken) HttpSrv_FreeResponseBuffer(p);
  EXPECT_EQ(status("/screen16.bmp"), "200 OK");
}

// Outside texts come back escaped: a variable's name and text, a file name, a
// path, an echoed post, trace and error-list lines.
TEST_F(WebPagesTest, ScriptTagsInOutsideTextsComeBackEscaped) {
  EEP_VarDef& d = APPL_VarDefs()[1];
  StrCopyBounded(d.Name, "<script>v", sizeof d.Name);
  d.SDO_Data_Type = 9;
  d.CommChannel = 255;
  nr_of_variables = 2;
  var_text_slots[0].var_nr = 1;
  StrCopyBounded(var_text_slots[0].text, "<script>a", sizeof var_text_slots[0].text);
  APPL_BuildVarNameIndex();
  PutFile("ramdisk/<b>.txt", "x");
  Trace_AddText(TRACE_KIND_TEXT, "<script>trace");
  ErrList_Add("<script>error");

  const std::string dump = Curl("/var_dump.htm").out;
  EXPECT_NE(dump.find("&lt;script&gt;v"), std::string::npos) << dump;
  EXPECT_NE(dump.find("STRING &quot;&lt;script&gt;a&quot;"), std::string::npos);
  EXPECT_NE(dump.find("intern"), std::string::npos);
  const std::string list = Curl("/files/ramdisk").out;
  EXPECT_NE(list.find("href=\"/files/ramdisk/%3Cb%3E.txt\">&lt;b&gt;.txt"), std::string::npos) << list;
  EXPECT_NE(Curl("/files/%3Cscript%3E").out.find("Index of files/&lt;script&gt;/*.*"), std::string::npos);
  WebReply echoed = Post("/setup.htm", "<script>x=1\r\n");
  EXPECT_NE(echoed.body.find("<b>Unknown token: &lt;script&gt;x=1</b>"), std::string::npos);
  EXPECT_NE(Curl("/trace.htm").out.find("&lt;script&gt;trace"), std::string::npos);
  EXPECT_NE(Curl("/debug/e").out.find("[001] &lt;script&gt;error"), std::string::npos);
  const std::regex injected("<(script|b)>(v|a|trace|error|x=|\\.txt)");
  for (const std::string& page : {dump, list, Curl("/trace.htm").out, Curl("/debug/e").out, echoed.body})
    EXPECT_FALSE(std::regex_search(page, injected));
}
