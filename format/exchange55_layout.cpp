/*
 * Converts the Exchange 5.5 headers between their fields and their stored bytes, one field at a
 * time at fixed offsets. Neither the byte order of the machine nor the padding of the structs can
 * therefore reach the stream. Each Encode and its Decode must keep the same offsets.
 */
#include "format/exchange55_layout.h"

#include "format/little_endian.h"

namespace tarvex::exchange55 {

void Encode(const StreamHeader& header, uint8_t (&bytes)[StreamHeader::kSize]) {
  // Low byte first: 0x4B4142FF is stored as FF 42 41 4B.
  PutLe32(bytes + 0, header.signature);
  PutLe32(bytes + 4, header.layoutVersion);
  PutLe32(bytes + 8, header.fileCount);
  PutLe32(bytes + 12, header.nameLength);
}

void Encode(const FileHeader& header, uint8_t (&bytes)[FileHeader::kSize]) {
  PutLe32(bytes + 0, header.signature);
  PutLe32(bytes + 4, header.reserved);
  PutLe64(bytes + 8, header.fileSize);
  PutLe16(bytes + 16, header.typeCode);
  PutLe16(bytes + 18, header.reserved2);
  // The last field ends at 20 + 4 = 24, which is FileHeader::kSize.
  PutLe32(bytes + 20, header.nameLength);
}

void Encode(const LogHeader& header, uint8_t (&bytes)[LogHeader::kSize]) {
  PutLe32(bytes + 0, header.signature);
  PutLe32(bytes + 4, header.logCount);
}

void Decode(const uint8_t (&bytes)[StreamHeader::kSize], StreamHeader* header) {
  // Nothing is checked here; any 16 bytes give a header, and judging the signature is left to the
  // reader.
  header->signature = GetLe32(bytes + 0);
  header->layoutVersion = GetLe32(bytes + 4);
  header->fileCount = GetLe32(bytes + 8);
  header->nameLength = GetLe32(bytes + 12);
}

void Decode(const uint8_t (&bytes)[FileHeader::kSize], FileHeader* header) {
  header->signature = GetLe32(bytes + 0);
  header->reserved = GetLe32(bytes + 4);
  header->fileSize = GetLe64(bytes + 8);
  header->typeCode = GetLe16(bytes + 16);
  header->reserved2 = GetLe16(bytes + 18);
  header->nameLength = GetLe32(bytes + 20);
}

void Decode(const uint8_t (&bytes)[LogHeader::kSize], LogHeader* header) {
  header->signature = GetLe32(bytes + 0);
  header->logCount = GetLe32(bytes + 4);
}

}  // namespace tarvex::exchange55
