# Run as a script (cmake -P) by the rules of ClassTable.cmake.
#   MODE=table: the class table of library NAME: a source that registers
#               each class declared in the files of LIST.
#   MODE=names: a list of every class declared in the files of LIST.
# Includes and file names are written relative to ROOT when under it.
cmake_minimum_required(VERSION 3.25)

# Macros that declare a class: PF_CLASS and those built on it. A macro
# whose body starts with PF_CLASS(Self, ...) and is missing here fails the
# build (names mode), so its classes cannot slip past the tables.
set(CLASS_MACROS PF_CLASS RX_REQUEST RX_REQUEST_ACTION)
list(JOIN CLASS_MACROS "|" macro_alt)
set(use_re "^[ \t]*(${macro_alt})\\([ \t]*([A-Za-z_][A-Za-z0-9_]*)[ \t]*,")

file(STRINGS ${LIST} files)

# Writes `content` to OUT only when it changed, so an unchanged table does
# not rebuild its library.
function(write_if_changed content)
  if(EXISTS ${OUT})
    file(READ ${OUT} old)
    if(old STREQUAL content)
      return()
    endif()
  endif()
  file(WRITE ${OUT} "${content}")
endfunction()

function(relative_to_root path out)
  cmake_path(IS_PREFIX ROOT ${path} NORMALIZE under)
  if(under)
    file(RELATIVE_PATH rel ${ROOT} ${path})
    set(${out} ${rel} PARENT_SCOPE)
  else()
    set(${out} ${path} PARENT_SCOPE)
  endif()
endfunction()

# The classes `file` declares, in order.
function(classes_in file out)
  file(STRINGS ${file} lines REGEX "${use_re}")
  set(found)
  foreach(line ${lines})
    # A use inside a macro's body names the macro's parameter, not a class.
    if(line MATCHES "\\\\[ \t]*$")
      continue()
    endif()
    string(REGEX MATCH "${use_re}" _ "${line}")
    list(APPEND found ${CMAKE_MATCH_2})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

if(MODE STREQUAL "table")
  set(includes "")
  set(calls "")
  foreach(f ${files})
    classes_in(${f} classes)
    if(NOT classes)
      continue()
    endif()
    if(f MATCHES "\\.cpp$")
      list(JOIN classes ", " names)
      message(FATAL_ERROR "${f} declares ${names} in a source file: declare it in a header, "
                          "so the class table of ${NAME} can name it")
    endif()
    relative_to_root(${f} inc)
    string(APPEND includes "#include \"${inc}\"\n")
    foreach(c ${classes})
      string(APPEND calls "    ::registerClass(::${c}::classInfo());\n")
    endforeach()
  endforeach()
  set(body "// Generated at build time from the PF_CLASS uses of ${NAME}; do not edit.\n")
  if(calls)
    string(APPEND body "#include \"Core/NSObject.h\"\n#include \"Core/Registration.h\"\n")
    string(APPEND body "${includes}\nnamespace {\n\nvoid registerTable() {\n${calls}}\n\n")
    string(APPEND body "[[maybe_unused]] const bool added =\n")
    string(APPEND body "    (::platform::addClassRegistrar(&registerTable), true);\n\n")
    string(APPEND body "}  // namespace\n\n")
  endif()
  string(APPEND body "// Asked for by every link that uses ${NAME}: keeps this file linked.\n")
  string(APPEND body "extern \"C\" void pc_class_table_${NAME}() {}\n")
  write_if_changed("${body}")
elseif(MODE STREQUAL "names")
  set(entries "")
  foreach(f ${files})
    file(READ ${f} text)
    string(REGEX MATCHALL "#define[ \t]+[A-Za-z_0-9]+\\(Self[^\n]*\n[ \t]*PF_CLASS\\(Self" defs
                 "${text}")
    foreach(d ${defs})
      string(REGEX MATCH "#define[ \t]+([A-Za-z_0-9]+)" _ "${d}")
      if(NOT CMAKE_MATCH_1 IN_LIST CLASS_MACROS)
        message(FATAL_ERROR "${f}: ${CMAKE_MATCH_1} declares classes through PF_CLASS; "
                            "add it to CLASS_MACROS in ${CMAKE_CURRENT_LIST_FILE}")
      endif()
    endforeach()
    classes_in(${f} classes)
    relative_to_root(${f} rel)
    foreach(c ${classes})
      string(APPEND entries "{\"${c}\", \"${rel}\"},\n")
    endforeach()
  endforeach()
  write_if_changed("// Generated at build time: every class the libraries declare.\n${entries}")
else()
  message(FATAL_ERROR "unknown MODE ${MODE}")
endif()
