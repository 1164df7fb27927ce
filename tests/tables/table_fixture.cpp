#include "tests/tables/table_fixture.h"

#include <unistd.h>

#include <cstring>

#include "platform/names.h"
#include "tables/vrdbflow.h"

namespace vorel::test {

// The descriptor is local, so the table is not left in a work area; follow with Use to work on it.
void CreateTable(const std::string& name, const std::vector<FieldSpec>& fields) {
  std::vector<FieldInfo> defs;
  for (const FieldSpec& f : fields)
    defs.push_back(FieldInfo{f.name, f.type, f.length, f.decimals, 0});
  DbfFile work;
  CreateDbf(work, name, defs);
  EXPECT_EQ(LastError, 0) << LastErrorMsg;
}

void CreateMovieTable(const std::string& name) {
  CreateTable(name, {{"title", 'C', 20}, {"year", 'N', 4}, {"premiere", 'D', 8}});
}

// Opens and closes the table in the current work area. A failed ASSERT leaves only this function,
// so the calling test carries on.
void AppendRaw(const std::string& name, const std::vector<std::vector<std::string>>& records) {
  Use(name + " EXCLUSIVE");
  ASSERT_EQ(LastError, 0) << LastErrorMsg;
  WorkArea& wa = *CurrentWorkArea();
  for (const auto& values : records) {
    // Blanks the deletion flag too, which marks the record as not deleted, and pads short or
    // omitted values.
    std::memset(wa.file.recordBuffer, ' ', wa.file.recordLength);
    // There must be no more values than fields, since fields[i] is not checked. Text is placed at
    // the left and cut to the field length, so short numbers need their own leading blanks.
    for (size_t i = 0; i < values.size(); ++i) {
      const FieldInfo& f = wa.file.fields[i];
      std::memcpy(wa.file.recordBuffer + f.offset, values[i].data(),
                  std::min<size_t>(values[i].size(), f.length));
    }
    AppendDbfRecord(wa.file);
    ASSERT_EQ(LastError, 0) << LastErrorMsg;
  }
  CloseArea();
}

int SpawnProgram(const std::function<bool()>& body) {
  const pid_t pid = ::fork();
  // The child leaves through _exit, which runs neither exit handlers nor destructors, so it cannot
  // run the test program's own exit work a second time.
  if (pid == 0) {
    bool ok = false;
    {
      // The inner block ends before _exit so that the engine is still destroyed. Its settings
      // repeat those of TableTest::SetUp, which does not apply to this engine.
      EngineScope engine;
      HandleErrorsAtOnce = false;
      AnsiData = true;
      ok = body();
      CloseAll();
      // Looked at after CloseAll, so an error while closing also fails the child.
      ok = ok && LastError == 0;
    }
    ::_exit(ok ? 0 : 1);
  }
  // The parent does not wait here; the caller has to collect the exit status. A failed fork comes
  // back as -1.
  return pid;
}

uint16_t DbfBytes::RecordLength() const {
  // Starts at 1 for the deletion flag: fields of 20, 4 and 8 give 33.
  uint16_t length = 1;
  for (const FieldSpec& f : fields) length = static_cast<uint16_t>(length + f.length);
  return length;
}

namespace {
void Put16(std::string& s, size_t at, uint16_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>(v >> 8);
}
void Put32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
}  // namespace

std::string DbfBytes::Build() const {
  const size_t descriptor = dbase7 ? 48 : 32;
  const size_t language = dbase7 ? 36 : 0;
  const size_t headerLength = 32 + language + fields.size() * descriptor + 1;
  // Zero filling supplies the reserved bytes and the padding after short names.
  std::string out(headerLength, '\0');
  out[0] = static_cast<char>(version);
  // A fixed date, year counted from 1900, keeps the output the same on every run.
  out[1] = 124;
  out[2] = 5;
  out[3] = 17;
  // Zero is a real override, giving a header that denies its records; only a negative value means
  // the true count.
  Put32(out, 4,
        countOverride >= 0 ? static_cast<uint32_t>(countOverride)
                           : static_cast<uint32_t>(records.size()));
  Put16(out, 8, static_cast<uint16_t>(headerLength));
  Put16(out, 10, RecordLength());
  if (dbase7) std::memcpy(&out[32], "DBWINWE0", 8);
  for (size_t i = 0; i < fields.size(); ++i) {
    const size_t at = 32 + language + i * descriptor;
    // A name that fills its 11 or 32 bytes has no NUL after it. Type, length and decimals follow
    // directly in dBASE 7, but sit at 11, 16 and 17 in the older descriptor.
    std::memcpy(&out[at], fields[i].name.data(),
                std::min<size_t>(fields[i].name.size(), dbase7 ? 32 : 11));
    out[at + (dbase7 ? 32 : 11)] = fields[i].type;
    out[at + (dbase7 ? 33 : 16)] = static_cast<char>(fields[i].length);
    out[at + (dbase7 ? 34 : 17)] = static_cast<char>(fields[i].decimals);
  }
  // Without the terminator its byte stays zero, and the header length still includes it.
  if (terminator) out[headerLength - 1] = 0x0D;
  for (const std::string& r : records) out += r;
  if (eofMarker) out += '\x1A';
  return out;
}

std::string BuildDbase2(const std::vector<FieldSpec>& fields,
                        const std::vector<std::string>& records) {
  std::string out(521, '\0');
  out[0] = 0x02;
  Put16(out, 1, static_cast<uint16_t>(records.size()));
  out[3] = 3;
  out[4] = 14;
  out[5] = 85;
  uint16_t length = 1;
  for (size_t i = 0; i < fields.size(); ++i) {
    const size_t at = 8 + i * 16;
    std::memcpy(&out[at], fields[i].name.data(), std::min<size_t>(fields[i].name.size(), 11));
    out[at + 11] = fields[i].type;
    out[at + 12] = static_cast<char>(fields[i].length);
    // Stores the field's offset in the record: lengths 20 and 4 give offsets 1 and 21, and leave
    // 25 as the record length.
    Put16(out, at + 13, length);
    out[at + 15] = static_cast<char>(fields[i].decimals);
    length = static_cast<uint16_t>(length + fields[i].length);
  }
  Put16(out, 6, length);
  // Follows the last slot used. With all 32 slots filled it lands on byte 520, the last of the
  // header, so more fields do not fit.
  out[8 + fields.size() * 16] = 0x0D;
  for (const std::string& r : records) out += r;
  out += '\x1A';
  return out;
}

std::string RawRecord(const std::vector<FieldSpec>& fields, const std::vector<std::string>& values,
                      bool deleted) {
  std::string r(deleted ? "*" : " ");
  for (size_t i = 0; i < fields.size(); ++i) {
    std::string v = i < values.size() ? values[i] : std::string();
    // Both pads and cuts, so every record comes out at RecordLength; a missing value becomes all
    // blanks.
    v.resize(fields[i].length, ' ');
    r += v;
  }
  return r;
}

std::string ReadResolved(const std::string& name) {
  return ReadFileBytes(platform::ResolvePath(name));
}

namespace {
// A C field's member holds its length; a D field's member holds up to 10 characters.
uint16_t CapacityOf(int n) {
  const FieldInfo& field = CurrentWorkArea()->file.fields[static_cast<size_t>(n - 1)];
  return field.type == 'C' ? field.length : 10;
}
}  // namespace

std::string TypedText(int n) {
  const uint8_t* member = static_cast<const uint8_t*>(FieldAddress(n));
  const uint16_t capacity = CapacityOf(n);
  return std::string(reinterpret_cast<const char*>(member + TypedTextPrefix(capacity)),
                     TypedTextLength(member, capacity));
}

// Copied with memcpy because members are packed: YEAR of the movie table lies at offset 22, which
// is not aligned for an int32_t.
int32_t TypedInt(int n) {
  int32_t v;
  std::memcpy(&v, FieldAddress(n), 4);
  return v;
}

void SetTypedText(int n, const std::string& text) {
  uint8_t* member = static_cast<uint8_t*>(FieldAddress(n));
  const uint16_t capacity = CapacityOf(n);
  SetTypedTextLength(member, static_cast<uint16_t>(text.size()));
  std::memcpy(member + TypedTextPrefix(capacity), text.data(), text.size());
}

void SetTypedInt(int n, int32_t value) {
  std::memcpy(FieldAddress(n), &value, 4);
}

}  // namespace vorel::test
