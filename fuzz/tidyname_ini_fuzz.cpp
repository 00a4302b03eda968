// tidyname.ini: the INI parser and the 21 switches read from it.
#include <string>

#include "text_input.h"
#include "tidyname.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gamebase::IniFile ini;
  ini.parse(std::string(reinterpret_cast<const char*>(data), size));
  const tidyname::Switches on = tidyname::readSwitches(ini);
  (void)on;
  ini.getInt("", "");
  ini.getInt("Player", "Pivot", -1);
  return 0;
}
