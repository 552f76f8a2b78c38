// A small German message file for the process tests that place one beside a program, and the
// report a program gives with it for a malformed number.
#pragma once

#include <string>

namespace tenreals::testing {

// The report format and the malformed-number text; the escapes decode to CR LF.
inline const std::string kGermanMessageFile =
    "# German\n"
    "65511=Ausnahme %s in Modul %s bei %p.\\r\\n%s%s\\r\\n\n"
    "65528=Ungueltige Eingabe (DE)\n";

// What a program named `module` writes to standard error with kGermanMessageFile (or with a file
// of that format and another text), the place masked.
inline std::string GermanReport(const std::string& module,
                                const std::string& message = "Ungueltige Eingabe (DE).") {
  return "Ausnahme EInOutError in Modul " + module + " bei ########.\r\n" + message + "\r\n\r\n";
}

}  // namespace tenreals::testing
