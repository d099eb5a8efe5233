// Helpers of the file-transfer tests: an in-memory file system behind the
// engine's file callback, a transmit that collects the bytes, and a pump between
// two engines on the hand-driven clock.
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "devices/file_system.h"
#include "base/buffered_file.h"
#include "base/common_text.h"
#include "platform/clock.h"
#include "transfer/ftu.h"

struct MemFile {
  std::string data;
  std::array<int32_t, 6> date{};
};

// One end: its engine, its files (one open file and one search at a time, as the
// callbacks have) and the bytes it sent.
struct FtuEnd {
  FtuContext ctx{};
  std::map<std::string, MemFile> files;
  std::string open;
  size_t readPos = 0;
  std::vector<std::string> found;
  size_t foundPos = 0;
  std::vector<std::string> ops;  // "op name" of every call
  int32_t createResult = 0;
  FtuVolumeInfo volume{0, 12, 3456};
  std::string out;
  int32_t room = 4096;

  explicit FtuEnd(int32_t channel = FTU_CHANNEL_SERIAL) { FTU_Init(&ctx, channel, &FileOp, &Transmit, this); }
  FtuEnd(const FtuEnd&) = delete;

  int32_t Feed(int32_t event) { return FTU_HandleChar(&ctx, event); }
  void Feed(const std::string& bytes) {
    for (unsigned char c : bytes) FTU_HandleChar(&ctx, c);
  }
  std::string Take() {
    std::string s;
    s.swap(out);
    return s;
  }

  static int32_t Transmit(FtuContext* c, const uint8_t* bytes, int32_t length) {
    FtuEnd* end = static_cast<FtuEnd*>(c->userData);
    if (!bytes) return end->room;
    if (length > end->room) return -1;
    end->out.append(reinterpret_cast<const char*>(bytes), size_t(length));
    return 0;
  }

  static int32_t FileOp(void* user, int32_t op, int32_t number, void* pointer) {
    FtuEnd& fs = *static_cast<FtuEnd*>(user);
    const bool named = op == 1 || op == 5 || op == 7 || op == 10;
    const char* name = named ? static_cast<const char*>(pointer) : "";
    fs.ops.push_back(std::to_string(op) + (named ? std::string(" ") + name : std::string()));
    switch (op) {
      case 1:
        if (fs.createResult < 0) return fs.createResult;
        fs.files[name] = MemFile{};
        fs.open = name;
        return 0;
      case 2: fs.files[fs.open].data.append(static_cast<const char*>(pointer), size_t(number)); return number;
      case 3: std::memcpy(fs.files[fs.open].date.data(), pointer, sizeof(int32_t) * 6); return 0;
      case 4: fs.open.clear(); return 0;
      case 5:
        if (!fs.files.count(name)) return -11;
        fs.open = name;
        fs.readPos = 0;
        return int32_t(fs.files[name].data.size());
      case 6: {
        const std::string& d = fs.files[fs.open].data;
        const size_t n = std::min(size_t(number), d.size() - std::min(fs.readPos, d.size()));
        std::memcpy(pointer, d.data() + fs.readPos, n);
        fs.readPos += n;
        return int32_t(n);
      }
      case 7:
        fs.found.clear();
        fs.foundPos = 0;
        for (const auto& entry : fs.files)
          if (DIR_WildcardMatch(entry.first.c_str(), PathFileName(name))) fs.found.push_back(entry.first);
        return fs.found.empty() ? -11 : 0;
      case 8: {
        if (fs.foundPos >= fs.found.size()) return -1;
        DirEntry* e = static_cast<DirEntry*>(pointer);
        *e = DirEntry{};
        const MemFile& f = fs.files[fs.found[fs.foundPos]];
        StrCopyBounded(e->name, fs.found[fs.foundPos++].c_str(), sizeof e->name);
        e->size = int32_t(f.data.size());
        DirEntry_SetTime(e, f.date[0], f.date[1], f.date[2], f.date[3], f.date[4], f.date[5]);
        return 0;
      }
      case 9: *static_cast<FtuVolumeInfo*>(pointer) = fs.volume; return 0;
      case 10: return fs.files.erase(name) ? 0 : -11;
      default: return 0;
    }
  }
};

// Moves the bytes each end sent to the other and ticks both, 1 ms a round, until
// both are quiet for the given time or the limit is reached. drop(fromA, bytes)
// may change what travels.
template <typename Filter>
inline void Pump(FtuEnd& a, FtuEnd& b, uint32_t quietMs, uint32_t limitMs, Filter filter) {
  uint32_t quiet = 0;
  for (uint32_t t = 0; t < limitMs && quiet < quietMs; ++t) {
    std::string ab = a.Take(), ba = b.Take();
    filter(true, ab);
    filter(false, ba);
    if (ab.empty() && ba.empty()) ++quiet;
    else quiet = 0;
    b.Feed(ab);
    a.Feed(ba);
    a.Feed(-1);
    b.Feed(-1);
    Clock_AdvanceMs(1);
  }
}
inline void Pump(FtuEnd& a, FtuEnd& b, uint32_t quietMs, uint32_t limitMs) {
  Pump(a, b, quietMs, limitMs, [](bool, std::string&) {});
}
