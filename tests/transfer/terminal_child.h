// A second instance's terminal in a child process made by fork: its modules
// start clean with the RAM disk ready, its main loop runs until a stop file
// appears, then the RAM disk's files go to a folder for the parent to compare.
#pragma once
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "appl_fixture.h"
#include "../test_screen.h"
#include "devices/file_system.h"
#include "devices/flash_drive.h"

inline void BootChildTerminal() {
  Clock_SetManual(false);
  TIM_ResetModule();
  MsgQueue_Enable(true);
  ToolState_Reset();
  ToolSettings_Reset();
  SetDefaultTerminalConstants();
  UseTestScreen();
  APPL_Clear(1);
  Interp_Reset();
  MSG_ResetModule();
  KEY_Init();
  APPL_ResetModuleState();
  APPL_StartupResetModule();
  APPL_TickResetModule();
  APPL_MainLoopResetModule();
  APPL_MessagesResetModule();
  DISP_ResetPageModule();
  FLASH_ResetModule();
  FLASH_Init(1);
}

// With a pass (a terminal on a bus) the loop runs back to back, the pass before
// each main-loop step.
[[noreturn]] inline void RunChildTerminalLoop(const std::string& stopFile, const std::string& dumpDir,
                                              bool (*pass)() = nullptr) {
  APPL_RunMode = 1;
  while (!std::filesystem::exists(stopFile)) {
    if (pass) pass();
    APPL_MainLoop();
    if (!pass) usleep(500);
  }
  FileHandle list;
  FILE_InitHandle(&list);
  DirEntry entry{};
  if (FILE_FindFirst(&list, "ramdisk/*.*") == 0) {
    while (FILE_FindNext(&list, &entry) == 0) {
      FileHandle file;
      FILE_InitHandle(&file);
      if (FILE_Open(&file, (std::string("ramdisk/") + entry.name).c_str(), 0) != 0) continue;
      std::ofstream out(dumpDir + "/" + entry.name, std::ios::binary);
      char buffer[512];
      for (int32_t n; (n = FILE_Read(&file, buffer, sizeof buffer)) > 0;) out.write(buffer, n);
      FILE_Close(&file);
    }
  }
  _exit(0);
}
