# Writes the test CA's PEM text as a C++ string constant.
# usage: cmake -DINPUT=ca.pem -DOUTPUT=test_ca_pem.hpp -P embed_test_ca.cmake
file(READ ${INPUT} pem)
file(WRITE ${OUTPUT} "#pragma once\n#include <string_view>\n\n"
           "inline constexpr std::string_view TEST_CA_PEM = R\"pem(${pem})pem\";\n")
