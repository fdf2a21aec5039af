# Whether text is the base64 of a 32-byte Ed25519 public key, as scripts/release.sh
# --new-key prints it: 43 characters and one "=". CMake's expressions have no counts.
function(plocktorn_update_key_valid text result)
    string(LENGTH "${text}" length)
    if(length EQUAL 44 AND text MATCHES "^[A-Za-z0-9+/]+=$")
        set(${result} TRUE PARENT_SCOPE)
    else()
        set(${result} FALSE PARENT_SCOPE)
    endif()
endfunction()
