/*
 * Switches the whole process to a named locale while an object lives, building the locale data
 * with localedef first. The constructor saves LOCPATH and LC_ALL before changing them, and the
 * destructor puts them back.
 */
#include "tests/support/user_locale.h"

#include <clocale>
#include <cstdlib>

namespace vorel::test {

namespace {

std::optional<std::string> Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

// A variable that was not set is removed again, which differs from setting it to empty text.
void Restore(const char* name, const std::optional<std::string>& value) {
  if (value)
    ::setenv(name, value->c_str(), 1);
  else
    ::unsetenv(name);
}

// localedef -i de_DE -f UTF-8 dir/de_DE.UTF-8; true when the locale's number part is there.
bool Generate(const std::filesystem::path& dir, const std::string& name) {
  const size_t dot = name.find('.');
  if (dot == std::string::npos) return false;
  const std::filesystem::path target = dir / name;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  const std::string command = "localedef -i " + name.substr(0, dot) + " -f " +
                              name.substr(dot + 1) + " '" + target.string() + "' >/dev/null 2>&1";
  (void)std::system(command.c_str());  // warnings give a non-zero status with a usable locale
  return std::filesystem::exists(target / "LC_NUMERIC");
}

}  // namespace

UserLocale::UserLocale(const std::filesystem::path& dir, const std::string& name)
    : savedLocPath_(Environment("LOCPATH")), savedLcAll_(Environment("LC_ALL")) {
  // "C" is built in and needs no generating. When generating fails, the environment is left
  // untouched.
  if (name != "C" && !Generate(dir, name)) return;
  ::setenv("LOCPATH", dir.c_str(), 1);
  ::setenv("LC_ALL", name.c_str(), 1);
  // The empty name makes setlocale read the variables just set, so they must come first.
  active_ = std::setlocale(LC_ALL, "") != nullptr;
}

UserLocale::~UserLocale() {
  // Returns to the "C" locale, whatever was in force before.
  std::setlocale(LC_ALL, "C");
  Restore("LOCPATH", savedLocPath_);
  Restore("LC_ALL", savedLcAll_);
}

std::string UserLocale::DecimalPoint() const {
  return std::localeconv()->decimal_point;
}

}  // namespace vorel::test
