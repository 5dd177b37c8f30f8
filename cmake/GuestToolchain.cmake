# Builds ARM guest libraries from C and assembly with the cross compiler, and packs them into
# test APKs with a matching data folder. Guest code sees only what the host answers: sources
# declare their own prototypes and include no C library headers.

find_program(GUEST_CC arm-linux-gnueabi-gcc REQUIRED)
if(EXISTS /usr/bin/python3)
  set(Python3_EXECUTABLE /usr/bin/python3)
endif()
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(GUEST_OUTPUT_DIR ${CMAKE_BINARY_DIR}/guest)
file(MAKE_DIRECTORY ${GUEST_OUTPUT_DIR})

# add_guest_library(<name>
#     [ARM <sources...>]        compiled with -marm
#     [THUMB <sources...>]      compiled with -mthumb
#     [CFLAGS <flags...>]       extra compile flags for every source
#     [LDFLAGS <flags...>]      extra link flags (e.g. -lgcc where a helper is wanted))
# Produces ${GUEST_OUTPUT_DIR}/<name>.so and a target <name> that builds it.
function(add_guest_library name)
  cmake_parse_arguments(G "" "" "ARM;THUMB;CFLAGS;LDFLAGS" ${ARGN})
  set(objdir ${GUEST_OUTPUT_DIR}/${name}.objs)
  file(MAKE_DIRECTORY ${objdir})
  set(objects)
  set(common -fPIC -O2 -fno-builtin -ffreestanding -march=armv5te -mfloat-abi=soft -Wall ${G_CFLAGS})
  foreach(mode ARM THUMB)
    if(mode STREQUAL "ARM")
      set(isa -marm)
    else()
      set(isa -mthumb)
    endif()
    foreach(src ${G_${mode}})
      get_filename_component(abs ${src} ABSOLUTE ${CMAKE_CURRENT_SOURCE_DIR})
      get_filename_component(base ${src} NAME)
      set(obj ${objdir}/${base}.${mode}.o)
      # The depfile makes a source that #includes another (one C file built for ARM and
      # Thumb) rebuild when the included file changes.
      add_custom_command(OUTPUT ${obj}
        COMMAND ${GUEST_CC} ${common} ${isa} -MMD -MF ${obj}.d -c ${abs} -o ${obj}
        DEPENDS ${abs}
        DEPFILE ${obj}.d
        COMMENT "guest ${mode} ${base}"
        VERBATIM)
      list(APPEND objects ${obj})
    endforeach()
  endforeach()
  set(out ${GUEST_OUTPUT_DIR}/${name}.so)
  # --use-blx: ARMv5TE has BLX, so exported Thumb functions keep their own (odd) addresses
  # instead of being entered through ARM veneers.
  add_custom_command(OUTPUT ${out}
    COMMAND ${GUEST_CC} -shared -nostdlib -fPIC -Wl,--hash-style=sysv -Wl,--use-blx -o ${out} ${objects} ${G_LDFLAGS}
    DEPENDS ${objects}
    COMMENT "guest library ${name}.so"
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS ${out})
  set_target_properties(${name} PROPERTIES GUEST_FILE ${out})
  set_property(GLOBAL APPEND PROPERTY VQ_GUEST_TARGETS ${name})
endfunction()

# add_test_apk(<name> LIBRARY <guest library target> [ENTRIES <path-in-apk>=<file> ...] [DATA])
# Packs the library as lib/armeabi/libgame.so plus the extra entries into
# ${GUEST_OUTPUT_DIR}/<name>.apk. With DATA, also lays out the data folder
# ${GUEST_OUTPUT_DIR}/<name>.data/Tarnix/com.tarnix.velkin/resources.mzq.
function(add_test_apk name)
  cmake_parse_arguments(A "DATA" "LIBRARY" "ENTRIES" ${ARGN})
  get_target_property(lib ${A_LIBRARY} GUEST_FILE)
  set(out ${GUEST_OUTPUT_DIR}/${name}.apk)
  set(args lib/armeabi/libgame.so=${lib})
  set(deps ${lib})
  foreach(e ${A_ENTRIES})
    list(APPEND args ${e})
    string(REGEX REPLACE "^[^=]*=" "" file ${e})
    list(APPEND deps ${file})
  endforeach()
  set(outputs ${out})
  set(datacmd)
  if(A_DATA)
    set(marker ${GUEST_OUTPUT_DIR}/${name}.data/Tarnix/com.tarnix.velkin/resources.mzq)
    list(APPEND outputs ${marker})
    set(datacmd COMMAND ${CMAKE_COMMAND} -E make_directory ${GUEST_OUTPUT_DIR}/${name}.data/Tarnix/com.tarnix.velkin
                COMMAND ${CMAKE_COMMAND} -E touch ${marker})
  endif()
  add_custom_command(OUTPUT ${outputs}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/pack-apk ${out} ${args}
    ${datacmd}
    DEPENDS ${deps} ${CMAKE_SOURCE_DIR}/scripts/pack-apk ${A_LIBRARY}
    COMMENT "test apk ${name}.apk"
    VERBATIM)
  add_custom_target(${name}_apk ALL DEPENDS ${outputs})
  set_property(GLOBAL APPEND PROPERTY VQ_GUEST_TARGETS ${name}_apk)
endfunction()
