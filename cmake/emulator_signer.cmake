# Makes the emulator's test certification authority, its key and its
# self-signed certificate, with the openssl tool once per build folder, and
# writes them as a C++ include. A test authority: it is made here, never
# taken from elsewhere, and certifies only the emulator's devices, which
# only the tests trust.
# cmake -DOPENSSL=path -DOUT=folder -P emulator_signer.cmake
set(key ${OUT}/emulator-key.pem)
set(cert ${OUT}/emulator-cert.pem)
execute_process(COMMAND ${OPENSSL} req -x509 -newkey rsa:2048 -sha256 -nodes -keyout ${key} -out ${cert}
                  -days 7300 -subj "/C=BR/O=TAVSAT/CN=tavsat-emu test SAT certification authority"
                  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign"
                RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "openssl req: ${err}")
endif()
execute_process(COMMAND ${OPENSSL} rsa -in ${key} -traditional -outform DER -out ${OUT}/emulator-key.der
                RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
execute_process(COMMAND ${OPENSSL} asn1parse -inform DER -in ${OUT}/emulator-key.der
                RESULT_VARIABLE rc2 OUTPUT_VARIABLE asn ERROR_QUIET)
file(REMOVE ${OUT}/emulator-key.der ${key})
if(NOT rc EQUAL 0 OR NOT rc2 EQUAL 0)
  message(FATAL_ERROR "openssl could not read back the key it made")
endif()
# RSAPrivateKey: version, modulus, public exponent, private exponent, ...
string(REGEX MATCHALL "INTEGER +:[0-9A-F]+" integers "${asn}")
list(LENGTH integers count)
if(count LESS 4)
  message(FATAL_ERROR "unexpected key layout: ${asn}")
endif()
foreach(i 1 2 3)
  list(GET integers ${i} field)
  string(REGEX REPLACE "INTEGER +:" "" field "${field}")
  list(APPEND fields ${field})
endforeach()
list(GET fields 0 n)
list(GET fields 1 e)
list(GET fields 2 d)
file(READ ${cert} pem)
string(REGEX REPLACE "-----[A-Z ]+-----" "" der64 "${pem}")
string(REGEX REPLACE "[\r\n]" "" der64 "${der64}")
string(REPLACE "\n" "\\n" pemText "${pem}")
file(WRITE ${OUT}/emulator_signer.inc.tmp
  "// Made by cmake/emulator_signer.cmake for this build; not a source file.\n"
  "constexpr char kAuthorityModulus[] = \"${n}\";\n"
  "constexpr char kAuthorityPublicExponent[] = \"${e}\";\n"
  "constexpr char kAuthorityPrivateExponent[] = \"${d}\";\n"
  "constexpr char kAuthorityCertificate[] = \"${der64}\";\n"
  "constexpr char kAuthorityCertificatePem[] = \"${pemText}\";\n")
file(RENAME ${OUT}/emulator_signer.inc.tmp ${OUT}/emulator_signer.inc)
