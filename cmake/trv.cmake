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

# trv_library(<target> SOURCES_DIRS <dir>... [INCLUDE_DIRS <dir>...] [LINK <lib>...])
# Collects every .c/.cpp in the source folders (not recursively).
function(trv_library target)
  cmake_parse_arguments(A "" "" "SOURCE_DIRS;INCLUDE_DIRS;LINK;PRIVATE_LINK" ${ARGN})
  set(srcs)
  foreach(d ${A_SOURCE_DIRS})
    file(GLOB s CONFIGURE_DEPENDS ${d}/*.cpp ${d}/*.c)
    list(APPEND srcs ${s})
  endforeach()
  add_library(${target} SHARED ${srcs})
  target_compile_options(${target} PRIVATE ${TRV_WARNINGS})
  target_include_directories(${target} PUBLIC ${A_INCLUDE_DIRS})
  if(A_LINK)
    target_link_libraries(${target} PUBLIC ${A_LINK})
  endif()
  if(A_PRIVATE_LINK)
    target_link_libraries(${target} PRIVATE ${A_PRIVATE_LINK})
  endif()
endfunction()

# trv_plugin(<target> ...): a run-time loaded library; nothing links against it.
function(trv_plugin target)
  trv_library(${target} ${ARGN})
  set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden)
endfunction()
