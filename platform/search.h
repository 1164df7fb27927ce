#pragma once
// Directory search with DOS wildcards, in the manner of FindFirst/FindNext.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace vorel::platform {

namespace FileAttr {
constexpr uint8_t ReadOnly = 0x01;
constexpr uint8_t Hidden = 0x02;
constexpr uint8_t SysFile = 0x04;
constexpr uint8_t Directory = 0x10;
constexpr uint8_t Archive = 0x20;
constexpr uint8_t AnyFile = 0x3F;
}  // namespace FileAttr

struct SearchRecord {
  std::string name;  // file name without directory
  uint64_t size = 0;
  uint8_t attr = 0;
  int64_t modified = 0;  // seconds since the Unix epoch
  struct State;
  std::shared_ptr<State> state;
};

// Pattern: a directory part (optional) and a wildcard name ("C:\DATA\*.DBF", "*.ntx").
// Plain files match every attribute mask; directories, hidden entries (names starting with ".")
// and system entries (devices, sockets, pipes) only when the mask has their bit. Matches come in
// byte order of their names; "." and ".." are never listed.
// FindFirst returns 0 when a file was found, 2 when nothing matches (with or without wildcards,
// as Windows reports it) and 3 when the directory does not exist; FindNext gives 18 (no more
// files) once the matches are used up.
uint16_t FindFirst(std::string_view pattern, uint8_t attributes, SearchRecord& record);
uint16_t FindNext(SearchRecord& record);
void FindClose(SearchRecord& record);

}  // namespace vorel::platform
