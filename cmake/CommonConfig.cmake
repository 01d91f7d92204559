# Settings every target of the build shares: language level, warnings, strict Qt defines.
add_library(tulmo_common INTERFACE)
target_compile_features(tulmo_common INTERFACE cxx_std_20)
target_compile_options(tulmo_common INTERFACE -Wall -Wextra -Wold-style-cast -Wnon-virtual-dtor
  -Woverloaded-virtual -pedantic -Wshadow)
option(TULMO_WERROR "Treat warnings as errors (the test build turns this on)" OFF)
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
  endif()
endif()
if(TULMO_FUZZ)
  # Coverage feedback for libFuzzer in every library a fuzz target links.
  target_compile_options(tulmo_common INTERFACE -fsanitize=fuzzer-no-link)
endif()

# Sources of a library folder: every .cpp of the folder, with the other platform's files left out
# (*_posix.cpp and *_openssl.cpp on Windows, *_win.cpp elsewhere).
function(tulmo_collect_sources out_var)
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(WIN32)
    list(FILTER _srcs EXCLUDE REGEX "_(posix|openssl)\\.cpp$")
  else()
    list(FILTER _srcs EXCLUDE REGEX "_win\\.cpp$")
  endif()
  set(${out_var} ${_srcs} PARENT_SCOPE)
endfunction()

# A static library of the folder's sources.
function(tulmo_add_library name)
  tulmo_collect_sources(SRCS)
  add_library(${name} STATIC ${SRCS} ${ARGN})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()
