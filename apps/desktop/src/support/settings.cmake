# Writes the settings header. Each value goes into a C++ string literal, so
# backslashes, quotes and line breaks are escaped: a path or an address that
# holds them keeps its value instead of breaking the build.
function(talvern_write_settings template output)
  foreach(_name IN ITEMS BUILD_ROOT UPDATE_FEED_URL SIGNING_IDENTITY INSTALL_PATH MESH_DOMAIN MESH_HOST
                         FONT_CSS_ORIGIN FONT_FILE_ORIGIN AUTHORS)
    set(_value "${TALVERN_${_name}}")
    string(REPLACE "\\" "\\\\" _value "${_value}")
    string(REPLACE "\"" "\\\"" _value "${_value}")
    string(REPLACE "\n" "\\n" _value "${_value}")
    string(REPLACE "\r" "\\r" _value "${_value}")
    string(REPLACE "\t" "\\t" _value "${_value}")
    # Shadows the setting inside this function only.
    set(TALVERN_${_name} "${_value}")
  endforeach()
  configure_file("${template}" "${output}" @ONLY)
endfunction()
