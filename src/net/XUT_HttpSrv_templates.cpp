// The web server's built-in page set and its icon.
#include <array>
#include <cstring>
#include <string>

#include "net/XUT_HttpSrv_pages.h"

namespace {

// One name under which a page text can be found. The text is only referenced, so what it points to
// must stay unchanged in memory for as long as pages are served.
struct PageRow {
  const char* name;
  const char* text;
  int variant;  // 0 desktop, 1 mobile
};

// Plain rules without a style element around them, because both users, Head and the script
// inspector's full page, place this text inside a style element of their own.
constexpr char kStyles[] = R"html(body { font-family: Arial, Helvetica, sans-serif; margin: 8px; }
#menu ul { list-style: none; margin: 0; padding: 0; }
#menu li { float: left; width: 15%; margin: 0 2px 2px 0; }
#menu a { display: block; padding: 4px 2px; background: #000099; color: #ffffff;
  text-align: center; text-decoration: none; font-weight: bold; }
#menu a:hover { background: #6666AA; }
.clear { clear: both; }
table.info { float: right; border: 1px solid #000099; }
pre { font-family: "Courier New", Courier, monospace; }
)html";

// The six entries float side by side at 15% each, 90% in all; a seventh at the same width would
// come to 105% and wrap into a second row. The empty div behind the list ends the floating, so
// that the page's content starts below the menu.
constexpr char kTopMenu[] = R"html(<div id="menu"><ul>
<li><a href="/index.htm">Main</a></li>
<li><a href="/remctrl.htm">Remote Ctl</a></li>
<li><a href="/setup.htm">Setup</a></li>
<li><a href="/upload.htm">Upload</a></li>
<li><a href="/about.htm">About</a></li>
<li><a href="/links.htm">Links</a></li>
</ul></div><div class="clear"></div>
)html";

// Sends a GET request and ignores the answer, for links and buttons that should trigger something
// without leaving the page.
constexpr char kScript1[] = R"html(<script>
function js1_CallServer(url) {
  var request = new XMLHttpRequest();
  request.open("GET", url, true);
  request.setRequestHeader("X-Xut-Page", "1");
  request.send(null);
}
</script>
)html";

// The pieces the pages share.
std::string Head(const char* title, const char* extra = "") {
  // Writes everything up to the opened body, so a page made with it must finish with kEnd. The two
  // include lines name rows of kPages, and renaming such a row means changing the line here. The
  // extra text comes before the shared styles, so where two rules have equal weight the shared one
  // wins.
  return std::string("<!DOCTYPE html>\n<html lang=\"en\">\n<head><title>") + title + "</title>\n" + extra +
         "<style>\n<!--#include file=\"head_styles.css\" -->\n</style>\n</head>\n<body>\n"
         "<!--#include file=\"top_menu.htm\" -->\n";
}

// Closes the body and html elements that Head, or the mobile page's own head, has opened.
constexpr char kEnd[] = "</body>\n</html>\n";

// The table is left open on purpose: kIndex adds its voltage and temperature rows before closing
// it, while kAbout closes it at once. The names between dollar signs are placeholders, not text
// for the reader.
constexpr char kIdentity[] = R"html(<table>
<tr><td>Hardware</td><td>simulated CANopen terminal with a display of $SCW$ x $SCH$ pixels</td></tr>
<tr><td>Firmware</td><td>article $FWA$, $FWN$</td></tr>
<tr><td>Compiled</td><td>$FWV$</td></tr>
<tr><td>Serial number</td><td>$SNR$</td></tr>
<tr><td>Date and time</td><td>$RTC$</td></tr>
)html";

// Submit, Reboot (a form of its own) and Help of the setup pages, and the error text.
constexpr char kSetupEnd[] = R"html(<p><input type="submit" name="setup" value="Submit">
<input type="button" value="Reboot" onclick="document.forms['Reboot'].submit();">
<input type="button" value="Help" onclick="window.location='/links.htm';"></p>
</form>
<form name="Reboot" method="POST" enctype="text/plain"><input type="hidden" name="setup" value="Reboot"></form>
<p><b>$CFG$error_message</b></p>
)html";

// Both remote-control pages: a 50 ms timer sends mouse and touch positions
// and queued requests, the watch expressions every 10 steps when nothing else
// is pending, and reloads the screen every 20 steps and 2 steps after an answer.
constexpr char kRemoteScript[] = R"html(<script>
var pending = false, steps = 0, reloadIn = 0, counter = 0;
var x = 0, y = 0, button = 0, sentX = -1, sentY = -1, sentButton = 0;
var queue = [];
var screen = document.getElementById("screen");
function Send(query) {
  pending = true;
  var request = new XMLHttpRequest();
  request.onreadystatechange = function() {
    if (request.readyState != 4) return;
    pending = false;
    reloadIn = 2;
    var answer = document.getElementById("ServerResponse");
    if (answer && request.responseText.length > 0) answer.value = request.responseText;
  };
  request.open("GET", "/_remctrl.htm?" + query, true);
  request.setRequestHeader("X-Xut-Page", "1");
  request.send(null);
}
function Position(px, py) {
  var r = screen.getBoundingClientRect();
  x = Math.round((px - r.left) * screen.width / r.width);
  y = Math.round((py - r.top) * screen.height / r.height);
}
function Watching() {
  var box = document.getElementById("WatchActive");
  return box && box.checked;
}
function Tick() {
  ++steps;
  if (!pending) {
    if (x != sentX || y != sentY || button != sentButton) {
      if (button != sentButton) reloadIn = 2;
      sentX = x; sentY = y; sentButton = button;
      Send("mx=" + x + "&my=" + y + "&mb=" + button);
    } else if (queue.length > 0) {
      Send(queue.shift());
    } else if (steps % 10 == 0 && Watching()) {
      Send("df=" + encodeURIComponent(document.getElementById("Watch").value));
    }
  }
  if (steps % 20 == 0 || (reloadIn > 0 && --reloadIn == 0)) screen.src = "/screen1.bmp?dummy=" + (++counter);
  setTimeout(Tick, 50);
}
setTimeout(Tick, 50);
</script>
)html";

// The refresh element reloads the whole page every 2 seconds, and the screen picture with it, so
// this page needs no script. Its three measured values continue the table that kIdentity leaves
// open.
const std::string kIndex = Head("$FWN$ - Main", "<meta http-equiv=\"refresh\" content=\"2\">\n") + R"html(<h2>$FWN$</h2>
<p><a href="/remctrl.htm">Remote control of this terminal</a></p>
<p><img id="screen" src="/screen1.bmp" width="$SCW$" height="$SCH$" alt="Screen of the terminal"></p>
)html" + kIdentity + R"html(<tr><td>Supply voltage</td><td>$AIV$ V</td></tr>
<tr><td>Ultracap voltage</td><td>$AIU$ V</td></tr>
<tr><td>Internal temperature</td><td>$AIT$ &deg;C</td></tr>
</table>
<p><a href="/links.htm">Links</a> | <a href="/script.htm">Script</a> | <a href="/trace.htm">Trace</a> |
<a href="/var_dump.htm">Variables</a></p>
)html" + kEnd;

// The order of the pieces matters: the shared script looks up the screen picture as soon as it
// runs, so it must follow the image, and the handlers at the end use its screen, button, queue and
// Position. With the 50 ms timer, watch expressions go out at most every 500 ms and the picture
// reloads about once a second. The release is caught on the document, so that letting go outside
// the picture still counts, and keys typed into a text field are not sent to the terminal.
const std::string kRemoteDesktop =
    Head("$FWN$ - Remote Control", "<style>#screen { border: 1px solid #000099; cursor: crosshair; }</style>\n") +
    R"html(<h2>Remote control of $FWN$</h2>
<p><img id="screen" src="/screen1.bmp?dummy=0" width="$SCW$" height="$SCH$" alt="Screen of the terminal" draggable="false"></p>
<form name="RemCtrl" onsubmit="return false;">
<p><input type="checkbox" id="SendKeys" checked> Send Keys</p>
<p>Command: <input type="text" id="Command" size="40" value="g(pn+1)">
<input type="button" value="Send" onclick="queue.push('dc=' + encodeURIComponent(document.getElementById('Command').value));"></p>
<p>Watch: <input type="text" id="Watch" size="50" value="pn, pcnt, ti, 0.1*sys.vsup, 0.1*sys.temp">
<input type="checkbox" id="WatchActive"> Active</p>
<p>Answer: <input type="text" id="ServerResponse" size="80" readonly></p>
</form>
)html" + kRemoteScript + R"html(<script>
screen.onmousemove = function(e) { Position(e.clientX, e.clientY); };
screen.onmousedown = function(e) { Position(e.clientX, e.clientY); button = 1; e.preventDefault(); };
document.onmouseup = function() { button = 0; };
function SendsKey(e) { return document.getElementById("SendKeys").checked && e.target.type != "text"; }
document.onkeydown = function(e) { if (SendsKey(e)) { queue.push("kd=" + e.keyCode); e.preventDefault(); } };
document.onkeyup = function(e) { if (SendsKey(e)) queue.push("ku=" + e.keyCode); };
</script>
)html" + kEnd;

// Has its own head with a viewport and goes without the shared styles and the menu. The buttons
// send browser key codes, which HttpSrv_KeyNameToCode translates: 37 arrives as 75, and 13 stays
// 13. They queue only the key-down half. The conversion to std::string is needed because two
// character arrays cannot be added. The touchend handler does not ask for a position, as the
// lifted finger is no longer in e.touches; the release goes out with the last known one.
const std::string kRemoteMobile = R"html(<!DOCTYPE html>
<html lang="en">
<head><meta name="viewport" content="width=device-width, initial-scale=1">
<title>$FWN$ - Remote Control</title>
<style>
body { font-family: Arial, Helvetica, sans-serif; margin: 4px; }
#screen { max-width: 100%; height: auto; touch-action: none; }
button { font-size: 18px; min-width: 60px; margin: 2px; }
</style>
</head>
<body>
<img id="screen" src="/screen1.bmp?dummy=0" width="$SCW$" height="$SCH$" alt="Screen of the terminal">
<div>
<button onclick="queue.push('kd=92');">Shdn</button>
<button onclick="queue.push('kd=37');">&larr;</button>
<button onclick="queue.push('kd=38');">&uarr;</button>
<button onclick="queue.push('kd=40');">&darr;</button>
<button onclick="queue.push('kd=39');">&rarr;</button>
<button onclick="queue.push('kd=13');">Enter</button>
<button onclick="queue.push('kd=27');">Esc</button>
<button onclick="window.location='/index.htm';">Main</button>
</div>
)html" + std::string(kRemoteScript) + R"html(<script>
function Touch(e) { Position(e.touches[0].clientX, e.touches[0].clientY); e.preventDefault(); }
screen.addEventListener("touchstart", function(e) { Touch(e); button = 1; });
screen.addEventListener("touchmove", Touch);
screen.addEventListener("touchend", function(e) { button = 0; e.preventDefault(); });
screen.onmousedown = function(e) { Position(e.clientX, e.clientY); button = 1; e.preventDefault(); };
screen.onmousemove = function(e) { if (button) Position(e.clientX, e.clientY); };
document.onmouseup = function() { button = 0; };
</script>
)html" + kEnd;

// An unchecked checkbox sends nothing, so a hidden field of the same name in front of it supplies
// the 0; a checked box sends the 0 first and then its own value, and this order must be kept.
// kSetupEnd closes the form that is opened here and adds the Reboot form behind it, since HTML
// forms cannot be nested. DateFromPC pads its numbers to two digits, 7 to "07", and adds 1 to the
// month because JavaScript counts months from 0.
const std::string kSetup = Head("Device Setup via Web Server") + R"html($CFG$login_box
<h2>Device Setup via Web Server</h2>
<form name="DisplaySetup" method="POST" enctype="text/plain">
<table>
<tr><td>Display brightness</td><td><input type="hidden" name="lcd_brightness" value="0">
<input type="checkbox" name="lcd_brightness" value="$CFG$lcd_brightness" checked> normal</td></tr>
<tr><td>Low brightness</td><td><input type="hidden" name="low_brightness" value="0">
<input type="checkbox" name="low_brightness" value="$CFG$low_brightness" checked> dimmed</td></tr>
<tr><td>Boot screen</td><td><input type="hidden" name="bootup_display" value="0">
<input type="checkbox" name="bootup_display" $CFG$bootup_display> show at start</td></tr>
<tr><td>Touch gestures</td><td><input type="hidden" name="visible_gestures" value="0">
<input type="checkbox" name="visible_gestures" $CFG$visible_gestures> visible</td></tr>
<tr><td>Click volume</td><td><input type="text" name="click_vol" size="5" value="$CFG$click_vol"></td></tr>
<tr><td>Speaker volume</td><td><input type="text" name="spkr_vol" size="5" value="$CFG$spkr_vol"></td></tr>
<tr><td>Warning volume</td><td><input type="text" name="warn_vol" size="5" value="$CFG$warn_vol"></td></tr>
<tr><td>Microphone gain</td><td><input type="text" name="mic_gain" size="5" value="$CFG$mic_gain"></td></tr>
<tr><td>Date</td><td><input type="text" id="rtc_date" name="rtc_date" size="12" value="$CFG$rtc_date">
<input type="checkbox" id="FromPC" onclick="DateFromPC();"> get D &amp; T from PC</td></tr>
<tr><td>Time</td><td><input type="text" id="rtc_time" name="rtc_time" size="12" value="$CFG$rtc_time"></td></tr>
<tr><td>Host name</td><td><input type="text" name="hostname" size="20" value="$CFG$hostname"></td></tr>
<tr><td>IP address</td><td><input type="text" name="ip_addr" size="20" value="$CFG$ip_addr"></td></tr>
<tr><td>CAN via UDP</td><td><select name="can_via_udp_opt">$CFG$can_via_udp_opt</select></td></tr>
<tr><td>DHCP</td><td><input type="hidden" name="dhcp_enable" value="0">
<input type="checkbox" name="dhcp_enable" $CFG$dhcp_enable> enabled</td></tr>
<tr><td>CAN1 bit rate [kbit/s]</td><td><input type="text" name="can1_baud" size="6" value="$CFG$can1_baud"></td></tr>
<tr><td>CAN1 node id</td><td><input type="text" name="can1_node_id" size="6" value="$CFG$can1_node_id"></td></tr>
<tr><td>CAN2 bit rate [kbit/s]</td><td><input type="text" name="can2_baud" size="6" value="$CFG$can2_baud"></td></tr>
</table>
)html" + kSetupEnd + R"html(<script>
function Two(n) { return (n < 10 ? "0" : "") + n; }
function DateFromPC() {
  if (!document.getElementById("FromPC").checked) return;
  var now = new Date();
  document.getElementById("rtc_date").value = now.getFullYear() + "-" + Two(now.getMonth() + 1) + "-" + Two(now.getDate());
  document.getElementById("rtc_time").value = Two(now.getHours()) + ":" + Two(now.getMinutes()) + ":" + Two(now.getSeconds());
}
</script>
)html" + kEnd;

// Host name, DHCP, IP address and CAN via UDP use the same field names and placeholders as in
// kSetup, so a renamed setting has to be changed in both pages. The selection lists contain only a
// placeholder, which has to be replaced by complete option elements. As in kSetup, the hidden 0
// must stay in front of the DHCP checkbox.
const std::string kNetworkSetup = Head("Embedded Web Server - Network Setup") + R"html($CFG$login_box
<h2>Network Setup</h2>
<form name="NetworkSetup" method="POST" enctype="text/plain">
<table>
<tr><td>MAC address</td><td><input type="text" name="mac_addr" size="20" value="$CFG$mac_addr"></td></tr>
<tr><td>Host name</td><td><input type="text" name="hostname" size="20" value="$CFG$hostname"></td></tr>
<tr><td>DHCP</td><td><input type="hidden" name="dhcp_enable" value="0">
<input type="checkbox" name="dhcp_enable" $CFG$dhcp_enable> enabled</td></tr>
<tr><td>IP address</td><td><input type="text" name="ip_addr" size="20" value="$CFG$ip_addr"></td></tr>
<tr><td>Subnet mask</td><td><input type="text" name="ip_subnet" size="20" value="$CFG$ip_subnet"></td></tr>
<tr><td>Gateway</td><td><input type="text" name="ip_gateway" size="20" value="$CFG$ip_gateway"></td></tr>
<tr><td>HTTP port</td><td><input type="text" name="local_http_port" size="6" value="$CFG$local_http_port"></td></tr>
<tr><td>Telnet port</td><td><input type="text" name="local_telnet_port" size="6" value="$CFG$local_telnet_port"></td></tr>
<tr><td>FTP port</td><td><input type="text" name="local_ftp_port" size="6" value="$CFG$local_ftp_port"></td></tr>
<tr><td>CAN via UDP</td><td><select name="can_via_udp_opt">$CFG$can_via_udp_opt</select></td></tr>
<tr><td>CAN via UDP remote IP</td><td><input type="text" name="cvudp_remote_ip" size="20" value="$CFG$cvudp_remote_ip"></td></tr>
<tr><td>CAN via UDP local port</td><td><input type="text" name="cvudp_local_port" size="6" value="$CFG$cvudp_local_port"></td></tr>
<tr><td>CAN via UDP remote port</td><td><input type="text" name="cvudp_remote_port" size="6" value="$CFG$cvudp_remote_port"></td></tr>
<tr><td>FlexRay via UDP</td><td><select name="fr_udp_options">$CFG$fr_udp_options</select></td></tr>
<tr><td>FlexRay via UDP remote IP</td><td><input type="text" name="fr_udp_remote_ip" size="20" value="$CFG$fr_udp_remote_ip"></td></tr>
<tr><td>FlexRay via UDP local port</td><td><input type="text" name="fr_udp_local_port" size="14" value="$CFG$fr_udp_local_port"></td></tr>
<tr><td>FlexRay via UDP remote port</td><td><input type="text" name="fr_udp_remote_port" size="14" value="$CFG$fr_udp_remote_port"></td></tr>
</table>
)html" + kSetupEnd + kEnd;

// File contents need the multipart encoding; with text/plain, as used by the setup forms, the
// browser would send only the file names. The relative action leads from "/upload.htm" to
// "/filetrn.htm", the row that holds kUploadResults.
const std::string kUpload = Head("Upload Files to web server") + R"html($CFG$login_box
<h2>Upload Files to web server</h2>
<p>The files go to the RAM disk, under short names (8.3).</p>
<form name="FileUpload" action="filetrn.htm" method="POST" enctype="multipart/form-data">
<p><input type="file" name="File[]" multiple></p>
<p><input type="submit" value="Upload"></p>
</form>
)html" + kEnd;

// The list of files stands inside a pre element, so its line breaks are kept. Both submit buttons
// are named setup, and a browser sends only the one that was pressed, so the value alone tells
// Process from Delete. The form has no action and therefore posts back to the address of this
// page.
const std::string kUploadResults = Head("Embedded Web Server - Files Transferred") + R"html($CFG$login_box
<h2>Files Transferred</h2>
<pre>
$CFG$uploaded_files</pre>
<p><b>$CFG$error_message</b></p>
<form name="Process" method="POST" enctype="text/plain">
<p><input type="submit" name="setup" value="Process">
<input type="submit" name="setup" value="Delete">
<input type="button" value="Upload more" onclick="window.location='/upload.htm';">
<input type="button" value="Help" onclick="window.location='/links.htm';"></p>
</form>
<p><a href="/files/ramdisk">Files on the RAM disk</a></p>
)html" + kEnd;

// Closes the table of kIdentity itself, as it has no further rows to add.
const std::string kAbout = Head("$FWN$ - About") + R"html(<h2>About $FWN$</h2>
<p><a href="/remctrl.htm">Remote control of this terminal</a> |
<a href="telnet://$SIP$">Telnet to $SIP$</a></p>
)html" + kIdentity + "</table>\n" + kEnd;

// Not all of these links are rows of kPages: the script inspector, for one, is built on request by
// UpdateAfterDebuggerCmd. The address placeholder appears inside a link with a port behind it, so
// its replacement must be a bare address.
const std::string kLinks = Head("$FWN$ - Links") + R"html(<h2>$FWN$</h2>
<h3>Pages of this server</h3>
<ul>
<li><a href="/index.htm">Main page</a></li>
<li><a href="/remctrl.htm">Remote control</a></li>
<li><a href="/setup.htm">Device setup</a></li>
<li><a href="/nwsetup.htm">Network setup</a></li>
<li><a href="/upload.htm">File upload</a></li>
<li><a href="/files">Files</a></li>
<li><a href="/about.htm">About</a></li>
<li><a href="/screen1.bmp">Screenshot</a></li>
<li><a href="/trace.htm">Trace history</a></li>
<li><a href="/capture.htm">Capture</a></li>
<li><a href="/var_dump.htm">Variable dump</a></li>
<li><a href="/script.htm">Script inspector</a></li>
<li><a href="/debug">Debug utilities</a></li>
<li><a href="http://$SIP$:8080/">openABK server of this device</a></li>
</ul>
<h3>Documentation</h3>
<ul>
<li><a href="https://www.rfc-editor.org/rfc/rfc9110">HTTP semantics</a></li>
<li><a href="https://developer.mozilla.org/en-US/docs/Web/HTML">HTML reference</a></li>
<li><a href="https://www.can-cia.org/">CAN in Automation</a></li>
</ul>
)html" + kEnd;

const std::string kVarDump = Head("Embedded Web Server - Variable Dump",
                                  "<meta http-equiv=\"pragma\" content=\"NO-CACHE\">\n"
                                  "<meta http-equiv=\"cache-control\" content=\"NO-CACHE\">\n") +
                             R"html(<h2>Variable Dump</h2>
<form><input type="button" value="Refresh" onclick="window.location.reload(true);"></form>
<pre>
   Name        Type   Value                     Channel Counter Flags
<hr>$DMP$<hr></pre>
<p><a href="/links.htm">Links</a> | <a href="/script.htm">Script</a> | <a href="/trace.htm">Trace</a> |
<a href="/debug">Debug utilities</a></p>
)html" + kEnd;

// This table must stay below the strings it refers to: objects in one source file are initialised
// from top to bottom, and c_str() needs a finished string. The strings are constant, so the
// pointers stay valid afterwards. Most pages are listed with and without ".htm", as names are
// compared whole; only the remote control has a row for variant 1.
const PageRow kPages[] = {
    {"index", kIndex.c_str(), 0},
    {"index.htm", kIndex.c_str(), 0},
    {"remctrl", kRemoteDesktop.c_str(), 0},
    {"remctrl.htm", kRemoteDesktop.c_str(), 0},
    {"remctrl", kRemoteMobile.c_str(), 1},
    {"remctrl.htm", kRemoteMobile.c_str(), 1},
    {"setup", kSetup.c_str(), 0},
    {"setup.htm", kSetup.c_str(), 0},
    {"nwsetup", kNetworkSetup.c_str(), 0},
    {"nwsetup.htm", kNetworkSetup.c_str(), 0},
    {"upload", kUpload.c_str(), 0},
    {"upload.htm", kUpload.c_str(), 0},
    {"filetrn.htm", kUploadResults.c_str(), 0},
    {"about", kAbout.c_str(), 0},
    {"about.htm", kAbout.c_str(), 0},
    {"links", kLinks.c_str(), 0},
    {"links.htm", kLinks.c_str(), 0},
    {"var_dump", kVarDump.c_str(), 0},
    {"var_dump.htm", kVarDump.c_str(), 0},
    {"head_styles.css", kStyles, 0},
    {"top_menu.htm", kTopMenu, 0},
    {"javascr1.htm", kScript1, 0},
};

// A 16 x 16 icon with 24 bits per pixel: a terminal with a blue frame, a
// light screen and a row of keys.
std::array<uint8_t, HTTP_FAVICON_SIZE> MakeIcon() {
  // Starts out all zero, which also supplies the mask at the end. The array needs at least 894
  // bytes: 6 for the directory, 16 for its entry, 40 for the bitmap header, 16 * 16 * 3 = 768 for
  // the pixels and 16 * 4 = 64 for the mask.
  std::array<uint8_t, HTTP_FAVICON_SIZE> ico{};
  uint8_t* p = ico.data();
  // Icon files store numbers with the low byte first, so the bytes are written one by one,
  // whatever the byte order of the machine. The pointer is captured by reference, so each call
  // moves on the same write position.
  auto u16 = [&p](unsigned v) {
    *p++ = uint8_t(v);
    *p++ = uint8_t(v >> 8);
  };
  // The low half goes first, so 872 (0x368) is written as 68 03 00 00.
  auto u32 = [&u16](unsigned v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  // The comma operator runs these calls from left to right, which the layout depends on; as
  // arguments of one function call they would have no fixed order.
  u16(0), u16(1), u16(1);                   // icon directory: one image
  *p++ = 16, *p++ = 16, *p++ = 0, *p++ = 0;  // 16 x 16, no palette
  // One plane and 24 bits, then the size of the image data, 40 + 768 + 64 = 872, and its offset, 6
  // + 16 = 22.
  u16(1), u16(24), u32(872), u32(22);
  // The height is 32 for a 16-pixel icon because the format counts the rows of the colour image
  // and of the mask together. The image size is 768 + 64 = 832. A changed icon size has to be
  // carried through all these numbers.
  u32(40), u32(16), u32(32), u16(1), u16(24), u32(0), u32(832), u32(0), u32(0), u32(0), u32(0);
  // A row takes 16 * 3 = 48 bytes, already a multiple of 4, so the padding that bitmap rows
  // otherwise need does not arise.
  for (int row = 15; row >= 0; --row) {  // bottom-up
    for (int col = 0; col < 16; ++col) {
      // The bytes go out as blue, green, red. Each later test overwrites the colour chosen before
      // it, so the drawing is layered from the frame upwards.
      uint8_t b = 0x99, g = 0x00, r = 0x00;  // frame
      if (row >= 2 && row <= 9 && col >= 2 && col <= 13) b = 0xF0, g = 0xF8, r = 0xE0;  // screen
      // Of this 5 by 4 field only the top row and the left column turn dark, which gives an angle
      // of 5 + 3 = 8 pixels on the screen.
      if (row >= 4 && row <= 7 && col >= 4 && col <= 8 && (row == 4 || col == 4)) b = 0x40, g = 0x40, r = 0x40;
      // Columns 4, 7, 10 and 13 keep the frame colour, which leaves four white keys of two pixels
      // each: 2 and 3, 5 and 6, 8 and 9, 11 and 12.
      if (row == 12 && col >= 2 && col <= 13 && col % 3 != 1) b = 0xFF, g = 0xFF, r = 0xFF;  // keys
      *p++ = b, *p++ = g, *p++ = r;
    }
  }
  // The mask (16 rows of 4 bytes) stays zero: every pixel is opaque.
  return ico;
}

// Drawn once at program start; HttpSrv_FavIcon hands out a pointer into this array.
const std::array<uint8_t, HTTP_FAVICON_SIZE> kIcon = MakeIcon();

}  // namespace

// Finds a page by its exact name, upper and lower case being distinct, and prefers the wanted
// variant. "remctrl.htm" with variant 1 gives the mobile page, "setup.htm" with variant 1 gives
// the desktop page as there is no other, and an unknown name gives null. The text belongs to this
// table, must not be freed, and still contains its placeholders and include lines.
const char* HttpSrv_FindPageText(const char* name, int variant) {
  if (!name) return nullptr;
  const char* any = nullptr;
  for (const PageRow& row : kPages) {
    if (std::strcmp(row.name, name) != 0) continue;
    if (row.variant == variant) return row.text;
    // Remembers only the first row of that name, so the table order decides which page stands in
    // for a variant that has no row.
    if (!any) any = row.text;
  }
  return any;
}

// The result points to HTTP_FAVICON_SIZE bytes of binary data with zeros in between, so its length
// must come from that constant and not from a string function.
const uint8_t* HttpSrv_FavIcon() { return kIcon.data(); }
