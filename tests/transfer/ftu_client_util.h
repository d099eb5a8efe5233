// The file-transfer client's side of the tests against a second instance's
// terminal: polling it until it is ready, choosing local files to send and
// reading its remote list.
#pragma once
#include <unistd.h>

#include <string>
#include <vector>

#include "base/common_text.h"
#include "transfer/ftu_client.h"

// Polls the client every millisecond until it is ready again, at most ms.
inline bool PollClientUntilReady(int ms) {
  for (int i = 0; i < ms; ++i) {
    ftu_client_poll();
    if (FtuCl.state == FTU_CL_READY) return true;
    usleep(1000);
  }
  return false;
}

// The local list: these files of the client's local folder, selected for sending.
inline void SelectLocalFiles(const std::vector<std::string>& names) {
  char folder[256];
  FTU_LocalFolder(folder, sizeof folder);
  for (size_t i = 0; i < names.size(); ++i) {
    FileListEntry& e = FtuCl.local[i];
    e = FileListEntry{};
    StrCopyBounded(e.name, names[i].c_str(), sizeof e.name);
    StrCopyBounded(e.path, folder, sizeof e.path);
    e.selected = 1;
  }
}

// The remote list as "name:size".
inline std::vector<std::string> RemoteListNames() {
  std::vector<std::string> names;
  for (const FileListEntry& e : FtuCl.remote)
    if (e.name[0]) names.push_back(std::string(e.name) + ":" + std::to_string(e.size));
  return names;
}
