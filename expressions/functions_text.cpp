// The character functions and those that answer about a text (ASC, AT, LEN, VAL).
#include "expressions/expr_numbers.h"
#include "expressions/machine.h"
#include "platform/codepage.h"

namespace vorel {
namespace {

size_t Count(double n) {
  return static_cast<size_t>(std::max(WholePart(n), 0));
}

// LEFT and RIGHT: a count below the length keeps that many bytes; a negative one keeps none.
void KeepEnd(Machine& m, double count, bool left) {
  const size_t length = m.TopText().size();
  const int32_t n = WholePart(count);
  if (n >= 0 && static_cast<size_t>(n) >= length) return;
  const size_t keep = static_cast<size_t>(std::max(n, 0));
  if (!left) CopyBytes(m.TopChars(), m.TopChars() + (length - keep), keep);
  m.SetTopLength(keep);
}

void TrimInPlace(Machine& m, bool leading) {
  const std::string_view text = m.TopText();
  size_t from = 0, to = text.size();
  if (leading) {
    while (from < to && text[from] == ' ') ++from;
    CopyBytes(m.TopChars(), m.TopChars() + from, to - from);
  } else {
    while (to > 0 && text[to - 1] == ' ') --to;
  }
  m.SetTopLength(to - from);
}

void ConvertInPlace(Machine& m, void (*convert)(char*, size_t)) {
  const size_t length = m.TopText().size();
  if (length != 0) convert(m.TopChars(), length);
}

void PushSubstr(Machine& m) {
  const int32_t count = WholePart(m.PopNumber());
  const int32_t start = std::max(WholePart(m.PopNumber()), 1);
  const std::string_view s = m.PopText();
  if (count < 0 || static_cast<size_t>(start) > s.size()) return m.PushText(std::string_view());
  m.PushText(s.substr(static_cast<size_t>(start - 1), static_cast<size_t>(count)));
}

void PushStuff(Machine& m) {
  const std::string_view insert = m.PopText();
  const int32_t count = WholePart(m.PopNumber());
  const int32_t position = WholePart(m.PopNumber());
  const std::string_view s = m.PopText();
  size_t kept = s.size(), removeAt = s.size(), removed = 0;
  if (position >= 1 && static_cast<size_t>(position) <= s.size() && count > 0) {
    removeAt = static_cast<size_t>(position - 1);
    removed = std::min(static_cast<size_t>(count), s.size() - removeAt);
    kept = s.size() - removed;
  }
  const size_t insertAt = position < 1 ? 0 : std::min(static_cast<size_t>(position - 1), kept);
  // The text without the removed run, with the insertion at insertAt, cut to 255 bytes.
  char* out = m.scratch();
  size_t length = 0;
  auto append = [&](std::string_view part) {
    const size_t take = std::min(part.size(), MaxTextLength - length);
    CopyBytes(out + length, part.data(), take);
    length += take;
  };
  std::string_view rest = s.substr(0, removeAt);
  const std::string_view tail = s.substr(removeAt + removed);
  // insertAt counts in the text after removal: before or after the removed run's place.
  if (insertAt <= rest.size()) {
    append(rest.substr(0, insertAt));
    append(insert);
    append(rest.substr(insertAt));
    append(tail);
  } else {
    append(rest);
    append(tail.substr(0, insertAt - rest.size()));
    append(insert);
    append(tail.substr(insertAt - rest.size()));
  }
  m.PushText(out, length, length + 1);
}

void PushReplicate(Machine& m) {
  const size_t times = Count(m.PopNumber());
  const std::string_view s = m.PopText();
  char* out = m.scratch();
  size_t length = 0;
  for (size_t i = 0; i < times && !s.empty() && length < MaxTextLength; ++i) {
    const size_t take = std::min(s.size(), MaxTextLength - length);
    CopyBytes(out + length, s.data(), take);
    length += take;
  }
  m.PushText(out, length, length + 1);
}

void PushIif(Machine& m) {
  const std::string_view otherwise = m.PopText();
  const std::string_view then = m.PopText();
  const bool condition = m.PopLogical();
  m.PushText(condition ? then : otherwise);
}

double PositionOf(std::string_view needle, std::string_view haystack) {
  if (needle.empty() || haystack.empty()) return 0;
  const size_t at = haystack.find(needle);
  return at == std::string_view::npos ? 0 : static_cast<double>(at + 1);
}

void PushSoundex(Machine& m) {
  const std::string_view s = m.PopText();
  char* out = m.scratch();
  SoundexInto(out, s);
  m.PushText(out, 4, 5);
}

}  // namespace

bool RunTextFunction(Machine& m, const Instruction& instruction) {
  switch (instruction.opcode) {
    case Tok::Left:
    case Tok::Right: {
      const double count = m.PopNumber();
      KeepEnd(m, count, instruction.opcode == Tok::Left);
      return true;
    }
    case Tok::Ltrim:
      TrimInPlace(m, true);
      return true;
    case Tok::Rtrim:
    case Tok::Trim:
      TrimInPlace(m, false);
      return true;
    case Tok::Upper:
      ConvertInPlace(m, platform::AnsiUpperBuffer);
      return true;
    case Tok::Lower:
      ConvertInPlace(m, platform::AnsiLowerBuffer);
      return true;
    case Tok::Substr:
      PushSubstr(m);
      return true;
    case Tok::Stuff:
      PushStuff(m);
      return true;
    case Tok::Replicate:
      PushReplicate(m);
      return true;
    case Tok::Space:
      m.PushRepeated(' ', Count(m.PopNumber()), 0);
      return true;
    case Tok::Iif:
      PushIif(m);
      return true;
    case Tok::Chr: {
      const char byte = static_cast<char>(static_cast<uint8_t>(WholePart(m.PopNumber())));
      m.PushText(&byte, byte == '\0' ? 0 : 1, 2);
      return true;
    }
    case Tok::Soundex:
      PushSoundex(m);
      return true;
    case Tok::Asc: {
      const std::string_view s = m.PopText();
      m.PushNumber(s.empty() ? 0 : static_cast<uint8_t>(s[0]));
      return true;
    }
    case Tok::At: {
      const std::string_view haystack = m.PopText();
      const std::string_view needle = m.PopText();
      m.PushNumber(PositionOf(needle, haystack));
      return true;
    }
    case Tok::Len:
      m.PushNumber(static_cast<double>(m.PopText().size()));
      return true;
    case Tok::Val: {
      std::string_view s = m.PopText();
      while (!s.empty() && static_cast<uint8_t>(s.back()) <= 32) s.remove_suffix(1);
      m.PushNumber(LeadingNumber(s));
      return true;
    }
    default:
      return false;
  }
}

}  // namespace vorel
