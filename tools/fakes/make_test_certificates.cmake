# cmake -DOPENSSL=<openssl> -DOUT=<folder> -P make_test_certificates.cmake
# Makes the loopback TLS material of the fakes (see fake_tls.h). Elliptic-curve keys keep it quick.
file(MAKE_DIRECTORY "${OUT}")

function(run_openssl)
    execute_process(COMMAND "${OPENSSL}" ${ARGN}
        WORKING_DIRECTORY "${OUT}" RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE error)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "openssl ${ARGN} failed: ${error}")
    endif()
endfunction()

set(key_options -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 3650)

run_openssl(req -x509 ${key_options} -keyout test_ca.key -out test_ca.pem
    -subj "/CN=Tavrello Test Authority"
    -addext "basicConstraints=critical,CA:TRUE"
    -addext "keyUsage=critical,keyCertSign,cRLSign")

file(WRITE "${OUT}/server.ext"
    "basicConstraints=CA:FALSE\n"
    "keyUsage=critical,digitalSignature\n"
    "extendedKeyUsage=serverAuth\n"
    "subjectAltName=IP:127.0.0.1,DNS:localhost\n")
run_openssl(req ${key_options} -keyout server.key -out server.csr -subj "/CN=127.0.0.1")
run_openssl(x509 -req -in server.csr -CA test_ca.pem -CAkey test_ca.key -CAcreateserial
    -days 3650 -extfile server.ext -out server.pem)

run_openssl(req -x509 ${key_options} -keyout self_signed.key -out self_signed.pem
    -subj "/CN=127.0.0.1"
    -addext "subjectAltName=IP:127.0.0.1,DNS:localhost")
