# Class tables: every library lists the classes its files declare with
# PF_CLASS (or a macro built on it), so NSClassFromString knows each of them
# from the start, not only the ones some code happened to register first.
#
# The table is generated at build time from the library's own files and
# compiled into the library. Its object file hands the library's registration
# function to platform::addClassRegistrar from a static initialiser; a static
# library would drop that object file because nothing calls into it, so
# every consumer's link line asks for the table's anchor symbol
# (--undefined), which pulls the object file in.

set(PC_CLASS_TABLE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/GenerateClassTable.cmake)

# The headers of `dirs` (absolute folders; below them too with RECURSE)
# plus `sources`: the files whose PF_CLASS uses belong to a library. A
# header beside a .cpp belongs to the library that compiles that .cpp; a
# header without one belongs to the libraries whose folders hold it.
function(pc_class_table_files out)
  cmake_parse_arguments(C "RECURSE" "" "DIRS;SOURCES" ${ARGN})
  set(mode GLOB)
  if(C_RECURSE)
    set(mode GLOB_RECURSE)
  endif()
  set(files)
  set(own_sources)
  foreach(s ${C_SOURCES})
    get_filename_component(abs ${s} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND own_sources ${abs})
    list(APPEND files ${abs})
  endforeach()
  foreach(d ${C_DIRS})
    file(${mode} headers CONFIGURE_DEPENDS ${d}/*.h)
    foreach(h ${headers})
      string(REGEX REPLACE "\\.h$" ".cpp" beside ${h})
      if(EXISTS ${beside} AND NOT beside IN_LIST own_sources)
        continue()
      endif()
      list(APPEND files ${h})
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES files)
  list(SORT files)
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# Adds the class table of library `name` (already created) over `files`,
# includes written relative to `include_root`.
function(pc_add_class_table name include_root)
  set(files ${ARGN})
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/class_tables)
  set(list_file ${dir}/${name}.files)
  set(out ${dir}/${name}_classes.cpp)
  string(REPLACE ";" "\n" lines "${files}")
  file(CONFIGURE OUTPUT ${list_file} CONTENT "${lines}\n" @ONLY)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DMODE=table -DNAME=${name} -DLIST=${list_file}
            -DROOT=${include_root} -DOUT=${out} -P ${PC_CLASS_TABLE_SCRIPT}
    DEPENDS ${files} ${list_file} ${PC_CLASS_TABLE_SCRIPT}
    COMMENT "Class table of ${name}"
    VERBATIM)
  target_sources(${name} PRIVATE ${out})
  target_link_options(${name} INTERFACE "LINKER:--undefined=pc_class_table_${name}")
  set_property(GLOBAL APPEND PROPERTY PC_CLASS_TABLE_FILES ${files})
  set_property(GLOBAL APPEND PROPERTY PC_CLASS_TABLE_LIBS ${name})
endfunction()

# Adds to `target` every library with a class table, and a header `out`
# listing every class the tree declares, for the test that checks each one
# resolves by name: {"UIView", "platform/UIKit/UIView.h"}, one line each.
# Call after every library is defined.
function(pc_add_class_name_list target out)
  get_property(libs GLOBAL PROPERTY PC_CLASS_TABLE_LIBS)
  target_link_libraries(${target} PRIVATE ${libs})
  get_property(files GLOBAL PROPERTY PC_CLASS_TABLE_FILES)
  # Every file of the tree that could declare a class, whether or not a
  # library claimed it: a class in a file no table reads must show up here.
  file(GLOB_RECURSE tree CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/platform/*.h ${PROJECT_SOURCE_DIR}/platform/*.cpp
    ${PROJECT_SOURCE_DIR}/Vessa/*.h ${PROJECT_SOURCE_DIR}/Vessa/*.cpp
    ${PROJECT_SOURCE_DIR}/app/*.h ${PROJECT_SOURCE_DIR}/app/*.cpp
    ${PROJECT_SOURCE_DIR}/PhoneClient/*.h ${PROJECT_SOURCE_DIR}/PhoneClient/*.cpp)
  list(APPEND files ${tree})
  list(FILTER files EXCLUDE REGEX "/platform/Testing/")
  list(REMOVE_DUPLICATES files)
  list(SORT files)
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_all_classes.files)
  string(REPLACE ";" "\n" lines "${files}")
  file(CONFIGURE OUTPUT ${list_file} CONTENT "${lines}\n" @ONLY)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DMODE=names -DLIST=${list_file} -DROOT=${PROJECT_SOURCE_DIR}
            -DOUT=${out} -P ${PC_CLASS_TABLE_SCRIPT}
    DEPENDS ${files} ${list_file} ${PC_CLASS_TABLE_SCRIPT}
    COMMENT "List of declared classes"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
