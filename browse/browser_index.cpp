// Building the production index from the browser: the tags typed in the dialog join the tags
// the index already has (a tag of the same name is replaced after asking), built with the table
// open exclusively, the header's production-index flag set. Every failure is shown.
#include <algorithm>
#include <memory>

#include "browse/browser_form.h"
#include "components/ui/index_build_window.h"
#include "expressions/vrparser.h"
#include "platform/errors.h"
#include "platform/file.h"
#include "platform/ui.h"
#include "runtime/vrcommon.h"
#include "vcl/core/exception.h"
#include "vcl/core/sysutils.h"
#include "vcl/forms/application.h"

namespace browse {

namespace {

constexpr size_t MaxTagName = 10;
constexpr uint32_t StepsPerTag = 100;

std::string AsciiUpper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// The dialog's lines as tags, through the components' reading of an IndexList; a name longer
// than a tag name can be is refused rather than cut.
std::vector<vorel::TagDefinition> ParseTags(vorel::TVrDbf& table,
                                            const std::vector<std::string>& lines) {
  bool anyTag = false;
  for (size_t i = 0; i < lines.size(); i += 2) anyTag = anyTag || !lines[i].empty();
  if (!anyTag)
    throw vcl::Exception("No tag to build: type a tag line (NAME,F,F,key) and a FOR line");
  for (size_t i = 0; i < lines.size(); i += 2) {
    const std::string name = lines[i].substr(0, lines[i].find(','));
    if (name.size() > MaxTagName)
      throw vcl::Exception("The tag name " + name + " is longer than 10 characters");
  }
  table.IndexList().Clear();
  for (const std::string& line : lines) table.IndexList().Add(line);
  std::vector<uint8_t> encoded;
  vcl::TryFinally([&] { encoded = table.MakeTagList(); }, [&] { table.IndexList().Clear(); });
  std::vector<vorel::TagDefinition> tags;
  for (size_t at = 0; at + vorel::TagDefinitionSize <= encoded.size();
       at += vorel::TagDefinitionSize) {
    vorel::TagDefinition tag = vorel::DecodeTagDefinition(encoded.data() + at);
    if (tag.name.empty()) break;
    tag.name = AsciiUpper(tag.name);
    tags.push_back(std::move(tag));
  }
  return tags;
}

// A key or condition that does not compile is reported before the index file is touched.
void CheckExpressions(const vorel::TagDefinition& tag) {
  for (const std::string* text : {&tag.keyExpression, &tag.forCondition}) {
    if (text->empty()) continue;
    vorel::CompiledExpr* expression = nullptr;
    try {
      expression = vorel::AssignExpr(*text);
    } catch (const std::exception& error) {
      throw vcl::Exception("Tag " + tag.name + ": " + *text + ": " + error.what());
    }
    if (!expression)
      throw vcl::Exception("Tag " + tag.name + ": the expression does not compile: " + *text);
    const char type = expression->resultType;
    vorel::FreeExpr(expression);
    if (text == &tag.keyExpression && type != 'C' && type != 'N' && type != 'D')
      throw vcl::Exception("Tag " + tag.name + ": a key is text, a number or a date: " + *text);
    if (text == &tag.forCondition && type != 'L')
      throw vcl::Exception("Tag " + tag.name + ": the FOR condition is not logical: " + *text);
  }
}

std::string JoinNames(const std::vector<std::string>& names) {
  std::string joined;
  for (const std::string& name : names) joined += (joined.empty() ? "" : ", ") + name;
  return joined;
}

}  // namespace

void TBrowserForm::BuildIndex(const std::vector<std::string>& indexList) {
  if (!table_ || !table_->Active()) return;
  const std::string indexName = vorel::ForceExtension(table_->DbfFileName(), "MDX");
  bool build = false;
  std::vector<vorel::TagDefinition> tags;
  Guarded([&] {
    table_->CheckBrowseMode();
    if (table_->ReadOnly()) throw vcl::Exception("The table is open read-only: no index is built");
    const std::vector<vorel::TagDefinition> added = ParseTags(*table_, indexList);
    table_->SelectDbf("BuildIndex");
    for (const vorel::TagDefinition& tag : added) CheckExpressions(tag);
    tags = vorel::ReadTagDefinitions(indexName);
    if (tags.empty() && vorel::platform::FileExists(indexName))
      throw vcl::Exception("The index " + indexName +
                           " cannot be read, and building would lose its tags: mend it first "
                           "(vorel check --repair or vorel reindex)");
    std::vector<std::string> replaced;
    for (const vorel::TagDefinition& tag : added) {
      const auto same = std::find_if(tags.begin(), tags.end(), [&](const auto& old) {
        return AsciiUpper(old.name) == tag.name;
      });
      if (same == tags.end()) {
        tags.push_back(tag);
      } else {
        if (std::find(replaced.begin(), replaced.end(), same->name) == replaced.end())
          replaced.push_back(same->name);
        *same = tag;
      }
    }
    build =
        replaced.empty() ||
        vorel::platform::ShowMessageBox(
            "The index already has the tag" + std::string(replaced.size() > 1 ? "s " : " ") +
                JoinNames(replaced) + ". Replace " + (replaced.size() > 1 ? "them" : "it") + "?",
            "Build index", vorel::platform::MessageIcon::Question,
            vorel::platform::MessageButtons::YesNo) == vorel::platform::MessageResult::Yes;
  });
  if (!build) return;
  table_->Close();
  Guarded([&] { BuildTagsExclusively(tags, indexName); });
  // Open again as before (shared), with the index the header names.
  if (table_->Active()) table_->Close();
  table_->SetExclusive(false);
  Guarded([this] { OpenDataset(); });
  if (!table_->Active()) {
    CloseTable();
    return;
  }
  Guarded([this] { FillOrders(); });
  RecordMoved();
}

// Nobody else may use the table while its index file is replaced.
void TBrowserForm::BuildTagsExclusively(const std::vector<vorel::TagDefinition>& tags,
                                        const std::string& indexName) {
  table_->SetExclusive(true);
  try {
    table_->Open();
  } catch (const vorel::EVorelError&) {
    if (vorel::LastError != vorel::platform::DosError::SharingViolation) throw;
    throw vcl::Exception("The index " + indexName +
                         " is not built: another program has the table open, and building "
                         "needs it alone");
  }
  table_->SelectDbf("BuildIndex");
  vorel::CloseIndex();
  std::vector<std::string> names;
  for (const vorel::TagDefinition& tag : tags) names.push_back(tag.name);
  bool built = false;
  {
    std::unique_ptr<vorel::TIndexBuildWindow> window;
    if (table_->ShowProgress())
      window = std::make_unique<vorel::TIndexBuildWindow>(nullptr, "Indexing " + indexName + "...",
                                                          names, StepsPerTag);
    vcl::TryFinally(
        [&] {
          if (window) vorel::SetIndexProgress([&window] { window->Step(); }, StepsPerTag);
          built = vorel::MakeIndex(tags, indexName);
        },
        [] { vorel::SetIndexProgress(nullptr, 0); });
  }
  if (!built || vorel::LastError != 0) {
    const std::string why = vorel::LastErrorText();
    throw vcl::Exception("The index " + indexName + " was not built" +
                         (why.empty() ? std::string() : ": " + why));
  }
  // Other programs, and the next open, take the index only when the header names it.
  vorel::SetProductionIndexFlag(true);
  std::vector<std::string> inFile;
  for (const vorel::TagDefinition& tag : vorel::ReadTagDefinitions(indexName))
    inFile.push_back(tag.name);
  if (inFile != names)
    throw vcl::Exception("The index " + indexName + " holds the tags " + JoinNames(inFile) +
                         " instead of " + JoinNames(names));
  table_->Close();
}

void TBrowserForm::ShowIndexDialog() {
  if (!IndexDialog) IndexDialog = new TIndexDialog(this, *this);
  IndexDialog->Show();
}

// ---- The IndexList dialog --------------------------------------------------------------------

TIndexDialog::TIndexDialog(vcl::TComponent* owner, TBrowserForm& browser)
    : TForm(owner), browser_(browser) {
  SetCaption("Build production index");
  SetBounds(160, 160, 420, 240);
  BuildButton = new vcl::TButton(this);
  BuildButton->SetParent(this);
  BuildButton->SetCaption("Build");
  BuildButton->SetAlign(vcl::TAlign::alBottom);
  BuildButton->OnClick = [this](vcl::TObject&) {
    const std::vector<std::string> lines = Lines->Lines();
    Hide();
    browser_.BuildIndex(lines);
  };
  Lines = new vcl::TMemo(this);
  Lines->SetParent(this);
  Lines->SetAlign(vcl::TAlign::alClient);
  Lines->SetText("NAME,F,F,UPPER(field)\r\n\r\n");
}

}  // namespace browse
