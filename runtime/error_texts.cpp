// The texts of the error codes: operating-system codes, run-time I/O and run-time error codes, and
// the engine's own codes, all in one 16-bit space.
#include <array>
#include <utility>

#include "runtime/vrcommon.h"

namespace vorel {
namespace {

using Entry = std::pair<uint16_t, const char*>;

// The array takes its size from the list, so a new text needs only a new entry. The lookup takes
// the first entry whose code matches, so the ascending order is for the reader, but a second entry
// with the same code would never be shown. Codes 150 to 161 repeat the texts of 19 to 30, shifted
// by 131: drive not ready is 21 as a system code and 152 as a run-time one. The gaps, such as 7
// and 37 to 49, read as undefined.
constexpr std::array kErrorTexts = {
    Entry{1, "Invalid DOS function code"},
    Entry{2, "File not found"},
    Entry{3, "Path not found"},
    Entry{4, "Too many open files"},
    Entry{5, "File access denied"},
    Entry{6, "Invalid file handle"},
    Entry{8, "Not enough memory"},
    Entry{9, "Memory block address invalid"},
    Entry{10, "Environment invalid"},
    Entry{11, "Format invalid"},
    Entry{12, "Invalid file access code"},
    Entry{13, "Data invalid"},
    Entry{14, "Unknown unit"},
    Entry{15, "Invalid drive number"},
    Entry{16, "Cannot remove current directory"},
    Entry{17, "Cannot rename across drives"},
    Entry{18, "Too many open files"},
    Entry{19, "Disk write-protected"},
    Entry{20, "Unknown unit"},
    Entry{21, "Drive not ready"},
    Entry{22, "Unknown command"},
    Entry{23, "CRC error in data"},
    Entry{24, "Bad drive request structure length"},
    Entry{25, "Disk seek error"},
    Entry{26, "Unknown media type"},
    Entry{27, "Disk sector not found"},
    Entry{28, "Printer out of paper"},
    Entry{29, "Device write fault"},
    Entry{30, "Device read fault"},
    Entry{31, "General failure"},
    Entry{32, "File sharing violation"},
    Entry{33, "File lock violation"},
    Entry{34, "Disk change invalid"},
    Entry{35, "File Control Block unavailable"},
    Entry{36, "File sharing buffer overflow"},
    Entry{50, "Unsupported network request"},
    Entry{51, "Remote machine not listening"},
    Entry{52, "Duplicate name on network"},
    Entry{53, "Network name not found"},
    Entry{54, "Network busy"},
    Entry{55, "Device no longer exists on network"},
    Entry{56, "Net-Bios command limit exceeded"},
    Entry{57, "Error in network adapter hardware"},
    Entry{58, "Incorrect response from network"},
    Entry{59, "Unexpected network error"},
    Entry{60, "Remote adapter incompatible"},
    Entry{100, "Disk read error"},
    Entry{101, "Disk write error (probable cause: Disk Full)."},
    Entry{102, "File not assigned"},
    Entry{103, "File not open"},
    Entry{104, "File not open for input"},
    Entry{105, "File not open for output"},
    Entry{106, "Invalid numeric format"},
    Entry{150, "Disk write-protected"},
    Entry{151, "Unknown unit"},
    Entry{152, "Drive not ready"},
    Entry{153, "Unknown command"},
    Entry{154, "CRC error in data"},
    Entry{155, "Bad drive request structure length"},
    Entry{156, "Disk seek error"},
    Entry{157, "Unknown media type"},
    Entry{158, "Disk sector not found"},
    Entry{159, "Printer out of paper"},
    Entry{160, "Device write fault"},
    Entry{161, "Device read fault"},
    Entry{162, "File sharing violation"},
    Entry{200, "Division by zero error"},
    Entry{201, "Range check error"},
    Entry{202, "Stack overflow error"},
    Entry{203, "Heap overflow error"},
    Entry{204, "Invalid pointer operation"},
    Entry{205, "Floating point overflow"},
    Entry{206, "Floating point underflow"},
    Entry{207, "Invalid floating point operation"},
    Entry{208, "Overlay-manager not installed"},
    Entry{209, "Overlay file read error"},
    Entry{210, "Not a dBASE data file"},
    Entry{211, "Invalid database field type encountered"},
    Entry{212, "Request beyond range"},
    Entry{213, "End of file found unexpectedly"},
    Entry{214, "File already in use"},
    Entry{215, "No database in use"},
    Entry{216, "GP Fault"},
    Entry{217, "Insufficient memory"},
    Entry{218, "Invalid pointer specified"},
    Entry{219, "Cannot duplicate file handle"},
    Entry{220, "Invalid parameter"},
    Entry{221, "Index file not open"},
    Entry{222, "Corrupted index file"},
    Entry{223, "Index version mismatch"},
    Entry{224, "Cyclical relationship detected"},
    Entry{225, "Exclusive Use() required"},
    Entry{226, "BROWSE not active"},
    Entry{227, "Insufficient disk space "},
    Entry{228, "Unbalanced Push/Pop operation "},
    Entry{229, "dBASE IV memo files not supported"},
    Entry{230, "No dBASE memory variables loaded"},
    Entry{231, "Screen library not open"},
    Entry{239, "Missing colon in time"},
    Entry{240, "Non-numeric character in time"},
    Entry{241, "Invalid time specified"},
    Entry{242, "Negative time specified"},
    Entry{243, "TimeDiff result negative"},
    Entry{254, "Vorel internal error"},
    Entry{266, "Invalid size"},
    Entry{1003, "Invalid memo address"},
    Entry{1004, "Disk full"},
    Entry{1005, "Memo file write error"},
    Entry{1007, "Memo file is already open"},
    Entry{1012, "Insufficient disk space to pack memo file"},
    Entry{1017, "Cannot lock memo file"},
    Entry{1018, "Cannot unlock memo file"},
    Entry{1019, "Invalid memo operation: database not open or no memo field in database"},
    Entry{1100, "Not a valid operation on Linked List"},
    Entry{1101, "Virtual File Manager Unit not Linked in"},
    Entry{1102, "Virtual File Memory Management Error"},
    Entry{1103, "Invalid Operation "},
    Entry{1200, "Record not locked"},
    Entry{1201, "File not locked"},
    Entry{1202,
          "Semaphore file error. Possible solutions: log into network or load SHARE.EXE before "
          "running Windows"},
    Entry{1300, "File format not supported"},
};

}  // namespace

// Gives the bare text without the number, and has an answer for every 16-bit code, so callers need
// no check for an empty result. Code 0 has no entry and would read as undefined here; ErrorText
// filters it out beforehand.
std::string ErrorTableText(uint16_t code) {
  // One text serves the whole range, both ends included, so its codes have no entries of their
  // own. The test comes before the table, which means an entry added for a code from 1203 to 1299
  // would never be reached. The neighbours 1202 and 1300 fall outside and are found in the table.
  if (code >= ErrorCode::FirstNetworkError && code <= ErrorCode::LastNetworkError)
    return "Network Error";
  // A plain scan from the top is enough for a short list that is read when a message is built. The
  // texts are string constants, and returning one copies it into a new string.
  for (const auto& [entryCode, text] : kErrorTexts)
    if (entryCode == code) return text;
  // Expression errors such as 351 end here by design, since they have no entry. The reader then
  // learns the cause from the context message that was passed to SetError along with the code.
  return "Undefined error";
}

// Builds the first line of an error report; HandleError and LastErrorText add a line break and the
// context message. Code 5 gives "Error # 5 (File access denied)".
std::string ErrorText(uint16_t code) {
  // Zero means no error, so the result is empty; without this test it would read "Error # 0
  // (Undefined error)".
  if (code == 0) return {};
  // The table text goes in unchanged, including the trailing space that a few entries have, so
  // code 227 shows a space before the closing parenthesis. No length limit applies here; Halt cuts
  // the full text to fit its message box.
  return "Error # " + std::to_string(code) + " (" + ErrorTableText(code) + ")";
}

}  // namespace vorel
