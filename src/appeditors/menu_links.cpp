// Menu lines and their links.
#include "appeditors/menu_links.h"

#include <cstring>

#include "base/common_text.h"
#include "display/disp_page.h"
#include "model/appl_data.h"
#include "project/interp_error_report.h"

bool MenuLink_IsMenuLine(const EEP_Command& line) {
  return line.kind == CMD_DISPLAY_LINE && (line.def.displ.fl & 0x02) && !DISP_IsButtonLine(line.def.displ.fs);
}

std::vector<std::string> MenuLink_DestinationPages() {
  std::vector<std::string> names;
  int32_t pages = general_settings.nr_display_pages;
  if (pages > MAX_DISPLAY_PAGES_WOS) pages = MAX_DISPLAY_PAGES_WOS;
  for (int32_t p = 0; p < pages; ++p) {
    const uint8_t first = uint8_t(eep_pages[p].hdr.pn[0]);
    // Skipped pages leave no gap, so a list index is no page number: with pages "A", unnamed and
    // "C", the name "C" has index 1 but is page 2.
    if (first <= ' ' || first == 255) continue;
    char name[MAX_PAGE_NAME_LENGTH + 1];
    StrCopyBounded(name, eep_pages[p].hdr.pn, sizeof name);
    names.push_back(name);
  }
  return names;
}

int32_t MenuLink_IndexOf(const std::vector<std::string>& dests, const std::string& name) {
  for (size_t i = 0; i < dests.size(); ++i)
    if (dests[i] == name) return int32_t(i);
  return -1;
}

// For an empty field the first test fails, so field[1] is not read past the terminator.
static bool IsLink(const char* field) { return (field[0] == 'g' || field[0] == 'c') && field[1] == '"'; }

static std::string LinkName(const char* field) {
  // Steps over the letter so that reading starts at the opening quote; the field must have passed
  // IsLink.
  const char* cursor = field + 1;
  char name[41];
  ReadNameOrQuoted(&cursor, name, 40);
  return name;
}

// Sorts each menu line by its field. g"Main" is a link, with flags 1 | 2 = 3 if no page is called
// Main; a field starting with "<" is a placeholder with an empty old destination; other text is a
// special command. An empty field leaves flags 0 and both destinations empty.
std::vector<MenuLinkRow> MenuLink_BuildRows(const EEP_PageDef& page, const std::vector<std::string>& dests) {
  std::vector<MenuLinkRow> rows;
  for (int line = 0; line < MAX_COMMANDS_PER_PAGE; ++line) {
    const EEP_Command& c = page.cmd[line];
    if (!MenuLink_IsMenuLine(c)) continue;
    MenuLinkRow row;
    row.line = line;
    char text[MAX_FORMAT_STRING_LEN + 1];
    TerminalToAnsiCharset(c.def.displ.fs, text, MAX_FORMAT_STRING_LEN);
    row.text = text;
    char field[MAX_DISPL_EXPR_LENGTH + 1];
    StrCopyBounded(field, c.def.displ.vn, sizeof field);
    if (IsLink(field)) {
      row.oldDest = row.newDest = LinkName(field);
      if (MenuLink_IndexOf(dests, row.oldDest) < 0) row.flags |= MLF_OLD_UNKNOWN | MLF_NEW_UNUSABLE;
    } else if (field[0] == '<') {
      row.flags = MLF_PLACEHOLDER;
      row.newDest = field;
    } else if (field[0]) {
      row.flags |= MLF_SPECIAL;
      row.oldDest = row.newDest = field;
    }
    rows.push_back(row);
  }
  return rows;
}

void MenuLink_Choose(MenuLinkRow& row, const std::string& page, bool replaceName) {
  if (row.flags & MLF_SPECIAL) return;
  // Saved before newDest is overwritten, because the text replacement below may need to search for
  // it.
  const std::string previous = row.newDest.substr(0, 80);
  row.newDest = page;
  row.flags &= ~(MLF_NEW_UNUSABLE | MLF_PLACEHOLDER);
  char text[256];
  StrCopyBounded(text, row.text.c_str(), sizeof text);
  int replaced = ReplaceText(text, sizeof text, "<DestName>", page.c_str());
  // The former name is tried just when the text holds no "<DestName>". With text "Go to Setup",
  // former destination "Setup" and page "Main", the text becomes "Go to Main".
  if (replaced < 0 && FindSubstring(text, "<DestName>", 0) < 0 && replaceName && !previous.empty())
    replaced = ReplaceText(text, sizeof text, previous.c_str(), page.c_str());
  if (replaced >= 0) row.text = text;
}

// Example: the old field c"X" and the destination A"B give c"A\"B". The length limit applies to
// the escaped name, here 4 characters.
std::string MenuLink_FormatLink(const char* oldField, const std::string& dest) {
  if (dest.empty() || uint8_t(dest[0]) <= ' ') return {};
  std::string quoted;
  for (char ch : dest) {
    if (ch == '"') quoted += '\\';
    quoted += ch;
  }
  // A trailing backslash would escape the closing quote.
  if (quoted.size() > size_t(kMaxMenuLinkName) || quoted.back() == '\\') return {};
  const char letter = oldField && (oldField[0] == 'g' || oldField[0] == 'c') ? oldField[0] : 'g';
  return std::string(1, letter) + "\"" + quoted + "\"";
}

int32_t MenuLink_Apply(EEP_PageDef& page, const std::vector<MenuLinkRow>& rows) {
  int32_t failed = -1;
  for (const MenuLinkRow& row : rows) {
    if (row.line < 0 || row.line >= MAX_COMMANDS_PER_PAGE) continue;
    EEP_Command& c = page.cmd[row.line];
    if (!MenuLink_IsMenuLine(c) || (row.flags & MLF_SPECIAL)) continue;
    const std::string link = MenuLink_FormatLink(c.def.displ.vn, row.newDest);
    if (link.empty()) {
      if (failed < 0) failed = row.line;
      // Skips the text as well, so link and menu text change together or not at all.
      continue;
    }
    StrCopyBounded(c.def.displ.vn, link.c_str(), sizeof c.def.displ.vn);
    AnsiToTerminalCharset(row.text.c_str(), c.def.displ.fs, MAX_FORMAT_STRING_LEN);
  }
  return failed;
}
