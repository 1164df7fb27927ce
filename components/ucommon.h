#pragma once
// Unit ucommon: TVrDataSet, the dataset over one DBF table open in one work area of the engine.
// It fills the Vri hooks with engine commands, keeps the before-first and after-last flags that
// let the framework stand outside the table while the engine stands on a real record, converts
// records between the engine's typed record and the dataset's data area, and creates a missing
// table from its field definition lines (DbfFields).
//
// Data area of a record buffer: byte 0 the deleted flag, then per named field, in table order:
//   C  length + 1   length byte, characters        D    8  double, days since 1899-12-30 (0 none)
//   N/F with decimals  8  double                     N/F without decimals  4  int32
//   N/F without decimals, wider than 9 digits  8  int64
//   L  2  byte (0 false), unused byte                 M    4  int32 memo reference
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "components/vrprimds.h"
#include "runtime/units.h"
#include "tables/dbf4.h"
#include "vcl/core/strings.h"
#include "vcl/db/fieldtypes.h"

namespace vorel {

enum TVrTableLanguage : uint8_t { tlOem, tlAnsi };

// ---- Unit settings ---------------------------------------------------------------------------

// The engine's words for yes/no and true/false (at most 20 characters), set at start-up.
inline std::string YesWord, NoWord, TrueWord, FalseWord;

// Warnings of the dataset layer are shown only while the warning mode is 2 (its initial value).
// Returns the mode; a non-zero argument replaces it.
uint8_t DbfWarningMode(uint8_t mode = 0);
// Shows a warning: the resource text (OEM, converted to ANSI) with "%s"/"%d" filled from args.
void ShowDbfWarning(std::string_view text, std::initializer_list<std::string_view> args = {});

inline constexpr std::string_view InvalidDateMessage = "        Invalid date       ";

// The unit's start-up sets the words above and the warning mode, and adopts the platform's date
// and number formats.
constexpr UnitRank DbfDatasetUnitRank = 80;
extern const Unit DbfDatasetUnit;
inline const UnitRegistrar DbfDatasetStartUp{DbfDatasetUnit};

// ---- Field catalogue -------------------------------------------------------------------------

enum class DbfCategory : uint8_t { None, Text, Date, Number, Logical, Memo };
DbfCategory CategoryOf(char fieldType);

class TDTField : public vcl::TObject {
 public:
  std::string name;
  char fieldType = ' ';
  uint16_t length = 0;
  uint16_t decimals = 0;
  uint16_t offset = 0;  // position in the typed record

  DbfCategory Category() const { return CategoryOf(fieldType); }
  // A number without decimals wider than 9 digits: beyond the typed record's 32-bit integer, it
  // takes a 64-bit integer in the data area, read from and written to the stored text.
  bool IsWideInteger() const {
    return Category() == DbfCategory::Number && decimals == 0 && length > 9;
  }
  // Bytes the field takes in the dataset's data area (0 for a field of no category).
  uint16_t DataAreaSize() const;
  // The framework's type and size for the field.
  vcl::TFieldType FrameworkType(bool memoAsInteger) const;
  int FrameworkSize() const;
  // The values a number field can store in its width: one character goes to the point when it
  // has decimals, and a negative number gives one to the minus sign. False for a field of
  // another category or one too narrow for any value.
  bool IntegerRange(int64_t& min, int64_t& max) const;
  bool FloatRange(double& min, double& max) const;
};

class TDbfFieldProps : public vcl::TObject {
 public:
  // Reads the fields of the table in wa. live: the record is the work area's typed record;
  // otherwise a private copy of it is taken.
  TDbfFieldProps(WorkArea& wa, bool live);

  int Count() const { return static_cast<int>(fields_.size()); }
  // Field n, counting from 1.
  const TDTField& Item(int n) const { return *fields_.at(static_cast<size_t>(n - 1)); }
  const std::string& Name(int n) const { return Item(n).name; }
  char FieldType(int n) const { return Item(n).fieldType; }
  uint16_t Length(int n) const { return Item(n).length; }
  uint16_t Decimals(int n) const { return Item(n).decimals; }
  uint16_t Offset(int n) const { return Item(n).offset; }
  // Address of field n in the record; 0 gives the deleted-flag byte. nullptr while detached.
  uint8_t* Address(int n) const;
  uint16_t CopySize() const { return copySize_; }
  bool Live() const { return copySize_ == 0; }
  // The table was closed: the typed record is gone (live mode only).
  void DetachRecord();

 private:
  uint8_t* record_ = nullptr;
  uint16_t copySize_ = 0;
  std::unique_ptr<uint8_t[]> copy_;
  std::vector<std::unique_ptr<TDTField>> fields_;
};

// ---- Field classes ---------------------------------------------------------------------------

// Integer and float fields carry the table's field length as their size (0 to 20).
class TVrIntegerField : public vcl::TIntegerField {
 public:
  using vcl::TIntegerField::TIntegerField;

 protected:
  void CheckTypeSize(int size) const override;
};

class TVrFloatField : public vcl::TFloatField {
 public:
  using vcl::TFloatField::TFloatField;

 protected:
  void CheckTypeSize(int size) const override;
};

// Integer fields wider than 9 digits, which a 32-bit integer cannot hold.
class TVrLargeintField : public vcl::TLargeintField {
 public:
  using vcl::TLargeintField::TLargeintField;

 protected:
  void CheckTypeSize(int size) const override;
};

// Date fields that show and take dates in the engine's date form.
class TVrDateField : public vcl::TDateField {
 public:
  using vcl::TDateField::TDateField;

 protected:
  void GetText(std::string& text, bool displayText) override;
  void AssignText(const std::string& text) override;
};

// A date text in the engine's form as a date-time value; 0 for the blank date and for text the
// engine does not accept. With fallback, such text is read by the platform's date conversion
// instead (vcl::EConvertError "'%s' is not a valid date" when that fails too).
vcl::TDateTime DateTextToValue(std::string_view text, bool fallback);

// ---- The DBF dataset -------------------------------------------------------------------------

class TVrDataSet : public TVrPrimDataset {
 public:
  explicit TVrDataSet(vcl::TComponent* owner = nullptr);
  ~TVrDataSet() override;

  // ---- Vri hooks ---------------------------------------------------------------------------
  std::string VriErrorText(int32_t code) override;
  bool VriIsEmpty() override;
  int32_t VriSetToBegin() override;
  int32_t VriSetToEnd() override;
  int32_t VriOpen() override;
  void VriClose() override;
  int32_t VriGetRecordCount() override;
  int32_t VriForceReread() override;
  int32_t VriAppendRecord(char* buffer) override;
  int32_t VriInsertRecord(char* buffer) override;
  int32_t VriDeleteRecord() override;
  int32_t VriInitRecord(char* buffer) override;
  int32_t VriPostRecord(char* buffer, uint8_t flag) override;
  uint16_t VriGetRecordSize() override;
  uint8_t VriGetCursorKind() override;
  int32_t VriGetRecord(char* buffer, int32_t& recordNumber) override;
  int32_t VriGetNextRecord(char* buffer, int32_t& recordNumber) override;
  int32_t VriGetPriorRecord(char* buffer, int32_t& recordNumber) override;
  int32_t VriGetFieldData(vcl::TField* field, char* buffer, uint8_t& isNull,
                          void* destination) override;
  int32_t VriSetFieldData(vcl::TField* field, char* buffer, const void* source) override;
  int32_t VriSetToRecNo(int32_t recordNumber) override;
  bool VriLocateRecord(const std::string& keyFields, const vcl::Variant& keyValues, bool move,
                       vcl::TLocateOptions options) override;
  uint16_t VriGetBookmarkSize() override;
  int32_t VriGotoBookmark(const char* bookmark) override;
  int32_t VriSetToBookmark(char* destination) override;
  void VriCompareBookmarks(const char* a, const char* b, int& result) override;

  // ---- Operations of this class, in slot order ---------------------------------------------
  // Selects the dataset's work area. On a closed table: engine error 1103 "Database is not
  // open [<name>.<context>]", the application is asked to terminate, and (when the error
  // handling returned) the operation ends with vcl::EAbort instead of touching another table.
  virtual void SelectDbf(std::string_view context);
  // The dataset's work area for the engine calls of context, left unselected: a closed table is
  // refused as SelectDbf refuses it; nullptr when the slot is empty (the designer's snapshot).
  WorkArea* DbfArea(std::string_view context);
  // DbfArea for engine command: an empty slot reports 215 for command, as the command does.
  WorkArea* DbfCommandArea(std::string_view context, std::string_view command);
  virtual void DoBeforeRestore();
  virtual void DoAfterRestore();
  virtual void SyncWorkArea();
  virtual bool MemoAsInteger();
  virtual void TableChanged();
  virtual void ResetSync();
  virtual bool OpenTable(const std::string& fileName) = 0;
  virtual void s_AppendWithLock() = 0;
  virtual void s_DeleteWithLock() = 0;
  virtual void s_RestoreWithLock() = 0;
  virtual void s_ReplaceWithLock() = 0;
  // The table stays open while the dataset is open (false only in the designer's snapshot).
  virtual bool IsLive();

  bool s_IsEmptyDbf();
  // Whether the record of the active row is marked deleted (its data area's flag byte).
  bool ActiveRecordDeleted();
  // Goes to record n when it exists, else after the last record; answers 0.
  int32_t SafeGo(int32_t n);
  // Reopens (open) or closes the table file in snapshot mode; nothing in live mode.
  void DirectOpenClose(bool open);
  // Shows the engine's current record after a direct engine operation (pending edits dropped).
  void ResyncFromEngine();
  // Edit state, and the active buffer written into the typed record.
  void PushToEngine();
  // The typed record read into the active buffer; the dataset is marked modified.
  void PullFromEngine();

  // ---- Record layout and conversion ----------------------------------------------------------
  uint16_t ComputeRecordSize();
  // The dataset's work area when numbers with decimals, wide integers and dates go through its
  // record buffer (live, on a file table); nullptr when only the typed record is at hand.
  WorkArea* RecordBufferArea();
  void ReadEngineRecord(char* buffer);
  // which = -1 writes every field, n only field n (the deleted flag in both cases). False after
  // the engine refused a value that does not fit its field (the record must not be written).
  bool WriteEngineRecord(char* buffer, int which);
  bool GetBufferField(vcl::TField* field, char* buffer, void* destination);
  void SetBufferField(vcl::TField* field, char* buffer, const void* source);

  // ---- Field definition lists ------------------------------------------------------------------
  // One "name, type, length, decimals" line; false for type X. vcl::ERangeError for a length or
  // decimals outside 0..255.
  bool ParseDbfField(std::string_view line, FieldInfo& definition);
  // Normalises a definition; warns when it had to change it.
  void FixFieldDef(FieldInfo& definition);
  // Creates the file DbfFileName from DbfFields; false when nothing was created.
  bool CreateFromDbfFields();
  // Rewrites DbfFields from the table open in wa (only while designing).
  void FillDbfFields(const WorkArea& wa);

  // ---- Framework hooks ---------------------------------------------------------------------
  void Post() override;

  // ---- Properties --------------------------------------------------------------------------
  vcl::TStrings& DbfFields() { return *dbfFields_; }
  void SetDbfFields(const vcl::TStrings& lines) { dbfFields_->Assign(lines); }
  void SetDbfFields(const std::vector<std::string>& lines);
  const std::string& DbfFileName() const { return dbfFileName_; }
  void SetDbfFileName(const std::string& name);
  bool ShowProgress() const { return showProgress_; }
  void SetShowProgress(bool show) { showProgress_ = show; }
  TVrTableLanguage TableLanguage() const { return tableLanguage_; }
  void SetTableLanguage(TVrTableLanguage language) { tableLanguage_ = language; }
  bool HideDeletedRecs() const { return hideDeletedRecs_; }
  void SetHideDeletedRecs(bool hide);
  vcl::TDataSetNotifyEvent BeforeRestore, AfterRestore;

  // ---- Memo texts of the record being edited -------------------------------------------------
  // A memo written through a stream waits here, by field number, until the record is posted: it
  // is stored then, before the record, and a memo that cannot be stored fails the post, which
  // leaves the record in edit with its text. Cancelling the edit forgets it.
  const std::string* PendingMemo(int fieldNo) const;
  void SetPendingMemo(int fieldNo, std::string text);

  // ---- State -------------------------------------------------------------------------------
  uint8_t WorkAreaNumber() const { return workArea_; }
  bool Designing() const { return designing_; }
  bool BeforeFirst() const { return beforeFirst_; }
  bool AfterLast() const { return afterLast_; }
  const TDbfFieldProps* Catalogue() const { return catalogue_.get(); }
  // Data-area offset of each field; entry n - 1 belongs to field n (0 for an unnamed field).
  const std::vector<uint16_t>& FieldOffsets() const { return fieldOffsets_; }

 protected:
  // Opens as the base does, then gives the number fields the range of their table field.
  void InternalOpen() override;
  void InternalInitFieldDefs() override;
  vcl::TFieldClass GetFieldClass(vcl::TFieldType type) override;
  void InternalCancel() override;
  vcl::TGetResult GetRecord(char* buffer, vcl::TGetMode mode, bool doCheck) override;

  bool OpenWorkArea(const std::string& fileName);
  void CloseWorkArea();
  // The open request of fileName in the dataset's table language.
  OpenRequest TableRequest(const std::string& fileName) const;

 private:
  // The data-area slot of a bound data field: offset and size; false when it has none.
  bool FieldSlot(const vcl::TField* field, uint16_t& offset, uint16_t& size) const;
  // Each bound number field without a range of its own takes the one its table field allows,
  // so that a value that does not fit is refused when it is set.
  void SetFieldRanges();
  // Stores the pending memos and puts their blocks into buffer; the engine's code of the first
  // that could not be stored (0 when all were).
  int32_t StorePendingMemos(char* buffer);

  uint8_t workArea_ = 0;
  uint16_t cachedRecordSize_ = 0;
  bool designing_ = false;
  bool beforeFirst_ = false;
  bool afterLast_ = false;
  std::unique_ptr<vcl::TStringList> dbfFields_;
  std::string dbfFileName_;
  bool showProgress_ = true;
  std::unique_ptr<TDbfFieldProps> catalogue_;
  TVrTableLanguage tableLanguage_ = tlOem;
  bool hideDeletedRecs_ = false;
  std::vector<uint16_t> fieldOffsets_;
  // The range SetFieldRanges gave each field, by field name (none: 0 to 0).
  std::map<std::string, std::pair<double, double>> givenRanges_;
  std::map<int, std::string> pendingMemos_;
};

}  // namespace vorel
