// vorel create: a new, empty table from field definitions or from another table's fields, made
// under a name of its own and renamed into place.
#include <cstdio>

#include "cli/rewrite.h"
#include "runtime/vrcommon.h"

namespace vorel::cli {
namespace {

struct CreateOptions {
  std::string file;
  std::string fields;
  std::string like;
  int version = 4;
  std::string memo = "dbt";
  uint16_t codepage = 0;
};

int RunCreate(const CreateOptions& create) {
  if (create.fields.empty() == create.like.empty())
    throw ToolError("give either --fields or --like");
  std::vector<FieldInfo> fields;
  uint8_t driver = create.codepage != 0 ? LanguageDriverOf(create.codepage) : 0;
  if (!create.like.empty()) {
    TableOptions like{create.like};
    OpenTable other(like, TableAccess::Read);
    fields = other.Fields();
    if (create.codepage == 0) driver = other.File().header.bytes[LanguageDriverOffset];
  } else {
    fields = ParseFieldList(create.fields, "--fields");
  }
  const std::string path = DefaultExtension(create.file, "DBF");
  CreateTableAt(path, fields, MemoTypeFor(create.version, create.memo), driver, "create");
  std::printf("%s: created with %s\n", path.c_str(),
              Counted(static_cast<int64_t>(fields.size()), "field").c_str());
  return ExitStatus::Success;
}

}  // namespace

void AddCreateCommand(CLI::App& app, CommandAction& action) {
  static CreateOptions create;
  CLI::App* command = app.add_subcommand("create", "Create an empty table");
  command->add_option("FILE", create.file, "The new table (.dbf)")->required();
  command->add_option("--fields", create.fields,
                      "Field definitions: \"TITLE C 20, YEAR N 4, PRICE N 8 2, NOTES M\"");
  command->add_option("--like", create.like, "Take the fields of this table");
  command->add_option("--version", create.version, "dBASE III, IV or 7 header")
      ->check(CLI::IsMember({3, 4, 7}))
      ->capture_default_str();
  command->add_option("--memo", create.memo, "Memo file kind")
      ->check(CLI::IsMember({"dbt", "fpt"}))
      ->capture_default_str();
  // Every page the tool reads that a language-driver byte names (UTF-8 has none).
  std::vector<uint16_t> pages = ReadablePages();
  std::erase(pages, uint16_t{65001});
  command->add_option("--codepage", create.codepage, "Code page named in the header")
      ->check(CLI::IsMember(pages));
  command->callback([&action] { action = [] { return RunCreate(create); }; });
}

}  // namespace vorel::cli
