# Writes schema.sql into a header as a raw string, so the tool carries the schema it provisions.
# Called as: cmake -DINPUT=<schema.sql> -DOUTPUT=<header> -P embed_schema.cmake
file(READ "${INPUT}" SCHEMA)
string(FIND "${SCHEMA}" ")tulmo_schema\"" CLASH)
if(NOT CLASH EQUAL -1)
  message(FATAL_ERROR "schema.sql contains the raw-string delimiter")
endif()
file(WRITE "${OUTPUT}.tmp"
  "// Generated from schema.sql at build time.\n#pragma once\n\n"
  "inline constexpr const char kSchemaSql[] = R\"tulmo_schema(${SCHEMA})tulmo_schema\";\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
