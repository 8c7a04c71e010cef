// Writes a library's message table as a message compiler file (.mc), for the Windows build,
// where the texts are a message-table resource that FormatMessage finds in the module. Linked
// with the library's own table (its MessageTableLookup), so both builds show the same texts.
//
//   message_table_mc <facility name> <facility number> <output.mc>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

extern "C" const char* MessageTableLookup(uint32_t code);

namespace {

// A text as a message body: '%' is an insert, so it is doubled; "%0" ends the message
// without the line break the compiler would add.
std::string Body(const char* text) {
  std::string body;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == '%') body += '%';
    if (*p == '\r' || *p == '\n') {
      body += ' ';
      continue;
    }
    body += *p;
  }
  return body + "%0";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <facility name> <facility number> <output.mc>\n", argv[0]);
    return 2;
  }
  const std::string facility = argv[1];
  const unsigned long number = std::strtoul(argv[2], nullptr, 0);
  if (number == 0 || number > 0xFFF) {
    std::fprintf(stderr, "%s: bad facility number %s\n", argv[0], argv[2]);
    return 2;
  }
  std::ofstream out(argv[3], std::ios::binary);
  // Severity error and this facility: codes 0xC<facility><id>.
  out << "MessageIdTypedef=DWORD\n"
         "SeverityNames=(Error=0x3:SEVERITY_ERROR)\n"
      << "FacilityNames=(" << facility << "=0x" << std::hex << number << std::dec << ":FACILITY_"
      << facility
      << ")\n"
      // US English, as the vendor's own libraries have their tables.
      << "LanguageNames=(English=0x0409:MSG00409)\n\n";
  int count = 0;
  for (uint32_t id = 0; id <= 0xFFFF; ++id) {
    const uint32_t code = 0xC0000000u | (static_cast<uint32_t>(number) << 16) | id;
    const char* text = MessageTableLookup(code);
    if (text == nullptr) continue;
    char symbol[32];
    std::snprintf(symbol, sizeof symbol, "MSG_%08X", static_cast<unsigned>(code));
    char header[160];
    std::snprintf(header, sizeof header,
                  "MessageId=0x%04X\nSeverity=Error\nFacility=%s\nSymbolicName=%s\n",
                  static_cast<unsigned>(id), facility.c_str(), symbol);
    out << header << "Language=English\n" << Body(text) << "\n.\n\n";
    ++count;
  }
  out.close();
  if (!out || count == 0) {
    std::fprintf(stderr, "%s: no table written to %s\n", argv[0], argv[3]);
    return 1;
  }
  return 0;
}
