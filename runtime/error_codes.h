#pragma once
// The engine's error codes by name, one constant for each entry of the message table
// (error_texts.cpp). Operating-system codes 1..60 are platform::DosError; these are the run-time
// I/O and error codes and the engine's own. Layers that add codes (expressions, memos) add their
// names here, beside the table that holds their texts.
#include <cstdint>
#include <string>

namespace vorel::ErrorCode {

// Run-time I/O codes.
constexpr uint16_t DiskRead = 100;
constexpr uint16_t DiskWrite = 101;
constexpr uint16_t FileNotAssigned = 102;
constexpr uint16_t FileNotOpen = 103;
constexpr uint16_t FileNotOpenForInput = 104;
constexpr uint16_t FileNotOpenForOutput = 105;
constexpr uint16_t InvalidNumericFormat = 106;
// Critical errors as the run-time library reports them (150 + DOS code - 19).
constexpr uint16_t CriticalWriteProtected = 150;
constexpr uint16_t CriticalSharingViolation = 162;

// Run-time errors.
constexpr uint16_t DivisionByZero = 200;
constexpr uint16_t RangeCheck = 201;
constexpr uint16_t StackOverflow = 202;
constexpr uint16_t HeapOverflow = 203;
constexpr uint16_t InvalidPointerOperation = 204;
constexpr uint16_t FloatingPointOverflow = 205;
constexpr uint16_t FloatingPointUnderflow = 206;
constexpr uint16_t InvalidFloatingPointOperation = 207;

// The engine's own codes.
constexpr uint16_t NotADbaseFile = 210;
constexpr uint16_t InvalidFieldType = 211;
constexpr uint16_t RequestBeyondRange = 212;
constexpr uint16_t UnexpectedEndOfFile = 213;
constexpr uint16_t FileAlreadyInUse = 214;
constexpr uint16_t NoDatabaseInUse = 215;
constexpr uint16_t GPFault = 216;
constexpr uint16_t InsufficientMemory = 217;
constexpr uint16_t InvalidPointer = 218;
constexpr uint16_t CannotDuplicateHandle = 219;
constexpr uint16_t InvalidParameter = 220;
constexpr uint16_t IndexFileNotOpen = 221;
constexpr uint16_t CorruptedIndexFile = 222;
constexpr uint16_t IndexVersionMismatch = 223;
constexpr uint16_t CyclicalRelationship = 224;
constexpr uint16_t ExclusiveUseRequired = 225;
constexpr uint16_t BrowseNotActive = 226;
constexpr uint16_t InsufficientDiskSpace = 227;
constexpr uint16_t UnbalancedPushPop = 228;
constexpr uint16_t Dbase4MemoNotSupported = 229;
constexpr uint16_t NoMemoryVariables = 230;
constexpr uint16_t ScreenLibraryNotOpen = 231;
constexpr uint16_t MissingColonInTime = 239;
constexpr uint16_t NonNumericInTime = 240;
constexpr uint16_t InvalidTime = 241;
constexpr uint16_t NegativeTime = 242;
constexpr uint16_t TimeDiffNegative = 243;
constexpr uint16_t InternalError = 254;
constexpr uint16_t InvalidSize = 266;

// Expressions (no table text: they read "Undefined error"; the message says what failed).
constexpr uint16_t FirstExpressionError = 350;
constexpr uint16_t ExpressionError = 351;         // syntax, type mismatch, parser stack overflow
constexpr uint16_t ExpressionFieldUnbound = 352;  // the compiled field is gone from its area
constexpr uint16_t WorkingPoolOverflow = 354;
constexpr uint16_t UnknownDataType = 356;
constexpr uint16_t EvaluationDivideByZero = 358;
constexpr uint16_t EmptyExpression = 359;
constexpr uint16_t KeyExpressionTooLong = 360;
constexpr uint16_t KeyOfInvalidType = 361;
constexpr uint16_t ConditionNotLogical = 362;
constexpr uint16_t LastExpressionError = 363;

// Memo files.
constexpr uint16_t InvalidMemoAddress = 1003;
constexpr uint16_t DiskFull = 1004;
constexpr uint16_t MemoWriteError = 1005;
constexpr uint16_t MemoFileAlreadyOpen = 1007;
constexpr uint16_t NoSpaceToPackMemo = 1012;
constexpr uint16_t CannotLockMemo = 1017;
constexpr uint16_t CannotUnlockMemo = 1018;
constexpr uint16_t InvalidMemoOperation = 1019;

// Virtual tables.
constexpr uint16_t InvalidListOperation = 1100;
constexpr uint16_t VirtualManagerMissing = 1101;
constexpr uint16_t VirtualMemoryError = 1102;
constexpr uint16_t InvalidOperation = 1103;

// Network.
constexpr uint16_t RecordNotLocked = 1200;
constexpr uint16_t FileNotLocked = 1201;
constexpr uint16_t SemaphoreFileError = 1202;
constexpr uint16_t FirstNetworkError = 1203;  // 1203..1299 read "Network Error"
constexpr uint16_t LastNetworkError = 1299;
constexpr uint16_t FormatNotSupported = 1300;

}  // namespace vorel::ErrorCode

namespace vorel {

// The name of an error code as the constants above (or platform::DosError) spell it:
// "FileNotFound" for 2; "NetworkError" and "ExpressionError" for those ranges, else "Error<n>".
std::string ErrorCodeName(uint16_t code);

}  // namespace vorel
