#pragma once
// The C library's locale as a program gets it that calls setlocale(LC_ALL, "") (as Qt does)
// under a user's locale. Locales other than C are generated with localedef into a directory of
// their own and found through LOCPATH, so nothing depends on what the system has installed.
#include <filesystem>
#include <optional>
#include <string>

namespace vorel::test {

class UserLocale {
 public:
  // Generates name ("de_DE.UTF-8": language, territory and charset) under dir unless it is "C",
  // then sets LOCPATH and LC_ALL and runs setlocale(LC_ALL, ""). Everything is put back on
  // destruction.
  UserLocale(const std::filesystem::path& dir, const std::string& name);
  ~UserLocale();
  UserLocale(const UserLocale&) = delete;
  UserLocale& operator=(const UserLocale&) = delete;

  // Whether setlocale accepted the locale.
  bool Active() const { return active_; }
  // The C library's decimal point now (localeconv).
  std::string DecimalPoint() const;

 private:
  std::optional<std::string> savedLocPath_, savedLcAll_;
  bool active_ = false;
};

}  // namespace vorel::test
