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
# Each target's sources compiled in batches of up to 16: the headers every test includes (Qt,
# GoogleTest) are then read once a batch, which halves the processor time of a build from nothing.
option(TULMO_UNITY_BUILD "Compile each target's sources in batches" ON)
if(TULMO_UNITY_BUILD)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE 16)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # A batch includes each source, so GCC takes a test fixture in an anonymous namespace for
    # one declared in a header.
    target_compile_options(tulmo_common INTERFACE -Wno-subobject-linkage)
  endif()
  # A batch names its sources by absolute path; __FILE__ (in GoogleTest's messages) is kept
  # relative to the tree, so that a clone in another folder still finds ccache's results.
  target_compile_options(tulmo_common INTERFACE -fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=)
endif()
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

# A static library of the sources listed (each folder writes its list out, with the one
# platform's files chosen by WIN32), with the project's root on its include path.
function(tulmo_add_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()
