/*
 * Checks the application's pages, global events and channel definitions, and in an interactive run
 * lets the user repair what it finds. CheckApplication owns the run: it holds the offline
 * rendering flag at 1, has CheckPages make one pass and repeats it while pages are faulty and the
 * user answers Yes. CheckPages collects the count and the first error text and asks for new names
 * and corrections through the active AppCheckUi, which SetAppCheckUi can replace. The result
 * depends on the pages alone; global event and channel problems appear only in the interactive
 * message.
 */
#include "pageeditor/app_check.h"

#include <cstdio>
#include <cstring>

#include "base/common_text.h"
#include "base/tool_link.h"
#include "base/tool_settings.h"
#include "base/tool_state.h"
#include "toolbase/window_state.h"
#include "devices/audio.h"
#include "display/disp_page.h"
#include "model/appl_data.h"
#include "model/device_types.h"
#include "pageeditor/page_slots.h"
#include "pageeditor/page_tab.h"
#include "platform/guards.h"
#include "platform/message_box.h"
#include "project/interp_error_report.h"
#include "project/tool_module.h"
#include "runtime/appl_reset.h"
#include "runtime/interp/interp_state.h"

namespace {
AppCheckUi g_defaultUi;
AppCheckUi* g_ui = nullptr;

bool German() { return Language == LANGUAGE_GERMAN; }

// Keeps the first error of the run.
void NoteFirst(char* firstError, const char* text) {
  // The target must hold 256 bytes; it stays unchanged once it has text, across repeated passes
  // too.
  if (firstError && !firstError[0]) StrCopyBounded(firstError, text, 256);
}

// The global reactions, syntax only: the text of the last faulty one, "" none.
void CheckGlobalEvents(char* problem, int size) {
  problem[0] = 0;
  for (int32_t slot = 0; slot < MAX_GLOBAL_EVENT_DEFS; ++slot) {
    const EEP_Command& c = GlbEvts[slot];
    if (c.kind != CMD_EVENT_DEF) continue;
    // Reset for each slot, or an earlier event's error would be taken for this one's.
    Intp->ErrorCode = 0;
    Intp->LastErrorText[0] = 0;
    const int32_t savedPage = Intp->ErrPage, savedLine = Intp->ErrLine;
    // While the check runs, errors are located as page -2 with the slot as line; the old location
    // is put back before the result is looked at.
    Intp->ErrPage = -2;
    Intp->ErrLine = slot;
    // One byte longer than the field, so a reaction that fills it completely still gets its
    // terminating zero.
    char reaction[sizeof c.def.event.re + 1];
    StrCopyBounded(reaction, c.def.event.re, sizeof reaction);
    CheckCommandLineSyntax(reaction);
    Intp->ErrPage = savedPage;
    Intp->ErrLine = savedLine;
    if (!Intp->ErrorCode) continue;
    const char* detail = Intp->LastErrorText[0] ? Intp->LastErrorText : Interp_ErrorText(Intp->ErrorCode);
    std::snprintf(problem, size_t(size), German() ? "Problem in globalem Event #%d : %s" : "Problem in global event #%d : %s",
                  int(slot), detail);
  }
}

// The interactive run ends early: tables refreshed (the caller restores the preview flag).
int Cancelled() {
  PageTab_UpdateAllTables(0x77);
  return 0;
}

// How a pass ended: cancelled ends the run after a table refresh, leftInteractive ends it after
// the channel check. In both cases faulty does not include the page being worked on.
struct PagePass {
  int32_t faulty = 0;
  bool cancelled = false;   // Cancel or a dialog result other than OK
  bool leftInteractive = false;
};

// One pass over the pages.
PagePass CheckPages(bool& interactive, int32_t* faultyOut, char* firstError) {
  AppCheckUi& ui = ActiveAppCheckUi();
  PagePass pass;
  if (faultyOut) *faultyOut = 0;
  const int32_t pages = general_settings.nr_display_pages;
  for (int32_t p = 0; p < pages && p < MAX_DISPLAY_PAGES_WOS; ++p) {
    EEP_PageDef& page = eep_pages[p];
    Intp->ErrorCode = 0;
    Intp->LastErrorText[0] = 0;
    PageCheckStats st;
    if (!CheckPageDefinitions(&page, &st)) continue;
    // Noted before the page-level texts, so the expression error itself wins over the message that
    // names the page.
    if (st.FirstExpressionError[0]) NoteFirst(firstError, st.FirstExpressionError);
    bool faulty = false;
    char name[MAX_PAGE_NAME_LENGTH + 1];
    StrCopyBounded(name, page.hdr.pn, sizeof name);
    // Only earlier pages are compared, so of two equal names on pages 1 and 4 just page 4 is
    // reported. The length-limited compare also copes with names that fill the field without a
    // terminator.
    for (int32_t k = 0; k < p; ++k) {
      if (!PageSlotInUse(eep_pages[k]) || std::strncmp(eep_pages[k].hdr.pn, page.hdr.pn, MAX_PAGE_NAME_LENGTH) != 0) continue;
      faulty = true;
      char text[256];
      std::snprintf(text, sizeof text, German() ? "Doppelter Seitenname: \"%s\"" : "Duplicate page name: \"%s\"", name);
      NoteFirst(firstError, text);
      if (!interactive) break;
      char label2[128];
      std::snprintf(label2, sizeof label2, German() ? "Alter Name = %s, max. %d Zeichen." : "Old name = %s, use max %d letters.",
                    name, int(terminal_constants.max_page_name_length));
      // A name that is already in use, the unchanged old one included, brings the prompt up again;
      // after ten tries the page keeps its name.
      for (int attempt = 0; attempt < 10; ++attempt) {
        char entered[MAX_PAGE_NAME_LENGTH + 1];
        StrCopyBounded(entered, name, sizeof entered);
        if (!ui.AskPageName(German() ? "Doppelter Seitenname" : "Duplicate page name detected",
                            German() ? "Bitte die neue Seite umbenennen" : "Please rename this DUPLICATE page", label2,
                            16, entered)) {
          pass.cancelled = true;
          return pass;
        }
        if (FindPageSlotByName(entered) < 0) {
          // Cleared first so that nothing of a longer old name stays behind the new one.
          std::memset(page.hdr.pn, 0, sizeof page.hdr.pn);
          StrCopyBounded(page.hdr.pn, entered, sizeof page.hdr.pn);
          MarkApplicationModified();
          break;
        }
      }
      break;
    }
    if (interactive && ToolSet.EditorAlertOnDifferentScreenSize) CheckPageResolution(p);
    if (st.BrokenMenuLinks > 0) {
      faulty = true;
      char text[256];
      std::snprintf(text, sizeof text, German() ? "Fehlerhaftes Menue auf Seite \"%s\"" : "Bad menu item(s) on page \"%s\"",
                    name);
      NoteFirst(firstError, text);
      if (interactive) {
        ui.ShowPage(p);
        if (ui.CheckMenuLinks(p, st.FirstBrokenLinkLine) != mrOk) {
          pass.cancelled = true;
          return pass;
        }
        ui.ShowPage(p);
      }
    }
    if (st.UnresolvedReferences > 0) {
      faulty = true;
      char text[256];
      std::snprintf(text, sizeof text,
                    German() ? "Fehlerhafte VARIABLEN-Referenz auf Seite \"%s\"" : "Bad VAR reference(s) on page \"%s\"", name);
      NoteFirst(firstError, text);
      if (interactive) {
        ui.ShowPage(p);
        if (ui.CorrectReferences(p, st.FirstExpressionError, 1, st.FirstUnresolvedLine) != mrOk) {
          pass.cancelled = true;
          return pass;
        }
      }
    }
    if (st.ExpressionErrors > 0) {
      char text[256];
      std::snprintf(text, sizeof text,
                    German() ? "Fehlerhafter AUSDRUCK auf Seite \"%s\" : %s" : "Faulty EXPRESSION on page \"%s\" : %s", name,
                    st.FirstExpressionError);
      faulty = true;
      NoteFirst(firstError, text);
      if (interactive) {
        ui.ShowPage(p);
        ui.HoldStatusLine(text);
        // Unlike in the two dialogs before, a refusal here does not cancel: it switches the
        // caller's flag off through the reference and ends the pass, so the check returns 0
        // without a final message.
        if (ui.CorrectReferences(p, st.FirstExpressionError, 3, st.FirstExpressionErrorLine) != mrOk) {
          PageTab_UpdateAllTables(0x77);
          interactive = false;
          pass.leftInteractive = true;
          return pass;
        }
      }
    }
    if (faulty) ++pass.faulty;
    if (faultyOut) *faultyOut = pass.faulty;
  }
  return pass;
}

void StopTerminal() {
  APPL_SetRunMode(0);
  AUDIO_W32_StopThreads();
}
}  // namespace

int AppCheckUi::AskPageName(const char* caption, const char* label1, const char* label2, int32_t maxLength,
                            char* text) {
  // Without a hook the answer is 0, which CheckPages treats as cancel.
  return PageNamePromptHook ? PageNamePromptHook(caption, label1, label2, maxLength, text) : 0;
}

void AppCheckUi::ShowPage(int32_t page) {
  ActivePageTabPort().ActivateCurrentPageTab();
  SelectPageForEditing(page, 0);
  PendingSimulatorPage = page;
}

// The object is not owned and must stay alive while it is set; null brings the default back.
void SetAppCheckUi(AppCheckUi* ui) { g_ui = ui; }
AppCheckUi& ActiveAppCheckUi() { return g_ui ? *g_ui : g_defaultUi; }

int CheckApplication(int interactive, int32_t* faulty, char* firstError) {
  ScopedValue<int32_t> preview(DISP_OfflineRendering, 1);
  if (firstError) firstError[0] = 0;
  bool asking = interactive != 0;
  if (asking) StopTerminal();
  char globalProblem[320];
  CheckGlobalEvents(globalProblem, sizeof globalProblem);
  for (;;) {
    if (asking) APPL_SetRunMode(0);
    if (faulty) *faulty = 0;
    const PagePass pass = CheckPages(asking, faulty, firstError);
    if (pass.cancelled) return Cancelled();
    const bool channelsOk = ActiveAppCheckUi().CheckChannelDefinitions();
    if (pass.leftInteractive) return 0;
    if (!asking) {
      PageTab_UpdateAllTables(0x77);
      return pass.faulty == 0 ? 1 : 0;
    }
    // n sums the lengths snprintf reports. The buffer has to stay larger than the fixed texts plus
    // the 320-byte global problem, or the remaining size would wrap to a huge value.
    char text[800];
    if (pass.faulty > 0) {
      int n;
      if (German())
        n = std::snprintf(text, sizeof text, "Vor der Korrektur WURDE%c %d fehlerhafte Anzeigeseite%c erkannt.\r\n",
                          pass.faulty == 1 ? ' ' : 'N', int(pass.faulty), pass.faulty == 1 ? ' ' : 'n');
      else
        n = std::snprintf(text, sizeof text, "Before correction, %d faulty display page%s detected.\r\n", int(pass.faulty),
                          pass.faulty == 1 ? " has" : "s were");
      if (globalProblem[0]) n += std::snprintf(text + n, sizeof text - size_t(n), " %s.\r\n", globalProblem);
      std::snprintf(text + n, sizeof text - size_t(n), "%s",
                    German() ? "Nochmal prüfen um die Fehlerfreiheit sicherzustellen ?"
                             : "Check again to make sure all errors have been removed ?");
      // Yes starts a new pass; No and Cancel both end with 0, since the last pass found faults.
      const int answer = ShowMessageBox(text, German() ? "Ergebnis der Anzeigeseiten-Prüfung..." : "Result After Checking All Pages...",
                                        MB_YESNOCANCEL | MB_ICONQUESTION, 0);
      if (answer == mrYes) continue;
      PageTab_UpdateAllTables(0x77);
      return 0;
    }
    int n = std::snprintf(text, sizeof text, "%s",
                          German() ? "Keine fehlerhaften Anzeigeseiten gefunden." : "No faulty pages detected.");
    if (!channelsOk)
      n += std::snprintf(text + n, sizeof text - size_t(n), "%s",
                         German() ? "\r\n ABER: FEHLER IN KANALDEFINITIONEN." : "\r\n BUT: ERROR IN CHANNEL DEFINITIONS.");
    if (globalProblem[0]) std::snprintf(text + n, sizeof text - size_t(n), "\r\n %s.", globalProblem);
    ShowMessageBox(text, German() ? "Ergebnis der Prüfung aller Anzeigeseiten..." : "Result After Checking All Pages...",
                   MB_OK | MB_ICONINFORMATION, 0);
    PageTab_UpdateAllTables(0x77);
    return 1;
  }
}

// Runs the check without dialogs and asks only when it found faulty pages. 1 means go on, either
// because no page was faulty or because the user chose Yes; No and Cancel give 0.
int ConfirmFaultyApplication(const char* caption) {
  int32_t n = 0;
  char first[256] = "";
  if (CheckApplication(0, &n, first) == 1) return 1;
  char text[600];
  if (German())
    std::snprintf(text, sizeof text,
                  "Es %s %d fehlerhafte %s in der Applikation festgestellt.\r\nErster Fehler:\r\n   %s .\r\n Trotzdem fortfahren ?",
                  n == 1 ? "wurde" : "wurden", int(n), n == 1 ? "Anzeigeseite" : "Anzeigeseiten", first);
  else
    std::snprintf(text, sizeof text,
                  "There %s %d faulty display %s in your application.\r\nFirst error:\r\n   %s .\r\n Proceed anyway ?",
                  n == 1 ? "is" : "are", int(n), n == 1 ? "page" : "pages", first);
  return ShowMessageBox(text, caption, MB_YESNOCANCEL | MB_ICONWARNING, 0) == mrYes ? 1 : 0;
}
