# Settings every target of the build shares: language level, warnings, strict Qt defines.
add_library(tulmo_common INTERFACE)
target_compile_features(tulmo_common INTERFACE cxx_std_20)
target_compile_options(tulmo_common INTERFACE -Wall -Wextra -Wold-style-cast -Wnon-virtual-dtor
  -Woverloaded-virtual -pedantic -Wshadow)
option(TULMO_WERROR "Treat warnings as errors (every build of the project does)" ON)
if(TULMO_WERROR)
  target_compile_options(tulmo_common INTERFACE -Werror)
endif()
target_compile_definitions(tulmo_common INTERFACE
  QT_NO_CAST_FROM_ASCII
  QT_NO_CONTEXTLESS_CONNECT
  QT_NO_KEYWORDS)
if(TULMO_SANITIZE)
  # Any report ends the program, so a test that trips a sanitizer fails.
  target_compile_options(tulmo_common INTERFACE -fsanitize=address,undefined -fno-sanitize-recover=all
                                                -fno-omit-frame-pointer)
  target_link_options(tulmo_common INTERFACE -fsanitize=address,undefined -fno-sanitize-recover=all)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_compile_options(tulmo_common INTERFACE
      -fsanitize-ignorelist=${PROJECT_SOURCE_DIR}/sanitizers/ubsan-ignorelist.txt)
  else()
    # GCC's flow analysis under the sanitizers' instrumentation reports uninitialized values
    # inside libstdc++ (std::regex, std::function) that the plain build does not: GCC documents
    # that -fsanitize may give false -Wmaybe-uninitialized warnings.
    target_compile_options(tulmo_common INTERFACE -Wno-maybe-uninitialized)
  endif()
endif()
if(TULMO_FUZZ)
  # Coverage feedback for libFuzzer in every library a fuzz target links.
  target_compile_options(tulmo_common INTERFACE -fsanitize=fuzzer-no-link)
endif()

# A static library of the sources listed (each folder writes its list out, with the one
# platform's files chosen by WIN32), with the project's root on its include path.
function(tulmo_add_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()
