// Names of one file in a log directory, as the restores and the offline check must take or
// refuse them (format/log_file_name.h); each layout's tests put them into its own streams.
#pragma once

#include <string>
#include <vector>

namespace tarvex::testing {

// Names that Windows would alias to another file or a device, or read as no file at all.
inline const std::vector<std::u16string>& RefusedFileNames() {
  static const std::vector<std::u16string> names = {
      u"",
      u".",
      u"..",
      u"...",
      u"E00.log.",
      u"E00.log ",
      u"E00.log. ",
      u"E00.log:stream",
      u"NUL",
      u"NUL.LOG",
      u"nul.log",
      u"Con",
      u"prn.txt",
      u"AUX.tar.gz",
      u"nul .log",
      u"COM1",
      u"com9.log",
      u"LPT1",
      u"lpt9.LOG",
      u"COM0.log",
      u"LPT\u00B9.log",
      u"CONIN$",
      u"conout$.log",
      u"E00\r\n2026-01-01 00:00:00 - forged.log",
      u"E00\t.log",
      u"E\x01.log",
      u"E00\x7F.log",
      u"E00\u0085.log",
      u"a<b.log",
      u"a>b.log",
      u"a\"b.log",
      u"a|b.log",
      u"E00?.log",
      u"*.log",
  };
  return names;
}

// Names that stay what they say.
inline const std::vector<std::u16string>& AcceptedFileNames() {
  static const std::vector<std::u16string> names = {
      u"E0000001.log", u"EDB0000A.LOG", u"E00.chk",     u"res1.log",    u"my log file.log",
      u"E00 0001.log", u"NULL.log",     u"CONSOLE.log", u"COM10.log",   u"LPT.log",
      u"nul1.log",     u"...log",       u".LOG",        u"E00.log.bak", u"Gr\u00FC\u00DFe.log",
  };
  return names;
}

// Pairs of names that Windows takes for one file.
inline const std::vector<std::pair<std::u16string, std::u16string>>& SameFileNames() {
  static const std::vector<std::pair<std::u16string, std::u16string>> pairs = {
      {u"E0000001.log", u"e0000001.LOG"},
      {u"EDB0000A.LOG", u"edb0000a.log"},
      {u"gr\u00FC\u00DFe.log", u"GR\u00DC\u00DFE.LOG"},
      {u"\u0436\u0443\u0440\u043D\u0430\u043B.log", u"\u0416\u0423\u0420\u041D\u0410\u041B.LOG"},
  };
  return pairs;
}

}  // namespace tarvex::testing
