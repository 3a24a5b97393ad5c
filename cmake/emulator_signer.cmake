# Makes the emulator's test certification authority (its key and its
# self-signed certificate) and the keys its devices draw from at their
# activation, with the openssl tool once per build folder, and writes them
# as a C++ include. Test keys: made here, never taken from elsewhere; the
# authority certifies only the emulator's devices, which only the tests
# trust. The devices' keys are made here rather than at each activation:
# an RSA key takes seconds to make where the ARM builds run under emulation.
# cmake -DOPENSSL=path -DOUT=folder -P emulator_signer.cmake
set(devices 8)

# The modulus, public and private exponents of an RSA key file, in hex, as
# ${out}_n, ${out}_e and ${out}_d; the file is removed.
function(key_numbers key out)
  execute_process(COMMAND ${OPENSSL} rsa -in ${key} -traditional -outform DER -out ${key}.der
                  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
  execute_process(COMMAND ${OPENSSL} asn1parse -inform DER -in ${key}.der
                  RESULT_VARIABLE rc2 OUTPUT_VARIABLE asn ERROR_QUIET)
  file(REMOVE ${key}.der ${key})
  if(NOT rc EQUAL 0 OR NOT rc2 EQUAL 0)
    message(FATAL_ERROR "openssl could not read back the key it made")
  endif()
  # RSAPrivateKey: version, modulus, public exponent, private exponent, ...
  string(REGEX MATCHALL "INTEGER +:[0-9A-F]+" integers "${asn}")
  list(LENGTH integers count)
  if(count LESS 4)
    message(FATAL_ERROR "unexpected key layout: ${asn}")
  endif()
  foreach(part n:1 e:2 d:3)
    string(REPLACE ":" ";" part "${part}")
    list(GET part 0 name)
    list(GET part 1 at)
    list(GET integers ${at} field)
    string(REGEX REPLACE "INTEGER +:" "" field "${field}")
    set(${out}_${name} ${field} PARENT_SCOPE)
  endforeach()
endfunction()

set(key ${OUT}/emulator-key.pem)
set(cert ${OUT}/emulator-cert.pem)
execute_process(COMMAND ${OPENSSL} req -x509 -newkey rsa:2048 -sha256 -nodes -keyout ${key} -out ${cert}
                  -days 7300 -subj "/C=BR/O=TAVSAT/CN=tavsat-emu test SAT certification authority"
                  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign"
                RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "openssl req: ${err}")
endif()
key_numbers(${key} authority)
set(deviceKeys "")
foreach(i RANGE 1 ${devices})
  set(deviceKey ${OUT}/device-key-${i}.pem)
  execute_process(COMMAND ${OPENSSL} genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out ${deviceKey}
                  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "openssl genpkey: ${err}")
  endif()
  key_numbers(${deviceKey} device)
  string(APPEND deviceKeys "    {\"${device_n}\", \"${device_e}\", \"${device_d}\"},\n")
endforeach()
file(READ ${cert} pem)
string(REGEX REPLACE "-----[A-Z ]+-----" "" der64 "${pem}")
string(REGEX REPLACE "[\r\n]" "" der64 "${der64}")
string(REPLACE "\n" "\\n" pemText "${pem}")
file(WRITE ${OUT}/emulator_signer.inc.tmp
  "// Made by cmake/emulator_signer.cmake for this build; not a source file.\n"
  "constexpr char kAuthorityModulus[] = \"${authority_n}\";\n"
  "constexpr char kAuthorityPublicExponent[] = \"${authority_e}\";\n"
  "constexpr char kAuthorityPrivateExponent[] = \"${authority_d}\";\n"
  "constexpr char kAuthorityCertificate[] = \"${der64}\";\n"
  "constexpr char kAuthorityCertificatePem[] = \"${pemText}\";\n"
  "// The keys the devices draw from: modulus, public and private exponents.\n"
  "constexpr const char* kDeviceKeys[][3] = {\n${deviceKeys}};\n")
file(RENAME ${OUT}/emulator_signer.inc.tmp ${OUT}/emulator_signer.inc)
