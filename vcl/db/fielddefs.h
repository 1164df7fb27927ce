#pragma once
// Field definitions (what the dataset's table holds) and the dataset's list of field objects.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vcl/db/dbtypes.h"

namespace vcl {

// Creates a field object of one class, owned by owner (or by the caller when owner is null).
using TFieldClass = TField* (*)(TComponent* owner);
template <typename F>
TField* CreateFieldOfClass(TComponent* owner) {
  return new F(owner);
}
// The framework's field class for a data type; nullptr for ftUnknown and ftTime.
TFieldClass DefaultFieldClass(TFieldType type);

class TFieldDefs;

class TFieldDef {
 public:
  TFieldDef(TFieldDefs* owner, std::string name, TFieldType type, int size, bool required,
            int fieldNo);

  const std::string& Name() const { return name_; }
  TFieldType DataType() const { return dataType_; }
  int Size() const { return size_; }
  bool Required() const { return required_; }
  int FieldNo() const { return fieldNo_; }
  // The class the dataset chooses for the data type.
  TFieldClass FieldClass() const;
  // Creates and sets up a field of that class on the dataset: name, size, required flag.
  // EDatabaseError "Field '%s' is of an unknown type" when no class serves the type.
  TField* CreateField(TComponent* owner) const;

 private:
  TFieldDefs* owner_;
  std::string name_;
  TFieldType dataType_;
  int size_;
  bool required_;
  int fieldNo_;
};

class TFieldDefs {
 public:
  explicit TFieldDefs(TDataSet* dataSet) : dataSet_(dataSet) {}

  TDataSet* DataSet() const { return dataSet_; }
  // fieldNo -1 numbers the definition Count() + 1. EDatabaseError for a duplicate name.
  TFieldDef& Add(const std::string& name, TFieldType type, int size = 0, bool required = false,
                 int fieldNo = -1);
  void Clear();
  int Count() const { return static_cast<int>(items_.size()); }
  TFieldDef& operator[](int index) const;
  // -1 when absent (names compare ignoring case).
  int IndexOf(const std::string& name) const;
  // EDatabaseError "Field '%s' not found" when absent.
  TFieldDef& Find(const std::string& name) const;

  // Reads the definitions from the dataset when they are not up to date: through the open
  // cursor, or by opening the cursor for information only.
  void Update();
  bool Updated() const { return updated_; }
  void SetUpdated(bool updated) { updated_ = updated; }

 private:
  TDataSet* dataSet_;
  std::vector<std::unique_ptr<TFieldDef>> items_;
  bool updated_ = false;
};

// The field objects of a dataset, in column order. The list does not own them: a field belongs
// to its owner component; the dataset destroys its fields when it is destroyed.
class TFields {
 public:
  explicit TFields(TDataSet* dataSet) : dataSet_(dataSet) {}

  int Count() const { return static_cast<int>(items_.size()); }
  TField* operator[](int index) const;
  // nullptr when absent (names compare ignoring case).
  TField* FindField(const std::string& name) const;
  // EDatabaseError "Field '%s' not found".
  TField& FieldByName(const std::string& name) const;
  // The field bound to a field definition number, or nullptr.
  TField* FieldByNumber(int fieldNo) const;
  int IndexOf(const TField* field) const;

  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  friend class TField;
  friend class TDataSet;
  void Add(TField* field);
  void Remove(TField* field);

  TDataSet* dataSet_;
  std::vector<TField*> items_;
};

}  // namespace vcl
