// TVrFileDataSet's searches by key on the controlling order, and the locate request that uses
// them when the order is built from the located field.
#include <string>

#include "components/components_internal.h"
#include "components/uvrfds.h"
#include "indexes/vrndx.h"
#include "runtime/vrcommon.h"
#include "runtime/vrutils.h"
#include "tables/plugin.h"

namespace vorel {

namespace {

constexpr size_t MaxFindKey = 100;
constexpr size_t MaxLocateText = 255;

// Puts a setting back however the search ends.
class ExactMatchScope {
 public:
  explicit ExactMatchScope(bool on) : previous_(ExactMatch) { ExactMatch = on || previous_; }
  ~ExactMatchScope() { ExactMatch = previous_; }
  ExactMatchScope(const ExactMatchScope&) = delete;
  ExactMatchScope& operator=(const ExactMatchScope&) = delete;

 private:
  bool previous_;
};

}  // namespace

bool TVrFileDataSet::FindKey(const char* context, const std::string& key, bool exact) {
  const WorkArea* wa = DbfArea(context);
  if (!wa) return false;
  bool found = false;
  {
    const AreaSelection area(*wa);
    const ExactMatchScope match(exact);
    vorel::Find(std::string_view(key).substr(0, std::min(key.size(), MaxFindKey)));
    found = IndexFound;
  }
  AfterFind();
  IndexFound = found;
  return found;
}

bool TVrFileDataSet::Find(const std::string& key) {
  return FindKey("Find", key, false);
}

bool TVrFileDataSet::FindExact(const std::string& key) {
  return FindKey("FindExact", key, true);
}

bool TVrFileDataSet::Locate(const std::string& keyFields, const vcl::Variant& keyValues,
                            vcl::TLocateOptions options) {
  const WorkArea* wa = DbfArea("Locate");
  if (!wa || !OrderIsActive(*wa) || keyValues.IsArray() || keyFields.find(';') != std::string::npos)
    return TVrCDataSet::Locate(keyFields, keyValues, options);
  // A key search finds what a field-by-field search would only when the key is the field
  // itself, or its upper-case form for a search that ignores case.
  const bool ignoreCase = options.Contains(vcl::loCaseInsensitive);
  std::string key;
  {
    const AreaSelection area(*wa);
    key = AnsiUpper(TrimBoth(ControllingKeyText()));
  }
  const std::string field = AnsiUpper(TrimBoth(keyFields));
  if (field.empty() || key != (ignoreCase ? "UPPER(" + field + ")" : field))
    return TVrCDataSet::Locate(keyFields, keyValues, options);
  CheckBrowseMode();
  std::string text = vcl::VarToStr(keyValues).substr(0, MaxLocateText);
  if (ignoreCase) text = AnsiUpper(text);
  return options.Contains(vcl::loPartialKey) ? Find(text) : FindExact(text);
}

}  // namespace vorel
