# Options set once for every target of the project.

# The hardening Debian's own packages are built with, in every build (so
# the tests run what ships): format-string checks and a strong stack
# protector; on Linux stack clash and control-flow protection where the
# compiler has them, position-independent executables and read-only
# relocations bound at start; on Windows address space randomisation and
# non-executable data. Fortify needs the optimiser, and is left to the
# sanitizers where they run.
set(zurora_hardening_compile -Wformat -Werror=format-security -fstack-protector-strong)
if(NOT ZURORA_SANITIZE AND NOT ZURORA_FUZZ)
  list(APPEND zurora_hardening_compile
    $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE>
    $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-D_FORTIFY_SOURCE=2>)
endif()
if(WIN32)
  # Windows probes each page of a large stack frame itself (___chkstk_ms),
  # which is what stack clash protection adds elsewhere (and GCC 12's
  # mingw-w64 fails on that flag); nor does it use the marks of
  # -fcf-protection. mingw-w64's stack protector and fortify live in
  # libssp, which the driver links in when told of the protector at the
  # link too.
  set(zurora_hardening_link -fstack-protector-strong -Wl,--dynamicbase,--nxcompat,--high-entropy-va)
else()
  include(CheckCXXCompilerFlag)
  foreach(flag -fstack-clash-protection -fcf-protection)
    string(MAKE_C_IDENTIFIER "ZURORA_HAS${flag}" has_flag)
    check_cxx_compiler_flag(${flag} ${has_flag})
    if(${has_flag})
      list(APPEND zurora_hardening_compile ${flag})
    endif()
  endforeach()
  list(APPEND zurora_hardening_compile -fPIE)
  set(zurora_hardening_link -pie -Wl,-z,relro,-z,now)
endif()

function(zurora_set_options target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow ${zurora_hardening_compile})
  # Loops start on 32 bytes, so that a short one (the screen's scan of a
  # line for control bytes) never straddles a 64-byte line of code, which
  # costs the processor a second fetch each time round: without it a shift
  # of the code by a few bytes made paging a log typed ahead a tenth slower.
  target_compile_options(${target} PRIVATE -falign-loops=32)
  # GCC 12 at -O3 warns of overlapping copies inside std::string's own
  # operator+ (its bug 105329), in code that has none.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
  if(ZURORA_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    target_link_options(${target} PRIVATE ${zurora_hardening_link})
  endif()
endfunction()

if(ZURORA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(ZURORA_FUZZ)
  # Undefined behaviour stops the run as a memory error does, so that the
  # fuzzer keeps the input that caused it.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
