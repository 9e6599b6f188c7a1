// A plugin: a shared object with the static library linked in, exporting one C function.
// The packages' test builds it with -fPIC -shared against the installed libqzhtml.a and
// loads it with dlopen (through Python's ctypes).
#include <qzhtml/qzHtmlParser.h>

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" __attribute__((visibility("default"))) int qzhtml_plugin_count(const char* Data,
                                                                          std::size_t Size) {
  qzhtml::THtmlReporter Reporter;
  Reporter.StartParsing(std::span(reinterpret_cast<const std::uint8_t*>(Data), Size));
  int Count = 0;
  while (Reporter.ReadElement())
    ++Count;
  return Count;
}
