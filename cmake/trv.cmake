# Shared build helpers for the toolkit's components.

set(TRV_WARNINGS -Wall -Wextra)
if(TRV_WERROR)
  add_compile_options(-Werror)
endif()

if(TRV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Every component folder that exists gets built, in dependency order; a
# component that has not been written yet is simply absent.
macro(trv_add_components)
  foreach(dir sys trvcms krysoftware dbfile valnative trvkmlib trvssl pkcs11 dirldap kmjni)
    if(EXISTS ${CMAKE_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endmacro()

# trv_folders(<var> <dir>...): each folder followed by every folder below it.
function(trv_folders var)
  set(found)
  foreach(d ${ARGN})
    list(APPEND found ${d})
    file(GLOB_RECURSE below LIST_DIRECTORIES true CONFIGURE_DEPENDS ${d}/*)
    list(SORT below)
    foreach(b ${below})
      if(IS_DIRECTORY ${b})
        list(APPEND found ${b})
      endif()
    endforeach()
  endforeach()
  set(${var} ${found} PARENT_SCOPE)
endfunction()

# trv_library(<target> SOURCE_DIRS <dir>... [SOURCE_TREES <dir>...]
#             [INCLUDE_DIRS <dir>...] [INCLUDE_TREES <dir>...] [LINK <lib>...])
# Collects every .c/.cpp in the source folders (not recursively) and in
# every folder of the source trees.  The folders of a source tree include
# one another's private headers, so they are on the library's own include
# path.  The library installs with a soname and with the headers of its
# include folders and include trees, which callers compile against; an
# include tree's headers install side by side, under their own names.
function(trv_library target)
  cmake_parse_arguments(A "PLUGIN" ""
    "SOURCE_DIRS;SOURCE_TREES;INCLUDE_DIRS;INCLUDE_TREES;LINK;PRIVATE_LINK" ${ARGN})
  trv_folders(source_trees ${A_SOURCE_TREES})
  trv_folders(include_trees ${A_INCLUDE_TREES})
  list(APPEND A_SOURCE_DIRS ${source_trees})
  list(APPEND A_INCLUDE_DIRS ${include_trees})
  set(srcs)
  foreach(d ${A_SOURCE_DIRS})
    file(GLOB s CONFIGURE_DEPENDS ${d}/*.cpp ${d}/*.c)
    list(APPEND srcs ${s})
  endforeach()
  add_library(${target} SHARED ${srcs})
  # Nothing replaces a library's own functions from outside (plug-ins
  # register through the library manager), so calls within a library may
  # be bound and inlined at build time.
  target_compile_options(${target} PRIVATE ${TRV_WARNINGS} -fno-semantic-interposition)
  if(source_trees)
    target_include_directories(${target} PRIVATE ${source_trees})
  endif()
  foreach(d ${A_INCLUDE_DIRS})
    target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${d}>)
  endforeach()
  if(A_LINK)
    target_link_libraries(${target} PUBLIC ${A_LINK})
  endif()
  if(A_PRIVATE_LINK)
    target_link_libraries(${target} PRIVATE ${A_PRIVATE_LINK})
  endif()
  trv_install_library(${target} ${A_PLUGIN} ${A_INCLUDE_DIRS})
endfunction()

# trv_plugin(<target> ...): a run-time loaded library; nothing links against it.
function(trv_plugin target)
  trv_library(${target} PLUGIN ${ARGN})
  set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden)
endfunction()

# Installation: every library and plug-in in one library folder, where the
# core's loader looks first and where $ORIGIN lets each find the others;
# all public headers in one include folder.
include(GNUInstallDirs)
set(TRV_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/trv)
set(TRV_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/trv)

# trv_install_library(<target> <is plug-in> <include dir>...): a library
# callers link gets a soname, its headers and a place in the exported
# targets (trv::<target>); a plug-in is opened by its plain file name.
function(trv_install_library target plugin)
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN")
  if(plugin)
    install(TARGETS ${target} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
    return()
  endif()
  set_target_properties(${target} PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
  target_include_directories(${target} INTERFACE $<INSTALL_INTERFACE:${TRV_INSTALL_INCLUDEDIR}>)
  install(TARGETS ${target} EXPORT trvTargets LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  foreach(d ${ARGN})
    file(GLOB headers CONFIGURE_DEPENDS ${d}/*.h)
    install(FILES ${headers} DESTINATION ${TRV_INSTALL_INCLUDEDIR})
  endforeach()
  set_property(GLOBAL APPEND PROPERTY TRV_LINKED_LIBRARIES ${target})
endfunction()

# The pkg-config file and the CMake package of the installed libraries;
# called once every component is defined.  Both find the prefix from where
# they are installed, so `cmake --install --prefix` may put them anywhere.
function(trv_install_package)
  get_property(libraries GLOBAL PROPERTY TRV_LINKED_LIBRARIES)
  # The last library is the one the others build on: link it last.
  list(REVERSE libraries)
  set(TRV_PC_LIBS)
  foreach(l ${libraries})
    string(APPEND TRV_PC_LIBS " -l${l}")
  endforeach()
  set(pcdir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
  file(RELATIVE_PATH TRV_PC_UP /${pcdir} /)
  string(REGEX REPLACE "/$" "" TRV_PC_UP "${TRV_PC_UP}")
  configure_file(${CMAKE_SOURCE_DIR}/cmake/trv.pc.in ${CMAKE_BINARY_DIR}/trv.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/trv.pc DESTINATION ${pcdir})

  include(CMakePackageConfigHelpers)
  install(EXPORT trvTargets NAMESPACE trv:: DESTINATION ${TRV_INSTALL_CMAKEDIR})
  configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/trvConfig.cmake.in
    ${CMAKE_BINARY_DIR}/trvConfig.cmake INSTALL_DESTINATION ${TRV_INSTALL_CMAKEDIR})
  write_basic_package_version_file(${CMAKE_BINARY_DIR}/trvConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
  install(FILES ${CMAKE_BINARY_DIR}/trvConfig.cmake ${CMAKE_BINARY_DIR}/trvConfigVersion.cmake
    DESTINATION ${TRV_INSTALL_CMAKEDIR})
endfunction()
