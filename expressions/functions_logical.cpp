// The logical functions beyond the classic set: EMPTY(value) and FOUND().
#include "expressions/machine.h"
#include "runtime/hooks.h"
#include "runtime/timedate.h"

namespace vorel {
namespace {

// A blank value of its type: a text of blanks (0x20) or none, 0, the blank date (or any day
// number beyond the real dates, as a blank date plus days), false.
bool PopEmpty(Machine& m) {
  switch (m.TopType()) {
    case TypeTag::C:
      return m.PopText().find_first_not_of(' ') == std::string_view::npos;
    case TypeTag::D:
      return DayNumberToDbf(m.PopNumber())[0] == ' ';
    case TypeTag::L:
      return !m.PopLogical();
    default:  // N
      return m.PopNumber() == 0;
  }
}

}  // namespace

bool RunLogicalFunction(Machine& m, const Instruction& instruction) {
  switch (instruction.opcode) {
    case Tok::Empty:
      m.PushLogical(PopEmpty(m));
      return true;
    case Tok::Found:
      // The found flag of the last key search (Find, SEEK); false without an index layer.
      m.PushLogical(IndexHooks.FoundFlag && *IndexHooks.FoundFlag);
      return true;
    default:
      return false;
  }
}

}  // namespace vorel
