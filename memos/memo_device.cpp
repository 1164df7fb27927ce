// The text device bound to one memo: reading delivers the memo's lines, writing collects lines
// that closing stores as the memo and hands to the caller's memo reference.
#include "memos/memo_internal.h"

namespace vorel {

namespace {

namespace IoCode {
constexpr uint16_t WriteFailed = 101;
constexpr uint16_t UnknownMode = 102;
constexpr uint16_t NotPrepared = 104;
}  // namespace IoCode

// Runs the device's operations on its own work area, whatever is current.
class AreaScope {
 public:
  explicit AreaScope(uint8_t area) : saved_(CurrentArea) { CurrentArea = area; }
  ~AreaScope() { CurrentArea = saved_; }
  AreaScope(const AreaScope&) = delete;
  AreaScope& operator=(const AreaScope&) = delete;

 private:
  uint8_t saved_;
};

class MemoTextDevice : public MemoDevice {
 public:
  MemoTextDevice(uint8_t area, int32_t* reference) : area_(area), reference_(reference) {}

  uint16_t OpenRead() override {
    AreaScope scope(area_);
    GetMemo(*reference_);
    if (LastError != 0) return LastError;
    mode_ = Mode::Reading;
    next_ = 0;
    return 0;
  }
  uint16_t OpenWrite() override {
    MemoLines.Clear();
    Begin();
    return 0;
  }
  uint16_t OpenAppend() override {
    AreaScope scope(area_);
    GetMemo(*reference_);
    if (LastError != 0) return LastError;
    Begin();
    return 0;
  }
  bool ReadLine(std::string& line) override {
    if (mode_ != Mode::Reading || next_ >= MemoLines.lines.size()) return false;
    line = MemoLines.lines[next_++];
    return true;
  }
  uint16_t Write(std::string_view text) override {
    if (mode_ == Mode::Closed) return IoCode::NotPrepared;
    if (mode_ != Mode::Writing) return IoCode::UnknownMode;
    for (const char c : text)
      if (!Take(static_cast<uint8_t>(c))) return IoCode::WriteFailed;
    return 0;
  }
  uint16_t Close() override {
    const Mode mode = mode_;
    mode_ = Mode::Closed;
    if (mode != Mode::Writing) return 0;
    if (!line_.empty() && !Store(HardBreak)) return IoCode::WriteFailed;
    AreaScope scope(area_);
    const bool wrote = !MemoLines.lines.empty();
    const int32_t block = EditMemo(*reference_);
    MemoLines.Clear();
    if (LastError != 0) return LastError;
    if (wrote && block == 0) return IoCode::WriteFailed;
    *reference_ = block;
    return 0;
  }

 private:
  enum class Mode : uint8_t { Closed, Reading, Writing };

  void Begin() {
    mode_ = Mode::Writing;
    line_.clear();
    afterBreak_ = false;
  }
  // A carriage return (0x8D for a soft break) or line feed ends a line; a line feed right after
  // a carriage return belongs to it. Lines are cut into pieces of the line length.
  bool Take(uint8_t c) {
    if (c == HardBreak || c == SoftBreak) {
      afterBreak_ = true;
      return Store(c);
    }
    if (c == '\n') {
      if (afterBreak_) {
        afterBreak_ = false;
        return true;
      }
      return Store(HardBreak);
    }
    afterBreak_ = false;
    line_.push_back(static_cast<char>(c));
    return line_.size() < MemoLineLength || Store(SoftBreak);
  }
  bool Store(uint8_t breakKind) {
    if (MemoLines.lines.size() >= MemoLineLimit) return false;
    MemoLines.lines.push_back(std::move(line_));
    MemoLines.breaks.push_back(breakKind);
    line_.clear();
    return true;
  }

  uint8_t area_;
  int32_t* reference_;
  Mode mode_ = Mode::Closed;
  size_t next_ = 0;
  std::string line_;
  bool afterBreak_ = false;
};

}  // namespace

std::unique_ptr<MemoDevice> AssignMemo(int32_t* memoReference) {
  LastError = 0;
  if (!MemoAreaOrReport("AssignMemo")) return nullptr;
  return std::make_unique<MemoTextDevice>(CurrentArea, memoReference);
}

}  // namespace vorel
