// Byte layouts of the DBF header: version bytes, the prolog and the field descriptors.
#include <algorithm>
#include <cstring>

#include "tables/dbf_internal.h"
#include "tables/vrdbflow.h"

namespace vorel {

// ---- Version bytes ---------------------------------------------------------------------------

namespace {
// Zero in either setting means that extra version byte is not configured. Once one is set,
// acceptance and layout choice change for all tables, not just for those carrying the extra byte.
bool ExtrasInUse() {
  return ExtraVersion != 0 || ExtraMemoVersion != 0;
}
// The nonzero tests keep a version byte of 0 from matching a setting that is not configured.
bool IsExtraVersion(uint8_t v) {
  return (ExtraVersion != 0 && v == ExtraVersion) ||
         (ExtraMemoVersion != 0 && v == ExtraMemoVersion);
}
}  // namespace

bool IsAcceptedVersion(uint8_t version) {
  if (IsExtraVersion(version)) return true;
  switch (version) {
    case 0x03:
    case 0x83:
    case 0x8B:
    case 0xF5:
      return true;
    // Refused while an extra is configured, since FamilyOfVersion then answers DBase3 for every
    // byte and these tables would be decoded with the wrong descriptor layout.
    case 0x02:
    case 0x04:
    case 0x8C:
      return !ExtrasInUse();
    default:
      return false;
  }
}

// The extras are tested first, so they win even over 0x02 or 0x04. Unknown bytes also come back as
// DBase3; rejecting them is left to IsAcceptedVersion.
DbfFamily FamilyOfVersion(uint8_t version) {
  if (IsExtraVersion(version) || ExtrasInUse()) return DbfFamily::DBase3;
  if (version == 0x02) return DbfFamily::DBase2;
  if (version == 0x04 || version == 0x8C) return DbfFamily::DBase7;
  return DbfFamily::DBase3;
}

// A configured memo version is the sole criterion. Otherwise the top bit decides: 0x83 has a memo,
// 0x03 does not.
bool VersionHasMemo(uint8_t version) {
  if (ExtraMemoVersion != 0) return version == ExtraMemoVersion;
  return (version & 0x80) != 0;
}

// ---- Prolog ----------------------------------------------------------------------------------

uint32_t DbfHeader::RecordCount() const {
  return GetLE32(&bytes[4]);
}
void DbfHeader::SetRecordCount(uint32_t count) {
  PutLE32(&bytes[4], count);
}
uint16_t DbfHeader::HeaderLength() const {
  return GetLE16(&bytes[8]);
}
void DbfHeader::SetHeaderLength(uint16_t length) {
  PutLE16(&bytes[8], length);
}
uint16_t DbfHeader::RecordLength() const {
  return GetLE16(&bytes[10]);
}
void DbfHeader::SetRecordLength(uint16_t length) {
  PutLE16(&bytes[10], length);
}

// The year is one byte counted from 1900, so 2024 is stored as 124 and only 1900 to 2155 survive
// the round trip through LastUpdateText.
void DbfHeader::SetLastUpdate(int year, int month, int day) {
  bytes[1] = static_cast<uint8_t>(year - 1900);
  bytes[2] = static_cast<uint8_t>(month);
  bytes[3] = static_cast<uint8_t>(day);
}

// The year byte holds year - 1900 in dBASE's own files (124 for 2024), the last two digits in
// FoxPro's and many others' (24); read as dbfread does: below 80 in this century.
namespace {
int HeaderYear(uint8_t stored) {
  return stored < 80 ? 2000 + stored : 1900 + stored;
}
}  // namespace

std::string DbfHeader::LastUpdateText() const {
  return DateDigits(HeaderYear(bytes[1]), bytes[2], bytes[3]);
}

uint16_t DbfHeader::Dbase2RecordCount() const {
  return GetLE16(&bytes[1]);
}
uint16_t DbfHeader::Dbase2RecordLength() const {
  return GetLE16(&bytes[6]);
}
std::string DbfHeader::Dbase2LastUpdateText() const {
  return DateDigits(HeaderYear(bytes[5]), bytes[3], bytes[4]);
}

void DbfHeader::SetDbase2Update(uint16_t count, int year, int month, int day) {
  PutLE16(&bytes[1], count);
  bytes[3] = static_cast<uint8_t>(month);
  bytes[4] = static_cast<uint8_t>(day);
  bytes[5] = static_cast<uint8_t>(year - 1900);
}

// ---- Field descriptors -----------------------------------------------------------------------

namespace {
char AsciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
}  // namespace

bool SameFieldName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  return true;
}

std::string AsciiUpperName(std::string_view name) {
  std::string result(name);
  if (std::any_of(result.begin(), result.end(), [](char c) { return (c & 0x80) != 0; }))
    return result;
  for (char& c : result) c = AsciiUpper(c);
  return result;
}

namespace {
// The last three members are byte offsets from the start of one descriptor.
struct DescriptorLayout {
  size_t size, nameLength, type, length, decimals;
};

DescriptorLayout LayoutOf(DbfFamily family) {
  switch (family) {
    case DbfFamily::DBase2:
      return {16, 11, 11, 12, 15};
    case DbfFamily::DBase7:
      return {48, 32, 32, 33, 34};
    case DbfFamily::DBase3:
      break;
  }
  return {32, 11, 11, 16, 17};
}
}  // namespace

size_t DbfFieldDescriptor::Size(DbfFamily family) {
  return LayoutOf(family).size;
}

DbfFieldDescriptor DbfFieldDescriptor::Decode(DbfFamily family, const uint8_t* bytes) {
  const DescriptorLayout layout = LayoutOf(family);
  DbfFieldDescriptor d;
  size_t n = 0;
  while (n < layout.nameLength && bytes[n] != 0) ++n;
  d.name.assign(reinterpret_cast<const char*>(bytes), n);
  d.type = static_cast<char>(bytes[layout.type]);
  d.length = bytes[layout.length];
  d.decimals = bytes[layout.decimals];
  // FoxPro and Clipper store a character field longer than 255 with the decimals byte as the
  // high byte of its length (dBASE's C fields have no decimals).
  if (family == DbfFamily::DBase3 && d.type == 'C' && d.decimals != 0) {
    d.length = static_cast<uint16_t>(d.length + 256 * d.decimals);
    d.decimals = 0;
  }
  return d;
}

void DbfFieldDescriptor::Encode(DbfFamily family, uint8_t* out) const {
  const DescriptorLayout layout = LayoutOf(family);
  std::memset(out, 0, layout.size);
  std::memcpy(out, name.data(),
              std::min(name.size(), std::min(layout.nameLength, MaxFieldNameLength)));
  out[layout.type] = static_cast<uint8_t>(type);
  out[layout.length] = static_cast<uint8_t>(length & 0xFF);
  out[layout.decimals] = type == 'C' && length > 255 ? static_cast<uint8_t>(length >> 8) : decimals;
}

// Integer division drops the odd terminator byte: a DBase3 header of 97 gives 65 / 32 = 2 fields.
// A length of 0 gives -1, so the result needs checking before it is used as a count.
int FieldCountForHeaderLength(DbfFamily family, uint16_t headerLength) {
  if (family == DbfFamily::DBase7) return (int{headerLength} - 68) / 48;
  return (int{headerLength} - 32) / 32;
}

char MapFieldType(char type) {
  switch (type) {
    case 'B':
    case 'G':
    case 'P':
    case 'b':
    case 'g':
    case 'p':
      return 'M';
    default:
      return type;
  }
}

bool IsReadableFieldType(char type) {
  switch (type) {
    case 'C':
    case 'D':
    case 'F':
    case 'L':
    case 'M':
    case 'N':
      return true;
    default:
      return false;
  }
}

uint16_t DecodeFieldList(DbfFamily family, const uint8_t* data, size_t size, size_t maxFields,
                         std::string_view path, std::vector<FieldInfo>& fields) {
  fields.clear();
  const size_t step = DbfFieldDescriptor::Size(family);
  uint32_t offset = 1;
  for (size_t i = 0; i < maxFields && (i + 1) * step <= size; ++i) {
    const uint8_t* at = data + i * step;
    if (at[0] == HeaderTerminator) break;
    const DbfFieldDescriptor d = DbfFieldDescriptor::Decode(family, at);
    FieldInfo info;
    info.name = std::string(std::string_view(d.name).substr(0, MaxFieldNameLength));
    info.type = MapFieldType(d.type);
    info.length = d.length;
    info.decimals = d.decimals;
    info.offset = static_cast<uint16_t>(offset);
    if (!IsReadableFieldType(info.type)) {
      SetError(ErrorCode::InvalidFieldType, "Field: " + info.name + " [" + std::string(1, d.type) +
                                                "] in " + std::string(path) +
                                                " is not a valid field type");
      fields.clear();
      return ErrorCode::InvalidFieldType;
    }
    offset += info.length;
    fields.push_back(std::move(info));
  }
  return fields.empty() ? ErrorCode::CorruptedIndexFile : 0;
}

}  // namespace vorel
