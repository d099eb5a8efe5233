// The page gallery's two operations on the application: a page picked from a
// gallery file placed into the application, and a page of the application
// written into a gallery file. The dialogs are reached through GalleryPort.
#pragma once
#include <cstdint>
#include <string>

#include "model/appl_data.h"
#include "project/page_gallery.h"

// What the operations ask of the windows; the main window installs its own,
// tests a scripted one. The defaults answer Cancel.
class GalleryPort {
 public:
  virtual ~GalleryPort() = default;
  // The gallery dialog on folder: 1 on OK with the file's path and the page number.
  virtual int PickPage(const char* caption, const char* folder, std::string* path, int32_t* page) {
    (void)caption, (void)folder, (void)path, (void)page;
    return 0;
  }
  // The save options dialog for the page and the info; its modal result.
  virtual int PrepareSave(const EEP_PageDef& page, PageInfo* info) { (void)page, (void)info; return 2; }
  // The save dialog: title, folder, proposed name (Windows-1252, may be
  // empty); 1 with the chosen path.
  virtual int ChooseSaveFile(const char* title, const char* folder, const char* name, std::string* path) {
    (void)title, (void)folder, (void)name, (void)path;
    return 0;
  }
  // The repair dialogs for a loaded page.
  virtual void CheckMenuLinks(int32_t page, int32_t line) { (void)page, (void)line; }
  virtual void CorrectReferences(int32_t page, const char* text, int32_t line) { (void)page, (void)text, (void)line; }
  // The terminal settings tables and the display-line table after a change.
  virtual void UpdateTerminalSettings() {}
  virtual void UpdateDisplayLines() {}
  virtual void RenderOverview(int32_t flags) { (void)flags; }
};

void SetGalleryPort(GalleryPort* port);
GalleryPort& ActiveGalleryPort();

// The description and options offered by the next save; set on the first save.
extern PageInfo GallerySaveInfo;
extern int32_t GallerySaveInfoSet;

// The gallery folder (Gallery of the directories) adapted to the display;
// folder holds 512 bytes.
void Gallery_Folder(char* folder);

// Picks a page and places it: 0 when the pick was cancelled or the page could
// not be read (then nothing changed), else 1. flags bit 0: the menu-link
// dialog for a page with menu items; bit 1: the variable-reference dialog for
// a page with references.
int LoadPageFromGallery(const char* caption, int32_t target, int32_t flags);
// Writes page slot into a gallery file the user chooses; 1 when a file name
// was confirmed.
int SavePageToGallery(int32_t slot);
// The proposed file name for a page name: "<name>.pag" when that is a plain
// name of the folder itself, else "".
std::string Gallery_SaveName(const char* pageName);

void Gallery_Reset();
