# Turns the Mozilla root certificates that Debian's ca-certificates package
# ships into a C++ source, so that the program carries its trust anchors and
# never reads them from disk at run time.
#
# cmake -DROOTS_DIR=/usr/share/ca-certificates/mozilla -DOUTPUT=file.cpp -P embed_public_roots.cmake

if(NOT ROOTS_DIR OR NOT OUTPUT)
  message(FATAL_ERROR "usage: cmake -DROOTS_DIR=DIR -DOUTPUT=FILE -P embed_public_roots.cmake")
endif()

file(GLOB certificate_files "${ROOTS_DIR}/*.crt")
list(SORT certificate_files)
if(NOT certificate_files)
  message(FATAL_ERROR "no root certificates in ${ROOTS_DIR} (is ca-certificates installed?)")
endif()

set(count 0)
set(literals "")
foreach(path IN LISTS certificate_files)
  file(READ "${path}" pem)
  string(REGEX MATCHALL "-----BEGIN CERTIFICATE-----[^-]+-----END CERTIFICATE-----" blocks "${pem}")
  list(LENGTH blocks blocks_in_file)
  if(NOT blocks_in_file EQUAL 1)
    message(FATAL_ERROR "${path}: expected one certificate, found ${blocks_in_file}")
  endif()
  get_filename_component(name "${path}" NAME)
  string(APPEND literals "    // ${name}\n    R\"PEM(${blocks}\n)PEM\"\n")
  math(EXPR count "${count} + 1")
endforeach()

file(WRITE "${OUTPUT}.tmp"
"// Generated at build time from ${ROOTS_DIR}; do not edit.
#include <cstddef>
#include <string_view>

namespace scanner::generated {

extern const std::string_view PUBLIC_ROOTS_PEM;
extern const std::size_t PUBLIC_ROOTS_COUNT;

const std::string_view PUBLIC_ROOTS_PEM =
${literals};

const std::size_t PUBLIC_ROOTS_COUNT = ${count};

}  // namespace scanner::generated
")
# Leave an unchanged file alone so that nothing downstream rebuilds.
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
