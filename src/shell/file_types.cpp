/*
 * Registers a file extension for the current user on a freedesktop system. RegisterFileType writes
 * the icon, a MIME package and a desktop entry below the user's data folder and runs the desktop's
 * own tools to make them known. A step that fails is logged and turns the result to 0, but the
 * independent steps after it are still tried.
 */
#include "shell/file_types.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "base/msg_log.h"
#include "base/tool_state.h"
#include "platform/atomic_file.h"
#include "platform/process.h"
#include "platform/sys_error.h"
#include "platform/user_store.h"
#include "platform/regular_file.h"

const char* const FileType_DesktopFileName = "korvo-panelwright.desktop";

namespace {

const char* const kIconName = "korvo-panelwright-xut";

// A relative XDG_DATA_HOME is ignored, as the XDG rules demand. With HOME unset or empty as well,
// the result is "./.local/share".
std::string DataHome() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] == '/') return xdg;
  const char* home = std::getenv("HOME");
  return std::string(home && home[0] ? home : ".") + "/.local/share";
}

// Makes text fit for XML content and double-quoted attributes: "A<B" becomes "A&lt;B". Null gives
// an empty string.
std::string XmlText(const char* text) {
  std::string out;
  for (const char* p = text ? text : ""; *p; ++p) {
    switch (*p) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += *p;
    }
  }
  return out;
}

// A desktop entry's string value: no line breaks, "\" doubled.
std::string DesktopString(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n' || c == '\r') out += ' ';
    else out += c;
  }
  return out;
}

// Each step runs only if the one before succeeded, and ok holds the outcome. The path needs a "/",
// because everything before the last one is created as the folder.
bool WriteWhole(const std::string& path, const std::string& bytes) {
  AtomicFile file{};
  file.fd = -1;
  bool ok = MakeFolderPath(path.substr(0, path.rfind('/')));
  // Taken at once, before another call can change errno.
  if (!ok) file.error = errno;
  if (ok) ok = AtomicFile_Begin(&file, path.c_str(), 0644) != 0;
  // A failed write drops the begun file, so the commit below is skipped.
  if (ok && !AtomicFile_WriteAll(&file, bytes.data(), bytes.size())) {
    AtomicFile_Abandon(&file);
    ok = false;
  }
  if (ok) ok = AtomicFile_Commit(&file) != 0;
  if (!ok)
    LogPrintf(MSG_LEVEL_WARNING, "Registering file types: cannot write %s (%s)", path.c_str(),
              FormatSystemErrorText(file.error ? file.error : EIO));
  return ok;
}

// Waits for the tool to end, so its work is done before the next step. Only exit code 0 counts as
// success; the log tells a failed start from a bad exit code.
bool RunTool(const std::vector<std::string>& argv) {
  int pid = 0;
  const int spawned = Process_Spawn(argv, &pid, false);
  const int code = spawned == 0 ? Process_Wait(pid) : -1;
  if (code == 0) return true;
  std::string line;
  for (const std::string& a : argv) line += (line.empty() ? "" : " ") + a;
  if (spawned != 0)
    LogPrintf(MSG_LEVEL_WARNING, "Registering file types: cannot start %s (%s)", line.c_str(), FormatSystemErrorText(spawned));
  else
    LogPrintf(MSG_LEVEL_WARNING, "Registering file types: %s ended with code %d", line.c_str(), code);
  return false;
}

bool ReadWhole(const std::string& path, std::string* bytes) {
  return ReadRegularFile(path.c_str(), bytes, size_t(16) << 20, nullptr) != 0;
}

}  // namespace

// Letters and digits are kept in lower case, and each run of other characters becomes one "-":
// "XUT file (v2)" gives "application/x-xut-file-v2-". Such characters at the start vanish, as the
// prefix already ends in "-".
std::string FileType_MimeType(const char* typeName) {
  std::string mime = "application/x-";
  for (const char* p = typeName ? typeName : ""; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (std::isalnum(c)) mime += char(std::tolower(c));
    else if (mime.back() != '-') mime += '-';
  }
  return mime;
}

std::string FileType_ExecValue(const char* executable) {
  // Inside the quotes ", `, $ and \ take a backslash; % is doubled; then the
  // value's own escaping doubles every backslash.
  std::string quoted = "\"";
  // For /opt/a$b this loop yields "/opt/a\$b, and DesktopString then turns \$ into \\$. A
  // backslash in the path ends up as four.
  for (const char* p = executable ? executable : ""; *p; ++p) {
    if (*p == '"' || *p == '`' || *p == '$' || *p == '\\') quoted += '\\';
    if (*p == '%') quoted += '%';
    quoted += *p;
  }
  quoted += '"';
  // Added after the loop so that its % is not doubled; the launcher puts the opened file's path
  // there.
  return DesktopString(quoted) + " %f";
}

int FileType_StoreExecutable(const char* executable) {
  const std::string key = std::string(ToolRegistryKey) + "\\Executable";
  return UserStore_WriteText(key.c_str(), "", executable ? executable : "");
}

int RegisterFileType(const char* extension, const char* typeName, const char* description, int32_t iconIndex,
                     const char* executable) {
  (void)iconIndex;
  // The only inputs refused outright, before anything is written. A null type name or description
  // is accepted and treated as empty.
  if (!extension || extension[0] != '.' || !executable || !executable[0]) return 0;
  const std::string home = DataHome();
  const std::string mime = FileType_MimeType(typeName);
  bool ok = true;

  // The icon: the desktop finds it by name in the user's icon theme folder.
  std::string folder = executable;
  // For /opt/pw/tool the folder is /opt/pw, and the icon is expected in /opt/pw/data.
  folder = folder.substr(0, folder.rfind('/'));
  std::string icon;
  const std::string iconSource = folder + "/data/xut_file.svg";
  if (ReadWhole(iconSource, &icon)) {
    // The call stands left of "&& ok" so that it runs even after an earlier failure; the steps
    // below do the same.
    ok = WriteWhole(home + "/icons/hicolor/scalable/mimetypes/" + kIconName + ".svg", icon) && ok;
    ok = WriteWhole(home + "/icons/hicolor/scalable/apps/" + kIconName + ".svg", icon) && ok;
  } else {
    LogPrintf(MSG_LEVEL_WARNING, "Registering file types: no icon %s", iconSource.c_str());
    ok = false;
  }

  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
      "  <mime-type type=\"" + XmlText(mime.c_str()) + "\">\n"
      "    <comment>" + XmlText(description) + "</comment>\n"
      "    <icon name=\"" + kIconName + "\"/>\n"
      "    <glob pattern=\"*" + XmlText(extension) + "\"/>\n"
      "  </mime-type>\n"
      "</mime-info>\n";
  // The file is named after the part behind the slash: application/x-abc gives x-abc.xml.
  const std::string package = home + "/mime/packages/" + mime.substr(mime.find('/') + 1) + ".xml";
  // The database is rebuilt from the packages folder, so the package must be in place first.
  if (WriteWhole(package, xml)) ok = RunTool({"update-mime-database", home + "/mime"}) && ok;
  else ok = false;

  std::string entry =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=CANopen Panelwright\n"
      "Comment=" + DesktopString(description ? description : "") + "\n"
      "Exec=" + FileType_ExecValue(executable) + "\n"
      "Icon=" + kIconName + "\n"
      "MimeType=" + mime + ";\n"
      "Terminal=false\n"
      "Categories=Development;Electronics;\n";
  // The entry must exist before xdg-mime can name it as the default for the type.
  if (WriteWhole(home + "/applications/" + FileType_DesktopFileName, entry))
    ok = RunTool({"xdg-mime", "default", FileType_DesktopFileName, mime}) && ok;
  else ok = false;
  return ok ? 1 : 0;
}
