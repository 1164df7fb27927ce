// Opening, creating and closing table files.
#include <cstring>

#include "platform/system.h"
#include "runtime/vrutils.h"
#include "tables/dbf_internal.h"
#include "tables/memo_format.h"
#include "tables/vrdbflow.h"

namespace vorel {

// Gives eight digits, year first. Each part is reduced to its width, negative values included:
// year 12024 becomes 2024 and year -1 becomes 9999. The calendar is not checked, so month 13 stays
// 13.
std::string DateDigits(int year, int month, int day) {
  std::string text(8, '0');
  auto put = [&text](size_t at, size_t width, int value) {
    // Digits are filled from the right: 7 in a width of 2 puts down '7', then '0', giving "07".
    for (size_t i = at + width; i-- > at; value /= 10)
      text[i] = static_cast<char>('0' + value % 10);
  };
  put(0, 4, ((year % 10000) + 10000) % 10000);
  put(4, 2, ((month % 100) + 100) % 100);
  put(6, 2, ((day % 100) + 100) % 100);
  return text;
}

std::string TodayDigits() {
  const platform::CalendarDate today = platform::Today();
  return DateDigits(today.year, today.month, today.day);
}

namespace {

// Releases what an open allocated and closes the file; the descriptor ends in state 0.
void AbandonOpen(DbfFile& f) {
  f.mapping.Reset();
  f.file.Close();
  // OpenDbf looks for this state to learn that a header loader has failed, since the loaders
  // return nothing.
  f.state = DbfState::Closed;
  f.fields.clear();
  f.ownedRecordBuffer.reset();
  // The pointer refers to the owned buffer just released, so it must not outlive it.
  f.recordBuffer = nullptr;
  f.readAhead = RecordReadAhead{};
}

void AllocateRecordBuffer(DbfFile& f) {
  f.ownedRecordBuffer = std::make_unique<char[]>(f.recordLength);
  // Blanks make the unread buffer look like an empty record, with a blank deletion flag meaning
  // not deleted.
  std::memset(f.ownedRecordBuffer.get(), ' ', f.recordLength);
  f.recordBuffer = f.ownedRecordBuffer.get();
}

std::string NotDbase(std::string_view who, std::string_view reason, std::string_view tail) {
  return std::string(who) + " is not a dBASE database." + std::string(reason) + std::string(tail);
}

// A record must hold its deletion flag and every field; anything shorter is a damaged header
// whose field offsets would point past the record.
// Closes the half-opened file and reports why. The message is built by the caller while the
// path is still set.
void FailOpen(DbfFile& f, uint16_t code, const std::string& message) {
  // The file is released before the error is reported, so whatever SetError sets off finds the
  // descriptor already closed.
  AbandonOpen(f);
  SetError(code, message);
}

bool RecordCoversFields(const DbfFile& f) {
  // The count starts at 1 for the deletion flag. Fields of 10 and 8 bytes need 19: a record length
  // of 19 or 25 passes, 18 does not.
  uint32_t needed = 1;
  for (const FieldInfo& field : f.fields) needed += field.length;
  return f.recordLength >= needed;
}

// True means that the open has been abandoned. Because at least one byte is required, a table that
// passes has a record length above zero, which OpenDbf relies on when it divides by it.
bool RejectShortRecord(DbfFile& f) {
  if (RecordCoversFields(f)) return false;
  FailOpen(f, ErrorCode::NotADbaseFile,
           NotDbase(f.path, " (Record length is less than its fields)", " [Use/OpenDbf]"));
  return true;
}

// dBASE III/IV and dBASE 7: the prolog gives the layout, the descriptors follow it.
void LoadModernHeader(DbfFile& f, bool fixRecordCount) {
  const int count = FieldCountForHeaderLength(f.family, f.header.HeaderLength());
  // The upper bound also lets the number of fields fit the one-byte fieldCount.
  if (count < 1 || count > 255) {
    FailOpen(
        f, ErrorCode::NotADbaseFile,
        NotDbase(FileNameOnly(f.path), " (Number of fields is out of range)", " [Use/OpenDbf]"));
    return;
  }
  // With the repair on, an impossible count is tolerated because OpenDbf replaces it with the one
  // worked out from the file size.
  if (f.header.RecordCount() > uint32_t{MaxRecordCount} && !fixRecordCount) {
    FailOpen(f, ErrorCode::NotADbaseFile,
             NotDbase(FileNameOnly(f.path), " (Record count is out of range)", " [Use/OpenDbf]"));
    return;
  }
  f.lastUpdate = f.header.LastUpdateText();
  f.recordCount = static_cast<int32_t>(std::min<uint32_t>(f.header.RecordCount(), MaxRecordCount));
  f.headerLength = f.header.HeaderLength();
  f.recordLength = f.header.RecordLength();
  f.state = DbfState::Clean;
  AllocateRecordBuffer(f);

  const size_t rest = f.headerLength - DbfPrologSize;
  std::vector<uint8_t> bytes(rest);
  size_t got = 0;
  uint16_t code = f.file.ReadAt(DbfPrologSize, bytes.data(), rest, &got);
  // Fewer bytes than asked for count as a failure even if the read reported none, so no
  // descriptors are decoded from the zero filling.
  if (code == 0 && got < rest) code = platform::DosError::ShortRead;
  if (code == 0) {
    // In a dBASE 7 header the language block stands between prolog and descriptors and is stepped
    // over; CreateDbf lays it out the same way.
    const size_t skip = f.family == DbfFamily::DBase7 ? Dbase7LanguageBlockSize : 0;
    code = DecodeFieldList(f.family, bytes.data() + skip, rest - skip, static_cast<size_t>(count),
                           f.path, f.fields);
  }
  if (code != 0) {
    FailOpen(f, code, "Error reading " + f.path + " [Use/OpenDbf]");
    return;
  }
  // Comes last because it adds up the field lengths that were just decoded.
  RejectShortRecord(f);
}

// dBASE II: an 8-byte prolog and 32 descriptor slots of 16 bytes in a 521-byte header.
void LoadDbase2Header(DbfFile& f, uint64_t fileSize) {
  f.recordCount = f.header.Dbase2RecordCount();
  f.lastUpdate = f.header.Dbase2LastUpdateText();
  f.recordLength = f.header.Dbase2RecordLength();
  f.headerLength = Dbase2HeaderLength;
  f.hasMemo = false;
  // Checked against the file size before reading, so a file too small for the fixed header gets
  // its own message instead of a read error.
  if (fileSize < Dbase2HeaderLength) {
    FailOpen(f, ErrorCode::NotADbaseFile,
             NotDbase(f.path, "(Header is less than 521 bytes)", " [Use/OpenDBF]"));
    return;
  }
  // The slots and the byte after them, where the terminator of a full 32-field header stands.
  std::vector<uint8_t> slots(Dbase2HeaderLength - Dbase2PrologSize);
  size_t got = 0;
  uint16_t code = f.file.ReadAt(Dbase2PrologSize, slots.data(), slots.size(), &got);
  if (code == 0 && got < slots.size()) code = platform::DosError::ShortRead;
  if (code != 0) {
    FailOpen(f, code, "Error reading " + f.path + " [Use/OpenDbf]");
    return;
  }
  // The buffer holds 521 - 8 = 513 bytes: 32 slots of 16, at offsets 0 to 496, and one byte more
  // at 512. A terminator counts at the start of a slot or in that last byte; elsewhere it is just
  // data.
  bool terminated = slots.back() == HeaderTerminator;
  for (size_t i = 0; i < Dbase2DescriptorSlots && !terminated; ++i)
    terminated = slots[i * 16] == HeaderTerminator;
  if (!terminated) {
    FailOpen(
        f, ErrorCode::NotADbaseFile,
        NotDbase(FileNameOnly(f.path), "(Number of fields is out of range)", " [Use/OpenDbf]"));
    return;
  }
  f.state = DbfState::Clean;
  AllocateRecordBuffer(f);
  code = DecodeFieldList(DbfFamily::DBase2, slots.data(), Dbase2DescriptorSlots * 16,
                         Dbase2DescriptorSlots, f.path, f.fields);
  if (code != 0) {
    FailOpen(f, code, "Error reading " + f.path + " [Use/OpenDbf]");
    return;
  }
  RejectShortRecord(f);
}

// A prolog never makes the table longer than the file: a count past the records the file holds
// would let the next append write far beyond its end. Whole records past the count are a writer's
// that ended before counting them (a crash): they are taken back, and a table open for writing
// counts them in its prolog at the next commit point. Bytes after an end-of-file marker at the
// counted end are not records.
void TakeRecordsOfTheFile(DbfFile& f, uint64_t fileSize, bool fixRecordCount) {
  f.countInHeader = f.recordCount;
  f.recoveredFrom = 0;
  const int32_t stored = RecordsInFile(f, f.recordCount, fileSize);
  if (stored > f.recordCount) {
    f.recoveredFrom = f.recordCount + 1;
    if ((f.openMode & 0x03) != 0) f.state = DbfState::Appended;
  }
  // A durable append counted its record and then lost power before its keys were on disk.
  const int32_t lastCounted = std::min(f.recordCount, stored);
  if (f.family != DbfFamily::DBase2 && lastCounted >= 1 &&
      f.header.bytes[IncompleteFlagOffset] == KeysPendingFlag)
    f.recoveredFrom = lastCounted;
  if (fixRecordCount || stored != f.recordCount) f.recordCount = stored;
}

}  // namespace

void OpenDbf(DbfFile& f) {
  OpenDbf(f, FileMode, AutoFixRecCount);
}

void OpenDbf(DbfFile& f, uint8_t openMode, bool fixRecordCount) {
  LastError = 0;
  f.path = DefaultExtension(f.path, "DBF");
  f.openMode = openMode;
  uint16_t code = f.file.Open(f.path, platform::DecodeOpenMode(openMode));
  if (code != 0) {
    SetError(code, "Failure to open " + f.path + " [USE/OpenDbf]");
    return;
  }
  std::string shortName = FileNameOnly(ShortPathName(f.path));
  if (shortName.empty()) shortName = FileNameOnly(f.path);
  f.shortName = shortName.substr(0, 12);
  if (f.oemTranslation) f.shortName = AnsiToOem(f.shortName);
  uint64_t fileSize = 0;
  f.file.Size(fileSize);

  size_t got = 0;
  f.file.ReadAt(0, f.header.bytes.data(), DbfPrologSize, &got);
  if (got < DbfPrologSize) {
    FailOpen(f, ErrorCode::NotADbaseFile,
             NotDbase(f.path, " (Prolog is less than 32 bytes)", " [USE/OpenDBF]"));
    return;
  }
  const uint8_t version = f.header.Version();
  if (!IsAcceptedVersion(version)) {
    FailOpen(f, ErrorCode::NotADbaseFile,
             NotDbase(f.path, "(Invalid version byte)", "+ [USE/OpenDBF]"));
    return;
  }
  f.family = FamilyOfVersion(version);
  if (f.family == DbfFamily::DBase2) {
    LoadDbase2Header(f, fileSize);
  } else {
    f.hasMemo = VersionHasMemo(version);
    LoadModernHeader(f, fixRecordCount);
  }
  if (f.state == DbfState::Closed) return;

  f.fieldCount = static_cast<uint8_t>(f.fields.size());
  f.asciiIdentity = CodePagesKeepAscii();
  f.openedByUse = 0;
  TakeRecordsOfTheFile(f, fileSize, fixRecordCount);
  f.readAhead.Invalidate();
  f.mapping.Reset();
  if (f.recordCount < 1) {
    f.currentRecord = 0;
    f.atEnd = f.atStart = true;
  } else {
    f.currentRecord = 1;
    f.atEnd = f.atStart = false;
  }
}

// ---- Creating --------------------------------------------------------------------------------

namespace {

bool IsCreatableType(char type, bool allowBlobTypes) {
  if (IsReadableFieldType(type)) return true;
  return allowBlobTypes && (type == 'B' || type == 'G' || type == 'P');
}

// Builds the descriptor of one definition; false when the definition is invalid.
bool BuildDescriptor(const FieldInfo& def, uint8_t tableType, bool allowBlobTypes, FieldNames names,
                     DbfFieldDescriptor& d) {
  char type = platform::AnsiUpperChar(def.type);
  if (tableType == 0x83 && type == 'F') type = 'N';
  if (!IsCreatableType(type, allowBlobTypes)) return false;
  const std::string name = TrimBoth(def.name).substr(0, MaxFieldNameLength);
  d.name = names == FieldNames::AsGiven ? name : AsciiUpperName(name);
  if (d.name.empty()) return false;
  d.type = type;
  switch (type) {
    case 'D':
      d.length = 8;
      break;
    case 'L':
      d.length = 1;
      break;
    case 'C':
    case 'F':
    case 'N':
      // Tables the engine creates keep dBASE's one-byte field length, but for the long character
      // fields of FoxPro tables (the decimals byte holds the length's high byte).
      if (def.length == 0 ||
          def.length > (type == 'C' && tableType == memo_format::FptType ? MaxLongCharLength
                                                                         : MaxCreatedFieldLength))
        return false;
      d.length = def.length;
      break;
    default:
      d.length = 10;
      break;
  }
  d.decimals = (type == 'N' || type == 'F') ? def.decimals : 0;
  return true;
}

bool IsMemoType(char type) {
  const char t = platform::AnsiUpperChar(type);
  return t == 'B' || t == 'G' || t == 'M' || t == 'P';
}

}  // namespace

void CreateDbf(DbfFile& work, std::string_view fileName, std::span<const FieldInfo> definitions,
               FieldNames names) {
  LastError = 0;
  const bool extras = ExtraVersion != 0 || ExtraMemoVersion != 0;
  const uint8_t tableType = extras ? 0x8B : DefaultMemoType;
  const bool allowBlobTypes = tableType == 0x8B || tableType == 0x8C;
  const DbfFamily family = tableType == 0x8C ? DbfFamily::DBase7 : DbfFamily::DBase3;

  work = DbfFile{};
  if (!FitsPathLimits(TrimBoth(fileName), "DBF")) {
    SetError(ErrorCode::InvalidParameter,
             "File name too long: " + std::string(fileName) + " [CreateDBF]");
    return;
  }
  work.family = family;
  bool hasMemo = false;
  for (const FieldInfo& def : definitions) hasMemo = hasMemo || IsMemoType(def.type);
  work.hasMemo = hasMemo;

  const size_t descriptorSize = DbfFieldDescriptor::Size(family);
  const size_t languageBlock = family == DbfFamily::DBase7 ? Dbase7LanguageBlockSize : 0;
  const size_t headerSize = definitions.size() * descriptorSize + 33 + languageBlock;
  bool valid = !definitions.empty() && definitions.size() <= 255;
  std::vector<uint8_t> header(valid ? headerSize : 0, 0);
  uint32_t recordLength = 1;
  for (size_t i = 0; valid && i < definitions.size(); ++i) {
    DbfFieldDescriptor d;
    valid = BuildDescriptor(definitions[i], tableType, allowBlobTypes, names, d);
    if (!valid) break;
    d.Encode(family, &header[DbfPrologSize + languageBlock + i * descriptorSize]);
    recordLength += d.length;
  }
  valid = valid && recordLength <= 0xFFFF;
  if (!valid) {
    work.fieldCount = 0;
    SetError(ErrorCode::InvalidFieldType, "Invalid dBASE field definition [CreateDBF]");
    return;
  }
  header.back() = HeaderTerminator;
  PutLE16(&header[8], static_cast<uint16_t>(headerSize));
  if (family == DbfFamily::DBase7)
    std::memcpy(&header[DbfPrologSize], Dbase7LanguageDriver.data(), Dbase7LanguageDriver.size());
  uint8_t version;
  if (ExtraVersion != 0)
    version = hasMemo ? ExtraMemoVersion : ExtraVersion;
  else if (hasMemo)
    version = tableType;
  else
    version = tableType == 0x8C ? 0x04 : 0x03;
  header[0] = version;
  PutLE16(&header[10], static_cast<uint16_t>(recordLength));

  work.fieldCount = static_cast<uint8_t>(definitions.size());
  work.headerLength = static_cast<uint16_t>(headerSize);
  work.recordLength = static_cast<uint16_t>(recordLength);
  work.path = TrimBoth(DefaultExtension(TrimBoth(fileName), "DBF"));
  std::memcpy(work.header.bytes.data(), header.data(), DbfPrologSize);

  uint16_t code = work.file.Create(work.path, platform::Share::DenyAll);
  if (code == 0) code = work.WriteBytes(0, header.data(), header.size());
  if (code != 0) {
    work.file.Close();
    work.state = DbfState::Closed;
    SetError(code, "Error writing " + std::string(fileName) + ". [CreateDbf]");
    return;
  }
  work.state = DbfState::Appended;
  work.recordCount = 0;
  work.lastUpdate = TodayDigits();
  const std::string path = work.path;
  CloseDbf(work);
  if (hasMemo && LastError == 0) {
    CreateMemofile(path, DefaultMemoType, MemoBlockSize, "CreateDbf()");
  }
}

// ---- Closing ---------------------------------------------------------------------------------

void CloseDbf(DbfFile& f) {
  LastError = 0;
  if (f.virt.isVirtual) {
    HandToVirtualHandler(f, 1, 0);
    return;
  }
  const std::string path = f.path;
  uint16_t code = 0;
  code = CommitDbfFile(f);
  f.mapping.Reset();
  const uint16_t closeCode = f.file.IsOpen() ? f.file.Close() : 0;
  if (code == 0) code = closeCode;
  f.state = DbfState::Closed;
  f.ownedRecordBuffer.reset();
  f.recordBuffer = nullptr;
  f.fields.clear();
  f.readAhead = RecordReadAhead{};
  if (code != 0) SetError(code, "File:  " + path + " [CloseDbf(" + path + ")]");
}

// ---- Unit start-up ----------------------------------------------------------------------------

namespace {

// Puts the settings back to their initial values. With no handler set, requests for virtual tables
// do nothing until one is installed.
void InitTableFiles() {
  ExtraVersion = initial::ExtraVersion;
  ExtraMemoVersion = initial::ExtraMemoVersion;
  AutoFixRecCount = initial::AutoFixRecCount;
  FlushAfterWrite = initial::FlushAfterWrite;
  EofMarker = initial::EofMarker;
  FileMode = initial::FileMode;
  VirtualTableHandler = nullptr;
}

}  // namespace

constexpr Unit TableFilesUnit = {TableFilesUnitRank, InitTableFiles, nullptr};

}  // namespace vorel
