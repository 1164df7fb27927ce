#pragma once
// TStream, the byte stream with read, write and seek, and TMemoryStream over a growing block.
#include <cstdint>
#include <string>
#include <vector>

#include "vcl/core/component.h"

namespace vcl {

enum TSeekOrigin : uint16_t { soBeginning = 0, soCurrent = 1, soEnd = 2 };

class TStream : public TObject {
 public:
  // Bytes actually transferred (0 at the end or when nothing can be transferred).
  virtual int32_t Read(void* buffer, int32_t count) = 0;
  virtual int32_t Write(const void* buffer, int32_t count) = 0;
  // The new position.
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;

  int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(int64_t position) { Seek(position, soBeginning); }
  // The end position; the position is kept.
  virtual int64_t Size();
  virtual void SetSize(int64_t size);

  // Exactly count bytes, or EReadError / EWriteError.
  void ReadBuffer(void* buffer, int32_t count);
  void WriteBuffer(const void* buffer, int32_t count);
  // Copies count bytes from source, or everything from its start when count is 0.
  int64_t CopyFrom(TStream& source, int64_t count);
  // Everything from the current position to the end.
  std::string ReadToEnd();
};

class TMemoryStream : public TStream {
 public:
  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return static_cast<int64_t>(data_.size()); }
  void SetSize(int64_t size) override;

  const char* Memory() const { return data_.data(); }
  void Clear();

 private:
  std::vector<char> data_;
  int64_t position_ = 0;
};

}  // namespace vcl
