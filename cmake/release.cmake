# What a release needs from the build: the version header, the size and reproducibility
# options of a release build, and launcher_ship(), which names a program the release
# ships. Included by the top CMakeLists.txt before any target is made.

# The version, set once by project(): C++ code includes "launcher_version.h" (link
# launcher_version), the Windows version resources include it too.
foreach(part MINOR PATCH TWEAK)
  set(LAUNCHER_VERSION_${part} "${PROJECT_VERSION_${part}}")
  if("${LAUNCHER_VERSION_${part}}" STREQUAL "")
    set(LAUNCHER_VERSION_${part} 0)
  endif()
endforeach()
configure_file(${CMAKE_SOURCE_DIR}/resources/launcher_version.h.in
               ${CMAKE_BINARY_DIR}/generated/launcher_version.h @ONLY)
add_library(launcher_version INTERFACE)
target_include_directories(launcher_version INTERFACE ${CMAKE_BINARY_DIR}/generated)

option(LAUNCHER_RELEASE "Release build: small, stripped and the same bytes from any build folder" OFF)
if(LAUNCHER_RELEASE)
  # Unused functions are dropped (-ffunction-sections only: with -fdata-sections the
  # mingw-w64 compilers put zero-filled statics in .data, which adds their size to the file).
  add_compile_options(-ffunction-sections)
  add_link_options(-s -Wl,--gc-sections)
  set(CMAKE_INTERPROCEDURAL_OPTIMIZATION ON)
  # No build folder in the binaries.
  add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=
                      -ffile-prefix-map=${CMAKE_BINARY_DIR}/=)
  if(WIN32)
    # No link time in the PE header. The mingw-w64 compilers fail now and then (internal
    # compiler error in binds_to_current_def_p) when link-time optimisation splits a
    # program into partitions; one partition works for every program shipped.
    add_link_options(-Wl,--no-insert-timestamp -flto-partition=one)
    # The shipped programs throw and catch nothing of their own (the launcher's operator
    # new and its std::__throw_* end the launch instead) and ask no type at run time:
    # no exception handlers, no type descriptions. std::string is made in the program
    # (cmake/instantiated_string.h).
    add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions> $<$<COMPILE_LANGUAGE:CXX>:-fno-rtti>
                        "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-include ${CMAKE_SOURCE_DIR}/cmake/instantiated_string.h>")
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
      # 32-bit Windows unwinds through its own frame chain; DWARF unwinding tables serve
      # only C++ exceptions, which these programs do not have. (64-bit Windows needs its
      # tables for every function: those stay.)
      add_compile_options(-fno-asynchronous-unwind-tables)
    endif()
  endif()
endif()

# Builds every program the release ships: cmake --build <folder> --target release_programs.
add_custom_target(release_programs)

# launcher_ship(TARGET DESCRIPTION): TARGET is a program the release ships. It gets the
# version resource on Windows (DESCRIPTION is its file description), an install rule
# (scripts/release.sh packs what cmake --install lays out) and a place in
# LAUNCHER_SHIPPED, which the release tests read. The target may be made later in the
# configure run: the work is done once the top CMakeLists.txt has been read.
macro(launcher_ship target description)
  list(APPEND LAUNCHER_SHIPPED ${target})
  set(LAUNCHER_SHIPPED_DESCRIPTION_${target} "${description}")
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _launcher_ship ${target} "${description}")
endmacro()

function(_launcher_ship target description)
  add_dependencies(release_programs ${target})
  target_link_libraries(${target} PRIVATE launcher_version)
  install(TARGETS ${target} RUNTIME DESTINATION .)
  if(WIN32)
    get_target_property(name ${target} OUTPUT_NAME)
    if(NOT name)
      set(name ${target})
    endif()
    set(LAUNCHER_SHIP_NAME ${name})
    set(LAUNCHER_SHIP_FILE ${name}${CMAKE_EXECUTABLE_SUFFIX})
    set(LAUNCHER_SHIP_DESCRIPTION ${description})
    set(rc ${CMAKE_BINARY_DIR}/generated/${target}_version.rc)
    configure_file(${CMAKE_SOURCE_DIR}/resources/version.rc.in ${rc} @ONLY)
    target_sources(${target} PRIVATE ${rc})
    set_source_files_properties(${rc} TARGET_DIRECTORY ${target} PROPERTIES
      OBJECT_DEPENDS ${CMAKE_BINARY_DIR}/generated/launcher_version.h)
  endif()
endfunction()

# KIT-LAYOUT.txt is written from its section of the kit authors' guide, the one place the
# text is kept: the fenced block between "<!-- KIT-LAYOUT.txt begins -->" and
# "<!-- KIT-LAYOUT.txt ends -->" in docs/kits.md.
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/kits.md)
file(READ ${CMAKE_SOURCE_DIR}/docs/kits.md kit_guide)
if(NOT kit_guide MATCHES "<!-- KIT-LAYOUT.txt begins -->\n```text\n(.*)```\n<!-- KIT-LAYOUT.txt ends -->")
  message(FATAL_ERROR "docs/kits.md holds no KIT-LAYOUT.txt section")
endif()
file(WRITE ${CMAKE_BINARY_DIR}/generated/KIT-LAYOUT.txt "${CMAKE_MATCH_1}")
unset(kit_guide)

# What every kit archive holds beside the programs: the example setup.ini, KIT-LAYOUT.txt,
# the changelog, the administrators' and kit authors' guides, and an example kit for its
# own system that runs as it stands (example-kit/: its properties file and a small script;
# scripts/release.sh adds the launcher named setup_console). Text files reach a Windows
# archive with CR LF line ends, and its example setup.ini names a Windows Java home.
set(_ship_texts
    "examples/setup.ini|."
    "generated/KIT-LAYOUT.txt|."
    "CHANGELOG.md|."
    "docs/operations.md|docs"
    "docs/kits.md|docs"
    "docs/kitcheck.md|docs")
if(WIN32)
  list(APPEND _ship_texts "examples/kit/windows/setup.ini|example-kit" "examples/kit/windows/install.cmd|example-kit")
else()
  list(APPEND _ship_texts "examples/kit/posix/setup.ini|example-kit")
  install(PROGRAMS ${CMAKE_SOURCE_DIR}/examples/kit/posix/install.sh DESTINATION example-kit)
endif()
foreach(entry IN LISTS _ship_texts)
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 source)
  list(GET entry 1 destination)
  if(source MATCHES "^generated/")
    set(path ${CMAKE_BINARY_DIR}/${source})
  else()
    set(path ${CMAKE_SOURCE_DIR}/${source})
    set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${path})
  endif()
  if(WIN32)
    file(READ ${path} text)
    if(source STREQUAL "examples/setup.ini")
      string(REGEX REPLACE "\nJAVA_HOME=[^\n]*" "\nJAVA_HOME=C:\\\\Program Files\\\\Java\\\\jre" text "${text}")
    endif()
    string(REPLACE "\n" "\r\n" text "${text}")
    get_filename_component(name ${source} NAME)
    set(path ${CMAKE_BINARY_DIR}/generated/ship/${destination}/${name})
    file(WRITE ${path} "${text}")
  endif()
  install(FILES ${path} DESTINATION ${destination})
endforeach()
unset(_ship_texts)
