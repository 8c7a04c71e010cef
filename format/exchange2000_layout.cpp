/*
 * Turns the four header types into their stored bytes and back, field by field at fixed offsets,
 * so that neither the host's byte order nor struct padding shows in the stream. Each Encode has a
 * Decode with the same offsets, and the two must change together. The array references tie every
 * overload to the exact size of its header. Decode takes the values as they stand and checks no
 * signature, version or length.
 */
#include "format/exchange2000_layout.h"

#include <algorithm>

#include "format/little_endian.h"

namespace tarvex::exchange2000 {

void Encode(const StreamHeader& header, uint8_t (&bytes)[StreamHeader::kSize]) {
  PutLe32(bytes + 0, header.signature);
  PutLe32(bytes + 4, header.layoutVersion);
  PutLe32(bytes + 8, header.serviceNameLength);
  PutLe32(bytes + 12, header.instanceNameLength);
  PutLe32(bytes + 16, header.databaseCount);
}

void Encode(const DatabaseHeader& header, uint8_t (&bytes)[DatabaseHeader::kSize]) {
  PutLe32(bytes + 0, header.signature);
  // The 16 GUID bytes fill offsets 4 to 19 in the order they have in memory, with no swapping.
  std::copy(header.guid.begin(), header.guid.end(), bytes + 4);
  PutLe32(bytes + 20, header.nameLength);
  PutLe32(bytes + 24, header.fileListLength);
}

void Encode(const FileHeader& header, uint8_t (&bytes)[FileHeader::kSize]) {
  PutLe32(bytes + 0, header.signature);
  PutLe32(bytes + 4, header.reserved);
  // The two 32-bit words before it put the 64-bit size at bytes 8 to 15.
  PutLe64(bytes + 8, header.fileSize);
}

void Encode(const LogHeader& header, uint8_t (&bytes)[LogHeader::kSize]) {
  PutLe32(bytes + 0, header.signature);
  PutLe32(bytes + 4, header.logListLength);
}

void Decode(const uint8_t (&bytes)[StreamHeader::kSize], StreamHeader* header) {
  header->signature = GetLe32(bytes + 0);
  header->layoutVersion = GetLe32(bytes + 4);
  header->serviceNameLength = GetLe32(bytes + 8);
  header->instanceNameLength = GetLe32(bytes + 12);
  header->databaseCount = GetLe32(bytes + 16);
}

void Decode(const uint8_t (&bytes)[DatabaseHeader::kSize], DatabaseHeader* header) {
  header->signature = GetLe32(bytes + 0);
  std::copy(bytes + 4, bytes + 20, header->guid.begin());
  header->nameLength = GetLe32(bytes + 20);
  header->fileListLength = GetLe32(bytes + 24);
}

void Decode(const uint8_t (&bytes)[FileHeader::kSize], FileHeader* header) {
  header->signature = GetLe32(bytes + 0);
  header->reserved = GetLe32(bytes + 4);
  header->fileSize = GetLe64(bytes + 8);
}

void Decode(const uint8_t (&bytes)[LogHeader::kSize], LogHeader* header) {
  header->signature = GetLe32(bytes + 0);
  header->logListLength = GetLe32(bytes + 4);
}

}  // namespace tarvex::exchange2000
