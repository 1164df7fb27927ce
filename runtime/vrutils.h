#pragma once
// Small routines shared by the engine: character and string functions, number text in the
// engine's decimal notation, file tests and deletion, free disk space, unique temporary files.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"

namespace vorel {

// ---- Strings (ANSI) --------------------------------------------------------------------------

std::string AnsiUpper(std::string_view s);
// True when s is not empty and starts with a letter.
bool IsAlphaFirst(std::string_view s);
char UpCaseChar(char c);
char LoCaseChar(char c);
// A one-character pattern counts equal characters; a longer one non-overlapping occurrences
// from the left; 0 when either text is empty.
int32_t CountOccurrences(std::string_view pattern, std::string_view s);
// 1-based position of the n-th occurrence (a negative n counts from the end); 0 when there are
// fewer occurrences or an argument is empty.
int32_t NthPos(int32_t n, std::string_view pattern, std::string_view s);
std::string RepeatChar(char c, int32_t n);
// Remove trailing or leading characters with codes 32 or below.
std::string TrimEnd(std::string_view s);
std::string TrimStart(std::string_view s);
std::string IifStr(bool flag, std::string_view a, std::string_view b);
// Upper-cases s, deletes every occurrence of word not followed by a digit, "\", "_" or a letter,
// trims s at both ends; true when something was deleted.
bool RemoveWord(std::string_view word, std::string& s);

// ---- Numbers as text (the engine's decimal point and thousands separator) --------------------

// Decimal text of n right-aligned in width (never cut).
std::string StrInt(int32_t n, int32_t width);
// Fixed-point text with the given decimals, right-aligned in width; halves round away from zero.
std::string StrNum(double x, int32_t width, int32_t decimals);
// The fixed-point text of x as tables store it: "." as point whatever the engine's or the C
// library's setting, halves away from zero, right-aligned in width (0: no padding; never cut).
std::string StoredNumberText(double x, int32_t decimals, int32_t width = 0);
// A 16-bit integer read from typed text; clamped to -32768 .. 32767, 0 for empty text.
int16_t ValInt16(std::string_view s);
// Normalises typed number text in place to digits, one leading "-" and "." as decimal point.
void CleanNumText(std::string& s);
// The integer part of typed number text; clamped to the 32-bit range.
int32_t ValIntPart(std::string_view s);

// ---- Files -----------------------------------------------------------------------------------

// The path with each component replaced by its short name (here the long name); empty when a
// component is not found.
std::string ShortPathName(std::string_view path);
// Modification date and time of an open file, packed as a DOS date-time; 0 on failure (the
// platform's code is kept in LastIoError).
int32_t FileDateOf(const platform::PlatformFile& file);
// True when the file exists and was last modified today.
bool FileIsToday(std::string_view name);
// Deletes a file nobody else has open; the platform's code (0 = deleted).
uint16_t EraseFile(std::string_view name);
// Deletes one file or every file matching a wildcard pattern; failures go through SetError.
void EraseFiles(std::string_view pattern);
// The files the last EraseFiles call could not delete.
const std::vector<std::string>& EraseFailures();
// Free space in KBytes of the file system of path; 2147483647 when it cannot be asked.
int32_t DiskFreeKB(std::string_view path);
// DiskFreeKB of a drive number (1 = A, 2 = B, ...); 0 is the current drive.
int32_t DriveFreeKB(uint8_t drive);
// Creates a new empty file in the temporary directory and returns its full name ("" on failure).
std::string UniqueFilename();

}  // namespace vorel
