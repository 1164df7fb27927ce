// Reading a compiled field from its work area's record buffer: raw records of ordinary tables,
// the typed layout of virtual tables, and memo texts through the memo subsystem.
#include "expressions/expr_numbers.h"
#include "expressions/machine.h"
#include "runtime/byte_coding.h"
#include "runtime/timedate.h"
#include "tables/plugin.h"

namespace vorel {
namespace {

constexpr size_t MemoLineLimit = 255;

bool SameField(const FieldInfo& a, const FieldInfo& b) {
  return a.type == b.type && a.length == b.length && a.decimals == b.decimals &&
         a.offset == b.offset && a.name == b.name;
}

// The work area whose field table still holds the field the expression was compiled against.
WorkArea* BoundArea(const FieldBinding& binding) {
  WorkArea* wa = binding.area ? WorkAreaAt(binding.area) : CurrentWorkArea();
  if (!wa || !wa->file.recordBuffer || binding.number >= wa->file.fields.size() ||
      !SameField(wa->file.fields[binding.number], binding.field))
    return nullptr;
  return wa;
}

void PushBlank(Machine& m, const FieldInfo& field) {
  switch (field.type) {
    case 'C':
      return m.PushRepeated(' ', field.length, field.length + 1u);
    case 'L':
      return m.PushLogical(false);
    case 'D':
      return m.PushDate(BlankDayNumber);
    case 'M':
      return m.CommitMemo(m.PushMemo(), 0);
    default:
      return m.PushNumber(0);
  }
}

int32_t BlockNumber(std::string_view digits) {
  int64_t block = 0;
  for (char c : digits) {
    if (c == ' ') continue;
    if (c < '0' || c > '9') break;
    block = std::min<int64_t>(block * 10 + (c - '0'), INT32_MAX);
  }
  return static_cast<int32_t>(block);
}

// The memo's lines joined without separators, cut to the pool left; empty without a memo unit.
void PushMemoText(Machine& m, uint8_t area, int32_t block) {
  StackValue& value = m.PushMemo();
  const size_t room = m.PoolLeft();
  size_t length = 0;
  if (block != 0 && room > 1 && MemoHooks.AssignMemo) {
    struct RestoreArea {
      uint8_t area = CurrentArea;
      ~RestoreArea() { CurrentArea = area; }
    } restore;
    if (area != 0) CurrentArea = area;
    char* out = m.PoolAt(value.offset);
    if (std::unique_ptr<MemoDevice> device = MemoHooks.AssignMemo(&block);
        device && device->OpenRead() == 0) {
      std::string line;
      while (length + 1 < room && device->ReadLine(line)) {
        const size_t take = std::min({line.size(), MemoLineLimit, room - 1 - length});
        CopyBytes(out + length, line.data(), take);
        length += take;
      }
      device->Close();
    }
  }
  m.CommitMemo(value, length);
}

void PushRawField(Machine& m, const WorkArea& wa, const FieldBinding& binding) {
  const FieldInfo& field = binding.field;
  const char* bytes = wa.file.recordBuffer + field.offset;
  switch (field.type) {
    case 'C':
      return m.PushText(bytes, ::strnlen(bytes, field.length), field.length + 1u);
    case 'L': {
      const char flag = bytes[0];
      return m.PushLogical(flag == 'Y' || flag == 'y' || flag == 'T' || flag == 't');
    }
    case 'D':
      return m.PushDate(DbfToDayNumber(std::string_view(bytes, std::min<size_t>(field.length, 8))));
    case 'M':
      return PushMemoText(m, binding.area, BlockNumber(std::string_view(bytes, field.length)));
    default:
      return m.PushNumber(LeadingNumber(std::string_view(bytes, field.length)));
  }
}

void PushTypedField(Machine& m, const WorkArea& wa, const FieldBinding& binding) {
  const FieldInfo& field = binding.field;
  if (binding.number >= wa.typedLayout.size()) return PushBlank(m, field);
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(wa.file.recordBuffer) +
                         wa.typedLayout[binding.number].typedOffset;
  const char* text = reinterpret_cast<const char*>(bytes);
  switch (field.type) {
    case 'C': {
      const char* chars = text + TypedTextPrefix(field.length);
      return m.PushText(chars, ::strnlen(chars, field.length), field.length + 1u);
    }
    case 'L':
      return m.PushLogical(bytes[0] != 0);
    case 'D': {
      const std::string_view display(text + 1, std::min<size_t>(bytes[0], 10));
      return m.PushDate(DbfToDayNumber(DisplayToDbf(display)));
    }
    case 'M':
      return PushMemoText(m, binding.area, GetInt32LE(bytes));
    default:
      if (field.decimals > 0) return m.PushNumber(static_cast<double>(Real48ToDouble(bytes)));
      return m.PushNumber(GetInt32LE(bytes));
  }
}

}  // namespace

void PushField(Machine& m, const Instruction& instruction) {
  const FieldBinding& binding = m.expr().fields[instruction.value.index];
  const WorkArea* wa = BoundArea(binding);
  if (!wa) {
    SetError(ErrorCode::ExpressionFieldUnbound,
             "Field: " + binding.field.name + " no longer in its work area [Evaluate]");
    return PushBlank(m, binding.field);
  }
  if (wa->file.recordCount == 0) return PushBlank(m, binding.field);
  if (wa->file.virt.isVirtual) return PushTypedField(m, *wa, binding);
  PushRawField(m, *wa, binding);
}

}  // namespace vorel
