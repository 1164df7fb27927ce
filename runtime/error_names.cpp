// The names of the engine's error codes, as ErrorCode (runtime/error_codes.h) and
// platform::DosError (platform/errors.h) spell them; where both name a number, ErrorCode's name.
#include <string>

#include "runtime/error_codes.h"

namespace vorel {
namespace {

struct CodeName {
  uint16_t code;
  const char* name;
};

constexpr CodeName CodeNames[] = {
    {1, "InvalidFunction"},
    {2, "FileNotFound"},
    {3, "PathNotFound"},
    {4, "TooManyOpenFiles"},
    {5, "AccessDenied"},
    {6, "InvalidHandle"},
    {8, "NotEnoughMemory"},
    {9, "InvalidBlockAddress"},
    {12, "InvalidAccessCode"},
    {17, "NotSameDevice"},
    {18, "NoMoreFiles"},
    {19, "WriteProtected"},
    {21, "NotReady"},
    {25, "SeekError"},
    {31, "GeneralFailure"},
    {32, "SharingViolation"},
    {33, "LockViolation"},
    {36, "SharingBufferExceeded"},
    {50, "NotSupported"},
    {51, "RemoteNotListening"},
    {55, "NetworkDeviceGone"},
    {80, "FileExists"},
    {87, "InvalidParameter"},
    {100, "DiskRead"},
    {101, "DiskWrite"},
    {102, "FileNotAssigned"},
    {103, "FileNotOpen"},
    {104, "FileNotOpenForInput"},
    {105, "FileNotOpenForOutput"},
    {106, "InvalidNumericFormat"},
    {150, "CriticalWriteProtected"},
    {162, "CriticalSharingViolation"},
    {200, "DivisionByZero"},
    {201, "RangeCheck"},
    {202, "StackOverflow"},
    {203, "HeapOverflow"},
    {204, "InvalidPointerOperation"},
    {205, "FloatingPointOverflow"},
    {206, "FloatingPointUnderflow"},
    {207, "InvalidFloatingPointOperation"},
    {210, "NotADbaseFile"},
    {211, "InvalidFieldType"},
    {212, "RequestBeyondRange"},
    {213, "UnexpectedEndOfFile"},
    {214, "FileAlreadyInUse"},
    {215, "NoDatabaseInUse"},
    {216, "GPFault"},
    {217, "InsufficientMemory"},
    {218, "InvalidPointer"},
    {219, "CannotDuplicateHandle"},
    {220, "InvalidParameter"},
    {221, "IndexFileNotOpen"},
    {222, "CorruptedIndexFile"},
    {223, "IndexVersionMismatch"},
    {224, "CyclicalRelationship"},
    {225, "ExclusiveUseRequired"},
    {226, "BrowseNotActive"},
    {227, "InsufficientDiskSpace"},
    {228, "UnbalancedPushPop"},
    {229, "Dbase4MemoNotSupported"},
    {230, "NoMemoryVariables"},
    {231, "ScreenLibraryNotOpen"},
    {239, "MissingColonInTime"},
    {240, "NonNumericInTime"},
    {241, "InvalidTime"},
    {242, "NegativeTime"},
    {243, "TimeDiffNegative"},
    {254, "InternalError"},
    {266, "InvalidSize"},
    {351, "ExpressionError"},
    {352, "ExpressionFieldUnbound"},
    {354, "WorkingPoolOverflow"},
    {356, "UnknownDataType"},
    {358, "EvaluationDivideByZero"},
    {359, "EmptyExpression"},
    {360, "KeyExpressionTooLong"},
    {361, "KeyOfInvalidType"},
    {362, "ConditionNotLogical"},
    {1003, "InvalidMemoAddress"},
    {1004, "DiskFull"},
    {1005, "MemoWriteError"},
    {1007, "MemoFileAlreadyOpen"},
    {1012, "NoSpaceToPackMemo"},
    {1017, "CannotLockMemo"},
    {1018, "CannotUnlockMemo"},
    {1019, "InvalidMemoOperation"},
    {1100, "InvalidListOperation"},
    {1101, "VirtualManagerMissing"},
    {1102, "VirtualMemoryError"},
    {1103, "InvalidOperation"},
    {1200, "RecordNotLocked"},
    {1201, "FileNotLocked"},
    {1202, "SemaphoreFileError"},
    {1300, "FormatNotSupported"},
};

}  // namespace

std::string ErrorCodeName(uint16_t code) {
  for (const CodeName& entry : CodeNames)
    if (entry.code == code) return entry.name;
  if (code >= ErrorCode::FirstNetworkError && code <= ErrorCode::LastNetworkError)
    return "NetworkError";
  if (code >= ErrorCode::FirstExpressionError && code <= ErrorCode::LastExpressionError)
    return "ExpressionError";
  return "Error" + std::to_string(code);
}

}  // namespace vorel
