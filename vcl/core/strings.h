#pragma once
// TStrings, the abstract list of text lines, and TStringList, the list that holds them.
#include <string>
#include <string_view>
#include <vector>

#include "vcl/core/component.h"

namespace vcl {

class TStrings : public TObject {
 public:
  virtual int Count() const = 0;
  // Raises EListError "List index out of bounds (%d)" for an index outside 0..Count-1.
  virtual std::string Get(int index) const = 0;
  virtual void Put(int index, const std::string& text);
  virtual void Insert(int index, const std::string& text) = 0;
  virtual void Delete(int index) = 0;
  virtual void Clear() = 0;

  std::string operator[](int index) const { return Get(index); }
  int Add(const std::string& text);
  void AddStrings(const TStrings& other);
  // Replaces the lines by those of other.
  virtual void Assign(const TStrings& other);
  // The first line equal to text ignoring case, or -1.
  int IndexOf(std::string_view text) const;
  bool Equals(const TStrings& other) const;

  // The lines, each ended by a line feed.
  std::string Text() const;
  // Splits at CR LF, LF or CR; a final line break adds no empty line.
  void SetText(std::string_view text);

  // Groups changes so that observers hear about them once.
  void BeginUpdate();
  void EndUpdate();

 protected:
  virtual void SetUpdateState(bool updating);
  int UpdateCount() const { return updateCount_; }

 private:
  int updateCount_ = 0;
};

class TStringList : public TStrings {
 public:
  TStringList() = default;
  TStringList(std::initializer_list<std::string> lines);

  int Count() const override { return static_cast<int>(items_.size()); }
  std::string Get(int index) const override;
  void Put(int index, const std::string& text) override;
  void Insert(int index, const std::string& text) override;
  void Delete(int index) override;
  void Clear() override;

  // Before and after each change (once per BeginUpdate/EndUpdate group).
  TNotifyEvent OnChanging;
  TNotifyEvent OnChange;

 protected:
  void SetUpdateState(bool updating) override;

 private:
  void CheckIndex(int index, int limit) const;
  void Changing();
  void Changed();

  std::vector<std::string> items_;
};

}  // namespace vcl
