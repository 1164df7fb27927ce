#pragma once
// The byte transfers of a BLOB descriptor, shared by its commands.
#include <memory>
#include <string_view>

#include "memos/memo_internal.h"

namespace vorel {

std::unique_ptr<uint8_t[]> BlobUnitBuffer();
// Reports code with the descriptor's block, memo name, record and operation; resets it.
void ReportBlob(WorkArea& wa, MemoFileRecord& m, uint16_t code, std::string_view operation);

// Reads or writes count bytes at the descriptor's position (read or write transform applied in
// 512-byte units counted from the data start); the platform code.
uint16_t ReadBlobPiece(const WorkArea& wa, MemoFileRecord& m, char* out, int32_t count);
uint16_t WriteBlobPiece(const WorkArea& wa, MemoFileRecord& m, const char* data, int32_t count);
// Writes the unit collected for a write transform.
uint16_t FlushBlobUnit(const WorkArea& wa, MemoFileRecord& m);
// The length of a headerless memo: its data up to the 0x1A that ends it (see FindEndOfText).
uint16_t FindBlobLength(MemoFileRecord& m);

// OEM <-> ANSI conversion of a piece, deciding a translation of -1 on the first piece.
void TranslateIncoming(BlobDescriptor& d, char* data, size_t count);
void TranslateOutgoing(BlobDescriptor& d, char* data, size_t count);

}  // namespace vorel
