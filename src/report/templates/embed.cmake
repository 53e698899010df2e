# Writes OUT: a C++ source that holds each JSON template of IN_DIR as a
# string constant (kebank::report::builtin::<name>), so the program carries its
# templates and needs no file beside it.
set(src "// Generated from src/report/templates/*.json. Do not edit.\n#include <string_view>\nnamespace kebank::report::builtin {\n")
foreach(name Reestr ForOpen ForRemake)
  set(f ${IN_DIR}/${name}.json)
  file(READ ${f} hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(APPEND src "static const char k${name}[] = {${bytes}0};\nextern const std::string_view ${name}(k${name}, sizeof(k${name}) - 1);\n")
endforeach()
string(APPEND src "}  // namespace kebank::report::builtin\n")
file(WRITE ${OUT}.tmp "${src}")
file(RENAME ${OUT}.tmp ${OUT})
