# The layers of src/: reading DEPS files, and the third-party libraries they may name.
#
# Third-party libraries by the names DEPS files use: the headers that belong to each (a regular
# expression over the include path) and the CMake targets a folder allowed to include them
# links, separated by commas (a semicolon would split the row in two). A target that this build has not found is skipped, so a name can be listed before the
# part that needs it lands. Headers of the standard library and the operating system are not
# third-party and need no rule.
set(GLIMORA_THIRD_PARTY
    "nlohmann|^nlohmann/|nlohmann_json::nlohmann_json"
    "glm|^glm/|glm::glm"
    "sqlite3|^sqlite3\\.h$|SQLite::SQLite3"
    "openssl|^openssl/|OpenSSL::Crypto,OpenSSL::SSL"
    "curl|^curl/|CURL::libcurl"
    "stb|^stb(_|/)|"
    "SDL2|^SDL2?/|^SDL(_[a-z_]+)?\\.h$|SDL2::SDL2"
    "opengl|^(GL|GLES[0-9]*|EGL|KHR|glad)/|OpenGL::OpenGL,OpenGL::EGL,OpenGL::GL"
    "freetype|^ft2build\\.h$|^freetype2?/|Freetype::Freetype"
    "ffmpeg|^lib(avcodec|avformat|avutil|swscale|swresample|avfilter|avdevice)/|PkgConfig::FFMPEG"
    "boost|^boost/|Boost::boost,Boost::headers")

# Splits one table row into NAME, REGEX and TARGETS (the regex may itself hold "|").
function(glimora_third_party_row row name_var regex_var targets_var)
  string(FIND "${row}" "|" first)
  string(FIND "${row}" "|" last REVERSE)
  string(SUBSTRING "${row}" 0 ${first} name)
  math(EXPR rstart "${first} + 1")
  math(EXPR rlen "${last} - ${first} - 1")
  string(SUBSTRING "${row}" ${rstart} ${rlen} regex)
  math(EXPR tstart "${last} + 1")
  string(SUBSTRING "${row}" ${tstart} -1 targets)
  # Several targets are separated by commas: a semicolon would split the row in the table.
  string(REPLACE "," ";" targets "${targets}")
  set(${name_var} "${name}" PARENT_SCOPE)
  set(${regex_var} "${regex}" PARENT_SCOPE)
  set(${targets_var} "${targets}" PARENT_SCOPE)
endfunction()

# Reads a DEPS file: its library (or "program" for an executable's folder) and its rules.
function(glimora_read_deps file library_var rules_var)
  file(STRINGS "${file}" lines)
  set(library "")
  set(rules "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "#.*$" "" line "${line}")
    string(STRIP "${line}" line)
    if(line STREQUAL "")
      continue()
    elseif(line MATCHES "^library[ \t]+([A-Za-z0-9_-]+)$")
      set(library "${CMAKE_MATCH_1}")
    elseif(line STREQUAL "program")
      set(library "program")
    elseif(line MATCHES "^\\+([A-Za-z0-9_./-]+)$")
      list(APPEND rules "${CMAKE_MATCH_1}")
    else()
      message(FATAL_ERROR "${file}: cannot read \"${line}\" (expected \"library NAME\", \"program\" or \"+FOLDER\")")
    endif()
  endforeach()
  if(library STREQUAL "")
    message(FATAL_ERROR "${file}: names no library (add \"library NAME\" or \"program\")")
  endif()
  set(${library_var} "${library}" PARENT_SCOPE)
  set(${rules_var} "${rules}" PARENT_SCOPE)
endfunction()

# Reads every DEPS file below `src`: sets GLIMORA_DEPS_FOLDERS (paths relative to `src`) and,
# per folder, GLIMORA_LIB_OF_<folder> and GLIMORA_RULES_OF_<folder>, in the caller's scope.
macro(glimora_read_all_deps src)
  if(CMAKE_SCRIPT_MODE_FILE)
    file(GLOB_RECURSE _deps_files ${src}/*/DEPS)
  else()
    file(GLOB_RECURSE _deps_files CONFIGURE_DEPENDS ${src}/*/DEPS)
  endif()
  set(GLIMORA_DEPS_FOLDERS "")
  foreach(_deps IN LISTS _deps_files)
    get_filename_component(_dir ${_deps} DIRECTORY)
    file(RELATIVE_PATH _folder ${src} ${_dir})
    glimora_read_deps(${_deps} _lib _rules)
    list(APPEND GLIMORA_DEPS_FOLDERS ${_folder})
    set(GLIMORA_LIB_OF_${_folder} ${_lib})
    set(GLIMORA_RULES_OF_${_folder} ${_rules})
  endforeach()
endmacro()

# The DEPS folder a path (relative to src) belongs to: the nearest one at or above it, or "".
function(glimora_owner path out)
  set(best "")
  foreach(folder IN LISTS GLIMORA_DEPS_FOLDERS)
    if(path STREQUAL folder OR path MATCHES "^${folder}/")
      string(LENGTH "${folder}" n)
      string(LENGTH "${best}" m)
      if(n GREATER m)
        set(best ${folder})
      endif()
    endif()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()
