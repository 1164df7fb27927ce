#pragma once
// Unit vrdbflow: the DBF file format (three header families) and one open table file.
//
// A table is a header (prolog, field descriptors, terminator 0x0D) followed by fixed-length
// records and an end-of-file marker. All multi-byte integers are little-endian; every layout is
// encoded byte by byte. File offsets are 64-bit throughout.
//
// The prolog of dBASE III/IV and dBASE 7 tables (32 bytes):
//
//   offset  size  content
//   0       1     version byte: 0x03 dBASE III/IV, 0x83 and 0x8B with a DBT memo file, 0xF5 and
//                 0x30 with an FPT one, 0x04 and 0x8C dBASE 7 (ExtraVersion, ExtraMemoVersion add
//                 one each)
//   1       3     last update: year - 1900, month, day
//   4       4     record count
//   8       2     header length: the offset of the first record
//   10      2     record length, the deletion flag included
//   12      16    kept as other programs wrote them (transaction and encryption flags, the
//                 multi-user bytes 16-27)
//   28      1     production index flag: 1 when an MDX file of the table's name belongs to it
//   29      1     language-driver id, naming the code page of the text
//   30      2     reserved
//
// dBASE 7 continues with a 36-byte language block (the driver's name, "DBWINWE0", at 32). Field
// descriptors follow, one per field, then the terminator 0x0D:
//
//   dBASE III/IV (32 bytes)    dBASE 7 (48 bytes)      content
//   0       11                 0       32              name, NUL-padded (10 characters used)
//   11      1                  32      1               type: C D F L M N (B G P read as M)
//   16      1                  33      1               length
//   17      1                  34      1               decimals
//   other bytes written as 0 (dBASE IV keeps an index flag at 31, FoxPro an offset at 12)
//
// dBASE II tables (version 0x02) have their own 8-byte prolog (version; record count, 2 bytes;
// month, day, year - 1900; record length, 2 bytes), 32 descriptor slots of 16 bytes (name 0-10,
// type 11, length 12, field address 13-14, decimals 15) and the terminator at 520: 521 bytes.
//
// Each record is a deletion flag (' ' kept, '*' deleted) and its fields' bytes in descriptor order,
// as text: C left-aligned and blank-padded, N and F right-aligned digits, D YYYYMMDD, L one of
// T F Y N ?, M the first block of the memo as right-aligned digits (blank: none). After the last
// record stands the end-of-file marker 0x1A (EofMarker).
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"
#include "platform/file_mapping.h"
#include "runtime/units.h"

namespace vorel {

// ---- Settings --------------------------------------------------------------------------------

// Start-up values of the settings below; the unit's start-up resets the settings from them.
namespace initial {
constexpr uint8_t ExtraVersion = 0;
constexpr uint8_t ExtraMemoVersion = 0;
constexpr bool AutoFixRecCount = false;
constexpr bool FlushAfterWrite = false;
constexpr uint8_t EofMarker = 0x1A;
constexpr uint8_t FileMode = 0x02;
}  // namespace initial

// Version bytes an application may claim for its own tables (0 = unused). While either is set,
// 0x02 is not dBASE II and 0x04/0x8C are not dBASE 7.
inline thread_local uint8_t ExtraVersion = initial::ExtraVersion;
inline thread_local uint8_t ExtraMemoVersion = initial::ExtraMemoVersion;
// On open, derive the record count from the file size instead of the header.
inline thread_local bool AutoFixRecCount = initial::AutoFixRecCount;
// Flush after every record write; after an append also rewrite header and end marker at once.
inline thread_local bool FlushAfterWrite = initial::FlushAfterWrite;
// The byte written after the last record.
inline thread_local uint8_t EofMarker = initial::EofMarker;
// The current file-open mode byte (the run-time library's FileMode): access in bits 0-2, sharing
// in bits 4-6. OpenDbf opens with it; Use passes its own mode instead.
inline thread_local uint8_t FileMode = initial::FileMode;

// The table file unit: its start-up resets the settings above.
constexpr UnitRank TableFilesUnitRank = 60;
extern const Unit TableFilesUnit;
inline const UnitRegistrar TableFilesStartUp{TableFilesUnit};

// ---- Format constants ------------------------------------------------------------------------

constexpr uint8_t HeaderTerminator = 0x0D;
constexpr size_t DbfPrologSize = 32;
constexpr size_t Dbase2PrologSize = 8;
constexpr size_t Dbase2HeaderLength = 521;  // 8 + 32 x 16 + 1
constexpr size_t Dbase2DescriptorSlots = 32;
constexpr size_t Dbase7LanguageBlockSize = 36;
constexpr std::string_view Dbase7LanguageDriver = "DBWINWE0";
// Record numbers are signed 32-bit and the end-of-file position is record count + 1, so a
// table holds at most this many records; a header promising more is damaged.
constexpr int32_t MaxRecordCount = INT32_MAX - 1;
constexpr uint8_t DeletedFlag = '*';
constexpr uint8_t ActiveFlag = ' ';

enum class DbfFamily : uint8_t { DBase2, DBase3, DBase7 };

// Whether a version byte is accepted, and the family and memo rule it implies (ExtraVersion and
// ExtraMemoVersion taken into account).
bool IsAcceptedVersion(uint8_t version);
DbfFamily FamilyOfVersion(uint8_t version);
bool VersionHasMemo(uint8_t version);

// ---- The prolog ------------------------------------------------------------------------------

// The 32-byte prolog of the dBASE III/IV and dBASE 7 families, kept as its bytes. For a dBASE II
// table only the first 8 bytes are meaningful (in that family's own layout).
struct DbfHeader {
  std::array<uint8_t, DbfPrologSize> bytes{};

  uint8_t Version() const { return bytes[0]; }
  void SetVersion(uint8_t v) { bytes[0] = v; }
  uint32_t RecordCount() const;
  void SetRecordCount(uint32_t count);
  uint16_t HeaderLength() const;
  void SetHeaderLength(uint16_t length);
  uint16_t RecordLength() const;
  void SetRecordLength(uint16_t length);
  // Bytes 1-3: year - 1900 (low byte), month, day.
  void SetLastUpdate(int year, int month, int day);
  // The last-update date as eight digits YYYYMMDD.
  // YYYYMMDD; a year byte below 80 counts from 2000 (FoxPro and others store the last two
  // digits), any other from 1900 (dBASE stores year - 1900).
  std::string LastUpdateText() const;
  uint8_t ProductionIndexFlag() const { return bytes[28]; }
  void SetProductionIndexFlag(uint8_t flag) { bytes[28] = flag; }

  // dBASE II prolog: version, count (16-bit), month, day, year - 1900, record length (16-bit).
  uint16_t Dbase2RecordCount() const;
  uint16_t Dbase2RecordLength() const;
  std::string Dbase2LastUpdateText() const;
  void SetDbase2Update(uint16_t count, int year, int month, int day);
};

// ---- Field descriptors -----------------------------------------------------------------------

// The engine's entry for one field.
struct FieldInfo {
  std::string name;  // up to 10 bytes, as stored (in the table's code page)
  char type = 'C';   // C, D, F, L, M or N (B, G and P read as M)
  // Up to 255, except C fields of FoxPro and Clipper tables, whose length byte is extended by
  // the decimals byte (length + 256 x decimals; their decimals read as 0). The engine creates
  // fields of at most 255.
  uint16_t length = 0;
  uint8_t decimals = 0;
  uint16_t offset = 0;  // position in the record; 1 for the first field
};

constexpr size_t MaxFieldNameLength = 10;
constexpr uint16_t MaxCreatedFieldLength = 255;
// A FoxPro table (with its FPT memo file) is created with character fields up to this long.
constexpr uint16_t MaxLongCharLength = 0xFFFF - 1;

// Field names compare ignoring the case of ASCII letters only: other bytes belong to the
// table's code page (UTF-8 or Big5 names too), whose case rules the engine does not know.
bool SameFieldName(std::string_view a, std::string_view b);
// A name with its ASCII letters upper-cased when it has no other bytes; a name that has is returned
// as it is: in a double-byte code page an ASCII letter can be the second byte of a character.
std::string AsciiUpperName(std::string_view name);

// The on-disk descriptor of one field, as its family lays it out.
struct DbfFieldDescriptor {
  std::string name;  // bytes up to the first NUL, as stored
  char type = 0;
  uint16_t length = 0;  // the length byte; Decode adds the decimals byte for a long C field
  uint8_t decimals = 0;

  static size_t Size(DbfFamily family);
  static DbfFieldDescriptor Decode(DbfFamily family, const uint8_t* bytes);
  // Writes Size(family) bytes: name, type, length, decimals; every other byte zero.
  void Encode(DbfFamily family, uint8_t* out) const;
};

// Number of descriptors that a header length allows ((length - 32) div 32, or (length - 68)
// div 48 for dBASE 7); may fall outside 1..255 for a damaged file.
int FieldCountForHeaderLength(DbfFamily family, uint16_t headerLength);

// ---- One open table file ---------------------------------------------------------------------

// Called on each record's data bytes (everything after the deletion flag).
using RecordTransform = std::function<void(char* data, uint16_t length)>;

// Control values of a table kept outside a file (handed to the virtual-table handler).
struct VirtualTableControl {
  bool isVirtual = false;
  uint8_t operation = 0;
  int32_t recordNo = 0;
  uint8_t storageKind = 0;
  uint8_t orderKind = 0;
};

// A block of consecutive raw records read at once, for tables that no other program can change.
// Every write of this program through the DbfFile keeps it current.
struct RecordReadAhead {
  static constexpr size_t Capacity = 64 * 1024;
  bool enabled = false;
  std::unique_ptr<char[]> data;
  uint64_t start = 0;  // file offset of data[0]
  size_t length = 0;   // valid bytes
  // Offset of the record read last: a block is read only while records are visited in a run
  // (a neighbour of the last one), so random positioning reads one record, not 64 KB.
  uint64_t lastRead = NothingRead;
  static constexpr uint64_t NothingRead = UINT64_MAX;
  void Invalidate() { length = 0; }
};

// The table file mapped for reading records without a system call each (local file systems
// only, see FileMapping), mapped again as the table grows.
using RecordMapping = platform::GrowingMapping;

// Appended records reach the file at once; the prolog counts them at the latest once this many
// bytes of records have been appended since it was last written.
constexpr size_t AppendCommitSpan = 64 * 1024;

namespace DbfState {
constexpr uint8_t Closed = 0, Clean = 1, HeaderDirty = 2, Appended = 3;
}

// The current record in the stored code page, kept while reading it had to translate: a field
// whose text is still what these bytes read as gets exactly these bytes back when the record is
// written (a character without a form in the other page would not come back as itself).
struct StoredCodePageCopy {
  bool valid = false;
  std::vector<char> bytes;  // whole record, deletion flag first
};

struct DbfFile {
  // What every record step reads comes first, so that a step touches few cache lines; the order
  // of the members carries no meaning otherwise.
  char* recordBuffer = nullptr;  // the current raw record, deletion flag first
  int32_t recordCount = 0;
  int32_t currentRecord = 0;
  uint16_t headerLength = 0;  // offset of the first record
  uint16_t recordLength = 0;  // including the deletion flag
  bool atEnd = false;
  bool atStart = false;
  bool ignoreDeleted = false;
  bool oemTranslation = false;
  bool asciiIdentity = false;  // the code pages map 0..127 to themselves (checked on open)
  bool hasMemo = false;
  uint8_t state = DbfState::Closed;
  uint8_t fieldCount = 0;
  DbfFamily family = DbfFamily::DBase3;
  VirtualTableControl virt;
  RecordReadAhead readAhead;
  RecordMapping mapping;
  StoredCodePageCopy storedCopy;
  platform::PlatformFile file;
  RecordTransform readHook;
  RecordTransform writeHook;
  std::vector<FieldInfo> fields;

  std::string path;       // full path, default extension DBF
  std::string shortName;  // file name without directory, up to 12 characters
  DbfHeader header;
  std::string lastUpdate;  // YYYYMMDD
  std::unique_ptr<char[]> ownedRecordBuffer;
  uint16_t openMode = 0;
  uint8_t openedByUse = 0;
  int32_t countInHeader =
      0;  // the record count of the prolog as this program last read or wrote it
  // The first record that the open took back from past the prolog's count (a writer died before
  // counting it); its keys may be missing from an index. 0: none.
  int32_t recoveredFrom = 0;
  std::vector<char> appendBytes;  // an appended record and the end-of-file marker after it
  int32_t markedEnd = -1;         // the record this program's last append wrote the marker after
  // Set by the work-area layer while an append's keys follow its write: with FlushAfterWrite the
  // record is flushed at once, and the prolog is rewritten by the caller once the keys are in.
  bool keysFollow = false;
  // Set with keysFollow on an exclusive table with FlushAfterWrite: the append counts its record
  // in the prolog before its keys go in, flagged as keys pending (see KeysPendingFlag), so that one
  // sync makes the record and its count durable.
  bool countWithRecord = false;
  // The index holds many uncommitted changes for this table: the next append commits first.
  bool indexCommitDue = false;

  // File offset of record n (counting from 1).
  uint64_t RecordOffset(int32_t n) const {
    return uint64_t{headerLength} + static_cast<uint64_t>(n - 1) * recordLength;
  }
  // Writes bytes to the file and keeps the read-ahead block in step. Returns the platform code.
  uint16_t WriteBytes(uint64_t offset, const void* data, size_t count);
  // Reads whole records into buffer: the mapping when it holds the record, else the read-ahead
  // block when enabled, else one positioned read.
  uint16_t ReadRecordBytes(int32_t n, char* buffer, size_t* bytesRead);
  // Copies record n from the mapping (mapping the file again when it has grown); false when the
  // record has to be read from the file.
  bool ReadMappedRecord(int32_t n, char* buffer);
};

// The virtual-table handler: receives the file record with the operation code and record number
// stored in it. Empty unless an application installs a storage manager.
inline thread_local std::function<void(DbfFile&)> VirtualTableHandler;

// Prolog byte 14, dBASE IV's flag of an incomplete transaction: set by an exclusive durable
// append while the counted last record's keys are not yet on disk. An open that finds it set gives
// that record its keys again (DbfFile::recoveredFrom); the next prolog write clears it.
constexpr size_t IncompleteFlagOffset = 14;
constexpr uint8_t KeysPendingFlag = 1;

// ---- Operations ------------------------------------------------------------------------------

// OpenDbf(f, FileMode, AutoFixRecCount).
void OpenDbf(DbfFile& f);
// Opens f.path with the open mode byte; fixRecordCount takes the record count from the file size
// (and accepts a prolog count beyond the limit).
void OpenDbf(DbfFile& f, uint8_t openMode, bool fixRecordCount);
// How CreateDbf stores the definitions' names.
enum class FieldNames : uint8_t {
  Upper,    // ASCII letters upper-cased; a name with other bytes is stored as given
  AsGiven,  // byte for byte (a structure taken from an existing table)
};
// Creates the table (header and end marker) and its memo file when memo fields exist; the table
// is not left open. Offsets of the definitions are ignored.
void CreateDbf(DbfFile& work, std::string_view fileName, std::span<const FieldInfo> definitions,
               FieldNames names = FieldNames::Upper);
void CloseDbf(DbfFile& f);
void GetDbfRecord(DbfFile& f, int32_t n);
void PutDbfRecord(DbfFile& f, int32_t n);
void AppendDbfRecord(DbfFile& f);
void PutDeleteFlag(DbfFile& f, int32_t n);
void WriteDbfHeader(DbfFile& f);
void UpdateDbfFile(DbfFile& f);
// The records the file holds when its prolog counts `counted`: the whole records after the
// header, except that a record position past `counted` that holds an end-of-file marker ends the
// table there (bytes after a marker are never records, whatever their length). A count beyond the
// file's whole records is lowered to them.
int32_t RecordsInFile(const DbfFile& f, int32_t counted, uint64_t fileSize);
// Fewer bytes than a record after the counted records, not beginning with an end-of-file marker:
// what a write cut short left of a record (a program killed between two 4 KB pages of it). Never a
// record.
bool HasPartialRecord(const DbfFile& f, uint64_t fileSize);
// Cuts such bytes off and writes the marker at their place; only where no other program may be
// appending (under the append lock, or alone with the file). The platform code.
uint16_t CutPartialRecord(DbfFile& f, uint64_t fileSize);
// A write that crosses a 4 KB page of a file can be cut short between the two (its program
// killed meanwhile); one within a page reaches the file whole or not at all.
constexpr uint64_t FilePageSize = 4096;
bool CrossesFilePage(uint64_t offset, size_t size);
// Takes back a record whose append failed (its keys could not be stored): it is no longer counted,
// an end-of-file marker stands at its place, and a table nobody else writes is cut after it.
void UndoAppend(DbfFile& f, int32_t n);
// Takes back the records from first to the last (the index could not store their keys) in the
// same way.
void TakeBackAppends(DbfFile& f, int32_t first);
void FlushFile(platform::PlatformFile& file);
// The read transform applied to a buffer of whole records.
void ApplyReadTransform(const DbfFile& f, char* records, size_t count);
// The read transform of the record buffer just read or written; keeps the stored code page's
// bytes when it translates them.
void ApplyRecordReadTransform(DbfFile& f);
// The write transform of a copy of the record buffer (record points at its deletion flag):
// fields whose text is what the kept stored bytes read as get those bytes back.
void ApplyRecordWriteTransform(const DbfFile& f, char* record);

std::string GetMemoExtension(uint8_t typeByte);
void CreateMemofile(std::string_view fileName, uint8_t memoType, uint16_t blockSize,
                    std::string_view command);

}  // namespace vorel
