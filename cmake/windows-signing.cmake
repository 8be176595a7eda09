# Code signing of the Windows release: when the build is given a certificate,
# the three programs are signed as they are made, and the installer and its
# uninstaller as makensis writes them (scripts/sign-windows.sh, osslsigncode).
# The paths and the time-stamping server come from the cache, or else from
# the environment when first configured; a password only ever from the
# environment at build time (VZ_SIGN_PASSWORD), never from the cache.
set(VZ_SIGN_PKCS12 "$ENV{VZ_SIGN_PKCS12}" CACHE FILEPATH
  "PKCS#12 file (.pfx) to sign the Windows programs and installer with")
set(VZ_SIGN_CERT "$ENV{VZ_SIGN_CERT}" CACHE FILEPATH
  "Code signing certificate (PEM or DER, with its chain), with VZ_SIGN_KEY")
set(VZ_SIGN_KEY "$ENV{VZ_SIGN_KEY}" CACHE FILEPATH "The private key of VZ_SIGN_CERT")
set(VZ_SIGN_TIMESTAMP_URL "$ENV{VZ_SIGN_TIMESTAMP_URL}" CACHE STRING
  "RFC 3161 time-stamping server for the signatures (none: not time-stamped)")

set(VZ_SIGN_WINDOWS OFF)
if(VZ_SIGN_PKCS12)
  if(NOT EXISTS "${VZ_SIGN_PKCS12}")
    message(FATAL_ERROR "VZ_SIGN_PKCS12: no file ${VZ_SIGN_PKCS12}")
  endif()
  set(VZ_SIGN_WINDOWS ON)
  set(VZ_SIGN_WITH "the certificate in ${VZ_SIGN_PKCS12}")
elseif(VZ_SIGN_CERT OR VZ_SIGN_KEY)
  if(NOT EXISTS "${VZ_SIGN_CERT}" OR NOT EXISTS "${VZ_SIGN_KEY}")
    message(FATAL_ERROR "VZ_SIGN_CERT and VZ_SIGN_KEY name the certificate and its key: "
      "\"${VZ_SIGN_CERT}\" and \"${VZ_SIGN_KEY}\" are not both files")
  endif()
  set(VZ_SIGN_WINDOWS ON)
  set(VZ_SIGN_WITH "the certificate ${VZ_SIGN_CERT}")
endif()

# The environment that scripts/sign-windows.sh and make-windows-installer.sh
# read, as a command prefix (empty values: not signed).
set(VZ_SIGN_ENV ${CMAKE_COMMAND} -E env
  "VZ_SIGN_PKCS12=${VZ_SIGN_PKCS12}" "VZ_SIGN_CERT=${VZ_SIGN_CERT}" "VZ_SIGN_KEY=${VZ_SIGN_KEY}"
  "VZ_SIGN_TIMESTAMP_URL=${VZ_SIGN_TIMESTAMP_URL}")
if(VZ_SIGN_WINDOWS)
  find_program(VZ_OSSLSIGNCODE osslsigncode REQUIRED)
  if(VZ_SIGN_TIMESTAMP_URL)
    string(APPEND VZ_SIGN_WITH ", time-stamped by ${VZ_SIGN_TIMESTAMP_URL}")
  endif()
  message(STATUS "Windows programs and installer: signed with ${VZ_SIGN_WITH}")
else()
  message(STATUS "Windows programs and installer: not signed "
    "(give VZ_SIGN_PKCS12, or VZ_SIGN_CERT and VZ_SIGN_KEY, to sign them)")
endif()

# What the programs and the installer are signed with, rewritten only when
# that changes: they depend on it, so that a release configured to be signed
# (or no longer signed) is made again rather than left as it was.
set(VZ_SIGN_SETTINGS "pkcs12=${VZ_SIGN_PKCS12}\ncert=${VZ_SIGN_CERT}\nkey=${VZ_SIGN_KEY}\ntimestamp=${VZ_SIGN_TIMESTAMP_URL}\n")
foreach(file IN ITEMS ${VZ_SIGN_PKCS12} ${VZ_SIGN_CERT})
  file(SHA256 ${file} digest)
  string(APPEND VZ_SIGN_SETTINGS "sha256 ${file}=${digest}\n")
endforeach()
set(VZ_SIGN_STAMP ${CMAKE_BINARY_DIR}/windows-signing.txt)
file(CONFIGURE OUTPUT ${VZ_SIGN_STAMP} CONTENT "${VZ_SIGN_SETTINGS}")

# Signs a program once it is made; called from the folder that made it.
function(vz_sign_windows_program name)
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${VZ_SIGN_STAMP})
  if(VZ_SIGN_WINDOWS)
    add_custom_command(TARGET ${name} POST_BUILD
      COMMAND ${VZ_SIGN_ENV} bash ${PROJECT_SOURCE_DIR}/scripts/sign-windows.sh $<TARGET_FILE:${name}>
      VERBATIM)
  endif()
endfunction()
